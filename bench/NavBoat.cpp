// The boat runs on the UI thread: a simulator tick every half second and every instrument reading
// (several a second from each instrument) must cost a tiny fraction of a millisecond, so that the
// chart view never waits for navigation.

#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <numbers>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// One slow tick of a simulated boat turning at half rudder with current and leeway.
void SimulatorTick(benchmark::State& State) {
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Boat->SetPosition(52 * Rad, 4 * Rad);
  INavSimulator* Sim = Boat->GetSimulator();
  Sim->SetThrottle(0.8);
  Sim->SetRudder(0.5);
  Sim->SetMinRadius(20);
  Sim->SetCurrent({0.5, 1.0});
  Sim->SetWind({8, 3.0});
  Sim->SetCWD(0.02);
  Boat->OpenCommunication(true);
  uint32_t Count = 0, Changes = 0;
  for (auto _ : State) {
    ++Count;
    Boat->Update({Count * 0.5, 45444.5 + Count * 0.5 / 86400, Count}, 0, Changes);
    benchmark::DoNotOptimize(Changes);
  }
}
BENCHMARK(SimulatorTick)->Unit(benchmark::kMicrosecond);

// One instrument reading merged: a fix with speed, course, heading and apparent wind.
void ReadingMerge(benchmark::State& State) {
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Boat->OpenCommunication(false);
  TNavMsgReading R;
  R.SOG = 3;
  R.COG = 0.5;
  R.HeadingTrue = 0.45;
  R.Wind = TNavMsgWind{0.7, 9, TNavMsgWindReference::Relative, false};
  double Lat = 52 * Rad;
  for (auto _ : State) {
    Lat += 1e-7;  // about 0.6 m a reading
    R.Position = TGeoPoint{Lat, 4 * Rad};
    Boat->GetDataListener()->NavMsgDataReceived(R);
  }
  benchmark::DoNotOptimize(Boat->GetDOG());
}
BENCHMARK(ReadingMerge)->Unit(benchmark::kMicrosecond);

// The same reading with a recording track attached: every reading is offered to the track, and
// one in about seventeen (10 m) is appended to its file.
void ReadingMergeRecording(benchmark::State& State) {
  QTemporaryDir Dir;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindRecording));
  Track->SetFolder(Dir.path().toStdString());
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Boat->SetTrack(Track.get());
  Boat->OpenCommunication(false);
  TNavMsgReading R;
  R.SOG = 3;
  R.COG = 0.5;
  double Lat = 52 * Rad;
  for (auto _ : State) {
    Lat += 1e-7;
    R.Position = TGeoPoint{Lat, 4 * Rad};
    Boat->GetDataListener()->NavMsgDataReceived(R);
  }
  Boat->SetTrack(nullptr);
  State.counters["points"] = Track->GetPointCount();
}
BENCHMARK(ReadingMergeRecording)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
