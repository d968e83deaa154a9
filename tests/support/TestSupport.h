#pragma once
// Helpers shared by the tests: a fresh engine below a private HARVEX_HOME, paths, whole files,
// error texts and an empty user waypoint store.

#include <kvlib/base/KvObject.h>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class IKvError;
class IWaypointDatabase;
class IWaypointManager;

// The HARVEX_HOME of this test process (a private temporary folder).
QString TestHome();
QString TestDataPath(const QString& Name);
QString TestBinPath(const QString& Name);

// The whole file, or "<missing>" when it cannot be read (so that a lost file never equals an empty one).
QByteArray ReadFileBytes(const QString& Path);
// Replaces the file (making its folder); false when that fails.
bool WriteFileBytes(const QString& Path, const QByteArray& Data);
// The GRIB decoding programs of this process that have not ended, or with AtWorkOnly those at work
// (running, not waiting for a request or stopped).
std::vector<pid_t> GRIBDecoders(bool AtWorkOnly);
inline std::vector<pid_t> BusyGRIBDecoders() { return GRIBDecoders(true); }
// The GRIB decoding programs of this process held in the system (state D: a read or an open of a
// share that does not answer), where not even a kill ends them.
std::vector<pid_t> StuckGRIBDecoders();
// Installs every chart file of Folder as one product with the chart installer; the installer's
// exit code (-1 when it did not run to its end within a minute).
int InstallTestCharts(const QString& Folder, const QString& Product);
// Every byte of the settings store below Home (the database and its journals, with their names):
// an action that writes nothing to the store leaves it equal.
QByteArray SettingsStoreBytes(const QString& Home);

// Sets one byte of the first page of a table of a closed SQLite file (Offset from the page's
// start); false when the table or the file cannot be found or written.
bool DamageTablePage(const QString& File, const char* Table, int Offset, char Byte);

// While alive, file permissions hold for the calling thread as for any user: a process that may
// override them (root's) gives that up, so that a file of mode 000 cannot be read by this thread.
// Other threads keep their privileges; a process without them changes nothing.
class TFilePermissionsApply {
 public:
  TFilePermissionsApply();
  ~TFilePermissionsApply();
  TFilePermissionsApply(const TFilePermissionsApply&) = delete;
  TFilePermissionsApply& operator=(const TFilePermissionsApply&) = delete;

 private:
  uint32_t FDropped = 0;
};

// The error's text for a failure message, or "" without one.
std::string Why(const IKvError* E);

// The user's waypoint store, loaded as at start-up (empty below a fresh home), and its user
// database; a fatal failure when it does not load, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void LoadUserWaypoints(TKvPtr<IWaypointManager>& Manager, IWaypointDatabase*& User);

// Starts the engine for one test below a fresh subfolder of TestHome(); stops it afterwards.
class TKvLibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString FHome;
};

class INavMsgDevice;
class THarvex4NavEnv;

// Puts the boat's receiver of Env on the pseudo-terminal Path (allowed as a port before) as a
// Garmin receiver in its own protocol, the ports looked for again first. The port; nullptr with
// the running test failed.
INavMsgDevice* PutGarminReceiverOn(THarvex4NavEnv& Env, const std::string& Path);

// As TKvLibTest, with a navigation environment over the test's user data folder (made, not
// started: its waypoint manager and settings are there, its loop is not).
class TNavEnvTest : public TKvLibTest {
 protected:
  TNavEnvTest();
  ~TNavEnvTest() override;
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<THarvex4NavEnv> FEnv;
};
