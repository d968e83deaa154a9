// Text format profiles (JSON): profiles that decode encode and decode again to the same bytes.

#include "FuzzSupport.h"

#include <kvlib/profiles/KvTxtFormatData.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<TTxtProfileRecord> Records;
  bool Newer = false;
  QString Problem;
  if (!TxtProfilesDecode(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)), Records, Newer,
                         Problem) ||
      Newer)
    return 0;
  const QByteArray Encoded = TxtProfilesEncode(Records);
  std::vector<TTxtProfileRecord> Again;
  FuzzCheck(TxtProfilesDecode(Encoded, Again, Newer, Problem) && !Newer, "encoded profiles do not decode");
  FuzzCheck(TxtProfilesEncode(Again) == Encoded, "profiles change on their way through a file");
  return 0;
}
