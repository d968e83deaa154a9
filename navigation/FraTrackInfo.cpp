/*
 * Shows a list of tracks with each one's speed and course at one chosen moment, a bar per track
 * giving its time span within the common range, and a slider with play controls that move that
 * moment. SetTrack collects the tracks that have points, sets the range FStart..FEnd over them and
 * resets the model. Every time change then passes through MoveTo or TrackBarTimeChange, which set
 * FTime, call OnTimeChange and refill the rows' SOG and COG. A one-second timer steps the time,
 * and dragging in the time column sets it directly. The delegate reads RangeStart, RangeEnd and
 * Time back from the frame to draw its bars.
 */
#include "FraTrackInfo.h"

#include "NavPanelParts.h"
#include "TrackInfoModel.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvControls.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvUnits.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvAngleText.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr TLanguageStrings TextTime = {"Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid"};
constexpr TLanguageStrings TextDate = {"Date", "Datum", "Datum", "Date", "Fecha", "Data", "Dato", "Datum"};

// Factor is the track seconds played per real second: "1s/5m" has 300, so each timer tick moves
// five minutes.
struct TSpeed {
  const char* Text;
  float Factor;
};
constexpr TSpeed Speeds[] = {{"1s/0.25s", 0.25F}, {"1s/0.5s", 0.5F}, {"1s/1s", 1},    {"1s/5s", 5},
                             {"1s/10s", 10},      {"1s/30s", 30},    {"1s/1m", 60},   {"1s/5m", 300},
                             {"1s/10m", 600},     {"1s/30m", 1800},  {"1s/1h", 3600}};
// The slider's resolution: the range is cut into 500 steps whatever its length.
constexpr int BarMax = 500;
// One second as a fraction of a day, the unit of TDateTime.
constexpr double Second = 1.0 / 86400;

// TDateTime counts days from 30 Dec 1899, so 1.5 becomes 31 Dec 1899 12:00 UTC; rounding to whole
// milliseconds keeps fractions such as 1/86400 from losing a millisecond.
QDateTime ToDateTime(TDateTime T) {
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(std::llround(T * 86400000.0));
}

// The colour square of column 0 and the time bar of column 1.
class TTrackInfoDelegate : public QStyledItemDelegate {
 public:
  TTrackInfoDelegate(TFrameTrackInfo* Frame, QTreeView* View) : QStyledItemDelegate(View), FFrame(Frame) {}

  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const auto* Track = static_cast<INavTrack*>(Index.data(TTrackInfoModel::TrackRole).value<void*>());
    if (Index.column() == TTrackInfoModel::ColumnName && Track) {
      QStyleOptionViewItem Shifted = Option;
      // Text starts 18 px further right to leave room for the 11 px colour square drawn at left +
      // 3.
      Shifted.rect.setLeft(Option.rect.left() + 18);
      QStyledItemDelegate::paint(P, Shifted, Index);
      // Only the RGB part of the track colour is used; in night mode it is converted so the square
      // matches the night palette.
      uint32_t Color = Track->GetColor() & 0xFFFFFF;
      if (INightScreen* Night = NightScreen(); Night && Night->IsActive()) Color = Night->ConvertRGB(Color);
      const QRect Square(Option.rect.left() + 3, Option.rect.center().y() - 5, 11, 11);
      P->fillRect(Square, QColor::fromRgb(Color));
      P->setPen(QColor(0, 0, 0, 128));
      P->drawRect(Square.adjusted(0, 0, -1, -1));
      // A light overlay on the upper half of the square.
      P->fillRect(Square.adjusted(1, 1, -1, -Square.height() / 2), QColor(255, 255, 255, 70));
      return;
    }
    QStyledItemDelegate::paint(P, Option, Index);
    if (Index.column() != TTrackInfoModel::ColumnTime || !Track) return;
    const double Start = FFrame->RangeStart(), Span = FFrame->RangeEnd() - Start;
    // A zero span would divide by zero in X below.
    if (Span == 0) return;
    const int L = Option.rect.left(), W = Option.rect.width(), Y = Option.rect.center().y();
    // Maps a time linearly onto the cell: with Start 0, Span 1 day, L 150 and W 166, T 0.5 gives
    // 150 + 83 = 233.
    const auto X = [&](double T) { return L + static_cast<int>(std::lround(W * (T - Start) / Span)); };
    // The bar takes the colour of the row's text, which the style paints highlighted in a selected
    // row with focus or without.
    const bool Selected = Option.state & QStyle::State_Selected;
    P->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::WindowText));
    const int X1 = X(Track->GetStartTime()), X2 = X(Track->GetEndTime());
    // The track's span as a line with short ticks at both ends; the end tick is one pixel in so it
    // stays inside the span.
    P->drawLine(X1, Y, X2, Y);
    P->drawLine(X1, Y - 1, X1, Y + 2);
    P->drawLine(X2 - 1, Y - 1, X2 - 1, Y + 2);
    // The current time as a vertical line through the whole row, so all rows' markers line up.
    const int XT = X(FFrame->Time());
    P->drawLine(XT, Option.rect.top(), XT, Option.rect.bottom());
  }

 private:
  TFrameTrackInfo* FFrame;
};

