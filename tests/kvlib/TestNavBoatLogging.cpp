// The boat's attachments: the track it records into and the logbook it writes automatic entries
// into, both borrowed from the test as from the program.

#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "NavBoatTestSupport.h"
#include "TrackTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;
// One track unit of an angle, in radians.
constexpr double TrackUnit = 1.0 / NavTrackAngleScale;

TNavMsgReading Lost() {
  TNavMsgReading R;
  std::strcpy(R.Sentence, "RMC");
  R.PositionLost = true;
  return R;
}

// Metres north of the start, on the meridian of 4° E.
TGeoPoint North(double Metres) {
  constexpr TGeoPoint Start{52 * Rad, 4 * Rad};
  return Metres == 0 ? Start : GeodesicDirect(Start, 0, Metres)->Position;
}

class TNavBoatLoggingTest : public TKvLibTest, protected TBoatClock {
 protected:
  TNavBoatLoggingTest() : TBoatClock(FBoat) {}
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_TRUE(FDir.isValid());
    FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, TNavBoatCallbacks{}));
  }
  void TearDown() override {
    FBoat.reset();
    TKvLibTest::TearDown();
  }

  // An RMC at P of a receiver whose time is the program's clock.
  TNavMsgReading Fix(const TGeoPoint& P) const {
    TNavMsgReading R;
    std::strcpy(R.Sentence, "RMC");
    R.Position = P;
    R.SOG = 5;
    R.COG = 0;
    R.UTCTime = FTime;
    return R;
  }
  // A recording track in the test's folder, its file made at its first point.
  TKvPtr<INavTrack> RecordingTrack() {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindRecording));
    T->SetFolder(FDir.path().toStdString());
    return T;
  }
  std::vector<TNavTrackPoint> PointsInFile(const INavTrack* Track) {
    IKvError* Error = nullptr;
    TKvPtr<INavTrack> Loaded(NavTrackCreate2(Track->GetFileName()->View(), Error));
    EXPECT_TRUE(Loaded) << Why(Error);
    std::vector<TNavTrackPoint> Points;
    for (int32_t I = 0; Loaded && I < Loaded->GetPointCount(); ++I) Loaded->GetPoint(I, Points.emplace_back());
    return Points;
  }

  QTemporaryDir FDir;
  TKvPtr<INavBoat> FBoat;
};

void ExpectPoint(const TNavTrackPoint& Point, TDateTime Time, const TGeoPoint& Position) {
  EXPECT_NEAR(Point.Time, Time, 1e-3 / SecondsPerDay);
  EXPECT_NEAR(Point.Latitude * TrackUnit, Position.Latitude, TrackUnit);
  EXPECT_NEAR(Point.Longitude * TrackUnit, Position.Longitude, TrackUnit);
}

TEST_F(TNavBoatLoggingTest, FixesOfTheInstrumentsBecomePointsOfTheTrackFile) {
  TKvPtr<INavTrack> Track = RecordingTrack();
  EXPECT_FALSE(FBoat->HasTrack());
  FBoat->SetTrack(Track.get());
  EXPECT_TRUE(FBoat->HasTrack());
  EXPECT_EQ(FBoat->GetTrack(), Track.get());

  FBoat->SetPosition(North(0).Latitude, North(0).Longitude);  // by hand, before communication: no fix
  Tick(1);
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  struct TStep {
    double Metres;  // north of the start
    bool Kept;      // the track's 10 m interval
  };
  const TStep Steps[] = {{0, true}, {20, true}, {25, false}, {40, true}, {41, false}, {100, true}};
  std::vector<std::pair<TDateTime, TGeoPoint>> Expected;
  for (const TStep& S : Steps) {
    Tick(1);
    Feed(Fix(North(S.Metres)));
    if (S.Kept) Expected.push_back({FTime, North(S.Metres)});
  }
  // A lost fix records nothing, the next fix records again.
  Tick(1);
  Feed(Lost());
  Tick(1);
  EXPECT_FALSE(FBoat->IsPositionValid());
  Tick(1);
  Feed(Fix(North(160)));
  Expected.push_back({FTime, North(160)});
  // A position put by hand is no fix of the boat's passage.
  FBoat->SetPosition(North(500).Latitude, North(500).Longitude);
  Tick(1);

  ASSERT_EQ(Track->GetPointCount(), static_cast<int32_t>(Expected.size()));
  const std::vector<TNavTrackPoint> Points = PointsInFile(Track.get());
  ASSERT_EQ(Points.size(), Expected.size());
  for (size_t I = 0; I < Points.size(); ++I) {
    SCOPED_TRACE(I);
    ExpectPoint(Points[I], Expected[I].first, Expected[I].second);
  }

  // Detached, the track gets nothing more, and the boat leaves it alive for its owner.
  FBoat->SetTrack(nullptr);
  EXPECT_FALSE(FBoat->HasTrack());
  EXPECT_EQ(FBoat->GetTrack(), nullptr);
  Tick(1);
  Feed(Fix(North(300)));
  EXPECT_EQ(PointsInFile(Track.get()).size(), Expected.size());
  EXPECT_EQ(Track->GetPointCount(), static_cast<int32_t>(Expected.size()));
}

