/*
 * Keeps the image as given and shows a pixmap copy; a null image clears the label.
 */
#include "KvImage.h"

#include <QPixmap>

TImage::TImage(QWidget* Parent) : THandlerBoundary(Parent) {}

void TImage::SetPicture(const QImage& Picture) {
  FPicture = Picture;
  if (FPicture.isNull())
    clear();
  else
    setPixmap(QPixmap::fromImage(FPicture));
  emit PictureChanged();
}
