#pragma once
// "Print route": the printer (or a PDF file in the export folder), the paper orientation and the
// columns of a printed route overview. Remembers the orientation and, per column, whether it is
// printed. Opened by ExecuteRoutePrintDialog. UI thread.

#include "RouteColumnList.h"

#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QPrinter;
class QRadioButton;

struct TRoutePrintChoice {
  int Orientation = 1;  // 0 portrait, 1 landscape
  std::vector<int> Columns;
  bool ToPdf = false;  // else on Printer's printer
};

class TFormRoutePrint : public TFormRouteColumns {
  Q_OBJECT
 public:
  // Printer: the printer chosen in the combo and changed by "Properties...".
  TFormRoutePrint(const TFrameRoutes& Frame, QPrinter& Printer);

  QComboBox* ComboBoxPrinters() const { return FComboBoxPrinters; }
  QCheckBox* CheckBoxPdf() const { return FCheckBoxPdf; }
  QPushButton* ButtonPreferences() const { return FButtonPreferences; }
  QRadioButton* RadioButtonPortrait() const { return FPortrait; }
  QRadioButton* RadioButtonLandscape() const { return FLandscape; }
  // The choice; the flags and the orientation written.
  TRoutePrintChoice Apply() const;

  void done(int Result) override;  // OK on a printer only when one is installed

 private:
  void UpdateControls();

  QPrinter& FPrinter;
  QComboBox* FComboBoxPrinters = nullptr;
  QCheckBox* FCheckBoxPdf = nullptr;
  QPushButton* FButtonPreferences = nullptr;
  QRadioButton* FPortrait = nullptr;
  QRadioButton* FLandscape = nullptr;
};

// True when closed with OK; Printer then prints on the chosen printer (or is left for the caller
// to point at a PDF file when Choice.ToPdf).
bool ExecuteRoutePrintDialog(const TFrameRoutes& Frame, QPrinter& Printer, TRoutePrintChoice& Choice);
