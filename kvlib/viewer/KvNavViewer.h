#pragma once
// The navigation viewer engine: the chart viewer with the navigation layers on top (the boat with
// its vectors, predicted track and distance circles, waypoints, routes and the edited route,
// tracks, distance measuring, the mark, the anchor circle, scale bar, compass needle and GRIB
// fields) and the mouse editing of waypoints and routes. Data objects are borrowed from their
// owners (the program's environment), which keep them alive while the viewer shows them. Made
// by NavViewerCreate, released with ObjectDelete; UI thread only. Units as KvZRC2ChartViewer.h;
// speeds m/s, distances metres, intervals seconds, times UTC TDateTime.

#include "KvZRC2ChartViewer.h"

#include <kvlib/base/KvTypes.h>

#include <QString>

#include <cstdint>

class IGRIBManager;
class INavBoat;
class INavRoute;
class INavRoutePlannerManager;
class INavRoutePoint;
class INavTrack;
class INavTrackDrawList;
class IWaypoint;
class IWaypointDatabase;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;

// Mouse modes (Get/SetMouseMode).
constexpr int32_t NavMouseNormal = 0;
constexpr int32_t NavMouseWaypointEdit = 1;  // click on the chart: new waypoint; drag one: move it
constexpr int32_t NavMouseRouteEdit = 2;     // edits the route of SetEditRoute
constexpr int32_t NavMouseDistance = 3;      // clicks add distance-measuring points

// Mouse states (GetMouseState).
constexpr int32_t NavMouseStateIdle = 0;
constexpr int32_t NavMouseStateDragView = 1;    // the left button drags the view
constexpr int32_t NavMouseStateDragObject = 2;  // a waypoint, route point or distance point moves

// Route edit mode bits (Get/SetRouteEditMode).
constexpr int32_t NavRouteEditAdd = 1;      // a click on the chart appends a point, on a leg inserts one
constexpr int32_t NavRouteEditDelete = 2;   // a click on a point asks to delete it (event 10)
constexpr int32_t NavRouteEditMove = 4;     // points can be dragged
constexpr int32_t NavRouteEditVectors = 8;  // legs show their course and distance

// Route edit hits (GetRouteEditHit): what of the edited route lies under the mouse.
constexpr int32_t NavRouteHitNone = 0;
constexpr int32_t NavRouteHitOtherRoute = 1;  // a point or leg of another visible route
constexpr int32_t NavRouteHitPoint = 2;       // a point of the edited route
constexpr int32_t NavRouteHitLeg = 3;         // a leg of the edited route (a click inserts a point)
constexpr int32_t NavRouteHitAppend = 4;      // empty chart while adding: a click appends a point
constexpr int32_t NavRouteHitDelete = 5;      // a point of the edited route while deleting

// Hit tests IsObjectAtMouseA..J: A a waypoint; B a point of the edited route; C a leg of the
// edited route; D a visible route; E a distance-measuring point; F a track point; G the boat;
// H the mark position; I the anchor; J the scale bar.

// Tracking modes (Get/SetTrackingMode).
constexpr int32_t NavTrackingNone = 0;
constexpr int32_t NavTrackingCentre = 1;     // the boat kept at the tracking point, rotation kept
constexpr int32_t NavTrackingChartUp = 2;    // the boat kept in view, the active chart's own rotation
constexpr int32_t NavTrackingCourseUp = 3;   // course over ground up
constexpr int32_t NavTrackingHeadUp = 4;     // heading up
constexpr int32_t NavTrackingLegUp = 5;      // the course of the active leg up
constexpr int32_t NavTrackingNorthUp = 6;    // north up
constexpr int32_t NavTrackingPolar = 7;      // true wind from below

