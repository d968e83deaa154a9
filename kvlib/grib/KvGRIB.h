#pragma once
// GRIB weather forecasts. The manager holds the loaded files in the user's order; each file holds
// the display parameters found in it (precipitation, pressure at sea level, wind, current), each a
// field of values on the file's grid (regular, Gaussian, reduced, or projected: Lambert, polar
// stereographic, rotated …) at a list of forecast times. A file is decoded whole when it is added
// (editions 1 and 2, by the decoding program beside Harvex, so that a damaged file never ends the
// program) and kept in memory as floats, so sampling never touches the disk.
//
// Units: positions in radians (latitude north, longitude east), times UTC TDateTime, pressure in
// pascal, speeds in m/s, precipitation in mm (kg/m²) accumulated over the field's period.
// Threads: adding, reloading and removing files and the display settings of the parameters belong
// to the UI thread. Every const call (the manager's lookups, sampling with GetValue and GetSeries)
// is safe from any thread while no file is added, reloaded or removed. Objects returned by getters
// belong to the manager; RemoveFile frees the file with its parameters.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>
#include <kvlib/base/KvTypes.h>

#include <cstdint>
#include <vector>

// Parameter kinds, as the program and the settings store number them.
constexpr int32_t GRIBKindNone = -1;
constexpr int32_t GRIBKindPrecipitation = 0;
constexpr int32_t GRIBKindPressure = 1;
constexpr int32_t GRIBKindWind = 2;
constexpr int32_t GRIBKindCurrent = 3;
constexpr int32_t GRIBKindCount = 4;

// What a time series or a meteogram axis shows of a parameter: the scalar (precipitation as a rate
// in mm/h, pressure in Pa; the speed for vectors), the direction in radians [0, 2π) (wind: where
// it comes from; current: where it flows to) or the speed in m/s.
constexpr int32_t GRIBValueDefault = 0;
constexpr int32_t GRIBValueDirection = 1;
constexpr int32_t GRIBValueSpeed = 2;

// Level types of a parameter; GetLevel gives the height or depth in metres for the last two.
constexpr int32_t GRIBLevelMSL = 0;
constexpr int32_t GRIBLevelSurface = 1;
constexpr int32_t GRIBLevelHeight = 2;  // above ground (wind at 10 m)
constexpr int32_t GRIBLevelDepth = 3;   // below sea level (currents)

// Error codes of AddFile. Unsupported: a readable GRIB file with none of the four parameters (or
// only editions the manager was not created for, or only on a kind of grid the engine does not
// place: spectral, unstructured, unknown projections). Grid: the fields are on a kind of grid the
// engine places, but the grid's own parameters make none (steps not positive, latitudes beyond a
// pole, a size its points do not fill); a damaged file, not an unsupported one. Both name the
// grid and why in the message. A file with some whole messages loads; the rest is named in its
// GetLoadWarning.
constexpr int32_t GRIBErrorNone = 0;
constexpr int32_t GRIBErrorUnsupported = 0x1A0000;
constexpr int32_t GRIBErrorRead = 0x1A0001;        // the file cannot be opened or read, or the decoder not run
constexpr int32_t GRIBErrorCorrupt = 0x1A0002;     // not GRIB, or no message whole or decodable
constexpr int32_t GRIBErrorTooLarge = 0x1A0003;    // more values than GRIBMaxValues
constexpr int32_t GRIBErrorTimeOffset = 0x1A0004;  // TimeOffset outside ±GRIBMaxTimeOffset
constexpr int32_t GRIBErrorCancelled = 0x1A0005;   // GRIBCancelLoads was called while it loaded
constexpr int32_t GRIBErrorTooSlow = 0x1A0006;     // the decoding program waited without doing anything
constexpr int32_t GRIBErrorGrid = 0x1A0007;        // the grid's own parameters make no grid (above)

// Decoded values a file may hold (4 bytes each), and the largest time offset in seconds.
constexpr int64_t GRIBMaxValues = 256LL * 1024 * 1024;
constexpr int32_t GRIBMaxTimeOffset = 14 * 86400;

// Options of GRIBManagerCreate: which editions it reads, and whether ocean currents are taken.
constexpr uint32_t GRIBManagerEdition1 = 1;
constexpr uint32_t GRIBManagerEdition2 = 2;
constexpr uint32_t GRIBManagerCurrents = 4;

// Flags of GetValue: interpolate linearly between the two forecast steps around the time;
// without it, the value of the nearest step (still only inside the forecast time range).
constexpr uint32_t GRIBValueInterpolate = 1;

