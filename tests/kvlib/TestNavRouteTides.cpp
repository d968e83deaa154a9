#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "TideTestSupport.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;

// The route planner with the fixture's tide stations: tide heights at each point's ETA, depth and
// under-keel clearance, and the stream of the tide station database.
class TNavRouteTidesTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    SetDefaultRadius(100);
    SetDefaultWindOptions(NavWindSourceNone);
    SetDefaultCurrentOptions(NavStreamSourceNone);
    SetDefaultTideHeightOptions(NavTideSourceDatabase);
    SetDefaultDepthLAT(5);
    ASSERT_TRUE(FDir.isValid());
    const QString File = FDir.filePath(QStringLiteral("fixture.tcd"));
    ASSERT_NO_FATAL_FAILURE(WriteTideFixture(File));
    FTides.reset(TideStationDatabaseCreate({File}));
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
    FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, nullptr, nullptr, "", 0));
    FPlanner->SetTideStationDatabase(FTides.get());
    FPlanner->SetStandardDraught(1.5);
  }
  void TearDown() override {
    FPlanner.reset();
    FWaypoints.reset();
    SetDefaultTideHeightOptions(NavTideSourceNone);
    SetDefaultDepthLAT(std::numeric_limits<double>::quiet_NaN());
    TKvLibTest::TearDown();
  }

  // A route from the fixture's stations (degrees) to the north, leaving at the start of 2020.
  INavRoute* AddRoute(const std::vector<std::pair<double, double>>& Degrees) {
    IWaypointRoute* R = FUser->AddRoute(FError);
    EXPECT_EQ(FError, nullptr) << Why(FError);
    for (const auto& [Lat, Lon] : Degrees) {
      R->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, FError);
      EXPECT_EQ(FError, nullptr) << Why(FError);
    }
    INavRoute* Route = FPlanner->FindRoute(R);
    Route->SetStartTime(Start);
    return Route;
  }

  const ITideStation* Station(std::string_view Name) const {
    for (int32_t I = 0; I < FTides->GetCount(); ++I)
      if (FTides->GetItem(I)->GetName()->View() == Name) return FTides->GetItem(I);
    return nullptr;
  }

  const TDateTime Start = QDate(1899, 12, 30).daysTo(QDate(2020, 1, 1));
  QTemporaryDir FDir;
  TKvPtr<ITideStationDatabase> FTides;
  IKvError* FError = nullptr;
  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<INavRoutePlannerManager> FPlanner;
};

// The harbour's height at Time: 2 m + 1 m × cos of the M2 phase since high water at Start.
double HarbourHeight(TDateTime Time, TDateTime Start) {
  return 2 + std::cos(2 * std::numbers::pi * (Time - Start) / TideFixtureM2Period);
}

