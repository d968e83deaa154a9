/*
 * Emulates the receiver on USB by standing in for the bus. The constructor installs itself with
 * GarminUSBSetBus, List and Open report and open one device, and each handle works on a TState
 * shared with the emulator through a shared_ptr. The host's bulk writes are gathered into
 * transfers and parsed into packets. Answers reuse the serial emulator's ProductPackets and
 * TransferPackets: they are queued as bulk chunks, with a data-available notice on the interrupt
 * queue. Reads wait on Changed until their queue fills or the device is unplugged. Every TState
 * field is guarded by Lock.
 */
#include "GarminUSBEmulator.h"

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminRecords.h>

#include <algorithm>
#include <chrono>
#include <cstring>

struct TGarminUSBEmulator::TState {
  TOptions Options;
  mutable std::mutex Lock;
  std::condition_variable Changed;
  // Once false it never turns true again: List returns nothing, and Open and every read report
  // NoDevice.
  bool Plugged = true;
  std::deque<std::vector<uint8_t>> Interrupt;
  std::deque<std::vector<uint8_t>> Bulk;
  // The second burst of a cut answer, until the host's read of the first timed out.
  std::deque<std::vector<uint8_t>> HeldBulk;
  std::vector<TGarminUSBPacket> Packets;
  std::vector<std::vector<uint8_t>> Writes;
  // The bulk OUT transfer under way: the host's writes since the last one shorter than a packet.
  std::vector<uint8_t> OutTransfer;
  // Transfers whose length disagrees with their header's stated size.
  int Refused = 0;
  // Counts application packets toward UnplugAfterPackets.
  int ApplicationPackets = 0;

  static constexpr size_t PacketSize = 64;

  // Bytes as a burst: 64-byte transfers, and one of length zero when Ended.
  static void Burst(std::deque<std::vector<uint8_t>>& Queue, const std::vector<uint8_t>& Stream, size_t From,
                    size_t End, bool Ended) {
    // A 130-byte stream gives chunks of 64, 64 and 2, followed by an empty chunk only when Ended.
    // That empty chunk tells the host a stream ending on a multiple of 64 is over.
    for (size_t At = From; At < End; At += PacketSize)
      Queue.emplace_back(Stream.begin() + static_cast<std::ptrdiff_t>(At),
                         Stream.begin() + static_cast<std::ptrdiff_t>(std::min(End, At + PacketSize)));
    if (Ended) Queue.emplace_back();
  }

  // The answer: its packets on the bulk endpoint in 64-byte transfers, then one of length zero,
  // announced on the interrupt endpoint. Lock held.
  void Answer(const std::vector<TGarminEmulator::TPacket>& Answer) {
    std::vector<uint8_t> Stream;
    for (const auto& [Id, Data] : Answer) {
      const std::vector<uint8_t> P = GarminUSBMakePacket(GarminUSBApplication, Id, Data);
      Stream.insert(Stream.end(), P.begin(), P.end());
    }
    const size_t Cut = Options.CutAnswersAt;
    const auto Available = [this] { Interrupt.push_back(GarminUSBMakePacket(GarminUSBLayer, GarminUSBDataAvailable, {})); };
    // CutAnswersAt 0, or an answer no longer than it, goes out whole. Otherwise the first Cut
    // bytes form one burst. With CutEndsWithZeroLength, that burst is closed by an empty chunk and
    // the rest follows at once with its own notice. Without it, the rest waits in HeldBulk.
    if (Cut == 0 || Stream.size() <= Cut) {
      Burst(Bulk, Stream, 0, Stream.size(), true);
      Available();
      return;
    }
    Burst(Bulk, Stream, 0, Cut, Options.CutEndsWithZeroLength);
    Available();
    if (Options.CutEndsWithZeroLength) {
      Burst(Bulk, Stream, Cut, Stream.size(), true);
      Available();
    } else {
      Burst(HeldBulk, Stream, Cut, Stream.size(), true);
    }
  }

