/*
 * Tests InitApplication, the application start: the first start asks for a language through the
 * Choose callback and writes installation defaults, a cancelled question stops without an error,
 * and a second instance is refused while a helper process holds the lock. A nearly full disk may
 * only yield "disk full" messages. Each test object derives from TKvLibTest, and Start hands a
 * TCallbacks to InitApplication as callback data. Restarts need KvLibFinalize followed by
 * KvLibInitialize, so each start runs from scratch.
 */
#include <kvlib/registry/KvApplication.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>

namespace {

// Records what Choose saw and sets what it answers: Offered stays -1 until asked, Answer becomes
// the chosen language, and CancelIt becomes the Cancel flag.
struct TCallbacks {
  int Asked = 0;
  int Offered = -1;
  int Answer = 2;
  bool CancelIt = false;
};

// Receives the TCallbacks that Start passes as data and writes its answer back through the
// reference arguments.
void Choose(void* Data, int& Language, bool& Cancel) {
  auto* C = static_cast<TCallbacks*>(Data);
  ++C->Asked;
  C->Offered = Language;
  Language = C->Answer;
  Cancel = C->CancelIt;
}

class TKvApplicationTest : public TKvLibTest {
protected:
  bool Start(TCallbacks& C, IKvError*& Error) {
    // &C is the callback data cast back in Choose, so C must outlive the call.
    return InitApplication(4, TGUID{}, "Harvex\\4", "TFormHarvex4Main", 0, Choose, nullptr, nullptr, &C, Error);
  }
};

TEST_F(TKvApplicationTest, FirstStartAsksTheLanguageAndWritesInstallationDefaults) {
  TCallbacks C;
  IKvError* Error = nullptr;
  ASSERT_TRUE(Start(C, Error));
  EXPECT_EQ(C.Asked, 1);
  EXPECT_GE(C.Offered, 1);
  EXPECT_EQ(GetCurrentLanguage(), 2);
  EXPECT_EQ(RegReadLanguage(), 2);
  KvString Data;
  GetAppReg()->ReadString(0, KvAppFoldersKey, KvAppDataValue, &Data, Error);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(QString::fromStdString(std::string(Data.View())), KvUserDataFolder());
  EXPECT_TRUE(QDir(KvUserDataFolder()).exists());

  // Asked still being 1 after this restart shows the language now comes from the registry and not
  // from a new question.
  KvLibFinalize();  // the second start asks nothing
  KvLibInitialize("KvLib");
  ASSERT_TRUE(Start(C, Error));
  EXPECT_EQ(C.Asked, 1);
  EXPECT_EQ(GetCurrentLanguage(), 2);
}

TEST_F(TKvApplicationTest, CancelledLanguageQuestionStopsQuietly) {
  TCallbacks C;
  C.CancelIt = true;
  IKvError* Error = nullptr;
  EXPECT_FALSE(Start(C, Error));
  EXPECT_EQ(Error, nullptr);
  // Zero means no language was stored by the cancelled start.
  EXPECT_EQ(RegReadLanguage(), 0);
}

TEST_F(TKvApplicationTest, SecondInstanceIsRefusedWithAReason) {
  QProcess Other;
  Other.start(TestBinPath(QStringLiteral("kvlib_testhelper")), {QStringLiteral("hold-instance"), QStringLiteral("TFormHarvex4Main")});
  // Waiting for "locked" makes sure the helper holds the instance lock before Start runs.
  ASSERT_TRUE(Other.waitForReadyRead(60000));
  ASSERT_EQ(Other.readAllStandardOutput().trimmed(), QByteArray("locked"));

  TCallbacks C;
  IKvError* Error = nullptr;
  EXPECT_FALSE(Start(C, Error));
  ASSERT_NE(Error, nullptr);
  EXPECT_EQ(ErrorToStr(Error)->View(), "Harvex is already running.");

  // Closing its input and waiting for it to exit frees the lock for the last Start.
  Other.closeWriteChannel();
  ASSERT_TRUE(Other.waitForFinished(60000));
  Error = nullptr;
  EXPECT_TRUE(Start(C, Error));  // free again once the other one ended
}

// Home on a small file system with Free bytes left after a first start that made the settings and
// a waypoint database: the start then succeeds, or says the disk is full; never that Harvex runs
// already (a killed instance's lock included) or that the sound database is damaged.
TEST_F(TKvApplicationTest, ANearlyFullDiskGivesOneClearMessage) {
  // Leaves 0, 64 KiB and 256 KiB free on a 4 MiB file system.
  for (const qint64 Free : {qint64{0}, qint64{64} << 10, qint64{256} << 10}) {
    SCOPED_TRACE(Free);
    TSmallFileSystem Small(qint64{4} << 20);
    if (!Small.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    KvLibFinalize();
    qputenv("HARVEX_HOME", Small.Path().toLocal8Bit());
    KvLibInitialize("KvLib");
    TCallbacks C;
    C.Answer = 1;
    IKvError* Error = nullptr;
    ASSERT_TRUE(Start(C, Error)) << Why(Error);
    const auto OpenUser = [](IKvError*& E) {
      TKvPtr<IWaypointManager> M(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser));
      M->BeginLoad(1);
      M->EndLoad(E);
      return M;
    };
    {
      TKvPtr<IWaypointManager> M = OpenUser(Error);
      ASSERT_EQ(Error, nullptr) << Why(Error);
      IWaypointDatabase* D = M->FindDatabase(WaypointUserDatabaseName);
      for (int I = 0; I < 50; ++I) D->AddWaypoint({0.9 + I * 1e-4, 0.1, 0}, nullptr, Error);
      ASSERT_EQ(Error, nullptr) << Why(Error);
    }
    KvLibFinalize();
    KvLibInitialize("KvLib");
    Small.Fill(Free);
    // An instance killed on the full disk leaves no lock behind.
    QProcess Other;
    Other.start(TestBinPath(QStringLiteral("kvlib_testhelper")), {QStringLiteral("hold-instance"), QStringLiteral("TFormHarvex4Main")});
    // Killing the helper tests that an instance that did not end normally leaves no lock behind.
    if (Other.waitForReadyRead(60000)) Other.kill();
    Other.waitForFinished(60000);

    QStringList Messages;
    // Either outcome passes; only the messages from failures are checked below, and an empty list
    // checks nothing.
    if (!Start(C, Error)) {
      Messages << QString::fromStdString(Why(Error));
    } else {
      TKvPtr<IWaypointManager> M = OpenUser(Error);
      if (Error) Messages << QString::fromStdString(Why(Error));
      else EXPECT_EQ(M->FindDatabase(WaypointUserDatabaseName)->GetWaypointCount(), 50);
    }
    for (const QString& M : Messages) {
      EXPECT_TRUE(M.contains(QStringLiteral("The disk is full."))) << M.toStdString();
      EXPECT_FALSE(M.contains(QStringLiteral("already running"))) << M.toStdString();
      EXPECT_FALSE(M.contains(QStringLiteral("damaged"))) << M.toStdString();
    }
    KvLibFinalize();
    qputenv("HARVEX_HOME", FHome.toLocal8Bit());
    KvLibInitialize("KvLib");
  }
}

}  // namespace
