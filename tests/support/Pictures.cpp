#include "Pictures.h"

#include <core/KvNightscreen.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

QString WritePicture(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups) {
  QImage Picture = Widget.grab().toImage();
  {
    QPainter P(&Picture);
    const QPoint Origin = Widget.mapToGlobal(QPoint(0, 0));
    for (QWidget* Popup : Popups)
      if (Popup && Popup->isVisible()) P.drawPixmap(Popup->mapToGlobal(QPoint(0, 0)) - Origin, Popup->grab());
  }
  const QString Folder = QStringLiteral(HARVEX_BIN_DIR) + QStringLiteral("/../pictures");
  QDir().mkpath(Folder);
  const QString File = QDir(Folder).absoluteFilePath(Name + QStringLiteral(".png"));
  return Picture.save(File) ? File : QString();
}

TNightView::TNightView() : FDayPalette(QApplication::palette()) {
  if (!NightScreen()) {
    NightScreenAttach(GetNightScreen());
    FAttached = true;
  }
  INightScreen* Screen = NightScreen();
  Screen->SetActive(true);
  QPalette Night = FDayPalette;
  for (int Group = 0; Group < QPalette::NColorGroups; ++Group)
    for (int Role = 0; Role < QPalette::NColorRoles; ++Role) {
      const auto G = static_cast<QPalette::ColorGroup>(Group);
      const auto R = static_cast<QPalette::ColorRole>(Role);
      const QColor Day = FDayPalette.color(G, R);
      Night.setColor(G, R, QColor::fromRgba(Screen->ConvertRGB(Day.rgba())));
    }
  QApplication::setPalette(Night);
}

TNightView::~TNightView() {
  NightScreen()->SetActive(false);
  QApplication::setPalette(FDayPalette);
  if (FAttached) NightScreenAttach(nullptr);
}
