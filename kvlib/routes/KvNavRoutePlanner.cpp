/*
 * Implements the route planner: engine-wide defaults for new points, the planned point and route
 * objects, and the manager that keeps one plan for each route of the waypoint manager. The manager
 * listens to waypoint announcements and brings plans in line through SyncAll and SyncPoints,
 * reading saved settings for new plans from the plan store and writing them back through Store.
 * Every edit to a point value or route setting stores the route and then runs Calculate. Calculate
 * walks the points in sailing order from the start point or from the boat's active point, filling
 * each point's leg plan with distance, course, stream, course to steer, speed, time, ETA, fuel and
 * wind. Plans and points whose stored objects go are killed and moved to dead lists instead of
 * being freed.
 */
#include "KvNavRouteObjects.h"

#include "KvNavPlanStore.h"
#include "KvPolarDiagram.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/tides/KvTideStations.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Engine-wide defaults of new points and routes.
struct TNavDefaults {
  // Metres, as the radius error text counts them; SetDefaultRadius keeps the value above 0.
  double Radius = 100;
  TNavVector Current;
  int32_t CurrentOptions = NavStreamSourceNone;
  TNavVector Wind;
  int32_t WindOptions = NavWindSourceNone;
  // NaN stands for an unknown depth, which GetDepth reports as no depth at all rather than 0 m.
  double DepthLAT = std::numeric_limits<double>::quiet_NaN();
  int32_t TideOptions = NavTideSourceNone;
  TGUID Polar;
};

// One process-wide instance made on first use; only points and routes created after a setter runs
// pick up the new value.
TNavDefaults& Defaults() {
  static TNavDefaults D;
  return D;
}

// SpeedSet stays false so the manager's standard speed applies, the tide station stays null
// (SyncPoints fills in the nearest one), the offset stays 0 and the scale 1.
TNavPointValues DefaultValues() {
  const TNavDefaults& D = Defaults();
  TNavPointValues V;
  V.Wind = D.Wind;
  V.Stream = D.Current;
  V.DepthLAT = D.DepthLAT;
  V.Polar = D.Polar;
  V.Radius = D.Radius;
  return V;
}

bool Finite(double V) { return std::isfinite(V); }

// A plan value that the leg may lack: copied to Out only when the leg has it.
template <typename T>
bool Give(bool Has, const T& Value, T& Out) {
  if (Has) Out = Value;
  return Has;
}

}  // namespace

// ---- defaults ---------------------------------------------------------------------------------

double GetDefaultRadius(IKvError*& Error) {
  // Cannot fail; Error is only cleared.
  Error = nullptr;
  return Defaults().Radius;
}
void SetDefaultRadius(double Radius) {
  // Non-finite or non-positive radii are dropped without an error.
  if (Finite(Radius) && Radius > 0) Defaults().Radius = Radius;
}
void GetDefaultCurrent(TNavVector& Current) { Current = Defaults().Current; }
void SetDefaultCurrent(double Speed, double Direction) {
  // A negative or non-finite rate leaves the default unchanged; the direction is reduced to [0,
  // 2π).
  if (Finite(Speed) && Speed >= 0) Defaults().Current = {Speed, NavReduce0(Direction)};
}
int32_t GetDefaultCurrentOptions() { return Defaults().CurrentOptions; }
void SetDefaultCurrentOptions(int32_t Options) {
  // Only values from NavStreamSourceNone to NavStreamSourceTideDatabase are taken; new routes copy
  // this as their stream source.
  if (Options >= NavStreamSourceNone && Options <= NavStreamSourceTideDatabase) Defaults().CurrentOptions = Options;
}
void GetDefaultWind(TNavVector& Wind) { Wind = Defaults().Wind; }
void SetDefaultWind(double Speed, double Direction) {
  if (Finite(Speed) && Speed >= 0) Defaults().Wind = {Speed, NavReduce0(Direction)};
}
int32_t GetDefaultWindOptions() { return Defaults().WindOptions; }
void SetDefaultWindOptions(int32_t Options) {
  if (Options >= NavWindSourceNone && Options <= NavWindSourceGRIB) Defaults().WindOptions = Options;
}
double GetDefaultDepthLAT() { return Defaults().DepthLAT; }
void SetDefaultDepthLAT(double Depth) {
  // Any finite depth, negative too, or NaN for unknown is taken; only infinities are refused.
  if (Finite(Depth) || std::isnan(Depth)) Defaults().DepthLAT = Depth;
}
int32_t GetDefaultTideHeightOptions() { return Defaults().TideOptions; }
void SetDefaultTideHeightOptions(int32_t Options) {
  // Only these two tide options are accepted.
  if (Options == NavTideSourceNone || Options == NavTideSourceDatabase) Defaults().TideOptions = Options;
}
TGUID GetDefaultPolar() { return Defaults().Polar; }
void SetDefaultPolar(const TGUID& Guid) { Defaults().Polar = Guid; }

// Example: -π/2 gives 3π/2, while NaN or infinity gives 0, so no setter stores a non-finite angle.
double NavReduce0(double A) { return std::isfinite(A) ? ReduceAngle0D(A) : 0; }

// ---- point ------------------------------------------------------------------------------------

TNavRoutePointImpl::TNavRoutePointImpl(TNavRouteImpl* Route, IWaypointRoutePoint* Stored, IWaypoint* Target,
                                       const TNavPointValues& Values)
    : FRoute(Route), FStored(Stored), FTarget(Target), FValues(Values) {}

INavRoute* TNavRoutePointImpl::GetRoute() const { return FRoute; }

// -1 once the point is dead, its FRoute cleared by SyncPoints or Kill.
int32_t TNavRoutePointImpl::GetIndex() const { return FRoute ? FIndex : -1; }

// The stored point comes first, then the go-to target; a point with neither falls back to
// FNameCache.
const KvString* TNavRoutePointImpl::GetName() const {
  if (FStored) return FStored->GetName();
  if (FTarget) return FTarget->GetName();
  return &FNameCache;
}

void TNavRoutePointImpl::SetName(KvStrView Name, IKvError*& Error) {
  Error = nullptr;
  if (FStored) return FStored->SetName(Name, Error);
  if (FTarget) return FTarget->SetName(Name, Error);
  KvSetError(Error, QStringLiteral("The route point no longer exists"));
}

