/*
 * Tests the message dialog made by CreateMessageDialog. The checks cover the left-to-right order
 * of its buttons, the default button, what Escape and each click return, captions and button texts
 * per language, type icons and their night-view form, plain-text messages, shared button widths,
 * and a width that keeps the title whole. Most tests build the form through the fixture's Create,
 * which shows it, and read the button order from x positions. Tests that change the language set
 * language 1 again at the end, because the current language is global. MessageDlg is checked by a
 * timer that clicks a button once the modal loop runs.
 */
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/graphics/KvNightScreen.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

class TMsgBoxTest : public TKvLibTest {
protected:
  // The form is shown before it is returned, so its buttons are laid out and their positions and
  // widths can be compared. The caller owns it through the unique_ptr.
  std::unique_ptr<TMessageForm> Create(TMsgDlgButtons Buttons, TMsgDlgType Type = mtConfirmation,
                                       const QString& Caption = QString()) {
    std::unique_ptr<TMessageForm> F(CreateMessageDialog(Caption, QStringLiteral("Delete route?"), nullptr, Type, Buttons, false));
    F->show();
    return F;
  }

  // Buttons from left to right, as their modal results would be read by a user.
  static std::vector<TMsgDlgBtn> Order(const TMessageForm& F) {
    std::vector<std::pair<int, TMsgDlgBtn>> Found;
    // F.Button returns null for buttons the form lacks, and those are skipped. The remaining pairs
    // are sorted by x, which gives the order on screen.
    for (int B = 0; B < MsgDlgBtnCount; ++B)
      if (QPushButton* P = F.Button(static_cast<TMsgDlgBtn>(B))) Found.emplace_back(P->x(), static_cast<TMsgDlgBtn>(B));
    std::sort(Found.begin(), Found.end());
    std::vector<TMsgDlgBtn> R;
    for (const auto& [X, B] : Found) R.push_back(B);
    return R;
  }
};

TEST_F(TMsgBoxTest, PlacementDefaultAndEscape) {
  const struct Case {
    const char* Name;
    TMsgDlgButtons Buttons;
    std::vector<TMsgDlgBtn> Order;
    TMsgDlgBtn Default;
    int Escape;
  } Cases[] = {
      {"yes-no-cancel", {mbCancel, mbNo, mbYes}, {mbYes, mbNo, mbCancel}, mbYes, mrCancel},
      {"yes-no", {mbNo, mbYes}, {mbYes, mbNo}, mbYes, mrNo},
      {"ok-cancel", {mbCancel, mbOK}, {mbOK, mbCancel}, mbOK, mrCancel},
      {"ok", {mbOK}, {mbOK}, mbOK, mrOk},
      {"abort-retry-ignore", {mbIgnore, mbAbort, mbRetry}, {mbAbort, mbRetry, mbIgnore}, mbRetry, mrCancel},
      {"all of them",
       {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp},
       {mbYes, mbYesToAll, mbNo, mbNoToAll, mbOK, mbAbort, mbRetry, mbIgnore, mbAll, mbCancel, mbHelp},
       mbOK,
       mrCancel},
  };
  for (const Case& C : Cases) {
    auto F = Create(C.Buttons);
    EXPECT_EQ(Order(*F), C.Order) << C.Name;
    EXPECT_TRUE(F->Button(C.Default)->isDefault()) << C.Name;
    // The Escape key is sent to the form itself, not to a button.
    QTest::keyClick(F.get(), Qt::Key_Escape);
    EXPECT_EQ(F->result(), C.Escape) << C.Name;
  }
}

TEST_F(TMsgBoxTest, ButtonsReturnTheirResultsAndHelpDoesNotClose) {
  // HelpShown is static so that the lambda, which captures nothing, can write to it. The handler
  // is cleared at the end of the test.
  static int HelpShown = 0;
  SetHelpContextHandler([](int Context) { HelpShown = Context; });
  const struct {
    TMsgDlgBtn Button;
    int Result;
  } Cases[] = {{mbYes, 6}, {mbNo, 7}, {mbOK, 1}, {mbCancel, 2}, {mbAbort, 3}, {mbRetry, 4},
               {mbIgnore, 5}, {mbAll, 8}, {mbNoToAll, 9}, {mbYesToAll, 10}};
  for (const auto& C : Cases) {
    auto F = Create({C.Button, mbHelp});
    F->SetHelpContext(77);
    // Clicking Help calls the handler with context 77 and leaves the form open. The other button
    // then closes it with its numeric result.
    QTest::mouseClick(F->Button(mbHelp), Qt::LeftButton);
    EXPECT_TRUE(F->isVisible());
    QTest::mouseClick(F->Button(C.Button), Qt::LeftButton);
    EXPECT_EQ(F->result(), C.Result);
  }
  EXPECT_EQ(HelpShown, 77);
  SetHelpContextHandler(nullptr);
}