// A sampled value: a scalar in X; a vector with X the north and Y the east component (m/s), so
// that atan2(Y, X) is the compass bearing it points to.
struct TGRIBValue {
  float X = 0.0f;
  float Y = 0.0f;
};

// Grid points' extent, radians. LonEast - LonWest lies in [0, 2π]; longitudes are not reduced,
// so LonEast may exceed π. Global: the grid closes around the earth in longitude.
struct TGRIBArea {
  double LatSouth = 0.0;
  double LatNorth = 0.0;
  double LonWest = 0.0;
  double LonEast = 0.0;
  bool Global = false;
};

// Grid size in points and its spacing in radians (both positive). Reduced grids: the longest row
// and its spacing; projected grids: points a line, lines, and the mean distance between
// neighbouring points for both spacings.
struct TGRIBGridInfo {
  int32_t Ni = 0;  // points along a parallel
  int32_t Nj = 0;  // points along a meridian
  double DLon = 0.0;
  double DLat = 0.0;
};

struct TGRIBSeriesPoint {
  TDateTime Time = 0.0;
  double Value = 0.0;  // meaningless when not Valid
  bool Valid = false;
};

class IGRIBParameter;
class IGRIBFile;

// Values of one parameter in space and time.
class IGRIBField : public IKvObject {
public:
  virtual int32_t GetKind() const = 0;
  // Bilinear in space between the four surrounding grid points, over those that hold a value
  // (their weights renormalised); in time per Flags. Accumulated precipitation is the amount of
  // the window that holds the time (from its start to its end, the end belonging to it), never a
  // blend of two windows. False ("not available") outside the grid, outside the forecast times
  // (for precipitation: its windows), where no weighted grid point holds a value or a step holds
  // no usable value. Vectors are scaled by the level factor.
  virtual bool GetValue(TGRIBValue& Value, double Lat, double Lon, TDateTime Time, uint32_t Flags) const = 0;
  // Precipitation: the seconds over which GetValue's amount accumulates. 0 when the file gives
  // no usable period (every value of the field is then not available); 0 for the other kinds.
  virtual double GetPeriodSeconds() const = 0;
  // The position lies inside the grid (the time is not looked at).
  virtual bool Covers(double Lat, double Lon) const = 0;
  // Forecast times, ascending, with the file's time offset applied.
  virtual int32_t GetTimeCount() const = 0;
  // Index out of range gives 0.
  virtual TDateTime GetTime(int32_t Index) const = 0;
  // Values of ValueKind at the position at Start, at every forecast time strictly between Start
  // and End, and at End (interpolated in time); points where no value exists are not Valid.
  // Empty when End < Start.
  virtual void GetSeries(int32_t ValueKind, double Lat, double Lon, TDateTime Start, TDateTime End,
                         std::vector<TGRIBSeriesPoint>& Series) const = 0;
};

// A display parameter of a file, with the settings the user gives it.
class IGRIBParameter : public IGRIBField {
public:
  virtual IGRIBFile* GetFile() const = 0;
  // Active parameters are drawn, listed and used for route planning; a new one is active.
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool Active) = 0;
  // ARGB; always opaque (the top byte is set to $FF on the way in). A new one is $FF000000.
  virtual uint32_t GetColor() const = 0;
  virtual void SetColor(uint32_t Color) = 0;
  virtual int32_t GetLevelType() const = 0;
  // Metres above ground or below sea level; 0 for MSL and surface.
  virtual double GetLevel() const = 0;
  // Parameters at a height or depth take a factor (default 1) that scales their vectors, for a
  // wind at 10 m that the user wants at another height.
  virtual bool HasLevelFactor() const = 0;
  virtual float GetLevelFactor() const = 0;
  // Values outside [0, 100], or not finite, are ignored.
  virtual void SetLevelFactor(float Factor) = 0;
};

