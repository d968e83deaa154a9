/*
 * Tests that reading a GPX document in parts, through ReadGPXData with a part size, gives exactly
 * the outcome of one parser reading it whole from a QBuffer. The fixture turns each read into
 * lines of text: waypoints, routes, track files as hex bytes, dropped and retimed points, the
 * skipped count, and any failure message. Comparing two line lists therefore compares everything
 * the two reads left behind. Document builds a sample with traps for a cutter, and the tests run
 * its variants, the fixture files, and the line numbers given for failures and dropped points.
 */
#include <exchange/KvNavGPX.h>

#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/base/KvException.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "exchange/GPXTestSupport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

using namespace KvNavGPX;

// Everything a read leaves behind, as text: the import database's waypoints and routes, the track
// files' names and bytes, the count of tracks left out, and the failure's message.
class TGPXPartsTest : public TGPXTest {
 protected:
  // The buffer must be opened for reading before ReadGPXFrom gets it. The trailing false and the
  // report pointer are passed as in InParts, so only the way of reading differs.
  QStringList Whole(const QByteArray& Xml) {
    QBuffer Buffer;
    Buffer.setData(Xml);
    Buffer.open(QIODevice::ReadOnly);
    return Outcome([&] {
      ReadGPXFrom(Buffer, QStringLiteral("Doc"), FManager.get(), FDatabase, FTrackFolder, FTrackFiles, FSkipped, false,
                  &FReport);
    });
  }
  QStringList InParts(const QByteArray& Xml, qsizetype PartSize) {
    return Outcome([&] {
      ReadGPXData(Xml, QStringLiteral("Doc"), FManager.get(), FDatabase, FTrackFolder, FTrackFiles, FSkipped, false,
                  PartSize, &FReport);
    });
  }

 private:
  // Whole and InParts both go through here, so both outcomes are recorded in the same form.
  template <class F>
  QStringList Outcome(F Read) {
    // The track folder is emptied and made again so that only this read's files are found there.
    QDir(FTrackFolder).removeRecursively();
    QDir().mkpath(FTrackFolder);
    QStringList R;
    // A failure becomes the first line, and whatever the read stored before it is still listed. A
    // failing read is thus compared in full, not just by its message.
    try {
      Read();
    } catch (const Exception& E) {
      R << QStringLiteral("failed: ") + QString::fromUtf8(E.what());
    }
    for (int32_t I = 0; I < FDatabase->GetWaypointCount(); ++I) {
      const IWaypoint* W = FDatabase->GetWaypoint(I);
      // Seventeen significant digits let two doubles that differ only in their last bit show as
      // different text.
      R << QStringLiteral("wpt %1 %2 %3 %4 %5 %6")
               .arg(GetWaypointItemName(W))
               .arg(W->GetLatitude(), 0, 'g', 17)
               .arg(W->GetLongitude(), 0, 'g', 17)
               .arg(W->GetHeight(), 0, 'g', 17)
               .arg(W->GetTime(), 0, 'g', 17)
               .arg(GetWaypointComment(W));
    }
    for (int32_t I = 0; I < FDatabase->GetRouteCount(); ++I) {
      const IWaypointRoute* Route = FDatabase->GetRoute(I);
      R << QStringLiteral("rte ") + GetWaypointItemName(Route);
      for (int32_t P = 0; P < Route->GetPointCount(); ++P)
        R << QStringLiteral(" rtept %1 %2 %3")
                 .arg(GetRoutePointName(Route->GetPoint(P)))
                 .arg(Route->GetPoint(P)->GetLatitude(), 0, 'g', 17)
                 .arg(Route->GetPoint(P)->GetLongitude(), 0, 'g', 17);
    }
    // Track files are compared by file name and by every byte, written in hex.
    for (const QString& File : FTrackFiles)
      R << QStringLiteral("trk %1 %2")
               .arg(QFileInfo(File).fileName(), QString::fromLatin1(ReadFileBytes(File).toHex()));
    QStringList Lines;
    for (const qint64 Line : FReport.DroppedLines) Lines << QString::number(Line);
    // The dropped lines are joined with spaces, for example "dropped 2 at 10 11".
    R << QStringLiteral("dropped %1 at %2").arg(FReport.DroppedPoints).arg(Lines.join(u' '));
    for (const QString& File : FTrackFiles)
      R << QStringLiteral("retimed %1 in %2").arg(FReport.RetimedPoints.value(File)).arg(QFileInfo(File).fileName());
    R << QStringLiteral("skipped %1").arg(FSkipped);
    return R;
  }
};

