#include <mainwindow/DockablePanel.h>
#include <mainwindow/FrmHarvex4Main.h>
#include <mainwindow/FraChartStatus.h>
#include <exchange/FrmBackup.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/GRIBManagerModel.h>
#include <exchange/UserDataBackup.h>
#include <mainwindow/MainDocking.h>
#include <mainwindow/FraChartInfo.h>
#include <mainwindow/FraLegend.h>
#include <mainwindow/MainStatusBar.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/KvNavViewerControl.h>
#include <mainwindow/MainActions.h>
#include <mainwindow/MainMenu.h>
#include <mainwindow/MainToolbars.h>
#include <userdata/FrmRouteManager.h>
#include <navigation/FraNavInfo.h>
#include <navigation/FrmSettingsLocale.h>
#include <navigation/FraTimeControl.h>
#include <userdata/FrameRoutes.h>
#include <userdata/FrameWaypoints.h>
#include <navigation/FraGRIBControl.h>
#include <navigation/KvNavGRIBMeteogramControl.h>
#include <navigation/FraVaduWaterAlmanac.h>

#include <core/AppReg.h>
#include <core/ExceptionHooks.h>
#include <core/FrmSplash.h>
#include <core/FrmWorkProgress.h>
#include <core/GRIBLoader.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvLibNavigation.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvHTMLHelp.h>
#include <core/KvImageList.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvImage.h>
#include <core/KvNightPalette.h>
#include <core/KvControls.h>
#include <core/KvWaterAlmanacs.h>
#include <core/LanguageListModel.h>
#include <core/KvNightscreen.h>
#include <core/KvShellView.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvNavTick.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDraw.h>
#include <kvlib/grib/KvNavGRIBMeteogram.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/AlmanacFixtures.h"
#include "support/PseudoTerminal.h"
#include "support/ChartFixtures.h"
#include "support/DamagedGRIB.h"
#include "support/EventWait.h"
#include "support/FailingShares.h"
#include "support/GRIBDecoderLimits.h"
#include "support/HangingFiles.h"
#include "support/HeldTideMaking.h"
#include "support/UnansweredReads.h"
#include "support/MessageAnswer.h"
#include "support/SmallFileSystem.h"
#include "support/StoredView.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using TSteps = std::vector<std::string>;

// Answers every message dialog that comes up with the next of Buttons and keeps its text.
class TAnswers {
 public:
  explicit TAnswers(std::vector<TMsgDlgBtn> Buttons) : FButtons(std::move(Buttons)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form || FNext >= FButtons.size() || !Form->isVisible()) return;
      Texts << Form->Message()->text();
      Form->Button(FButtons[FNext++])->click();
    });
    FTimer.start();
  }
  QStringList Texts;

 private:
  std::vector<TMsgDlgBtn> FButtons;
  size_t FNext = 0;
  QTimer FTimer;
};

// Cancels every modal dialog that is not a message (viewers, editors, pickers) and counts them.
class TDialogCanceller {
 public:
  TDialogCanceller() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!Dialog || qobject_cast<TMessageForm*>(Dialog) || !Dialog->isVisible()) return;
      ++Cancelled;
      Dialog->reject();
    });
    FTimer.start();
  }
  int Cancelled = 0;

 private:
  QTimer FTimer;
};

namespace {

// The share of the view's pixels that are not the clear colour: how much chart it shows.
double ChartShare(TFormHarvex4Main& Main) {
  const QImage Image = Main.ViewerMain()->Viewer()->grab().toImage();
  const QRgb Clear = QColor::fromRgba(Main.Env()->ColorClear).rgb();
  qint64 Chart = 0;
  for (int Y = 0; Y < Image.height(); Y += 4)
    for (int X = 0; X < Image.width(); X += 4) Chart += (Image.pixel(X, Y) & 0xFFFFFF) != (Clear & 0xFFFFFF);
  return double(Chart) / (double(Image.width() / 4) * double(Image.height() / 4));
}

}  // namespace

class MainWindowTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    SetCurrentLanguage(1);
    IKvError* Error = nullptr;
    auto English = [](void*, int& L, bool&) { L = 1; };
    ASSERT_TRUE(InitApplication(4, TGUID{}, "Harvex\\4", "TFormHarvex4Main", 0, English, nullptr, nullptr, nullptr,
                                Error));
  }
  void TearDown() override {
    FMain.reset();
    TKvLibTest::TearDown();
  }
  TMainWindowParams Params() {
    TMainWindowParams P;
    P.Trace = [this](std::string_view S) { FSteps.emplace_back(S); };
    P.SplashMinTime = 0;
    P.DisclaimerCloseTime = 1;
    P.OfferWorldBaseChart = false;
    return P;
  }
  TFormHarvex4Main& Start() {
    FMain = std::make_unique<TFormHarvex4Main>(Params());
    return *FMain;
  }
  // Started, and the user database read after the start is there, as for a user's first action.
  void WaitStarted() {
    QTRY_VERIFY_WITH_TIMEOUT(FMain->Started() && !QApplication::activeModalWidget(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Contains("Startup.Done"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!FMain->Env()->UserDatabaseLoading(), 10000);
  }
  // The boat's receiver on the pseudo-terminal Slave (allowed as a port before), with the test as
  // the navigation loop's clock; communication not yet open. The port; nullptr with the test failed.
  static INavMsgDevice* ReceiverOn(THarvex4NavEnv& Env, const std::string& Slave) {
    Env.NavLoop->SetActive(false);
    Env.DeviceManager->RefreshPorts(1);
    INavMsgDevice* Port = FindPort(*Env.DeviceManager, Slave);
    if (!Port) {
      ADD_FAILURE() << "no port " << Slave;
      return nullptr;
    }
    IKvError* E = nullptr;
    Env.Boat->GetGPS()->SetPort(Port, E);
    if (E) {
      ADD_FAILURE() << Why(E);
      return nullptr;
    }
    return Port;
  }
  // The stored GRIB list loads after the start: until it is in.
  void WaitGRIBLoaded() {
    QTRY_VERIFY_WITH_TIMEOUT(FMain->Env()->GRIBStartLoad && FMain->Env()->GRIBStartLoad->IsFinished(), 20000);
  }
  // A first start that installs the world chart, shown at the size given, once started.
  TFormHarvex4Main& StartWithWorldChart(int Width, int Height) {
    TMainWindowParams P = Params();
    P.OfferWorldBaseChart = true;
    P.ChartInstaller = TestBinPath(QStringLiteral("ZRCManager"));
    FMain = std::make_unique<TFormHarvex4Main>(P);
    FMain->resize(Width, Height);
    FMain->show();
    WaitStarted();
    // The chart installer runs beside the start: the view settles once its chart is drawn.
    [this] { QTRY_VERIFY_WITH_TIMEOUT(ChartShare(*FMain) > 0.5, 20000); }();
    return *FMain;
  }
  bool Contains(const std::string& Step) const { return std::find(FSteps.begin(), FSteps.end(), Step) != FSteps.end(); }
  // Position of Step in the record (the first), or -1.
  long At(const std::string& Step) const {
    const auto It = std::find(FSteps.begin(), FSteps.end(), Step);
    return It == FSteps.end() ? -1 : It - FSteps.begin();
  }
  // The record from Mark on, only the main window's own dispatch steps.
  TSteps Since(size_t Mark) const { return TSteps(FSteps.begin() + static_cast<long>(Mark), FSteps.end()); }
  static bool Initializing() {
    return AppRegReadBoolDef(GetAppReg(), 1, QString(), QStringLiteral("Initializing"), false);
  }
  static void Write(const QString& Key, const QString& Name, int Value) {
    IKvError* Error = nullptr;
    AppRegWriteInteger(GetAppReg(), 1, Key, Name, Value, Error);
    ASSERT_EQ(Error, nullptr);
  }
  static void WriteBool(const QString& Key, const QString& Name, bool Value) {
    IKvError* Error = nullptr;
    AppRegWriteBool(GetAppReg(), 1, Key, Name, Value, Error);
    ASSERT_EQ(Error, nullptr);
  }

  // An almanac of two harbours with three pictures each, as the almanac installer registers it.
  void InstallAlmanac() {
    const QString File = FHome + QStringLiteral("/publisher/Coast.almanac");
    WriteTestAlmanac(File, MakeTestAlmanac(QStringLiteral("Coast"), 2, 3));
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 2, QString::fromLatin1(WaterAlmanacsKey) + QStringLiteral("\\Coast"),
                      QStringLiteral("FileName"), File, Error);
    ASSERT_EQ(Error, nullptr);
  }

  TSteps FSteps;
  std::unique_ptr<TFormHarvex4Main> FMain;
};

// The steps must appear in the record in this order (others may lie between them).
void ExpectInOrder(const TSteps& Record, const TSteps& Wanted) {
  size_t Pos = 0;
  for (const std::string& Step : Wanted) {
    const auto It = std::find(Record.begin() + static_cast<long>(Pos), Record.end(), Step);
    ASSERT_NE(It, Record.end()) << "missing or out of order: " << Step;
    Pos = static_cast<size_t>(It - Record.begin()) + 1;
  }
}

}  // namespace

TEST_F(MainWindowTest, ConstructionAndDeferredStartRunInOrder) {
  TFormHarvex4Main& Main = Start();
  EXPECT_FALSE(Main.Terminated());
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("Harvex 4"));
  EXPECT_EQ(ExceptionLogFileName(), KvUserDataFolder() + QStringLiteral("/Harvex4Exceptions.log"));
  ExpectInOrder(FSteps, {"ReadInitializing", "WriteInitializing", "SettingsFolder", "Caption", "ShowSplash",
                         "SetEditMode", "CreateEnv", "BoatInputs", "EnvEvents", "NightScreen", "ViewerMain",
                         "ViewerExtra1", "Panels", "CursorBoat", "LoadDesktop", "InvalidateViewers",
                         "RefreshChartCollections", "SetLanguageTexts", "HideSplash", "PostStartup"});
  // The environment is built inside its step, and nothing of the deferred start ran yet.
  EXPECT_LT(At("CreateEnv"), At("BoatInputs"));
  EXPECT_FALSE(Contains("Startup.Disclaimer"));
  EXPECT_TRUE(Initializing());
  EXPECT_EQ(Main.ViewerMain()->Name(), QStringLiteral("ViewerMain"));
  EXPECT_EQ(Main.ViewerExtra1()->Name(), QStringLiteral("ViewerExtra1"));
  EXPECT_FALSE(Main.ViewerExtra1()->PopupEnabled);
  EXPECT_FALSE(Main.ViewerExtra1()->KeysEnabled);
  EXPECT_TRUE(Main.ViewerMain()->Viewer()->GetShowScaleBar());
  EXPECT_NE(Main.FrameTimeControl(), nullptr);
  EXPECT_NE(Main.FormMsgGPSError(), nullptr);

  Main.show();
  WaitStarted();
  ExpectInOrder(FSteps, {"PostStartup", "Startup.Disclaimer", "Startup.Initialize", "Initialize",
                         "Startup.ViewerColors", "Startup.ApplySelection", "Startup.LoadCalibration",
                         "Startup.SyncTime", "Startup.WriteInitialized", "Startup.Done"});
  EXPECT_FALSE(Initializing());
  EXPECT_EQ(Main.Env()->State, NavEnvRunning);
}

TEST_F(MainWindowTest, StartsBehindTheSplashForItsMinimumTime) {
  TMainWindowParams P = Params();
  P.SplashMinTime = 2000;
  QString Status;
  P.Trace = [&Status](std::string_view Step) {
    if (Step == "CreateEnv" && Splash()) Status = Splash()->LabelStatus()->text();
  };
  QElapsedTimer T;
  T.start();
  FMain = std::make_unique<TFormHarvex4Main>(P);
  EXPECT_EQ(Status, QStringLiteral("Starting..."));
  EXPECT_EQ(Splash(), nullptr);
  EXPECT_GE(T.elapsed(), 2000);
}

TEST_F(MainWindowTest, TheMarkIsTheBoatsPositionOnlyWhenTheViewHasNone) {
  {
    TFormHarvex4Main& Main = Start();
    Main.Env()->Boat->SetPosition(0.9, 0.17);
    Main.show();
    WaitStarted();
    const TGeoPoint Mark = Main.ViewerMain()->Viewer()->GetMarkPosition();
    EXPECT_DOUBLE_EQ(Mark.Latitude, 0.9);
    EXPECT_DOUBLE_EQ(Mark.Longitude, 0.17);
    EXPECT_TRUE(Contains("Startup.Mark"));
  }
  FSteps.clear();
  FMain.reset();
  TFormHarvex4Main& Main = Start();
  Main.ViewerMain()->Viewer()->SetMarkPosition({0.5, 0.1});
  Main.Env()->Boat->SetPosition(0.9, 0.17);
  Main.show();
  WaitStarted();
  EXPECT_FALSE(Contains("Startup.Mark"));
  EXPECT_DOUBLE_EQ(Main.ViewerMain()->Viewer()->GetMarkPosition().Latitude, 0.5);
}

TEST_F(MainWindowTest, AnUnfinishedStartOffersToRevertTheSettings) {
  struct Case {
    const char* Name;
    std::vector<TMsgDlgBtn> Answers;
    bool OtherKept;
    bool DevicesKept;
  };
  const Case Cases[] = {
      {"No leaves everything", {mbNo}, true, true},
      {"Yes, Yes keeps the instrument manager", {mbYes, mbYes}, false, true},
      {"Yes, No clears everything", {mbYes, mbNo}, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteBool(QString(), QStringLiteral("Initializing"), true);
    Write(QStringLiteral("Navigation"), QStringLiteral("Marker"), 7);
    Write(QStringLiteral("NavMsgDeviceManager\\Port1"), QStringLiteral("Marker"), 8);
    SetCurrentLanguage(3);
    TAnswers Answers(C.Answers);
    Start();
    ASSERT_EQ(Answers.Texts.size(), static_cast<qsizetype>(C.Answers.size())) << Answers.Texts.join(u'|').toStdString();
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Beim letzten Mal wurde das Programm nicht richtig gestartet. Möchten "
                                               "Sie die Standardeinstellungen wiederherstellen?"));
    IAppRegistry* Reg = GetAppReg();
    EXPECT_EQ(AppRegReadIntegerDef(Reg, 1, QStringLiteral("Navigation"), QStringLiteral("Marker"), 0), C.OtherKept ? 7 : 0);
    EXPECT_EQ(AppRegReadIntegerDef(Reg, 1, QStringLiteral("NavMsgDeviceManager\\Port1"), QStringLiteral("Marker"), 0),
              C.DevicesKept ? 8 : 0);
    // The interface language survives a reset (untouched without one).
    EXPECT_EQ(AppRegReadIntegerDef(Reg, 1, QString(), QStringLiteral("Language"), 0), C.OtherKept ? 1 : 3);
    FMain.reset();
    SetCurrentLanguage(1);
  }
}

// A start that runs out of room, on a nearly full disk or past a file size limit (the shell's
// ulimit -f: no signal ends the process), tells why and ends cleanly. It is no failed start: the
// next start, with room again, asks nothing and keeps the settings.
TEST_F(MainWindowTest, AStartWithoutRoomTellsWhyAndTheNextStartAsksNothing) {
  struct TCase {
    const char* Name;
    const char* Reason;
  };
  const TCase Cases[] = {{"disk with 256 KiB free", "The disk is full."}, {"file size limit of 8 KiB", "The file is too large."}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool Disk = &C == &Cases[0];
    TSmallFileSystem Small(qint64{8} << 20);
    if (Disk && !Small.Mounted()) {
      ADD_FAILURE() << "no file system of its own can be mounted here";
      continue;
    }
    // The program's folders on the small file system, set up by a first start.
    KvLibFinalize();
    qputenv("HARVEX_HOME", Small.Path().toLocal8Bit());
    KvLibInitialize("KvLib");
    IKvError* Error = nullptr;
    auto English = [](void*, int& L, bool&) { L = 1; };
    ASSERT_TRUE(InitApplication(4, TGUID{}, "Harvex\\4", "TFormHarvex4Main", 0, English, nullptr, nullptr, nullptr,
                                Error));
    Start().show();
    WaitStarted();
    FMain.reset();
    Write(QStringLiteral("Navigation"), QStringLiteral("Marker"), 7);

    QStringList Told;
    {
      rlimit Saved{};
      ::getrlimit(RLIMIT_FSIZE, &Saved);
      if (Disk) {
        Small.Fill(qint64{256} << 10);
      } else {
        rlimit Limit = Saved;
        Limit.rlim_cur = 8 << 10;
        ::setrlimit(RLIMIT_FSIZE, &Limit);
      }
      TMessageWatch Watch;
      try {
        Start().show();
        QTest::qWait(1000);
      } catch (const std::exception& E) {
        // The program's entry tells this one.
        Told << QString::fromUtf8(E.what());
      }
      FMain.reset();
      Told << Watch.Texts;
      ::setrlimit(RLIMIT_FSIZE, &Saved);
      Small.Empty();
    }
    EXPECT_TRUE(Told.join(u'|').contains(QString::fromUtf8(C.Reason))) << Told.join(u'|').toStdString();

    TMessageWatch Watch;
    Start().show();
    WaitStarted();
    EXPECT_FALSE(Watch.Texts.join(u'|').contains(QStringLiteral("did not start properly")))
        << Watch.Texts.join(u'|').toStdString();
    EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Navigation"), QStringLiteral("Marker"), 0), 7);
    EXPECT_FALSE(Initializing());
    FMain.reset();
    KvLibFinalize();
    qputenv("HARVEX_HOME", FHome.toLocal8Bit());
    KvLibInitialize("KvLib");
  }
}

TEST_F(MainWindowTest, WithoutASettingsFolderTheStartEndsBeforeTheEnvironment) {
  const QString Cases[] = {QString(), FHome + QStringLiteral("/no such folder")};
  for (const QString& Folder : Cases) {
    SCOPED_TRACE(Folder.toStdString());
    IKvError* Error = nullptr;
    AppRegWriteString(GetAppReg(), 0, QStringLiteral("AppFolders"), QStringLiteral("AppData"), Folder, Error);
    ASSERT_EQ(Error, nullptr);
    WriteBool(QString(), QStringLiteral("Initializing"), false);
    FSteps.clear();
    TAnswers Answers({mbOK});
    TFormHarvex4Main& Main = Start();
    EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral(
                                 "Could not find the program settings folder. Please reinstall the program.")});
    EXPECT_TRUE(Main.Terminated());
    EXPECT_EQ(Main.Env(), nullptr);
    EXPECT_FALSE(Contains("CreateEnv"));
    // The posted start-up never comes, and closing and destroying work without an environment.
    QTest::qWait(50);
    EXPECT_FALSE(Contains("Startup.Disclaimer"));
    EXPECT_TRUE(Main.close());
    FMain.reset();
    EXPECT_EQ(FSteps.back(), "Destroyed");
  }
}

TEST_F(MainWindowTest, AnEnvironmentThatCannotBeBuiltEndsTheStartWithoutTheDeferredWork) {
  // A file where the tracks folder must be: the environment refuses to start.
  ASSERT_TRUE(WriteFileBytes(KvUserDataFolder() + QStringLiteral("/Tracks"), "not a folder"));
  EXPECT_THROW(Start(), std::exception);
  EXPECT_TRUE(Contains("Terminate"));
  QTest::qWait(50);
  EXPECT_FALSE(Contains("Startup.Disclaimer"));
  EXPECT_FALSE(Contains("ViewerMain"));
}

TEST_F(MainWindowTest, ClosingWhileCommunicatingAsksUnlessSimulatingOrUpdating) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  ASSERT_TRUE(Env.OpenCommunication(false));
  ASSERT_NE(Env.Boat->GetCommunicationState(), NavCommClosed);
  {
    TAnswers Answers({mbNo});
    EXPECT_FALSE(Main.close());
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Do you want to stop the GPS communication?\n\nNOTE: When the "
                                               "communication is ended the current track will also be stopped."));
    EXPECT_NE(Env.Boat->GetCommunicationState(), NavCommClosed);
    EXPECT_FALSE(Contains("FormClose"));
  }
  {
    TAnswers Answers({mbYes});
    EXPECT_TRUE(Main.close());
    EXPECT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Env.Boat->GetCommunicationState(), NavCommClosed);
    ExpectInOrder(FSteps, {"FormCloseQuery", "FormClose", "SetEditMode", "SaveDesktop", "Shutdown"});
  }
}

TEST_F(MainWindowTest, ClosingTheSimulatorOrForAnUpdateAsksNothing) {
  for (bool Simulation : {true, false}) {
    SCOPED_TRACE(Simulation ? "simulator" : "update");
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    Main.Env()->Boat->SetPosition(0.9, 0.17);
    ASSERT_TRUE(Main.Env()->OpenCommunication(Simulation));
    Main.ClosingForUpdate = !Simulation;
    TAnswers Answers({mbNo});
    EXPECT_TRUE(Main.close());
    EXPECT_TRUE(Answers.Texts.isEmpty());
    FMain.reset();
  }
}

TEST_F(MainWindowTest, DestructionFreesEveryFrameBeforeTheEnvironment) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  EXPECT_TRUE(Main.close());
  FMain.reset();
  ExpectInOrder(FSteps, {"FreeViewerExtra1", "FreeViewerMain", "FreePanels", "EnvShutdown", "FreeEnv", "Destroyed"});
  // The shut-down at close did the work; the one in the destructor finds nothing left to do.
  EXPECT_LT(At("FormClose"), At("FreeViewerExtra1"));
}

