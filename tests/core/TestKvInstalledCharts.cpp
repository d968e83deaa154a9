#include <core/AppReg.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvProcessLock.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/charts/KvChartManager.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/ChartFixtures.h"
#include "support/EventWait.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class TInstalledChartsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FCharts = FHome + QStringLiteral("/charts/harbour");
    QDir().mkpath(FCharts + QStringLiteral("/sub"));
    WriteTestKap(FCharts + QStringLiteral("/a.kap"), TTestChart{});
    WriteTestGeoTiff(FCharts + QStringLiteral("/b.tif"), TTestChart{},
                     {{"CHART_TITLE", "Kiel Fjord"}, {"CHART_NUMBER", "DE 33"}, {"CHART_EDITION", "4"},
                      {"CHART_SET", "Baltic"}});
    TTestChart Plain;
    Plain.West = 12.0;
    Plain.East = 12.1;
    WriteTestGeoTiff(FCharts + QStringLiteral("/sub/c.tif"), Plain);
    ASSERT_TRUE(WriteFileBytes(FCharts + QStringLiteral("/readme.txt"), "not a chart"));
  }

  // Runs the chart installer; its exit code, its output in Output and Errors.
  int Tool(const QStringList& Args, QString* Output = nullptr, QString* Errors = nullptr) {
    QProcess P;
    P.start(TestBinPath(QStringLiteral("ZRCManager")), Args);
    P.waitForFinished(60000);
    if (Output) *Output = QString::fromUtf8(P.readAllStandardOutput());
    if (Errors) *Errors = QString::fromUtf8(P.readAllStandardError());
    return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  }

  std::unique_ptr<TInstalledCharts> Make(uint16_t DefaultMask = 3) {
    const QString Data = FHome + QStringLiteral("/data/");
    return std::make_unique<TInstalledCharts>(nullptr, nullptr, Data + QStringLiteral("Harvex 4.SelectedCharts"),
                                              Data + QStringLiteral("Harvex 4.LastKnownCharts"),
                                              Data + QStringLiteral("Cache/ChartInfo.cif"),
                                              Data + QStringLiteral("Harvex 4.Collections"), DefaultMask);
  }

  static TInstalledChart* ByFile(const TInstalledCharts& Charts, const QString& Suffix) {
    for (int I = 0; I < Charts.ProductCount(); ++I)
      if (Charts.GetProduct(I)->FileName.endsWith(Suffix)) return Charts.GetProduct(I);
    return nullptr;
  }

  QString FCharts;
};

TEST_F(TInstalledChartsTest, ChartsInstalledByTheToolAreReadWithTheirHeaders) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "Baltic Test", "-EN", "-lang", "1"}), 0);
  // The installer leaves the headers it read in the program's information cache.
  {
    std::unique_ptr<IZRC2ChartInfoManager, TKvDeleter> Cache(ZRC2ChartInfoManagerCreate(*GetProgInfo()->GetVersion()));
    IKvError* Error = nullptr;
    const QByteArray CacheFile = (FHome + QStringLiteral("/data/Cache/ChartInfo.cif")).toUtf8();
    Cache->LoadFromFile(KvStrView(std::string_view(CacheFile.constData(), size_t(CacheFile.size()))), Error);
    EXPECT_EQ(Error, nullptr);
    EXPECT_GE(Cache->GetCount(), 3);
  }
  auto Charts = Make();
  ASSERT_EQ(Charts->ItemCount(), 1);
  const TInstalledChartProduct* Product = Charts->GetItem(0);
  EXPECT_EQ(Product->ID, "Baltic Test");
  EXPECT_EQ(Product->Name, "Baltic Test");
  EXPECT_EQ(Product->Flags, 0);
  ASSERT_EQ(Product->ModuleCount(), 1);
  const TInstalledChartModule* Module = Product->GetModule(0);
  EXPECT_EQ(Module->ID, "harbour");
  EXPECT_EQ(Module->Path, FCharts + u'/');
  EXPECT_TRUE(Module->PathExists);
  EXPECT_TRUE(Module->IsValid());
  EXPECT_EQ(Module->ChartCount(), 3);  // the text file is no chart

  // Sorted by display name without regard to case.
  ASSERT_EQ(Charts->ProductCount(), 3);
  EXPECT_EQ(Charts->GetProduct(0)->DisplayName, "c.tif");
  EXPECT_EQ(Charts->GetProduct(1)->DisplayName, "DE 33 - Kiel Fjord (Edition 4)");
  EXPECT_EQ(Charts->GetProduct(2)->DisplayName, "T-001 - Test Harbour (Edition 37)");
  const TInstalledChart* Kap = ByFile(*Charts, "/a.kap");
  ASSERT_NE(Kap, nullptr);
  EXPECT_TRUE(Kap->IsValid());
  EXPECT_EQ(Kap->Title, "Test Harbour");
  EXPECT_EQ(Kap->Number, "T-001");
  EXPECT_EQ(Kap->Version, 0x03000000u);
  EXPECT_EQ(Kap->FileAge, QFileInfo(Kap->FileName).lastModified().toSecsSinceEpoch());
  EXPECT_EQ(Kap->ChartBit, 1);
  EXPECT_FALSE(Kap->ChartGUID.IsNull());
  EXPECT_EQ(GetChartOriginalScale(Kap->Info->GetHeader()), "1:25000");
  EXPECT_EQ(ByFile(*Charts, "/b.tif")->ChartSetName, "Baltic");
  EXPECT_NE(ByFile(*Charts, "/b.tif")->ChartGUID, Kap->ChartGUID);

  // The program finds the installer through the machine-wide key.
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 2, "Software\\Quenzor\\ZRC Manager\\1", "RootDir", ""),
            QStringLiteral(HARVEX_BIN_DIR));
  QString Listing;
  ASSERT_EQ(Tool({"list"}, &Listing), 0);
  EXPECT_TRUE(Listing.contains("sub/c.tif")) << Listing.toStdString();
  Charts.reset();
  // A name of blanks names no product (its key would be the root of them all).
  EXPECT_NE(Tool({"remove", "  "}), 0);
  ASSERT_EQ(Tool({"list"}, &Listing), 0);
  EXPECT_TRUE(Listing.contains("Baltic Test")) << Listing.toStdString();
  ASSERT_EQ(Tool({"remove", "Baltic Test"}), 0);
  EXPECT_EQ(Make()->ItemCount(), 0);
  EXPECT_NE(Tool({"remove", "Baltic Test"}), 0);
  EXPECT_NE(Tool({"install", FHome + "/nowhere"}), 0);
}

