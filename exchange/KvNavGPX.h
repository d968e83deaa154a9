#pragma once
// GPX 1.1 files of waypoints, routes and tracks. The writer streams one document from the user's
// lists; the reader streams a file into an import database (waypoints, routes) and into one track
// file per track. Both go through Qt's XML reader and writer: no document tree is built, and no
// DTD or external entity is ever fetched. Angles radians inside, degrees in the file; times UTC
// TDateTime (0 = none). UI thread (the readers parse on threads of their own).

#include <kvlib/base/KvTypes.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class IWaypointDatabase;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class QIODevice;

namespace KvNavGPX {

// What a read changed of the file's data, for the import's summary.
struct TGPXReadReport {
  static constexpr qsizetype DroppedLinesKept = 20;
  // Points left out (waypoints, route and track points) for a latitude or longitude that is
  // missing, no number, or a latitude beyond a pole; the lines of the first DroppedLinesKept.
  int DroppedPoints = 0;
  QList<qint64> DroppedLines;
  // By track file written: its points whose time was missing, not understood or out of order
  // (a time that jumps ahead or runs back), kept with a time between those of the points around
  // them; or, in a track where no time was understood, kept without one.
  QHash<QString, int> RetimedPoints;
  // Tracks left out for fewer than two usable points: each by its name, or by the line of its
  // start in the file when it has none.
  struct TShortTrack {
    QString Name;
    qint64 Line = 0;
  };
  QList<TShortTrack> ShortTracks;
  // Names and comments longer than the 255 characters an item keeps, cut to them; the first
  // DroppedLinesKept of them as they were cut.
  int CutNames = 0;
  QStringList CutNamesKept;
};

// The tracks of Report.ShortTracks as a list for a message, one a line (the first 20, then "…").
QString ShortTracksText(const TGPXReadReport& Report);

// Clears XML and gives it the whole document. A nullptr list writes nothing of its kind. Throws
// Exception with the engine's text when a track file cannot be loaded.
void WriteGPX(QString& XML, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
              const QStringList& TrackFiles);
// The same document in UTF-8 into an open Device, as it is made.
void WriteGPXTo(QIODevice& Device, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
                const QStringList& TrackFiles);
// The same document into FileName, through a temporary file renamed at the end; an existing file
// is replaced only then. Throws Exception naming the file when it cannot be written.
void WriteGPXFile(const QString& FileName, const IWaypointList* Waypoints, const IWaypointRouteList* Routes,
                  const QStringList& TrackFiles);

// The report's lines for the import's summary in the user's language ("" when the read changed
// nothing): the points left out with their lines, and the points given a time in those of
// TrackFiles (the tracks taken over) that had any.
QString GPXReadReportText(const TGPXReadReport& Report, const QStringList& TrackFiles);

// Empties ImportDatabase, then adds every waypoint (of the manager's default type) and route of
// the file to it, and writes every track of two or more points into a new file in TrackFolder.
// TrackFiles receives the full names of those files in document order, Skipped the number of
// tracks left out (too short, or not saved). RoutesAsTracks reads routes as tracks without times.
// A root element other than gpx (in any case) reads nothing. A point without a usable position is
// left out, and a track point's time that is missing or out of order replaced, as Report (when
// given) tells. Throws Exception for a file that cannot be opened or is not well-formed (naming
// the line and column) or an engine error; what was read until then stays. On three or more
// processors a file up to 256 MiB is read into memory and parsed as ReadGPXData parses it;
// otherwise it is streamed.
void ReadGPX(const QString& FileName, IWaypointManager* Manager, IWaypointDatabase* ImportDatabase,
             const QString& TrackFolder, QStringList& TrackFiles, int& Skipped, bool RoutesAsTracks,
             TGPXReadReport* Report = nullptr);
// As ReadGPX over an open Device (a file, a byte buffer); BaseName names the unnamed routes and
// tracks, as the file name without folder and extension does for ReadGPX.
void ReadGPXFrom(QIODevice& Device, const QString& BaseName, IWaypointManager* Manager,
                 IWaypointDatabase* ImportDatabase, const QString& TrackFolder, QStringList& TrackFiles,
                 int& Skipped, bool RoutesAsTracks, TGPXReadReport* Report = nullptr);

// As ReadGPXFrom over a whole document in memory, with the same results: a document that keeps
// the root's children on lines of their own is parsed in parts of about PartSize bytes on several
// threads at once; any other is parsed as one.
void ReadGPXData(const QByteArray& Data, const QString& BaseName, IWaypointManager* Manager,
                 IWaypointDatabase* ImportDatabase, const QString& TrackFolder, QStringList& TrackFiles, int& Skipped,
                 bool RoutesAsTracks, qsizetype PartSize = 1 << 20, TGPXReadReport* Report = nullptr);
// How many parts ReadGPXData parses Data in (1: as one).
int GPXPartCount(const QByteArray& Data, qsizetype PartSize);

// A date and time of the schema's form, into UTC: year-month-dayThour:minute:second, an optional
// "." with a fraction (kept to whole milliseconds), then "Z", an offset (+hh:mm, +hhmm, +hh, up to
// 14 hours either way) or no zone (UTC); blanks around it allowed, numbers of any width with an
// optional sign, 24:00:00 as the end of the day, a real date, years 1 to 9999 once in UTC. Time is
// 0 whenever the result is false.
bool TryParseGPXTime(QStringView Text, TDateTime& Time);
// "yyyy-mm-ddThh:nn:ssZ", milliseconds dropped.
QString FormatGPXTime(TDateTime Time);
// 15 significant digits, no trailing zeros, "." as decimal point, never an exponent (the schema's
// decimals have none): 0.000001, 1500000000000000.
QString FormatGPXNumber(double Value);
// Degrees of longitude as FormatGPXNumber writes them, brought into the schema's [-180, 180):
// 180 is written as -180, 190 as -170.
QString FormatGPXLongitude(double Degrees);

}  // namespace KvNavGPX
