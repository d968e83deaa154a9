/*
 * Keeps a two-level tree behind a QAbstractItemModel: FRoots owns the top-level nodes, each a
 * group with a vector of child entries or a lone item. A child index carries its group's TNode as
 * internal pointer, and a top-level index carries null. Each node's Row mirrors its place in
 * FRoots, so parent() and index creation need no search, and every insertion, removal and sort
 * renumbers from the changed row on. Order comes from EntryBefore and RootBefore over upper-cased
 * keys, with the adding serial as the last tie-break. Single additions binary-search their place,
 * while bulk additions and Resort sort whole vectors, and neighbours' stripe and bottom-line roles
 * are re-announced after each change.
 */
#include "GroupedTreeModel.h"

#include <kvlib/waypoints/KvTrailingNumber.h>

#include <QFont>

#include <algorithm>
#include <numeric>
#include <unordered_map>

// A top-level row: a group with its items, or an item of no group (Children empty).
struct TGroupedTreeModel::TNode {
  bool IsGroup = false;
  THandle Handle = 0;
  QString Caption;
  // Read only for groups: RootBefore compares it before any caption or serial.
  int Rank = 0;
  // Taken from FSerial when added; it breaks ties between equal keys and alone decides the order
  // when no column is sorted.
  quint64 Serial = 0;
  int Row = 0;  // its row among the top-level rows, kept current
  std::vector<TEntry> Children;
};

TGroupedTreeModel::TGroupedTreeModel(int ColumnCount, QObject* Parent)
    : QAbstractItemModel(Parent), FColumnCount(ColumnCount) {}

TGroupedTreeModel::~TGroupedTreeModel() = default;

// ---- order

std::string TGroupedTreeModel::SortKey(const QString& Text) { return KvUpperCaseName(Text.toStdString()); }

namespace {

// EntryBefore reads only whether the result is negative, zero or positive.
int CompareKeys(const std::string& A, const std::string& B) {
  return StrCompareByTrailingNumber(KvStrView(std::string_view(A)), KvStrView(std::string_view(B)));
}

}  // namespace

// Strict less-than for std::sort and partition_point. With a sort column, the keys decide in the
// chosen direction, then the tie texts when Tie is set, and only fully equal pairs fall to the
// serial. The serial is compared ascending in both directions, so equal keys keep their adding
// order even when descending. Without a sort column, the keys are never read.
bool TGroupedTreeModel::EntryBefore(const std::string& KeyA, const TEntry& A, const std::string& KeyB,
                                    const TEntry& B, bool Tie) const {
  if (FSortColumn >= 0) {
    int C = CompareKeys(KeyA, KeyB);
    // Ties are rare: their keys are made here rather than for every item.
    if (C == 0 && Tie)
      C = CompareKeys(SortKey(ItemTieSortText(A.Item, FSortColumn)), SortKey(ItemTieSortText(B.Item, FSortColumn)));
    // Example: "WP9" against "WP10" gives C < 0, so ascending puts WP9 first and descending puts
    // WP10 first.
    if (C != 0) return FSortOrder == Qt::AscendingOrder ? C < 0 : C > 0;
  }
  return A.Serial < B.Serial;
}

bool TGroupedTreeModel::RootBefore(const TNode& A, const std::string& KeyA, const TNode& B,
                                   const std::string& KeyB) const {
  // Groups precede loose items whatever the sort column or direction.
  if (A.IsGroup != B.IsGroup) return A.IsGroup;
  // Rank ignores the direction: ranks 0 and 1 keep rank 0 on top whether ascending or descending.
  if (A.IsGroup && A.Rank != B.Rank) return A.Rank < B.Rank;
  // Tie is false for groups, so ItemTieSortText is never asked about a group handle. With no sort
  // column, groups of equal rank keep their adding order rather than caption order.
  return EntryBefore(KeyA, TEntry{A.Handle, A.Serial}, KeyB, TEntry{B.Handle, B.Serial}, !A.IsGroup);
}

