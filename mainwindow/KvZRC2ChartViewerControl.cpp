/*
 * Ties Qt's widget events to the chart engine and to the owner's callbacks, and draws and prints
 * what the engine renders. Init creates the engine, attaches it to this widget, gives it the
 * client size and the invalidate and repaint callbacks, and makes the back buffer of the same
 * size. Each paint renders the whole buffer and copies it to the screen. Print fits the view's
 * calibration to the printed area of the page and then renders that area in square tiles, each
 * with its own calibration.
 */
#include "KvZRC2ChartViewerControl.h"

#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvMath.h>
#include <kvlib/base/KvException.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/graphics/KvBmp32.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Side in printer pixels of the square tile that Print renders and draws at a time.
constexpr int32_t PrintTile = 512;

// Any button other than right or middle, NoButton included, is reported as the left button.
uint8_t ButtonByte(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::RightButton:
      return ViewerButtonRight;
    case Qt::MiddleButton:
      return ViewerButtonMiddle;
    default:
      return ViewerButtonLeft;
  }
}

}  // namespace

// Millimetres to device pixels, rounded: 210 mm at 300 dpi gives 300 × 210 / 25.4 = 2480.3, so
// 2480.
int32_t MmToPixelsX(const QPaintDevice& Device, double Mm) {
  return static_cast<int32_t>(std::lround(Device.logicalDpiX() * Mm / 25.4));
}
int32_t MmToPixelsY(const QPaintDevice& Device, double Mm) {
  return static_cast<int32_t>(std::lround(Device.logicalDpiY() * Mm / 25.4));
}
// The inverse conversions are not rounded.
double PixelsToMmX(const QPaintDevice& Device, double Pixels) { return Pixels * 25.4 / Device.logicalDpiX(); }
double PixelsToMmY(const QPaintDevice& Device, double Pixels) { return Pixels * 25.4 / Device.logicalDpiY(); }

TZRC2ChartViewerControl::TZRC2ChartViewerControl(QWidget* Parent) : THandlerBoundary(Parent) {
  // The buffer covers every pixel: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves without a pressed button also reach the engine; StrongFocus lets clicks and Tab give
  // this widget the keys.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

// The buffer goes first, then the engine is detached from this window before it is released.
TZRC2ChartViewerControl::~TZRC2ChartViewerControl() {
  FBackBuffer.reset();
  if (FEngine) FEngine->DetachWindow();
  FEngine.reset();
}

// Virtual so that a subclass can create another kind of engine; any previous engine is released.
void TZRC2ChartViewerControl::CreateViewer(uint16_t ViewerMask) {
  FEngine.reset(ZRC2ChartViewerCreate(this, ViewerMask));
}

// Call once, before any forwarder: every forwarder dereferences FEngine. The callbacks get this
// widget as Data, which the static callbacks cast back.
void TZRC2ChartViewerControl::Init(uint16_t ViewerMask) {
  CreateViewer(ViewerMask);
  FEngine->AttachWindow(this);
  FEngine->SetViewport(0, 0, width(), height());
  FEngine->SetInvalidateCallback(&TZRC2ChartViewerControl::InvalidateCallback, this);
  FEngine->SetRepaintCallback(&TZRC2ChartViewerControl::RepaintCallback, this);
  FBackBuffer.reset(Bmp32Create(width(), height(), KvBmp32Opaque));
}

// update schedules a paint, while repaint below paints at once.
void TZRC2ChartViewerControl::InvalidateCallback(void* Data) { static_cast<TZRC2ChartViewerControl*>(Data)->update(); }

void TZRC2ChartViewerControl::RepaintCallback(void* Data) { static_cast<TZRC2ChartViewerControl*>(Data)->repaint(); }

void TZRC2ChartViewerControl::DoPrintOverlay(QPainter& Canvas, const QRect& Rect,
                                             const IGeodeticCalibration& Calibration) {
  if (OnPrintOverlay) OnPrintOverlay(this, Canvas, Rect, Calibration);
}

void TZRC2ChartViewerControl::DoPrintPage(IBmp32& Tile, const IGeodeticCalibration& Calibration) {
  if (OnPrintPage) OnPrintPage(this, Tile, Calibration);
}

uint8_t TZRC2ChartViewerControl::ShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  uint8_t S = 0;
  if (Modifiers & Qt::ShiftModifier) S |= ViewerShift;
  if (Modifiers & Qt::AltModifier) S |= ViewerAlt;
  if (Modifiers & Qt::ControlModifier) S |= ViewerCtrl;
  if (Buttons & Qt::LeftButton) S |= ViewerLeft;
  if (Buttons & Qt::RightButton) S |= ViewerRight;
  if (Buttons & Qt::MiddleButton) S |= ViewerMiddle;
  return S;
}

