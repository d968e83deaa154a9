/*
 * Shows the waypoints of the groups checked in a filter panel as a grouped tree, and lets the user
 * edit, regroup or delete them, or pick one to find or navigate to. The filter's OnChange and
 * every change made here go through FillList, which collects the checked groups' waypoints,
 * refills the model and re-evaluates the buttons. Selection changes pass through ListViewChange,
 * which drops group rows, so Highlighted and UpdateButtons only see waypoints. Execute runs the
 * form modally, then copies the form's result waypoint and action into the caller's references.
 * Deleting and regrouping refill both the filter and the list.
 */
#include "FrmWaypointManager.h"

#include "FraDataFilter.h"
#include "FrmWaypointEdit.h"
#include "FrmWaypointEditGroups.h"
#include "WaypointGroupRows.h"
#include "WaypointManagerModel.h"
#include "WaypointTypeTools.h"

#include <core/FrmMsg.h>
#include <core/FrmWorkProgress.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextCaption = {"Waypoint Manager",        "Waypointbeheer",           "Wegpunktverwaltung",
                                          "Gestionnaire de waypoints", "Administrador de waypoints", "Gestione waypoint",
                                          "Waypointhåndtering",      "Waypointhanterare"};
constexpr TLanguageStrings TextFind = {"Find", "Zoeken", "Suchen", "Trouver", "Buscar", "Trova", "Find", "Sök"};
constexpr TLanguageStrings TextGroup = {"In group(s)...",      "In groep(en)...",   "In Gruppe(n)...",
                                        "Dans des groupes...", "En grupo(s)...",    "Nei gruppi...",
                                        "I gruppe(r)...",      "I grupp(er)..."};
constexpr TLanguageStrings TextNavigateTo = {"Navigate to", "Navigeer naar", "Navigieren zu", "Naviguer vers",
                                             "Navegar a",   "Naviga verso",  "Naviger til",   "Navigera till"};
constexpr TLanguageStrings TextCantEdit = {"Can't edit waypoints.",            "Kan waypoints niet wijzigen.",
                                           "Wegpunkte können nicht bearbeitet werden.",
                                           "Impossible de modifier les waypoints.",
                                           "No se pueden editar los waypoints.", "Impossibile modificare i waypoint.",
                                           "Kan ikke redigere waypoints.",     "Kan inte redigera waypoints."};
constexpr TLanguageStrings TextOnlyReadOnly = {
    "You have only selected 'read only' waypoints.", "U hebt alleen 'alleen-lezen' waypoints geselecteerd.",
    "Sie haben nur schreibgeschützte Wegpunkte ausgewählt.",
    "Vous n'avez sélectionné que des waypoints en 'lecture seule'.",
    "Solo ha seleccionado waypoints de 'solo lectura'.", "Sono stati selezionati solo waypoint di 'sola lettura'.",
    "Du har kun valgt 'skrivebeskyttede' waypoints.", "Du har bara valt 'skrivskyddade' waypoints."};
constexpr TLanguageStrings TextNotAllEdited = {
    "Not all selected waypoints have been edited.", "Niet alle geselecteerde waypoints zijn gewijzigd.",
    "Nicht alle ausgewählten Wegpunkte wurden bearbeitet.",
    "Les waypoints sélectionnés n'ont pas tous été modifiés.",
    "No se han editado todos los waypoints seleccionados.",
    "Non tutti i waypoint selezionati sono stati modificati.", "Ikke alle valgte waypoints er blevet redigeret.",
    "Alla valda waypoints har inte redigerats."};
constexpr TLanguageStrings TextNotAllDeleted = {
    "Not all selected waypoints have been deleted.", "Niet alle geselecteerde waypoints zijn verwijderd.",
    "Nicht alle ausgewählten Wegpunkte wurden gelöscht.",
    "Les waypoints sélectionnés n'ont pas tous été supprimés.",
    "No se han eliminado todos los waypoints seleccionados.",
    "Non tutti i waypoint selezionati sono stati eliminati.", "Ikke alle valgte waypoints er blevet slettet.",
    "Alla valda waypoints har inte tagits bort."};