// Binary search for the first child that does not come before Entry. It needs Items already sorted
// by EntryBefore, which Resort and sorted inserts keep. When unsorted, the new entry has the
// largest serial, so the end is its place.
int TGroupedTreeModel::ItemInsertRow(const std::vector<TEntry>& Items, const TEntry& Entry) const {
  if (FSortColumn < 0) return static_cast<int>(Items.size());
  const std::string Key = SortKey(ItemSortText(Entry.Item, FSortColumn));
  const auto It = std::partition_point(Items.begin(), Items.end(), [&](const TEntry& E) {
    return EntryBefore(SortKey(ItemSortText(E.Item, FSortColumn)), E, Key, Entry);
  });
  return static_cast<int>(It - Items.begin());
}

// A loose item gets an empty key when no column is sorted, and EntryBefore then ignores keys, so
// the serial alone places it.
int TGroupedTreeModel::RootInsertRow(const TNode& Node) const {
  const auto Text = [&](const TNode& N) {
    return SortKey(N.IsGroup ? N.Caption : FSortColumn >= 0 ? ItemSortText(N.Handle, FSortColumn) : QString());
  };
  const std::string Key = Text(Node);
  const auto It = std::partition_point(FRoots.begin(), FRoots.end(), [&](const std::unique_ptr<TNode>& N) {
    return RootBefore(*N, Text(*N), Node, Key);
  });
  return static_cast<int>(It - FRoots.begin());
}

// Sorts a permutation of positions over precomputed keys, then rebuilds the vector in that order.
// With no sort column the keys stay empty and the serials decide.
void TGroupedTreeModel::SortChildren(std::vector<TEntry>& Items) const {
  // The keys are made once per item: making them inside the comparison costs far more than the sort.
  std::vector<std::string> Keys(Items.size());
  if (FSortColumn >= 0)
    for (size_t I = 0; I < Items.size(); ++I) Keys[I] = SortKey(ItemSortText(Items[I].Item, FSortColumn));
  std::vector<size_t> Order(Items.size());
  std::iota(Order.begin(), Order.end(), size_t(0));
  std::sort(Order.begin(), Order.end(),
            [&](size_t A, size_t B) { return EntryBefore(Keys[A], Items[A], Keys[B], Items[B]); });
  std::vector<TEntry> Sorted;
  Sorted.reserve(Items.size());
  for (size_t I : Order) Sorted.push_back(Items[I]);
  Items.swap(Sorted);
}

// The same permutation sort for the top level, moving the owned nodes. Every position may change,
// so all Row fields are refreshed afterwards.
void TGroupedTreeModel::SortRoots() {
  std::vector<std::string> Keys(FRoots.size());
  for (size_t I = 0; I < FRoots.size(); ++I) {
    const TNode& N = *FRoots[I];
    Keys[I] = SortKey(N.IsGroup ? N.Caption : FSortColumn >= 0 ? ItemSortText(N.Handle, FSortColumn) : QString());
  }
  std::vector<size_t> Order(FRoots.size());
  std::iota(Order.begin(), Order.end(), size_t(0));
  std::sort(Order.begin(), Order.end(),
            [&](size_t A, size_t B) { return RootBefore(*FRoots[A], Keys[A], *FRoots[B], Keys[B]); });
  std::vector<std::unique_ptr<TNode>> Sorted;
  Sorted.reserve(FRoots.size());
  for (size_t I : Order) Sorted.push_back(std::move(FRoots[I]));
  FRoots.swap(Sorted);
  RenumberRoots(0);
}

// Callers pass the first position that changed, since rows before it keep their places; a negative
// From clamps to 0.
void TGroupedTreeModel::RenumberRoots(int From) {
  for (size_t I = static_cast<size_t>(std::max(From, 0)); I < FRoots.size(); ++I) FRoots[I]->Row = static_cast<int>(I);
}

