/*
 * Checks how THarvex4NavEnv turns water almanacs, installed by running the AlmanacManager program
 * as a child process, into a read-only waypoint database with one group per almanac and one entry
 * file per waypoint. Each test writes fixture almanacs into the publisher folder of the test home,
 * installs or removes them with the program, then calls Start to build a fresh environment and
 * inspects the database, its groups, the entry files and the saved database file. A group's GUID
 * shows whether a start rebuilt it, and file bytes and modification times show whether a start
 * wrote anything. Start drops the previous environment before building the next, and TearDown
 * drops it before the base fixture's own teardown.
 */
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvWaterAlmanacs.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/AlmanacFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <numbers>

namespace {

// Waypoint positions are compared in radians: 52 degrees times Deg is about 0.9076.
constexpr double Deg = std::numbers::pi / 180;
// The GUID the almanac database must report, checked against Db->GetGUID() after the first start.
constexpr TGUID AlmanacGuid = {0x04AE4389, 0x9084, 0x452A, {0xAA, 0x33, 0x7A, 0x1E, 0x0E, 0xEB, 0x38, 0x3F}};

// Almanacs installed with the almanac installer, and the environment started on them.
class TNavEnvAlmanacTest : public TKvLibTest {
 protected:
  // The environment holds the almanac database and its files, so it is released before the base
  // fixture tears down.
  void TearDown() override {
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  // For Base "Coast" this gives FHome + "/publisher/Coast.almanac"; the same publisher folder is
  // expected later as the only picture folder and as the root of the picture paths.
  QString AlmanacFile(const QString& Base) const {
    return FHome + QStringLiteral("/publisher/") + Base + QStringLiteral(".almanac");
  }

  // Runs the installer; its exit code.
  static int Tool(const QStringList& Args) {
    // Waits at most 60000 ms; a timeout gives -1, which fails the callers' ASSERT_EQ against 0. A
    // non-zero exit also adds a failure with the program's error output, so the test of refused
    // commands, which expects non-zero codes, starts its own QProcess instead.
    QProcess P;
    P.start(TestBinPath(QStringLiteral("AlmanacManager")), Args);
    if (!P.waitForFinished(60000)) return -1;
    if (P.exitCode() != 0) ADD_FAILURE() << P.readAllStandardError().toStdString();
    return P.exitCode();
  }

  // The old environment is reset before the new one is built, so two environments never have the
  // same database and entry files open at once; only the user data folder is set in the
  // parameters.
  void Start() {
    FEnv.reset();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
  }

  // AlmanacFolder is joined to Base directly, so it must end in a separator, as the paths built
  // below ("Coast/Entries_...") also assume; names come sorted so the result compares with a fixed
  // QStringList.
  QStringList EntryFiles(const QString& Base) const {
    return QDir(FEnv->AlmanacFolder + Base).entryList(QDir::Files, QDir::Name);
  }

  // A group is found by its name, "Jachthavenvoorzieningen " followed by the almanac title;
  // nullptr when no database exists or no group has that name, which lets tests assert that a
  // group is gone.
  IWaypointGroup* Group(const QString& Title) const {
    int32_t Index = -1;
    if (!FEnv->AlmanacDatabase ||
        !FindWaypointGroupByName(FEnv->AlmanacDatabase, QStringLiteral("Jachthavenvoorzieningen ") + Title, Index))
      return nullptr;
    return FEnv->AlmanacDatabase->GetGroup(Index);
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
};

// With no almanac installed, a start neither opens a database nor creates the almanac folder.
TEST_F(TNavEnvAlmanacTest, NothingInstalledCreatesNothing) {
  Start();
  EXPECT_EQ(FEnv->AlmanacDatabase, nullptr);
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacFolder));
  EXPECT_TRUE(FEnv->AlmanacPictureFolders.isEmpty());
}

TEST_F(TNavEnvAlmanacTest, FirstStartBuildsTheDatabaseAndTheNextOnlyChecksIt) {
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 3, 2));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  Start();

  IWaypointDatabase* Db = FEnv->AlmanacDatabase;
  ASSERT_NE(Db, nullptr);
  EXPECT_EQ(GetWaypointDatabaseName(Db), QStringLiteral("Almanac database"));
  EXPECT_EQ(Db->GetGUID(), AlmanacGuid);
  EXPECT_EQ(Db->GetVersion(), 0u);
  EXPECT_TRUE(Db->IsReadOnly());
  ASSERT_EQ(Db->GetTypeCount(), 1);
  IWaypointType* Type = Db->GetType(0);
  EXPECT_EQ(GetWaypointItemName(Type), QStringLiteral("Jachthavenvoorzieningen"));
  EXPECT_EQ(Type->GetOriginX(), 12);
  EXPECT_EQ(Type->GetOriginY(), 12);
  // The picture folders hold just the publisher folder the installed almanac file came from.
  EXPECT_EQ(FEnv->AlmanacPictureFolders, QStringList{FHome + QStringLiteral("/publisher/")});

  ASSERT_EQ(Db->GetGroupCount(), 1);
  IWaypointGroup* G = Group(QStringLiteral("Coast"));
  ASSERT_NE(G, nullptr);
  ASSERT_EQ(G->GetWaypointCount(), 3);
  // One entry file per waypoint, numbered from 0 and zero padded to four digits.
  EXPECT_EQ(EntryFiles(QStringLiteral("Coast")),
            (QStringList{QStringLiteral("Entries_0000.wal"), QStringLiteral("Entries_0001.wal"),
                         QStringLiteral("Entries_0002.wal")}));
  for (int32_t I = 0; I < 3; ++I) {
    const IWaypoint* W = G->GetWaypoint(I);
    // arg(I, 4, 10, '0') pads the index: I = 1 gives "Entries_0001.wal", the file the link of
    // waypoint 1 must point at.
    const QString Entry = FEnv->AlmanacFolder + QStringLiteral("Coast/Entries_%1.wal").arg(I, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(GetWaypointItemName(W), QString()) << I;
    EXPECT_EQ(W->GetType(), Type);
    EXPECT_NEAR(W->GetLatitude(), 52.0 * Deg, 1e-12);
    EXPECT_NEAR(W->GetLongitude(), (4.0 + I * 0.01) * Deg, 1e-12);
    ASSERT_EQ(W->GetLinkCount(), 1);
    EXPECT_EQ(KvStrToString(W->GetLink(0)->GetKind()), QStringLiteral("WaterAlmanac"));
    EXPECT_EQ(GetWaypointLinkTarget(W->GetLink(0)), QStringLiteral("file://") + Entry);
    // The entry file lists absolute paths of the pictures under the publisher's pictures folder,
    // in order.
    EXPECT_EQ(TWAEntryFile::CreateFromFile(Entry)->Lines,
              (QStringList{FHome + QStringLiteral("/publisher/pictures/h%1_0.png").arg(I),
                           FHome + QStringLiteral("/publisher/pictures/h%1_1.png").arg(I)}));
  }
  ASSERT_TRUE(QFileInfo::exists(FEnv->AlmanacDatabaseFile));

  // The next start finds everything complete and writes nothing.
  const QDateTime Saved = QFileInfo(FEnv->AlmanacDatabaseFile).lastModified();
  // The database bytes and the modification times of the database file and of one entry file are
  // taken before the second start; equal values after it show that the start only checked the
  // files.
  const QDateTime Written = QFileInfo(FEnv->AlmanacFolder + QStringLiteral("Coast/Entries_0001.wal")).lastModified();
  const QByteArray Bytes = ReadFileBytes(FEnv->AlmanacDatabaseFile);
  Start();
  ASSERT_NE(Group(QStringLiteral("Coast")), nullptr);
  EXPECT_EQ(Group(QStringLiteral("Coast"))->GetWaypointCount(), 3);
  EXPECT_EQ(ReadFileBytes(FEnv->AlmanacDatabaseFile), Bytes);
  EXPECT_EQ(QFileInfo(FEnv->AlmanacDatabaseFile).lastModified(), Saved);
  EXPECT_EQ(QFileInfo(FEnv->AlmanacFolder + QStringLiteral("Coast/Entries_0001.wal")).lastModified(), Written);
}

