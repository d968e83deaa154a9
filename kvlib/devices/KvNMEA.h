#pragma once
// NMEA 0183: lines assembled from a byte stream, checksums, and sentences decoded into readings
// in the engine's units. Any talker ID is accepted ("$GPRMC", "$GNRMC", "$IIMWV"). A sentence is
// refused whole when its checksum does not match or when a field it cannot do without (status,
// time, a position it says is valid) cannot be read; any other field that cannot be read or lies
// outside its physical range is left out on its own. A sentence without a checksum (some old
// instruments send none) is accepted only with its full number of fields, as a torn line is
// otherwise read as a shorter number. Plain code, any thread; one decoder per stream (it
// remembers the date for sentences that carry only a time, and the satellites of each
// constellation).

#include "KvNavMsgData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TNMEAResult {
  Decoded,      // a sentence this decoder knows, values in the reading
  Ignored,      // a valid sentence of a kind the decoder does not read (its name is in the reading)
  BadChecksum,  // refused: the checksum does not match, or a sentence without one is incomplete
  Malformed,    // refused: not a sentence, or a field that cannot be read
};

// The longest line taken: NMEA allows 82 characters; some devices send longer ones.
constexpr size_t NMEAMaxLine = 256;

// Cuts a byte stream into lines at CR or LF; a line longer than NMEAMaxLine is dropped whole (and
// counted), as is anything before the first '$' or '!' of a line. A '$' or '!' starts a new line
// even inside an over-long one, so that a sentence glued to its end is kept.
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
// The body of a sentence, between its '$' or '!' and its checksum (trailing CR, LF and blanks
// dropped): Decoded with Body and Checked (whether it had a checksum) set; Malformed when the line
// is no sentence or its checksum is not two hex digits; BadChecksum when the checksum does not
// match.
TNMEAResult NMEASentenceBody(std::string_view Line, std::string_view& Body, bool& Checked);
// Splits at commas into Fields (the caller's list, refilled so that it keeps its capacity).
void NMEASplitFields(std::string_view Body, std::vector<std::string_view>& Fields);
// "$" + Body + "*" + two hex digits + CR LF; Body without '$'.
std::string NMEAMakeSentence(std::string_view Body);
// An angle as NMEA writes it: degrees with DegreeDigits digits, minutes with Decimals decimals
// ("4807.038"), a comma and the hemisphere letter (Positive, or Negative below 0).
std::string NMEAAngleField(double Radians, int DegreeDigits, int Decimals, char Positive, char Negative);
// Text without the characters NMEA reserves (and without control characters), so that it stays
// one field.
std::string NMEAPlainField(std::string_view Text);

// Satellite counts that a receiver sends per constellation (GPS, GLONASS, Galileo ...), each in
// sentences of its own: the sum over the constellations heard in the current and the previous
// cycle. A cycle ends when a constellation is heard again, so one that is no longer sent drops out
// after a cycle and the sum never dips while a cycle is under way.
class TNMEAConstellationSum {
 public:
  // Count of the constellation Key; keys of one Group (one constellation's signals) give their
  // largest count once. Returns the sum.
  int32_t Add(uint32_t Key, uint32_t Group, int32_t Count);
  int32_t Sum() const;
  void Clear();

 private:
  struct TEntry {
    uint32_t Key = 0;
    uint32_t Group = 0;
    int32_t Count = 0;
    uint32_t Cycle = 0;
  };
  // The entry of Key in this cycle, emptied; a key heard again starts the next cycle.
  TEntry& Take(uint32_t Key);
  bool Live(const TEntry& E) const { return E.Cycle + 1 >= FCycle; }

  std::array<TEntry, 16> FEntries{};
  size_t FUsed = 0;
  uint32_t FCycle = 1;
};

