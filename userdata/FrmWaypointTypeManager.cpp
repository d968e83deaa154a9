/*
 * Shows a modal manager that lists the waypoint types from a tree model built over the user
 * database, with Add, Edit and Delete actions. Add and Edit go through EditWaypointType. Delete
 * confirms with a TFormMsg and then calls Delete on each writable type. The selection is filtered:
 * ListViewChange drops rows that have no type or a read-only type, and UpdateButtons enables Edit
 * and Delete only while a writable type is selected. Double-click and the Delete key both act by
 * clicking those buttons, so the enabled state gates every path. FillList rebuilds the model, and
 * its modelReset signal re-runs UpdateButtons.
 */
#include "FrmWaypointTypeManager.h"

#include "FrmWaypointTypeEdit.h"
#include "WaypointTypeTools.h"
#include "WaypointTypeTree.h"

#include <core/FrmMsg.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

#include <vector>

namespace {

constexpr TLanguageStrings TextCaption = {"Waypoint type manager",        "Waypointtypebeheer",
                                          "Wegpunkttyp-Verwaltung",       "Gestionnaire des types de waypoint",
                                          "Administrador de tipos de waypoint", "Gestione tipi di waypoint",
                                          "Håndtering af waypointtyper",  "Hantering av waypointtyper"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextStatus = {"Status", "Status", "Status", "État", "Estado", "Stato", "Status", "Status"};
constexpr TLanguageStrings TextDelete = {"Delete", "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina", "Slet", "Ta bort"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
constexpr TLanguageStrings TextNotAllEdited = {
    "Not all selected waypoint types have been edited.", "Niet alle geselecteerde waypointtypes zijn gewijzigd.",
    "Nicht alle ausgewählten Wegpunkttypen wurden bearbeitet.",
    "Les types de waypoint sélectionnés n'ont pas tous été modifiés.",
    "No se han editado todos los tipos de waypoint seleccionados.",
    "Non tutti i tipi di waypoint selezionati sono stati modificati.",
    "Ikke alle valgte waypointtyper er blevet redigeret.", "Alla valda waypointtyper har inte redigerats."};
constexpr TLanguageStrings TextNotAllDeleted = {
    "Not all selected waypoint types have been deleted.", "Niet alle geselecteerde waypointtypes zijn verwijderd.",
    "Nicht alle ausgewählten Wegpunkttypen wurden gelöscht.",
    "Les types de waypoint sélectionnés n'ont pas tous été supprimés.",
    "No se han eliminado todos los tipos de waypoint seleccionados.",
    "Non tutti i tipi di waypoint selezionati sono stati eliminati.",
    "Ikke alle valgte waypointtyper er blevet slettet.", "Alla valda waypointtyper har inte tagits bort."};
constexpr TLanguageStrings TextReadOnlyTypes = {
    "One or more selected waypoint types are 'read-only' types.",
    "Een of meer geselecteerde waypointtypes zijn 'alleen-lezen'.",
    "Einer oder mehrere der ausgewählten Wegpunkttypen sind schreibgeschützt.",
    "Un ou plusieurs types de waypoint sélectionnés sont en 'lecture seule'.",
    "Uno o más tipos de waypoint seleccionados son de 'solo lectura'.",
    "Uno o più tipi di waypoint selezionati sono di 'sola lettura'.",
    "En eller flere valgte waypointtyper er 'skrivebeskyttede'.",
    "En eller flera valda waypointtyper är 'skrivskyddade'."};
constexpr TLanguageStrings TextDeleteCaption = {"Delete waypoint types",      "Waypointtypes verwijderen",
                                                "Wegpunkttypen löschen",      "Supprimer des types de waypoint",
                                                "Eliminar tipos de waypoint", "Elimina tipi di waypoint",
                                                "Slet waypointtyper",         "Ta bort waypointtyper"};
constexpr TLanguageStrings TextDeleteMessage = {
    "You have selected the following waypoint types which are about to be deleted.",
    "U hebt de volgende waypointtypes geselecteerd die verwijderd gaan worden.",
    "Sie haben die folgenden Wegpunkttypen ausgewählt, die gelöscht werden sollen.",
    "Vous avez sélectionné les types de waypoint suivants, qui vont être supprimés.",
    "Ha seleccionado los siguientes tipos de waypoint, que se van a eliminar.",
    "Sono stati selezionati i seguenti tipi di waypoint, che stanno per essere eliminati.",
    "Du har valgt følgende waypointtyper, som er ved at blive slettet.",
    "Du har valt följande waypointtyper, som är på väg att tas bort."};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete the selected waypoint types ?",
    "Weet u zeker dat u de geselecteerde waypointtypes wilt verwijderen ?",
    "Möchten Sie die ausgewählten Wegpunkttypen wirklich löschen ?",
    "Voulez-vous vraiment supprimer les types de waypoint sélectionnés ?",
    "¿Seguro que desea eliminar los tipos de waypoint seleccionados ?",
    "Eliminare davvero i tipi di waypoint selezionati ?",
    "Er du sikker på, at du vil slette de valgte waypointtyper ?",
    "Vill du verkligen ta bort de valda waypointtyperna ?"};

constexpr int HelpContextTypeManager = 10002;

// The two texts are joined by a blank line.
QString TwoLines(const TLanguageStrings& First, const TLanguageStrings& Second) {
  return LangStr(First) + QStringLiteral("\n\n") + LangStr(Second);
}

}  // namespace

TFormWaypointTypeManager::TFormWaypointTypeManager(IWaypointDatabase* UserDatabase) : FUserDatabase(UserDatabase) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(684, 464);
  resize(684, 464);

