#include <kvlib/tides/KvTideData.h>
#include <kvlib/tides/KvTideStations.h>

#include "TideTestSupport.h"
#include "support/EventWait.h"
#include "support/HangingFiles.h"
#include "support/HeldTideMaking.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Feet = 0.3048;
constexpr double Knot = 1852.0 / 3600.0;
constexpr double Minute = 1.0 / 1440.0;
const QString DebianFile = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

TDateTime Utc(int Y, int M, int D, int H = 0, int Min = 0) {
  return QDate(1899, 12, 30).daysTo(QDate(Y, M, D)) + (H * 60 + Min) * Minute;
}

std::unique_ptr<ITideStationDatabase> Open(const QStringList& Files) {
  return std::unique_ptr<ITideStationDatabase>(TideStationDatabaseCreate(Files));
}

ITideStation* ByName(const ITideStationDatabase& Db, std::string_view Name) {
  for (int32_t I = 0; I < Db.GetCount(); ++I)
    if (Db.GetItem(I)->GetName()->View() == Name) return Db.GetItem(I);
  return nullptr;
}

class TideStations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFixture = FDir.filePath(QStringLiteral("fixture.tcd"));
    WriteTideFixture(FFixture);
  }
  QTemporaryDir FDir;
  QString FFixture;
};

// A reference station is a cosine about its mean level: high water at the start of 2020, low water
// half a period later; heights in metres whatever unit the file uses.
TEST_F(TideStations, AReferenceStationPredictsItsHarmonicSum) {
  const auto Db = Open({FFixture});
  ASSERT_EQ(Db->GetLoadErrorCount(), 0);
  const ITideStation* S = ByName(*Db, "Test Harbour");
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->IsReference());
  EXPECT_FALSE(S->IsCurrent());
  EXPECT_EQ(S->GetTimeZone()->View(), "America/New_York");
  EXPECT_EQ(S->GetDatum()->View(), "Mean Lower Low Water");
  const TDateTime T0 = Utc(2020, 1, 1);
  struct Case {
    double Fraction;
    double Height;
  };
  for (const Case C : {Case{0, 3.0}, Case{0.25, 2.0}, Case{0.5, 1.0}, Case{1.0, 3.0}}) {
    double H = 0;
    ASSERT_TRUE(S->GetHeight(T0 + C.Fraction * TideFixtureM2Period, H)) << C.Fraction;
    EXPECT_NEAR(H, C.Height, 1e-4) << C.Fraction;
  }
  double Feet1 = 0, Metres = 0;
  ASSERT_TRUE(ByName(*Db, "Test Harbour Feet")->GetHeight(T0, Feet1));
  EXPECT_NEAR(Feet1, 3.0 * Feet, 1e-6);
  const auto Events = S->GetEvents(T0 - 0.1, T0 + TideFixtureM2Period + 0.1);
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0].Kind, TTideEventKind::High);
  EXPECT_NEAR(Events[0].Time, T0, 1.0 / 86400 * 5);
  EXPECT_NEAR(Events[0].Value, 3.0, 1e-4);
  EXPECT_EQ(Events[1].Kind, TTideEventKind::Low);
  EXPECT_NEAR(Events[1].Time, T0 + TideFixtureM2Period / 2, 1.0 / 86400 * 5);
  EXPECT_NEAR(Events[1].Value, 1.0, 1e-4);
  bool Rising = false;
  ASSERT_TRUE(S->GetHeightTrend(T0 + 0.75 * TideFixtureM2Period, Metres, Rising));
  EXPECT_TRUE(Rising);
  ASSERT_TRUE(S->GetHeightTrend(T0 + 0.25 * TideFixtureM2Period, Metres, Rising));
  EXPECT_FALSE(Rising);
  // Outside the file's years nothing is predicted.
  EXPECT_FALSE(S->GetHeight(Utc(2030, 1, 1), Metres));
}

// A subordinate station: its reference's high and low waters moved by the time offsets and scaled by
// the ratios, with half a cosine between them.
TEST_F(TideStations, ASubordinateStationFollowsItsReferenceThroughTheOffsets) {
  const auto Db = Open({FFixture});
  const ITideStation* S = ByName(*Db, "Test Creek");
  ASSERT_TRUE(S);
  EXPECT_FALSE(S->IsReference());
  EXPECT_EQ(S->GetReference(), ByName(*Db, "Test Harbour"));
  const TDateTime High = Utc(2020, 1, 1) + 75 * Minute;
  const TDateTime Low = Utc(2020, 1, 1) + TideFixtureM2Period / 2 + 40 * Minute;
  const auto Events = S->GetEvents(Utc(2020, 1, 1), Utc(2020, 1, 1) + TideFixtureM2Period);
  ASSERT_GE(Events.size(), 2u);
  EXPECT_EQ(Events[0].Kind, TTideEventKind::High);
  EXPECT_NEAR(Events[0].Time, High, 5.0 / 86400);
  EXPECT_NEAR(Events[0].Value, 4.5, 1e-4);
  EXPECT_EQ(Events[1].Kind, TTideEventKind::Low);
  EXPECT_NEAR(Events[1].Time, Low, 5.0 / 86400);
  EXPECT_NEAR(Events[1].Value, 0.5, 1e-4);
  double H = 0;
  ASSERT_TRUE(S->GetHeight(High, H));
  EXPECT_NEAR(H, 4.5, 1e-3);
  ASSERT_TRUE(S->GetHeight((High + Low) / 2, H));
  EXPECT_NEAR(H, 2.5, 1e-3);
  // Asked again at a far time, the cache moves with it.
  ASSERT_TRUE(S->GetHeight(Utc(2020, 6, 1), H));
  EXPECT_GE(H, 0.5 - 1e-6);
  EXPECT_LE(H, 4.5 + 1e-6);
}

// A current station: maximum flood along the flood direction, slack a quarter period later, then
// maximum ebb along the ebb direction, in m/s.
TEST_F(TideStations, ACurrentStationFloodsEbbsAndSlacks) {
  const auto Db = Open({FFixture});
  const ITideStation* S = ByName(*Db, "Test Narrows");
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->IsCurrent());
  double H = 0;
  EXPECT_FALSE(S->GetHeight(Utc(2020, 1, 1), H));
  const TDateTime T0 = Utc(2020, 1, 1);
  TTideStream Flood, Ebb;
  ASSERT_TRUE(S->GetStream(T0, Flood));
  EXPECT_NEAR(Flood.Rate, 2 * Knot, 1e-6);
  EXPECT_NEAR(Flood.Direction, 45 * std::numbers::pi / 180, 1e-9);
  ASSERT_TRUE(S->GetStream(T0 + TideFixtureM2Period / 2, Ebb));
  EXPECT_NEAR(Ebb.Rate, -2 * Knot, 1e-6);
  EXPECT_NEAR(Ebb.Direction, 225 * std::numbers::pi / 180, 1e-9);
  const auto Events = S->GetEvents(T0 - 0.01, T0 + TideFixtureM2Period - 0.01);
  const std::vector<TTideEventKind> Kinds = {TTideEventKind::MaxFlood, TTideEventKind::SlackBeforeEbb,
                                             TTideEventKind::MaxEbb, TTideEventKind::SlackBeforeFlood};
  ASSERT_EQ(Events.size(), Kinds.size());
  for (size_t I = 0; I < Kinds.size(); ++I) {
    EXPECT_EQ(Events[I].Kind, Kinds[I]) << I;
    EXPECT_NEAR(Events[I].Time, T0 + double(I) * TideFixtureM2Period / 4, 5.0 / 86400) << I;
  }
  EXPECT_EQ(Events[1].Value, 0.0);
  // Height stations are never the nearest current station, and the other way round.
  EXPECT_EQ(Db->FindNearest(38.9 * std::numbers::pi / 180, -76.4 * std::numbers::pi / 180, 1000, true), S);
  EXPECT_NE(Db->FindNearest(38.9 * std::numbers::pi / 180, -76.4 * std::numbers::pi / 180, 1000, false), S);
}

