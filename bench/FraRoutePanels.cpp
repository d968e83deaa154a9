// The route, time and navigation values panels on the real engine while the simulator follows a
// route: one tick that updates all three panels and paints what changed (goal: under 0.5 ms), and
// the same tick when nothing changed, which must change no text and paint nothing (the number of
// paints is reported as a counter: it must be 0).

#include <core/Harvex4NavEnv.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/routes/KvNavRoute.h>
#include <navigation/FraNavInfo.h>
#include <navigation/FraRoute.h>
#include <navigation/FraTimeControl.h>

#include "QtBenchmarkMain.h"

#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

// Counts the paints of a widget and all its children.
class TPaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
  void Watch(QWidget* W) {
    W->installEventFilter(this);
    for (QWidget* C : W->findChildren<QWidget*>()) C->installEventFilter(this);
  }
  int64_t Paints = 0;
};

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    P.OnGetStartPosition = [](TGeoPoint& Position, bool& OK) {
      Position = StartPosition;
      OK = true;
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    // The ticks are given here, not by the loop's timers.
    FEnv->NavLoop->SetActive(false);
    const TGeoPoint First{50.0 * Deg, -1.0 * Deg};
    Plan = FEnv->EditRoute(nullptr, &First, false);
    IKvError* Error = nullptr;
    Plan->AddPoint({50.05 * Deg, -1.0 * Deg, 0}, 50, Error);
    Plan->AddPoint({50.05 * Deg, -0.9 * Deg, 0}, 50, Error);
    if (Error) std::abort();
    FEnv->EndEditRoute(false);
    INavSimulator* Sim = FEnv->Boat->GetSimulator();
    Sim->SetMaxSpeed(5);
    Sim->SetThrottle(1);
    Sim->SetAutoRoute(true);
    if (!FEnv->OpenCommunication(true)) std::abort();
    FEnv->StartRoute(Plan);
    const TNavChange Started{.Kind = 8, .Route = Plan->GetStoredRoute(), .Plan = Plan};
    Route = std::make_unique<TFrameNavRoute>(nullptr, *FEnv);
    Route->NavEnvEvent(Started);
    Route->TimerBlink->stop();
    Time = std::make_unique<TFrameTimeControl>(nullptr, nullptr, *FEnv);
    Time->NavEnvEvent(Started);
    Info = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
    Info->Wind->SetWindVisible(true);
    // What the main window tells the panels of the route: its end (the router is freed then) and
    // its start again.
    FEnv->OnNavChange = [this](TNavChange& Change) {
      Route->NavEnvEvent(Change);
      Time->NavEnvEvent(Change);
    };
    for (QWidget* W : std::initializer_list<QWidget*>{Route.get(), Time.get(), Info.get()}) {
      W->show();
      Counter.Watch(W);
    }
    // The windows' first exposure comes in over a few event rounds.
    for (int I = 0; I < 20; ++I) {
      Tick();
      QThread::msleep(5);
    }
  }
  ~TFixture() {
    FEnv->OnNavChange = nullptr;
    Route.reset();
    Time.reset();
    Info.reset();
    FEnv.reset();
    KvLibFinalize();
  }

  // The boat moves on by one slow tick; the panels are not told of its new values. At the route's
  // end the boat goes back to the start and follows the route again, so that every tick measured
  // is one on a route.
  void Advance() {
    FTime += 0.5;
    ++FCount;
    const TNavTick T{FTime, FStart + FTime / 86400, FCount};
    FEnv->SlowTick(T);
    if (!FEnv->GetActiveRoute()) {
      FEnv->Boat->SetPosition(StartPosition.Latitude, StartPosition.Longitude);
      FEnv->StartRoute(Plan);
      if (FEnv->GetActiveRoute() != Plan) std::abort();
    }
  }
  // What the main window does for the panels on a tick, then the paints that follow.
  void Tick() {
    Route->UpdateValues();
    Time->UpdateClock(Time->Now());
    Time->RefreshRouteTime();
    Info->RefreshValues();
    QApplication::processEvents();
  }

  static constexpr TGeoPoint StartPosition{49.995 * Deg, -1.0 * Deg};
  QTemporaryDir FDir;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  INavRoute* Plan = nullptr;
  std::unique_ptr<TFrameNavRoute> Route;
  std::unique_ptr<TFrameTimeControl> Time;
  std::unique_ptr<TFrameNavCurrent> Info;
  TPaintCounter Counter;
  TDateTime FStart = KvNowUTC();
  double FTime = 0;
  uint32_t FCount = 0;
};

TFixture& Fixture() { return WidgetFixture<TFixture>(); }

void BM_PanelsTickWhileFollowingARoute(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    State.PauseTiming();
    F.Advance();
    State.ResumeTiming();
    F.Tick();
  }
}
BENCHMARK(BM_PanelsTickWhileFollowingARoute)->Unit(benchmark::kMicrosecond);

void BM_PanelsTickWithNothingChanged(benchmark::State& State) {
  TFixture& F = Fixture();
  F.Tick();
  // The clock labels change with the seconds: stop the clock for this run.
  F.Time->Now = [T = F.Time->Now()] { return T; };
  F.Route->Now = F.Time->Now;
  // Layouts settle over a few event rounds after the last change.
  for (int I = 0; I < 5; ++I) F.Tick();
  const int64_t Before = F.Counter.Paints;
  for (auto _ : State) F.Tick();
  State.counters["paints"] = static_cast<double>(F.Counter.Paints - Before);
}
BENCHMARK(BM_PanelsTickWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
