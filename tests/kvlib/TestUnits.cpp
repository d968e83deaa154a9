// Unit codes, conversions and value texts of the engine.

#include "support/LocaleGuard.h"

#include <kvlib/geo/KvUnitConvert.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One conversion: Value in unit From should give Expected in unit To; Name becomes the test name,
// so gtest needs it to hold only letters, digits and underscores.
struct TConvertCase {
  const char* Name;
  double Value;
  int32_t From;
  int32_t To;
  double Expected;
};

// Definitions of the units (exact by international agreement): nautical mile 1852 m, foot
// 0.3048 m, yard 0.9144 m, inch 0.0254 m, fathom 6 ft, statute mile 1609.344 m, knot 1852 m/h.
const TConvertCase ConvertCases[] = {
    {"NauticalMileToMetre", 1, UnitNauticalMile, UnitMetre, 1852},
    {"MetreToNauticalMile", 1852, UnitMetre, UnitNauticalMile, 1},
    {"OneAndAHalfNauticalMiles", 1.5, UnitNauticalMile, UnitMetre, 2778},
    {"KnotToMetresPerSecond", 1, UnitKnot, UnitMetresPerSecond, 1852.0 / 3600.0},
    {"MetresPerSecondToKnots", 10, UnitMetresPerSecond, UnitKnot, 36000.0 / 1852.0},
    {"FootToMetre", 1, UnitFoot, UnitMetre, 0.3048},
    {"FathomToMetre", 1, UnitFathom, UnitMetre, 1.8288},
    {"FathomToFeet", 1, UnitFathom, UnitFoot, 6},
    {"YardToFeet", 1, UnitYard, UnitFoot, 3},
    {"InchToMetre", 1, UnitInch, UnitMetre, 0.0254},
    {"FootToInches", 1, UnitFoot, UnitInch, 12},
    {"StatuteMileToMetre", 1, UnitStatuteMile, UnitMetre, 1609.344},
    {"StatuteMileToYards", 1, UnitStatuteMile, UnitYard, 1760},
    {"KilometreToMetre", 1, UnitKilometre, UnitMetre, 1000},
    {"MillimetreToMetre", 1, UnitMillimetre, UnitMetre, 0.001},
    {"CentimetreToMetre", 1, UnitCentimetre, UnitMetre, 0.01},
    {"DecimetreToMetre", 1, UnitDecimetre, UnitMetre, 0.1},
    {"KilometresPerHourToMetresPerSecond", 36, UnitKilometresPerHour, UnitMetresPerSecond, 10},
    {"MilesPerHourToMetresPerSecond", 1, UnitMilesPerHour, UnitMetresPerSecond, 0.44704},
    {"HectopascalToPascal", 1013.25, UnitHectopascal, UnitPascal, 101325},
    {"PascalToHectopascal", 101325, UnitPascal, UnitHectopascal, 1013.25},
    {"MillibarIsHectopascal", 1000, UnitMillibar, UnitHectopascal, 1000},
    {"SameUnit", 12.5, UnitKnot, UnitKnot, 12.5},
};

class TUnitConvertTest : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(TUnitConvertTest, GivesTheDefinedValue) {
  const TConvertCase& C = GetParam();
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so this passes for any factor close
  // enough; the exactness is checked on its own below.
  EXPECT_DOUBLE_EQ(UnitConvert(C.Value, C.From, C.To), C.Expected);
}

