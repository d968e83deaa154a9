/*
 * Checks how a recorded session becomes a navigation track, how that track is named after its
 * local start time, and how tracks are saved to files. A session holds motion records (speed and
 * heading) and position fixes. Test sessions are built by hand: each position is placed in a
 * horizontal frame around an origin, as north and east metres, and rounded to the recorder's angle
 * step. Track points are then projected back into that frame and checked against the straight line
 * they should follow. The save tests read their sessions from a recorder image in the test data
 * and write into a Tracks folder under the test home.
 */
#include <exchange/KvTimex.h>
#include <exchange/TimexUtils.h>

#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>

#include <kvlib/geo/KvGeoRef.h>

#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Unit = Pi / 8388608.0;  // the recorder's angle step
constexpr double Deg = Pi / 180;

// Gives the number of days since 1899-12-30 plus the elapsed fraction of the day, the form
// TDateTime takes here; 10:00:00, for example, adds 36000/86400 ≈ 0.4167.
TDateTime Utc(int Y, int M, int D, int H, int Mi, int S) {
  return double(QDate(1899, 12, 30).daysTo(QDate(Y, M, D))) + (H * 3600 + Mi * 60 + S) / 86400.0;
}

// Rounds to the nearest whole angle step, as a stored fix would be, so that expected positions
// match what the track reads back.
double Quantized(double Angle) { return std::round(Angle / Unit) * Unit; }

TTimexRecord Motion(double Speed, double Heading) {
  TTimexRecord R;
  R.Kind = TimexRecordMotion;
  R.Speed = Speed;
  R.Heading = Heading;
  return R;
}

TTimexRecord Fix(const TGeoPoint& P, uint8_t Kind = TimexRecordPosition) {
  TTimexRecord R;
  R.Kind = Kind;
  R.Latitude = Quantized(P.Latitude);
  R.Longitude = Quantized(P.Longitude);
  // A fix whose two rounded coordinates are both 0 is flagged as having no position.
  R.NoPosition = R.Latitude == 0 && R.Longitude == 0;
  return R;
}

class TTimexTrackTest : public TKvLibTest {
 protected:
  // The frame is centred on Origin; the North and East offsets passed to At are metres from that
  // point.
  static TKvPtr<IGeodeticRef> Frame(const TGeoPoint& Origin) {
    IKvError* E = nullptr;
    TKvPtr<IGeodeticRef> Ref(GeodeticRefInitHorizontal(Origin, E));
    EXPECT_EQ(E, nullptr);
    return Ref;
  }
  static TGeoPoint At(const IGeodeticRef& Ref, double North, double East) {
    TGeoPoint P;
    EXPECT_TRUE(HorToGeoWGS84(Ref, {North, East, 0}, P));
    return P;
  }
};

