#pragma once
// Chart printing: the print dialog (printer, orientation, copies, visible tracks) and the print
// command that renders the main view onto the chosen printer behind a "Please wait" window.
// Besides the system's printers the dialog offers a PDF file, so that a chart can be printed
// without any printer. The printer choice lives in a TPrintSettings the caller keeps; the dialog
// edits a copy and hands it back only on OK. Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <QDialog>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class TFrameViewer;
class TNumberEdit;

struct TPrintSettings {
  // A system printer's name; empty for the PDF file.
  QString PrinterName;
  QString PdfFile;
  int32_t Copies = 1;
  // Paper and margins chosen with "Properties"; invalid: the printer's own.
  QPageLayout PageLayout;
};

// The targets the dialog offers: the system's printers, then the PDF file (the last entry).
QStringList PrintTargets();
// The text of the PDF entry in the current language.
QString PdfTargetName();

class TFormPrint final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  TFormPrint(const TPrintSettings& Settings, const QStringList& Targets, QWidget* Parent = nullptr);

  // Orientation 0 automatic, 1 portrait, 2 landscape; both handed back also on Cancel. True on
  // OK, with Settings then holding the choice; Cancel leaves Settings as they were. Without any
  // target a warning is shown and the result is false.
  static bool Execute(uint8_t& Orientation, bool& PrintTracks, TPrintSettings& Settings,
                      const QStringList& Targets = PrintTargets());

  uint8_t Orientation() const { return FOrientation; }
  const TPrintSettings& Settings() const { return FSettings; }

  void ComboBoxPrintersChange();
  void EditPrinterCopiesExit();

  QComboBox* ComboBoxPrinters = nullptr;
  QLineEdit* EditPdfFile = nullptr;
  QPushButton* ButtonPreferences = nullptr;
  QRadioButton *RadioButtonAutomatic = nullptr, *RadioButtonPortrait = nullptr, *RadioButtonLandscape = nullptr;
  TNumberEdit* EditPrinterCopies = nullptr;
  QCheckBox* CheckBoxTracks = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 protected:
  void done(int Result) override;

 private:
  void ButtonPreferencesClick();
  bool PdfChosen() const;

  TPrintSettings FSettings;
  uint8_t FOrientation = 0;
  int FPdfIndex = -1;
};

// The print command: asks with the print dialog, then prints what View shows. False when the
// dialog was cancelled; an exception while printing passes on after the wait window is closed
// and the cursor restored. Charts whose files did not answer in time are left out of the print,
// which then ends with a warning that names them.
bool PrintChartView(TFrameViewer& View, TPrintSettings& Settings);
// That warning's text, in the user's language, for the charts' names.
QString PrintIncompleteText(const QStringList& Charts);
