#include <core/KvNightPalette.h>
#include <core/KvNightscreen.h>

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Relative luminance of an sRGB colour and the contrast ratio of two, as the accessibility
// guidelines define them (1:1 to 21:1).
double Linear(int Channel) {
  const double C = Channel / 255.0;
  return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}
double Luminance(const QColor& C) {
  return 0.2126 * Linear(C.red()) + 0.7152 * Linear(C.green()) + 0.0722 * Linear(C.blue());
}
double Contrast(const QColor& A, const QColor& B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

struct TPair {
  const char* Name;
  QPalette::ColorRole Back;
  QPalette::ColorRole Text;
};
constexpr TPair Pairs[] = {{"Window", QPalette::Window, QPalette::WindowText},
                           {"Base", QPalette::Base, QPalette::Text},
                           {"Button", QPalette::Button, QPalette::ButtonText},
                           {"Highlight", QPalette::Highlight, QPalette::HighlightedText}};
constexpr QPalette::ColorGroup Groups[] = {QPalette::Active, QPalette::Inactive};

class TNightPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen()->SetMaxIntensity(1.0f);
    Screen()->SetIntensity(KvNightDefaultIntensity);
    Screen()->SetActive(true);
  }
  void TearDown() override {
    Screen()->SetActive(false);
    Screen()->SetIntensity(KvNightDefaultIntensity);
  }
  static INightScreen* Screen() { return GetNightScreen(); }
  static QPalette Night() { return NightScreenConvertPalette(*Screen(), QApplication::palette()); }
};

// Intensity dims every role alike, and the eye adapts to it; the palette's own contrast is the one
// at full intensity (at lower ones the ratio above is bounded by the dimming alone).
TEST_F(TNightPaletteTest, TextStandsClearOfItsBackgroundAtFullIntensity) {
  Screen()->SetIntensity(1.0f);
  const QPalette P = Night();
  for (const QPalette::ColorGroup G : Groups)
    for (const TPair& R : Pairs)
      EXPECT_GE(Contrast(P.color(G, R.Back), P.color(G, R.Text)), 4.5) << R.Name << " group " << G;
}

// At the usual intensity a selected row reads as well as a plain label, and stands apart from the
// rows around it.
TEST_F(TNightPaletteTest, SelectedRowReadsAsWellAsALabel) {
  const QPalette P = Night();
  for (const QPalette::ColorGroup G : Groups) {
    const double Label = Contrast(P.color(G, QPalette::Window), P.color(G, QPalette::WindowText));
    EXPECT_GE(Contrast(P.color(G, QPalette::Highlight), P.color(G, QPalette::HighlightedText)), Label) << G;
    EXPECT_GE(Contrast(P.color(G, QPalette::Highlight), P.color(G, QPalette::Base)), 1.5) << G;
  }
}

// Night view stays dark red: no colour brighter than the night form of white, none with blue, and
// the roles the contrast leaves alone keep their plain night colours.
TEST_F(TNightPaletteTest, StaysDarkRed) {
  const QPalette Day = QApplication::palette(), P = Night();
  const QColor White = QColor::fromRgb(KvNightColorOf(0xFFFFFF, KvNightDefaultIntensity));
  for (int G = 0; G < QPalette::NColorGroups; ++G)
    for (int R = 0; R < QPalette::NColorRoles; ++R) {
      const QColor C = P.color(QPalette::ColorGroup(G), QPalette::ColorRole(R));
      EXPECT_LE(C.red(), White.red()) << G << ' ' << R;
      EXPECT_LE(C.green(), C.red()) << G << ' ' << R;
      EXPECT_EQ(C.blue(), 0) << G << ' ' << R;
      EXPECT_EQ(C.alpha(), Day.color(QPalette::ColorGroup(G), QPalette::ColorRole(R)).alpha());
    }
  for (const QPalette::ColorRole R : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                      QPalette::Button, QPalette::ButtonText, QPalette::HighlightedText})
    EXPECT_EQ(P.color(QPalette::Active, R).rgb(),
              KvNightColorOf(Day.color(QPalette::Active, R).rgb(), KvNightDefaultIntensity))
        << R;
}

TEST_F(TNightPaletteTest, OffLeavesTheDayPalette) {
  Screen()->SetActive(false);
  const QPalette Day = QApplication::palette(), P = Night();
  for (int G = 0; G < QPalette::NColorGroups; ++G)
    for (int R = 0; R < QPalette::NColorRoles; ++R)
      EXPECT_EQ(P.color(QPalette::ColorGroup(G), QPalette::ColorRole(R)).rgba(),
                Day.color(QPalette::ColorGroup(G), QPalette::ColorRole(R)).rgba())
          << G << ' ' << R;
}

}  // namespace
