// A chart view's calibration block in the settings store.

#include <core/Harvex4Registry.h>

#include <core/AppReg.h>

#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QStringList>

#include <functional>
#include <ostream>
#include <numbers>
#include <string>

namespace {

using namespace Qt::Literals::StringLiterals;

// Rad turns degrees into radians, so 50 * Rad is about 0.8727; the projection setups below take
// their angles in radians.
constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;
// CalKey is a subkey of View, so the block can be written or cleared without touching the values
// stored directly under View.
const QString View = u"ViewerMain"_s;
const QString CalKey = u"ViewerMain\\Calibration"_s;

using TCalPtr = TKvPtr<IGeodeticCalibration>;
using TRefPtr = TKvPtr<IGeodeticRef>;

IAppRegistry* Reg() { return GetAppReg(); }

QString ErrorText(const IKvError* Error) {
  if (!Error) return u"<none>"_s;
  const std::string_view Text = ErrorToStr(Error)->View();
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Looks up a named datum in the global datum table; the cases here use the codes "EUR", "WGE" and
// "OGB".
const TGeodeticDatum& Datum(const char* Code) { return *GeodeticsGetGlobals().DatumTable.FindDatum(Code); }

// Builds a datum from an explicit ellipsoid and seven transform values instead of a table code, so
// the block must store all of them (NineValues). Each call builds equal values, so a later call
// can serve as the reference when checking what was read back.
TGeodeticDatum OwnDatum() {
  IKvError* E = nullptr;
  const auto Ell = GeodeticEllipsoidCreate(6378388.0, 297.0, E);
  return *GeodeticDatumCreate(*Ell, -87.5, -98.25, -121.125, 0.5, -0.25, 1.5, 2.75, E);
}

// A datum given only as a latitude/longitude shift; its block stores DatumShiftLat and
// DatumShiftLon after DatumCode.
TGeodeticDatum ShiftDatum() {
  IKvError* E = nullptr;
  return *GeodeticDatumCreateShift(0.00001, -0.00002, E);
}

struct TStoreCase {
  const char* Name;
  // Receives the error out-parameter, so a failed setup can print its reason.
  std::function<IGeodeticRef*(IKvError*&)> Make;
  double Lat, Lon;           // degrees, the view's top-left corner
  QStringList StoredParams;  // the projection's values, in their order
  QStringList DatumValues;   // the datum's values besides DatumCode; "-" for none at all
};

// The order matters: ValueNames results are compared by list equality, so these names must come in
// the order the block stores them.
const QStringList NineValues = {u"DatumdX"_s, u"DatumdY"_s,    u"DatumdZ"_s,    u"DatumRx"_s,      u"DatumRy"_s,
                                u"DatumRz"_s, u"DatumScale"_s, u"EllipsoidA"_s, u"EllipsoidFInv"_s};

// One case per projection. RD stores no datum at all ("-"). Cases using a table datum expect
// DatumCode alone, because an empty DatumValues still adds DatumCode.
const TStoreCase StoreCases[] = {
    {"EquidistantCylindrical",
     [](IKvError*& E) { return GeodeticRefInitEquidistantCylindrical(50 * Rad, 4 * Rad, Datum("EUR"), E); },
     51,
     3,
     {u"Lat1"_s, u"Long0"_s},
     {}},
    {"Mercator", [](IKvError*& E) { return GeodeticRefInitMercator(0, Datum("WGE"), E); }, 53, 4, {u"Long0"_s}, {}},
    {"TransverseMercator",
     [](IKvError*& E) { return GeodeticRefInitTransverseMercator(0.9996012717, 49 * Rad, -2 * Rad, Datum("OGB"), E); },
     50,
     -1,
     {u"k0"_s, u"Lat0"_s, u"Long0"_s},
     {}},
    {"RD", [](IKvError*& E) { return GeodeticRefInitRD(E); }, 52.5, 5, {}, {u"-"_s}},
    {"LambertConformalConic",
     [](IKvError*& E) {
       // OwnDatum is not a table entry, so this case's block holds DatumCode followed by all nine
       // datum values.
       return GeodeticRefInitLambertConformalConic(40 * Rad, 50 * Rad, 45 * Rad, 10 * Rad, OwnDatum(), E);
     },
     47,
     9,
     {u"Lat1"_s, u"Lat2"_s, u"Lat0"_s, u"Long0"_s},
     NineValues},
    {"Orthographic",
     [](IKvError*& E) { return GeodeticRefInitOrthographic(55 * Rad, 5 * Rad, Datum("WGE"), E); },
     56,
     6,
     {u"Lat1"_s, u"Long0"_s},
     {}},
    {"ObliqueStereographic",
     [](IKvError*& E) { return GeodeticRefInitObliqueStereographic(0.9999, 60 * Rad, 20 * Rad, ShiftDatum(), E); },
     60.5,
     19,
     {u"k0"_s, u"Lat1"_s, u"Long0"_s},
     {u"DatumShiftLat"_s, u"DatumShiftLon"_s}},
    {"PolarStereographic",
     [](IKvError*& E) { return GeodeticRefInitPolarStereographic(1, -71 * Rad, 70 * Rad, Datum("WGE"), E); },
     -70,
     72,
     {u"k0"_s, u"Lat1"_s, u"Long0"_s},
     {}},
};

// An 800 x 600 view of about 20 m per pixel, turned a little (a map of equal scale both ways, so
// that two of its points fix it as well as three), with its top-left corner
// at (Lat, Lon).
TCalPtr MakeCalibration(const IGeodeticRef& Ref, double Lat, double Lon, int Points = 3) {
  TGeoMapPoint O;
  EXPECT_TRUE(Ref.GeoToMap({Lat * Rad, Lon * Rad}, O));
  // Each unit step in X adds 20 to the map X and 2 to the map Y; each step in Y adds 2 to X and
  // subtracts 20 from Y, because pixel rows grow downward. For pixel (10, 20) this gives O + (240,
  // -380).
  const auto Map = [&](double X, double Y) { return TGeoMapPoint{O.X + 20 * X + 2 * Y, O.Y + 2 * X - 20 * Y}; };
  TCalPtr Cal(GeodeticCalibrationCreate());
  IKvError* E = nullptr;
  // The three pixels are not on one line; the two-point form uses opposite corners of the view
  // instead.
  const bool Ok = Points == 3 ? Cal->SetFrom3Points({10, 20}, {790, 30}, {400, 580}, Map(10, 20), Map(790, 30),
                                                    Map(400, 580), 800, 600, Ref, E)
                              : Cal->SetFrom2Points({10, 20}, {790, 580}, Map(10, 20), Map(790, 580), 800, 600, Ref, E);
  EXPECT_TRUE(Ok) << ErrorText(E).toStdString();
  return Cal;
}

// The tests compare this list with the names in the order they were written, so both its contents
// and its order are checked.
QStringList ValueNames(const QString& Key) {
  QStringList Names;
  IKvError* E = nullptr;
  AppRegGetValueNames(Reg(), 1, Key, Names, E);
  return Names;
}

// Lets gtest show a case by its name rather than by its bytes.
void PrintTo(const TStoreCase& C, std::ostream* Out) { *Out << C.Name; }

class TCalibrationStoreTest : public TKvLibTest, public ::testing::WithParamInterface<TStoreCase> {};

// Every projection code: the block holds exactly its values, and reads back as the same view.
TEST_P(TCalibrationStoreTest, WritesItsValuesAndReadsBackTheSameView) {
  const TStoreCase& C = GetParam();
  IKvError* E = nullptr;
  const TRefPtr Ref(C.Make(E));
  ASSERT_TRUE(Ref) << ErrorText(E).toStdString();
  const TCalPtr Cal = MakeCalibration(*Ref, C.Lat, C.Lon);
  // The expected list below is the shared header, then the projection's own values, then the datum
  // values.
  ASSERT_TRUE(WriteChartCalibration(CalKey, Cal.get()));

  QStringList Expected = {u"Calibration"_s, u"CalPointCount"_s, u"Pix1X"_s,   u"Pix1Y"_s,   u"Pix2X"_s,
                          u"Pix2Y"_s,       u"Pix3X"_s,         u"Pix3Y"_s,   u"Width"_s,   u"Height"_s,
                          u"Coord1X"_s,     u"Coord1Y"_s,       u"Coord2X"_s, u"Coord2Y"_s, u"Coord3X"_s,
                          u"Coord3Y"_s,     u"CoordSystem"_s};
  Expected += C.StoredParams;
  if (C.DatumValues != QStringList{u"-"_s}) Expected += QStringList{u"DatumCode"_s} + C.DatumValues;
  EXPECT_EQ(ValueNames(CalKey), Expected);
  // CoordSystem holds the reference kind as an integer; -1 is returned only if the value is
  // missing.
  EXPECT_EQ(AppRegReadIntegerDef(Reg(), 1, CalKey, u"CoordSystem"_s, -1), static_cast<int>(Ref->GetKind()));

  const TCalPtr Read(GeodeticCalibrationCreate());
  QString Reason;
  ASSERT_TRUE(ReadChartCalibration(CalKey, *Read, 800, 600, &Reason)) << Reason.toStdString();
  EXPECT_EQ(Read->GetGeoReference()->GetKind(), Ref->GetKind());
  // The two corners and an inner pixel must agree to 1e-12, so every stored value has to keep its
  // full precision.
  for (const TGeoPixel P : {TGeoPixel{0, 0}, TGeoPixel{799, 599}, TGeoPixel{123, 456}}) {
    TGeoPoint A, B;
    ASSERT_TRUE(Cal->PixelToGeo(P, A));
    ASSERT_TRUE(Read->PixelToGeo(P, B));
    EXPECT_NEAR(A.Latitude, B.Latitude, 1e-12);
    EXPECT_NEAR(A.Longitude, B.Longitude, 1e-12);
  }
}

// Each instantiated test is named after its case.
INSTANTIATE_TEST_SUITE_P(Projections, TCalibrationStoreTest, ::testing::ValuesIn(StoreCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class TCalibrationStore : public TKvLibTest {};

// A table datum is stored as its code alone; a datum built from explicit values is read back as
// kind Params, with values that compare exactly equal.
TEST_F(TCalibrationStore, NamedDatumWritesOnlyItsCode) {
  ASSERT_TRUE(WriteViewDatum(CalKey, Datum("OGB")));
  EXPECT_EQ(ValueNames(CalKey), QStringList{u"DatumCode"_s});
  EXPECT_EQ(AppRegReadStringDef(Reg(), 1, CalKey, u"DatumCode"_s, {}), u"OGB"_s);
  TGeodeticDatum D;
  ASSERT_TRUE(ReadViewDatum(CalKey, D));
  EXPECT_EQ(D.Code, "OGB");

  ASSERT_TRUE(WriteViewDatum(u"Other"_s, OwnDatum()));
  ASSERT_TRUE(ReadViewDatum(u"Other"_s, D));
  const TGeodeticDatum Own = OwnDatum();
  EXPECT_EQ(D.Kind, TGeoDatumKind::Params);
  EXPECT_EQ(D.DZ, Own.DZ);
  EXPECT_EQ(D.Scale, Own.Scale);
  EXPECT_EQ(D.Ellipsoid.FInv, Own.Ellipsoid.FInv);
}

// With two points, CalPointCount is 2 and no third-point values are written.
TEST_F(TCalibrationStore, TwoPointsStoreTwoPoints) {
  IKvError* E = nullptr;
  const TRefPtr Ref(GeodeticRefInitMercator(0, Datum("WGE"), E));
  const TCalPtr Cal = MakeCalibration(*Ref, 53, 4, 2);
  ASSERT_EQ(Cal->GetPointCount(), 2);
  ASSERT_TRUE(WriteChartCalibration(CalKey, Cal.get()));
  EXPECT_EQ(AppRegReadIntegerDef(Reg(), 1, CalKey, u"CalPointCount"_s, 0), 2);
  EXPECT_FALSE(AppRegValueExists(Reg(), 1, CalKey, u"Pix3X"_s));
  EXPECT_FALSE(AppRegValueExists(Reg(), 1, CalKey, u"Coord3Y"_s));
  const TCalPtr Read(GeodeticCalibrationCreate());
  ASSERT_TRUE(ReadChartCalibration(CalKey, *Read, 800, 600));
  TGeoMapPoint A, B;
  ASSERT_TRUE(Cal->PixelToCoord({700, 500}, A));
  ASSERT_TRUE(Read->PixelToCoord({700, 500}, B));
  // The pixel (700, 500) was not one of the two control points, so this checks the whole transform
  // and not just the stored points.
  EXPECT_NEAR(A.X, B.X, 1e-6);
  EXPECT_NEAR(A.Y, B.Y, 1e-6);
}

// The block lives in a key of its own: writing and clearing it leaves the view's settings alone.
TEST_F(TCalibrationStore, WriteAndClearKeepTheViewsOtherSettings) {
  WriteTrackingMode(View, 3);
  WriteGPSPlotPosition(View, 0.25f, 0.75f);
  IKvError* E = nullptr;
  const TRefPtr Ref(GeodeticRefInitMercator(0, Datum("WGE"), E));
  const TCalPtr Cal = MakeCalibration(*Ref, 53, 4);
  ASSERT_TRUE(WriteChartCalibration(CalKey, Cal.get()));
  // Writing a second time must not add values: 19 is the 17 shared names plus Long0 plus DatumCode
  // for Mercator with a table datum.
  ASSERT_TRUE(WriteChartCalibration(CalKey, Cal.get()));
  EXPECT_EQ(ValueNames(CalKey).size(), 19);
  EXPECT_EQ(ReadTrackingMode(View), 3);

  // A null calibration clears every value in the block.
  ASSERT_TRUE(WriteChartCalibration(CalKey, nullptr));
  EXPECT_TRUE(ValueNames(CalKey).isEmpty());
  const TCalPtr Read(GeodeticCalibrationCreate());
  // Reason starts as non-empty to show that a read with nothing stored resets it to empty.
  QString Reason = u"x"_s;
  EXPECT_FALSE(ReadChartCalibration(CalKey, *Read, 800, 600, &Reason));
  EXPECT_EQ(Reason, QString());  // nothing stored is no fault
  EXPECT_EQ(ReadTrackingMode(View), 3);
  EXPECT_EQ(ValueNames(View), (QStringList{u"TrackingMode"_s, u"GPSPlotPositionX"_s, u"GPSPlotPositionY"_s}));

  // An empty key is refused, and the view's settings stay as they were.
  EXPECT_FALSE(WriteChartCalibration(QString(), Cal.get()));
  EXPECT_EQ(ReadTrackingMode(View), 3);
}

// Stored for 800 x 600 and read for 1000 x 700: the top-left corner stays on the same spot of the
// map and every pixel covers the same map distance; the extra pixels show more of the map.
TEST_F(TCalibrationStore, ReadForALargerViewKeepsTopLeftAndScale) {
  IKvError* E = nullptr;
  const TRefPtr Ref(GeodeticRefInitTransverseMercator(0.9996, 0, 3 * Rad, Datum("WGE"), E));
  const TCalPtr Stored = MakeCalibration(*Ref, 54, 4);
  ASSERT_TRUE(WriteChartCalibration(CalKey, Stored.get()));
  const TCalPtr Read(GeodeticCalibrationCreate());
  ASSERT_TRUE(ReadChartCalibration(CalKey, *Read, 1000, 700));
  EXPECT_EQ(Read->GetWidth(), 1000);
  EXPECT_EQ(Read->GetHeight(), 700);
  // Pixel centres sit on whole numbers, so the view's far edge lies half a pixel past the last
  // centre, just as (-0.5, -0.5) is its top-left edge.
  EXPECT_EQ(Read->GetAreaCornerB(), (TGeoPixel{999.5, 699.5}));
  for (const TGeoPixel P : {TGeoPixel{-0.5, -0.5}, TGeoPixel{0, 0}, TGeoPixel{1, 0}, TGeoPixel{0, 1},
                            TGeoPixel{799, 599}, TGeoPixel{999.5, 699.5}}) {
    TGeoMapPoint A, B;
    ASSERT_TRUE(Stored->PixelToCoord(P, A));
    ASSERT_TRUE(Read->PixelToCoord(P, B));
    EXPECT_NEAR(A.X, B.X, 1e-6) << P.X << ", " << P.Y;
    EXPECT_NEAR(A.Y, B.Y, 1e-6) << P.X << ", " << P.Y;
  }
  // Stored again, the block now holds the view's corners at its new size.
  ASSERT_TRUE(WriteChartCalibration(CalKey, Read.get()));
  // Width is now 1000, and the third point's Y is 699.5, the bottom edge of the 700-row view.
  EXPECT_EQ(AppRegReadIntegerDef(Reg(), 1, CalKey, u"Width"_s, 0), 1000);
  EXPECT_EQ(AppRegReadFloatDef(Reg(), 1, CalKey, u"Pix3Y"_s, 0), 699.5);
}

// A reference of a kind the block has no code for leaves no partial block behind.
TEST_F(TCalibrationStore, UnstorableReferenceLeavesNoBlock) {
  IKvError* E = nullptr;
  const TRefPtr Mercator(GeodeticRefInitMercator(0, Datum("WGE"), E));
  // A valid block is written first, so the empty result below shows that the refused write also
  // removed the earlier block.
  ASSERT_TRUE(WriteChartCalibration(CalKey, MakeCalibration(*Mercator, 53, 4).get()));
  // A horizontal frame has no CoordSystem code, so WriteChartCalibration refuses it.
  const TRefPtr Frame(GeodeticRefInitHorizontal({53 * Rad, 4 * Rad}, E));
  TCalPtr Cal(GeodeticCalibrationCreate());
  ASSERT_TRUE(Cal->SetFrom3Points({0, 0}, {100, 0}, {100, 100}, {0, 0}, {100, 0}, {100, -100}, 800, 600, *Frame, E));
  EXPECT_FALSE(WriteChartCalibration(CalKey, Cal.get()));
  EXPECT_TRUE(ValueNames(CalKey).isEmpty());
}

using TSpoil = std::function<void()>;

// These helpers write straight into CalKey, bypassing WriteChartCalibration, so they can plant
// wrong types or values; their errors are ignored.
void Store(const QString& Name, double V) {
  IKvError* E = nullptr;
  AppRegWriteFloat(Reg(), 1, CalKey, Name, V, E);
}
void StoreInt(const QString& Name, int32_t V) {
  IKvError* E = nullptr;
  AppRegWriteInteger(Reg(), 1, CalKey, Name, V, E);
}
void StoreText(const QString& Name, const QString& V) {
  IKvError* E = nullptr;
  AppRegWriteString(Reg(), 1, CalKey, Name, V, E);
}
void Remove(const QString& Name) {
  IKvError* E = nullptr;
  AppRegDeleteValue(Reg(), 1, CalKey, Name, E);
}

struct TSpoilCase {
  const char* Name;
  TSpoil Spoil;
  const char* Expected;  // part of the reason
};
void PrintTo(const TSpoilCase& C, std::ostream* Out) { *Out << C.Name; }

// Each case spoils one part of a valid TransverseMercator block that uses the EUR datum.
const TSpoilCase SpoilCases[] = {
    {"FourPoints", [] { StoreInt(u"CalPointCount"_s, 4); }, "CalPointCount 4 in"},
    {"NoPointCount", [] { Remove(u"CalPointCount"_s); }, "CalPointCount 0 in"},
    {"PointCountNotWhole", [] { Store(u"CalPointCount"_s, 2.6); },
     "\"CalPointCount\" in \"ViewerMain\\Calibration\" is not a whole number: 2.6"},
    {"WidthNotWhole", [] { Store(u"Width"_s, 800.5); },
     "\"Width\" in \"ViewerMain\\Calibration\" is not a whole number"},
    {"CoordSystemMinusOne", [] { StoreInt(u"CoordSystem"_s, -1); }, "CoordSystem -1 in"},
    {"CoordSystemEight", [] { StoreInt(u"CoordSystem"_s, 8); }, "CoordSystem 8 in"},
    {"MissingPixel", [] { Remove(u"Pix2Y"_s); }, "\"Pix2Y\" does not exist"},
    {"CoordAsText", [] { StoreText(u"Coord3X"_s, u"12.5"_s); }, "\"Coord3X\""},
    {"MissingParameter", [] { Remove(u"Lat0"_s); }, "\"Lat0\" does not exist"},
    {"LatitudeBeyondThePole", [] { Store(u"Lat0"_s, 2.0); }, "not in [-90"},
    {"NoWidth", [] { StoreInt(u"Width"_s, 0); }, "view size 0 x 600"},
    {"PointsOnOneLine",
     [] {
       // With pixel 1 still at (10, 20), the points (0, 0), (5, 10) and (10, 20) all lie on y =
       // 2x, so they cannot fix a view.
       Store(u"Pix3X"_s, 0);
       Store(u"Pix3Y"_s, 0);
       Store(u"Pix2X"_s, 5);
       Store(u"Pix2Y"_s, 10);
     },
     "on one line"},
    {"UnknownDatumCode", [] { StoreText(u"DatumCode"_s, u"XYZ"_s); }, "\"XYZ\""},
    {"MissingDatumCode", [] { Remove(u"DatumCode"_s); }, "\"DatumCode\" does not exist"},
    {"DatumWithoutValues", [] { StoreText(u"DatumCode"_s, u""_s); }, "\"DatumdX\" does not exist"},
};

class TSpoiltCalibrationTest : public TKvLibTest, public ::testing::WithParamInterface<TSpoilCase> {};

// A spoilt block gives no calibration, a reason naming the fault, and leaves the target alone.
TEST_P(TSpoiltCalibrationTest, IsRefusedWithItsReason) {
  const TSpoilCase& C = GetParam();
  IKvError* E = nullptr;
  const TRefPtr Ref(GeodeticRefInitTransverseMercator(0.9996, 0, 3 * Rad, Datum("EUR"), E));
  ASSERT_TRUE(WriteChartCalibration(CalKey, MakeCalibration(*Ref, 54, 4).get()));
  C.Spoil();
  const TCalPtr Read(GeodeticCalibrationCreate());
  QString Reason;
  EXPECT_FALSE(ReadChartCalibration(CalKey, *Read, 800, 600, &Reason));
  EXPECT_TRUE(Reason.contains(QLatin1String(C.Expected))) << Reason.toStdString();
  // A freshly created calibration has 0 points, so a count of 0 shows that the refused read left
  // the target unchanged.
  EXPECT_EQ(Read->GetPointCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, TSpoiltCalibrationTest, ::testing::ValuesIn(SpoilCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TCalibrationStore, SpoiltOwnDatumIsRefused) {
  ASSERT_TRUE(WriteViewDatum(CalKey, OwnDatum()));
  // A semi-major axis of 1000 is far too small for the Earth, so the reader refuses the datum.
  Store(u"EllipsoidA"_s, 1000);
  TGeodeticDatum D;
  QString Reason;
  EXPECT_FALSE(ReadViewDatum(CalKey, D, &Reason));
  EXPECT_TRUE(Reason.contains(u"Not an Earth ellipsoid"_s)) << Reason.toStdString();
}

}  // namespace
