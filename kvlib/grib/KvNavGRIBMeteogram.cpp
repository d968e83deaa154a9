/*
 * Draws a meteogram: up to two quantities from a GRIB manager plotted against time at one
 * position, over a window of FRange seconds starting at FStart. Times are TDateTime days (the date
 * labels count days from 30 Dec 1899), so Days() turns the window into days and XAt/TimeAt map
 * days to pixels. Setters that change what is fetched (manager, position, axis, start, range) call
 * Refresh, which runs Reload and then notifies. Setters that only change the look (size, colours,
 * selection, cursor, UTC offset) just notify. Reload fills each axis's series in display units and
 * fits its scale, and Paint draws from that state only.
 */
#include "KvNavGRIBMeteogram.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double SecondsPerDay = 86400.0;
// Knots per metre per second, 3600/1852 ≈ 1.944, so 10 m/s shows as about 19.4 kn.
constexpr double KnotsPerMetrePerSecond = 3600.0 / 1852.0;
// The side margins hold the left and right axes' value labels; the bottom margin holds the time
// labels.
constexpr int32_t LeftMargin = 46;
constexpr int32_t RightMargin = 46;
constexpr int32_t TopMargin = 16;
constexpr int32_t BottomMargin = 20;
// Time ticks stand at least this far apart.
constexpr double MinTickPixels = 36.0;

// Red is the low byte and blue is bits 16–23; the top byte is ignored, so 0x000000FF gives pure
// red.
QColor FromProgramColor(uint32_t Color) {  // $00BBGGRR
  return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                static_cast<int>((Color >> 16) & 0xFF));
}

// The inverse of FromProgramColor: packs a QRgb's channels into $00BBGGRR order and drops its
// alpha.
uint32_t ToProgramColor(QRgb Color) {
  return static_cast<uint32_t>(qRed(Color)) | static_cast<uint32_t>(qGreen(Color)) << 8 |
         static_cast<uint32_t>(qBlue(Color)) << 16;
}

// One plotted quantity. Low, High and Step mean something only after FitScale, which Reload runs
// just when HasValues is set.
struct TAxis {
  int32_t Kind = GRIBKindNone;
  int32_t ValueKind = GRIBValueDefault;
  QRgb Curve = 0;
  uint32_t Text = 0;  // $00BBGGRR
  std::vector<TGRIBSeriesPoint> Series;  // values in display units
  bool HasValues = false;
  double Low = 0.0;
  double High = 1.0;
  double Step = 1.0;
};

QString UnitText(const TAxis& Axis) {
  if (Axis.Kind == GRIBKindPrecipitation) return QStringLiteral("mm/h");
  if (Axis.Kind == GRIBKindPressure) return QStringLiteral("hPa");
  return Axis.ValueKind == GRIBValueDirection ? QStringLiteral("°") : QStringLiteral("kn");
}

// Pressure goes from Pa to hPa (101325 gives 1013.25). Wind and current directions go from radians
// to degrees, and their speeds from m/s to knots. Other kinds pass through unchanged.
double DisplayValue(const TAxis& Axis, double Value) {
  if (Axis.Kind == GRIBKindPressure) return Value / 100.0;
  if (Axis.Kind == GRIBKindWind || Axis.Kind == GRIBKindCurrent)
    return Axis.ValueKind == GRIBValueDirection ? Value * 180.0 / std::numbers::pi : Value * KnotsPerMetrePerSecond;
  return Value;
}

