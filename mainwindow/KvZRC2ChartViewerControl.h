#pragma once
// The widget that hosts the chart viewer engine: owns the engine and a 32-bit back buffer, gives
// the engine its size, mouse and the deferred-update event, paints by letting the engine render
// into the buffer and copying it, and prints the view on a printer in 512 x 512 tiles. All chart
// state lives in the engine. Made by its owner, then Init once. UI thread only.

#include <core/HandlerBoundary.h>

#include <kvlib/base/KvObject.h>
#include <kvlib/viewer/KvZRC2ChartViewer.h>

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class IBmp32;
class IGeodeticCalibration;
class QPaintDevice;
class QPainter;
class QPrinter;

// The key-state bits OnMouseWheel hands on with a turn of the wheel.
constexpr uint8_t WheelKeyLeft = 0x01;
constexpr uint8_t WheelKeyRight = 0x02;
constexpr uint8_t WheelKeyShift = 0x04;
constexpr uint8_t WheelKeyControl = 0x08;
constexpr uint8_t WheelKeyMiddle = 0x10;

// Round(dpi x mm / 25.4) of a device's (a printer's) resolution, and back.
int32_t MmToPixelsX(const QPaintDevice& Device, double Mm);
int32_t MmToPixelsY(const QPaintDevice& Device, double Mm);
double PixelsToMmX(const QPaintDevice& Device, double Pixels);
double PixelsToMmY(const QPaintDevice& Device, double Pixels);

