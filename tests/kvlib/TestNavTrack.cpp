#include <kvlib/tracks/KvNavTrack.h>

#include "TrackTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Minute = 1.0 / 1440;  // one minute as TDateTime
constexpr TDateTime T0 = 46000.5;      // 2025-12-09 12:00 UTC
// One arc-minute of longitude along the equator of WGS 84: a · π / 10800.
constexpr double EquatorMinute = 6378137.0 * std::numbers::pi / 10800;

QString FileOf(const INavTrack& T) { return QString::fromUtf8(T.GetFileName()->Data(), T.GetFileName()->Length()); }

// Eastwards along the equator, one arc-minute a minute.
TKvPtr<INavTrack> EquatorTrack(int Points, int32_t Kind = NavTrackKindPlain) {
  TKvPtr<INavTrack> T(NavTrackCreate1(Kind));
  for (int I = 0; I < Points; ++I) {
    IKvError* E = nullptr;
    T->AddPoint(T0 + I * Minute, {0, I * Deg / 60}, E);
    EXPECT_EQ(E, nullptr) << Why(E);
  }
  return T;
}

// Lowers a resource limit of this process while it lives. SIGXFSZ is ignored meanwhile, so that a
// write beyond the file size limit comes back short instead of ending the process.
class TResourceLimit {
 public:
  TResourceLimit(int Resource, rlim_t Limit) : FResource(Resource) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit L{};
    FSaved = getrlimit(FResource, &FOld) == 0;
    L = FOld;
    L.rlim_cur = Limit;
    FSet = FSaved && setrlimit(FResource, &L) == 0;
  }
  ~TResourceLimit() {
    if (FSaved) setrlimit(FResource, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TResourceLimit(const TResourceLimit&) = delete;
  TResourceLimit& operator=(const TResourceLimit&) = delete;
  bool IsSet() const { return FSet; }

 private:
  int FResource;
  rlimit FOld{};
  bool FSaved = false;
  bool FSet = false;
  void (*FOldHandler)(int) = SIG_DFL;
};

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  std::ifstream Statm("/proc/self/statm");
  rlim_t Pages = 0;
  Statm >> Pages;
  return Pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

class TNavTrackTest : public TKvLibTest {
 protected:
  QTemporaryDir FDir;
};

TEST_F(TNavTrackTest, RecordingWritesEachPointAndATornLastRecordIsDroppedOnLoad) {
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindRecording));
  T->SetFolder(FDir.path().toStdString());
  T->SetName("Morning sail");
  for (int I = 0; I < 5; ++I) {
    IKvError* E = nullptr;
    T->AddPoint(T0 + I * Minute, {52 * Deg + I * 1e-5, 4 * Deg}, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    // Every point is on disk at once, not at the end of the recording.
    ASSERT_EQ(ReadFileBytes(FileOf(*T)).size(), 28 + 12 + 16 * (I + 1));
  }
  const QString File = FileOf(*T);
  EXPECT_EQ(QFileInfo(File).fileName(), "2025-12-09 12.00.00.trk");

  // A crash in the middle of the last write: the file ends 7 bytes into a record.
  QFile F(File);
  ASSERT_TRUE(F.resize(F.size() - 9));
  IKvError* E = nullptr;
  TKvPtr<INavTrack> Loaded(NavTrackCreate2(File.toStdString(), E));
  ASSERT_TRUE(Loaded) << Why(E);
  EXPECT_EQ(Loaded->GetPointCount(), 4);
  EXPECT_EQ(std::string(Loaded->GetName()->View()), "Morning sail");
  for (int I = 0; I < 4; ++I) {
    TNavTrackPoint A;
    TNavTrackPoint B;
    ASSERT_TRUE(T->GetPoint(I, A));
    ASSERT_TRUE(Loaded->GetPoint(I, B));
    EXPECT_EQ(A, B) << I;
  }
  EXPECT_EQ(Loaded->GetEndTime(), T0 + 3 * Minute);

  // Saving the live track elsewhere leaves a copy; the recording goes on in its own file.
  const QString Copy = FDir.filePath("copy.trk");
  T->SaveToFile(Copy.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  EXPECT_EQ(FileOf(*T), File);
  T->AddPoint(T0 + 10 * Minute, {52 * Deg, 4 * Deg}, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  EXPECT_EQ(ReadFileBytes(Copy).size(), 28 + 12 + 16 * 5);
  TKvPtr<INavTrack> Again(NavTrackCreate2(File.toStdString(), E));
  ASSERT_TRUE(Again) << Why(E);
  EXPECT_EQ(Again->GetPointCount(), 5);  // the 4 that survived the cut and the new one

  // A discarded recording takes its file with it; the copy stays.
  T->DeleteFile(E);
  ASSERT_EQ(E, nullptr) << Why(E);
  EXPECT_FALSE(QFileInfo::exists(File));
  EXPECT_EQ(T->GetFileName()->Length(), 0);
  EXPECT_TRUE(QFileInfo::exists(Copy));
}

TEST_F(TNavTrackTest, AWriteCutShortWhileRecordingLosesOnlyThePointsNotWritten) {
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindRecording));
  T->SetFolder(FDir.path().toStdString());
  T->SetName("Full disk");
  IKvError* E = nullptr;
  for (int I = 0; I < 3; ++I) T->AddPoint(T0 + I * Minute, {52 * Deg, 4 * Deg + I * 1e-5}, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  const QString File = FileOf(*T);
  const int64_t Before = QFileInfo(File).size();
  {
    // The disk takes 7 bytes of the next record and then nothing more.
    TResourceLimit Limit(RLIMIT_FSIZE, static_cast<rlim_t>(Before + 7));
    ASSERT_TRUE(Limit.IsSet());
    for (int I = 3; I < 5; ++I) {
      IKvError* Full = nullptr;
      T->AddPoint(T0 + I * Minute, {52 * Deg, 4 * Deg + I * 1e-5}, Full);
      EXPECT_NE(Why(Full).find("Could not write the track file"), std::string::npos) << I << ": " << Why(Full);
    }
  }
  EXPECT_EQ(T->GetPointCount(), 3);
  // Room again: the recording goes on, every record on its 16-byte boundary.
  for (int I = 5; I < 8; ++I) {
    T->AddPoint(T0 + I * Minute, {52 * Deg, 4 * Deg + I * 1e-5}, E);
    ASSERT_EQ(E, nullptr) << I << ": " << Why(E);
  }
  EXPECT_EQ(QFileInfo(File).size(), Before + 3 * 16);
  TKvPtr<INavTrack> Loaded(NavTrackCreate2(File.toStdString(), E));
  ASSERT_TRUE(Loaded) << Why(E);
  EXPECT_EQ(Loaded->GetPointCount(), 6);
  EXPECT_TRUE(Loaded->IsEqual(T.get()));
}

TEST_F(TNavTrackTest, SaveAndSummaryKeepNameColourTimesAndLength) {
  TKvPtr<INavTrack> T = EquatorTrack(61);
  T->SetName("Equator");
  T->SetColor(0xFF123456);
  const QString File = FDir.filePath("e.trk");
  IKvError* E = nullptr;
  T->SaveToFile(File.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  EXPECT_EQ(FileOf(*T), File);

  TTrackInfo Info;
  ASSERT_TRUE(Info.Read(File, E)) << Why(E);
  EXPECT_EQ(std::string(Info.Name.View()), "Equator");
  KvString Name;
  ASSERT_TRUE(NavTrackGetNameFromFile(File.toStdString(), Name, E)) << Why(E);
  EXPECT_EQ(std::string(Name.View()), "Equator");
  EXPECT_TRUE(Info.HasTimes);
  EXPECT_EQ(Info.Color, 0x123456u);
  EXPECT_EQ(Info.Count, 61);
  // One degree of the equator; the int32 angles are exact to about a centimetre a point.
  EXPECT_NEAR(Info.Length, 60 * EquatorMinute, 0.5);
  // The int32 angles put a leg's length out by up to a decimetre: 0.1 m in 60 s.
  EXPECT_NEAR(Info.MaxSpeed, EquatorMinute / 60, 2e-3);
  EXPECT_DOUBLE_EQ(Info.Start, T0);
  EXPECT_DOUBLE_EQ(Info.End, T0 + 60 * Minute);
  EXPECT_EQ(T->GetDuration(), 3600);
  EXPECT_NEAR(T->GetAverageSpeed(), EquatorMinute / 60, 1e-4);

  TKvPtr<INavTrack> Loaded(NavTrackCreate2(File.toStdString(), E));
  ASSERT_TRUE(Loaded) << Why(E);
  EXPECT_TRUE(Loaded->IsEqual(T.get()));
  EXPECT_EQ(Loaded->GetColor(), 0xFF123456u);
  Loaded->SetName("Renamed");
  EXPECT_FALSE(Loaded->IsEqual(T.get()));
}

TEST_F(TNavTrackTest, FindPointAtTime) {
  TKvPtr<INavTrack> T = EquatorTrack(4);  // points at T0 + 0, 1, 2, 3 minutes
  struct Case {
    const char* Name;
    TDateTime Time;
    int32_t Index;
  } const Cases[] = {
      {"before the start", T0 - Minute, -1},
      {"at the start", T0, 0},
      {"inside the first leg", T0 + 0.5 * Minute, 0},
      {"on a point", T0 + 2 * Minute, 2},
      {"at the end", T0 + 3 * Minute, 3},
      {"after the end", T0 + 9 * Minute, 3},
  };
  for (const Case& C : Cases) EXPECT_EQ(T->FindPointAtTime(C.Time), C.Index) << C.Name;
  TKvPtr<INavTrack> Empty(NavTrackCreate1(NavTrackKindPlain));
  EXPECT_EQ(Empty->FindPointAtTime(T0), -1);
}

TEST_F(TNavTrackTest, SpeedAndCourseBetweenFixes) {
  struct Case {
    const char* Name;
    TGeoPoint From, To;
    double Seconds;
    double Fraction;
    double SOG, COG;
  } const Cases[] = {
      // One arc-minute of the equator in a minute, eastwards.
      {"east on the equator", {0, 0}, {0, Deg / 60}, 60, 0.5, EquatorMinute / 60, 90 * Deg},
      // A minute of latitude at the equator is shorter than a nautical mile: the meridian's
      // radius of curvature there is a (1 - e²) = 6335439.3 m, so the minute is 1842.905 m.
      {"north from the equator", {0, 0}, {Deg / 60, 0}, 600, 0.25, 1842.9046 / 600, 0},
      {"west on the equator", {0, Deg / 60}, {0, 0}, 120, 0.9, EquatorMinute / 120, 270 * Deg},
  };
  for (const Case& C : Cases) {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    IKvError* E = nullptr;
    T->AddPoint(T0, C.From, E);
    T->AddPoint(T0 + C.Seconds / 86400, C.To, E);
    ASSERT_EQ(E, nullptr) << C.Name << Why(E);
    double SOG = -1, COG = -1;
    ASSERT_TRUE(T->GetSpeedCourseAt(T0 + C.Fraction * C.Seconds / 86400, SOG, COG)) << C.Name;
    EXPECT_NEAR(SOG, C.SOG, 2e-3) << C.Name;
    EXPECT_NEAR(COG, C.COG, 1e-6) << C.Name;
  }
}

TEST_F(TNavTrackTest, CourseFollowsTheGeodesicAlongALongLeg) {
  // From 60° N heading east for 10° of longitude the geodesic bends: it leaves north of east and
  // arrives south of east, symmetric about the middle, where it runs due east.
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
  IKvError* E = nullptr;
  T->AddPoint(T0, {60 * Deg, 0}, E);
  T->AddPoint(T0 + 1, {60 * Deg, 10 * Deg}, E);
  double SOG = 0, Start = 0, Middle = 0, End = 0;
  ASSERT_TRUE(T->GetSpeedCourseAt(T0, SOG, Start));
  ASSERT_TRUE(T->GetSpeedCourseAt(T0 + 0.5, SOG, Middle));
  ASSERT_TRUE(T->GetSpeedCourseAt(T0 + 1, SOG, End));
  EXPECT_LT(Start, 90 * Deg - 4 * Deg);
  EXPECT_NEAR(Middle, 90 * Deg, 1e-3);
  EXPECT_NEAR(Start + End, 180 * Deg, 1e-6);
}

TEST_F(TNavTrackTest, NoSpeedOutsideTheTrackOrWithoutTimes) {
  TKvPtr<INavTrack> T = EquatorTrack(3);
  double SOG = 7, COG = 7;
  EXPECT_FALSE(T->GetSpeedCourseAt(T0 - Minute, SOG, COG));
  EXPECT_FALSE(T->GetSpeedCourseAt(T0 + 2.5 * Minute, SOG, COG));
  EXPECT_EQ(SOG, 7);
  EXPECT_TRUE(T->GetSpeedCourseAt(T0 + 2 * Minute, SOG, COG));  // the end uses the last leg

  TKvPtr<INavTrack> Untimed(NavTrackCreate1(NavTrackKindPlain));
  Untimed->SetHasTimes(false);
  IKvError* E = nullptr;
  Untimed->AddPoint(5, {0, 0}, E);
  Untimed->AddPoint(6, {0, 0.001}, E);
  TNavTrackPoint P;
  ASSERT_TRUE(Untimed->GetPoint(1, P));
  EXPECT_EQ(P.Time, 0);
  EXPECT_FALSE(Untimed->GetSpeedCourseAt(0, SOG, COG));
}

// Fixes closer in time than a millisecond (a damaged file) give no speed, neither the track's
// maximum nor the speed over ground in that leg.
TEST_F(TNavTrackTest, FixesLessThanAMillisecondApartGiveNoSpeed) {
  const struct Case {
    const char* Name;
    TDateTime Start;
    double Apart;  // days
  } Cases[] = {{"tenth of a millisecond", T0, 0.1e-3 / 86400}, {"denormal", 0, 1e-323}};
  for (const Case& C : Cases) {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    IKvError* E = nullptr;
    T->AddPoint(C.Start, {0, 0}, E);
    T->AddPoint(C.Start + C.Apart, {0, Deg / 60}, E);
    T->AddPoint(C.Start + C.Apart + Minute, {0, 2 * Deg / 60}, E);
    ASSERT_EQ(E, nullptr) << C.Name << ": " << Why(E);
    ASSERT_EQ(T->GetPointCount(), 3) << C.Name;
    EXPECT_NEAR(T->GetMaxSpeed(), EquatorMinute / 60, 2e-3) << C.Name;
    const QString File = FDir.filePath(QStringLiteral("close.trk"));
    T->SaveToFile(File.toStdString(), E);
    TTrackInfo Info;
    ASSERT_TRUE(Info.Read(File, E)) << C.Name << ": " << Why(E);
    EXPECT_NEAR(Info.MaxSpeed, EquatorMinute / 60, 2e-3) << C.Name;
    double SOG = 7, COG = 7;
    EXPECT_FALSE(T->GetSpeedCourseAt(C.Start, SOG, COG)) << C.Name << ": " << SOG;
    EXPECT_TRUE(T->GetSpeedCourseAt(C.Start + C.Apart + Minute / 2, SOG, COG)) << C.Name;
    EXPECT_NEAR(SOG, EquatorMinute / 60, 2e-3) << C.Name;
  }
}

TEST_F(TNavTrackTest, ReplayPositionFollowsTheLegByTime) {
  TKvPtr<INavTrack> T = EquatorTrack(3);
  struct Case {
    const char* Name;
    TDateTime Time;
    double Longitude;  // arc-minutes
  } const Cases[] = {
      {"first fix", T0, 0},
      {"a quarter into the first leg", T0 + 0.25 * Minute, 0.25},
      {"at the middle fix", T0 + Minute, 1},
      {"last fix", T0 + 2 * Minute, 2},
  };
  for (const Case& C : Cases) {
    TGeoPoint P{9, 9};
    ASSERT_TRUE(T->GetPositionAt(C.Time, P)) << C.Name;
    EXPECT_NEAR(P.Latitude, 0, 1e-12) << C.Name;
    // Fixes are stored to a tenth of a metre or so (NavTrackAngleScale).
    EXPECT_NEAR(P.Longitude, C.Longitude * Deg / 60, 2e-8) << C.Name;
  }
  TGeoPoint Untouched{9, 9};
  EXPECT_FALSE(T->GetPositionAt(T0 - Minute, Untouched));
  EXPECT_FALSE(T->GetPositionAt(T0 + 3 * Minute, Untouched));
  EXPECT_EQ(Untouched, (TGeoPoint{9, 9}));

  // Along a long leg the position lies on the geodesic, poleward of the parallel it starts on.
  TKvPtr<INavTrack> Long(NavTrackCreate1(NavTrackKindPlain));
  IKvError* E = nullptr;
  Long->AddPoint(T0, {60 * Deg, 0}, E);
  Long->AddPoint(T0 + 1, {60 * Deg, 10 * Deg}, E);
  TGeoPoint Middle;
  ASSERT_TRUE(Long->GetPositionAt(T0 + 0.5, Middle));
  EXPECT_NEAR(Middle.Longitude, 5 * Deg, 2e-8);
  EXPECT_GT(Middle.Latitude, 60.05 * Deg);
}

TEST_F(TNavTrackTest, AddPointRefusesBadPointsAndTimeGoingBack) {
  TKvPtr<INavTrack> T = EquatorTrack(2);
  struct Case {
    const char* Name;
    TDateTime Time;
    TGeoPoint Pos;
  } const Cases[] = {
      {"latitude beyond the pole", T0 + 1, {91 * Deg, 0}},
      {"not a number", T0 + 1, {NAN, 0}},
      {"earlier than the last point", T0, {0, 0}},
      // A time no file may hold: the track would not load again.
      {"time beyond any calendar", 1e300, {0, 0}},
      {"time not a number", NAN, {0, 0}},
  };
  for (const Case& C : Cases) {
    IKvError* E = nullptr;
    T->AddPoint(C.Time, C.Pos, E);
    EXPECT_NE(E, nullptr) << C.Name;
    if (std::string(C.Name).starts_with("time")) {
      EXPECT_NE(Why(E).find("time out of range"), std::string::npos) << Why(E);
    }
    EXPECT_EQ(T->GetPointCount(), 2) << C.Name;
  }
  // Longitudes are brought into (-180°, 180°].
  IKvError* E = nullptr;
  T->AddPoint(T0 + 1, {0, 190 * Deg}, E);
  TNavTrackPoint P;
  ASSERT_TRUE(T->GetPoint(2, P));
  EXPECT_NEAR(P.Longitude / NavTrackAngleScale, -170 * Deg, 1e-7);
}

// A point at either pole is saved as a point the loader takes back.
TEST_F(TNavTrackTest, PointsAtThePolesLoadAgain) {
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
  IKvError* E = nullptr;
  T->AddPoint(T0, {90 * Deg, 0}, E);
  T->AddPoint(T0 + Minute, {-90 * Deg, 0}, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  const QString File = FDir.filePath("poles.trk");
  T->SaveToFile(File.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  TKvPtr<INavTrack> Loaded(NavTrackCreate2(File.toStdString(), E));
  ASSERT_TRUE(Loaded) << Why(E);
  TNavTrackPoint P;
  ASSERT_TRUE(Loaded->GetPoint(0, P));
  EXPECT_NEAR(P.Latitude / NavTrackAngleScale, 90 * Deg, 1e-7);
  ASSERT_TRUE(Loaded->GetPoint(1, P));
  EXPECT_NEAR(P.Latitude / NavTrackAngleScale, -90 * Deg, 1e-7);
}

TEST_F(TNavTrackTest, RecordFixKeepsThePointAndTimeIntervals) {
  TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
  T->SetRecordIntervals(60, 100);
  IKvError* E = nullptr;
  int Added = 0;
  // At anchor: a fix every 10 s for 5 minutes gives one point a minute.
  for (int S = 0; S <= 300; S += 10) Added += T->RecordFix(T0 + S / 86400.0, {0, 0}, E) ? 1 : 0;
  EXPECT_EQ(Added, 6);
  // Fast: 150 m in 10 s passes the distance test at every fix.
  TKvPtr<INavTrack> Fast(NavTrackCreate1(NavTrackKindPlain));
  Fast->SetRecordIntervals(60, 100);
  for (int S = 0; S < 50; S += 10) Fast->RecordFix(T0 + S / 86400.0, {0, S / 10 * 150 / 6378137.0}, E);
  EXPECT_EQ(Fast->GetPointCount(), 5);
  EXPECT_EQ(E, nullptr) << Why(E);
  // A recording track starts with its own intervals: a fix 5 m away 10 s later is not kept.
  TKvPtr<INavTrack> Rec(NavTrackCreate1(NavTrackKindRecording));
  EXPECT_TRUE(Rec->RecordFix(T0, {0, 0}, E));
  EXPECT_FALSE(Rec->RecordFix(T0 + 10 / 86400.0, {0, 5 / 6378137.0}, E));
  EXPECT_TRUE(Rec->RecordFix(T0 + 20 / 86400.0, {0, 12 / 6378137.0}, E));
  EXPECT_EQ(E, nullptr) << Why(E);
}

TEST_F(TNavTrackTest, ForeignDamagedOrNewerFilesAreRefusedAndNotOverwritten) {
  TKvPtr<INavTrack> T = EquatorTrack(3);
  const QString Good = FDir.filePath("good.trk");
  IKvError* E = nullptr;
  T->SaveToFile(Good.toStdString(), E);
  ASSERT_EQ(E, nullptr);
  QByteArray Newer = ReadFileBytes(Good);
  Newer[8] = 2;  // version 2
  QByteArray Damaged = ReadFileBytes(Good);
  Damaged[12] = char(0x7F);  // header size beyond the file
  QByteArray BadPoint = ReadFileBytes(Good);
  BadPoint[28 + 16 + 8 + 3] = char(0x7F);  // latitude of the second point far beyond 90°
  // A time far beyond any calendar (a flipped exponent bit) in the third point, and one before it.
  QByteArray WildTime = ReadFileBytes(Good);
  const double Wild = 1e300;
  std::memcpy(WildTime.data() + 28 + 32, &Wild, sizeof Wild);
  QByteArray AncientTime = ReadFileBytes(Good);
  const double Ancient = -1e6;
  std::memcpy(AncientTime.data() + 28, &Ancient, sizeof Ancient);
  struct Case {
    const char* Name;
    QByteArray Content;
    const char* Message;
  } const Cases[] = {
      {"foreign", "GPX or something else entirely", "not a Harvex track file"},
      {"newer", Newer, "newer version"},
      {"damaged header", Damaged, "damaged (header size"},
      {"point out of range", BadPoint, "damaged (point 2"},
      {"time out of range", WildTime, "damaged (point 3"},
      {"time before any date", AncientTime, "damaged (point 1"},
      {"header cut short", ReadFileBytes(Good).left(20), "not a Harvex track file"},
  };
  for (const Case& C : Cases) {
    const QString File = FDir.filePath(QString::fromLatin1(C.Name) + ".trk");
    ASSERT_TRUE(WriteFileBytes(File, C.Content));
    IKvError* LoadError = nullptr;
    EXPECT_EQ(NavTrackCreate2(File.toStdString(), LoadError), nullptr) << C.Name;
    EXPECT_NE(Why(LoadError).find(C.Message), std::string::npos) << C.Name << ": " << Why(LoadError);
    // The name reader (the backup's) checks the file as the loader does.
    KvString Name;
    IKvError* NameError = nullptr;
    EXPECT_FALSE(NavTrackGetNameFromFile(File.toStdString(), Name, NameError)) << C.Name;
    EXPECT_NE(Why(NameError).find(C.Message), std::string::npos) << C.Name << ": " << Why(NameError);
    // What the loader left as it is, a save leaves too, and says why.
    IKvError* SaveError = nullptr;
    T->SaveToFile(File.toStdString(), SaveError);
    EXPECT_NE(Why(SaveError).find(C.Message), std::string::npos) << C.Name << ": " << Why(SaveError);
    EXPECT_NE(Why(SaveError).find(File.toStdString()), std::string::npos) << C.Name << ": " << Why(SaveError);
    EXPECT_EQ(ReadFileBytes(File), C.Content) << C.Name;
    EXPECT_EQ(FileOf(*T), Good) << C.Name;
  }
  IKvError* Missing = nullptr;
  EXPECT_EQ(NavTrackCreate2(FDir.filePath("none.trk").toStdString(), Missing), nullptr);
  EXPECT_NE(Why(Missing).find("does not exist"), std::string::npos);
}

TEST_F(TNavTrackTest, AHugeFileGivesAClearErrorInsteadOfExhaustingMemory) {
  TKvPtr<INavTrack> T = EquatorTrack(3);
  const QString Good = FDir.filePath("good.trk");
  IKvError* E = nullptr;
  T->SaveToFile(Good.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  struct Case {
    const char* Name;
    QByteArray Head;
    const char* Message;
  } const Cases[] = {
      {"foreign", "A large file of some other program", "not a Harvex track file"},
      // A track header and a billion points of zeros: every record would pass, but they do not fit.
      {"track header", ReadFileBytes(Good).left(28), "not enough memory"},
  };
  // 16 GiB on disk (sparse) against 1 GiB of address space to spare.
  constexpr qint64 HugeSize = qint64(16) << 30;
  TResourceLimit Limit(RLIMIT_AS, AddressSpaceInUse() + (rlim_t(1) << 30));
  ASSERT_TRUE(Limit.IsSet());
  for (const Case& C : Cases) {
    const QString File = FDir.filePath(QString::fromLatin1(C.Name) + ".trk");
    ASSERT_TRUE(WriteFileBytes(File, C.Head));
    ASSERT_TRUE(QFile::resize(File, HugeSize)) << C.Name;
    IKvError* LoadError = nullptr;
    EXPECT_EQ(NavTrackCreate2(File.toStdString(), LoadError), nullptr) << C.Name;
    EXPECT_NE(Why(LoadError).find(C.Message), std::string::npos) << C.Name << ": " << Why(LoadError);
    TTrackInfo Info;
    IKvError* InfoError = nullptr;
    EXPECT_FALSE(Info.Read(File, InfoError)) << C.Name;
    EXPECT_NE(Why(InfoError).find(C.Message), std::string::npos) << C.Name << ": " << Why(InfoError);
    QFile::remove(File);
  }
}

TEST_F(TNavTrackTest, DurationsRoundToWholeSeconds) {
  // An hour less a hair, as day fractions of two times leave it: truncating would give 3599.
  EXPECT_EQ(NavSecondsBetween(T0, T0 + 3599.9999 / 86400), 3600);
  EXPECT_EQ(NavSecondsBetween(T0, T0 + 1.0 / 24), 3600);
  EXPECT_EQ(NavSecondsBetween(T0, T0), 0);
  TKvPtr<INavTrack> One = EquatorTrack(1);
  EXPECT_EQ(One->GetDuration(), 0);
  EXPECT_EQ(One->GetAverageSpeed(), 0);
}

TEST_F(TNavTrackTest, TrackListReleasesItsTracksOnlyWhenItOwnsThem) {
  TKvPtr<INavTrack> Kept = EquatorTrack(2);
  {
    TKvPtr<INavTrackList> L(NavTrackListCreate());
    L->Add(Kept.get());
    EXPECT_EQ(L->GetItem(0), Kept.get());
  }
  EXPECT_EQ(Kept->GetPointCount(), 2);  // still alive: the list did not own it
  TKvPtr<INavTrackList> Owning(NavTrackListCreate());
  Owning->SetOwnership(1);
  Owning->Add(EquatorTrack(3).release());
  ASSERT_EQ(Owning->GetCount(), 1);
  EXPECT_EQ(Owning->GetItem(1), nullptr);
  Owning->Clear();
  EXPECT_EQ(Owning->GetCount(), 0);
}

TEST_F(TNavTrackTest, DrawListOwnsItsTracks) {
  TKvPtr<INavTrackDrawList> L(NavTrackDrawListCreate());
  L->Add(EquatorTrack(2).release());
  L->Add(nullptr);
  L->Add(EquatorTrack(3).release());
  ASSERT_EQ(L->GetCount(), 2);
  EXPECT_EQ(L->GetItem(1)->GetTrack()->GetPointCount(), 3);
  EXPECT_EQ(L->GetItem(2), nullptr);
  L->Clear();
  EXPECT_EQ(L->GetCount(), 0);
}

}  // namespace
