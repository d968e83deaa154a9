#include "KvNMEA.h"

#include <kvlib/geo/KvAngleText.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;
constexpr double KilometrePerHour = 1000.0 / 3600;
constexpr double StatuteMilePerHour = 1609.344 / 3600;
constexpr double Foot = 0.3048;
constexpr double Fathom = 1.8288;
constexpr double NauticalMile = 1852;

// Physical ranges: a value outside them is a garbled field, never a reading.
constexpr double MaxSpeed = 250;          // m/s; the strongest gust measured was 113 m/s
constexpr double MaxDepth = 12000;        // m; deeper than the deepest trench
constexpr double MaxDepthOffset = 100;    // m between transducer and waterline or keel
constexpr double MaxLog = 1e10;           // m; 5 million nautical miles
constexpr double MaxXTE = 20037508;       // m; half the earth's circumference
// Receivers write 99.99 (some more) as the HDOP when they know none, 0.0 when they have no fix:
// neither is a dilution. A real one is never 0.
constexpr double HDOPPlaceholder = 99.99;
constexpr double MaxVariation = 180;      // degrees
constexpr int32_t MaxSatellites = 255;    // per constellation and sentence
// A receiver may be set to send its GSA lists with only every n-th fix, n a byte (u-blox's rates
// go to 255): while a fix lasts, their count stands over such gaps. GGA's and GNS's own count is
// no stand-in for it: many receivers cap it at 12, others count signals there (the LC79D says 20
// where its lists name 11). It is taken without a fix, in a fix before its first lists, and after
// more fixes than any such rate without a list (a receiver whose lists were switched off).
constexpr uint16_t GSAFixes = 255;
// The instrument type of a GPS receiver's sentences.
constexpr int32_t GPSInstrument = 3;

// Receivers count weeks in 10 bits: one whose counter rolled over reports a date a whole number of
// 1024-week periods early.
constexpr double RolloverDays = 1024 * 7;

// Thrown inside the decoder for a field that cannot be read; Decode turns it into Malformed when
// the field is required, Optional leaves the field out.
struct TBadField {};

double InRange(double V, double Min, double Max) {
  if (!(V >= Min && V <= Max)) throw TBadField{};
  return V;
}

class TFields {
 public:
  // Items is the decoder's own list, refilled for every sentence so that it keeps its capacity.
  TFields(std::string_view Data, std::vector<std::string_view>& Items) : FItems(Items) {
    NMEASplitFields(Data, FItems);
  }
  // Fields after the address field.
  size_t Count() const { return FItems.size() - 1; }
  // Fields are counted from 1 after the address field; missing ones read as empty.
  std::string_view operator[](size_t I) const { return I < FItems.size() ? FItems[I] : std::string_view(); }
  bool Empty(size_t I) const { return (*this)[I].empty(); }
  char Char(size_t I) const { return Empty(I) ? '\0' : (*this)[I][0]; }

  double Number(size_t I) const {
    const std::string_view S = (*this)[I];
    double V = 0;
    const char* Begin = S.data();
    const char* End = S.data() + S.size();
    if (!S.empty() && *Begin == '+') ++Begin;
    const auto [Ptr, Ec] = std::from_chars(Begin, End, V);
    if (S.empty() || Ec != std::errc() || Ptr != End || !std::isfinite(V)) throw TBadField{};
    return V;
  }
  int32_t Integer(size_t I, int32_t Min, int32_t Max) const {
    const std::string_view S = (*this)[I];
    int32_t V = 0;
    const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    if (S.empty() || Ec != std::errc() || Ptr != S.data() + S.size() || V < Min || V > Max) throw TBadField{};
    return V;
  }

  // "ddmm.mmm" with the hemisphere in the next field; nullopt when both are empty.
  std::optional<double> Angle(size_t I, int DegreeDigits, char Positive, char Negative, double Limit) const {
    if (Empty(I) && Empty(I + 1)) return std::nullopt;
    const std::string_view S = (*this)[I];
    const size_t Dot = S.find('.');
    const size_t IntLen = Dot == std::string_view::npos ? S.size() : Dot;
    if (IntLen != static_cast<size_t>(DegreeDigits) + 2) throw TBadField{};
    const double V = Number(I);
    if (V < 0) throw TBadField{};
    const double Degrees = std::floor(V / 100);
    const double Minutes = V - Degrees * 100;
    if (Minutes >= 60) throw TBadField{};
    const double Angle = Degrees + Minutes / 60;
    if (Angle > Limit) throw TBadField{};
    const char H = Char(I + 1);
    if (H == Positive) return Angle * Deg;
    if (H == Negative) return -Angle * Deg;
    throw TBadField{};
  }

  // "hhmmss.ss" as a fraction of a day; nullopt when empty.
  std::optional<double> Time(size_t I) const {
    if (Empty(I)) return std::nullopt;
    const std::string_view S = (*this)[I];
    if (S.size() < 6) throw TBadField{};
    const double V = Number(I);
    const double H = std::floor(V / 10000);
    const double M = std::floor((V - H * 10000) / 100);
    const double Sec = V - H * 10000 - M * 100;
    if (H > 23 || M > 59 || Sec >= 61 || V < 0) throw TBadField{};
    return (H * 3600 + M * 60 + Sec) / 86400;
  }

 private:
  std::vector<std::string_view>& FItems;
};

