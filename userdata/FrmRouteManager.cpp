/*
 * Route manager dialog: a grouped, checkable tree of the stored routes, backed by
 * TRouteManagerModel, whose checks choose the routes shown on the charts. The routes being
 * navigated and edited are noted when the dialog opens, and the model's OnCheck callback refuses
 * to uncheck either. Edit, Find and Start record an action and a route in FResult and close;
 * Delete and Stop work in place and refresh the list. Execute copies FResult out and, however the
 * dialog was closed, makes exactly the checked routes visible.
 */
#include "FrmRouteManager.h"

#include "FrmRouteInfo.h"
#include "RouteManagerModel.h"
#include "RouteTexts.h"

#include <core/FrmMsg.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvHTMLHelp.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace RouteTexts;

namespace {

// Help topic id passed to ShowContext by the Help button and by F1.
constexpr int HelpContextRouteManager = 6005;

constexpr TLanguageStrings TextCaption = {"Route Manager",    "Routebeheer",    "Routenverwaltung", "Gestionnaire de routes",
                                          "Gestor de rutas",  "Gestione rotte", "Rutehåndtering",   "Rutthanterare"};
constexpr TLanguageStrings TextInfo = {
    "Check the routes that you want to show on the charts",
    "Vink de routes aan die u op de kaarten wilt tonen",
    "Markieren Sie die Routen, die auf den Karten angezeigt werden sollen",
    "Cochez les routes à afficher sur les cartes",
    "Marque las rutas que desea mostrar en las cartas",
    "Selezionare le rotte da mostrare sulle carte",
    "Markér de ruter, der skal vises på søkortene",
    "Markera de rutter som ska visas på sjökorten"};
constexpr TLanguageStrings TextOverview = {"Overview...",   "Overzicht...",   "Übersicht...", "Aperçu...",
                                           "Resumen...",    "Panoramica...",  "Oversigt...",  "Översikt..."};
constexpr TLanguageStrings TextStart = {"Start", "Starten", "Starten", "Démarrer",
                                        "Iniciar", "Avvia", "Start", "Starta"};
constexpr TLanguageStrings TextStop = {"Stop", "Stoppen", "Stoppen", "Arrêter", "Detener", "Ferma", "Stop", "Stoppa"};
constexpr TLanguageStrings TextFind = {"Find", "Zoeken", "Suchen", "Trouver", "Buscar", "Trova", "Find", "Hitta"};
constexpr TLanguageStrings TextEdit = {"Edit...",    "Bewerken...", "Bearbeiten...", "Modifier...",
                                       "Editar...",  "Modifica...", "Redigér...",    "Redigera..."};
constexpr TLanguageStrings TextDelete = {"Delete",   "Verwijderen", "Löschen", "Supprimer",
                                         "Eliminar", "Elimina",     "Slet",    "Ta bort"};
constexpr TLanguageStrings TextNavigatedInvisible = {
    "The route you are navigating on (current route) cannot be made invisible.",
    "De route waarop u navigeert (huidige route) kan niet onzichtbaar worden gemaakt.",
    "Die Route, auf der Sie navigieren (aktuelle Route), kann nicht ausgeblendet werden.",
    "La route sur laquelle vous naviguez (route actuelle) ne peut pas être masquée.",
    "La ruta por la que navega (ruta actual) no se puede ocultar.",
    "La rotta su cui si sta navigando (rotta attuale) non può essere nascosta.",
    "Den rute, du navigerer efter (aktuel rute), kan ikke skjules.",
    "Rutten du navigerar efter (aktuell rutt) kan inte döljas."};
constexpr TLanguageStrings TextEditedInvisible = {
    "The route you are currently editing cannot be made invisible.",
    "De route die u nu bewerkt kan niet onzichtbaar worden gemaakt.",
    "Die Route, die Sie gerade bearbeiten, kann nicht ausgeblendet werden.",
    "La route que vous modifiez ne peut pas être masquée.",
    "La ruta que está editando no se puede ocultar.",
    "La rotta che si sta modificando non può essere nascosta.",
    "Den rute, du redigerer, kan ikke skjules.",
    "Rutten du redigerar kan inte döljas."};
constexpr TLanguageStrings TextRoutes = {"Routes", "Routes", "Routen", "Routes", "Rutas", "Rotte", "Ruter", "Rutter"};
constexpr TLanguageStrings TextDeleteMessage = {
    "You have selected the following routes which are about to be deleted.",
    "U hebt de volgende routes geselecteerd die zullen worden verwijderd.",
    "Sie haben die folgenden Routen ausgewählt, die gelöscht werden sollen.",
    "Vous avez sélectionné les routes suivantes, qui vont être supprimées.",
    "Ha seleccionado las siguientes rutas, que se van a eliminar.",
    "Sono state selezionate le seguenti rotte, che stanno per essere eliminate.",
    "Du har valgt følgende ruter, som er ved at blive slettet.",
    "Du har markerat följande rutter, som kommer att tas bort."};
constexpr TLanguageStrings TextDeleteCaption = {"Delete routes",    "Routes verwijderen", "Routen löschen",
                                                "Supprimer des routes", "Eliminar rutas", "Elimina rotte",
                                                "Slet ruter",       "Ta bort rutter"};
constexpr TLanguageStrings TextDeleteQuestion = {
    "Are you sure you wish to delete the selected routes ?",
    "Weet u zeker dat u de geselecteerde routes wilt verwijderen?",
    "Möchten Sie die ausgewählten Routen wirklich löschen?",
    "Voulez-vous vraiment supprimer les routes sélectionnées ?",
    "¿Seguro que desea eliminar las rutas seleccionadas?",
    "Eliminare davvero le rotte selezionate?",
    "Er du sikker på, at du vil slette de valgte ruter?",
    "Vill du verkligen ta bort de markerade rutterna?"};
constexpr TLanguageStrings TextReadOnlyKept = {
    "Not all selected routes could be deleted, because the selection contained 'read-only' routes.",
    "Niet alle geselecteerde routes konden worden verwijderd, omdat de selectie 'alleen-lezen' routes bevatte.",
    "Nicht alle ausgewählten Routen konnten gelöscht werden, weil die Auswahl schreibgeschützte Routen enthielt.",
    "Toutes les routes sélectionnées n'ont pas pu être supprimées, car la sélection contenait des routes en "
    "lecture seule.",
    "No se pudieron eliminar todas las rutas seleccionadas porque la selección contenía rutas de solo lectura.",
    "Non è stato possibile eliminare tutte le rotte selezionate perché la selezione conteneva rotte di sola lettura.",
    "Ikke alle valgte ruter kunne slettes, fordi markeringen indeholdt skrivebeskyttede ruter.",
    "Alla markerade rutter kunde inte tas bort eftersom markeringen innehöll skrivskyddade rutter."};

// Route lists are released through ObjectDelete; TRouteListPtr frees them on every exit, the throw
// in HideSelectedRoutes included.
struct TRouteListDeleter {
  void operator()(IWaypointRouteList* List) const { ObjectDelete(List); }
};
using TRouteListPtr = std::unique_ptr<IWaypointRouteList, TRouteListDeleter>;

}  // namespace

