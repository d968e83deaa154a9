/*
 * Tests the numeric helpers of KvMath. These cover rounding to int32 under four rules, the range
 * checks that throw Exception, clamping, a single-precision arctangent kept in [-pi, pi),
 * coordinate comparison, length and normalising, Cramer's-rule solvers for two to four unknowns,
 * and line, quadratic and cubic fits through points. Most tests are driven by tables that give
 * their inputs and expected outputs. The failing cases also check that output arguments keep the
 * values they had before the call.
 */
#include <core/KvMath.h>

#include <kvlib/base/KvException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// Each row holds one input and its expected result under each of the four rounding rules named
// beside the fields.
struct TRoundCase {
  double X;
  int32_t Even;       // RoundDouble
  int32_t HalfUp;     // RoundHalfUpDouble
  int32_t Trunc;      // TruncSingle
  int32_t CeilAbs;    // CeilAbsSingle
};

}  // namespace

// Every X is exact as a float, so the Single and Double routines must agree.
TEST(KvMath, RoundingRules) {
  // Even rounds halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. HalfUp rounds halves
  // toward +infinity: -0.5 gives 0 and -3.5 gives -3. Trunc rounds toward zero. CeilAbs rounds
  // away from zero: 0.25 gives 1 and -2.3 gives -3.
  const TRoundCase Cases[] = {
      {0.0, 0, 0, 0, 0},      {0.5, 0, 1, 0, 1},       {-0.5, 0, 0, 0, -1},    {1.5, 2, 2, 1, 2},
      {2.5, 2, 3, 2, 3},      {3.5, 4, 4, 3, 4},       {-2.5, -2, -2, -2, -3}, {-3.5, -4, -3, -3, -4},
      {2.7, 3, 3, 2, 3},      {-3.0, -3, -3, -3, -3},  {2.3, 2, 2, 2, 3},      {-2.3, -2, -2, -2, -3},
      {2.0, 2, 2, 2, 2},      {0.25, 0, 0, 0, 1},      {-0.75, -1, -1, 0, -1}, {1.0, 1, 1, 1, 1},
      {1000000.5, 1000000, 1000001, 1000000, 1000001},
  };
  for (const TRoundCase& C : Cases) {
    const auto F = static_cast<float>(C.X);
    EXPECT_EQ(RoundDouble(C.X), C.Even) << C.X;
    EXPECT_EQ(RoundSingle(F), C.Even) << C.X;
    EXPECT_EQ(RoundSingleRef(F), C.Even) << C.X;
    EXPECT_EQ(RoundHalfUpDouble(C.X), C.HalfUp) << C.X;
    EXPECT_EQ(RoundHalfUpSingle(F), C.HalfUp) << C.X;
    EXPECT_EQ(TruncSingle(F), C.Trunc) << C.X;
    EXPECT_EQ(CeilAbsSingle(F), C.CeilAbs) << C.X;
  }
}

TEST(KvMath, RoundingRefusesWhatHasNoIntegerValue) {
  // NaN, infinity and plus or minus 3e9 have no int32 value, so RoundDouble throws. -2147483648.0
  // is exactly the int32 minimum and is accepted.
  for (const double X : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 3e9, -3e9})
    EXPECT_THROW(RoundDouble(X), Exception) << X;
  EXPECT_EQ(RoundDouble(-2147483648.0), std::numeric_limits<int32_t>::min());
  // 1e20f is far beyond the int32 range, so TruncSingle throws as well.
  EXPECT_THROW(TruncSingle(1e20f), Exception);
}

TEST(KvMath, Clamps) {
  EXPECT_EQ(ClampInt(5, 10, 0), 0);  // Max is tested first
  EXPECT_EQ(ClampInt(-5, 0, 10), 0);
  EXPECT_EQ(ClampInt(15, 0, 10), 10);
  EXPECT_EQ(ClampInt(7, 0, 10), 7);
  // ClampExtended follows the same order as ClampInt. With Min 10 and Max 0 it returns 0.
  EXPECT_EQ(ClampExtended(5, 10, 0), 0);
  EXPECT_EQ(ClampExtended(-0.5, 0, 1), 0);
  EXPECT_EQ(ClampExtended(0.25, 0, 1), 0.25);
}