TEST_F(TMsgBoxTest, CaptionsFollowTypeAndLanguage) {
  // Under language 2 the titles and button texts come out in Dutch.
  SetCurrentLanguage(2);
  EXPECT_EQ(Create({mbOK}, mtWarning)->windowTitle(), QStringLiteral("Waarschuwing"));
  // A caller's caption replaces the type's title. mtCustom has no title of its own.
  EXPECT_EQ(Create({mbOK}, mtError, QStringLiteral("Tracks"))->windowTitle(), QStringLiteral("Tracks"));
  EXPECT_EQ(Create({mbOK}, mtCustom)->windowTitle(), QString());
  EXPECT_EQ(Create({mbYes, mbNoToAll})->Button(mbNoToAll)->text(), QStringLiteral("N&ee op alles"));
  SetCurrentLanguage(1);
  EXPECT_EQ(Create({mbOK}, mtConfirmation, QString())->windowTitle(), QStringLiteral("Confirm"));
}

TEST_F(TMsgBoxTest, TypedIconsAndNoIconForCustom) {
  auto F = Create({mbOK}, mtInformation);
  ASSERT_NE(F->Image(), nullptr);
  EXPECT_FALSE(F->Image()->pixmap().isNull());  // drawn into the program folder at build time
  EXPECT_EQ(F->Image()->pixmap().width(), 32);
  // mtCustom shows no image, and LoadMessageIcon leaves Img null for that type.
  EXPECT_EQ(Create({mbOK}, mtCustom)->Image(), nullptr);
  QImage Img;
  LoadMessageIcon(mtCustom, true, 32, Img);
  EXPECT_TRUE(Img.isNull());
  // The size argument sets the width of the loaded icon, here 16.
  LoadMessageIcon(mtWarning, true, 16, Img);
  EXPECT_EQ(Img.width(), 16);
}

// Night view keeps only brightness: a white glyph on a blue or red fill keeps the night colour of
// white and its fill goes dark enough for the glyph to be read, as the text of the dialog is.
TEST_F(TMsgBoxTest, InNightViewTheGlyphOfAnIconStandsOutFromItsFill) {
  const struct Case {
    const char* Name;
    TMsgDlgType Type;
    QPoint Glyph;
  } Cases[] = {
      {"information: the stem of the i", mtInformation, {16, 20}},
      {"error: the crossing of the x", mtError, {16, 16}},
      {"confirmation: the dot of the question mark", mtConfirmation, {16, 24}},
  };
  // Once attached, the engine converts the icons while it is active. It is finalised at the end of
  // the test.
  INightScreen* Night = GetNightScreen();
  NightScreenAttach(Night);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    QImage Day, Dark;
    LoadMessageIcon(C.Type, true, 32, Day);
    // Night view is active only around the second load, so Day holds the day picture.
    Night->SetActive(true);
    LoadMessageIcon(C.Type, true, 32, Dark);
    Night->SetActive(false);
    ASSERT_EQ(Dark.size(), QSize(32, 32));
    EXPECT_EQ(Day.pixel(C.Glyph) & 0xFFFFFF, 0xFFFFFFu);
    const QRgb Glyph = Dark.pixel(C.Glyph), Fill = Dark.pixel(6, 16);
    EXPECT_EQ(Glyph & 0xFFFFFF, KvNightColorOf(0xFFFFFF, Night->GetIntensity()) & 0xFFFFFF);
    // The glyph's red channel must be at least five times the fill's, as sampled at (6, 16).
    EXPECT_GE(qRed(Glyph), 5 * qRed(Fill)) << "glyph " << qRed(Glyph) << ", fill " << qRed(Fill);
    // The corner pixel keeps its day alpha, so the transparent edges stay as they were.
    EXPECT_EQ(qAlpha(Dark.pixel(0, 0)), qAlpha(Day.pixel(0, 0)));
  }
  // The warning's black glyph on its yellow fill keeps its night colours.
  QImage Warning;
  Night->SetActive(true);
  LoadMessageIcon(mtWarning, true, 32, Warning);
  Night->SetActive(false);
  // The red at (10, 26) equals KvNightColorOf applied to 0xFFC820 at the engine's intensity. That
  // is the plain conversion, with no extra darkening.
  EXPECT_EQ(qRed(Warning.pixel(10, 26)), int((KvNightColorOf(0xFFC820, Night->GetIntensity()) >> 16) & 0xFF));
  NightScreenFinalize();
}

