/*
 * Shows an anchor-alarm panel with two parts: a slider that picks an alarm radius on a
 * quarter-cosine scale, and a one-second timer that measures the boat's distance from
 * AnchorPosition. The timer drives a three-state guard: idle, alarm and suppressed. Only the
 * slider's valueChanged handler snaps the radius and reports it through OnRadiusChange; SetRadius
 * just moves the slider. Each tick rewrites the distance label and steps the guard. In the alarm
 * state it also plays AlarmSound, flips the blink phase of the alarm strips and grows the panel to
 * its alarm height.
 */
#include "FraAnchorGuard.h"

#include "NavPanelParts.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvMath.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/sound/KvSound.h>

#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr TLanguageStrings TextRadius = {"Alarm radius", "Alarmstraal", "Alarmradius", "Rayon d'alarme",
                                         "Radio de alarma", "Raggio di allarme", "Alarmradius", "Larmradie"};

// The slider runs from 0 to BarMax, and radii run from MinRadius to MinRadius + RadiusSpan, which
// is 10 m to 10000 m.
constexpr int BarMax = 500;
constexpr double MinRadius = 10, RadiusSpan = 9990;
// Panel heights with and without the alarm strips.
constexpr int HeightAlarm = 130, HeightQuiet = 95;

}  // namespace

// The quarter-cosine curve gives fine steps at the small end and coarse ones near the top.
// Position 0 gives 10 m, 500 gives 10 + 9990 = 10000 m, and 250 gives 10 + 9990 * (1 - cos 45°) ≈
// 2936 m.
double TFrameAnchorGuard::RawRadiusFromBar(int Position) {
  return MinRadius + RadiusSpan * (1 - std::cos(std::numbers::pi / 2 * Position / BarMax));
}

// Rounds to a step that grows with the radius, so the label shows round numbers. For example, 2936
// m falls in 1000..5000, where the step is 50; 2936 / 50 = 58.7 rounds to 59, giving 2950 m. Radii
// of 10000 m and more keep a step of 1.
double TFrameAnchorGuard::SnapRadius(double R) {
  double Step = 1;
  if (R < 50) Step = 2;
  else if (R < 100) Step = 5;
  else if (R < 500) Step = 10;
  else if (R < 1000) Step = 25;
  else if (R < 5000) Step = 50;
  else if (R < 10000) Step = 100;
  return Step * RoundSingle(static_cast<float>(R / Step));
}

// Inverts RawRadiusFromBar before snapping. The clamp keeps acos inside its domain: a radius under
// 10 m maps to 0, and 10000 m gives Cos 0, acos π/2 and position 500.
int TFrameAnchorGuard::BarFromRadius(double Radius) {
  const double Cos = std::clamp(1 - (Radius - MinRadius) / RadiusSpan, -1.0, 1.0);
  return RoundSingle(static_cast<float>(std::acos(Cos) * BarMax / (std::numbers::pi / 2)));
}

TFrameAnchorGuard::TFrameAnchorGuard(QWidget* DockablePanel, THarvex4NavEnv* Env) : TFrameScaled(DockablePanel), FEnv(Env) {
  setObjectName(QStringLiteral("FrameAnchorGuard"));
  Alarm = std::make_unique<TNavAlarmStrips>(this);
  auto* Contents = new QWidget(this);
  auto* Grid = new QGridLayout(Contents);
  Grid->setContentsMargins(8, 4, 8, 4);
  LabelRadius = new QLabel(Contents);
  LabelRadiusValue = new QLabel(Contents);
  LabelRadiusValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TrackBarRadius = new TTrackBarEx(Qt::Horizontal, Contents);
  TrackBarRadius->setRange(0, BarMax);
  TrackBarRadius->setTickInterval(20);
  TrackBarRadius->setTickPosition(QSlider::TicksBelow);
  LabelDistance = new QLabel(Contents);
  LabelDistanceValue = new QLabel(Contents);
  LabelAlarmSuppress = new QLabel(Contents);
  CheckBoxAlarmSuppress = new TCheckBoxEx(Contents);
  // Suppression can only be ticked once the guard has entered the alarm state, and ToIdle locks it
  // again.
  CheckBoxAlarmSuppress->setEnabled(false);
  LabelAlarmSuppress->setEnabled(false);
  Grid->addWidget(LabelRadius, 0, 0);
  Grid->addWidget(LabelRadiusValue, 0, 1, 1, 3);
  Grid->addWidget(TrackBarRadius, 1, 0, 1, 4);
  Grid->addWidget(LabelDistance, 2, 0);
  Grid->addWidget(LabelDistanceValue, 2, 1);
  Grid->addWidget(CheckBoxAlarmSuppress, 2, 2, Qt::AlignRight);
  Grid->addWidget(LabelAlarmSuppress, 2, 3);
  Grid->setColumnStretch(1, 1);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  Column->addWidget(Alarm->Top());
  Column->addWidget(Contents, 1);
  Column->addWidget(Alarm->Bottom());
  TimerGuard = new QTimer(this);
  TimerGuard->setInterval(1000);
  // Each tick runs one guard step, and the timer runs only between SetActive(true) and
  // SetActive(false).
  connect(TimerGuard, &QTimer::timeout, this, [this] { TimerGuardTimer(); });
  // Moves from the program run the handler as well: SetRadius relies on it to snap.
  connect(TrackBarRadius, &QSlider::valueChanged, this, [this] { TrackBarRadiusChange(); });
  ConnectLabelClick(LabelAlarmSuppress, [this] { LabelAlarmSuppressClick(); });
  PlaceInDockablePanel(DockablePanel, this);
  SetLanguageTexts();
  UpdateUnits();
  LabelDistanceValue->setText(QStringLiteral("--- ") + UnitToStr(FDistanceUnit));
  setFixedHeight(std::max(HeightQuiet, minimumSizeHint().height()));
}

