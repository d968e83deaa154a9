#pragma once
// The Ex controls that forms use instead of the plain ones: a check box that can be read-only and
// whose click handler hears only the user, a label that shortens its text with an ellipsis and
// shows the whole text as its tool tip when cut, a paint box, panel, scroll box and track bar with
// the few additions the forms rely on. UI thread only.

#include "HandlerBoundary.h"

#include <kvlib/graphics/KvColor.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>

#include <functional>

class INightScreen;
class QFontMetrics;
class QMouseEvent;
class QPainter;

// A check box. OnClick fires when the user toggles it (mouse or keyboard), never when the program
// sets its state: a handler that runs on programmatic changes would see its own refreshes as user
// actions. A read-only box ignores the mouse and the keyboard and keeps its state.
class TCheckBoxEx : public THandlerBoundary<QCheckBox> {
  Q_OBJECT
 public:
  explicit TCheckBoxEx(QWidget* Parent = nullptr);
  TCheckBoxEx(const QString& Caption, QWidget* Parent);

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Kept for forms that set it; a change of the state from code fires no OnClick either way.
  bool CheckedDoClick() const { return FCheckedDoClick; }
  void SetCheckedDoClick(bool Value) { FCheckedDoClick = Value; }

  std::function<void()> OnClick;

 protected:
  bool hitButton(const QPoint& Pos) const override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void nextCheckState() override;

 private:
  bool FReadOnly = false;
  bool FCheckedDoClick = true;
};

enum TLabelEllipsis { leNone, leEnd, lePath };

// Text shortened to fit Width: leEnd cuts the end, lePath cuts the middle of a path so that its
// last part (after the last "/" or "\") stays whole as long as it fits; leNone returns Text.
QString EllipsisText(const QString& Text, TLabelEllipsis Ellipsis, const QFontMetrics& Metrics, int Width);

// A label. With Ellipsis it shortens its one line to its width (and stops sizing itself to its
// text). With AutoHint its tool tip is the whole text when the text does not fit, and empty when
// it does; a tool tip set by a form is overwritten at the next paint.
class TLabelEx : public THandlerBoundary<QLabel> {
  Q_OBJECT
 public:
  explicit TLabelEx(QWidget* Parent = nullptr);
  TLabelEx(const QString& Caption, QWidget* Parent);

  TLabelEllipsis Ellipsis() const { return FEllipsis; }
  void SetEllipsis(TLabelEllipsis Value);
  bool AutoHint() const { return FAutoHint; }
  void SetAutoHint(bool Value);
  // AutoSize: the label keeps the size of its text; turned off by an ellipsis.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // The text as the last paint drew it (shortened or whole).
  const QString& ShownText() const { return FShownText; }

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TLabelEllipsis FEllipsis = leNone;
  bool FAutoHint = false;
  bool FAutoSize = true;
  QString FShownText;
};

// A surface that the form paints in OnPaint, with mouse handlers and enter and leave events.
class TPaintBoxEx : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  explicit TPaintBoxEx(QWidget* Parent = nullptr);

  std::function<void(QPainter&)> OnPaint;
  std::function<void(QMouseEvent&)> OnMouseDown;
  std::function<void(QMouseEvent&)> OnMouseMove;
  std::function<void(QMouseEvent&)> OnMouseUp;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
};

// A panel: a frame drawn by the style that may show a caption (centred unless aligned otherwise)
// over its own background colour.
class TPanelEx : public THandlerBoundary<QFrame> {
  Q_OBJECT
 public:
  explicit TPanelEx(QWidget* Parent = nullptr);

  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& Caption);
  void SetAlignment(Qt::Alignment Alignment);
  // The background ($00BBGGRR or a system colour).
  void SetColor(TColor Color);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QString FCaption;
  Qt::Alignment FAlignment = Qt::AlignCenter;
};

// A scroll box whose content widget follows its width and height.
class TScrollBoxEx : public THandlerBoundary<QScrollArea> {
  Q_OBJECT
 public:
  explicit TScrollBoxEx(QWidget* Parent = nullptr);
};

// A track bar with a background colour. The colour it was made with (BaseColor) is registered
// with the night screen for the control's whole life, so it always holds the day or night value;
// when the application's palette changes the bar takes BaseColor again.
class TTrackBarEx : public THandlerBoundary<QSlider> {
  Q_OBJECT
 public:
  explicit TTrackBarEx(QWidget* Parent = nullptr);
  TTrackBarEx(Qt::Orientation Orientation, QWidget* Parent);
  ~TTrackBarEx() override;

  TColor Color() const;
  void SetColor(TColor Color);
  TColor BaseColor() const { return FBaseColor; }

 protected:
  bool event(QEvent* Event) override;

 private:
  void Init();

  TColor FBaseColor = 0;
  INightScreen* FNight = nullptr;  // the night screen BaseColor is registered with
};