TEST_F(TTimexTrackTest, StraightSessionGivesPointsOnTheLineEverySecond) {
  struct TCase {
    const char* Name;
    TGeoPoint Origin;
    int SpeedRaw;    // 0.1 mph
    int HeadingRaw;  // 2 degrees
    int FixEvery;  // records
    bool ZeroFixInside;
  } const Cases[] = {
      {"east along the equator", {0, 4 * Deg}, 0x0FF, 45, 4, false},
      {"north-east at 53 N", {53.2 * Deg, 5.1 * Deg}, 100, 23, 4, false},
      // Block ends fall between fixes, where the fixes are interpolated.
      {"fixes every third record", {53.2 * Deg, 5.1 * Deg}, 100, 23, 3, false},
      {"a 0/0 position inside is no fix", {53.2 * Deg, 5.1 * Deg}, 100, 23, 3, true},
      {"south-west across the date line", {-41 * Deg, 179.999 * Deg}, 200, 112, 3, false},
  };
  for (const TCase& C : Cases) {
    // Each raw unit is 0.1 mph, which is 0.044704 m/s; raw 100, for example, gives 4.47 m/s.
    const double Speed = C.SpeedRaw * 0.044704;
    // Each raw unit is 2 degrees, given in radians; raw 45 is 90 degrees (due east) and raw 23 is
    // 46 degrees.
    const double Heading = C.HeadingRaw * 0.03490658503988659;
    const TKvPtr<IGeodeticRef> Ref = Frame(C.Origin);
    TTimexSession Session;
    Session.StartTime = Utc(2026, 6, 1, 10, 0, 0);
    // A motion record to start with, then a fix every FixEvery records, motion between.
    Session.Records.push_back(Motion(Speed, Heading));
    // Records K = 0..12 are one interval apart. With FixEvery 4 the fixes fall at K = 0, 4, 8 and
    // 12; with FixEvery 3 they fall at 0, 3, 6, 9 and 12. Each fix is placed Speed × interval × K
    // metres along the heading.
    for (int K = 0; K <= 12; ++K) {
      const double D = Speed * TimexRecordInterval * K;
      if (K % C.FixEvery == 0) {
        TTimexRecord R = Fix(At(*Ref, D * std::cos(Heading), D * std::sin(Heading)), TimexRecordMotionPosition);
        R.Speed = Speed, R.Heading = Heading;
        Session.Records.push_back(R);
      } else if (C.ZeroFixInside && K == 7) {
        Session.Records.push_back(Fix({0, 0}));
      } else {
        Session.Records.push_back(Motion(Speed, Heading));
      }
    }
    IKvError* E = nullptr;
    TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Session, 0, E);
    ASSERT_EQ(E, nullptr) << C.Name << Why(E);
    // Fixes at 0 .. 42.84 s: a point at every whole second 0 .. 42.
    ASSERT_EQ(Track->GetPointCount(), 43) << C.Name;
    // The leading motion record has no fix, so the track's time runs from the K = 0 fix, which is
    // one interval after StartTime.
    const TDateTime Start = Session.StartTime + TimexRecordInterval / 86400.0;  // the second record
    for (int I = 0; I < Track->GetPointCount(); ++I) {
      TNavTrackPoint P;
      ASSERT_TRUE(Track->GetPoint(I, P));
      EXPECT_NEAR((P.Time - Start) * 86400.0, I, 1e-4) << C.Name;
      TGeoHorPoint H;
      ASSERT_TRUE(GeoWGS84ToHor3(*Ref, {P.Latitude / NavTrackAngleScale, P.Longitude / NavTrackAngleScale}, 0, H));
      // Rotates the point's offset into the heading's frame: Along is the distance travelled and
      // Across is the sideways error.
      const double Along = H.North * std::cos(Heading) + H.East * std::sin(Heading);
      const double Across = -H.North * std::sin(Heading) + H.East * std::cos(Heading);
      // The recorder's angle step puts a fix up to 1.7 m beside its true place.
      EXPECT_NEAR(Across, 0, 2.5) << C.Name << " point " << I;
      EXPECT_NEAR(Along, Speed * I, 2.5) << C.Name << " point " << I;
    }
  }
}

TEST_F(TTimexTrackTest, StartsAtTheFirstRealFixAfterMovement) {
  const TGeoPoint Origin{50 * Deg, -3 * Deg};
  const TKvPtr<IGeodeticRef> Ref = Frame(Origin);
  TTimexSession Session;
  Session.StartTime = Utc(2026, 6, 1, 10, 0, 0);
  const double Heading = 0;  // north
  const double Speed = 5;
  // None of records 0..4 can start the track: the first fix comes before any motion, the second
  // follows a speed of 0, and the third is a 0/0 fix. The fix at Origin is the first that
  // qualifies.
  Session.Records = {Fix(At(*Ref, -500, 0)),   // before any motion
                     Motion(0, Heading),       // standing still
                     Fix(At(*Ref, -400, 0)),   // still not moving
                     Motion(Speed, Heading),   // under way
                     Fix({0, 0}),              // no position
                     Fix(Origin)};             // the start: record 5
  // The fixes at K = 4 and K = 8 continue north, Speed × interval × K metres from Origin; every
  // other record is motion.
  for (int K = 1; K <= 8; ++K)
    Session.Records.push_back(K % 4 == 0 ? Fix(At(*Ref, Speed * TimexRecordInterval * K, 0)) : Motion(Speed, Heading));
  IKvError* E = nullptr;
  TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Session, 0, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_GT(Track->GetPointCount(), 0);
  TNavTrackPoint First;
  Track->GetPoint(0, First);
  EXPECT_NEAR(First.Latitude / NavTrackAngleScale, Quantized(Origin.Latitude), 1e-8);
  EXPECT_NEAR(First.Longitude / NavTrackAngleScale, Quantized(Origin.Longitude), 1e-8);
  // The first point takes record 5's time, which is five intervals after StartTime.
  EXPECT_NEAR((First.Time - Session.StartTime) * 86400, 5 * TimexRecordInterval, 1e-4);
}

