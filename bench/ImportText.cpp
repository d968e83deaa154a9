// The text import of 100,000 waypoints: the file read and checked against its profile, the point
// records made, the import database built from them and committed into the user database (a real
// file, written through). The wizard reads and checks the file on its format page, before Finish:
// BM_ImportTextFromFinish times what Finish does (build and commit; goal under 1.5 s per run),
// BM_ImportTextWaypoints the whole way from the file. Each run starts with an empty user database;
// emptying it is not timed. The counters give the milliseconds of each step per run: preview (read
// and checked), build (the import database) and commit.

#include <exchange/ImportCommit.h>
#include <exchange/ImportRecords.h>
#include <exchange/ImportTextPreview.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvLib.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int WaypointCount = 100000;

class TNoQuestions final : public IImportQuestions {
 public:
  TDuplicateAnswer AskDuplicate(const TDuplicateQuestion&) override { std::abort(); }
  bool AskContinue(const QString&) override { std::abort(); }
};

class TFixture {
 public:
  TFixture() {
    qputenv("HARVEX_HOME", FFolder.filePath(QStringLiteral("home")).toLocal8Bit());
    KvLibInitialize("KvLib");
    FFile = FFolder.filePath(QStringLiteral("Waypoints.txt"));
    Generate();
    FUserManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerUser));
    FUserManager->BeginLoad(1);
    IKvError* Error = nullptr;
    FUserManager->EndLoad(Error);
    FUser = FUserManager->FindDatabase(WaypointUserDatabaseName);
    if (Error || !FUser) std::abort();
    FImportManager = CreateWaypointManagerLike(FUserManager.get());
    FProfile = TxtFormatProfileManagerAddProfile(FProfiles.get(), QStringLiteral("Bench"));
    InitWaypointFormatProfile(FProfile, false);
    FProfile->SetFieldSeparator(U';');
    FProfile->SetDecimalSeparator(U'.');
    // Name; latitude and longitude in decimal degrees; sub name; group; type.
    const int Kinds[] = {1, 2, 3, 4, 6, 7};
    const int Types[] = {0, 2, 2, 0, 0, 0};
    for (int I = 0; I < 6; ++I) {
      FProfile->GetColumn(I)->SetKindIndex(Kinds[I]);
      FProfile->GetColumn(I)->SetTypeIndex(Types[I]);
    }
  }
  ~TFixture() {
    FImportManager.reset();
    FUserManager.reset();
    KvLibFinalize();
  }

  // Milliseconds of the run's three steps, summed over the runs.
  double PreviewMs = 0, BuildMs = 0, CommitMs = 0;

  std::vector<TPointData> Read() {
    QElapsedTimer Clock;
    Clock.start();
    TImportTextPreview Preview;
    Preview.LoadFiles({FFile});
    Preview.Rebuild(FProfile, ProfileNumberFormat(FProfile, FormatSettingsLocal()));
    std::vector<TPointData> Records = Preview.PointRecords();
    PreviewMs += Clock.elapsed();
    return Records;
  }

  void Run() { Finish(Read()); }

  void Finish(const std::vector<TPointData>& Records) {
    QElapsedTimer Clock;
    Clock.start();
    IWaypointDatabase* Import = RenewImportDatabase(FImportManager.get());
    TImportSelection Selection;
    BuildImportFromText(ImportKindTextWaypoints, Records, FImportManager.get(), Import, FUser, FUserManager.get(),
                        Selection);
    BuildMs += Clock.restart();
    TImportRequest Request;
    Request.Groups = Selection.Groups.get();
    Request.Types = Selection.Types.get();
    Request.Waypoints = Selection.Waypoints.get();
    TImportTarget Target;
    Target.UserDatabase = FUser;
    TNoQuestions Questions;
    const TImportSummary Summary = RunImportCommit(Request, Target, Questions);
    CommitMs += Clock.elapsed();
    if (Summary.Aborted || FUser->GetWaypointCount() != WaypointCount) {
      std::fprintf(stderr, "%s\n", qPrintable(Summary.Text()));
      std::abort();
    }
  }

  void Empty() {
    IKvError* Error = nullptr;
    FUser->Clear(Error);
    if (Error) std::abort();
  }

 private:
  // Written as a plain text stream, never by the code under test.
  void Generate() {
    std::FILE* F = std::fopen(FFile.toLocal8Bit().constData(), "w");
    if (!F) std::abort();
    uint32_t Seed = 12345;
    auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
    for (int I = 0; I < WaypointCount; ++I)
      std::fprintf(F, "WPT%06d;%.7f;%.7f;Sub %d;Group %d;Type %d\r\n", I, (Next() % 1700000000) / 1e7 - 85.0,
                   (Next() % 3600000000u) / 1e7 - 180.0, I, I % 20, I % 7);
    std::fclose(F);
  }

  QTemporaryDir FFolder;
  QString FFile;
  TKvPtr<IWaypointManager> FUserManager, FImportManager;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<ITxtFormatProfileManager> FProfiles = CreateEmptyTxtFormatProfileManager();
  ITxtFormatProfile* FProfile = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void ReportSteps(benchmark::State& State) {
  TFixture& F = Fixture();
  const double Runs = static_cast<double>(State.iterations());
  State.counters["preview_ms"] = F.PreviewMs / Runs;
  State.counters["build_ms"] = F.BuildMs / Runs;
  State.counters["commit_ms"] = F.CommitMs / Runs;
  F.PreviewMs = F.BuildMs = F.CommitMs = 0;
}

void BM_ImportTextWaypoints(benchmark::State& State) {
  for (auto _ : State) {
    Fixture().Run();
    State.PauseTiming();
    Fixture().Empty();
    State.ResumeTiming();
  }
  ReportSteps(State);
}
BENCHMARK(BM_ImportTextWaypoints)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportTextFromFinish(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    const std::vector<TPointData> Records = Fixture().Read();
    State.ResumeTiming();
    Fixture().Finish(Records);
    State.PauseTiming();
    Fixture().Empty();
    State.ResumeTiming();
  }
  ReportSteps(State);
}
BENCHMARK(BM_ImportTextFromFinish)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
