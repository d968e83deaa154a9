#pragma once
// Tide stations from published harmonic constants (TCD files). The database reads every file it
// is given once, keeps the stations in memory and closes the file; predictions are
// computed by the harmonic method from the constants, never read from tables. Reference stations
// carry their own constants; subordinate stations are predicted from their reference station's
// high and low waters (or current maxima and slacks) through published time and level offsets.
//
// Units: positions in radians (latitude north, longitude east); times UTC TDateTime; heights in
// metres above the station's datum (whatever unit the file uses); current rates in m/s, positive
// in the flood direction, negative in the ebb direction; directions in radians clockwise from true
// north, the way the stream flows to.
// Threads: use the database and its stations from one thread (the UI thread). Stations never
// change, except for the small per-station caches of subordinate predictions; a database that
// reads in the background (TideStationDatabaseOpen) only grows, on that thread, and a station
// once handed out stays alive as long as the database.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Kinds of events GetEvents reports. MinFlood and MinEbb: the flood (ebb) weakens to a minimum
// without reaching slack and strengthens again; the current tables list them as the minimum before
// the flood (ebb) that follows.
enum class TTideEventKind : int32_t {
  High,
  Low,
  MaxFlood,
  MaxEbb,
  SlackBeforeFlood,
  SlackBeforeEbb,
  MinFlood,
  MinEbb
};

struct TTideEvent {
  TDateTime Time = 0;
  TTideEventKind Kind = TTideEventKind::High;
  double Value = 0;  // metres (heights) or m/s (currents; 0 at slack, signed as the stream at a minimum)
};

// A stream at a current station: Rate m/s (positive flood, negative ebb) and the direction the
// water flows to at that moment (the flood or the ebb direction).
struct TTideStream {
  double Rate = 0;
  double Direction = 0;
};

class ITideStation : public IKvObject {
 public:
  // Made from the station's identity in its file (the publisher's context and station number, or
  // its name when it has none) and its kind: the same across starts and across file updates.
  virtual const TGUID& GetGUID() const = 0;
  virtual const KvString* GetName() const = 0;
  virtual double GetLatitude() const = 0;
  virtual double GetLongitude() const = 0;
  // A current (tidal stream) station; otherwise a height station.
  virtual bool IsCurrent() const = 0;
  virtual bool IsReference() const = 0;
  // The reference station of a subordinate station; nullptr for a reference station.
  virtual const ITideStation* GetReference() const = 0;
  // IANA time zone name ("America/New_York"), "" when the file gives none.
  virtual const KvString* GetTimeZone() const = 0;
  // The unit the file gives its values in ("feet", "meters", "knots", "knots^2").
  virtual const KvString* GetUnits() const = 0;
  // The datum its heights are counted from ("Mean Lower Low Water"); "" for current stations.
  virtual const KvString* GetDatum() const = 0;
  // The file it was read from.
  virtual const KvString* GetFileName() const = 0;

  // Height above the datum at Time; false for a current station or one without constants.
  virtual bool GetHeight(TDateTime Time, double& Height) const = 0;
  // Rising: the height grows at Time (the next extreme is a high water).
  virtual bool GetHeightTrend(TDateTime Time, double& Height, bool& Rising) const = 0;
  // The stream at Time; false for a height station, one without constants or without directions.
  virtual bool GetStream(TDateTime Time, TTideStream& Stream) const = 0;
  // High and low waters (height stations) or maxima, minima and slacks (current stations) in
  // [From, To), in time order.
  virtual std::vector<TTideEvent> GetEvents(TDateTime From, TDateTime To) const = 0;
};

// Owned by whoever created it; the stations belong to the database.
class ITideStationDatabase : public IKvObject {
 public:
  virtual int32_t GetCount() const = 0;
  // nullptr out of range.
  virtual ITideStation* GetItem(int32_t Index) const = 0;
  virtual ITideStation* FindByGUID(const TGUID& Guid) const = 0;
  // The nearest height (Current false) or current station within MaxDistance metres of the
  // position (radians), measured on the sphere; nullptr when none is that near. A current station
  // without flood and ebb directions gives no stream (GetStream) and is never the one found.
  virtual ITideStation* FindNearest(double Latitude, double Longitude, double MaxDistance,
                                    bool Current) const = 0;
  // The files that could not be read, each with the reason; their stations are left out.
  virtual int32_t GetLoadErrorCount() const = 0;
  virtual const KvString* GetLoadError(int32_t Index) const = 0;
  // Files are still being listed or read (TideStationDatabaseOpen): more stations may come.
  virtual bool IsLoading() const = 0;
  // Blocks until every file is read and its stations are in (tests and tools: it waits as long
  // as the slowest file, for ever for a file whose read never ends).
  virtual void WaitForLoad() = 0;
};

// The folders whose TCD files are read at start: the user data folder's "Tides" folder (first, so
// that a newer copy of a station there wins), then the system's tide data folder (Debian's
// xtide-data; HARVEX_TIDE_FOLDER names another one). Names only: nothing is asked of the disk.
QStringList TideStationDefaultFolders();
// How many tide files are read at the same time: about the number of processors.
int32_t TideReadersAtOnce();
// Reads every file before it returns; a damaged or unreadable file is named in the load errors and
// the others still load. A station whose GUID an earlier file already gave is left out.
ITideStationDatabase* TideStationDatabaseCreate(const QStringList& Files);
// Returns at once, empty and loading; lists the folders' "*.tcd" files (each folder's in name
// order) off the calling thread and reads them in that order, at most TideReadersAtOnce at a time,
// each by a reader process of its own. Neither a folder nor a file on a dead network share holds
// back the caller; a read that waits far longer than any sound file needs gives its place to the
// next file. Each file's stations join the database as soon as that file is read, on the calling
// thread (which runs a Qt event loop), and OnRead is called then; IsLoading is false from the call
// that took the last file in. Whatever the order the files arrive in, the stations are kept in
// file order (GetItem, and FindNearest between stations equally near) and a station of a file
// listed earlier replaces the copy a later file gave. Deleting the database kills the readers
// still running and waits for the threads that hand files out or make stations, which then end at
// once, so that nothing of the database's runs on into the program's exit; it waits for none that
// waits on the file system (a listing or a reader on a dead share).
ITideStationDatabase* TideStationDatabaseOpen(const QStringList& Folders, std::function<void()> OnRead);

// Tests only: Hook is called on the thread that makes a file's stations for TideStationDatabaseOpen,
// before each station, with a handle that turns readable (for poll) once the database's deletion
// has begun; nullptr (the default) for none. A hook that waits there holds the making at that point.
void TideStationsSetMakeHook(void (*Hook)(int CancelledHandle));
