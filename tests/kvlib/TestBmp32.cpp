/*
 * Tests the 32-bit picture type made by Bmp32Create. Loading is checked against small 2 x 2
 * fixtures in several formats, together with the description the loader fills in. Broken files
 * must fail with a message and leave the picture as it was, and headers that claim huge sizes must
 * take little memory. The remaining tests write ARGB pixel words through GetPixels and read them
 * back through GetImage. They cover creation, transparency, flips, filling, blending, scaling,
 * drawing onto a QPainter, text, and the pitch and bit-count helpers.
 */
#include <kvlib/graphics/KvBmp32.h>

#include "support/TestSupport.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <array>

namespace {

using TBmpPtr = TKvPtr<IBmp32>;

TBmpPtr NewBmp(int W = 0, int H = 0, int Flags = 0) { return TBmpPtr(Bmp32Create(W, H, Flags)); }

// Reads one pixel through the QImage the picture exposes, so tests compare the same ARGB words
// they write through GetPixels.
uint32_t Pixel(const IBmp32& Bmp, int X, int Y) { return Bmp.GetImage().pixel(X, Y); }

// Order is row by row from the top: (0,0), (1,0), (0,1), (1,1).
std::array<uint32_t, 4> Pixels2x2(const IBmp32& Bmp) {
  return {Pixel(Bmp, 0, 0), Pixel(Bmp, 1, 0), Pixel(Bmp, 0, 1), Pixel(Bmp, 1, 1)};
}

// The fixtures' colours (tests/data/graphics/make_fixtures.py), written byte by byte.
constexpr std::array<uint32_t, 4> Opaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E};
// Same RGB as Opaque, with alpha FF, 80, 00 and C8; loading without KvLoadKeepAlpha is expected to
// give Opaque instead.
constexpr std::array<uint32_t, 4> WithAlpha = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xC80A141E};

// Pixels are the four ARGB words expected after loading, and Kind the pixel kind the description
// must report for the file.
struct TLoadCase {
  const char* Name;
  const char* File;
  int32_t Flags;
  std::array<uint32_t, 4> Pixels;
  int32_t Kind;
};

class TBmp32LoadTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(TBmp32LoadTest, ReadsEveryPixelAndTheFileFormat) {
  const TLoadCase& C = GetParam();
  TBmpPtr Bmp = NewBmp();
  IKvError* Error = nullptr;
  TBitmapDesc Desc;
  const QByteArray Name = TestDataPath(QStringLiteral("graphics/") + QLatin1String(C.File)).toUtf8();
  // KvFormatByContent chooses the decoder from the file's bytes; the error text is shown when the
  // load fails.
  ASSERT_TRUE(Bmp->LoadFromFile(Name.toStdString(), C.Flags, Error, &Desc, KvFormatByContent))
      << ErrorToStr(Error)->View();
  EXPECT_EQ(Error, nullptr);
  ASSERT_EQ(Bmp->GetWidth(), 2);
  ASSERT_EQ(Bmp->GetHeight(), 2);
  EXPECT_EQ(Pixels2x2(*Bmp), C.Pixels);
  EXPECT_EQ(Desc.PixelKind, C.Kind);
  EXPECT_EQ(Desc.Width, 2);
  // Pitch comes from the file's bit count at 32-bit alignment; for example, 2 pixels of 24 bits
  // are 48 bits, rounded up to 64, which gives 8 bytes.
  EXPECT_EQ(Desc.Pitch, CalcPitch(2, PixelGetBitCount(C.Kind), 32));
}

