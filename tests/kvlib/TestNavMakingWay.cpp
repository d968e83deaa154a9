#include <kvlib/nav/KvNavMakingWay.h>

#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodesic.h>

#include "support/ReceiverLogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;
constexpr double Knot = 1852.0 / 3600.0;
constexpr double SecondsPerDay = 86400.0;

// What the passage is told at one fix, as the boat tells it: the receiver's speed and course are
// the last it gave (a GGA's fix takes the RMC's or VTG's motion of the cycle before).
struct TFixSeen {
  double Clock = 0;
  std::optional<double> Speed, Course;
  std::optional<double> Way;
  bool Along = false;
};

// A receiver's log fed to a passage fix by fix; the program's clock runs with the log's cycles.
std::vector<TFixSeen> FeedLog(TNavMakingWay& Way, const std::vector<TReceiverCycle>& Cycles) {
  TNMEADecoder Decoder;
  std::optional<double> Speed, Course;
  double Clock = 0;
  std::vector<TFixSeen> Seen;
  for (const TReceiverCycle& Cycle : Cycles) {
    Clock += Cycle.Seconds;
    for (const std::string& Sentence : Cycle.Sentences) {
      TNavMsgReading R;
      if (Decoder.Decode(Sentence, R) != TNMEAResult::Decoded) continue;
      if (R.PositionLost) {
        Speed.reset();
        Course.reset();
      }
      if (R.SOG && !R.PositionLost) {
        Speed = R.SOG;
        Course = R.COG;
      }
      if (!R.Position) continue;
      Way.AddFix(*R.Position, Clock, R.UTCTime, Speed, Course);
      Seen.push_back({Clock, Speed, Course, Way.Way(), Course && Way.Along(*Course)});
    }
  }
  return Seen;
}

// Receivers at rest report their positions' noise as a speed and a course: courses round the
// compass at up to 5 kn (haicom-305N, with a person walking it round in 20 m legs at 2 kn; iTrek
// up to 3.4 kn), or one course held throughout (bu353s4's 181°), or a slow creep along one course
// (pharos-360); an RTK receiver at 10 Hz moves at up to 3 kn within 5 m. None of it is a way made
// good that a course could stand for the bow of.
TEST(TNavMakingWay, ReceiversAtRestMakeNoWay) {
  struct Case {
    const char* Log;
    // The fastest noise speed the log reports, knots: what a speed threshold would have to exceed.
    double NoiseKnots;
  };
  const Case Cases[] = {
      {"haicom-305N.log", 5.19},   {"iTrek.log", 3.35},      {"nokia-ld-4w.log", 0.95}, {"bu353s4.log", 1.15},
      {"motorola-t805.log", 1.25}, {"pharos-360.log", 0.22}, {"quectel-L70.log", 0.24}, {"nmea-rtk.log", 3.25},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Log);
    TNavMakingWay Way;
    const std::vector<TFixSeen> Seen = FeedLog(Way, ReceiverCycles(C.Log));
    ASSERT_GT(Seen.size(), 15u);
    double Fastest = 0;
    int WithCourse = 0;
    for (size_t I = 0; I < Seen.size(); ++I) {
      const TFixSeen& S = Seen[I];
      if (S.Speed) Fastest = std::max(Fastest, *S.Speed);
      if (S.Speed && S.Course && *S.Speed >= 0.1) ++WithCourse;
      EXPECT_FALSE(S.Way) << "fix " << I << " at " << S.Clock << " s";
      EXPECT_FALSE(S.Along) << "fix " << I;
    }
    EXPECT_NEAR(Fastest / Knot, C.NoiseKnots, 0.01);
    EXPECT_GT(WithCourse, 0) << "courses given at 0.1 m/s or more";
  }
}

