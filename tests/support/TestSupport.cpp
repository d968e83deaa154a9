/*
 * Shared helpers for the tests: paths below folders fixed at build time, whole-file reads and
 * writes, damaging one SQLite page, running the chart installer, engine setup per test, a scan of
 * /proc for GRIB decoder children, and a scoped drop of file-permission privileges.
 * TKvLibTest::SetUp points HARVEX_HOME at a new subfolder before KvLibInitialize, and TearDown
 * finalizes the engine before pointing HARVEX_HOME back at TestHome(). TNavEnvTest builds its
 * environment after the base SetUp and destroys it before the base TearDown, so the engine is up
 * for the environment's whole life.
 */
#include "TestSupport.h"

#include "PseudoTerminal.h"

#include <core/Harvex4NavEnv.h>

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

// HARVEX_TEST_DATA and HARVEX_BIN_DIR are string literals given at build time; the name is only
// joined on with a slash and is not checked for existence.
QString TestDataPath(const QString& Name) { return QStringLiteral(HARVEX_TEST_DATA) + u'/' + Name; }

QString TestBinPath(const QString& Name) { return QStringLiteral(HARVEX_BIN_DIR) + u'/' + Name; }

QByteArray ReadFileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

int InstallTestCharts(const QString& Folder, const QString& Product) {
  QProcess Tool;
  Tool.start(TestBinPath(QStringLiteral("ZRCManager")), {QStringLiteral("install"), Folder, QStringLiteral("--product"), Product});
  // A timeout, a failed start and a crash all give -1; only a normal exit hands back the
  // installer's own code.
  if (!Tool.waitForFinished(60000) || Tool.exitStatus() != QProcess::NormalExit) return -1;
  return Tool.exitCode();
}

QByteArray SettingsStoreBytes(const QString& Home) {
  QByteArray All;
  // The pattern catches the database together with its journal files in any subfolder. The paths
  // are sorted so the result does not depend on directory order, and each file's path goes before
  // its bytes, so a renamed file also changes the result.
  QDirIterator It(Home, {QStringLiteral("registry.sqlite*")}, QDir::Files, QDirIterator::Subdirectories);
  QStringList Paths;
  while (It.hasNext()) Paths << It.next();
  Paths.sort();
  for (const QString& Path : Paths) All += Path.toUtf8() + ReadFileBytes(Path);
  return All;
}

bool WriteFileBytes(const QString& Path, const QByteArray& Data) {
  // The mkpath result is not checked; a folder that cannot be made shows up as the open failing,
  // and a short write also gives false.
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Data) == Data.size();
}

bool DamageTablePage(const QString& File, const char* Table, int Offset, char Byte) {
  int64_t PageSize = 0, RootPage = 0;
  sqlite3* Db = nullptr;
  // The file is opened read-only and closed again before its bytes are rewritten. When the open or
  // the lookup finds nothing, RootPage stays 0 and the function returns false below.
  if (sqlite3_open_v2(QFile::encodeName(File).constData(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Db, "SELECT (SELECT page_size FROM pragma_page_size), rootpage FROM sqlite_master WHERE name = ?1",
                       -1, &S, nullptr);
    sqlite3_bind_text(S, 1, Table, -1, SQLITE_STATIC);
    if (sqlite3_step(S) == SQLITE_ROW) {
      PageSize = sqlite3_column_int64(S, 0);
      RootPage = sqlite3_column_int64(S, 1);
    }
    sqlite3_finalize(S);
  }
  sqlite3_close(Db);
  QByteArray Bytes = ReadFileBytes(File);
  // Pages are numbered from 1: with 4096-byte pages, root page 2 and Offset 100, the byte changed
  // is at 4096 + 100 = 4196.
  const int64_t At = (RootPage - 1) * PageSize + Offset;
  if (RootPage < 1 || At >= Bytes.size()) return false;
  Bytes[static_cast<qsizetype>(At)] = Byte;
  return WriteFileBytes(File, Bytes);
}

std::string Why(const IKvError* E) { return std::string(ErrorToStr(E)->View()); }

void LoadUserWaypoints(TKvPtr<IWaypointManager>& Manager, IWaypointDatabase*& User) {
  // The ASSERT_* macros below return only from this function, so on a failure Manager may already
  // be set while User has not been assigned.
  Manager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser));
  Manager->BeginLoad(1);
  IKvError* Error = nullptr;
  Manager->EndLoad(Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  User = Manager->FindDatabase(WaypointUserDatabaseName);
  ASSERT_NE(User, nullptr);
}

void TKvLibTest::SetUp() {
  // Id128 gives 32 hex digits without braces or hyphens, so each test gets a folder of its own.
  // HARVEX_HOME must be set before KvLibInitialize so that the engine works below this folder.
  FHome = TestHome() + QStringLiteral("/t-") + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(FHome);
  qputenv("HARVEX_HOME", FHome.toLocal8Bit());
  KvLibInitialize("KvLib");
}

TNavEnvTest::TNavEnvTest() = default;
TNavEnvTest::~TNavEnvTest() = default;

