// Backup and restore of the user's data through a navigation environment: what a restore brings
// back is compared, item by item, with what the backup was made of.

#include <exchange/UserDataBackup.h>

#include <exchange/FrmBackup.h>

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "ZipFixture.h"
#include "support/EventWait.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// The restore dialog's look at the last backup has come back (the create dialog's contents are
// known from the start).
bool Looked(const TFormBackup& F) {
  // Returns WaitUntil's result for the contents state becoming Known, so false means the look did
  // not finish within WaitUntil's wait.
  return WaitUntil([&F] { return F.ContentsKnown() == TFormBackup::TContentsKnown::Known; });
}

// MD5 of the file's bytes as hex text, used to tell whether two files' contents match.
QString Hash(const QString& File) {
  return QString::fromLatin1(QCryptographicHash::hash(ReadFileBytes(File), QCryptographicHash::Md5).toHex());
}

// Every file below Folder (but Skip) with its bytes' hash, relative names.
QStringList FilesBelow(const QString& Folder, const QString& Skip = {}) {
  // Hidden and system files are included and subfolders searched. Skip is matched against the
  // iterator's full path, so it must begin with Folder as given. Each entry is the relative name,
  // a blank and the hash, and sorting makes the list independent of directory order.
  QStringList Files;
  QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString F = It.next();
    if (!Skip.isEmpty() && F.startsWith(Skip)) continue;
    Files << QDir(Folder).relativeFilePath(F) + u' ' + Hash(F);
  }
  Files.sort();
  return Files;
}

class TUserDataBackupTest : public TNavEnvTest {
 protected:
  void SetUp() override {
    TNavEnvTest::SetUp();
    // Backups, logbook attachment sources and hand-made containers are written in this folder
    // under FHome.
    FWork = FHome + QStringLiteral("/work/");
    QDir().mkpath(FWork);
  }

  // A new environment on the same user folder. std::make_unique builds it before the assignment
  // drops the previous one, so the callers here reset FEnv first; FReopened lets tests count the
  // reopens.
  void Reopen() {
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    ++FReopened;
  }
  // The hooks handed to RestoreUserBackup: Close stops the environment for the restore and drops
  // it, Reopen builds a new one, and Refresh only counts. Tests can then see that each step ran
  // once.
  TRestoreSteps Steps() {
    TRestoreSteps S;
    S.Close = [this] {
      StopForRestore(*FEnv);
      FEnv.reset();
    };
    S.Reopen = [this] { Reopen(); };
    S.Refresh = [this] { ++FRefreshed; };
    return S;
  }

