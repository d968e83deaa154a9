#include "KvNavGRIBMeteogramControl.h"

#include <core/KvLibBinding.h>
#include <core/KvNightscreen.h>

#include <kvlib/graphics/KvNightScreen.h>

#include <kvlib/grib/KvNavGRIBMeteogram.h>

#include <QMouseEvent>
#include <QPainter>

TNavGRIBMeteogramControl::TNavGRIBMeteogramControl(QWidget* Owner)
    : THandlerBoundary(Owner), FMeteogram(NavGRIBMeteogramCreate()) {
  // The object paints every pixel: no background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  FMeteogram->SetOnChange([this] { update(); });
}

TNavGRIBMeteogramControl::~TNavGRIBMeteogramControl() {
  // No repaint requests from an object outliving its window.
  FMeteogram->SetOnChange(nullptr);
}

void TNavGRIBMeteogramControl::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  INightScreen* Screen = NightScreen();
  if (!Screen || !Screen->IsActive()) {
    FMeteogram->Paint(Painter, 0, 0);
    return;
  }
  // The object draws in day colours: at night its picture goes through the night screen.
  QImage Picture(size(), QImage::Format_RGB32);
  {
    QPainter Off(&Picture);
    FMeteogram->Paint(Off, 0, 0);
  }
  NightScreenConvertBitmap(Screen, Picture);
  Painter.drawImage(0, 0, Picture);
}

void TNavGRIBMeteogramControl::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FMeteogram->SetSize(width(), height());
}

void TNavGRIBMeteogramControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  IKvError* Error = nullptr;
  FMeteogram->MouseMove(P.x(), P.y(), Error);
  RaiseKvError(Error);
  QWidget::mouseMoveEvent(Event);
  if (OnMouseMove) OnMouseMove(P.x(), P.y());
}

void TNavGRIBMeteogramControl::leaveEvent(QEvent* Event) {
  FMeteogram->MouseLeave();
  QWidget::leaveEvent(Event);
  if (OnMouseLeave) OnMouseLeave();
}