// The value Read gives for field I, or nothing when the field is empty, cannot be read or lies
// outside its range: an optional field is left out on its own.
template <class TRead>
auto Optional(const TFields& F, size_t I, TRead Read) -> std::optional<decltype(Read())> {
  if (F.Empty(I)) return std::nullopt;
  try {
    return Read();
  } catch (const TBadField&) {
    return std::nullopt;
  }
}

// Days since 1899-12-30 of a civil date; 0 for an impossible date or one outside 1900..2199.
double DateToDays(int Year, int Month, int Day) {
  if (Year < 1900 || Year > 2199 || Month < 1 || Month > 12 || Day < 1) return 0;
  static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  if (Day > MonthDays[Month - 1] + (Month == 2 && Leap ? 1 : 0)) return 0;
  // Days from civil (proleptic Gregorian), then shifted to the 1899-12-30 epoch.
  const int Y = Year - (Month <= 2 ? 1 : 0);
  const int Era = Y / 400;
  const int YoE = Y - Era * 400;
  const int DoY = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const int DoE = YoE * 365 + YoE / 4 - YoE / 100 + DoY;
  const long DaysSince1970 = static_cast<long>(Era) * 146097 + DoE - 719468;
  return static_cast<double>(DaysSince1970) + 25569;
}

// A receiver's date brought to the pivot day: moved on by whole rollover periods while it lies
// more than half a period before the pivot, so that dates up to ten years older than the build
// stay as they are (logs played back) and a rolled-over receiver is right for ten years after it.
double ResolveDate(double Days, double Pivot) {
  if (Days <= 0) throw TBadField{};
  while (Days < Pivot - RolloverDays / 2) Days += RolloverDays;
  return Days;
}

// RMC's "ddmmyy": the century is the one that puts the year nearest to the pivot's.
double RMCDate(const TFields& F, size_t I, double Pivot) {
  if (F[I].size() != 6) throw TBadField{};
  const int32_t V = F.Integer(I, 0, 999999);
  const int Day = V / 10000, Month = V / 100 % 100, YY = V % 100;
  const int PivotYear = 1900 + static_cast<int>(std::floor(Pivot / 365.2425));
  int Year = PivotYear - ((PivotYear - YY) % 100 + 100) % 100;
  if (PivotYear - Year > 50) Year += 100;
  return ResolveDate(DateToDays(Year, Month, Day), Pivot);
}

double Speed(const TFields& F, size_t Value, char Unit) {
  const double V = F.Number(Value);
  double Factor = 0;
  switch (Unit) {
    case 'N': Factor = Knot; break;
    case 'K': Factor = KilometrePerHour; break;
    case 'M': Factor = 1; break;
    case 'S': Factor = StatuteMilePerHour; break;
    default: throw TBadField{};
  }
  return InRange(V * Factor, 0, MaxSpeed);
}

double Bearing(const TFields& F, size_t I) { return ReduceAngle0D(InRange(F.Number(I), 0, 360) * Deg); }

// A field times a unit, within 0..Max in the engine's units (infinity after the unit too).
double Scaled(const TFields& F, size_t I, double Unit, double Max) { return InRange(F.Number(I) * Unit, 0, Max); }

// What a sentence says of its fix, from its status, quality or mode: a real one, the receiver's
// simulator, or none.
enum class TFixState { Valid, Simulated, Lost };

// The position in fields Lat (ddmm.mmm, N/S) and Lat + 2 (dddmm.mmm, E/W) of a sentence in State:
// required with a valid fix; without one the fields hold placeholders and only the loss counts. A
// simulator's position is taken when it reads (some send placeholders with their status V); its
// fix is 4, never a real one.
void ReadPosition(const TFields& F, size_t Lat, TFixState State, TNavMsgReading& R) {
  if (State == TFixState::Simulated) {
    R.Simulated = true;
    R.FixQuality = 4;
    const auto Latitude = Optional(F, Lat, [&] { return F.Angle(Lat, 2, 'N', 'S', 90); });
    const auto Longitude = Optional(F, Lat + 2, [&] { return F.Angle(Lat + 2, 3, 'E', 'W', 180); });
    if (Latitude && *Latitude && Longitude && *Longitude) R.Position = TGeoPoint{**Latitude, **Longitude};
    return;
  }
  const auto Latitude = State == TFixState::Valid ? F.Angle(Lat, 2, 'N', 'S', 90) : std::nullopt;
  const auto Longitude = State == TFixState::Valid ? F.Angle(Lat + 2, 3, 'E', 'W', 180) : std::nullopt;
  if (Latitude && Longitude)
    R.Position = TGeoPoint{*Latitude, *Longitude};
  else
    R.PositionLost = true;
}

// The FAA mode indicator of RMC, GLL and VTG (NMEA 2.3 on): N data not valid, S simulator; an
// older sentence without one leaves the status alone to say it.
TFixState StatusAndMode(bool StatusValid, char Mode) {
  if (Mode == 'S') return TFixState::Simulated;
  return StatusValid && Mode != 'N' ? TFixState::Valid : TFixState::Lost;
}

// The HDOP of field I; a placeholder is left out as the field would be.
std::optional<double> HDOP(const TFields& F, size_t I) {
  return Optional(F, I, [&] {
    const double V = F.Number(I);
    if (!(V > 0 && V < HDOPPlaceholder)) throw TBadField{};
    return V;
  });
}

