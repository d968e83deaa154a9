#pragma once
// The "Regional" dialog: language (switched at once, taken back on Cancel), UTC offset (from the
// system zone or fixed minutes), the units of depth, distances and speed with three presets, and
// the position format. OK hands everything to the navigation environment, which stores it.
// Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class THarvex4NavEnv;
class TNumberEdit;

class TFormSettingsLocale final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormSettingsLocale(THarvex4NavEnv& Env, QWidget* Parent = nullptr);

  // True when the dialog closed with OK; the caller then refreshes what shows units or times.
  static bool Execute(THarvex4NavEnv& Env);

  void ComboBoxLanguageSelect();
  void CheckBoxUTCOffsetSyncClick();
  void ButtonPresetMetricClick();
  void ButtonPresetNauticalClick();
  void ButtonPresetUSClick();

  int32_t PositionFormat() const { return FPositionFormat; }
  int32_t DepthUnit() const { return FDepthUnit; }
  int32_t DistanceLargeUnit() const { return FDistanceLargeUnit; }
  int32_t DistanceSmallUnit() const { return FDistanceSmallUnit; }
  int32_t SpeedUnit() const { return FSpeedUnit; }

  QComboBox *ComboBoxLanguage = nullptr, *ComboBoxSpeed = nullptr, *ComboBoxDistanceLarge = nullptr,
            *ComboBoxDistanceSmall = nullptr, *ComboBoxDepth = nullptr;
  QCheckBox* CheckBoxUTCOffsetSync = nullptr;
  TNumberEdit* EditUTCOffset = nullptr;
  QRadioButton *RadioButtonFormatDegrees = nullptr, *RadioButtonFormatDegreesMinutes = nullptr,
               *RadioButtonFormatDegreesMinutesSeconds = nullptr;
  QPushButton *ButtonPresetMetric = nullptr, *ButtonPresetNautical = nullptr, *ButtonPresetUS = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  void SetLanguageTexts();
  void ShowSelections();
  void SetUnits(int32_t Depth, int32_t Large, int32_t Small, int32_t Speed);

  THarvex4NavEnv& FEnv;
  int32_t FPositionFormat = 0;
  int32_t FDepthUnit = 0, FDistanceLargeUnit = 0, FDistanceSmallUnit = 0, FSpeedUnit = 0;
  int FOriginalLanguage = 0;
  QGroupBox *FGroupGeneral = nullptr, *FGroupUnits = nullptr, *FGroupFormat = nullptr;
  QLabel *FLabelLanguage = nullptr, *FLabelSync = nullptr, *FLabelOffset = nullptr, *FLabelMinutes = nullptr,
         *FLabelSpeed = nullptr, *FLabelLarge = nullptr, *FLabelSmall = nullptr, *FLabelDepth = nullptr;
};
