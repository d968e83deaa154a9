/*
 * Saves and restores a main window's desktop layout (dockable panels, toolbars, tool windows and
 * form bounds) through the Read/WriteDesktop* settings calls, one key per widget, reading or
 * writing each value only when its bit is set in Flags. Dock areas are stored by name through two
 * tables that map names to Qt areas. Docked order is stored as a row and a position, measured from
 * the live widget coordinates. Load functions put sizes, places, row and position into panel
 * fields or, for toolbars, into the dynamic properties DockRow, DockPos and FloatingPos.
 * ArrangeDockablePanels and ArrangeToolbars then rebuild each area in that stored order. Geometry
 * helpers clamp floating places to the screen, fit frames to the desktop and find a floating place
 * clear of the chart's middle.
 */
#include "KvRegDesktop.h"

#include "DesktopSettings.h"
#include "DockablePanel.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Pairs the name written under "DockSite" with the Qt area it stands for; Area is a plain int so
// that one type serves both the dock table and the toolbar table.
struct TSite {
  const char* Name;
  int Area;  // Qt::DockWidgetArea or Qt::ToolBarArea
};

// Panel side areas are named MultiDockLeft and MultiDockRight, while toolbar side areas are
// DockLeft and DockRight; DockTop and DockBottom appear in both tables, so a stored name only
// means something together with the table it is read through.
constexpr TSite PanelSites[] = {{"MultiDockLeft", Qt::LeftDockWidgetArea},
                                {"MultiDockRight", Qt::RightDockWidgetArea},
                                {"DockTop", Qt::TopDockWidgetArea},
                                {"DockBottom", Qt::BottomDockWidgetArea}};
constexpr TSite ToolbarSites[] = {{"DockTop", Qt::TopToolBarArea},
                                  {"DockBottom", Qt::BottomToolBarArea},
                                  {"DockLeft", Qt::LeftToolBarArea},
                                  {"DockRight", Qt::RightToolBarArea}};

// A linear search; an area missing from the table, such as 0 for no area, gives NoDockSite.
template <size_t N>
QString SiteName(const TSite (&Sites)[N], int Area) {
  for (const TSite& S : Sites)
    if (S.Area == Area) return QString::fromLatin1(S.Name);
  return QString::fromLatin1(KvRegDesktop::NoDockSite);
}

// The area named Name, or 0 when no area of the window has that name.
template <size_t N>
int SiteArea(const TSite (&Sites)[N], const QString& Name) {
  // Matching ignores case, so "docktop" and "DockTop" give the same area; 0 is also the value of
  // Qt::NoDockWidgetArea and Qt::NoToolBarArea, which callers treat as nothing to do.
  for (const TSite& S : Sites)
    if (Name.compare(QLatin1String(S.Name), Qt::CaseInsensitive) == 0) return S.Area;
  return 0;
}

// A stored size limited to a maximum above 0.
int Limited(int Value, int Maximum) { return Maximum > 0 && Maximum < Value ? Maximum : Value; }

// In left and right areas rows are told apart by x; in top and bottom areas by y.
bool Across(int Area) { return Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea; }
bool ToolbarAcross(int Area) { return Area == Qt::LeftToolBarArea || Area == Qt::RightToolBarArea; }

// Row and position of Bar among Bars (all shown in one area): rows are the distinct coordinates
// across the area (x in a side area, y in a top or bottom one), positions the order along a row.
template <class TBar>
QPoint RowAndPos(const TBar* Bar, const std::vector<const TBar*>& Bars, bool Side) {
  // Example: in a top area with bars at (0,0), (150,0) and (0,30), the bar at (150,0) is row 0,
  // position 1, and the one at (0,30) is row 1, position 0; bars with the same exact coordinate
  // share a row, since duplicates are removed before ranking.
  std::vector<int> Rows;
  for (const TBar* B : Bars) Rows.push_back(Side ? B->x() : B->y());
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  const int Across = Side ? Bar->x() : Bar->y();
  const int Along = Side ? Bar->y() : Bar->x();
  // lower_bound on the sorted unique list gives the rank of the bar's own coordinate, which is
  // present because both callers include Bar in Bars.
  const int Row = int(std::lower_bound(Rows.begin(), Rows.end(), Across) - Rows.begin());
  std::vector<int> Places;
  for (const TBar* B : Bars)
    if ((Side ? B->x() : B->y()) == Across) Places.push_back(Side ? B->y() : B->x());
  std::sort(Places.begin(), Places.end());
  Places.erase(std::unique(Places.begin(), Places.end()), Places.end());
  return {Row, int(std::lower_bound(Places.begin(), Places.end(), Along) - Places.begin())};
}

