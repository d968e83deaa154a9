// The chart manager opening on the real environment with 5,000 installed charts in five modules:
// the dialog built, shown and painted once, then closed without changes (goal: under 200 ms), and
// its tree model alone.

#include <core/Harvex4NavEnv.h>
#include <core/KvInstalledCharts.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvLib.h>
#include <mainwindow/FrmChartManager.h>
#include <mainwindow/InstalledChartsTreeModel.h>

#include "QtBenchmarkMain.h"
#include "support/ChartFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Five modules of 1,000 charts each: the environment must then report 5 × 1,000 = 5,000 installed
// products.
constexpr int Modules = 5;
constexpr int ChartsPerModule = 1000;

class TFixture {
 public:
  TFixture() {
    // HARVEX_HOME is set before KvLibInitialize, so the library works in the temporary folder.
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    for (int M = 0; M < Modules; ++M) {
      const QString Folder = FDir.path() + QStringLiteral("/charts%1").arg(M);
      WriteTestKapGrid(Folder, ChartsPerModule);
      QProcess Tool;
      // The ZRCManager tool next to the benchmark installs each module; waiting more than 600,000
      // ms or a nonzero exit code aborts the run.
      Tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZRCManager"),
                 {QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Bench Charts")});
      if (!Tool.waitForFinished(600000) || Tool.exitCode() != 0) std::abort();
    }
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    if (FEnv->InstalledCharts->ProductCount() != Modules * ChartsPerModule) std::abort();
  }
  // The environment is released before KvLibFinalize, the reverse of its setup.
  ~TFixture() {
    FEnv.reset();
    KvLibFinalize();
  }

  QTemporaryDir FDir;
  std::unique_ptr<THarvex4NavEnv> FEnv;
};

// Built on the first call, before either timed loop starts, so the installation is never timed;
// both benchmarks share it.
TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_ChartManagerOpenAndClose(benchmark::State& State) {
  TInstalledCharts& Charts = *Fixture().FEnv->InstalledCharts;
  for (auto _ : State) {
    TFormChartManager Form(Charts, 1, QStringLiteral("Main"));
    Form.show();
    // Expanding every node makes the view lay out all 5,000 rows, grab paints the dialog once, and
    // reject closes it without changes.
    Form.ListViewCharts()->expandAll();
    Form.grab();
    Form.reject();
  }
}
// Real time, because showing and painting the dialog takes more than CPU time.
BENCHMARK(BM_ChartManagerOpenAndClose)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_ChartTreeModel(benchmark::State& State) {
  TInstalledCharts& Charts = *Fixture().FEnv->InstalledCharts;
  for (auto _ : State) {
    TInstalledChartsTreeModel Model(Charts, TInstalledChartsTreeModel::TMode::Manager, 1);
    // Using the count keeps the model's construction from being optimized away.
    benchmark::DoNotOptimize(Model.TotalCount());
  }
}
BENCHMARK(BM_ChartTreeModel)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
