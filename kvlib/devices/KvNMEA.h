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
  // The satellites of the list Key (a GSA sentence) by number, each counted once over all lists
  // however many lists name it (receivers that send GPGSA and a GNGSA with the same GPS satellites).
  // At most 12 are taken. Returns the sum. Right after a list of the same Key (Again), a list of
  // fewer satellites, all of them in that one, is a second list of the same cycle (a receiver
  // that lists a constellation once per frequency band), not the next cycle: it changes nothing.
  int32_t AddSatellites(uint32_t Key, const uint32_t* Satellites, size_t Count, bool Again = false);
  // For a caller that knows where cycles begin (StartCycle): a list of a Key already listed in
  // this cycle adds the satellites it names to that list (a second frequency band, or more
  // satellites than one sentence holds), however the lists of other keys come between.
  int32_t MergeSatellites(uint32_t Key, const uint32_t* Satellites, size_t Count);
  // A list of Key that says no satellite is in use at all (no fix, none listed): it is Key's list
  // whatever Key listed before in this cycle, and the lists of the other keys that this cycle has
  // not listed yet name no satellites from now on; with AnyCycle (a caller that does not know
  // where cycles begin, or a receiver that says it has no fix) all of them. Returns the sum.
  int32_t EmptyLists(uint32_t Key, bool AnyCycle);
  // The next cycle begins: the lists of the one before count until their key is listed again.
  void StartCycle() { ++FCycle; }
  int32_t Sum() const;
  void Clear();

 private:
  static constexpr size_t MaxListed = 12;
  // A list merged from several sentences of one cycle holds more than one sentence's 12.
  static constexpr size_t MaxMerged = 40;
  struct TEntry {
    uint32_t Key = 0;
    uint32_t Group = 0;
    int32_t Count = 0;
    uint32_t Cycle = 0;
    // A list of satellites (AddSatellites) rather than a count; Count of them in Satellites.
    bool Listed = false;
    std::array<uint32_t, MaxMerged> Satellites{};
  };
  // The entry of Key in this cycle, emptied; a key heard again starts the next cycle.
  TEntry& Take(uint32_t Key);
  bool Live(const TEntry& E) const { return E.Cycle + 1 >= FCycle; }

  std::array<TEntry, 16> FEntries{};
  size_t FUsed = 0;
  uint32_t FCycle = 1;
};

// The day this engine was built (UTC TDateTime, whole days): receivers' two-digit years and
// rolled-over week numbers are resolved against it, as a receiver resolves them against the date
// of its firmware.
TDateTime NMEABuildDate();

class TNMEADecoder {
 public:
  // Reading is reset first; Sentence gets the formatter ("RMC") of any valid sentence, and
  // InstrumentType the instrument that sends such sentences.
  TNMEAResult Decode(std::string_view Line, TNavMsgReading& Reading);
  // Forgets the date learnt from RMC and ZDA and the satellites per constellation.
  void Reset();
  // The day against which dates are resolved (two-digit years, receivers whose week number rolled
  // over); NMEABuildDate unless set. Never the computer's clock, which may be years off (a flat
  // clock battery) when the receiver's time is what would set it right.
  void SetPivotDate(TDateTime Day) { FPivot = Day; }

 private:
  // A fix sentence (Kind: one bit per formatter, RMC 1, GGA 2, GNS 4, GLL 8) and its time.
  void NoteFix(std::optional<double> Time, uint8_t Kind);

  // Days of the last date seen (TDateTime, whole days; 0 none) and the full time it came with:
  // a later time-only sentence whose time of day lies far before it belongs to the next day.
  double FDate = 0;
  double FDateTime = 0;
  TDateTime FPivot = NMEABuildDate();
  TNMEAConstellationSum FInUse;
  TNMEAConstellationSum FInView;
  // GSA sentences of one cycle come one after the other; without a system ID their place in that
  // run tells the constellations apart (FGSATalkerRun: the place among those of one talker).
  uint32_t FGSARun = 0;
  uint32_t FGSATalker = 0;
  uint32_t FGSATalkerRun = 0;
  // The list key of the run's last GSA sentence.
  uint32_t FGSAKey = 0;
  // The time of day of the last fix sentence (RMC, GGA, GNS, GLL) and the kinds of those of that
  // fix: the GSA lists between two fixes are one cycle, whatever their order. A receiver that
  // sends no fix sentences leaves FFixTimes false, and a key listed again then starts the next
  // cycle.
  double FFixTime = -1;
  bool FFixTimes = false;
  bool FNewFixTime = false;
  uint8_t FFixKinds = 0;
  // The last fix sentence said the receiver has no fix: an empty list of no fix then stands for
  // every system, also for those listed in this cycle before the loss.
  bool FFixLost = false;
  // The fields of the sentence being decoded; kept between sentences so that decoding allocates
  // nothing once the longest sentence was seen.
  std::vector<std::string_view> FFields;
};

// True for the sentences that carry a position (GGA, GLL, GNS, RMC).
bool NMEAIsPositionSentence(const TNavMsgReading& Reading);
