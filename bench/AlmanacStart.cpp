// What installed water almanacs add to the start of the navigation environment: a start with
// three almanacs of 2,000 harbours (two pictures each) whose almanac database is already built,
// against a start without almanacs; and the refresh of the built database alone (reading the
// installed almanacs and checking that every entry file and picture exists). Goal: the almanacs
// add under 50 ms to the start.

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvWaterAlmanacs.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "QtBenchmarkMain.h"
#include "support/AlmanacFixtures.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int AlmanacCount = 3;
constexpr int HarbourCount = 2000;

// A private HARVEX_HOME; with Almanacs, three almanacs installed and their database built by a
// first start.
class THome {
 public:
  explicit THome(bool Almanacs) {
    Enter();
    if (Almanacs) Install();
    Leave();
  }
  void Enter() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
  }
  void Leave() { KvLibFinalize(); }

 private:
  void Install() {
    for (int A = 0; A < AlmanacCount; ++A) {
      const QString File = FDir.path() + QStringLiteral("/publisher/Almanac%1.almanac").arg(A);
      WriteTestAlmanac(File, MakeTestAlmanac(QStringLiteral("Almanac %1").arg(A), HarbourCount, 2,
                                             QStringLiteral("pictures%1").arg(A)));
      IKvError* Error = nullptr;
      AppRegWriteString(GetAppReg(), 2, QString::fromLatin1(WaterAlmanacsKey) + QStringLiteral("\\Almanac%1").arg(A),
                        QStringLiteral("FileName"), File, Error);
      if (Error) std::abort();
    }
    THarvex4NavEnv First(Params());
    if (!First.AlmanacDatabase || First.AlmanacDatabase->GetWaypointCount() != AlmanacCount * HarbourCount)
      std::abort();
  }

 public:
  static TNavEnvParams Params() {
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    return P;
  }

 private:
  QTemporaryDir FDir;
};

THome& Home(bool Almanacs) {
  static THome Empty(false);
  if (!Almanacs) return Empty;
  static THome Full(true);
  return Full;
}

void RunStart(benchmark::State& State, bool Almanacs) {
  THome& H = Home(Almanacs);
  H.Enter();
  for (auto _ : State) {
    auto Env = std::make_unique<THarvex4NavEnv>(THome::Params());
    State.PauseTiming();
    if (Almanacs != (Env->AlmanacDatabase != nullptr)) std::abort();
    Env.reset();
    State.ResumeTiming();
  }
  H.Leave();
}

void BM_StartWithoutAlmanacs(benchmark::State& State) { RunStart(State, false); }
void BM_StartWithThreeBuiltAlmanacs(benchmark::State& State) { RunStart(State, true); }

// The refresh step alone, on the database the start opened.
void BM_RefreshBuiltAlmanacs(benchmark::State& State) {
  THome& H = Home(true);
  H.Enter();
  {
    THarvex4NavEnv Env(THome::Params());
    for (auto _ : State) {
      Env.BuildAlmanacDatabase();
      if (!Env.AlmanacDatabase || Env.AlmanacDatabase->IsModified()) std::abort();
    }
  }
  H.Leave();
}

// Finding and reading the installed almanacs, with the look-up of every picture.
void BM_ScanInstalledAlmanacs(benchmark::State& State) {
  THome& H = Home(true);
  H.Enter();
  for (auto _ : State)
    if (TInstalledWaterAlmanacs().GetCount() != AlmanacCount) std::abort();
  H.Leave();
}

BENCHMARK(BM_StartWithoutAlmanacs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartWithThreeBuiltAlmanacs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RefreshBuiltAlmanacs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScanInstalledAlmanacs)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
