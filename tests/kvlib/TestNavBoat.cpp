#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/nav/KvNavAISTargets.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "NavBoatTestSupport.h"
#include "support/ReceiverLogs.h"
#include "support/TestSupport.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Rad = Pi / 180.0;

double AngleDiff(double A, double B) { return std::abs(std::remainder(A - B, 2 * Pi)); }

TNavMsgReading Fix(double LatDeg, double LonDeg) {
  TNavMsgReading R;
  std::strcpy(R.Sentence, "GGA");
  R.Position = TGeoPoint{LatDeg * Rad, LonDeg * Rad};
  return R;
}

// A boat with its callbacks counted, and a clock that ticks it.
class TNavBoatTest : public ::testing::Test, protected TBoatClock {
 protected:
  TNavBoatTest() : TBoatClock(FBoat) {
    TNavBoatCallbacks Callbacks;
    Callbacks.CommunicationOpened = [](void* Data) { ++static_cast<TNavBoatTest*>(Data)->FOpened; };
    Callbacks.CommunicationOpenedData = this;
    Callbacks.DataReceived = [](void* Data, INavMsgInstrument*) { ++static_cast<TNavBoatTest*>(Data)->FReceived; };
    Callbacks.DataReceivedData = this;
    Callbacks.MissingData = [](void* Data, INavMsgInstrument*, int32_t Kind) {
      static_cast<TNavBoatTest*>(Data)->FMissing.push_back(Kind);
    };
    Callbacks.MissingDataData = this;
    // As the program does: a jump gets a track of its own.
    Callbacks.PositionJumped = [](void* Data) {
      auto* Test = static_cast<TNavBoatTest*>(Data);
      ++Test->FJumps;
      if (!Test->FBoat->HasTrack()) return;
      Test->FTracks.emplace_back(NavTrackCreate1(NavTrackKindPlain));
      Test->FBoat->SetTrack(Test->FTracks.back().get());
    };
    Callbacks.PositionJumpedData = this;
    FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, FGRIB.get(), nullptr, 0, 5, Callbacks));
  }

  // Ticks every Step seconds for Seconds, feeding Each before every tick when given; returns the
  // OR of the flags.
  uint32_t Run(double Seconds, double Step = 0.5, const TNavMsgReading* Each = nullptr) {
    uint32_t All = 0;
    for (double T = 0; T < Seconds - 1e-9; T += Step) {
      if (Each) Feed(*Each);
      All |= Tick(Step);
    }
    return All;
  }
  INavData* Data() const { return FBoat->GetNavData(); }

  TKvPtr<IGRIBManager> FGRIB{GRIBManagerCreate(7)};
  TKvPtr<INavBoat> FBoat;
  int FOpened = 0;
  int FReceived = 0;
  int FJumps = 0;
  std::vector<TKvPtr<INavTrack>> FTracks;
  std::vector<int32_t> FMissing;
};

TEST_F(TNavBoatTest, ReadingsMoveTheBoatAndCountTheDistance) {
  TGeoPoint P;
  EXPECT_FALSE(FBoat->GetPosition(P));
  EXPECT_FALSE(FBoat->IsPositionValid());
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  EXPECT_EQ(FOpened, 1);
  EXPECT_EQ(FBoat->GetCommunicationState(), NavCommActive);
  EXPECT_FALSE(FBoat->IsSimulation());
  Tick(1);

  TNavMsgReading R = Fix(52.0, 4.0);
  R.SOG = 3.0;
  R.COG = 10 * Rad;
  Feed(R);
  ASSERT_TRUE(FBoat->GetPosition(P));
  EXPECT_EQ(P, (TGeoPoint{52.0 * Rad, 4.0 * Rad}));
  EXPECT_TRUE(FBoat->IsPositionValid());
  EXPECT_TRUE(FBoat->HasData(NavDataPosition | NavDataVelocity));
  EXPECT_DOUBLE_EQ(Data()->GetSOG(), 3.0);
  EXPECT_DOUBLE_EQ(Data()->GetCOG(), 10 * Rad);
  EXPECT_EQ(FBoat->GetDOG(), 0.0);
  EXPECT_TRUE(Tick(1) & (NavChangePosition | NavChangeValues));

  // One minute of latitude further north, two minutes later: one geodesic step counted; a metre
  // of jitter is not.
  Tick(60);
  Tick(60);
  Feed(Fix(52.0 + 1.0 / 60, 4.0));
  const double Step = DistAlongGreatCircle({52.0 * Rad, 4.0 * Rad}, {(52.0 + 1.0 / 60) * Rad, 4.0 * Rad});
  EXPECT_NEAR(FBoat->GetDOG(), Step, 1e-6);
  EXPECT_NEAR(Step, 1853.0, 2.0);
  Feed(Fix(52.0 + 1.0 / 60 + 1e-5, 4.0));
  EXPECT_NEAR(FBoat->GetDOG(), Step, 1e-6);
}

TEST_F(TNavBoatTest, AISMessagesBecomeTargetsMeasuredAgainstTheBoatNeverItsOwnMotion) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Tick(1);
  TNavMsgReading R = Fix(52.0, 4.0);
  R.SOG = 3.0;
  R.COG = 0;
  Feed(R);
  // A target a mile east and a mile ahead, sailing west at the boat's speed: they meet.
  TAISMessage M;
  M.Type = 1;
  M.MMSI = 244123456;
  M.NavStatus = 0;
  M.Position = TGeoPoint{(52.0 + 1.0 / 60) * Rad, (4.0 + 1.0 / 60 / std::cos(52.0 * Rad)) * Rad};
  M.SOG = 3.0;
  M.COG = 270 * Rad;
  TNavMsgReading AIS;
  AIS.InstrumentType = NavMsgAIS;
  AIS.AIS = &M;
  Feed(AIS);
  EXPECT_DOUBLE_EQ(Data()->GetSOG(), 3.0);
  EXPECT_DOUBLE_EQ(Data()->GetCOG(), 0.0);
  Tick(1);
  const TAISTarget* T = FBoat->GetAISTargets()->Find(244123456);
  ASSERT_NE(T, nullptr);
  ASSERT_TRUE(T->CPA && T->TCPA);
  // Each sails its mile at three metres a second (one second of it has passed).
  EXPECT_LT(*T->CPA, 20);
  EXPECT_NEAR(*T->TCPA, 1852.0 / 3 - 1, 5);
  EXPECT_TRUE(T->Dangerous);
}

TEST_F(TNavBoatTest, ReadingsWhileClosedOrSimulatingAreIgnored) {
  Feed(Fix(52, 4));
  TGeoPoint P;
  EXPECT_FALSE(FBoat->GetPosition(P));
  FBoat->SetPosition(10 * Rad, 20 * Rad);
  ASSERT_TRUE(FBoat->OpenCommunication(true));
  Feed(Fix(52, 4));
  ASSERT_TRUE(FBoat->GetPosition(P));
  EXPECT_EQ(P, (TGeoPoint{10 * Rad, 20 * Rad}));
}

TEST_F(TNavBoatTest, LossIsReportedAsLossNeverAsZero) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Feed(Fix(52, 4));
  Tick(1);

  TNavMsgReading Lost;
  std::strcpy(Lost.Sentence, "RMC");
  Lost.PositionLost = true;
  Feed(Lost);
  EXPECT_FALSE(FBoat->IsPositionValid());
  TGeoPoint P;
  EXPECT_FALSE(FBoat->GetPosition(P));
  ASSERT_TRUE(FBoat->GetLastPosition(P));  // the last known one stays for storing and drawing
  EXPECT_EQ(P, (TGeoPoint{52 * Rad, 4 * Rad}));
  double D = 0;
  EXPECT_FALSE(FBoat->GetAnchorDistance(D));
  TNavLogData Log;
  FBoat->GetLogData(Log);
  EXPECT_FALSE(Log.HasPosition);
  const uint32_t C = Tick(1);
  EXPECT_TRUE(C & NavChangeFixLost);
  EXPECT_FALSE(C & NavChangeFixRestored);
  EXPECT_TRUE(C & NavChangeState);  // stored at once, whatever the persist interval

  Feed(Fix(52.001, 4));
  EXPECT_TRUE(FBoat->IsPositionValid());
  EXPECT_TRUE(Tick(1) & NavChangeFixRestored);
  // Jumping from the last known position to the new one after a loss is still sailed distance.
  EXPECT_GT(FBoat->GetDOG(), 100.0);

  // Silence from the receiver: the fix times out.
  EXPECT_FALSE(Run(NavBoatFixTimeout - 2, 1) & NavChangeFixLost);
  EXPECT_TRUE(FBoat->IsPositionValid());
  EXPECT_TRUE(Run(3, 1) & NavChangeFixLost);
  EXPECT_FALSE(FBoat->IsPositionValid());
}

// An instrument of the boat's readings with its own time-out.
class TTimedInstrument final : public INavMsgInstrument {
 public:
  TTimedInstrument(int32_t Type, double Timeout) : FType(Type), FTimeout(Timeout) {}
  int32_t GetType() const override { return FType; }
  const KvString* GetName() const override { return &FName; }
  void SetName(KvStrView) override {}
  int32_t GetProtocol() const override { return NavMsgProtocolNMEA; }
  INavMsgDevice* GetDevice() const override { return nullptr; }
  double GetTimeout() const override { return FTimeout; }
  bool IsEnabled() const override { return true; }

 private:
  int32_t FType;
  double FTimeout;
  KvString FName;
};

