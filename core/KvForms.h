#pragma once
// Base of the program's dialogs. Layouts are designed at 96 dots per inch in logical pixels, and
// Qt scales logical pixels to the screen itself, so the size constraints a dialog sets stay as
// they are: scaling them again would make every dialog too large on a high-resolution screen.

#include "HandlerBoundary.h"

#include <QDialog>

class TFormScaled : public THandlerBoundary<QDialog> {
  Q_OBJECT
 public:
  explicit TFormScaled(QWidget* Parent = nullptr);
};
