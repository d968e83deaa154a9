// Rendering a 1920 x 1080 chart view with a warm tile cache: the charts alone (same view, and a
// view that moves a pixel every frame so the reprojection grid is rebuilt), and with a route of
// 200 points and 1,000 named waypoints on top (and the moving frame after a name changed, which
// draws them anew); and a moving view with the boat's current track of a day (8,640 points, one
// every 10 s, with its ticks and time labels); against a plain copy of the frame. And a zoom step
// on a BSB chart of real size (11,000 x 9,000 pixels) with warm tiles: the engine keeps only its
// last frame, so each step draws a view anew. Goal: under 8 ms per frame.
// The moving frame with the route, the waypoints and a live track of 10,000, 100,000 and
// 1,000,000 fixes: the last day to and fro across the view as above, before it a passage of
// days round the Baltic and the North Sea that crosses the view now and then (goal: under 4 ms
// with 100,000), and a new fix of such a track with the frames after it. And 500 AIS targets with
// names and CPA/TCPA labels on the moving frame (goal: under 2 ms more than the frame without them),
// and 2,000 targets under way with their labels, memory per frame flat.

#include <kvlib/registry/KvLib.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/nav/KvNavAISTargets.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "support/ChartFixtures.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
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

// The moving frame after a waypoint's name changed: routes and waypoints are drawn anew.
void BM_RenderChartRouteAndWaypointsMovingRenamed(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  IWaypoint* W = F.FWaypointList->GetItem(500);
  IKvError* Error = nullptr;
  int Step = 1;
  for (auto _ : State) {
    W->SetName(Step > 0 ? "Renamed" : "Named again", Error);
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
  if (Error) State.SkipWithError("cannot rename the waypoint");
}
BENCHMARK(BM_RenderChartRouteAndWaypointsMovingRenamed)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Pans the fixture's view a pixel to and fro, painting every frame.
void PanFrames(benchmark::State& State) {
  TFixture& F = Fixture();
  int Step = 1;
  for (auto _ : State) {
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
}

// A live track of Count fixes ten seconds apart ending with the fixture's day across the view.
INavTrack* LiveTrack(int Count) {
  static std::map<int, TKvPtr<INavTrack>> Tracks;
  TKvPtr<INavTrack>& T = Tracks[Count];
  if (T) return T.get();
  T.reset(NavTrackCreate1(NavTrackKindPlain));
  IKvError* Error = nullptr;
  const int Passage = std::max(0, Count - 8640);
  const double Start = 46000 - Passage * 10 / 86400.0;
  for (int I = 0; I < Passage; ++I) {
    // Two slow sweeps in latitude and longitude, about 30 m between fixes at 100,000.
    const double S = double(I) / std::max(1, Passage);
    const TGeoPoint P{(55.5 + 4.3 * std::sin(S * 9.1 + 1.2)) * Deg, (12 + 12.5 * std::sin(S * 5.3 - 0.3)) * Deg};
    T->AddPoint(Start + I * 10 / 86400.0, P, Error);
  }
  for (int I = 0; I < std::min(Count, 8640); ++I) {
    const double D = I / 8640.0;
    const TGeoPoint P{(54.15 + 0.08 * std::sin(D * 40)) * Deg, (10.3 + 0.4 * D + 0.02 * std::cos(D * 90)) * Deg};
    T->AddPoint(46000 + I * 10 / 86400.0, P, Error);
  }
  if (Error || T->GetPointCount() != Count) throw std::runtime_error("cannot build the live track");
  return T.get();
}

void BM_MovingFrameRouteWaypointsAndLiveTrack(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  F.FBoat->SetTrack(LiveTrack(int(State.range(0))));
  F.FViewer->SetDataSources(F.FWaypoints.get(), nullptr, F.FBoat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  // The first frame prepares the track for drawing; reported on its own.
  const auto T0 = std::chrono::steady_clock::now();
  F.FViewer->Render(*F.FBuffer);
  State.counters["FirstFrameMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
  PanFrames(State);
  F.FBoat->SetTrack(F.FTrack.get());
  F.FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
BENCHMARK(BM_MovingFrameRouteWaypointsAndLiveTrack)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The live track as under way: a new fix, the frame that shows it, and a frame panned a pixel
// after it (which keeps the track's layer); reported per fix.
void BM_LiveTrackNewFixAndTwoFrames(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  const int Count = int(State.range(0));
  // A track of its own: the shared ones keep their length.
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  IKvError* Error = nullptr;
  const INavTrack& Model = *LiveTrack(Count);
  TNavTrackPoint P;
  for (int32_t I = 0; I < Count; ++I)
    if (Model.GetPoint(I, P)) Track->AddPoint(P.Time, {P.Latitude / NavTrackAngleScale, P.Longitude / NavTrackAngleScale}, Error);
  F.FBoat->SetTrack(Track.get());
  F.FViewer->SetDataSources(F.FWaypoints.get(), nullptr, F.FBoat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  F.FViewer->Render(*F.FBuffer);
  F.FViewer->Render(*F.FBuffer);
  TDateTime Time = P.Time;
  int Step = 1;
  for (auto _ : State) {
    Time += 10 / 86400.0;
    Track->AddPoint(Time, {(54.15 + 0.0001 * Step) * Deg, (10.7 + 0.0001 * Step) * Deg}, Error);
    F.FViewer->Render(*F.FBuffer);
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
  }
  if (Error) State.SkipWithError("cannot add a fix");
  F.FBoat->SetTrack(F.FTrack.get());
  F.FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
BENCHMARK(BM_LiveTrackNewFixAndTwoFrames)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 500 targets over the view (Count 0: the same frame without them, to compare).
void BM_MovingFrameWithAISTargets(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(true);
  TKvPtr<INavBoat> Boat{NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {})};
  Boat->SetPosition(54.15 * Deg, 10.5 * Deg);
  TNavAISTargets& Targets = *Boat->GetAISTargets();
  const TDateTime Now = 46000.5;
  for (int I = 0; I < State.range(0); ++I) {
    TAISMessage M;
    M.Type = I % 5 == 0 ? 18 : 1;
    M.MMSI = 211000000 + uint32_t(I);
    M.Position = TGeoPoint{(54.03 + 0.24 * ((I * 7919) % 1000) / 1000.0) * Deg,
                           (10.05 + 0.9 * ((I * 104729) % 1000) / 1000.0) * Deg};
    M.SOG = (I % 17) * 0.6;
    M.COG = (I * 37 % 360) * Deg;
    M.Heading = M.COG;
    if (M.Type == 1) M.NavStatus = 0;
    M.Name = "VESSEL " + std::to_string(I);
    Targets.Add(M, Now);
  }
  Targets.Update(Now, TAISOwnShip{{54.15 * Deg, 10.5 * Deg}, 3, 0.8});
  F.FViewer->SetDataSources(F.FWaypoints.get(), nullptr, Boat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  F.FViewer->SetAISOptions(NavAISShow | NavAISNames | NavAISCPALabels);
  F.FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSAISRing);
  F.FViewer->Render(*F.FBuffer);
  PanFrames(State);
  F.FViewer->SetAISOptions(0);
  F.FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
BENCHMARK(BM_MovingFrameWithAISTargets)->Arg(0)->Arg(500)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 targets under way over the view, each reporting on every frame (a frame is a tenth of a
// second), with the small wander of a real course over ground, names and CPA/TCPA labels, the view
// moving a pixel each frame: the frame's time, and what each frame leaves resident once every
// target was drawn (kept_KiB_per_frame, over 1,000 frames; the label pictures kept by the view,
// label_KiB_per_frame, alike). Flat: a label is made again when its text changes, and kept once.
void BM_AISLayerMovingTargets(benchmark::State& State) {
  TFixture& F = Fixture();
  F.ShowLayers(false);
  TKvPtr<INavBoat> Boat{NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {})};
  Boat->SetPosition(54.15 * Deg, 10.5 * Deg);
  TNavAISTargets& Targets = *Boat->GetAISTargets();
  const int Count = int(State.range(0));
  const TDateTime Start = 46000.5;
  const double Knot = 1852.0 / 3600;
  int Frame = 0;
  const auto Report = [&] {
    const double T = Frame * 0.1;
    for (int I = 0; I < Count; ++I) {
      const double SOG = (4 + I % 13) * Knot, COG = (I * 37 % 360) * Deg;
      TAISMessage M;
      M.Type = I % 5 == 0 ? 18 : 1;
      M.MMSI = 211000000 + uint32_t(I);
      M.Position = TGeoPoint{(54.03 + 0.24 * ((I * 7919) % 1000) / 1000.0) * Deg + SOG * T * std::cos(COG) / 6371000,
                             (10.05 + 0.9 * ((I * 104729) % 1000) / 1000.0) * Deg +
                                 SOG * T * std::sin(COG) / (6371000 * std::cos(54.15 * Deg))};
      M.SOG = SOG;
      M.COG = COG + ((I + Frame) * 7919 % 9 - 4) * 0.1 * Deg;
      M.Heading = COG;
      if (M.Type == 1) M.NavStatus = 0;
      M.Name = "VESSEL " + std::to_string(I);
      Targets.Add(M, Start + T / 86400);
    }
    Targets.Update(Start + T / 86400, TAISOwnShip{{54.15 * Deg, 10.5 * Deg}, 3, 0.8});
    ++Frame;
  };
  F.FViewer->SetDataSources(nullptr, nullptr, Boat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  F.FViewer->SetAISOptions(NavAISShow | NavAISNames | NavAISCPALabels);
  F.FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSAISRing);
  // Every target drawn and labelled a few times before the count starts.
  for (int I = 0; I < 20; ++I) {
    Report();
    F.FViewer->Render(*F.FBuffer);
  }
  TBenchMemory::ResetPeak();
  const double Resident = TBenchMemory::Bytes("VmRSS:");
  const int64_t Labels = F.FViewer->GetLabelStats().Bytes;
  int Step = 1;
  int64_t Frames = 0;
  for (auto _ : State) {
    Report();
    F.FViewer->Pan(Step, 0);
    Step = -Step;
    F.FViewer->Render(*F.FBuffer);
    ++Frames;
  }
  malloc_trim(0);
  State.counters["kept_KiB_per_frame"] = (TBenchMemory::Bytes("VmRSS:") - Resident) / 1024 / double(Frames);
  State.counters["label_KiB_per_frame"] =
      double(F.FViewer->GetLabelStats().Bytes - Labels) / 1024 / double(Frames);
  F.FViewer->SetAISOptions(0);
  F.FViewer->SetGPSOptions(0);
  F.FViewer->SetDataSources(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
BENCHMARK(BM_AISLayerMovingTargets)->Arg(2000)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
