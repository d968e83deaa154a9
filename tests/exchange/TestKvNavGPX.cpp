/*
 * Tests KvNavGPX's reading and writing of GPX. Times are parsed into and formatted from TDateTime,
 * numbers and longitudes are written as plain decimals, and whole documents are read through the
 * TGPXTest fixture. After each read the tests inspect FDatabase, FTrackFiles, FSkipped and
 * FReport. The reading tests cover what becomes waypoints, routes and track files, and how bad
 * points, short tracks, long names and wrong times are dropped, retimed or cut and reported in the
 * user's language. They also check that the XML reader neither fetches external entities nor
 * expands entities without bound; the writing tests compare output byte for byte with a sample and
 * read it back.
 */
#include <exchange/KvNavGPX.h>

#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/base/KvException.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "exchange/GPXTestSupport.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

using namespace KvNavGPX;

// TDateTime of a UTC time, from Qt's calendar rather than ours.
TDateTime Utc(int Y, int M, int D, int H, int Mi, int S, int Ms = 0) {
  // TDateTime counts days from 1899-12-30, which is 25569 days before the Unix epoch. Milliseconds
  // divided by 86400000 give days, so 1970-01-01 12:00 UTC becomes 25569.5.
  const QDateTime T(QDate(Y, M, D), QTime(H, Mi, S, Ms), Qt::UTC);
  return static_cast<double>(T.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

// Rows that must fail carry 0 as Expected, the value the parser must leave in T when it refuses.
struct TTimeCase {
  const char* Row;
  const char* Text;
  bool Valid;
  TDateTime Expected;
};

// Offsets are subtracted to reach UTC: 10:15 at -05:30 becomes 15:45, and 00:30 at +01:00 falls
// back to 23:30 of the day before. 24:00:00 is midnight of the next day, and offsets of up to 14
// hours are accepted. Fractions are cut to milliseconds, not rounded, so .12399 keeps 123.
TEST(KvNavGPXTime, EveryFormOfTheSchemaIntoUTC) {
  const TTimeCase Cases[] = {
      {"no such day", "2009-02-29T10:00:00Z", false, 0},
      {"leap day", "2008-02-29T10:00:00Z", true, Utc(2008, 2, 29, 10, 0, 0)},
      {"offset east", "2009-05-06T10:00:00+02:00", true, Utc(2009, 5, 6, 8, 0, 0)},
      {"offset west", "2019-03-01T10:15:00-05:30", true, Utc(2019, 3, 1, 15, 45, 0)},
      {"offset zero", "2019-03-01T10:15:00+00:00", true, Utc(2019, 3, 1, 10, 15, 0)},
      {"offset back over midnight", "2019-03-01T00:30:00+01:00", true, Utc(2019, 2, 28, 23, 30, 0)},
      {"offset ahead over new year", "2018-12-31T23:30:00-01:00", true, Utc(2019, 1, 1, 0, 30, 0)},
      {"offset into a leap day", "2020-03-01T01:00:00+02:00", true, Utc(2020, 2, 29, 23, 0, 0)},
      {"offset without colon", "2019-03-01T10:15:00+0100", true, Utc(2019, 3, 1, 9, 15, 0)},
      {"offset in hours", "2019-03-01T10:15:00+01", true, Utc(2019, 3, 1, 9, 15, 0)},
      {"offset of 14 hours", "2019-03-01T10:15:00+14:00", true, Utc(2019, 2, 28, 20, 15, 0)},
      {"offset beyond 14 hours", "2019-03-01T10:15:00+15:00", false, 0},
      {"offset minutes beyond 59", "2019-03-01T10:15:00+01:60", false, 0},
      {"offset with one digit", "2019-03-01T10:15:00+1:00", false, 0},
      {"offset and junk", "2019-03-01T10:15:00+01:00junk", false, 0},
      {"fraction and offset", "2019-03-01T10:15:00.250+01:00", true, Utc(2019, 3, 1, 9, 15, 0, 250)},
      {"no zone is UTC", "2019-03-01T10:15:00", true, Utc(2019, 3, 1, 10, 15, 0)},
      {"no zone with a fraction", "2019-03-01T10:15:00.75", true, Utc(2019, 3, 1, 10, 15, 0, 750)},
      {"no zone and junk", "2019-03-01T10:15:00 junk", false, 0},
      {"blanks around", " \n 2019-03-01T10:15:00Z\t ", true, Utc(2019, 3, 1, 10, 15, 0)},
      {"end of the day", "2019-02-28T24:00:00Z", true, Utc(2019, 3, 1, 0, 0, 0)},
      {"past the end of the day", "2019-02-28T24:00:01Z", false, 0},
      {"offset out of the calendar", "0001-01-01T00:30:00+01:00", false, 0},
      {"offset into the calendar", "0001-01-01T00:30:00-01:00", true, Utc(1, 1, 1, 1, 30, 0)},
      {"half a second", "2009-05-06T10:00:00.5Z", true, Utc(2009, 5, 6, 10, 0, 0, 500)},
      {"fraction kept to milliseconds", "2009-05-06T10:00:00.12399Z", true, Utc(2009, 5, 6, 10, 0, 0, 123)},
      {"point without digits", "2009-05-06T10:00:00.Z", true, Utc(2009, 5, 6, 10, 0, 0)},
      {"any widths", "2009-5-6T7:8:9Z", true, Utc(2009, 5, 6, 7, 8, 9)},
      {"text after Z not looked at", "2009-05-06T10:00:00Zjunk", true, Utc(2009, 5, 6, 10, 0, 0)},
      {"hour 25", "2009-05-06T25:00:00Z", false, 0},
      {"second 60", "2009-05-06T10:00:60Z", false, 0},
      {"year 0", "0000-01-01T00:00:00Z", false, 0},
      {"year 10000", "10000-01-01T00:00:00Z", false, 0},
      {"before day 0", "1800-01-01T06:00:00Z", true, Utc(1800, 1, 1, 6, 0, 0)},
      {"blank inside", "2009-05-06 10:00:00Z", false, 0},
      {"empty", "", false, 0},
  };
  for (const TTimeCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    // T starts at 99, so a refusal that left T untouched would fail against the expected 0.
    TDateTime T = 99;
    EXPECT_EQ(TryParseGPXTime(QString::fromLatin1(C.Text), T), C.Valid);
    // Only the 1800 row gives a negative day.
    if (C.Expected < 0) {
      // Before day 0 the time of day is counted away from the date, as stored times keep it.
      const double Date = std::floor(C.Expected);
      // Worked case: a linear value of D + 0.25, with D the negative day from floor, is stored as
      // D - 0.25, keeping the date as the whole part and six hours as the fraction's size.
      EXPECT_NEAR(T, Date - (C.Expected - Date), 1e-9);
      // Formatting the stored value must give the same instant Qt gives for the linear value, so
      // FormatGPXTime undoes that sign rule.
      EXPECT_EQ(FormatGPXTime(T), QDateTime::fromMSecsSinceEpoch(std::llround((C.Expected - 25569.0) * 86400000.0),
                                                                Qt::UTC)
                                      .toString(Qt::ISODate));
    } else {
      EXPECT_NEAR(T, C.Expected, 1e-9);
    }
  }
}

TEST(KvNavGPXTime, FormatsWholeSecondsAndReadsBack) {
  // 0 is midnight of 1899-12-30. 999 ms are dropped rather than rounded up to the next second.
  EXPECT_EQ(FormatGPXTime(0), "1899-12-30T00:00:00Z");
  EXPECT_EQ(FormatGPXTime(Utc(2009, 5, 6, 10, 0, 0, 999)), "2009-05-06T10:00:00Z");
  EXPECT_EQ(FormatGPXTime(Utc(2026, 12, 31, 23, 59, 59)), "2026-12-31T23:59:59Z");
  TDateTime T = 0;
  // Formatting and reading back returns the same whole-second time to within 1e-9 days.
  ASSERT_TRUE(TryParseGPXTime(FormatGPXTime(Utc(1999, 12, 31, 23, 59, 58)), T));
  EXPECT_NEAR(T, Utc(1999, 12, 31, 23, 59, 58), 1e-9);
  ASSERT_TRUE(TryParseGPXTime(FormatGPXTime(0), T));
  EXPECT_EQ(T, 0);
}

// FormatGPXNumber keeps 15 significant digits and never uses an exponent. 0.1 + 0.2 comes out as
// 0.3, 2/3 rounds to 0.666666666666667, 1.5e15 prints all sixteen digits and 1e-20 all twenty
// places.
TEST(KvNavGPXNumber, FifteenDigitsAlwaysPlainDecimals) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {0, "0"},
      {52.1234567, "52.1234567"},
      {-4.25, "-4.25"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {0.00001, "0.00001"},
      {0.000001, "0.000001"},
      {-1.5e-7, "-0.00000015"},
      {9.88146812531474E-6, "0.00000988146812531474"},
      {123456789012345.0, "123456789012345"},
      {1.5e15, "1500000000000000"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e-20, "0.00000000000000000001"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatGPXNumber(C.Value), C.Text) << C.Value;
  // The extremes of a double still come out whole, without an exponent.
  EXPECT_EQ(FormatGPXNumber(5e-324), "0." + QString(323, u'0') + "494065645841247");
  EXPECT_EQ(FormatGPXNumber(-1.7976931348623157e308), "-179769313486232" + QString(294, u'0'));
}

// Longitudes wrap into [-180, 180). 180 and 540 become -180, 190 becomes -170 and -190 becomes
// 170. A value that rounds to 180 at 15 digits is also written as -180.
TEST(KvNavGPXNumber, LongitudesWithinTheSchemasRange) {
  const struct {
    double Degrees;
    const char* Text;
  } Cases[] = {
      {-180, "-180"},          {180, "-180"},       {179.5, "179.5"},   {-179.5, "-179.5"},
      {190, "-170"},           {-190, "170"},       {540, "-180"},      {0, "0"},
      {179.99999999999997, "-180"},  // rounds to 180 in 15 digits
      {-180.00000000000003, "-180"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatGPXLongitude(C.Degrees), C.Text) << C.Degrees;
}

class TKvNavGPXTest : public TGPXTest {};

TEST_F(TKvNavGPXTest, UnnamedRoutesAndTracksAreNumberedTogether) {
  // The two routes and the track take the file's base name with one shared running number: Trip,
  // Trip (1), Trip (2). The track file is named after the track.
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
  // Latitudes are stored in radians, 52.6 × π/180, and the radius is a float.
  EXPECT_DOUBLE_EQ(R->GetPoint(1)->GetLatitude(), 52.6 * 0.017453292519943295);
  EXPECT_FLOAT_EQ(R->GetPoint(1)->GetRadius(), 50.0f);
  EXPECT_EQ(FDatabase->GetRoute(1)->GetPointCount(), 1);
}

TEST_F(TKvNavGPXTest, TrackPointsWithoutTimeAndShortTracks) {
  // One track of Tracks.gpx is too short and skipped, leaving three track files.
  ASSERT_NO_THROW(Read(TestDataPath("gpx/Tracks.gpx")));
  EXPECT_EQ(FSkipped, 1);
  ASSERT_EQ(FTrackFiles.size(), 3);
  // The third point has no time and is kept with one between its neighbours'; two segments make
  // one track.
  TKvPtr<INavTrack> T = LoadTrack(0);
  EXPECT_TRUE(T->HasTimes());
  ASSERT_EQ(T->GetPointCount(), 4);
  TNavTrackPoint P;
  T->GetPoint(2, P);
  // Track latitudes are stored as integers, radians times NavTrackAngleScale rounded, hence lround
  // in the expectations.
  EXPECT_EQ(P.Latitude, std::lround(3 * 0.017453292519943295 * NavTrackAngleScale));
  EXPECT_NEAR(P.Time, Utc(2009, 5, 6, 10, 0, 2, 125), 1e-9);
  T->GetPoint(3, P);
  EXPECT_EQ(P.Latitude, std::lround(4 * 0.017453292519943295 * NavTrackAngleScale));
  EXPECT_NEAR(P.Time, Utc(2009, 5, 6, 10, 0, 3, 250), 1e-9);
  // RetimedPoints is keyed by the track's file path and counts the points given a new time.
  EXPECT_EQ(FReport.RetimedPoints.value(FTrackFiles[0]), 1);
  // A first point without time, then one with and one whose time is junk: the time there is kept,
  // the others take it (nothing before or after it), and the import tells of the two.
  T = LoadTrack(1);
  EXPECT_TRUE(T->HasTimes());
  ASSERT_EQ(T->GetPointCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    T->GetPoint(I, P);
    EXPECT_NEAR(P.Time, Utc(2009, 5, 6, 10, 0, 1), 1e-9) << I;
  }
  EXPECT_EQ(FReport.RetimedPoints.value(FTrackFiles[1]), 2);
  // The summary adds the retimed counts of the listed tracks: 1 + 2 = 3.
  EXPECT_TRUE(GPXReadReportText(FReport, FTrackFiles).startsWith("3 track points had a time that was missing"))
      << GPXReadReportText(FReport, FTrackFiles).toStdString();
  EXPECT_EQ(TrackName(2), "Any case of the element");
  // No file for the dropped track, which the report names.
  EXPECT_EQ(QDir(FTrackFolder).entryList(QDir::Files).size(), 3);
  ASSERT_EQ(FReport.ShortTracks.size(), 1);
  EXPECT_EQ(FReport.ShortTracks[0].Name, "One point");
  // ShortTracks keeps the document line of each dropped track as well as its name.
  EXPECT_EQ(FReport.ShortTracks[0].Line, 20);
  EXPECT_EQ(KvNavGPX::ShortTracksText(FReport), "Left out for fewer than two points:\r\n- One point");
}

// Tracks of one point or none are named in the warning; one without a name by its line.
TEST_F(TKvNavGPXTest, ShortTracksAreNamed) {
  ASSERT_NO_THROW(ReadText("<gpx>\n<trk><name>Harbour</name><trkseg><trkpt lat='1' lon='1'/></trkseg></trk>\n"
                           "<trk><trkseg><trkpt lat='1' lon='1'/><trkpt lat='2' lon='2'/></trkseg></trk>\n"
                           "<trk>\n<trkseg><trkpt lat='1' lon='1'/></trkseg></trk>\n"
                           "<trk><name>Empty</name></trk>\n</gpx>"));
  EXPECT_EQ(FSkipped, 3);
  EXPECT_EQ(FTrackFiles.size(), 1);
  EXPECT_EQ(KvNavGPX::ShortTracksText(FReport),
            "Left out for fewer than two points:\r\n- Harbour\r\n- track without a name, line 4\r\n- Empty");
  // TLanguageScope switches the language for its lifetime; 4 gives the French wording here.
  const TLanguageScope French(4);
  EXPECT_TRUE(KvNavGPX::ShortTracksText(FReport).contains("trace sans nom, ligne 4"));
  KvNavGPX::TGPXReadReport Many;
  // With 25 short tracks the text holds the heading, 20 names and a closing "- …", 22 lines in
  // all.
  for (int I = 0; I < 25; ++I) Many.ShortTracks.append({QStringLiteral("T%1").arg(I), I});
  const QStringList Lines = KvNavGPX::ShortTracksText(Many).split("\r\n");
  ASSERT_EQ(Lines.size(), 22);
  EXPECT_EQ(Lines.last(), "- …");
}

// A track of one point a line at latitudes 1, 2, ..., with the times given ("" for none; "</trkseg>
// <trkseg>" starts a new segment).
QByteArray TrackOf(const std::vector<const char*>& Times) {
  // Latitudes run 1, 2, ... across segments, so each point can be found by its latitude I + 1. An
  // empty time leaves out the time element, which differs from a time text that cannot be read.
  QByteArray Xml = "<gpx><trk><name>T</name><trkseg>\n";
  int Lat = 0;
  for (const char* Time : Times) {
    if (QByteArray(Time).startsWith("</trkseg>")) {
      Xml += QByteArray(Time) + "\n";
      continue;
    }
    Xml += "<trkpt lat='" + QByteArray::number(++Lat) + "' lon='1'>";
    if (*Time) Xml += "<time>" + QByteArray(Time) + "</time>";
    Xml += "</trkpt>\n";
  }
  return Xml + "</trkseg></trk></gpx>";
}

// Every point of a timed track is kept; a time that jumps ahead, runs back or is missing is
// replaced by one between the kept times around it, and counted.
TEST_F(TKvNavGPXTest, TracksKeepEveryPointWhateverTheirTimes) {
  // Worked rows: in "times running back", the times 09:00:00 and 09:00:01 lie between kept times
  // of 20 s and 40 s and are spaced evenly as 26.667 s and 33.333 s. In "untimed points in the
  // middle", three points between 4 s and 12 s take 6, 8 and 10 s, and the trailing empty and junk
  // times copy 12 s, 5 retimed in all. Offsets are turned to UTC before order is compared, so
  // 11:00+01:00 counts as 10:00Z.
  const struct {
    const char* Row;
    std::vector<const char*> Times;
    std::vector<TDateTime> Expected;  // every point's time in the track
    int Retimed;
  } Cases[] = {
      {"in order",
       {"2019-03-01T10:00:00Z", "2019-03-01T10:00:01Z", "2019-03-01T10:00:01Z", "2019-03-01T10:00:05Z"},
       {Utc(2019, 3, 1, 10, 0, 0), Utc(2019, 3, 1, 10, 0, 1), Utc(2019, 3, 1, 10, 0, 1), Utc(2019, 3, 1, 10, 0, 5)},
       0},
      {"clock jump ahead",
       {"2019-03-01T10:00:00Z", "2019-03-01T10:00:01Z", "2031-07-17T04:00:00Z", "2019-03-01T10:00:03Z",
        "2019-03-01T10:00:04Z", "2019-03-01T10:00:05Z"},
       {Utc(2019, 3, 1, 10, 0, 0), Utc(2019, 3, 1, 10, 0, 1), Utc(2019, 3, 1, 10, 0, 2), Utc(2019, 3, 1, 10, 0, 3),
        Utc(2019, 3, 1, 10, 0, 4), Utc(2019, 3, 1, 10, 0, 5)},
       1},
      {"clock jump on the first point",
       {"2031-07-17T04:00:00Z", "2019-03-01T10:00:01Z", "2019-03-01T10:00:02Z", "2019-03-01T10:00:03Z"},
       {Utc(2019, 3, 1, 10, 0, 1), Utc(2019, 3, 1, 10, 0, 1), Utc(2019, 3, 1, 10, 0, 2), Utc(2019, 3, 1, 10, 0, 3)},
       1},
      {"times running back",
       {"2019-03-01T10:00:00Z", "2019-03-01T10:00:10Z", "2019-03-01T10:00:20Z", "2019-03-01T09:00:00Z",
        "2019-03-01T09:00:01Z", "2019-03-01T10:00:40Z", "2019-03-01T10:00:50Z"},
       {Utc(2019, 3, 1, 10, 0, 0), Utc(2019, 3, 1, 10, 0, 10), Utc(2019, 3, 1, 10, 0, 20),
        Utc(2019, 3, 1, 10, 0, 26, 667), Utc(2019, 3, 1, 10, 0, 33, 333), Utc(2019, 3, 1, 10, 0, 40),
        Utc(2019, 3, 1, 10, 0, 50)},
       2},
      {"untimed points in the middle, over segments",
       {"2019-03-01T10:00:00Z", "2019-03-01T10:00:04Z", "</trkseg><trkseg>", "", "", "", "</trkseg><trkseg>",
        "2019-03-01T10:00:12Z", "", "junk"},
       {Utc(2019, 3, 1, 10, 0, 0), Utc(2019, 3, 1, 10, 0, 4), Utc(2019, 3, 1, 10, 0, 6), Utc(2019, 3, 1, 10, 0, 8),
        Utc(2019, 3, 1, 10, 0, 10), Utc(2019, 3, 1, 10, 0, 12), Utc(2019, 3, 1, 10, 0, 12),
        Utc(2019, 3, 1, 10, 0, 12)},
       5},
      {"untimed first points",
       {"", "", "2019-03-01T10:00:02Z", "", "2019-03-01T10:00:06Z"},
       {Utc(2019, 3, 1, 10, 0, 2), Utc(2019, 3, 1, 10, 0, 2), Utc(2019, 3, 1, 10, 0, 2), Utc(2019, 3, 1, 10, 0, 4),
        Utc(2019, 3, 1, 10, 0, 6)},
       3},
      {"times with offsets in order in UTC",
       {"2019-03-01T11:00:00+01:00", "2019-03-01T10:00:30Z", "2019-03-01T05:01:00-05:00"},
       {Utc(2019, 3, 1, 10, 0, 0), Utc(2019, 3, 1, 10, 0, 30), Utc(2019, 3, 1, 10, 1, 0)},
       0},
  };
  // Each row is a fresh read. Every point must be kept, none skipped, and each point must keep its
  // own latitude in order.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    ASSERT_NO_THROW(ReadText(TrackOf(C.Times)));
    ASSERT_EQ(FTrackFiles.size(), 1);
    EXPECT_EQ(FSkipped, 0);
    TKvPtr<INavTrack> T = LoadTrack(0);
    EXPECT_TRUE(T->HasTimes());
    ASSERT_EQ(T->GetPointCount(), int32_t(C.Expected.size()));
    for (int32_t I = 0; I < T->GetPointCount(); ++I) {
      TNavTrackPoint P;
      T->GetPoint(I, P);
      EXPECT_EQ(P.Latitude, std::lround((I + 1) * 0.017453292519943295 * NavTrackAngleScale)) << I;
      // The tolerance is half a millisecond, expressed in days.
      EXPECT_NEAR(P.Time, C.Expected[size_t(I)], 0.5 / 86400000.0) << I;
    }
    EXPECT_EQ(FReport.RetimedPoints.value(FTrackFiles[0]), C.Retimed);
  }
}

// A track whose first point has a time text, but where not one time is understood, keeps its
// points without times.
TEST_F(TKvNavGPXTest, TrackWithoutOneTimeUnderstoodKeepsItsPoints) {
  // "junk", an empty time and "10:00" without a date give no understood time. The track is kept
  // without times, and all three points count as retimed.
  ASSERT_NO_THROW(ReadText(TrackOf({"junk", "", "10:00"})));
  ASSERT_EQ(FTrackFiles.size(), 1);
  TKvPtr<INavTrack> T = LoadTrack(0);
  EXPECT_FALSE(T->HasTimes());
  EXPECT_EQ(T->GetPointCount(), 3);
  EXPECT_EQ(FReport.RetimedPoints.value(FTrackFiles[0]), 3);
}

// Waypoint times with an offset or without a zone are kept, in UTC.
TEST_F(TKvNavGPXTest, WaypointTimesInEveryForm) {
  // +01:00 gives 09:15 UTC, and a time without a zone is read as UTC.
  ASSERT_NO_THROW(ReadText("<gpx><wpt lat='1' lon='1'><time>2019-03-01T10:15:00+01:00</time></wpt>"
                           "<wpt lat='1' lon='1'><time>2019-03-01T10:15:00</time></wpt></gpx>"));
  ASSERT_EQ(FDatabase->GetWaypointCount(), 2);
  EXPECT_NEAR(FDatabase->GetWaypoint(0)->GetTime(), Utc(2019, 3, 1, 9, 15, 0), 1e-9);
  EXPECT_NEAR(FDatabase->GetWaypoint(1)->GetTime(), Utc(2019, 3, 1, 10, 15, 0), 1e-9);
}

// The summary's lines in the user's language, for the tracks taken over.
TEST_F(TKvNavGPXTest, ReportTextCountsWhatWasChanged) {
  KvNavGPX::TGPXReadReport Report;
  // An empty report gives an empty text.
  EXPECT_EQ(GPXReadReportText(Report, {}), "");
  Report.DroppedPoints = 1;
  Report.DroppedLines = {7};
  Report.RetimedPoints = {{"a.trk", 3}, {"b.trk", 4}};
  // Only the files passed in are counted, so here only a.trk's 3 points. A single dropped point
  // takes the singular wording, with its line in parentheses.
  EXPECT_EQ(GPXReadReportText(Report, {"a.trk"}),
            "1 point was left out because its position is missing or invalid (line 7).\r\n"
            "3 track points had a time that was missing, unreadable or out of order; they were kept with a time "
            "taken from the points around them.");
  Report.DroppedPoints = 25;
  Report.DroppedLines = {7, 9};
  // c.trk has no entry in RetimedPoints, so no timing line is written. With 25 points dropped and
  // two lines kept, the list ends in "…".
  EXPECT_EQ(GPXReadReportText(Report, {"c.trk"}),
            "25 points were left out because their position is missing or invalid (lines 7, 9, …).");
  const TLanguageScope German(3);
  // German (3) sums both listed files: 3 + 4 = 7.
  EXPECT_TRUE(GPXReadReportText(Report, {"a.trk", "b.trk"}).contains("7 Trackpunkte hatten"));
}

TEST_F(TKvNavGPXTest, WaypointValuesByChildName) {
  // Values are taken by child element name. Missing ones leave an empty name, height 0 and time 0,
  // and the type is the manager's default.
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
  // A latitude of 1e-6 degrees survives reading exactly once it is converted to radians.
  EXPECT_DOUBLE_EQ(W->GetLatitude(), 1e-6 * 0.017453292519943295);
  W = FDatabase->GetWaypoint(2);
  EXPECT_EQ(GetWaypointItemName(W), "");
  EXPECT_EQ(W->GetHeight(), 0);
  EXPECT_EQ(W->GetTime(), 0);
}

TEST_F(TKvNavGPXTest, RootInAnyCaseOnlyGpx) {
  // The root must be gpx in any case. Another root gives no waypoints and no error, while text
  // that is not well-formed XML still throws.
  EXPECT_NO_THROW(ReadText("<GPX><wpt lat='1' lon='2'/></GPX>"));
  EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
  EXPECT_NO_THROW(ReadText("<kml><wpt lat='1' lon='2'/></kml>"));
  EXPECT_EQ(FDatabase->GetWaypointCount(), 0);
  // Still told when it is not XML at all.
  EXPECT_THROW(ReadText("<kml><wpt lat='1' lon='2'></kml>"), Exception);
}

// One bad point is left out with its line; the rest of the file is read.
TEST_F(TKvNavGPXTest, BadCoordinateDropsThePointWithItsLine) {
  const struct {
    const char* Row;
    const char* Point;
  } Cases[] = {
      {"missing lon", "<wpt lat='1'/>"},
      {"missing lat", "<wpt lon='1'/>"},
      {"malformed lat", "<wpt lat='1,5' lon='2'/>"},
      {"not finite", "<wpt lat='nan' lon='2'/>"},
      {"infinite lon", "<wpt lat='1' lon='inf'/>"},
      {"beyond the north pole", "<wpt lat='90.000001' lon='2'/>"},
      {"beyond the south pole", "<wpt lat='-91' lon='2'/>"},
      {"in a route", "<rte><rtept lat='1' lon='1'/><rtept lat='x' lon='1'/><rtept lat='2' lon='2'/></rte>"},
      {"in a track", "<trk><trkseg><trkpt lat='1' lon='1'/><trkpt lat='100' lon='1'/><trkpt lat='2' lon='2'/>"
                     "</trkseg></trk>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    const QByteArray Xml = QByteArray("<gpx>\n<wpt lat='1' lon='2'/>\n") + C.Point + "\n<wpt lat='3' lon='4'/>\n</gpx>";
    ASSERT_NO_THROW(ReadText(Xml));
    EXPECT_EQ(FReport.DroppedPoints, 1);
    EXPECT_EQ(FReport.DroppedLines, QList<qint64>{3});
    const bool Waypoint = QByteArray(C.Point).startsWith("<wpt");
    EXPECT_EQ(FDatabase->GetWaypointCount(), 2);
    // The route rows produce a route; the track rows produce none, so the else branch checks the
    // track file instead.
    if (!Waypoint && FDatabase->GetRouteCount() > 0) {
      EXPECT_EQ(FDatabase->GetRoute(0)->GetPointCount(), 2);
    } else if (!Waypoint) {
      ASSERT_EQ(FTrackFiles.size(), 1);
      EXPECT_EQ(LoadTrack(0)->GetPointCount(), 2);
    }
  }
  // Longitudes beyond ±180 are the same meridians, not bad values.
  ASSERT_NO_THROW(ReadText("<gpx><wpt lat='1' lon='190'/><wpt lat='1' lon='-180'/></gpx>"));
  EXPECT_EQ(FReport.DroppedPoints, 0);
  ASSERT_EQ(FDatabase->GetWaypointCount(), 2);
  // A longitude of 190 is stored as -170 degrees in radians, and nothing is counted as dropped.
  EXPECT_NEAR(FDatabase->GetWaypoint(0)->GetLongitude(), -170 * 0.017453292519943295, 1e-12);
  // Many are counted, the first lines kept.
  QByteArray Many = "<gpx>\n";
  for (int I = 0; I < 30; ++I) Many += "<wpt lat='x' lon='1'/>\n";
  ASSERT_NO_THROW(ReadText(Many + "</gpx>"));
  EXPECT_EQ(FReport.DroppedPoints, 30);
  ASSERT_EQ(FReport.DroppedLines.size(), KvNavGPX::TGPXReadReport::DroppedLinesKept);
  EXPECT_EQ(FReport.DroppedLines.last(), 21);
  // A document that is not well-formed still ends the read, naming where, and keeps what came before.
  try {
    ReadText("<gpx><wpt lat='1' lon='2'/>\n<wpt lat='1' lon='2'></gpx>");
    ADD_FAILURE() << "read";
  } catch (const Exception& E) {
    // The message gives the line and column, and the waypoint read before the error stays in the
    // database.
    EXPECT_TRUE(E.Message().contains(QStringLiteral("(line 2, column"))) << E.Message().toStdString();
  }
  EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
}

// The read ends at a failure early in a long document.
TEST_F(TKvNavGPXTest, EarlyFailureStopsTheParser) {
  // The mismatched </nam> in the second waypoint ends the read before the 50000 waypoints after
  // it, leaving only the first.
  QByteArray Xml = "<gpx><wpt lat='1' lon='2'/><wpt lat='1' lon='2'><name>x</nam></wpt>";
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
  // The 300-character name, comment, route name and track name are each kept as their first 255
  // characters rather than refused.
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetWaypoint(0)), Long.left(255));
  EXPECT_EQ(GetWaypointComment(FDatabase->GetWaypoint(0)), Long.left(255));
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(0)), Long.left(255));
  EXPECT_EQ(TrackName(0), Long.left(255));
  // Told in the summary: four names cut, the first as it was kept.
  EXPECT_EQ(FReport.CutNames, 4);
  EXPECT_EQ(GPXReadReportText(FReport, FTrackFiles),
            QStringLiteral("4 names longer than 255 characters were shortened to 255, the first: \"%1\".")
                .arg(Long.left(255)));
  KvNavGPX::TGPXReadReport One;
  One.CutNames = 1;
  One.CutNamesKept = {"Harbour"};
  // With a single name the wording is singular and the quote has no "the first".
  EXPECT_EQ(GPXReadReportText(One, {}), "1 name longer than 255 characters was shortened to 255: \"Harbour\".");
}