// ArcTan2Single returns -pi where std::atan2 would give +pi, for Y of +0 and of -0. For (0, 0) it
// gives -pi/2, not the 0 of std::atan2.
TEST(KvMath, ArcTan2SingleRange) {
  const struct {
    float Y;
    float X;
    double Expected;
  } Cases[] = {
      {0, -1, -Pi},  // pi itself is outside [-pi, pi)
      {-0.0f, -1, -Pi},
      {0, 0, -Pi / 2},
      {1, 0, Pi / 2},
      {-1, 0, -Pi / 2},
      {-1, -0.0f, -Pi / 2},
      {1, 1, Pi / 4},
      {1, -1, 3 * Pi / 4},
      {-1, -1, -3 * Pi / 4},
      {0, 1, 0},
  };
  for (const auto& C : Cases) EXPECT_DOUBLE_EQ(ArcTan2Single(C.Y, C.X), C.Expected) << C.Y << ", " << C.X;
}

TEST(KvMath, CoordinatesAndVectors) {
  // +0 and -0 count as different coordinates and NaN matches NaN, unlike comparing with ==.
  EXPECT_FALSE(SameCoord2DDbl({0.0, 1.0}, {-0.0, 1.0}));
  EXPECT_TRUE(SameCoord2DDbl({0.5, 1.0}, {0.5, 1.0}));
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(SameCoord3DDbl({NaN, 1, 2}, {NaN, 1, 2}));
  EXPECT_FALSE(SameCoord3DDbl({1, 2, 3}, {1, 2, 4}));

  EXPECT_DOUBLE_EQ(Coord2DLength({3, 4}), 5.0);
  EXPECT_DOUBLE_EQ(Coord2DDblLength({-5, 12}), 13.0);
  TCoord2D Unit;
  // (3, 4) has length 5, so the unit vector is (0.6, 0.8).
  Coord2DNormalize({3, 4}, Unit);
  EXPECT_FLOAT_EQ(Unit.X, 0.6f);
  EXPECT_FLOAT_EQ(Unit.Y, 0.8f);
  EXPECT_TRUE(Coord2DIsZero({0, 0}));
  // Both -0.0f and 1e-30f count as nonzero, so the check has no tolerance.
  EXPECT_FALSE(Coord2DIsZero({-0.0f, 0}));
  EXPECT_FALSE(Coord2DIsZero({0, 1e-30f}));
}

