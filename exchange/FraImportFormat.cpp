/*
 * Lets the user pick a text format profile for waypoints or routes, edit its field and decimal
 * separators and set each column's field kind and value type, while a preview of the loaded files
 * shows which lines parse. SetProfiles supplies the manager and kind, restores the last chosen
 * profile from the registry and hands over to SelectProfile. SelectProfile keeps a copy of the
 * chosen profile so edits can be reverted, shows its separators, records the choice and rebuilds
 * the preview. Separator and column edits change the live profile at once. FUpdating silences the
 * handlers while code sets widgets itself. CanContinue decides whether the wizard may leave the
 * page.
 */
#include "FraImportFormat.h"

#include "ImportFormatModel.h"
#include "DataSelectPages.h"
#include "FrmFormatProfileManager.h"
#include "ImportPageKit.h"
#include "ImportTextPreview.h"

#include <core/AppReg.h>
#include <core/ComboEditLink.h>
#include <core/Harvex4FormatTypes.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvException.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registry section holding the name of the last chosen profile, under ProfileRoute or
// ProfileWaypoint depending on the kind.
const QString Section = QStringLiteral("Desktop\\Import");

// Bounds used by SizeColumns: a column whose widest cell needs 600 pixels gets 400, and a nearly
// empty one still gets 100.
constexpr int MinColumnWidth = 100;
constexpr int MaxColumnWidth = 400;

constexpr TLanguageStrings TextWaypointProfile = {"Waypoint profile", "Waypointprofiel", "Wegpunktprofil",
                                                  "Profil de waypoint", "Perfil de waypoint", "Profilo di waypoint",
                                                  "Waypointprofil", "Waypointprofil"};
constexpr TLanguageStrings TextRouteProfile = {"Route profile",  "Routeprofiel",   "Routenprofil", "Profil de route",
                                               "Perfil de ruta", "Profilo di rotta", "Ruteprofil",  "Ruttprofil"};
constexpr TLanguageStrings TextManage = {"Manage", "Beheren", "Verwalten", "Gérer",
                                         "Administrar", "Gestisci", "Administrer", "Hantera"};
constexpr TLanguageStrings TextFormat = {"Format", "Formaat", "Format", "Format",
                                         "Formato", "Formato", "Format", "Format"};
constexpr TLanguageStrings TextSeparator = {"Separator:", "Scheidingsteken:", "Trennzeichen:", "Séparateur :",
                                            "Separador:", "Separatore:", "Skilletegn:", "Avgränsare:"};
constexpr TLanguageStrings TextTab = {"Tab", "Tab", "Tabulator", "Tabulation", "Tabulador", "Tabulazione", "Tabulator", "Tabb"};
constexpr TLanguageStrings TextSemicolon = {"Semicolon", "Puntkomma", "Semikolon", "Point-virgule",
                                            "Punto y coma", "Punto e virgola", "Semikolon", "Semikolon"};
constexpr TLanguageStrings TextComma = {"Comma", "Komma", "Komma", "Virgule", "Coma", "Virgola", "Komma", "Komma"};
constexpr TLanguageStrings TextOther = {"Other", "Anders", "Andere", "Autre", "Otro", "Altro", "Andet", "Annat"};
constexpr TLanguageStrings TextDecimalSeparator = {
    "Decimal separator:", "Decimaalteken:", "Dezimaltrennzeichen:", "Séparateur décimal :",
    "Separador decimal:", "Separatore decimale:", "Decimaltegn:", "Decimaltecken:"};
constexpr TLanguageStrings TextPoint = {"Point (0.0)", "Punt (0.0)", "Punkt (0.0)", "Point (0.0)",
                                        "Punto (0.0)", "Punto (0.0)", "Punktum (0.0)", "Punkt (0.0)"};
constexpr TLanguageStrings TextCommaDecimal = {"Comma (0,0)", "Komma (0,0)", "Komma (0,0)", "Virgule (0,0)",
                                               "Coma (0,0)", "Virgola (0,0)", "Komma (0,0)", "Komma (0,0)"};