// A passage makes way along its course from its first 30 m on, at any fix rate: gpsd's bundg_zeus_9
// log (5.7 kn on the IJsselmeer, one fix a second), the same with only every fifth fix (a receiver
// at 0.2 Hz), and every other second of it.
TEST(TNavMakingWay, APassageMakesWayFromItsFirstThirtyMetresAtAnyFixRate) {
  const std::vector<TReceiverCycle> Log = ReceiverCycles("bundg_zeus_9.log");
  struct Case {
    const char* Name;
    int Every;
  };
  const Case Cases[] = {{"1 Hz", 1}, {"0.5 Hz", 2}, {"0.2 Hz", 5}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TReceiverCycle> Cycles;
    for (size_t I = 0; I < Log.size(); I += C.Every) {
      Cycles.push_back(Log[I]);
      Cycles.back().Seconds = C.Every;
    }
    TNavMakingWay Way;
    const std::vector<TFixSeen> Seen = FeedLog(Way, Cycles);
    ASSERT_GT(Seen.size(), 140u / C.Every);
    // 30 m at 5.7 kn: 10.2 s, and the fix that ends it.
    size_t First = 0;
    while (First < Seen.size() && !Seen[First].Along) ++First;
    ASSERT_LT(First, Seen.size());
    EXPECT_LE(Seen[First].Clock - Seen.front().Clock, 10.3 + C.Every + 1);
    size_t Along = 0;
    for (size_t I = First; I < Seen.size(); ++I) {
      Along += Seen[I].Along;
      if (Seen[I].Way) {
        EXPECT_LT(std::abs(std::remainder(*Seen[I].Way - 232 * Rad, 2 * Pi)), 5 * Rad) << I;
      }
    }
    EXPECT_GE(Along, (Seen.size() - First) * 98 / 100);
  }
}

// A boat at one to six knots in a seaway: the hull yaws ±15° over 8 s, the antenna rolls at up to
// 0.3 m/s across the course over 5 s, the positions wander by 3 m over a minute. At one knot its
// courses swing by up to 45° from second to second about the one it holds; it makes way from its
// first 30 m on, at 5, 1 and 0.2 fixes a second.
TEST(TNavMakingWay, ASlowPassageInASeawayMakesWayAtAnyFixRate) {
  struct Case {
    double Knots, Hertz;
  };
  const Case Cases[] = {{1, 5}, {2, 5}, {6, 5}, {1, 1}, {2, 1}, {6, 1}, {1, 0.2}, {2, 0.2}, {6, 0.2}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Knots) + " kn at " + std::to_string(C.Hertz) + " Hz");
    const TGeoPoint Start{52 * Rad, 5 * Rad};
    const double Course = 40 * Rad, Step = 1 / C.Hertz;
    double North = 0, East = 0, Widest = 0;
    TNavMakingWay Way;
    std::optional<double> First;
    int After = 0, AlongAfter = 0;
    for (double T = 0; T < 300; T += Step) {
      const double Heading = Course + 15 * Rad * std::sin(2 * Pi * T / 8);
      const double Roll = 0.3 * std::sin(2 * Pi * T / 5);
      const double VN = C.Knots * Knot * std::cos(Heading) - Roll * std::sin(Heading);
      const double VE = C.Knots * Knot * std::sin(Heading) + Roll * std::cos(Heading);
      North += VN * Step;
      East += VE * Step;
      const double WanderN = 2 * std::cos(2 * Pi * T / 61) + std::sin(2 * Pi * T / 17 + 2);
      const double WanderE = 2 * std::sin(2 * Pi * T / 47) + std::sin(2 * Pi * T / 13 + 1);
      const double N = North + WanderN, E = East + WanderE;
      const std::optional<TGeoDirect> P = GeodesicDirect(Start, std::atan2(E, N), std::hypot(N, E));
      ASSERT_TRUE(P);
      const double Moving = std::atan2(VE, VN);
      Widest = std::max(Widest, std::abs(std::remainder(Moving - Course, 2 * Pi)));
      Way.AddFix(P->Position, T, 45444.5 + T / SecondsPerDay, std::hypot(VN, VE), Moving);
      const bool Along = Way.Along(Moving);
      if (Along && !First) First = T;
      if (First) {
        ++After;
        AlongAfter += Along;
      }
    }
    ASSERT_TRUE(First);
    EXPECT_LE(*First, 30 / (C.Knots * Knot) * 1.25 + Step) << "about 30 m sailed";
    EXPECT_GE(AlongAfter, After * 95 / 100);
    if (C.Knots == 1 && C.Hertz >= 1) {
      EXPECT_GT(Widest, 40 * Rad) << "courses that swing";
    }
  }
}

