/*
 * Exercises the GRIB manager end to end on small fixture files: loading, grid and time metadata,
 * point values with and without interpolation, vector speed and direction, precipitation rates,
 * handling several files at once, reload, series and load errors. TGRIBTest gives each test a
 * fresh manager with every reader option on. Load adds a file to that manager and hands back the
 * stored file object. LoadError instead adds to a throwaway manager, so a refused file is checked
 * in isolation and the shared manager stays untouched. TGRIBValueTest reuses Load for a table of
 * hand-worked values.
 */
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvGRIBDecoder.h>

#include "GRIBTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace {

// Positions go to GetValue in radians and areas come back in radians, so every degree figure in
// the tests passes through Rad.
constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;
// Both editions plus currents; CurrentsOnlyWhenAsked shows that leaving GRIBManagerCurrents out
// drops the current parameter.
constexpr uint32_t AllOptions = GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents;

QString Fixture(const char* Name) { return TestDataPath(QStringLiteral("grib/") + QLatin1String(Name)); }

class TGRIBTest : public ::testing::Test {
protected:
  // Loads Name and returns its file; fails the test when it does not load.
  IGRIBFile* Load(const QString& Name, int32_t TimeOffset = 0) {
    // Starts at -1 so a call that never sets the code fails the check against GRIBErrorNone.
    int32_t Code = -1;
    IKvError* Error = nullptr;
    // The UTF-8 bytes must outlive the string_view handed to AddFile, so they are held in a named
    // local.
    const QByteArray Utf8 = Name.toUtf8();
    const int32_t Index = FManager->AddFile(std::string_view(Utf8.constData(), Utf8.size()), Code, TimeOffset, Error);
    // gtest builds the streamed message only when the expectation fails.
    EXPECT_EQ(Code, GRIBErrorNone) << ErrorToStr(Error)->View();
    EXPECT_EQ(Error, nullptr);
    // EXPECT rather than ASSERT lets a failed load still return here; tests that need the file
    // assert it is not null.
    return FManager->GetFile(Index);
  }
  // The error code of adding Name, which must fail and leave the manager as it was.
  int32_t LoadError(const QString& Name, QString& Message, uint32_t Options = AllOptions, int32_t TimeOffset = 0) {
    TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(Options));
    // Starts at GRIBErrorNone so a different returned code proves AddFile set it.
    int32_t Code = GRIBErrorNone;
    IKvError* Error = nullptr;
    const QByteArray Utf8 = Name.toUtf8();
    // A refused file must return -1, add nothing to the count and hand back an error object.
    EXPECT_EQ(Manager->AddFile(std::string_view(Utf8.constData(), Utf8.size()), Code, TimeOffset, Error), -1);
    EXPECT_EQ(Manager->GetCount(), 0);
    EXPECT_NE(Error, nullptr);
    // Callers check this text for their key words and for the file's path.
    Message = QString::fromUtf8(ErrorToStr(Error)->View());
    return Code;
  }

  // Created fresh for each test, so files loaded by one test never reach another.
  TKvPtr<IGRIBManager> FManager{GRIBManagerCreate(AllOptions)};
};

