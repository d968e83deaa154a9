#pragma once
// Base of the program's grouped lists: header-like group rows at the top level with their items
// below, and items that belong to no group beside them (after the groups). Subclasses own the
// items and supply their cells; this class keeps the tree and its order. Items and groups are
// handles of the subclass (an index or a pointer), never dereferenced here. UI thread only.
//
// Order: groups by rank first (lower ranks on top in both directions: "user database first",
// "Ungrouped first"), then by caption; items by the sort text of the sort column. Texts compare
// without case with numeric tails as numbers ("WP9" before "WP10"); ties keep the order of adding.
// While sorted, added rows go to their sorted place.

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

class TGroupedTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  using THandle = quintptr;

  enum TRole {
    GroupRowRole = Qt::UserRole + 0x100,  // bool: a group row
    StripeRole,                           // bool: an item row at an odd index among its siblings
    BottomLineRole,                       // bool: an item row that gets a line along its bottom
    HandleRole,                           // the row's handle (quintptr)
    DimTextRole,                          // bool: text in the button shadow colour (secondary facts)
  };

  explicit TGroupedTreeModel(int ColumnCount, QObject* Parent = nullptr);
  ~TGroupedTreeModel() override;

  // ---- the tree
  // Rank: lower ranks sort first in both directions. A handle already present is not added again.
  void AddGroup(THandle Group, const QString& Caption, int Rank = 0);
  void SetGroupCaption(THandle Group, const QString& Caption);
  // The group of items at the top level, after the groups.
  static constexpr THandle NoGroup = ~THandle(0);
  void AddItem(THandle Item, THandle Group);
  // Many items at once: one reset instead of one insertion per row (a new list, or a reload).
  void AddItems(const std::vector<THandle>& Items, THandle Group);
  void RemoveItem(THandle Item, THandle Group);
  void RemoveGroup(THandle Group);  // with its items
  // To another group (or NoGroup), to its sorted place there (the end when unsorted).
  void MoveItem(THandle Item, THandle From, THandle To);
  void Clear();
  // Row of the item's or group's index; invalid when absent.
  QModelIndex ItemIndex(THandle Item, THandle Group, int Column = 0) const;
  QModelIndex GroupIndex(THandle Group, int Column = 0) const;
  bool IsGroupRow(const QModelIndex& Index) const;
  THandle Handle(const QModelIndex& Index) const;
  // The group an item row belongs to (NoGroup at the top level).
  THandle GroupOf(const QModelIndex& Index) const;
  // Item handles of a group in shown order.
  std::vector<THandle> GroupItems(THandle Group) const;
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }
  // Sorts again with the current column and order (after sort texts changed).
  void Resort();

  // ---- QAbstractItemModel
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  bool hasChildren(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  // Column -1 restores the order of adding.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 protected:
  // A cell of an item row.
  virtual QVariant ItemData(THandle Item, int Column, int Role) const = 0;
  // The text an item sorts by in Column (the cell's display text unless overridden).
  virtual QString ItemSortText(THandle Item, int Column) const;
  // The text that orders two items whose sort texts in Column are equal (none unless overridden;
  // equal ones keep the order of adding).
  virtual QString ItemTieSortText(THandle Item, int Column) const;
  virtual Qt::ItemFlags ItemFlags(THandle Item, int Column) const;
  virtual bool SetItemData(THandle Item, int Column, const QVariant& Value, int Role);
  // A cell of a group row: column 0 shows the caption in bold; the rest are empty.
  virtual QVariant GroupData(THandle Group, const QString& Caption, int Column, int Role) const;
  virtual QVariant HeaderText(int Section) const;
  // Notifies views that an item's cells changed (all columns).
  void ItemChanged(THandle Item, THandle Group);
  // A new number of columns: the views are reset (their highlight and expansion go); a sort column
  // that no longer exists gives way to column 0.
  void SetColumnCount(int Count);

 private:
  struct TEntry {
    THandle Item;
    quint64 Serial;
  };
  struct TNode;
  TNode* FindGroup(THandle Group) const;
  // The upper-cased UTF-8 key of a text, compared with the engine's trailing-number order.
  static std::string SortKey(const QString& Text);
  // Tie: two items, so ItemTieSortText decides between equal keys.
  bool EntryBefore(const std::string& KeyA, const TEntry& A, const std::string& KeyB, const TEntry& B,
                   bool Tie = true) const;
  bool RootBefore(const TNode& A, const std::string& KeyA, const TNode& B, const std::string& KeyB) const;
  int ItemInsertRow(const std::vector<TEntry>& Items, const TEntry& Entry) const;
  int RootInsertRow(const TNode& Node) const;
  void SortChildren(std::vector<TEntry>& Items) const;
  void SortRoots();
  void RenumberRoots(int From);
  // A top-level row in or out, with the notifications of its neighbours.
  void InsertRoot(std::unique_ptr<TNode> Node);
  void RemoveRoot(int Row);
  static std::unique_ptr<TNode> LooseNode(THandle Item, quint64 Serial);
  void NotifyNeighbours(const QModelIndex& Parent, int Row);
  // The bottom line of a group's last item depends on the top-level row after the group.
  void NotifyLastChild(int RootRow);

  int FColumnCount;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  std::vector<std::unique_ptr<TNode>> FRoots;  // groups first, then items of no group
  quint64 FSerial = 0;  // order of adding, for the unsorted order and ties
};
