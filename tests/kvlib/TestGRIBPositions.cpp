// Where the GRIB reader places the points of grids whose positions ecCodes 2.28's iterator gets
// wrong or cannot give (tests/data/grib/make-fixtures.sh): Lambert grids of the southern
// hemisphere and edition 1 grids whose rows run north to south against GDAL's positions, an
// edition 1 polar stereographic grid around the South Pole against the projection's own formulas,
// packings with a decimal scale factor and grids of every placed kind, narrow and wide, against
// ecCodes' own list of every point; and the projected grids no forecast can lie on, refused by the
// file's name.

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDecoder.h>
#include <kvlib/grib/KvGRIBGrid.h>

#include "GRIBLoad.h"
#include "GRIBTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QString>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// Values of the southern grids: 100000 Pa + 1 Pa × the value's index in the message.
double Indexed(size_t Index) { return 100000.0 + static_cast<double>(Index); }

// GDAL's reading of a GRIB file's first band: every pixel's position (at its centre) and value.
struct TGdalPoint {
  double Lat, Lon, Value;
};
struct TGdalGrid {
  std::vector<TGdalPoint> Points;  // row by row from GDAL's top row
  int Columns = 0;
  int Rows = 0;
  std::string Error;
};

struct TDatasetClose {
  void operator()(void* Dataset) const { GDALClose(static_cast<GDALDatasetH>(Dataset)); }
};
struct TSrsDelete {
  void operator()(void* Srs) const { OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(Srs)); }
};
struct TTransformDelete {
  void operator()(void* Transform) const { OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(Transform)); }
};

TGdalGrid ReadWithGdal(const QString& Name) {
  TGdalGrid Grid;
  GDALAllRegister();
  // Nothing written beside the fixture.
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  const QByteArray Path = Name.toUtf8();
  std::unique_ptr<void, TDatasetClose> Dataset(GDALOpen(Path.constData(), GA_ReadOnly));
  if (!Dataset) {
    Grid.Error = "GDAL cannot open " + Path.toStdString();
    return Grid;
  }
  const auto Handle = static_cast<GDALDatasetH>(Dataset.get());
  double Transform[6];
  OGRSpatialReferenceH Projected = GDALGetSpatialRef(Handle);
  if (GDALGetGeoTransform(Handle, Transform) != CE_None || !Projected) {
    Grid.Error = "GDAL gives no georeferencing";
    return Grid;
  }
  std::unique_ptr<void, TSrsDelete> Geographic(OSRCloneGeogCS(Projected));
  OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(Geographic.get()), OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<void, TTransformDelete> ToGeographic(
      OCTNewCoordinateTransformation(Projected, static_cast<OGRSpatialReferenceH>(Geographic.get())));
  if (!ToGeographic) {
    Grid.Error = "GDAL cannot transform to latitude and longitude";
    return Grid;
  }
  Grid.Columns = GDALGetRasterXSize(Handle);
  Grid.Rows = GDALGetRasterYSize(Handle);
  std::vector<double> Values(static_cast<size_t>(Grid.Columns) * static_cast<size_t>(Grid.Rows));
  if (GDALRasterIO(GDALGetRasterBand(Handle, 1), GF_Read, 0, 0, Grid.Columns, Grid.Rows, Values.data(), Grid.Columns,
                   Grid.Rows, GDT_Float64, 0, 0) != CE_None) {
    Grid.Error = "GDAL cannot read the values";
    return Grid;
  }
  for (int Row = 0; Row < Grid.Rows; ++Row)
    for (int Column = 0; Column < Grid.Columns; ++Column) {
      double X = Transform[0] + (Column + 0.5) * Transform[1] + (Row + 0.5) * Transform[2];
      double Y = Transform[3] + (Column + 0.5) * Transform[4] + (Row + 0.5) * Transform[5];
      if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(ToGeographic.get()), 1, &X, &Y, nullptr)) {
        Grid.Error = "GDAL cannot transform a pixel";
        return Grid;
      }
      Grid.Points.push_back({Y, X, Values[static_cast<size_t>(Row) * static_cast<size_t>(Grid.Columns) + static_cast<size_t>(Column)]});
    }
  return Grid;
}

// Metres between two positions (degrees) on a sphere of the earth's mean radius.
double Distance(double Lat1, double Lon1, double Lat2, double Lon2) {
  const double DLat = (Lat2 - Lat1) * Rad, DLon = std::remainder(Lon2 - Lon1, 360.0) * Rad;
  const double H = std::pow(std::sin(DLat / 2), 2) + std::cos(Lat1 * Rad) * std::cos(Lat2 * Rad) * std::pow(std::sin(DLon / 2), 2);
  return 2 * 6371000.0 * std::asin(std::sqrt(std::min(H, 1.0)));
}

struct TGdalCase {
  const char* Name;
  const char* File;
  double FirstLat;  // the message's first grid point
  double FirstLon;
  size_t AtFirst;   // the message's index of the value there
  bool FirstOnTop;  // GDAL's top row starts at the first grid point (else its bottom row)
  bool South;       // the grid lies south of the equator
  // How far GDAL's earth differs from the message's, relative to the distance from the first
  // point: edition 1 gives a sphere of 6367.47 km (ecCodes reads it so), GDAL takes NCEP's
  // 6371.2 km for it. Steps on the plane stretch by the projection's scale, up to 1.25 on these
  // grids.
  double EarthSlack;
};

class TGRIBGdalPositionsTest : public ::testing::TestWithParam<TGdalCase> {};