  FModel = new TWaypointTypeTreeModel(UserDatabase, {LangStr(TextName), LangStr(TextStatus)}, this);
  FList = CreateWaypointTypeView(this, FModel, 64, 1.0, 68);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The name column takes all spare width, and the status column stays at 85 pixels.
  FList->header()->setStretchLastSection(false);
  FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  FList->header()->resizeSection(1, 85);
  // The filter lets eventFilter see key events of the list, for the Delete shortcut.
  FList->installEventFilter(this);

  FButtonAdd = new QPushButton(LangStr(WaypointTypeTexts::Add), this);
  FButtonEdit = new QPushButton(LangStr(WaypointTypeTexts::Edit), this);
  FButtonDelete = new QPushButton(LangStr(TextDelete), this);
  auto* ListButtons = new QHBoxLayout;
  ListButtons->addWidget(FButtonAdd);
  ListButtons->addWidget(FButtonEdit);
  ListButtons->addWidget(FButtonDelete);
  ListButtons->addStretch();

  // Close is the default and the cancel button: the standard row's OK is not wanted here.
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextTypeManager, Buttons);
  Buttons.Ok->hide();
  Buttons.Cancel->setText(LangStr(TextClose));
  Buttons.Cancel->setDefault(true);
  // With auto-default off, focus on these buttons cannot take Enter away from Close, which is the
  // default button.
  for (QPushButton* B : {FButtonAdd, FButtonEdit, FButtonDelete}) B->setAutoDefault(false);

  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FList, 1);
  Main->addLayout(ListButtons);
  Main->addLayout(ButtonRow);

  connect(FButtonAdd, &QPushButton::clicked, this, &TFormWaypointTypeManager::ButtonAddClick);
  connect(FButtonEdit, &QPushButton::clicked, this, &TFormWaypointTypeManager::ButtonEditClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormWaypointTypeManager::ButtonDeleteClick);
  // Double-click acts only through an enabled Edit button, so it follows the same selection rules;
  // click() emits clicked, which runs ButtonEditClick.
  connect(FList, &QTreeView::doubleClicked, this, [this] {
    if (FButtonEdit->isEnabled()) FButtonEdit->click();
  });
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormWaypointTypeManager::ListViewChange);
  // The buttons are evaluated again after every model rebuild, whether or not the selection model
  // reports a change.
  connect(FModel, &QAbstractItemModel::modelReset, this, &TFormWaypointTypeManager::UpdateButtons);
  FillList();
}

void TFormWaypointTypeManager::Execute(IWaypointDatabase* UserDatabase) {
  TFormWaypointTypeManager Form(UserDatabase);
  Form.exec();
}

void TFormWaypointTypeManager::FillList() {
  FModel->Fill(false);
  UpdateButtons();
}

