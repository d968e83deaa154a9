// Calibrations of chart views: pixels to map coordinates and WGS 84 positions and back.

#include <kvlib/geo/KvGeodeticCalibration.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/LambertConformalConic.hpp>
#include <GeographicLib/PolarStereographic.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;

using TCalPtr = TKvPtr<IGeodeticCalibration>;
using TRefPtr = TKvPtr<IGeodeticRef>;

std::string ErrorText(const IKvError* Error) {
  return Error ? std::string(ErrorToStr(Error)->View()) : std::string("<no error>");
}

const TGeodeticDatum& WGS84() { return GeodeticsGetGlobals().DefaultDatum; }

// A known view: the map point of pixel (0, 0), metres per pixel and the angle by which north is
// turned clockwise on the screen. Pixel Y runs down, map Y north.
struct TViewMap {
  TGeoMapPoint Origin;
  double Scale = 1;
  double Angle = 0;

  TGeoMapPoint ToMap(const TGeoPixel& P) const {
    const double E = Scale * P.X, S = Scale * P.Y;  // east and south in an upright view
    const double C = std::cos(Angle), N = std::sin(Angle);
    return {Origin.X + C * E - N * S, Origin.Y - N * E - C * S};
  }
};

// The projection of a case, written with GeographicLib apart from the engine (which runs on
// PROJ): map coordinates to a WGS 84 position (degrees) and back.
struct TIndependent {
  std::function<void(double X, double Y, double& Lat, double& Lon)> Reverse;
  std::function<void(double Lat, double Lon, double& X, double& Y)> Forward;
};

struct TCalCase {
  const char* Name;
  std::function<IGeodeticRef*(IKvError*&)> Make;
  TIndependent Reference;
  double CentreLat, CentreLon;  // degrees; the view's pixel (0, 0) lies here
  double Scale, Angle;          // metres per pixel, radians
};

const GeographicLib::TransverseMercator& Utm32() {
  static const GeographicLib::TransverseMercator TM(GeographicLib::Constants::WGS84_a(),
                                                    GeographicLib::Constants::WGS84_f(), 0.9996);
  return TM;
}

const GeographicLib::LambertConformalConic& Lcc() {
  static const GeographicLib::LambertConformalConic L(GeographicLib::Constants::WGS84_a(),
                                                      GeographicLib::Constants::WGS84_f(), 33.0, 45.0, 1.0);
  return L;
}

const GeographicLib::PolarStereographic& Ups() {
  static const GeographicLib::PolarStereographic P(GeographicLib::Constants::WGS84_a(),
                                                   GeographicLib::Constants::WGS84_f(), 0.994);
  return P;
}

const TCalCase CalCases[] = {
    // GeographicLib's Lambert projection with its standard parallel on the equator is Mercator.
    {"Mercator",
     [](IKvError*& E) { return GeodeticRefInitMercator(3 * Rad, WGS84(), E); },
     {[](double X, double Y, double& Lat, double& Lon) {
        GeographicLib::LambertConformalConic::Mercator().Reverse(3, X, Y, Lat, Lon);
      },
      [](double Lat, double Lon, double& X, double& Y) {
        GeographicLib::LambertConformalConic::Mercator().Forward(3, Lat, Lon, X, Y);
      }},
     53.2,
     4.1,
     12.5,
     0},
    {"MercatorTurned",
     [](IKvError*& E) { return GeodeticRefInitMercator(-70 * Rad, WGS84(), E); },
     {[](double X, double Y, double& Lat, double& Lon) {
        GeographicLib::LambertConformalConic::Mercator().Reverse(-70, X, Y, Lat, Lon);
      },
      [](double Lat, double Lon, double& X, double& Y) {
        GeographicLib::LambertConformalConic::Mercator().Forward(-70, Lat, Lon, X, Y);
      }},
     -41.5,
     -72.9,
     150,
     0.6},
    {"TransverseMercator",  // UTM zone 32
     [](IKvError*& E) { return GeodeticRefInitTransverseMercator(0.9996, 0, 9 * Rad, WGS84(), E); },
     {[](double X, double Y, double& Lat, double& Lon) { Utm32().Reverse(9, X, Y, Lat, Lon); },
      [](double Lat, double Lon, double& X, double& Y) { Utm32().Forward(9, Lat, Lon, X, Y); }},
     54.3,
     10.2,
     4,
     -0.25},
    {"LambertConformalConic",
     [](IKvError*& E) {
       return GeodeticRefInitLambertConformalConic(33 * Rad, 45 * Rad, Lcc().OriginLatitude() * Rad, -96 * Rad, WGS84(),
                                                   E);
     },
     {[](double X, double Y, double& Lat, double& Lon) { Lcc().Reverse(-96, X, Y, Lat, Lon); },
      [](double Lat, double Lon, double& X, double& Y) { Lcc().Forward(-96, Lat, Lon, X, Y); }},
     29.3,
     -94.7,
     40,
     0.1},
    {"PolarStereographic",  // UPS north, meridian 0 pointing down the map
     [](IKvError*& E) { return GeodeticRefInitPolarStereographic(0.994, 90 * Rad, 0, WGS84(), E); },
     {[](double X, double Y, double& Lat, double& Lon) { Ups().Reverse(true, X, Y, Lat, Lon); },
      [](double Lat, double Lon, double& X, double& Y) { Ups().Forward(true, Lat, Lon, X, Y); }},
     78.2,
     15.6,
     25,
     1.2},
};