// The user's Tides folder holds a link to a dead share (listing it waits as long as the share) and
// a FIFO; beside Debian's file lies one whose read waits. The window starts with Debian's stations,
// and the close waits for neither the listing nor the reader, which it ends.
TEST_F(MainWindowTest, TideFilesThatWaitHoldBackNeitherTheStartNorTheClose) {
  const QString Debian = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");
  if (!QFile::exists(Debian)) GTEST_SKIP() << "xtide-data is not installed";
  THangingFileSystem Dead;
  TWaitingTideReader Reader(QStringLiteral("waits.tcd"));
  ASSERT_TRUE(Reader.Valid());
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  const QString System = FHome + QStringLiteral("/xtide");
  ASSERT_TRUE(QDir().mkpath(Tides) && QDir().mkpath(System));
  if (Dead.Mounted()) {
    ASSERT_TRUE(QFile::link(Dead.Path() + QStringLiteral("/harmonics.tcd"), Tides + QStringLiteral("/dead.tcd")));
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(Tides + QStringLiteral("/fifo.tcd")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(Debian, System + QStringLiteral("/debian.tcd")));
  ASSERT_TRUE(WriteFileBytes(System + QStringLiteral("/waits.tcd"), QByteArray("[VERSION] = never read\n")));
  const QByteArray Before = qgetenv("HARVEX_TIDE_FOLDER");
  qputenv("HARVEX_TIDE_FOLDER", QFile::encodeName(System));
  TFormHarvex4Main& Main = Start();
  qputenv("HARVEX_TIDE_FOLDER", Before);
  Main.show();
  WaitStarted();
  EXPECT_TRUE(Main.isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(Main.Env()->TideStationDatabase() != nullptr, 20000);
  EXPECT_GT(Main.Env()->TideStationDatabase()->GetCount(), 3000);
  EXPECT_TRUE(Main.Env()->TideStationsLoading());
  QTRY_COMPARE_WITH_TIMEOUT(Reader.WaitingReaders().size(), size_t(1), 20000);
  const int Waiting = Reader.WaitingReaders()[0];
  EXPECT_TRUE(Main.close());
  FMain.reset();
  QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(Waiting), 20000);
}

// A close soon after the start, while Debian's tide file is made into stations (the making held at
// its first station until the close begins): the window closes, the environment stops and with it
// the making, and the process ends by exit() as the program does. No station is made once the
// window is gone, when the exit handlers may already free what the making uses; over and over,
// each time in a process of its own.
TEST_F(MainWindowTest, AClosingWhileATideFileIsMadeIntoStationsEndsTheProgramCleanly) {
  const QString Debian = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");
  if (!QFile::exists(Debian)) GTEST_SKIP() << "xtide-data is not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString System = FHome + QStringLiteral("/xtide");
  ASSERT_TRUE(QDir().mkpath(System));
  ASSERT_TRUE(QFile::link(Debian, System + QStringLiteral("/debian.tcd")));
  // The children end by exit(), which leaves their temporary folders behind: they make them here.
  const QString Temporary = FHome + QStringLiteral("/tmp");
  ASSERT_TRUE(QDir().mkpath(Temporary));
  const QByteArray TemporaryBefore = qgetenv("TMPDIR");
  const QByteArray TidesBefore = qgetenv("HARVEX_TIDE_FOLDER");
  qputenv("TMPDIR", QFile::encodeName(Temporary));
  qputenv("HARVEX_TIDE_FOLDER", QFile::encodeName(System));
  for (int Run = 0; Run < 6; ++Run) {
    EXPECT_EXIT(
        {
          HoldTideMakingUntilTheClose();
          TFormHarvex4Main& Main = Start();
          Main.show();
          const auto Held = [&] {
            return Main.Started() && !QApplication::activeModalWidget() && Contains("Startup.Done") && TideMakingHeld();
          };
          if (!WaitUntil(Held)) std::_Exit(4);
          if (!Main.close()) std::_Exit(5);
          FMain.reset();
          TideDatabaseClosed();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "run " << Run;
  }
  qputenv("HARVEX_TIDE_FOLDER", TidesBefore);
  if (TemporaryBefore.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", TemporaryBefore);
}

// The stored GRIB list holds a file on a share whose every look waits (a stat that hangs) and one
// on a share that answers every look but no read of its contents; between them lies a good file.
// Twice, as a start and the next one: the window comes up, the good file loads, a close ends at
// once, and both files are stored again as they were.
TEST_F(MainWindowTest, StoredGRIBFilesOnSharesThatStopAnsweringHoldBackNeitherTheStartNorTheClose) {
  THangingFileSystem Dead;
  TUnansweredReads Unreadable(QStringLiteral("forecast.grb2"), 1 << 20);
  if (!Dead.Mounted() || !Unreadable.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  std::vector<TGRIBFileSetting> Stored(3);
  Stored[0].FileName = Dead.Path() + QStringLiteral("/forecast.grb");
  Stored[0].Source = 2;
  Stored[0].Parameters = {{GRIBKindWind, false, 0xFF3366CC, 1.0f}};
  Stored[1].FileName = FHome + QStringLiteral("/good.grb2");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Stored[1].FileName));
  Stored[2].FileName = Unreadable.FilePath();
  Stored[2].TimeOffset = 3600;
  WriteGRIBFiles(Stored);
  // Once the decoding of the unreadable file is given up (when its program's waiting is told), the
  // start's message names both; it is answered whenever it comes.
  TMessageAutoAnswer Answers;
  for (int Start = 0; Start < 2; ++Start) {
    SCOPED_TRACE(Start);
    TFormHarvex4Main& Main = this->Start();
    Main.show();
    WaitStarted();
    EXPECT_TRUE(Main.isVisible());
    THarvex4NavEnv& Env = *Main.Env();
    QTRY_COMPARE_WITH_TIMEOUT(Env.GRIBManager->GetCount(), 1, 60000);
    EXPECT_EQ(GetGRIBFileName(Env.GRIBManager->GetFile(0)), Stored[1].FileName);
    QTRY_VERIFY_WITH_TIMEOUT(Unreadable.Reads() > 0 || Env.GRIBStartLoad->IsFinished(), 60000);
    // Without the detached load a close would wait for ever; the bound only tells that failure apart.
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_TRUE(Main.close());
    FMain.reset();
    EXPECT_LT(Clock.elapsed(), 20000);
    const std::vector<TGRIBFileSetting> After = ReadGRIBFiles();
    ASSERT_EQ(After.size(), 3u);
    EXPECT_EQ(After[0], Stored[0]);
    EXPECT_EQ(After[1].FileName, Stored[1].FileName);
    EXPECT_EQ(After[2], Stored[2]);
  }
  for (const QString& Text : Answers.Texts) {
    EXPECT_FALSE(Text.contains(QLatin1String("taken off"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("could not be read at this start"))) << Text.toStdString();
  }
}

// The stored GRIB list starts with a file on a share that answers every look but no read, and
// reads ahead in the background as shares do (so that a second program waits in its open() behind
// the first one's read-ahead): the good file after it loads meanwhile, the start's message names it
// kept, the close ends at once and the list is stored again with it.
TEST_F(MainWindowTest, AStoredGRIBFileWhoseReadsNeverAnswerHoldsBackNeitherTheFilesAfterItNorTheClose) {
  auto Unreadable = std::make_unique<TUnansweredReads>(QStringLiteral("forecast.grb2"), 1 << 20, true);
  if (!Unreadable->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  std::vector<TGRIBFileSetting> Stored(2);
  Stored[0].FileName = Unreadable->FilePath();
  Stored[0].Source = 2;
  Stored[1].FileName = FHome + QStringLiteral("/good.grb2");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Stored[1].FileName));
  WriteGRIBFiles(Stored);
  TMessageAutoAnswer Answers;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  QTRY_COMPARE_WITH_TIMEOUT(Env.GRIBManager->GetCount(), 1, 60000);
  EXPECT_EQ(GetGRIBFileName(Env.GRIBManager->GetFile(0)), Stored[1].FileName);
  QTRY_COMPARE_WITH_TIMEOUT(Answers.Texts.size(), 1, 60000);
  EXPECT_TRUE(Answers.Texts[0].contains(QLatin1String("could not be read at this start")))
      << Answers.Texts[0].toStdString();
  EXPECT_TRUE(Answers.Texts[0].contains(Stored[0].FileName)) << Answers.Texts[0].toStdString();
  EXPECT_FALSE(Answers.Texts[0].contains(QLatin1String("taken off"))) << Answers.Texts[0].toStdString();
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_TRUE(Main.close());
  FMain.reset();
  EXPECT_LT(Clock.elapsed(), 20000);
  const std::vector<TGRIBFileSetting> After = ReadGRIBFiles();
  ASSERT_EQ(After.size(), 2u);
  EXPECT_EQ(After[0], Stored[0]);
  EXPECT_EQ(After[1].FileName, Stored[1].FileName);
  const std::vector<pid_t> Stuck = StuckGRIBDecoders();
  Unreadable.reset();
  for (const pid_t Pid : Stuck) EXPECT_TRUE(WaitUntil([Pid] { return !ProcessRuns(Pid); }, 60)) << Pid;
}

// A file chosen in the GRIB manager's Add lies on a share that stops answering its reads once it is
// chosen; its second decoding program waits in its open() behind the first one's read-ahead, where
// no kill ends it. The progress window's Cancel ends the load at once, the manager closes, and so
// does the program.
TEST_F(MainWindowTest, AGRIBFileAddedFromAShareThatStopsAnsweringHoldsBackNeitherTheCancelNorTheClose) {
  auto Unreadable = std::make_unique<TUnansweredReads>(QStringLiteral("forecast.grb2"), 1 << 20, true);
  if (!Unreadable->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  // The first program is given up soon; the second would be given up after a minute.
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  QElapsedTimer Clock;
  // Cancel once a decoding program waits where not even a kill reaches it: the second one, after
  // the first (which a kill still ends in its read) was given up.
  QTimer Canceller;
  pid_t First = 0;
  QObject::connect(&Canceller, &QTimer::timeout, [&] {
    const std::vector<pid_t> Stuck = StuckGRIBDecoders();
    if (Stuck.empty()) return;
    if (First == 0) First = Stuck[0];
    if (std::find_if(Stuck.begin(), Stuck.end(), [&](pid_t Pid) { return Pid != First; }) == Stuck.end()) return;
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Progress = qobject_cast<TFormWorkProgress*>(Window); Progress && Progress->ButtonCancel()->isEnabled()) {
        GRIBSetDecoderLimits({.WaitMilliseconds = 60000});
        Canceller.stop();
        Clock.start();
        QTest::mouseClick(Progress->ButtonCancel(), Qt::LeftButton);
      }
  });
  Canceller.start(10);
  bool Shown = false;
  qint64 Cancelling = -1;
  QStringList Texts;
  // The file is added once the manager is open.
  QTimer Adder;
  QObject::connect(&Adder, &QTimer::timeout, [&] {
    auto* Form = qobject_cast<TFormGRIBManager*>(QApplication::activeModalWidget());
    if (!Form) return;
    Adder.stop();
    Shown = true;
    TMessageAutoAnswer Answers;
    Form->AddFiles({Unreadable->FilePath()});
    if (Clock.isValid()) Cancelling = Clock.elapsed();
    Texts = Answers.Texts;
    Form->ButtonClose()->click();
  });
  Adder.start(10);
  Main.ShowGRIBManager();
  ASSERT_TRUE(Shown);
  ASSERT_TRUE(Clock.isValid()) << "no decoding program waited where a kill does not reach it";
  // Without the Cancel's end the load waited for ever; the bound only tells that failure apart.
  EXPECT_GE(Cancelling, 0);
  EXPECT_LT(Cancelling, 5000);
  EXPECT_EQ(Texts, QStringList()) << "a cancelled load tells nothing";
  EXPECT_EQ(Main.Env()->GRIBManager->GetCount(), 0);
  Clock.restart();
  EXPECT_TRUE(Main.close());
  FMain.reset();
  EXPECT_LT(Clock.elapsed(), 20000);
  const std::vector<pid_t> Stuck = StuckGRIBDecoders();
  EXPECT_FALSE(Stuck.empty());
  // The share goes: the program left waiting in it ends.
  Unreadable.reset();
  for (const pid_t Pid : Stuck) EXPECT_TRUE(WaitUntil([Pid] { return !ProcessRuns(Pid); }, 60)) << Pid;
}

// Charts installed from a network share whose server goes away while the program runs: a zoom
// asks the share for tiles, which wait, and the close ends all the same. The next start, with the
// share still gone, shows its window within the answer wait: the share's charts are unusable for
// that start with their ticks kept, the chart elsewhere is in use; its close ends too. Once the
// share answers again, the start after uses them again.
TEST_F(MainWindowTest, ChartsOnAShareThatStopsAnsweringHoldNeitherTheCloseNorTheNextStart) {
  const TAnswerWaitScope Wait(1000);
  const QString Real = FHome + QStringLiteral("/nas/charts");
  QDir().mkpath(Real);
  for (int I = 0; I < 2; ++I) {
    TTestChart C;
    C.Title = QStringLiteral("NAS Harbour %1").arg(I);
    C.Number = QStringLiteral("N-%1").arg(I);
    C.West = 10.0 + 0.2 * I;
    C.East = C.West + 0.2;
    WriteTestKap(Real + QStringLiteral("/n%1.kap").arg(I), C);
  }
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  ASSERT_EQ(InstallTestCharts(Share.Path(), QStringLiteral("NAS")), 0);
  const QString Local = FHome + QStringLiteral("/Downloads/charts");
  QDir().mkpath(Local);
  TTestChart L;
  L.Title = QStringLiteral("Local Harbour");
  L.Number = QStringLiteral("L-1");
  L.West = 10.4;
  L.East = 10.6;
  WriteTestKap(Local + QStringLiteral("/local.kap"), L);
  ASSERT_EQ(InstallTestCharts(Local, QStringLiteral("Harbours")), 0);
  const auto OnShare = [&](const TInstalledChart* C) { return C->FileName.startsWith(Share.Path()); };
  {
    TFormHarvex4Main& Main = Start();
    Main.resize(1000, 650);
    Main.show();
    WaitStarted();
    TFrameViewer& F = *Main.ViewerMain();
    ASSERT_EQ(F.ComboBoxCharts()->count(), 3);
    const int Nas = F.ComboBoxCharts()->findText(QStringLiteral("N-0 - NAS Harbour 0"), Qt::MatchStartsWith);
    ASSERT_GE(Nas, 0);
    F.ComboBoxCharts()->setCurrentIndex(Nas);
    emit F.ComboBoxCharts()->activated(Nas);
    QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.25, 20000);
    // Answered again after two minutes at the latest: a close that waits for it fails on its time.
    Share.StopAnswering(120);
    // Zoomed out: the coarser tiles are asked of the share.
    TNavViewerControl& V = *F.Viewer();
    V.ZoomAt(0.5, *V.GetViewCenterPixel());
    V.UpdateView();
    V.repaint();
    ASSERT_TRUE(WaitUntil([&] { return Share.Waiting() > 0; }, 30));
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_TRUE(Main.close());
    FMain.reset();
    EXPECT_LT(Clock.elapsed(), 30000);
  }
  {
    QElapsedTimer Clock;
    Clock.start();
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    EXPECT_LT(Clock.elapsed(), 60000);
    EXPECT_TRUE(Main.isVisible());
    const TInstalledCharts& Charts = *Main.Env()->InstalledCharts;
    ASSERT_EQ(Charts.ProductCount(), 3);
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
      const TInstalledChart* C = Charts.GetProduct(I);
      SCOPED_TRACE(C->FileName.toStdString());
      EXPECT_EQ(C->DidNotAnswer(), OnShare(C));
      EXPECT_EQ(OnShare(C) ? C->KeptUseMask : C->UseMask, 3);
      EXPECT_EQ(C->Chart != nullptr, !OnShare(C));
    }
    EXPECT_EQ(Main.ViewerMain()->ComboBoxCharts()->count(), 1);
    Clock.restart();
    EXPECT_TRUE(Main.close());
    FMain.reset();
    EXPECT_LT(Clock.elapsed(), 30000);
  }
  Share.AnswerAgain();
  // The looks of the starts before come back; from then on the share is asked again.
  const auto Answers = [&] {
    TKvPtr<IZRC2ChartInfoManager> Infos(ZRC2ChartInfoManagerCreate(0));
    std::vector<TChartLookUp> Look{{Share.Path() + QStringLiteral("/n0.kap")}};
    LookUpChartInfos(Infos.get(), Look);
    return Look[0].Answered;
  };
  ASSERT_TRUE(WaitUntil(Answers, 60));
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  const TInstalledCharts& Charts = *Main.Env()->InstalledCharts;
  for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
    EXPECT_TRUE(Charts.GetProduct(I)->IsValid()) << Charts.GetProduct(I)->StatusText.toStdString();
    EXPECT_EQ(Charts.GetProduct(I)->UseMask, 3) << "in use again: " << I;
  }
}

TEST_F(MainWindowTest, TheDispatcherPassesEachKindOnAsItShould) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  struct Case {
    uint8_t Kind;
    int32_t Param;
    TSteps Steps;
    int32_t Number = 0;
  };
  const TSteps Routes = {"InvalidateViewers", "Routes.NavEnvEvent"};
  const TSteps RoutesActions = {"InvalidateViewers", "Routes.NavEnvEvent", "UpdateActions"};
  const TSteps EditTail = {"SetEditRoute", "InvalidateViewers", "Routes.NavEnvEvent", "UpdateActions"};
  const Case Cases[] = {
      {0, 0, {}},
      {1, 0, {"InvalidateViewers"}},
      {2, 0, {"InvalidateViewers"}},
      {3, 0, {}},
      {4, 0, {}},
      {6, 0, {}},
      {7, 0, Routes},
      {8, 0, RoutesActions},
      {9, 0, RoutesActions},
      {10, 0, {"InvalidateViewers"}},
      {11, 0, Routes},
      {12, 0, {"Routes.NavEnvEvent"}},
      {13, 0, Routes},
      {14, 0, RoutesActions},
      {15, 0, {"SetEditRoutePoint", "InvalidateViewers", "Routes.SelectRoutePoint"}},
      {16, 1, EditTail},
      {17, 0, EditTail},
      {18, 0, Routes},
      {19, 0, {"InvalidateViewers"}},
      {20, 0, Routes},
      {21, 0, {"UserDatabaseArrived", "InvalidateViewers", "UpdateActions"}, 1},
      {255, 0, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Kind);
    const size_t Mark = FSteps.size();
    TNavChange Change;
    Change.Kind = C.Kind;
    Change.Param = C.Param;
    Change.Number = C.Number;
    Main.NavEnvEvent(Change);
    EXPECT_EQ(Since(Mark), C.Steps);
  }
}

TEST_F(MainWindowTest, AnEndedTrackStaysShownOnlyWhenAViewShowsTheActiveTrack) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  struct Case {
    bool Main, Extra;
    int32_t Param;
  };
  for (const Case& C : {Case{true, false, -1}, Case{false, true, -1}, Case{false, false, 0}}) {
    Main.ViewerMain()->Viewer()->SetShowTrackActive(C.Main);
    Main.ViewerExtra1()->Viewer()->SetShowTrackActive(C.Extra);
    TNavChange Change{.Kind = 5, .Param = 1};
    Main.NavEnvEvent(Change);
    EXPECT_EQ(Change.Param, C.Param);
  }
}

TEST_F(MainWindowTest, RouteEditingStartsWithTheStoredOptionsExceptForANewRoute) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  WriteBool(QStringLiteral("Routes"), QStringLiteral("EditPointAdd"), false);
  WriteBool(QStringLiteral("Routes"), QStringLiteral("EditPointMove"), true);
  WriteBool(QStringLiteral("Routes"), QStringLiteral("EditPointVectors"), false);
  struct Case {
    const char* Name;
    int32_t Param;
    bool Delete;
    int32_t Flags;
  };
  const Case Cases[] = {
      {"new route", 1, true, 5},
      {"stored options", 0, false, 4},
      {"stored options and delete", 0, true, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Main.RouteEditDelete = C.Delete;
    TNavChange Change{.Kind = 16, .Param = C.Param};
    Main.NavEnvEvent(Change);
    EXPECT_EQ(Main.ViewerMain()->GetRouteEditFlags(), C.Flags);
    if (C.Param == 1) {
      EXPECT_FALSE(Main.RouteEditDelete);
    }
  }
}

TEST_F(MainWindowTest, DeleteConfirmationsNameTheRouteOrPoint) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  IKvError* Error = nullptr;
  IWaypointRoute* Route = Main.Env()->UserDatabase->AddRoute(Error);
  ASSERT_EQ(Error, nullptr);
  SetWaypointItemName(Route, QStringLiteral("Kiel"), Error);
  ASSERT_EQ(Error, nullptr);
  for (TMsgDlgBtn Answer : {mbYes, mbNo}) {
    TAnswers Answers({Answer});
    TNavConfirmDelete Record{.Kind = 0, .Route = Route};
    Main.ConfirmDelete(Record);
    EXPECT_EQ(Record.Confirm, Answer == mbYes);
    EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("Route \"Kiel\" will be deleted. When this route is active, "
                                                        "this route will be stopped.\n\nDo you want to continue?")});
  }
  TNavConfirmDelete Other{.Kind = 2, .Confirm = true};
  Main.ConfirmDelete(Other);
  EXPECT_TRUE(Other.Confirm);
}

TEST_F(MainWindowTest, TicksActOnTheirMasks) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  struct Case {
    const char* Name;
    bool Slow;
    uint32_t Flags;
    TSteps Steps;
  };
  const Case Cases[] = {
      {"slow, position", true, 0x01, {"InvalidateViewers", "SyncTime"}},
      {"slow, other bits", true, 0x1E, {"SyncTime"}},
      {"changes, fix bits", false, 0x04, {"GPSFixChanged", "InvalidateViewers"}},
      {"changes, fix bit 3", false, 0x08, {"GPSFixChanged", "InvalidateViewers"}},
      {"changes, others", false, 0x13, {"InvalidateViewers"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const size_t Mark = FSteps.size();
    if (C.Slow)
      Main.NavTick(TNavTick{}, C.Flags);
    else
      Main.NavDataChanged(TNavTick{}, C.Flags);
    EXPECT_EQ(Since(Mark), C.Steps);
  }
}

TEST(LocalMidnight, IsTheStartOfTheLocalDayInUTCOnBothSidesOfGreenwich) {
  // 2024-06-10 = day 45453 since 1899-12-30.
  constexpr double Day = 45453;
  struct Case {
    const char* Name;
    double Fixed;
    int32_t Offset;
    double Start;
  };
  const Case Cases[] = {
      {"UTC", Day + 0.5, 0, Day},
      {"+2 h, afternoon", Day + 0.6, 120, Day - 2.0 / 24},
      {"+2 h, local day already the next", Day + 23.5 / 24, 120, Day + 1 - 2.0 / 24},
      {"-5 h, evening UTC", Day + 0.1, -300, Day - 1 + 5.0 / 24},
      {"-5 h, later", Day + 0.5, -300, Day + 5.0 / 24},
      {"+13 h", Day + 0.5, 780, Day + 1 - 13.0 / 24},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_NEAR(LocalMidnightUTC(C.Fixed, C.Offset), C.Start, 1e-9);
  }
}

TEST_F(MainWindowTest, SyncTimeWithoutTheTimeControlShowsTheClocksTime) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  Main.Env()->TimeOffset = 600;
  Main.SyncTime();
  EXPECT_EQ(Main.Env()->TimeOffset, 0);
  // Shown, the time control sets the offset in current-time mode only.
  Main.TimeToolbarShown = true;
  Main.FrameTimeControl()->SetMode(1);
  Main.Env()->TimeOffset = 600;
  Main.SyncTime();
  EXPECT_EQ(Main.Env()->TimeOffset, 0);
  Main.FrameTimeControl()->SetMode(0);
  Main.SyncTime();
  EXPECT_FLOAT_EQ(float(Main.Env()->TimeOffset), Main.FrameTimeControl()->GetTimeOffset());
}

