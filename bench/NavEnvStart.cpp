// Start of the navigation environment, from construction until Initialize is done (settings
// loaded, loop running), on the real engine: once on an empty user folder, once with 1,000
// installed charts and 100,000 waypoints in the user database (chart information cache warm, and
// cold: the first start after the charts were installed). Shut-down and destruction are timed
// apart. Goal: the large start under 1 s. Beside it, the whole start of the main window on the large
// home, from construction to the first chart painted in the main view (splash and disclaimer
// shortened to nothing): goal under 0.25 s.

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/FrmHarvex4Main.h>
#include <mainwindow/KvNavViewerControl.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "QtBenchmarkMain.h"
#include "support/ChartFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int ChartCount = 1000;
constexpr int WaypointCount = 100000;

// A private HARVEX_HOME; with Large, 1,000 small BSB charts installed by the chart installer and
// a user database of 100,000 waypoints, made once.
class THome {
 public:
  explicit THome(bool Large) {
    Enter();
    if (Large) {
      InstallCharts();
      FillWaypoints();
    }
    Leave();
  }
  void Enter() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
  }
  void Leave() { KvLibFinalize(); }

 private:
  void InstallCharts() {
    const QString Folder = FDir.path() + QStringLiteral("/charts");
    WriteTestKapGrid(Folder, ChartCount);
    QProcess Tool;
    Tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZRCManager"),
               {QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Bench Charts")});
    if (!Tool.waitForFinished(600000) || Tool.exitCode() != 0) std::abort();
  }

  // Built in memory and saved in one piece, as the user database file the program opens.
  void FillWaypoints() {
    QDir().mkpath(KvUserDataFolder());
    IKvError* Error = nullptr;
    TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* Database = Manager->CreateDatabase(WaypointUserDatabaseName, 0, KvCreateGUID());
    IWaypointGroup* Group = Database->AddGroup(Error);
    uint32_t Seed = 4711;
    auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
    for (int I = 0; I < WaypointCount; ++I) {
      IWaypoint* W = Database->AddWaypoint({(Next() % 1500000) * 1e-6, (Next() % 3000000) * 1e-6, 0}, nullptr, Error);
      if (!W) std::abort();
      W->SetName("WP " + std::to_string(I), Error);
      if (I % 2 == 0) Group->AddWaypoint(W, Error);
    }
    Database->SaveToFile((KvUserDataFolder() + QStringLiteral("/Waypoints.db")).toStdString(), Error);
    if (Error) std::abort();
  }

  QTemporaryDir FDir;
};

THome& Home(bool Large) {
  static THome Empty(false);
  if (!Large) return Empty;
  static THome Big(true);
  return Big;
}

// With NAVENV_STEPS set, every step's milliseconds since the previous one go to stderr.
TNavEnvParams Params() {
  TNavEnvParams P;
  P.UserFolder = KvUserDataFolder();
  if (qEnvironmentVariableIsSet("NAVENV_STEPS")) {
    auto Timer = std::make_shared<QElapsedTimer>();
    Timer->start();
    P.Trace = [Timer](std::string_view Step) {
      std::fprintf(stderr, "%8.1f ms  then %.*s\n", Timer->nsecsElapsed() / 1e6, int(Step.size()), Step.data());
      Timer->restart();
    };
  }
  return P;
}

void Check(const THarvex4NavEnv& Env, bool Large) {
  if (Env.State != NavEnvRunning || !Env.UserDatabase) std::abort();
  if (Large && (Env.UserDatabase->GetWaypointCount() != WaypointCount || Env.InstalledCharts->ProductCount() != ChartCount))
    std::abort();
}