// Each value read from an instrument lasts its instrument's time-out after the last reading: a
// receiver that stops sending wind must not leave the last wind on the panels.
TEST_F(TNavBoatTest, ValuesExpireAfterTheirInstrumentsTimeOut) {
  struct Case {
    const char* Name;
    int32_t Type;
    double Timeout;
    uint32_t Bits;
    void (*Fill)(TNavMsgReading&);
  };
  const Case Cases[] = {
      {"apparent wind", NavMsgWind, 3, NavDataWindRelative,
       [](TNavMsgReading& R) { R.Wind = TNavMsgWind{30 * Rad, 6, TNavMsgWindReference::Relative, false}; }},
      {"true wind", NavMsgWind, 3, NavDataWindTrue | NavDataLaylinePort,
       [](TNavMsgReading& R) { R.Wind = TNavMsgWind{30 * Rad, 6, TNavMsgWindReference::True, true}; }},
      {"depth", NavMsgSounder, 4, NavDataDepth, [](TNavMsgReading& R) { R.Depth = 12.5; }},
      {"SOG and COG", NavMsgGPS, 6, NavDataVelocity, [](TNavMsgReading& R) {
         R.SOG = 3;
         R.COG = 90 * Rad;
       }},
      {"heading", NavMsgCompass, 2, NavDataHeading, [](TNavMsgReading& R) { R.HeadingTrue = 10 * Rad; }},
      {"speed through the water", NavMsgLog, 5, NavDataRun, [](TNavMsgReading& R) { R.WaterSpeed = 2; }},
      {"position", NavMsgGPS, 7, NavDataPosition, [](TNavMsgReading& R) { R.Position = TGeoPoint{52 * Rad, 4 * Rad}; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    TTimedInstrument Instrument(C.Type, C.Timeout);
    TNavMsgReading R;
    R.Instrument = &Instrument;
    R.InstrumentType = C.Type;
    C.Fill(R);
    Feed(R);
    EXPECT_TRUE(FBoat->HasData(C.Bits));
    // Renewed on every second for three time-outs: it stays.
    for (int I = 0; I < 3 * C.Timeout; ++I) {
      Feed(R);
      Tick(1);
      ASSERT_TRUE(FBoat->HasData(C.Bits)) << I;
    }
    // Silent: it stays for the time-out, then it is gone, and the panels are told.
    uint32_t Changes = 0;
    for (int I = 0; I < C.Timeout; ++I) Changes |= Tick(1);
    EXPECT_TRUE(FBoat->HasData(C.Bits));
    Changes = Tick(1.5);
    EXPECT_FALSE(FBoat->HasData(C.Bits & ~(NavDataLaylinePort | NavDataLaylineStarboard)));
    EXPECT_FALSE(FBoat->HasData(C.Bits));
    EXPECT_TRUE(Changes & (NavChangeValues | NavChangePosition));
    FBoat->CloseCommunication();
    Tick(1);
  }
}

// The receiver says its fix is lost: speed and course over ground, and a current measured from
// them, are unknown from that reading on, not only once their time-out has passed. What the other
// instruments measure (heading, depth, speed through the water, wind) stays, as does a current set
// by hand; the true wind is made of the speed through the water from then on. With the fix the
// receiver's values come back.
TEST_F(TNavBoatTest, ALostFixEndsSpeedAndCourseAtOnceAndNothingElse) {
  struct Case {
    const char* Name;
    int32_t CurrentMode;
    bool CurrentStays;
  };
  const Case Cases[] = {
      {"current measured", NavInputCurrentMeasured, false},
      {"current set by hand", NavInputCurrentManual, true},
  };
  // Time-outs far beyond the test's ticks: nothing here ages out.
  TTimedInstrument Receiver(NavMsgGPS, 60), Compass(NavMsgCompass, 60), Sounder(NavMsgSounder, 60),
      Log(NavMsgLog, 60), Anemometer(NavMsgWind, 60);
  const auto From = [](TTimedInstrument& Instrument, int32_t Type) {
    TNavMsgReading R;
    R.Instrument = &Instrument;
    R.InstrumentType = Type;
    return R;
  };
  TNavMsgReading FixR = From(Receiver, NavMsgGPS);
  std::strcpy(FixR.Sentence, "RMC");
  FixR.Position = TGeoPoint{52 * Rad, 4 * Rad};
  FixR.SOG = 3;
  FixR.COG = 90 * Rad;
  TNavMsgReading Lost = From(Receiver, NavMsgGPS);
  std::strcpy(Lost.Sentence, "RMC");
  Lost.PositionLost = true;
  Lost.FixQuality = 0;
  TNavMsgReading Heading = From(Compass, NavMsgCompass);
  Heading.HeadingTrue = 80 * Rad;
  TNavMsgReading Depth = From(Sounder, NavMsgSounder);
  Depth.Depth = 12;
  TNavMsgReading Water = From(Log, NavMsgLog);
  Water.WaterSpeed = 2.5;
  TNavMsgReading Wind = From(Anemometer, NavMsgWind);
  Wind.Wind = TNavMsgWind{30 * Rad, 6, TNavMsgWindReference::Relative, false};
  const uint32_t Others = NavDataHeading | NavDataDepth | NavDataRun | NavDataWindTrue;

  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    FBoat->SetInputModeCurrent(C.CurrentMode);
    if (C.CurrentMode == NavInputCurrentManual) Data()->SetCurrent({0.5, Pi});
    for (const TNavMsgReading* R : {&FixR, &Heading, &Depth, &Water, &Wind}) Feed(*R);
    Tick(1);
    ASSERT_TRUE(FBoat->HasData(NavDataPosition | NavDataVelocity | NavDataCurrent | Others));
    const TNavVector WindBefore = Data()->GetWindTrue();
    const TNavVector CurrentBefore = Data()->GetCurrent();

    Feed(Lost);
    EXPECT_FALSE(FBoat->HasData(NavDataPosition));
    EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
    EXPECT_EQ(FBoat->HasData(NavDataCurrent), C.CurrentStays);
    EXPECT_TRUE(FBoat->HasData(Others | NavDataWindRelative));
    EXPECT_NE(Data()->GetWindTrue(), WindBefore);
    // 6 m/s from 30° off a bow at 80°, sailing 2.5 m/s through the water along it.
    const double N = 6 * std::cos(290 * Rad) + 2.5 * std::cos(80 * Rad);
    const double E = 6 * std::sin(290 * Rad) + 2.5 * std::sin(80 * Rad);
    EXPECT_NEAR(Data()->GetWindTrue().Speed, std::hypot(N, E), 1e-9);
    EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction, std::atan2(E, N)), 1e-9);
    EXPECT_DOUBLE_EQ(Data()->GetHeadingTrue(), 80 * Rad);
    EXPECT_DOUBLE_EQ(Data()->GetDepth(), 12);
    TNavLogData LogData;
    FBoat->GetLogData(LogData);
    EXPECT_FALSE(LogData.HasSOG || LogData.HasCOG);
    // The panels hear of it on the next tick; the current is not made again of the old velocity.
    EXPECT_TRUE(Tick(0.5) & NavChangeValues);
    EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
    EXPECT_EQ(FBoat->HasData(NavDataCurrent), C.CurrentStays);
    if (C.CurrentStays) {
      EXPECT_EQ(Data()->GetCurrent(), CurrentBefore);
    }

    Feed(FixR);
    EXPECT_TRUE(FBoat->HasData(NavDataPosition | NavDataVelocity));
    EXPECT_DOUBLE_EQ(Data()->GetSOG(), 3);
    EXPECT_EQ(Data()->GetWindTrue(), WindBefore);
    Tick(1);
    EXPECT_TRUE(FBoat->HasData(NavDataCurrent | Others));
    FBoat->CloseCommunication();
    Tick(1);
  }
}

// gpsd's receiver logs: with the fix lost, receivers go on writing speed and course in sentences
// that look valid on their own (haicom-305N writes "$GPVTG,0.00,T,,,0.00,N,0.00,K,A" every second
// under RMC V and GGA quality 0). While the receiver's last fix sentence says it has no fix, no
// sentence gives the boat a speed or course; the first sentence of a fix gives them again.
TEST_F(TNavBoatTest, NoSpeedOrCourseWhileTheReceiverSaysItHasNoFix) {
  struct Case {
    const char* Name;
    std::vector<const char*> Loss;
    std::vector<const char*> Then;
  };
  const Case Cases[] = {
      {"haicom: VTG of mode A under RMC V and GGA 0",
       {"GPGGA,101501.000,,,,,0,00,,,M,,M,,0000", "GPRMC,101501.000,V,,,,,,,150624,,,N"},
       {"GPVTG,0.00,T,,,0.00,N,0.00,K,A"}},
      {"RMC V with a speed, and its mode A",
       {"GPRMC,101501.000,V,5222.2000,N,00453.4000,E,0.5,45.0,150624,,,A"},
       {"GPRMC,101502.000,V,5222.2000,N,00453.4000,E,0.5,45.0,150624,,,A", "GPVTG,45.0,T,,M,0.5,N,0.9,K,A"}},
      {"GGA quality 0 alone, then VTG without a mode",
       {"GPGGA,101501.00,,,,,0,00,99.99,,,,,,"},
       {"GPVTG,45.0,T,44.0,M,6.5,N,12.0,K", "GPVTG,45.0,T,44.0,M,6.5,N,12.0,K,A"}},
      {"GNS of no system, then the old VTG", {"GNGNS,101501.00,,,,,NN,00,,,,,,V"}, {"GPVTG,45.0,,6.5,12.0"}},
      {"GLL V, then VTG of mode D", {"GPGLL,,,,,101501.00,V,N"}, {"GPVTG,45.0,T,,M,6.5,N,12.0,K,D"}},
  };
  const std::vector<const char*> FixLines = {"GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A",
                                             "GPGGA,101500.00,5222.2000,N,00453.4000,E,1,08,0.9,2.0,M,47.0,M,,"};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    TNMEADecoder Decoder;
    const auto Send = [&](const std::vector<const char*>& Bodies) {
      for (const char* Body : Bodies) {
        TNavMsgReading R;
        ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
        Feed(R);
      }
    };
    Send(FixLines);
    ASSERT_TRUE(FBoat->HasData(NavDataVelocity));
    Send(C.Loss);
    EXPECT_FALSE(FBoat->HasData(NavDataPosition));
    for (int Second = 0; Second < 3; ++Second) {
      Send(C.Then);
      Tick(1);
      EXPECT_FALSE(FBoat->HasData(NavDataVelocity)) << "second " << Second;
      TNavLogData Log;
      FBoat->GetLogData(Log);
      EXPECT_FALSE(Log.HasSOG || Log.HasCOG);
    }
    // The fix is back, and what its sentences say of speed and course is taken again.
    Send(FixLines);
    ASSERT_TRUE(FBoat->HasData(NavDataPosition | NavDataVelocity));
    EXPECT_NEAR(Data()->GetSOG(), 6.5 * 1852 / 3600, 1e-9);
    Send({"GPVTG,90.0,T,,M,3.0,N,5.6,K,A"});
    EXPECT_NEAR(Data()->GetSOG(), 3.0 * 1852 / 3600, 1e-9);
    EXPECT_NEAR(Data()->GetCOG(), 90 * Rad, 1e-9);
    FBoat->CloseCommunication();
    Tick(1);
  }
}

