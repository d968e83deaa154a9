/*
 * Lets the user place a selection of waypoints in the writable groups of every database of the
 * caller's waypoint manager. The constructor builds the dialog and calls Fill. Fill lists each
 * database that has writable groups, with one check row per such group. A row is checked,
 * unchecked or partly checked by how many of the selected waypoints the group already holds. Add
 * creates a group in the caller's database and rebuilds the list. On OK, done runs WriteBack,
 * which writes every fully checked or unchecked row to its group's database; a cancel or an
 * exception keeps the dialog open.
 */
#include <userdata/FrmWaypointEditGroups.h>

#include <core/FrmWorkProgress.h>
#include <core/HandlerBoundary.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/WaypointGroupRows.h>
#include <userdata/WaypointTypeTools.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each text holds one version per language, and LangStr picks the one to show.
constexpr TLanguageStrings TextCaption = {"Place waypoints in group(s)",      "Waypoints in groep(en) plaatsen",
                                          "Wegpunkte in Gruppe(n) einordnen", "Placer les waypoints dans des groupes",
                                          "Colocar waypoints en grupo(s)",    "Inserisci i waypoint nei gruppi",
                                          "Placér waypoints i gruppe(r)",     "Placera waypoints i grupp(er)"};
constexpr TLanguageStrings TextInformation = {
    "Check the groups in which the selected waypoints should be placed.",
    "Vink de groepen aan waarin de geselecteerde waypoints geplaatst moeten worden.",
    "Haken Sie die Gruppen an, in die die gewählten Wegpunkte gehören sollen.",
    "Cochez les groupes dans lesquels les waypoints choisis doivent être placés.",
    "Marque los grupos en los que deben colocarse los waypoints seleccionados.",
    "Selezionare i gruppi in cui inserire i waypoint scelti.",
    "Markér de grupper, som de valgte waypoints skal placeres i.",
    "Markera de grupper som de valda waypointerna ska placeras i."};
constexpr TLanguageStrings TextSelected = {"waypoint(s) selected",         "waypoint(s) geselecteerd",
                                           "Wegpunkt(e) ausgewählt",       "waypoint(s) sélectionné(s)",
                                           "waypoint(s) seleccionado(s)",  "waypoint selezionati",
                                           "waypoint(s) valgt",            "waypoint(s) valda"};
constexpr TLanguageStrings TextUserDatabase = {"User database",           "Gebruikersdatabase",
                                               "Benutzerdatenbank",       "Base de données utilisateur",
                                               "Base de datos de usuario", "Database utente",
                                               "Brugerdatabase",          "Användardatabas"};
constexpr TLanguageStrings TextAdd = {"Add", "Toevoegen", "Hinzufügen", "Ajouter",
                                      "Añadir", "Aggiungi", "Tilføj",   "Lägg till"};

// Role under which a database row stores its database pointer as an integer.
constexpr int DatabaseRole = Qt::UserRole + 20;

// The caller's database first whichever way the list is sorted, the others by name.
class TDatabaseRow : public QTreeWidgetItem {
 public:
  TDatabaseRow(QTreeWidget* Tree, IWaypointDatabase* Database, bool First) : QTreeWidgetItem(Tree), FFirst(First) {
    setData(0, DatabaseRole, QVariant::fromValue(reinterpret_cast<quintptr>(Database)));
  }
  // In ascending order the caller's row is less than any other; in descending order the comparison
  // is swapped, so Qt's reversal still puts it on top. Other rows are compared by text, ignoring
  // case.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const auto* B = dynamic_cast<const TDatabaseRow*>(&Other);
    // A row of another type is never less than this one.
    if (!B) return false;
    // A row outside a tree is sorted as if ascending.
    const bool Ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    if (FFirst != B->FFirst) return Ascending ? FFirst : B->FFirst;
    return text(0).compare(B->text(0), Qt::CaseInsensitive) < 0;
  }

 private:
  bool FFirst;
};

}  // namespace

TFormWaypointEditGroups::TFormWaypointEditGroups(IWaypointList* Waypoints, IWaypointDatabase* Database)
    : FWaypoints(Waypoints), FDatabase(Database) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The count is taken once here; later changes to the list are not shown.
  auto* Selected = new QLabel(QStringLiteral("%1 %2").arg(Waypoints->GetCount()).arg(LangStr(TextSelected)), this);
  auto* Information = new QLabel(LangStr(TextInformation), this);
  Information->setWordWrap(true);
  Information->setAutoFillBackground(true);
  Information->setBackgroundRole(QPalette::ToolTipBase);
  Information->setForegroundRole(QPalette::ToolTipText);
  Information->setMargin(6);
  FList = CreateGroupCheckList(this, LangStr(WaypointGroupTexts::Groups));
  // Only rows that GroupOfRow maps to a group are toggled, so a click on a database heading does
  // nothing.
  connect(FList, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* Row, int) {
    if (GroupOfRow(Row)) ToggleGroupRow(Row);
  });
  FButtonAdd = new QPushButton(LangStr(TextAdd), this);
  // Keeps Enter from pressing Add when the button has focus.
  FButtonAdd->setAutoDefault(false);
  connect(FButtonAdd, &QPushButton::clicked, this, &TFormWaypointEditGroups::ButtonAddClick);
  auto* AddRow = new QHBoxLayout;
  AddRow->addStretch();
  AddRow->addWidget(FButtonAdd);
  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, 0, Buttons);
  Buttons.Help->hide();
  FButtonOk = Buttons.Ok;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Selected);
  Main->addWidget(Information);
  Main->addWidget(FList, 1);
  Main->addLayout(AddRow);
  Main->addLayout(ButtonRow);
  resize(400, 460);
  // Fill needs FList, so it runs only after the list is created.
  Fill();
}