// A subordinate stream between slack and its maximum follows the current tables' rule,
// Vmax·sin(90°·t/T) with t from slack and T from slack to maximum, on the flood and the ebb, towards
// the maximum and away from it. The reference ("Test Narrows") floods at 2 kn at the start of 2020
// and slacks a quarter period later; here the flood maximum comes 30 min later and × 1.5 (3 kn),
// the ebb × 0.5 (1 kn), the slacks at the reference's times.
TEST_F(TideStations, ASubordinateStreamRisesFromSlackByTheSineRule) {
  const QString File = FDir.filePath(QStringLiteral("streams.tcd"));
  WriteTideFixture(File, {{.Name = "Test Narrows Inner",
                           .Reference = false,
                           .Units = "knots",
                           .ReferenceRecord = 2,
                           .MaxTimeAdd = 30,
                           .MinMultiply = 0.5f,
                           .MaxMultiply = 1.5f,
                           .MinDirection = 200,
                           .MaxDirection = 20,
                           .FloodBegins = 0,
                           .EbbBegins = 0}});
  const auto Db = Open({File});
  const ITideStation* S = ByName(*Db, "Test Narrows Inner");
  ASSERT_TRUE(S);
  ASSERT_FALSE(S->IsReference());
  const double Quarter = TideFixtureM2Period / 4;
  const TDateTime T0 = Utc(2020, 1, 1);
  struct Leg {
    const char* Name;
    TDateTime Slack, Maximum;
    double Knots;
  };
  const Leg Legs[] = {{"slack to flood", T0 - Quarter, T0 + 30 * Minute, 3.0},
                      {"flood to slack", T0 + Quarter, T0 + 30 * Minute, 3.0},
                      {"slack to ebb", T0 + Quarter, T0 + 2 * Quarter, -1.0},
                      {"ebb to slack", T0 + 3 * Quarter, T0 + 2 * Quarter, -1.0}};
  for (const Leg& L : Legs) {
    for (const double Part : {1.0 / 3, 0.5, 2.0 / 3}) {
      TTideStream Stream;
      ASSERT_TRUE(S->GetStream(L.Slack + Part * (L.Maximum - L.Slack), Stream)) << L.Name << " " << Part;
      EXPECT_NEAR(Stream.Rate, L.Knots * Knot * std::sin(std::numbers::pi / 2 * Part), 0.002 * Knot)
          << L.Name << " " << Part;
      EXPECT_NEAR(Stream.Direction, (L.Knots > 0 ? 20 : 200) * std::numbers::pi / 180, 1e-9) << L.Name;
    }
  }
}

// A reference stream that weakens without reaching slack: a mean of 2.5 kn against an M2 amplitude
// of 2 kn floods (or ebbs) all the time, between 4.5 kn and 0.5 kn (a flood of 4.5 kn at the start
// of 2020, an ebb of 0.5 kn). A subordinate stream must weaken with it, through the minimum moved by the slack's offset
// (the tables' "minimum before flood/ebb") and scaled by its flood's or ebb's ratio; running on
// between the two maxima would show it 4.5 kn × ratio strong at the reference's weakest.
TEST_F(TideStations, ASubordinateStreamFollowsItsReferencesWeakMinimum) {
  struct Case {
    const char* Name;
    float Mean;                  // knots; + floods, - ebbs
    int MaxTimeAdd, MinTimeAdd;  // hours × 100 + minutes
    int Slack;                   // slack before flood (flooding) or before ebb (ebbing)
    float Ratio;
    int MinimumOffset;  // minutes: where the subordinate's minimum is due after the reference's
  };
  const Case Cases[] = {
      {"weak flood", 2.5f, 20, 0, -15, 1.5f, -15},
      {"weak ebb", -2.5f, 0, 30, 100, 0.5f, 60},
      {"no slack offset: with the ebb's maxima", -2.5f, 0, 30, TideFixtureNoSlack, 0.5f, 30},
      // Seven hours would put the minimum after the next maximum (half a period, 6 h 12 min, on).
      {"a slack offset beyond the maxima: with them", -2.5f, 0, 30, 700, 0.5f, 30},
  };
  const TDateTime T0 = Utc(2020, 1, 1);
  const double Half = TideFixtureM2Period / 2;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool Flood = C.Mean > 0;
    const QString File = FDir.filePath(QStringLiteral("weak.tcd"));
    ASSERT_NO_FATAL_FAILURE(WriteTideFixture(
        File, {{.Name = "Weak Narrows",
                .Units = "knots",
                .Amplitude = 2.0f,
                .DatumOffset = C.Mean,
                .MinDirection = 225,
                .MaxDirection = 45},
               {.Name = "Weak Narrows Inner",
                .Reference = false,
                .Units = "knots",
                .ReferenceRecord = 6,
                .MinTimeAdd = C.MinTimeAdd,
                .MaxTimeAdd = C.MaxTimeAdd,
                .MinMultiply = Flood ? 0.0f : C.Ratio,
                .MaxMultiply = Flood ? C.Ratio : 0.0f,
                .FloodBegins = Flood ? C.Slack : TideFixtureNoSlack,
                .EbbBegins = Flood ? TideFixtureNoSlack : C.Slack}}));
    const auto Db = Open({File});
    const ITideStation* Reference = ByName(*Db, "Weak Narrows");
    const ITideStation* S = ByName(*Db, "Weak Narrows Inner");
    ASSERT_TRUE(Reference && S);
    const double Sign = Flood ? 1 : -1;
    const TTideEventKind Maximum = Flood ? TTideEventKind::MaxFlood : TTideEventKind::MaxEbb;
    const TTideEventKind Minimum = Flood ? TTideEventKind::MinFlood : TTideEventKind::MinEbb;
    // The reference lists its weak minimum between its maxima.
    const TDateTime Strongest = Flood ? T0 : T0 + Half;
    const auto RefEvents = Reference->GetEvents(Strongest - 0.01, Strongest + 2 * Half - 0.01);
    ASSERT_EQ(RefEvents.size(), 2u);
    EXPECT_EQ(RefEvents[0].Kind, Maximum);
    EXPECT_EQ(RefEvents[1].Kind, Minimum);
    EXPECT_NEAR(RefEvents[1].Time, Strongest + Half, 5.0 / 86400);
    EXPECT_NEAR(RefEvents[1].Value, Sign * 0.5 * Knot, 1e-5);

    const double MaxShift = (Flood ? C.MaxTimeAdd : C.MinTimeAdd) * Minute;  // under an hour here
    const TDateTime Weakest = Strongest + Half + C.MinimumOffset * Minute;
    const auto Events = S->GetEvents(Strongest - 0.01, Strongest + 2 * Half - 0.01);
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Kind, Maximum);
    EXPECT_NEAR(Events[0].Time, Strongest + MaxShift, 5.0 / 86400);
    EXPECT_NEAR(Events[0].Value, Sign * 4.5 * C.Ratio * Knot, 1e-5);
    EXPECT_EQ(Events[1].Kind, Minimum);
    EXPECT_NEAR(Events[1].Time, Weakest, 5.0 / 86400);
    EXPECT_NEAR(Events[1].Value, Sign * 0.5 * C.Ratio * Knot, 1e-5);
    // The curve passes through the minimum and follows half a cosine to it from the maximum.
    struct Point {
      TDateTime Time;
      double Knots;
    };
    const TDateTime PrevMax = Strongest + MaxShift, NextMax = Strongest + 2 * Half + MaxShift;
    for (const Point P : {Point{Weakest, 0.5 * C.Ratio}, Point{(PrevMax + Weakest) / 2, 2.5 * C.Ratio},
                          Point{(Weakest + NextMax) / 2, 2.5 * C.Ratio}}) {
      TTideStream Stream;
      ASSERT_TRUE(S->GetStream(P.Time, Stream));
      EXPECT_NEAR(Stream.Rate, Sign * P.Knots * Knot, 0.002 * Knot) << P.Knots;
      EXPECT_NEAR(Stream.Direction, (Flood ? 45 : 225) * std::numbers::pi / 180, 1e-9);
    }
  }
}