// Names each instance after its case so that a failure shows which conversion broke.
INSTANTIATE_TEST_SUITE_P(Units, TUnitConvertTest, ::testing::ValuesIn(ConvertCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TUnitConvert, NauticalMilesAndKnotsAreExact) {
  // Integer ratios, not rounded factors: these must hold bit for bit.
  EXPECT_EQ(UnitConvert(1, UnitNauticalMile, UnitMetre), 1852.0);
  // 1852 m / 1852 must come out as exactly 1.0, so the factor has to be a plain division by 1852
  // rather than a multiplication by a rounded reciprocal.
  EXPECT_EQ(UnitConvert(1852, UnitMetre, UnitNauticalMile), 1.0);
  EXPECT_EQ(UnitConvert(1.5, UnitNauticalMile, UnitMetre), 2778.0);
  // Must equal the double 1852.0 / 3600.0 bit for bit.
  EXPECT_EQ(UnitConvert(1, UnitKnot, UnitMetresPerSecond), 1852.0 / 3600.0);
}

TEST(TUnitConvert, RefusesUnknownCodesAndMixedQuantities) {
  // Length cannot be converted to speed, nor pressure to length; the result is NaN rather than a
  // number.
  EXPECT_TRUE(std::isnan(UnitConvert(1, UnitMetre, UnitKnot)));
  EXPECT_TRUE(std::isnan(UnitConvert(1, UnitPascal, UnitMetre)));
  // Code 0 and codes that are not among the units also give NaN.
  EXPECT_TRUE(std::isnan(UnitConvert(1, 0, UnitMetre)));
  EXPECT_TRUE(std::isnan(UnitConvert(1, UnitMetre, 0x6800C)));
  // Even From equal to To gives NaN for an unknown code, while the SameUnit case gives back 12.5
  // for a real unit.
  EXPECT_TRUE(std::isnan(UnitConvert(1, 0x1234, 0x1234)));
}

TEST(TUnitConvert, CodesAndQuantities) {
  // Pins the numeric codes of four units, so any renumbering of them breaks this test.
  EXPECT_EQ(UnitMetre, 0x6800B);
  EXPECT_EQ(UnitNauticalMile, 0x60006);
  EXPECT_EQ(UnitKnot, 0x90002);
  EXPECT_EQ(UnitMetresPerSecond, 0x9800B);
  EXPECT_EQ(UnitQuantity(UnitFathom), UnitQuantityLength);
  EXPECT_EQ(UnitQuantity(UnitWindForce), UnitQuantitySpeed);
  EXPECT_EQ(UnitQuantity(UnitMillibar), UnitQuantityPressure);
  // An unknown code has quantity 0, and code 0 is not valid.
  EXPECT_EQ(UnitQuantity(0x6800C), 0);
  EXPECT_TRUE(UnitIsValid(UnitYard));
  EXPECT_FALSE(UnitIsValid(0));
  // The base unit of each quantity carries the base flag, no other unit does.
  for (int32_t U : {UnitMetre, UnitMetresPerSecond, UnitPascal}) EXPECT_TRUE(U & UnitBaseFlag) << U;
  for (int32_t U : {UnitFoot, UnitKnot, UnitHectopascal}) EXPECT_FALSE(U & UnitBaseFlag) << U;
}

// One row of the table: the wind speed at which Force begins.
struct TBeaufortCase {
  double Lower;  // WMO table: the lowest speed of the force, m/s (0.1 m/s steps)
  int Force;
};

// WMO Beaufort scale, wind speed at 10 m, in m/s (WMO-No. 306 / Manual on Codes, code table 1100
// and the Beaufort table of the Manual on Marine Meteorological Services).
const TBeaufortCase Beaufort[] = {
    {0.3, 1},  {1.6, 2},  {3.4, 3},  {5.5, 4},   {8.0, 5},   {10.8, 6},
    {13.9, 7}, {17.2, 8}, {20.8, 9}, {24.5, 10}, {28.5, 11}, {32.7, 12},
};

// The conversion gives a fractional force, and its integer part is the force; for example, 0.3 m/s
// gives force 1.
TEST(TUnitConvert, WindForceFollowsTheWmoTable) {
  for (const TBeaufortCase& B : Beaufort) {
    // The table's lowest speed of a force is that force, the highest speed of the one below
    // (0.1 m/s less) is the force below.
    EXPECT_EQ(std::trunc(UnitConvert(B.Lower, UnitMetresPerSecond, UnitWindForce)), B.Force) << B.Lower;
    // For example, 1.6 - 0.1 = 1.5 m/s must still be force 1.
    EXPECT_EQ(std::trunc(UnitConvert(B.Lower - 0.1, UnitMetresPerSecond, UnitWindForce)), B.Force - 1) << B.Lower;
  }
  // 0 m/s gives exactly 0; 40 m/s, well above the 32.7 m/s of force 12, gives exactly 12.0.
  EXPECT_EQ(UnitConvert(0, UnitMetresPerSecond, UnitWindForce), 0.0);
  EXPECT_EQ(UnitConvert(40, UnitMetresPerSecond, UnitWindForce), 12.0);
  // The logbook's example: 5 m/s is a force 3 (gentle breeze, 3.4 to 5.4 m/s).
  EXPECT_EQ(std::trunc(UnitConvert(5, UnitMetresPerSecond, UnitWindForce)), 3);
  // 10 knots (5.14 m/s) is force 3 as well; 25 knots (12.9 m/s) force 6.
  EXPECT_EQ(std::trunc(UnitConvert(10, UnitKnot, UnitWindForce)), 3);
  // 25 kn is 25 × 1852 / 3600 ≈ 12.86 m/s, between 10.8 and 13.9, so it is force 6.
  EXPECT_EQ(std::trunc(UnitConvert(25, UnitKnot, UnitWindForce)), 6);
}

TEST(TUnitConvert, WindForceConvertsBack) {
  for (double F : {0.0, 0.5, 1.0, 3.75, 6.2, 11.99}) {
    // The reverse conversion turns a force, fractional ones included, back into m/s, and the round
    // trip must hold to 1e-12.
    const double Speed = UnitConvert(F, UnitWindForce, UnitMetresPerSecond);
    EXPECT_NEAR(UnitConvert(Speed, UnitMetresPerSecond, UnitWindForce), F, 1e-12) << F;
  }
  // Force 12 converts back to exactly 32.65 m/s.
  EXPECT_EQ(UnitConvert(12, UnitWindForce, UnitMetresPerSecond), 32.65);
  // A negative force converts as the mirror of the positive one.
  EXPECT_EQ(UnitConvert(-3.5, UnitWindForce, UnitKnot), -UnitConvert(3.5, UnitWindForce, UnitKnot));
}

struct TSymbolCase {
  int32_t Unit;
  const char* Symbol;
};

const TSymbolCase Symbols[] = {
    {UnitMillimetre, "mm"},
    {UnitCentimetre, "cm"},
    {UnitDecimetre, "dm"},
    {UnitMetre, "m"},
    {UnitKilometre, "km"},
    {UnitInch, "in"},
    {UnitFoot, "ft"},
    {UnitYard, "yd"},
    {UnitFathom, "fm"},
    {UnitStatuteMile, "mile"},
    {UnitNauticalMile, "nmile"},
    {UnitKilometresPerHour, "km/h"},
    {UnitKnot, "kn"},
    {UnitMilesPerHour, "mph"},
    {UnitMetresPerSecond, "m/s"},
    {UnitWindForce, "Bft"},
    {UnitPascal, "Pa"},
    {UnitHectopascal, "hPa"},
    {UnitMillibar, "mbar"},
};

// Text starts as "old" so that the check shows it is overwritten.
TEST(TKvUnitToStr, GivesEachSymbol) {
  for (const TSymbolCase& S : Symbols) {
    KvString Text("old");
    EXPECT_TRUE(KvUnitToStr(S.Unit, &Text));
    EXPECT_EQ(Text.View(), S.Symbol);
  }
  KvString Text("old");
  // An unknown code returns false and leaves the text empty rather than untouched.
  EXPECT_FALSE(KvUnitToStr(0x12345, &Text));
  EXPECT_EQ(Text.View(), "");
}

// Metres is formatted in unit Large or Small; Value and Unit are the expected texts, and Result is
// the unit chosen, 0 on failure.
struct TFormatCase {
  const char* Name;
  double Metres;
  int32_t Large;
  int32_t Small;
  const char* Value;
  const char* Unit;
  int32_t Result;
};

// Rounding decides the unit: 999.6 m rounds to 1000, so 1.00 km is shown; 9996 m is 9.996 km,
// rounds to 10.00 and so gets one decimal. NoSmallUnit gives 100 / 1852 ≈ 0.054 → "0.05", and 1000
// ft is about 0.189 mile → "0.19".
const TFormatCase FormatCases[] = {
    {"LargeWithTwoDecimals", 2.5 * 1852, UnitNauticalMile, UnitMetre, "2.50", "nmile", UnitNauticalMile},
    {"SmallBelowAThousand", 999, UnitNauticalMile, UnitMetre, "999", "m", UnitMetre},
    {"SmallRoundsDown", 999.4, UnitKilometre, UnitMetre, "999", "m", UnitMetre},
    {"SmallRoundingToAThousandTurnsLarge", 999.6, UnitKilometre, UnitMetre, "1.00", "km", UnitKilometre},
    {"OneDecimalFromTen", 55000, UnitKilometre, UnitMetre, "55.0", "km", UnitKilometre},
    {"NoDecimalsFromHundred", 123456, UnitKilometre, UnitMetre, "123", "km", UnitKilometre},
    {"RoundedToTenTakesOneDecimal", 9996, UnitKilometre, UnitMetre, "10.0", "km", UnitKilometre},
    {"FeetInStatuteMiles", 1000 * 0.3048, UnitStatuteMile, UnitFoot, "0.19", "mile", UnitStatuteMile},
    {"YardsBelowAThousand", 500 * 0.9144, UnitStatuteMile, UnitYard, "500", "yd", UnitYard},
    {"NegativeSmall", -500, UnitKilometre, UnitMetre, "-500", "m", UnitMetre},
    {"NoSmallUnit", 100, UnitNauticalMile, 0, "0.05", "nmile", UnitNauticalMile},
    {"SmallLargerThanLargeIsNotUsed", 1500, UnitMetre, UnitKilometre, "1500", "m", UnitMetre},
    {"TinyNegativeHasNoSign", -0.001, UnitKilometre, UnitMetre, "0", "m", UnitMetre},
    {"LargeNotALength", 100, UnitKnot, UnitMetre, "", "", 0},
    {"SmallNotALength", 100, UnitKilometre, UnitKnot, "", "", 0},
    {"NotANumber", NAN, UnitKilometre, UnitMetre, "", "", 0},
};

class TFormatDistanceTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(TFormatDistanceTest, GivesNumberAndSymbolApart) {
  // The expected texts use '.' as the decimal separator, so the test runs under QLocale::c()
  // through the guard.
  const TLocaleGuard Locale(QLocale::c());
  const TFormatCase& C = GetParam();
  KvString Value("old"), Unit("old");
  // The return value tells which of the two units the text is in.
  EXPECT_EQ(FormatDistance(C.Metres, C.Large, C.Small, &Value, &Unit), C.Result);
  EXPECT_EQ(Value.View(), C.Value);
  EXPECT_EQ(Unit.View(), C.Unit);
}

INSTANTIATE_TEST_SUITE_P(Distances, TFormatDistanceTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TFormatDistance, UsesTheLocaleDecimalSeparator) {
  // The Dutch locale has a decimal comma, which the number text must use.
  const TLocaleGuard Locale(QLocale(QLocale::Dutch, QLocale::Netherlands));
  KvString Value, Unit;
  EXPECT_EQ(FormatDistance(2.5 * 1852, UnitNauticalMile, UnitMetre, &Value, &Unit), UnitNauticalMile);
  EXPECT_EQ(Value.View(), "2,50");
  // No group separator, even where the locale has one.
  EXPECT_EQ(FormatDistance(1234567, UnitMetre, 0, &Value, &Unit), UnitMetre);
  EXPECT_EQ(Value.View(), "1234567");
}

struct TDisplayCase {
  const char* Name;
  int32_t A;
  int32_t From;
  int32_t To;
  double Value;
  bool Ok;
  const char* Text;
};

// 10 m/s is 36000 / 1852 ≈ 19.44 kn → "19.4 kn"; 1852 × 12.345 m is 12.345 nmile → "12.3 nmile".
const TDisplayCase DisplayCases[] = {
    {"MetresNoDecimals", 0, UnitMetre, UnitMetre, 123.4, true, "123 m"},
    {"KnotsOneDecimal", 1, UnitMetresPerSecond, UnitKnot, 10, true, "19.4 kn"},
    {"Hectopascal", 2, UnitPascal, UnitHectopascal, 101325, true, "1013.25 hPa"},
    {"AutomaticDecimals", -1, UnitMetre, UnitNauticalMile, 1852 * 12.345, true, "12.3 nmile"},
    {"DecimalsCappedAtNine", 20, UnitMetre, UnitMetre, 1, true, "1.000000000 m"},
    {"MixedQuantities", 0, UnitMetre, UnitKnot, 1, false, ""},
    {"Infinite", 0, UnitMetre, UnitMetre, INFINITY, false, ""},
};

class TGetDisplayValueTest : public ::testing::TestWithParam<TDisplayCase> {};

TEST_P(TGetDisplayValueTest, ConvertsAndFormats) {
  const TLocaleGuard Locale(QLocale::c());
  const TDisplayCase& C = GetParam();
  KvString Text("old");
  // On failure the result is false and the text is emptied, not left as "old".
  EXPECT_EQ(GetDisplayValue(C.A, C.From, C.To, C.Value, &Text), C.Ok);
  EXPECT_EQ(Text.View(), C.Text);
}

INSTANTIATE_TEST_SUITE_P(Values, TGetDisplayValueTest, ::testing::ValuesIn(DisplayCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
