// Geodesics, rhumb lines, local offsets and datum conversions of the engine.

#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/geo/KvGeodesic.h>

#include <proj.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;

double Dms(double D, double M, double S) { return (D + M / 60 + S / 3600) * Rad; }

// Courses as the engine gives them: [0, 2π).
double Course(double AzimuthDegrees) {
  double C = std::fmod(AzimuthDegrees, 360.0);
  if (C < 0) C += 360.0;
  return C * Rad;
}

double Longitude(double Degrees) { return std::remainder(Degrees, 360.0) * Rad; }

struct TGeodesicCase {
  double Lat1, Lon1, Azi1, Lat2, Lon2, Azi2, S12;
};

// The first five rows of the test cases of GeographicLib's own test suite (geodtest.c and its
// ports), drawn from GeodTest.dat (https://geographiclib.sourceforge.io/C++/doc/geodesic.html
// #testgeod): WGS 84, degrees and metres, exact to the last digit given.
const TGeodesicCase GeodTest[] = {
    {35.60777, -139.44815, 111.098748429560326, -11.17491, -69.95921, 129.289270889708762, 8935244.5604818305},
    {55.52454, 106.05087, 22.020059880982801, 77.03196, 197.18234, 109.112041110671519, 4105086.1713924406},
    {-21.97856, 142.59065, -32.44456876433189, 41.84138, 98.56635, -41.84359951440466, 8394328.894657671},
    {-66.99028, 112.2363, 173.73491240878403, -12.70631, 285.90344, 2.512956620913668, 11150344.2312080241},
    {-17.42761, 173.34268, -159.033557661192928, -15.84784, 5.93557, -20.787484651536988, 16076603.1631180673},
};

TEST(TGeodesic, InverseMatchesGeodTest) {
  for (const TGeodesicCase& C : GeodTest) {
    const auto R = GeodesicInverse({C.Lat1 * Rad, C.Lon1 * Rad}, {C.Lat2 * Rad, C.Lon2 * Rad});
    ASSERT_TRUE(R);
    EXPECT_NEAR(R->Distance, C.S12, 1e-6) << C.Lat1;
    EXPECT_NEAR(R->Course1, Course(C.Azi1), 1e-11) << C.Lat1;
    EXPECT_NEAR(R->Course2, Course(C.Azi2), 1e-11) << C.Lat1;
    EXPECT_NEAR(DistAlongGreatCircle({C.Lat1 * Rad, C.Lon1 * Rad}, {C.Lat2 * Rad, C.Lon2 * Rad}), C.S12, 1e-6);
  }
}

TEST(TGeodesic, DirectMatchesGeodTest) {
  for (const TGeodesicCase& C : GeodTest) {
    const auto R = GeodesicDirect({C.Lat1 * Rad, C.Lon1 * Rad}, C.Azi1 * Rad, C.S12);
    ASSERT_TRUE(R);
    EXPECT_NEAR(R->Position.Latitude, C.Lat2 * Rad, 1e-12) << C.Lat1;
    EXPECT_NEAR(R->Position.Longitude, Longitude(C.Lon2), 1e-12) << C.Lat1;
    EXPECT_NEAR(R->Course2, Course(C.Azi2), 1e-11) << C.Lat1;
  }
}

TEST(TGeodesic, EdgesAndRefusals) {
  const TGeoPoint P{52 * Rad, 4 * Rad};
  const auto Same = GeodesicInverse(P, P);
  ASSERT_TRUE(Same);
  EXPECT_EQ(Same->Distance, 0.0);
  EXPECT_FALSE(GeodesicInverse({2.0, 0}, P));  // latitude beyond 90°
  EXPECT_FALSE(GeodesicInverse({NAN, 0}, P));
  EXPECT_FALSE(GeodesicDirect(P, INFINITY, 10));
  EXPECT_TRUE(std::isnan(DistAlongGreatCircle({-2.0, 0}, P)));
  // Backwards along a course ends where forwards along the opposite course ends.
  const auto Back = GeodesicDirect(P, 0.3, -5000);
  const auto Opposite = GeodesicDirect(P, 0.3 + Pi, 5000);
  ASSERT_TRUE(Back && Opposite);
  EXPECT_NEAR(Back->Position.Latitude, Opposite->Position.Latitude, 1e-13);
  EXPECT_NEAR(Back->Position.Longitude, Opposite->Position.Longitude, 1e-13);
}

