// GRIB files (editions 1 and 2) through the manager's public entry, as the program adds them: the
// decoding program beside the fuzz target runs ecCodes, so an abort or a crash there is a damaged
// file, never a finding. The message framing that runs before ecCodes is also run here, in this
// process, where its paths are covered.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBMessages.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Every field's bytes are read, as the decoder would read them.
  volatile uint8_t Sum = 0;
  GRIBWalkMessages(Data, Size, [&Sum](const TGRIBFrame& Frame) {
    for (size_t K = 0; K < Frame.Size; ++K) Sum = static_cast<uint8_t>(Sum + Frame.Data[K]);
  });
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.grb"));
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  int32_t Code = 0;
  IKvError* Error = nullptr;
  Manager->AddFile(File.toStdString(), Code, 0, Error);
  return 0;
}
