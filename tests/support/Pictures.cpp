/*
 * Saves widget pictures as PNG files in a pictures folder beside the build's binaries, and gives a
 * scoped night view and a scoped language. Each scope class keeps what it replaces in a field when
 * it is made and puts it back in its destructor, so nested scopes restore in reverse order.
 */
#include "Pictures.h"

#include <core/KvNightscreen.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

QString SaveWidgetPicture(QWidget& Widget, const QString& Name) {
  // Showing the widget and processing events lets pending layout and paint events run before the
  // grab.
  Widget.show();
  QApplication::processEvents();
  const QString Folder = QStringLiteral(HARVEX_BIN_DIR "/../pictures");
  // An empty result means the folder could not be made; the same empty value comes back when the
  // PNG cannot be saved.
  if (!QDir().mkpath(Folder)) return {};
  const QString File = QDir(Folder).absoluteFilePath(Name + QStringLiteral(".png"));
  return Widget.grab().toImage().save(File) ? File : QString();
}

TNightView::TNightView() : FDayPalette(QApplication::palette()) {
  INightScreen* Night = GetNightScreen();
  NightScreenAttach(Night);
  Night->SetActive(true);
  QPalette P = FDayPalette;
  for (int G = 0; G < QPalette::NColorGroups; ++G)
    for (int R = 0; R < QPalette::NColorRoles; ++R) {
      const auto Group = static_cast<QPalette::ColorGroup>(G);
      const auto Role = static_cast<QPalette::ColorRole>(R);
      P.setColor(Group, Role, QColor::fromRgba(Night->ConvertRGB(FDayPalette.color(Group, Role).rgba())));
    }
  QApplication::setPalette(P);
}

TNightView::~TNightView() {
  // The day palette goes back before the night screen is switched off and finalized.
  QApplication::setPalette(FDayPalette);
  GetNightScreen()->SetActive(false);
  NightScreenFinalize();
}

// The language in force is read before it is changed, so the destructor restores whatever was
// current, not a fixed default.
TLanguageScope::TLanguageScope(int Language) : FSaved(GetCurrentLanguage()) { SetCurrentLanguage(Language); }

TLanguageScope::~TLanguageScope() { SetCurrentLanguage(FSaved); }
