/*
 * Keeps the proximity list and its alarm in step with the boat. CheckProximity has the waypoint
 * manager write the waypoints near the boat's position into FList, shows or hides the parent panel
 * by their count, and has the model read the rows again. UpdateAlarm then decides from the row
 * count, the panel's own hidden flag and the suppress box whether the strips and the two-second
 * timer run. Each timer tick flips FBlink, plays AlarmSound when one is set and repaints the
 * strips. Waypoint changes reach the frame through a listener added here and removed in the
 * destructor.
 */
#include "FraProximityAlarm.h"

#include "NavPanelParts.h"
#include "ProximityListModel.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/LanguageStrings.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/sound/KvSound.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

TFrameProximityAlarm::TFrameProximityAlarm(QWidget* DockablePanel, THarvex4NavEnv* Env)
    : TFrameScaled(DockablePanel), FEnv(Env), FList(WaypointListCreate(0)) {
  setObjectName(QStringLiteral("FrameProximityAlarm"));
  Alarm = std::make_unique<TNavAlarmStrips>(this);
  Model = new TProximityListModel(FList.get(), this);
  Model->SetBoat(Env->Boat.get());
  ListView = new QTreeView(this);
  ListView->setRootIsDecorated(false);
  ListView->setAlternatingRowColors(true);
  ListView->setUniformRowHeights(true);
  ListView->setModel(Model);
  // The sort indicator is set before sorting is enabled, so the first sort already puts the
  // nearest waypoint on top.
  ListView->header()->setSortIndicator(TProximityListModel::ColumnDistance, Qt::AscendingOrder);
  ListView->setSortingEnabled(true);
  ListView->header()->setSortIndicatorShown(true);
  ListView->header()->setStretchLastSection(false);
  ListView->setColumnWidth(0, 155);
  ListView->setColumnWidth(1, 75);
  ListView->setColumnWidth(2, 75);
  auto* Status = new QWidget(this);
  auto* Row = new QHBoxLayout(Status);
  Row->setContentsMargins(6, 2, 6, 2);
  CheckBoxAlarmSuppress = new TCheckBoxEx(Status);
  LabelAlarmSuppress = new QLabel(Status);
  // Both stay disabled until UpdateAlarm finds rows to show.
  CheckBoxAlarmSuppress->setEnabled(false);
  LabelAlarmSuppress->setEnabled(false);
  Row->addWidget(CheckBoxAlarmSuppress);
  Row->addWidget(LabelAlarmSuppress, 1);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  Column->addWidget(Alarm->Top());
  Column->addWidget(ListView, 1);
  Column->addWidget(Status);
  Column->addWidget(Alarm->Bottom());
  TimerAlarm = new QTimer(this);
  TimerAlarm->setInterval(2000);
  connect(TimerAlarm, &QTimer::timeout, this, [this] { TimerAlarmTimer(); });
  CheckBoxAlarmSuppress->OnClick = [this] { CheckBoxAlarmSuppressClick(); };
  ConnectLabelClick(LabelAlarmSuppress, [this] { LabelAlarmSuppressClick(); });
  PlaceInDockablePanel(DockablePanel, this);
  // Without a waypoint manager no listener is added; the destructor tests the same pointer before
  // removing it.
  if (Env->WaypointManager) Env->WaypointManager->AddListener(&WaypointsChanged, this);
  SetLanguageTexts();
  UpdateColors();
  UpdateUnits();
}

TFrameProximityAlarm::~TFrameProximityAlarm() {
  if (FEnv->WaypointManager) FEnv->WaypointManager->RemoveListener(&WaypointsChanged, this);
}

// A deleted waypoint has already left the list: the rows are read again before anything paints.
void TFrameProximityAlarm::WaypointsChanged(void* Data, const TWaypointChange&) {
  auto* Self = static_cast<TFrameProximityAlarm*>(Data);
  Self->Model->Rebuild();
  // UpdateAlarm runs after the rebuild, so a list that just became empty stops the timer and
  // disables the suppress box.
  Self->UpdateAlarm();
}

QWidget* TFrameProximityAlarm::DockablePanel() const {
  return parentWidget() ? parentWidget() : const_cast<TFrameProximityAlarm*>(this);
}

void TFrameProximityAlarm::CheckProximity() {
  INavBoat* Boat = FEnv->Boat.get();
  // The model gets the boat on every check, so it always reads the boat the environment holds now.
  Model->SetBoat(Boat);
  TGeoPoint Position;
  // Without a known position a lookup would use a stale or undefined place: nothing is near then.
  if (Boat && Boat->GetCommunicationState() != 0 && Boat->GetPosition(Position)) {
    // The panel is shown only if the manager put at least one waypoint into FList.
    FEnv->WaypointManager->FindInProximity({Position.Latitude, Position.Longitude, 0}, FList.get());
    DockablePanel()->setVisible(FList->GetCount() > 0);
  } else {
    // Emptied so that the model and UpdateAlarm see no rows.
    FList->Clear();
    DockablePanel()->setVisible(false);
  }
  Model->Rebuild();
  UpdateAlarm();
}

void TFrameProximityAlarm::UpdateAlarm() {
  // isHidden is true only for a panel hidden on its own; a panel that is invisible only because
  // its parent is hidden still counts as shown.
  const bool Shown = FList->GetCount() > 0 && !DockablePanel()->isHidden();
  const bool On = Shown && !CheckBoxAlarmSuppress->isChecked();
  // Strips and timer switch only when the wanted state differs from the timer's, so repeated
  // checks do not restart the two-second period.
  if (On != TimerAlarm->isActive()) {
    Alarm->SetVisible(On);
    if (On) TimerAlarm->start();
    else TimerAlarm->stop();
  }
  CheckBoxAlarmSuppress->setEnabled(Shown);
  // The check is cleared once nothing is shown, so the next proximity alarm is not muted by an
  // earlier suppression.
  if (!Shown) CheckBoxAlarmSuppress->setChecked(false);
  LabelAlarmSuppress->setEnabled(Shown);
}

void TFrameProximityAlarm::SetLanguageTexts() {
  Alarm->SetLanguageTexts();
  LabelAlarmSuppress->setText(LangStr(NavPanelTexts::SuppressAlarm));
  // All header captions are reported as changed, so the view fetches them again in the new
  // language.
  Model->headerDataChanged(Qt::Horizontal, 0, TProximityListModel::ColumnCount - 1);
}

void TFrameProximityAlarm::UpdateColors() {
  Alarm->Paint(!FBlink);
  QPalette Palette = ListView->palette();
  Palette.setColor(QPalette::AlternateBase, TColorToQColor(AlternateRowColor()));
  ListView->setPalette(Palette);
}

void TFrameProximityAlarm::UpdateUnits() { Model->SetDistanceUnit(FEnv->DistanceSmallUnit); }

void TFrameProximityAlarm::CheckBoxAlarmSuppressClick() { UpdateAlarm(); }

void TFrameProximityAlarm::LabelAlarmSuppressClick() {
  // A click on the label of a disabled box does nothing, just as a click on the box itself would.
  if (!CheckBoxAlarmSuppress->isEnabled()) return;
  CheckBoxAlarmSuppress->setChecked(!CheckBoxAlarmSuppress->isChecked());
  UpdateAlarm();
}

void TFrameProximityAlarm::TimerAlarmTimer() {
  FBlink = !FBlink;
  if (AlarmSound) AlarmSound->Play();
  // UpdateColors paints with the same negated phase, so both draw the strips in the same state.
  Alarm->Paint(!FBlink);
}
