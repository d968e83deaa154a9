// The program's binary stream readers, in an order the input chooses; an 80-bit float read as a
// double writes back to the same double.

#include "FuzzSupport.h"

#include <core/KvStreams.h>

#include <kvlib/base/KvException.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream Stream(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)));
  try {
    uint8_t Op = 0;
    while (Stream.Read(&Op, 1) == 1) {
      switch (Op % 6) {
        case 0:
          StreamReadLongint(Stream);
          break;
        case 1:
          StreamReadInt64(Stream);
          break;
        case 2: {
          const double V = StreamReadExtended(Stream);
          if (!std::isnan(V)) FuzzCheck(Extended80ToDouble(DoubleToExtended80(V)) == V, "extended round trip");
          break;
        }
        case 3:
          StreamReadVersion(Stream);
          break;
        case 4:
          StreamReadStr(Stream);
          break;
        default:
          StreamCheckSignature(Stream, QByteArrayLiteral("HVX"));
          break;
      }
    }
  } catch (const EStreamError&) {
    // The bytes ran out: what the readers must say.
  }
  return 0;
}