TEST_F(MainWindowTest, WaypointLinksOpenOnlyAlmanacEntriesInsideTheAlmanacFolder) {
  const QString Almanac = FHome + QStringLiteral("/Almanacs");
  const QString Outside = FHome + QStringLiteral("/elsewhere");
  QDir().mkpath(Almanac);
  QDir().mkpath(Outside);
  ASSERT_TRUE(WriteFileBytes(Almanac + QStringLiteral("/Kiel.WAL"), "x"));
  ASSERT_TRUE(WriteFileBytes(Almanac + QStringLiteral("/kiel.txt"), "x"));
  ASSERT_TRUE(WriteFileBytes(Outside + QStringLiteral("/other.wal"), "x"));
  ASSERT_TRUE(QFile::link(Outside + QStringLiteral("/other.wal"), Almanac + QStringLiteral("/link.wal")));
  struct Case {
    const char* Name;
    QString Link;
    bool Opens;
  };
  const Case Cases[] = {
      {"entry, upper-case extension", QStringLiteral("file://") + Almanac + QStringLiteral("/Kiel.WAL"), true},
      {"other extension", QStringLiteral("file://") + Almanac + QStringLiteral("/kiel.txt"), false},
      {"missing file", QStringLiteral("file://") + Almanac + QStringLiteral("/gone.wal"), false},
      {"outside the folder", QStringLiteral("file://") + Outside + QStringLiteral("/other.wal"), false},
      {"climbing out", QStringLiteral("file://") + Almanac + QStringLiteral("/../elsewhere/other.wal"), false},
      {"link pointing out", QStringLiteral("file://") + Almanac + QStringLiteral("/link.wal"), false},
      {"web page", QStringLiteral("http://example.org/Kiel.wal"), false},
      {"no scheme", Almanac + QStringLiteral("/Kiel.WAL"), false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(!WaypointLinkAlmanacFile(C.Link, Almanac).isEmpty(), C.Opens);
  }
}

TEST_F(MainWindowTest, AHarbourOfAnInstalledAlmanacOpensItsPicturesInTheMarinaPanel) {
  InstallAlmanac();
  IKvError* Error = nullptr;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  IWaypointDatabase* Almanacs = Main.Env()->AlmanacDatabase;
  ASSERT_NE(Almanacs, nullptr);
  ASSERT_EQ(Almanacs->GetWaypointCount(), 2);
  QDockWidget* Panel = Main.findChild<QDockWidget*>(QStringLiteral("DockablePanelVaduAlmanac"));
  ASSERT_NE(Panel, nullptr);
  EXPECT_FALSE(Panel->isVisible());
  {
    // No message: the panel opens on the harbour's entry file and shows its three pictures.
    TAnswers Answers({mbOK});
    Main.ViewerNotify(Main.ViewerMain(), TNavViewerEvent{NavNotifyWaypointLink, Almanacs->GetWaypoint(0)});
    QTest::qWait(50);
    EXPECT_TRUE(Answers.Texts.isEmpty());
  }
  EXPECT_TRUE(Contains("WaypointLinkAlmanac"));
  EXPECT_TRUE(Panel->isVisible());
  EXPECT_TRUE(Main.Docking()->Shown(TDockPanel::VaduAlmanac));
  EXPECT_EQ(Main.findChild<TFrameVaduWaterAlmanac*>()->Images().size(), 3u);

  IWaypoint* Web = Main.Env()->UserDatabase->AddWaypoint({0.9, 0.17}, nullptr, Error);
  AddWaypointLink(Web, QStringLiteral("URL"), QStringLiteral("http://example.org/"), Error);
  ASSERT_EQ(Error, nullptr);
  Main.ViewerNotify(Main.ViewerMain(), TNavViewerEvent{NavNotifyWaypointLink, Web});
  EXPECT_TRUE(Contains("WaypointLinkRefused"));
  EXPECT_EQ(Main.findChild<TFrameVaduWaterAlmanac*>()->Images().size(), 3u);
}

TEST_F(MainWindowTest, AChangedTimeZoneIsNoticedByPolling) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  const QByteArray Saved = qgetenv("TZ");
  qputenv("TZ", Saved == "Pacific/Auckland" ? "America/New_York" : "Pacific/Auckland");
  tzset();
  Main.CheckSystemTime();
  if (Saved.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", Saved);
  tzset();
  EXPECT_TRUE(Contains("TimeChanged"));
}

TEST_F(MainWindowTest, NightViewConvertsTheApplicationsPaletteAndBack) {
  ASSERT_EQ(NightScreen(), nullptr);
  NightScreenAttach(GetNightScreen());
  Start();
  INightScreen* Night = NightScreen();
  const QColor Day = QApplication::palette().color(QPalette::Window);
  Night->SetActive(true);
  const QColor Dark = QApplication::palette().color(QPalette::Window);
  EXPECT_NE(Dark, Day);
  EXPECT_GE(Dark.red(), Dark.green());
  EXPECT_TRUE(Contains("NightScreenChanged"));
  Night->SetActive(false);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Day);
  FMain.reset();
  NightScreenFinalize();
}

TEST_F(MainWindowTest, NightViewRedrawsTheMarinaPicturesAndTheGRIBPanel) {
  InstallAlmanac();
  NightScreenAttach(GetNightScreen());
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  ASSERT_NE(Main.Env()->AlmanacDatabase, nullptr);
  Main.OpenWaypointLink(Main.Env()->AlmanacDatabase->GetWaypoint(0));
  auto* Almanac = Main.findChild<TFrameVaduWaterAlmanac*>();
  auto* GRIB = Main.findChild<TFrameGRIBControl*>();
  ASSERT_NE(GRIB, nullptr);
  ASSERT_EQ(Almanac->Images().size(), 3u);
  const QRgb DayPixel = Almanac->Images()[0]->Picture().pixel(5, 5);
  const QRgb DayPanel = GRIB->palette().color(QPalette::Window).rgb();
  INightScreen* Night = NightScreen();
  Night->SetActive(true);
  const float I = Night->GetIntensity();
  ASSERT_EQ(Almanac->Images().size(), 3u);
  EXPECT_EQ(Almanac->Images()[0]->Picture().pixel(5, 5) | 0xFF000000, KvNightColorOf(DayPixel, I) | 0xFF000000);
  EXPECT_NE(GRIB->palette().color(QPalette::Window).rgb(), DayPanel);
  Night->SetActive(false);
  EXPECT_EQ(Almanac->Images()[0]->Picture().pixel(5, 5), DayPixel);
  EXPECT_EQ(GRIB->palette().color(QPalette::Window).rgb(), DayPanel);
  FMain.reset();
  NightScreenFinalize();
}

TEST_F(MainWindowTest, TheGRIBPanelShowsTheStoredFilesAtTheDisplayTime) {
  TGRIBFileSetting File;
  File.FileName = QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2");
  WriteGRIBFiles(std::vector<TGRIBFileSetting>{File});
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\ToolWindowGRIBControl"), QStringLiteral("AxisLeftParam"),
                    QStringLiteral("gpiPressure"), E);
  ASSERT_EQ(E, nullptr);
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  WaitGRIBLoaded();
  auto* GRIB = Main.findChild<TFrameGRIBControl*>();
  ASSERT_NE(GRIB, nullptr);
  // Wind, precipitation and pressure of the file are offered for the meteogram's axes.
  EXPECT_GT(GRIB->ComboBoxAxis(0)->count(), 0);
  EXPECT_TRUE(GRIB->LabelParameterNoneActive()->isHidden());
  // A fixed time: the meteogram shows that day from local midnight with the time selected.
  const TDateTime Fixed = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + 0.25;
  Main.TimeToolbarShown = true;
  Main.FrameTimeControl()->SetMode(1);
  Main.FrameTimeControl()->SetFixedTime(Fixed);
  Main.SyncTime();
  EXPECT_NEAR(GRIB->Meteogram()->GetSelectedTime(), Fixed, 1e-6);
  EXPECT_NEAR(GRIB->Meteogram()->GetStartTime(), LocalMidnightUTC(Fixed, NavMsgGetGPSClock()->GetUTCOffset()), 1e-6);
  // The charts follow the time under the mouse over the meteogram, and their own time once it left.
  Main.Docking()->SetShow(TDockPanel::GRIB, true);
  GRIB->SetPosition(52 * M_PI / 180, 0);
  QWidget* Meteogram = GRIB->MeteogramControl();
  Meteogram->resize(400, 160);
  ASSERT_FALSE(GRIB->Meteogram()->GetPlotRect().isEmpty());
  const QPointF At = GRIB->Meteogram()->GetPlotRect().center();
  QMouseEvent Move(QEvent::MouseMove, At, Meteogram->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Meteogram, &Move);
  ASSERT_TRUE(GRIB->MouseOverMeteogram());
  ASSERT_NE(GRIB->GetCursorTime(), 0);
  for (TFrameViewer* Frame : {Main.ViewerMain(), Main.ViewerExtra1()})
    EXPECT_EQ(Frame->Viewer()->GetGRIBSelectedTime(), GRIB->GetCursorTime());
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(Meteogram, &Leave);
  for (TFrameViewer* Frame : {Main.ViewerMain(), Main.ViewerExtra1()})
    EXPECT_EQ(Frame->Viewer()->GetGRIBSelectedTime(), 0);
  // Without the time control: now.
  Main.TimeToolbarShown = false;
  Main.SyncTime();
  EXPECT_NEAR(GRIB->Meteogram()->GetSelectedTime(), NavMsgGetGPSClock()->GetTime(), 1.0 / 1440);
}

// The stored GRIB list loads once the window is up: the start does not wait for it. One message
// names the file that is missing (a stick not plugged in) and the damaged one; the good one comes
// with its stored settings, and the missing one is still in the stored list after the close.
TEST_F(MainWindowTest, TheStoredGRIBListLoadsAfterTheStartAndOneMessageNamesWhatFailed) {
  const QString Good = FHome + QStringLiteral("/good.grb2");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Good));
  const QString Damaged = FHome + QStringLiteral("/damaged.grb2");
  ASSERT_TRUE(WriteFileBytes(Damaged, DamagedGRIB()));
  std::vector<TGRIBFileSetting> Stored(3);
  Stored[0].FileName = Good;
  Stored[0].Source = 2;
  Stored[0].SourceValues = QStringLiteral("52.0, 49.0, -6.0, 3.0");
  Stored[0].Parameters = {{GRIBKindWind, false, 0xFF3366CC, 1.0f}};
  Stored[1].FileName = FHome + QStringLiteral("/stick/gone.grb2");
  Stored[1].TimeOffset = 3600;
  Stored[1].Parameters = {{GRIBKindPressure, true, 0xFF00AA00, 1.0f}};
  Stored[2].FileName = Damaged;
  WriteGRIBFiles(Stored);

  TAnswers Answers({mbOK});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  WaitGRIBLoaded();
  EXPECT_LT(At("Startup.Done"), At("GRIBLoad.Done")) << "the first chart did not wait for the GRIB files";
  QTRY_COMPARE_WITH_TIMEOUT(Answers.Texts.size(), 1, 5000);
  const QString& Text = Answers.Texts[0];
  EXPECT_TRUE(Text.contains(QLatin1String("are missing; they stay in the GRIB manager's list"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QDir::toNativeSeparators(Stored[1].FileName))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QLatin1String("could not be loaded and were taken off it"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QDir::toNativeSeparators(Damaged) + QStringLiteral("\n   The GRIB file"))) << Text.toStdString();
  EXPECT_FALSE(Text.contains(QDir::toNativeSeparators(Good))) << Text.toStdString();

  THarvex4NavEnv& Env = *Main.Env();
  ASSERT_EQ(Env.GRIBManager->GetCount(), 1);
  IGRIBFile* File = Env.GRIBManager->GetFile(0);
  EXPECT_EQ(GetGRIBFileName(File), Good);
  EXPECT_EQ(File->GetSource(), 2);
  ASSERT_NE(File->FindParameter(GRIBKindWind), nullptr);
  EXPECT_FALSE(File->FindParameter(GRIBKindWind)->IsActive());
  EXPECT_EQ(File->FindParameter(GRIBKindWind)->GetColor(), 0xFF3366CCu);
  // The panels follow the file: its times in the time control, its pressure on the GRIB panel.
  EXPECT_GT(Main.FrameTimeControl()->ComboBoxGRIB->count(), 0);
  EXPECT_GT(Main.findChild<TFrameGRIBControl*>()->ComboBoxAxis(0)->count(), 0);
  ASSERT_EQ(Env.GRIBMissingFiles.size(), 1u);
  EXPECT_EQ(Env.GRIBMissingFiles[0], Stored[1]);

  EXPECT_TRUE(Main.close());
  FMain.reset();
  const std::vector<TGRIBFileSetting> After = ReadGRIBFiles();
  ASSERT_EQ(After.size(), 2u);
  EXPECT_EQ(After[0].FileName, Good);
  EXPECT_FALSE(After[0].Parameter(GRIBKindWind).Active);
  EXPECT_EQ(After[1], Stored[1]) << "the missing file stays listed as it was";
}

// A file of the stored list missing at start (a stick not plugged in) and added again in the GRIB
// manager once it is back takes the missing entry's place, between the files around it: listed
// once, stored once with its stored settings, and loaded once at the next start.
TEST_F(MainWindowTest, AGRIBFileMissingAtStartAndAddedAgainIsLoadedOnceFromThenOn) {
  const QString Good = FHome + QStringLiteral("/good.grb2");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Good));
  const QString After = FHome + QStringLiteral("/after.grb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb"), After));
  std::vector<TGRIBFileSetting> Stored(3);
  Stored[0].FileName = Good;
  Stored[2].FileName = After;
  Stored[1].FileName = FHome + QStringLiteral("/stick/back.grb2");
  Stored[1].Source = 2;
  Stored[1].SourceValues = QStringLiteral("52.0, 49.0, -6.0, 3.0");
  Stored[1].TimeOffset = 3600;
  Stored[1].Parameters = {{GRIBKindWind, false, 0xFF3366CC, 2.0f}, {GRIBKindPressure, true, 0xFF00AA00, 1.0f}};
  WriteGRIBFiles(Stored);
  const auto Names = [](const IGRIBManager& Manager) {
    QStringList Files;
    for (int32_t I = 0; I < Manager.GetCount(); ++I) Files << GetGRIBFileName(Manager.GetFile(I));
    return Files;
  };
  const auto ExpectSettingsKept = [&](const IGRIBManager& Manager) {
    const int32_t Index = static_cast<int32_t>(Names(Manager).indexOf(Stored[1].FileName));
    ASSERT_GE(Index, 0);
    const IGRIBFile* File = Manager.GetFile(Index);
    EXPECT_EQ(File->GetSource(), 2);
    EXPECT_EQ(File->GetTimeOffset(), 3600);
    const IGRIBParameter* Wind = File->FindParameter(GRIBKindWind);
    ASSERT_NE(Wind, nullptr);
    EXPECT_FALSE(Wind->IsActive());
    EXPECT_EQ(Wind->GetColor(), 0xFF3366CCu);
    EXPECT_EQ(Wind->GetLevelFactor(), 2.0f);
  };
  {
    TAnswers Answers({mbOK});
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    WaitGRIBLoaded();
    QTRY_COMPARE_WITH_TIMEOUT(Answers.Texts.size(), 1, 5000);
    ASSERT_EQ(Main.Env()->GRIBMissingFiles.size(), 1u);
    // The stick is back: the file is added again through the GRIB manager.
    ASSERT_TRUE(QDir(FHome).mkdir(QStringLiteral("stick")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Stored[1].FileName));
    bool Shown = false;
    OnModal<TFormGRIBManager>([&](TFormGRIBManager& Form) {
      Shown = true;
      Form.AddFiles({Stored[1].FileName});
      Form.ButtonClose()->click();
    });
    Main.ShowGRIBManager();
    ASSERT_TRUE(Shown);
    EXPECT_EQ(Answers.Texts.size(), 1) << "the file was added without a message";
    EXPECT_TRUE(Main.Env()->GRIBMissingFiles.empty());
    EXPECT_EQ(Names(*Main.Env()->GRIBManager), (QStringList{Good, Stored[1].FileName, After}));
    ExpectSettingsKept(*Main.Env()->GRIBManager);
    const std::vector<TGRIBFileSetting> Listed = ReadGRIBFiles();
    ASSERT_EQ(Listed.size(), 3u);
    EXPECT_EQ(Listed[1].FileName, Stored[1].FileName);
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  const std::vector<TGRIBFileSetting> Closed = ReadGRIBFiles();
  ASSERT_EQ(Closed.size(), 3u);
  EXPECT_EQ(Closed[1].FileName, Stored[1].FileName);
  EXPECT_EQ(Closed[1].Parameter(GRIBKindWind), Stored[1].Parameters[0]);

  TAnswers Answers({mbOK});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  WaitGRIBLoaded();
  EXPECT_EQ(Names(*Main.Env()->GRIBManager), (QStringList{Good, Stored[1].FileName, After}));
  ExpectSettingsKept(*Main.Env()->GRIBManager);
  EXPECT_TRUE(Main.Env()->GRIBMissingFiles.empty());
  EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join(u'\n').toStdString();
}

// A decoding program stopped from outside while the stored list loads does not hold up the window,
// and a close before the load is over writes every file it had not reached back as it was stored.
TEST_F(MainWindowTest, AStoppedGRIBDecoderHoldsNothingUpAndACloseLosesNoFileOfTheList) {
  std::vector<TGRIBFileSetting> Stored(2);
  for (size_t I = 0; I < Stored.size(); ++I) {
    Stored[I].FileName = FHome + QStringLiteral("/large%1.grb").arg(I);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/large.grb"), Stored[I].FileName));
    Stored[I].Source = 1;
    Stored[I].SourceValues = QStringLiteral("60.0, 43.0, -10.0, 10.0");
    Stored[I].TimeOffset = 3600 * static_cast<int32_t>(I);
    Stored[I].Parameters = {{GRIBKindPressure, I == 0, 0xFF102030, 2.5f}};
  }
  WriteGRIBFiles(Stored);
  // Every decoding program caught at work is stopped, and the load would wait for it an hour.
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 3600 * 1000});
  TGRIBDecoderStopper Stopper;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  ASSERT_TRUE(WaitUntil([&] { return !Stopper.Stopped().empty(); }));
  // The window answers meanwhile: the events that reach it are served, one after the other, while
  // the load goes on behind it. A window that waited for the stopped program would serve none of
  // them before its load was over.
  int Served = 0;
  std::function<void()> Serve = [&] {
    if (++Served < 10) QTimer::singleShot(0, &Main, Serve);
  };
  QTimer::singleShot(0, &Main, Serve);
  ASSERT_TRUE(WaitUntil([&] { return Served >= 10; }));
  ASSERT_FALSE(Main.Env()->GRIBStartLoad->IsFinished());
  EXPECT_TRUE(Main.StatusPanels()->ProgressBar()->isVisible());
  // The close ends the loads at once: one that waited for the stopped program would not end
  // before the test's own time limit does.
  EXPECT_TRUE(Main.close());
  FMain.reset();
  Stopper.Release();
  EXPECT_EQ(ReadGRIBFiles(), Stored);
}

// A stored list with a file unreachable in each way a computer gives, between good files: a share
// whose server died, a link loop, a folder the share does not let anyone read, a disk that fails,
// a share that never answers, and a file not there; and a damaged one. The good files load; the
// start's message names the unreachable ones as kept and the damaged one as taken off; the GRIB
// manager lists them marked missing; the close writes each back at its place with its source, time
// offset, colours and level factors, and only the damaged one is gone.
TEST_F(MainWindowTest, StoredGRIBFilesThatCannotBeReachedStayListedMarkedMissingWithTheirSettings) {
  TFailingShare Gone(QStringLiteral("gone.grb2"), 1 << 16, TFailingShare::TFault::ServerGone);
  TFailingShare Denied(QStringLiteral("denied.grb2"), 1 << 16, TFailingShare::TFault::Refused, EACCES);
  TFailingShare Failing(QStringLiteral("failing.grb2"), 1 << 16, TFailingShare::TFault::Refused, EIO);
  THangingFileSystem Dead;
  if (!Gone.Mounted() || !Denied.Mounted() || !Failing.Mounted() || !Dead.Mounted())
    GTEST_SKIP() << "no FUSE file system can be mounted here";
  const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = 1000});
  ASSERT_TRUE(QFile::link(FHome + QStringLiteral("/loop"), FHome + QStringLiteral("/loop")));
  const QString Damaged = FHome + QStringLiteral("/damaged.grb2");
  ASSERT_TRUE(WriteFileBytes(Damaged, DamagedGRIB()));
  const QString Names[] = {FHome + QStringLiteral("/first.grb2"),
                           Gone.FilePath(),
                           FHome + QStringLiteral("/loop/loop.grb2"),
                           Denied.FilePath(),
                           Failing.FilePath(),
                           Dead.Path() + QStringLiteral("/dead.grb2"),
                           Damaged,
                           FHome + QStringLiteral("/stick/missing.grb2"),
                           FHome + QStringLiteral("/last.grb")};
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2"), Names[0]));
  ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb"), Names[8]));
  std::vector<TGRIBFileSetting> Stored;
  for (size_t I = 0; I < std::size(Names); ++I) {
    TGRIBFileSetting F;
    F.FileName = Names[I];
    F.Source = static_cast<int32_t>(I % 3);
    F.SourceValues = QStringLiteral("%1.0, 49.0, -6.0, 3.0").arg(50 + I);
    F.TimeOffset = 600 * static_cast<int32_t>(I);
    F.Parameters = {{GRIBKindWind, I % 2 == 0, 0xFF000000u | static_cast<uint32_t>(0x102030 * (I + 1)), 0.5f + I},
                    {GRIBKindPressure, I % 2 == 1, 0xFF00AA00, 1.0f}};
    Stored.push_back(F);
  }
  const std::vector<size_t> Unreached = {1, 2, 3, 4, 5};
  WriteGRIBFiles(Stored);

  TMessageAutoAnswer Answers;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  QTRY_VERIFY_WITH_TIMEOUT(Main.Env()->GRIBStartLoad && Main.Env()->GRIBStartLoad->IsFinished(), 60000);
  QTRY_COMPARE_WITH_TIMEOUT(Answers.Texts.size(), 1, 5000);
  const QString& Text = Answers.Texts[0];
  const QString Kept =
      Text.section(QStringLiteral("could not be read at this start"), 1).section(QStringLiteral("\n\n"), 0, 0);
  for (const size_t I : Unreached)
    EXPECT_TRUE(Kept.contains(QStringLiteral(" - ") + QDir::toNativeSeparators(Names[I]))) << Text.toStdString();
  EXPECT_TRUE(Text.section(QStringLiteral("are missing"), 1).section(QStringLiteral("\n\n"), 0, 0).contains(Names[7]))
      << Text.toStdString();
  EXPECT_TRUE(Text.section(QStringLiteral("taken off"), 1).contains(Damaged)) << Text.toStdString();
  THarvex4NavEnv& Env = *Main.Env();
  ASSERT_EQ(Env.GRIBManager->GetCount(), 2);
  ASSERT_EQ(Env.GRIBMissingFiles.size(), Unreached.size() + 1);
  // Listed in the GRIB manager, marked missing; closing it stores the list in its order.
  QStringList Marked;
  OnModal<TFormGRIBManager>([&](TFormGRIBManager& Form) {
    for (int Row = 0; Row < Form.Model()->rowCount(); ++Row)
      if (Form.Model()->MissingOf(Form.Model()->index(Row, 0)) >= 0)
        Marked << Form.Model()->index(Row, 0).data().toString();
    Form.ButtonClose()->click();
  });
  Main.ShowGRIBManager();
  for (const size_t I : Unreached)
    EXPECT_TRUE(Marked.contains(QFileInfo(Names[I]).fileName() + QStringLiteral(" (missing)")))
        << Marked.join(u',').toStdString();
  EXPECT_EQ(Marked.size(), static_cast<qsizetype>(Unreached.size()) + 1) << Marked.join(u',').toStdString();
  const auto ExpectStoredAsBefore = [&] {
    const std::vector<TGRIBFileSetting> After = ReadGRIBFiles();
    ASSERT_EQ(After.size(), Stored.size() - 1);
    for (size_t I = 0, At = 0; I < Stored.size(); ++I) {
      SCOPED_TRACE(Names[I].toStdString());
      if (Names[I] == Damaged) continue;
      if (I == 0 || I == 8) {
        EXPECT_EQ(After[At].FileName, Stored[I].FileName);
        EXPECT_EQ(After[At].Parameter(GRIBKindWind), Stored[I].Parameters[0]);
      } else {
        EXPECT_EQ(After[At], Stored[I]);
      }
      ++At;
    }
  };
  ExpectStoredAsBefore();
  EXPECT_TRUE(Main.close());
  FMain.reset();
  ExpectStoredAsBefore();
}

