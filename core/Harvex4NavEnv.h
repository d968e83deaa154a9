#pragma once
// The navigation environment: the one object that creates, wires and owns every engine object the
// program works with (boat, navigation loop, device, GRIB, route planner and waypoint managers,
// tile cache, text format profiles, alarm sounds, visibility lists, installed charts, the active
// logbook and the recorded track), turns the loop's ticks and the engine's callbacks into its own
// events, and is the one place that changes navigation state and persists it. Owned by the main
// window; UI thread only. Angles radians, distances metres, speeds m/s, times UTC TDateTime.

#include <core/Harvex4Registry.h>
#include <core/KvInstalledCharts.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/nav/KvNavLoop.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class IGRIBManager;
class ITideStationDatabase;
class INavBoat;
class INavLogbook;
class INavMsgDevice;
class INavMsgDeviceManager;
class INavMsgInstrument;
class INavRoute;
class INavRoutePlannerManager;
class INavRoutePoint;
class INavRouter;
class INavTrack;
class INavTrackDrawList;
class ISound;
class ITxtFormatProfileManager;
class IWaypoint;
class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
struct TWaterAlmanacScan;
class TAlmanacEntryReads;
struct TAlmanacEntryReadsDeleter {
  void operator()(TAlmanacEntryReads* Reads) const;
};
class IWaypointRoute;
class IWaypointRouteList;
class IWaypointRoutePoint;
class IZRC2TileManager;
class QObject;
class TGRIBStartLoad;
struct TNavMsgErrorInfo;

// What changed, handed to OnNavChange. Kinds 1..21 (3 is never raised):
//  1 communication opened (Number 1 when simulating)    2 communication closed (Number 1: it was the simulator)
//  4 a new track started (Track)                         5 the recorded track ended (Track; Param 1 in, set 0 not to show it: its file stays)
//  6 automatic advance switched                          7 the active route point changed
//  8 a route was started (Plan; Route, nullptr for a go-to route)
//  9 the active route was stopped                       10 a route was deleted
// 11 a route's direction changed (Route)                12 a point of the edited route changed (Point)
// 13 a route point was deleted (Route)                  14 the edited route changed (Plan)
// 15 a route point was selected (Point, or nullptr)     16 route editing started (Route; Param 1: created for it)
// 17 route editing ended                                18 a route got a new name (Route)
// 19 the visible routes were saved                     20 tide stations were read (Number: how many there are now)
// 21 the user database was taken over (Number 1), or could not be opened (Number 0; UserDatabaseError says why)
// Objects are borrowed for the call.
struct TNavChange {
  uint8_t Kind = 0;
  int32_t Number = 0;
  IWaypointRoute* Route = nullptr;
  IWaypointRoutePoint* Point = nullptr;
  INavRoute* Plan = nullptr;
  INavTrack* Track = nullptr;
  int32_t Param = 0;
};

// Asked before a route (Kind 0, Route) or a route point (Kind 1, Point) is deleted; the handler
// clears Confirm to refuse.
struct TNavConfirmDelete {
  uint8_t Kind = 0;
  bool Confirm = true;
  IWaypointRoute* Route = nullptr;
  IWaypointRoutePoint* Point = nullptr;
};

// OnStatusChanged kinds.
constexpr int NavStatusLogbook = 2;
constexpr int NavStatusSounds = 4;

// Environment states.
constexpr uint8_t NavEnvCreated = 0;
constexpr uint8_t NavEnvLoading = 1;
constexpr uint8_t NavEnvRunning = 2;
constexpr uint8_t NavEnvClosing = 3;
constexpr uint8_t NavEnvClosed = 4;

// The boat's handlers of instrument events (the main window's), passed unchanged to the boat.
using TNavEnvPortError = std::function<void(INavMsgDevice* Port, const TNavMsgErrorInfo& Error, bool WhileOpening)>;
using TNavEnvConnectionError = std::function<void(INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting)>;
using TNavEnvMissingData = std::function<void(INavMsgInstrument* Instrument, int32_t NoDataKind)>;
using TNavEnvDataReceived = std::function<void(INavMsgInstrument* Instrument)>;
using TNavEnvPortRestored = std::function<void(INavMsgDevice* Port)>;

