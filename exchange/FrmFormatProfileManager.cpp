/*
 * Lists the format profiles of one kind held by an ITxtFormatProfileManager, in a tree view over
 * TFormatProfileListModel. The user can add, edit, delete and rename them. Add and Edit work on a
 * copy from CreateCopy, which is assigned back to the managed profile only when the editor closes
 * with OK. Every kept change then calls Save, which hands any manager error to RaiseKvError. Edit
 * and Delete are enabled only while exactly one row is selected. ListViewChange recomputes this on
 * selection changes, model resets and at the end of each action.
 */
#include <exchange/FrmFormatProfileManager.h>

#include <exchange/FormatProfileListModel.h>
#include <exchange/FrmFormatProfileEditor.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <exchange/FormatProfileTexts.h>

#include <core/LanguageStrings.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 4009;

constexpr TLanguageStrings TextWaypointCaption = {"Waypoint profile manager",
                                                  "Waypointprofielbeheer",
                                                  "Wegpunktprofilverwaltung",
                                                  "Gestionnaire de profils de waypoints",
                                                  "Administrador de perfiles de waypoints",
                                                  "Gestione profili di waypoint",
                                                  "Waypointprofilhåndtering",
                                                  "Hantering av waypointprofiler"};
constexpr TLanguageStrings TextRouteCaption = {"Route profile manager",
                                               "Routeprofielbeheer",
                                               "Routenprofilverwaltung",
                                               "Gestionnaire de profils de routes",
                                               "Administrador de perfiles de rutas",
                                               "Gestione profili di rotta",
                                               "Ruteprofilhåndtering",
                                               "Hantering av ruttprofiler"};
constexpr TLanguageStrings TextAdd = {"Add..",    "Toevoegen..", "Hinzufügen..", "Ajouter..",
                                      "Añadir..", "Aggiungi..",  "Tilføj..",     "Lägg till.."};
constexpr TLanguageStrings TextEdit = {"Edit...",   "Bewerken...", "Bearbeiten...", "Modifier...",
                                       "Editar...", "Modifica...", "Rediger...",    "Redigera..."};
constexpr TLanguageStrings TextDelete = {"Delete",   "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina",     "Slet",    "Ta bort"};
constexpr TLanguageStrings TextHelp = {"&Help (F1)",  "&Help (F1)",  "&Hilfe (F1)", "&Aide (F1)",
                                       "A&yuda (F1)", "&Guida (F1)", "&Hjælp (F1)", "&Hjälp (F1)"};
constexpr TLanguageStrings TextClose = {"Close", "Sluiten", "Schließen", "Fermer", "Cerrar", "Chiudi", "Luk", "Stäng"};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you want to delete the selected format profile?",
    "Weet u zeker dat u het geselecteerde formaatprofiel wilt verwijderen?",
    "Möchten Sie das ausgewählte Formatprofil wirklich löschen?",
    "Voulez-vous vraiment supprimer le profil de format sélectionné ?",
    "¿Está seguro de que desea eliminar el perfil de formato seleccionado?",
    "Eliminare davvero il profilo di formato selezionato?",
    "Er du sikker på, at du vil slette den valgte formatprofil?",
    "Är du säker på att du vill ta bort den valda formatprofilen?"};

}  // namespace

TFormFormatProfileManager::TFormFormatProfileManager(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env)
    : FManager(Manager), FKind(Kind), FEnv(Env) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Only TxtProfileKindRoute selects the route texts; any other Kind gets the waypoint captions.
  const bool Routes = Kind == TxtProfileKindRoute;
  setWindowTitle(LangStr(Routes ? TextRouteCaption : TextWaypointCaption));
  const QString ListCaption =
      LangStr(Routes ? FormatProfileTexts::RouteProfiles : FormatProfileTexts::WaypointProfiles);

  FTabs = new QTabWidget(this);
  auto* Page = new QWidget(FTabs);
  FTabs->addTab(Page, ListCaption);
  FModel = new TFormatProfileListModel(Manager, ListCaption, this);
  // The name is taken once the editor has gone, from the dialog's own event: a failing save then
  // reaches the dialog's handler boundary instead of unwinding through the view's editing.
  FModel->OnRename = [this](ITxtFormatProfile* Profile, const QString& Name) {
    // The queued call can run after a delete, so ListViewNewText checks that the captured profile
    // is still in the model before renaming it.
    QTimer::singleShot(0, this, [this, Profile, Name] { ListViewNewText(Profile, Name); });
  };
  FListView = new QTreeView(Page);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Renaming starts with the edit key or a click on an already selected row, since a double-click
  // opens the editor instead.
  FListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FListView->header()->setSectionsClickable(true);
  FListView->header()->setSortIndicatorShown(true);
  // Column 0 starts marked ascending; each header click then flips the model's order and the
  // indicator together.
  FListView->header()->setSortIndicator(0, Qt::AscendingOrder);
  connect(FListView->header(), &QHeaderView::sectionClicked, this, [this] { ListViewHeaderClick(); });
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ListViewChange(); });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ListViewChange(); });
  // A double-click acts only while Edit is enabled, that is, with exactly one row selected.
  connect(FListView, &QTreeView::doubleClicked, this, [this] {
    if (FButtonEdit->isEnabled()) FButtonEdit->click();
  });

  FButtonAdd = new QPushButton(LangStr(TextAdd), Page);
  FButtonEdit = new QPushButton(LangStr(TextEdit), Page);
  FButtonDelete = new QPushButton(LangStr(TextDelete), Page);
  // With auto-default off on the side buttons, Enter goes to Close, the dialog's default button.
  for (QPushButton* B : {FButtonAdd, FButtonEdit, FButtonDelete}) B->setAutoDefault(false);
  connect(FButtonAdd, &QPushButton::clicked, this, &TFormFormatProfileManager::ButtonProfileAddClick);
  connect(FButtonEdit, &QPushButton::clicked, this, &TFormFormatProfileManager::ButtonProfileEditClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormFormatProfileManager::ButtonProfileDeleteClick);
  auto* Side = new QVBoxLayout;
  Side->addWidget(FButtonAdd);
  Side->addWidget(FButtonEdit);
  Side->addWidget(FButtonDelete);
  Side->addStretch();
  auto* PageLayout = new QHBoxLayout(Page);
  PageLayout->addWidget(FListView, 1);
  PageLayout->addLayout(Side);

  FButtonHelp = new QPushButton(LangStr(TextHelp), this);
  FButtonHelp->setAutoDefault(false);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContext); });
  // F1 anywhere in the dialog clicks the Help button, which opens help context 4009.
  auto* F1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(F1, &QShortcut::activated, FButtonHelp, &QPushButton::click);
  FButtonClose = new QPushButton(LangStr(TextClose), this);
  FButtonClose->setDefault(true);
  // Close accepts: every kept change has already been saved when it was made.
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch();
  Bottom->addWidget(FButtonClose);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FTabs, 1);
  Main->addLayout(Bottom);
  resize(420, 360);
  // Sets the initial Edit and Delete state; nothing is selected yet, so both start disabled.
  ListViewChange();
}