  // A bulk write of the host. Lock held.
  void Write(std::span<const uint8_t> Data) {
    Writes.emplace_back(Data.begin(), Data.end());
    OutTransfer.insert(OutTransfer.end(), Data.begin(), Data.end());
    // A full last USB packet leaves the transfer open for more.
    if (!Data.empty() && Data.size() % PacketSize == 0) return;
    // The clear gives the next transfer an empty start, whatever the moved-from vector holds.
    std::vector<uint8_t> Transfer = std::move(OutTransfer);
    OutTransfer.clear();
    // A zero-length write with nothing pending is ignored, not refused.
    if (Transfer.empty()) return;
    const uint32_t Size = Transfer.size() >= GarminUSBHeaderSize
                              ? static_cast<uint32_t>(Transfer[8] | Transfer[9] << 8 | Transfer[10] << 16 |
                                                      static_cast<uint32_t>(Transfer[11]) << 24)
                              : 0;
    // The data after the header must be exactly the size stated in bytes 8 to 11: a header stating
    // 4 needs exactly 4 more bytes. Anything else is counted and dropped.
    if (Transfer.size() < GarminUSBHeaderSize || Transfer.size() != GarminUSBHeaderSize + Size) {
      ++Refused;
      return;
    }
    TGarminUSBPacket P;
    P.Type = Transfer[0];
    // The type is byte 0 and the id bytes 4 and 5, little-endian.
    P.Id = static_cast<uint16_t>(Transfer[4] | Transfer[5] << 8);
    P.Data.assign(Transfer.begin() + GarminUSBHeaderSize, Transfer.end());
    Received(P);
  }

  // One packet of the host. Lock held.
  void Received(const TGarminUSBPacket& P) {
    Packets.push_back(P);
    // Answered on the interrupt queue with a fixed unit id; it does not count toward
    // UnplugAfterPackets. WriteBulk wakes the readers after this returns.
    if (P.Type == GarminUSBLayer && P.Id == GarminUSBStartSession) {
      const uint8_t Unit[4] = {0x78, 0x56, 0x34, 0x12};
      Interrupt.push_back(GarminUSBMakePacket(GarminUSBLayer, GarminUSBSessionStarted, Unit));
      return;
    }
    if (P.Type != GarminUSBApplication) return;
    // The packet that reaches UnplugAfterPackets unplugs the device and gets no answer: with 3,
    // the third application packet is recorded but not answered.
    if (++ApplicationPackets >= Options.UnplugAfterPackets) Plugged = false;
    if (!Plugged) return;
    if (P.Id == GarminProductRequest) return Answer(TGarminEmulator::ProductPackets(Options.Receiver));
    if (P.Id != GarminCommand || P.Data.size() != 2) return;
    const auto Command = static_cast<uint16_t>(P.Data[0] | P.Data[1] << 8);
    // Start-PVT gets one PVT packet holding Options.PVT as given, or nothing when that is empty.
    if (Command == GarminStartPVT) {
      if (!Options.PVT.empty()) Answer({{GarminPVT, Options.PVT}});
      return;
    }
    const auto Packets = TGarminEmulator::TransferPackets(Options.Receiver, Command);
    if (!Packets.empty()) Answer(Packets);
  }
};

namespace {

class TEmulatedHandle final : public IGarminUSBHandle {
 public:
  explicit TEmulatedHandle(std::shared_ptr<TGarminUSBEmulator::TState> State) : FState(std::move(State)) {}

  int BulkOutPacketSize() const override { return static_cast<int>(TGarminUSBEmulator::TState::PacketSize); }

  TGarminUSBStatus ReadInterrupt(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) override {
    return Read(FState->Interrupt, Buffer, Size, Transferred, TimeoutMs);
  }
  TGarminUSBStatus ReadBulk(uint8_t* Buffer, int Size, int& Transferred, int TimeoutMs) override {
    const TGarminUSBStatus S = Read(FState->Bulk, Buffer, Size, Transferred, TimeoutMs);
    // Only a timeout releases HeldBulk. The held part then follows with a notice of its own, so
    // the host sees the answer arrive in two announced parts.
    if (S == TGarminUSBStatus::Timeout) {
      // The host gave up on the first burst of a cut answer: the rest comes, announced anew.
      std::lock_guard L(FState->Lock);
      if (!FState->HeldBulk.empty()) {
        for (auto& Chunk : FState->HeldBulk) FState->Bulk.push_back(std::move(Chunk));
        FState->HeldBulk.clear();
        FState->Interrupt.push_back(GarminUSBMakePacket(GarminUSBLayer, GarminUSBDataAvailable, {}));
        FState->Changed.notify_all();
      }
    }
    return S;
  }
  TGarminUSBStatus WriteBulk(std::span<const uint8_t> Data, int) override {
    std::lock_guard L(FState->Lock);
    // Writes to an unplugged device fail without being recorded.
    if (!FState->Plugged) return TGarminUSBStatus::NoDevice;
    FState->Write(Data);
    FState->Changed.notify_all();
    return TGarminUSBStatus::Ok;
  }