TWaypointPosition TNavRoutePointImpl::GetPosition() const {
  if (FStored) return FStored->GetPosition();
  if (FTarget) return FTarget->GetPosition();
  return {};
}

TGeoPoint TNavRoutePointImpl::Geo() const {
  const TWaypointPosition P = GetPosition();
  return {P.Latitude, P.Longitude};
}

void TNavRoutePointImpl::SetPosition(const TWaypointPosition& Position, IKvError*& Error) {
  Error = nullptr;
  // The stored route's change announcement brings the plan in line.
  if (FStored) return FStored->SetPosition(Position, Error);
  // A go-to route is not in the manager's list, so waypoint announcements do not recalculate it;
  // this call does, unless the point is dead.
  if (FTarget) {
    FTarget->SetPosition(Position, Error);
    if (!Error && FRoute) FRoute->Calculate();
    return;
  }
  KvSetError(Error, QStringLiteral("The route point no longer exists"));
}

// Stored points keep their radius in the stored route, go-to points in FValues.
double TNavRoutePointImpl::GetRadius() const { return FStored ? FStored->GetRadius() : FValues.Radius; }

void TNavRoutePointImpl::SetRadius(double Radius, IKvError*& Error) {
  Error = nullptr;
  if (!Finite(Radius) || Radius <= 0)
    return KvSetError(Error, QStringLiteral("Radius %1 m is not greater than 0").arg(Radius));
  // The stored route takes the radius as a float; the radius plays no part in Calculate, so
  // nothing is recalculated.
  if (FStored) return FStored->SetRadius(static_cast<float>(Radius), Error);
  FValues.Radius = Radius;
}

// Comes from the stored point; a go-to or dead point gives 0.
double TNavRoutePointImpl::GetDistance() const { return FStored ? FStored->GetDistance() : 0; }

bool TNavRoutePointImpl::GetCourse(double& Course) const { return Give(FPlan.HasCourse, FPlan.Course, Course); }

bool TNavRoutePointImpl::GetCTS(double& CTS) const { return Give(FPlan.HasCTS, FPlan.CTS, CTS); }

// The polar speed of the last Calculate wins, then a speed the user set, then the standard speed.
// Calculate resets FPlan first, so while it runs this returns the user's or the standard speed
// until SailByPolar fills the plan.
double TNavRoutePointImpl::GetSpeed() const {
  if (FPlan.PolarSpeed) return FPlan.Speed;
  if (FValues.SpeedSet) return FValues.Speed;
  return FRoute ? FRoute->FManager->GetStandardSpeed() : 0;
}

void TNavRoutePointImpl::SetSpeed(double Speed, IKvError*& Error) {
  Error = nullptr;
  // Unlike the wind and stream setters, a bad speed is reported. Setting SpeedSet detaches the
  // point from later changes of the standard speed.
  if (!Finite(Speed) || Speed < 0) return KvSetError(Error, QStringLiteral("Speed %1 m/s is negative").arg(Speed));
  FValues.SpeedSet = true;
  FValues.Speed = Speed;
  ValuesChanged();
}

bool TNavRoutePointImpl::GetSOG(double& SOG) const { return Give(FPlan.HasSOG, FPlan.SOG, SOG); }

bool TNavRoutePointImpl::GetWind(TNavVector& Wind) const { return Give(FPlan.HasWind, FPlan.Wind, Wind); }

bool TNavRoutePointImpl::GetStream(TNavVector& Stream) const { return Give(FPlan.HasStream, FPlan.Stream, Stream); }

void TNavRoutePointImpl::SetWindDirection(double Direction) {
  // Non-finite directions are dropped silently.
  if (!Finite(Direction)) return;
  FValues.Wind.Direction = NavReduce0(Direction);
  ValuesChanged();
}

void TNavRoutePointImpl::SetWindSpeed(double Speed) {
  if (!Finite(Speed) || Speed < 0) return;
  FValues.Wind.Speed = Speed;
  ValuesChanged();
}

void TNavRoutePointImpl::SetStreamDirection(double Direction) {
  if (!Finite(Direction)) return;
  FValues.Stream.Direction = NavReduce0(Direction);
  ValuesChanged();
}

void TNavRoutePointImpl::SetStreamRate(double Rate) {
  if (!Finite(Rate) || Rate < 0) return;
  FValues.Stream.Speed = Rate;
  ValuesChanged();
}

void TNavRoutePointImpl::SetDepthLAT(double Depth) {
  // Infinity is refused; any NaN becomes a quiet NaN, which GetDepth reads as an unknown depth.
  if (std::isinf(Depth)) return;
  if (std::isnan(Depth)) Depth = std::numeric_limits<double>::quiet_NaN();
  FValues.DepthLAT = Depth;
  ValuesChanged();
}

bool TNavRoutePointImpl::GetTideHeight(double& Height) const {
  // ETA 0 marks a point that the last Calculate did not reach or did not plan, so there is no time
  // to ask the station for.
  if (!FRoute || FRoute->FTideSource != NavTideSourceDatabase || FPlan.ETA == 0) return false;
  const ITideStationDatabase* Tides = FRoute->FManager->GetTideStationDatabase();
  const ITideStation* Station = Tides ? Tides->FindByGUID(FValues.TideStation) : nullptr;
  double H = 0;
  // The offset is how much later the tide comes here than at the station.
  if (!Station || !Station->GetHeight(FPlan.ETA - FValues.TideOffset / 86400.0, H)) return false;
  // Example: with an offset of 1800 s the station is asked at ETA minus 0.0208 days, and a station
  // height of 2.0 m with scale 0.9 gives 1.8 m.
  Height = H * FValues.TideScale;
  return true;
}

bool TNavRoutePointImpl::GetDepth(double& Depth) const {
  // A depth nobody entered is unknown, not 0 m.
  if (!FRoute || !Finite(FValues.DepthLAT)) return false;
  double Tide = 0;
  // With a tide source set, a missing tide height makes the depth unknown rather than counting the
  // tide as 0.
  if (FRoute->FTideSource != NavTideSourceNone && !GetTideHeight(Tide)) return false;
  // Example: 3.0 m at LAT, 1.2 m of tide and 0.3 m of wind surge give 4.5 m.
  Depth = FValues.DepthLAT + Tide + FRoute->FManager->GetWindSurge();
  return true;
}

