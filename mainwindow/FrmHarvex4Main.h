#pragma once
// The one main window. Its constructor runs the start of the user interface behind the splash
// (a start that did not finish, the settings folder, the navigation environment, the two chart
// views, the panels, the layout), a posted start-up event finishes it once the event loop runs;
// it passes the environment's events and ticks to the views and panels, and shuts everything down
// in order. Owns every object it creates; UI thread only.

#include <core/FrmMsgDisclaimer.h>
#include <core/HandlerBoundary.h>
#include <exchange/UserDataBackup.h>
#include <kvlib/base/KvTypes.h>
#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/viewer/KvNavViewer.h>

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class INavRoute;
class INightScreen;
class IWaypoint;
class QDockWidget;
class QTimer;
class TFormMsgGPSError;
class TFrameAnchorGuard;
class TFrameHTMLViewer;
class TFrameNMEAMonitor;
class TFrameNavCurrent;
class TFrameNavRoute;
class TFrameProximityAlarm;
class TFrameSimulation;
class TFrameTimeControl;
class TFrameTrackInfo;
class TFrameRoutes;
class TFrameViewer;
class TFrameWaypoints;
class THarvex4NavEnv;
class TInstalledCharts;
class TFrameChartInfo;
class TFrameChartStatus;
class TFrameGRIBControl;
class TFrameLegend;
class TFrameVaduWaterAlmanac;
class TMainActions;
class TMainDocking;
class TMainMenu;
class TMainToolbars;
struct TPrintSettings;
class TMainStatusBar;
struct TMainActionState;
class TNightApplicationPalette;
class TNavViewerControl;
struct TNavChange;
struct TNavConfirmDelete;
struct TNavTick;
struct TRouteManagerResult;

// What the program passes at start; tests shorten the waits and listen to the steps.
struct TMainWindowParams {
  // Hears the name of every step of start-up, dispatch and shut-down as it is taken, the
  // environment's own steps among them.
  std::function<void(std::string_view Step)> Trace;
  int SplashMinTime = 2000;                       // milliseconds
  int DisclaimerCloseTime = ::DisclaimerCloseTime;  // milliseconds
  // A first start with no charts installs the world base chart, through ChartInstaller (empty: the
  // installer beside the program).
  bool OfferWorldBaseChart = true;
  QString ChartInstaller;
};

// The start of fixed day F's local midnight, as a UTC instant, for a clock whose displayed time is
// UTC + UTCOffset minutes (negative west of Greenwich).
TDateTime LocalMidnightUTC(TDateTime F, int32_t UTCOffset);

// The almanac entry file a waypoint's link names, or "" when the link must not open one: only a
// "file://" link to an existing ".wal" file (any case) inside AlmanacFolder qualifies; "http://"
// links and everything else give "".
QString WaypointLinkAlmanacFile(const QString& Link, const QString& AlmanacFolder);

class TFormHarvex4Main final : public THandlerBoundary<QMainWindow> {
  Q_OBJECT
 public:
  explicit TFormHarvex4Main(const TMainWindowParams& Params = {});
  ~TFormHarvex4Main() override;

  // True when the start ended during construction (no settings folder, no environment): the
  // program ends without entering its event loop.
  bool Terminated() const { return FTerminated; }
  THarvex4NavEnv* Env() const { return FEnv.get(); }
  TFrameViewer* ViewerMain() const { return FViewerMain; }
  TFrameViewer* ViewerExtra1() const { return FViewerExtra1; }
  QDockWidget* DockablePanelViewerExtra1() const { return FDockablePanelViewerExtra1; }
  TFrameTimeControl* FrameTimeControl() const { return FFrameTimeControl; }
  TFrameNavCurrent* FrameNavCurrent() const { return FFrameNavCurrent; }
  TFrameRoutes* FrameRoutes() const { return FFrameRoutes; }
  TFormMsgGPSError* FormMsgGPSError() const { return FFormMsgGPSError; }
  // True once the deferred start-up has run.
  bool Started() const { return FStarted; }

  // 0 none, 1 waypoints, 2 route, 3 distance.
  uint8_t EditMode() const { return FEditMode; }
  // Leaves the current mode (the Begin operations enter the new one).
  void SetEditMode(uint8_t Mode);
  void BeginWaypointEdit();
  void EndWaypointEdit();
  void BeginRouteEdit(INavRoute* Route, const TGeoPoint* FirstPoint, bool RestoreLast);
  void EndRouteEdit();
  void BeginDistanceMode();
  void EndDistanceMode();
  // The route-edit toggles: Bit 1 add, 2 delete, 4 move points; the choice is stored ("Routes").
  void RouteEditToggle(int32_t Bit);

