#pragma once
// A dockable panel of the main window: a QDockWidget that keeps the sizes the layout store reads
// and writes (client limits, docked and floating sizes, floating position, dock row and position)
// and tells its owner when its layout changed or the user closed it. Sizes are logical pixels;
// 0 means no limit or nothing set. Owned by the main window; UI thread.

#include <core/HandlerBoundary.h>

#include <QDockWidget>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QMainWindow;
class QTimer;

class TDockablePanel final : public THandlerBoundary<QDockWidget> {
  Q_OBJECT
 public:
  // Hidden, with Name as its object name; the owner adds it to one of its dock areas.
  TDockablePanel(const QString& Name, QMainWindow* Owner);

  // The user's moves and resizes come as a stream of events: the layout counts as changed once
  // they have stopped for this long.
  static constexpr int SettleTime = 300;  // milliseconds

  int MaxClientHeight = 0, MinClientHeight = 0, MaxClientWidth = 0, MinClientWidth = 0;
  int DockedHeight = 0, DockedWidth = 0;
  int FloatingHeight = 0, FloatingWidth = 0;
  // Top left of the floating panel on the desktop; (0, 0) is none (centred when it floats).
  QPoint FloatingPos;
  // The floating place is the sailor's (stored from an earlier run, or the panel was dragged):
  // the window keeps it, rather than looking for a place that hides nothing.
  bool UserPlaced = false;
  int DockRow = 0, DockPos = 0;
  // For a panel the window shows only at times (the route grid only while a route is edited):
  // whether the user wants it, which its stored layout keeps instead of whether it shows now.
  std::optional<bool> WantedVisible;

  // Whether any dock area takes the panel; one that none takes always floats.
  bool CanDock() const { return allowedAreas() != Qt::NoDockWidgetArea; }
  // The client limits onto the panel's widget (a limit of 0 lifts it).
  void ApplyClientLimits();
  // The panel's floating size and position onto it while it floats.
  void ApplyFloatingGeometry();
  // The client's smallest height and width as its own layout asks them.
  QSize OwnClientMinimum() const;

  // A move or resize that has not settled yet counts as done now.
  void FlushLayout();
  // Moves the floating panel for this showing only (its stored place stays).
  void MoveFloating(const QPoint& At);

  // The user pressed a grip of the panel's own (a panel without a title bar) at GlobalPos: the
  // panel follows the mouse while Handle holds the button, taken out of its dock once the mouse
  // has moved a drag distance.
  void StartMove(QWidget* Handle, const QPoint& GlobalPos);

  // The panel was moved or resized (once settled), docked, undocked or moved to another dock.
  std::function<void(TDockablePanel* Sender)> OnLayoutChanged;
  // The user closed the panel with its close button (not a hide by the program).
  std::function<void(TDockablePanel* Sender)> OnClose;
  // The panel shows floating (shown, or taken out of its dock other than by the mouse): the owner
  // may move it to a place where it hides nothing that matters. Unset: it only steps off a
  // floating panel showing at the same place.
  std::function<void(TDockablePanel* Sender)> OnPlaceFloating;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void LayoutChanged();
  // Shown floating exactly where another floating panel shows: moved down and right of it, for
  // this showing only (the stored position stays).
  void CascadeOffOthers();

  QTimer* FSettle = nullptr;
  // The grip being dragged, the press point and where the press lay inside the panel.
  QPointer<QWidget> FMoveHandle;
  QPoint FMoveStart, FMoveOffset;
  // Where CascadeOffOthers put the panel: being there is no move of the user's.
  std::optional<QPoint> FCascadedAt;
  // ApplyFloatingGeometry is moving it (to the stored place): no move of the user's either.
  bool FApplying = false;
};
