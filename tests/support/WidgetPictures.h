#pragma once
// Pictures of windows for looking at: a widget rendered offscreen (laid out at its size, pending
// events handled) into pictures/<Name>.png under the build folder.

#include <QString>

class QWidget;

// The file written; "" when it could not be written (a failure is reported by the test).
QString SaveWidgetPicture(QWidget& Widget, const QString& Name);