TEST_F(TGRIBTest, LoadsFileWithTimesAreaGridAndParameters) {
  IGRIBFile* File = Load(Fixture("forecast.grb2"));
  ASSERT_NE(File, nullptr);
  EXPECT_EQ(FManager->GetCount(), 1);
  EXPECT_EQ(QString::fromUtf8(File->GetFileName()->View()), Fixture("forecast.grb2"));
  EXPECT_EQ(File->GetEdition(), 2);
  EXPECT_EQ(File->GetSource(), 0);
  EXPECT_TRUE(File->GetSourceValues()->View().empty());
  // Two steps at +3 h and +6 h; an index past the end gives 0.0 rather than failing.
  EXPECT_DOUBLE_EQ(File->GetReferenceTime(), At(0));
  ASSERT_EQ(File->GetTimeCount(), 2);
  EXPECT_DOUBLE_EQ(File->GetTime(0), At(3));
  EXPECT_DOUBLE_EQ(File->GetTime(1), At(6));
  EXPECT_EQ(File->GetTime(2), 0.0);

  const TGRIBArea Area = File->GetArea();
  // The fixture covers 50° to 53°N and 0° to 4°E, which is not the whole globe.
  EXPECT_NEAR(Area.LatSouth, 50 * Rad, 1e-12);
  EXPECT_NEAR(Area.LatNorth, 53 * Rad, 1e-12);
  EXPECT_NEAR(Area.LonWest, 0 * Rad, 1e-12);
  EXPECT_NEAR(Area.LonEast, 4 * Rad, 1e-12);
  EXPECT_FALSE(Area.Global);
  const TGRIBGridInfo Grid = File->GetGrid();
  // 0° to 4° at 1° is five columns, 50° to 53° is four rows.
  EXPECT_EQ(Grid.Ni, 5);
  EXPECT_EQ(Grid.Nj, 4);
  EXPECT_NEAR(Grid.DLon, Rad, 1e-12);
  EXPECT_NEAR(Grid.DLat, Rad, 1e-12);

  struct TExpected {
    int32_t Kind, LevelType;
    double Level;
    bool HasLevelFactor;
  };
  // Parameters come in this order; only the 10 m height level has a level factor.
  const TExpected Expected[] = {{GRIBKindPressure, GRIBLevelMSL, 0, false},
                                {GRIBKindWind, GRIBLevelHeight, 10, true},
                                {GRIBKindCurrent, GRIBLevelSurface, 0, false}};
  ASSERT_EQ(File->GetParameterCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    const IGRIBParameter* Parameter = File->GetParameter(I);
    SCOPED_TRACE(I);
    EXPECT_EQ(Parameter->GetKind(), Expected[I].Kind);
    EXPECT_EQ(Parameter->GetLevelType(), Expected[I].LevelType);
    EXPECT_EQ(Parameter->GetLevel(), Expected[I].Level);
    EXPECT_EQ(Parameter->HasLevelFactor(), Expected[I].HasLevelFactor);
    EXPECT_EQ(Parameter->GetFile(), File);
    EXPECT_TRUE(Parameter->IsActive());
    // Defaults: opaque colour with zero RGB, level factor 1 and the file's two time steps.
    EXPECT_EQ(Parameter->GetColor(), 0xFF000000u);
    EXPECT_EQ(Parameter->GetLevelFactor(), 1.0f);
    EXPECT_EQ(Parameter->GetTimeCount(), 2);
    // FindParameter returns the very object GetParameter gives at that index.
    EXPECT_EQ(File->FindParameter(Expected[I].Kind), Parameter);
  }
  // An absent kind and indices on either side of the range all give null.
  EXPECT_EQ(File->FindParameter(GRIBKindPrecipitation), nullptr);
  EXPECT_EQ(File->GetParameter(3), nullptr);
  EXPECT_EQ(File->GetParameter(-1), nullptr);
}

// Values against the fixture's tables (tests/data/grib/README.md), worked out by hand.
struct TValueCase {
  const char* Name;
  int32_t Kind;
  double Lat, Lon, Hours;
  // 0 takes the nearest time step; GRIBValueInterpolate blends in space and between steps. At 4.4
  // h the nearest step is +3 h (101000), at 4.6 h it is +6 h (100600).
  uint32_t Flags;
  // When false, GetValue must return false and leave the output untouched.
  bool Available;
  double X, Y;
};

class TGRIBValueTest : public TGRIBTest, public ::testing::WithParamInterface<TValueCase> {};

TEST_P(TGRIBValueTest, MatchesHandComputedValue) {
  const TValueCase& Case = GetParam();
  IGRIBFile* File = Load(Fixture("forecast.grb2"));
  ASSERT_NE(File, nullptr);
  const IGRIBParameter* Parameter = File->FindParameter(Case.Kind);
  ASSERT_NE(Parameter, nullptr);
  TGRIBValue Value;
  // A sentinel that no real value takes, to show whether GetValue wrote anything.
  Value.X = Value.Y = -12345.0f;
  const bool Available = Parameter->GetValue(Value, Case.Lat * Rad, Case.Lon * Rad, At(Case.Hours), Case.Flags);
  ASSERT_EQ(Available, Case.Available);
  if (!Available) {
    EXPECT_EQ(Value.X, -12345.0f) << "a value that is not available must leave the output alone";
    return;
  }
  // Floats near 1e5 lie about 0.008 apart, so pressure gets a wider tolerance than the small wind
  // and current values.
  const double Tolerance = Case.Kind == GRIBKindPressure ? 0.02 : 1e-4;
  EXPECT_NEAR(Value.X, Case.X, Tolerance);
  EXPECT_NEAR(Value.Y, Case.Y, Tolerance);
}

