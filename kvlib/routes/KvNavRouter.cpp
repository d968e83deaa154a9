#include "KvNavRouteObjects.h"

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvGeodesic.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {
// Below this velocity made good (m/s) the boat is taken not to make way to the active point.
constexpr double MinVMG = 0.01;
// A plan time this close to now (seconds: the display clock and the GPS clock apart) is now.
constexpr double LivePlanTolerance = 60.0;
}  // namespace

// The router's state. The leg it measures the cross-track error on runs from the previous point
// in sailing direction to the active point; for the first point of a route (and a go-to route)
// from where the boat was when that point became active.
class TNavRouterImpl final : public INavRouter {
 public:
  TNavRouterImpl(TNavRouteImpl* Route, TDateTime StartTime, TNavRouterChanged Changed, void* ChangedData,
                 TNavRoutePointEvent Passed, void* PassedData, TNavRoutePointEvent Reached, void* ReachedData)
      : FRoute(Route),
        FStartTime(StartTime != 0 ? StartTime : NavMsgGetGPSClock()->GetTime()),
        FChanged(Changed),
        FChangedData(ChangedData),
        FPassed(Passed),
        FPassedData(PassedData),
        FReached(Reached),
        FReachedData(ReachedData) {
    FRoute->SetRouter(this);
    FActive = static_cast<TNavRoutePointImpl*>(FRoute->GetFirstPoint());
    FRoute->Calculate();
  }

  ~TNavRouterImpl() override {
    if (FRoute && FRoute->GetRouter() == this) {
      FRoute->SetRouter(nullptr);
      FRoute->Calculate();
    }
  }

  INavRoute* GetRoute() const override { return FRoute; }
  INavRoutePoint* GetActivePoint() const override { return LiveActive(); }

  void SetActivePoint(INavRoutePoint* Point) override {
    if (Point && FRoute->IndexOf(Point) < 0) return;
    if (Activate(static_cast<TNavRoutePointImpl*>(Point))) {
      FRoute->Calculate();
      Raise(NavRouterActivePointChanged);
    }
  }

  bool GetAutomatic() const override { return FAutomatic; }
  void SetAutomatic(bool Automatic) override { FAutomatic = Automatic; }
  bool IsDirectionNormal() const override { return FRoute->IsDirectionNormal(); }

  void SetDirectionNormal(bool Normal) override {
    if (Normal == FRoute->IsDirectionNormal()) return;
    // The point the boat came from lies ahead once the route is turned.
    TNavRoutePointImpl* Back = nullptr;
    if (TNavRoutePointImpl* A = LiveActive()) Back = static_cast<TNavRoutePointImpl*>(FRoute->GetPrevPoint(A));
    FRoute->SetDirectionNormal(Normal);
    // A route not begun yet (bound for its first point) begins at its new first point, not at
    // what is now its end with every other point behind the boat.
    if (!Back && LiveActive()) Back = static_cast<TNavRoutePointImpl*>(FRoute->GetFirstPoint());
    uint32_t Flags = NavRouterDirectionChanged;
    if (Back && Activate(Back)) Flags |= NavRouterActivePointChanged;
    FRoute->Calculate();
    Raise(Flags);
  }

  void SetBoatState(double Latitude, double Longitude, bool Valid, double SOG, double COG) override {
    FValid = Valid && std::isfinite(Latitude) && std::isfinite(Longitude) && std::abs(Latitude) <= std::numbers::pi / 2;
    if (FValid) FBoat = {Latitude, Longitude};
    FMoving = std::isfinite(SOG) && std::isfinite(COG);
    FSOG = FMoving ? SOG : 0;
    FCOG = FMoving ? COG : 0;
  }