// What the constructor is given. UserFolder is the user data folder (the engine's, KvUserDataFolder,
// whose "Waypoints.db" the waypoint manager opens), with or without a trailing "/". Trace, when
// set, hears the name of every step of construction, loading and shut-down as it is taken (for
// diagnostics and tests).
struct TNavEnvParams {
  QObject* MainWindow = nullptr;
  QString UserFolder;
  uint16_t ViewerMask = 3;
  TInstalledCharts::TChartsChanged OnChartsChanged;
  std::function<void(TGeoPoint& Position, bool& OK)> OnGetStartPosition;
  TNavEnvPortError OnPortError;
  TNavEnvConnectionError OnConnectionError;
  TNavEnvMissingData OnMissingData;
  TNavEnvDataReceived OnDataReceived;
  // A failed port is open again: its device came back.
  TNavEnvPortRestored OnPortRestored;
  std::function<void(INavRoutePoint* Point)> OnRoutePointReached;
  // The followed route reached its last point and was stopped; Name is the route's.
  std::function<void(const QString& Name)> OnRouteFinished;
  // The track or the logbook stopped being written (a full disk, a removed drive): Message says
  // which and why. Unset: an error message is shown, after the tick that found it has ended.
  std::function<void(const QString& Message)> OnRecordingFailed;
  std::function<void(std::string_view Step)> Trace;
  // The user waypoint database is read on a worker thread from the start of the construction on.
  // False: the construction waits for it at its place among the steps and throws when it cannot
  // be opened. True: it is taken over once read and wanted (TakeUserDatabaseWhenRead), from the
  // event loop; what needs it before calls WaitForUserDatabase. Change kind 21 tells it, or tells
  // why it could not be opened.
  bool UserDatabaseLater = false;
};

class THarvex4NavEnv {
 public:
  // Builds everything in a fixed order; throws Exception on the first failure, naming the folder
  // or file. The loop is made but not started (Initialize does that).
  explicit THarvex4NavEnv(const TNavEnvParams& Params);
  ~THarvex4NavEnv();
  THarvex4NavEnv(const THarvex4NavEnv&) = delete;
  THarvex4NavEnv& operator=(const THarvex4NavEnv&) = delete;

  // Loads the settings and starts the loop; nothing without a loop (a failed start).
  void Initialize();
  void LoadSettings();
  // Begins loading the stored GRIB list into GRIBManager off the UI thread, for the main window to
  // call once it is up (the first chart does not wait for GRIB files); when it is over its missing
  // files are GRIBMissingFiles. Once only; the load belongs to the environment.
  TGRIBStartLoad* StartGRIBLoad();
  // The records of the stored GRIB list that are stored besides the manager's files: the missing
  // ones (also those that could not be read) and, while the start's load runs, every file it has
  // not put into the manager yet.
  std::vector<TGRIBFileSetting> GRIBKeptFiles() const;
  // The names of the stored GRIB list in its stored order; empty before the start's load.
  QStringList GRIBStoredOrder() const;
  // The GRIB list to store: the manager's files, and the kept ones (GRIBKeptFiles) each at its
  // place in the stored order, whether the start's load reached it or not.
  std::vector<TGRIBFileSetting> GRIBFileList() const;
  // Stops the loop, closes communication and saves what the environment keeps; every save is
  // attempted and the failures are thrown together as one Exception naming each file. Only the
  // state changes when the environment is not running.
  void Shutdown();

  void FindUserDatabase();
  void CreateInstalledCharts();
  // Builds or refreshes the almanac database from the installed water almanacs; throws Exception
  // naming the file or folder that failed.
  void BuildAlmanacDatabase();
  // Starts reading the entry files of the almanac database just opened, on a few threads, for
  // BuildAlmanacDatabase: the steps between go on meanwhile.
  void StartAlmanacEntryReads();

  // ---- Events ----
  std::function<void(const TNavTick& Tick)> OnFastTick;
  std::function<void(const TNavTick& Tick, uint32_t Changes)> OnSlowTick;
  std::function<void(const TNavTick& Tick, uint32_t Changes)> OnChangesTick;
  std::function<void(TNavChange& Change)> OnNavChange;
  std::function<void(TNavConfirmDelete& Confirm)> OnConfirmDelete;
  std::function<void()> OnChange;
  std::function<void(int Kind)> OnStatusChanged;
  // False just before the installed charts are released for the chart installer, true once they
  // are read again: the views let go of the charts in between.
  std::function<void(bool Available)> OnInstalledChartsAvailable;

