#include <kvlib/base/KvGPSClock.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/routes/KvNavPlanStore.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <GeographicLib/Rhumb.hpp>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;
constexpr TDateTime T0 = 46000.25;  // 2025-12-09 06:00 UTC

int64_t PlanRows(const QString& File) {
  sqlite3* Db = nullptr;
  sqlite3_open_v2(QFile::encodeName(File).constData(), &Db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* S = nullptr;
  int64_t N = -1;
  if (sqlite3_prepare_v2(Db, "SELECT (SELECT count(*) FROM plans) + (SELECT count(*) FROM points)", -1, &S, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(S) == SQLITE_ROW)
    N = sqlite3_column_int64(S, 0);
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return N;
}

struct TCallLog {
  std::vector<std::string> Events;
  static void Changed(void* Data, INavRouter*, uint32_t Flags) {
    static_cast<TCallLog*>(Data)->Events.push_back("changed " + std::to_string(Flags));
  }
  static void Passed(void* Data, INavRouter*, INavRoutePoint* P) {
    static_cast<TCallLog*>(Data)->Events.push_back("passed " + std::to_string(P->GetIndex()));
  }
  static void Reached(void* Data, INavRouter*, INavRoutePoint* P) {
    static_cast<TCallLog*>(Data)->Events.push_back("reached " + std::to_string(P->GetIndex()));
  }
};

class TNavRouteTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    SetDefaultRadius(100);
    SetDefaultWindOptions(NavWindSourceNone);
    SetDefaultCurrentOptions(NavStreamSourceNone);
    SetDefaultTideHeightOptions(NavTideSourceNone);
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
  }
  void TearDown() override {
    FPlanner.reset();
    FWaypoints.reset();
    TKvLibTest::TearDown();
  }

  void OpenPlanner(uint8_t Flags = 0) {
    FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, nullptr, nullptr, "", Flags));
  }

  // A stored route through the given positions (degrees), radius and XTE limit Radius.
  IWaypointRoute* AddRoute(const std::vector<std::pair<double, double>>& Degrees, float Radius = 200) {
    IWaypointRoute* R = FUser->AddRoute(FError);
    EXPECT_EQ(FError, nullptr) << Why(FError);
    R->SetName("Test route", FError);
    for (const auto& [Lat, Lon] : Degrees) {
      R->AddPoint({Lat * Deg, Lon * Deg, 0}, Radius, FError);
      EXPECT_EQ(FError, nullptr) << Why(FError);
    }
    return R;
  }

  IKvError* FError = nullptr;
  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<INavRoutePlannerManager> FPlanner;
};

const std::vector<std::pair<double, double>> Solent = {{50.70, -1.50}, {50.76, -1.30}, {50.80, -1.10}, {50.65, -0.90}};

// Leg lengths and courses are the rhumb lines of WGS 84, the start point has no leg.
TEST_F(TNavRouteTest, LegsAreRhumbLines) {
  OpenPlanner();
  IWaypointRoute* Stored = AddRoute(Solent);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  ASSERT_EQ(Route->GetPointCount(), 4);
  const GeographicLib::Rhumb& Rhumb = GeographicLib::Rhumb::WGS84();
  double Course = 0;
  EXPECT_FALSE(Route->GetPoint(0)->GetCourse(Course));
  EXPECT_EQ(Route->GetPoint(0)->GetLegDistance(), 0);
  double Total = 0;
  for (int I = 1; I < 4; ++I) {
    double S12 = 0, Azi = 0;
    Rhumb.Inverse(Solent[I - 1].first, Solent[I - 1].second, Solent[I].first, Solent[I].second, S12, Azi);
    if (Azi < 0) Azi += 360;
    const INavRoutePoint* P = Route->GetPoint(I);
    EXPECT_NEAR(P->GetLegDistance(), S12, 1.0) << "leg " << I;
    ASSERT_TRUE(P->GetCourse(Course));
    EXPECT_NEAR(Course / Deg, Azi, 0.01) << "leg " << I;
    double CTS = 0;
    ASSERT_TRUE(P->GetCTS(CTS));  // no stream: steer the course
    EXPECT_NEAR(CTS, Course, 1e-12);
    Total += S12;
  }
  EXPECT_NEAR(Route->GetTotalDistance(), Total, 1.0);
}