// Point Hammond (WA) is subordinate to San Juan Channel, whose ebb on 3 March 2027 weakens to a few
// hundredths of a knot before ebbing again. Point Hammond's ebb weakens with it: at the reference's
// minimum moved by its "minimum before ebb" difference (0 h 47 min) and times its ebb ratio (0.65),
// not at 0.65 of the two maxima around it (-1.83 kn at 11:41 UTC).
TEST(TidePublished, PointHammondWeakensWithItsReferencesEbb) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  const ITideStation* S = nullptr;
  for (int32_t I = 0; I < Db->GetCount() && !S; ++I)
    if (Db->GetItem(I)->IsCurrent() && Db->GetItem(I)->GetName()->View().starts_with("Point Hammond"))
      S = Db->GetItem(I);
  ASSERT_TRUE(S);
  ASSERT_FALSE(S->IsReference());
  const ITideStation* Reference = S->GetReference();
  EXPECT_TRUE(Reference->GetName()->View().starts_with("San Juan Channel, south entrance"));
  const TDateTime From = Utc(2027, 3, 3, 4), To = Utc(2027, 3, 3, 18);
  const auto RefEvents = Reference->GetEvents(From, To);
  const auto Weak = std::find_if(RefEvents.begin(), RefEvents.end(),
                                 [](const TTideEvent& E) { return E.Kind == TTideEventKind::MinEbb; });
  ASSERT_NE(Weak, RefEvents.end());
  ASSERT_TRUE(Weak != RefEvents.begin() && Weak + 1 != RefEvents.end());
  EXPECT_EQ((Weak - 1)->Kind, TTideEventKind::MaxEbb);
  EXPECT_EQ((Weak + 1)->Kind, TTideEventKind::MaxEbb);
  EXPECT_GT(Weak->Value, -0.2 * Knot);
  const auto Events = S->GetEvents(From, To);
  const auto Mapped = std::find_if(Events.begin(), Events.end(),
                                   [](const TTideEvent& E) { return E.Kind == TTideEventKind::MinEbb; });
  ASSERT_NE(Mapped, Events.end());
  EXPECT_NEAR(Mapped->Time, Weak->Time + 47 * Minute, 1.0 / 86400);
  EXPECT_NEAR(Mapped->Value, Weak->Value * 0.65, 1e-6);
  TTideStream Stream;
  ASSERT_TRUE(S->GetStream(Mapped->Time, Stream));
  EXPECT_NEAR(Stream.Rate, Weak->Value * 0.65, 1e-6);
  // The time the issue was seen at: the ebb there is weak, not -1.83 kn.
  ASSERT_TRUE(S->GetStream(Utc(2027, 3, 3, 11, 41), Stream));
  EXPECT_LT(std::abs(Stream.Rate), 0.2 * Knot);
}

// A current station without flood and ebb directions gives a rate but no stream: the nearest
// current station is the nearest one that gives a stream. Of streams measured at one place at
// several depths, the one nearest the surface is the one a boat meets.
TEST_F(TideStations, TheNearestCurrentStationGivesAStream) {
  const QString File = FDir.filePath(QStringLiteral("directions.tcd"));
  ASSERT_NO_FATAL_FAILURE(WriteTideFixture(
      File, {{.Name = "Plain Narrows", .Units = "knots", .Amplitude = 2.0f, .Latitude = 38.95},
             {.Name = "Layered Narrows (Depth 300ft)",
              .Units = "knots",
              .Amplitude = 1.0f,
              .MinDirection = 190,
              .MaxDirection = 10,
              .Latitude = 39.5},
             {.Name = "Layered Narrows (Depth 200ft)", .Units = "knots", .Amplitude = 1.0f, .Latitude = 39.5},
             {.Name = "Layered Narrows (Depth 6.5m)",
              .Units = "knots",
              .Amplitude = 1.0f,
              .MinDirection = 200,
              .MaxDirection = 20,
              .Latitude = 39.5},
             {.Name = "Layered Narrows (Depth 20ft)",
              .Units = "knots",
              .Amplitude = 1.0f,
              .MinDirection = 210,
              .MaxDirection = 30,
              .Latitude = 39.5},
             {.Name = "Layered Narrows (Depth 100ft)",
              .Units = "knots",
              .Amplitude = 1.0f,
              .MinDirection = 220,
              .MaxDirection = 40,
              .Latitude = 39.5},
             {.Name = "Lone Narrows", .Units = "knots", .Amplitude = 2.0f, .Latitude = 40.5}}));
  const auto Db = Open({File});
  TTideStream Stream;
  EXPECT_FALSE(ByName(*Db, "Plain Narrows")->GetStream(Utc(2020, 1, 1), Stream));
  constexpr double Deg = std::numbers::pi / 180;
  constexpr double Mile = 1852;
  struct Case {
    const char* Name;
    double Latitude;
    const char* Expected;  // nullptr: none
  };
  const Case Cases[] = {
      {"at a station without directions, 3 miles from one with them", 38.95, "Test Narrows"},
      {"at a place measured at several depths", 39.5, "Layered Narrows (Depth 20ft)"},
      {"only a station without directions near", 40.5, nullptr},
  };
  for (const Case& C : Cases) {
    const ITideStation* S = Db->FindNearest(C.Latitude * Deg, TideFixtureLongitude * Deg, 10 * Mile, true);
    if (!C.Expected) {
      EXPECT_EQ(S, nullptr) << C.Name;
      continue;
    }
    ASSERT_TRUE(S) << C.Name;
    EXPECT_EQ(S->GetName()->View(), C.Expected) << C.Name;
    EXPECT_TRUE(S->GetStream(Utc(2020, 1, 1), Stream)) << C.Name;
  }
}

