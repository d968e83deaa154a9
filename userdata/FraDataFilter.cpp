/*
 * Shows a check-box tree with one bold row per waypoint database, that database's groups as its
 * children and the manager's default group as a top-level row, and keeps FChecked, the set of
 * checked groups, in step with the boxes. The constructor calls BuildChecked before Refill,
 * because Refill sets every group box from FChecked; each later Refill rebuilds all rows from the
 * source. ItemChanged is the one path from a box to FChecked: a database row carries its state
 * down to its group rows, a group row has its database row's state derived again, and OnChange
 * follows. FFilling mutes ItemChanged while rows are built or relabelled, and the destructor's
 * Save writes FChecked to the settings key in mode 2.
 */
#include <userdata/FraDataFilter.h>

#include <core/AppReg.h>
#include <core/KvDrawing.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightColors.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/WaypointGroupRows.h>

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Root argument passed to every registry call below.
constexpr int RootProgram = 1;

constexpr TLanguageStrings TextGroupFilter = {"Group filter",   "Groepfilter",    "Gruppenfilter", "Filtre de groupes",
                                              "Filtro de grupos", "Filtro gruppi", "Gruppefilter",  "Gruppfilter"};
constexpr TLanguageStrings TextNoGroups = {"No waypoint groups available",
                                           "Geen waypointgroepen beschikbaar",
                                           "Keine Wegpunktgruppen vorhanden",
                                           "Aucun groupe de waypoints disponible",
                                           "No hay grupos de waypoints disponibles",
                                           "Nessun gruppo di waypoint disponibile",
                                           "Ingen waypointgrupper tilgængelige",
                                           "Inga waypointgrupper tillgängliga"};

// The kind of a row, kept under KindRole; placeholder rows hold no object.
enum TRowKind { DatabaseRow, GroupRow, PlaceholderRow };
constexpr int KindRole = Qt::UserRole;
// The row's database or group, stored as a quintptr and read back by RowObject.
constexpr int ObjectRole = Qt::UserRole + 1;
// The number of waypoints AddGroupRow counted for a group row, shown in brackets after its name.
constexpr int CountRole = Qt::UserRole + 2;

template <class T>
T* RowObject(const QTreeWidgetItem* Row) {
  // A row without ObjectRole data gives an invalid QVariant, whose quintptr value is 0, so this
  // yields nullptr.
  return reinterpret_cast<T*>(Row->data(0, ObjectRole).value<quintptr>());
}
int Kind(const QTreeWidgetItem* Row) { return Row->data(0, KindRole).toInt(); }
IWaypointGroup* RowGroup(const QTreeWidgetItem* Row) {
  // Non-null only for group rows, so callers use it both to get the group and to test the row's
  // kind.
  return Kind(Row) == GroupRow ? RowObject<IWaypointGroup>(Row) : nullptr;
}

// Rows in their order: "Ungrouped" first and the current database first whichever way the list
// is sorted; otherwise names with numeric tails as numbers.
class TFilterRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  const IWaypointDatabase* Current = nullptr;

  // Ranks decide first: 0 for the ungrouped row, 1 for the current database's row, 2 for the rest,
  // placeholders included; only rows of equal rank are compared by name.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const bool Ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const auto Rank = [this](const QTreeWidgetItem& R) {
      if (IWaypointGroup* G = RowGroup(&R)) return G->IsUngrouped() ? 0 : 2;
      return Kind(&R) == DatabaseRow && Current && RowObject<IWaypointDatabase>(&R) == Current ? 1 : 2;
    };
    const int A = Rank(*this), B = Rank(Other);
    // The rank test is turned round for a descending sort, which puts the greater row first: the
    // database row (rank 2) then reports itself less than the ungrouped row (rank 0), because 2 >
    // 0 is true, so the ungrouped row stays on top. Names are not turned round and so follow the
    // sort direction.
    if (A != B) return Ascending ? A < B : A > B;
    return CompareTextByTrailingNumber(SortName(*this), SortName(Other)) < 0;
  }

 private:
  // Sorts by the object's own name, not by the row text, so the count suffix and DatabaseCaption
  // do not move a row.
  static QString SortName(const QTreeWidgetItem& R) {
    if (Kind(&R) == DatabaseRow) return GetWaypointDatabaseName(RowObject<IWaypointDatabase>(&R));
    return GetWaypointItemName(RowGroup(&R));
  }
};

