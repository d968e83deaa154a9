#pragma once
// A Garmin receiver on USB, emulated at the boundary of the few libusb calls the engine makes
// (IGarminUSBBus), written from the vendor's published interface document: "start session" is
// answered with "session started" on the interrupt endpoint; an application packet that asks for
// something is answered with "data available" there and the answer on the bulk endpoint, cut into
// 64-byte transfers and ended by one of length zero. A transfer command gets all its records at
// once (the bus has no ACK/NAK), Start PVT one position record. The receiver can be unplugged at
// any moment, or after a given number of the host's application packets. It is the engine's bus
// while it lives. Any thread.
//
// It is a full-speed device (64-byte USB packets) and holds the host to the bus's rules: a bulk
// OUT transfer ends with a USB packet shorter than 64 bytes, so a write whose length is a multiple
// of 64 goes on in the next write unless a write of length zero follows; a transfer that is not
// exactly one packet is refused (counted, not acted on), as a receiver cannot make sense of it.
// An answer may be cut in two bursts (CutAnswersAt), the second after another "data available".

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
    // Above 0: every answer longer than this many bytes comes in two bursts cut there, the second
    // announced by its own "data available". The first burst ends with a transfer of length zero
    // (CutEndsWithZeroLength) or simply stops, so that the host's read of it times out first.
    size_t CutAnswersAt = 0;
    bool CutEndsWithZeroLength = true;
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
  // The bytes of every bulk write, as the host wrote them (zero-length ones too).
  std::vector<std::vector<uint8_t>> Writes() const;
  // The bulk OUT transfers that were not one whole packet, refused.
  int RefusedTransfers() const;

  struct TState;

 private:
  std::shared_ptr<TState> FState;
};