constexpr uint32_t Lin = GRIBValueInterpolate;
// PressureBetweenTimes: from 101012.5 at +3 h to 100612.5 at +6 h is -400 Pa over 3 h, so +4 h
// gives 101012.5 - 400/3. Points 0.01° outside any edge and times just outside +3..+6 h are
// refused, even in nearest mode, which never reaches past the last step.
const TValueCase ValueCases[] = {
    {"PressureAtGridPoint", GRIBKindPressure, 52, 1, 3, Lin, true, 101000, 0},
    {"PressureAtCorner", GRIBKindPressure, 50, 4, 3, Lin, true, 101500, 0},
    // Rows 52° and 51° at 1.25°E: 101075 and 100950; half way between them.
    {"PressureBilinear", GRIBKindPressure, 51.5, 1.25, 3, Lin, true, 101012.5, 0},
    {"PressureBetweenTimes", GRIBKindPressure, 51.5, 1.25, 4, Lin, true, 101012.5 - 400.0 / 3, 0},
    {"PressureAtLastTime", GRIBKindPressure, 51.5, 1.25, 6, Lin, true, 100612.5, 0},
    {"PressureNearestEarlierStep", GRIBKindPressure, 52, 1, 4.4, 0, true, 101000, 0},
    {"PressureNearestLaterStep", GRIBKindPressure, 52, 1, 4.6, 0, true, 100600, 0},
    {"PressureSouthOfArea", GRIBKindPressure, 49.99, 1, 3, Lin, false, 0, 0},
    {"PressureNorthOfArea", GRIBKindPressure, 53.01, 1, 3, Lin, false, 0, 0},
    {"PressureWestOfArea", GRIBKindPressure, 51, -0.01, 3, Lin, false, 0, 0},
    {"PressureEastOfArea", GRIBKindPressure, 51, 4.01, 3, Lin, false, 0, 0},
    {"PressureBeforeFirstTime", GRIBKindPressure, 51, 1, 2.99, Lin, false, 0, 0},
    {"PressureAfterLastTime", GRIBKindPressure, 51, 1, 6.01, Lin, false, 0, 0},
    {"PressureAfterLastTimeNearest", GRIBKindPressure, 51, 1, 6.01, 0, false, 0, 0},
    // X is the north component (VGRD), Y the east one (UGRD).
    {"WindAtGridPoint", GRIBKindWind, 52, 1, 3, Lin, true, 2, 5},
    // U: rows 5.5 and 4.5; V: rows 3 and -3.
    {"WindBilinear", GRIBKindWind, 51.5, 1.5, 3, Lin, true, 0, 5},
    // +3 h: U 5.5, V 3; +6 h: U 11, V -3; half way.
    {"WindBetweenTimes", GRIBKindWind, 52, 1.5, 4.5, Lin, true, 0, 8.25},
    {"WindLaterStep", GRIBKindWind, 52, 1.5, 6, Lin, true, -3, 11},
    {"CurrentBetweenTimes", GRIBKindCurrent, 51.2, 3.7, 4.5, Lin, true, 0.5, 0.25},
};
// Each instance is named by its case's Name so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Fixture, TGRIBValueTest, ::testing::ValuesIn(ValueCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Direction comes back in radians within one turn; speed is the length of the vector whatever the
// kind.
TEST(TGRIBVector, SpeedAndDirection) {
  // Meteorological convention: the wind direction is where it comes from; currents where they go.
  struct TCase {
    const char* Name;
    double East, North;
    int32_t Kind;
    double Degrees;
  } const Cases[] = {
      {"WindFromNorth", 0, -10, GRIBKindWind, 0},     {"WindFromEast", -10, 0, GRIBKindWind, 90},
      {"WindFromSouth", 0, 10, GRIBKindWind, 180},    {"WindFromWest", 10, 0, GRIBKindWind, 270},
      {"WindFromSouthWest", 7, 7, GRIBKindWind, 225}, {"CurrentToEast", 10, 0, GRIBKindCurrent, 90},
      {"CurrentToNorth", 0, 3, GRIBKindCurrent, 0},   {"CurrentToSouthWest", -1, -1, GRIBKindCurrent, 225},
      // Just west of north: adding a full turn to the tiny negative angle would round to 2π.
      {"CurrentAHairWestOfNorth", -1e-30, 1, GRIBKindCurrent, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TGRIBValue Value;
    // The components are stored as floats, as a value read from a file would carry them.
    Value.X = static_cast<float>(Case.North);
    Value.Y = static_cast<float>(Case.East);
    // The hair-west-of-north case must give 0, not 2π, so a tolerance of 1e-6 around 0 catches it.
    EXPECT_NEAR(GRIBVectorDirection(Value, Case.Kind), Case.Degrees * Rad, 1e-6);
    EXPECT_NEAR(GRIBVectorSpeed(Value), std::hypot(Case.East, Case.North), 1e-6);
  }
}

TEST_F(TGRIBTest, WindFromFileGivesMeteorologicalDirection) {
  IGRIBFile* File = Load(Fixture("forecast.grb2"));
  TGRIBValue Value;
  ASSERT_TRUE(File->FindParameter(GRIBKindWind)->GetValue(Value, 52 * Rad, 1 * Rad, At(3), GRIBValueInterpolate));
  // U = 5, V = 2: the usual formula atan2(-U, -V) gives -111.80°, that is from 248.20°.
  EXPECT_NEAR(GRIBVectorSpeed(Value), std::sqrt(29.0), 1e-5);
  EXPECT_NEAR(GRIBVectorDirection(Value, GRIBKindWind), (std::atan2(-5.0, -2.0) + 2 * Pi), 1e-5);
  // The same angle checked in degrees, so a slip between radians and degrees shows directly.
  EXPECT_NEAR(GRIBVectorDirection(Value, GRIBKindWind) / Rad, 248.199, 1e-3);
}

TEST_F(TGRIBTest, LevelFactorScalesWindOnlyWithinItsRange) {
  IGRIBFile* File = Load(Fixture("forecast.grb2"));
  IGRIBParameter* Wind = File->FindParameter(GRIBKindWind);
  // 2.0 is taken; each value in the following list is out of range or not finite and must be
  // ignored.
  Wind->SetLevelFactor(2.0f);
  for (float Ignored : {150.0f, -1.0f, NAN, INFINITY}) Wind->SetLevelFactor(Ignored);
  EXPECT_EQ(Wind->GetLevelFactor(), 2.0f);
  TGRIBValue Value;
  ASSERT_TRUE(Wind->GetValue(Value, 52 * Rad, 1 * Rad, At(3), GRIBValueInterpolate));
  // The grid point's components of 2 and 5 come back doubled by the factor of 2.
  EXPECT_FLOAT_EQ(Value.X, 4);
  EXPECT_FLOAT_EQ(Value.Y, 10);
}

TEST_F(TGRIBTest, ColourIsAlwaysOpaque) {
  IGRIBParameter* Wind = Load(Fixture("forecast.grb2"))->FindParameter(GRIBKindWind);
  // Whatever the top byte given, it reads back as 0xFF with the RGB bytes kept.
  Wind->SetColor(0x00123456);
  EXPECT_EQ(Wind->GetColor(), 0xFF123456u);
  Wind->SetColor(0x80FEDCBA);
  EXPECT_EQ(Wind->GetColor(), 0xFFFEDCBAu);
}

TEST_F(TGRIBTest, EditionOneFileWithBitmapAndAccumulationPeriods) {
  IGRIBFile* File = Load(Fixture("forecast.grb"));
  ASSERT_NE(File, nullptr);
  EXPECT_EQ(File->GetEdition(), 1);
  ASSERT_EQ(File->GetParameterCount(), 4);
  TGRIBValue Value;
  ASSERT_TRUE(File->FindParameter(GRIBKindPressure)->GetValue(Value, 51.5 * Rad, 1.25 * Rad, At(3), GRIBValueInterpolate));
  // The edition 1 fixture gives the same bilinear pressure as the edition 2 one, 101012.5.
  EXPECT_NEAR(Value.X, 101012.5, 0.02);

  // The accumulation periods come from the messages' time ranges (0-3 h and 3-6 h).
  const IGRIBParameter* Rain = File->FindParameter(GRIBKindPrecipitation);
  // 10800 s is the three hours of each accumulation window.
  EXPECT_EQ(Rain->GetPeriodSeconds(), 10800.0);
  ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(3), GRIBValueInterpolate));
  EXPECT_NEAR(Value.X, 3.0, 1e-5);
  ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(6), GRIBValueInterpolate));
  EXPECT_NEAR(Value.X, 3.0, 1e-5);

  // The current misses 50°N 0°E: only that point has no value, the cells around it keep theirs.
  const IGRIBParameter* Current = File->FindParameter(GRIBKindCurrent);
  // The bitmap leaves this point without a value, so even interpolation refuses it.
  EXPECT_FALSE(Current->GetValue(Value, 50 * Rad, 0 * Rad, At(3), GRIBValueInterpolate));
  ASSERT_TRUE(Current->GetValue(Value, 50.5 * Rad, 0.5 * Rad, At(3), GRIBValueInterpolate));
  EXPECT_NEAR(Value.X, -0.5, 1e-5);
  EXPECT_NEAR(Value.Y, 0.5, 1e-5);
  ASSERT_TRUE(Current->GetValue(Value, 50.5 * Rad, 1.5 * Rad, At(3), GRIBValueInterpolate));
  EXPECT_NEAR(Value.X, -0.5, 1e-5);
  EXPECT_NEAR(Value.Y, 0.5, 1e-5);
  // Components of -0.5 and 0.5 give 135°, southeast, since a current is named by where it goes.
  EXPECT_NEAR(GRIBVectorDirection(Value, GRIBKindCurrent), 135 * Rad, 1e-5);
}