  uint32_t Update(uint32_t& Changes, TDateTime Now) override {
    FNow = Now > 0 ? Now : NavMsgGetGPSClock()->GetTime();
    uint32_t Flags = 0;
    TNavRoutePointImpl* A = LiveActive();
    if (!A && FActive) {
      // The active point was deleted from the route: go on with the point now at its place.
      A = static_cast<TNavRoutePointImpl*>(FRoute->GetPoint(std::min(FActiveIndex, FRoute->GetPointCount() - 1)));
      if (Activate(A)) Flags |= NavRouterActivePointChanged;
    }
    if (FValid) {
      if (FHasLast) {
        if (const auto Moved = RhumbInverse(FLast, FBoat)) FDOG += Moved->Distance;
      }
      FLast = FBoat;
      FHasLast = true;
      if (A && !FHasLegStart) {
        FLegStart = FBoat;
        FHasLegStart = true;
      }
      if (A) {
        const auto To = RhumbInverse(FBoat, A->Geo());
        const bool Inside = To && To->Distance <= A->GetRadius();
        if (Inside && !FInside) {
          FInside = true;
          if (FReached) FReached(FReachedData, this, A);
          if (FAutomatic) {
            if (auto* Next = static_cast<TNavRoutePointImpl*>(FRoute->GetNextPoint(A))) {
              Activate(Next);
              Flags |= NavRouterActivePointChanged;
              if (FPassed) FPassed(FPassedData, this, A);
            }
          }
        } else if (!Inside) {
          FInside = false;
        }
      }
    } else {
      // Without a position the way is not known: the distance sailed goes on from the next fix,
      // not from a place the boat was before (the simulator's, before the receiver took over).
      FHasLast = false;
    }
    FRoute->Calculate();
    Changes |= Flags;
    if (Flags) Raise(Flags);
    return Flags;
  }

  TDateTime GetPlanTime() const override { return FPlanTime; }
  void SetPlanTime(TDateTime Time) override { FPlanTime = std::isfinite(Time) ? Time : 0; }
  TDateTime GetStartTime() const override { return FStartTime; }
  void SetStartTime(TDateTime Time) override {
    if (std::isfinite(Time)) FStartTime = Time;
  }

  bool GetDOG(double& DOG) const override {
    DOG = FDOG;
    return true;
  }
  void SetDOG(double DOG) override {
    if (std::isfinite(DOG) && DOG >= 0) FDOG = DOG;
  }

  bool GetDTG(double& DTG) const override {
    const auto To = ToActive();
    if (!To) return false;
    DTG = To->Distance;
    return true;
  }

  bool GetDTGTotal(double& DTG) const override {
    if (!GetDTG(DTG)) return false;
    for (auto* P = FRoute->GetNextPoint(LiveActive()); P; P = FRoute->GetNextPoint(P)) DTG += P->GetLegDistance();
    return true;
  }

  bool GetCTS(double& CTS) const override {
    const auto To = ToActive();
    if (!To || To->Distance <= 0) return false;
    CTS = NavReduce0(To->Course1);
    return true;
  }

  bool GetVMG(double& VMG) const override {
    const auto To = ToActive();
    if (!To || To->Distance <= 0 || !FMoving) return false;
    VMG = FSOG * std::cos(FCOG - To->Course1);
    return true;
  }

  bool GetETA(TDateTime& ETA) const override {
    if (const auto Seconds = SecondsToActive()) {
      ETA = (FNow > 0 ? FNow : NavMsgGetGPSClock()->GetTime()) + *Seconds / 86400.0;
      return true;
    }
    const TNavRoutePointImpl* A = LiveActive();
    if (!A || A->GetETA() <= 0) return false;
    ETA = A->GetETA();
    return true;
  }

  bool GetXTE(double& XTE, double& Position, double& Width) const override {
    const TNavRoutePointImpl* A = LiveActive();
    TGeoPoint From;
    if (!A || !FValid || !LegStart(A, From)) return false;
    const auto Leg = RhumbInverse(From, A->Geo());
    const auto Boat = RhumbInverse(From, FBoat);
    if (!Leg || !Boat || Leg->Distance <= 0) return false;
    XTE = Boat->Distance * std::sin(Boat->Course1 - Leg->Course1);
    double Limit = A->FStored ? A->FStored->GetXTELimit() : 0;
    if (!(Limit > 0)) Limit = A->GetRadius();
    Width = 2 * Limit;
    Position = Limit > 0 ? XTE / Limit : 0;
    return true;
  }

  // The time to the active point at the boat's velocity made good towards it, while it makes way
  // there; none when it does not (then the plan's speeds say when it arrives).
  std::optional<double> SecondsToActive() const {
    double DTG = 0, VMG = 0;
    if (!GetDTG(DTG) || !GetVMG(VMG) || VMG <= MinVMG) return std::nullopt;
    return DTG / VMG;
  }

