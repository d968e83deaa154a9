/*
 * Tests the drawing helpers: checkerboards, bitmap scaling, conversion between TColor and the
 * Bmp32 ARGB layout, list colours under night view, centred icons over a checkerboard, image
 * loading with its bit depth, the name-origin preview, the difference bits of waypoints, position
 * texts checked against PROJ, and the layout of a nav panel. Table tests run through gtest
 * parameters named after their cases. Tests that change the night-screen engine or the current
 * language set them back or set them before use.
 */
#include <core/KvColors.h>
#include <core/KvDrawing.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <support/TestSupport.h>

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>

#include <proj.h>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Multiplies degrees into radians; dividing by it goes back.
constexpr double Rad = std::numbers::pi / 180;

// Six cells over 60 pixels are 10 pixels each; the first colour takes every cell whose column and
// row indices add up to an even number, starting with the top left.
TEST(DrawCheckerboard, SixBySixOnSixtyPixelsGivesTenPixelCells) {
  TKvPtr<IBmp32> Bmp(Bmp32Create(60, 60, 0));
  DrawCheckerboard(6, 6, 0xFF111111, 0xFF222222, *Bmp);
  const QImage& Img = Bmp->GetImage();
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 60; ++X) {
      const uint32_t Expected = ((X / 10) + (Y / 10)) % 2 == 0 ? 0xFF111111 : 0xFF222222;
      ASSERT_EQ(Img.pixel(X, Y), Expected) << X << "," << Y;
    }
}

struct TScaleCase {
  const char* Name;
  int Size;
  double Factor;
  int Expected;
};

// Sizes are rounded ties to even: 33 × 0.5 = 16.5 gives 16 and 35 × 0.5 = 17.5 gives 18.
const TScaleCase ScaleCases[] = {
    {"HalfOf33TiesToEven", 33, 0.5, 16},
    {"HalfOf35TiesToEven", 35, 0.5, 18},
    {"OneLeavesAlone", 33, 1.0, 33},
    {"Double", 10, 2.0, 20},
};

