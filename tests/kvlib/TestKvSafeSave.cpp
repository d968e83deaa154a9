// Saves onto a full file system: every kind of file replaced whole keeps its old contents when the
// new ones cannot be written, and the failure is told (as a full disk, in the user's language,
// where the disk is really full).

#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One kind of saved file: Save writes it in Folder with its contents of round Round (0 the
// first) and returns its name, or "" with Error set.
struct TSavedKind {
  const char* Name;
  std::function<QString(const QString& Folder, int Round, QString& Error)> Save;
};

QString ErrorOf(IKvError* E) { return E ? QString::fromStdString(Why(E)) : QString(); }

const TSavedKind Kinds[] = {
    {"Logbook",
     [](const QString& Folder, int Round, QString& Error) {
       IKvError* E = nullptr;
       QDirIterator Found(Folder, {QStringLiteral("Logbook.hvlb")}, QDir::Files, QDirIterator::Subdirectories);
       TKvPtr<INavLogbook> B(Round == 0 ? NavLogbookCreate(Folder.toStdString(), 46000, 60, nullptr, E)
                                        : NavLogbookLoadFromFile(Found.next().toStdString(), 60, nullptr, E));
       if (!B) {
         Error = ErrorOf(E);
         return QString();
       }
       const QString File = QString::fromStdString(std::string(B->GetFileName()->View()));
       for (int I = 0; I < 20; ++I)
         B->AddEntry(QStringLiteral("Entry %1 of round %2").arg(I).arg(Round).toStdString(), "Wind SW 4",
                     NavLogbookKindManual, nullptr, false, false);
       B->Save(E);
       Error = ErrorOf(E);
       return File;
     }},
    {"Track",
     [](const QString& Folder, int Round, QString& Error) {
       IKvError* E = nullptr;
       TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
       T->SetName(QStringLiteral("Round %1").arg(Round).toStdString());
       for (int P = 0; P < 200 + Round * 50; ++P) T->AddPoint(46000 + P / 1440.0, {0.94 + P * 1e-5, 0.17}, E);
       const QString File = Folder + QStringLiteral("/Trip.trk");
       T->SaveToFile(File.toStdString(), E);
       Error = ErrorOf(E);
       return File;
     }},
    {"TextFormatProfiles",
     [](const QString& Folder, int Round, QString& Error) {
       IKvError* E = nullptr;
       TKvPtr<ITxtFormatProfileManager> M(TxtFormatProfileManagerCreateEmpty());
       const QString File = Folder + QStringLiteral("/Harvex 4.ProfilesWPT");
       M->SetFileName(File.toStdString());
       for (int I = 0; I <= 10 + Round; ++I) M->AddProfile(QStringLiteral("Profile %1").arg(I).toStdString());
       M->Save(E);
       Error = ErrorOf(E);
       return File;
     }},
    {"ChartCollections",
     [](const QString& Folder, int Round, QString& Error) {
       IKvError* E = nullptr;
       TKvPtr<IZRC2ChartCollectionManager> M(ZRC2ChartCollectionManagerCreateEmpty());
       const QString File = Folder + QStringLiteral("/Harvex 4.Collections");
       M->SetFileName(File.toStdString());
       for (int I = 0; I <= 10 + Round; ++I) {
         IZRC2ChartCollection* C = M->CreateCollection(QStringLiteral("Coast %1").arg(I).toStdString());
         for (int Chart = 0; Chart < 20; ++Chart) {
           const TGUID G = KvCreateGUID();
           C->AddChart(&G);
         }
       }
       M->Save(E);
       Error = ErrorOf(E);
       return File;
     }},
    {"PolarDiagram",
     [](const QString& Folder, int Round, QString& Error) {
       // The second round's table is put beside the file in the first round, while there is room.
       const QString Racer = Folder + QStringLiteral("/Racer.txt");
       if (Round == 0 && !WriteFileBytes(Racer, "TWA\\TWS 6 10\n52 5.5 6.5\n90 6.5 7.5\n")) {
         Error = QStringLiteral("cannot write the second table");
         return QString();
       }
       IKvError* E = nullptr;
       TKvPtr<IPolarDiagram> D(NavPolarDiagramCreate());
       D->LoadFromFile((Round == 0 ? TestDataPath(QStringLiteral("polars/Cruiser.pol")) : Racer).toStdString(), E);
       const QString File = Folder + QStringLiteral("/Boat.spd");
       if (!E) D->SaveToFile(File.toStdString(), E);
       Error = ErrorOf(E);
       return File;
     }},
};