TEST(KvMath, CramerSolvers) {
  // 2x + y = 5, x - 3y = -8: x = 1, y = 3.
  std::array<double, 2> X2{};
  ASSERT_TRUE(Solve2x2({2, 1}, {1, -3}, {5, -8}, X2));
  EXPECT_DOUBLE_EQ(X2[0], 1);
  EXPECT_DOUBLE_EQ(X2[1], 3);
  // The second column is twice the first, so the determinant is 0. Solve2x2 returns false and
  // leaves the output at 7, 7.
  std::array<double, 2> Untouched{7, 7};
  EXPECT_FALSE(Solve2x2({1, 2}, {2, 4}, {1, 1}, Untouched));
  EXPECT_EQ(Untouched, (std::array<double, 2>{7, 7}));

  // x + y + z = 6, 2y + 5z = -4, 2x + 5y - z = 27: x = 5, y = 3, z = -2.
  std::array<double, 3> X3{};
  ASSERT_TRUE(Solve3x3({1, 0, 2}, {1, 2, 5}, {1, 5, -1}, {6, -4, 27}, X3));
  EXPECT_NEAR(X3[0], 5, 1e-6);
  EXPECT_NEAR(X3[1], 3, 1e-6);
  EXPECT_NEAR(X3[2], -2, 1e-6);
  // The determinants go through single precision: 0.1 comes back as the float nearest 0.1.
  ASSERT_TRUE(Solve3x3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1, 0.2, 0.3}, X3));
  // The comparisons are exact and not near, with the float values widened to double.
  EXPECT_EQ(X3[0], static_cast<double>(0.1f));
  EXPECT_EQ(X3[2], static_cast<double>(0.3f));
  std::array<double, 3> Untouched3{7, 7, 7};
  // The second column is twice the first, so there is no solution and the output stays at 7.
  EXPECT_FALSE(Solve3x3({1, 2, 3}, {2, 4, 6}, {0, 1, 1}, {1, 1, 1}, Untouched3));
  EXPECT_EQ(Untouched3, (std::array<double, 3>{7, 7, 7}));

  // Columns of the system with solution (1, -2, 3, 4) and determinant 72, worked out by hand:
  //   2x + y + w = 4,  x + 3y + z = -2,  y + 4z + w = 14,  x + z + 5w = 24.
  std::array<double, 4> X4{};
  ASSERT_TRUE(Solve4x4({2, 1, 0, 1}, {1, 3, 1, 0}, {0, 1, 4, 1}, {1, 0, 1, 5}, {4, -2, 14, 24}, X4));
  EXPECT_NEAR(X4[0], 1, 1e-12);
  EXPECT_NEAR(X4[1], -2, 1e-12);
  EXPECT_NEAR(X4[2], 3, 1e-12);
  EXPECT_NEAR(X4[3], 4, 1e-12);
  std::array<double, 4> Untouched4{7, 7, 7, 7};
  // The second column is twice the first, so the determinant is zero and the output is left as it
  // was.
  EXPECT_FALSE(Solve4x4({1, 1, 1, 1}, {2, 2, 2, 2}, {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 2, 3, 4}, Untouched4));
  EXPECT_EQ(Untouched4, (std::array<double, 4>{7, 7, 7, 7}));
}

TEST(KvMath, CurveCoefficients) {
  double A = 9;
  double B = 9;
  double C = 9;
  double D = 9;
  // The points are (1, 3) and (3, 7). The slope is A = (7 - 3) / (3 - 1) = 2 and the intercept is
  // B = 3 - 2 * 1 = 1.
  CalcLineCoefficients(A, B, 1, 3, 3, 7);  // y = 2x + 1
  EXPECT_DOUBLE_EQ(A, 2);
  EXPECT_DOUBLE_EQ(B, 1);
  A = B = 9;
  // Both points have X = 2, so no line y = Ax + B fits them, and A and B keep their 9.
  CalcLineCoefficients(A, B, 2, 3, 2, 7);
  EXPECT_EQ(A, 9);
  EXPECT_EQ(B, 9);

  // The points are (0, 1), (1, 2) and (2, 5), which fit y = x^2 + 1.
  CalcQuadraticCoefficients(A, B, C, 0, 1, 1, 2, 2, 5);  // y = x^2 + 1
  EXPECT_NEAR(A, 1, 1e-6);
  EXPECT_NEAR(B, 0, 1e-6);
  EXPECT_NEAR(C, 1, 1e-6);
  A = B = C = 9;
  // Two of the points share X = 0, so no fit exists and A stays 9.
  CalcQuadraticCoefficients(A, B, C, 0, 1, 0, 2, 2, 5);
  EXPECT_EQ(A, 9);

  // The points (-1, 2), (0, 3), (1, 4) and (2, 17) all fit: for example 2 * 8 - 2 + 3 = 17.
  CalcCubicCoefficients(A, B, C, D, -1, 2, 0, 3, 1, 4, 2, 17);  // y = 2x^3 - x + 3
  EXPECT_NEAR(A, 2, 1e-12);
  EXPECT_NEAR(B, 0, 1e-12);
  EXPECT_NEAR(C, -1, 1e-12);
  EXPECT_NEAR(D, 3, 1e-12);
}
