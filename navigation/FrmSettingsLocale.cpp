/*
 * Runs the modal "Regional" dialog. The constructor copies the navigation environment's unit and
 * position-format values into the dialog's own fields and remembers the current language. The
 * combo boxes and radio buttons then update only those fields, so nothing reaches the environment
 * before OK. Picking a language switches it at once and calls SetLanguageTexts, which retranslates
 * every text, refills the unit lists and reselects each list from the fields. done is the one
 * exit: on OK it hands all values to the environment, on any other result it restores the
 * remembered language, and in both cases it writes the language to the registry.
 */
#include "FrmSettingsLocale.h"

#include "SettingsDialogKit.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvNightscreen.h>
#include <core/LanguageListModel.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/registry/KvApplication.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Each text is read through LangStr or WithColon every time SetLanguageTexts runs, so a language
// switch picks up the new wording.
constexpr TLanguageStrings TextCaption = {"Regional", "Landinstellingen", "Regionale Einstellungen", "Paramètres régionaux",
                                          "Configuración regional", "Impostazioni internazionali", "Regionale indstillinger",
                                          "Nationella inställningar"};
constexpr TLanguageStrings TextLanguage = {"Language", "Taal", "Sprache", "Langue", "Idioma", "Lingua", "Sprog", "Språk"};
constexpr TLanguageStrings TextSync = {"Automatic UTC offset", "Automatische UTC-afwijking", "Automatische UTC-Abweichung",
                                       "Décalage UTC automatique", "Desfase UTC automático", "Scostamento UTC automatico",
                                       "Automatisk UTC-forskydning", "Automatisk UTC-förskjutning"};
constexpr TLanguageStrings TextOffset = {"UTC Offset", "UTC-afwijking", "UTC-Abweichung", "Décalage UTC", "Desfase UTC",
                                         "Scostamento UTC", "UTC-forskydning", "UTC-förskjutning"};
constexpr TLanguageStrings TextUnits = {"Units", "Eenheden", "Einheiten", "Unités", "Unidades", "Unità", "Enheder", "Enheter"};
constexpr TLanguageStrings TextSpeed = {"Speed", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità",
                                        "Fart", "Fart"};
constexpr TLanguageStrings TextLarge = {"Distance (large)", "Afstand (groot)", "Entfernung (groß)", "Distance (grande)",
                                        "Distancia (grande)", "Distanza (grande)", "Afstand (stor)", "Avstånd (stort)"};
constexpr TLanguageStrings TextSmall = {"Distance (small)", "Afstand (klein)", "Entfernung (klein)", "Distance (petite)",
                                        "Distancia (pequeña)", "Distanza (piccola)", "Afstand (lille)", "Avstånd (litet)"};
constexpr TLanguageStrings TextDepth = {"Depth", "Diepte", "Tiefe", "Profondeur", "Profundidad", "Profondità", "Dybde", "Djup"};
constexpr TLanguageStrings TextNautical = {"Nautical", "Nautisch", "Nautisch", "Nautique", "Náutico", "Nautico",
                                           "Nautisk", "Nautisk"};
constexpr TLanguageStrings TextMetric = {"Metric", "Metrisch", "Metrisch", "Métrique", "Métrico", "Metrico", "Metrisk", "Metrisk"};
constexpr TLanguageStrings TextUS = {"US", "VS", "US", "US", "EE. UU.", "USA", "US", "USA"};
constexpr TLanguageStrings TextFormat = {"Position format", "Positieformaat", "Positionsformat", "Format de position",
                                         "Formato de posición", "Formato posizione", "Positionsformat", "Positionsformat"};
constexpr TLanguageStrings TextDegrees = {"Degrees", "Graden", "Grad", "Degrés", "Grados", "Gradi", "Grader", "Grader"};
constexpr TLanguageStrings TextDegreesMinutes = {"Degrees, minutes", "Graden, minuten", "Grad, Minuten", "Degrés, minutes",
                                                 "Grados, minutos", "Gradi, minuti", "Grader, minutter", "Grader, minuter"};