TFrameAnchorGuard::~TFrameAnchorGuard() = default;

void TFrameAnchorGuard::SetActive(bool Active) {
  if (Active) TimerGuard->start();
  else TimerGuard->stop();
}

bool TFrameAnchorGuard::IsActive() const { return TimerGuard->isActive(); }

void TFrameAnchorGuard::SetRadius(double Radius) {
  if (Radius == FRadius) return;
  FRadius = Radius;
  TrackBarRadius->setValue(BarFromRadius(Radius));
  UpdateRadiusLabel();
}

void TFrameAnchorGuard::SetLanguageTexts() {
  Alarm->SetLanguageTexts();
  LabelAlarmSuppress->setText(LangStr(NavPanelTexts::SuppressAlarm));
  LabelRadius->setText(LangStr(TextRadius));
  LabelDistance->setText(LangStr(NavPanelTexts::Distance) + u':');
}

void TFrameAnchorGuard::UpdateUnits() {
  // Distances are always shown in metres, and the radius label is rebuilt to match.
  FDistanceUnit = UnitMetre;
  UpdateRadiusLabel();
}

QString TFrameAnchorGuard::DistanceText(double Metres) const {
  return NavFixedText(UnitConvert(Metres, UnitMetre, FDistanceUnit), 0) + u' ' + UnitToStr(FDistanceUnit);
}

void TFrameAnchorGuard::UpdateRadiusLabel() { LabelRadiusValue->setText(DistanceText(FRadius)); }

void TFrameAnchorGuard::TrackBarRadiusChange() {
  // The slider position is the source, not the previous FRadius. Every move, by hand or through
  // SetRadius, therefore ends in a snapped radius that the owner is told about.
  FRadius = SnapRadius(RawRadiusFromBar(TrackBarRadius->value()));
  UpdateRadiusLabel();
  if (OnRadiusChange) OnRadiusChange(*this);
}

void TFrameAnchorGuard::ToIdle() {
  // Returns to the quiet state. Suppression is unticked and locked so the next alarm starts
  // unsuppressed, and the blink restarts from its first phase.
  FState = AnchorIdle;
  CheckBoxAlarmSuppress->setChecked(false);
  CheckBoxAlarmSuppress->setEnabled(false);
  LabelAlarmSuppress->setEnabled(false);
  FBlink = false;
}

void TFrameAnchorGuard::TimerGuardTimer() {
  // Without a position the boat may be anywhere: the watch cannot say it is inside, so it alarms
  // as if outside until the position returns.
  bool Known = false;
  double D = 0;
  if (Boat && Boat->IsPositionValid()) {
    // Computes the anchor-to-boat offset in metres east and north. No offset, or a length that is
    // not finite, leaves Known false.
    if (const auto Offset = GeoWGS84ToHor2(AnchorPosition, Boat->GetCurrentPosition())) {
      D = Coord2DDblLength({Offset->East, Offset->North});
      Known = std::isfinite(D);
    }
  }
  LabelDistanceValue->setText(Known ? DistanceText(D) : QStringLiteral("--- ") + UnitToStr(FDistanceUnit));
  // A boat exactly on the circle is neither Outside nor Inside, so it keeps its state. With a 50 m
  // radius, 50 m neither raises nor clears the alarm, 50.1 m raises it and 49.9 m clears it.
  const bool Outside = !Known || D > FRadius;
  const bool Inside = Known && D < FRadius;
  // Idle turns into alarm when outside, alarm and suppressed swap with the check box, and both
  // return to idle when inside. The inside check runs after the suppression check, so inside wins
  // on the same tick.
  switch (FState) {
    case AnchorIdle:
      if (Outside) {
        FState = AnchorAlarm;
        CheckBoxAlarmSuppress->setEnabled(true);
        LabelAlarmSuppress->setEnabled(true);
      }
      break;
    case AnchorAlarm:
      if (CheckBoxAlarmSuppress->isChecked()) {
        FState = AnchorSuppressed;
        FBlink = false;
      }
      if (Inside) ToIdle();
      break;
    case AnchorSuppressed:
      if (!CheckBoxAlarmSuppress->isChecked()) FState = AnchorAlarm;
      if (Inside) ToIdle();
      break;
    default:
      break;
  }
  // The strips and the sound follow the state after the step, so the tick that enters the alarm
  // already sounds.
  Alarm->SetVisible(FState == AnchorAlarm);
  int Height = HeightQuiet;
  if (FState == AnchorAlarm) {
    if (AlarmSound) AlarmSound->Play();
    // Paint receives the phase from before the flip, so successive alarm ticks alternate false,
    // true, false, starting from ToIdle's reset.
    const bool WasSet = FBlink;
    FBlink = !FBlink;
    Alarm->Paint(WasSet);
    Height = HeightAlarm;
  }
  setFixedHeight(std::max(Height, minimumSizeHint().height()));
}

void TFrameAnchorGuard::LabelAlarmSuppressClick() {
  // A click on the label toggles the box, but only while the guard has it enabled.
  if (CheckBoxAlarmSuppress->isEnabled()) CheckBoxAlarmSuppress->setChecked(!CheckBoxAlarmSuppress->isChecked());
}