TFormRouteManager::TFormRouteManager(THarvex4NavEnv* Env, QWidget* Parent) : TFormScaled(Parent), FEnv(Env) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(700, 500);
  setSizeGripEnabled(true);
  // Snapshots taken at opening: CheckAllowed and ButtonStartClick compare against them; only a
  // Stop clears FActiveRoute, and FEditedRoute stays fixed.
  if (INavRoute* Active = FEnv->GetActiveRoute()) FActiveRoute = Active->GetStoredRoute();
  if (FEnv->EditedRoute) FEditedRoute = FEnv->EditedRoute->GetStoredRoute();

  auto* InfoIcon = new QLabel(this);
  InfoIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
  RegisterNightScreenLabel(NightScreen(), InfoIcon);
  auto* Info = new QLabel(LangStr(TextInfo), this);
  QFont Bold = Info->font();
  Bold.setBold(true);
  Info->setFont(Bold);
  Info->setWordWrap(true);
  auto* InfoRow = new QHBoxLayout;
  InfoRow->addWidget(InfoIcon);
  InfoRow->addWidget(Info, 1);

  FModel = new TRouteManagerModel(FEnv->UserDatabase, this);
  // The model gets the edited route as a fixed value but asks for the navigated one afresh on each
  // call, so a Stop shows at the next repaint.
  FModel->EditedRoute = FEditedRoute;
  FModel->NavigatedRoute = [this]() -> const IWaypointRoute* {
    INavRoute* Active = FEnv->GetActiveRoute();
    return Active ? Active->GetStoredRoute() : nullptr;
  };
  // Lengths arrive in metres and are shown in the environment's large distance unit, with two
  // decimals in the user's locale.
  FModel->LengthText = [this](double Metres) {
    const int32_t Unit = FEnv->DistanceLargeUnit;
    return QLocale().toString(UnitConvert(Metres, UnitMetre, Unit), 'f', 2) + u' ' + UnitToStr(Unit);
  };
  FModel->OnCheck = [this](IWaypointRoute* Route, bool Checked) { return CheckAllowed(Route, Checked); };
  FModel->OnRename = [this](IWaypointRoute* Route, const QString& Name) {
    FEnv->RenameRoute(Route, Name);
    // Sorted once by the edited column; the renamed row stays in view.
    QTimer::singleShot(0, this, [this, Route] {
      FModel->sort(FModel->SortColumn(), FModel->SortOrder());
      FTree->scrollTo(FModel->IndexOf(Route, TRouteManagerModel::ColName), QAbstractItemView::PositionAtCenter);
    });
  };
  FTree = new TGroupedTreeView(this);
  FTree->SetCellCheckBoxes(true);
  FTree->SetGroupCheckBoxes(true);
  FTree->setModel(FModel);
  FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTree->setAllColumnsShowFocus(true);
  // Renaming starts by clicking a row that is already selected or by the platform's edit key.
  FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  FTree->setUniformRowHeights(true);
  FTree->header()->setSectionsMovable(false);
  FTree->header()->setSectionsClickable(true);
  FTree->header()->setSortIndicatorShown(true);
  // Starts sorted by name ascending; HeaderClick keeps this indicator in step with the model's
  // sort.
  FTree->header()->setSortIndicator(TRouteManagerModel::ColName, Qt::AscendingOrder);
  FTree->header()->setStretchLastSection(false);
  FTree->header()->setSectionResizeMode(TRouteManagerModel::ColName, QHeaderView::Stretch);
  // The check column gets a fixed width; the name column takes the remaining space.
  FTree->setColumnWidth(TRouteManagerModel::ColVisible, 75);
  FPopup = new TListViewPopup(FTree, false);

  FButtonOverview = new QPushButton(this);
  FButtonStart = new QPushButton(this);
  FButtonFind = new QPushButton(this);
  FButtonEdit = new QPushButton(this);
  FButtonDelete = new QPushButton(this);
  FButtonHelp = new QPushButton(this);
  FButtonClose = new QPushButton(this);
  for (QPushButton* B : {FButtonOverview, FButtonStart, FButtonFind, FButtonEdit, FButtonDelete, FButtonHelp})
    B->setAutoDefault(false);
  // Only Close is default, so Enter triggers none of the list actions.
  FButtonClose->setDefault(true);
  auto* ListButtons = new QHBoxLayout;
  ListButtons->addWidget(FButtonOverview);
  ListButtons->addWidget(FButtonStart);
  ListButtons->addWidget(FButtonFind);
  ListButtons->addStretch(1);
  ListButtons->addWidget(FButtonEdit);
  ListButtons->addWidget(FButtonDelete);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FButtonHelp);
  Bottom->addStretch(1);
  Bottom->addWidget(FButtonClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(InfoRow);
  Layout->addWidget(FTree, 1);
  Layout->addLayout(ListButtons);
  Layout->addLayout(Bottom);

  connect(FButtonOverview, &QPushButton::clicked, this, &TFormRouteManager::ButtonOverviewClick);
  connect(FButtonStart, &QPushButton::clicked, this, &TFormRouteManager::ButtonStartClick);
  connect(FButtonFind, &QPushButton::clicked, this, &TFormRouteManager::ButtonFindClick);
  connect(FButtonEdit, &QPushButton::clicked, this, &TFormRouteManager::ButtonEditClick);
  connect(FButtonDelete, &QPushButton::clicked, this, &TFormRouteManager::ButtonDeleteClick);
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FButtonHelp, &QPushButton::clicked, this, [] { HTMLHelper().ShowContext(HelpContextRouteManager); });
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, FButtonHelp, &QPushButton::click);
  connect(FTree->header(), &QHeaderView::sectionClicked, this, &TFormRouteManager::HeaderClick);
  // Selection and focus changes both refresh the buttons: enabling depends on the selection, while
  // the actions use the focused row.
  connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormRouteManager::UpdateButtons);
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFormRouteManager::UpdateButtons);

  // Texts are set before FillList, whose UpdateButtons may then relabel Start as Stop.
  SetLanguageTexts();
  FillList();
  resize(700, 500);
}

