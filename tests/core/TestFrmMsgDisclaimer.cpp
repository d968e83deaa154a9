/*
 * Tests the disclaimer dialog. A single-shot timer started at creation closes it as cancelled, OK
 * is the default button, and Escape cancels. The static ShowDisclaimer runs it modally and returns
 * true only for OK; its argument shortens the close time. Further tests check the texts per
 * language, the panel colour in day and night view, and that the disclaimer label is tall enough
 * in every language.
 */
#include <core/FrmMsgDisclaimer.h>
#include <core/KvControls.h>

#include <kvlib/graphics/KvNightScreen.h>

#include "support/WidgetPictures.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(TFormMsgDisclaimerTest, ClosesItselfAfterFiveSecondsWithCancel) {
  TFormMsgDisclaimer Form;
  // The close timer is the dialog's clock: it runs from creation, once, for five seconds.
  ASSERT_NE(Form.TimerClose(), nullptr);
  EXPECT_TRUE(Form.TimerClose()->isActive());
  EXPECT_TRUE(Form.TimerClose()->isSingleShot());
  EXPECT_EQ(Form.TimerClose()->interval(), 5000);
  Form.show();
  // Calling the timer's slot directly does what the timeout would do: it hides the dialog as
  // rejected and stops the timer.
  Form.TimerCloseTimer();  // the five seconds have passed
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_FALSE(Form.TimerClose()->isActive());
}

TEST(TFormMsgDisclaimerTest, StartUpGoesOnWhenNobodyAnswers) {
  // A shortened clock: the modal loop ends by the timer alone, without any input.
  QElapsedTimer Clock;
  Clock.start();
  // With a 50 ms clock the modal loop ends as cancelled. The bounds leave room for timer slack
  // while staying far below five seconds.
  EXPECT_FALSE(TFormMsgDisclaimer::ShowDisclaimer(50));
  EXPECT_GE(Clock.elapsed(), 45);
  EXPECT_LT(Clock.elapsed(), 4000);
}

TEST(TFormMsgDisclaimerTest, EnterClosesAtOnceWithOk) {
  bool Seen = false;
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TFormMsgDisclaimer*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Seen = true;
    // OK is the default button, so Return accepts at once instead of waiting for the clock.
    EXPECT_TRUE(Form->ButtonOk()->isDefault());
    QTest::keyClick(Form, Qt::Key_Return);
  });
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_TRUE(TFormMsgDisclaimer::ShowDisclaimer());
  EXPECT_TRUE(Seen);
  EXPECT_LT(Clock.elapsed(), 4000);
}

TEST(TFormMsgDisclaimerTest, EscapeClosesWithCancel) {
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  EXPECT_FALSE(TFormMsgDisclaimer::ShowDisclaimer());
}

TEST(TFormMsgDisclaimerTest, TextsInTheUsersLanguage) {
  {
    TLanguageScope English(1);
    TFormMsgDisclaimer Form;
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Disclaimer"));
    EXPECT_EQ(Form.LabelHeader()->text(), QStringLiteral("Warning"));
    EXPECT_EQ(Form.LabelDisclaimer()->text(),
              QStringLiteral("The use of this program and the charts is at your own risk.\r\n\r\nQuenzor Software cannot be "
                             "held responsible for any damage caused by the use of this program."));
    EXPECT_EQ(Form.ButtonOk()->text(), QStringLiteral("OK"));
  }
  // The English scope has ended, and a dialog made under language 2 takes that language's title.
  TLanguageScope Dutch(2);
  TFormMsgDisclaimer Form;
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Waarschuwing"));
}

TEST(TFormMsgDisclaimerTest, PanelFollowsNightView) {
  // Samples a pixel just inside the panel from a picture of it.
  auto PanelColour = [](TFormMsgDisclaimer& F) {
    return F.PanelDisclaimer()->grab().toImage().pixelColor(2, 2);
  };
  {
    TLanguageScope English(1);
    TFormMsgDisclaimer Form;
    EXPECT_FALSE(SaveWidgetPicture(Form, QStringLiteral("disclaimer-day")).isEmpty());
    EXPECT_EQ(PanelColour(Form), QColor(0xFA, 0xFA, 0xEA));  // $EAFAFA is blue-green-red
  }
  {
    TLanguageScope English(1);
    TNightView Night;
    TFormMsgDisclaimer Form;
    EXPECT_FALSE(SaveWidgetPicture(Form, QStringLiteral("disclaimer-night")).isEmpty());
    // In night view the panel's day colour is expected to pass through the night screen's
    // conversion.
    EXPECT_EQ(PanelColour(Form).rgb(), QColor::fromRgb(GetNightScreen()->ConvertRGB(0xFFFAFAEA)).rgb());
  }
  for (int Language = 2; Language <= 8; ++Language) {
    TLanguageScope L(Language);
    TFormMsgDisclaimer Form;
    EXPECT_FALSE(SaveWidgetPicture(Form, QStringLiteral("disclaimer-%1").arg(Language)).isEmpty());
    // For languages 2 to 8, the label must be at least as tall as its wrapped text needs at its
    // width, so no line is cut off.
    EXPECT_GE(Form.LabelDisclaimer()->height(), Form.LabelDisclaimer()->heightForWidth(Form.LabelDisclaimer()->width()));
  }
}

}  // namespace
