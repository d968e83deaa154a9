#pragma once
// The AIS targets heard, one per MMSI, kept by the boat: the messages of the AIS receiver merged
// into them, their closest point of approach to the own boat, and their time-outs. A target
// whose reports stop is lost after the time the standard gives its class and speed (class A:
// 18 min at anchor or moored below 3 kn, 60 s up to 14 kn, 36 s up to 23 kn, 30 s above; class B:
// 18 min up to 2 kn, 180 s above; a target of static data only: 18 min), drawn as lost, and
// removed AISRemoveAfterLost seconds later. Times are UTC TDateTime, distances metres, speeds m/s,
// angles radians. UI thread only (the boat's).

#include <kvlib/base/KvTypes.h>
#include <kvlib/devices/KvAIS.h>

#include <cstdint>
#include <optional>
#include <vector>

constexpr double AISRemoveAfterLost = 360;

// A vessel as its messages so far describe it.
struct TAISTarget : TAISVesselData {
  uint32_t MMSI = 0;
  // The own transponder (!AIVDO); kept so that it can be hidden, never counted as a danger.
  bool OwnVessel = false;
  // Heard in class B reports (18, 19, 24).
  bool ClassB = false;
  // When any message and when the last position came.
  TDateTime LastHeard = 0;
  TDateTime LastPosition = 0;
  bool Lost = false;
  TDateTime LostSince = 0;
  // The last course it reported, kept when a later report leaves it out.
  std::optional<double> LastCOG;
  // Where it is at the last Update: its reported position moved on by its motion since the
  // report (the motion the CPA takes); while lost, its reported position.
  std::optional<TGeoPoint> PositionNow;
  // From the own boat to PositionNow at the last Update, when both are known (metres).
  std::optional<double> Range;
  // Against the own boat at the last Update, from PositionNow, for every target with a position
  // that is neither lost nor the own transponder: the distance at the closest point and the
  // seconds to it (negative: it is past, the two part).
  std::optional<double> CPA;
  std::optional<double> TCPA;
  // The CPA took a motion the target did not report: at rest for an unknown speed; for an unknown
  // course while it moves the last course it reported, else its heading, else at rest. Views mark
  // such a CPA as uncertain.
  bool MotionUncertain = false;
  // CPA within the range and TCPA within the time limit ahead.
  bool Dangerous = false;
};

// The own boat as the CPA needs it: position, speed and course over ground.
struct TAISOwnShip {
  TGeoPoint Position;
  double SOG = 0;
  double COG = 0;
};

// Seconds without a report after which T is lost.
double AISLostTimeout(const TAISTarget& T);

// Distance at the closest point of approach (metres) and the seconds until it, of a target at
// Target moving at TargetSOG / TargetCOG, seen from Own. Flat earth around Own: exact enough
// within the tens of miles an AIS receiver hears. Boats that keep their distance (same speed
// and course) have their CPA now (TCPA 0).
void AISComputeCPA(const TAISOwnShip& Own, const TGeoPoint& Target, double TargetSOG, double TargetCOG, double& CPA,
                   double& TCPA);

class TNavAISTargets {
 public:
  // Merges a decoded message heard at Now; messages without an MMSI are ignored.
  void Add(const TAISMessage& Message, TDateTime Now);
  // Ages the targets to Now (lost, removed), moves each target's position on by its motion since
  // its report (PositionNow) and computes range, CPA and TCPA from there against Own (none
  // without it).
  void Update(TDateTime Now, const std::optional<TAISOwnShip>& Own);
  // By MMSI, ascending.
  const std::vector<TAISTarget>& GetTargets() const { return FTargets; }
  const TAISTarget* Find(uint32_t MMSI) const;
  void Clear();
  // The CPA alarm: range in metres (the CPA range circle's radius) and time ahead in seconds.
  void SetCPALimits(double Range, double Seconds);
  double GetCPARange() const { return FCPARange; }
  double GetTCPALimit() const { return FTCPALimit; }
  // Targets farther than this from the own boat are left out of views that filter by range.
  void SetRangeFilter(double Metres);
  double GetRangeFilter() const { return FRangeFilter; }
  // Changes with every change of the list, for views that redraw only then.
  uint64_t GetVersion() const { return FVersion; }

 private:
  TAISTarget& Get(uint32_t MMSI);

  std::vector<TAISTarget> FTargets;
  double FCPARange = 926;  // half a nautical mile
  double FTCPALimit = 1200;
  double FRangeFilter = 12 * 1852.0;
  uint64_t FVersion = 0;
};