// Viewer events {Code, Object} (SetOnViewerEvent), raised on the UI thread:
constexpr int32_t NavEventViewChanged = 2;           // the mouse or tracking moved, zoomed or turned the view; nil
constexpr int32_t NavEventWaypointMoving = 6;        // a waypoint follows the mouse; IWaypoint
constexpr int32_t NavEventRoutePointMoved = 7;       // a point of the edited route was dragged; INavRoutePoint
constexpr int32_t NavEventRoutePointAdded = 8;       // a point was appended to the edited route; INavRoutePoint
constexpr int32_t NavEventRoutePointInserted = 9;    // a point was inserted into a leg; INavRoutePoint
constexpr int32_t NavEventRoutePointDelete = 10;     // the user asks to delete this point; INavRoutePoint
constexpr int32_t NavEventRoutePointSelected = 11;   // a point of the edited route was clicked; INavRoutePoint
constexpr int32_t NavEventRouteListChanged = 12;     // route positions changed: lists of routes refill; INavRoute
constexpr int32_t NavEventDistancePointAdded = 13;   // nil
constexpr int32_t NavEventDistancePointMoved = 14;   // nil
constexpr int32_t NavEventDistancePointsChanged = 15;  // deleted or cleared; nil
constexpr int32_t NavEventTrackPointClicked = 16;    // GetTrackAtMouse / GetTrackTimeAtMouse tell which; INavTrack
constexpr int32_t NavEventMarkChanged = 17;          // the mark position was set or cleared; nil
constexpr int32_t NavEventWaypointCreated = 18;      // a click in waypoint mode made it; IWaypoint
constexpr int32_t NavEventWaypointMoved = 20;        // a dragged waypoint was dropped and stored; IWaypoint
constexpr int32_t NavEventWaypointSelected = 22;     // a waypoint was clicked or made; IWaypoint
constexpr int32_t NavEventTrackingChanged = 23;      // the engine left a tracking mode (the user panned); nil
constexpr int32_t NavEventReplayChanged = 24;        // replay track or time changed; nil

// Notifications {Code, Object} (SetOnNotify):
constexpr int32_t NavNotifyChartChosen = 1;      // the active chart (front chart at the centre) changed; IZRC2Chart or nil
constexpr int32_t NavNotifyLogbookEntry = 3;     // a logbook entry mark was clicked; the entry
constexpr int32_t NavNotifyWaypointLink = 7;     // Ctrl+click on a waypoint with a link; IWaypoint
constexpr int32_t NavNotifySetMark = 8;          // middle click: the program sets the mark at the mouse; nil

struct TNavViewerEvent {
  int32_t Code = 0;
  void* Object = nullptr;
};
using TNavViewerEventProc = void (*)(void* Data, const TNavViewerEvent& Event);

// GPS option bits (Get/SetGPSOptions); bit 0 is always set. What each draws at the boat; the
// layers of IMO rings, scaled outline, wind, laylines, vane and current only while the boat has a
// valid fix. Vectors follow the scale info (INavScaleInfo) like the course vector.
constexpr uint32_t NavGPSShow = 0x001;
// Two range rings around the boat at 0.25 and 0.5 nautical miles, solid, each labelled with its
// radius in NM at its top; a ring smaller than 8 pixels or far larger than the view is left out.
constexpr uint32_t NavGPSIMOCircles = 0x002;
// SetDistanceCirclesCount dotted rings, SetDistanceCircles metres apart.
constexpr uint32_t NavGPSDistanceCircles = 0x004;
// The AIS CPA range circle: a dashed red ring around the boat at the CPA range of the boat's AIS
// targets (TNavAISTargets::GetCPARange), within which a target's closest approach is an alarm.
constexpr uint32_t NavGPSAISRing = 0x008;
// The boat at its real size from SetOwnVesselDimensions (placed on the antenna) once its length
// is larger on the screen than the cursor symbol; below that, the cursor symbol.
constexpr uint32_t NavGPSScaledOutline = 0x010;
// The course-over-ground vector with the time ticks of the scale; also the switch under which the
// wind vectors, laylines and wind vane are drawn (the toolbar's vectors toggle hides them all).
constexpr uint32_t NavGPSVectors = 0x020;
// With NavGPSVectors: the true wind as an arrow from the boat towards where the wind blows, and
// the apparent wind likewise (unless NavGPSWindVane shows it), lengths by the scale as for speeds.
constexpr uint32_t NavGPSWindVectors = 0x040;
// With NavGPSVectors: the two laylines at the tack angles (INavData::GetTackPort/Starboard) either
// side of the true wind, as long as the tack's radius, dashed, port red and starboard green: from
// the active route point (the lines on which the boat fetches it) or, with no route running,
// from the boat (the courses it can sail close-hauled).
constexpr uint32_t NavGPSLaylines = 0x080;
// With NavGPSVectors: the apparent wind as a vane of fixed length at the boat pointing to where
// the wind comes from, instead of the apparent wind arrow.
constexpr uint32_t NavGPSWindVane = 0x100;
// The current's set and drift (INavData::GetCurrent: measured, GRIB or manual as the boat takes
// it) as an arrow with two heads from the boat; ten times longer with INavScaleInfo::GetCurrent10x.
constexpr uint32_t NavGPSCurrentVectors = 0x200;
// Ahead on the course over ground, dashed, for three vector lengths past the course vector.
constexpr uint32_t NavGPSPredictedTrack = 0x400;

