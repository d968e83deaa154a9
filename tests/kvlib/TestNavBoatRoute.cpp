#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr TDateTime T0 = 46000.25;

// The simulator on auto route, following planned routes of a real waypoint store.
class TNavBoatRouteTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    SetDefaultRadius(50);
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
    FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, nullptr, nullptr, "", 0));
    TNavBoatCallbacks Callbacks;
    Callbacks.RouteFinished = [](void* Data) {
      auto* Test = static_cast<TNavBoatRouteTest*>(Data);
      Test->FEvents.push_back("finished");
      // As the program does: stop the route from inside the callback.
      Test->FBoat->StopRoute();
    };
    Callbacks.RouteFinishedData = this;
    FBoat.reset(NavBoatCreate(FWaypoints.get(), nullptr, FPlanner.get(), nullptr, nullptr, 0, 5, Callbacks));
  }
  void TearDown() override {
    FBoat.reset();
    FPlanner.reset();
    FWaypoints.reset();
    TKvLibTest::TearDown();
  }

  // Starts the simulator at (LatDeg, LonDeg) heading north, full throttle, steering itself.
  void StartSimulator(double LatDeg, double LonDeg) {
    FBoat->SetPosition(LatDeg * Deg, LonDeg * Deg);
    INavSimulator* Sim = FBoat->GetSimulator();
    Sim->SetMaxSpeed(5);
    Sim->SetMinRadius(30);
    Sim->SetThrottle(1);
    Sim->SetAutoRoute(true);
    ASSERT_TRUE(FBoat->OpenCommunication(true));
  }
  // Ticks every half second until the route finished or Seconds passed.
  void RunUntilFinished(double Seconds) {
    uint32_t Changes = 0;
    for (uint32_t I = 0; I <= static_cast<uint32_t>(Seconds / 0.5); ++I) {
      FBoat->Update({I * 0.5, T0 + I * 0.5 / 86400, I + 1}, 0, Changes);
      if (!FEvents.empty() && FEvents.back() == "finished") return;
    }
  }
  static void Reached(void* Data, INavRouter*, INavRoutePoint* Point) {
    static_cast<TNavBoatRouteTest*>(Data)->FEvents.push_back("reached " + std::to_string(Point->GetIndex()));
  }

  IKvError* FError = nullptr;
  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<INavRoutePlannerManager> FPlanner;
  TKvPtr<INavBoat> FBoat;
  std::vector<std::string> FEvents;
};

TEST_F(TNavBoatRouteTest, SimulatorFollowsARouteToItsEnd) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const TGeoPoint Points[] = {{50.0 * Deg, -1.0 * Deg}, {50.01 * Deg, -1.0 * Deg}, {50.01 * Deg, -0.985 * Deg}};
  for (const TGeoPoint& P : Points) {
    Stored->AddPoint({P.Latitude, P.Longitude, 0}, 50, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);

  StartSimulator(49.995, -1.0);
  FBoat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, &Reached, this, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_NE(FBoat->GetRouter(), nullptr);
  FBoat->GetRouter()->SetAutomatic(true);

  RunUntilFinished(3600);
  ASSERT_FALSE(FEvents.empty());
  EXPECT_EQ(FEvents, (std::vector<std::string>{"reached 0", "reached 1", "reached 2", "finished"}));
  EXPECT_EQ(FBoat->GetRouter(), nullptr);
  TGeoPoint End;
  ASSERT_TRUE(FBoat->GetPosition(End));
  EXPECT_LT(DistAlongGreatCircle(End, Points[2]), 50.0);
  // About 556 m to the first point, then 1113 m north and 1073 m east, with the turns.
  EXPECT_GT(FBoat->GetDOG(), 2600.0);
  EXPECT_LT(FBoat->GetDOG(), 2900.0);
}

