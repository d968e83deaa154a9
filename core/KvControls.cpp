/*
 * Implements the Ex controls by overriding only the Qt handlers each one needs. While read-only,
 * the check box blocks mouse hits, Space keys and state changes. The label paints its own
 * shortened text and refreshes its tool tip on each paint. The paint box forwards its events to
 * its handlers, and the track bar takes its base colour again when the application palette
 * changes.
 */
#include "KvControls.h"

#include "KvNightscreen.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// U+2026, the one-character ellipsis.
const QString Dots = QString(QChar(0x2026));

QColor ToQColor(TColor Color) {
  const TColor C = KvColorToRGB(Color);
  return QColor(TColorRed(C), TColorGreen(C), TColorBlue(C));
}

// The widget's background colour, painted by the widget itself.
void SetBackground(QWidget& Widget, TColor Color) {
  QPalette P = Widget.palette();
  P.setColor(QPalette::Window, ToQColor(Color));
  Widget.setPalette(P);
  // Without autoFillBackground Qt does not fill the Window role, and the colour would not show.
  Widget.setAutoFillBackground(true);
}

TColor FromQColor(const QColor& C) {
  return MakeTColor(static_cast<uint8_t>(C.red()), static_cast<uint8_t>(C.green()), static_cast<uint8_t>(C.blue()));
}

}  // namespace

// ---- TCheckBoxEx

TCheckBoxEx::TCheckBoxEx(QWidget* Parent) : TCheckBoxEx(QString(), Parent) {}

TCheckBoxEx::TCheckBoxEx(const QString& Caption, QWidget* Parent) : THandlerBoundary(Caption, Parent) {
  // clicked comes only from the user (or click(), which stands for the user); setChecked never emits it.
  connect(this, &QAbstractButton::clicked, this, [this] {
    // click() from code also emits clicked, so the read-only test is made here as well as in
    // hitButton and the Space filters.
    if (!FReadOnly && OnClick) OnClick();
  });
}

bool TCheckBoxEx::hitButton(const QPoint& Pos) const { return !FReadOnly && QCheckBox::hitButton(Pos); }

void TCheckBoxEx::keyPressEvent(QKeyEvent* Event) {
  // Space is dropped on press and on release alike, so the base class neither arms nor fires a
  // keyboard click.
  if (FReadOnly && Event->key() == Qt::Key_Space) {
    Event->accept();
    return;
  }
  QCheckBox::keyPressEvent(Event);
}

void TCheckBoxEx::keyReleaseEvent(QKeyEvent* Event) {
  if (FReadOnly && Event->key() == Qt::Key_Space) {
    Event->accept();
    return;
  }
  QCheckBox::keyReleaseEvent(Event);
}

void TCheckBoxEx::nextCheckState() {
  if (!FReadOnly) QCheckBox::nextCheckState();
}

// ---- TLabelEx

QString EllipsisText(const QString& Text, TLabelEllipsis Ellipsis, const QFontMetrics& Metrics, int Width) {
  // Sep is the later of the last '/' and '\'. At 0 or -1 (no separator, or only a leading one)
  // there is no head to cut, so the end is cut instead.
  if (Ellipsis == leNone || Metrics.horizontalAdvance(Text) <= Width) return Text;
  const qsizetype Sep = std::max(Text.lastIndexOf(u'/'), Text.lastIndexOf(u'\\'));
  if (Ellipsis == leEnd || Sep <= 0) return Metrics.elidedText(Text, Qt::ElideRight, Width);
  const QString Tail = Text.mid(Sep);
  // Binary search for the longest head that fits before the ellipsis and the last part.
  qsizetype Lo = 0, Hi = Sep;
  while (Lo < Hi) {
    const qsizetype Mid = (Lo + Hi + 1) / 2;
    if (Metrics.horizontalAdvance(Text.left(Mid) + Dots + Tail) <= Width)
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  const QString Shortened = Text.left(Lo) + Dots + Tail;
  // Lo = 0 is never tested inside the loop, so the result is measured once more here.
  if (Metrics.horizontalAdvance(Shortened) <= Width) return Shortened;
  return Metrics.elidedText(Dots + Tail, Qt::ElideRight, Width);  // not even the last part fits
}

TLabelEx::TLabelEx(QWidget* Parent) : THandlerBoundary(Parent) {}

TLabelEx::TLabelEx(const QString& Caption, QWidget* Parent) : THandlerBoundary(Caption, Parent) {}

void TLabelEx::SetEllipsis(TLabelEllipsis Value) {
  if (Value == FEllipsis) return;
  FEllipsis = Value;
  // Shortening needs a width smaller than the text's, so self-sizing is switched off.
  if (Value != leNone) SetAutoSize(false);
  updateGeometry();
  update();
}

void TLabelEx::SetAutoHint(bool Value) {
  if (Value == FAutoHint) return;
  FAutoHint = Value;
  update();
}

void TLabelEx::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (Value) adjustSize();
  updateGeometry();
}

