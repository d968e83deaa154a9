// Map projections and local frames of the engine.

#include <kvlib/geo/KvGeoRef.h>
#include <kvlib/geo/KvGeodesic.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;

double Dms(double D, double M, double S) { return (D + M / 60 + S / 3600) * Rad; }

using TRefPtr = TKvPtr<IGeodeticRef>;

// A datum on the given ellipsoid that coincides with it: the EPSG examples give coordinates in
// their own datum, which DatumToMap takes as they are.
TGeodeticDatum OnEllipsoid(const char* Code) {
  IKvError* Error = nullptr;
  const auto D = GeodeticDatumCreate(*GeodeticsGetGlobals().DatumTable.FindEllipsoid(Code), 0, 0, 0, 0, 0, 0, 0, Error);
  return *D;
}

struct TProjectionCase {
  const char* Name;
  std::function<IGeodeticRef*(IKvError*&)> Make;
  TGeoRefKind Kind;
  double Lat, Lon;  // degrees, in the reference's datum
  double X, Y;      // metres
  double Tolerance;
};

// Worked examples of IOGP Guidance Note 7-2 (EPSG). Our references have no false easting and
// northing (except RD) and Mercator takes no scale factor, so the published coordinates are given
// with those taken off: (E - FE, N - FN), and for Mercator divided by its k0 0.997. The
// orthographic example is computed from the Guidance Note's closed formulas for method 9840.
const TProjectionCase ProjectionCases[] = {
    {"EquidistantCylindrical",  // method 1028, WGS 84 / World Equidistant Cylindrical
     [](IKvError*& E) { return GeodeticRefInitEquidistantCylindrical(0, 0, OnEllipsoid("WE"), E); },
     TGeoRefKind::EquidistantCylindrical, 55, 10, 1113194.91, 6097230.31, 0.01},
    {"Mercator",  // method 9804, Makassar / NEIEZ: k0 0.997, FE 3 900 000, FN 900 000
     [](IKvError*& E) { return GeodeticRefInitMercator(110 * Rad, OnEllipsoid("BR"), E); }, TGeoRefKind::Mercator, -3,
     120, (5009726.58 - 3900000) / 0.997, (569150.82 - 900000) / 0.997, 0.02},
    {"TransverseMercator",  // method 9807, OSGB 1936 / British National Grid: FE 400 000, FN -100 000
     [](IKvError*& E) {
       return GeodeticRefInitTransverseMercator(0.9996012717, 49 * Rad, -2 * Rad, OnEllipsoid("AA"), E);
     },
     TGeoRefKind::TransverseMercator, 50.5, 0.5, 177274.99, 169740.50, 0.01},
    {"RD",  // method 9809, Amersfoort / RD New
     [](IKvError*& E) { return GeodeticRefInitRD(E); }, TGeoRefKind::RD, 53, 6, 196105.283, 557057.739, 0.001},
    {"LambertConformalConic",  // method 9802, NAD27 / Texas South Central: FE 2 000 000 US ft
     [](IKvError*& E) {
       return GeodeticRefInitLambertConformalConic(Dms(28, 23, 0), Dms(30, 17, 0), Dms(27, 50, 0), -99 * Rad,
                                                   OnEllipsoid("CC"), E);
     },
     TGeoRefKind::LambertConformalConic, 28.5, -96, (2963503.91 - 2000000) * 1200 / 3937, 254759.80 * 1200 / 3937,
     0.01},
    {"Orthographic",  // method 9840 formulas, WGS 84, centre 55°N 5°E
     [](IKvError*& E) { return GeodeticRefInitOrthographic(55 * Rad, 5 * Rad, OnEllipsoid("WE"), E); },
     TGeoRefKind::Orthographic, 50, 9, 286550.1136, -547480.6206, 0.001},
    {"ObliqueStereographic",  // method 9809, the RD projection without its false origin
     [](IKvError*& E) {
       return GeodeticRefInitObliqueStereographic(0.9999079, Dms(52, 9, 22.178), Dms(5, 23, 15.5), OnEllipsoid("BR"),
                                                  E);
     },
     TGeoRefKind::ObliqueStereographic, 53, 6, 196105.283 - 155000, 557057.739 - 463000, 0.001},
    {"PolarStereographicAtThePole",  // method 9810, WGS 84 / UPS North: FE = FN = 2 000 000
     [](IKvError*& E) { return GeodeticRefInitPolarStereographic(0.994, 90 * Rad, 0, OnEllipsoid("WE"), E); },
     TGeoRefKind::PolarStereographic, 73, 44, 3320416.75 - 2000000, 632668.43 - 2000000, 0.01},
    {"PolarStereographicTrueScaleParallel",  // method 9829, WGS 84 / Australian Antarctic: FE = FN = 6 000 000
     [](IKvError*& E) { return GeodeticRefInitPolarStereographic(1, -71 * Rad, 70 * Rad, OnEllipsoid("WE"), E); },
     TGeoRefKind::PolarStereographic, -75, 120, 7255380.79 - 6000000, 7053389.56 - 6000000, 0.01},
};

