/*
 * Works out the program's folders. Each user folder is first looked for below the home-override
 * variable's subfolder and otherwise comes from the XDG variable or a fallback below the user's
 * home. Paths are cleaned, which drops any trailing separator; only the program folder gets a "/"
 * added back.
 */
#include "KvPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Empty means no override, and the caller then takes the XDG path.
QString HomeBelow(const char* Sub) {
  const QByteArray Home = qgetenv("HARVEX_HOME");
  if (Home.isEmpty()) return {};
  return QDir::cleanPath(QString::fromLocal8Bit(Home) + u'/' + QLatin1String(Sub));
}

QString XdgFolder(const char* Variable, const char* Fallback) {
  QString Base = QString::fromLocal8Bit(qgetenv(Variable));
  // A relative XDG value is ignored: with XDG_CONFIG_HOME unset or relative, the settings folder
  // becomes ~/.config/harvex.
  if (Base.isEmpty() || !QDir::isAbsolutePath(Base)) Base = QDir::homePath() + u'/' + QLatin1String(Fallback);
  return QDir::cleanPath(Base + QStringLiteral("/harvex"));
}

}  // namespace

QString KvSettingsFolder() {
  const QString H = HomeBelow("config");
  return H.isEmpty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : H;
}

QString KvUserDataFolder() {
  const QString H = HomeBelow("data");
  return H.isEmpty() ? XdgFolder("XDG_DATA_HOME", ".local/share") : H;
}

QString KvDocumentsFolder() {
  const QString H = HomeBelow("documents");
  if (!H.isEmpty()) return H;
  const QString Xdg = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir::cleanPath(Xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : Xdg);
}

QString KvTempRoot() {
  const QString H = HomeBelow("tmp");
  return H.isEmpty() ? QDir::tempPath() : H;
}

QString KvProgramFolder() {
  const QByteArray Override = qgetenv("HARVEX_PROGRAM_FOLDER");
  QString Folder;
  if (!Override.isEmpty()) {
    Folder = QString::fromLocal8Bit(Override);
  } else {
    // From the executable, not the working directory: bin/../share/harvex.
    const QFileInfo Exe(QStringLiteral("/proc/self/exe"));
    // /proc/self/exe links to the running executable: /opt/app/bin/prog gives
    // /opt/app/bin/../share/harvex, cleaned below to /opt/app/share/harvex.
    Folder = QFileInfo(Exe.symLinkTarget()).absolutePath() + QStringLiteral("/../share/harvex");
  }
  // The slash is added after cleaning, because cleanPath would remove it.
  return QDir::cleanPath(Folder) + u'/';
}
