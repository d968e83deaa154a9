#pragma once
// Every setting the navigation core persists, one reader and one writer each, in the program's
// settings (root 1 of the store). Readers never fail and give the default below when a value is
// missing; writers of single values log a failed write and go on, the visibility writers report
// it. Groups (the boat state, the GRIB file list, each visibility list) are written as one: when
// any write of a group fails, or the program dies halfway, the stored group stays as it was.
// Angles radians, distances metres, speeds m/s, times UTC TDateTime, colours ARGB. UI thread.
//
// Groups that belong to engine objects (boat state, visibility lists) are read into and written
// from plain records, which the environment hands to and takes from the boat and the lists; the
// GRIB file list goes through records or straight into and out of the GRIB manager.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class IGRIBFile;
class IGRIBManager;
class IGeodeticCalibration;
struct TGeodeticDatum;

// The position stored in place of a boat without one.
constexpr double NoPositionValue = -9999.0;
// Time zones run from UTC-12 to UTC+14.
constexpr int32_t UTCOffsetMin = -720;
constexpr int32_t UTCOffsetMax = 840;

// Bits of the route edit options.
constexpr uint8_t RouteEditAdd = 1;
constexpr uint8_t RouteEditMove = 4;
constexpr uint8_t RouteEditVectors = 8;

// A planning default of current or wind: speed (m/s) and direction (radians), as Singles.
struct TSpeedAngle {
  float Speed = 0;
  float Angle = 0;

  bool operator==(const TSpeedAngle&) const = default;
};

// Section "Boat". Each pair is (L length or speed, A angle), named as stored.
struct TBoatState {
  bool HasPosition = false;  // read: |Lat| <= pi/2 and |Long| <= 2 pi
  double Lat = 0;
  double Long = 0;
  double VAbsL = 0, VAbsA = 0;              // speed and course over ground
  double CurrentL = 0, CurrentA = 0;        // current rate and direction
  double WindAbsL = 0, WindAbsA = 0;        // true wind speed and direction
  double WindRelHDGL = 0, WindRelHDGA = 0;  // relative wind; read only
  double HDGTrue = 0;                       // read only
  double Run = 0;
  double CWD = 0;
  double TackRadiusP = 0, TackAngleP = 0;
  double TackRadiusS = 0, TackAngleS = 0;
  bool ZeroCurrent = false;  // written only
  bool ZeroDrift = false;    // written only
  int32_t EnabledDevices = 0;  // written only
  int32_t InputModeCurrent = 0;  // 0..2
  int32_t InputModeWind = 0;     // 0 or 1

  bool operator==(const TBoatState&) const = default;
};
// The state of a boat that never stored one: no position, 10 knots of true wind, tacks of
// 2500 m at pi/4.
TBoatState DefaultBoatState();
TBoatState ReadBoatState();
// Writes in a fixed order (see the .cpp), all or (logged) nothing; without a position both
// coordinates are NoPositionValue.
void WriteBoatState(const TBoatState& State);

struct TSimulatorSettings {
  int32_t PosThrottle = 0;
  int32_t PosRudder = 0;
  int32_t PosDepth = 1000;
  int32_t PosCWD = 0;
  int32_t PosCurrentSpeed = 0;
  int32_t PosCurrentAngle = 0;
  int32_t PosWindAbsSpeed = 0;
  int32_t PosWindAbsAngle = 0;

  bool operator==(const TSimulatorSettings&) const = default;
};
TSimulatorSettings ReadSimulatorSettings();
void WriteSimulatorSettings(const TSimulatorSettings& Settings);

// One display parameter of a GRIB file, stored under the file's key by its kind number.
struct TGRIBParameterSetting {
  int32_t Kind = 0;
  bool Active = true;
  uint32_t Color = 0xFF000000;  // read with alpha 0xFF
  float LevelFactor = 1.0f;

  bool operator==(const TGRIBParameterSetting&) const = default;
};

struct TGRIBFileSetting {
  QString FileName;
  int32_t Source = 0;
  QString SourceValues;
  int32_t TimeOffset = 0;  // seconds; stored as a Single
  std::vector<TGRIBParameterSetting> Parameters;

