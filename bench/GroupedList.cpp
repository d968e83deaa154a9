// The grouped list with 100,000 rows in 50 groups: sorting it, and opening it in a view up to
// its first paint; beside them std::sort of the same names, for the ratio.

#include "QtBenchmarkMain.h"

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int GroupCount = 50;
constexpr int RowCount = 100000;

// Names as users give them: a few prefixes with numbers, in no order.
const std::vector<QString>& Names() {
  static const std::vector<QString> N = [] {
    const char* const Prefixes[] = {"WP", "Buoy ", "Harbour entrance ", "wreck", "Anchorage "};
    std::vector<QString> V;
    V.reserve(RowCount);
    uint32_t X = 12345;
    for (int I = 0; I < RowCount; ++I) {
      X = X * 1103515245u + 12345u;  // fixed sequence: every run sorts the same list
      V.push_back(QString::fromLatin1(Prefixes[(X >> 8) % 5]) + QString::number((X >> 12) % 100000));
    }
    return V;
  }();
  return N;
}

class TBenchModel : public TGroupedTreeModel {
 public:
  TBenchModel() : TGroupedTreeModel(1) {
    for (int G = 0; G < GroupCount; ++G) AddGroup(RowCount + G, QStringLiteral("Group %1").arg(G), G == 0 ? 0 : 1);
    std::vector<std::vector<THandle>> Items(GroupCount);
    for (int I = 0; I < RowCount; ++I) Items[I % GroupCount].push_back(static_cast<THandle>(I));
    for (int G = 0; G < GroupCount; ++G) AddItems(Items[G], RowCount + G);
  }

 protected:
  QVariant ItemData(THandle Item, int, int Role) const override {
    return Role == Qt::DisplayRole ? QVariant(Names()[Item]) : QVariant();
  }
};

void BM_StdSortNames(benchmark::State& State) {
  for (auto _ : State) {
    std::vector<QString> V = Names();
    std::sort(V.begin(), V.end());
    benchmark::DoNotOptimize(V.data());
  }
}

void BM_ModelSort(benchmark::State& State) {
  TBenchModel Model;
  bool Up = true;
  for (auto _ : State) {
    Model.sort(0, Up ? Qt::AscendingOrder : Qt::DescendingOrder);
    Up = !Up;
  }
}

// From an unsorted model to the first picture of the view: set the model, sort, lay out, paint.
void BM_SortAndFirstPaint(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Model = std::make_unique<TBenchModel>();
    auto View = std::make_unique<TGroupedTreeView>();
    View->resize(600, 800);
    State.ResumeTiming();
    View->setModel(Model.get());
    View->setSortingEnabled(true);  // sorts once, by the view's initial indicator
    const QPixmap Shot = View->grab();
    benchmark::DoNotOptimize(Shot.cacheKey());
    State.PauseTiming();
    View.reset();
    Model.reset();
    State.ResumeTiming();
  }
}

BENCHMARK(BM_StdSortNames)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ModelSort)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SortAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
