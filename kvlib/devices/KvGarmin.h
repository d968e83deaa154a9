#pragma once
// Garmin's binary serial protocol, as far as the device family speaks it: the link packets
// (DLE id size data checksum DLE ETX, every DLE inside doubled), the product request and its
// answer (the receiver's name), and position, velocity and time (PVT, data type D800) decoded
// into a reading. Plain code, any thread.

#include "KvNavMsgData.h"

#include <cstdint>
#include <functional>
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
// counted, and Bad (when given) hears the id of one whose frame was whole but whose size or
// checksum was wrong, so that it can be refused. A packet's data are at most 255 bytes.
class TGarminPacketReader {
 public:
  using TPacketHandler = std::function<void(uint8_t Id, std::span<const uint8_t> Data)>;
  using TBadHandler = std::function<void(uint8_t Id)>;
  void Add(const uint8_t* Bytes, size_t Count, const TPacketHandler& Packet, const TBadHandler& Bad = nullptr);
  int64_t GetBad() const { return FBad; }
  void Clear();

 private:
  void Finish(const TPacketHandler& Packet, const TBadHandler& Bad);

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