// The "no groups" line wraps within the filter's width instead of being cut or pushing the column
// wider than the filter: the filter stays narrow beside the lists it filters.
class TPlaceholderDelegate : public QStyledItemDelegate {
 public:
  // The viewport's resize events reach eventFilter below, where placeholder rows are told to
  // measure again.
  explicit TPlaceholderDelegate(QTreeWidget* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {
    Tree->viewport()->installEventFilter(this);
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (Index.data(KindRole).toInt() != PlaceholderRow) return QStyledItemDelegate::sizeHint(Option, Index);
    // Depth counts the indentation steps before the row's text: one for a decorated root, one per
    // ancestor.
    int Depth = FTree->rootIsDecorated() ? 1 : 0;
    for (QModelIndex P = Index.parent(); P.isValid(); P = P.parent()) ++Depth;
    const int Margin = TextMargin();
    // Example: a viewport 200 wide with indentation 20 and a decorated root gives a placeholder
    // under a database row depth 2 and width 200 - 40 = 160; however narrow the viewport, the text
    // keeps at least eight average characters of width.
    const int Width = std::max(FTree->viewport()->width() - Depth * FTree->indentation(), 8 * Option.fontMetrics.averageCharWidth());
    // The height bound of 100000 only leaves room for every wrapped line, so the returned
    // rectangle's height is the text's full height.
    const QRect Text = Option.fontMetrics.boundingRect(QRect(0, 0, Width - 2 * Margin, 100000), WrapFlags,
                                                       Index.data().toString());
    // The two extra pixels match the one-pixel inset above and below the text in paint; the row is
    // never lower than a plain row.
    return {Width, std::max(Text.height() + 2, QStyledItemDelegate::sizeHint(Option, Index).height())};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (Index.data(KindRole).toInt() != PlaceholderRow) {
      QStyledItemDelegate::paint(Painter, Option, Index);
      return;
    }
    // The style draws the row's background and state with the text removed, so it cannot draw the
    // line cut on one line; the wrapped text is drawn over it afterwards.
    QStyleOptionViewItem Opt(Option);
    initStyleOption(&Opt, Index);
    const QString Text = Opt.text;
    Opt.text.clear();
    FTree->style()->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, FTree);
    Painter->save();
    // The colour comes from the row's foreground brush, set in AddDatabaseRow.
    Painter->setPen(Index.data(Qt::ForegroundRole).value<QBrush>().color());
    const int Margin = TextMargin();
    Painter->drawText(Option.rect.adjusted(Margin, 1, -Margin, -1), WrapFlags, Text);
    Painter->restore();
  }

 protected:
  // Placeholders exist only as children of top-level database rows, so only the first level of
  // children is searched; the event is always passed on.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // A new width wraps the line anew.
    if (Event->type() == QEvent::Resize && static_cast<QResizeEvent*>(Event)->oldSize().width() != FTree->viewport()->width())
      for (int I = 0; I < FTree->topLevelItemCount(); ++I) {
        const QTreeWidgetItem* Top = FTree->topLevelItem(I);
        for (int C = 0; C < Top->childCount(); ++C)
          if (Kind(Top->child(C)) == PlaceholderRow) emit sizeHintChanged(FTree->indexFromItem(Top->child(C)));
      }
    return QStyledItemDelegate::eventFilter(Watched, Event);
  }

 private:
  static constexpr int WrapFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
  // The same margin is taken off both sides in sizeHint and paint, so the measured and the drawn
  // widths agree.
  int TextMargin() const { return FTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FTree) + 1; }

  QTreeWidget* FTree;
};

}  // namespace

