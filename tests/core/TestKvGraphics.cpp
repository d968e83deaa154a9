/*
 * Tests for loading JPEGs into an IBmp32 through LoadJPEGIntoBmp32, using fixture files and
 * pictures that libjpeg writes into memory and that are saved in a temporary folder. A successful
 * load resizes the bitmap to the picture and fills the descriptor. A failed load must leave the
 * bitmap, its pixels and the descriptor as they were and report an error code. Further tests cover
 * the extension and format choice of LoadImageIntoBmp32, the QImage format to pixel kind table of
 * DescribeBitmap, and the text measuring and drawing helpers.
 */
#include <core/KvBmp.h>
#include <core/KvGraphics.h>

#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

using TBmpPtr = TKvPtr<IBmp32>;

// Resolves a name under the graphics folder of the test data.
QString Fixture(const char* Name) { return TestDataPath(QStringLiteral("graphics/") + QLatin1String(Name)); }

// JPEG is lossy, so each channel may differ by 2; the pixel must still be fully opaque.
void ExpectNear(uint32_t Pixel, int R, int G, int B, const char* Where) {
  const QColor C = QColor::fromRgba(Pixel);
  EXPECT_EQ(C.alpha(), 255) << Where;
  EXPECT_NEAR(C.red(), R, 2) << Where;
  EXPECT_NEAR(C.green(), G, 2) << Where;
  EXPECT_NEAR(C.blue(), B, 2) << Where;
}

// blocks.jpg (make_jpeg.c): 16 x 8, left half (200, 30, 40), right half (20, 90, 220).
TEST(TKvGraphics, DecodesAJpegIntoTheBitmap) {
  // Starts at 3 x 3 to show that decoding resizes the bitmap to the picture's 16 x 8.
  TBmpPtr Bmp(Bmp32Create(3, 3, 0));
  TBitmapDesc Desc;
  int32_t Error = -1;
  LoadJPEGIntoBmp32(*Bmp, Fixture("blocks.jpg"), &Desc, Error);
  ASSERT_EQ(Error, 0);
  ASSERT_EQ(Bmp->GetWidth(), 16);
  ASSERT_EQ(Bmp->GetHeight(), 8);
  const QImage& I = Bmp->GetImage();
  // Rows 0 and 7 are the top and bottom rows; columns 7 and 8 are the last left pixel and the
  // first right pixel.
  for (int Y : {0, 7}) {
    ExpectNear(I.pixel(0, Y), 200, 30, 40, "left");
    ExpectNear(I.pixel(7, Y), 200, 30, 40, "left edge");
    ExpectNear(I.pixel(8, Y), 20, 90, 220, "right edge");
    ExpectNear(I.pixel(15, Y), 20, 90, 220, "right");
  }
  // After a JPEG load the descriptor gets the size but no pixel kind, zero pitch and no
  // orientation.
  EXPECT_EQ(Desc.PixelKind, KvPixelNone);
  EXPECT_EQ(Desc.Pitch, 0);
  EXPECT_EQ(Desc.Width, 16);
  EXPECT_EQ(Desc.Height, 8);
  EXPECT_EQ(Desc.Orientation, KvUnspecified);
}

TEST(TKvGraphics, DecodesAGreyJpegAsGrey) {
  // A 0 x 0 bitmap and a null descriptor are both accepted.
  TBmpPtr Bmp(Bmp32Create(0, 0, 0));
  int32_t Error = -1;
  LoadJPEGIntoBmp32(*Bmp, Fixture("grey.jpg"), nullptr, Error);
  ASSERT_EQ(Error, 0);
  ASSERT_EQ(Bmp->GetWidth(), 8);
  ExpectNear(Bmp->GetImage().pixel(4, 4), 77, 77, 77, "grey");
}

TEST(TKvGraphics, ABadJpegLeavesTheBitmapAndReports10008) {
  QTemporaryDir Dir;
  // A file cut in the middle of its picture data: a damaged file, not a half-grey picture.
  QFile Whole(Fixture("blocks.jpg"));
  ASSERT_TRUE(Whole.open(QIODevice::ReadOnly));
  const QString Cut = Dir.filePath(QStringLiteral("cut.jpg"));
  QFile Out(Cut);
  ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
  // Dropping the last 40 bytes also drops the end-of-image marker.
  Out.write(Whole.readAll().left(static_cast<int>(Whole.size() - 40)));
  Out.close();
  // Four ways to fail: a damaged fixture, a PNG given to the JPEG loader, the truncated copy and a
  // file that does not exist.
  for (const QString& File :
       {Fixture("damaged.jpg"), Fixture("rgb.png"), Cut, Dir.filePath(QStringLiteral("none.jpg"))}) {
    TBmpPtr Bmp(Bmp32Create(2, 1, 0));
    // A known fill, so that any partial decode would show at pixel (1, 0).
    Bmp->Clear(0xFF010203);
    // The descriptor is prefilled, so a failure that touched it would change PixelKind.
    TBitmapDesc Desc{KvPixel24, 1, 2, 3, 4};
    // Error starts at 0, so the test proves the loader sets it.
    int32_t Error = 0;
    LoadJPEGIntoBmp32(*Bmp, File, &Desc, Error);
    EXPECT_EQ(Error, 0x10008) << File.toStdString();
    EXPECT_EQ(Bmp->GetWidth(), 2);
    EXPECT_EQ(Bmp->GetImage().pixel(1, 0), 0xFF010203u);
    EXPECT_EQ(Desc.PixelKind, KvPixel24);
  }
}