// A value scale with round ticks (1, 2 or 5 times a power of ten), about four of them.
void FitScale(TAxis& Axis) {
  // Directions on kinds from GRIBKindWind up get a fixed compass scale of 0–360 with ticks every
  // 90, whatever the data.
  if (Axis.ValueKind == GRIBValueDirection && Axis.Kind >= GRIBKindWind) {
    Axis.Low = 0.0;
    Axis.High = 360.0;
    Axis.Step = 90.0;
    return;
  }
  // Starts at ±infinity so that the first valid point sets both ends; Reload calls this only when
  // at least one point is valid.
  double Low = std::numeric_limits<double>::infinity();
  double High = -Low;
  for (const auto& Point : Axis.Series)
    if (Point.Valid) {
      Low = std::min(Low, Point.Value);
      High = std::max(High, Point.Value);
    }
  // Amounts and speeds start at zero; a flat curve still gets a readable span.
  const bool FromZero = Axis.Kind != GRIBKindPressure;
  if (FromZero) Low = std::min(0.0, Low);
  // Example: pressure flat at 1013 gives Middle 1013, so 1011–1015. A speed of 0–2 is lifted from
  // zero to Middle 2.5, so 0–5.
  const double MinSpan = Axis.Kind == GRIBKindPressure ? 4.0 : Axis.Kind == GRIBKindPrecipitation ? 1.0 : 5.0;
  if (High - Low < MinSpan) {
    const double Middle = FromZero ? Low + MinSpan / 2 : (Low + High) / 2;
    Low = FromZero ? Low : Middle - MinSpan / 2;
    High = Middle + MinSpan / 2;
  }
  // Step is the smallest of 1, 2 or 5 times the power of ten that covers a quarter of the span,
  // else ten times it. Example: 0–23 gives Raw 5.75 and Magnitude 1; 1, 2 and 5 all fall short, so
  // Step is 10 and the scale runs 0–30.
  const double Raw = (High - Low) / 4.0;
  const double Magnitude = std::pow(10.0, std::floor(std::log10(Raw)));
  double Step = 10.0 * Magnitude;
  for (double Factor : {1.0, 2.0, 5.0})
    if (Factor * Magnitude >= Raw) {
      Step = Factor * Magnitude;
      break;
    }
  Axis.Step = Step;
  // Rounding the ends outward to whole steps makes the first and last ticks land exactly on Low
  // and High.
  Axis.Low = std::floor(Low / Step) * Step;
  Axis.High = std::ceil(High / Step) * Step;
}

class TNavGRIBMeteogram final : public INavGRIBMeteogram {
public:
  // Text colours start as the curve colours, converted to $00BBGGRR.
  TNavGRIBMeteogram() {
    FAxes[0].Curve = qRgb(0x20, 0x60, 0xC0);
    FAxes[1].Curve = qRgb(0xC0, 0x40, 0x20);
    for (auto& Axis : FAxes) Axis.Text = ToProgramColor(Axis.Curve);
  }

