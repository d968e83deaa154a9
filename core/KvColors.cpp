/*
 * Converts program colours to the engine's ARGB picture colours and blends two colours.
 * KvColorToRGB resolves system colours before any channel is read, except in ColorToRGBSwap, which
 * takes the bytes as given.
 */
#include "KvColors.h"

#include <algorithm>
#include <cmath>

uint32_t ColorToARGB(TColor Color, uint8_t Alpha) {
  const TColor C = KvColorToRGB(Color);
  return uint32_t(Alpha) << 24 | ColorToRGBSwap(C);
}

uint32_t ColorToRGBSwap(TColor Color) {
  return uint32_t(TColorRed(Color)) << 16 | uint32_t(TColorGreen(Color)) << 8 | TColorBlue(Color);
}

TColor BlendColors(TColor First, TColor Second, float F) {
  const TColor A = KvColorToRGB(First);
  const TColor B = KvColorToRGB(Second);
  // In double, so that 0.5 x 255 + 0.5 x 0 is exactly 127.5 and rounds to the even 128.
  const double Fd = F;
  const auto Mix = [Fd](uint8_t X, uint8_t Y) {
    const double V = (Fd * (X / 255.0) + (1.0 - Fd) * (Y / 255.0)) * 255.0;
    // Example: F = 0.25 mixing 200 and 40 gives 0.25 x 200 + 0.75 x 40 = 80.
    return static_cast<uint8_t>(std::clamp(std::nearbyint(V), 0.0, 255.0));
  };
  return MakeTColor(Mix(TColorRed(A), TColorRed(B)), Mix(TColorGreen(A), TColorGreen(B)),
                    Mix(TColorBlue(A), TColorBlue(B)));
}
