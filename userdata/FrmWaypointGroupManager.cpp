/*
 * Shows the default group, and every waypoint database with its groups, in one tree. The user
 * ticks which groups show on the charts, and can add, rename, edit and delete groups. Each row
 * stores its kind and a pointer to its group or database in item data roles; GroupOf, RowOf and
 * the sort read these back. FillList rebuilds the whole tree under FFilling, and ItemChanged
 * checks that flag so that text or check-state changes made by code are not taken as user edits.
 * Ticks go straight into FVisible; renames and Add, Edit and Delete change the engine at once,
 * then refresh the rows.
 */
#include "FrmWaypointGroupManager.h"

#include "FrmWaypointGroupEdit.h"
#include "WaypointGroupRows.h"
#include "WaypointTypeTools.h"

#include <core/KvEdits.h>
#include <core/FrmMsg.h>
#include <core/KvDrawing.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr TLanguageStrings TextCaption = {"Waypoint group manager",       "Waypointgroepenbeheer",
                                          "Wegpunktgruppen-Verwaltung",   "Gestionnaire des groupes de waypoints",
                                          "Administrador de grupos de waypoints", "Gestione gruppi di waypoint",
                                          "Håndtering af waypointgrupper", "Hantering av waypointgrupper"};
constexpr TLanguageStrings TextInformation = {
    "Check the waypoint groups that you want to show on the charts",
    "Vink de waypointgroepen aan die u op de kaarten wilt zien",
    "Haken Sie die Wegpunktgruppen an, die auf den Karten erscheinen sollen",
    "Cochez les groupes de waypoints à afficher sur les cartes",
    "Marque los grupos de waypoints que desea ver en las cartas",
    "Selezionare i gruppi di waypoint da mostrare sulle carte",
    "Markér de waypointgrupper, som skal vises på søkortene",
    "Markera de waypointgrupper som ska visas på sjökorten"};
constexpr TLanguageStrings TextVisible = {"Visible", "Zichtbaar", "Sichtbar", "Visible",
                                          "Visible", "Visibile",  "Synlig",   "Synlig"};
constexpr TLanguageStrings TextCount = {"Number of waypoints",  "Aantal waypoints",     "Anzahl Wegpunkte",
                                        "Nombre de waypoints",  "Número de waypoints",  "Numero di waypoint",
                                        "Antal waypoints",      "Antal waypoints"};
constexpr TLanguageStrings TextPlaceholder = {"No waypoint groups present in this database",
                                              "Geen waypointgroepen in deze database",
                                              "Keine Wegpunktgruppen in dieser Datenbank",
                                              "Aucun groupe de waypoints dans cette base de données",
                                              "No hay grupos de waypoints en esta base de datos",
                                              "Nessun gruppo di waypoint in questo database",
                                              "Ingen waypointgrupper i denne database",
                                              "Inga waypointgrupper i denna databas"};
constexpr TLanguageStrings TextAdd = {"Add", "Toevoegen", "Hinzufügen", "Ajouter",
                                      "Añadir", "Aggiungi", "Tilføj",   "Lägg till"};
constexpr TLanguageStrings TextDeleteCaption = {"Delete waypoint groups",      "Waypointgroepen verwijderen",
                                                "Wegpunktgruppen löschen",     "Supprimer des groupes de waypoints",
                                                "Eliminar grupos de waypoints", "Elimina gruppi di waypoint",
                                                "Slet waypointgrupper",        "Ta bort waypointgrupper"};
