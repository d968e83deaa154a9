#pragma once
// What the exchange questions need to show their texts whole at their first size: the room the
// screen gives a dialog, and the width below which a wrapped text would have to cut a word. UI
// thread.

#include <QSize>

class QFontMetrics;
class QString;
class QWidget;

// The available area of Parent's screen (the primary screen without Parent), less room for the
// window manager's title bar and borders, which are not known before a window is first shown.
QSize DialogRoom(const QWidget* Parent);

// The width of the widest part of Text that a line cannot break (between two of its line break
// opportunities: spaces, hyphens and the like), rounded up.
int WidestUnbreakable(const QFontMetrics& Metrics, const QString& Text);
