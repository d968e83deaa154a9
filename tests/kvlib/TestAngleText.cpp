// Angle reduction and the engine's position and course texts.

#include "support/LocaleGuard.h"

#include <kvlib/geo/KvAngleText.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;

// ReduceAngleD maps into (-π, π]. The upper end is closed, so both π and -π come out as π. Larger
// angles lose whole turns: 3π gives π, -1.5π gives 0.5π, and 7 gives 7 - 2π ≈ 0.717. NaN comes
// back as NaN.
TEST(TReduceAngle, DoubleToMinusPiPi) {
  EXPECT_EQ(ReduceAngleD(0.0), 0.0);
  EXPECT_EQ(ReduceAngleD(Pi), Pi);
  EXPECT_EQ(ReduceAngleD(-Pi), Pi);
  EXPECT_NEAR(ReduceAngleD(3 * Pi), Pi, 1e-15);
  EXPECT_NEAR(ReduceAngleD(-1.5 * Pi), 0.5 * Pi, 1e-15);
  EXPECT_NEAR(ReduceAngleD(2 * Pi), 0.0, 1e-15);
  EXPECT_NEAR(ReduceAngleD(7.0), 7.0 - 2 * Pi, 1e-15);
  EXPECT_NEAR(ReduceAngleD(-7.0), -7.0 + 2 * Pi, 1e-15);
  EXPECT_TRUE(std::isnan(ReduceAngleD(NAN)));
}

TEST(TReduceAngle, SingleToMinusPiPi) {
  // 1.5π lies past π and wraps down one turn to -0.5π. -2.5 already lies in range and comes back
  // unchanged.
  const auto PiF = static_cast<float>(Pi);  // a little above π
  EXPECT_EQ(ReduceAngleF(PiF), PiF);
  // -PiF lies a little below -π: reduced, a little below π, the Single next to PiF.
  EXPECT_FLOAT_EQ(ReduceAngleF(-PiF), PiF);
  EXPECT_FLOAT_EQ(ReduceAngleF(static_cast<float>(1.5 * Pi)), static_cast<float>(-0.5 * Pi));
  EXPECT_FLOAT_EQ(ReduceAngleF(static_cast<float>(-2.5)), -2.5f);
  // A wind from 10° against a heading of 350°: 20° relative.
  EXPECT_NEAR(ReduceAngleF(static_cast<float>((10.0 - 350.0) * Rad)), 20 * Rad, 1e-6);
}

