#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <kvlib/base/KvException.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/tides/KvTideStations.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/EventWait.h"
#include "support/HangingFiles.h"
#include "support/MessageAnswer.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <memory>
#include <tuple>
#include <numbers>
#include <string>
#include <vector>

namespace {

using TStrings = std::vector<std::string>;
constexpr double Deg = std::numbers::pi / 180;
constexpr TDateTime T0 = 46000.25;

// A new empty logbook below Folder writing an automatic entry every AutoInterval seconds (0:
// none); its file name.
QString NavEnvTestCreateLogbook(const QString& Folder, int32_t AutoInterval = 0) {
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> Logbook = CreateNavLogbook(Folder, 0, Error, 46000.5);
  RaiseKvError(Error);
  if (AutoInterval > 0) {
    Logbook->SetAutoInterval(AutoInterval);
    Logbook->Save(Error);
    RaiseKvError(Error);
  }
  return GetNavLogbookFileName(Logbook.get());
}

// The logbook file as stored.
TKvPtr<INavLogbook> NavEnvTestLoadLogbook(const QString& FileName) {
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> Logbook = LoadNavLogbookFromFile(FileName, 0, Error);
  RaiseKvError(Error);
  return Logbook;
}

// The names of the entries of the logbook file, as stored; each followed by its kind.
QStringList NavEnvTestLogbookEntries(const QString& FileName) {
  const TKvPtr<INavLogbook> Logbook = NavEnvTestLoadLogbook(FileName);
  QStringList Result;
  for (int32_t I = 0; I < Logbook->GetEntryCount(); ++I) {
    const INavLogbookEntry* Entry = Logbook->GetEntry(I);
    Result << GetLogbookEntryName(Entry) + QStringLiteral(" [%1]").arg(Entry->GetKind());
  }
  return Result;
}

// The environment on the real engine below a fresh HARVEX_HOME, with every step and event it
// reports recorded in order.
class TNavEnvTest : public TKvLibTest {
 protected:
  void TearDown() override {
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  void Create() {
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    P.Trace = [this](std::string_view Step) { FSteps.emplace_back(Step); };
    P.UserDatabaseLater = FLater;
    P.OnGetStartPosition = [this](TGeoPoint& Position, bool& OK) {
      FEvents.push_back("start position?");
      Position = FStart;
      OK = FHasStart;
    };
    P.OnRoutePointReached = [this](INavRoutePoint* Point) {
      FEvents.push_back("reached " + std::to_string(Point->GetIndex()));
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->OnNavChange = [this](TNavChange& C) {
      FEvents.push_back("kind " + std::to_string(C.Kind));
      FChanges.push_back(C);
      if (C.Kind == 5) C.Param = FKeepTrack;
    };
    FEnv->OnChange = [this] { FEvents.push_back("changed"); };
    FEnv->OnStatusChanged = [this](int Kind) { FEvents.push_back("status " + std::to_string(Kind)); };
    FEnv->OnSlowTick = [this](const TNavTick&, uint32_t C) { FSlowFlags |= C; };
    FEnv->OnChangesTick = [this](const TNavTick&, uint32_t C) { FDelivered.push_back(C); };
  }
  void CreateAndInitialize() {
    Create();
    FEnv->Initialize();
  }
  void Restart() {
    FEnv->Shutdown();
    FEnv.reset();
    FSteps.clear();
    FEvents.clear();
    FChanges.clear();
    CreateAndInitialize();
  }

  // One slow and one changes tick of the loop, Seconds after the last.
  void Tick(double Seconds = 0.5) {
    FTime += Seconds;
    ++FCount;
    const TNavTick T{FTime, T0 + FTime / 86400, FCount};
    FEnv->SlowTick(T);
    FEnv->ChangesTick(T);
  }

  // The simulator at the start position, steering itself along the active route.
  void StartSimulator() {
    FHasStart = true;
    INavSimulator* Sim = FEnv->Boat->GetSimulator();
    Sim->SetMaxSpeed(5);
    Sim->SetMinRadius(30);
    Sim->SetThrottle(1);
    Sim->SetAutoRoute(true);
    ASSERT_TRUE(FEnv->OpenCommunication(true));
  }

  // A stored route of three points 0.01° apart, named Name, with its plan.
  INavRoute* MakeRoute(const QString& Name) {
    const TGeoPoint First{50.0 * Deg, -1.0 * Deg};
    INavRoute* Plan = FEnv->EditRoute(nullptr, &First, false);
    EXPECT_NE(Plan, nullptr);
    IKvError* Error = nullptr;
    Plan->AddPoint({50.01 * Deg, -1.0 * Deg, 0}, 50, Error);
    RaiseKvError(Error);
    Plan->AddPoint({50.01 * Deg, -0.985 * Deg, 0}, 50, Error);
    RaiseKvError(Error);
    FEnv->RenameRoute(Plan->GetStoredRoute(), Name);
    FEnv->EndEditRoute(false);
    return Plan;
  }

  TStrings EventsSince(size_t From) const { return TStrings(FEvents.begin() + static_cast<ptrdiff_t>(From), FEvents.end()); }
  bool Saw(const std::string& Event) const { return std::find(FEvents.begin(), FEvents.end(), Event) != FEvents.end(); }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  // The user database comes through the event loop, after the construction.
  bool FLater = false;
  TStrings FSteps;
  TStrings FEvents;
  std::vector<TNavChange> FChanges;
  std::vector<uint32_t> FDelivered;
  uint32_t FSlowFlags = 0;
  TGeoPoint FStart{49.995 * Deg, -1.0 * Deg};
  bool FHasStart = false;
  int32_t FKeepTrack = 1;
  double FTime = 0;
  uint32_t FCount = 0;
};

TEST_F(TNavEnvTest, FirstStartBuildsEverythingInOrderAndShutsDown) {
  Create();
  EXPECT_EQ(FSteps, (TStrings{"StartTime", "TempFolder", "FileNames", "Folders", "WaypointManager", "VisibilityLists", "TileManager",
                              "RTEProfiles", "WPTProfiles", "FindChartManagerProgram", "InstalledCharts",
                              "WaypointDatabases", "Sounds", "DeviceManager", "GRIBManager",
                              "RoutePlannerManager", "TideStations", "Boat", "GPSSounds", "AlmanacDatabase", "TracksFolderCheck",
                              "LoadLocaleSettings", "NavLoop", "UserDatabase"}));
  for (const QString& Folder : {FEnv->TracksFolder, FEnv->CacheFolder, FEnv->LogbookFolder})
    EXPECT_TRUE(QFileInfo(Folder).isDir()) << qPrintable(Folder);
  EXPECT_FALSE(QFileInfo::exists(FEnv->AlmanacFolder));
  ASSERT_NE(FEnv->UserDatabase, nullptr);
  EXPECT_EQ(FEnv->AlmanacDatabase, nullptr);
  EXPECT_TRUE(QFileInfo::exists(FEnv->WaypointDatabaseFile));
  EXPECT_TRUE(QFileInfo(FEnv->TempFolder).isDir());
  EXPECT_EQ(FEnv->State, NavEnvCreated);
  EXPECT_FALSE(FEnv->NavLoop->IsActive());

  FSteps.clear();
  FEnv->Initialize();
  EXPECT_EQ(FSteps, (TStrings{"Initialize", "RouteDefaults", "DeviceRegistryPath", "DefaultDevices", "BoatState",
                              "Logbook", "Visibility", "LoadLocaleSettings", "ActiveRoute", "BoatConstants",
                              "TrackRecording", "Simulator", "UpdateVisibleWaypoints", "SlowInterval", "Colors"}));
  EXPECT_EQ(FEnv->State, NavEnvRunning);
  EXPECT_TRUE(FEnv->NavLoop->IsActive());
  EXPECT_DOUBLE_EQ(FEnv->GetSlowInterval(), 0.5);
  EXPECT_TRUE(FEnv->TrackRecording && FEnv->TrackRecordingWanted);
  // The default set-up: the receiver's settings are stored, so the next start loads them.
  EXPECT_TRUE(AppRegKeyExists(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager\\Devices\\GPS")));

  FSteps.clear();
  FEnv->Shutdown();
  EXPECT_EQ(FSteps, (TStrings{"Shutdown", "CloseCommunication", "SaveVisibility", "SaveRouteDefaults",
                              "SaveCollections", "SaveRTEProfiles", "SaveWPTProfiles", "SaveRoutePlans"}));
  EXPECT_EQ(FEnv->State, NavEnvClosed);
  EXPECT_FALSE(FEnv->NavLoop->IsActive());
  for (const QString& File : {FEnv->RTEProfilesFile, FEnv->WPTProfilesFile, FEnv->CollectionsFile})
    EXPECT_TRUE(QFileInfo::exists(File)) << qPrintable(File);

  FSteps.clear();
  FEnv->Shutdown();
  EXPECT_TRUE(FSteps.empty());
  EXPECT_EQ(FEnv->State, NavEnvClosed);

  const QString Temp = FEnv->TempFolder;
  FEnv.reset();
  EXPECT_FALSE(QFileInfo::exists(Temp));
}

// The tide stations are read off the UI thread at start: the system's file and the user's Tides
// folder, where a damaged file is named to the user and costs only its own stations. The route
// planner gets them too.
TEST_F(TNavEnvTest, TideStationsLoadAndADamagedUserFileIsNamed) {
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Tides));
  ASSERT_TRUE(WriteFileBytes(Tides + QStringLiteral("/broken.tcd"), QByteArray("[VERSION] = broken\n")));
  const QByteArray Before = qgetenv("HARVEX_TIDE_FOLDER");
  qputenv("HARVEX_TIDE_FOLDER", "/usr/share/xtide");
  CreateAndInitialize();
  qputenv("HARVEX_TIDE_FOLDER", Before);
  TMessageWatch Watch;
  ITideStationDatabase* Db = FEnv->WaitForTideStations();
  ASSERT_NE(Db, nullptr);
  EXPECT_EQ(FEnv->RoutePlannerManager->GetTideStationDatabase(), Db);
  ASSERT_EQ(Db->GetLoadErrorCount(), 1);
  EXPECT_NE(Db->GetLoadError(0)->View().find("broken.tcd"), std::string_view::npos);
  if (QFile::exists(QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd"))) {
    EXPECT_GT(Db->GetCount(), 3000);
  }
  QTRY_COMPARE(Watch.Texts.size(), 1);
  EXPECT_TRUE(Watch.Texts[0].contains(QStringLiteral("broken.tcd"))) << qPrintable(Watch.Texts[0]);
  EXPECT_TRUE(Watch.Texts[0].startsWith(QStringLiteral("These tide data files could not be read"))) << qPrintable(Watch.Texts[0]);
}

// Tide files from an old archive whose names are Latin-1, not UTF-8: a sound one is read at every
// start, its stations in use, and only the damaged one is named to the user, by its letters.
TEST_F(TNavEnvTest, TideFilesWithLatin1NamesAreReadAndNamedByTheirLetters) {
  const QString Debian = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");
  if (!QFile::exists(Debian)) GTEST_SKIP() << "xtide-data is not installed";
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  const QString System = QDir(KvUserDataFolder()).filePath(QStringLiteral("System"));
  ASSERT_TRUE(QDir().mkpath(Tides) && QDir().mkpath(System));
  const QByteArray Folder = QFile::encodeName(Tides);
  const QByteArray Sound = Folder + "/Mar\xe9\x65s.tcd", Broken = Folder + "/Ume\xe5.tcd";
  // The test's home is removed by decoded names, which do not name these files.
  struct TByteNamed {
    std::vector<QByteArray> Paths;
    ~TByteNamed() {
      for (const QByteArray& P : Paths) ::unlink(P.constData());
    }
  } Made{{Sound, Broken}};
  ASSERT_TRUE(QFile::copy(Debian, Tides + QStringLiteral("/sound.tcd")));
  ASSERT_EQ(::rename((Folder + "/sound.tcd").constData(), Sound.constData()), 0);
  ASSERT_TRUE(WriteFileBytes(Tides + QStringLiteral("/broken.tcd"), QByteArray("[VERSION] = broken\n")));
  ASSERT_EQ(::rename((Folder + "/broken.tcd").constData(), Broken.constData()), 0);
  for (int Start = 0; Start < 2; ++Start) {
    SCOPED_TRACE(Start);
    TMessageWatch Watch;
    const QByteArray Before = qgetenv("HARVEX_TIDE_FOLDER");
    qputenv("HARVEX_TIDE_FOLDER", QFile::encodeName(System));
    if (Start == 0)
      CreateAndInitialize();
    else
      Restart();
    qputenv("HARVEX_TIDE_FOLDER", Before);
    ITideStationDatabase* Db = FEnv->WaitForTideStations();
    ASSERT_NE(Db, nullptr);
    EXPECT_GT(Db->GetCount(), 3000);
    ASSERT_GT(Db->GetCount(), 0);
    EXPECT_EQ(QString::fromUtf8(Db->GetItem(0)->GetFileName()->View()), Tides + QStringLiteral("/Marées.tcd"));
    ASSERT_EQ(Db->GetLoadErrorCount(), 1);
    QTRY_COMPARE(Watch.Texts.size(), 1);
    EXPECT_TRUE(Watch.Texts[0].contains(QStringLiteral("Umeå.tcd"))) << qPrintable(Watch.Texts[0]);
    EXPECT_FALSE(Watch.Texts[0].contains(QStringLiteral("/Mar"))) << qPrintable(Watch.Texts[0]);
    EXPECT_FALSE(Watch.Texts[0].contains(QStringLiteral("cannot be opened"))) << qPrintable(Watch.Texts[0]);
  }
}

// Beside Debian's file, one in the user's Tides folder whose read waits (on a dead share): Debian's
// stations come at once, and the close ends at once, ending the waiting reader. A FIFO there is no
// file and is never opened.
TEST_F(TNavEnvTest, ATideFileWhoseReadWaitsHoldsBackNothingAndTheCloseEndsAtOnce) {
  if (!QFile::exists(QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd")))
    GTEST_SKIP() << "xtide-data is not installed";
  TWaitingTideReader Reader(QStringLiteral("waits.tcd"));
  ASSERT_TRUE(Reader.Valid());
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Tides));
  ASSERT_TRUE(WriteFileBytes(Tides + QStringLiteral("/waits.tcd"), QByteArray("[VERSION] = never read\n")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Tides + QStringLiteral("/fifo.tcd")).constData(), 0600), 0);
  const QByteArray Before = qgetenv("HARVEX_TIDE_FOLDER");
  qputenv("HARVEX_TIDE_FOLDER", "/usr/share/xtide");
  CreateAndInitialize();
  qputenv("HARVEX_TIDE_FOLDER", Before);
  ASSERT_TRUE(WaitUntil([this] { return FEnv->TideStationDatabase() != nullptr; }));
  ITideStationDatabase* Db = FEnv->TideStationDatabase();
  EXPECT_GT(Db->GetCount(), 3000);
  EXPECT_EQ(FEnv->RoutePlannerManager->GetTideStationDatabase(), Db);
  EXPECT_TRUE(FEnv->TideStationsLoading());
  ASSERT_FALSE(FChanges.empty());
  EXPECT_EQ(FChanges.back().Kind, 20);
  EXPECT_EQ(FChanges.back().Number, Db->GetCount());
  ASSERT_TRUE(WaitUntil([&] { return Reader.WaitingReaders().size() == 1; }));
  const int Waiting = Reader.WaitingReaders()[0];
  EXPECT_TRUE(ProcessRuns(Waiting));
  FEnv->Shutdown();
  FEnv.reset();
  EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(Waiting); }));
}