// A document with one child of the root a line (so it can be cut into parts), and traps for a
// cutter: markup in comments, CDATA and quoted values, a child that does not start its line.
QByteArray Document(const QByteArray& Middle = {}, const char* Break = "\n") {
  QByteArray X = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.1\" creator=\"x\">\n";
  X += "  <wpt lat=\"52.5\" lon=\"4.25\"><name>First</name><time>2026-06-01T10:00:00Z</time></wpt>\n";
  // The comment spans two lines and holds a waypoint's start tag and a track's start tag, which
  // must not be read.
  X += "  <!-- <wpt lat=\"1\" lon=\"1\"> not a waypoint\n  <trk> -->\n";
  X += "  <wpt lat=\"-33.5\" lon=\"151.2\"><name><![CDATA[<wpt> in CDATA\n  <trk>]]></name>"
       "<cmt>a &lt; b &amp; c</cmt></wpt>\n";
  // A '>' inside a quoted value, and a second waypoint that does not start its line.
  X += "  <wpt lat='1' lon='2' note='a > b &quot;wpt&quot;'><ele>12.5</ele></wpt>  <wpt lat='3' lon='4'/>\n";
  X += "  <?pi <wpt lat='9' lon='9'/> ?>\n";
  X += Middle;
  X += "  <rte>\n    <name>Passage</name>\n    <rtept lat=\"52\" lon=\"4\"><name>A</name></rtept>\n"
       "    <rtept lat=\"53\" lon=\"5\"><name>B</name></rtept>\n  </rte>\n";
  // This route has no name, and the plain read lists it as "rte Doc", the name passed to the read.
  X += "  <rte><rtept lat=\"1\" lon=\"1\"/></rte>\n";
  X += "  <trk>\n    <name>Morning</name>\n    <trkseg>\n";
  for (int I = 0; I < 5; ++I)
    X += "      <trkpt lat=\"50." + QByteArray::number(I) + "\" lon=\"4\"><time>2026-06-01T10:00:0" +
         QByteArray::number(I) + "Z</time></trkpt>\n";
  X += "    </trkseg>\n  </trk>\n";
  X += "  <trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>\n";
  // A waypoint inside the extensions must not count. The plain read finds four waypoints: the two
  // named ones and those at lat 1 and lat 3.
  X += "  <extensions><wpt lat=\"7\" lon=\"7\"/></extensions>\n";
  X += "  <trk>\n    <trkseg>\n      <trkpt lat=\"1\" lon=\"1\"/>\n      <trkpt lat=\"2\" lon=\"2\"/>\n"
       "    </trkseg>\n  </trk>\n";
  X += "</gpx>\n";
  // A lone "\r" as the break makes the whole document a single line, so it is not cut into parts.
  X.replace("\n", Break);
  return X;
}

}  // namespace

