#pragma once
// The main window's status bar: the position under the mouse, the sound state, the local date and
// time with the offset from UTC, the active logbook, and the progress of long engine work. The
// logbook's warning colour and the pictures follow night view. Owned by the main window (a child
// of its status bar); UI thread.

#include <kvlib/base/KvTypes.h>
#include <kvlib/graphics/KvColor.h>

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class INavLogbook;
class INightScreen;
class QLabel;
class QProgressBar;
class QStatusBar;
class TImageList;

// " +60 min", " -90 min" (one minus sign), "" for 0: the offset as the time panel shows it.
QString StatusUTCSuffix(int32_t Minutes);
// "Date: " and the local date in the locale's short format.
QString StatusDateText(TDateTime Local);
// "Time: ", the local time in the locale's long format and " (UTC" + suffix + ")".
QString StatusTimeText(TDateTime Local, int32_t UTCOffset);

class TMainStatusBar final : public QObject {
  Q_OBJECT
 public:
  // Pictures of the panels (the numbers of the menu picture list).
  static constexpr int ImageLogging = 11, ImageNotLogging = 12, ImageNoLogbook = 13, ImageSoundOn = 15,
                       ImageSoundOff = 16, ImageNone = 0;
  static constexpr int PanelCount = 7;
  static constexpr int PanelCursor = 0, PanelSound = 1, PanelDate = 2, PanelTime = 3, PanelLogbook = 4,
                       PanelProgress = 5, PanelMessage = 6;

  TMainStatusBar(QStatusBar* Bar, INightScreen* Night);
  ~TMainStatusBar() override;

  QLabel* Panel(int Index) const { return FPanels[size_t(Index)]; }
  QProgressBar* ProgressBar() const { return FProgressBar; }
  int PanelImage(int Index) const { return FImages[size_t(Index)]; }
  // The logbook panel's text colour ($00BBGGRR): the window text, or the warning colour.
  TColor LogbookColor() const { return FLogbookColor; }

  // Panel 0; a text longer than the panel ends in an ellipsis.
  void SetCursorText(const QString& Text);
  void UpdateSoundPanel(bool Enabled);
  // UTC and the clock's offset from it in whole minutes.
  void UpdateDateTimePanels(TDateTime UTC, int32_t UTCOffset);
  // Logbook: the open one or nullptr. Also after a change of night view (the warning colour).
  void UpdateLogbookPanel(const INavLogbook* Logbook);
  // Shown exactly while Position differs from Maximum.
  void Progress(int32_t Maximum, int32_t Position);
  // Panel 6, which takes the rest of the bar: news the sailor must not miss (a finished route);
  // stays until the next message ("" clears it).
  void ShowMessage(const QString& Text);

 private:
  void SetImage(int Panel, int Image);
  void RefreshImages();
  void ApplyCursorText();
  void ApplyLogbookColor();

  std::array<QLabel*, PanelCount> FPanels{};
  std::array<int, PanelCount> FImages{};
  QLabel* FLogbookPicture = nullptr;
  QProgressBar* FProgressBar = nullptr;
  TImageList* FPictures = nullptr;
  INightScreen* FNight = nullptr;
  QString FCursorText;
  TColor FLogbookColor = 0;
  bool FWarning = true;
  // The warning colour, registered with the night screen so that night view rewrites it.
  TColor FColorStatusWarning = 0x000000FF;
};