// The wind sensor measures the apparent wind. It is known as it comes; the true wind is made of it
// only with a speed that is known: over the ground with a fix, else through the water with a log
// and a compass. A lost fix leaves no true wind of the speed it ended, and none at all on a boat
// without a log.
TEST_F(TNavBoatTest, ATrueWindOnlyFromASpeedThatIsKnown) {
  struct Case {
    const char* Name;
    bool Log;
    // The true wind's speed (m/s; < 0 none) and where it comes from (degrees) after the loss.
    double TrueSpeed, TrueFromDeg;
  };
  const Case Cases[] = {
      {"log and compass: through the water", true, 6 - 2.0, 90},
      {"no log: none", false, -1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    // Heading east at 3 m/s over the ground (2 m/s through the water), 6 m/s of apparent wind on
    // the bow; without a compass the course is the bow's once the fixes show the boat making way.
    TGeoPoint At{52 * Rad, 4 * Rad};
    const auto FixR = [&] {
      TNavMsgReading R;
      std::strcpy(R.Sentence, "GGA");
      R.Position = At;
      R.SOG = 3;
      R.COG = 90 * Rad;
      return R;
    };
    TNavMsgReading Lost;
    Lost.PositionLost = true;
    TNavMsgReading Instruments;
    Instruments.Wind = TNavMsgWind{0, 6, TNavMsgWindReference::Relative, false};
    if (C.Log) {
      Instruments.HeadingTrue = 90 * Rad;
      Instruments.WaterSpeed = 2;
    }
    const auto Sail = [&](int Seconds) {
      for (int I = 0; I < Seconds; ++I) {
        At = GeodesicDirect(At, 90 * Rad, 3)->Position;
        Feed(FixR());
        Feed(Instruments);
        Tick(1);
      }
    };
    Sail(15);
    ASSERT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataWindRelative | NavDataLaylinePort));
    EXPECT_NEAR(Data()->GetWindTrue().Speed, 3, 1e-9) << "over the ground while there is a fix";

    Feed(Lost);
    Feed(Instruments);
    ASSERT_TRUE(FBoat->HasData(NavDataWindRelative));
    const TNavVector Relative = Data()->GetWindRelative();
    EXPECT_NEAR(Relative.Speed, 6, 1e-9);
    EXPECT_LT(AngleDiff(Relative.Direction - Data()->GetHeadingTrue() + Pi, 0), 1e-9) << "on the bow";
    EXPECT_EQ(FBoat->HasData(NavDataWindTrue), C.TrueSpeed >= 0);
    EXPECT_EQ(FBoat->HasData(NavDataLaylinePort), C.TrueSpeed >= 0);
    TNavLogData Log;
    FBoat->GetLogData(Log);
    EXPECT_TRUE(Log.HasWindRel);
    EXPECT_NEAR(Log.WindRelSpeed, 6, 1e-9);
    EXPECT_EQ(Log.HasWindAbs, C.TrueSpeed >= 0);
    if (C.TrueSpeed >= 0) {
      EXPECT_NEAR(Data()->GetWindTrue().Speed, C.TrueSpeed, 1e-9);
      EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, C.TrueFromDeg * Rad), 1e-9);
      EXPECT_NEAR(Log.WindAbsSpeed, C.TrueSpeed, 1e-9);
    }
    // The fix is back where the boat sailed on: over the ground again, at once.
    Sail(1);
    EXPECT_TRUE(FBoat->HasData(NavDataWindTrue));
    EXPECT_NEAR(Data()->GetWindTrue().Speed, 3, 1e-9);
    FBoat->CloseCommunication();
    Tick(1);
  }
}

// While communication is closed nothing measures: speed and course are not shown as live; a wind
// the sailor set by hand is no reading and stays.
TEST_F(TNavBoatTest, ClosingCommunicationEndsTheMeasuredValuesButNotTheOnesSetByHand) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNavMsgReading R = Fix(52, 4);
  R.SOG = 3;
  R.COG = 0;
  R.Depth = 8;
  Feed(R);
  Tick(1);
  ASSERT_TRUE(FBoat->HasData(NavDataVelocity | NavDataDepth | NavDataPosition));
  Data()->SetWindTrue({5, Pi});
  FBoat->CloseCommunication();
  EXPECT_TRUE(Tick(1) & NavChangeValues);
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
  EXPECT_FALSE(FBoat->HasData(NavDataDepth));
  EXPECT_TRUE(FBoat->HasData(NavDataWindTrue));
  // The wind set by hand does not expire while the receiver talks either.
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Run(60, 1, &R);
  EXPECT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataVelocity));
}

// From the simulator to the receiver: the simulator's last place is no fix of the receiver, and the
// way from there to the receiver's first fix was never sailed.
TEST_F(TNavBoatTest, DistanceSailedDoesNotJumpFromTheSimulatorToTheReceiver) {
  FBoat->SetPosition(-33.85 * Rad, 151.25 * Rad);
  FBoat->GetSimulator()->SetThrottle(1);
  FBoat->GetSimulator()->SetMaxSpeed(5);
  ASSERT_TRUE(FBoat->OpenCommunication(true));
  Run(20, 0.5);
  const double Simulated = FBoat->GetDOG();
  EXPECT_GT(Simulated, 50.0);
  FBoat->CloseCommunication();
  Tick(1);
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  EXPECT_FALSE(FBoat->IsPositionValid());
  Tick(1);
  Feed(Fix(52, 4));
  Tick(60);
  Feed(Fix(52 + 1.0 / 60, 4));
  Tick(1);
  EXPECT_NEAR(FBoat->GetDOG() - Simulated, 1853.0, 2.0);
}

// Fixes that no boat could have sailed between in the time they came apart (another receiver on
// the port, a replayed log from elsewhere) add nothing to the log and start a new track; the
// fastest real passages, and one across hours without a fix, still count whole.
TEST_F(TNavBoatTest, AJumpNoBoatCanSailIsNoPassage) {
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  FBoat->SetTrack(Track.get());
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Tick(1);
  const double Knot = 1852.0 / 3600;
  struct Case {
    const char* Name;
    double Knots;    // speed along the meridian 4° E, northwards
    double Seconds;  // between the fixes
    int Fixes;
  };
  const Case Passages[] = {
      {"a yacht at 7 knots, a fix every 2 seconds", 7, 2, 30},
      {"a fast ferry at 45 knots, a fix a second", 45, 1, 30},
      {"a racing boat at 150 knots, a fix every 10 seconds", 150, 10, 10},
      {"an hour without a fix at 30 knots", 30, 3600, 2},
  };
  double Lat = 52.0;
  Feed(Fix(Lat, 4));
  for (const Case& C : Passages) {
    SCOPED_TRACE(C.Name);
    const double Before = FBoat->GetDOG();
    double Sailed = 0;
    for (int I = 1; I < C.Fixes; ++I) {
      Tick(C.Seconds);
      const double Next = Lat + C.Knots * Knot * C.Seconds / 1852.0 / 60.0;
      Sailed += DistAlongGreatCircle({Lat * Rad, 4 * Rad}, {Next * Rad, 4 * Rad});
      Lat = Next;
      Feed(Fix(Lat, 4));
    }
    EXPECT_NEAR(FBoat->GetDOG() - Before, Sailed, 1e-6 * Sailed + 1e-9);
    EXPECT_EQ(FJumps, 0);
  }
  const int32_t Recorded = Track->GetPointCount();
  ASSERT_GT(Recorded, 30);

  // The same port a minute later with a log from off Sydney, 3,400 nm away... and back again.
  const double Log = FBoat->GetDOG();
  Tick(60);
  Feed(Fix(-33.85, 151.25));
  EXPECT_EQ(FBoat->GetDOG(), Log);
  EXPECT_EQ(FJumps, 1);
  ASSERT_EQ(FTracks.size(), 1u);
  EXPECT_EQ(Track->GetPointCount(), Recorded) << "the jump is not drawn in the track before it";
  TNavTrackPoint First;
  ASSERT_TRUE(FTracks[0]->GetPoint(0, First));
  EXPECT_EQ(First.Latitude, std::lround(-33.85 * Rad * NavTrackAngleScale)) << "the new track starts at the new fix";
  // Sailing on from there counts again.
  Tick(1);
  Feed(Fix(-33.85 + 0.001, 151.25));
  EXPECT_NEAR(FBoat->GetDOG() - Log, DistAlongGreatCircle({-33.85 * Rad, 151.25 * Rad}, {-33.849 * Rad, 151.25 * Rad}),
              1e-6);
  // A single wild fix 20 nm off and then the true place again: two jumps, nothing counted.
  const double Sailed = FBoat->GetDOG();
  Tick(1);
  Feed(Fix(-33.849 + 20.0 / 60, 151.25));
  Tick(1);
  Feed(Fix(-33.849, 151.25));
  EXPECT_EQ(FBoat->GetDOG(), Sailed);
  EXPECT_EQ(FJumps, 3);
  FBoat->SetTrack(nullptr);
}

