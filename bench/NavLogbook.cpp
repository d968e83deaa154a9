// A season's logbook: 5,000 entries (an automatic entry every half hour for 15 weeks), each with
// a text and a web link, saved, loaded and rendered as the viewer's HTML page. Goals: save and
// load each under 100 ms, the page under 200 ms.

#include <kvlib/registry/KvLib.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int EntryCount = 5000;
// Entries start here and step by I / 48 days, half an hour each; entry 48 falls one day after T0.
constexpr TDateTime T0 = 46000.0;

class TFixture {
 public:
  // HARVEX_HOME points into the temporary folder before KvLibInitialize, so the library works
  // inside it. The book is filled and saved once, so its file exists before any case runs.
  TFixture() {
    qputenv("HARVEX_HOME", FDir.path().toLocal8Bit());
    KvLibInitialize("KvLib");
    IKvError* Error = nullptr;
    FBook.reset(NavLogbookCreate(FDir.path().toStdString(), T0, 60, nullptr, Error));
    // Without a book none of the three cases can run, so setup stops the program.
    if (!FBook) std::abort();
    for (int I = 0; I < EntryCount; ++I) {
      TNavLogData D;
      D.Time = T0 + I / 48.0;
      D.HasPosition = true;
      D.Position = {0.9 + I * 1e-6, 0.07};
      D.HasSOG = D.HasCOG = true;
      D.SOG = 3.1;
      D.COG = 1.2;
      D.DOG = I * 900.0;
      INavLogbookEntry* E = FBook->AddEntry("Automatic entry", "Wind freshening, reefed <1> & shook out again", 2,
                                            &D, false, true);
      E->AddLink("www.example.org/weather", "Forecast");
    }
    // This save leaves the file that BM_LoadLogbook opens through GetFileName.
    FBook->Save(Error);
    if (Error) std::abort();
  }
  ~TFixture() {
    // The book is released while the library is still initialized, and KvLibFinalize comes only
    // after it.
    FBook.reset();
    KvLibFinalize();
  }
  INavLogbook& Book() { return *FBook; }

 private:
  QTemporaryDir FDir;
  TKvPtr<INavLogbook> FBook;
};

TFixture& Fixture() {
  // Built on the first call and shared by all three cases; the static destructors free it when the
  // program exits.
  static TFixture F;
  return F;
}

void BM_SaveLogbook(benchmark::State& State) {
  for (auto _ : State) {
    IKvError* Error = nullptr;
    Fixture().Book().Save(Error);
    benchmark::DoNotOptimize(Error);
  }
}
BENCHMARK(BM_SaveLogbook)->Unit(benchmark::kMillisecond);

void BM_LoadLogbook(benchmark::State& State) {
  for (auto _ : State) {
    IKvError* Error = nullptr;
    // Each iteration loads a fresh book from the saved file and releases it at the end of the
    // iteration, so both the load and the release are timed.
    TKvPtr<INavLogbook> B(NavLogbookLoadFromFile(Fixture().Book().GetFileName()->View(), 60, nullptr, Error));
    benchmark::DoNotOptimize(B->GetEntryCount());
  }
}
BENCHMARK(BM_LoadLogbook)->Unit(benchmark::kMillisecond);

void BM_LogbookHTML(benchmark::State& State) {
  for (auto _ : State) {
    KvString Html;
    Fixture().Book().GetHTML(&Html, NavLogbookHTMLView, 0x90002, 0x60006, 1, 1);
    benchmark::DoNotOptimize(Html.Length());
  }
}
BENCHMARK(BM_LogbookHTML)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
