#pragma once
// The GRIB tool window: for one position, the values of the loaded GRIB forecasts at one time
// ("Parameters") and a meteogram of up to two chosen parameters over a time range ("Meteogram").
// The axes and the range are kept in the settings store ("Desktop\ToolWindowGRIBControl"); the
// axis colours are not. Reads the environment's GRIB manager, never changes it. UI thread.

#include <core/KvFrameScaled.h>

#include <kvlib/base/KvTypes.h>
#include <kvlib/grib/KvGRIB.h>

#include <QString>

#include <cstdint>
#include <functional>

class IGRIBManager;
class INavGRIBMeteogram;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class THarvex4NavEnv;
class TNavGRIBMeteogramControl;

// The texts of a GRIB value as the tool window shows them: Value and, for wind and current, the
// speed in Second. Kind GRIBKind…; Value null when there is none; PeriodSeconds the accumulation
// period of precipitation. "---" for what has no value (also precipitation over no period).
struct TGRIBValueTexts {
  QString Value;
  QString Second;
};
TGRIBValueTexts GRIBValueTexts(int32_t Kind, const TGRIBValue* Value, double PeriodSeconds);

// Settings store names of parameter and value kinds; names compare without regard to case, an
// unknown name gives -1 (none) and 0 (default).
int32_t NameToParameter(const QString& Name);
int32_t NameToValueKind(const QString& Name);
QString ParameterToName(int32_t Parameter);
QString ValueKindToName(int32_t ValueKind);

// The seconds of the 7 time ranges (3 hours to 7 days).
int32_t GRIBRangeSeconds(int32_t Index);

class TFrameGRIBControl final : public TFrameScaled {
  Q_OBJECT
 public:
  // Times shown at the GPS clock's UTC offset as it is whenever they are shown: a change in the
  // locale settings, of daylight saving or of the system's time zone is followed.
  TFrameGRIBControl(QWidget* DockablePanel, THarvex4NavEnv* Env);
  // With a GRIB manager of its own (borrowed; may be null); UTCOffset gives the offset of the time
  // labels in minutes, asked whenever they are shown.
  TFrameGRIBControl(QWidget* DockablePanel, const IGRIBManager* Manager, std::function<int32_t()> UTCOffset);
  ~TFrameGRIBControl() override;

  // Radians.
  void SetPosition(double Lat, double Lon);
  void SetStartTime(TDateTime Time);
  void SetSelectedTime(TDateTime Time);
  // The time under the mouse over the meteogram (0 when none).
  TDateTime GetCursorTime() const;
  bool MouseOverMeteogram() const { return FMouseOverMeteogram; }
  void RebuildParameters();
  void UpdateValues();
  void UpdateColors();
  void SetLanguageTexts();
  void SetTimeRange(int32_t Index);
  // A fixed offset from now on, minutes.
  void SetUTCOffset(int32_t Minutes);

  // Set by the main window: the cursor over the meteogram moved or left it.
  std::function<void()> OnCursorChange;

  INavGRIBMeteogram* Meteogram() const;
  TNavGRIBMeteogramControl* MeteogramControl() const { return FMeteogramControl; }
  QComboBox* ComboBoxAxis(int Axis) const { return FAxis[Axis].Combo; }
  QPushButton* ButtonAxisNext(int Axis) const { return FAxis[Axis].Next; }
  QPushButton* ButtonAxisPrev(int Axis) const { return FAxis[Axis].Prev; }
  QWidget* PaintBoxAxisColor(int Axis) const { return FAxis[Axis].Swatch; }
  QComboBox* ComboBoxRange() const { return FComboBoxRange; }
  QPushButton* ButtonRangeNext() const { return FButtonRangeNext; }
  QPushButton* ButtonRangePrev() const { return FButtonRangePrev; }
  QLabel* LabelPrecipitationValue() const { return FPrecipitation.Value; }
  QLabel* LabelPressureValue() const { return FPressure.Value; }
  QLabel* LabelWindValueSpeed() const { return FWind.Second; }
  QLabel* LabelWindValueAngle() const { return FWind.Value; }
  QLabel* LabelCurrentValueSpeed() const { return FCurrent.Second; }
  QLabel* LabelCurrentValueAngle() const { return FCurrent.Value; }
  QLabel* LabelParameterNoneActive() const { return FLabelParameterNoneActive; }
  QLabel* LabelParameterNoneSelected() const { return FLabelParameterNoneSelected; }
  QWidget* PanelMeteogram() const { return FPanelMeteogram; }
  QLabel* LabelTimeStartValue() const { return FLabelTimeStartValue; }
  QLabel* LabelTimeSelectedValue() const { return FLabelTimeSelectedValue; }

 private:
  struct TAxisControls {
    QPushButton* Prev = nullptr;
    QPushButton* Next = nullptr;
    QComboBox* Combo = nullptr;
    QWidget* Swatch = nullptr;
  };
  struct TValueRow {
    QWidget* Panel = nullptr;
    QLabel* Title = nullptr;
    QLabel* Value = nullptr;
    QLabel* Second = nullptr;
  };

  void CreateControls();
  void ClearAxes();
  void AddAxisItem(int32_t Parameter, int32_t ValueKind);
  void RestoreAxis(int Axis);
  void SetAxis(int Axis, int32_t Parameter, int32_t ValueKind);
  void AxisNext(int Axis, int Step);
  void AxisColorClick(int Axis);
  void UpdateAxisTexts();
  void ShowParameterValue(int32_t Kind, double Lat, double Lon, TValueRow& Row, bool Present, TDateTime Time);
  void ShowTimeValue(QLabel* Label, TDateTime Time) const;
  void MeteogramMouseMove();
  void MeteogramMouseLeave();
  void ApplyColors();

  const IGRIBManager* FGRIBManager = nullptr;
  std::function<int32_t()> FUTCOffsetSource;
  int32_t FUTCOffset = 0;  // as last given to the meteogram
  TNavGRIBMeteogramControl* FMeteogramControl = nullptr;
  bool FMouseOverMeteogram = false;
  int32_t FRangeSeconds = 0;
  bool FHasWind = false;
  bool FHasCurrent = false;
  bool FHasPrecipitation = false;
  bool FHasPressure = false;

  QLabel* FLabelDetail1Header = nullptr;
  QLabel* FLabelDetail2Header = nullptr;
  QWidget* FPanelDetail1Header = nullptr;
  QWidget* FPanelDetail2Header = nullptr;
  QWidget* FPanelDetail1Contents = nullptr;
  QWidget* FPanelDetail2Axis = nullptr;
  QWidget* FPanelDetail2TimeRange = nullptr;
  TValueRow FPrecipitation, FWind, FCurrent, FPressure;
  QLabel* FLabelParameterNoneActive = nullptr;
  QLabel* FLabelParameterNoneSelected = nullptr;
  TAxisControls FAxis[2];
  QWidget* FPanelMeteogram = nullptr;
  QLabel* FLabelTimeStart = nullptr;
  QLabel* FLabelTimeStartValue = nullptr;
  QLabel* FLabelTimeSelected = nullptr;
  QLabel* FLabelTimeSelectedValue = nullptr;
  QComboBox* FComboBoxRange = nullptr;
  QPushButton* FButtonRangePrev = nullptr;
  QPushButton* FButtonRangeNext = nullptr;
};
