/*
 * Presents a legend's node tree to Qt views. Each index carries its TLegendNode pointer, and the
 * legend's Root stands in for the invisible top. A parent's row is found by searching the
 * grandparent's children. With no legend, the tree is a single top row with a null pointer, and
 * data shows the stored message for it. Reset swaps legend and message between beginResetModel and
 * endResetModel, so views drop every index that pointed into the old legend.
 */
#include "LegendTreeModel.h"

#include <kvlib/charts/KvLegends.h>

void TLegendTreeModel::Reset(const TLegend* Legend, const QString& Message) {
  beginResetModel();
  FLegend = Legend;
  FMessage = Message;
  endResetModel();
}

TLegendTreeModel::TKind TLegendTreeModel::KindOf(const TLegendNode& Node) {
  const bool Picture = Node.ImageIndex >= 0;
  // A node with neither a picture nor strings is a heading. Directly under Root it is a section;
  // two or more levels down it is a sub-section.
  if (!Picture && Node.StringCount() == 0) return Node.Parent && Node.Parent->Parent ? KindSubSection : KindSection;
  if (!Picture) return KindColumns;
  return Node.StringCount() >= 2 ? KindTableRow : KindPicture;
}

const TLegendNode* TLegendTreeModel::Node(const QModelIndex& Index) const {
  return Index.isValid() ? static_cast<const TLegendNode*>(Index.internalPointer()) : nullptr;
}

const TLegendNode* TLegendTreeModel::ParentNode(const QModelIndex& Parent) const {
  return Parent.isValid() ? Node(Parent) : (FLegend ? &FLegend->Root : nullptr);
}

QModelIndex TLegendTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column != 0 || Row < 0 || Row >= rowCount(Parent)) return {};
  if (!FLegend) return createIndex(Row, 0, nullptr);
  return createIndex(Row, 0, const_cast<TLegendNode*>(ParentNode(Parent)->GetChild(Row)));
}

QModelIndex TLegendTreeModel::parent(const QModelIndex& Child) const {
  const TLegendNode* N = Node(Child);
  // Children of Root, Root itself and the message row report an invalid parent, so only deeper
  // nodes get a parent index.
  if (!N || !N->Parent || !N->Parent->Parent) return {};
  const TLegendNode* P = N->Parent;
  int Row = 0;
  while (P->Parent->GetChild(Row) != P) ++Row;
  return createIndex(Row, 0, const_cast<TLegendNode*>(P));
}

int TLegendTreeModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.column() > 0) return 0;
  if (!FLegend) return Parent.isValid() ? 0 : 1;
  return ParentNode(Parent)->ChildCount();
}

QVariant TLegendTreeModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TLegendNode* N = Node(Index);
  switch (Role) {
    case Qt::DisplayRole:
      return N ? N->Caption() : FMessage;
    case KindRole:
      return int(N ? KindOf(*N) : KindMessage);
    default:
      return {};
  }
}