QToolButton* MakeButton(QWidget* Parent, QStyle::StandardPixmap Icon) {
  auto* Button = new QToolButton(Parent);
  Button->setIcon(Parent->style()->standardIcon(Icon));
  Button->setAutoRaise(true);
  RegisterNightScreenButton(NightScreen(), Button);
  return Button;
}

}  // namespace

// 60 gives " +60 min", -30 gives " -30 min", 0 an empty text, so "(UTC)" stands alone.
QString TFrameTrackInfo::UTCOffsetText(int32_t Minutes) {
  if (Minutes > 0) return QStringLiteral(" +") + QString::number(Minutes) + QStringLiteral(" min");
  if (Minutes < 0) return QStringLiteral(" -") + QString::number(-Minutes) + QStringLiteral(" min");
  return {};
}

TFrameTrackInfo::TFrameTrackInfo(QWidget* DockablePanel, THarvex4NavEnv* Env) : TFrameScaled(DockablePanel), FEnv(Env) {
  setObjectName(QStringLiteral("FrameTrackInfo"));
  Model = new TTrackInfoModel(this);
  ListView = new QTreeView(this);
  ListView->setRootIsDecorated(false);
  ListView->setUniformRowHeights(true);
  ListView->setAlternatingRowColors(true);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setModel(Model);
  ListView->setItemDelegate(new TTrackInfoDelegate(this, ListView));
  // Fixed widths for all four columns instead of stretching the last.
  ListView->header()->setStretchLastSection(false);
  ListView->setColumnWidth(TTrackInfoModel::ColumnName, 150);
  ListView->setColumnWidth(TTrackInfoModel::ColumnTime, 166);
  ListView->setColumnWidth(TTrackInfoModel::ColumnSOG, 62);
  ListView->setColumnWidth(TTrackInfoModel::ColumnCOG, 55);
  // Mouse presses and drags on the list are caught in eventFilter to scrub the time column.
  ListView->viewport()->installEventFilter(this);
  QPalette Palette = ListView->palette();
  Palette.setColor(QPalette::AlternateBase, TColorToQColor(AlternateRowColor()));
  ListView->setPalette(Palette);

  auto* PanelDate = new QWidget(this);
  auto* DateRow = new QHBoxLayout(PanelDate);
  DateRow->setContentsMargins(6, 2, 6, 2);
  LabelDate = new QLabel(PanelDate);
  LabelDateValue = new QLabel(PanelDate);
  LabelTime = new QLabel(PanelDate);
  LabelTimeValue = new QLabel(PanelDate);
  DateRow->addWidget(LabelDate);
  DateRow->addWidget(LabelDateValue);
  DateRow->addWidget(LabelTime);
  DateRow->addWidget(LabelTimeValue);
  DateRow->addStretch(1);

  auto* PanelControls = new QWidget(this);
  auto* Controls = new QHBoxLayout(PanelControls);
  Controls->setContentsMargins(6, 0, 6, 4);
  TrackBarTime = new TTrackBarEx(Qt::Horizontal, PanelControls);
  TrackBarTime->setRange(0, BarMax);
  TrackBarTime->setTickPosition(QSlider::NoTicks);
  ButtonBegin = MakeButton(PanelControls, QStyle::SP_MediaSkipBackward);
  ButtonBack = MakeButton(PanelControls, QStyle::SP_MediaSeekBackward);
  ButtonPause = MakeButton(PanelControls, QStyle::SP_MediaPause);
  ButtonForward = MakeButton(PanelControls, QStyle::SP_MediaSeekForward);
  ButtonEnd = MakeButton(PanelControls, QStyle::SP_MediaSkipForward);
  ComboBoxSpeed = new QComboBox(PanelControls);
  for (const TSpeed& S : Speeds) ComboBoxSpeed->addItem(QString::fromLatin1(S.Text), S.Factor);
  ComboBoxSpeed->setMaxVisibleItems(11);
  // Index 2 is "1s/1s", real-time playback.
  ComboBoxSpeed->setCurrentIndex(2);
  Controls->addWidget(TrackBarTime, 1);
  for (QToolButton* B : {ButtonBegin, ButtonBack, ButtonPause, ButtonForward, ButtonEnd}) Controls->addWidget(B);
  Controls->addWidget(ComboBoxSpeed);

  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(2);
  Column->addWidget(ListView, 1);
  Column->addWidget(PanelDate);
  Column->addWidget(PanelControls);
  PlaceInDockablePanel(DockablePanel, this);

  Timer = new QTimer(this);
  // TimerTimer's step is derived from this interval, so changing it keeps the playback speed per
  // real second.
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  connect(TrackBarTime, &QSlider::valueChanged, this, [this] { TrackBarTimeChange(); });
  connect(ButtonBegin, &QToolButton::clicked, this, [this] { ButtonBeginClick(); });
  connect(ButtonBack, &QToolButton::clicked, this, [this] { ButtonBackClick(); });
  connect(ButtonPause, &QToolButton::clicked, this, [this] { ButtonPauseClick(); });
  connect(ButtonForward, &QToolButton::clicked, this, [this] { ButtonForwardClick(); });
  connect(ButtonEnd, &QToolButton::clicked, this, [this] { ButtonEndClick(); });
  // activated fires only on a user choice, not on the setCurrentIndex above.
  connect(ComboBoxSpeed, &QComboBox::activated, this, [this] { ComboBoxSpeedChange(); });
  connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ListViewChange(); });

  SetLanguageTexts();
  // With no list the range becomes now to now + 1 s, so the slider and labels start in a valid
  // state.
  SetTrack(nullptr);
  UpdateUnits();
}