// Clears and rebuilds every row from the stored memberships, so checks changed since the last Fill
// are reset. Databases and groups are visited from last to first, but the sort at the end sets the
// final order.
void TFormWaypointEditGroups::Fill() {
  FList->setUpdatesEnabled(false);
  FList->clear();
  IWaypointManager* Manager = FDatabase->GetManager();
  QFont Bold = FList->font();
  Bold.setBold(true);
  for (int32_t D = Manager->GetDatabaseCount() - 1; D >= 0; --D) {
    IWaypointDatabase* Database = Manager->GetDatabase(D);
    QTreeWidgetItem* DatabaseRow = nullptr;
    for (int32_t G = Database->GetGroupCount() - 1; G >= 0; --G) {
      IWaypointGroup* Group = Database->GetGroup(G);
      // Read-only groups get no row, and a database with no writable group gets no heading at all.
      if (Group->IsReadOnly()) continue;
      if (!DatabaseRow) {
        DatabaseRow = new TDatabaseRow(FList, Database, Database == FDatabase);
        DatabaseRow->setText(0, Database == FDatabase ? LangStr(TextUserDatabase) : GetWaypointDatabaseName(Database));
        DatabaseRow->setFont(0, Bold);
        DatabaseRow->setFlags(Qt::ItemIsEnabled);
      }
      // With 3 waypoints of which 2 are in the group, Contained is 2 and the row is partly
      // checked. An empty selection gives 0 == 0 and is caught by the first case, so the row is
      // unchecked.
      int Contained = 0;
      for (int32_t W = 0; W < FWaypoints->GetCount(); ++W) Contained += Group->Contains(FWaypoints->GetItem(W)) ? 1 : 0;
      AddGroupCheckRow(FList, DatabaseRow, Group,
                       Contained == 0                       ? Qt::Unchecked
                       : Contained == FWaypoints->GetCount() ? Qt::Checked
                                                             : Qt::PartiallyChecked);
    }
  }
  // Sorts by the header's current order, while TDatabaseRow keeps the caller's database on top.
  FList->sortItems(0, FList->header()->sortIndicatorOrder());
  FList->expandAll();
  FList->setUpdatesEnabled(true);
}

void TFormWaypointEditGroups::ButtonAddClick() {
  IKvError* Error = nullptr;
  // The new group goes to the caller's database only. Error is passed to RaiseKvError before the
  // list is rebuilt to show the group.
  FDatabase->AddGroup(Error);
  RaiseKvError(Error);
  Fill();
}

bool TFormWaypointEditGroups::WriteBack() {
  // Each group's memberships change in one step, under a progress window when there are many.
  TFormWorkProgress Progress(this, windowTitle(), LangStr(WaypointGroupTexts::Writing));
  // Cancelling is checked before each group, so a group already started is written in full.
  for (int D = 0; D < FList->topLevelItemCount() && !Progress.Cancelled(); ++D) {
    QTreeWidgetItem* DatabaseRow = FList->topLevelItem(D);
    for (int R = 0; R < DatabaseRow->childCount() && !Progress.Cancelled(); ++R) {
      const Qt::CheckState State = DatabaseRow->child(R)->checkState(0);
      // A partly checked row leaves each waypoint's membership in that group as it was.
      if (State == Qt::PartiallyChecked) continue;
      IWaypointGroup* Group = GroupOfRow(DatabaseRow->child(R));
      IKvError* Error = nullptr;
      // Checked adds all selected waypoints to the group and unchecked removes them all. The call
      // goes to the group's own database, which need not be the caller's.
      Group->GetDatabase()->SetGroupMembers(FWaypoints, Group, State == Qt::Checked, &TFormWorkProgress::StepOf,
                                            &Progress, Error);
      RaiseKvError(Error);
    }
  }
  return !Progress.Cancelled();
}

void TFormWaypointEditGroups::done(int Result) {
  if (Result == QDialog::Accepted) {
    try {
      // Cancelled: the groups written so far keep their new members, the dialog stays open.
      if (!WriteBack()) return;
    } catch (...) {
      // The dialog stays open; the memberships written so far remain.
      HandleHandlerException(std::current_exception());
      return;
    }
  }
  // Rejection skips WriteBack and closes at once.
  TFormScaled::done(Result);
}

// Returns true only when OK was pressed and WriteBack ran to the end without a cancel or an
// exception.
bool EditWaypointGroups(IWaypointList* Waypoints, IWaypointDatabase* Database) {
  TFormWaypointEditGroups Form(Waypoints, Database);
  return Form.exec() == QDialog::Accepted;
}