// %1 receives KindText in lower case, so the label reads for example "Define the route profile by
// ...".
constexpr TLanguageStrings TextInformation = {
    "Define the %1 by specifying the separators and the columns",
    "Definieer het %1 door de scheidingstekens en de kolommen op te geven",
    "Legen Sie das %1 fest, indem Sie die Trennzeichen und die Spalten angeben",
    "Définissez le %1 en indiquant les séparateurs et les colonnes",
    "Defina el %1 indicando los separadores y las columnas",
    "Definire il %1 specificando i separatori e le colonne",
    "Definer %1 ved at angive skilletegnene og kolonnerne",
    "Definiera %1 genom att ange avgränsarna och kolumnerna"};
// %1 is the kind text and %2 the profile name, as filled in by SaveProfileIfModified.
constexpr TLanguageStrings TextModified = {
    "%1 '%2' has been modified.\r\n\r\nDo you wish to save the changes?",
    "%1 '%2' is gewijzigd.\r\n\r\nWilt u de wijzigingen opslaan?",
    "%1 '%2' wurde geändert.\r\n\r\nMöchten Sie die Änderungen speichern?",
    "%1 '%2' a été modifié.\r\n\r\nVoulez-vous enregistrer les modifications ?",
    "%1 '%2' se ha modificado.\r\n\r\n¿Desea guardar los cambios?",
    "%1 '%2' è stato modificato.\r\n\r\nSalvare le modifiche?",
    "%1 '%2' er ændret.\r\n\r\nVil du gemme ændringerne?",
    "%1 '%2' har ändrats.\r\n\r\nVill du spara ändringarna?"};
constexpr TLanguageStrings TextNoValidWaypoints = {
    "According to the current waypoint profile no valid waypoints can be imported.\r\n\r\nPlease select a different "
    "waypoint profile format and try again.",
    "Volgens het huidige waypointprofiel kunnen geen geldige waypoints worden geïmporteerd.\r\n\r\nKies een ander "
    "waypointprofiel en probeer het opnieuw.",
    "Nach dem aktuellen Wegpunktprofil können keine gültigen Wegpunkte importiert werden.\r\n\r\nBitte wählen Sie ein "
    "anderes Wegpunktprofil und versuchen Sie es erneut.",
    "Selon le profil de waypoint actuel, aucun waypoint valide ne peut être importé.\r\n\r\nVeuillez choisir un autre "
    "profil de waypoint et réessayer.",
    "Según el perfil de waypoint actual no se puede importar ningún waypoint válido.\r\n\r\nSeleccione otro perfil de "
    "waypoint e inténtelo de nuevo.",
    "Secondo il profilo di waypoint attuale non è possibile importare waypoint validi.\r\n\r\nSelezionare un altro "
    "profilo di waypoint e riprovare.",
    "Ifølge den aktuelle waypointprofil kan der ikke importeres gyldige waypoints.\r\n\r\nVælg en anden "
    "waypointprofil, og prøv igen.",
    "Enligt den aktuella waypointprofilen kan inga giltiga waypoints importeras.\r\n\r\nVälj en annan waypointprofil "
    "och försök igen."};
constexpr TLanguageStrings TextNoValidRoutePoints = {
    "According to the current route profile no valid route points can be imported.\r\n\r\nPlease select a different "
    "route profile and try again.",
    "Volgens het huidige routeprofiel kunnen geen geldige routepunten worden geïmporteerd.\r\n\r\nKies een ander "
    "routeprofiel en probeer het opnieuw.",
    "Nach dem aktuellen Routenprofil können keine gültigen Routenpunkte importiert werden.\r\n\r\nBitte wählen Sie ein "
    "anderes Routenprofil und versuchen Sie es erneut.",
    "Selon le profil de route actuel, aucun point de route valide ne peut être importé.\r\n\r\nVeuillez choisir un "
    "autre profil de route et réessayer.",
    "Según el perfil de ruta actual no se puede importar ningún punto de ruta válido.\r\n\r\nSeleccione otro perfil de "
    "ruta e inténtelo de nuevo.",
    "Secondo il profilo di rotta attuale non è possibile importare punti di rotta validi.\r\n\r\nSelezionare un altro "
    "profilo di rotta e riprovare.",
    "Ifølge den aktuelle ruteprofil kan der ikke importeres gyldige rutepunkter.\r\n\r\nVælg en anden ruteprofil, og "
    "prøv igen.",
    "Enligt den aktuella ruttprofilen kan inga giltiga ruttpunkter importeras.\r\n\r\nVälj en annan ruttprofil och "
    "försök igen."};