// A JPEG of Width x 16 pixels written by libjpeg; Setup adjusts the compressor before it starts
// and Row fills each row of Components samples.
QByteArray EncodeWithLibjpeg(int Width, J_COLOR_SPACE Space, int Components,
                             const std::function<void(jpeg_compress_struct&)>& Setup,
                             const std::vector<JSAMPLE>& Row) {
  // The standard libjpeg error manager exits the process on a fatal error, so a bad setup ends the
  // whole test run.
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  // jpeg_mem_dest allocates Buffer itself; it is copied into the QByteArray and then freed with
  // std::free.
  jpeg_mem_dest(&C, &Buffer, &Size);
  C.image_width = static_cast<JDIMENSION>(Width);
  C.image_height = 16;
  C.input_components = Components;
  C.in_color_space = Space;
  // jpeg_set_defaults needs in_color_space set beforehand, and Setup runs after it so its choices
  // override the defaults.
  jpeg_set_defaults(&C);
  Setup(C);
  jpeg_start_compress(&C, TRUE);
  // All 16 scanlines reuse the same Row, so Row must hold Width x Components samples.
  while (C.next_scanline < C.image_height) {
    JSAMPROW R = const_cast<JSAMPROW>(Row.data());
    jpeg_write_scanlines(&C, &R, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  QByteArray Bytes(reinterpret_cast<const char*>(Buffer), static_cast<qsizetype>(Size));
  std::free(Buffer);
  return Bytes;
}

QString WriteTemp(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes) {
  const QString File = Dir.filePath(Name);
  EXPECT_TRUE(WriteFileBytes(File, Bytes));
  return File;
}

// Stored is the colour space written to the file, Adobe turns the marker on, and Sample holds the
// four input samples of one pixel.
struct TCmykCase {
  const char* Name;
  J_COLOR_SPACE Stored;
  bool Adobe;
  std::array<JSAMPLE, 4> Sample;
};

TEST(TKvGraphics, CmykJpegsDecodeWithAdobesInvertedInks) {
  QTemporaryDir Dir;
  // Each is full magenta and yellow on white paper: red.
  const TCmykCase Cases[] = {
      {"plain CMYK", JCS_CMYK, false, {0, 255, 255, 0}},
      {"Adobe CMYK", JCS_CMYK, true, {255, 0, 0, 255}},
      {"Adobe YCCK", JCS_YCCK, true, {255, 0, 0, 255}},
  };
  for (const TCmykCase& C : Cases) {
    std::vector<JSAMPLE> Row;
    // 16 pixels of 4 samples each gives 64 samples, matching a width of 16 with 4 components.
    for (int X = 0; X < 16; ++X) Row.insert(Row.end(), C.Sample.begin(), C.Sample.end());
    // The input is always CMYK; jpeg_set_colorspace picks how it is stored, and libjpeg converts
    // it to YCCK when asked.
    const QByteArray Bytes = EncodeWithLibjpeg(16, JCS_CMYK, 4,
                                               [&](jpeg_compress_struct& J) {
                                                 jpeg_set_colorspace(&J, C.Stored);
                                                 J.write_Adobe_marker = C.Adobe ? TRUE : FALSE;
                                               },
                                               Row);
    TBmpPtr Bmp(Bmp32Create(0, 0, 0));
    int32_t Error = -1;
    LoadJPEGIntoBmp32(*Bmp, WriteTemp(Dir, QStringLiteral("cmyk.jpg"), Bytes), nullptr, Error);
    ASSERT_EQ(Error, 0) << C.Name;
    ASSERT_EQ(Bmp->GetWidth(), 16) << C.Name;
    ExpectNear(Bmp->GetImage().pixel(8, 8), 255, 0, 0, C.Name);
  }
}

// A progressive 32 x 32 grey JPEG of one DC scan and then Repeats empty refinement scans of the
// same bits: damaged data that libjpeg warns about and would otherwise decode as grey.
QByteArray RepeatedEmptyScans(int Repeats) {
  QByteArray J;
  const auto B = [&](std::initializer_list<int> L) {
    for (int V : L) J.append(static_cast<char>(V));
  };
  B({0xFF, 0xD8});
  B({0xFF, 0xDB, 0x00, 0x43, 0x00});
  J.append(QByteArray(64, 1));
  B({0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x20, 0x00, 0x20, 0x01, 0x01, 0x11, 0x00});
  B({0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
  B({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01});
  // Each repeat appends the same scan once more.
  for (int I = 0; I < Repeats; ++I) B({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x10});
  B({0xFF, 0xD9});
  return J;
}

// A sound progressive grey JPEG of Scans scans: the DC bits one by one from bit 10 down, then each
// AC coefficient alone, bit by bit likewise.
QByteArray ManySoundScans(int Scans) {
  // For each of the 64 coefficients there are 11 scans, with Al from 10 down to 0, giving 704
  // scans in all.
  std::vector<jpeg_scan_info> Script;
  for (int K = 0; K < 64; ++K)
    for (int Al = 10; Al >= 0; --Al)
      Script.push_back({1, {0, 0, 0, 0}, K, K, Al == 10 ? 0 : Al + 1, Al});
  // Scans must be at most 704. For example, 150 keeps 13 coefficients complete (143 scans) plus 7
  // scans of the 14th.
  Script.resize(static_cast<size_t>(Scans));
  std::vector<JSAMPLE> Row(16);
  // A ramp from 0 to 195, so the AC coefficients are not all zero.
  for (int X = 0; X < 16; ++X) Row[static_cast<size_t>(X)] = static_cast<JSAMPLE>(X * 13);
  return EncodeWithLibjpeg(16, JCS_GRAYSCALE, 1,
                           [&](jpeg_compress_struct& J) {
                             // scan_info points into Script, which outlives the whole encode.
                             J.scan_info = Script.data();
                             J.num_scans = Scans;
                           },
                           Row);
}

// 150 scans decode but 704 do not, so the loader refuses on the scan count somewhere between them.
// On failure the bitmap keeps its width of 2.
TEST(TKvGraphics, DamagedScansAndEndlessScansFailInsteadOfDecoding) {
  QTemporaryDir Dir;
  const struct {
    const char* Name;
    QByteArray Bytes;
    bool Good;
  } Cases[] = {
      {"one empty scan too many", RepeatedEmptyScans(1), false},
      {"150 sound scans", ManySoundScans(150), true},
      {"704 sound scans", ManySoundScans(704), false},
  };
  for (const auto& C : Cases) {
    TBmpPtr Bmp(Bmp32Create(2, 1, 0));
    int32_t Error = -1;
    LoadJPEGIntoBmp32(*Bmp, WriteTemp(Dir, QStringLiteral("scans.jpg"), C.Bytes), nullptr, Error);
    EXPECT_EQ(Error, C.Good ? 0 : KvErrorJPEGDecode) << C.Name;
    EXPECT_EQ(Bmp->GetWidth(), C.Good ? 16 : 2) << C.Name;
  }
}

// Stray bytes before a marker, as some cameras write them, cost no picture data.
TEST(TKvGraphics, StrayBytesBeforeAMarkerKeepThePicture) {
  QFile Good(Fixture("blocks.jpg"));
  ASSERT_TRUE(Good.open(QIODevice::ReadOnly));
  QByteArray Bytes = Good.readAll();
  // Finds the first start-of-scan marker; the stray bytes go just before it.
  const qsizetype Scan = Bytes.indexOf("\xFF\xDA");
  ASSERT_GT(Scan, 0);
  Bytes.insert(Scan, QByteArray("\x12\x34\x56", 3));
  QTemporaryDir Dir;
  TBmpPtr Bmp(Bmp32Create(3, 3, 0));
  int32_t Error = -1;
  LoadJPEGIntoBmp32(*Bmp, WriteTemp(Dir, QStringLiteral("stray.jpg"), Bytes), nullptr, Error);
  ASSERT_EQ(Error, 0);
  ASSERT_EQ(Bmp->GetWidth(), 16);
  ExpectNear(Bmp->GetImage().pixel(15, 7), 20, 90, 220, "right");
}

TEST(TKvGraphics, LoadImageIntoBmp32ChoosesTheDecoderByExtension) {
  QTemporaryDir Dir;
  // The upper-case .JPEG name with format 0 shows that the extension chooses the decoder
  // regardless of case.
  const QString UpperJpeg = Dir.filePath(QStringLiteral("PHOTO.JPEG"));
  ASSERT_TRUE(QFile::copy(Fixture("blocks.jpg"), UpperJpeg));
  TBmpPtr Bmp(Bmp32Create(0, 0, 0));
  IKvError* Error = nullptr;
  LoadImageIntoBmp32(*Bmp, UpperJpeg, KvLoadKeepAlpha, Error, nullptr, 0);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(Bmp->GetWidth(), 16);

  TBitmapDesc Desc;
  // An explicit TGA format; with KvLoadKeepAlpha the 0x80 alpha of pixel (1, 0) survives.
  LoadImageIntoBmp32(*Bmp, Fixture("rgba32.tga"), KvLoadKeepAlpha, Error, &Desc, KvFormatTGA);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(Bmp->GetImage().pixel(1, 0), 0x8000FF00u);
  EXPECT_EQ(Desc.PixelKind, KvPixel32);

  // A damaged JPEG comes back as an engine error naming the file.
  const QString Bad = Dir.filePath(QStringLiteral("bad.jpg"));
  ASSERT_TRUE(QFile::copy(Fixture("damaged.jpg"), Bad));
  // Width 2 is the TGA's from the previous load, so the failed JPEG load left the bitmap as it
  // was.
  LoadImageIntoBmp32(*Bmp, Bad, KvLoadKeepAlpha, Error, nullptr, 0);
  ASSERT_NE(Error, nullptr);
  EXPECT_TRUE(QString::fromUtf8(ErrorToStr(Error)->View()).contains(Bad));
  EXPECT_EQ(Bmp->GetWidth(), 2);

  // A missing TGA is reported by the engine.
  KvBitmapLoadFile(*Bmp, Dir.filePath(QStringLiteral("missing.tga")), KvLoadKeepAlpha, Error, 0);
  EXPECT_NE(Error, nullptr);
}

struct TDescribeCase {
  QImage::Format Format;
  int32_t Kind;
  int32_t Pitch;  // of a 5-pixel row
};

TEST(TKvBmp, DescribeBitmap) {
  // Rows are padded to 4 bytes. For a 5-pixel row: 5 bits become 4, 5 bytes become 8, 10 become
  // 12, 15 become 16, and 20 stay 20. Unmapped formats give kind none and pitch 0.
  const TDescribeCase Cases[] = {
      {QImage::Format_Mono, KvPixel1, 4},      {QImage::Format_Indexed8, KvPixel8, 8},
      {QImage::Format_RGB555, KvPixel15, 12},  {QImage::Format_RGB16, KvPixel16, 12},
      {QImage::Format_BGR888, KvPixel24, 16},  {QImage::Format_RGB32, KvPixel32, 20},
      {QImage::Format_ARGB32, KvPixel32, 20},  {QImage::Format_ARGB32_Premultiplied, KvPixel32Premultiplied, 20},
      {QImage::Format_RGB888, KvPixelNone, 0}, {QImage::Format_RGBA64, KvPixelNone, 0},
  };
  for (const TDescribeCase& C : Cases) {
    const QImage I(5, 3, C.Format);
    TBitmapDesc D;
    DescribeBitmap(D, I);
    EXPECT_EQ(D.PixelKind, C.Kind) << C.Format;
    EXPECT_EQ(D.Pitch, C.Pitch) << C.Format;
    if (C.Kind != KvPixelNone) {
      // Only formats with a known kind must match Qt's own row length.
      EXPECT_EQ(D.Pitch, I.bytesPerLine()) << C.Format;
    }
    EXPECT_EQ(D.Width, 5);
    EXPECT_EQ(D.Height, 3);
    EXPECT_EQ(D.Orientation, KvTopDown);
  }
}

TEST(TKvGraphics, TextHelpersPassTheProgramString) {
  TBmpPtr Bmp(Bmp32Create(80, 20, 0));
  QFont Font(QStringLiteral("DejaVu Sans"));
  Font.setPixelSize(12);
  TKvSize One, Two;
  KvGetTextExtent(*Bmp, QStringLiteral("Ä"), Font, One);
  KvGetTextExtent(*Bmp, QStringLiteral("ÄÄ"), Font, Two);
  EXPECT_GT(One.Width, 0);
  // Two of the same letter measure within 1 pixel of twice one.
  EXPECT_NEAR(Two.Width, 2 * One.Width, 1);  // advances are fractional
  // Draws opaque blue centred in the full 80 x 20 rectangle; row 10 runs through its middle.
  KvDrawTextEx(*Bmp, QStringLiteral("Öl"), {0, 0, 80, 20}, Font, 0xFF0000FF, Qt::AlignCenter);
  int Inked = 0;
  // Relies on untouched pixels having alpha 0, as the check at pixel (0, 10) also asserts.
  for (int X = 0; X < 80; ++X) Inked += qAlpha(Bmp->GetImage().pixel(X, 10)) > 0;
  EXPECT_GT(Inked, 0);
  EXPECT_EQ(qAlpha(Bmp->GetImage().pixel(0, 10)), 0);  // centred: the left edge stays clear
}

}  // namespace
