#pragma once
// One chart view: a toolbar dock with the chart toolbar, its collapse button, and a navigation
// viewer control filling the rest. Binds the viewer to the navigation environment, turns mouse
// and keys into view commands, keeps the viewer's display settings in the settings section named
// after the frame ("ViewerMain", "ViewerExtra1") and reports what happens in the view through its
// events, which the main window (the owner) assigns. UI thread only.

#include <core/KvFrameScaled.h>
#include <kvlib/graphics/KvColor.h>
#include <kvlib/viewer/KvNavViewer.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class INavRoute;
class INavRoutePoint;
class INightScreen;
class IWaypoint;
class QAction;
class QComboBox;
class IZRC2Chart;
class QMenu;
class QToolBar;
class QToolButton;
class TImageList;
class TInstalledCharts;
class THarvex4NavEnv;
class TNavViewerControl;
class TPaintBoxEx;
class TZRC2ChartViewerControl;

// OnViewerEvent codes the frame raises itself (the engine's are in KvNavViewer.h).
constexpr int32_t ViewerEventGPSPositionSet = 0;
constexpr int32_t ViewerEventChartChosen = 1;      // Object: the chosen IZRC2Chart or nullptr
constexpr int32_t ViewerEventWaypointNew = 19;     // Object: the new IWaypoint
constexpr int32_t ViewerEventWaypointEdited = 20;  // Object: the waypoint
constexpr int32_t ViewerEventWaypointDeleted = 21;

// The hand cursors of the view: over something that can be dragged, and over something to click.
constexpr int crChartHandPan = 200;
constexpr int crChartHandPoint = 201;

// Image indexes of the toolbar's picture list; the tracking modes 0..7 follow TrackingImageFirst.
constexpr int ImageZoomIn = 0;
constexpr int ImageZoomOut = 1;
constexpr int ImageLock100 = 2;
constexpr int ImageChartDarker = 3;
constexpr int ImageChartLighter = 4;
constexpr int ImageVectors = 5;
constexpr int ImageChartManager = 6;
constexpr int ImageAutoCursor = 7;
constexpr int TrackingImageFirst = 8;

// The view's commands, in the order they are made.
enum class TViewerAction : uint8_t {
  PutChartUpright,
  HideChartBorder,
  ShowChartBorder,
  FindGPSPosition,
  SetGPSTrackingPosition,
  SetGPSPosition,
  ChartManager,
  ResetChartOrder,
  SendToBack,
  Zoom100,
  ClearDistance,
  DeleteDistancePoint,
  StopRoute,
  DeleteRoute,
  EditRoute,
  StartRoute,
  RouteOverview,
  NewRoute,
  DeleteRoutePoint,
  NavigateToRoutePoint,
  ChartDarker,
  ChartLighter,
  PanDown,
  PanLeft,
  PanRight,
  PanUp,
  Properties,
  AutoCursor,
  TrackingCentre,
  TrackingChartUp,
  TrackingCourseUp,
  TrackingHeadUp,
  TrackingLegUp,
  TrackingNone,
  TrackingNorthUp,
  TrackingPolar,
  Vectors,
  ZoomIn,
  Lock100,
  ZoomOut,
  DeleteWaypoint,
  EditWaypoint,
  NavigateToWaypoint,
  NewWaypoint,
  Count
};

class TFrameViewer final : public TFrameScaled {
  Q_OBJECT
 public:
  // AOwner: the widget the frame fills (nullptr: none yet). AName: the frame's name and settings
  // section; ACaption: its display name. ViewerMask, ViewerBit: the viewer's bit in the charts' use
  // masks (1 main view, 2 additional view). Env is borrowed and must outlive the frame.
  TFrameViewer(QWidget* AOwner, const QString& AName, const QString& ACaption, uint16_t ViewerMask, uint16_t ViewerBit,
               THarvex4NavEnv& Env);
  ~TFrameViewer() override;

