#pragma once
// The Help menu's two small windows: the About box (title, version in four parts, build date,
// the maker's contact details with links) and the keyboard help, a page of shortcuts from the
// manual folder in the user's language. Modal, UI thread.

#include <core/HandlerBoundary.h>
#include <QDialog>
#include <QString>

class QLabel;
class QTextBrowser;
class QUrl;

class TFormAbout final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* Parent = nullptr);

  QLabel *LabelVersion = nullptr, *LabelVersionNumber = nullptr, *LabelVersionDate = nullptr,
         *LabelWebsite = nullptr, *LabelEmail = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

void ShowAboutDialog();

// "dd mmmm yyyy" with the month's name in the current language.
QString BuildDateText(double BuildDate);
// The keyboard help page of the current language (Dutch has its own, every other language the
// English one) in the program's manual folder.
QString KeyboardHelpFile();

class TFormHelpKeyboard final : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  TFormHelpKeyboard(QWidget* Parent, const QString& FileName);
  static void Execute(const QString& FileName);

  // A link named "print" (any case) prints the page; other links are the viewer's.
  void HTMLViewerHotSpotClick(const QUrl& Target);
  // How often the page was printed (the print dialog's result aside); for tests.
  int PrintRequests() const { return FPrintRequests; }

  QTextBrowser* HTMLViewer = nullptr;
  QLabel* LabelInformation = nullptr;

 private:
  int FPrintRequests = 0;
};

// The Help menu's keyboard command: the page of the current language, nothing when it is missing.
void ActionHelpKeyboardExecute();
