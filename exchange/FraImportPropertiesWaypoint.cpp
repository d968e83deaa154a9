/*
 * Builds the waypoint-properties page, where three radio groups decide the group, proximity and
 * type that ApplyToRecords writes into each point record. The existing-group combo lists the user
 * database's groups that are neither the ungrouped group nor read-only, and each item holds its
 * IWaypointGroup pointer. FChosenGroup follows the group radios and the combo picks, while
 * FChosenType starts as the database manager's default type and changes only through the type
 * dialog. UpdateEnabledStates enables only the edit, combo or button of the checked choice. The
 * Set...DataEnabled methods disable a from-the-data choice and fall back to the page's default
 * before refreshing the page.
 */
#include "FraImportPropertiesWaypoint.h"

#include "DataSelectPages.h"
#include "ImportPageKit.h"
#include "ImportTexts.h"

#include <userdata/FrmWaypointEditType.h>

#include <core/KvEdits.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr TLanguageStrings TextInformation = {
    "Specify the additional properties for the waypoint that you want to import",
    "Geef de extra eigenschappen op voor de waypoints die u wilt importeren",
    "Geben Sie die zusätzlichen Eigenschaften der Wegpunkte an, die Sie importieren möchten",
    "Indiquez les propriétés supplémentaires des waypoints que vous voulez importer",
    "Indique las propiedades adicionales de los waypoints que desea importar",
    "Specificare le proprietà aggiuntive dei waypoint da importare",
    "Angiv de ekstra egenskaber for de waypoints, du vil importere",
    "Ange de ytterligare egenskaperna för de waypoints du vill importera"};
constexpr TLanguageStrings TextProximity = {"Proximity", "Nabijheid", "Annäherung", "Proximité",
                                            "Proximidad", "Prossimità", "Nærhed", "Närhet"};
constexpr TLanguageStrings TextGroupData = {
    "Use the waypoint group from the import data", "De waypointgroep uit de importgegevens gebruiken",
    "Die Wegpunktgruppe aus den Importdaten verwenden", "Utiliser le groupe de waypoints des données importées",
    "Usar el grupo de waypoints de los datos importados", "Usa il gruppo di waypoint dei dati importati",
    "Brug waypointgruppen fra importdataene", "Använd waypointgruppen från importdata"};
constexpr TLanguageStrings TextProxNew = {
    "Use the following proximity", "De volgende nabijheid gebruiken", "Folgende Annäherung verwenden",
    "Utiliser la proximité suivante", "Usar la siguiente proximidad", "Usa la seguente prossimità",
    "Brug følgende nærhed", "Använd följande närhet"};
constexpr TLanguageStrings TextProxNone = {"No proximity", "Geen nabijheid", "Keine Annäherung", "Pas de proximité",
                                           "Sin proximidad", "Nessuna prossimità", "Ingen nærhed", "Ingen närhet"};
constexpr TLanguageStrings TextProxData = {
    "Use the proximity from the import data", "De nabijheid uit de importgegevens gebruiken",
    "Die Annäherung aus den Importdaten verwenden", "Utiliser la proximité des données importées",
    "Usar la proximidad de los datos importados", "Usa la prossimità dei dati importati",
    "Brug nærheden fra importdataene", "Använd närheten från importdata"};
constexpr TLanguageStrings TextTypeExisting = {
    "Use an existing waypoint type", "Een bestaand waypointtype gebruiken", "Einen vorhandenen Wegpunkttyp verwenden",
    "Utiliser un type de waypoint existant", "Usar un tipo de waypoint existente",
    "Usa un tipo di waypoint esistente", "Brug en eksisterende waypointtype", "Använd en befintlig waypointtyp"};
constexpr TLanguageStrings TextTypeData = {
    "Use the waypoint type from the import data", "Het waypointtype uit de importgegevens gebruiken",
    "Den Wegpunkttyp aus den Importdaten verwenden", "Utiliser le type de waypoint des données importées",
    "Usar el tipo de waypoint de los datos importados", "Usa il tipo di waypoint dei dati importati",
    "Brug waypointtypen fra importdataene", "Använd waypointtypen från importdata"};

// A disabled choice must not stay checked: its value is not in the data.
void DisableChoice(QRadioButton* Choice, bool Enabled, QRadioButton* Default) {
  // Default->setChecked emits no clicked signal, so every caller refreshes the enabled states
  // itself after this call.
  Choice->setEnabled(Enabled);
  if (!Enabled && Choice->isChecked()) Default->setChecked(true);
}

}  // namespace

