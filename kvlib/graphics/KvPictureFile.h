#pragma once
// Engine-internal reading of picture files (PNG, BMP, TGA) for IBmp32 and other engine units.
// Files are untrusted: the size is checked before any pixel memory is taken.

#include <QImage>
#include <QString>

#include <cstdint>

// Largest picture read, in pixels (a 8192 x 8192 picture, 256 MiB in 32 bits).
constexpr int64_t KvMaxPicturePixels = int64_t(8192) * 8192;

struct TPictureFile {
  QImage Image;          // Format_ARGB32
  int32_t BitCount = 0;  // bits per pixel stored in the file (1, 4, 8, 15, 16, 24, 32 ...)
};

// Reads FileName into Picture; on failure returns false with a message for the user in Message
// and leaves Picture as it was. ForceTGA reads the file as TGA whatever its name.
bool KvReadPictureFile(const QString& FileName, bool ForceTGA, bool KeepAlpha, TPictureFile& Picture, QString& Message);
