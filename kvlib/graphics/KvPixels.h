#pragma once
// Raw pixel blocks handed to the engine: a descriptor of five Int32 fields and the pointer to the
// scan line with the lowest address. Pixel kinds and their memory layout:
//   0  1 bit per pixel          2  4 bits            3  8 bits (palette or grey)
//   4  15 bits (X1R5G5B5)       6  16 bits (R5G6B5)
//   7  24 bits: bytes B, G, R
//   8  32 bits: little-endian $AARRGGBB words (bytes B, G, R, A; A may be unused)
//   9  32 bits as 8, with the colour premultiplied by alpha
// KvPixelNone marks a picture that has no engine kind (its pixels are not described).

#include <cstdint>

constexpr int32_t KvPixel1 = 0;
constexpr int32_t KvPixel4 = 2;
constexpr int32_t KvPixel8 = 3;
constexpr int32_t KvPixel15 = 4;
constexpr int32_t KvPixel16 = 6;
constexpr int32_t KvPixel24 = 7;
constexpr int32_t KvPixel32 = 8;
constexpr int32_t KvPixel32Premultiplied = 9;
constexpr int32_t KvPixelNone = 0x7FFFFFFF;

// Orientation: rows stored bottom-up (the pointer is that of the last scan line), top-down (the
// pointer is that of the first), or not said (no pixels are handed over with the descriptor).
constexpr int32_t KvBottomUp = -1;
constexpr int32_t KvUnspecified = 0;
constexpr int32_t KvTopDown = 1;

struct TBitmapDesc {
  int32_t PixelKind = KvPixelNone;
  int32_t Pitch = 0;  // bytes from one scan line to the next, always positive
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Orientation = KvUnspecified;
};

// Bits per pixel of a kind; 0 for KvPixelNone and unknown kinds.
int32_t PixelGetBitCount(int32_t PixelKind);
// Bytes per scan line of Width pixels of BitCount bits, rounded up to a multiple of AlignBits
// (a power of two, 8 to 64); 0 for negative or absurd arguments.
int32_t CalcPitch(int32_t Width, int32_t BitCount, int32_t AlignBits);
// True when Desc describes a pixel block the engine can walk: a known kind, sizes at least 0 and
// a pitch that holds a whole row.
bool IsValidBitmapDesc(const TBitmapDesc& Desc);
