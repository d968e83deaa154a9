#pragma once
// Route planning and following. The planner manager keeps one planned route (INavRoute) for every
// stored route of the waypoint manager, in step with it through its change listener, and holds
// the passage plan of each point (speed, wind, stream, depths, tide) in its own plan file. A
// router (INavRouter) follows a planned route from the boat's position. UI thread only.
// Units: radians (courses clockwise from true north in [0, 2π)), metres, m/s, seconds for
// durations, UTC TDateTime for times (0 = none). Legs are rhumb lines on WGS 84.
//
// What has no source here, and is therefore "not available" (the getters return false), never a
// guessed number: wind and stream from GRIB files are available only where an active field covers
// the point at its time; the tide height and the stream of the tide station database only where
// the manager has a database and a station for the point (for a stream, the nearest current
// station that gives flood and ebb directions).
//
// A leg with a polar diagram (one of the manager's polar folder) and a known wind sails at the
// diagram's speed for the leg's true wind angle, taken from its course: closer to the wind than
// the best windward angle (or further off than the best leeward one) it tacks (gybes) and makes
// the tacks' speed along the leg. Its wind is the wind where the leg ends at its ETA; as the ETA
// depends on the speed, a GRIB wind is sampled again at the new ETA a few times.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <cstdint>

class IGRIBManager;
class IPolarDiagramList;
class INavRoute;
class INavRoutePlannerManager;
class INavRoutePoint;
class INavRouter;
class ITideStationDatabase;

// A speed with a direction. Wind: where it comes FROM; stream and current: where it flows TO.
struct TNavVector {
  double Speed = 0;      // m/s
  double Direction = 0;  // radians

  bool operator==(const TNavVector&) const = default;
};

// Data sources of a planned route.
constexpr int32_t NavWindSourceNone = 0;
constexpr int32_t NavWindSourceManual = 1;
constexpr int32_t NavWindSourceGRIB = 2;
constexpr int32_t NavStreamSourceNone = 0;
constexpr int32_t NavStreamSourceManual = 1;
constexpr int32_t NavStreamSourceGRIB = 2;
constexpr int32_t NavStreamSourceTideDatabase = 3;  // the manager's tide station database
constexpr int32_t NavTideSourceNone = 0;
constexpr int32_t NavTideSourceDatabase = 1;  // the manager's tide station database

// How far a tide station may lie from a new route point (height) or a leg's middle (stream) to be
// taken for it, metres: ten nautical miles.
constexpr double NavTideStationRadius = 10 * 1852.0;

// Router changed flags, handed to TNavRouterChanged and returned by INavRouter::Update.
constexpr uint32_t NavRouterActivePointChanged = 1;
constexpr uint32_t NavRouterDirectionChanged = 2;

// Router callbacks, called on the UI thread from inside INavRouter::Update and the router's
// setters. Passed: the boat left the radius of Point (or passed its bisector) and the router
// moved on; Reached: the boat entered the radius of Point.
using TNavRouterChanged = void (*)(void* Data, INavRouter* Router, uint32_t Flags);
using TNavRoutePointEvent = void (*)(void* Data, INavRouter* Router, INavRoutePoint* Point);

