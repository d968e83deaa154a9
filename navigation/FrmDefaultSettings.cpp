/*
 * Three modal settings dialogs share one frame built by BuildDialog: a group box whose grid holds
 * caption, editor and unit columns, above the button row. Each constructor reads the current
 * values, converting stored metres or metres per second into the user's units. Each done()
 * converts them back and writes them only when the result is Accepted. The static Execute
 * functions build the dialog on the stack, parented to the active window, and run it with exec(),
 * so they return only after it closes.
 */
#include "FrmDefaultSettings.h"

#include "SettingsDialogKit.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvColors.h>
#include <core/KvEdits.h>
#include <core/KvGeodetics.h>
#include <core/KvLibNavigation.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr TLanguageStrings TextTrackCaption = {"Track settings", "Spoorinstellingen", "Track-Einstellungen",
                                               "Paramètres de trace", "Configuración de tracks", "Impostazioni traccia",
                                               "Sporindstillinger", "Spårinställningar"};
constexpr TLanguageStrings TextTrackColor = {"Default track color", "Standaardkleur spoor", "Standardfarbe des Tracks",
                                             "Couleur de trace par défaut", "Color predeterminado del track",
                                             "Colore predefinito della traccia", "Standardfarve for spor",
                                             "Standardfärg för spår"};
constexpr TLanguageStrings TextSimulatorCaption = {"Simulator", "Simulator", "Simulator", "Simulateur", "Simulador",
                                                   "Simulatore", "Simulator", "Simulator"};
constexpr TLanguageStrings TextMaxSpeed = {"Maximum speed", "Maximale snelheid", "Höchstgeschwindigkeit", "Vitesse maximale",
                                           "Velocidad máxima", "Velocità massima", "Maksimal fart", "Maximal fart"};
constexpr TLanguageStrings TextMinTurnRadius = {"Minimum turn radius", "Minimale draaicirkel", "Kleinster Wendekreis",
                                                "Rayon de virage minimal", "Radio de giro mínimo", "Raggio di virata minimo",
                                                "Mindste venderadius", "Minsta vändradie"};
constexpr TLanguageStrings TextRouteCaption = {"Route settings", "Route-instellingen", "Routeneinstellungen",
                                               "Paramètres de route", "Configuración de rutas", "Impostazioni rotta",
                                               "Ruteindstillinger", "Ruttinställningar"};
constexpr TLanguageStrings TextDefaultPolar = {
    "Default polar diagram",         "Standaard polair diagram",        "Standard-Polardiagramm",
    "Diagramme polaire par défaut",  "Diagrama polar predeterminado",   "Diagramma polare predefinito",
    "Standardpolardiagram",          "Standardpolardiagram"};
constexpr TLanguageStrings TextDefaultRadius = {"Default radius", "Standaardstraal", "Standardradius", "Rayon par défaut",
                                                "Radio predeterminado", "Raggio predefinito", "Standardradius",
                                                "Standardradie"};

// The dialog's frame: a "General" group holding Grid, then the button row.
QGridLayout* BuildDialog(QDialog* Dialog, const TLanguageStrings& Caption, int HelpContext, QDialogButtonBox*& Buttons,
                         QGroupBox*& Group) {
  // Group and the vertical layout are children of Dialog, so Qt deletes them with it. Grid is set
  // on Group and returned empty for the caller to fill, Buttons comes back through the reference,
  // and SetFixedSize sizes the dialog to its contents so the user cannot resize it.
  Dialog->setWindowTitle(LangStr(Caption));
  Group = new QGroupBox(LangStr(SettingsTexts::General), Dialog);
  auto* Grid = new QGridLayout(Group);
  Buttons = MakeSettingsButtons(Dialog, HelpContext);
  auto* Main = new QVBoxLayout(Dialog);
  Main->addWidget(Group);
  Main->addWidget(Buttons);
  Main->setSizeConstraint(QLayout::SetFixedSize);
  return Grid;
}

