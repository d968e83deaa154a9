#pragma once
// The route grid of the route tool window (and of the route information dialog): one row per
// point of a planned route in sailing order, 25 value columns after the delete column. The cell
// texts and colours are the frame's; the table model only hands them to the view. Owned by its
// parent; UI thread.

#include <core/KvFrameScaled.h>

#include <kvlib/graphics/KvColor.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class INavRoute;
class INavRoutePoint;
class IPolarDiagramList;
class ITideStation;
class INavRouter;
class QLabel;
class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QPoint;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableView;
class THarvex4NavEnv;
class TRouteGridModel;
struct TNavChange;

// Columns of the grid: 0 is the delete button, 1..25 the values.
constexpr int RouteColumnCount = 26;
enum TRouteColumn : int {
  RouteColDelete = 0,
  RouteColName,
  RouteColLatitude,
  RouteColLongitude,
  RouteColRadius,
  RouteColDTG,
  RouteColDTGTotal,
  RouteColCTS,
  RouteColWindDirection,
  RouteColWindSpeed,
  RouteColStreamDirection,
  RouteColStreamRate,
  RouteColPolar,
  RouteColSpeed,
  RouteColDepthLAT,
  RouteColDepth,
  RouteColUKC,
  RouteColTideHeight,
  RouteColTideStation,
  RouteColTideOffset,
  RouteColTideScale,
  RouteColFuel,
  RouteColFuelTotal,
  RouteColTTG,
  RouteColTTGTotal,
  RouteColETA
};

// Registry sections of the column records of the two uses of the grid.
inline const QString RouteColumnsKeyToolWindow = QStringLiteral("Desktop\\ToolWindowRoutes\\Columns");
inline const QString RouteColumnsKeyRouteInfo = QStringLiteral("Desktop\\RouteInfo\\Columns");

class TFrameRoutes : public TFrameScaled {
  Q_OBJECT
 public:
  // Fills Parent; Viewer is the chart view the grid invalidates (borrowed, may be nullptr).
  TFrameRoutes(QWidget* Parent, bool RouteInfoMode, QWidget* Viewer, THarvex4NavEnv* Env);
  ~TFrameRoutes() override;

  // Another route or none; a router the frame made for the old route is freed.
  void SetRoute(INavRoute* Route);
  INavRoute* Route() const { return FRoute; }
  INavRouter* Router() const { return FRouter; }
  bool OwnsRouter() const { return FOwnsRouter; }
  bool IsActiveRoute() const { return FIsActiveRoute; }

  void RepaintList();
  void RepaintGrid();
  void NavEnvEvent(TNavChange& Change);
  void SelectRoutePoint(INavRoutePoint* Point);
  // The grid's focus moved to Row: the environment is told, so the chart selects that point.
  void GridRowChanged(int Row);
  void FillList(INavRoutePoint* Point);
  void UpdateHeader();
  void Rebuild();
  // The route's plan was calculated again from outside (the GRIB files changed): the values and
  // the status panels' reasons follow it.
  void PlanRecalculated();
  void SetLanguageTexts();
  void LoadColumnSettings();

  // Row in grid order (sailing order); "" out of range.
  QString GetCellText(int Row, int Column) const;
  // "[ unit ]", or "" ("&nbsp;" with Html) for a column without a unit.
  QString ColumnUnitText(int Column, bool Html) const;
  QString ColumnCaption(int Column) const;
  // Colours ($00BBGGRR or system colours) the row and the cell text are drawn in.
  TColor RowColor(int Row) const;
  TColor CellTextColor(int Row, int Column) const;
  // The same for the cell's text as GetCellText gave it.
  TColor CellTextColor(int Row, int Column, const QString& Text) const;
  int RowCount() const { return static_cast<int>(FRows.size()); }
  INavRoutePoint* RowPoint(int Row) const;
  QString StatusText() const;
  // The text of status panel 0 to 3 (direction, WIND, STREAM, tide) with any reason it gives.
  QString PanelText(int Panel) const;
  // Columns 1..25 that the route's data sources leave to be shown, in the grid's display order.
  std::vector<int> ListedColumns() const;
  bool IsColumnListed(int Column) const;
  bool ColumnRightAligned(int Column) const;
  // Pixels on the screen (a hidden column: the width it shows with).
  int ColumnWidth(int Column) const;
  // The width a column starts with: its standard width, or more where its caption needs it.
  int DefaultColumnWidth(int Column) const;