TEST_F(TInstalledChartsTest, AFolderOfBSBChartsBecomesAModuleOfTheBSBProduct) {
  const QString Folder = FHome + QStringLiteral("/charts/kaps");
  QDir().mkpath(Folder);
  WriteTestKap(Folder + QStringLiteral("/one.kap"), TTestChart{});
  ASSERT_EQ(Tool({"install", Folder + u'/'}), 0);  // as a shell completes a folder's name
  auto Charts = Make();
  TInstalledChartProduct* Product = nullptr;
  ASSERT_TRUE(Charts->FindProduct("_bsb", Product));
  ASSERT_EQ(Product->ModuleCount(), 1);
  TInstalledChartModule* Module = Product->GetModule(0);
  EXPECT_EQ(Module->ID, "kaps");
  EXPECT_NE(dynamic_cast<TInstalledChartModuleBSB*>(Module), nullptr);
  EXPECT_NE(dynamic_cast<TInstalledChartBSB*>(Module->GetChart(0)), nullptr);
  Module->SetName("Renamed");  // BSB modules keep a new name in the store
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 3, "_BSB\\Modules\\kaps", "Name", ""), "Renamed");
}

// The first run (no list of the charts known at a last run) finds every chart new: the charts
// installed before it get the default mask, as a chart installed since a last run does. A user who
// then unticks every chart finds them unticked at the next run; a chart known and not selected is
// used by no viewer.
TEST_F(TInstalledChartsTest, TheFirstRunAndChartsNewSinceTheLastRunGetTheDefaultMask) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  {
    auto First = Make();  // no last-known list yet: every chart is new
    EXPECT_TRUE(First->FirstRun());
    ASSERT_EQ(First->ProductCount(), 3);
    for (int I = 0; I < First->ProductCount(); ++I) EXPECT_EQ(First->GetProduct(I)->UseMask, 3) << I;
    First->ApplySelection(false);  // as the environment does after creating the list
    for (int I = 0; I < First->ProductCount(); ++I) First->GetProduct(I)->UseMask = 0;
    First->ApplySelection(true);  // every chart unticked in the chart manager
  }
  TTestChart Extra;
  Extra.Title = QStringLiteral("New Chart");
  Extra.Number = QStringLiteral("T-002");
  WriteTestKap(FCharts + QStringLiteral("/new.kap"), Extra);
  ASSERT_EQ(Tool({"-update", "-EN", "-lang", "1"}), 0);
  {
    auto Second = Make(3);
    EXPECT_FALSE(Second->FirstRun());
    ASSERT_EQ(Second->ProductCount(), 4);
    EXPECT_EQ(ByFile(*Second, "/new.kap")->UseMask, 3);
    EXPECT_EQ(ByFile(*Second, "/a.kap")->UseMask, 0) << "unticked stays unticked";
  }
  {
    auto Third = Make(3);  // the new chart is known now, and selected since the last run
    EXPECT_EQ(ByFile(*Third, "/new.kap")->UseMask, 3);
    EXPECT_EQ(ByFile(*Third, "/b.tif")->UseMask, 0);
    Third->ApplySelection(false);
    ByFile(*Third, "/new.kap")->UseMask = 0;
    Third->ApplySelection(true);
  }
  {
    auto Fourth = Make(3);  // known and not selected: used by no viewer
    EXPECT_EQ(ByFile(*Fourth, "/new.kap")->UseMask, 0);
  }
  // A last-known list that is there but cannot be loaded is no first run.
  ASSERT_TRUE(WriteFileBytes(FHome + QStringLiteral("/data/Harvex 4.LastKnownCharts"), "damaged"));
  auto Fifth = Make(3);
  EXPECT_FALSE(Fifth->FirstRun());
  for (int I = 0; I < Fifth->ProductCount(); ++I) EXPECT_EQ(Fifth->GetProduct(I)->UseMask, 0) << I;
}