// A close at each moment of the start's GRIB load: before any file is in, with some in and others
// still loading (one whose share never answers a look, one whose share never answers a read), and
// once all are dealt with. The list written keeps the stored order, loaded or not; the order decides
// which of two overlapping files is shown.
TEST_F(MainWindowTest, ACloseAtAnyMomentOfTheStartsGRIBLoadKeepsTheStoredOrder) {
  THangingFileSystem Dead;
  TUnansweredReads Unreadable(QStringLiteral("unread.grb2"), 1 << 20);
  if (!Dead.Mounted() || !Unreadable.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  enum TMoment { BeforeAnyFileLoaded, SomeLoaded, AllLoaded };
  const struct {
    const char* Name;
    TMoment Moment;
  } Cases[] = {{"BeforeAnyFileLoaded", BeforeAnyFileLoaded}, {"SomeLoaded", SomeLoaded}, {"AllLoaded", AllLoaded}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Before any is in, every program at work is stopped and the files are large enough to be
    // caught at it; a load that waits is given up after an hour, or once all are to be dealt with
    // after a moment.
    const bool Held = Case.Moment == BeforeAnyFileLoaded;
    const TGRIBDecoderLimitsScope Limits({.WaitMilliseconds = Case.Moment == AllLoaded ? 1000 : 3600 * 1000});
    std::vector<TGRIBFileSetting> Stored(5);
    Stored[0].FileName = Dead.Path() + QStringLiteral("/dead.grb2");
    Stored[1].FileName = FHome + QStringLiteral("/%1/first.grb").arg(QLatin1String(Case.Name));
    Stored[2].FileName = FHome + QStringLiteral("/stick/missing.grb2");
    Stored[3].FileName = Unreadable.FilePath();
    Stored[4].FileName = FHome + QStringLiteral("/%1/last.grb2").arg(QLatin1String(Case.Name));
    ASSERT_TRUE(QDir(FHome).mkdir(QLatin1String(Case.Name)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Held ? "large.grb" : "ecmwf.grb"),
                            Stored[1].FileName));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Held ? "large.grb" : "ecmwf.grb2"),
                            Stored[4].FileName));
    for (size_t I = 0; I < Stored.size(); ++I) {
      Stored[I].Source = static_cast<int32_t>(I) + 1;
      Stored[I].TimeOffset = 600 * static_cast<int32_t>(I);
    }
    WriteGRIBFiles(Stored);
    TMessageAutoAnswer Answers;
    std::unique_ptr<TGRIBDecoderStopper> Stopper;
    if (Held) Stopper = std::make_unique<TGRIBDecoderStopper>();
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    THarvex4NavEnv& Env = *Main.Env();
    switch (Case.Moment) {
      case BeforeAnyFileLoaded:
        ASSERT_TRUE(WaitUntil([&] { return Stopper->Stopped().size() >= 2; }));
        ASSERT_EQ(Env.GRIBManager->GetCount(), 0);
        break;
      case SomeLoaded:
        QTRY_COMPARE_WITH_TIMEOUT(Env.GRIBManager->GetCount(), 2, 60000);
        ASSERT_FALSE(Env.GRIBStartLoad->IsFinished());
        break;
      case AllLoaded:
        QTRY_VERIFY_WITH_TIMEOUT(Env.GRIBStartLoad && Env.GRIBStartLoad->IsFinished(), 60000);
        ASSERT_EQ(Env.GRIBManager->GetCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(Answers.Texts.size(), 1, 5000);
        break;
    }
    EXPECT_TRUE(Main.close());
    FMain.reset();
    if (Stopper) Stopper->Release();
    const std::vector<TGRIBFileSetting> After = ReadGRIBFiles();
    ASSERT_EQ(After.size(), Stored.size());
    for (size_t I = 0; I < Stored.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(After[I].FileName, Stored[I].FileName);
      EXPECT_EQ(After[I].Source, Stored[I].Source);
      EXPECT_EQ(After[I].TimeOffset, Stored[I].TimeOffset);
    }
  }
}

// The track bar moves the display time past local midnight; the meteogram keeps the fixed day.
TEST_F(MainWindowTest, TheFixedTimeMeteogramKeepsTheFixedDayAcrossMidnight) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  auto* GRIB = Main.findChild<TFrameGRIBControl*>();
  ASSERT_NE(GRIB, nullptr);
  const int32_t Offset = NavMsgGetGPSClock()->GetUTCOffset();
  const TDateTime Midnight = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) - Offset / 1440.0;
  const TDateTime Fixed = Midnight + 22.0 / 24;  // 22:00 local
  TFrameTimeControl* Time = Main.FrameTimeControl();
  Main.TimeToolbarShown = true;
  Time->SetMode(1);
  Time->SetFixedTime(Fixed);
  Time->SetRange(6);  // six hours ahead
  Time->TrackBar->setValue(Time->TrackBar->maximum() / 2);
  Main.SyncTime();
  ASSERT_GT(Time->GetDisplayTime(), Midnight + 1);  // past local midnight: the next local day
  EXPECT_NEAR(GRIB->Meteogram()->GetSelectedTime(), Time->GetDisplayTime(), 1e-6);
  EXPECT_NEAR(GRIB->Meteogram()->GetStartTime(), Midnight, 1e-6);
  // And back to the fixed time itself: the same day.
  Time->TrackBar->setValue(0);
  Main.SyncTime();
  ASSERT_NEAR(Time->GetDisplayTime(), Fixed, 1e-6);
  EXPECT_NEAR(GRIB->Meteogram()->GetStartTime(), Midnight, 1e-6);
}

TEST_F(MainWindowTest, HelpButtonsOfMessagesOpenTheHelp) {
  Start();
  auto* Form = CreateMessageDialog(QStringLiteral("Harvex"), QStringLiteral("?"), nullptr, mtInformation,
                                   {mbOK, mbHelp}, false);
  Form->SetHelpContext(HelpContextContents);
  Form->show();
  Form->Button(mbHelp)->click();
  EXPECT_NE(HTMLHelper().Window(), nullptr);
  delete Form;
}


TEST_F(MainWindowTest, AFirstStartShowsTheWorldChartAndASecondStartRestoresTheView) {
  TMainWindowParams P = Params();
  P.OfferWorldBaseChart = true;
  P.ChartInstaller = TestBinPath(QStringLiteral("ZRCManager"));
  TGeoPoint Centre;
  {
    FMain = std::make_unique<TFormHarvex4Main>(P);
    TFormHarvex4Main& Main = *FMain;
    Main.show();
    WaitStarted();
    // A full-screen window, made so by the user once the window is on the screen (and so kept for
    // the next start): the whole view's tiles must fit the tile cache.
    QTRY_VERIFY_WITH_TIMEOUT(Main.Docking()->WindowSettled(), 10000);
    Main.resize(1580, 980);
    QTRY_COMPARE_WITH_TIMEOUT(Main.size(), QSize(1580, 980), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Window"), QStringLiteral("Width"), 0),
                              1580, 10000);
    ASSERT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Window"), QStringLiteral("Width"), 0), 1580);
    EXPECT_EQ(Main.windowTitle(), QStringLiteral("Harvex 4"));
    ASSERT_GT(Main.ViewerMain()->ComboBoxCharts()->count(), 1);
    ASSERT_NE(Main.ViewerMain()->Viewer()->GetCalibration(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.5, 20000);
    // The user pans with the keys; the view is kept as it changes.
    QTest::keyClick(Main.ViewerMain()->Viewer(), Qt::Key_Left);
    QTest::keyClick(Main.ViewerMain()->Viewer(), Qt::Key_Up);
    Centre = *Main.ViewerMain()->Viewer()->GetViewPosition();
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  FSteps.clear();
  P.OfferWorldBaseChart = true;
  FMain = std::make_unique<TFormHarvex4Main>(P);
  TFormHarvex4Main& Main = *FMain;
  EXPECT_FALSE(Contains("SelectWorldBaseChart"));
  Main.show();
  WaitStarted();
  const TGeoPoint Again = *Main.ViewerMain()->Viewer()->GetViewPosition();
  EXPECT_NEAR(Again.Latitude, Centre.Latitude, 1e-6);
  EXPECT_NEAR(Again.Longitude, Centre.Longitude, 1e-6);
  QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.5, 20000);
}


namespace {

// Three small charts, Step degrees apart, titled by Title's pattern, installed with the chart
// installer from the user's downloads as "Harbours"; the installer's exit code.
int InstallHarbours(const QString& Home, const QString& Title, double Step) {
  const QString Folder = Home + QStringLiteral("/Downloads/charts");
  QDir().mkpath(Folder);
  for (int I = 0; I < 3; ++I) {
    TTestChart C;
    C.Title = Title.arg(I);
    C.Number = QStringLiteral("H-%1").arg(I);
    C.West = 10.0 + Step * I;
    C.East = C.West + 0.2;
    WriteTestKap(Folder + QStringLiteral("/h%1.kap").arg(I), C);
  }
  return InstallTestCharts(Folder, QStringLiteral("Harbours"));
}

}  // namespace

// The README's order: charts installed with the chart installer, then the first start. The first
// run puts them in use (and installs no world base chart over them), so that the first view shows
// them and "Select chart" offers them; the next start finds that choice kept. A user who then
// unticks every chart finds them all unticked at the start after.
TEST_F(MainWindowTest, ChartsInstalledBeforeTheFirstStartAreInUseInTheFirstView) {
  // Qt takes a single "&" in a menu item for a shortcut mark: the name must keep it.
  ASSERT_EQ(InstallHarbours(FHome, QStringLiteral("Harbour & Quay %1"), 0.3), 0);
  TMainWindowParams P = Params();
  P.OfferWorldBaseChart = true;
  P.ChartInstaller = TestBinPath(QStringLiteral("ZRCManager"));
  for (const bool First : {true, false}) {
    SCOPED_TRACE(First ? "first start" : "second start");
    FSteps.clear();
    FMain = std::make_unique<TFormHarvex4Main>(P);
    TFormHarvex4Main& Main = *FMain;
    Main.resize(1000, 650);
    Main.show();
    WaitStarted();
    EXPECT_EQ(Contains("UseInstalledCharts"), First);
    EXPECT_FALSE(Contains("SelectWorldBaseChart"));
    const TInstalledCharts& Charts = *Main.Env()->InstalledCharts;
    ASSERT_EQ(Charts.ProductCount(), 3) << "no world base chart over the user's charts";
    for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
      EXPECT_EQ(Charts.GetProduct(I)->UseMask, 3) << "in both views: " << I;
      EXPECT_NE(Charts.GetProduct(I)->Chart, nullptr) << I;
    }
    EXPECT_EQ(Main.ViewerMain()->ComboBoxCharts()->count(), 3);
    QMenu* Select = Main.MainMenu()->Find("Select chart");
    ASSERT_NE(Select, nullptr);
    EXPECT_TRUE(Select->menuAction()->isEnabled());
    emit Select->aboutToShow();
    ASSERT_EQ(Select->actions().size(), 3);
    for (int K = 0; K < 3; ++K) {
      EXPECT_TRUE(Select->actions()[K]->iconText().contains(QStringLiteral("Harbour & Quay"))) << K;
      EXPECT_EQ(Select->actions()[K]->iconText(), Main.ViewerMain()->ComboBoxCharts()->itemText(K));
    }
    ASSERT_NE(Main.ViewerMain()->Viewer()->GetCalibration(), nullptr);
    // The chart the view uses is the one the box shows and the submenu ticks, after a restart as
    // at the first start; in the additional view's box too.
    for (TFrameViewer* Frame : {Main.ViewerMain(), Main.ViewerExtra1()}) {
      SCOPED_TRACE(Frame->Name().toStdString());
      const IZRC2ChartLayer* Active = Frame->Viewer()->GetActiveChart();
      ASSERT_NE(Active, nullptr);
      const QComboBox* Combo = Frame->ComboBoxCharts();
      ASSERT_GE(Combo->currentIndex(), 0);
      EXPECT_EQ(reinterpret_cast<TInstalledChart*>(Combo->currentData().value<quintptr>())->Chart.get(),
                Active->GetChart());
    }
    int Ticked = -1;
    for (int K = 0; K < Select->actions().size(); ++K)
      if (Select->actions()[K]->isChecked()) {
        EXPECT_EQ(Ticked, -1) << "one tick";
        Ticked = K;
      }
    EXPECT_EQ(Ticked, Main.ViewerMain()->ComboBoxCharts()->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.25, 20000);
    ASSERT_GT(ChartShare(Main), 0.25);
    if (First) SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-charts-installed-before"));
    if (!First) {
      // Unticked in the chart manager, which applies and saves the choice as it closes.
      TInstalledCharts& Use = *Main.Env()->InstalledCharts;
      for (int32_t I = 0; I < Use.ProductCount(); ++I) Use.GetProduct(I)->UseMask = 0;
      Use.ApplySelection(true);
    }
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  FSteps.clear();
  FMain = std::make_unique<TFormHarvex4Main>(P);
  TFormHarvex4Main& Main = *FMain;
  Main.show();
  WaitStarted();
  EXPECT_FALSE(Contains("UseInstalledCharts"));
  EXPECT_FALSE(Contains("SelectWorldBaseChart"));
  const TInstalledCharts& Charts = *Main.Env()->InstalledCharts;
  ASSERT_EQ(Charts.ProductCount(), 3);
  for (int32_t I = 0; I < Charts.ProductCount(); ++I) {
    EXPECT_EQ(Charts.GetProduct(I)->UseMask, 0) << "still unticked: " << I;
    EXPECT_EQ(Charts.GetProduct(I)->Chart, nullptr) << I;
  }
  EXPECT_EQ(Main.ViewerMain()->ComboBoxCharts()->count(), 0);
}

// Chart up follows the boat on a harbour chart printed turned; "Select chart" in the main menu picks
// a north-up chart elsewhere: the view shows that chart as chosen (at its centre, north up),
// tracking ends, the chart information and legend panels name it, and the boat's next position
// leaves the view there.
TEST_F(MainWindowTest, SelectChartWhileChartUpTracksShowsTheChosenChartAndEndsTracking) {
  constexpr double Deg = std::numbers::pi / 180.0;
  const QString Folder = FHome + QStringLiteral("/Downloads/charts");
  QDir().mkpath(Folder);
  TTestChart Turned;
  Turned.Title = QStringLiteral("Turned Harbour");
  Turned.Number = QStringLiteral("H-7");
  Turned.Skew = 20;
  Turned.Mercator = true;
  WriteTestKap(Folder + QStringLiteral("/turned.kap"), Turned);
  TTestChart Other;
  Other.Title = QStringLiteral("Other Harbour");
  Other.Number = QStringLiteral("H-8");
  Other.West = 10.5;
  Other.East = 10.7;
  WriteTestKap(Folder + QStringLiteral("/other.kap"), Other);
  ASSERT_EQ(InstallTestCharts(Folder, QStringLiteral("Harbours")), 0);
  TFormHarvex4Main& Main = Start();
  Main.resize(1000, 650);
  Main.show();
  WaitStarted();
  TFrameViewer& F = *Main.ViewerMain();
  TNavViewerControl& V = *F.Viewer();
  ASSERT_EQ(F.ComboBoxCharts()->count(), 2);
  QMenu* Select = Main.MainMenu()->Find("Select chart");
  ASSERT_NE(Select, nullptr);
  auto ChooseInMenu = [&](const QString& Title) {
    emit Select->aboutToShow();
    for (QAction* Item : Select->actions())
      if (Item->iconText().contains(Title)) {
        Item->trigger();
        return;
      }
    ADD_FAILURE() << "no item " << Title.toStdString();
  };
  auto ChartTitled = [&](const QString& Title) -> const IZRC2Chart* {
    const TInstalledCharts& Charts = *Main.Env()->InstalledCharts;
    for (int32_t I = 0; I < Charts.ProductCount(); ++I)
      if (Charts.GetProduct(I)->Title == Title) return Charts.GetProduct(I)->Chart.get();
    return nullptr;
  };
  const IZRC2Chart* TurnedChart = ChartTitled(Turned.Title);
  const IZRC2Chart* OtherChart = ChartTitled(Other.Title);
  ASSERT_NE(TurnedChart, nullptr);
  ASSERT_NE(OtherChart, nullptr);
  // Where the other chart is shown when chosen without tracking.
  ChooseInMenu(Other.Title);
  const TGeoPoint Centre = *V.GetViewPosition();
  ASSERT_NEAR(V.Engine()->GetRotation(), 0, 1e-9);

  INavBoat& Boat = *Main.Env()->Boat;
  ChooseInMenu(Turned.Title);
  size_t Mark = FSteps.size();
  Boat.SetPosition(54.15 * Deg, 10.1 * Deg);
  QTRY_VERIFY_WITH_TIMEOUT(std::find(FSteps.begin() + long(Mark), FSteps.end(), "GPSFixChanged") != FSteps.end(),
                           10000);
  F.Action(TViewerAction::TrackingChartUp)->trigger();
  ASSERT_TRUE(V.IsTrackingActive());
  ASSERT_NEAR(V.Engine()->GetRotation(), TurnedChart->GetRotation(), 1e-9);

  ChooseInMenu(Other.Title);
  auto Shown = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_NEAR(V.GetViewPosition()->Latitude, Centre.Latitude, 1e-12);
    EXPECT_NEAR(V.GetViewPosition()->Longitude, Centre.Longitude, 1e-12);
    EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9);
    ASSERT_NE(V.GetActiveChart(), nullptr);
    EXPECT_EQ(V.GetActiveChart()->GetChart(), OtherChart);
    EXPECT_TRUE(F.ComboBoxCharts()->currentText().contains(Other.Title));
    EXPECT_EQ(V.GetTrackingMode(), NavTrackingNone);
    EXPECT_FALSE(V.IsTrackingActive());
    EXPECT_EQ(Main.findChild<TFrameChartInfo*>()->Chart(), OtherChart);
    EXPECT_EQ(Main.findChild<TFrameLegend*>()->Chart(), OtherChart);
  };
  Shown("chosen");
  Mark = FSteps.size();
  Boat.SetPosition(54.151 * Deg, 10.101 * Deg);
  QTRY_VERIFY_WITH_TIMEOUT(std::find(FSteps.begin() + long(Mark), FSteps.end(), "GPSFixChanged") != FSteps.end(),
                           10000);
  Shown("the next position");
  SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-chart-chosen-while-tracking"));
}

// A view is kept by its centre. The second start restores it while its viewer has no size yet
// (the window is laid out and shown later, and resized after): every size it gets shows the
// centre it was left at, and that is what is stored again.
TEST_F(MainWindowTest, ASecondStartWhoseViewerGetsItsSizeLateRestoresTheCentre) {
  ASSERT_EQ(InstallHarbours(FHome, QStringLiteral("Harbour %1"), 0.2), 0);
  const QString Key = QStringLiteral("ViewerMain\\Calibration");
  auto StoredCentre = [&Key] { return StoredViewCentre(Key); };
  auto ScaleOf = [](const TNavViewerControl& V) { return ViewScale(V); };
  TGeoPoint Centre;
  double Scale = 0;
  {
    TFormHarvex4Main& Main = Start();
    Main.resize(1000, 650);
    Main.show();
    WaitStarted();
    TNavViewerControl* Viewer = Main.ViewerMain()->Viewer();
    ASSERT_NE(Viewer->GetCalibration(), nullptr);
    // Away from wherever a start would put the view by itself.
    Viewer->ZoomAt(0.5, *Viewer->GetViewCenterPixel());
    QTest::keyClick(Viewer, Qt::Key_Left);
    QTest::keyClick(Viewer, Qt::Key_Up);
    Centre = *Viewer->GetViewPosition();
    Scale = ScaleOf(*Viewer);
    const TGeoPoint Stored = StoredCentre();
    ASSERT_NEAR(Stored.Latitude, Centre.Latitude, 1e-9);
    ASSERT_NEAR(Stored.Longitude, Centre.Longitude, 1e-9);
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  TFormHarvex4Main& Main = Start();
  TNavViewerControl* Viewer = Main.ViewerMain()->Viewer();
  WaitStarted();  // restored while the window is not shown
  ASSERT_FALSE(Main.isVisible());
  const QSize Early = Viewer->size();
  auto ExpectCentre = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_NEAR(Viewer->GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
    EXPECT_NEAR(Viewer->GetViewPosition()->Longitude, Centre.Longitude, 1e-9);
    EXPECT_NEAR(ScaleOf(*Viewer), Scale, Scale * 1e-9);
    const TGeoPoint Stored = StoredCentre();
    EXPECT_NEAR(Stored.Latitude, Centre.Latitude, 1e-9);
    EXPECT_NEAR(Stored.Longitude, Centre.Longitude, 1e-9);
  };
  ExpectCentre("restored");
  Main.show();
  QTRY_VERIFY_WITH_TIMEOUT(Viewer->size() != Early && Viewer->isVisible(), 10000);
  ExpectCentre("shown");
  for (const QSize Size : {QSize(700, 500), QSize(1300, 900)}) {
    const QSize Before = Viewer->size();
    Main.resize(Size);
    QTRY_VERIFY_WITH_TIMEOUT(Viewer->size() != Before, 10000);
    ExpectCentre("resized");
  }
  QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.25, 20000);
}

