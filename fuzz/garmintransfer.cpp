// Answers of a Garmin receiver to the transfer device: packets cut from the bytes, product data
// and protocol capabilities read, the data types looked up as the device does.

#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminRecords.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TGarminPacketReader Reader;
  const auto Read = [](std::span<const uint8_t> Packet) {
    GarminReadProduct(Packet);
    TGarminProtocols Protocols;
    if (Protocols.Read(Packet))
      for (const uint16_t A : {100, 200, 201, 300, 301, 400})
        for (const uint16_t D : Protocols.DataTypes(A)) GarminWaypointRecord(D, {}, true);
  };
  Reader.Add(Data, Size, [&](uint8_t, std::span<const uint8_t> Packet) { Read(Packet); });
  Read({Data, Size});
  return 0;
}
