#include "KvGarminRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Float fields a receiver reads as "not given".
constexpr float Unknown = 1.0e25f;
// 1989-12-31 00:00 UTC as TDateTime: the receivers count seconds from it.
constexpr double GarminEpoch = 32873;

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
      const auto V = static_cast<int64_t>(std::llround(Radians / std::numbers::pi * 2147483648.0));
      return static_cast<uint32_t>(static_cast<uint64_t>(V) & 0xFFFFFFFFu);
    };
    U32(Semi(Latitude));
    U32(Semi(Longitude));
  }
  // A fixed field: cut, padded with blanks.
  void Fixed(const std::string& Text, size_t Size) {
    for (size_t I = 0; I < Size; ++I) U8(I < Text.size() ? static_cast<uint8_t>(Text[I]) : ' ');
  }
  // A variable string: the text and a zero byte; a zero inside would end it early, so none is kept.
  void Text(const std::string& Text, size_t MaxLength) {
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
  if (!(Time > GarminEpoch)) return 0xFFFFFFFF;
  const double Seconds = std::round((Time - GarminEpoch) * 86400);
  return Seconds >= 4294967295.0 ? 0xFFFFFFFF : static_cast<uint32_t>(Seconds);
}

constexpr uint16_t SymbolWaypointDot = 18;

}  // namespace

std::optional<TGarminProduct> GarminReadProduct(std::span<const uint8_t> Data) {
  if (Data.size() < 4) return std::nullopt;
  TGarminProduct P;
  P.ProductID = ReadU16(Data, 0);
  P.SoftwareVersion = static_cast<int16_t>(ReadU16(Data, 2));
  const auto* Text = reinterpret_cast<const char*>(Data.data() + 4);
  P.Description.assign(Text, strnlen(Text, Data.size() - 4));
  return P;
}

TGarminProtocols::TGarminProtocols() {
  FEntries = {{'A', 100}, {'D', 100}, {'A', 200}, {'D', 200}, {'D', 100}, {'A', 300}, {'D', 300}};
}

bool TGarminProtocols::Read(std::span<const uint8_t> Data) {
  if (Data.empty() || Data.size() % 3 != 0) return false;
  std::vector<std::pair<char, uint16_t>> Entries;
  for (size_t I = 0; I < Data.size(); I += 3) {
    const char Tag = static_cast<char>(Data[I]);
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
  auto It = std::find(FEntries.begin(), FEntries.end(), std::pair{'A', Number});
  if (It == FEntries.end()) return Types;
  for (++It; It != FEntries.end() && It->first == 'D'; ++It) Types.push_back(It->second);
  return Types;
}

std::optional<std::vector<uint8_t>> GarminWaypointRecord(uint16_t DataType, const TGarminWaypoint& W,
                                                         bool WithProximity) {
  TWriter Out;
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
  Out.Text("", 0);
  return Out.Take();
}

std::optional<std::vector<uint8_t>> GarminTrackRecord(uint16_t DataType, const TGarminTrackPoint& P) {
  if (DataType != 300 && DataType != 301) return std::nullopt;
  TWriter Out;
  Out.Position(P.Latitude, P.Longitude);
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
  return {static_cast<uint8_t>(Value & 0xFF), static_cast<uint8_t>(Value >> 8)};
}
