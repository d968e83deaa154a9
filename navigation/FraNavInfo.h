#pragma once
// The navigation values panel: the GPS status block (position, SOG, DOG, COG, fix, satellites,
// HDOP) and the wind block (laylines with the tack angles, true or relative wind), each
// collapsible, from the boat of the navigation environment; the user sets the distance over
// ground, the tacks and the wind here. Lives in the main window's dock panel; UI thread.
// The texts are pure functions of the boat's values so that they can be checked alone.

#include <core/KvFrameScaled.h>
#include <kvlib/geo/KvGeoTypes.h>
#include <kvlib/routes/KvNavRoute.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QDockWidget;
class QLabel;
class QToolButton;
class QWidget;
class TCheckBoxEx;
class THarvex4NavEnv;
class TPaintBoxEx;
class TSatelliteStrip;
struct TFormatSettings;

struct TGPSStatusValues {
  int32_t FixKind = 0;
  std::optional<TGeoPoint> Position;  // radians
  std::optional<double> COG, SOG;     // radians, m/s; a receiver at low speed may give no COG
  double DOG = 0;                     // metres
  std::optional<int32_t> InUse, InView;
  std::optional<double> HDOP;
  int32_t PositionFormat = 2, LargeUnit = 0, SmallUnit = 0, SpeedUnit = 0;
};

struct TGPSStatusTexts {
  QString Lat, Lon, COG, COGUnit, SOG, SOGUnit, DOG, DOGUnit, InUse, InView, HDOP;
  bool PositionBlack = false;  // red without a fix
  bool COGAvailable = false, SOGAvailable = false;
};

// Numbers in the user's locale (Local).
TGPSStatusTexts GPSStatusTexts(const TGPSStatusValues& V, const TFormatSettings& Local);
TGPSStatusTexts GPSStatusTexts(const TGPSStatusValues& V);

struct TWindValues {
  bool WindAbs = false;
  std::optional<double> LaylinePort, LaylineStarboard;  // bearings, radians
  double TackPort = 0, TackStarboard = 0;               // angles, radians
  std::optional<TNavVector> WindTrue, WindRelative;     // the boat's: where the air goes TO
  double HeadingTrue = 0;
  int32_t SpeedUnit = 0;
};

struct TWindTexts {
  QString Port, PortTack, Starboard, StarboardTack, Wind, WindUnit, WindFrom;
  bool WindAvailable = false;
  bool FromTypeEnabled = false;  // true wind known
  // The true wind is shown: chosen, and known or no wind known at all (else the apparent one).
  bool ShowsAbs = false;
  bool UseAbsColor = false;
};

// Numbers always with "." (the fixed program format). The from-direction of the relative wind is
// off the bow, -180..180.
TWindTexts WindTexts(const TWindValues& V);

class TFrameNavGPSStatus : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameNavGPSStatus(QWidget* Parent, THarvex4NavEnv& Env);

  void RefreshValues();
  void RefreshStates();
  void UpdateUnits();
  void UpdateColors();
  void SetGPSStatusVisible(bool Visible);
  bool GPSStatusVisible() const { return FVisible; }
  int FixImage() const { return FFixImage; }
  // The precision on a line of its own under the counts: the panel is too narrow for both.
  bool SatelliteStripHasTwoLines() const;
  void ButtonDOGClick();

  bool VectorColors = true;
  std::function<void()> OnLayoutChanged, OnValueChanged;
  // The distance editor; EditNavValues unless replaced (tests).
  std::function<bool(const QString&, float&, float&, float&, int32_t, int32_t, uint8_t)> EditValues;

  QWidget *PanelGPSStatusHeader = nullptr, *PanelGPSStatus = nullptr;
  QToolButton *ButtonGPSStatusUp = nullptr, *ButtonGPSStatusDown = nullptr, *ButtonDOG = nullptr;
  QLabel *LabelPOSLat = nullptr, *LabelPOSLong = nullptr;
  QWidget *PanelSOG = nullptr, *PanelDOG = nullptr, *PanelCOG = nullptr;
  QLabel *LabelSOGValue = nullptr, *LabelSOGUnit = nullptr, *LabelSOG = nullptr, *LabelDOGValue = nullptr,
         *LabelDOGUnit = nullptr, *LabelCOGValue = nullptr, *LabelCOGUnit = nullptr, *LabelCOG = nullptr;
  TPaintBoxEx* ImageStatusGPSFix = nullptr;
  TSatelliteStrip* SatStrip = nullptr;
  QLabel *LabelSatStatus = nullptr, *LabelSatStatusInUseValue = nullptr, *LabelSatStatusInUse = nullptr,
         *LabelSatStatusInViewValue = nullptr, *LabelSatStatusInView = nullptr, *LabelSatStatusHDOP = nullptr,
         *LabelSatStatusHDOPUnit = nullptr;

 private:
  void Layout();
  // The frame's height for its visible blocks, handed to the host.
  void FitHeight();

  THarvex4NavEnv& FEnv;
  bool FVisible = true;
  int FFixImage = 0;
  int32_t FLargeUnit = 0, FSmallUnit = 0, FSpeedUnit = 0;
  QList<QWidget*> FStrips;
};