// A chart file this process may not read (another user's, mode 000), a folder where the file was
// or a link to nothing is no valid chart, even though the information cache holds its header from
// the installer: it keeps its reason and is used by no viewer, at the first run too. Once it can
// be read again it is a chart again, its header read anew.
TEST_F(TInstalledChartsTest, AChartFileThatCannotBeReadIsNotValid) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const QString Kap = FCharts + QStringLiteral("/a.kap");
  const QString Aside = FHome + QStringLiteral("/a.kap.aside");
  const QFileDevice::Permissions Mode = QFile::permissions(Kap);
  struct TCase {
    const char* Name;
    std::function<bool()> Spoil;
    std::function<bool()> Mend;
    int32_t Status;
  };
  const TCase Cases[] = {
      {"mode 000", [&] { return QFile::setPermissions(Kap, {}); }, [&] { return QFile::setPermissions(Kap, Mode); },
       ZRC2StatusUnreadable},
      {"a folder", [&] { return QFile::rename(Kap, Aside) && QDir().mkdir(Kap); },
       [&] { return QDir().rmdir(Kap) && QFile::rename(Aside, Kap); }, ZRC2StatusFileMissing},
      {"a link to nothing",
       [&] { return QFile::rename(Kap, Aside) && QFile::link(FHome + QStringLiteral("/nowhere.kap"), Kap); },
       [&] { return QFile::remove(Kap) && QFile::rename(Aside, Kap); }, ZRC2StatusFileMissing},
  };
  // Each start is a first run: every chart that can be used is put in use.
  auto FirstRun = [&] {
    for (const char* List : {"Harvex 4.SelectedCharts", "Harvex 4.LastKnownCharts"})
      QFile::remove(FHome + QStringLiteral("/data/") + QLatin1String(List));
    auto Charts = Make(3);
    Charts->ApplySelection(false);
    return Charts;
  };
  // Root reads a file of mode 000: here it reads as the user it stands for.
  const TFilePermissionsApply Apply;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(C.Spoil());
    if (C.Status == ZRC2StatusUnreadable && QFile(Kap).open(QIODevice::ReadOnly)) {
      ASSERT_TRUE(C.Mend());
      GTEST_SKIP() << "this process reads a file of mode 000 whatever it does";
    }
    {
      auto Charts = FirstRun();
      ASSERT_EQ(Charts->ProductCount(), 3);
      const TInstalledChart* A = ByFile(*Charts, "/a.kap");
      ASSERT_NE(A, nullptr);
      EXPECT_FALSE(A->IsValid());
      EXPECT_EQ(A->Status, C.Status);
      EXPECT_EQ(A->UseMask, 0);
      EXPECT_EQ(A->Chart, nullptr);
      EXPECT_TRUE(A->StatusText.contains(Kap)) << A->StatusText.toStdString();
      for (const char* Other : {"/b.tif", "/sub/c.tif"}) {
        EXPECT_EQ(ByFile(*Charts, Other)->UseMask, 3) << Other;
        EXPECT_NE(ByFile(*Charts, Other)->Chart, nullptr) << Other;
      }
    }
    ASSERT_TRUE(C.Mend());
    auto Charts = FirstRun();
    const TInstalledChart* A = ByFile(*Charts, "/a.kap");
    EXPECT_TRUE(A->IsValid()) << A->StatusText.toStdString();
    EXPECT_EQ(A->Title, "Test Harbour");
    EXPECT_EQ(A->UseMask, 3);
    EXPECT_NE(A->Chart, nullptr);
  }
}

// The user's choice of charts is data: a chart that cannot be used at one start (its drive not
// there, its folder gone, its file or folder shut to the user) keeps the viewers it was in use by,
// at that start and every start while it stays so, and is in use by them again at the first start
// that can read it. A chart unticked before keeps no use; the other charts keep theirs throughout.
TEST_F(TInstalledChartsTest, AChartThatCannotBeUsedAtOneStartIsInUseAgainWhenItCanBe) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const QString Kap = FCharts + QStringLiteral("/a.kap");
  const QString Aside = FHome + QStringLiteral("/aside");
  const QString Sub = FCharts + QStringLiteral("/sub");
  const QFileDevice::Permissions Mode = QFile::permissions(Kap);
  const QFileDevice::Permissions FolderMode = QFile::permissions(Sub);
  const std::map<std::string, uint16_t> Chosen{{"/a.kap", 1}, {"/b.tif", 0}, {"/sub/c.tif", 3}};
  {
    auto Charts = Make();
    Charts->ApplySelection(false);
    for (const auto& [File, Mask] : Chosen) ByFile(*Charts, QString::fromStdString(File))->UseMask = Mask;
    Charts->ApplySelection(true);
  }
  struct TCase {
    const char* Name;
    std::vector<std::string> Gone;  // the charts that cannot be used
    std::function<bool()> Spoil;
    std::function<bool()> Mend;
    int32_t Status;
  };
  const TCase Cases[] = {
      {"the file not there",
       {"/a.kap"},
       [&] { return QFile::rename(Kap, Aside); },
       [&] { return QFile::rename(Aside, Kap); },
       ZRC2StatusFileMissing},
      {"the drive not there",
       {"/a.kap", "/b.tif", "/sub/c.tif"},
       [&] { return QDir().rename(FCharts, Aside); },
       [&] { return QDir().rename(Aside, FCharts); },
       ZRC2StatusFileMissing},
      {"the file shut",
       {"/a.kap"},
       [&] { return QFile::setPermissions(Kap, {}); },
       [&] { return QFile::setPermissions(Kap, Mode); },
       ZRC2StatusUnreadable},
      {"a folder the user may not enter",
       {"/sub/c.tif"},
       [&] { return QFile::setPermissions(Sub, {}); },
       [&] { return QFile::setPermissions(Sub, FolderMode); },
       ZRC2StatusUnreadable},
  };
  // Root reads past permissions: here it reads as the user it stands for.
  const TFilePermissionsApply Apply;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto IsGone = [&C](const std::string& File) {
      return std::find(C.Gone.begin(), C.Gone.end(), File) != C.Gone.end();
    };
    ASSERT_TRUE(C.Spoil());
    if (C.Status == ZRC2StatusUnreadable &&
        QFile(FCharts + QString::fromStdString(C.Gone[0])).open(QIODevice::ReadOnly)) {
      ASSERT_TRUE(C.Mend());
      GTEST_SKIP() << "this process reads past permissions whatever it does";
    }
    // The selection is written at every start: the second start must find the choice kept.
    for (int Start = 1; Start <= 2; ++Start) {
      SCOPED_TRACE(Start);
      auto Charts = Make();
      Charts->ApplySelection(false);
      for (const auto& [File, Mask] : Chosen) {
        SCOPED_TRACE(File);
        const TInstalledChart* Chart = ByFile(*Charts, QString::fromStdString(File));
        ASSERT_NE(Chart, nullptr);
        if (!IsGone(File)) {
          EXPECT_EQ(Chart->UseMask, Mask);
          continue;
        }
        EXPECT_EQ(Chart->Status, C.Status) << Chart->StatusText.toStdString();
        EXPECT_EQ(Chart->Readable, C.Status != ZRC2StatusUnreadable);
        EXPECT_EQ(Chart->UseMask, 0);
        EXPECT_EQ(Chart->Chart, nullptr);
        EXPECT_EQ(Chart->KeptUseMask, Mask);
      }
    }
    ASSERT_TRUE(C.Mend());
    auto Charts = Make();
    Charts->ApplySelection(false);
    for (const auto& [File, Mask] : Chosen) {
      SCOPED_TRACE(File);
      const TInstalledChart* Chart = ByFile(*Charts, QString::fromStdString(File));
      EXPECT_TRUE(Chart->IsValid()) << Chart->StatusText.toStdString();
      EXPECT_EQ(Chart->UseMask, Mask) << "in use again as chosen";
      EXPECT_EQ(Chart->Chart != nullptr, Mask != 0);
    }
  }
}

