/*
 * Edits one waypoint group's name and its members. The constructor builds a filter frame bound to
 * this group and a two-sided picker. FillSelected puts the group's current waypoints on the
 * selected side. FillAvailable puts the waypoints the filter yields on the available side, and it
 * runs again on every filter change. On OK, done calls Apply, which renames the group, then adds
 * the newly picked waypoints, then removes the unpicked ones, undoing the rename and the additions
 * when the user cancels or an engine error is raised; either way the dialog stays open.
 */
#include "FrmWaypointGroupEdit.h"

#include "FraDataFilter.h"
#include "FraDataSelectItems.h"
#include "WaypointGroupRows.h"
#include "WaypointTypeTools.h"

#include <core/FrmWorkProgress.h>
#include <core/HandlerBoundary.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

namespace {

constexpr TLanguageStrings TextCaption = {"Group properties",       "Groepseigenschappen",  "Gruppeneigenschaften",
                                          "Propriétés du groupe",   "Propiedades del grupo", "Proprietà del gruppo",
                                          "Gruppeegenskaber",       "Gruppegenskaper"};
constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextContents = {"Contents", "Inhoud",    "Inhalt",  "Contenu",
                                           "Contenido", "Contenuto", "Indhold", "Innehåll"};
constexpr TLanguageStrings TextAvailable = {"All waypoints (filtered)",       "Alle waypoints (gefilterd)",
                                            "Alle Wegpunkte (gefiltert)",     "Tous les waypoints (filtrés)",
                                            "Todos los waypoints (filtrados)", "Tutti i waypoint (filtrati)",
                                            "Alle waypoints (filtreret)",     "Alla waypoints (filtrerade)"};
constexpr TLanguageStrings TextSelected = {"Waypoints in this group",      "Waypoints in deze groep",
                                           "Wegpunkte in dieser Gruppe",   "Waypoints de ce groupe",
                                           "Waypoints de este grupo",      "Waypoint in questo gruppo",
                                           "Waypoints i denne gruppe",     "Waypoints i denna grupp"};

constexpr int HelpContextGroupEdit = 13002;
// Used both as the edit's maximum length and as the cut applied to the name in Apply.
constexpr int NameLimit = 255;
// The filter stores its settings under this key plus "\Filter\"; the collapse button uses the key
// itself.
const QString SettingsKey = QStringLiteral("Desktop\\GroupSettings");

QLabel* BoldLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  return Label;
}

}  // namespace

TFormWaypointGroupEdit::TFormWaypointGroupEdit(IWaypointDatabase* Database, IWaypointGroup* Group)
    : FDatabase(Database), FGroup(Group) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  FPanelFilter = new QWidget(this);
  FFilter = new TFrameDataFilter(Database->GetManager(), nullptr, Database, LangStr(WaypointGroupTexts::UserDatabase),
                                 2, SettingsKey + QStringLiteral("\\Filter\\"), true, FPanelFilter);
  // The filter is told which group is being edited; name edits are passed on to it as the user
  // types.
  FFilter->SetEditGroup(Group);
  auto* FilterLayout = new QVBoxLayout(FPanelFilter);
  FilterLayout->setContentsMargins(0, 0, 0, 0);
  FilterLayout->addWidget(FFilter);
  FPanelFilter->setMinimumWidth(180);
  FPicker = new TFrameDataSelectItems(LangStr(TextAvailable), LangStr(TextSelected), 2, this);

  FEditName = new QLineEdit(GetWaypointItemName(Group), this);
  FEditName->setMaxLength(NameLimit);
  auto* LabelName = new QLabel(LangStr(TextName) + QLatin1Char(':'), this);
  LabelName->setBuddy(FEditName);
  connect(FEditName, &QLineEdit::textEdited, this, [this](const QString& Text) { FFilter->SetEditGroupName(Text); });

  FButtonCollapse = CreateFilterCollapseButton(this, FPanelFilter, SettingsKey);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextGroupEdit, Buttons);
  FButtonOk = Buttons.Ok;

  auto* NameRow = new QHBoxLayout;
  NameRow->addWidget(LabelName);
  NameRow->addWidget(FEditName, 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FPanelFilter, 2);
  Bottom->addWidget(FButtonCollapse);
  Bottom->addWidget(FPicker, 5);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(BoldLabel(LangStr(WaypointTypeTexts::General), this));
  Main->addLayout(NameRow);
  auto* Line = new QFrame(this);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  Main->addWidget(Line);
  Main->addWidget(BoldLabel(LangStr(TextContents), this));
  Main->addLayout(Bottom, 1);
  Main->addLayout(ButtonRow);
  resize(820, 520);

  FillSelected();
  FillAvailable();
  // Only now: the filter changes while its edit group is set, before the picker exists.
  FFilter->OnChange = [this] { FillAvailable(); };
}

bool TFormWaypointGroupEdit::Execute(IWaypointDatabase* Database, IWaypointGroup* Group) {
  TFormWaypointGroupEdit Form(Database, Group);
  return Form.exec() == QDialog::Accepted;
}

bool ShowWaypointGroupEdit(IWaypointDatabase* Database, IWaypointGroup* Group) {
  return TFormWaypointGroupEdit::Execute(Database, Group);
}

