#pragma once
// Whether the boat makes way, and along which course, as its own recent fixes show: a receiver's
// course over ground tells where the bow points only then. At rest receivers report speeds of up
// to several knots and courses that jump round the compass from their positions' noise, or hold a
// course long gone. Owned by the boat's navigation data; UI thread. Units: radians, metres, seconds.

#include <kvlib/geo/KvGeoTypes.h>

#include <cstddef>
#include <deque>
#include <numbers>
#include <optional>

// The boat must have made good this far along one course: more than receivers wander at rest (a
// few metres over minutes; 10 m when a fix is first found) and more than a person walking a
// receiver round a boat's deck or a pontoon goes straight (gpsd's haicom-305N log: legs of up to
// 20 m, each at a steady 2 knots).
constexpr double NavWayDistance = 30.0;
// How far back the way made good is looked for: 30 m at half a knot. Slower than that a course
// stands for no bow (a boat drifting, not making way).
constexpr double NavWayLookBack = 120.0;
// The receiver's course is taken as it averages over this many seconds: a boat rolling and yawing
// in a seaway at one or two knots swings its antenna's course by tens of degrees from second to
// second, about a course it holds.
constexpr double NavWaySmoothing = 10.0;
// The receiver's courses of the passage, averaged as above, and the course of now, lie within
// this of the course made good; a walker's turns and a receiver's noise do not.
constexpr double NavWayCourseTolerance = 45.0 * std::numbers::pi / 180.0;
// The speed made good over the passage against the receiver's mean speed over it: a straight
// passage makes good nearly all of its speed; the positions' own noise over 30 m, some tenths.
constexpr double NavWayMinSpeedShare = 0.7;
constexpr double NavWayMaxSpeedShare = 1.3;
// Fixes kept at most (two minutes at 10 Hz).
constexpr size_t NavWayMaxFixes = 1200;

class TNavMakingWay {
 public:
  // A fix at Position. Clock is the program's seconds (running forward within a session);
  // ReceiverTime the receiver's own time of the fix (UTC TDateTime) when it gave one: it times the
  // fixes, closer than the program's ticks can. Speed (m/s) and Course: what the receiver gave for
  // its motion at the fix, when it did. A fix of the receiver's time of the fix before and of its
  // place or program's clock (GGA, RMC and GLL of one cycle), or without times of its place and
  // clock, is that fix again and completes it. A receiver's time running back (a log replayed from
  // its start, another receiver) begins a new passage.
  void AddFix(const TGeoPoint& Position, double Clock, std::optional<double> ReceiverTime, std::optional<double> Speed,
              std::optional<double> Course);
  // Forgets the passage: after a jump, a position put by hand, a new session.
  void Clear();
  // True when the fixes show the boat making way and Course agrees with the way made good: the
  // course then stands for the bow.
  bool Along(double Course) const;
  // The course made good over the last NavWayDistance, while the passage makes way; none else.
  std::optional<double> Way() const { return FWay; }

 private:
  struct TNorthEast {
    double North = 0;
    double East = 0;
  };
  struct TFix {
    TGeoPoint Position;
    // Metres from FOrigin in its horizontal frame.
    TNorthEast Place;
    double Clock = 0;
    std::optional<double> ReceiverSeconds;
    std::optional<double> Speed;
    // The receiver's velocity (m/s), and its mean over NavWaySmoothing seconds up to this fix;
    // none without a course.
    std::optional<TNorthEast> Velocity;
    std::optional<TNorthEast> Smoothed;
  };
  // Seconds from fix A to fix B (B later): the receiver's where both have its time and it ran on,
  // else the program's.
  static double Seconds(const TFix& A, const TFix& B);
  // The fix's place in FOrigin's frame; a new origin far from the old one.
  void Locate(TFix& Fix);
  void Smooth(size_t Index);
  std::optional<double> MadeGood() const;

  std::deque<TFix> FFixes;
  std::optional<TGeoPoint> FOrigin;
  std::optional<double> FWay;
};
