/*
 * Emulates a serial receiver on a pseudo-terminal's master, and sets up the engine's transfer
 * device for tests. Run reads on its own thread, keeps the bytes under FLock, splits them into
 * packets with the engine's packet reader and answers each. The product request gets
 * ProductPackets. Data packets get an ACK, or a NAK, or silence, as the options say. A transfer
 * command queues TransferPackets and sends the first of them. Each later packet goes out only on
 * the host's ACK of the one before, and is resent after a NAK. FOutgoing, FNextOut and FSent are
 * touched only on that thread.
 */
#include "GarminEmulator.h"

#include "TestSupport.h"

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminRecords.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// A packet on the line: DLE, id, size, data, checksum (each DLE among them doubled), DLE ETX. A
// damaged one has a wrong checksum.
std::string Frame(uint8_t Id, const std::vector<uint8_t>& Data, bool Damaged = false) {
  // The checksum is the two's complement of the byte sum of id, size and data. With id 10, size 1
  // and data byte 5, the sum is 16 and the checksum 240 (0xF0). Damaged, it becomes 0xA5.
  std::string S(1, '\x10');
  S += static_cast<char>(Id);
  // Doubling applies to the size, the data and the checksum, but not to the id or to the closing
  // DLE ETX.
  const auto Put = [&](uint8_t B) {
    S += static_cast<char>(B);
    if (B == 0x10) S += static_cast<char>(B);
  };
  uint8_t Sum = static_cast<uint8_t>(Id + Data.size());
  Put(static_cast<uint8_t>(Data.size()));
  for (const uint8_t B : Data) {
    Put(B);
    Sum = static_cast<uint8_t>(Sum + B);
  }
  Put(static_cast<uint8_t>(-Sum ^ (Damaged ? 0x55 : 0)));
  return S + "\x10\x03";
}

// Degrees to radians, as the record writers take them.
constexpr double Deg = std::numbers::pi / 180;

// The records as the engine writes them for an upload, whose bytes the upload tests hold against
// the vendor's document.
std::vector<uint8_t> WaypointRecord(uint16_t Type, const TGarminEmulator::TWaypoint& W) {
  return *GarminWaypointRecord(Type, {W.Name, W.Comment, W.Latitude * Deg, W.Longitude * Deg, W.Proximity}, true);
}

std::vector<uint8_t> TrackPoint(uint16_t Type, const TGarminEmulator::TTrackPoint& P, bool New) {
  // The time field wants seconds; the writer takes a date.
  const double Time = P.Time == 0xFFFFFFFF ? 0 : 32873 + P.Time / 86400.0;
  return *GarminTrackRecord(Type, {P.Latitude * Deg, P.Longitude * Deg, Time, New});
}

}  // namespace

TTransferSetup::TTransferSetup() : Settings(NavMsgGPSSettingsCreate()) {}
TTransferSetup::~TTransferSetup() = default;

// A failing ASSERT here returns from this helper only; the calling test goes on unless it checks
// HasFatalFailure.
void TTransferSetup::Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
  ASSERT_FALSE(Slave.empty());
  AllowPseudoTerminals({Slave});
  Manager.reset(NavMsgDeviceManagerCreate());
  Use(FindPort(*Manager, Slave), Brand, Protocol);
}

void TTransferSetup::ConnectUSB() {
  Manager.reset(NavMsgDeviceManagerCreate());
  // Takes the first USB device the manager reports; a null one fails the assertion in Use.
  Use(Manager->GetUSBDevice(0), 3, NavMsgProtocolGarmin);
}

void TTransferSetup::Use(INavMsgDevice* Port, int32_t Brand, int32_t Protocol) {
  ASSERT_NE(Port, nullptr);
  IKvError* E = nullptr;
  // E is checked only once, after all three settings calls.
  Settings->SelectModel(Brand, 0, E);
  Settings->SetProtocol(Protocol, E);
  Settings->SetPortName(Port->GetPortName()->View());
  ASSERT_EQ(E, nullptr) << Why(E);
  Device = Manager->GetTransferDevice();
  // The settings are applied before the port is compared, since the device takes its port from
  // them.
  Reapply();
  EXPECT_EQ(Device->GetPort(), Port);
}

