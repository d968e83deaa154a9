// Drawing the tide layers on a 1920 x 1080 chart view of Chesapeake Bay with a warm tile cache:
// every station of Debian's published constants in view with its name and height (rising or
// falling) and every current station's stream with its rate, against the same frame without them.
// Goal: the tide layers add under 2 ms to a frame.

#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "support/ChartFixtures.h"

#include <stdexcept>

namespace {

constexpr int ViewW = 1920;
constexpr int ViewH = 1080;
const QString TideFile = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

// Owns a chart view whose data sources include a route planner holding the tide station database,
// so the viewer can draw tide and current stations over the chart.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    const QString File = FHome.path() + QStringLiteral("/bay.tif");
    WriteTestGeoTiff(File, {.Width = 4096, .Height = 4096, .North = 39.6, .South = 36.8, .West = -77.6, .East = -75.4});
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    if (!FChart) throw std::runtime_error("cannot open the chart");
    // The planner is given the tide database here, before it is passed to the viewer as a data
    // source.
    FPlanner->SetTideStationDatabase(FTides.get());
    FViewer->SetViewport(0, 0, ViewW, ViewH);
    FViewer->SetTileManager(FTiles.get());
    FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());
    FViewer->SetDataSources(FWaypoints.get(), nullptr, nullptr, FPlanner.get(), nullptr, nullptr, 0, nullptr);
    // The view time is a whole-day count from the first QDate plus 0.5 for half a day, a fixed
    // moment so every run draws the same heights and streams.
    FViewer->SetTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
    // The first frame requests the view's tiles; after waiting for them, the second frame finds
    // every tile decoded, so the timed frames start with a warm cache.
    FViewer->Render(*FBuffer);
    FTiles->WaitForRequests();
    FViewer->Render(*FBuffer);
  }
  // The viewer is reset before the planner and tile manager it uses; the chart and tide database
  // are released afterwards by member destruction.
  ~TFixture() {
    FViewer.reset();
    FPlanner.reset();
    FTiles.reset();
  }

  QTemporaryDir FHome;
  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles{ZRC2TileManagerCreate(0x2000000, nullptr, nullptr)};
  TKvPtr<INavViewer> FViewer{NavViewerCreate(nullptr, 1)};
  TKvPtr<IBmp32> FBuffer{Bmp32Create(ViewW, ViewH, KvBmp32Opaque)};
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate)};
  TKvPtr<INavRoutePlannerManager> FPlanner{
      NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, nullptr, nullptr, "", 0)};
  TKvPtr<ITideStationDatabase> FTides{TideStationDatabaseCreate({TideFile})};
};

void BM_FrameWithTides(benchmark::State& State) {
  // The check comes before the fixture is built, so a missing constants file skips the benchmark
  // without opening the database.
  if (!QFile::exists(TideFile)) {
    State.SkipWithError("xtide-data is not installed");
    return;
  }
  TFixture& F = WidgetFixture<TFixture>();
  // Arg 0 turns every tide layer off and gives the frame to compare the others against.
  F.FViewer->SetTideOptions(uint32_t(State.range(0)));
  for (auto _ : State) F.FViewer->Render(*F.FBuffer);
  // The options are cleared so later benchmarks on the same fixture draw without tide layers.
  F.FViewer->SetTideOptions(0);
}
BENCHMARK(BM_FrameWithTides)->Arg(0)->Arg(0x3F)->Arg(0x0B)->Arg(0x09)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
