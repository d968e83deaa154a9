#include "HarvexApplication.h"

#include "ExceptionHooks.h"
#include "FileDialogPlaces.h"
#include "FileSystemModelReaper.h"
#include "HandlerBoundary.h"
#include "KvMsgBox.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>

#include <QFileDialog>
#include <QWidget>

namespace {

constexpr const char* ForgetsFolders = "HarvexForgetsFolders";

const TLanguageStrings UnknownError = {"An unknown error occurred.",
                                       "Er is een onbekende fout opgetreden.",
                                       "Ein unbekannter Fehler ist aufgetreten.",
                                       "Une erreur inconnue s'est produite.",
                                       "Se ha producido un error desconocido.",
                                       "Si è verificato un errore sconosciuto.",
                                       "Der opstod en ukendt fejl.",
                                       "Ett okänt fel inträffade."};

QString ErrorText(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return QString::fromUtf8(E.what());
  } catch (...) {
  }
  return LangStr(UnknownError);
}

}  // namespace

THarvexApplication::THarvexApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  KeepQtSettingsPrivate();
  ForgetFileDialogFolders();
}

bool THarvexApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    // Every window that goes, also the dialogs Qt opens itself (the print dialog's "Print to file"
    // browser): the folder listings of its file dialog or completer must not hold its close.
    if (Event->type() == QEvent::Hide && Receiver && Receiver->isWidgetType() &&
        static_cast<QWidget*>(Receiver)->isWindow()) {
      KeepFileSystemModelsOutOf(static_cast<QWidget*>(Receiver));
      // A file dialog writes the folder it showed into Qt's settings as it is destroyed; the next
      // one would go there first, also once it no longer answers.
      if (auto* Files = qobject_cast<QFileDialog*>(Receiver); Files && !Files->property(ForgetsFolders).toBool()) {
        Files->setProperty(ForgetsFolders, true);
        connect(Files, &QObject::destroyed, [] { ForgetFileDialogFolders(); });
      }
    }
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException(std::current_exception());
  }
  return false;
}

void THarvexApplication::HandleException(std::exception_ptr Error) {
  HandleApplicationException();
  FLastErrorText = ErrorText(Error);
  // An error raised while the previous one is on screen is logged, not stacked as a second dialog.
  if (FShowing) return;
  FShowing = true;
  MessageDlg(FLastErrorText, mtError, {mbOK}, 0);
  FShowing = false;
}

void HandleHandlerException(std::exception_ptr Error) {
  auto* App = qobject_cast<THarvexApplication*>(QCoreApplication::instance());
  if (!App) std::rethrow_exception(Error);
  App->HandleException(Error);
}
