#include <mainwindow/FrmHarvex4Main.h>

#include <core/ExceptionHooks.h>
#include <core/FrmSplash.h>
#include <core/Harvex4Startup.h>

#include <kvlib/registry/KvApplication.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

class TMainWindowTest : public TKvLibTest {};

TEST_F(TMainWindowTest, StartsBehindTheSplashAndMovesTheExceptionLog) {
  SetCurrentLanguage(1);
  IKvError* Error = nullptr;
  auto English = [](void*, int& L, bool&) { L = 1; };
  ASSERT_TRUE(InitApplication(4, TGUID{}, "Harvex\\4", "TFormHarvex4Main", 0, English, nullptr, nullptr, nullptr, Error));

  QElapsedTimer T;
  T.start();
  TFormHarvex4Main Main;
  ASSERT_NE(Splash(), nullptr);
  EXPECT_EQ(Splash()->LabelStatus()->text(), QStringLiteral("Starting..."));
  EXPECT_EQ(Main.windowTitle(), QStringLiteral("Harvex 4"));
  EXPECT_EQ(ExceptionLogFileName(), KvUserDataFolder() + QStringLiteral("/Harvex4Exceptions.log"));
  Main.show();
  QTRY_VERIFY_WITH_TIMEOUT(Splash() == nullptr, 10000);
  EXPECT_GE(T.elapsed(), 2000);
}
