/*
 * Tests the colour helpers: blending two TColor values by a factor with ties rounded to even,
 * packing a colour into ARGB with an alpha or swapping its red and blue bytes, and resolving
 * system colours through the application palette. The palette test replaces the global palette and
 * puts the saved one back at its end, so later tests see the usual colours.
 */
#include <core/KvColors.h>

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

struct TBlendCase {
  const char* Name;
  TColor First, Second;
  float F;
  TColor Result;
};

TEST(TKvColors, BlendColors) {
  // The factor weights First and Second gets the rest, channel by channel: QuarterOfRed takes red
  // 255 × 0.25 = 63.75 plus 0 × 0.75, which rounds to 64 in the low byte.
  const TBlendCase Cases[] = {
      {"HalfwayTiesToEven", clBlack, clWhite, 0.5f, 0x00808080},  // 127.5 -> 128
      {"OneGivesFirst", 0x00123456, clWhite, 1.0f, 0x00123456},
      {"ZeroGivesSecond", 0x00123456, 0x00ABCDEF, 0.0f, 0x00ABCDEF},
      {"QuarterOfRed", clRed, clBlack, 0.25f, 0x00000040},        // 63.75 -> 64
      {"Channelwise", 0x00FF0001, 0x000000FF, 0.5f, 0x00800080},  // 127.5 -> 128 and 128 exactly
      {"OddHalf", 0x00000001, clBlack, 0.5f, 0x00000000},         // 0.5 -> 0 (even)
      {"ThreeHalves", 0x00000003, clBlack, 0.5f, 0x00000002},     // 1.5 -> 2 (even)
  };
  for (const TBlendCase& C : Cases) EXPECT_EQ(BlendColors(C.First, C.Second, C.F), C.Result) << C.Name;
}

TEST(TKvColors, ColorToARGBAndRGBSwap) {
  // A TColor keeps red in its low byte, so clRed becomes 0xFFFF0000 in ARGB and 0x00563412 becomes
  // red 0x12, green 0x34, blue 0x56.
  EXPECT_EQ(ColorToARGB(clRed, 255), 0xFFFF0000u);
  EXPECT_EQ(ColorToARGB(0x00563412, 0x80), 0x80123456u);
  EXPECT_EQ(ColorToRGBSwap(0x00563412), 0x00123456u);
  EXPECT_EQ(ColorToRGBSwap(clBlue), 0x000000FFu);
}

TEST(TKvColors, SystemColoursFollowThePalette) {
  const QPalette Saved = QGuiApplication::palette();
  QPalette P = Saved;
  P.setColor(QPalette::Active, QPalette::Highlight, QColor(0x11, 0x22, 0x33));
  P.setColor(QPalette::Active, QPalette::Base, QColor(0xFE, 0xFD, 0xFC));
  QGuiApplication::setPalette(P);
  EXPECT_EQ(ColorToARGB(clHighlight, 255), 0xFF112233u);
  // clWindow reads the Base role; its 0xFE, 0xFD, 0xFC come back with red in the low byte as
  // 0x00FCFDFE.
  EXPECT_EQ(KvColorToRGB(clWindow), 0x00FCFDFEu);
  EXPECT_EQ(BlendColors(clHighlight, clWindow, 0.0f), 0x00FCFDFEu);
  // A system-colour flag with an index no palette role answers to resolves to black.
  EXPECT_EQ(KvColorToRGB(KvSysColorFlag | 200), 0x00000000u);  // no such system colour
  QGuiApplication::setPalette(Saved);
}

}  // namespace
