#pragma once
// A small TCD file for the tide tests, written with the reader's own library: one constituent (M2,
// its real speed), node factors of 1 and the equilibrium argument 0 at the start of 2020 (those of
// 2019 and 2021 follow from the speed), so that each station's curve is one plain cosine whose
// extremes fall on the start of 2020 and every half M2 period before and after it.
//
// Stations, all at 38.9° N 76.4° W unless named otherwise:
//   "Test Harbour"       reference, metres, mean 2, M2 amplitude 1 (3 m at high water, 1 m at low)
//   "Test Creek"         subordinate of the harbour: lows 40 min, highs 1 h 15 min later, × 0.5 and × 1.5
//   "Test Narrows"       reference current, knots, M2 amplitude 2, flood 45°, ebb 225°
//   "Empty Basin"        reference without constituents
//   "Test Harbour Feet"  as the harbour, in feet
//   "Far Harbour"        as the harbour, at 40.0° N 76.4° W (about 120 km north)

#include <QString>

#include <vector>

constexpr double TideFixtureM2Speed = 28.9841042;                            // degrees per hour
constexpr double TideFixtureM2Period = 360.0 / TideFixtureM2Speed / 24.0;  // days
constexpr double TideFixtureLatitude = 38.9, TideFixtureLongitude = -76.4;  // degrees

constexpr int TideFixtureNoSlack = 0xA00;

// One more station for a test's own fixture. Times are the file's hours × 100 + minutes; a level
// add is in the station's units; a multiplier of 0 and a slack offset of TideFixtureNoSlack are
// ones the file leaves out. ReferenceRecord is the record number (the stations above are 0 to 5, the
// extra ones follow in their order).
struct TTideFixtureStation {
  const char* Name;  // the file's bytes (ISO-8859-1)
  bool Reference = true;
  const char* Units = "meters";
  float Amplitude = 0;
  float DatumOffset = 0;
  int ReferenceRecord = -1;
  int MinTimeAdd = 0, MaxTimeAdd = 0;
  float MinMultiply = 0, MaxMultiply = 0;
  float MinLevelAdd = 0, MaxLevelAdd = 0;
  int MinDirection = 361, MaxDirection = 361;
  int FloodBegins = TideFixtureNoSlack, EbbBegins = TideFixtureNoSlack;
  double Latitude = TideFixtureLatitude;
};

// Writes the file; a failure is a test failure (gtest ASSERT inside).
void WriteTideFixture(const QString& File, const std::vector<TTideFixtureStation>& Extra = {});

// A harbour entrance whose stream was measured at two depths, named as files from 2020 on name
// them and as Galveston Bay's entrance is published: the deeper meter first, a reference, the
// shallow one its subordinate with three times its stream (records 6 and 7, at 39.5° N).
std::vector<TTideFixtureStation> TwoMetersAtAnEntrance();
