#pragma once
// Pictures of windows for people to look at: a widget rendered offscreen into
// <build folder>/pictures/<Name>.png, in day or night view and in any language.

#include <QPalette>
#include <QString>

class QWidget;

// Shows Widget (offscreen), lets it lay itself out and writes its picture; returns the file name,
// empty when it could not be written.
QString SaveWidgetPicture(QWidget& Widget, const QString& Name);

// Night view for one scope: the night screen bound and switched on, and the application's palette
// in night colours, as the main window sets them; the day palette and night screen come back after.
class TNightView {
 public:
  TNightView();
  ~TNightView();
  TNightView(const TNightView&) = delete;
  TNightView& operator=(const TNightView&) = delete;

 private:
  QPalette FDayPalette;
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
