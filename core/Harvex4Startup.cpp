#include "Harvex4Startup.h"

#include "FrmLanguage.h"
#include "KvLibBinding.h"
#include "KvMsgBox.h"

#include <kvlib/registry/KvApplication.h>
#include <kvlib/base/KvLanguage.h>

#include <QCoreApplication>

namespace {

void ClearIdleCallback(void*) {
  // Qt has no application idle handler to clear.
}

void TerminateCallback(void*) { QCoreApplication::quit(); }

}  // namespace

void ChooseLanguageCallback(void*, int& Language, bool& Cancel) {
  Cancel = !ShowLanguageDialog(GetAvailableLanguages(), Language);
}

bool InitApplicationEx(int ProductNumber, const TGUID& ProductGUID, const QString& RegistryBranch,
                       const QString& SingleInstanceName) {
  IKvError* Error = nullptr;
  const bool Started = InitApplication(ProductNumber, ProductGUID, TKvStrArg(RegistryBranch),
                                       TKvStrArg(SingleInstanceName), 0, ChooseLanguageCallback, ClearIdleCallback,
                                       TerminateCallback, nullptr, Error);
  if (!Started && Error) MessageDlg(KvErrorToStr(Error), mtError, {mbOK}, 0);
  return Started;
}