TEST_F(TNavRouteTidesTest, TideHeightDepthAndUKCAtEachETA) {
  const double Lat = TideFixtureLatitude, Lon = TideFixtureLongitude;
  // Second point 0.05° north of the stations (5.6 km), third one near the far harbour, fourth one
  // between the two, more than ten miles from either.
  INavRoute* Route = AddRoute({{Lat, Lon}, {Lat + 0.05, Lon}, {40.0, Lon}, {39.45, Lon}});
  ASSERT_EQ(Route->GetPointCount(), 4);
  // New points got the nearest height station within ten miles; none for the fourth.
  EXPECT_EQ(Route->GetPoint(0)->GetTideStation(), Station("Test Harbour")->GetGUID());
  EXPECT_EQ(Route->GetPoint(1)->GetTideStation(), Station("Test Harbour")->GetGUID());
  EXPECT_EQ(Route->GetPoint(2)->GetTideStation(), Station("Far Harbour")->GetGUID());
  EXPECT_TRUE(Route->GetPoint(3)->GetTideStation().IsNull());

  struct Case {
    const char* Name;
    int Point;
    const char* Station;  // nullptr: no station
    int32_t Offset;       // seconds
    double Scale;
    std::optional<double> Height;  // expected at the ETA; nullopt: not available
  };
  const TDateTime Eta1 = Route->GetPoint(1)->GetETA();
  ASSERT_GT(Eta1, Start);
  const Case Cases[] = {
      {"station at the start", 0, "Test Harbour", 0, 1.0, 3.0},
      {"station at a later ETA", 1, "Test Harbour", 0, 1.0, HarbourHeight(Eta1, Start)},
      {"half a period later here", 0, "Test Harbour", int32_t(TideFixtureM2Period / 2 * 86400), 1.0,
       HarbourHeight(Start - std::round(TideFixtureM2Period / 2 * 86400) / 86400, Start)},
      {"an hour earlier here", 1, "Test Harbour", -3600, 1.0, HarbourHeight(Eta1 + 1.0 / 24, Start)},
      {"scaled", 0, "Test Harbour", 0, 0.5, 1.5},
      {"feet station", 0, "Test Harbour Feet", 0, 1.0, 3.0 * 0.3048},
      {"subordinate", 0, "Test Creek", 0, 1.0, std::nullopt},  // replaced below by the station's own value
      {"no station", 0, nullptr, 0, 1.0, std::nullopt},
      {"current station", 0, "Test Narrows", 0, 1.0, std::nullopt},
  };
  for (const Case& C : Cases) {
    INavRoutePoint* P = Route->GetPoint(C.Point);
    P->SetTideStation(C.Station ? Station(C.Station)->GetGUID() : TGUID{});
    P->SetTideOffset(C.Offset);
    P->SetTideScale(C.Scale);
    std::optional<double> Expected = C.Height;
    if (std::string_view(C.Name) == "subordinate") {
      double H = 0;
      ASSERT_TRUE(Station("Test Creek")->GetHeight(P->GetETA(), H));
      Expected = H;
    }
    double Height = 0, Depth = 0, UKC = 0;
    ASSERT_EQ(P->GetTideHeight(Height), Expected.has_value()) << C.Name;
    ASSERT_EQ(P->GetDepth(Depth), Expected.has_value()) << C.Name;
    ASSERT_EQ(P->GetUKC(UKC), Expected.has_value()) << C.Name;
    if (!Expected) continue;
    EXPECT_NEAR(Height, *Expected, 1e-3) << C.Name;
    EXPECT_NEAR(Depth, 5 + *Expected, 1e-3) << C.Name;
    EXPECT_NEAR(UKC, 5 + *Expected - 1.5, 1e-3) << C.Name;
  }
  // The far point has its own station; the point between has none: nothing is guessed there.
  double Height = 0;
  EXPECT_TRUE(Route->GetPoint(2)->GetTideHeight(Height));
  EXPECT_FALSE(Route->GetPoint(3)->GetTideHeight(Height));
  // Without the tide source the charted depth stands alone and no tide is shown.
  Route->SetTideSource(NavTideSourceNone);
  double Depth = 0;
  EXPECT_FALSE(Route->GetPoint(0)->GetTideHeight(Height));
  ASSERT_TRUE(Route->GetPoint(0)->GetDepth(Depth));
  EXPECT_DOUBLE_EQ(Depth, 5);
  // Without a database the tide is not available.
  Route->SetTideSource(NavTideSourceDatabase);
  FPlanner->SetTideStationDatabase(nullptr);
  EXPECT_FALSE(Route->GetPoint(2)->GetDepth(Depth));
}

// Stream source 3: each leg meets the stream of the nearest current station at the leg's middle
// when the boat is there; legs far from every current station have none.
TEST_F(TNavRouteTidesTest, LegsTakeTheStreamOfTheNearestCurrentStation) {
  const double Lat = TideFixtureLatitude, Lon = TideFixtureLongitude;
  INavRoute* Route = AddRoute({{Lat - 0.01, Lon}, {Lat + 0.01, Lon}, {40.0, Lon}});
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  TNavVector Stream;
  EXPECT_FALSE(Route->GetPoint(0)->GetStream(Stream));  // the start point has no leg
  ASSERT_TRUE(Route->GetPoint(1)->GetStream(Stream));
  // 1.2 nm at 5 kn: the middle is reached about seven minutes after the start, on the flood.
  const double Middle = std::round(1.2 / 5 * 60 / 2) / 1440;
  EXPECT_NEAR(Stream.Speed, 2 * Knot * std::cos(2 * std::numbers::pi * Middle / TideFixtureM2Period), 0.02);
  EXPECT_NEAR(Stream.Direction, 45 * Deg, 1e-9);
  // The second leg's middle lies some 60 km from the narrows.
  EXPECT_FALSE(Route->GetPoint(2)->GetStream(Stream));
}

