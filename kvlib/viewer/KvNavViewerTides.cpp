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
  // Whether no earlier label lies in R (and R lies in the view).
  bool Free(const QRect& R) const {
    const int X0 = std::max(0, R.left() / Cell), X1 = std::min(FColumns - 1, R.right() / Cell);
    const int Y0 = std::max(0, R.top() / Cell), Y1 = std::min(FRows - 1, R.bottom() / Cell);
    if (X0 > X1 || Y0 > Y1) return false;
    for (int Y = Y0; Y <= Y1; ++Y)
      for (int X = X0; X <= X1; ++X)
        if (FTaken[size_t(Y * FColumns + X)]) return false;
    return true;
  }
  void Take(const QRect& R) {
    const int X0 = std::max(0, R.left() / Cell), X1 = std::min(FColumns - 1, R.right() / Cell);
    const int Y0 = std::max(0, R.top() / Cell), Y1 = std::min(FRows - 1, R.bottom() / Cell);
    for (int Y = Y0; Y <= Y1; ++Y)
      for (int X = X0; X <= X1; ++X) FTaken[size_t(Y * FColumns + X)] = true;
  }

 private:
  int FColumns, FRows;
  std::vector<bool> FTaken;
};

// A height station's symbol, drawn once: a blue disc ringed in white, 12 pixels across, its
// centre at (6, 6). Blitting it costs a fraction of drawing hundreds of smooth circles.
const QImage& StationSymbol() {
  static const QImage Symbol = [] {
    QImage I(12, 12, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Qt::white, 1.5));
    P.setBrush(StationColour);
    P.drawEllipse(QPointF(6, 6), 5, 5);
    return I;
  }();
  return Symbol;
}

QString UnitSymbol(int32_t Unit) {
  KvString Symbol;
  return KvUnitToStr(Unit, &Symbol) ? QString::fromUtf8(Symbol.View()) : QString();
}

// The box of a label of Lines lines, Width pixels wide, beside the symbol at At.
QRect LabelBox(const QFontMetrics& M, const QPointF& At, int Width, int Lines) {
  return {int(At.x()) + 8, int(At.y()) - M.height() / 2, Width + 4, M.height() * Lines};
}

// Bounds the cache of laid-out lines; a view rarely shows more than a few hundred distinct lines.
constexpr qsizetype MaxCachedTexts = 4096;

using TTextCache = QHash<QString, TTideText>;

const TTideText& CachedText(TTextCache& Cache, const QFontMetrics& M, const QString& Line) {
  auto It = Cache.find(Line);
  if (It == Cache.end()) {
    if (Cache.size() >= MaxCachedTexts) Cache.clear();
    QStaticText Text(Line);
    Text.setTextFormat(Qt::PlainText);
    It = Cache.insert(Line, {Text, M.horizontalAdvance(Line)});
  }
  return *It;
}

void DrawLabel(QPainter& Painter, const QFontMetrics& M, TLabelGrid& Grid, TTextCache& Cache, const QPointF& At,
               const QStringList& Lines) {
  std::vector<const QStaticText*> Texts;
  Texts.reserve(size_t(Lines.size()));
  int Width = 0;
  for (const QString& L : Lines) {
    const auto& T = CachedText(Cache, M, L);
    Texts.push_back(&T.Text);
    Width = std::max(Width, T.Width);
  }
  const QRect Box = LabelBox(M, At, Width, int(Lines.size()));
  if (!Grid.Free(Box)) return;
  Grid.Take(Box);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(LabelBackground);
  Painter.drawRect(Box);
  Painter.setPen(Qt::black);
  for (size_t I = 0; I < Texts.size(); ++I)
    Painter.drawStaticText(QPointF(Box.left() + 2, Box.top() + M.height() * double(I)), *Texts[I]);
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
  const QFontMetrics Metrics(Font);
  // The cached widths hold for one font.
  if (Font != FTideTextFont) {
    FTideTexts.clear();
    FTideTextFont = Font;
  }
  TLabelGrid Grid(FWidth, FHeight);
  // A label's box is first guessed from its length: most labels of a crowded view find their place
  // taken, and are then neither measured nor computed.
  const auto MayFit = [&](const QPointF& At, qsizetype Chars, int Lines) {
    return Grid.Free(LabelBox(Metrics, At, int(Chars) * Metrics.averageCharWidth() * 3 / 4, Lines));
  };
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
      if ((FTideOptions & NavTideStreamLabels) && MayFit(C, 6, 1))
        Lines << QStringLiteral("%1 %2").arg(UnitConvert(Rate, UnitMetresPerSecond, Speed), 0, 'f', 1).arg(SpeedSymbol);
    } else {
      Painter.drawImage(C - QPointF(6, 6), StationSymbol());
      const bool Names = FTideOptions & NavTideStationLabels, Heights = FTideOptions & NavTideStationHeights;
      if (!(Names || Heights) || !MayFit(C, Names ? std::max<qsizetype>(S->GetName()->Length(), 8) : 8, Names + Heights))
        continue;
      double Height = 0;
      bool Rising = false;
      const bool HasHeight = Heights && S->GetHeightTrend(Time, Height, Rising);
      if (Names) Lines << QString::fromUtf8(S->GetName()->View());
      if (HasHeight)
        Lines << QStringLiteral("%1 %2 %3")
                     .arg(UnitConvert(Height, UnitMetre, Depth), 0, 'f', 1)
                     .arg(DepthSymbol, Rising ? QStringLiteral("▲") : QStringLiteral("▼"));
    }
    if (!Lines.isEmpty()) DrawLabel(Painter, Metrics, Grid, FTideTexts, C, Lines);
  }
  Painter.restore();
}

}  // namespace KvViewerImpl