TFrameDataFilter::TFrameDataFilter(IWaypointManager* Source, IWaypointDatabase* Database,
                                   IWaypointDatabase* CurrentDatabase, const QString& DatabaseCaption, int Mode,
                                   const QString& RegistryKey, bool KeepAll, QWidget* Parent)
    : THandlerBoundary(Parent),
      FSource(Source),
      FDatabase(Database),
      FCurrentDatabase(CurrentDatabase),
      FDatabaseCaption(DatabaseCaption),
      FMode(Mode),
      FRegistryKey(RegistryKey),
      FKeepAll(KeepAll),
      FChecked(WaypointGroupListCreate(WaypointListUnique)),
      FOffered(WaypointGroupListCreate(WaypointListUnique)) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FTree = new QTreeWidget(this);
  FTree->setColumnCount(1);
  FTree->setHeaderLabels({LangStr(TextGroupFilter)});
  FTree->setSelectionMode(QAbstractItemView::NoSelection);
  FTree->setAlternatingRowColors(true);
  // The delegate is parented to the tree and wraps only placeholder rows; every other row is drawn
  // as usual.
  FTree->setItemDelegate(new TPlaceholderDelegate(FTree));
  // Rows are never cut: the column takes the width of its longest row and a narrow filter scrolls
  // sideways; only the "no groups" line wraps instead.
  FTree->header()->setStretchLastSection(false);
  FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Sorting goes through TFilterRow::operator<, so the ungrouped and current database rows stay
  // first in either direction.
  FTree->setSortingEnabled(true);
  FTree->sortByColumn(0, Qt::AscendingOrder);
  Layout->addWidget(FTree);
  // Every check-box change, by the user or by code, goes through ItemChanged; FFilling and signal
  // blocking keep code-made changes out.
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item) { ItemChanged(Item); });
  // A click on a row's text toggles its box as a click on the box does.
  connect(FTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* Item) {
    FPressedRow = Item;
    FPressedState = Item->checkState(0);
  });
  connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
    // Qt toggles a box on the release, before itemClicked is emitted, so a state still equal to
    // the one at the press means the box was not hit; the same row must also have been pressed, so
    // a drag from another row does nothing.
    const bool OnText = Item == FPressedRow && Item->checkState(0) == FPressedState;
    FPressedRow = nullptr;
    // Placeholders, database rows without groups and the disabled edit-group row are left alone.
    if (OnText && (Item->flags() & Qt::ItemIsUserCheckable) && !Item->isDisabled())
      Item->setCheckState(0, FPressedState == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  // BuildChecked must run first: Refill sets each group box from FChecked.
  BuildChecked();
  Refill();
}

// The checked set is written only here, when the frame goes.
TFrameDataFilter::~TFrameDataFilter() { Save(); }

// A single-database filter lists through that database's manager, whose default group becomes the
// ungrouped row.
IWaypointManager* TFrameDataFilter::ListingManager() const { return FDatabase ? FDatabase->GetManager() : FSource; }

void TFrameDataFilter::BuildChecked() {
  IWaypointManager* Manager = ListingManager();
  IAppRegistry* Reg = GetAppReg();
  // The settings key is read only in mode 2 and only when it exists; otherwise every group starts
  // checked through CheckNewGroups.
  if (FMode == 2 && !FRegistryKey.isEmpty() && AppRegKeyExists(Reg, RootProgram, FRegistryKey)) {
    QStringList Names;
    IKvError* Error = nullptr;
    AppRegGetValueNames(Reg, RootProgram, FRegistryKey, Names, Error);
    Error = nullptr;  // a setting that cannot be kept costs only the remembered choice
    // Each value name is a group GUID written by Save; the values themselves are not read.
    for (const QString& Name : Names) {
      TGUID Guid;
      // A damaged value is passed over: one bad name must not keep the dialogs shut.
      if (!TryStrToGUID(Name, Guid)) continue;
      if (FDatabase) {
        // The default group is not looked up among the database's groups, so its GUID is compared
        // with it separately.
        const int32_t I = FDatabase->FindGroupByGUID(Guid);
        if (I >= 0) FChecked->Add(FDatabase->GetGroup(I));
        else if (Manager->GetDefaultGroup()->GetGUID() == Guid) FChecked->Add(Manager->GetDefaultGroup());
      } else {
        const int32_t I = FSource->FindGroupByGUID(Guid);
        if (I >= 0) FChecked->Add(FSource->GetGroup(I));
      }
    }
    return;
  }
  CheckNewGroups();
}

