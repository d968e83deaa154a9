// The waypoint manager on 100,000 waypoints in 50 groups, on the real engine: opening it up to
// the first picture of its list (goal: under 300 ms), filtering it to one group: every group
// unchecked with the database's box, then one group checked (goal: under 50 ms), and deleting all
// of them in one step, from the confirmed delete to the emptied list (goal: under 2 s), with the
// passes of the event loop that a 10 ms timer saw meanwhile as the counter "served".

#include <core/Harvex4NavEnv.h>
#include <core/GroupedTreeView.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>
#include <userdata/FraDataFilter.h>
#include <userdata/FrmWaypointManager.h>
#include <userdata/WaypointManagerModel.h>

#include "QtBenchmarkMain.h"
#include "WaypointBenchData.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WaypointCount = 100000;
constexpr int GroupCount = 50;

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    QDir().mkpath(KvUserDataFolder());
    WriteBenchWaypointDatabase(KvUserDataFolder() + QStringLiteral("/") + QString::fromLatin1(WaypointUserDatabaseFile),
                               WaypointCount, GroupCount);
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    Env = std::make_unique<THarvex4NavEnv>(P);
    if (!Env->UserDatabase || Env->UserDatabase->GetWaypointCount() != WaypointCount) std::abort();
  }
  ~TFixture() {
    Env.reset();
    KvLibFinalize();
  }

  std::unique_ptr<THarvex4NavEnv> Env;

 private:
  QTemporaryDir FDir;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// The top-level filter row of the user database, and the row of its first group.
QTreeWidgetItem* DatabaseRow(TFormWaypointManager& Form) {
  QTreeWidget* Tree = Form.Filter()->Tree();
  for (int I = 0; I < Tree->topLevelItemCount(); ++I)
    if (Tree->topLevelItem(I)->childCount() > 0) return Tree->topLevelItem(I);
  std::abort();
}

void BM_OpenToFirstPaint(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    auto Form = std::make_unique<TFormWaypointManager>(F.Env.get());
    const QPixmap Shot = Form->grab();
    benchmark::DoNotOptimize(Shot.cacheKey());
    if (Form->ListModel()->rowCount(Form->ListModel()->index(0, 0)) != WaypointCount) std::abort();
    State.PauseTiming();
    Form.reset();
    State.ResumeTiming();
  }
}

void BM_FilterToOneGroup(benchmark::State& State) {
  TFixture& F = Fixture();
  TFormWaypointManager Form(F.Env.get());
  Form.resize(760, 520);
  QTreeWidgetItem* Database = DatabaseRow(Form);
  for (auto _ : State) {
    State.PauseTiming();
    Database->setCheckState(0, Qt::Checked);
    State.ResumeTiming();
    Database->setCheckState(0, Qt::Unchecked);
    Database->child(0)->setCheckState(0, Qt::Checked);
    const QPixmap Shot = Form.ListView()->viewport()->grab();
    benchmark::DoNotOptimize(Shot.cacheKey());
    if (Form.ListModel()->rowCount(Form.ListModel()->index(0, 0)) != WaypointCount / GroupCount) std::abort();
  }
}

// Brings the user database back to WaypointCount waypoints spread over its groups in turn.
void Refill(IWaypointDatabase* Database) {
  const int Missing = WaypointCount - Database->GetWaypointCount();
  if (Missing <= 0) return;
  std::vector<TNewWaypoint> New(static_cast<size_t>(Missing));
  for (int I = 0; I < Missing; ++I) {
    TNewWaypoint& W = New[static_cast<size_t>(I)];
    W.Position = {(I % 1500) * 1e-3, (I % 3000) * 1e-3, 0};
    W.Name = "Buoy " + std::to_string(I);
    W.Group = Database->GetGroup(I % Database->GetGroupCount());
  }
  IKvError* Error = nullptr;
  Database->AddWaypoints(New.data(), Missing, nullptr, Error);
  if (Error || Database->GetWaypointCount() != WaypointCount) std::abort();
}

void BM_DeleteAll(benchmark::State& State) {
  TFixture& F = Fixture();
  int64_t Served = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Refill(F.Env->UserDatabase);
    auto Form = std::make_unique<TFormWaypointManager>(F.Env.get());
    Form->ListView()->selectAll();
    std::vector<IWaypoint*> All;
    All.reserve(WaypointCount);
    for (int32_t I = 0; I < F.Env->UserDatabase->GetWaypointCount(); ++I)
      All.push_back(F.Env->UserDatabase->GetWaypoint(I));
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&Served] { ++Served; });
    Tick.start(10);
    State.ResumeTiming();
    int ReadOnly = 0;
    Form->DeleteWaypoints(All, ReadOnly);
    State.PauseTiming();
    Tick.stop();
    if (F.Env->UserDatabase->GetWaypointCount() != 0 ||
        Form->ListModel()->rowCount(Form->ListModel()->index(0, 0)) != 0)
      std::abort();
    Form.reset();
    State.ResumeTiming();
  }
  State.counters["served"] = benchmark::Counter(static_cast<double>(Served) / static_cast<double>(State.iterations()));
  Refill(F.Env->UserDatabase);
}

BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilterToOneGroup)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeleteAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