// A leg by a current station that gives no directions takes the stream of the nearest one that
// does; a leg near none that does has no stream.
TEST_F(TNavRouteTidesTest, LegsTakeTheNearestStationThatGivesAStream) {
  const QString File = FDir.filePath(QStringLiteral("directions.tcd"));
  ASSERT_NO_FATAL_FAILURE(
      WriteTideFixture(File, {{.Name = "Plain Narrows", .Units = "knots", .Amplitude = 2.0f, .Latitude = 38.95},
                              {.Name = "Lone Narrows", .Units = "knots", .Amplitude = 2.0f, .Latitude = 40.5}}));
  FTides.reset(TideStationDatabaseCreate({File}));
  FPlanner->SetTideStationDatabase(FTides.get());
  const double Lon = TideFixtureLongitude;
  // The first leg's middle is the plain narrows, 3 miles north of the test narrows; the second
  // leg's middle the lone narrows.
  INavRoute* Route = AddRoute({{38.94, Lon}, {38.96, Lon}, {40.49, Lon}, {40.51, Lon}});
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  TNavVector Stream;
  ASSERT_TRUE(Route->GetPoint(1)->GetStream(Stream));
  // The stream met at the leg's middle, sailed at the leg's speed through the water.
  const INavRoutePoint* P = Route->GetPoint(1);
  ASSERT_GT(P->GetSpeed(), 0);
  TTideStream Narrows;
  ASSERT_TRUE(Station("Test Narrows")->GetStream(Start + P->GetLegDistance() / 2 / P->GetSpeed() / 86400, Narrows));
  EXPECT_NEAR(Stream.Speed, std::abs(Narrows.Rate), 0.01 * Knot);
  EXPECT_NEAR(Stream.Direction, Narrows.Direction, 1e-9);
  EXPECT_FALSE(Route->GetPoint(3)->GetStream(Stream));
}

// A leg across a harbour entrance whose stream was measured at two depths, named as files from 2020
// on name them, the deeper first: the leg meets the stream of the meter nearest the surface.
TEST_F(TNavRouteTidesTest, ALegTakesTheStreamOfTheMeterNearestTheSurface) {
  const QString File = FDir.filePath(QStringLiteral("entrance.tcd"));
  ASSERT_NO_FATAL_FAILURE(WriteTideFixture(File, TwoMetersAtAnEntrance()));
  FTides.reset(TideStationDatabaseCreate({File}));
  FPlanner->SetTideStationDatabase(FTides.get());
  const double Lon = TideFixtureLongitude;
  INavRoute* Route = AddRoute({{39.49, Lon}, {39.51, Lon}});
  Route->SetStreamSource(NavStreamSourceTideDatabase);
  const INavRoutePoint* P = Route->GetPoint(1);
  ASSERT_GT(P->GetSpeed(), 0);
  const TDateTime Middle = Start + P->GetLegDistance() / 2 / P->GetSpeed() / 86400;
  TTideStream Shallow, Deep;
  ASSERT_TRUE(Station("Harbour ent. (between jetties) (depth 6 ft), Test Current")->GetStream(Middle, Shallow));
  ASSERT_TRUE(Station("Harbour ent. (between jetties) (depth 16 ft), Test Current")->GetStream(Middle, Deep));
  ASSERT_GT(std::abs(Shallow.Rate), 2 * std::abs(Deep.Rate));
  TNavVector Stream;
  ASSERT_TRUE(P->GetStream(Stream));
  EXPECT_NEAR(Stream.Speed, std::abs(Shallow.Rate), 0.01 * Knot);
  EXPECT_NEAR(Stream.Direction, Shallow.Direction, 1e-9);
}

}  // namespace