void TNavEnvTest::SetUp() {
  TKvLibTest::SetUp();
  TNavEnvParams P;
  // Read after the base SetUp, so the user data folder lies below this test's home.
  P.UserFolder = KvUserDataFolder();
  FEnv = std::make_unique<THarvex4NavEnv>(P);
}

void TNavEnvTest::TearDown() {
  // The environment goes before KvLibFinalize, the reverse of the order in SetUp.
  FEnv.reset();
  TKvLibTest::TearDown();
}

void TKvLibTest::TearDown() {
  // The process-wide home is restored only after the engine has stopped.
  KvLibFinalize();
  qputenv("HARVEX_HOME", TestHome().toLocal8Bit());
}

INavMsgDevice* PutGarminReceiverOn(THarvex4NavEnv& Env, const std::string& Path) {
  // The ports are looked for again first, so a pseudo-terminal made since the last scan can be
  // found.
  Env.DeviceManager->RefreshPorts(1);
  INavMsgDevice* Port = FindPort(*Env.DeviceManager, Path);
  EXPECT_NE(Port, nullptr) << Path;
  if (!Port) return nullptr;
  INavGPS* Receiver = Env.Boat->GetGPS();
  IKvError* E = nullptr;
  Receiver->SelectModel(3, 0, E);
  Receiver->SetProtocol(NavMsgProtocolGarmin, E);
  Receiver->SetPort(Port, E);
  // EXPECT_* does not return, so the function itself returns nullptr to tell the caller to stop.
  EXPECT_EQ(E, nullptr) << Why(E);
  return E ? nullptr : Port;
}

namespace {

// The GRIB decoding programs of this process that have not ended and whose state passes Take.
template <class F>
std::vector<pid_t> GRIBDecodersIn(F&& Take) {
  std::vector<pid_t> Result;
  // Names that are not numbers, such as "self", fail toInt and are skipped.
  for (const QString& Entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool Number = false;
    const pid_t Pid = static_cast<pid_t>(Entry.toInt(&Number));
    if (!Number) continue;
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid …
    const QByteArray Line = Stat.readAll();
    // The command name may itself hold spaces or parentheses, so its end is the last ')'. The
    // fields begin two bytes later: for "1234 (GRIBDecoder) S 999 ...", Fields[0] is "S" (the
    // state) and Fields[1] is "999" (the parent's pid).
    const qsizetype Close = Line.lastIndexOf(')');
    if (Close < 0 || !Line.left(Close).contains("(GRIBDecoder")) continue;
    const QList<QByteArray> Fields = Line.mid(Close + 2).split(' ');
    // Only direct children of this process are kept; zombies ("Z") are excluded.
    if (Fields.size() < 2 || Fields[1].toInt() != getpid() || Fields[0] == "Z") continue;
    if (Take(Fields[0])) Result.push_back(Pid);
  }
  return Result;
}

}  // namespace

std::vector<pid_t> GRIBDecoders(bool AtWorkOnly) {
  // Without AtWorkOnly every living child is taken; with it, only those in state R.
  return GRIBDecodersIn([AtWorkOnly](const QByteArray& State) { return !AtWorkOnly || State == "R"; });
}

std::vector<pid_t> StuckGRIBDecoders() {
  // D is the kernel's uninterruptible wait.
  return GRIBDecodersIn([](const QByteArray& State) { return State == "D"; });
}

namespace {

// The privileges of reading and searching past file permissions (both in the first word).
constexpr uint32_t PermissionOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The calling thread's privilege sets; false when the system does not answer.
bool GetPrivileges(__user_cap_header_struct& Header, __user_cap_data_struct (&Data)[2]) {
  // Version 3 uses two 32-bit data words; pid 0 names the calling thread.
  Header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &Header, Data) == 0;
}

}  // namespace

TFilePermissionsApply::TFilePermissionsApply() {
  __user_cap_header_struct Header{};
  __user_cap_data_struct Data[2]{};
  // When capget fails or neither privilege is effective, nothing changes, FDropped stays 0 and the
  // destructor does nothing.
  if (!GetPrivileges(Header, Data) || !(Data[0].effective & PermissionOverrides)) return;
  // Only the bits that were actually effective are recorded, so the destructor gives back exactly
  // these.
  const uint32_t Had = Data[0].effective & PermissionOverrides;
  // Out of the effective set only: the thread may take them up again.
  Data[0].effective &= ~PermissionOverrides;
  // A failed capset leaves FDropped at 0, so nothing is given back later.
  if (::syscall(SYS_capset, &Header, Data) == 0) FDropped = Had;
}

TFilePermissionsApply::~TFilePermissionsApply() {
  __user_cap_header_struct Header{};
  __user_cap_data_struct Data[2]{};
  // The permitted set was never touched, so raising the dropped bits again is allowed.
  if (!FDropped || !GetPrivileges(Header, Data)) return;
  Data[0].effective |= FDropped;
  ::syscall(SYS_capset, &Header, Data);
}
