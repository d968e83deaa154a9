/*
 * Drives the boat simulator from a dockable panel. Each move of the throttle, rudder or depth bar
 * is written to the simulator, the value labels are refreshed, and all eight bar positions are
 * stored. The current and wind bars reach the simulator only through ApplySettings, which also
 * picks up the environment's speed and depth units. The constructor sends a set of option records
 * once, then sets the texts, applies the settings and enables the rudder and mode controls;
 * LoadSettings restores stored positions by moving the bars, which runs the same change handlers.
 * Both steering boxes reach the simulator only through ApplyModes.
 */
#include "FraSimulation.h"

#include "NavPanelParts.h"

#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvControls.h>
#include <core/KvEdits.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr TLanguageStrings TextRudder = {"Rudder", "Roer", "Ruder", "Gouvernail", "Timón", "Timone", "Ror", "Roder"};
constexpr TLanguageStrings TextThrottle = {"Throttle", "Gas", "Gashebel", "Accélérateur", "Acelerador", "Acceleratore",
                                           "Gas", "Gas"};
constexpr TLanguageStrings TextAutoRoute = {"Automatic route", "Automatische route", "Automatische Route",
                                            "Route automatique", "Ruta automática", "Rotta automatica",
                                            "Automatisk rute", "Automatisk rutt"};
constexpr TLanguageStrings TextPrecision = {"Precision steering", "Precisiesturen", "Präzisionssteuerung",
                                            "Barre de précision", "Gobierno de precisión", "Governo di precisione",
                                            "Præcisionsstyring", "Precisionsstyrning"};
constexpr TLanguageStrings TextDepth = {"Depth", "Diepte", "Tiefe", "Profondeur", "Profundidad", "Profondità",
                                        "Dybde", "Djup"};

constexpr double Pi = std::numbers::pi;
// The simulated depth is measured from the keel: the bar's 0 is 1.5 m of water.
constexpr double DepthOffset = 1.5;

// An Int32 followed by single bytes, as the simulator's option records are laid out.
std::vector<uint8_t> OptionRecord(int32_t Value, std::initializer_list<uint8_t> Bytes) {
  // Example: OptionRecord(5, {1, 1}) is six bytes, the Int32 in the machine's byte order followed
  // by 1 and 1.
  std::vector<uint8_t> Record(sizeof(Value) + Bytes.size());
  std::memcpy(Record.data(), &Value, sizeof(Value));
  std::copy(Bytes.begin(), Bytes.end(), Record.begin() + sizeof(Value));
  return Record;
}

// Ticks 0 leaves the bar without tick marks. A page step of 1 makes a click beside the handle move
// a single step.
TTrackBarEx* MakeBar(QWidget* Parent, int Min, int Max, int Ticks, Qt::Orientation Orientation = Qt::Horizontal) {
  auto* Bar = new TTrackBarEx(Orientation, Parent);
  Bar->setRange(Min, Max);
  Bar->setPageStep(1);
  if (Ticks > 0) {
    Bar->setTickInterval(Ticks);
    Bar->setTickPosition(QSlider::TicksBelow);
  }
  return Bar;
}

QLabel* MakeValueLabel(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return Label;
}

}  // namespace

// With the rudder bar's range of -63 .. 63, position 63 gives 60/60 = 1, 10 gives 7/60 ≈ 0.117,
// -63 gives -60/60 = -1, and any position from -3 to 3 gives 0. Each side is scaled separately, by
// Max - 3 and |Min + 3|.
double TFrameSimulation::RudderFromBar(int P, int Min, int Max) {
  if (P >= 1) return std::max(0, P - 3) / static_cast<double>(Max - 3);
  if (P < 0) return std::min(0, P + 3) / static_cast<double>(std::abs(Min + 3));
  return 0;
}

