/*
 * Lists the records' text files as a two-column table, one row per file, with the route name and
 * the file name, over a record vector the model borrows. SetRecords resets the rows, which hold
 * record indices rather than copies. data and setData read and rename through those indices. sort
 * reorders only the indices, so the records themselves never move. A rename to an empty name is
 * refused and reported through OnEmptyName instead.
 */
#include "ImportRouteNamesModel.h"

#include <core/LanguageStrings.h>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextFile = {"File", "Bestand", "Datei", "Fichier", "Archivo", "File", "Fil", "Fil"};

}  // namespace

TImportRouteNamesModel::TImportRouteNamesModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TImportRouteNamesModel::SetRecords(std::vector<TPointData>* Records) {
  beginResetModel();
  FRecords = Records;
  FRows.clear();
  // The first record of each file becomes its row. With files A, b, a, B in that order, the rows
  // hold indices 0 and 1, because "a" and "B" match earlier names without regard to case. A null
  // Records leaves no rows.
  for (size_t I = 0; Records && I < Records->size(); ++I) {
    const QString& File = (*Records)[I].FileName;
    const bool Shown = std::any_of(FRows.begin(), FRows.end(), [&](size_t R) {
      return (*Records)[R].FileName.compare(File, Qt::CaseInsensitive) == 0;
    });
    if (!Shown) FRows.push_back(I);
  }
  endResetModel();
}

const TPointData& TImportRouteNamesModel::RowRecord(int Row) const { return (*FRecords)[FRows[static_cast<size_t>(Row)]]; }

int TImportRouteNamesModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TImportRouteNamesModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 2; }

QVariant TImportRouteNamesModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TPointData& R = RowRecord(Index.row());
  if (Role == Qt::DisplayRole || Role == Qt::EditRole || Role == Qt::ToolTipRole)
    return Index.column() == ColumnName ? R.RouteName : R.FileName;
  return {};
}

QVariant TImportRouteNamesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  return LangStr(Section == ColumnName ? TextName : TextFile);
}

bool TImportRouteNamesModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != ColumnName || Role != Qt::EditRole) return false;
  const QString Name = Value.toString();
  // Only the row's record, the first of its file, gets the new name; the file's later records keep
  // theirs.
  TPointData& R = (*FRecords)[FRows[static_cast<size_t>(Index.row())]];
  // An empty name leaves the record as it was, and returning false tells the view the edit did not
  // take.
  if (Name.isEmpty()) {
    if (OnEmptyName) OnEmptyName(R.FileName);
    return false;
  }
  R.RouteName = Name;
  emit dataChanged(Index, Index);
  return true;
}

Qt::ItemFlags TImportRouteNamesModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags F = QAbstractTableModel::flags(Index);
  if (Index.isValid() && Index.column() == ColumnName) F |= Qt::ItemIsEditable;
  return F;
}

void TImportRouteNamesModel::sort(int Column, Qt::SortOrder Order) {
  if (!FRecords) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Before = persistentIndexList();
  // Old keeps each row's record index from before the sort, so each persistent index can be moved
  // to the row that now holds the same record. Each record index appears in one row only, so find
  // hits exactly one.
  std::vector<size_t> Old = FRows;
  std::stable_sort(FRows.begin(), FRows.end(), [&](size_t A, size_t B) {
    const TPointData& RA = (*FRecords)[A];
    const TPointData& RB = (*FRecords)[B];
    const int C = Column == ColumnName ? RA.RouteName.compare(RB.RouteName, Qt::CaseInsensitive)
                                       : RA.FileName.compare(RB.FileName, Qt::CaseInsensitive);
    // stable_sort keeps rows that compare equal, such as two files with the same route name, in
    // their previous order.
    return Order == Qt::AscendingOrder ? C < 0 : C > 0;
  });
  QModelIndexList After;
  for (const QModelIndex& I : Before) {
    const auto It = std::find(FRows.begin(), FRows.end(), Old[static_cast<size_t>(I.row())]);
    After << index(static_cast<int>(It - FRows.begin()), I.column());
  }
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
