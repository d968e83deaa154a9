#pragma once
// The sessions of a recorder image as rows: start and end time (UTC, in the user's locale format)
// and profile number, striped. Reads the sessions of the TTimex it is given (borrowed, outliving
// the model); Reload after every download or load. UI thread.

#include <QAbstractTableModel>

class TTimex;

class TTimexSessionListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn { ColumnStart = 0, ColumnEnd, ColumnProfile, ColumnCount };

  explicit TTimexSessionListModel(const TTimex& Timex, QObject* Parent = nullptr);

  void Reload();

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

 private:
  const TTimex& FTimex;
};