// One point of a planned route with the passage plan of the leg that ENDS at it (in sailing
// direction; the start point has no leg: distance 0, no course, TTG 0, its ETA the start time).
// Owned by its route; valid while its stored point exists (GetPoint hands out the current ones).
class INavRoutePoint : public IKvObject {
 public:
  virtual INavRoute* GetRoute() const = 0;
  // Index in the stored route (0 = its first point, whatever the direction).
  virtual int32_t GetIndex() const = 0;
  // The stored point; nullptr for the point of a go-to route.
  virtual IWaypointRoutePoint* GetWaypoint() const = 0;
  virtual const KvString* GetName() const = 0;
  virtual void SetName(KvStrView Name, IKvError*& Error) = 0;
  virtual TWaypointPosition GetPosition() const = 0;
  // Moves the stored point (or its waypoint); the plan is recalculated.
  virtual void SetPosition(const TWaypointPosition& Position, IKvError*& Error) = 0;
  // Arrival radius in metres (the stored point's), greater than 0.
  virtual double GetRadius() const = 0;
  virtual void SetRadius(double Radius, IKvError*& Error) = 0;
  // Along the stored route from its first point (geodesics), as IWaypointRoutePoint::GetDistance.
  virtual double GetDistance() const = 0;
  // The leg ending here: rhumb-line length and course; false (no course) for the start point.
  virtual double GetLegDistance() const = 0;
  virtual bool GetCourse(double& Course) const = 0;
  // Heading to steer on the leg ending here: the course corrected for the leg's stream. False for
  // the start point and when the stream is stronger across the leg than the boat is fast.
  virtual bool GetCTS(double& CTS) const = 0;
  // Planned speed through the water on the leg ending here, m/s: the polar diagram's when the leg
  // has one and a known wind (IsSpeedFromPolar), else the speed set, else the standard speed.
  virtual double GetSpeed() const = 0;
  virtual bool IsSpeedFromPolar() const = 0;
  virtual void SetSpeed(double Speed, IKvError*& Error) = 0;
  // Speed over ground along the leg with the stream counted; false when unreachable.
  virtual bool GetSOG(double& SOG) const = 0;
  // Wind and stream at the point as the route's sources give them; the manual values are kept
  // whatever the source. Directions are reduced to [0, 2π). The stream is the leg's, taken at the
  // point at the time the leg begins; the wind is taken at the point at its ETA. A GRIB stream
  // that is not available counts as no stream in the plan.
  virtual bool GetWind(TNavVector& Wind) const = 0;
  virtual bool GetStream(TNavVector& Stream) const = 0;
  virtual TNavVector GetManualWind() const = 0;
  virtual TNavVector GetManualStream() const = 0;
  virtual void SetWindDirection(double Direction) = 0;
  virtual void SetWindSpeed(double Speed) = 0;
  virtual void SetStreamDirection(double Direction) = 0;
  virtual void SetStreamRate(double Rate) = 0;
  // Charted depth at lowest astronomical tide, metres (negative: dries); NaN while none is
  // entered, which SetDepthLAT(NaN) also makes again. Infinities are ignored.
  virtual double GetDepthLAT() const = 0;
  virtual void SetDepthLAT(double Depth) = 0;
  // Tide height at the ETA from the point's station: the station's height at the ETA less the
  // point's time offset, times the point's scale; metres above the station's datum (taken as the
  // chart's LAT). False without tide source 1, database, station or ETA.
  virtual bool GetTideHeight(double& Height) const = 0;
  // Depth at the ETA: LAT depth + tide height + the manager's wind surge; false without a LAT
  // depth. With tide source none
  // the tide is not counted (the LAT depth is the charted lower bound); with the tide database
  // chosen it is available only where the tide height is.
  virtual bool GetDepth(double& Depth) const = 0;
  // Under-keel clearance: depth − the manager's standard draught.
  virtual bool GetUKC(double& UKC) const = 0;
  virtual const TGUID& GetTideStation() const = 0;
  virtual void SetTideStation(const TGUID& Station) = 0;
  // Seconds added to the station's times, and the factor on its heights (0.01..10).
  virtual int32_t GetTideOffset() const = 0;
  virtual void SetTideOffset(int32_t Seconds) = 0;
  virtual double GetTideScale() const = 0;
  virtual void SetTideScale(double Scale) = 0;
  virtual const TGUID& GetPolarDiagramGUID() const = 0;
  virtual void SetPolarDiagramGUID(const TGUID& Guid) = 0;
  // Time on the leg ending here, seconds; 0 for the start point and an unreachable leg.
  virtual double GetTTG() const = 0;
  // Arrival time; 0 when unreachable (or when the route has no times, INavRoute::IsETAUndefined).
  virtual TDateTime GetETA() const = 0;
  // Fuel used on the leg ending here, litres, from the manager's fuel flow; 0 when unreachable.
  virtual double GetFuel() const = 0;
};