void TFrameDataFilter::CheckNewGroups() {
  // A group goes into FChecked only the first time it is offered, so a group the user has
  // unchecked is not checked again on a later Refill.
  const auto Offer = [this](IWaypointGroup* Group) {
    if (FOffered->Find(Group)) return;
    FOffered->Add(Group);
    FChecked->Add(Group);
  };
  if (FDatabase) {
    for (int32_t I = FDatabase->GetGroupCount() - 1; I >= 0; --I) Offer(FDatabase->GetGroup(I));
    // With one database the manager's default group is offered beside the database's own groups.
    Offer(ListingManager()->GetDefaultGroup());
  } else {
    for (int32_t I = 0; I < FSource->GetGroupCount(); ++I) Offer(FSource->GetGroup(I));
  }
}

void TFrameDataFilter::Save() {
  // Without a key there is nowhere to keep the set: clearing "" would clear every setting.
  if (FMode != 2 || FRegistryKey.isEmpty()) return;
  IAppRegistry* Reg = GetAppReg();
  IKvError* Error = nullptr;
  // The key is emptied first so that a group unchecked since the last save leaves no value behind;
  // then one value named by each checked group's GUID is written, and BuildChecked reads back only
  // the names.
  AppRegClearKey(Reg, RootProgram, FRegistryKey, Error);
  Error = nullptr;  // a setting that cannot be kept costs only the remembered choice
  for (int32_t I = 0; I < FChecked->GetCount(); ++I) {
    AppRegWriteInteger(Reg, RootProgram, FRegistryKey, GUIDToStr(FChecked->GetItem(I)->GetGUID()), 0, Error);
    Error = nullptr;  // a setting that cannot be kept costs only the remembered choice
  }
}

void TFrameDataFilter::GetCheckedGroups(IWaypointList* Waypoints) const {
  Waypoints->Clear();
  // Collects the waypoints of every checked group through the listing manager.
  ListingManager()->CollectWaypoints(Waypoints, FChecked.get());
  // The default group is the manager's, shared by its databases: a filter of one database keeps
  // the ungrouped waypoints of that one alone.
  for (int32_t I = Waypoints->GetCount() - 1; I >= 0; --I) {
    // The walk runs backwards so that a Delete does not shift the waypoints not yet visited.
    const IWaypoint* Waypoint = Waypoints->GetItem(I);
    // Exportability is checked only when FKeepAll is false.
    if ((FDatabase && Waypoint->GetDatabase() != FDatabase) || (!FKeepAll && !Waypoint->IsExportable()))
      Waypoints->Delete(I);
  }
}

QTreeWidgetItem* TFrameDataFilter::AddGroupRow(QTreeWidgetItem* Parent, IWaypointGroup* Group) {
  // Non-exportable groups get no row unless FKeepAll, but the ungrouped row always appears;
  // callers ignore the nullptr.
  if (!FKeepAll && !Group->IsExportable() && !Group->IsUngrouped()) return nullptr;
  auto* Row = Parent ? new TFilterRow(Parent) : new TFilterRow(FTree);
  Row->Current = FCurrentDatabase;
  Row->setData(0, KindRole, GroupRow);
  Row->setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(Group)));
  // The count follows the same rule: with FKeepAll false, a group of 5 waypoints of which 2 are
  // not exportable shows (3).
  int Count = 0;
  for (int32_t I = 0; I < Group->GetWaypointCount(); ++I)
    if (FKeepAll || Group->GetWaypoint(I)->IsExportable()) ++Count;
  Row->setData(0, CountRole, Count);
  Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  // During Refill FFilling is set, so this state change is not taken as the user's.
  Row->setCheckState(0, FChecked->Find(Group) ? Qt::Checked : Qt::Unchecked);
  return Row;
}