class TFrameNavWind : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameNavWind(QWidget* Parent, THarvex4NavEnv& Env);

  void RefreshValues();
  void UpdateUnits();
  void UpdateColors();
  void SetWindVisible(bool Visible);
  bool WindVisible() const { return FVisible; }
  void SetWindAbs(bool Value);
  bool WindAbs() const { return FWindAbs; }
  void ButtonPORTValueClick();
  void ButtonSTBDValueClick();
  void ButtonWINDClick();

  bool VectorColors = true;
  std::function<void()> OnLayoutChanged, OnValueChanged;
  std::function<bool(const QString&, float&, float&, float&, int32_t, int32_t, uint8_t)> EditValues;
  std::function<bool(const QString&, float&, float&, int32_t, int32_t&)> EditWind;

  QWidget *PanelWindStatusHeader = nullptr, *PanelWindStatus = nullptr;
  QToolButton *ButtonWindUp = nullptr, *ButtonWindDown = nullptr;
  QWidget *PanelPORT = nullptr, *PanelWind = nullptr, *PanelSTBD = nullptr;
  QLabel *LabelPORTValue = nullptr, *LabelPORTUnit = nullptr, *LabelPORT = nullptr;
  QLabel *LabelSTBDValue = nullptr, *LabelSTBDUnit = nullptr, *LabelSTBD = nullptr;
  QLabel *LabelWINDValue = nullptr, *LabelWINDUnit = nullptr, *LabelWINDFromValue = nullptr,
         *LabelWINDFromUnit = nullptr;
  QToolButton *ButtonPORTValue = nullptr, *ButtonSTBDValue = nullptr, *ButtonWIND = nullptr,
              *ButtonWINDFromType = nullptr;

 private:
  void Layout();
  void EditTack(bool Port);

  THarvex4NavEnv& FEnv;
  bool FVisible = false;
  bool FWindAbs = false;
  // The wind shown is the true one (WindTexts' ShowsAbs of the last refresh).
  bool FShownAbs = false;
  int32_t FLargeUnit = 0, FSpeedUnit = 0;
};

class TFrameNavCurrent : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameNavCurrent(QDockWidget* DockablePanel, THarvex4NavEnv& Env);
  ~TFrameNavCurrent() override;

  void RefreshValues();
  void RefreshStates();
  void SetLanguageTexts();
  void UpdateColors();
  void UpdateUnits();
  void Layout();

  std::function<void(QObject* Sender)> OnChange;

  TFrameNavGPSStatus* GPSStatus = nullptr;
  TFrameNavWind* Wind = nullptr;
  QWidget *PanelDetail1 = nullptr, *PanelDetail2 = nullptr, *PanelDetail3 = nullptr, *PanelDetail4Header = nullptr;
  TCheckBoxEx *CheckBoxWAKE = nullptr, *CheckBoxSTREAM = nullptr, *CheckBoxVectorColors = nullptr;
  QLabel* LabelVectorColors = nullptr;

 private:
  static void NightScreenChanged(void* Data, class INightScreen* Sender, int32_t Event);

  THarvex4NavEnv& FEnv;
  QDockWidget* FDockablePanel = nullptr;
};
