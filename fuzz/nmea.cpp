// NMEA 0183 sentences as a serial port delivers them, line by line through the device manager's
// decoder (one decoder for the whole input, so that dates carry over between sentences).

#include <kvlib/devices/KvNMEA.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
  TNMEADecoder Decoder;
  TNavMsgReading Reading;
  while (!Rest.empty()) {
    const size_t End = Rest.find('\n');
    Decoder.Decode(Rest.substr(0, End), Reading);
    if (End == std::string_view::npos) break;
    Rest.remove_prefix(End + 1);
  }
  return 0;
}