constexpr TLanguageStrings TextDeleteMessage = {
    "You have selected the following waypoint groups which are about to be deleted.",
    "U hebt de volgende waypointgroepen geselecteerd die verwijderd gaan worden.",
    "Sie haben die folgenden Wegpunktgruppen ausgewählt, die gelöscht werden sollen.",
    "Vous avez sélectionné les groupes de waypoints suivants, qui vont être supprimés.",
    "Ha seleccionado los siguientes grupos de waypoints, que se van a eliminar.",
    "Sono stati selezionati i seguenti gruppi di waypoint, che stanno per essere eliminati.",
    "Du har valgt følgende waypointgrupper, som er ved at blive slettet.",
    "Du har valt följande waypointgrupper, som är på väg att tas bort."};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete the selected waypoint groups ?",
    "Weet u zeker dat u de geselecteerde waypointgroepen wilt verwijderen ?",
    "Möchten Sie die ausgewählten Wegpunktgruppen wirklich löschen ?",
    "Voulez-vous vraiment supprimer les groupes de waypoints sélectionnés ?",
    "¿Seguro que desea eliminar los grupos de waypoints seleccionados ?",
    "Eliminare davvero i gruppi di waypoint selezionati ?",
    "Er du sikker på, at du vil slette de valgte waypointgrupper ?",
    "Vill du verkligen ta bort de valda waypointgrupperna ?"};
constexpr TLanguageStrings TextNotAllDeleted = {
    "Not all selected waypoint groups have been deleted.", "Niet alle geselecteerde waypointgroepen zijn verwijderd.",
    "Nicht alle ausgewählten Wegpunktgruppen wurden gelöscht.",
    "Les groupes de waypoints sélectionnés n'ont pas tous été supprimés.",
    "No se han eliminado todos los grupos de waypoints seleccionados.",
    "Non tutti i gruppi di waypoint selezionati sono stati eliminati.",
    "Ikke alle valgte waypointgrupper er blevet slettet.", "Alla valda waypointgrupper har inte tagits bort."};
constexpr TLanguageStrings TextReadOnlyGroups = {
    "One or more selected waypoint groups are 'read only' groups.",
    "Een of meer geselecteerde waypointgroepen zijn 'alleen-lezen' groepen.",
    "Eine oder mehrere der ausgewählten Wegpunktgruppen sind schreibgeschützt.",
    "Un ou plusieurs groupes de waypoints sélectionnés sont en 'lecture seule'.",
    "Uno o más grupos de waypoints seleccionados son de 'solo lectura'.",
    "Uno o più gruppi di waypoint selezionati sono di 'sola lettura'.",
    "En eller flere valgte waypointgrupper er 'skrivebeskyttede'.",
    "En eller flera valda waypointgrupper är 'skrivskyddade'."};

constexpr int HelpContextGroupManager = 10003;
// Renames in the name cell are cut to this many characters before they reach the engine.
constexpr int NameLimit = 255;

enum TRowKind { KindGroup, KindDatabase, KindPlaceholder };
// The row kind and the object pointer live in column 0 under these two roles. Every row gets a
// kind, but placeholder rows get no pointer.
constexpr int KindRole = Qt::UserRole + 30;
constexpr int ObjectRole = Qt::UserRole + 31;

int KindOf(const QTreeWidgetItem* Row) { return Row->data(0, KindRole).toInt(); }
template <class T>
T* ObjectOf(const QTreeWidgetItem* Row) {
  return reinterpret_cast<T*>(Row->data(0, ObjectRole).value<quintptr>());
}

// Sorted on the name: the ungrouped group on top and the user database first in both
// directions; databases by name, groups by name, numeric tails as numbers.
class TGroupManagerRow : public QTreeWidgetItem {
 public:
  // Every row carries the user database, so Rank can put that database's row first.
  TGroupManagerRow(QTreeWidgetItem* Parent, const IWaypointDatabase* First) : QTreeWidgetItem(Parent), FFirst(First) {}
  TGroupManagerRow(QTreeWidget* Tree, const IWaypointDatabase* First) : QTreeWidgetItem(Tree), FFirst(First) {}

