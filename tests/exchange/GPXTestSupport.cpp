/*
 * Sets up and checks the GPX tests. SetUp makes a private waypoint manager with an "Import
 * database" and a GPXTracks folder under FHome. Read and ReadText pass both to KvNavGPX, which
 * fills FTrackFiles, FSkipped and FReport. FillSample builds the reference data in a separate
 * "Sample" database and writes two track files. ExpectSampleRead compares what a read left in
 * FDatabase and FTrackFiles with that reference, so FillSample must run first and a read must come
 * between the two. PeerWaypointNames runs gpsbabel on a file to get a second, outside reading of
 * its waypoint names.
 */
#include "GPXTestSupport.h"

#include <exchange/KvNavGPX.h>

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvProgInfo.h>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Degrees to radians (pi / 180). Every position below is written in degrees and stored in radians.
constexpr double Rad = 0.017453292519943295;

// 2009-05-06 10:00:00 UTC and whole seconds after it.
TDateTime SampleTime(int Seconds) { return 39939.0 + (36000.0 + Seconds) / 86400.0; }

// An ASSERT_ in a helper only returns from the helper, not from the calling test. The failure is
// still recorded, with Why's text for the error.
void Check(IKvError* Error) { ASSERT_EQ(Error, nullptr) << Why(Error); }

// The fields of one line of gpsbabel's "unicsv": separated by commas, a text field in double
// quotes (a quote inside doubled).
QStringList CSVFields(const QString& Line) {
  QStringList Fields;
  QString Field;
  bool Quoted = false;
  for (qsizetype I = 0; I < Line.size(); ++I) {
    const QChar C = Line[I];
    // Inside quotes, a doubled quote stands for one quote: one is kept and the second is skipped.
    // For example, "a""b" gives a"b.
    if (Quoted && C == u'"' && I + 1 < Line.size() && Line[I + 1] == u'"') {
      Field += C;
      ++I;
    } else if (C == u'"') {
      // Quotes only switch the state and are not kept, so commas between them stay in the field.
      Quoted = !Quoted;
    } else if (C == u',' && !Quoted) {
      Fields << Field;
      Field.clear();
    } else {
      Field += C;
    }
  }
  // The last field has no comma after it, so it is added here. An empty line gives one empty
  // field.
  return Fields << Field;
}

}  // namespace

// Gives an empty list when gpsbabel is not on the PATH, fails, or has no Name column in its
// heading. It also gives an empty list for a file without waypoints, so empty does not mean only
// "no peer".
QStringList PeerWaypointNames(const QString& File) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (Program.isEmpty()) return {};
  QProcess P;
  // Its plain "csv" writes names without their blanks; "unicsv" keeps them, after a heading line
  // that names the columns.
  P.start(Program, {"-i", "gpx", "-f", File, "-o", "unicsv", "-F", "-"});
  // Waits at most 60 s. A crash, a timeout or a non-zero exit all count as "cannot read".
  if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) return {};
  // SkipEmptyParts drops the empty piece after the final newline. The trimmed calls below remove
  // any trailing \r or blanks from each line.
  const QStringList Lines = QString::fromUtf8(P.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  if (Lines.isEmpty()) return {};
  // The column is found by its name in the heading rather than by its position.
  const qsizetype Column = CSVFields(Lines[0].trimmed()).indexOf(QStringLiteral("Name"));
  if (Column < 0) return {};
  QStringList Names;
  // value(Column) gives an empty name for a row with too few fields. Each row still adds one
  // entry, so the count and order match gpsbabel's rows.
  for (const QString& Line : Lines.mid(1)) Names << CSVFields(Line.trimmed()).value(Column);
  return Names;
}

void TGPXTest::SetUp() {
  TKvLibTest::SetUp();
  // Each test gets its own private manager, so databases and their items never carry over between
  // tests.
  FManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  FDatabase = FindWaypointDatabase(FManager.get(), QStringLiteral("Import database"));
  ASSERT_NE(FDatabase, nullptr);
  FTrackFolder = FHome + QStringLiteral("/GPXTracks/");
  // mkpath makes the folder and any missing parents, and succeeds if it already exists.
  QDir().mkpath(FTrackFolder);
}

