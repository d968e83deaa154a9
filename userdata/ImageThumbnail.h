#pragma once
// Reading a picture file for a list of pictures: its size, bits per pixel, file size and a
// thumbnail that fits a square. A plain function of the file, safe on any thread: the readers
// check the declared size before they take pixel memory, and a file that cannot be read gives
// zero sizes and an empty thumbnail, never an exception.

#include <QImage>
#include <QString>

#include <cstdint>

struct TImageFileInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int64_t FileSize = 0;
  QImage Thumbnail;  // Format_ARGB32, at most MaxSize x MaxSize; null when unreadable
};

TImageFileInfo ReadImageFileInfo(const QString& FileName, int MaxSize);