void PrintTo(const TCalCase& C, std::ostream* Out) { *Out << C.Name; }

class TCalibrationTest : public ::testing::TestWithParam<TCalCase> {};

// The three corners of an 800 x 600 view are tied to their map points; pixels all over the view
// (and beyond it) then give the positions GeographicLib finds for the view's map, and back.
TEST_P(TCalibrationTest, ThreePointsReproduceTheViewsPositions) {
  const TCalCase& C = GetParam();
  IKvError* Error = nullptr;
  const TRefPtr Ref(C.Make(Error));
  ASSERT_TRUE(Ref) << ErrorText(Error);
  TViewMap View;
  C.Reference.Forward(C.CentreLat, C.CentreLon, View.Origin.X, View.Origin.Y);
  View.Scale = C.Scale;
  View.Angle = C.Angle;

  const TGeoPixel P1{-0.5, -0.5}, P2{799.5, -0.5}, P3{799.5, 599.5};
  const TCalPtr Cal(GeodeticCalibrationCreate());
  ASSERT_TRUE(Cal->SetFrom3Points(P1, P2, P3, View.ToMap(P1), View.ToMap(P2), View.ToMap(P3), 800, 600, *Ref, Error))
      << ErrorText(Error);
  EXPECT_EQ(Cal->GetPointCount(), 3);
  EXPECT_EQ(Cal->GetWidth(), 800);
  EXPECT_EQ(Cal->GetHeight(), 600);

  for (const TGeoPixel Pixel :
       {TGeoPixel{0, 0}, TGeoPixel{400, 300}, TGeoPixel{12.25, 587.5}, TGeoPixel{799, 1}, TGeoPixel{-300, 900}}) {
    const TGeoMapPoint Map = View.ToMap(Pixel);
    double Lat = 0, Lon = 0;
    C.Reference.Reverse(Map.X, Map.Y, Lat, Lon);

    TGeoMapPoint Coord;
    ASSERT_TRUE(Cal->PixelToCoord(Pixel, Coord));
    EXPECT_NEAR(Coord.X, Map.X, 1e-6) << C.Name;
    EXPECT_NEAR(Coord.Y, Map.Y, 1e-6) << C.Name;
    // 1e-10 rad is 0.6 mm on the ground.
    TGeoPoint Pos;
    ASSERT_TRUE(Cal->PixelToGeo(Pixel, Pos)) << C.Name;
    EXPECT_NEAR(Pos.Latitude, Lat * Rad, 1e-10) << C.Name << " at " << Pixel.X << ", " << Pixel.Y;
    EXPECT_NEAR(std::remainder(Pos.Longitude - Lon * Rad, 2 * Pi), 0, 1e-10) << C.Name;

    TGeoPixel Back;
    ASSERT_TRUE(Cal->GeoToPixel({Lat * Rad, Lon * Rad}, Back)) << C.Name;
    EXPECT_NEAR(Back.X, Pixel.X, 1e-4) << C.Name;
    EXPECT_NEAR(Back.Y, Pixel.Y, 1e-4) << C.Name;
    ASSERT_TRUE(Cal->CoordToPixel(Map, Back));
    EXPECT_NEAR(Back.X, Pixel.X, 1e-6) << C.Name;
    EXPECT_NEAR(Back.Y, Pixel.Y, 1e-6) << C.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Projections, TCalibrationTest, ::testing::ValuesIn(CalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TRefPtr MercatorRef() {
  IKvError* Error = nullptr;
  return TRefPtr(GeodeticRefInitMercator(0, WGS84(), Error));
}

TEST(TCalibration, UncalibratedConvertsNothing) {
  const TCalPtr Cal(GeodeticCalibrationCreate());
  EXPECT_EQ(Cal->GetPointCount(), 0);
  EXPECT_EQ(Cal->GetGeoReference(), nullptr);
  TGeoMapPoint M;
  TGeoPixel P;
  TGeoPoint G;
  EXPECT_FALSE(Cal->PixelToCoord({1, 1}, M));
  EXPECT_FALSE(Cal->CoordToPixel({1, 1}, P));
  EXPECT_FALSE(Cal->PixelToGeo({1, 1}, G));
  EXPECT_FALSE(Cal->GeoToPixel({0.1, 0.1}, P));
}

// Two points fix a view of equal scale both ways, turned as the points say: map Y grows up the
// screen. The third point reported is the corner of the right angle over P1 -> P2.
TEST(TCalibration, TwoPointsGiveAnUndistortedTurnedView) {
  const TRefPtr Ref = MercatorRef();
  const TCalPtr Cal(GeodeticCalibrationCreate());
  // North turned 90 degrees clockwise on the screen: east is down, 2 m per pixel.
  TViewMap View{{100000, 6000000}, 2, Pi / 2};
  const TGeoPixel P1{100, 100}, P2{700, 500};
  IKvError* Error = nullptr;
  ASSERT_TRUE(Cal->SetFrom2Points(P1, P2, View.ToMap(P1), View.ToMap(P2), 800, 600, *Ref, Error)) << ErrorText(Error);
  EXPECT_EQ(Cal->GetPointCount(), 2);
  for (const TGeoPixel Pixel : {TGeoPixel{0, 0}, TGeoPixel{800, 0}, TGeoPixel{333, 444}}) {
    TGeoMapPoint M;
    ASSERT_TRUE(Cal->PixelToCoord(Pixel, M));
    EXPECT_NEAR(M.X, View.ToMap(Pixel).X, 1e-7);
    EXPECT_NEAR(M.Y, View.ToMap(Pixel).Y, 1e-7);
  }
  TGeoPixel Q1, Q2, Q3;
  TGeoMapPoint M1, M2, M3;
  Cal->GetPixelPoints(Q1, Q2, Q3);
  Cal->GetCoordPoints(M1, M2, M3);
  EXPECT_EQ(Q1, P1);
  EXPECT_EQ(Q2, P2);
  EXPECT_EQ(Q3, (TGeoPixel{100 - 400, 100 + 600}));
  EXPECT_NEAR(M3.X, View.ToMap(Q3).X, 1e-7);
  EXPECT_NEAR(M3.Y, View.ToMap(Q3).Y, 1e-7);
}

struct TBadCase {
  const char* Name;
  TGeoPixel P1, P2, P3;
  TGeoMapPoint M1, M2, M3;
  int32_t Width, Height;
  const char* Expected;  // part of the message
};

const TBadCase BadCases[] = {
    {"PixelsOnOneLine", {0, 0}, {100, 100}, {300, 300}, {0, 0}, {1000, 0}, {1000, 1000}, 800, 600, "lie on one line"},
    {"MapPointsOnOneLine", {0, 0}, {100, 0}, {100, 100}, {0, 0}, {1000, 0}, {2000, 0}, 800, 600, "lie on one line"},
    {"RepeatedPixel", {0, 0}, {0, 0}, {100, 100}, {0, 0}, {1000, 0}, {1000, 1000}, 800, 600, "lie on one line"},
    {"NoWidth", {0, 0}, {100, 0}, {100, 100}, {0, 0}, {1000, 0}, {1000, -1000}, 0, 600, "view size 0 x 600"},
    {"NegativeHeight", {0, 0}, {100, 0}, {100, 100}, {0, 0}, {1000, 0}, {1000, -1000}, 800, -3, "800 x -3"},
    {"HugeView", {0, 0}, {100, 0}, {100, 100}, {0, 0}, {1000, 0}, {1000, -1000}, 800, 2000000, "800 x 2000000"},
    {"PixelNotANumber", {0, NAN}, {100, 0}, {100, 100}, {0, 0}, {1000, 0}, {1000, -1000}, 800, 600, "not a number"},
    {"MapInfinite", {0, 0}, {100, 0}, {100, 100}, {0, 0}, {INFINITY, 0}, {1000, -1000}, 800, 600, "not a number"},
    {"MapFarBeyondTheEarth",
     {0, 0},
     {100, 0},
     {100, 100},
     {0, 0},
     {1000, 0},
     {1000, -2e9},
     800,
     600,
     "map point 3 (1000, -2000000000) lies farther than 1000000000 m"},
};

void PrintTo(const TBadCase& C, std::ostream* Out) { *Out << C.Name; }

class TBadCalibrationTest : public ::testing::TestWithParam<TBadCase> {};

// Every unusable fit is refused with a message naming the fault, and the old fit stays.
TEST_P(TBadCalibrationTest, IsRefusedAndKeepsTheOldFit) {
  const TBadCase& C = GetParam();
  const TRefPtr Ref = MercatorRef();
  const TCalPtr Cal(GeodeticCalibrationCreate());
  IKvError* Error = nullptr;
  ASSERT_TRUE(Cal->SetFrom3Points({0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 0}, {10, -10}, 20, 20, *Ref, Error));
  EXPECT_FALSE(Cal->SetFrom3Points(C.P1, C.P2, C.P3, C.M1, C.M2, C.M3, C.Width, C.Height, *Ref, Error));
  EXPECT_NE(ErrorText(Error).find(C.Expected), std::string::npos) << ErrorText(Error);
  EXPECT_EQ(Cal->GetWidth(), 20);
  TGeoMapPoint M;
  ASSERT_TRUE(Cal->PixelToCoord({5, 5}, M));
  EXPECT_EQ(M, (TGeoMapPoint{5, -5}));
}

INSTANTIATE_TEST_SUITE_P(Faults, TBadCalibrationTest, ::testing::ValuesIn(BadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A view of the whole globe in the orthographic projection: its corners lie off the globe, yet
// the view is calibrated; only positions there do not exist.
TEST(TCalibration, ViewReachingBeyondTheGlobe) {
  IKvError* Error = nullptr;
  const TRefPtr Ref(GeodeticRefInitOrthographic(50 * Rad, 0, WGS84(), Error));
  const TCalPtr Cal(GeodeticCalibrationCreate());
  // 20 km per pixel: 16 000 km across, wider than the globe's 12 756 km.
  ASSERT_TRUE(
      Cal->SetFrom3Points({0, 0}, {800, 0}, {800, 600}, {-8e6, 6e6}, {8e6, 6e6}, {8e6, -6e6}, 800, 600, *Ref, Error))
      << ErrorText(Error);
  TGeoPoint Pos;
  ASSERT_TRUE(Cal->PixelToGeo({400, 300}, Pos));
  EXPECT_NEAR(Pos.Latitude, 50 * Rad, 1e-12);
  EXPECT_NEAR(Pos.Longitude, 0, 1e-12);
  EXPECT_FALSE(Cal->PixelToGeo({0, 0}, Pos));
  TGeoPixel Pixel;
  EXPECT_FALSE(Cal->GeoToPixel({-50 * Rad, 180 * Rad}, Pixel));  // the far side
}

TEST(TCalibration, TwoEqualPointsAreRefused) {
  const TRefPtr Ref = MercatorRef();
  const TCalPtr Cal(GeodeticCalibrationCreate());
  IKvError* Error = nullptr;
  EXPECT_FALSE(Cal->SetFrom2Points({5, 5}, {5, 5}, {0, 0}, {100, 100}, 800, 600, *Ref, Error));
  EXPECT_NE(ErrorText(Error).find("are one"), std::string::npos) << ErrorText(Error);
  EXPECT_EQ(Cal->GetPointCount(), 0);
}

// A page calibration is re-set from its own reference and its own corners (as printing does):
// the reference it is handed is its own, which it replaces.
TEST(TCalibration, RefitFromItsOwnReference) {
  const TRefPtr Ref = MercatorRef();
  const TCalPtr Cal(GeodeticCalibrationCreate());
  IKvError* Error = nullptr;
  ASSERT_TRUE(
      Cal->SetFrom3Points({0, 0}, {800, 0}, {800, 600}, {0, 0}, {8000, 0}, {8000, -6000}, 800, 600, *Ref, Error));
  TGeoMapPoint K1, K2, K3;
  ASSERT_TRUE(Cal->PixelToCoord({-100, -50}, K1));
  ASSERT_TRUE(Cal->PixelToCoord({900, -50}, K2));
  ASSERT_TRUE(Cal->PixelToCoord({900, 650}, K3));
  ASSERT_TRUE(
      Cal->SetFrom3Points({0, 0}, {2000, 0}, {2000, 1400}, K1, K2, K3, 2000, 1400, *Cal->GetGeoReference(), Error))
      << ErrorText(Error);
  TGeoPoint Pos;
  ASSERT_TRUE(Cal->PixelToGeo({1000, 700}, Pos));
  TGeoMapPoint Centre;
  ASSERT_TRUE(Cal->PixelToCoord({1000, 700}, Centre));
  EXPECT_NEAR(Centre.X, 4000, 1e-9);
  EXPECT_NEAR(Centre.Y, -3000, 1e-9);

  const TCalPtr Copy(Cal->Clone());
  TGeoMapPoint FromCopy;
  ASSERT_TRUE(Copy->PixelToCoord({1000, 700}, FromCopy));
  EXPECT_EQ(FromCopy, Centre);
  EXPECT_EQ(Copy->GetGeoReference()->GetKind(), TGeoRefKind::Mercator);
  EXPECT_EQ(Copy->GetAreaCornerB(), (TGeoPixel{1999.5, 1399.5}));
  EXPECT_EQ(Copy->GetAreaCornerA(), (TGeoPixel{-0.5, -0.5}));
}

}  // namespace