bool TNavRoutePointImpl::GetUKC(double& UKC) const {
  double Depth = 0;
  if (!GetDepth(Depth)) return false;
  // Example: a depth of 4.5 m with a standard draught of 1.8 m leaves 2.7 m; GetDepth succeeded,
  // so FRoute is set.
  UKC = Depth - FRoute->FManager->GetStandardDraught();
  return true;
}

void TNavRoutePointImpl::SetTideStation(const TGUID& Station) {
  FValues.TideStation = Station;
  ValuesChanged();
}

void TNavRoutePointImpl::SetTideOffset(int32_t Seconds) {
  FValues.TideOffset = Seconds;
  ValuesChanged();
}

void TNavRoutePointImpl::SetTideScale(double Scale) {
  // Scales outside 0.01 to 10 are ignored.
  if (!Finite(Scale) || Scale < 0.01 || Scale > 10) return;
  FValues.TideScale = Scale;
  ValuesChanged();
}

void TNavRoutePointImpl::SetPolarDiagramGUID(const TGUID& Guid) {
  FValues.Polar = Guid;
  ValuesChanged();
}

void TNavRoutePointImpl::ValuesChanged() {
  // A dead point only keeps the value. A live one writes its route to the plan file, which does
  // nothing for a go-to route. It then recomputes every leg, because one point's values shift the
  // times of all later legs.
  if (!FRoute) return;
  FRoute->FManager->Store(FRoute);
  FRoute->Calculate();
}

// ---- route ------------------------------------------------------------------------------------

TNavRouteImpl::TNavRouteImpl(TNavPlannerManager* Manager, IWaypointRoute* Stored, IWaypoint* GoToTarget)
    : FManager(Manager), FStored(Stored), FGoTo(GoToTarget) {
  // SyncAll later overwrites these sources when the plan file has a record for the route.
  const TNavDefaults& D = Defaults();
  FWindSource = D.WindOptions;
  FStreamSource = D.CurrentOptions;
  FTideSource = D.TideOptions;
  // The route's GUID as text, the key under which the plan file keeps and forgets this route.
  if (FStored) FEntryName.Assign(KvGUIDToString(FStored->GetGUID()).toStdString());
  // A go-to route holds exactly this one point, which follows the waypoint itself and has no
  // stored point.
  if (FGoTo) FPoints.push_back(std::make_unique<TNavRoutePointImpl>(this, nullptr, FGoTo, DefaultValues()));
}

TNavRouteImpl::~TNavRouteImpl() = default;

INavRoutePlannerManager* TNavRouteImpl::GetManager() const { return FManager; }

const KvString* TNavRouteImpl::GetName() const {
  if (FStored) return FStored->GetName();
  if (FGoTo) return FGoTo->GetName();
  return &FNameCache;
}

// Go-to routes and dead routes, whose FStored was cleared by Kill, are blocked, as are read-only
// or deleted stored routes.
bool TNavRouteImpl::IsEditBlocked() const { return !FStored || FStored->IsReadOnly() || FStored->IsDeleted(); }

INavRoutePoint* TNavRouteImpl::GetPoint(int32_t Index) const {
  return Index >= 0 && Index < GetPointCount() ? FPoints[Index].get() : nullptr;
}

INavRoutePoint* TNavRouteImpl::FindPoint(const IWaypointRoutePoint* Point) const {
  if (!Point) return nullptr;
  for (const auto& P : FPoints)
    if (P->FStored == Point) return P.get();
  return nullptr;
}

int32_t TNavRouteImpl::IndexOf(const INavRoutePoint* Point) const {
  const auto* P = static_cast<const TNavRoutePointImpl*>(Point);
  // The point's own index counts only when the point belongs to this route and the slot at that
  // index holds it, so a dead or foreign point gives -1 without a search.
  if (!P || P->FRoute != this || P->FIndex < 0 || P->FIndex >= GetPointCount() || FPoints[P->FIndex].get() != P)
    return -1;
  return P->FIndex;
}

INavRoutePoint* TNavRouteImpl::GetFirstPoint() const { return GetPoint(GetStartPointIndex()); }

INavRoutePoint* TNavRouteImpl::GetLastPoint() const {
  if (FPoints.empty()) return nullptr;
  // Reversed, the route is sailed from the last stored point to the first.
  return FNormal ? FPoints.back().get() : FPoints.front().get();
}

INavRoutePoint* TNavRouteImpl::GetNextPoint(const INavRoutePoint* Point) const {
  const int32_t I = IndexOf(Point);
  // Step follows the sailing direction; beyond either end GetPoint gives null.
  return I < 0 ? nullptr : GetPoint(I + Step());
}

INavRoutePoint* TNavRouteImpl::GetPrevPoint(const INavRoutePoint* Point) const {
  const int32_t I = IndexOf(Point);
  return I < 0 ? nullptr : GetPoint(I - Step());
}

// -1 without a router, or when the router's active point is not a live point of this route.
int32_t TNavRouteImpl::GetActivePointIndex() const { return FRouter ? IndexOf(FRouter->GetActivePoint()) : -1; }

int32_t TNavRouteImpl::GetNextPointIndex() const {
  const int32_t A = GetActivePointIndex();
  // -1 at the last point in sailing order or without an active point.
  return A < 0 || !GetPoint(A + Step()) ? -1 : A + Step();
}

int32_t TNavRouteImpl::GetPrevPointIndex() const {
  const int32_t A = GetActivePointIndex();
  return A < 0 || !GetPoint(A - Step()) ? -1 : A - Step();
}

int32_t TNavRouteImpl::GetStartPointIndex() const {
  if (FPoints.empty()) return -1;
  // Reversed, the start is the last stored point, such as index 4 of 5.
  return FNormal ? 0 : GetPointCount() - 1;
}

INavRoutePoint* TNavRouteImpl::AddPoint(const TWaypointPosition& Position, double Radius, IKvError*& Error) {
  Error = nullptr;
  // Go-to routes and deleted or dead stored routes refuse new points.
  if (!FStored || FStored->IsDeleted()) {
    KvSetError(Error, QStringLiteral("Points cannot be added to this route"));
    return nullptr;
  }
  IWaypointRoutePoint* Stored = FStored->AddPoint(Position, static_cast<float>(Radius), Error);
  if (!Stored) return nullptr;
  SyncPoints();  // the announcement did it already, unless announcements are held back
  // Looked up by its stored point, because the stored route decides where the new point sits.
  return FindPoint(Stored);
}

