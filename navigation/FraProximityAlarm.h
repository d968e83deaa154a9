#pragma once
// The proximity alarm's dockable panel: on every position tick the waypoints whose proximity circle
// holds the boat are looked up; the panel (its parent) is shown only while there are any, lists them
// with distance and radius, blinks its alarm strips and sounds every two seconds until suppressed.
// Without a known position nothing is looked up and the panel hides. The main window owns it and
// sets AlarmSound. UI thread only.

#include <core/KvFrameScaled.h>
#include <kvlib/base/KvObject.h>

#include <memory>

class ISound;
class IWaypointList;
class QLabel;
class QTimer;
class QTreeView;
class TCheckBoxEx;
class THarvex4NavEnv;
class TNavAlarmStrips;
class TProximityListModel;
struct TWaypointChange;

class TFrameProximityAlarm : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameProximityAlarm(QWidget* DockablePanel, THarvex4NavEnv* Env);
  ~TFrameProximityAlarm() override;

  void CheckProximity();
  void UpdateAlarm();
  void SetLanguageTexts();
  void UpdateColors();
  void UpdateUnits();
  // The parent panel, shown while waypoints are near (the frame itself without one).
  QWidget* DockablePanel() const;
  bool IsBlinkSet() const { return FBlink; }

  void CheckBoxAlarmSuppressClick();
  void LabelAlarmSuppressClick();
  void TimerAlarmTimer();

  ISound* AlarmSound = nullptr;
  QTreeView* ListView = nullptr;
  TProximityListModel* Model = nullptr;
  QLabel* LabelAlarmSuppress = nullptr;
  TCheckBoxEx* CheckBoxAlarmSuppress = nullptr;
  QTimer* TimerAlarm = nullptr;
  std::unique_ptr<TNavAlarmStrips> Alarm;

 private:
  static void WaypointsChanged(void* Data, const TWaypointChange& Change);

  THarvex4NavEnv* FEnv = nullptr;
  TKvPtr<IWaypointList> FList;
  bool FBlink = false;
};
