#pragma once
// The list of waypoint types shared by the type chooser and the type manager: one group row per
// database of a manager (the given database first in both directions, labelled "User database"),
// its types below it (names with numeric tails compared as numbers) or a red placeholder when it
// has none, and optionally the manager's default type on top. Shown by TGroupedTreeView with
// TWaypointTypeDelegate. UI thread only.

#include <core/GroupedTreeView.h>

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <vector>

class IWaypointDatabase;
class IWaypointType;

class TWaypointTypeTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // One column per header: the name, and a second one with the status "read-only".
  TWaypointTypeTreeModel(IWaypointDatabase* Database, const QStringList& Headers, QObject* Parent);
  ~TWaypointTypeTreeModel() override;

  // The manager's databases, their types (last to first, sorted afterwards) and, with
  // WithDefaultType, the manager's default type at the top.
  void Fill(bool WithDefaultType);
  // Type under its database's row (the placeholder goes); its index.
  QModelIndex AddType(IWaypointType* Type);
  // nullptr for database and placeholder rows.
  IWaypointType* TypeAt(const QModelIndex& Index) const;
  bool IsDatabaseRow(const QModelIndex& Index) const;
  bool IsPlaceholderRow(const QModelIndex& Index) const;
  QModelIndex IndexOf(const IWaypointType* Type) const;
  QString DatabaseCaption(const IWaypointDatabase* Database) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 private:
  struct TNode;
  void SortNodes();
  TNode* DatabaseNode(IWaypointDatabase* Database);

  IWaypointDatabase* FDatabase;
  QStringList FHeaders;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  std::vector<std::unique_ptr<TNode>> FRoots;
};

// Type rows: the icon at Scale in a square of IconSize at the margin and the name beside it;
// placeholder rows: "No waypoint types present in this database" in red; rows RowHeight high.
class TWaypointTypeDelegate : public TGroupedItemDelegate {
  Q_OBJECT
 public:
  TWaypointTypeDelegate(TGroupedTreeView* View, int IconSize, double Scale, int RowHeight);
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 protected:
  void PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  int FIconSize;
  double FScale;
  int FRowHeight;
};

// A grouped list view for the model above: full-row selection, sorting by header clicks.
TGroupedTreeView* CreateWaypointTypeView(QWidget* Parent, TWaypointTypeTreeModel* Model, int IconSize, double Scale,
                                         int RowHeight);