// Ctrl+B is the clear-distance key only: without a chart (nothing to clear) it changes nothing,
// and it never switches the chart bounds, in the view or in the view's stored settings.
TEST_F(MainWindowTest, CtrlBWithoutAChartLeavesTheChartBoundsAlone) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  TFrameViewer& F = *Main.ViewerMain();
  ASSERT_EQ(F.Viewer()->GetCalibration(), nullptr);
  auto* Clear = Main.findChild<QAction*>(QStringLiteral("MenuItemNavigationDistanceClear"));
  ASSERT_NE(Clear, nullptr);
  EXPECT_FALSE(Clear->isEnabled());
  const QString Key = F.Name();
  IKvError* Error = nullptr;
  QStringList Before;
  AppRegGetValueNames(GetAppReg(), 1, Key, Before, Error);
  const bool Stored = AppRegReadBoolDef(GetAppReg(), 1, Key, QStringLiteral("ShowChartBounds"), false);
  F.Viewer()->setFocus();
  for (int Press = 0; Press < 2; ++Press) {
    QTest::keyClick(F.Viewer(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(F.GetShowChartBounds()) << Press;
    EXPECT_EQ(AppRegReadBoolDef(GetAppReg(), 1, Key, QStringLiteral("ShowChartBounds"), false), Stored) << Press;
  }
  QStringList After;
  AppRegGetValueNames(GetAppReg(), 1, Key, After, Error);
  EXPECT_EQ(After, Before);
}

TEST_F(MainWindowTest, Pictures) {
  NightScreenAttach(GetNightScreen());
  TMainWindowParams P = Params();
  P.OfferWorldBaseChart = true;
  P.ChartInstaller = TestBinPath(QStringLiteral("ZRCManager"));
  for (int Language : {1, 3}) {
    SetCurrentLanguage(Language);
    FMain = std::make_unique<TFormHarvex4Main>(P);
    TFormHarvex4Main& Main = *FMain;
    Main.resize(1300, 800);
    Main.DockablePanelViewerExtra1()->show();
    Main.show();
    Main.resizeDocks({Main.DockablePanelViewerExtra1()}, {330}, Qt::Horizontal);
    WaitStarted();
    // Panels docked on every side: the route grid and its toolbar come with route editing.
    TMainDocking& D = *Main.Docking();
    D.SetShow(TDockPanel::NavInfoRoute, true);
    D.SetShow(TDockPanel::ChartInfo, true);
    D.SetShow(TDockPanel::ChartStatus, true);
    Main.BeginRouteEdit(nullptr, nullptr, false);
    for (int Kind : {1, 2, 4}) Main.UpdateStatusPanel(Kind);
    QTRY_VERIFY_WITH_TIMEOUT(ChartShare(Main) > 0.3, 20000);
    if (Language == 1) {
      SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-day"));
      // Night view as the program switches it: the night screen goes on and the window follows.
      NightScreen()->SetActive(true);
      QTest::qWait(100);
      SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-night"));
      NightScreen()->SetActive(false);
    } else {
      SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-de"));
    }
    FMain.reset();
  }
  SetCurrentLanguage(1);
  NightScreenFinalize();
}

// The menu bar carries every command; without a chart the commands that need one are off, and a
// command from the menu changes what the others allow.
TEST_F(MainWindowTest, TheMenusCarryTheCommandsAndFollowTheState) {
  using A = TMainAction;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  QStringList Titles;
  for (QMenu* Menu : Main.MainMenu()->TopMenus()) Titles << Menu->title();
  EXPECT_EQ(Titles, QStringList({"&File", "&Charts", "GPS", "&Navigation", "&Waypoints", "&Routes", "&Tracks",
                                 "&Logbook", "&View", "&Help"}));
  TMainActions& Actions = *Main.Actions();
  EXPECT_EQ(Actions[A::FileImport]->text(), QStringLiteral("Import..."));
  ASSERT_NE(Main.MainMenu()->Find("Active logbook"), nullptr);
  EXPECT_TRUE(Main.MainMenu()->Find("Active logbook")->actions().contains(Actions[A::LogbookActiveStart]));
  EXPECT_FALSE(Actions[A::InstrumentsSimulation]->isEnabled());
  EXPECT_FALSE(Actions[A::FilePrint]->isEnabled());
  EXPECT_TRUE(Actions[A::InstrumentsCommunication]->isEnabled());
  EXPECT_FALSE(Actions[A::LogbookActiveStart]->isEnabled());
  EXPECT_TRUE(Actions[A::ViewWaypoints]->isEnabled());
  // Showing waypoints from the menu always turns their names on.
  const uint32_t Flags = Main.ViewerMain()->GetWaypointFlags();
  Actions[A::ViewWaypoints]->trigger();
  EXPECT_EQ(Main.ViewerMain()->GetWaypointFlags(), (Flags ^ 1u) | 2u);
  EXPECT_EQ(Actions[A::ViewWaypoints]->isChecked(), ((Flags ^ 1u) & 1u) != 0);
  // Sound is a plain toggle of the environment's setting.
  const bool Sound = Main.Env()->SoundEnabled;
  Actions[A::Sound]->trigger();
  EXPECT_EQ(Main.Env()->SoundEnabled, !Sound);
  EXPECT_EQ(Actions[A::Sound]->isChecked(), !Sound);
}

// The menus opened one by one in German, whose captions are the longest, for a person to look at.
TEST_F(MainWindowTest, MenuPictures) {
  SetCurrentLanguage(3);
  TFormHarvex4Main& Main = Start();
  Main.resize(1000, 650);
  Main.show();
  WaitStarted();
  const std::vector<QMenu*>& Menus = Main.MainMenu()->TopMenus();
  for (size_t I = 0; I < Menus.size(); ++I) {
    QMenu* Menu = Menus[I];
    Menu->popup(Main.mapToGlobal(Main.menuBar()->actionGeometry(Menu->menuAction()).bottomLeft() +
                                 Main.menuBar()->pos()));
    QTRY_VERIFY(Menu->isVisible());
    // No caption is cut: the menu is as wide as its widest caption needs.
    for (QAction* Action : Menu->actions()) {
      if (Action->isSeparator()) continue;
      EXPECT_LE(Menu->fontMetrics().horizontalAdvance(Action->text().remove('&')), Menu->width())
          << Action->text().toStdString();
    }
    SaveWidgetPictureWithPopups(Main, QStringLiteral("FormHarvex4Main-menu%1-de").arg(I), {Menu});
    Menu->hide();
  }
  SetCurrentLanguage(1);
}

// A waypoint deleted from the view's menu is no longer the waypoints tool window's current one;
// deleting another leaves the current one alone.
TEST_F(MainWindowTest, AWaypointDeletedFromTheViewsMenuLeavesTheWaypointsToolWindow) {
  TFormHarvex4Main& Main = StartWithWorldChart(1000, 650);
  TFrameViewer& F = *Main.ViewerMain();
  ASSERT_NE(F.Viewer()->GetCalibration(), nullptr);
  auto* Tool = Main.findChild<TFrameWaypoints*>();
  ASSERT_NE(Tool, nullptr);
  const TViewerPixel Centre = *F.Viewer()->GetViewCenterPixel();
  auto MouseAt = [&F](QPointF At) {
    QMouseEvent Move(QEvent::MouseMove, At, F.Viewer()->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(F.Viewer(), &Move);
  };
  // One waypoint at the centre, one 60 pixels to its right, each where the mouse put it.
  std::vector<IWaypoint*> Made;
  for (double DX : {0.0, 60.0}) {
    MouseAt(QPointF(Centre.X + DX, Centre.Y));
    const TGeoPoint At = *F.Viewer()->GetMousePosition();
    IKvError* Error = nullptr;
    Made.push_back(Main.Env()->UserDatabase->AddWaypoint({At.Latitude, At.Longitude, 0}, nullptr, Error));
    ASSERT_EQ(Error, nullptr);
  }
  Main.Env()->UpdateVisibleWaypoints();
  Tool->SetCurrentWaypoint(Made[1]);
  QAction* Delete = F.Action(TViewerAction::DeleteWaypoint);
  for (int K : {0, 1}) {
    SCOPED_TRACE(K);
    // The panels beside the view may have settled meanwhile: the view keeps its centre's position,
    // not its centre's pixel.
    const TViewerPixel Now = *F.Viewer()->GetViewCenterPixel();
    MouseAt(QPointF(Now.X + 60.0 * K, Now.Y));
    F.BuildPopupMenu();
    ASSERT_TRUE(Delete->isEnabled());
    TAnswers Yes({mbYes});
    Delete->trigger();
    EXPECT_EQ(Yes.Texts.size(), 1);
    EXPECT_EQ(Tool->CurrentWaypoint(), K == 0 ? Made[1] : nullptr);
  }
  EXPECT_EQ(Main.Env()->UserDatabase->GetWaypointCount(), 0);
}

// A measured line stays until it is cleared: the Navigation menu's item after the distance
// command does it, also with its key Ctrl+B, where the chart view takes the key otherwise.
TEST_F(MainWindowTest, CtrlBInTheNavigationMenuClearsTheMeasuredDistance) {
  TFormHarvex4Main& Main = StartWithWorldChart(1000, 650);
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  TFrameViewer& F = *Main.ViewerMain();
  ASSERT_NE(F.Viewer()->GetCalibration(), nullptr);
  // The item: in the Navigation menu right after the distance command, with its key, enabled.
  QMenu* Navigation = Main.MainMenu()->Find("&Navigation");
  ASSERT_NE(Navigation, nullptr);
  const QList<QAction*> Items = Navigation->actions();
  const qsizetype Distance = Items.indexOf((*Main.Actions())[TMainAction::NavigationDistance]);
  ASSERT_GE(Distance, 0);
  ASSERT_LT(Distance + 1, Items.size());
  QAction* Clear = Items[Distance + 1];
  EXPECT_EQ(Clear->objectName(), QStringLiteral("MenuItemNavigationDistanceClear"));
  EXPECT_EQ(Clear->text(), QStringLiteral("Clear distance calculation"));
  EXPECT_EQ(Clear->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
  EXPECT_TRUE(Clear->isEnabled());

  // Two points measured with the distance command, as the user clicks them.
  const TViewerPixel Centre = *F.Viewer()->GetViewCenterPixel();
  const QPoint First(int(Centre.X) - 80, int(Centre.Y)), Second(int(Centre.X) + 80, int(Centre.Y));
  auto PointAtMouse = [&F](QPoint At) {
    QMouseEvent Move(QEvent::MouseMove, QPointF(At), F.Viewer()->mapToGlobal(QPointF(At)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(F.Viewer(), &Move);
    return F.Viewer()->GetDistancePointAtMouse();
  };
  const auto Measure = [&] {
    if (Main.EditMode() != 3) (*Main.Actions())[TMainAction::NavigationDistance]->trigger();
    ASSERT_EQ(Main.EditMode(), 3);
    for (const QPoint& At : {First, Second}) QTest::mouseClick(F.Viewer(), Qt::LeftButton, {}, At);
    ASSERT_GE(PointAtMouse(Second), 0);
    ASSERT_GE(PointAtMouse(First), 0);
  };
  Measure();
  const bool Bounds = F.GetShowChartBounds();
  F.Viewer()->setFocus();
  QTest::keyClick(F.Viewer(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(PointAtMouse(First), -1);
  EXPECT_EQ(PointAtMouse(Second), -1);
  EXPECT_EQ(F.GetShowChartBounds(), Bounds);  // the key went to the menu, not to the view
  // From the menu itself.
  Measure();
  Clear->trigger();
  EXPECT_EQ(PointAtMouse(First), -1);
  EXPECT_EQ(PointAtMouse(Second), -1);
}

// The Navigation menu with its clear-distance item, by day, by night and in Spanish (the longest
// caption of the item), for a person to look at.
TEST_F(MainWindowTest, NavigationMenuPictures) {
  struct TShot {
    const char* Name;
    int Language;
    bool Night;
  };
  for (const TShot& Shot : {TShot{"day", 1, false}, TShot{"night", 1, true}, TShot{"es", 5, false}}) {
    SCOPED_TRACE(Shot.Name);
    const TLanguageScope Language(Shot.Language);
    std::optional<TNightView> Night;
    if (Shot.Night) Night.emplace();
    TFormHarvex4Main& Main = StartWithWorldChart(1000, 650);
    QMenu* Menu = Main.MainMenu()->Find("&Navigation");
    ASSERT_NE(Menu, nullptr);
    Menu->popup(Main.mapToGlobal(Main.menuBar()->actionGeometry(Menu->menuAction()).bottomLeft() +
                                 Main.menuBar()->pos()));
    QTRY_VERIFY(Menu->isVisible());
    auto* Clear = Main.findChild<QAction*>(QStringLiteral("MenuItemNavigationDistanceClear"));
    ASSERT_NE(Clear, nullptr);
    EXPECT_GE(Menu->actionGeometry(Clear).width(),
              Menu->fontMetrics().horizontalAdvance(Clear->text() + QStringLiteral("    Ctrl+B")));
    EXPECT_FALSE(
        SaveWidgetPictureWithPopups(Main, QStringLiteral("FormHarvex4Main-navigation-%1").arg(QLatin1String(Shot.Name)), {Menu})
            .isEmpty());
    Menu->hide();
    FMain.reset();
  }
}

// The user database is read beside the start and comes after it: its waypoints reach the views
// and the waypoint panel then, and a user's first key press or click waits for it, so that no
// command finds the waypoints missing.
TEST_F(MainWindowTest, TheWaypointsComeAfterTheStartAndTheFirstKeyWaitsForThem) {
  {
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    IKvError* E = nullptr;
    IWaypoint* W = Main.Env()->UserDatabase->AddWaypoint({0.9, 0.1, 0}, nullptr, E);
    ASSERT_EQ(E, nullptr);
    SetWaypointItemName(W, QStringLiteral("Beacon"), E);
    Main.close();
    FMain.reset();
  }
  FSteps.clear();
  TFormHarvex4Main& Main = Start();
  THarvex4NavEnv& Env = *Main.Env();
  Main.show();
  // Pressed now, or once the database came by itself: either way the key finds it there.
  QTest::keyClick(Main.ViewerMain()->Viewer(), Qt::Key_Shift);
  EXPECT_FALSE(Env.UserDatabaseLoading());
  ASSERT_NE(Env.UserDatabase, nullptr);
  ASSERT_EQ(Env.UserDatabase->GetWaypointCount(), 1);
  WaitStarted();
  EXPECT_EQ(std::count(FSteps.begin(), FSteps.end(), std::string("UserDatabaseArrived")), 1);
  ASSERT_EQ(Env.VisibleWaypoints->GetCount(), 1);
  EXPECT_EQ(GetWaypointItemName(Env.VisibleWaypoints->GetItem(0)), QStringLiteral("Beacon"));
}

// A user database that cannot be opened is never replaced by an empty one: once the window is up
// the user is told which file and why, and the program ends with the file as it was.
TEST_F(MainWindowTest, AForeignUserDatabaseIsNamedAndTheProgramEndsKeepingIt) {
  const QString File = KvUserDataFolder() + QStringLiteral("/Waypoints.db");
  const QByteArray Foreign("my own notes, not waypoints\n");
  ASSERT_TRUE(WriteFileBytes(File, Foreign));
  TAnswers Answers({mbOK});
  TFormHarvex4Main& Main = Start();
  Main.show();
  QTRY_VERIFY_WITH_TIMEOUT(!Answers.Texts.isEmpty() && !Main.isVisible(), 20000);
  EXPECT_TRUE(Answers.Texts.join(u'|').contains(File)) << Answers.Texts.join(u'|').toStdString();
  EXPECT_EQ(Main.Env()->UserDatabase, nullptr);
  FMain.reset();
  EXPECT_EQ(ReadFileBytes(File), Foreign);
}

// A restore closes the window with its own shut-down, so that no user data file stays open, and
// leaves the restore to the program, which then starts a new window on the restored data.
TEST_F(MainWindowTest, RestoreClosesTheWindowAndTheNextStartShowsTheRestoredData) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  IKvError* E = nullptr;
  IWaypoint* Kept = Env.UserDatabase->AddWaypoint({0.9, 0.1, 0}, nullptr, E);
  ASSERT_EQ(E, nullptr);
  SetWaypointItemName(Kept, QStringLiteral("Kept"), E);
  const QString Backup = FHome + QStringLiteral("/Before.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(Env, Backup, NavBackupDatabase, Error)) << Error.toStdString();
  Kept->Delete(E);
  ASSERT_EQ(Env.UserDatabase->GetWaypointCount(), 0);
  RememberLastBackup(Backup);

  TAnswers Yes({mbYes, mbYes, mbYes});
  OnModal<TFormBackup>([](TFormBackup& F) {
    ASSERT_TRUE(WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Known; }));
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  (*Main.Actions())[TMainAction::FileBackupRestore]->trigger();
  ASSERT_TRUE(Main.PendingRestore);
  EXPECT_FALSE(Main.isVisible());
  const TFormHarvex4Main::TPendingRestore Pending = *Main.PendingRestore;
  FMain.reset();

  const TRestoreResult Result = RestoreUserBackup(Pending.FileName, Pending.Contents, Pending.Places, {});
  ASSERT_TRUE(Result.Restored) << Result.Error.toStdString();
  Start().show();
  WaitStarted();
  IWaypointDatabase* Restored = FMain->Env()->UserDatabase;
  ASSERT_EQ(Restored->GetWaypointCount(), 1);
  EXPECT_EQ(GetWaypointItemName(Restored->GetWaypoint(0)), QStringLiteral("Kept"));
}

// The last backup made to a share (the NAS at home or on board), which has since been switched off:
// File > Restore backup opens with the backup's contents unknown, and Create backup's Browse...
// opens the folder dialog at home, in a start and in the next one with the share still off; once
// the share answers, the open restore dialog shows the contents.
TEST_F(MainWindowTest, RestoreAndTheBackupFolderDialogOpenWhileTheLastBackupsShareIsOff) {
  const QString Real = FHome + QStringLiteral("/nas-real/");
  QDir().mkpath(Real);
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  const QString OnShare = Share.Path() + u'/';
  const int32_t Made = NavBackupDatabase | NavBackupTracks;
  const auto Known = [](const TFormBackup& F) { return F.ContentsKnown() == TFormBackup::TContentsKnown::Known; };
  // Each window is waited for as it opens (its modal loop runs). One held by the share would open
  // only once the share answers again by itself: with the contents known, in the share's folder.
  const auto OpenWhileOff = [&](TFormHarvex4Main& Main) {
    TMainActions& A = *Main.Actions();
    QElapsedTimer Clock;
    bool Opened = false;
    OnModal<TFormBackup>([&](TFormBackup& F) {
      Opened = true;
      EXPECT_LT(Clock.elapsed(), 60000);
      EXPECT_TRUE(F.IsRestore());
      EXPECT_EQ(F.Folder() + F.FileName(), OnShare + QStringLiteral("Boat.hvbu"));
      EXPECT_TRUE(WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Unknown; }));
      EXPECT_FALSE(F.ButtonBackup()->isEnabled());
      QTest::keyClick(&F, Qt::Key_Escape);
    });
    Clock.start();
    A[TMainAction::FileBackupRestore]->trigger();
    EXPECT_TRUE(Opened) << "restore";
    EXPECT_FALSE(Main.PendingRestore);
    Opened = false;
    OnModal<TFormBackup>([&](TFormBackup& F) {
      EXPECT_EQ(F.Folder(), OnShare);
      OnModal<TFormBrowseFolder>([&](TFormBrowseFolder& Browse) {
        Opened = true;
        EXPECT_LT(Clock.elapsed(), 60000);
        EXPECT_EQ(Browse.ShellTreeView()->GetSelectedPath(), QDir::homePath() + u'/');
        Browse.ButtonCancel()->click();
      });
      Clock.restart();
      F.ButtonBackupCreateBrowse()->click();
      TMessageAnswer Told;
      QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
      EXPECT_TRUE(Told.Text.startsWith(QStringLiteral("The folder \"%1\" did not answer")
                                           .arg(QDir::toNativeSeparators(OnShare))))
          << Told.Text.toStdString();
      QTest::keyClick(&F, Qt::Key_Escape);
    });
    A[TMainAction::FileBackupCreate]->trigger();
    EXPECT_TRUE(Opened) << "browse";
  };
  {
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    QString Error;
    // Made beside the share, which shows its folder read-only, and remembered as made to it.
    ASSERT_TRUE(WriteUserBackup(*Main.Env(), Real + QStringLiteral("Boat.hvbu"), Made, Error)) << Error.toStdString();
    RememberLastBackup(OnShare + QStringLiteral("Boat.hvbu"));
    IKvError* E = nullptr;
    AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Backup"), QStringLiteral("BackupFolder"), OnShare, E);
    ASSERT_EQ(E, nullptr);
    // While the share answers, as on a local disk.
    bool Opened = false;
    OnModal<TFormBackup>([&](TFormBackup& F) {
      Opened = true;
      EXPECT_TRUE(WaitUntil([&] { return Known(F); }));
      EXPECT_EQ(F.Contents() & Made, Made);
      EXPECT_TRUE(F.ButtonBackup()->isEnabled());
      QTest::keyClick(&F, Qt::Key_Escape);
    });
    (*Main.Actions())[TMainAction::FileBackupRestore]->trigger();
    EXPECT_TRUE(Opened);
    // Answered again after 90 s at the latest: what waits for it then fails on its time.
    Share.StopAnswering(90);
    OpenWhileOff(Main);
    Share.AnswerAgain();
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  Share.StopAnswering(90);
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  OpenWhileOff(Main);
  bool Opened = false;
  OnModal<TFormBackup>([&](TFormBackup& F) {
    Opened = true;
    EXPECT_TRUE(WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Unknown; }));
    Share.AnswerAgain();
    EXPECT_TRUE(WaitUntil([&] { return Known(F); }));
    EXPECT_EQ(F.Contents() & Made, Made);
    EXPECT_TRUE(F.ButtonBackup()->isEnabled());
    QTest::keyClick(&F, Qt::Key_Escape);
  });
  (*Main.Actions())[TMainAction::FileBackupRestore]->trigger();
  EXPECT_TRUE(Opened);
}

// A new logbook is made and shown either way; only Yes opens it and starts logging, No keeps its
// file for later.
TEST_F(MainWindowTest, ANewLogbookIsOpenedAndStartedOnlyOnYes) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  auto LogbookFiles = [&Env] {
    return QDir(Env.LogbookFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  };
  const qsizetype Before = LogbookFiles();
  {
    TDialogCanceller Viewer;
    TAnswers Answers({mbNo});
    Main.NewLogbook();
    EXPECT_EQ(Viewer.Cancelled, 1);
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Do you want to open logbook and start the automatic logging?"));
  }
  EXPECT_EQ(Env.Boat->GetLogbook(), nullptr);
  EXPECT_EQ(LogbookFiles(), Before + 1);
  {
    TDialogCanceller Viewer;
    TAnswers Answers({mbYes});
    Main.NewLogbook();
  }
  INavLogbook* Open = Env.Boat->GetLogbook();
  ASSERT_NE(Open, nullptr);
  EXPECT_TRUE(Open->IsStarted());
  EXPECT_EQ(LogbookFiles(), Before + 2);
  EXPECT_EQ(ReadActiveLogbook(), GetNavLogbookFileName(Open));
  EXPECT_TRUE(QFileInfo::exists(ReadActiveLogbook()));
  TMainActions& Actions = *Main.Actions();
  EXPECT_TRUE(Actions[TMainAction::LogbookActiveStop]->isEnabled());
  EXPECT_FALSE(Actions[TMainAction::LogbookActiveStart]->isEnabled());
  EXPECT_TRUE(Main.Toolbars()->ToolButtonLogbook()->isEnabled());

  // A manual entry that is cancelled leaves nothing behind.
  const int32_t Entries = Open->GetEntryCount();
  {
    TDialogCanceller Editor;
    Actions[TMainAction::LogbookActiveEntry]->trigger();
    EXPECT_EQ(Editor.Cancelled, 1);
  }
  EXPECT_EQ(Open->GetEntryCount(), Entries);
}

// The chosen logbook is opened only when it is one and not the open one; the question about
// logging follows only a logbook that opened.
TEST_F(MainWindowTest, TheLogbookManagersChoiceOpensOnlyAnotherLogbook) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> First = CreateNavLogbook(Env.LogbookFolder, 0, Error, 46000);
  ASSERT_EQ(Error, nullptr);
  TKvPtr<INavLogbook> Second = CreateNavLogbook(Env.LogbookFolder, 0, Error, 46001);
  ASSERT_EQ(Error, nullptr);
  const QString FirstFile = GetNavLogbookFileName(First.get()), SecondFile = GetNavLogbookFileName(Second.get());
  First.reset();
  Second.reset();
  {
    // Cancelled with no logbook open: nothing happens, nothing is asked.
    TAnswers Answers({mbYes});
    Main.LogbookManagerChosen(QString());
    QTest::qWait(30);
    EXPECT_TRUE(Answers.Texts.isEmpty());
    EXPECT_EQ(Env.Boat->GetLogbook(), nullptr);
  }
  {
    TAnswers Answers({mbNo});
    Main.LogbookManagerChosen(FirstFile);
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Do you want to start the automatic logging in the opened logbook?"));
  }
  ASSERT_NE(Env.Boat->GetLogbook(), nullptr);
  EXPECT_EQ(GetNavLogbookFileName(Env.Boat->GetLogbook()), FirstFile);
  EXPECT_FALSE(Env.Boat->GetLogbook()->IsStarted());
  INavLogbook* Open = Env.Boat->GetLogbook();
  {
    // The open one again: the same object stays, nothing is asked.
    TAnswers Answers({mbYes});
    Main.LogbookManagerChosen(FirstFile);
    QTest::qWait(30);
    EXPECT_TRUE(Answers.Texts.isEmpty());
    EXPECT_EQ(Env.Boat->GetLogbook(), Open);
  }
  // An entry not yet written reaches the file of the logbook that is let go of.
  AddLogbookEntry(Open, QStringLiteral("Harbour"), QString(), NavLogbookKindManual, nullptr, false, false);
  {
    TAnswers Answers({mbYes});
    Main.LogbookManagerChosen(SecondFile);
    EXPECT_EQ(Answers.Texts.size(), 1);
  }
  uint32_t Unused = 0;
  TDateTime Created = 0, FirstEntry = 0, LastEntry = 0;
  int32_t Offset = 0, Entries = 0;
  QString Name, Info;
  LoadNavLogbookInfo(FirstFile, Unused, Created, Offset, Name, Info, FirstEntry, LastEntry, Entries, Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(Entries, 1);
  ASSERT_NE(Env.Boat->GetLogbook(), nullptr);
  EXPECT_EQ(GetNavLogbookFileName(Env.Boat->GetLogbook()), SecondFile);
  EXPECT_TRUE(Env.Boat->GetLogbook()->IsStarted());
  {
    // Closing keeps what was written into the logbook as well.
    AddLogbookEntry(Env.Boat->GetLogbook(), QStringLiteral("Anchored"), QString(), NavLogbookKindManual, nullptr,
                    false, false);
    TAnswers Answers({mbYes});
    Main.Actions()->operator[](TMainAction::LogbookActiveClose)->trigger();
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Do you want to close the logbook?"));
  }
  EXPECT_EQ(Env.Boat->GetLogbook(), nullptr);
  LoadNavLogbookInfo(SecondFile, Unused, Created, Offset, Name, Info, FirstEntry, LastEntry, Entries, Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_GE(Entries, 1);
  {
    // A file that is no logbook is reported and leaves no logbook open; logging is not offered.
    TAnswers Answers({mbOK});
    Main.LogbookManagerChosen(Env.LogbookFolder + QStringLiteral("missing/none.hlb"));
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_TRUE(Answers.Texts[0].startsWith(QStringLiteral("Could not open the logbook")));
  }
  EXPECT_EQ(Env.Boat->GetLogbook(), nullptr);
}

// The anchor watch drops the anchor where the boat is: both views, the guard and the settings.
namespace {

// Counts the readings the device manager hands out: a sentence written on a port has been taken
// in when its reading came.
class TReadingCounter final : public INavMsgDataListener {
 public:
  void NavMsgDataReceived(const TNavMsgReading&) override { ++Count; }
  size_t Count = 0;
};

}  // namespace

// gpsd's haicom-305N log on the receiver's port, replayed as a looping replay does: its end has a
// fix of 8 satellites, its start none (GGA quality 0 with 00 satellites, empty GSA lists). The GPS
// status, refreshed by the main window only for what changed, shows 0 in use through the loss
// from the first GGA of it on, and comes back with the fix.
TEST_F(MainWindowTest, TheGPSStatusFollowsTheReceiverThroughALostFix) {
  TPseudoTerminal Pty;
  ASSERT_FALSE(Pty.Slave().empty());
  AllowPseudoTerminals({Pty.Slave()});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  ASSERT_NE(ReceiverOn(Env, Pty.Slave()), nullptr);
  TReadingCounter Readings;
  Env.DeviceManager->AddDataListener(&Readings);
  ASSERT_TRUE(Env.OpenCommunication(false));
  const TFrameNavGPSStatus& Status = *Main.FrameNavCurrent()->GPSStatus;

  QFile Log(TestDataPath(QStringLiteral("gpsd/haicom-305N.log")));
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  QList<QByteArray> Lines;
  for (const QByteArray& Line : Log.readAll().split('\n'))
    if (Line.startsWith('$')) Lines << Line.trimmed();
  ASSERT_GT(Lines.size(), 300);
  double Clock = 0;
  uint32_t Count = 0;
  // One second of the receiver: its sentences up to the next GGA, taken in, then a tick.
  const auto Second = [&](qsizetype& I) {
    QByteArray Bytes;
    const size_t Before = Readings.Count;
    qsizetype N = 0;
    do {
      Bytes += Lines[I] + "\r\n";
      ++I;
      ++N;
    } while (I < Lines.size() && !Lines[I].startsWith("$GPGGA"));
    ASSERT_EQ(::write(Pty.Master(), Bytes.constData(), static_cast<size_t>(Bytes.size())), Bytes.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.Count >= Before + static_cast<size_t>(N); }, 60000));
    Clock += 1;
    const TNavTick T{Clock, KvNowUTC(), ++Count};
    Env.SlowTick(T);
    Env.ChangesTick(T);
  };
  const auto Shown = [&] {
    return QStringList{Status.LabelSatStatusInUseValue->text(), Status.LabelSatStatusHDOP->text(),
                       QString::number(Status.FixImage())}
        .join(QStringLiteral(" | "))
        .toStdString();
  };
  for (qsizetype I = 0; I < Lines.size();) Second(I);
  ASSERT_TRUE(Env.Boat->IsPositionValid());
  EXPECT_EQ(Shown(), "8 | hdop 1.8 | 1");

  // Again from the start: the fix is lost until line 37 of the log ("$GPGGA,095304.802,...,1,00").
  qsizetype I = 0;
  Second(I);
  EXPECT_FALSE(Env.Boat->IsPositionValid());
  int LossSeconds = 0;
  while (!Lines[I].startsWith("$GPGGA,095304.802")) {
    Second(I);
    ++LossSeconds;
    EXPECT_EQ(Shown(), "0 | hdop --- | 0") << "second " << LossSeconds;
  }
  EXPECT_EQ(LossSeconds, 5);
  // The fix is back with the three satellites of its list.
  Second(I);
  EXPECT_TRUE(Env.Boat->IsPositionValid());
  EXPECT_EQ(Status.LabelSatStatusInUseValue->text(), QStringLiteral("3"));
  Env.DeviceManager->RemoveDataListener(&Readings);
  Env.CloseCommunication(QString(), false);
}

// gpsd's ZED-F9P log on a port it shares with a wind sensor, a compass, a sounder, an AIS
// transponder and a plotter's route sentences of the receiver's GP talker (a multiplexer), as a
// 38,400 baud line delivers it: in pieces that end anywhere, with a tick of the navigation loop
// after each. At every look the GPS status, refreshed by the main window for what changed, shows
// the satellites of the last whole report of the receiver's lists as its log alone gives them:
// never part of a run (8, 11 or 14 of 20), nor a report split by the others' sentences.
TEST_F(MainWindowTest, TheSatellitesInUseAreWholeReportsOnAPortSharedWithInstrumentsAndAIS) {
  TPseudoTerminal Pty;
  ASSERT_FALSE(Pty.Slave().empty());
  AllowPseudoTerminals({Pty.Slave()});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  INavMsgDevice* Port = ReceiverOn(Env, Pty.Slave());
  ASSERT_NE(Port, nullptr);
  IKvError* E = nullptr;
  for (const int32_t Type : {NavMsgWind, NavMsgAIS, NavMsgCompass, NavMsgSounder})
    Env.DeviceManager->ConnectInstrument(Env.DeviceManager->AddInstrument(Type, E), Port, E);
  ASSERT_EQ(E, nullptr);
  ASSERT_TRUE(Env.OpenCommunication(false));
  const TFrameNavGPSStatus& Status = *Main.FrameNavCurrent()->GPSStatus;

  QFile Log(TestDataPath(QStringLiteral("gpsd/ublox-zed-f9p-nmea.log")));
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  const QList<QByteArray> Others = {
      "$IIMWV,35.0,R,12.4,N,A*3C",
      "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
      "$HCHDG,101.1,,,7.1,W*3C",
      "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
      "!AIVDM,2,2,1,A,88888888880,2*25",
      "$SDDPT,12.4,0.5*65",
      "$PUBX,00,003956.00,4552.65403,S,17030.00668,E,14.2,G3,1.2,1.6,0.046,0.00,0.0,,1.05,0.64,0.83,20,0,0*75",
      "!AIVDO,1,1,,,B>qc:003wk?8mP=18D3Q3wgTiT;T,0*13",
      "$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20",
      "$GPAPB,A,A,0.10,R,N,V,V,011,M,DEST,011,M,011,M*3C",
  };
  // The stream: an other sentence after every fifth of the receiver's; and what the panel is to
  // show after each number of whole sentences, from the receiver's log alone.
  QByteArray Bytes;
  std::vector<QString> Expected = {QStringLiteral("---")};
  TNMEADecoder Alone;
  TNavMsgReading R;
  QString Kept = QStringLiteral("---");
  int Own = 0;
  for (const QByteArray& Line : Log.readAll().split('\n')) {
    if (!Line.startsWith('$')) continue;
    Bytes += Line.trimmed() + "\r\n";
    const TNMEAResult Result = Alone.Decode(Line.trimmed().toStdString(), R);
    ASSERT_TRUE(Result == TNMEAResult::Decoded || Result == TNMEAResult::Ignored) << Line.toStdString();
    if (R.SatellitesInUse) Kept = QString::number(*R.SatellitesInUse);
    Expected.push_back(Kept);
    if (++Own % 5 == 0) {
      Bytes += Others[Own / 5 % Others.size()] + "\r\n";
      Expected.push_back(Kept);
    }
  }
  ASSERT_GT(Own, 900);
  ASSERT_EQ(Expected.back(), QStringLiteral("20"));

  const int64_t Before = Env.DeviceManager->GetSentenceCount();
  const int64_t ErrorsBefore = Env.DeviceManager->GetErrorCount();
  double Clock = 0;
  uint32_t Count = 0;
  size_t Looks = 0;
  std::set<QString> Shown;
  std::vector<std::string> Wrong;
  // An odd piece, so that the pieces end anywhere in a sentence; the loop's clock runs as the
  // line's 3,840 bytes a second.
  constexpr qsizetype Piece = 61;
  for (qsizetype Pos = 0; Pos < Bytes.size(); Pos += Piece) {
    const QByteArray Part = Bytes.mid(Pos, Piece);
    ASSERT_EQ(::write(Pty.Master(), Part.constData(), static_cast<size_t>(Part.size())), Part.size());
    const auto Whole = static_cast<size_t>(Bytes.left(Pos + Part.size()).count('\n'));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Env.DeviceManager->GetSentenceCount() - Before >= static_cast<int64_t>(Whole); }, 60000));
    Clock += static_cast<double>(Piece) / 3840;
    const TNavTick T{Clock, KvNowUTC(), ++Count};
    Env.SlowTick(T);
    Env.ChangesTick(T);
    ++Looks;
    const QString Now = Status.LabelSatStatusInUseValue->text();
    Shown.insert(Now);
    if (Now != Expected[Whole])
      Wrong.push_back("after " + std::to_string(Whole) + " sentences: " + Now.toStdString() + " for " +
                      Expected[Whole].toStdString());
  }
  EXPECT_EQ(Env.DeviceManager->GetErrorCount(), ErrorsBefore);
  EXPECT_GT(Looks, 1000u);
  EXPECT_EQ(Wrong, std::vector<std::string>());
  // GGA's count before the first lists, then each of the lists' whole reports.
  EXPECT_EQ(Shown, std::set<QString>(Expected.begin(), Expected.end()));
  Env.CloseCommunication(QString(), false);
}