// Side 0 is the available list and 1 the selected list, as the fill methods call it. Waypoints of
// the dialog's own database are labelled with the user-database text instead of their database's
// name.
void TFormWaypointGroupEdit::AddPickerItem(int Side, IWaypoint* Waypoint) {
  IWaypointDatabase* Owner = Waypoint->GetDatabase();
  const bool Own = Owner == FDatabase;
  FPicker->AddItem(Side, GetWaypointItemName(Waypoint), QString(),
                   Own ? LangStr(WaypointGroupTexts::UserDatabase) : GetWaypointDatabaseName(Owner), Waypoint, Own);
}

void TFormWaypointGroupEdit::FillSelected() {
  FPicker->BeginUpdate();
  FPicker->ClearSelectedView();
  // With an empty group the loop does not run and the selected side stays empty.
  for (int32_t I = FGroup->GetWaypointCount() - 1; I >= 0; --I) AddPickerItem(1, FGroup->GetWaypoint(I));
  FPicker->EndUpdate();
}

void TFormWaypointGroupEdit::FillAvailable() {
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  // The filter writes into this list the waypoints to offer; the loop below reads them back.
  FFilter->GetCheckedGroups(Waypoints.get());
  FPicker->BeginUpdate();
  FPicker->ClearAvailable();
  for (int32_t I = Waypoints->GetCount() - 1; I >= 0; --I) AddPickerItem(0, Waypoints->GetItem(I));
  FPicker->EndUpdate();
}

// Worked example: the group holds {A, B, C} and the picker shows {B, D, D}. Wanted becomes {B, D};
// D is added to Joining once and B is skipped as already a member. Leaving becomes {A, C}.
bool TFormWaypointGroupEdit::Apply() {
  const QString OldName = GetWaypointItemName(FGroup);
  IWaypointDatabase* Database = FGroup->GetDatabase();
  std::unordered_set<IWaypoint*> Wanted;
  TKvPtr<IWaypointList> Joining(WaypointListCreate(0));
  // From the last picked down, so that the new members keep the order they joined in before.
  for (int I = FPicker->GetSelectedCount() - 1; I >= 0; --I) {
    auto* W = static_cast<IWaypoint*>(FPicker->GetSelected(I));
    // insert(...).second is false for a waypoint picked twice, so each waypoint is handled once;
    // present members need no join.
    if (!Wanted.insert(W).second || FGroup->Contains(W)) continue;
    if (W->GetDatabase() != Database) {
      // Refused before anything is written; the group's own add names why.
      IKvError* Error = nullptr;
      FGroup->AddWaypoint(W, Error);
      RaiseKvError(Error);
    }
    Joining->Add(W);
  }
  TKvPtr<IWaypointList> Leaving(WaypointListCreate(0));
  // Members whose pointer is absent from Wanted leave the group.
  for (int32_t I = FGroup->GetWaypointCount() - 1; I >= 0; --I)
    if (!Wanted.contains(FGroup->GetWaypoint(I))) Leaving->Add(FGroup->GetWaypoint(I));
  // Each direction is one transaction under the progress window; a Cancel or a failure in a later
  // one takes the earlier ones back, so the group is either as the dialog shows it or as it was.
  TFormWorkProgress Progress(this, windowTitle(), LangStr(WaypointGroupTexts::Writing));
  // These flags record which steps took effect, so Undo reverses only those.
  bool Renamed = false, Joined = false;
  // Undo removes the joined waypoints again (false flag) and restores the old name. An error
  // raised here escapes Undo.
  const auto Undo = [&] {
    IKvError* Error = nullptr;
    if (Joined) {
      Database->SetGroupMembers(Joining.get(), FGroup, false, nullptr, nullptr, Error);
      RaiseKvError(Error);
    }
    if (Renamed) {
      SetWaypointItemName(FGroup, OldName, Error);
      RaiseKvError(Error);
    }
  };
  try {
    IKvError* Error = nullptr;
    // An empty name field keeps the old name; a longer name is cut to NameLimit characters before
    // it is written.
    if (!FEditName->text().isEmpty() && FEditName->text() != OldName) {
      SetWaypointItemName(FGroup, FEditName->text().left(NameLimit), Error);
      RaiseKvError(Error);
      Renamed = true;
    }
    if (Joining->GetCount() > 0) {
      Database->SetGroupMembers(Joining.get(), FGroup, true, &TFormWorkProgress::StepOf, &Progress, Error);
      RaiseKvError(Error);
      Joined = !Progress.Cancelled();
    }
    // Once the user has cancelled, the removals are not started at all.
    if (Leaving->GetCount() > 0 && !Progress.Cancelled()) {
      Database->SetGroupMembers(Leaving.get(), FGroup, false, &TFormWorkProgress::StepOf, &Progress, Error);
      RaiseKvError(Error);
    }
  } catch (...) {
    // Back to the group as it was; a failure here is the one reported.
    Progress.hide();
    Undo();
    throw;
  }
  Progress.hide();
  // A cancel, wherever it happened, rolls back the steps marked done and reports false to done,
  // which keeps the dialog open.
  if (!Progress.Cancelled()) return true;
  Undo();
  return false;
}

// Only OK writes anything. Cancel and close go straight to the base class with nothing written.
void TFormWaypointGroupEdit::done(int Result) {
  if (Result == QDialog::Accepted) {
    try {
      // Cancelled: the group is as it was and the dialog stays open.
      if (!Apply()) return;
    } catch (...) {
      // The error is shown here and the dialog stays open, so the user can change the choice and
      // press OK again.
      HandleHandlerException(std::current_exception());
      return;
    }
  }
  TFormScaled::done(Result);
}