QTreeWidgetItem* TFrameDataFilter::AddDatabaseRow(IWaypointDatabase* Database) {
  auto* Row = new TFilterRow(FTree);
  Row->Current = FCurrentDatabase;
  Row->setData(0, KindRole, DatabaseRow);
  Row->setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(Database)));
  QFont Bold = FTree->font();
  Bold.setBold(true);
  Row->setFont(0, Bold);
  Row->setFlags(Qt::ItemIsEnabled);
  // Groups are added in reverse index order; the sortItems call in Refill sets the order shown.
  for (int32_t I = Database->GetGroupCount() - 1; I >= 0; --I) AddGroupRow(Row, Database->GetGroup(I));
  // A database without groups gets a placeholder child and stays without a box; one with groups
  // gets a box, unchecked here and derived by the caller from its group rows.
  if (Database->GetGroupCount() == 0) {
    auto* Placeholder = new TFilterRow(Row);
    Placeholder->setData(0, KindRole, PlaceholderRow);
    Placeholder->setForeground(0, TColorToQColor(AlarmColor()));  // red, as night view shows it
    Placeholder->setFlags(Qt::ItemIsEnabled);
  } else {
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Row->setCheckState(0, Qt::Unchecked);
  }
  return Row;
}

// A database row without a box, such as one holding only the placeholder, is left as it is.
void TFrameDataFilter::DeriveCheckState(QTreeWidgetItem* DatabaseRow) {
  if (!(DatabaseRow->flags() & Qt::ItemIsUserCheckable)) return;
  int Checked = 0;
  for (int I = 0; I < DatabaseRow->childCount(); ++I) {
    const QTreeWidgetItem* Child = DatabaseRow->child(I);
    // Disabled rows do not count as checked.
    if (Child->checkState(0) == Qt::Checked && !Child->isDisabled()) ++Checked;
  }
  // Example: of 3 group rows, 0 checked gives Unchecked, 3 gives Checked, and 1 or 2 give
  // PartiallyChecked.
  DatabaseRow->setCheckState(0, Checked == 0                          ? Qt::Unchecked
                                : Checked == DatabaseRow->childCount() ? Qt::Checked
                                                                       : Qt::PartiallyChecked);
}

void TFrameDataFilter::Refill() {
  // Mode 1 offers the groups added since the last fill before any row is made, so they appear
  // checked.
  if (FMode == 1) CheckNewGroups();
  // FFilling mutes ItemChanged for the check states set while rows are made; updates stay off
  // until the tree is complete.
  FFilling = true;
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  IWaypointManager* Manager = ListingManager();
  if (FDatabase) {
    // Databases that are not listed are left out unless FKeepAll.
    if (FKeepAll || FDatabase->IsListed()) {
      DeriveCheckState(AddDatabaseRow(FDatabase));
    }
  } else {
    // Databases are walked from the last index down; the sort below sets the order shown.
    for (int32_t I = FSource->GetDatabaseCount() - 1; I >= 0; --I) {
      IWaypointDatabase* Database = FSource->GetDatabase(I);
      if (!FKeepAll && !Database->IsListed()) continue;
      DeriveCheckState(AddDatabaseRow(Database));
    }
  }
  // The default group is a top-level row after all database rows, whether one database or many are
  // listed.
  AddGroupRow(nullptr, Manager->GetDefaultGroup());
  // The rows were recreated, so the edit group's row is found and disabled again.
  if (FEditGroup) SetEditGroup(FEditGroup);
  UpdateTexts();
  // Sorting again in the header's present direction keeps a direction the user chose.
  FTree->sortItems(0, FTree->header()->sortIndicatorOrder());
  FTree->expandAll();
  FTree->setUpdatesEnabled(true);
  FFilling = false;
}

