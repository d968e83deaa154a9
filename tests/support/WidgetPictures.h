#pragma once
// Pictures of windows for people to look at: a widget rendered offscreen (laid out at its size,
// pending events handled) into <build folder>/pictures/<Name>.png, in day or night view, in any
// language, with its open popups drawn in.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The file written; "" when it could not be written (the failure is added to the running test).
QString SaveWidgetPicture(QWidget& Widget, const QString& Name);

// As SaveWidgetPicture, with each visible popup of Popups (the list of a combo box, a menu) drawn
// over the widget where it is.
QString SaveWidgetPictureWithPopups(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups);

// A window's three pictures: <Name>-day, <Name>-night and <Name>-<language id> in LongestLanguage
// (1..8), the language whose texts are longest. Make builds the window afresh each time, in the
// language and view then current; the language is English again afterwards.
void SaveWindowPictures(const QString& Name, int LongestLanguage, const std::function<std::unique_ptr<QWidget>()>& Make);

class TNightApplicationPalette;

// Night view for the life of the object: the night screen bound (when nothing is) and on, and the
// application's palette following it through the program's own mechanism (so that windows leave
// their palettes to it, as in the program); both back at the end.
class TNightView {
 public:
  TNightView();
  ~TNightView();
  TNightView(const TNightView&) = delete;
  TNightView& operator=(const TNightView&) = delete;

 private:
  bool FAttached = false;
  std::unique_ptr<TNightApplicationPalette> FPalette;
};

// The current language for one scope (1 English ... 8 Swedish).
class TLanguageScope {
 public:
  explicit TLanguageScope(int Language);
  ~TLanguageScope();
  TLanguageScope(const TLanguageScope&) = delete;
  TLanguageScope& operator=(const TLanguageScope&) = delete;

 private:
  int FSaved;
};