constexpr TLanguageStrings TextReadOnlyWaypoints = {
    "One or more selected waypoints are 'read only' waypoints.",
    "Een of meer geselecteerde waypoints zijn 'alleen-lezen' waypoints.",
    "Einer oder mehrere der ausgewählten Wegpunkte sind schreibgeschützt.",
    "Un ou plusieurs waypoints sélectionnés sont en 'lecture seule'.",
    "Uno o más waypoints seleccionados son de 'solo lectura'.",
    "Uno o più waypoint selezionati sono di 'sola lettura'.",
    "En eller flere valgte waypoints er 'skrivebeskyttede'.", "En eller flera valda waypoints är 'skrivskyddade'."};
constexpr TLanguageStrings TextDeleteCaption = {"Delete waypoints",     "Waypoints verwijderen", "Wegpunkte löschen",
                                                "Supprimer des waypoints", "Eliminar waypoints", "Elimina waypoint",
                                                "Slet waypoints",       "Ta bort waypoints"};
constexpr TLanguageStrings TextDeleteMessage = {
    "You have selected the following waypoints which are about to be deleted.",
    "U hebt de volgende waypoints geselecteerd die verwijderd gaan worden.",
    "Sie haben die folgenden Wegpunkte ausgewählt, die gelöscht werden sollen.",
    "Vous avez sélectionné les waypoints suivants, qui vont être supprimés.",
    "Ha seleccionado los siguientes waypoints, que se van a eliminar.",
    "Sono stati selezionati i seguenti waypoint, che stanno per essere eliminati.",
    "Du har valgt følgende waypoints, som er ved at blive slettet.",
    "Du har valt följande waypoints, som är på väg att tas bort."};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete the selected waypoints ?",
    "Weet u zeker dat u de geselecteerde waypoints wilt verwijderen ?",
    "Möchten Sie die ausgewählten Wegpunkte wirklich löschen ?",
    "Voulez-vous vraiment supprimer les waypoints sélectionnés ?",
    "¿Seguro que desea eliminar los waypoints seleccionados ?", "Eliminare davvero i waypoint selezionati ?",
    "Er du sikker på, at du vil slette de valgte waypoints ?", "Vill du verkligen ta bort de valda waypointsen ?"};
constexpr TLanguageStrings TextDeleting = {"Deleting waypoints...",        "Waypoints worden verwijderd...",
                                           "Wegpunkte werden gelöscht...", "Suppression des waypoints...",
                                           "Eliminando waypoints...",      "Eliminazione dei waypoint...",
                                           "Sletter waypoints...",         "Tar bort waypoints..."};
constexpr TLanguageStrings TextWaypoints = {"Waypoints", "Waypoints", "Wegpunkte", "Waypoints",
                                            "Waypoints", "Waypoint",  "Waypoints", "Waypoints"};

constexpr int HelpContextWaypointManager = 8002;
const QString SettingsKey = QStringLiteral("Desktop\\WaypointSettings");

// Joins two translated texts with a blank line between them: a short statement first, then its
// reason, as the message boxes below show them.
QString TwoLines(const TLanguageStrings& First, const TLanguageStrings& Second) {
  return LangStr(First) + QStringLiteral("\r\n\r\n") + LangStr(Second);
}

}  // namespace