  void Paint(QPainter& Painter, int32_t X, int32_t Y) override;
  // Negative sizes clamp to 0, and an unchanged size sends no notification.
  void SetSize(int32_t Width, int32_t Height) override {
    if (Width == FWidth && Height == FHeight) return;
    FWidth = std::max(0, Width);
    FHeight = std::max(0, Height);
    Changed();
  }
  // A cursor is shown only over the plot once a start time is set; otherwise 0 clears it, and
  // Paint draws no cursor at 0.
  void MouseMove(int32_t X, int32_t Y, IKvError*&) override {
    const QRect Plot = GetPlotRect();
    SetCursor(Plot.contains(X, Y) && FStart > 0 ? TimeAt(X) : 0.0);
  }
  void MouseLeave() override { SetCursor(0.0); }
  void Refresh() override {
    Reload();
    Changed();
  }
  void SetOnChange(std::function<void()> OnChange) override { FOnChange = std::move(OnChange); }
  // The pointer is kept as given and used by every later Reload; null leaves all axes empty.
  void SetGRIBManager(const IGRIBManager* Manager) override {
    FManager = Manager;
    Refresh();
  }
  void SetPosition(double Lat, double Lon) override {
    if (Lat == FLat && Lon == FLon) return;
    FLat = Lat;
    FLon = Lon;
    Refresh();
  }
  void GetPosition(double& Lat, double& Lon) const override {
    Lat = FLat;
    Lon = FLon;
  }
  // An axis index other than 0 or 1 is ignored. Unknown kinds fall back to GRIBKindNone and
  // unknown value kinds to GRIBValueDefault, so Reload then skips that axis.
  void SetAxis(int32_t Axis, int32_t Kind, int32_t ValueKind) override {
    if (Axis < 0 || Axis > 1) return;
    if (Kind < GRIBKindNone || Kind >= GRIBKindCount) Kind = GRIBKindNone;
    if (ValueKind < GRIBValueDefault || ValueKind > GRIBValueSpeed) ValueKind = GRIBValueDefault;
    auto& Target = FAxes[static_cast<size_t>(Axis)];
    if (Target.Kind == Kind && Target.ValueKind == ValueKind) return;
    Target.Kind = Kind;
    Target.ValueKind = ValueKind;
    Refresh();
  }
  int32_t GetAxisParameter(int32_t Axis) const override {
    return Axis == 0 || Axis == 1 ? FAxes[static_cast<size_t>(Axis)].Kind : GRIBKindNone;
  }
  int32_t GetAxisValueKind(int32_t Axis) const override {
    return Axis == 0 || Axis == 1 ? FAxes[static_cast<size_t>(Axis)].ValueKind : GRIBValueDefault;
  }
  TDateTime GetStartTime() const override { return FStart; }
  void SetStartTime(TDateTime Time) override {
    // Non-finite times are ignored. A new start moves the window, so the data is fetched again.
    if (Time == FStart || !std::isfinite(Time)) return;
    FStart = Time;
    Refresh();
  }
  TDateTime GetSelectedTime() const override { return FSelected; }
  // Selection changes only the drawn line, so it repaints without reloading.
  void SetSelectedTime(TDateTime Time) override {
    if (Time == FSelected || !std::isfinite(Time)) return;
    FSelected = Time;
    Changed();
  }
  TDateTime GetCursorTime() const override { return FCursor; }
  // At least one minute: 30 becomes 60.
  void SetTimeRange(int32_t Seconds) override {
    Seconds = std::max(60, Seconds);
    if (Seconds == FRange) return;
    FRange = Seconds;
    Refresh();
  }
  int32_t GetTimeRange() const override { return FRange; }
  // The offset moves only the tick positions and labels, never the fetched data.
  void SetUTCOffset(int32_t Minutes) override {
    if (Minutes == FUTCOffset) return;
    FUTCOffset = Minutes;
    Changed();
  }
  // Returns the curve colour in QRgb order (red in bits 16–23) without alpha, not the $00BBGGRR
  // text colour.
  uint32_t GetLeftAxisColor() const override { return FAxes[0].Curve & 0xFFFFFFu; }
  uint32_t GetRightAxisColor() const override { return FAxes[1].Curve & 0xFFFFFFu; }
  // The ARGB setters change the curve colour (QRgb, alpha kept); the plain setters change the
  // label colour, taken as $00BBGGRR with the top byte dropped.
  void SetLeftAxisColorARGB(uint32_t Color) override { SetCurveColor(0, Color); }
  void SetRightAxisColorARGB(uint32_t Color) override { SetCurveColor(1, Color); }
  void SetLeftAxisColor(uint32_t Color) override { SetTextColor(0, Color); }
  void SetRightAxisColor(uint32_t Color) override { SetTextColor(1, Color); }
  // Shrinks to zero width or height when the widget is smaller than its margins; Paint then draws
  // only the background.
  QRect GetPlotRect() const override {
    return {LeftMargin, TopMargin, std::max(0, FWidth - LeftMargin - RightMargin),
            std::max(0, FHeight - TopMargin - BottomMargin)};
  }

private:
  void Changed() const {
    if (FOnChange) FOnChange();
  }
  void SetCursor(TDateTime Time) {
    if (Time == FCursor) return;
    FCursor = Time;
    Changed();
  }
  void SetCurveColor(size_t Axis, uint32_t Color) {
    if (FAxes[Axis].Curve == Color) return;
    FAxes[Axis].Curve = Color;
    Changed();
  }
  void SetTextColor(size_t Axis, uint32_t Color) {
    if (FAxes[Axis].Text == (Color & 0xFFFFFFu)) return;
    FAxes[Axis].Text = Color & 0xFFFFFFu;
    Changed();
  }
  double Days() const { return FRange / SecondsPerDay; }
  // Example: plot left 46, width 400, a one-day range, X 246 gives FStart + 0.5. A zero width
  // returns FStart rather than dividing by zero.
  TDateTime TimeAt(double X) const {
    const QRect Plot = GetPlotRect();
    return Plot.width() > 0 ? FStart + (X - Plot.left()) / Plot.width() * Days() : FStart;
  }
  double XAt(TDateTime Time) const {
    const QRect Plot = GetPlotRect();
    return Plot.left() + (Time - FStart) / Days() * Plot.width();
  }
  // Low sits at the plot's bottom edge and High at its top; a value halfway between lands on the
  // middle row.
  double YAt(const TAxis& Axis, double Value) const {
    const QRect Plot = GetPlotRect();
    return Plot.top() + Plot.height() - (Value - Axis.Low) / (Axis.High - Axis.Low) * Plot.height();
  }
  void Reload();
  void PaintTimeAxis(QPainter& Painter, const QFontMetricsF& Metrics) const;
  void PaintValueAxis(QPainter& Painter, const QFontMetricsF& Metrics, size_t Index, bool Grid) const;
  void PaintCurve(QPainter& Painter, const TAxis& Axis) const;
  void PaintTimeLine(QPainter& Painter, TDateTime Time, const QPen& Pen) const;

