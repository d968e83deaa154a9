/*
 * Maps a QImage's pixel format onto the engine's pixel kinds and fills the engine's bitmap
 * description from it. A null image, or a format without a kind, gives KvPixelNone with a pitch of
 * 0.
 */
#include "KvBmp.h"

#include <QImage>

namespace {

// Indexed, grayscale and alpha images share the 8-bit kind as one byte a pixel; RGB32 and ARGB32
// share the 32-bit kind.
int32_t KindOf(QImage::Format Format) {
  switch (Format) {
    case QImage::Format_Mono:
      return KvPixel1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
      return KvPixel8;
    case QImage::Format_RGB555:
      return KvPixel15;
    case QImage::Format_RGB16:
      return KvPixel16;
    case QImage::Format_BGR888:
      return KvPixel24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return KvPixel32;
    case QImage::Format_ARGB32_Premultiplied:
      return KvPixel32Premultiplied;
    default:
      return KvPixelNone;
  }
}

}  // namespace

// A 10-pixel-wide 24-bit image has 30 bytes a row, rounded up to a pitch of 32.
void DescribeBitmap(TBitmapDesc& Desc, const QImage& Bitmap) {
  Desc.PixelKind = Bitmap.isNull() ? KvPixelNone : KindOf(Bitmap.format());
  // QImage aligns rows to 32 bits, as CalcPitch does: the two agree for every kind above.
  Desc.Pitch = Desc.PixelKind == KvPixelNone ? 0 : CalcPitch(Bitmap.width(), PixelGetBitCount(Desc.PixelKind), 32);
  Desc.Width = Bitmap.width();
  Desc.Height = Bitmap.height();
  Desc.Orientation = KvTopDown;
}
