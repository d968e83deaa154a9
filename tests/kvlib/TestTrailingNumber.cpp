#include <kvlib/waypoints/KvTrailingNumber.h>

#include <gtest/gtest.h>

#include <string>

namespace {

int Sign(int V) { return (V > 0) - (V < 0); }

TEST(TrailingNumber, CompareTable) {
  const struct Case {
    const char* A;
    const char* B;
    int Expected;
  } Cases[] = {
      {"WP2", "WP10", -1},
      {"WP10", "WP9", 1},
      {"Buoy 2", "Buoy 10", -1},
      {"Type 9", "Type 10", -1},
      {"WP", "WP1", -1},    // no tail before a tail
      {"WP1", "WP01", -1},  // equal numbers: fewer leading zeros first
      {"WP007", "WP007", 0},
      {"A10", "B2", -1},   // heads decide first
      {"wp2", "WP10", 1},  // case counts: 'w' after 'W'
      {"", "0", -1},
      {"10", "9", 1},
      {"x1y", "x1z", -1},                                              // digits inside the text are text
      {"N123456789012345678901234", "N123456789012345678901235", -1},  // beyond 64 bits
      {"N99999999999999999999", "N100000000000000000000", -1},
      {"Zeeg\xC3\xA4t 5", "Zeegat 5", 1},  // code point order: ä after a
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Sign(StrCompareByTrailingNumber(C.A, C.B)), C.Expected) << C.A << " vs " << C.B;
    EXPECT_EQ(Sign(StrCompareByTrailingNumber(C.B, C.A)), -C.Expected) << C.B << " vs " << C.A;
  }
}

TEST(TrailingNumber, FindTable) {
  const struct Case {
    const char* Text;
    int64_t Value;
    int32_t Pos;
  } Cases[] = {
      {"WP12", 12, 3},
      {"WP", 0, -1},
      {"", 0, -1},
      {"12", 12, 1},
      {"A0007", 7, 2},
      {"X123456789012345678", 123456789012345678, 2},  // 18 digits: the most a value holds here
      {"X1234567890123456789", 0, -1},                 // 19 digits: refused, not wrapped
      {"Zeeg\xC3\xA4t 5", 5, 9},                       // byte position
      {"5 boats", 0, -1},
  };
  for (const Case& C : Cases) {
    int32_t Pos = 42;
    EXPECT_EQ(StrFindTrailingNumber(C.Text, Pos), C.Value) << C.Text;
    EXPECT_EQ(Pos, C.Pos) << C.Text;
  }
}

TEST(TrailingNumber, UpperCaseName) {
  EXPECT_EQ(KvUpperCaseName("wp10 a"), "WP10 A");
  EXPECT_EQ(KvUpperCaseName("\xC3\xA4rm"), "\xC3\x84RM");  // ärm
  EXPECT_EQ(KvUpperCaseName("Stra\xC3\x9F"
                            "e"),
            "STRASSE");
}

}  // namespace
