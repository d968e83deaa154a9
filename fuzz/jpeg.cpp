// JPEG pictures (logbook pictures) through the program's decoder.

#include "FuzzSupport.h"

#include <core/KvGraphics.h>

#include <kvlib/graphics/KvBmp32.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.jpg"));
  TKvPtr<IBmp32> Bmp(Bmp32Create(1, 1, 0));
  int32_t Error = 0;
  LoadJPEGIntoBmp32(*Bmp, File, nullptr, Error);
  return 0;
}
