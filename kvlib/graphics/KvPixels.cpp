/*
 * Maps the engine's pixel kinds to bits per pixel and turns those counts into scan-line byte
 * pitches and descriptor checks.
 */
#include "KvPixels.h"

#include <limits>

int32_t PixelGetBitCount(int32_t PixelKind) {
  switch (PixelKind) {
    case KvPixel1:
      return 1;
    case KvPixel4:
      return 4;
    case KvPixel8:
      return 8;
    case KvPixel15:
      return 16;  // 15 bits of colour in a 16-bit word
    case KvPixel16:
      return 16;
    case KvPixel24:
      return 24;
    case KvPixel32:
    case KvPixel32Premultiplied:
      return 32;
    default:
      return 0;
  }
}

int32_t CalcPitch(int32_t Width, int32_t BitCount, int32_t AlignBits) {
  if (Width < 0 || BitCount <= 0 || BitCount > 64 || AlignBits < 8 || AlignBits > 64 ||
      (AlignBits & (AlignBits - 1)) != 0)
    return 0;
  const int64_t Bits = int64_t(Width) * BitCount;
  // Rounding up is done in 64 bits so large widths cannot overflow: width 3 at 4 bits aligned to
  // 32 gives 12 bits, then 32, so 4 bytes.
  const int64_t Aligned = (Bits + AlignBits - 1) / AlignBits * AlignBits;
  const int64_t Bytes = Aligned / 8;
  return Bytes > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(Bytes);
}

bool IsValidBitmapDesc(const TBitmapDesc& Desc) {
  const int32_t Bits = PixelGetBitCount(Desc.PixelKind);
  if (Bits == 0 || Desc.Width < 0 || Desc.Height < 0) return false;
  const int64_t RowBytes = (int64_t(Desc.Width) * Bits + 7) / 8;
  // A zero pitch passes only when the row is empty.
  return Desc.Pitch >= RowBytes && (Desc.Pitch > 0 || Desc.Width == 0);
}