TEST_F(TNavEnvAlmanacTest, AnEntryFileDeletedByHandRebuildsItsAlmanac) {
  // Two almanacs, Coast with three waypoints and Isles with two, so the test can tell that only
  // the damaged one is rebuilt.
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 3, 1));
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Isles")),
                   MakeTestAlmanac(QStringLiteral("Isles"), 2, 1, QStringLiteral("isles")));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Isles"))}), 0);
  Start();
  // A rebuilt group gets a new GUID and a kept one keeps its GUID, so these two tell which
  // happened.
  const TGUID Kept = Group(QStringLiteral("Isles"))->GetGUID();
  const TGUID Replaced = Group(QStringLiteral("Coast"))->GetGUID();
  // Deleting the middle entry file leaves Coast's group incomplete on disk.
  ASSERT_TRUE(QFile::remove(FEnv->AlmanacFolder + QStringLiteral("Coast/Entries_0001.wal")));

  Start();
  ASSERT_NE(Group(QStringLiteral("Coast")), nullptr);
  EXPECT_NE(Group(QStringLiteral("Coast"))->GetGUID(), Replaced);
  EXPECT_EQ(Group(QStringLiteral("Isles"))->GetGUID(), Kept);
  EXPECT_EQ(Group(QStringLiteral("Coast"))->GetWaypointCount(), 3);
  // 3 + 2 waypoints: Coast rebuilt whole and Isles kept.
  EXPECT_EQ(FEnv->AlmanacDatabase->GetWaypointCount(), 5);
  EXPECT_EQ(EntryFiles(QStringLiteral("Coast")).size(), 3);
  // Saved with the rebuilt group: a third start finds the same.
  const TGUID Rebuilt = Group(QStringLiteral("Coast"))->GetGUID();
  Start();
  EXPECT_EQ(Group(QStringLiteral("Coast"))->GetGUID(), Rebuilt);
}