// A current meter's depth as publishers name it: the older files' "(Depth 25.1ft)", the newer ones'
// "(depth 16 ft)", in metres too. A name that gives none, or gives one in a form not read, has no
// depth (never a plausible number read from part of it).
TEST(TideMeterDepth, IsReadAsPublishersNameItAndNeverGuessed) {
  const double None = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* Name;
    double Metres;  // NaN: none
  };
  const Case Cases[] = {
      {"Alki Point, 1 mile west of (Depth 76.2ft), Puget Sound, Washington Current", 76.2 * Feet},
      {"Galveston Bay ent. (between jetties) (depth 15 ft), Texas Current", 15 * Feet},
      {"Meter (depth 16 ft)", 16 * Feet},
      {"Meter (Depth 16 ft)", 16 * Feet},
      {"Meter (DEPTH 16FT)", 16 * Feet},
      {"Meter (depth 0.7ft)", 0.7 * Feet},
      {"Meter (depth 6.5 m)", 6.5},
      {"Meter (Depth 6.5m)", 6.5},
      {"Meter (depth 12 m), Somewhere", 12},
      {"Meter (depth  16  ft)", 16 * Feet},
      {"Meter (depth 0 ft)", 0},
      {"Meter (depth ft) (depth 20 ft)", 20 * Feet},
      {"Test Narrows", None},
      {"", None},
      {"Depth Harbour 16 ft", None},
      {"Meter depth 16 ft", None},
      {"Meter (depth ft)", None},
      {"Meter (depth 16)", None},
      {"Meter (depth 16 fathoms)", None},
      {"Meter (depth 16 f)", None},
      {"Meter (depth 16 ftm)", None},
      {"Meter (depth 16 ft", None},
      {"Meter (depth 16 ft, mean)", None},
      {"Meter (depth -16 ft)", None},
      {"Meter (depth +16 ft)", None},
      {"Meter (depth 1.2.3 ft)", None},
      {"Meter (depth 16. ft)", None},
      {"Meter (depth .5 ft)", None},
      {"Meter (depth 1,5 m)", None},
      {"Meter (depth 1e3 ft)", None},
      {"Meter (depth 0x10 ft)", None},
      {"Meter (depth16 ft)", None},
      {"Meter (depths 16 ft)", None},
      {"Meter (mean depth 16 ft)", None},
      {"Meter (depth 99999 m)", None},
      {"Meter (depth 1000000000000000000000000000000000000000 ft)", None},
  };
  for (const Case& C : Cases) {
    const double Depth = TideMeterDepth(C.Name);
    if (std::isnan(C.Metres)) {
      EXPECT_TRUE(std::isnan(Depth)) << C.Name << ": " << Depth;
    } else {
      EXPECT_NEAR(Depth, C.Metres, 1e-9) << C.Name;
    }
  }
}

// Of meters at one place the one nearest the surface is the stream a boat meets, whether the file
// names them as files from 2020 on do ("(depth 16 ft)") or as older ones ("(Depth 16ft)"), and
// whatever their order in the file. A meter whose name gives no depth is weighed by file order.
TEST_F(TideStations, OfMetersAtOnePlaceTheOneNearestTheSurfaceIsTaken) {
  const QString File = FDir.filePath(QStringLiteral("meters.tcd"));
  // At each place, the deeper first.
  std::vector<TTideFixtureStation> Meters = TwoMetersAtAnEntrance();
  // Meters of one reference each, flooding to Flood degrees.
  const auto Meter = [](const char* Name, double Latitude, int Flood) {
    return TTideFixtureStation{.Name = Name,
                               .Units = "knots",
                               .Amplitude = 1,
                               .MinDirection = Flood + 180,
                               .MaxDirection = Flood,
                               .Latitude = Latitude};
  };
  for (const TTideFixtureStation& M :
       {Meter("Metric Narrows (depth 2 m)", 39.6, 20), Meter("Metric Narrows (Depth 5.5ft)", 39.6, 30),
        Meter("Mixed Narrows (Depth 30ft)", 39.7, 20), Meter("Mixed Narrows (depth 12 ft)", 39.7, 30),
        Meter("Mixed Narrows (depth 20 ft)", 39.7, 40), Meter("Unnamed Narrows", 39.8, 20),
        Meter("Unnamed Narrows (depth 3 ft)", 39.8, 30)})
    Meters.push_back(M);
  ASSERT_NO_FATAL_FAILURE(WriteTideFixture(File, Meters));
  const auto Db = Open({File});
  ASSERT_EQ(Db->GetLoadErrorCount(), 0);
  constexpr double Deg = std::numbers::pi / 180;
  struct Case {
    double Latitude;
    const char* Expected;
  };
  for (const Case& C : {Case{39.5, "Harbour ent. (between jetties) (depth 6 ft), Test Current"},
                        Case{39.6, "Metric Narrows (Depth 5.5ft)"}, Case{39.7, "Mixed Narrows (depth 12 ft)"},
                        Case{39.8, "Unnamed Narrows"}}) {
    const ITideStation* S = Db->FindNearest(C.Latitude * Deg, TideFixtureLongitude * Deg, 1000, true);
    ASSERT_TRUE(S) << C.Expected;
    EXPECT_EQ(S->GetName()->View(), std::string_view(C.Expected));
  }
  // The shallow meter's stream, three times the deep one's, is the one met.
  const ITideStation* Shallow = Db->FindNearest(39.5 * Deg, TideFixtureLongitude * Deg, 1000, true);
  TTideStream Stream;
  ASSERT_TRUE(Shallow->GetStream(Utc(2020, 1, 1), Stream));
  EXPECT_NEAR(Stream.Rate, 1.5 * Knot, 0.01 * Knot);
  EXPECT_NEAR(Stream.Direction, 90 * Deg, 1e-9);
}

// A high water's add is a height: it raises the water whatever side of the datum the reference's
// high water lies (here a datum 2 m above the mean level: high water 1 m below it).
TEST_F(TideStations, AHighWaterAddBelowTheDatumKeepsItsSign) {
  const QString File = FDir.filePath(QStringLiteral("low.tcd"));
  WriteTideFixture(File, {{.Name = "Low Harbour", .Amplitude = 1.0f, .DatumOffset = -2.0f},
                          {.Name = "Low Creek Up", .Reference = false, .ReferenceRecord = 6, .MaxLevelAdd = 0.5f},
                          {.Name = "Low Creek Down",
                           .Reference = false,
                           .ReferenceRecord = 6,
                           .MinLevelAdd = -0.25f,
                           .MaxLevelAdd = -0.5f}});
  const auto Db = Open({File});
  struct Case {
    const char* Name;
    double High, Low;
  };
  const TDateTime T0 = Utc(2020, 1, 1);
  for (const Case C : {Case{"Low Harbour", -1.0, -3.0}, Case{"Low Creek Up", -0.5, -3.0},
                       Case{"Low Creek Down", -1.5, -3.25}}) {
    const ITideStation* S = ByName(*Db, C.Name);
    ASSERT_TRUE(S) << C.Name;
    const auto Events = S->GetEvents(T0 - 0.1, T0 + TideFixtureM2Period / 2 + 0.1);
    ASSERT_EQ(Events.size(), 2u) << C.Name;
    EXPECT_EQ(Events[0].Kind, TTideEventKind::High) << C.Name;
    EXPECT_NEAR(Events[0].Value, C.High, 1e-4) << C.Name;
    EXPECT_EQ(Events[1].Kind, TTideEventKind::Low) << C.Name;
    EXPECT_NEAR(Events[1].Value, C.Low, 1e-4) << C.Name;
    double H = 0;
    ASSERT_TRUE(S->GetHeight(T0, H)) << C.Name;
    EXPECT_NEAR(H, C.High, 1e-3) << C.Name;
  }
}

