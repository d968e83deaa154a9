#pragma once
// A Garmin receiver on USB, emulated at the boundary of the few libusb calls the engine makes
// (IGarminUSBBus), written from the vendor's published interface document: "start session" is
// answered with "session started" on the interrupt endpoint; an application packet that asks for
// something is answered with "data available" there and the answer on the bulk endpoint, cut into
// 64-byte transfers and ended by one of length zero. A transfer command gets all its records at
// once (the bus has no ACK/NAK), Start PVT one position record. The receiver can be unplugged at
// any moment, or after a given number of the host's application packets. It is the engine's bus
// while it lives. Any thread.

#include "GarminEmulator.h"

#include <kvlib/devices/KvGarminUSB.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TGarminUSBEmulator final : public IGarminUSBBus {
 public:
  struct TOptions {
    TGarminEmulator::TOptions Receiver;
    // The D800 record sent after Start PVT; empty: none.
    std::vector<uint8_t> PVT;
    // The host's application packets taken before the cable is pulled.
    int UnplugAfterPackets = 1 << 30;
    // The device may not be opened by this user (no udev rule).
    bool RefuseAccess = false;
  };

  explicit TGarminUSBEmulator(TOptions Options);
  ~TGarminUSBEmulator() override;
  TGarminUSBEmulator(const TGarminUSBEmulator&) = delete;
  TGarminUSBEmulator& operator=(const TGarminUSBEmulator&) = delete;

  std::vector<TGarminUSBDeviceInfo> List() override;
  std::unique_ptr<IGarminUSBHandle> Open(const std::string& Key, TGarminUSBStatus& Status) override;

  // Every read and write fails as the device is gone; the bus lists nothing.
  void Unplug();
  // The packets the host wrote, the USB layer's included, in their order.
  std::vector<TGarminUSBPacket> Packets() const;
  // The application packets among them.
  std::vector<TGarminEmulator::TPacket> ApplicationPackets() const;
  // The bytes of every bulk write, as the host wrote them.
  std::vector<std::vector<uint8_t>> Writes() const;

  struct TState;

 private:
  std::shared_ptr<TState> FState;
};