 private:
  TGarminUSBStatus Read(std::deque<std::vector<uint8_t>>& Queue, uint8_t* Buffer, int Size, int& Transferred,
                        int TimeoutMs) {
    Transferred = 0;
    std::unique_lock L(FState->Lock);
    // Waits up to TimeoutMs. Unplugging wins over queued data, so nothing more is read once the
    // device is gone.
    FState->Changed.wait_for(L, std::chrono::milliseconds(TimeoutMs),
                             [&] { return !FState->Plugged || !Queue.empty(); });
    if (!FState->Plugged) return TGarminUSBStatus::NoDevice;
    if (Queue.empty()) return TGarminUSBStatus::Timeout;
    std::vector<uint8_t> Chunk = std::move(Queue.front());
    Queue.pop_front();
    // A transfer larger than the buffer overflows in libusb; the engine's buffers are large enough.
    if (static_cast<int>(Chunk.size()) > Size) return TGarminUSBStatus::Error;
    if (!Chunk.empty()) std::memcpy(Buffer, Chunk.data(), Chunk.size());
    Transferred = static_cast<int>(Chunk.size());
    return TGarminUSBStatus::Ok;
  }

  std::shared_ptr<TGarminUSBEmulator::TState> FState;
};

constexpr const char* Key = "1-2";

}  // namespace

TGarminUSBEmulator::TGarminUSBEmulator(TOptions Options) : FState(std::make_shared<TState>()) {
  FState->Options = std::move(Options);
  // There is one bus at a time: the destructor clears it, whichever emulator is installed then.
  GarminUSBSetBus(this);
}

TGarminUSBEmulator::~TGarminUSBEmulator() { GarminUSBSetBus(nullptr); }

std::vector<TGarminUSBDeviceInfo> TGarminUSBEmulator::List() {
  std::lock_guard L(FState->Lock);
  if (!FState->Plugged) return {};
  return {{Key, 0x0003, QStringLiteral("bus 1, port 2")}};
}

std::unique_ptr<IGarminUSBHandle> TGarminUSBEmulator::Open(const std::string& K, TGarminUSBStatus& Status) {
  std::lock_guard L(FState->Lock);
  // A stale key or an unplugged device gives NoDevice; RefuseAccess is checked only after that.
  if (!FState->Plugged || K != Key) {
    Status = TGarminUSBStatus::NoDevice;
    return nullptr;
  }
  if (FState->Options.RefuseAccess) {
    Status = TGarminUSBStatus::Access;
    return nullptr;
  }
  Status = TGarminUSBStatus::Ok;
  // A new session starts from a quiet device.
  FState->Interrupt.clear();
  FState->Bulk.clear();
  FState->HeldBulk.clear();
  // Packets, Writes and the counts are kept across sessions; only the queues and a half-gathered
  // write are dropped.
  FState->OutTransfer.clear();
  return std::make_unique<TEmulatedHandle>(FState);
}

void TGarminUSBEmulator::Unplug() {
  std::lock_guard L(FState->Lock);
  // Wakes every blocked read, so each returns NoDevice at once.
  FState->Plugged = false;
  FState->Changed.notify_all();
}

std::vector<TGarminUSBPacket> TGarminUSBEmulator::Packets() const {
  std::lock_guard L(FState->Lock);
  return FState->Packets;
}

std::vector<TGarminEmulator::TPacket> TGarminUSBEmulator::ApplicationPackets() const {
  std::vector<TGarminEmulator::TPacket> Result;
  // Works on a copy taken under the lock; each id is narrowed to a byte, as in the serial packet
  // form.
  for (const TGarminUSBPacket& P : Packets())
    if (P.Type == GarminUSBApplication) Result.emplace_back(static_cast<uint8_t>(P.Id), P.Data);
  return Result;
}

std::vector<std::vector<uint8_t>> TGarminUSBEmulator::Writes() const {
  std::lock_guard L(FState->Lock);
  return FState->Writes;
}

int TGarminUSBEmulator::RefusedTransfers() const {
  std::lock_guard L(FState->Lock);
  return FState->Refused;
}
