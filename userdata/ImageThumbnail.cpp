/*
 * Reads an image file into a TImageFileInfo holding its byte size, bits per pixel, pixel
 * dimensions and a thumbnail scaled by TypePictureFitFactor for MaxSize. A file that cannot be
 * loaded still reports its byte size, with zero bits per pixel and no picture.
 */
#include "ImageThumbnail.h"

#include "WaypointTypeTools.h"

#include <core/KvDrawing.h>

#include <kvlib/base/KvException.h>
#include <kvlib/graphics/KvBmp32.h>

#include <QFileInfo>

TImageFileInfo ReadImageFileInfo(const QString& FileName, int MaxSize) {
  TImageFileInfo Info;
  // The byte size is read before loading, so it is filled even when the image cannot be decoded.
  Info.FileSize = QFileInfo(FileName).size();
  TKvPtr<IBmp32> Picture(Bmp32Create(0, 0, 0));
  try {
    LoadImageToBmp32(FileName, *Picture, Info.BitsPerPixel);
  } catch (const Exception&) {
    // Unreadable: the row shows no picture and zero sizes.
    Info.BitsPerPixel = 0;
    return Info;
  }
  Info.Width = Picture->GetWidth();
  Info.Height = Picture->GetHeight();
  // An image with zero width or height is returned with its sizes but no thumbnail.
  if (Info.Width <= 0 || Info.Height <= 0) return Info;
  ScaleBmp32(*Picture, TypePictureFitFactor(Info.Width, Info.Height, MaxSize));
  // copy() gives the thumbnail its own pixel data, independent of Picture, which is released on
  // return.
  Info.Thumbnail = Picture->GetImage().copy();
  return Info;
}