// Hand-checked rhumb lines on WGS 84, computed apart from GeographicLib: the course is
// atan2(Δλ, Δψ) with ψ the isometric latitude atanh(sin φ) − e·atanh(e·sin φ), and the distance the
// difference of meridian arcs (integrated numerically) divided by cos(course). Along the equator a
// degree of longitude is a·π/180.
struct TRhumbCase {
  const char* Name;
  double Lat1, Lon1, Lat2, Lon2;
  double Distance;
  double Azimuth;
};

const TRhumbCase RhumbCases[] = {
    {"NewYorkToLondon", 40.6, -73.8, 51.6, -0.5, 5771083.3833, 77.7683897103},
    {"AlongTheEquator", 0, 0, 0, 1, 111319.490793, 90},
    {"AlongAMeridian", 0, 5, 1, 5, 110574.388558, 0},
    {"SouthWest", 1, 5, 0, 5, 110574.388558, 180},
};

TEST(TRhumb, InverseAndDirectMatchHandCheckedValues) {
  for (const TRhumbCase& C : RhumbCases) {
    const TGeoPoint P1{C.Lat1 * Rad, C.Lon1 * Rad};
    const TGeoPoint P2{C.Lat2 * Rad, C.Lon2 * Rad};
    const auto R = RhumbInverse(P1, P2);
    ASSERT_TRUE(R) << C.Name;
    EXPECT_NEAR(R->Distance, C.Distance, 1e-3) << C.Name;
    EXPECT_NEAR(R->Course1, C.Azimuth * Rad, 1e-10) << C.Name;
    EXPECT_EQ(R->Course1, R->Course2) << C.Name;
    const auto D = RhumbDirect(P1, C.Azimuth * Rad, C.Distance);
    ASSERT_TRUE(D) << C.Name;
    EXPECT_NEAR(D->Position.Latitude, P2.Latitude, 1e-10) << C.Name;
    EXPECT_NEAR(D->Position.Longitude, P2.Longitude, 1e-10) << C.Name;
  }
}

TEST(TRhumb, PolesHaveNoCourse) {
  const TGeoPoint P{50 * Rad, 4 * Rad};
  EXPECT_FALSE(RhumbInverse(P, {Pi / 2, 10 * Rad}));
  EXPECT_FALSE(RhumbDirect(P, 0, 10'000'000));         // runs into the pole
  EXPECT_FALSE(RhumbDirect(P, 45 * Rad, 10'000'000));  // spirals into it
  EXPECT_TRUE(RhumbInverse(P, P));
}

TEST(TGeoWGS84ToHor2, GivesNorthAndEastInMetres) {
  const TGeoPoint Anchor{52 * Rad, 4 * Rad};
  for (double CourseDeg : {0.0, 30.0, 90.0, 200.0}) {
    const auto Boat = GeodesicDirect(Anchor, CourseDeg * Rad, 100);
    ASSERT_TRUE(Boat);
    const auto Offset = GeoWGS84ToHor2(Anchor, Boat->Position);
    ASSERT_TRUE(Offset);
    EXPECT_NEAR(std::hypot(Offset->North, Offset->East), 100, 1e-3) << CourseDeg;
    EXPECT_NEAR(std::atan2(Offset->East, Offset->North), std::remainder(CourseDeg, 360.0) * Rad, 1e-6) << CourseDeg;
    // The tangent plane leaves the curved earth by d²/2R: 0.8 mm at 100 m.
    EXPECT_NEAR(Offset->Up, -100.0 * 100.0 / (2 * 6.39e6), 1e-4) << CourseDeg;
  }
  EXPECT_FALSE(GeoWGS84ToHor2(Anchor, {NAN, 0}));
}

TEST(TGeodeticDatum, ConvertsTheEpsgGeocentricTranslationExample) {
  // IOGP Guidance Note 7-2, method 9603 (geocentric translations): a North Sea point in WGS 84 at
  // 53°48'33.820"N, 2°07'46.380"E (h 73 m), with the shift WGS 84 to ED50 of +84.87, +96.49,
  // +116.95 m, is 53°48'36.565"N, 2°07'51.477"E in ED50 (International 1924). Our datums hold the
  // shift to WGS 84, the opposite one. The height is taken as 0 here; that moves the result by
  // about a millimetre.
  IKvError* Error = nullptr;
  const TGeoEllipsoid& Intl = *GeodeticsGetGlobals().DatumTable.FindEllipsoid("IN");
  const auto ED50 = GeodeticDatumCreate(Intl, -84.87, -96.49, -116.95, 0, 0, 0, 0, Error);
  ASSERT_TRUE(ED50);
  const TGeoPoint Wgs{Dms(53, 48, 33.820), Dms(2, 7, 46.380)};
  TGeoPoint Result;
  ASSERT_TRUE(GeodeticDatumTransform2(Wgs, GeodeticsGetGlobals().DefaultDatum, *ED50, Result, Error));
  const double Second = Rad / 3600;
  EXPECT_NEAR(Result.Latitude, Dms(53, 48, 36.565), 0.001 * Second);
  EXPECT_NEAR(Result.Longitude, Dms(2, 7, 51.477), 0.001 * Second);
  // And back, within the millimetre that the dropped height (about -45 m in ED50) costs.
  TGeoPoint Back;
  ASSERT_TRUE(GeodeticDatumTransform2(Result, *ED50, GeodeticsGetGlobals().DefaultDatum, Back, Error));
  EXPECT_NEAR(Back.Latitude, Wgs.Latitude, 3e-10);
  EXPECT_NEAR(Back.Longitude, Wgs.Longitude, 3e-10);
}