// An entry file that does not read, or lists a picture that is not there, makes its almanac's
// group be built again; a listed picture outside the almanac's that exists does not. Each case
// in either of two almanacs, so that it is found whichever the start looks at first.
TEST_F(TNavEnvAlmanacTest, AnEntryFileThatDoesNotReadOrListsAMissingPictureRebuildsItsAlmanac) {
  // A case either writes raw bytes that are not an entry file or saves a valid entry file listing
  // the given picture paths; Rebuilt is the outcome the start must show.
  struct TCase {
    const char* Name;
    QByteArray Bytes;   // written as the entry file when not empty
    QStringList Lines;  // else the entry file's lines
    bool Rebuilt;
  };
  // An existing picture outside the publisher folder, so only its place differs from a valid
  // entry's pictures.
  const QString Elsewhere = FHome + QStringLiteral("/elsewhere.png");
  ASSERT_TRUE(WriteFileBytes(Elsewhere, QByteArray("picture")));
  const TCase Cases[] = {
      {"does not read", QByteArray("not an entry file"), {}, true},
      {"missing picture", {}, {FHome + QStringLiteral("/missing.png")}, true},
      {"picture elsewhere", {}, {Elsewhere}, false},
  };
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 3, 1));
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Isles")),
                   MakeTestAlmanac(QStringLiteral("Isles"), 2, 1, QStringLiteral("isles")));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Isles"))}), 0);
  // Three cases times two almanacs give six rounds; each round starts from the files the previous
  // round left, which is why they are made whole again at its end.
  for (const TCase& C : Cases) {
    for (const QString& Damaged : {QStringLiteral("Coast"), QStringLiteral("Isles")}) {
      SCOPED_TRACE(std::string(C.Name) + " in " + Damaged.toStdString());
      // A start first, so Before and Kept come from a database that matches the files before this
      // round's damage.
      Start();
      const QString Other = Damaged == QStringLiteral("Coast") ? QStringLiteral("Isles") : QStringLiteral("Coast");
      const TGUID Before = Group(Damaged)->GetGUID(), Kept = Group(Other)->GetGUID();
      // Entries_0001 of the damaged almanac: Coast has three entries and Isles two, so the file
      // exists in both.
      const QString Entry = FEnv->AlmanacFolder + Damaged + QStringLiteral("/Entries_0001.wal");
      if (!C.Bytes.isEmpty()) {
        ASSERT_TRUE(WriteFileBytes(Entry, C.Bytes));
      } else {
        TWAEntryFile File;
        File.Lines = C.Lines;
        // A TWAEntryFile saved with the case's lines, so the file reads but names the given
        // picture.
        File.SaveToFile(Entry);
      }
      Start();
      ASSERT_NE(Group(Damaged), nullptr);
      // The GUID changes exactly when the start rebuilt the group, which must match C.Rebuilt; the
      // other almanac's group must be untouched either way.
      EXPECT_EQ(Group(Damaged)->GetGUID() != Before, C.Rebuilt);
      EXPECT_EQ(Group(Other)->GetGUID(), Kept);
      // Whatever was found, the almanacs' files are whole again for the next case.
      if (!C.Rebuilt) {
        // A rebuild has already rewritten the entry file; otherwise it still lists Elsewhere, so
        // it is saved again from GetGroup(1) of the installed almanac with that title.
        const TInstalledWaterAlmanacs Installed;
        TWAEntryFile::CreateFromEntryList(*Installed.FindByTitle(Damaged)->GetGroup(1))->SaveToFile(Entry);
      }
    }
  }
}