// The satellites in use as the receiver's GSA lists give them (the rule gpsd's regression logs
// test): a run of GSA sentences one right after the other is one report, and its count is the
// distinct satellites of its lists; the receiver's next other sentence ends the run (the decoder
// says which sentences are the receiver's). Inside a run a list of the same talker as the list
// before starts the report over (a receiver that repeats its one list), except for the GN talker,
// whose lists (one per constellation or per frequency band) add up.
class TNMEASatellitesInUse {
 public:
  // A list of Talker ("GP", "GN") with its satellites (constellation and number, each counted
  // once); First: the first list of a run.
  void AddList(std::string_view Talker, bool First, const uint32_t* Satellites, size_t Count);
  // The report's count so far: a whole report's only once its run has ended.
  int32_t Count() const { return static_cast<int32_t>(FCount); }
  void Clear();

 private:
  // Twelve per list, and a run of GN lists adds up those of every constellation and band.
  static constexpr size_t MaxSatellites = 64;
  std::array<uint32_t, MaxSatellites> FSatellites{};
  size_t FCount = 0;
  std::array<char, 2> FTalker{};
};

// The day this engine was built (UTC TDateTime, whole days): receivers' two-digit years and
// rolled-over week numbers are resolved against it, as a receiver resolves them against the date
// of its firmware.
TDateTime NMEABuildDate();

class TNMEADecoder {
 public:
  // Reading is reset first; Sentence gets the formatter ("RMC") of any valid sentence, and
  // InstrumentType the instrument that sends such sentences. The satellites in use of the
  // receiver's GSA lists come whole, with its first reading after their run (never with a list,
  // so that a look between two lists of one report never sees part of it); sentences of other
  // talkers on the same port (instruments, AIS, proprietary ones) neither end a run nor carry it;
  // a plotter's or an autopilot's route sentences and a heading sensor's, of any talker, end no
  // run either.
  TNMEAResult Decode(std::string_view Line, TNavMsgReading& Reading);
  // Forgets the date learnt from RMC and ZDA and the satellites per constellation.
  void Reset();
  // The day against which dates are resolved (two-digit years, receivers whose week number rolled
  // over); NMEABuildDate unless set. Never the computer's clock, which may be years off (a flat
  // clock battery) when the receiver's time is what would set it right.
  void SetPivotDate(TDateTime Day) { FPivot = Day; }

 private:
  TNMEAResult DecodeSentence(std::string_view Line, TNavMsgReading& Reading);
  // A fix sentence (Kind: one bit per formatter, RMC 1, GGA 2, GNS 4, GLL 8) and its time: a new
  // time, or a second sentence of one kind, is the next fix.
  void NoteFix(std::optional<double> Time, uint8_t Kind);
  // What the fix sentence just read says: a fix (also the receiver's simulator's) or none.
  void NoteFixState(bool Fix);

  // Days of the last date seen (TDateTime, whole days; 0 none) and the full time it came with:
  // a later time-only sentence whose time of day lies far before it belongs to the next day.
  double FDate = 0;
  double FDateTime = 0;
  TDateTime FPivot = NMEABuildDate();
  TNMEASatellitesInUse FInUse;
  TNMEAConstellationSum FInView;
  // The place of the GSA sentence in its run (0: no run), and among those of its talker
  // (FGSATalkerRun): lists without a system ID tell their constellations apart by it.
  uint32_t FGSARun = 0;
  uint32_t FGSATalker = 0;
  uint32_t FGSATalkerRun = 0;
  // The count of a run that has ended, until a reading of the receiver takes it.
  std::optional<int32_t> FReport;
  // The time of day of the last fix sentence (RMC, GGA, GNS, GLL) and the kinds of those of that
  // fix; the fixes since the last GSA list (saturating); whether the last fix sentence had a fix,
  // and whether lists came during that fix: GGA's and GNS's own count stands in only without a
  // fix, before the fix's first lists, and for a receiver that sends no lists (any more).
  double FFixTime = -1;
  uint8_t FFixKinds = 0;
  uint16_t FFixesSinceGSA = UINT16_MAX;
  bool FFix = false;
  bool FListsInFix = false;
  // The fields of the sentence being decoded; kept between sentences so that decoding allocates
  // nothing once the longest sentence was seen.
  std::vector<std::string_view> FFields;
};

// True for the sentences that carry a position (GGA, GLL, GNS, RMC).
bool NMEAIsPositionSentence(const TNavMsgReading& Reading);
