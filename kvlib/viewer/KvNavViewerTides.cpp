#include "KvNavViewerImpl.h"

#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace KvViewerImpl {

namespace {

const QColor StationColour(0, 90, 200);
const QColor StreamColour(160, 0, 160);
const QColor LabelBackground(255, 255, 255, 200);
// Streams weaker than this are drawn as a slack ring, not an arrow (m/s; a tenth of a knot).
constexpr double SlackRate = 0.05;
// Arrows stay readable however the vectors are scaled.
constexpr double MinArrow = 12, MaxArrow = 80;
// Stations this far outside the view still draw: their arrows and labels reach into it.
constexpr double Margin = 100;

// Labels are placed where no earlier label lies; the view is split into cells of this size and a
// label takes every cell it touches. At a small scale most stations then go without a label.
constexpr int Cell = 8;

class TLabelGrid {
 public:
  TLabelGrid(int Width, int Height) : FColumns(Width / Cell + 1), FRows(Height / Cell + 1), FTaken(size_t(FColumns * FRows)) {}
  bool Take(const QRect& R) {
    const int X0 = std::max(0, R.left() / Cell), X1 = std::min(FColumns - 1, R.right() / Cell);
    const int Y0 = std::max(0, R.top() / Cell), Y1 = std::min(FRows - 1, R.bottom() / Cell);
    if (X0 > X1 || Y0 > Y1) return false;
    for (int Y = Y0; Y <= Y1; ++Y)
      for (int X = X0; X <= X1; ++X)
        if (FTaken[size_t(Y * FColumns + X)]) return false;
    for (int Y = Y0; Y <= Y1; ++Y)
      for (int X = X0; X <= X1; ++X) FTaken[size_t(Y * FColumns + X)] = true;
    return true;
  }

 private:
  int FColumns, FRows;
  std::vector<bool> FTaken;
};

QString UnitSymbol(int32_t Unit) {
  KvString Symbol;
  return KvUnitToStr(Unit, &Symbol) ? QString::fromUtf8(Symbol.View()) : QString();
}

void DrawLabel(QPainter& Painter, TLabelGrid& Grid, const QPointF& At, const QStringList& Lines) {
  const QFontMetrics M = Painter.fontMetrics();
  int Width = 0;
  for (const QString& L : Lines) Width = std::max(Width, M.horizontalAdvance(L));
  const QRect Box(int(At.x()) + 8, int(At.y()) - M.height() / 2, Width + 4, M.height() * int(Lines.size()));
  if (!Grid.Take(Box)) return;
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(LabelBackground);
  Painter.drawRect(Box);
  Painter.setPen(Qt::black);
  for (qsizetype I = 0; I < Lines.size(); ++I)
    Painter.drawText(QPointF(Box.left() + 2, Box.top() + M.ascent() + M.height() * double(I)), Lines[I]);
}

}  // namespace

void TNavViewerImpl::DrawTides(QPainter& Painter) const {
  if (!(FTideOptions & NavTideShow) || !(FTideOptions & (NavTideStations | NavTideStreams)) || !FRoutePlanner) return;
  const ITideStationDatabase* Tides = FRoutePlanner->GetTideStationDatabase();
  if (!Tides) return;
  const TDateTime Time = FTime != 0 ? FTime : KvNowUTC();
  const TGeoBox Box = ViewGeoBox(Margin + 1);
  const int32_t Depth = FDepthUnit ? FDepthUnit : UnitMetre;
  const int32_t Speed = FSpeedUnit ? FSpeedUnit : UnitKnot;
  const QString DepthSymbol = UnitSymbol(Depth), SpeedSymbol = UnitSymbol(Speed);
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  QFont Font = Painter.font();
  Font.setPixelSize(11);
  Painter.setFont(Font);
  TLabelGrid Grid(FWidth, FHeight);
  for (int32_t I = 0; I < Tides->GetCount(); ++I) {
    const ITideStation* S = Tides->GetItem(I);
    const bool Current = S->IsCurrent();
    if (!(FTideOptions & (Current ? NavTideStreams : NavTideStations))) continue;
    const TGeoPoint Pos{S->GetLatitude(), S->GetLongitude()};
    TViewerPixel P;
    if (!Box.Contains(Pos) || !GeoToPixel(Pos, P)) continue;
    if (P.X < -Margin || P.Y < -Margin || P.X > FWidth + Margin || P.Y > FHeight + Margin) continue;
    const QPointF C(P.X, P.Y);
    QStringList Lines;
    if (Current) {
      TTideStream Stream;
      if (!S->GetStream(Time, Stream)) continue;
      const double Rate = std::abs(Stream.Rate);
      Painter.setPen(QPen(StreamColour, 2));
      Painter.setBrush(Qt::NoBrush);
      if (Rate < SlackRate) {
        Painter.drawEllipse(C, 4, 4);
      } else {
        const double L = std::clamp(VectorPixels(Rate), MinArrow, MaxArrow);
        const double A = Stream.Direction - FRotation;
        const QPointF Dir(std::sin(A), -std::cos(A)), Side(-Dir.y(), Dir.x());
        const QPointF Tip = C + Dir * L;
        Painter.drawLine(C, Tip);
        Painter.setBrush(StreamColour);
        Painter.drawPolygon(QPolygonF({Tip, Tip - Dir * 7 + Side * 4, Tip - Dir * 7 - Side * 4}));
      }
      if (FTideOptions & NavTideStreamLabels)
        Lines << QStringLiteral("%1 %2").arg(UnitConvert(Rate, UnitMetresPerSecond, Speed), 0, 'f', 1).arg(SpeedSymbol);
    } else {
      double Height = 0;
      bool Rising = false;
      const bool HasHeight = (FTideOptions & NavTideStationHeights) && S->GetHeightTrend(Time, Height, Rising);
      Painter.setPen(QPen(Qt::white, 1.5));
      Painter.setBrush(StationColour);
      Painter.drawEllipse(C, 5, 5);
      if (FTideOptions & NavTideStationLabels) Lines << QString::fromUtf8(S->GetName()->View());
      if (HasHeight)
        Lines << QStringLiteral("%1 %2 %3")
                     .arg(UnitConvert(Height, UnitMetre, Depth), 0, 'f', 1)
                     .arg(DepthSymbol, Rising ? QStringLiteral("▲") : QStringLiteral("▼"));
    }
    if (!Lines.isEmpty()) DrawLabel(Painter, Grid, C, Lines);
  }
  Painter.restore();
}

}  // namespace KvViewerImpl
