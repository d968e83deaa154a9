#pragma once
// Engine-internal reading of picture files (PNG, BMP, TGA) for IBmp32 and other engine units.
// Files are untrusted: the size is checked before any pixel memory is taken.

#include <QImage>
#include <QString>

#include <cstdint>

// Largest picture read, in pixels (a 8192 x 8192 picture, 256 MiB in 32 bits).
constexpr int64_t KvMaxPicturePixels = int64_t(8192) * 8192;

// Whether a header's Width x Height at Bits per pixel can be what a file of FileBytes holds: within
// KvMaxPicturePixels, and the raw pixel bytes at most MaxRatio times the file's bytes (1 for stored
// pixels, the best packing of the format otherwise). Asked before the picture's memory is taken, so
// that a few damaged bytes cannot ask for hundreds of megabytes.
bool KvPlausiblePictureSize(int64_t Width, int64_t Height, int Bits, int64_t FileBytes, int64_t MaxRatio);

struct TPictureFile {
  QImage Image;          // Format_ARGB32
  int32_t BitCount = 0;  // bits per pixel stored in the file (1, 4, 8, 15, 16, 24, 32 ...)
};

// Reads FileName into Picture; on failure returns false with a message for the user in Message
// and leaves Picture as it was. ForceTGA reads the file as TGA whatever its name.
bool KvReadPictureFile(const QString& FileName, bool ForceTGA, bool KeepAlpha, TPictureFile& Picture, QString& Message);
