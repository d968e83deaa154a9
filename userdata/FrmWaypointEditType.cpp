/*
 * Lets the user pick one waypoint type from a tree model of the database's types and hands it back
 * to the caller. The constructor builds the view, fills the model, highlights the incoming type
 * and then runs ListViewChange once. After that, every selection change runs ListViewChange again:
 * it stores the chosen type in FWaypointType and enables OK only while a type row is selected. Add
 * opens the type editor on a fresh list and, when that returns a type, inserts it into the model
 * and highlights it. Execute copies the stored type out only on OK.
 */
#include "FrmWaypointEditType.h"

#include "FrmWaypointTypeEdit.h"
#include "WaypointTypeTools.h"
#include "WaypointTypeTree.h"

#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr TLanguageStrings TextCaption = {"Select waypoint type",      "Waypointtype selecteren",
                                          "Wegpunkttyp auswählen",     "Sélectionner le type de waypoint",
                                          "Seleccionar tipo de waypoint", "Seleziona tipo di waypoint",
                                          "Vælg waypointtype",         "Välj waypointtyp"};

}  // namespace

TFormWaypointEditType::TFormWaypointEditType(IWaypointType* WaypointType, IWaypointDatabase* Database)
    : FDatabase(Database), FWaypointType(WaypointType) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(442, 501);

  FModel = new TWaypointTypeTreeModel(Database, {LangStr(WaypointTypeTexts::WaypointTypes)}, this);
  FList = CreateWaypointTypeView(this, FModel, 32, 0.5, 36);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FList->verticalScrollBar()->setSingleStep(28);
  FButtonAdd = new QPushButton(LangStr(WaypointTypeTexts::Add), this);
  FButtonAdd->setAutoDefault(false);
  auto* AddRow = new QHBoxLayout;
  AddRow->addStretch();
  AddRow->addWidget(FButtonAdd);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, Buttons);
  // The chooser has no help page: only OK and Cancel.
  Buttons.Help->hide();
  FButtonOk = Buttons.Ok;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FList, 1);
  Main->addLayout(AddRow);
  Main->addLayout(ButtonRow);

  connect(FButtonAdd, &QPushButton::clicked, this, &TFormWaypointEditType::ButtonAddClick);
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormWaypointEditType::ListViewChange);
  // Rows that map to no type do nothing on a double-click, so the dialog can only be accepted with
  // a real type.
  connect(FList, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
    if (FModel->TypeAt(Index)) accept();
  });
  FModel->Fill(true);
  // Highlight selects the row, and through the connection above that already runs ListViewChange.
  // The explicit call covers the case where the incoming type is null or not in the model: no
  // selection change fires, and OK must still start disabled.
  Highlight(FWaypointType);
  ListViewChange();
}

bool TFormWaypointEditType::Execute(IWaypointType*& WaypointType, IWaypointDatabase* Database) {
  TFormWaypointEditType Form(WaypointType, Database);
  // The form's type is the one passed in unless the user selected another, so the null check
  // guards a caller that passed null.
  if (Form.exec() != QDialog::Accepted || !Form.WaypointType()) return false;
  WaypointType = Form.WaypointType();
  return true;
}

// Does nothing when Type is null or the model has no row for it, so the earlier selection stays as
// it was.
void TFormWaypointEditType::Highlight(IWaypointType* Type) {
  const QModelIndex Index = Type ? FModel->IndexOf(Type) : QModelIndex();
  if (!Index.isValid()) return;
  FList->setCurrentIndex(Index);
  FList->selectionModel()->select(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FList->scrollTo(Index);
}

void TFormWaypointEditType::ListViewChange() {
  const QModelIndexList Rows = FList->selectionModel()->selectedRows();
  IWaypointType* Type = Rows.isEmpty() ? nullptr : FModel->TypeAt(Rows.first());
  // A cleared selection keeps the last chosen type. ButtonAddClick relies on this: it clears the
  // selection just before highlighting the new type.
  if (Type) FWaypointType = Type;
  // Only a highlighted type can be handed back.
  FButtonOk->setEnabled(Type != nullptr);
}

void TFormWaypointEditType::ButtonAddClick() {
  // Only the first type the editor puts into this list is used; an editor that returns false or an
  // empty list leaves the view unchanged.
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  if (!EditWaypointType(FDatabase, Types.get()) || Types->GetCount() == 0) return;
  FModel->AddType(Types->GetItem(0));
  FList->selectionModel()->clearSelection();
  Highlight(Types->GetItem(0));
  FList->setFocus();
}

void TFormWaypointEditType::showEvent(QShowEvent* Event) {
  TFormScaled::showEvent(Event);
  // Zero-delay timer: the scroll runs after the show event has been handled, so the current row is
  // brought into view in the shown widget.
  QTimer::singleShot(0, FList, [this] {
    if (FList->currentIndex().isValid()) FList->scrollTo(FList->currentIndex());
  });
}