// The user's Tides folder on a dead share, or a link in it to one: listing it waits as long as the
// share, and neither the start nor Debian's stations wait with it; nor does the close.
TEST_F(TNavEnvTest, ATidesFolderWhoseListingWaitsHoldsBackNothing) {
  THangingFileSystem Dead;
  if (!Dead.Mounted()) GTEST_SKIP() << "no file system of our own can be mounted here (root and /dev/fuse needed)";
  const QString Tides = QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Tides));
  ASSERT_TRUE(QFile::link(Dead.Path() + QStringLiteral("/harmonics.tcd"), Tides + QStringLiteral("/dead.tcd")));
  const QString System = QDir(KvUserDataFolder()).filePath(QStringLiteral("System"));
  ASSERT_TRUE(QDir().mkpath(System));
  const bool Debian = QFile::exists(QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd"));
  const QByteArray Before = qgetenv("HARVEX_TIDE_FOLDER");
  qputenv("HARVEX_TIDE_FOLDER", Debian ? "/usr/share/xtide" : QFile::encodeName(System));
  CreateAndInitialize();
  qputenv("HARVEX_TIDE_FOLDER", Before);
  EXPECT_EQ(FEnv->State, NavEnvRunning);
  EXPECT_TRUE(FEnv->TideStationsLoading());
  if (Debian) {
    ASSERT_TRUE(WaitUntil([this] { return FEnv->TideStationDatabase() != nullptr; }));
    EXPECT_GT(FEnv->TideStationDatabase()->GetCount(), 3000);
    EXPECT_TRUE(FEnv->TideStationsLoading());
  }
  FEnv->Shutdown();
  FEnv.reset();
}

