/*
 * A Qt widget class that puts a navigation viewer engine on top of the chart viewer control it
 * derives from, keeping one typed pointer to that engine, FNavViewer, next to a byte of print
 * options. Nearly all public members pass straight through to FNavViewer, with no state or checks
 * of their own. Because FNavViewer starts null, every one of them depends on the pointer being set
 * first. The static print helpers take everything they need as parameters, so they run without an
 * instance. DoPrintOverlay receives the painter, page rectangle and geodetic calibration that the
 * track-label helper expects.
 */
#pragma once
// The chart viewer control with the navigation viewer engine: keyboard panning and zooming,
// focus notification, printing with a title box and time labels along tracks, and the thin
// operations that pass display options and data to the engine. UI thread only.

#include "KvZRC2ChartViewerControl.h"

#include <kvlib/viewer/KvNavViewer.h>

#include <QFont>
#include <QString>

#include <cstdint>

// Forward declarations are enough here because this header takes INavTrack and QPrinter only by
// reference.
class INavTrack;
class QPrinter;

// PrintView options: bit 0 draws time labels along the shown tracks and the boat's current track.
constexpr uint8_t PrintTrackTimes = 0x01;

// Apart from the overridden Qt events and print hooks, the class holds only the engine pointer and
// the print option byte; everything else it offers belongs to the engine.
class TNavViewerControl : public TZRC2ChartViewerControl {
  Q_OBJECT
 public:
  // Parent defaults to null, which makes the control a top-level widget until it is put in a
  // layout or reparented.
  explicit TNavViewerControl(QWidget* Parent = nullptr);

  // Returns the raw engine pointer, which is null until it has been set, since the member starts
  // null.
  INavViewer* NavViewer() const { return FNavViewer; }
  // Returns the stored option byte; test it with masks such as PrintTrackTimes.
  uint8_t PrintOptions() const { return FPrintOptions; }

  // Orientation 0: landscape when the view is wider than high, else portrait; 1 portrait;
  // 2 landscape; others leave the printer's. Width, Height as Print.
  void PrintView(QPrinter& Printer, int32_t Width, int32_t Height, uint8_t Options, uint8_t Orientation);

  // Draws Track's time labels and ticks on Canvas through the page calibration C: labels every
  // LabelInterval seconds of local time (UTC + UTCOffset minutes), ticks every TickInterval.
  static void DrawTrackTimeLabels(const INavTrack& Track, int32_t LabelInterval, int32_t TickInterval,
                                  const QString& StartText, const QString& EndText, const QFont& Font,
                                  QPainter& Canvas, const IGeodeticCalibration& C, int32_t UTCOffset);
  // A flag with Text pointing at Anchor, to the right (Direction 1) or left (-1).
  static void DrawTimeLabel(QPainter& Canvas, const QString& Text, const QPointF& Anchor, int32_t Direction,
                            const QColor& Colour);
  // The text of a label at local time T (days) with label interval L (seconds).
  static QString TimeLabelText(TDateTime T, int32_t L);

