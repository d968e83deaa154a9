/*
 * Tests TValueInterpolator: points go in through AddValue, SetInterpolationType picks the curve,
 * and GetValue reads the curve; the constructor's flag makes values angles. Each test builds a
 * fresh interpolator, fills it with Fill and compares GetValue, GetCount and Find with hand-worked
 * numbers. The cases cover extrapolation past the ends, points added after a read, the short way
 * round the circle for angles, refusal of a duplicate X and the empty state.
 */
#include <exchange/KvInterpolators.h>

#include <kvlib/base/KvException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

struct TPointXY {
  double X, Y;
};

// Adds the points in the order given, so a test decides whether the interpolator sees them sorted
// or mixed.
void Fill(TValueInterpolator& I, const std::vector<TPointXY>& Points) {
  for (const TPointXY& P : Points) I.AddValue(P.X, P.Y);
}

// Every expected value lies on an exact polynomial. Type 1 on squares gives 1.5² = 2.25 inside and
// 16 at 4 from the last parabola. Type 0 joins (1,1) and (2,4) by a line, so 1.5 gives 2.5. Type 2
// on cubes gives 1.5³ = 3.375, and type 7 reads as the cubic: 2.5³ = 15.625.
TEST(KvInterpolators, ValuesOfTheTypes) {
  struct TCase {
    const char* Name;
    int Type;
    std::vector<TPointXY> Points;
    double X;
    double Expected;
  } const Cases[] = {
      {"one point everywhere", 1, {{2, 7}}, -100, 7},
      {"type 1 two points on the line inside", 1, {{0, 1}, {2, 5}}, 1, 3},
      {"type 1 two points on the line before", 1, {{0, 1}, {2, 5}}, -1, -1},
      {"type 1 two points on the line after", 1, {{0, 1}, {2, 5}}, 4, 9},
      {"type 1 squares at 1.5", 1, {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 1.5, 2.25},
      {"type 1 three points", 1, {{0, 0}, {1, 1}, {2, 4}}, 2.5, 6.25},
      {"type 1 extrapolates the last parabola", 1, {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 4, 16},
      {"type 0 line per segment", 0, {{0, 0}, {1, 1}, {2, 4}}, 1.5, 2.5},
      {"type 0 extrapolates the first segment", 0, {{0, 0}, {1, 1}, {2, 4}}, -1, -1},
      {"type 2 cubic through four", 2, {{0, 0}, {1, 1}, {2, 8}, {3, 27}}, 1.5, 3.375},
      {"type 2 cubic of the last four", 2, {{0, 5}, {1, 1}, {2, 8}, {3, 27}, {4, 64}}, 3.5, 42.875},
      {"type 2 three points as parabola", 2, {{0, 0}, {1, 1}, {2, 4}}, 1.5, 2.25},
      {"type 2 two points as line", 2, {{0, 0}, {1, 2}}, 3, 6},
      {"unknown type as cubic", 7, {{0, 0}, {1, 1}, {2, 8}, {3, 27}}, 2.5, 15.625},
  };
  // A fresh interpolator for each row keeps one row's points out of the next.
  for (const TCase& C : Cases) {
    TValueInterpolator I(false);
    I.SetInterpolationType(C.Type);
    Fill(I, C.Points);
    EXPECT_NEAR(I.GetValue(C.X), C.Expected, 1e-9) << C.Name;
  }
}

TEST(KvInterpolators, ControlPointsGiveTheirValuesExactly) {
  TValueInterpolator I(false);
  // Differently shaped neighbours on either side of each point.
  Fill(I, {{0, 0.1}, {0.3, 17.25}, {1, -3.5}, {5, 1e-7}, {5.5, 42}});
  // The same points serve all three types, and only the type changes between reads. EXPECT_EQ
  // rather than a tolerance means each type returns the stored value exactly at a control point.
  for (const int Type : {0, 1, 2}) {
    I.SetInterpolationType(Type);
    EXPECT_EQ(I.GetValue(0.3), 17.25);
    EXPECT_EQ(I.GetValue(5), 1e-7);
  }
}

TEST(KvInterpolators, PointsInAnyOrderGiveTheSameValues) {
  for (const bool IsAngle : {false, true}) {
    TValueInterpolator Rising(IsAngle), Mixed(IsAngle);
    Fill(Rising, {{0, 0}, {1, 1}, {2, 3}, {3, -2.5}, {4, 3}});
    const double Before = Rising.GetValue(2.5);
    Fill(Mixed, {{4, 3}, {0, 0}, {2, 3}});
    (void)Mixed.GetValue(2.5);  // coefficients cached before the rest arrives
    Fill(Mixed, {{3, -2.5}, {1, 1}});
    EXPECT_NEAR(Mixed.GetValue(2.5), Before, 1e-6) << IsAngle;
  }
}

TEST(KvInterpolators, AnglesTakeTheShortWay) {
  struct TCase {
    const char* Name;
    std::vector<TPointXY> Points;
    double X;
    double Expected;
  } const Cases[] = {
      {"through pi", {{0, 3.0}, {1, -3.0}}, 0.5, Pi},
      {"through pi, reduced on adding", {{0, 3.0}, {1, 2 * Pi - 3.0}}, 0.5, Pi},
      {"through zero", {{0, -0.25}, {1, 0.75}}, 0.5, 0.25},
  };
  // The expected value is the midpoint along the shorter arc. 3.0 and -3.0 are about 0.28 apart
  // through pi, so halfway is pi, not 0. Results must also stay within ±pi.
  for (const TCase& C : Cases) {
    TValueInterpolator I(true);
    Fill(I, C.Points);
    const double V = I.GetValue(C.X);
    EXPECT_LE(std::abs(V), Pi + 1e-6) << C.Name;
    // Compared on the circle: Pi and -Pi are the same heading.
    EXPECT_NEAR(std::remainder(V - C.Expected, 2 * Pi), 0, 2e-3) << C.Name;
  }
}

// A duplicate X throws, and the count, the value at 1 and the value at 1.5 all stay as they were,
// so a refused AddValue leaves no partial change.
TEST(KvInterpolators, DuplicateXIsRefusedAndChangesNothing) {
  TValueInterpolator I(false);
  Fill(I, {{0, 0}, {1, 1}, {2, 4}});
  const double Before = I.GetValue(1.5);
  try {
    I.AddValue(1, 99);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Duplicate control point."));
  }
  EXPECT_EQ(I.GetCount(), 3);
  EXPECT_EQ(I.GetValue(1), 1);
  EXPECT_EQ(I.GetValue(1.5), Before);
}

// Find tells whether X is a control point and, either way, gives the index where it is or would
// go. With points at 1, 3 and 5, X = 2 gives 1 and X = 6 gives 3, one past the end. Without points
// it gives 0.
TEST(KvInterpolators, FindGivesTheInsertionPlace) {
  TValueInterpolator I(false);
  int Index = -1;
  EXPECT_FALSE(I.Find(3, Index));
  EXPECT_EQ(Index, 0);
  Fill(I, {{1, 0}, {3, 0}, {5, 0}});
  struct TCase {
    double X;
    bool Found;
    int Index;
  } const Cases[] = {{0, false, 0}, {1, true, 0}, {2, false, 1}, {5, true, 2}, {6, false, 3}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(I.Find(C.X, Index), C.Found) << C.X;
    EXPECT_EQ(Index, C.Index) << C.X;
  }
}

// Without points both kinds give 0, and Clear returns a filled interpolator to that state.
TEST(KvInterpolators, EmptyGivesZero) {
  TValueInterpolator Plain(false), Angle(true);
  EXPECT_EQ(Plain.GetValue(12.5), 0);
  EXPECT_EQ(Angle.GetValue(-3), 0);
  Plain.AddValue(1, 2);
  Plain.Clear();
  EXPECT_EQ(Plain.GetCount(), 0);
  EXPECT_EQ(Plain.GetValue(1), 0);
}

}  // namespace