void TNavRouteImpl::DeletePoint(INavRoutePoint* Point, IKvError*& Error) {
  Error = nullptr;
  const int32_t I = IndexOf(Point);
  if (I < 0) return KvSetError(Error, QStringLiteral("The route point is not a point of this route"));
  if (!FStored) return KvSetError(Error, QStringLiteral("The point of a go-to route cannot be deleted"));
  // The stored route deletes by the stored point's own index.
  FStored->DeletePoint(FPoints[I]->FStored->GetIndex(), Error);
  if (!Error) SyncPoints();
}

void TNavRouteImpl::SetDirectionNormal(bool Normal) {
  if (Normal == FNormal) return;
  FNormal = Normal;
  SettingsChanged();
}

TDateTime TNavRouteImpl::GetStartTime() const {
  // A start time of 0 means none was set, and the plan starts now or from the boat.
  if (FStartTime != 0) return FStartTime;
  // Not planned yet (a new route without points): it would start now, by the receiver's clock
  // while one gives the time, as the time control and the status bar show it.
  return FEffectiveStart != 0 ? FEffectiveStart : NavMsgGetGPSClock()->GetTime();
}

void TNavRouteImpl::SetStartTime(TDateTime Time) {
  // Zero is accepted and makes the route start now again; non-finite times are refused.
  if (!Finite(Time) || Time == FStartTime) return;
  FStartTime = Time;
  SettingsChanged();
}

void TNavRouteImpl::SetWindSource(int32_t Source) {
  // Out-of-range and unchanged sources are ignored, so nothing is stored or recalculated for them.
  if (Source < NavWindSourceNone || Source > NavWindSourceGRIB || Source == FWindSource) return;
  FWindSource = Source;
  SettingsChanged();
}

void TNavRouteImpl::SetStreamSource(int32_t Source) {
  if (Source < NavStreamSourceNone || Source > NavStreamSourceTideDatabase || Source == FStreamSource) return;
  FStreamSource = Source;
  SettingsChanged();
}

void TNavRouteImpl::SetTideSource(int32_t Source) {
  if (Source < NavTideSourceNone || Source > NavTideSourceDatabase || Source == FTideSource) return;
  FTideSource = Source;
  SettingsChanged();
}

void TNavRouteImpl::SettingsChanged() {
  // A go-to route stores nothing but is still recalculated.
  FManager->Store(this);
  Calculate();
}

double TNavRouteImpl::GetTotalDistance() const {
  double Sum = 0;
  // Points before the place where Calculate started keep a reset plan, so only legs from the boat
  // or the start point onward count.
  for (const auto& P : FPoints) Sum += P->FPlan.Distance;
  return Sum;
}

double TNavRouteImpl::GetTotalTTG() const {
  double Sum = 0;
  // Unreachable legs keep a TTG of 0, so the total stops growing at the first leg that cannot be
  // made good.
  for (const auto& P : FPoints) Sum += P->FPlan.TTG;
  return Sum;
}

bool TNavPlannerManager::SampleGRIB(int32_t Kind, const TGeoPoint& At, TDateTime When, TNavVector& V) const {
  TGRIBValue Value;
  // A time of 0 or less, which Calculate passes for unreachable legs, samples nothing;
  // GRIBValueInterpolate asks for an interpolated value.
  if (!FGRIB || When <= 0 || !FGRIB->GetValue(Kind, At.Latitude, At.Longitude, When, GRIBValueInterpolate, Value))
    return false;
  V.Speed = GRIBVectorSpeed(Value);
  V.Direction = GRIBVectorDirection(Value, Kind);
  return true;
}

bool TNavRouteImpl::LegWind(const TNavRoutePointImpl& P, const TGeoPoint& Here, TDateTime When,
                            TNavVector& Wind) const {
  // Manual wind is always there; any other source, including none, leaves the leg without wind,
  // and without wind it is not sailed by a polar.
  switch (FWindSource) {
    case NavWindSourceManual:
      Wind = P.FValues.Wind;
      return true;
    case NavWindSourceGRIB:
      return FManager->SampleGRIB(GRIBKindWind, Here, When, Wind);
    default:
      return false;
  }
}

void TNavRouteImpl::SteerLeg(TNavLegPlan& L, double V) {
  if (L.Distance <= 0) {
    // Two points at one place: nothing to sail, no course.
    L.HasSOG = true;
    L.SOG = V;
    return;
  }
  // Without a course there is nothing to steer; HasSOG stays false and Calculate marks the leg
  // unreachable.
  if (!L.HasCourse) return;
  // Steer across the stream so that the track stays on the leg: the water speed's part across the
  // leg cancels the stream's, what remains along the leg adds to the stream's.
  double Along = 0, Across = 0;
  if (L.HasStream && L.Stream.Speed > 0) {
    // Example: on a course of 0 a stream of 1 m/s at π/2 gives Along 0 and Across 1.
    const double Rel = L.Stream.Direction - L.Course;
    Along = L.Stream.Speed * std::cos(Rel);
    Across = L.Stream.Speed * std::sin(Rel);  // to starboard of the leg
  }
  // With no stream across the leg the CTS is the course itself, even at zero speed; a cross stream
  // that the water speed cannot cancel leaves neither CTS nor SOG.
  L.HasCTS = Across == 0;
  L.CTS = L.Course;
  L.HasSOG = false;
  L.SOG = 0;
  // Worked example: at V 2 m/s with Across 1, Offset is asin(-0.5) = -0.524 rad, SOG is
  // 2·cos(-0.524) = 1.732 m/s, and CTS is 2π - 0.524 ≈ 5.76 rad.
  if (V > 0 && std::abs(Across) < V) {
    const double Offset = std::asin(-Across / V);
    const double SOG = V * std::cos(Offset) + Along;
    L.HasCTS = true;
    L.CTS = NavReduce0(L.Course + Offset);
    // A head stream that leaves 1e-6 m/s or less makes the leg unreachable instead of giving a
    // near-infinite time.
    if (SOG > 1e-6) {
      L.HasSOG = true;
      L.SOG = SOG;
    }
  }
}

