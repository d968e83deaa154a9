/*
 * Picks the time that the other views show. The base is the clock's current time, a fixed time
 * (set by the fields, the step buttons or a GRIB time), or the time along the active or edited
 * route; to it is added an offset from a 0 .. 1000 slider scaled to a range of seconds. The range
 * comes from the range combo, or in route mode from the route's ETAs. Every change that can move
 * the shown time ends in Changed, which calls OnChange once construction has finished. Routes
 * arrive through NavEnvEvent and GRIB times through FillGRIBTimes, while RefreshControls keeps the
 * buttons, fields and labels in step with the state.
 */
#include "FraTimeControl.h"

#include "FraRouteTools.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvLibRoutes.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/routes/KvNavRoute.h>

#include <QButtonGroup>
#include <QEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr TLanguageStrings TextMinutes = {"minutes", "minuten", "Minuten",  "minutes",
                                          "minutos", "minuti",  "minutter", "minuter"};
constexpr TLanguageStrings TextHour = {"hour", "uur", "Stunde", "heure", "hora", "ora", "time", "timme"};
constexpr TLanguageStrings TextHours = {"hours", "uur", "Stunden", "heures", "horas", "ore", "timer", "timmar"};
constexpr TLanguageStrings TextDay = {"day", "dag", "Tag", "jour", "día", "giorno", "dag", "dag"};
constexpr TLanguageStrings TextDays = {"days", "dagen", "Tage", "jours", "días", "giorni", "dage", "dagar"};
constexpr TLanguageStrings TextSuffixD = {"d", "d", "T", "j", "d", "g", "d", "d"};
constexpr TLanguageStrings TextSuffixH = {"h", "u", "h", "h", "h", "h", "t", "h"};
constexpr TLanguageStrings TextSuffixM = {"m", "m", "m", "m", "m", "m", "m", "m"};
constexpr TLanguageStrings TextSuffixS = {"s", "s", "s", "s", "s", "s", "s", "s"};
constexpr TLanguageStrings TextCurrentTime = {"Current time", "Huidige tijd", "Aktuelle Zeit", "Heure actuelle",
                                              "Hora actual", "Ora attuale", "Aktuel tid", "Aktuell tid"};
constexpr TLanguageStrings TextFixedTime = {"Fixed time", "Vaste tijd", "Feste Zeit", "Heure fixe",
                                            "Hora fija", "Ora fissa", "Fast tid", "Fast tid"};
constexpr TLanguageStrings TextRouteTime = {"Route time", "Routetijd", "Routenzeit", "Heure de route",
                                            "Hora de ruta", "Ora della rotta", "Rutetid", "Rutttid"};
constexpr TLanguageStrings TextNoName = {"<no name>", "<geen naam>", "<kein Name>", "<sans nom>",
                                         "<sin nombre>", "<senza nome>", "<intet navn>", "<inget namn>"};

// The range index, mode and fixed time are all written under this key.
const QString RegKey = QStringLiteral("Desktop\\ToolbarTime");
// The larger steps of the fixed time.
constexpr double LargeStepDays = 1.0;

// The 13 entries match, by index, the range combo's items and TimeRangeSeconds; the callers pass
// only 0 .. 12.
QString RangeText(int Index) {
  static const struct {
    int Number;
    const TLanguageStrings* Unit;
  } Texts[13] = {{5, &TextMinutes}, {10, &TextMinutes}, {15, &TextMinutes}, {30, &TextMinutes}, {1, &TextHour},
                 {2, &TextHours},   {6, &TextHours},    {12, &TextHours},   {1, &TextDay},      {2, &TextDays},
                 {3, &TextDays},    {5, &TextDays},     {7, &TextDays}};
  return QString::number(Texts[Index].Number) + u' ' + LangStr(*Texts[Index].Unit);
}

// Qt pattern of the source's "dd-mm-yyyy hh:mm[:ss]": the time separator is the locale's.
QString LocalTimeText(TDateTime Time, bool Seconds) {
  // A locale without a time separator gets ':'. The time is formatted as given, in UTC, so callers
  // must add the UTC offset first.
  const QChar Sep = FormatSettingsLocal().TimeSeparator.isNull() ? QChar(u':') : FormatSettingsLocal().TimeSeparator;
  const QDateTime T = DateTimeToQDateTime(Time);
  QString S = T.toString(QStringLiteral("dd-MM-yyyy hh")) + Sep + T.toString(QStringLiteral("mm"));
  if (Seconds) S += Sep + T.toString(QStringLiteral("ss"));
  return S;
}

