#include "FrmWaypointGroupEdit.h"

#include "FraDataFilter.h"
#include "FraDataSelectItems.h"
#include "WaypointGroupRows.h"
#include "WaypointTypeTools.h"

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

#include <algorithm>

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
constexpr int NameLimit = 255;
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

void TFormWaypointGroupEdit::AddPickerItem(int Side, IWaypoint* Waypoint) {
  IWaypointDatabase* Owner = Waypoint->GetDatabase();
  const bool Own = Owner == FDatabase;
  FPicker->AddItem(Side, GetWaypointItemName(Waypoint), QString(),
                   Own ? LangStr(WaypointGroupTexts::UserDatabase) : GetWaypointDatabaseName(Owner), Waypoint, Own);
}

void TFormWaypointGroupEdit::FillSelected() {
  FPicker->BeginUpdate();
  FPicker->ClearSelectedView();
  for (int32_t I = FGroup->GetWaypointCount() - 1; I >= 0; --I) AddPickerItem(1, FGroup->GetWaypoint(I));
  FPicker->EndUpdate();
}

void TFormWaypointGroupEdit::FillAvailable() {
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  FFilter->GetCheckedGroups(Waypoints.get());
  FPicker->BeginUpdate();
  FPicker->ClearAvailable();
  for (int32_t I = Waypoints->GetCount() - 1; I >= 0; --I) AddPickerItem(0, Waypoints->GetItem(I));
  FPicker->EndUpdate();
}

void TFormWaypointGroupEdit::Apply() {
  const QString OldName = GetWaypointItemName(FGroup);
  std::vector<IWaypoint*> Old;
  for (int32_t I = 0; I < FGroup->GetWaypointCount(); ++I) Old.push_back(FGroup->GetWaypoint(I));
  std::vector<IWaypoint*> Wanted;
  for (int I = 0; I < FPicker->GetSelectedCount(); ++I)
    Wanted.push_back(static_cast<IWaypoint*>(FPicker->GetSelected(I)));
  std::vector<IWaypoint*> Added, Removed;
  const auto Listed = [](const std::vector<IWaypoint*>& List, IWaypoint* W) {
    return std::find(List.begin(), List.end(), W) != List.end();
  };
  try {
    IKvError* Error = nullptr;
    if (!FEditName->text().isEmpty() && FEditName->text() != OldName) {
      SetWaypointItemName(FGroup, FEditName->text().left(NameLimit), Error);
      RaiseKvError(Error);
    }
    for (auto W = Wanted.rbegin(); W != Wanted.rend(); ++W) {
      if (FGroup->Contains(*W)) continue;
      FGroup->AddWaypoint(*W, Error);
      RaiseKvError(Error);
      Added.push_back(*W);
    }
    for (auto W = Old.rbegin(); W != Old.rend(); ++W) {
      if (Listed(Wanted, *W)) continue;
      FGroup->RemoveWaypoint(*W, Error);
      RaiseKvError(Error);
      Removed.push_back(*W);
    }
  } catch (...) {
    // Back to the group as it was; a failure here is the one reported.
    IKvError* Error = nullptr;
    for (IWaypoint* W : Added) {
      FGroup->RemoveWaypoint(W, Error);
      RaiseKvError(Error);
    }
    for (IWaypoint* W : Removed) {
      FGroup->AddWaypoint(W, Error);
      RaiseKvError(Error);
    }
    if (GetWaypointItemName(FGroup) != OldName) {
      SetWaypointItemName(FGroup, OldName, Error);
      RaiseKvError(Error);
    }
    throw;
  }
}

void TFormWaypointGroupEdit::done(int Result) {
  if (Result == QDialog::Accepted) {
    try {
      Apply();
    } catch (...) {
      HandleHandlerException(std::current_exception());
      return;
    }
  }
  TFormScaled::done(Result);
}