// Env and its UserDatabase must be non-null, because both are dereferenced here before any check.
TFormWaypointManager::TFormWaypointManager(THarvex4NavEnv* Env)
    : FEnv(Env), FDatabase(Env->UserDatabase), FManager(Env->UserDatabase->GetManager()) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(640, 420);
  resize(760, 520);

  FPanelFilter = new QWidget(this);
  // The filter is given the user database and its caption, and keeps its own settings under a
  // subkey of SettingsKey.
  FFilter = new TFrameDataFilter(FManager, nullptr, FDatabase, LangStr(WaypointGroupTexts::UserDatabase), 2,
                                 SettingsKey + QStringLiteral("\\Filter"), true, FPanelFilter);
  auto* FilterLayout = new QVBoxLayout(FPanelFilter);
  FilterLayout->setContentsMargins(0, 0, 0, 0);
  FilterLayout->addWidget(FFilter);
  // Narrow beside the list, yet wide enough for the filter's own texts in every language (a long
  // group name of the user's is cut rather than taking the list's room).
  QTreeWidget* Tree = FFilter->Tree();
  // The call goes through QAbstractItemView because QTreeView redeclares sizeHintForColumn as
  // protected; through the base class it stays callable.
  const int Rows = static_cast<const QAbstractItemView*>(Tree)->sizeHintForColumn(0);
  // Own adds up the widest row or header hint, both frame borders, the vertical scroll bar and 8
  // spare pixels.
  const int Own = std::max(Rows, Tree->header()->sectionSizeHint(0)) + 2 * Tree->frameWidth() +
                  Tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree) + 8;
  // For example, an Own of 380 is cut to 320 and an Own of 170 is raised to 200, so the list
  // always keeps most of the width.
  FPanelFilter->setFixedWidth(std::clamp(Own, 200, 320));

  FModel = new TWaypointManagerModel(FDatabase, Env->DistanceSmallUnit, this);
  FList = new TGroupedTreeView(this);
  FList->setItemDelegate(new TWaypointManagerDelegate(FList));
  FList->setModel(FModel);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->header()->setStretchLastSection(false);
  // Only the waypoint column stretches; the other columns keep the fixed widths that Fit sets
  // below.
  FList->header()->setSectionResizeMode(TWaypointManagerModel::ColumnWaypoint, QHeaderView::Stretch);
  // Widths from the texts, not from the rows: measuring 100,000 rows would cost the opening.
  const QFontMetrics Metrics = FList->fontMetrics();
  const auto Fit = [&](int Column, const QString& Widest) {
    // Each column gets the wider of its header text plus 28 and its sample text plus 16. For
    // example, a 60 px header and a 40 px sample give max(88, 56) = 88.
    const int Header = Metrics.horizontalAdvance(FModel->headerData(Column, Qt::Horizontal).toString()) + 28;
    FList->header()->resizeSection(Column, std::max(Header, Metrics.horizontalAdvance(Widest) + 16));
  };
  Fit(TWaypointManagerModel::ColumnProximity, QStringLiteral("99999"));
  Fit(TWaypointManagerModel::ColumnStatus, LangStr(WaypointGroupTexts::ReadOnly));
  FList->header()->setSortIndicatorShown(true);
  FList->header()->setSectionsClickable(true);
  FList->header()->setSortIndicator(TWaypointManagerModel::ColumnWaypoint, Qt::AscendingOrder);
  // Lets eventFilter turn the Delete key on the list into a press of the Delete button.
  FList->installEventFilter(this);
  FPopup = new TListViewPopup(FList, false);
  FButtonCollapse = CreateFilterCollapseButton(this, FPanelFilter, SettingsKey);

  FButtonGroup = new QPushButton(LangStr(TextGroup), this);
  FButtonFind = new QPushButton(LangStr(TextFind), this);
  FButtonNavigateTo = new QPushButton(LangStr(TextNavigateTo), this);
  FButtonEdit = new QPushButton(LangStr(WaypointTypeTexts::Edit), this);
  FButtonDelete = new QPushButton(LangStr(WaypointGroupTexts::Delete), this);
  auto* EditRow = new QHBoxLayout;
  for (QPushButton* B : {FButtonGroup, FButtonFind, FButtonNavigateTo}) EditRow->addWidget(B);
  EditRow->addStretch();
  for (QPushButton* B : {FButtonEdit, FButtonDelete}) EditRow->addWidget(B);
  // Without this, a focused button would take Enter as a Qt dialog auto-default; Enter must reach
  // Close, which is made the default below.
  for (QPushButton* B : {FButtonGroup, FButtonFind, FButtonNavigateTo, FButtonEdit, FButtonDelete})
    B->setAutoDefault(false);
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextWaypointManager, Buttons);
  // With Ok hidden, closing always rejects; only Choose accepts, and only then are the result
  // waypoint and action set.
  Buttons.Ok->hide();
  Buttons.Cancel->setText(LangStr(WaypointGroupTexts::Close));
  Buttons.Cancel->setDefault(true);

  auto* ListRow = new QHBoxLayout;
  ListRow->addWidget(FPanelFilter);
  ListRow->addWidget(FButtonCollapse);
  ListRow->addWidget(FList, 1);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(ListRow, 1);
  Main->addLayout(EditRow);
  Main->addLayout(ButtonRow);

  connect(FButtonEdit, &QPushButton::clicked, this, &TFormWaypointManager::ButtonEditClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormWaypointManager::ButtonDeleteClick);
  connect(FButtonGroup, &QPushButton::clicked, this, &TFormWaypointManager::ButtonGroupClick);
  connect(FButtonFind, &QPushButton::clicked, this, [this] { Choose(1); });
  connect(FButtonNavigateTo, &QPushButton::clicked, this, [this] { Choose(2); });
  // Because the double click goes through the Edit button's enabled state, double-clicking a group
  // row or only read-only waypoints does nothing.
  connect(FList, &QTreeView::doubleClicked, this, [this] {
    if (FButtonEdit->isEnabled()) FButtonEdit->click();
  });
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormWaypointManager::ListViewChange);
  // Find and Navigate to depend on the current index, not only on the selection, so a move of the
  // current row alone must also refresh the buttons.
  connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormWaypointManager::UpdateButtons);
  // The indicator is put back on the waypoint column even when another header is clicked. For
  // example: ascending, then a click on the waypoint header sorts descending, while a click on the
  // status header leaves the order unchanged and sorts nothing.
  connect(FList->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    // Only the waypoint column sorts; a click there reverses the direction.
    Qt::SortOrder Order = FModel->SortOrder();
    if (Column == TWaypointManagerModel::ColumnWaypoint)
      Order = Order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    FList->header()->setSortIndicator(TWaypointManagerModel::ColumnWaypoint, Order);
    if (Order != FModel->SortOrder()) FModel->sort(TWaypointManagerModel::ColumnWaypoint, Order);
  });
  // Makes the model's order match the indicator set above before the first fill.
  FModel->sort(TWaypointManagerModel::ColumnWaypoint, Qt::AscendingOrder);
  FFilter->OnChange = [this] { FillList(); };
  FillList();
}

