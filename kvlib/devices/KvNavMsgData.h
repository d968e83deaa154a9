#pragma once
// What the device manager hands on from its instruments: one record per decoded sentence or
// packet, every value in the engine's units (radians, metres, metres per second, UTC TDateTime),
// each present only when the sentence carried it and marked it valid. The boat listens and
// merges the records into its navigation data; the reader never guesses a value it did not get.
// Delivered on the UI thread, from the device manager's Update or its port read handlers.

#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <cstdint>
#include <optional>

class INavMsgInstrument;
struct TAISMessage;

// Where a wind reading is measured against: the bow (apparent) or the water (true).
enum class TNavMsgWindReference { Relative, True };

struct TNavMsgWind {
  // Angle the wind comes FROM, as the instruments say it: off the bow clockwise for Relative,
  // from true north for True (MWD). 0..2 pi.
  double AngleFrom = 0;
  double Speed = 0;
  TNavMsgWindReference Reference = TNavMsgWindReference::Relative;
  // True when the angle is from north (MWD) rather than off the bow (MWV T, VWT).
  bool FromNorth = false;
};

struct TNavMsgReading {
  // The instrument that gave it (borrowed; null for data fed in by tests or the simulator) and
  // its type as the instruments count: 0 AIS, 1 autopilot, 2 compass, 3 GPS, 4 log,
  // 5 repeater, 6 sounder, 7 wind.
  INavMsgInstrument* Instrument = nullptr;
  int32_t InstrumentType = 3;
  // The three-letter sentence formatter ("RMC") or a packet name; for monitors and tests.
  char Sentence[8] = {};

  // Position: a fix reported invalid (RMC status V, GGA quality 0, GLL status V, GNS modes all N)
  // sets PositionLost and leaves Position empty, so that loss is never read as 0/0.
  std::optional<TGeoPoint> Position;
  bool PositionLost = false;
  // 0 no fix, 1 GPS, 2 differential, 3 estimated or other, 4 the receiver's simulator.
  std::optional<int32_t> FixQuality;
  // The receiver says it made these values up in its simulator mode (GGA quality 8, mode
  // indicator S): never a real fix, and its status V then no loss.
  bool Simulated = false;
  std::optional<int32_t> SatellitesInUse;
  std::optional<int32_t> SatellitesInView;
  // Left out when the receiver writes its placeholder for none (99.99, or 0.0).
  std::optional<double> HDOP;

  // Over ground, from true north.
  std::optional<double> SOG;
  std::optional<double> COG;
  std::optional<double> HeadingTrue;
  std::optional<double> HeadingMagnetic;
  // East positive.
  std::optional<double> MagneticVariation;

  // Depth below the transducer, and the transducer's offset (positive: to the waterline,
  // negative: to the keel) when the sentence gives it.
  std::optional<double> Depth;
  std::optional<double> DepthOffset;

  // Speed through the water and the log's total and trip distances.
  std::optional<double> WaterSpeed;
  std::optional<double> LogTotal;
  std::optional<double> LogTrip;

  std::optional<TNavMsgWind> Wind;

  // Cross-track error from a route follower outside: positive when the boat is right of the
  // track (steer left).
  std::optional<double> XTE;

  // Date and time of the fix (RMC, ZDA, GGA with a known date), UTC.
  std::optional<TDateTime> UTCTime;

  // A whole AIS message (VDM of another vessel, VDO of the own one), valid during the call only.
  // Its positions and motions are the target's, never the boat's: none of the fields above is set.
  const TAISMessage* AIS = nullptr;
};

// Receives every reading; added to and removed from the device manager
// (INavMsgDeviceManager::AddDataListener / RemoveDataListener). Borrowed: the listener removes
// itself before it dies.
class INavMsgDataListener {
 public:
  virtual void NavMsgDataReceived(const TNavMsgReading& Reading) = 0;

 protected:
  ~INavMsgDataListener() = default;
};