  // The stored parameter of Kind, or the defaults for a kind without one.
  TGRIBParameterSetting Parameter(int32_t Kind) const;
  bool operator==(const TGRIBFileSetting&) const = default;
};
// Two names of one file of the GRIB list: the same absolute path once cleaned. Looks at no file.
bool SameGRIBFileName(const QString& A, const QString& B);
// "GRIB\Files\<n>" in the order the store lists them; entries without a file name or with a time
// offset that is not finite or beyond the Integer range are left out (such a file cannot load), and
// so is a file named again by the same name (its first record holds). Looks at no file.
std::vector<TGRIBFileSetting> ReadGRIBFiles();
// Replaces the list, all or (logged) nothing: the key is cleared, then the files are written as
// 0, 1, 2 ...
void WriteGRIBFiles(const std::vector<TGRIBFileSetting>& Files);
// What loading the stored list gave besides the files: those that are missing (on a stick not
// plugged in, a folder gone), kept in the list until the user removes them; and, in the user's
// language, one text naming every file left out or read in part with why.
struct TGRIBStartResult {
  std::vector<TGRIBFileSetting> Missing;
  QString Problems;  // empty when every file loaded whole
};
// Whether a stored file whose load failed with Code (GRIBError… of KvGRIB.h) was read and refused
// for what it holds (not GRIB, damaged, unsupported, too large, a grid that cannot be, a time offset
// out of range): only such a file leaves the stored list. Any other failure (the file could not be
// looked at, opened or read: a share whose server died, a link loop, no right to read, an I/O
// error, no answer, a decoding program that could not do its work, a Cancel) says nothing of the
// file, which stays in the list as a missing one does.
bool GRIBFileRefused(int32_t Code);
// Loads the stored files into the manager in the stored order and gives each its source and its
// parameters their stored settings; a file refused for what it holds (GRIBFileRefused) is left out
// and named, any other that does not load is kept as a missing one. Loads on the calling thread:
// the program's start loads the list through TGRIBStartLoad (GRIBLoader.h).
TGRIBStartResult ReadGRIBFiles(IGRIBManager* Manager);
// Gives a loaded file of the stored list its stored source and its parameters their stored
// settings (a kind without a stored record gets the defaults).
void ApplyGRIBFileSetting(IGRIBFile* File, const TGRIBFileSetting& Setting);
// Collects what a load of the stored list did not load whole (also logged), and words it as the
// one text of TGRIBStartResult::Problems: the missing files, those kept in the list though not read
// with why, those left out with why, those read in part with what was left out.
class TGRIBStartReport {
 public:
  void Missing(const QString& FileName);
  void Kept(const QString& FileName, const QString& Reason);
  void LeftOut(const QString& FileName, const QString& Reason);
  void InPart(const QString& FileName, const QString& Warning);
  // Empty when nothing was collected.
  QString Text() const;

 private:
  QStringList FMissing, FKept, FLeftOut, FInPart;
};
// Where a file of the stored list that is not in List (names of a GRIB list, in order) goes in it
// to keep the stored order (Order: the stored list's names, in order): right after the nearest file
// before it in Order that List holds, first in List when none does; at the end when Order does not
// name it. Looks at no file.
int GRIBStoredPlace(const QStringList& List, const QString& FileName, const QStringList& Order);
// The manager's files as records, with the kept records that are not among them (files of the
// stored list that are missing, could not be read or are not loaded yet) each at its place of the
// stored order Order (GRIBStoredPlace; at the end without an Order); and those written.
std::vector<TGRIBFileSetting> GRIBFileSettings(const IGRIBManager* Manager,
                                               const std::vector<TGRIBFileSetting>& Kept = {},
                                               const QStringList& Order = {});
void WriteGRIBFiles(const IGRIBManager* Manager, const std::vector<TGRIBFileSetting>& Kept = {},
                    const QStringList& Order = {});

