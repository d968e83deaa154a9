// Another GPX program, gpsbabel (from Debian, installed by scripts/setup), reads the files we
// write, and we read the files it writes.

#include <exchange/KvNavGPX.h>

#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "exchange/GPXTestSupport.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

// gpsbabel -i gpx -f In -o gpx -F Out; "" on success, else what went wrong.
std::string Convert(const QString& In, const QString& Out) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (Program.isEmpty()) return "gpsbabel is not installed (scripts/setup installs it)";
  QProcess P;
  P.start(Program, {"-i", "gpx", "-f", In, "-o", "gpx", "-F", Out});
  if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
    return "gpsbabel failed: " + P.readAllStandardError().toStdString();
  return {};
}

// Elements counted by name, by a reader of its own rather than ours.
QMap<QString, int> CountElements(const QString& FileName) {
  QMap<QString, int> Counts;
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return Counts;
  QXmlStreamReader X(&File);
  while (!X.atEnd())
    if (X.readNext() == QXmlStreamReader::StartElement) ++Counts[X.name().toString()];
  if (X.hasError()) Counts[QStringLiteral("<error>")] = 1;
  return Counts;
}

// xmllint's check of FileName against the GPX 1.1 schema; "" when valid, else what it said.
std::string SchemaErrors(const QString& FileName) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  if (Program.isEmpty()) return "xmllint is not installed (scripts/setup installs it)";
  QProcess P;
  P.start(Program, {"--noout", "--schema", TestDataPath(QStringLiteral("gpx/gpx-1.1.xsd")), FileName});
  if (!P.waitForFinished(60000)) return "xmllint did not finish";
  if (P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0) return {};
  return P.readAllStandardError().toStdString();
}

class TGPXPeerTest : public TGPXTest {};