// Mode pictures drawn here in the text colour (so night view recolours them): a clock (now), a
// clock with a pin (fixed), a route line (route).
QIcon ModeIcon(int Mode, const QColor& Ink) {
  // Mode 0 draws a clock, mode 1 the same clock with a filled dot at the top right, and any other
  // value a line through four dotted points.
  QPixmap Pixmap(24, 24);
  Pixmap.fill(Qt::transparent);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(Ink, 2));
  if (Mode < 2) {
    P.drawEllipse(QRectF(3, 3, 18, 18));
    P.drawLine(QPointF(12, 12), QPointF(12, 6));
    P.drawLine(QPointF(12, 12), QPointF(16, 14));
    if (Mode == 1) {
      P.setBrush(Ink);
      P.setPen(Qt::NoPen);
      P.drawEllipse(QRectF(15, 1, 8, 8));
    }
  } else {
    QPainterPath Path;
    Path.moveTo(3, 20);
    Path.lineTo(9, 8);
    Path.lineTo(15, 16);
    Path.lineTo(21, 4);
    P.drawPath(Path);
    P.setBrush(Ink);
    for (QPointF Pt : {QPointF(3, 20), QPointF(9, 8), QPointF(15, 16), QPointF(21, 4)})
      P.drawEllipse(Pt, 2, 2);
  }
  return QIcon(Pixmap);
}

// For example, (2024, 2) gives 29 and (2023, 2) gives 28.
int DaysInMonth(int Year, int Month) { return QDate(Year, Month, 1).daysInMonth(); }

}  // namespace

// Walks the points from the last one backwards. The first point with an ETA sets the range to the
// whole seconds between Start and that ETA, capped to Int32. Reaching the active point before any
// ETA gives 0, and so does a route without ETAs. Example: if the last point has no ETA and the one
// before it has Start + 2 h, the range is 7200.
int32_t RouteRangeSeconds(std::span<const TRoutePointTime> FromLast, TDateTime Start) {
  for (const TRoutePointTime& P : FromLast) {
    if (P.ETA > 0) return static_cast<int32_t>(std::min<int64_t>(SecondsBetween(P.ETA, Start), INT32_MAX));
    if (P.Active) return 0;
  }
  return 0;
}

// Only times that are exactly equal are merged.
std::vector<TDateTime> DistinctSortedTimes(std::vector<TDateTime> Times) {
  std::sort(Times.begin(), Times.end());
  Times.erase(std::unique(Times.begin(), Times.end()), Times.end());
  return Times;
}

// The offset is in minutes. For example, 120 adds 1/12 day to the time and appends ' (UTC +120
// min)'; an offset of 0 shows '+0'.
QString GRIBTimeText(TDateTime Time, int32_t UTCOffset) {
  const QString Sign = UTCOffset < 0 ? QStringLiteral("-") : QStringLiteral("+");
  return LocalTimeText(Time + UTCOffset / 1440.0, false) + QStringLiteral(" (UTC ") + Sign +
         QString::number(std::abs(UTCOffset)) + QStringLiteral(" min)");
}

TFrameTimeControl::TFrameTimeControl(QWidget* ToolWindow, std::function<void(TFrameTimeControl*)> OnChange,
                                     THarvex4NavEnv& Env)
    : TFrameScaled(ToolWindow), FEnv(Env) {
  // Now is set before anything that reads the time, because SetFixedTime below starts the fixed
  // time at the GPS clock's current time.
  Now = [] { return NavMsgGetGPSClock()->GetTime(); };
  Build();
  SetFixedTime(Now());
  if (auto* Dock = qobject_cast<QDockWidget*>(ToolWindow)) Dock->setWidget(this);
  {
    const QSignalBlocker Block(ComboBoxRange);
    // Filled with signals blocked, so no range handler runs. SetRange then selects the stored
    // index, which defaults to 8.
    for (int I = 0; I < 13; ++I) ComboBoxRange->addItem(RangeText(I));
  }
  SetRange(NavPanelReadInteger(RegKey, QStringLiteral("TimeRange"), 8));
  // The callback and FCreated are set only at this point, so none of the setup calls above reach
  // OnChange.
  FOnChange = std::move(OnChange);
  FCreated = true;
  SetLanguageTexts();
  FillGRIBTimes();
  RefreshControls();
  AdjustWindowWidth();
}

