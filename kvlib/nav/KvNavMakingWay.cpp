// Making way as the fixes show it (KvNavMakingWay.h).

#include "KvNavMakingWay.h"

#include <kvlib/geo/KvGeodesic.h>

#include <cmath>

namespace {

constexpr double SecondsPerDay = 86400.0;
// A receiver's time of a fix this much before the one of the fix before runs back (a replay, another
// receiver); less is a time of day rounded otherwise in another sentence.
constexpr double TimeBack = 0.5;
// Receivers give their fix times to a hundredth of a second at most.
constexpr double SameTime = 0.001;
// Fixes further than this from the frame's origin move the origin to them: within it the
// horizontal frame's distances are exact to millimetres.
constexpr double OriginReach = 20000.0;

double AngleBetween(double A, double B) { return std::abs(std::remainder(A - B, 2 * std::numbers::pi)); }

}  // namespace

void TNavMakingWay::Clear() {
  FFixes.clear();
  FOrigin.reset();
  FWay.reset();
}

void TNavMakingWay::AddFix(const TGeoPoint& Position, double Clock, std::optional<double> ReceiverTime,
                           std::optional<double> Speed, std::optional<double> Course) {
  if (!std::isfinite(Position.Latitude) || !std::isfinite(Position.Longitude) || !std::isfinite(Clock)) return;
  TFix Fix;
  Fix.Position = Position;
  Fix.Clock = Clock;
  if (ReceiverTime && std::isfinite(*ReceiverTime)) Fix.ReceiverSeconds = *ReceiverTime * SecondsPerDay;
  if (Speed && std::isfinite(*Speed) && *Speed >= 0) {
    Fix.Speed = *Speed;
    if (Course && std::isfinite(*Course))
      Fix.Velocity = TNorthEast{*Speed * std::cos(*Course), *Speed * std::sin(*Course)};
  }
  if (!FFixes.empty()) {
    const TFix& Last = FFixes.back();
    const bool Timed = Fix.ReceiverSeconds && Last.ReceiverSeconds;
    if (Clock < Last.Clock || (Timed && *Fix.ReceiverSeconds < *Last.ReceiverSeconds - TimeBack)) {
      Clear();
    } else if (Timed ? std::abs(*Fix.ReceiverSeconds - *Last.ReceiverSeconds) < SameTime &&
                           (Clock == Last.Clock || Position == Last.Position)
                     : Clock == Last.Clock && Position == Last.Position) {
      // The same fix in another sentence: what it adds (a speed, a course, the time) completes it.
      TFix& Same = FFixes.back();
      Same.Position = Position;
      if (Fix.ReceiverSeconds) Same.ReceiverSeconds = Fix.ReceiverSeconds;
      if (Fix.Speed) Same.Speed = Fix.Speed;
      if (Fix.Velocity) Same.Velocity = Fix.Velocity;
      Locate(Same);
      Smooth(FFixes.size() - 1);
      FWay = MadeGood();
      return;
    }
  }
  while (!FFixes.empty() && (Clock - FFixes.front().Clock > NavWayLookBack || FFixes.size() >= NavWayMaxFixes))
    FFixes.pop_front();
  FFixes.push_back(Fix);
  Locate(FFixes.back());
  Smooth(FFixes.size() - 1);
  FWay = MadeGood();
}

bool TNavMakingWay::Along(double Course) const {
  return FWay && std::isfinite(Course) && AngleBetween(Course, *FWay) <= NavWayCourseTolerance;
}

double TNavMakingWay::Seconds(const TFix& A, const TFix& B) {
  if (A.ReceiverSeconds && B.ReceiverSeconds && *B.ReceiverSeconds > *A.ReceiverSeconds)
    return *B.ReceiverSeconds - *A.ReceiverSeconds;
  // A receiver without a time, or whose time stands still.
  return B.Clock - A.Clock;
}

void TNavMakingWay::Locate(TFix& Fix) {
  std::optional<TGeoHorPoint> Hor;
  if (FOrigin) Hor = GeoWGS84ToHor2(*FOrigin, Fix.Position);
  if (!Hor || std::hypot(Hor->North, Hor->East) > OriginReach) {
    // A new origin at this fix, and the fixes held placed anew in its frame.
    FOrigin = Fix.Position;
    for (TFix& Held : FFixes) {
      const std::optional<TGeoHorPoint> P = GeoWGS84ToHor2(*FOrigin, Held.Position);
      Held.Place = P ? TNorthEast{P->North, P->East} : TNorthEast{};
    }
    Hor = GeoWGS84ToHor2(*FOrigin, Fix.Position);
  }
  Fix.Place = Hor ? TNorthEast{Hor->North, Hor->East} : TNorthEast{};
}

void TNavMakingWay::Smooth(size_t Index) {
  TFix& Fix = FFixes[Index];
  TNorthEast Sum;
  int Count = 0;
  for (size_t I = Index + 1; I-- > 0;) {
    const TFix& Earlier = FFixes[I];
    if (Seconds(Earlier, Fix) >= NavWaySmoothing) break;
    if (!Earlier.Velocity) continue;
    Sum.North += Earlier.Velocity->North;
    Sum.East += Earlier.Velocity->East;
    ++Count;
  }
  if (Count > 0)
    Fix.Smoothed = TNorthEast{Sum.North / Count, Sum.East / Count};
  else
    Fix.Smoothed.reset();
}

std::optional<double> TNavMakingWay::MadeGood() const {
  if (FFixes.size() < 2) return std::nullopt;
  const TFix& Now = FFixes.back();
  // The last fix at least NavWayDistance from here: the passage looked at runs from it.
  size_t From = FFixes.size() - 1;
  bool Found = false;
  while (From-- > 0) {
    const TNorthEast& P = FFixes[From].Place;
    if (std::hypot(Now.Place.North - P.North, Now.Place.East - P.East) >= NavWayDistance) {
      Found = true;
      break;
    }
  }
  if (!Found) return std::nullopt;
  const TFix& Start = FFixes[From];
  const double Seconds = TNavMakingWay::Seconds(Start, Now);
  const std::optional<TGeoInverse> Made = GeodesicInverse(Start.Position, Now.Position);
  if (!(Seconds > 0) || !Made) return std::nullopt;
  double SpeedSum = 0;
  int Speeds = 0, Courses = 0;
  for (size_t I = From + 1; I < FFixes.size(); ++I) {
    const TFix& Fix = FFixes[I];
    if (Fix.Speed) {
      SpeedSum += *Fix.Speed;
      ++Speeds;
    }
    if (!Fix.Smoothed) continue;
    if (std::hypot(Fix.Smoothed->North, Fix.Smoothed->East) <= 0 ||
        AngleBetween(std::atan2(Fix.Smoothed->East, Fix.Smoothed->North), Made->Course1) > NavWayCourseTolerance)
      return std::nullopt;
    ++Courses;
  }
  if (Speeds == 0 || Courses == 0) return std::nullopt;
  const double Speed = SpeedSum / Speeds;
  const double MadeSpeed = Made->Distance / Seconds;
  if (MadeSpeed < NavWayMinSpeedShare * Speed || MadeSpeed > NavWayMaxSpeedShare * Speed) return std::nullopt;
  return Made->Course1;
}