TEST_F(TTimexTrackTest, SessionsWithoutEnoughFixesGiveANamedEmptyTrack) {
  const TKvPtr<IGeodeticRef> Ref = Frame({10 * Deg, 10 * Deg});
  struct TCase {
    const char* Name;
    std::vector<TTimexRecord> Records;
    int Points;
  } const Cases[] = {
      {"no records", {}, 0},
      {"never moving", {Motion(0, 1), Fix({10 * Deg, 10 * Deg}), Fix(At(*Ref, 100, 0))}, 0},
      {"only 0/0 fixes after moving", {Motion(3, 1), Fix({0, 0}), Fix({0, 0})}, 0},
      {"latitudes beyond a pole are damaged data", {Motion(3, 1), Fix({-Pi, 0}), Fix({2.0, 1}), Fix({-1.6, 1})}, 0},
      {"one fix after moving", {Motion(3, 1), Fix({10 * Deg, 10 * Deg}), Motion(3, 1)}, 0},
      // No motion after the start: the speed and heading interpolators stay empty and give 0.
      {"fixes without motion after them",
       {Motion(3, 0), Fix({10 * Deg, 10 * Deg}), Fix(At(*Ref, 10, 0)), Fix(At(*Ref, 20, 0))},
       15},
  };
  for (const TCase& C : Cases) {
    TTimexSession Session;
    Session.StartTime = Utc(2026, 6, 1, 10, 0, 0);
    Session.Records = C.Records;
    IKvError* E = nullptr;
    TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Session, 0, E);
    EXPECT_EQ(E, nullptr) << C.Name << Why(E);
    EXPECT_EQ(Track->GetPointCount(), C.Points) << C.Name;
    // Even a track without points is expected to carry the name made from StartTime with an offset
    // of 0.
    EXPECT_EQ(GetNavTrackName(Track.get()), QStringLiteral("2026-06-01, 10.00.00")) << C.Name;
  }
}

TEST_F(TTimexTrackTest, NameIsTheLocalStartTime) {
  struct TCase {
    TDateTime Start;
    int32_t Offset;
    const char* Name;
  } const Cases[] = {
      {Utc(2026, 6, 1, 23, 50, 0), 60, "2026-06-02, 00.50.00"},
      {Utc(2026, 12, 31, 23, 50, 0), 60, "2027-01-01, 00.50.00"},
      {Utc(2026, 3, 1, 0, 10, 0), -120, "2026-02-28, 22.10.00"},
      {Utc(2026, 6, 1, 12, 0, 59), 0, "2026-06-01, 12.00.59"},
  };
  for (const TCase& C : Cases) {
    TTimexSession Session;
    Session.StartTime = C.Start;
    IKvError* E = nullptr;
    // The offsets are minutes. An offset of 60 moves 23:50 to 00:50 of the next day, or of the
    // next year on 31 December. An offset of -120 moves 1 March 00:10 back to 22:10 on 28
    // February, since 2026 is not a leap year.
    TKvPtr<INavTrack> Track = CreateTrackFromTimexSession(Session, C.Offset, E);
    EXPECT_EQ(GetNavTrackName(Track.get()), QString::fromLatin1(C.Name));
  }
}