TFrameTrackInfo::~TFrameTrackInfo() = default;

// Clamps to [FStart, FEnd]; relies on FStart <= FEnd, which SetTrack sets up.
TDateTime TFrameTrackInfo::Limit(TDateTime T) const { return std::min(std::max(T, FStart), FEnd); }

// Rows come in the reverse of the draw list's order; items without a track or whose track has no
// points are left out.
void TFrameTrackInfo::SetTrack(const INavTrackDrawList* List) {
  // Cleared first so the selection made below is not skipped by SelectSegment's equality check.
  FSelected = nullptr;
  std::vector<INavTrack*> Tracks;
  const int32_t Count = List ? List->GetCount() : 0;
  for (int32_t I = Count - 1; I >= 0; --I) {
    const INavTrackDrawItem* Item = List->GetItem(I);
    if (INavTrack* T = Item ? Item->GetTrack() : nullptr; T && T->HasPoints()) Tracks.push_back(T);
  }
  if (Count > 0) {
    // Start from a far value so the first track's start always replaces it.
    FStart = 2147483647.0;
    FEnd = 0;
    for (INavTrack* T : Tracks) {
      FEnd = std::max(FEnd, T->GetEndTime());
      FStart = std::min(FStart, T->GetStartTime());
    }
    // A single instant is widened to one second so the slider and the delegate have a nonzero
    // span.
    if (FEnd == FStart) FEnd = FStart + Second;
  } else {
    FStart = KvNowUTC();
    FEnd = FStart + Second;
  }
  Model->Reset(Tracks);
  // Setting the current index raises selectionChanged, which reaches SelectSegment through
  // ListViewChange.
  if (Model->rowCount() > 0) ListView->setCurrentIndex(Model->index(0, 0));
  else SelectSegment(nullptr);
  // A new list needs the slider placed in its range and its rows filled even when the time stays.
  MoveTo(Limit(FTime));
  UpdateTimeLabels();
  UpdateEnabled();
}

