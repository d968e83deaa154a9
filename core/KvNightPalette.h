#pragma once
// Night view for a window's own colours: while night view is on, the window takes its palette
// converted by the night screen (dim red), and gets its day palette back when it goes off. The
// object is a child of the window and lives as long as it. UI thread only.

#include <QObject>
#include <QPalette>

class INightScreen;
class QWidget;

// Every colour of Palette, in every group, converted by Screen (nothing while night view is off).
QPalette NightScreenConvertPalette(const INightScreen& Screen, const QPalette& Palette);

class TNightPaletteFollower : public QObject {
  Q_OBJECT
 public:
  // Follows the bound night screen (none: does nothing).
  explicit TNightPaletteFollower(QWidget* Window);
  ~TNightPaletteFollower() override;

 private:
  static void Listener(void* Data, INightScreen* Sender, int32_t Event);
  void Apply();

  QWidget* FWindow;
  INightScreen* FScreen;
  QPalette FDayPalette;
};
