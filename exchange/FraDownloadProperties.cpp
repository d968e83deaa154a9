/*
 * Builds the single-tab page where the user decides how downloaded waypoints and routes will be
 * stored, and returns that choice through the getters without touching the database. The
 * constructor lays out the controls, fills the group combo from the database and sets which
 * controls are enabled. After that, the radio, combo and type-button handlers keep FGroup and
 * FWaypointType up to date, and SetWaypointsEnabled and SetRoutesEnabled turn the waypoint or
 * route half of the page on or off. FGroup changes only on user clicks, while NewGroupName and
 * Validate read the name edit at the moment they are called. Validate is the only check that a new
 * group has a name.
 */
#include "FraDownloadProperties.h"

#include "DataSelectPages.h"
#include "ImportPageKit.h"
#include "ImportTexts.h"

#include <userdata/FrmWaypointEditType.h>

#include <core/AppReg.h>
#include <core/KvEdits.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextProperties = {"Properties",  "Eigenschappen", "Eigenschaften", "Propriétés",
                                             "Propiedades", "Proprietà",     "Egenskaber",    "Egenskaper"};
constexpr TLanguageStrings TextInformation = {
    "Specify the properties for the downloaded waypoints and routes",
    "Geef de eigenschappen op voor de gedownloade waypoints en routes",
    "Geben Sie die Eigenschaften der heruntergeladenen Wegpunkte und Routen an",
    "Indiquez les propriétés des waypoints et des routes téléchargés",
    "Indique las propiedades de los waypoints y las rutas descargados",
    "Specificare le proprietà dei waypoint e delle rotte scaricati",
    "Angiv egenskaberne for de hentede waypoints og ruter",
    "Ange egenskaperna för de hämtade waypoints och rutterna"};
constexpr TLanguageStrings TextWaypointProperties = {
    "Waypoint properties",       "Waypointeigenschappen",  "Wegpunkteigenschaften", "Propriétés des waypoints",
    "Propiedades del waypoint", "Proprietà dei waypoint", "Waypointegenskaber",    "Waypointegenskaper"};
constexpr TLanguageStrings TextRouteProperties = {
    "Route properties",        "Route-eigenschappen",    "Routeneigenschaften", "Propriétés des routes",
    "Propiedades de la ruta", "Proprietà delle rotte", "Ruteegenskaber",      "Ruttegenskaper"};
constexpr TLanguageStrings TextRadius = {"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"};
constexpr TLanguageStrings TextRadiusInfo = {
    "Use the following radius for all route points",
    "De volgende straal voor alle routepunten gebruiken",
    "Folgenden Radius für alle Routenpunkte verwenden",
    "Utiliser le rayon suivant pour tous les points de route",
    "Usar el siguiente radio para todos los puntos de ruta",
    "Usa il seguente raggio per tutti i punti della rotta",
    "Brug følgende radius for alle rutepunkter",
    "Använd följande radie för alla ruttpunkter"};

}  // namespace