// GGA's and GNS's satellites in use (field 7) and HDOP (field 8). The count is taken without a
// fix (the receiver says how many it still uses, mostly none) and from receivers that send no GSA
// lists (Lists false); else the lists say it: some receivers count at most 12 satellites here,
// others every signal of a satellite heard on two bands.
void ReadSatellites(const TFields& F, bool Lists, bool Fix, TNavMsgReading& R) {
  if (!Lists || !Fix) R.SatellitesInUse = Optional(F, 7, [&] { return F.Integer(7, 0, MaxSatellites); });
  R.HDOP = HDOP(F, 8);
}

void SetTimeOfDay(TNavMsgReading& R, std::optional<double> Time, double Date) {
  if (Time && Date > 0) R.UTCTime = Date + *Time;
}

// A time of day with the date of an earlier sentence; past midnight since then it is the next day.
void SetTimeAfter(TNavMsgReading& R, std::optional<double> Time, double Date, double DateTime) {
  if (!Time || Date <= 0) return;
  double T = Date + *Time;
  if (T < DateTime - 0.5) T += 1;
  R.UTCTime = T;
}

// Variation or deviation "E"/"W" in the next field; East positive.
double EastWest(const TFields& F, size_t I) {
  const double V = InRange(F.Number(I), 0, MaxVariation) * Deg;
  switch (F.Char(I + 1)) {
    case 'E': return V;
    case 'W': return -V;
    default: throw TBadField{};
  }
}

int32_t InstrumentOf(std::string_view Name) {
  static constexpr struct {
    const char* Name;
    int32_t Type;
  } Types[] = {{"VDM", 0}, {"VDO", 0}, {"HDG", 2}, {"HDM", 2}, {"HDT", 2}, {"VHW", 4}, {"VLW", 4},
               {"DBK", 6}, {"DBS", 6}, {"DBT", 6}, {"DPT", 6}, {"MWV", 7}, {"MWD", 7}, {"VWR", 7},
               {"VWT", 7}, {"APB", 1}, {"RMB", 1}};
  for (const auto& T : Types)
    if (Name == T.Name) return T.Type;
  return 3;
}

// The number of fields a decoded sentence has at the least in its oldest form; 0 for sentences
// this decoder does not read. A sentence without a checksum must have them all.
size_t FullFieldCount(std::string_view Name, const TFields& F) {
  static constexpr struct {
    const char* Name;
    uint8_t Count;
  } Counts[] = {{"RMC", 11}, {"GGA", 14}, {"GLL", 4}, {"GNS", 12}, {"ZDA", 6}, {"HDT", 2}, {"HDM", 2},
                {"HDG", 5},  {"MWV", 5},  {"MWD", 8}, {"VWR", 8},  {"VWT", 8}, {"DPT", 2}, {"DBT", 6},
                {"VHW", 8},  {"VLW", 4},  {"XTE", 5}, {"GSA", 17}};
  // The old VTG has four numbers; the current one names its units.
  if (Name == "VTG") return F[2] == "T" ? 8 : 4;
  if (Name == "GSV") {
    // Four fields per satellite of this message after the three counts.
    int32_t Messages = 0, Number = 0, InView = 0;
    try {
      Messages = F.Integer(1, 1, 99);
      Number = F.Integer(2, 1, Messages);
      InView = F.Integer(3, 0, MaxSatellites);
    } catch (const TBadField&) {
      return SIZE_MAX;
    }
    return 3 + 4 * static_cast<size_t>(std::clamp(InView - 4 * (Number - 1), 0, 4));
  }
  for (const auto& C : Counts)
    if (Name == C.Name) return C.Count;
  return 0;
}

