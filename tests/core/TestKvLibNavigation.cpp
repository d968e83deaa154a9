/*
 * Tests picture handling and the logbook, track and text wrappers. The picture callback shrinks a
 * picture into given bounds and writes a progressive JPEG of quality 80. JPEG writing must report
 * a device that refuses writes, a damaged bitmap must raise, and the fitted size rounds ties to
 * even. The fixture's Picture helper writes solid-colour test pictures into a temporary directory
 * shared by each test.
 */
#include <core/KvGraphics.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/graphics/KvBmp32.h>

#include "CoreTestSupport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <limits>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

class TKvLibNavigationTest : public TKvLibTest {
 protected:
  // A failed save is only an expectation, so the test goes on and the later checks on the file
  // fail instead.
  QString Picture(const QString& Name, int W, int H, const char* Format) {
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(QColor(30, 120, 200));
    const QString File = FDir.filePath(Name);
    EXPECT_TRUE(I.save(File, Format)) << Name.toStdString();
    return File;
  }
  QTemporaryDir FDir;
};

// The markers of a JPEG file: SOF2 (0xFFC2) is the frame of a progressive one.
bool IsProgressiveJPEG(const QByteArray& B) { return B.startsWith("\xFF\xD8") && B.contains("\xFF\xC2"); }

// The first value of the first quantisation table: libjpeg's luminance table starts at 16, which
// quality 80 scales by 40 % to 6.
int FirstQuantValue(const QByteArray& B) {
  // In the standard JPEG layout a DQT segment has a two-byte marker, a two-byte length and a byte
  // for precision and table number, so the first table value sits at offset 5. If there is no DQT
  // marker the result is -1.
  const int Dqt = B.indexOf("\xFF\xDB");
  return Dqt < 0 ? -1 : static_cast<uint8_t>(B[Dqt + 5]);
}

// Each picture is shrunk into 800 by 800 and keeps its shape. 4000 by 3000 becomes 800 by 600, 300
// by 1600 becomes 150 by 800, and 801 by 10 becomes 800 by 10 because 9.99 rounds to 10. Pictures
// already inside the bounds keep their size. The GIF must produce no file.
TEST_F(TKvLibNavigationTest, PictureCallbackShrinksIntoTheBoundsAsAProgressiveJPEGOfQuality80) {
  struct Case {
    const char* Name;
    int W, H;
    const char* Format;
    QSize Expected;  // empty: no file written
  } const Cases[] = {
      {"big.png", 4000, 3000, "PNG", {800, 600}},
      {"small.png", 640, 480, "PNG", {640, 480}},
      {"tall.bmp", 300, 1600, "BMP", {150, 800}},
      {"photo.jpg", 1000, 800, "JPG", {800, 640}},
      {"photo2.JPEG", 801, 10, "JPG", {800, 10}},
      {"anim.gif", 1, 1, nullptr, {}},
  };
  // Qt writes no GIF: the smallest GIF there is, one transparent pixel.
  ASSERT_TRUE(WriteFileBytes(FDir.filePath("anim.gif"),
                             QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000000100"
                                                 "01000002024401003b")));
  for (const Case& C : Cases) {
    const QString Source =
        C.Format ? Picture(QString::fromLatin1(C.Name), C.W, C.H, C.Format) : FDir.filePath(QString::fromLatin1(C.Name));
    const QString Target = FDir.filePath(QString::fromLatin1(C.Name) + " Thumb.jpg");
    // The callback takes byte strings, so paths are passed in the file-system encoding.
    LogbookPictureCallback(QFile::encodeName(Source).constData(), QFile::encodeName(Target).constData(), 800, 800);
    if (C.Expected.isEmpty()) {
      EXPECT_FALSE(QFile::exists(Target)) << C.Name;
      continue;
    }
    const QByteArray Bytes = ReadFileBytes(Target);
    EXPECT_TRUE(IsProgressiveJPEG(Bytes)) << C.Name;
    EXPECT_EQ(FirstQuantValue(Bytes), 6) << C.Name;
    const QImage Out = QImage::fromData(Bytes, "JPG");
    EXPECT_EQ(Out.size(), C.Expected) << C.Name;
    // The centre pixel must keep the source colour within 4, which allows for JPEG's lossy coding.
    const QColor Mid = Out.pixelColor(Out.width() / 2, Out.height() / 2);
    EXPECT_NEAR(Mid.red(), 30, 4) << C.Name;
    EXPECT_NEAR(Mid.blue(), 200, 4) << C.Name;
  }
  // A missing source writes nothing and raises nothing.
  const QString Target = FDir.filePath("none Thumb.jpg");
  LogbookPictureCallback(QFile::encodeName(FDir.filePath("none.png")).constData(),
                         QFile::encodeName(Target).constData(), 800, 800);
  EXPECT_FALSE(QFile::exists(Target));
}