TFrameTimeControl::~TFrameTimeControl() = default;

void TFrameTimeControl::Build() {
  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(2, 2, 2, 2);
  Row->setSpacing(2);
  auto MakeTool = [this](const QIcon& Icon, const QString& Text) {
    auto* B = new QToolButton(this);
    if (!Icon.isNull()) B->setIcon(Icon);
    if (!Text.isEmpty()) B->setText(Text);
    B->setAutoRaise(true);
    return B;
  };
  // The three mode buttons share one exclusive group; RefreshControls sets which one is checked
  // from FMode.
  auto* Modes = new QButtonGroup(this);
  MenuItemTimeNow = MakeTool(QIcon(), QString());
  MenuItemTimeFixed = MakeTool(QIcon(), QString());
  MenuItemTimeRoute = MakeTool(QIcon(), QString());
  MakeModeIcons();
  for (QToolButton* B : {MenuItemTimeNow, MenuItemTimeFixed, MenuItemTimeRoute}) {
    B->setCheckable(true);
    B->setIconSize(QSize(24, 24));
    Modes->addButton(B);
    Row->addWidget(B);
    connect(B, &QToolButton::clicked, this, [this, B] { MenuItemTimeModeClick(B); });
  }
  MenuItemTimeNow->setChecked(true);
  auto* Separator = new QFrame(this);
  Separator->setFrameShape(QFrame::VLine);
  Separator->setFrameShadow(QFrame::Sunken);
  Row->addWidget(Separator);

  auto* Middle = new QVBoxLayout;
  Middle->setSpacing(0);
  TrackBar = new TTrackBarEx(Qt::Horizontal, this);
  // The slider has 1000 steps over the range: the offset is value / 1000 of the range's seconds.
  TrackBar->setRange(0, 1000);
  TrackBar->setPageStep(100);
  TrackBar->setTickPosition(QSlider::NoTicks);
  TrackBar->setMinimumWidth(250);
  Middle->addWidget(TrackBar);
  auto* Values = new QHBoxLayout;
  LabelTimeSelected = new QLabel(QStringLiteral("00-00-0000 00:00:00"), this);
  LabelTimeSelected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LabelTimeOffset = new QLabel(QStringLiteral(" (offset)"), this);
  Values->addWidget(LabelTimeSelected, 1);
  Values->addWidget(LabelTimeOffset, 1);
  Middle->addLayout(Values);
  Row->addLayout(Middle, 1);
  connect(TrackBar, &QSlider::valueChanged, this, &TFrameTimeControl::TrackBarChange);

  ComboBoxRoutes = new QComboBox(this);
  ComboBoxRoutes->setMinimumContentsLength(14);
  ComboBoxRoutes->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxRange = new QComboBox(this);
  Row->addWidget(ComboBoxRoutes);
  Row->addWidget(ComboBoxRange);
  // activated fires only for user choices, so items selected by code do not call back.
  connect(ComboBoxRoutes, &QComboBox::activated, this, &TFrameTimeControl::ComboBoxRoutesItemClick);
  connect(ComboBoxRange, &QComboBox::activated, this, &TFrameTimeControl::ComboBoxRangeItemClick);

  FFixedItems = new QWidget(this);
  auto* Fixed = new QHBoxLayout(FFixedItems);
  Fixed->setContentsMargins(0, 0, 0, 0);
  Fixed->setSpacing(1);
  MenuItemFixedBackLarge = MakeTool(QIcon(), QStringLiteral("<<"));
  MenuItemFixedBackSmall = MakeTool(QIcon(), QStringLiteral("<"));
  MenuItemFixedForwardSmall = MakeTool(QIcon(), QStringLiteral(">"));
  MenuItemFixedForwardLarge = MakeTool(QIcon(), QStringLiteral(">>"));
  auto MakeSpin = [this](int Min, int Max, bool ReadOnlyText) {
    auto* S = new QSpinBox(FFixedItems);
    S->setRange(Min, Max);
    S->setAlignment(Qt::AlignRight);
    // The date fields change only by their steps: a typed day could name a date that does not exist.
    if (ReadOnlyText)
      if (auto* Edit = S->findChild<QLineEdit*>()) Edit->setReadOnly(true);
    if (Max == 59 || Max == 23) S->setWrapping(false);
    connect(S, &QSpinBox::valueChanged, this, [this, S] { MenuItemTimeFixedValueChange(S); });
    return S;
  };
  // The year is limited to 2000 .. 2100, and the day's maximum is later tied to the chosen month.
  MenuItemFixedDateDay = MakeSpin(1, 31, true);
  MenuItemFixedDateMonth = MakeSpin(1, 12, true);
  MenuItemFixedDateYear = MakeSpin(2000, 2100, true);
  MenuItemFixedTimeHour = MakeSpin(0, 23, false);
  MenuItemFixedTimeMinute = MakeSpin(0, 59, false);
  Fixed->addWidget(MenuItemFixedBackLarge);
  Fixed->addWidget(MenuItemFixedBackSmall);
  Fixed->addWidget(MenuItemFixedDateDay);
  Fixed->addWidget(new QLabel(QStringLiteral("-"), FFixedItems));
  Fixed->addWidget(MenuItemFixedDateMonth);
  Fixed->addWidget(new QLabel(QStringLiteral("-"), FFixedItems));
  Fixed->addWidget(MenuItemFixedDateYear);
  Fixed->addSpacing(4);
  Fixed->addWidget(MenuItemFixedTimeHour);
  Fixed->addWidget(new QLabel(QStringLiteral(":"), FFixedItems));
  Fixed->addWidget(MenuItemFixedTimeMinute);
  Fixed->addWidget(MenuItemFixedForwardSmall);
  Fixed->addWidget(MenuItemFixedForwardLarge);
  Fixed->addSpacing(4);
  ComboBoxGRIB = new QComboBox(FFixedItems);
  ComboBoxGRIB->setPlaceholderText(QStringLiteral("GRIB"));
  ComboBoxGRIB->setMinimumContentsLength(10);
  ComboBoxGRIB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Fixed->addWidget(ComboBoxGRIB);
  Row->addWidget(FFixedItems);
  connect(ComboBoxGRIB, &QComboBox::activated, this, &TFrameTimeControl::ComboBoxGRIBItemClick);
  for (QToolButton* B : {MenuItemFixedBackLarge, MenuItemFixedBackSmall, MenuItemFixedForwardSmall,
                         MenuItemFixedForwardLarge})
    connect(B, &QToolButton::clicked, this, [this, B] { MenuItemTimeFixedStepClick(B); });
}