// A course given before any position, or with one fix only, stands for no bow.
TEST(TNavMakingWay, ACourseWithoutPositionsIsNoWay) {
  TNavMakingWay Way;
  EXPECT_FALSE(Way.Along(0));
  Way.AddFix({52 * Rad, 5 * Rad}, 0, std::nullopt, 3.0, 0.0);
  EXPECT_FALSE(Way.Way());
  EXPECT_FALSE(Way.Along(0));
}

// A passage at 3 m/s: Sail gives its fixes of the seconds [From, To), one a second, on the program's
// clock and the receiver's, each shifted by its offset.
struct TPassage {
  TGeoPoint Start{52 * Rad, 5 * Rad};
  double Course = 0;
  double Speed = 3;
  void Sail(TNavMakingWay& Way, double From, double To, double ClockOffset = 0, double TimeOffset = 0) const {
    for (double T = From; T < To; T += 1) {
      const std::optional<TGeoDirect> P = GeodesicDirect(Start, Course, Speed * T);
      Way.AddFix(P->Position, T + ClockOffset, 45444.5 + (T + TimeOffset) / SecondsPerDay, Speed, Course);
    }
  }
};

// Through a lost fix the passage goes on: the first fix back, where the boat went on sailing,
// makes way again at once; after a loss longer than the look back (or a jump, or a replay that
// starts again) 30 m are sailed anew. A turn is no way until the new course has been held for 30 m.
TEST(TNavMakingWay, TheWayAfterALostFixAReplayAndATurn) {
  const TPassage Passage;
  {
    SCOPED_TRACE("a short loss");
    TNavMakingWay Way;
    Passage.Sail(Way, 0, 20);
    EXPECT_TRUE(Way.Along(0));
    Passage.Sail(Way, 50, 51);
    EXPECT_TRUE(Way.Along(0)) << "the first fix back";
  }
  {
    SCOPED_TRACE("a loss longer than the look back");
    TNavMakingWay Way;
    Passage.Sail(Way, 0, 20);
    Passage.Sail(Way, 20 + NavWayLookBack + 1, 20 + NavWayLookBack + 2);
    EXPECT_FALSE(Way.Along(0));
    Passage.Sail(Way, 20 + NavWayLookBack + 2, 20 + NavWayLookBack + 13);
    EXPECT_TRUE(Way.Along(0)) << "30 m on";
  }
  {
    SCOPED_TRACE("a replay from its start");
    TNavMakingWay Way;
    Passage.Sail(Way, 0, 20);
    // The receiver's clock runs back 20 s; the program's runs on.
    Passage.Sail(Way, 0, 5, 20, 0);
    EXPECT_FALSE(Way.Along(0));
    Passage.Sail(Way, 5, 12, 20, 0);
    EXPECT_TRUE(Way.Along(0));
  }
  {
    SCOPED_TRACE("the fixes of one cycle are one fix");
    TNavMakingWay Way;
    // GGA without a speed, then RMC with it, of every second: the speed is the second's, not half of it.
    for (double T = 0; T < 20; T += 1) {
      const TGeoPoint P = GeodesicDirect(Passage.Start, 0, 3 * T)->Position;
      Way.AddFix(P, T, 45444.5 + T / SecondsPerDay, std::nullopt, std::nullopt);
      Way.AddFix(P, T, 45444.5 + T / SecondsPerDay, 3.0, 0.0);
    }
    EXPECT_TRUE(Way.Along(0));
  }
  {
    SCOPED_TRACE("a turn of 90°");
    TNavMakingWay Way;
    Passage.Sail(Way, 0, 30);
    const TGeoPoint Corner = GeodesicDirect(Passage.Start, 0, 3 * 29)->Position;
    TPassage East{Corner, 90 * Rad, 3};
    int Until = 0;
    for (double T = 1; T < 30; T += 1) {
      const std::optional<TGeoDirect> P = GeodesicDirect(Corner, East.Course, 3 * T);
      Way.AddFix(P->Position, 29 + T, 45444.5 + (29 + T) / SecondsPerDay, 3.0, East.Course);
      if (!Way.Along(East.Course)) Until = static_cast<int>(T);
    }
    EXPECT_GE(Until, 5) << "no way while turning";
    EXPECT_LE(Until, 15) << "30 m and the seconds of the old course averaged in";
    EXPECT_TRUE(Way.Along(East.Course));
    EXPECT_FALSE(Way.Along(0));
  }
}

}  // namespace