TEST_F(TNavEnvTest, AFolderThatCannotBeMadeStopsTheStartNamingIt) {
  const QString Tracks = KvUserDataFolder() + QStringLiteral("/Tracks");
  QDir().mkpath(KvUserDataFolder());
  QFile Blocker(Tracks);
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  QString Message;
  try {
    Create();
  } catch (const Exception& E) {
    Message = E.Message();
  }
  EXPECT_TRUE(Message.contains(QStringLiteral("Could not create the track folder") + TwoLineBreaks() +
                               QStringLiteral("Folder name: ") + Tracks))
      << qPrintable(Message);
  EXPECT_EQ(FEnv, nullptr);
  // The run's private temporary folder went with it.
  EXPECT_TRUE(QDir(KvTempRoot()).entryList({QStringLiteral("Harvex4*")}, QDir::Dirs).isEmpty());
}

TEST_F(TNavEnvTest, ASecondStartLoadsTheStoredDevicesAndKeepsTheDatabase) {
  CreateAndInitialize();
  IKvError* Error = nullptr;
  FEnv->UserDatabase->AddWaypoint({0.9, 0.1, 0}, nullptr, Error);
  ASSERT_EQ(Error, nullptr);
  Restart();
  EXPECT_NE(std::find(FSteps.begin(), FSteps.end(), "DeviceSettings"), FSteps.end());
  EXPECT_EQ(std::find(FSteps.begin(), FSteps.end(), "DefaultDevices"), FSteps.end());
  ASSERT_NE(FEnv->UserDatabase, nullptr);
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 1);
}

TEST_F(TNavEnvTest, WithoutLoopInitializeAndShutdownDoNoHarm) {
  Create();
  FEnv->NavLoop.reset();
  FEnv->Initialize();
  EXPECT_EQ(FEnv->State, NavEnvCreated);
  FEnv->Shutdown();
  EXPECT_EQ(FEnv->State, NavEnvClosed);
}

TEST_F(TNavEnvTest, ChangeFlagsOfSlowTicksReachTheChangesTickOnce) {
  CreateAndInitialize();
  StartSimulator();
  const TNavTick T1{1.0, T0, 1}, T2{1.5, T0 + 0.5 / 86400, 2};
  uint32_t Seen = 0;
  FEnv->OnSlowTick = [&](const TNavTick&, uint32_t C) { Seen |= C; };
  FEnv->SlowTick(T1);
  FEnv->SlowTick(T2);
  ASSERT_NE(Seen, 0u);
  FEnv->ChangesTick(T2);
  FEnv->ChangesTick(T2);
  EXPECT_EQ(FDelivered, (std::vector<uint32_t>{Seen, 0u}));
  EXPECT_EQ(FEnv->Changes, 0u);
}

// logind and the desktop's screen saver, answering on a thread of their own (the program waits
// for their answers on the UI thread) and counting the calls they get.
class TFakeInhibitors final : public QDBusVirtualObject {
 public:
  std::atomic<int> SleepBlocks = 0, ScreenInhibits = 0, ScreenUnInhibits = 0;

  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
    if (Message.interface() == u"org.freedesktop.login1.Manager" && Message.member() == u"Inhibit") {
      const QStringList Arguments = {Message.arguments().value(0).toString(), Message.arguments().value(3).toString()};
      if (Arguments == QStringList{"sleep:idle", "block"}) ++SleepBlocks;
      int Pipe[2];
      if (::pipe(Pipe) != 0) return false;
      Connection.send(Message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(Pipe[0]))));
      ::close(Pipe[0]);
      ::close(Pipe[1]);
      return true;
    }
    if (Message.interface() == u"org.freedesktop.ScreenSaver" && Message.member() == u"Inhibit") {
      ++ScreenInhibits;
      Connection.send(Message.createReply(QVariant::fromValue(77u)));
      return true;
    }
    if (Message.interface() == u"org.freedesktop.ScreenSaver" && Message.member() == u"UnInhibit") {
      if (Message.arguments().value(0).toUInt() == 77u) ++ScreenUnInhibits;
      Connection.send(Message.createReply());
      return true;
    }
    return false;
  }
  QString introspect(const QString&) const override { return {}; }
};

// A message bus of its own standing in for both the system and the session bus: the inhibitor
// connects when it is asked to hold, so it finds the bus through the addresses set here.
class TFakeDesktopBus {
 public:
  TFakeDesktopBus() {
    FDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!FDaemon.waitForReadyRead(10000)) return;
    const QByteArray Address = FDaemon.readLine().trimmed();
    for (const char* Variable : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
      FSaved.emplace_back(Variable, qEnvironmentVariableIsSet(Variable), qgetenv(Variable));
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", Address);
    FThread.start();
    Services.moveToThread(&FThread);
    FBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromUtf8(Address), FName));
    Ready = FBus->isConnected() && FBus->registerService(QStringLiteral("org.freedesktop.login1")) &&
            FBus->registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
            FBus->registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &Services) &&
            FBus->registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &Services);
  }
  ~TFakeDesktopBus() {
    if (FBus) {
      FBus->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
      FBus->unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
      FBus.reset();
      QDBusConnection::disconnectFromBus(FName);
    }
    FThread.quit();
    FThread.wait();
    FDaemon.kill();
    FDaemon.waitForFinished();
    for (const auto& [Variable, WasSet, Value] : FSaved) {
      if (WasSet)
        qputenv(Variable, Value);
      else
        qunsetenv(Variable);
    }
  }

  bool Ready = false;
  TFakeInhibitors Services;

 private:
  const QString FName = QStringLiteral("fake desktop");
  QProcess FDaemon;
  QThread FThread;
  std::unique_ptr<QDBusConnection> FBus;
  std::vector<std::tuple<const char*, bool, QByteArray>> FSaved;
};

// While communicating, the computer must not sleep and the screen must not blank: both are asked
// for, and both given back when communication ends.
TEST_F(TNavEnvTest, CommunicationKeepsBothTheSystemAndTheScreenAwake) {
  TFakeDesktopBus Bus;
  ASSERT_TRUE(Bus.Ready);
  CreateAndInitialize();
  StartSimulator();
  EXPECT_TRUE(FEnv->IsSleepInhibited());
  EXPECT_EQ(Bus.Services.SleepBlocks, 1);
  EXPECT_EQ(Bus.Services.ScreenInhibits, 1);
  EXPECT_TRUE(FEnv->CloseCommunication(QString(), true));
  EXPECT_EQ(Bus.Services.ScreenUnInhibits, 1);
  FEnv->Shutdown();
  FEnv.reset();
}