TEST_F(TNavBoatLoggingTest, ATrackThatCannotBeWrittenIsReportedOncePerRunOfFailures) {
  struct TReports {
    std::vector<int32_t> What;
    std::string LastError;
  } Reports;
  TNavBoatCallbacks Callbacks;
  Callbacks.RecordingFailed = [](void* Data, int32_t What, IKvError* Error) {
    static_cast<TReports*>(Data)->What.push_back(What);
    static_cast<TReports*>(Data)->LastError = Why(Error);
  };
  Callbacks.RecordingFailedData = &Reports;
  FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, Callbacks));

  // A folder below a plain file cannot be made, whoever runs the test.
  QFile Blocker(FDir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  TKvPtr<INavTrack> Broken(NavTrackCreate1(NavTrackKindRecording));
  Broken->SetFolder(FDir.filePath(QStringLiteral("blocker/tracks")).toStdString());
  TKvPtr<INavTrack> Good = RecordingTrack();

  ASSERT_TRUE(FBoat->OpenCommunication(false));
  FBoat->SetTrack(Broken.get());
  double Metres = 0;
  const auto Sail = [&](int Fixes) {
    for (int I = 0; I < Fixes; ++I) {
      Tick(1);
      Feed(Fix(North(Metres += 20)));
    }
  };
  Sail(3);
  EXPECT_EQ(Reports.What, (std::vector<int32_t>{NavBoatRecordTrack}));
  EXPECT_FALSE(Reports.LastError.empty());
  // A point written ends the run: the next failure is heard again.
  FBoat->SetTrack(Good.get());
  Sail(1);
  ASSERT_EQ(Good->GetPointCount(), 1);
  FBoat->SetTrack(Broken.get());
  Sail(2);
  EXPECT_EQ(Reports.What, (std::vector<int32_t>{NavBoatRecordTrack, NavBoatRecordTrack}));
  FBoat->SetTrack(nullptr);
}

TEST_F(TNavBoatLoggingTest, ReadingsAreNotRecordedWhileCommunicationIsClosed) {
  TKvPtr<INavTrack> Track = RecordingTrack();
  FBoat->SetTrack(Track.get());
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  Tick(1);
  Feed(Fix(North(0)));
  FBoat->CloseCommunication();
  Tick(1);
  Feed(Fix(North(50)));
  Tick(70);
  Tick(1);
  EXPECT_EQ(Track->GetPointCount(), 1);
}

