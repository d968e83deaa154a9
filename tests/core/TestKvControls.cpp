/*
 * Tests the extended Qt widgets: a check box whose OnClick answers only to the user and that can
 * be made read-only, a label that sets its tooltip and shortens its text when the width is too
 * small, a paint box and a panel drawn through a callback and a colour, a track bar whose base
 * colour follows the night-screen engine, and the scaled form and frame. Painting is forced with
 * grab(), which runs the paint code that the label's tooltip and shown text depend on. The
 * night-view test attaches the global engine and finalizes it at its end.
 */
#include <core/KvControls.h>
#include <core/KvForms.h>
#include <core/KvFrameScaled.h>
#include <core/KvNightscreen.h>

#include "support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

namespace {

// A mouse click and the Space key each count once; checking from code counts nothing, for both
// values of SetCheckedDoClick.
TEST(TCheckBoxEx, TheUserClickFiresOnClickAndCodeNeverDoes) {
  TCheckBoxEx Box(QStringLiteral("Option"), nullptr);
  Box.resize(120, 24);
  Box.show();
  int Clicks = 0;
  Box.OnClick = [&Clicks] { ++Clicks; };
  QTest::mouseClick(&Box, Qt::LeftButton, {}, QPoint(8, 12));
  EXPECT_TRUE(Box.isChecked());
  EXPECT_EQ(Clicks, 1);
  Box.setFocus();
  QTest::keyClick(&Box, Qt::Key_Space);
  EXPECT_FALSE(Box.isChecked());
  EXPECT_EQ(Clicks, 2);
  // From code, whatever CheckedDoClick says and whether or not the mouse has been and gone.
  for (bool DoClick : {true, false}) {
    Box.SetCheckedDoClick(DoClick);
    Box.setChecked(!Box.isChecked());
    // The Leave event clears what the earlier mouse click left behind, so the second setChecked
    // runs after the mouse has gone.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(&Box, &Leave);
    Box.setChecked(!Box.isChecked());
    Box.setCheckState(Qt::Checked);
  }
  EXPECT_EQ(Clicks, 2);
}

// Read-only blocks the mouse, the Space key and click() alike, yet leaves setChecked from code
// working.
TEST(TCheckBoxEx, ReadOnlyKeepsItsStateAndFiresNothing) {
  TCheckBoxEx Box(QStringLiteral("Option"), nullptr);
  Box.resize(120, 24);
  Box.show();
  int Clicks = 0;
  Box.OnClick = [&Clicks] { ++Clicks; };
  Box.SetReadOnly(true);
  QTest::mouseClick(&Box, Qt::LeftButton, {}, QPoint(8, 12));
  Box.setFocus();
  QTest::keyClick(&Box, Qt::Key_Space);
  Box.click();
  EXPECT_FALSE(Box.isChecked());
  EXPECT_EQ(Clicks, 0);
  Box.setChecked(true);  // the program may still set it
  EXPECT_TRUE(Box.isChecked());
  EXPECT_EQ(Clicks, 0);
}

TEST(TLabelEx, AutoHintShowsTheWholeTextOnlyWhenCut) {
  TLabelEx Label(QStringLiteral("A rather long caption for a label"), nullptr);
  Label.SetAutoHint(true);
  Label.setToolTip(QStringLiteral("set by the form"));
  // The text's own width plus 10 pixels lets the whole caption show, so the tooltip ends up empty,
  // even the one set beforehand.
  Label.resize(QFontMetrics(Label.font()).horizontalAdvance(Label.text()) + 10, 20);
  Label.grab();  // paints
  EXPECT_TRUE(Label.toolTip().isEmpty());
  // At 40 pixels the caption is cut, so the tooltip carries the whole text.
  Label.resize(40, 20);
  Label.grab();
  EXPECT_EQ(Label.toolTip(), Label.text());
  Label.SetAutoHint(false);
  Label.grab();
  EXPECT_TRUE(Label.toolTip().isEmpty());
}

// A label starts with AutoSize on; choosing an ellipsis mode turns it off, so a resize can make it
// narrower than its text.
TEST(TLabelEx, EllipsisTurnsAutoSizeOffAndShortensTheText) {
  TLabelEx Label(QStringLiteral("/home/skipper/charts/North Sea/coast.kap"), nullptr);
  EXPECT_TRUE(Label.AutoSize());
  Label.SetEllipsis(leEnd);
  EXPECT_FALSE(Label.AutoSize());
  Label.resize(80, 20);
  Label.grab();
  // U+2026 is the single ellipsis character.
  EXPECT_TRUE(Label.ShownText().endsWith(QChar(0x2026)));
  EXPECT_LE(QFontMetrics(Label.font()).horizontalAdvance(Label.ShownText()), 80);
  Label.SetEllipsis(lePath);
  // The width of "/home/…/coast.kap" plus 2 pixels leaves room for the first and last parts of the
  // path and no more.
  Label.resize(QFontMetrics(Label.font()).horizontalAdvance(QStringLiteral("/home/…/coast.kap")) + 2, 20);
  Label.grab();
  EXPECT_TRUE(Label.ShownText().endsWith(QStringLiteral("/coast.kap")));
  EXPECT_TRUE(Label.ShownText().startsWith(QStringLiteral("/home")));
}

struct TPathCase {
  const char* Name;
  const char* Text;
  // The case's width is taken from this text, so a result can be checked to the exact string.
  const char* FitsText;  // the width is this text's width
  TLabelEllipsis Mode;
  const char* Shown;
};

// The path mode keeps the first part and the last part and puts the ellipsis between them with the
// text's own separator, slash or backslash; leNone returns the text whole, even for a width of
// "/d".
TEST(TLabelEx, EllipsisText) {
  const TPathCase Cases[] = {
      {"FitsUnchanged", "C:\\Charts\\a.kap", "C:\\Charts\\a.kap", lePath, "C:\\Charts\\a.kap"},
      {"PathKeepsLastPart", "/data/charts/north/coast.kap", "/data/…/coast.kap", lePath, "/data/…/coast.kap"},
      {"BackslashPath", "C:\\Charts\\North\\coast.kap", "C:\\…\\coast.kap", lePath, "C:\\…\\coast.kap"},
      {"NoneNeverCuts", "/data/charts/coast.kap", "/d", leNone, "/data/charts/coast.kap"},
  };
  // A fixed font and pixel size make the measured widths independent of the widget font.
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(12);
  const QFontMetrics M(Font);
  for (const TPathCase& C : Cases) {
    const int Width = M.horizontalAdvance(QString::fromUtf8(C.FitsText));
    EXPECT_EQ(EllipsisText(QString::fromUtf8(C.Text), C.Mode, M, Width).toStdString(), C.Shown) << C.Name;
  }
  // Cut at the end: a head of the text and the ellipsis, within the width.
  for (const auto& [Text, Mode] :
       {std::pair{"coastline-chart.kap", lePath}, std::pair{"/data/charts/coast.kap", leEnd}}) {
    const QString Whole = QString::fromUtf8(Text);
    // A text without separators in path mode, and a path in end mode, both keep a head of the text
    // followed by the ellipsis.
    const QString Cut = EllipsisText(Whole, Mode, M, 60);
    EXPECT_TRUE(Cut.endsWith(QChar(0x2026))) << Text;
    EXPECT_TRUE(Whole.startsWith(Cut.chopped(1))) << Text;
    // More than two characters means at least two of the text are kept before the ellipsis.
    EXPECT_GT(Cut.size(), 2) << Text;
    EXPECT_LE(M.horizontalAdvance(Cut), 60) << Text;
  }
  // Even the last part does not fit: it is cut at its end, never wider than asked.
  const QString Tiny = EllipsisText(QStringLiteral("/a/verylongfilename.kap"), lePath, M, 30);
  EXPECT_LE(M.horizontalAdvance(Tiny), 30);
}

TEST(TPaintBoxEx, PaintsThroughOnPaintAndReportsEnterAndLeave) {
  TPaintBoxEx Box;
  Box.resize(10, 10);
  // OnPaint receives the widget's painter, so the red fill shows in the grabbed image.
  Box.OnPaint = [](QPainter& P) { P.fillRect(0, 0, 10, 10, Qt::red); };
  EXPECT_EQ(Box.grab().toImage().pixel(5, 5), QColor(Qt::red).rgb());
  int Enter = 0, Leave = 0;
  Box.OnMouseEnter = [&Enter] { ++Enter; };
  Box.OnMouseLeave = [&Leave] { ++Leave; };
  // Local, scene and global positions all at (1, 1) inside the box.
  QEnterEvent E(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&Box, &E);
  QEvent L(QEvent::Leave);
  QApplication::sendEvent(&Box, &L);
  EXPECT_EQ(Enter, 1);
  EXPECT_EQ(Leave, 1);
  QPoint Released;
  // OnMouseUp gets the release event with its position in the box's own coordinates.
  Box.OnMouseUp = [&Released](QMouseEvent& M) { Released = M.position().toPoint(); };
  QTest::mouseClick(&Box, Qt::LeftButton, {}, QPoint(3, 4));
  EXPECT_EQ(Released, QPoint(3, 4));
}

TEST(TPanelEx, ShowsItsCaptionOverItsColour) {
  TPanelEx Panel;
  Panel.resize(60, 20);
  // Without a frame the panel's colour reaches its edges, so the corner pixel checked below is the
  // colour itself.
  Panel.setFrameShape(QFrame::NoFrame);
  // TColor 0x000000FF is red, which reads back as QColor(255, 0, 0).
  Panel.SetColor(0x000000FF);
  const QImage Empty = Panel.grab().toImage();
  EXPECT_EQ(Empty.pixel(30, 10), QColor(255, 0, 0).rgb());
  Panel.SetCaption(QStringLiteral("50%"));
  const QImage WithText = Panel.grab().toImage();
  EXPECT_NE(WithText, Empty);
  EXPECT_EQ(WithText.pixel(1, 1), QColor(255, 0, 0).rgb());  // centred: the corner stays clear
}

TEST(TTrackBarEx, BaseColourFollowsNightViewForItsWholeLife) {
  // GetNightScreen gives a shared engine, so the test sets it inactive with a known intensity
  // before attaching it.
  INightScreen* Engine = GetNightScreen();
  Engine->SetActive(false);
  Engine->SetIntensity(0.5f);
  NightScreenAttach(Engine);
  {
    TTrackBarEx Bar(Qt::Horizontal, nullptr);
    // While night view is off, the bar's colour is its base colour.
    const TColor Day = Bar.BaseColor();
    EXPECT_EQ(Day, Bar.Color());
    Engine->SetActive(true);
    // Switching the engine on changes BaseColor at once to the engine's conversion of the day
    // colour.
    EXPECT_EQ(Bar.BaseColor(), Engine->ConvertColor(Day));
    // A change of the system colours gives the bar its (night) base colour again.
    QEvent Change(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&Bar, &Change);
    EXPECT_EQ(Bar.Color(), Bar.BaseColor());
    Engine->SetActive(false);
    EXPECT_EQ(Bar.BaseColor(), Day);
    // A colour set by code is kept as given.
    Bar.SetColor(0x00123456);
    EXPECT_EQ(Bar.Color(), 0x00123456u);
  }
  // Unregistered with the bar: switching now touches no dead variable.
  Engine->SetActive(true);
  Engine->SetActive(false);
  // Pairs with NightScreenAttach above so the next test starts without the engine.
  NightScreenFinalize();
}

// The scaled form keeps the minimum and maximum sizes it is given, and the scaled frame keeps its
// resized size and has no frame by default.
TEST(TFormScaled, KeepsLogicalSizesAsTheyAre) {
  TFormScaled Form;
  Form.setMinimumSize(400, 300);
  Form.setMaximumWidth(800);
  EXPECT_EQ(Form.minimumWidth(), 400);
  EXPECT_EQ(Form.maximumWidth(), 800);
  TFrameScaled Frame;
  Frame.resize(250, 120);
  EXPECT_EQ(Frame.size(), QSize(250, 120));
  EXPECT_EQ(Frame.frameShape(), QFrame::NoFrame);
}

}  // namespace