TEST_F(TGRIBTest, CurrentsOnlyWhenAsked) {
  // Edition 2 only and no currents option, so the file loads but its current is left out.
  TKvPtr<IGRIBManager> Manager(GRIBManagerCreate(GRIBManagerEdition2));
  int32_t Code = -1;
  IKvError* Error = nullptr;
  const QByteArray Name = Fixture("forecast.grb2").toUtf8();
  const int32_t Index = Manager->AddFile(std::string_view(Name.constData(), Name.size()), Code, 0, Error);
  ASSERT_EQ(Index, 0);
  EXPECT_EQ(Manager->GetFile(0)->FindParameter(GRIBKindCurrent), nullptr);
  EXPECT_NE(Manager->GetFile(0)->FindParameter(GRIBKindWind), nullptr);
}

TEST_F(TGRIBTest, PrecipitationRatesFromAccumulationWindows) {
  const IGRIBParameter* Rain = Load(Fixture("precipitation.grb2"))->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Rain, nullptr);
  EXPECT_EQ(Rain->GetLevelType(), GRIBLevelSurface);
  EXPECT_FALSE(Rain->HasLevelFactor());
  // 10800 s: each window spans three hours.
  EXPECT_EQ(Rain->GetPeriodSeconds(), 10800.0);
  // 0-3 h: 0.5 mm/h per degree east; 3-6 h (0-6 h less 0-3 h): 1 mm/h; 6-9 h: 2 mm/h. Inside a
  // window its own rate, never a blend of two; the end of a window belongs to it.
  struct TCase {
    double Lon, Hours, MmPerHour;
  } const Cases[] = {{0, 3, 0.0}, {2, 3, 1.0}, {4, 3, 2.0},   {0, 6, 1.0},   {3, 6, 1.0},   {1, 9, 2.0},
                     {1, 7.5, 2.0}, {4, 0, 2.0}, {4, 1.5, 2.0}, {4, 4.5, 1.0}, {4, 6.1, 2.0}, {2, 8.99, 2.0}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Hours);
    TGRIBValue Value;
    // The 4.5 h case uses nearest mode, which must still give the 3-6 h window's own rate of 1
    // mm/h.
    ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, Case.Lon * Rad, At(Case.Hours), Case.Hours == 4.5 ? 0 : GRIBValueInterpolate));
    double Rate = -1;
    // The value is the amount over the period: at 2°E and +3 h, 0.5 mm/h per degree east times 2°
    // is 1 mm/h, an amount of 3 mm over 10800 s.
    ASSERT_TRUE(GRIBPrecipitationRate(Value.X, Rain->GetPeriodSeconds(), Rate));
    EXPECT_NEAR(Rate, Case.MmPerHour, 1e-5);
  }
  TGRIBValue Value;
  // Just outside the 0 h to 9 h span the windows cover, no value is given.
  EXPECT_FALSE(Rain->GetValue(Value, 51 * Rad, 1 * Rad, At(-0.01), GRIBValueInterpolate)) << "before the first window";
  EXPECT_FALSE(Rain->GetValue(Value, 51 * Rad, 1 * Rad, At(9.01), GRIBValueInterpolate)) << "after the last window";
}