void TFrameDataFilter::UpdateTexts() {
  // setText emits itemChanged; FFilling is saved and restored rather than cleared, so a call from
  // Refill leaves it set.
  const bool WasFilling = FFilling;
  FFilling = true;
  const auto Text = [this](QTreeWidgetItem* Row) {
    switch (Kind(Row)) {
      case DatabaseRow: {
        auto* Database = RowObject<IWaypointDatabase>(Row);
        // The caption replaces the name only for the current database, and only when it is not
        // empty.
        Row->setText(0, Database == FCurrentDatabase && !FDatabaseCaption.isEmpty() ? FDatabaseCaption
                                                                                    : GetWaypointDatabaseName(Database));
        break;
      }
      case PlaceholderRow: Row->setText(0, LangStr(TextNoGroups)); break;
      default: {
        IWaypointGroup* Group = RowGroup(Row);
        // Example: a group named Trees with a count of 12 reads "Trees (12)"; the edit group shows
        // only FEditGroupName, without a count.
        const QString Count = QStringLiteral(" (%1)").arg(Row->data(0, CountRole).toInt());
        if (Group->IsUngrouped()) Row->setText(0, LangStr(WaypointGroupTexts::Ungrouped) + Count);
        else if (Group == FEditGroup && !FEditGroupName.isEmpty()) Row->setText(0, FEditGroupName);
        else Row->setText(0, GetWaypointItemName(Group) + Count);
      }
    }
  };
  // The tree has two levels, so the top-level rows and their children are all the rows.
  for (int I = 0; I < FTree->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Top = FTree->topLevelItem(I);
    Text(Top);
    for (int C = 0; C < Top->childCount(); ++C) Text(Top->child(C));
  }
  FFilling = WasFilling;
}

void TFrameDataFilter::SetGroupList(IWaypointDatabase* Database) {
  // The current database sorts first and takes the caption, so every row is rebuilt.
  FCurrentDatabase = Database;
  Refill();
}

void TFrameDataFilter::SetText(const QString& Caption) {
  FDatabaseCaption = Caption;
  UpdateTexts();
}

void TFrameDataFilter::SetEditGroup(IWaypointGroup* Group) {
  // The name is taken now; SetEditGroupName replaces it later.
  FEditGroup = Group;
  FEditGroupName = GetWaypointItemName(Group);
  // Every group row under a database row is enabled again first, so only the newest edit group
  // stays disabled; the top-level ungrouped row is never disabled.
  for (int I = 0; I < FTree->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Top = FTree->topLevelItem(I);
    if (Kind(Top) != DatabaseRow) continue;
    for (int C = 0; C < Top->childCount(); ++C) {
      QTreeWidgetItem* Row = Top->child(C);
      if (Kind(Row) != GroupRow) continue;
      Row->setDisabled(false);
      if (RowGroup(Row) == Group) {
        Row->setCheckState(0, Qt::Unchecked);  // through ItemChanged: out of the checked set
        Row->setDisabled(true);
      }
    }
  }
  UpdateTexts();
}

void TFrameDataFilter::SetEditGroupName(const QString& Name) {
  FEditGroupName = Name;
  UpdateTexts();
}

void TFrameDataFilter::ItemChanged(QTreeWidgetItem* Item) {
  // Changes made while rows are built or relabelled are not the user's.
  if (FFilling) return;
  const Qt::CheckState State = Item->checkState(0);
  {
    // The rows changed here follow from the user's change; they are no changes of their own.
    const QSignalBlocker Block(FTree);
    if (Kind(Item) == DatabaseRow) {
      // PartiallyChecked holds no choice for the group rows, so nothing changes and OnChange is
      // not called.
      if (State == Qt::PartiallyChecked) return;
      for (int C = 0; C < Item->childCount(); ++C) {
        QTreeWidgetItem* Child = Item->child(C);
        IWaypointGroup* Group = RowGroup(Child);
        // Placeholder rows have no group.
        if (!Group) continue;
        if (State == Qt::Checked) FChecked->Add(Group);
        else FChecked->Remove(Group);
        if (!Child->isDisabled()) Child->setCheckState(0, State);
      }
    } else if (IWaypointGroup* Group = RowGroup(Item)) {
      if (State == Qt::Checked) FChecked->Add(Group);
      else FChecked->Remove(Group);
      // Only group rows under a database row have a parent; the top-level ungrouped row has no
      // database row to update.
      if (Item->parent()) DeriveCheckState(Item->parent());
    }
  }
  FTree->viewport()->update();
  // OnChange runs after FChecked holds the new state, so a handler reading Checked sees it.
  if (OnChange) OnChange();
}
