// Rendering a 1920 x 1080 chart view with a warm tile cache: the charts alone (same view, and a
// view that moves a pixel every frame so the reprojection grid is rebuilt), and with a route of
// 200 points and 1,000 named waypoints on top; and a moving view with the boat's current track
// of a day (8,640 points, one every 10 s, with its ticks and time labels); against a plain copy
// of the frame. And a zoom step on a BSB chart of real size (11,000 x 9,000 pixels) with warm
// tiles: the engine keeps only its last frame, so each step draws a view anew. Goal: under 8 ms
// per frame.

#include <kvlib/registry/KvLib.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "support/ChartFixtures.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

constexpr int ViewW = 1920;
constexpr int ViewH = 1080;
constexpr int ChartW = 4096;
constexpr int ChartH = 2048;
constexpr double Deg = std::numbers::pi / 180.0;
constexpr double North = 54.3, South = 54.0, West = 10.0, East = 11.0;

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    const QString File = FHome.path() + QStringLiteral("/bench.tif");
    WriteTestGeoTiff(File, {.Width = ChartW, .Height = ChartH, .North = North, .South = South, .West = West, .East = East});
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    if (!FChart) throw std::runtime_error("cannot open the chart");
    FViewer->SetViewport(0, 0, ViewW, ViewH);
    FViewer->SetTileManager(FTiles.get());
    FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());

    IKvError* Error = nullptr;
    FDatabase = FWaypoints->CreateDatabase("Bench", 0, TGUID{});
    for (int I = 0; I < 1000; ++I) {
      const double Lat = 54.08 + 0.14 * ((I * 7919) % 1000) / 1000.0, Lon = 10.25 + 0.5 * ((I * 104729) % 1000) / 1000.0;
      FWaypointList->Add(FDatabase->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, Error));
    }
    IWaypointRoute* Route = FDatabase->AddRoute(Error);
    // A passage along a winding coast across the whole view.
    for (int I = 0; I < 200; ++I)
      Route->AddPoint({(54.15 + 0.04 * std::sin(I / 9.0) + 0.01 * ((I * 31) % 7) / 7.0) * Deg, (10.28 + 0.46 * I / 200.0) * Deg, 0},
                      100, Error);
    FRoutes->Add(Route);
    // A day's sailing to and fro across the view.
    for (int I = 0; I < 8640; ++I) {
      const double T = I / 8640.0;
      const TGeoPoint P{(54.15 + 0.08 * std::sin(T * 40)) * Deg, (10.3 + 0.4 * T + 0.02 * std::cos(T * 90)) * Deg};
      FTrack->AddPoint(46000 + I * 10 / 86400.0, P, Error);
    }
    FBoat->SetPosition(54.15 * Deg, 10.7 * Deg);
    FBoat->SetTrack(FTrack.get());
    // Warm: every tile of the view decoded.
    FViewer->Render(*FBuffer);
    FTiles->WaitForRequests();
    FViewer->Render(*FBuffer);
  }
  ~TFixture() {
    FViewer.reset();
    FBoat->SetTrack(nullptr);
    FBoat.reset();
    FTrack.reset();
    FTiles.reset();
    FChart.reset();
    FWaypoints.reset();
    KvLibFinalize();
  }

  void ShowLayers(bool Show) {
    FViewer->SetDataSources(Show ? FWaypoints.get() : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    FViewer->SetVisibleWaypoints(Show ? FWaypointList.get() : nullptr);
    FViewer->SetVisibleRoutes(Show ? FRoutes.get() : nullptr);
    // The first frame makes the pictures of the names; what the benchmark measures is every frame after.
    FViewer->Render(*FBuffer);
  }

  QTemporaryDir FHome;
  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles{ZRC2TileManagerCreate(0x2000000, nullptr, nullptr)};
  TKvPtr<INavViewer> FViewer{NavViewerCreate(nullptr, 1)};
  TKvPtr<IBmp32> FBuffer{Bmp32Create(ViewW, ViewH, KvBmp32Opaque)};
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate)};
  IWaypointDatabase* FDatabase = nullptr;
  TKvPtr<IWaypointList> FWaypointList{WaypointListCreate(0)};
  TKvPtr<IWaypointRouteList> FRoutes{WaypointRouteListCreate(0)};
  TKvPtr<INavTrack> FTrack{NavTrackCreate1(NavTrackKindPlain)};
  TKvPtr<INavBoat> FBoat{NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {})};
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// A harbour approach chart of real size, in its own view on the program's tile cache (32 MiB).
class TRealChart {
 public:
  TRealChart() {
    Fixture();  // the engine is initialised there
    const QString File = Fixture().FHome.path() + QStringLiteral("/real.kap");
    WriteTestKap(File, {.Width = 11000, .Height = 9000, .North = 54.6, .South = 54.0, .West = 10.0, .East = 11.2});
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    if (!FChart) throw std::runtime_error("cannot open the chart of real size");
    FViewer->SetViewport(0, 0, ViewW, ViewH);
    FViewer->SetTileManager(FTiles.get());
    FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());
    // Warm: the tiles of both views of the step decoded.
    for (const double Factor : {1.0, 1 / ZoomFactor, ZoomFactor}) {
      FViewer->ZoomAt(Factor, *FViewer->GetViewCenterPixel());
      FViewer->Render(*FBuffer);
      FTiles->WaitForRequests();
      FViewer->Render(*FBuffer);
    }
  }
  ~TRealChart() {
    FViewer.reset();
    FTiles.reset();
    FChart.reset();
  }
  static constexpr double ZoomFactor = 1.25;  // one wheel step
  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles{ZRC2TileManagerCreate(0x2000000, nullptr, nullptr)};
  TKvPtr<INavViewer> FViewer{NavViewerCreate(nullptr, 2)};
  TKvPtr<IBmp32> FBuffer{Bmp32Create(ViewW, ViewH, KvBmp32Opaque)};
};