TEST_F(TNavEnvAlmanacTest, AnUninstalledAlmanacLeavesNothingBehind) {
  // Two waypoints each, so after Coast's removal two remain.
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 2, 1));
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Isles")),
                   MakeTestAlmanac(QStringLiteral("Isles"), 2, 1, QStringLiteral("isles")));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Isles"))}), 0);
  Start();
  ASSERT_EQ(FEnv->AlmanacDatabase->GetGroupCount(), 2);

  // Removing by the installed name: the next start drops Coast's group and deletes its entry
  // folder, while Isles keeps its two entry files.
  ASSERT_EQ(Tool({QStringLiteral("remove"), QStringLiteral("Coast")}), 0);
  Start();
  ASSERT_NE(FEnv->AlmanacDatabase, nullptr);
  EXPECT_EQ(FEnv->AlmanacDatabase->GetGroupCount(), 1);
  EXPECT_EQ(Group(QStringLiteral("Coast")), nullptr);
  EXPECT_EQ(FEnv->AlmanacDatabase->GetWaypointCount(), 2);
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacFolder + QStringLiteral("Coast")));
  EXPECT_EQ(EntryFiles(QStringLiteral("Isles")).size(), 2);

  // With the last almanac removed, the start has no database and deletes both the database file
  // and Isles's entry folder.
  ASSERT_EQ(Tool({QStringLiteral("remove"), QStringLiteral("Isles")}), 0);
  Start();
  EXPECT_EQ(FEnv->AlmanacDatabase, nullptr);
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacDatabaseFile));
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacFolder + QStringLiteral("Isles")));
  // The publisher's files are never touched.
  EXPECT_TRUE(QFileInfo::exists(AlmanacFile(QStringLiteral("Isles"))));
}

// The database is only a copy of what the almanacs hold: one that cannot be read is made again.
TEST_F(TNavEnvAlmanacTest, ADamagedAlmanacDatabaseIsBuiltAgain) {
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 2, 1));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  Start();
  // The path is kept and the environment released, so the file is overwritten while nothing holds
  // it open.
  const QString File = FEnv->AlmanacDatabaseFile;
  FEnv.reset();
  // 4096 bytes of 'x' cannot be read as a database.
  ASSERT_TRUE(WriteFileBytes(File, QByteArray(4096, 'x')));
  Start();
  ASSERT_NE(Group(QStringLiteral("Coast")), nullptr);
  EXPECT_EQ(Group(QStringLiteral("Coast"))->GetWaypointCount(), 2);
  EXPECT_EQ(EntryFiles(QStringLiteral("Coast")).size(), 2);
  // The file no longer holds the garbage, so the rebuilt database was saved; the third start reads
  // it back.
  EXPECT_NE(ReadFileBytes(File), QByteArray(4096, 'x'));
  Start();
  EXPECT_EQ(FEnv->AlmanacDatabase->GetWaypointCount(), 2);
}