  TNavViewerControl* Viewer() const { return FViewer; }
  THarvex4NavEnv& Env() const { return FEnv; }
  uint16_t ViewerBit() const { return FViewerBit; }
  const QString& Caption() const { return FCaption; }
  // The settings section of the view ("ViewerMain").
  QString Name() const { return objectName(); }
  QWidget* DockTop() const { return FDockTop; }
  QToolBar* ToolbarMain() const { return FToolbarMain; }
  QWidget* PanelToolbarCollapse() const { return FPanelToolbarCollapse; }
  QComboBox* ComboBoxCharts() const { return FComboBoxCharts; }
  QComboBox* ComboBoxChartCollections() const { return FComboBoxChartCollections; }
  TImageList* ImageListToolbar() const { return FImageListToolbar; }
  QMenu* PopupMenu() const { return FPopupMenu; }
  // Empties the right-click menu and fills it for what lies under the mouse now.
  void BuildPopupMenu();
  // The chart order: a chart cannot be in front and at the back at once, the newer wish wins.
  void BringChartToFront(IZRC2Chart* Chart);
  void SendChartToBack(IZRC2Chart* Chart);
  // Hides Chart in this view: the view's bit leaves the chart's use mask and the installed charts
  // apply the change to every view.
  void HideChart(IZRC2Chart* Chart);
  // The tracking point (fractions of the view) goes to the mouse position, and is kept.
  void SetTrackingPointAtMouse();
  QAction* Action(TViewerAction Which) const { return FActions[int(Which)]; }
  QAction* ActionChartDarker() const { return Action(TViewerAction::ChartDarker); }
  QAction* ActionChartLighter() const { return Action(TViewerAction::ChartLighter); }
  // The tracking mode's toolbar action (0..7).
  QAction* ActionTracking(int32_t Mode) const { return FActionTracking[Mode]; }
  QAction* ActionVectors() const { return Action(TViewerAction::Vectors); }
  QAction* ActionZoomIn() const { return Action(TViewerAction::ZoomIn); }
  QAction* ActionZoomOut() const { return Action(TViewerAction::ZoomOut); }
  QAction* ActionLock100() const { return Action(TViewerAction::Lock100); }
  QAction* ActionAutoCursor() const { return Action(TViewerAction::AutoCursor); }
  QAction* ActionChartManager() const { return Action(TViewerAction::ChartManager); }

  // Right click opens the view's menu; the key commands work. Both true after construction.
  bool PopupEnabled = true;
  bool KeysEnabled = true;
  int32_t ChartVisibility() const { return FChartVisibility; }
  bool CollapseHot() const { return FCollapseHot; }
  bool CollapsePressed() const { return FCollapsePressed; }

  // ---- Operations for the main window ----
  // Brings the chart combo and the viewer's charts in line with the use masks (UseMask) and the
  // masks applied so far (PrevUseMask); called from the installed charts' OnChartsChanged, which
  // fires before the applied masks catch up.
  void FillChartList(const TInstalledCharts& Charts);
  void FillChartCollectionList();
  // The boat's state changed: with a valid position, a view without a chart shows the first one.
  void GPSFixChanged();
  void UpdateActions();
  // Mouse mode 0 normal, 1 waypoint editing, 2 route editing, 3 distance calculation.
  void SetViewerMode(int32_t Mode);
  int32_t GetMouseMode() const;
  // Bits 1 add, 2 delete, 4 move points.
  int32_t GetRouteEditFlags() const;
  void SetRouteEditFlags(int32_t Flags);
  void ShowChartManager();
  void ShowProperties();
  void FindGPSPosition();
  void UpdateLanguage();
  void ApplyUnits();
  void UpdateGRIB();
  // Reads the view's settings once at start and writes them all back (DefaultVectors: the
  // vectors' default, on for the main view).
  void LoadSettings(bool DefaultVectors);
  // Restores the stored view or, without one that fits, shows the first chart at the boat.
  void LoadCalibration();
  // The user database came (read after the start): new waypoints go there from now on.
  void UserDatabaseArrived();