// The talkers of satellite receivers: GPS, GLONASS, Galileo, BeiDou (two IDs), QZSS (two IDs),
// NavIC and the combined GN. Instruments (II, WI, HC, SD, VW ...), AIS (AI) and proprietary sentences may
// share the receiver's port through a multiplexer or a transponder.
bool IsReceiverTalker(std::string_view Talker) {
  for (const std::string_view T : {"GP", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI", "GN"})
    if (Talker == T) return true;
  return false;
}

// Sentences of a plotter or an autopilot following a route, and of a heading sensor, which many
// send with the GP talker of a receiver: the waypoint arrival alarm, bearings and distances to the
// waypoint, cross-track errors, routes and waypoints, headings and the rate of turn. A receiver
// that sends some of them itself (Garmin units: RMB, BOD, BWC, XTE, RTE; satellite compasses: HDT,
// THS) sends them outside its run of lists, which its other sentences end.
bool IsRouteOrHeadingSentence(std::string_view Name) {
  for (const std::string_view N : {"AAM", "APA", "APB", "BOD", "BWC", "BWR", "BWW", "RMB", "RTE", "WCV", "WNC",
                                   "WPL", "XTE", "XTR", "ZTG", "HDG", "HDM", "HDT", "THS", "ROT"})
    if (Name == N) return true;
  return false;
}

// A key from up to four characters (talker, system or signal ID).
uint32_t KeyOf(std::string_view A, char B = 0) {
  uint32_t Key = 0;
  for (const char C : A.substr(0, 3)) Key = Key << 8 | static_cast<uint8_t>(C);
  return Key << 8 | static_cast<uint8_t>(B);
}

// A satellite of GSA field I as its constellation and number, so that one listed by two talkers
// is one satellite: the constellation from the system ID (NMEA 4.10), else from the talker, else
// (GN before 4.10, one sentence per constellation) from the number's range: 65..96 GLONASS, and
// 1..64 GPS with SBAS in the first GN sentence of a run; later GN sentences (Galileo, BeiDou)
// reuse low numbers, so their place in the run stands for the constellation. TalkerRun is the
// sentence's place among the run's sentences of its talker.
uint32_t GSASatellite(const TFields& F, size_t I, std::string_view Talker, uint32_t TalkerRun) {
  // A number that cannot be read still is a satellite in use, unlike any other.
  const auto Number = Optional(F, I, [&] { return F.Integer(I, 1, 0xFFFF); });
  if (!Number) return 0xFF000000u | TalkerRun << 8 | static_cast<uint32_t>(I);
  uint32_t System = 0;
  if (!F.Empty(18)) {
    System = static_cast<uint8_t>(F.Char(18));
  } else {
    static constexpr struct {
      const char* Talker;
      char System;
    } Talkers[] = {{"GP", '1'}, {"GL", '2'}, {"GA", '3'}, {"GB", '4'}, {"BD", '4'}, {"GQ", '5'}, {"GI", '6'}};
    for (const auto& T : Talkers)
      if (Talker == T.Talker) System = static_cast<uint8_t>(T.System);
    if (System == 0) {
      if (*Number >= 65 && *Number <= 96)
        System = '2';
      else if (*Number <= 64)
        System = TalkerRun == 0 ? '1' : 0x100 + TalkerRun;
    }
  }
  return System << 16 | static_cast<uint32_t>(*Number);
}

}  // namespace

void TNMEALineSplitter::Add(const uint8_t* Bytes, size_t Count, const TLineHandler& Line) {
  for (size_t I = 0; I < Count; ++I) {
    const char C = static_cast<char>(Bytes[I]);
    if (C == '\r' || C == '\n') {
      if (!FOverlong && !FLine.empty()) Line(std::string_view(FLine));
      FLine.clear();
      FOverlong = false;
    } else if (C == '$' || C == '!') {
      // A new start: what went before was noise, a torn sentence or the rest of an over-long line.
      FLine.assign(1, C);
      FOverlong = false;
    } else if (FLine.size() >= NMEAMaxLine) {
      if (!FOverlong) ++FDropped;
      FOverlong = true;
    } else if (!FLine.empty()) {
      FLine.push_back(C);
    }
  }
}

void TNMEALineSplitter::Clear() {
  FLine.clear();
  FOverlong = false;
}

TDateTime NMEABuildDate() {
  // __DATE__ is "Mmm dd yyyy", the day blank-padded.
  static const TDateTime Day = [] {
    static constexpr std::string_view Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string_view Text = __DATE__;
    const int Month = static_cast<int>(Months.find(Text.substr(0, 3)) / 3) + 1;
    const int DayOfMonth = std::atoi(std::string(Text.substr(4, 2)).c_str());
    const int Year = std::atoi(std::string(Text.substr(7, 4)).c_str());
    return DateToDays(Year, Month, DayOfMonth);
  }();
  return Day;
}

TNMEAConstellationSum::TEntry& TNMEAConstellationSum::Take(uint32_t Key) {
  TEntry* Entry = nullptr;
  for (size_t I = 0; I < FUsed; ++I)
    if (FEntries[I].Key == Key) Entry = &FEntries[I];
  if (Entry && Entry->Cycle == FCycle) ++FCycle;
  if (!Entry) {
    if (FUsed < FEntries.size()) {
      Entry = &FEntries[FUsed++];
    } else {
      Entry = &*std::min_element(FEntries.begin(), FEntries.end(),
                                 [](const TEntry& A, const TEntry& B) { return A.Cycle < B.Cycle; });
    }
  }
  *Entry = TEntry();
  Entry->Key = Key;
  Entry->Cycle = FCycle;
  return *Entry;
}

int32_t TNMEAConstellationSum::Add(uint32_t Key, uint32_t Group, int32_t Count) {
  TEntry& Entry = Take(Key);
  Entry.Group = Group;
  Entry.Count = Count;
  return Sum();
}

int32_t TNMEAConstellationSum::Sum() const {
  int32_t Total = 0;
  for (size_t I = 0; I < FUsed; ++I) {
    const TEntry& E = FEntries[I];
    if (!Live(E)) continue;
    // Each group once, with its largest count: taken at its first entry.
    bool Seen = false;
    int32_t Largest = 0;
    for (size_t J = 0; J < FUsed; ++J) {
      const TEntry& O = FEntries[J];
      if (O.Group != E.Group || !Live(O)) continue;
      if (J < I) Seen = true;
      Largest = std::max(Largest, O.Count);
    }
    if (!Seen) Total += Largest;
  }
  return Total;
}

void TNMEAConstellationSum::Clear() {
  FUsed = 0;
  FCycle = 1;
}

void TNMEASatellitesInUse::AddList(std::string_view Talker, bool First, const uint32_t* Satellites, size_t Count) {
  const bool SameTalker = Talker.size() == 2 && Talker[0] == FTalker[0] && Talker[1] == FTalker[1];
  if (First || (SameTalker && Talker != "GN")) FCount = 0;
  if (Talker.size() == 2) FTalker = {Talker[0], Talker[1]};
  for (size_t I = 0; I < Count && FCount < MaxSatellites; ++I) {
    const auto End = FSatellites.begin() + static_cast<std::ptrdiff_t>(FCount);
    if (std::find(FSatellites.begin(), End, Satellites[I]) == End) FSatellites[FCount++] = Satellites[I];
  }
}

void TNMEASatellitesInUse::Clear() {
  FCount = 0;
  FTalker = {};
}

void TNMEADecoder::NoteFix(std::optional<double> Time, uint8_t Kind) {
  // RMC and GGA of one time are the same fix; a second sentence of one kind is the next one (a
  // receiver whose time stands still, or sends none without a fix).
  const bool Next = FFixKinds == 0 || (Time && *Time != FFixTime) || (FFixKinds & Kind) != 0;
  if (Next) {
    FFixKinds = 0;
    if (FFixesSinceGSA < UINT16_MAX) ++FFixesSinceGSA;
  }
  FFixKinds |= Kind;
  if (Time) FFixTime = *Time;
}

void TNMEADecoder::NoteFixState(bool Fix) {
  FFix = Fix;
  if (!Fix) FListsInFix = false;
}

void TNMEADecoder::Reset() {
  FDate = 0;
  FDateTime = 0;
  FInUse.Clear();
  FInView.Clear();
  FGSARun = 0;
  FGSATalker = 0;
  FGSATalkerRun = 0;
  FReport.reset();
  FFix = FListsInFix = false;
  FFixTime = -1;
  FFixKinds = 0;
  FFixesSinceGSA = UINT16_MAX;
}

uint8_t NMEAChecksum(std::string_view Body) {
  uint8_t Sum = 0;
  for (const char C : Body) Sum ^= static_cast<uint8_t>(C);
  return Sum;
}

std::string NMEAMakeSentence(std::string_view Body) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  const uint8_t Sum = NMEAChecksum(Body);
  std::string S;
  S.reserve(Body.size() + 6);
  S += '$';
  S += Body;
  S += '*';
  S += Hex[Sum >> 4];
  S += Hex[Sum & 15];
  S += "\r\n";
  return S;
}