// The deferred-update event is consumed even without an engine; every other event goes to the base
// class.
bool TZRC2ChartViewerControl::event(QEvent* Event) {
  if (Event->type() == TViewerUpdateEvent::EventType) {
    if (FEngine) FEngine->Update();
    return true;
  }
  return THandlerBoundary<QWidget>::event(Event);
}

// Before Init there is no buffer or engine, so the widget is filled with FColor.
void TZRC2ChartViewerControl::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  if (!FBackBuffer || !FEngine) {
    Painter.fillRect(rect(), FColor);
    return;
  }
  FEngine->Render(*FBackBuffer);
  // OnPaint may draw into the freshly rendered buffer before the whole buffer is copied to the
  // same rectangle on screen.
  if (OnPaint) OnPaint(this);
  TKvRect R;
  FBackBuffer->GetBounds(R);
  FBackBuffer->Draw(Painter, R, R);
}

// Needs both engine and buffer; resizeEvent checks for them.
void TZRC2ChartViewerControl::ResizeBuffer() {
  FEngine->SetViewport(0, 0, width(), height());
  FBackBuffer->SetSize(width(), height());
}

void TZRC2ChartViewerControl::resizeEvent(QResizeEvent*) {
  // Only a real change of the client size touches the viewport and the buffer.
  if (FBackBuffer && FEngine && (FBackBuffer->GetWidth() != width() || FBackBuffer->GetHeight() != height()))
    ResizeBuffer();
  // Called on every resize, before Init as well.
  if (OnResize) OnResize(this);
}

void TZRC2ChartViewerControl::MouseDownAt(QMouseEvent* Event, uint8_t ExtraShift) {
  // The focus comes first, so that keys pressed after a click reach this widget.
  setFocus();
  const QPoint P = Event->position().toPoint();
  const uint8_t Button = ButtonByte(Event->button());
  const uint8_t Shift = ShiftState(Event->modifiers(), Event->buttons()) | ExtraShift;
  if (FEngine) {
    IKvError* Error = nullptr;
    FEngine->MouseDown(Button, Shift, P.x(), P.y(), Error);
    RaiseKvError(Error);
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, P.x(), P.y());
}

void TZRC2ChartViewerControl::mousePressEvent(QMouseEvent* Event) { MouseDownAt(Event, 0); }

void TZRC2ChartViewerControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  const uint8_t Shift = ShiftState(Event->modifiers(), Event->buttons());
  if (FEngine) {
    IKvError* Error = nullptr;
    FEngine->MouseMove(Shift, P.x(), P.y(), Error);
    RaiseKvError(Error);
  }
  if (OnMouseMove) OnMouseMove(this, Shift, P.x(), P.y());
}

void TZRC2ChartViewerControl::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint P = Event->position().toPoint();
  // On release, buttons() no longer includes the released button, while button() names it.
  const uint8_t Button = ButtonByte(Event->button()), Shift = ShiftState(Event->modifiers(), Event->buttons());
  if (FEngine) {
    IKvError* Error = nullptr;
    FEngine->MouseUp(Button, Shift, P.x(), P.y(), Error);
    RaiseKvError(Error);
  }
  if (OnMouseUp) OnMouseUp(this, Button, Shift, P.x(), P.y());
}

void TZRC2ChartViewerControl::mouseDoubleClickEvent(QMouseEvent* Event) {
  // The second press of a double click reaches the engine like any other, marked as double.
  MouseDownAt(Event, ViewerDouble);
  // OnDblClick follows the OnMouseDown that MouseDownAt has already called.
  if (OnDblClick) OnDblClick(this);
}

