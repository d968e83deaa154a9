#pragma once
// A picture component of forms: a label that shows a QImage and keeps it in its own pixel format
// (a 256-colour bitmap stays 8-bit), so that night view can tell what it may convert. Registered
// with the night screen (KvNightscreen.h) it follows night view.

#include "HandlerBoundary.h"

#include <QImage>
#include <QLabel>

class TImage : public THandlerBoundary<QLabel> {
  Q_OBJECT
 public:
  explicit TImage(QWidget* Parent = nullptr);

  const QImage& Picture() const { return FPicture; }
  // Shows Picture (a null image clears the label) and emits PictureChanged.
  void SetPicture(const QImage& Picture);

 signals:
  void PictureChanged();

 private:
  QImage FPicture;
};