  // Forwarders to the navigation engine.
  bool CanPan() const { return FNavViewer->CanPan(); }
  // Each forwarder dereferences FNavViewer without a null test, adds no state and returns exactly
  // what the engine returns, so any change of behaviour belongs in the engine, not in these lines.
  bool CanTrack() const { return FNavViewer->CanTrack(); }
  bool CanZoom() const { return FNavViewer->CanZoom(); }
  // Mouse state and mouse mode are separate engine values; only the mode has a setter here.
  int32_t GetMouseState() const { return FNavViewer->GetMouseState(); }
  int32_t GetMouseMode() const { return FNavViewer->GetMouseMode(); }
  void SetMouseMode(int32_t Mode) { FNavViewer->SetMouseMode(Mode); }
  // The ten lettered hit tests, A to J, are forwarded one to one; what each letter tests is left
  // to the engine.
  bool IsObjectAtMouseA() const { return FNavViewer->IsObjectAtMouseA(); }
  bool IsObjectAtMouseB() const { return FNavViewer->IsObjectAtMouseB(); }
  bool IsObjectAtMouseC() const { return FNavViewer->IsObjectAtMouseC(); }
  bool IsObjectAtMouseD() const { return FNavViewer->IsObjectAtMouseD(); }
  bool IsObjectAtMouseE() const { return FNavViewer->IsObjectAtMouseE(); }
  bool IsObjectAtMouseF() const { return FNavViewer->IsObjectAtMouseF(); }
  bool IsObjectAtMouseG() const { return FNavViewer->IsObjectAtMouseG(); }
  bool IsObjectAtMouseH() const { return FNavViewer->IsObjectAtMouseH(); }
  bool IsObjectAtMouseI() const { return FNavViewer->IsObjectAtMouseI(); }
  bool IsObjectAtMouseJ() const { return FNavViewer->IsObjectAtMouseJ(); }
  // The pointers for waypoint, route, route point and track under the mouse come back from the
  // engine unchanged; this class neither keeps nor checks them.
  IWaypoint* GetWaypointAtMouse() const { return FNavViewer->GetWaypointAtMouse(); }
  INavRoute* GetRouteAtMouse() const { return FNavViewer->GetRouteAtMouse(); }
  INavRoutePoint* GetRoutePointAtMouse() const { return FNavViewer->GetRoutePointAtMouse(); }
  int32_t GetRouteEditHit() const { return FNavViewer->GetRouteEditHit(); }
  INavTrack* GetTrackAtMouse() const { return FNavViewer->GetTrackAtMouse(); }
  TDateTime GetTrackTimeAtMouse() const { return FNavViewer->GetTrackTimeAtMouse(); }
  int32_t GetDistancePointAtMouse() const { return FNavViewer->GetDistancePointAtMouse(); }
  bool IsTrackingActive() const { return FNavViewer->IsTrackingActive(); }
  int32_t GetTrackingMode() const { return FNavViewer->GetTrackingMode(); }
  void SetTrackingMode(int32_t Mode) { FNavViewer->SetTrackingMode(Mode); }
  // The engine fills X and Y through the references.
  void GetTrackingPoint(float& X, float& Y) const { FNavViewer->GetTrackingPoint(X, Y); }
  void SetTrackingPoint(float X, float Y) { FNavViewer->SetTrackingPoint(X, Y); }
  // Returns the engine's flag and fills Point through the reference.
  bool GetTrackingPixel(TGeoMapPoint& Point) const { return FNavViewer->GetTrackingPixel(Point); }
  bool GetAutoCursor() const { return FNavViewer->GetAutoCursor(); }
  void SetAutoCursor(bool Auto) { FNavViewer->SetAutoCursor(Auto); }
  bool GetLockAt100() const { return FNavViewer->GetLockAt100(); }
  void SetLockAt100(bool Lock) { FNavViewer->SetLockAt100(Lock); }
  void UpdateView() { FNavViewer->UpdateView(); }
  uint32_t GetGPSOptions() const { return FNavViewer->GetGPSOptions(); }
  void SetGPSOptions(uint32_t Options) { FNavViewer->SetGPSOptions(Options); }
  uint32_t GetAISOptions() const { return FNavViewer->GetAISOptions(); }
  void SetAISOptions(uint32_t Options) { FNavViewer->SetAISOptions(Options); }
  uint32_t GetGRIBOptions() const { return FNavViewer->GetGRIBOptions(); }
  void SetGRIBOptions(uint32_t Options) { FNavViewer->SetGRIBOptions(Options); }
  int32_t GetGRIBIsobarInterval() const { return FNavViewer->GetGRIBIsobarInterval(); }
  void SetGRIBIsobarInterval(int32_t Pascal) { FNavViewer->SetGRIBIsobarInterval(Pascal); }
  uint32_t GetRouteOptions() const { return FNavViewer->GetRouteOptions(); }
  void SetRouteOptions(uint32_t Options) { FNavViewer->SetRouteOptions(Options); }
  uint32_t GetRouteExtraOptions() const { return FNavViewer->GetRouteExtraOptions(); }
  void SetRouteExtraOptions(uint32_t Options) { FNavViewer->SetRouteExtraOptions(Options); }
  uint32_t GetTideOptions() const { return FNavViewer->GetTideOptions(); }
  void SetTideOptions(uint32_t Options) { FNavViewer->SetTideOptions(Options); }
  uint32_t GetWaypointOptions() const { return FNavViewer->GetWaypointOptions(); }
  void SetWaypointOptions(uint32_t Options) { FNavViewer->SetWaypointOptions(Options); }
  // The engine fills Info in place; SetScaleInfo hands a const reference the other way.
  void GetScaleInfo(INavScaleInfo& Info) const { FNavViewer->GetScaleInfo(Info); }
  void SetScaleInfo(const INavScaleInfo& Info) { FNavViewer->SetScaleInfo(Info); }
  bool GetShowBearingLine() const { return FNavViewer->GetShowBearingLine(); }
  void SetShowBearingLine(bool Show) { FNavViewer->SetShowBearingLine(Show); }
  bool GetShowCompassNeedle() const { return FNavViewer->GetShowCompassNeedle(); }
  void SetShowCompassNeedle(bool Show) { FNavViewer->SetShowCompassNeedle(Show); }
  bool GetShowScaleBar() const { return FNavViewer->GetShowScaleBar(); }
  void SetShowScaleBar(bool Show) { FNavViewer->SetShowScaleBar(Show); }
  bool GetShowTrackActive() const { return FNavViewer->GetShowTrackActive(); }
  void SetShowTrackActive(bool Show) { FNavViewer->SetShowTrackActive(Show); }
  bool GetShowTrackNames() const { return FNavViewer->GetShowTrackNames(); }
  void SetShowTrackNames(bool Show) { FNavViewer->SetShowTrackNames(Show); }
  // The engine's value is compared with 0, so any nonzero value reads as true; the setter always
  // sends back exactly 1 or 0.
  bool GetShowVisibleTracks() const { return FNavViewer->GetShowVisibleTracks() != 0; }
  void SetShowVisibleTracks(bool Show) { FNavViewer->SetShowVisibleTracks(Show ? 1 : 0); }
  bool GetShowActiveLogbook() const { return FNavViewer->GetShowActiveLogbook(); }
  void SetShowActiveLogbook(bool Show) { FNavViewer->SetShowActiveLogbook(Show); }
  bool GetShowAnchorGuard() const { return FNavViewer->GetShowAnchorGuard(); }
  void SetShowAnchorGuard(bool Show) { FNavViewer->SetShowAnchorGuard(Show); }
  double GetCursorScale() const { return FNavViewer->GetCursorScale(); }
  void SetCursorScale(double Scale) { FNavViewer->SetCursorScale(Scale); }
  float GetDistanceCircles() const { return FNavViewer->GetDistanceCircles(); }
  void SetDistanceCircles(float Metres) { FNavViewer->SetDistanceCircles(Metres); }
  int32_t GetDistanceCirclesCount() const { return FNavViewer->GetDistanceCirclesCount(); }
  void SetDistanceCirclesCount(int32_t Count) { FNavViewer->SetDistanceCirclesCount(Count); }
  int32_t GetTrackPointInterval() const { return FNavViewer->GetTrackPointInterval(); }
  void SetTrackPointInterval(int32_t Seconds) { FNavViewer->SetTrackPointInterval(Seconds); }
  int32_t GetTrackTimeInterval() const { return FNavViewer->GetTrackTimeInterval(); }
  void SetTrackTimeInterval(int32_t Seconds) { FNavViewer->SetTrackTimeInterval(Seconds); }
  void SetClearColor(uint32_t Color) { FNavViewer->SetClearColor(Color); }
  void SetGPSFixColor(uint32_t Color) { FNavViewer->SetGPSFixColor(Color); }
  void SetGPSNoFixColor(uint32_t Color) { FNavViewer->SetGPSNoFixColor(Color); }
  void SetDepthUnit(int32_t Unit) { FNavViewer->SetDepthUnit(Unit); }
  void SetDistanceLargeUnit(int32_t Unit) { FNavViewer->SetDistanceLargeUnit(Unit); }
  void SetDistanceSmallUnit(int32_t Unit) { FNavViewer->SetDistanceSmallUnit(Unit); }
  void SetSpeedUnit(int32_t Unit) { FNavViewer->SetSpeedUnit(Unit); }
  // The four dimensions pass through in the order given, with no check or conversion.
  void SetOwnVesselDimensions(double A, double B, double C, double D) { FNavViewer->SetOwnVesselDimensions(A, B, C, D); }
  void SetPanelWidth(int32_t Pixels) { FNavViewer->SetPanelWidth(Pixels); }
  void SetViewFlag(int32_t Flag, bool Value) { FNavViewer->SetViewFlag(Flag, Value); }
  // All eight arguments, the reserved ones included, are handed over unchanged and in the same
  // order.
  void SetDataSources(IWaypointManager* Waypoints, IWaypointDatabase* UserDatabase, INavBoat* Boat,
                      INavRoutePlannerManager* Routes, IGRIBManager* GRIB, IKvObject* Reserved1, int32_t Reserved2,
                      IKvObject* Reserved3) {
    FNavViewer->SetDataSources(Waypoints, UserDatabase, Boat, Routes, GRIB, Reserved1, Reserved2, Reserved3);
  }
  void SetVisibleRoutes(IWaypointRouteList* Routes) { FNavViewer->SetVisibleRoutes(Routes); }
  void SetVisibleTracks(INavTrackDrawList* Tracks) { FNavViewer->SetVisibleTracks(Tracks); }
  void SetVisibleWaypoints(IWaypointList* Waypoints) { FNavViewer->SetVisibleWaypoints(Waypoints); }
  IWaypoint* GetSelectedWaypoint() const { return FNavViewer->GetSelectedWaypoint(); }
  void SetSelectedWaypoint(IWaypoint* Waypoint) { FNavViewer->SetSelectedWaypoint(Waypoint); }
  INavRoute* GetEditRoute() const { return FNavViewer->GetEditRoute(); }
  void SetEditRoute(INavRoute* Route) { FNavViewer->SetEditRoute(Route); }
  int32_t GetRouteEditMode() const { return FNavViewer->GetRouteEditMode(); }
  void SetRouteEditMode(int32_t Mode) { FNavViewer->SetRouteEditMode(Mode); }
  void SetEditRoutePoint(INavRoutePoint* Point) { FNavViewer->SetEditRoutePoint(Point); }
  void ShowTrack(INavTrack* Track) { FNavViewer->ShowTrack(Track); }
  bool GetTrackReplay() const { return FNavViewer->GetTrackReplay(); }
  void SetTrackReplay(bool Replay) { FNavViewer->SetTrackReplay(Replay); }
  void SetReplayTrack(INavTrack* Track) { FNavViewer->SetReplayTrack(Track); }
  // Both ends of the replay window are passed as given; this class does not check that Start comes
  // before End.
  void SetReplayTime(TDateTime Start, TDateTime End) { FNavViewer->SetReplayTime(Start, End); }
  void SetAnchorPosition(TGeoPoint Position) { FNavViewer->SetAnchorPosition(Position); }
  void SetAnchorRadius(double Metres) { FNavViewer->SetAnchorRadius(Metres); }
  TGeoPoint GetMarkPosition() const { return FNavViewer->GetMarkPosition(); }
  void SetMarkPosition(TGeoPoint Position) { FNavViewer->SetMarkPosition(Position); }
  void SetTime(TDateTime Time) { FNavViewer->SetTime(Time); }
  void SetGRIBSelectedTime(TDateTime Time) { FNavViewer->SetGRIBSelectedTime(Time); }
  TDateTime GetGRIBSelectedTime() const { return FNavViewer->GetGRIBSelectedTime(); }
  void UpdateGRIB() { FNavViewer->UpdateGRIB(); }
  void DeleteDistancePoint(int32_t Id) { FNavViewer->DeleteDistancePoint(Id); }
  void ClearDistancePoints() { FNavViewer->ClearDistancePoints(); }
  // Proc and Data go to the engine as a pair, here and in SetOnNotify; this class stores neither.
  void SetOnViewerEvent(TNavViewerEventProc Proc, void* Data) { FNavViewer->SetOnViewerEvent(Proc, Data); }
  void SetOnNotify(TNavViewerEventProc Proc, void* Data) { FNavViewer->SetOnNotify(Proc, Data); }

 protected:
  // Override of the base control's CreateViewer hook; since FNavViewer starts null and every
  // forwarder dereferences it, the pointer has to be set before any forwarder runs.
  void CreateViewer(uint16_t ViewerMask) override;
  // Takes the same painter and geodetic calibration types as DrawTrackTimeLabels, so track labels
  // can be drawn over a printed page from this hook.
  void DoPrintOverlay(QPainter& Canvas, const QRect& Rect, const IGeodeticCalibration& Calibration) override;
  // Qt calls these two when the widget gains or loses keyboard focus.
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  // The Qt entry point for the keyboard panning and zooming; it receives keys only while the
  // widget has focus.
  void keyPressEvent(QKeyEvent* Event) override;
  // Qt delivers this after the size has changed, so width() and height() already hold the new
  // values.
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // Typed as INavViewer rather than the base engine type, so the navigation calls need no cast.
  INavViewer* FNavViewer = nullptr;  // the same object as FEngine
  // Uses the bit layout of PrintTrackTimes; 0 means no print option is on.
  uint8_t FPrintOptions = 0;
};
