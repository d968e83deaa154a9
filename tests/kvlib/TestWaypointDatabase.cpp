/*
 * Exercises the waypoint manager and its databases from start to finish. Each test builds items
 * through a manager opened the way the program starts (OpenUser), changes them, and then checks
 * them in memory, through a fresh manager that reads the same file, or straight in the SQLite file
 * via RunSql and SqlInt. The fixture shares one error slot, FError, across calls, and tests that
 * expect a refusal reset it so that later checks see only new errors. The tests cover persistence
 * and crash safety, refusal of foreign or damaged files, reading ahead on a worker thread, and
 * bulk deletes, joins, value changes and adds with progress and stopping. They also cover copies
 * between databases with their answers, listeners, route distances and icon composition.
 */
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Degrees to radians. Positions in these tests are radians, given as {latitude, longitude,
// height}.
constexpr double Deg = std::numbers::pi / 180;

// Turns a possibly null string into a std::string so that expectations compare plain text. A null
// string reads "<null>", so it never equals a real name, not even the empty name one test sets.
std::string Text(const KvString* S) { return S ? std::string(S->View()) : std::string("<null>"); }

// Makes a W×H ARGB32 image filled with Color. Images read back are compared against these with
// QImage equality, so the transparent corner set here must come back unchanged.
QImage Picture(int W, int H, QRgb Color) {
  QImage I(W, H, QImage::Format_ARGB32);
  I.fill(Color);
  I.setPixel(0, 0, 0x00FF00FF);  // one transparent pixel, so that alpha must survive
  return I;
}

// Wraps an image in a new IBmp32, created with zero size and then given the image. This is how
// every icon and overlay reaches the waypoint API in these tests.
TKvPtr<IBmp32> Bmp(const QImage& Image) {
  TKvPtr<IBmp32> B(Bmp32Create(0, 0, 0));
  B->AssignImage(Image);
  return B;
}

// Runs SQL on a file directly through SQLite, outside the waypoint code, to forge or tamper with
// files. The message is copied and freed and the connection closed before the result is checked,
// so the handle is closed on failure too. A failing ASSERT here returns from RunSql only, not from
// the calling test.
void RunSql(const QString& File, const char* Sql) {
  sqlite3* Db = nullptr;
  // sqlite3_open creates the file when it is missing. The foreign-file cases rely on this after
  // removing the user file.
  ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
  char* Msg = nullptr;
  const int Rc = sqlite3_exec(Db, Sql, nullptr, nullptr, &Msg);
  const std::string M = Msg ? Msg : "";
  sqlite3_free(Msg);
  sqlite3_close(Db);
  ASSERT_EQ(Rc, SQLITE_OK) << M;
}

int64_t SqlInt(const QString& File, const char* Sql) {
  sqlite3* Db = nullptr;
  sqlite3_open_v2(QFile::encodeName(File).constData(), &Db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* S = nullptr;
  int64_t V = -1;
  if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW)
    V = sqlite3_column_int64(S, 0);
  // Finalize and close run on every path; sqlite3_finalize on a null statement does nothing, so a
  // failed prepare needs no separate branch.
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return V;
}

// Fixture for the waypoint tests. It builds the draw settings, opens the user manager as the
// program does, and names the user database and its file.
class TWaypointTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // Default names are this prefix and a number: WP1, WP2 and so on. CreateChangeDeleteAndReopen
    // and the bulk-add tests expect exactly these names.
    SetWaypointNamePrefix("WP");
  }

  // Draw settings for every manager made here, with Icon and Overlay both the grey default icon.
  // PrivateManagerLikeTheUsers reads MainText back as {10, 0, ...}, which shows what became of the
  // 0x10 style below.
  TWaypointDrawSettings Settings() const {
    TWaypointDrawSettings S;
    S.Icon = FDefaultIcon.get();
    S.Overlay = FDefaultIcon.get();
    S.HotSpotX = 11.5f;
    S.HotSpotY = 11.5f;
    S.FontName = "Tahoma";
    S.MainText = {10, 0x10, 0xFF000000};  // a style bit beyond the four is dropped
    S.Subtext = {8, 2, 0xFF000000};
    S.LightChar = {8, 0, 0xFF000000};
    return S;
  }

  // The program's manager with its user database, as at a start of the program; Ahead: read on a
  // worker thread first, as the program's start does.
  TKvPtr<IWaypointManager> OpenUser(bool Ahead = false) {
    // The user manager's start is bracketed by BeginLoad(1) and EndLoad. A read ahead, when asked
    // for, has to come between the two.
    TKvPtr<IWaypointManager> M(WaypointManagerCreate(Settings(), WaypointManagerUser));
    M->BeginLoad(1);
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that yields a
    // value.
    if (Ahead) {
      EXPECT_TRUE(M->ReadUserDatabaseAhead(nullptr));
    }
    // EndLoad opens the user database, or takes over the one read ahead, and reports a refused
    // file through FError. The manager is returned either way, so the refusal tests can inspect
    // it.
    M->EndLoad(FError);
    return M;
  }
  // The user database of a manager, found by its fixed name. It is null when the file was refused.
  static IWaypointDatabase* User(IWaypointManager* M) { return M->FindDatabase(WaypointUserDatabaseName); }
  // Where the user database lives. Tests read, forge and delete this file and its -wal and -shm
  // companions directly.
  static QString UserFile() { return KvUserDataFolder() + QStringLiteral("/Waypoints.db"); }

  // One error slot for the whole test. Calls set it when they refuse, and tests set it back to
  // nullptr after an expected refusal so that later checks see only new errors.
  IKvError* FError = nullptr;
  // A 24×24 grey default icon with the transparent corner. It is used as both the icon and the
  // overlay of the draw settings.
  TKvPtr<IBmp32> FDefaultIcon = Bmp(Picture(24, 24, 0xFF808080));
};

// Everything written reads back exactly from a fresh manager, as after a restart.
TEST_F(TWaypointTest, CreateChangeDeleteAndReopen) {
  const QImage Icon = Picture(16, 16, 0xFFFF0000), Overlay = Picture(5, 5, 0xFF0000FF);
  TGUID W1Guid, TypeGuid, RouteGuid;
  {
    // The block ends the manager's life, so everything below reads only what reached the file.
    auto M = OpenUser();
    ASSERT_EQ(FError, nullptr) << Why(FError);
    IWaypointDatabase* D = User(M.get());
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->GetWaypointCount(), 0);
    EXPECT_EQ(Text(D->GetFileName()), UserFile().toStdString());

    // The main font's style 0x13 keeps its low four bits, 3, when read back. Sub-text and
    // light-character fonts keep their styles 1 and 2 and their colours, alpha included.
    IWaypointType* T = D->AddType(Bmp(Icon).get(), Bmp(Overlay).get(), true, 7.5f, 8, {10, 0x13, 0xFF112233},
                                  {9, 1, 0x80445566}, {8, 2, 0xFF778899}, FError);
    ASSERT_NE(T, nullptr) << Why(FError);
    T->SetName("Buoy", FError);
    IWaypoint* W1 = D->AddWaypoint({0.91, 0.08, 2.5}, T, FError);
    IWaypoint* W2 = D->AddWaypoint({-0.5, -3.0, 0}, nullptr, FError);
    IWaypoint* W3 = D->AddWaypoint({0.1, 0.2, 0}, nullptr, FError);
    ASSERT_TRUE(W1 && W2 && W3) << Why(FError);
    // W2 is read back below as WP2, so each add took the next number: WP1, WP2, WP3.
    EXPECT_EQ(Text(W1->GetName()), "WP1");
    EXPECT_EQ(Text(W3->GetName()), "WP3");
    W1->SetName("Harbour", FError);
    W1->SetComment("Entrance", FError);
    W1->SetProximity(150.5f, FError);
    W1->SetNamePosition(5, FError);
    W1->SetLightChar("Fl(2) R 6s", FError);
    W1->SetScale(1.5f, FError);
    W1->SetTime(45000.25, FError);
    ASSERT_NE(W1->AddLink("WaterAlmanac", "file:///almanacs/Entries_0000.wal", FError), nullptr);
    IWaypointGroup* G1 = D->AddGroup(FError);
    IWaypointGroup* G2 = D->AddGroup(FError);
    ASSERT_TRUE(G1 && G2);
    EXPECT_EQ(Text(G1->GetName()), "Group 1");
    EXPECT_EQ(Text(G2->GetName()), "Group 2");
    G1->SetName("Marinas", FError);
    G1->AddWaypoint(W3, FError);
    G1->AddWaypoint(W1, FError);
    G2->AddWaypoint(W3, FError);
    IWaypointRoute* R = D->AddRoute(FError);
    ASSERT_NE(R, nullptr);
    R->SetName("Round trip", FError);
    R->AddPoint({0.2, 0.3, 0}, 100, FError);
    // Inserting at 0 with an empty position and W1 makes the point follow W1, and the point added
    // before moves to index 1. The route then reads W1 (radius 50), the free point (0.2, 0.3) with
    // radius 100, and "Free 2".
    R->InsertPoint(0, {}, 50, W1, FError);
    IWaypointRoutePoint* P = R->AddPoint({0.25, 0.35, 1}, 80, FError);
    ASSERT_NE(P, nullptr);
    P->SetName("Free 2", FError);
    P->SetXTELimit(250, FError);
    // W3 is deleted after joining both groups. On reopening, G1 keeps only W1, G2 is empty, and
    // the database holds two waypoints.
    W3->Delete(FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // The GUIDs are kept to prove that the reopened items are these same ones, not new ones.
    W1Guid = W1->GetGUID();
    TypeGuid = T->GetGUID();
    RouteGuid = R->GetGUID();
  }

  // A second manager reads the file written by the first, which was destroyed at the end of the
  // block.
  auto M = OpenUser();
  ASSERT_EQ(FError, nullptr) << Why(FError);
  IWaypointDatabase* D = User(M.get());
  ASSERT_NE(D, nullptr);
  ASSERT_EQ(D->GetWaypointCount(), 2);
  ASSERT_EQ(D->GetGroupCount(), 2);
  ASSERT_EQ(D->GetTypeCount(), 1);
  ASSERT_EQ(D->GetRouteCount(), 1);

  IWaypointType* T = D->GetType(0);
  EXPECT_EQ(T->GetGUID(), TypeGuid);
  EXPECT_EQ(Text(T->GetName()), "Buoy");
  EXPECT_EQ(T->GetBaseIcon()->GetImage(), Icon);
  EXPECT_EQ(T->GetOverlay()->GetImage(), Overlay);
  EXPECT_TRUE(T->GetDrawOverlay());
  EXPECT_EQ(T->GetOriginX(), 7.5f);
  EXPECT_EQ(T->GetOriginY(), 8.0f);
  EXPECT_EQ(T->GetMainTextFont(), (TWaypointLabelFont{10, 3, 0xFF112233}));  // style masked to four bits
  EXPECT_EQ(T->GetSubtextFont(), (TWaypointLabelFont{9, 1, 0x80445566}));
  EXPECT_EQ(T->GetLightCharFont(), (TWaypointLabelFont{8, 2, 0xFF778899}));

  IWaypoint* W1 = D->GetWaypoint(0);
  EXPECT_EQ(W1->GetGUID(), W1Guid);
  EXPECT_EQ(Text(W1->GetName()), "Harbour");
  EXPECT_EQ(W1->GetPosition(), (TWaypointPosition{0.91, 0.08, 2.5}));  // bit for bit
  EXPECT_EQ(Text(W1->GetComment()), "Entrance");
  EXPECT_EQ(W1->GetProximity(), 150.5f);
  EXPECT_EQ(W1->GetNamePosition(), 5);
  EXPECT_EQ(Text(W1->GetLightChar()), "Fl(2) R 6s");
  EXPECT_EQ(W1->GetScale(), 1.5f);
  EXPECT_EQ(W1->GetTime(), 45000.25);
  EXPECT_EQ(W1->GetType(), T);
  ASSERT_EQ(W1->GetLinkCount(), 1);
  EXPECT_EQ(Text(W1->GetLink(0)->GetKind()), "WaterAlmanac");
  EXPECT_EQ(Text(W1->GetLink(0)->GetTarget()), "file:///almanacs/Entries_0000.wal");

  IWaypoint* W2 = D->GetWaypoint(1);
  EXPECT_EQ(Text(W2->GetName()), "WP2");
  // W2 was given no type, so it reads back with the manager's default type.
  EXPECT_EQ(W2->GetType(), M->GetDefaultType());

  IWaypointGroup* G1 = D->GetGroup(0);
  EXPECT_EQ(Text(G1->GetName()), "Marinas");
  ASSERT_EQ(G1->GetWaypointCount(), 1);  // the deleted waypoint left it
  EXPECT_EQ(G1->GetWaypoint(0), W1);
  EXPECT_EQ(D->GetGroup(1)->GetWaypointCount(), 0);

  IWaypointRoute* R = D->GetRoute(0);
  EXPECT_EQ(R->GetGUID(), RouteGuid);
  EXPECT_EQ(Text(R->GetName()), "Round trip");
  ASSERT_EQ(R->GetPointCount(), 3);
  // Point 0 takes its name and position from the waypoint it follows but keeps its own radius of
  // 50.
  EXPECT_EQ(R->GetPoint(0)->GetWaypoint(), W1);
  EXPECT_EQ(Text(R->GetPoint(0)->GetName()), "Harbour");
  EXPECT_EQ(R->GetPoint(0)->GetPosition(), W1->GetPosition());
  EXPECT_EQ(R->GetPoint(0)->GetRadius(), 50.0f);
  EXPECT_EQ(R->GetPoint(1)->GetWaypoint(), nullptr);
  EXPECT_EQ(R->GetPoint(1)->GetPosition(), (TWaypointPosition{0.2, 0.3, 0}));
  EXPECT_EQ(Text(R->GetPoint(2)->GetName()), "Free 2");
  EXPECT_EQ(R->GetPoint(2)->GetXTELimit(), 250.0);
  EXPECT_EQ(R->GetPoint(1)->GetXTELimit(), 100.0);  // the radius until set
  EXPECT_EQ(R->GetPoint(2)->GetIndex(), 2);
}