TFormRouteManager::~TFormRouteManager() = default;

void TFormRouteManager::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FButtonOverview->setText(LangStr(TextOverview));
  FButtonStart->setText(LangStr(TextStart));
  FButtonFind->setText(LangStr(TextFind));
  FButtonEdit->setText(LangStr(TextEdit));
  FButtonDelete->setText(LangStr(TextDelete));
  FButtonHelp->setText(LangStr(TextHelpButton));
  FButtonClose->setText(LangStr(TextClose));
}

void TFormRouteManager::Execute(THarvex4NavEnv* Env, TRouteManagerResult& Result) {
  TFormRouteManager Form(Env);
  Form.exec();
  // The result is read after exec; ApplyVisibility then runs for OK and Close alike, so check
  // changes are never discarded.
  Result = Form.Result();
  Form.ApplyVisibility();
}

void TFormRouteManager::ApplyVisibility() {
  // The new list gets exactly the model's checked routes, replaces the environment's visible set
  // and is freed on return.
  TRouteListPtr List(WaypointRouteListCreate(WaypointListUnique));
  for (IWaypointRoute* Route : FModel->CheckedRoutes()) List->Add(Route);
  FEnv->SetVisibleRoutes(List.get());
}

void TFormRouteManager::FillList() {
  const IWaypointRouteList* Visible = FEnv->VisibleRoutes.get();
  // A route starts checked only when the environment's visible list exists and holds it; with no
  // list every row starts unchecked.
  FModel->Fill(FEnv->WaypointManager.get(),
               [Visible](const IWaypointRoute* Route) { return Visible && Visible->Find(Route); });
  FTree->expandAll();
  // The number columns grow to their longest text (a long route in a small unit).
  const std::pair<int, int> Widths[] = {{TRouteManagerModel::ColLength, 100}, {TRouteManagerModel::ColPoints, 110}};
  for (const auto& Entry : Widths) {
    FTree->resizeColumnToContents(Entry.first);
    FTree->setColumnWidth(Entry.first, std::max(Entry.second, FTree->columnWidth(Entry.first)));
  }
  UpdateButtons();
}

