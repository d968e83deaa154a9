#pragma once
// Colours as the engine takes them. A TColor is $00BBGGRR; with the top bit set it names a system
// colour by the Windows index in its low byte (stored settings keep that numbering), resolved
// against the application's palette. Picture colours (IBmp32 pixels) are $AARRGGBB.

#include <cstdint>

using TColor = uint32_t;

constexpr TColor KvSysColorFlag = 0xFF000000u;

constexpr bool IsSysColor(TColor Color) { return (Color & 0x80000000u) != 0; }
constexpr uint8_t TColorRed(TColor Color) { return static_cast<uint8_t>(Color); }
constexpr uint8_t TColorGreen(TColor Color) { return static_cast<uint8_t>(Color >> 8); }
constexpr uint8_t TColorBlue(TColor Color) { return static_cast<uint8_t>(Color >> 16); }
constexpr TColor MakeTColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  return TColor(Red) | TColor(Green) << 8 | TColor(Blue) << 16;
}

// The $00BBGGRR value of Color: a system colour from the application's current palette (an index
// the palette has no role for gives black, as the system does), any other with its top byte cleared.
TColor KvColorToRGB(TColor Color);