TEST_F(TKvNavGPXTest, RoutesAsTracksHaveNoTimes) {
  // The second argument reads routes as tracks, so no routes remain, and the one-point route is
  // skipped as too short. The two tracks have no times and take a colour.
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
  // Both files go into one folder, so an entity naming the file beside the document could reach it
  // if entities were fetched. The name must not contain the file's text, and the comment stays
  // empty.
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
  // a0 is 40 characters and each a(I) repeats a(I-1) ten times, so &a9; would expand to 40 × 10^9
  // characters. The read must throw instead.
  QByteArray Xml = "<?xml version='1.0'?><!DOCTYPE gpx [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  for (int I = 1; I < 10; ++I)
    Xml += QStringLiteral("<!ENTITY a%1 '&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;'>").arg(I).arg(I - 1).toUtf8();
  Xml += "]><gpx><wpt lat='1' lon='2'><name>&a9;</name></wpt></gpx>";
  EXPECT_THROW(ReadText(Xml), Exception);
}

TEST_F(TKvNavGPXTest, WrittenAsValidGPX11ByteForByte) {
  // FillSample fills the fixture's lists. The text written must equal ExpectedSampleFile exactly,
  // and WriteGPXFile must write the same bytes.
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
  // Starting with "old" shows that WriteGPX replaces the string rather than appending to it.
  QString Xml = "old";
  ASSERT_NO_THROW(WriteGPX(Xml, nullptr, nullptr, {}));
  EXPECT_FALSE(Xml.contains("old"));
  EXPECT_FALSE(Xml.contains("<wpt"));
  EXPECT_TRUE(Xml.contains("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\""));
}

TEST_F(TKvNavGPXTest, MissingTrackFileEndsTheWrite) {
  QString Xml;
  // A track path that does not exist makes the write throw.
  EXPECT_THROW(WriteGPX(Xml, nullptr, nullptr, {FHome + "/none.trk"}), Exception);
}

TEST_F(TKvNavGPXTest, RoundTripKeepsEveryValue) {
  // The sample is written, read back through the fixture and compared value by value in
  // ExpectSampleRead.
  FillSample();
  const QString FileName = FHome + QStringLiteral("/Round.gpx");
  ASSERT_NO_THROW(WriteGPXFile(FileName, FWaypoints.get(), FRoutes.get(), FSampleTracks));
  ASSERT_NO_THROW(Read(FileName));
  ExpectSampleRead();
}

}  // namespace
