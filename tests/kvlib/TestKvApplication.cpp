#include <kvlib/registry/KvApplication.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>

namespace {

struct TCallbacks {
  int Asked = 0;
  int Offered = -1;
  int Answer = 2;
  bool CancelIt = false;
};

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
  EXPECT_EQ(RegReadLanguage(), 0);
}

TEST_F(TKvApplicationTest, SecondInstanceIsRefusedWithAReason) {
  QProcess Other;
  Other.start(TestBinPath(QStringLiteral("kvlib_testhelper")), {QStringLiteral("hold-instance"), QStringLiteral("TFormHarvex4Main")});
  ASSERT_TRUE(Other.waitForReadyRead(20000));
  ASSERT_EQ(Other.readAllStandardOutput().trimmed(), QByteArray("locked"));

  TCallbacks C;
  IKvError* Error = nullptr;
  EXPECT_FALSE(Start(C, Error));
  ASSERT_NE(Error, nullptr);
  EXPECT_EQ(ErrorToStr(Error)->View(), "Harvex is already running.");

  Other.closeWriteChannel();
  ASSERT_TRUE(Other.waitForFinished(20000));
  Error = nullptr;
  EXPECT_TRUE(Start(C, Error));  // free again once the other one ended
}

}  // namespace
