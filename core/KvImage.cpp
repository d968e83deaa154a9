#include "KvImage.h"

#include <QPixmap>

TImage::TImage(QWidget* Parent) : QLabel(Parent) {}

void TImage::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  if (FPicture.isNull())
    clear();
  else
    setPixmap(QPixmap::fromImage(FPicture));
  emit PictureChanged();
}