void TFrameTrackInfo::MoveTo(TDateTime T) {
  FTime = Limit(T);
  {
    // Without the blocker, valueChanged would run TrackBarTimeChange and replace FTime by the
    // slider's rounded step.
    const QSignalBlocker Block(TrackBarTime);
    const double Span = FEnd - FStart;
    // The time's share of the span in slider steps: 30% of the span gives 150 of 500.
    TrackBarTime->setValue(Span != 0 ? static_cast<int>(std::lround((FTime - FStart) * BarMax / Span)) : 0);
  }
  if (OnTimeChange) OnTimeChange(*this);
  UpdateRowValues();
}

void TFrameTrackInfo::SetTime(TDateTime T) {
  // Labels refresh even when the time stays, for callers that changed the offset or selection.
  if (T != FTime) MoveTo(T);
  UpdateTimeLabels();
}

void TFrameTrackInfo::SelectSegment(INavTrack* Track) {
  // Repeated selection of the same track raises no OnTrackChange.
  if (Track == FSelected) return;
  FSelected = Track;
  if (const int Row = Model->Find(Track); Row >= 0) {
    // Blocked so setting the current row does not re-enter ListViewChange; a track not in the
    // model changes no row.
    const QSignalBlocker Block(ListView->selectionModel());
    ListView->setCurrentIndex(Model->index(Row, 0));
    ListView->viewport()->update();
  }
  if (OnTrackChange) OnTrackChange(*this);
  UpdateTimeLabels();
}

void TFrameTrackInfo::UpdateRowValues() {
  const QString Unit = UnitToStr(FSpeedUnit);
  for (int Row = 0; Row < Model->rowCount(); ++Row) {
    const INavTrack* T = Model->Track(Row);
    double SOG = 0, COG = 0;
    // A track outside its own span at FTime, or without a speed and course there, shows dashes.
    if (T->GetStartTime() <= FTime && FTime <= T->GetEndTime() && T->GetSpeedCourseAt(FTime, SOG, COG)) {
      // SOG arrives in m/s and is converted to the chosen unit; COG arrives in radians and is
      // shown in degrees with one decimal.
      Model->SetValues(Row, NavFixedText(UnitConvert(SOG, UnitMetresPerSecond, FSpeedUnit), 1) + u' ' + Unit,
                       NavFixedText(ReduceAngle0F(static_cast<float>(COG)) * 180 / std::numbers::pi, 1) +
                           QStringLiteral("°"));
    } else {
      Model->SetValues(Row, QStringLiteral("--- ") + Unit, QStringLiteral("---°"));
    }
  }
  // Repaints the rows so the delegate also moves the time markers.
  ListView->viewport()->update();
}

void TFrameTrackInfo::UpdateTimeLabels() {
  // A track of one point or none has no time to show.
  if (!FSelected || FSelected->GetPointCount() <= 1) {
    LabelTimeValue->setText(QStringLiteral("---"));
    LabelDateValue->setText(QStringLiteral("---"));
    return;
  }
  // FUTCOffset is in minutes and a day has 1440, so 60 adds 1/24 day.
  const QDateTime Local = ToDateTime(FTime + FUTCOffset / 1440.0);
  const TFormatSettings& F = FormatSettingsLocal();
  QString Pattern = F.LongTimeFormat;
  // The long time format may name a time zone; the text names the offset itself.
  Pattern.remove(u't');
  LabelTimeValue->setText(Local.time().toString(Pattern.trimmed()) + QStringLiteral(" (UTC") +
                          UTCOffsetText(FUTCOffset) + u')');
  LabelDateValue->setText(DateTimeText(Local, QStringLiteral("dd MMMM yyyy")));
}

void TFrameTrackInfo::UpdateEnabled() {
  // With no rows everything but the speed box is disabled.
  const bool Any = Model->rowCount() > 0;
  for (QWidget* W : std::initializer_list<QWidget*>{LabelDate, LabelDateValue, LabelTime, LabelTimeValue, TrackBarTime,
                                                    ButtonBegin, ButtonBack, ButtonPause, ButtonForward, ButtonEnd,
                                                    ListView})
    W->setEnabled(Any);
}