  // The layout: panels, toolbars, full screen. Panels are shown and hidden through their wanted
  // flags: SetPanelVisible("DockablePanelChartInfo", true); false for a name that is no such panel.
  TMainDocking* Docking() const { return FDocking; }
  bool SetPanelVisible(QStringView Name, bool Value);
  TMainStatusBar* StatusPanels() const { return FStatusBar; }
  // Set by the update check before it closes the window: no question about the communication.
  bool ClosingForUpdate = false;
  // A restore chosen by the user, done by the program once this window has closed and let go of
  // the user data (the program opens a new window afterwards).
  struct TPendingRestore {
    QString FileName;
    int32_t Contents = 0;
    TUserDataPlaces Places;
  };
  std::optional<TPendingRestore> PendingRestore;
  bool MainToolbarShown = false, ChartToolbarShown = false, TimeToolbarShown = false;
  // The route-edit "delete points" toggle.
  bool RouteEditDelete = false;

  // ---- Environment handlers (public so that tests drive them without the loop's timers) ----
  void NavEnvEvent(TNavChange& Event);
  void ConfirmDelete(TNavConfirmDelete& Record);
  void CommunicationTick(const TNavTick& Tick);
  void NavTick(const TNavTick& Tick, uint32_t Flags);
  void NavDataChanged(const TNavTick& Tick, uint32_t Flags);
  void UpdateActions();
  // Kind (low seven bits) 0 chart status, 1 date and time, 2 logbook, 3 mouse position, 4 sound;
  // Sender the viewer control for 0 and 3 (nullptr: the main one).
  void UpdateStatusPanel(int Kind, TNavViewerControl* Sender = nullptr);
  void ChartsChanged(TInstalledCharts* Charts);
  void NeedStartPosition(TGeoPoint& Position, bool& OK);
  void RoutePointReached();
  // The followed route reached its last point (the environment has stopped it).
  void RouteFinished(const QString& Name);

  // ---- Chart view handlers ----
  void ViewerEvent(TFrameViewer* Frame, TNavViewerEvent& Event);
  void ViewerNotify(TFrameViewer* Frame, const TNavViewerEvent& Notify);
  void ViewerProperties(TFrameViewer* Frame);
  void ViewerEditRoute(TFrameViewer* Frame, INavRoute* Route, const TGeoPoint* Position);
  void RefreshChartCollections();
  void OpenWaypointLink(IWaypoint* Waypoint);
  void InvalidateViewers();
  // The mouse moved over the GRIB meteogram or left it.
  void GRIBCursorChanged();
  void SyncTime();

  // The system clock or time zone changed (found by polling: Linux sends no event).
  void TimeChanged();
  // Compares the system's time zone and clock with the last look; TimeChanged when they moved.
  void CheckSystemTime();
  void WMStartup();
  TMainActions* Actions() const { return FActions.get(); }
  TMainMenu* MainMenu() const { return FMainMenu.get(); }
  TMainToolbars* Toolbars() const { return FMainToolbars.get(); }

  // ---- Commands that do more than one thing ----
  // The anchor goes where the boat is, in both views and in the anchor guard, and is stored.
  void SetAnchorAtBoat();
  void SetAnchorGuard(bool Shown);
  void ShowLocaleSettings();
  void ShowShipSettings();
  void ShowGPSSettings(bool AutoDetect);
  void ShowGRIBManager();
  void GRIBFilesChanged();
  // The manager's GRIB files changed: the views, the time control's GRIB times, the route plans
  // and the GRIB panel follow.
  void GRIBListChanged();
  // Creates a logbook, shows it and asks whether to open it and start logging.
  void NewLogbook();
  void NewLogbookEntry();
  // What follows the logbook manager, the route manager and the waypoint manager once they closed
  // with their choice.
  void LogbookManagerChosen(const QString& FileName);
  // The route manager's answer: 1 edit, 2 centre on, 3 start its route.
  void RouteManagerChosen(const TRouteManagerResult& Result);
  void WaypointManagerChosen(IWaypoint* Waypoint, uint8_t Action);
  void WaypointsCentre(IWaypoint* Waypoint);