// Env is used whatever Simulator is, because ApplySettings reads its units, so Env must not be
// null.
TFrameSimulation::TFrameSimulation(QWidget* DockablePanel, THarvex4NavEnv* Env, INavSimulator* Simulator)
    : TFrameScaled(DockablePanel), FEnv(Env), FSimulator(Simulator ? Simulator : Env->Boat->GetSimulator()) {
  setObjectName(QStringLiteral("FrameSimulation"));
  auto* PanelTop = new QWidget(this);
  auto* Grid = new QGridLayout(PanelTop);
  Grid->setContentsMargins(8, 6, 8, 6);
  LabelThrottle = new QLabel(PanelTop);
  TrackBarThrottle = MakeBar(PanelTop, 0, 100, 10);
  LabelThrottleValue = MakeValueLabel(PanelTop);
  LabelRudder = new QLabel(PanelTop);
  TrackBarRudder = MakeBar(PanelTop, -63, 63, 9);
  LabelRudderValue = MakeValueLabel(PanelTop);
  CheckBoxAutoRoute = new TCheckBoxEx(PanelTop);
  LabelAutoRoute = new QLabel(PanelTop);
  CheckBoxPrecisionSteering = new TCheckBoxEx(PanelTop);
  LabelPrecisionSteering = new QLabel(PanelTop);
  EditHDGTrue = new TNumberEdit(PanelTop);
  ButtonSetHDGTrue = new QPushButton(QStringLiteral("S"), PanelTop);
  Grid->addWidget(LabelThrottle, 0, 0);
  Grid->addWidget(TrackBarThrottle, 0, 1, 1, 2);
  Grid->addWidget(LabelThrottleValue, 0, 3);
  Grid->addWidget(LabelRudder, 1, 0);
  Grid->addWidget(TrackBarRudder, 1, 1, 1, 2);
  Grid->addWidget(LabelRudderValue, 1, 3);
  Grid->addWidget(CheckBoxAutoRoute, 2, 0, Qt::AlignRight);
  Grid->addWidget(LabelAutoRoute, 2, 1, 1, 3);
  Grid->addWidget(CheckBoxPrecisionSteering, 3, 0, Qt::AlignRight);
  Grid->addWidget(LabelPrecisionSteering, 3, 1, 1, 3);
  Grid->addWidget(EditHDGTrue, 4, 1);
  Grid->addWidget(ButtonSetHDGTrue, 4, 2);
  Grid->setColumnStretch(1, 1);
  // Reserves half the width of a sample value text as the value column's minimum.
  const int ValueWidth = LabelThrottleValue->fontMetrics().horizontalAdvance(QStringLiteral("-30.0° 00.0 km/h"));
  Grid->setColumnMinimumWidth(3, ValueWidth / 2);

  // Never shown, but their positions are applied and stored.
  PanelDepth = new QWidget(this);
  auto* DepthColumn = new QVBoxLayout(PanelDepth);
  LabelDepth = new QLabel(PanelDepth);
  TrackBarDepth = MakeBar(PanelDepth, 0, 100, 0, Qt::Vertical);
  LabelDepthValue = MakeValueLabel(PanelDepth);
  DepthColumn->addWidget(LabelDepth);
  DepthColumn->addWidget(TrackBarDepth);
  DepthColumn->addWidget(LabelDepthValue);
  PanelVectors = new QWidget(this);
  auto* Vectors = new QGridLayout(PanelVectors);
  TrackBarCWD = MakeBar(PanelVectors, 0, 100, 0);
  TrackBarCurrentSpeed = MakeBar(PanelVectors, 0, 100, 0);
  TrackBarCurrentAngle = MakeBar(PanelVectors, 0, 719, 0);
  TrackBarWindAbsSpeed = MakeBar(PanelVectors, 0, 100, 0);
  TrackBarWindAbsAngle = MakeBar(PanelVectors, 0, 719, 0);
  LabelCWDValue = MakeValueLabel(PanelVectors);
  LabelCurrentSpeedValue = MakeValueLabel(PanelVectors);
  LabelCurrentAngleValue = MakeValueLabel(PanelVectors);
  LabelWindAbsSpeedValue = MakeValueLabel(PanelVectors);
  LabelWindAbsAngleValue = MakeValueLabel(PanelVectors);
  // Each current and wind bar goes in column 0 of its own row, with its value label in column 1.
  const std::array<std::pair<TTrackBarEx*, QLabel*>, 5> VectorRows = {
      {{TrackBarCWD, LabelCWDValue},
       {TrackBarCurrentSpeed, LabelCurrentSpeedValue},
       {TrackBarCurrentAngle, LabelCurrentAngleValue},
       {TrackBarWindAbsSpeed, LabelWindAbsSpeedValue},
       {TrackBarWindAbsAngle, LabelWindAbsAngleValue}}};
  for (int I = 0; I < static_cast<int>(VectorRows.size()); ++I) {
    Vectors->addWidget(VectorRows[I].first, I, 0);
    Vectors->addWidget(VectorRows[I].second, I, 1);
  }
  PanelDebug = new QWidget(this);

  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->addWidget(PanelTop);
  Column->addWidget(PanelDepth);
  Column->addWidget(PanelVectors);
  Column->addWidget(PanelDebug);
  Column->addStretch(1);
  PlaceInDockablePanel(DockablePanel, this);

  // Moves made by the program apply as well: LoadSettings relies on it.
  connect(TrackBarThrottle, &QSlider::valueChanged, this, [this] { TrackBarThrottleChange(); });
  connect(TrackBarRudder, &QSlider::valueChanged, this, [this] { TrackBarRudderChange(); });
  connect(TrackBarDepth, &QSlider::valueChanged, this, [this] { TrackBarDepthChange(); });
  CheckBoxAutoRoute->OnClick = [this] { CheckBoxAutoRouteClick(); };
  CheckBoxPrecisionSteering->OnClick = [this] { CheckBoxPrecisionSteeringClick(); };
  // A click on the caption toggles the box only while the box is enabled, then runs the same
  // handler as a click on the box.
  ConnectLabelClick(LabelAutoRoute, [this] {
    if (!CheckBoxAutoRoute->isEnabled()) return;
    CheckBoxAutoRoute->setChecked(!CheckBoxAutoRoute->isChecked());
    CheckBoxAutoRouteClick();
  });
  ConnectLabelClick(LabelPrecisionSteering, [this] {
    if (!CheckBoxPrecisionSteering->isEnabled()) return;
    CheckBoxPrecisionSteering->setChecked(!CheckBoxPrecisionSteering->isChecked());
    CheckBoxPrecisionSteeringClick();
  });

  // The order matters. The option records go first. ApplySettings needs the bars already built and
  // reads the units before any label is written. UpdateRudderState comes last and sets the enabled
  // states from the box's current state.
  ConfigureSimulator();
  SetLanguageTexts();
  ApplySettings();
  PanelDepth->hide();
  PanelDebug->hide();
  EditHDGTrue->hide();
  ButtonSetHDGTrue->hide();
  PanelVectors->hide();
  UpdateRudderState();
}