// Example: sorted by column 3 and the count drops to 2, so the sort column becomes -1, views
// reset, then sort(0) re-sorts by column 0 in the old direction. When no column remains, the list
// stays unsorted.
void TGroupedTreeModel::SetColumnCount(int Count) {
  if (Count == FColumnCount) return;
  beginResetModel();
  FColumnCount = Count;
  const bool SortGone = FSortColumn >= Count;
  if (SortGone) FSortColumn = -1;
  endResetModel();
  if (SortGone && Count > 0) sort(0, FSortOrder);
}

void TGroupedTreeModel::sort(int Column, Qt::SortOrder Order) {
  // A column at or past the count becomes -1; any negative value behaves as unsorted, since
  // EntryBefore only checks for >= 0.
  FSortColumn = Column < FColumnCount ? Column : -1;
  FSortOrder = Order;
  Resort();
}

// Records the node and child handle behind every persistent index before sorting, then maps each
// to its new row afterwards. This lets views keep selection, current row and expansion across the
// reorder. The layout signals must bracket the whole change.
void TGroupedTreeModel::Resort() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList Old = persistentIndexList();
  // Where each persistent index's row is now: (top-level handle or serial, child handle).
  struct TWhere {
    const TNode* Node;
    THandle Child;
    bool IsChild;
  };
  std::vector<TWhere> Where;
  Where.reserve(static_cast<size_t>(Old.size()));
  for (const QModelIndex& I : Old) {
    // Node addresses survive SortRoots, which moves the unique_ptrs and not the nodes, so a stored
    // parent pointer still finds its group afterwards.
    const auto* Parent = static_cast<const TNode*>(I.internalPointer());
    // A child is remembered by its item handle, because entries change positions within the
    // vector.
    if (Parent) Where.push_back({Parent, Parent->Children[static_cast<size_t>(I.row())].Item, true});
    else Where.push_back({FRoots[static_cast<size_t>(I.row())].get(), 0, false});
  }
  SortRoots();
  for (auto& N : FRoots) SortChildren(N->Children);
  QModelIndexList New;
  New.reserve(Old.size());
  std::unordered_map<const TNode*, std::unordered_map<THandle, int>> NewRows;
  for (qsizetype K = 0; K < Old.size(); ++K) {
    const TWhere& W = Where[static_cast<size_t>(K)];
    if (!W.IsChild) {
      // A top-level row's new position is its node's Row, which SortRoots has already refreshed.
      New.append(createIndex(W.Node->Row, Old[K].column(), nullptr));
      continue;
    }
    // New rows by handle, made once per group that holds persistent rows (a large selection).
    auto [Rows, Made] = NewRows.try_emplace(W.Node);
    if (Made)
      for (size_t R = 0; R < W.Node->Children.size(); ++R) Rows->second.emplace(W.Node->Children[R].Item, int(R));
    // at() finds the handle because sorting only reorders a group's children; none are added or
    // removed.
    New.append(createIndex(Rows->second.at(W.Child), Old[K].column(), const_cast<TNode*>(W.Node)));
  }
  changePersistentIndexList(Old, New);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- the tree

TGroupedTreeModel::TNode* TGroupedTreeModel::FindGroup(THandle Group) const {
  // Linear scan; the IsGroup check keeps a loose item with the same handle from matching.
  for (const auto& N : FRoots)
    if (N->IsGroup && N->Handle == Group) return N.get();
  return nullptr;
}

void TGroupedTreeModel::AddGroup(THandle Group, const QString& Caption, int Rank) {
  if (FindGroup(Group)) return;
  auto Node = std::make_unique<TNode>();
  Node->IsGroup = true;
  Node->Handle = Group;
  Node->Caption = Caption;
  Node->Rank = Rank;
  // Groups and items share one counter, so anything added later sorts after earlier additions
  // among equal keys.
  Node->Serial = FSerial++;
  InsertRoot(std::move(Node));
}

