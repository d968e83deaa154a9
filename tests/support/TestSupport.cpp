#include "TestSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

QString TestDataPath(const QString& Name) { return QStringLiteral(HARVEX_TEST_DATA) + u'/' + Name; }

QString TestBinPath(const QString& Name) { return QStringLiteral(HARVEX_BIN_DIR) + u'/' + Name; }

QByteArray ReadFileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

int InstallTestCharts(const QString& Folder, const QString& Product) {
  QProcess Tool;
  Tool.start(TestBinPath(QStringLiteral("ZRCManager")), {QStringLiteral("install"), Folder, QStringLiteral("--product"), Product});
  if (!Tool.waitForFinished(60000) || Tool.exitStatus() != QProcess::NormalExit) return -1;
  return Tool.exitCode();
}

QByteArray SettingsStoreBytes(const QString& Home) {
  QByteArray All;
  QDirIterator It(Home, {QStringLiteral("registry.sqlite*")}, QDir::Files, QDirIterator::Subdirectories);
  QStringList Paths;
  while (It.hasNext()) Paths << It.next();
  Paths.sort();
  for (const QString& Path : Paths) All += Path.toUtf8() + ReadFileBytes(Path);
  return All;
}

bool WriteFileBytes(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Data) == Data.size();
}

std::string Why(const IKvError* E) { return std::string(ErrorToStr(E)->View()); }

void LoadUserWaypoints(TKvPtr<IWaypointManager>& Manager, IWaypointDatabase*& User) {
  Manager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser));
  Manager->BeginLoad(1);
  IKvError* Error = nullptr;
  Manager->EndLoad(Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  User = Manager->FindDatabase(WaypointUserDatabaseName);
  ASSERT_NE(User, nullptr);
}

void TKvLibTest::SetUp() {
  FHome = TestHome() + QStringLiteral("/t-") + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(FHome);
  qputenv("HARVEX_HOME", FHome.toLocal8Bit());
  KvLibInitialize("KvLib");
}

void TKvLibTest::TearDown() {
  KvLibFinalize();
  qputenv("HARVEX_HOME", TestHome().toLocal8Bit());
}
