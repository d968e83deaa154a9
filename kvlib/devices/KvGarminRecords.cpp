/*
 * Builds and reads the data records of Garmin's transfer protocols: waypoints, route headers and
 * links, and track points and headers. TWriter appends little-endian fields to a byte vector, and
 * each Garmin*Record or header function returns that vector, or nullopt for a data type it does
 * not write. TReader walks a received record front to back. A read past the end latches Ok false,
 * so each GarminRead* function checks Ok once at the end rather than after every field.
 * TGarminProtocols holds the receiver's protocol array, and received text is turned into UTF-8 by
 * ReceivedText.
 */
#include "KvGarminRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Float fields a receiver reads as "not given".
constexpr float Unknown = 1.0e25f;
// 1989-12-31 00:00 UTC as TDateTime: the receivers count seconds from it.
constexpr double GarminEpoch = 32873;

// Fields go low byte first; Take moves the bytes out, so one writer serves one record.
class TWriter {
 public:
  void U8(uint8_t V) { FBytes.push_back(V); }
  void U16(uint16_t V) {
    U8(static_cast<uint8_t>(V & 0xFF));
    U8(static_cast<uint8_t>(V >> 8));
  }
  void U32(uint32_t V) {
    U16(static_cast<uint16_t>(V & 0xFFFF));
    U16(static_cast<uint16_t>(V >> 16));
  }
  void F32(float V) {
    uint32_t U;
    std::memcpy(&U, &V, 4);
    U32(U);
  }
  // A semicircle position: 2^31 semicircles are 180 degrees; 180 degrees east wraps to west.
  void Position(double Latitude, double Longitude) {
    const auto Semi = [](double Radians) {
      // Radians to semicircles, e.g. pi/2 gives 2^30 = 1073741824; pi gives 2^31, which masks to
      // 0x80000000 and reads back as -2^31, i.e. 180 west; negative values keep their two's
      // complement low 32 bits.
      const auto V = static_cast<int64_t>(std::llround(Radians / std::numbers::pi * 2147483648.0));
      return static_cast<uint32_t>(static_cast<uint64_t>(V) & 0xFFFFFFFFu);
    };
    U32(Semi(Latitude));
    U32(Semi(Longitude));
  }
  // A fixed field: cut, padded with blanks.
  void Fixed(const std::string& Text, size_t Size) {
    // Longer text is cut and shorter text padded, e.g. "ABCDEFGH" in 6 bytes sends "ABCDEF", and
    // "AB" sends "AB" and four blanks.
    for (size_t I = 0; I < Size; ++I) U8(I < Text.size() ? static_cast<uint8_t>(Text[I]) : ' ');
  }
  // A variable string: the text and a zero byte; a zero inside would end it early, so none is kept.
  void Text(const std::string& Text, size_t MaxLength) {
    // N counts kept characters, so skipped zeros do not use up MaxLength; the closing zero is
    // always written, so the field takes at most MaxLength + 1 bytes, and MaxLength 0 writes the
    // zero alone.
    size_t N = 0;
    for (const char C : Text) {
      if (N == MaxLength) break;
      if (C == 0) continue;
      U8(static_cast<uint8_t>(C));
      ++N;
    }
    U8(0);
  }
  // The subclass of a user waypoint or route link: six zero bytes, twelve 0xFF.
  void UserSubclass() {
    for (int I = 0; I < 6; ++I) U8(0);
    for (int I = 0; I < 12; ++I) U8(0xFF);
  }
  std::vector<uint8_t> Take() { return std::move(FBytes); }

 private:
  std::vector<uint8_t> FBytes;
};

uint16_t ReadU16(std::span<const uint8_t> Data, size_t Offset) {
  return static_cast<uint16_t>(Data[Offset] | (Data[Offset + 1] << 8));
}

uint32_t GarminTime(double Time) {
  // Times at or before the epoch, and NaN (the comparison is false), give the all-ones "no time"
  // value; e.g. one day after the epoch gives 86400.
  if (!(Time > GarminEpoch)) return 0xFFFFFFFF;
  const double Seconds = std::round((Time - GarminEpoch) * 86400);
  return Seconds >= 4294967295.0 ? 0xFFFFFFFF : static_cast<uint32_t>(Seconds);
}

constexpr uint16_t SymbolWaypointDot = 18;