// Values that need care in the schema's decimals: tiny ones without an exponent, longitudes of
// the date line inside [-180, 180), in waypoints, route points and track points.
TEST_F(TGPXPeerTest, WrittenFilesAreValidAgainstTheSchema) {
  FillSample();
  constexpr double Rad = 0.017453292519943295;
  const struct {
    double Lat, Lon;
  } Places[] = {{9.88146812531474E-6, -180}, {-1e-9, 180}, {-90, 179.99999999999997}, {90, -179.9999999}};
  IKvError* E = nullptr;
  IWaypointRoute* Route = FSampleDatabase->AddRoute(E);
  ASSERT_EQ(E, nullptr);
  SetWaypointItemName(Route, QStringLiteral("Date line"), E);
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  SetNavTrackName(Track.get(), QStringLiteral("Date line"));
  for (const auto& P : Places) {
    IWaypoint* W = FSampleDatabase->AddWaypoint({P.Lat * Rad, P.Lon * Rad, 1e-7}, nullptr, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    FWaypoints->Add(W);
    Route->AddPoint({P.Lat * Rad, P.Lon * Rad, -2e-8}, 50, E);
    Track->AddPoint(39939.5, {P.Lat * Rad, P.Lon * Rad}, E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  FRoutes->Add(Route);
  const QString TrackFile = FHome + QStringLiteral("/Date line.trk");
  SaveNavTrackToFile(Track.get(), TrackFile, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  FSampleTracks.append(TrackFile);
  const QString Ours = FHome + QStringLiteral("/valid.gpx");
  ASSERT_NO_THROW(KvNavGPX::WriteGPXFile(Ours, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  EXPECT_EQ(SchemaErrors(Ours), "");
  const QByteArray Text = ReadFileBytes(Ours);
  EXPECT_FALSE(Text.contains("E-")) << "an exponent";
  EXPECT_TRUE(Text.contains("<wpt lat=\"0.00000988146812531474\" lon=\"-180\">"));
  EXPECT_TRUE(Text.contains("<wpt lat=\"-0.000000001\" lon=\"-180\">"));
  EXPECT_TRUE(Text.contains("<ele>0.0000001</ele>"));
  EXPECT_FALSE(Text.contains("lon=\"180\""));
  // The file as written reads back with every point.
  ASSERT_NO_THROW(Read(Ours));
  EXPECT_EQ(FDatabase->GetWaypointCount(), 6);
  EXPECT_EQ(FReport.DroppedPoints, 0);
  // The fixture of the byte-exact test is valid too.
  EXPECT_EQ(SchemaErrors(TestDataPath(QStringLiteral("gpx/Sample.gpx"))), "");
}

TEST_F(TGPXPeerTest, GpsbabelReadsEveryItemWeWrite) {
  FillSample();
  const QString Ours = FHome + QStringLiteral("/ours.gpx"), Theirs = FHome + QStringLiteral("/theirs.gpx");
  ASSERT_NO_THROW(KvNavGPX::WriteGPXFile(Ours, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  ASSERT_EQ(Convert(Ours, Theirs), "");
  const QMap<QString, int> Counts = CountElements(Theirs);
  EXPECT_EQ(Counts.value("<error>"), 0);
  EXPECT_EQ(Counts.value("wpt"), 2);
  EXPECT_EQ(Counts.value("rte"), 1);
  EXPECT_EQ(Counts.value("rtept"), 2);
  EXPECT_EQ(Counts.value("trk"), 2);
  EXPECT_EQ(Counts.value("trkpt"), 6);
  // What it wrote back reads as what we wrote, within its nine decimals of a degree.
  ASSERT_NO_THROW(Read(Theirs));
  ASSERT_EQ(FDatabase->GetWaypointCount(), 2);
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetWaypoint(0)), GetWaypointItemName(FWaypoints->GetItem(0)));
  EXPECT_NEAR(FDatabase->GetWaypoint(1)->GetLatitude(), FWaypoints->GetItem(1)->GetLatitude(), 1e-12);
  EXPECT_EQ(FDatabase->GetWaypoint(0)->GetTime(), FWaypoints->GetItem(0)->GetTime());
  ASSERT_EQ(FTrackFiles.size(), 2);
  EXPECT_EQ(TrackName(1), "No times");
}

TEST_F(TGPXPeerTest, WeReadWhatGpsbabelWrites) {
  const QString Theirs = FHome + QStringLiteral("/Peer.gpx");
  ASSERT_EQ(Convert(TestDataPath("gpx/Peer.gpx"), Theirs), "");
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Peer.gpx")));
  // What the fixture itself reads into, kept before the second read empties the database.
  struct TItem {
    QString Name, Comment;
    TWaypointPosition Position;
    TDateTime Time;
  };
  std::vector<TItem> Direct;
  for (int32_t I = 0; I < FDatabase->GetWaypointCount(); ++I) {
    const IWaypoint* W = FDatabase->GetWaypoint(I);
    Direct.push_back({GetWaypointItemName(W), GetWaypointComment(W), W->GetPosition(), W->GetTime()});
  }
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  std::vector<TItem> DirectRoute;
  for (int32_t I = 0; I < FDatabase->GetRoute(0)->GetPointCount(); ++I) {
    const IWaypointRoutePoint* P = FDatabase->GetRoute(0)->GetPoint(I);
    DirectRoute.push_back({GetRoutePointName(P), {}, P->GetPosition(), 0});
  }
  ASSERT_EQ(FTrackFiles.size(), 1);
  TKvPtr<INavTrack> DirectTrack = LoadTrack(0);

  ASSERT_NO_THROW(Read(Theirs));
  ASSERT_EQ(FDatabase->GetWaypointCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    const IWaypoint* W = FDatabase->GetWaypoint(I);
    const TItem& D = Direct[size_t(I)];
    SCOPED_TRACE(D.Name.toStdString());
    EXPECT_EQ(GetWaypointItemName(W), D.Name);
    EXPECT_EQ(GetWaypointComment(W), D.Comment);
    EXPECT_NEAR(W->GetLatitude(), D.Position.Latitude, 1e-12);
    EXPECT_NEAR(W->GetLongitude(), D.Position.Longitude, 1e-12);
    EXPECT_EQ(W->GetHeight(), D.Position.Height);
    EXPECT_EQ(W->GetTime(), D.Time);
  }
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(0)), "Coast");
  ASSERT_EQ(FDatabase->GetRoute(0)->GetPointCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    const IWaypointRoutePoint* P = FDatabase->GetRoute(0)->GetPoint(I);
    EXPECT_EQ(GetRoutePointName(P), DirectRoute[size_t(I)].Name);
    EXPECT_NEAR(P->GetLatitude(), DirectRoute[size_t(I)].Position.Latitude, 1e-12);
  }
  ASSERT_EQ(FTrackFiles.size(), 1);
  TKvPtr<INavTrack> Track = LoadTrack(0);
  ASSERT_TRUE(Track && DirectTrack);
  EXPECT_TRUE(Track->IsEqual(DirectTrack.get()));
  EXPECT_EQ(Track->GetPointCount(), 3);
}

}  // namespace
