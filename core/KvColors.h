#pragma once
// Colour values of the program: TColor ($00BBGGRR, or a system colour with the top bit set and the
// Windows index in the low byte) and the engine's picture colours ($AARRGGBB).

#include <kvlib/graphics/KvColor.h>

#include <cstdint>

constexpr TColor clBlack = 0x00000000;
constexpr TColor clMaroon = 0x00000080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clGray = 0x00808080;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clLime = 0x0000FF00;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clFuchsia = 0x00FF00FF;
constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor clWindow = KvSysColorFlag | 5;
constexpr TColor clWindowText = KvSysColorFlag | 8;
constexpr TColor clHighlight = KvSysColorFlag | 13;
constexpr TColor clHighlightText = KvSysColorFlag | 14;
constexpr TColor clBtnFace = KvSysColorFlag | 15;
constexpr TColor clBtnShadow = KvSysColorFlag | 16;
constexpr TColor clGrayText = KvSysColorFlag | 17;
constexpr TColor clBtnText = KvSysColorFlag | 18;

// System colours resolved; Alpha << 24 | R << 16 | G << 8 | B.
uint32_t ColorToARGB(TColor Color, uint8_t Alpha);
// R << 16 | G << 8 | B, without resolving system colours (their index bits are dropped) and without alpha.
uint32_t ColorToRGBSwap(TColor Color);
// Channel by channel F x First + (1 - F) x Second, both resolved first, rounded to nearest with
// ties to even: F = 1 gives First, F = 0 gives Second.
TColor BlendColors(TColor First, TColor Second, float F);
