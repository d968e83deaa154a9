#include "DesktopSettings.h"

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDebug>

namespace {

constexpr int Root = 1;

}  // namespace

int32_t ReadDesktopInteger(const QString& Key, const char* Name, int32_t Default) {
  return AppRegReadIntegerDef(GetAppReg(), Root, Key, QString::fromLatin1(Name), Default);
}

void WriteDesktopInteger(const QString& Key, const char* Name, int32_t Value) {
  IKvError* E = nullptr;
  AppRegWriteInteger(GetAppReg(), Root, Key, QString::fromLatin1(Name), Value, E);
  if (E) qWarning().noquote() << "Setting" << Key + u'\\' + QString::fromLatin1(Name) << "not written:" << KvErrorToStr(E);
}
