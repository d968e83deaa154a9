#pragma once
// The track replay panel: the shown tracks with a time bar each, a replay time within their common
// range moved by a slider, by transport buttons at a chosen speed, or by dragging in the time
// column, and each track's speed and course over ground at that time. Times are UTC TDateTime.
// The main window owns it, gives it the shown tracks again whenever they change (the rows borrow
// the tracks until then) and reads the selected track and the time in OnTrackChange and
// OnTimeChange. UI thread only.

#include <core/KvFrameScaled.h>
#include <kvlib/base/KvTypes.h>

#include <cstdint>
#include <functional>

class INavTrack;
class INavTrackDrawList;
class QComboBox;
class QLabel;
class QMouseEvent;
class QTimer;
class QToolButton;
class QTreeView;
class THarvex4NavEnv;
class TTrackBarEx;
class TTrackInfoModel;

class TFrameTrackInfo : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameTrackInfo(QWidget* DockablePanel, THarvex4NavEnv* Env);
  ~TFrameTrackInfo() override;

  // " +120 min", " -60 min" or "" for 0.
  static QString UTCOffsetText(int32_t Minutes);

  void SetTrack(const INavTrackDrawList* ShownTracks);
  void SetTime(TDateTime Time);
  void SelectSegment(INavTrack* Track);
  void SetLanguageTexts();
  void UpdateUnits();

  INavTrack* SelectedTrack() const { return FSelected; }
  TDateTime Time() const { return FTime; }
  TDateTime RangeStart() const { return FStart; }
  TDateTime RangeEnd() const { return FEnd; }
  float SpeedFactor() const { return FFactor; }
  float Direction() const { return FDirection; }

  void ButtonBeginClick();
  void ButtonEndClick();
  void ButtonBackClick();
  void ButtonForwardClick();
  void ButtonPauseClick();
  void ComboBoxSpeedChange();
  void TrackBarTimeChange();
  void TimerTimer();
  void ListViewChange();

  std::function<void(TFrameTrackInfo&)> OnTimeChange;
  std::function<void(TFrameTrackInfo&)> OnTrackChange;

  QTreeView* ListView = nullptr;
  TTrackInfoModel* Model = nullptr;
  QLabel *LabelDate = nullptr, *LabelDateValue = nullptr, *LabelTime = nullptr, *LabelTimeValue = nullptr;
  TTrackBarEx* TrackBarTime = nullptr;
  QToolButton *ButtonBegin = nullptr, *ButtonBack = nullptr, *ButtonPause = nullptr, *ButtonForward = nullptr,
              *ButtonEnd = nullptr;
  QComboBox* ComboBoxSpeed = nullptr;
  QTimer* Timer = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Time limited to the range (an inverted range, of tracks without points, gives its end).
  TDateTime Limit(TDateTime Time) const;
  void MoveTo(TDateTime Time);
  void UpdateRowValues();
  void UpdateTimeLabels();
  void UpdateEnabled();
  void DragTo(int X);

  THarvex4NavEnv* FEnv = nullptr;
  INavTrack* FSelected = nullptr;
  TDateTime FTime = 0;
  TDateTime FStart = 0;
  TDateTime FEnd = 0;
  int32_t FUTCOffset = 0;
  int32_t FSpeedUnit = 0;
  float FFactor = 1.0F;
  float FDirection = 0;
  bool FTimerWasOn = false;
};
