#pragma once
// The file list page's files: each full file name once, ordered by the name without folder (case
// ignored), then by the folder, ascending or descending. Owns the list. UI thread.

#include <QAbstractListModel>
#include <QStringList>

class TImportFileListModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TImportFileListModel(QObject* Parent);
  const QStringList& Files() const { return FFiles; }
  // A name already listed is left out.
  void AddFiles(const QStringList& FileNames);
  void RemoveFiles(const QStringList& FileNames);
  void Clear();
  void SetHeader(const QString& Header);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  void sort(int Column, Qt::SortOrder Order) override;

 private:
  QStringList FFiles;
  QString FHeader;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
};
