#pragma once
// The rows of the text import's select page: a group row per text file (waypoints) or per route
// (routes) with a child row per point record. Column 0 is the record's check box (its Selected
// flag); a group row's check follows its children and checks or unchecks them all. The records
// are the wizard's, borrowed: they must outlive the model's use of them. Angles radians, lengths
// metres. UI thread.

#include "TxtFormatLine.h"

#include <QAbstractItemModel>

#include <vector>

class TImportSelectModel final : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum TColumn {
    ColumnImport,
    ColumnNr,
    ColumnName,
    ColumnLatitude,
    ColumnLongitude,
    ColumnSubName,
    ColumnProximity,
    ColumnGroup,
    ColumnType,
    ColumnRadius,
    ColumnCount
  };
  // bool: a file's or route's row.
  static constexpr int ImportGroupRole = Qt::UserRole + 0x200;

  explicit TImportSelectModel(QObject* Parent = nullptr);

  // Kind 4 waypoints, 5 routes; PositionFormat 0..2 (degrees, minutes, seconds).
  void SetKind(int Kind);
  void SetPositionFormat(int Format) { FPositionFormat = Format; }
  // Rebuilds the rows (nullptr: none), sorted by name (waypoints) or number (routes) ascending.
  void SetRecords(std::vector<TPointData>* Records);
  bool IsColumnShown(int Column) const;
  // The group rows' captions: the file name, or the route name with the file name in brackets.
  QString GroupKey(int Group) const { return FGroups[static_cast<size_t>(Group)].Key; }
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  // Checked records of a group, and of all groups.
  int CheckedCount(int Group) const;
  int CheckedCount() const;
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }
  // What a header click does: nothing on column 0, the other direction on the sort column,
  // ascending on another column.
  void HeaderClick(int Column);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 private:
  struct TGroup {
    QString Key;
    std::vector<int> Records;  // indices into the records, in shown order
  };
  const TPointData& Record(const QModelIndex& Index) const;
  QString CellText(const TPointData& R, int Column) const;
  // -1, 0, 1 as A sorts before, with or after B in Column.
  int Compare(const TPointData& A, const TPointData& B, int Column) const;
  void SortRows();

  std::vector<TPointData>* FRecords = nullptr;
  std::vector<TGroup> FGroups;
  int FKind = 4;
  int FPositionFormat = 2;
  int FSortColumn = ColumnName;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
