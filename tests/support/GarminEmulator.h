#pragma once
// A Garmin receiver on a pseudo-terminal, written from the vendor's published interface document: it
// answers the product request with its product data and protocol capabilities, and acknowledges
// every data packet (or refuses one once, or falls silent), keeping every byte it received. Asked
// for its waypoints, proximity waypoints, routes or tracks it sends them in the data types its
// protocol array names (the records as the engine writes them for an upload), one packet after
// the host's ACK of the one before, again after a NAK; the abort command stops it. It frames its
// packets itself (DLE stuffing, checksum), so that it can damage one. It talks on a thread of its
// own.

#include "PseudoTerminal.h"

#include <kvlib/base/KvObject.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class INavMsgDevice;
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
  // The same with the first Garmin receiver on USB (brand Garmin, its protocol).
  void ConnectUSB();
  // The same with Port of Manager.
  void Use(INavMsgDevice* Port, int32_t Brand, int32_t Protocol);
  // The receiver's settings again (a wizard may have switched the protocol).
  void Reapply();

  TKvPtr<INavMsgDeviceManager> Manager;
  TKvPtr<INavMsgGPSSettings> Settings;
  INavMsgTransferDevice* Device = nullptr;
};

class TGarminEmulator {
 public:
  // Angles in degrees.
  struct TWaypoint {
    std::string Name;
    std::string Comment;
    double Latitude = 0;
    double Longitude = 0;
    float Proximity = 0;  // metres; 0 none
  };
  struct TRoute {
    int Number = 0;
    std::string Name;
    std::vector<TWaypoint> Points;
  };
  struct TTrackPoint {
    double Latitude = 0;
    double Longitude = 0;
    uint32_t Time = 0xFFFFFFFF;  // seconds since 1989-12-31 00:00 UTC
  };
  struct TTrack {
    std::string Name;
    std::vector<TTrackPoint> Points;
  };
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
    // What it holds and sends when asked.
    std::vector<TWaypoint> Waypoints;
    std::vector<TWaypoint> ProximityWaypoints;
    std::vector<TRoute> Routes;
    std::vector<TTrack> Tracks;
    int DamagedPacket = -1;        // the packet it sends (counted from 0 over all transfers) damaged once
    int SentPackets = 1 << 30;     // packets of transfers sent; silent afterwards
  };
  using TPacket = std::pair<uint8_t, std::vector<uint8_t>>;

  explicit TGarminEmulator(TOptions Options);
  // What a receiver with Options answers: to the product request (product data, then the protocol
  // array when it has one), and to a transfer command (records count, the records, transfer
  // complete; nothing for a command it does not know).
  static std::vector<TPacket> ProductPackets(const TOptions& Options);
  static std::vector<TPacket> TransferPackets(const TOptions& Options, uint16_t Command);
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
  // The packets of one transfer command, queued; the first is sent.
  void Transfer(uint16_t Command);
  void SendNext();

  TOptions FOptions;
  TPseudoTerminal FPty;
  mutable std::mutex FLock;
  std::string FReceived;
  std::vector<TPacket> FPackets;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  // The emulator thread's own: the packets of the running transfer still to be acknowledged.
  std::vector<TPacket> FOutgoing;
  size_t FNextOut = 0;
  int FSent = 0;
};
