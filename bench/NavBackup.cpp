// A backup of 20,000 waypoints in 20 groups and 20 tracks of 10,000 points: writing it whole, and
// what the import wizard does with a data file (open the container, then the embedded database at
// its position). Goal: opening under 300 ms, writing under 2 s.

#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int WaypointCount = 20000;
constexpr int GroupCount = 20;
constexpr int TrackCount = 20;
constexpr int TrackPoints = 10000;

// Builds the source data once: a private waypoint database named "Source" with its groups and
// waypoints, plus track files in the temporary home. It then writes the backup, so the file exists
// before either benchmark runs.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    QDir().mkpath(KvUserDataFolder());
    FManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* D = FManager->CreateDatabase("Source", 0, KvCreateGUID());
    FGroups.reset(WaypointGroupListCreate(0));
    IKvError* Error = nullptr;
    // Error is shared by every call up to the check after the track loop, and only that single
    // check aborts.
    for (int G = 0; G < GroupCount; ++G) FGroups->Add(D->AddGroup(Error));
    uint32_t Seed = 12345;
    auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
    for (int I = 0; I < WaypointCount; ++I) {
      // The two coordinates fall in 0 to 1.499999 and 0 to 2.999999, from a fixed seed, so every
      // run builds the same data.
      IWaypoint* W = D->AddWaypoint({(Next() % 1500000) * 1e-6, (Next() % 3000000) * 1e-6, 0}, nullptr, Error);
      if (!W) std::abort();
      W->SetName("Buoy " + std::to_string(I), Error);
      FGroups->GetItem(I % GroupCount)->AddWaypoint(W, Error);
    }
    FWaypoints.reset(WaypointListCreate(0));
    // Lists every waypoint of the database in its own order; this list and the group list are what
    // the backup writes.
    for (int32_t I = 0; I < D->GetWaypointCount(); ++I) FWaypoints->Add(D->GetWaypoint(I));
    FTracks.reset(StrListCreate());
    for (int T = 0; T < TrackCount; ++T) {
      TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
      // Each point's time is 1/86400 after the previous one, and its first coordinate grows by
      // 1e-7.
      for (int P = 0; P < TrackPoints; ++P) Track->AddPoint(46000 + P / 86400.0, {0.9 + P * 1e-7, 0.07}, Error);
      const std::string Name = (FHome.path() + QStringLiteral("/track%1.trk").arg(T)).toStdString();
      Track->SaveToFile(Name, Error);
      FTracks->Add(Name);
    }
    if (Error) std::abort();
    FFile = (FHome.path() + QStringLiteral("/Backup.hvbu")).toStdString();
    Write();
  }
  ~TFixture() {
    FManager.reset();
    KvLibFinalize();
  }

  void Write() {
    IKvError* Error = nullptr;
    // Each call rewrites the same file with the database and the track files; a failure aborts the
    // run.
    if (!NavBackupWrite(FFile, NavBackupDatabase | NavBackupTracks, 0, "", FGroups.get(), nullptr, nullptr,
                        FWaypoints.get(), FTracks.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error))
      std::abort();
  }
  const std::string& File() const { return FFile; }

 private:
  QTemporaryDir FHome;
  TKvPtr<IWaypointManager> FManager;
  TKvPtr<IWaypointGroupList> FGroups;
  TKvPtr<IWaypointList> FWaypoints;
  TKvPtr<IKvStrList> FTracks;
  std::string FFile;
};

// Built on the first call from a benchmark function, before its timing loop, so the setup is never
// timed.
TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_WriteBackup(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) F.Write();
}
BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond);

void BM_OpenDataFileAndDatabase(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    IKvError* Error = nullptr;
    TKvPtr<INavBackup> B(NavBackupCreate(F.File(), NavBackupModeImport, nullptr, Error));
    TKvPtr<IWaypointManager> M(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    // If the container failed to open, B is null, D stays null and the check below aborts.
    IWaypointDatabase* D = B ? M->OpenDatabase(F.File(), B->GetDatabasePosition(), 0, Error) : nullptr;
    if (!D || D->GetWaypointCount() != WaypointCount || B->GetTrackCount() != TrackCount) std::abort();
    benchmark::DoNotOptimize(D);
  }
}
BENCHMARK(BM_OpenDataFileAndDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