  // The rank comparison is inverted when sorting descending, because the view then reverses the
  // order. Example, descending, with X an ungrouped group (rank 0) and Y another group (rank 2): Y
  // < X compares A=2, B=0 and returns 2 > 0, true, so X still comes first. Names, however, do
  // reverse.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const bool Ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const int A = Rank(*this), B = Rank(Other);
    if (A != B) return Ascending ? A < B : A > B;
    if (KindOf(this) == KindGroup && KindOf(&Other) == KindGroup)
      return CompareNameByTrailingNumber(ObjectOf<IWaypointGroup>(this), ObjectOf<IWaypointGroup>(&Other)) < 0;
    return CompareTextByTrailingNumber(text(TFormWaypointGroupManager::ColumnName),
                                       Other.text(TFormWaypointGroupManager::ColumnName)) < 0;
  }

 private:
  // 0 for an ungrouped group, 1 for the user database row, and 2 for every other row. Ranks only
  // decide between rows with the same parent, because the tree sorts each level on its own.
  int Rank(const QTreeWidgetItem& Row) const {
    switch (KindOf(&Row)) {
      case KindGroup: return ObjectOf<IWaypointGroup>(&Row)->IsUngrouped() ? 0 : 2;
      case KindDatabase: return ObjectOf<IWaypointDatabase>(&Row) == FFirst ? 1 : 2;
      default: return 2;
    }
  }
  const IWaypointDatabase* FFirst;
};

// Column 0 holds only the check box, drawn centred; a release over it toggles it.
class TVisibleBoxDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Column 0 is painted as a plain cell, without the style's check indicator and text; the
  // delegate then draws its own box over the cell's centre. Rows without a check state get no box.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    if (Index.column() != 0) return QStyledItemDelegate::paint(Painter, Option, Index);
    QStyleOptionViewItem Cell(Option);
    initStyleOption(&Cell, Index);
    Cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    Cell.text.clear();
    const QWidget* View = Option.widget;
    (View ? View->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &Cell, Painter, View);
    const QVariant State = Index.data(Qt::CheckStateRole);
    if (State.isValid()) DrawCellCheckBox(*Painter, Option, State.toInt());
  }

  // Room for the 16-pixel box of CellCheckBoxRect.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
    Size.setHeight(std::max(Size.height(), 20));
    return Size;
  }

  // A release anywhere in column 0 goes to ToggleCellCheckBoxAt with the click position, and the
  // event is consumed. Press and double-click are consumed too, so the view neither toggles
  // through its own handling nor opens an editor. Other events return false.
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override {
    if (Index.column() != 0) return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
    if (Event->type() == QEvent::MouseButtonRelease) {
      auto* View = qobject_cast<QAbstractItemView*>(parent());
      if (View) ToggleCellCheckBoxAt(*View, static_cast<QMouseEvent*>(Event)->position().toPoint());
      return true;
    }
    // The style's own indicator at the left must not toggle as well.
    return Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick;
  }
};

}  // namespace