// PngRgbaAlphaDropped still reports KvPixel32, because the description gives the file's kind even
// when the alpha is dropped.
const TLoadCase LoadCases[] = {
    {"PngRgb", "rgb.png", KvLoadKeepAlpha, Opaque, KvPixel24},
    {"PngRgba", "rgba.png", KvLoadKeepAlpha, WithAlpha, KvPixel32},
    {"PngRgbaAlphaDropped", "rgba.png", 0, Opaque, KvPixel32},
    {"PngPalette", "palette.png", KvLoadKeepAlpha, Opaque, KvPixel8},
    {"Bmp24BottomUp", "rgb24.bmp", KvLoadKeepAlpha, Opaque, KvPixel24},
    {"Bmp8Palette", "palette8.bmp", KvLoadKeepAlpha, Opaque, KvPixel8},
    {"Tga32TopDown", "rgba32.tga", KvLoadKeepAlpha, WithAlpha, KvPixel32},
    {"Tga24BottomUp", "rgb24.tga", KvLoadKeepAlpha, Opaque, KvPixel24},
};
INSTANTIATE_TEST_SUITE_P(Files, TBmp32LoadTest, ::testing::ValuesIn(LoadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TBmp32, AStoredBmpAsLargeAsItsFileReads) {
  // The size check weighs the header's bit count against the file's length: it must read the
  // header where it is, not wherever the decoder left the file after looking at it. A 32 x 32
  // 24-bit icon of the program's own, which was refused as damaged.
  TBmpPtr Picture = NewBmp();
  IKvError* Error = nullptr;
  const QByteArray Name = TestDataPath(QStringLiteral("graphics/flag32.bmp")).toUtf8();
  ASSERT_TRUE(Picture->LoadFromFile(Name.toStdString(), 0, Error, nullptr, KvFormatByContent)) << ErrorToStr(Error)->View();
  EXPECT_EQ(Picture->GetWidth(), 32);
  EXPECT_EQ(Picture->GetHeight(), 32);
}

TEST(TBmp32, TgaWithoutItsExtensionNeedsTheHint) {
  QTemporaryDir Dir;
  const QString Copy = Dir.filePath(QStringLiteral("icon.dat"));
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("graphics/rgba32.tga")), Copy));
  TBmpPtr Bmp = NewBmp();
  IKvError* Error = nullptr;
  // Content detection fails for this TGA under an unknown extension; the same call with
  // KvFormatTGA then loads it with its alpha.
  EXPECT_FALSE(Bmp->LoadFromFile(Copy.toStdString(), KvLoadKeepAlpha, Error, nullptr, KvFormatByContent));
  EXPECT_NE(Error, nullptr);
  ASSERT_TRUE(Bmp->LoadFromFile(Copy.toStdString(), KvLoadKeepAlpha, Error, nullptr, KvFormatTGA));
  EXPECT_EQ(Pixels2x2(*Bmp), WithAlpha);
}

struct TBadFileCase {
  const char* Name;
  const char* File;
  const char* MessagePart;
};

class TBmp32BadFileTest : public ::testing::TestWithParam<TBadFileCase> {};

TEST_P(TBmp32BadFileTest, FailsWithAMessageAndKeepsThePicture) {
  const TBadFileCase& C = GetParam();
  // A 3 x 1 picture in one colour lets the test see afterwards that a failed load kept its size
  // and pixels.
  TBmpPtr Bmp = NewBmp(3, 1);
  Bmp->Clear(0xFF123456);
  IKvError* Error = nullptr;
  TBitmapDesc Desc;
  const QString File = TestDataPath(QStringLiteral("graphics/") + QLatin1String(C.File));
  EXPECT_FALSE(Bmp->LoadFromFile(File.toStdString(), KvLoadKeepAlpha, Error, &Desc, KvFormatByContent));
  ASSERT_NE(Error, nullptr);
  const QString Message = QString::fromUtf8(ErrorToStr(Error)->View());
  EXPECT_TRUE(Message.contains(QLatin1String(C.MessagePart))) << Message.toStdString();
  // Besides the expected phrase, the message must name the path.
  EXPECT_TRUE(Message.contains(File)) << Message.toStdString();
  EXPECT_EQ(Bmp->GetWidth(), 3);
  EXPECT_EQ(Pixel(*Bmp, 2, 0), 0xFF123456u);
  // On failure the description is reset to no pixel kind.
  EXPECT_EQ(Desc.PixelKind, KvPixelNone);
}

