#pragma once
// Engine-internal: the objects behind the route planning interfaces. A planned point mirrors one
// stored route point (or, on a go-to route, one waypoint) and holds its passage values and the
// plan computed for the leg ending at it. Points and routes whose stored original disappears are
// kept alive (dead) until the manager goes, so that a router's pointer never dangles.

#include "KvNavRoute.h"
#include "KvPolarDiagram.h"

#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/geo/KvGeodesic.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IPolarDiagram;
class TNavRouteImpl;
class TNavRouterImpl;
class TNavPlannerManager;
class TNavPlanStore;
struct TNavPlanRecord;

// The passage values the user gives a point; what the plan file keeps.
struct TNavPointValues {
  bool SpeedSet = false;
  double Speed = 0;
  TNavVector Wind;
  TNavVector Stream;
  double DepthLAT = 0;
  TGUID TideStation;
  int32_t TideOffset = 0;
  double TideScale = 1;
  TGUID Polar;
  double Radius = 0;  // go-to points only; stored points keep their radius in the stored route
};

// What Calculate derives for the leg ending at a point.
struct TNavLegPlan {
  double Distance = 0;
  bool HasCourse = false;
  double Course = 0;
  bool HasCTS = false;
  double CTS = 0;
  bool HasSOG = false;
  double SOG = 0;
  double TTG = 0;
  TDateTime ETA = 0;
  double Fuel = 0;
  bool HasWind = false;
  TNavVector Wind;
  bool HasStream = false;
  TNavVector Stream;
  bool PolarSpeed = false;  // Speed came from the leg's polar diagram
  double Speed = 0;
};

// Shared by the planner's and the router's units.
// Angle reduced to [0, 2π); 0 for a non-finite one.
double NavReduce0(double Angle);
// Where and when the plan of the router's route starts: the boat (or the start of its leg) on its
// way to the active point, whose index ActiveIndex gets; false without an active point.
bool NavRouterPlanBasis(const INavRouter* Router, TGeoPoint& Position, TDateTime& Time, int32_t& ActiveIndex);
// Seconds from the boat to the active point at its velocity made good, when the route is planned
// for now and the boat makes way to that point; the first leg of the plan takes it.
std::optional<double> NavRouterLiveSecondsToActive(const INavRouter* Router);

class TNavRoutePointImpl final : public INavRoutePoint {
 public:
  TNavRoutePointImpl(TNavRouteImpl* Route, IWaypointRoutePoint* Stored, IWaypoint* Target,
                     const TNavPointValues& Values);

  INavRoute* GetRoute() const override;
  int32_t GetIndex() const override;
  IWaypointRoutePoint* GetWaypoint() const override { return FStored; }
  const KvString* GetName() const override;
  void SetName(KvStrView Name, IKvError*& Error) override;
  TWaypointPosition GetPosition() const override;
  void SetPosition(const TWaypointPosition& Position, IKvError*& Error) override;
  double GetRadius() const override;
  void SetRadius(double Radius, IKvError*& Error) override;
  double GetDistance() const override;
  double GetLegDistance() const override { return FPlan.Distance; }
  bool GetCourse(double& Course) const override;
  bool GetCTS(double& CTS) const override;
  double GetSpeed() const override;
  bool IsSpeedFromPolar() const override { return FPlan.PolarSpeed; }
  void SetSpeed(double Speed, IKvError*& Error) override;
  bool GetSOG(double& SOG) const override;
  bool GetWind(TNavVector& Wind) const override;
  bool GetStream(TNavVector& Stream) const override;
  TNavVector GetManualWind() const override { return FValues.Wind; }
  TNavVector GetManualStream() const override { return FValues.Stream; }
  void SetWindDirection(double Direction) override;
  void SetWindSpeed(double Speed) override;
  void SetStreamDirection(double Direction) override;
  void SetStreamRate(double Rate) override;
  double GetDepthLAT() const override { return FValues.DepthLAT; }
  void SetDepthLAT(double Depth) override;
  bool GetTideHeight(double& Height) const override;
  bool GetDepth(double& Depth) const override;
  bool GetUKC(double& UKC) const override;
  const TGUID& GetTideStation() const override { return FValues.TideStation; }
  void SetTideStation(const TGUID& Station) override;
  int32_t GetTideOffset() const override { return FValues.TideOffset; }
  void SetTideOffset(int32_t Seconds) override;
  double GetTideScale() const override { return FValues.TideScale; }
  void SetTideScale(double Scale) override;
  const TGUID& GetPolarDiagramGUID() const override { return FValues.Polar; }
  void SetPolarDiagramGUID(const TGUID& Guid) override;
  double GetTTG() const override { return FPlan.TTG; }
  TDateTime GetETA() const override { return FPlan.ETA; }
  double GetFuel() const override { return FPlan.Fuel; }

