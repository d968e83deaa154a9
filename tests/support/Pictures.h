#pragma once
// Pictures of windows for looking at: a widget rendered offscreen, with the popups it has open
// (lists of combo boxes, menus) at their places, written to pictures/<name>.png below the build
// folder; and night view for the life of an object, as the program shows it.

#include <QPalette>
#include <QString>

#include <vector>

class QWidget;

// The file written; an empty string when it could not be written.
QString WritePicture(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups = {});

// Switches the night screen on and gives the application the night palette; both back at the end.
class TNightView {
 public:
  TNightView();
  ~TNightView();
  TNightView(const TNightView&) = delete;
  TNightView& operator=(const TNightView&) = delete;

 private:
  QPalette FDayPalette;
  bool FAttached = false;
};
