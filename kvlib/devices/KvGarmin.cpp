#include "KvGarmin.h"

#include <kvlib/geo/KvAngleText.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

template <class T>
T Read(std::span<const uint8_t> Data, size_t Offset) {
  T V;
  std::memcpy(&V, Data.data() + Offset, sizeof V);  // the protocol is little-endian, as we are
  return V;
}

constexpr uint8_t Dle = 0x10;
constexpr uint8_t Etx = 0x03;

// 1989-12-31 00:00 UTC, the start of the receivers' week count, as TDateTime.
constexpr double GarminEpoch = 32873;

}  // namespace

void TGarminPacketReader::Add(const uint8_t* Bytes, size_t Count, const TPacketHandler& Packet,
                              const TBadHandler& Bad) {
  for (size_t I = 0; I < Count; ++I) {
    const uint8_t B = Bytes[I];
    if (FState == 0) {
      if (B == Dle) FState = 1;
    } else if (FState == 1) {
      // After a frame's DLE comes the id; DLE ETX and DLE DLE cannot start one.
      if (B == Etx || B == Dle) {
        FState = B == Dle ? 1 : 0;
      } else {
        FPacket.assign(1, B);
        FState = 2;
      }
    } else if (FPendingDle) {
      FPendingDle = false;
      if (B == Dle) {
        FPacket.push_back(Dle);
      } else if (B == Etx) {
        Finish(Packet, Bad);
        FState = 0;
      } else {
        // A lone DLE inside a packet: the packet is torn, and this byte starts the next one.
        ++FBad;
        FPacket.assign(1, B);
      }
    } else if (B == Dle) {
      FPendingDle = true;
    } else {
      FPacket.push_back(B);
      // id, size, at most 255 data bytes, checksum
      if (FPacket.size() > 258) {
        ++FBad;
        FState = 0;
      }
    }
  }
}

void TGarminPacketReader::Clear() {
  FState = 0;
  FPendingDle = false;
}

void TGarminPacketReader::Finish(const TPacketHandler& Packet, const TBadHandler& Bad) {
  // id, size, data, checksum
  uint8_t Sum = 0;
  for (const uint8_t B : FPacket) Sum = static_cast<uint8_t>(Sum + B);
  if (FPacket.size() < 3 || FPacket[1] != FPacket.size() - 3 || Sum != 0) {
    ++FBad;
    if (Bad) Bad(FPacket[0]);
    return;
  }
  Packet(FPacket[0], std::span<const uint8_t>(FPacket.data() + 2, FPacket.size() - 3));
}

std::string GarminMakePacket(uint8_t Id, std::span<const uint8_t> Data) {
  std::string S;
  const auto Put = [&](uint8_t B) {
    S += static_cast<char>(B);
    if (B == 0x10) S += static_cast<char>(B);
  };
  S += '\x10';
  S += static_cast<char>(Id);
  const auto Size = static_cast<uint8_t>(Data.size());
  Put(Size);
  uint8_t Sum = static_cast<uint8_t>(Id + Size);
  for (const uint8_t B : Data) {
    Put(B);
    Sum = static_cast<uint8_t>(Sum + B);
  }
  Put(static_cast<uint8_t>(-Sum));
  S += "\x10\x03";
  return S;
}

std::string GarminMakeAck(uint8_t Id) {
  const uint8_t Data[2] = {Id, 0};
  return GarminMakePacket(GarminAck, Data);
}

std::string GarminMakeCommand(uint16_t Command) {
  const uint8_t Data[2] = {static_cast<uint8_t>(Command & 0xFF), static_cast<uint8_t>(Command >> 8)};
  return GarminMakePacket(GarminCommand, Data);
}

std::string GarminProductName(std::span<const uint8_t> Data) {
  if (Data.size() <= 4) return {};
  const auto* Text = reinterpret_cast<const char*>(Data.data() + 4);
  return std::string(Text, strnlen(Text, Data.size() - 4));
}

bool GarminDecodePVT(std::span<const uint8_t> Data, TNavMsgReading& Reading) {
  // alt, epe, eph, epv (float); fix (int16); tow (double); lat, lon (double, radians);
  // east, north, up (float, m/s); msl height (float); leap seconds (int16); week days (uint32)
  if (Data.size() != 64) return false;
  Reading = TNavMsgReading();
  std::memcpy(Reading.Sentence, "PVT", 4);
  Reading.InstrumentType = 3;
  const int16_t Fix = Read<int16_t>(Data, 16);
  const double Tow = Read<double>(Data, 18);
  const double Lat = Read<double>(Data, 26);
  const double Lon = Read<double>(Data, 34);
  const float East = Read<float>(Data, 42);
  const float North = Read<float>(Data, 46);
  const int16_t Leap = Read<int16_t>(Data, 58);
  const uint32_t WeekDays = Read<uint32_t>(Data, 60);
  const bool Valid = Fix >= 2 && std::isfinite(Lat) && std::isfinite(Lon) && std::fabs(Lat) <= std::numbers::pi / 2 &&
                     std::fabs(Lon) <= std::numbers::pi;
  Reading.FixQuality = Fix < 2 ? 0 : Fix >= 4 ? 2 : 1;
  if (Valid) {
    Reading.Position = TGeoPoint{Lat, Lon};
    if (std::isfinite(East) && std::isfinite(North)) {
      Reading.SOG = std::hypot(static_cast<double>(East), static_cast<double>(North));
      Reading.COG = ReduceAngle0D(std::atan2(static_cast<double>(East), static_cast<double>(North)));
    }
  } else {
    Reading.PositionLost = true;
  }
  if (std::isfinite(Tow) && Tow >= 0 && Tow < 7 * 86400.0 + 1 && WeekDays > 0)
    Reading.UTCTime = GarminEpoch + WeekDays + (Tow - Leap) / 86400;
  return true;
}