// A planned route: the stored route's points with their passage plan, in the stored order;
// "next" and "previous" follow the sailing direction. Owned by its manager (a go-to route by
// whoever made it). Setters recalculate the plan at once; Calculate does it on demand (after
// GRIB files or the settings changed).
class INavRoute : public IKvObject {
 public:
  virtual INavRoutePlannerManager* GetManager() const = 0;
  // nullptr for a go-to route.
  virtual IWaypointRoute* GetStoredRoute() const = 0;
  // The stored route's name; for a go-to route the target's name.
  virtual const KvString* GetName() const = 0;
  // The name under which the plan is listed in a data file: the stored route's GUID as text.
  virtual const KvString* GetEntryName() const = 0;
  virtual bool IsGoToRoute() const = 0;
  // A route of a read-only database: its points cannot be edited.
  virtual bool IsEditBlocked() const = 0;

  virtual int32_t GetPointCount() const = 0;
  // Stored order; nullptr out of range.
  virtual INavRoutePoint* GetPoint(int32_t Index) const = 0;
  virtual INavRoutePoint* FindPoint(const IWaypointRoutePoint* Point) const = 0;
  virtual int32_t IndexOf(const INavRoutePoint* Point) const = 0;
  // In sailing direction; nullptr for an empty route or at the ends.
  virtual INavRoutePoint* GetFirstPoint() const = 0;
  virtual INavRoutePoint* GetLastPoint() const = 0;
  virtual INavRoutePoint* GetNextPoint(const INavRoutePoint* Point) const = 0;
  virtual INavRoutePoint* GetPrevPoint(const INavRoutePoint* Point) const = 0;
  // Indices of the points after and before the router's active point, -1 when none.
  virtual int32_t GetNextPointIndex() const = 0;
  virtual int32_t GetPrevPointIndex() const = 0;
  // The router's active point, -1 without router or active point.
  virtual int32_t GetActivePointIndex() const = 0;
  // Index of the first point in sailing direction, -1 for an empty route.
  virtual int32_t GetStartPointIndex() const = 0;

  // Appends a point to the stored route (and so to the plan).
  virtual INavRoutePoint* AddPoint(const TWaypointPosition& Position, double Radius, IKvError*& Error) = 0;
  // Deletes the point from the stored route (and so from the plan).
  virtual void DeletePoint(INavRoutePoint* Point, IKvError*& Error) = 0;

  virtual bool IsDirectionNormal() const = 0;
  // Prefer INavRouter::SetDirectionNormal on a followed route: it also moves the active point.
  virtual void SetDirectionNormal(bool Normal) = 0;
  // Planned start (UTC). Set to 0, the plan starts now: GetStartTime then gives the time the last
  // calculation started from, and the time now before the first.
  virtual TDateTime GetStartTime() const = 0;
  virtual void SetStartTime(TDateTime Time) = 0;
  // True when no ETAs are computed (a route without points); otherwise an ETA of 0 means
  // "unreachable" (a leg the boat cannot make against the stream, or one at speed 0).
  virtual bool IsETAUndefined() const = 0;
  virtual int32_t GetWindSource() const = 0;
  virtual void SetWindSource(int32_t Source) = 0;
  virtual int32_t GetStreamSource() const = 0;
  virtual void SetStreamSource(int32_t Source) = 0;
  virtual int32_t GetTideSource() const = 0;
  virtual void SetTideSource(int32_t Source) = 0;

  // Recomputes the passage plan from the plan time: the router's time while it follows the route
  // (its ETAs count from the active point), else the start time (now when 0).
  virtual void Calculate() = 0;
  // Sums from the start point to the last, metres and seconds.
  virtual double GetTotalDistance() const = 0;
  virtual double GetTotalTTG() const = 0;

  // The router that follows the route, set by the router itself; nullptr when none.
  virtual INavRouter* GetRouter() const = 0;
  virtual void SetRouter(INavRouter* Router) = 0;
};