QSize TLabelEx::minimumSizeHint() const {
  const QSize Base = QLabel::minimumSizeHint();
  if (FEllipsis == leNone) return Base;
  // With an ellipsis, layouts may squeeze the label down to the width of the ellipsis alone.
  return {fontMetrics().horizontalAdvance(Dots), Base.height()};
}

void TLabelEx::paintEvent(QPaintEvent* Event) {
  const QRect Area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QFontMetrics Metrics = fontMetrics();
  const QString Whole = text();
  if (FEllipsis == leNone) {
    QLabel::paintEvent(Event);
    FShownText = Whole;
  } else {
    FShownText = EllipsisText(Whole, FEllipsis, Metrics, Area.width());
    QPainter P(this);
    style()->drawItemText(&P, Area, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          FShownText, foregroundRole());
  }
  // Cut is judged on the whole text against Area and never holds for a word-wrapped label. The
  // tool tip is set only when it differs, so repaints do not reset it needlessly.
  const bool Cut = !wordWrap() && Metrics.horizontalAdvance(Whole) > Area.width();
  const QString Hint = FAutoHint && Cut ? Whole : QString();
  if (toolTip() != Hint) setToolTip(Hint);
}

// ---- TPaintBoxEx

TPaintBoxEx::TPaintBoxEx(QWidget* Parent) : THandlerBoundary(Parent) {}

void TPaintBoxEx::paintEvent(QPaintEvent*) {
  if (!OnPaint) return;
  QPainter P(this);
  OnPaint(P);
}

void TPaintBoxEx::mousePressEvent(QMouseEvent* Event) {
  if (OnMouseDown) OnMouseDown(*Event);
}

void TPaintBoxEx::mouseMoveEvent(QMouseEvent* Event) {
  if (OnMouseMove) OnMouseMove(*Event);
}

void TPaintBoxEx::mouseReleaseEvent(QMouseEvent* Event) {
  if (OnMouseUp) OnMouseUp(*Event);
}

void TPaintBoxEx::enterEvent(QEnterEvent* Event) {
  QWidget::enterEvent(Event);
  if (OnMouseEnter) OnMouseEnter();
}

void TPaintBoxEx::leaveEvent(QEvent* Event) {
  QWidget::leaveEvent(Event);
  if (OnMouseLeave) OnMouseLeave();
}

// ---- TPanelEx

TPanelEx::TPanelEx(QWidget* Parent) : THandlerBoundary(Parent) { setFrameShape(QFrame::StyledPanel); }

void TPanelEx::SetCaption(const QString& Caption) {
  if (Caption == FCaption) return;
  FCaption = Caption;
  update();
}

void TPanelEx::SetAlignment(Qt::Alignment Alignment) {
  FAlignment = Alignment;
  update();
}

void TPanelEx::SetColor(TColor Color) { SetBackground(*this, Color); }

void TPanelEx::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  if (FCaption.isEmpty()) return;
  QPainter P(this);
  style()->drawItemText(&P, contentsRect(), static_cast<int>(FAlignment) | Qt::TextSingleLine, palette(), isEnabled(),
                        FCaption, QPalette::WindowText);
}

// ---- TScrollBoxEx

TScrollBoxEx::TScrollBoxEx(QWidget* Parent) : THandlerBoundary(Parent) { setWidgetResizable(true); }

// ---- TTrackBarEx

TTrackBarEx::TTrackBarEx(QWidget* Parent) : THandlerBoundary(Parent) { Init(); }

TTrackBarEx::TTrackBarEx(Qt::Orientation Orientation, QWidget* Parent) : THandlerBoundary(Orientation, Parent) { Init(); }

void TTrackBarEx::Init() {
  // BaseColor is the palette's Window colour at construction, before any SetColor. It is
  // registered here, and the destructor unregisters the same value.
  FBaseColor = FromQColor(palette().color(QPalette::Window));
  FNight = NightScreen();
  if (FNight) FNight->RegisterColor(FBaseColor);
}

TTrackBarEx::~TTrackBarEx() {
  if (FNight) FNight->UnregisterColor(FBaseColor);
}

TColor TTrackBarEx::Color() const { return FromQColor(palette().color(QPalette::Window)); }

void TTrackBarEx::SetColor(TColor Color) { SetBackground(*this, Color); }

bool TTrackBarEx::event(QEvent* Event) {
  const bool Result = THandlerBoundary<QSlider>::event(Event);
  // The base class handles the event first; after an application palette change the bar's own
  // background is rebuilt from BaseColor.
  if (Event->type() == QEvent::ApplicationPaletteChange) SetColor(FBaseColor);
  return Result;
}
