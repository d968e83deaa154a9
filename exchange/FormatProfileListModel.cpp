/*
 * Lists a text format manager's non-default profiles for a view, holding borrowed pointers sorted
 * by name. Reload rebuilds the list from the manager inside a model reset; Resort and SetSortOrder
 * reorder it while keeping persistent indexes on the same profiles. A name edited in the view is
 * only passed to OnRename, so the owner renames the profile and then calls Resort to move it into
 * place.
 */
#include <exchange/FormatProfileListModel.h>

#include <core/Harvex4FormatTypes.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <algorithm>

TFormatProfileListModel::TFormatProfileListModel(ITxtFormatProfileManager* Manager, const QString& Title,
                                                 QObject* Parent)
    : QAbstractListModel(Parent), FManager(Manager), FTitle(Title) {
  Reload();
}

void TFormatProfileListModel::Reload() {
  beginResetModel();
  FProfiles.clear();
  for (int32_t I = 0; I < FManager->GetCount(); ++I)
    if (ITxtFormatProfile* P = FManager->GetProfile(I); P && !P->IsDefault()) FProfiles.push_back(P);
  Sort();
  endResetModel();
}

void TFormatProfileListModel::Sort() {
  const bool Ascending = FOrder == Qt::AscendingOrder;
  // The stable sort keeps manager order among names that differ only in case, such as "Alpha" and
  // "ALPHA".
  std::stable_sort(FProfiles.begin(), FProfiles.end(), [Ascending](ITxtFormatProfile* A, ITxtFormatProfile* B) {
    const int C = TxtFormatProfileGetName(A).compare(TxtFormatProfileGetName(B), Qt::CaseInsensitive);
    return Ascending ? C < 0 : C > 0;
  });
}

void TFormatProfileListModel::Resort() {
  // Views see a layout change, not a reset, so selection and current item survive: each persistent
  // index's profile is noted before sorting, and its index moves to that profile's new row after.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Before = persistentIndexList();
  std::vector<ITxtFormatProfile*> Held;
  for (const QModelIndex& I : Before) Held.push_back(Profile(I.row()));
  Sort();
  QModelIndexList After;
  for (ITxtFormatProfile* P : Held) After << index(RowOf(P));
  changePersistentIndexList(Before, After);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFormatProfileListModel::SetSortOrder(Qt::SortOrder Order) {
  FOrder = Order;
  Resort();
}

ITxtFormatProfile* TFormatProfileListModel::Profile(int Row) const {
  // Out-of-range rows give null, which data and setData treat as no item.
  return Row >= 0 && Row < rowCount() ? FProfiles[size_t(Row)] : nullptr;
}

int TFormatProfileListModel::RowOf(const ITxtFormatProfile* Profile) const {
  const auto It = std::find(FProfiles.begin(), FProfiles.end(), Profile);
  // A profile not in the list, such as the default one, gives -1.
  return It == FProfiles.end() ? -1 : int(It - FProfiles.begin());
}

int TFormatProfileListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FProfiles.size());
}

QVariant TFormatProfileListModel::data(const QModelIndex& Index, int Role) const {
  const ITxtFormatProfile* P = Index.isValid() ? Profile(Index.row()) : nullptr;
  if (!P) return {};
  if (Role == Qt::DisplayRole || Role == Qt::EditRole || Role == Qt::ToolTipRole) return TxtFormatProfileGetName(P);
  return {};
}

bool TFormatProfileListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  ITxtFormatProfile* P = Index.isValid() ? Profile(Index.row()) : nullptr;
  const QString Name = Value.toString();
  // An empty name would leave the profile nameless: the old name stays.
  if (!P || Role != Qt::EditRole || Name.isEmpty()) return false;
  // Returns true even without OnRename; the shown name changes only once the profile itself is
  // renamed.
  if (OnRename) OnRename(P, Name);
  return true;
}

Qt::ItemFlags TFormatProfileListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TFormatProfileListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section == 0) return FTitle;
  return {};
}