// %1 is the lower-cased kind text, as in TextInformation.
constexpr TLanguageStrings TextNotAll = {
    "According to the current %1 not all items can be imported.\r\n\r\nDo you wish to continue anyway ?",
    "Volgens het huidige %1 kunnen niet alle items worden geïmporteerd.\r\n\r\nWilt u toch doorgaan?",
    "Nach dem aktuellen %1 können nicht alle Einträge importiert werden.\r\n\r\nMöchten Sie trotzdem fortfahren?",
    "Selon le %1 actuel, tous les éléments ne peuvent pas être importés.\r\n\r\nVoulez-vous continuer quand même ?",
    "Según el %1 actual no se pueden importar todos los elementos.\r\n\r\n¿Desea continuar de todos modos?",
    "Secondo il %1 attuale non tutti gli elementi possono essere importati.\r\n\r\nContinuare comunque?",
    "Ifølge den aktuelle %1 kan ikke alle elementer importeres.\r\n\r\nVil du fortsætte alligevel?",
    "Enligt den aktuella %1 kan inte alla objekt importeras.\r\n\r\nVill du fortsätta ändå?"};

// The character a separator button stands for; Other takes the edit's first character (0: none).
char32_t FirstCharacter(const QString& Text) { return Text.isEmpty() ? 0 : Text.toUcs4().value(0); }

}  // namespace