void ShowFormatProfileManager(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env) {
  TFormFormatProfileManager Form(Manager, Kind, Env);
  Form.exec();
}

// A profile is returned only for exactly one selected row; none or several give nullptr.
ITxtFormatProfile* TFormFormatProfileManager::SelectedProfile() const {
  const QModelIndexList Rows = FListView->selectionModel()->selectedRows();
  return Rows.size() == 1 ? FModel->Profile(Rows.first().row()) : nullptr;
}

// A profile the model does not hold leaves the selection as it was.
void TFormFormatProfileManager::Select(const ITxtFormatProfile* Profile) {
  const int Row = FModel->RowOf(Profile);
  if (Row < 0) return;
  const QModelIndex Index = FModel->index(Row);
  FListView->selectionModel()->select(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FListView->setCurrentIndex(Index);
}

void TFormFormatProfileManager::ListViewChange() {
  const bool One = SelectedProfile() != nullptr;
  FButtonEdit->setEnabled(One);
  FButtonDelete->setEnabled(One);
}

void TFormFormatProfileManager::ListViewHeaderClick() {
  // Ascending flips to descending; any other order flips to ascending.
  const Qt::SortOrder Order = FModel->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  FModel->SetSortOrder(Order);
  FListView->header()->setSortIndicator(0, Order);
}

void TFormFormatProfileManager::Save() {
  // Error starts as nullptr, so only a failure the manager reports reaches RaiseKvError.
  IKvError* Error = nullptr;
  FManager->Save(Error);
  RaiseKvError(Error);
}

void TFormFormatProfileManager::ButtonProfileAddClick() {
  // The profile is created in the manager at once under a fresh name and initialised; it is then
  // edited through a copy.
  ITxtFormatProfile* Profile = TxtFormatProfileManagerAddProfile(FManager, NewProfileName(FKind));
  if (FKind == TxtProfileKindRoute)
    InitRouteFormatProfile(Profile, false);
  else
    InitWaypointFormatProfile(Profile, false);
  // A new profile has no layout yet: eight open columns for the user to define.
  Profile->GetColumn(7);
  // TKvPtr owns the copy and releases it when the method ends, in either branch.
  TKvPtr<ITxtFormatProfile> Copy(FManager->CreateCopy(Profile));
  if (TFormFormatProfileEditor::Execute(Copy.get(), FKind, FEnv)) {
    Profile->Assign(Copy.get());
    // Reload rather than Resort, because a row has been added; the new profile is then selected.
    FModel->Reload();
    Select(Profile);
    Save();
  } else {
    // Cancel removes the profile created above without saving, so the stored list stays as it was.
    FManager->Delete(Profile);
    FModel->Reload();
  }
  ListViewChange();
}

void TFormFormatProfileManager::ButtonProfileEditClick() {
  ITxtFormatProfile* Profile = SelectedProfile();
  if (!Profile) return;
  TKvPtr<ITxtFormatProfile> Copy(FManager->CreateCopy(Profile));
  if (TFormFormatProfileEditor::Execute(Copy.get(), FKind, FEnv)) {
    Profile->Assign(Copy.get());
    // The name may have changed, so the rows are re-sorted; Cancel leaves the profile untouched.
    FModel->Resort();
    Save();
  }
  ListViewChange();
}

void TFormFormatProfileManager::ButtonProfileDeleteClick() {
  ITxtFormatProfile* Profile = SelectedProfile();
  // Default profiles are never deleted, and the question is asked only for one selected profile
  // that is not a default.
  if (Profile && !Profile->IsDefault() &&
      MessageDlg(LangStr(TextDeleteQuestion), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) {
    FManager->Delete(Profile);
    FModel->Reload();
    Save();
  }
  ListViewChange();
}

void TFormFormatProfileManager::ListViewNewText(ITxtFormatProfile* Profile, const QString& Name) {
  // A null profile, an empty name, or a profile no longer in the model, deleted before this queued
  // call ran, changes nothing.
  if (!Profile || Name.isEmpty() || FModel->RowOf(Profile) < 0) return;
  TxtFormatProfileRename(Profile, Name);
  FModel->Resort();
  Save();
}
