#pragma once
// The time control: decides the moment the program shows (routes, GRIB fields, chart overlays) as
// a base time of the chosen mode (now, a fixed time, the route's time) plus an offset of up to the
// chosen range set on a track bar. Times are UTC inside; the texts are local (the program clock's
// UTC offset). Lives in the main window's time tool window; UI thread.

#include <core/KvFrameScaled.h>
#include <kvlib/base/KvTypes.h>

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class INavRoute;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class QWidget;
class THarvex4NavEnv;
class TTrackBarEx;
struct TNavChange;

constexpr std::array<int32_t, 13> TimeRangeSeconds = {300,   600,   900,    1800,   3600,   7200,  21600,
                                                      43200, 86400, 172800, 259200, 432000, 604800};

// One point of a route for the range, walked from the last point in sailing direction backwards.
struct TRoutePointTime {
  TDateTime ETA = 0;  // UTC, 0 or less: none
  bool Active = false;
};
// Seconds from Start to the ETA of the last point that has one, not looking before the active
// point: the walk stops at the first point with an ETA or at the active point. A stopping point
// without an ETA (an active point the boat cannot reach) gives 0: its "ETA" would be 1899.
int32_t RouteRangeSeconds(std::span<const TRoutePointTime> FromLast, TDateTime Start);

// The distinct times, earliest first.
std::vector<TDateTime> DistinctSortedTimes(std::vector<TDateTime> Times);
// "dd-mm-yyyy hh:mm (UTC +60 min)" in local time; a negative offset keeps its own sign only.
QString GRIBTimeText(TDateTime Time, int32_t UTCOffset);

class TFrameTimeControl : public TFrameScaled {
  Q_OBJECT
 public:
  // OnChange fires whenever the display time may have changed (never during creation).
  TFrameTimeControl(QWidget* ToolWindow, std::function<void(TFrameTimeControl*)> OnChange, THarvex4NavEnv& Env);
  ~TFrameTimeControl() override;

  void UpdateClock(TDateTime Tick);
  void RefreshRouteTime();
  // UTC; now while the frame is hidden; 0 in route mode without a selected route.
  TDateTime GetDisplayTime() const;
  // Seconds.
  float GetTimeOffset() const;
  INavRoute* GetSelectedRoute() const;
  void SetFixedTime(TDateTime Time);
  TDateTime FixedTime() const { return FFixedTime; }
  void SetMode(uint8_t Mode);
  void SetCurrentTimeMode() { SetMode(0); }
  uint8_t Mode() const { return FMode; }
  void SetRange(int Index);
  int32_t RangeSeconds() const { return FRangeSeconds; }
  void SetPosition(double Position);
  void SetActiveRoute(INavRoute* Route);
  void SetEditedRoute(INavRoute* Route);
  void NavEnvEvent(const TNavChange& Change);
  void SetLanguageTexts();
  void FillGRIBTimes();
  const std::vector<TDateTime>& GRIBTimes() const { return FGRIBTimes; }

  void MenuItemTimeModeClick(QToolButton* Sender);
  void TrackBarChange();
  void ComboBoxRangeItemClick();
  void ComboBoxRoutesItemClick();
  void ComboBoxGRIBItemClick();
  void MenuItemTimeFixedStepClick(QToolButton* Sender);
  void MenuItemTimeFixedValueChange(QSpinBox* Sender);

  // The program clock unless replaced (tests).
  std::function<TDateTime()> Now;

  QToolButton *MenuItemTimeNow = nullptr, *MenuItemTimeFixed = nullptr, *MenuItemTimeRoute = nullptr;
  TTrackBarEx* TrackBar = nullptr;
  QLabel *LabelTimeSelected = nullptr, *LabelTimeOffset = nullptr;
  QComboBox *ComboBoxRoutes = nullptr, *ComboBoxRange = nullptr, *ComboBoxGRIB = nullptr;
  QToolButton *MenuItemFixedBackLarge = nullptr, *MenuItemFixedBackSmall = nullptr,
              *MenuItemFixedForwardSmall = nullptr, *MenuItemFixedForwardLarge = nullptr;
  QSpinBox *MenuItemFixedDateDay = nullptr, *MenuItemFixedDateMonth = nullptr, *MenuItemFixedDateYear = nullptr,
           *MenuItemFixedTimeHour = nullptr, *MenuItemFixedTimeMinute = nullptr;

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void Build();
  void MakeModeIcons();
  void Changed();
  void RefreshControls();
  void RefreshRouteRange();
  void RebuildRouteList();
  void SelectRoute(INavRoute* Route);
  void UpdateRouteName(INavRoute* Route);
  void ApplyFixedTimeFields();
  void ShowSelectedTime(TDateTime NowTime);
  void UpdateOffsetLabel();
  void AdjustWindowWidth();
  int32_t UTCOffset() const;

  THarvex4NavEnv& FEnv;
  std::function<void(TFrameTimeControl*)> FOnChange;
  TDateTime FFixedTime = 0;
  uint8_t FMode = 0;
  int32_t FRangeSeconds = 0;
  std::vector<TDateTime> FGRIBTimes;
  INavRoute* FActiveRoute = nullptr;
  INavRoute* FEditedRoute = nullptr;
  QWidget* FFixedItems = nullptr;
  bool FCreated = false;
};
