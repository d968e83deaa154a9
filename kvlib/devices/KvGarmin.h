#pragma once
// Garmin's binary serial protocol, as far as the device family speaks it: the link packets
// (DLE id size data checksum DLE ETX, every DLE inside doubled), the product request and its
// answer (the receiver's name), and position, velocity and time (PVT, data type D800) decoded
// into a reading. Plain code, any thread.

#include "KvNavMsgData.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr uint8_t GarminAck = 6;
constexpr uint8_t GarminNak = 21;
constexpr uint8_t GarminCommand = 10;
constexpr uint8_t GarminPVT = 51;
constexpr uint8_t GarminProtocolArray = 253;
constexpr uint8_t GarminProductRequest = 254;
constexpr uint8_t GarminProductData = 255;
constexpr uint16_t GarminStartPVT = 49;

// The bytes of one packet on the line.
std::string GarminMakePacket(uint8_t Id, std::span<const uint8_t> Data);
// An ACK of a received packet, and a command (Start PVT and the like).
std::string GarminMakeAck(uint8_t Id);
std::string GarminMakeCommand(uint16_t Command);

// Cuts a byte stream into packets; a packet with a wrong checksum or framing is dropped and
// counted. A packet's data are at most 255 bytes.
class TGarminPacketReader {
 public:
  template <class F>
  void Add(const uint8_t* Bytes, size_t Count, F&& Packet) {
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
          Finish(Packet);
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
        if (FPacket.size() > 260) {
          ++FBad;
          FState = 0;
        }
      }
    }
  }
  int64_t GetBad() const { return FBad; }
  void Clear() {
    FState = 0;
    FPendingDle = false;
  }

 private:
  static constexpr uint8_t Dle = 0x10;
  static constexpr uint8_t Etx = 0x03;

  template <class F>
  void Finish(F&& Packet) {
    // id, size, data, checksum
    if (FPacket.size() < 3 || FPacket[1] != FPacket.size() - 3) {
      ++FBad;
      return;
    }
    uint8_t Sum = 0;
    for (const uint8_t B : FPacket) Sum = static_cast<uint8_t>(Sum + B);
    if (Sum != 0) {
      ++FBad;
      return;
    }
    Packet(FPacket[0], std::span<const uint8_t>(FPacket.data() + 2, FPacket.size() - 3));
  }

  int FState = 0;  // 0 between packets, 1 after a frame's DLE, 2 inside a packet
  bool FPendingDle = false;
  std::vector<uint8_t> FPacket;
  int64_t FBad = 0;
};

// The description of a Product_Data packet (the first text after product id and version).
std::string GarminProductName(std::span<const uint8_t> Data);
// A D800 PVT record into Reading (Sentence "PVT", instrument type 3); false for a record of the
// wrong size. A fix below 2D is reported as a lost position.
bool GarminDecodePVT(std::span<const uint8_t> Data, TNavMsgReading& Reading);
