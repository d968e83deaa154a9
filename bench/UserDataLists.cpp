// The track manager opening on 1,000 track files (goal: under 300 ms) and the logbook viewer
// opening on a 5,000-entry logbook (goal: under 200 ms), each on the real engine.

#include <core/Harvex4NavEnv.h>
#include <core/KvLibNavigation.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <userdata/FrmLogbookViewer.h>
#include <userdata/FrmTrackManager.h>

#include "QtBenchmarkMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Sets up an environment in a temporary HARVEX_HOME with 1,000 saved track files and a 5,000-entry
// logbook that stays in memory.
class TFixture {
 public:
  TFixture() {
    // This must come before KvLibInitialize and KvUserDataFolder, so that the user folder lies
    // inside the temporary folder.
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    Env = std::make_unique<THarvex4NavEnv>(P);
    // This call is paired with Env->Shutdown in the destructor.
    Env->Initialize();
    // The folders are made before anything is written, since a fresh home may not have them yet.
    QDir().mkpath(Env->TracksFolder);
    IKvError* E = nullptr;
    // A day's sail each: 500 points.
    for (int T = 0; T < 1000; ++T) {
      TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
      // Track T starts T days after 46000, and its points come a minute apart (I / 1440). The 500
      // points therefore span 500 minutes, 8 h 20 min.
      SetNavTrackName(Track.get(), QStringLiteral("Track %1").arg(T));
      for (int I = 0; I < 500; ++I)
        Track->AddPoint(46000 + T + I / 1440.0, TGeoPoint{0.87 + I * 1e-5, -0.02 + T * 1e-6}, E);
      SaveNavTrackToFile(Track.get(), Env->TracksFolder + QStringLiteral("t%1.trk").arg(T), E);
    }
    QDir().mkpath(Env->LogbookFolder);
    // This logbook is never saved here. The viewer and page cases reach it through this pointer.
    Logbook = CreateNavLogbook(Env->LogbookFolder, 60, E, 46000);
    for (int I = 0; I < 5000; ++I)
      AddLogbookEntry(Logbook.get(), QStringLiteral("Entry %1").arg(I), QStringLiteral("Wind backing, reefed."),
                      NavLogbookKindManual, nullptr, false, false);
  }
  ~TFixture() {
    // The order of teardown is logbook, then the environment's Shutdown and its destruction, then
    // KvLibFinalize, each while the parts it needs still exist.
    Logbook.reset();
    Env->Shutdown();
    Env.reset();
    KvLibFinalize();
  }
  QTemporaryDir FDir;
  std::unique_ptr<THarvex4NavEnv> Env;
  TKvPtr<INavLogbook> Logbook;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_TrackManagerOpensOnAThousandTracks(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    // The form is built and destroyed in each iteration, so its destructor is timed as well.
    TFormTrackManager Form(F.Env.get());
    benchmark::DoNotOptimize(&Form);
  }
}
BENCHMARK(BM_TrackManagerOpensOnAThousandTracks)->Unit(benchmark::kMillisecond);

void BM_LogbookViewerOpensOnFiveThousandEntries(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    TFormLogbookViewer Viewer(F.Logbook.get(), F.Env.get());
    // Drawn once, so that the page's layout is counted.
    benchmark::DoNotOptimize(Viewer.grab());
  }
}
BENCHMARK(BM_LogbookViewerOpensOnFiveThousandEntries)->Unit(benchmark::kMillisecond);

// The engine's page alone, to tell its share from the view's.
void BM_LogbookPageOfFiveThousandEntries(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    QString Html;
    // Each iteration renders into a new, empty QString.
    NavLogbookToHTML(F.Logbook.get(), Html, NavLogbookHTMLView, 0, 0, 2, 1);
    benchmark::DoNotOptimize(Html);
  }
}
BENCHMARK(BM_LogbookPageOfFiveThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace

// RunWidgetBenchmarks creates the QApplication before any case builds a widget.
int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