void TNavRouteImpl::SailByPolar(TNavRoutePointImpl& P, const IPolarDiagram& Polar, const TGeoPoint& Here,
                                TDateTime Depart, double& V) const {
  // Writes into P's plan; on return V is the polar speed, or left as it came when no wind is
  // known.
  TNavLegPlan& L = P.FPlan;
  TNavVector Wind;
  // The wind where the leg ends at its ETA, which the speed decides: a GRIB wind is first taken
  // at the departure and then again at the ETA it gives, until it settles (a few passes at most).
  if (!LegWind(P, Here, Depart, Wind)) return;
  constexpr int Passes = 3;
  for (int Pass = 0; Pass < Passes; ++Pass) {
    // The polar is asked with the wind's angle relative to the leg's course and with the wind's
    // speed.
    V = Polar.GetCourseSpeed(Wind.Direction - L.Course, Wind.Speed);
    L.PolarSpeed = true;
    L.Speed = V;
    L.HasWind = true;
    L.Wind = Wind;
    // A manual wind does not change over time, so one pass is enough; the last pass keeps its
    // speed without a further check.
    if (FWindSource != NavWindSourceGRIB || Pass + 1 == Passes) return;
    TNavLegPlan Trial = L;
    // A trial copy is steered, so the real plan's CTS and SOG are left to Calculate's own
    // SteerLeg.
    SteerLeg(Trial, V);
    TNavVector AtETA;
    // Seconds over the leg become days for TDateTime; without an SOG or a wind at the ETA, the
    // wind last tried stands.
    if (!Trial.HasSOG || !LegWind(P, Here, Depart + L.Distance / Trial.SOG / 86400.0, AtETA)) return;
    // The wind has settled when its speed differs by less than 0.01 and its direction by less than
    // 1e-3 rad.
    if (std::abs(AtETA.Speed - Wind.Speed) < 0.01 && std::abs(ReduceAngleD(AtETA.Direction - Wind.Direction)) < 1e-3)
      return;
    Wind = AtETA;
  }
}

void TNavRouteImpl::Calculate() {
  const int32_t N = GetPointCount();
  // Every plan is reset first, so points before the starting index and legs past an unreachable
  // one show zeros.
  for (auto& P : FPoints) P->FPlan = TNavLegPlan{};
  if (N == 0) {
    // An empty route still records the start it would use, for GetStartTime.
    FEffectiveStart = FStartTime != 0 ? FStartTime : NavMsgGetGPSClock()->GetTime();
    return;
  }

  // Where the plan starts: the boat on its way to the active point, or the start point.
  TGeoPoint Origin;
  TDateTime T = 0;
  int32_t From = GetStartPointIndex();
  bool FromBoat = false;
  if (FRouter) {
    int32_t Active = -1;
    // Starting from the boat needs an active point on this route; otherwise the plan starts at the
    // start point.
    if (NavRouterPlanBasis(FRouter, Origin, T, Active) && Active >= 0) {
      From = Active;
      FromBoat = true;
    }
  }
  // From the start point, a set start time wins, else the receiver's clock; from the boat, T came
  // from NavRouterPlanBasis.
  if (!FromBoat) T = FStartTime != 0 ? FStartTime : NavMsgGetGPSClock()->GetTime();
  FEffectiveStart = FStartTime != 0 ? FStartTime : T;

  const double Flow = FManager->GetStandardFuelFlow();
  auto SampleGRIB = [this](int32_t Kind, const TGeoPoint& At, TDateTime When, TNavVector& V) {
    return FManager->SampleGRIB(Kind, At, When, V);
  };
  const IPolarDiagramList* Polars = FManager->GetPolarDiagrams();

  // Turns false at the first leg that cannot be made good and stays false, so later legs get no
  // departure time, TTG, ETA or fuel.
  bool Reachable = true;
  TGeoPoint Prev = Origin;
  // The boat's own time to the active point, 0 when the plan's speed says it.
  double Live = 0;
  if (FromBoat) Live = NavRouterLiveSecondsToActive(FRouter).value_or(0.0);
  // Walks in sailing order from From to the far end; with Step -1 it counts down to index 0.
  for (int32_t I = From; I >= 0 && I < N; I += Step()) {
    TNavRoutePointImpl& P = *FPoints[I];
    TNavLegPlan& L = P.FPlan;
    const TGeoPoint Here = P.Geo();
    // Planning from the start point, the first point has no leg because nothing comes before it;
    // from the boat, the boat's position starts the leg.
    const bool HasLeg = FromBoat || I != From;
    // A departure of 0 makes the GRIB and tide lookups fail past an unreachable leg.
    const TDateTime Depart = Reachable ? T : 0;

    // Stream of the leg, met where the leg ends, at the time the leg begins.
    switch (FStreamSource) {
      case NavStreamSourceManual:
        L.HasStream = true;
        L.Stream = P.FValues.Stream;
        break;
      case NavStreamSourceGRIB:
        L.HasStream = SampleGRIB(GRIBKindCurrent, Here, Depart, L.Stream);
        break;
      case NavStreamSourceTideDatabase:
        // A tide stream needs both ends of a leg. P.GetSpeed gives the user's or the standard
        // speed here, because the plan was just reset.
        L.HasStream = HasLeg && TideStream(Prev, Here, Depart, P.GetSpeed(), L.Stream);
        break;
      default:
        break;
    }

    if (HasLeg) {
      TNavRoutePointImpl::TLegLine& Line = P.FLegLine;
      // The cached rhumb line is reused while both ends stay the same. Its NaN From latitude never
      // compares equal, so a new point always computes the line.
      if (Line.From.Latitude != Prev.Latitude || Line.From.Longitude != Prev.Longitude ||
          Line.To.Latitude != Here.Latitude || Line.To.Longitude != Here.Longitude)
        Line = {Prev, Here, RhumbInverse(Prev, Here)};
      if (const std::optional<TGeoInverse>& Inv = Line.Line) {
        L.Distance = Inv->Distance;
        // A zero-length leg gets no course, so polar sailing is skipped and SteerLeg treats the
        // leg as nothing to sail.
        if (L.Distance > 0) {
          L.HasCourse = true;
          L.Course = NavReduce0(Inv->Course1);
        }
      }
      double V = P.GetSpeed();
      // A polar applies only with a course, a polar GUID on the point and a diagram found for that
      // GUID; otherwise V stays the point's speed.
      if (L.HasCourse && !P.FValues.Polar.IsNull())
        if (const IPolarDiagram* Polar = Polars ? Polars->Find(P.FValues.Polar) : nullptr)
          SailByPolar(P, *Polar, Here, Depart, V);
      SteerLeg(L, V);
      // Example: 1852 m to the active point with Live at 600 s gives an SOG of 3.087 m/s and a TTG
      // of 600 s, whatever the planned speed.
      if (I == From && Live > 0 && L.Distance > 0) {
        // The boat's own speed towards the point, not the plan's.
        L.HasSOG = true;
        L.SOG = L.Distance / Live;
      }
      if (Reachable && L.HasSOG) {
        L.TTG = L.SOG > 0 ? L.Distance / L.SOG : 0;
        // A leg with length but no positive SOG cannot be reached; its TTG is cleared below.
        if (L.Distance > 0 && L.SOG <= 0) Reachable = false;
      } else {
        Reachable = false;
      }
      if (Reachable) {
        // TTG is in seconds and TDateTime in days: a 9260 m leg at 2.572 m/s takes 3600 s and
        // moves T on by 1/24, using one hour's worth of the standard fuel flow.
        T += L.TTG / 86400.0;
        // Under sail the engine is off.
        L.Fuel = L.PolarSpeed ? 0 : L.TTG * Flow / 3600.0;
      } else {
        L.TTG = 0;
      }
    }
    // An ETA of 0 marks a point that could not be reached.
    L.ETA = Reachable ? T : 0;

    // A leg sailed by its polar diagram shows the wind it was sailed in.
    switch (L.PolarSpeed ? NavWindSourceNone : FWindSource) {
      case NavWindSourceManual:
        L.HasWind = true;
        L.Wind = P.FValues.Wind;
        break;
      case NavWindSourceGRIB:
        // A GRIB wind is sampled at the point's ETA; an unreachable point's ETA of 0 makes the
        // sample fail.
        L.HasWind = SampleGRIB(GRIBKindWind, Here, L.ETA, L.Wind);
        break;
      default:
        break;
    }
    // The next leg starts here, whether or not this point was reached.
    Prev = Here;
  }
}