TEST_F(TGRIBTest, ZeroAccumulationPeriodIsNotAvailable) {
  const IGRIBParameter* Rain = Load(Fixture("precipitation-zero-period.grb2"))->FindParameter(GRIBKindPrecipitation);
  ASSERT_NE(Rain, nullptr);
  EXPECT_EQ(Rain->GetPeriodSeconds(), 0.0);
  ASSERT_EQ(Rain->GetTimeCount(), 1);
  TGRIBValue Value;
  // A period of zero gives no rate, so GetValue refuses the field.
  EXPECT_FALSE(Rain->GetValue(Value, 51 * Rad, 1 * Rad, At(0), GRIBValueInterpolate));
  double Rate = -1;
  // Zero period, negative period and a NaN amount are all refused, and Rate keeps its -1 each
  // time.
  EXPECT_FALSE(GRIBPrecipitationRate(0.0, 0.0, Rate));
  EXPECT_FALSE(GRIBPrecipitationRate(1.0, -3600.0, Rate));
  EXPECT_FALSE(GRIBPrecipitationRate(NAN, 3600.0, Rate));
  EXPECT_EQ(Rate, -1);
  // 6 mm over 21600 s, six hours, is 1 mm/h.
  ASSERT_TRUE(GRIBPrecipitationRate(6.0, 21600.0, Rate));
  EXPECT_DOUBLE_EQ(Rate, 1.0);
}

TEST_F(TGRIBTest, GlobalGridWrapsAcrossTheMeridian) {
  IGRIBFile* File = Load(Fixture("global.grb2"));
  EXPECT_TRUE(File->GetArea().Global);
  const IGRIBParameter* Pressure = File->FindParameter(GRIBKindPressure);
  struct TCase {
    double Lat, Lon, Pa;
  } const Cases[] = {
      {0, 315, 101500},  {0, -45, 101500},  {0, 359, 103000 - 3000 * 89.0 / 90}, {0, -180, 102000},
      {0, 180, 102000},  {0, 90, 101000},   {45, 45, 100250},                    {-90, 123, 100000},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Lon);
    TGRIBValue Value;
    ASSERT_TRUE(Pressure->GetValue(Value, Case.Lat * Rad, Case.Lon * Rad, At(0), GRIBValueInterpolate));
    EXPECT_NEAR(Value.X, Case.Pa, 0.02);
  }
}

