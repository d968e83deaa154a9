#pragma once
// The route properties page's list: one row per text file of the records (its first record),
// column 0 the route name (editable), column 1 the file. Reads and renames the page's records,
// which outlive the model; sorts in place. UI thread.

#include "TxtFormatLine.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

class TImportRouteNamesModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum { ColumnName = 0, ColumnFile = 1 };

  explicit TImportRouteNamesModel(QObject* Parent);
  // Rows for the files of Records in order (file names compared without regard to case).
  void SetRecords(std::vector<TPointData>* Records);
  // The record of a row (the first of its file).
  const TPointData& RowRecord(int Row) const;

  // Told the file whose new name was refused for being empty.
  std::function<void(const QString& FileName)> OnEmptyName;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void sort(int Column, Qt::SortOrder Order) override;

 private:
  std::vector<TPointData>* FRecords = nullptr;
  std::vector<size_t> FRows;  // record index of each row
};