TFormWaypointGroupManager::TFormWaypointGroupManager(IWaypointDatabase* Database, IWaypointGroupList* Visible)
    : FDatabase(Database), FVisible(Visible) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(560, 400);
  resize(680, 460);

  auto* Information = new QLabel(LangStr(TextInformation), this);
  Information->setWordWrap(true);
  Information->setAutoFillBackground(true);
  Information->setBackgroundRole(QPalette::ToolTipBase);
  Information->setForegroundRole(QPalette::ToolTipText);
  Information->setMargin(8);

  FList = new QTreeWidget(this);
  // Four columns, named in this order by the header labels; the Column constants index them.
  FList->setColumnCount(4);
  FList->setHeaderLabels({LangStr(TextVisible), LangStr(WaypointGroupTexts::Name), LangStr(TextCount),
                          LangStr(WaypointGroupTexts::Status)});
  FList->headerItem()->setTextAlignment(ColumnVisible, Qt::AlignCenter);
  FList->headerItem()->setTextAlignment(ColumnCount, Qt::AlignRight | Qt::AlignVCenter);
  FList->headerItem()->setTextAlignment(ColumnStatus, Qt::AlignRight | Qt::AlignVCenter);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setAlternatingRowColors(true);
  // The name cell opens for editing on the edit key or on a click on a row that is already
  // selected. Only rows that have ItemIsEditable accept this.
  FList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FList->header()->setStretchLastSection(false);
  FList->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
  FList->header()->setSectionResizeMode(ColumnCount, QHeaderView::ResizeToContents);
  FList->header()->setSectionResizeMode(ColumnStatus, QHeaderView::ResizeToContents);
  FList->setItemDelegate(new TVisibleBoxDelegate(FList));
  // The width fits the translated header text plus room for the drawn box.
  FList->setColumnWidth(ColumnVisible, FList->fontMetrics().horizontalAdvance(LangStr(TextVisible)) + 48);
  FList->header()->setSortIndicatorShown(true);
  FList->header()->setSortIndicator(ColumnName, Qt::AscendingOrder);
  FList->header()->setSectionsClickable(true);
  // Lets eventFilter turn the Delete key into the Delete button.
  FList->installEventFilter(this);
  FPopup = new TListViewPopup(FList, false);

  FButtonAdd = new QPushButton(LangStr(TextAdd), this);
  FButtonEdit = new QPushButton(LangStr(WaypointTypeTexts::Edit), this);
  FButtonDelete = new QPushButton(LangStr(WaypointGroupTexts::Delete), this);
  auto* ListButtons = new QHBoxLayout;
  ListButtons->addStretch();
  for (QPushButton* B : {FButtonAdd, FButtonEdit, FButtonDelete}) {
    B->setAutoDefault(false);
    ListButtons->addWidget(B);
  }
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextGroupManager, Buttons);
  // Each change is written as it is made, so there is nothing to confirm: OK is hidden and Cancel
  // becomes the default Close.
  Buttons.Ok->hide();
  Buttons.Cancel->setText(LangStr(WaypointGroupTexts::Close));
  Buttons.Cancel->setDefault(true);

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Information);
  Main->addWidget(FList, 1);
  Main->addLayout(ListButtons);
  Main->addLayout(ButtonRow);

  connect(FButtonAdd, &QPushButton::clicked, this, &TFormWaypointGroupManager::ButtonAddClick);
  connect(FButtonEdit, &QPushButton::clicked, this, &TFormWaypointGroupManager::ButtonEditClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormWaypointGroupManager::ButtonDeleteClick);
  // Double-clicks outside the box column go through the Edit button, so its rule of exactly one
  // selected row also applies here.
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int Column) {
    if (Column != ColumnVisible && FButtonEdit->isEnabled()) FButtonEdit->click();
  });
  connect(FList, &QTreeWidget::itemChanged, this, &TFormWaypointGroupManager::ItemChanged);
  connect(FList, &QTreeWidget::itemSelectionChanged, this, &TFormWaypointGroupManager::ListViewChange);
  // A click on any other header also re-sorts by name, which moves the sort indicator back to the
  // name column.
  connect(FList->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    // Only the name sorts; a click there reverses the direction.
    if (Column == ColumnName) FOrder = FOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    Sort();
  });
  FillList();
}

void TFormWaypointGroupManager::Execute(IWaypointDatabase* Database, IWaypointGroupList* Visible) {
  TFormWaypointGroupManager Form(Database, Visible);
  Form.exec();
}

// Null for a null row, a database row or a placeholder row.
IWaypointGroup* TFormWaypointGroupManager::GroupOf(const QTreeWidgetItem* Row) {
  return Row && KindOf(Row) == KindGroup ? ObjectOf<IWaypointGroup>(Row) : nullptr;
}

// Walks every row at every level; returns null when the group has no row.
QTreeWidgetItem* TFormWaypointGroupManager::RowOf(const IWaypointGroup* Group) const {
  for (QTreeWidgetItemIterator It(FList); *It; ++It)
    if (GroupOf(*It) == Group) return *It;
  return nullptr;
}

// Finds the top-level row for D, or creates it. That row cannot be selected or edited, and with
// ItemIsAutoTristate its box follows its children. A click on it sets all its children, and each
// child then reports through ItemChanged.
QTreeWidgetItem* TFormWaypointGroupManager::DatabaseRow(IWaypointDatabase* D) {
  for (int I = 0; I < FList->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = FList->topLevelItem(I);
    if (KindOf(Row) == KindDatabase && ObjectOf<IWaypointDatabase>(Row) == D) return Row;
  }
  auto* Row = new TGroupManagerRow(FList, FDatabase);
  Row->setData(0, KindRole, KindDatabase);
  Row->setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(D)));
  Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
  Row->setText(ColumnName, D == FDatabase ? LangStr(WaypointGroupTexts::UserDatabase) : GetWaypointDatabaseName(D));
  QFont Bold = FList->font();
  Bold.setBold(true);
  for (int C = 0; C < 4; ++C) Row->setFont(C, Bold);
  Row->setTextAlignment(ColumnCount, Qt::AlignRight | Qt::AlignVCenter);
  Row->setCheckState(ColumnVisible, Qt::Unchecked);
  return Row;
}

