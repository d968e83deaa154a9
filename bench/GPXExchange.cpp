// GPX speed and memory against another GPX program in the same run. One generated file of 20,000
// waypoints and 50 tracks of 10,000 points each (about 49 MB), written once into a private
// temporary folder: our read of it into the import database and track files (as a file, parsed in
// parts on several threads; and streamed through one parser, for comparison), our write of the
// same data back to a file, and gpsbabel (-i gpx -f IN -o gpx -F OUT) converting the same file.
// Goals: each of ours under 1.0 s and at most a third of gpsbabel's time, peak memory under
// 100 MiB. peak_MiB is the peak of the resident set during the work above what was resident
// before it (for gpsbabel: its own peak).

#include "BenchMemory.h"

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

constexpr int WaypointCount = 20000;
constexpr int TrackCount = 50;
constexpr int PointsPerTrack = 10000;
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
  // Written as a plain text stream, never by the code under test.
  void Generate() {
    std::FILE* F = std::fopen(FInput.toLocal8Bit().constData(), "w");
    if (!F) std::abort();
    std::fprintf(F, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                    "version=\"1.1\" creator=\"generator\">\n");
    uint32_t Seed = 12345;
    auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
    for (int I = 0; I < WaypointCount; ++I)
      std::fprintf(F,
                   "  <wpt lat=\"%.7f\" lon=\"%.7f\">\n    <ele>%d</ele>\n    <time>2026-06-%02dT%02d:%02d:%02dZ</time>\n"
                   "    <name>WPT%05d</name>\n    <cmt>Waypoint number %d of the passage</cmt>\n  </wpt>\n",
                   (Next() % 160000000) * 1e-6 - 80, (Next() % 360000000) * 1e-6 - 180, int(Next() % 50), 1 + I % 28,
                   I % 24, I % 60, (I * 7) % 60, I, I);
    for (int T = 0; T < TrackCount; ++T) {
      std::fprintf(F, "  <trk>\n    <name>Track %d</name>\n    <trkseg>\n", T);
      double Lat = 50 + T * 0.1, Lon = -5 + T * 0.1;
      for (int P = 0; P < PointsPerTrack; ++P) {
        Lat += (static_cast<int>(Next() % 2001) - 1000) * 1e-7;
        Lon += (static_cast<int>(Next() % 2001) - 1000) * 1e-7;
        const int Seconds = P * 5;
        std::fprintf(F,
                     "      <trkpt lat=\"%.7f\" lon=\"%.7f\"><time>2026-07-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                     Lat, Lon, 1 + T % 28, Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
      }
      std::fprintf(F, "    </trkseg>\n  </trk>\n");
    }
    std::fprintf(F, "</gpx>\n");
    if (std::fclose(F) != 0) std::abort();
  }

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
