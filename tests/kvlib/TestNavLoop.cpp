#include <kvlib/base/KvExceptionHandler.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/nav/KvNavLoop.h>

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

struct TCalls {
  std::vector<TNavTick> Ticks;
};

void Record(void* Data, const TNavTick& Tick) { static_cast<TCalls*>(Data)->Ticks.push_back(Tick); }

TEST(NavLoop, ThreeHandlersFireAtTheirOwnIntervals) {
  std::array<TCalls, 3> Calls;
  TKvPtr<INavLoop> Loop(NavLoopCreate(0.1, Record, &Calls[0], 1.0, Record, &Calls[1], 1.0, Record, &Calls[2]));
  // The caller's slow interval T goes to all three as min(min(T,1),0.1), min(T,1), T.
  Loop->SetIntervals(0.05, 0.25, 0.5);
  EXPECT_DOUBLE_EQ(Loop->GetFastInterval(), 0.05);
  EXPECT_DOUBLE_EQ(Loop->GetMediumInterval(), 0.25);
  EXPECT_DOUBLE_EQ(Loop->GetSlowInterval(), 0.5);

  QTest::qWait(300);
  for (const TCalls& C : Calls) EXPECT_TRUE(C.Ticks.empty()) << "created stopped";

  QElapsedTimer Clock;
  Loop->SetActive(true);
  Clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Calls[2].Ticks.size() >= 4; }, 60000));
  const double Elapsed = Clock.elapsed() / 1000.0;
  Loop->SetActive(false);

  // Counts in the ratio of the intervals (10 : 2 : 1), with room for a loaded machine.
  const double Fast = static_cast<double>(Calls[0].Ticks.size());
  const double Medium = static_cast<double>(Calls[1].Ticks.size());
  const double Slow = static_cast<double>(Calls[2].Ticks.size());
  EXPECT_GT(Fast / Slow, 4.0);
  EXPECT_GT(Medium / Slow, 1.2);
  EXPECT_LT(Medium / Slow, 3.0);
  EXPECT_GT(Fast / Medium, 2.0);
  EXPECT_LE(Slow, Elapsed / 0.5 + 1);

  // Each handler's ticks count from 1 and run forward on one monotonic clock.
  for (const TCalls& C : Calls) {
    for (size_t I = 0; I < C.Ticks.size(); ++I) {
      EXPECT_EQ(C.Ticks[I].Count, I + 1);
      if (I > 0) {
        EXPECT_GE(C.Ticks[I].Time, C.Ticks[I - 1].Time);
      }
      EXPECT_GT(C.Ticks[I].UTC, 45000);
    }
  }
  EXPECT_NEAR(Calls[2].Ticks[1].Time - Calls[2].Ticks[0].Time, 0.5, 0.4);

  const size_t After = Calls[0].Ticks.size();
  QTest::qWait(200);
  EXPECT_EQ(Calls[0].Ticks.size(), After) << "stopped by SetActive(false)";
}

TEST(NavLoop, IntervalsOutOfRangeAreClamped) {
  TKvPtr<INavLoop> Loop(NavLoopCreate(0.1, nullptr, nullptr, 1.0, nullptr, nullptr, 1.0, nullptr, nullptr));
  Loop->SetIntervals(0, NAN, 1e9);
  EXPECT_DOUBLE_EQ(Loop->GetFastInterval(), 0.01);
  EXPECT_DOUBLE_EQ(Loop->GetMediumInterval(), 1.0);
  EXPECT_DOUBLE_EQ(Loop->GetSlowInterval(), 3600);
}

class TNavLoopLog : public TKvLibTest {};

// A handler that throws on its first three calls (twice one kind, then another), telling the
// engine's handler of each throw as the program's hooks do.
void Failing(void* Data, const TNavTick& Tick) {
  static_cast<TCalls*>(Data)->Ticks.push_back(Tick);
  if (Tick.Count > 3) return;
  const KvString Class(Tick.Count < 3 ? "std::runtime_error" : "std::logic_error"), Message("Broken");
  ExceptionHandlerGet()->NotifyException(&Class, &Message);
  if (Tick.Count < 3) throw std::runtime_error("Broken");
  throw std::logic_error("Broken");
}

TEST_F(TNavLoopLog, AHandlerThatThrowsIsCalledAgainAndEachKindLoggedOnce) {
  const QString Log = FHome + QStringLiteral("/ex.log");
  SetExceptionLogFileName(Log.toStdString());
  TCalls Calls;
  TKvPtr<INavLoop> Loop(NavLoopCreate(0.01, Failing, &Calls, 1.0, nullptr, nullptr, 1.0, nullptr, nullptr));
  Loop->SetActive(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Calls.Ticks.size() >= 6; }, 60000));
  Loop->SetActive(false);
  QFile F(Log);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(F.readAll());
  EXPECT_EQ(Text.count(QStringLiteral("unhandled std::runtime_error: Broken")), 1) << Text.toStdString();
  EXPECT_EQ(Text.count(QStringLiteral("unhandled std::logic_error: Broken")), 1) << Text.toStdString();
}

TEST(GPSClock, FollowsTheReceiverAndTheZoneSetting) {
  IGPSClock* Clock = NavMsgGetGPSClock();
  Clock->ClearGPSTime();
  const TDateTime System = Clock->GetTime();
  EXPECT_FALSE(Clock->HasGPSTime());

  // A receiver an hour ahead of the system clock: the program's now follows it.
  EXPECT_TRUE(Clock->SetGPSTime(System + 1.0 / 24));
  EXPECT_NEAR((Clock->GetTime() - System) * 24, 1.0, 0.01);
  // A slightly older fix (a delayed sentence) does not pull the clock back.
  const TDateTime Before = Clock->GetTime();
  Clock->SetGPSTime(System + 1.0 / 24 - 0.5 / 86400);
  EXPECT_GE(Clock->GetTime(), Before);
  // Times before 2000 are a receiver's rollover, not a time.
  EXPECT_FALSE(Clock->SetGPSTime(20000));
  EXPECT_FALSE(Clock->SetGPSTime(NAN));
  Clock->ClearGPSTime();
  EXPECT_NEAR((Clock->GetTime() - System) * 86400, 0, 5);

  Clock->SetFollowSystemZone(false);
  // Kiribati is UTC+14: the limit lies beyond +12 h.
  Clock->SetUTCOffset(840);
  EXPECT_EQ(Clock->GetUTCOffset(), 840);
  Clock->SetUTCOffset(900);
  EXPECT_EQ(Clock->GetUTCOffset(), 840);
  Clock->SetUTCOffset(-800);
  EXPECT_EQ(Clock->GetUTCOffset(), -720);
  Clock->SetUTCOffset(-90);
  EXPECT_EQ(Clock->GetUTCOffset(), -90);
  Clock->SetFollowSystemZone(true);
  EXPECT_EQ(Clock->GetUTCOffset(), Clock->GetSystemUTCOffset());
}

}  // namespace