  TGeoPoint Geo() const;
  bool Alive() const { return FRoute != nullptr; }
  // Stores the changed values and recalculates the route.
  void ValuesChanged();

  TNavRouteImpl* FRoute;
  IWaypointRoutePoint* FStored;  // nullptr on a go-to route and once dead
  IWaypoint* FTarget;            // the go-to target
  TNavPointValues FValues;
  TNavLegPlan FPlan;
  // The rhumb line of the leg to this point with the ends it was worked out for: every change of
  // a value recalculates the whole route, mostly with the same legs.
  struct TLegLine {
    TGeoPoint From{std::numeric_limits<double>::quiet_NaN(), 0};
    TGeoPoint To;
    std::optional<TGeoInverse> Line;
  };
  TLegLine FLegLine;
  int32_t FIndex = 0;  // in the route's list, kept by SyncPoints
  mutable KvString FNameCache;
};

class TNavRouteImpl final : public INavRoute {
 public:
  TNavRouteImpl(TNavPlannerManager* Manager, IWaypointRoute* Stored, IWaypoint* GoToTarget);
  ~TNavRouteImpl() override;

  INavRoutePlannerManager* GetManager() const override;
  IWaypointRoute* GetStoredRoute() const override { return FStored; }
  const KvString* GetName() const override;
  const KvString* GetEntryName() const override { return &FEntryName; }
  bool IsGoToRoute() const override { return FGoTo != nullptr; }
  bool IsEditBlocked() const override;
  int32_t GetPointCount() const override { return static_cast<int32_t>(FPoints.size()); }
  INavRoutePoint* GetPoint(int32_t Index) const override;
  INavRoutePoint* FindPoint(const IWaypointRoutePoint* Point) const override;
  int32_t IndexOf(const INavRoutePoint* Point) const override;
  INavRoutePoint* GetFirstPoint() const override;
  INavRoutePoint* GetLastPoint() const override;
  INavRoutePoint* GetNextPoint(const INavRoutePoint* Point) const override;
  INavRoutePoint* GetPrevPoint(const INavRoutePoint* Point) const override;
  int32_t GetNextPointIndex() const override;
  int32_t GetPrevPointIndex() const override;
  int32_t GetActivePointIndex() const override;
  int32_t GetStartPointIndex() const override;
  INavRoutePoint* AddPoint(const TWaypointPosition& Position, double Radius, IKvError*& Error) override;
  void DeletePoint(INavRoutePoint* Point, IKvError*& Error) override;
  bool IsDirectionNormal() const override { return FNormal; }
  void SetDirectionNormal(bool Normal) override;
  TDateTime GetStartTime() const override;
  void SetStartTime(TDateTime Time) override;
  bool IsETAUndefined() const override { return FPoints.empty(); }
  int32_t GetWindSource() const override { return FWindSource; }
  void SetWindSource(int32_t Source) override;
  int32_t GetStreamSource() const override { return FStreamSource; }
  void SetStreamSource(int32_t Source) override;
  int32_t GetTideSource() const override { return FTideSource; }
  void SetTideSource(int32_t Source) override;
  void Calculate() override;
  double GetTotalDistance() const override;
  double GetTotalTTG() const override;
  INavRouter* GetRouter() const override { return FRouter; }
  void SetRouter(INavRouter* Router) override { FRouter = Router; }

  // Index of Point in sailing order steps: +1 normal, -1 reversed.
  int32_t Step() const { return FNormal ? 1 : -1; }
  // Brings the points in line with the stored route; new points take Values (from the plan
  // file) when given, else the defaults.
  void SyncPoints(const std::map<int32_t, TNavPointValues>* Loaded = nullptr);
  void Kill();
  void SettingsChanged();
  // The wind of the leg ending at P, from the route's wind source, at Here and When.
  bool LegWind(const TNavRoutePointImpl& P, const TGeoPoint& Here, TDateTime When, TNavVector& Wind) const;
  // Course to steer and speed over ground of leg L at water speed V, with L's stream.
  static void SteerLeg(TNavLegPlan& L, double V);
  // The speed V of P's leg from Polar and the leg's wind, when the wind is known.
  void SailByPolar(TNavRoutePointImpl& P, const IPolarDiagram& Polar, const TGeoPoint& Here, TDateTime Depart,
                   double& V) const;
  // The tide station database's stream for the leg From → To, leaving at Depart.
  bool TideStream(const TGeoPoint& From, const TGeoPoint& To, TDateTime Depart, double Speed,
                  TNavVector& Stream) const;