// Null when the bar's parent is not a QMainWindow; every caller then falls back to stored values
// or NoDockSite.
QMainWindow* OwnerOf(const QWidget& Bar) { return qobject_cast<QMainWindow*>(Bar.parentWidget()); }

// The panel's dock row (x) and position (y) as it lies now; the stored ones while it floats or
// is hidden (it comes back where it was).
QPoint PanelRowAndPos(const TDockablePanel& Panel) {
  const QMainWindow* Owner = OwnerOf(Panel);
  // A floating or hidden panel has no place in the layout to measure, so the values last loaded or
  // set are returned.
  if (!Owner || Panel.isFloating() || Panel.isHidden()) return {Panel.DockRow, Panel.DockPos};
  // dockWidgetArea takes a non-const pointer, hence the cast; the call only reads.
  const Qt::DockWidgetArea Area = Owner->dockWidgetArea(const_cast<TDockablePanel*>(&Panel));
  std::vector<const TDockablePanel*> Bars;
  // Only direct children that are docked, shown and in the same area count, so hidden panels take
  // up no row or position index.
  for (const TDockablePanel* P : Owner->findChildren<TDockablePanel*>(Qt::FindDirectChildrenOnly))
    if (!P->isFloating() && !P->isHidden() && Owner->dockWidgetArea(const_cast<TDockablePanel*>(P)) == Area)
      Bars.push_back(P);
  return RowAndPos(&Panel, Bars, Across(Area));
}