bool IsUtf8(std::string_view S) {
  for (size_t I = 0; I < S.size();) {
    const auto B = static_cast<uint8_t>(S[I]);
    // The lead byte sets how many continuation bytes follow: 0 for 0xxxxxxx, 1 for 110xxxxx, 2 for
    // 1110xxxx, 3 for 11110xxx; anything else (a stray continuation byte, 0xF8 and above) marks 4,
    // which is refused.
    const size_t Extra = B < 0x80 ? 0 : (B & 0xE0) == 0xC0 ? 1 : (B & 0xF0) == 0xE0 ? 2 : (B & 0xF8) == 0xF0 ? 3 : 4;
    // S.size() - I - 1 is what remains after the lead byte, so a sequence cut off by the end of
    // the text fails.
    if (Extra == 4 || S.size() - I - 1 < Extra) return false;
    for (size_t K = 1; K <= Extra; ++K)
      if ((static_cast<uint8_t>(S[I + K]) & 0xC0) != 0x80) return false;
    I += Extra + 1;
  }
  return true;
}

// A receiver's text as UTF-8: kept when it is UTF-8 already (what we sent it), else read as Latin-1.
std::string ReceivedText(std::string_view Bytes) {
  if (IsUtf8(Bytes)) return std::string(Bytes);
  std::string Out;
  for (const char C : Bytes) {
    const auto B = static_cast<uint8_t>(C);
    if (B < 0x80) {
      Out += C;
    } else {
      // A Latin-1 byte is the code point of the same value, written as two bytes, e.g. 0xE9
      // becomes 0xC3 0xA9.
      Out += static_cast<char>(0xC0 | (B >> 6));
      Out += static_cast<char>(0x80 | (B & 0x3F));
    }
  }
  return Out;
}