// Follows a planned route from the boat's position: active point, arrival inside its radius,
// automatic advance, direction and the navigation values. Released with ObjectDelete, which
// detaches it from its route. Every value getter returns false when it is not available (no
// position, no active point, no speed).
class INavRouter : public IKvObject {
 public:
  virtual INavRoute* GetRoute() const = 0;
  virtual INavRoutePoint* GetActivePoint() const = 0;
  // nullptr clears it; a point of another route is ignored. Raises the changed callback.
  virtual void SetActivePoint(INavRoutePoint* Point) = 0;
  virtual bool GetAutomatic() const = 0;
  virtual void SetAutomatic(bool Automatic) = 0;
  virtual bool IsDirectionNormal() const = 0;
  // Turns the route: the active point becomes the next one in the new direction.
  virtual void SetDirectionNormal(bool Normal) = 0;

  // The boat's state, given before Update: position (radians), whether it is known, speed and
  // course over ground (NaN when they are not known).
  virtual void SetBoatState(double Latitude, double Longitude, bool Valid, double SOG, double COG) = 0;
  // Advances the route from the boat's state at Now (UTC; 0 = the system clock): arrival,
  // passing, automatic advance, distance sailed; then recalculates the plan. Returns and adds to
  // Changes the NavRouter* flags raised.
  virtual uint32_t Update(uint32_t& Changes, TDateTime Now) = 0;
  uint32_t Update(TDateTime Now) {
    uint32_t Changes = 0;
    return Update(Changes, Now);
  }
  // Time the plan is computed for instead of now (time control); 0 = now.
  virtual TDateTime GetPlanTime() const = 0;
  virtual void SetPlanTime(TDateTime Time) = 0;

  virtual TDateTime GetStartTime() const = 0;
  virtual void SetStartTime(TDateTime Time) = 0;
  // Distance sailed since the start, metres.
  virtual bool GetDOG(double& DOG) const = 0;
  virtual void SetDOG(double DOG) = 0;
  // Rhumb distance from the boat to the active point, and on to the last point.
  virtual bool GetDTG(double& DTG) const = 0;
  virtual bool GetDTGTotal(double& DTG) const = 0;
  // Rhumb course from the boat to the active point.
  virtual bool GetCTS(double& CTS) const = 0;
  // Velocity made good towards the active point (negative: moving away), m/s.
  virtual bool GetVMG(double& VMG) const = 0;
  // Arrival at the active point (from the VMG, else the plan).
  virtual bool GetETA(TDateTime& ETA) const = 0;
  // Cross-track error on the leg to the active point: XTE in metres, positive when the boat is
  // to starboard of the track; Position = XTE / (Width / 2), −1 on the port edge of the corridor
  // and +1 on its starboard edge (beyond ±1 outside); Width = the corridor's full width in metres
  // (twice the active point's XTE limit).
  virtual bool GetXTE(double& XTE, double& Position, double& Width) const = 0;
};

// Keeps the planned routes of a waypoint manager. Released with ObjectDelete before the waypoint
// and GRIB managers it was given.
class INavRoutePlannerManager : public IKvObject {
 public:
  virtual IWaypointManager* GetWaypointManager() const = 0;
  virtual int32_t GetCount() const = 0;
  virtual INavRoute* GetRoute(int32_t Index) const = 0;
  virtual INavRoute* FindRoute(const IWaypointRoute* Route) const = 0;
  virtual int32_t FindRouteIndex(const IWaypointRoute* Route) const = 0;
  // The plan of a stored route, made at once when the manager has not seen the route yet (a route
  // added while its database holds back its announcements); Error for a route of another manager.
  virtual INavRoute* AddRoute(IWaypointRoute* Route, IKvError*& Error) = 0;
  // Forgets the plan of Route and its values in the plan file, before the stored route is deleted.
  // The plan object stays valid (empty) for a router that still points at it.
  virtual void DeleteRoute(const IWaypointRoute* Route, IKvError*& Error) = 0;
  // A route straight to Waypoint, with no stored route; the caller releases it (after its router).
  virtual INavRoute* CreateGoToRoute(IWaypoint* Waypoint, IKvError*& Error) = 0;

