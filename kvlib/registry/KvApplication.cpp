/*
 * Starts the program: it makes the settings folder, takes a single-instance process lock, opens
 * the settings store, writes the installation's data folder into root 0 when it is missing, and
 * settles the language. On the first start the system's language is preselected, offered through
 * ChooseLanguage and then stored; later starts read it back with RegReadLanguage. The lock moves
 * to a process-wide holder only after every step has succeeded, and KvApplicationFinalize releases
 * it.
 */
#include "KvApplication.h"

#include "KvAppRegistry.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProcessLock.h>

#include <QDir>
#include <QLocale>

#include <memory>

namespace {

// The holder that keeps the lock after a successful start; resetting it releases the lock.
std::unique_ptr<TKvProcessLock>& InstanceLock() { return TKvProcessObject<TKvProcessLock>::Holder(); }

// The language to preselect at the first start: the system's, when we have it.
int SystemLanguage() {
  // Takes the language part of the locale name, e.g. "de_DE" gives "de"; an unknown code gives 0,
  // which falls back to 1.
  const QString Name = QLocale::system().name().left(2);
  const int L = StrToLanguage(KvStrView(Name.toStdString()));
  return L ? L : 1;
}

// In the user's runtime folder, which a full disk of the settings does not reach.
QString LockFileName(KvStrView SingleInstanceName) {
  QString Name = KvToQString(SingleInstanceName);
  // Path separators become underscores so that the name is one file name: "a/b" becomes "a_b".
  Name.replace(u'/', u'_').replace(u'\\', u'_');
  if (Name.isEmpty()) Name = QStringLiteral("Harvex");
  return KvProcessLockFileName(Name);
}

}  // namespace

bool InitApplication(int /*ProductNumber*/, const TGUID& /*ProductGUID*/, KvStrView /*RegistryBranch*/,
                     KvStrView SingleInstanceName, uint32_t /*Flags*/, TChooseLanguageCallback ChooseLanguage,
                     TClearIdleCallback ClearIdle, TTerminateCallback /*Terminate*/, void* Data, IKvError*& Error) {
  Error = nullptr;
  QDir().mkpath(KvSettingsFolder());

  auto Lock = std::make_unique<TKvProcessLock>();
  const QString LockFile = LockFileName(SingleInstanceName);
  // Any result other than Locked ends the start; the local lock is destroyed on that return.
  if (const TKvProcessLock::TResult Locked = Lock->TryLock(LockFile); Locked != TKvProcessLock::Locked) {
    if (Locked == TKvProcessLock::HeldByOther) {
      KvSetError(Error, KvLangText({"Harvex is already running.", "Harvex is al gestart.", "Harvex läuft bereits.",
                                    "Harvex est déjà en cours d'exécution.", "Harvex ya se está ejecutando.",
                                    "Harvex è già in esecuzione.", "Harvex kører allerede.", "Harvex körs redan."}));
    } else {
      KvSetError(Error, KvLangText({"Could not lock the settings folder: %2\n\nFile name: %1",
                                    "Kon de map met instellingen niet vergrendelen: %2\n\nBestandsnaam: %1",
                                    "Der Einstellungsordner konnte nicht gesperrt werden: %2\n\nDateiname: %1",
                                    "Impossible de verrouiller le dossier des paramètres : %2\n\nNom du fichier : %1",
                                    "No se pudo bloquear la carpeta de configuración: %2\n\nNombre del archivo: %1",
                                    "Impossibile bloccare la cartella delle impostazioni: %2\n\nNome del file: %1",
                                    "Indstillingsmappen kunne ikke låses: %2\n\nFilnavn: %1",
                                    "Det gick inte att låsa inställningsmappen: %2\n\nFilnamn: %1"})
                            .arg(LockFile, Lock->ErrorString()));
    }
    return false;
  }

  IAppRegistry* Reg = GetAppReg();
  // An open failure shows only through AppRegOpenError, so it is checked right after GetAppReg.
  if (!AppRegOpenError().isEmpty()) {
    KvSetError(Error, AppRegOpenError());
    return false;
  }

  // Installation defaults, as an installer would have written them.
  if (!Reg->ValueExists(0, KvAppFoldersKey, KvAppDataValue)) {
    const QString DataFolder = KvUserDataFolder();
    QDir().mkpath(DataFolder);
    Reg->WriteString(0, KvAppFoldersKey, KvAppDataValue, DataFolder.toStdString(), Error);
    // Error was cleared at entry, so a non-null Error here means the write failed.
    if (Error) return false;
  }

  int Language = RegReadLanguage();
  if (Language == 0) {
    Language = SystemLanguage();
    bool Cancel = false;
    if (ChooseLanguage) ChooseLanguage(Data, Language, Cancel);
    // Returns false with Error still nullptr, which the header defines as the user cancelling.
    if (Cancel || Language < 1 || Language > KvLanguageCount) return false;
    SetCurrentLanguage(Language);
    RegWriteLanguage();
  } else {
    SetCurrentLanguage(Language);
  }
  if (ClearIdle) ClearIdle(Data);

  // Moved into the holder only now, so every earlier return drops the lock.
  InstanceLock() = std::move(Lock);
  return true;
}

void KvApplicationFinalize() { InstanceLock().reset(); }

void RegWriteLanguage() {
  const int Language = GetCurrentLanguage();
  if (Language < 1 || Language > KvLanguageCount) return;
  IKvError* Error = nullptr;
  // A failed write is not reported to the caller.
  GetAppReg()->WriteInteger(1, "", "Language", Language, Error);
}

int RegReadLanguage() {
  // A missing or out-of-range value, e.g. 0 or one above KvLanguageCount, gives 0, so
  // InitApplication asks again.
  const int Stored = GetAppReg()->ReadIntegerDef(1, "", "Language", 0);
  return Stored >= 1 && Stored <= KvLanguageCount ? Stored : 0;
}