// A device that takes Limit bytes and then refuses every write, like a full disk.
class TFullDevice : public QBuffer {
 public:
  explicit TFullDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }

 protected:
  qint64 writeData(const char* Data, qint64 Length) override {
    // A write that would pass the limit is refused whole rather than cut to fit, so a limit of 0
    // refuses the very first byte.
    return size() + Length > FLimit ? -1 : QBuffer::writeData(Data, Length);
  }

 private:
  qint64 FLimit;
};

TEST(TKvLibNavigation, AWriteFailureInTheMiddleOfAJPEGIsReportedAndFreesNothingTwice) {
  // Noise compresses badly: the picture takes several output buffers.
  const TKvPtr<IBmp32> P(Bmp32Create(256, 256, 0));
  uint32_t Seed = 12345;
  for (int I = 0; I < 256 * 256; ++I) {
    // A fixed seed makes the noise the same on every run. The top 24 bits of each step become the
    // colour, with alpha forced opaque.
    Seed = Seed * 1664525u + 1013904223u;
    P->GetPixels()[I] = 0xFF000000u | (Seed >> 8);
  }
  // With the largest limit no write is ever refused, which gives the full size the failing limits
  // are measured against.
  TFullDevice Whole(std::numeric_limits<qint64>::max());
  ASSERT_TRUE(WritePictureAsJPEG(*P, Whole, 80));
  ASSERT_GT(Whole.size(), 2 * 16384);
  EXPECT_EQ(QImage::fromData(Whole.data(), "JPG").size(), QSize(256, 256));
  // The limits make writing fail at the first byte, early on, partway through, and at the final
  // byte. Each must give false.
  for (const qint64 Limit : {qint64(0), qint64(100), qint64(20000), Whole.size() - 1}) {
    TFullDevice Full(Limit);
    EXPECT_FALSE(WritePictureAsJPEG(*P, Full, 80)) << Limit;
  }
}

TEST_F(TKvLibNavigationTest, ADamagedBitmapRaises) {
  const QString Bad = FDir.filePath("broken.bmp");
  ASSERT_TRUE(WriteFileBytes(Bad, "BM not really"));
  const TKvPtr<IBmp32> P(Bmp32Create(0, 0, 0));
  // ErrorOf gives "<no error>" when the call raises nothing.
  EXPECT_NE(ErrorOf([&] { LoadPictureFile(Bad, *P); }), "<no error>");
}

// The scaled side is rounded half to even. 8 by 5 into a width of 4 gives a height of 2.5, which
// becomes 2. 8 by 7 gives 3.5, which becomes 4.
TEST_F(TKvLibNavigationTest, FitPictureSizeRoundsTiesToEven) {
  struct Case {
    int W, H, MaxW, MaxH, NewW, NewH;
  } const Cases[] = {
      {4000, 3000, 800, 800, 800, 600}, {640, 480, 800, 800, 640, 480}, {8, 5, 4, 100, 4, 2},
      {8, 7, 4, 100, 4, 4},             {1001, 10, 1000, 1000, 1000, 10}, {100, 100, 100, 100, 100, 100},
  };
  for (const Case& C : Cases) {
    const TKvPtr<IBmp32> P(Bmp32Create(C.W, C.H, 0));
    FitPictureSize(*P, C.MaxW, C.MaxH);
    EXPECT_EQ(P->GetWidth(), C.NewW) << C.W << "x" << C.H;
    EXPECT_EQ(P->GetHeight(), C.NewH) << C.W << "x" << C.H;
  }
}