QPoint ToolbarRowAndPos(const QToolBar& Toolbar) {
  const QMainWindow* Owner = OwnerOf(Toolbar);
  // A property never set reads as 0 through toInt, which gives row 0, position 0.
  if (!Owner || Toolbar.isFloating() || Toolbar.isHidden())
    return {Toolbar.property("DockRow").toInt(), Toolbar.property("DockPos").toInt()};
  const Qt::ToolBarArea Area = Owner->toolBarArea(const_cast<QToolBar*>(&Toolbar));
  std::vector<const QToolBar*> Bars;
  for (const QToolBar* T : Owner->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
    if (!T->isFloating() && !T->isHidden() && Owner->toolBarArea(const_cast<QToolBar*>(T)) == Area) Bars.push_back(T);
  return RowAndPos(&Toolbar, Bars, ToolbarAcross(Area));
}

// Unlike the row and position, a hidden but docked panel still reports its area name; only a
// floating panel, or one with no main window, reports NoDockSite.
QString PanelSite(const TDockablePanel& Panel) {
  const QMainWindow* Owner = OwnerOf(Panel);
  if (!Owner || Panel.isFloating()) return QString::fromLatin1(KvRegDesktop::NoDockSite);
  return SiteName(PanelSites, Owner->dockWidgetArea(const_cast<TDockablePanel*>(&Panel)));
}

QString ToolbarSite(const QToolBar& Toolbar) {
  const QMainWindow* Owner = OwnerOf(Toolbar);
  if (!Owner || Toolbar.isFloating()) return QString::fromLatin1(KvRegDesktop::NoDockSite);
  return SiteName(ToolbarSites, Owner->toolBarArea(const_cast<QToolBar*>(&Toolbar)));
}

// With DesktopVisible the stored "Visible" is read, defaulting to the DesktopVisibleDefault bit;
// without it the DesktopVisibleForced bit alone decides, so with neither flag the result is false.
bool ReadVisible(const QString& Key, uint32_t Flags) {
  return Flags & DesktopVisible ? ReadDesktopBool(Key, "Visible", Flags & DesktopVisibleDefault)
                                : (Flags & DesktopVisibleForced) != 0;
}

// Same scheme as ReadVisible, using the floating bits.
bool ReadFloating(const QString& Key, uint32_t Flags) {
  return Flags & DesktopFloating ? ReadDesktopBool(Key, "Floating", Flags & DesktopFloatingDefault)
                                 : (Flags & DesktopFloatingForced) != 0;
}

// Without DesktopFloatPos the point is null, which ClampToScreen turns into a place centred in the
// work area for an H by W window.
QPoint ReadFloatPos(const QString& Key, uint32_t Flags, int H, int W) {
  const QPoint P = Flags & DesktopFloatPos ? QPoint(ReadDesktopInteger(Key, "FloatLeft", 0), ReadDesktopInteger(Key, "FloatTop", 0))
                                           : QPoint();
  return KvRegDesktop::ClampToScreen(P, H, W);
}

void WriteFloatPos(const QString& Key, uint32_t Flags, QPoint P) {
  if (!(Flags & DesktopFloatPos)) return;
  WriteDesktopInteger(Key, "FloatLeft", P.x());
  WriteDesktopInteger(Key, "FloatTop", P.y());
}

// Row travels in x and position in y, as RowAndPos returns them, so "DockRow" is written from x.
void WriteDockPos(const QString& Key, uint32_t Flags, QPoint RowPos) {
  if (!(Flags & DesktopDockPos)) return;
  WriteDesktopInteger(Key, "DockPos", RowPos.y());
  WriteDesktopInteger(Key, "DockRow", RowPos.x());
}

// The floating size a panel has or will have: its own preferred size where none is set.
QSize FloatingSize(const TDockablePanel& Panel) {
  const QSize Hint = Panel.sizeHint();
  return {Panel.FloatingWidth > 0 ? Panel.FloatingWidth : Hint.width(),
          Panel.FloatingHeight > 0 ? Panel.FloatingHeight : Hint.height()};
}

// "DockSite" of a bar that does not float, with its current site as default; the area it names,
// or 0 when it names none.
template <size_t N>
int ReadSite(const QString& Key, const TSite (&Sites)[N], const QString& Current) {
  // Current is the default, so when "DockSite" is missing the bar stays in the area it is in.
  return SiteArea(Sites, ReadDesktopString(Key, "DockSite", Current));
}

// The rest of a panel's or tool window's load: its dock row and position, its dock site when it
// does not float (one that may dock nowhere always floats), then floating, geometry, visibility.
void Place(TDockablePanel& Panel, const QString& Key, QMainWindow& Owner, uint32_t Flags, bool Floating, bool Visible) {
  // Visibility is set last, after the site, the floating state and the floating geometry, so a
  // panel is shown only once all three are applied.
  if (Panel.CanDock()) {
    if (Flags & DesktopDockPos) {
      Panel.DockPos = ReadDesktopInteger(Key, "DockPos", Panel.DockPos);
      Panel.DockRow = ReadDesktopInteger(Key, "DockRow", Panel.DockRow);
    }
    if (!Floating) {
      // An unknown name or NoDockSite gives 0, and an area the panel does not allow is skipped; in
      // both cases the panel keeps its present area.
      const int Area = ReadSite(Key, PanelSites, SiteName(PanelSites, Owner.dockWidgetArea(&Panel)));
      if (Area && Panel.isAreaAllowed(Qt::DockWidgetArea(Area))) Owner.addDockWidget(Qt::DockWidgetArea(Area), &Panel);
    }
  } else {
    // A panel that cannot dock ignores the stored or forced floating value and always floats.
    Floating = true;
  }
  Panel.setFloating(Floating);
  Panel.ApplyFloatingGeometry();
  Panel.setVisible(Visible);
}

}  // namespace