void TZRC2ChartViewerControl::leaveEvent(QEvent*) {
  if (FEngine) FEngine->MouseLeave();
  if (OnMouseLeave) OnMouseLeave(this);
}

void TZRC2ChartViewerControl::wheelEvent(QWheelEvent* Event) {
  const QPoint P = Event->position().toPoint();
  uint8_t Keys = 0;
  if (Event->buttons() & Qt::LeftButton) Keys |= WheelKeyLeft;
  if (Event->buttons() & Qt::RightButton) Keys |= WheelKeyRight;
  if (Event->modifiers() & Qt::ShiftModifier) Keys |= WheelKeyShift;
  if (Event->modifiers() & Qt::ControlModifier) Keys |= WheelKeyControl;
  if (Event->buttons() & Qt::MiddleButton) Keys |= WheelKeyMiddle;
  // The wheel never reaches the engine; only OnMouseWheel sees it, with angleDelta in eighths of a
  // degree. It is accepted so that the parent does not scroll too.
  if (OnMouseWheel) OnMouseWheel(this, Keys, P.x(), P.y(), Event->angleDelta().y());
  Event->accept();
}

void TZRC2ChartViewerControl::InheritedKeyDown(QKeyEvent* Event) {
  bool Handled = false;
  if (OnKeyDown) OnKeyDown(this, Event->key(), ShiftState(Event->modifiers(), Qt::NoButton), Handled);
  // Without OnKeyDown, or if it leaves Handled false, QWidget ignores the key and Qt passes it on
  // to the parent.
  if (!Handled) QWidget::keyPressEvent(Event);
}

void TZRC2ChartViewerControl::keyPressEvent(QKeyEvent* Event) { InheritedKeyDown(Event); }

