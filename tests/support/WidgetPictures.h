#pragma once
// Pictures of windows for looking at: a widget rendered offscreen (laid out at its size, pending
// events handled) into pictures/<Name>.png under the build folder.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The file written; "" when it could not be written (a failure is reported by the test).
QString SaveWidgetPicture(QWidget& Widget, const QString& Name);

// A window's three pictures: <Name>-day, <Name>-night (the engine's night screen bound and on)
// and <Name>-<language id> in LongestLanguage (1..8), the language whose texts are longest. Make
// builds the window afresh each time, in the language and view then current; the language is
// English again afterwards.
void SaveWindowPictures(const QString& Name, int LongestLanguage, const std::function<std::unique_ptr<QWidget>()>& Make);