// A chart made unreadable while the program runs and then ticked is not opened: it is unreadable,
// told apart from a damaged file, and the tick is kept for the start that can read it. Choosing a
// collection for a view chooses that view's charts anew: the kept tick goes for that view.
TEST_F(TInstalledChartsTest, AChartShutWhileRunningAndThenTickedKeepsItsTick) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const QString Kap = FCharts + QStringLiteral("/a.kap");
  const QFileDevice::Permissions Mode = QFile::permissions(Kap);
  auto Charts = Make(0);
  Charts->ApplySelection(false);
  TInstalledChart* A = ByFile(*Charts, "/a.kap");
  ASSERT_TRUE(A->IsValid());
  const TFilePermissionsApply Apply;
  ASSERT_TRUE(QFile::setPermissions(Kap, {}));
  if (QFile(Kap).open(QIODevice::ReadOnly)) {
    ASSERT_TRUE(QFile::setPermissions(Kap, Mode));
    GTEST_SKIP() << "this process reads a file of mode 000 whatever it does";
  }
  A->UseMask = 3;
  Charts->ApplySelection(true);
  EXPECT_EQ(A->Status, ZRC2StatusUnreadable);
  EXPECT_FALSE(A->Readable);
  EXPECT_TRUE(A->FileExists());
  EXPECT_EQ(A->UseMask, 0);
  EXPECT_EQ(A->Chart, nullptr);
  EXPECT_EQ(A->KeptUseMask, 3);
  Charts->SetViewerCharts(nullptr, 2);
  Charts->ApplySelection(true);
  EXPECT_EQ(A->KeptUseMask, 1);
  Charts.reset();
  ASSERT_TRUE(QFile::setPermissions(Kap, Mode));
  EXPECT_EQ(ByFile(*Make(0), "/a.kap")->UseMask, 1);
}

TEST_F(TInstalledChartsTest, ChartsOfTwoProductsInterleaveByDisplayName) {
  const QString Other = FHome + QStringLiteral("/charts/other");
  QDir().mkpath(Other);
  TTestChart C;
  C.Title = QStringLiteral("Bay");
  C.Number = QStringLiteral("d-10");
  WriteTestKap(Other + QStringLiteral("/d.kap"), C);
  C.Number = QStringLiteral("U-1");
  WriteTestKap(Other + QStringLiteral("/u.kap"), C);
  ASSERT_EQ(Tool({"install", FCharts, "--product", "First"}), 0);
  ASSERT_EQ(Tool({"install", Other, "--product", "Second"}), 0);
  auto Charts = Make();
  QStringList Names;
  for (int I = 0; I < Charts->ProductCount(); ++I) Names.append(Charts->GetProduct(I)->DisplayName);
  EXPECT_EQ(Names, QStringList({"c.tif", "d-10 - Bay (Edition 37)", "DE 33 - Kiel Fjord (Edition 4)",
                                "T-001 - Test Harbour (Edition 37)", "U-1 - Bay (Edition 37)"}));
}

TEST_F(TInstalledChartsTest, ApplySelectionWithoutChangesWritesNothing) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  auto Charts = Make(0);  // a first run that puts nothing in use
  const QString Selection = Charts->SelectedChartsFile();
  ASSERT_TRUE(QFile::remove(Selection));
  Charts->ApplySelection(true);
  EXPECT_FALSE(QFileInfo::exists(Selection));
}