// Each named datum converts as PROJ converts with the EPSG transformation it was taken from:
// PROJ reads the parameters from its own EPSG database, in their original sign convention and
// units, so this also checks the conversions made when typing them in.
struct TDatumSource {
  const char* Code;
  const char* Operation;  // code of the EPSG transformation to WGS 84
};

const TDatumSource DatumSources[] = {
    {"WGC", "1237"}, {"EUR", "1133"}, {"ETR", "1149"}, {"OGB", "1314"}, {"IRL", "1641"}, {"AMF", "4833"},
    {"MOD", "1169"}, {"SPK", "1267"}, {"NAS", "1173"}, {"NAR", "1188"}, {"SAN", "1864"}, {"PRP", "1201"},
    {"ARF", "1113"}, {"TOY", "1231"}, {"AUA", "1108"}, {"AUG", "1109"}, {"GDA", "1150"}, {"GEO", "1564"},
};

TEST(TGeodeticDatum, TableAgreesWithProjEpsgDatabase) {
  PJ_CONTEXT* Ctx = proj_context_create();
  const TGeoDatumTable& Table = GeodeticsGetGlobals().DatumTable;
  ASSERT_EQ(std::size(DatumSources) + 1, Table.Datums().size()) << "every datum but WGS 84 has a source";
  for (const TDatumSource& S : DatumSources) {
    const TGeodeticDatum* D = Table.FindDatum(S.Code);
    ASSERT_NE(D, nullptr) << S.Code;
    PJ* Op = proj_create_from_database(Ctx, "EPSG", S.Operation, PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr);
    ASSERT_NE(Op, nullptr) << S.Operation;
    for (const TGeoPoint& P : {TGeoPoint{52 * Rad, 5 * Rad}, TGeoPoint{-35 * Rad, 140 * Rad}}) {
      // EPSG operations take latitude, longitude in degrees.
      const PJ_COORD Out = proj_trans(Op, PJ_FWD, proj_coord(P.Latitude / Rad, P.Longitude / Rad, 0, 0));
      TGeoPoint Ours;
      IKvError* Error = nullptr;
      ASSERT_TRUE(GeodeticDatumTransform2(P, *D, GeodeticsGetGlobals().DefaultDatum, Ours, Error)) << S.Code;
      EXPECT_NEAR(Ours.Latitude / Rad, Out.v[0], 1e-9) << S.Code;
      EXPECT_NEAR(Ours.Longitude / Rad, Out.v[1], 1e-9) << S.Code;
    }
    proj_destroy(Op);
  }
  proj_context_destroy(Ctx);
}

TEST(TGeodeticDatum, TableAndGlobals) {
  const TGeodeticGlobals& G = GeodeticsGetGlobals();
  EXPECT_EQ(G.DefaultDatum.Code, "WGE");
  EXPECT_EQ(&G.AltDatum, &G.DefaultDatum);
  EXPECT_EQ(G.WGS84Ellipsoid.A, 6378137.0);
  EXPECT_EQ(G.WGS84Ellipsoid.FInv, 298.257223563);
  EXPECT_EQ(G.DatumTable.FindDatum("wge"), &G.DefaultDatum);
  EXPECT_EQ(G.DatumTable.FindDatum("XYZ"), nullptr);
  std::set<std::string> Codes;
  for (const TGeodeticDatum& D : G.DatumTable.Datums()) {
    EXPECT_TRUE(Codes.insert(D.Code).second) << "duplicate " << D.Code;
    EXPECT_EQ(D.Kind, TGeoDatumKind::Named);
    EXPECT_FALSE(D.HasOwnParameters());
    EXPECT_GT(D.Ellipsoid.A, 6e6) << D.Code << " has no ellipsoid";
    EXPECT_FALSE(D.Name.empty());
  }
  EXPECT_EQ(G.DatumTable.GetCount(GeoTableKindDatum), static_cast<int32_t>(G.DatumTable.Datums().size()));
  EXPECT_EQ(G.DatumTable.GetCount(GeoTableKindEllipsoid), static_cast<int32_t>(G.DatumTable.Ellipsoids().size()));
  EXPECT_EQ(G.DatumTable.GetCount(2), 0);
  EXPECT_EQ(G.DatumTable.GetName(GeoTableKindDatum, 0), "World Geodetic System 1984");
  EXPECT_EQ(G.DatumTable.GetName(GeoTableKindDatum, 1000), "");
}

