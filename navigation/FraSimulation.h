#pragma once
// The simulator's dockable panel: throttle, rudder (with a dead band of 3 steps around the
// centre), automatic route and precision steering, written to the boat's simulator at once; the
// depth, current and wind bars are never shown but still applied, and all eight bar positions are
// stored in the settings. The main window owns it. UI thread only.

#include <core/KvFrameScaled.h>

#include <cstdint>

class INavSimulator;
class QLabel;
class QPushButton;
class TCheckBoxEx;
class THarvex4NavEnv;
class TNumberEdit;
class TTrackBarEx;

class TFrameSimulation : public TFrameScaled {
  Q_OBJECT
 public:
  // Simulator: nullptr for the environment's boat's (others for tests that record the calls).
  TFrameSimulation(QWidget* DockablePanel, THarvex4NavEnv* Env, INavSimulator* Simulator = nullptr);
  ~TFrameSimulation() override;

  // -1 .. 1 from a rudder bar position of Min .. Max (0 within 3 steps of the centre).
  static double RudderFromBar(int Position, int Min, int Max);

  void LoadSettings();
  void UpdateLabels();
  void SetAutoRoute(bool Checked);
  void SetAutoRouteEnabled(bool Enabled);
  void ApplySettings();
  void SetLanguageTexts();
  void UpdateColors();
  void UpdateRudderState();
  void ApplyModes();

  void TrackBarThrottleChange();
  void TrackBarRudderChange();
  void TrackBarDepthChange();
  void CheckBoxAutoRouteClick();
  void CheckBoxPrecisionSteeringClick();

  TTrackBarEx *TrackBarThrottle = nullptr, *TrackBarRudder = nullptr, *TrackBarDepth = nullptr,
              *TrackBarCWD = nullptr, *TrackBarCurrentSpeed = nullptr, *TrackBarCurrentAngle = nullptr,
              *TrackBarWindAbsSpeed = nullptr, *TrackBarWindAbsAngle = nullptr;
  QLabel *LabelThrottle = nullptr, *LabelRudder = nullptr, *LabelDepth = nullptr, *LabelAutoRoute = nullptr,
         *LabelPrecisionSteering = nullptr;
  QLabel *LabelThrottleValue = nullptr, *LabelRudderValue = nullptr, *LabelDepthValue = nullptr,
         *LabelCWDValue = nullptr, *LabelCurrentSpeedValue = nullptr, *LabelCurrentAngleValue = nullptr,
         *LabelWindAbsSpeedValue = nullptr, *LabelWindAbsAngleValue = nullptr;
  TCheckBoxEx *CheckBoxAutoRoute = nullptr, *CheckBoxPrecisionSteering = nullptr;
  TNumberEdit* EditHDGTrue = nullptr;
  QPushButton* ButtonSetHDGTrue = nullptr;
  QWidget *PanelDepth = nullptr, *PanelVectors = nullptr, *PanelDebug = nullptr;

 private:
  void StorePositions();
  void ConfigureSimulator();
  QString SpeedText(double MetresPerSecond) const;

  THarvex4NavEnv* FEnv = nullptr;
  INavSimulator* FSimulator = nullptr;
  int32_t FSpeedUnit = 0;
  int32_t FDepthUnit = 0;
};