TEST_F(TInstalledChartsTest, ACacheThatCannotBeSavedStopsTheConstruction) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  QFile Blocker(FHome + QStringLiteral("/blocker"));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  const QString Cache = FHome + QStringLiteral("/blocker/ChartInfo.cif");
  try {
    TInstalledCharts Charts(nullptr, nullptr, {}, {}, Cache, {}, 3);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_TRUE(E.Message().endsWith(QStringLiteral(" (Saving chart cache file: ") + Cache + u')'))
        << E.Message().toStdString();
  }
}

TEST_F(TInstalledChartsTest, TheInstallerRefusesToRunTwice) {
  QDir().mkpath(QFileInfo(ChartManagerLockFileName()).absolutePath());
  TKvProcessLock Lock;
  ASSERT_EQ(Lock.TryLock(ChartManagerLockFileName()), TKvProcessLock::Locked);
  EXPECT_EQ(Tool({"-update"}), 3);
  Lock.Unlock();
  EXPECT_EQ(Tool({"-update"}), 0);
}

// A run that fails half-way through its writes (here the store refuses the last chart's key, as
// a full disk would) leaves the list registered before it, not a mix of old and new.
TEST_F(TInstalledChartsTest, AnInstallerRunThatFailsHalfWayLeavesTheRegisteredCharts) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const QString ChartsKey = QStringLiteral("P\\Modules\\harbour\\Charts");
  auto Registered = [&] {
    QStringList Names;
    IKvError* Error = nullptr;
    AppRegGetSubKeyNames(GetAppReg(), 3, ChartsKey, Names, Error);
    return Names;
  };
  const QStringList Before = Registered();
  ASSERT_EQ(Before, (QStringList{"a.kap", "b.tif", "sub/c.tif"}));
  WriteTestKap(FCharts + QStringLiteral("/d.kap"), TTestChart{});  // sorts before sub/c.tif

  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(AppRegFileName()).constData(), &Db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Db,
                         "CREATE TRIGGER refuse_chart BEFORE INSERT ON keys WHEN NEW.fold = 'sub/c.tif' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const QStringList& Args : {QStringList{"install", FCharts, "--product", "P"}, QStringList{"-update"}}) {
    EXPECT_EQ(Tool(Args), 1) << Args.join(u' ').toStdString();
    EXPECT_EQ(Registered(), Before) << Args.join(u' ').toStdString();
  }
  ASSERT_EQ(sqlite3_exec(Db, "DROP TRIGGER refuse_chart;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(Db);
  EXPECT_EQ(Tool({"-update"}), 0);
  EXPECT_EQ(Registered(), (QStringList{"a.kap", "b.tif", "d.kap", "sub/c.tif"}));
}

TEST_F(TInstalledChartsTest, ApplySelectionOpensAndReleasesChartsAndKeepsTheSelection) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  auto Charts = Make(0);  // a first run that puts nothing in use
  std::vector<std::vector<TInstalledChart*>> Events;
  TInstalledCharts* Owner = Charts.get();
  Charts->OnChartsChanged = [&](TInstalledCharts* Sender, const std::vector<TInstalledChart*>& Changed) {
    EXPECT_EQ(Sender, Owner);
    for (TInstalledChart* C : Changed) EXPECT_NE(C->UseMask, C->PrevUseMask);  // fired before the update
    Events.push_back(Changed);
  };
  Charts->ApplySelection(true);
  EXPECT_TRUE(Events.empty());  // nothing changed: no event

  TInstalledChart* Kap = ByFile(*Charts, "/a.kap");
  Kap->UseMask = 2;
  Charts->ApplySelection(true);
  ASSERT_EQ(Events.size(), 1u);
  ASSERT_EQ(Events[0].size(), 1u);
  EXPECT_EQ(Events[0][0], Kap);
  ASSERT_TRUE(Kap->Chart);
  EXPECT_TRUE(Kap->Chart->GetEnabled());
  EXPECT_EQ(Kap->PrevUseMask, 2);
  EXPECT_EQ(GetChartName(Kap->Chart.get()), "T-001 - Test Harbour");
  Charts.reset();
  EXPECT_EQ(Events.size(), 2u);  // dropping everything at the end tells the viewers first

  auto Again = Make();
  EXPECT_EQ(ByFile(*Again, "/a.kap")->UseMask, 2);
  Again->SetViewerCharts(nullptr, 2);
  Again->ApplySelection(true);
  EXPECT_FALSE(ByFile(*Again, "/a.kap")->Chart);
  EXPECT_EQ(Make()->ProductCount(), 3);
}

TEST_F(TInstalledChartsTest, AChartThatCannotBeOpenedNeverReachesAViewer) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  auto Charts = Make(0);  // a first run that puts nothing in use
  int Events = 0;
  Charts->OnChartsChanged = [&](TInstalledCharts*, const std::vector<TInstalledChart*>&) { ++Events; };
  TInstalledChart* Tif = ByFile(*Charts, "/b.tif");
  ASSERT_TRUE(Tif->IsValid());
  QFile::remove(Tif->FileName);
  Tif->UseMask = 1;
  Charts->ApplySelection(true);
  EXPECT_EQ(Events, 0);
  EXPECT_FALSE(Tif->IsValid());
  EXPECT_FALSE(Tif->FileExists());
  EXPECT_EQ(Tif->UseMask, 0);
  EXPECT_FALSE(Tif->StatusText.isEmpty());
}

