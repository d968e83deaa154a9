#include "DockablePanel.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>

TDockablePanel::TDockablePanel(const QString& Name, QMainWindow* Owner) : THandlerBoundary(Owner) {
  setObjectName(Name);
  hide();
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(SettleTime);
  connect(FSettle, &QTimer::timeout, this, &TDockablePanel::LayoutChanged);
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool) { LayoutChanged(); });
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
  resize(FloatingWidth > 0 ? FloatingWidth : Hint.width(), FloatingHeight > 0 ? FloatingHeight : Hint.height());
  if (!FloatingPos.isNull()) move(FloatingPos);
}

QSize TDockablePanel::OwnClientMinimum() const {
  const QWidget* Client = widget();
  if (!Client) return {};
  return Client->minimumSizeHint().expandedTo(Client->minimumSize());
}

void TDockablePanel::closeEvent(QCloseEvent* Event) {
  QDockWidget::closeEvent(Event);
  if (Event->isAccepted() && OnClose) OnClose(this);
}

void TDockablePanel::moveEvent(QMoveEvent* Event) {
  QDockWidget::moveEvent(Event);
  if (isFloating()) FloatingPos = pos();
  FSettle->start();
}

void TDockablePanel::resizeEvent(QResizeEvent* Event) {
  QDockWidget::resizeEvent(Event);
  if (isFloating()) {
    FloatingWidth = width();
    FloatingHeight = height();
  } else if (!isHidden()) {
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
  if (OnLayoutChanged) OnLayoutChanged(this);
}
