#pragma once
// A Garmin receiver on a pseudo-terminal, written from the vendor's published interface document: it
// answers the product request with its product data and protocol capabilities, and acknowledges
// every data packet (or refuses one once, or falls silent), keeping every byte it received. It
// talks on a thread of its own.

#include "PseudoTerminal.h"

#include <kvlib/base/KvObject.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class INavMsgDeviceManager;
class INavMsgGPSSettings;
class INavMsgTransferDevice;

// A device manager whose transfer device is set to a receiver of Brand (model 0) speaking
// Protocol on the pseudo-terminal Slave.
struct TTransferSetup {
  TTransferSetup();
  ~TTransferSetup();
  // Fails the running test when the port or the settings are refused.
  void Connect(const std::string& Slave, int32_t Brand, int32_t Protocol);
  // The receiver's settings again (a wizard may have switched the protocol).
  void Reapply();

  TKvPtr<INavMsgDeviceManager> Manager;
  TKvPtr<INavMsgGPSSettings> Settings;
  INavMsgTransferDevice* Device = nullptr;
};

class TGarminEmulator {
 public:
  struct TOptions {
    uint16_t ProductID = 130;
    int16_t SoftwareVersion = 370;
    std::string Description = "eTrex Legend";
    // Tag and number of each protocol; empty: the receiver sends no capabilities.
    std::vector<std::pair<char, uint16_t>> Protocols = {
        {'P', 0},   {'L', 1},   {'A', 10},  {'A', 100}, {'D', 108}, {'A', 201}, {'D', 202}, {'D', 108},
        {'D', 210}, {'A', 301}, {'D', 310}, {'D', 301}, {'A', 400}, {'D', 108}};
    int NakDataPacket = -1;  // the data packet (counted from 0) refused once
    int AnswerDataPackets = 1 << 30;  // data packets answered; silent afterwards
    bool Silent = false;              // not even the product request is answered
  };
  using TPacket = std::pair<uint8_t, std::vector<uint8_t>>;

  explicit TGarminEmulator(TOptions Options);
  ~TGarminEmulator();
  TGarminEmulator(const TGarminEmulator&) = delete;
  TGarminEmulator& operator=(const TGarminEmulator&) = delete;

  const std::string& Slave() const { return FPty.Slave(); }
  // Every byte received, and the packets in them (ACKs of the host included).
  std::string Received() const;
  std::vector<TPacket> Packets() const;

 private:
  void Run();
  void Write(const std::string& Bytes);

  TOptions FOptions;
  TPseudoTerminal FPty;
  mutable std::mutex FLock;
  std::string FReceived;
  std::vector<TPacket> FPackets;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
