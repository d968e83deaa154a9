// Backup and restore of a large user folder on the real engine: 100,000 waypoints, 1,000 tracks
// of 1,000 points and a logbook of 5,000 entries. The backup is made while the environment is
// open; the restore closes it, moves the current data aside, puts the backup's data in place and
// opens a new environment (all of which is timed). Goal: each under 3 s.

#include <core/Harvex4NavEnv.h>
#include <core/KvLibNavigation.h>
#include <exchange/UserDataBackup.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "QtBenchmarkMain.h"
#include "WaypointBenchData.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int WaypointCount = 100000;
constexpr int TrackCount = 1000;
constexpr int TrackPoints = 1000;
constexpr int LogbookEntries = 5000;
constexpr int32_t Everything = NavBackupDatabase | NavBackupTracks | NavBackupLogbooks | NavBackupCollections |
                               NavBackupRouteProfiles | NavBackupWaypointProfiles;

TNavEnvParams Params() {
  TNavEnvParams P;
  P.UserFolder = KvUserDataFolder();
  return P;
}

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FHome.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    QDir().mkpath(KvUserDataFolder());
    WriteBenchWaypointDatabase(KvUserDataFolder() + QStringLiteral("/Waypoints.db"), WaypointCount, 20);
    Env = std::make_unique<THarvex4NavEnv>(Params());
    IKvError* E = nullptr;
    for (int T = 0; T < TrackCount; ++T) {
      TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
      SetNavTrackName(Track.get(), QStringLiteral("Track %1").arg(T));
      for (int I = 0; I < TrackPoints; ++I)
        Track->AddPoint(46000 + T + I / 1440.0, TGeoPoint{0.87 + I * 1e-5, -0.02 + T * 1e-6}, E);
      SaveNavTrackToFile(Track.get(), Env->TracksFolder + QStringLiteral("t%1.trk").arg(T), E);
    }
    TKvPtr<INavLogbook> Logbook = CreateNavLogbook(Env->LogbookFolder, 60, E, 46000);
    for (int I = 0; I < LogbookEntries; ++I)
      AddLogbookEntry(Logbook.get(), QStringLiteral("Entry %1").arg(I), QStringLiteral("Wind backing, reefed."),
                      NavLogbookKindManual, nullptr, false, false);
    Logbook->Save(E);
    if (E) std::abort();
    File = FHome.path() + QStringLiteral("/Large.hvbu");
  }
  ~TFixture() {
    Env.reset();
    KvLibFinalize();
  }

  void Check() const {
    if (!Env || !Env->UserDatabase || Env->UserDatabase->GetWaypointCount() != WaypointCount) std::abort();
  }

  QTemporaryDir FHome;
  std::unique_ptr<THarvex4NavEnv> Env;
  QString File;

};

TFixture& Fixture() { return WidgetFixture<TFixture>(); }

void BM_BackupWhileOpen(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    QString Error;
    if (!WriteUserBackup(*F.Env, F.File, Everything, Error)) {
      std::fprintf(stderr, "%s\n", qPrintable(Error));
      std::abort();
    }
  }
}
BENCHMARK(BM_BackupWhileOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreClosingAndReopening(benchmark::State& State) {
  TFixture& F = Fixture();
  QString Error;
  if (!QFileInfo::exists(F.File) && !WriteUserBackup(*F.Env, F.File, Everything, Error)) std::abort();
  TRestoreSteps Steps;
  Steps.Close = [&F] {
    StopForRestore(*F.Env);
    F.Env.reset();
  };
  Steps.Reopen = [&F] { F.Env = std::make_unique<THarvex4NavEnv>(Params()); };
  for (auto _ : State) {
    const TRestoreResult R = RestoreUserBackup(F.File, Everything, UserDataPlaces(*F.Env), Steps);
    State.PauseTiming();
    if (!R.Restored) {
      std::fprintf(stderr, "%s\n", qPrintable(R.Error));
      std::abort();
    }
    F.Check();
    // The data moved aside is the user's to keep; here it only fills the disk.
    QDir(R.AsideFolder).removeRecursively();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreClosingAndReopening)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