  // ---- View settings: getters ask the viewer; setters apply and write at once ----
  uint32_t GetAISFlags() const;
  uint32_t GetGPSFlags() const;
  uint32_t GetGRIBFlags() const;
  int32_t GetGRIBIsobarInterval() const;
  uint32_t GetRouteFlags() const;
  uint32_t GetRouteExtraFlags() const;
  uint32_t GetTideFlags() const;
  uint32_t GetWaypointFlags() const;
  double GetCursorScale() const;
  float GetDistanceCircles() const;
  int32_t GetDistanceCirclesCount() const;
  bool GetHighlightChartAtMouse() const;
  bool GetShowChartBounds() const;
  bool GetShowBearingLine() const;
  bool GetShowCompassNeedle() const;
  bool GetShowScaleBar() const;
  bool GetShowTrackActive() const;
  bool GetShowTrackNames() const;
  bool GetShowVisibleTracks() const;
  int32_t GetTrackPointInterval() const;
  int32_t GetTrackTimeInterval() const;
  // The flag that Space and the collapse button set ("ToolbarVisible"); the one owner of the
  // chart toolbar's visibility.
  bool GetToolbarVisible() const;

  void SetAISFlags(uint32_t Flags);
  void SetGPSFlags(uint32_t Flags);
  void SetGRIBFlags(uint32_t Flags);
  void SetGRIBIsobarInterval(int32_t Pascal);
  void SetRouteFlags(uint32_t Flags);
  void SetRouteExtraFlags(uint32_t Flags);
  void SetTideFlags(uint32_t Flags);
  void SetWaypointFlags(uint32_t Flags);
  void SetScaleInfo(const INavScaleInfo& Info);
  void SetCursorScale(float Value);
  // 0 (charts as drawn) .. 10 (charts faded to white); outside values are taken as the nearest.
  void SetChartVisibility(int32_t Value);
  void SetDistanceCirclesCount(int32_t Value);
  void SetDistanceCircles(float Metres);
  void SetHighlightChartAtMouse(bool Value);
  void SetShowChartBounds(bool Value);
  void SetShowBearingLine(bool Value);
  void SetShowCompassNeedle(bool Value);
  void SetShowScaleBar(bool Value);
  void SetShowTrackActive(bool Value);
  void SetShowTrackNames(bool Value);
  void SetShowVisibleTracks(bool Value);
  void SetToolbarVisible(bool Value);
  void SetTrackPointInterval(int32_t Seconds);
  void SetTrackTimeInterval(int32_t Seconds);
  // Modes 1, 3, 4, 5 and 7 keep the viewer's current mode: the user chooses none, chart up or
  // north up.
  void SetTrackingMode(int32_t Mode);
  void SetLockAt100(bool Value);
  void SetAutoCursor(bool Value);

  // The engine's callbacks (plain functions with the frame as Data); public for the engine's
  // registration and for tests that raise engine events directly.
  static void ViewerCallback(void* Data, const TNavViewerEvent& Event);
  static void ViewerNotify(void* Data, const TNavViewerEvent& Notify);
  static void ViewerUpdateCalibration(void* Data);

