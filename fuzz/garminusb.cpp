// Bytes from a Garmin receiver on USB: its interrupt and bulk transfers cut into packets, and
// product data and position records decoded.

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminUSB.h>
#include <kvlib/devices/KvNavMsgData.h>

#include <algorithm>
#include <cstring>

namespace {

// Hands the input out as transfers, each a length byte (0: a transfer of length zero) and that
// many bytes, to whichever endpoint reads next: so bulk bursts, their ends and the interrupt
// packets between them all come from the input. Once it is used up the device is gone.
class TFuzzHandle final : public IGarminUSBHandle {
 public:
  TFuzzHandle(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  int BulkOutPacketSize() const override { return 64; }
  TGarminUSBStatus ReadInterrupt(uint8_t* Buffer, int Size, int& Transferred, int) override {
    return Next(Buffer, Size, Transferred);
  }
  TGarminUSBStatus ReadBulk(uint8_t* Buffer, int Size, int& Transferred, int) override {
    return Next(Buffer, Size, Transferred);
  }
  TGarminUSBStatus WriteBulk(std::span<const uint8_t>, int) override { return TGarminUSBStatus::Ok; }

 private:
  TGarminUSBStatus Next(uint8_t* Buffer, int Size, int& Transferred) {
    Transferred = 0;
    if (FAt >= FSize) return TGarminUSBStatus::NoDevice;
    const size_t Wanted = FData[FAt++];
    const size_t Length = std::min({Wanted, FSize - FAt, static_cast<size_t>(Size)});
    if (Length > 0) std::memcpy(Buffer, FData + FAt, Length);
    FAt += Length;
    Transferred = static_cast<int>(Length);
    return TGarminUSBStatus::Ok;
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TGarminUSBSession Session(std::make_unique<TFuzzHandle>(Data, Size));
  TGarminUSBPacket Packet;
  TNavMsgReading Reading;
  // Every read takes at least one byte of the input, so the loop ends with it.
  for (;;) {
    const TGarminUSBStatus S = Session.Read(Packet, 0);
    if (S != TGarminUSBStatus::Ok && S != TGarminUSBStatus::Timeout) break;
    if (S != TGarminUSBStatus::Ok) continue;
    GarminProductName(Packet.Data);
    GarminDecodePVT(Packet.Data, Reading);
  }
  return 0;
}
