#include <core/AppReg.h>
#include <core/FrmLanguage.h>
#include <core/Harvex4Startup.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TStartupTest : public TKvLibTest {
protected:
  bool Start() {
    return InitApplicationEx(Harvex4Identity::ProductNumber, KvHarvexProductGUID,
                             QString::fromUtf8(Harvex4Identity::RegistryBranch),
                             QString::fromUtf8(Harvex4Identity::SingleInstanceName));
  }
};

TEST_F(TStartupTest, FirstStartAsksTheLanguageOnceAndStoresIt) {
  int Asked = 0;
  QTimer::singleShot(0, [&Asked] {
    auto* F = qobject_cast<TFormLanguage*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    ++Asked;
    QListView* L = F->List();
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualRect(L->model()->index(2, 0)).center());
    QTest::mouseClick(F->ButtonOK(), Qt::LeftButton);
  });
  ASSERT_TRUE(Start());
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(GetCurrentLanguage(), 3);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QString(), QStringLiteral("Language"), 0), 3);

  KvLibFinalize();
  KvLibInitialize("KvLib");
  ASSERT_TRUE(Start());  // no dialog this time: a dialog would block here
  EXPECT_EQ(GetCurrentLanguage(), 3);
}

TEST_F(TStartupTest, CancellingTheLanguageDialogEndsTheStart) {
  QTimer::singleShot(0, [] {
    auto* F = qobject_cast<TFormLanguage*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    QTest::mouseClick(F->ButtonCancel(), Qt::LeftButton);
  });
  EXPECT_FALSE(Start());
}
