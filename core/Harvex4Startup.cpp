/*
 * Starts the program through the engine's InitApplication and hands it three callbacks: one that
 * asks for a language through the language dialog, one with nothing to clear under Qt, and one
 * that ends the Qt event loop. Once the engine returns, a refusal that carries an error is shown
 * as an error message. A start whose damaged settings were set aside is told as a warning in the
 * user's language, naming the set-aside file.
 */
#include "Harvex4Startup.h"

#include "FrmLanguage.h"
#include "KvLibBinding.h"
#include "KvMsgBox.h"
#include "LanguageStrings.h"

#include <kvlib/registry/KvApplication.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QCoreApplication>

namespace {

void ClearIdleCallback(void*) {
  // Qt has no application idle handler to clear.
}

// The engine's request to end the program ends Qt's event loop.
void TerminateCallback(void*) { QCoreApplication::quit(); }

// One text per language, in the order of TLanguageStrings; LangStr picks the current one.
constexpr TLanguageStrings SettingsKeptAsideText = {
    "The settings were damaged. They have been kept aside and Harvex starts with its default settings.",
    "De instellingen waren beschadigd. Ze zijn apart bewaard en Harvex start met de standaardinstellingen.",
    "Die Einstellungen waren beschädigt. Sie wurden beiseitegelegt und Harvex startet mit den "
    "Standardeinstellungen.",
    "Les paramètres étaient endommagés. Ils ont été mis de côté et Harvex démarre avec les paramètres par "
    "défaut.",
    "La configuración estaba dañada. Se ha guardado aparte y Harvex se inicia con la configuración "
    "predeterminada.",
    "Le impostazioni erano danneggiate. Sono state messe da parte e Harvex si avvia con le impostazioni "
    "predefinite.",
    "Indstillingerne var beskadigede. De er gemt til side, og Harvex starter med standardindstillingerne.",
    "Inställningarna var skadade. De har sparats undan och Harvex startar med standardinställningarna."};

}  // namespace

void ChooseLanguageCallback(void*, int& Language, bool& Cancel) {
  // Language holds the choice; a dialog not accepted sets Cancel, so the engine gives up the
  // start.
  Cancel = !ShowLanguageDialog(GetAvailableLanguages(), Language);
}

bool InitApplicationEx(int ProductNumber, const TGUID& ProductGUID, const QString& RegistryBranch,
                       const QString& SingleInstanceName) {
  IKvError* Error = nullptr;
  const bool Started = InitApplication(ProductNumber, ProductGUID, TKvStrArg(RegistryBranch),
                                       TKvStrArg(SingleInstanceName), 0, ChooseLanguageCallback, ClearIdleCallback,
                                       TerminateCallback, nullptr, Error);
  // A refusal without Error, as after a cancelled language question, ends without a message.
  if (!Started && Error) MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
  // Told after the language question, which a fresh store asks again.
  if (Started && !AppRegSetAsideFile().isEmpty())
    MessageDlg(LangStr(SettingsKeptAsideText) + QStringLiteral("\n\n") + FileNameLine(AppRegSetAsideFile()), mtWarning,
               {mbOK}, 0);
  return Started;
}