// u-blox, Telit and Quectel receivers leave the course out at low speed ("$GNRMC,...,0.025,,...",
// "$GNVTG,,T,,M,0.025,N,..."). With a fix such a speed is the boat's all the same: shown, logged,
// and with the compass's heading for its direction (it hardly matters at such speeds) it makes
// the true wind of the wind sensor's apparent one, with its laylines. Without a fix it is no
// speed, and the true wind goes with it on a boat without a log.
TEST_F(TNavBoatTest, ASpeedWithoutACourseGivesTheTrueWindAtRest) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNMEADecoder Decoder;
  const auto Send = [&](const std::vector<const char*>& Bodies) {
    for (const char* Body : Bodies) {
      TNavMsgReading R;
      ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
      Feed(R);
    }
  };
  // At anchor heading 200°, 0.1 kn over the ground, 12 kn of apparent wind 30° off the starboard bow.
  const std::vector<const char*> Second = {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.100,,120419,,,A,V",
                                           "GNVTG,,T,,M,0.100,N,0.185,K,A",
                                           "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,",
                                           "HCHDT,200.0,T", "WIMWV,30.0,R,12.0,N,A"};
  const double Knot = 1852.0 / 3600;
  for (int I = 0; I < 3; ++I) {
    Send(Second);
    Tick(1);
  }
  ASSERT_TRUE(FBoat->HasData(NavDataPosition | NavDataSpeed | NavDataHeading));
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity)) << "no course";
  EXPECT_NEAR(Data()->GetSOG(), 0.1 * Knot, 1e-9);
  ASSERT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataWindRelative | NavDataLaylinePort | NavDataLaylineStarboard));
  // The boat moves ahead at 0.1 kn: the true wind is the apparent one less that, the sailor's
  // TWS = sqrt(AWS² + BS² - 2 AWS BS cos AWA), from the heading plus TWA.
  const double AWS = 12 * Knot, BS = 0.1 * Knot, AWA = 30 * Rad;
  const double TWS = std::sqrt(AWS * AWS + BS * BS - 2 * AWS * BS * std::cos(AWA));
  const double TWA = std::acos((AWS * std::cos(AWA) - BS) / TWS);
  EXPECT_NEAR(Data()->GetWindTrue().Speed, TWS, 1e-9);
  EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, 200 * Rad + TWA), 1e-9);
  TNavLogData Log;
  FBoat->GetLogData(Log);
  EXPECT_TRUE(Log.HasSOG);
  EXPECT_NEAR(Log.SOG, 0.1 * Knot, 1e-9);
  EXPECT_FALSE(Log.HasCOG);
  EXPECT_TRUE(Log.HasWindAbs);
  EXPECT_NEAR(Log.WindAbsSpeed, TWS, 1e-9);

  // The fix is lost: the receiver's speed is none, and so is the true wind of this boat without a log.
  Send({"GNRMC,003957.00,V,,,,,0.100,,120419,,,N,V", "GNVTG,,T,,M,0.100,N,0.185,K,A", "HCHDT,200.0,T",
        "WIMWV,30.0,R,12.0,N,A"});
  Tick(1);
  EXPECT_FALSE(FBoat->HasData(NavDataSpeed));
  EXPECT_FALSE(FBoat->HasData(NavDataWindTrue));
  EXPECT_TRUE(FBoat->HasData(NavDataWindRelative));
  FBoat->GetLogData(Log);
  EXPECT_FALSE(Log.HasSOG || Log.HasWindAbs);
  // Back, and the speed without a course counts again.
  Send(Second);
  Tick(1);
  EXPECT_TRUE(FBoat->HasData(NavDataSpeed | NavDataWindTrue));
  // No speed heard for the receiver's time-out: gone like any reading.
  for (int I = 0; I < 12; ++I) {
    Send({"HCHDT,200.0,T", "WIMWV,30.0,R,12.0,N,A"});
    Tick(1);
  }
  EXPECT_FALSE(FBoat->HasData(NavDataSpeed));
  EXPECT_FALSE(FBoat->HasData(NavDataWindTrue));
}

// The apparent wind is measured off the bow: the true wind is made of it only where the bow's
// direction is known, from a compass that still speaks or from the course of a boat making way.
// At rest without a compass (a common small-boat set-up: a receiver and a wind sensor), or after
// the compass fell silent, the true wind is unknown, whatever speed the receiver gives: no laylines,
// nothing in the logbook, the apparent wind shown and logged as measured. A true wind off the bow
// (MWV T) needs the heading as well.
TEST_F(TNavBoatTest, TheTrueWindAtRestNeedsAKnownHeading) {
  const char* Anchored[] = {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.100,,120419,,,A,V",
                            "GNVTG,,T,,M,0.100,N,0.185,K,A",
                            "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,"};
  // 0.15 kn with a course: below the speed whose course tells where the bow points.
  const char* Drifting[] = {"GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.150,90.0,120419,,,A,V",
                            "GNVTG,90.0,T,,M,0.150,N,0.278,K,A",
                            "GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,"};
  // 5 kn on 200°, the fixes moving on: the course is the bow's from the first 30 m on (12 s).
  TPassageSentences Sailing;
  Sailing.From = {-(45 + 52.65403 / 60) * Rad, (170 + 30.00668 / 60) * Rad};
  Sailing.CourseDeg = 200;
  Sailing.Knots = 5;
  Sailing.StartSeconds = 39 * 60 + 56;
  Sailing.Talker = "GN";
  Sailing.Date = "120419";
  const char* Apparent = "WIMWV,30.0,R,12.0,N,A";
  const char* TrueOffTheBow = "WIMWV,30.0,T,12.0,N,A";
  const double Knot = 1852.0 / 3600;
  // The sailor's TWS = sqrt(AWS² + BS² - 2 AWS BS cos AWA), from the heading plus TWA, of 12 kn
  // of apparent wind 30° off the starboard bow with the boat at BS knots on 200°.
  const auto TrueFrom = [&](double BSKnots) {
    const double AWS = 12 * Knot, BS = BSKnots * Knot, AWA = 30 * Rad;
    const double TWS = std::sqrt(AWS * AWS + BS * BS - 2 * AWS * BS * std::cos(AWA));
    return 200 * Rad + std::acos((AWS * std::cos(AWA) - BS) / TWS);
  };
  struct Case {
    const char* Name;
    // The receiver's sentences at rest; none: sailing.
    const char* const* Receiver;
    const char* Wind;
    // A compass on 200° for the first 3 s; for all 15 s when it stays.
    bool Compass, CompassStays;
    bool TrueKnown, RelativeKnown;
    double TrueFromRad;
  };
  const Case Cases[] = {
      {"at rest without a compass", Anchored, Apparent, false, false, false, true, 0},
      {"at rest with a compass that timed out", Anchored, Apparent, true, false, false, true, 0},
      {"at rest with a compass", Anchored, Apparent, true, true, true, true, TrueFrom(0.1)},
      {"drifting below the course's speed without a compass", Drifting, Apparent, false, false, false, true, 0},
      {"making way without a compass: the course is the heading", nullptr, Apparent, false, false, true, true,
       TrueFrom(5)},
      {"a true wind off the bow at rest without a compass", Anchored, TrueOffTheBow, false, false, false, false, 0},
      {"a true wind off the bow at rest with a compass", Anchored, TrueOffTheBow, true, true, true, true, 230 * Rad},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    TNMEADecoder Decoder;
    int Seconds = 0;
    const auto Second = [&](bool Compass) {
      std::vector<std::string> Bodies =
          C.Receiver ? std::vector<std::string>(C.Receiver, C.Receiver + 3) : Sailing.At(Seconds++);
      if (Compass) Bodies.push_back("HCHDT,200.0,T");
      Bodies.push_back(C.Wind);
      for (const std::string& Body : Bodies) {
        TNavMsgReading R;
        ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
        Feed(R);
      }
      Tick(1);
    };
    for (int I = 0; I < 3; ++I) Second(C.Compass);
    if (C.Compass && C.Wind == Apparent) {
      ASSERT_TRUE(FBoat->HasData(NavDataWindTrue)) << "with the compass";
      EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, TrueFrom(0.1)), 1e-9);
    }
    for (int I = 0; I < 12; ++I) Second(C.CompassStays);
    ASSERT_TRUE(FBoat->HasData(NavDataPosition | NavDataSpeed));
    EXPECT_EQ(FBoat->HasData(NavDataHeading), C.CompassStays);
    EXPECT_EQ(FBoat->HasData(NavDataWindTrue), C.TrueKnown);
    EXPECT_EQ(FBoat->HasData(NavDataLaylinePort), C.TrueKnown);
    EXPECT_EQ(FBoat->HasData(NavDataLaylineStarboard), C.TrueKnown);
    EXPECT_EQ(FBoat->HasData(NavDataWindRelative), C.RelativeKnown);
    TNavLogData Log;
    FBoat->GetLogData(Log);
    EXPECT_EQ(Log.HasWindAbs, C.TrueKnown);
    EXPECT_EQ(Log.HasWindRel, C.RelativeKnown);
    if (C.TrueKnown) {
      EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, C.TrueFromRad), 1e-9);
      EXPECT_LT(AngleDiff(Log.WindAbsDir, C.TrueFromRad), 1e-9);
    }
    if (C.RelativeKnown && C.Wind == Apparent) {
      // As the sensor measures it, whatever is known of the heading.
      EXPECT_NEAR(Log.WindRelSpeed, 12 * Knot, 1e-9);
      EXPECT_LT(AngleDiff(Log.WindRelDir, 30 * Rad), 1e-9);
    }
    FBoat->CloseCommunication();
  }

  // A true wind the sailor sets on that boat at rest without a compass is the boat's, laylines and
  // all; the wind off its bow is what is not known.
  FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNMEADecoder Decoder;
  for (const char* Body : Anchored) {
    TNavMsgReading R;
    ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
    Feed(R);
  }
  Tick(1);
  Data()->SetWindTrue({12 * Knot, 50 * Rad});
  EXPECT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataLaylinePort | NavDataLaylineStarboard));
  EXPECT_FALSE(FBoat->HasData(NavDataWindRelative));
  FBoat->CloseCommunication();
}