void TFrameTimeControl::MakeModeIcons() {
  // The icons use the button text colour and are redrawn on every palette change, so they follow
  // night view.
  const QColor Ink = palette().color(QPalette::ButtonText);
  MenuItemTimeNow->setIcon(ModeIcon(0, Ink));
  MenuItemTimeFixed->setIcon(ModeIcon(1, Ink));
  MenuItemTimeRoute->setIcon(ModeIcon(2, Ink));
}

void TFrameTimeControl::changeEvent(QEvent* Event) {
  TFrameScaled::changeEvent(Event);
  // Guards against a palette change that arrives before Build has created the buttons.
  if (Event->type() == QEvent::PaletteChange && MenuItemTimeNow) MakeModeIcons();
}

// In minutes; it is divided by 1440 wherever it is added to a TDateTime.
int32_t TFrameTimeControl::UTCOffset() const { return NavMsgGetGPSClock()->GetUTCOffset(); }

void TFrameTimeControl::Changed() {
  if (FCreated && FOnChange) FOnChange(this);
}

// A hidden panel returns the plain current time, without offset. Otherwise the slider offset in
// seconds / 86400 is added to the mode's base; for example, in fixed mode an offset of 3600 s adds
// 1/24 day. In route mode the active route counts from now and the edited route from its start
// time; anything else returns 0.
TDateTime TFrameTimeControl::GetDisplayTime() const {
  const TDateTime NowTime = Now();
  if (isHidden()) return NowTime;
  const double Offset = GetTimeOffset() / 86400.0;
  switch (FMode) {
    case 0: return NowTime + Offset;
    case 1: return FFixedTime + Offset;
    default: {
      const INavRoute* Route = GetSelectedRoute();
      if (Route && Route == FActiveRoute) return NowTime + Offset;
      if (Route && Route == FEditedRoute) return Route->GetStartTime() + Offset;
      return 0;
    }
  }
}

