#pragma once
// Pictures of windows as the user sees them: with the popups they have open (the list of a combo
// box, a menu) drawn at their places, and in night view.

#include <QPalette>
#include <QString>

#include <vector>

class QWidget;

// As SaveWidgetPicture, with each visible popup of Popups drawn over the widget where it is.
QString SaveWidgetPictureWithPopups(QWidget& Widget, const QString& Name, const std::vector<QWidget*>& Popups);

// Night view for the life of the object: the night screen on and the application's palette
// converted by it, as the program switches it; both back at the end.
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