// True wind from the apparent wind, the heading and the boat's velocity, against the sailor's
// formulas TWS = sqrt(AWS² + BS² - 2 AWS BS cos AWA) and TWA = acos((AWS cos AWA - BS) / TWS).
TEST_F(TNavBoatTest, TrueWindFromRelativeWind) {
  struct Case {
    const char* Name;
    double HeadingDeg, SOG, AngleFromDeg, Speed;
    double TrueSpeed, TrueFromDeg;
  };
  const Case Cases[] = {
      {"close reach", 0, 5, 45, 10, 7.368129, 73.675},
      {"heading east", 90, 5, 45, 10, 7.368129, 163.675},
      {"head wind of the boat's own speed", 90, 6, 0, 6, 0, -1},
      {"from astern", 0, 5, 180, 2, 7, 180},
      {"port beam at rest", 200, 0, 270, 4, 4, 110},
  };
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNavMsgReading R = Fix(52, 4);
    R.SOG = C.SOG;
    R.COG = C.HeadingDeg * Rad;
    R.HeadingTrue = C.HeadingDeg * Rad;
    R.Wind = TNavMsgWind{C.AngleFromDeg * Rad, C.Speed, TNavMsgWindReference::Relative, false};
    Feed(R);
    ASSERT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataWindRelative | NavDataHeading));
    const TNavVector True = Data()->GetWindTrue();
    EXPECT_NEAR(True.Speed, C.TrueSpeed, 1e-5);
    if (C.TrueFromDeg >= 0) {
      EXPECT_LT(AngleDiff(True.Direction + Pi, C.TrueFromDeg * Rad), 1e-4);
    }
    // The relative wind read back gives the instrument's angle off the bow.
    const TNavVector Relative = Data()->GetWindRelative();
    EXPECT_NEAR(Relative.Speed, C.Speed, 1e-9);
    EXPECT_LT(AngleDiff(Relative.Direction - Data()->GetHeadingTrue() + Pi, C.AngleFromDeg * Rad), 1e-9);
  }
}

TEST_F(TNavBoatTest, TrueWindReadingsAndLaylines) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  EXPECT_FALSE(FBoat->HasData(NavDataLaylinePort));
  TNavMsgReading R = Fix(52, 4);
  R.SOG = 4;
  R.COG = 0;
  R.HeadingTrue = 0;
  // MWD: from north-east, 8 m/s.
  R.Wind = TNavMsgWind{45 * Rad, 8, TNavMsgWindReference::True, true};
  Feed(R);
  EXPECT_NEAR(Data()->GetWindTrue().Speed, 8, 1e-12);
  EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction, 225 * Rad), 1e-12);
  ASSERT_TRUE(FBoat->HasData(NavDataLaylinePort | NavDataLaylineStarboard));
  Data()->SetTackPort({1000, 40 * Rad});
  EXPECT_LT(AngleDiff(Data()->GetLaylinePort().Bearing, 85 * Rad), 1e-12);
  EXPECT_LT(AngleDiff(Data()->GetLaylineStarboard().Bearing, 0 * Rad), 1e-12);
  EXPECT_EQ(Data()->GetLaylinePort().Length, 1000);
  Data()->SetTackPort({-1, 0});  // refused
  EXPECT_EQ(Data()->GetTackPort(), (TNavTack{1000, 40 * Rad}));
}

// The stored state's wind, restored at start, is a wind to show but none the boat sails by now:
// laylines come with a wind of this session, from a reading or from the sailor.
TEST_F(TNavBoatTest, ARestoredWindGivesNoLaylines) {
  const auto Restore = [this] {
    TNavDataState S = Data()->GetState();
    S.WindTrue = {8, 225 * Rad};
    Data()->SetState(S);
  };
  const uint32_t Laylines = NavDataLaylinePort | NavDataLaylineStarboard;
  Restore();
  EXPECT_TRUE(FBoat->HasData(NavDataWindTrue));
  EXPECT_FALSE(FBoat->HasData(NavDataLaylinePort));
  EXPECT_FALSE(FBoat->HasData(NavDataLaylineStarboard));
  Data()->SetWindTrue({8, 225 * Rad});
  EXPECT_TRUE(FBoat->HasData(Laylines)) << "set by the sailor";
  Restore();
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Tick(1);
  EXPECT_FALSE(FBoat->HasData(NavDataLaylinePort)) << "communicating, nothing read yet";
  TNavMsgReading R = Fix(52, 4);
  R.Wind = TNavMsgWind{45 * Rad, 8, TNavMsgWindReference::True, true};
  Feed(R);
  EXPECT_TRUE(FBoat->HasData(Laylines)) << "read";
}

TEST_F(TNavBoatTest, MeasuredCurrentIsGroundLessWater) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNavMsgReading R = Fix(52, 4);
  R.SOG = 5;
  R.COG = 0;
  R.HeadingTrue = 0;
  R.WaterSpeed = 4;
  Feed(R);
  Tick(1);
  ASSERT_TRUE(FBoat->HasData(NavDataCurrent));
  EXPECT_NEAR(Data()->GetCurrent().Speed, 1, 1e-12);
  EXPECT_LT(AngleDiff(Data()->GetCurrent().Direction, 0), 1e-12);
  FBoat->SetInputModeCurrent(NavInputCurrentManual);
  Data()->SetCurrent({0.5, Pi});
  Tick(1);
  EXPECT_EQ(Data()->GetCurrent(), (TNavVector{0.5, Pi}));
}

TEST_F(TNavBoatTest, GRIBWindAndCurrentAtTheBoat) {
  int32_t Code = 0;
  IKvError* Error = nullptr;
  const QByteArray File = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
  ASSERT_GE(FGRIB->AddFile(std::string_view(File.constData(), File.size()), Code, 0, Error), 0);
  FBoat->SetInputModeWind(NavInputWindGRIB);
  FBoat->SetInputModeCurrent(NavInputCurrentGRIB);
  FBoat->SetPosition(52 * Rad, 1 * Rad);
  // The fixture's reference time 2023-11-14 00:00, forecast at +3 h; the time offset brings the
  // display time there.
  const TDateTime Forecast = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + 3.0 / 24;
  Tick(0.5, (Forecast - (FTime + 0.5 / SecondsPerDay)) * SecondsPerDay);
  TGRIBValue Expected;
  ASSERT_TRUE(FGRIB->GetValue(GRIBKindWind, 52 * Rad, 1 * Rad, Forecast, GRIBValueInterpolate, Expected));
  ASSERT_TRUE(FBoat->HasData(NavDataWindTrue));
  EXPECT_NEAR(Data()->GetWindTrue().Speed, std::hypot(Expected.X, Expected.Y), 1e-5);
  EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction, std::atan2(Expected.Y, Expected.X)), 1e-5);
  // The fixture's current at +3 h runs east at 0.5 m/s everywhere; the boat's current is where the
  // water goes, as the GRIB's.
  ASSERT_TRUE(FBoat->HasData(NavDataCurrent));
  EXPECT_NEAR(Data()->GetCurrent().Speed, 0.5, 1e-6);
  EXPECT_LT(AngleDiff(Data()->GetCurrent().Direction, Pi / 2), 1e-6);
  // Outside the forecast's grid there is no wind and no current.
  FBoat->SetPosition(-30 * Rad, 100 * Rad);
  Tick(0.5, (Forecast - (FTime + 0.5 / SecondsPerDay)) * SecondsPerDay);
  EXPECT_FALSE(FBoat->HasData(NavDataWindTrue));
  EXPECT_FALSE(FBoat->HasData(NavDataCurrent));
}

// The program stores the state when the flags say so: only while communicating, at most once per
// persist interval, once more after communication closed, and never merely because time passed.
TEST_F(TNavBoatTest, ChangeFlagsAskForStorageSparingly) {
  constexpr uint32_t Persist = NavChangeState | NavChangeDistance;
  // The user's edits are stored once, also while communication is closed.
  FBoat->SetPosition(52 * Rad, 4 * Rad);
  EXPECT_EQ(Tick(0.5) & Persist, NavChangeState);
  FBoat->SetDOG(100);
  EXPECT_EQ(Tick(0.5) & Persist, Persist);
  Data()->SetTackPort({2000, 0.6});
  EXPECT_EQ(Tick(0.5) & Persist, NavChangeState);
  EXPECT_FALSE(Run(30) & Persist);

  ASSERT_TRUE(FBoat->OpenCommunication(false));
  EXPECT_TRUE(Tick(0.5) & NavChangeCommunication);
  // The receiver repeats its fix every tick, unchanged but for the moves below.
  TNavMsgReading Here = Fix(52, 4);
  EXPECT_FALSE(Run(30, 0.5, &Here) & Persist);

  // The first change after a quiet while is asked for at once, the next one only a persist
  // interval later.
  Here = Fix(52.001, 4);
  EXPECT_EQ(Run(0.5, 0.5, &Here) & Persist, Persist);
  Here = Fix(52.002, 4);
  uint32_t C = Run(NavBoatPersistInterval - 2, 0.5, &Here);
  EXPECT_FALSE(C & Persist);
  C = Run(3, 0.5, &Here);
  EXPECT_EQ(C & Persist, Persist);
  EXPECT_FALSE(Run(30, 0.5, &Here) & Persist);  // nothing new since

  // Only values changed: the state, not the distances.
  Here.Depth = 12;
  EXPECT_EQ(Run(0.5, 0.5, &Here) & Persist, NavChangeState);
  EXPECT_FALSE(Run(30, 0.5, &Here) & Persist);

  // A change right before closing is asked for once after the close.
  Feed(Fix(52.003, 4));
  FBoat->CloseCommunication();
  C = Tick(0.5);
  EXPECT_EQ(C & Persist, Persist);
  EXPECT_TRUE(C & NavChangeCommunication);
  EXPECT_FALSE(Run(30) & Persist);
}

