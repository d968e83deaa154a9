#include "KvNavAISTargets.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SecondsPerDay = 86400;
constexpr double Knot = 1852.0 / 3600.0;
// The mean radius of the WGS84 ellipsoid.
constexpr double EarthRadius = 6371008.8;

// Metres east and north of From.
void Offset(const TGeoPoint& From, const TGeoPoint& To, double& East, double& North) {
  double DLon = To.Longitude - From.Longitude;
  if (DLon > M_PI) DLon -= 2 * M_PI;
  if (DLon < -M_PI) DLon += 2 * M_PI;
  East = DLon * std::cos((From.Latitude + To.Latitude) / 2) * EarthRadius;
  North = (To.Latitude - From.Latitude) * EarthRadius;
}

template <class T>
void Take(std::optional<T>& To, const std::optional<T>& From) {
  if (From) To = From;
}

// Below this a target is at rest (a tenth of a knot is AIS's resolution).
constexpr double AtRest = 0.05;

// The motion a target is taken to have for dead reckoning and the CPA: as reported, or assumed
// where it reported none (Uncertain).
struct TMotion {
  double SOG = 0;
  double COG = 0;
  bool Uncertain = false;
};

TMotion MotionOf(const TAISTarget& T) {
  if (!T.SOG) return {0, 0, true};
  if (*T.SOG <= AtRest) return {};
  if (T.COG) return {*T.SOG, *T.COG, false};
  if (T.LastCOG) return {*T.SOG, *T.LastCOG, true};
  if (T.Heading) return {*T.SOG, *T.Heading, true};
  return {0, 0, true};
}

// P moved on by Motion for Seconds (held at the poles).
TGeoPoint DeadReckoned(const TGeoPoint& P, const TMotion& Motion, double Seconds) {
  const double Lat =
      std::clamp(P.Latitude + Motion.SOG * std::cos(Motion.COG) * Seconds / EarthRadius, -M_PI / 2, M_PI / 2);
  const double Lon =
      P.Longitude + Motion.SOG * std::sin(Motion.COG) * Seconds / (EarthRadius * std::max(1e-9, std::cos(Lat)));
  return {Lat, std::remainder(Lon, 2 * M_PI)};
}

}  // namespace

double AISLostTimeout(const TAISTarget& T) {
  constexpr double Slow = 1080;  // reports every three minutes: lost after six of them
  if (!T.Position) return Slow;
  const double SOG = T.SOG.value_or(0);
  if (T.ClassB) return SOG <= 2 * Knot ? Slow : 180;
  // 1 at anchor, 5 moored.
  const bool AtBerth = T.NavStatus && (*T.NavStatus == 1 || *T.NavStatus == 5);
  if (AtBerth) return SOG <= 3 * Knot ? Slow : 60;
  if (SOG <= 14 * Knot) return 60;
  if (SOG <= 23 * Knot) return 36;
  return 30;
}

void AISComputeCPA(const TAISOwnShip& Own, const TGeoPoint& Target, double TargetSOG, double TargetCOG, double& CPA,
                   double& TCPA) {
  double X = 0, Y = 0;
  Offset(Own.Position, Target, X, Y);
  const double VX = TargetSOG * std::sin(TargetCOG) - Own.SOG * std::sin(Own.COG);
  const double VY = TargetSOG * std::cos(TargetCOG) - Own.SOG * std::cos(Own.COG);
  const double V2 = VX * VX + VY * VY;
  // Below a millimetre a second of relative motion the distance stays as it is.
  TCPA = V2 > 1e-6 ? -(X * VX + Y * VY) / V2 : 0;
  CPA = std::hypot(X + VX * TCPA, Y + VY * TCPA);
}

TAISTarget& TNavAISTargets::Get(uint32_t MMSI) {
  auto It = std::lower_bound(FTargets.begin(), FTargets.end(), MMSI,
                             [](const TAISTarget& T, uint32_t M) { return T.MMSI < M; });
  if (It == FTargets.end() || It->MMSI != MMSI) {
    It = FTargets.insert(It, TAISTarget());
    It->MMSI = MMSI;
  }
  return *It;
}