  const IGRIBManager* FManager = nullptr;
  std::function<void()> FOnChange;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  double FLat = 0.0;
  double FLon = 0.0;
  std::array<TAxis, 2> FAxes;
  // 0 means no start is set: Reload fetches nothing and Paint draws no time axis.
  TDateTime FStart = 0.0;
  TDateTime FSelected = 0.0;
  TDateTime FCursor = 0.0;
  int32_t FRange = 86400;
  int32_t FUTCOffset = 0;
};

// Every series is cleared first, so an axis that can no longer be fetched draws nothing stale.
void TNavGRIBMeteogram::Reload() {
  for (auto& Axis : FAxes) {
    Axis.Series.clear();
    Axis.HasValues = false;
    if (!FManager || Axis.Kind == GRIBKindNone || FStart <= 0) continue;
    const IGRIBParameter* Field = FManager->GetField(Axis.Kind, FLat, FLon);
    if (!Field) continue;
    Field->GetSeries(Axis.ValueKind, FLat, FLon, FStart, FStart + Days(), Axis.Series);
    // Only valid points are converted; HasValues ends up true if any point is valid.
    for (auto& Point : Axis.Series) {
      if (!Point.Valid) continue;
      Point.Value = DisplayValue(Axis, Point.Value);
      Axis.HasValues = true;
    }
    if (Axis.HasValues) FitScale(Axis);
  }
}

void TNavGRIBMeteogram::PaintTimeAxis(QPainter& Painter, const QFontMetricsF& Metrics) const {
  const QRect Plot = GetPlotRect();
  // Takes the smallest step whose ticks lie at least MinTickPixels apart. Example: one day on 400
  // px gives 16.7 px for 1 h and 33.3 px for 2 h, so 3 h (50 px) is chosen. If nothing fits, 168 h
  // is used.
  static constexpr int Hours[] = {1, 2, 3, 6, 12, 24, 48, 96, 168};
  int Step = Hours[std::size(Hours) - 1];
  for (int Candidate : Hours)
    if (Candidate * 3600.0 / FRange * Plot.width() >= MinTickPixels) {
      Step = Candidate;
      break;
    }
  // Ticks on whole local hours, the labels in local time.
  const double Offset = FUTCOffset / 1440.0;
  const double StepDays = Step / 24.0;
  // The first tick is the first step multiple in local time at or after the start. The 1e-9
  // tolerance keeps ticks that fall exactly on either end from being lost to rounding.
  for (double Local = std::ceil((FStart + Offset) / StepDays - 1e-9) * StepDays; Local <= FStart + Offset + Days() + 1e-9;
       Local += StepDays) {
    const double X = XAt(Local - Offset);
    Painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    Painter.drawLine(QPointF(X, Plot.top()), QPointF(X, Plot.bottom()));
    // Midnight is labelled with the date; other ticks with a two-digit hour. Example: local 0.25
    // day gives 360 minutes, so the label is "06".
    const long long Minutes = std::llround(Local * 1440.0);
    const int Hour = static_cast<int>((Minutes / 60) % 24);
    const QString Text = Hour == 0 ? QDate(1899, 12, 30).addDays(Minutes / 1440).toString(QStringLiteral("dd/MM"))
                                   : QStringLiteral("%1").arg(Hour, 2, 10, QLatin1Char('0'));
    Painter.setPen(QColor(0x40, 0x40, 0x40));
    QRectF Box = Metrics.boundingRect(Text);
    Box.moveCenter(QPointF(X, Plot.bottom() + 4 + Box.height() / 2));
    Painter.drawText(Box, Qt::AlignCenter, Text);
  }
}