TEST_F(TNavBoatLoggingTest, TheSimulatedPassageIsRecorded) {
  TKvPtr<INavTrack> Track = RecordingTrack();
  FBoat->SetTrack(Track.get());
  FBoat->SetPosition(North(0).Latitude, North(0).Longitude);
  ASSERT_TRUE(FBoat->OpenCommunication(true));
  INavSimulator* Sim = FBoat->GetSimulator();
  Sim->SetMaxSpeed(5);
  Sim->SetThrottle(1);
  for (int I = 0; I < 120; ++I) Tick(1);

  const std::vector<TNavTrackPoint> Points = PointsInFile(Track.get());
  // Under way at up to 5 m/s a point every 10 m: about one every two seconds after the start.
  ASSERT_GE(Points.size(), 40u);
  EXPECT_EQ(static_cast<int32_t>(Points.size()), Track->GetPointCount());
  TGeoPoint Boat;
  ASSERT_TRUE(FBoat->GetPosition(Boat));
  const TNavTrackPoint& Last = Points.back();
  EXPECT_LT(DistAlongGreatCircle(Boat, {Last.Latitude * TrackUnit, Last.Longitude * TrackUnit}), 10.0);
  for (size_t I = 1; I < Points.size(); ++I) EXPECT_GE(Points[I].Time, Points[I - 1].Time);

  // Stopped, the boat still hands every step to the track, which keeps a point a minute.
  Sim->SetThrottle(0);
  for (int I = 0; I < 30; ++I) Tick(1);
  const int32_t Stopped = Track->GetPointCount();
  for (int I = 0; I < 200; ++I) Tick(1);
  ASSERT_GE(Track->GetPointCount(), Stopped + 3);
  for (int32_t I = Stopped; I < Track->GetPointCount(); ++I) {
    TNavTrackPoint A, B;
    ASSERT_TRUE(Track->GetPoint(I - 1, A) && Track->GetPoint(I, B));
    EXPECT_NEAR((B.Time - A.Time) * SecondsPerDay, 60.0, 1.0);
  }
}

// What a receiver sails north at 6 knots from 52° N 4° E sends in second N of its passage, at its
// time Time: RMC, VTG and GGA, GGA first where the receiver sends it first (its date then comes
// with the RMC after it), no RMC from a receiver that tells no date.
std::vector<std::string> Passage(int N, TDateTime Time, bool GGAFirst, bool RMC) {
  const double Minutes = N * 6.0 / 3600;  // a knot is a minute of latitude an hour
  char Lat[32];
  std::snprintf(Lat, sizeof Lat, "52%08.5f,N,00400.00000,E", Minutes);
  const QDateTime At = QDateTime::fromMSecsSinceEpoch(std::llround((Time - 25569.0) * SecondsPerDay * 1000), Qt::UTC);
  const std::string Clock = At.toString(QStringLiteral("HHmmss.00")).toStdString();
  const std::string Date = At.toString(QStringLiteral("ddMMyy")).toStdString();
  std::vector<std::string> Bodies;
  if (RMC) Bodies.push_back("GPRMC," + Clock + ",A," + Lat + ",6.0,0.0," + Date + ",,,A");
  Bodies.push_back("GPVTG,0.0,T,,M,6.0,N,11.1,K,A");
  const std::string GGA = "GPGGA," + Clock + "," + Lat + ",1,08,0.9,2.0,M,47.0,M,,";
  Bodies.insert(GGAFirst ? Bodies.begin() : Bodies.end(), GGA);
  return Bodies;
}

