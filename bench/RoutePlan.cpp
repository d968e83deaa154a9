// Recomputing the passage plan of a 1,000-point route (rhumb legs on WGS 84, manual stream,
// speeds, ETAs and fuel), as after every edit in the route grid; and the same route followed by
// a router, recomputed from the boat's position. Goal: under 2 ms.

#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numbers>

namespace {

constexpr int PointCount = 1000;
constexpr double Deg = std::numbers::pi / 180;

// A private manager (nothing written to disk) with one zigzag route across the Channel.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    FWaypoints = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate);
    IWaypointDatabase* Database = FWaypoints->CreateDatabase("Bench", 0, KvCreateGUID());
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = Database->AddRoute(Error);
    for (int I = 0; I < PointCount; ++I)
      Stored->AddPoint({(49.5 + 0.001 * I + 0.01 * (I % 2)) * Deg, (-5.0 + 0.01 * I) * Deg, 0}, 100, Error);
    if (Error) std::abort();
    FPlanner = NavRoutePlannerManagerCreate(FWaypoints, nullptr, nullptr, nullptr, "", 0);
    FRoute = FPlanner->FindRoute(Stored);
    if (!FRoute || FRoute->GetPointCount() != PointCount) std::abort();
    FRoute->SetStreamSource(NavStreamSourceManual);
    for (int I = 0; I < PointCount; ++I) {
      FRoute->GetPoint(I)->SetStreamRate(0.5 + 0.001 * I);
      FRoute->GetPoint(I)->SetStreamDirection(I * Deg);
    }
    FPlanner->SetStandardFuelFlow(10);
    FRoute->SetStartTime(46000);
  }
  ~TFixture() {
    ObjectDelete(FPlanner);
    ObjectDelete(FWaypoints);
    KvLibFinalize();
  }
  INavRoute* Route() const { return FRoute; }

 private:
  QTemporaryDir FHome;
  IWaypointManager* FWaypoints = nullptr;
  INavRoutePlannerManager* FPlanner = nullptr;
  INavRoute* FRoute = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_CalculatePlan(benchmark::State& State) {
  INavRoute* Route = Fixture().Route();
  for (auto _ : State) {
    Route->Calculate();
    benchmark::DoNotOptimize(Route->GetLastPoint()->GetETA());
  }
  if (Route->GetLastPoint()->GetETA() <= 0) std::abort();
}
BENCHMARK(BM_CalculatePlan)->Unit(benchmark::kMillisecond);

// A router's update: position, arrival test, then the plan from the boat to the last point.
void BM_RouterUpdate(benchmark::State& State) {
  INavRoute* Route = Fixture().Route();
  INavRouter* Router = NavRouterCreate(Route, 0, 46000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Router->SetBoatState(49.4 * Deg, -5.0 * Deg, true, 3, 0);
  TDateTime Now = 46000;
  for (auto _ : State) {
    Now += 1.0 / 86400;
    Router->Update(Now);
  }
  ObjectDelete(Router);
}
BENCHMARK(BM_RouterUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
