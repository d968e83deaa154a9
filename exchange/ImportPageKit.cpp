#include "ImportPageKit.h"

#include <QLabel>

QLabel* CreateInformationStrip(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setWordWrap(true);
  Label->setAutoFillBackground(true);
  Label->setBackgroundRole(QPalette::ToolTipBase);
  Label->setForegroundRole(QPalette::ToolTipText);
  Label->setMargin(4);
  return Label;
}

QLabel* CreateBoldLabel(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  QFont F = Label->font();
  F.setBold(true);
  Label->setFont(F);
  return Label;
}