TEST(TGeodeticDatum, ShiftDatumAddsItsOffsets) {
  IKvError* Error = nullptr;
  const auto Shift = GeodeticDatumCreateShift(1e-5, -2e-5, Error);
  ASSERT_TRUE(Shift);
  EXPECT_EQ(Shift->Kind, TGeoDatumKind::Shift);
  const TGeoPoint Wgs{0.9, 0.1};
  TGeoPoint Local;
  ASSERT_TRUE(GeodeticDatumTransform2(Wgs, GeodeticsGetGlobals().DefaultDatum, *Shift, Local, Error));
  EXPECT_DOUBLE_EQ(Local.Latitude, 0.9 - 1e-5);
  EXPECT_DOUBLE_EQ(Local.Longitude, 0.1 + 2e-5);
  // From a shift datum into a named one goes through WGS 84.
  TGeoPoint ViaShift, Direct;
  const TGeodeticDatum& ED50 = *GeodeticsGetGlobals().DatumTable.FindDatum("EUR");
  ASSERT_TRUE(GeodeticDatumTransform2(Local, *Shift, ED50, ViaShift, Error));
  ASSERT_TRUE(GeodeticDatumTransform2(Wgs, GeodeticsGetGlobals().DefaultDatum, ED50, Direct, Error));
  EXPECT_NEAR(ViaShift.Latitude, Direct.Latitude, 1e-15);
  EXPECT_NEAR(ViaShift.Longitude, Direct.Longitude, 1e-15);
}

TEST(TGeodeticDatum, RefusesBadInput) {
  IKvError* Error = nullptr;
  TGeoPoint Result{1, 2};
  EXPECT_FALSE(GeodeticDatumTransform2({2.0, 0}, GeodeticsGetGlobals().DefaultDatum,
                                       *GeodeticsGetGlobals().DatumTable.FindDatum("EUR"), Result, Error));
  ASSERT_NE(Error, nullptr);
  EXPECT_NE(ErrorToStr(Error)->View().find("not a valid latitude"), std::string_view::npos);
  EXPECT_EQ(Result, (TGeoPoint{1, 2}));

  Error = nullptr;
  EXPECT_FALSE(GeodeticEllipsoidCreate(0, 298, Error));
  EXPECT_NE(Error, nullptr);
  EXPECT_FALSE(GeodeticEllipsoidCreate(6378137, 2, Error));
  EXPECT_FALSE(GeodeticEllipsoidCreate(NAN, 298, Error));
  const auto Sphere = GeodeticEllipsoidCreate(6371000, 0, Error);
  ASSERT_TRUE(Sphere);
  EXPECT_FALSE(GeodeticDatumCreate(*Sphere, 20000, 0, 0, 0, 0, 0, 0, Error));
  EXPECT_FALSE(GeodeticDatumCreate(*Sphere, 0, 0, 0, 0, 0, 0, NAN, Error));
  EXPECT_FALSE(GeodeticDatumCreateShift(0.1, 0, Error));
  const auto Params = GeodeticDatumCreate(*Sphere, 100, 0, 0, 1, 0, 0, 2, Error);
  ASSERT_TRUE(Params);
  EXPECT_TRUE(Params->HasOwnParameters());
  EXPECT_EQ(Params->Code, "");
}

TEST(TGeodeticDatum, SameDatumLeavesThePositionAlone) {
  IKvError* Error = nullptr;
  const TGeodeticDatum& ED50 = *GeodeticsGetGlobals().DatumTable.FindDatum("EUR");
  const TGeoPoint P{0.91, 0.07};
  TGeoPoint R;
  ASSERT_TRUE(GeodeticDatumTransform2(P, ED50, ED50, R, Error));
  EXPECT_EQ(R, P);
}

}  // namespace