// The boat sails much faster than planned: the time to go to the active point (its planned arrival
// less now) and the router's ETA come from the same progress, the boat's, as the distance to go
// does; the legs after it keep the plan's speed. A plan for a time the time control chose ahead
// keeps the plan's speed throughout.
TEST_F(TNavBoatRouteTest, TimeToGoAndETAAgreeAtASpeedOtherThanPlanned) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const TGeoPoint Points[] = {{50.0 * Deg, -1.0 * Deg}, {50.05 * Deg, -1.0 * Deg}, {50.1 * Deg, -1.0 * Deg}};
  for (const TGeoPoint& P : Points) {
    Stored->AddPoint({P.Latitude, P.Longitude, 0}, 50, FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
  }
  FPlanner->SetStandardSpeed(3.0);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  StartSimulator(49.99, -1.0);
  FBoat->GetSimulator()->SetMaxSpeed(10);
  FBoat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRouter* Router = FBoat->GetRouter();
  Router->SetAutomatic(true);
  uint32_t Changes = 0;
  uint32_t I = 0;
  for (; I <= 300; ++I) FBoat->Update({I * 0.5, T0 + I * 0.5 / 86400, I + 1}, 0, Changes);
  const TDateTime Now = T0 + (I - 1) * 0.5 / 86400;
  ASSERT_EQ(Router->GetActivePoint()->GetIndex(), 1);

  double DTG = 0, VMG = 0;
  TDateTime ETA = 0;
  ASSERT_TRUE(Router->GetDTG(DTG));
  ASSERT_TRUE(Router->GetVMG(VMG));
  ASSERT_TRUE(Router->GetETA(ETA));
  EXPECT_GT(VMG, 9.0);
  const double TTG = (Router->GetActivePoint()->GetETA() - Now) * 86400;
  EXPECT_NEAR(TTG, DTG / VMG, 0.5);
  EXPECT_NEAR((ETA - Now) * 86400, TTG, 0.5);
  // The next leg at the plan's 3 m/s.
  const INavRoutePoint* Last = Route->GetPoint(2);
  EXPECT_NEAR((Last->GetETA() - Router->GetActivePoint()->GetETA()) * 86400, Last->GetLegDistance() / 3.0, 1.0);

  // Planned for tomorrow: the plan's speed from the boat on.
  Router->SetPlanTime(Now + 1);
  Router->Update(Changes, Now);
  EXPECT_NEAR((Router->GetActivePoint()->GetETA() - (Now + 1)) * 86400, DTG / 3.0, 30.0);
}

// A receiver that gives positions but no speed and course (or stops giving them): the route's VMG
// is not known, and the ETA is the plan's, not one worked out from a velocity stored at the last
// run or measured minutes ago.
TEST_F(TNavBoatRouteTest, NoVelocityMakesNoVMGAndThePlanGivesTheETA) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  Stored->AddPoint({50.0 * Deg, -1.0 * Deg, 0}, 50, FError);
  Stored->AddPoint({50.1 * Deg, -1.0 * Deg, 0}, 50, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  TNavDataState State = FBoat->GetNavData()->GetState();
  State.Velocity = {8, 0};  // restored from the last run: 8 m/s north
  FBoat->GetNavData()->SetState(State);
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  FBoat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRouter* Router = FBoat->GetRouter();
  TNavMsgReading Fix;
  Fix.Position = TGeoPoint{49.99 * Deg, -1.0 * Deg};
  uint32_t Changes = 0;
  double Clock = 0;
  const auto Tick = [&](const TNavMsgReading& Reading) {
    FBoat->GetDataListener()->NavMsgDataReceived(Reading);
    FBoat->Update({Clock, T0 + Clock / 86400, uint32_t(Clock * 2) + 1}, 0, Changes);
    Clock += 0.5;
  };
  Tick(Fix);
  double DTG = 0, VMG = 0;
  TDateTime ETA = 0;
  ASSERT_TRUE(Router->GetDTG(DTG));
  EXPECT_FALSE(Router->GetVMG(VMG));
  ASSERT_TRUE(Router->GetETA(ETA));
  EXPECT_DOUBLE_EQ(ETA, Router->GetActivePoint()->GetETA());

  // Speed and course measured: the ETA follows them.
  TNavMsgReading Moving = Fix;
  Moving.SOG = 8;
  Moving.COG = 0;
  Tick(Moving);
  ASSERT_TRUE(Router->GetVMG(VMG));
  EXPECT_NEAR(VMG, 8, 0.01);
  ASSERT_TRUE(Router->GetETA(ETA));
  ASSERT_TRUE(Router->GetDTG(DTG));
  EXPECT_NEAR((ETA - (T0 + (Clock - 0.5) / 86400)) * 86400, DTG / 8, 1);

  // They stop coming, positions go on: once they are stale, no VMG again.
  while (Clock < NavBoatValueTimeout + 5) Tick(Fix);
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
  EXPECT_FALSE(Router->GetVMG(VMG));
}

TEST_F(TNavBoatRouteTest, GoToAWaypoint) {
  IWaypoint* Target = FUser->AddWaypoint({50.005 * Deg, -0.99 * Deg, 0}, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  Target->SetProximity(50, FError);
  StartSimulator(50.0, -1.0);
  FBoat->StartGoTo(Target, 0, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  ASSERT_NE(FBoat->GetRouter(), nullptr);
  EXPECT_TRUE(FBoat->GetRouter()->GetRoute()->IsGoToRoute());
  RunUntilFinished(1800);
  ASSERT_FALSE(FEvents.empty());
  EXPECT_EQ(FEvents.back(), "finished");
  TGeoPoint End;
  ASSERT_TRUE(FBoat->GetPosition(End));
  EXPECT_LT(DistAlongGreatCircle(End, {50.005 * Deg, -0.99 * Deg}), 120.0);
}

TEST_F(TNavBoatRouteTest, ARouteWithoutPointsIsRefused) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_EQ(FError, nullptr);
  StartSimulator(50, -1);
  FBoat->StartRoute(FPlanner->FindRoute(Stored), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FError);
  EXPECT_NE(FError, nullptr);
  EXPECT_EQ(FBoat->GetRouter(), nullptr);
}

}  // namespace
