#pragma once
// Small helpers shared by the tests of core/.

#include <kvlib/base/KvException.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The message of the Exception that Call throws, or "<no error>".
template <class F>
QString ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return E.Message();
  }
  return QStringLiteral("<no error>");
}

// The whole file, or "<missing>" when it cannot be read.
inline QByteArray ReadFileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

// Replaces the file (making its folder); false when that fails.
inline bool WriteFileBytes(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Data) == Data.size();
}