TEST_F(TWaypointTest, FileIsMarkedAsOurs) {
  { auto M = OpenUser(); }
  // application_id marks the file as this program's and user_version gives its schema version.
  // ForeignDamagedOrNewerFileIsRefusedAndKept forges both.
  EXPECT_EQ(SqlInt(UserFile(), "PRAGMA application_id"), 0x48565750);
  EXPECT_EQ(SqlInt(UserFile(), "PRAGMA user_version"), 1);
}

// A change reaches the file before the call returns: a process killed right after it loses
// nothing.
TEST_F(TWaypointTest, KilledProcessLosesNothing) {
  { auto M = OpenUser(); }
  // A helper program in a separate process is expected to make its change and then crash.
  // CrashExit shows that it did not end normally, and its stderr is shown if it did.
  QProcess Child;
  Child.start(TestBinPath(QStringLiteral("kvlib_testhelper")),
              {QStringLiteral("waypoint-change-and-die"), QStringLiteral("Killed harbour")});
  ASSERT_TRUE(Child.waitForFinished(60000));
  ASSERT_EQ(Child.exitStatus(), QProcess::CrashExit) << Child.readAllStandardError().toStdString();
  // What the helper wrote must be in the file: one waypoint with the given name and proximity 150,
  // in the database's one group.
  auto M = OpenUser();
  ASSERT_EQ(FError, nullptr) << Why(FError);
  IWaypointDatabase* D = User(M.get());
  ASSERT_EQ(D->GetWaypointCount(), 1);
  EXPECT_EQ(Text(D->GetWaypoint(0)->GetName()), "Killed harbour");
  EXPECT_EQ(D->GetWaypoint(0)->GetProximity(), 150.0f);
  ASSERT_EQ(D->GetGroupCount(), 1);
  EXPECT_TRUE(D->GetGroup(0)->Contains(D->GetWaypoint(0)));
}

// A file that is not ours, is damaged or is of a newer version gives a clear error and stays
// byte for byte as it was.
TEST_F(TWaypointTest, ForeignDamagedOrNewerFileIsRefusedAndKept) {
  QString Ours;
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    // 400 waypoints make the file larger than 8192 bytes, as asserted next, before the truncated
    // case cuts it to half its size.
    for (int I = 0; I < 400; ++I) D->AddWaypoint({0.001 * I, 0.02, 0}, nullptr, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  const QByteArray Good = ReadFileBytes(UserFile());
  ASSERT_GT(Good.size(), 8192);

  const struct Case {
    const char* Name;
    const char* Expect;  // in the message
  } Cases[] = {
      {"text", "not a Harvex waypoint database"},
      {"empty", "not a Harvex waypoint database"},
      {"foreign sqlite", "not a Harvex waypoint database"},
      {"our id, foreign schema", "not a Harvex waypoint database"},
      {"newer", "newer version"},
      {"truncated", "damaged"},
  };
  // Each case starts with no file and no journal beside it, so only what the case writes is there
  // to be refused.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    QFile::remove(UserFile());
    QFile::remove(UserFile() + "-wal");
    QFile::remove(UserFile() + "-shm");
    const std::string Name = C.Name;
    if (Name == "text") {
      ASSERT_TRUE(WriteFileBytes(UserFile(), "These are not the waypoints you are looking for."));
    }
    if (Name == "empty") {
      ASSERT_TRUE(WriteFileBytes(UserFile(), QByteArray()));
    }
    // A plain SQLite file with a table named waypoints but without the marks checked in
    // FileIsMarkedAsOurs.
    if (Name == "foreign sqlite") RunSql(UserFile(), "CREATE TABLE waypoints(x); PRAGMA user_version=1;");
    // 1213618000 is 0x48565750, the id that FileIsMarkedAsOurs expects, so here only the schema is
    // foreign.
    if (Name == "our id, foreign schema")
      RunSql(UserFile(), "CREATE TABLE x(y); PRAGMA application_id=1213618000; PRAGMA user_version=1;");
    // Our own file with a user_version above the 1 that this code writes.
    if (Name == "newer") {
      ASSERT_TRUE(WriteFileBytes(UserFile(), Good));
      RunSql(UserFile(), "PRAGMA user_version=99;");
    }
    if (Name == "truncated") {
      ASSERT_TRUE(WriteFileBytes(UserFile(), Good.left(Good.size() / 2)));
    }
    // The bytes each case starts from. They must be the same after both ways of opening.
    const QByteArray Before = ReadFileBytes(UserFile());

    // Both ways of reading must refuse alike: ahead on the worker thread, and at EndLoad.
    for (const bool Ahead : {false, true}) {
      SCOPED_TRACE(Ahead ? "read ahead" : "read at EndLoad");
      FError = nullptr;
      auto M = OpenUser(Ahead);
      // The message must contain the case's words and the file's path, and the manager must hold
      // no database at all.
      ASSERT_NE(FError, nullptr);
      EXPECT_NE(Why(FError).find(C.Expect), std::string::npos) << Why(FError);
      EXPECT_NE(Why(FError).find(UserFile().toStdString()), std::string::npos) << Why(FError);
      EXPECT_EQ(User(M.get()), nullptr);
      EXPECT_EQ(M->GetDatabaseCount(), 0);
      IKvError* OpenError = nullptr;
      // Opening the same file explicitly with OpenDatabase is refused too.
      EXPECT_EQ(M->OpenDatabase(UserFile().toStdString(), 0, 0, OpenError), nullptr);
      EXPECT_NE(OpenError, nullptr);
      // The manager is destroyed before the comparison, so anything written on closing would show
      // in the bytes.
      M.reset();
      EXPECT_EQ(ReadFileBytes(UserFile()), Before);
    }
  }
}

