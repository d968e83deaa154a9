/*
 * Grabs a widget together with its open popups into one picture, and switches the application into
 * night view for the life of a TNightView. The popups are painted onto the widget's grab at their
 * offset from the widget on screen, and the result is saved through a label showing it. TNightView
 * attaches a night screen only when none is attached, and detaches only one it attached itself.
 */
#include "NightPictures.h"

#include "WidgetPictures.h"

#include <core/KvNightscreen.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

QString SaveWidgetPictureWithPopups(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups) {
  QPixmap Picture = Widget.grab();
  {
    QPainter P(&Picture);
    // Popups are windows with their own screen positions, so each is drawn at its global position
    // minus the widget's: a popup at global (300, 240) over a widget at (100, 200) lands at (200,
    // 40) in the picture.
    const QPoint Origin = Widget.mapToGlobal(QPoint(0, 0));
    for (QWidget* Popup : Popups)
      if (Popup && Popup->isVisible()) P.drawPixmap(Popup->mapToGlobal(QPoint(0, 0)) - Origin, Popup->grab());
  }
  // SaveWidgetPicture takes a widget and grabs it, so the composed pixmap is shown in a label of
  // exactly its size with no margins.
  QLabel Shown;
  Shown.setContentsMargins(0, 0, 0, 0);
  Shown.setPixmap(Picture);
  Shown.setFixedSize(Picture.size());
  return SaveWidgetPicture(Shown, Name);
}

TNightView::TNightView() : FDayPalette(QApplication::palette()) {
  if (!NightScreen()) {
    NightScreenAttach(GetNightScreen());
    FAttached = true;
  }
  INightScreen* Screen = NightScreen();
  Screen->SetActive(true);
  QPalette Night = FDayPalette;
  // Every colour of every group and role goes through the night screen's ConvertRGB, alpha
  // included, since the full rgba value is passed in and read back.
  for (int Group = 0; Group < QPalette::NColorGroups; ++Group)
    for (int Role = 0; Role < QPalette::NColorRoles; ++Role) {
      const auto G = static_cast<QPalette::ColorGroup>(Group);
      const auto R = static_cast<QPalette::ColorRole>(Role);
      Night.setColor(G, R, QColor::fromRgba(Screen->ConvertRGB(FDayPalette.color(G, R).rgba())));
    }
  QApplication::setPalette(Night);
}

TNightView::~TNightView() {
  NightScreen()->SetActive(false);
  QApplication::setPalette(FDayPalette);
  if (FAttached) NightScreenAttach(nullptr);
}