// Route option bits (Get/SetRouteOptions); a new viewer shows routes without labels.
constexpr uint32_t NavRouteShow = 0x01;          // the visible routes (the edited and active route always)
constexpr uint32_t NavRouteNames = 0x02;         // the route's name above its first point
constexpr uint32_t NavRoutePointNames = 0x04;    // each point's name beside it
constexpr uint32_t NavRouteDistances = 0x08;     // at each point the distance along the route from its
                                                 // first point, in the SetDistanceLargeUnit unit
constexpr uint32_t NavRouteTimeRelative = 0x10;  // time labels as "+h:mm" from the route's start
// Route extra option bits (Get/SetRouteExtraOptions); the others are kept and draw nothing yet.
// Leg information is the leg's true rhumb-line course and its length in the SetDistanceLargeUnit
// unit, written at the middle of the leg. Time labels are each point's ETA of the planned route
// (local time of the GPS clock's offset, "HH:mm", with "MM-dd " on other days than the start's;
// or relative, see NavRouteTimeRelative) on every drawn route that has a plan with times.
constexpr uint32_t NavRouteExtraTimeLabels = 0x01;
// At each point of a route with a plan: its stream (brown, two heads, ten times longer with
// INavScaleInfo::GetCurrent10x) and its wind (blue, towards where it blows) as arrows scaled as
// the boat's vectors; with VectorLabels their speeds in knots at the arrows' tips.
constexpr uint32_t NavRouteExtraVectors = 0x02;
constexpr uint32_t NavRouteExtraVectorLabels = 0x04;
// At each point of a route with a plan whose depth at the ETA is known (a charted depth other than
// 0): a square under it, red where the keel would touch (under-keel clearance below 0), orange
// below one metre, else green; with DepthLabels the depth in metres left of the square.
constexpr uint32_t NavRouteExtraDepths = 0x80;
constexpr uint32_t NavRouteExtraDepthLabels = 0x100;
constexpr uint32_t NavRouteExtraLegInfo = 0x08;        // on the visible routes
constexpr uint32_t NavRouteExtraActiveLegInfo = 0x20;  // on the active route

// The label pictures a view keeps between frames: their bytes (shared label cache, waypoint
// names, AIS targets' labels), and the AIS CPA labels made since the view was created.
struct TViewerLabelStats {
  int64_t Bytes = 0;
  int64_t AISLabelsMade = 0;
};

// AIS option bits (Get/SetAISOptions): the boat's AIS targets (INavBoat::GetAISTargets). A target
// is drawn where it is now (TAISTarget::PositionNow, moved on from its last report), a triangle
// along its heading (its course when it sends none; a circle when it sends neither),
// class B smaller, with its course vector scaled as the boat's; green, red while its CPA is an
// alarm, grey and crossed out once lost (until the list removes it).
constexpr uint32_t NavAISShow = 0x01;
constexpr uint32_t NavAISNames = 0x02;        // its name beside it (the MMSI until a name is heard)
// CPA (large distance unit) and TCPA (min:s) below it, "(?)" after them when the target's speed or
// course was not sent and the CPA assumed one (TAISTarget::MotionUncertain).
constexpr uint32_t NavAISCPALabels = 0x04;
constexpr uint32_t NavAISScaled = 0x08;       // its outline at its real size once larger than the symbol
constexpr uint32_t NavAISHideOwn = 0x10;      // the own transponder's target (!AIVDO) left out
constexpr uint32_t NavAISRangeFilter = 0x20;  // targets beyond TNavAISTargets::GetRangeFilter left out