// Finds the sorted place before announcing the insert, then renumbers from there. The group above
// may now be followed by a different row, so its last child's bottom line is re-sent, along with
// stripes from Row on.
void TGroupedTreeModel::InsertRoot(std::unique_ptr<TNode> Node) {
  const int Row = RootInsertRow(*Node);
  beginInsertRows({}, Row, Row);
  FRoots.insert(FRoots.begin() + Row, std::move(Node));
  RenumberRoots(Row);
  endInsertRows();
  // Row 0 gives -1 here, which NotifyLastChild ignores.
  NotifyLastChild(Row - 1);
  NotifyNeighbours({}, Row);
}

// Erasing the node drops a group's entries along with it; the group now above Row may gain a new
// follower, hence NotifyLastChild.
void TGroupedTreeModel::RemoveRoot(int Row) {
  beginRemoveRows({}, Row, Row);
  FRoots.erase(FRoots.begin() + Row);
  RenumberRoots(Row);
  endRemoveRows();
  NotifyLastChild(Row - 1);
  NotifyNeighbours({}, Row);
}

std::unique_ptr<TGroupedTreeModel::TNode> TGroupedTreeModel::LooseNode(THandle Item, quint64 Serial) {
  auto Node = std::make_unique<TNode>();
  Node->Handle = Item;
  Node->Serial = Serial;
  return Node;
}

// A caption is a group's key only while sorted, so only then can its row move through Resort.
void TGroupedTreeModel::SetGroupCaption(THandle Group, const QString& Caption) {
  TNode* N = FindGroup(Group);
  if (!N) return;
  N->Caption = Caption;
  const QModelIndex I = createIndex(N->Row, 0, nullptr);
  emit dataChanged(I, I.siblingAtColumn(FColumnCount - 1));
  if (FSortColumn >= 0) Resort();
}

void TGroupedTreeModel::NotifyNeighbours(const QModelIndex& Parent, int Row) {
  // Stripes and bottom lines depend on the neighbours: the rows from Row on and the one before.
  const int Count = rowCount(Parent);
  const int First = std::max(Row - 1, 0);
  // Example: removing the only row leaves Row 0 and Count 0, so there is nothing to announce.
  if (First >= Count) return;
  emit dataChanged(index(First, 0, Parent), index(Count - 1, FColumnCount - 1, Parent),
                   {Qt::BackgroundRole, StripeRole, BottomLineRole});
}

void TGroupedTreeModel::NotifyLastChild(int RootRow) {
  // Loose items and empty groups have no children, and Last becomes -1, so no signal is sent.
  if (RootRow < 0 || RootRow >= static_cast<int>(FRoots.size())) return;
  const int Last = static_cast<int>(FRoots[static_cast<size_t>(RootRow)]->Children.size()) - 1;
  if (Last < 0) return;
  const QModelIndex Parent = index(RootRow, 0);
  emit dataChanged(index(Last, 0, Parent), index(Last, FColumnCount - 1, Parent), {BottomLineRole});
}

void TGroupedTreeModel::AddItem(THandle Item, THandle Group) {
  // The serial is consumed even when the group turns out to be absent and nothing is added.
  const TEntry Entry{Item, FSerial++};
  if (Group == NoGroup) {
    InsertRoot(LooseNode(Item, Entry.Serial));
    return;
  }
  TNode* N = FindGroup(Group);
  if (!N) return;
  const int Row = ItemInsertRow(N->Children, Entry);
  // Built the same way index() builds a top-level index: cached Row and a null pointer.
  const QModelIndex Parent = createIndex(N->Row, 0, nullptr);
  beginInsertRows(Parent, Row, Row);
  N->Children.insert(N->Children.begin() + Row, Entry);
  endInsertRows();
  NotifyNeighbours(Parent, Row);
}