TFrameDownloadProperties::TFrameDownloadProperties(IWaypointDatabase* Database, QWidget* Parent)
    : TFrameScaled(Parent), FDatabase(Database) {
  // The page starts with the manager's default type; the type dialog may replace it later, and
  // ShowType shows whichever type this member holds.
  FWaypointType = Database->GetManager()->GetDefaultType();

  FPageControl = new QTabWidget(this);
  auto* Sheet = new QWidget;
  FPageControl->addTab(Sheet, QString());
  // The strip sets FImageInformation and FLabelInformation, which ApplyCaptions and the destructor
  // use afterwards.
  QWidget* Information = CreateInformationStrip(Sheet, FImageInformation, FLabelInformation);

  FLabelWaypointProperties = CreateBoldLabel(Sheet);
  FLabelWaypointType = new QLabel(Sheet);
  FButtonType = new QPushButton(Sheet);
  FPaintBoxIcon = CreateTypeIconBox(FWaypointType, Sheet);
  FLabelTypeValue = new QLabel(Sheet);
  // Plain text, so a type name containing markup characters is shown literally.
  FLabelTypeValue->setTextFormat(Qt::PlainText);
  FLabelWaypointGroup = new QLabel(Sheet);
  // A QButtonGroup is exclusive by default, so once None is checked below, exactly one of none,
  // new and existing stays checked.
  auto* Groups = new QButtonGroup(this);
  FRadioButtonGroupNone = new QRadioButton(Sheet);
  FRadioButtonGroupNew = new QRadioButton(Sheet);
  FRadioButtonGroupExisting = new QRadioButton(Sheet);
  for (QRadioButton* B : {FRadioButtonGroupNone, FRadioButtonGroupNew, FRadioButtonGroupExisting}) Groups->addButton(B);
  FEditWaypointGroup = new QLineEdit(Sheet);
  FComboBoxWaypointGroups = new QComboBox(Sheet);
  // The width follows a minimum of 16 characters rather than the longest group name, so a long
  // name does not widen the page.
  FComboBoxWaypointGroups->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FComboBoxWaypointGroups->setMinimumContentsLength(16);

  FLabelRouteProperties = CreateBoldLabel(Sheet);
  FLabelRadiusInfo = new QLabel(Sheet);
  FLabelRadiusInfo->setWordWrap(true);
  FLabelRadius = new QLabel(Sheet);
  // The radius is in metres with one decimal, between 1 and 10000. It starts at the stored default
  // from the Routes section of the registry, or 50 when none is stored.
  FEditRadius = new TNumberEdit(Sheet);
  FEditRadius->SetEditType(etFloatFixed);
  FEditRadius->SetDigits(1);
  FEditRadius->SetMin(1);
  FEditRadius->SetMax(10000);
  FEditRadius->SetStep(1);
  FEditRadius->SetValue(AppRegReadFloatDef(GetAppReg(), 1, QStringLiteral("Routes"), QStringLiteral("DefaultRadius"), 50.0));
  FLabelRadiusUnit = new QLabel(QStringLiteral("m"), Sheet);

  auto* Grid = new QGridLayout;
  // Column 0 is a 16-pixel indent: headings span all four columns from it, and every control under
  // them starts at column 1. The new and existing radio buttons share their rows with the edit and
  // the combo in columns 2 and 3.
  Grid->setColumnMinimumWidth(0, 16);
  int Row = 0;
  Grid->addWidget(FLabelWaypointProperties, Row++, 0, 1, 4);
  Grid->addWidget(FLabelWaypointType, Row++, 1, 1, 3);
  auto* TypeRow = new QHBoxLayout;
  TypeRow->addWidget(FButtonType);
  TypeRow->addWidget(FPaintBoxIcon);
  TypeRow->addWidget(FLabelTypeValue, 1);
  Grid->addLayout(TypeRow, Row++, 1, 1, 3);
  Grid->addWidget(FLabelWaypointGroup, Row++, 1, 1, 3);
  Grid->addWidget(FRadioButtonGroupNone, Row++, 1, 1, 3);
  Grid->addWidget(FRadioButtonGroupNew, Row, 1);
  Grid->addWidget(FEditWaypointGroup, Row++, 2, 1, 2);
  Grid->addWidget(FRadioButtonGroupExisting, Row, 1);
  Grid->addWidget(FComboBoxWaypointGroups, Row++, 2, 1, 2);
  // An empty row at least 12 pixels high separates the waypoint section from the route section.
  Grid->setRowMinimumHeight(Row++, 12);
  Grid->addWidget(FLabelRouteProperties, Row++, 0, 1, 4);
  Grid->addWidget(FLabelRadiusInfo, Row++, 1, 1, 3);
  auto* RadiusRow = new QHBoxLayout;
  RadiusRow->addWidget(FLabelRadius);
  RadiusRow->addWidget(FEditRadius);
  RadiusRow->addWidget(FLabelRadiusUnit);
  RadiusRow->addStretch(1);
  Grid->addLayout(RadiusRow, Row++, 1, 1, 3);
  Grid->setColumnStretch(3, 1);

  auto* SheetLayout = new QVBoxLayout(Sheet);
  SheetLayout->addWidget(Information);
  SheetLayout->addLayout(Grid);
  SheetLayout->addStretch(1);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FPageControl);

  // None is the starting choice, matching FGroup being nullptr and NewGroupName being empty.
  FRadioButtonGroupNone->setChecked(true);
  // clicked fires only on user action, not on setChecked, so the starting state above does not
  // call the handler.
  for (QRadioButton* B : {FRadioButtonGroupNone, FRadioButtonGroupNew, FRadioButtonGroupExisting})
    connect(B, &QRadioButton::clicked, this, &TFrameDownloadProperties::RadioButtonGroupClick);
  // activated fires only when the user picks an item, unlike currentIndexChanged, so FillGroups
  // resetting the index leaves FGroup alone.
  connect(FComboBoxWaypointGroups, &QComboBox::activated, this,
          &TFrameDownloadProperties::ComboBoxWaypointGroupsSelect);
  connect(FButtonType, &QPushButton::clicked, this, &TFrameDownloadProperties::ButtonTypeClick);
  // FillGroups must come before UpdateControls, which reads the combo's item count to decide
  // whether Existing can be chosen.
  ApplyCaptions();
  FillGroups();
  UpdateControls();
}

