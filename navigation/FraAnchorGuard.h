#pragma once
// The anchor alarm's dockable panel: an alarm radius on a non-linear track bar (10 m .. 10 km) and,
// while active, a guard that measures every second how far the boat is from the anchor position
// and raises a blinking, sounding alarm outside the circle, also while the position is unknown.
// The main window owns it, sets Boat, AlarmSound, OnRadiusChange and the anchor position. Radians,
// metres. UI thread only.

#include <core/KvFrameScaled.h>
#include <kvlib/geo/KvGeoTypes.h>

#include <cstdint>
#include <functional>
#include <memory>

class INavBoat;
class ISound;
class QLabel;
class QTimer;
class TCheckBoxEx;
class THarvex4NavEnv;
class TNavAlarmStrips;
class TTrackBarEx;

// Guard states.
constexpr uint8_t AnchorIdle = 0;
constexpr uint8_t AnchorAlarm = 1;
constexpr uint8_t AnchorSuppressed = 2;

class TFrameAnchorGuard : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameAnchorGuard(QWidget* DockablePanel, THarvex4NavEnv* Env);
  ~TFrameAnchorGuard() override;

  // The radius the bar position gives before snapping (metres), and snapped to its step.
  static double RawRadiusFromBar(int Position);
  static double SnapRadius(double Radius);
  static int BarFromRadius(double Radius);

  void SetActive(bool Active);
  bool IsActive() const;
  // Moves the bar to the radius' place; the bar's handler then snaps the radius and reports it.
  void SetRadius(double Radius);
  double Radius() const { return FRadius; }
  uint8_t State() const { return FState; }
  void SetLanguageTexts();
  void UpdateUnits();

  void TrackBarRadiusChange();
  void TimerGuardTimer();
  void LabelAlarmSuppressClick();

  INavBoat* Boat = nullptr;
  ISound* AlarmSound = nullptr;
  std::function<void(TFrameAnchorGuard&)> OnRadiusChange;
  TGeoPoint AnchorPosition;

  TTrackBarEx* TrackBarRadius = nullptr;
  QLabel* LabelRadius = nullptr;
  QLabel* LabelRadiusValue = nullptr;
  QLabel* LabelDistance = nullptr;
  QLabel* LabelDistanceValue = nullptr;
  QLabel* LabelAlarmSuppress = nullptr;
  TCheckBoxEx* CheckBoxAlarmSuppress = nullptr;
  QTimer* TimerGuard = nullptr;
  std::unique_ptr<TNavAlarmStrips> Alarm;

 private:
  QString DistanceText(double Metres) const;
  void UpdateRadiusLabel();
  void ToIdle();

  THarvex4NavEnv* FEnv = nullptr;
  double FRadius = 0;  // until SetRadius gives the stored one
  int32_t FDistanceUnit = 0;
  uint8_t FState = AnchorIdle;
  bool FBlink = false;
};