// TTG is distance over speed, ETAs add up from the start time, fuel follows the flow.
TEST_F(TNavRouteTest, TimesAndFuelFromSpeed) {
  OpenPlanner();
  FPlanner->SetStandardSpeed(6 * Knot);
  FPlanner->SetStandardFuelFlow(12);  // l/h
  INavRoute* Route = FPlanner->FindRoute(AddRoute(Solent));
  Route->SetStartTime(T0);
  Route->GetPoint(2)->SetSpeed(4 * Knot, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_FALSE(Route->IsETAUndefined());
  EXPECT_DOUBLE_EQ(Route->GetPoint(0)->GetETA(), T0);
  TDateTime Eta = T0;
  for (int I = 1; I < 4; ++I) {
    const INavRoutePoint* P = Route->GetPoint(I);
    const double Speed = I == 2 ? 4 * Knot : 6 * Knot;
    EXPECT_DOUBLE_EQ(P->GetSpeed(), Speed);
    EXPECT_NEAR(P->GetTTG(), P->GetLegDistance() / Speed, 1e-6);
    Eta += P->GetTTG() / 86400;
    EXPECT_NEAR(P->GetETA(), Eta, 1e-9) << "point " << I;
    EXPECT_NEAR(P->GetFuel(), P->GetTTG() / 3600 * 12, 1e-9);
  }
  EXPECT_NEAR(Route->GetTotalTTG(), (Eta - T0) * 86400, 1e-3);

  // Speed 0 on a leg: no time, so that leg and the rest are unreachable; the course stays.
  Route->GetPoint(2)->SetSpeed(0, FError);
  double Course = 0;
  EXPECT_TRUE(Route->GetPoint(2)->GetCTS(Course));
  EXPECT_GT(Route->GetPoint(1)->GetETA(), 0);
  EXPECT_EQ(Route->GetPoint(2)->GetETA(), 0);
  EXPECT_EQ(Route->GetPoint(3)->GetETA(), 0);
  Route->GetPoint(2)->SetSpeed(4 * Knot, FError);

  // Without a start time the plan starts now.
  const TDateTime Before = QDateTime::currentMSecsSinceEpoch() / 86400000.0 + 25569;
  Route->SetStartTime(0);
  EXPECT_NEAR(Route->GetPoint(0)->GetETA(), Before, 10.0 / 86400);
  EXPECT_DOUBLE_EQ(Route->GetStartTime(), Route->GetPoint(0)->GetETA());
  // Now is the receiver's while one gives the time (a computer clock a year and a half ahead).
  {
    IGPSClock* Clock = NavMsgGetGPSClock();
    const TDateTime Receiver = 45823.5;  // 2025-06-15 12:00 UTC
    ASSERT_TRUE(Clock->SetGPSTime(Receiver));
    Route->SetStartTime(T0);
    Route->SetStartTime(0);
    EXPECT_NEAR(Route->GetPoint(0)->GetETA(), Receiver, 10.0 / 86400);
    EXPECT_NEAR(Route->GetStartTime(), Receiver, 10.0 / 86400);
    Clock->ClearGPSTime();
  }
  Route->SetStartTime(T0);

  // Turned round, the last point is the start and the legs run the other way.
  Route->SetDirectionNormal(false);
  EXPECT_EQ(Route->GetFirstPoint(), Route->GetPoint(3));
  EXPECT_EQ(Route->GetNextPoint(Route->GetPoint(3)), Route->GetPoint(2));
  EXPECT_DOUBLE_EQ(Route->GetPoint(3)->GetETA(), T0);
  EXPECT_EQ(Route->GetPoint(3)->GetTTG(), 0);
  EXPECT_GT(Route->GetPoint(0)->GetETA(), T0);
}

// A stream across the leg is steered against; a stream the boat cannot beat makes the rest of the
// route unreachable (ETA 0) rather than giving a time.
TEST_F(TNavRouteTest, StreamCorrectsCourseAndSpeed) {
  OpenPlanner();
  FPlanner->SetStandardSpeed(5);
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{50.0, 0.0}, {50.1, 0.0}, {50.2, 0.0}}));
  Route->SetStartTime(T0);
  Route->SetStreamSource(NavStreamSourceManual);
  INavRoutePoint* P1 = Route->GetPoint(1);
  P1->SetStreamRate(3);
  P1->SetStreamDirection(90 * Deg);  // flows east, across a leg due north
  double CTS = 0, SOG = 0;
  ASSERT_TRUE(P1->GetCTS(CTS));
  EXPECT_NEAR(CTS / Deg, 360 - std::asin(3.0 / 5.0) / Deg, 1e-6);  // steer west of north
  ASSERT_TRUE(P1->GetSOG(SOG));
  EXPECT_NEAR(SOG, 4.0, 1e-9);
  TNavVector Stream;
  ASSERT_TRUE(P1->GetStream(Stream));
  EXPECT_DOUBLE_EQ(Stream.Speed, 3);

  INavRoutePoint* P2 = Route->GetPoint(2);
  P2->SetStreamRate(6);
  P2->SetStreamDirection(180 * Deg);  // dead against, faster than the boat
  EXPECT_GT(P1->GetETA(), 0);
  EXPECT_EQ(P2->GetETA(), 0);
  EXPECT_EQ(P2->GetTTG(), 0);
  EXPECT_FALSE(Route->IsETAUndefined());  // so 0 reads "unreachable"
}

