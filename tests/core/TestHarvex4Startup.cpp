#include <core/AppReg.h>
#include <core/FrmLanguage.h>
#include <core/Harvex4Startup.h>
#include <core/KvMsgBox.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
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
  // On the language dialog that is open: picks the language in row Row and presses OK.
  static void ChooseLanguageRow(int Row) {
    auto* F = qobject_cast<TFormLanguage*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    QListView* L = F->List();
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualRect(L->model()->index(Row, 0)).center());
    QTest::mouseClick(F->ButtonOK(), Qt::LeftButton);
  }
};

TEST_F(TStartupTest, FirstStartAsksTheLanguageOnceAndStoresIt) {
  int Asked = 0;
  QTimer::singleShot(0, [&Asked] {
    ++Asked;
    ChooseLanguageRow(2);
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

// A damaged settings store: the program starts as at the first start (language question) and then
// says, in the chosen language, that the old settings were kept aside.
TEST_F(TStartupTest, ADamagedStoreStartsWithDefaultsAndSaysSo) {
  QTimer::singleShot(0, [] { ChooseLanguageRow(0); });
  ASSERT_TRUE(Start());
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Boat"), QStringLiteral("Name"), QStringLiteral("Zeegat"), Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  const QString File = AppRegFileName();
  KvLibFinalize();
  ASSERT_TRUE(DamageTablePage(File, "vals", 0, '\x07'));
  KvLibInitialize("KvLib");

  int Asked = 0;
  QString Shown;
  QTimer::singleShot(0, [&] {
    ++Asked;
    ChooseLanguageRow(2);
    // The message comes once the language dialog has closed.
    QTimer::singleShot(0, [&] {
      auto* M = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      ASSERT_NE(M, nullptr);
      Shown = M->Message()->text();
      QTest::mouseClick(M->Button(mbOK), Qt::LeftButton);
    });
  });
  ASSERT_TRUE(Start());
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(Shown.contains(QStringLiteral("beschädigt"))) << Shown.toStdString();
  EXPECT_TRUE(Shown.contains(QFileInfo(AppRegSetAsideFile()).fileName())) << Shown.toStdString();
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("Boat"), QStringLiteral("Name"), QString()), QString());
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QString(), QStringLiteral("Language"), 0), 3);
}