void TGPXTest::TearDown() {
  // The lists hold waypoints and routes of the manager's databases, so they are released before
  // the manager.
  FWaypoints.reset();
  FRoutes.reset();
  FManager.reset();
  TKvLibTest::TearDown();
}

void TGPXTest::Read(const QString& FileName, bool RoutesAsTracks) {
  KvNavGPX::ReadGPX(FileName, FManager.get(), FDatabase, FTrackFolder, FTrackFiles, FSkipped, RoutesAsTracks,
                    &FReport);
}

// The buffer lives until ReadGPXFrom returns and is read as if it were a file named "Buffer".
// Routes are never read as tracks here.
void TGPXTest::ReadText(const QByteArray& Xml) {
  QBuffer Buffer;
  Buffer.setData(Xml);
  Buffer.open(QIODevice::ReadOnly);
  KvNavGPX::ReadGPXFrom(Buffer, QStringLiteral("Buffer"), FManager.get(), FDatabase, FTrackFolder, FTrackFiles,
                        FSkipped, false, &FReport);
}

TKvPtr<INavTrack> TGPXTest::LoadTrack(qsizetype Index) const {
  IKvError* Error = nullptr;
  // For an index out of range, value(Index) gives an empty file name instead of reading past the
  // list. EXPECT rather than ASSERT lets the caller go on with a track that may be null.
  TKvPtr<INavTrack> Track = CreateNavTrackFromFile(FTrackFiles.value(Index), Error);
  EXPECT_EQ(Error, nullptr) << Why(Error);
  return Track;
}

QString TGPXTest::TrackName(qsizetype Index) const {
  TKvPtr<INavTrack> Track = LoadTrack(Index);
  // A track that could not be loaded shows as "<no track>", so a comparison fails with a readable
  // value instead of crashing.
  return Track ? GetNavTrackName(Track.get()) : QStringLiteral("<no track>");
}

void TGPXTest::FillSample() {
  IKvError* E = nullptr;
  FSampleDatabase = FindWaypointDatabase(FManager.get(), QStringLiteral("Sample"));
  FWaypoints.reset(WaypointListCreate(0));
  FRoutes.reset(WaypointRouteListCreate(0));
  // The first waypoint has XML-special characters (<, >, & and quotes) in its name, a comma in its
  // comment, a height and a time. Writing must escape each of them, and reading must restore each
  // one.
  IWaypoint* W = FSampleDatabase->AddWaypoint({-33.858333 * Rad, 151.204167 * Rad, 3.5}, nullptr, E);
  Check(E);
  SetWaypointItemName(W, QStringLiteral("Sydney <Opera> & \"Harbour\""), E);
  SetWaypointComment(W, QStringLiteral("Harbour, north"), E);
  W->SetTime(SampleTime(0), E);
  Check(E);
  FWaypoints->Add(W);
  // The second waypoint lies 0.000001 degrees north of the equator and has no comment or time.
  // ExpectSampleRead checks that this tiny latitude reads back exactly.
  W = FSampleDatabase->AddWaypoint({0.000001 * Rad, -0.5 * Rad, 0}, nullptr, E);
  Check(E);
  SetWaypointItemName(W, QStringLiteral("Near the equator"), E);
  FWaypoints->Add(W);
  IWaypointRoute* R = FSampleDatabase->AddRoute(E);
  Check(E);
  SetWaypointItemName(R, QStringLiteral("Passage"), E);
  // Both route points are given as positions, and the second has a height of 2. The names Start
  // and End must come back per point.
  IWaypointRoutePoint* P = R->AddPoint({52.5 * Rad, 4.25 * Rad, 0}, 50, E);
  SetRoutePointName(P, QStringLiteral("Start"), E);
  P = R->AddPoint({52.75 * Rad, -4.125 * Rad, 2}, 50, E);
  SetRoutePointName(P, QStringLiteral("End"), E);
  Check(E);
  FRoutes->Add(R);

  // One track with times and one without, so both forms of GPX track point are written and read.
  const struct {
    const char* Name;
    bool HasTimes;
  } Tracks[] = {{"Morning", true}, {"No times", false}};
  for (const auto& T : Tracks) {
    TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
    Track->SetHasTimes(T.HasTimes);
    SetNavTrackName(Track.get(), QString::fromUtf8(T.Name));
    for (int I = 0; I < 3; ++I) {
      // Three points, starting at 50 N 1 W, each 0.001 degrees further north and 0.002 degrees
      // further east than the last. Their times are 0, 1 and 2 s after the sample time, or 0 when
      // the track has none.
      Track->AddPoint(T.HasTimes ? SampleTime(I) : 0, {(50 + 0.001 * I) * Rad, (-1 + 0.002 * I) * Rad}, E);
      Check(E);
    }
    // The file name comes from the track name, e.g. FHome/Morning.trk. ExpectSampleRead pairs
    // FSampleTracks with FTrackFiles by index, so this order is the order a read must produce.
    const QString FileName = FHome + "/" + QString::fromUtf8(T.Name) + ".trk";
    SaveNavTrackToFile(Track.get(), FileName, E);
    Check(E);
    FSampleTracks.append(FileName);
  }
}