bool TNavRouteImpl::TideStream(const TGeoPoint& From, const TGeoPoint& To, TDateTime Depart, double Speed,
                               TNavVector& Stream) const {
  const ITideStationDatabase* Tides = FManager->GetTideStationDatabase();
  // Without a database or a departure time, as on a leg past an unreachable one, there is no
  // stream.
  if (!Tides || Depart <= 0) return false;
  // The stream of the nearest current station (of those that give directions) to the leg's
  // middle, when the boat is there: the leg sailed at its speed through the water (the stream it
  // meets is what is being looked for).
  const auto Inv = RhumbInverse(From, To);
  // Seconds to the leg's middle at the water speed; with zero speed or a failed inverse the
  // station is asked at the departure.
  const double Half = Inv && Speed > 0 ? Inv->Distance / 2 / Speed : 0;
  const double Lat = (From.Latitude + To.Latitude) / 2;
  // The longitude gap is taken the short way round: from 3.1 to -3.1 rad the gap is 0.083, so the
  // middle is about 3.142 rather than 0.
  const double Lon = From.Longitude + std::remainder(To.Longitude - From.Longitude, 2 * std::numbers::pi) / 2;
  const ITideStation* S = Tides->FindNearest(Lat, Lon, NavTideStationRadius, true);
  TTideStream Value;
  if (!S || !S->GetStream(Depart + Half / 86400.0, Value)) return false;
  // Only the size of the rate is kept.
  Stream.Speed = std::abs(Value.Rate);
  Stream.Direction = NavReduce0(Value.Direction);
  return true;
}

void TNavRouteImpl::SyncPoints(const std::map<int32_t, TNavPointValues>* Loaded) {
  // Go-to routes have no stored points to follow.
  if (!FStored) return;
  std::map<const IWaypointRoutePoint*, std::unique_ptr<TNavRoutePointImpl>> Old;
  // Existing points are keyed by their stored point, so they keep their values and cached leg
  // lines in any new order.
  for (auto& P : FPoints) Old.emplace(P->FStored, std::move(P));
  FPoints.clear();
  // A deleted stored route is read as empty, so all its points die.
  const bool Live = !FStored->IsDeleted();
  const int32_t N = Live ? FStored->GetPointCount() : 0;
  FPoints.reserve(N);
  bool Added = false;
  for (int32_t I = 0; I < N; ++I) {
    IWaypointRoutePoint* S = FStored->GetPoint(I);
    auto It = Old.find(S);
    if (It != Old.end()) {
      FPoints.push_back(std::move(It->second));
      Old.erase(It);
    } else {
      TNavPointValues V = DefaultValues();
      bool FromFile = false;
      if (Loaded)
        if (auto L = Loaded->find(I); L != Loaded->end()) {
          V = L->second;
          FromFile = true;
        }
      // Only points that start from the defaults get the nearest tide station; file values keep
      // their own.
      if (!FromFile) V.TideStation = FManager->NearestTideStation(S->GetPosition());
      FPoints.push_back(std::make_unique<TNavRoutePointImpl>(this, S, nullptr, V));
      Added = true;
    }
    // FIndex mirrors the stored index, which IndexOf relies on.
    FPoints.back()->FIndex = I;
  }
  // Points whose stored point went are detached and kept, so a router's pointer to one does not
  // dangle.
  for (auto& [S, P] : Old) {
    P->FRoute = nullptr;
    P->FStored = nullptr;
    FDeadPoints.push_back(std::move(P));
  }
  // Loading from the file writes nothing back; otherwise added or dropped points are saved.
  if (!Loaded && (Added || !Old.empty())) FManager->Store(this);
  // Recalculates even when no point came or went, since a stored point may have moved.
  Calculate();
}

// Leaves the route empty and without a stored route, so IsEditBlocked is true, Store skips it and
// SyncPoints does nothing; the point objects stay in FDeadPoints.
void TNavRouteImpl::Kill() {
  for (auto& P : FPoints) {
    P->FRoute = nullptr;
    P->FStored = nullptr;
    FDeadPoints.push_back(std::move(P));
  }
  FPoints.clear();
  FStored = nullptr;
}

// ---- manager ----------------------------------------------------------------------------------

