#pragma once
// Garmin receivers on a USB cable: the USB packet layer of the vendor's published interface
// document over libusb. A receiver has one vendor-specific interface with an interrupt IN, a bulk
// IN and a bulk OUT endpoint. Every packet is a 12-byte little-endian header {type u8, 3 reserved,
// id u16, 2 reserved, size u32} and its data; type 0 is the USB layer (start session 5, session
// started 6 with the unit id, data available 2), type 20 the application layer, which carries the
// same packets as the serial link without ACK/NAK (the bus is reliable). The host starts a
// session, then reads the interrupt endpoint; "data available" sends it to the bulk endpoint until
// a transfer of length zero. A packet cut at the end of such a burst (the receiver paused past the
// read's time-out) is completed by the next burst. Each packet the host writes is one bulk transfer;
// the receiver takes a transfer as ended by a USB packet shorter than the endpoint's largest, so
// one whose length is a multiple of that is followed by a packet of length zero.
//
// The bus is reached through IGarminUSBBus, the few libusb calls this needs, so that tests can put
// an emulated receiver in its place (GarminUSBSetBus). TGarminUSBSession is the blocking packet
// layer (any one thread reads; sending may come from another); TGarminUSBLink runs a session's
// reads on a thread of its own and hands packets and failures to the thread that made it.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

constexpr uint16_t GarminUSBVendor = 0x091E;
constexpr uint8_t GarminUSBLayer = 0;
constexpr uint8_t GarminUSBApplication = 20;
constexpr uint16_t GarminUSBDataAvailable = 2;
constexpr uint16_t GarminUSBStartSession = 5;
constexpr uint16_t GarminUSBSessionStarted = 6;
constexpr size_t GarminUSBHeaderSize = 12;
// Larger than any packet of the protocol: a header announcing more is taken as a broken stream.
constexpr uint32_t GarminUSBMaxData = 64 * 1024;

// Results of the bus calls, as libusb counts them.
enum class TGarminUSBStatus { Ok, Timeout, NoDevice, Access, Busy, Error };

// One Garmin device on the bus. Key finds it again while it stays plugged in (bus and port path).
struct TGarminUSBDeviceInfo {
  std::string Key;
  uint16_t ProductId = 0;
  QString Location;  // "bus 1, port 2.1"
};

// An opened receiver whose interface is claimed. Reads fill Buffer and set Transferred; a write
// sends all of Data or fails (Data empty: a packet of length zero). Reads on one endpoint come from
// one thread at a time.
class IGarminUSBHandle {
 public:
  virtual ~IGarminUSBHandle() = default;
  // The bulk OUT endpoint's largest packet in bytes (64 at full speed, 512 at high speed).
  virtual int BulkOutPacketSize() const = 0;
  virtual TGarminUSBStatus ReadInterrupt(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) = 0;
  virtual TGarminUSBStatus ReadBulk(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) = 0;
  virtual TGarminUSBStatus WriteBulk(std::span<const uint8_t> Data, int TimeoutMs) = 0;
};

class IGarminUSBBus {
 public:
  virtual ~IGarminUSBBus() = default;
  // The Garmin receivers plugged in now, in bus order.
  virtual std::vector<TGarminUSBDeviceInfo> List() = 0;
  // Null with Status set when the device is gone, not ours to open (Access) or claimed elsewhere.
  virtual std::unique_ptr<IGarminUSBHandle> Open(const std::string& Key, TGarminUSBStatus& Status) = 0;
};

// The bus in use: libusb's, or the one a test set. Null restores libusb's. UI thread.
IGarminUSBBus& GarminUSBBus();
void GarminUSBSetBus(IGarminUSBBus* Bus);

// The header and data of one packet.
std::vector<uint8_t> GarminUSBMakePacket(uint8_t Type, uint16_t Id, std::span<const uint8_t> Data);

// The text for a device that could not be opened, naming the udev rule where rights are missing.
QString GarminUSBStatusText(TGarminUSBStatus Status);

struct TGarminUSBPacket {
  uint8_t Type = 0;
  uint16_t Id = 0;
  std::vector<uint8_t> Data;
};

class TGarminUSBSession {
 public:
  explicit TGarminUSBSession(std::unique_ptr<IGarminUSBHandle> Handle) : FHandle(std::move(Handle)) {}

  // Asks for a session; Read hands back the "session started" packet when it comes.
  TGarminUSBStatus Start();
  // An application packet. Any thread; one write at a time.
  TGarminUSBStatus Send(uint16_t Id, std::span<const uint8_t> Data);
  // The next packet (the USB layer's "session started" and the application's), waiting at most
  // about TimeoutMs for the receiver to say something. Timeout when it said nothing; Error for a
  // stream that makes no sense.
  TGarminUSBStatus Read(TGarminUSBPacket& Packet, int TimeoutMs);

 private:
  TGarminUSBStatus ReadBulkBurst();
  // One packet as one bulk transfer, ended by a packet of length zero where the receiver could
  // not tell its end otherwise. FWriteLock held.
  TGarminUSBStatus Write(const std::vector<uint8_t>& Packet, int TimeoutMs);

  std::unique_ptr<IGarminUSBHandle> FHandle;
  std::mutex FWriteLock;
  // Bytes of the interrupt and of the bulk endpoint not yet a whole packet.
  std::vector<uint8_t> FPending;
  std::vector<uint8_t> FBulkPending;
  std::vector<TGarminUSBPacket> FReady;
  size_t FNextReady = 0;
};

// A session read on a thread of its own. Started hears the unit id once the receiver opened the
// session; application packets sent before that wait for it. Packet hears every application
// packet, Failed the end of the line (NoDevice when unplugged); after Failed nothing follows. The
// handlers run on the thread that made the link. Close it with Dispose, also from inside a handler.
class TGarminUSBLink final : public QObject {
 public:
  using TStarted = std::function<void(uint32_t UnitId)>;
  using TPacketHandler = std::function<void(uint16_t Id, std::span<const uint8_t> Data)>;
  using TFailed = std::function<void(TGarminUSBStatus Status)>;

  TGarminUSBLink(std::unique_ptr<IGarminUSBHandle> Handle, TStarted Started, TPacketHandler Packet,
                 TFailed Failed);
  ~TGarminUSBLink() override;

  // Sends (or keeps until the session is open) an application packet; false when the line failed.
  bool Send(uint16_t Id, std::span<const uint8_t> Data);
  bool IsStarted() const { return FStarted; }
  // Stops the reads and handlers now; the object goes once control returns to the event loop.
  static void Dispose(std::unique_ptr<TGarminUSBLink> Link);

 private:
  void Run();
  void Fail(TGarminUSBStatus Status);

  TGarminUSBSession FSession;
  TStarted FOnStarted;
  TPacketHandler FOnPacket;
  TFailed FOnFailed;
  bool FStarted = false;
  bool FFailed = false;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> FWaiting;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};