  TNavPlannerManager* FManager;
  IWaypointRoute* FStored;
  IWaypoint* FGoTo;
  std::vector<std::unique_ptr<TNavRoutePointImpl>> FPoints;
  std::vector<std::unique_ptr<TNavRoutePointImpl>> FDeadPoints;
  INavRouter* FRouter = nullptr;
  bool FNormal = true;
  TDateTime FStartTime = 0;
  mutable TDateTime FEffectiveStart = 0;  // what the last Calculate counted from
  int32_t FWindSource = 0;
  int32_t FStreamSource = 0;
  int32_t FTideSource = 0;
  KvString FEntryName;
  mutable KvString FNameCache;
};

class TNavPlannerManager final : public INavRoutePlannerManager {
 public:
  TNavPlannerManager(IWaypointManager* Waypoints, IGRIBManager* GRIB, const QString& FileName, bool Persistent);
  ~TNavPlannerManager() override;

  IWaypointManager* GetWaypointManager() const override { return FWaypoints; }
  int32_t GetCount() const override { return static_cast<int32_t>(FRoutes.size()); }
  INavRoute* GetRoute(int32_t Index) const override;
  INavRoute* FindRoute(const IWaypointRoute* Route) const override;
  int32_t FindRouteIndex(const IWaypointRoute* Route) const override;
  INavRoute* AddRoute(IWaypointRoute* Route, IKvError*& Error) override;
  void DeleteRoute(const IWaypointRoute* Route, IKvError*& Error) override;
  INavRoute* CreateGoToRoute(IWaypoint* Waypoint, IKvError*& Error) override;
  double GetStandardSpeed() const override { return FSpeed; }
  void SetStandardSpeed(double Speed) override;
  double GetStandardDraught() const override { return FDraught; }
  void SetStandardDraught(double Draught) override;
  double GetStandardFuelFlow() const override { return FFuelFlow; }
  void SetStandardFuelFlow(double Flow) override;
  double GetWindSurge() const override { return FWindSurge; }
  void SetWindSurge(double Surge) override;
  ITideStationDatabase* GetTideStationDatabase() const override { return FTides; }
  void SetTideStationDatabase(ITideStationDatabase* Database) override;
  void CalculateAll() override;
  void Save(IKvError*& Error) override;
  const IPolarDiagramList* GetPolarDiagrams() const override;
  void SetPolarFolder(KvStrView Folder) override;
  bool RefreshPolarDiagrams() override;

  // A GRIB wind or current (GRIBKind…) at a place and time; false where no active field has it.
  bool SampleGRIB(int32_t Kind, const TGeoPoint& At, TDateTime When, TNavVector& V) const;
  IGRIBManager* GRIB() const { return FGRIB; }
  // The nearest height station to a new point within NavTideStationRadius; null without one.
  TGUID NearestTideStation(const TWaypointPosition& Position) const;
  // Writes the settings and point values of Route to the plan file (nothing for a go-to route).
  void Store(const TNavRouteImpl* Route);

 private:
  static void WaypointsChanged(void* Data, const TWaypointChange& Change);
  void OnChange(const TWaypointChange& Change);
  void SyncAll();
  void Forget(const QString& Key);
  bool ReadPlan(const TGUID& Route, TNavPlanRecord& Record);
  TNavRouteImpl* Plan(const IWaypointRoute* Route) const;

  IWaypointManager* FWaypoints;
  IGRIBManager* FGRIB;
  TKvPtr<IPolarDiagramList> FPolars;
  std::unique_ptr<TNavPlanStore> FStore;
  std::vector<std::unique_ptr<TNavRouteImpl>> FRoutes;
  std::vector<std::unique_ptr<TNavRouteImpl>> FDeadRoutes;
  std::map<const IWaypointRoute*, TNavRouteImpl*> FIndex;
  double FSpeed = 5 * 1852.0 / 3600;  // 5 kn until the program gives the boat's
  double FDraught = 0;
  double FFuelFlow = 0;
  double FWindSurge = 0;
  ITideStationDatabase* FTides = nullptr;
  bool FSaveFailed = false;
  QString FSaveError;
};