// The computer's clock runs a minute off the receiver's, and the program's clock follows the
// receiver only from its first time on. A track keeps one clock all the same: the receiver's for
// every point, the first included, when the receiver gives time (points a second apart, the
// boat's speed over the track's duration); the computer's for a receiver that gives none, also
// once a time is heard later, so that no point is stamped with the clock of another.
TEST_F(TNavBoatLoggingTest, ATrackKeepsTheReceiversClockWhateverTheComputersSays) {
  const double Knot = 1852.0 / 3600;
  struct Case {
    const char* Name;
    double ComputerAhead;  // seconds
    bool GGAFirst, RMC;
  };
  const Case Cases[] = {
      {"RMC first, the computer a minute ahead", 60, false, true},
      {"GGA first, the computer a minute ahead", 60, true, true},
      {"the computer a minute behind", -60, false, true},
      {"no date from the receiver", 60, true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    FBoat.reset(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, TNavBoatCallbacks{}));
    TKvPtr<INavTrack> Track = RecordingTrack();
    // A point a second, or every 3 m the boat sails (just under a second at 6 knots).
    Track->SetRecordIntervals(1, 3);
    FBoat->SetTrack(Track.get());
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    // The receiver's first second, a whole one.
    const TDateTime Receiver0 = (std::floor(KvNowUTC() * SecondsPerDay) - C.ComputerAhead) / SecondsPerDay;
    TNMEADecoder Decoder;
    bool Heard = false;
    const TDateTime ComputerBefore = KvNowUTC();
    const auto Second = [&](int N, bool RMC) {
      // The program's clock: the computer's until the receiver's time is heard.
      const TDateTime Receiver = Receiver0 + N / SecondsPerDay;
      FTime = (Heard ? Receiver : Receiver + C.ComputerAhead / SecondsPerDay) - 1 / SecondsPerDay;
      Tick(1);
      for (const std::string& Body : Passage(N, Receiver, C.GGAFirst, RMC)) {
        TNavMsgReading R;
        ASSERT_EQ(Decoder.Decode(NMEAMakeSentence(Body), R), TNMEAResult::Decoded) << Body;
        Heard = Heard || R.UTCTime;
        Feed(R);
      }
    };
    constexpr int Seconds = 90;
    for (int N = 0; N < Seconds; ++N) Second(N, C.RMC);
    std::vector<TNavTrackPoint> Points = PointsInFile(Track.get());
    if (C.RMC) {
      // The first GGA, before the date, is stamped with no clock: its RMC is the first point.
      ASSERT_EQ(Points.size(), static_cast<size_t>(Seconds));
      for (size_t I = 0; I < Points.size(); ++I)
        ASSERT_NEAR((Points[I].Time - Receiver0) * SecondsPerDay, static_cast<double>(I), 1e-3) << "point " << I;
      // The track manager's summary: its length over its whole seconds.
      TTrackInfo Info;
      IKvError* Error = nullptr;
      ASSERT_TRUE(Info.Read(QString::fromUtf8(Track->GetFileName()->View()), Error)) << Why(Error);
      ASSERT_TRUE(Info.HasTimes);
      const double Duration = std::round((Info.End - Info.Start) * SecondsPerDay);
      EXPECT_EQ(Duration, Seconds - 1);
      // Six knots of minutes of latitude, a little over six knots of nautical miles on the ellipsoid.
      const auto Geo = [](const TNavTrackPoint& P) { return TGeoPoint{P.Latitude * TrackUnit, P.Longitude * TrackUnit}; };
      const double Speed = DistAlongGreatCircle(Geo(Points.front()), Geo(Points.back())) / Duration;
      EXPECT_NEAR(Speed / Knot, 6.0, 0.02);
      EXPECT_NEAR(Info.Length / Duration, Speed, 0.001 * Knot);
    } else {
      // The fixes wait to learn whether the receiver tells time; then the computer's clock.
      ASSERT_EQ(Points.size(), static_cast<size_t>(Seconds - NavBoatUntimedFixes));
      const TDateTime ComputerAfter = KvNowUTC();
      for (size_t I = 0; I < Points.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_GE(Points[I].Time, ComputerBefore - 1e-3 / SecondsPerDay);
        EXPECT_LE(Points[I].Time, ComputerAfter + 1e-3 / SecondsPerDay);
        if (I > 0) {
          EXPECT_GE(Points[I].Time, Points[I - 1].Time);
        }
      }
      // The receiver begins to tell its date: the track stays on the computer's clock.
      for (int N = Seconds; N < Seconds + 10; ++N) Second(N, true);
      Points = PointsInFile(Track.get());
      ASSERT_EQ(Points.size(), static_cast<size_t>(Seconds + 10 - NavBoatUntimedFixes));
      EXPECT_GE(Points.back().Time, ComputerAfter - 1e-3 / SecondsPerDay);
      EXPECT_LE(Points.back().Time, KvNowUTC() + 1e-3 / SecondsPerDay);
    }
    FBoat->SetTrack(nullptr);
    FBoat->CloseCommunication();
  }
}

class TNavBoatLogbookTest : public TNavBoatLoggingTest {
 protected:
  void SetUp() override {
    TNavBoatLoggingTest::SetUp();
    IKvError* Error = nullptr;
    FLogbook.reset(NavLogbookCreate(FDir.path().toStdString(), T0, 0, nullptr, Error));
    ASSERT_TRUE(FLogbook) << Why(Error);
    FLogbook->SetAutoInterval(60);
    FBoat->SetPosition(North(0).Latitude, North(0).Longitude);
    ASSERT_TRUE(FBoat->OpenCommunication(false));
    Tick(1);
  }
  int32_t SavedEntries() {
    IKvError* Error = nullptr;
    TKvPtr<INavLogbook> Loaded(NavLogbookLoadFromFile(FLogbook->GetFileName()->View(), 0, nullptr, Error));
    EXPECT_TRUE(Loaded) << Why(Error);
    return Loaded ? Loaded->GetEntryCount() : -1;
  }
  // Ticks every half second for Seconds with the boat making 5 m/s northwards.
  void Sail(double Seconds) {
    for (int I = 0; I < static_cast<int>(Seconds * 2); ++I) {
      FMetres += 2.5;
      Feed(Fix(North(FMetres)));
      Tick(0.5);
    }
  }

