// The GPX file of the GPX benchmark imported through the import wizard as the user does it: the
// file chosen and read (Next on the file page), every waypoint and every track chosen (select all,
// add), and Finish copying them into the user database and the tracks folder, up to the summary.
// Goal: under 2 s per run. Each run starts with empty user data; emptying it is not timed.

#include "GPXBenchFile.h"
#include "QtBenchmarkMain.h"
#include "WizardBench.h"

#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraImportFile.h>
#include <exchange/FraImportType.h>
#include <exchange/FrmImport.h>

#include <core/Harvex4NavEnv.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FFolder.filePath(QStringLiteral("home")).toLocal8Bit());
    KvLibInitialize("KvLib");
    FInput = FFolder.filePath(QStringLiteral("Passage.gpx"));
    GPXBenchFile::Write(FInput);
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    QDir().mkpath(FEnv->TracksFolder);
  }
  ~TFixture() {
    FEnv.reset();
    KvLibFinalize();
  }

  // Milliseconds of the run's three steps, summed over the runs.
  double ReadMs = 0, ChooseMs = 0, FinishMs = 0;

  void Run() {
    TFormImport W(FEnv.get());
    W.FrameType()->RadioButtonGPX()->click();
    W.ButtonNext()->click();
    W.FrameFile()->SetFileName(FInput);
    QElapsedTimer Clock;
    Clock.start();
    W.ButtonNext()->click();
    ReadMs += Clock.restart();
    if (W.Page() != 0) std::abort();
    WizardBench::ChooseAll(*W.FrameDataSelect()->PickerWaypoints());
    W.ButtonNext()->click();
    if (W.Page() != 1) std::abort();
    WizardBench::ChooseAll(*W.FrameDataSelectOther()->Picker(0));
    ChooseMs += Clock.restart();
    W.ButtonNext()->click();
    FinishMs += Clock.elapsed();
    if (W.result() != QDialog::Accepted || FEnv->UserDatabase->GetWaypointCount() != GPXBenchFile::WaypointCount ||
        QDir(FEnv->TracksFolder).entryList(QDir::Files).size() != GPXBenchFile::TrackCount) {
      std::fprintf(stderr, "%s\n", qPrintable(W.LastSummary()));
      std::abort();
    }
  }

  void Empty() {
    IKvError* Error = nullptr;
    FEnv->UserDatabase->Clear(Error);
    if (Error) std::abort();
    QDir(FEnv->TracksFolder).removeRecursively();
    QDir().mkpath(FEnv->TracksFolder);
  }

 private:
  QTemporaryDir FFolder;
  QString FInput;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  // The summary at the end is a modal message.
  WizardBench::TAnswerMessages FAnswer;
};

void BM_ImportWizardGPX(benchmark::State& State) {
  static TFixture Fixture;
  for (auto _ : State) {
    Fixture.Run();
    State.PauseTiming();
    Fixture.Empty();
    State.ResumeTiming();
  }
  const double Runs = static_cast<double>(State.iterations());
  State.counters["read_ms"] = Fixture.ReadMs / Runs;
  State.counters["choose_ms"] = Fixture.ChooseMs / Runs;
  State.counters["finish_ms"] = Fixture.FinishMs / Runs;
}
BENCHMARK(BM_ImportWizardGPX)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