TFormWaypointManager::~TFormWaypointManager() = default;

void TFormWaypointManager::Execute(THarvex4NavEnv* Env, IWaypoint*& Waypoint, const std::function<void()>& OnChanged,
                                   uint8_t& Action) {
  TFormWaypointManager Form(Env);
  Form.OnChanged = OnChanged;
  Form.exec();
  Waypoint = Form.ResultWaypoint();
  Action = Form.ResultAction();
}

void TFormWaypointManager::FillList() {
  // The filter adds the waypoints of its checked groups to a fresh list, and the model rebuilds
  // its rows from that list.
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  FFilter->GetCheckedGroups(Waypoints.get());
  // Updates stay off across Fill and expandAll, so the view is not repainted while rows arrive and
  // every group opens.
  FList->setUpdatesEnabled(false);
  FModel->Fill(Waypoints.get());
  FList->expandAll();
  FList->setUpdatesEnabled(true);
  // The refill can drop or change the selection, so the buttons are judged again.
  UpdateButtons();
}

// Returns the selected rows' waypoints in selection order; rows for which WaypointAt gives
// nullptr, such as group rows, are skipped.
std::vector<IWaypoint*> TFormWaypointManager::Highlighted() const {
  std::vector<IWaypoint*> Result;
  for (const QModelIndex& Index : FList->selectionModel()->selectedRows())
    if (IWaypoint* W = FModel->WaypointAt(Index)) Result.push_back(W);
  return Result;
}