TEST_F(TGRIBTest, SecondChoicesOfElements) {
  IGRIBFile* File = Load(Fixture("alternatives.grb2"));
  ASSERT_NE(File, nullptr);
  ASSERT_EQ(File->GetParameterCount(), 2);
  // Fields on other levels or of another kind must not stand in for the ones asked for.
  EXPECT_EQ(File->FindParameter(GRIBKindWind), nullptr) << "wind at 80 m is not the wind at 10 m";
  EXPECT_EQ(File->FindParameter(GRIBKindPressure), nullptr) << "surface pressure is not sea-level pressure";
  TGRIBValue Value;

  // A rate of 0.0005 kg/(m²·s) is 1.8 mm in an hour.
  const IGRIBParameter* Rain = File->FindParameter(GRIBKindPrecipitation);
  EXPECT_EQ(Rain->GetPeriodSeconds(), 3600.0);
  ASSERT_TRUE(Rain->GetValue(Value, 51 * Rad, 2 * Rad, At(3), GRIBValueInterpolate));
  // 0.0005 kg/(m²·s) over 3600 s is 1.8 kg/m², that is 1.8 mm.
  EXPECT_NEAR(Value.X, 1.8, 1e-4);

  const IGRIBParameter* Current = File->FindParameter(GRIBKindCurrent);
  // The current comes from 5 m depth, and a depth level takes a level factor.
  EXPECT_EQ(Current->GetLevelType(), GRIBLevelDepth);
  EXPECT_EQ(Current->GetLevel(), 5.0);
  EXPECT_TRUE(Current->HasLevelFactor());
  ASSERT_TRUE(Current->GetValue(Value, 51 * Rad, 2 * Rad, At(3), GRIBValueInterpolate));
  EXPECT_NEAR(Value.X, 0.4, 1e-5);
  EXPECT_NEAR(Value.Y, 0.3, 1e-5);
}

TEST_F(TGRIBTest, FieldsOnAnotherGridAreLeftOut) {
  // The decoder shows both messages on the first grid; the one ten degrees east must not be taken.
  IGRIBFile* File = Load(Fixture("two-grids.grb2"));
  ASSERT_NE(File, nullptr);
  // The area stays that of the first grid, ending at 4°E.
  EXPECT_NEAR(File->GetArea().LonEast, 4 * Rad, 1e-12);
  const IGRIBParameter* Pressure = File->FindParameter(GRIBKindPressure);
  // Only the +3 h step of the first grid is kept.
  ASSERT_EQ(Pressure->GetTimeCount(), 1);
  EXPECT_DOUBLE_EQ(Pressure->GetTime(0), At(3));
  // The step left out is named by its time and message.
  EXPECT_TRUE(QString::fromUtf8(File->GetLoadWarning()->View())
                  .contains(QLatin1String("these time steps of them were left out: 2023-11-14 06:00 UTC (message 2).")))
      << File->GetLoadWarning()->View();
}

TEST_F(TGRIBTest, TimeOffsetShiftsEveryTime) {
  // A 3600 s offset moves the reference time and every step an hour later: +3 h becomes +4 h, +6 h
  // becomes +7 h.
  IGRIBFile* File = Load(Fixture("forecast.grb2"), 3600);
  EXPECT_EQ(File->GetTimeOffset(), 3600);
  EXPECT_DOUBLE_EQ(File->GetReferenceTime(), At(1));
  EXPECT_DOUBLE_EQ(File->GetTime(0), At(4));
  EXPECT_DOUBLE_EQ(File->FindParameter(GRIBKindWind)->GetTime(1), At(7));
}

TEST_F(TGRIBTest, ForecastTimesOfActiveParametersSortedAndDistinct) {
  IGRIBFile* Forecast = Load(Fixture("forecast.grb2"));
  Load(Fixture("precipitation.grb2"));
  std::vector<TDateTime> Times;
  FManager->GetForecastTimes(Times);
  // Steps +3 and +6 h of the forecast and +3, +6, +9 h of the precipitation merge into three
  // sorted distinct times.
  EXPECT_EQ(Times, (std::vector<TDateTime>{At(3), At(6), At(9)}));
  FManager->GetFile(1)->FindParameter(GRIBKindPrecipitation)->SetActive(false);
  // With the precipitation inactive, its +9 h step drops out.
  FManager->GetForecastTimes(Times);
  EXPECT_EQ(Times, (std::vector<TDateTime>{At(3), At(6)}));
  for (int32_t I = 0; I < Forecast->GetParameterCount(); ++I) Forecast->GetParameter(I)->SetActive(false);
  FManager->GetForecastTimes(Times);
  // With every parameter of both files inactive, no times remain.
  EXPECT_TRUE(Times.empty());
}

