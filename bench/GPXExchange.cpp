// GPX speed and memory against another GPX program in the same run. One generated file of 20,000
// waypoints and 50 tracks of 10,000 points each (about 49 MB), written once into a private
// temporary folder: our read of it into the import database and track files (as a file, parsed in
// parts on several threads; and streamed through one parser, for comparison), our write of the
// same data back to a file, and gpsbabel (-i gpx -f IN -o gpx -F OUT) converting the same file.
// Goals: each of ours under 1.0 s and at most a third of gpsbabel's time, peak memory under
// 100 MiB. peak_MiB is the peak of the resident set during the work above what was resident
// before it (for gpsbabel: its own peak).

#include "BenchMemory.h"
#include "GPXBenchFile.h"

#include <exchange/KvNavGPX.h>

#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using GPXBenchFile::TrackCount;
using GPXBenchFile::WaypointCount;
constexpr double MiB = 1024.0 * 1024.0;

// The engine below a private HARVEX_HOME, the generated file, and an import database.
class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FFolder.filePath(QStringLiteral("home")).toLocal8Bit());
    KvLibInitialize("KvLib");
    FInput = FFolder.filePath(QStringLiteral("Passage.gpx"));
    FTrackFolder = FFolder.filePath(QStringLiteral("GPXTracks/"));
    Generate();
    FManager = WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate);
    FDatabase = FManager->FindDatabase("Import database");
  }
  ~TFixture() {
    ObjectDelete(FManager);
    KvLibFinalize();
  }
  const QString& Input() const { return FInput; }
  QString Output(const char* Name) const { return FFolder.filePath(QLatin1String(Name)); }

  // Streamed: one parser over the file as a device, as a file that cannot be mapped is read.
  void Read(QStringList& TrackFiles, bool Streamed = false) {
    QDir(FTrackFolder).removeRecursively();
    QDir().mkpath(FTrackFolder);
    int Skipped = 0;
    if (Streamed) {
      QFile File(FInput);
      if (!File.open(QIODevice::ReadOnly)) std::abort();
      KvNavGPX::ReadGPXFrom(File, QStringLiteral("Passage"), FManager, FDatabase, FTrackFolder, TrackFiles, Skipped,
                            false);
    } else {
      KvNavGPX::ReadGPX(FInput, FManager, FDatabase, FTrackFolder, TrackFiles, Skipped, false);
    }
    if (Skipped != 0 || TrackFiles.size() != TrackCount || FDatabase->GetWaypointCount() != WaypointCount) {
      std::fprintf(stderr, "Read %d waypoints and %d tracks, %d skipped\n", int(FDatabase->GetWaypointCount()),
                   int(TrackFiles.size()), Skipped);
      std::abort();
    }
  }
  IWaypointDatabase* Database() const { return FDatabase; }

 private:
  void Generate() { GPXBenchFile::Write(FInput); }

  QTemporaryDir FFolder;
  QString FInput;
  QString FTrackFolder;
  IWaypointManager* FManager = nullptr;
  IWaypointDatabase* FDatabase = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

template <typename T>
void Measure(benchmark::State& State, T Work) {
  double Peak = 0.0;
  for (auto _ : State) {
    State.PauseTiming();
    TBenchMemory::ResetPeak();
    const double Before = TBenchMemory::Bytes("VmRSS:");
    State.ResumeTiming();
    Work();
    State.PauseTiming();
    Peak = std::max(Peak, TBenchMemory::Bytes("VmHWM:") - Before);
    State.ResumeTiming();
  }
  State.counters["peak_MiB"] = Peak / MiB;
  State.counters["file_MB"] = static_cast<double>(QFile(Fixture().Input()).size()) / 1e6;
}

void BM_ReadGPX(benchmark::State& State) {
  TFixture& F = Fixture();
  QStringList TrackFiles;
  Measure(State, [&] { F.Read(TrackFiles); });
}

void BM_ReadGPXStreamed(benchmark::State& State) {
  TFixture& F = Fixture();
  QStringList TrackFiles;
  Measure(State, [&] { F.Read(TrackFiles, true); });
}

void BM_WriteGPX(benchmark::State& State) {
  TFixture& F = Fixture();
  QStringList TrackFiles;
  F.Read(TrackFiles);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  for (int32_t I = 0; I < F.Database()->GetWaypointCount(); ++I) Waypoints->Add(F.Database()->GetWaypoint(I));
  const QString Output = F.Output("Written.gpx");
  Measure(State, [&] { KvNavGPX::WriteGPXFile(Output, Waypoints.get(), nullptr, TrackFiles); });
}

// gpsbabel in a child process; the time is the child's whole run, the peak its own.
void BM_GpsbabelConvert(benchmark::State& State) {
  TFixture& F = Fixture();
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (Program.isEmpty()) {
    State.SkipWithError("gpsbabel is not installed (scripts/setup installs it)");
    return;
  }
  const std::string Exe = Program.toStdString(), In = F.Input().toStdString(),
                    Out = F.Output("Converted.gpx").toStdString();
  double Peak = 0.0;
  for (auto _ : State) {
    const pid_t Child = fork();
    if (Child == 0) {
      execl(Exe.c_str(), Exe.c_str(), "-i", "gpx", "-f", In.c_str(), "-o", "gpx", "-F", Out.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    if (Child < 0 || wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      State.SkipWithError("gpsbabel failed");
      return;
    }
    Peak = std::max(Peak, static_cast<double>(Usage.ru_maxrss) * 1024.0);
  }
  State.counters["peak_MiB"] = Peak / MiB;
}

}  // namespace

BENCHMARK(BM_ReadGPX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadGPXStreamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteGPX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GpsbabelConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
