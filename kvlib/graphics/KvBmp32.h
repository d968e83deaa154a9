#pragma once
// The engine's 32-bit picture: Width x Height pixels of $AARRGGBB (colour not premultiplied by
// alpha), rows top-down, held in a QImage of Format_ARGB32. Made by Bmp32Create, released with
// ObjectDelete. Used by one thread at a time. Draw works on any QPainter: widgets, images, printers.

#include "KvPixels.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <cstdint>

class QFont;
class QImage;
class QPainter;

// A pixel rectangle; Right and Bottom lie just outside it.
struct TKvRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TKvRect&) const = default;
};

struct TKvSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TKvSize&) const = default;
};

// LoadFromFile: Flags bit 0 keeps the file's alpha channel (without it every pixel is opaque);
// FormatHint 1 reads the file as TGA whatever its name, 0 tells the format from the content and,
// for TGA, which has no signature, from the extension ".tga".
constexpr int32_t KvLoadKeepAlpha = 1;
constexpr int32_t KvFormatByContent = 0;
constexpr int32_t KvFormatTGA = 1;

class IBmp32 : public IKvObject {
 public:
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // (0, 0, Width, Height).
  virtual void GetBounds(TKvRect& R) const = 0;
  // Every pixel becomes 0 (transparent black). Negative sizes count as 0; a size whose memory
  // cannot be had leaves a 0 x 0 picture.
  virtual void SetSize(int32_t Width, int32_t Height) = 0;
  virtual void Clear(uint32_t Color) = 0;

  // The first pixel of the top row, GetPitch() bytes per row; nullptr for an empty picture.
  virtual uint32_t* GetPixels() = 0;
  virtual const uint32_t* GetPixels() const = 0;
  virtual int32_t GetPitch() const = 0;
  // Kind KvPixel32, top-down, for the pixel routines that take a descriptor.
  virtual TBitmapDesc GetDesc() const = 0;
  // The pixels as a QImage of Format_ARGB32, shared until either side writes.
  virtual const QImage& GetImage() const = 0;
  // Takes the picture's size and pixels (converted to Format_ARGB32).
  virtual void AssignImage(const QImage& Image) = 0;
  virtual void Assign(const IBmp32& Source) = 0;

  // Draws the Source part of this picture into Dest on Painter, stretched (smoothly) when the
  // sizes differ, blended by alpha over what is there: an opaque picture replaces it.
  virtual void Draw(QPainter& Painter, const TKvRect& Dest, const TKvRect& Source) const = 0;
  // Blends this picture over Target with its top-left corner at (X, Y), scaled by Scale.
  virtual void DrawTo(IBmp32& Target, double X, double Y, double Scale = 1.0) const = 0;
  // Fills the rectangle (fractional edges round to whole pixels) with Color, blended by its alpha.
  virtual void FillRect(double Left, double Top, double Right, double Bottom, uint32_t Color) = 0;
  // Every pixel's alpha becomes Alpha; the colours stay.
  virtual void SetAlpha(uint8_t Alpha) = 0;
  // Pixels whose red, green and blue each lie within Tolerance of Color's get alpha 0, all others
  // alpha Alpha; Color's own alpha is not compared.
  virtual void SetTransparentColor(uint8_t Tolerance, uint8_t Alpha, uint32_t Color) = 0;
  virtual void FlipHorizontal() = 0;
  virtual void FlipVertical() = 0;
  // Smoothly resamples the picture to the new size (0 in either gives an empty picture).
  virtual void Resample(int32_t Width, int32_t Height) = 0;

  // Reads a PNG, BMP or TGA file; the picture takes its size and pixels. Desc, when given, gets
  // the file's own pixel format (kind by its bits per pixel), width and height. On failure the
  // picture is unchanged, Error is set and the result is false.
  virtual bool LoadFromFile(KvStrView FileName, int32_t Flags, IKvError*& Error, TBitmapDesc* Desc,
                            int32_t FormatHint) = 0;

  // Text in Color ($AARRGGBB) with the top-left corner of its line box at (X, Y).
  virtual void DrawText(int32_t X, int32_t Y, KvStrView Text, const QFont& Font, uint32_t Color) = 0;
  // Text in Color inside R; Flags are Qt::AlignmentFlag and Qt::TextFlag bits.
  virtual void DrawTextEx(const TKvRect& R, KvStrView Text, const QFont& Font, uint32_t Color, int32_t Flags) = 0;
  // Width (advance) and height (line height) of Text on one line.
  virtual void GetTextExtent(KvStrView Text, const QFont& Font, TKvSize& Size) const = 0;
};

// Flags: KvBmp32Opaque starts every pixel as opaque black ($FF000000), as back buffers want;
// otherwise the picture starts transparent.
constexpr int32_t KvBmp32Opaque = 1;
IBmp32* Bmp32Create(int32_t Width, int32_t Height, int32_t Flags);