TEST_F(TGRIBTest, FieldOfKindPrefersNewestForecastAndSkipsInactive) {
  IGRIBFile* Older = Load(Fixture("forecast.grb2"));
  // The same fixture again, an hour later, so both files hold wind over one area.
  IGRIBFile* Newer = Load(Fixture("forecast.grb2"), 3600);
  EXPECT_EQ(FManager->GetKindCount(GRIBKindWind), 2);
  EXPECT_EQ(FManager->GetKindCount(GRIBKindPrecipitation), 0);
  // Both cover 51°N 1°E and the newer one wins; 60°N lies outside both areas.
  EXPECT_EQ(FManager->GetField(GRIBKindWind, 51 * Rad, 1 * Rad), Newer->FindParameter(GRIBKindWind));
  EXPECT_EQ(FManager->GetField(GRIBKindWind, 60 * Rad, 1 * Rad), nullptr);
  EXPECT_EQ(FManager->GetField(GRIBKindPrecipitation, 51 * Rad, 1 * Rad), nullptr);

  // The newer file starts an hour later: at +3 h only the older one has a value.
  TGRIBValue Value;
  // The newer wind starts at +4 h, so the older one answers at +3 h with its 5.
  ASSERT_TRUE(FManager->GetValue(GRIBKindWind, 52 * Rad, 1 * Rad, At(3), GRIBValueInterpolate, Value));
  EXPECT_FLOAT_EQ(Value.Y, 5);
  Newer->FindParameter(GRIBKindWind)->SetActive(false);
  // Only active parameters are counted and chosen.
  EXPECT_EQ(FManager->GetKindCount(GRIBKindWind), 1);
  EXPECT_EQ(FManager->GetField(GRIBKindWind, 51 * Rad, 1 * Rad), Older->FindParameter(GRIBKindWind));
  Older->FindParameter(GRIBKindWind)->SetActive(false);
  EXPECT_FALSE(FManager->GetValue(GRIBKindWind, 52 * Rad, 1 * Rad, At(3), GRIBValueInterpolate, Value));
}

TEST_F(TGRIBTest, RemoveAndIndexOf) {
  IGRIBFile* First = Load(Fixture("forecast.grb2"));
  IGRIBFile* Second = Load(Fixture("precipitation.grb2"));
  EXPECT_EQ(FManager->IndexOf(First), 0);
  EXPECT_EQ(FManager->IndexOf(Second), 1);
  // A file not held, null here, gives -1.
  EXPECT_EQ(FManager->IndexOf(nullptr), -1);
  FManager->RemoveFile(First);
  EXPECT_EQ(FManager->GetCount(), 1);
  // Removing the first file moves the second down to index 0.
  EXPECT_EQ(FManager->GetFile(0), Second);
  EXPECT_EQ(FManager->GetFile(1), nullptr);
  FManager->RemoveFile(nullptr);
  EXPECT_EQ(FManager->GetCount(), 1);
  // Removing drops the file from the manager but leaves the file on disk.
  EXPECT_TRUE(QFile::exists(Fixture("forecast.grb2")));
}

TEST_F(TGRIBTest, ReloadKeepsUserSettingsAndKeepsOldFileOnFailure) {
  QTemporaryDir Dir;
  // A copy the test may delete, so the failing reload can be forced without touching the fixture.
  const QString Copy = Dir.filePath(QStringLiteral("copy.grb2"));
  ASSERT_TRUE(QFile::copy(Fixture("forecast.grb2"), Copy));
  IGRIBFile* File = Load(Copy, 1800);
  File->SetSource(7);
  File->SetSourceValues("lat1=53.0, lat2=50.0");
  File->FindParameter(GRIBKindWind)->SetActive(false);
  File->FindParameter(GRIBKindWind)->SetColor(0xFF00FF00);
  File->FindParameter(GRIBKindWind)->SetLevelFactor(1.5f);

  int32_t Code = -1;
  IKvError* Error = nullptr;
  // A successful reload returns the file's index and keeps the source, offset and each parameter's
  // settings.
  ASSERT_EQ(FManager->ReloadFile(0, Code, Error), 0);
  EXPECT_EQ(Code, GRIBErrorNone);
  const IGRIBFile* Reloaded = FManager->GetFile(0);
  EXPECT_EQ(Reloaded->GetSource(), 7);
  EXPECT_EQ(Reloaded->GetSourceValues()->View(), "lat1=53.0, lat2=50.0");
  EXPECT_EQ(Reloaded->GetTimeOffset(), 1800);
  const IGRIBParameter* Wind = Reloaded->FindParameter(GRIBKindWind);
  EXPECT_FALSE(Wind->IsActive());
  EXPECT_EQ(Wind->GetColor(), 0xFF00FF00u);
  EXPECT_EQ(Wind->GetLevelFactor(), 1.5f);
  // Settings are kept per parameter: pressure, left alone, stays active.
  EXPECT_TRUE(Reloaded->FindParameter(GRIBKindPressure)->IsActive());

  ASSERT_TRUE(QFile::remove(Copy));
  Error = nullptr;
  // With the copy gone the reload fails with a read error and the old file object stays in place.
  EXPECT_EQ(FManager->ReloadFile(0, Code, Error), -1);
  EXPECT_EQ(Code, GRIBErrorRead);
  EXPECT_NE(Error, nullptr);
  EXPECT_EQ(FManager->GetFile(0), Reloaded);
  // An index past the end also gives -1.
  EXPECT_EQ(FManager->ReloadFile(5, Code, Error), -1);
}

