// Opening the user waypoint database of 100,000 waypoints in 50 groups and listing its waypoints
// sorted by name, as the waypoint manager does; against a bare SELECT of the same rows.
// Goal: under 300 ms.

#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "WaypointBenchData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int WaypointCount = 100000;
constexpr int GroupCount = 50;

// The database under a private HARVEX_HOME, made once for all runs.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    FFileName = KvUserDataFolder() + QStringLiteral("/Waypoints.db");
    QDir().mkpath(KvUserDataFolder());
    WriteBenchWaypointDatabase(FFileName, WaypointCount, GroupCount);
  }
  ~TFixture() { KvLibFinalize(); }
  const QString& FileName() const { return FFileName; }

 private:
  QTemporaryDir FHome;
  QString FFileName;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_OpenAndListSortedByName(benchmark::State& State) {
  Fixture();
  for (auto _ : State) {
    IKvError* Error = nullptr;
    IWaypointManager* Manager = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser);
    Manager->BeginLoad(1);
    Manager->EndLoad(Error);
    IWaypointDatabase* Database = Manager->FindDatabase(WaypointUserDatabaseName);
    if (Error || !Database || Database->GetWaypointCount() != WaypointCount || Database->GetGroupCount() != GroupCount)
      std::abort();
    std::vector<IWaypoint*> List;
    List.reserve(WaypointCount);
    for (int32_t I = 0; I < Database->GetWaypointCount(); ++I) List.push_back(Database->GetWaypoint(I));
    std::sort(List.begin(), List.end(),
              [](const IWaypoint* A, const IWaypoint* B) { return CompareNameByTrailingNumber(A, B) < 0; });
    benchmark::DoNotOptimize(List.data());
    State.PauseTiming();
    ObjectDelete(Manager);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAndListSortedByName)->Unit(benchmark::kMillisecond);

// The floor: the same rows read with their columns and nothing else.
void BM_BareSelect(benchmark::State& State) {
  const QByteArray FileName = QFile::encodeName(Fixture().FileName());
  for (auto _ : State) {
    sqlite3* Db = nullptr;
    sqlite3_open_v2(FileName.constData(), &Db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Db,
                       "SELECT id, guid, name, flags, latitude, longitude, height, time, comment, proximity, "
                       "name_position, light_char, scale, type FROM waypoints ORDER BY id",
                       -1, &S, nullptr);
    int Rows = 0;
    double Sum = 0;
    while (sqlite3_step(S) == SQLITE_ROW) {
      for (int C = 0; C < 14; ++C) {
        // Each column read as what it holds, as the engine reads it.
        const int Type = sqlite3_column_type(S, C);
        if (Type == SQLITE_INTEGER)
          Sum += static_cast<double>(sqlite3_column_int64(S, C));
        else if (Type == SQLITE_FLOAT)
          Sum += sqlite3_column_double(S, C);
        else if (Type == SQLITE_TEXT)
          Sum += static_cast<double>(sqlite3_column_bytes(S, C)) + (sqlite3_column_text(S, C) != nullptr);
        else if (Type == SQLITE_BLOB)
          Sum += static_cast<double>(sqlite3_column_bytes(S, C)) + (sqlite3_column_blob(S, C) != nullptr);
      }
      ++Rows;
    }
    sqlite3_finalize(S);
    sqlite3_close(Db);
    if (Rows != WaypointCount) std::abort();
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
