// Bytes from a Garmin device: cut into packets, product data and position records decoded.

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvNavMsgData.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TGarminPacketReader Reader;
  TNavMsgReading Reading;
  Reader.Add(Data, Size, [&](uint8_t, std::span<const uint8_t> Packet) {
    GarminProductName(Packet);
    GarminDecodePVT(Packet, Reading);
  });
  // The whole input as one record too: the reader drops most inputs before they reach a decoder.
  GarminProductName({Data, Size});
  GarminDecodePVT({Data, Size}, Reading);
  return 0;
}