// The user database read on a worker thread: the manager shows nothing of it and announces
// nothing until EndLoad takes it over whole, once.
TEST_F(TWaypointTest, AUserDatabaseReadAheadComesOnlyWithEndLoad) {
  TGUID GroupGuid;
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypointGroup* G = D->AddGroup(FError);
    // The 2000 waypoints all join one group, so the counts after EndLoad show that the whole
    // database and its membership arrived.
    for (int I = 0; I < 2000; ++I) G->AddWaypoint(D->AddWaypoint({0.0001 * I, 0.02, 0}, nullptr, FError), FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    GroupGuid = G->GetGUID();
  }
  TKvPtr<IWaypointManager> M(WaypointManagerCreate(Settings(), WaypointManagerUser));
  std::vector<TWaypointChangeKind> Heard;
  // The listener is added before BeginLoad, so any announcement made during the read would be
  // heard.
  M->AddListener([](void* Data, const TWaypointChange& C) { static_cast<decltype(Heard)*>(Data)->push_back(C.Kind); },
                 &Heard);
  M->BeginLoad(1);
  std::atomic<int> Told = 0;
  // The callback counts how often the worker reports that its read is done. The read must report
  // exactly once.
  ASSERT_TRUE(M->ReadUserDatabaseAhead([&Told] { ++Told; }));
  EXPECT_FALSE(M->ReadUserDatabaseAhead(nullptr));  // one read at a time
  // While the read runs, nothing of it shows through the manager: no database, no waypoints, no
  // group by GUID.
  EXPECT_EQ(M->GetDatabaseCount(), 0);
  EXPECT_EQ(M->GetWaypointCount(), 0);
  EXPECT_EQ(M->FindGroupByGUID(GroupGuid), -1);
  // Polls for up to 1000 × 10 ms, ten seconds, for the worker to finish.
  for (int I = 0; I < 1000 && !M->UserDatabaseReadDone(); ++I) QThread::msleep(10);
  EXPECT_TRUE(M->UserDatabaseReadDone());
  EXPECT_EQ(Told, 1);
  // Finished but not taken over: still no database, and nothing heard.
  EXPECT_EQ(M->GetDatabaseCount(), 0);
  EXPECT_TRUE(Heard.empty());
  // EndLoad takes the database over, and the only announcement is one DatabaseChanged.
  M->EndLoad(FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_NE(User(M.get()), nullptr);
  EXPECT_EQ(M->GetWaypointCount(), 2000);
  // Index 0 is the manager's default group, as TwoDatabasesInOneManager checks, so the user group
  // is at index 1 or later.
  ASSERT_GE(M->FindGroupByGUID(GroupGuid), 1);
  EXPECT_EQ(M->GetGroup(M->FindGroupByGUID(GroupGuid))->GetWaypointCount(), 2000);
  EXPECT_EQ(Heard, (std::vector<TWaypointChangeKind>{TWaypointChangeKind::DatabaseChanged}));
  // The database taken over writes through to its file like one opened at EndLoad.
  User(M.get())->AddWaypoint({0.5, 0.5, 0}, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  M.reset();
  auto Again = OpenUser();
  // 2000 read ahead plus the one added after the takeover make 2001, which shows the change was
  // written through.
  EXPECT_EQ(Again->GetWaypointCount(), 2001);
  // Nothing more to read once it is there, nor for a private manager.
  EXPECT_FALSE(Again->ReadUserDatabaseAhead(nullptr));
  // A private manager has no user database, so it has nothing to read ahead and already counts as
  // done.
  TKvPtr<IWaypointManager> Private(WaypointManagerCreate(Settings(), WaypointManagerPrivate));
  EXPECT_FALSE(Private->ReadUserDatabaseAhead(nullptr));
  EXPECT_TRUE(Private->UserDatabaseReadDone());
}

// A manager that goes while its read is under way waits for the read and keeps nothing of it.
TEST_F(TWaypointTest, AManagerGoingWhileItReadsAheadLosesNothing) {
  {
    auto M = OpenUser();
    for (int I = 0; I < 500; ++I) User(M.get())->AddWaypoint({0.001 * I, 0.02, 0}, nullptr, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  const QByteArray Before = ReadFileBytes(UserFile());
  {
    // The manager is destroyed right after starting its read. It must wait for the worker, keep
    // nothing and write nothing.
    TKvPtr<IWaypointManager> M(WaypointManagerCreate(Settings(), WaypointManagerUser));
    M->BeginLoad(1);
    ASSERT_TRUE(M->ReadUserDatabaseAhead(nullptr));
  }
  // The file is unchanged, and a normal start still reads all 500.
  EXPECT_EQ(ReadFileBytes(UserFile()), Before);
  auto M = OpenUser();
  ASSERT_EQ(FError, nullptr) << Why(FError);
  EXPECT_EQ(M->GetWaypointCount(), 500);
}

TEST_F(TWaypointTest, TwoDatabasesInOneManager) {
  // A fixed GUID, so that the reopened database can be matched to the one created.
  const TGUID AlmanacGuid = {0x04AE4389, 0x9084, 0x452A, {0xAA, 0x33, 0x7A, 0x1E, 0x0E, 0xEB, 0x38, 0x3F}};
  const QString AlmanacFile = KvUserDataFolder() + QStringLiteral("/Almanacs/Almanacs.db");
  QDir().mkpath(KvUserDataFolder() + QStringLiteral("/Almanacs"));
  {
    auto M = OpenUser();
    IWaypointDatabase* U = User(M.get());
    IWaypointGroup* UG = U->AddGroup(FError);
    IWaypoint* UW = U->AddWaypoint({0.5, 0.1, 0}, nullptr, FError);
    UG->AddWaypoint(UW, FError);
    U->AddWaypoint({0.6, 0.1, 0}, nullptr, FError);  // in no group

    // CreateDatabase makes a database that lives in memory in the manager until SaveToFile below
    // writes it.
    IWaypointDatabase* A = M->CreateDatabase("Almanac database", 0, AlmanacGuid);
    ASSERT_NE(A, nullptr);
    // As the almanac's builder does it: begun twice, ended once.
    A->SetUpdating(WaypointUpdateBegin);
    A->SetUpdating(WaypointUpdateBegin);
    // The WaypointDatabaseReadOnly flag makes the database and its items read-only, as the checks
    // below show. The type, group and waypoint added before SetUpdating(WaypointUpdateEnd) still
    // go in without error.
    A->SetName("Almanac database", WaypointDatabaseReadOnly, FError);
    const TKvPtr<IBmp32> Almanac = Bmp(Picture(24, 24, 0xFF00FF00));
    IWaypointType* T = A->AddType(Almanac.get(), Almanac.get(), false, 12, 12, {10, 0, 0xFF000000}, {8, 0, 0xFF000000},
                                  {8, 0, 0xFF000000}, FError);
    T->SetName("Jachthavenvoorzieningen", FError);
    IWaypointGroup* AG = A->AddGroup(FError);
    AG->SetName("Jachthavenvoorzieningen Vadu", FError);
    IWaypoint* AW = A->AddWaypoint({0.9, 0.07, 0}, T, FError);
    // An empty name is accepted and read back as "".
    AW->SetName("", FError);
    AW->SetScale(10, FError);
    AG->AddWaypoint(AW, FError);
    A->SetUpdating(WaypointUpdateEnd);
    ASSERT_EQ(FError, nullptr) << Why(FError);

    EXPECT_EQ(M->GetDatabaseCount(), 2);
    EXPECT_EQ(M->GetGroupCount(), 3);  // the default group first
    EXPECT_EQ(M->GetGroup(0), M->GetDefaultGroup());
    EXPECT_EQ(M->GetGroup(M->FindGroupByGUID(AG->GetGUID())), AG);
    EXPECT_EQ(M->GetGroup(M->FindGroupByGUID(UG->GetGUID())), UG);
    EXPECT_EQ(M->GetTypeCount(), 2);
    EXPECT_EQ(M->GetType(M->FindTypeByGUID(T->GetGUID())), T);
    EXPECT_EQ(M->GetWaypointCount(), 3);
    EXPECT_TRUE(A->IsModified());
    EXPECT_TRUE(AW->IsReadOnly());
    // Items of the read-only database cannot be exported, and the database is not listed.
    EXPECT_FALSE(AW->IsExportable());
    EXPECT_FALSE(A->IsListed());
    AW->SetName("Changed", FError);  // outside the keeper's bracket: refused
    EXPECT_NE(FError, nullptr);
    EXPECT_EQ(Text(AW->GetName()), "");
    FError = nullptr;

    // Saving clears the modified flag. The file is read by the second manager below.
    A->SaveToFile(AlmanacFile.toStdString(), FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    EXPECT_FALSE(A->IsModified());
  }
  auto M = OpenUser();
  // A second load bracket on a manager whose user database is already open. The almanac database
  // is opened inside it, and the user database stays at index 0.
  M->BeginLoad(2);
  IWaypointDatabase* A = M->OpenDatabase(AlmanacFile.toStdString(), 0, 0, FError);
  M->EndLoad(FError);
  ASSERT_NE(A, nullptr) << Why(FError);
  EXPECT_EQ(Text(A->GetName()), "Almanac database");
  EXPECT_EQ(A->GetGUID(), AlmanacGuid);
  EXPECT_TRUE(A->IsReadOnly());
  EXPECT_FALSE(A->IsModified());
  ASSERT_EQ(A->GetWaypointCount(), 1);
  EXPECT_EQ(A->GetWaypoint(0)->GetScale(), 10.0f);
  EXPECT_EQ(A->GetWaypoint(0)->GetType(), A->GetType(0));
  EXPECT_EQ(M->GetDatabase(0), User(M.get()));

  // Collect the waypoints of the almanac group and of the default group: each once, in order.
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  // The almanac group is listed twice and the default group once, yet each waypoint comes once.
  // The user's waypoint in no group, index 1 of the user database, comes before the almanac's even
  // though the almanac group is listed first.
  Groups->Add(A->GetGroup(0));
  Groups->Add(M->GetDefaultGroup());
  Groups->Add(A->GetGroup(0));
  TKvPtr<IWaypointList> List(WaypointListCreate(0));
  M->CollectWaypoints(List.get(), Groups.get());
  ASSERT_EQ(List->GetCount(), 2);
  EXPECT_EQ(List->GetItem(0), User(M.get())->GetWaypoint(1));
  EXPECT_EQ(List->GetItem(1), A->GetWaypoint(0));
}

// A wizard's private manager draws like the user's and makes the database it asks for, empty,
// again after the previous one was deleted; the user database is not touched.
TEST_F(TWaypointTest, PrivateManagerLikeTheUsers) {
  auto M = OpenUser();
  IWaypointDatabase* U = User(M.get());
  IWaypointType* UT = U->AddType(Bmp(Picture(8, 8, 0xFF123456)).get(), nullptr, false, 3.5f, 3.5f, {10, 0, 0xFF000000},
                                 {8, 0, 0xFF000000}, {8, 0, 0xFF000000}, FError);
  UT->SetName("Rock", FError);
  IWaypointGroup* UG = U->AddGroup(FError);
  IWaypoint* UW = U->AddWaypoint({0.3, 0.4, 0}, UT, FError);
  UG->AddWaypoint(UW, FError);
  IWaypointRoute* UR = U->AddRoute(FError);
  UR->InsertPoint(0, {}, 60, UW, FError);
  UR->AddPoint({0.31, 0.41, 0}, 60, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);

  // The private manager is created from the user manager's own settings, so both draw alike.
  TWaypointDrawSettings S;
  M->GetDrawSettings(S);
  TKvPtr<IWaypointManager> P(WaypointManagerCreate(S, WaypointManagerPrivate));
  TWaypointDrawSettings PS;
  P->GetDrawSettings(PS);
  EXPECT_EQ(PS.Icon->GetImage(), FDefaultIcon->GetImage());
  EXPECT_EQ(PS.HotSpotX, 11.5f);
  EXPECT_EQ(PS.FontName.View(), "Tahoma");
  // The 0x10 style given in Settings comes back as 0.
  EXPECT_EQ(PS.MainText, (TWaypointLabelFont{10, 0, 0xFF000000}));
  EXPECT_EQ(PS.Subtext, (TWaypointLabelFont{8, 2, 0xFF000000}));

  // A private manager has an empty DatabaseUpload ready, and asking again returns the same one.
  IWaypointDatabase* Upload = P->FindDatabase("DatabaseUpload");
  ASSERT_NE(Upload, nullptr);
  EXPECT_EQ(Upload->GetWaypointCount(), 0);
  EXPECT_EQ(P->FindDatabase("DatabaseUpload"), Upload);
  EXPECT_EQ(M->FindDatabase("DatabaseUpload"), nullptr);  // the user's manager makes none

  // The route brings its waypoint, the waypoint its type; the group comes as it is listed.
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  Routes->Add(UR);
  Groups->Add(UG);
  TWaypointCopyItems Items;
  Items.Routes = Routes.get();
  Items.Groups = Groups.get();
  // After the copy there is one waypoint under UW's GUID, one type with UT's icon, and one route.
  // The route's first point follows the copied waypoint, and its free second point keeps its
  // position. UG's copy contains the copied waypoint.
  Upload->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_EQ(Upload->GetWaypointCount(), 1);
  ASSERT_EQ(Upload->GetTypeCount(), 1);
  ASSERT_EQ(Upload->GetRouteCount(), 1);
  IWaypoint* CW = Upload->GetWaypoint(0);
  EXPECT_EQ(CW->GetGUID(), UW->GetGUID());
  EXPECT_EQ(CW->GetType(), Upload->GetType(0));
  EXPECT_EQ(Upload->GetType(0)->GetBaseIcon()->GetImage(), UT->GetBaseIcon()->GetImage());
  EXPECT_TRUE(Upload->GetGroup(0)->Contains(CW));
  EXPECT_EQ(Upload->GetRoute(0)->GetPoint(0)->GetWaypoint(), CW);
  EXPECT_EQ(Upload->GetRoute(0)->GetPoint(1)->GetPosition(), UR->GetPoint(1)->GetPosition());

  // The same items again: duplicates by GUID, answered "replace" for all.
  struct TAnswers {
    int Asked = 0;
  } Answers;
  // Renaming the source first makes the replacement visible: the copy already in Upload takes the
  // new name.
  UW->SetName("Renamed", FError);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  Waypoints->Add(UW);
  Items = {};
  Items.Waypoints = Waypoints.get();
  // A lambda without captures, converted to the C callback. Setting All answers every later
  // duplicate the same way, but only one duplicate is met here, so Asked is 1.
  Items.WaypointAnswer = [](void* Data, const IWaypointItem*, IWaypointItem*, bool& All) -> int32_t {
    ++static_cast<TAnswers*>(Data)->Asked;
    All = true;
    return WaypointCopyReplace;
  };
  Items.WaypointData = &Answers;
  Upload->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  EXPECT_EQ(Answers.Asked, 1);
  EXPECT_EQ(Upload->GetWaypointCount(), 1);
  EXPECT_EQ(Text(CW->GetName()), "Renamed");

  // Deleting Upload and asking again makes a new, empty DatabaseUpload. The user database keeps
  // its one waypoint throughout.
  Upload->Delete();
  IWaypointDatabase* Again = P->FindDatabase("DatabaseUpload");
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Again->GetWaypointCount(), 0);
  EXPECT_EQ(U->GetWaypointCount(), 1);
}

// Read-only items refuse every change and their deletion, with an error that says so.
TEST_F(TWaypointTest, ReadOnlyItemsRefuseChanges) {
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  IWaypoint* W = D->AddWaypoint({0.5, 0.5, 0}, nullptr, FError);
  IWaypointGroup* G = D->AddGroup(FError);
  W->SetName("Fixed", FError);
  W->SetReadOnly(true, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_TRUE(W->IsReadOnly());

  // Each case tries one kind of change through a plain function pointer. Lambdas without captures
  // convert to it.
  const struct Case {
    const char* Name;
    void (*Try)(IWaypoint*, IKvError*&);
  } Cases[] = {
      {"name", [](IWaypoint* X, IKvError*& E) { X->SetName("Other", E); }},
      {"latitude", [](IWaypoint* X, IKvError*& E) { X->SetLatitude(0.1, E); }},
      {"comment", [](IWaypoint* X, IKvError*& E) { X->SetComment("x", E); }},
      {"proximity", [](IWaypoint* X, IKvError*& E) { X->SetProximity(5, E); }},
      {"type", [](IWaypoint* X, IKvError*& E) { X->SetType(nullptr, E); }},
      {"link", [](IWaypoint* X, IKvError*& E) { X->AddLink("k", "t", E); }},
      {"delete", [](IWaypoint* X, IKvError*& E) { X->Delete(E); }},
  };
  for (const Case& C : Cases) {
    // A fresh error per case, so each refusal is seen on its own and its text must say
    // "read-only".
    IKvError* E = nullptr;
    C.Try(W, E);
    ASSERT_NE(E, nullptr) << C.Name;
    EXPECT_NE(Why(E).find("read-only"), std::string::npos) << Why(E);
  }
  EXPECT_EQ(Text(W->GetName()), "Fixed");
  EXPECT_EQ(W->GetLatitude(), 0.5);
  EXPECT_FALSE(W->IsDeleted());
  EXPECT_EQ(D->GetWaypointCount(), 1);

  G->AddWaypoint(W, FError);  // the group is not read-only: its members may change
  EXPECT_EQ(FError, nullptr);
  // Once the group is read-only, its membership is frozen: removing W is refused and W stays a
  // member.
  G->SetReadOnly(true, FError);
  G->RemoveWaypoint(W, FError);
  EXPECT_NE(FError, nullptr);
  EXPECT_TRUE(G->Contains(W));

  // The default group and type belong to no database and cannot be changed.
  for (IWaypointItem* Item :
       {static_cast<IWaypointItem*>(M->GetDefaultGroup()), static_cast<IWaypointItem*>(M->GetDefaultType())}) {
    // Each of the two default items refuses renaming and deletion with an error, and reports
    // itself read-only and not exportable.
    IKvError* E = nullptr;
    Item->SetName("Mine", E);
    EXPECT_NE(E, nullptr);
    E = nullptr;
    Item->Delete(E);
    EXPECT_NE(E, nullptr);
    EXPECT_TRUE(Item->IsReadOnly());
    EXPECT_FALSE(Item->IsExportable());
  }

  // Read-only can be lifted again, after which setters work.
  W->SetReadOnly(false, FError);
  W->SetName("Free again", FError);
  EXPECT_EQ(Text(W->GetName()), "Free again");
}

TEST_F(TWaypointTest, ListsLoseDeletedItems) {
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  std::vector<IWaypoint*> W;
  for (int I = 0; I < 4; ++I) W.push_back(D->AddWaypoint({0.1 * I, 0, 0}, nullptr, FError));
  IWaypointGroup* G = D->AddGroup(FError);
  IWaypointRoute* R = D->AddRoute(FError);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  // A list made with WaypointListUnique keeps one entry per item. Adding W[2] again returns its
  // existing index, 0, and the count stays 2.
  TKvPtr<IWaypointList> Unique(WaypointListCreate(WaypointListUnique));
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(WaypointListUnique));
  for (IWaypoint* X : W) Waypoints->Add(X);
  Waypoints->Add(W[1]);  // twice
  EXPECT_EQ(Unique->Add(W[2]), 0);
  EXPECT_EQ(Unique->Add(W[3]), 1);
  EXPECT_EQ(Unique->Add(W[2]), 0);
  EXPECT_EQ(Unique->GetCount(), 2);
  Groups->Add(G);
  Groups->Add(M->GetDefaultGroup());
  Routes->Add(R);
  EXPECT_TRUE(Routes->Find(R));

  // Waypoints held five entries, W[1] twice. Deleting W[1] removes both, leaving 3, and W[2] moves
  // to index 1.
  W[1]->Delete(FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(Waypoints->GetCount(), 3);
  EXPECT_EQ(Waypoints->IndexOf(W[1]), -1);
  EXPECT_EQ(Waypoints->GetItem(1), W[2]);
  EXPECT_TRUE(W[1]->IsDeleted());
  W[1]->SetName("Ghost", FError);  // a stale pointer fails cleanly
  ASSERT_NE(FError, nullptr);
  EXPECT_NE(Why(FError).find("deleted"), std::string::npos) << Why(FError);
  FError = nullptr;
  EXPECT_EQ(Waypoints->Add(W[1]), -1);  // a dead item is not listed again

  // Deleting G drops it from Groups, leaving only the default group. Deleting R empties Routes, a
  // unique list.
  G->Delete(FError);
  EXPECT_EQ(Groups->GetCount(), 1);
  EXPECT_EQ(Groups->GetItem(0), M->GetDefaultGroup());
  R->Delete(FError);
  EXPECT_EQ(Routes->GetCount(), 0);

  // Clear deletes every waypoint of the database, and both waypoint lists become empty.
  D->Clear(FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(Waypoints->GetCount(), 0);
  EXPECT_EQ(Unique->GetCount(), 0);
  EXPECT_EQ(D->GetWaypointCount(), 0);

  // Deleting a whole database with ObjectDelete drops its waypoints from lists too. Only the user
  // database remains.
  IWaypointDatabase* P = M->CreateDatabase("Scratch", 0, KvCreateGUID());
  Waypoints->Add(P->AddWaypoint({0, 0, 0}, nullptr, FError));
  EXPECT_EQ(Waypoints->GetCount(), 1);
  ObjectDelete(P);
  EXPECT_EQ(Waypoints->GetCount(), 0);
  EXPECT_EQ(M->GetDatabaseCount(), 1);
}

TEST_F(TWaypointTest, NamesSortWithTheirTrailingNumbersIgnoringCase) {
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  std::vector<IWaypointItem*> Items;
  for (const char* Name : {"wp10", "Buoy 10", "WP2", "buoy 2", "Wp1", "Buoy 3", "wp03"}) {
    IWaypoint* W = D->AddWaypoint({0, 0, 0}, nullptr, FError);
    W->SetName(Name, FError);
    Items.push_back(W);
  }
  // stable_sort, so that names comparing equal keep their order. The expected order groups names
  // by the text before the number regardless of case, then orders by the number's value: "wp03"
  // (3) comes after "WP2" and before "wp10", and "Buoy 10" after "Buoy 3".
  std::stable_sort(Items.begin(), Items.end(), [](const IWaypointItem* A, const IWaypointItem* B) {
    return CompareNameByTrailingNumber(A, B) < 0;
  });
  std::vector<std::string> Names;
  for (const IWaypointItem* I : Items) Names.push_back(Text(I->GetName()));
  EXPECT_EQ(Names, (std::vector<std::string>{"buoy 2", "Buoy 3", "Buoy 10", "Wp1", "WP2", "wp03", "wp10"}));
  // An item compared with itself gives 0.
  EXPECT_EQ(CompareNameByTrailingNumber(Items[3], Items[3]), 0);
}

TEST_F(TWaypointTest, LongNamesAreCutTo255Characters) {
  std::string Long;
  for (int I = 0; I < 300; ++I) Long += "\xC3\xA9";  // é, two bytes each
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypoint* W = D->AddWaypoint({0, 0, 0}, nullptr, FError);
    W->SetName(Long, FError);
    IWaypointRoute* R = D->AddRoute(FError);
    R->SetName(Long, FError);
    ASSERT_EQ(FError, nullptr);
  }
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  // The cut counts characters, not bytes: 255 two-byte characters are the first 510 bytes, so no
  // character is split. Route names are cut the same way.
  EXPECT_EQ(Text(D->GetWaypoint(0)->GetName()), Long.substr(0, 510));
  EXPECT_EQ(Text(D->GetRoute(0)->GetName()), Long.substr(0, 510));
}

// Along the equator a geodesic is the equator itself: one degree is a·π/180 exactly.
TEST_F(TWaypointTest, RouteDistancesAlongTheEquator) {
  const double OneDegree = 6378137.0 * std::numbers::pi / 180;  // 111319.49079327357 m
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  IWaypointRoute* R = D->AddRoute(FError);
  // Points at 0°, 1°, 3° and 4° of longitude on the equator, so the legs are 1°, 2° and 1° long.
  for (double Lon : {0.0, 1.0, 3.0, 4.0}) R->AddPoint({0, Lon * Deg, 0}, 100, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_NEAR(R->GetLength(), 4 * OneDegree, 1e-6);
  // Between points 3 and 1, given in reverse order: from 4° back to 1° is three degrees.
  EXPECT_NEAR(R->GetDistanceBetween(3, 1), 3 * OneDegree, 1e-6);
  // A point's distance runs from the route's start, so point 2, at 3°, is three degrees in.
  EXPECT_NEAR(R->GetPoint(2)->GetDistance(), 3 * OneDegree, 1e-6);
  EXPECT_EQ(R->GetPoint(0)->GetDistance(), 0);
  // An index past the last point, 7 of four points, gives 0.
  EXPECT_EQ(R->GetDistanceBetween(0, 7), 0);
}

// Distances asked before a change follow it: the waypoint of a point moved, points inserted and
// deleted, a point moved by itself.
TEST_F(TWaypointTest, RouteDistancesFollowEveryChangeOfItsPoints) {
  const double OneDegree = 6378137.0 * std::numbers::pi / 180;
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  IWaypoint* W = D->AddWaypoint({0, 1 * Deg, 0}, nullptr, FError);
  IWaypointRoute* R = D->AddRoute(FError);
  R->AddPoint({0, 0, 0}, 100, FError);
  R->InsertPoint(1, {0, 1 * Deg, 0}, 100, W, FError);
  R->AddPoint({0, 4 * Deg, 0}, 100, FError);
  ASSERT_EQ(FError, nullptr);
  // The route runs 0°, 1° (following W), 4°.
  EXPECT_NEAR(R->GetDistanceBetween(0, 1), OneDegree, 1e-6);
  EXPECT_NEAR(R->GetLength(), 4 * OneDegree, 1e-6);
  // Moving W moves the route point that follows it: 0° to 2° is two degrees, and 2° to 4° is two
  // more.
  W->SetPosition({0, 2 * Deg, 0}, FError);
  EXPECT_NEAR(R->GetDistanceBetween(0, 1), 2 * OneDegree, 1e-6);
  EXPECT_NEAR(R->GetDistanceBetween(2, 1), 2 * OneDegree, 1e-6);
  // A point at -1° is inserted first. The route is now -1°, 0°, 2°, 4°, five degrees long.
  R->InsertPoint(0, {0, -1 * Deg, 0}, 100, nullptr, FError);
  EXPECT_NEAR(R->GetDistanceBetween(0, 1), OneDegree, 1e-6);
  EXPECT_NEAR(R->GetLength(), 5 * OneDegree, 1e-6);
  // Deleting point 2, the one at 2°, leaves -1°, 0°, 4°, with four degrees between points 1 and 2.
  R->DeletePoint(2, FError);
  EXPECT_NEAR(R->GetDistanceBetween(1, 2), 4 * OneDegree, 1e-6);
  // The last point, moved by itself to 3°, gives -1° to 3°: four degrees.
  R->GetPoint(2)->SetPosition({0, 3 * Deg, 0}, FError);
  EXPECT_NEAR(R->GetLength(), 4 * OneDegree, 1e-6);
  EXPECT_NEAR(R->GetPoint(2)->GetDistance(), 4 * OneDegree, 1e-6);
  ASSERT_EQ(FError, nullptr);
}

TEST_F(TWaypointTest, ProximityAndVisibility) {
  const double OneDegree = 6378137.0 * std::numbers::pi / 180;
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  IWaypoint* Near = D->AddWaypoint({0, 0.001 * Deg, 0}, nullptr, FError);  // 111.3 m east
  IWaypoint* Far = D->AddWaypoint({0, 0.01 * Deg, 0}, nullptr, FError);    // 1113 m east
  IWaypoint* NoAlarm = D->AddWaypoint({0, 0, 0}, nullptr, FError);
  // Near's radius is its own distance, about 111.32 m, plus 1 cm, so the search point lies just
  // inside it. Far, about 1113 m away with a 1000 m radius, lies outside.
  Near->SetProximity(static_cast<float>(OneDegree * 0.001 + 0.01), FError);
  Far->SetProximity(1000, FError);
  TKvPtr<IWaypointList> Found(WaypointListCreate(0));
  // NoAlarm sits on the search point itself and is still not found: its proximity is 0, the value
  // a waypoint has until it is set.
  M->FindInProximity({0, 0, 0}, Found.get());
  ASSERT_EQ(Found->GetCount(), 1);
  EXPECT_EQ(Found->GetItem(0), Near);
  EXPECT_EQ(Found->IndexOf(NoAlarm), -1);

  IWaypointGroup* G = D->AddGroup(FError);
  G->AddWaypoint(Far, FError);
  IWaypointGroup* Default = M->GetDefaultGroup();
  EXPECT_EQ(Default->GetWaypointCount(), 2);  // Near and NoAlarm are in no group
  EXPECT_TRUE(Default->Contains(Near));
  EXPECT_FALSE(Default->Contains(Far));
  TKvPtr<IWaypointGroupList> Visible(WaypointGroupListCreate(0));
  Visible->Add(G);
  // Visible groups are kept per viewer number. Viewer 1 sees only G, so Far shows, and Near, which
  // is only in the default group, does not.
  M->SetVisibleGroups(Visible.get(), 1);
  EXPECT_TRUE(Far->IsVisible(1));
  EXPECT_FALSE(Near->IsVisible(1));
  EXPECT_TRUE(Near->IsVisible(2));  // another viewer keeps its own visibility
  TKvPtr<IWaypointGroupList> Hidden(WaypointGroupListCreate(0));
  // For viewer 1, Near is hidden by one group only: the default group.
  Near->GetHiddenGroups(Hidden.get(), 1);
  ASSERT_EQ(Hidden->GetCount(), 1);
  EXPECT_EQ(Hidden->GetItem(0), Default);
  Default->AddWaypoint(Far, FError);  // nothing changes: membership of the default group is derived
  EXPECT_EQ(FError, nullptr);
  EXPECT_TRUE(G->Contains(Far));
  // Leaving the default group by hand is refused, for the same reason that joining it changes
  // nothing.
  Default->RemoveWaypoint(Near, FError);
  EXPECT_NE(FError, nullptr);
}

TEST_F(TWaypointTest, DeletedWaypointLeavesItsRoutePointsWhereTheyWere) {
  TWaypointPosition Where{0.4, 0.5, 3};
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypoint* W = D->AddWaypoint(Where, nullptr, FError);
    W->SetName("Lighthouse", FError);
    IWaypointRoute* R = D->AddRoute(FError);
    // The route's point follows W, taking its name and position.
    R->InsertPoint(0, {}, 100, W, FError);
    // Deleting the waypoint unlinks the point, which keeps the name and position it had, in memory
    // and after reopening.
    W->Delete(FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    EXPECT_EQ(R->GetPoint(0)->GetWaypoint(), nullptr);
    EXPECT_EQ(Text(R->GetPoint(0)->GetName()), "Lighthouse");
  }
  auto M = OpenUser();
  IWaypointRoutePoint* P = User(M.get())->GetRoute(0)->GetPoint(0);
  EXPECT_EQ(P->GetWaypoint(), nullptr);
  EXPECT_EQ(P->GetPosition(), Where);
  EXPECT_EQ(Text(P->GetName()), "Lighthouse");
}

// Many waypoints deleted in one step: as deleting each would (groups, lists, routes, the file),
// read-only ones passed over, one announcement; a progress that asks to stop half way leaves
// every waypoint, group and route point as it was, in memory and in the file.
TEST_F(TWaypointTest, DeletingManyAtOnceOrStoppingHalfWay) {
  constexpr int Count = 2500;
  // Records each progress report. Step stops the delete by returning false once Done reaches
  // StopAt, so StopAt 1000 lets the report at 0 pass and stops at the one at 1000.
  struct TProgress {
    int StopAt = -1;  // -1: never
    std::vector<int32_t> Done;
    int32_t Total = 0;
    static bool Step(void* Data, int32_t Done, int32_t Total) {
      auto* Self = static_cast<TProgress*>(Data);
      Self->Done.push_back(Done);
      Self->Total = Total;
      return Self->StopAt < 0 || Done < Self->StopAt;
    }
  };
  for (const bool Stop : {true, false}) {
    SCOPED_TRACE(Stop ? "stopped" : "done");
    // Each pass starts with a fresh user file.
    QFile::remove(UserFile());
    {
      auto M = OpenUser();
      IWaypointDatabase* D = User(M.get());
      IWaypointGroup* G = D->AddGroup(FError);
      IWaypointRoute* R = D->AddRoute(FError);
      TKvPtr<IWaypointList> Doomed(WaypointListCreate(0));
      // Watched holds the same waypoints but is not passed to the delete. It shows that other
      // lists lose the deleted waypoints too.
      TKvPtr<IWaypointList> Watched(WaypointListCreate(0));
      for (int I = 0; I < Count; ++I) {
        IWaypoint* W = D->AddWaypoint({0.0005 * I, 0.002, 0}, nullptr, FError);
        ASSERT_TRUE(W) << Why(FError);
        W->SetName("W" + std::to_string(I), FError);
        G->AddWaypoint(W, FError);
        Doomed->Add(W);
        Watched->Add(W);
      }
      // A route point follows index 7, named W7, at latitude 0.0005 × 7 = 0.0035. That latitude is
      // checked after reopening.
      R->InsertPoint(0, {}, 10, D->GetWaypoint(7), FError);
      // Kept is read-only and in Doomed. The delete passes over it, which is why Total is Count
      // and not Count + 1, and why Doomed still holds it afterwards.
      IWaypoint* Kept = D->AddWaypoint({0.5, 0.5, 0}, nullptr, FError);
      Kept->SetReadOnly(true, FError);
      Doomed->Add(Kept);
      ASSERT_EQ(FError, nullptr) << Why(FError);
      std::vector<TWaypointChangeKind> Heard;
      const TWaypointChangeListener Hear = [](void* Data, const TWaypointChange& C) {
        static_cast<std::vector<TWaypointChangeKind>*>(Data)->push_back(C.Kind);
      };
      M->AddListener(Hear, &Heard);
      TProgress Progress;
      Progress.StopAt = Stop ? 1000 : -1;
      // Returns how many were deleted. A stop gives 0 and no error.
      const int32_t Deleted = D->DeleteWaypoints(Doomed.get(), &TProgress::Step, &Progress, FError);
      ASSERT_EQ(FError, nullptr) << Why(FError);
      EXPECT_EQ(Progress.Total, Count);
      if (Stop) {
        EXPECT_EQ(Deleted, 0);
        // Reports came at 0 and at 1000, where the stop was asked for, and nothing was announced
        // or removed.
        EXPECT_EQ(Progress.Done, (std::vector<int32_t>{0, 1000}));
        EXPECT_TRUE(Heard.empty());
        EXPECT_EQ(D->GetWaypointCount(), Count + 1);
        EXPECT_EQ(G->GetWaypointCount(), Count);
        EXPECT_EQ(Watched->GetCount(), Count);
        EXPECT_EQ(R->GetPoint(0)->GetWaypoint(), D->GetWaypoint(7));
      } else {
        EXPECT_EQ(Deleted, Count);
        // Reports come at 0, 1000, 2000 and the end, 2500, and the whole delete is one
        // DatabaseChanged.
        EXPECT_EQ(Progress.Done, (std::vector<int32_t>{0, 1000, 2000, Count}));
        EXPECT_EQ(Heard, std::vector<TWaypointChangeKind>{TWaypointChangeKind::DatabaseChanged});
        EXPECT_EQ(D->GetWaypointCount(), 1);
        EXPECT_EQ(D->GetWaypoint(0), Kept);
        EXPECT_EQ(G->GetWaypointCount(), 0);
        EXPECT_EQ(Watched->GetCount(), 0);
        EXPECT_EQ(Doomed->GetCount(), 1);
        EXPECT_EQ(R->GetPoint(0)->GetWaypoint(), nullptr);
        EXPECT_EQ(Text(R->GetPoint(0)->GetName()), "W7");
        // Nothing else changes while it runs; afterwards the database takes changes again.
        Kept->SetReadOnly(false, FError);
        EXPECT_EQ(FError, nullptr) << Why(FError);
      }
      // The listener is removed before the manager goes, since Heard lives only in this block.
      M->RemoveListener(Hear, &Heard);
    }
    // The file says the same.
    auto M = OpenUser();
    // The reopened file must match the outcome of the pass: 2501 waypoints with 2500 in the group
    // when stopped, one waypoint and an unlinked point when done.
    IWaypointDatabase* D = User(M.get());
    ASSERT_EQ(D->GetWaypointCount(), Stop ? Count + 1 : 1);
    EXPECT_EQ(D->GetGroup(0)->GetWaypointCount(), Stop ? Count : 0);
    IWaypointRoutePoint* P = D->GetRoute(0)->GetPoint(0);
    EXPECT_EQ(Text(P->GetName()), "W7");
    EXPECT_EQ(P->GetWaypoint() == nullptr, !Stop);
    EXPECT_NEAR(P->GetPosition().Latitude, 0.0035, 1e-12);
  }
}

// Many waypoints join or leave a group in one step, as one by one would; stopped half way, none do.
TEST_F(TWaypointTest, ManyJoinOrLeaveAGroupAtOnce) {
  constexpr int Count = 2500;
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypointGroup* G = D->AddGroup(FError);
    IWaypointGroup* Other = D->AddGroup(FError);
    TKvPtr<IWaypointList> All(WaypointListCreate(0));
    for (int I = 0; I < Count; ++I) All->Add(D->AddWaypoint({0, 0.0001 * I, 0}, nullptr, FError));
    G->AddWaypoint(All->GetItem(5), FError);  // already a member: passed over
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // Progress stops on the report at 1000. The call returns 0, and G keeps its one member.
    const TWaypointProgress StopAt1000 = [](void*, int32_t Done, int32_t) { return Done < 1000; };
    EXPECT_EQ(D->SetGroupMembers(All.get(), G, true, StopAt1000, nullptr, FError), 0);
    EXPECT_EQ(G->GetWaypointCount(), 1);
    EXPECT_EQ(M->GetDefaultGroup()->GetWaypointCount(), Count - 1);
    // All but item 5, already a member, join: 2499.
    EXPECT_EQ(D->SetGroupMembers(All.get(), G, true, nullptr, nullptr, FError), Count - 1);
    EXPECT_EQ(G->GetWaypointCount(), Count);
    EXPECT_EQ(G->GetWaypoint(0), All->GetItem(5));  // the first member stays first
    EXPECT_EQ(M->GetDefaultGroup()->GetWaypointCount(), 0);
    TKvPtr<IWaypointList> Half(WaypointListCreate(0));
    // The even indices, 1250 waypoints, leave G. Item 5 is odd and stays first.
    for (int I = 0; I < Count; I += 2) Half->Add(All->GetItem(I));
    EXPECT_EQ(D->SetGroupMembers(Half.get(), G, false, nullptr, nullptr, FError), Count / 2);
    EXPECT_EQ(G->GetWaypointCount(), Count / 2);
    EXPECT_FALSE(G->Contains(All->GetItem(0)));
    EXPECT_TRUE(G->Contains(All->GetItem(1)));
    EXPECT_EQ(M->GetDefaultGroup()->GetWaypointCount(), Count / 2);
    // A group of another database, or the group of ungrouped waypoints, is refused.
    EXPECT_EQ(D->SetGroupMembers(All.get(), M->GetDefaultGroup(), true, nullptr, nullptr, FError), 0);
    EXPECT_FALSE(Why(FError).empty());
    FError = nullptr;
    // Other was never touched, so it has no members.
    EXPECT_EQ(Other->GetWaypointCount(), 0);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  // The file says the same, in the order of joining.
  auto M = OpenUser();
  IWaypointGroup* G = User(M.get())->GetGroup(0);
  ASSERT_EQ(G->GetWaypointCount(), Count / 2);
  // After reopening, G's members are item 5 first, then 1, 3, 7, 9 and so on. Item 5 is at
  // longitude 0.0005 and item 1 at 0.0001, so the rising order is checked from index 2 onward.
  EXPECT_NEAR(G->GetWaypoint(0)->GetLongitude(), 0.0005, 1e-12);
  for (int32_t I = 2; I < G->GetWaypointCount(); ++I)
    EXPECT_LT(G->GetWaypoint(I - 1)->GetLongitude(), G->GetWaypoint(I)->GetLongitude());
}

// Many waypoints take the same values in one step, as their setters would each; stopped half way
// or refused (a bad value, a read-only waypoint among them), none change.
TEST_F(TWaypointTest, ManyTakeTheSameValuesAtOnce) {
  constexpr int Count = 2500;
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypointType* T = D->AddType(Bmp(Picture(8, 8, 0xFF123456)).get(), nullptr, false, 3.5f, 3.5f,
                                  {10, 0, 0xFF000000}, {8, 0, 0xFF000000}, {8, 0, 0xFF000000}, FError);
    TKvPtr<IWaypointList> All(WaypointListCreate(0));
    for (int I = 0; I < Count; ++I) All->Add(D->AddWaypoint({0, 0.0001 * I, 0}, nullptr, FError));
    IWaypoint* Fixed = All->GetItem(7);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // Only the fields whose Set flag is true are applied. The others keep each waypoint's own
    // value.
    TWaypointValues Values;
    Values.SetType = true;
    Values.Type = T;
    Values.SetComment = true;
    Values.Comment = "Mooring";
    Values.SetNamePosition = true;
    Values.NamePosition = 5;
    const TWaypointProgress StopAt1000 = [](void*, int32_t Done, int32_t) { return Done < 1000; };
    // A stop gives 0 and no error. The first, the 999th and the last waypoint still have the
    // default type and name position 0.
    EXPECT_EQ(D->SetWaypointValues(All.get(), Values, StopAt1000, nullptr, FError), 0);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    for (int I : {0, 999, Count - 1}) {
      EXPECT_EQ(All->GetItem(I)->GetType(), M->GetDefaultType());
      EXPECT_EQ(All->GetItem(I)->GetNamePosition(), 0);
    }
    // A value a setter refuses refuses the whole change.
    TWaypointValues Bad = Values;
    Bad.SetProximity = true;
    Bad.Proximity = -1;
    // Proximity -1 is refused for all of them: not even the comment changes.
    EXPECT_EQ(D->SetWaypointValues(All.get(), Bad, nullptr, nullptr, FError), 0);
    EXPECT_FALSE(Why(FError).empty());
    FError = nullptr;
    EXPECT_EQ(Text(All->GetItem(0)->GetComment()), "");
    // One read-only waypoint among them refuses the whole change.
    Fixed->SetReadOnly(true, FError);
    EXPECT_EQ(D->SetWaypointValues(All.get(), Values, nullptr, nullptr, FError), 0);
    EXPECT_FALSE(Why(FError).empty());
    FError = nullptr;
    EXPECT_EQ(Text(All->GetItem(0)->GetComment()), "");
    Fixed->SetReadOnly(false, FError);
    std::vector<TWaypointChangeKind> Heard;
    const TWaypointChangeListener Hear = [](void* Data, const TWaypointChange& C) {
      static_cast<std::vector<TWaypointChangeKind>*>(Data)->push_back(C.Kind);
    };
    M->AddListener(Hear, &Heard);
    // All 2500 change, announced as one DatabaseChanged.
    EXPECT_EQ(D->SetWaypointValues(All.get(), Values, nullptr, nullptr, FError), Count);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    EXPECT_EQ(Heard, std::vector<TWaypointChangeKind>{TWaypointChangeKind::DatabaseChanged});
    M->RemoveListener(Hear, &Heard);
    EXPECT_EQ(Fixed->GetType(), T);
    // Only what is set changes: the proximity stays.
    All->GetItem(1)->SetProximity(50, FError);
    // A null type with SetType gives every waypoint the default type. Item 1's proximity of 50
    // stays because SetProximity is still false in Values.
    Values.SetType = true;
    Values.Type = nullptr;
    EXPECT_EQ(D->SetWaypointValues(All.get(), Values, nullptr, nullptr, FError), Count);
    EXPECT_EQ(All->GetItem(1)->GetProximity(), 50.f);
    EXPECT_EQ(All->GetItem(1)->GetType(), M->GetDefaultType());
    Values.Type = T;
    EXPECT_EQ(D->SetWaypointValues(All.get(), Values, nullptr, nullptr, FError), Count);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  // The file says the same.
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  ASSERT_EQ(D->GetWaypointCount(), Count);
  for (int32_t I = 0; I < Count; ++I) {
    const IWaypoint* W = D->GetWaypoint(I);
    EXPECT_EQ(Text(W->GetComment()), "Mooring");
    EXPECT_EQ(W->GetNamePosition(), 5);
    EXPECT_NE(W->GetType(), M->GetDefaultType());
    // Item 1 keeps its 50, and all others keep the 0 they were added with.
    EXPECT_EQ(W->GetProximity(), W == D->GetWaypoint(1) ? 50.f : 0.f);
  }
}

// A change tried while a long delete serves the event loop from its progress is refused.
TEST_F(TWaypointTest, NothingChangesWhileManyAreDeleted) {
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  IWaypoint* A = D->AddWaypoint({0, 0, 0}, nullptr, FError);
  IWaypoint* B = D->AddWaypoint({0, 0, 0}, nullptr, FError);
  TKvPtr<IWaypointList> Doomed(WaypointListCreate(0));
  Doomed->Add(A);
  // A progress callback that tries to rename B while A is being deleted. Once Error is set it
  // stops trying, and it always lets the delete go on.
  struct TMeddler {
    IWaypoint* Other;
    IKvError* Error = nullptr;
    static bool Step(void* Data, int32_t, int32_t) {
      auto* Self = static_cast<TMeddler*>(Data);
      if (!Self->Error) Self->Other->SetName("Meddled", Self->Error);
      return true;
    }
  } Meddler{B};
  // A is still deleted. The rename is refused with an error, and B keeps its name.
  EXPECT_EQ(D->DeleteWaypoints(Doomed.get(), &TMeddler::Step, &Meddler, FError), 1);
  EXPECT_FALSE(Why(Meddler.Error).empty());
  EXPECT_NE(Text(B->GetName()), "Meddled");
  EXPECT_TRUE(A->IsDeleted());
}

TEST_F(TWaypointTest, DeletedTypeLeavesItsWaypointsTheDefaultType) {
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypointType* T = D->AddType(Bmp(Picture(4, 4, 0xFF000000)).get(), nullptr, false, 1.5f, 1.5f, {10, 0, 0xFF000000},
                                  {8, 0, 0xFF000000}, {8, 0, 0xFF000000}, FError);
    IWaypoint* W = D->AddWaypoint({0, 0, 0}, T, FError);
    EXPECT_EQ(W->GetType(), T);
    // Deleting the type moves its waypoint to the manager's default type, in memory and in the
    // file.
    T->Delete(FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    EXPECT_EQ(W->GetType(), M->GetDefaultType());
  }
  auto M = OpenUser();
  EXPECT_EQ(User(M.get())->GetWaypoint(0)->GetType(), M->GetDefaultType());
}

TEST_F(TWaypointTest, ListenersHearEachStoredChange) {
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  std::vector<TWaypointChangeKind> Heard;
  M->AddListener([](void* Data, const TWaypointChange& C) { static_cast<decltype(Heard)*>(Data)->push_back(C.Kind); },
                 &Heard);
  IWaypoint* W = D->AddWaypoint({0, 0, 0}, nullptr, FError);
  W->SetName("A", FError);
  IWaypointGroup* G = D->AddGroup(FError);
  G->AddWaypoint(W, FError);
  // A latitude of 2 rad is beyond the pole, as in AddingManyStopsAtTheRefusedValue, so the change
  // is refused.
  W->SetLatitude(2, FError);  // refused: not heard
  FError = nullptr;
  // The two changes inside the update bracket are announced as one DatabaseChanged at its end, not
  // as one ItemChanged each.
  D->SetUpdating(WaypointUpdateBegin);
  W->SetName("B", FError);
  W->SetComment("C", FError);
  D->SetUpdating(WaypointUpdateEnd);
  W->Delete(FError);
  using K = TWaypointChangeKind;
  // The expected sequence: AddWaypoint, SetName, AddGroup, joining the group, the bracket, Delete.
  // That is six announcements in this order.
  EXPECT_EQ(Heard, (std::vector<K>{K::ItemAdded, K::ItemChanged, K::ItemAdded, K::MembersChanged, K::DatabaseChanged,
                                   K::ItemDeleted}));
}

TEST_F(TWaypointTest, SavingReplacesOnlyOurOwnFiles) {
  auto M = OpenUser();
  IWaypointDatabase* D = M->CreateDatabase("Export", 0, KvCreateGUID());
  D->AddWaypoint({0.2, 0.2, 0}, nullptr, FError);
  const QString Target = KvUserDataFolder() + QStringLiteral("/export.hvdb");
  // A file with foreign bytes where the export is to go.
  ASSERT_TRUE(WriteFileBytes(Target, "someone else's file"));
  D->SaveToFile(Target.toStdString(), FError);
  // The save is refused and the foreign bytes stay exactly as written.
  ASSERT_NE(FError, nullptr);
  EXPECT_EQ(ReadFileBytes(Target), QByteArray("someone else's file"));
  FError = nullptr;
  QFile::remove(Target);
  // With the target gone, the save creates it.
  D->SaveToFile(Target.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  D->AddWaypoint({0.3, 0.3, 0}, nullptr, FError);
  D->SaveToFile(Target.toStdString(), FError);  // our own file of this version is replaced
  ASSERT_EQ(FError, nullptr) << Why(FError);
  // Nothing is left beside the target: only export.hvdb itself matches the pattern.
  EXPECT_EQ(QDir(KvUserDataFolder()).entryList({QStringLiteral("export.hvdb*")}, QDir::Files).size(), 1);
  IWaypointDatabase* Copy = M->OpenDatabase(Target.toStdString(), 0, 0, FError);
  ASSERT_NE(Copy, nullptr) << Why(FError);
  EXPECT_EQ(Copy->GetWaypointCount(), 2);
}

// A database inside a container is read from its position; its size comes from its header and
// is checked against the file.
TEST_F(TWaypointTest, DatabaseInsideAContainer) {
  auto M = OpenUser();
  IWaypointDatabase* D = M->CreateDatabase("Data", 0, KvCreateGUID());
  D->AddWaypoint({0.2, 0.2, 0}, nullptr, FError)->SetName("Inside", FError);
  const QString Plain = KvUserDataFolder() + QStringLiteral("/plain.hvdb");
  D->SaveToFile(Plain.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const QByteArray Image = ReadFileBytes(Plain);
  const QString Container = KvUserDataFolder() + QStringLiteral("/container.bin");
  // 1000 filler bytes come before the database and some text after it. OpenDatabase is given the
  // offset 1000 and must stop at the database's end.
  ASSERT_TRUE(WriteFileBytes(Container, QByteArray(1000, 'x') + Image + QByteArray("trailing data")));
  IWaypointDatabase* Inside = M->OpenDatabase(Container.toStdString(), 1000, 0, FError);
  ASSERT_NE(Inside, nullptr) << Why(FError);
  EXPECT_EQ(Text(Inside->GetWaypoint(0)->GetName()), "Inside");

  // The database is now 100 bytes short of its size. Opening at the same offset reports "damaged".
  ASSERT_TRUE(WriteFileBytes(Container, QByteArray(1000, 'x') + Image.left(Image.size() - 100)));
  EXPECT_EQ(M->OpenDatabase(Container.toStdString(), 1000, 0, FError), nullptr);
  EXPECT_NE(Why(FError).find("damaged"), std::string::npos) << Why(FError);
}

// The overlay is drawn centred on the origin; the icon grows where it sticks out.
TEST_F(TWaypointTest, IconWithOverlayGrowsWhereTheOverlaySticksOut) {
  auto M = OpenUser();
  const TKvPtr<IBmp32> Icon = Bmp(Picture(16, 16, 0xFFFF0000)), Overlay = Bmp(Picture(5, 5, 0xFF0000FF));
  IWaypointType* T = User(M.get())->AddType(Icon.get(), Overlay.get(), true, 0, 0, {10, 0, 0xFF000000},
                                            {8, 0, 0xFF000000}, {8, 0, 0xFF000000}, FError);
  ASSERT_NE(T, nullptr) << Why(FError);
  // The 5×5 overlay centred on the origin (0, 0) spans -2 to 2, two pixels beyond the 16×16 icon's
  // top and left. The composed image is therefore 18×18, and the icon's pixel (x, y) lands at (x +
  // 2, y + 2).
  const QImage Composed = T->GetIcon()->GetImage();
  ASSERT_EQ(Composed.size(), QSize(18, 18));     // two pixels added to the left and the top
  EXPECT_EQ(Composed.pixel(2, 2), 0xFF0000FFu);  // the overlay's centre on the icon's origin
  // (17, 17) is the icon's own (15, 15), which is red.
  EXPECT_EQ(Composed.pixel(17, 17), 0xFFFF0000u);
  EXPECT_EQ(Composed.pixel(17, 0), 0u);  // outside both: transparent
  const TKvPtr<IBmp32> Drawn(Bmp32Create(0, 0, 0));
  // DrawIconOverlay with the same icon, overlay and origin gives the image the type composed.
  DrawIconOverlay(Drawn.get(), Icon.get(), Overlay.get(), 0, 0);
  EXPECT_EQ(Drawn->GetImage(), Composed);
  // With the overlay switched off, the type's icon is the base icon alone.
  T->SetIcon(Icon.get(), Overlay.get(), false, 7.5f, 7.5f, FError);
  EXPECT_EQ(T->GetIcon()->GetImage(), Icon->GetImage());
  // An overlay 1025 pixels wide is refused, and the type keeps the previous setting, with the
  // overlay off.
  T->SetIcon(Icon.get(), Bmp(QImage(1025, 2, QImage::Format_ARGB32)).get(), true, 0, 0, FError);
  ASSERT_NE(FError, nullptr);  // too large, and nothing changed
  EXPECT_FALSE(T->GetDrawOverlay());
}

// Replacing a file that a connection still writes would leave its journal beside the new file,
// to be played onto it at the next start: a file in use is refused and stays as it is.
TEST_F(TWaypointTest, SavingNeverReplacesADatabaseInUse) {
  {
    auto M = OpenUser();
    IWaypointDatabase* U = User(M.get());
    for (int I = 0; I < 5; ++I) U->AddWaypoint({0.1, 0.1 * I, 0}, nullptr, FError);
    IWaypointDatabase* X = M->CreateDatabase("Export", 0, KvCreateGUID());
    X->AddWaypoint({0.2, 0.2, 0}, nullptr, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // Saving the export database over the file that the open user database uses is refused, and
    // the message names that path.
    X->SaveToFile(UserFile().toStdString(), FError);
    ASSERT_NE(FError, nullptr);
    EXPECT_NE(Why(FError).find(UserFile().toStdString()), std::string::npos) << Why(FError);
    FError = nullptr;
    // The user database still writes afterwards. Five waypoints plus this one make the six read
    // back after reopening.
    U->AddWaypoint({0.3, 0.3, 0}, nullptr, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  auto M = OpenUser();
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_EQ(M->GetDatabaseCount(), 1);
  EXPECT_EQ(User(M.get())->GetWaypointCount(), 6);

  // A journal beside a closed file: another process has it open, or left changes in it.
  IWaypointDatabase* X = M->CreateDatabase("Export", 0, KvCreateGUID());
  const QString Target = KvUserDataFolder() + QStringLiteral("/export.hvdb");
  X->SaveToFile(Target.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const QByteArray Saved = ReadFileBytes(Target);
  // A forged journal beside the saved export makes the save refuse and leaves the file's bytes as
  // they were. Each journal is removed at the end of its pass, so each is tried alone.
  for (const char* Journal : {"-wal", "-shm"}) {
    SCOPED_TRACE(Journal);
    ASSERT_TRUE(WriteFileBytes(Target + QLatin1String(Journal), "journal"));
    X->AddWaypoint({0.2, 0.2, 0}, nullptr, FError);
    X->SaveToFile(Target.toStdString(), FError);
    ASSERT_NE(FError, nullptr);
    FError = nullptr;
    EXPECT_EQ(ReadFileBytes(Target), Saved);
    QFile::remove(Target + QLatin1String(Journal));
  }
}

// A journal whose database is gone holds the user's last changes: no fresh file is made under it.
TEST_F(TWaypointTest, LeftoverJournalWithoutItsDatabaseIsRefusedAndKept) {
  ASSERT_TRUE(QDir().mkpath(KvUserDataFolder()));
  // Only a -wal file stands where the user database would be.
  ASSERT_TRUE(WriteFileBytes(UserFile() + QStringLiteral("-wal"), "changes"));
  auto M = OpenUser();
  // The start is refused with "-wal" named. No database file is made, and the journal keeps its
  // bytes.
  ASSERT_NE(FError, nullptr);
  EXPECT_NE(Why(FError).find("-wal"), std::string::npos) << Why(FError);
  EXPECT_EQ(User(M.get()), nullptr);
  EXPECT_FALSE(QFile::exists(UserFile()));
  EXPECT_EQ(ReadFileBytes(UserFile() + QStringLiteral("-wal")), QByteArray("changes"));
}

// The composed icon is as large as the origin is far: an origin far out is refused when given and
// when read from a file, and drawing with one stays small.
TEST_F(TWaypointTest, FarIconOriginIsRefused) {
  auto M = OpenUser();
  IWaypointDatabase* D = M->CreateDatabase("Types", 0, KvCreateGUID());
  const TKvPtr<IBmp32> Icon = Bmp(Picture(24, 24, 0xFF00FF00));
  const TWaypointLabelFont F{10, 0, 0xFF000000};
  struct TCase {
    float X, Y;
    bool Accepted;
  };
  // Origins of ±4096 are accepted. 8000 in either coordinate, NaN and infinity are refused.
  for (const TCase& C : {TCase{4096, -4096, true}, TCase{8000, 0, false}, TCase{0, -8000, false},
                         TCase{NAN, 0, false}, TCase{0, INFINITY, false}}) {
    SCOPED_TRACE(testing::Message() << C.X << ", " << C.Y);
    FError = nullptr;
    IWaypointType* T = D->AddType(Icon.get(), Icon.get(), true, C.X, C.Y, F, F, F, FError);
    EXPECT_EQ(T != nullptr, C.Accepted) << Why(FError);
    EXPECT_EQ(FError == nullptr, C.Accepted);
    FError = nullptr;
    // A second type starts at origin (1, 1) and is moved by SetIcon. A refusal leaves its origin
    // at 1.
    IWaypointType* Near = D->AddType(Icon.get(), Icon.get(), true, 1, 1, F, F, F, FError);
    Near->SetIcon(Icon.get(), Icon.get(), true, C.X, C.Y, FError);
    EXPECT_EQ(FError == nullptr, C.Accepted);
    EXPECT_EQ(Near->GetOriginX(), C.Accepted ? C.X : 1.0f);
  }
  const TKvPtr<IBmp32> Drawn(Bmp32Create(0, 0, 0));
  // Drawing with an origin of 1e30 is not refused, but it must give a non-empty image no wider
  // than 5000 pixels.
  DrawIconOverlay(Drawn.get(), Icon.get(), Icon.get(), 1e30f, -1e30f);
  EXPECT_FALSE(Drawn->GetImage().isNull());
  EXPECT_LE(Drawn->GetImage().width(), 5000);

  FError = nullptr;
  const QString File = KvUserDataFolder() + QStringLiteral("/types.hvdb");
  D->SaveToFile(File.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_NE(M->OpenDatabase(File.toStdString(), 0, 0, FError), nullptr) << Why(FError);
  // The stored origin of type id 1 is forged to 1e9 in the file. Opening it again reports damage.
  RunSql(File, "UPDATE types SET origin_x = 1e9 WHERE id = 1");
  EXPECT_EQ(M->OpenDatabase(File.toStdString(), 0, 0, FError), nullptr);
  EXPECT_NE(Why(FError).find("damaged"), std::string::npos) << Why(FError);
}

// A listener may delete the database (and its items with it) or other listeners while it hears a
// change: nothing is announced through what is gone, and nobody removed is called.
struct TDeletingListener {
  IWaypointDatabase* Database;
  TWaypointChangeKind On;
  std::vector<TWaypointChangeKind> HeardAfter;
  bool Deleted = false;
  // Deletes Database on the first change of kind On that concerns it. Every change heard after
  // that is recorded in HeardAfter.
  static void Hear(void* Data, const TWaypointChange& C) {
    auto* L = static_cast<TDeletingListener*>(Data);
    if (L->Deleted) {
      L->HeardAfter.push_back(C.Kind);
    } else if (C.Kind == L->On && C.Database == L->Database) {
      L->Deleted = true;
      ObjectDelete(L->Database);
    }
  }
};

TEST_F(TWaypointTest, ListenerMayDeleteTheDatabaseItHears) {
  using K = TWaypointChangeKind;
  // A private manager, so no user database file is involved.
  TKvPtr<IWaypointManager> M(WaypointManagerCreate(Settings(), WaypointManagerPrivate));
  {
    IWaypointDatabase* D = M->CreateDatabase("X", 0, KvCreateGUID());
    IWaypoint* W = D->AddWaypoint({0.1, 0.1, 0}, nullptr, FError);
    // A route point follows W, so deleting W would also change the route.
    D->AddRoute(FError)->InsertPoint(0, {}, 100, W, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    TDeletingListener L{D, K::ItemDeleted};
    M->AddListener(&TDeletingListener::Hear, &L);
    // Deleting W announces ItemDeleted, and on it the listener deletes D.
    W->Delete(FError);
    M->RemoveListener(&TDeletingListener::Hear, &L);
    EXPECT_TRUE(L.Deleted);
    EXPECT_EQ(L.HeardAfter, (std::vector<K>{K::DatabaseRemoved}));  // no route change of a deleted database
  }
  {
    IWaypointDatabase* D = M->CreateDatabase("Y", 0, KvCreateGUID());
    TDeletingListener L{D, K::ItemAdded};
    M->AddListener(&TDeletingListener::Hear, &L);
    EXPECT_EQ(D->AddWaypoint({0.1, 0.1, 0}, nullptr, FError), nullptr);  // it went with its database
    EXPECT_NE(FError, nullptr);
    M->RemoveListener(&TDeletingListener::Hear, &L);
  }
  // Both databases went with their listeners, so the manager holds none.
  EXPECT_EQ(M->GetDatabaseCount(), 0);

  // First removes Second while a change is being announced. Second counts its calls.
  struct TPair {
    IWaypointManager* M;
    int SecondCalls = 0;
    static void First(void* Data, const TWaypointChange&) {
      // Stands for a window that closes on this change and takes its listener with it.
      auto* S = static_cast<TPair*>(Data);
      S->M->RemoveListener(&Second, S);
    }
    static void Second(void* Data, const TWaypointChange&) { ++static_cast<TPair*>(Data)->SecondCalls; }
  } P{M.get()};
  M->AddListener(&TPair::First, &P);
  M->AddListener(&TPair::Second, &P);
  // Creating Z announces a change. The test relies on First being called before Second, in the
  // order they were added, so Second must not be called at all.
  M->CreateDatabase("Z", 0, KvCreateGUID());
  EXPECT_EQ(P.SecondCalls, 0);
}

// A route that brings its waypoints is copied whole or not at all: cancelled at its second
// waypoint, the first is not left behind, in memory or in the file.
TEST_F(TWaypointTest, CopyOfARouteIsOneTransaction) {
  auto M = OpenUser();
  IWaypointDatabase* U = User(M.get());
  IWaypointDatabase* S = M->CreateDatabase("Source", 0, KvCreateGUID());
  IWaypoint* A = S->AddWaypoint({0.1, 0.1, 0}, nullptr, FError);
  IWaypoint* B = S->AddWaypoint({0.2, 0.2, 0}, nullptr, FError);
  IWaypointRoute* R = S->AddRoute(FError);
  R->InsertPoint(0, {}, 100, A, FError);
  R->InsertPoint(1, {}, 100, B, FError);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  Waypoints->Add(B);
  TWaypointCopyItems Items;
  Items.Waypoints = Waypoints.get();
  // B alone is copied first, so the user database already holds B's GUID.
  U->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);

  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  Routes->Add(R);
  Items = {};
  Items.Routes = Routes.get();
  // Copying R meets B's GUID and the answer cancels. The copy of A needed for the route's first
  // point is undone too: only B stays, and there is no route.
  Items.WaypointAnswer = [](void*, const IWaypointItem*, IWaypointItem*, bool&) -> int32_t {
    return WaypointCopyCancel;
  };
  U->CopyItems(Items, FError);
  ASSERT_NE(FError, nullptr);
  EXPECT_EQ(U->GetWaypointCount(), 1);
  EXPECT_EQ(U->GetRouteCount(), 0);
  // The counts are read straight from the file through SQLite.
  EXPECT_EQ(SqlInt(UserFile(), "SELECT count(*) FROM waypoints"), 1);
  EXPECT_EQ(SqlInt(UserFile(), "SELECT count(*) FROM routes"), 0);
}

// Many items are committed in batches, yet a failure still leaves exactly the items before it,
// and nobody is asked twice about one item.
TEST_F(TWaypointTest, CopyStopsAtTheFailingItemOfABatch) {
  auto M = OpenUser();
  IWaypointDatabase* U = User(M.get());
  IWaypointDatabase* S = M->CreateDatabase("Source", 0, KvCreateGUID());
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  for (int I = 0; I < 5; ++I) Waypoints->Add(S->AddWaypoint({0.1 * I, 0.1, 0}, nullptr, FError));
  TKvPtr<IWaypointList> One(WaypointListCreate(0));
  One->Add(Waypoints->GetItem(3));
  TWaypointCopyItems Items;
  Items.Waypoints = One.get();
  U->CopyItems(Items, FError);  // the fourth is in the user database already
  ASSERT_EQ(FError, nullptr) << Why(FError);

  struct TAnswers {
    int Asked = 0;
  } Answers;
  Items = {};
  Items.Waypoints = Waypoints.get();
  // Every duplicate is cancelled. Only the fourth source is a duplicate, so Asked is 1.
  Items.WaypointAnswer = [](void* Data, const IWaypointItem*, IWaypointItem*, bool&) -> int32_t {
    ++static_cast<TAnswers*>(Data)->Asked;
    return WaypointCopyCancel;
  };
  Items.WaypointData = &Answers;
  TWaypointCopyMap Copied;
  Items.Result = &Copied;
  U->CopyItems(Items, FError);
  ASSERT_NE(FError, nullptr);
  EXPECT_EQ(Answers.Asked, 1);
  EXPECT_EQ(U->GetWaypointCount(), 4);  // the three before it, and the one there before
  EXPECT_EQ(SqlInt(UserFile(), "SELECT count(*) FROM waypoints"), 4);
  // The first three are found by their GUIDs and the fifth is not.
  for (int I = 0; I < 3; ++I) EXPECT_GE(U->FindWaypointByGUID(Waypoints->GetItem(I)->GetGUID()), 0);
  EXPECT_LT(U->FindWaypointByGUID(Waypoints->GetItem(4)->GetGUID()), 0);
  // What stayed is told, and nothing of the batch that was rolled back.
  ASSERT_EQ(Copied.size(), 3u);
  for (int I = 0; I < 3; ++I) {
    const IWaypoint* Source = Waypoints->GetItem(I);
    ASSERT_TRUE(Copied.contains(Source));
    // Each of the three that stayed was added new, under its source's GUID.
    EXPECT_EQ(Copied[Source].How, WaypointCopyAddNew);
    EXPECT_EQ(static_cast<IWaypoint*>(Copied[Source].Target)->GetGUID(), Source->GetGUID());
  }
}

// One copy of types, groups, waypoints and a route: a waypoint of a GUID the target holds, answered
// "add new", is copied once, and its type, group and route point follow that copy; a waypoint the
// caller matched to one of the target's (by name) and answered "keep" is that one in the route.
TEST_F(TWaypointTest, CopyItemsFollowWhatEachSourceBecame) {
  auto M = OpenUser();
  IWaypointDatabase* U = User(M.get());
  IWaypointDatabase* S = M->CreateDatabase("Source", 0, KvCreateGUID());
  // T is made like the default type. A has T and is in G; B has no type.
  IWaypointType* T = S->AddTypeLike(M->GetDefaultType(), FError);
  IWaypointGroup* G = S->AddGroup(FError);
  IWaypoint* A = S->AddWaypoint({0.1, 0.1, 0}, T, FError);
  IWaypoint* B = S->AddWaypoint({0.2, 0.1, 0}, nullptr, FError);
  G->AddWaypoint(A, FError);
  IWaypointRoute* R = S->AddRoute(FError);
  R->InsertPoint(0, {}, 100, A, FError);
  R->InsertPoint(1, {}, 100, B, FError);
  // The target holds A (its GUID), its type and its group already, and a waypoint standing for B.
  TKvPtr<IWaypointList> First(WaypointListCreate(0));
  First->Add(A);
  TKvPtr<IWaypointGroupList> FirstGroups(WaypointGroupListCreate(0));
  FirstGroups->Add(G);
  TWaypointCopyItems Items;
  Items.Waypoints = First.get();
  Items.Groups = FirstGroups.get();
  U->CopyItems(Items, FError);
  IWaypoint* UserB = U->AddWaypoint({0.3, 0.1, 0}, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_EQ(U->GetWaypointCount(), 2);
  IWaypoint* UserA = U->GetWaypoint(0);

  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  Types->Add(T);
  Waypoints->Add(A);
  Waypoints->Add(B);
  Routes->Add(R);
  struct TData {
    const IWaypointItem* B;
    IWaypointItem* UserB;
  } Data{B, UserB};
  Items = {};
  Items.Types = Types.get();
  Items.Groups = FirstGroups.get();
  Items.Waypoints = Waypoints.get();
  Items.Routes = Routes.get();
  // Types, groups and routes are always added new.
  const auto AddNew = [](void*, const IWaypointItem*, IWaypointItem*, bool&) -> int32_t { return WaypointCopyAddNew; };
  Items.TypeAnswer = Items.GroupAnswer = Items.RouteAnswer = AddNew;
  // Waypoints are kept for B and added new otherwise.
  Items.WaypointAnswer = [](void* D, const IWaypointItem* Source, IWaypointItem*, bool&) -> int32_t {
    return Source == static_cast<TData*>(D)->B ? WaypointCopyKeep : WaypointCopyAddNew;
  };
  Items.WaypointData = Items.CounterpartData = &Data;
  // Counterpart names UserB as B's match. Other sources have none, so A is met only through its
  // GUID.
  Items.Counterpart = [](void* D, const IWaypointItem* Source) -> IWaypointItem* {
    return Source == static_cast<TData*>(D)->B ? static_cast<TData*>(D)->UserB : nullptr;
  };
  TWaypointCopyMap Copied;
  Items.Result = &Copied;
  U->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);

  ASSERT_EQ(U->GetWaypointCount(), 3);  // A, the user's B, and one copy of A
  ASSERT_EQ(U->GetTypeCount(), 2);      // A's type as it came first, and one copy
  ASSERT_EQ(U->GetGroupCount(), 2);
  ASSERT_EQ(U->GetRouteCount(), 1);
  ASSERT_EQ(Copied.size(), 5u);  // the type, the group, both waypoints, the route
  // A's GUID is already in U, so add-new makes a copy under a fresh GUID, with the new copy of T
  // as its type and the new copy of G as its only group.
  auto* CopyA = static_cast<IWaypoint*>(Copied[A].Target);
  EXPECT_EQ(Copied[A].How, WaypointCopyAddNew);
  EXPECT_NE(CopyA, UserA);
  EXPECT_NE(CopyA->GetGUID(), A->GetGUID());
  EXPECT_EQ(CopyA->GetType(), Copied[T].Target);
  EXPECT_NE(Copied[T].Target, UserA->GetType());
  ASSERT_EQ(CopyA->GetGroupCount(), 1);
  EXPECT_EQ(CopyA->GetGroup(0), Copied[G].Target);
  EXPECT_EQ(UserA->GetGroup(0)->GetWaypointCount(), 1);  // the first copy's group keeps its one
  EXPECT_EQ(Copied[B].Target, UserB);
  EXPECT_EQ(Copied[B].How, WaypointCopyKeep);
  const IWaypointRoute* Route = U->GetRoute(0);
  EXPECT_EQ(Copied[R].Target, Route);
  // The route's points follow CopyA and UserB, the items their sources became.
  EXPECT_EQ(Route->GetPoint(0)->GetWaypoint(), CopyA);
  EXPECT_EQ(Route->GetPoint(1)->GetWaypoint(), UserB);
}

// Within one copy an item of the target is written for one source at most. Two routes and two
// waypoints that the caller says meet the same item, answered "replace": the first replaces it in
// place, the second is added as new. A waypoint of the GUID of an item that another source already
// replaced is added under a new GUID, and nothing is written twice. A third waypoint meeting the
// replaced item, answered "keep", stands for it: keeping is never refused.
TEST_F(TWaypointTest, AnItemOfTheTargetStandsForOneSourceAtMost) {
  auto M = OpenUser();
  IWaypointDatabase* U = User(M.get());
  IWaypointDatabase* S = M->CreateDatabase("Source", 0, KvCreateGUID());
  IWaypoint* Harbour = U->AddWaypoint({0.9, 0.1, 0}, nullptr, FError);
  IWaypoint* Pier = U->AddWaypoint({0.8, 0.1, 0}, nullptr, FError);
  IWaypointRoute* Street = U->AddRoute(FError);
  Street->AddPoint({0.5, 0.5, 0}, 10, FError);
  Street->AddPoint({0.5, 0.6, 0}, 10, FError);
  const TGUID StreetGuid = Street->GetGUID(), HarbourGuid = Harbour->GetGUID();
  // The source: two waypoints meeting Harbour; one of Pier's GUID that comes after a waypoint
  // meeting Pier; two routes meeting Street.
  IWaypoint* A1 = S->AddWaypoint({0.1, 0.2, 0}, nullptr, FError);
  IWaypoint* A2 = S->AddWaypoint({0.2, 0.2, 0}, nullptr, FError);
  IWaypoint* A3 = S->AddWaypoint({0.25, 0.2, 0}, nullptr, FError);
  IWaypoint* B1 = S->AddWaypoint({0.3, 0.2, 0}, nullptr, FError);
  TKvPtr<IWaypointList> PierOnly(WaypointListCreate(0));
  PierOnly->Add(Pier);
  TWaypointCopyItems Items;
  Items.Waypoints = PierOnly.get();
  // Copying Pier into the source gives B2 Pier's GUID. Its latitude is then set to 0.4 so that its
  // copy can be told apart.
  S->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  IWaypoint* B2 = S->GetWaypoint(S->FindWaypointByGUID(Pier->GetGUID()));
  B2->SetLatitude(0.4, FError);
  IWaypointRoute* R1 = S->AddRoute(FError);
  IWaypointRoute* R2 = S->AddRoute(FError);
  for (int I = 0; I < 3; ++I) R1->AddPoint({0.1, 0.1 * I, 0}, 10, FError);
  for (int I = 0; I < 4; ++I) R2->AddPoint({0.2, 0.1 * I, 0}, 10, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);

  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  for (IWaypoint* W : {A1, A2, A3, B1, B2}) Waypoints->Add(W);
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  Routes->Add(R1);
  Routes->Add(R2);
  // Meets maps each source to the target item the caller says it meets. Asked records the order of
  // questions, and Keeper is the one source answered "keep".
  struct TData {
    std::map<const IWaypointItem*, IWaypointItem*> Meets;
    std::vector<const IWaypointItem*> Asked;
    const IWaypointItem* Keeper;
  } Data{{{A1, Harbour}, {A2, Harbour}, {A3, Harbour}, {B1, Pier}, {R1, Street}, {R2, Street}}, {}, A3};
  Items = {};
  Items.Waypoints = Waypoints.get();
  Items.Routes = Routes.get();
  // Every waypoint and route is answered "replace", except A3, which is answered "keep".
  Items.WaypointAnswer = Items.RouteAnswer = [](void* D, const IWaypointItem* Source, IWaypointItem*,
                                                bool&) -> int32_t {
    static_cast<TData*>(D)->Asked.push_back(Source);
    return Source == static_cast<TData*>(D)->Keeper ? WaypointCopyKeep : WaypointCopyReplace;
  };
  Items.WaypointData = Items.RouteData = Items.CounterpartData = &Data;
  Items.Counterpart = [](void* D, const IWaypointItem* Source) -> IWaypointItem* {
    const auto& Meets = static_cast<TData*>(D)->Meets;
    const auto It = Meets.find(Source);
    return It == Meets.end() ? nullptr : It->second;
  };
  TWaypointCopyMap Copied;
  Items.Result = &Copied;
  U->CopyItems(Items, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);

  // Each source is asked once, in list order, waypoints before routes. B2 is asked because its
  // GUID meets Pier.
  EXPECT_EQ(Data.Asked, (std::vector<const IWaypointItem*>{A1, A2, A3, B1, B2, R1, R2}));
  // A1 replaces Harbour in place: latitude 0.1, GUID kept.
  EXPECT_EQ(Copied[A1].Target, Harbour);
  EXPECT_EQ(Copied[A1].How, WaypointCopyReplace);
  EXPECT_DOUBLE_EQ(Harbour->GetLatitude(), 0.1);
  EXPECT_EQ(Harbour->GetGUID(), HarbourGuid);
  // A2 meets Harbour too, but Harbour already stands for A1, so A2 is added new, at latitude 0.2
  // and under A2's own GUID.
  EXPECT_EQ(Copied[A2].How, WaypointCopyAddNew);
  EXPECT_EQ(static_cast<IWaypoint*>(Copied[A2].Target)->GetGUID(), A2->GetGUID());
  EXPECT_DOUBLE_EQ(static_cast<IWaypoint*>(Copied[A2].Target)->GetLatitude(), 0.2);
  // A3, kept, stands for Harbour, which stays at A1's latitude of 0.1.
  EXPECT_EQ(Copied[A3].Target, Harbour);
  EXPECT_EQ(Copied[A3].How, WaypointCopyKeep);
  EXPECT_DOUBLE_EQ(Harbour->GetLatitude(), 0.1);
  EXPECT_EQ(Copied[B1].Target, Pier);
  EXPECT_DOUBLE_EQ(Pier->GetLatitude(), 0.3);
  // B2 carries Pier's GUID, but Pier already stands for B1, whose latitude 0.3 it took. B2 is
  // added under a new GUID at 0.4.
  EXPECT_EQ(Copied[B2].How, WaypointCopyAddNew);
  EXPECT_NE(Copied[B2].Target, Pier);
  EXPECT_NE(static_cast<IWaypoint*>(Copied[B2].Target)->GetGUID(), Pier->GetGUID());
  EXPECT_DOUBLE_EQ(static_cast<IWaypoint*>(Copied[B2].Target)->GetLatitude(), 0.4);
  // Harbour, Pier, and the new copies of A2 and B2: four.
  EXPECT_EQ(U->GetWaypointCount(), 4);

  ASSERT_EQ(U->GetRouteCount(), 2);
  EXPECT_EQ(U->GetRoute(0), Street);
  EXPECT_EQ(Street->GetGUID(), StreetGuid);
  // R1 replaced Street in place, so Street has three points and keeps its GUID. R2 was added new,
  // with four points and R2's own GUID.
  EXPECT_EQ(Street->GetPointCount(), 3);
  EXPECT_EQ(Copied[R2].How, WaypointCopyAddNew);
  EXPECT_EQ(static_cast<IWaypointRoute*>(Copied[R2].Target)->GetPointCount(), 4);
  EXPECT_EQ(static_cast<IWaypointRoute*>(Copied[R2].Target)->GetGUID(), R2->GetGUID());
  EXPECT_EQ(SqlInt(UserFile(), "SELECT count(*) FROM routes"), 2);
}

// Many waypoints added at once are stored as the single adds and setters would store them: the
// same values, member numbers after those already there, names numbered on; and they read back.
TEST_F(TWaypointTest, AddingManyAtOnceIsAddingOneByOne) {
  {
    auto M = OpenUser();
    IWaypointDatabase* D = User(M.get());
    IWaypointGroup* G = D->AddGroup(FError);
    IWaypoint* First = D->AddWaypoint({0.1, 0.1, 0}, nullptr, FError);
    G->AddWaypoint(First, FError);
    G->AddWaypoint(D->AddWaypoint({0.1, 0.2, 0}, nullptr, FError), FError);
    G->RemoveWaypoint(First, FError);  // member numbers go on after 2
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // Three waypoints added in one call: two join G and one joins no group.
    TNewWaypoint New[3];
    New[0].Position = {0.2, 4.0, 3.5};  // longitude brought into (-pi, pi]
    New[0].Name = "WP7";
    New[0].Comment = "Entrance";
    New[0].Time = 45000.25;
    New[0].Proximity = 150.5f;
    New[0].Group = G;
    New[1].Position = {0.3, 0.3, 0};
    // The default group given as Group means no group, and the added waypoint has none.
    New[1].Group = M->GetDefaultGroup();
    New[2].Position = {0.4, 0.4, 0};
    New[2].Name = std::string(300, 'x');
    New[2].Group = G;
    TKvPtr<IWaypointList> Added(WaypointListCreate(0));
    // Added receives the three new waypoints in order. The first of them is the database's third
    // waypoint, index 2.
    D->AddWaypoints(New, 3, Added.get(), FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    ASSERT_EQ(Added->GetCount(), 3);
    EXPECT_EQ(D->GetWaypoint(2), Added->GetItem(0));
    // The next single add is named WP10, so numbering went on past the WP7 given to New[0].
    EXPECT_EQ(Text(D->AddWaypoint({0, 0, 0}, nullptr, FError)->GetName()), "WP10");
    EXPECT_EQ(G->GetWaypointCount(), 3);
    EXPECT_EQ(Added->GetItem(1)->GetGroupCount(), 0);
  }
  // Member numbers in the file: the remaining original member keeps 2, and New[0] and New[2] get 3
  // and 4, so the sum is 9. New[1] has no membership row.
  EXPECT_EQ(SqlInt(UserFile(), "SELECT sum(seq) FROM members"), 2 + 3 + 4);
  auto M = OpenUser();
  IWaypointDatabase* D = User(M.get());
  // Two waypoints before, three at once and one single add make six.
  ASSERT_EQ(D->GetWaypointCount(), 6);
  const IWaypoint* W = D->GetWaypoint(2);
  EXPECT_EQ(Text(W->GetName()), "WP7");
  EXPECT_EQ(Text(W->GetComment()), "Entrance");
  EXPECT_DOUBLE_EQ(W->GetTime(), 45000.25);
  EXPECT_FLOAT_EQ(W->GetProximity(), 150.5f);
  // 4.0 rad is brought into (-π, π]: 4.0 - 2π ≈ -2.283.
  EXPECT_NEAR(W->GetLongitude(), 4.0 - 2 * std::numbers::pi, 1e-12);
  EXPECT_DOUBLE_EQ(W->GetHeight(), 3.5);
  EXPECT_EQ(W->GetGroupCount(), 1);
  // New[2]'s 300 one-byte characters were cut to 255.
  EXPECT_EQ(D->GetWaypoint(4)->GetName()->Length(), 255);
  // G's members are the original second waypoint, New[0] and New[2], the last at member index 2.
  EXPECT_EQ(D->GetGroup(0)->GetWaypoint(2), D->GetWaypoint(4));
}

// A database in memory keeps many waypoints added at once in memory until its store is next
// used: whatever comes next, the store (here its saved file) holds them in their order, with
// their groups, before that change.
TEST_F(TWaypointTest, ManyAddedInMemoryAreStoredBeforeTheNextChange) {
  // Next is the change made right after the bulk add. Names and Members are what the saved file
  // must then hold.
  struct TCase {
    const char* Name;
    std::function<void(IWaypointDatabase*, IWaypointGroup* Other, IKvError*&)> Next;
    std::vector<std::string> Names;       // of the saved database's waypoints, in order
    std::vector<std::string> Members[2];  // of its two groups, in order
  };
  // In every case G starts with First, A and C, and B is in no group.
  const TCase Cases[] = {
      {"nothing",
       [](IWaypointDatabase*, IWaypointGroup*, IKvError*&) {},
       {"First", "A", "B", "C"},
       {{"First", "A", "C"}, {}}},
      {"one changed",
       [](IWaypointDatabase* D, IWaypointGroup*, IKvError*& E) { D->GetWaypoint(2)->SetName("Bee", E); },
       {"First", "A", "Bee", "C"},
       {{"First", "A", "C"}, {}}},
      {"one deleted",
       [](IWaypointDatabase* D, IWaypointGroup*, IKvError*& E) { D->GetWaypoint(1)->Delete(E); },
       {"First", "B", "C"},
       {{"First", "C"}, {}}},
      {"one joins another group",
       [](IWaypointDatabase* D, IWaypointGroup* Other, IKvError*& E) { Other->AddWaypoint(D->GetWaypoint(3), E); },
       {"First", "A", "B", "C"},
       {{"First", "A", "C"}, {"C"}}},
      {"one more added",
       [](IWaypointDatabase* D, IWaypointGroup*, IKvError*& E) {
         // Four waypoints exist, so the fifth gets the default name WP5.
         D->AddWaypoint({0.5, 0.5, 0}, nullptr, E);
       },
       {"First", "A", "B", "C", "WP5"},
       {{"First", "A", "C"}, {}}},
      {"more added at once",
       [](IWaypointDatabase* D, IWaypointGroup* Other, IKvError*& E) {
         TNewWaypoint New[2];
         New[0].Name = "D";
         New[0].Group = Other;
         New[1].Name = "E";
         New[1].Group = D->GetGroup(0);
         // The list of added waypoints may be null.
         D->AddWaypoints(New, 2, nullptr, E);
       },
       {"First", "A", "B", "C", "D", "E"},
       {{"First", "A", "C", "E"}, {"D"}}},
  };
  auto M = OpenUser();
  const QString File = KvUserDataFolder() + QStringLiteral("/memory.hvdb");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    QFile::remove(File);
    // A fresh database for each case, with the file from the previous case removed.
    IWaypointDatabase* D = M->CreateDatabase("Import", 0, KvCreateGUID());
    IWaypointGroup* G = D->AddGroup(FError);
    IWaypointGroup* Other = D->AddGroup(FError);
    IWaypoint* First = D->AddWaypoint({0.1, 0.1, 0}, nullptr, FError);
    First->SetName("First", FError);
    G->AddWaypoint(First, FError);
    TNewWaypoint New[3];
    New[0].Name = "A";
    New[0].Group = G;
    New[1].Name = "B";
    New[1].Position = {0.2, 0.2, 0};
    New[2].Name = "C";
    New[2].Group = G;
    // Adds A, B and C in one call: A and C into G, and B into no group, at its own position.
    D->AddWaypoints(New, 3, nullptr, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    C.Next(D, Other, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    D->SaveToFile(File.toStdString(), FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // The in-memory database is deleted before the saved file is read, so the checks see only what
    // the file holds.
    D->Delete();
    IWaypointDatabase* Saved = M->OpenDatabase(File.toStdString(), 0, 0, FError);
    ASSERT_NE(Saved, nullptr) << Why(FError);
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Saved->GetWaypointCount(); ++I) Names.push_back(Text(Saved->GetWaypoint(I)->GetName()));
    EXPECT_EQ(Names, C.Names);
    ASSERT_EQ(Saved->GetGroupCount(), 2);
    for (int32_t K = 0; K < 2; ++K) {
      std::vector<std::string> Members;
      const IWaypointGroup* Group = Saved->GetGroup(K);
      for (int32_t I = 0; I < Group->GetWaypointCount(); ++I) Members.push_back(Text(Group->GetWaypoint(I)->GetName()));
      EXPECT_EQ(Members, C.Members[K]) << "group " << K;
    }
    Saved->Delete();
  }
}

// A refused value ends the adding where the single changes would have ended it.
TEST_F(TWaypointTest, AddingManyStopsAtTheRefusedValue) {
  // Each case gives the second of three new waypoints these values, and Added says how many end up
  // in the database.
  struct TCase {
    TWaypointPosition Position;
    TDateTime Time;
    float Proximity;
    int Added;  // of three, the second with these values
  };
  const TCase Cases[] = {
      {{2.0, 0, 0}, 0, 0, 1},                                           // beyond the pole: not added
      {{0.2, 0, 0}, std::numeric_limits<double>::quiet_NaN(), 0, 2},  // added without its time
      {{0.2, 0, 0}, 1, -5, 2},                                         // added without its proximity
      {{0.2, 0, 0}, 1, 5, 3},
  };
  // A private manager: no file is involved, only the adding itself.
  TKvPtr<IWaypointManager> M(WaypointManagerCreate(Settings(), WaypointManagerPrivate));
  for (const TCase& C : Cases) {
    IWaypointDatabase* D = M->CreateDatabase("Import", 0, KvCreateGUID());
    TNewWaypoint New[3];
    New[0].Position = {0.1, 0, 0};
    New[1].Position = C.Position;
    New[1].Name = "Second";
    New[1].Time = C.Time;
    New[1].Proximity = C.Proximity;
    New[2].Position = {0.3, 0, 0};
    IKvError* Error = nullptr;
    D->AddWaypoints(New, 3, nullptr, Error);
    // There is an error exactly when fewer than three are added. Once a value is refused, the
    // third waypoint is never added.
    EXPECT_EQ(Error != nullptr, C.Added < 3);
    ASSERT_EQ(D->GetWaypointCount(), C.Added);
    if (C.Added >= 2) {
      EXPECT_EQ(Text(D->GetWaypoint(1)->GetName()), "Second");
      // Time is 0 where the NaN time was dropped, and 1 as given otherwise, including the
      // refused-proximity case.
      EXPECT_EQ(D->GetWaypoint(1)->GetTime(), C.Added == 2 && std::isnan(C.Time) ? 0 : 1);
      // Proximity 5 only when all three went in. The -5 case keeps 0.
      EXPECT_EQ(D->GetWaypoint(1)->GetProximity(), C.Added == 3 ? 5 : 0);
    }
    // Each case deletes its database, so the next one starts empty.
    D->Delete();
  }
}

}  // namespace
