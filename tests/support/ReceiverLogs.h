#pragma once
// gpsd's receiver logs (tests/data/gpsd) as their receivers sent them, one fix cycle at a time, for
// tests that feed a real receiver's output to the decoder and tick the boat between cycles.

#include <kvlib/geo/KvGeoTypes.h>

#include <functional>
#include <string>
#include <vector>

struct TReceiverCycle {
  // The cycle's sentences in order, without line ends.
  std::vector<std::string> Sentences;
  // Seconds since the cycle before by the receiver's clock: its fix rate; 1 for the first cycle
  // and where the log's clock runs back or jumps (logs joined from two recordings).
  double Seconds = 1;
};

// The sentences of Log (a file name in tests/data/gpsd) that Keep keeps (all without Keep),
// split where a sentence of a fix (GGA, RMC, GLL, GNS) gives another time than the cycle's.
// Sentences without a time (lists, instruments) belong to the cycle they come in.
std::vector<TReceiverCycle> ReceiverCycles(const char* Log, const std::function<bool(const std::string&)>& Keep = {});

// The cycles of Log at rest beside a wind sensor (30° relative, 12 kn) and, with Compass, a
// compass on 200°, both sending at the end of each cycle on the receiver's port.
std::vector<TReceiverCycle> ReceiverCyclesWithWind(const char* Log, bool Compass);

// A receiver's sentences on a passage at a steady speed and course, as RMC, GGA and VTG bodies
// (without "$" and checksum) of one second each, positions to 1e-5 minutes.
struct TPassageSentences {
  TGeoPoint From;  // radians
  double CourseDeg = 0;
  double Knots = 0;
  double StartSeconds = 0;  // time of day of second 0
  std::string Talker = "GP";
  std::string Date = "150624";  // ddmmyy
  // The sentences of Second seconds after the start.
  std::vector<std::string> At(int Second) const;
};
