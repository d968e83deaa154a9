/*
 * Checks the route planner's wrappers against a route stored in the user waypoint database. The
 * planner made by the factory finds the plan for that stored route, and names cross in both
 * directions as program strings. A point's new name reaches both the plan and the stored route.
 * SetUp loads the user waypoints, and TearDown releases the manager before the base class tears
 * down.
 */
#include <core/KvLibRoutes.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

class TKvLibRoutesTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // If loading fails fatally, SetUp stops here and the test body does not run with a null
    // database.
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
  }
  void TearDown() override {
    // The manager is released before the base teardown, which runs after it.
    FWaypoints.reset();
    TKvLibTest::TearDown();
  }

  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  IKvError* FError = nullptr;
};

// Names cross as program strings both ways, non-ASCII included; the program's factory call keeps
// its plans in the user data folder.
TEST_F(TKvLibRoutesTest, NamesAndFactory) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  Stored->SetName("Øresund – Kiel", FError);
  Stored->AddPoint({55.6 * Deg, 12.7 * Deg, 0}, 100, FError);
  auto Planner = CreateRoutePlannerManager(FWaypoints.get(), nullptr, nullptr, nullptr, QString(), 1);
  INavRoute* Route = Planner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  EXPECT_EQ(GetRoutePlanName(Route), QStringLiteral("Øresund – Kiel"));
  // A plan's entry name is the stored route's GUID as text.
  EXPECT_EQ(GetRoutePlanEntryName(Route), KvGUIDToString(Stored->GetGUID()));
  EXPECT_EQ(GetRoutePlanName(nullptr), QString());

  INavRoutePoint* P = Route->GetPoint(0);
  SetRouteGridPointName(P, QStringLiteral("Drogden Fyr"), FError);
  ASSERT_EQ(FError, nullptr);
  EXPECT_EQ(GetRouteGridPointName(P), QStringLiteral("Drogden Fyr"));
  EXPECT_EQ(GetRoutePlanPointName(P), QStringLiteral("Drogden Fyr"));
  // The point's new name is also written through to the stored route's point.
  EXPECT_EQ(std::string(Stored->GetPoint(0)->GetName()->View()), "Drogden Fyr");

  P->SetSpeed(4, FError);  // a change of the plan is written at once
  EXPECT_TRUE(QFileInfo::exists(QDir(KvUserDataFolder()).filePath(QStringLiteral("RoutePlans.db"))));
}

}  // namespace