void TFormWaypointManager::ListViewChange() {
  QItemSelectionModel* Selection = FList->selectionModel();
  // selectedRows returns a copy, so deselecting inside the loop is allowed. The selectionChanged
  // emitted by each deselect re-enters this method, but by then no group row is left to deselect.
  for (const QModelIndex& Index : Selection->selectedRows())
    if (FModel->IsGroupRow(Index)) Selection->select(Index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  UpdateButtons();
}

void TFormWaypointManager::UpdateButtons() {
  int Count = 0, ReadOnly = 0;
  for (IWaypoint* W : Highlighted()) {
    ++Count;
    ReadOnly += W->IsReadOnly() ? 1 : 0;
  }
  // Edit and Delete need at least one writable waypoint. For example, 3 selected with 2 read-only
  // enables them; 2 selected, both read-only, disables them.
  const bool Editable = Count > 0 && ReadOnly < Count;
  FButtonEdit->setEnabled(Editable);
  FButtonDelete->setEnabled(Editable);
  // Exactly one waypoint must be selected and the current index must be on a waypoint, because
  // Choose reads the current index, not the selection.
  const bool One = Count == 1 && FModel->WaypointAt(FList->currentIndex()) != nullptr;
  FButtonFind->setEnabled(One);
  FButtonNavigateTo->setEnabled(One);
  // Regrouping needs at least two groups in the manager and at least one waypoint.
  FButtonGroup->setEnabled(FManager->GetGroupCount() >= 2 && Count > 0);
}

void TFormWaypointManager::ButtonEditClick() {
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  int ReadOnly = 0;
  // Read-only waypoints are only counted; the rest go to the editor.
  for (IWaypoint* W : Highlighted()) {
    if (W->IsReadOnly())
      ++ReadOnly;
    else
      Waypoints->Add(W);
  }
  if (Waypoints->GetCount() == 0) {
    // The error is shown only when read-only waypoints were selected; an empty selection returns
    // silently.
    if (ReadOnly > 0) MessageDlg(TwoLines(TextCantEdit, TextOnlyReadOnly), mtError, {mbOK}, 0);
    return;
  }
  // When the editor is cancelled, nothing else happens. Otherwise the rows are not refilled: the
  // model is asked to resort, and the viewport is repainted so the edited values show.
  if (!TFormWaypointEdit::Execute(Waypoints.get(), FEnv)) return;
  if (ReadOnly > 0) MessageDlg(TwoLines(TextNotAllEdited, TextReadOnlyWaypoints), mtInformation, {mbOK}, 0);
  FModel->Resort();
  FList->viewport()->update();
}

void TFormWaypointManager::ButtonDeleteClick() {
  const std::vector<IWaypoint*> Selected = Highlighted();
  if (Selected.empty()) return;
  {
    // The scope ends the confirmation form before deleting starts. The form lists every selected
    // waypoint, read-only ones included, with its database caption, its type's icon when it has a
    // type, its read-only flag and whether it belongs to the user database.
    TFormMsg Confirm(3, true);
    Confirm.SetCaption(LangStr(TextDeleteCaption));
    Confirm.SetMessage(LangStr(TextDeleteMessage));
    Confirm.SetColumnTitle(LangStr(TextWaypoints));
    Confirm.SetQuestion(LangStr(TextDeleteQuestion));
    for (IWaypoint* W : Selected)
      Confirm.AddItem(GetWaypointItemName(W), FModel->DatabaseCaption(W->GetDatabase()),
                      W->GetType() ? W->GetType()->GetIcon() : nullptr, W->IsReadOnly(), W->GetDatabase() == FDatabase);
    if (!Confirm.Execute()) return;
  }
  int ReadOnly = 0;
  // The note about skipped read-only waypoints appears only when deleting was not cancelled, since
  // DeleteWaypoints returns false after a cancel.
  if (DeleteWaypoints(Selected, ReadOnly) && ReadOnly > 0)
    MessageDlg(TwoLines(TextNotAllDeleted, TextReadOnlyWaypoints), mtInformation, {mbOK}, 0);
}

// Splits the writable waypoints into one list per database, in first-seen order, and counts the
// read-only ones in ReadOnly. For example, A (user), B (other), C (user) give the batches user [A,
// C] and other [B].
bool TFormWaypointManager::DeleteWaypoints(const std::vector<IWaypoint*>& Waypoints, int& ReadOnly) {
  // Database by database, in the order the list meets them; usually there is only the user's.
  std::vector<std::pair<IWaypointDatabase*, TKvPtr<IWaypointList>>> Batches;
  ReadOnly = 0;
  for (IWaypoint* W : Waypoints) {
    if (W->IsReadOnly()) {
      ++ReadOnly;
      continue;
    }
    IWaypointDatabase* Database = W->GetDatabase();
    auto It = std::find_if(Batches.begin(), Batches.end(), [&](const auto& B) { return B.first == Database; });
    if (It == Batches.end())
      It = Batches.insert(Batches.end(), {Database, TKvPtr<IWaypointList>(WaypointListCreate(0))});
    It->second->Add(W);
  }
  TFormWorkProgress Progress(this, LangStr(TextDeleteCaption), LangStr(TextDeleting));
  // The filter is refilled before the list because FillList reads the filter's checked groups; the
  // caller is told last.
  const auto Refill = [this] {
    FFilter->Refill();
    FillList();
    if (OnChanged) OnChanged();
  };
  try {
    for (const auto& [Database, List] : Batches) {
      IKvError* Error = nullptr;
      // Progress is both the step callback's context and the source of the cancel flag checked
      // below.
      Database->DeleteWaypoints(List.get(), &TFormWorkProgress::StepOf, &Progress, Error);
      RaiseKvError(Error);
      // A cancel stops before the next database; the databases already handled stay deleted.
      if (Progress.Cancelled()) break;
    }
  } catch (...) {
    // The rows of the databases deleted from before the failure must go before the list paints again.
    Progress.hide();
    // Any exception still leaves the filter, the list and the caller up to date before it is
    // rethrown.
    Refill();
    throw;
  }
  Progress.hide();
  Refill();
  // Returns true unless the user cancelled.
  return !Progress.Cancelled();
}

void TFormWaypointManager::ButtonGroupClick() {
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  // Read-only waypoints are passed on too, unlike in Edit; the group editor decides what to do
  // with them.
  for (IWaypoint* W : Highlighted()) Waypoints->Add(W);
  // Nothing is refreshed when the selection is empty or EditWaypointGroups returns false.
  if (Waypoints->GetCount() == 0 || !EditWaypointGroups(Waypoints.get(), FDatabase)) return;
  // The environment is told first; then the filter, whose groups may have changed, is refilled
  // before the list.
  FEnv->DataChanged();
  FFilter->Refill();
  FillList();
}

void TFormWaypointManager::Choose(uint8_t Action) {
  // Uses the current index, the same one UpdateButtons checks for Find and Navigate to; a
  // non-waypoint row changes nothing.
  IWaypoint* W = FModel->WaypointAt(FList->currentIndex());
  if (!W) return;
  FResultWaypoint = W;
  FResultAction = Action;
  // accept ends exec in Execute, which then reads the waypoint and action recorded here.
  accept();
}

bool TFormWaypointManager::eventFilter(QObject* Watched, QEvent* Event) {
  // An open cell editor takes the keys itself: Delete reaches the list only while none is open.
  if (Watched == FList && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && FButtonDelete->isEnabled()) {
    FButtonDelete->click();
    return true;
  }
  return TFormScaled::eventFilter(Watched, Event);
}