// A start with every chart in use reads no chart file, neither for headers nor to open the charts
// for the viewers: headers and georeferences come from the chart information cache.
TEST_F(TInstalledChartsTest, ChartsInUseAreOpenedWithoutReadingTheirFiles) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const int64_t Opens = ZRC2ChartFileOpens();
  auto Charts = Make();
  size_t Changed = 0;
  Charts->OnChartsChanged = [&](TInstalledCharts*, const std::vector<TInstalledChart*>& C) { Changed += C.size(); };
  for (int I = 0; I < Charts->ProductCount(); ++I) Charts->GetProduct(I)->UseMask = 3;
  Charts->ApplySelection(true);
  EXPECT_EQ(Changed, 3u);
  for (int I = 0; I < Charts->ProductCount(); ++I) {
    const TInstalledChart* C = Charts->GetProduct(I);
    ASSERT_TRUE(C->Chart) << C->FileName.toStdString();
    TZRC2LatLon P;
    EXPECT_TRUE(C->Chart->PixelToLatLon(0, 0, P));
  }
  EXPECT_EQ(ZRC2ChartFileOpens(), Opens);
}

TEST_F(TInstalledChartsTest, FlagsOfModulesAndProducts) {
  IAppRegistry* Reg = GetAppReg();
  IKvError* Error = nullptr;
  AppRegWriteString(Reg, 3, "Broken\\Modules\\Gone", "Path", FHome + "/missing", Error);
  AppRegCreateKey(Reg, 3, "Broken\\Modules\\Gone\\Charts\\x.kap", Error);
  AppRegWriteString(Reg, 3, "Broken\\Modules\\Empty", "Path", FCharts, Error);
  AppRegWriteString(Reg, 3, "Lonely", "Name", "  No modules  ", Error);
  AppRegWriteString(Reg, 3, "Mixed\\Modules\\Ok", "Path", FCharts, Error);
  AppRegCreateKey(Reg, 3, "Mixed\\Modules\\Ok\\Charts\\a.kap", Error);
  AppRegWriteString(Reg, 3, "Mixed\\Modules\\Bad", "Path", FCharts, Error);
  AppRegCreateKey(Reg, 3, "Mixed\\Modules\\Bad\\Charts\\none.kap", Error);
  ASSERT_EQ(Error, nullptr);
  auto Charts = Make();
  TInstalledChartProduct* P = nullptr;
  ASSERT_TRUE(Charts->FindProduct("broken", P));
  EXPECT_EQ(P->GetModule(0)->Flags, 2 | 0x40);
  EXPECT_EQ(P->GetModule(1)->Flags, 1);
  EXPECT_EQ(P->Flags, 8);
  ASSERT_TRUE(Charts->FindProduct("Lonely", P));
  EXPECT_EQ(P->Flags, 1);
  EXPECT_EQ(P->Name, "No modules");
  ASSERT_TRUE(Charts->FindProduct("Mixed", P));
  EXPECT_EQ(P->Flags, 4);
  EXPECT_EQ(P->GetModule(1)->GetChart(0)->Status, ZRC2StatusFileMissing);
  EXPECT_EQ(P->GetModule(1)->GetChart(0)->UseMask, 0);
}

TEST_F(TInstalledChartsTest, ViewerCollectionsAreSavedAndSelectChartsAgain) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  {
    auto Charts = Make(0);  // a first run that puts nothing in use
    ByFile(*Charts, "/a.kap")->UseMask = 1;
    ByFile(*Charts, "/b.tif")->UseMask = 3;
    IZRC2ChartCollection* Main = Charts->CreateViewerFileList(1);
    ASSERT_NE(Main, nullptr);
    SetChartCollectionName(Main, "Main view");
    EXPECT_EQ(Main->GetChartCount(), 2);
    EXPECT_EQ(Charts->CreateViewerFileList(2)->GetChartCount(), 1);
    IKvError* Error = nullptr;
    Charts->CollectionManager()->Save(Error);
    ASSERT_EQ(Error, nullptr);
  }
  auto Charts = Make();
  IZRC2ChartCollection* Main = FindChartCollection(Charts->CollectionManager(), "main VIEW");
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(FindChartCollection(Charts->CollectionManager(), "Other"), nullptr);
  Charts->SetViewerCharts(Main, 2);
  EXPECT_EQ(ByFile(*Charts, "/a.kap")->UseMask, 2);
  EXPECT_EQ(ByFile(*Charts, "/b.tif")->UseMask, 2);
  EXPECT_EQ(ByFile(*Charts, "/sub/c.tif")->UseMask, 0);
}

// The collections file cut short at its end: the program starts with no collections, and saving
// them at shut-down keeps the damaged file aside instead of overwriting it.
TEST_F(TInstalledChartsTest, ACollectionsFileCutShortIsKeptAsideAtShutDown) {
  ASSERT_EQ(Tool({"install", FCharts, "--product", "P"}), 0);
  const QString File = FHome + QStringLiteral("/data/Harvex 4.Collections");
  {
    auto Charts = Make();
    ByFile(*Charts, "/a.kap")->UseMask = 1;
    SetChartCollectionName(Charts->CreateViewerFileList(1), "Main view");
    IKvError* Error = nullptr;
    Charts->CollectionManager()->Save(Error);
    ASSERT_EQ(Error, nullptr);
  }
  QByteArray Damaged;
  ASSERT_TRUE(CutFileShort(File, 5, Damaged));
  {
    auto Charts = Make();
    ASSERT_NE(Charts->CollectionManager(), nullptr);
    EXPECT_EQ(Charts->CollectionManager()->GetCount(), 0);
    IKvError* Error = nullptr;
    Charts->CollectionManager()->Save(Error);
    ASSERT_EQ(Error, nullptr);
  }
  EXPECT_EQ(ReadFileBytes(File + QStringLiteral(".unreadable")), Damaged);
}

