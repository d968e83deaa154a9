/*
 * Frame base constructor: passes Parent on and removes the drawn border.
 */
#include "KvFrameScaled.h"

TFrameScaled::TFrameScaled(QWidget* Parent) : THandlerBoundary(Parent) { setFrameShape(QFrame::NoFrame); }