// ReduceAngle0F maps into [0, 2π). Negative angles gain a turn, so -0.1 gives 2π - 0.1, and 450°
// loses one to give 90°.
TEST(TReduceAngle, SingleToZeroTwoPi) {
  EXPECT_EQ(ReduceAngle0F(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(ReduceAngle0F(-0.1f), static_cast<float>(2 * Pi - 0.1));
  // The Single nearest 2π lies a little above it.
  EXPECT_NEAR(ReduceAngle0F(static_cast<float>(2 * Pi)), 0.0f, 2e-7);
  // Just below 0: as a Single it would round to 2π, which is not in the range.
  EXPECT_EQ(ReduceAngle0F(-1e-9f), 0.0f);
  EXPECT_FLOAT_EQ(ReduceAngle0F(static_cast<float>(450 * Rad)), static_cast<float>(90 * Rad));
}

// One ReduceAngle0D case, with input and expected result in radians; Name labels the SCOPED_TRACE
// output.
struct TReduce0Case {
  const char* Name;
  double Angle;
  double Reduced;
};

// Both ±2π land on 0 and -π/2 on 1.5π. -7 needs two turns added, giving 4π - 7 ≈ 5.566.
const TReduce0Case Reduce0Cases[] = {
    {"Zero", 0.0, 0.0},
    // Added to 2π it would round to 2π itself, which is not in the range.
    {"TinyNegative", -1e-18, 0.0},
    {"TwoPi", 2 * Pi, 0.0},
    {"MinusTwoPi", -2 * Pi, 0.0},
    {"MinusHalfPi", -Pi / 2, 1.5 * Pi},
    {"JustBelowTwoPi", 2 * Pi - 1e-12, 2 * Pi - 1e-12},
    {"SeveralTurns", 450 * Rad, 90 * Rad},
    {"SeveralTurnsNegative", -7.0, 4 * Pi - 7.0},
};

// The range checks apply to every case on their own terms, beside the closeness to the expected
// value.
TEST(TReduceAngle, DoubleToZeroTwoPi) {
  for (const TReduce0Case& C : Reduce0Cases) {
    SCOPED_TRACE(C.Name);
    const double R = ReduceAngle0D(C.Angle);
    EXPECT_NEAR(R, C.Reduced, 1e-15);
    EXPECT_GE(R, 0.0);
    EXPECT_LT(R, 2 * Pi);
  }
  EXPECT_TRUE(std::isnan(ReduceAngle0D(NAN)));
}

// Degrees is given in degrees and multiplied by Rad at the call. Per the cases, Flags 1 writes
// hemisphere letters and Flags 0 a leading minus sign instead.
struct TToStrCase {
  const char* Name;
  double Degrees;
  int32_t Decimals;
  int32_t Format;
  int32_t Kind;
  int32_t Flags;
  const char* Text;
};

// Worked example: 52.1187° has 0.1187 × 60 = 7.122 minutes, written "52° 07.122' N". Latitude
// degrees take two digits and longitude three ("004"). 52.99999999° has 59.9999994 minutes, which
// round to 60.000 at three decimals and carry into "53° 00.000'". 190° longitude is reduced to
// -170° and written 170° W. -1e-10 rounds to zero and takes the positive letter.
const TToStrCase ToStrCases[] = {
    {"LatitudeDegMin", 52.1187, 3, AngleFormatDegMin, AngleKindLatitude, 1, "52° 07.122' N"},
    {"LatitudeDegSouth", -33.85, 5, AngleFormatDeg, AngleKindLatitude, 1, "33.85000° S"},
    {"LongitudeDegMinSec", 4.5, 1, AngleFormatDegMinSec, AngleKindLongitude, 1, "004° 30' 00.0\" E"},
    {"LongitudeWest", -122.4194, 3, AngleFormatDegMin, AngleKindLongitude, 1, "122° 25.164' W"},
    {"CarryIntoDegrees", 52.99999999, 3, AngleFormatDegMin, AngleKindLatitude, 1, "53° 00.000' N"},
    {"CarryIntoMinutes", 10.0 + 59.0 / 60 + 59.99 / 3600, 1, AngleFormatDegMinSec, AngleKindLatitude, 1,
     "11° 00' 00.0\" N"},
    {"LongitudeReduced", 190.0, 5, AngleFormatDeg, AngleKindLongitude, 1, "170.00000° W"},
    {"NoDecimals", 52.5, 0, AngleFormatDegMin, AngleKindLatitude, 1, "52° 30' N"},
    {"SignWithoutLetters", -33.85, 2, AngleFormatDeg, AngleKindLatitude, 0, "-33.85°"},
    {"RoundsToZeroIsPositive", -1e-10, 5, AngleFormatDeg, AngleKindLatitude, 1, "00.00000° N"},
    {"Pole", 90.0, 3, AngleFormatDegMin, AngleKindLatitude, 1, "90° 00.000' N"},
};

class TAngleToStr1Test : public ::testing::TestWithParam<TToStrCase> {};

// The C locale fixes the decimal separator to a point. Text starts as "old", so the expected text
// proves the old content is replaced, not appended to.
TEST_P(TAngleToStr1Test, WritesThePositionText) {
  const TLocaleGuard Locale(QLocale::c());
  const TToStrCase& C = GetParam();
  // The letter pair follows the kind: N/S for latitude, E/W for longitude.
  const bool Lat = C.Kind == AngleKindLatitude;
  KvString Text("old");
  EXPECT_TRUE(
      AngleToStr1(&Text, C.Degrees * Rad, C.Decimals, Lat ? U'N' : U'E', Lat ? U'S' : U'W', C.Format, C.Kind, C.Flags));
  EXPECT_EQ(Text.View(), C.Text);
}

// The letters are used exactly as passed: a negative longitude takes the caller's negative letter
// W, and a negative latitude takes Z.
TEST(TAngleToStr1, WritesTheGivenLetters) {
  const TLocaleGuard Locale(QLocale::c());
  KvString Text;
  ASSERT_TRUE(AngleToStr1(&Text, -4.5 * Rad, 1, U'O', U'W', AngleFormatDegMin, AngleKindLongitude, 1));
  EXPECT_EQ(Text.View(), "004° 30.0' W");
  ASSERT_TRUE(AngleToStr1(&Text, -52.5 * Rad, 1, U'N', U'Z', AngleFormatDegMin, AngleKindLatitude, 1));
  EXPECT_EQ(Text.View(), "52° 30.0' Z");
}

// Each instance is named after its case's Name, so a failure reports for example
// Positions/TAngleToStr1Test.WritesThePositionText/Pole.
INSTANTIATE_TEST_SUITE_P(Positions, TAngleToStr1Test, ::testing::ValuesIn(ToStrCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A refusal returns false. The first call also shows that Text is emptied, not left as "old". It
// covers 91° latitude, NaN, kind 3 and format 3.
TEST(TAngleToStr1, RefusesWhatIsNoLatitudeOrLongitude) {
  KvString Text("old");
  EXPECT_FALSE(AngleToStr1(&Text, 91 * Rad, 3, U'N', U'S', AngleFormatDegMin, AngleKindLatitude, 1));
  EXPECT_EQ(Text.View(), "");
  EXPECT_FALSE(AngleToStr1(&Text, NAN, 3, U'N', U'S', AngleFormatDegMin, AngleKindLatitude, 1));
  EXPECT_FALSE(AngleToStr1(&Text, 1.0, 3, U'N', U'S', AngleFormatDegMin, 3, 1));
  EXPECT_FALSE(AngleToStr1(&Text, 1.0, 3, U'N', U'S', 3, AngleKindLatitude, 1));
}

// Under the Dutch locale the minutes take a comma: "07,122".
TEST(TAngleToStr1, UsesTheLocaleDecimalSeparator) {
  const TLocaleGuard Locale(QLocale(QLocale::Dutch, QLocale::Netherlands));
  KvString Text;
  ASSERT_TRUE(AngleToStr1(&Text, 52.1187 * Rad, 3, U'N', U'Z', AngleFormatDegMin, AngleKindLatitude, 1));
  EXPECT_EQ(Text.View(), "52° 07,122' N");
}

// Pos and Neg are the hemisphere letters the parser accepts. Degrees is the signed expected value
// in degrees.
struct TParseCase {
  const char* Name;
  const char* Text;
  int32_t Kind;
  char32_t Pos;
  char32_t Neg;
  double Degrees;
};

// Unmarked fields are read in order as degrees, minutes and seconds. "52 10 S" gives -(52 + 10/60)
// ≈ -52.1667. "N 52 10 30" gives 52 + 10/60 + 30/3600 = 52.175.
const TParseCase ParseCases[] = {
    {"BlanksAndLetter", "52 10 S", AngleKindLatitude, U'N', U'S', -(52 + 10.0 / 60)},
    {"MarksWithoutBlanks", "52°10.5'N", AngleKindLatitude, U'N', U'S', 52.175},
    {"LeadingLetter", "N 52 10 30", AngleKindLatitude, U'N', U'S', 52.175},
    {"LowerCaseLetter", "52 10 s", AngleKindLatitude, U'N', U'S', -(52 + 10.0 / 60)},
    {"SignedDecimalDegrees", "-4.5", AngleKindLongitude, U'E', U'W', -4.5},
    {"PlusSign", "+10", AngleKindLongitude, U'E', U'W', 10},
    {"CommaDecimals", "004° 52,1' E", AngleKindLongitude, U'E', U'W', 4 + 52.1 / 60},
    {"DecimalDegreesWithMark", "52.5°", AngleKindLatitude, U'N', U'S', 52.5},
    {"SecondsMark", "52° 07' 24.1\" N", AngleKindLatitude, U'N', U'S', 52 + 7.0 / 60 + 24.1 / 3600},
    {"TwoApostrophesAreSeconds", "52 07' 24''", AngleKindLatitude, U'N', U'S', 52 + 7.0 / 60 + 24.0 / 3600},
    {"OrdinalAsDegreeSign", "52º 30' N", AngleKindLatitude, U'N', U'S', 52.5},
    {"PrimeSigns", "52° 07′ 30″ S", AngleKindLatitude, U'N', U'S', -(52 + 7.0 / 60 + 30.0 / 3600)},
    {"LocalLetters", "52 10 Z", AngleKindLatitude, U'N', U'Z', -(52 + 10.0 / 60)},
    {"FullWest", "180 W", AngleKindLongitude, U'E', U'W', -180},
    {"Pole", "90 N", AngleKindLatitude, U'N', U'S', 90},
    {"LeadingPoint", ".5", AngleKindLatitude, U'N', U'S', 0.5},
    {"SurroundingBlanks", "  12  30  ", AngleKindLatitude, U'N', U'S', 12.5},
};

class TStrToAngleTryTest : public ::testing::TestWithParam<TParseCase> {};

// V starts at 123, so success must overwrite it. StrToAngleDef with default 7 must yield the same
// angle, which keeps the two entry points in agreement.
TEST_P(TStrToAngleTryTest, ReadsTheAngle) {
  const TParseCase& C = GetParam();
  double V = 123;
  ASSERT_TRUE(StrToAngleTry(V, C.Text, C.Pos, C.Neg, C.Kind, AngleFlagHemisphere));
  EXPECT_NEAR(V, C.Degrees * Rad, 1e-14);
  EXPECT_NEAR(StrToAngleDef(C.Text, 7, C.Pos, C.Neg, C.Kind, AngleFlagHemisphere), C.Degrees * Rad, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Texts, TStrToAngleTryTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TRejectCase {
  const char* Name;
  const char* Text;
  int32_t Kind;
  int32_t Flags;
};

// The cases cover out-of-range values (91, "90 00 01", 60 minutes or seconds), fractions on a
// field that is not the last, misplaced or doubled letters and marks, four fields, and odd
// characters. LetterWithoutFlag shows that Flags 0 refuses a hemisphere letter.
const TRejectCase RejectCases[] = {
    {"Empty", "", AngleKindLatitude, 1},
    {"OnlyALetter", "N", AngleKindLatitude, 1},
    {"LatitudeBeyondNinety", "91", AngleKindLatitude, 1},
    {"LatitudeJustBeyondNinety", "90 00 01", AngleKindLatitude, 1},
    {"LongitudeBeyond180", "181", AngleKindLongitude, 1},
    {"SixtyMinutes", "52 60", AngleKindLatitude, 1},
    {"SixtySeconds", "52 10 60", AngleKindLatitude, 1},
    {"FractionNotOnLastField", "52.5 10", AngleKindLatitude, 1},
    {"TrailingPointNotOnLastField", "52. 10", AngleKindLatitude, 1},
    {"TwoLetters", "N 52 S", AngleKindLatitude, 1},
    {"SignAndLetter", "-52 S", AngleKindLatitude, 1},
    {"OtherLetter", "52 X", AngleKindLatitude, 1},
    {"LetterInside", "52 N 10", AngleKindLatitude, 1},
    {"TwoDegreeMarks", "52° 10°", AngleKindLatitude, 1},
    {"MinuteMarkFirst", "52' 10°", AngleKindLatitude, 1},
    {"SecondsMarkOnMinutes", "52 10'' 5", AngleKindLatitude, 1},
    {"FourFields", "52 10 20 30", AngleKindLatitude, 1},
    {"Exponent", "1e5", AngleKindLatitude, 1},
    {"TwoPoints", "52..5", AngleKindLatitude, 1},
    {"LonePoint", ".", AngleKindLatitude, 1},
    {"MarkWithoutNumber", "°", AngleKindLatitude, 1},
    {"LetterWithoutFlag", "52 N", AngleKindLatitude, 0},
    {"UnknownKind", "52", 3, 1},
    {"Semicolon", "52;10", AngleKindLatitude, 1},
};

class TStrToAngleRejectTest : public ::testing::TestWithParam<TRejectCase> {};

// On refusal V keeps 123 and StrToAngleDef returns its default 7.
TEST_P(TStrToAngleRejectTest, RefusesAndKeepsTheValue) {
  const TRejectCase& C = GetParam();
  double V = 123;
  EXPECT_FALSE(StrToAngleTry(V, C.Text, U'N', U'S', C.Kind, C.Flags));
  EXPECT_EQ(V, 123);
  EXPECT_EQ(StrToAngleDef(C.Text, 7, U'N', U'S', C.Kind, C.Flags), 7);
}

INSTANTIATE_TEST_SUITE_P(Texts, TStrToAngleRejectTest, ::testing::ValuesIn(RejectCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every text the engine writes reads back to the angle, within half a unit of its last decimal.
void CheckRoundTrips(const QLocale& L) {
  const TLocaleGuard Locale(L);
  // 52.999999 and 89.99999 sit near carries when rounded. For longitude each value is doubled, so
  // ±90 becomes ±180 and 89.99999 becomes 179.99998.
  const double Values[] = {0.0, 1e-7, 0.5, -0.5, 12.3456789, -52.1187, 52.999999, 89.99999, -90.0, 90.0};
  for (int32_t Kind : {AngleKindLatitude, AngleKindLongitude}) {
    for (int32_t Format = AngleFormatDeg; Format <= AngleFormatDegMinSec; ++Format) {
      // The decimals for each format come from GetDefAngleDecimals, indexed by the format value.
      const int32_t Decimals = GetDefAngleDecimals()[static_cast<size_t>(Format)];
      // Unit is one step of the last written decimal, expressed in degrees. Formats 0, 1 and 2
      // step in degrees, minutes and seconds; with 3 decimals on format 1 that is 0.001/60 ≈
      // 1.67e-5°.
      const double Unit = (Format == 0 ? 1.0 : Format == 1 ? 1.0 / 60 : 1.0 / 3600) * std::pow(10.0, -Decimals);
      for (double Base : Values) {
        const double Degrees = Kind == AngleKindLongitude ? Base * 2 : Base;
        KvString Text;
        ASSERT_TRUE(AngleToStr1(&Text, Degrees * Rad, Decimals, U'N', U'Z', Format, Kind, 1));
        double V = 0;
        ASSERT_TRUE(StrToAngleTry(V, Text.View(), U'N', U'Z', Kind, 1)) << Text.View();
        // -180° and 180° are the same meridian; the text names it 180° east.
        const double Expected = Kind == AngleKindLongitude ? ReduceAngleD(Degrees * Rad) / Rad : Degrees;
        // Rounding to the last decimal loses at most half a Unit; the extra 1e-12 absorbs
        // floating-point error.
        EXPECT_NEAR(V / Rad, Expected, Unit / 2 + 1e-12) << Text.View();
      }
    }
  }
}

// Both locales are run, so texts written with a point and with a comma are each read back.
TEST(TStrToAngleTry, ReadsBackWhatAngleToStr1Writes) {
  CheckRoundTrips(QLocale::c());
  CheckRoundTrips(QLocale(QLocale::Dutch, QLocale::Netherlands));
}

struct TCourseCase {
  const char* Name;
  double Degrees;
  int32_t A1, A2, A3;
  const char* Text;
};

const TCourseCase CourseCases[] = {
    {"CourseOneDecimal", 45.3, 1, 3, 1, "045.3"}, {"RoundsTo360IsZero", 359.96, 1, 3, 1, "000.0"},
    {"NegativeIsReduced", -10, 1, 3, 1, "350.0"}, {"BeyondAFullTurn", 725, 0, 3, 1, "005"},
    {"NotReducedKeepsSign", -10, 0, 1, 0, "-10"}, {"NoPadding", 7.25, 2, 1, 1, "7.25"},
};

class TAngleToStr2Test : public ::testing::TestWithParam<TCourseCase> {};

// The C locale keeps the point as the decimal separator in the expected texts.
TEST_P(TAngleToStr2Test, WritesTheCourse) {
  const TLocaleGuard Locale(QLocale::c());
  const TCourseCase& C = GetParam();
  KvString Text;
  EXPECT_TRUE(AngleToStr2(&Text, C.Degrees * Rad, C.A1, C.A2, C.A3));
  EXPECT_EQ(Text.View(), C.Text);
}

INSTANTIATE_TEST_SUITE_P(Courses, TAngleToStr2Test, ::testing::ValuesIn(CourseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Not a number, and angles whose units would not fit in 64 bits unreduced, are refused instead of
// written as garbage; reduced, the same angles are courses.
TEST(TAngleToStr2, RefusesNotANumberAndAnglesTooLargeToWrite) {
  const TLocaleGuard Locale(QLocale::c());
  const struct Case {
    const char* Name;
    double Angle;
    int32_t Decimals;
  } Cases[] = {{"not a number", NAN, 1}, {"2e8 rad, 9 decimals", 2e8, 9}, {"-2e8 rad, 9 decimals", -2e8, 9},
               {"1e300 rad", 1e300, 0}};
  // For scale: 2e8 rad ≈ 1.146e10°, and at nine decimals that is ≈ 1.15e19 units, past the ≈
  // 9.22e18 a signed 64-bit integer holds. With the last argument 0 each case must fail and empty
  // Text.
  for (const Case& C : Cases) {
    KvString Text("old");
    EXPECT_FALSE(AngleToStr2(&Text, C.Angle, C.Decimals, 3, 0)) << C.Name << ": " << Text.View();
    EXPECT_EQ(Text.View(), "") << C.Name;
    if (std::isfinite(C.Angle)) {
      EXPECT_TRUE(AngleToStr2(&Text, C.Angle, C.Decimals, 3, 1)) << C.Name;
      const double Degrees = QString::fromUtf8(Text.Data(), Text.Length()).toDouble();
      EXPECT_TRUE(Degrees >= 0 && Degrees < 360) << C.Name << ": " << Text.View();
    }
  }
}

}  // namespace
