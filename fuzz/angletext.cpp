// Latitude and longitude texts as users type them and text imports hold them: a text that reads
// writes (to the hundred-thousandth of a second) and reads back to the same angle; any double
// writes as a course or is refused, never as garbage.

#include "FuzzSupport.h"

#include <kvlib/base/KvString.h>
#include <kvlib/geo/KvAngleText.h>

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const int32_t Kind = (Data[0] & 1) ? AngleKindLongitude : AngleKindLatitude;
  const int32_t Flags = (Data[0] & 2) ? AngleFlagHemisphere : 0;
  const char32_t Pos = Kind == AngleKindLatitude ? U'N' : U'E', Neg = Kind == AngleKindLatitude ? U'S' : U'W';
  const std::string Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  double Angle = 0;
  if (StrToAngleTry(Angle, Text, Pos, Neg, Kind, Flags)) {
    FuzzCheck(std::isfinite(Angle), "a text read as an angle that is no number");
    KvString Written;
    FuzzCheck(AngleToStr1(&Written, Angle, 5, Pos, Neg, AngleFormatDegMinSec, Kind, Flags), "a read angle won't write");
    double Again = 0;
    FuzzCheck(StrToAngleTry(Again, Written.View(), Pos, Neg, Kind, Flags), "a written angle won't read");
    // Written to the hundred-thousandth of an arc second: off by half of that at most (and a
    // little for the arithmetic); ±180° are the same meridian.
    const double HalfUnit = 0.5e-5 / 3600 * M_PI / 180;
    const double Diff = std::remainder(Again - Angle, 2 * M_PI);
    FuzzCheck(std::fabs(Diff) <= HalfUnit * 1.001, "an angle changes on its way through its text");
  }
  if (Size >= 9) {
    double Raw = 0;
    std::memcpy(&Raw, Data + 1, sizeof Raw);
    KvString Course;
    if (AngleToStr2(&Course, Raw, Data[0] % 10, 3, (Data[0] >> 4) & 1)) {
      bool Ok = false;
      QString::fromUtf8(Course.Data(), Course.Length()).toDouble(&Ok);
      FuzzCheck(Ok, "a course written as no number");
    }
  }
  return 0;
}
