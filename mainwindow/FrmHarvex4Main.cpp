#include "FrmHarvex4Main.h"

#include <core/AppReg.h>
#include <core/ExceptionHooks.h>
#include <core/FrmSplash.h>
#include <core/Harvex4Startup.h>
#include <core/LanguageStrings.h>

#include <kvlib/registry/KvApplication.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QFileInfo>
#include <QTimer>

namespace {

const TLanguageStrings TextStarting = {"Starting...", "Opstarten...", "Starten...", "Démarrage...", "Iniciando...",
                                       "Avvio...", "Starter...", "Startar..."};

constexpr int SplashMinTime = 2000;

}  // namespace

TFormHarvex4Main::TFormHarvex4Main(QWidget* Parent) : THandlerBoundary(Parent) {
  setWindowTitle(QString::fromUtf8(Harvex4Identity::ApplicationTitle));
  resize(1024, 700);
  ShowSplash(this, SplashMinTime);
  SetSplashStatus(LangStr(TextStarting));

  // The exception log lives in the user data folder, under the engine's own file name.
  const QString DataFolder = AppRegReadStringDef(GetAppReg(), 0, QString::fromLatin1(KvAppFoldersKey),
                                                 QString::fromLatin1(KvAppDataValue), QString());
  if (!DataFolder.isEmpty())
    SetExceptionLogFile(DataFolder + u'/' + QFileInfo(ExceptionLogFileName()).fileName());

  // The rest of the start-up runs once the event loop is up.
  QTimer::singleShot(0, this, &TFormHarvex4Main::FormStartup);
}

void TFormHarvex4Main::FormStartup() { HideSplash(); }