// Station names in a TCD file are ISO-8859-1: they are shown as the letters they are, and the
// station keeps the GUID its name gave it.
TEST_F(TideStations, ALatin1StationNameIsReadAsLatin1) {
  const QString File = FDir.filePath(QStringLiteral("latin1.tcd"));
  WriteTideFixture(File, {{.Name = "Mayag\xfc" "ez, Puerto Rico", .Amplitude = 1.0f, .DatumOffset = 2.0f},
                          {.Name = "Pier 22\xbd, San Francisco Bay", .Amplitude = 1.0f, .DatumOffset = 2.0f}});
  const auto Db = Open({File});
  ASSERT_EQ(Db->GetLoadErrorCount(), 0);
  const ITideStation* Mayaguez = ByName(*Db, "Mayagüez, Puerto Rico");
  ASSERT_TRUE(Mayaguez);
  EXPECT_EQ(QString::fromUtf8(Mayaguez->GetName()->View()), QStringLiteral("Mayagüez, Puerto Rico"));
  EXPECT_TRUE(ByName(*Db, "Pier 22½, San Francisco Bay"));
  EXPECT_EQ(Open({File})->FindByGUID(Mayaguez->GetGUID())->GetName()->View(), Mayaguez->GetName()->View());
}

// A station without constituents predicts nothing and is not offered; the GUIDs stay the same when
// the file is read again.
TEST_F(TideStations, AStationWithoutConstituentsIsLeftOutAndGuidsAreStable) {
  const auto Db = Open({FFixture});
  EXPECT_EQ(ByName(*Db, "Empty Basin"), nullptr);
  EXPECT_EQ(Db->GetCount(), 5);
  const auto Again = Open({FFixture});
  for (int32_t I = 0; I < Db->GetCount(); ++I) {
    const ITideStation* S = Db->GetItem(I);
    EXPECT_FALSE(S->GetGUID().IsNull());
    EXPECT_EQ(Again->FindByGUID(S->GetGUID())->GetName()->View(), S->GetName()->View());
  }
  EXPECT_EQ(Db->FindByGUID(TGUID{}), nullptr);
}

// A damaged file is named with a reason and costs only its own stations; a second copy of the same
// stations adds nothing.
TEST_F(TideStations, ADamagedFileIsReportedAndTheOthersStillLoad) {
  const QByteArray Whole = ReadFileBytes(FFixture);
  struct Case {
    const char* Name;
    QByteArray Bytes;
  };
  QByteArray Scrambled = Whole;
  for (qsizetype I = Whole.size() / 2; I < Whole.size(); ++I) Scrambled[I] = char(I * 7);
  for (const Case& C : {Case{"truncated", Whole.left(Whole.size() - 40)}, Case{"header only", Whole.left(200)},
                        Case{"empty", QByteArray()}, Case{"not tcd", QByteArray("[VERSION] = nothing\n")},
                        Case{"scrambled", Scrambled}}) {
    const QString Bad = FDir.filePath(QStringLiteral("bad.tcd"));
    ASSERT_TRUE(WriteFileBytes(Bad, C.Bytes));
    const auto Db = Open({Bad, FFixture, FFixture});
    ASSERT_EQ(Db->GetLoadErrorCount(), 1) << C.Name;
    EXPECT_NE(Db->GetLoadError(0)->View().find("bad.tcd"), std::string_view::npos) << C.Name;
    EXPECT_EQ(Db->GetCount(), 5) << C.Name;
  }
  const auto Missing = Open({FDir.filePath(QStringLiteral("missing.tcd"))});
  EXPECT_EQ(Missing->GetLoadErrorCount(), 1);
  EXPECT_EQ(Missing->GetCount(), 0);
}

// Read in the background, a file whose read waits (on a dead share) holds back no other file: the
// stations of Debian's file come at once, and deleting the database waits for nothing, ending the
// waiting reader. A FIFO among the files is no file and is never opened.
TEST_F(TideStations, AFileWhoseReadWaitsHoldsBackNothingAndDeletingEndsAtOnce) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  TWaitingTideReader Reader(QStringLiteral("waits.tcd"));
  ASSERT_TRUE(Reader.Valid());
  const QString Tides = FDir.filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Tides));
  ASSERT_TRUE(QFile::copy(FFixture, Tides + QStringLiteral("/waits.tcd")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Tides + QStringLiteral("/fifo.tcd")).constData(), 0600), 0);
  int Reads = 0;
  std::unique_ptr<ITideStationDatabase> Db(
      TideStationDatabaseOpen({Tides, QFileInfo(DebianFile).path()}, [&Reads] { ++Reads; }));
  EXPECT_TRUE(Db->IsLoading());
  EXPECT_EQ(Db->GetCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Reads > 0; }));
  EXPECT_GT(Db->GetCount(), 3000);
  EXPECT_TRUE(Db->IsLoading());
  EXPECT_EQ(ByName(*Db, "Test Harbour"), nullptr);
  EXPECT_EQ(Db->GetLoadErrorCount(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Reader.WaitingReaders().size() == 1; }));
  const int Waiting = Reader.WaitingReaders()[0];
  EXPECT_TRUE(ProcessRuns(Waiting));
  Db.reset();
  EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(Waiting); }));
}

// The user's newer copy of a station (in the folder listed first) wins also when its file is read
// after the system's; the copy handed out before stays alive.
TEST_F(TideStations, AFileListedEarlierWinsAlsoWhenReadLater) {
  TWaitingTideReader Reader(QStringLiteral("first.tcd"));
  ASSERT_TRUE(Reader.Valid());
  const QString User = FDir.filePath(QStringLiteral("User")), System = FDir.filePath(QStringLiteral("System"));
  ASSERT_TRUE(QDir().mkpath(User) && QDir().mkpath(System));
  // Besides the same stations, each file has one of its own at one place, under another name.
  WriteTideFixture(User + QStringLiteral("/first.tcd"), {{.Name = "User Point", .Amplitude = 1, .Latitude = 39.5}});
  WriteTideFixture(System + QStringLiteral("/second.tcd"), {{.Name = "System Point", .Amplitude = 1, .Latitude = 39.5}});
  const auto Nearest = [](const ITideStationDatabase& Db) {
    const ITideStation* S = Db.FindNearest(39.5 * std::numbers::pi / 180, TideFixtureLongitude * std::numbers::pi / 180,
                                           1000, false);
    return S ? std::string(S->GetName()->View()) : std::string();
  };
  int Reads = 0;
  std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({User, System}, [&Reads] { ++Reads; }));
  ASSERT_TRUE(WaitUntil([&] { return Reads == 1; }));
  ASSERT_EQ(Db->GetCount(), 6);
  EXPECT_EQ(Nearest(*Db), "System Point");
  const ITideStation* Before = ByName(*Db, "Test Harbour");
  ASSERT_TRUE(Before);
  EXPECT_TRUE(Before->GetFileName()->View().ends_with("second.tcd"));
  Reader.Release();
  ASSERT_TRUE(WaitUntil([&] { return !Db->IsLoading(); }));
  EXPECT_EQ(Reads, 2);
  EXPECT_EQ(Db->GetCount(), 7);
  // Equally near, the station of the file listed first is the nearest, though read last.
  EXPECT_EQ(Nearest(*Db), "User Point");
  const ITideStation* After = Db->FindByGUID(Before->GetGUID());
  ASSERT_TRUE(After);
  EXPECT_TRUE(After->GetFileName()->View().ends_with("first.tcd"));
  EXPECT_EQ(ByName(*Db, "Test Harbour"), After);
  EXPECT_EQ(Before->GetName()->View(), "Test Harbour");
  double Height = 0;
  EXPECT_TRUE(Before->GetHeight(Utc(2020, 1, 1), Height));
}