void TFrameTrackInfo::SetLanguageTexts() {
  LabelTime->setText(QStringLiteral("  ") + LangStr(TextTime) + QStringLiteral(":  "));
  LabelDate->setText(LangStr(TextDate) + QStringLiteral(":  "));
  Model->SetLanguageTexts();
}

void TFrameTrackInfo::UpdateUnits() {
  // Caches the clock's UTC offset and the speed unit; call again after either changes so rows and
  // labels follow.
  FUTCOffset = NavMsgGetGPSClock()->GetUTCOffset();
  FSpeedUnit = FEnv->SpeedUnit;
  UpdateRowValues();
  UpdateTimeLabels();
}

void TFrameTrackInfo::ButtonBeginClick() { SetTime(FStart); }
void TFrameTrackInfo::ButtonEndClick() { SetTime(FEnd); }

void TFrameTrackInfo::ButtonBackClick() {
  // Sets the direction and (re)starts the timer; the speed factor stays.
  FDirection = -1;
  Timer->start();
}

void TFrameTrackInfo::ButtonForwardClick() {
  FDirection = 1;
  Timer->start();
}

void TFrameTrackInfo::ButtonPauseClick() {
  // Pause toggles the timer and keeps the last direction.
  if (Timer->isActive()) Timer->stop();
  else Timer->start();
}

void TFrameTrackInfo::ComboBoxSpeedChange() { FFactor = ComboBoxSpeed->currentData().toFloat(); }

void TFrameTrackInfo::TrackBarTimeChange() {
  // The slider value as a share of the range: 250 of 500 gives the middle of the span. No clamping
  // is needed since the value stays within 0..500.
  FTime = FStart + TrackBarTime->value() / static_cast<double>(BarMax) * (FEnd - FStart);
  if (OnTimeChange) OnTimeChange(*this);
  UpdateRowValues();
  UpdateTimeLabels();
}

// FFactor seconds per tick: with a 1000 ms interval and factor 60 the step is 60/86400 day, one
// minute; SetTime clamps at FStart and FEnd.
void TFrameTrackInfo::TimerTimer() { SetTime(FTime + FDirection * FFactor / (1000.0 / Timer->interval() * 86400)); }

void TFrameTrackInfo::ListViewChange() {
  const QModelIndexList Rows = ListView->selectionModel()->selectedRows();
  // Single selection, so the first selected row is the only one.
  SelectSegment(Rows.isEmpty() ? nullptr : Model->Track(Rows.first().row()));
}

void TFrameTrackInfo::DragTo(int X) {
  const QHeaderView* Header = ListView->header();
  const int Left = Header->sectionViewportPosition(TTrackInfoModel::ColumnTime);
  const int Width = Header->sectionSize(TTrackInfoModel::ColumnTime);
  // Ignores X outside the time column; Width < 2 would divide by zero below.
  if (X < Left || X > Left + Width - 1 || Width < 2) return;
  // The column's first pixel maps to FStart and its last to FEnd: with Left 150 and Width 166, X
  // 315 gives FEnd and X 232 gives 82/165 of the span.
  SetTime(FStart + (FEnd - FStart) * (X - Left) / (Width - 1));
}

bool TFrameTrackInfo::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ListView->viewport()) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
        if (Mouse->buttons() == Qt::LeftButton) {
          // The timer is stopped during a drag so its ticks do not move the time away from the
          // mouse, and restarts on release only if it was running.
          FTimerWasOn = Timer->isActive();
          Timer->stop();
          DragTo(Mouse->position().toPoint().x());
        }
        break;
      case QEvent::MouseMove:
        if (Mouse->buttons() & Qt::LeftButton) DragTo(Mouse->position().toPoint().x());
        break;
      case QEvent::MouseButtonRelease:
        if (Mouse->button() == Qt::LeftButton && FTimerWasOn) Timer->start();
        break;
      default:
        break;
    }
  }
  // The event is always passed on, so the view still selects the clicked row.
  return TFrameScaled::eventFilter(Watched, Event);
}
