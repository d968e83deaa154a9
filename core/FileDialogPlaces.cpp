/*
 * Decides where file and folder dialogs may start, and whether a folder can be used, by asking the
 * file system with a time limit instead of on the UI thread without one. LookWithin is the single
 * place that asks: it hands the path to LookAtVolumes with a limit and turns the reply into a
 * TFolderAnswer. LookAtFolder, FileDialogFolder and FolderRefusal each make one look within
 * FolderWait, while NearestFolder spreads one FolderWait over every step up the tree.
 * KeepQtSettingsPrivate and ForgetFileDialogFolders act on Qt's own per-user settings; the first
 * must run before any QSettings is created so that the second edits the program's copy.
 */
#include "FileDialogPlaces.h"

#include "LanguageStrings.h"

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvVolumes.h>

#include <QDir>
#include <QSettings>

namespace {

// As long as the folder dialog waits for a drive.
constexpr std::chrono::milliseconds FolderWait(2000);

// FolderNoAnswerText fills %1 with the folder in native separators and %2 with the wait in whole
// seconds; LangStr picks the entry of the current language.
constexpr TLanguageStrings TextFolderNoAnswer = {
    "The folder \"%1\" did not answer within %2 seconds.\n\nIt may lie on a drive or network share that is switched "
    "off or out of reach. Choose another folder, or try again once it answers.",
    "De map \"%1\" antwoordde niet binnen %2 seconden.\n\nMisschien staat ze op een schijf of netwerkshare die uit "
    "staat of niet bereikbaar is. Kies een andere map, of probeer het opnieuw zodra ze antwoordt.",
    "Der Ordner \"%1\" hat nicht innerhalb von %2 Sekunden geantwortet.\n\nEr liegt vielleicht auf einem Laufwerk "
    "oder einer Netzwerkfreigabe, das bzw. die ausgeschaltet oder nicht erreichbar ist. Wählen Sie einen anderen "
    "Ordner, oder versuchen Sie es erneut, sobald er antwortet.",
    "Le dossier « %1 » n'a pas répondu en %2 secondes.\n\nIl se trouve peut-être sur un disque ou un partage réseau "
    "éteint ou hors de portée. Choisissez un autre dossier, ou réessayez dès qu'il répond.",
    "La carpeta \"%1\" no respondió en %2 segundos.\n\nPuede que esté en una unidad o un recurso compartido de red "
    "apagado o fuera de alcance. Elija otra carpeta, o vuelva a intentarlo cuando responda.",
    "La cartella \"%1\" non ha risposto entro %2 secondi.\n\nPotrebbe trovarsi su un'unità o una condivisione di "
    "rete spenta o non raggiungibile. Scegliere un'altra cartella, oppure riprovare quando risponde.",
    "Mappen \"%1\" svarede ikke inden for %2 sekunder.\n\nDen ligger måske på et drev eller et netværksshare, der er "
    "slukket eller uden for rækkevidde. Vælg en anden mappe, eller prøv igen, når den svarer.",
    "Mappen \"%1\" svarade inte inom %2 sekunder.\n\nDen kanske ligger på en enhet eller en nätverksresurs som är "
    "avstängd eller utom räckhåll. Välj en annan mapp, eller försök igen när den svarar."};

// An empty path is answered NoFolder without any look, and a used-up limit is answered NoAnswer
// without any look; NearestFolder relies on the latter to stop once its shared deadline has
// passed.
TFolderAnswer LookWithin(const QString& Folder, std::chrono::milliseconds Limit) {
  if (Folder.isEmpty()) return TFolderAnswer::NoFolder;
  if (Limit <= std::chrono::milliseconds::zero()) return TFolderAnswer::NoAnswer;
  // One path and one name are asked, so the first entry is the whole reply; Has[0] tells whether
  // "." was found inside Folder, and an empty Has is taken as no folder.
  const std::vector<TVolumeLook> Looks = LookAtVolumes({Folder}, {QStringLiteral(".")}, Limit);
  if (!Looks[0].Answered) return TFolderAnswer::NoAnswer;
  return !Looks[0].Has.empty() && Looks[0].Has[0] ? TFolderAnswer::Folder : TFolderAnswer::NoFolder;
}

}  // namespace

