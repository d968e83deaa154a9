#pragma once
// Describing the program's bitmaps (QImage) for the engine's pixel routines.

#include <kvlib/graphics/KvPixels.h>

class QImage;

// Desc := the engine's description of Bitmap's pixels: kind by pixel format (1-bit 0, 8-bit 3,
// 15-bit 4, 16-bit 6, 24-bit B,G,R 7, 32-bit 8, 32-bit premultiplied 9), CalcPitch of the width,
// width, height and KvTopDown (a QImage keeps its rows top-down). A format without an engine kind
// (R,G,B byte order, 64-bit and the like) gives KvPixelNone, and the pixels must not be handed over.
void DescribeBitmap(TBitmapDesc& Desc, const QImage& Bitmap);