TEST_F(TNavEnvAlmanacTest, InstallerRefusesWhatTheProgramCouldNotShow) {
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 2, 1));
  // A second almanac with the same file name, Coast.almanac, in another folder; it must be refused
  // even under --name Other.
  WriteTestAlmanac(FHome + QStringLiteral("/other/Coast.almanac"), MakeTestAlmanac(QStringLiteral("Other"), 1, 1));
  TTestAlmanac Newer = MakeTestAlmanac(QStringLiteral("Newer"), 1, 1);
  Newer.Version = 0x01020000;
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Newer")), Newer);
  // A file cut short after its opening bytes.
  ASSERT_TRUE(WriteFileBytes(AlmanacFile(QStringLiteral("Cut")), QByteArrayLiteral("VaduWaterAlmanac\0\0")));
  // 100 bytes of 'x', not an almanac at all.
  ASSERT_TRUE(WriteFileBytes(AlmanacFile(QStringLiteral("Text")), QByteArray(100, 'x')));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  // Code 1 for refused commands and 2 for a call without a command; Error must appear somewhere in
  // the error output.
  struct Case {
    const char* Name;
    QStringList Args;
    int Code;
    const char* Error;
  };
  const Case Cases[] = {
      {"same file name",
       {QStringLiteral("install"), FHome + QStringLiteral("/other/Coast.almanac"), QStringLiteral("--name"),
        QStringLiteral("Other")},
       1,
       "has the same file name"},
      {"newer version",
       {QStringLiteral("install"), AlmanacFile(QStringLiteral("Newer"))},
       1,
       "Unsupported water almanac version 1.2.0.0"},
      {"cut short", {QStringLiteral("install"), AlmanacFile(QStringLiteral("Cut"))}, 1, "Not a water almanac"},
      {"another file", {QStringLiteral("install"), AlmanacFile(QStringLiteral("Text"))}, 1, "Not a water almanac"},
      {"no such file", {QStringLiteral("install"), AlmanacFile(QStringLiteral("None"))}, 1, "Not a file"},
      {"unknown name", {QStringLiteral("remove"), QStringLiteral("None")}, 1, "No almanac installed as None"},
      {"no command", {}, 2, "Usage"},
  };
  // Runs the program itself because Tool would add a failure for each non-zero exit these cases
  // expect.
  for (const Case& C : Cases) {
    QProcess P;
    P.start(TestBinPath(QStringLiteral("AlmanacManager")), C.Args);
    ASSERT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitCode(), C.Code) << C.Name;
    EXPECT_TRUE(P.readAllStandardError().contains(C.Error)) << C.Name;
  }
  // "list" prints one line per installed almanac, its name, a tab and its canonical path; only
  // Coast appears, so none of the refused commands installed anything.
  QProcess List;
  List.start(TestBinPath(QStringLiteral("AlmanacManager")), {QStringLiteral("list")});
  ASSERT_TRUE(List.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(List.readAllStandardOutput()),
            QStringLiteral("Coast\t") + QFileInfo(AlmanacFile(QStringLiteral("Coast"))).canonicalFilePath() +
                QStringLiteral("\n"));
}

// Installed all the same (by hand, or by an older installer): a second almanac of a title already
// shown is left out, and the first keeps its group from start to start.
TEST_F(TNavEnvAlmanacTest, ASecondAlmanacOfTheSameTitleIsLeftOut) {
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Coast")), MakeTestAlmanac(QStringLiteral("Coast"), 2, 1));
  // Twin holds an almanac titled "Coast" too, with three entries, installed under the name Twin.
  WriteTestAlmanac(AlmanacFile(QStringLiteral("Twin")),
                   MakeTestAlmanac(QStringLiteral("Coast"), 3, 1, QStringLiteral("twin")));
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Coast"))}), 0);
  ASSERT_EQ(Tool({QStringLiteral("install"), AlmanacFile(QStringLiteral("Twin"))}), 0);
  Start();
  // Only the first almanac's group is shown, with its 2 waypoints, and no entry folder is made for
  // Twin.
  ASSERT_NE(Group(QStringLiteral("Coast")), nullptr);
  const TGUID First = Group(QStringLiteral("Coast"))->GetGUID();
  EXPECT_EQ(FEnv->AlmanacDatabase->GetWaypointCount(), 2);
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacFolder + QStringLiteral("Twin")));
  // A second start must choose the same almanac, so the group keeps its GUID.
  Start();
  EXPECT_EQ(Group(QStringLiteral("Coast"))->GetGUID(), First);
}

}  // namespace