 protected:
  bool event(QEvent* Event) override;
  // Only while the user database is being read: a user's action waits for it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Trace(std::string_view Step) const;
  bool UnfinishedStart();
  QString CheckSettingsFolder();
  void CreateEnv(const QString& SettingsFolder);
  void CreatePanels();
  void LoadDesktop();
  void UpdateCursorPanel(TNavViewerControl* Control);
  void UpdateChartStatusPanel(TNavViewerControl* Control);
  void SaveDesktop();
  // The stored GRIB list loads once the window is up, off the UI thread: the status bar shows how
  // far, the panels follow each file, one message at the end names every file not loaded whole.
  void StartGRIBLoad();
  // The GRIB list to the settings at close; the files the start's load did not reach stay as stored.
  void SaveGRIBList();
  void SetLanguageTexts();
  void CreateActions();
  TMainActionState ActionState() const;
  // The toolbars' and the chart submenus' part of UpdateActions.
  void UpdateToolbars(const TMainActionState& State);
  void FillChartMenus();
  void BindDistanceClear();
  // The dockable panels' and the toolbars' captions in the current language.
  void SetPanelCaptions();
  // Shows the panel when hidden and hides it when shown.
  // The question before the instruments stop talking (not asked for the simulator).
  static QString StopCommunicationQuestion();
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  void SelectChartInPanels(void* Chart);
  // The user database was taken over (Opened), or could not be opened: the program ends.
  void UserDatabaseArrived(bool Opened);
  void RouteEditTail(TNavChange& Event, INavRoute* Route);
  void InvalidateControlTree(QWidget* Control);
  TNavViewerControl* OtherViewer(TFrameViewer* Frame) const;
  // The wall clock minus a steady clock, milliseconds: it moves only when the system time is set.
  qint64 ClockSkew() const;
  static void NightScreenChanged(void* Data, INightScreen* Sender, int32_t Event);

  TMainWindowParams FParams;
  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::unique_ptr<TMainActions> FActions;
  std::unique_ptr<TMainMenu> FMainMenu;
  std::unique_ptr<TMainToolbars> FMainToolbars;
  // The printer chosen last, kept while the program runs.
  std::unique_ptr<TPrintSettings> FPrintSettings;
  TMainDocking* FDocking = nullptr;
  TMainStatusBar* FStatusBar = nullptr;
  TFrameViewer* FViewerMain = nullptr;
  TFrameViewer* FViewerExtra1 = nullptr;
  QDockWidget* FDockablePanelViewerExtra1 = nullptr;
  QDockWidget* FDockablePanelHTML = nullptr;
  QDockWidget* FDockablePanelRoute = nullptr;
  QDockWidget* FDockablePanelWaypoints = nullptr;
  TFrameHTMLViewer* FFrameHTMLViewer = nullptr;
  TFrameRoutes* FFrameRoutes = nullptr;
  TFrameWaypoints* FFrameWaypoints = nullptr;
  QDockWidget* FDockablePanelAnchorGuard = nullptr;
  QDockWidget* FDockablePanelProximityAlarm = nullptr;
  QDockWidget* FDockablePanelSimulation = nullptr;
  QDockWidget* FDockablePanelTrackReplay = nullptr;
  QDockWidget* FDockablePanelNavInfoCurrent = nullptr;
  QDockWidget* FDockablePanelNavInfoRoute = nullptr;
  QDockWidget* FDockablePanelNMEA = nullptr;
  QDockWidget* FToolWindowTime = nullptr;
  TFrameAnchorGuard* FFrameAnchorGuard = nullptr;
  TFrameProximityAlarm* FFrameProximityAlarm = nullptr;
  TFrameSimulation* FFrameSimulation = nullptr;
  TFrameTrackInfo* FFrameTrackInfo = nullptr;
  TFrameNavCurrent* FFrameNavCurrent = nullptr;
  TFrameNavRoute* FFrameNavRoute = nullptr;
  TFrameNMEAMonitor* FFrameNMEAMonitor = nullptr;
  TFrameTimeControl* FFrameTimeControl = nullptr;
  TFrameChartInfo* FFrameChartInfo = nullptr;
  TFrameChartStatus* FFrameChartStatus = nullptr;
  TFrameGRIBControl* FFrameGRIBControl = nullptr;
  TFrameLegend* FFrameLegend = nullptr;
  TFrameVaduWaterAlmanac* FFrameVaduWaterAlmanac = nullptr;
  TFormMsgGPSError* FFormMsgGPSError = nullptr;
  TNightApplicationPalette* FNightPalette = nullptr;
  INightScreen* FNight = nullptr;
  QTimer* FTimerSystemTime = nullptr;
  uint8_t FEditMode = 0;
  bool FTerminated = false;
  bool FStarted = false;
  bool FDesktopLoaded = false;
  bool FWorldChartInstalled = false;
  // The manual has a contents page in the user's language or in English (looked at when the
  // language is set).
  bool FHelpFileExists = false;
  // The last look at the system's time zone and clock (CheckSystemTime).
  QByteArray FTimeZoneId;
  int FUTCOffsetSeconds = 0;
  QElapsedTimer FMonotonic;
  qint64 FClockSkew = 0;
};