// A tide file reader (through HARVEX_TIDE_READER, while the object lives) that, for each file of
// the given names, notes its process and the name and then waits until the test opens that file's
// gate; other files it reads as the real reader does.
class TGatedTideReader {
 public:
  explicit TGatedTideReader(const QStringList& Names) {
    if (!FDir.isValid()) return;
    QByteArray Cases;
    for (const QString& Name : Names) {
      if (::mkfifo(QFile::encodeName(Gate(Name)).constData(), 0600) != 0) return;
      Cases += "  */" + Name.toUtf8() + ".tcd) echo \"$$ " + Name.toUtf8() + "\" >> '" + Starts().toUtf8() +
               "'; exec 3< '" + Gate(Name).toUtf8() + "' ;;\n";
    }
    // Opening a FIFO for reading waits for a writer.
    const QString Script = FDir.filePath(QStringLiteral("reader"));
    const QByteArray Text = "#!/bin/sh\ncase \"$1\" in\n" + Cases + "esac\nexec '" HARVEX_BIN_DIR "/TideFileReader' \"$@\"\n";
    if (!WriteFileBytes(Script, Text) || !QFile::setPermissions(Script, QFile::ReadOwner | QFile::ExeOwner)) return;
    FSaved = qgetenv("HARVEX_TIDE_READER");
    qputenv("HARVEX_TIDE_READER", QFile::encodeName(Script));
    FValid = true;
  }
  ~TGatedTideReader() {
    if (FValid) {
      if (FSaved.isNull()) qunsetenv("HARVEX_TIDE_READER");
      else qputenv("HARVEX_TIDE_READER", FSaved);
    }
    for (const int Writer : FWriters) ::close(Writer);
  }
  TGatedTideReader(const TGatedTideReader&) = delete;
  TGatedTideReader& operator=(const TGatedTideReader&) = delete;

  bool Valid() const { return FValid; }
  // The readers started for gated files, as process and name, in the order they started.
  std::vector<std::pair<int, QString>> Started() const {
    std::vector<std::pair<int, QString>> Result;
    QFile F(Starts());
    if (!F.open(QIODevice::ReadOnly)) return Result;
    for (const QByteArray& Line : F.readAll().split('\n'))
      if (const QList<QByteArray> Words = Line.trimmed().split(' '); Words.size() == 2)
        Result.emplace_back(Words[0].toInt(), QString::fromUtf8(Words[1]));
    return Result;
  }
  // The reader of Name goes on (at once, or as soon as it starts).
  void Open(const QString& Name) {
    // Opened for reading and writing, a FIFO does not wait, and it counts as a writer for the
    // reader that opens it.
    FWriters.push_back(::open(QFile::encodeName(Gate(Name)).constData(), O_RDWR | O_CLOEXEC));
  }

 private:
  QString Gate(const QString& Name) const { return FDir.filePath(QStringLiteral("gate-") + Name); }
  QString Starts() const { return FDir.filePath(QStringLiteral("started")); }

  QTemporaryDir FDir;
  QByteArray FSaved;
  bool FValid = false;
  std::vector<int> FWriters;
};

// A Tides folder of many files is read a few files at a time, in file order, and whatever order
// the files arrive in, the station of the earlier file is the nearest of stations at one place.
// Each reader waits until the test lets it go on; the last started goes first, so the first file
// arrives last.
TEST_F(TideStations, ManyFilesAreReadAFewAtATimeAndTheEarlierFileWinsTies) {
  constexpr int Count = 40;
  const QString Many = FDir.filePath(QStringLiteral("Many"));
  ASSERT_TRUE(QDir().mkpath(Many));
  QStringList Names;
  for (int I = 0; I < Count; ++I) {
    Names << QStringLiteral("f%1").arg(I, 2, 10, QLatin1Char('0'));
    const QByteArray Point = QStringLiteral("Point %1").arg(I, 2, 10, QLatin1Char('0')).toLatin1();
    WriteTideFixture(Many + QLatin1Char('/') + Names.back() + QStringLiteral(".tcd"),
                     {{.Name = Point.constData(), .Amplitude = 1, .Latitude = 39.5}});
  }
  const auto Nearest = [](const ITideStationDatabase& Db) {
    const ITideStation* S = Db.FindNearest(39.5 * std::numbers::pi / 180, TideFixtureLongitude * std::numbers::pi / 180,
                                           1000, false);
    return S ? std::string(S->GetName()->View()) : std::string();
  };
  TGatedTideReader Reader(Names);
  ASSERT_TRUE(Reader.Valid());
  const int AtOnce = TideReadersAtOnce();
  ASSERT_GE(AtOnce, 2);
  ASSERT_LT(AtOnce, Count);
  std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({Many}, [] {}));
  QStringList Released;
  while (Released.size() < Count) {
    const int Expected = std::min(int(Released.size()) + AtOnce, Count);
    ASSERT_TRUE(WaitUntil([&] { return int(Reader.Started().size()) >= Expected; })) << Released.size();
    const std::vector<std::pair<int, QString>> Started = Reader.Started();
    // As many readers as may run at once, for the first files.
    ASSERT_EQ(int(Started.size()), Expected);
    QStringList Files;
    int Running = 0;
    for (const auto& [Process, Name] : Started) {
      Files << Name;
      Running += ProcessRuns(Process);
    }
    Files.sort();
    EXPECT_EQ(Files, Names.mid(0, Expected));
    EXPECT_LE(Running, AtOnce);
    QString Next;
    for (const QString& Name : Files)
      if (!Released.contains(Name)) Next = Name;
    if (Next == Names[0]) {
      // Every other file is in: the first file's station is not there yet.
      ASSERT_TRUE(WaitUntil([&] { return Db->GetCount() == 5 + Count - 1; }));
      EXPECT_EQ(Nearest(*Db), "Point 01");
    }
    Released << Next;
    Reader.Open(Next);
  }
  ASSERT_TRUE(WaitUntil([&] { return !Db->IsLoading(); }));
  ASSERT_EQ(Db->GetCount(), 5 + Count);
  EXPECT_EQ(Db->GetLoadErrorCount(), 0);
  EXPECT_EQ(Nearest(*Db), "Point 00");
  // The stations are listed in file order too.
  QStringList Points;
  for (int32_t I = 0; I < Db->GetCount(); ++I)
    if (Db->GetItem(I)->GetName()->View().starts_with("Point ")) Points << QString::fromUtf8(Db->GetItem(I)->GetName()->View());
  QStringList Expected;
  for (int I = 0; I < Count; ++I) Expected << QStringLiteral("Point %1").arg(I, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(Points, Expected);
}

// Listing a folder on a dead share waits as long as the share: neither the caller nor the other
// folder's files wait with it, and deleting the database does not either. Whether the folder lies
// on the share or only a link in it points there.
TEST_F(TideStations, AFolderWhoseListingWaitsHoldsBackNothing) {
  THangingFileSystem Dead;
  if (!Dead.Mounted()) GTEST_SKIP() << "no file system of our own can be mounted here (root and /dev/fuse needed)";
  const QString Linked = FDir.filePath(QStringLiteral("Linked"));
  ASSERT_TRUE(QDir().mkpath(Linked));
  ASSERT_TRUE(QFile::link(Dead.Path() + QStringLiteral("/harmonics.tcd"), Linked + QStringLiteral("/dead.tcd")));
  const QString System = FDir.filePath(QStringLiteral("System"));
  ASSERT_TRUE(QDir().mkpath(System));
  ASSERT_TRUE(QFile::copy(FFixture, System + QStringLiteral("/fixture.tcd")));
  for (const QString& Folder : {Linked, Dead.Path() + QStringLiteral("/Tides")}) {
    int Reads = 0;
    std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({Folder, System}, [&Reads] { ++Reads; }));
    ASSERT_TRUE(WaitUntil([&] { return Reads > 0; })) << qPrintable(Folder);
    EXPECT_EQ(Db->GetCount(), 5) << qPrintable(Folder);
    EXPECT_TRUE(Db->IsLoading()) << qPrintable(Folder);
    Db.reset();
  }
}