TFrameSimulation::~TFrameSimulation() = default;

// The option word, flag and records are constants, sent once from the constructor.
void TFrameSimulation::ConfigureSimulator() {
  FSimulator->SetOptionWord(0x5047);
  FSimulator->SetOptionFlag(0);
  // Sends the record's start and, as its length, only the count of single bytes after the leading
  // Int32. For example, a record of 4 + 9 bytes is sent with length 9.
  const auto Send = [](auto Method, INavSimulator* Sim, const std::vector<uint8_t>& Record) {
    (Sim->*Method)(Record.data(), static_cast<int32_t>(Record.size() - sizeof(int32_t)));
  };
  Send(&INavSimulator::SetOptionRecordA, FSimulator, OptionRecord(5, {127, 3, 1, 1, 1, 1, 1, 1, 1}));
  Send(&INavSimulator::SetOptionRecordB, FSimulator,
       OptionRecord(5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  Send(&INavSimulator::SetOptionRecordC, FSimulator,
       OptionRecord(1, {0x41, 0x41, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 4, 1}));
  Send(&INavSimulator::SetOptionRecordD, FSimulator, OptionRecord(1, {1, 1, 1, 1, 1, 1}));
  Send(&INavSimulator::SetOptionRecordE, FSimulator, OptionRecord(1, {1, 1, 1, 1, 1}));
  Send(&INavSimulator::SetOptionRecordF, FSimulator, OptionRecord(1, {1, 0, 0, 1, 1, 1}));
  // The sixth byte has no value of its own: 0 is sent.
  Send(&INavSimulator::SetOptionRecordG, FSimulator, OptionRecord(1, {0x41, 1, 1, 1, 1, 0, 1, 1}));
}

// Each setValue runs the bar's change handler, so the simulator gets the stored throttle, rudder
// and depth, and all positions are stored again. A stored value equal to the current one emits no
// signal and leaves the simulator unchanged. Only these three bars are set here.
void TFrameSimulation::LoadSettings() {
  const TSimulatorSettings S = ReadSimulatorSettings();
  TrackBarThrottle->setValue(S.PosThrottle);
  TrackBarRudder->setValue(S.PosRudder);
  TrackBarDepth->setValue(S.PosDepth);
  UpdateLabels();
}

void TFrameSimulation::StorePositions() {
  // All eight positions are written on every change, including those of the bars that are never
  // shown.
  TSimulatorSettings S;
  S.PosThrottle = TrackBarThrottle->value();
  S.PosRudder = TrackBarRudder->value();
  S.PosDepth = TrackBarDepth->value();
  S.PosCWD = TrackBarCWD->value();
  S.PosCurrentSpeed = TrackBarCurrentSpeed->value();
  S.PosCurrentAngle = TrackBarCurrentAngle->value();
  S.PosWindAbsSpeed = TrackBarWindAbsSpeed->value();
  S.PosWindAbsAngle = TrackBarWindAbsAngle->value();
  WriteSimulatorSettings(S);
}

QString TFrameSimulation::SpeedText(double MetresPerSecond) const {
  // Converted from m/s to the panel's speed unit, shown with one decimal and the unit's name.
  return NavFixedText(UnitConvert(MetresPerSecond, UnitMetresPerSecond, FSpeedUnit), 1) + u' ' + UnitToStr(FSpeedUnit);
}

// The throttle text is computed from the bar position; the other texts are read back from the
// simulator.
void TFrameSimulation::UpdateLabels() {
  const auto Degrees = [](double Radians) { return NavFixedText(Radians * 180 / Pi, 1) + QStringLiteral("°"); };
  LabelThrottleValue->setText(
      SpeedText(FSimulator->GetMaxSpeed() * TrackBarThrottle->value() / TrackBarThrottle->maximum()));
  // The simulator's rudder of -1 .. 1 is shown as -30 .. 30 degrees, so 0.5 reads 15.0°.
  LabelRudderValue->setText(NavFixedText(FSimulator->GetRudder() * 30, 1) + QStringLiteral("°"));
  // The keel offset is taken off again, so a simulated depth of 6.5 m is shown as 5.0 m.
  LabelDepthValue->setText(NavFixedText(UnitConvert(FSimulator->GetDepth() - DepthOffset, UnitMetre, FDepthUnit), 1) +
                           u' ' + UnitToStr(FDepthUnit));
  LabelCWDValue->setText(NavFixedText(FSimulator->GetCWD(), 2));
  const TNavVector Current = FSimulator->GetCurrent();
  LabelCurrentSpeedValue->setText(SpeedText(Current.Speed));
  LabelCurrentAngleValue->setText(Degrees(ReduceAngle0F(static_cast<float>(Current.Direction))));
  const TNavVector Wind = FSimulator->GetWind();
  LabelWindAbsSpeedValue->setText(SpeedText(Wind.Speed));
  // The wind is held half a turn away from its bar angle (see ApplySettings); adding Pi turns it
  // back for the label.
  LabelWindAbsAngleValue->setText(Degrees(ReduceAngleF(static_cast<float>(Wind.Direction + Pi))));
}

void TFrameSimulation::TrackBarThrottleChange() {
  // Sends the bar position as a fraction of its maximum: 50 of 100 sends 0.5.
  FSimulator->SetThrottle(static_cast<double>(TrackBarThrottle->value()) / TrackBarThrottle->maximum());
  UpdateLabels();
  StorePositions();
}

void TFrameSimulation::TrackBarRudderChange() {
  // Passes the bar's own limits, so the dead band and the scaling follow its range.
  FSimulator->SetRudder(RudderFromBar(TrackBarRudder->value(), TrackBarRudder->minimum(), TrackBarRudder->maximum()));
  UpdateLabels();
  StorePositions();
}

void TFrameSimulation::TrackBarDepthChange() {
  // The bar counts quarter steps of the depth unit, and the keel offset is added. For example,
  // position 20 with metres as the unit sends 5 + 1.5 = 6.5 m.
  FSimulator->SetDepth(UnitConvert(TrackBarDepth->value() / 4.0, FDepthUnit, UnitMetre) + DepthOffset);
  UpdateLabels();
  StorePositions();
}

// The rudder state is updated first because it enables or disables precision steering, which
// ApplyModes then reads.
void TFrameSimulation::CheckBoxAutoRouteClick() {
  UpdateRudderState();
  ApplyModes();
}

void TFrameSimulation::CheckBoxPrecisionSteeringClick() { ApplyModes(); }

// Under automatic route the manual rudder is disabled and precision steering becomes available;
// without automatic route it is the other way round.
void TFrameSimulation::UpdateRudderState() {
  const bool Auto = CheckBoxAutoRoute->isChecked();
  TrackBarRudder->setEnabled(!Auto);
  LabelRudder->setEnabled(!Auto);
  LabelRudderValue->setEnabled(!Auto);
  CheckBoxPrecisionSteering->setEnabled(Auto);
  LabelPrecisionSteering->setEnabled(Auto);
}

// A mode reaches the simulator only when its box is both enabled and checked. So precision
// steering is sent as off whenever automatic route is off, and automatic route is sent as off
// while its box is disabled, whatever the check mark shows.
void TFrameSimulation::ApplyModes() {
  FSimulator->SetAutoRoute(CheckBoxAutoRoute->isEnabled() && CheckBoxAutoRoute->isChecked());
  FSimulator->SetPrecisionSteering(CheckBoxPrecisionSteering->isEnabled() && CheckBoxPrecisionSteering->isChecked());
}

// Applies the rudder state and the modes itself, whether or not the check mark changed.
void TFrameSimulation::SetAutoRoute(bool Checked) {
  if (CheckBoxAutoRoute->isChecked() != Checked) CheckBoxAutoRoute->setChecked(Checked);
  UpdateRudderState();
  ApplyModes();
}

// The caption follows the box's enabled state. Disabling the box sends automatic route as off
// through ApplyModes, while the check mark itself is kept.
void TFrameSimulation::SetAutoRouteEnabled(bool Enabled) {
  if (CheckBoxAutoRoute->isEnabled() != Enabled) CheckBoxAutoRoute->setEnabled(Enabled);
  LabelAutoRoute->setEnabled(CheckBoxAutoRoute->isEnabled());
  UpdateRudderState();
  ApplyModes();
}

// The units are read first because the bars are scaled by them. The current speed bar counts
// tenths of the speed unit and the wind speed bar counts halves. An angle bar at 180 sends Pi/2,
// and the wind is sent half a turn further on.
void TFrameSimulation::ApplySettings() {
  FSpeedUnit = FEnv->SpeedUnit;
  FDepthUnit = FEnv->DepthUnit;
  FSimulator->SetDepth(UnitConvert(TrackBarDepth->value() / 4.0, FDepthUnit, UnitMetre) + DepthOffset);
  // The angle bars count half degrees.
  FSimulator->SetCurrent({UnitConvert(TrackBarCurrentSpeed->value() / 10.0, FSpeedUnit, UnitMetresPerSecond),
                          TrackBarCurrentAngle->value() * Pi / 360});
  FSimulator->SetWind({UnitConvert(TrackBarWindAbsSpeed->value() / 2.0, FSpeedUnit, UnitMetresPerSecond),
                       TrackBarWindAbsAngle->value() * Pi / 360 + Pi});
  UpdateLabels();
}

void TFrameSimulation::SetLanguageTexts() {
  LabelRudder->setText(LangStr(TextRudder));
  LabelThrottle->setText(LangStr(TextThrottle));
  LabelAutoRoute->setText(LangStr(TextAutoRoute));
  LabelPrecisionSteering->setText(LangStr(TextPrecision));
  LabelDepth->setText(LangStr(TextDepth));
}

void TFrameSimulation::UpdateColors() {
  // Only the throttle, rudder and depth bars are recoloured, each to its own base colour.
  for (TTrackBarEx* Bar : {TrackBarDepth, TrackBarRudder, TrackBarThrottle}) Bar->SetColor(Bar->BaseColor());
}
