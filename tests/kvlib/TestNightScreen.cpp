#include <kvlib/graphics/KvNightScreen.h>

#include "support/TestSupport.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The night screen lives for the whole process: every test starts and ends with it off and at
// its defaults.
class TNightScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    INightScreen* N = GetNightScreen();
    N->SetActive(false);
    N->SetMaxIntensity(KvNightDefaultMaxIntensity);
    N->SetMinIntensity(KvNightDefaultMinIntensity);
    N->SetIntensity(KvNightDefaultIntensity);
  }
  INightScreen* N = GetNightScreen();
};

struct TColorCase {
  uint32_t Day;
  float Intensity;
  uint32_t Night;
};

// Worked by hand from the header's formula: Y = (299 r + 587 g + 114 b + 500) div 1000,
// red = round(I Y), green = round(I Y / 8), ties away from zero.
TEST(TNightTransform, FollowsTheFormula) {
  const TColorCase Cases[] = {
      {0xFFFFFF, 0.5f, 0x801000},      // Y 255: 127.5 -> 128, 15.94 -> 16
      {0xFFFFFF, 1.0f, 0xFF2000},      // 255, 31.9 -> 32
      {0x000000, 1.0f, 0x000000},      //
      {0xFF0000, 1.0f, 0x4C0A00},      // Y 76: 76, 9.5 -> 10
      {0x00FF00, 1.0f, 0x961300},      // Y 150: 150, 18.75 -> 19
      {0x0000FF, 1.0f, 0x1D0400},      // Y 29: 29, 3.6 -> 4
      {0x808080, 0.03f, 0x040000},     // Y 128: 3.84 -> 4, 0.48 -> 0
      {0x80FFFFFF, 0.5f, 0x80801000},  // the top byte (alpha) is kept
      {0xFFFFFF, 7.0f, 0xFF2000},      // intensities above the ceiling are clamped
  };
  for (const TColorCase& C : Cases)
    EXPECT_EQ(KvNightColorOf(C.Day, C.Intensity), C.Night) << std::hex << C.Day << " at " << C.Intensity;
}

TEST_F(TNightScreenTest, ConvertsNothingWhileOff) {
  EXPECT_EQ(N->ConvertColor(0x00336699), 0x00336699u);
  EXPECT_EQ(N->ConvertRGB(0x80336699), 0x80336699u);
  std::array<uint32_t, 2> Pixels = {0xFFFFFFFF, 0x80102030};
  N->ConvertPixels32(Pixels.data(), {KvPixel32, 8, 2, 1, KvTopDown});
  EXPECT_EQ(Pixels, (std::array<uint32_t, 2>{0xFFFFFFFF, 0x80102030}));
}

TEST_F(TNightScreenTest, ConvertsColoursOfBothOrdersWhileOn) {
  N->SetActive(true);
  // At the default intensity 0.5; TColor is $00BBGGRR: clRed is $000000FF.
  EXPECT_EQ(N->ConvertColor(0x000000FF), 0x00000526u);
  EXPECT_EQ(N->ConvertRGB(0x00FF0000), 0x00260500u);
  EXPECT_EQ(N->ConvertColor(0x00FFFFFF), 0x00001080u);
}