// The window on the screen the test has (800 x 800, and 1024 x 700 once more: see
// tests/CMakeLists.txt), its side panels narrowed to leave the chart room; a receiver with
// two-digit counts (gpsd's ZED-F9P log: 20 used, 41 in view, HDOP 0.7). In every language the
// satellite strip of the GPS status shows each of its texts whole, inside the panel, none over
// another: where the counts and the precision do not fit side by side, the precision goes under
// the counts.
TEST_F(MainWindowTest, TheGPSStatusShowsItsNumbersWholeInANarrowWindow) {
  TPseudoTerminal Pty;
  ASSERT_FALSE(Pty.Slave().empty());
  AllowPseudoTerminals({Pty.Slave()});
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  const QRect Screen = Main.screen()->availableGeometry();
  ASSERT_LE(Main.frameGeometry().width(), Screen.width());
  THarvex4NavEnv& Env = *Main.Env();
  ASSERT_NE(ReceiverOn(Env, Pty.Slave()), nullptr);
  ASSERT_TRUE(Env.OpenCommunication(false));
  TFrameNavCurrent& Panel = *Main.FrameNavCurrent();
  const TFrameNavGPSStatus& Status = *Panel.GPSStatus;

  // The log's first three seconds.
  QFile Log(TestDataPath(QStringLiteral("gpsd/ublox-zed-f9p-nmea.log")));
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  QByteArray Bytes;
  int Fixes = 0;
  for (const QByteArray& Line : Log.readAll().split('\n')) {
    if (Line.startsWith("$GNRMC") && ++Fixes > 3) break;
    if (Line.startsWith('$')) Bytes += Line.trimmed() + "\r\n";
  }
  const int64_t Before = Env.DeviceManager->GetSentenceCount();
  ASSERT_EQ(::write(Pty.Master(), Bytes.constData(), static_cast<size_t>(Bytes.size())), Bytes.size());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Env.DeviceManager->GetSentenceCount() - Before >= static_cast<int64_t>(Bytes.count('\n')); },
      60000));
  const TNavTick T{1, KvNowUTC(), 1};
  Env.SlowTick(T);
  Env.ChangesTick(T);
  ASSERT_EQ(Status.LabelSatStatusInUseValue->text(), QStringLiteral("20"));
  ASSERT_EQ(Status.LabelSatStatusInViewValue->text(), QStringLiteral("41"));
  ASSERT_EQ(Status.LabelSatStatusHDOP->text(), QStringLiteral("hdop 0.7"));

  QWidget* Dock = Panel.parentWidget();
  ASSERT_NE(Dock, nullptr);
  const std::vector<const QWidget*> Parts = {Status.ImageStatusGPSFix,        Status.LabelSatStatus,
                                             Status.LabelSatStatusInUseValue,  Status.LabelSatStatusInUse,
                                             Status.LabelSatStatusInViewValue, Status.LabelSatStatusInView,
                                             Status.LabelSatStatusHDOP,        Status.LabelSatStatusHDOPUnit};
  for (int Language = 1; Language <= 8; ++Language) {
    // Chosen in the regional settings, as the user does.
    OnModal<TFormSettingsLocale>([Language](TFormSettingsLocale& Form) {
      QComboBox* Combo = Form.ComboBoxLanguage;
      for (int Row = 0; Row < Combo->count(); ++Row)
        if (Combo->itemData(Row, TLanguageListModel::LanguageRole).toInt() == Language) Combo->setCurrentIndex(Row);
      Form.ComboBoxLanguageSelect();
      Form.accept();
    });
    (*Main.Actions())[TMainAction::FilePropertiesLocale]->trigger();
    ASSERT_EQ(GetCurrentLanguage(), Language);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SCOPED_TRACE("language " + std::to_string(Language) + ", panel " + std::to_string(Dock->width()) + " wide");
    std::vector<QRect> Places;
    for (const QWidget* W : Parts) {
      ASSERT_TRUE(W->isVisible());
      const QRect Place(W->mapTo(Dock, QPoint(0, 0)), W->size());
      const auto* L = qobject_cast<const QLabel*>(W);
      const std::string Name = L ? "\"" + L->text().toStdString() + "\"" : std::string("the fix");
      if (L) {
        EXPECT_GE(W->width(), L->sizeHint().width()) << Name << " cut";
      }
      EXPECT_TRUE(Dock->rect().contains(Place)) << Name << " outside the panel";
      for (const QRect& Other : Places) EXPECT_FALSE(Place.intersects(Other)) << Name << " over another";
      Places.push_back(Place);
    }
  }
  SetCurrentLanguage(1);
  Env.CloseCommunication(QString(), false);
}

TEST_F(MainWindowTest, AnchorWatchSetsTheAnchorAtTheBoat) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainActions& Actions = *Main.Actions();
  EXPECT_FALSE(Actions[TMainAction::NavigationAnchorGuard]->isEnabled());
  Main.Env()->Boat->SetPosition(0.91, 0.18);
  Main.UpdateActions();
  ASSERT_TRUE(Actions[TMainAction::NavigationAnchorGuard]->isEnabled());
  Actions[TMainAction::NavigationAnchorGuard]->trigger();
  EXPECT_TRUE(Actions[TMainAction::NavigationAnchorGuard]->isChecked());
  EXPECT_TRUE(Main.ViewerMain()->Viewer()->GetShowAnchorGuard());
  EXPECT_TRUE(Main.ViewerExtra1()->Viewer()->GetShowAnchorGuard());
  EXPECT_TRUE(ReadAnchorGuardOpen());
  const TGeoPoint Anchor = ReadAnchorGuardPos();
  EXPECT_DOUBLE_EQ(Anchor.Latitude, 0.91);
  EXPECT_DOUBLE_EQ(Anchor.Longitude, 0.18);
  // Switching the watch off leaves the anchor where it was.
  Main.Env()->Boat->SetPosition(0.5, 0.1);
  Actions[TMainAction::NavigationAnchorGuard]->trigger();
  EXPECT_FALSE(Actions[TMainAction::NavigationAnchorGuard]->isChecked());
  EXPECT_FALSE(ReadAnchorGuardOpen());
  EXPECT_DOUBLE_EQ(ReadAnchorGuardPos().Latitude, 0.91);
}

namespace {

// A first start that installs the world chart, shown at 800 x 600 once the chart is drawn.
class MainWindowWorldTest : public MainWindowTest {
 protected:
  TFormHarvex4Main& StartOnWorldChart() {
    StartWithWorldChart(800, 600);
    return *FMain;
  }
};

}  // namespace

