// GRIB files (editions 1 and 2) through the manager's public entry, as the program adds them.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/grib/KvGRIB.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.grb"));
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  int32_t Code = 0;
  IKvError* Error = nullptr;
  Manager->AddFile(File.toStdString(), Code, 0, Error);
  return 0;
}