  // Raises OnNavChange; returns the Param the handler left (Param unchanged without a handler).
  int32_t NotifyChange(TNavChange Change);
  void Changed();
  void NotifyStatusChanged(int Kind);

  // The loop handlers and engine callbacks (public for the engine's plain-function trampolines
  // and for tests that drive them without timers).
  void FastTick(const TNavTick& Tick);
  void SlowTick(const TNavTick& Tick);
  void ChangesTick(const TNavTick& Tick);
  void CommunicationOpened();
  void RouteFinished();
  void RouterChanged(INavRouter* Router, uint32_t Flags);
  void RoutePointPassed(INavRouter* Router, INavRoutePoint* Point);
  void RoutePointReached(INavRouter* Router, INavRoutePoint* Point);
  void TileManagerRequest(int32_t Request, int32_t Flag, int32_t Param1, int32_t Param2);

  // ---- Communication ----
  // With Simulation the boat needs a position (asked through OnGetStartPosition when it has none).
  bool OpenCommunication(bool Simulation);
  // With a Question the user is asked first; false when the answer is No (communication runs on).
  bool CloseCommunication(const QString& Question, bool SaveState);
  bool EnsureBoatPosition();
  // True while the environment keeps the system awake (communication open).
  bool IsSleepInhibited() const { return FSleepInhibited; }

  // ---- Logbook ----
  // Error receives the load failure's text ("" on success); the logbook file name is stored.
  void OpenLogbook(const QString& FileName, QString& Error);
  void CloseLogbook();
  void StartLogbook(bool Persist);
  void StopLogbook(bool Persist);
  // The active logbook (owned here, lent to the boat), nullptr when none is open.
  INavLogbook* GetLogbook() const { return FLogbook.get(); }

  // ---- Tracks ----
  void StartNewTrack();
  void EndTrack();
  void EnableTrackRecording();
  // The track the boat records into (owned here, lent to the boat), nullptr when none.
  INavTrack* GetTrack() const { return FTrack.get(); }

  // ---- Settings ----
  void SetColorClear(uint32_t Color);
  void SetColorGPSFix(uint32_t Color);
  void SetColorGPSNoFix(uint32_t Color);
  void SetTrackDefaultColor(uint32_t Color);
  void SetPositionFormat(int32_t Format);
  void SetStandardSpeed(double Speed);
  void SetOwnVesselDimensions(double A, double B, double C, double D);
  void SetStandardDraught(double Draught);
  void SetStandardFuelFlow(double Flow);
  void SetSlowInterval(double Interval);
  double GetSlowInterval() const;
  void SetSimulatorRadiusMin(double Radius);
  void SetSimulatorSpeedMax(double Speed);
  double GetSimulatorRadiusMin() const;
  double GetSimulatorSpeedMax() const;
  void SetSoundEnabled(bool Enabled);
  void SetDepthUnit(int32_t Unit);
  void SetDistanceLargeUnit(int32_t Unit);
  void SetDistanceSmallUnit(int32_t Unit);
  void SetSpeedUnit(int32_t Unit);
  // Minutes, limited to -720..+840 (UTC-12 .. UTC+14).
  void SetUTCOffset(int32_t Minutes);
  void SetUTCOffsetSync(bool Sync);
  int32_t GetUTCOffset() const;
  bool GetUTCOffsetSync() const;
  void RefreshUTCOffset();
  void SetWindSurge(double Surge);
  void SetNightScreenIntensity(double Intensity);
  void LoadLocaleSettings();
  void NightScreenExecute();
  void NightScreenDarkerExecute();
  void NightScreenLighterExecute();

  // ---- Chart installer, web links, tile texts ----
  void RunChartManager(const QString& Args);
  void RunChartManagerUpdate();
  void HelpLinkForumExecute();
  void HelpLinkShopExecute();
  void HelpLinkHomepageExecute();
  void UpdateTileManagerTexts();