// Tide option bits. The stations come from the route planner's tide station database, at the
// view's time (SetTime; now while it is 0). Height stations: a blue disc; with labels their name,
// with heights the height above their datum in the depth unit and a rising (▲) or falling (▼)
// mark. The stream layer (no tidal-stream atlas here): the current stations' streams as arrows,
// as long as the stream vectors of the same speed, with their rate as a label.
constexpr uint32_t NavTideShow = 0x01;
constexpr uint32_t NavTideStreams = 0x02;
constexpr uint32_t NavTideStreamLabels = 0x04;
constexpr uint32_t NavTideStations = 0x08;
constexpr uint32_t NavTideStationLabels = 0x10;
constexpr uint32_t NavTideStationHeights = 0x20;

// Waypoint option bits.
constexpr uint32_t NavWaypointShow = 0x01;
constexpr uint32_t NavWaypointNames = 0x02;

// How vectors are scaled. Mode 0: PixelScale m/s per pixel; mode 1: a vector is as long as the
// way made good in TimeLength seconds, with TimeCount ticks on it.
class INavScaleInfo : public IKvObject {
 public:
  virtual int32_t GetMode() const = 0;
  virtual void SetMode(int32_t Mode) = 0;
  virtual double GetPixelScale() const = 0;
  virtual void SetPixelScale(double MetresPerSecondPerPixel) = 0;
  virtual int32_t GetTimeCount() const = 0;
  virtual void SetTimeCount(int32_t Count) = 0;
  virtual double GetTimeLength() const = 0;
  virtual void SetTimeLength(double Seconds) = 0;
  virtual float GetDepthScale() const = 0;
  virtual void SetDepthScale(float Scale) = 0;
  virtual bool GetCurrent10x() const = 0;
  virtual void SetCurrent10x(bool Enlarge) = 0;
  virtual void Assign(const INavScaleInfo& Source) = 0;
};
// Mode 1, one vector per 6 minutes (360 s) with 6 ticks, pixel scale 1/3 kn.
INavScaleInfo* NavScaleInfoCreate();

class INavViewer : public IZRC2ChartViewer {
 public:
  // Engine state and hit tests at the last mouse position.
  virtual bool CanPan() const = 0;    // not while a tracking mode keeps the boat in place
  virtual bool CanZoom() const = 0;   // not while locked at 100 % in a tracking mode
  virtual bool CanTrack() const = 0;  // the boat has a position and the view a calibration
  virtual int32_t GetMouseState() const = 0;
  virtual int32_t GetMouseMode() const = 0;
  virtual void SetMouseMode(int32_t Mode) = 0;
  virtual bool IsObjectAtMouseA() const = 0;
  virtual bool IsObjectAtMouseB() const = 0;
  virtual bool IsObjectAtMouseC() const = 0;
  virtual bool IsObjectAtMouseD() const = 0;
  virtual bool IsObjectAtMouseE() const = 0;
  virtual bool IsObjectAtMouseF() const = 0;
  virtual bool IsObjectAtMouseG() const = 0;
  virtual bool IsObjectAtMouseH() const = 0;
  virtual bool IsObjectAtMouseI() const = 0;
  virtual bool IsObjectAtMouseJ() const = 0;
  virtual IWaypoint* GetWaypointAtMouse() const = 0;
  // The planned route of a visible (or the edited) route under the mouse.
  virtual INavRoute* GetRouteAtMouse() const = 0;
  virtual INavRoutePoint* GetRoutePointAtMouse() const = 0;
  virtual int32_t GetRouteEditHit() const = 0;
  virtual INavTrack* GetTrackAtMouse() const = 0;
  virtual TDateTime GetTrackTimeAtMouse() const = 0;
  // The id of the distance point under the mouse, -1 when none.
  virtual int32_t GetDistancePointAtMouse() const = 0;

