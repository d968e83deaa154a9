/*
 * Writes PNG pictures of widgets into a pictures folder beside the build's bin folder.
 * SaveWidgetPicture shows the widget, handles pending events and grabs it. The popup variant
 * paints each visible popup over a grab of the widget and saves the result through a label, so
 * naming and folder stay the same. SaveWindowPictures makes three windows in turn, with
 * TLanguageScope and TNightView setting the language and the view for each, and keeps the night
 * screen bound across all three.
 */
#include "WidgetPictures.h"

#include <core/KvNightPalette.h>
#include <core/KvNightscreen.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

QString SaveWidgetPicture(QWidget& Widget, const QString& Name) {
  Widget.show();
  // Showing the widget and handling events first lets it lay out before the grab.
  QApplication::processEvents();
  const QPixmap Shot = Widget.grab();
  const QDir Folder(QStringLiteral(HARVEX_BIN_DIR "/../pictures"));
  if (!Folder.exists()) QDir().mkpath(Folder.path());
  const QString File = Folder.filePath(Name + QStringLiteral(".png"));
  if (!Shot.save(File)) {
    ADD_FAILURE() << "Cannot write " << File.toStdString();
    return {};
  }
  // cleanPath removes the "/.." of the folder path from the returned name.
  return QDir::cleanPath(File);
}

QString SaveWidgetPictureWithPopups(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups) {
  QPixmap Picture = Widget.grab();
  {
    QPainter P(&Picture);
    // Popups are windows of their own, so each is placed by its global position less the widget's:
    // a popup at (300, 220) over a widget at (100, 100) is drawn at (200, 120).
    const QPoint Origin = Widget.mapToGlobal(QPoint(0, 0));
    for (QWidget* Popup : Popups)
      if (Popup && Popup->isVisible()) P.drawPixmap(Popup->mapToGlobal(QPoint(0, 0)) - Origin, Popup->grab());
  }
  // A label with no margins, fixed at the picture's size, shows the composite as it is.
  QLabel Shown;
  Shown.setContentsMargins(0, 0, 0, 0);
  Shown.setPixmap(Picture);
  Shown.setFixedSize(Picture.size());
  return SaveWidgetPicture(Shown, Name);
}

void SaveWindowPictures(const QString& Name, int LongestLanguage, const std::function<std::unique_ptr<QWidget>()>& Make) {
  // Bound for all three, so that the day window registers its colours as the program's windows do.
  const bool Attached = !NightScreen();
  if (Attached) NightScreenAttach(GetNightScreen());
  struct TShot {
    QString Suffix;
    int Language;
    bool Night;
  };
  const TShot Shots[] = {{QStringLiteral("day"), 1, false},
                         {QStringLiteral("night"), 1, true},
                         {LanguageID(LongestLanguage).toLower(), LongestLanguage, false}};
  for (const TShot& S : Shots) {
    const TLanguageScope Language(S.Language);
    std::optional<TNightView> Night;
    // Window is declared after Night and Language, so each window is destroyed before its night
    // view and language are undone.
    if (S.Night) Night.emplace();
    const std::unique_ptr<QWidget> Window = Make();
    EXPECT_FALSE(SaveWidgetPicture(*Window, Name + u'-' + S.Suffix).isEmpty());
  }
  if (Attached) NightScreenFinalize();
  // Whatever language was current before, English is current afterwards.
  SetCurrentLanguage(1);
}

TNightView::TNightView() {
  // FAttached records that this object bound the night screen, so only then does the destructor
  // finalize it.
  if (!NightScreen()) {
    NightScreenAttach(GetNightScreen());
    FAttached = true;
  }
  FPalette = std::make_unique<TNightApplicationPalette>(nullptr);
  NightScreen()->SetActive(true);
}

TNightView::~TNightView() {
  // The steps of the constructor undone in reverse order: night off, palette gone, then the
  // binding.
  NightScreen()->SetActive(false);
  FPalette.reset();
  if (FAttached) NightScreenFinalize();
}

// The current language is saved before being changed.
TLanguageScope::TLanguageScope(int Language) : FSaved(GetCurrentLanguage()) { SetCurrentLanguage(Language); }

// A program that never chose a language (0) shows English, Qt's texts included.
TLanguageScope::~TLanguageScope() { SetCurrentLanguage(FSaved ? FSaved : 1); }