TEST_F(TNavBoatTest, StateRoundTrip) {
  TNavDataState S;
  S.Velocity = {3, 1};
  S.Current = {0.5, 2};
  S.WindTrue = {7, 4};
  S.HeadingTrue = 0.9;
  S.Run = 2.5;
  S.CWD = 0.03;
  S.ZeroCurrent = false;
  S.ZeroDrift = true;
  S.EnabledDevices = 8;
  Data()->SetState(S);
  const TNavDataState Got = Data()->GetState();
  TNavDataState Expected = S;
  // The relative wind follows from the true wind and the velocity.
  const double N = 7 * std::cos(4) - 3 * std::cos(1), E = 7 * std::sin(4) - 3 * std::sin(1);
  EXPECT_NEAR(Got.WindRelative.Speed, std::hypot(N, E), 1e-12);
  EXPECT_LT(AngleDiff(Got.WindRelative.Direction, std::atan2(E, N)), 1e-12);
  Expected.WindRelative = Got.WindRelative;
  EXPECT_EQ(Got, Expected);

  // What GetState gives, SetState takes back unchanged, also into another boat.
  TKvPtr<INavBoat> Other(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Other->GetNavData()->SetState(Got);
  EXPECT_EQ(Other->GetNavData()->GetState(), Got);

  // A stored velocity is kept but is no measurement, nor is a stored heading a compass's.
  EXPECT_TRUE(FBoat->HasData(NavDataCurrent | NavDataWindTrue));
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
  EXPECT_FALSE(FBoat->HasData(NavDataHeading));
  EXPECT_EQ(Data()->GetHeadingTrue(), 0.9);
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Data()->SetState(S);
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
  // Measured, the course stands in for the heading; a state set then (the vectors reset by hand)
  // neither makes it last longer nor forgets it: it goes stale when no receiver renews it.
  TNavMsgReading Moving;
  Moving.SOG = 3;
  Moving.COG = 1;
  Feed(Moving);
  Run(NavBoatValueTimeout - 2);
  Data()->SetState(S);
  EXPECT_TRUE(FBoat->HasData(NavDataVelocity));
  EXPECT_EQ(Data()->GetHeadingTrue(), 1.0);
  Run(4);
  EXPECT_FALSE(FBoat->HasData(NavDataVelocity));
  FBoat->CloseCommunication();

  TNavDataState Bad = S;
  Bad.Run = std::nan("");
  Data()->SetState(Bad);
  EXPECT_EQ(Data()->GetState(), Got);
}

TEST_F(TNavBoatTest, DeviceMessagesFollowTheDialogState) {
  INavMsgDeviceEvents* Events = FBoat->GetDeviceEvents();
  Events->NavMsgNoData(nullptr, 1);
  Events->NavMsgDataReceived(nullptr);
  EXPECT_TRUE(FMissing.empty());  // not communicating
  EXPECT_EQ(FReceived, 0);
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Events->NavMsgDataReceived(nullptr);
  EXPECT_EQ(FReceived, 1);
  FBoat->SetDialogState(0);
  Events->NavMsgNoData(nullptr, 1);
  EXPECT_TRUE(FMissing.empty());
  FBoat->SetDialogState(1);
  Events->NavMsgNoData(nullptr, 2);
  EXPECT_EQ(FMissing, std::vector<int32_t>{2});
}

TEST_F(TNavBoatTest, AnchorDistance) {
  FBoat->SetAnchorPosition({52 * Rad, 4 * Rad});
  FBoat->SetAnchorRadius(50);
  double D = -1;
  EXPECT_FALSE(FBoat->GetAnchorDistance(D));
  FBoat->SetPosition(52 * Rad, 4.001 * Rad);
  ASSERT_TRUE(FBoat->GetAnchorDistance(D));
  EXPECT_NEAR(D, DistAlongGreatCircle({52 * Rad, 4 * Rad}, {52 * Rad, 4.001 * Rad}), 1e-9);
  EXPECT_NEAR(D, 68.7, 0.2);
  EXPECT_EQ(FBoat->GetAnchorRadius(), 50);
}

// ---- Simulator ----

TEST_F(TNavBoatTest, SimulationNeedsAPosition) {
  EXPECT_FALSE(FBoat->OpenCommunication(true));
  EXPECT_EQ(FBoat->GetCommunicationState(), NavCommClosed);
  EXPECT_EQ(FOpened, 0);
  FBoat->SetPosition(52 * Rad, 4 * Rad);
  EXPECT_TRUE(FBoat->OpenCommunication(true));
  EXPECT_TRUE(FBoat->IsSimulation());
  EXPECT_TRUE(Data()->IsWakeLocked());
}

// Straight ahead the boat follows a geodesic; the distance is the integral of the speed, which
// relaxes towards throttle × maximum speed with the simulator's time constant.
TEST_F(TNavBoatTest, SimulatorSailsTheExpectedDistance) {
  struct Case {
    const char* Name;
    double LatDeg, LonDeg, HeadingDeg, Throttle, MaxSpeed, Seconds;
  };
  const Case Cases[] = {
      {"North Sea north-east", 52, 4, 30, 0.5, 8, 60},
      {"southern ocean west", -50, 179.99, 270, 1, 10, 120},
      {"equator south", 0, -30, 180, 0.25, 12, 45},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
    const TGeoPoint Start{C.LatDeg * Rad, C.LonDeg * Rad};
    Boat->SetPosition(Start.Latitude, Start.Longitude);
    TNavDataState S;
    S.HeadingTrue = C.HeadingDeg * Rad;
    Boat->GetNavData()->SetState(S);
    INavSimulator* Sim = Boat->GetSimulator();
    Sim->SetMaxSpeed(C.MaxSpeed);
    Sim->SetThrottle(C.Throttle);
    ASSERT_TRUE(Boat->OpenCommunication(true));
    uint32_t Changes = 0;
    for (uint32_t I = 0; I <= static_cast<uint32_t>(C.Seconds / 0.5); ++I)
      Boat->Update({I * 0.5, T0 + I * 0.5 / SecondsPerDay, I + 1}, 0, Changes);
    const double Seconds = C.Seconds;
    const double V = C.Throttle * C.MaxSpeed, Tau = NavSimulatorSpeedLag;
    const double Expected = V * Seconds - V * Tau * (1 - std::exp(-Seconds / Tau));
    TGeoPoint End;
    ASSERT_TRUE(Boat->GetPosition(End));
    const std::optional<TGeoInverse> Sailed = GeodesicInverse(Start, End);
    ASSERT_TRUE(Sailed);
    EXPECT_NEAR(Sailed->Distance, Expected, 1e-6);
    EXPECT_LT(AngleDiff(Sailed->Course1, C.HeadingDeg * Rad), 1e-9);
    EXPECT_NEAR(Boat->GetDOG(), Expected, 1e-6);
    EXPECT_NEAR(Boat->GetNavData()->GetSOG(), V * (1 - std::exp(-Seconds / Tau)), 1e-9);
    EXPECT_NEAR(Boat->GetNavData()->GetRun(), Boat->GetNavData()->GetSOG(), 1e-9);
    EXPECT_LT(AngleDiff(Boat->GetNavData()->GetHeadingTrue(), Sailed->Course2), 1e-9);
  }
}

// With the rudder set, the boat keeps to a circle of the minimum radius / |rudder| whatever its
// speed does, to starboard for a positive rudder.
TEST_F(TNavBoatTest, SimulatorTurnsOnItsCircle) {
  const TGeoPoint Start{40 * Rad, -70 * Rad};
  FBoat->SetPosition(Start.Latitude, Start.Longitude);
  INavSimulator* Sim = FBoat->GetSimulator();
  Sim->SetMinRadius(30);
  Sim->SetRudder(0.5);
  Sim->SetMaxSpeed(5);
  Sim->SetThrottle(1);
  ASSERT_TRUE(FBoat->OpenCommunication(true));
  // Heading north and turning to starboard: the centre lies 60 m east.
  const TGeoPoint Centre = GeodesicDirect(Start, Pi / 2, 60)->Position;
  Tick(0);
  for (int I = 0; I < 8; ++I) {
    Run(10, 0.5);
    TGeoPoint P;
    ASSERT_TRUE(FBoat->GetPosition(P));
    EXPECT_NEAR(DistAlongGreatCircle(Centre, P), 60, 0.05) << "after " << (I + 1) * 10 << " s";
  }
  EXPECT_EQ(Sim->GetRudder(), 0.5);
  Sim->SetRudder(7);
  EXPECT_EQ(Sim->GetRudder(), 1);
}

TEST_F(TNavBoatTest, SimulatorDriftsWithCurrentAndReportsItsWorld) {
  const TGeoPoint Start{10 * Rad, 10 * Rad};
  FBoat->SetPosition(Start.Latitude, Start.Longitude);
  INavSimulator* Sim = FBoat->GetSimulator();
  Sim->SetCurrent({1, Pi / 2});
  Sim->SetWind({6, Pi});
  Sim->SetDepth(1.5 + 20);
  ASSERT_TRUE(FBoat->OpenCommunication(true));
  Tick(0);
  Run(100);
  const double Seconds = 100;
  TGeoPoint P;
  ASSERT_TRUE(FBoat->GetPosition(P));
  // An easterly set keeps its compass direction: a rhumb line along the parallel.
  const std::optional<TGeoInverse> Drift = RhumbInverse(Start, P);
  EXPECT_NEAR(Drift->Distance, Seconds, 1e-6);
  EXPECT_LT(AngleDiff(Drift->Course1, Pi / 2), 1e-8);
  EXPECT_TRUE(FBoat->HasData(NavDataPosition | NavDataVelocity | NavDataHeading | NavDataDepth | NavDataCurrent |
                             NavDataWindTrue | NavDataWindRelative));
  EXPECT_NEAR(Data()->GetSOG(), 1, 1e-9);
  EXPECT_EQ(Data()->GetDepth(), 21.5);
  EXPECT_EQ(Data()->GetWindTrue(), (TNavVector{6, Pi}));
  EXPECT_EQ(Data()->GetCurrent(), (TNavVector{1, Pi / 2}));
}

TEST_F(TNavBoatTest, SimulatorSettingsAreCheckedAndOptionRecordsAccepted) {
  INavSimulator* Sim = FBoat->GetSimulator();
  Sim->SetThrottle(1.7);
  EXPECT_EQ(Sim->GetThrottle(), 1);
  Sim->SetThrottle(-1);
  EXPECT_EQ(Sim->GetThrottle(), 0);
  Sim->SetMaxSpeed(0);
  Sim->SetMinRadius(-5);
  EXPECT_EQ(Sim->GetMaxSpeed(), 10);
  EXPECT_EQ(Sim->GetMinRadius(), 10);
  Sim->SetOptionWord(0x5047);
  Sim->SetOptionFlag(0);
  const uint8_t A[4 + 9] = {5, 0, 0, 0, 127, 3, 1, 1, 1, 1, 1, 1, 1};
  Sim->SetOptionRecordA(A, 9);
  Sim->SetOptionRecordG(nullptr, 0);
  Sim->SetAutoRoute(true);
  Sim->SetPrecisionSteering(true);
  EXPECT_TRUE(Sim->GetAutoRoute());
  EXPECT_TRUE(Sim->GetPrecisionSteering());
}

TEST_F(TNavBoatTest, LogDataOfTheMoment) {
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Tick(1);
  TNavMsgReading R = Fix(52, 4);
  R.SOG = 5;
  R.COG = 0;
  R.HeadingTrue = 0;
  R.Depth = 7.5;
  R.Wind = TNavMsgWind{45 * Rad, 10, TNavMsgWindReference::Relative, false};
  Feed(R);
  TNavLogData Log;
  FBoat->GetLogData(Log);
  EXPECT_EQ(Log.Time, FTime);
  ASSERT_TRUE(Log.HasPosition && Log.HasSOG && Log.HasCOG);
  EXPECT_EQ(Log.Position, (TGeoPoint{52 * Rad, 4 * Rad}));
  EXPECT_EQ(Log.SOG, 5);
  EXPECT_EQ(Log.COG, 0);
  EXPECT_EQ(Log.DOG, FBoat->GetDOG());
  ASSERT_TRUE(Log.HasWindAbs && Log.HasWindRel);
  EXPECT_NEAR(Log.WindRelDir, 45 * Rad, 1e-12);
  EXPECT_NEAR(Log.WindRelSpeed, 10, 1e-12);
  EXPECT_NEAR(Log.WindAbsDir, 73.675 * Rad, 1e-4);
  EXPECT_NEAR(Log.WindAbsSpeed, 7.368129, 1e-5);

  // Speed and course stop coming while a wind set by hand stays: the true wind is logged, no
  // apparent wind made from a velocity no longer measured.
  FBoat->GetNavData()->SetWindTrue({8, 90 * Rad});
  TNavMsgReading Position = Fix(52, 4);
  Run(NavBoatValueTimeout + 2, 0.5, &Position);
  ASSERT_FALSE(FBoat->HasData(NavDataVelocity));
  FBoat->GetLogData(Log);
  EXPECT_FALSE(Log.HasSOG || Log.HasCOG);
  EXPECT_TRUE(Log.HasWindAbs);
  EXPECT_NEAR(Log.WindAbsSpeed, 8, 1e-12);
  EXPECT_FALSE(Log.HasWindRel);
  EXPECT_EQ(Log.WindRelSpeed, 0);
}

// The true wind a sailor reckons from the apparent wind (AWS knots coming AWA off the bow of a boat
// heading Heading) and the boat's velocity over the ground: where it comes from (radians from
// north) and its speed (m/s).
std::pair<double, double> HandTrueWind(double AWS, double AWA, double Heading, double SOG, double COG) {
  const double Air = Heading + AWA + Pi;  // where the apparent air goes
  const double N = AWS * 1852.0 / 3600 * std::cos(Air) + SOG * std::cos(COG);
  const double E = AWS * 1852.0 / 3600 * std::sin(Air) + SOG * std::sin(COG);
  return {std::remainder(std::atan2(E, N) + Pi, 2 * Pi), std::hypot(N, E)};
}

// gpsd's logs of receivers at rest, as they report their positions' noise: speeds of up to 5 kn with
// courses round the compass (haicom-305N, iTrek), one course held (bu353s4), a creep along one
// course (pharos-360); a wind sensor's 12 kn apparent wind 30° off the starboard bow after every
// cycle. Without a compass no tick has a true wind, laylines or a true wind to log, whatever the
// receiver's speed and course; the apparent wind is known as measured, and the receiver's speed
// and course stay as it gives them. With a compass on 200° every tick with a speed has the true
// wind of the compass's heading and the receiver's velocity, as the sailor reckons it; in the
// seconds without a fix, none (no log).
TEST_F(TNavBoatTest, ReceiversAtRestGiveATrueWindOnlyWithACompass) {
  const char* Logs[] = {"haicom-305N.log",   "iTrek.log",      "bu353s4.log",     "nokia-ld-4w.log",
                        "motorola-t805.log", "pharos-360.log", "quectel-L70.log", "nmea-rtk.log"};
  for (const char* Log : Logs) {
    for (const bool Compass : {false, true}) {
      SCOPED_TRACE(std::string(Log) + (Compass ? " with a compass" : " without a compass"));
      FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
      ASSERT_TRUE(FBoat->OpenCommunication(false));
      TNMEADecoder Decoder;
      // Ticks with a speed and a course of 0.1 m/s or more: where the course stood for the bow before.
      int Ticks = 0, WithSpeed = 0, CourseTicks = 0, TrueTicks = 0;
      for (const TReceiverCycle& Cycle : ReceiverCyclesWithWind(Log, Compass)) {
        for (const std::string& Sentence : Cycle.Sentences) {
          TNavMsgReading R;
          if (Decoder.Decode(Sentence, R) == TNMEAResult::Decoded) Feed(R);
        }
        Tick(Cycle.Seconds);
        ++Ticks;
        ASSERT_TRUE(FBoat->HasData(NavDataWindRelative)) << "tick " << Ticks;
        const bool Speed = FBoat->HasData(NavDataSpeed);
        const bool Course = FBoat->HasData(NavDataVelocity) && Data()->GetSOG() >= 0.1;
        WithSpeed += Speed;
        CourseTicks += Course;
        TrueTicks += FBoat->HasData(NavDataWindTrue);
        TNavLogData Logged;
        FBoat->GetLogData(Logged);
        EXPECT_TRUE(Logged.HasWindRel);
        EXPECT_NEAR(Logged.WindRelSpeed, 12 * 1852.0 / 3600, 1e-9);
        EXPECT_LT(AngleDiff(Logged.WindRelDir, 30 * Rad), 1e-9);
        if (!Compass || !Speed) {
          EXPECT_FALSE(FBoat->HasData(NavDataWindTrue)) << "tick " << Ticks;
          EXPECT_FALSE(FBoat->HasData(NavDataLaylinePort) || FBoat->HasData(NavDataLaylineStarboard));
          EXPECT_FALSE(Logged.HasWindAbs);
          continue;
        }
        ASSERT_TRUE(FBoat->HasData(NavDataWindTrue | NavDataLaylinePort | NavDataLaylineStarboard)) << Ticks;
        const bool HasCourse = FBoat->HasData(NavDataVelocity);
        const auto [From, TrueSpeed] =
            HandTrueWind(12, 30 * Rad, 200 * Rad, Data()->GetSOG(), HasCourse ? Data()->GetCOG() : 200 * Rad);
        EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, From), 1e-9) << "tick " << Ticks;
        EXPECT_NEAR(Data()->GetWindTrue().Speed, TrueSpeed, 1e-9);
        ASSERT_TRUE(Logged.HasWindAbs);
        EXPECT_LT(AngleDiff(Logged.WindAbsDir, From), 1e-9);
      }
      EXPECT_GT(CourseTicks, 0) << "the receiver gives speeds and courses";
      EXPECT_EQ(TrueTicks, Compass ? WithSpeed : 0) << Ticks << " ticks";
      FBoat->CloseCommunication();
    }
  }
}