TEST_F(TGRIBTest, SeriesAtPosition) {
  IGRIBFile* File = Load(Fixture("forecast.grb2"));
  std::vector<TGRIBSeriesPoint> Series;
  // From +2 h (before the forecast) to +6 h: the start has no value, then the step at +3 h, the
  // end at +6 h.
  File->FindParameter(GRIBKindWind)->GetSeries(GRIBValueSpeed, 52 * Rad, 1 * Rad, At(2), At(6), Series);
  ASSERT_EQ(Series.size(), 3u);
  EXPECT_FALSE(Series[0].Valid);
  EXPECT_DOUBLE_EQ(Series[1].Time, At(3));
  EXPECT_TRUE(Series[1].Valid);
  EXPECT_NEAR(Series[1].Value, std::sqrt(29.0), 1e-5);
  EXPECT_DOUBLE_EQ(Series[2].Time, At(6));
  // U 10, V -2 gives sqrt(104) at +6 h.
  EXPECT_NEAR(Series[2].Value, std::sqrt(104.0), 1e-5);  // U 10, V -2

  // A span of one instant gives a single point.
  File->FindParameter(GRIBKindWind)->GetSeries(GRIBValueDirection, 52 * Rad, 1 * Rad, At(3), At(3), Series);
  ASSERT_EQ(Series.size(), 1u);
  EXPECT_NEAR(Series[0].Value, std::atan2(-5.0, -2.0) + 2 * Pi, 1e-5);

  // A start after the end gives an empty series.
  File->FindParameter(GRIBKindPressure)->GetSeries(GRIBValueDefault, 52 * Rad, 1 * Rad, At(6), At(3), Series);
  EXPECT_TRUE(Series.empty());

  const IGRIBParameter* Rain = Load(Fixture("precipitation.grb2"))->FindParameter(GRIBKindPrecipitation);
  Rain->GetSeries(GRIBValueDefault, 51 * Rad, 2 * Rad, At(3), At(9), Series);
  // Points at +3, +6 and +9 h; at 2°E these are 0.5 × 2 = 1, then 1 and 2 mm/h.
  ASSERT_EQ(Series.size(), 3u);
  const double Rates[] = {1.0, 1.0, 2.0};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_TRUE(Series[I].Valid);
    EXPECT_NEAR(Series[I].Value, Rates[I], 1e-5);
  }
}

TEST_F(TGRIBTest, RefusesBadFilesWithClearErrors) {
  QTemporaryDir Dir;
  QFile Source(Fixture("forecast.grb2"));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Source.readAll();
  const auto Write = [&](const char* Name, const QByteArray& Content) {
    const QString File = Dir.filePath(QLatin1String(Name));
    EXPECT_TRUE(WriteFileBytes(File, Content));
    return File;
  };
  // A file of one message: its end marker, from the length in its indicator section.
  const QByteArray Single = ReadFileBytes(Fixture("temperature.grb2"));
  QByteArray Damaged = Single;
  // The GRIB2 indicator section holds the message's total length in eight bytes from offset 8,
  // read here as big-endian hex.
  const qsizetype FirstLength = static_cast<qsizetype>(Single.mid(8, 8).toHex().toULongLong(nullptr, 16));
  ASSERT_EQ(Single.mid(FirstLength - 4, 4), "7777");
  // Same length, but the end marker is no longer found, which must read as damaged.
  Damaged.replace(FirstLength - 4, 4, "6666");

  struct TCase {
    const char* Name;
    QString File;
    int32_t Code;
    const char* Words;
    // Defaults every case keeps unless it names other options or an offset.
    uint32_t Options = AllOptions;
    int32_t TimeOffset = 0;
  } const Cases[] = {
      {"NotGRIB", Fixture("not-grib.grb"), GRIBErrorCorrupt, "is not a GRIB file"},
      {"Missing", Dir.filePath(QStringLiteral("missing.grb2")), GRIBErrorRead, "Could not open"},
      {"Empty", Write("empty.grb2", {}), GRIBErrorCorrupt, "is empty"},
      {"Truncated", Write("truncated.grb2", Single.left(Single.size() - 10)), GRIBErrorCorrupt, "truncated"},
      {"CutInHeader", Write("header.grb2", Bytes.left(12)), GRIBErrorCorrupt, "truncated"},
      {"Damaged", Write("damaged.grb2", Damaged), GRIBErrorCorrupt, "damaged"},
      {"OnlyTemperature", Fixture("temperature.grb2"), GRIBErrorUnsupported, "holds no wind"},
      {"EditionNotRead", Fixture("forecast.grb"), GRIBErrorUnsupported, "edition 1", GRIBManagerEdition2},
      {"TimeOffsetTooLarge", Fixture("forecast.grb2"), GRIBErrorTimeOffset, "time offset", AllOptions, 15 * 86400},
  };
  // Each bad file must give its code, a message with its key words and the file's path.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QString Message;
    EXPECT_EQ(LoadError(Case.File, Message, Case.Options, Case.TimeOffset), Case.Code);
    EXPECT_TRUE(Message.contains(QLatin1String(Case.Words))) << Message.toStdString();
    EXPECT_TRUE(Message.contains(Case.File)) << Message.toStdString();
  }
}

}  // namespace