// A folder's tide files are its readable files named "*.tcd" in any case, also through a link, in
// name order (capitals first); hidden files, folders, broken links and other names are passed over.
TEST_F(TideStations, AFoldersTideFilesAreItsReadableTcdFilesInNameOrder) {
  const QString Folder = FDir.filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Folder));
  const auto Write = [&](const QString& Name, const char* Point) {
    WriteTideFixture(Folder + QLatin1Char('/') + Name, {{.Name = Point, .Amplitude = 1, .Latitude = 39.5}});
  };
  Write(QStringLiteral("b.tcd"), "Point b");
  Write(QStringLiteral("C.TCD"), "Point C");
  Write(QStringLiteral("a.Tcd"), "Point a");
  Write(QStringLiteral(".hidden.tcd"), "Point hidden");
  Write(QStringLiteral("d.tcd.old"), "Point old");
  ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/folder.tcd")));
  const QString Elsewhere = FDir.filePath(QStringLiteral("elsewhere.bin"));
  WriteTideFixture(Elsewhere, {{.Name = "Point linked", .Amplitude = 1, .Latitude = 39.5}});
  ASSERT_TRUE(QFile::link(Elsewhere, Folder + QStringLiteral("/linked.tcd")));
  ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("gone.tcd")), Folder + QStringLiteral("/broken.tcd")));
  std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({Folder}, [] {}));
  ASSERT_TRUE(WaitUntil([&] { return !Db->IsLoading(); }));
  EXPECT_EQ(Db->GetLoadErrorCount(), 0);
  QStringList Points;
  for (int32_t I = 0; I < Db->GetCount(); ++I)
    if (Db->GetItem(I)->GetName()->View().starts_with("Point "))
      Points << QString::fromUtf8(Db->GetItem(I)->GetName()->View());
  EXPECT_EQ(Points, (QStringList{QStringLiteral("Point C"), QStringLiteral("Point a"), QStringLiteral("Point b"),
                                 QStringLiteral("Point linked")}));
}

// A tide file whose name is not valid UTF-8 (a Latin-1 name from an old archive) is read by the
// name the folder gave, and shown by its letters: "Tromsø.tcd", never a name with replacement marks,
// in a station's file and in the reason a file was left out. Two files whose names show alike (the
// same letter in Latin-1 and in UTF-8) are both read, in the order of their bytes.
TEST_F(TideStations, ATideFileWhoseNameIsNotUtf8IsReadAndShownByItsLetters) {
  const QString Folder = FDir.filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Folder));
  const QByteArray Bytes = QFile::encodeName(Folder);
  // The temporary folder is removed by decoded names, which do not name these files.
  struct TByteNamed {
    std::vector<QByteArray> Paths;
    ~TByteNamed() {
      for (const QByteArray& P : Paths) ::unlink(P.constData());
    }
  } Made;
  // Written under a plain name, then given its name's bytes.
  const auto Place = [&](const QByteArray& Name, const QByteArray& Contents, const char* Point) {
    const QString Plain = FDir.filePath(QStringLiteral("plain.tcd"));
    if (Point)
      ASSERT_NO_FATAL_FAILURE(WriteTideFixture(Plain, {{.Name = Point, .Amplitude = 1, .Latitude = 39.5}}));
    else
      ASSERT_TRUE(WriteFileBytes(Plain, Contents));
    Made.Paths.push_back(Bytes + '/' + Name);
    ASSERT_EQ(::rename(QFile::encodeName(Plain).constData(), Made.Paths.back().constData()), 0) << strerror(errno);
  };
  Place("Troms\xf8.tcd", {}, "Point Tromso");
  Place("\xe9t\xe9.tcd", {}, "Point Latin-1");
  Place("\xc3\xa9t\xc3\xa9.tcd", {}, "Point UTF-8");
  Place("Ume\xe5.tcd", "[VERSION] = damaged\n", nullptr);
  std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({Folder}, [] {}));
  ASSERT_TRUE(WaitUntil([&] { return !Db->IsLoading(); }));
  const ITideStation* Tromso = ByName(*Db, "Point Tromso");
  ASSERT_TRUE(Tromso);
  EXPECT_EQ(QString::fromUtf8(Tromso->GetFileName()->View()), Folder + QStringLiteral("/Tromsø.tcd"));
  // The same stations in each file: the file read first (by its bytes, the UTF-8 name) gives them.
  const ITideStation* Harbour = ByName(*Db, "Test Harbour");
  ASSERT_TRUE(Harbour);
  EXPECT_EQ(QString::fromUtf8(Harbour->GetFileName()->View()), Folder + QStringLiteral("/Tromsø.tcd"));
  EXPECT_TRUE(ByName(*Db, "Point Latin-1"));
  EXPECT_TRUE(ByName(*Db, "Point UTF-8"));
  QStringList Points;
  for (int32_t I = 0; I < Db->GetCount(); ++I)
    if (Db->GetItem(I)->GetName()->View().starts_with("Point "))
      Points << QString::fromUtf8(Db->GetItem(I)->GetName()->View());
  EXPECT_EQ(Points, (QStringList{QStringLiteral("Point Tromso"), QStringLiteral("Point UTF-8"),
                                 QStringLiteral("Point Latin-1")}));
  ASSERT_EQ(Db->GetLoadErrorCount(), 1);
  const QString Error = QString::fromUtf8(Db->GetLoadError(0)->View());
  EXPECT_TRUE(Error.startsWith(Folder + QStringLiteral("/Umeå.tcd: "))) << qPrintable(Error);
  EXPECT_FALSE(Error.contains(QStringLiteral("cannot be opened"))) << qPrintable(Error);
  EXPECT_FALSE(Error.contains(QChar(QChar::ReplacementCharacter))) << qPrintable(Error);
}

