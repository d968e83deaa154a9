/*
 * Reads and writes window layout values through the application registry. Each value is addressed
 * by a key and a name, and Name is read as Latin-1. Reads return the given default for a value
 * that is absent. A failed write is logged with its full path and the error text, and the caller
 * is not told.
 */
#include "DesktopSettings.h"

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDebug>

namespace {

// The registry root that every function here passes.
constexpr int Root = 1;

void Report(const QString& Key, const char* Name, IKvError* E) {
  // Logs only when the write call set E, so a successful write stays silent.
  if (E) qWarning().noquote() << "Setting" << Key + u'\\' + QString::fromLatin1(Name) << "not written:" << KvErrorToStr(E);
}

}  // namespace

int32_t ReadDesktopInteger(const QString& Key, const char* Name, int32_t Default) {
  return AppRegReadIntegerDef(GetAppReg(), Root, Key, QString::fromLatin1(Name), Default);
}

void WriteDesktopInteger(const QString& Key, const char* Name, int32_t Value) {
  // E starts as null, so Report sees an error only when the write sets one.
  IKvError* E = nullptr;
  AppRegWriteInteger(GetAppReg(), Root, Key, QString::fromLatin1(Name), Value, E);
  Report(Key, Name, E);
}

bool ReadDesktopBool(const QString& Key, const char* Name, bool Default) {
  return AppRegReadBoolDef(GetAppReg(), Root, Key, QString::fromLatin1(Name), Default);
}

void WriteDesktopBool(const QString& Key, const char* Name, bool Value) {
  IKvError* E = nullptr;
  AppRegWriteBool(GetAppReg(), Root, Key, QString::fromLatin1(Name), Value, E);
  Report(Key, Name, E);
}

QString ReadDesktopString(const QString& Key, const char* Name, const QString& Default) {
  return AppRegReadStringDef(GetAppReg(), Root, Key, QString::fromLatin1(Name), Default);
}

void WriteDesktopString(const QString& Key, const char* Name, const QString& Value) {
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), Root, Key, QString::fromLatin1(Name), Value, E);
  Report(Key, Name, E);
}