// Visibility lists, in list order. The group list is std::nullopt when "Groups\Visible" does not
// exist (the caller then shows the default group only); an existing empty key is an empty list.
// Names that are no GUID are skipped; the caller drops GUIDs of items it cannot find.
std::optional<std::vector<TGUID>> ReadGroupVisibility();
std::vector<TGUID> ReadRouteVisibility();
// TracksFolder + the file part of each stored name, for the files that exist; names that would
// leave the folder are skipped.
std::vector<QString> ReadTrackVisibility(const QString& TracksFolder);
// Each replaces its key, so an empty list is stored as an existing empty key; Error is the first
// failed write, and then the stored list is kept as it was.
void WriteGroupVisibility(const std::vector<TGUID>& Groups, IKvError*& Error);
void WriteRouteVisibility(const std::vector<TGUID>& Routes, IKvError*& Error);
// Stores the file part of each name.
void WriteTrackVisibility(const std::vector<QString>& TrackFiles, IKvError*& Error);

// Section "Navigation".
TGUID ReadActiveRouteGUID();
void WriteActiveRouteGUID(const TGUID& Route);
int32_t ReadActiveRoutePoint();
void WriteActiveRoutePoint(int32_t Index);  // -1 when there is none
bool ReadAutomatic();
void WriteAutomatic(bool Automatic);
void WriteRouteDir(int32_t Direction);  // 0 normal, 1 reversed
TDateTime ReadRouteStartTime();
void WriteRouteStartTime(TDateTime Time);
double ReadDOGRoute();
void WriteDOGRoute(double Distance);
double ReadDOGTotal();
void WriteDOGTotal(double Distance);
bool ReadAnchorGuardOpen();
void WriteAnchorGuardOpen(bool Open);
TGeoPoint ReadAnchorGuardPos();
void WriteAnchorGuardPos(const TGeoPoint& Position);
double ReadAnchorGuardRadius();
void WriteAnchorGuardRadius(double Radius);

// Section "Routes": route planning defaults and route editing.
TSpeedAngle ReadDefaultCurrent();
void WriteDefaultCurrent(const TSpeedAngle& Current);
int32_t ReadDefaultCurrentOptions();  // 0..3, others read as 0
void WriteDefaultCurrentOptions(int32_t Options);
double ReadDefaultDepth();
void WriteDefaultDepth(double Depth);
double ReadDefaultRadius();
void WriteDefaultRadius(double Radius);
int32_t ReadDefaultTideHeightOptions();  // 1, or 0 for every other value; written the same way
void WriteDefaultTideHeightOptions(int32_t Options);
TSpeedAngle ReadDefaultWind();
void WriteDefaultWind(const TSpeedAngle& Wind);
int32_t ReadDefaultWindOptions();  // 0, 1, or 2 for every other value; written the same way
void WriteDefaultWindOptions(int32_t Options);
// The null GUID when there is none. Read back at start too, so that the route settings' choice
// outlives the run.
TGUID ReadDefaultPolar();
void WriteDefaultPolar(const TGUID& Polar);
double ReadWindSurge();
void WriteWindSurge(double Factor);
TGUID ReadEditRoute();
void WriteEditRoute(const TGUID& Route);
// RouteEditAdd | RouteEditMove | RouteEditVectors, each from its own Boolean.
uint8_t ReadRouteEditOptions();
void WriteRouteEditOptions(uint8_t Options);

// Section "Boat", besides the boat state.
double ReadStandardSpeed();
void WriteStandardSpeed(double Speed);
double ReadStandardFuelFlow();
void WriteStandardFuelFlow(double Flow);
double ReadStandardDraught();
void WriteStandardDraught(double Draught);
struct TVesselDimensions {
  double A = 0, B = 0, C = 0, D = 0;

  bool operator==(const TVesselDimensions&) const = default;
};
TVesselDimensions ReadOwnVesselDimensions();
void WriteOwnVesselDimensions(const TVesselDimensions& Dimensions);