// FPreview is created in the initializer list because FModel is constructed further down with a
// reference to it, so the preview must already exist.
TFrameImportFormat::TFrameImportFormat(QWidget* Parent)
    : TFrameScaled(Parent), FPreview(std::make_unique<TImportTextPreview>()) {
  FLabelProfile = new QLabel(this);
  FComboBoxProfiles = new QComboBox(this);
  FComboBoxProfiles->setMinimumContentsLength(24);
  FButtonProfileManager = new QPushButton(this);
  auto* PanelProfile = new QHBoxLayout;
  PanelProfile->addWidget(FLabelProfile);
  PanelProfile->addWidget(FComboBoxProfiles, 1);
  PanelProfile->addWidget(FButtonProfileManager);

  FLabelFormat = CreateBoldLabel(this);
  FLabelSeparator = new QLabel(this);
  FRadioButtonSepTab = new QRadioButton(this);
  FRadioButtonSepSemicolon = new QRadioButton(this);
  FRadioButtonSepComma = new QRadioButton(this);
  FRadioButtonSepOther = new QRadioButton(this);
  FEditSeparator = new QLineEdit(this);
  // Only the first character becomes the separator, so one character is enough; the width fits two
  // wide letters plus padding.
  FEditSeparator->setMaxLength(1);
  FEditSeparator->setFixedWidth(QFontMetrics(FEditSeparator->font()).horizontalAdvance(QStringLiteral("MM")) + 12);
  FLabelDecimalSeparator = new QLabel(this);
  FRadioButtonDecSepPoint = new QRadioButton(this);
  FRadioButtonDecSepComma = new QRadioButton(this);
  // Two groups of radio buttons on one panel: each row is its own exclusive group.
  auto* SepRow = new QWidget(this);
  auto* SepLayout = new QHBoxLayout(SepRow);
  SepLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* W : std::initializer_list<QWidget*>{FRadioButtonSepTab, FRadioButtonSepSemicolon, FRadioButtonSepComma,
                                                    FRadioButtonSepOther, FEditSeparator}) {
    // Qt makes auto-exclusive radio buttons exclusive among siblings that share a parent widget,
    // so moving each row into its own widget keeps the field separator choice apart from the
    // decimal separator choice.
    W->setParent(SepRow);
    SepLayout->addWidget(W);
  }
  SepLayout->addStretch(1);
  auto* DecRow = new QWidget(this);
  auto* DecLayout = new QHBoxLayout(DecRow);
  DecLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* W : std::initializer_list<QWidget*>{FRadioButtonDecSepPoint, FRadioButtonDecSepComma}) {
    W->setParent(DecRow);
    DecLayout->addWidget(W);
  }
  DecLayout->addStretch(1);
  auto* PanelTop = new QGridLayout;
  PanelTop->addWidget(FLabelFormat, 0, 0, 1, 2);
  PanelTop->addWidget(FLabelSeparator, 1, 0);
  PanelTop->addWidget(SepRow, 1, 1);
  PanelTop->addWidget(FLabelDecimalSeparator, 2, 0);
  PanelTop->addWidget(DecRow, 2, 1);
  PanelTop->setColumnStretch(1, 1);

  // The image set here is the one the destructor unregisters from night screen mode.
  QWidget* Information = CreateInformationStrip(this, FImageInformation, FLabelInformation);

  FModel = new TImportFormatModel(*FPreview, this);
  FListView = new QTreeView(this);
  FListView->setModel(FModel);
  FListView->setRootIsDecorated(false);
  FListView->setItemsExpandable(false);
  FListView->setIndentation(8);
  FListView->setUniformRowHeights(true);
  FListView->header()->hide();
  // With these triggers a click that selects or moves to a cell opens its combo at once, so one
  // click is enough to change a column.
  FListView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::CurrentChanged |
                             QAbstractItemView::DoubleClicked);
  FListView->setSelectionMode(QAbstractItemView::SingleSelection);
  // The first lambda fills a cell's combo: the field kind row lists kinds and every other row
  // lists value types. A column at or beyond the profile's column count leaves the combo empty.
  // The second lambda passes the chosen index to ColumnChoice.
  FListView->setItemDelegate(new TComboEditLink(
      [this](QComboBox* Box, const QModelIndex& Node, int Column) {
        if (!FProfile || Column >= FProfile->GetColumnCount()) return;
        ITxtFormatColumn* C = FProfile->GetColumn(Column);
        if (Node.row() == TImportFormatModel::RowFieldKind)
          FillFieldKindCombo(C, Box);
        else
          FillValueTypeCombo(C, Box);
      },
      [this](QComboBox* Box, const QModelIndex& Node, int Column) {
        ColumnChoice(Node.row(), Column, Box->currentIndex());
      },
      nullptr, FListView));

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(PanelProfile);
  Layout->addLayout(PanelTop);
  Layout->addWidget(Information);
  Layout->addWidget(FListView, 1);

  // QComboBox::activated is emitted only for user choices, not for setCurrentIndex, so
  // SelectProfile's own combo sync does not loop back here.
  connect(FComboBoxProfiles, &QComboBox::activated, this, &TFrameImportFormat::ComboBoxProfilesSelect);
  connect(FButtonProfileManager, &QPushButton::clicked, this, &TFrameImportFormat::ButtonProfileManagerClick);
  for (QRadioButton* B : {FRadioButtonSepTab, FRadioButtonSepSemicolon, FRadioButtonSepComma, FRadioButtonSepOther})
    connect(B, &QRadioButton::clicked, this, &TFrameImportFormat::RadioButtonSepClick);
  // textEdited, unlike textChanged, does not fire for the clear and setText calls in
  // ShowSeparators.
  connect(FEditSeparator, &QLineEdit::textEdited, this, &TFrameImportFormat::EditSeparatorChange);
  for (QRadioButton* B : {FRadioButtonDecSepPoint, FRadioButtonDecSepComma})
    connect(B, &QRadioButton::clicked, this, &TFrameImportFormat::RadioButtonDecSepClick);
  // Captions are set before SetProfiles runs; while FKind is still 0, KindText gives the waypoint
  // texts.
  ApplyCaptions();
}

TFrameImportFormat::~TFrameImportFormat() { UnregisterNightScreenImage(NightScreen(), FImageInformation); }

// FKind 2 gives the route texts; any other value gives the waypoint texts.
QString TFrameImportFormat::KindText() const { return LangStr(FKind == 2 ? TextRouteProfile : TextWaypointProfile); }

void TFrameImportFormat::ApplyCaptions() {
  FLabelProfile->setText(KindText());
  FButtonProfileManager->setText(LangStr(TextManage));
  FLabelFormat->setText(LangStr(TextFormat));
  FLabelSeparator->setText(LangStr(TextSeparator));
  FRadioButtonSepTab->setText(LangStr(TextTab));
  FRadioButtonSepSemicolon->setText(LangStr(TextSemicolon));
  FRadioButtonSepComma->setText(LangStr(TextComma));
  FRadioButtonSepOther->setText(LangStr(TextOther));
  FLabelDecimalSeparator->setText(LangStr(TextDecimalSeparator));
  FRadioButtonDecSepPoint->setText(LangStr(TextPoint));
  FRadioButtonDecSepComma->setText(LangStr(TextCommaDecimal));
  FLabelInformation->setText(LangStr(TextInformation).arg(KindText().toLower()));
  setWindowTitle(KindText());
}

