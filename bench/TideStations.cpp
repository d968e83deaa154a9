// Tide predictions from Debian's published harmonic constants: one height at a reference station,
// one at a subordinate station (its cache warm), and opening the whole database.
#include <kvlib/tides/KvTideStations.h>

#include <QDate>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString File = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

const ITideStationDatabase& Database() {
  static const std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseCreate({File}));
  return *Db;
}

const ITideStation* ByName(std::string_view Name) {
  for (int32_t I = 0; I < Database().GetCount(); ++I)
    if (Database().GetItem(I)->GetName()->View() == Name) return Database().GetItem(I);
  return nullptr;
}

void Height(benchmark::State& State, const char* Name) {
  const ITideStation* S = ByName(Name);
  if (!S) {
    State.SkipWithError("station not found (is xtide-data installed?)");
    return;
  }
  TDateTime T = QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1));
  double H = 0;
  for (auto _ : State) {
    S->GetHeight(T, H);
    benchmark::DoNotOptimize(H);
    T += 1.0 / 1440;  // a minute on: no two calls alike
  }
}
BENCHMARK_CAPTURE(Height, Reference, "Atlantic City, New Jersey");
BENCHMARK_CAPTURE(Height, Subordinate, "Swain Channel, Taylor Sound, Cape May Inlet, New Jersey");

void OpenDatabase(benchmark::State& State) {
  if (!QFile::exists(File)) {
    State.SkipWithError("xtide-data is not installed");
    return;
  }
  for (auto _ : State) {
    const std::unique_ptr<ITideStationDatabase> Db(TideStationDatabaseCreate({File}));
    benchmark::DoNotOptimize(Db->GetCount());
  }
}
BENCHMARK(OpenDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
