#pragma once
// The existing items of a duplicate question with several of them: one row per item, its name and
// its property lines. Reads the question's list, which outlives the model. UI thread.

#include <QAbstractListModel>

#include <vector>

struct TDuplicateItem;

class TDuplicateListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  enum TRole {
    NameRole = Qt::UserRole,  // QString
    LinesRole,                // QStringList, the property lines
  };
  TDuplicateListModel(const std::vector<TDuplicateItem>& Items, QObject* Parent);
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

 private:
  const std::vector<TDuplicateItem>& FItems;
};