// Every value of a projected grid lies where GDAL puts it; the value GDAL puts at the first grid
// point lies there, and every point GDAL lists holds its value.
TEST_P(TGRIBGdalPositionsTest, EveryPointWhereGdalPutsIt) {
  const TGdalCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  if (Case.South)
    EXPECT_LT(Loaded.File->GetArea().LatNorth, 0.0) << "the grid lies south of the equator";
  else
    EXPECT_GT(Loaded.File->GetArea().LatSouth, 0.0) << "the grid lies north of the equator";
  TGRIBValue Value;
  ASSERT_TRUE(Pressure->GetValue(Value, Case.FirstLat * Rad, Case.FirstLon * Rad, At(0), 0)) << "at the first grid point";
  EXPECT_NEAR(Value.X, Indexed(Case.AtFirst), 0.02);

  const TGdalGrid Gdal = ReadWithGdal(Made(Case.File));
  ASSERT_TRUE(Gdal.Error.empty()) << Gdal.Error;
  const size_t Count = Gdal.Points.size();
  const TGdalPoint& First =
      Gdal.Points[Case.FirstOnTop ? 0 : static_cast<size_t>(Gdal.Rows - 1) * static_cast<size_t>(Gdal.Columns)];
  EXPECT_NEAR(First.Lat, Case.FirstLat, 1e-6);
  EXPECT_NEAR(std::remainder(First.Lon - Case.FirstLon, 360.0), 0.0, 1e-6);
  EXPECT_EQ(First.Value, Indexed(Case.AtFirst));

  // The values tell which of the message's points each of GDAL's points and each of the grid's is.
  const TGRIBDecodedFile Decoded = GRIBDecodeFile(Made(Case.File), AllOptions, 0, 1);
  const auto Field = std::find_if(Decoded.Parameters.begin(), Decoded.Parameters.end(),
                                  [](const TGRIBDecodedParameter& P) { return P.Kind == GRIBKindPressure; });
  ASSERT_NE(Field, Decoded.Parameters.end());
  ASSERT_EQ(Field->X.size(), 1u);
  const std::vector<float>& Values = Field->X.front();
  ASSERT_EQ(Values.size(), Count);
  ASSERT_EQ(Decoded.Grid.PointLats().size(), Count);
  std::vector<const TGdalPoint*> ByIndex(Count, nullptr);
  for (const TGdalPoint& P : Gdal.Points) {
    const double Index = P.Value - Indexed(0);
    ASSERT_TRUE(Index >= 0 && Index < static_cast<double>(Count) && Index == std::floor(Index)) << P.Value;
    ByIndex[static_cast<size_t>(Index)] = &P;
  }
  int Wrong = 0;
  double Farthest = 0.0;
  for (size_t K = 0; K < Count; ++K) {
    const long Index = std::lround(Values[K] - Indexed(0));
    ASSERT_TRUE(Index >= 0 && static_cast<size_t>(Index) < Count && ByIndex[static_cast<size_t>(Index)]) << Values[K];
    const TGdalPoint& Expected = *ByIndex[static_cast<size_t>(Index)];
    const double Lat = Decoded.Grid.PointLats()[K], Lon = Decoded.Grid.PointLons()[K];
    const double Off = Distance(Lat, Lon, Expected.Lat, Expected.Lon);
    Farthest = std::max(Farthest, Off);
    if (Off > 1.0 + Case.EarthSlack * Distance(First.Lat, First.Lon, Expected.Lat, Expected.Lon)) {
      if (++Wrong <= 5)
        ADD_FAILURE() << "point " << Index << " at " << Lat << " " << Lon << ", GDAL " << Expected.Lat << " " << Expected.Lon;
    }
  }
  EXPECT_EQ(Wrong, 0) << "of " << Count << "; farthest " << Farthest << " m";
  // On the same earth, every point GDAL lists holds its value where GDAL puts it.
  if (Case.EarthSlack == 0.0) {
    Wrong = 0;
    for (const TGdalPoint& P : Gdal.Points)
      if (!Pressure->GetValue(Value, P.Lat * Rad, P.Lon * Rad, At(0), 0) || std::fabs(Value.X - P.Value) > 0.02) {
        if (++Wrong <= 5) ADD_FAILURE() << "at " << P.Lat << " " << P.Lon << ": " << Value.X << " for " << P.Value;
      }
    EXPECT_EQ(Wrong, 0) << "of " << Count;
  }
}

constexpr double Edition1Earth = 1.25 * (1 - 6367.47 / 6371.2);