// gpsd's bundg_zeus_9 log, a plotter under way at 5.7 kn on 230°, with its compass, its log and the
// instrument's own true wind taken out: the receiver and the apparent wind (MWV R) alone. From the
// first 30 m on (10 s) every tick has the true wind of the course, as the sailor reckons it from
// each second's speed and course, laylines and all, and the logbook records it; it lies near the
// instrument's own true wind (MWD), which averages and reckons through the water. With the compass
// kept, the compass's true wind from the first fix.
TEST_F(TNavBoatTest, UnderWayWithoutACompassTheCourseGivesTheTrueWind) {
  const auto Instrument = [](const std::string& S) {
    return S.rfind("$SDHDG", 0) == 0 || S.rfind("$SDVHW", 0) == 0 || S.rfind("$WIMWD", 0) == 0 ||
           (S.rfind("$WIMWV", 0) == 0 && S.find(",T,") != std::string::npos);
  };
  for (const bool Compass : {false, true}) {
    SCOPED_TRACE(Compass ? "with its compass" : "without a compass");
    FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    TNMEADecoder Decoder;
    int Ticks = 0, FirstTrue = -1, FirstFix = -1;
    std::optional<double> AWA, AWS, Heading, MWD;
    std::vector<double> FromInstrument;
    for (const TReceiverCycle& Cycle : ReceiverCycles("bundg_zeus_9.log")) {
      for (const std::string& Sentence : Cycle.Sentences) {
        TNavMsgReading R;
        if (Decoder.Decode(Sentence, R) != TNMEAResult::Decoded) continue;
        if (Sentence.rfind("$WIMWD", 0) == 0) MWD = R.Wind->AngleFrom;
        if (Sentence.rfind("$SDHDG", 0) == 0 && R.HeadingMagnetic && R.MagneticVariation)
          Heading = *R.HeadingMagnetic + *R.MagneticVariation;
        if (Sentence.rfind("$WIMWV", 0) == 0 && Sentence.find(",R,") != std::string::npos) {
          AWA = R.Wind->AngleFrom;
          AWS = R.Wind->Speed / (1852.0 / 3600);
        }
        if (!Instrument(Sentence) || (Compass && Sentence.rfind("$SDHDG", 0) == 0)) Feed(R);
      }
      Tick(Cycle.Seconds);
      ++Ticks;
      if (FirstFix < 0 && FBoat->HasData(NavDataVelocity)) FirstFix = Ticks;
      if (!FBoat->HasData(NavDataWindTrue)) {
        EXPECT_EQ(FirstTrue, -1) << "tick " << Ticks << ": every tick from the first on";
        continue;
      }
      if (FirstTrue < 0) FirstTrue = Ticks;
      ASSERT_TRUE(FBoat->HasData(NavDataVelocity | NavDataLaylinePort | NavDataLaylineStarboard));
      ASSERT_TRUE(AWA && AWS && Heading);
      const auto [From, Speed] =
          HandTrueWind(*AWS, *AWA, Compass ? *Heading : Data()->GetCOG(), Data()->GetSOG(), Data()->GetCOG());
      EXPECT_LT(AngleDiff(Data()->GetWindTrue().Direction + Pi, From), 1e-6) << "tick " << Ticks;
      EXPECT_NEAR(Data()->GetWindTrue().Speed, Speed, 1e-6);
      TNavLogData Logged;
      FBoat->GetLogData(Logged);
      EXPECT_TRUE(Logged.HasWindAbs);
      if (MWD) FromInstrument.push_back(AngleDiff(From, *MWD));
    }
    EXPECT_GE(Ticks, 140);
    if (Compass) {
      EXPECT_EQ(FirstTrue, FirstFix);
    } else {
      EXPECT_GE(FirstTrue - FirstFix, 10) << "30 m at 5.7 kn: 10 s";
      EXPECT_LE(FirstTrue - FirstFix, 12);
    }
    ASSERT_FALSE(FromInstrument.empty());
    std::sort(FromInstrument.begin(), FromInstrument.end());
    EXPECT_LT(FromInstrument[FromInstrument.size() / 2], 10 * Rad) << "the median difference from the instrument's";
    FBoat->CloseCommunication();
  }
}