TEST(KvLibCharts, OutStringsAreClearedAndMissingEntriesLeaveTheMask) {
  QString File = "x", Caption = "y";
  int32_t Kind = 5;
  GetChartAdditionalInfo(nullptr, 0, Kind, File, Caption);
  EXPECT_TRUE(File.isEmpty());
  EXPECT_TRUE(Caption.isEmpty());
  TKvPtr<IZRC2FileList> List(ZRC2FileListCreate());
  AddChartFileEntry(List.get(), "/c/a.kap", 4);
  int16_t Mask = 9;
  EXPECT_FALSE(FindChartFileEntry(List.get(), "/c/b.kap", Mask));
  EXPECT_EQ(Mask, 9);
  EXPECT_TRUE(FindChartFileEntry(List.get(), "/c/a.kap", Mask));
  EXPECT_EQ(Mask, 4);
}

TEST(KvLibCharts, FilesNamedInAHeaderStayInTheChartsFolder) {
  struct TCase {
    const char* Relative;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"legend.lgd", "/charts/set/legend.lgd"}, {"info\\notes.html", "/charts/set/info/notes.html"},
      {"../secret", ""},                         {"sub/../../x", ""},
      {"/etc/passwd", ""},                       {"", ""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ChartFolderFileName("/charts/set/a.kap", C.Relative), QString::fromUtf8(C.Expected)) << C.Relative;
}

// Published downloads all unpack to a folder of the same name: each install is a module of its
// own, installing a folder again updates its module, and one module can be removed.
TEST_F(TInstalledChartsTest, TwoFoldersOfTheSameNameStayInstalledAsTwoModules) {
  const QString First = FHome + QStringLiteral("/downloads/one/BSB_ROOT");
  const QString Second = FHome + QStringLiteral("/downloads/two/BSB_ROOT");
  QDir().mkpath(First);
  QDir().mkpath(Second);
  WriteTestKap(First + QStringLiteral("/a.kap"), TTestChart{});
  TTestChart Other;
  Other.Number = QStringLiteral("T-002");
  WriteTestKap(Second + QStringLiteral("/b.kap"), Other);
  ASSERT_EQ(Tool({"install", First}), 0);
  QString Output;
  ASSERT_EQ(Tool({"install", Second}, &Output), 0);
  EXPECT_TRUE(Output.contains("_BSB\\BSB_ROOT (2)")) << Output.toStdString();
  ASSERT_EQ(Tool({"install", First}), 0);  // again: the same module
  {
    auto Charts = Make();
    TInstalledChartProduct* Product = nullptr;
    ASSERT_TRUE(Charts->FindProduct("_BSB", Product));
    ASSERT_EQ(Product->ModuleCount(), 2);
    EXPECT_EQ(Charts->ProductCount(), 2);
    EXPECT_TRUE(ByFile(*Charts, "one/BSB_ROOT/a.kap"));
    EXPECT_TRUE(ByFile(*Charts, "two/BSB_ROOT/b.kap"));
  }
  EXPECT_NE(Tool({"remove-module", "_BSB", "BSB_ROOT (3)"}), 0);
  ASSERT_EQ(Tool({"remove-module", "_BSB", "BSB_ROOT"}), 0);
  {
    auto Charts = Make();
    TInstalledChartProduct* Product = nullptr;
    ASSERT_TRUE(Charts->FindProduct("_BSB", Product));
    ASSERT_EQ(Product->ModuleCount(), 1);
    EXPECT_EQ(Product->GetModule(0)->ID, "BSB_ROOT (2)");
    EXPECT_FALSE(ByFile(*Charts, "one/BSB_ROOT/a.kap"));
  }
  ASSERT_EQ(Tool({"remove-module", "_BSB", "BSB_ROOT (2)"}), 0);
  EXPECT_EQ(Make()->ItemCount(), 0) << "the product goes with its last module";
}

// A chart the engine could not open is not registered: the installer says which and why.
TEST_F(TInstalledChartsTest, AChartWhoseGeoreferenceCannotBeInvertedIsRefusedWithItsReason) {
  const QString Folder = FHome + QStringLiteral("/charts/mixed");
  QDir().mkpath(Folder);
  WriteTestKap(Folder + QStringLiteral("/good.kap"), TTestChart{});
  TTestChart Collinear;
  Collinear.Refs = QStringList{QStringLiteral("REF/1,0,0,54.2,10.0"), QStringLiteral("REF/2,300,200,54.15,10.1"),
                               QStringLiteral("REF/3,600,400,54.1,10.2")};
  WriteTestKap(Folder + QStringLiteral("/collinear.kap"), Collinear);
  QString Output, Errors;
  ASSERT_EQ(Tool({"install", Folder}, &Output, &Errors), 0);
  EXPECT_TRUE(Errors.contains(QStringLiteral("refused ") + Folder + QStringLiteral("/collinear.kap: "))) << Errors.toStdString();
  EXPECT_TRUE(Errors.contains("lie on one line")) << Errors.toStdString();
  EXPECT_TRUE(Output.contains("Installed 1 charts")) << Output.toStdString();
  EXPECT_TRUE(Output.contains("Refused 1 files")) << Output.toStdString();
  auto Charts = Make();
  EXPECT_EQ(Charts->ProductCount(), 1);
  EXPECT_TRUE(ByFile(*Charts, "/good.kap"));
}

