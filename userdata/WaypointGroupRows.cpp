/*
 * Builds check-box tree rows that each carry a raw IWaypointGroup pointer under GroupRole, so
 * GroupOfRow can recover the group from any row. Rows sort through TGroupRow, which keeps the
 * ungrouped row first in both sort directions. The collapse button ties a panel's visibility to a
 * setting that is read when the button is built and written on each click.
 */
#include <userdata/WaypointGroupRows.h>

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QHeaderView>
#include <QPalette>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The item data role where AddGroupCheckRow stores the group pointer and GroupOfRow reads it back.
constexpr int GroupRole = Qt::UserRole + 10;

class TGroupRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& Other) const override {
    IWaypointGroup* A = GroupOfRow(this);
    IWaypointGroup* B = GroupOfRow(&Other);
    // Rows without a stored group fall back to Qt's text comparison.
    if (!A || !B) return QTreeWidgetItem::operator<(Other);
    const bool Ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // For a descending sort Qt calls this with the two rows swapped, so returning B's flag in that
    // case still puts the ungrouped row first.
    if (A->IsUngrouped() != B->IsUngrouped()) return Ascending ? A->IsUngrouped() : B->IsUngrouped();
    return CompareTextByTrailingNumber(GetWaypointItemName(A), GetWaypointItemName(B)) < 0;
  }
};

}  // namespace

QTreeWidget* CreateGroupCheckList(QWidget* Parent, const QString& Header) {
  auto* Tree = new QTreeWidget(Parent);
  Tree->setColumnCount(1);
  Tree->setHeaderLabels({Header});
  Tree->setSelectionMode(QAbstractItemView::NoSelection);
  Tree->setAlternatingRowColors(true);
  Tree->setSortingEnabled(true);
  Tree->sortByColumn(0, Qt::AscendingOrder);
  return Tree;
}

QTreeWidgetItem* AddGroupCheckRow(QTreeWidget* Tree, QTreeWidgetItem* Parent, IWaypointGroup* Group,
                                  Qt::CheckState State) {
  auto* Row = Parent ? new TGroupRow(Parent) : new TGroupRow(Tree);
  // The row holds a borrowed pointer, so the group must outlive the row.
  Row->setData(0, GroupRole, QVariant::fromValue(reinterpret_cast<quintptr>(Group)));
  // Without ItemIsUserCheckable, Qt never toggles the box itself; the owner calls ToggleGroupRow.
  Row->setFlags(Qt::ItemIsEnabled);
  Row->setText(0, Group->IsUngrouped() ? LangStr(WaypointGroupTexts::Ungrouped) : GetWaypointItemName(Group));
  Row->setCheckState(0, State);
  if (Group->IsReadOnly()) Row->setForeground(0, Tree->palette().color(QPalette::Disabled, QPalette::Text));
  return Row;
}

IWaypointGroup* GroupOfRow(const QTreeWidgetItem* Row) {
  // A row without this role yields an invalid QVariant, which converts to 0, so the result is
  // nullptr.
  return reinterpret_cast<IWaypointGroup*>(Row->data(0, GroupRole).value<quintptr>());
}

void ToggleGroupRow(QTreeWidgetItem* Row) {
  Row->setCheckState(0, Row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

QToolButton* CreateFilterCollapseButton(QWidget* Parent, QWidget* Panel, const QString& Key) {
  auto* Button = new QToolButton(Parent);
  Button->setAutoRaise(true);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setFixedWidth(14);
  Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  const auto Show = [Button, Panel](bool Visible) {
    Panel->setVisible(Visible);
    Button->setArrowType(Visible ? Qt::LeftArrow : Qt::RightArrow);
  };
  Show(AppRegReadBoolDef(GetAppReg(), 1, Key, QStringLiteral("FilterVisible"), true));
  QObject::connect(Button, &QToolButton::clicked, Parent, [Panel, Key, Show] {
    // Read before Show changes it: the new state is the opposite of the panel's current one.
    const bool Visible = Panel->isHidden();
    Show(Visible);
    IKvError* Error = nullptr;
    AppRegWriteBool(GetAppReg(), 1, Key, QStringLiteral("FilterVisible"), Visible, Error);
    // The panel has already changed even when the write fails.
    RaiseKvError(Error);
  });
  return Button;
}