class KvSafeSave : public TKvLibTest, public ::testing::WithParamInterface<TSavedKind> {};

// Saved once, then again onto a disk with no room: the failure is told and the first file stays
// byte for byte, with nothing beside it.
TEST_P(KvSafeSave, AFullDiskKeepsTheOldFile) {
  const TSavedKind& Kind = GetParam();
  TSmallFileSystem Small(256 * 1024);
  QTemporaryDir Plain;
  const QString Folder = Small.Mounted() ? Small.Path() : Plain.path();
  QString Error;
  const QString File = Kind.Save(Folder, 0, Error);
  ASSERT_EQ(Error, QString());
  const QByteArray Old = ReadFileBytes(File);
  ASSERT_GT(Old.size(), 0);
  const QString Own = QFileInfo(File).absolutePath();
  const QStringList Before = QDir(Own).entryList(QDir::Files | QDir::Hidden);
  {
    std::unique_ptr<TFileSizeLimit> Limit;
    if (Small.Mounted()) {
      ASSERT_EQ(Small.Fill(0), 0);
    } else {
      // Without a file system of its own, writes past a few bytes fail in the kernel instead.
      Limit = std::make_unique<TFileSizeLimit>(64);
    }
    Kind.Save(Folder, 1, Error);
  }
  EXPECT_NE(Error, QString());
  if (Small.Mounted()) {
    EXPECT_TRUE(Error.contains(QStringLiteral("The disk is full."))) << Error.toStdString();
  }
  EXPECT_EQ(ReadFileBytes(File), Old);
  QStringList After = QDir(Own).entryList(QDir::Files | QDir::Hidden);
  After.removeAll(QStringLiteral(".filler"));
  EXPECT_EQ(After, Before);
  // With room again the same save goes through.
  Small.Empty();
  if (Small.Mounted()) {
    Kind.Save(Folder, 1, Error);
    EXPECT_EQ(Error, QString());
    EXPECT_NE(ReadFileBytes(File), Old);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KvSafeSave, ::testing::ValuesIn(Kinds),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The buffer of a small file reaches the disk only when it is flushed at the end: that failure,
// which QSaveFile's commit alone lets pass, keeps the old file.
TEST(KvSafeFile, AFailedFinalFlushKeepsTheOldFile) {
  TSmallFileSystem Small(64 * 1024);
  QTemporaryDir Plain;
  const QString Folder = Small.Mounted() ? Small.Path() : Plain.path();
  const QString File = Folder + QStringLiteral("/notes.txt");
  ASSERT_EQ(KvSaveFileWhole(File, "old notes"), QString());
  TKvSafeFile Save(File);
  ASSERT_TRUE(Save.Open());
  // Small enough to stay in the device's buffer until the commit.
  ASSERT_TRUE(Save.Write(QByteArray(1000, 'n')));
  std::unique_ptr<TFileSizeLimit> Limit;
  if (Small.Mounted()) Small.Fill(0);
  else Limit = std::make_unique<TFileSizeLimit>(100);
  EXPECT_FALSE(Save.Commit());
  Limit.reset();
  EXPECT_NE(Save.ErrorString(), QString());
  EXPECT_EQ(ReadFileBytes(File), QByteArray("old notes"));
}

TEST(KvSafeFile, TheFullDiskIsToldInTheUsersLanguage) {
  TSmallFileSystem Small(64 * 1024);
  if (!Small.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
  TLanguageScope German(3);
  Small.Fill(0);
  const QString Why = KvSaveFileWhole(Small.Path() + QStringLiteral("/x"), QByteArray(50000, 'x'));
  EXPECT_EQ(Why, QStringLiteral("Der Datenträger ist voll."));
}

}  // namespace