  // Tracking.
  virtual bool IsTrackingActive() const = 0;
  virtual int32_t GetTrackingMode() const = 0;
  virtual void SetTrackingMode(int32_t Mode) = 0;
  // Where the boat is kept, as fractions of the view's width and height.
  virtual void GetTrackingPoint(float& X, float& Y) const = 0;
  virtual void SetTrackingPoint(float X, float Y) = 0;
  // The tracked boat's position in map coordinates of the view's calibration; false when none.
  virtual bool GetTrackingPixel(TGeoMapPoint& Point) const = 0;
  virtual bool GetAutoCursor() const = 0;
  virtual void SetAutoCursor(bool Auto) = 0;
  virtual bool GetLockAt100() const = 0;
  virtual void SetLockAt100(bool Lock) = 0;
  // Applies tracking (position, rotation, 100 % lock) and redraws.
  virtual void UpdateView() = 0;
  virtual void SetFocused(bool Focused) = 0;

  // Display option words.
  virtual uint32_t GetGPSOptions() const = 0;
  virtual void SetGPSOptions(uint32_t Options) = 0;
  virtual uint32_t GetAISOptions() const = 0;
  virtual void SetAISOptions(uint32_t Options) = 0;  // NavAIS… bits
  // What the view keeps of label pictures between frames, for watching that it stays bounded.
  virtual TViewerLabelStats GetLabelStats() const = 0;
  virtual uint32_t GetGRIBOptions() const = 0;
  virtual void SetGRIBOptions(uint32_t Options) = 0;
  virtual int32_t GetGRIBIsobarInterval() const = 0;  // Pa
  virtual void SetGRIBIsobarInterval(int32_t Pascal) = 0;
  virtual uint32_t GetRouteOptions() const = 0;
  virtual void SetRouteOptions(uint32_t Options) = 0;
  virtual uint32_t GetRouteExtraOptions() const = 0;
  virtual void SetRouteExtraOptions(uint32_t Options) = 0;
  virtual uint32_t GetTideOptions() const = 0;
  virtual void SetTideOptions(uint32_t Options) = 0;
  virtual uint32_t GetWaypointOptions() const = 0;
  virtual void SetWaypointOptions(uint32_t Options) = 0;
  virtual void GetScaleInfo(INavScaleInfo& Info) const = 0;
  virtual void SetScaleInfo(const INavScaleInfo& Info) = 0;

  // Display switches and values. TrackActive: the boat's current track, drawn like the visible
  // tracks (and hidden with them); ActiveLogbook: a mark at every visible logbook entry of the
  // boat's logbook that has a position (a click on one notifies NavNotifyLogbookEntry).
  virtual bool GetShowBearingLine() const = 0;
  virtual void SetShowBearingLine(bool Show) = 0;
  virtual bool GetShowCompassNeedle() const = 0;
  virtual void SetShowCompassNeedle(bool Show) = 0;
  virtual bool GetShowScaleBar() const = 0;
  virtual void SetShowScaleBar(bool Show) = 0;
  virtual bool GetShowTrackActive() const = 0;
  virtual void SetShowTrackActive(bool Show) = 0;
  virtual bool GetShowTrackNames() const = 0;
  virtual void SetShowTrackNames(bool Show) = 0;
  virtual uint8_t GetShowVisibleTracks() const = 0;
  virtual void SetShowVisibleTracks(uint8_t Show) = 0;
  virtual bool GetShowActiveLogbook() const = 0;
  virtual void SetShowActiveLogbook(bool Show) = 0;
  virtual bool GetShowAnchorGuard() const = 0;
  virtual void SetShowAnchorGuard(bool Show) = 0;
  virtual double GetCursorScale() const = 0;  // 0.8 .. 2.0
  virtual void SetCursorScale(double Scale) = 0;
  virtual float GetDistanceCircles() const = 0;  // metres between circles
  virtual void SetDistanceCircles(float Metres) = 0;
  virtual int32_t GetDistanceCirclesCount() const = 0;
  virtual void SetDistanceCirclesCount(int32_t Count) = 0;
  virtual int32_t GetTrackPointInterval() const = 0;  // seconds between ticks on tracks
  virtual void SetTrackPointInterval(int32_t Seconds) = 0;
  virtual int32_t GetTrackTimeInterval() const = 0;  // seconds between time labels on tracks
  virtual void SetTrackTimeInterval(int32_t Seconds) = 0;
  virtual void SetGPSFixColor(uint32_t Color) = 0;
  virtual void SetGPSNoFixColor(uint32_t Color) = 0;
  // KvUnitConvert unit codes for the texts the viewer draws.
  virtual void SetDepthUnit(int32_t Unit) = 0;
  virtual void SetDistanceLargeUnit(int32_t Unit) = 0;
  virtual void SetDistanceSmallUnit(int32_t Unit) = 0;
  virtual void SetSpeedUnit(int32_t Unit) = 0;
  // Metres from the GPS antenna to bow, stern, port and starboard.
  virtual void SetOwnVesselDimensions(double A, double B, double C, double D) = 0;
  virtual void SetPanelWidth(int32_t Pixels) = 0;
  virtual void SetViewFlag(int32_t Flag, bool Value) = 0;