// With G null, a placeholder row is added. With D null, the row goes at top level. Adding a real
// group first removes a lone placeholder from the database row.
QTreeWidgetItem* TFormWaypointGroupManager::AddRow(IWaypointDatabase* D, IWaypointGroup* G) {
  QTreeWidgetItem* Parent = D ? DatabaseRow(D) : nullptr;
  if (Parent && Parent->childCount() == 1 && KindOf(Parent->child(0)) == KindPlaceholder) delete Parent->child(0);
  auto* Row = Parent ? new TGroupManagerRow(Parent, FDatabase) : new TGroupManagerRow(FList, FDatabase);
  if (!G) {
    Row->setData(0, KindRole, KindPlaceholder);
    Row->setFlags(Qt::ItemIsEnabled);
    Row->setText(ColumnName, LangStr(TextPlaceholder));
    Row->setForeground(ColumnName, ShownColour(0xFFFF0000));
  } else {
    Row->setData(0, KindRole, KindGroup);
    Row->setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(G)));
    // Read-only and ungrouped groups can be ticked but cannot be selected or renamed, so Edit and
    // Delete never start from a click on them.
    const bool Fixed = G->IsReadOnly() || G->IsUngrouped();
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | (Fixed ? Qt::NoItemFlags : Qt::ItemIsSelectable) |
                  (Fixed ? Qt::NoItemFlags : Qt::ItemIsEditable));
    Row->setText(ColumnName, G->IsUngrouped() ? LangStr(WaypointGroupTexts::Ungrouped) : GetWaypointItemName(G));
    // "Ungrouped" is fixed by nature, not by a read-only database: it gets no status.
    Row->setText(ColumnStatus,
                 G->IsReadOnly() && !G->IsUngrouped() ? LangStr(WaypointGroupTexts::ReadOnly) : QString());
    Row->setForeground(ColumnStatus, FList->palette().color(QPalette::Disabled, QPalette::Text));
    Row->setTextAlignment(ColumnCount, Qt::AlignRight | Qt::AlignVCenter);
    Row->setTextAlignment(ColumnStatus, Qt::AlignRight | Qt::AlignVCenter);
    // The box starts from FVisible. When this runs under FFilling, ItemChanged ignores the
    // resulting itemChanged.
    Row->setCheckState(ColumnVisible, FVisible->Find(G) ? Qt::Checked : Qt::Unchecked);
  }
  if (Parent) Parent->setExpanded(true);
  return Row;
}

// Fills the tree: the default group at top level, then each database, walked from last to first,
// with its groups, or a placeholder when it has none. Counts, sorting and expanding follow.
// UpdateButtons runs last because clear() has dropped the selection.
void TFormWaypointGroupManager::FillList() {
  FFilling = true;
  FList->setUpdatesEnabled(false);
  FList->clear();
  IWaypointManager* Manager = FDatabase->GetManager();
  AddRow(nullptr, Manager->GetDefaultGroup());
  for (int32_t D = Manager->GetDatabaseCount() - 1; D >= 0; --D) {
    IWaypointDatabase* Database = Manager->GetDatabase(D);
    if (Database->GetGroupCount() == 0) AddRow(Database, nullptr);
    for (int32_t G = Database->GetGroupCount() - 1; G >= 0; --G) AddRow(Database, Database->GetGroup(G));
  }
  UpdateCounts();
  Sort();
  FList->expandAll();
  FList->setUpdatesEnabled(true);
  FFilling = false;
  UpdateButtons();
}