TFrameImportPropertiesWaypoint::TFrameImportPropertiesWaypoint(IWaypointDatabase* UserDatabase, QWidget* Parent)
    : TFrameScaled(Parent), FUserDatabase(UserDatabase) {
  // The database's default type is the starting type shown by the icon box and the type label
  // until the type dialog picks another.
  FChosenType = UserDatabase->GetManager()->GetDefaultType();
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);

  FLabelWaypointGroup = CreateBoldLabel(this);
  FLabelProximity = CreateBoldLabel(this);
  FLabelWaypointType = CreateBoldLabel(this);

  auto* Groups = new QButtonGroup(this);
  auto* Proximity = new QButtonGroup(this);
  auto* Types = new QButtonGroup(this);
  // Each radio is parented to the page and joined to G, so that only one button of each choice can
  // be checked.
  auto Radio = [this](QButtonGroup* G) {
    auto* B = new QRadioButton(this);
    G->addButton(B);
    return B;
  };
  FRadioButtonGroupNone = Radio(Groups);
  FRadioButtonGroupNew = Radio(Groups);
  FRadioButtonGroupExisting = Radio(Groups);
  FRadioButtonGroupData = Radio(Groups);
  FEditWaypointGroup = new QLineEdit(this);
  FComboBoxWaypointGroups = new QComboBox(this);
  FRadioButtonProxNone = Radio(Proximity);
  FRadioButtonProxNew = Radio(Proximity);
  FRadioButtonProxData = Radio(Proximity);
  FEditProximity = new TNumberEdit(this);
  FEditProximity->SetEditType(etFloatGeneral);
  FEditProximity->SetMin(0);
  FEditProximity->SetMax(10000);
  FEditProximity->SetStep(1);
  FLabelProximityUnit = new QLabel(QStringLiteral("m"), this);
  FRadioButtonTypeExisting = Radio(Types);
  FRadioButtonTypeData = Radio(Types);
  FButtonType = new QPushButton(this);
  FPaintBoxIcon = CreateTypeIconBox(FChosenType, this);
  FLabelTypeValue = new QLabel(this);
  FLabelTypeValue->setTextFormat(Qt::PlainText);

  auto* Grid = new QGridLayout;
  int Row = 0;
  Grid->addWidget(FLabelWaypointGroup, Row++, 0, 1, 3);
  Grid->addWidget(FRadioButtonGroupNone, Row++, 0, 1, 3);
  Grid->addWidget(FRadioButtonGroupNew, Row, 0);
  Grid->addWidget(FEditWaypointGroup, Row++, 1, 1, 2);
  Grid->addWidget(FRadioButtonGroupExisting, Row, 0);
  Grid->addWidget(FComboBoxWaypointGroups, Row++, 1, 1, 2);
  Grid->addWidget(FRadioButtonGroupData, Row++, 0, 1, 3);
  Grid->addWidget(FLabelProximity, Row++, 0, 1, 3);
  Grid->addWidget(FRadioButtonProxNone, Row++, 0, 1, 3);
  Grid->addWidget(FRadioButtonProxNew, Row, 0);
  Grid->addWidget(FEditProximity, Row, 1);
  Grid->addWidget(FLabelProximityUnit, Row++, 2);
  Grid->addWidget(FRadioButtonProxData, Row++, 0, 1, 3);
  Grid->addWidget(FLabelWaypointType, Row++, 0, 1, 3);
  Grid->addWidget(FRadioButtonTypeExisting, Row, 0);
  auto* TypeRow = new QHBoxLayout;
  TypeRow->addWidget(FButtonType);
  TypeRow->addWidget(FPaintBoxIcon);
  TypeRow->addWidget(FLabelTypeValue, 1);
  Grid->addLayout(TypeRow, Row++, 1, 1, 2);
  Grid->addWidget(FRadioButtonTypeData, Row++, 0, 1, 3);
  Grid->setColumnStretch(1, 1);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Information);
  Layout->addLayout(Grid);
  Layout->addStretch(1);

  // The user's groups that can take waypoints, in index order.
  for (int32_t I = 0; I < UserDatabase->GetGroupCount(); ++I) {
    // The group pointer is stored as void* item data and cast back in RadioButtonGroupClick and
    // ComboBoxWaypointGroupsSelect, so the groups must stay alive as long as the page does.
    IWaypointGroup* G = UserDatabase->GetGroup(I);
    if (G->IsUngrouped() || G->IsReadOnly()) continue;
    FComboBoxWaypointGroups->addItem(GetWaypointItemName(G), QVariant::fromValue(static_cast<void*>(G)));
  }
  // The first group is preselected so that choosing Existing has a group at once. With no groups
  // the index is -1, and UpdateEnabledStates disables the Existing choice.
  FComboBoxWaypointGroups->setCurrentIndex(FComboBoxWaypointGroups->count() > 0 ? 0 : -1);
  // The starting choices are no group, no proximity and an existing type, which are the same
  // choices the Set...DataEnabled methods fall back to.
  FRadioButtonGroupNone->setChecked(true);
  FRadioButtonProxNone->setChecked(true);
  FRadioButtonTypeExisting->setChecked(true);

  for (QRadioButton* B : {FRadioButtonGroupNone, FRadioButtonGroupNew, FRadioButtonGroupExisting, FRadioButtonGroupData})
    connect(B, &QRadioButton::clicked, this, &TFrameImportPropertiesWaypoint::RadioButtonGroupClick);
  for (QRadioButton* B : {FRadioButtonProxNone, FRadioButtonProxNew, FRadioButtonProxData, FRadioButtonTypeExisting,
                          FRadioButtonTypeData})
    connect(B, &QRadioButton::clicked, this, [this] {
      UpdateEnabledStates();
      FPaintBoxIcon->update();
    });
  // activated fires only for the user's own picks, so the preselection above does not set
  // FChosenGroup. The current item is read instead when Existing is clicked.
  connect(FComboBoxWaypointGroups, &QComboBox::activated, this,
          &TFrameImportPropertiesWaypoint::ComboBoxWaypointGroupsSelect);
  connect(FButtonType, &QPushButton::clicked, this, &TFrameImportPropertiesWaypoint::ButtonTypeClick);
  ApplyCaptions();
  // This runs once here because the setChecked calls above emitted no clicked.
  UpdateEnabledStates();
}