TEST_F(TNavEnvTest, WhileCommunicatingTheBoatStateAndDistancesAreStored) {
  CreateAndInitialize();
  size_t Mark = FEvents.size();
  StartSimulator();
  EXPECT_EQ(EventsSince(Mark), (TStrings{"start position?", "kind 4", "kind 1", "changed", "changed"}));
  EXPECT_TRUE(ReadSimulatorCommunicationOpen());
  EXPECT_TRUE(FEnv->IsSleepInhibited());
  ASSERT_NE(FEnv->GetTrack(), nullptr);
  EXPECT_EQ(FEnv->Boat->GetTrack(), FEnv->GetTrack());
  // The communication icon blinks only for instruments, not for the simulator.
  FEnv->FastTick({});
  EXPECT_EQ(FEnv->BlinkPhase, 3);

  EXPECT_DOUBLE_EQ(ReadDOGTotal(), 0);
  for (int I = 0; I < 60; ++I) Tick();
  EXPECT_TRUE(FSlowFlags & NavChangeDistance);
  EXPECT_GT(ReadDOGTotal(), 50.0);
  EXPECT_NEAR(ReadDOGTotal(), FEnv->Boat->GetDOG(), 60.0);
  const TBoatState State = ReadBoatState();
  ASSERT_TRUE(State.HasPosition);
  EXPECT_GT(State.Lat, FStart.Latitude);
  // The boat recorded its fixes at its own time, the loop's.
  EXPECT_GE(FEnv->GetTrack()->GetPointCount(), 2);
  EXPECT_NEAR(FEnv->GetTrack()->GetStartTime(), T0, 2.0 / 86400);
  EXPECT_NEAR(FEnv->GetTrack()->GetEndTime(), T0 + FTime / 86400, 5.0 / 86400);

  Mark = FEvents.size();
  EXPECT_TRUE(FEnv->CloseCommunication(QString(), true));
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 5", "kind 2", "changed"}));
  EXPECT_FALSE(ReadSimulatorCommunicationOpen());
  EXPECT_FALSE(FEnv->IsSleepInhibited());
  EXPECT_FALSE(FEnv->Boat->HasTrack());
  EXPECT_EQ(FEnv->GetTrack(), nullptr);
  // The recording was kept: it is drawn and its file stays.
  ASSERT_EQ(FEnv->VisibleTracks->GetCount(), 1);
  EXPECT_TRUE(QFileInfo::exists(KvStrToString(FEnv->VisibleTracks->GetItem(0)->GetTrack()->GetFileName())));
}

// Not shown is not deleted: a recording of two or more points keeps its file whatever the answer.
TEST_F(TNavEnvTest, ATrackNotShownKeepsItsFile) {
  CreateAndInitialize();
  StartSimulator();
  for (int I = 0; I < 40; ++I) Tick();
  ASSERT_GE(FEnv->GetTrack()->GetPointCount(), 2);
  const QString File = KvStrToString(FEnv->GetTrack()->GetFileName());
  ASSERT_TRUE(QFileInfo::exists(File));
  FKeepTrack = 0;
  FEnv->CloseCommunication(QString(), true);
  EXPECT_EQ(FEnv->VisibleTracks->GetCount(), 0);
  EXPECT_TRUE(QFileInfo::exists(File));
  EXPECT_TRUE(File.startsWith(FEnv->TracksFolder)) << File.toStdString();
}

// A recording ended before its second point is no track: its file goes.
TEST_F(TNavEnvTest, ARecordingOfOnePointLeavesNoFile) {
  CreateAndInitialize();
  StartSimulator();
  ASSERT_LT(FEnv->GetTrack()->GetPointCount(), 2);
  const QString File = KvStrToString(FEnv->GetTrack()->GetFileName());
  FEnv->CloseCommunication(QString(), true);
  EXPECT_EQ(FEnv->VisibleTracks->GetCount(), 0);
  EXPECT_FALSE(QFileInfo::exists(File));
}

// Another receiver's log, 3,400 nm away, through the same port: the recording so far is kept as a
// track of its own, the new place starts the next one, and the log is what was sailed.
TEST_F(TNavEnvTest, AJumpOfTheReceiverStartsANewTrackAndAddsNothingToTheLog) {
  CreateAndInitialize();
  ASSERT_TRUE(FEnv->OpenCommunication(false));
  ASSERT_NE(FEnv->GetTrack(), nullptr);
  const auto Fix = [this](double Lat, double Lon) {
    TNavMsgReading R;
    std::snprintf(R.Sentence, sizeof R.Sentence, "GGA");
    R.Position = TGeoPoint{Lat * Deg, Lon * Deg};
    FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
    Tick(1);
  };
  // Ten fixes 20 m apart northwards: a boat at 39 knots.
  for (int I = 0; I < 10; ++I) Fix(50 + I * 20 / 1852.0 / 60, -1);
  const double Sailed = FEnv->Boat->GetDOG();
  EXPECT_NEAR(Sailed, 180, 1);
  const QString Before = KvStrToString(FEnv->GetTrack()->GetFileName());
  ASSERT_GE(FEnv->GetTrack()->GetPointCount(), 2);

  Tick(60);
  Fix(-33.85, 151.25);
  Fix(-33.85 + 20 / 1852.0 / 60, 151.25);
  EXPECT_NEAR(FEnv->Boat->GetDOG(), Sailed + 20, 0.5);
  ASSERT_NE(FEnv->GetTrack(), nullptr);
  EXPECT_NE(KvStrToString(FEnv->GetTrack()->GetFileName()), Before);
  TNavTrackPoint First;
  ASSERT_TRUE(FEnv->GetTrack()->GetPoint(0, First));
  EXPECT_EQ(First.Latitude, std::lround(-33.85 * Deg * NavTrackAngleScale));
  ASSERT_EQ(FEnv->VisibleTracks->GetCount(), 1);
  const INavTrack* Kept = FEnv->VisibleTracks->GetItem(0)->GetTrack();
  EXPECT_EQ(KvStrToString(Kept->GetFileName()), Before);
  TNavTrackPoint Last;
  ASSERT_TRUE(Kept->GetPoint(Kept->GetPointCount() - 1, Last));
  EXPECT_GT(Last.Latitude, 0) << "the kept track ends where the boat was before the jump";
  EXPECT_TRUE(QFileInfo::exists(Before));

  EXPECT_TRUE(FEnv->CloseCommunication(QString(), true));
  // The first tick after closing stores what was sailed.
  Tick();
  EXPECT_NEAR(ReadDOGTotal(), Sailed + 20, 0.5);
  EXPECT_EQ(FEnv->VisibleTracks->GetCount(), 2);
}

TEST_F(TNavEnvTest, CloseCommunicationAnsweredNoKeepsEverythingRunning) {
  CreateAndInitialize();
  StartSimulator();
  const size_t Mark = FEvents.size();
  bool Asked = false;
  std::function<void()> AnswerNo = [&] {
    auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
    if (!Form) {
      QTimer::singleShot(10, AnswerNo);
      return;
    }
    Asked = true;
    Form->Button(mbNo)->click();
  };
  QTimer::singleShot(0, AnswerNo);
  EXPECT_FALSE(FEnv->CloseCommunication(QStringLiteral("Stop?"), true));
  EXPECT_TRUE(Asked);
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommActive);
  EXPECT_TRUE(FEnv->IsSleepInhibited());
  EXPECT_NE(FEnv->GetTrack(), nullptr);
  EXPECT_TRUE(ReadSimulatorCommunicationOpen());
  for (const std::string& E : EventsSince(Mark)) EXPECT_NE(E, "kind 2");
  // The device messages reach the program again after the question.
  EXPECT_NE(FEnv->Boat->GetDialogState(), 0);
}

TEST_F(TNavEnvTest, ARouteIsFollowedWithLogbookEntriesToItsEnd) {
  CreateAndInitialize();
  QString Error;
  const QString LogbookFile = NavEnvTestCreateLogbook(FEnv->LogbookFolder);
  FEnv->OpenLogbook(LogbookFile, Error);
  ASSERT_TRUE(Error.isEmpty()) << qPrintable(Error);
  FEnv->StartLogbook(true);
  EXPECT_TRUE(ReadActiveLogbookStarted());
  INavRoute* Plan = MakeRoute(QStringLiteral("Solent"));
  StartSimulator();

  size_t Mark = FEvents.size();
  FEnv->StartRoute(Plan);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 8"}));
  EXPECT_EQ(FChanges.back().Route, Plan->GetStoredRoute());
  EXPECT_EQ(ReadActiveRouteGUID(), Plan->GetStoredRoute()->GetGUID());
  Mark = FEvents.size();
  FEnv->StartRoute(Plan);
  EXPECT_TRUE(EventsSince(Mark).empty());
  FEnv->SetAutomatic(true);

  for (int I = 0; I < 7200 && FEnv->GetRouter(); ++I) Tick();
  EXPECT_EQ(FEnv->GetRouter(), nullptr);
  EXPECT_TRUE(Saw("reached 0") && Saw("reached 1") && Saw("reached 2"));
  EXPECT_TRUE(Saw("kind 7"));
  EXPECT_EQ(FEvents.back(), "kind 9");
  EXPECT_TRUE(ReadActiveRouteGUID().IsNull());

  const QStringList Entries = NavEnvTestLogbookEntries(LogbookFile);
  ASSERT_GE(Entries.size(), 3);
  EXPECT_EQ(Entries[0], QStringLiteral("Route Solent started [6]"));
  // Unnamed points go by their number; the distance is what was sailed on the route so far.
  const QRegularExpression Passed(QStringLiteral("^Route point (\\d) passed, distance (\\d+) m \\[6\\]$"));
  const QRegularExpressionMatch First = Passed.match(Entries[1]), Second = Passed.match(Entries[2]);
  ASSERT_TRUE(First.hasMatch()) << qPrintable(Entries[1]);
  ASSERT_TRUE(Second.hasMatch()) << qPrintable(Entries[2]);
  EXPECT_EQ(First.captured(1), QStringLiteral("1"));
  EXPECT_EQ(Second.captured(1), QStringLiteral("2"));
  EXPECT_LT(First.captured(2).toInt(), Second.captured(2).toInt());
}