class TProjectionTest : public ::testing::TestWithParam<TProjectionCase> {};

TEST_P(TProjectionTest, MatchesTheWorkedExample) {
  const TProjectionCase& C = GetParam();
  IKvError* Error = nullptr;
  const TRefPtr Ref(C.Make(Error));
  ASSERT_TRUE(Ref) << KvStrView(ErrorToStr(Error)->View()).View();
  EXPECT_EQ(Ref->GetKind(), C.Kind);
  TGeoMapPoint P;
  ASSERT_TRUE(Ref->DatumToMap({C.Lat * Rad, C.Lon * Rad}, P));
  EXPECT_NEAR(P.X, C.X, C.Tolerance);
  EXPECT_NEAR(P.Y, C.Y, C.Tolerance);
  TGeoPoint Back;
  ASSERT_TRUE(Ref->MapToDatum({C.X, C.Y}, Back));
  // The published coordinates are rounded: back to the position within their rounding.
  EXPECT_NEAR(Back.Latitude, C.Lat * Rad, 2 * C.Tolerance / 6.3e6);
  EXPECT_NEAR(Back.Longitude, C.Lon * Rad, 2 * C.Tolerance / 6.3e6 / std::cos(C.Lat * Rad));
}

// WGS 84 positions through the datum and the projection and back. The examples' datums sit on
// other ellipsoids without a shift, so height 0 in WGS 84 is hundreds of metres off the datum's
// ellipsoid; the datum step works at height 0 both ways (as 2D conversions do), which costs up to
// a centimetre here and a millimetre for real datums.
TEST_P(TProjectionTest, RoundTripsThroughTheDatum) {
  const TProjectionCase& C = GetParam();
  IKvError* Error = nullptr;
  const TRefPtr Ref(C.Make(Error));
  ASSERT_TRUE(Ref);
  for (double DLat : {-1.0, 0.0, 0.7}) {
    for (double DLon : {-1.5, 0.0, 2.0}) {
      const TGeoPoint Pos{(C.Lat + DLat) * Rad, (C.Lon + DLon) * Rad};
      TGeoMapPoint P;
      ASSERT_TRUE(Ref->GeoToMap(Pos, P)) << C.Name;
      TGeoPoint Back;
      ASSERT_TRUE(Ref->MapToGeo(P, Back)) << C.Name;
      EXPECT_NEAR(Back.Latitude, Pos.Latitude, 2e-9) << C.Name;
      EXPECT_NEAR(Back.Longitude, Pos.Longitude, 2e-9) << C.Name;
    }
  }
}

TEST_P(TProjectionTest, CloneGivesTheSameMap) {
  const TProjectionCase& C = GetParam();
  IKvError* Error = nullptr;
  const TRefPtr Ref(C.Make(Error));
  ASSERT_TRUE(Ref);
  const TRefPtr Copy(Ref->Clone());
  TGeoMapPoint A, B;
  ASSERT_TRUE(Ref->GeoToMap({C.Lat * Rad, C.Lon * Rad}, A));
  ASSERT_TRUE(Copy->GeoToMap({C.Lat * Rad, C.Lon * Rad}, B));
  EXPECT_EQ(A, B);
  EXPECT_EQ(Copy->GetKind(), Ref->GetKind());
}

