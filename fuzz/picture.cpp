// Picture files (PNG, BMP, TGA) as the engine reads them: PNG and BMP by their signature, the rest
// as TGA by the file's extension.

#include "FuzzSupport.h"

#include <kvlib/graphics/KvPictureFile.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.tga"));
  TPictureFile Picture;
  QString Message;
  if (KvReadPictureFile(File, false, Size % 2 == 1, Picture, Message))
    FuzzCheck(int64_t(Picture.Image.width()) * Picture.Image.height() <= KvMaxPicturePixels, "a picture over the cap");
  else
    FuzzCheck(!Message.isEmpty(), "a picture refused without a message");
  return 0;
}