constexpr TLanguageStrings TextDegreesMinutesSeconds = {
    "Degrees, minutes, seconds", "Graden, minuten, seconden", "Grad, Minuten, Sekunden", "Degrés, minutes, secondes",
    "Grados, minutos, segundos", "Gradi, minuti, secondi", "Grader, minutter, sekunder", "Grader, minuter, sekunder"};

// Unit is stored as the combo item's data; SelectUnit and the Follow handlers compare and read it,
// while Text is only the label.
struct TUnitEntry {
  int32_t Unit;
  TLanguageStrings Text;
};
// The array order is the order of the speed list; the item chosen puts its Unit into FSpeedUnit.
constexpr std::array<TUnitEntry, 4> SpeedUnits = {{
    {UnitKilometresPerHour, {"km/h (kilometer per hour)", "km/h (kilometer per uur)", "km/h (Kilometer pro Stunde)",
                             "km/h (kilomètres par heure)", "km/h (kilómetros por hora)", "km/h (chilometri orari)",
                             "km/t (kilometer i timen)", "km/h (kilometer i timmen)"}},
    {UnitKnot, {"kn (knots)", "kn (knopen)", "kn (Knoten)", "nd (nœuds)", "kn (nudos)", "kn (nodi)", "kn (knob)", "kn (knop)"}},
    {UnitMilesPerHour, {"mph (miles per hour)", "mph (mijl per uur)", "mph (Meilen pro Stunde)", "mph (miles par heure)",
                        "mph (millas por hora)", "mph (miglia orarie)", "mph (miles i timen)", "mph (miles i timmen)"}},
    {UnitMetresPerSecond, {"m/s (meters per second)", "m/s (meter per seconde)", "m/s (Meter pro Sekunde)",
                           "m/s (mètres par seconde)", "m/s (metros por segundo)", "m/s (metri al secondo)",
                           "m/s (meter i sekundet)", "m/s (meter per sekund)"}},
}};
constexpr std::array<TUnitEntry, 3> LargeUnits = {{
    {UnitKilometre, {"km (kilometer)", "km (kilometer)", "km (Kilometer)", "km (kilomètres)", "km (kilómetros)",
                     "km (chilometri)", "km (kilometer)", "km (kilometer)"}},
    {UnitStatuteMile, {"mile (land miles)", "mijl (landmijlen)", "Meile (Landmeilen)", "mile (miles terrestres)",
                       "milla (millas terrestres)", "miglio (miglia terrestri)", "mile (landmil)", "mile (engelska mil)"}},
    {UnitNauticalMile, {"nmile (nautical miles)", "zeemijl (zeemijlen)", "sm (Seemeilen)", "nq (milles nautiques)",
                        "mn (millas náuticas)", "mn (miglia nautiche)", "sm (sømil)", "nm (nautiska mil)"}},
}};
constexpr std::array<TUnitEntry, 3> SmallUnits = {{
    {UnitMetre, {"m (meter)", "m (meter)", "m (Meter)", "m (mètres)", "m (metros)", "m (metri)", "m (meter)", "m (meter)"}},
    {UnitFoot, {"ft (feet)", "ft (voet)", "ft (Fuß)", "ft (pieds)", "ft (pies)", "ft (piedi)", "ft (fod)", "ft (fot)"}},
    {UnitYard, {"yd (yard)", "yd (yard)", "yd (Yard)", "yd (yards)", "yd (yardas)", "yd (iarde)", "yd (yard)", "yd (yard)"}},
}};
// The depth list offers only two units; a depth unit held in FDepthUnit that is not one of them
// leaves the depth box with no selection.
constexpr std::array<TUnitEntry, 2> DepthUnits = {{
    {UnitFoot, {"ft (feet)", "ft (voet)", "ft (Fuß)", "ft (pieds)", "ft (pies)", "ft (piedi)", "ft (fod)", "ft (fot)"}},
    {UnitMetre, {"m (meter)", "m (meter)", "m (Meter)", "m (mètres)", "m (metros)", "m (metri)", "m (meter)", "m (meter)"}},
}};

