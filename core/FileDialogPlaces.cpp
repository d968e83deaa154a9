#include "FileDialogPlaces.h"

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvVolumes.h>

#include <QDir>
#include <QSettings>

#include <chrono>

namespace {
// As long as the folder dialog waits for a drive: a share that answers at all answers sooner.
constexpr std::chrono::milliseconds FolderWait(2000);
}  // namespace

void KeepQtSettingsPrivate() {
  const QString Folder = KvSettingsFolder() + QStringLiteral("/qt");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folder);
}

void ForgetFileDialogFolders() {
  QSettings Qt(QSettings::UserScope, QStringLiteral("QtProject"));
  // Without its group the dialog restores nothing, neither the folder kept here nor the one it
  // remembers in the process.
  Qt.remove(QStringLiteral("FileDialog"));
  Qt.remove(QStringLiteral("Qt/filedialog"));
  Qt.sync();
}

QString FileDialogFolder(const QString& Wanted, const QString& Fallback) {
  const QString Otherwise = Fallback.isEmpty() ? QDir::homePath() : Fallback;
  if (Wanted.isEmpty() || !QDir::isAbsolutePath(Wanted)) return Otherwise;
  const std::vector<TVolumeLook> Looks = LookAtVolumes({Wanted}, {QStringLiteral(".")}, FolderWait);
  return Looks[0].Answered && !Looks[0].Has.empty() && Looks[0].Has[0] ? Wanted : Otherwise;
}