bool NMEAIsPositionSentence(const TNavMsgReading& Reading) {
  const std::string_view S(Reading.Sentence);
  return S == "GGA" || S == "GLL" || S == "GNS" || S == "RMC";
}

TNMEAResult NMEASentenceBody(std::string_view Line, std::string_view& Body, bool& Checked) {
  while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n' || Line.back() == ' ')) Line.remove_suffix(1);
  if (Line.size() < 6 || (Line[0] != '$' && Line[0] != '!')) return TNMEAResult::Malformed;
  Body = Line.substr(1);
  const size_t Star = Body.rfind('*');
  Checked = Star != std::string_view::npos;
  if (!Checked) return TNMEAResult::Decoded;
  const std::string_view Sum = Body.substr(Star + 1);
  unsigned Given = 0;
  const auto [Ptr, Ec] = std::from_chars(Sum.data(), Sum.data() + Sum.size(), Given, 16);
  if (Sum.size() != 2 || Ec != std::errc() || Ptr != Sum.data() + Sum.size()) return TNMEAResult::Malformed;
  Body = Body.substr(0, Star);
  return NMEAChecksum(Body) == Given ? TNMEAResult::Decoded : TNMEAResult::BadChecksum;
}

void NMEASplitFields(std::string_view Body, std::vector<std::string_view>& Fields) {
  Fields.clear();
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Body.find(',', Start);
    Fields.push_back(Body.substr(Start, Comma == std::string_view::npos ? std::string_view::npos : Comma - Start));
    if (Comma == std::string_view::npos) break;
    Start = Comma + 1;
  }
}

TNMEAResult TNMEADecoder::Decode(std::string_view Line, TNavMsgReading& Reading) {
  const TNMEAResult Result = DecodeSentence(Line, Reading);
  // A report whose run has ended goes to the receiver with its next reading: one the device
  // manager hands to the receiver (not a heading of a satellite compass of the GP talker), and
  // one that is not refused. A fix-less GGA's own count is newer and stands.
  if (FReport && (Result == TNMEAResult::Decoded || Result == TNMEAResult::Ignored) &&
      Reading.InstrumentType == GPSInstrument) {
    if (!Reading.SatellitesInUse) Reading.SatellitesInUse = FReport;
    FReport.reset();
  }
  return Result;
}