// A close while a file is made into stations (the making held at its first station until the close
// begins): the close waits for the thread that makes them, so that none is made once it returned,
// when the program's exit handlers may already free what the making uses. The process then ends
// by exit(), as the program does; over and over, each time in a process of its own.
TEST_F(TideStations, AClosingWhileAFileIsMadeIntoStationsEndsTheProgramCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QString Folder = FDir.filePath(QStringLiteral("Tides"));
  ASSERT_TRUE(QDir().mkpath(Folder));
  // Current meters at several depths, named as the published files name them.
  std::vector<std::string> Names;
  for (int I = 0; I < 300; ++I) Names.push_back("Deep Narrows (Depth " + std::to_string(I + 1) + "ft)");
  std::vector<TTideFixtureStation> Extra;
  for (const std::string& Name : Names)
    Extra.push_back({.Name = Name.c_str(), .Units = "knots", .Amplitude = 1, .MinDirection = 225, .MaxDirection = 45});
  WriteTideFixture(Folder + QStringLiteral("/meters.tcd"), Extra);
  // The children end by exit(), which leaves their temporary folders behind: they make them here.
  const QByteArray Temporary = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(FDir.path()));
  for (int Run = 0; Run < 15; ++Run) {
    EXPECT_EXIT(
        {
          HoldTideMakingUntilTheClose();
          std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseOpen({Folder}, [] {}));
          if (!WaitUntil(TideMakingHeld)) std::_Exit(4);
          Db.reset();
          TideDatabaseClosed();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "run " << Run;
  }
  if (Temporary.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", Temporary);
}

// Published predictions against those from Debian's xtide-data constants. Source: NOAA/NOS/CO-OPS
// Annual Tide Predictions 2020, Swain Channel, Taylor Sound, Cape May Inlet, NJ (8535805),
// subordinate to Atlantic City (8534720), times GMT, heights in feet above MLLW.
TEST(TidePublished, SwainChannelMatchesTheNationalTideTable) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  const ITideStation* S = ByName(*Db, "Swain Channel, Taylor Sound, Cape May Inlet, New Jersey");
  ASSERT_TRUE(S);
  EXPECT_EQ(S->GetReference()->GetName()->View(), "Atlantic City, New Jersey");
  struct Case {
    int Day, Hour, Min;
    double Feet;
    TTideEventKind Kind;
  };
  const Case Table[] = {{1, 5, 20, 3.35, TTideEventKind::High},  {1, 11, 2, 0.71, TTideEventKind::Low},
                        {1, 17, 29, 4.01, TTideEventKind::High}, {1, 23, 46, 0.36, TTideEventKind::Low},
                        {2, 6, 12, 3.35, TTideEventKind::High},  {2, 11, 57, 0.86, TTideEventKind::Low}};
  const auto Events = S->GetEvents(Utc(2020, 1, 1, 3, 0), Utc(2020, 1, 2, 13, 0));
  ASSERT_EQ(Events.size(), std::size(Table));
  for (size_t I = 0; I < Events.size(); ++I) {
    const Case& C = Table[I];
    EXPECT_EQ(Events[I].Kind, C.Kind) << I;
    EXPECT_NEAR(Events[I].Time, Utc(2020, 1, C.Day, C.Hour, C.Min), 3 * Minute) << I;
    EXPECT_NEAR(Events[I].Value, C.Feet * Feet, 0.03) << I;
    double H = 0;
    ASSERT_TRUE(S->GetHeight(Events[I].Time, H));
    EXPECT_NEAR(H, C.Feet * Feet, 0.03) << I;
  }
}

// Reference stations against the national tide tables, heights in feet above MLLW, high and low
// waters within 3 minutes.
// Sandy Hook, NJ (8531680): NOAA/NOS/CO-OPS annual tide predictions 2022, times local standard
// time (GMT-5), as republished in "2022 Sandy Hook.csv" of github.com/hm-factor/google_sheets_csv_script.
// Heights within 3 cm.
// Boston, MA (8443970), over the new year 2020/2021 where the yearly node factors and equilibrium
// arguments change: NOAA/NOS/CO-OPS tide predictions, times GMT, as republished in
// "bostontides_2020-2022.csv" of github.com/shuttermonkey/weatherbot. Debian's 2019 constants give
// Boston a range about 2.5 % (7 cm) larger than that table, high waters 5 cm high and low waters
// 2 to 3 cm low, so its heights are held to 6 cm; its times agree within 2 minutes.
TEST(TidePublished, ReferenceStationsMatchTheNationalTideTablesOverTheNewYear) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  struct Event {
    int Year, Month, Day, Hour, Min;
    double Feet;
    TTideEventKind Kind;
  };
  struct Station {
    const char* Name;
    int UtcOffsetHours;
    double Tolerance;  // metres
    std::vector<Event> Table;
  };
  constexpr auto H = TTideEventKind::High, L = TTideEventKind::Low;
  const Station Stations[] = {
      {"Boston, Boston Harbor, Massachusetts",
       0,
       0.06,
       {{2020, 12, 31, 4, 48, 8.79, H},
        {2020, 12, 31, 10, 39, 0.90, L},
        {2020, 12, 31, 16, 49, 10.27, H},
        {2020, 12, 31, 23, 16, -0.28, L},
        {2021, 1, 1, 5, 29, 8.87, H},
        {2021, 1, 1, 11, 22, 0.81, L},
        {2021, 1, 1, 17, 31, 10.38, H},
        {2021, 1, 1, 23, 58, -0.40, L},
        {2021, 1, 2, 6, 11, 8.99, H},
        {2021, 1, 2, 12, 5, 0.72, L},
        {2021, 1, 2, 18, 15, 10.37, H}}},
      {"Sandy Hook, New Jersey",
       -5,
       0.03,
       {{2022, 1, 1, 6, 6, 5.86, H},
        {2022, 1, 1, 12, 44, -0.78, L},
        {2022, 1, 1, 18, 34, 4.60, H},
        {2022, 1, 2, 0, 46, -0.70, L},
        {2022, 1, 2, 7, 0, 6.03, H},
        {2022, 1, 2, 13, 38, -0.96, L},
        {2022, 1, 2, 19, 29, 4.72, H}}},
  };
  for (const Station& St : Stations) {
    const ITideStation* S = ByName(*Db, St.Name);
    ASSERT_TRUE(S) << St.Name;
    EXPECT_TRUE(S->IsReference()) << St.Name;
    const auto At = [&](const Event& E) {
      return Utc(E.Year, E.Month, E.Day, E.Hour, E.Min) - St.UtcOffsetHours * 60 * Minute;
    };
    const auto Events = S->GetEvents(At(St.Table.front()) - 2.0 / 24, At(St.Table.back()) + 2.0 / 24);
    ASSERT_EQ(Events.size(), St.Table.size()) << St.Name;
    for (size_t I = 0; I < Events.size(); ++I) {
      const Event& E = St.Table[I];
      EXPECT_EQ(Events[I].Kind, E.Kind) << St.Name << " " << I;
      EXPECT_NEAR(Events[I].Time, At(E), 3 * Minute) << St.Name << " " << I;
      EXPECT_NEAR(Events[I].Value, E.Feet * Feet, St.Tolerance) << St.Name << " " << I;
      double Height = 0;
      ASSERT_TRUE(S->GetHeight(At(E), Height)) << St.Name;
      EXPECT_NEAR(Height, E.Feet * Feet, St.Tolerance) << St.Name << " " << I;
    }
  }
}

// Across the year boundary the yearly node factors and equilibrium arguments change; the curve must
// not jump, and the events must keep alternating.
TEST(TidePublished, TheYearBoundaryLeavesNoStep) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  for (const char* Name : {"Atlantic City, New Jersey", "Sewells Point, Hampton Roads, Virginia",
                           "Annapolis (US Naval Academy), Severn River, Maryland"}) {
    const ITideStation* S = ByName(*Db, Name);
    ASSERT_TRUE(S) << Name;
    const TDateTime Boundary = Utc(2020, 1, 1);
    double Before = 0, After = 0;
    ASSERT_TRUE(S->GetHeight(Boundary - 0.1 / 86400, Before));
    ASSERT_TRUE(S->GetHeight(Boundary, After));
    // The yearly node factors and arguments change in one step, as in the national tables: by
    // millimetres.
    EXPECT_NEAR(Before, After, 0.01) << Name;
    const auto Events = S->GetEvents(Boundary - 1, Boundary + 1);
    ASSERT_GE(Events.size(), 6u) << Name;
    for (size_t I = 1; I < Events.size(); ++I) EXPECT_NE(Events[I].Kind, Events[I - 1].Kind) << Name << " " << I;
  }
}

}  // namespace