QByteArray TGPXTest::ExpectedSampleFile() const {
  IProgInfo* Info = GetProgInfo();
  QByteArray Bytes = ReadFileBytes(TestDataPath(QStringLiteral("gpx/Sample.gpx")));
  // The stored file has @CREATOR@ where the writer puts the product title, " v" and the version
  // written with four parts.
  Bytes.replace("@CREATOR@", (ProgInfoProductTitle(Info) + " v" + VersionToStr(ProgInfoVersion(Info), 4)).toUtf8());
  return Bytes;
}

// Items are compared by index, so the reader must keep the order in which FillSample added
// waypoints, route points and tracks.
void TGPXTest::ExpectSampleRead() const {
  ASSERT_EQ(FDatabase->GetWaypointCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    const IWaypoint* Read = FDatabase->GetWaypoint(I);
    const IWaypoint* Made = FWaypoints->GetItem(I);
    EXPECT_EQ(GetWaypointItemName(Read), GetWaypointItemName(Made));
    EXPECT_EQ(GetWaypointComment(Read), GetWaypointComment(Made));
    // Positions must match within 1e-15 rad and heights exactly. Times must match within 1e-9 of a
    // day, which is about 86 microseconds.
    EXPECT_NEAR(Read->GetLatitude(), Made->GetLatitude(), 1e-15);
    EXPECT_NEAR(Read->GetLongitude(), Made->GetLongitude(), 1e-15);
    EXPECT_EQ(Read->GetHeight(), Made->GetHeight());
    EXPECT_NEAR(Read->GetTime(), Made->GetTime(), 1e-9);
  }
  // The value closest to zero comes back exactly through its plain decimals.
  EXPECT_EQ(FDatabase->GetWaypoint(1)->GetLatitude(), 0.000001 * Rad);
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  const IWaypointRoute* Read = FDatabase->GetRoute(0);
  const IWaypointRoute* Made = FRoutes->GetItem(0);
  EXPECT_EQ(GetWaypointItemName(Read), "Passage");
  ASSERT_EQ(Read->GetPointCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    EXPECT_EQ(GetRoutePointName(Read->GetPoint(I)), GetRoutePointName(Made->GetPoint(I)));
    // Route point positions must come back exactly, unlike waypoint positions, which are compared
    // with a tolerance.
    EXPECT_EQ(Read->GetPoint(I)->GetPosition(), Made->GetPoint(I)->GetPosition());
  }
  ASSERT_EQ(FTrackFiles.size(), 2);
  for (qsizetype T = 0; T < 2; ++T) {
    IKvError* E = nullptr;
    TKvPtr<INavTrack> Original = CreateNavTrackFromFile(FSampleTracks[T], E);
    TKvPtr<INavTrack> Copy = CreateNavTrackFromFile(FTrackFiles[T], E);
    ASSERT_TRUE(Original && Copy);
    // IsEqual compares the whole track. The copy's name is printed so a failure shows which of the
    // two tracks differs.
    EXPECT_TRUE(Copy->IsEqual(Original.get())) << GetNavTrackName(Copy.get()).toStdString();
  }
}