TEST_F(TNightScreenTest, ConvertsPixelBlocksByTheirDescriptorAndKeepsAlpha) {
  N->SetActive(true);
  // Two rows of one pixel with 4 bytes of padding in between.
  std::array<uint32_t, 4> P32 = {0xFFFFFFFF, 0xDEADBEEF, 0x40FF0000, 0xDEADBEEF};
  N->ConvertPixels32(P32.data(), {KvPixel32, 8, 1, 2, KvBottomUp});
  EXPECT_EQ(P32, (std::array<uint32_t, 4>{0xFF801000, 0xDEADBEEF, 0x40260500, 0xDEADBEEF}));
  // 24-bit: bytes B, G, R; rows of 2 pixels padded to 8 bytes.
  std::array<uint8_t, 16> P24 = {0xFF, 0xFF, 0xFF, 0,    0,    0xFF, 0xAA, 0xAA,  //
                                 0xFF, 0,    0,    0x10, 0x10, 0x10, 0xAA, 0xAA};
  N->ConvertPixels24(P24.data(), {KvPixel24, 8, 2, 2, KvTopDown});
  EXPECT_EQ(P24, (std::array<uint8_t, 16>{0, 0x10, 0x80, 0, 0x05, 0x26, 0xAA, 0xAA,  //
                                          0, 0x02, 0x0F, 0, 0x01, 0x08, 0xAA, 0xAA}));
  // Wrong kinds and short pitches leave the pixels alone.
  std::array<uint32_t, 2> Other = {0xFFFFFFFF, 0xFFFFFFFF};
  N->ConvertPixels32(Other.data(), {KvPixel24, 8, 2, 1, KvTopDown});
  N->ConvertPixels32(Other.data(), {KvPixel32, 4, 2, 1, KvTopDown});
  N->ConvertPixels24(Other.data(), {KvPixel32, 8, 2, 1, KvTopDown});
  EXPECT_EQ(Other, (std::array<uint32_t, 2>{0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(TNightScreenTest, ConvertsAnEngineBitmap) {
  TKvPtr<IBmp32> Bmp(Bmp32Create(2, 1, 0));
  Bmp->GetPixels()[0] = 0xFFFFFFFF;
  Bmp->GetPixels()[1] = 0x00FFFFFF;
  N->SetActive(true);
  N->ConvertBmp32(*Bmp);
  EXPECT_EQ(Bmp->GetPixels()[0], 0xFF801000u);
  EXPECT_EQ(Bmp->GetPixels()[1], 0x00801000u);
}

TEST_F(TNightScreenTest, IntensityStepsStopAtTheLimits) {
  N->SetMaxIntensity(0.6f);
  N->SetMinIntensity(0.03f);
  N->SetActive(true);
  for (int I = 0; I < 50; ++I) N->SetIntensity(N->GetIntensity() * 1.5f);
  EXPECT_FLOAT_EQ(N->GetIntensity(), 0.6f);
  for (int I = 0; I < 50; ++I) N->SetIntensity(N->GetIntensity() / 1.5f);
  EXPECT_FLOAT_EQ(N->GetIntensity(), 0.03f);
  N->SetIntensity(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(N->GetIntensity(), 0.03f);
  // Limits stay inside the sane range and push each other.
  N->SetMinIntensity(-5.0f);
  EXPECT_FLOAT_EQ(N->GetMinIntensity(), KvNightIntensityFloor);
  N->SetMinIntensity(0.8f);
  EXPECT_FLOAT_EQ(N->GetMaxIntensity(), 0.8f);
  EXPECT_FLOAT_EQ(N->GetIntensity(), 0.8f);
  N->SetMaxIntensity(0.2f);
  EXPECT_FLOAT_EQ(N->GetMinIntensity(), 0.2f);
  EXPECT_FLOAT_EQ(N->GetIntensity(), 0.2f);
}

TEST_F(TNightScreenTest, ListenersHearEveryChangeInOrder) {
  std::vector<std::pair<int, int32_t>> Heard;
  const TNightScreenListener Listen = [](void* Data, INightScreen*, int32_t Event) {
    auto* H = static_cast<std::pair<std::vector<std::pair<int, int32_t>>*, int>*>(Data);
    H->first->emplace_back(H->second, Event);
  };
  std::pair First{&Heard, 1}, Second{&Heard, 2};
  N->AddListener(Listen, &First);
  N->AddListener(Listen, &Second);
  N->AddListener(Listen, &First);  // already there
  N->SetIntensity(0.3f);           // off: no event
  N->SetActive(true);
  N->SetActive(true);  // unchanged: no event
  N->SetIntensity(0.4f);
  N->SetActive(false);
  N->RemoveListener(Listen, &First);
  N->SetActive(true);
  N->RemoveListener(Listen, &Second);
  const std::vector<std::pair<int, int32_t>> Expected = {
      {1, KvNightSwitchedOn},  {2, KvNightSwitchedOn},  {1, KvNightColorsChanged}, {2, KvNightColorsChanged},
      {1, KvNightSwitchedOff}, {2, KvNightSwitchedOff}, {2, KvNightSwitchedOn}};
  EXPECT_EQ(Heard, Expected);
}

int SecondCalls = 0;
void CountCall(void*, INightScreen*, int32_t) { ++SecondCalls; }
void RemoveCounter(void* Data, INightScreen* Sender, int32_t) { Sender->RemoveListener(CountCall, Data); }

TEST_F(TNightScreenTest, AListenerRemovedByAnEarlierOneIsNotCalled) {
  SecondCalls = 0;
  int Tag = 0;
  N->AddListener(RemoveCounter, &Tag);
  N->AddListener(CountCall, &Tag);
  N->SetActive(true);
  N->RemoveListener(RemoveCounter, &Tag);
  EXPECT_EQ(SecondCalls, 0);
  N->AddListener(CountCall, &Tag);
  N->SetActive(false);
  N->RemoveListener(CountCall, &Tag);
  EXPECT_EQ(SecondCalls, 1);
}

TEST_F(TNightScreenTest, RegisteredColoursFollowAndComeBackExactly) {
  TColor Red = 0x000000FF, White = 0x00FFFFFF, Odd = 0x00123456;
  N->RegisterColor(Red);
  N->RegisterColor(White);
  N->SetActive(true);
  EXPECT_EQ(Red, 0x00000526u);
  EXPECT_EQ(White, 0x00001080u);
  N->RegisterColor(Odd);  // while on: converted at once
  EXPECT_EQ(Odd, N->ConvertColor(0x00123456));
  N->SetIntensity(0.9f);
  N->SetIntensity(0.07f);
  EXPECT_EQ(White, N->ConvertColor(0x00FFFFFF));
  N->SetActive(false);
  EXPECT_EQ(Red, 0x000000FFu);
  EXPECT_EQ(White, 0x00FFFFFFu);
  EXPECT_EQ(Odd, 0x00123456u);
  N->SetActive(true);
  N->UnregisterColor(Odd);  // while on: the day value comes back
  EXPECT_EQ(Odd, 0x00123456u);
  N->UnregisterColor(Red);
  N->UnregisterColor(White);
  N->SetActive(false);
  N->SetActive(true);
  EXPECT_EQ(Red, 0x000000FFu);  // no longer registered: untouched
}

TEST_F(TNightScreenTest, ASystemColourKeepsItsCodeByDay) {
  TColor WindowText = 0xFF000008;
  N->RegisterColor(WindowText);
  N->SetActive(true);
  EXPECT_EQ(WindowText, N->ConvertColor(0xFF000008));
  EXPECT_FALSE(IsSysColor(WindowText));
  N->SetActive(false);
  EXPECT_EQ(WindowText, 0xFF000008u);
  N->UnregisterColor(WindowText);
}

TEST_F(TNightScreenTest, RegistrationsAreCountedAndProgramWritesBecomeTheDayValue) {
  TColor C = 0x00FFFFFF;
  N->RegisterColor(C);
  N->RegisterColor(C);
  N->SetActive(true);
  EXPECT_EQ(C, 0x00001080u);  // converted once, not twice
  N->UnregisterColor(C);
  N->SetActive(false);
  EXPECT_EQ(C, 0x00FFFFFFu);  // still registered once
  N->SetActive(true);
  C = 0x000000FF;  // the program sets a new colour while night is on
  N->SetIntensity(1.0f);
  EXPECT_EQ(C, 0x00000A4Cu);
  N->SetActive(false);
  EXPECT_EQ(C, 0x000000FFu);
  N->UnregisterColor(C);
}

}  // namespace