float TFrameTimeControl::GetTimeOffset() const {
  // Example: the slider at 250 of 1000 with a range of 86400 s gives 21600 s. The result is
  // computed in float.
  return static_cast<float>(TrackBar->value()) / static_cast<float>(TrackBar->maximum()) *
         static_cast<float>(FRangeSeconds);
}

INavRoute* TFrameTimeControl::GetSelectedRoute() const {
  // Each item carries its INavRoute as a void pointer; with no selection the result is nullptr.
  return ComboBoxRoutes->currentIndex() < 0 ? nullptr
                                            : static_cast<INavRoute*>(ComboBoxRoutes->currentData().value<void*>());
}

void TFrameTimeControl::SetFixedTime(TDateTime Time) {
  // The comparison is made before the seconds are cleared, so a time that differs only in its
  // seconds still goes through.
  if (Time == FFixedTime) return;
  // Seconds cleared, milliseconds kept, as the stored fixed time always was.
  QDateTime T = DateTimeToQDateTime(Time);
  // Example: 12:34:56.789 becomes 12:34:00.789.
  T = T.addSecs(-T.time().second());
  FFixedTime = QDateTimeToDateTime(T);
  // A new fixed time resets the slider, then is stored and shown.
  SetPosition(0);
  NavPanelWriteDateTime(RegKey, QStringLiteral("TimeFixed"), FFixedTime);
  RefreshControls();
}

void TFrameTimeControl::SetMode(uint8_t Mode) {
  // Route mode with a selected route takes its range from the route. Any other case restores the
  // combo's range, which SetRange skips when the seconds already match. The refresh and the width
  // update run even when the mode is unchanged.
  if (Mode != FMode) {
    FMode = Mode;
    if (FMode == 2 && GetSelectedRoute())
      RefreshRouteRange();
    else
      SetRange(ComboBoxRange->currentIndex());
    SetPosition(0);
    NavPanelWriteInteger(RegKey, QStringLiteral("TimeMode"), FMode);
  }
  RefreshControls();
  AdjustWindowWidth();
}

void TFrameTimeControl::SetRange(int Index) {
  // An index out of range falls back to 0. When the seconds already match, nothing is written and
  // the slider is not reset.
  if (Index < 0 || Index > 12) Index = 0;
  const int32_t Seconds = TimeRangeSeconds[static_cast<size_t>(Index)];
  if (FRangeSeconds == Seconds) return;
  {
    const QSignalBlocker Block(ComboBoxRange);
    ComboBoxRange->setCurrentIndex(Index);
  }
  FRangeSeconds = Seconds;
  NavPanelWriteInteger(RegKey, QStringLiteral("TimeRange"), Index);
  SetPosition(0);
}

void TFrameTimeControl::SetPosition(double Position) {
  // Only positions from the minimum up to, but not including, the maximum are applied. Signals are
  // blocked so that TrackBarChange does not run. Changed is called in every case.
  if (Position >= TrackBar->minimum() && Position < TrackBar->maximum()) {
    const QSignalBlocker Block(TrackBar);
    TrackBar->setValue(static_cast<int>(std::lround(Position)));
    UpdateOffsetLabel();
  }
  Changed();
}

void TFrameTimeControl::TrackBarChange() {
  // Handles a user move: refreshes the controls and the offset label, then reports the change.
  RefreshControls();
  UpdateOffsetLabel();
  Changed();
}

void TFrameTimeControl::RefreshRouteRange() {
  if (FMode != 2) return;
  const int32_t Old = FRangeSeconds;
  // The range is cleared first. Without a selected route it stays 0, and because the function
  // returns early, Changed is not called.
  FRangeSeconds = 0;
  const INavRoute* Route = GetSelectedRoute();
  if (!Route) return;
  const bool Active = Route == FActiveRoute;
  // The active route runs from now and has its active point marked, so reaching that point before
  // any ETA gives range 0. An edited route runs from its own start time and has no active point.
  const TDateTime Start = Active ? Now() : Route->GetStartTime();
  const INavRouter* Router = Route->GetRouter();
  const INavRoutePoint* ActivePoint = Active && Router ? Router->GetActivePoint() : nullptr;
  std::vector<TRoutePointTime> Points;
  // Collected from last to first, the order in which RouteRangeSeconds walks them.
  for (const INavRoutePoint* P = Route->GetLastPoint(); P; P = Route->GetPrevPoint(P))
    Points.push_back({P->GetETA(), P == ActivePoint});
  FRangeSeconds = RouteRangeSeconds(Points, Start);
  // Reported only when the range has changed.
  if (FRangeSeconds != Old) Changed();
}