bool TFormRouteManager::CheckAllowed(IWaypointRoute* Route, bool Checked) {
  // Checking is always allowed; only unchecking the navigated or the edited route is refused.
  if (Checked) return true;
  const TLanguageStrings* Refusal = nullptr;
  if (Route == FActiveRoute) Refusal = &TextNavigatedInvisible;
  else if (Route == FEditedRoute) Refusal = &TextEditedInvisible;
  if (!Refusal) return true;
  MessageDlg(LangStr(*Refusal), mtError, {mbOK}, 0);
  // The message is shown before false goes back to the model through OnCheck.
  return false;
}

// May be null; each action that uses it returns early then.
IWaypointRoute* TFormRouteManager::FocusedRoute() const { return FModel->RouteAt(FTree->currentIndex()); }

void TFormRouteManager::UpdateButtons() {
  int Selected = 0, ReadOnly = 0;
  IWaypointRoute* Single = nullptr;
  for (const QModelIndex& Row : FTree->selectionModel()->selectedRows()) {
    IWaypointRoute* Route = FModel->RouteAt(Row);
    if (!Route) continue;
    ++Selected;
    if (Route->IsReadOnly()) ++ReadOnly;
    Single = Route;
  }
  // Single names a route only when exactly one route row is selected; selected rows without a
  // route are not counted.
  if (Selected != 1) Single = nullptr;
  // Delete needs at least one selected route that is not read-only: 3 selected with 1 read-only
  // enables it, 3 all read-only does not.
  FButtonDelete->setEnabled(Selected >= 1 && ReadOnly < Selected);
  // The route being edited, or a read-only one, cannot be opened for editing.
  FButtonEdit->setEnabled(Single && Single != FEditedRoute && !Single->IsReadOnly());
  const bool HasPoints = Single && Single->GetPointCount() >= 1;
  FButtonFind->setEnabled(HasPoints);
  FButtonOverview->setEnabled(HasPoints);
  INavRoute* Active = FEnv->GetActiveRoute();
  // Compared with the environment's live active route, so the label follows a Stop at once.
  const bool Stop = Single && Active && Active->GetStoredRoute() == Single;
  FButtonStart->setText(LangStr(Stop ? TextStop : TextStart));
  // Stop stays enabled even for a route without points, so navigation can always be ended.
  FButtonStart->setEnabled(Stop || HasPoints);
}

