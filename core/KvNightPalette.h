#pragma once
// Night view for a window's own colours: while night view is on, the window takes its palette
// converted by the night screen (dim red), and gets its day palette back when it goes off. The
// object is a child of the window and lives as long as it. UI thread only.

#include <QObject>
#include <QPalette>

class INightScreen;
class QWidget;

// Every colour of Palette, in every group, converted by Screen (nothing while night view is off);
// then, in the active and inactive groups, of each background and its text (window, base, button,
// highlight) the darker is darkened further where the two would not read clearly, 4.5:1 at full
// intensity (with the usual palette only the highlight, so that a selected row reads at night).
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

// Night view for the whole application: while night view is on, QApplication's palette is the
// day palette converted by the night screen, so that every window without a palette of its own
// follows at once; off, the day palette comes back. One instance, owned by the main window.
class TNightApplicationPalette : public QObject {
  Q_OBJECT
 public:
  // Follows the bound night screen (none: does nothing).
  explicit TNightApplicationPalette(QObject* Parent);
  ~TNightApplicationPalette() override;

  // True while an instance exists: windows then leave their palettes to the application.
  static bool Active();

 private:
  static void Listener(void* Data, INightScreen* Sender, int32_t Event);
  void Apply();

  INightScreen* FScreen;
  QPalette FDayPalette;
};