// Takes the information image back out of the night screen before the frame goes.
TFrameDownloadProperties::~TFrameDownloadProperties() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

// Every text comes from LangStr in the current language. ShowType is included because the type
// text is also a caption.
void TFrameDownloadProperties::ApplyCaptions() {
  FPageControl->setTabText(0, LangStr(TextProperties));
  FButtonType->setText(LangStr(ImportTexts::SelectType));
  FLabelInformation->setText(LangStr(TextInformation));
  FLabelWaypointProperties->setText(LangStr(TextWaypointProperties));
  FLabelWaypointGroup->setText(LangStr(ImportTexts::Group));
  FLabelWaypointType->setText(LangStr(ImportTexts::Type));
  FLabelRouteProperties->setText(LangStr(TextRouteProperties));
  FLabelRadius->setText(LangStr(TextRadius));
  FLabelRadiusInfo->setText(LangStr(TextRadiusInfo));
  FRadioButtonGroupExisting->setText(LangStr(ImportTexts::GroupExisting));
  FRadioButtonGroupNew->setText(LangStr(ImportTexts::GroupNew));
  FRadioButtonGroupNone->setText(LangStr(ImportTexts::GroupNone));
  ShowType();
}

// Only groups that can receive the downloaded waypoints are listed: groups for which IsUngrouped
// or IsReadOnly is true are skipped. Each item carries its group pointer as a void* in its data,
// which both handlers cast back. The blocker keeps the clear and refill from emitting the combo's
// signals.
void TFrameDownloadProperties::FillGroups() {
  const QSignalBlocker Blocker(FComboBoxWaypointGroups);
  FComboBoxWaypointGroups->clear();
  for (int32_t I = 0; I < FDatabase->GetGroupCount(); ++I) {
    IWaypointGroup* G = FDatabase->GetGroup(I);
    if (G->IsUngrouped() || G->IsReadOnly()) continue;
    FComboBoxWaypointGroups->addItem(GetWaypointItemName(G), QVariant::fromValue(static_cast<void*>(G)));
  }
  // The first group is selected when there is one. With none, index -1 leaves the combo empty and
  // UpdateControls disables Existing.
  FComboBoxWaypointGroups->setCurrentIndex(FComboBoxWaypointGroups->count() > 0 ? 0 : -1);
}