// Both labels get the parent Edit already has, so Edit must be created with its parent first.
// Columns are caption, editor and unit text, and the buddy lets the caption's mnemonic move focus
// to the editor.
void AddEditRow(QGridLayout* Grid, int Row, const TLanguageStrings& Caption, TNumberEdit* Edit, int32_t Unit) {
  auto* Label = new QLabel(WithColon(Caption), Edit->parentWidget());
  Label->setBuddy(Edit);
  Grid->addWidget(Label, Row, 0);
  Grid->addWidget(Edit, Row, 1);
  Grid->addWidget(new QLabel(UnitToStr(Unit), Edit->parentWidget()), Row, 2);
}

}  // namespace

TFormTrackSettings::TFormTrackSettings(THarvex4NavEnv& Env, QWidget* Parent) : THandlerBoundary(Parent), FEnv(Env) {
  QGroupBox* Group = nullptr;
  QGridLayout* Grid = BuildDialog(this, TextTrackCaption, 15002, Buttons, Group);
  // The swatch starts from the environment's stored colour through ColorToRGBSwap; done() converts
  // it back with ColorToARGB and a fixed alpha of 255.
  ColorDefault = new TColorSwatch(ColorToRGBSwap(Env.TrackDefaultColor), Group);
  Grid->addWidget(new QLabel(WithColon(TextTrackColor), Group), 0, 0);
  Grid->addWidget(ColorDefault, 0, 1);
}

void TFormTrackSettings::Execute(THarvex4NavEnv& Env) {
  // Form lives on the stack and is destroyed when exec() returns; the result is not needed because
  // done() has already stored the colour.
  TFormTrackSettings Form(Env, QApplication::activeWindow());
  Form.exec();
}

void TFormTrackSettings::done(int Result) {
  // done() is reached for OK and Cancel alike; only Accepted writes, so Cancel leaves the
  // environment as it was.
  if (Result == QDialog::Accepted) FEnv.SetTrackDefaultColor(ColorToARGB(ColorDefault->Color(), 255));
  QDialog::done(Result);
}

TFormSettingsSimulator::TFormSettingsSimulator(THarvex4NavEnv& Env, QWidget* Parent) : THandlerBoundary(Parent), FEnv(Env) {
  QGroupBox* Group = nullptr;
  QGridLayout* Grid = BuildDialog(this, TextSimulatorCaption, 4011, Buttons, Group);
  // Both editors are created in Group with the same range arguments, and AddEditRow relies on
  // Group being their parent.
  EditMaxSpeed = NewNumberEdit(Group, 1, 0, 2000);
  EditMinTurnRadius = NewNumberEdit(Group, 1, 0, 2000);
  AddEditRow(Grid, 0, TextMaxSpeed, EditMaxSpeed, Env.SpeedUnit);
  AddEditRow(Grid, 1, TextMinTurnRadius, EditMinTurnRadius, Env.DistanceSmallUnit);
  // Values are stored in metres per second and metres and shown in Env.SpeedUnit and
  // Env.DistanceSmallUnit; were SpeedUnit kilometres per hour, a stored 5 m/s would show as 18.
  EditMaxSpeed->SetValue(UnitConvert(Env.GetSimulatorSpeedMax(), UnitMetresPerSecond, Env.SpeedUnit));
  EditMinTurnRadius->SetValue(UnitConvert(Env.GetSimulatorRadiusMin(), UnitMetre, Env.DistanceSmallUnit));
}

bool TFormSettingsSimulator::Execute(THarvex4NavEnv& Env) {
  TFormSettingsSimulator Form(Env, QApplication::activeWindow());
  // Unlike the other two Execute functions, this one tells the caller whether OK was pressed.
  return Form.exec() == QDialog::Accepted;
}