  // Speed through the water of points without a speed of their own, m/s.
  virtual double GetStandardSpeed() const = 0;
  virtual void SetStandardSpeed(double Speed) = 0;
  virtual double GetStandardDraught() const = 0;
  virtual void SetStandardDraught(double Draught) = 0;
  // Fuel flow, litres per hour.
  virtual double GetStandardFuelFlow() const = 0;
  virtual void SetStandardFuelFlow(double Flow) = 0;
  // Extra water level from the wind, metres, added to every depth.
  virtual double GetWindSurge() const = 0;
  virtual void SetWindSurge(double Surge) = 0;

  // The tide station database of tide source 1 and stream source 3, borrowed; nullptr: none. Set,
  // every route is recalculated; points added from then on get the nearest height station within
  // NavTideStationRadius.
  virtual ITideStationDatabase* GetTideStationDatabase() const = 0;
  virtual void SetTideStationDatabase(ITideStationDatabase* Database) = 0;

  // Recalculates every planned route.
  virtual void CalculateAll() = 0;
  // The polar diagrams that legs name by GUID: the files of the polar folder (a persistent
  // manager starts with "Polars" in the user data folder, an in-memory one with none). Setting
  // the folder reads it; refreshing reads it again when its files changed. Both recalculate.
  virtual const IPolarDiagramList* GetPolarDiagrams() const = 0;
  virtual void SetPolarFolder(KvStrView Folder) = 0;
  virtual bool RefreshPolarDiagrams() = 0;
  // Writes the plan file (every change is written at once; this reports a failure to do so).
  virtual void Save(IKvError*& Error) = 0;
};

// WaypointManager and GRIBManager are borrowed (GRIB may be nullptr: no GRIB source). Object1 and
// Object2 must be nullptr. FileName: the plan file; "" = "RoutePlans.db" in the user data folder.
// Flags: NavPlannerPersistent keeps the plans in that file, 0 in memory only.
constexpr uint8_t NavPlannerPersistent = 1;
INavRoutePlannerManager* NavRoutePlannerManagerCreate(IWaypointManager* WaypointManager, IKvObject* Object1,
                                                      IGRIBManager* GRIBManager, IKvObject* Object2, KvStrView FileName,
                                                      uint8_t Flags);

// A router of Route (which it registers with, INavRoute::SetRouter). Options must be 0; StartTime
// 0 = now. The callbacks may be nullptr. The caller releases it before the route.
INavRouter* NavRouterCreate(INavRoute* Route, int32_t Options, TDateTime StartTime, TNavRouterChanged Changed,
                            void* ChangedData, TNavRoutePointEvent Passed, void* PassedData,
                            TNavRoutePointEvent Reached, void* ReachedData);

// Defaults of new planned points and routes, for the whole engine. Radius: metres > 0 (100);
// current and wind: manual values; options: the source of new routes (current 0..3, wind 0..2,
// tide 0..1); LAT depth: metres, NaN for none; polar: GUID or null.
double GetDefaultRadius(IKvError*& Error);
void SetDefaultRadius(double Radius);
void GetDefaultCurrent(TNavVector& Current);
void SetDefaultCurrent(double Speed, double Direction);
int32_t GetDefaultCurrentOptions();
void SetDefaultCurrentOptions(int32_t Options);
void GetDefaultWind(TNavVector& Wind);
void SetDefaultWind(double Speed, double Direction);
int32_t GetDefaultWindOptions();
void SetDefaultWindOptions(int32_t Options);
double GetDefaultDepthLAT();
void SetDefaultDepthLAT(double Depth);
int32_t GetDefaultTideHeightOptions();
void SetDefaultTideHeightOptions(int32_t Options);
TGUID GetDefaultPolar();
void SetDefaultPolar(const TGUID& Guid);