class TZRC2ChartViewerControl : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  explicit TZRC2ChartViewerControl(QWidget* Parent = nullptr);
  ~TZRC2ChartViewerControl() override;

  // ViewerMask: the viewer's chart bit (1 main view, 2 the extra view).
  void Init(uint16_t ViewerMask);
  // Prints the view on Printer (orientation and title set by the caller). Width and Height: the
  // printed size in millimetres as on a portrait page; 0 uses the whole printable page.
  void Print(QPrinter& Printer, int32_t Width, int32_t Height);
  // The names of the charts the last Print left out in part or whole: their files did not answer
  // in time (a drive or share that stopped answering).
  const QStringList& PrintUndrawnCharts() const { return FPrintUndrawn; }

  // The background painted before Init and while printing.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& Color) { FColor = Color; }
  IZRC2ChartViewer* Engine() const { return FEngine.get(); }
  IBmp32* BackBuffer() const { return FBackBuffer.get(); }

  // Forwarders to the engine (which must exist).
  int32_t AddChart(IZRC2Chart* Chart) { return FEngine->AddChart(Chart); }
  void BeginUpdate() { FEngine->BeginUpdate(); }
  void EndUpdate() { FEngine->EndUpdate(); }
  void RemoveChart(IZRC2Chart* Chart) { FEngine->RemoveChart(Chart); }
  const IGeodeticCalibration* GetCalibration() const { return FEngine->GetCalibration(); }
  const IGeodeticCalibration* GetViewCalibration() const { return FEngine->GetViewCalibration(); }
  const TGeoPoint* GetViewPosition() const { return FEngine->GetViewPosition(); }
  const TViewerPixel* GetViewCenterPixel() const { return FEngine->GetViewCenterPixel(); }
  IZRC2ChartLayer* FindChart(const IZRC2Chart* After) const { return FEngine->FindChart(After); }
  IZRC2ChartLayer* GetActiveChart() const { return FEngine->GetActiveChart(); }
  IZRC2Chart* GetBackChart() const { return FEngine->GetBackChart(); }
  IZRC2Chart* GetFrontChart() const { return FEngine->GetFrontChart(); }
  int32_t GetChartCount() const { return FEngine->GetChartCount(); }
  IZRC2ChartLayer* GetChartAtMouse(int32_t Index) const { return FEngine->GetChartAtMouse(Index); }
  int32_t GetChartAtMouseCount() const { return FEngine->GetChartAtMouseCount(); }
  bool GetShowChartBounds() const { return FEngine->GetShowChartBounds(); }
  void SetShowChartBounds(bool Show) { FEngine->SetShowChartBounds(Show); }
  bool GetHighlightChartAtMouse() const { return FEngine->GetHighlightChartAtMouse(); }
  void SetHighlightChartAtMouse(bool Highlight) { FEngine->SetHighlightChartAtMouse(Highlight); }
  uint16_t GetViewerMask() const { return FEngine->GetViewerMask(); }
  const TGeoPoint* GetMousePosition() const { return FEngine->GetMousePosition(); }
  const TViewerPixelInt* GetMousePixel() const { return FEngine->GetMousePixel(); }
  void Update() { FEngine->Update(); }
  void Pan(int32_t DX, int32_t DY) { FEngine->Pan(DX, DY); }
  void SetChartFadeColor(uint32_t Color) { FEngine->SetChartFadeColor(Color); }
  void SetCalibration(const IGeodeticCalibration& Calibration) { FEngine->SetCalibration(Calibration); }
  void SelectChart(IZRC2Chart* Chart) { FEngine->SelectChart(Chart); }
  void SendChartToBack(IZRC2Chart* Chart) { FEngine->SendChartToBack(Chart); }
  void BringChartToFront(IZRC2Chart* Chart) { FEngine->BringChartToFront(Chart); }
  void SetOnUpdateCalibration(TViewerCallback Proc, void* Data) { FEngine->SetOnUpdateCalibration(Proc, Data); }
  void SetRotation(double Angle) { FEngine->SetRotation(Angle); }
  void SetTileManager(IZRC2TileManager* TileManager) { FEngine->SetTileManager(TileManager); }
  void ApplyChartOrder() { FEngine->ApplyChartOrder(); }
  void ZoomAt(double Factor, const TViewerPixel& Pivot) { FEngine->ZoomAt(Factor, Pivot); }
  void SetPositionAtPixel(TGeoPoint Position, const TViewerPixel& Pixel) { FEngine->SetPositionAtPixel(Position, Pixel); }

  // Events, assigned by the owner.
  std::function<void(TZRC2ChartViewerControl* Sender, uint8_t Shift, int32_t X, int32_t Y, int32_t WheelDelta)>
      OnMouseWheel;
  // After the engine rendered into the back buffer, before it is copied to the screen.
  std::function<void(TZRC2ChartViewerControl* Sender)> OnPaint;
  std::function<void(TZRC2ChartViewerControl* Sender, QPainter& Canvas, const QRect& Rect,
                     const IGeodeticCalibration& Calibration)>
      OnPrintOverlay;
  std::function<void(TZRC2ChartViewerControl* Sender, IBmp32& Tile, const IGeodeticCalibration& Calibration)>
      OnPrintPage;
  std::function<void(TZRC2ChartViewerControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y)> OnMouseDown;
  std::function<void(TZRC2ChartViewerControl* Sender, uint8_t Shift, int32_t X, int32_t Y)> OnMouseMove;
  std::function<void(TZRC2ChartViewerControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y)> OnMouseUp;
  std::function<void(TZRC2ChartViewerControl* Sender)> OnMouseLeave;
  std::function<void(TZRC2ChartViewerControl* Sender)> OnDblClick;
  std::function<void(TZRC2ChartViewerControl* Sender)> OnResize;
  // Keys the control does not handle itself; set Handled to keep them from the parent.
  std::function<void(TZRC2ChartViewerControl* Sender, int Key, uint8_t Shift, bool& Handled)> OnKeyDown;

  // The shift-state byte (ViewerShift ... ViewerDouble) of Qt's modifiers and buttons.
  static uint8_t ShiftState(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

 protected:
  virtual void CreateViewer(uint16_t ViewerMask);
  virtual void DoPrintOverlay(QPainter& Canvas, const QRect& Rect, const IGeodeticCalibration& Calibration);
  virtual void DoPrintPage(IBmp32& Tile, const IGeodeticCalibration& Calibration);
  // The inherited key handling: OnKeyDown, then the parent.
  void InheritedKeyDown(QKeyEvent* Event);

  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

  // Owned; the navigation control keeps the same object typed as its engine.
  TKvPtr<IZRC2ChartViewer> FEngine;

 private:
  // The viewport and the back buffer follow the client size.
  void ResizeBuffer();
  // A press, and the second press of a double click (ExtraShift ViewerDouble), to the engine and
  // OnMouseDown.
  void MouseDownAt(QMouseEvent* Event, uint8_t ExtraShift);
  static void InvalidateCallback(void* Data);
  static void RepaintCallback(void* Data);

  TKvPtr<IBmp32> FBackBuffer;
  QColor FColor = Qt::white;
  QStringList FPrintUndrawn;
};