TRealChart& RealChart() {
  static TRealChart R;
  return R;
}

void BM_PlainCopyOfTheFrame(benchmark::State& State) {
  TFixture& F = Fixture();
  std::vector<uint32_t> Frame(size_t(ViewW) * ViewH);
  for (auto _ : State) {
    std::memcpy(Frame.data(), F.FBuffer->GetPixels(), Frame.size() * 4);
    benchmark::DoNotOptimize(Frame.data());
  }
}
BENCHMARK(BM_PlainCopyOfTheFrame)->Unit(benchmark::kMillisecond);

void BM_RenderChart(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(false);
  for (auto _ : State) F.FViewer->Render(*F.FBuffer);
}
BENCHMARK(BM_RenderChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderChartMoving(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(false);
  int Step = 1;
  for (auto _ : State) {
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
}
BENCHMARK(BM_RenderChartMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderChartRouteAndWaypoints(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  for (auto _ : State) F.FViewer->Render(*F.FBuffer);
}
BENCHMARK(BM_RenderChartRouteAndWaypoints)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderChartRouteAndWaypointsMoving(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  int Step = 1;
  for (auto _ : State) {
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
}
BENCHMARK(BM_RenderChartRouteAndWaypointsMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderChartCurrentTrackMoving(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(false);
  F.FViewer->SetDataSources(nullptr, nullptr, F.FBoat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  F.FViewer->Render(*F.FBuffer);
  int Step = 1;
  for (auto _ : State) {
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
  F.FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
BENCHMARK(BM_RenderChartCurrentTrackMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomStepOnAChartOfRealSize(benchmark::State& State) {
  TRealChart& R = RealChart();
  bool In = true;
  const int64_t Decoded = R.FTiles->GetDecodeCount();
  for (auto _ : State) {
    R.FViewer->ZoomAt(In ? TRealChart::ZoomFactor : 1 / TRealChart::ZoomFactor, *R.FViewer->GetViewCenterPixel());
    In = !In;
    R.FViewer->Render(*R.FBuffer);
  }
  if (R.FTiles->GetDecodeCount() != Decoded) State.SkipWithError("tiles were decoded: the cache was not warm");
}
BENCHMARK(BM_ZoomStepOnAChartOfRealSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
