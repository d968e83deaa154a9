#pragma once
// Loading picture files into the engine's 32-bit bitmaps, writing them as JPEG, and text drawing
// on them with program strings. JPEG files are decoded and encoded here with libjpeg; PNG, BMP and
// TGA are read by the engine.

#include <kvlib/base/KvError.h>
#include <kvlib/graphics/KvBmp32.h>

#include <QString>

#include <cstdint>

class QFont;
class QIODevice;

// The error code of LoadJPEGIntoBmp32 for a file that could not be read or decoded.
constexpr int32_t KvErrorJPEGDecode = 0x10008;

// IBmp32::LoadFromFile with FileName as an engine text; Error is set on failure.
void KvBitmapLoadFile(IBmp32& Bmp, const QString& FileName, int32_t Flags, IKvError*& Error, int32_t FormatHint);

// By the extension of FileName, without regard to case: ".jpg" and ".jpeg" through
// LoadJPEGIntoBmp32 (a failure becomes an engine error naming the file), every other file through
// the engine's loader with the arguments passed on. Desc may be nullptr.
void LoadImageIntoBmp32(IBmp32& Bmp, const QString& FileName, int32_t Flags, IKvError*& Error, TBitmapDesc* Desc,
                        int32_t FormatHint);

// Decodes the JPEG file into Bmp (opaque, its size); Error 0. On any failure (missing, unreadable,
// damaged, cut short, larger than 8192 x 8192 pixels, more than 200 scans) Error := KvErrorJPEGDecode and
// neither Bmp nor Desc changes. Desc, when given, gets {KvPixelNone, 0, width, height,
// KvUnspecified}: the picture has no engine pixel kind of its own.
void LoadJPEGIntoBmp32(IBmp32& Bmp, const QString& FileName, TBitmapDesc* Desc, int32_t& Error);

// Writes Picture as a progressive JPEG of Quality (1..100) onto Out, transparent parts white;
// false when Out refuses a write (Out may then hold part of the picture).
bool WritePictureAsJPEG(const IBmp32& Picture, QIODevice& Out, int Quality);

// Text drawing and measuring on an engine bitmap with a program string (see IBmp32).
void KvDrawText(IBmp32& Canvas, const QString& Text, int32_t X, int32_t Y, const QFont& Font, uint32_t Color);
void KvDrawTextEx(IBmp32& Canvas, const QString& Text, const TKvRect& R, const QFont& Font, uint32_t Color,
                  int32_t Flags);
void KvGetTextExtent(const IBmp32& Canvas, const QString& Text, const QFont& Font, TKvSize& Size);