  TKvPtr<INavLogbook> FLogbook;
  double FMetres = 0;
};

TEST_F(TNavBoatLogbookTest, StartedLoggingWritesAnEntryPerIntervalWithTheBoatsValues) {
  FBoat->StartLogging(true);  // without a logbook: nothing
  EXPECT_FALSE(FLogbook->IsStarted());
  FBoat->SetLogbook(FLogbook.get());
  EXPECT_EQ(FBoat->GetLogbook(), FLogbook.get());
  Sail(120);
  EXPECT_EQ(FLogbook->GetEntryCount(), 0);  // attached, not started

  FBoat->StartLogging(true);
  EXPECT_TRUE(FLogbook->IsStarted());
  const TDateTime Started = FTime;
  Sail(185);
  // Entries fall on whole minutes of the clock: three in a bit more than three minutes.
  ASSERT_EQ(FLogbook->GetEntryCount(), 3);
  EXPECT_EQ(SavedEntries(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const INavLogbookEntry* E = FLogbook->GetEntry(I);
    EXPECT_EQ(E->GetKind(), NavLogbookKindAutomatic);
    const double Seconds = (E->GetTime() - Started) * SecondsPerDay;
    EXPECT_GT(Seconds, I * 60.0);
    EXPECT_LE(Seconds, I * 60.0 + 61.0);
    EXPECT_NEAR(std::fmod(E->GetTime() * SecondsPerDay + 0.25, 60.0), 0.25, 0.75);
  }
  // The last entry holds the boat's values at its moment: the position of the fix just before
  // it, speed and course of the readings, the distance logged so far.
  const INavLogbookEntry* Last = FLogbook->GetEntry(2);
  ASSERT_TRUE(Last->HasPosition() && Last->HasSOG() && Last->HasCOG());
  const double Ago = (FTime - Last->GetTime()) * SecondsPerDay;
  const TGeoPoint Expected = North(FMetres - 5 * Ago);
  EXPECT_LT(DistAlongGreatCircle(Last->GetPosition(), Expected), 0.5);
  EXPECT_EQ(Last->GetSOG(), 5);
  EXPECT_EQ(Last->GetCOG(), 0);
  EXPECT_GT(Last->GetDOG(), 0);
  EXPECT_LE(Last->GetDOG(), FBoat->GetDOG());
  EXPECT_NEAR(Last->GetDOG(), FBoat->GetDOG() - 5 * Ago, 8.0);  // counted in steps of 5 m

  FBoat->StopLogging(true);
  EXPECT_FALSE(FLogbook->IsStarted());
  Sail(180);
  EXPECT_EQ(FLogbook->GetEntryCount(), 3);
}

TEST_F(TNavBoatLogbookTest, DetachingStopsTheLoggingAndLeavesTheLogbookToItsOwner) {
  FBoat->SetLogbook(FLogbook.get());
  FBoat->StartLogging(false);
  Sail(61);
  ASSERT_EQ(FLogbook->GetEntryCount(), 1);
  FBoat->SetLogbook(nullptr);
  EXPECT_EQ(FBoat->GetLogbook(), nullptr);
  EXPECT_FALSE(FLogbook->IsStarted());
  Sail(120);
  EXPECT_EQ(FLogbook->GetEntryCount(), 1);
  FBoat->StartLogging(true);  // nothing attached
  EXPECT_FALSE(FLogbook->IsStarted());

  // Attached again, the logbook logs again once started, also without a fix.
  FBoat->SetLogbook(FLogbook.get());
  FBoat->StartLogging(true);
  Feed(Lost());
  for (int I = 0; I < 61; ++I) Tick(1);
  ASSERT_EQ(FLogbook->GetEntryCount(), 2);
  EXPECT_FALSE(FLogbook->GetEntry(1)->HasPosition());
  EXPECT_EQ(SavedEntries(), 2);
}

}  // namespace