// Sources without data give "not available", never a number.
TEST_F(TNavRouteTest, SourcesWithoutDataAreNotAvailable) {
  OpenPlanner();
  FPlanner->SetStandardDraught(2.5);
  FPlanner->SetWindSurge(0.3);
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{50.0, 0.0}, {50.1, 0.0}}));
  INavRoutePoint* P = Route->GetPoint(1);
  TNavVector V;
  double D = 0;
  // No charted depth entered: depth and clearance are unknown, never 0 m and minus the draught.
  EXPECT_TRUE(std::isnan(P->GetDepthLAT()));
  EXPECT_FALSE(P->GetDepth(D));
  EXPECT_FALSE(P->GetUKC(D));
  P->SetDepthLAT(6);
  EXPECT_FALSE(P->GetWind(V));  // source none
  EXPECT_FALSE(P->GetStream(V));
  EXPECT_FALSE(P->GetTideHeight(D));
  ASSERT_TRUE(P->GetDepth(D));  // tide not counted: the charted depth and the surge
  EXPECT_DOUBLE_EQ(D, 6.3);
  ASSERT_TRUE(P->GetUKC(D));
  EXPECT_DOUBLE_EQ(D, 3.8);
  P->SetDepthLAT(std::numeric_limits<double>::infinity());  // refused
  EXPECT_DOUBLE_EQ(P->GetDepthLAT(), 6);

  struct TCase {
    int32_t Wind, Stream, Tide;
  };
  for (const TCase& C : {TCase{NavWindSourceGRIB, NavStreamSourceGRIB, NavTideSourceNone},
                         TCase{NavWindSourceNone, NavStreamSourceTideDatabase, NavTideSourceDatabase}}) {
    Route->SetWindSource(C.Wind);
    Route->SetStreamSource(C.Stream);
    Route->SetTideSource(C.Tide);
    EXPECT_FALSE(P->GetWind(V));
    EXPECT_FALSE(P->GetStream(V));
    EXPECT_FALSE(P->GetTideHeight(D));
    EXPECT_EQ(P->GetDepth(D), C.Tide == NavTideSourceNone);
    EXPECT_GT(P->GetETA(), 0);  // a missing stream does not stop the plan
  }
  Route->SetWindSource(NavWindSourceManual);
  P->SetWindSpeed(7);
  P->SetWindDirection(-90 * Deg);
  ASSERT_TRUE(P->GetWind(V));
  EXPECT_DOUBLE_EQ(V.Speed, 7);
  EXPECT_NEAR(V.Direction, 270 * Deg, 1e-12);
  // A hair west of north is north: a direction never reaches 2π itself.
  P->SetWindDirection(-1e-18);
  ASSERT_TRUE(P->GetWind(V));
  EXPECT_EQ(V.Direction, 0);
}

