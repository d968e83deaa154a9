#pragma once
// The button row of the exchange wizards under their pages: Help (and F1) at the left, Previous,
// Next (the default button) and Close at the right, each at least 100 pixels wide; Close rejects
// the wizard. The wizard connects Previous and Next itself. UI thread.

#include <array>

class QDialog;
class QPushButton;
class QWidget;

struct TWizardButtons {
  QPushButton* Help = nullptr;
  QPushButton* Prev = nullptr;
  QPushButton* Next = nullptr;
  QPushButton* Close = nullptr;

  std::array<QPushButton*, 4> All() const { return {Help, Prev, Next, Close}; }
};

// Lays Form out: Contents (its pages) above the row. Help opens the help page HelpContext.
TWizardButtons CreateWizardButtons(QDialog* Form, QWidget* Contents, int HelpContext);