  // ---- Routes ----
  INavRouter* GetRouter() const;
  INavRoute* GetActiveRoute() const;
  void StartRoute(INavRoute* Route);
  void GoToWaypoint(IWaypoint* Waypoint);
  void StopRoute();
  void SetActiveRoutePoint(INavRoutePoint* Point);
  void SetAutomatic(bool Automatic);
  void SetRouteDirection(IWaypointRoute* Route, bool Normal);
  void DeleteRoute(IWaypointRoute* Route, bool Confirm);
  void RemoveRoute(IWaypointRoute* Route);
  void DeleteRoutePoint(IWaypointRoutePoint* Point);
  // Route nullptr with RestoreLast: the route last edited, nullptr (nothing done) when it is gone.
  INavRoute* EditRoute(INavRoute* Route, const TGeoPoint* FirstPoint, bool RestoreLast);
  void EndEditRoute(bool RemoveIfEmpty);
  void EditRoutePointChanged(IWaypointRoutePoint* Point);
  void EditRouteChanged();
  void SelectRoutePoint(IWaypointRoutePoint* Point);
  void RenameRoute(IWaypointRoute* Route, const QString& Name);
  void RecalculateActiveRoute();
  void SetVisibleRoutes(const IWaypointRouteList* List);
  void SaveRouteVisibility();
  void SaveVisibility();
  void UpdateVisibleWaypoints();
  void DataChanged() {}

  // ---- Fields ----
  IWaypointDatabase* AlmanacDatabase = nullptr;  // borrowed from the waypoint manager
  IWaypointDatabase* UserDatabase = nullptr;     // borrowed from the waypoint manager
  QString UserFolder, AlmanacFolder, AlmanacDatabaseFile, CacheFolder, ChartInfoFile, CollectionsFile,
      LastKnownChartsFile, LogbookFolder, RoutePlansFile, RTEProfilesFile, WPTProfilesFile, SelectedChartsFile,
      TracksFolder, WaypointDatabaseFile, ProgramSoundsFolder, TempFolder;
  // The polar diagram files that the route planner reads ("Polars/" of the user data).
  QString PolarFolder;
  QString ChartManagerProgram;
  // The folders of the installed almanacs (with a trailing "/"): the only places the marina
  // facilities panel takes pictures from.
  QStringList AlmanacPictureFolders;
  uint8_t ChartManagerFlags = 0;
  uint32_t ColorClear = 0xFF808080, ColorGPSFix = 0xFF7F7F7F, ColorGPSNoFix = 0xFFFF3F3F;
  uint32_t TrackDefaultColor = 0xFFFF0000;
  int32_t BlinkPhase = 3, BlinkStep = -1;
  uint32_t Changes = 0;
  double NightScreenIntensity = 0.5;
  double StandardSpeed = 3.0, StandardDraught = 1.0, StandardFuelFlow = 2.0;
  double OwnVesselDimensionA = 0, OwnVesselDimensionB = 0, OwnVesselDimensionC = 0, OwnVesselDimensionD = 0;
  int32_t PositionFormat = 2;
  int32_t DepthUnit = 0, DistanceLargeUnit = 0, DistanceSmallUnit = 0, SpeedUnit = 0;
  bool SoundEnabled = true;
  bool TrackRecording = false, TrackRecordingWanted = false;
  uint8_t State = NavEnvCreated;
  TDateTime StartTime = 0;
  // GRIB files of the stored list that were missing at start: kept in the list (written with the
  // manager's files) until the user removes them in the GRIB manager.
  std::vector<TGRIBFileSetting> GRIBMissingFiles;
  // The load of the stored GRIB list that follows the start (StartGRIBLoad); nullptr before it.
  std::unique_ptr<TGRIBStartLoad> GRIBStartLoad;
  double TimeOffset = 0;  // seconds between the displayed time and now, from the time control
  uint16_t ViewerMask = 3;
  INavRoute* EditedRoute = nullptr;
  INavRouter* EditRouter = nullptr;  // owned unless EditRouterIsBoats
  bool EditRouterIsBoats = false;

