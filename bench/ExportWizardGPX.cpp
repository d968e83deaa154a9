// The data of the GPX benchmark's file (20,000 waypoints, 50 tracks of 10,000 points) exported
// through the export wizard as the user does it: GPX chosen, every waypoint and every track
// chosen (select all, add), a destination typed, and Finish writing the file up to the summary.
// Goals: Finish under 1 s and the peak of the resident set during it under 100 MiB above what
// was resident before (peak_MiB). choose_ms is the choosing before it, reported only.

#include "BenchMemory.h"
#include "GPXBenchFile.h"
#include "QtBenchmarkMain.h"
#include "WizardBench.h"

#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraExportDestination.h>
#include <exchange/FraExportType.h>
#include <exchange/FrmExport.h>
#include <exchange/KvNavGPX.h>

#include <core/Harvex4NavEnv.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double MiB = 1024.0 * 1024.0;

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FFolder.filePath(QStringLiteral("home")).toLocal8Bit());
    KvLibInitialize("KvLib");
    const QString Input = FFolder.filePath(QStringLiteral("Passage.gpx"));
    GPXBenchFile::Write(Input);
    FOutput = FFolder.filePath(QStringLiteral("Exported.gpx"));
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    QDir().mkpath(FEnv->TracksFolder);
    // The user data is the file's: its waypoints straight into the user database, its tracks
    // into the tracks folder.
    QStringList TrackFiles;
    int Skipped = 0;
    KvNavGPX::ReadGPX(Input, FEnv->UserDatabase->GetManager(), FEnv->UserDatabase, FEnv->TracksFolder, TrackFiles,
                      Skipped, false);
    if (FEnv->UserDatabase->GetWaypointCount() != GPXBenchFile::WaypointCount ||
        TrackFiles.size() != GPXBenchFile::TrackCount)
      std::abort();
    QFile::remove(Input);
  }
  ~TFixture() {
    FEnv.reset();
    KvLibFinalize();
  }

  double ChooseMs = 0;
  double PeakBytes = 0;

  // The time of Finish alone, in seconds.
  double Run() {
    QFile::remove(FOutput);
    TFormExport W(FEnv.get());
    QElapsedTimer Clock;
    Clock.start();
    W.FrameType()->RadioButtonGPX()->setChecked(true);
    W.ButtonNext()->click();
    while (W.Page() != 8) {
      const int Page = W.Page();
      // The other data's page (tracks) is 3 for GPX; the waypoints are chosen on the first.
      WizardBench::ChooseAll(Page == 3 ? *W.FrameDataSelectOther()->Picker(0)
                                       : *W.FrameDataSelect()->PickerWaypoints());
      W.ButtonNext()->click();
      if (W.Page() == Page) std::abort();
    }
    W.FrameDestination()->EditDestination()->setText(FOutput);
    ChooseMs += double(Clock.elapsed());
    TBenchMemory::ResetPeak();
    const double Before = TBenchMemory::Bytes("VmRSS:");
    Clock.restart();
    W.ButtonNext()->click();
    const double Seconds = double(Clock.nsecsElapsed()) / 1e9;
    PeakBytes = std::max(PeakBytes, TBenchMemory::Bytes("VmHWM:") - Before);
    if (W.result() != QDialog::Accepted || QFile(FOutput).size() < 40'000'000) {
      std::fprintf(stderr, "The export did not write the file: page %d, result %d, size %lld\n", W.Page(), W.result(),
                   static_cast<long long>(QFile(FOutput).size()));
      std::abort();
    }
    return Seconds;
  }

 private:
  QTemporaryDir FFolder;
  QString FOutput;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  // The summary at the end is a modal message.
  WizardBench::TAnswerMessages FAnswer;
};

void BM_ExportWizardGPX(benchmark::State& State) {
  TFixture& Fixture = WidgetFixture<TFixture>();
  for (auto _ : State) State.SetIterationTime(Fixture.Run());
  State.counters["choose_ms"] = Fixture.ChooseMs / double(State.iterations());
  State.counters["peak_MiB"] = Fixture.PeakBytes / MiB;
}
BENCHMARK(BM_ExportWizardGPX)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
