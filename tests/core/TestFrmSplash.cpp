#include <core/FrmSplash.h>

#include <kvlib/base/KvProgInfo.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

class TSplashTest : public TKvLibTest {};

TEST_F(TSplashTest, ShowsVersionInFourPartsAndTheBuildYear) {
  ShowSplash(nullptr, 0);
  ASSERT_NE(Splash(), nullptr);
  const uint32_t V = *GetProgInfo()->GetVersion();
  EXPECT_EQ(Splash()->LabelVersion()->text(),
            QStringLiteral("v%1.%2.%3.%4").arg(V >> 24).arg((V >> 16) & 0xFF).arg((V >> 8) & 0xFF).arg(V & 0xFF));
  EXPECT_EQ(Splash()->LabelVersion()->text(), QStringLiteral("v4.0.0.0"));  // zero parts are shown too
  // The build date counts days from 30 December 1899, so a value of 1 gives 31 December 1899.
  const QDate Built = QDate(1899, 12, 30).addDays(static_cast<qint64>(GetProgInfo()->GetBuildDate()));
  EXPECT_TRUE(Splash()->LabelCopyright()->text().startsWith(QString::number(Built.year())));
  EXPECT_EQ(Splash()->LabelStatus()->text(), QStringLiteral(" "));
  SetSplashStatus(QStringLiteral("Reading charts"));
  EXPECT_EQ(Splash()->LabelStatus()->text(), QStringLiteral("Reading charts"));
  HideSplash();
  EXPECT_EQ(Splash(), nullptr);
  HideSplash();  // nothing to hide
}

TEST_F(TSplashTest, StaysForItsMinimumTimeButNoLonger) {
  QElapsedTimer T;
  T.start();
  ShowSplash(nullptr, 300);
  HideSplash();
  // HideSplash returned only after the 300 ms minimum had passed since ShowSplash.
  EXPECT_GE(T.elapsed(), 300);

  ShowSplash(nullptr, 50);
  // Sleeping 80 ms outlasts the 50 ms minimum, so nothing remains to wait.
  QThread::msleep(80);
  EXPECT_EQ(Splash()->RemainingTime(), 0);  // a slow start hides at once
  HideSplash();
}

TEST_F(TSplashTest, Pictures) {
  SaveWindowPictures(QStringLiteral("FrmSplash"), 4, [] {
    auto Form = std::make_unique<TFormSplash>(nullptr, 0);
    Form->LabelStatus()->setText(QStringLiteral("Reading charts"));
    return Form;
  });
}
