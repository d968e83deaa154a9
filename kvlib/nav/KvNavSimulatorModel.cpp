// The boat simulator's model (KvNavSimulatorModel.h).

#include "KvNavSimulatorModel.h"

#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvGeodesic.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// The step is cut into pieces of at most this many seconds: the turning circle and the speed's
// lag are exact per piece, the geodesic carries the position.
constexpr double MaxSubstep = 0.25;
// Full rudder at this heading error; precision steering reacts four times as hard.
constexpr double FullRudderError = Pi / 6.0;
constexpr double PrecisionFullRudderError = Pi / 24.0;
// Precision steering turns back to the leg by at most this angle beyond the bearing.
constexpr double MaxInterceptAngle = Pi / 4.0;

double Reduce(double Angle) { return std::remainder(Angle, 2.0 * Pi); }

bool Finite(const TNavVector& V) { return std::isfinite(V.Speed) && std::isfinite(V.Direction); }

}  // namespace

void TNavSimulatorModel::SetThrottle(double Throttle) {
  if (std::isfinite(Throttle)) FThrottle = std::clamp(Throttle, 0.0, 1.0);
}

void TNavSimulatorModel::SetRudder(double Rudder) {
  if (std::isfinite(Rudder)) FRudder = std::clamp(Rudder, -1.0, 1.0);
}

void TNavSimulatorModel::SetMaxSpeed(double Speed) {
  if (std::isfinite(Speed) && Speed > 0) FMaxSpeed = Speed;
}

void TNavSimulatorModel::SetMinRadius(double Radius) {
  if (std::isfinite(Radius) && Radius > 0) FMinRadius = Radius;
}

void TNavSimulatorModel::SetDepth(double Depth) {
  if (std::isfinite(Depth) && Depth >= 0) FDepth = Depth;
}

void TNavSimulatorModel::SetCurrent(const TNavVector& Current) {
  if (Finite(Current) && Current.Speed >= 0) FCurrent = {Current.Speed, ReduceAngle0D(Current.Direction)};
}

void TNavSimulatorModel::SetWind(const TNavVector& Wind) {
  if (Finite(Wind) && Wind.Speed >= 0) FWind = {Wind.Speed, ReduceAngle0D(Wind.Direction)};
}

void TNavSimulatorModel::SetCWD(double CWD) {
  if (std::isfinite(CWD)) FCWD = std::clamp(CWD, 0.0, 1.0);
}

double TNavSimulatorModel::SteeringRudder(const TNavSimulatorBoat& Boat, const TNavSimulatorTarget& Target) const {
  const std::optional<TGeoInverse> ToTarget = GeodesicInverse(Boat.Position, Target.Point);
  if (!ToTarget || ToTarget->Distance <= 0) return 0;
  double Wanted = ToTarget->Course1;
  if (FPrecision && Target.LegStart) {
    // The leg's course where it reaches the point, against the bearing from the boat: the
    // difference is how far off the line the boat is seen from the point; aim beyond the
    // bearing by as much (capped) to come back onto the line before the point.
    const std::optional<TGeoInverse> Leg = GeodesicInverse(*Target.LegStart, Target.Point);
    if (Leg && Leg->Distance > 0) {
      const double Off = Reduce(ToTarget->Course2 - Leg->Course2);
      Wanted += std::clamp(Off, -MaxInterceptAngle, MaxInterceptAngle);
    }
  }
  const double Error = Reduce(Wanted - Boat.Heading);
  const double Full = FPrecision ? PrecisionFullRudderError : FullRudderError;
  return std::clamp(Error / Full, -1.0, 1.0);
}

void TNavSimulatorModel::Step(double Seconds, TNavSimulatorBoat& Boat, const TNavVector& Current,
                              const TNavVector& Wind, double CWD, const std::optional<TNavSimulatorTarget>& Target) {
  if (!(Seconds > 0) || !std::isfinite(Seconds)) return;
  const int Pieces = std::max(1, static_cast<int>(std::ceil(Seconds / MaxSubstep)));
  const double H = Seconds / Pieces;
  const double ThrottleSpeed = FThrottle * FMaxSpeed;
  const double Decay = std::exp(-H / NavSimulatorSpeedLag);
  for (int I = 0; I < Pieces; ++I) {
    // Speed through the water relaxes towards the throttle's speed; Water is the exact distance
    // of that relaxation over the piece.
    const double Water = ThrottleSpeed * H + (FSpeed - ThrottleSpeed) * NavSimulatorSpeedLag * (1.0 - Decay);
    FSpeed = ThrottleSpeed + (FSpeed - ThrottleSpeed) * Decay;

    const double Rudder = FAutoRoute ? (Target ? SteeringRudder(Boat, *Target) : 0.0) : FRudder;
    // On a circle of radius MinRadius / |rudder| the heading turns by distance / radius, and the
    // chord of the arc points half way round.
    const double Turn = Water * Rudder / FMinRadius;
    const double Chord = std::abs(Turn) > 1e-12 ? Water * std::sin(Turn / 2.0) / (Turn / 2.0) : Water;
    const double ChordCourse = Boat.Heading + Turn / 2.0;
    double North = Chord * std::cos(ChordCourse) + Current.Speed * H * std::cos(Current.Direction);
    double East = Chord * std::sin(ChordCourse) + Current.Speed * H * std::sin(Current.Direction);
    // Leeway: the wind pushes the hull through the water by CWD of its speed.
    North += CWD * Wind.Speed * H * std::cos(Wind.Direction);
    East += CWD * Wind.Speed * H * std::sin(Wind.Direction);

    const double Distance = std::hypot(North, East);
    double Heading = Boat.Heading + Turn;
    if (Distance > 0) {
      const double Course = ReduceAngle0D(std::atan2(East, North));
      const std::optional<TGeoDirect> Next = GeodesicDirect(Boat.Position, Course, Distance);
      if (!Next) break;  // a pole: the boat stays where the geodesy still holds
      Boat.Position = Next->Position;
      // A straight course on the ellipsoid is a geodesic, whose azimuth changes along the way:
      // the heading turns with it.
      Heading += Reduce(Next->Course2 - Course);
    }
    Boat.Heading = ReduceAngle0D(Heading);
    // Velocity over the ground at the end of the piece: through the water along the heading,
    // plus current and leeway.
    const double GroundN = FSpeed * std::cos(Boat.Heading) + Current.Speed * std::cos(Current.Direction) +
                           CWD * Wind.Speed * std::cos(Wind.Direction);
    const double GroundE = FSpeed * std::sin(Boat.Heading) + Current.Speed * std::sin(Current.Direction) +
                           CWD * Wind.Speed * std::sin(Wind.Direction);
    const double Speed = std::hypot(GroundN, GroundE);
    Boat.GroundVelocity = {Speed, Speed > 0 ? ReduceAngle0D(std::atan2(GroundE, GroundN)) : Boat.Heading};
  }
}