void RunStart(benchmark::State& State, bool Large, bool ColdCache) {
  THome& H = Home(Large);
  H.Enter();
  if (!ColdCache) {
    // The first start after the charts were installed reads every chart: that is the cold case.
    THarvex4NavEnv WarmUp(Params());
    WarmUp.Initialize();
    WarmUp.Shutdown();
  }
  for (auto _ : State) {
    if (ColdCache) {
      State.PauseTiming();
      QFile::remove(KvUserDataFolder() + QStringLiteral("/Cache/ChartInfo.cif"));
      State.ResumeTiming();
    }
    auto Env = std::make_unique<THarvex4NavEnv>(Params());
    Env->Initialize();
    State.PauseTiming();
    Check(*Env, Large);
    Env->Shutdown();
    Env.reset();
    State.ResumeTiming();
  }
  H.Leave();
}

void RunShutdown(benchmark::State& State, bool Large) {
  THome& H = Home(Large);
  H.Enter();
  for (auto _ : State) {
    State.PauseTiming();
    auto Env = std::make_unique<THarvex4NavEnv>(Params());
    Env->Initialize();
    State.ResumeTiming();
    Env->Shutdown();
    Env.reset();
  }
  H.Leave();
}

// True once the main view shows chart pixels at its centre (a paint of the view).
bool ChartPainted(TFormHarvex4Main& Main) {
  TNavViewerControl* Viewer = Main.ViewerMain()->Viewer();
  if (!Main.Started() || !Viewer->GetCalibration()) return false;
  const QImage Image = Viewer->grab().toImage();
  const QRgb Clear = QColor::fromRgba(Main.Env()->ColorClear).rgb() & 0xFFFFFF;
  return (Image.pixel(Image.width() / 2, Image.height() / 2) & 0xFFFFFF) != Clear;
}

// InUse: how many of the installed charts the views use (the rest stay installed, unopened).
void RunMainWindowStart(benchmark::State& State, int InUse) {
  THome& H = Home(true);
  H.Enter();
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 0, QString::fromLatin1(KvAppFoldersKey), QString::fromLatin1(KvAppDataValue),
                    KvUserDataFolder(), Error);
  if (Error) std::abort();
  {
    // The charts in use in both views, as after the user chose them.
    THarvex4NavEnv Env(Params());
    for (int32_t I = 0; I < Env.InstalledCharts->ProductCount(); ++I)
      Env.InstalledCharts->GetProduct(I)->UseMask = I < InUse ? 3 : 0;
    Env.InstalledCharts->ApplySelection(true);
  }
  TMainWindowParams P;
  P.SplashMinTime = 0;
  P.DisclaimerCloseTime = 1;
  P.OfferWorldBaseChart = false;
  P.Trace = Params().Trace;
  auto StartOnce = [&P] {
    auto Main = std::make_unique<TFormHarvex4Main>(P);
    Main->resize(1000, 700);
    Main->show();
    QElapsedTimer Limit;
    Limit.start();
    while (!ChartPainted(*Main)) {
      if (Limit.elapsed() > 60000) std::abort();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return Main;
  };
  // The first start after the charts were installed fills the chart information cache.
  StartOnce()->close();
  const int64_t Opens = ZRC2ChartFileOpens();
  for (auto _ : State) {
    auto Main = StartOnce();
    State.PauseTiming();
    Main->close();
    Main.reset();
    State.ResumeTiming();
  }
  // Chart files read per start: those of the charts drawn in the first picture, no more.
  State.counters["ChartFilesRead"] = double(ZRC2ChartFileOpens() - Opens) / double(State.iterations());
  H.Leave();
}

void BM_StartEmpty(benchmark::State& State) { RunStart(State, false, false); }
void BM_StartLarge(benchmark::State& State) { RunStart(State, true, false); }
void BM_StartLargeColdChartCache(benchmark::State& State) { RunStart(State, true, true); }
void BM_ShutdownEmpty(benchmark::State& State) { RunShutdown(State, false); }
void BM_MainWindowStartLarge20InUse(benchmark::State& State) { RunMainWindowStart(State, 20); }
void BM_MainWindowStartLargeAllInUse(benchmark::State& State) { RunMainWindowStart(State, ChartCount); }
void BM_ShutdownLarge(benchmark::State& State) { RunShutdown(State, true); }

BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartLargeColdChartCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShutdownEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShutdownLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainWindowStartLarge20InUse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainWindowStartLargeAllInUse)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
