#pragma once
// A navigation environment below a fresh home for the route window tests, with routes made to
// order: Count points due north one minute of latitude apart, planned to start at noon.

#include <core/Harvex4NavEnv.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <core/KvLibWaypoints.h>

#include "support/TestSupport.h"

#include <cmath>
#include <ostream>
#include <memory>

// Failure messages show texts as text.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

class TRouteTestEnv : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    MakeEnv();
  }
  // A new environment in place of the one there (which goes first).
  void MakeEnv() {
    FEnv.reset();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->DistanceLargeUnit = UnitNauticalMile;
    FEnv->DistanceSmallUnit = UnitMetre;
    FEnv->SpeedUnit = UnitKnot;
    FEnv->DepthUnit = UnitMetre;
    FEnv->PositionFormat = 1;
    FEnv->SetUTCOffset(60);
  }
  void TearDown() override {
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // The planned route of a new stored route of Database (the user database for nullptr).
  INavRoute* AddRoute(const QString& Name, int Count, IWaypointDatabase* Database = nullptr) {
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = (Database ? Database : FEnv->UserDatabase)->AddRoute(Error);
    EXPECT_TRUE(Stored) << Why(Error);
    if (!Name.isEmpty()) SetWaypointItemName(Stored, Name, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(Stored, Error);
    EXPECT_TRUE(Route) << Why(Error);
    const double Minute = M_PI / 180 / 60;
    for (int I = 0; I < Count; ++I) {
      Route->AddPoint({54 * M_PI / 180 + I * Minute, 10 * M_PI / 180, 0}, 100, Error);
      EXPECT_EQ(Error, nullptr) << Why(Error);
    }
    Route->SetStartTime(46000.5);  // 2025-12-09 12:00 UTC
    return Route;
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
};