TNavPlannerManager::TNavPlannerManager(IWaypointManager* Waypoints, IGRIBManager* GRIB, const QString& FileName,
                                       bool Persistent)
    : FWaypoints(Waypoints), FGRIB(GRIB), FPolars(NavPolarDiagramListCreate()) {
  // Without the persistent flag no polars are loaded and no plan file is opened, so Store and Save
  // do nothing.
  if (Persistent) {
    FPolars->Load(QDir(KvUserDataFolder()).filePath(QStringLiteral("Polars")).toStdString());
    const QString Name =
        FileName.isEmpty() ? QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db")) : FileName;
    try {
      FStore = std::make_unique<TNavPlanStore>(Name);
    } catch (const Exception& E) {
      // A damaged or foreign plan file is left alone; plans then live in memory and Save says why.
      FSaveFailed = true;
      FSaveError = E.Message();
    }
  }
  // The listener is in place before the first SyncAll, so later announcements keep the plans in
  // line.
  if (FWaypoints) FWaypoints->AddListener(&TNavPlannerManager::WaypointsChanged, this);
  SyncAll();
}

TNavPlannerManager::~TNavPlannerManager() {
  // The listener goes first, so no announcement reaches a manager being destroyed; then every
  // plan, dead or alive, forgets its router.
  if (FWaypoints) FWaypoints->RemoveListener(&TNavPlannerManager::WaypointsChanged, this);
  for (auto* List : {&FRoutes, &FDeadRoutes})
    for (auto& R : *List)
      if (R->FRouter) R->FRouter = nullptr;
}

INavRoute* TNavPlannerManager::GetRoute(int32_t Index) const {
  return Index >= 0 && Index < GetCount() ? FRoutes[Index].get() : nullptr;
}

TNavRouteImpl* TNavPlannerManager::Plan(const IWaypointRoute* Route) const {
  auto It = FIndex.find(Route);
  return It == FIndex.end() ? nullptr : It->second;
}

// Null gives null without a lookup.
INavRoute* TNavPlannerManager::FindRoute(const IWaypointRoute* Route) const { return Route ? Plan(Route) : nullptr; }

int32_t TNavPlannerManager::FindRouteIndex(const IWaypointRoute* Route) const {
  // A linear scan of FRoutes, whose order SyncAll takes from the waypoint manager's route order.
  for (int32_t I = 0; I < GetCount(); ++I)
    if (Route && FRoutes[I]->FStored == Route) return I;
  return -1;
}

INavRoute* TNavPlannerManager::AddRoute(IWaypointRoute* Route, IKvError*& Error) {
  Error = nullptr;
  // SyncAll has made plans for the routes it saw; a miss resyncs once before giving up.
  if (TNavRouteImpl* R = Plan(Route)) return R;
  SyncAll();
  if (TNavRouteImpl* R = Plan(Route)) return R;
  KvSetError(Error, QStringLiteral("The route is not a route of the waypoint manager"));
  return nullptr;
}

void TNavPlannerManager::DeleteRoute(const IWaypointRoute* Route, IKvError*& Error) {
  Error = nullptr;
  TNavRouteImpl* R = Plan(Route);
  if (!R) return;
  // The plan file's key for this route.
  const QString Key = KvToQString(R->FEntryName);
  FIndex.erase(Route);
  auto It = std::find_if(FRoutes.begin(), FRoutes.end(), [R](const auto& P) { return P.get() == R; });
  // Killed and moved to the dead list rather than freed, so a router's pointer does not dangle.
  R->Kill();
  FDeadRoutes.push_back(std::move(*It));
  FRoutes.erase(It);
  Forget(Key);
  // An earlier failed write is reported here, although the deletion itself went through.
  if (FSaveFailed && FStore)
    KvSetError(Error, QStringLiteral("The route plans could not be saved: %1").arg(FSaveError));
}

bool TNavPlannerManager::ReadPlan(const TGUID& Route, TNavPlanRecord& Record) {
  // Without a plan file every new plan starts from the defaults.
  if (!FStore) return false;
  try {
    return FStore->Read(Route, Record);
  } catch (const Exception& E) {
    // Runs inside the waypoint engine's announcements: the plan starts from the defaults and
    // Save reports the file's fault.
    FSaveFailed = true;
    FSaveError = E.Message();
    return false;
  }
}

void TNavPlannerManager::Forget(const QString& Key) {
  if (!FStore) return;
  try {
    FStore->Remove(Key);
  } catch (const Exception& E) {
    FSaveFailed = true;
    FSaveError = E.Message();
  }
}

INavRoute* TNavPlannerManager::CreateGoToRoute(IWaypoint* Waypoint, IKvError*& Error) {
  Error = nullptr;
  if (!Waypoint || Waypoint->IsDeleted()) {
    KvSetError(Error, QStringLiteral("There is no waypoint to go to"));
    return nullptr;
  }
  // Not added to FRoutes or FIndex, so CalculateAll, SyncAll and the manager's destructor do not
  // reach it.
  auto* R = new TNavRouteImpl(this, nullptr, Waypoint);
  R->Calculate();
  return R;
}

void TNavPlannerManager::SetStandardSpeed(double Speed) {
  // Unchanged, negative or non-finite speeds are ignored; a change recalculates every route,
  // because points without their own speed use it.
  if (!Finite(Speed) || Speed < 0 || Speed == FSpeed) return;
  FSpeed = Speed;
  CalculateAll();
}

void TNavPlannerManager::SetStandardDraught(double Draught) {
  // Draught enters only GetUKC, which is read on demand, so nothing is recalculated.
  if (Finite(Draught)) FDraught = Draught;
}

void TNavPlannerManager::SetStandardFuelFlow(double Flow) {
  if (!Finite(Flow) || Flow < 0 || Flow == FFuelFlow) return;
  FFuelFlow = Flow;
  CalculateAll();
}

void TNavPlannerManager::SetWindSurge(double Surge) {
  // Surge enters only GetDepth, which is read on demand, so nothing is recalculated.
  if (Finite(Surge)) FWindSurge = Surge;
}

void TNavPlannerManager::SetTideStationDatabase(ITideStationDatabase* Database) {
  FTides = Database;
  // Tide streams and heights come from the database, so every route is recalculated, even when the
  // pointer is the same.
  CalculateAll();
}

TGUID TNavPlannerManager::NearestTideStation(const TWaypointPosition& Position) const {
  const ITideStation* S =
      FTides ? FTides->FindNearest(Position.Latitude, Position.Longitude, NavTideStationRadius, false) : nullptr;
  // Without a database or a station in range the GUID is null.
  return S ? S->GetGUID() : TGUID{};
}