void TFrameTimeControl::RefreshRouteTime() {
  if (FMode == 2 && GetSelectedRoute()) RefreshRouteRange();
}

void TFrameTimeControl::UpdateClock(TDateTime Tick) {
  // Runs on each clock tick: updates the selected-time label from Tick, then the offset label.
  ShowSelectedTime(Tick);
  UpdateOffsetLabel();
}

void TFrameTimeControl::RebuildRouteList() {
  INavRoute* Keep = GetSelectedRoute();
  // The selection is kept only if it is still the active or the edited route.
  if (Keep != FActiveRoute && Keep != FEditedRoute) Keep = nullptr;
  {
    const QSignalBlocker Block(ComboBoxRoutes);
    ComboBoxRoutes->clear();
    auto Add = [this](INavRoute* Route) {
      QString Name = GetRoutePlanName(Route);
      if (Name.isEmpty()) Name = LangStr(TextNoName);
      ComboBoxRoutes->addItem(Name, QVariant::fromValue<void*>(Route));
    };
    // The list has at most two entries: the active route, then the edited route if it is a
    // different one. A route with an empty name shows the language's no-name text.
    if (FActiveRoute) Add(FActiveRoute);
    if (FEditedRoute && FEditedRoute != FActiveRoute) Add(FEditedRoute);
  }
  SelectRoute(Keep);
}

void TFrameTimeControl::SelectRoute(INavRoute* Route) {
  {
    const QSignalBlocker Block(ComboBoxRoutes);
    // A route that is not in the list, or nullptr, falls back to the first item when there is one.
    ComboBoxRoutes->setCurrentIndex(Route ? ComboBoxRoutes->findData(QVariant::fromValue<void*>(Route)) : -1);
    if (ComboBoxRoutes->currentIndex() < 0 && ComboBoxRoutes->count() > 0) ComboBoxRoutes->setCurrentIndex(0);
  }
  // The slider always returns to 0. The route range is recomputed only when a route was passed and
  // route mode is on.
  SetPosition(0);
  if (Route && FMode == 2) RefreshRouteRange();
}

void TFrameTimeControl::SetActiveRoute(INavRoute* Route) {
  if (Route == FActiveRoute) return;
  FActiveRoute = Route;
  RebuildRouteList();
  // If route mode is on and no route is left, the panel falls back to now mode; otherwise the
  // controls are refreshed.
  if (FMode == 2 && !FActiveRoute && !FEditedRoute)
    SetMode(0);
  else
    RefreshControls();
}

void TFrameTimeControl::SetEditedRoute(INavRoute* Route) {
  if (Route == FEditedRoute) return;
  FEditedRoute = Route;
  RebuildRouteList();
  if (FMode == 2 && !FActiveRoute && !FEditedRoute)
    SetMode(0);
  else
    RefreshControls();
}

void TFrameTimeControl::UpdateRouteName(INavRoute* Route) {
  const int I = Route ? ComboBoxRoutes->findData(QVariant::fromValue<void*>(Route)) : -1;
  // Only an entry already in the list is renamed, in place.
  if (I >= 0) ComboBoxRoutes->setItemText(I, GetRoutePlanName(Route));
}

void TFrameTimeControl::NavEnvEvent(const TNavChange& Change) {
  const INavRoutePlannerManager* Manager = FEnv.RoutePlannerManager.get();
  // The plan given with the change is used first; otherwise the change's route is looked up in the
  // route planner manager, if there is one.
  auto Found = [&]() -> INavRoute* {
    if (Change.Plan) return Change.Plan;
    return Change.Route && Manager ? Manager->FindRoute(Change.Route) : nullptr;
  };
  switch (Change.Kind) {
    case 8: SetActiveRoute(Found()); break;
    case 9: SetActiveRoute(nullptr); break;
    // Kind 14 refreshes either the active or the edited route, depending on the environment's
    // EditRouterIsBoats, and then the route range.
    case 14:
      if (FEnv.EditRouterIsBoats)
        SetActiveRoute(FEnv.GetActiveRoute());
      else
        SetEditedRoute(FEnv.EditedRoute);
      RefreshRouteRange();
      break;
    case 16: SetEditedRoute(Found()); break;
    case 17: SetEditedRoute(nullptr); break;
    case 18: UpdateRouteName(Found()); break;
    default: break;
  }
}