const TGdalCase SouthernCases[] = {
    // NCEP's grid 211 moved to a cone of the southern hemisphere: true at 25 °S, then at 30 °S and
    // 60 °S. Rows from the south: the first value at the first grid point.
    {"TangentEdition2", "south-lambert.grb2", -55.0, -133.459, 0, false, true, 0.0},
    {"SecantEdition2", "south-lambert-secant.grb2", -55.0, -133.459, 0, false, true, 0.0},
    {"TangentEdition1", "south-lambert.grb", -48.379, 120.0, 0, false, true, Edition1Earth},
};
INSTANTIATE_TEST_SUITE_P(Southern, TGRIBGdalPositionsTest, ::testing::ValuesIn(SouthernCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Rows from the north: edition 1 has its first value at the first grid point, the west end of the
// northern edge; edition 2 the first value of its last row, at the west end of the southern edge.
const TGdalCase NorthToSouthCases[] = {
    {"LambertEdition1", "north-lambert.grb", 60.0, -10.0, 0, true, false, Edition1Earth},
    {"PolarEdition1", "north-polar.grb", 60.0, -45.0, 0, true, false, Edition1Earth},
    {"LambertEdition2", "north-lambert.grb2", 60.0, -10.0, 39 * 45, false, false, 0.0},
};
INSTANTIATE_TEST_SUITE_P(NorthToSouth, TGRIBGdalPositionsTest, ::testing::ValuesIn(NorthToSouthCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TRefusedCase {
  const char* Name;
  const char* File;
  const char* Why;  // words of the reason
};

class TGRIBRefusedGridTest : public ::testing::TestWithParam<TRefusedCase> {};

// A grid of a kind the engine places whose own parameters make no grid is refused as damaged, by
// the file's name and the reason, whether ecCodes gives positions for it or not (or would crash
// on it): nothing of it is loaded.
TEST_P(TGRIBRefusedGridTest, RefusedAsDamagedByTheFilesName) {
  const TRefusedCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  EXPECT_EQ(Loaded.Code, GRIBErrorGrid) << Loaded.Message.toStdString();
  EXPECT_EQ(Loaded.File, nullptr);
  EXPECT_TRUE(Loaded.Message.contains(QStringLiteral("\"%1\" is damaged: its grid cannot be placed on the chart").arg(Made(Case.File))))
      << Loaded.Message.toStdString();
  EXPECT_TRUE(Loaded.Message.contains(QLatin1String(Case.Why))) << Loaded.Message.toStdString();
}

const TRefusedCase RefusedCases[] = {
    {"LambertDxZero", "degenerate-lambert-dx0.grb2", "lambert: its grid steps are not positive"},
    {"PolarDyZeroEdition1", "degenerate-polar-dy0.grb", "polar_stereographic: its grid steps are not positive"},
    // The top bit of a step, a writer's sign: 2,187 km across 45 points.
    {"LambertDxSignBit", "degenerate-lambert-dx-sign.grb2", "its points reach too far beyond the equator"},
    {"LambertDySignBitEdition1", "degenerate-lambert-dy-sign.grb", "its points reach too far beyond the equator"},
    {"LambertLatin1AtThePole", "degenerate-lambert-latin90.grb2", "its cone touches the earth at a pole"},
    {"PolarTrueBeyondThePole", "degenerate-polar-lad100.grb2", "its latitude of true scale lies beyond a pole"},
    {"LambertTrueBeyondThePole", "degenerate-lambert-lad-95.grb2", "its latitude of true scale lies beyond a pole"},
    {"LambertFirstPointAtTheOppositePole", "degenerate-lambert-opposite-pole.grb2", "its first grid point has no place on its projection"},
    {"PolarFirstPointAtTheOppositePoleEdition1", "degenerate-polar-opposite-pole.grb", "its first grid point has no place on its projection"},
    {"LambertStepsRoundTheEarth", "degenerate-lambert-wide.grb2", "its points reach too far beyond the equator"},
    {"LambertOverThePoleOfItsCone", "degenerate-lambert-over-pole.grb2", "its points wrap around the earth"},
    {"PolarStepsRoundTheEarth", "degenerate-polar-wide.grb2", "its points reach too far beyond the equator"},
    // ecCodes spreads a Mercator grid true beyond a pole over the earth, and puts every point of
    // one with no step at its first point.
    {"MercatorTrueBeyondThePole", "degenerate-mercator-lad100.grb2", "mercator: its latitude of true scale lies at or beyond a pole"},
    {"MercatorTrueAtThePole", "degenerate-mercator-lad90.grb2", "its latitude of true scale lies at or beyond a pole"},
    {"MercatorDiZero", "degenerate-mercator-di0.grb2", "mercator: its grid steps are not positive"},
    {"MercatorDjZero", "degenerate-mercator-dj0.grb2", "mercator: its grid steps are not positive"},
    // ecCodes crashes on this one (a double free).
    {"MercatorFirstPointBeyondThePole", "degenerate-mercator-beyond-pole.grb2", "its first grid point lies outside the earth"},
    {"MercatorFirstPointAtThePole", "degenerate-mercator-at-pole.grb2", "its first or last grid point has no place on its projection"},
    {"MercatorRowsRoundTheEarth", "degenerate-mercator-wide.grb2", "mercator: its points wrap around the earth"},
    {"MercatorSize", "degenerate-mercator-size.grb2", "mercator: the number of points does not match its rows and columns"},
    {"RotatedDiZero", "degenerate-rotated-di0.grb2", "rotated_ll: its grid steps are not positive"},
    {"RotatedFirstPointBeyondThePole", "degenerate-rotated-beyond-pole.grb2", "rotated_ll: its first grid point lies outside the earth"},
    {"RotatedPoleBeyondThePole", "degenerate-rotated-pole-beyond-pole.grb2", "rotated_ll: its pole lies outside the earth"},
    {"RotatedRowsAtOneLatitude", "degenerate-rotated-one-latitude.grb2", "rotated_ll: its points do not lie on rows and columns"},
    {"RegularDiZero", "degenerate-regular-di0.grb2", "regular_ll: its grid steps are not positive"},
    {"RegularDjZeroEdition1", "degenerate-regular-dj0.grb", "regular_ll: its grid steps are not positive"},
    {"RegularFirstPointBeyondThePole", "degenerate-regular-beyond-pole.grb2", "regular_ll: its first grid point lies outside the earth"},
    {"RegularSize", "degenerate-regular-size.grb2", "regular_ll: the number of points does not match its rows and columns"},
    {"GaussianDiZero", "degenerate-gaussian-di0.grb2", "regular_gg: its grid steps are not positive"},
    {"GaussianNoRows", "degenerate-gaussian-n0.grb2", "regular_gg: its number of Gaussian rows is not given"},
    {"GaussianFewerRowsThanTheGrid", "degenerate-gaussian-rows.grb2", "regular_gg: it has more rows than its Gaussian latitudes"},
    {"ReducedLastPointBeyondThePole", "degenerate-reduced-beyond-pole.grb2", "reduced_gg: its last grid point lies outside the earth"},
    // ecCodes turns every longitude by the angle: none is left on the earth's chart.
    {"RotatedAngleOf1e30", "degenerate-rotated-angle.grb2", "rotated_ll: its angle of rotation is more than a full turn"},
    {"RotatedAngleLargestOfEdition1", "degenerate-rotated-angle.grb", "rotated_ll: its angle of rotation is more than a full turn"},
    // Rows of no points, which ecCodes counts for ever (every row) or aborts on (one row).
    {"ReducedRowsOfNoPointsEdition1", "degenerate-reduced-rows0.grb", "reduced_gg: the number of points does not match its rows"},
    {"ReducedARowOfNoPointsEdition1", "degenerate-reduced-row0.grb", "reduced_gg: a row of it has no points"},
};
INSTANTIATE_TEST_SUITE_P(Degenerate, TGRIBRefusedGridTest, ::testing::ValuesIn(RefusedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The sound grids the edition 1 rotated and reduced ones above are made from load: what refuses
// those is their angle and their rows.
TEST(TGRIBPositions, RotatedAndReducedGridsOfEdition1Load) {
  const TLoaded Rotated = Load(Made("rotated.grb"));
  ASSERT_EQ(Rotated.Code, GRIBErrorNone) << Rotated.Message.toStdString();
  EXPECT_NE(Rotated.File->FindParameter(GRIBKindPressure), nullptr);
  const TLoaded Reduced = Load(Made("reduced.grb"));
  ASSERT_EQ(Reduced.Code, GRIBErrorNone) << Reduced.Message.toStdString();
  const IGRIBParameter* Pressure = Reduced.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  // 100000 Pa + 1 Pa × the value's index: the first row's first point, on the Gaussian latitude
  // of N 32 nearest the North Pole (87.864 °N), at 0 °E.
  TGRIBValue Value;
  ASSERT_TRUE(Pressure->GetValue(Value, 87.8637988392 * Rad, 0, At(0), 0));
  EXPECT_NEAR(Value.X, 100000.0, 0.02);
}

// A kind of grid the engine does not place (spherical harmonics; rotated Gaussian grids, whose
// points ecCodes 2.28 gives where they would lie unrotated) is a file it does not support, not a
// damaged one.
TEST(TGRIBPositions, GridOfAKindNotPlacedIsUnsupported) {
  for (const auto& [File, Type] :
       {std::pair{"spectral.grb2", "sh"}, std::pair{"rotated-gaussian.grb2", "rotated_gg"}}) {
    const TLoaded Loaded = Load(Made(File));
    EXPECT_EQ(Loaded.Code, GRIBErrorUnsupported) << Loaded.Message.toStdString();
    const QString Expected = QStringLiteral("\"%1\" uses a grid that cannot be placed on the chart: %2: it is not a grid")
                                 .arg(Made(File), QLatin1String(Type));
    EXPECT_TRUE(Loaded.Message.contains(Expected)) << Loaded.Message.toStdString();
  }
}

// A space view whose lines run from south to north: ecCodes places its points a line off, so it
// is not placed at all (a file the engine does not support, not a damaged one).
TEST(TGRIBPositions, SpaceViewOfLinesSouthToNorthIsUnsupported) {
  const TLoaded Loaded = Load(Made("space-view-south-to-north.grb2"));
  EXPECT_EQ(Loaded.Code, GRIBErrorUnsupported) << Loaded.Message.toStdString();
  EXPECT_TRUE(Loaded.Message.contains(QLatin1String("space_view: its points run in an order whose positions are not known")))
      << Loaded.Message.toStdString();
}

// Positions that no projection makes (every point anywhere on the earth, as ecCodes gives a
// Mercator grid true beyond a pole) make cells of any size: the index of the cells stays within
// a few entries a cell, and the grid is built at once. A sound grid of the same size keeps every
// cell in it.
TEST(TGRIBPositions, IndexOfCellsBoundedByTheGridsSize) {
  constexpr int32_t Ni = 400, Nj = 300;
  constexpr size_t Cells = size_t(Ni - 1) * size_t(Nj - 1);
  std::vector<double> Lats, Lons;
  uint32_t Seed = 12345;
  const auto Next = [&Seed] {
    Seed = Seed * 1664525u + 1013904223u;
    return static_cast<double>(Seed >> 8) / static_cast<double>(1u << 24);
  };
  // Neighbours along each line a thousandth of a degree apart, so that the grid's mean step and
  // its buckets are as fine as they go; each line somewhere else, so that its cells reach across
  // the earth (the index of a grid spread so took gigabytes).
  for (int32_t J = 0; J < Nj; ++J) {
    const double Lat = -80.0 + 160.0 * Next(), Lon = -180.0 + 360.0 * Next();
    for (int32_t I = 0; I < Ni; ++I) {
      Lats.push_back(Lat + 0.001 * I);
      Lons.push_back(Lon);
    }
  }
  const TGRIBGrid Scattered(Ni, Nj, Lats, Lons);
  EXPECT_LE(Scattered.IndexSize(), 4 * Cells + 16384);

  Lats.clear();
  Lons.clear();
  for (int32_t J = 0; J < Nj; ++J)
    for (int32_t I = 0; I < Ni; ++I) {
      Lats.push_back(40.0 + 0.05 * J);
      Lons.push_back(-10.0 + 0.05 * I);
    }
  const TGRIBGrid Sound(Ni, Nj, std::move(Lats), std::move(Lons));
  EXPECT_GE(Sound.IndexSize(), Cells);
  EXPECT_LE(Sound.IndexSize(), 4 * Cells);
  TGRIBGrid::TCell Cell;
  ASSERT_TRUE(Sound.Locate(47.4321, 3.2109, Cell));
  // 148 lines and 264 points in: the cell of point (264, 148).
  EXPECT_EQ(Cell.Points[0], size_t(148) * Ni + 264);
}

// The positions of a rotated grid: N × N points Step degrees apart in its own latitude and
// longitude around its own centre, turned so that the centre lies at Lat0 on the meridian Lon0.
void TurnedGrid(int32_t N, double Step, double Lat0, double Lon0, std::vector<double>& Lats, std::vector<double>& Lons) {
  Lats.clear();
  Lons.clear();
  for (int32_t J = 0; J < N; ++J)
    for (int32_t I = 0; I < N; ++I) {
      const double Phi = (J - (N - 1) / 2.0) * Step * Rad, Lambda = (I - (N - 1) / 2.0) * Step * Rad;
      const double X = std::cos(Phi) * std::cos(Lambda), Y = std::cos(Phi) * std::sin(Lambda), Z = std::sin(Phi);
      const double X1 = X * std::cos(Lat0 * Rad) - Z * std::sin(Lat0 * Rad), Z1 = X * std::sin(Lat0 * Rad) + Z * std::cos(Lat0 * Rad);
      Lats.push_back(std::asin(std::clamp(Z1, -1.0, 1.0)) / Rad);
      Lons.push_back(std::remainder(std::atan2(Y, X1) / Rad + Lon0, 360.0));
    }
}

struct TPolarGridCase {
  const char* Name;
  int32_t N;
  double Step;
  double Lat0;
  double Lon0;
};

class TGRIBPolarCellsTest : public ::testing::TestWithParam<TPolarGridCase> {};

// Near a pole every cell of a fine grid spans many degrees of longitude, and around the pole all
// of them: each is found all the same, at its own middle and at each of its points, with a few
// entries of the index a cell.
TEST_P(TGRIBPolarCellsTest, EveryCellFound) {
  const TPolarGridCase& Case = GetParam();
  std::vector<double> Lats, Lons;
  TurnedGrid(Case.N, Case.Step, Case.Lat0, Case.Lon0, Lats, Lons);
  const TGRIBGrid Grid(Case.N, Case.N, Lats, Lons);
  const size_t N = static_cast<size_t>(Case.N), Cells = (N - 1) * (N - 1);
  EXPECT_LE(Grid.IndexSize(), 4 * Cells);
  int Missed = 0;
  TGRIBGrid::TCell Cell;
  for (size_t J = 0; J + 1 < N; ++J)
    for (size_t I = 0; I + 1 < N; ++I) {
      const size_t First = J * N + I;
      // The middle: the mean of the corners' directions.
      double X = 0, Y = 0, Z = 0;
      for (const size_t K : {First, First + 1, First + N, First + N + 1}) {
        X += std::cos(Lats[K] * Rad) * std::cos(Lons[K] * Rad);
        Y += std::cos(Lats[K] * Rad) * std::sin(Lons[K] * Rad);
        Z += std::sin(Lats[K] * Rad);
      }
      const double Lat = std::atan2(Z, std::hypot(X, Y)) / Rad, Lon = std::atan2(Y, X) / Rad;
      if (!Grid.Locate(Lat, Lon, Cell) || Cell.Points[0] != First) {
        if (++Missed <= 5) ADD_FAILURE() << "cell " << I << " " << J << " at " << Lat << " " << Lon;
      }
    }
  for (size_t K = 0; K < Lats.size(); ++K) {
    bool Own = Grid.Locate(Lats[K], Lons[K], Cell);
    double Weight = 0.0;
    for (size_t C = 0; C < 4; ++C)
      if (Cell.Points[C] == K) Weight += Cell.Weights[C];
    if (!Own || Weight < 0.999) {
      if (++Missed <= 5) ADD_FAILURE() << "point " << K << " at " << Lats[K] << " " << Lons[K];
    }
  }
  EXPECT_EQ(Missed, 0);
}

const TPolarGridCase PolarGridCases[] = {
    // 178 × 178 points of 0.0225° centred on the pole, and 2.5 km around a centre just off it.
    {"AroundTheNorthPole", 178, 0.0225, 90.0, 0.0},
    {"AroundTheSouthPole", 178, 0.0225, -90.0, 0.0},
    {"BesideTheNorthPole", 400, 0.0225, 88.5, -30.0},
    // Coarse cells across the polar circle.
    {"OverThePolarCircle", 60, 1.0, 62.0, 170.0},
};
INSTANTIATE_TEST_SUITE_P(Poles, TGRIBPolarCellsTest, ::testing::ValuesIn(PolarGridCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TSpaceViewCase {
  const char* Name;
  const char* File;
  double Lon;       // of the sub-satellite point
  size_t N = 40;    // points a line and lines
};

class TGRIBSpaceViewTest : public ::testing::TestWithParam<TSpaceViewCase> {};

// A satellite's view of the earth (tests/data/grib/make-fixtures.sh): every point on the disk that
// is a corner of a cell wholly on it holds the value ecCodes lists there, the sub-satellite point
// has a value, and nothing off the disk does (ecCodes puts those points at 0° N 0° E, which is
// no place of theirs).
TEST_P(TGRIBSpaceViewTest, ValuesOnTheDiskAndNoneOffIt) {
  const TSpaceViewCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  QFile Data(Made(Case.File).replace(QLatin1String(".grb2"), QLatin1String(".data")));
  ASSERT_TRUE(Data.open(QIODevice::ReadOnly | QIODevice::Text));
  struct TPoint {
    double Lat, Lon, Value;
  };
  std::vector<TPoint> Points;
  while (!Data.atEnd()) {
    const QList<QByteArray> Fields = Data.readLine().simplified().split(' ');
    ASSERT_EQ(Fields.size(), 3);
    Points.push_back({Fields[0].toDouble(), Fields[1].toDouble(), Fields[2].toDouble()});
  }
  const size_t N = Case.N;
  ASSERT_EQ(Points.size(), N * N);
  // Off the disk: ecCodes' 0° N 0° E, but for the grid point at the sub-satellite point of a
  // satellite over 0° E (the point (20, 20)).
  const auto OnDisk = [&](size_t K) { return Points[K].Lat != 0.0 || Points[K].Lon != 0.0 || (Case.Lon == 0.0 && K == 20 * N + 20); };
  const auto CellOnDisk = [&](size_t I, size_t J) {
    return I + 1 < N && J + 1 < N && OnDisk(J * N + I) && OnDisk(J * N + I + 1) && OnDisk((J + 1) * N + I) && OnDisk((J + 1) * N + I + 1);
  };
  int Count = 0, Wrong = 0;
  for (size_t J = 0; J < N; ++J)
    for (size_t I = 0; I < N; ++I) {
      if (!CellOnDisk(I, J) && !(I > 0 && CellOnDisk(I - 1, J)) && !(J > 0 && CellOnDisk(I, J - 1)) &&
          !(I > 0 && J > 0 && CellOnDisk(I - 1, J - 1)))
        continue;
      const TPoint& Point = Points[J * N + I];
      TGRIBValue Value;
      if (!Pressure->GetValue(Value, Point.Lat * Rad, Point.Lon * Rad, At(0), 0) || std::fabs(Value.X - Point.Value) > 0.05) {
        if (++Wrong <= 5) ADD_FAILURE() << "point " << I << " " << J << " at " << Point.Lat << " " << Point.Lon << ": " << Value.X << " for " << Point.Value;
      }
      ++Count;
    }
  EXPECT_EQ(Wrong, 0) << "of " << Count;
  EXPECT_GE(Count, 700);
  // The field at the sub-satellite point: 100000 Pa + 300 Pa × sin(lon); the cells there are about
  // 2.7° wide, bilinear in the picture's lines and columns.
  TGRIBValue Value;
  ASSERT_TRUE(Pressure->GetValue(Value, 0.0, Case.Lon * Rad, At(0), 0));
  EXPECT_NEAR(Value.X, 100000.0 + 300.0 * std::sin(Case.Lon * Rad), 1.0);
  // Rings around the sub-satellite point: 45° of arc away well on the disk, 84° beyond its edge
  // (81.3° for a geostationary satellite).
  int OnRing = 0, OffRing = 0;
  for (int K = 0; K < 36; ++K) {
    const double Bearing = K * 10.0 * Rad;
    const auto Away = [&](double Arc, double& Lat, double& Lon) {
      Lat = std::asin(std::sin(Arc * Rad) * std::cos(Bearing));
      Lon = Case.Lon * Rad + std::atan2(std::sin(Bearing) * std::sin(Arc * Rad), std::cos(Arc * Rad));
    };
    double Lat = 0, Lon = 0;
    Away(45.0, Lat, Lon);
    OnRing += Pressure->GetValue(Value, Lat, Lon, At(0), 0) ? 1 : 0;
    Away(84.0, Lat, Lon);
    OffRing += Pressure->GetValue(Value, Lat, Lon, At(0), 0) ? 1 : 0;
  }
  EXPECT_EQ(OnRing, 36);
  EXPECT_EQ(OffRing, 0);
}

const TSpaceViewCase SpaceViewCases[] = {
    {"OverZero", "layout-space-view.grb2", 0.0},
    {"Over75West", "layout-space-view-west.grb2", -75.0},
    {"OverZeroOddLines", "layout-space-view-odd.grb2", 0.0, 41},
};
INSTANTIATE_TEST_SUITE_P(Satellites, TGRIBSpaceViewTest, ::testing::ValuesIn(SpaceViewCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An edition 1 polar stereographic grid around the South Pole (41 × 41 points of 100 km on the
// plane true at 60 °S, the grid's meridian 0°, rows from the south-west corner at 63.22 °S 135 °W):
// every point lies where the projection's formulas on the edition's sphere put it, the middle one
// at the pole, the grid about 4,000 km across; not at 60 °N's scale, a few degrees wide.
TEST(TGRIBPositions, SouthPolarEdition1GridSpansThePole) {
  const TLoaded Loaded = Load(Made("south-polar.grb"));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  constexpr double Radius = 6367470.0, Step = 100000.0;
  constexpr int N = 41;
  // Polar stereographic of the South Pole: distance from the pole on the plane 2 R k0 tan(45° + φ/2),
  // x east along the meridian 90° east of the grid's, y along the grid's meridian.
  const double K0 = (1 + std::sin(60 * Rad)) / 2;
  const auto Forward = [&](double Lat, double Lon, double& X, double& Y) {
    const double Rho = 2 * Radius * K0 * std::tan(std::numbers::pi / 4 + Lat * Rad / 2);
    X = Rho * std::sin(Lon * Rad);
    Y = Rho * std::cos(Lon * Rad);
  };
  const auto Inverse = [&](double X, double Y, double& Lat, double& Lon) {
    Lat = (2 * std::atan(std::hypot(X, Y) / (2 * Radius * K0)) - std::numbers::pi / 2) / Rad;
    Lon = std::atan2(X, Y) / Rad;
  };
  double X1 = 0, Y1 = 0;
  Forward(-63.22, 225.0, X1, Y1);
  int Wrong = 0;
  for (int K = 0; K < N * N; ++K) {
    double Lat = 0, Lon = 0;
    Inverse(X1 + (K % N) * Step, Y1 + (K / N) * Step, Lat, Lon);
    TGRIBValue Value;
    // Neighbouring points differ by at least 1 Pa.
    if (!Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), 0) || std::fabs(Value.X - Indexed(static_cast<size_t>(K))) > 0.02) {
      if (++Wrong <= 5) ADD_FAILURE() << "point " << K << " at " << Lat << " " << Lon << ": " << Value.X;
    }
  }
  EXPECT_EQ(Wrong, 0) << "of " << N * N;
  TGRIBValue Value;
  ASSERT_TRUE(Pressure->GetValue(Value, -90 * Rad, 0, At(0), 0));
  EXPECT_NEAR(Value.X, Indexed(20 * N + 20), 0.1) << "the middle point at the pole";
  const TGRIBArea Area = Loaded.File->GetArea();
  EXPECT_NEAR(Area.LatSouth / Rad, -90.0, 0.01);
  // The corners 2,000 km from the pole on both axes.
  EXPECT_NEAR(Area.LatNorth / Rad, -63.22, 0.01);
  EXPECT_TRUE(Area.Global || Area.LonEast - Area.LonWest > 1.9 * std::numbers::pi);
}

struct TSeamCase {
  const char* Name;
  const char* File;  // seam-….grb2 of make-fixtures.sh
  int32_t Rows;      // rows, or lines of a projected grid
  double West;       // the westernmost and easternmost longitude of its points (East − West 360°:
  double East;       // every longitude, for a grid that holds a pole)
};

void PrintTo(const TSeamCase& Case, std::ostream* Out) { *Out << Case.File; }

class TGRIBSeamTest : public ::testing::TestWithParam<TSeamCase> {};

// A grid of every kind placed by rows and columns, of an odd and of an even number of rows,
// narrower and wider than half a turn of longitude, across 180° (and the wide ones across 0°): it
// spans the longitudes of its points, and every point holds the value ecCodes' grib_get_data lists
// at its position, or none where ecCodes gives none.
TEST_P(TGRIBSeamTest, EveryPointAsEcCodesListsItAndTheLongitudesOfItsPoints) {
  const TSeamCase& Case = GetParam();
  const TLoaded Loaded = Load(Made(Case.File));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  ASSERT_EQ(Loaded.File->GetGrid().Nj, Case.Rows);
  const TGRIBArea Area = Loaded.File->GetArea();
  EXPECT_NEAR((Area.LonEast - Area.LonWest) / Rad, Case.East - Case.West, 1e-3);
  if (Case.East - Case.West < 360.0) {
    EXPECT_NEAR(std::remainder(Area.LonWest / Rad - Case.West, 360.0), 0.0, 1e-3) << Area.LonWest / Rad;
  }
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  QFile Data(Made(Case.File).replace(QLatin1String(".grb2"), QLatin1String(".data")));
  ASSERT_TRUE(Data.open(QIODevice::ReadOnly | QIODevice::Text));
  // Values ecCodes gives that have none here, points ecCodes gives none that have one here, and
  // values that differ.
  int Count = 0, Missing = 0, Lost = 0, Invented = 0, Differing = 0;
  while (!Data.atEnd()) {
    const QList<QByteArray> Fields = Data.readLine().simplified().split(' ');
    ASSERT_EQ(Fields.size(), 3);
    const double Lat = Fields[0].toDouble(), Lon = Fields[1].toDouble();
    const bool Given = Fields[2] != "MISSING";
    TGRIBValue Value;
    const bool Found = Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(0), 0);
    // Neighbouring points differ by at least 1 Pa; floats near 1e5 are 0.008 apart.
    int& Wrong = Found == Given ? Differing : Given ? Lost : Invented;
    if (Found != Given || (Given && std::fabs(Value.X - Fields[2].toDouble()) > 0.05)) {
      if (++Wrong <= 3)
        ADD_FAILURE() << "at " << Lat << " " << Lon << ": " << (Found ? std::to_string(Value.X) : "none") << " for "
                      << Fields[2].toStdString();
    }
    ++Count;
    Missing += Given ? 0 : 1;
  }
  EXPECT_EQ(Lost, 0) << "values of " << Count - Missing << " lost";
  EXPECT_EQ(Invented, 0) << "of " << Missing << " missing points with a value";
  EXPECT_EQ(Differing, 0) << "of " << Count - Missing << " values wrong";
  EXPECT_GE(Count, 30);
  EXPECT_EQ(Missing, (Count + 3) / 7) << "every seventh point from the fourth";
}

const TSeamCase SeamCases[] = {
    {"RegularNarrowOdd", "seam-regular-narrow-odd.grb2", 5, 150, 210},
    {"RegularNarrowEven", "seam-regular-narrow-even.grb2", 6, 150, 210},
    {"RegularWideOdd", "seam-regular-wide-odd.grb2", 5, 130, 370},
    {"RegularWideEven", "seam-regular-wide-even.grb2", 6, 130, 370},
    {"GaussianNarrowOdd", "seam-gaussian-narrow-odd.grb2", 5, 151.875, 210.9375},
    {"GaussianNarrowEven", "seam-gaussian-narrow-even.grb2", 6, 151.875, 210.9375},
    {"GaussianWideOdd", "seam-gaussian-wide-odd.grb2", 5, 129.375, 368.4375},
    {"GaussianWideEven", "seam-gaussian-wide-even.grb2", 6, 129.375, 368.4375},
    {"ReducedNarrowOdd", "seam-reduced-ll-narrow-odd.grb2", 5, 150, 210},
    {"ReducedNarrowEven", "seam-reduced-ll-narrow-even.grb2", 6, 150, 210},
    {"ReducedWideOdd", "seam-reduced-ll-wide-odd.grb2", 5, 130, 370},
    {"ReducedWideEven", "seam-reduced-ll-wide-even.grb2", 6, 130, 370},
    // Rotated, Lambert and polar grids: the extremes of the longitudes grib_get_data lists.
    {"RotatedNarrowOdd", "seam-rotated-narrow-odd.grb2", 5, -18.0468, 38.0468},
    {"RotatedNarrowEven", "seam-rotated-narrow-even.grb2", 6, -21.9115, 41.9115},
    {"RotatedWideOdd", "seam-rotated-wide-odd.grb2", 5, -107.7930, 127.7930},
    {"RotatedWideEven", "seam-rotated-wide-even.grb2", 6, -111.3050, 131.3050},
    {"MercatorNarrowOdd", "seam-mercator-narrow-odd.grb2", 5, 150, 210},
    {"MercatorNarrowEven", "seam-mercator-narrow-even.grb2", 6, 150, 210},
    {"MercatorWideOdd", "seam-mercator-wide-odd.grb2", 5, 130, 370},
    {"MercatorWideEven", "seam-mercator-wide-even.grb2", 6, 130, 370},
    {"MercatorRoundOdd", "seam-mercator-round-odd.grb2", 5, 130, 480},
    {"MercatorRepeatedColumnOdd", "seam-mercator-repeated-odd.grb2", 5, 130, 490},
    {"LambertNarrowOdd", "seam-lambert-narrow-odd.grb2", 9, -12.0982, 2.7856},
    {"LambertNarrowEven", "seam-lambert-narrow-even.grb2", 10, -12.4017, 2.7856},
    {"LambertWideOdd", "seam-lambert-wide-odd.grb2", 27, 155.2061, 350.0036},
    {"LambertWideEven", "seam-lambert-wide-even.grb2", 28, 151.1324, 354.2291},
    {"PolarNarrowOdd", "seam-polar-narrow-odd.grb2", 9, -12.2477, 2.4580},
    {"PolarNarrowEven", "seam-polar-narrow-even.grb2", 10, -12.6006, 2.5311},
    {"PolarWideOdd", "seam-polar-wide-odd.grb2", 15, 0, 360},
    {"PolarWideEven", "seam-polar-wide-even.grb2", 16, 0, 360},
};
INSTANTIATE_TEST_SUITE_P(Seams, TGRIBSeamTest, ::testing::ValuesIn(SeamCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class TGRIBScaledPackingTest : public ::testing::TestWithParam<const char*> {};

// A file whose first message has a decimal scale factor (6 for the Gaussian rate as NCEP writes
// it, 8 on a reduced latitude/longitude grid) loads, and every point of its pressure holds the
// value ecCodes' grib_get_data lists at its position.
TEST_P(TGRIBScaledPackingTest, EveryPointAsEcCodesLists) {
  const QString Name = QStringLiteral("%1-scaled.grb").arg(QLatin1String(GetParam()));
  const TLoaded Loaded = Load(Made(Name.toLatin1().constData()));
  ASSERT_EQ(Loaded.Code, GRIBErrorNone) << Loaded.Message.toStdString();
  EXPECT_NE(Loaded.File->FindParameter(GRIBKindPrecipitation), nullptr);
  const IGRIBParameter* Pressure = Loaded.File->FindParameter(GRIBKindPressure);
  ASSERT_NE(Pressure, nullptr);
  QFile Data(Made(Name.toLatin1().constData()).replace(QLatin1String(".grb"), QLatin1String(".data")));
  ASSERT_TRUE(Data.open(QIODevice::ReadOnly | QIODevice::Text));
  int Count = 0, Wrong = 0;
  while (!Data.atEnd()) {
    const QList<QByteArray> Fields = Data.readLine().simplified().split(' ');
    ASSERT_EQ(Fields.size(), 3);
    const double Lat = Fields[0].toDouble(), Lon = Fields[1].toDouble(), Expected = Fields[2].toDouble();
    TGRIBValue Value;
    // Floats near 1e5 are 0.008 apart; the next point lies at least 3 Pa away.
    if (!Pressure->GetValue(Value, Lat * Rad, Lon * Rad, At(6), 0) || std::fabs(Value.X - Expected) > 0.05) {
      if (++Wrong <= 5) ADD_FAILURE() << "at " << Lat << " " << Lon << ": " << Value.X << " for " << Expected;
    }
    ++Count;
  }
  EXPECT_EQ(Wrong, 0) << "of " << Count;
  EXPECT_GE(Count, 18048);
}

INSTANTIATE_TEST_SUITE_P(Scaled, TGRIBScaledPackingTest, ::testing::Values("gaussian", "reduced-ll"),
                         [](const auto& Info) {
                           std::string Name = Info.param;
                           std::replace(Name.begin(), Name.end(), '-', '_');
                           return Name;
                         });

}  // namespace