TEST(TimexUtils, DeadReckoningStep) {
  // The step is the distance covered in one record interval. Speed 2 at heading π/2 gives 7.14 m
  // east, and speed 1 at heading π gives 3.57 m south, i.e. north = speed·cos(heading)·3.57 and
  // east = speed·sin(heading)·3.57.
  const auto [North, East] = TimexDeadReckoningStep(2.0f, float(Pi / 2));
  EXPECT_NEAR(North, 0, 1e-6);
  EXPECT_NEAR(East, 7.14, 1e-6);
  const auto [N2, E2] = TimexDeadReckoningStep(1.0f, float(Pi));
  EXPECT_NEAR(N2, -3.57, 1e-6);
  EXPECT_NEAR(E2, 0, 1e-6);
}

class TTimexSaveTest : public TTimexTrackTest {
 protected:
  // Each call parses the recorder image again, so a test may change the returned sessions without
  // affecting the next call.
  std::vector<TTimexSession> Sessions() {
    TTimex Timex(nullptr);
    Timex.SetImage(ReadFileBytes(TestDataPath(QStringLiteral("timex/recorder.img"))));
    std::vector<TTimexSession> List;
    for (int I = 0; I < Timex.GetSessionCount(); ++I) List.push_back(Timex.GetSession(I));
    return List;
  }
  // Creates FHome/Tracks/ when it is missing; the trailing slash lets a file name be appended
  // directly.
  QString Folder() {
    const QString F = FHome + QStringLiteral("/Tracks/");
    QDir().mkpath(F);
    return F;
  }
};

TEST_F(TTimexSaveTest, TracksGetUniqueFilesAndNeverOverwrite) {
  // A user's file already takes the first session's plain name, so the save has to choose " (1)"
  // for that session and leave this file untouched.
  const QString Taken = Folder() + QStringLiteral("2026-06-01, 10.00.00.trk");
  ASSERT_TRUE(WriteFileBytes(Taken, "a user's own file"));
  const TTimexSaveResult First = SaveTimexSessionTracks(Sessions(), 120, Folder());
  ASSERT_TRUE(First.Error.isEmpty()) << First.Error.toStdString();
  EXPECT_EQ(First.Files, QStringList({Folder() + QStringLiteral("2026-06-01, 10.00.00 (1).trk"),
                                      Folder() + QStringLiteral("2026-06-01, 11.30.00.trk")}));
  EXPECT_EQ(ReadFileBytes(Taken), QByteArray("a user's own file"));
  // The same sessions again, as after Finish a second time.
  const TTimexSaveResult Second = SaveTimexSessionTracks(Sessions(), 120, Folder());
  ASSERT_TRUE(Second.Error.isEmpty());
  EXPECT_EQ(Second.Files, QStringList({Folder() + QStringLiteral("2026-06-01, 10.00.00 (2).trk"),
                                       Folder() + QStringLiteral("2026-06-01, 11.30.00 (1).trk")}));
  IKvError* E = nullptr;
  // The file names stay at the session times, while the name stored inside the file moves by the
  // 120-minute offset: 11.30.00 becomes 13.30.00.
  EXPECT_EQ(GetNavTrackNameFromFile(First.Files[1], E), QStringLiteral("2026-06-01, 13.30.00"));
  EXPECT_EQ(E, nullptr);
}

TEST_F(TTimexSaveTest, AFailureSaysWhyAndLeavesNoFiles) {
  std::vector<TTimexSession> List = Sessions();
  List[1].Name = QString(300, u'x');  // beyond what a file name may be
  const TTimexSaveResult Result = SaveTimexSessionTracks(List, 0, Folder());
  EXPECT_TRUE(Result.Files.isEmpty());
  EXPECT_TRUE(Result.Error.contains(QString(300, u'x'))) << Result.Error.toStdString();
  // Not even the valid first session's file remains, so a failed save leaves the folder as it was.
  EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
  // A folder that does not exist is not created; the save reports an error instead.
  const TTimexSaveResult Missing = SaveTimexSessionTracks(Sessions(), 0, FHome + QStringLiteral("/none/"));
  EXPECT_FALSE(Missing.Error.isEmpty());
}

}  // namespace