  // The route overview page of Columns, one text per line; Width > 0 is the page width in pixels,
  // else the full width. Only the first part of a print carries the heading texts. Every text
  // from the data is escaped.
  QStringList BuildHtmlTable(const std::vector<int>& Columns, int Width) const;
  // The footer page of printed page NumPage of the part being printed.
  QStringList BuildHtmlFooter(int NumPage) const;
  // "Save route overview...": the export dialog, then the page into the export folder.
  void ExportRoute();
  // The saved page's file; "" (and the message shown) when it could not be written.
  QString SaveHtmlTable(const QString& Folder, const std::vector<int>& Columns);
  // "Print route overview...": the print dialog, then the parts on the chosen printer or PDF file.
  void PrintRoute();
  struct TPrintResult {
    int TooWideColumn = -1;  // nothing printed
    int Parts = 0;
    std::vector<int> PartPages;
    QStringList Footers;  // the footer text of every printed page, in order
  };
  // Columns on Printer (set up by the caller); a column that fits no part prints nothing.
  TPrintResult PrintRouteTo(QPrinter& Printer, const std::vector<int>& Columns);

  // Editing (tool window only). A column is editable when the Parts' list holds it and, with a
  // route, its data source is not none.
  bool IsColumnEditable(int Column) const;
  // The columns the user may ever edit, whatever their data sources.
  static bool InEditableList(int Column);
  // Typed text of a cell: "," or "." as the decimal point; a text that does not parse or lies
  // outside the column's range changes nothing. True when a value was set.
  bool SetCellText(int Row, int Column, const QString& Text);
  // Tells why Typed was refused, then opens the cell's editor again with it.
  void ReopenRefusedCell(int Row, int Column, const QString& Typed, const QString& Message);
  // The drop-down editors of the polar diagram and tide station columns: their items, the item
  // selected for Row's point (-1 none), and applying the item chosen when the list closes.
  QStringList ComboItems(int Column) const;
  int ComboCurrent(int Row, int Column) const;
  void ApplyComboCell(int Row, int Column, int Item);
  // The polar diagram column: "<no polar diagram>" and the planner's diagrams by name (the polar
  // folder read again first), item 0 unless the point's diagram is among them.
  QStringList PolarComboItems() const;
  int PolarComboCurrent(int Row) const;
  void ApplyPolarCell(int Row, int Item);
  // The height stations of the environment's tide station database by name (the tide station
  // list after "<no tide station>"), and the station of a point (nullptr: none or not found).
  std::vector<const ITideStation*> TideStationList() const;
  const ITideStation* TideStationOf(const INavRoutePoint* Point) const;
  // The tide panel of the status bar says so when no point of the route has a tide station.
  void UpdateTideStatus();
  // What the WIND panel tells after its source: why GRIB winds are not known (no wind field over
  // the route, or none for its time), the polar legs planned at engine speed for want of a wind,
  // the first leg its polar diagram gives no speed for. Empty when there is nothing to tell.
  QStringList WindReasons() const;
  // Copies the value of Column from Row's point to every other point.
  void CopyToAll(int Row, int Column);
  // The copy menu a right click on a value cell opens (outside route-info mode): the column's
  // caption and unit as its title, then the command that copies the cell to every other point.
  static bool IsCopyColumn(int Column);
  void ShowCopyMenu(const QPoint& ViewportPos);
  QMenu* CopyMenu() const { return FCopyMenu; }
  // The delete button of a row: a press and a release on the same row delete its point.
  void DeleteButtonPress(int Row);
  void DeleteButtonRelease(int Row);
  int PressedRow() const { return FPressedRow; }
  // The name box's text becomes the stored route's name.
  void RenameRoute(const QString& Name);
  // Leaving the name box empty: told, and the route's name is back in the box.
  void RouteNameDone();