// Other sections.
bool ReadGPSCommunicationOpen();
void WriteGPSCommunicationOpen(bool Open);
bool ReadSimulatorCommunicationOpen();
void WriteSimulatorCommunicationOpen(bool Open);
double ReadSimulatorRadiusMin();
void WriteSimulatorRadiusMin(double Radius);
double ReadSimulatorSpeedMax();
void WriteSimulatorSpeedMax(double Speed);
bool ReadSoundEnabled();
void WriteSoundEnabled(bool Enabled);
uint32_t ReadTrackDefaultColor();  // alpha always 0xFF
void WriteTrackDefaultColor(uint32_t Color);
QString ReadActiveLogbook();
void WriteActiveLogbook(const QString& FileName);
bool ReadActiveLogbookStarted();
void WriteActiveLogbookStarted(bool Started);
bool ReadShowActiveLogbook();
void WriteShowActiveLogbook(bool Show);
int32_t ReadLogbookWindDisplay();  // 1 normal, 0 exact
void WriteLogbookWindDisplay(int32_t Display);
// Power\SlowInterval (seconds) and Power\Interpolation.
void WriteSlowInterval(double Interval, bool Interpolation);
void WriteTrackInfoOpen(bool Open);
double ReadNightscreenIntensity();
void WriteNightscreenIntensity(double Intensity);
// A colour with alpha 0 is read as opaque, so that no setting draws an invisible colour.
uint32_t ReadColorClear();
void WriteColorClear(uint32_t Color);
uint32_t ReadColorGPSFix();
void WriteColorGPSFix(uint32_t Color);
uint32_t ReadColorGPSNoFix();
void WriteColorGPSNoFix(uint32_t Color);
bool ReadUTCOffsetSync();
void WriteUTCOffsetSync(bool Sync);
// Minutes; false (Minutes untouched) when none is stored. Clamped to UTCOffsetMin..UTCOffsetMax,
// when read and when written.
bool ReadUTCOffset(int32_t& Minutes);
void WriteUTCOffset(int32_t Minutes);
// Unit codes of the display units.
int32_t ReadDepthUnit();
void WriteDepthUnit(int32_t Unit);
int32_t ReadDistanceLargeUnit();
void WriteDistanceLargeUnit(int32_t Unit);
int32_t ReadDistanceSmallUnit();
void WriteDistanceSmallUnit(int32_t Unit);
int32_t ReadSpeedUnit();
void WriteSpeedUnit(int32_t Unit);
int32_t ReadPositionFormat();  // 0..2, others read as 1
void WritePositionFormat(int32_t Format);

// Per chart view; Key is the view's section ("ViewerMain").
bool ReadTrackingZoom100(const QString& Key);
void WriteTrackingZoom100(const QString& Key, bool Zoom100);
int32_t ReadTrackingMode(const QString& Key);  // 0..7, others read and written as 0
void WriteTrackingMode(const QString& Key, int32_t Mode);
void WriteTrackingAutoPos(const QString& Key, bool AutoPos);
// The tracking point as fractions of the view's width and height, stored as Doubles.
void WriteGPSPlotPosition(const QString& Key, float X, float Y);

// A chart view's calibration. Key is a key of its own, the view's section followed by
// "\Calibration", since writing clears it first: the view's other settings stay. The reader fits
// the stored calibration to the view's current size W x H (keeping the map position of the
// top-left corner and the map distance per pixel, so a larger view shows more of the map) and
// sets Calibration; false, Calibration untouched, when none is stored or any stored value is
// missing or unusable, with the reason in Reason (when given; "" when none is stored), which is
// also logged. The writer stores Calibration, or only clears the key for nullptr or an
// uncalibrated one; when any write fails or the reference is of no stored kind it clears the key
// again and returns false, so that no partial calibration is left. An empty Key is refused.
bool ReadChartCalibration(const QString& Key, IGeodeticCalibration& Calibration, int32_t Width, int32_t Height,
                          QString* Reason = nullptr);
// The same at the size the view had when it was stored: the stored view as it was, whose centre
// and scale a view of any size can take.
bool ReadChartCalibrationAsStored(const QString& Key, IGeodeticCalibration& Calibration, QString* Reason = nullptr);
bool WriteChartCalibration(const QString& Key, const IGeodeticCalibration* Calibration);
// The datum part of that block: "DatumCode" for a datum of the table, else "" followed by the
// nine values of a datum of its own (DatumdX .. EllipsoidFInv) or, for a datum given as a shift
// to WGS 84, DatumShiftLat and DatumShiftLon (radians). The reader checks the values as the
// engine's datum factories do; false with Reason as above. The writer stops at the first failed
// write and returns false.
bool ReadViewDatum(const QString& Key, TGeodeticDatum& Datum, QString* Reason = nullptr);
bool WriteViewDatum(const QString& Key, const TGeodeticDatum& Datum);
