#pragma once
// Base of every frame: dockable panels, settings pages and wizard pages. Designed at 96 dots per
// inch in logical pixels, which Qt scales to the screen; the frame itself is never scaled again.
// A frame does not scroll: whoever needs scrolling puts it in a TScrollBoxEx.

#include "HandlerBoundary.h"

#include <QFrame>

class TFrameScaled : public THandlerBoundary<QFrame> {
  Q_OBJECT
 public:
  explicit TFrameScaled(QWidget* Parent = nullptr);
};