// Call before the page is used: until a manager is set, SelectProfile, LoadPreview and CanContinue
// do nothing or refuse.
void TFrameImportFormat::SetProfiles(ITxtFormatProfileManager* Manager, int Kind, THarvex4NavEnv* Env) {
  FManager = Manager;
  FEnv = Env;
  // Any kind other than 2 is stored as 1, so the registry key and texts are always one of the two.
  FKind = Kind == 2 ? 2 : 1;
  const QString Name = AppRegReadStringDef(GetAppReg(), 1, Section,
                                           FKind == 2 ? QStringLiteral("ProfileRoute") : QStringLiteral("ProfileWaypoint"), {});
  // An empty name means the default profile was chosen last, because SelectProfile writes an empty
  // string for it.
  ITxtFormatProfile* Remembered = Name.isEmpty() ? nullptr : TxtFormatProfileManagerFindProfile(Manager, Name);
  // Clearing these first stops SaveProfileIfModified from asking about a profile of the previous
  // manager, and makes SelectProfile take its full branch even for the same pointer.
  FProfile = nullptr;
  FSaved.reset();
  FillProfileCombo();
  SelectProfile(Remembered ? Remembered : Manager->GetDefaultProfile());
  ApplyCaptions();
}

// The default profile is listed under DefaultProfileName for the kind. Names are sorted
// case-insensitively, and stable_sort keeps the manager's order for equal names. Each item carries
// the profile pointer, which SelectProfile looks up with findData.
void TFrameImportFormat::FillProfileCombo() {
  FUpdating = true;
  FComboBoxProfiles->clear();
  std::vector<std::pair<QString, ITxtFormatProfile*>> Items;
  for (int32_t I = 0; FManager && I < FManager->GetCount(); ++I) {
    ITxtFormatProfile* P = FManager->GetProfile(I);
    Items.emplace_back(P->IsDefault() ? DefaultProfileName(FKind) : TxtFormatProfileGetName(P), P);
  }
  std::stable_sort(Items.begin(), Items.end(),
                   [](const auto& A, const auto& B) { return A.first.compare(B.first, Qt::CaseInsensitive) < 0; });
  for (const auto& [Name, P] : Items) FComboBoxProfiles->addItem(Name, QVariant::fromValue(static_cast<void*>(P)));
  FUpdating = false;
}

// Falls back to the default profile when given null or a profile the manager no longer holds.
void TFrameImportFormat::SelectProfile(ITxtFormatProfile* Profile) {
  if (!FManager) return;
  if (!Profile || FManager->IndexOf(Profile) < 0) Profile = FManager->GetDefaultProfile();
  // Only a change of profile offers to save the old one and takes a fresh snapshot; reselecting
  // the same profile keeps the snapshot and unsaved edits, while the combo, registry and preview
  // are updated in every case.
  if (Profile != FProfile) {
    SaveProfileIfModified();
    FProfile = Profile;
    // FSaved owns a copy taken at selection time; SaveProfileIfModified assigns it back when the
    // user declines to save, which discards the edits.
    FSaved.reset(FManager->CreateCopy(Profile));
    ShowSeparators();
  }
  FUpdating = true;
  const int Index = FComboBoxProfiles->findData(QVariant::fromValue(static_cast<void*>(Profile)));
  // findData gives -1 when the pointer is not listed, which leaves the combo without a current
  // item.
  FComboBoxProfiles->setCurrentIndex(Index);
  FUpdating = false;
  IKvError* Error = nullptr;
  // The default profile is stored as an empty name so SetProfiles reads it back as no remembered
  // profile.
  AppRegWriteString(GetAppReg(), 1, Section, FKind == 2 ? QStringLiteral("ProfileRoute") : QStringLiteral("ProfileWaypoint"),
                    Profile->IsDefault() ? QString() : TxtFormatProfileGetName(Profile), Error);
  LoadPreview();
}