TEST_F(TNavEnvTest, ARestartRestoresTheActiveRouteWithItsDistanceAndStartTime) {
  CreateAndInitialize();
  QString Error;
  const QString LogbookFile = NavEnvTestCreateLogbook(FEnv->LogbookFolder);
  FEnv->OpenLogbook(LogbookFile, Error);
  FEnv->StartLogbook(true);
  INavRoute* Plan = MakeRoute(QStringLiteral("Needles"));
  StartSimulator();
  FEnv->StartRoute(Plan);
  FEnv->SetAutomatic(true);
  // Past the first point, on the way to the second.
  for (int I = 0; I < 7200 && Plan->IndexOf(FEnv->GetRouter()->GetActivePoint()) < 1; ++I) Tick();
  for (int I = 0; I < 60; ++I) Tick();
  const TGUID Guid = Plan->GetStoredRoute()->GetGUID();
  const TDateTime Started = FEnv->GetRouter()->GetStartTime();
  const double DOG = ReadDOGRoute();
  ASSERT_GT(DOG, 100.0);
  ASSERT_EQ(ReadActiveRoutePoint(), 1);
  const qsizetype EntriesBefore = NavEnvTestLogbookEntries(LogbookFile).size();

  Restart();
  INavRouter* Router = FEnv->GetRouter();
  ASSERT_NE(Router, nullptr);
  EXPECT_EQ(Router->GetRoute()->GetStoredRoute()->GetGUID(), Guid);
  double Restored = 0;
  ASSERT_TRUE(Router->GetDOG(Restored));
  EXPECT_DOUBLE_EQ(Restored, DOG);
  EXPECT_NEAR(Router->GetStartTime(), Started, 1e-9);
  EXPECT_EQ(Router->GetRoute()->IndexOf(Router->GetActivePoint()), 1);
  EXPECT_EQ(ReadActiveRoutePoint(), 1);
  EXPECT_DOUBLE_EQ(ReadDOGRoute(), DOG);
  // The simulator came back with the route, and the restart wrote no second "started" entry.
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommActive);
  EXPECT_EQ(NavEnvTestLogbookEntries(LogbookFile).size(), EntriesBefore);
}

// The user database read after the start: the settings load without it, and when it comes its
// visible groups and routes and the active route are read from the settings as a start that
// waited for it reads them, once.
TEST_F(TNavEnvTest, AUserDatabaseReadLaterBringsItsVisibleGroupsAndTheActiveRoute) {
  CreateAndInitialize();
  IKvError* Error = nullptr;
  IWaypointGroup* Group = FEnv->UserDatabase->AddGroup(Error);
  ASSERT_EQ(Error, nullptr);
  IWaypoint* Waypoint = FEnv->UserDatabase->AddWaypoint({0.9, 0.1, 0}, nullptr, Error);
  ASSERT_EQ(Error, nullptr);
  Group->AddWaypoint(Waypoint, Error);
  ASSERT_EQ(Error, nullptr);
  const TGUID GroupGuid = Group->GetGUID(), WaypointGuid = Waypoint->GetGUID();
  FEnv->VisibleGroups->Clear();
  FEnv->VisibleGroups->Add(Group);
  INavRoute* Plan = MakeRoute(QStringLiteral("Later"));
  const TGUID RouteGuid = Plan->GetStoredRoute()->GetGUID();
  StartSimulator();
  FEnv->StartRoute(Plan);
  for (int I = 0; I < 10; ++I) Tick();

  FLater = true;
  FEnv->Shutdown();
  FEnv.reset();
  FSteps.clear();
  FChanges.clear();
  CreateAndInitialize();
  EXPECT_TRUE(FEnv->UserDatabaseLoading());
  EXPECT_EQ(FEnv->UserDatabase, nullptr);
  EXPECT_EQ(FEnv->VisibleGroups->GetCount(), 0);
  EXPECT_EQ(FEnv->GetActiveRoute(), nullptr);
  for (const char* Step : {"UserDatabase", "ActiveRoute", "UpdateVisibleWaypoints"})
    EXPECT_EQ(std::find(FSteps.begin(), FSteps.end(), Step), FSteps.end()) << Step;

  // Not taken over before it is wanted, read or not.
  QTest::qWait(200);
  EXPECT_TRUE(FEnv->UserDatabaseLoading());
  FSteps.clear();
  FEnv->TakeUserDatabaseWhenRead();
  QTRY_VERIFY_WITH_TIMEOUT(!FEnv->UserDatabaseLoading(), 10000);
  EXPECT_EQ(FSteps, (TStrings{"UserDatabase", "Visibility", "ActiveRoute", "UpdateVisibleWaypoints"}));
  ASSERT_NE(FEnv->UserDatabase, nullptr);
  EXPECT_TRUE(FEnv->UserDatabaseError.isEmpty());
  const auto Arrived = std::count_if(FChanges.begin(), FChanges.end(), [](const TNavChange& C) { return C.Kind == 21; });
  EXPECT_EQ(Arrived, 1);
  EXPECT_EQ(FChanges.back().Kind, 21);
  EXPECT_EQ(FChanges.back().Number, 1);
  ASSERT_EQ(FEnv->VisibleGroups->GetCount(), 1);
  EXPECT_EQ(FEnv->VisibleGroups->GetItem(0)->GetGUID(), GroupGuid);
  ASSERT_EQ(FEnv->VisibleWaypoints->GetCount(), 1);
  EXPECT_EQ(FEnv->VisibleWaypoints->GetItem(0)->GetGUID(), WaypointGuid);
  ASSERT_NE(FEnv->GetActiveRoute(), nullptr);
  EXPECT_EQ(FEnv->GetActiveRoute()->GetStoredRoute()->GetGUID(), RouteGuid);
  // Asked again, nothing more happens.
  EXPECT_EQ(FEnv->WaitForUserDatabase(), FEnv->UserDatabase);
  EXPECT_EQ(std::count_if(FChanges.begin(), FChanges.end(), [](const TNavChange& C) { return C.Kind == 21; }), 1);
}

// A shut-down before the user database came waits for it, so that the visible groups it saves are
// the stored ones and not the empty lists of the moment.
TEST_F(TNavEnvTest, AShutdownBeforeTheUserDatabaseCameKeepsTheVisibleGroups) {
  CreateAndInitialize();
  IKvError* Error = nullptr;
  IWaypointGroup* Group = FEnv->UserDatabase->AddGroup(Error);
  ASSERT_EQ(Error, nullptr);
  const TGUID GroupGuid = Group->GetGUID();
  FEnv->VisibleGroups->Clear();
  FEnv->VisibleGroups->Add(Group);
  FLater = true;
  Restart();
  ASSERT_TRUE(FEnv->UserDatabaseLoading());
  FEnv->Shutdown();
  EXPECT_FALSE(FEnv->UserDatabaseLoading());
  FLater = false;
  FEnv.reset();
  CreateAndInitialize();
  ASSERT_EQ(FEnv->VisibleGroups->GetCount(), 1);
  EXPECT_EQ(FEnv->VisibleGroups->GetItem(0)->GetGUID(), GroupGuid);
}

