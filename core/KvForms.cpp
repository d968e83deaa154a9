/*
 * Defines the dialog base's constructor, which only passes Parent to THandlerBoundary.
 */
#include "KvForms.h"

TFormScaled::TFormScaled(QWidget* Parent) : THandlerBoundary(Parent) {}
