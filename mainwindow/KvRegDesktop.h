#pragma once
// The layout store of windows, dockable panels, toolbars and tool windows: each is read from and
// written to its own key below the program's settings ("Desktop\ToolWindowRoutes", "Window"),
// with a set of flag bits choosing which values take part. Every read has a default, so a missing
// or partial layout gives the default layout; write failures are logged and cost only the layout.
//
// Dock sites are stored by name: dockable panels dock in "MultiDockLeft", "MultiDockRight",
// "DockTop" or "DockBottom", toolbars in "DockTop", "DockBottom", "DockLeft" or "DockRight";
// "<none>" while floating. Dock rows count the lines of an area from left to right or from top to
// bottom, dock positions the bars of one line from its start (panels of one row and position, as
// tabs are, come back one after the other). Positions and sizes are logical pixels on the virtual
// desktop. UI thread.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;
class TDockablePanel;

// Flag bits: what a load reads (and what it assumes otherwise) and a save writes.
constexpr uint32_t DesktopDockPos = 0x1;        // "DockPos", "DockRow"
constexpr uint32_t DesktopDockSize = 0x2;       // "DockHeight", "DockWidth"
constexpr uint32_t DesktopDockHeight = 0x4;
constexpr uint32_t DesktopDockWidth = 0x8;
constexpr uint32_t DesktopFloatPos = 0x10;      // "FloatLeft", "FloatTop"
constexpr uint32_t DesktopFloating = 0x20;      // "Floating"
constexpr uint32_t DesktopFloatingDefault = 0x40;
constexpr uint32_t DesktopFloatingForced = 0x80;  // floating when "Floating" is not read
constexpr uint32_t DesktopFloatSize = 0x100;    // "FloatHeight", "FloatWidth"
constexpr uint32_t DesktopFloatHeight = 0x200;
constexpr uint32_t DesktopFloatWidth = 0x400;
constexpr uint32_t DesktopVisible = 0x800;      // "Visible"
constexpr uint32_t DesktopVisibleDefault = 0x1000;
constexpr uint32_t DesktopVisibleForced = 0x2000;  // visible when "Visible" is not read
constexpr uint32_t DesktopWindowPos = 0x4000;   // "Left", "Top"
constexpr uint32_t DesktopWindowSize = 0x8000;  // "Height", "Width"
constexpr uint32_t DesktopWindowHeight = 0x10000;
constexpr uint32_t DesktopWindowWidth = 0x20000;
constexpr uint32_t DesktopWindowState = 0x40000;  // "State": 0 normal, 2 maximised

namespace KvRegDesktop {

// "DockSite" of a bar that floats.
inline constexpr const char* NoDockSite = "<none>";

// Position P of a bar H high and W wide, pulled back onto the desktop: (0, 0) means none and
// centres the bar on the work area; a bar wholly left of or above the desktop comes 20 pixels
// inside its left or top edge, one wholly right of or below it 20 pixels inside the other edge.
// Desktop is the bounding rectangle of every screen, whose origin may lie left of or above the
// primary screen's.
QPoint ClampToScreen(QPoint P, int H, int W, const QRect& WorkArea, const QRect& Desktop);
// The same on this computer's screens: the primary screen's work area, the virtual desktop.
QPoint ClampToScreen(QPoint P, int H, int W);

// The whole desktop's available area: the bounding rectangle of the union of the screens'
// available geometries ScreenAreas (each screen less its panels and docks), on the virtual
// desktop; 1024 x 768 at (0, 0) without any. Screens of different heights leave corners inside it
// that no screen shows: a window may reach into them, as window managers allow.
QRect DesktopAvailableArea(std::span<const QRect> ScreenAreas);
// The same on this computer's screens.
QRect DesktopAvailableArea();
// Where a window whose frame (the window manager's included) lies at Frame goes so that it lies
// inside Desktop: moved only as far as it lies off it, made smaller only where it is larger than
// Desktop, never below Minimum (frame included); a frame that cannot fit keeps its top left corner
// (the title bar) inside. A frame inside Desktop (and not below Minimum) stays as it is.
QRect FitFrameToDesktop(const QRect& Frame, const QSize& Minimum, const QRect& Desktop);

// Where a floating panel of Size may show without hiding what matters: inside Work, clear of
// Menus (the window's menu and toolbars, down to the chart) and of the middle quarter of the chart
// around Centre (where the boat sits while it is tracked), and clear of the Taken rectangles (other
// panels) when there is room. Current is where the panel is now (or would be): kept when it is
// such a place. Otherwise the panel goes to the right edge of Chart under the toolbars, below what
// is taken there, else to its left edge; without such a place, to the corner of the work area
// farthest from the centre.
// All rectangles in screen coordinates.
QPoint FreeFloatingPlace(const QRect& Current, const QRect& Work, const QRect& Menus, const QRect& Chart,
                         const QPoint& Centre, const std::vector<QRect>& Taken);

void LoadDockablePanel(TDockablePanel& Panel, const QString& Key, QMainWindow& Owner, uint32_t Flags);
void SaveDockablePanel(const TDockablePanel& Panel, const QString& Key, uint32_t Flags);
void LoadToolbar(QToolBar& Toolbar, const QString& Key, QMainWindow& Owner, uint32_t Flags);
void SaveToolbar(const QToolBar& Toolbar, const QString& Key, uint32_t Flags);
void LoadToolWindow(TDockablePanel& Window, const QString& Key, QMainWindow& Owner, uint32_t Flags);
void SaveToolWindow(const TDockablePanel& Window, const QString& Key, uint32_t Flags);

void LoadFormBounds(QWidget& Form, const QString& Key, uint32_t Flags, int DefaultLeft, int DefaultTop,
                    int DefaultWidth, int DefaultHeight);
void SaveFormBounds(const QWidget& Form, const QString& Key, uint32_t Flags);
// Writes only "State", as given (0 normal, 2 maximised).
void SaveWindowState(int32_t State, const QString& Key);

// Puts the docked panels and bars of Owner into the rows and positions they hold and gives docked
// panels their docked sizes. Loading docks each bar at the end
// of its site; this restores the order among them.
void ArrangeDockablePanels(QMainWindow& Owner, std::span<TDockablePanel* const> Panels);
void ArrangeToolbars(QMainWindow& Owner, std::span<QToolBar* const> Toolbars);

}  // namespace KvRegDesktop
