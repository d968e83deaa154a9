#include "WidgetPictures.h"

#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvLanguage.h>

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

void SaveWindowPictures(const QString& Name, int LongestLanguage, const std::function<std::unique_ptr<QWidget>()>& Make) {
  INightScreen* Engine = GetNightScreen();
  Engine->SetActive(false);
  NightScreenAttach(Engine);
  struct TShot {
    QString Suffix;
    int Language;
    bool Night;
  };
  const TShot Shots[] = {{QStringLiteral("day"), 1, false},
                         {QStringLiteral("night"), 1, true},
                         {LanguageID(LongestLanguage).toLower(), LongestLanguage, false}};
  for (const TShot& S : Shots) {
    SetCurrentLanguage(S.Language);
    Engine->SetActive(S.Night);
    const std::unique_ptr<QWidget> Window = Make();
    EXPECT_FALSE(SaveWidgetPicture(*Window, Name + u'-' + S.Suffix).isEmpty());
  }
  Engine->SetActive(false);
  NightScreenFinalize();
  SetCurrentLanguage(1);
}