// Both formats get the same folder, so whichever one QSettings picks for the user scope ends in
// "<settings folder>/qt"; setPath only affects QSettings objects created afterwards.
void KeepQtSettingsPrivate() {
  const QString Folder = KvSettingsFolder() + QStringLiteral("/qt");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folder);
}

void ForgetFileDialogFolders() {
  // "QtProject" is the organization under which Qt's own dialogs keep their settings, and it now
  // lies in the folder set by KeepQtSettingsPrivate.
  QSettings Qt(QSettings::UserScope, QStringLiteral("QtProject"));
  // Without its group the dialog restores nothing, neither the folder kept here nor the one it
  // remembers in the process.
  Qt.remove(QStringLiteral("FileDialog"));
  Qt.remove(QStringLiteral("Qt/filedialog"));
  // Writes the removals out before returning, so a dialog opened next, or a later start, reads the
  // emptied groups.
  Qt.sync();
}

// The same constant that every look in this file uses, so callers can tell the user the limit they
// waited for.
std::chrono::milliseconds FileDialogWait() { return FolderWait; }

TFolderAnswer LookAtFolder(const QString& Folder) { return LookWithin(Folder, FolderWait); }

// A relative path gives an empty string, not nullopt. Example: for "/mnt/share/a/b" with b
// missing, the first look answers NoFolder and "/mnt/share/a" is looked at next with what is left
// of the 2000 ms; if it is a folder it is returned. If the share hangs, nullopt is returned.
std::optional<QString> NearestFolder(const QString& Folder) {
  if (!QDir::isAbsolutePath(Folder)) return QString();
  const auto Deadline = std::chrono::steady_clock::now() + FolderWait;
  QString Path = QDir::cleanPath(Folder);
  // Each step up is asked on a thread as well: the share may stop answering between two looks.
  for (;;) {
    // Recomputed on every step; once it reaches zero or less, LookWithin answers NoAnswer and the
    // search ends with nullopt.
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    switch (LookWithin(Path, Left)) {
      case TFolderAnswer::Folder:
        return Path;
      case TFolderAnswer::NoAnswer:
        return std::nullopt;
      case TFolderAnswer::NoFolder:
        break;
    }
    // cleanPath collapses the "..", so "/a/b" becomes "/a"; at "/" it stays "/", which ends the
    // loop.
    const QString Up = QDir::cleanPath(Path + QStringLiteral("/.."));
    if (Up == Path) return Path;  // the root, which is a folder whatever its file system said
    Path = Up;
  }
}

// Fallback is never looked at, only Wanted; an empty or relative Wanted goes straight to the
// fallback without touching the file system.
QString FileDialogFolder(const QString& Wanted, const QString& Fallback) {
  const QString Otherwise = Fallback.isEmpty() ? QDir::homePath() : Fallback;
  if (Wanted.isEmpty() || !QDir::isAbsolutePath(Wanted)) return Otherwise;
  return LookAtFolder(Wanted) == TFolderAnswer::Folder ? Wanted : Otherwise;
}

QString FolderNoAnswerText(const QString& Folder) {
  // Integer division: 2000 ms gives "2"; a limit that is not a whole number of seconds would be
  // shown rounded down.
  return LangStr(TextFolderNoAnswer).arg(QDir::toNativeSeparators(Folder)).arg(FolderWait.count() / 1000);
}

QString FolderRefusal(const QString& Folder, const QString& Missing) {
  // Folder gives the empty string callers take as "may write"; NoFolder falls through to the
  // caller's own Missing text.
  switch (LookAtFolder(Folder)) {
    case TFolderAnswer::Folder:
      return {};
    case TFolderAnswer::NoAnswer:
      return FolderNoAnswerText(Folder);
    case TFolderAnswer::NoFolder:
      break;
  }
  return Missing;
}