  // Data sources (borrowed). Reserved1 and Reserved3 must be nullptr, Reserved2 0.
  virtual void SetDataSources(IWaypointManager* Waypoints, IWaypointDatabase* UserDatabase, INavBoat* Boat,
                              INavRoutePlannerManager* Routes, IGRIBManager* GRIB, IKvObject* Reserved1,
                              int32_t Reserved2, IKvObject* Reserved3) = 0;
  virtual void SetVisibleRoutes(IWaypointRouteList* Routes) = 0;
  virtual void SetVisibleTracks(INavTrackDrawList* Tracks) = 0;
  virtual void SetVisibleWaypoints(IWaypointList* Waypoints) = 0;
  virtual IWaypoint* GetSelectedWaypoint() const = 0;
  virtual void SetSelectedWaypoint(IWaypoint* Waypoint) = 0;
  virtual INavRoute* GetEditRoute() const = 0;
  virtual void SetEditRoute(INavRoute* Route) = 0;
  virtual int32_t GetRouteEditMode() const = 0;
  virtual void SetRouteEditMode(int32_t Mode) = 0;
  virtual void SetEditRoutePoint(INavRoutePoint* Point) = 0;
  // Centres the view on Track.
  virtual void ShowTrack(INavTrack* Track) = 0;
  virtual bool GetTrackReplay() const = 0;
  virtual void SetTrackReplay(bool Replay) = 0;
  virtual void SetReplayTrack(INavTrack* Track) = 0;
  // The replay track is drawn from the boat's place at Start to its place at End, which is marked;
  // 0 leaves that end open.
  virtual void SetReplayTime(TDateTime Start, TDateTime End) = 0;
  virtual void SetAnchorPosition(TGeoPoint Position) = 0;
  virtual void SetAnchorRadius(double Metres) = 0;
  // (0, 0) = no mark.
  virtual TGeoPoint GetMarkPosition() const = 0;
  virtual void SetMarkPosition(TGeoPoint Position) = 0;
  virtual void SetTime(TDateTime Time) = 0;
  // The GRIB fields' time; 0 = the viewer's time.
  virtual void SetGRIBSelectedTime(TDateTime Time) = 0;
  virtual TDateTime GetGRIBSelectedTime() const = 0;
  virtual void UpdateGRIB() = 0;
  virtual void DeleteDistancePoint(int32_t Id) = 0;
  virtual void ClearDistancePoints() = 0;

  // Print support.
  virtual INavTrackDrawList* GetVisibleTracks() const = 0;
  virtual INavBoat* GetBoat() const = 0;

  virtual void SetOnViewerEvent(TNavViewerEventProc Proc, void* Data) = 0;
  virtual void SetOnNotify(TNavViewerEventProc Proc, void* Data) = 0;
};

INavViewer* NavViewerCreate(QObject* Window, uint16_t ViewerMask);

// Time marks along a track every Interval seconds of local time (TDateTime days): the first mark
// from LocalStart on (a daily interval marks noons), and a mark's text, "HH:mm", or with the date
// at midnight and for daily marks.
TDateTime NavTrackFirstMark(TDateTime LocalStart, int32_t Interval);
QString NavTrackMarkText(TDateTime LocalTime, int32_t Interval);

// The boat cursor of every viewer: a polygon in pixels, Y down, bow up, scaled by the viewer's
// cursor scale. Count points (at least 3; fewer restore the built-in shape).
void SetCursorBoat(const TViewerPixel* Points, int32_t Count);