  // The plan of the route followed now (not for a time the time control chose ahead or behind)
  // begins with the boat's own progress to the active point, so that the active point's planned
  // arrival is the router's ETA: the route panel's TTG and ETA tell the same.
  std::optional<double> LiveSecondsToActive() const {
    const TDateTime Now = FNow > 0 ? FNow : NavMsgGetGPSClock()->GetTime();
    if (FPlanTime > 0 && std::abs(FPlanTime - Now) * 86400.0 > LivePlanTolerance) return std::nullopt;
    return SecondsToActive();
  }

  // Where and when the plan of the followed route starts.
  bool PlanBasis(TGeoPoint& Position, TDateTime& Time, int32_t& ActiveIndex) const {
    const TNavRoutePointImpl* A = LiveActive();
    if (!A) return false;
    ActiveIndex = A->FIndex;
    Time = FPlanTime > 0 ? FPlanTime : (FNow > 0 ? FNow : NavMsgGetGPSClock()->GetTime());
    if (FValid) {
      Position = FBoat;
      return true;
    }
    return LegStart(A, Position);
  }

 private:
  TNavRoutePointImpl* LiveActive() const {
    return FActive && FActive->FRoute == FRoute && FRoute->IndexOf(FActive) >= 0 ? FActive : nullptr;
  }

  bool LegStart(const TNavRoutePointImpl* A, TGeoPoint& From) const {
    if (const INavRoutePoint* Prev = FRoute->GetPrevPoint(A)) {
      From = static_cast<const TNavRoutePointImpl*>(Prev)->Geo();
      return true;
    }
    if (!FHasLegStart) return false;
    From = FLegStart;
    return true;
  }

  std::optional<TGeoInverse> ToActive() const {
    const TNavRoutePointImpl* A = LiveActive();
    if (!A || !FValid) return std::nullopt;
    return RhumbInverse(FBoat, A->Geo());
  }

  // True when the active point changed.
  bool Activate(TNavRoutePointImpl* Point) {
    if (Point == LiveActive()) return false;
    FActive = Point;
    FActiveIndex = Point ? Point->FIndex : 0;
    FInside = false;
    FHasLegStart = FValid;
    if (FValid) FLegStart = FBoat;
    return true;
  }

  void Raise(uint32_t Flags) {
    if (FChanged && Flags) FChanged(FChangedData, this, Flags);
  }

  TNavRouteImpl* FRoute;
  TNavRoutePointImpl* FActive = nullptr;
  int32_t FActiveIndex = 0;
  bool FAutomatic = true;
  bool FInside = false;
  TDateTime FStartTime;
  TDateTime FPlanTime = 0;
  TDateTime FNow = 0;
  double FDOG = 0;
  bool FValid = false;
  TGeoPoint FBoat;
  // Whether the boat's speed and course are known; without them no VMG, and the plan says when.
  bool FMoving = false;
  double FSOG = 0;
  double FCOG = 0;
  bool FHasLast = false;
  TGeoPoint FLast;
  bool FHasLegStart = false;
  TGeoPoint FLegStart;
  TNavRouterChanged FChanged;
  void* FChangedData;
  TNavRoutePointEvent FPassed;
  void* FPassedData;
  TNavRoutePointEvent FReached;
  void* FReachedData;
};

bool NavRouterPlanBasis(const INavRouter* Router, TGeoPoint& Position, TDateTime& Time, int32_t& ActiveIndex) {
  return static_cast<const TNavRouterImpl*>(Router)->PlanBasis(Position, Time, ActiveIndex);
}

std::optional<double> NavRouterLiveSecondsToActive(const INavRouter* Router) {
  return static_cast<const TNavRouterImpl*>(Router)->LiveSecondsToActive();
}

INavRouter* NavRouterCreate(INavRoute* Route, int32_t Options, TDateTime StartTime, TNavRouterChanged Changed,
                            void* ChangedData, TNavRoutePointEvent Passed, void* PassedData,
                            TNavRoutePointEvent Reached, void* ReachedData) {
  Q_UNUSED(Options);
  if (!Route) return nullptr;
  return new TNavRouterImpl(static_cast<TNavRouteImpl*>(Route), StartTime, Changed, ChangedData, Passed, PassedData,
                            Reached, ReachedData);
}