// A user database that cannot be opened is never replaced: a start that waits for it stops naming
// the file, one that reads it later tells why with change kind 21, and the file stays as it was.
TEST_F(TNavEnvTest, AForeignUserDatabaseIsNamedAndKept) {
  const QString File = QDir(KvUserDataFolder()).filePath(QString::fromLatin1(WaypointUserDatabaseFile));
  ASSERT_TRUE(QDir().mkpath(KvUserDataFolder()));
  const QByteArray Foreign("not a waypoint database, but somebody's notes\n");
  ASSERT_TRUE(WriteFileBytes(File, Foreign));
  try {
    Create();
    ADD_FAILURE() << "the start went on without the user database";
  } catch (const Exception& E) {
    EXPECT_TRUE(E.Message().contains(QDir::toNativeSeparators(File))) << qPrintable(E.Message());
  }
  FEnv.reset();
  FLater = true;
  CreateAndInitialize();
  FChanges.clear();
  FEnv->TakeUserDatabaseWhenRead();
  QTRY_VERIFY_WITH_TIMEOUT(!FEnv->UserDatabaseLoading(), 10000);
  EXPECT_EQ(FEnv->UserDatabase, nullptr);
  ASSERT_EQ(FChanges.size(), 1u);
  EXPECT_EQ(FChanges[0].Kind, 21);
  EXPECT_EQ(FChanges[0].Number, 0);
  EXPECT_TRUE(FEnv->UserDatabaseError.contains(QDir::toNativeSeparators(File))) << qPrintable(FEnv->UserDatabaseError);
  FEnv->Shutdown();
  FEnv.reset();
  QFile Kept(File);
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Foreign);
}

TEST_F(TNavEnvTest, DeletingRoutePointsMovesOrEndsTheActivePoint) {
  CreateAndInitialize();
  FHasStart = true;
  INavRoute* Plan = MakeRoute(QStringLiteral("Hamble"));
  FEnv->StartRoute(Plan);
  FEnv->SetActiveRoutePoint(Plan->GetPoint(1));
  ASSERT_EQ(ReadActiveRoutePoint(), 1);
  IWaypointRoute* Stored = Plan->GetStoredRoute();

  size_t Mark = FEvents.size();
  FEnv->DeleteRoutePoint(Stored->GetPoint(1));
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 7", "kind 13"}));
  EXPECT_EQ(Stored->GetPointCount(), 2);
  // The point after it is active now, and it moved back into the deleted one's place.
  EXPECT_EQ(Plan->IndexOf(FEnv->GetRouter()->GetActivePoint()), 1);
  EXPECT_EQ(ReadActiveRoutePoint(), 1);

  Mark = FEvents.size();
  FEnv->DeleteRoutePoint(Stored->GetPoint(1));
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 9", "kind 13"}));
  EXPECT_EQ(FEnv->GetRouter(), nullptr);
  EXPECT_EQ(Stored->GetPointCount(), 1);
}

TEST_F(TNavEnvTest, RouteEditingCreatesRenamesAndRemoves) {
  CreateAndInitialize();
  size_t Mark = FEvents.size();
  EXPECT_EQ(FEnv->EditRoute(nullptr, nullptr, true), nullptr);
  EXPECT_TRUE(EventsSince(Mark).empty());

  const TGeoPoint First{50.0 * Deg, -1.0 * Deg};
  INavRoute* Plan = FEnv->EditRoute(nullptr, &First, false);
  ASSERT_NE(Plan, nullptr);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 19", "kind 16", "kind 12"}));
  EXPECT_EQ(FChanges[FChanges.size() - 2].Param, 1);
  EXPECT_EQ(FChanges.back().Point, Plan->GetStoredRoute()->GetPoint(0));
  EXPECT_EQ(ReadRouteVisibility(), (std::vector<TGUID>{Plan->GetStoredRoute()->GetGUID()}));

  FEnv->RenameRoute(Plan->GetStoredRoute(), QString(300, u'x'));
  EXPECT_EQ(GetWaypointItemName(Plan->GetStoredRoute()), QString(255, u'x'));
  FEnv->EndEditRoute(true);  // it has a point: it stays
  EXPECT_EQ(FEnv->UserDatabase->GetRouteCount(), 1);

  // Restoring the last edited route finds it again.
  EXPECT_EQ(FEnv->EditRoute(nullptr, nullptr, true), Plan);
  FEnv->EndEditRoute(false);

  // A route made for editing and left empty goes again, from the database and the views.
  INavRoute* Empty = FEnv->EditRoute(nullptr, nullptr, false);
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(FEnv->UserDatabase->GetRouteCount(), 2);
  FEnv->EndEditRoute(true);
  EXPECT_EQ(FEnv->UserDatabase->GetRouteCount(), 1);
  EXPECT_EQ(ReadRouteVisibility().size(), 1u);

  FEnv->OnConfirmDelete = [](TNavConfirmDelete& Question) { Question.Confirm = false; };
  FEnv->DeleteRoute(Plan->GetStoredRoute(), true);
  EXPECT_EQ(FEnv->UserDatabase->GetRouteCount(), 1);
  FEnv->OnConfirmDelete = nullptr;
  Mark = FEvents.size();
  FEnv->DeleteRoute(FEnv->UserDatabase->GetRoute(0), true);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 19", "kind 10"}));
  EXPECT_EQ(FEnv->UserDatabase->GetRouteCount(), 0);
  EXPECT_TRUE(ReadRouteVisibility().empty());
  EXPECT_TRUE(AppRegKeyExists(GetAppReg(), 1, QStringLiteral("Routes\\Visible")));
  // The route last edited is gone: restoring it does nothing.
  Mark = FEvents.size();
  EXPECT_EQ(FEnv->EditRoute(nullptr, nullptr, true), nullptr);
  EXPECT_TRUE(EventsSince(Mark).empty());
  EXPECT_EQ(FEnv->EditedRoute, nullptr);
}

TEST_F(TNavEnvTest, GoToAWaypointOnceAndStop) {
  CreateAndInitialize();
  FHasStart = true;
  IKvError* Error = nullptr;
  IWaypoint* Target = FEnv->UserDatabase->AddWaypoint({50.005 * Deg, -0.99 * Deg, 0}, nullptr, Error);
  ASSERT_EQ(Error, nullptr);
  size_t Mark = FEvents.size();
  FEnv->GoToWaypoint(Target);
  // A go-to route needs no automatic advance: it is switched off for it.
  EXPECT_EQ(EventsSince(Mark), (TStrings{"start position?", "kind 6", "kind 8"}));
  ASSERT_NE(FEnv->GetActiveRoute(), nullptr);
  EXPECT_TRUE(FEnv->GetActiveRoute()->IsGoToRoute());
  EXPECT_EQ(FChanges.back().Plan, FEnv->GetActiveRoute());
  EXPECT_EQ(FChanges.back().Route, nullptr);
  EXPECT_TRUE(ReadActiveRouteGUID().IsNull());
  // Going to the same waypoint again changes nothing.
  Mark = FEvents.size();
  FEnv->GoToWaypoint(Target);
  EXPECT_TRUE(EventsSince(Mark).empty());
  FEnv->StopRoute();
  EXPECT_EQ(EventsSince(Mark), (TStrings{"kind 9"}));
  EXPECT_EQ(FEnv->GetRouter(), nullptr);
  // The go-to left the automatic advance of routes as it was.
  EXPECT_TRUE(ReadAutomatic());
}

TEST_F(TNavEnvTest, AFailedSaveAtShutdownKeepsTheOtherSavesAndNamesTheFile) {
  CreateAndInitialize();
  // Something that is no profile file lies where the route profiles go: the engine will not
  // write over it.
  ASSERT_TRUE(WriteFileBytes(FEnv->RTEProfilesFile, "not a profile file"));
  QString Message;
  try {
    FEnv->Shutdown();
  } catch (const Exception& E) {
    Message = E.Message();
  }
  EXPECT_TRUE(Message.startsWith(QStringLiteral("Failed to save the RTE profile file") + TwoLineBreaks() +
                                 QStringLiteral("File name: ") + FEnv->RTEProfilesFile))
      << qPrintable(Message);
  EXPECT_EQ(FEnv->State, NavEnvClosed);
  EXPECT_TRUE(QFileInfo::exists(FEnv->WPTProfilesFile));
  EXPECT_TRUE(QFileInfo::exists(FEnv->CollectionsFile));
}

TEST_F(TNavEnvTest, RoutePlansThatLivedOnlyInMemoryAreReportedAtShutdown) {
  // A file of someone else's where the plans go: the planner keeps its hands off it and works in
  // memory, and the sailor hears of it when the values would be lost.
  const QString Plans = QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db"));
  ASSERT_TRUE(WriteFileBytes(Plans, "someone else's file"));
  CreateAndInitialize();
  EXPECT_EQ(FEnv->RoutePlansFile, Plans);
  QString Message;
  try {
    FEnv->Shutdown();
  } catch (const Exception& E) {
    Message = E.Message();
  }
  EXPECT_TRUE(Message.startsWith(QStringLiteral("Failed to save the route plans") + TwoLineBreaks() +
                                 QStringLiteral("File name: ") + Plans))
      << qPrintable(Message);
  EXPECT_EQ(ReadFileBytes(Plans), "someone else's file");
}

