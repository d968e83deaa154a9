#pragma once
// The list of the waypoint manager: waypoints under the rows of their databases (the user
// database first, "User database"), names compared with numeric tails as numbers in every sort.
// Rows hold only the waypoints' handles; cells are read from the engine when shown, so a list of
// 100,000 waypoints opens at once. Holders must fill it again after waypoints were deleted.
// UI thread only.

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>

#include <cstdint>

class IWaypoint;
class IWaypointDatabase;
class IWaypointList;

class TWaypointManagerModel : public TGroupedTreeModel {
  Q_OBJECT
 public:
  enum : int { ColumnWaypoint, ColumnProximity, ColumnStatus };
  enum TRole { SubtextRole = Qt::UserRole + 0x200 };  // column 0: the comment, or "<no subtext>"

  // DistanceUnit: the engine's unit of the proximity column.
  TWaypointManagerModel(IWaypointDatabase* Database, int32_t DistanceUnit, QObject* Parent = nullptr);

  // The rows become Waypoints (borrowed; the waypoints must outlive the rows), sorted as before.
  void Fill(const IWaypointList* Waypoints);
  // nullptr for database rows.
  IWaypoint* WaypointAt(const QModelIndex& Index) const;
  QString DatabaseCaption(const IWaypointDatabase* Database) const;

 protected:
  QVariant ItemData(THandle Item, int Column, int Role) const override;
  QString ItemSortText(THandle Item, int Column) const override;
  QVariant HeaderText(int Section) const override;

 private:
  IWaypointDatabase* FDatabase;
  int32_t FDistanceUnit;
};

// Waypoint rows: the type's icon at half size in a 32 x 32 square, the name in the upper half and
// the comment below it in a smaller font; 33 pixels high.
class TWaypointManagerDelegate : public TGroupedItemDelegate {
  Q_OBJECT
 public:
  explicit TWaypointManagerDelegate(TGroupedTreeView* View);
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 protected:
  void PaintItemContent(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