// With GRIB chosen, wind and stream come from the field that covers the point at its time; where
// none does they are not available.
TEST_F(TNavRouteTest, WindAndStreamFromGRIB) {
  TKvPtr<IGRIBManager> GRIB(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  int32_t Code = -1;
  const QByteArray Name = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
  ASSERT_EQ(GRIB->AddFile(std::string_view(Name.constData(), Name.size()), Code, 0, FError), 0) << Why(FError);
  FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, GRIB.get(), nullptr, "", 0));
  FPlanner->SetStandardSpeed(20);
  // The fixture's grid spans 50..53° N, 0..4° E, forecasts at +3 h and +6 h of 2023-11-14.
  const TDateTime Ref = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14));
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{51.0, 1.0}, {52.0, 1.0}, {54.0, 1.0}}));
  Route->SetStartTime(Ref + 3.0 / 24);
  Route->SetWindSource(NavWindSourceGRIB);
  Route->SetStreamSource(NavStreamSourceGRIB);

  const INavRoutePoint* P1 = Route->GetPoint(1);
  const TDateTime Eta = P1->GetETA();
  ASSERT_GT(Eta, Ref + 3.0 / 24);
  ASSERT_LT(Eta, Ref + 6.0 / 24);
  TGRIBValue Expected;
  ASSERT_TRUE(GRIB->GetValue(GRIBKindWind, 52 * Deg, 1 * Deg, Eta, GRIBValueInterpolate, Expected));
  TNavVector Wind;
  ASSERT_TRUE(P1->GetWind(Wind));
  EXPECT_NEAR(Wind.Speed, GRIBVectorSpeed(Expected), 1e-9);
  EXPECT_NEAR(Wind.Direction, GRIBVectorDirection(Expected, GRIBKindWind), 1e-9);

  // The leg's stream is met at its end at the time the leg begins, and changes the speed made.
  ASSERT_TRUE(GRIB->GetValue(GRIBKindCurrent, 52 * Deg, 1 * Deg, Ref + 3.0 / 24, GRIBValueInterpolate, Expected));
  TNavVector Stream;
  ASSERT_TRUE(P1->GetStream(Stream));
  EXPECT_NEAR(Stream.Speed, GRIBVectorSpeed(Expected), 1e-9);
  double SOG = 0;
  ASSERT_TRUE(P1->GetSOG(SOG));
  EXPECT_NEAR(SOG, 20 + Expected.X, 0.05);  // the stream's north part along a leg due north

  const INavRoutePoint* P2 = Route->GetPoint(2);  // beyond the grid
  EXPECT_FALSE(P2->GetWind(Wind));
  EXPECT_FALSE(P2->GetStream(Stream));
  EXPECT_GT(P2->GetETA(), Eta);
  FPlanner.reset();
}