void TFrameTimeControl::SetLanguageTexts() {
  // Renames the range items in place, so the selection is kept.
  for (int I = 0; I < 13 && I < ComboBoxRange->count(); ++I) ComboBoxRange->setItemText(I, RangeText(I));
  MenuItemTimeNow->setToolTip(LangStr(TextCurrentTime));
  MenuItemTimeFixed->setToolTip(LangStr(TextFixedTime));
  MenuItemTimeRoute->setToolTip(LangStr(TextRouteTime));
  RefreshControls();
}

void TFrameTimeControl::FillGRIBTimes() {
  std::vector<TDateTime> Times;
  if (const IGRIBManager* Manager = FEnv.GRIBManager.get()) {
    // Collects every time of every active parameter in every file, skipping missing files and
    // parameters.
    for (int32_t F = 0; F < Manager->GetCount(); ++F) {
      const IGRIBFile* File = Manager->GetFile(F);
      if (!File) continue;
      for (int32_t P = 0; P < File->GetParameterCount(); ++P) {
        const IGRIBParameter* Parameter = File->GetParameter(P);
        if (!Parameter || !Parameter->IsActive()) continue;
        for (int32_t T = 0; T < Parameter->GetTimeCount(); ++T) Times.push_back(Parameter->GetTime(T));
      }
    }
  }
  FGRIBTimes = DistinctSortedTimes(std::move(Times));
  {
    const QSignalBlocker Block(ComboBoxGRIB);
    ComboBoxGRIB->clear();
    // The texts use the UTC offset at the moment of filling. The combo starts with no selection,
    // so the GRIB placeholder shows.
    const int32_t Offset = UTCOffset();
    for (TDateTime T : FGRIBTimes) ComboBoxGRIB->addItem(GRIBTimeText(T, Offset));
    ComboBoxGRIB->setCurrentIndex(-1);
  }
  RefreshControls();
}

void TFrameTimeControl::RefreshControls() {
  ComboBoxRange->setVisible(FMode != 2);
  ComboBoxRoutes->setVisible(FMode == 2);
  FFixedItems->setVisible(FMode == 1);
  // The GRIB combo is disabled while it holds no times.
  ComboBoxGRIB->setEnabled(ComboBoxGRIB->count() > 0);
  QToolButton* Checked = FMode == 0 ? MenuItemTimeNow : FMode == 1 ? MenuItemTimeFixed : MenuItemTimeRoute;
  if (!Checked->isChecked()) Checked->setChecked(true);
  MenuItemTimeRoute->setEnabled(FActiveRoute || FEditedRoute);
  // Written with their signals blocked: each field alone would make intermediate dates (31 Feb).
  const QDateTime Local = DateTimeToQDateTime(FFixedTime + UTCOffset() / 1440.0);
  // The fields show local time: the fixed UTC time plus the offset in minutes / 1440.
  const QDate D = Local.date();
  const QTime T = Local.time();
  const std::initializer_list<std::pair<QSpinBox*, int>> Fields = {{MenuItemFixedDateMonth, D.month()},
                                                                   {MenuItemFixedDateYear, D.year()},
                                                                   {MenuItemFixedTimeHour, T.hour()},
                                                                   {MenuItemFixedTimeMinute, T.minute()}};
  for (const auto& [Spin, Value] : Fields) {
    const QSignalBlocker Block(Spin);
    Spin->setValue(Value);
  }
  {
    const QSignalBlocker Block(MenuItemFixedDateDay);
    // The day's maximum is set before its value, so a day of 29 .. 31 is not clamped by a shorter
    // month left over from before.
    MenuItemFixedDateDay->setMaximum(D.daysInMonth());
    MenuItemFixedDateDay->setValue(D.day());
  }
  // The selected-time label is recomputed from the clock on every refresh.
  ShowSelectedTime(Now());
}

void TFrameTimeControl::ApplyFixedTimeFields() {
  // The fields hold local time, so they are built as UTC and then the offset is taken off. For
  // example, with an offset of +60 minutes, 12:00 in the fields sets 11:00 UTC.
  const QDate D(MenuItemFixedDateYear->value(), MenuItemFixedDateMonth->value(), MenuItemFixedDateDay->value());
  const QDateTime T(D, QTime(MenuItemFixedTimeHour->value(), MenuItemFixedTimeMinute->value()), QTimeZone::utc());
  SetFixedTime(QDateTimeToDateTime(T) - UTCOffset() / 1440.0);
}