TNMEAResult TNMEADecoder::DecodeSentence(std::string_view Line, TNavMsgReading& Reading) {
  Reading = TNavMsgReading();
  std::string_view Body;
  bool Checked = false;
  if (const TNMEAResult Framing = NMEASentenceBody(Line, Body, Checked); Framing != TNMEAResult::Decoded)
    return Framing;
  for (const char C : Body)
    if (static_cast<unsigned char>(C) < 32 || static_cast<unsigned char>(C) > 126) return TNMEAResult::Malformed;

  const TFields F(Body, FFields);
  const std::string_view Address = F[0];
  // Talker sentences: two letters of talker and three of formatter; proprietary ones start with P.
  std::string_view Name;
  if (!Address.empty() && Address[0] == 'P') {
    Name = Address.substr(0, std::min<size_t>(Address.size(), 4));
  } else if (Address.size() == 5) {
    Name = Address.substr(2);
  } else {
    return TNMEAResult::Malformed;
  }
  const std::string_view Talker = Address.substr(0, 2);
  if (!Checked && F.Count() < FullFieldCount(Name, F)) return TNMEAResult::BadChecksum;
  std::memcpy(Reading.Sentence, Name.data(), std::min(Name.size(), sizeof(Reading.Sentence) - 1));
  Reading.InstrumentType = InstrumentOf(Name);
  // The receiver's next other sentence ends a run of lists, also one refused for a field: the
  // receiver has moved on. Other talkers' sentences between its lists are no part of its cycle,
  // unless the lists came with that talker (a gateway that gives all it passes on its own); nor
  // are a plotter's, an autopilot's or a heading sensor's, whatever talker they come with.
  if (FGSARun > 0 && Name != "GSA" && (IsReceiverTalker(Talker) || KeyOf(Talker) == FGSATalker) &&
      !IsRouteOrHeadingSentence(Name)) {
    FReport = FInUse.Count();
    FGSARun = 0;
  }

  // The date of this sentence; taken over only when the whole sentence reads.
  double NewDate = 0;
  try {
    if (Name == "RMC") {
      // time, status, lat, N/S, lon, E/W, SOG kn, COG, date, variation, E/W, [mode, [status]]
      const char Status = F.Char(2);
      if (Status != 'A' && Status != 'V') throw TBadField{};
      const auto Time = F.Time(1);
      NoteFix(Time, 1);
      // Without a fix the position fields hold placeholders: the status alone counts. The
      // navigational status after the mode (NMEA 4.1) says nothing of the fix.
      const char Mode = F.Char(12);
      const TFixState State = StatusAndMode(Status == 'A', Mode);
      ReadPosition(F, 3, State, Reading);
      NoteFixState(State != TFixState::Lost);
      if (State != TFixState::Lost) {
        Reading.SOG = Optional(F, 7, [&] { return Scaled(F, 7, Knot, MaxSpeed); });
        Reading.COG = Optional(F, 8, [&] { return Bearing(F, 8); });
      }
      // The plain kind stays GGA's to say (it knows differential fixes the mode may not show).
      if (State == TFixState::Valid && Mode == 'D') Reading.FixQuality = 2;
      if (State == TFixState::Valid && Mode == 'E') Reading.FixQuality = 3;
      if (State == TFixState::Lost) Reading.FixQuality = 0;
      NewDate = Optional(F, 9, [&] { return RMCDate(F, 9, FPivot); }).value_or(0);
      Reading.MagneticVariation = Optional(F, 10, [&] { return EastWest(F, 10); });
      if (NewDate > 0)
        SetTimeOfDay(Reading, Time, NewDate);
      else
        SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "GGA") {
      // time, lat, N/S, lon, E/W, quality, satellites, HDOP, altitude, M, geoid, M, age, station
      // Quality 8 is the receiver's simulator; 6 dead reckoning and 7 a position typed in are
      // fixes of the "other" kind.
      const auto Time = F.Time(1);
      NoteFix(Time, 2);
      const int32_t Quality = F.Empty(6) ? 0 : F.Integer(6, 0, 9);
      Reading.FixQuality = Quality == 0 ? 0 : Quality == 1 ? 1 : Quality == 2 ? 2 : 3;
      ReadPosition(F, 2,
                   Quality == 8  ? TFixState::Simulated
                   : Quality > 0 ? TFixState::Valid
                                 : TFixState::Lost,
                   Reading);
      NoteFixState(Quality != 0);
      ReadSatellites(F, FListsInFix && FFixesSinceGSA <= GSAFixes, Quality != 0, Reading);
      SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "GNS") {
      // time, lat, N/S, lon, E/W, mode per constellation, satellites, HDOP, altitude, geoid, age,
      // station, [status]
      // One mode character per constellation: the fix is real when one of them is, the
      // simulator's when they say only that. The navigational status at the end (NMEA 4.1; S
      // safe, C caution, U unsafe, V not valid) judges the fix's integrity, not whether there is
      // one: receivers that send V there give their fix in RMC and GGA all the same.
      const auto Time = F.Time(1);
      NoteFix(Time, 4);
      const std::string_view Mode = F[6];
      if (Mode.empty() || Mode.find_first_not_of("NADPRFEMS") != std::string_view::npos) throw TBadField{};
      const TFixState State = Mode.find_first_not_of("NS") != std::string_view::npos ? TFixState::Valid
                              : Mode.find('S') != std::string_view::npos            ? TFixState::Simulated
                                                                                    : TFixState::Lost;
      ReadPosition(F, 2, State, Reading);
      NoteFixState(State != TFixState::Lost);
      if (State != TFixState::Simulated)
        Reading.FixQuality = State == TFixState::Lost                                 ? 0
                             : Mode.find_first_of("DPRF") != std::string_view::npos ? 2
                             : Mode.find('A') != std::string_view::npos             ? 1
                                                                                    : 3;
      ReadSatellites(F, FListsInFix && FFixesSinceGSA <= GSAFixes, State != TFixState::Lost, Reading);
      SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "GLL") {
      // lat, N/S, lon, E/W, time, status, [mode]
      const char Status = F.Char(6);
      if (Status != 'A' && Status != 'V' && Status != '\0') throw TBadField{};
      const auto Time = F.Time(5);
      NoteFix(Time, 8);
      // Old receivers send no status field: a position then counts as valid.
      const TFixState State = StatusAndMode(F.Count() < 6 || Status == 'A', F.Char(7));
      ReadPosition(F, 1, State, Reading);
      NoteFixState(State != TFixState::Lost);
      SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "VTG") {
      // COG true, T, COG magnetic, M, SOG kn, N, SOG km/h, K, [mode]; the old form has the four
      // numbers alone.
      const bool Old = F.Count() == 4;
      if (!Old && F.Char(9) == 'N') return TNMEAResult::Decoded;
      Reading.Simulated = !Old && F.Char(9) == 'S';
      const size_t Knots = Old ? 3 : 5, Kmh = Old ? 4 : 7;
      Reading.COG = Optional(F, 1, [&] { return Bearing(F, 1); });
      Reading.SOG = Optional(F, Knots, [&] { return Scaled(F, Knots, Knot, MaxSpeed); });
      if (!Reading.SOG) Reading.SOG = Optional(F, Kmh, [&] { return Scaled(F, Kmh, KilometrePerHour, MaxSpeed); });
    } else if (Name == "ZDA") {
      // time, day, month, year, zone hours, zone minutes
      const auto Time = F.Time(1);
      if (!F.Empty(3) && !F.Empty(4)) {
        NewDate = Optional(F, 2, [&] {
                    return ResolveDate(DateToDays(F.Integer(4, 0, 9999), F.Integer(3, 1, 12), F.Integer(2, 1, 31)),
                                       FPivot);
                  }).value_or(0);
        SetTimeOfDay(Reading, Time, NewDate);
      }
    } else if (Name == "HDT") {
      if (!F.Empty(1)) Reading.HeadingTrue = Bearing(F, 1);
    } else if (Name == "HDM") {
      if (!F.Empty(1)) Reading.HeadingMagnetic = Bearing(F, 1);
    } else if (Name == "HDG") {
      // sensor heading, deviation, E/W, variation, E/W
      Reading.MagneticVariation = Optional(F, 4, [&] { return EastWest(F, 4); });
      if (!F.Empty(1)) {
        const double Sensor = Bearing(F, 1);
        // A deviation that cannot be read leaves the magnetic heading unknown, not the sensor's.
        const auto Deviation = F.Empty(2) ? std::optional<double>(0) : Optional(F, 2, [&] { return EastWest(F, 2); });
        if (Deviation) {
          Reading.HeadingMagnetic = ReduceAngle0D(Sensor + *Deviation);
          if (Reading.MagneticVariation)
            Reading.HeadingTrue = ReduceAngle0D(*Reading.HeadingMagnetic + *Reading.MagneticVariation);
        }
      }
    } else if (Name == "MWV") {
      // angle, R/T, speed, unit, status
      if (F.Char(5) != 'A' || F.Empty(1) || F.Empty(3)) return TNMEAResult::Decoded;
      TNavMsgWind W;
      W.AngleFrom = Bearing(F, 1);
      const auto WindSpeed = Optional(F, 3, [&] { return Speed(F, 3, F.Char(4)); });
      if (!WindSpeed) return TNMEAResult::Decoded;
      W.Speed = *WindSpeed;
      const char Ref = F.Char(2);
      if (Ref != 'R' && Ref != 'T') throw TBadField{};
      W.Reference = Ref == 'R' ? TNavMsgWindReference::Relative : TNavMsgWindReference::True;
      Reading.Wind = W;
    } else if (Name == "MWD") {
      // direction true, T, direction magnetic, M, speed kn, N, speed m/s, M
      if (F.Empty(1) || (F.Empty(5) && F.Empty(7))) return TNMEAResult::Decoded;
      TNavMsgWind W;
      W.AngleFrom = Bearing(F, 1);
      auto WindSpeed = Optional(F, 7, [&] { return Scaled(F, 7, 1, MaxSpeed); });
      if (!WindSpeed) WindSpeed = Optional(F, 5, [&] { return Scaled(F, 5, Knot, MaxSpeed); });
      if (!WindSpeed) return TNMEAResult::Decoded;
      W.Speed = *WindSpeed;
      W.Reference = TNavMsgWindReference::True;
      W.FromNorth = true;
      Reading.Wind = W;
    } else if (Name == "VWR" || Name == "VWT") {
      // angle 0..180, L/R, speed kn, N, speed m/s, M, speed km/h, K
      if (F.Empty(1)) return TNMEAResult::Decoded;
      const double Angle = InRange(F.Number(1), 0, 180);
      TNavMsgWind W;
      const char Side = F.Char(2);
      if (Side == 'R') W.AngleFrom = Angle * Deg;
      else if (Side == 'L') W.AngleFrom = ReduceAngle0D(-Angle * Deg);
      else throw TBadField{};
      auto WindSpeed = Optional(F, 5, [&] { return Scaled(F, 5, 1, MaxSpeed); });
      if (!WindSpeed) WindSpeed = Optional(F, 3, [&] { return Scaled(F, 3, Knot, MaxSpeed); });
      if (!WindSpeed) WindSpeed = Optional(F, 7, [&] { return Scaled(F, 7, KilometrePerHour, MaxSpeed); });
      if (!WindSpeed) return TNMEAResult::Decoded;
      W.Speed = *WindSpeed;
      W.Reference = Name == "VWR" ? TNavMsgWindReference::Relative : TNavMsgWindReference::True;
      Reading.Wind = W;
    } else if (Name == "DPT") {
      // depth below transducer m, offset m, [range]
      Reading.Depth = Optional(F, 1, [&] { return Scaled(F, 1, 1, MaxDepth); });
      Reading.DepthOffset = Optional(F, 2, [&] { return InRange(F.Number(2), -MaxDepthOffset, MaxDepthOffset); });
    } else if (Name == "DBT") {
      // depth below the transducer: ft, f, m, M, fathoms, F
      Reading.Depth = Optional(F, 3, [&] { return Scaled(F, 3, 1, MaxDepth); });
      if (!Reading.Depth) Reading.Depth = Optional(F, 1, [&] { return Scaled(F, 1, Foot, MaxDepth); });
      if (!Reading.Depth) Reading.Depth = Optional(F, 5, [&] { return Scaled(F, 5, Fathom, MaxDepth); });
    } else if (Name == "VHW") {
      // heading true, T, heading magnetic, M, speed kn, N, speed km/h, K
      Reading.HeadingTrue = Optional(F, 1, [&] { return Bearing(F, 1); });
      Reading.HeadingMagnetic = Optional(F, 3, [&] { return Bearing(F, 3); });
      Reading.WaterSpeed = Optional(F, 5, [&] { return Scaled(F, 5, Knot, MaxSpeed); });
      if (!Reading.WaterSpeed)
        Reading.WaterSpeed = Optional(F, 7, [&] { return Scaled(F, 7, KilometrePerHour, MaxSpeed); });
    } else if (Name == "VLW") {
      // total nm, N, trip nm, N
      Reading.LogTotal = Optional(F, 1, [&] { return Scaled(F, 1, NauticalMile, MaxLog); });
      Reading.LogTrip = Optional(F, 3, [&] { return Scaled(F, 3, NauticalMile, MaxLog); });
    } else if (Name == "XTE") {
      // status, status, magnitude, L/R (direction to steer), units N
      if (F.Char(1) != 'A' || F.Char(2) != 'A' || F.Empty(3)) return TNMEAResult::Decoded;
      const double Magnitude = Scaled(F, 3, F.Char(5) == 'K' ? 1000 : NauticalMile, MaxXTE);
      const char Steer = F.Char(4);
      if (Steer != 'L' && Steer != 'R') throw TBadField{};
      Reading.XTE = Steer == 'L' ? Magnitude : -Magnitude;
    } else if (Name == "GSA") {
      // mode, fix type 1..3, 12 satellite numbers, PDOP, HDOP, VDOP, [system ID]; one list per
      // constellation (and band), the satellites counted once over the lists of a report.
      const uint32_t TalkerKey = KeyOf(Talker);
      FGSATalkerRun = FGSARun > 0 && TalkerKey == FGSATalker ? FGSATalkerRun + 1 : 0;
      FGSATalker = TalkerKey;
      std::array<uint32_t, 12> Satellites{};
      size_t Used = 0;
      for (size_t I = 3; I <= 14; ++I)
        if (!F.Empty(I)) Satellites[Used++] = GSASatellite(F, I, Talker, FGSATalkerRun);
      FInUse.AddList(Talker, FGSARun == 0, Satellites.data(), Used);
      ++FGSARun;
      FFixesSinceGSA = 0;
      if (FFix) FListsInFix = true;
      const bool NoFix = Optional(F, 2, [&] { return F.Integer(2, 1, 3); }) == 1;
      Reading.HDOP = HDOP(F, 16);
      if (NoFix) Reading.FixQuality = 0;
    } else if (Name == "GSV") {
      // messages, message number, satellites in view, 4 x (number, elevation, azimuth, SNR),
      // [signal ID]; one series per constellation (and signal), summed over the constellations.
      const auto InView = Optional(F, 3, [&] { return F.Integer(3, 0, MaxSatellites); });
      if (InView && F[2] == "1") {
        const char Signal = (F.Count() - 3) % 4 == 1 ? F.Char(F.Count()) : '\0';
        Reading.SatellitesInView = FInView.Add(KeyOf(Talker, Signal), KeyOf(Talker), *InView);
      } else if (InView) {
        Reading.SatellitesInView = FInView.Sum();
      }
    } else {
      return TNMEAResult::Ignored;
    }
  } catch (const TBadField&) {
    Reading = TNavMsgReading();
    return TNMEAResult::Malformed;
  }
  if (NewDate > 0 && Reading.UTCTime) {
    FDate = NewDate;
    FDateTime = *Reading.UTCTime;
  }
  return TNMEAResult::Decoded;
}

std::string NMEAAngleField(double Radians, int DegreeDigits, int Decimals, char Positive, char Negative) {
  const double Degrees = std::fabs(Radians) * 180 / std::numbers::pi;
  const double Scale = std::pow(10.0, Decimals);
  auto Whole = static_cast<int>(Degrees);
  double Minutes = std::round((Degrees - Whole) * 60 * Scale) / Scale;
  if (Minutes >= 60) {
    Minutes -= 60;
    ++Whole;
  }
  char Text[48];
  std::snprintf(Text, sizeof Text, "%0*d%0*.*f,%c", DegreeDigits, Whole, Decimals + 3, Decimals, Minutes,
                Radians < 0 ? Negative : Positive);
  return Text;
}

std::string NMEAPlainField(std::string_view Text) {
  std::string Out;
  for (const char C : Text)
    if (static_cast<unsigned char>(C) >= 0x20 && static_cast<unsigned char>(C) < 0x7F && !std::strchr("$*,!\\^~", C))
      Out += C;
  return Out;
}
