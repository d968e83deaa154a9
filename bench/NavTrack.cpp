// A day's recording of one fix a second (86,400 points) read back from its .trk file, and the
// replay's questions of it: the point at a time and the speed and course there. Goals: the file
// loads in under 20 ms (its summary with the length in under 100 ms); a replay question takes
// under 10 µs.

#include <kvlib/tracks/KvNavTrack.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <numbers>
#include <string>

namespace {

constexpr int PointCount = 86400;
constexpr TDateTime T0 = 46000.0;

class TFixture {
 public:
  TFixture() {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    IKvError* Error = nullptr;
    // A boat on a slow circle of 10 km around 52° N 4° E.
    for (int I = 0; I < PointCount; ++I) {
      const double A = 2 * std::numbers::pi * I / PointCount;
      T->AddPoint(T0 + I / 86400.0, {0.9076 + 0.0016 * std::sin(A), 0.0698 + 0.0026 * std::cos(A)}, Error);
    }
    FFileName = FDir.filePath("day.trk").toStdString();
    T->SaveToFile(FFileName, Error);
    if (Error) std::abort();
    FTrack.reset(NavTrackCreate2(FFileName, Error));
  }
  const std::string& FileName() const { return FFileName; }
  const INavTrack& Track() const { return *FTrack; }

 private:
  QTemporaryDir FDir;
  std::string FFileName;
  TKvPtr<INavTrack> FTrack;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_LoadDayTrack(benchmark::State& State) {
  for (auto _ : State) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> T(NavTrackCreate2(Fixture().FileName(), Error));
    benchmark::DoNotOptimize(T->GetPointCount());
  }
}
BENCHMARK(BM_LoadDayTrack)->Unit(benchmark::kMillisecond);

// The track manager's summary of the same file: read, plus the length along 86,400 geodesics.
void BM_DayTrackSummary(benchmark::State& State) {
  for (auto _ : State) {
    KvString Name;
    bool HasTimes = false;
    uint32_t Color = 0;
    int32_t Count = 0;
    double Length = 0, MaxSpeed = 0;
    TDateTime Start = 0, End = 0;
    IKvError* Error = nullptr;
    NavTrackGetInfoFromFile(Fixture().FileName(), &Name, HasTimes, Color, Count, Length, Start, End, MaxSpeed, Error);
    benchmark::DoNotOptimize(Length);
  }
}
BENCHMARK(BM_DayTrackSummary)->Unit(benchmark::kMillisecond);

void BM_ReplaySpeedCourse(benchmark::State& State) {
  const INavTrack& T = Fixture().Track();
  double Time = T0;
  for (auto _ : State) {
    double SOG = 0, COG = 0;
    Time += 37.3 / 86400;
    if (Time > T.GetEndTime()) Time = T0;
    benchmark::DoNotOptimize(T.FindPointAtTime(Time));
    benchmark::DoNotOptimize(T.GetSpeedCourseAt(Time, SOG, COG));
  }
}
BENCHMARK(BM_ReplaySpeedCourse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