// The route manager's choices: centring on a route without points, or on no route, changes
// nothing and does not fail; a route with points is centred on its first point; start follows it.
TEST_F(MainWindowWorldTest, RouteManagerChoicesGuardEmptyAndMissingRoutes) {
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  THarvex4NavEnv& Env = *Main.Env();
  TNavViewerControl* View = Main.ViewerMain()->Viewer();
  const TGeoPoint Centre = *View->GetViewPosition();
  IKvError* Error = nullptr;
  IWaypointRoute* Empty = Env.UserDatabase->AddRoute(Error);
  ASSERT_EQ(Error, nullptr);
  for (uint8_t Action : {1, 2, 3}) Main.RouteManagerChosen({Action, nullptr});
  Main.RouteManagerChosen({1, Empty});
  Main.RouteManagerChosen({2, Empty});
  // Following it is refused with the engine's message, which the command's boundary shows.
  EXPECT_ANY_THROW(Main.RouteManagerChosen({3, Empty}));
  EXPECT_DOUBLE_EQ(View->GetViewPosition()->Latitude, Centre.Latitude);
  EXPECT_EQ(Env.GetRouter(), nullptr);
  Main.SetEditMode(0);
  IWaypointRoute* Route = Env.UserDatabase->AddRoute(Error);
  Route->AddPoint({0.2, -0.5, 0}, 100, Error);
  Route->AddPoint({0.25, -0.45, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr);
  Main.RouteManagerChosen({2, Route});
  EXPECT_NEAR(View->GetViewPosition()->Latitude, 0.2, 1e-6);
  EXPECT_NEAR(View->GetViewPosition()->Longitude, -0.5, 1e-6);
  Main.RouteManagerChosen({3, Route});
  ASSERT_NE(Env.GetActiveRoute(), nullptr);
  EXPECT_EQ(Env.GetActiveRoute(), Env.RoutePlannerManager->FindRoute(Route));
  Env.StopRoute();
}

// Starting a route ends its editing (a click on the chart must not add a leg to the route being
// sailed); its end is told in the status bar until the next route starts.
TEST_F(MainWindowWorldTest, StartingARouteEndsRouteEditingAndItsEndIsTold) {
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  THarvex4NavEnv& Env = *Main.Env();
  IKvError* Error = nullptr;
  IWaypointRoute* Route = Env.UserDatabase->AddRoute(Error);
  Route->AddPoint({0.2, -0.5, 0}, 100, Error);
  Route->AddPoint({0.25, -0.45, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr);
  Route->SetName("Passage", Error);
  ASSERT_EQ(Error, nullptr);
  Main.RouteManagerChosen({1, Route});
  ASSERT_EQ(Main.EditMode(), 2);
  Main.RouteManagerChosen({3, Route});
  ASSERT_NE(Env.GetActiveRoute(), nullptr);
  QTRY_COMPARE(Main.EditMode(), uint8_t(0));
  EXPECT_EQ(Env.EditedRoute, nullptr);
  EXPECT_EQ(Route->GetPointCount(), 2);

  // The boat reaches the last point: the engine's route-finished callback.
  Env.RouteFinished();
  EXPECT_EQ(Env.GetActiveRoute(), nullptr);
  const QLabel* Message = Main.StatusPanels()->Panel(TMainStatusBar::PanelMessage);
  EXPECT_EQ(Message->text(), QStringLiteral("Route \"Passage\" finished: its last point has been reached."));
  EXPECT_TRUE(Message->isVisible());
  Main.RouteManagerChosen({3, Route});
  EXPECT_TRUE(Message->text().isEmpty());
  // A route drawn on the chart and never named is told as "the route".
  Route->SetName("", Error);
  Env.RouteFinished();
  EXPECT_EQ(Message->text(), QStringLiteral("The route is finished: its last point has been reached."));
  Env.StopRoute();
}

// The chart information and legend panels show the chart the main view shows, from the start and
// again after a restart, without the sailor picking it in them.
TEST_F(MainWindowWorldTest, TheChartPanelsFollowTheViewsChartAlsoAfterARestart) {
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    TFormHarvex4Main& Main = StartOnWorldChart();
    if (HasFatalFailure()) return;
    IZRC2ChartLayer* Active = Main.ViewerMain()->Viewer()->GetActiveChart();
    ASSERT_NE(Active, nullptr);
    const auto* Info = Main.findChild<TFrameChartInfo*>();
    const auto* Legend = Main.findChild<TFrameLegend*>();
    ASSERT_NE(Info, nullptr);
    ASSERT_NE(Legend, nullptr);
    EXPECT_EQ(Info->Chart(), Active->GetChart());
    EXPECT_EQ(Legend->Chart(), Active->GetChart());
    EXPECT_GE(Info->ComboBoxCharts()->currentIndex(), 0);
    EXPECT_EQ(Info->ComboBoxCharts()->currentText(), Legend->ComboBoxCharts()->currentText());
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
}

// GRIB files on a Lambert and on a rotated grid drawn over the world chart: isobars (and the
// Lambert file's wind, given along its grid) where the files lie. Pictures to look at.
TEST_F(MainWindowWorldTest, GRIBGridsOfOtherShapesOverTheWorldChart) {
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  THarvex4NavEnv& Env = *Main.Env();
  IGRIBManager* Manager = Env.GRIBManager.get();
  Main.resize(1400, 900);
  TFrameViewer* Frame = Main.ViewerMain();
  TNavViewerControl* View = Frame->Viewer();
  Frame->SetGRIBFlags(GRIBShow | GRIBShowPressure | GRIBShowWind);
  const TDateTime Analysis = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14));
  const struct {
    const char* Picture;
    std::vector<const char*> Files;
    double Lat, Lon;  // degrees, the view's centre
  } Cases[] = {{"GRIB-lambert-world", {"layout-lambert.grb2", "lambert-wind.grb2"}, 47, 5},
               {"GRIB-rotated-world", {"layout-rotated.grb2"}, 49, 10}};
  for (const auto& Case : Cases) {
    while (Manager->GetCount() > 0) Manager->RemoveFile(Manager->GetFile(0));
    for (const char* Name : Case.Files) {
      int32_t Code = 0;
      IKvError* Error = nullptr;
      ASSERT_GE(Manager->AddFile((QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Name)).toStdString(), Code, 0, Error),
                0)
          << Name;
    }
    Main.GRIBFilesChanged();
    View->SetGRIBSelectedTime(Analysis);
    INavViewer* Viewer = View->NavViewer();
    const TViewerPixel Centre = *Viewer->GetViewCenterPixel();
    Viewer->SetPositionAtPixel({Case.Lat * M_PI / 180, Case.Lon * M_PI / 180}, Centre);
    // About 5 km of the Mercator's equator a pixel: the whole file and the coasts around it.
    Viewer->ZoomAt(Viewer->GetScale() / 5000, Centre);
    Frame->SetGRIBFlags(0);
    View->update();
    QTest::qWait(300);
    const QImage Plain = View->grab().toImage();
    Frame->SetGRIBFlags(GRIBShow | GRIBShowPressure | GRIBShowWind);
    View->update();
    QTest::qWait(300);
    EXPECT_NE(View->grab().toImage(), Plain) << Case.Picture << ": the fields are drawn";
    EXPECT_FALSE(SaveWidgetPicture(*Frame, QLatin1String(Case.Picture)).isEmpty());
  }
}

// A waypoint chosen in the waypoint manager in a hidden group: one group is made visible with a
// message; of several, the user is asked, and a cancel leaves them hidden.
TEST_F(MainWindowTest, AWaypointInHiddenGroupsIsShownAfterTheUserAgrees) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  THarvex4NavEnv& Env = *Main.Env();
  IKvError* Error = nullptr;
  auto HiddenWaypoint = [&](int Groups) {
    IWaypoint* W = Env.UserDatabase->AddWaypoint({0.3, 0.1, 0}, nullptr, Error);
    for (int I = 0; I < Groups; ++I) {
      IWaypointGroup* G = Env.UserDatabase->AddGroup(Error);
      G->AddWaypoint(W, Error);
    }
    Env.UpdateVisibleWaypoints();
    return W;
  };
  IWaypoint* One = HiddenWaypoint(1);
  ASSERT_EQ(Error, nullptr);
  ASSERT_FALSE(One->IsVisible(1));
  {
    TAnswers Answers({mbOK});
    Main.WaypointManagerChosen(One, 1);
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_TRUE(Answers.Texts[0].startsWith(QStringLiteral("The selected waypoint is located in an invisible")));
  }
  EXPECT_TRUE(One->IsVisible(1));
  EXPECT_TRUE(Env.VisibleGroups->Find(One->GetGroup(0)));

  IWaypoint* Two = HiddenWaypoint(2);
  {
    TDialogCanceller Ask;
    Main.WaypointManagerChosen(Two, 2);
    EXPECT_EQ(Ask.Cancelled, 1);
  }
  EXPECT_FALSE(Two->IsVisible(1));
  EXPECT_EQ(Env.GetRouter(), nullptr);
  // Nothing chosen: nothing asked, nothing changed.
  TAnswers None({mbOK});
  Main.WaypointManagerChosen(nullptr, 1);
  Main.WaypointManagerChosen(Two, 0);
  QTest::qWait(30);
  EXPECT_TRUE(None.Texts.isEmpty());
  EXPECT_FALSE(Two->IsVisible(1));
}

// The toolbars carry their commands; the route toolbar shows only while a route is edited; the
// View menu switches the main and the time toolbars and the panels.
TEST_F(MainWindowTest, ToolbarsAndPanelsFollowTheirCommands) {
  using A = TMainAction;
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainActions& Actions = *Main.Actions();
  QToolBar* Bar = Main.Toolbars()->ToolbarMain();
  for (A Action : {A::InstrumentsCommunication, A::NavigationInformation, A::RouteInformation, A::WaypointEdit,
                   A::RouteEdit, A::ViewNightScreen, A::ViewMainGRIB, A::ViewMainTide, A::Sound, A::HelpContents})
    EXPECT_TRUE(Bar->actions().contains(Actions[Action])) << MainActionInfo(Action).Name;
  EXPECT_FALSE(Main.Toolbars()->ToolButtonLogbook()->isEnabled());
  EXPECT_EQ(Main.Toolbars()->ToolButtonLogbook()->text(), QStringLiteral("Logbook"));
  EXPECT_TRUE(Bar->isVisible());
  EXPECT_FALSE(Main.Toolbars()->ToolbarRoute()->isVisible());
  Actions[A::ViewToolbarMain]->trigger();
  EXPECT_FALSE(Bar->isVisible());
  EXPECT_FALSE(Actions[A::ViewToolbarMain]->isChecked());
  Actions[A::ViewToolbarMain]->trigger();
  EXPECT_TRUE(Bar->isVisible());
  // Each command switches its panel from whatever the stored layout gave.
  const bool Time = Main.TimeToolbarShown;
  Actions[A::ViewToolbarTime]->trigger();
  EXPECT_EQ(Actions[A::ViewToolbarTime]->isChecked(), !Time);
  EXPECT_EQ(Main.TimeToolbarShown, !Time);
  const bool ChartBar = Main.ViewerMain()->GetToolbarVisible();
  Actions[A::ViewToolbarChart]->trigger();
  EXPECT_EQ(Main.ViewerMain()->GetToolbarVisible(), !ChartBar);
  EXPECT_EQ(Actions[A::ViewToolbarChart]->isChecked(), !ChartBar);
  for (A Action : {A::ViewViewerExtra1, A::NavigationInformation}) {
    const bool Before = Actions[Action]->isChecked();
    Actions[Action]->trigger();
    EXPECT_EQ(Actions[Action]->isChecked(), !Before) << MainActionInfo(Action).Name;
    Actions[Action]->trigger();
    EXPECT_EQ(Actions[Action]->isChecked(), Before) << MainActionInfo(Action).Name;
  }
  Main.Docking()->SetShow(TDockPanel::ViewerExtra1, true);
  EXPECT_TRUE(Main.DockablePanelViewerExtra1()->isVisible());
  EXPECT_TRUE(Actions[A::ViewViewerExtra1]->isChecked());
  Main.BeginRouteEdit(nullptr, nullptr, false);
  EXPECT_TRUE(Main.Toolbars()->ToolbarRoute()->isVisible());
  Main.resize(900, 500);
  SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-routeedit"));
  Main.SetEditMode(0);
  Main.UpdateActions();
  EXPECT_FALSE(Main.Toolbars()->ToolbarRoute()->isVisible());
  // Every panel is named, after the command that shows it where there is one.
  for (QDockWidget* Dock : Main.findChildren<QDockWidget*>())
    EXPECT_FALSE(Dock->windowTitle().isEmpty()) << Dock->objectName().toStdString();
  EXPECT_EQ(Main.DockablePanelViewerExtra1()->windowTitle(), QStringLiteral("Additional chart viewer"));
  // Help is offered in the user's language, or in English where that language has no manual.
  EXPECT_EQ(Actions[A::HelpContents]->isEnabled(), !HelpPageFile(HelpContextContents, 1).isEmpty());
  // The communication picture follows the blink phase.
  Main.Env()->BlinkPhase = 1;
  Main.CommunicationTick(TNavTick{});
  EXPECT_EQ(Main.Toolbars()->CommunicationPhase(), 1);
}

// Night view from the View menu: on, darker and lighter offered, the pictures converted; off again.
TEST_F(MainWindowTest, NightViewIsSwitchedFromTheMenu) {
  using A = TMainAction;
  NightScreenAttach(GetNightScreen());
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainActions& Actions = *Main.Actions();
  const QImage Day = Main.Toolbars()->ImageListToolbar()->Image(PictureHelp);
  EXPECT_FALSE(Actions[A::ViewNightScreenDarker]->isEnabled());
  Actions[A::ViewNightScreen]->trigger();
  EXPECT_TRUE(NightScreen()->IsActive());
  EXPECT_TRUE(Actions[A::ViewNightScreen]->isChecked());
  EXPECT_TRUE(Actions[A::ViewNightScreenDarker]->isEnabled());
  EXPECT_TRUE(Actions[A::ViewNightScreenLighter]->isEnabled());
  EXPECT_NE(Main.Toolbars()->ImageListToolbar()->Image(PictureHelp), Day);
  Actions[A::ViewNightScreen]->trigger();
  EXPECT_FALSE(NightScreen()->IsActive());
  EXPECT_FALSE(Actions[A::ViewNightScreen]->isChecked());
  EXPECT_FALSE(Actions[A::ViewNightScreenDarker]->isEnabled());
  EXPECT_EQ(Main.Toolbars()->ImageListToolbar()->Image(PictureHelp), Day);
  FMain.reset();
  NightScreenFinalize();
}

// Simulation switched on from the menu on the world chart: the boat sails, Communication waits;
// switched off again, Communication is offered.
TEST_F(MainWindowWorldTest, SimulationFromTheMenuMovesTheBoat) {
  using A = TMainAction;
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  // The chart submenu lists the view's charts as it opens; a chart chosen there is chosen in the view.
  QMenu* Charts = Main.MainMenu()->Find("Select chart");
  QComboBox* Combo = Main.ViewerMain()->ComboBoxCharts();
  ASSERT_GT(Combo->count(), 1);
  EXPECT_TRUE(Charts->menuAction()->isEnabled());
  emit Charts->aboutToShow();
  ASSERT_EQ(Charts->actions().size(), Combo->count());
  EXPECT_EQ(Charts->actions()[1]->iconText(), Combo->itemText(1));
  Charts->actions()[1]->trigger();
  EXPECT_EQ(Combo->currentIndex(), 1);
  TMainActions& Actions = *Main.Actions();
  ASSERT_TRUE(Actions[A::InstrumentsSimulation]->isEnabled());
  Actions[A::InstrumentsSimulation]->trigger();
  INavBoat& Boat = *Main.Env()->Boat;
  ASSERT_TRUE(Boat.IsSimulation());
  EXPECT_TRUE(Actions[A::InstrumentsSimulation]->isChecked());
  EXPECT_FALSE(Actions[A::InstrumentsCommunication]->isEnabled());
  TGeoPoint Start;
  QTRY_VERIFY_WITH_TIMEOUT(Boat.GetPosition(Start), 5000);
  Boat.GetSimulator()->SetThrottle(1);
  auto Moved = [&Boat, &Start] {
    TGeoPoint Now;
    return Boat.GetPosition(Now) && (Now.Latitude != Start.Latitude || Now.Longitude != Start.Longitude);
  };
  QTRY_VERIFY_WITH_TIMEOUT(Moved(), 10000);
  Actions[A::InstrumentsSimulation]->trigger();
  EXPECT_EQ(Boat.GetCommunicationState(), 0);
  EXPECT_FALSE(Actions[A::InstrumentsSimulation]->isChecked());
  EXPECT_TRUE(Actions[A::InstrumentsCommunication]->isEnabled());
}

// ---- Layout, status bar and edit modes ----

namespace {

QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

bool ReadLayoutBool(const char* Key, const char* Name, bool Default) {
  return AppRegReadBoolDef(GetAppReg(), 1, QString::fromLatin1(Key), QString::fromLatin1(Name), Default);
}

}  // namespace

TEST_F(MainWindowTest, AFirstStartGivesTheDefaultLayout) {
  TFormHarvex4Main& Main = Start();
  TMainDocking& D = *Main.Docking();
  const QRect Work = WorkArea();
  EXPECT_EQ(Main.pos(), QPoint(10, 10));
  EXPECT_EQ(Main.size(), QSize(Work.width() - 20, Work.height() - 20));
  EXPECT_FALSE(Main.isMaximized());
  // The panels that always float start hidden, centred on the work area.
  for (TDockPanel Which : {TDockPanel::AnchorGuard, TDockPanel::ProximityAlarm, TDockPanel::HTML,
                           TDockPanel::Simulation, TDockPanel::Waypoints}) {
    SCOPED_TRACE(DockPanelInfo(Which).Name);
    TDockablePanel* Panel = D.Panel(Which);
    EXPECT_TRUE(Panel->isHidden());
    EXPECT_TRUE(Panel->isFloating());
    EXPECT_FALSE(Panel->CanDock());
    const QSize Size(Panel->FloatingWidth, Panel->FloatingHeight);
    EXPECT_EQ(Panel->FloatingPos, QPoint(Work.x() + (Work.width() - Size.width()) / 2,
                                         Work.y() + (Work.height() - Size.height()) / 2));
  }
  EXPECT_TRUE(Main.MainToolbarShown);
  EXPECT_TRUE(Main.ChartToolbarShown);
  EXPECT_TRUE(Main.TimeToolbarShown);
  EXPECT_FALSE(D.ToolbarMain()->isHidden());
  EXPECT_FALSE(D.ToolWindowTime()->isHidden());
  EXPECT_TRUE(D.ToolbarRoute()->isHidden());
  // Navigation info and the additional view are shown by default, docked; the route grid only
  // while a route is edited.
  EXPECT_TRUE(D.Shown(TDockPanel::NavInfoCurrent));
  EXPECT_FALSE(D.Panel(TDockPanel::NavInfoCurrent)->isHidden());
  EXPECT_FALSE(D.Panel(TDockPanel::NavInfoCurrent)->isFloating());
  EXPECT_FALSE(D.Panel(TDockPanel::ViewerExtra1)->isHidden());
  EXPECT_TRUE(D.Shown(TDockPanel::Route));
  EXPECT_TRUE(D.Panel(TDockPanel::Route)->isHidden());
  // The panels with no frame of their own say what they are for.
  EXPECT_FALSE(D.Panel(TDockPanel::Tides)->widget()->findChild<QLabel*>() == nullptr &&
               !qobject_cast<QLabel*>(D.Panel(TDockPanel::Tides)->widget()));
  EXPECT_FALSE(qobject_cast<QLabel*>(D.Panel(TDockPanel::PolarDiagram)->widget())->text().isEmpty());
}

// The user docks, floats, hides and moves; a restart shows the same layout.
TEST_F(MainWindowTest, TheLayoutSurvivesARestart) {
  {
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    TMainDocking& D = *Main.Docking();
    D.SetShow(TDockPanel::ChartInfo, true);
    TDockablePanel* Info = D.Panel(TDockPanel::ChartInfo);
    Info->setFloating(true);
    Info->resize(360, 280);
    Info->move(120, 90);
    TDockablePanel* Route = D.Panel(TDockPanel::NavInfoRoute);
    EXPECT_TRUE(Main.SetPanelVisible(u"DockablePanelNavInfoRoute", true));
    Main.addDockWidget(Qt::RightDockWidgetArea, Route);
    EXPECT_TRUE(Main.SetPanelVisible(u"DockablePanelViewerExtra1", false));
    EXPECT_FALSE(Main.SetPanelVisible(u"DockablePanelNoSuch", true));
    D.SetMainToolbarShown(false);
    // The route grid is hidden outside route editing; its layout written meanwhile keeps it wanted.
    ASSERT_TRUE(D.Panel(TDockPanel::Route)->isHidden());
    D.DockablePanelWriteReg(D.Panel(TDockPanel::Route));
    QTest::qWait(50);
    EXPECT_TRUE(Main.close());
    FMain.reset();
  }
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  TDockablePanel* Info = D.Panel(TDockPanel::ChartInfo);
  EXPECT_TRUE(D.Shown(TDockPanel::ChartInfo));
  EXPECT_FALSE(Info->isHidden());
  EXPECT_TRUE(Info->isFloating());
  EXPECT_EQ(Info->size(), QSize(360, 280));
  EXPECT_EQ(Info->pos(), QPoint(120, 90));
  EXPECT_FALSE(D.Panel(TDockPanel::NavInfoRoute)->isHidden());
  EXPECT_EQ(Main.dockWidgetArea(D.Panel(TDockPanel::NavInfoRoute)), Qt::RightDockWidgetArea);
  EXPECT_EQ(Main.dockWidgetArea(D.Panel(TDockPanel::NavInfoCurrent)), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(D.Shown(TDockPanel::ViewerExtra1));
  EXPECT_TRUE(D.Panel(TDockPanel::ViewerExtra1)->isHidden());
  EXPECT_FALSE(Main.MainToolbarShown);
  EXPECT_TRUE(D.ToolbarMain()->isHidden());
  EXPECT_TRUE(D.Shown(TDockPanel::Route));
}

// A panel closed with its own button stays closed and its command unchecked; the command shows it
// again.
TEST_F(MainWindowTest, AClosedPanelComesBackFromItsCommand) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  QAction* Command = (*Main.Actions())[TMainAction::NavigationInformation];
  TDockablePanel* Panel = D.Panel(TDockPanel::NavInfoCurrent);
  ASSERT_FALSE(Panel->isHidden());
  EXPECT_TRUE(Command->isChecked());
  Panel->close();
  EXPECT_TRUE(Panel->isHidden());
  EXPECT_FALSE(D.Shown(TDockPanel::NavInfoCurrent));
  EXPECT_FALSE(Command->isChecked());
  EXPECT_FALSE(ReadLayoutBool("Desktop\\FloatWindowNavCurrent", "Visible", true));
  Main.UpdateActions();
  EXPECT_TRUE(Panel->isHidden());
  Command->trigger();
  EXPECT_FALSE(Panel->isHidden());
  EXPECT_TRUE(Command->isChecked());
  EXPECT_TRUE(ReadLayoutBool("Desktop\\FloatWindowNavCurrent", "Visible", false));
}

// Panels the window shows for a state end that state when the user closes them.
TEST_F(MainWindowTest, ClosingAStatePanelEndsItsState) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  Main.ViewerMain()->Viewer()->SetShowAnchorGuard(true);
  Main.UpdateActions();
  TDockablePanel* Guard = D.Panel(TDockPanel::AnchorGuard);
  ASSERT_FALSE(Guard->isHidden());
  Guard->close();
  Main.UpdateActions();
  EXPECT_TRUE(Guard->isHidden());
  EXPECT_FALSE(Main.ViewerMain()->Viewer()->GetShowAnchorGuard());
  Main.BeginWaypointEdit();
  TDockablePanel* Waypoints = D.Panel(TDockPanel::Waypoints);
  ASSERT_FALSE(Waypoints->isHidden());
  Waypoints->close();
  EXPECT_EQ(Main.EditMode(), 0);
  EXPECT_TRUE(Waypoints->isHidden());
}