TEST_F(TNavEnvTest, NightViewSwitchesAndItsIntensityIsStoredWithinItsLimits) {
  NightScreenAttach(GetNightScreen());
  CreateAndInitialize();
  INightScreen* Screen = NightScreen();
  ASSERT_NE(Screen, nullptr);
  FEnv->SetNightScreenIntensity(0.6);
  FEnv->NightScreenDarkerExecute();  // only while night view is on
  EXPECT_FLOAT_EQ(static_cast<float>(ReadNightscreenIntensity()), 0.6f);
  FEnv->NightScreenExecute();
  EXPECT_TRUE(Screen->IsActive());
  FEnv->NightScreenDarkerExecute();
  EXPECT_NEAR(ReadNightscreenIntensity(), 0.4, 1e-6);
  for (int I = 0; I < 20; ++I) FEnv->NightScreenLighterExecute();
  EXPECT_NEAR(ReadNightscreenIntensity(), Screen->GetMaxIntensity(), 1e-6);
  FEnv->NightScreenExecute();
  EXPECT_FALSE(Screen->IsActive());
  NightScreenAttach(nullptr);
}

TEST_F(TNavEnvTest, SettersStoreTheirValues) {
  CreateAndInitialize();
  FEnv->SetUTCOffset(900);
  int32_t Minutes = 0;
  ASSERT_TRUE(ReadUTCOffset(Minutes));
  EXPECT_EQ(Minutes, 840);
  FEnv->SetUTCOffset(-900);
  ASSERT_TRUE(ReadUTCOffset(Minutes));
  EXPECT_EQ(Minutes, -720);

  const size_t Mark = FEvents.size();
  FEnv->SetSoundEnabled(false);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"status 4", "changed"}));
  EXPECT_FALSE(ReadSoundEnabled());
  EXPECT_FALSE(FEnv->SoundXTE->GetEnabled());

  FEnv->SetSlowInterval(2.0);
  EXPECT_DOUBLE_EQ(FEnv->NavLoop->GetSlowInterval(), 2.0);
  EXPECT_DOUBLE_EQ(FEnv->NavLoop->GetMediumInterval(), 1.0);
  EXPECT_DOUBLE_EQ(FEnv->NavLoop->GetFastInterval(), 0.1);

  FEnv->SetStandardSpeed(4.5);
  EXPECT_DOUBLE_EQ(FEnv->RoutePlannerManager->GetStandardSpeed(), 4.5);
  EXPECT_DOUBLE_EQ(ReadStandardSpeed(), 4.5);
  FEnv->SetTrackDefaultColor(0x00123456);
  EXPECT_EQ(ReadTrackDefaultColor(), 0xFF123456u);
}

TEST_F(TNavEnvTest, TheBoatWritesAutomaticEntriesIntoTheLogbookWhileItIsStarted) {
  CreateAndInitialize();
  StartSimulator();
  Tick();
  const QString LogbookFile = NavEnvTestCreateLogbook(FEnv->LogbookFolder, 60);
  QString Error;
  FEnv->OpenLogbook(LogbookFile, Error);
  ASSERT_TRUE(Error.isEmpty()) << qPrintable(Error);
  FEnv->StartLogbook(true);
  ASSERT_TRUE(FEnv->GetLogbook()->IsStarted());
  // 06:00:00.5 to 06:02:30: the boat's ticks begin the minutes 06:01 and 06:02, each saved as it
  // is written.
  for (int I = 0; I < 299; ++I) Tick();
  const QStringList Automatic = {QStringLiteral("Automatic entry [%1]").arg(NavLogbookKindAutomatic),
                                 QStringLiteral("Automatic entry [%1]").arg(NavLogbookKindAutomatic)};
  EXPECT_EQ(NavEnvTestLogbookEntries(LogbookFile), Automatic);
  const TKvPtr<INavLogbook> Stored = NavEnvTestLoadLogbook(LogbookFile);
  ASSERT_EQ(Stored->GetEntryCount(), 2);
  EXPECT_NEAR(Stored->GetEntry(0)->GetTime(), T0 + 60.0 / 86400, 1.0 / 86400);
  EXPECT_TRUE(Stored->GetEntry(1)->HasPosition());
  EXPECT_TRUE(Stored->GetEntry(1)->HasSOG());

  // Stopped, the boat writes nothing more; the stored state follows.
  FEnv->StopLogbook(true);
  EXPECT_FALSE(ReadActiveLogbookStarted());
  for (int I = 0; I < 240; ++I) Tick();
  EXPECT_EQ(NavEnvTestLogbookEntries(LogbookFile), Automatic);

  // An entry that only lives in memory (its save failed on the way) is written at shut-down.
  FEnv->GetLogbook()->AddEntry(KvStrView(std::string_view("Kept")), KvStrView(std::string_view("")), 0, nullptr,
                               false, false);
  EXPECT_EQ(NavEnvTestLogbookEntries(LogbookFile).size(), 2);
  FEnv->Shutdown();
  EXPECT_EQ(NavEnvTestLogbookEntries(LogbookFile).size(), 3);
}

// A zone of UTC+13 (summer time in New Zealand) goes from the settings through the clock into
// the logbook's times as shown.
TEST_F(TNavEnvTest, AnOffsetOfThirteenHoursIsKeptAcrossARestartAndShownInTheLogbook) {
  CreateAndInitialize();
  FEnv->SetUTCOffsetSync(false);
  FEnv->SetUTCOffset(780);
  EXPECT_EQ(FEnv->GetUTCOffset(), 780);
  NavMsgGetGPSClock()->SetUTCOffset(0);  // as a fresh program finds it
  Restart();
  EXPECT_FALSE(FEnv->GetUTCOffsetSync());
  EXPECT_EQ(FEnv->GetUTCOffset(), 780);

  const QString LogbookFile = NavEnvTestCreateLogbook(FEnv->LogbookFolder);
  QString Error;
  FEnv->OpenLogbook(LogbookFile, Error);
  ASSERT_TRUE(Error.isEmpty()) << qPrintable(Error);
  EXPECT_EQ(FEnv->GetLogbook()->GetUTCOffset(), 780);
  INavRoute* Plan = MakeRoute(QStringLiteral("Hauraki"));
  StartSimulator();
  Tick();
  FEnv->StartLogbook(true);
  FEnv->StartRoute(Plan);
  // 2025-12-09 06:00 UTC is 19:00 of the same day at UTC+13.
  KvString Html;
  NavEnvTestLoadLogbook(LogbookFile)->GetHTML(&Html, NavLogbookHTMLPrint, 0x90002, 0x60006, 1, 0);
  EXPECT_TRUE(KvStrToString(&Html).contains(QStringLiteral("2025-12-09 19:00 &ndash; Route Hauraki started")))
      << qPrintable(KvStrToString(&Html));
  FEnv->SetUTCOffsetSync(true);
}

// A pseudo-terminal standing in for a GPS receiver: the engine opens the slave side as a serial
// port (allowed by the port table's setting), the test talks on the master side.
class TPty : public TPseudoTerminal {
 public:
  // Body without "$" and checksum.
  void SendSentence(const QByteArray& Body) const {
    uint8_t Sum = 0;
    for (char C : Body) Sum ^= static_cast<uint8_t>(C);
    const QByteArray Line = "$" + Body + "*" + QByteArray::number(Sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
    if (::write(Master(), Line.constData(), static_cast<size_t>(Line.size())) != Line.size()) ADD_FAILURE();
  }
};

TEST_F(TNavEnvTest, AReceiverOnASerialPortGivesTheBoatItsFixAndTheIconBlinks) {
  TPty Pty;
  ASSERT_FALSE(Pty.Slave().empty());
  ASSERT_NO_FATAL_FAILURE(AllowPseudoTerminals({Pty.Slave()}));
  CreateAndInitialize();
  INavMsgDevice* Port = FindPort(*FEnv->DeviceManager, Pty.Slave());
  ASSERT_NE(Port, nullptr);
  IKvError* Error = nullptr;
  FEnv->Boat->GetGPS()->SetPort(Port, Error);
  ASSERT_EQ(Error, nullptr);

  ASSERT_TRUE(FEnv->OpenCommunication(false));
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommActive);
  EXPECT_TRUE(ReadGPSCommunicationOpen());
  std::vector<int32_t> Phases;
  for (int I = 0; I < 7; ++I) {
    FEnv->FastTick({});
    Phases.push_back(FEnv->BlinkPhase);
  }
  EXPECT_EQ(Phases, (std::vector<int32_t>{2, 1, 0, 1, 2, 3, 2}));