void TNavGRIBMeteogram::PaintValueAxis(QPainter& Painter, const QFontMetricsF& Metrics, size_t Index, bool Grid) const {
  const TAxis& Axis = FAxes[Index];
  const QRect Plot = GetPlotRect();
  const QColor Text = FromProgramColor(Axis.Text);
  // The Step/1000 slack keeps the High tick even when repeated additions overshoot it slightly.
  for (double Value = Axis.Low; Value <= Axis.High + Axis.Step / 1000; Value += Axis.Step) {
    const double Y = YAt(Axis, Value);
    if (Grid) {
      Painter.setPen(QColor(0xE0, 0xE0, 0xE0));
      Painter.drawLine(QPointF(Plot.left(), Y), QPointF(Plot.right(), Y));
    }
    const QString Label = QString::number(Value, 'g', 6);
    QRectF Box = Metrics.boundingRect(Label);
    // Left axis labels sit right-aligned just left of the plot; right axis labels sit left-aligned
    // just right of it.
    if (Index == 0)
      Box.moveTopRight(QPointF(Plot.left() - 4, Y - Box.height() / 2));
    else
      Box.moveTopLeft(QPointF(Plot.right() + 5, Y - Box.height() / 2));
    Painter.setPen(Text);
    Painter.drawText(Box, Qt::AlignVCenter | (Index == 0 ? Qt::AlignRight : Qt::AlignLeft), Label);
  }
  const QString Unit = UnitText(Axis);
  QRectF Box = Metrics.boundingRect(Unit);
  // The unit goes at the widget's top edge, above its axis's labels.
  Box.moveTop(0);
  if (Index == 0)
    Box.moveRight(Plot.left() - 4);
  else
    Box.moveLeft(Plot.right() + 5);
  Painter.setPen(Text);
  Painter.drawText(Box, Qt::AlignCenter, Unit);
}

// An invalid point ends the current stroke, so gaps in the data show as gaps in the line.
void TNavGRIBMeteogram::PaintCurve(QPainter& Painter, const TAxis& Axis) const {
  QPainterPath Path;
  bool Open = false;
  double Previous = 0.0;
  for (const auto& Point : Axis.Series) {
    if (!Point.Valid) {
      Open = false;
      continue;
    }
    const QPointF At(XAt(Point.Time), YAt(Axis, Point.Value));
    // A direction passing north jumps across the scale: break the line rather than cross it.
    const bool Wraps = Axis.ValueKind == GRIBValueDirection && std::fabs(Point.Value - Previous) > 180.0;
    if (Open && !Wraps)
      Path.lineTo(At);
    else
      Path.moveTo(At);
    Open = true;
    Previous = Point.Value;
  }
  Painter.setPen(QPen(QColor::fromRgba(Axis.Curve), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawPath(Path);
}

void TNavGRIBMeteogram::PaintTimeLine(QPainter& Painter, TDateTime Time, const QPen& Pen) const {
  const QRect Plot = GetPlotRect();
  // Times outside the shown window draw nothing.
  if (Time < FStart || Time > FStart + Days()) return;
  Painter.setPen(Pen);
  const double X = XAt(Time);
  Painter.drawLine(QPointF(X, Plot.top()), QPointF(X, Plot.bottom()));
}

void TNavGRIBMeteogram::Paint(QPainter& Painter, int32_t X, int32_t Y) {
  // Saving first and restoring at the end gives the caller back its painter unchanged, including
  // the translation to X, Y.
  Painter.save();
  Painter.translate(X, Y);
  Painter.fillRect(QRect(0, 0, FWidth, FHeight), QColor(0xF4, 0xF4, 0xF4));
  const QRect Plot = GetPlotRect();
  if (Plot.width() > 0 && Plot.height() > 0) {
    Painter.fillRect(Plot, Qt::white);
    QFont Font = Painter.font();
    Font.setPointSizeF(7.5);
    Painter.setFont(Font);
    const QFontMetricsF Metrics(Font);
    // Labels are clipped to the widget here; curves and time lines are clipped to the plot below.
    Painter.setClipRect(QRect(0, 0, FWidth, FHeight));
    if (FStart > 0) PaintTimeAxis(Painter, Metrics);
    // Only the first axis with values draws horizontal grid lines, so the two scales' lines never
    // mix.
    bool Grid = true;
    for (size_t Index = 0; Index < FAxes.size(); ++Index)
      if (FAxes[Index].HasValues) {
        PaintValueAxis(Painter, Metrics, Index, Grid);
        Grid = false;
      }
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setClipRect(Plot);
    for (const auto& Axis : FAxes)
      if (Axis.HasValues) PaintCurve(Painter, Axis);
    PaintTimeLine(Painter, FSelected, QPen(QColor(0x30, 0x30, 0x30), 1.5));
    if (FCursor > 0) PaintTimeLine(Painter, FCursor, QPen(QColor(0x30, 0x30, 0x30), 1.0, Qt::DashLine));
    Painter.setClipping(false);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    Painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the border's right and bottom edges inside the plot.
    Painter.drawRect(Plot.adjusted(0, 0, -1, -1));
  }
  Painter.restore();
}

}  // namespace

// Returns a new meteogram with no manager, both axes GRIBKindNone and no start time set.
INavGRIBMeteogram* NavGRIBMeteogramCreate() { return new TNavGRIBMeteogram(); }