// The flags in night colours while night view is on (converted once, as the list opens).
class TNightFlagsModel final : public QIdentityProxyModel {
 public:
  // Wraps the language list model without changing its rows, only the flag icons.
  explicit TNightFlagsModel(QObject* Parent) : QIdentityProxyModel(Parent) {}
  QVariant data(const QModelIndex& Index, int Role) const override {
    const QVariant V = QIdentityProxyModel::data(Index, Role);
    INightScreen* Night = NightScreen();
    // Other roles, a missing night screen or one that is not active pass the source value through
    // unchanged.
    if (Role != Qt::DecorationRole || !Night || !Night->IsActive()) return V;
    // The icon is rendered at 24 by 16 pixels, so the converted flag has that size whatever the
    // source icon was.
    QImage Flag = V.value<QIcon>().pixmap(24, 16).toImage();
    // Only this copy is recoloured; the icon in the source model stays as it is, so the flags are
    // right again when night view ends.
    NightScreenConvertPNG(Night, Flag);
    return QIcon(QPixmap::fromImage(Flag));
  }
};

// Clears Combo and adds one item per entry, with the unit constant as item data; the signal
// blocker keeps the index changes of the refill quiet, and the selection is lost until SelectUnit
// runs.
template <std::size_t N>
void FillUnits(QComboBox* Combo, const std::array<TUnitEntry, N>& Entries) {
  const QSignalBlocker Block(Combo);
  Combo->clear();
  for (const TUnitEntry& E : Entries) Combo->addItem(LangStr(E.Text), E.Unit);
}

// The entry with Unit, or none (-1) when the unit is not listed.
void SelectUnit(QComboBox* Combo, int32_t Unit) {
  // findData matches the item data, so the unit constant is looked up, not the text.
  const QSignalBlocker Block(Combo);
  Combo->setCurrentIndex(Combo->findData(Unit));
}

}  // namespace