  // A bit of everything the user keeps.
  void MakeUserData() {
    // Five waypoints at 54.0 to 54.4 degrees north, the first three in the group Harbours. One
    // stored route has a plan of four points with a start time and reversed direction, and there
    // are two track files of 50 points and a logbook entry with two file attachments. One route
    // profile, two waypoint profiles and two chart collections, each part saved; any error stops
    // the test with its text.
    IKvError* E = nullptr;
    IWaypointDatabase* D = FEnv->UserDatabase;
    IWaypointGroup* Group = D->AddGroup(E);
    SetWaypointItemName(Group, QStringLiteral("Harbours"), E);
    for (int I = 0; I < 5; ++I) {
      IWaypoint* W = D->AddWaypoint({(54 + I * 0.1) * M_PI / 180, 10 * M_PI / 180, 0}, nullptr, E);
      SetWaypointItemName(W, QStringLiteral("Buoy %1").arg(I), E);
      if (I < 3) Group->AddWaypoint(W, E);
    }
    IWaypointRoute* Stored = D->AddRoute(E);
    SetWaypointItemName(Stored, QStringLiteral("Round the island"), E);
    INavRoute* Plan = FEnv->RoutePlannerManager->AddRoute(Stored, E);
    ASSERT_TRUE(Plan) << Why(E);
    // The plan carries the start time and direction, and Describe finds it again through FindRoute
    // on the stored route.
    for (int I = 0; I < 4; ++I) Plan->AddPoint({54 * M_PI / 180 + I * 1e-3, 10.2 * M_PI / 180, 0}, 100, E);
    Plan->SetStartTime(46000.25);
    Plan->SetDirectionNormal(false);
    ASSERT_EQ(E, nullptr) << Why(E);

    for (int T = 0; T < 2; ++T) {
      TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
      Track->SetName(QStringLiteral("Trip %1").arg(T).toStdString());
      for (int P = 0; P < 50; ++P) Track->AddPoint(46000 + P / 1440.0, {0.94 + P * 1e-5, 0.17 + T * 1e-3}, E);
      // Tracks are the files Trip 0.trk and Trip 1.trk in the tracks folder, which Describe
      // compares by hash.
      Track->SaveToFile((FEnv->TracksFolder + QStringLiteral("Trip %1.trk").arg(T)).toStdString(), E);
    }
    ASSERT_EQ(E, nullptr) << Why(E);

    TKvPtr<INavLogbook> Book = CreateNavLogbook(FEnv->LogbookFolder, 60, E, 46000.5);
    ASSERT_TRUE(Book) << Why(E);
    SetNavLogbookName(Book.get(), QStringLiteral("Summer cruise"));
    INavLogbookEntry* Entry =
        AddLogbookEntry(Book.get(), QStringLiteral("Left harbour"), QStringLiteral("Wind SW 4"), NavLogbookKindManual,
                        nullptr, false, false);
    QImage Photo(40, 30, QImage::Format_RGB32);
    Photo.fill(Qt::darkCyan);
    // The attachments start as files in FWork. Describe hashes files of the same names beside the
    // logbook file, so a restore must bring back their bytes.
    const QString PhotoFile = FWork + QStringLiteral("Harbour.png");
    ASSERT_TRUE(Photo.save(PhotoFile));
    ASSERT_TRUE(WriteFileBytes(FWork + QStringLiteral("Crew list.txt"), "Anna, Ben"));
    AddLogbookEntryFile(Entry, PhotoFile, QStringLiteral("The harbour"), E);
    AddLogbookEntryFile(Entry, FWork + QStringLiteral("Crew list.txt"), QStringLiteral("Crew"), E);
    Book->Save(E);
    ASSERT_EQ(E, nullptr) << Why(E);

    FEnv->RTEProfiles->AddProfile("Route table");
    FEnv->WPTProfiles->AddProfile("Marinas");
    FEnv->WPTProfiles->AddProfile("Anchorages");
    IZRC2ChartCollectionManager* Collections = FEnv->InstalledCharts->CollectionManager();
    const TGUID Chart = KvCreateGUID();
    // Coast holds one chart with a fresh GUID and Empty holds none, so the collections' chart
    // counts differ.
    Collections->CreateCollection("Coast")->AddChart(&Chart);
    Collections->CreateCollection("Empty");
    Collections->Save(E);
    FEnv->RTEProfiles->Save(E);
    FEnv->WPTProfiles->Save(E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }

  // Everything the user keeps, as text: compared before and after.
  QStringList Describe() const {
    // One line per waypoint with its GUID and 15-digit coordinates, and per group with its member
    // count. One per route, with its plan's start and direction (-1 and false without a plan), and
    // per track file with its hash. One per logbook, entry and attachment, per added profile, and
    // per collection with its chart count. Sorting makes lists comparable whatever order the
    // stores return.
    QStringList L;
    const IWaypointDatabase* D = FEnv->UserDatabase;
    for (int32_t I = 0; I < D->GetWaypointCount(); ++I) {
      const IWaypoint* W = D->GetWaypoint(I);
      L << QStringLiteral("waypoint %1 %2 %3 %4")
               .arg(GetWaypointItemName(W), GUIDToStr(W->GetGUID()))
               .arg(W->GetLatitude(), 0, 'g', 15)
               .arg(W->GetLongitude(), 0, 'g', 15);
    }
    for (int32_t I = 0; I < D->GetGroupCount(); ++I)
      L << QStringLiteral("group %1 %2").arg(GetWaypointItemName(D->GetGroup(I))).arg(D->GetGroup(I)->GetWaypointCount());
    for (int32_t I = 0; I < D->GetRouteCount(); ++I) {
      IWaypointRoute* R = D->GetRoute(I);
      const INavRoute* Plan = FEnv->RoutePlannerManager->FindRoute(R);
      L << QStringLiteral("route %1 %2 points, start %3, normal %4")
               .arg(GetWaypointItemName(R))
               .arg(R->GetPointCount())
               .arg(Plan ? Plan->GetStartTime() : -1.0, 0, 'g', 12)
               .arg(Plan && Plan->IsDirectionNormal());
    }
    for (const QString& F : FilesBelow(FEnv->TracksFolder)) L << QStringLiteral("track ") + F;
    QStringList Books;
    FindFilesForTest(FEnv->LogbookFolder, Books);
    for (const QString& F : Books) {
      IKvError* E = nullptr;
      TKvPtr<INavLogbook> Book = LoadNavLogbookFromFile(F, 0, E);
      // A logbook that does not load is listed as unreadable rather than failing, so the
      // comparison shows which file broke.
      if (!Book) {
        L << QStringLiteral("logbook unreadable ") + F;
        continue;
      }
      L << QStringLiteral("logbook %1 %2 entries").arg(GetNavLogbookName(Book.get())).arg(Book->GetEntryCount());
      for (int32_t I = 0; I < Book->GetEntryCount(); ++I) {
        const INavLogbookEntry* Entry = Book->GetEntry(I);
        L << QStringLiteral("entry %1 %2").arg(GetLogbookEntryName(Entry), GetLogbookEntryInfo(Entry));
        for (int32_t A = 0; A < Entry->GetLinkCount(); ++A) {
          int32_t Kind = 0;
          QString Target, Description;
          GetLogbookEntryAttachment(Entry, A, Kind, Target, Description);
          // Only the target's file name is kept; the file hashed is the one of that name beside
          // the logbook file.
          const QString File = QFileInfo(F).absolutePath() + u'/' + QFileInfo(Target).fileName();
          L << QStringLiteral("attachment %1 %2 %3").arg(QFileInfo(Target).fileName(), Description, Hash(File));
        }
      }
    }
    for (const auto* M : {FEnv->RTEProfiles.get(), FEnv->WPTProfiles.get()}) {
      for (int32_t I = 0; I < M->GetCount(); ++I) {
        // The default profile is skipped, so only profiles the tests add are listed; 1 marks route
        // profiles and 2 waypoint profiles.
        if (M->GetProfile(I) == M->GetDefaultProfile()) continue;
        KvString Name;
        M->GetProfile(I)->GetName(&Name);
        L << QStringLiteral("profile %1 %2").arg(M == FEnv->RTEProfiles.get() ? 1 : 2).arg(KvStrToString(&Name));
      }
    }
    const IZRC2ChartCollectionManager* C = FEnv->InstalledCharts->CollectionManager();
    for (int32_t I = 0; I < C->GetCount(); ++I) {
      KvString Name;
      C->GetCollection(I)->GetName(&Name);
      L << QStringLiteral("collection %1 %2").arg(KvStrToString(&Name)).arg(C->GetCollection(I)->GetChartCount());
    }
    L.sort();
    return L;
  }

  // Every Logbook.hvlb below Folder, sorted, each one a logbook's file for LoadNavLogbookFromFile.
  static void FindFilesForTest(const QString& Folder, QStringList& Files) {
    QDirIterator It(Folder, {QStringLiteral("Logbook.hvlb")}, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) Files << It.next();
    Files.sort();
  }

  // Changes to every kind, so that a restore has something to undo.
  void ChangeEverything() {
    // Every change shows in Describe. Waypoint 0 is renamed and a waypoint added, and the plan's
    // start moves. Trip 0.trk is removed and New.trk added with bytes that are no track, the
    // Marinas profile deleted, the Later collection added, and an entry Arrived added to the one
    // logbook.
    IKvError* E = nullptr;
    IWaypointDatabase* D = FEnv->UserDatabase;
    SetWaypointItemName(D->GetWaypoint(0), QStringLiteral("Renamed"), E);
    D->AddWaypoint({0.9, 0.2, 0}, nullptr, E);
    FEnv->RoutePlannerManager->GetRoute(0)->SetStartTime(46100);
    ASSERT_EQ(E, nullptr) << Why(E);
    ASSERT_TRUE(QFile::remove(FEnv->TracksFolder + QStringLiteral("Trip 0.trk")));
    ASSERT_TRUE(WriteFileBytes(FEnv->TracksFolder + QStringLiteral("New.trk"), "not a track"));
    FEnv->WPTProfiles->Delete(FEnv->WPTProfiles->FindProfile("Marinas"));
    FEnv->WPTProfiles->Save(E);
    FEnv->InstalledCharts->CollectionManager()->CreateCollection("Later");
    FEnv->InstalledCharts->CollectionManager()->Save(E);
    QStringList Books;
    FindFilesForTest(FEnv->LogbookFolder, Books);
    ASSERT_EQ(Books.size(), 1);
    TKvPtr<INavLogbook> Book = LoadNavLogbookFromFile(Books[0], 0, E);
    ASSERT_TRUE(Book) << Why(E);
    AddLogbookEntry(Book.get(), QStringLiteral("Arrived"), QString(), NavLogbookKindManual, nullptr, false, false);
    Book->Save(E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }

  // Folder under FHome for backups and attachment sources, ending with a slash.
  QString FWork;
  // Counts of the Reopen and Refresh steps that ran.
  int FReopened = 0;
  int FRefreshed = 0;
};

// The six kinds MakeUserData covers. NavBackupPolars is not among them, unlike NavBackupAll in the
// polar tests.
constexpr int32_t Everything = NavBackupDatabase | NavBackupTracks | NavBackupLogbooks | NavBackupCollections |
                               NavBackupRouteProfiles | NavBackupWaypointProfiles;

TEST_F(TUserDataBackupTest, RestoreBringsBackWhatTheBackupHeld) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  const QStringList Before = Describe();
  // 18 lines: five waypoints, one group, one route, two tracks, one logbook, one entry, two
  // attachments, three profiles and two collections.
  ASSERT_EQ(Before.size(), 18) << Before.join(u'\n').toStdString();
  const QString File = FWork + QStringLiteral("Backup.hvbu");
  QString Error;
  // Made while everything is open, the route plan file included (in WAL mode).
  ASSERT_TRUE(QFileInfo::exists(FEnv->RoutePlansFile + QStringLiteral("-wal")));
  ASSERT_TRUE(WriteUserBackup(*FEnv, File, Everything, Error)) << Error.toStdString();
  // Making the backup changes nothing the user keeps.
  EXPECT_EQ(Describe(), Before);

  ASSERT_NO_FATAL_FAILURE(ChangeEverything());
  const QStringList Changed = Describe();
  ASSERT_NE(Changed, Before);

  // On success, Close, Reopen and Refresh each run once, and the environment is open again
  // afterwards.
  const TRestoreResult R = RestoreUserBackup(File, Everything, UserDataPlaces(*FEnv), Steps());
  ASSERT_TRUE(R.Restored) << R.Error.toStdString();
  ASSERT_TRUE(FEnv);
  EXPECT_EQ(FReopened, 1);
  EXPECT_EQ(FRefreshed, 1);
  EXPECT_EQ(Describe(), Before);

  // The previous data waits in the dated folder, whole.
  ASSERT_FALSE(R.AsideFolder.isEmpty());
  EXPECT_TRUE(R.AsideFolder.startsWith(KvUserDataFolder()));
  // The aside folder holds the data from before the restore under its usual names. New.trk, which
  // only ChangeEverything made, shows it is the changed data and not the backup's.
  for (const char* Name : {"Waypoints.db", "RoutePlans.db", "Tracks", "Logbooks", "Harvex 4.Collections",
                           "Harvex 4.ProfilesRTE", "Harvex 4.ProfilesWPT"})
    EXPECT_TRUE(QFileInfo::exists(R.AsideFolder + u'/' + QLatin1String(Name))) << Name;
  EXPECT_TRUE(QFileInfo::exists(R.AsideFolder + QStringLiteral("/Tracks/New.trk")));
  // No staging folder is left behind.
  EXPECT_EQ(QDir(KvUserDataFolder()).entryList({QStringLiteral(".restore-*")}, QDir::AllEntries | QDir::Hidden),
            QStringList());
}

TEST_F(TUserDataBackupTest, RestoreTakesOnlyTheChosenKinds) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  const QString File = FWork + QStringLiteral("Backup.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(*FEnv, File, Everything, Error)) << Error.toStdString();
  ASSERT_NO_FATAL_FAILURE(ChangeEverything());
  const QStringList Changed = Describe();
  // Only the tracks are asked for, though the backup holds everything.
  const TRestoreResult R = RestoreUserBackup(File, NavBackupTracks, UserDataPlaces(*FEnv), Steps());
  ASSERT_TRUE(R.Restored) << R.Error.toStdString();
  QStringList Expected;
  for (const QString& Line : Changed)
    if (!Line.startsWith(QStringLiteral("track "))) Expected << Line;
  QStringList Now = Describe();
  QStringList Tracks;
  for (const QString& Line : Now)
    if (Line.startsWith(QStringLiteral("track "))) Tracks << Line;
  Now.removeIf([](const QString& Line) { return Line.startsWith(QStringLiteral("track ")); });
  EXPECT_EQ(Now, Expected);
  // Sorted, a New.trk line would come before Trip 0. With two tracks and Trip 0 first, the tracks
  // folder holds exactly the backup's two tracks.
  EXPECT_EQ(Tracks.size(), 2);
  EXPECT_TRUE(Tracks[0].startsWith(QStringLiteral("track Trip 0.trk")));
}

// Makes Path impossible to move, for root too (an immutable inode), or by taking write permission
// from the folder (which a folder's rename needs). Undone by the destructor.
class TUnmovable {
 public:
  // Root passes permission checks, so only the immutable inode flag stops a rename there; other
  // users lose write permission on the folder instead. FDone tells whether either worked.
  explicit TUnmovable(const QString& Path) : FPath(Path) {
    if (geteuid() == 0) {
      // The descriptor stays open until the destructor, which needs it to clear the flag again.
      FFd = open(QFile::encodeName(Path).constData(), O_RDONLY | O_DIRECTORY);
      int Flags = 0;
      if (FFd >= 0 && ioctl(FFd, FS_IOC_GETFLAGS, &Flags) == 0) {
        Flags |= FS_IMMUTABLE_FL;
        FDone = ioctl(FFd, FS_IOC_SETFLAGS, &Flags) == 0;
      }
    } else {
      // Owner read and search only, with no write.
      FDone = QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
  }
  // With a descriptor, the immutable flag is cleared and the descriptor closed; otherwise owner
  // read, write and search are given back. This runs even when the constructor failed.
  ~TUnmovable() {
    if (FFd >= 0) {
      int Flags = 0;
      if (ioctl(FFd, FS_IOC_GETFLAGS, &Flags) == 0) {
        Flags &= ~FS_IMMUTABLE_FL;
        ioctl(FFd, FS_IOC_SETFLAGS, &Flags);
      }
      close(FFd);
    } else {
      QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
  }
  bool Done() const { return FDone; }

 private:
  QString FPath;
  int FFd = -1;
  bool FDone = false;
};

// Polar files travel in a backup: the folder comes back as the backup had it, as far as the route
// planner reads it (what came later goes aside; a file that is no polar table stays out and is
// told), and the route planner sails by the diagram again.
TEST_F(TUserDataBackupTest, PolarDiagramsInABackupAndBack) {
  // Before is taken with Cruiser.pol alone. notes.txt is added after it, so the backup holds it as
  // a second polar file, and leaving it out at restore makes the folder equal Before again.
  const QString Polar = TestDataPath(QStringLiteral("polars/Cruiser.pol"));
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Cruiser.pol"), ReadFileBytes(Polar)));
  const QStringList Before = FilesBelow(FEnv->PolarFolder);
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("notes.txt"), "sails: main, genoa"));
  const QString File = FWork + QStringLiteral("Polars.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(*FEnv, File, NavBackupPolars, Error)) << Error.toStdString();
  {
    IKvError* E = nullptr;
    // NavBackupModeContents opens the backup only to read what it holds; notes.txt counts as one
    // of its two polar files.
    const TKvPtr<INavBackup> Backup = BackupOpen(File, NavBackupModeContents, E);
    ASSERT_TRUE(Backup) << Why(E);
    EXPECT_EQ(Backup->GetContents(), NavBackupPolars);
    EXPECT_EQ(Backup->GetPolarCount(), 2);
  }
  ASSERT_TRUE(QFile::remove(FEnv->PolarFolder + QStringLiteral("Cruiser.pol")));
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Later.pol"), "TWA\\TWS 6\n90 5\n"));

  // All kinds are asked for, but the backup holds polars only, so only the polar folder is
  // replaced and no Waypoints.db goes aside.
  const TRestoreResult R = RestoreUserBackup(File, NavBackupAll, UserDataPlaces(*FEnv), Steps());
  ASSERT_TRUE(R.Restored) << R.Error.toStdString();
  EXPECT_EQ(FilesBelow(FEnv->PolarFolder), Before);
  EXPECT_TRUE(QFileInfo::exists(R.AsideFolder + QStringLiteral("/Polars/Later.pol")));
  EXPECT_FALSE(QFileInfo::exists(R.AsideFolder + QStringLiteral("/Waypoints.db")));
  ASSERT_EQ(R.LeftOut.size(), 1);
  EXPECT_TRUE(R.LeftOut[0].startsWith(QStringLiteral("notes.txt: "))) << R.LeftOut[0].toStdString();
  const IPolarDiagramList* List = FEnv->RoutePlannerManager->GetPolarDiagrams();
  ASSERT_EQ(List->GetCount(), 1);
  EXPECT_EQ(GetPolarDiagramName(List->GetDiagram(0)), QStringLiteral("Cruiser"));
}

// A crafted backup: a polar file far beyond any table, binary junk, and more tables than the
// route planner's folder list reads. None of those is restored, the tables the list reads are,
// and the message names each file left out with its reason.
TEST_F(TUserDataBackupTest, ABackupsPolarFilesAreRestoredOnlyWithinThePolarLimits) {
  // A real polar table, used for the oversized copy and for the many numbered copies.
  const QByteArray Table = ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")));
  // A table padded past the size limit with blank lines (which a reader would skip).
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Huge.pol"), Table + QByteArray(PolarMaxFileSize, '\n')));
  // A fixed 4096-byte pattern that is no polar table.
  QByteArray Junk(4096, Qt::Uninitialized);
  for (int I = 0; I < Junk.size(); ++I) Junk[I] = char((I * 7919 + 13) % 251);
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Junk.pol"), Junk));
  // The loop runs to PolarMaxFolderFiles inclusive, one file past the limit. Four-digit
  // zero-padded numbers make name order equal number order, so Boat0000 to Boat0999 are kept and
  // Boat1000 is the file left out.
  for (int I = 0; I <= PolarMaxFolderFiles; ++I)
    ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Boat%1.pol").arg(I, 4, 10, QLatin1Char('0')), Table));
  const QString File = FWork + QStringLiteral("Crafted.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(*FEnv, File, NavBackupPolars, Error)) << Error.toStdString();
  // The folder is emptied, so every file found afterwards came from the restore.
  ASSERT_TRUE(QDir(FEnv->PolarFolder).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(FEnv->PolarFolder));

  const TRestoreResult R = RestoreUserBackup(File, NavBackupAll, UserDataPlaces(*FEnv), Steps());
  ASSERT_TRUE(R.Restored) << R.Error.toStdString();
  const QStringList Restored = QDir(FEnv->PolarFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(Restored.size(), PolarMaxFolderFiles);
  EXPECT_EQ(Restored.front(), QStringLiteral("Boat0000.pol"));
  EXPECT_EQ(Restored.back(), QStringLiteral("Boat0999.pol"));
  // The three reasons come in name order here: Boat1000, Huge, Junk.
  ASSERT_EQ(R.LeftOut.size(), 3) << R.LeftOut.join(u'|').toStdString();
  EXPECT_EQ(R.LeftOut[0], QStringLiteral("Boat1000.pol: more than 1000 polar diagrams"));
  EXPECT_EQ(R.LeftOut[1], QStringLiteral("Huge.pol: larger than 1 MiB, not a polar table"));
  EXPECT_TRUE(R.LeftOut[2].startsWith(QStringLiteral("Junk.pol: "))) << R.LeftOut[2].toStdString();
  EXPECT_EQ(FEnv->RoutePlannerManager->GetPolarDiagrams()->GetCount(), PolarMaxFolderFiles);

  // TMessageAnswer records the message ShowRestoreResult shows. Its text must equal
  // RestoredText(R), which lists the files left out under a heading, one per CRLF-ended line.
  TMessageAnswer Answer;
  ShowRestoreResult(R);
  EXPECT_EQ(Answer.Text, RestoredText(R));
  EXPECT_TRUE(Answer.Text.contains(QStringLiteral("These files of the backup were not restored:\r\nBoat1000.pol: "
                                                  "more than 1000 polar diagrams\r\nHuge.pol: ")))
      << Answer.Text.toStdString();
}

TEST_F(TUserDataBackupTest, FailureHalfWayPutsThePreviousDataBack) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  const QString File = FWork + QStringLiteral("Backup.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(*FEnv, File, Everything, Error)) << Error.toStdString();
  ASSERT_NO_FATAL_FAILURE(ChangeEverything());
  const QStringList Changed = Describe();
  // The logbook folder is left out of the file comparison.
  const QStringList FilesBefore = FilesBelow(KvUserDataFolder(), KvUserDataFolder() + QStringLiteral("Logbooks"));

  // The database and the tracks are replaced before the logbook folder, which cannot be moved.
  QString Logbooks = FEnv->LogbookFolder;
  // LogbookFolder ends with a slash, and TUnmovable needs the folder's own path.
  Logbooks.chop(1);
  TRestoreResult R;
  {
    // The lock lives only for the restore, so the folder can be moved and read again before the
    // checks below.
    TUnmovable Lock(Logbooks);
    if (!Lock.Done()) GTEST_SKIP() << "this file system cannot make a folder unmovable";
    R = RestoreUserBackup(File, Everything, UserDataPlaces(*FEnv), Steps());
  }
  EXPECT_FALSE(R.Restored);
  EXPECT_TRUE(R.Error.contains(QStringLiteral("put back"))) << R.Error.toStdString();
  EXPECT_TRUE(R.Error.contains(QStringLiteral("Logbooks"))) << R.Error.toStdString();
  // Opened again (once after the failure), refreshed, and showing the data as it was.
  ASSERT_TRUE(FEnv);
  EXPECT_EQ(FReopened, 1);
  EXPECT_EQ(FRefreshed, 1);
  // The changed data the restore would have replaced is in place again.
  EXPECT_EQ(Describe(), Changed);
  // No aside folder is reported when the restore was undone.
  EXPECT_TRUE(R.AsideFolder.isEmpty());
  QStringList FilesAfter = FilesBelow(KvUserDataFolder(), KvUserDataFolder() + QStringLiteral("Logbooks"));
  // The databases' journals come and go with their connections; the data files are the same.
  const auto Data = [](QStringList Files) {
    Files.removeIf([](const QString& F) { return F.contains(QStringLiteral(".db")); });
    return Files;
  };
  EXPECT_EQ(Data(FilesAfter), Data(FilesBefore));
}

// A kill after any step of the switch (stopped there, the program's objects dropped as the kill
// would) and a start: the data is all the backup's or all as it was, never a mix, and no staging
// folder or marker stays. The runs go on until one is no longer stopped.
TEST_F(TUserDataBackupTest, ARestoreKilledAtAnyStepStartsWithAllOldOrAllNewData) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  // New is made first, from the original data, and Old after the changes, so each run restores Old
  // and then tries New.
  const QString Old = FWork + QStringLiteral("Old.hvbu");
  const QString New = FWork + QStringLiteral("New.hvbu");
  QString Error;
  ASSERT_TRUE(WriteUserBackup(*FEnv, New, Everything, Error)) << Error.toStdString();
  const QStringList NewData = Describe();
  ASSERT_NO_FATAL_FAILURE(ChangeEverything());
  // A backup takes only readable tracks.
  ASSERT_TRUE(QFile::remove(FEnv->TracksFolder + QStringLiteral("New.trk")));
  // Old is made after New.trk is removed, so OldData, read from the folders, matches what
  // restoring Old brings back.
  ASSERT_TRUE(WriteUserBackup(*FEnv, Old, Everything, Error)) << Error.toStdString();
  const QStringList OldData = Describe();
  ASSERT_NE(OldData, NewData);
  const QString User = KvUserDataFolder() + u'/';
  int Finished = 0, Undone = 0;
  // Stop is the step after which the next restore halts. 60 bounds the loop should the restore
  // never run out of steps.
  for (int Stop = 0;; ++Stop) {
    SCOPED_TRACE(Stop);
    ASSERT_LT(Stop, 60);
    // Each run starts from the old data.
    TRestoreResult Back = RestoreUserBackup(Old, Everything, UserDataPlaces(*FEnv), Steps());
    ASSERT_TRUE(Back.Restored) << Back.Error.toStdString();
    ASSERT_EQ(Describe(), OldData);
    TRestoreSteps Killed = Steps();
    bool Stopped = false;
    // Returns true only at step Stop and records that, so the restore halts there as a kill would.
    // Once Stop passes the last step nothing halts, and the loop ends.
    Killed.StopAfterStep = [&](int Step) { return Stopped = Step == Stop; };
    const TRestoreResult R = RestoreUserBackup(New, Everything, UserDataPlaces(*FEnv), Killed);
    if (!Stopped) {
      ASSERT_TRUE(R.Restored) << R.Error.toStdString();
      EXPECT_EQ(Describe(), NewData);
      break;
    }
    EXPECT_FALSE(R.Restored);
    // The program's objects go as a kill would drop them, and FinishInterruptedRestore runs as at
    // a start, before Reopen.
    FEnv.reset();
    const QString Message = FinishInterruptedRestore(User);
    Reopen();
    const QStringList After = Describe();
    EXPECT_TRUE(After == OldData || After == NewData) << After.join(u'\n').toStdString();
    // Data that came out new means this start completed the restore, and the message must say so.
    if (After == NewData) {
      ++Finished;
      EXPECT_TRUE(Message.startsWith(QStringLiteral("A restore of a backup was interrupted. It has now been completed.")))
          << Message.toStdString();
    } else {
      ++Undone;
    }
    EXPECT_EQ(QDir(User).entryList({QStringLiteral(".restore-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
  }
  // Killed before the marker the restore never happened; after it, it is finished.
  EXPECT_GE(Undone, 1);
  EXPECT_GE(Finished, 5);
}

// Staging folders of restores killed before their switch go at the next start; the user's own
// folders stay.
TEST_F(TUserDataBackupTest, TheStartRemovesStagingFoldersOfEarlierRuns) {
  // The staging folder holds a file, so removing it means removing its contents. The Before
  // restore folder is named like a restore's aside folder and must survive. With no interrupted
  // switch, the returned message is empty.
  const QString User = KvUserDataFolder() + u'/';
  ASSERT_TRUE(QDir().mkpath(User + QStringLiteral(".restore-AbC123/Tracks")));
  ASSERT_TRUE(WriteFileBytes(User + QStringLiteral(".restore-AbC123/Tracks/a.trk"), "staged"));
  ASSERT_TRUE(QDir().mkpath(User + QStringLiteral("Before restore 2026-01-01 10.00.00")));
  EXPECT_EQ(FinishInterruptedRestore(User), QString());
  EXPECT_FALSE(QFileInfo::exists(User + QStringLiteral(".restore-AbC123")));
  EXPECT_TRUE(QFileInfo::exists(User + QStringLiteral("Before restore 2026-01-01 10.00.00")));
}

TEST_F(TUserDataBackupTest, AnUnreadableBackupChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  const QStringList Before = Describe();
  const QString File = FWork + QStringLiteral("Broken.hvbu");
  // Bytes that begin like a zip archive but are not one.
  ASSERT_TRUE(WriteFileBytes(File, "PK\x03\x04 not really"));
  const TRestoreResult R = RestoreUserBackup(File, Everything, UserDataPlaces(*FEnv), Steps());
  EXPECT_FALSE(R.Restored);
  EXPECT_TRUE(R.Error.contains(QStringLiteral("has not been changed"))) << R.Error.toStdString();
  EXPECT_EQ(FReopened, 0);  // never closed
  EXPECT_EQ(Describe(), Before);
}

TEST_F(TUserDataBackupTest, NamesLeadingOutOfTheUserFolderWriteNothingOutside) {
  // A container made by hand: every stored name tries to climb out of its folder.
  const QString File = FWork + QStringLiteral("Hostile.hvbu");
  // The manifest's items use names with .., a leading slash and backslashes, both for the items
  // and for their files and archive entries.
  ASSERT_NO_FATAL_FAILURE(WriteZipFixture(File, {{"manifest.json", R"({"format": "Harvex backup", "version": 1,
    "contents": 37, "items": [
      {"kind": "NAVBACKUP_TRACK", "name": "../../Escaped", "files": [{"name": "../../../escaped.trk", "entry": "../t"}]},
      {"kind": "NAVBACKUP_LOGBOOK", "name": "../../../Escaped logbook", "files": [
        {"name": "../Logbook.hvlb", "entry": "/abs/l"}, {"name": "..\\..\\photo.jpg", "entry": "p"}]},
      {"kind": "NAVBACKUP_COLLECTION", "name": "..", "files": [{"name": "../../Harvex 4.Collections", "entry": "c"}]}
    ]})"}, {"../t", "track bytes"}, {"/abs/l", "logbook bytes"}, {"p", "picture bytes"}, {"c", "collection bytes"}}));

  // Everything outside the user data folder, as it is now.
  const QString Outside = FHome;
  // The user folder in canonical form, made relative to Outside, gives the prefix under which the
  // user folder's files appear.
  const QString User = QDir(KvUserDataFolder()).canonicalPath();
  const auto OutsideFiles = [&] {
    QStringList Files = FilesBelow(Outside);
    const QString Prefix = QDir(Outside).relativeFilePath(User) + u'/';
    Files.removeIf([&](const QString& F) { return F.startsWith(Prefix); });
    // The settings store changes with every environment; that it is the same store is enough.
    for (QString& F : Files)
      if (F.startsWith(QStringLiteral("config/"))) F = F.section(u' ', 0, -2);
    return Files;
  };
  const QStringList Before = OutsideFiles();
  // Only tracks and logbooks are asked for, so the collection item is not restored.
  const TRestoreResult R =
      RestoreUserBackup(File, NavBackupTracks | NavBackupLogbooks, UserDataPlaces(*FEnv), Steps());
  ASSERT_TRUE(R.Restored) << R.Error.toStdString();
  EXPECT_EQ(OutsideFiles(), Before);
  // The track keeps only its file name and lands in the tracks folder.
  EXPECT_EQ(FilesBelow(FEnv->TracksFolder), QStringList{QStringLiteral("escaped.trk ") + Hash(FEnv->TracksFolder + QStringLiteral("escaped.trk"))});
  QStringList Logbook = FilesBelow(FEnv->LogbookFolder);
  // section drops the last blank-separated part, the hash, and keeps names that contain blanks.
  for (QString& F : Logbook) F = F.section(u' ', 0, -2);
  // The logbook folder's name has its path separators replaced, giving _.._.._Escaped logbook, and
  // its files keep only their names, with backslashes treated as separators too.
  EXPECT_EQ(Logbook, (QStringList{QStringLiteral("_.._.._Escaped logbook/Logbook.hvlb"),
                                  QStringLiteral("_.._.._Escaped logbook/photo.jpg")}));
}

// Answers every message dialog while it lives, Yes where there is one and OK otherwise, and keeps
// their texts: for the actions, which ask and tell in turn.
class TAnswerEveryMessage {
 public:
  // Every 10 ms the timer looks at the active modal widget. For a message form it records the text
  // and then clicks Yes, or OK where there is no Yes. The timer fires only while an event loop
  // runs, which the actions' modal dialogs provide, and it stops when this object goes.
  TAnswerEveryMessage() {
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form) return;
      QPushButton* B = Form->Button(mbYes) ? Form->Button(mbYes) : Form->Button(mbOK);
      if (!B) return;
      Texts << Form->Message()->text();
      QTest::mouseClick(B, Qt::LeftButton);
    });
    FTimer.start(10);
  }
  QStringList Texts;

 private:
  QTimer FTimer;
};

TEST_F(TUserDataBackupTest, ActionsMakeABackupAndRestoreIt) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  const QStringList Before = Describe();
  IKvError* E = nullptr;
  // The backup folder setting points at FWork, so the dialog proposes a file there.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Backup"), QStringLiteral("BackupFolder"), FWork, E);
  ASSERT_EQ(E, nullptr);
  QString Made;
  // OnModal handles the next backup dialog, and Made is the folder and file name it proposes.
  OnModal<TFormBackup>([&Made](TFormBackup& F) {
    Made = F.Folder() + F.FileName();
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  {
    // The end message names the file made.
    TAnswerEveryMessage Told;
    ASSERT_TRUE(RunBackupAction(*FEnv));
    // Exactly one message: the end message.
    ASSERT_EQ(Told.Texts.size(), 1);
    EXPECT_TRUE(Told.Texts[0].contains(Made)) << Told.Texts[0].toStdString();
  }
  EXPECT_TRUE(QFileInfo(Made).isFile());
  ASSERT_NO_FATAL_FAILURE(ChangeEverything());

  // The restore dialog proposes the backup just made; its question and the outcome are answered.
  TAnswerEveryMessage Answers;
  // The restore dialog must finish looking at the last backup before its button is clicked.
  OnModal<TFormBackup>([](TFormBackup& F) {
    ASSERT_TRUE(Looked(F));
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  ASSERT_TRUE(RunRestoreAction(*FEnv, Steps()));
  EXPECT_EQ(Describe(), Before);
  // Two messages: the question before the restore, and the outcome, which names the aside folder.
  ASSERT_EQ(Answers.Texts.size(), 2) << Answers.Texts.join(u'|').toStdString();
  EXPECT_TRUE(Answers.Texts[0].startsWith(QStringLiteral("Restoring a backup means")));
  EXPECT_TRUE(Answers.Texts[1].startsWith(QStringLiteral("The backup has been restored.")));
  EXPECT_TRUE(Answers.Texts[1].contains(QStringLiteral("Before restore")));
}

// The polar diagrams have no box in the dialog: clicks on the other boxes must not leave them out of
// the backup nor out of its restore.
TEST_F(TUserDataBackupTest, PolarDiagramsGoWithBackupAndRestoreWhateverBoxIsClicked) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Cruiser.pol"),
                             ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Racer.pol"), "TWA\\TWS 6 12\n45 4.5 6\n90 5.5 7\n"));
  const QStringList Polars = FilesBelow(FEnv->PolarFolder);
  ASSERT_EQ(Polars.size(), 2);
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Backup"), QStringLiteral("BackupFolder"), FWork, E);
  ASSERT_EQ(E, nullptr);
  // "Chart collections" off and on again: all five boxes ticked as before.
  const auto OffAndOn = [](TFormBackup& F) {
    ASSERT_TRUE(Looked(F));
    QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
    QTest::mouseClick(F.CheckBoxBackupCollections(), Qt::LeftButton);
    ASSERT_TRUE(F.CheckBoxBackupCollections()->isChecked());
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  };
  QString Made;
  // OffAndOn drives this backup dialog and, later, the restore dialog in the same way.
  OnModal<TFormBackup>([&Made, &OffAndOn](TFormBackup& F) {
    Made = F.Folder() + F.FileName();
    OffAndOn(F);
  });
  {
    TAnswerEveryMessage Told;
    ASSERT_TRUE(RunBackupAction(*FEnv));
  }
  {
    const TKvPtr<INavBackup> Backup = BackupOpen(Made, NavBackupModeContents, E);
    ASSERT_TRUE(Backup) << Why(E);
    // The backup holds the polars, both files of them.
    EXPECT_EQ(Backup->GetContents() & NavBackupPolars, NavBackupPolars);
    EXPECT_EQ(Backup->GetPolarCount(), 2);
  }
  ASSERT_TRUE(QFile::remove(FEnv->PolarFolder + QStringLiteral("Cruiser.pol")));
  // Racer.pol now holds no table, so the restore must bring back the backup's bytes.
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Racer.pol"), "changed"));

  TAnswerEveryMessage Answers;
  OnModal<TFormBackup>(OffAndOn);
  ASSERT_TRUE(RunRestoreAction(*FEnv, Steps()));
  // The polar folder matches the backed-up files by name and hash.
  EXPECT_EQ(FilesBelow(FEnv->PolarFolder), Polars);
}

// A restore of logbooks only changes the logbooks: a polar diagram made since the backup stays
// where the route planner finds it, and nothing of the polar folder goes to the previous data.
TEST_F(TUserDataBackupTest, ARestoreOfLogbooksOnlyLeavesThePolarDiagrams) {
  ASSERT_NO_FATAL_FAILURE(MakeUserData());
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Cruiser.pol"),
                             ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  const QStringList Before = Describe();
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Backup"), QStringLiteral("BackupFolder"), FWork, E);
  ASSERT_EQ(E, nullptr);
  OnModal<TFormBackup>([](TFormBackup& F) { QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton); });
  {
    TAnswerEveryMessage Told;
    ASSERT_TRUE(RunBackupAction(*FEnv));
  }
  ASSERT_NO_FATAL_FAILURE(ChangeEverything());
  ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + QStringLiteral("Racer.pol"), "TWA\\TWS 6 12\n45 4.5 6\n90 5.5 7\n"));
  const QStringList Polars = FilesBelow(FEnv->PolarFolder);
  ASSERT_EQ(Polars.size(), 2);
  // Expected is today's data apart from the logbooks, plus the logbook, entry and attachment lines
  // from Before.
  QStringList Expected;
  for (const QString& Line : Describe())
    if (!Line.startsWith(QStringLiteral("logbook ")) && !Line.startsWith(QStringLiteral("entry ")) &&
        !Line.startsWith(QStringLiteral("attachment ")))
      Expected << Line;
  for (const QString& Line : Before)
    if (Line.startsWith(QStringLiteral("logbook ")) || Line.startsWith(QStringLiteral("entry ")) ||
        Line.startsWith(QStringLiteral("attachment ")))
      Expected << Line;
  Expected.sort();

  TAnswerEveryMessage Answers;
  OnModal<TFormBackup>([](TFormBackup& F) {
    ASSERT_TRUE(Looked(F));
    // Unticking the four other boxes leaves the logbooks as the only contents.
    for (QCheckBox* B : {F.CheckBoxBackupDatabase(), F.CheckBoxBackupTracks(), F.CheckBoxBackupCollections(),
                         F.CheckBoxBackupProfiles()})
      B->click();
    EXPECT_EQ(F.Contents(), NavBackupLogbooks);
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  ASSERT_TRUE(RunRestoreAction(*FEnv, Steps()));
  EXPECT_EQ(Describe(), Expected);
  EXPECT_EQ(FilesBelow(FEnv->PolarFolder), Polars);
  const QDir User(KvUserDataFolder());
  // One aside folder, holding only Logbooks, so nothing of the polar folder went aside.
  const QStringList Aside = User.entryList({QStringLiteral("Before restore*")}, QDir::Dirs);
  ASSERT_EQ(Aside.size(), 1);
  EXPECT_EQ(QDir(User.filePath(Aside[0])).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Logbooks")});
  // The route planner offers the new diagram.
  const IPolarDiagramList* List = FEnv->RoutePlannerManager->GetPolarDiagrams();
  QStringList Names;
  for (int32_t I = 0; I < List->GetCount(); ++I) Names << GetPolarDiagramName(List->GetDiagram(I));
  Names.sort();
  EXPECT_EQ(Names, (QStringList{QStringLiteral("Cruiser"), QStringLiteral("Racer")}));

  // A restore of everything brings the polar folder back as the backup had it.
  OnModal<TFormBackup>([](TFormBackup& F) {
    ASSERT_TRUE(Looked(F));
    QTest::mouseClick(F.ButtonBackup(), Qt::LeftButton);
  });
  ASSERT_TRUE(RunRestoreAction(*FEnv, Steps()));
  EXPECT_EQ(Describe(), Before);
  // A full restore replaces the polar folder: Racer.pol, made after the backup, goes, and only
  // Cruiser.pol stays.
  EXPECT_EQ(FilesBelow(FEnv->PolarFolder), Polars.filter(QStringLiteral("Cruiser.pol ")));
  List = FEnv->RoutePlannerManager->GetPolarDiagrams();
  ASSERT_EQ(List->GetCount(), 1);
  EXPECT_EQ(GetPolarDiagramName(List->GetDiagram(0)), QStringLiteral("Cruiser"));
}

}  // namespace
