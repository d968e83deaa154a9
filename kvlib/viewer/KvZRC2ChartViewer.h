#pragma once
// The chart viewer engine: draws the charts it was given into a 32-bit picture, reprojected into
// the view (Mercator on WGS 84, turned by the view's rotation), the most detailed chart in front.
// It owns the view's geometry (position, scale, rotation) and reports it as a calibration. Made by
// ZRC2ChartViewerCreate, released with ObjectDelete; UI thread only. Pixels: X right, Y down, the
// centre of the top-left pixel at (0, 0). Positions: WGS 84 radians. Colours: $AARRGGBB.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <QEvent>

#include <cstdint>

class IBmp32;
class IGeodeticCalibration;
class IZRC2Chart;
class IZRC2TileManager;
class QObject;

struct TViewerPixel {
  double X = 0;
  double Y = 0;
  bool operator==(const TViewerPixel&) const = default;
};

struct TViewerPixelInt {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TViewerPixelInt&) const = default;
};

// Mouse buttons (MouseDown, MouseUp) and the bits of the shift-state byte.
constexpr uint8_t ViewerButtonLeft = 0;
constexpr uint8_t ViewerButtonRight = 1;
constexpr uint8_t ViewerButtonMiddle = 2;
constexpr uint8_t ViewerShift = 0x01;
constexpr uint8_t ViewerAlt = 0x02;
constexpr uint8_t ViewerCtrl = 0x04;
constexpr uint8_t ViewerLeft = 0x08;
constexpr uint8_t ViewerRight = 0x10;
constexpr uint8_t ViewerMiddle = 0x20;
constexpr uint8_t ViewerDouble = 0x40;

// Posted by the engine to the window given to AttachWindow when work finished outside a call
// (chart tiles decoded by the tile manager's workers); the window answers with Update.
class TViewerUpdateEvent final : public QEvent {
 public:
  static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 0x2700);
  TViewerUpdateEvent() : QEvent(EventType) {}
};

using TViewerCallback = void (*)(void* Data);

// A chart as the viewer holds it.
class IZRC2ChartLayer : public IKvObject {
 public:
  virtual IZRC2Chart* GetChart() const = 0;
  // A hidden border is not drawn by "show chart bounds".
  virtual bool GetBorderHidden() const = 0;
  virtual void SetBorderHidden(bool Hidden) = 0;
};

