/*
 * Presents a collection manager's chart collections as one sorted list of names that can be
 * renamed in place. Reload takes a snapshot of the manager's collection pointers into FRows, and
 * SortRows orders that snapshot by name without regard to case, in the direction held in FOrder.
 * Every read, and each edit, goes through Collection, which maps a row to its pointer. Renaming
 * calls sort, which reorders FRows and moves persistent indexes (selections, the current item) so
 * they follow their collection to its new row.
 */
#include "ChartCollectionListModel.h"

#include "ChartDialogTexts.h"

#include <core/KvLibCharts.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Collections.h>

#include <algorithm>

namespace {


}  // namespace

TChartCollectionListModel::TChartCollectionListModel(IZRC2ChartCollectionManager* Manager, bool Editable,
                                                     QObject* Parent)
    : QAbstractListModel(Parent), FManager(Manager), FEditable(Editable) {
  // The list is filled at once, so views attached later see the manager's collections.
  Reload();
}

void TChartCollectionListModel::Reload() {
  beginResetModel();
  FRows.clear();
  // Collections are taken from last to first. The stable sort keeps that reversed order among
  // names that compare equal.
  if (FManager)
    for (int32_t I = FManager->GetCount() - 1; I >= 0; --I) FRows.push_back(FManager->GetCollection(I));
  SortRows();
  endResetModel();
}

void TChartCollectionListModel::SortRows() {
  const bool Descending = FOrder == Qt::DescendingOrder;
  std::stable_sort(FRows.begin(), FRows.end(), [Descending](IZRC2ChartCollection* A, IZRC2ChartCollection* B) {
    const int R = GetChartCollectionName(A).compare(GetChartCollectionName(B), Qt::CaseInsensitive);
    return Descending ? R > 0 : R < 0;
  });
}

IZRC2ChartCollection* TChartCollectionListModel::Collection(const QModelIndex& Index) const {
  // Negative rows give an invalid index, so only the upper bound is checked here. Out-of-range
  // rows yield nullptr, which every caller treats as "no row".
  return Index.isValid() && Index.row() < int(FRows.size()) ? FRows[size_t(Index.row())] : nullptr;
}

void TChartCollectionListModel::RemoveCollection(IZRC2ChartCollection* Collection) {
  const auto It = std::find(FRows.begin(), FRows.end(), Collection);
  // A collection not in the list, nullptr included, is ignored.
  if (It == FRows.end()) return;
  const int Row = int(It - FRows.begin());
  beginRemoveRows({}, Row, Row);
  FRows.erase(It);
  endRemoveRows();
}

int TChartCollectionListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FRows.size());
}

QVariant TChartCollectionListModel::data(const QModelIndex& Index, int Role) const {
  IZRC2ChartCollection* C = Collection(Index);
  if (!C || (Role != Qt::DisplayRole && Role != Qt::EditRole)) return {};
  return GetChartCollectionName(C);
}

bool TChartCollectionListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  IZRC2ChartCollection* C = Collection(Index);
  // Renaming needs an existing row, an editable model and the edit role; anything else is refused.
  if (!C || !FEditable || Role != Qt::EditRole) return false;
  const QString Name = Value.toString();
  // An empty text is refused, so the old name stays.
  if (Name.isEmpty()) return false;
  SetChartCollectionName(C, Name);
  emit dataChanged(Index, Index);
  // The renamed row moves to its sorted place.
  sort(0, FOrder);
  return true;
}

Qt::ItemFlags TChartCollectionListModel::flags(const QModelIndex& Index) const {
  if (!Collection(Index)) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (FEditable ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

QVariant TChartCollectionListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Section == 0 && Role == Qt::DisplayRole) return LangStr(ChartTexts::Name);
  return {};
}

// The column is ignored because there is only one. Order is stored, so Reload and later renames
// keep it.
void TChartCollectionListModel::sort(int, Qt::SortOrder Order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Before = persistentIndexList();
  // Persistent indexes only hold row numbers, so the old pointers are kept to find each row's
  // collection after sorting. For example, a selected row 0 whose name now sorts third is moved to
  // row 2.
  std::vector<IZRC2ChartCollection*> Old = FRows;
  FOrder = Order;
  SortRows();
  QModelIndexList After;
  for (const QModelIndex& I : Before)
    After.append(index(int(std::find(FRows.begin(), FRows.end(), Old[size_t(I.row())]) - FRows.begin()), I.column()));
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