// Any decimal separator other than '.' shows as comma. A field separator other than tab, semicolon
// or comma checks Other and puts the character in the edit, so '|' shows as Other with "|"; a
// separator of 0 leaves the edit empty.
void TFrameImportFormat::ShowSeparators() {
  FUpdating = true;
  (FProfile->GetDecimalSeparator() == U'.' ? FRadioButtonDecSepPoint : FRadioButtonDecSepComma)->setChecked(true);
  FEditSeparator->clear();
  switch (const char32_t S = FProfile->GetFieldSeparator()) {
    case U'\t':
      FRadioButtonSepTab->setChecked(true);
      break;
    case U';':
      FRadioButtonSepSemicolon->setChecked(true);
      break;
    case U',':
      FRadioButtonSepComma->setChecked(true);
      break;
    default:
      FRadioButtonSepOther->setChecked(true);
      if (S != 0) FEditSeparator->setText(QString::fromUcs4(&S, 1));
  }
  FEditSeparator->setEnabled(FRadioButtonSepOther->isChecked());
  FUpdating = false;
}

// The default profile never prompts. Yes saves through the manager and passes any error to
// RaiseKvError; No restores the snapshot taken by SelectProfile.
void TFrameImportFormat::SaveProfileIfModified() {
  if (!FProfile || FProfile->IsDefault() || !FProfile->IsModified()) return;
  if (MessageDlg(LangStr(TextModified).arg(KindText(), TxtFormatProfileGetName(FProfile)), mtConfirmation,
                 {mbYes, mbNo}, 0) == mrYes) {
    IKvError* Error = nullptr;
    FManager->Save(Error);
    RaiseKvError(Error);
  } else if (FSaved) {
    FProfile->Assign(FSaved.get());
  }
}

// Negative indexes are ignored, which covers an empty combo.
void TFrameImportFormat::ComboBoxProfilesSelect(int Index) {
  if (FUpdating || Index < 0) return;
  SelectProfile(static_cast<ITxtFormatProfile*>(FComboBoxProfiles->itemData(Index).value<void*>()));
}

void TFrameImportFormat::ButtonProfileManagerClick() {
  if (!FManager) return;
  // The wizard stays shown under the profile manager: hiding a dialog that runs modally ends it,
  // and the wizard would close with everything chosen so far.
  SaveProfileIfModified();
  // The name is kept instead of the pointer, and the profile is looked up again afterwards; if it
  // was deleted or renamed the lookup fails and SelectProfile falls back to the default.
  const QString Name = FProfile && !FProfile->IsDefault() ? TxtFormatProfileGetName(FProfile) : QString();
  // A caller can set OnManageProfiles to replace the built-in profile manager dialog.
  if (OnManageProfiles)
    OnManageProfiles(FManager, FKind);
  else
    ShowFormatProfileManager(FManager, FKind, FEnv);
  FillProfileCombo();
  ITxtFormatProfile* Again = Name.isEmpty() ? nullptr : TxtFormatProfileManagerFindProfile(FManager, Name);
  FProfile = nullptr;  // the manager may have changed it: select it afresh
  SelectProfile(Again);
}

// Tab is the fallback when no other button is checked. Other with an empty edit sets separator 0.
// The whole preview is rebuilt because the separator decides how lines split into columns.
void TFrameImportFormat::RadioButtonSepClick() {
  if (FUpdating || !FProfile) return;
  FEditSeparator->setEnabled(FRadioButtonSepOther->isChecked());
  char32_t S = U'\t';
  if (FRadioButtonSepComma->isChecked())
    S = U',';
  else if (FRadioButtonSepOther->isChecked())
    S = FirstCharacter(FEditSeparator->text());
  else if (FRadioButtonSepSemicolon->isChecked())
    S = U';';
  FProfile->SetFieldSeparator(S);
  LoadPreview();
}

// Clearing the edit sets the separator to 0; the preview is rebuilt as for the radio buttons.
void TFrameImportFormat::EditSeparatorChange() {
  if (FUpdating || !FProfile) return;
  FProfile->SetFieldSeparator(FirstCharacter(FEditSeparator->text()));
  LoadPreview();
}

// The decimal separator changes only how numbers parse, not how lines split, so the cells are
// rechecked instead of rebuilding the preview.
void TFrameImportFormat::RadioButtonDecSepClick() {
  if (FUpdating || !FProfile) return;
  FProfile->SetDecimalSeparator(FRadioButtonDecSepPoint->isChecked() ? U'.' : U',');
  CheckAll();
}

