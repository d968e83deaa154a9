/*
 * Keeps the file list page's files as a flat one-column model. AddFiles drops names already listed
 * or repeated within its own batch (exact, case-sensitive match) and then sorts again with the
 * last order sort was given, so new files fall into place. Removing and clearing reset the model
 * without sorting, since both keep the remaining order.
 */
#include "ImportFileListModel.h"

#include <QFileInfo>

#include <algorithm>

TImportFileListModel::TImportFileListModel(QObject* Parent) : QAbstractListModel(Parent) {}

void TImportFileListModel::AddFiles(const QStringList& FileNames) {
  QStringList New;
  for (const QString& F : FileNames)
    if (!FFiles.contains(F) && !New.contains(F)) New << F;
  if (New.isEmpty()) return;
  beginResetModel();
  FFiles << New;
  endResetModel();
  sort(0, FOrder);
}

void TImportFileListModel::RemoveFiles(const QStringList& FileNames) {
  beginResetModel();
  for (const QString& F : FileNames) FFiles.removeAll(F);
  endResetModel();
}

void TImportFileListModel::Clear() {
  beginResetModel();
  FFiles.clear();
  endResetModel();
}

void TImportFileListModel::SetHeader(const QString& Header) {
  FHeader = Header;
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int TImportFileListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FFiles.size());
}

QVariant TImportFileListModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole) return FFiles[Index.row()];
  return {};
}

QVariant TImportFileListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Section != 0 || Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  return FHeader;
}

// The column is ignored; the order is stored so that AddFiles can apply it again.
void TImportFileListModel::sort(int, Qt::SortOrder Order) {
  FOrder = Order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Before = persistentIndexList();
  QStringList Old = FFiles;
  // The sort is stable, so files equal by both keys keep their previous relative order; descending
  // only flips the comparison. For example, "a/x.trk" comes before "b/X.trk" ascending and after
  // it descending.
  std::stable_sort(FFiles.begin(), FFiles.end(), [Order](const QString& A, const QString& B) {
    const QFileInfo IA(A), IB(B);
    int C = IA.fileName().compare(IB.fileName(), Qt::CaseInsensitive);
    if (C == 0) C = IA.path().compare(IB.path(), Qt::CaseInsensitive);
    return Order == Qt::AscendingOrder ? C < 0 : C > 0;
  });
  QModelIndexList After;
  // Each persistent index follows its file by name, which works because every full name is listed
  // once.
  for (const QModelIndex& I : Before) After << index(static_cast<int>(FFiles.indexOf(Old[I.row()])), 0);
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