void TFormRouteManager::Choose(uint8_t Action) {
  IWaypointRoute* Route = FocusedRoute();
  if (!Route) return;
  // Checked so the route is visible on the charts once ApplyVisibility runs after the dialog
  // closes.
  FModel->SetChecked(Route, true);
  // Action codes as used here: 1 edit, 2 find, 3 start.
  FResult.Action = Action;
  FResult.Route = Route;
  accept();
}

void TFormRouteManager::ButtonEditClick() { Choose(1); }

void TFormRouteManager::ButtonFindClick() { Choose(2); }

void TFormRouteManager::ButtonStartClick() {
  IWaypointRoute* Route = FocusedRoute();
  if (!Route) return;
  // Compared with the snapshot, which a Stop clears, so a second click on the same route starts it
  // again.
  if (Route != FActiveRoute) {
    Choose(3);
    return;
  }
  FEnv->StopRoute();
  // Cleared so CheckAllowed now lets the stopped route be unchecked; the repaint redraws the rows
  // with no navigated route, and UpdateButtons turns Stop back into Start.
  FActiveRoute = nullptr;
  FTree->viewport()->update();
  UpdateButtons();
}

void TFormRouteManager::ButtonOverviewClick() {
  IWaypointRoute* Route = FocusedRoute();
  if (!Route) return;
  // The dialog stays shown under the overview: hiding a dialog that runs modally ends its run,
  // and the manager would be gone, its choices unapplied, when the overview closes.
  TFormRouteInfo::Execute(FEnv->RoutePlannerManager ? FEnv->RoutePlannerManager->FindRoute(Route) : nullptr, FEnv);
}

void TFormRouteManager::HideSelectedRoutes() {
  TRouteListPtr List(WaypointRouteListCreate(WaypointListUnique));
  IKvError* Error = nullptr;
  // Starts from a copy of the environment's visible routes; a failed copy throws before anything
  // is changed.
  List->Assign(FEnv->VisibleRoutes.get(), Error);
  if (Error) throw Exception(QStringLiteral("The visible routes could not be copied: ") + KvErrorToStr(Error));
  for (const QModelIndex& Row : FTree->selectionModel()->selectedRows())
    if (IWaypointRoute* Route = FModel->RouteAt(Row)) List->Remove(Route);
  FEnv->SetVisibleRoutes(List.get());
}

void TFormRouteManager::ButtonDeleteClick() {
  std::vector<IWaypointRoute*> Routes;
  for (const QModelIndex& Row : FTree->selectionModel()->selectedRows())
    if (IWaypointRoute* Route = FModel->RouteAt(Row)) Routes.push_back(Route);
  if (Routes.empty()) return;
  TFormMsg Confirm(mtConfirmation, true);
  Confirm.SetColumnTitle(LangStr(TextRoutes));
  Confirm.SetMessage(LangStr(TextDeleteMessage));
  Confirm.SetCaption(LangStr(TextDeleteCaption));
  Confirm.SetQuestion(LangStr(TextDeleteQuestion));
  // Each route is listed with its database's caption and its read-only flag.
  for (IWaypointRoute* Route : Routes)
    Confirm.AddItem(GetWaypointItemName(Route), FModel->DatabaseCaption(Route->GetDatabase()), nullptr,
                    Route->IsReadOnly(), false);
  if (!Confirm.Execute()) return;
  // Hidden before deleting, so no deleted route is left in the environment's visible set;
  // read-only routes of the selection are hidden too, though they are kept.
  HideSelectedRoutes();
  int Kept = 0;
  for (IWaypointRoute* Route : Routes) {
    // Read-only routes are counted and skipped; the rest are deleted one by one.
    if (Route->IsReadOnly()) ++Kept;
    else FEnv->DeleteRoute(Route, false);
  }
  // Refilled from the environment, so deleted routes vanish and the checks again mirror the
  // visible set.
  FillList();
  // Shown after the refill, once per delete, however many routes were kept.
  if (Kept > 0) MessageDlg(LangStr(TextReadOnlyKept), mtInformation, {mbOK}, 0);
}

void TFormRouteManager::HeaderClick(int Column) {
  // The check column does not sort: the header has already moved its indicator to the clicked
  // section, so it is set back to the model's sort.
  if (Column == TRouteManagerModel::ColVisible) {
    FTree->header()->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
    return;
  }
  Qt::SortOrder Order = FModel->SortOrder();
  // Clicking the sorted column flips the order; another column keeps the current order, e.g. Name
  // ascending, then a click on Length gives Length ascending and a second click Length descending.
  if (Column == FModel->SortColumn()) Order = Order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  FModel->sort(Column, Order);
  FTree->header()->setSortIndicator(Column, Order);
}
