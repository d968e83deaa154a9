#pragma once
// Engine-internal: what one TCD file holds, as read from it, and the harmonic sum over it. Angles
// in the records are the file's degrees; values in the file's units (see KvTideStations.h for what
// the stations hand out).

#include "KvTideBlob.h"

#include <kvlib/base/KvTypes.h>

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The file's constituents: speeds, and per year the equilibrium argument at the start of the year
// (00:00 UTC on 1 January) and the node factor, as the publisher computed them.
struct TTideConstituents {
  int32_t StartYear = 0;
  int32_t Years = 0;
  int32_t Count = 0;
  std::vector<double> Speed;        // radians per hour
  std::vector<double> Equilibrium;  // radians, [Year * Count + Constituent]
  std::vector<double> NodeFactor;   // [Year * Count + Constituent]
  std::vector<TDateTime> YearStart;  // Years + 1 entries: the start of each year and the end of the last

  // Index of the year holding Time, -1 outside the file's years.
  int32_t YearIndex(TDateTime Time) const;
};

struct TTideTerm {
  int32_t Constituent = 0;
  double Amplitude = 0;  // the station's units
  double Epoch = 0;      // degrees, Greenwich phase lag
};

// Offsets that make a subordinate station from its reference: times as the file gives them
// (hours × 100 + minutes, signed), levels in the station's units.
struct TTideOffsets {
  int32_t MinTimeAdd = 0, MaxTimeAdd = 0;
  double MinLevelAdd = 0, MaxLevelAdd = 0;
  double MinLevelMultiply = 0, MaxLevelMultiply = 0;
  int32_t FloodBegins = 0, EbbBegins = 0;
};

// A slack offset the file leaves out (not the same as 0).
constexpr int32_t TideNullSlackOffset = 0xA00;

struct TTideRecord {
  bool Reference = true;
  double Latitude = 0, Longitude = 0;  // degrees
  int32_t ReferenceIndex = -1;         // record number of the reference station in the same file
  std::string Name, TimeZone, IdContext, Id, Datum, Units, DirectionUnits;
  int32_t MinDirection = 361, MaxDirection = 361;  // degrees true; outside 0..360 when unknown
  double DatumOffset = 0;                          // mean level above the datum, station's units
  std::vector<TTideTerm> Terms;                    // non-zero amplitudes only
  TTideOffsets Offsets;
};

struct TTideFile {
  std::shared_ptr<const TTideConstituents> Constituents;
  std::vector<TTideRecord> Records;
};

// Lets whoever started reads end them at once from any thread: Cancel kills the reader processes
// running now and those started later, and wakes the threads that wait for them. Shared by the
// reading threads and their owner.
// It also counts the threads that work for the owner, so that the owner's close can wait for them
// without waiting for the file system: a thread is counted from before it starts (Enter) to its end
// (Leave), except while it waits on the file system (Block to Unblock), which on a dead network
// share may last until the program ends. A thread that comes back from such a wait after the
// close (Unblock false) is no longer counted and ends at once, without Leave: the program may be
// running its exit handlers then, so it touches nothing they free (no Qt, no static object, nothing
// of the owner's but this object, which the thread keeps alive).
class TTideReadCancel {
 public:
  TTideReadCancel();
  ~TTideReadCancel();
  TTideReadCancel(const TTideReadCancel&) = delete;
  TTideReadCancel& operator=(const TTideReadCancel&) = delete;

  void Cancel();
  bool Cancelled() const;
  // Cancels, then waits until every counted thread has ended or waits on the file system.
  void CancelAndWait();
  // Readable once cancelled (for poll); -1 when none could be made.
  int WakeHandle() const { return FWake; }
  // A reader process to kill on Cancel, until Forget. False when cancelled already: the caller
  // kills it itself. Forget before the process is reaped, so that its number is never killed
  // once another process may have it.
  bool Track(int Process);
  void Forget(int Process);

  // False when cancelled already: the thread is not started.
  bool Enter();
  void Leave();
  void Block();
  bool Unblock();

 private:
  mutable std::mutex FLock;
  std::condition_variable FIdle;
  std::vector<int> FProcesses;
  int FCounted = 0;
  bool FCancelled = false;
  int FWake = -1;
};

enum class TTideReadResult {
  Read,
  Failed,
  // Cancelled while it waited on the file system: the thread is no longer counted (see
  // TTideReadCancel) and must end at once.
  Abandoned
};

// The depth below the surface, in metres, of the current meter a station's name (the file's bytes)
// names: "(Depth 76.2ft)" in files before 2020, "(depth 16 ft)" since; "depth" in any case, the
// unit ft or m with or without a space before it. NaN when the name gives none, or gives one in a
// form not read here: never a guess. Plain code, no static object: the threads that make stations
// call it while the program may be ending.
double TideMeterDepth(std::string_view Name);

// A tide file's name as the user is shown it, from the bytes the file system gave: decoded as file
// names are; a name that is not valid in that encoding (a Latin-1 name from an old archive, among
// UTF-8 names) as ISO-8859-1, whose every byte is a letter, rather than with replacement marks.
QString TideShownName(const QByteArray& Bytes);

// Reads the file whole that FileName names: its bytes as the folder listing gave them (a name that
// is not valid in the file names' encoding, decoded and encoded again, names no file). The file is
// read by the TideFileReader program beside the executable (HARVEX_TIDE_READER names another): the
// reader library ends the process that reads a damaged file, so a damaged file costs only that
// process. Failed with Error (English, naming what failed) when the file cannot be read or Cancel
// ended the read. With Cancel, the calling thread is one that Cancel counts: it is not counted
// while it looks at the file and waits for the reader.
TTideReadResult TideFileRead(const QByteArray& FileName, TTideFile& File, QString& Error,
                             TTideReadCancel* Cancel = nullptr);

// The station's harmonic sum in SI units: Value = Mean + Σ f·A·cos(ω·t + (V0+u) − κ), t in hours
// since the start of the year. For a squared-current station the sum is in knots² and the value
// its signed root.
class TTideSeries {
 public:
  TTideSeries() = default;
  // Scale turns the station's units into metres or m/s; Squared for "knots^2".
  TTideSeries(std::shared_ptr<const TTideConstituents> Constituents, const TTideRecord& Record, double Scale,
              bool Squared);
  bool Empty() const { return FTerms.empty(); }
  // False outside the years of the file.
  bool Value(TDateTime Time, double& Value) const;
  // Extremes (Sign +1 max, -1 min) and, for currents, zero crossings in [From, To), in time order.
  struct TTurn {
    TDateTime Time;
    int32_t Sign;  // extremes: +1 maximum, -1 minimum; crossings: +1 upward, -1 downward
    bool Crossing;
    double Value;
  };
  std::vector<TTurn> Turns(TDateTime From, TDateTime To, bool Crossings) const;

 private:
  struct TTerm {
    int32_t Constituent;
    double Amplitude;  // f excluded
    double Phase;      // −κ, radians
  };
  double Sum(int32_t Year, double Hours) const;
  double Slope(int32_t Year, double Hours) const;
  bool Raw(TDateTime Time, double& Value) const;
  bool RawSlope(TDateTime Time, double& Slope) const;

  std::shared_ptr<const TTideConstituents> FConstituents;
  std::vector<TTerm> FTerms;
  double FMean = 0;
  double FScale = 1;
  bool FSquared = false;
};
