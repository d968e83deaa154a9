#include <exchange/KvNavGPX.h>

#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/base/KvException.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "exchange/GPXTestSupport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

using namespace KvNavGPX;

// TDateTime of a UTC time, from Qt's calendar rather than ours.
TDateTime Utc(int Y, int M, int D, int H, int Mi, int S, int Ms = 0) {
  const QDateTime T(QDate(Y, M, D), QTime(H, Mi, S, Ms), Qt::UTC);
  return static_cast<double>(T.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

struct TTimeCase {
  const char* Row;
  const char* Text;
  bool Valid;
  TDateTime Expected;
};

TEST(KvNavGPXTime, ParsesOnlyTheStrictForm) {
  const TTimeCase Cases[] = {
      {"no such day", "2009-02-29T10:00:00Z", false, 0},
      {"leap day", "2008-02-29T10:00:00Z", true, Utc(2008, 2, 29, 10, 0, 0)},
      {"offset instead of Z", "2009-05-06T10:00:00+02:00", false, 0},
      {"no zone", "2009-05-06T10:00:00", false, 0},
      {"half a second", "2009-05-06T10:00:00.5Z", true, Utc(2009, 5, 6, 10, 0, 0, 500)},
      {"fraction kept to milliseconds", "2009-05-06T10:00:00.12399Z", true, Utc(2009, 5, 6, 10, 0, 0, 123)},
      {"point without digits", "2009-05-06T10:00:00.Z", true, Utc(2009, 5, 6, 10, 0, 0)},
      {"any widths", "2009-5-6T7:8:9Z", true, Utc(2009, 5, 6, 7, 8, 9)},
      {"text after Z not looked at", "2009-05-06T10:00:00Zjunk", true, Utc(2009, 5, 6, 10, 0, 0)},
      {"hour 24", "2009-05-06T24:00:00Z", false, 0},
      {"second 60", "2009-05-06T10:00:60Z", false, 0},
      {"year 0", "0000-01-01T00:00:00Z", false, 0},
      {"year 10000", "10000-01-01T00:00:00Z", false, 0},
      {"before day 0", "1800-01-01T06:00:00Z", true, Utc(1800, 1, 1, 6, 0, 0)},
      {"blank inside", "2009-05-06 10:00:00Z", false, 0},
      {"empty", "", false, 0},
  };
  for (const TTimeCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    TDateTime T = 99;
    EXPECT_EQ(TryParseGPXTime(QString::fromLatin1(C.Text), T), C.Valid);
    if (C.Expected < 0) {
      // Before day 0 the time of day is counted away from the date, as stored times keep it.
      const double Date = std::floor(C.Expected);
      EXPECT_NEAR(T, Date - (C.Expected - Date), 1e-9);
      EXPECT_EQ(FormatGPXTime(T), C.Text);
    } else {
      EXPECT_NEAR(T, C.Expected, 1e-9);
    }
  }
}

TEST(KvNavGPXTime, FormatsWholeSecondsAndReadsBack) {
  EXPECT_EQ(FormatGPXTime(0), "1899-12-30T00:00:00Z");
  EXPECT_EQ(FormatGPXTime(Utc(2009, 5, 6, 10, 0, 0, 999)), "2009-05-06T10:00:00Z");
  EXPECT_EQ(FormatGPXTime(Utc(2026, 12, 31, 23, 59, 59)), "2026-12-31T23:59:59Z");
  TDateTime T = 0;
  ASSERT_TRUE(TryParseGPXTime(FormatGPXTime(Utc(1999, 12, 31, 23, 59, 58)), T));
  EXPECT_NEAR(T, Utc(1999, 12, 31, 23, 59, 58), 1e-9);
  ASSERT_TRUE(TryParseGPXTime(FormatGPXTime(0), T));
  EXPECT_EQ(T, 0);
}

TEST(KvNavGPXNumber, FifteenDigitsAndExponentBelowOneHundredThousandth) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {0, "0"},         {52.1234567, "52.1234567"}, {-4.25, "-4.25"},      {100, "100"},
      {0.1 + 0.2, "0.3"}, {0.00001, "0.00001"},      {0.000001, "1E-6"},   {-1.5e-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},       {1.5e15, "1.5E15"},   {2.0 / 3.0, "0.666666666666667"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatGPXNumber(C.Value), C.Text) << C.Value;
}

class TKvNavGPXTest : public TGPXTest {};

TEST_F(TKvNavGPXTest, UnnamedRoutesAndTracksAreNumberedTogether) {
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Trip.gpx")));
  ASSERT_EQ(FDatabase->GetRouteCount(), 2);
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(0)), "Trip");
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(1)), "Trip (1)");
  ASSERT_EQ(FTrackFiles.size(), 1);
  EXPECT_EQ(QFileInfo(FTrackFiles[0]).fileName(), "Trip (2).trk");
  EXPECT_EQ(TrackName(0), "Trip (2)");
  const IWaypointRoute* R = FDatabase->GetRoute(0);
  ASSERT_EQ(R->GetPointCount(), 2);
  EXPECT_EQ(GetRoutePointName(R->GetPoint(1)), "B");
  EXPECT_DOUBLE_EQ(R->GetPoint(1)->GetHeight(), 12.5);
  EXPECT_DOUBLE_EQ(R->GetPoint(1)->GetLatitude(), 52.6 * 0.017453292519943295);
  EXPECT_FLOAT_EQ(R->GetPoint(1)->GetRadius(), 50.0f);
  EXPECT_EQ(FDatabase->GetRoute(1)->GetPointCount(), 1);
}