// Appends everything and sorts once; the reset makes views drop their indexes, so no per-row
// signals are needed.
void TGroupedTreeModel::AddItems(const std::vector<THandle>& Items, THandle Group) {
  TNode* N = Group == NoGroup ? nullptr : FindGroup(Group);
  if (Group != NoGroup && !N) return;
  beginResetModel();
  for (THandle Item : Items) {
    if (N) {
      N->Children.push_back({Item, FSerial++});
    } else {
      FRoots.push_back(LooseNode(Item, FSerial++));
    }
  }
  // Top-level additions always pass through SortRoots, which also sets the new nodes' Row fields,
  // since they start at 0. Appended children are already in adding order, so a group needs a sort
  // only when a column is sorted.
  if (FSortColumn >= 0 || !N) {
    SortRoots();
    if (N) SortChildren(N->Children);
  }
  endResetModel();
}

void TGroupedTreeModel::RemoveItem(THandle Item, THandle Group) {
  // Found by search, so Group must be the item's current group; an unknown pair is ignored.
  const QModelIndex I = ItemIndex(Item, Group);
  if (!I.isValid()) return;
  const int Row = I.row();
  if (Group == NoGroup) {
    RemoveRoot(Row);
    return;
  }
  // Non-null here, because ItemIndex has just found the item in this group.
  TNode* N = FindGroup(Group);
  const QModelIndex Parent = I.parent();
  beginRemoveRows(Parent, Row, Row);
  N->Children.erase(N->Children.begin() + Row);
  endRemoveRows();
  NotifyNeighbours(Parent, Row);
}

void TGroupedTreeModel::RemoveGroup(THandle Group) {
  const TNode* N = FindGroup(Group);
  if (!N) return;
  RemoveRoot(N->Row);
}

// Uses the move signals so views keep the moved row's selection and persistent indexes. The item
// takes a fresh serial, so among equal keys, or when unsorted, it lands after the destination's
// existing items.
void TGroupedTreeModel::MoveItem(THandle Item, THandle From, THandle To) {
  const QModelIndex I = ItemIndex(Item, From);
  // Nothing happens when the item is not in From or when To names no group.
  if (!I.isValid() || (To != NoGroup && !FindGroup(To))) return;
  if (From == To) return;
  const TEntry Entry{Item, FSerial++};
  const QModelIndex SourceParent = I.parent();
  const int SourceRow = I.row();
  // The destination row as it is before the item leaves its place.
  if (To == NoGroup) {
    auto Node = LooseNode(Item, Entry.Serial);
    const int DestRow = RootInsertRow(*Node);
    // A move from inside a group to the top level: the group's row does not move.
    beginMoveRows(SourceParent, SourceRow, SourceRow, {}, DestRow);
    FindGroup(From)->Children.erase(FindGroup(From)->Children.begin() + SourceRow);
    FRoots.insert(FRoots.begin() + DestRow, std::move(Node));
    // Only rows from DestRow on shifted; the groups above keep their rows.
    RenumberRoots(DestRow);
    endMoveRows();
  } else {
    TNode* Dest = FindGroup(To);
    const int DestRow = ItemInsertRow(Dest->Children, Entry);
    const QModelIndex DestParent = createIndex(Dest->Row, 0, nullptr);
    if (From == NoGroup) {
      // Groups come before the top-level items, so the destination keeps its row.
      beginMoveRows(SourceParent, SourceRow, SourceRow, DestParent, DestRow);
      FRoots.erase(FRoots.begin() + SourceRow);
      // Removing a loose item shifts only rows after it, and groups come before all loose items,
      // so DestParent stays valid.
      RenumberRoots(SourceRow);
    } else {
      beginMoveRows(SourceParent, SourceRow, SourceRow, DestParent, DestRow);
      TNode* Source = FindGroup(From);
      Source->Children.erase(Source->Children.begin() + SourceRow);
    }
    Dest->Children.insert(Dest->Children.begin() + DestRow, Entry);
    endMoveRows();
  }
  // Group rows keep their places in every move, so SourceParent still names the source.
  NotifyNeighbours(SourceParent, SourceRow);
  // Re-announces stripes and lines around the item's new place, found by searching its new group.
  const QModelIndex Now = ItemIndex(Item, To);
  NotifyNeighbours(Now.parent(), Now.row());
}