  // ---- Events (set by the main window; each with the frame as Sender) ----
  std::function<void(TFrameViewer* Sender, TNavViewerEvent& Event)> OnViewerEvent;
  std::function<void(TFrameViewer* Sender, const TNavViewerEvent& Notify)> OnNotify;
  std::function<void(TFrameViewer* Sender)> OnFrameViewerProperties;
  // Route nullptr with a Position: a new route there; a Route: edit it (Position nullptr).
  std::function<void(TFrameViewer* Sender, INavRoute* Route, const TGeoPoint* Position)> OnEditRoute;
  std::function<void(TFrameViewer* Sender)> OnChartsChanged;
  // Just before the waypoint is deleted from the view's menu, for windows that hold it.
  std::function<void(TFrameViewer* Sender, IWaypoint* Waypoint)> OnWaypointDeleting;
  std::function<void(TFrameViewer* Sender)> OnViewChanged;
  // Sender is the viewer control; Panel 3 the cursor position, 0 the chart.
  std::function<void(TNavViewerControl* Sender, uint8_t Panel)> OnStatusChanged;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildToolbar();
  QAction* NewAction(TViewerAction Which, QToolButton* Item, int ImageIndex, std::function<void()> Handler);
  void BuildActions();
  // What lies under the mouse now, taken when the menu opens: the menu's commands act on it.
  void TakeMouseTarget();
  // The object of the menu's commands, or nullptr when it left the view since the menu opened.
  IWaypoint* WaypointAtMouse() const;
  INavRoute* RouteAtMouse() const;
  INavRoutePoint* RoutePointAtMouse() const;
  bool RouteShown(const INavRoute* Route) const;
  void PutChartUpright();
  void SetChartBorderHidden(bool Hidden);
  void SetGPSPositionAtMouse();
  void ResetChartOrder();
  void ZoomTo100();
  void DeleteWaypointAtMouse();
  void EditWaypointAtMouse();
  void NewWaypointAtMouse();
  void ApplyThemeColors();
  void RefreshToolbarIcons();
  void RaiseViewerEvent(int32_t Code, void* Object);
  void RaiseViewChanged();
  // The cursor for the mouse over the view (Shift: the viewer's shift-state byte).
  void UpdateCursor(uint8_t Shift);
  void ViewerDblClick();
  // Ctrl+B is none of the view's: it is the main window's key that clears the measured distance,
  // and the chart bounds are switched in the view's properties only.
  void ViewerKeyDown(int Key, uint8_t Shift, bool& Handled);
  void ViewerMouseDown(uint8_t Button, uint8_t Shift);
  void ViewerMouseMove(uint8_t Shift);
  void ViewerMouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y);
  void ViewerMouseWheel(int32_t X, int32_t Y, int32_t WheelDelta);
  void ComboBoxChartsItemClick();
  void ComboBoxChartCollectionsItemClick();
  // Drops Combo's list down at the viewer's client point (10, 10).
  void DropDownAtViewer(QComboBox* Combo);
  void SelectFirstChart();
  // Some chart the user put in this view cannot be opened at this start (its drive not there, its
  // file unreadable for now).
  bool ChartsAwayAtThisStart() const;
  // The chart box shows the chart the view uses (its active chart) while no entry is chosen, as
  // after a start; the view itself stays as it is.
  void ShowChartInUse();
  void ResetBoatVectors();
  void PaintBoxToolbarCollapsePaint(QPainter& Canvas);
  static void NightScreenChanged(void* Data, INightScreen* Sender, int32_t Event);

  THarvex4NavEnv& FEnv;
  uint16_t FViewerBit = 0;
  QString FCaption;
  int32_t FChartVisibility = 0;
  bool FCollapseHot = false;
  bool FCollapsePressed = false;
  // Registered with the night screen, which rewrites them in place.
  TColor FDockColor = 0;
  TColor FCollapseColor = 0;
  INightScreen* FNight = nullptr;

  QWidget* FDockTop = nullptr;
  QToolBar* FToolbarMain = nullptr;
  QWidget* FPanelToolbarCollapse = nullptr;
  TPaintBoxEx* FPaintBoxToolbarCollapse = nullptr;
  QWidget* FPanelViewer = nullptr;
  TNavViewerControl* FViewer = nullptr;
  QComboBox* FComboBoxCharts = nullptr;
  QComboBox* FComboBoxChartCollections = nullptr;
  QToolButton* FToolButtonViewTracking = nullptr;
  QAction* FToolButtonChartSelect = nullptr;
  QAction* FToolButtonChartCollectionSelect = nullptr;
  QMenu* FPopupMenu = nullptr;
  TImageList* FImageListToolbar = nullptr;

  QAction* FActions[int(TViewerAction::Count)] = {};
  // The same actions by tracking mode (0..7).
  QAction* FActionTracking[8] = {};
  // Taken by TakeMouseTarget.
  struct TMouseTarget {
    IWaypoint* Waypoint = nullptr;
    INavRoute* Route = nullptr;
    INavRoutePoint* RoutePoint = nullptr;
    int32_t DistancePoint = -1;
  } FAtMouse;
  // Each action with its picture, so that night view can give it the converted one.
  std::vector<std::pair<QAction*, int>> FActionImages;
};