void TNavPlannerManager::CalculateAll() {
  // Only plans in FRoutes are recalculated; dead and go-to routes are left alone.
  for (auto& R : FRoutes) R->Calculate();
}

const IPolarDiagramList* TNavPlannerManager::GetPolarDiagrams() const { return FPolars.get(); }

void TNavPlannerManager::SetPolarFolder(KvStrView Folder) {
  FPolars->Load(Folder);
  CalculateAll();
}

bool TNavPlannerManager::RefreshPolarDiagrams() {
  // Routes are recalculated only when Refresh returns true.
  if (!FPolars->Refresh()) return false;
  CalculateAll();
  return true;
}

void TNavPlannerManager::Save(IKvError*& Error) {
  Error = nullptr;
  if (!FStore) {
    // Refused at opening (damaged, foreign or newer), or never asked for.
    if (FSaveFailed) KvSetError(Error, QStringLiteral("The route plans could not be saved: %1").arg(FSaveError));
    return;
  }
  // Everything again, so that a write that failed earlier (a full disk) is made good now.
  try {
    // Writes every live route again, in the manager's order.
    for (auto& R : FRoutes) FStore->Write(*R);
    // A complete pass clears the earlier failure.
    FSaveFailed = false;
  } catch (const Exception& E) {
    FSaveFailed = true;
    FSaveError = E.Message();
    KvSetError(Error, QStringLiteral("The route plans could not be saved: %1").arg(E.Message()));
  }
}

void TNavPlannerManager::Store(const TNavRouteImpl* Route) {
  // Does nothing for go-to and dead routes, whose FStored is null.
  if (!FStore || !Route->FStored) return;
  try {
    FStore->Write(*Route);
  } catch (const Exception& E) {
    // Kept for Save, which the program calls and reports; a change made in the grid is not undone.
    FSaveFailed = true;
    FSaveError = E.Message();
  }
}

void TNavPlannerManager::WaypointsChanged(void* Data, const TWaypointChange& Change) {
  // Data is the manager that registered itself with AddListener.
  static_cast<TNavPlannerManager*>(Data)->OnChange(Change);
}

void TNavPlannerManager::OnChange(const TWaypointChange& Change) {
  switch (Change.Kind) {
    case TWaypointChangeKind::ItemAdded:
    case TWaypointChangeKind::ItemChanged:
    case TWaypointChangeKind::ItemDeleted:
      if (!Change.Item) return;
      if (Change.Item->GetItemKind() == TWaypointItemKind::Route) {
        // The user deleted the route: its values go from the plan file. (A database that closes
        // takes its routes out of the manager without deleting them; their values stay.)
        if (Change.Kind == TWaypointChangeKind::ItemDeleted) Forget(KvGUIDToString(Change.Item->GetGUID()));
        // A changed route with a plan only needs its points resynced; an added or deleted route,
        // or a changed one without a plan, rebuilds the list.
        if (Change.Kind == TWaypointChangeKind::ItemChanged) {
          if (TNavRouteImpl* R = Plan(static_cast<const IWaypointRoute*>(Change.Item))) return R->SyncPoints();
        }
        return SyncAll();
      }
      if (Change.Item->GetItemKind() == TWaypointItemKind::Waypoint) {
        // A moved or renamed waypoint moves the route points that lie at it.
        const auto* W = static_cast<const IWaypoint*>(Change.Item);
        for (auto& R : FRoutes)
          for (const auto& P : R->FPoints)
            if (P->FStored && P->FStored->GetWaypoint() == W) {
              R->Calculate();
              break;
            }
      }
      return;
    case TWaypointChangeKind::MembersChanged:
      // Membership changes are ignored here.
      return;
    default:
      // Any other kind of change rebuilds all plans.
      return SyncAll();
  }
}

void TNavPlannerManager::SyncAll() {
  if (!FWaypoints) return;
  const int32_t N = FWaypoints->GetRouteCount();
  std::vector<std::unique_ptr<TNavRouteImpl>> Routes;
  Routes.reserve(N);
  std::map<const IWaypointRoute*, std::unique_ptr<TNavRouteImpl>> Old;
  for (auto& R : FRoutes) Old.emplace(R->FStored, std::move(R));
  FRoutes.clear();
  FIndex.clear();
  for (int32_t I = 0; I < N; ++I) {
    IWaypointRoute* S = FWaypoints->GetRoute(I);
    // Null and deleted routes get no plan, and a route listed twice gets only one.
    if (!S || S->IsDeleted() || FIndex.count(S)) continue;
    auto It = Old.find(S);
    if (It != Old.end()) {
      Routes.push_back(std::move(It->second));
      Old.erase(It);
      // A kept plan resyncs its points with its stored route.
      Routes.back()->SyncPoints();
    } else {
      auto R = std::make_unique<TNavRouteImpl>(this, S, nullptr);
      TNavPlanRecord Record;
      if (ReadPlan(S->GetGUID(), Record)) {
        // The settings are set before SyncPoints, so its Calculate already uses them.
        R->FNormal = Record.Normal;
        R->FStartTime = Record.StartTime;
        R->FWindSource = Record.WindSource;
        R->FStreamSource = Record.StreamSource;
        R->FTideSource = Record.TideSource;
        // Loaded points carry their file values, and SyncPoints writes nothing back for them.
        R->SyncPoints(&Record.Points);
      } else {
        R->SyncPoints();
      }
      Routes.push_back(std::move(R));
    }
    FIndex.emplace(S, Routes.back().get());
  }
  // Plans of routes that went: their stored objects may be gone already, so nothing of them is
  // touched; the plan stays alive, empty, for a router that may still point at it.
  for (auto& [S, R] : Old) {
    R->Kill();
    FDeadRoutes.push_back(std::move(R));
  }
  // Replaced in one step once every plan is synced.
  FRoutes = std::move(Routes);
}

INavRoutePlannerManager* NavRoutePlannerManagerCreate(IWaypointManager* WaypointManager, IKvObject* Object1,
                                                      IGRIBManager* GRIBManager, IKvObject* Object2, KvStrView FileName,
                                                      uint8_t Flags) {
  Q_UNUSED(Object1);
  Q_UNUSED(Object2);
  // An empty name makes the manager use RoutePlans.db in the user data folder.
  const QString Name = KvToQString(FileName);
  return new TNavPlannerManager(WaypointManager, GRIBManager, Name, (Flags & NavPlannerPersistent) != 0);
}
