#include "DockablePanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>

TDockablePanel::TDockablePanel(const QString& Name, QMainWindow* Owner) : THandlerBoundary(Owner) {
  setObjectName(Name);
  hide();
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(SettleTime);
  connect(FSettle, &QTimer::timeout, this, &TDockablePanel::LayoutChanged);
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool Floating) {
    if (!Floating) {
      LayoutChanged();
      return;
    }
    // A panel taken out of its dock floats at its floating size, not at the size the dock gave it
    // (which may be the whole height of the window).
    const QSize Hint = sizeHint();
    const QSize Size(FloatingWidth > 0 ? FloatingWidth : Hint.width(), FloatingHeight > 0 ? FloatingHeight : Hint.height());
    // Unless whoever floated it gives it a size of its own meanwhile.
    const QSize Docked = size();
    // A panel the mouse drags out goes where the mouse takes it; one floated by a click is placed.
    const bool Dragged = FMoveHandle || QApplication::mouseButtons() != Qt::NoButton;
    if (Dragged) UserPlaced = true;
    QTimer::singleShot(0, this, [this, Size, Docked, Dragged] {
      if (isFloating() && size() == Docked) resize(Size);
      if (isFloating() && !Dragged && OnPlaceFloating) OnPlaceFloating(this);
      LayoutChanged();
    });
  });
  connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea) { LayoutChanged(); });
}

void TDockablePanel::ApplyClientLimits() {
  QWidget* Client = widget();
  if (!Client) return;
  if (MinClientHeight > 0) Client->setMinimumHeight(MinClientHeight);
  if (MinClientWidth > 0) Client->setMinimumWidth(MinClientWidth);
  Client->setMaximumHeight(MaxClientHeight > 0 ? MaxClientHeight : QWIDGETSIZE_MAX);
  Client->setMaximumWidth(MaxClientWidth > 0 ? MaxClientWidth : QWIDGETSIZE_MAX);
}

void TDockablePanel::ApplyFloatingGeometry() {
  if (!isFloating()) return;
  const QSize Hint = sizeHint();
  FApplying = true;
  resize(FloatingWidth > 0 ? FloatingWidth : Hint.width(), FloatingHeight > 0 ? FloatingHeight : Hint.height());
  if (!FloatingPos.isNull()) move(FloatingPos);
  FApplying = false;
}

QSize TDockablePanel::OwnClientMinimum() const {
  const QWidget* Client = widget();
  if (!Client) return {};
  return Client->minimumSizeHint().expandedTo(Client->minimumSize());
}

void TDockablePanel::StartMove(QWidget* Handle, const QPoint& GlobalPos) {
  if (FMoveHandle) FMoveHandle->removeEventFilter(this);
  FMoveHandle = Handle;
  FMoveStart = GlobalPos;
  FMoveOffset = GlobalPos - (isFloating() ? frameGeometry().topLeft() : mapToGlobal(QPoint(0, 0)));
  Handle->installEventFilter(this);
}

bool TDockablePanel::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FMoveHandle) return THandlerBoundary::eventFilter(Watched, Event);
  // Taking the panel out of its dock hides and shows the handle: only the release ends the move.
  if (Event->type() == QEvent::MouseButtonRelease) {
    FMoveHandle->removeEventFilter(this);
    FMoveHandle = nullptr;
    return false;
  }
  if (Event->type() != QEvent::MouseMove) return false;
  const auto* Mouse = static_cast<QMouseEvent*>(Event);
  if (!(Mouse->buttons() & Qt::LeftButton)) return false;
  const QPoint Global = Mouse->globalPosition().toPoint();
  if (!isFloating()) {
    if ((Global - FMoveStart).manhattanLength() < QApplication::startDragDistance() ||
        !features().testFlag(QDockWidget::DockWidgetFloatable))
      return true;
    setFloating(true);
  }
  UserPlaced = true;
  move(Global - FMoveOffset);
  return true;
}

void TDockablePanel::closeEvent(QCloseEvent* Event) {
  QDockWidget::closeEvent(Event);
  if (Event->isAccepted() && OnClose) OnClose(this);
}

void TDockablePanel::moveEvent(QMoveEvent* Event) {
  QDockWidget::moveEvent(Event);
  if (FCascadedAt && pos() == *FCascadedAt) return;
  if (isFloating()) {
    FloatingPos = pos();
    // Moved while it shows, by anyone but the layout itself: the sailor's place from now on.
    if (isVisible() && !FApplying) UserPlaced = true;
  }
  FSettle->start();
}

void TDockablePanel::showEvent(QShowEvent* Event) {
  QDockWidget::showEvent(Event);
  if (!isFloating()) return;
  if (OnPlaceFloating)
    OnPlaceFloating(this);
  else
    CascadeOffOthers();
  // A tool window of the main window: shown again, it comes in front of it.
  raise();
}

void TDockablePanel::MoveFloating(const QPoint& At) {
  if (At == pos()) return;
  // The program's placing is no move of the user's: the stored place stays.
  FCascadedAt = At;
  move(At);
}

void TDockablePanel::CascadeOffOthers() {
  QWidget* Owner = parentWidget();
  if (!Owner) return;
  const QList<TDockablePanel*> Others = Owner->findChildren<TDockablePanel*>(Qt::FindDirectChildrenOnly);
  const int Step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const auto Covered = [&](const QPoint& At) {
    return std::any_of(Others.begin(), Others.end(), [&](const TDockablePanel* Other) {
      return Other != this && Other->isFloating() && Other->isVisible() && Other->pos() == At;
    });
  };
  QPoint At = pos();
  // Bounded: panels never outnumber these steps.
  for (int I = 0; I <= Others.size() && Covered(At); ++I) At += QPoint(Step, Step);
  if (At == pos()) return;
  FCascadedAt = At;
  move(At);
}

void TDockablePanel::resizeEvent(QResizeEvent* Event) {
  QDockWidget::resizeEvent(Event);
  // The floating size is taken once a resize has settled: while the panel leaves its dock it
  // passes through its docked size.
  if (!isFloating() && !isHidden()) {
    DockedWidth = width();
    DockedHeight = height();
  }
  FSettle->start();
}

void TDockablePanel::FlushLayout() {
  if (FSettle->isActive()) LayoutChanged();
}

void TDockablePanel::LayoutChanged() {
  FSettle->stop();
  if (isFloating() && !isHidden()) {
    FloatingWidth = width();
    FloatingHeight = height();
  }
  if (OnLayoutChanged) OnLayoutChanged(this);
}