class IGRIBFile : public IKvObject {
public:
  // The full (absolute) file name.
  virtual const KvString* GetFileName() const = 0;
  // The download source's id; 0 for a file added by hand (the default).
  virtual int32_t GetSource() const = 0;
  virtual void SetSource(int32_t Source) = 0;
  // The text of the download request that produced the file; empty by default.
  virtual const KvString* GetSourceValues() const = 0;
  virtual void SetSourceValues(KvStrView Values) = 0;
  // Seconds added to every time of the file, as given to AddFile.
  virtual int32_t GetTimeOffset() const = 0;
  // 1 or 2; a file mixing both gives the edition of its first message.
  virtual int32_t GetEdition() const = 0;
  // What was left out when the file was read (cut or damaged messages, by number), in the
  // user's language at that time; empty when every message was whole.
  virtual const KvString* GetLoadWarning() const = 0;
  // The earliest reference (analysis) time of its messages, time offset applied.
  virtual TDateTime GetReferenceTime() const = 0;
  // Every forecast time of its parameters, ascending and distinct.
  virtual int32_t GetTimeCount() const = 0;
  virtual TDateTime GetTime(int32_t Index) const = 0;
  virtual TGRIBArea GetArea() const = 0;
  virtual TGRIBGridInfo GetGrid() const = 0;
  // At most one parameter per kind, in kind order.
  virtual int32_t GetParameterCount() const = 0;
  // Index out of range gives nullptr.
  virtual IGRIBParameter* GetParameter(int32_t Index) const = 0;
  // The file's parameter of that kind, nullptr when it has none.
  virtual IGRIBParameter* FindParameter(int32_t Kind) const = 0;
};

class IGRIBManager : public IKvObject {
public:
  // Loads FileName and appends it; returns its index, or -1 with ErrorCode (GRIBError…) and Error
  // (the message, naming the file) set; ErrorCode is 0 on success. TimeOffset: seconds added to
  // every time of the file, within ±GRIBMaxTimeOffset. The same file may be added twice.
  virtual int32_t AddFile(KvStrView FileName, int32_t& ErrorCode, int32_t TimeOffset, IKvError*& Error) = 0;
  // AddFile's load without the append, from any thread (several at once): the file, which belongs
  // to the caller until InsertFile takes it, or nullptr with ErrorCode and Error as AddFile.
  virtual IGRIBFile* LoadFile(KvStrView FileName, int32_t& ErrorCode, int32_t TimeOffset, IKvError*& Error) const = 0;
  // Appends a file that LoadFile gave and takes it over; returns its index. UI thread.
  virtual int32_t InsertFile(IGRIBFile* File) = 0;
  // The same at Index (0 to GetCount(); the files from there move one on); returns Index.
  virtual int32_t InsertFileAt(IGRIBFile* File, int32_t Index) = 0;
  // Reads the file at Index again from disk into a new file object at the same index, keeping
  // source, source values, time offset and per kind the active state, colour and level factor.
  // The old object (and its parameters) is freed. On failure (-1, as AddFile) the old one stays.
  virtual int32_t ReloadFile(int32_t Index, int32_t& ErrorCode, IKvError*& Error) = 0;
  virtual int32_t GetCount() const = 0;
  // Index out of range gives nullptr.
  virtual IGRIBFile* GetFile(int32_t Index) const = 0;
  // -1 when the file is not in the manager.
  virtual int32_t IndexOf(const IGRIBFile* File) const = 0;
  // Removes and frees File; a file not in the manager is ignored. The file on disk stays.
  virtual void RemoveFile(IGRIBFile* File) = 0;
  // Number of active parameters of Kind over all files.
  virtual int32_t GetKindCount(int32_t Kind) const = 0;
  // The active parameter of Kind whose grid covers the position, nullptr when none. Among several:
  // the latest reference time, then the finest grid, then the file added last.
  virtual IGRIBParameter* GetField(int32_t Kind, double Lat, double Lon) const = 0;
  // The value of the first parameter, in GetField's order, that has one at the position and time.
  virtual bool GetValue(int32_t Kind, double Lat, double Lon, TDateTime Time, uint32_t Flags,
                        TGRIBValue& Value) const = 0;
  // Forecast times of all active parameters, ascending, equal times once.
  virtual void GetForecastTimes(std::vector<TDateTime>& Times) const = 0;
};

// Options: GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents (the program passes 7).
IGRIBManager* GRIBManagerCreate(uint32_t Options);
// Ends every load running now (any thread): each ends at once with GRIBErrorCancelled.
void GRIBCancelLoads();

// Precipitation amount (mm over PeriodSeconds) as a rate in mm/h. False when the period is not
// positive or a value is not finite: a zero period has no rate.
bool GRIBPrecipitationRate(double Amount, double PeriodSeconds, double& MmPerHour);
// Length of a vector value, m/s.
double GRIBVectorSpeed(const TGRIBValue& Value);
// Compass direction in radians [0, 2π): for wind where it comes from, for any other kind
// (current) where it flows to.
double GRIBVectorDirection(const TGRIBValue& Value, int32_t Kind);