// The copied fields are the dialog's working state until done; FOriginalLanguage is what Cancel
// restores.
TFormSettingsLocale::TFormSettingsLocale(THarvex4NavEnv& Env, QWidget* Parent) : THandlerBoundary(Parent), FEnv(Env) {
  FPositionFormat = Env.PositionFormat;
  FDepthUnit = Env.DepthUnit;
  FDistanceLargeUnit = Env.DistanceLargeUnit;
  FDistanceSmallUnit = Env.DistanceSmallUnit;
  FSpeedUnit = Env.SpeedUnit;
  FOriginalLanguage = GetCurrentLanguage();

  FGroupGeneral = new QGroupBox(this);
  auto* General = new QGridLayout(FGroupGeneral);
  FLabelLanguage = new QLabel(FGroupGeneral);
  ComboBoxLanguage = new QComboBox(FGroupGeneral);
  // Both models are parented to the language combo, so they are deleted with it; the proxy sits
  // between the list model and the box.
  auto* Languages = new TLanguageListModel(GetAvailableLanguages(), ComboBoxLanguage);
  auto* Flags = new TNightFlagsModel(ComboBoxLanguage);
  Flags->setSourceModel(Languages);
  ComboBoxLanguage->setModel(Flags);
  {
    // A negative row means the current language is not in the list; the first row is shown
    // instead.
    const int Row = Languages->RowOfLanguage(FOriginalLanguage);
    ComboBoxLanguage->setCurrentIndex(Row < 0 ? 0 : Row);
  }
  FLabelLanguage->setBuddy(ComboBoxLanguage);
  FLabelSync = new QLabel(FGroupGeneral);
  CheckBoxUTCOffsetSync = new QCheckBox(FGroupGeneral);
  FLabelSync->setBuddy(CheckBoxUTCOffsetSync);
  FLabelOffset = new QLabel(FGroupGeneral);
  // The edit holds minutes, with FLabelMinutes beside it in the same row.
  EditUTCOffset = NewNumberEdit(FGroupGeneral, 0, -720, 720);
  FLabelOffset->setBuddy(EditUTCOffset);
  FLabelMinutes = new QLabel(FGroupGeneral);
  General->addWidget(FLabelLanguage, 0, 0);
  General->addWidget(ComboBoxLanguage, 0, 1, 1, 2);
  General->addWidget(FLabelSync, 1, 0);
  General->addWidget(CheckBoxUTCOffsetSync, 1, 1);
  General->addWidget(FLabelOffset, 2, 0);
  General->addWidget(EditUTCOffset, 2, 1);
  General->addWidget(FLabelMinutes, 2, 2);
  // Column 2 takes the spare width; the language box spans columns 1 and 2 while the checkbox and
  // edit sit in column 1 only.
  General->setColumnStretch(2, 1);

  FGroupUnits = new QGroupBox(this);
  auto* Units = new QGridLayout(FGroupUnits);
  // Each unit row is a label and a combo, the label being the combo's buddy; AdjustToContents lets
  // the box widen to the longest translated entry.
  const auto AddUnitRow = [&](int Row, QLabel*& Label, QComboBox*& Combo) {
    Label = new QLabel(FGroupUnits);
    Combo = new QComboBox(FGroupUnits);
    Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Label->setBuddy(Combo);
    Units->addWidget(Label, Row, 0);
    Units->addWidget(Combo, Row, 1);
  };
  AddUnitRow(0, FLabelSpeed, ComboBoxSpeed);
  AddUnitRow(1, FLabelLarge, ComboBoxDistanceLarge);
  AddUnitRow(2, FLabelSmall, ComboBoxDistanceSmall);
  AddUnitRow(3, FLabelDepth, ComboBoxDepth);
  auto* Presets = new QHBoxLayout;
  ButtonPresetNautical = new QPushButton(FGroupUnits);
  ButtonPresetMetric = new QPushButton(FGroupUnits);
  ButtonPresetUS = new QPushButton(FGroupUnits);
  Presets->addWidget(ButtonPresetNautical);
  Presets->addWidget(ButtonPresetMetric);
  Presets->addWidget(ButtonPresetUS);
  Presets->addStretch();
  // The preset buttons form one row under the four unit rows, spanning both columns.
  Units->addLayout(Presets, 4, 0, 1, 2);
  Units->setColumnStretch(1, 1);

  FGroupFormat = new QGroupBox(this);
  auto* Format = new QVBoxLayout(FGroupFormat);
  RadioButtonFormatDegrees = new QRadioButton(FGroupFormat);
  RadioButtonFormatDegreesMinutes = new QRadioButton(FGroupFormat);
  RadioButtonFormatDegreesMinutesSeconds = new QRadioButton(FGroupFormat);
  Format->addWidget(RadioButtonFormatDegrees);
  Format->addWidget(RadioButtonFormatDegreesMinutes);
  Format->addWidget(RadioButtonFormatDegreesMinutesSeconds);

  Buttons = MakeSettingsButtons(this, 4003);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(FGroupGeneral);
  Main->addWidget(FGroupUnits);
  Main->addWidget(FGroupFormat);
  Main->addWidget(Buttons);
  // With SetFixedSize the dialog always takes its layout's size hint, so it resizes itself when a
  // language switch changes the texts.
  Main->setSizeConstraint(QLayout::SetFixedSize);

  // The edit shows the environment's stored offset even when sync is on, but it cannot be edited
  // then.
  CheckBoxUTCOffsetSync->setChecked(Env.GetUTCOffsetSync());
  EditUTCOffset->SetValue(Env.GetUTCOffset());
  EditUTCOffset->setEnabled(!CheckBoxUTCOffsetSync->isChecked());

  // activated is emitted only for the user's choice, not for setCurrentIndex, so the fields change
  // only by the user or by SetUnits.
  connect(ComboBoxLanguage, &QComboBox::activated, this, &TFormSettingsLocale::ComboBoxLanguageSelect);
  connect(CheckBoxUTCOffsetSync, &QCheckBox::clicked, this, &TFormSettingsLocale::CheckBoxUTCOffsetSyncClick);
  // Each handler writes the chosen item's unit constant into the member it was given; the
  // connection has this as context, so it ends with the dialog and the reference never outlives
  // its field.
  const auto Follow = [this](QComboBox* Combo, int32_t& Field) {
    connect(Combo, &QComboBox::activated, this, [Combo, &Field] { Field = Combo->currentData().toInt(); });
  };
  Follow(ComboBoxSpeed, FSpeedUnit);
  Follow(ComboBoxDistanceLarge, FDistanceLargeUnit);
  Follow(ComboBoxDistanceSmall, FDistanceSmallUnit);
  Follow(ComboBoxDepth, FDepthUnit);
  connect(ButtonPresetMetric, &QPushButton::clicked, this, &TFormSettingsLocale::ButtonPresetMetricClick);
  connect(ButtonPresetNautical, &QPushButton::clicked, this, &TFormSettingsLocale::ButtonPresetNauticalClick);
  connect(ButtonPresetUS, &QPushButton::clicked, this, &TFormSettingsLocale::ButtonPresetUSClick);
  // The values 0, 1 and 2 are the position formats that ShowSelections checks the buttons by.
  const auto Format0 = [this](QRadioButton* Button, int32_t Value) {
    connect(Button, &QRadioButton::clicked, this, [this, Value] { FPositionFormat = Value; });
  };
  Format0(RadioButtonFormatDegrees, 0);
  Format0(RadioButtonFormatDegreesMinutes, 1);
  Format0(RadioButtonFormatDegreesMinutesSeconds, 2);
  // Must come last: it fills the unit boxes, which stay empty until then, and selects them from
  // the fields copied above.
  SetLanguageTexts();
}