void TFrameImportPropertiesWaypoint::ApplyCaptions() {
  FLabelInformation->setText(LangStr(TextInformation));
  FLabelWaypointGroup->setText(LangStr(ImportTexts::Group));
  FLabelProximity->setText(LangStr(TextProximity));
  FLabelWaypointType->setText(LangStr(ImportTexts::Type));
  FButtonType->setText(LangStr(ImportTexts::SelectType));
  FRadioButtonGroupExisting->setText(LangStr(ImportTexts::GroupExisting));
  FRadioButtonGroupNew->setText(LangStr(ImportTexts::GroupNew));
  FRadioButtonGroupNone->setText(LangStr(ImportTexts::GroupNone));
  FRadioButtonGroupData->setText(LangStr(TextGroupData));
  FRadioButtonProxNew->setText(LangStr(TextProxNew));
  FRadioButtonProxNone->setText(LangStr(TextProxNone));
  FRadioButtonProxData->setText(LangStr(TextProxData));
  FRadioButtonTypeExisting->setText(LangStr(TextTypeExisting));
  FRadioButtonTypeData->setText(LangStr(TextTypeData));
  ShowType();
}

void TFrameImportPropertiesWaypoint::ShowType() {
  const QString Text = TypeChoiceText(FChosenType);
  FLabelTypeValue->setText(Text);
  // The tooltip repeats the text, so a type name cut off by a narrow label can still be read.
  FLabelTypeValue->setToolTip(Text);
}

void TFrameImportPropertiesWaypoint::UpdateEnabledStates() {
  const bool TypeExisting = FRadioButtonTypeExisting->isChecked();
  FButtonType->setEnabled(TypeExisting);
  FLabelTypeValue->setEnabled(TypeExisting);
  FComboBoxWaypointGroups->setEnabled(FRadioButtonGroupExisting->isChecked());
  FEditWaypointGroup->setEnabled(FRadioButtonGroupNew->isChecked());
  FEditProximity->setEnabled(FRadioButtonProxNew->isChecked());
  FLabelProximityUnit->setEnabled(FRadioButtonProxNew->isChecked());
  // Existing cannot be picked while the combo lists no group.
  FRadioButtonGroupExisting->setEnabled(FComboBoxWaypointGroups->count() > 0);
}

void TFrameImportPropertiesWaypoint::SetGroupDataEnabled(bool Enabled) {
  DisableChoice(FRadioButtonGroupData, Enabled, FRadioButtonGroupNone);
  // This calls RadioButtonGroupClick and not only UpdateEnabledStates, so that a fall back to None
  // also clears FChosenGroup.
  RadioButtonGroupClick();
}