  // Data sources and direction, as their menus set them (tool window with a route only).
  void SetWindSource(int32_t Source);
  void SetStreamSource(int32_t Source);
  void SetTideSource(int32_t Source);
  void SetDirectionNormal(bool Normal);
  void UpdateSourceMenus();
  QMenu* SourceMenu(int Panel) const { return FPanelMenus[Panel]; }
  // Column menu: one item per column that can be shown, by position, then "Restore defaults".
  void BuildColumnsMenu();
  QMenu* ColumnsMenu() const { return FColumnsMenu; }
  void ColumnMenuClick(int Column, bool Visible);
  void RestoreDefaultColumns();
  // Start time in local time (the environment's UTC offset); the day is kept within its month.
  QSpinBox* StartTimeItem(int Item) const { return FStartItems[Item]; }
  void ApplyStartTime();
  // After the route settings dialog closed with OK: rows, header, menus, status, chart, environment.
  void AfterRouteSettings();
  QMenu* OptionsMenu() const { return FOptionsMenu; }

  bool RouteInfoMode() const { return FRouteInfoMode; }
  const QString& ColumnsKey() const { return FColumnsKey; }
  QTableView* Grid() const { return FGrid; }

 private:
  struct TRow {
    int Index = 0;
    INavRoutePoint* Point = nullptr;
  };
  bool IsSelectedRow(int Row) const;
  bool IsPassed(const INavRoutePoint* Point) const;
  bool IsActivePoint(const INavRoutePoint* Point) const;
  double LegDistance(const INavRoutePoint* Point) const;
  double DistanceUpTo(const INavRoutePoint* Point) const;
  bool CourseToSteer(const INavRoutePoint* Point, double& Course) const;
  double LegFuel(const INavRoutePoint* Point) const;
  // The planner's polar diagrams (nullptr without a route), and the name a point's leg shows.
  const IPolarDiagramList* Polars() const;
  QString PolarText(const INavRoutePoint* Point) const;
  double FuelToEnd(const INavRoutePoint* Point) const;
  double TimeUpTo(const INavRoutePoint* Point) const;
  QString FuelText(int Row, double Fuel) const;
  void SaveColumnPositions();
  void UpdateStatus();
  void AfterEdit(bool Changed);
  void AfterSourceChange();
  void StartItemChanged(int Item);

  TRouteGridModel* FModel = nullptr;
  QTableView* FGrid = nullptr;
  bool FRefusingName = false;  // while the empty name's message is shown
  QLineEdit* FNameBox = nullptr;
  QLabel* FStatus = nullptr;
  QLabel* FPanels[4] = {};
  QMenu* FPanelMenus[4] = {};
  QMenu* FColumnsMenu = nullptr;
  QMenu* FOptionsMenu = nullptr;
  QMenu* FCopyMenu = nullptr;
  QPushButton* FOptionsButton = nullptr;
  QWidget* FStartBar = nullptr;
  QLabel* FStartLabel = nullptr;
  QSpinBox* FStartItems[5] = {};  // day, month, year, hour, minute
  bool FFillingStart = false;
  // Focus moves of a refill or of the chart's own choice, which the environment is not told.
  bool FQuietRowChange = false;
  THarvex4NavEnv* FEnv = nullptr;
  QWidget* FViewer = nullptr;
  INavRoute* FRoute = nullptr;
  INavRouter* FRouter = nullptr;
  bool FOwnsRouter = false;
  bool FIsActiveRoute = false;
  bool FRouteInfoMode = false;
  bool FLoadingColumns = false;
  bool FSettingName = false;
  int FPressedRow = -1;
  QString FColumnsKey;
  QString FRouteName;
  // The part being printed (1-based) of FPartCount; a saved page is part 1 of 1.
  int FCurrentPart = 1;
  int FPartCount = 1;
  int FTotalPages = 1;
  QDateTime FPrintTime;
  std::vector<TRow> FRows;
};