// The dialog lives on the stack with the active window as parent; done has already handed the
// values to the environment when exec returns.
bool TFormSettingsLocale::Execute(THarvex4NavEnv& Env) {
  TFormSettingsLocale Form(Env, QApplication::activeWindow());
  return Form.exec() == QDialog::Accepted;
}

void TFormSettingsLocale::SetLanguageTexts() {
  setWindowTitle(LangStr(TextCaption));
  FGroupGeneral->setTitle(LangStr(SettingsTexts::General));
  FLabelLanguage->setText(WithColon(TextLanguage));
  FLabelSync->setText(WithColon(TextSync));
  FLabelOffset->setText(WithColon(TextOffset));
  FLabelMinutes->setText(LangStr(SettingsTexts::Minutes));
  FGroupUnits->setTitle(LangStr(TextUnits) + QLatin1Char(' '));
  FLabelSpeed->setText(WithColon(TextSpeed));
  FLabelLarge->setText(WithColon(TextLarge));
  FLabelSmall->setText(WithColon(TextSmall));
  FLabelDepth->setText(WithColon(TextDepth));
  ButtonPresetNautical->setText(LangStr(TextNautical));
  ButtonPresetMetric->setText(LangStr(TextMetric));
  ButtonPresetUS->setText(LangStr(TextUS));
  FGroupFormat->setTitle(LangStr(TextFormat));
  RadioButtonFormatDegrees->setText(LangStr(TextDegrees));
  RadioButtonFormatDegreesMinutes->setText(LangStr(TextDegreesMinutes));
  RadioButtonFormatDegreesMinutesSeconds->setText(LangStr(TextDegreesMinutesSeconds));
  SetSettingsButtonTexts(Buttons);
  // The lists are rebuilt because their entries are translated; rebuilding drops the selection,
  // which ShowSelections restores from the fields.
  FillUnits(ComboBoxSpeed, SpeedUnits);
  FillUnits(ComboBoxDistanceLarge, LargeUnits);
  FillUnits(ComboBoxDistanceSmall, SmallUnits);
  FillUnits(ComboBoxDepth, DepthUnits);
  ShowSelections();
}