void TFormWaypointGroupManager::Sort() {
  FList->header()->setSortIndicator(ColumnName, FOrder);
  FList->sortItems(ColumnName, FOrder);
}

// Saves and restores FFilling, so this works both inside FillList and when called on its own.
// Placeholder rows get no count.
void TFormWaypointGroupManager::UpdateCounts() {
  const bool WasFilling = FFilling;
  FFilling = true;
  for (QTreeWidgetItemIterator It(FList); *It; ++It) {
    if (IWaypointGroup* G = GroupOf(*It))
      (*It)->setText(ColumnCount, QString::number(G->GetWaypointCount()));
    else if (KindOf(*It) == KindDatabase)
      (*It)->setText(ColumnCount, QString::number(ObjectOf<IWaypointDatabase>(*It)->GetWaypointCount()));
  }
  FFilling = WasFilling;
}

// Group rows are two-state, so the box is either Checked or Unchecked. Adding is skipped when
// FVisible already has the group, so repeated ticks do not add it twice.
void TFormWaypointGroupManager::ItemChanged(QTreeWidgetItem* Row, int Column) {
  if (FFilling) return;
  IWaypointGroup* Group = GroupOf(Row);
  if (!Group) return;  // a database row's box: its children follow and report themselves
  if (Column == ColumnVisible) {
    const bool Checked = Row->checkState(ColumnVisible) == Qt::Checked;
    if (Checked && !FVisible->Find(Group)) FVisible->Add(Group);
    if (!Checked) FVisible->Remove(Group);
    return;
  }
  if (Column != ColumnName) return;
  // The cell's own echo of a name written by code carries the stored name, so it returns at the
  // next check.
  const QString Name = Row->text(ColumnName).left(NameLimit);
  if (Name == GetWaypointItemName(Group)) return;
  if (Name.trimmed().isEmpty()) {
    // The group keeps its name; the row shows it again and opens for a new one.
    FFilling = true;
    Row->setText(ColumnName, GetWaypointItemName(Group));
    FFilling = false;
    // Told once the cell's editor has closed, then opened again on the row.
    QTimer::singleShot(0, this, [this, Group] {
      RefuseEntry(nullptr, EntryNameMissingMessage());
      for (QTreeWidgetItemIterator It(FList); *It; ++It)
        if (GroupOf(*It) == Group) {
          FList->setCurrentItem(*It, ColumnName);
          FList->editItem(*It, ColumnName);
          return;
        }
    });
    return;
  }
  IKvError* Error = nullptr;
  SetWaypointItemName(Group, Name, Error);
  FFilling = true;
  // The cell shows the stored name before the error is raised, so a rename the engine refused
  // reverts on screen.
  Row->setText(ColumnName, GetWaypointItemName(Group));  // the stored name, also after a refusal
  FFilling = false;
  RaiseKvError(Error);
  // The new name can move the row, so it is re-sorted and scrolled back into view.
  Sort();
  FList->scrollToItem(Row, QAbstractItemView::PositionAtCenter);
}

void TFormWaypointGroupManager::ListViewChange() {
  // Only groups that may change stay highlighted (the flags keep the others out of a click, but
  // not out of select-all).
  const QSignalBlocker Block(FList);
  for (QTreeWidgetItem* Row : FList->selectedItems()) {
    IWaypointGroup* Group = GroupOf(Row);
    if (!Group || Group->IsReadOnly() || Group->IsUngrouped()) Row->setSelected(false);
  }
  UpdateButtons();
}

// Delete works on one or more rows; Edit only on exactly one.
void TFormWaypointGroupManager::UpdateButtons() {
  const qsizetype Count = FList->selectedItems().size();
  FButtonDelete->setEnabled(Count >= 1);
  FButtonEdit->setEnabled(Count == 1);
}