const TAISTarget* TNavAISTargets::Find(uint32_t MMSI) const {
  const auto It = std::lower_bound(FTargets.begin(), FTargets.end(), MMSI,
                                   [](const TAISTarget& T, uint32_t M) { return T.MMSI < M; });
  return It != FTargets.end() && It->MMSI == MMSI ? &*It : nullptr;
}

void TNavAISTargets::Add(const TAISMessage& M, TDateTime Now) {
  if (M.MMSI == 0) return;
  TAISTarget& T = Get(M.MMSI);
  T.OwnVessel = T.OwnVessel || M.OwnVessel;
  if (M.Type == 18 || M.Type == 19 || M.Type == 24) T.ClassB = true;
  if (M.Type == 1 || M.Type == 2 || M.Type == 3) T.ClassB = false;
  T.LastHeard = Now;
  T.Lost = false;
  // A position report replaces the motion whole: a field it marks unknown is unknown now.
  if (M.Type == 1 || M.Type == 2 || M.Type == 3 || M.Type == 18 || M.Type == 19) {
    T.Position = M.Position;
    T.SOG = M.SOG;
    T.COG = M.COG;
    T.Heading = M.Heading;
    Take(T.LastCOG, M.COG);
    if (M.NavStatus) T.NavStatus = M.NavStatus;
    T.LastPosition = Now;
  }
  if (!M.Name.empty()) T.Name = M.Name;
  if (!M.CallSign.empty()) T.CallSign = M.CallSign;
  if (!M.Destination.empty()) T.Destination = M.Destination;
  Take(T.IMO, M.IMO);
  Take(T.ShipType, M.ShipType);
  Take(T.Dimensions, M.Dimensions);
  Take(T.Draught, M.Draught);
  ++FVersion;
}

void TNavAISTargets::Update(TDateTime Now, const std::optional<TAISOwnShip>& Own) {
  const size_t Before = FTargets.size();
  std::erase_if(FTargets, [&](const TAISTarget& T) {
    return T.Lost && (Now - T.LostSince) * SecondsPerDay >= AISRemoveAfterLost;
  });
  bool Changed = FTargets.size() != Before;
  for (TAISTarget& T : FTargets) {
    if (!T.Lost && (Now - T.LastHeard) * SecondsPerDay > AISLostTimeout(T)) {
      T.Lost = true;
      T.LostSince = Now;
      Changed = true;
    }
    const std::optional<double> OldCPA = T.CPA;
    T.CPA.reset();
    T.TCPA.reset();
    T.Range.reset();
    T.PositionNow.reset();
    T.MotionUncertain = false;
    T.Dangerous = false;
    if (T.Position) {
      // Range and CPA from one position: where the target is now on the motion the CPA takes.
      const TMotion Motion = MotionOf(T);
      const double Age = std::max(0.0, (Now - T.LastPosition) * SecondsPerDay);
      T.PositionNow = T.Lost ? *T.Position : DeadReckoned(*T.Position, Motion, Age);
      if (Own) {
        double East = 0, North = 0;
        Offset(Own->Position, *T.PositionNow, East, North);
        T.Range = std::hypot(East, North);
      }
      if (Own && !T.OwnVessel && !T.Lost) {
        double CPA = 0, TCPA = 0;
        AISComputeCPA(*Own, *T.PositionNow, Motion.SOG, Motion.COG, CPA, TCPA);
        T.CPA = CPA;
        T.TCPA = TCPA;
        T.MotionUncertain = Motion.Uncertain;
        T.Dangerous = CPA <= FCPARange && TCPA >= 0 && TCPA <= FTCPALimit;
      }
    }
    Changed = Changed || OldCPA != T.CPA;
  }
  if (Changed) ++FVersion;
}

void TNavAISTargets::Clear() {
  FTargets.clear();
  ++FVersion;
}

void TNavAISTargets::SetRangeFilter(double Metres) {
  if (std::isfinite(Metres) && Metres > 0) FRangeFilter = Metres;
  ++FVersion;
}

void TNavAISTargets::SetCPALimits(double Range, double Seconds) {
  if (std::isfinite(Range) && Range >= 0) FCPARange = Range;
  if (std::isfinite(Seconds) && Seconds >= 0) FTCPALimit = Seconds;
  ++FVersion;
}