void TFormSettingsSimulator::done(int Result) {
  if (Result == QDialog::Accepted) {
    // CommitNumberEdit yields each editor's value, which is converted the opposite way to the
    // constructor, from the user's unit back to metres per second or metres, before it is stored.
    FEnv.SetSimulatorSpeedMax(UnitConvert(CommitNumberEdit(EditMaxSpeed), FEnv.SpeedUnit, UnitMetresPerSecond));
    FEnv.SetSimulatorRadiusMin(UnitConvert(CommitNumberEdit(EditMinTurnRadius), FEnv.DistanceSmallUnit, UnitMetre));
  }
  QDialog::done(Result);
}

TFormRouteSettingsGeneral::TFormRouteSettingsGeneral(THarvex4NavEnv& Env, QWidget* Parent) : THandlerBoundary(Parent), FEnv(Env) {
  QGroupBox* Group = nullptr;
  QGridLayout* Grid = BuildDialog(this, TextRouteCaption, 6006, Buttons, Group);
  EditRadius = NewNumberEdit(Group, 0, 1, 10000);
  AddEditRow(Grid, 0, TextDefaultRadius, EditRadius, Env.DistanceSmallUnit);
  // GetDefaultRadius reports failure through Error, which CheckKvError receives with the radius
  // caption as context; the editor is then set from Radius in the user's small distance unit.
  IKvError* Error = nullptr;
  const double Radius = GetDefaultRadius(Error);
  CheckKvError(LangStr(TextDefaultRadius), Error);
  EditRadius->SetValue(UnitConvert(Radius, UnitMetre, Env.DistanceSmallUnit));

  ComboDefaultPolar = new QComboBox(Group);
  // Item 0 carries no data and stands for no polar diagram; diagrams follow from index 1, which is
  // why a match stores I + 1.
  ComboDefaultPolar->addItem(LangStr(HarvexTexts::NoPolarDiagram));
  const TGUID Default = GetDefaultPolar();
  // Without a route planner manager only item 0 exists and FInitialPolar stays 0.
  if (Env.RoutePlannerManager) {
    Env.RoutePlannerManager->RefreshPolarDiagrams();
    const IPolarDiagramList* Polars = Env.RoutePlannerManager->GetPolarDiagrams();
    for (int32_t I = 0; I < Polars->GetCount(); ++I) {
      const IPolarDiagram* D = Polars->GetDiagram(I);
      ComboDefaultPolar->addItem(GetPolarDiagramName(D), KvGUIDToString(D->GetGUID()));
      // For example, a default matching the third diagram (I = 2) selects combo index 3; with no
      // match the combo opens on item 0.
      if (D->GetGUID() == Default) FInitialPolar = I + 1;
    }
  }
  ComboDefaultPolar->setCurrentIndex(FInitialPolar);
  auto* PolarLabel = new QLabel(WithColon(TextDefaultPolar), Group);
  PolarLabel->setBuddy(ComboDefaultPolar);
  Grid->addWidget(PolarLabel, 1, 0);
  // The combo spans columns 1 and 2 because the polar row has no unit label.
  Grid->addWidget(ComboDefaultPolar, 1, 1, 1, 2);
}

void TFormRouteSettingsGeneral::Execute(THarvex4NavEnv& Env) {
  TFormRouteSettingsGeneral Form(Env, QApplication::activeWindow());
  Form.exec();
}

void TFormRouteSettingsGeneral::done(int Result) {
  if (Result == QDialog::Accepted) {
    SetDefaultRadius(UnitConvert(CommitNumberEdit(EditRadius), FEnv.DistanceSmallUnit, UnitMetre));
    // The comparison is against the index chosen at open, not against a GUID; the GUID is parsed
    // from the selected item's data only when the user picked another item.
    if (ComboDefaultPolar->currentIndex() != FInitialPolar) {
      TGUID Polar;
      KvStringToGUID(ComboDefaultPolar->currentData().toString(), Polar);
      SetDefaultPolar(Polar);
    }
  }
  QDialog::done(Result);
}