class TScaleBmp32 : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(TScaleBmp32, RoundsTheNewSize) {
  const TScaleCase& C = GetParam();
  TKvPtr<IBmp32> Bmp(Bmp32Create(C.Size, C.Size, KvBmp32Opaque));
  ScaleBmp32(*Bmp, C.Factor);
  EXPECT_EQ(Bmp->GetWidth(), C.Expected);
  EXPECT_EQ(Bmp->GetHeight(), C.Expected);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Table, TScaleBmp32, ::testing::ValuesIn(ScaleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Bmp32Colors, ConvertBothWays) {
  // Bmp32 colours are ARGB with red in bits 16 to 23, while TColor keeps red in the low byte; the
  // way back drops the alpha.
  EXPECT_EQ(ColorToBmp32Color(0x00332211, 0x80), 0x80112233u);
  EXPECT_EQ(Bmp32ColorToColor(0x80112233), 0x00332211u);
  EXPECT_EQ(CheckerColor1(), 0xFFDDDDDDu);
  EXPECT_EQ(CheckerColor2(), 0xFFFFFFFFu);
  EXPECT_EQ(AlternateRowColor(), 0x00FAFAFAu);
}

TEST(ListColours, FollowNightViewAndComeBack) {
  INightScreen* Engine = GetNightScreen();
  Engine->SetActive(false);
  NightScreenAttach(Engine);
  Engine->SetActive(true);
  EXPECT_EQ(AlternateRowColor(), Engine->ConvertColor(0x00FAFAFA));
  EXPECT_EQ(RouteGridAlertColor(), Engine->ConvertColor(0x000000FF));
  // The picture colour converts its own channels: grey DD stays a red of its brightness.
  const TColor Night = Engine->ConvertColor(0x00DDDDDD);
  // The checker colour is built as opaque ARGB from the red, green and blue of the night TColor.
  EXPECT_EQ(CheckerColor1(), 0xFF000000u | uint32_t(TColorRed(Night)) << 16 | uint32_t(TColorGreen(Night)) << 8 |
                                 TColorBlue(Night));
  // Switching the engine off gives the day colours back at once, with no new attach.
  Engine->SetActive(false);
  EXPECT_EQ(AlternateRowColor(), 0x00FAFAFAu);
  EXPECT_EQ(CheckerColor1(), 0xFFDDDDDDu);
  NightScreenFinalize();
}

TEST(DrawIconCentered, PictureOnCheckerboardCentred) {
  QImage Target(40, 40, QImage::Format_ARGB32);
  Target.fill(Qt::blue);
  TKvPtr<IBmp32> Red(Bmp32Create(8, 8, KvBmp32Opaque));
  Red->Clear(0xFFFF0000);
  {
    QPainter P(&Target);
    // The 8 × 8 icon at scale 1 lies in the middle of the 40 × 40 rectangle, so (20, 20) is red,
    // and the checker pattern around it puts (2, 2) and (12, 2) in cells of different colours.
    DrawIconCentered(Red.get(), P, QRect(0, 0, 40, 40), 1.0, 4, 0xFF000000, 0xFFFFFFFF, false);
  }
  EXPECT_EQ(Target.pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(Target.pixel(2, 2), 0xFF000000u);   // first checker cell
  EXPECT_EQ(Target.pixel(12, 2), 0xFFFFFFFFu);  // second
}

struct TDepthCase {
  const char* File;
  int32_t Bits;
};

const TDepthCase DepthCases[] = {
    {"rgb24.bmp", 24}, {"palette8.bmp", 8}, {"rgba32.tga", 32}, {"rgb24.tga", 24}, {"blocks.jpg", 24},
    {"grey.jpg", 8},   {"rgb.png", 24},     {"rgba.png", 32},   {"palette.png", 8},
};

class TLoadImageToBmp32 : public ::testing::TestWithParam<TDepthCase> {};

TEST_P(TLoadImageToBmp32, ReportsTheFilesBitsPerPixel) {
  // The bitmap starts 0 × 0, so a width above zero proves the file was loaded.
  TKvPtr<IBmp32> Bmp(Bmp32Create(0, 0, 0));
  int32_t Bits = -1;
  LoadImageToBmp32(TestDataPath(QStringLiteral("graphics/") + QString::fromUtf8(GetParam().File)), *Bmp, Bits);
  EXPECT_EQ(Bits, GetParam().Bits);
  EXPECT_GT(Bmp->GetWidth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TLoadImageToBmp32, ::testing::ValuesIn(DepthCases), [](const auto& Info) {
  std::string N = Info.param.File;
  // gtest test names allow only letters, digits and underscores, so the dot of the extension
  // becomes an underscore.
  for (char& C : N) if (C == '.') C = '_';
  return N;
});

TEST(LoadImageToBmp32, MissingFileChangesNothingOtherKindsLoadNothing) {
  TKvPtr<IBmp32> Bmp(Bmp32Create(3, 3, 0));
  int32_t Bits = 99;
  // A missing file leaves both the bit count and the bitmap as they were.
  LoadImageToBmp32(TestDataPath(QStringLiteral("graphics/missing.png")), *Bmp, Bits);
  EXPECT_EQ(Bits, 99);
  EXPECT_EQ(Bmp->GetWidth(), 3);
  // A file that exists but is no image sets the bit count to 0 and still leaves the bitmap alone.
  LoadImageToBmp32(TestDataPath(QStringLiteral("graphics/make_fixtures.py")), *Bmp, Bits);
  EXPECT_EQ(Bits, 0);
  EXPECT_EQ(Bmp->GetWidth(), 3);
}

TEST(DrawNameOriginPreview, MarksTheChosenCellOverTheCheckerboard) {
  QImage Img(90, 90, QImage::Format_ARGB32);
  {
    QPainter P(&Img);
    // The 90 × 90 preview is three cells of 30 pixels each way, so the middle-right cell begins at
    // (60, 30).
    DrawNameOriginPreview(P, 90, 90, nullptr, 7, QFont(), true);  // middle right
  }
  EXPECT_EQ(Img.pixel(2, 2), CheckerColor1());
  EXPECT_EQ(Img.pixel(17, 2), CheckerColor2());
  EXPECT_EQ(Img.pixel(60, 30), 0xFF8080FFu);  // the cell's border, column 2, row 1
  // Inside, the translucent light blue over the checkerboard: bluer than it is red.
  EXPECT_GT(qBlue(Img.pixel(62, 32)), qRed(Img.pixel(62, 32)));
  // Red and blue equal there means the grey checkerboard with nothing drawn over it.
  EXPECT_EQ(qBlue(Img.pixel(10, 10)), qRed(Img.pixel(10, 10)));  // other cells untouched
}

class TWaypointsDifferences : public TKvLibTest {};

TEST_F(TWaypointsDifferences, BitsOfWhatDiffersFromTheLast) {
  TKvPtr<IWaypointManager> Manager;
  IWaypointDatabase* User = nullptr;
  // Both waypoints go into the user database that the fixture loads.
  ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(Manager, User));
  IKvError* E = nullptr;
  IWaypoint* A = User->AddWaypoint({0.9, 0.08, 0}, nullptr, E);
  IWaypoint* B = User->AddWaypoint({0.91, 0.08, 0}, nullptr, E);
  ASSERT_TRUE(A && B) << Why(E);
  SetWaypointItemName(A, QStringLiteral("Buoy"), E);
  SetWaypointItemName(B, QStringLiteral("Buoy"), E);
  IWaypoint* const Two[] = {A, B};
  // Equal names give no bits, and a single waypoint has nothing to be compared with, so it gives 0
  // too.
  EXPECT_EQ(GetWaypointsDifferences(Two), 0);
  EXPECT_EQ(GetWaypointsDifferences(std::span<IWaypoint* const>(Two, 1)), 0);
  SetWaypointItemName(B, QStringLiteral("BUOY"), E);  // case only
  // Names are compared with case, so "BUOY" against "Buoy" sets bit 1.
  EXPECT_EQ(GetWaypointsDifferences(Two), 1);
  B->SetProximity(A->GetProximity() + 10, E);
  SetWaypointComment(B, QStringLiteral("red"), E);
  // The changed proximity and comment add bits 4 and 16 to the name's bit.
  EXPECT_EQ(GetWaypointsDifferences(Two), 1 | 4 | 16);
}

// The numbers of a degrees text "52.12345° N / 004.12345° E (…)", signed by their letters.
std::pair<double, double> ParseDegrees(const QString& Text) {
  static const QRegularExpression Re(QStringLiteral(R"(^([\d.]+)° (\w) / ([\d.]+)° (\w) \()"));
  const auto M = Re.match(Text);
  // A text that does not match gives NaN, so the closeness checks that follow fail.
  if (!M.hasMatch()) return {NAN, NAN};
  const double Lat = M.captured(1).toDouble() * (M.captured(2) == u"N" ? 1 : -1);
  // E or O count as east; any other letter makes the longitude negative.
  const double Lon = M.captured(3).toDouble() * (M.captured(4) == u"E" || M.captured(4) == u"O" ? 1 : -1);
  return {Lat, Lon};
}

TEST(PositionToText, NamedDatumAgreesWithProj) {
  SetCurrentLanguage(1);
  const TGeodeticDatum* ED50 = GeodeticsGetGlobals().DatumTable.FindDatum("EUR");
  ASSERT_NE(ED50, nullptr);
  PJ_CONTEXT* Ctx = proj_context_create();
  // EPSG 1133: ED50 to WGS 84; its inverse gives the ED50 coordinates of a WGS 84 position.
  PJ* Op = proj_create_from_database(Ctx, "EPSG", "1133", PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr);
  ASSERT_NE(Op, nullptr);
  for (const TGeoPoint& P : {TGeoPoint{52.37 * Rad, 4.89 * Rad}, TGeoPoint{-33.9 * Rad, -18.4 * Rad}}) {
    const PJ_COORD Ref = proj_trans(Op, PJ_INV, proj_coord(P.Latitude / Rad, P.Longitude / Rad, 0, 0));
    QString Text;
    // Mode argument 0 writes decimal degrees with five decimals, so the tolerance of 0.6e-5 is a
    // little over half of the last decimal.
    PositionToText(P, PositionTextPointer, *ED50, 0, Text);
    EXPECT_TRUE(Text.endsWith(QStringLiteral(" (European Datum 1950)"))) << Text.toStdString();
    const auto [Lat, Lon] = ParseDegrees(Text);
    EXPECT_NEAR(Lat, Ref.v[0], 0.6e-5) << Text.toStdString();
    EXPECT_NEAR(Lon, Ref.v[1], 0.6e-5) << Text.toStdString();
  }
  // Destroyed in the reverse order of creation.
  proj_destroy(Op);
  proj_context_destroy(Ctx);
}

TEST(PositionToText, DatumSuffixesAndLanguageLetters) {
  IKvError* E = nullptr;
  // The point in radians is 52° 7.5' south and 4° 30' west, which the expected texts below show to
  // three decimals of a minute.
  const TGeoPoint P{-(52 + 7.5 / 60) * Rad, -4.5 * Rad};
  // A shift datum with zero shifts and a datum from zero parameters on WGS 84 are named in the
  // text only by their kind.
  const auto Shift = GeodeticDatumCreateShift(0, 0, E);
  ASSERT_TRUE(Shift);
  const auto Params =
      GeodeticDatumCreate(GeodeticsGetGlobals().WGS84Ellipsoid, 0, 0, 0, 0, 0, 0, 0, E);
  ASSERT_TRUE(Params);
  QString Text;
  SetCurrentLanguage(1);
  PositionToText(P, PositionTextPointer, *Shift, 1, Text);
  EXPECT_EQ(Text, QStringLiteral("52° 07.500' S / 004° 30.000' W (shift)"));
  PositionToText(P, PositionTextPointer, *Params, 1, Text);
  EXPECT_EQ(Text, QStringLiteral("52° 07.500' S / 004° 30.000' W (params)"));
  SetCurrentLanguage(2);  // Dutch: Z for south
  PositionToText(P, PositionTextPointer, GeodeticsGetGlobals().DefaultDatum, 1, Text);
  EXPECT_EQ(Text, QStringLiteral("52° 07.500' Z / 004° 30.000' W (World Geodetic System 1984)"));
  SetCurrentLanguage(1);
  // Mode 0 produces no text at all and also empties the text left by the previous call.
  PositionToText(P, 0, GeodeticsGetGlobals().DefaultDatum, 1, Text);  // no other mode
  EXPECT_EQ(Text, QString());
}

TEST(ArrangeNavPanelControls, CentresValueAndUnitTwoPixelsApart) {
  QWidget Panel;
  Panel.resize(200, 60);
  QLabel Caption(QStringLiteral("SOG"), &Panel), Value(&Panel), Unit(&Panel);
  Value.setGeometry(0, 10, 60, 30);
  Unit.setGeometry(0, 0, 20, 12);
  Unit.setAlignment(Qt::AlignBottom);
  QPushButton Button(&Panel);
  ArrangeNavPanelControls(&Panel, &Caption, &Value, &Unit, nullptr, nullptr, nullptr, &Button, nullptr, 0xFFFF0000,
                          false, true);
  // Value (60) plus a 2-pixel gap plus Unit (20) is 82 pixels wide, centred in 200: x = (200 - 82)
  // / 2 = 59.
  EXPECT_EQ(Value.x(), (200 - 82) / 2);
  EXPECT_EQ(Unit.x(), Value.x() + 62);
  // The unit's bottom sits 2 pixels above the value's bottom at 10 + 30 = 40, so its top is at 40
  // - 12 - 2 = 26.
  EXPECT_EQ(Unit.y(), 40 - 12 - 2);
  EXPECT_FALSE(Button.isEnabled());
  // With the enabled argument false the button is disabled and the value takes NavPanelColor2.
  EXPECT_EQ(Value.palette().color(QPalette::WindowText), TColorToQColor(NavPanelColor2()));  // disabled
  ArrangeNavPanelControls(&Panel, &Caption, &Value, &Unit, nullptr, nullptr, nullptr, &Button, nullptr, 0xFFFF0000,
                          true, true);
  // Once enabled, the value takes the given colour, which is ARGB here: 0xFFFF0000 is red.
  EXPECT_EQ(Value.palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(Button.isEnabled());
}

}  // namespace
