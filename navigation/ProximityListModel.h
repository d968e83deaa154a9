#pragma once
// The rows of the proximity alarm: the waypoints of a waypoint list (borrowed; the list drops a
// deleted waypoint at once) with their distance from the boat and their proximity radius, in the
// distance unit, sorted on one column. Rows hold indices into the list, never waypoints, and every
// text checks its index again, so a waypoint deleted between two rebuilds is never touched.

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

class INavBoat;
class IWaypoint;
class IWaypointList;

class TProximityListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { ColumnName, ColumnDistance, ColumnRadius, ColumnCount };

  TProximityListModel(const IWaypointList* List, QObject* Parent);

  void SetBoat(const INavBoat* Boat) { FBoat = Boat; }
  void SetDistanceUnit(int32_t Unit);
  // Reads the list again (after it changed).
  void Rebuild();
  // Metres from the boat; NaN without a position.
  double DistanceTo(const IWaypoint* Waypoint) const;
  IWaypoint* Waypoint(int Row) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  void sort(int Column, Qt::SortOrder Order) override;

 private:
  void Order();

  const IWaypointList* FList = nullptr;
  const INavBoat* FBoat = nullptr;
  int32_t FUnit = 0;
  int FSortColumn = ColumnDistance;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  std::vector<int32_t> FRows;  // indices into the list, in display order
};
