#pragma once
// The "Logbook properties" dialog: a logbook's name, information text and automatic entry
// interval (written to the logbook on OK; the caller saves it), and the program-wide wind display
// of logbooks (written at once).

#include <core/KvForms.h>

#include <cstdint>

class INavLogbook;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TFormLogbookEditor : public TFormScaled {
  Q_OBJECT
 public:
  // Speeds shown in the engine's unit SpeedUnit; the modal result (mrOk or mrCancel).
  static int Execute(INavLogbook* Logbook, int32_t SpeedUnit);

  TFormLogbookEditor(INavLogbook* Logbook, int32_t SpeedUnit, QWidget* Parent = nullptr);

  QLineEdit* EditName() const { return FEditName; }
  QPlainTextEdit* EditInfo() const { return FEditInfo; }
  QComboBox* ComboInterval() const { return FComboInterval; }
  QRadioButton* RadioNormal() const { return FRadioNormal; }
  QRadioButton* RadioExact() const { return FRadioExact; }
  QPushButton* ButtonOK() const { return FButtonOK; }
  QPushButton* ButtonCancel() const { return FButtonCancel; }

  void accept() override;

 private:
  INavLogbook* FLogbook;
  QLineEdit* FEditName;
  QPlainTextEdit* FEditInfo;
  QComboBox* FComboInterval;
  QRadioButton *FRadioNormal, *FRadioExact;
  QPushButton *FButtonOK, *FButtonCancel;
};