namespace KvRegDesktop {

// A null P means no stored place, and the window is centred in WorkArea: a 400 by 300 window in
// (0,0,1920,1040) goes to (760,370). A stored (0,0) is null too and is centred the same way.
QPoint ClampToScreen(QPoint P, int H, int W, const QRect& WorkArea, const QRect& Desktop) {
  QPoint R = P;
  if (P.isNull()) {
    // Truncation toward zero, as the stored layouts of earlier versions were made.
    R.setX(WorkArea.x() + (WorkArea.width() - W) / 2);
    R.setY(WorkArea.y() + (WorkArea.height() - H) / 2);
  }
  // Only a window lying wholly off the desktop is moved, to 20 pixels inside the edge it crossed;
  // with Desktop (0,0,1920,1080), W 400 and x 2000, x becomes 1920 − 400 − 20 = 1500. A window
  // only partly off stays where it is.
  const int Right = Desktop.x() + Desktop.width(), Bottom = Desktop.y() + Desktop.height();
  if (W + R.x() < Desktop.x())
    R.setX(Desktop.x() + 20);
  else if (Right < R.x())
    R.setX(Right - W - 20);
  if (H + R.y() < Desktop.y())
    R.setY(Desktop.y() + 20);
  else if (Bottom < R.y())
    R.setY(Bottom - H - 20);
  return R;
}

// Tries, in order: Current's own place if it is clear of everything; a strict pass and then a
// loose pass, each down the right column and then the left; last, a work-area corner. The first
// clear rectangle found wins.
QPoint FreeFloatingPlace(const QRect& Current, const QRect& Work, const QRect& Menus, const QRect& Chart,
                         const QPoint& Centre, const std::vector<QRect>& Taken) {
  constexpr int Gap = 8;
  const QSize Size = Current.size();
  // Not only the boat's own pixel: the middle quarter of the chart around it, where its vectors,
  // the next route point and what lies just ahead are drawn.
  const int HalfW = std::max(60, Chart.width() / 8), HalfH = std::max(60, Chart.height() / 8);
  const QRect Middle(Centre.x() - HalfW, Centre.y() - HalfH, 2 * HalfW + 1, 2 * HalfH + 1);
  // Strict: clear of every Taken rectangle too; loose: of the work area's edges, the middle and
  // the menus only.
  const auto Clear = [&](const QRect& R, bool AllTaken) {
    if (!Work.contains(R) || R.intersects(Middle) || R.intersects(Menus)) return false;
    return !AllTaken || std::none_of(Taken.begin(), Taken.end(), [&](const QRect& T) { return T.intersects(R); });
  };
  if (Clear(Current, true)) return Current.topLeft();
  // The columns follow the part of the chart inside the work area, or the whole work area when the
  // chart lies outside it.
  const QRect Area = Chart.intersected(Work).isEmpty() ? Work : Chart.intersected(Work);
  // QRect::bottom() is inclusive, hence the +1 before the gap below the menus.
  const int Top = std::max(Menus.bottom() + 1, Work.top()) + Gap;
  // Right column first: Area.right() 1599 and a width of 300 give X = 1292, leaving an 8-pixel gap
  // at the right edge.
  const int Columns[] = {Area.right() + 1 - Size.width() - Gap, Area.left() + Gap};
  for (const bool AllTaken : {true, false})
    for (const int X : Columns) {
      // Down the column: past the centre, past what is taken; bounded by the work area's height.
      for (int Y = Top; Y + Size.height() <= Work.bottom() + 1;) {
        const QRect R(QPoint(X, Y), Size);
        if (Clear(R, AllTaken)) return R.topLeft();
        int Next = Y + Gap;
        // Jumps straight past the middle, and in the strict pass past each overlapping taken
        // rectangle, instead of stepping 8 pixels; Next is always at least Y + Gap, so the loop
        // ends.
        if (R.intersects(Middle)) Next = std::max(Next, Middle.bottom() + 1 + Gap);
        for (const QRect& T : Taken)
          if (AllTaken && T.intersects(R)) Next = std::max(Next, T.bottom() + 1 + Gap);
        Y = Next;
      }
    }
  // No room clear of everything: the work area's corner farthest from the centre, under the menus.
  const int X = Centre.x() < Work.center().x() ? Work.right() + 1 - Size.width() : Work.left();
  const int Y = Centre.y() < Work.center().y() ? Work.bottom() + 1 - Size.height() : std::max(Top, Work.top());
  return {X, Y};
}

// The union is the bounding box of all screens, gaps between them included; with no screens, or
// only empty ones, 1024 by 768 at the origin is returned.
QRect DesktopAvailableArea(std::span<const QRect> ScreenAreas) {
  QRect Area;
  for (const QRect& Screen : ScreenAreas) Area = Area.united(Screen);
  return Area.isEmpty() ? QRect(0, 0, 1024, 768) : Area;
}

QRect DesktopAvailableArea() {
  std::vector<QRect> Areas;
  for (const QScreen* Screen : QGuiApplication::screens()) Areas.push_back(Screen->availableGeometry());
  return DesktopAvailableArea(Areas);
}

QRect FitFrameToDesktop(const QRect& Frame, const QSize& Minimum, const QRect& Desktop) {
  // The size is capped to the desktop and then raised to Minimum, so Minimum wins and the frame
  // can end up larger than the desktop.
  const QSize Size = Frame.size().boundedTo(Desktop.size()).expandedTo(Minimum);
  // The title bar first: where the frame cannot fit, its top left stays on the desktop.
  const int X = std::max(std::min(Frame.x(), Desktop.x() + Desktop.width() - Size.width()), Desktop.x());
  const int Y = std::max(std::min(Frame.y(), Desktop.y() + Desktop.height() - Size.height()), Desktop.y());
  return {QPoint(X, Y), Size};
}

// Only the primary screen is used; with no screen, P comes back unchanged, even when it is null.
QPoint ClampToScreen(QPoint P, int H, int W) {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (!Screen) return P;
  return ClampToScreen(P, H, W, Screen->availableGeometry(), Screen->virtualGeometry());
}

// The floating size is read before the position, because ReadFloatPos centres and clamps by that
// size.
void LoadDockablePanel(TDockablePanel& Panel, const QString& Key, QMainWindow& Owner, uint32_t Flags) {
  const bool Visible = ReadVisible(Key, Flags);
  const bool Floating = ReadFloating(Key, Flags);
  if (Flags & (DesktopFloatHeight | DesktopFloatSize))
    Panel.FloatingHeight = Limited(ReadDesktopInteger(Key, "FloatHeight", Panel.FloatingHeight), Panel.MaxClientHeight);
  if (Flags & (DesktopFloatWidth | DesktopFloatSize))
    Panel.FloatingWidth = Limited(ReadDesktopInteger(Key, "FloatWidth", Panel.FloatingWidth), Panel.MaxClientWidth);
  const QSize Size = FloatingSize(Panel);
  Panel.FloatingPos = ReadFloatPos(Key, Flags, Size.height(), Size.width());
  // UserPlaced is true only for a stored position other than (0,0), which matches
  // SaveDockablePanel writing (0,0) for a place the user did not choose.
  Panel.UserPlaced = (Flags & DesktopFloatPos) && (ReadDesktopInteger(Key, "FloatLeft", 0) != 0 ||
                                                   ReadDesktopInteger(Key, "FloatTop", 0) != 0);
  if (Panel.CanDock()) {
    // Docked sizes default to the panel's MinClient value when it is above 0, else to its own
    // client minimum, and are capped by the MaxClient values.
    const QSize Own = Panel.OwnClientMinimum();
    if (Flags & (DesktopDockHeight | DesktopDockSize))
      Panel.DockedHeight = Limited(
          ReadDesktopInteger(Key, "DockHeight", Panel.MinClientHeight > 0 ? Panel.MinClientHeight : Own.height()),
          Panel.MaxClientHeight);
    if (Flags & (DesktopDockWidth | DesktopDockSize))
      Panel.DockedWidth = Limited(
          ReadDesktopInteger(Key, "DockWidth", Panel.MinClientWidth > 0 ? Panel.MinClientWidth : Own.width()),
          Panel.MaxClientWidth);
  }
  Place(Panel, Key, Owner, Flags, Floating, Visible);
}

void SaveDockablePanel(const TDockablePanel& Panel, const QString& Key, uint32_t Flags) {
  // WantedVisible, when set, wins over whether the panel is hidden at this moment.
  if (Flags & DesktopVisible) WriteDesktopBool(Key, "Visible", Panel.WantedVisible.value_or(!Panel.isHidden()));
  if (Flags & DesktopFloating) WriteDesktopBool(Key, "Floating", Panel.isFloating());
  // A panel floating on screen has the size it shows; others keep the one they last floated at.
  const bool Shown = Panel.isFloating() && !Panel.isHidden();
  if (Flags & (DesktopFloatHeight | DesktopFloatSize))
    WriteDesktopInteger(Key, "FloatHeight", Shown ? Panel.height() : Panel.FloatingHeight);
  if (Flags & (DesktopFloatWidth | DesktopFloatSize))
    WriteDesktopInteger(Key, "FloatWidth", Shown ? Panel.width() : Panel.FloatingWidth);
  // A place the layout chose (centred, or clear of the chart) is none of the sailor's: the next
  // start chooses again for the screen it has then.
  WriteFloatPos(Key, Flags, Panel.UserPlaced ? Panel.FloatingPos : QPoint());
  if (!Panel.CanDock()) return;
  if (Flags & (DesktopDockHeight | DesktopDockSize)) WriteDesktopInteger(Key, "DockHeight", Panel.DockedHeight);
  if (Flags & (DesktopDockWidth | DesktopDockSize)) WriteDesktopInteger(Key, "DockWidth", Panel.DockedWidth);
  // Row and position are measured from the live layout unless the panel floats or is hidden; the
  // site is written whenever the panel can dock.
  WriteDockPos(Key, Flags, PanelRowAndPos(Panel));
  WriteDesktopString(Key, "DockSite", PanelSite(Panel));
}

void LoadToolbar(QToolBar& Toolbar, const QString& Key, QMainWindow& Owner, uint32_t Flags) {
  const bool Visible = ReadVisible(Key, Flags);
  const bool Floating = ReadFloating(Key, Flags);
  // No floating size is stored for a toolbar, so its size hint is used to centre and clamp the
  // floating position.
  const QSize Size = Toolbar.sizeHint();
  Toolbar.setProperty("FloatingPos", ReadFloatPos(Key, Flags, Size.height(), Size.width()));
  if (Flags & DesktopDockPos) {
    Toolbar.setProperty("DockPos", ReadDesktopInteger(Key, "DockPos", Toolbar.property("DockPos").toInt()));
    Toolbar.setProperty("DockRow", ReadDesktopInteger(Key, "DockRow", Toolbar.property("DockRow").toInt()));
  }
  // Qt floats a toolbar only when the user drags it out: one left floating comes back docked at
  // its last site.
  if (!Floating && Toolbar.isMovable()) {
    // A toolbar that cannot be moved keeps the area it was built in; for a movable one, the
    // current site is the default when the key is missing.
    const int Area = ReadSite(Key, ToolbarSites, SiteName(ToolbarSites, Owner.toolBarArea(&Toolbar)));
    if (Area && Toolbar.isAreaAllowed(Qt::ToolBarArea(Area))) Owner.addToolBar(Qt::ToolBarArea(Area), &Toolbar);
  }
  // The stored floating value only decides whether to re-dock; the toolbar is never set floating
  // here.
  Toolbar.setVisible(Visible);
}

void SaveToolbar(const QToolBar& Toolbar, const QString& Key, uint32_t Flags) {
  if (Flags & DesktopVisible) WriteDesktopBool(Key, "Visible", !Toolbar.isHidden());
  if (Flags & DesktopFloating) WriteDesktopBool(Key, "Floating", Toolbar.isFloating());
  // The width is written whether or not the toolbar floats.
  if (Flags & (DesktopFloatWidth | DesktopFloatSize)) WriteDesktopInteger(Key, "FloatWidth", Toolbar.width());
  // A floating toolbar saves where it is now; a docked one saves the "FloatingPos" property from
  // the last load.
  WriteFloatPos(Key, Flags, Toolbar.isFloating() ? Toolbar.pos() : Toolbar.property("FloatingPos").toPoint());
  if (!Toolbar.isMovable()) return;
  WriteDockPos(Key, Flags, ToolbarRowAndPos(Toolbar));
  WriteDesktopString(Key, "DockSite", ToolbarSite(Toolbar));
}

// Only the floating width is read, and only for a window that will float; no height, docked size
// or UserPlaced is restored for a tool window.
void LoadToolWindow(TDockablePanel& Window, const QString& Key, QMainWindow& Owner, uint32_t Flags) {
  const bool Visible = ReadVisible(Key, Flags);
  const bool Floating = ReadFloating(Key, Flags);
  if (Floating) Window.FloatingWidth = ReadDesktopInteger(Key, "FloatWidth", Window.FloatingWidth);
  const QSize Size = FloatingSize(Window);
  Window.FloatingPos = ReadFloatPos(Key, Flags, Size.height(), Size.width());
  Place(Window, Key, Owner, Flags, Floating, Visible);
}

void SaveToolWindow(const TDockablePanel& Window, const QString& Key, uint32_t Flags) {
  if (Flags & DesktopVisible) WriteDesktopBool(Key, "Visible", !Window.isHidden());
  if (Flags & DesktopFloating) WriteDesktopBool(Key, "Floating", Window.isFloating());
  if (Flags & (DesktopFloatWidth | DesktopFloatSize))
    WriteDesktopInteger(Key, "FloatWidth", Window.isFloating() ? Window.width() : Window.FloatingWidth);
  // Unlike SaveDockablePanel, FloatingPos is written as it stands, whoever chose it.
  WriteFloatPos(Key, Flags, Window.FloatingPos);
  if (!Window.CanDock()) return;
  WriteDockPos(Key, Flags, PanelRowAndPos(Window));
  WriteDesktopString(Key, "DockSite", PanelSite(Window));
}

void LoadFormBounds(QWidget& Form, const QString& Key, uint32_t Flags, int DefaultLeft, int DefaultTop,
                    int DefaultWidth, int DefaultHeight) {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  // Without a primary screen, the work area is taken as 1024 by 768.
  const QRect Work = Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);
  int Height = Flags & (DesktopWindowHeight | DesktopWindowSize) ? ReadDesktopInteger(Key, "Height", DefaultHeight)
                                                                 : Form.height();
  // A stored 0 means the work area less 100 pixels: a 1920 by 1040 work area gives 940 high here
  // and 1820 wide below.
  if (Height == 0) Height = Work.height() - 100;
  int Width = Flags & (DesktopWindowWidth | DesktopWindowSize) ? ReadDesktopInteger(Key, "Width", DefaultWidth)
                                                               : Form.width();
  if (Width == 0) Width = Work.width() - 100;
  const QPoint P = Flags & DesktopWindowPos
                       ? QPoint(ReadDesktopInteger(Key, "Left", DefaultLeft), ReadDesktopInteger(Key, "Top", DefaultTop))
                       : QPoint();
  // Resizing before the move lets ClampToScreen centre and clamp with the final size.
  Form.resize(Width, Height);
  Form.move(ClampToScreen(P, Height, Width));
  // Only 2 maximizes; any other value clears the maximized bit, and the other state bits are kept.
  const int State = Flags & DesktopWindowState ? ReadDesktopInteger(Key, "State", 0) : 0;
  const Qt::WindowStates Others = Form.windowState() & ~Qt::WindowMaximized;
  Form.setWindowState(State == 2 ? Others | Qt::WindowMaximized : Others);
}

