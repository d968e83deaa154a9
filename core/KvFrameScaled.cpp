#include "KvFrameScaled.h"

TFrameScaled::TFrameScaled(QWidget* Parent) : QFrame(Parent) { setFrameShape(QFrame::NoFrame); }
