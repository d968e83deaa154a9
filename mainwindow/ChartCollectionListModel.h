#pragma once
// The chart collections of a collection manager as a one-column list of their names, sorted by
// name without regard to case (either direction). Names can be edited in place when Editable: an
// empty text keeps the old name; any other is taken as typed (duplicates too). Reads the manager it
// was given (not owned); Reload after the manager's list changed. UI thread.

#include <QAbstractListModel>

#include <vector>

class IZRC2ChartCollection;
class IZRC2ChartCollectionManager;

class TChartCollectionListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  TChartCollectionListModel(IZRC2ChartCollectionManager* Manager, bool Editable, QObject* Parent = nullptr);

  void Reload();
  IZRC2ChartCollection* Collection(const QModelIndex& Index) const;
  // Removes the row of Collection (the caller deletes the collection afterwards).
  void RemoveCollection(IZRC2ChartCollection* Collection);

  int rowCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 private:
  void SortRows();

  IZRC2ChartCollectionManager* FManager;
  bool FEditable;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  std::vector<IZRC2ChartCollection*> FRows;
};
