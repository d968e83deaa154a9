#include <core/KvBmp.h>
#include <core/KvGraphics.h>

#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>

namespace {

using TBmpPtr = TKvPtr<IBmp32>;

QString Fixture(const char* Name) { return TestDataPath(QStringLiteral("graphics/") + QLatin1String(Name)); }

void ExpectNear(uint32_t Pixel, int R, int G, int B, const char* Where) {
  const QColor C = QColor::fromRgba(Pixel);
  EXPECT_EQ(C.alpha(), 255) << Where;
  EXPECT_NEAR(C.red(), R, 2) << Where;
  EXPECT_NEAR(C.green(), G, 2) << Where;
  EXPECT_NEAR(C.blue(), B, 2) << Where;
}

// blocks.jpg (make_jpeg.c): 16 x 8, left half (200, 30, 40), right half (20, 90, 220).
TEST(TKvGraphics, DecodesAJpegIntoTheBitmap) {
  TBmpPtr Bmp(Bmp32Create(3, 3, 0));
  TBitmapDesc Desc;
  int32_t Error = -1;
  LoadJPEGIntoBmp32(*Bmp, Fixture("blocks.jpg"), &Desc, Error);
  ASSERT_EQ(Error, 0);
  ASSERT_EQ(Bmp->GetWidth(), 16);
  ASSERT_EQ(Bmp->GetHeight(), 8);
  const QImage& I = Bmp->GetImage();
  for (int Y : {0, 7}) {
    ExpectNear(I.pixel(0, Y), 200, 30, 40, "left");
    ExpectNear(I.pixel(7, Y), 200, 30, 40, "left edge");
    ExpectNear(I.pixel(8, Y), 20, 90, 220, "right edge");
    ExpectNear(I.pixel(15, Y), 20, 90, 220, "right");
  }
  EXPECT_EQ(Desc.PixelKind, KvPixelNone);
  EXPECT_EQ(Desc.Pitch, 0);
  EXPECT_EQ(Desc.Width, 16);
  EXPECT_EQ(Desc.Height, 8);
  EXPECT_EQ(Desc.Orientation, KvUnspecified);
}

TEST(TKvGraphics, DecodesAGreyJpegAsGrey) {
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
  Out.write(Whole.readAll().left(static_cast<int>(Whole.size() - 40)));
  Out.close();
  for (const QString& File :
       {Fixture("damaged.jpg"), Fixture("rgb.png"), Cut, Dir.filePath(QStringLiteral("none.jpg"))}) {
    TBmpPtr Bmp(Bmp32Create(2, 1, 0));
    Bmp->Clear(0xFF010203);
    TBitmapDesc Desc{KvPixel24, 1, 2, 3, 4};
    int32_t Error = 0;
    LoadJPEGIntoBmp32(*Bmp, File, &Desc, Error);
    EXPECT_EQ(Error, 0x10008) << File.toStdString();
    EXPECT_EQ(Bmp->GetWidth(), 2);
    EXPECT_EQ(Bmp->GetImage().pixel(1, 0), 0xFF010203u);
    EXPECT_EQ(Desc.PixelKind, KvPixel24);
  }
}

TEST(TKvGraphics, LoadImageIntoBmp32ChoosesTheDecoderByExtension) {
  QTemporaryDir Dir;
  const QString UpperJpeg = Dir.filePath(QStringLiteral("PHOTO.JPEG"));
  ASSERT_TRUE(QFile::copy(Fixture("blocks.jpg"), UpperJpeg));
  TBmpPtr Bmp(Bmp32Create(0, 0, 0));
  IKvError* Error = nullptr;
  LoadImageIntoBmp32(*Bmp, UpperJpeg, KvLoadKeepAlpha, Error, nullptr, 0);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(Bmp->GetWidth(), 16);

  TBitmapDesc Desc;
  LoadImageIntoBmp32(*Bmp, Fixture("rgba32.tga"), KvLoadKeepAlpha, Error, &Desc, KvFormatTGA);
  EXPECT_EQ(Error, nullptr);
  EXPECT_EQ(Bmp->GetImage().pixel(1, 0), 0x8000FF00u);
  EXPECT_EQ(Desc.PixelKind, KvPixel32);

  // A damaged JPEG comes back as an engine error naming the file.
  const QString Bad = Dir.filePath(QStringLiteral("bad.jpg"));
  ASSERT_TRUE(QFile::copy(Fixture("damaged.jpg"), Bad));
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
  EXPECT_NEAR(Two.Width, 2 * One.Width, 1);  // advances are fractional
  KvDrawTextEx(*Bmp, QStringLiteral("Öl"), {0, 0, 80, 20}, Font, 0xFF0000FF, Qt::AlignCenter);
  int Inked = 0;
  for (int X = 0; X < 80; ++X) Inked += qAlpha(Bmp->GetImage().pixel(X, 10)) > 0;
  EXPECT_GT(Inked, 0);
  EXPECT_EQ(qAlpha(Bmp->GetImage().pixel(0, 10)), 0);  // centred: the left edge stays clear
}

}  // namespace