// Number parsing follows the profile's separators on top of the local format settings; it is
// recomputed on each call so it always matches the live profile.
TFormatSettings TFrameImportFormat::NumberFormat() const { return ProfileNumberFormat(FProfile, FormatSettingsLocal()); }

// Rebuilds the preview from the current profile, then reloads the model and sizes the columns.
void TFrameImportFormat::LoadPreview() {
  if (!FManager) return;
  FPreview->Rebuild(FProfile, NumberFormat());
  FModel->SetProfile(FProfile);
  FModel->Reload();
  // File rows are one bar across all columns, always open.
  for (int F = 0; F < static_cast<int>(FPreview->Files().size()); ++F) {
    FListView->setFirstColumnSpanned(2 + F, QModelIndex(), true);
    FListView->expand(FModel->index(2 + F, 0));
  }
  SizeColumns();
}

void TFrameImportFormat::CheckAll() {
  FPreview->CheckAll(FProfile, NumberFormat());
  FModel->ChecksChanged();
}

// Each column is as wide as the longer choice caption plus 24, or its widest cell plus 12 if that
// is more, clamped to the limits. With captions 80 wide and a widest cell of 300, the column gets
// 312. A row with fewer cells adds an empty string.
void TFrameImportFormat::SizeColumns() {
  const QFontMetrics M(FListView->font());
  const int Captions =
      std::max(M.horizontalAdvance(LongestFieldKindCaption()), M.horizontalAdvance(LongestValueTypeCaption())) + 24;
  for (int C = 0; C < FModel->columnCount(); ++C) {
    int Width = Captions;
    for (const auto& File : FPreview->Files())
      for (const auto& Row : File.Rows) Width = std::max(Width, M.horizontalAdvance(Row.Cells.value(C)) + 12);
    FListView->setColumnWidth(C, std::clamp(Width, MinColumnWidth, MaxColumnWidth));
  }
}

// Ignores bad column or item indexes and rows other than the two choice rows; otherwise only the
// changed column is rechecked.
void TFrameImportFormat::ColumnChoice(int Row, int Column, int Item) {
  if (!FProfile || Column < 0 || Column >= FProfile->GetColumnCount() || Item < 0) return;
  ITxtFormatColumn* C = FProfile->GetColumn(Column);
  if (Row == TImportFormatModel::RowFieldKind) {
    // A kind of the same class keeps its type; another class starts from its first type unless
    // it allows the type the column had.
    const QString TypeKey = TxtFormatColumnTypeKey(C, C->GetTypeIndex());
    C->SetKindIndex(Item);
    if (const int Type = TxtFormatColumnIndexOfType(C, TypeKey); Type >= 0) C->SetTypeIndex(Type);
  } else if (Row == TImportFormatModel::RowValueType) {
    C->SetTypeIndex(Item);
  } else {
    return;
  }
  FPreview->CheckColumn(FProfile, Column, NumberFormat());
  FModel->ChecksChanged();
}

// The preview reads the files and is rebuilt with the current profile, so the list shows them
// straight away.
void TFrameImportFormat::LoadFiles(const QStringList& FileNames) {
  FPreview->LoadFiles(FileNames);
  LoadPreview();
}

void TFrameImportFormat::ClearFiles() {
  FPreview->ClearFiles();
  LoadPreview();
}

// With no valid lines the user gets an error and the page is kept. With some lines invalid, for
// example 7 of 10, the user must confirm with Yes. Finally a modified non-default profile is
// offered for saving.
bool TFrameImportFormat::CanContinue() {
  if (!FManager || !FProfile) return false;
  const int Valid = FPreview->ValidCount();
  if (Valid == 0) {
    MessageDlg(LangStr(FKind == 2 ? TextNoValidRoutePoints : TextNoValidWaypoints), mtError, {mbOK}, 0);
    return false;
  }
  if (Valid < FPreview->LineCount() &&
      MessageDlg(LangStr(TextNotAll).arg(KindText().toLower()), mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
    return false;
  if (!FProfile->IsDefault()) SaveProfileIfModified();
  return true;
}

// Replaces the contents of List with the point records from the preview.
void TFrameImportFormat::GetPointRecords(std::vector<TPointData>& List) const { List = FPreview->PointRecords(); }