void TFormWaypointTypeManager::ListViewChange() {
  QItemSelectionModel* Selection = FList->selectionModel();
  // selectedRows returns a list by value, so deselecting inside the loop does not disturb the
  // iteration. Deselecting emits selectionChanged again and re-enters this method, but the second
  // pass finds nothing left to drop.
  for (const QModelIndex& Index : Selection->selectedRows()) {
    IWaypointType* Type = FModel->TypeAt(Index);
    if (!Type || Type->IsReadOnly()) Selection->select(Index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  UpdateButtons();
}

void TFormWaypointTypeManager::UpdateButtons() {
  bool Any = false;
  // UpdateButtons is also reached from FillList and modelReset, where no filtering has run. Any
  // turns true at the first selected row with a writable type.
  for (const QModelIndex& Index : FList->selectionModel()->selectedRows()) {
    IWaypointType* Type = FModel->TypeAt(Index);
    Any = Any || (Type && !Type->IsReadOnly());
  }
  FButtonEdit->setEnabled(Any);
  FButtonDelete->setEnabled(Any);
}

void TFormWaypointTypeManager::ButtonAddClick() {
  // Add starts from an empty type list. Nothing happens if the editor is cancelled or returns no
  // type; otherwise item 0 is taken as the new type.
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  if (!EditWaypointType(FUserDatabase, Types.get()) || Types->GetCount() == 0) return;
  // The new type becomes the only selected row, is scrolled into view and gets focus, so keyboard
  // use continues there.
  const QModelIndex Index = FModel->AddType(Types->GetItem(0));
  FList->expandAll();
  FList->selectionModel()->clearSelection();
  FList->setCurrentIndex(Index);
  FList->selectionModel()->select(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FList->scrollTo(Index);
  FList->setFocus();
}

void TFormWaypointTypeManager::ButtonEditClick() {
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  // ReadOnly counts the selected read-only types that are skipped, and they are reported only
  // after a successful edit.
  int ReadOnly = 0;
  for (const QModelIndex& Index : FList->selectionModel()->selectedRows()) {
    IWaypointType* Type = FModel->TypeAt(Index);
    if (!Type) continue;
    if (Type->IsReadOnly())
      ++ReadOnly;
    else
      Types->Add(Type);
  }
  // Nothing is edited if no writable type is selected or the editor is cancelled, and no message
  // is shown then.
  if (Types->GetCount() == 0 || !EditWaypointType(FUserDatabase, Types.get())) return;
  if (ReadOnly > 0) MessageDlg(TwoLines(TextNotAllEdited, TextReadOnlyTypes), mtInformation, {mbOK}, 0);
  // Names may have changed: sorted again, the edited types still selected.
  FModel->sort(0, FList->header()->sortIndicatorOrder());
  FList->expandAll();
  // Each edited type is found again with IndexOf, because sorting may have moved its row.
  for (int32_t I = 0; I < Types->GetCount(); ++I)
    FList->selectionModel()->select(FModel->IndexOf(Types->GetItem(I)),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TFormWaypointTypeManager::ButtonDeleteClick() {
  // All selected types are collected, read-only ones included, so the confirmation list shows them
  // together with their read-only flag.
  std::vector<IWaypointType*> Selected;
  for (const QModelIndex& Index : FList->selectionModel()->selectedRows())
    if (IWaypointType* Type = FModel->TypeAt(Index)) Selected.push_back(Type);
  if (Selected.empty()) return;
  {
    // The inner braces destroy the confirmation dialog before any deletion starts.
    TFormMsg Confirm(3, true);
    Confirm.SetCaption(LangStr(TextDeleteCaption));
    Confirm.SetMessage(LangStr(TextDeleteMessage));
    Confirm.SetColumnTitle(LangStr(WaypointTypeTexts::WaypointTypes));
    Confirm.SetQuestion(LangStr(TextDeleteQuestion));
    for (IWaypointType* Type : Selected) {
      // User marks whether the type belongs to the manager's user database, not to another
      // database.
      const bool User = Type->GetDatabase() == FUserDatabase;
      Confirm.AddItem(GetWaypointItemName(Type), FModel->DatabaseCaption(Type->GetDatabase()), Type->GetIcon(),
                      Type->IsReadOnly(), User);
    }
    if (!Confirm.Execute()) return;
  }
  int ReadOnly = 0;
  // If RaiseKvError throws, the loop stops. Types deleted before that stay deleted and later ones
  // are not tried. The list is refilled before the error is shown, so it matches what the
  // databases now hold.
  try {
    for (IWaypointType* Type : Selected) {
      if (Type->IsReadOnly()) {
        ++ReadOnly;
        continue;
      }
      IKvError* Error = nullptr;
      Type->Delete(Error);
      RaiseKvError(Error);
    }
  } catch (const Exception& E) {
    FillList();
    MessageDlg(E.Message(), mtError, {mbOK}, 0);
    return;
  }
  // The list is rebuilt from the databases so the deleted types disappear, and it is then expanded
  // again.
  FillList();
  FList->expandAll();
  if (ReadOnly > 0) MessageDlg(TwoLines(TextNotAllDeleted, TextReadOnlyTypes), mtInformation, {mbOK}, 0);
}

bool TFormWaypointTypeManager::eventFilter(QObject* Watched, QEvent* Event) {
  // Delete acts on key release and only while the Delete button is enabled. Returning true
  // consumes the event, and all other events go to the base class.
  if (Watched == FList && Event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && FButtonDelete->isEnabled()) {
    FButtonDelete->click();
    return true;
  }
  return TFormScaled::eventFilter(Watched, Event);
}
