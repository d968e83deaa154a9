// The chart view frame on the real engine and environment with 1,000 installed charts: constructing
// a frame and loading its settings, which writes the whole section back (goal: under 50 ms); the
// same with the chart list filled while all 1,000 charts are in use (the viewer takes them all, as
// at start-up), and each part alone; and panning a 1920 x 1080 view with warm tiles, painted as on
// screen, in the frame and in a bare viewer control (goal: under 8 ms a frame, the frame adding
// at most 1 ms).

#include <core/Harvex4NavEnv.h>
#include <core/KvInstalledCharts.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/KvNavViewerControl.h>

#include "support/ChartFixtures.h"
#include "QtBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int ChartCount = 1000;
constexpr int ViewW = 1920, ViewH = 1080;

// A private HARVEX_HOME with 1,000 small charts installed by the chart installer and one large
// chart for panning, and the environment on it.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    const QString Folder = FDir.path() + QStringLiteral("/charts");
    WriteTestKapGrid(Folder, ChartCount);
    QProcess Tool;
    Tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZRCManager"),
               {QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Bench Charts")});
    if (!Tool.waitForFinished(600000) || Tool.exitCode() != 0) std::abort();
    const QString Big = FDir.path() + QStringLiteral("/big.tif");
    WriteTestGeoTiff(Big, {.Width = 4096, .Height = 2048, .North = 54.3, .South = 54.0, .West = 10.0, .East = 11.0});

    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    if (FEnv->InstalledCharts->ProductCount() != ChartCount) std::abort();
    // Every chart in use by the main view: the chart objects are opened once, here.
    for (int I = 0; I < ChartCount; ++I) FEnv->InstalledCharts->GetProduct(I)->UseMask = 1;
    FEnv->InstalledCharts->ApplySelection(false);
    int32_t Status = -1, Extra = -1;
    FBig.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(Big.toStdString(), Status), Extra, Status));
    if (!FBig) std::abort();
  }
  ~TFixture() {
    FEnv.reset();
    FBig.reset();
    KvLibFinalize();
  }

  QTemporaryDir FDir;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FBig;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

std::unique_ptr<TFrameViewer> NewFrame() {
  return std::make_unique<TFrameViewer>(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main"), 1, 1,
                                        *Fixture().FEnv);
}

// Mask 0: as at start, the charts in use are not yet applied to a new view; 1: they are.
void SetAppliedMasks(uint16_t Mask) {
  TInstalledCharts& Charts = *Fixture().FEnv->InstalledCharts;
  for (int I = 0; I < ChartCount; ++I) Charts.GetProduct(I)->PrevUseMask = Mask;
}

void BM_FrameConstructionAndLoadSettings(benchmark::State& State) {
  Fixture();
  for (auto _ : State) {
    auto Frame = NewFrame();
    Frame->LoadSettings(true);
    State.PauseTiming();
    Frame.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FrameConstructionAndLoadSettings)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FrameConstructionFillAndLoadSettings(benchmark::State& State) {
  TFixture& F = Fixture();
  TInstalledCharts& Charts = *F.FEnv->InstalledCharts;
  for (auto _ : State) {
    State.PauseTiming();
    SetAppliedMasks(0);
    State.ResumeTiming();
    auto Frame = NewFrame();
    Frame->FillChartList(Charts);
    Frame->LoadSettings(true);
    State.PauseTiming();
    if (Frame->Viewer()->GetChartCount() != ChartCount) std::abort();
    SetAppliedMasks(1);
    Frame.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FrameConstructionFillAndLoadSettings)->Unit(benchmark::kMillisecond)->Iterations(20);

// The three parts on their own.
void BM_FrameConstruction(benchmark::State& State) {
  Fixture();
  for (auto _ : State) {
    auto Frame = NewFrame();
    State.PauseTiming();
    Frame.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FrameConstruction)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FrameFillChartList(benchmark::State& State) {
  TInstalledCharts& Charts = *Fixture().FEnv->InstalledCharts;
  for (auto _ : State) {
    State.PauseTiming();
    auto Frame = NewFrame();
    SetAppliedMasks(0);
    State.ResumeTiming();
    Frame->FillChartList(Charts);
    State.PauseTiming();
    SetAppliedMasks(1);
    Frame.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FrameFillChartList)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FrameLoadSettings(benchmark::State& State) {
  auto Frame = NewFrame();
  for (auto _ : State) Frame->LoadSettings(true);
}
BENCHMARK(BM_FrameLoadSettings)->Unit(benchmark::kMillisecond)->Iterations(20);

// Pans View by a pixel to and fro and paints it into a picture as the screen would get it.
void Pan(benchmark::State& State, TNavViewerControl& View) {
  View.SelectChart(Fixture().FBig.get());
  QImage Screen(View.size(), QImage::Format_ARGB32_Premultiplied);
  for (int Warm = 0; Warm < 3; ++Warm) {
    View.render(&Screen);
    Fixture().FEnv->TileManager->WaitForRequests();
  }
  int Step = 1;
  for (auto _ : State) {
    View.Pan(Step, 0);
    Step = -Step;
    View.render(&Screen);
  }
}

void BM_PanViewerControlAlone(benchmark::State& State) {
  TFixture& F = Fixture();
  TNavViewerControl View;
  View.resize(ViewW, ViewH);
  View.Init(1);
  View.SetTileManager(F.FEnv->TileManager.get());
  View.SetDataSources(F.FEnv->WaypointManager.get(), F.FEnv->UserDatabase, F.FEnv->Boat.get(),
                      F.FEnv->RoutePlannerManager.get(), F.FEnv->GRIBManager.get(), nullptr, 0, nullptr);
  View.AddChart(F.FBig.get());
  Pan(State, View);
}
BENCHMARK(BM_PanViewerControlAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanViewerInTheFrame(benchmark::State& State) {
  TFixture& F = Fixture();
  TFrameViewer Frame(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main"), 1, 1, *F.FEnv);
  Frame.LoadSettings(true);
  Frame.SetTrackingMode(NavTrackingNone);
  // The view itself 1920 x 1080 below the toolbar.
  Frame.resize(ViewW, ViewH);
  Frame.show();
  Frame.resize(ViewW, ViewH + (ViewH - Frame.Viewer()->height()));
  if (Frame.Viewer()->size() != QSize(ViewW, ViewH)) std::abort();
  Frame.Viewer()->AddChart(F.FBig.get());
  Pan(State, *Frame.Viewer());
  Frame.Viewer()->RemoveChart(F.FBig.get());
}
BENCHMARK(BM_PanViewerInTheFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the frame adds to every change of the view: its calibration stored.
void BM_CalibrationStoredOnAViewChange(benchmark::State& State) {
  TFixture& F = Fixture();
  TFrameViewer Frame(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main"), 1, 1, *F.FEnv);
  Frame.Viewer()->AddChart(F.FBig.get());
  Frame.Viewer()->SelectChart(F.FBig.get());
  for (auto _ : State) TFrameViewer::ViewerUpdateCalibration(&Frame);
  Frame.Viewer()->RemoveChart(F.FBig.get());
}
BENCHMARK(BM_CalibrationStoredOnAViewChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