class IZRC2ChartViewer : public IKvObject {
 public:
  // The view's size in pixels; the view keeps the map position of its centre.
  virtual void SetViewport(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;
  virtual void SetInvalidateCallback(TViewerCallback Callback, void* Data) = 0;
  virtual void SetRepaintCallback(TViewerCallback Callback, void* Data) = 0;
  virtual void AttachWindow(QObject* Window) = 0;
  virtual void DetachWindow() = 0;

  // Draws every pixel of Target (sized to the viewport) with the charts and the layers on top. A
  // chart with a border is drawn inside it only. While the night screen is on, everything is drawn
  // in night colours already: a chart in its own night palette where it carries one (its dusk
  // palette once the night view is made lighter than it starts), the rest through the night
  // screen's transform; the caller must not convert Target again.
  virtual void Render(IBmp32& Target) = 0;
  // Draws the map area that Calibration describes into Target (its size is the calibration's),
  // always in day colours (printing). The tiles are waited for, so the picture is complete, except
  // where a chart's file does not answer in time (a drive or share that stopped answering, see
  // IZRC2TileManager): such a chart is left out there, and listed by GetUndrawnChart.
  virtual void RenderCalibrated(const IGeodeticCalibration& Calibration, IBmp32& Target) = 0;
  // The charts the last RenderCalibrated could not draw whole; valid until the next one or until
  // the charts change.
  virtual int32_t GetUndrawnChartCount() const = 0;
  virtual IZRC2Chart* GetUndrawnChart(int32_t Index) const = 0;

  virtual void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) = 0;
  virtual void MouseMove(uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) = 0;
  virtual void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) = 0;
  virtual void MouseLeave() = 0;

  // Takes changes of the view and its data into account and asks for a redraw.
  virtual void Update() = 0;

  // Charts are borrowed; the result of AddChart is the chart's index (or of the existing layer);
  // between BeginUpdate and EndUpdate, its index until EndUpdate puts the layers in order.
  virtual int32_t AddChart(IZRC2Chart* Chart) = 0;
  virtual void RemoveChart(IZRC2Chart* Chart) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  // The calibration of the current view (owned by the viewer, valid until the view changes);
  // nullptr exactly while the view shows no chart: no chart added, or none selected and no
  // calibration set yet. Its Mercator is centred on 0° or, for views nearer to it, on 180°, so
  // that a view across ±180° converts every one of its positions both ways.
  virtual const IGeodeticCalibration* GetCalibration() const = 0;
  // The same view whether or not it shows a chart (the view a user left after putting every
  // chart away is kept too); nullptr only before the view has a place.
  virtual const IGeodeticCalibration* GetViewCalibration() const = 0;
  // Restores a view: its centre, scale and rotation are taken from Calibration at its own size.
  virtual void SetCalibration(const IGeodeticCalibration& Calibration) = 0;
  // Called whenever the view changed (after the change), chart or none, while the viewport has
  // pixels: GetViewCalibration is the view to keep. A change of the viewport's size keeps the
  // view's centre.
  virtual void SetOnUpdateCalibration(TViewerCallback Callback, void* Data) = 0;

  // Positions the viewer hands out (view, mouse) have longitudes in (-π, π].
  virtual const TGeoPoint* GetViewPosition() const = 0;
  virtual const TViewerPixel* GetViewCenterPixel() const = 0;
  // Puts Position at Pixel and shows the front chart at that position at 100 % (one chart pixel
  // per view pixel; without a chart there the scale is kept).
  virtual void SetPositionAtPixel(TGeoPoint Position, const TViewerPixel& Pixel) = 0;
  // Scales the view by Factor (2 = twice as large) keeping the map point under Pivot in place.
  virtual void ZoomAt(double Factor, const TViewerPixel& Pivot) = 0;
  // Moves the picture by (DX, DY) pixels.
  virtual void Pan(int32_t DX, int32_t DY) = 0;
  // The view's up direction as a true bearing, radians clockwise from north.
  virtual void SetRotation(double Angle) = 0;
  virtual double GetRotation() const = 0;
  // Map metres (Mercator at the equator) per view pixel.
  virtual double GetScale() const = 0;

  // The layer after After in drawing order (back to front); nullptr After gives the first.
  virtual IZRC2ChartLayer* FindChart(const IZRC2Chart* After) const = 0;
  // The chart one looks at, at the view's centre: the front chart there, or, where the view is
  // zoomed out so far that the front chart shows more than 8 of its pixels across one view pixel,
  // the front one behind it that does not (the front chart itself when none does, or when it was
  // brought to the front). When the active chart changes and the view is turned as the chart it
  // leaves is printed, the view comes back north up (unless tracking turns it, or the new chart
  // is turned alike): the turn is that chart's.
  virtual IZRC2ChartLayer* GetActiveChart() const = 0;
  virtual IZRC2Chart* GetBackChart() const = 0;
  virtual IZRC2Chart* GetFrontChart() const = 0;
  // Keeps Chart behind (in front of) every other; nullptr clears. Takes effect at ApplyChartOrder.
  virtual void SendChartToBack(IZRC2Chart* Chart) = 0;
  virtual void BringChartToFront(IZRC2Chart* Chart) = 0;
  virtual void ApplyChartOrder() = 0;
  virtual int32_t GetChartCount() const = 0;
  // The charts under the last mouse position, front first.
  virtual IZRC2ChartLayer* GetChartAtMouse(int32_t Index) const = 0;
  virtual int32_t GetChartAtMouseCount() const = 0;
  // Shows Chart: the view centres on it at 100 % and its own rotation; nullptr changes nothing.
  // Tracking does not take the view back to the boat here; it does at its next UpdateView.
  virtual void SelectChart(IZRC2Chart* Chart) = 0;

  virtual bool GetShowChartBounds() const = 0;
  virtual void SetShowChartBounds(bool Show) = 0;
  virtual bool GetHighlightChartAtMouse() const = 0;
  virtual void SetHighlightChartAtMouse(bool Highlight) = 0;
  virtual uint16_t GetViewerMask() const = 0;
  virtual const TGeoPoint* GetMousePosition() const = 0;
  virtual const TViewerPixelInt* GetMousePixel() const = 0;
  // Blended over the charts (not over the background or the layers).
  virtual void SetChartFadeColor(uint32_t Color) = 0;
  // The background where no chart is.
  virtual void SetClearColor(uint32_t Color) = 0;
  virtual void SetTileManager(IZRC2TileManager* TileManager) = 0;
};

// Window: the control that hosts the viewer (borrowed, may be nullptr); ViewerMask: the viewer's
// chart bit (1 main view, 2 the extra view).
IZRC2ChartViewer* ZRC2ChartViewerCreate(QObject* Window, uint16_t ViewerMask);
