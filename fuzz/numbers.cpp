// Number texts as users type them and text imports hold them, in the file convention and the
// user's: the readers either refuse a text or give a number (never a plausible value for garbage).

#include "FuzzSupport.h"

#include <core/Harvex4FormatTypes.h>
#include <core/KvUtils.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
  const TFormatSettings& Settings = (Data[0] & 1) ? FormatSettingsUS() : FormatSettingsLocal();
  double Value = 0;
  if (StrToFloatRangeFS(Text, Value, -1e9, 1e9, Settings)) FuzzCheck(std::fabs(Value) <= 1e9, "a number out of range");
  int32_t Int = 0;
  StrToIntRange(Text, -1000, 1000, Int);
  Value = 0;
  ParseFormatValue(Text, Value, Data[0] >> 1, Settings);
  return 0;
}