TEST_F(TKvNavGPXTest, TrackPointsWithoutTimeAndShortTracks) {
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Tracks.gpx")));
  EXPECT_EQ(FSkipped, 1);
  ASSERT_EQ(FTrackFiles.size(), 3);
  // The third point has no time and is left out; two segments make one track.
  TKvPtr<INavTrack> T = LoadTrack(0);
  EXPECT_TRUE(T->HasTimes());
  ASSERT_EQ(T->GetPointCount(), 3);
  TNavTrackPoint P;
  T->GetPoint(2, P);
  EXPECT_EQ(P.Latitude, std::lround(4 * 0.017453292519943295 * NavTrackAngleScale));
  EXPECT_NEAR(P.Time, Utc(2009, 5, 6, 10, 0, 3, 250), 1e-9);
  // A first point without time: every point, each without time.
  T = LoadTrack(1);
  EXPECT_FALSE(T->HasTimes());
  ASSERT_EQ(T->GetPointCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    T->GetPoint(I, P);
    EXPECT_EQ(P.Time, 0);
  }
  EXPECT_EQ(TrackName(2), "Any case of the element");
  // No file for the dropped track.
  EXPECT_EQ(QDir(FTrackFolder).entryList(QDir::Files).size(), 3);
}

TEST_F(TKvNavGPXTest, WaypointValuesByChildName) {
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Waypoints.gpx")));
  ASSERT_EQ(FDatabase->GetWaypointCount(), 3);
  const IWaypoint* W = FDatabase->GetWaypoint(0);
  EXPECT_EQ(GetWaypointItemName(W), "Sydney");
  EXPECT_EQ(GetWaypointComment(W), "description");
  EXPECT_DOUBLE_EQ(W->GetHeight(), 3.5);
  EXPECT_NEAR(W->GetTime(), Utc(2008, 2, 29, 10, 0, 0), 1e-9);
  EXPECT_EQ(W->GetType(), FManager->GetDefaultType());
  W = FDatabase->GetWaypoint(1);
  EXPECT_EQ(GetWaypointComment(W), "comment only");
  EXPECT_DOUBLE_EQ(W->GetLatitude(), 1e-6 * 0.017453292519943295);
  W = FDatabase->GetWaypoint(2);
  EXPECT_EQ(GetWaypointItemName(W), "");
  EXPECT_EQ(W->GetHeight(), 0);
  EXPECT_EQ(W->GetTime(), 0);
}

TEST_F(TKvNavGPXTest, RootInAnyCaseOnlyGpx) {
  EXPECT_NO_THROW(ReadText("<GPX><wpt lat='1' lon='2'/></GPX>"));
  EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
  EXPECT_NO_THROW(ReadText("<kml><wpt lat='1' lon='2'/></kml>"));
  EXPECT_EQ(FDatabase->GetWaypointCount(), 0);
  // Still told when it is not XML at all.
  EXPECT_THROW(ReadText("<kml><wpt lat='1' lon='2'></kml>"), Exception);
}

TEST_F(TKvNavGPXTest, BadCoordinateEndsTheReadKeepingWhatWasRead) {
  const struct {
    const char* Row;
    const char* Xml;
  } Cases[] = {
      {"missing lon", "<gpx><wpt lat='1' lon='2'/><wpt lat='1'/><wpt lat='3' lon='4'/></gpx>"},
      {"malformed lat", "<gpx><wpt lat='1' lon='2'/><wpt lat='1,5' lon='2'/></gpx>"},
      {"not finite", "<gpx><wpt lat='1' lon='2'/><wpt lat='nan' lon='2'/></gpx>"},
      {"in a track point", "<gpx><wpt lat='1' lon='2'/><trk><trkseg><trkpt lat='x' lon='1'/></trkseg></trk></gpx>"},
      {"not well-formed", "<gpx><wpt lat='1' lon='2'/><wpt lat='1' lon='2'></gpx>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    EXPECT_THROW(ReadText(C.Xml), Exception);
    EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
  }
}

// The parser, far ahead with many batches waiting, stops when the read fails early.
TEST_F(TKvNavGPXTest, EarlyFailureStopsTheParser) {
  QByteArray Xml = "<gpx><wpt lat='1' lon='2'/><wpt lat='north' lon='2'/>";
  for (int I = 0; I < 50000; ++I) Xml += "<wpt lat='1' lon='2'><name>more</name></wpt>";
  Xml += "</gpx>";
  EXPECT_THROW(ReadText(Xml), Exception);
  EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
}

TEST_F(TKvNavGPXTest, LongNamesAreCutNeverRefused) {
  const QString Long(300, u'x');
  ASSERT_NO_THROW(ReadText(QStringLiteral("<gpx><wpt lat='1' lon='2'><name>%1</name><cmt>%1</cmt></wpt>"
                                          "<rte><name>%1</name></rte><trk><name>%1</name><trkseg>"
                                          "<trkpt lat='1' lon='1'/><trkpt lat='2' lon='2'/></trkseg></trk></gpx>")
                               .arg(Long)
                               .toUtf8()));
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetWaypoint(0)), Long.left(255));
  EXPECT_EQ(GetWaypointComment(FDatabase->GetWaypoint(0)), Long.left(255));
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(0)), Long.left(255));
  EXPECT_EQ(TrackName(0), Long.left(255));
}