void TGroupedTreeModel::Clear() {
  // Serial counter and sort settings are kept.
  beginResetModel();
  FRoots.clear();
  endResetModel();
}

QModelIndex TGroupedTreeModel::GroupIndex(THandle Group, int Column) const {
  const TNode* N = FindGroup(Group);
  return N ? createIndex(N->Row, Column, nullptr) : QModelIndex();
}

// Both paths are linear scans, over the top level or over the group's children.
QModelIndex TGroupedTreeModel::ItemIndex(THandle Item, THandle Group, int Column) const {
  if (Group == NoGroup) {
    for (const auto& N : FRoots)
      if (!N->IsGroup && N->Handle == Item) return createIndex(N->Row, Column, nullptr);
    return {};
  }
  TNode* N = FindGroup(Group);
  if (!N) return {};
  const auto It = std::find_if(N->Children.begin(), N->Children.end(), [&](const TEntry& E) { return E.Item == Item; });
  if (It == N->Children.end()) return {};
  return createIndex(static_cast<int>(It - N->Children.begin()), Column, N);
}

bool TGroupedTreeModel::IsGroupRow(const QModelIndex& Index) const {
  // A child index has a non-null internal pointer, so only top-level group nodes pass.
  return Index.isValid() && !Index.internalPointer() && FRoots[static_cast<size_t>(Index.row())]->IsGroup;
}

TGroupedTreeModel::THandle TGroupedTreeModel::Handle(const QModelIndex& Index) const {
  // Returns 0 for an invalid index; otherwise the child's item handle, or the top-level node's
  // handle, group or item.
  if (!Index.isValid()) return 0;
  if (const auto* P = static_cast<const TNode*>(Index.internalPointer()))
    return P->Children[static_cast<size_t>(Index.row())].Item;
  return FRoots[static_cast<size_t>(Index.row())]->Handle;
}

TGroupedTreeModel::THandle TGroupedTreeModel::GroupOf(const QModelIndex& Index) const {
  const auto* P = Index.isValid() ? static_cast<const TNode*>(Index.internalPointer()) : nullptr;
  // Every top-level index, groups included, gives NoGroup.
  return P ? P->Handle : NoGroup;
}

std::vector<TGroupedTreeModel::THandle> TGroupedTreeModel::GroupItems(THandle Group) const {
  std::vector<THandle> Items;
  if (Group == NoGroup) {
    for (const auto& N : FRoots)
      if (!N->IsGroup) Items.push_back(N->Handle);
  } else if (const TNode* N = FindGroup(Group)) {
    for (const TEntry& E : N->Children) Items.push_back(E.Item);
  }
  return Items;
}

void TGroupedTreeModel::ItemChanged(THandle Item, THandle Group) {
  const QModelIndex I = ItemIndex(Item, Group);
  if (I.isValid()) emit dataChanged(I, I.siblingAtColumn(FColumnCount - 1));
}

// ---- QAbstractItemModel

QModelIndex TGroupedTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // Columns outside 0 to count-1 are rejected at every level.
  if (Row < 0 || Column < 0 || Column >= FColumnCount) return {};
  if (!Parent.isValid()) return Row < static_cast<int>(FRoots.size()) ? createIndex(Row, Column, nullptr) : QModelIndex();
  // Only column 0 of a top-level row has children; child rows never do.
  if (Parent.internalPointer() || Parent.column() != 0) return {};
  TNode* N = FRoots[static_cast<size_t>(Parent.row())].get();
  if (Row >= static_cast<int>(N->Children.size())) return {};
  return createIndex(Row, Column, N);
}

QModelIndex TGroupedTreeModel::parent(const QModelIndex& Child) const {
  const auto* N = Child.isValid() ? static_cast<const TNode*>(Child.internalPointer()) : nullptr;
  // The parent is rebuilt from the node's Row, which is why every change must keep Row current.
  return N ? createIndex(N->Row, 0, nullptr) : QModelIndex();
}

int TGroupedTreeModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return static_cast<int>(FRoots.size());
  if (Parent.internalPointer() || Parent.column() != 0) return 0;
  return static_cast<int>(FRoots[static_cast<size_t>(Parent.row())]->Children.size());
}

int TGroupedTreeModel::columnCount(const QModelIndex&) const { return FColumnCount; }

bool TGroupedTreeModel::hasChildren(const QModelIndex& Parent) const { return rowCount(Parent) > 0; }

QVariant TGroupedTreeModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const auto* P = static_cast<const TNode*>(Index.internalPointer());
  const TNode* Root = P ? nullptr : FRoots[static_cast<size_t>(Index.row())].get();
  if (Root && Root->IsGroup) {
    if (Role == GroupRowRole) return true;
    if (Role == HandleRole) return QVariant::fromValue(Root->Handle);
    // Every other role of a group row goes to GroupData, so stripes and bottom lines are answered
    // for items only.
    return GroupData(Root->Handle, Root->Caption, Index.column(), Role);
  }
  const THandle Item = P ? P->Children[static_cast<size_t>(Index.row())].Item : Root->Handle;
  switch (Role) {
    case GroupRowRole: return false;
    case HandleRole: return QVariant::fromValue(Item);
    case StripeRole: {
      // Top-level items count from the first one after the groups.
      int Row = Index.row();
      if (!P) Row -= static_cast<int>(std::count_if(FRoots.begin(), FRoots.end(), [](const auto& N) { return N->IsGroup; }));
      // Children count from 0 within their group. Example: with two groups, a loose item at
      // top-level row 3 becomes 3 - 2 = 1 and is striped.
      return Row % 2 == 1;
    }
    case BottomLineRole:
      // Every item but the last of a group that another group follows.
      return !(P && Index.row() + 1 == static_cast<int>(P->Children.size()) &&
               P->Row + 1 < static_cast<int>(FRoots.size()) && FRoots[static_cast<size_t>(P->Row) + 1]->IsGroup);
    default: return ItemData(Item, Index.column(), Role);
  }
}

bool TGroupedTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Group rows are never edited here; the subclass's SetItemData decides, and only a true result
  // is announced, for that cell and role.
  if (!Index.isValid() || IsGroupRow(Index)) return false;
  if (!SetItemData(Handle(Index), Index.column(), Value, Role)) return false;
  emit dataChanged(Index, Index, {Role});
  return true;
}

Qt::ItemFlags TGroupedTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  // Group rows are headers: never selectable, so that a selection holds items only.
  if (IsGroupRow(Index)) return Qt::ItemIsEnabled;
  // Items never have children; the subclass's flags decide the rest.
  return ItemFlags(Handle(Index), Index.column()) | Qt::ItemNeverHasChildren;
}

QVariant TGroupedTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // Answers only horizontal display text for existing sections; everything else is empty.
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= FColumnCount) return {};
  return HeaderText(Section);
}

QString TGroupedTreeModel::ItemSortText(THandle Item, int Column) const {
  return ItemData(Item, Column, Qt::DisplayRole).toString();
}

// The empty text makes every tie fall through to the serial.
QString TGroupedTreeModel::ItemTieSortText(THandle, int) const { return {}; }

Qt::ItemFlags TGroupedTreeModel::ItemFlags(THandle, int) const { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

bool TGroupedTreeModel::SetItemData(THandle, int, const QVariant&, int) { return false; }

QVariant TGroupedTreeModel::GroupData(THandle, const QString& Caption, int Column, int Role) const {
  if (Column != 0) return {};
  if (Role == Qt::DisplayRole) return Caption;
  if (Role == Qt::FontRole) {
    QFont F;
    F.setBold(true);
    return F;
  }
  return {};
}

QVariant TGroupedTreeModel::HeaderText(int) const { return {}; }
