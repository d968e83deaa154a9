#pragma once
// NMEA 0183: lines assembled from a byte stream, checksums, and sentences decoded into readings
// in the engine's units. Any talker ID is accepted ("$GPRMC", "$GNRMC", "$IIMWV"); a sentence
// with a checksum that does not match, or with a field that is not a number where one belongs, is
// refused whole. A sentence without a checksum is accepted (the standard allows it). Plain code,
// any thread; one decoder per stream (it remembers the date for sentences that carry only a time).

#include "KvNavMsgData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TNMEAResult {
  Decoded,      // a sentence this decoder knows, values in the reading
  Ignored,      // a valid sentence of a kind the decoder does not read (its name is in the reading)
  BadChecksum,  // refused: the checksum does not match
  Malformed,    // refused: not a sentence, or a field that cannot be read
};

// The longest line taken: NMEA allows 82 characters; some devices send longer ones.
constexpr size_t NMEAMaxLine = 256;

// Cuts a byte stream into lines at CR or LF; a line longer than NMEAMaxLine is dropped whole (and
// counted), as is anything before the first '$' or '!' of a line.
class TNMEALineSplitter {
 public:
  using TLineHandler = std::function<void(std::string_view Line)>;
  // Calls Line for each complete line found in the bytes.
  void Add(const uint8_t* Bytes, size_t Count, const TLineHandler& Line);
  void Clear();
  int64_t GetDropped() const { return FDropped; }

 private:
  std::string FLine;
  bool FOverlong = false;
  int64_t FDropped = 0;
};

// The XOR of the characters between '$' (or '!') and '*'.
uint8_t NMEAChecksum(std::string_view Body);
// "$" + Body + "*" + two hex digits + CR LF; Body without '$'.
std::string NMEAMakeSentence(std::string_view Body);

class TNMEADecoder {
 public:
  // Reading is reset first; Sentence gets the formatter ("RMC") of any valid sentence, and
  // InstrumentType the instrument that sends such sentences.
  TNMEAResult Decode(std::string_view Line, TNavMsgReading& Reading);
  // Forgets the date learnt from RMC and ZDA.
  void Reset();

 private:
  // Days of the last date seen (TDateTime, whole days; 0 none) and the full time it came with:
  // a later time-only sentence whose time of day lies far before it belongs to the next day.
  double FDate = 0;
  double FDateTime = 0;
  // The fields of the sentence being decoded; kept between sentences so that decoding allocates
  // nothing once the longest sentence was seen.
  std::vector<std::string_view> FFields;
};

// True for the sentences that carry a position (GGA, GLL, RMC).
bool NMEAIsPositionSentence(const TNavMsgReading& Reading);