TEST_F(TKvNavGPXTest, RoutesAsTracksHaveNoTimes) {
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Trip.gpx"), true));
  EXPECT_EQ(FDatabase->GetRouteCount(), 0);
  // The route of one point is too short; the track follows the routes' count.
  EXPECT_EQ(FSkipped, 1);
  ASSERT_EQ(FTrackFiles.size(), 2);
  TKvPtr<INavTrack> T = LoadTrack(0);
  EXPECT_EQ(GetNavTrackName(T.get()), "Trip");
  EXPECT_FALSE(T->HasTimes());
  EXPECT_EQ(T->GetColor(), 0xFF9C2DB0);
  // The dropped route took no number.
  EXPECT_EQ(TrackName(1), "Trip (1)");
}

// An entity of the document's own DTD that names a file or a server is never fetched.
TEST_F(TKvNavGPXTest, ExternalEntitiesAreNeverResolved) {
  const QString Folder = FHome + QStringLiteral("/entities");
  QDir().mkpath(Folder);
  ASSERT_TRUE(QFile::copy(TestDataPath("gpx/External.gpx"), Folder + "/External.gpx"));
  ASSERT_TRUE(QFile::copy(TestDataPath("gpx/secret.txt"), Folder + "/secret.txt"));
  ASSERT_NO_THROW(Read(Folder + "/External.gpx"));
  ASSERT_EQ(FDatabase->GetWaypointCount(), 1);
  EXPECT_FALSE(GetWaypointItemName(FDatabase->GetWaypoint(0)).contains("SECRET"));
  EXPECT_EQ(GetWaypointComment(FDatabase->GetWaypoint(0)), "");
}

// Many nested internal entities stop at the reader's expansion limit instead of filling memory.
TEST_F(TKvNavGPXTest, EntityExpansionIsBounded) {
  QByteArray Xml = "<?xml version='1.0'?><!DOCTYPE gpx [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  for (int I = 1; I < 10; ++I)
    Xml += QStringLiteral("<!ENTITY a%1 '&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;'>").arg(I).arg(I - 1).toUtf8();
  Xml += "]><gpx><wpt lat='1' lon='2'><name>&a9;</name></wpt></gpx>";
  EXPECT_THROW(ReadText(Xml), Exception);
}

TEST_F(TKvNavGPXTest, WrittenAsValidGPX11ByteForByte) {
  FillSample();
  QString Xml;
  ASSERT_NO_THROW(WriteGPX(Xml, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  EXPECT_EQ(Xml.toUtf8(), ExpectedSampleFile());
  // The file form is the same text.
  const QString FileName = FHome + QStringLiteral("/out.gpx");
  ASSERT_NO_THROW(WriteGPXFile(FileName, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  EXPECT_EQ(ReadFileBytes(FileName), ExpectedSampleFile());
}

TEST_F(TKvNavGPXTest, NilListsWriteNothingOfTheirKind) {
  QString Xml = "old";
  ASSERT_NO_THROW(WriteGPX(Xml, nullptr, nullptr, {}));
  EXPECT_FALSE(Xml.contains("old"));
  EXPECT_FALSE(Xml.contains("<wpt"));
  EXPECT_TRUE(Xml.contains("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\""));
}

TEST_F(TKvNavGPXTest, MissingTrackFileEndsTheWrite) {
  QString Xml;
  EXPECT_THROW(WriteGPX(Xml, nullptr, nullptr, {FHome + "/none.trk"}), Exception);
}

TEST_F(TKvNavGPXTest, RoundTripKeepsEveryValue) {
  FillSample();
  const QString FileName = FHome + QStringLiteral("/Round.gpx");
  ASSERT_NO_THROW(WriteGPXFile(FileName, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  ASSERT_NO_THROW(Read(FileName));
  ExpectSampleRead();
}

}  // namespace
