#pragma once
// The application object: an exception that escapes an event handler is logged by the engine's
// exception handler and shown to the user, and the program goes on. The file system models of
// every window it hides are taken out of the window (FileSystemModelReaper.h), so that no dialog's
// close waits for a folder listing held by a share that stopped answering, and no file dialog
// starts in a folder it remembers (FileDialogPlaces.h).

#include <QApplication>

#include <exception>

class THarvexApplication final : public QApplication {
  Q_OBJECT
public:
  THarvexApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

  // Logs and shows the exception (the message dialog, an error with OK).
  void HandleException(std::exception_ptr Error);
  // What the last HandleException showed; for tests.
  const QString& LastErrorText() const { return FLastErrorText; }

private:
  QString FLastErrorText;
  bool FShowing = false;
};
