#include "WidgetPictures.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

QString SaveWidgetPicture(QWidget& Widget, const QString& Name) {
  Widget.show();
  QApplication::processEvents();
  const QPixmap Shot = Widget.grab();
  const QDir Folder(QStringLiteral(HARVEX_BIN_DIR "/../pictures"));
  if (!Folder.exists()) QDir().mkpath(Folder.path());
  const QString File = Folder.filePath(Name + QStringLiteral(".png"));
  if (!Shot.save(File)) {
    ADD_FAILURE() << "Cannot write " << File.toStdString();
    return {};
  }
  return QDir::cleanPath(File);
}