// Moving a point through the waypoint engine (the stored point, or the waypoint it lies at)
// recomputes the plan; added and deleted points follow too.
TEST_F(TNavRouteTest, FollowsTheWaypointEngine) {
  OpenPlanner();
  IWaypointRoute* Stored = AddRoute({{50.0, 0.0}, {50.1, 0.0}});
  IWaypoint* W = FUser->AddWaypoint({50.2 * Deg, 0, 0}, nullptr, FError);
  Stored->InsertPoint(2, {}, 150, W, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_EQ(Route->GetPointCount(), 3);
  INavRoutePoint* P1 = Route->GetPoint(1);
  const double Before = P1->GetLegDistance();
  P1->SetSpeed(3, FError);

  Stored->GetPoint(1)->SetPosition({50.05 * Deg, 0, 0}, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(Route->GetPoint(1), P1);  // the same planned point, values kept
  EXPECT_DOUBLE_EQ(P1->GetSpeed(), 3);
  EXPECT_NEAR(P1->GetLegDistance(), Before / 2, 50);

  const double ToW = Route->GetPoint(2)->GetLegDistance();
  W->SetLatitude(50.25 * Deg, FError);
  ASSERT_EQ(FError, nullptr);
  double S12 = 0, Azi = 0;
  GeographicLib::Rhumb::WGS84().Inverse(50.05, 0, 50.25, 0, S12, Azi);
  EXPECT_NEAR(Route->GetPoint(2)->GetLegDistance(), S12, 1.0);
  EXPECT_GT(Route->GetPoint(2)->GetLegDistance(), ToW);

  Route->AddPoint({50.3 * Deg, 0.1 * Deg, 0}, 100, FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(Stored->GetPointCount(), 4);
  EXPECT_EQ(Route->GetPointCount(), 4);
  Route->DeletePoint(P1, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  EXPECT_EQ(Stored->GetPointCount(), 3);
  EXPECT_EQ(Route->GetPointCount(), 3);
  EXPECT_EQ(Route->IndexOf(P1), -1);

  Stored->Delete(FError);
  EXPECT_EQ(FPlanner->FindRoute(Stored), nullptr);
  EXPECT_EQ(FPlanner->GetCount(), 0);

  // A route made while its database holds back announcements gets its plan on demand.
  FUser->SetUpdating(WaypointUpdateBegin);
  IWaypointRoute* Held = AddRoute({{50.0, 0.0}, {50.1, 0.0}});
  EXPECT_EQ(FPlanner->FindRoute(Held), nullptr);
  INavRoute* Plan = FPlanner->AddRoute(Held, FError);
  ASSERT_NE(Plan, nullptr) << Why(FError);
  EXPECT_EQ(Plan->GetPointCount(), 2);
  FUser->SetUpdating(WaypointUpdateEnd);
  EXPECT_EQ(FPlanner->FindRoute(Held), Plan);
}

// The router moves on when the boat enters the active point's radius, either way round, and
// announces reached, passed and the change of the active point.
TEST_F(TNavRouteTest, RouterAdvancesInBothDirections) {
  OpenPlanner();
  const std::vector<std::pair<double, double>> Line = {{50.0, 0.0}, {50.1, 0.0}, {50.2, 0.0}};
  for (bool Normal : {true, false}) {
    SCOPED_TRACE(Normal ? "normal" : "reversed");
    INavRoute* Route = FPlanner->FindRoute(AddRoute(Line));
    Route->SetDirectionNormal(Normal);
    TCallLog Log;
    TKvPtr<INavRouter> Router(
        NavRouterCreate(Route, 0, T0, &TCallLog::Changed, &Log, &TCallLog::Passed, &Log, &TCallLog::Reached, &Log));
    EXPECT_EQ(Route->GetRouter(), Router.get());
    const int First = Normal ? 0 : 2, Step = Normal ? 1 : -1;
    ASSERT_EQ(Router->GetActivePoint(), Route->GetPoint(First));
    for (int K = 0; K < 3; ++K) {
      const int I = First + K * Step;
      // 300 m short of the point: outside; 100 m short: inside the 200 m radius.
      const double Lat = Line[I].first - Step * 300 / 111200.0;
      Router->SetBoatState(Lat * Deg, 0, true, 3, Normal ? 0 : std::numbers::pi);
      Router->Update(T0 + K * 0.01);
      EXPECT_EQ(Router->GetActivePoint(), Route->GetPoint(I));
      double DTG = 0;
      ASSERT_TRUE(Router->GetDTG(DTG));
      EXPECT_NEAR(DTG, 300, 2);
      Router->SetBoatState((Line[I].first - Step * 100 / 111200.0) * Deg, 0, true, 3, Normal ? 0 : std::numbers::pi);
      uint32_t Changes = 0;
      Router->Update(Changes, T0 + K * 0.01 + 0.001);
      EXPECT_EQ(Changes, K < 2 ? NavRouterActivePointChanged : 0u);
    }
    const auto Idx = [&](int K) { return std::to_string(First + K * Step); };
    EXPECT_EQ(Log.Events,
              (std::vector<std::string>{"reached " + Idx(0), "passed " + Idx(0), "changed 1", "reached " + Idx(1),
                                        "passed " + Idx(1), "changed 1", "reached " + Idx(2)}));
    EXPECT_EQ(Router->GetActivePoint(), Route->GetLastPoint());
    // Followed, the plan runs from the boat: passed points have no time, the active one has.
    EXPECT_EQ(Route->GetPoint(First)->GetETA(), 0);
    EXPECT_GT(Route->GetLastPoint()->GetETA(), T0 + 0.02);
    double DOG = 0;
    ASSERT_TRUE(Router->GetDOG(DOG));
    EXPECT_GT(DOG, 20000);
  }
}

// Turning a route: one not begun begins at its new first point; one under way goes back to the
// point the boat came from.
TEST_F(TNavRouteTest, TurningARouteKeepsItsLegsAhead) {
  OpenPlanner();
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{50.0, 0.0}, {50.1, 0.0}, {50.2, 0.0}, {50.3, 0.0}}));
  TKvPtr<INavRouter> Router(NavRouterCreate(Route, 0, T0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  Router->SetDirectionNormal(false);
  EXPECT_EQ(Router->GetActivePoint(), Route->GetPoint(3));
  Router->SetDirectionNormal(true);
  EXPECT_EQ(Router->GetActivePoint(), Route->GetPoint(0));
  Router->SetActivePoint(Route->GetPoint(2));
  Router->SetDirectionNormal(false);
  EXPECT_EQ(Router->GetActivePoint(), Route->GetPoint(1));
}

// XTE is positive to starboard of the leg, negative to port, and scaled to the corridor.
TEST_F(TNavRouteTest, CrossTrackErrorSign) {
  OpenPlanner();
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{50.0, 0.0}, {50.1, 0.0}, {50.2, 0.0}}, 200));
  TCallLog Log;
  TKvPtr<INavRouter> Router(
      NavRouterCreate(Route, 0, T0, &TCallLog::Changed, &Log, nullptr, nullptr, nullptr, nullptr));
  Router->SetActivePoint(Route->GetPoint(1));  // leg 0 -> 1, due north
  const double East = 0.001 * Deg;             // about 71.5 m at 50.05° N
  struct TCase {
    double Lon;
    double Course;  // COG
    double Sign;
  };
  for (const TCase& C : {TCase{East, 0, +1}, TCase{-East, 0, -1}}) {
    Router->SetBoatState(50.05 * Deg, C.Lon, true, 5, C.Course);
    Router->Update(T0);
    double XTE = 0, Pos = 0, Width = 0;
    ASSERT_TRUE(Router->GetXTE(XTE, Pos, Width));
    EXPECT_NEAR(XTE, C.Sign * 71.6, 0.5);
    EXPECT_DOUBLE_EQ(Width, 400);
    EXPECT_NEAR(Pos, XTE / 200, 1e-12);
    double CTS = 0, VMG = 0;
    ASSERT_TRUE(Router->GetCTS(CTS));
    EXPECT_NEAR(std::remainder(CTS, 2 * std::numbers::pi), -C.Sign * std::atan2(71.6, 5560), 1e-3);
    ASSERT_TRUE(Router->GetVMG(VMG));
    EXPECT_NEAR(VMG, 5 * std::cos(CTS), 1e-9);
    TDateTime Eta = 0;
    ASSERT_TRUE(Router->GetETA(Eta));
    EXPECT_GT(Eta, T0);
  }
  // Turning the route makes the point the boat came from the active one.
  Router->SetDirectionNormal(false);
  EXPECT_EQ(Router->GetActivePoint(), Route->GetPoint(0));
  EXPECT_FALSE(Route->IsDirectionNormal());
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"changed 1", "changed 3"}));
}

