#pragma once
// The small editors with which the navigation panels let the user type values: up to three of an
// angle, a speed and a distance; and a wind that is typed or taken from the GRIB files. Values go
// in and out in the program's units (radians, m/s, metres) and are shown in the caller's units.
// Modal, UI thread.

#include <QDialog>

#include <cstdint>

class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QWidget;
class TNumberEdit;

// Flags of EditNavValues.
constexpr uint8_t NavEditAngle = 1;
constexpr uint8_t NavEditSpeed = 2;
constexpr uint8_t NavEditDistance = 4;

class TFormNavEdit : public QDialog {
  Q_OBJECT
 public:
  TFormNavEdit(const QString& Caption, float Angle, float Speed, float Distance, int32_t SpeedUnit,
               int32_t DistanceUnit, uint8_t Flags, QWidget* Parent = nullptr);

  // Re-reads the three edits into the values (as leaving an edit does).
  void ReadEdits();
  float Angle() const { return FAngle; }
  float Speed() const { return FSpeed; }
  float Distance() const { return FDistance; }

  QWidget *PanelAngle = nullptr, *PanelSpeed = nullptr, *PanelDistance = nullptr;
  TNumberEdit *EditAngle = nullptr, *EditSpeed = nullptr, *EditDistance = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  float FAngle, FSpeed, FDistance;
  int32_t FSpeedUnit, FDistanceUnit;
};

class TFormNavEditGRIB : public QDialog {
  Q_OBJECT
 public:
  TFormNavEditGRIB(const QString& Caption, float Angle, float Speed, int32_t SpeedUnit, QWidget* Parent = nullptr);

  // 0 checks "Manual", 1 "GRIB file(s)", any other value neither.
  void SetSource(int32_t Source);
  // 1 with "GRIB file(s)" checked, else 0.
  int32_t Source() const;
  void ReadEdits();
  void UpdateEnabled();
  float Angle() const { return FAngle; }
  float Speed() const { return FSpeed; }

  QRadioButton *RadioButtonManual = nullptr, *RadioButtonGRIB = nullptr;
  TNumberEdit *EditAngle = nullptr, *EditSpeed = nullptr;
  QLabel *LabelAngle = nullptr, *LabelSpeed = nullptr, *LabelAngleUnit = nullptr, *LabelSpeedUnit = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  float FAngle, FSpeed;
  int32_t FSpeedUnit;
};

// True on OK with the three values written (those of hidden rows unchanged); Cancel leaves them.
bool EditNavValues(const QString& Caption, float& Angle, float& Speed, float& Distance, int32_t SpeedUnit,
                   int32_t DistanceUnit, uint8_t Flags);
// True on OK with angle, speed and Source (0 manual, 1 GRIB) written.
bool EditWindSource(const QString& Caption, float& Angle, float& Speed, int32_t SpeedUnit, int32_t& Source);