const TBadFileCase BadFiles[] = {
    {"Missing", "nosuchfile.png", "Could not open"}, {"Truncated", "damaged.png", "damaged"},
    {"Text", "notapicture.bmp", "not a PNG"},        {"Jpeg", "blocks.jpg", "not a PNG"},
    {"HeaderTooLarge", "huge.png", "too large"},
    {"TgaClaimsMoreThanItHolds", "claims8192.tga", "not a PNG"},
    {"RunLengthTgaClaimsMoreThanItHolds", "claims8192rle.tga", "not a PNG"},
    {"BmpClaimsMoreThanItHolds", "claims8192.bmp", "not a PNG"},
    {"PngClaimsMoreThanItHolds", "claims8000.png", "not a PNG"},
};
INSTANTIATE_TEST_SUITE_P(Files, TBmp32BadFileTest, ::testing::ValuesIn(BadFiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The most memory the process has held since the last reset, in kB (Linux).
int64_t PeakResidentKB(bool Reset) {
  // Writing 5 to clear_refs resets the peak resident size, which /proc/self/status reports as
  // VmHWM in kB; -1 means a file could not be read or had no such line.
  if (Reset) {
    QFile Clear(QStringLiteral("/proc/self/clear_refs"));
    if (Clear.open(QIODevice::WriteOnly)) Clear.write("5");
  }
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith("VmHWM:")) return Line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// A header that claims more pixels than the file holds is refused before the picture's memory
// (256 MiB for these) is taken.
TEST(TBmp32, ShortFilesThatClaimLargePicturesTakeNoMemory) {
  for (const char* Name : {"claims8192.tga", "claims8192rle.tga", "claims8192.bmp", "claims8000.png"}) {
    // The peak is reset before each file so each load is weighed alone; a result not above zero
    // means the measure is unavailable and the test stops.
    const int64_t Before = PeakResidentKB(true);
    ASSERT_GT(Before, 0);
    TBmpPtr Bmp = NewBmp();
    IKvError* Error = nullptr;
    const QString File = TestDataPath(QStringLiteral("graphics/") + QLatin1String(Name));
    EXPECT_FALSE(Bmp->LoadFromFile(File.toStdString(), 0, Error, nullptr, KvFormatByContent)) << Name;
    EXPECT_NE(Error, nullptr) << Name;
    // 32 * 1024 kB is 32 MiB, an eighth of what an 8192 x 8192 picture of 4-byte pixels would
    // take.
    EXPECT_LT(PeakResidentKB(false) - Before, 32 * 1024) << Name;
  }
}

TEST(TBmp32, CreateStartsTransparentOrOpaqueBlack) {
  // Flags 0 gives fully transparent pixels, KvBmp32Opaque gives opaque black.
  EXPECT_EQ(Pixel(*NewBmp(2, 2, 0), 1, 1), 0x00000000u);
  EXPECT_EQ(Pixel(*NewBmp(2, 2, KvBmp32Opaque), 1, 1), 0xFF000000u);
  // A negative width gives an empty picture with no pixel memory.
  TBmpPtr Empty = NewBmp(-4, 7);
  EXPECT_EQ(Empty->GetWidth(), 0);
  EXPECT_EQ(Empty->GetPixels(), nullptr);
  TKvRect R;
  NewBmp(5, 3)->GetBounds(R);
  // Bounds run from 0, 0 to the width and height.
  EXPECT_EQ(R, (TKvRect{0, 0, 5, 3}));
}

TEST(TBmp32, PixelsAreTopDownArgbWords) {
  TBmpPtr Bmp = NewBmp(3, 2);
  uint32_t* P = Bmp->GetPixels();
  ASSERT_NE(P, nullptr);
  // Pitch is in bytes, so dividing by 4 gives the row length in words, and P[Stride + 2] is pixel
  // (2, 1).
  const int32_t Stride = Bmp->GetPitch() / 4;
  P[0] = 0x11223344;
  P[Stride + 2] = 0x80FF0000;
  EXPECT_EQ(Pixel(*Bmp, 0, 0), 0x11223344u);
  EXPECT_EQ(Pixel(*Bmp, 2, 1), 0x80FF0000u);
  const TBitmapDesc D = Bmp->GetDesc();
  EXPECT_EQ(D.PixelKind, KvPixel32);
  // 3 pixels of 4 bytes make a 12-byte row with no padding.
  EXPECT_EQ(D.Pitch, 12);
  EXPECT_EQ(D.Orientation, KvTopDown);
}

TEST(TBmp32, TransparentColorAlphaAndFlips) {
  TBmpPtr Bmp = NewBmp(2, 2);
  uint32_t* P = Bmp->GetPixels();
  const int32_t S = Bmp->GetPitch() / 4;
  P[0] = 0xFFFF00FF;
  P[1] = 0xFF102030;
  P[S] = 0x40FF00FF;
  P[S + 1] = 0xFFFE01FF;
  // Alpha is not compared: both FF00FF pixels, opaque and at alpha 40, turn fully transparent,
  // FE01FF stays, and the other pixels get alpha FF from the 255.
  Bmp->SetTransparentColor(0, 255, 0xFFFF00FF);
  EXPECT_EQ(Pixels2x2(*Bmp), (std::array<uint32_t, 4>{0x00FF00FF, 0xFF102030, 0x00FF00FF, 0xFFFE01FF}));
  // With 1 as the first argument, FE01FF, one off from FF00FF in two channels, also turns
  // transparent, and the unmatched pixel takes alpha 200, which is C8.
  Bmp->SetTransparentColor(1, 200, 0xFFFF00FF);
  EXPECT_EQ(Pixel(*Bmp, 1, 1), 0x00FE01FFu);
  EXPECT_EQ(Pixel(*Bmp, 1, 0), 0xC8102030u);
  // SetAlpha makes every pixel opaque again, giving back the words written above with alpha FF.
  Bmp->SetAlpha(255);
  EXPECT_EQ(Pixels2x2(*Bmp), (std::array<uint32_t, 4>{0xFFFF00FF, 0xFF102030, 0xFFFF00FF, 0xFFFE01FF}));
  // Swaps left and right within each row.
  Bmp->FlipHorizontal();
  EXPECT_EQ(Pixels2x2(*Bmp), (std::array<uint32_t, 4>{0xFF102030, 0xFFFF00FF, 0xFFFE01FF, 0xFFFF00FF}));
  // Swaps the two rows, so the order is now reversed from the one after SetAlpha.
  Bmp->FlipVertical();
  EXPECT_EQ(Pixels2x2(*Bmp), (std::array<uint32_t, 4>{0xFFFE01FF, 0xFFFF00FF, 0xFF102030, 0xFFFF00FF}));
}

TEST(TBmp32, FillRectRoundsEdgesAndBlendsByAlpha) {
  TBmpPtr Bmp = NewBmp(4, 4, KvBmp32Opaque);
  Bmp->FillRect(-0.5, -0.5, 1.6, 1.4, 0xFFDDDDDD);  // rounds to (0, 0)-(2, 1)
  EXPECT_EQ(Pixel(*Bmp, 0, 0), 0xFFDDDDDDu);
  EXPECT_EQ(Pixel(*Bmp, 1, 0), 0xFFDDDDDDu);
  EXPECT_EQ(Pixel(*Bmp, 2, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(*Bmp, 0, 1), 0xFF000000u);
  // Alpha 80 is 128 of 255, so white over black blends to about 128 per channel and the result
  // stays opaque.
  Bmp->FillRect(2, 2, 10, 10, 0x80FFFFFF);  // half white over black, clipped to the picture
  const QColor C = QColor::fromRgba(Pixel(*Bmp, 3, 3));
  EXPECT_EQ(C.alpha(), 255);
  EXPECT_NEAR(C.red(), 128, 1);
}

TEST(TBmp32, DrawToBlendsAndScales) {
  TBmpPtr Target = NewBmp(4, 4, KvBmp32Opaque);
  TBmpPtr Icon = NewBmp(2, 2);
  Icon->Clear(0xFF00FF00);
  Icon->GetPixels()[0] = 0x00FF0000;  // transparent: leaves the target
  // The icon covers (1,1) to (2,2); its transparent top-left pixel leaves the target black there,
  // and (3,3) lies outside it.
  Icon->DrawTo(*Target, 1, 1);
  EXPECT_EQ(Pixel(*Target, 1, 1), 0xFF000000u);
  EXPECT_EQ(Pixel(*Target, 2, 1), 0xFF00FF00u);
  EXPECT_EQ(Pixel(*Target, 2, 2), 0xFF00FF00u);
  EXPECT_EQ(Pixel(*Target, 3, 3), 0xFF000000u);
  TBmpPtr Big = NewBmp(4, 4);
  TBmpPtr Solid = NewBmp(2, 2);
  Solid->Clear(0xFF0000FF);
  // Scale 2 makes the 2 x 2 picture cover 4 x 4, reaching (3,3).
  Solid->DrawTo(*Big, 0, 0, 2.0);
  EXPECT_EQ(Pixel(*Big, 3, 3), 0xFF0000FFu);
}

TEST(TBmp32, ResampleAndAssign) {
  TBmpPtr Bmp = NewBmp(33, 33);
  Bmp->Clear(0xFF336699);
  // The picture is one colour throughout, so resampling must keep that colour at the centre.
  Bmp->Resample(16, 16);
  EXPECT_EQ(Bmp->GetWidth(), 16);
  EXPECT_EQ(Pixel(*Bmp, 8, 8), 0xFF336699u);
  TBmpPtr Copy = NewBmp();
  // Clearing the source afterwards must leave the copy unchanged.
  Copy->Assign(*Bmp);
  Bmp->Clear(0);
  EXPECT_EQ(Copy->GetWidth(), 16);
  EXPECT_EQ(Pixel(*Copy, 15, 15), 0xFF336699u);
}

TEST(TBmp32, DrawCopiesOntoAPainterAndStretches) {
  TBmpPtr Bmp = NewBmp(2, 1, KvBmp32Opaque);
  Bmp->GetPixels()[1] = 0xFFFF0000;
  QImage Canvas(6, 2, QImage::Format_ARGB32);
  Canvas.fill(0xFFFFFFFF);
  {
    QPainter P(&Canvas);
    // The first call copies both pixels one to one; the second stretches the red right-hand pixel,
    // from 1, 0 to 2, 1, across the canvas from 2, 0 to 6, 2.
    Bmp->Draw(P, {0, 0, 2, 1}, {0, 0, 2, 1});
    Bmp->Draw(P, {2, 0, 6, 2}, {1, 0, 2, 1});
  }
  EXPECT_EQ(Canvas.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Canvas.pixel(1, 0), 0xFFFF0000u);
  // Row 1 is not touched by the first call, so only its stretched part turns red.
  EXPECT_EQ(Canvas.pixel(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Canvas.pixel(5, 1), 0xFFFF0000u);
}

TEST(TBmp32, TextIsMeasuredAndDrawnInItsColour) {
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(12);
  TBmpPtr Bmp = NewBmp(60, 20);
  TKvSize Wide, Narrow;
  Bmp->GetTextExtent("WWWW", Font, Wide);
  Bmp->GetTextExtent("i", Font, Narrow);
  EXPECT_GT(Wide.Width, Narrow.Width);
  EXPECT_GE(Wide.Height, 12);
  Bmp->DrawText(2, 2, "WWWW", Font, 0xFFFF0000);
  int Inked = 0;
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 60; ++X) {
      const QColor C = QColor::fromRgba(Pixel(*Bmp, X, Y));
      if (C.alpha() == 0) continue;
      ++Inked;
      // Anti-aliased edges are partly transparent, so only pixels at least half covered are
      // checked for pure red.
      if (C.alpha() >= 128) {
        EXPECT_TRUE(C.red() >= 250 && C.green() <= 5 && C.blue() <= 5) << X << "," << Y << " " << std::hex << C.rgba();
      }
    }
  // More than 20 touched pixels shows that the text was drawn at all.
  EXPECT_GT(Inked, 20);
}

struct TPitchCase {
  int32_t Width, Bits, Align, Pitch;
};

TEST(TPixels, CalcPitchAndBitCounts) {
  // 3 pixels of 24 bits are 72 bits, rounded up to 96, giving 12 bytes; 33 one-bit pixels round up
  // to 64 bits, or 8 bytes; 7 four-bit pixels at 8-bit alignment are 28 bits, or 4 bytes. Widths
  // of 0 or below, and an alignment of 12, give 0.
  const TPitchCase Cases[] = {{3, 24, 32, 12}, {1, 1, 32, 4},  {33, 1, 32, 8},  {5, 8, 32, 8}, {2, 32, 32, 8},
                              {7, 4, 8, 4},    {0, 24, 32, 0}, {-1, 24, 32, 0}, {4, 24, 12, 0}};
  for (const TPitchCase& C : Cases)
    EXPECT_EQ(CalcPitch(C.Width, C.Bits, C.Align), C.Pitch) << C.Width << " x " << C.Bits << " / " << C.Align;
  // KvPixel15 counts as 16 bits, and KvPixelNone as 0.
  const std::pair<int32_t, int32_t> Bits[] = {{KvPixel1, 1},
                                              {KvPixel4, 4},
                                              {KvPixel8, 8},
                                              {KvPixel15, 16},
                                              {KvPixel24, 24},
                                              {KvPixel32, 32},
                                              {KvPixel32Premultiplied, 32},
                                              {KvPixelNone, 0}};
  for (const auto& [Kind, Count] : Bits) EXPECT_EQ(PixelGetBitCount(Kind), Count) << Kind;
}

}  // namespace
