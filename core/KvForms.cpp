#include "KvForms.h"

TFormScaled::TFormScaled(QWidget* Parent) : QDialog(Parent) {}