void SaveFormBounds(const QWidget& Form, const QString& Key, uint32_t Flags) {
  if (Flags & (DesktopWindowHeight | DesktopWindowSize)) WriteDesktopInteger(Key, "Height", Form.height());
  if (Flags & (DesktopWindowWidth | DesktopWindowSize)) WriteDesktopInteger(Key, "Width", Form.width());
  if (Flags & DesktopWindowPos) {
    WriteDesktopInteger(Key, "Left", Form.x());
    WriteDesktopInteger(Key, "Top", Form.y());
  }
  // Only maximized (2) or not (0) is stored; a minimized or full-screen window saves 0.
  if (Flags & DesktopWindowState) WriteDesktopInteger(Key, "State", Form.isMaximized() ? 2 : 0);
}

// State is written as given, with no mapping to 0 or 2.
void SaveWindowState(int32_t State, const QString& Key) { WriteDesktopInteger(Key, "State", State); }

// Floating panels and panels that cannot dock are left alone; the rest are grouped by their
// present area, removed and added back in DockRow, then DockPos, order.
void ArrangeDockablePanels(QMainWindow& Owner, std::span<TDockablePanel* const> Panels) {
  std::map<int, std::vector<TDockablePanel*>> Areas;
  for (TDockablePanel* P : Panels)
    if (!P->isFloating() && P->CanDock()) Areas[Owner.dockWidgetArea(P)].push_back(P);
  for (auto& [Area, List] : Areas) {
    // A panel outside the owner's layout reports no area and is skipped.
    if (Area == Qt::NoDockWidgetArea) continue;
    // stable_sort keeps the caller's order among panels with equal row and position.
    std::stable_sort(List.begin(), List.end(), [](const TDockablePanel* A, const TDockablePanel* B) {
      return A->DockRow != B->DockRow ? A->DockRow < B->DockRow : A->DockPos < B->DockPos;
    });
    // Shown is recorded before removal because removeDockWidget hides the panel; it is put back
    // after the re-adding.
    std::vector<bool> Shown;
    for (TDockablePanel* P : List) {
      Shown.push_back(!P->isHidden());
      Owner.removeDockWidget(P);
    }
    // In a side area rows lie side by side, so rows are added horizontally and the panels of one
    // row are split vertically; top and bottom areas are the other way round.
    const Qt::Orientation Row = Across(Area) ? Qt::Horizontal : Qt::Vertical;
    const Qt::Orientation Along = Across(Area) ? Qt::Vertical : Qt::Horizontal;
    const TDockablePanel* Previous = nullptr;
    for (TDockablePanel* P : List) {
      // A panel in the same row as the previous one is split off that panel; the first panel of a
      // new row is added to the area.
      if (Previous && Previous->DockRow == P->DockRow)
        Owner.splitDockWidget(const_cast<TDockablePanel*>(Previous), P, Along);
      else
        Owner.addDockWidget(Qt::DockWidgetArea(Area), P, Row);
      Previous = P;
    }
    QList<QDockWidget*> Docks;
    QList<int> Widths, Heights;
    for (size_t I = 0; I < List.size(); ++I) {
      List[I]->setVisible(Shown[I]);
      if (!Shown[I]) continue;
      Docks << List[I];
      Widths << List[I]->DockedWidth;
      Heights << List[I]->DockedHeight;
    }
    // A size of 0 is none: the panel keeps what the layout gives it.
    QList<QDockWidget*> Sized;
    QList<int> Sizes;
    // The size applied is the one across the area: widths for left and right, heights for top and
    // bottom. Only shown panels with a size above 0 are resized.
    const QList<int>& Wanted = Row == Qt::Horizontal ? Widths : Heights;
    for (qsizetype I = 0; I < Docks.size(); ++I)
      if (Wanted[I] > 0) {
        Sized << Docks[I];
        Sizes << Wanted[I];
      }
    if (!Sized.isEmpty()) Owner.resizeDocks(Sized, Sizes, Row);
  }
}