// A go-to route leads straight to one waypoint from where the boat was when it started.
TEST_F(TNavRouteTest, GoToWaypoint) {
  OpenPlanner();
  IWaypoint* W = FUser->AddWaypoint({50.1 * Deg, 0, 0}, nullptr, FError);
  TKvPtr<INavRoute> GoTo(FPlanner->CreateGoToRoute(W, FError));
  ASSERT_NE(GoTo, nullptr) << Why(FError);
  EXPECT_TRUE(GoTo->IsGoToRoute());
  EXPECT_EQ(GoTo->GetStoredRoute(), nullptr);
  EXPECT_EQ(GoTo->GetPointCount(), 1);
  TKvPtr<INavRouter> Router(NavRouterCreate(GoTo.get(), 0, T0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  double XTE = 0, Pos = 0, Width = 0;
  EXPECT_FALSE(Router->GetXTE(XTE, Pos, Width));  // no boat position yet
  Router->SetBoatState(50.0 * Deg, 0, true, 5, 0);
  Router->Update(T0);
  Router->SetBoatState(50.05 * Deg, -0.001 * Deg, true, 5, 0);
  Router->Update(T0 + 0.01);
  ASSERT_TRUE(Router->GetXTE(XTE, Pos, Width));
  EXPECT_LT(XTE, -70);
  EXPECT_GT(GoTo->GetPoint(0)->GetETA(), T0);
  Router.reset();
}

// What the user gives the plan survives a restart; a damaged plan file is left alone and reported.
TEST_F(TNavRouteTest, PlansPersist) {
  OpenPlanner(NavPlannerPersistent);
  IWaypointRoute* Stored = AddRoute(Solent);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  Route->SetDirectionNormal(false);
  Route->SetStartTime(T0);
  Route->SetWindSource(NavWindSourceManual);
  Route->SetStreamSource(NavStreamSourceGRIB);
  INavRoutePoint* P = Route->GetPoint(2);
  P->SetSpeed(3.5, FError);
  P->SetWindSpeed(8);
  P->SetWindDirection(45 * Deg);
  P->SetStreamRate(1.5);
  P->SetDepthLAT(-0.5);
  Route->GetPoint(1)->SetDepthLAT(4);
  Route->GetPoint(1)->SetDepthLAT(std::numeric_limits<double>::quiet_NaN());  // taken out again
  P->SetTideOffset(-90);
  P->SetTideScale(1.2);
  const TGUID Polar = KvCreateGUID();
  P->SetPolarDiagramGUID(Polar);
  FPlanner.reset();

  OpenPlanner(NavPlannerPersistent);
  Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  EXPECT_FALSE(Route->IsDirectionNormal());
  EXPECT_DOUBLE_EQ(Route->GetStartTime(), T0);
  EXPECT_EQ(Route->GetWindSource(), NavWindSourceManual);
  EXPECT_EQ(Route->GetStreamSource(), NavStreamSourceGRIB);
  P = Route->GetPoint(2);
  EXPECT_DOUBLE_EQ(P->GetSpeed(), 3.5);
  EXPECT_EQ(P->GetManualWind(), (TNavVector{8, 45 * Deg}));
  EXPECT_DOUBLE_EQ(P->GetManualStream().Speed, 1.5);
  EXPECT_DOUBLE_EQ(P->GetDepthLAT(), -0.5);
  EXPECT_TRUE(std::isnan(Route->GetPoint(1)->GetDepthLAT()));
  EXPECT_TRUE(std::isnan(Route->GetPoint(3)->GetDepthLAT()));
  EXPECT_EQ(P->GetTideOffset(), -90);
  EXPECT_DOUBLE_EQ(P->GetTideScale(), 1.2);
  EXPECT_EQ(P->GetPolarDiagramGUID(), Polar);
  EXPECT_DOUBLE_EQ(Route->GetPoint(1)->GetSpeed(), FPlanner->GetStandardSpeed());

  // A deleted route takes its values out of the file, whether the plan or the route goes first.
  const QString File = QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db"));
  EXPECT_EQ(PlanRows(File), 1 + 4);
  IWaypointRoute* Other = AddRoute({{50.0, 0.0}, {50.1, 0.0}});
  EXPECT_EQ(PlanRows(File), 1 + 4 + 1 + 2);
  FPlanner->DeleteRoute(Other, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  EXPECT_EQ(FPlanner->FindRoute(Other), nullptr);
  Other->Delete(FError);
  Stored->Delete(FError);
  EXPECT_EQ(PlanRows(File), 0);
  FPlanner.reset();

  ASSERT_TRUE(WriteFileBytes(File, "not a plan file, but the user's bytes"));
  OpenPlanner(NavPlannerPersistent);
  Stored = AddRoute(Solent);
  ASSERT_NE(FPlanner->FindRoute(Stored), nullptr);  // plans still work, in memory
  FPlanner->Save(FError);
  ASSERT_NE(FError, nullptr);
  EXPECT_NE(Why(FError).find("RoutePlans.db"), std::string::npos) << Why(FError);
  EXPECT_EQ(ReadFileBytes(File), QByteArray("not a plan file, but the user's bytes"));
}

// The file is written value by value; after points are set, deleted and inserted in turn it holds
// exactly what the route holds, point by point.
// A plan file of the first version, from before a point could lack its charted depth, keeps every
// depth it holds as entered; the file then takes the new version's unknown depths.
TEST_F(TNavRouteTest, PlanFilesOfTheFirstVersionKeepTheirDepths) {
  const QString File = QDir(KvUserDataFolder()).filePath(QStringLiteral("Old plans.db"));
  const TGUID Guid = KvCreateGUID();
  {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
    const std::string Sql =
        "CREATE TABLE plans(route TEXT PRIMARY KEY NOT NULL, normal INTEGER NOT NULL, start REAL NOT NULL, "
        "wind INTEGER NOT NULL, stream INTEGER NOT NULL, tide INTEGER NOT NULL);"
        "CREATE TABLE points(route TEXT NOT NULL, seq INTEGER NOT NULL, speed_set INTEGER NOT NULL, speed REAL NOT "
        "NULL, wind_speed REAL NOT NULL, wind_dir REAL NOT NULL, stream_rate REAL NOT NULL, stream_dir REAL NOT NULL, "
        "depth_lat REAL NOT NULL, tide_station TEXT NOT NULL, tide_offset INTEGER NOT NULL, tide_scale REAL NOT NULL, "
        "polar TEXT NOT NULL, PRIMARY KEY(route, seq)) WITHOUT ROWID;"
        "PRAGMA application_id=1215713872; PRAGMA user_version=1;"
        "INSERT INTO plans VALUES('" + KvGUIDToString(Guid).toStdString() + "', 1, 46000, 0, 0, 0);"
        "INSERT INTO points VALUES('" + KvGUIDToString(Guid).toStdString() + "', 0, 0, 0, 0, 0, 0, 0, 2.5, '', 0, 1, '');";
    ASSERT_EQ(sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
    sqlite3_close(Db);
  }
  TNavPlanStore Store(File);
  TNavPlanRecord Record;
  ASSERT_TRUE(Store.Read(Guid, Record));
  ASSERT_EQ(Record.Points.count(0), 1u);
  EXPECT_DOUBLE_EQ(Record.Points[0].DepthLAT, 2.5);
  EXPECT_DOUBLE_EQ(Record.StartTime, 46000);
}

// A first-version file (tests/data/routes/RoutePlansVersion1.sql made it) kept a depth nobody
// entered as 0.00, like an entered one: such a depth reads as unknown, an entered one stays, and
// the file says so from then on.
TEST_F(TNavRouteTest, PlanFilesOfTheFirstVersionReadAZeroDepthAsUnknown) {
  const QString Fixture = TestDataPath(QStringLiteral("routes/RoutePlansVersion1.db"));
  const QString File = QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db"));
  ASSERT_TRUE(QDir().mkpath(KvUserDataFolder()));
  ASSERT_TRUE(QFile::copy(Fixture, File));
  QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
  TGUID Guid;
  ASSERT_TRUE(KvStringToGUID(QStringLiteral("{6A0F3C2E-8B41-4D7A-9E15-2C4B7D8E9F01}"), Guid));
  for (int Opening = 0; Opening < 2; ++Opening) {
    SCOPED_TRACE(Opening == 0 ? "as found" : "opened again");
    TNavPlanStore Store(File);
    TNavPlanRecord Record;
    ASSERT_TRUE(Store.Read(Guid, Record));
    ASSERT_EQ(Record.Points.size(), 3u);
    EXPECT_TRUE(std::isnan(Record.Points[0].DepthLAT)) << Record.Points[0].DepthLAT;
    EXPECT_DOUBLE_EQ(Record.Points[1].DepthLAT, 4.5);
    EXPECT_TRUE(std::isnan(Record.Points[2].DepthLAT)) << Record.Points[2].DepthLAT;
    EXPECT_DOUBLE_EQ(Record.StartTime, 46000.5);
  }
}

TEST_F(TNavRouteTest, PlanFileFollowsEachChange) {
  OpenPlanner(NavPlannerPersistent);
  IWaypointRoute* Stored = AddRoute(Solent);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  for (int32_t I = 0; I < 4; ++I) Route->GetPoint(I)->SetSpeed(2 + I, FError);
  Route->GetPoint(3)->SetTideOffset(30);
  Stored->DeletePoint(1, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  Stored->InsertPoint(0, {50.6 * Deg, -1.6 * Deg, 0}, 200, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  Route = FPlanner->FindRoute(Stored);
  Route->GetPoint(0)->SetSpeed(9, FError);
  Route->SetStartTime(T0);
  std::vector<std::pair<double, int32_t>> Held;
  for (int32_t I = 0; I < Route->GetPointCount(); ++I)
    Held.emplace_back(Route->GetPoint(I)->GetSpeed(), Route->GetPoint(I)->GetTideOffset());
  ASSERT_EQ(Held.size(), 4u);
  FPlanner.reset();

  OpenPlanner(NavPlannerPersistent);
  Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  EXPECT_DOUBLE_EQ(Route->GetStartTime(), T0);
  ASSERT_EQ(Route->GetPointCount(), 4);
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_DOUBLE_EQ(Route->GetPoint(I)->GetSpeed(), Held[size_t(I)].first) << I;
    EXPECT_EQ(Route->GetPoint(I)->GetTideOffset(), Held[size_t(I)].second) << I;
  }
  EXPECT_EQ(PlanRows(QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db"))), 1 + 4);
}

TEST_F(TNavRouteTest, Defaults) {
  SetDefaultRadius(250);
  SetDefaultRadius(-1);  // refused
  EXPECT_DOUBLE_EQ(GetDefaultRadius(FError), 250);
  EXPECT_EQ(FError, nullptr);
  SetDefaultWind(10, 2 * std::numbers::pi + 1);
  TNavVector V;
  GetDefaultWind(V);
  EXPECT_DOUBLE_EQ(V.Speed, 10);
  EXPECT_NEAR(V.Direction, 1, 1e-12);
  SetDefaultCurrent(1, 0.5);
  SetDefaultDepthLAT(4);
  SetDefaultCurrentOptions(NavStreamSourceManual);
  SetDefaultWindOptions(7);  // refused
  OpenPlanner();
  INavRoute* Route = FPlanner->FindRoute(AddRoute({{50.0, 0.0}, {50.1, 0.0}}));
  EXPECT_EQ(Route->GetStreamSource(), NavStreamSourceManual);
  EXPECT_EQ(Route->GetWindSource(), NavWindSourceNone);
  EXPECT_EQ(Route->GetPoint(1)->GetManualStream(), (TNavVector{1, 0.5}));
  EXPECT_DOUBLE_EQ(Route->GetPoint(1)->GetDepthLAT(), 4);
  SetDefaultRadius(100);
  SetDefaultWind(0, 0);
  SetDefaultCurrent(0, 0);
  SetDefaultDepthLAT(std::numeric_limits<double>::quiet_NaN());
  SetDefaultCurrentOptions(NavStreamSourceNone);
}

}  // namespace