TEST_F(TInstalledChartsTest, TheChartInformationSaysWhenAChartsDatumIsUnknown) {
  TTestChart Odd;
  Odd.Datum = QStringLiteral("HARBOUR MASTER 1911");
  WriteTestKap(FHome + QStringLiteral("/odd.kap"), Odd);
  std::unique_ptr<IZRC2ChartInfoManager, TKvDeleter> Infos(ZRC2ChartInfoManagerCreate(*GetProgInfo()->GetVersion()));
  int32_t Status = -1;
  const IZRC2ChartInfo* Info = GetChartInfo(Infos.get(), FHome + QStringLiteral("/odd.kap"), Status);
  ASSERT_EQ(Status, 0);
  EXPECT_EQ(GetChartDatumNote(Info->GetHeader()), "datum unknown, positions may be off");
  Info = GetChartInfo(Infos.get(), FCharts + QStringLiteral("/a.kap"), Status);
  ASSERT_EQ(Status, 0);
  EXPECT_EQ(GetChartDatumNote(Info->GetHeader()), "");
}

// Charts installed from a network share whose server then went away. A start looks at no chart
// file on its own thread: it ends within the answer wait, with the share's charts unusable for
// that start (they did not answer; not missing, not damaged) and their ticks kept, as charts whose
// drive is not there keep theirs, and the charts elsewhere in use as chosen; a second start alike.
// Once the share answers again, its charts are in use again as chosen.
TEST_F(TInstalledChartsTest, ChartsOnAShareThatStoppedAnsweringKeepTheirTicksAndHoldNoStart) {
  const TAnswerWaitScope Wait(1000);
  TSwitchableShare Share(FCharts);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const QString Local = FHome + QStringLiteral("/charts/local");
  QDir().mkpath(Local);
  TTestChart D;
  D.West = 11.0;
  D.East = 11.2;
  D.Title = QStringLiteral("Local Harbour");
  WriteTestKap(Local + QStringLiteral("/d.kap"), D);
  ASSERT_EQ(Tool({"install", Share.Path(), "--product", "P"}), 0);
  ASSERT_EQ(Tool({"install", Local, "--product", "L"}), 0);
  const std::map<std::string, uint16_t> Chosen{{"/a.kap", 1}, {"/b.tif", 0}, {"/sub/c.tif", 3}, {"/d.kap", 2}};
  {
    auto Charts = Make();
    Charts->ApplySelection(false);
    ASSERT_EQ(Charts->ProductCount(), 4);
    for (const auto& [File, Mask] : Chosen) ByFile(*Charts, QString::fromStdString(File))->UseMask = Mask;
    Charts->ApplySelection(true);
  }
  // Answered again after two minutes at the latest: a start that waits for it fails on its time.
  Share.StopAnswering(120);
  for (int Start = 1; Start <= 2; ++Start) {
    SCOPED_TRACE(Start);
    QElapsedTimer Clock;
    Clock.start();
    auto Charts = Make();
    Charts->ApplySelection(false);
    EXPECT_LT(Clock.elapsed(), 60000);
    for (const auto& [File, Mask] : Chosen) {
      SCOPED_TRACE(File);
      const TInstalledChart* Chart = ByFile(*Charts, QString::fromStdString(File));
      ASSERT_NE(Chart, nullptr);
      if (File == "/d.kap") {
        EXPECT_TRUE(Chart->IsValid());
        EXPECT_EQ(Chart->UseMask, Mask);
        EXPECT_NE(Chart->Chart, nullptr);
        continue;
      }
      EXPECT_FALSE(Chart->IsValid());
      EXPECT_TRUE(Chart->DidNotAnswer());
      EXPECT_EQ(Chart->Status, ZRC2StatusNoAnswer);
      EXPECT_TRUE(Chart->FileExists());
      EXPECT_TRUE(Chart->Readable) << "not shut";
      EXPECT_TRUE(Chart->StatusText.contains(Chart->FileName)) << Chart->StatusText.toStdString();
      EXPECT_EQ(Chart->UseMask, 0);
      EXPECT_EQ(Chart->Chart, nullptr);
      EXPECT_EQ(Chart->KeptUseMask, Mask);
    }
    TInstalledChartProduct* P = nullptr;
    ASSERT_TRUE(Charts->FindProduct("P", P));
    EXPECT_FALSE(P->GetModule(0)->PathExists);
  }
  Share.AnswerAgain();
  // The first start's look at the share comes back; from then on the share is asked again.
  ASSERT_TRUE(WaitUntil([&] { return ByFile(*Make(), "/a.kap")->IsValid(); }, 60));
  auto Charts = Make();
  Charts->ApplySelection(false);
  for (const auto& [File, Mask] : Chosen) {
    SCOPED_TRACE(File);
    const TInstalledChart* Chart = ByFile(*Charts, QString::fromStdString(File));
    EXPECT_TRUE(Chart->IsValid()) << Chart->StatusText.toStdString();
    EXPECT_EQ(Chart->UseMask, Mask) << "in use again as chosen";
  }
}

}  // namespace