INSTANTIATE_TEST_SUITE_P(Projections, TProjectionTest, ::testing::ValuesIn(ProjectionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TGeodeticRefRD, PlacesTheAmersfoortOriginInWGS84) {
  // The origin of the RD grid, 155 000 / 463 000, lies at 52.15517440°N 5.38720621°E in ETRS89
  // (the reference point of the published RD-ETRS89 approximation formulas). The datum step
  // (EPSG 4833) is good to about a metre, and ETRS89 and WGS 84 differ by well under one.
  IKvError* Error = nullptr;
  const TRefPtr Ref(GeodeticRefInitRD(Error));
  ASSERT_TRUE(Ref);
  TGeoMapPoint P;
  ASSERT_TRUE(Ref->GeoToMap({52.15517440 * Rad, 5.38720621 * Rad}, P));
  EXPECT_NEAR(P.X, 155000, 1.0) << P.X;
  EXPECT_NEAR(P.Y, 463000, 1.0) << P.Y;
  EXPECT_EQ(Ref->GetDatum(), nullptr);
}

TEST(TGeodeticRef, KeepsItsParametersAndDatum) {
  IKvError* Error = nullptr;
  const TGeodeticDatum& ED50 = *GeodeticsGetGlobals().DatumTable.FindDatum("EUR");
  const TRefPtr Ref(GeodeticRefInitLambertConformalConic(40 * Rad, 50 * Rad, 45 * Rad, 370 * Rad, ED50, Error));
  ASSERT_TRUE(Ref);
  EXPECT_EQ(Ref->GetParams().Lat1, 40 * Rad);
  EXPECT_EQ(Ref->GetParams().Lat2, 50 * Rad);
  EXPECT_EQ(Ref->GetParams().Lat0, 45 * Rad);
  EXPECT_NEAR(Ref->GetParams().Long0, 10 * Rad, 1e-15);  // reduced
  EXPECT_EQ(Ref->GetParams().K0, 1.0);
  ASSERT_NE(Ref->GetDatum(), nullptr);
  EXPECT_EQ(Ref->GetDatum()->Code, "EUR");
  // The datum matters: the same position lands about a hundred metres apart on WGS 84.
  const TRefPtr Wgs(GeodeticRefInitLambertConformalConic(40 * Rad, 50 * Rad, 45 * Rad, 10 * Rad,
                                                         GeodeticsGetGlobals().DefaultDatum, Error));
  TGeoMapPoint A, B;
  ASSERT_TRUE(Ref->GeoToMap({47 * Rad, 8 * Rad}, A));
  ASSERT_TRUE(Wgs->GeoToMap({47 * Rad, 8 * Rad}, B));
  EXPECT_GT(std::hypot(A.X - B.X, A.Y - B.Y), 50);
  EXPECT_LT(std::hypot(A.X - B.X, A.Y - B.Y), 300);
  // There and back on a real datum stays within a millimetre (3e-10 rad is 2 mm).
  TGeoPoint Back;
  ASSERT_TRUE(Ref->MapToGeo(A, Back));
  EXPECT_NEAR(Back.Latitude, 47 * Rad, 3e-10);
  EXPECT_NEAR(Back.Longitude, 8 * Rad, 3e-10);
}

TEST(TGeodeticRef, ShiftDatumMovesThePosition) {
  // A chart that says its coordinates lie 0.1' south and 0.2' east of WGS 84 ones.
  IKvError* Error = nullptr;
  const auto Shift = GeodeticDatumCreateShift(-0.1 / 60 * Rad, 0.2 / 60 * Rad, Error);
  ASSERT_TRUE(Shift);
  const TRefPtr Ref(GeodeticRefInitMercator(0, *Shift, Error));
  ASSERT_TRUE(Ref);
  const TGeoPoint Wgs{50 * Rad, 1 * Rad};
  TGeoMapPoint A, B;
  ASSERT_TRUE(Ref->GeoToMap(Wgs, A));
  ASSERT_TRUE(Ref->DatumToMap({Wgs.Latitude + 0.1 / 60 * Rad, Wgs.Longitude - 0.2 / 60 * Rad}, B));
  EXPECT_NEAR(A.X, B.X, 1e-6);
  EXPECT_NEAR(A.Y, B.Y, 1e-6);
  TGeoPoint Back;
  ASSERT_TRUE(Ref->MapToGeo(A, Back));
  EXPECT_NEAR(Back.Latitude, Wgs.Latitude, 1e-13);
  EXPECT_NEAR(Back.Longitude, Wgs.Longitude, 1e-13);
  // A hand-made shift beyond any real one is refused.
  TGeodeticDatum Wild = *Shift;
  Wild.ShiftLat = 0.5;
  EXPECT_FALSE(TRefPtr(GeodeticRefInitMercator(0, Wild, Error)));
}

TEST(TGeodeticRef, ScaleOfThePolarStereographicParallel) {
  IKvError* Error = nullptr;
  const TGeodeticDatum& Wgs = GeodeticsGetGlobals().DefaultDatum;
  const TRefPtr One(GeodeticRefInitPolarStereographic(1, -71 * Rad, 70 * Rad, Wgs, Error));
  const TRefPtr Half(GeodeticRefInitPolarStereographic(0.5, -71 * Rad, 70 * Rad, Wgs, Error));
  ASSERT_TRUE(One && Half);
  TGeoMapPoint A, B;
  ASSERT_TRUE(One->GeoToMap({-75 * Rad, 120 * Rad}, A));
  ASSERT_TRUE(Half->GeoToMap({-75 * Rad, 120 * Rad}, B));
  EXPECT_NEAR(B.X, A.X / 2, 1e-6);
  EXPECT_NEAR(B.Y, A.Y / 2, 1e-6);
}

struct TBadRefCase {
  const char* Name;
  std::function<IGeodeticRef*(IKvError*&)> Make;
};

const TGeodeticDatum& Wgs84() { return GeodeticsGetGlobals().DefaultDatum; }

const TBadRefCase BadRefCases[] = {
    {"ZeroScale", [](IKvError*& E) { return GeodeticRefInitTransverseMercator(0, 0, 0, Wgs84(), E); }},
    {"LatitudeBeyondNinety", [](IKvError*& E) { return GeodeticRefInitOrthographic(100 * Rad, 0, Wgs84(), E); }},
    {"NotANumber", [](IKvError*& E) { return GeodeticRefInitMercator(NAN, Wgs84(), E); }},
    {"SymmetricParallels",
     [](IKvError*& E) { return GeodeticRefInitLambertConformalConic(30 * Rad, -30 * Rad, 0, 0, Wgs84(), E); }},
    {"PolarWithoutPole", [](IKvError*& E) { return GeodeticRefInitPolarStereographic(1, 0, 0, Wgs84(), E); }},
    {"PlateCarreeAtThePole",
     [](IKvError*& E) { return GeodeticRefInitEquidistantCylindrical(90 * Rad, 0, Wgs84(), E); }},
    {"BadDatum",
     [](IKvError*& E) {
       TGeodeticDatum D = Wgs84();
       D.Ellipsoid.A = 0;
       return GeodeticRefInitMercator(0, D, E);
     }},
    {"HorizontalOffTheEarth",
     [](IKvError*& E) {
       return GeodeticRefInitHorizontal({2.0, 0}, E);
     }},
};

class TBadRefTest : public ::testing::TestWithParam<TBadRefCase> {};

TEST_P(TBadRefTest, GivesNoReferenceAndSaysWhy) {
  IKvError* Error = nullptr;
  const TRefPtr Ref(GetParam().Make(Error));
  EXPECT_FALSE(Ref);
  ASSERT_NE(Error, nullptr);
  EXPECT_NE(ErrorToStr(Error)->View().find("Cannot set up the"), std::string_view::npos) << ErrorToStr(Error)->View();
}

INSTANTIATE_TEST_SUITE_P(Refusals, TBadRefTest, ::testing::ValuesIn(BadRefCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TGeodeticRef, PointsOutsideTheDomainFail) {
  IKvError* Error = nullptr;
  const TRefPtr Ortho(GeodeticRefInitOrthographic(55 * Rad, 5 * Rad, Wgs84(), Error));
  const TRefPtr Merc(GeodeticRefInitMercator(0, Wgs84(), Error));
  ASSERT_TRUE(Ortho && Merc);
  TGeoMapPoint P{1, 2};
  EXPECT_FALSE(Ortho->GeoToMap({-55 * Rad, -175 * Rad}, P));  // the far side of the globe
  EXPECT_FALSE(Merc->GeoToMap({Pi / 2, 0}, P));
  EXPECT_FALSE(Merc->GeoToMap({NAN, 0}, P));
  EXPECT_EQ(P, (TGeoMapPoint{1, 2}));
  TGeoPoint G{3, 4};
  EXPECT_FALSE(Ortho->MapToGeo({1e8, 1e8}, G));  // off the disc
  EXPECT_EQ(G, (TGeoPoint{3, 4}));
}

TEST(TGeodeticRef, UsableFromSeveralThreadsAtOnce) {
  IKvError* Error = nullptr;
  const TRefPtr Ref(
      GeodeticRefInitTransverseMercator(0.9996, 0, 3 * Rad, *GeodeticsGetGlobals().DatumTable.FindDatum("OGB"), Error));
  ASSERT_TRUE(Ref);
  auto Run = [&Ref](std::vector<TGeoMapPoint>& Out) {
    for (int I = 0; I < 2000; ++I) {
      TGeoMapPoint P;
      Ref->GeoToMap({(50 + I * 0.001) * Rad, (2 + I * 0.001) * Rad}, P);
      Out.push_back(P);
    }
  };
  std::vector<TGeoMapPoint> Single;
  Run(Single);
  std::vector<std::vector<TGeoMapPoint>> Results(4);
  std::vector<std::thread> Threads;
  for (auto& R : Results) Threads.emplace_back(Run, std::ref(R));
  for (auto& T : Threads) T.join();
  for (const auto& R : Results) EXPECT_EQ(R, Single);
}

TEST(THorizontalFrame, GivesNorthEastUpAndBack) {
  const TGeoPoint Origin{52.1 * Rad, 4.3 * Rad};
  IKvError* Error = nullptr;
  const TRefPtr Frame(GeodeticRefInitHorizontal(Origin, Error));
  ASSERT_TRUE(Frame);
  EXPECT_EQ(Frame->GetKind(), TGeoRefKind::Horizontal);
  // 1000 m due north, then 1000 m due east: the north component comes first.
  const auto North = GeodesicDirect(Origin, 0, 1000);
  const auto East = GeodesicDirect(Origin, Pi / 2, 1000);
  TGeoHorPoint H;
  ASSERT_TRUE(GeoWGS84ToHor3(*Frame, North->Position, 0, H));
  EXPECT_NEAR(H.North, 1000, 0.01);
  EXPECT_NEAR(H.East, 0, 1e-6);
  EXPECT_NEAR(H.Up, -1000.0 * 1000 / (2 * 6.38e6), 0.005);
  ASSERT_TRUE(GeoWGS84ToHor3(*Frame, East->Position, 10, H));
  EXPECT_NEAR(H.North, 0, 0.01);
  EXPECT_NEAR(H.East, 1000, 0.01);
  EXPECT_NEAR(H.Up, 10 - 1000.0 * 1000 / (2 * 6.38e6), 0.005);
  TGeoPoint Back;
  double Height = 0;
  ASSERT_TRUE(HorToGeoWGS84(*Frame, H, Back, &Height));
  EXPECT_NEAR(Back.Latitude, East->Position.Latitude, 1e-12);
  EXPECT_NEAR(Back.Longitude, East->Position.Longitude, 1e-12);
  EXPECT_NEAR(Height, 10, 1e-6);
  // Its map point is (east, north) on the tangent plane.
  TGeoMapPoint P;
  ASSERT_TRUE(Frame->GeoToMap(North->Position, P));
  EXPECT_NEAR(P.X, 0, 1e-6);
  EXPECT_NEAR(P.Y, 1000, 0.01);
}

TEST(THorizontalFrame, OnlyForHorizontalReferences) {
  IKvError* Error = nullptr;
  const TRefPtr Merc(GeodeticRefInitMercator(0, Wgs84(), Error));
  TGeoHorPoint H{1, 2, 3};
  EXPECT_FALSE(GeoWGS84ToHor3(*Merc, {0.9, 0.1}, 0, H));
  EXPECT_EQ(H, (TGeoHorPoint{1, 2, 3}));
  TGeoPoint P;
  EXPECT_FALSE(HorToGeoWGS84(*Merc, H, P));
}

}  // namespace