  // Engine objects, in the order they are made (so that a failed construction releases them in
  // reverse).
  TKvPtr<IWaypointGroupList> VisibleGroups;
  TKvPtr<IWaypointRouteList> VisibleRoutes;
  TKvPtr<INavTrackDrawList> VisibleTracks;
  TKvPtr<IWaypointList> VisibleWaypoints;
  TKvPtr<IZRC2TileManager> TileManager;
  TKvPtr<ITxtFormatProfileManager> RTEProfiles;
  TKvPtr<ITxtFormatProfileManager> WPTProfiles;
  std::unique_ptr<TInstalledCharts> InstalledCharts;
  TKvPtr<IWaypointManager> WaypointManager;
  TKvPtr<ISound> SoundGPSLost, SoundGPSRestored, SoundAnchorGuard, SoundProximity, SoundRoutePointReached,
      SoundXTE;
  TKvPtr<INavMsgDeviceManager> DeviceManager;
  TKvPtr<IGRIBManager> GRIBManager;
  TKvPtr<INavRoutePlannerManager> RoutePlannerManager;
  // The tide stations of the TCD files found at start, nil until the first of them are read (or
  // reading ended without any). The folders are listed and the files read off the UI thread from
  // the start on, and nothing of the program waits for them: each file's stations go to the route
  // planner as soon as that file is read, and change kind 20 tells the windows.
  ITideStationDatabase* TideStationDatabase() const;
  // Tide files are still being listed or read.
  bool TideStationsLoading() const;
  // Waits for every tide file (tests and tools; windows never wait for them).
  ITideStationDatabase* WaitForTideStations();
  // True while the user database is being read (UserDatabaseLater): UserDatabase is nil, the
  // visible groups and routes and the active route are not read from the settings yet.
  bool UserDatabaseLoading() const { return FUserDatabasePending; }
  // Takes the user database over now, waiting for the rest of its reading; UserDatabase (nil
  // when it could not be opened).
  IWaypointDatabase* WaitForUserDatabase();
  // From now on the user database is taken over as soon as it is read: at once when it is.
  void TakeUserDatabaseWhenRead();
  // Why the user database could not be opened; "" when it was, or is still being read.
  QString UserDatabaseError;
  TKvPtr<INavBoat> Boat;
  TKvPtr<INavLoop> NavLoop;

 private:
  class TSleepInhibitor;

  void Build(const TNavEnvParams& Params);
  // Hands the tide stations read so far on; the reading told that more came.
  void AdoptTideStations();
  // Takes over the user database once read (Wait: waits for the reading to end), then reads the
  // settings that name its groups and routes when the other settings are loaded already.
  void AdoptUserDatabase(bool Wait);
  // The visible groups and routes as stored (ReadVisibility adds the tracks).
  void ReadWaypointVisibility();
  void RestoreActiveRoute();
  void RemoveTempFolder();
  void Step(std::string_view Name) const;
  void SplashStatus(const QString& Text) const;
  // Path: the device manager's registry key path.
  void CreateDefaultDevices(const QString& Path);
  void StartRouteEx(INavRoute* Route, bool Restoring);
  void RouteStarted(INavRoute* Route, IWaypointRoute* Stored, bool Log);
  void ReadVisibility();
  void AddRouteLogEntry(const QString& Text);
  void ReleaseEditRouter();
  void SetSleepInhibited(bool Inhibited);
  bool IsLogbookStarted() const;
  void DetachLogbook();
  // Deletes the group, its waypoints and their entry files (and their folder once empty).
  void RemoveAlmanacGroup(IWaypointGroup* Group);

  TNavEnvParams FParams;
  TKvPtr<INavLogbook> FLogbook;
  TKvPtr<INavTrack> FTrack;
  std::unique_ptr<TSleepInhibitor> FInhibitor;
  bool FSleepInhibited = false;
  // Filled in the background; handed on (FTideStationsShown) once it holds stations or is done.
  TKvPtr<ITideStationDatabase> FTideStations;
  bool FTideStationsShown = false;
  // The installed almanacs, being read from before the almanac database is opened until
  // BuildAlmanacDatabase takes them.
  std::unique_ptr<TWaterAlmanacScan> FAlmanacScan;
  // The almanac database's entry files, being read from when it opened until BuildAlmanacDatabase
  // takes them.
  std::unique_ptr<TAlmanacEntryReads, TAlmanacEntryReadsDeleter> FAlmanacReads;
  // The user database is being read on a worker thread, not yet taken over; wanted once read.
  bool FUserDatabasePending = false;
  bool FUserDatabaseWanted = false;
  // LoadSettings ran (a user database arriving later reads its part of them itself).
  bool FSettingsLoaded = false;
  // Watched by the reader's word that the user database is read: it may arrive after the end.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