  const QDateTime Now = QDateTime::currentDateTimeUtc();
  for (int I = 0; I < 20 && !FEnv->Boat->IsPositionValid(); ++I) {
    Pty.SendSentence("GPRMC," + Now.toString(QStringLiteral("hhmmss.00")).toLatin1() +
                     ",A,5022.2000,N,00112.4000,W,6.5,45.0," + Now.toString(QStringLiteral("ddMMyy")).toLatin1() +
                     ",,,A");
    QTest::qWait(50);
    Tick();
  }
  ASSERT_TRUE(FEnv->Boat->IsPositionValid());
  EXPECT_NEAR(FEnv->Boat->GetCurrentPosition().Latitude, (50 + 22.2 / 60) * Deg, 1e-6);
  EXPECT_NEAR(FEnv->Boat->GetCurrentPosition().Longitude, -(1 + 12.4 / 60) * Deg, 1e-6);
  EXPECT_TRUE(FSlowFlags & NavChangePosition);

  // Closed: the phase rests again.
  FEnv->CloseCommunication(QString(), true);
  EXPECT_FALSE(ReadGPSCommunicationOpen());
  FEnv->FastTick({});
  EXPECT_EQ(FEnv->BlinkPhase, 3);
}

TEST_F(TNavEnvTest, TheLogbookReportsItsStateAndAPassedPointOnlyWhileStarted) {
  CreateAndInitialize();
  const QString LogbookFile = NavEnvTestCreateLogbook(FEnv->LogbookFolder);
  size_t Mark = FEvents.size();
  QString Error;
  FEnv->OpenLogbook(LogbookFile, Error);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"status 2"}));
  EXPECT_EQ(ReadActiveLogbook(), LogbookFile);
  ASSERT_NE(FEnv->GetLogbook(), nullptr);
  EXPECT_EQ(FEnv->Boat->GetLogbook(), FEnv->GetLogbook());

  // Attached but not started: following a route writes nothing.
  INavRoute* Plan = MakeRoute(QStringLiteral("Lymington"));
  StartSimulator();
  FEnv->StartRoute(Plan);
  FEnv->SetAutomatic(true);
  for (int I = 0; I < 7200 && FEnv->GetRouter(); ++I) Tick();
  EXPECT_TRUE(Saw("reached 1"));
  EXPECT_TRUE(NavEnvTestLogbookEntries(LogbookFile).isEmpty());

  Mark = FEvents.size();
  FEnv->StartLogbook(true);
  EXPECT_EQ(EventsSince(Mark), (TStrings{"changed", "status 2"}));
  EXPECT_TRUE(ReadActiveLogbookStarted());
  Mark = FEvents.size();
  FEnv->CloseLogbook();
  EXPECT_EQ(EventsSince(Mark), (TStrings{"changed", "status 2", "changed", "status 2"}));
  EXPECT_FALSE(ReadActiveLogbookStarted());
  EXPECT_TRUE(ReadActiveLogbook().isEmpty());
  EXPECT_EQ(FEnv->GetLogbook(), nullptr);
  EXPECT_EQ(FEnv->Boat->GetLogbook(), nullptr);

  // A file that is no logbook is reported, and nothing is kept open.
  FEnv->OpenLogbook(FEnv->UserFolder + QStringLiteral("missing.hvlb"), Error);
  EXPECT_FALSE(Error.isEmpty());
  EXPECT_EQ(FEnv->GetLogbook(), nullptr);
  EXPECT_TRUE(ReadActiveLogbook().isEmpty());
}

TEST_F(TNavEnvTest, TurningTheActiveRouteIsStoredAndAnnounced) {
  CreateAndInitialize();
  FHasStart = true;
  INavRoute* Plan = MakeRoute(QStringLiteral("Beaulieu"));
  FEnv->StartRoute(Plan);
  const size_t Mark = FEvents.size();
  FEnv->SetRouteDirection(Plan->GetStoredRoute(), false);
  const TStrings Events = EventsSince(Mark);
  EXPECT_NE(std::find(Events.begin(), Events.end(), "kind 11"), Events.end());
  EXPECT_FALSE(Plan->IsDirectionNormal());
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Navigation"), QStringLiteral("RouteDir"), -1), 1);
}

TEST_F(TNavEnvTest, ATileDecoderOutOfMemoryClosesCommunication) {
  CreateAndInitialize();
  StartSimulator();
  FEnv->TileManagerRequest(ZRC2TileRequestDone, 0, 4, 0);
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommActive);
  FEnv->TileManagerRequest(ZRC2TileRequestDone, 1, 4, 0);
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommClosed);
  // Not the user's choice: the simulator comes back at the next start.
  EXPECT_TRUE(ReadSimulatorCommunicationOpen());
}

TEST_F(TNavEnvTest, TheChartInstallerRunsWithTheViewsDetachedAndIsFoundAgain) {
  CreateAndInitialize();
  std::vector<bool> Available;
  // The views are told while the list they let go of, or take up, exists.
  FEnv->OnInstalledChartsAvailable = [&](bool A) {
    Available.push_back(A);
    EXPECT_NE(FEnv->InstalledCharts, nullptr);
  };
  FEnv->ChartManagerProgram = TestBinPath(QStringLiteral("ZRCManager"));
  FEnv->RunChartManager(QStringLiteral("list"));
  EXPECT_EQ(Available, (std::vector<bool>{false, true}));
  ASSERT_NE(FEnv->InstalledCharts, nullptr);

  // The installer recorded where it lies; the next start finds it, new enough for updates.
  Restart();
  EXPECT_EQ(QFileInfo(FEnv->ChartManagerProgram).canonicalFilePath(),
            QFileInfo(TestBinPath(QStringLiteral("ZRCManager"))).canonicalFilePath());
  EXPECT_EQ(FEnv->ChartManagerFlags & 1, 1);
}

// An installer that fails or crashes is reported; the views get their list back all the same.
TEST_F(TNavEnvTest, AFailingChartInstallerIsReported) {
  CreateAndInitialize();
  const QString Crashing = FHome + QStringLiteral("/crashing-installer");
  {
    QFile Script(Crashing);
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write("#!/bin/sh\nkill -9 $$\n");
    Script.close();
    Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  struct TCase {
    QString Program;
    QString Args;
    QString Shown;  // "" for no message
  };
  const TCase Cases[] = {
      {TestBinPath(QStringLiteral("ZRCManager")), QStringLiteral("list"), QString()},
      // Wrong arguments: the installer's exit code 2.
      {TestBinPath(QStringLiteral("ZRCManager")), QStringLiteral("no-such-command"),
       QStringLiteral("ZRC Manager stopped with error code 2. The installed charts were left as they were.")},
      {Crashing, QStringLiteral("-update"),
       QStringLiteral("ZRC Manager stopped unexpectedly. The installed charts were left as they were.")},
      {FHome + QStringLiteral("/no-such-installer"), QStringLiteral("-update"),
       QStringLiteral("ZRC Manager is required for this operation, but it could not be executed.")},
  };
  for (const TCase& C : Cases) {
    QStringList Shown;
    // The installer is waited for with events running: the message is looked for until it comes.
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
      if (auto* F = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
        Shown.append(F->Message()->text());
        QTest::mouseClick(F->Button(mbOK), Qt::LeftButton);
      }
    });
    Answer.start(10);
    std::vector<bool> Available;
    FEnv->OnInstalledChartsAvailable = [&](bool A) { Available.push_back(A); };
    FEnv->ChartManagerProgram = C.Program;
    FEnv->RunChartManager(C.Args);
    EXPECT_EQ(Shown, C.Shown.isEmpty() ? QStringList() : QStringList{C.Shown}) << C.Program.toStdString();
    EXPECT_EQ(Available, (std::vector<bool>{false, true}));
    EXPECT_NE(FEnv->InstalledCharts, nullptr);
  }
}

}  // namespace
