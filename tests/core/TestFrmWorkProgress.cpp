/*
 * Checks TFormWorkProgress from outside. A Step at the very start keeps the window hidden, while a
 * Step after a pause shows it and sets the bar's maximum and value from the step's total and done
 * counts. Cancelling by the button or by Escape marks the form cancelled and makes later Steps
 * return false. It also disables the button but leaves the window open, and pictures are saved of
 * a part-done form.
 */
#include <core/FrmWorkProgress.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>

#include <memory>

class TWorkProgressTest : public TKvLibTest {};

TEST_F(TWorkProgressTest, ShowsOnlyWorkThatLastsAndFollowsItsSteps) {
  QWidget Owner;
  TFormWorkProgress Progress(&Owner, QStringLiteral("Delete waypoints"), QStringLiteral("Deleting waypoints..."));
  EXPECT_TRUE(Progress.Step(0, 5000));
  EXPECT_FALSE(Progress.isVisible());  // a moment's work shows no window
  // The next Step is expected to show the window, so the delay before showing must be shorter than
  // this pause.
  QThread::msleep(350);
  EXPECT_TRUE(Progress.Step(1000, 5000));
  EXPECT_TRUE(Progress.isVisible());
  EXPECT_EQ(Progress.ProgressBar()->maximum(), 5000);
  EXPECT_EQ(Progress.ProgressBar()->value(), 1000);
}

TEST_F(TWorkProgressTest, CancelAndEscapeAskTheWorkToStopWithoutClosing) {
  for (const bool ByKey : {false, true}) {
    QWidget Owner;
    TFormWorkProgress Progress(&Owner, QStringLiteral("Delete waypoints"), QStringLiteral("Deleting waypoints..."));
    Progress.ShowNow();
    EXPECT_TRUE(Progress.Step(1, 10));
    if (ByKey)
      QTest::keyClick(&Progress, Qt::Key_Escape);
    else
      QTest::mouseClick(Progress.ButtonCancel(), Qt::LeftButton);
    EXPECT_TRUE(Progress.Cancelled());
    EXPECT_FALSE(Progress.Step(2, 10));
    // The work undoes itself before its handler closes the window.
    EXPECT_TRUE(Progress.isVisible());
    EXPECT_FALSE(Progress.ButtonCancel()->isEnabled());
  }
}

TEST_F(TWorkProgressTest, Pictures) {
  // 120000 of 300000 leaves the bar at 40 percent; adjustSize fits the ownerless form to its
  // content before the pictures are taken.
  SaveWindowPictures(QStringLiteral("FormWorkProgress"), 3, [] {
    auto Form = std::make_unique<TFormWorkProgress>(nullptr, QStringLiteral("Delete waypoints"),
                                                    QStringLiteral("Deleting waypoints..."));
    Form->Step(120000, 300000);
    Form->adjustSize();
    return Form;
  });
}