// Reads a record front to back; a read past the end marks it short, and the caller refuses it.
class TReader {
 public:
  explicit TReader(std::span<const uint8_t> Data) : FData(Data) {}
  bool Ok() const { return FOk; }
  void Skip(size_t Count) { Take(Count); }
  uint8_t U8() {
    const uint8_t* P = Take(1);
    return P ? P[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* P = Take(2);
    return P ? static_cast<uint16_t>(P[0] | P[1] << 8) : 0;
  }
  uint32_t U32() {
    const uint8_t* P = Take(4);
    // The top byte is shifted as uint32, since shifting a promoted int left by 24 could not hold
    // values of 0x80 and above.
    return P ? static_cast<uint32_t>(P[0] | P[1] << 8 | P[2] << 16) | static_cast<uint32_t>(P[3]) << 24 : 0;
  }
  float F32() {
    const uint32_t U = U32();
    float V;
    std::memcpy(&V, &U, 4);
    return V;
  }
  // Semicircles to radians; 0x7FFFFFFF in both is the receivers' "no position".
  void Position(double& Latitude, double& Longitude) {
    const uint32_t Lat = U32();
    const uint32_t Lon = U32();
    if (Lat == 0x7FFFFFFF && Lon == 0x7FFFFFFF) {
      Latitude = Longitude = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    // The int32 cast makes south and west negative, e.g. 0x40000000 = 2^30 gives pi/2.
    Latitude = static_cast<int32_t>(Lat) * std::numbers::pi / 2147483648.0;
    Longitude = static_cast<int32_t>(Lon) * std::numbers::pi / 2147483648.0;
  }
  // A fixed field, its padding blanks (and zeros) dropped.
  std::string Fixed(size_t Size) {
    const uint8_t* P = Take(Size);
    if (!P) return {};
    std::string_view S(reinterpret_cast<const char*>(P), Size);
    // The text ends at its first zero, then trailing blanks go, e.g. "WP1", a zero and blanks give
    // "WP1".
    S = S.substr(0, S.find('\0'));
    while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
    return ReceivedText(S);
  }
  // A zero-ended text; one cut off by the record's end is taken as it is.
  std::string Text() {
    // After a failed Take, FPos sits one past the end; the text is then empty.
    if (FPos > FData.size()) return {};
    const auto* Begin = reinterpret_cast<const char*>(FData.data() + FPos);
    // strnlen is bounded by the bytes left, so an unterminated text stops at the record's end;
    // FPos then moves past the zero, or only to the end when there was none, and Ok stays true.
    const size_t Length = strnlen(Begin, FData.size() - FPos);
    FPos += std::min(Length + 1, FData.size() - FPos);
    return ReceivedText(std::string_view(Begin, Length));
  }

 private:
  const uint8_t* Take(size_t Count) {
    // On an overrun FPos goes past the end, so every later Take fails as well and Ok stays false.
    if (FPos + Count > FData.size()) {
      FOk = false;
      FPos = FData.size() + 1;
      return nullptr;
    }
    const uint8_t* P = FData.data() + FPos;
    FPos += Count;
    return P;
  }

  std::span<const uint8_t> FData;
  size_t FPos = 0;
  bool FOk = true;
};

// A float field the receiver may leave "not given" (1.0e25) or fill with garbage.
bool Given(float V) { return std::isfinite(V) && std::fabs(V) < 1.0e24f; }

double ReceivedTime(uint32_t Seconds) {
  // Both 0 and all ones mean no time, giving 0; otherwise days from the epoch, e.g. 86400 seconds
  // gives 32874.
  return Seconds == 0 || Seconds == 0xFFFFFFFF ? 0 : GarminEpoch + Seconds / 86400.0;
}

}  // namespace

std::optional<TGarminProduct> GarminReadProduct(std::span<const uint8_t> Data) {
  // Product id and software version take the first four bytes; the description runs to the first
  // zero or to the end.
  if (Data.size() < 4) return std::nullopt;
  TGarminProduct P;
  P.ProductID = ReadU16(Data, 0);
  P.SoftwareVersion = static_cast<int16_t>(ReadU16(Data, 2));
  const auto* Text = reinterpret_cast<const char*>(Data.data() + 4);
  P.Description.assign(Text, strnlen(Text, Data.size() - 4));
  return P;
}

TGarminProtocols::TGarminProtocols() {
  // The list Has and DataTypes use until Read accepts one: A100 with D100, A200 with D200 and
  // D100, A300 with D300.
  FEntries = {{'A', 100}, {'D', 100}, {'A', 200}, {'D', 200}, {'D', 100}, {'A', 300}, {'D', 300}};
}

bool TGarminProtocols::Read(std::span<const uint8_t> Data) {
  // Entries are three bytes each, a tag and a 16-bit number; on any bad entry FEntries is left
  // unchanged, since the new list is built aside and moved in only at the end.
  if (Data.empty() || Data.size() % 3 != 0) return false;
  std::vector<std::pair<char, uint16_t>> Entries;
  for (size_t I = 0; I < Data.size(); I += 3) {
    const char Tag = static_cast<char>(Data[I]);
    // strchr also finds the string's terminating zero, so a zero tag needs its own check.
    if (!std::strchr("PLAD", Tag) || Tag == 0) return false;
    Entries.emplace_back(Tag, ReadU16(Data, I + 1));
  }
  FEntries = std::move(Entries);
  return true;
}

bool TGarminProtocols::Has(char Tag, uint16_t Number) const {
  return std::find(FEntries.begin(), FEntries.end(), std::pair{Tag, Number}) != FEntries.end();
}

std::vector<uint16_t> TGarminProtocols::DataTypes(uint16_t Number) const {
  std::vector<uint16_t> Types;
  // The D entries right after the first A entry of that number, up to the next non-D entry; e.g.
  // the default A200 gives {200, 100}, and an unknown number gives none.
  auto It = std::find(FEntries.begin(), FEntries.end(), std::pair{'A', Number});
  if (It == FEntries.end()) return Types;
  for (++It; It != FEntries.end() && It->first == 'D'; ++It) Types.push_back(It->second);
  return Types;
}

std::optional<std::vector<uint8_t>> GarminWaypointRecord(uint16_t DataType, const TGarminWaypoint& W,
                                                         bool WithProximity) {
  TWriter Out;
  // For D108 to D110 the proximity is sent only when asked for and positive, else as "not given";
  // D400 and D403 instead write the proximity as it is, or 0.
  const float Distance = WithProximity && W.Proximity > 0 ? W.Proximity : Unknown;
  switch (DataType) {
    case 100:
    case 103:
    case 400:
    case 403:
      Out.Fixed(W.Ident, 6);
      Out.Position(W.Latitude, W.Longitude);
      Out.U32(0);
      Out.Fixed(W.Comment, 40);
      if (DataType == 103 || DataType == 403) {
        Out.U8(0);  // symbol: dot
        Out.U8(0);  // display: symbol with name
      }
      if (DataType >= 400) Out.F32(WithProximity ? W.Proximity : 0);
      return Out.Take();
    case 108:
    case 109:
    case 110:
      if (DataType == 108) {
        Out.U8(0);     // user waypoint
        Out.U8(0xFF);  // default colour
        Out.U8(0);     // symbol with name
        Out.U8(0x60);
      } else {
        Out.U8(0x01);  // packet type
        Out.U8(0);
        Out.U8(0x1F);  // default colour, symbol with name
        Out.U8(DataType == 109 ? 0x70 : 0x80);
      }
      // The user subclass comes after the symbol, as the reader's skip of 4 + 2 + 18 bytes
      // expects.
      Out.U16(SymbolWaypointDot);
      Out.UserSubclass();
      Out.Position(W.Latitude, W.Longitude);
      Out.F32(Unknown);  // altitude
      Out.F32(Unknown);  // depth
      Out.F32(Distance);
      Out.Fixed("", 2);  // state
      Out.Fixed("", 2);  // country
      if (DataType >= 109) Out.U32(0xFFFFFFFF);  // time to the next waypoint
      if (DataType == 110) {
        Out.F32(Unknown);  // temperature
        Out.U32(0xFFFFFFFF);  // time
        Out.U16(0);  // category
      }
      // Ident and comment go as zero-ended texts of at most 50 characters; the four fields after
      // them are empty, a zero byte each.
      Out.Text(W.Ident, 50);
      Out.Text(W.Comment, 50);
      for (int I = 0; I < 4; ++I) Out.U8(0);  // facility, city, address, cross road
      return Out.Take();
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> GarminRouteHeader(uint16_t DataType, int32_t Number, const std::string& Name) {
  TWriter Out;
  switch (DataType) {
    case 200:
      // The number must fit one byte, e.g. 300 is sent as 255 and -1 as 0.
      Out.U8(static_cast<uint8_t>(std::clamp(Number, 0, 255)));
      return Out.Take();
    case 201:
      Out.U8(static_cast<uint8_t>(std::clamp(Number, 0, 255)));
      Out.Fixed(Name, 20);
      return Out.Take();
    case 202:
      Out.Text(Name, 50);
      return Out.Take();
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> GarminRouteLink(uint16_t DataType) {
  if (DataType != 210) return std::nullopt;
  TWriter Out;
  Out.U16(0);  // a straight line
  Out.UserSubclass();
  // An empty ident is one zero byte.
  Out.Text("", 0);
  return Out.Take();
}

std::optional<std::vector<uint8_t>> GarminTrackRecord(uint16_t DataType, const TGarminTrackPoint& P) {
  if (DataType != 300 && DataType != 301) return std::nullopt;
  TWriter Out;
  Out.Position(P.Latitude, P.Longitude);
  // GarminTime gives all ones for a time it cannot send; D301 then adds two float fields as "not
  // given", the eight bytes the reader skips for D301.
  Out.U32(GarminTime(P.Time));
  if (DataType == 301) {
    Out.F32(Unknown);
    Out.F32(Unknown);
  }
  Out.U8(P.NewTrack ? 1 : 0);
  return Out.Take();
}

std::optional<std::vector<uint8_t>> GarminTrackHeader(uint16_t DataType, const std::string& Name) {
  if (DataType != 310) return std::nullopt;
  TWriter Out;
  Out.U8(1);     // shown
  Out.U8(0xFF);  // default colour
  Out.Text(Name, 50);
  return Out.Take();
}

std::vector<uint8_t> GarminWord(uint16_t Value) {
  // Low byte first, e.g. 0x0131 gives {0x31, 0x01}.
  return {static_cast<uint8_t>(Value & 0xFF), static_cast<uint8_t>(Value >> 8)};
}

bool GarminReadsWaypoint(uint16_t DataType) {
  return (DataType >= 100 && DataType <= 110) || DataType == 400 || DataType == 403;
}

bool GarminReadsRouteHeader(uint16_t DataType) { return DataType >= 200 && DataType <= 202; }

bool GarminReadsTrackPoint(uint16_t DataType) { return DataType >= 300 && DataType <= 304; }

bool GarminReadsTrackHeader(uint16_t DataType) { return DataType >= 310 && DataType <= 312; }

std::optional<TGarminWaypoint> GarminReadWaypoint(uint16_t DataType, std::span<const uint8_t> Data) {
  if (!GarminReadsWaypoint(DataType)) return std::nullopt;
  TReader In(Data);
  TGarminWaypoint W;
  // Types without proximity or altitude leave these at 0, which reads as none below.
  float Distance = 0;
  float Altitude = 0;
  switch (DataType) {
    case 105:
      In.Position(W.Latitude, W.Longitude);
      In.Skip(2);  // symbol
      W.Ident = In.Text();
      break;
    case 106:
      In.Skip(1 + 13);  // class, subclass
      In.Position(W.Latitude, W.Longitude);
      In.Skip(2);  // symbol
      W.Ident = In.Text();
      break;
    case 108:
    case 109:
    case 110:
      In.Skip(4 + 2 + 18);  // class, colour, display, attributes; symbol; subclass
      In.Position(W.Latitude, W.Longitude);
      Altitude = In.F32();
      In.Skip(4);  // depth
      Distance = In.F32();
      In.Skip(4);  // state, country
      if (DataType >= 109) In.Skip(4);  // time to the next waypoint
      if (DataType == 110) In.Skip(4 + 4 + 2);  // temperature, time, category
      W.Ident = In.Text();
      W.Comment = In.Text();
      break;
    default:
      // The D100 layout and what each type appends to it.
      W.Ident = In.Fixed(6);
      In.Position(W.Latitude, W.Longitude);
      In.Skip(4);
      W.Comment = In.Fixed(40);
      switch (DataType) {
        case 101: Distance = In.F32(); In.Skip(1); break;
        case 102: Distance = In.F32(); In.Skip(2); break;
        case 103: In.Skip(2); break;
        case 104: Distance = In.F32(); In.Skip(3); break;
        case 107: In.Skip(2); Distance = In.F32(); In.Skip(1); break;
        case 400: Distance = In.F32(); break;
        case 403: In.Skip(2); Distance = In.F32(); break;
        default: break;
      }
  }
  // A short record, or one carrying the "no position" pair (NaN latitude), is refused.
  if (!In.Ok() || !std::isfinite(W.Latitude)) return std::nullopt;
  W.Proximity = Given(Distance) && Distance > 0 ? Distance : 0;
  W.Height = Given(Altitude) ? Altitude : 0;
  return W;
}

std::optional<TGarminRouteHeader> GarminReadRouteHeader(uint16_t DataType, std::span<const uint8_t> Data) {
  TReader In(Data);
  TGarminRouteHeader H;
  switch (DataType) {
    case 200:
    case 201:
      H.Number = In.U8();
      if (DataType == 201) H.Name = In.Fixed(20);
      // An unnamed route takes its number as its name, e.g. 7 gives "7".
      if (H.Name.empty()) H.Name = std::to_string(H.Number);
      break;
    case 202:
      H.Name = In.Text();
      // Text does not fail on an empty record, so that case is refused here.
      if (Data.empty()) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  if (!In.Ok()) return std::nullopt;
  return H;
}

std::optional<TGarminTrackPoint> GarminReadTrackPoint(uint16_t DataType, std::span<const uint8_t> Data) {
  if (!GarminReadsTrackPoint(DataType)) return std::nullopt;
  TReader In(Data);
  TGarminTrackPoint P;
  In.Position(P.Latitude, P.Longitude);
  // 0 when the record gives no time.
  P.Time = ReceivedTime(In.U32());
  switch (DataType) {
    case 300: P.NewTrack = In.U8() != 0; break;
    case 301: In.Skip(8); P.NewTrack = In.U8() != 0; break;
    case 302: In.Skip(12); P.NewTrack = In.U8() != 0; break;
    // D303 and D304 carry no new-track flag, so NewTrack keeps its default; the default branch
    // only sees D304, since the check above limits the types to 300 to 304.
    case 303: In.Skip(5); break;  // altitude, heart rate
    default: In.Skip(11); break;  // altitude, distance, heart rate, cadence, sensor
  }
  if (!In.Ok()) return std::nullopt;
  return P;
}

std::optional<std::string> GarminReadTrackHeader(uint16_t DataType, std::span<const uint8_t> Data) {
  TReader In(Data);
  std::string Name;
  switch (DataType) {
    case 310:
    case 312:
      In.Skip(2);  // shown, colour
      // Skip fails only below two bytes; exactly two would leave no name and is refused too.
      if (Data.size() <= 2) return std::nullopt;
      Name = In.Text();
      break;
    case 311:
      // D311 carries only a 16-bit index, and the name is its decimal.
      Name = std::to_string(In.U16());
      break;
    default:
      return std::nullopt;
  }
  if (!In.Ok()) return std::nullopt;
  return Name;
}
