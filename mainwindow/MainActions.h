#pragma once
// The main window's commands: their captions in every language, shortcuts, and the rule that
// enables and checks each from a snapshot of the program's state. The rule is a pure function of
// that snapshot so that every combination can be checked without a running environment.

#include <core/LanguageStrings.h>

#include <array>
#include <cstdint>

class QAction;
class QObject;

enum class TMainAction : uint8_t {
  FileImport, FileExport, FileBackupCreate, FileBackupRestore, FilePrint, FileExit,
  FilePropertiesLocale, FilePropertiesShip, FilePropertiesSimulator,
  ChartLegend, ChartInformation, ChartStatus, ChartUpdate, ChartManager, ChartManagerMain,
  InstrumentsCommunication, InstrumentsSimulation, InstrumentsGPSDownload, InstrumentsGPSUpload,
  InstrumentsNMEAMonitor, InstrumentsGPSProperties, InstrumentsAISTargetInformation,
  InstrumentsAISTargetList,
  NavigationInformation, NavigationDistance, NavigationAnchorGuard, NavigationGRIB,
  NavigationGRIBManager,
  WaypointEdit, WaypointTypeManager, WaypointGroupManager, WaypointManager, WaypointAlmanac,
  RouteInformation, RouteEdit, RouteNew, RouteStop, RouteOverview, RouteManager, RouteSettings,
  RouteEditAdd, RouteEditMove, RouteEditDelete, RouteEditOverview,
  TrackManager, TrackReplay, TrackSettings,
  LogbookNew, LogbookActiveEntry, LogbookActiveStart, LogbookActiveStop, LogbookActiveView,
  LogbookActiveProperties, LogbookActiveClose, LogbookActiveShow, LogbookManager,
  ViewWaypoints, ViewFullscreen, ViewNightScreen, ViewNightScreenDarker, ViewNightScreenLighter,
  ViewViewerExtra1, ViewToolbarMain, ViewToolbarChart, ViewToolbarTime, ViewProperties,
  ViewMainGRIB, ViewMainTide, Sound,
  HelpContents, HelpKeyboard, HelpUpdate, HelpLinkHomepage, HelpLinkShop, HelpLinkForum, HelpAbout,
  Count
};
inline constexpr int MainActionCount = int(TMainAction::Count);

// What the rules look at. Calibrated: the main view has a chart; EditMode 0 none, 1 waypoints,
// 2 route, 3 distance; MouseMode the main view's.
struct TMainActionState {
  bool Calibrated = false, Communicating = false, Simulating = false, TrackReplayActive = false;
  bool LogbookOpen = false, LogbookStarted = false, PositionValid = false, RouteActive = false;
  int RouteCount = 0;
  bool NightActive = false, HelpFileExists = false, ChartManagerFound = false;
  uint8_t EditMode = 0;
  int32_t MouseMode = 0;
  bool ShowChartLegend = false, ShowChartInfo = false, ShowChartStatus = false, ShowNMEA = false;
  bool ShowAISInfo = false, ShowAISList = false, ShowNavCurrent = false, AnchorGuardShown = false;
  bool ShowGRIB = false, ShowAlmanac = false, ShowNavRoute = false, ShowRouteOverview = false;
  bool TrackReplay = false, ShowActiveLogbook = false, FullScreen = false, ShowViewerExtra1 = false;
  bool MainToolbarShown = false, ChartToolbarShown = false, TimeToolbarShown = false;
  bool SoundEnabled = false, RouteEditAdd = false, RouteEditMove = false, RouteEditDelete = false;
  uint32_t WaypointFlags = 0, GRIBFlags = 0, TideFlags = 0;
};

struct TMainActionInfo {
  const char* Name;
  TLanguageStrings Caption;
  bool Ellipsis;         // "..." follows the caption: the command opens a dialog
  const char* Shortcut;  // portable key text, "" for none
  bool Checkable;
};

struct TMainActionRule {
  bool Enabled = true;
  bool Checked = false;
};

const TMainActionInfo& MainActionInfo(TMainAction Action);
TMainActionRule MainActionRule(TMainAction Action, const TMainActionState& State);
// The caption in Language (1..8), with "..." when the command opens a dialog.
QString MainActionCaption(TMainAction Action, int Language);

// The window's QAction objects, one per command, owned by Parent.
class TMainActions {
 public:
  explicit TMainActions(QObject* Parent);
  QAction* operator[](TMainAction Action) const { return FActions[size_t(Action)]; }
  void SetLanguageTexts(int Language);
  void Apply(const TMainActionState& State);

 private:
  std::array<QAction*, MainActionCount> FActions{};
};