// Same regrouping for toolbars, sorted by DockRow then DockPos; a toolbar break is added whenever
// the row changes.
void ArrangeToolbars(QMainWindow& Owner, std::span<QToolBar* const> Toolbars) {
  std::map<int, std::vector<QToolBar*>> Areas;
  for (QToolBar* T : Toolbars)
    if (!T->isFloating()) Areas[Owner.toolBarArea(T)].push_back(T);
  for (auto& [Area, List] : Areas) {
    if (Area == Qt::NoToolBarArea) continue;
    auto Key = [](const QToolBar* T) { return std::pair(T->property("DockRow").toInt(), T->property("DockPos").toInt()); };
    std::stable_sort(List.begin(), List.end(), [&Key](const QToolBar* A, const QToolBar* B) { return Key(A) < Key(B); });
    std::vector<bool> Shown;
    for (QToolBar* T : List) {
      // removeToolBar also hides the toolbar, hence Shown is taken first.
      Shown.push_back(!T->isHidden());
      Owner.removeToolBar(T);
    }
    // List is never empty, since a map entry is only made by push_back.
    int Row = Key(List.front()).first;
    for (size_t I = 0; I < List.size(); ++I) {
      if (Key(List[I]).first != Row) {
        Owner.addToolBarBreak(Qt::ToolBarArea(Area));
        Row = Key(List[I]).first;
      }
      Owner.addToolBar(Qt::ToolBarArea(Area), List[I]);
      List[I]->setVisible(Shown[I]);
    }
  }
}

}  // namespace KvRegDesktop