void TTransferSetup::Reapply() {
  IKvError* E = nullptr;
  Device->ApplyGPSSettings(Settings.get(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
}

TGarminEmulator::TGarminEmulator(TOptions Options) : FOptions(std::move(Options)) {
  // An empty slave name means the pseudo-terminal was not opened: no thread runs, and nothing is
  // ever answered.
  if (!FPty.Slave().empty()) FThread = std::thread([this] { Run(); });
}

TGarminEmulator::~TGarminEmulator() {
  // FStop is checked only between reads, so the join waits for the current read to return.
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

std::string TGarminEmulator::Received() const {
  std::lock_guard L(FLock);
  return FReceived;
}

std::vector<TGarminEmulator::TPacket> TGarminEmulator::Packets() const {
  std::lock_guard L(FLock);
  return FPackets;
}

void TGarminEmulator::Write(const std::string& Bytes) {
  // A failed or short write is ignored, and nothing written is recorded in FReceived.
  [[maybe_unused]] const ssize_t Written = ::write(FPty.Master(), Bytes.data(), Bytes.size());
}

std::vector<TGarminEmulator::TPacket> TGarminEmulator::ProductPackets(const TOptions& Options) {
  // Id and version are little-endian, followed by the NUL-terminated description: 130 and 370 give
  // 82 00 72 01. The version goes through uint16_t so that a negative one shifts its
  // two's-complement bits.
  std::vector<uint8_t> Product = {static_cast<uint8_t>(Options.ProductID & 0xFF),
                                  static_cast<uint8_t>(Options.ProductID >> 8),
                                  static_cast<uint8_t>(Options.SoftwareVersion & 0xFF),
                                  static_cast<uint8_t>(static_cast<uint16_t>(Options.SoftwareVersion) >> 8)};
  Product.insert(Product.end(), Options.Description.begin(), Options.Description.end());
  Product.push_back(0);
  std::vector<TPacket> Packets = {{GarminProductData, Product}};
  if (!Options.Protocols.empty()) {
    std::vector<uint8_t> Array;
    // Each protocol takes three bytes, its tag and then its number little-endian: {'A', 100} gives
    // 41 64 00.
    for (const auto& [Tag, Number] : Options.Protocols) {
      Array.push_back(static_cast<uint8_t>(Tag));
      Array.push_back(static_cast<uint8_t>(Number & 0xFF));
      Array.push_back(static_cast<uint8_t>(Number >> 8));
    }
    Packets.emplace_back(GarminProtocolArray, Array);
  }
  return Packets;
}

std::vector<TGarminEmulator::TPacket> TGarminEmulator::TransferPackets(const TOptions& Options, uint16_t Command) {
  // The data types after an application protocol; a receiver without an array speaks A100 D100,
  // A200 D200 D100 and A300 D300.
  const auto Types = [&](uint16_t A) {
    // Types(A) gives the D entries right after A, up to the next other tag. With the default
    // options, Types(201) is {202, 108, 210} and Types(100) is {108}. An absent A gives an empty
    // list, on which .at(0) throws std::out_of_range.
    std::vector<std::pair<char, uint16_t>> P = Options.Protocols;
    if (P.empty()) P = {{'A', 100}, {'D', 100}, {'A', 200}, {'D', 200}, {'D', 100}, {'A', 300}, {'D', 300}};
    std::vector<uint16_t> T;
    auto It = std::find(P.begin(), P.end(), std::pair<char, uint16_t>{'A', A});
    if (It != P.end())
      for (++It; It != P.end() && It->first == 'D'; ++It) T.push_back(It->second);
    return T;
  };
  std::vector<TPacket> Records;
  switch (Command) {
    case 7:
      // Command 7 sends Options.Waypoints, each in the first type after A100.
      for (const TWaypoint& W : Options.Waypoints) Records.emplace_back(35, WaypointRecord(Types(100).at(0), W));
      break;
    case 3:
      for (const TWaypoint& W : Options.ProximityWaypoints)
        Records.emplace_back(19, WaypointRecord(Types(400).at(0), W));
      break;
    case 4: {
      std::vector<uint16_t> T = Types(201);
      // Without A201 the types of A200 are used. With the default options, T is {202, 108, 210}:
      // the header in D202, the points in D108, and a link in D210 before every point but the
      // first.
      if (T.empty()) T = Types(200);
      for (const TRoute& R : Options.Routes) {
        Records.emplace_back(29, *GarminRouteHeader(T.at(0), R.Number, R.Name));
        for (size_t I = 0; I < R.Points.size(); ++I) {
          // Links appear only where a third type is named, so the fallback A200's {200, 100} gives
          // headers and points only.
          if (I > 0 && T.size() > 2) Records.emplace_back(98, *GarminRouteLink(T[2]));
          Records.emplace_back(30, WaypointRecord(T.at(1), R.Points[I]));
        }
      }
      break;
    }
    case 6: {
      const std::vector<uint16_t> T = Types(301);
      for (const TTrack& Track : Options.Tracks) {
        // With A301, each track has a header in T[0] and points in T[1]. Without it, there is no
        // header and the points use A300's first type. The first point of each track is marked
        // new.
        if (!T.empty()) Records.emplace_back(99, *GarminTrackHeader(T[0], Track.Name));
        for (size_t I = 0; I < Track.Points.size(); ++I)
          Records.emplace_back(34, TrackPoint(T.empty() ? Types(300).at(0) : T.at(1), Track.Points[I], I == 0));
      }
      break;
    }
    default:
      return {};
  }
  std::vector<TPacket> Packets;
  // The count comes first, little-endian, and the closing packet names the command. Two waypoints
  // under command 7 give 02 00, the two records, then 07 00.
  Packets.emplace_back(27, std::vector<uint8_t>{static_cast<uint8_t>(Records.size()),
                                                static_cast<uint8_t>(Records.size() >> 8)});
  Packets.insert(Packets.end(), Records.begin(), Records.end());
  Packets.emplace_back(12, std::vector<uint8_t>{static_cast<uint8_t>(Command), 0});
  return Packets;
}

void TGarminEmulator::Transfer(uint16_t Command) {
  std::vector<TPacket> Packets = TransferPackets(FOptions, Command);
  // An unknown command leaves any running transfer as it is.
  if (Packets.empty()) return;
  // A new command replaces a transfer still under way. FSent is not reset, so DamagedPacket and
  // SentPackets count across transfers.
  FOutgoing = std::move(Packets);
  FNextOut = 0;
  SendNext();
}

void TGarminEmulator::SendNext() {
  // Stops at the end of the queue, and for good once SentPackets frames have gone out. Resends
  // after a NAK, made in Run, are neither counted nor damaged.
  if (FNextOut >= FOutgoing.size() || FSent >= FOptions.SentPackets) return;
  const int Index = FSent++;
  // Only the first sending of packet DamagedPacket is damaged; the host's NAK brings it again
  // whole.
  Write(Frame(FOutgoing[FNextOut].first, FOutgoing[FNextOut].second, Index == FOptions.DamagedPacket));
}

void TGarminEmulator::Run() {
  TGarminPacketReader Reader;
  int DataPackets = 0;
  uint8_t Buffer[512];
  while (!FStop) {
    const ssize_t N = ::read(FPty.Master(), Buffer, sizeof Buffer);
    if (N <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    {
      std::lock_guard L(FLock);
      // Raw bytes are kept before parsing, so a frame the reader rejects still shows in Received.
      FReceived.append(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(N));
    }
    // The callback runs once for each complete packet, possibly several per read, and it writes
    // its answers from inside.
    Reader.Add(Buffer, static_cast<size_t>(N), [&](uint8_t Id, std::span<const uint8_t> Data) {
      {
        std::lock_guard L(FLock);
        FPackets.emplace_back(Id, std::vector<uint8_t>(Data.begin(), Data.end()));
      }
      // Silent still records every packet but answers none, not even the ACKs of a transfer.
      if (FOptions.Silent) return;
      if (Id == GarminAck || Id == GarminNak) {
        // The host's answer to the packet of a transfer on its way: the next, or this one again.
        if (FNextOut < FOutgoing.size() && !Data.empty() && Data[0] == FOutgoing[FNextOut].first) {
          if (Id == GarminAck) {
            ++FNextOut;
            SendNext();
          } else {
            Write(Frame(FOutgoing[FNextOut].first, FOutgoing[FNextOut].second));
          }
        }
        return;
      }
      if (Id == GarminProductRequest) {
        Write(GarminMakeAck(Id));
        for (const auto& [PacketId, Answer] : ProductPackets(FOptions)) Write(GarminMakePacket(PacketId, Answer));
        return;
      }
      // Only packets other than ACK, NAK and the product request are counted, so NakDataPacket 0
      // refuses the first command after the product request.
      const int Index = DataPackets++;
      if (Index >= FOptions.AnswerDataPackets) return;
      // A refused packet is not acted on. A command refused here starts nothing until the host
      // sends it again, and that counts as the next data packet.
      if (Index == FOptions.NakDataPacket) {
        const uint8_t Nak[2] = {Id, 0};
        Write(GarminMakePacket(GarminNak, Nak));
        return;
      }
      Write(GarminMakeAck(Id));
      if (Id == GarminCommand && Data.size() == 2) {
        const auto Command = static_cast<uint16_t>(Data[0] | Data[1] << 8);
        // Command 0 empties the queue. FNextOut stays where it is, but SendNext and the ACK check
        // both see an empty queue.
        if (Command == 0)
          FOutgoing.clear();  // abort transfer
        else
          Transfer(Command);
      }
    });
  }
}
