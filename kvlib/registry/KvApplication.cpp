#include "KvApplication.h"

#include "KvAppRegistry.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>

#include <QDir>
#include <QLocale>
#include <QLockFile>

#include <memory>

namespace {

std::unique_ptr<QLockFile>& InstanceLock() {
  static std::unique_ptr<QLockFile> Lock;
  return Lock;
}

// The language to preselect at the first start: the system's, when we have it.
int SystemLanguage() {
  const QString Name = QLocale::system().name().left(2);
  const int L = StrToLanguage(KvStrView(Name.toStdString()));
  return L ? L : 1;
}

QString LockFileName(KvStrView SingleInstanceName) {
  QString Name = KvToQString(SingleInstanceName);
  Name.replace(u'/', u'_').replace(u'\\', u'_');
  if (Name.isEmpty()) Name = QStringLiteral("Harvex");
  return KvSettingsFolder() + u'/' + Name + QStringLiteral(".lock");
}

}  // namespace

bool InitApplication(int /*ProductNumber*/, const TGUID& /*ProductGUID*/, KvStrView /*RegistryBranch*/,
                     KvStrView SingleInstanceName, uint32_t /*Flags*/, TChooseLanguageCallback ChooseLanguage,
                     TClearIdleCallback ClearIdle, TTerminateCallback /*Terminate*/, void* Data, IKvError*& Error) {
  Error = nullptr;
  QDir().mkpath(KvSettingsFolder());

  auto Lock = std::make_unique<QLockFile>(LockFileName(SingleInstanceName));
  Lock->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (!Lock->tryLock(0)) {
    if (Lock->error() == QLockFile::LockFailedError) {
      KvSetError(Error, KvLangText({"Harvex is already running.", "Harvex is al gestart.", "Harvex läuft bereits.",
                                    "Harvex est déjà en cours d'exécution.", "Harvex ya se está ejecutando.",
                                    "Harvex è già in esecuzione.", "Harvex kører allerede.", "Harvex körs redan."}));
    } else {
      KvSetError(Error, KvLangText({"Could not lock the settings folder.\n\nFolder name: %1",
                                    "Kon de map met instellingen niet vergrendelen.\n\nMapnaam: %1",
                                    "Der Einstellungsordner konnte nicht gesperrt werden.\n\nOrdnername: %1",
                                    "Impossible de verrouiller le dossier des paramètres.\n\nNom du dossier : %1",
                                    "No se pudo bloquear la carpeta de configuración.\n\nNombre de la carpeta: %1",
                                    "Impossibile bloccare la cartella delle impostazioni.\n\nNome della cartella: %1",
                                    "Indstillingsmappen kunne ikke låses.\n\nMappenavn: %1",
                                    "Det gick inte att låsa inställningsmappen.\n\nMappnamn: %1"})
                            .arg(KvSettingsFolder()));
    }
    return false;
  }

  IAppRegistry* Reg = GetAppReg();
  if (!AppRegOpenError().isEmpty()) {
    KvSetError(Error, AppRegOpenError());
    return false;
  }

  // Installation defaults, as an installer would have written them.
  if (!Reg->ValueExists(0, KvAppFoldersKey, KvAppDataValue)) {
    const QString DataFolder = KvUserDataFolder();
    QDir().mkpath(DataFolder);
    Reg->WriteString(0, KvAppFoldersKey, KvAppDataValue, DataFolder.toStdString(), Error);
    if (Error) return false;
  }

  int Language = RegReadLanguage();
  if (Language == 0) {
    Language = SystemLanguage();
    bool Cancel = false;
    if (ChooseLanguage) ChooseLanguage(Data, Language, Cancel);
    if (Cancel || Language < 1 || Language > KvLanguageCount) return false;
    SetCurrentLanguage(Language);
    RegWriteLanguage();
  } else {
    SetCurrentLanguage(Language);
  }
  if (ClearIdle) ClearIdle(Data);

  InstanceLock() = std::move(Lock);
  return true;
}

void KvApplicationFinalize() { InstanceLock().reset(); }

void RegWriteLanguage() {
  const int Language = GetCurrentLanguage();
  if (Language < 1 || Language > KvLanguageCount) return;
  IKvError* Error = nullptr;
  GetAppReg()->WriteInteger(1, "", "Language", Language, Error);
}

int RegReadLanguage() {
  const int Stored = GetAppReg()->ReadIntegerDef(1, "", "Language", 0);
  return Stored >= 1 && Stored <= KvLanguageCount ? Stored : 0;
}