// Adds a group to the user database and opens its name cell for editing. AddRow runs under
// FFilling, but the tick is set after FFilling is cleared, so ItemChanged puts the new group into
// FVisible. UpdateCounts then replaces the "0" with the engine's count.
void TFormWaypointGroupManager::ButtonAddClick() {
  IKvError* Error = nullptr;
  IWaypointGroup* Group = FDatabase->AddGroup(Error);
  RaiseKvError(Error);
  FFilling = true;
  QTreeWidgetItem* Row = AddRow(FDatabase, Group);
  Row->setText(ColumnCount, QStringLiteral("0"));
  FFilling = false;
  Row->setCheckState(ColumnVisible, Qt::Checked);  // through ItemChanged: the new group is visible
  UpdateCounts();
  FList->clearSelection();
  FList->setCurrentItem(Row, ColumnName);
  Row->setSelected(true);
  FList->scrollToItem(Row);
  FList->setFocus();
  FList->editItem(Row, ColumnName);
}

// Uses the current row when it is selected, or else the first selected row. After OK the name, the
// counts and the order are refreshed and the row is selected again.
void TFormWaypointGroupManager::ButtonEditClick() {
  QTreeWidgetItem* Row = FList->currentItem();
  if (!Row || !Row->isSelected()) {
    const QList<QTreeWidgetItem*> Selected = FList->selectedItems();
    Row = Selected.isEmpty() ? nullptr : Selected.first();
  }
  IWaypointGroup* Group = GroupOf(Row);
  if (!Group || !ShowWaypointGroupEdit(FDatabase, Group)) return;
  FFilling = true;
  Row->setText(ColumnName, GetWaypointItemName(Group));
  FFilling = false;
  UpdateCounts();
  Sort();
  FList->clearSelection();
  Row->setSelected(true);
  FList->setFocus();
}

// Example: three rows are selected and one group is read-only. Two groups are deleted, Kept
// becomes 1, and the message follows. Each group leaves FVisible before it is deleted.
void TFormWaypointGroupManager::ButtonDeleteClick() {
  std::vector<IWaypointGroup*> Selected;
  for (QTreeWidgetItem* Row : FList->selectedItems())
    if (IWaypointGroup* Group = GroupOf(Row)) Selected.push_back(Group);
  if (Selected.empty()) return;
  {
    TFormMsg Confirm(3, true);
    Confirm.SetCaption(LangStr(TextDeleteCaption));
    Confirm.SetMessage(LangStr(TextDeleteMessage));
    Confirm.SetColumnTitle(LangStr(WaypointGroupTexts::Groups));
    Confirm.SetQuestion(LangStr(TextDeleteQuestion));
    for (IWaypointGroup* Group : Selected) {
      IWaypointDatabase* Owner = Group->GetDatabase();
      Confirm.AddItem(GetWaypointItemName(Group),
                      Owner == FDatabase ? LangStr(WaypointGroupTexts::UserDatabase) : GetWaypointDatabaseName(Owner),
                      nullptr, Group->IsReadOnly(), Owner == FDatabase);
    }
    // Declining the confirmation changes nothing.
    if (!Confirm.Execute()) return;
  }
  int Kept = 0;
  try {
    for (IWaypointGroup* Group : Selected) {
      if (Group->IsReadOnly() || Group->IsUngrouped()) {
        ++Kept;
        continue;
      }
      FVisible->Remove(Group);
      IKvError* Error = nullptr;
      Group->Delete(Error);
      RaiseKvError(Error);
    }
  } catch (...) {
    // Groups deleted before the error would leave rows pointing at them, so the tree is rebuilt
    // before the error goes on.
    FillList();
    throw;
  }
  FillList();
  if (Kept > 0)
    MessageDlg(LangStr(TextNotAllDeleted) + QStringLiteral("\r\n\r\n") + LangStr(TextReadOnlyGroups), mtInformation,
               {mbOK}, 0);
}

// Delete acts only while the Delete button is enabled, which means at least one group is selected.
bool TFormWaypointGroupManager::eventFilter(QObject* Watched, QEvent* Event) {
  // An open cell editor takes the keys itself: Delete reaches the list only while none is open.
  if (Watched == FList && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && FButtonDelete->isEnabled()) {
    FButtonDelete->click();
    return true;
  }
  return TFormScaled::eventFilter(Watched, Event);
}
