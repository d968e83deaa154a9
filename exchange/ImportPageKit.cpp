#include "ImportPageKit.h"

#include <QLabel>

QLabel* CreateBoldLabel(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  QFont F = Label->font();
  F.setBold(true);
  Label->setFont(F);
  return Label;
}