// Shows the fields in the controls; a unit that is not listed leaves its box empty.
void TFormSettingsLocale::ShowSelections() {
  SelectUnit(ComboBoxSpeed, FSpeedUnit);
  SelectUnit(ComboBoxDistanceLarge, FDistanceLargeUnit);
  SelectUnit(ComboBoxDistanceSmall, FDistanceSmallUnit);
  SelectUnit(ComboBoxDepth, FDepthUnit);
  RadioButtonFormatDegrees->setChecked(FPositionFormat == 0);
  RadioButtonFormatDegreesMinutes->setChecked(FPositionFormat == 1);
  RadioButtonFormatDegreesMinutesSeconds->setChecked(FPositionFormat == 2);
}

// The unit and format fields are untouched, so choices made before the switch survive the
// retranslation.
void TFormSettingsLocale::ComboBoxLanguageSelect() {
  SetCurrentLanguage(ComboBoxLanguage->currentData(TLanguageListModel::LanguageRole).toInt());
  SetLanguageTexts();
}

// Turning sync on shows the system's offset in the disabled edit; turning it off leaves that value
// in the edit to be changed.
void TFormSettingsLocale::CheckBoxUTCOffsetSyncClick() {
  const bool Sync = CheckBoxUTCOffsetSync->isChecked();
  EditUTCOffset->setEnabled(!Sync);
  if (Sync) EditUTCOffset->SetValue(NavMsgGetGPSClock()->GetSystemUTCOffset());
}

// Takes the units in the order depth, large distance, small distance, speed, and shows them at
// once.
void TFormSettingsLocale::SetUnits(int32_t Depth, int32_t Large, int32_t Small, int32_t Speed) {
  FDepthUnit = Depth;
  FDistanceLargeUnit = Large;
  FDistanceSmallUnit = Small;
  FSpeedUnit = Speed;
  ShowSelections();
}

// Metric gives depth in metres, large distances in kilometres, small ones in metres and speed in
// metres per second; Nautical differs only in nautical miles and knots.
void TFormSettingsLocale::ButtonPresetMetricClick() { SetUnits(UnitMetre, UnitKilometre, UnitMetre, UnitMetresPerSecond); }
void TFormSettingsLocale::ButtonPresetNauticalClick() { SetUnits(UnitMetre, UnitNauticalMile, UnitMetre, UnitKnot); }
void TFormSettingsLocale::ButtonPresetUSClick() { SetUnits(UnitFoot, UnitStatuteMile, UnitYard, UnitMilesPerHour); }

// Every close, whether OK, Cancel or Escape, passes through here with its result.
void TFormSettingsLocale::done(int Result) {
  if (Result == QDialog::Accepted) {
    // The offset edit commits a typed text when it loses the focus.
    Buttons->button(QDialogButtonBox::Ok)->setFocus();
    EditUTCOffset->clearFocus();
    // Reads the edit's final value after the focus change, so the AsInteger call below sees a text
    // that was typed but not yet committed.
    CommitNumberEdit(EditUTCOffset);
    FEnv.SetPositionFormat(FPositionFormat);
    FEnv.SetDepthUnit(FDepthUnit);
    FEnv.SetDistanceLargeUnit(FDistanceLargeUnit);
    FEnv.SetDistanceSmallUnit(FDistanceSmallUnit);
    FEnv.SetSpeedUnit(FSpeedUnit);
    FEnv.SetUTCOffsetSync(CheckBoxUTCOffsetSync->isChecked());
    // With sync on no offset is written, and the environment keeps the one it had.
    if (!FEnv.GetUTCOffsetSync()) FEnv.SetUTCOffset(static_cast<int32_t>(EditUTCOffset->AsInteger()));
  } else if (GetCurrentLanguage() != FOriginalLanguage) {
    // Any result other than Accepted takes back a language switched in the dialog.
    SetCurrentLanguage(FOriginalLanguage);
  }
  // Written on both paths: an accepted switch is kept, and after Cancel the restored language is
  // written back.
  RegWriteLanguage();
  QDialog::done(Result);
}