TEST_F(MainWindowTest, FullScreenRoundTripRestoresTheBoundsAndTheState) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  // The window settles on the screen once shown.
  QTRY_VERIFY_WITH_TIMEOUT(D.WindowSettled(), 10000);
  for (const bool Maximised : {false, true}) {
    SCOPED_TRACE(Maximised ? "maximised" : "normal");
    Main.setWindowState(Qt::WindowNoState);
    Main.setGeometry(QRect(60, 50, 600, 400));
    const QRect Bounds = Main.geometry();
    const QPoint Pos = Main.pos();
    // The end of the move is taken once it has settled.
    QTest::qWait(TDockablePanel::SettleTime + 100);
    EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Window"), QStringLiteral("Width"), 0), Bounds.width());
    if (Maximised) Main.setWindowState(Qt::WindowMaximized);
    D.SetFullScreen(true);
    EXPECT_TRUE(Main.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE((*Main.Actions())[TMainAction::ViewFullscreen]->isChecked());
    EXPECT_FALSE(Main.statusBar()->isSizeGripEnabled());
    EXPECT_TRUE(ReadLayoutBool("Window", "FullScreen", false));
    QTest::qWait(TDockablePanel::SettleTime + 100);
    D.SetFullScreen(false);
    EXPECT_FALSE(Main.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(bool(Main.windowState() & Qt::WindowMaximized), Maximised);
    if (!Maximised) {
      EXPECT_EQ(Main.size(), Bounds.size());
      EXPECT_EQ(Main.pos(), Pos);
    }
    EXPECT_TRUE(Main.statusBar()->isSizeGripEnabled());
    EXPECT_FALSE(ReadLayoutBool("Window", "FullScreen", true));
  }
}

// The start gives the window its stored bounds (or, on a first start, its default ones) and writes
// none back: a size and a place are written only when the sailor makes them.
TEST_F(MainWindowTest, TheStartWritesNoWindowBounds) {
  const auto Value = [](const char* Name) {
    return AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Window"), QString::fromLatin1(Name), -1);
  };
  for (const bool Stored : {false, true}) {
    SCOPED_TRACE(Stored ? "bounds stored" : "first start");
    if (Stored) {
      // A window that spanned two screens, kept where and as large as it was.
      Write(QStringLiteral("Window"), QStringLiteral("Left"), 40);
      Write(QStringLiteral("Window"), QStringLiteral("Top"), 30);
      Write(QStringLiteral("Window"), QStringLiteral("Width"), 3000);
      Write(QStringLiteral("Window"), QStringLiteral("Height"), 900);
    }
    TFormHarvex4Main& Main = Start();
    Main.show();
    WaitStarted();
    TMainDocking& D = *Main.Docking();
    QTRY_VERIFY_WITH_TIMEOUT(D.WindowSettled(), 10000);
    ASSERT_TRUE(D.WindowSettled());
    // The offscreen screen cuts a window to itself as a window manager may: not the sailor's size.
    // A move or resize is written once it has settled: long enough for one to have been.
    QTest::qWait(TDockablePanel::SettleTime + 100);
    const struct {
      const char* Name;
      int Stored;
    } Bounds[] = {{"Left", 40}, {"Top", 30}, {"Width", 3000}, {"Height", 900}};
    for (const auto& B : Bounds) EXPECT_EQ(Value(B.Name), Stored ? B.Stored : -1) << B.Name;
    // The sailor's own size is written.
    Main.resize(1100, 760);
    QTRY_COMPARE_WITH_TIMEOUT(Value("Width"), 1100, 10000);
    // (A QTRY that runs out ends the test body without failing it in GoogleTest.)
    ASSERT_EQ(Value("Width"), 1100);
    EXPECT_EQ(Value("Height"), 760);
    EXPECT_TRUE(Main.close());
    FMain.reset();
    IKvError* Error = nullptr;
    for (const char* Name : {"Left", "Top", "Width", "Height"})
      AppRegDeleteValue(GetAppReg(), 1, QStringLiteral("Window"), QString::fromLatin1(Name), Error);
  }
}

TEST_F(MainWindowTest, APanelOffEveryScreenComesBack) {
  Write(QStringLiteral("Desktop\\FloatWindowHTML"), QStringLiteral("FloatLeft"), 9000);
  Write(QStringLiteral("Desktop\\FloatWindowHTML"), QStringLiteral("FloatTop"), -4000);
  TFormHarvex4Main& Main = Start();
  TMainDocking& D = *Main.Docking();
  const QRect Desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  TDockablePanel* HTML = D.Panel(TDockPanel::HTML);
  EXPECT_EQ(HTML->FloatingPos, QPoint(Desktop.right() + 1 - HTML->FloatingWidth - 20, Desktop.y() + 20));
  // A screen taken away leaves a shown panel off every screen: it is pulled back.
  TDockablePanel* Alarm = D.Panel(TDockPanel::ProximityAlarm);
  Alarm->show();
  Alarm->move(Desktop.x() - 3000, 40);
  D.WMDisplayChange();
  EXPECT_EQ(Alarm->pos(), QPoint(Desktop.x() + 20, 40));
  EXPECT_EQ(Alarm->FloatingPos, Alarm->pos());
}

TEST_F(MainWindowTest, TheRouteGridIsAtMostHalfTheWindowWhenDockedAtTheBottom) {
  TFormHarvex4Main& Main = Start();
  Main.resize(1000, 700);
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  TDockablePanel* Route = D.Panel(TDockPanel::Route);
  D.LimitRoutePanelHeight(Qt::BottomDockWidgetArea);
  EXPECT_GT(Route->MaxClientHeight, 0);
  EXPECT_LE(Route->MaxClientHeight, 350);
  EXPECT_LE(Route->widget()->maximumHeight(), 350);
  D.LimitRoutePanelHeight(Qt::LeftDockWidgetArea);
  EXPECT_EQ(Route->MaxClientHeight, 0);
}

TEST_F(MainWindowTest, TheRouteGridOpensShowingSeveralPointsUntilGivenAHeightOfItsOwn) {
  for (const int Stored : {-1, 300}) {
    SCOPED_TRACE(Stored);
    if (Stored > 0) Write(QStringLiteral("Desktop\\ToolWindowRoutes"), QStringLiteral("DockHeight"), Stored);
    TFormHarvex4Main& Main = Start();
    Main.resize(1200, 900);
    Main.show();
    WaitStarted();
    Main.SetEditMode(2);
    QCoreApplication::processEvents();
    TDockablePanel* Route = Main.Docking()->Panel(TDockPanel::Route);
    ASSERT_TRUE(Route->isVisible());
    ASSERT_EQ(Main.dockWidgetArea(Route), Qt::BottomDockWidgetArea);
    const QTableView* Grid = Route->widget()->findChild<QTableView*>();
    ASSERT_NE(Grid, nullptr);
    if (Stored < 0)
      EXPECT_GE(Grid->viewport()->height(), 4 * Grid->verticalHeader()->defaultSectionSize());
    else
      EXPECT_NEAR(Route->height(), Stored, 2);
    Main.SetEditMode(0);
    FMain.reset();
  }
}

TEST_F(MainWindowTest, TheStatusBarFollowsTheEnvironment) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainStatusBar& Status = *Main.StatusPanels();
  Main.Env()->SetSoundEnabled(false);
  EXPECT_EQ(Status.PanelImage(TMainStatusBar::PanelSound), TMainStatusBar::ImageSoundOff);
  Main.Env()->SetSoundEnabled(true);
  EXPECT_EQ(Status.PanelImage(TMainStatusBar::PanelSound), TMainStatusBar::ImageSoundOn);
  Main.UpdateStatusPanel(2);
  EXPECT_EQ(Status.Panel(TMainStatusBar::PanelLogbook)->text(), QStringLiteral("No logbook"));
  // Without a chart the position under the mouse is empty.
  Main.UpdateStatusPanel(3);
  EXPECT_TRUE(Status.Panel(TMainStatusBar::PanelCursor)->text().isEmpty());
  // Kinds beyond the five do nothing; the high bit is not part of the kind.
  Main.UpdateStatusPanel(0x80 | 1);
  EXPECT_TRUE(Status.Panel(TMainStatusBar::PanelTime)->text().contains(QStringLiteral("(UTC")));
  QCoreApplication::sendEvent(&Main, new TKvProgressEvent(10, 4));
  EXPECT_FALSE(Status.ProgressBar()->isHidden());
  TKvProgressEvent Done(10, 10);
  QCoreApplication::sendEvent(&Main, &Done);
  EXPECT_TRUE(Status.ProgressBar()->isHidden());
}

// Entering a mode always leaves the one before with its clean-up.
TEST_F(MainWindowTest, ModeSwitchesLeaveTheOldModeFirst) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TMainDocking& D = *Main.Docking();
  auto Enter = [&Main](int Mode) {
    switch (Mode) {
      case 0: Main.SetEditMode(0); break;
      case 1: Main.BeginWaypointEdit(); break;
      case 2: Main.BeginRouteEdit(nullptr, nullptr, false); break;
      default: Main.BeginDistanceMode(); break;
    }
  };
  struct Case {
    const char* Name;
    int From, To;
    const char* Left;  // the step that ends the old mode, "" none
    bool WaypointsShown, RouteToolbarShown, NewRouteKept;
  };
  const Case Cases[] = {
      {"none to waypoints", 0, 1, "", true, false, false},
      {"waypoints to route", 1, 2, "EndWaypointEdit", false, true, true},
      {"route to waypoints: the empty new route goes", 2, 1, "EndRouteEdit", true, false, false},
      {"route to distance", 2, 3, "EndRouteEdit", false, false, false},
      {"distance to none", 3, 0, "EndDistanceMode", false, false, false},
      {"waypoints to none", 1, 0, "EndWaypointEdit", false, false, false},
      {"the same mode changes nothing", 3, 3, "", false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Main.SetEditMode(0);
    const int32_t Routes = Main.Env()->WaypointManager->GetRouteCount();
    Enter(C.From);
    const size_t Mark = FSteps.size();
    Enter(C.To);
    const TSteps After = Since(Mark);
    for (const char* Step : {"EndWaypointEdit", "EndRouteEdit", "EndDistanceMode"}) {
      const bool Ran = std::find(After.begin(), After.end(), Step) != After.end();
      EXPECT_EQ(Ran, std::string(Step) == C.Left) << Step;
    }
    EXPECT_EQ(Main.EditMode(), C.To);
    EXPECT_EQ(Main.ViewerMain()->GetMouseMode(), C.To);
    EXPECT_EQ(!D.Panel(TDockPanel::Waypoints)->isHidden(), C.WaypointsShown);
    EXPECT_EQ(!D.ToolbarRoute()->isHidden(), C.RouteToolbarShown);
    EXPECT_EQ(Main.Env()->WaypointManager->GetRouteCount(), Routes + (C.NewRouteKept ? 1 : 0));
    EXPECT_EQ((*Main.Actions())[TMainAction::WaypointEdit]->isChecked(), C.To == 1);
    EXPECT_EQ((*Main.Actions())[TMainAction::RouteEdit]->isChecked(), C.To == 2);
    EXPECT_EQ((*Main.Actions())[TMainAction::NavigationDistance]->isChecked(), C.To == 3);
  }
}

// The route grid shows the route being edited from the moment editing starts, and nothing after.
TEST_F(MainWindowTest, TheRouteGridShowsTheEditedRoute) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TFrameRoutes& Grid = *Main.FrameRoutes();
  Main.BeginRouteEdit(nullptr, nullptr, false);
  ASSERT_NE(Main.Env()->EditedRoute, nullptr);
  EXPECT_EQ(Grid.Route(), Main.Env()->EditedRoute);
  IKvError* Error = nullptr;
  Main.Env()->EditedRoute->GetStoredRoute()->AddPoint({0.2, -0.5, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr);
  Main.SetEditMode(0);
  EXPECT_EQ(Grid.Route(), nullptr);
  EXPECT_EQ(Grid.RowCount(), 0);
}

// GRIB files added while a route is edited: the grid shows the winds they bring at once, and the
// WIND panel no longer says that the files hold none.
TEST_F(MainWindowTest, TheRouteGridFollowsTheGRIBFiles) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  TFrameRoutes& Grid = *Main.FrameRoutes();
  Main.BeginRouteEdit(nullptr, nullptr, false);
  INavRoute* Route = Main.Env()->EditedRoute;
  ASSERT_NE(Route, nullptr);
  IKvError* Error = nullptr;
  // Two points on forecast.grb2's grid, a day of its forecasts.
  for (const double Lat : {51.5, 51.6}) {
    Route->GetStoredRoute()->AddPoint({Lat * M_PI / 180, 1.5 * M_PI / 180, 0}, 100, Error);
    ASSERT_EQ(Error, nullptr) << Why(Error);
  }
  Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + 3.5 / 24);
  Route->SetWindSource(NavWindSourceGRIB);
  Grid.SetWindSource(NavWindSourceGRIB);
  ASSERT_EQ(Grid.PanelText(1), QStringLiteral("WIND: GRIB file(s) (no wind in the GRIB files for the route)"));
  int32_t Code = 0;
  ASSERT_GE(Main.Env()->GRIBManager->AddFile(TestDataPath(QStringLiteral("grib/forecast.grb2")).toStdString(), Code, 0,
                                             Error),
            0)
      << Why(Error);
  Main.GRIBListChanged();
  EXPECT_EQ(Grid.PanelText(1), QStringLiteral("WIND: GRIB file(s)"));
  EXPECT_NE(Grid.GetCellText(1, RouteColWindSpeed), QStringLiteral("---"));
  Main.SetEditMode(0);
}

TEST_F(MainWindowTest, AHiddenGroupForNewWaypointsIsMadeVisibleWithAMessage) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  IWaypointGroup* Group = qobject_cast<TFrameWaypoints*>(Main.Docking()->Panel(TDockPanel::Waypoints)->widget())->GetNewGroup();
  ASSERT_NE(Group, nullptr);
  Group->SetVisible(false, 1);
  {
    TAnswers Answers({mbOK});
    Main.BeginWaypointEdit();
    ASSERT_EQ(Answers.Texts.size(), 1);
    EXPECT_EQ(Answers.Texts[0], QStringLiteral("Waypoint group 'Ungrouped' has been made visible.\n\n"
                                               "Because this is the group in which new waypoints are added."));
  }
  EXPECT_TRUE(Group->IsVisible(1));
  Main.SetEditMode(0);
  // Visible: no message.
  TAnswers None({});
  Main.BeginWaypointEdit();
  EXPECT_TRUE(None.Texts.isEmpty());
  EXPECT_EQ(Main.EditMode(), 1);
}

TEST_F(MainWindowTest, RouteEditTogglesStoreTheirChoiceAndDeletingStopsAddingAndMoving) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  Main.BeginRouteEdit(nullptr, nullptr, false);
  TNavChange Change{.Kind = 16, .Param = 1};
  Main.NavEnvEvent(Change);
  using A = TMainAction;
  QAction* Add = (*Main.Actions())[A::RouteEditAdd];
  QAction* Move = (*Main.Actions())[A::RouteEditMove];
  QAction* Delete = (*Main.Actions())[A::RouteEditDelete];
  // A new route: adding and moving on, deleting off.
  EXPECT_TRUE(Add->isChecked());
  EXPECT_TRUE(Move->isChecked());
  EXPECT_FALSE(Delete->isChecked());
  Delete->trigger();
  EXPECT_TRUE(Delete->isChecked());
  EXPECT_FALSE(Add->isEnabled());
  EXPECT_FALSE(Move->isEnabled());
  EXPECT_TRUE(ReadLayoutBool("Routes", "EditPointDelete", false));
  EXPECT_EQ(Main.ViewerMain()->GetRouteEditFlags() & 2, 2);
  Delete->trigger();
  EXPECT_TRUE(Add->isEnabled());
  Add->trigger();
  EXPECT_FALSE(Add->isChecked());
  EXPECT_FALSE(ReadLayoutBool("Routes", "EditPointAdd", true));
  Move->trigger();
  EXPECT_FALSE(ReadLayoutBool("Routes", "EditPointMove", true));
  EXPECT_EQ(Main.ViewerMain()->GetRouteEditFlags() & 7, 0);
}

TEST_F(MainWindowTest, TheChartStatusGripDragsItsPanelOutOfTheDock) {
  TFormHarvex4Main& Main = Start();
  Main.show();
  WaitStarted();
  Main.Docking()->SetShow(TDockPanel::ChartStatus, true);
  auto* Panel = Main.findChild<TDockablePanel*>(QStringLiteral("DockablePanelChartStatus"));
  ASSERT_NE(Panel, nullptr);
  ASSERT_TRUE(Panel->isVisible());
  ASSERT_FALSE(Panel->isFloating());
  QWidget* Grip = Main.findChild<TFrameChartStatus*>()->PaintBoxChartStatusGrip();
  const QPoint Local = Grip->rect().center();
  const QPoint Start = Grip->mapToGlobal(Local);
  auto Send = [Grip, Local, Start](QEvent::Type Type, QPoint Delta, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, QPointF(Local + Delta), QPointF(Start + Delta), Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Grip, &Event);
  };
  Send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
  // Less than a drag distance leaves it docked.
  Send(QEvent::MouseMove, {1, 0}, Qt::LeftButton);
  EXPECT_FALSE(Panel->isFloating());
  Send(QEvent::MouseMove, {40, 30}, Qt::LeftButton);
  ASSERT_TRUE(Panel->isFloating());
  Send(QEvent::MouseMove, {140, 80}, Qt::LeftButton);
  const QPoint Moved = Panel->pos();
  Send(QEvent::MouseButtonRelease, {140, 80}, Qt::NoButton);
  QTest::qWait(50);
  // The press point stays under the mouse (give or take the floating panel's frame), and the mouse
  // lets go of the panel with the button.
  EXPECT_LE((Grip->mapToGlobal(Local) - (Start + QPoint(140, 80))).manhattanLength(), 2);
  Send(QEvent::MouseMove, {300, 300}, Qt::NoButton);
  EXPECT_EQ(Panel->pos(), Moved);
}

// Both views show their whole compass in the window filling the screen (run again on a screen of
// 1920x1080): the window shows the compass's pixels as the view draws them, where the view shows
// its top-right corner, and no floating panel lies over it.
TEST_F(MainWindowWorldTest, BothViewsShowTheirWholeCompassOnTheScreen) {
  using A = TMainAction;
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  // As the sailor gets it: the window on the whole desktop first, the additional view opened
  // from its menu afterwards, into a dock the window's layout must make room for.
  Main.Docking()->SetShow(TDockPanel::ViewerExtra1, false);
  // The window with its frame on the screen's free area, as the window fits itself at its start.
  const QRect Framed = Main.frameGeometry(), Inner = Main.geometry();
  Main.setGeometry(Main.screen()->availableGeometry().adjusted(Inner.left() - Framed.left(), Inner.top() - Framed.top(),
                                                               Inner.right() - Framed.right(),
                                                               Inner.bottom() - Framed.bottom()));
  Main.Docking()->WMExitSizeMove();
  QTest::qWait(3 * TDockablePanel::SettleTime);
  TMainActions& Actions = *Main.Actions();
  ASSERT_FALSE(Actions[A::ViewViewerExtra1]->isChecked());
  Actions[A::ViewViewerExtra1]->trigger();
  QTRY_VERIFY(Main.ViewerExtra1()->Viewer()->isVisible());
  QTest::qWait(3 * TDockablePanel::SettleTime);
  const QImage Window = Main.grab().toImage();
  const QRect Screen = Main.screen()->geometry();
  for (TFrameViewer* Frame : {Main.ViewerMain(), Main.ViewerExtra1()}) {
    SCOPED_TRACE(Frame->Name().toStdString());
    QWidget* View = Frame->Viewer();
    ASSERT_TRUE(View->isVisible());
    // The compass's corner of the view, as the view draws it: wholly in what the view shows,
    // in its window and on the screen.
    const QRect Compass(View->width() - 56, 0, 56, 56);
    EXPECT_TRUE((QRegion(Compass) - View->visibleRegion()).isEmpty());
    const QPoint At = View->mapTo(&Main, Compass.topLeft());
    ASSERT_TRUE(Window.rect().contains(QRect(At, Compass.size())));
    EXPECT_TRUE(Screen.contains(QRect(View->mapToGlobal(Compass.topLeft()), Compass.size())));
    const QImage Drawn = View->grab(Compass).toImage();
    int Different = 0;
    for (int Y = 0; Y < Compass.height(); ++Y)
      for (int X = 0; X < Compass.width(); ++X)
        Different += Window.pixel(At.x() + X, At.y() + Y) != Drawn.pixel(X, Y);
    EXPECT_EQ(Different, 0);
    // The needle stands in the middle of that corner: the view draws by the width it shows.
    int Red = 0;
    double SumX = 0;
    for (int Y = 0; Y < Compass.height(); ++Y)
      for (int X = 0; X < Compass.width(); ++X)
        if (Window.pixelColor(At.x() + X, At.y() + Y) == QColor(200, 0, 0)) {
          ++Red;
          SumX += X;
        }
    ASSERT_GT(Red, 20);
    EXPECT_NEAR(SumX / Red, Compass.width() / 2.0, 1.5);
    const QRect OnScreen(View->mapToGlobal(Compass.topLeft()), Compass.size());
    for (const QDockWidget* Panel : Main.findChildren<QDockWidget*>()) {
      if (Panel->isVisible() && Panel->isFloating()) {
        EXPECT_FALSE(Panel->frameGeometry().intersects(OnScreen)) << Panel->objectName().toStdString();
      }
    }
  }
  EXPECT_FALSE(SaveWidgetPicture(Main, QStringLiteral("FormHarvex4Main-compasses")).isEmpty());
}

// A window made wider gives the side panels back the width a narrow one took from them: their
// content never sticks out of its dock, which cut off the additional view's right edge with its
// compass until some later layout pass.
TEST_F(MainWindowWorldTest, SidePanelsWidenedWithTheWindowShowTheirWholeContent) {
  TFormHarvex4Main& Main = StartOnWorldChart();
  if (HasFatalFailure()) return;
  Main.Docking()->SetShow(TDockPanel::ViewerExtra1, true);
  QTest::qWait(3 * TDockablePanel::SettleTime);
  for (const QSize Size : {QSize(1920, 1040), QSize(800, 600), QSize(1366, 740)}) {
    SCOPED_TRACE(Size.width());
    Main.resize(Size);
    // The end of the sailor's resize, before any later turn of the event loop.
    Main.Docking()->WMExitSizeMove();
    int Docked = 0;
    for (QDockWidget* W : Main.findChildren<QDockWidget*>()) {
      if (!W->isVisible() || W->isFloating() || !W->widget()) continue;
      const Qt::DockWidgetArea Area = Main.dockWidgetArea(W);
      if (Area != Qt::LeftDockWidgetArea && Area != Qt::RightDockWidgetArea) continue;
      ++Docked;
      const QRect Client(W->widget()->mapTo(W, QPoint(0, 0)), W->widget()->size());
      EXPECT_TRUE(W->rect().contains(Client)) << W->objectName().toStdString();
    }
    EXPECT_EQ(Docked, 2);
    QWidget* View = Main.ViewerExtra1()->Viewer();
    EXPECT_LE(View->mapTo(Main.DockablePanelViewerExtra1(), QPoint(View->width(), 0)).x(),
              Main.DockablePanelViewerExtra1()->width());
  }
  EXPECT_FALSE(SaveWidgetPicture(*Main.DockablePanelViewerExtra1(), QStringLiteral("FormHarvex4Main-extraviewer")).isEmpty());
}