// The state restored at start (or the vectors reset by hand) holds a wind nobody measured or set:
// it is no wind of a logbook entry until one is measured or set.
TEST_F(TNavBoatTest, ARestoredWindIsNotLogged) {
  INavData* Data = FBoat->GetNavData();
  TNavDataState State = Data->GetState();
  State.WindTrue = {10 * 1852.0 / 3600, 0};
  Data->SetState(State);
  EXPECT_TRUE(FBoat->HasData(NavDataWindTrue));  // still shown and drawn
  TNavLogData Log;
  FBoat->GetLogData(Log);
  EXPECT_FALSE(Log.HasWindAbs || Log.HasWindRel);
  EXPECT_EQ(Log.WindAbsSpeed, 0);
  Data->SetWindTrue({4, 90 * Rad});
  FBoat->GetLogData(Log);
  ASSERT_TRUE(Log.HasWindAbs);
  EXPECT_NEAR(Log.WindAbsSpeed, 4, 1e-12);
  Data->SetState(State);
  FBoat->GetLogData(Log);
  EXPECT_FALSE(Log.HasWindAbs);
}

}  // namespace

namespace {

// Catches the readings the device manager hands out.
class TReadingLog final : public INavMsgDataListener {
 public:
  void NavMsgDataReceived(const TNavMsgReading& Reading) override { Readings.push_back(Reading); }
  std::vector<TNavMsgReading> Readings;
};

class TNavBoatDevicesTest : public TKvLibTest {};

// The simulated boat talks NMEA to the simulator's port like a receiver: the GPS gets a fix and
// every listener reads back the boat's position, speed and course.
TEST_F(TNavBoatDevicesTest, SimulatorSpeaksNMEAToTheDeviceManager) {
  TKvPtr<INavMsgDeviceManager> Devices(NavMsgDeviceManagerCreate());
  TReadingLog Log;
  Devices->AddDataListener(&Log);
  {
    TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, Devices.get(), nullptr, nullptr, nullptr, 0, 5, {}));
    ASSERT_NE(Boat->GetGPS(), nullptr);
    Boat->SetPosition(-33.85 * Rad, 151.25 * Rad);
    Boat->GetSimulator()->SetThrottle(1);
    Boat->GetSimulator()->SetMaxSpeed(5);
    TNavDataState S;
    S.HeadingTrue = 300 * Rad;
    Boat->GetNavData()->SetState(S);
    ASSERT_TRUE(Boat->OpenCommunication(true));
    EXPECT_TRUE(Devices->IsSimulation());
    uint32_t Changes = 0;
    for (uint32_t I = 0; I <= 40; ++I) Boat->Update({I * 0.5, T0 + I * 0.5 / SecondsPerDay, I + 1}, 0, Changes);

    int32_t FixKind = 0;
    EXPECT_TRUE(Boat->GetGPS()->HasFix(FixKind));
    EXPECT_EQ(FixKind, 1);
    const TNavMsgReading* RMC = nullptr;
    for (const TNavMsgReading& R : Log.Readings)
      if (std::strcmp(R.Sentence, "RMC") == 0) RMC = &R;
    ASSERT_NE(RMC, nullptr);
    ASSERT_TRUE(RMC->Position && RMC->SOG && RMC->COG && RMC->UTCTime);
    TGeoPoint P;
    ASSERT_TRUE(Boat->GetPosition(P));
    // Four decimals of minutes: within 0.2 m.
    EXPECT_LT(DistAlongGreatCircle(*RMC->Position, P), 0.2);
    EXPECT_NEAR(*RMC->SOG, Boat->GetNavData()->GetSOG(), 0.01 * 1852 / 3600);
    EXPECT_LT(AngleDiff(*RMC->COG, Boat->GetNavData()->GetCOG()), 0.1 * Rad);
    EXPECT_NEAR(*RMC->UTCTime, T0 + 20.0 / SecondsPerDay, 0.01 / SecondsPerDay);
    // The boat does not take its own echo for an instrument's reading.
    EXPECT_TRUE(Boat->IsSimulation());
    Boat->CloseCommunication();
    EXPECT_FALSE(Devices->IsCommunicating());
  }
  Devices->RemoveDataListener(&Log);
}

// Without a compass the boat is drawn pointing along its course; the wind sensor's apparent wind
// turns into a true wind with that course once the fixes show the boat making way along it (here
// 50 m sailed in 10 s).
TEST(TNavBoatHeading, WithoutACompassTheBowPointsAlongTheCourse) {
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  ASSERT_TRUE(Boat->OpenCommunication(false));
  TNavMsgReading R = Fix(52, 4);
  R.SOG = 5;
  R.COG = 90 * Rad;
  R.Wind = TNavMsgWind{0, 10, TNavMsgWindReference::Relative, false};
  Boat->GetDataListener()->NavMsgDataReceived(R);
  EXPECT_FALSE(Boat->HasData(NavDataHeading));
  EXPECT_DOUBLE_EQ(Boat->GetNavData()->GetHeadingTrue(), 90 * Rad);
  EXPECT_FALSE(Boat->HasData(NavDataWindTrue)) << "no way made good yet";
  uint32_t Changes = 0;
  for (uint32_t I = 1; I <= 10; ++I) {
    R.Position = GeodesicDirect({52 * Rad, 4 * Rad}, 90 * Rad, 5.0 * I)->Position;
    Boat->Update({1.0 * I, T0 + I / SecondsPerDay, I}, 0, Changes);
    Boat->GetDataListener()->NavMsgDataReceived(R);
  }
  ASSERT_TRUE(Boat->HasData(NavDataWindTrue));
  // Dead ahead at 10 m/s while making 5 m/s: 5 m/s of true wind from the east.
  EXPECT_NEAR(Boat->GetNavData()->GetWindTrue().Speed, 5, 1e-12);
  EXPECT_LT(AngleDiff(Boat->GetNavData()->GetWindTrue().Direction, 270 * Rad), 1e-12);
}

}  // namespace
