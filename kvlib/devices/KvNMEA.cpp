#include "KvNMEA.h"

#include <charconv>
#include <cmath>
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

// Thrown inside the decoder for a field that cannot be read; Decode turns it into Malformed.
struct TBadField {};

class TFields {
 public:
  // Items is the decoder's own list, refilled for every sentence so that it keeps its capacity.
  TFields(std::string_view Data, std::vector<std::string_view>& Items) : FItems(Items) {
    FItems.clear();
    size_t Start = 0;
    for (;;) {
      const size_t Comma = Data.find(',', Start);
      FItems.push_back(Data.substr(Start, Comma == std::string_view::npos ? std::string_view::npos : Comma - Start));
      if (Comma == std::string_view::npos) break;
      Start = Comma + 1;
    }
  }
  size_t Count() const { return FItems.size(); }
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
  std::optional<double> Optional(size_t I) const {
    if (Empty(I)) return std::nullopt;
    return Number(I);
  }
  int32_t Integer(size_t I) const {
    const std::string_view S = (*this)[I];
    int32_t V = 0;
    const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
    if (S.empty() || Ec != std::errc() || Ptr != S.data() + S.size()) throw TBadField{};
    return V;
  }

  // "ddmm.mmm" with the hemisphere in the next field; nullopt when both are empty.
  std::optional<double> Angle(size_t I, int DegreeDigits, char Positive, char Negative, double Limit) const {
    if (Empty(I) && Empty(I + 1)) return std::nullopt;
    const std::string_view S = (*this)[I];
    const size_t Dot = S.find('.');
    const size_t IntLen = Dot == std::string_view::npos ? S.size() : Dot;
    if (IntLen < static_cast<size_t>(DegreeDigits) + 2 || IntLen > static_cast<size_t>(DegreeDigits) + 2) throw TBadField{};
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

// Days since 1899-12-30 of a civil date; 0 for a date before 2000 or impossible.
double DateToDays(int Year, int Month, int Day) {
  if (Year < 2000 || Year > 2199 || Month < 1 || Month > 12 || Day < 1) return 0;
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

double Speed(const TFields& F, size_t Value, char Unit) {
  const double V = F.Number(Value);
  switch (Unit) {
    case 'N': return V * Knot;
    case 'K': return V * KilometrePerHour;
    case 'M': return V;
    case 'S': return V * StatuteMilePerHour;
    default: throw TBadField{};
  }
}

double Bearing(const TFields& F, size_t I) {
  const double V = F.Number(I);
  if (V < 0 || V > 360) throw TBadField{};
  return (V == 360 ? 0 : V) * Deg;
}

void SetPosition(TNavMsgReading& R, std::optional<double> Lat, std::optional<double> Lon, bool Valid) {
  if (Valid && Lat && Lon) {
    R.Position = TGeoPoint{*Lat, *Lon};
  } else {
    R.PositionLost = true;
  }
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
std::optional<double> EastWest(const TFields& F, size_t I) {
  if (F.Empty(I)) return std::nullopt;
  const double V = F.Number(I) * Deg;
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

}  // namespace

void TNMEALineSplitter::Add(const uint8_t* Bytes, size_t Count, const TLineHandler& Line) {
  for (size_t I = 0; I < Count; ++I) {
    const char C = static_cast<char>(Bytes[I]);
    if (C == '\r' || C == '\n') {
      if (!FOverlong && !FLine.empty()) Line(std::string_view(FLine));
      FLine.clear();
      FOverlong = false;
    } else if (FLine.size() >= NMEAMaxLine) {
      if (!FOverlong) ++FDropped;
      FOverlong = true;
    } else if (C == '$' || C == '!') {
      FLine.assign(1, C);  // a new start: what went before was noise or a torn sentence
    } else if (!FLine.empty()) {
      FLine.push_back(C);
    }
  }
}

void TNMEALineSplitter::Clear() {
  FLine.clear();
  FOverlong = false;
}

void TNMEADecoder::Reset() {
  FDate = 0;
  FDateTime = 0;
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
  return S == "GGA" || S == "GLL" || S == "RMC";
}

TNMEAResult TNMEADecoder::Decode(std::string_view Line, TNavMsgReading& Reading) {
  Reading = TNavMsgReading();
  while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n' || Line.back() == ' ')) Line.remove_suffix(1);
  if (Line.size() < 6 || (Line[0] != '$' && Line[0] != '!')) return TNMEAResult::Malformed;
  std::string_view Body = Line.substr(1);
  const size_t Star = Body.rfind('*');
  if (Star != std::string_view::npos) {
    const std::string_view Sum = Body.substr(Star + 1);
    unsigned Given = 0;
    const auto [Ptr, Ec] = std::from_chars(Sum.data(), Sum.data() + Sum.size(), Given, 16);
    if (Sum.size() != 2 || Ec != std::errc() || Ptr != Sum.data() + Sum.size()) return TNMEAResult::Malformed;
    Body = Body.substr(0, Star);
    if (NMEAChecksum(Body) != Given) return TNMEAResult::BadChecksum;
  }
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
  std::memcpy(Reading.Sentence, Name.data(), std::min(Name.size(), sizeof(Reading.Sentence) - 1));
  Reading.InstrumentType = InstrumentOf(Name);

  // The date of this sentence; taken over only when the whole sentence reads.
  double NewDate = 0;
  try {
    if (Name == "RMC") {
      // time, status, lat, N/S, lon, E/W, SOG kn, COG, date, variation, E/W, [mode]
      const auto Time = F.Time(1);
      const auto Lat = F.Angle(3, 2, 'N', 'S', 90);
      const auto Lon = F.Angle(5, 3, 'E', 'W', 180);
      const char Mode = F.Char(12);
      const bool Valid = F.Char(2) == 'A' && Mode != 'N';
      if (!F.Empty(9)) {
        const std::string_view D = F[9];
        if (D.size() != 6) throw TBadField{};
        const int32_t V = F.Integer(9);
        const double Days = DateToDays(2000 + V % 100, V / 100 % 100, V / 10000);
        if (Days <= 0) throw TBadField{};
        NewDate = Days;
      }
      SetPosition(Reading, Lat, Lon, Valid);
      if (Valid) {
        if (!F.Empty(7)) Reading.SOG = F.Number(7) * Knot;
        if (!F.Empty(8)) Reading.COG = Bearing(F, 8);
        // The plain kind stays GGA's to say (it knows differential fixes the mode may not show).
        if (Mode == 'D') Reading.FixQuality = 2;
        if (Mode == 'E') Reading.FixQuality = 3;
      } else {
        Reading.FixQuality = 0;
      }
      Reading.MagneticVariation = EastWest(F, 10);
      if (NewDate > 0)
        SetTimeOfDay(Reading, Time, NewDate);
      else
        SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "GGA") {
      // time, lat, N/S, lon, E/W, quality, satellites, HDOP, altitude, M, geoid, M, age, station
      const auto Time = F.Time(1);
      const auto Lat = F.Angle(2, 2, 'N', 'S', 90);
      const auto Lon = F.Angle(4, 3, 'E', 'W', 180);
      const int32_t Quality = F.Empty(6) ? 0 : F.Integer(6);
      Reading.FixQuality = Quality == 0 ? 0 : Quality == 1 ? 1 : Quality == 2 ? 2 : 3;
      SetPosition(Reading, Lat, Lon, Quality > 0);
      if (!F.Empty(7)) Reading.SatellitesInUse = F.Integer(7);
      if (!F.Empty(8)) Reading.HDOP = F.Number(8);
      SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "GLL") {
      // lat, N/S, lon, E/W, time, status, [mode]
      const auto Lat = F.Angle(1, 2, 'N', 'S', 90);
      const auto Lon = F.Angle(3, 3, 'E', 'W', 180);
      const auto Time = F.Time(5);
      // Old receivers send no status: a position then counts as valid.
      const bool Valid = (F.Count() <= 6 || F.Char(6) == 'A') && F.Char(7) != 'N';
      SetPosition(Reading, Lat, Lon, Valid);
      SetTimeAfter(Reading, Time, FDate, FDateTime);
    } else if (Name == "VTG") {
      // COG true, T, COG magnetic, M, SOG kn, N, SOG km/h, K, [mode]
      if (F.Char(9) == 'N') return TNMEAResult::Decoded;
      if (!F.Empty(1)) Reading.COG = Bearing(F, 1);
      if (!F.Empty(5)) Reading.SOG = F.Number(5) * Knot;
      else if (!F.Empty(7)) Reading.SOG = F.Number(7) * KilometrePerHour;
    } else if (Name == "ZDA") {
      // time, day, month, year, zone hours, zone minutes
      const auto Time = F.Time(1);
      if (!F.Empty(2) && !F.Empty(3) && !F.Empty(4)) {
        const double Days = DateToDays(F.Integer(4), F.Integer(3), F.Integer(2));
        if (Days <= 0) throw TBadField{};
        NewDate = Days;
        SetTimeOfDay(Reading, Time, NewDate);
      }
    } else if (Name == "HDT") {
      if (!F.Empty(1)) Reading.HeadingTrue = Bearing(F, 1);
    } else if (Name == "HDM") {
      if (!F.Empty(1)) Reading.HeadingMagnetic = Bearing(F, 1);
    } else if (Name == "HDG") {
      // sensor heading, deviation, E/W, variation, E/W
      if (!F.Empty(1)) {
        const double Sensor = Bearing(F, 1);
        const double Magnetic = std::remainder(Sensor + EastWest(F, 2).value_or(0), 2 * std::numbers::pi);
        Reading.HeadingMagnetic = Magnetic < 0 ? Magnetic + 2 * std::numbers::pi : Magnetic;
        if (const auto Variation = EastWest(F, 4)) {
          Reading.MagneticVariation = Variation;
          const double True = std::remainder(*Reading.HeadingMagnetic + *Variation, 2 * std::numbers::pi);
          Reading.HeadingTrue = True < 0 ? True + 2 * std::numbers::pi : True;
        }
      }
    } else if (Name == "MWV") {
      // angle, R/T, speed, unit, status
      if (F.Char(5) != 'A' || F.Empty(1) || F.Empty(3)) return TNMEAResult::Decoded;
      TNavMsgWind W;
      W.AngleFrom = Bearing(F, 1);
      W.Speed = Speed(F, 3, F.Char(4));
      const char Ref = F.Char(2);
      if (Ref != 'R' && Ref != 'T') throw TBadField{};
      W.Reference = Ref == 'R' ? TNavMsgWindReference::Relative : TNavMsgWindReference::True;
      Reading.Wind = W;
    } else if (Name == "MWD") {
      // direction true, T, direction magnetic, M, speed kn, N, speed m/s, M
      if (F.Empty(1) || (F.Empty(5) && F.Empty(7))) return TNMEAResult::Decoded;
      TNavMsgWind W;
      W.AngleFrom = Bearing(F, 1);
      W.Speed = !F.Empty(7) ? F.Number(7) : F.Number(5) * Knot;
      W.Reference = TNavMsgWindReference::True;
      W.FromNorth = true;
      Reading.Wind = W;
    } else if (Name == "VWR" || Name == "VWT") {
      // angle 0..180, L/R, speed kn, N, speed m/s, M, speed km/h, K
      if (F.Empty(1)) return TNMEAResult::Decoded;
      const double Angle = F.Number(1);
      if (Angle < 0 || Angle > 180) throw TBadField{};
      TNavMsgWind W;
      const char Side = F.Char(2);
      if (Side == 'R') W.AngleFrom = Angle * Deg;
      else if (Side == 'L') W.AngleFrom = (Angle == 0 ? 0 : 360 - Angle) * Deg;
      else throw TBadField{};
      if (!F.Empty(5)) W.Speed = F.Number(5);
      else if (!F.Empty(3)) W.Speed = F.Number(3) * Knot;
      else if (!F.Empty(7)) W.Speed = F.Number(7) * KilometrePerHour;
      else return TNMEAResult::Decoded;
      W.Reference = Name == "VWR" ? TNavMsgWindReference::Relative : TNavMsgWindReference::True;
      Reading.Wind = W;
    } else if (Name == "DPT") {
      // depth below transducer m, offset m, [range]
      if (!F.Empty(1)) Reading.Depth = F.Number(1);
      if (!F.Empty(2)) Reading.DepthOffset = F.Number(2);
    } else if (Name == "DBT") {
      // depth below the transducer: ft, f, m, M, fathoms, F
      if (!F.Empty(3)) Reading.Depth = F.Number(3);
      else if (!F.Empty(1)) Reading.Depth = F.Number(1) * Foot;
      else if (!F.Empty(5)) Reading.Depth = F.Number(5) * Fathom;
      if (Reading.Depth && *Reading.Depth < 0) throw TBadField{};
    } else if (Name == "VHW") {
      // heading true, T, heading magnetic, M, speed kn, N, speed km/h, K
      if (!F.Empty(1)) Reading.HeadingTrue = Bearing(F, 1);
      if (!F.Empty(3)) Reading.HeadingMagnetic = Bearing(F, 3);
      if (!F.Empty(5)) Reading.WaterSpeed = F.Number(5) * Knot;
      else if (!F.Empty(7)) Reading.WaterSpeed = F.Number(7) * KilometrePerHour;
    } else if (Name == "VLW") {
      // total nm, N, trip nm, N
      if (!F.Empty(1)) Reading.LogTotal = F.Number(1) * NauticalMile;
      if (!F.Empty(3)) Reading.LogTrip = F.Number(3) * NauticalMile;
    } else if (Name == "XTE") {
      // status, status, magnitude, L/R (direction to steer), units N
      if (F.Char(1) != 'A' || F.Char(2) != 'A' || F.Empty(3)) return TNMEAResult::Decoded;
      const double Magnitude = F.Number(3) * (F.Char(5) == 'K' ? 1000 : NauticalMile);
      const char Steer = F.Char(4);
      if (Steer != 'L' && Steer != 'R') throw TBadField{};
      Reading.XTE = Steer == 'L' ? Magnitude : -Magnitude;
    } else if (Name == "GSA") {
      // mode, fix type 1..3, 12 satellite numbers, PDOP, HDOP, VDOP
      int32_t Used = 0;
      for (size_t I = 3; I <= 14; ++I)
        if (!F.Empty(I)) ++Used;
      Reading.SatellitesInUse = Used;
      if (!F.Empty(16)) Reading.HDOP = F.Number(16);
      if (!F.Empty(2) && F.Integer(2) == 1) Reading.FixQuality = 0;
    } else if (Name == "GSV") {
      // messages, message number, satellites in view, ...
      if (!F.Empty(3)) Reading.SatellitesInView = F.Integer(3);
    } else {
      return TNMEAResult::Ignored;
    }
  } catch (const TBadField&) {
    Reading = TNavMsgReading();
    return TNMEAResult::Malformed;
  }
  if (Reading.HDOP && *Reading.HDOP < 0) {
    Reading = TNavMsgReading();
    return TNMEAResult::Malformed;
  }
  if (NewDate > 0 && Reading.UTCTime) {
    FDate = NewDate;
    FDateTime = *Reading.UTCTime;
  }
  return TNMEAResult::Decoded;
}