TEST_F(TMsgBoxTest, MessageIsPlainText) {
  std::unique_ptr<TMessageForm> F(
      CreateMessageDialog(QString(), QStringLiteral("<b>route</b>"), nullptr, mtError, {mbOK}, false));
  // The tags are shown as text and not rendered.
  EXPECT_EQ(F->Message()->textFormat(), Qt::PlainText);
  EXPECT_EQ(F->Message()->text(), QStringLiteral("<b>route</b>"));
}

TEST_F(TMsgBoxTest, ALongCaptionWidensEveryButtonAndIsCachedPerLanguage) {
  SetCurrentLanguage(3);  // German: "Nein zu Allem" is longer than the minimum width
  auto F = Create({mbYes, mbNoToAll, mbOK});
  // Creating the form fills the width cache for language 3 and the NoToAll caption.
  const int German = MessageButtonWidthCache(3, mbNoToAll);
  EXPECT_GT(German, 0);
  const int W = F->Button(mbNoToAll)->width();
  EXPECT_GE(W, German);
  // The other buttons take the same width as the widest one.
  EXPECT_EQ(F->Button(mbYes)->width(), W);
  EXPECT_EQ(F->Button(mbOK)->width(), W);
  SetCurrentLanguage(1);
}

// A short message never cuts its title: the dialog is as wide as the title drawn bold (as window
// managers draw it) and the title bar's icon and buttons, in every language, for the type's title
// and for a caller's; a long message keeps the width it needs itself.
TEST_F(TMsgBoxTest, TheTitleIsNeverCut) {
  // The dialog must be at least as wide as the bold title, followed by an em dash and the
  // application's display name, plus 100 pixels for the title bar's icon and buttons.
  const auto Fits = [](const TMessageForm& F) {
    QFont Bold = F.font();
    Bold.setBold(true);
    // As the window system shows it: the program's name after the title.
    const QString Shown = F.windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    EXPECT_GE(F.width(), QFontMetrics(Bold).horizontalAdvance(Shown) + 100) << Shown.toStdString();
  };
  // Every language is tried with each of the four typed titles.
  for (int Language = 1; Language <= KvLanguageCount; ++Language) {
    SetCurrentLanguage(Language);
    for (const TMsgDlgType Type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
      std::unique_ptr<TMessageForm> F(CreateMessageDialog(QString(), QStringLiteral("Done."), nullptr, Type, {mbOK}, false));
      Fits(*F);
    }
  }
  SetCurrentLanguage(1);
  std::unique_ptr<TMessageForm> Own(CreateMessageDialog(QStringLiteral("Import of the chart collections"),
                                                        QStringLiteral("Done."), nullptr, mtInformation, {mbOK}, false));
  Fits(*Own);
  const QString Long = QStringLiteral("The route could not be saved because the disk is full. ").repeated(3);
  std::unique_ptr<TMessageForm> Wide(CreateMessageDialog(QString(), Long, nullptr, mtInformation, {mbOK}, false));
  // A long message makes the dialog wider than the title alone would need, so the message sets the
  // width. An empty title needs width 0.
  EXPECT_GT(Wide->width(), MessageTitleMinimumWidth(Wide->windowTitle(), Wide->font()));
  EXPECT_EQ(MessageTitleMinimumWidth(QString(), Wide->font()), 0);
}

TEST_F(TMsgBoxTest, Pictures) {
  // The factory makes a new information dialog each time it is called, for SaveWindowPictures to
  // draw.
  SaveWindowPictures(QStringLiteral("Message-Information"), 6, [] {
    return std::unique_ptr<QWidget>(
        CreateMessageDialog(QString(), QStringLiteral("Done."), nullptr, mtInformation, {mbOK}, false));
  });
}

TEST_F(TMsgBoxTest, MessageDlgReturnsTheModalResult) {
  // The timer fires once the modal loop inside MessageDlg processes events. It finds the active
  // modal form and clicks No, so MessageDlg returns mrNo and does not wait for a user.
  QTimer::singleShot(0, [] {
    auto* F = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    QTest::mouseClick(F->Button(mbNo), Qt::LeftButton);
  });
  EXPECT_EQ(MessageDlg(QStringLiteral("Stop the simulation?"), mtConfirmation, {mbYes, mbNo}, 0), mrNo);
}

}  // namespace