// Waypoint controls follow FWaypointsEnabled, route controls follow FRoutesEnabled, and the group
// inputs also follow the radio state. Example: waypoints enabled with New checked gives the edit
// on and the combo off. Existing stays off whenever no group was listed.
void TFrameDownloadProperties::UpdateControls() {
  const bool W = FWaypointsEnabled;
  for (QWidget* C : std::initializer_list<QWidget*>{FButtonType, FLabelTypeValue, FLabelWaypointProperties,
                                                    FLabelWaypointGroup, FLabelWaypointType, FRadioButtonGroupNew,
                                                    FRadioButtonGroupNone, FPaintBoxIcon})
    C->setEnabled(W);
  FRadioButtonGroupExisting->setEnabled(W && FComboBoxWaypointGroups->count() > 0);
  FComboBoxWaypointGroups->setEnabled(W && FRadioButtonGroupExisting->isChecked());
  FEditWaypointGroup->setEnabled(W && FRadioButtonGroupNew->isChecked());
  for (QWidget* C :
       std::initializer_list<QWidget*>{FEditRadius, FLabelRadiusUnit, FLabelRouteProperties, FLabelRadius, FLabelRadiusInfo})
    C->setEnabled(FRoutesEnabled);
}

void TFrameDownloadProperties::SetWaypointsEnabled(bool Value) {
  // An unchanged value skips the relayout of the enabled states.
  if (Value == FWaypointsEnabled) return;
  FWaypointsEnabled = Value;
  UpdateControls();
}

void TFrameDownloadProperties::SetRoutesEnabled(bool Value) {
  if (Value == FRoutesEnabled) return;
  FRoutesEnabled = Value;
  UpdateControls();
}

// Taking the combo's current item covers the user choosing Existing without touching the combo:
// the first listed group, index 0 from FillGroups, then becomes FGroup.
void TFrameDownloadProperties::RadioButtonGroupClick() {
  // A new group exists only once the wizard stores the data.
  FGroup = FRadioButtonGroupExisting->isChecked()
               ? static_cast<IWaypointGroup*>(FComboBoxWaypointGroups->currentData().value<void*>())
               : nullptr;
  UpdateControls();
}

void TFrameDownloadProperties::ComboBoxWaypointGroupsSelect(int Index) {
  // Reached only while Existing is checked, since the combo is disabled otherwise. It reads the
  // picked item's stored pointer.
  FGroup = static_cast<IWaypointGroup*>(FComboBoxWaypointGroups->itemData(Index).value<void*>());
}

void TFrameDownloadProperties::ButtonTypeClick() {
  // A true result means a type was chosen: the text is rebuilt and the icon box repainted.
  if (TFormWaypointEditType::Execute(FWaypointType, FDatabase)) {
    ShowType();
    FPaintBoxIcon->update();
  }
}

void TFrameDownloadProperties::ShowType() {
  // The tooltip repeats the text for names too long for the space the label gets.
  const QString Text = TypeChoiceText(FWaypointType);
  FLabelTypeValue->setText(Text);
  FLabelTypeValue->setToolTip(Text);
}

QString TFrameDownloadProperties::NewGroupName() const {
  // Whitespace is trimmed, so "  Harbour " gives "Harbour" and a name of only spaces gives an
  // empty string, which Validate rejects.
  return FWaypointsEnabled && FRadioButtonGroupNew->isChecked() ? FEditWaypointGroup->text().trimmed() : QString();
}

// The edit was given the range 1 to 10000 metres; its value is returned as a double.
double TFrameDownloadProperties::Radius() const { return static_cast<double>(FEditRadius->Value()); }

bool TFrameDownloadProperties::Validate() {
  // Fails only when the waypoint half is enabled, New is chosen and the trimmed name is empty. The
  // error is shown and focus moves to the name edit so the user can type the name at once.
  if (FWaypointsEnabled && FRadioButtonGroupNew->isChecked() && NewGroupName().isEmpty()) {
    MessageDlg(LangStr(ImportTexts::NoGroupName), mtError, {mbOK}, 0);
    FEditWaypointGroup->setFocus();
    return false;
  }
  return true;
}