void TFrameTimeControl::ShowSelectedTime(TDateTime NowTime) {
  TDateTime Base = 0;
  switch (FMode) {
    case 0: Base = NowTime; break;
    case 1: Base = FFixedTime; break;
    default: {
      const INavRoute* Route = GetSelectedRoute();
      if (Route && Route == FActiveRoute)
        Base = NowTime;
      else if (Route && Route == FEditedRoute)
        Base = Route->GetStartTime();
      else
        return;
    }
  }
  // The offset is rounded to whole seconds before it is added. In route mode without a listed
  // route, the label keeps its old text.
  const double Offset = std::lround(GetTimeOffset());
  SetLabelText(LabelTimeSelected, LocalTimeText(Base + Offset / 86400.0 + UTCOffset() / 1440.0, true));
}

void TFrameTimeControl::UpdateOffsetLabel() {
  const int64_t Seconds = std::lround(GetTimeOffset());
  // Once the offset exceeds a day, FormatDuration gets 15 instead of 7 as its first argument,
  // together with the language's day, hour, minute and second letters.
  const QString Text = FormatDuration(Seconds > 86400 ? 15 : 7, LangStr(TextSuffixD), LangStr(TextSuffixH), Seconds,
                                      LangStr(TextSuffixM), LangStr(TextSuffixS), true);
  SetLabelText(LabelTimeOffset, QStringLiteral(" (+ ") + Text + u')');
}

void TFrameTimeControl::AdjustWindowWidth() {
  // Only applies when the parent is a dock widget.
  if (!qobject_cast<QDockWidget*>(parentWidget())) return;
  // The track bar keeps at least 250 pixels beside the mode and property items.
  setMinimumWidth(minimumSizeHint().width());
}

void TFrameTimeControl::MenuItemTimeModeClick(QToolButton* Sender) {
  // Any sender other than the now and fixed buttons selects route mode.
  const uint8_t Mode = (Sender == MenuItemTimeNow) ? 0 : (Sender == MenuItemTimeFixed) ? 1 : 2;
  SetMode(Mode);
}

void TFrameTimeControl::ComboBoxRangeItemClick() { SetRange(ComboBoxRange->currentIndex()); }

// Choosing the same route again still resets the slider.
void TFrameTimeControl::ComboBoxRoutesItemClick() { SelectRoute(GetSelectedRoute()); }

void TFrameTimeControl::ComboBoxGRIBItemClick() {
  const int I = ComboBoxGRIB->currentIndex();
  // The combo's items were added from FGRIBTimes in order, so the index maps straight onto it.
  if (I >= 0 && I < static_cast<int>(FGRIBTimes.size())) SetFixedTime(FGRIBTimes[static_cast<size_t>(I)]);
}

void TFrameTimeControl::MenuItemTimeFixedStepClick(QToolButton* Sender) {
  // Small steps are one hour and large ones are LargeStepDays; any other sender changes nothing.
  double Step = 0;
  if (Sender == MenuItemFixedBackSmall) Step = -1.0 / 24;
  if (Sender == MenuItemFixedForwardSmall) Step = 1.0 / 24;
  if (Sender == MenuItemFixedBackLarge) Step = -LargeStepDays;
  if (Sender == MenuItemFixedForwardLarge) Step = LargeStepDays;
  if (Step != 0) SetFixedTime(FFixedTime + Step);
}

void TFrameTimeControl::MenuItemTimeFixedValueChange(QSpinBox* Sender) {
  // A new month or year lowers the day's maximum, which clamps the day while its signals are
  // blocked. For example, 31 January moved to February 2023 becomes 28 February when the fields
  // are applied.
  if (Sender == MenuItemFixedDateMonth || Sender == MenuItemFixedDateYear) {
    const int Days = DaysInMonth(MenuItemFixedDateYear->value(), MenuItemFixedDateMonth->value());
    const QSignalBlocker Block(MenuItemFixedDateDay);
    MenuItemFixedDateDay->setMaximum(Days);  // lowers a larger day with it
  }
  ApplyFixedTimeFields();
}
