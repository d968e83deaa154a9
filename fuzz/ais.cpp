// AIS sentences as an AIS receiver delivers them, line by line through one decoder (so that
// fragments of a message assemble across lines), and what decodes merged into a target list.

#include <kvlib/devices/KvAIS.h>
#include <kvlib/nav/KvNavAISTargets.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
  TAISDecoder Decoder;
  TAISMessage Message;
  TNavAISTargets Targets;
  double Now = 46000;
  while (!Rest.empty()) {
    const size_t End = Rest.find('\n');
    if (Decoder.Decode(Rest.substr(0, End), Message) == TAISResult::Decoded) Targets.Add(Message, Now);
    Now += 1.0 / 86400;
    Targets.Update(Now, TAISOwnShip{{0.9, 0.17}, 3, 1});
    if (End == std::string_view::npos) break;
    Rest.remove_prefix(End + 1);
  }
  return 0;
}
