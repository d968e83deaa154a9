#pragma once
// The main window's layout: its 22 dockable panels with their keys, layout masks and default
// sizes, its toolbars and the time tool window; which of them shows when; restoring the layout at
// start and storing it as the user changes it (every move, resize, dock change and visibility
// change of a panel, the window's bounds once a move or resize has settled, the window state and
// toolbars at close); full screen; the route grid's height limit; bars pulled back onto the
// screens after a display change. Owned by the main window; UI thread.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;
class QToolBar;
class TDockablePanel;
class TFormHarvex4Main;
class TMainActions;

// In the order in which the layout is restored.
enum class TDockPanel : uint8_t {
  AISTargetInfo, AISTargetList, AnchorGuard, VaduAlmanac, ChartInfo, ChartLegend, ChartStatus, DepthViewer, GRIB,
  HTML, NavInfoCurrent, NavInfoRoute, NMEA, PolarDiagram, ProximityAlarm, Route, Simulation, Tides, TrackReplay,
  ViewerExtra1, ViewerExtra2, Waypoints, Count
};
inline constexpr int DockPanelCount = int(TDockPanel::Count);

// A panel's place in the layout store. Sizes at 96 dots per inch (Qt's logical pixels);
// DockablePanelOwn leaves the limit to the panel's own content, 0 is none.
inline constexpr int DockablePanelOwn = -1;
struct TDockPanelInfo {
  const char* Name;  // object name of the panel, "DockablePanel..."
  const char* Key;
  uint32_t SaveMask, LoadMask;
  int MaxClientHeight, MinClientHeight, FloatingWidth, FloatingHeight, DockedWidth, DockedHeight, MinClientWidth,
      MaxClientWidth;
};
const TDockPanelInfo& DockPanelInfo(TDockPanel Panel);

// What decides the panels' visibility besides the wanted flags.
struct TDockPanelStates {
  uint8_t EditMode = 0;
  bool AnchorGuardShown = false, Simulating = false, TrackReplay = false, WaypointEdit = false;
  // Waypoints are near: the proximity alarm's frame shows its panel itself.
  bool ProximityAlarm = false;
};

class TMainDocking final : public QObject {
  Q_OBJECT
 public:
  explicit TMainDocking(TFormHarvex4Main& Main);
  ~TMainDocking() override;

  // The panel, created on first use (hidden, in its first dock area or floating).
  TDockablePanel* Panel(TDockPanel Which);
  // The panel whose object name is Name, or nullptr.
  TDockablePanel* Panel(QStringView Name);
  TDockablePanel* ToolWindowTime();
  QToolBar* ToolbarMain();
  QToolBar* ToolbarRoute();
  // Panels that have no frame of their own show one line saying what they are for.
  void FillPlaceholders();
  void SetLanguageTexts();

  // ---- Wanted visibility (the window decides the rest, see ApplyVisibility) ----
  bool Shown(TDockPanel Which) const { return FShow[size_t(Which)]; }
  // Stores the flag, brings the window's states up to date and writes the panel's layout; the AIS
  // panels are shown or hidden at once.
  void SetShow(TDockPanel Which, bool Value);
  // SetShow by the panel's object name ("DockablePanelChartInfo"); false for a name that is no
  // panel's.
  bool SetPanelVisible(QStringView Name, bool Value);
  void SetMainToolbarShown(bool Value);
  void SetChartToolbarShown(bool Value);
  void SetTimeToolbarShown(bool Value);
  void ApplyVisibility(const TDockPanelStates& States);

  // ---- Layout store ----
  void SetDockablePanelDefaults(TDockPanel Which);
  // Toolbars, tool window and panels, with the flags taking the restored visibility.
  void LoadPanels();
  // The window's bounds, then full screen when it was left in it.
  void LoadWindow();
  // Marks the layout loaded: from now on changes are written.
  void SetDesktopLoaded() { FLoaded = true; }
  void SaveDesktop();
  void DockablePanelWriteReg(TDockablePanel* Sender);

  // ---- Window ----
  bool FullScreen() const { return FFullScreen; }
  void SetFullScreen(bool Value);
  void LimitRoutePanelHeight(int Area);
  void ClampFloatingPanel(TDockablePanel* Panel);
  void WMDisplayChange();
  // Writes the normal window's place and size where the sailor made them (not where the start,
  // the window manager or the fitting onto the desktop put the window).
  void WMExitSizeMove();
  // The window has been fitted onto the desktop after its first showing (or found no frame to
  // fit): from now on its moves and sizes may be the sailor's.
  bool WindowSettled() const { return FSettled; }

  // Connects the commands that show and hide panels and bars.
  void ConnectActions(const TMainActions& Actions);

  // Set by the window: the user closed a panel whose visibility the window decides itself
  // (anchor guard, simulation, track replay, waypoints).
  std::function<void(TDockPanel Which)> OnPanelClosed;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TDockablePanel* NewPanel(TDockPanel Which);
  void ShowPanel(TDockablePanel* Panel, bool Value);
  void PanelClosed(TDockablePanel* Sender);
  int IndexOf(const TDockablePanel* Panel) const;
  void WatchScreens();
  // Once the window is on screen: floating panels above it, its frame on the work area.
  void ShownFirst();
  // Puts the normal window with the window manager's frame inside the work area; Tries: how many
  // more times to wait for a frame the window manager has not drawn yet.
  void FitFrame(int Tries);
  // The start is over for the window's bounds: Pos and Size are the program's own.
  void Settled(QPoint Pos, QSize Size);
  // A floating panel that would cover the chart's centre, the menus or another panel goes to a
  // free place along the chart's edge (FreeFloatingPlace).
  void PlaceFloating(TDockablePanel* Panel);
  // On a narrow window the panels docked at the sides give up width (down to what their own
  // content needs) so that the chart keeps about half of the window.
  void FitSidePanels();

  TFormHarvex4Main& FMain;
  std::array<TDockablePanel*, DockPanelCount> FPanels{};
  std::array<bool, DockPanelCount> FShow{};
  std::array<QLabel*, DockPanelCount> FPlaceholders{};
  TDockablePanel* FToolWindowTime = nullptr;
  QToolBar* FToolbarMain = nullptr;
  QToolBar* FToolbarRoute = nullptr;
  QTimer* FSizeMove = nullptr;
  bool FLoaded = false;
  bool FClosing = false;
  bool FFullScreen = false;
  bool FShownOnce = false;
  // The route panel has a docked height the sailor gave it (stored, or since shown).
  bool FRouteHeightOwn = false;
  QPoint FRestoredPos;
  bool FSettled = false;
  // The place and size the program last gave the window (loaded, or fitted onto the desktop):
  // not the sailor's, so not written.
  QPoint FProgramPos;
  QSize FProgramSize;
  static constexpr int FrameSettleTime = 200;  // milliseconds
  // The window state when full screen was entered (0 normal, 2 maximised).
  int FSavedWindowState = 0;
};
