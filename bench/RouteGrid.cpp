// The route grid on a planned route of 1,000 points: filling the rows and painting the visible
// ones (goal: under 20 ms), and one typed speed with the refresh it causes (goal: under 5 ms).

#include <core/Harvex4NavEnv.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>
#include <userdata/FrameRoutes.h>

#include "QtBenchmarkMain.h"

#include <QTableView>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = FEnv->UserDatabase->AddRoute(Error);
    Route = Stored ? FEnv->RoutePlannerManager->AddRoute(Stored, Error) : nullptr;
    if (!Route) std::abort();
    for (int I = 0; I < 1000 && !Error; ++I)
      Route->AddPoint({(50 + (I % 100) * 0.01) * Deg, (-1 + (I / 100) * 0.05 + (I % 2) * 0.01) * Deg, 0}, 50, Error);
    if (Error) std::abort();
    Frame = std::make_unique<TFrameRoutes>(nullptr, false, nullptr, FEnv.get());
    Frame->resize(1000, 600);
    Frame->show();
    Frame->SetRoute(Route);
  }
  ~TFixture() {
    Frame.reset();
    FEnv.reset();
    KvLibFinalize();
  }
  // grab paints the visible rows whether or not the offscreen window is exposed.
  void Paint() { (void)Frame->Grid()->viewport()->grab(); }
  QTemporaryDir FDir;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  INavRoute* Route = nullptr;
  std::unique_ptr<TFrameRoutes> Frame;
};

TFixture& Fixture() { return WidgetFixture<TFixture>(); }

void BM_FillAndPaint1000Points(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    F.Frame->FillList(nullptr);
    F.Paint();
  }
}
BENCHMARK(BM_FillAndPaint1000Points)->Unit(benchmark::kMillisecond);

void BM_OneSpeedEdit(benchmark::State& State) {
  TFixture& F = Fixture();
  int I = 0;
  for (auto _ : State) {
    F.Frame->SetCellText(500, RouteColSpeed, (++I % 2) ? QStringLiteral("6,5") : QStringLiteral("7"));
    F.Paint();
  }
}
BENCHMARK(BM_OneSpeedEdit)->Unit(benchmark::kMillisecond);

// The same edit without the paint: the engine's recalculation of the plan and the router.
void BM_OneSpeedEditUnpainted(benchmark::State& State) {
  TFixture& F = Fixture();
  int I = 0;
  for (auto _ : State)
    F.Frame->SetCellText(500, RouteColSpeed, (++I % 2) ? QStringLiteral("6,5") : QStringLiteral("7"));
}
BENCHMARK(BM_OneSpeedEditUnpainted)->Unit(benchmark::kMillisecond);

void BM_PaintOnly(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) F.Paint();
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