void TFrameImportPropertiesWaypoint::SetProximityDataEnabled(bool Enabled) {
  DisableChoice(FRadioButtonProxData, Enabled, FRadioButtonProxNone);
  UpdateEnabledStates();
}

void TFrameImportPropertiesWaypoint::SetTypeDataEnabled(bool Enabled) {
  DisableChoice(FRadioButtonTypeData, Enabled, FRadioButtonTypeExisting);
  UpdateEnabledStates();
  // The icon box is repainted because the type choice may just have switched to Existing.
  FPaintBoxIcon->update();
}

void TFrameImportPropertiesWaypoint::RadioButtonGroupClick() {
  // None clears the group, and Existing takes the combo's current item, because checking the radio
  // emits no activated. New and Data leave FChosenGroup as it was; ApplyToRecords uses it only for
  // Existing.
  if (FRadioButtonGroupNone->isChecked())
    FChosenGroup = nullptr;
  else if (FRadioButtonGroupExisting->isChecked())
    FChosenGroup = static_cast<IWaypointGroup*>(FComboBoxWaypointGroups->currentData().value<void*>());
  UpdateEnabledStates();
}

void TFrameImportPropertiesWaypoint::ComboBoxWaypointGroupsSelect(int Index) {
  FChosenGroup = static_cast<IWaypointGroup*>(FComboBoxWaypointGroups->itemData(Index).value<void*>());
}

void TFrameImportPropertiesWaypoint::ButtonTypeClick() {
  // The label and the icon are refreshed only when the dialog returns true.
  if (TFormWaypointEditType::Execute(FChosenType, FUserDatabase)) {
    ShowType();
    FPaintBoxIcon->update();
  }
}

bool TFrameImportPropertiesWaypoint::Validate() {
  // Only the new-group choice needs typed input; an empty name stops the wizard with an error, and
  // every other combination passes.
  if (FRadioButtonGroupNew->isChecked() && FEditWaypointGroup->text().isEmpty()) {
    MessageDlg(LangStr(ImportTexts::NoGroupName), mtError, {mbOK}, 0);
    return false;
  }
  return true;
}

void TFrameImportPropertiesWaypoint::ApplyToRecords(std::vector<TPointData>& Records) const {
  // Values shared by all records are worked out once, before the loop.
  const QString NewGroup = FEditWaypointGroup->text().trimmed();
  const QString ChosenGroupName = GetWaypointItemName(FChosenGroup);
  const TGUID ChosenGroupGUID = FChosenGroup ? FChosenGroup->GetGUID() : TGUID{};
  // The proximity is rounded to whole metres, with halves rounded away from zero: 12.5 becomes 13
  // and 12.4 becomes 12.
  const float Proximity = std::round(static_cast<float>(FEditProximity->Value()));
  for (TPointData& R : Records) {
    // None clears the group name and GUID. New writes the trimmed typed name with an empty GUID.
    // Existing copies the chosen group's name and GUID. Data keeps the name read from the file and
    // clears only the GUID.
    if (FRadioButtonGroupNone->isChecked()) {
      R.GroupName.clear();
      R.GroupGUID = {};
    } else if (FRadioButtonGroupNew->isChecked()) {
      R.GroupName = NewGroup;
      R.GroupGUID = {};
    } else if (FRadioButtonGroupExisting->isChecked()) {
      R.GroupName = ChosenGroupName;
      R.GroupGUID = ChosenGroupGUID;
    } else {
      R.GroupGUID = {};
    }
    // Existing writes the chosen type's name, its GUID and whether it is the default type. Data
    // keeps the type name read from the file and clears the GUID and the default flag.
    if (FRadioButtonTypeExisting->isChecked()) {
      R.TypeName = GetWaypointItemName(FChosenType);
      R.UseDefaultType = FChosenType->IsDefault();
      R.TypeGUID = FChosenType->GetGUID();
    } else {
      R.TypeGUID = {};
      R.UseDefaultType = false;
    }
    // None writes 0, New writes the rounded value, and Data leaves the proximity read from the
    // file.
    if (FRadioButtonProxNone->isChecked())
      R.Proximity = 0;
    else if (FRadioButtonProxNew->isChecked())
      R.Proximity = Proximity;
  }
}

TFrameImportPropertiesWaypoint::~TFrameImportPropertiesWaypoint() {
  // The registration is ended while the image still exists, because child widgets are destroyed
  // only after this body has run.
  UnregisterNightScreenImage(NightScreen(), FImageInformation);
}