TEST_F(TGPXPartsTest, PartsReadWhatOneParserReads) {
  // Each variant is read whole and at four part sizes, and every result must equal the whole read.
  // Cut states whether a part size of 1 gives more than one part. The "document type" variant
  // drops the 39 bytes of the declaration line before adding its DOCTYPE.
  const struct {
    const char* Row;
    QByteArray Xml;
    bool Cut;  // parts are made
  } Cases[] = {
      {"plain", Document(), true},
      {"CR LF", Document({}, "\r\n"), true},
      {"lone CR: one line", Document({}, "\r"), false},
      {"bad coordinate in a later part", Document("  <wpt lat=\"north\" lon=\"1\"/>\n"), true},
      {"bad coordinates in a later track",
       Document("  <trk><trkseg><trkpt lat=\"91\" lon=\"1\"/><trkpt lat=\"1\" lon=\"1\"/>\n"
                "  <trkpt lat=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg></trk>\n"),
       true},
      {"times out of order in a later track",
       Document("  <trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>2026-06-01T10:00:00Z</time></trkpt>\n"
                "  <trkpt lat=\"2\" lon=\"1\"><time>2027-06-01T10:00:00Z</time></trkpt>\n"
                "  <trkpt lat=\"3\" lon=\"1\"><time>2026-06-01T10:00:02Z</time></trkpt></trkseg></trk>\n"),
       true},
      {"mismatched tag in a later part", Document("  <wpt lat=\"1\" lon=\"1\"><name>x</nam></wpt>\n"), true},
      {"unclosed element", Document("  <wpt lat=\"1\" lon=\"1\"><name>x</name>\n"), true},
      {"unknown entity", Document("  <wpt lat=\"1\" lon=\"1\"><name>&nbsp;</name></wpt>\n"), true},
      {"text at the top", Document("  loose text <wpt lat=\"5\" lon=\"5\"/>\n"), true},
      {"content after the root", Document() + "<wpt lat=\"1\" lon=\"1\"/>\n", false},
      {"second root", Document() + "<gpx>\n  <wpt lat=\"1\" lon=\"1\"/>\n</gpx>\n", false},
      {"document type", "<!DOCTYPE gpx [<!ENTITY e \"entity\">]>\n" + Document().mid(39), false},
      {"latin-1", Document().replace("utf-8", "ISO-8859-1"), false},
      {"root not gpx", Document().replace("<gpx ", "<kml ").replace("</gpx>", "</kml>"), false},
      {"root in capitals", Document().replace("<gpx ", "<GPX ").replace("</gpx>", "</GPX>"), true},
      {"unterminated comment", Document("  <!-- never closed\n"), false},
      {"truncated", Document().left(Document().indexOf("  <trk>\n")), true},
      {"truncated in a tag", Document().left(Document().indexOf("  <trk>\n") + 4), false},
  };
  // The plain document reads whole: what each trap hides stays hidden.
  const QStringList Plain = Whole(Document());
  EXPECT_EQ(Plain.filter(QStringLiteral("failed")), QStringList());
  EXPECT_EQ(Plain.filter(QStringLiteral("wpt ")).size(), 4) << Plain.join('\n').toStdString();
  EXPECT_EQ(Plain.filter(QStringLiteral("rte ")), (QStringList{"rte Passage", "rte Doc"}));
  EXPECT_EQ(Plain.filter(QStringLiteral("trk ")).size(), 2);
  // Of the four tracks, two become files and one is counted as skipped.
  EXPECT_EQ(Plain.last(), QStringLiteral("skipped 1"));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    const QStringList Expected = Whole(C.Xml);
    EXPECT_EQ(GPXPartCount(C.Xml, 1) > 1, C.Cut) << GPXPartCount(C.Xml, 1);
    // A size of 1 cuts at every place the reader may cut. 1 << 20 is larger than any of these
    // documents.
    for (qsizetype PartSize : {qsizetype(1), qsizetype(100), qsizetype(400), qsizetype(1) << 20})
      EXPECT_EQ(InParts(C.Xml, PartSize), Expected) << "part size " << PartSize;
  }
}

TEST_F(TGPXPartsTest, EveryFixtureReadsAlikeInParts) {
  for (const QString& Name : QDir(TestDataPath(QStringLiteral("gpx"))).entryList({"*.gpx"}, QDir::Files)) {
    SCOPED_TRACE(Name.toStdString());
    const QByteArray Xml = ReadFileBytes(TestDataPath(QStringLiteral("gpx/") + Name));
    const QStringList Expected = Whole(Xml);
    // Each fixture is checked only at part size 1, which gives the most parts.
    EXPECT_EQ(InParts(Xml, 1), Expected);
  }
}

// The failure's line and column are the document's, in whichever part it is found.
TEST_F(TGPXPartsTest, FailuresTellTheDocumentsLineAndColumn) {
  const QByteArray Xml = Document("  <wpt lat=\"1\" lon=\"1\"><name>x</nam></wpt>\n  <wpt lat=\"x\" lon=\"1\"/>\n");
  ASSERT_GT(GPXPartCount(Xml, 1), 5);
  const QStringList Parts = InParts(Xml, 1);
  ASSERT_FALSE(Parts.isEmpty());
  EXPECT_TRUE(Parts.first().contains(QStringLiteral("(line 10, column"))) << Parts.first().toStdString();
  EXPECT_EQ(Parts.first(), Whole(Xml).first());
}

// A point left out is told by the document's line, in whichever part it lies.
TEST_F(TGPXPartsTest, DroppedPointsTellTheDocumentsLines) {
  const QByteArray Xml = Document("  <wpt lat=\"x\" lon=\"1\"/>\n  <wpt lat=\"-90.5\" lon=\"1\"/>\n");
  ASSERT_GT(GPXPartCount(Xml, 1), 5);
  const QStringList Parts = InParts(Xml, 1);
  EXPECT_TRUE(Parts.contains(QStringLiteral("dropped 2 at 10 11"))) << Parts.join('\n').toStdString();
  EXPECT_EQ(Parts, Whole(Xml));
}