TEST_F(TKvLibNavigationTest, LogbookWrappersMakeThumbnailsOfAttachedPictures) {
  IKvError* E = nullptr;
  TKvPtr<INavLogbook> B = CreateNavLogbook(FDir.path(), 0, E, 46000.5);
  ASSERT_TRUE(B) << KvErrorToStr(E).toStdString();
  INavLogbookEntry* Entry = AddLogbookEntry(B.get(), "Photo", "", NavLogbookKindManual, nullptr, false, false);
  AddLogbookEntryFile(Entry, Picture("Sunset.jpeg", 1200, 900, "JPG"), "Sunset", E);
  RaiseKvError(E);
  // The folder name ends in a separator, as the plain concatenation here requires.
  const QImage Thumb(GetNavLogbookFolder(B.get()) + "Sunset Thumb.jpg");
  EXPECT_EQ(Thumb.size(), QSize(NavLogbookThumbSize, 300));
  int32_t Kind = -1;
  QString Target = "x", Description;
  GetLogbookEntryAttachment(Entry, 0, Kind, Target, Description);
  EXPECT_EQ(Kind, NavLogbookLinkFile);
  EXPECT_EQ(Target, "Sunset.jpeg");
  EXPECT_EQ(Description, "Sunset");
  // Index 5 is past the only attachment, and the call clears Target rather than leaving "x".
  GetLogbookEntryAttachment(Entry, 5, Kind, Target, Description);
  EXPECT_EQ(Target, "");
  B->Save(E);
  RaiseKvError(E);

  uint32_t Unused;
  TDateTime Created, First, Last;
  int32_t Offset, Entries;
  // Outputs start as "old" so the test shows that LoadNavLogbookInfo overwrites them.
  QString Name = "old", Info = "old";
  LoadNavLogbookInfo(GetNavLogbookFileName(B.get()), Unused, Created, Offset, Name, Info, First, Last, Entries, E);
  EXPECT_EQ(E, nullptr);
  EXPECT_EQ(Name, GetNavLogbookName(B.get()));
  EXPECT_EQ(Info, "");
  EXPECT_EQ(Entries, 1);
  QString Html = "old";
  NavLogbookToHTML(B.get(), Html, NavLogbookHTMLView, 0x90002, 0x60006, 1, 1);
  // The thumbnail's blank appears URL-encoded as %20 in the HTML link.
  EXPECT_TRUE(Html.contains("Sunset%20Thumb.jpg"));
}

TEST_F(TKvLibNavigationTest, TrackWrappersRoundTripNameAndSummary) {
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
  IKvError* E = nullptr;
  T->AddPoint(46000.5, {0, 0}, E);
  // The second point is one minute later (1/1440 of a day) and one arc-minute further along.
  T->AddPoint(46000.5 + 1.0 / 1440, {0, Deg / 60}, E);
  SetNavTrackName(T.get(), "Zuiderzee ⚓");
  const QString File = FDir.filePath("z.trk");
  SaveNavTrackToFile(T.get(), File, E);
  RaiseKvError(E);
  EXPECT_EQ(GetNavTrackFileName(T.get()), File);
  TKvPtr<INavTrack> L = CreateNavTrackFromFile(File, E);
  ASSERT_TRUE(L);
  EXPECT_EQ(GetNavTrackName(L.get()), "Zuiderzee ⚓");
  QString Name = "old";
  bool HasTimes = false;
  uint32_t Color = 0;
  int32_t Count = 0;
  double Length = 0, MaxSpeed = 0;
  TDateTime Start = 0, End = 0;
  GetNavTrackInfoFromFile(File, Name, HasTimes, Color, Count, Length, Start, End, MaxSpeed, E);
  EXPECT_EQ(Name, "Zuiderzee ⚓");
  EXPECT_EQ(Count, 2);
  // For a missing file the name is cleared rather than left at the previous value, and an error is
  // set.
  GetNavTrackInfoFromFile(FDir.filePath("missing.trk"), Name, HasTimes, Color, Count, Length, Start, End, MaxSpeed, E);
  EXPECT_EQ(Name, "");
  EXPECT_NE(E, nullptr);
  EXPECT_EQ(CreateSound(FDir.filePath("missing.wav"), E), nullptr);
}

TEST_F(TKvLibNavigationTest, TextServices) {
  // Kinds 4 and -1 have no text and give an empty string.
  EXPECT_EQ(GRIBParamKindToStr(4), "");
  EXPECT_EQ(GRIBParamKindToStr(-1), "");
  EXPECT_EQ(GRIBParamKindToStr(1), "Pressure (sea level)");
  // Trailing numbers compare by value, so 9 sorts before 10 even though '9' sorts after '1'.
  EXPECT_LT(CompareStrByTrailingNumber("WP9", "WP10"), 0);
  EXPECT_EQ(CompareStrByTrailingNumber("WP10", "WP10"), 0);
  QString Text;
  // A negative latitude is written as its size with the southern letter: -52° 7.5' gives "52°
  // 07.500' S".
  AngleToHemisphereText(3, 'N', 'S', -(52 + 7.5 / 60) * Deg, AngleFormatDegMin, AngleKindLatitude,
                        AngleFlagHemisphere, Text);
  EXPECT_EQ(Text, "52° 07.500' S");
  CourseAngleToText(1, 3, 1, 45.27 * Deg, Text);
  EXPECT_EQ(Text, "045.3");
  // NaN gives empty text rather than a number.
  CourseAngleToText(1, 3, 1, NAN, Text);
  EXPECT_EQ(Text, "");
}

}  // namespace