void TZRC2ChartViewerControl::Print(QPrinter& Printer, int32_t Width, int32_t Height) {
  // Names from the previous print are cleared; the loop below gathers them again without
  // duplicates.
  FPrintUndrawn.clear();
  const TKvPtr<IBmp32> Tile(Bmp32Create(PrintTile, PrintTile, KvBmp32Opaque));
  // The printable rectangle in printer pixels at the printer's resolution.
  const QRect Page = Printer.pageLayout().paintRectPixels(Printer.resolution());
  const int32_t PageW = Page.width(), PageH = Page.height();
  // The printed size in printer pixels.
  int32_t W = PageW, H = PageH;
  // Both must be non-zero to apply; they are given as on a portrait page, so landscape swaps them.
  if (Width != 0 && Height != 0) {
    if (Printer.pageLayout().orientation() == QPageLayout::Landscape) {
      W = MmToPixelsX(Printer, Height);
      H = MmToPixelsY(Printer, Width);
    } else {
      W = MmToPixelsX(Printer, Width);
      H = MmToPixelsY(Printer, Height);
    }
  }
  int32_t Left = 0, Top = 0, Right = PageW, Bottom = PageH;
  // A smaller printed area is centred on the page, and a larger one is cut to the page: a page
  // 4000 wide with W 3000 gives Left 500 and Right 3500.
  if (W < PageW) {
    Left = RoundHalfUpSingle(float(PageW / 2.0 - W / 2.0));
    Right = RoundHalfUpSingle(float(PageW / 2.0 + W / 2.0));
  }
  if (H < PageH) {
    Top = RoundHalfUpSingle(float(PageH / 2.0 - H / 2.0));
    Bottom = RoundHalfUpSingle(float(PageH / 2.0 + H / 2.0));
  }
  const int32_t PW = Right - Left, PH = Bottom - Top;
  const int32_t CW = std::max(1, width()), CH = std::max(1, height());
  // If the printed area is relatively wider than the widget, its height sets the scale. With PW
  // 3000, PH 2000 and an 800 × 600 widget, S = 2000 / 600 ≈ 3.33.
  const bool HeightFills = double(PW) / PH >= double(CW) / CH;
  const double S = HeightFills ? double(PH) / CH : double(PW) / CW;

  const IGeodeticCalibration* View = GetCalibration();
  if (!View || !View->GetGeoReference()) throw Exception(QStringLiteral("The view has no calibration (TChartViewer.Print(1))"));
  const IGeodeticRef& Ref = *View->GetGeoReference();
  TGeoPixel P1, P2, P3;
  TGeoMapPoint M1, M2, M3;
  View->GetPixelPoints(P1, P2, P3);
  View->GetCoordPoints(M1, M2, M3);
  // The printed area's calibration, and each tile's.
  const TKvPtr<IGeodeticCalibration> C(GeodeticCalibrationCreate());
  const TGeoPixel Q2{S * P2.X, S * P2.Y}, Q3{S * P3.X, S * P3.Y};
  IKvError* Error = nullptr;
  // C first maps the view's calibration points, scaled by S, onto the same map points.
  C->SetFrom3Points({0, 0}, Q2, Q3, M1, M2, M3, RoundHalfUpDouble(Q2.X), RoundHalfUpDouble(Q3.Y), Ref, Error);
  RaiseKvError(Error, QStringLiteral("TChartViewer.Print(1)"));
  // Centres the scaled view along the other axis. In the example above the view is about 2667
  // wide, so OffX is about 167. K1 to K3 are the map points at the corners of the padded area.
  const double OffX = HeightFills ? (PW - Q2.X) / 2 : 0;
  const double OffY = HeightFills ? 0 : (PH - Q3.Y) / 2;
  TGeoMapPoint K1, K2, K3;
  C->PixelToCoord({-OffX, -OffY}, K1);
  C->PixelToCoord({Q2.X + OffX, -OffY}, K2);
  C->PixelToCoord({Q3.X + OffX, Q3.Y + OffY}, K3);
  // C is remade to map the printed rectangle's page pixels onto those corners, so tile corners
  // convert straight to map points.
  C->SetFrom3Points({double(Left), double(Top)}, {double(Right), double(Top)}, {double(Right), double(Bottom)}, K1, K2,
                    K3, PageW, PageH, Ref, Error);
  RaiseKvError(Error, QStringLiteral("TChartViewer.Print(2)"));
  const TKvPtr<IGeodeticCalibration> T(GeodeticCalibrationCreate());

  QPainter Canvas;
  if (!Canvas.begin(&Printer)) throw Exception(QStringLiteral("The printer could not start the document"));
  // Ends the painter on every exit, including the exceptions thrown by RaiseKvError inside the
  // loop.
  struct TEndDoc {
    QPainter& P;
    ~TEndDoc() {
      if (P.isActive()) P.end();
    }
  } EndDoc{Canvas};
  const int32_t NX = CeilAbsSingle(float(PW / double(PrintTile))), NY = CeilAbsSingle(float(PH / double(PrintTile)));
  for (int32_t Row = 0; Row < NY; ++Row) {
    const int32_t Y0 = Top + PrintTile * Row, Y1 = Y0 + PrintTile;
    for (int32_t Col = 0; Col < NX; ++Col) {
      const int32_t X0 = Left + PrintTile * Col, X1 = X0 + PrintTile;
      // Each tile's calibration maps its 512 pixels onto the map points of the tile's corners on
      // the page.
      C->PixelToCoord({double(X0), double(Y0)}, K1);
      C->PixelToCoord({double(X1), double(Y0)}, K2);
      C->PixelToCoord({double(X1), double(Y1)}, K3);
      T->SetFrom3Points({0, 0}, {double(PrintTile), 0}, {double(PrintTile), double(PrintTile)}, K1, K2, K3, PrintTile,
                        PrintTile, Ref, Error);
      RaiseKvError(Error, QStringLiteral("TChartViewer.Print(3)"));
      FEngine->RenderCalibrated(*T, *Tile);
      for (int32_t I = 0; I < FEngine->GetUndrawnChartCount(); ++I) {
        const QString Name = GetChartName(FEngine->GetUndrawnChart(I));
        if (!FPrintUndrawn.contains(Name)) FPrintUndrawn << Name;
      }
      // The owner may draw on the tile before it is copied to the page.
      DoPrintPage(*Tile, *T);
      Tile->Draw(Canvas, TKvRect{X0, Y0, X1, Y1}, TKvRect{0, 0, PrintTile, PrintTile});
    }
  }
  // The overlay gets the printed rectangle with inclusive corners and the printed area's
  // calibration C.
  DoPrintOverlay(Canvas, QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)), *C);
}
