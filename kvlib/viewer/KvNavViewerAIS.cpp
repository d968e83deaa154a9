// AIS targets of the boat, and the CPA range circle around the boat.
#include "KvNavViewerImpl.h"

#include <kvlib/nav/KvNavAISTargets.h>
#include <kvlib/nav/KvNavBoat.h>

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace KvViewerImpl {

namespace {

const QColor TargetColour(0x00, 0x9A, 0x3E);
const QColor DangerColour(0xE0, 0x10, 0x10);
const QColor LostColour(0x80, 0x80, 0x80);
const QColor CPARingColour(0xE0, 0x10, 0x10);

// The symbol's half length in pixels: class A, class B.
constexpr double SymbolA = 11;
constexpr double SymbolB = 8;

// Turns a shape given with the bow up (y down the screen) by Angle about C.
QPolygonF Turned(std::initializer_list<QPointF> Points, const QPointF& C, double Angle) {
  const double Cos = std::cos(Angle), Sin = std::sin(Angle);
  QPolygonF Out;
  for (const QPointF& P : Points) Out << C + QPointF(P.x() * Cos - P.y() * Sin, P.x() * Sin + P.y() * Cos);
  return Out;
}

// "m:ss", with a minus sign for a closest point already past; hours as "h:mm:ss".
QString Duration(double Seconds) {
  const long long S = std::llround(std::fabs(Seconds));
  const QString Sign = Seconds < -0.5 ? QStringLiteral("-") : QString();
  if (S >= 3600)
    return QStringLiteral("%1%2:%3:%4")
        .arg(Sign)
        .arg(S / 3600)
        .arg((S / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(S % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1%2:%3").arg(Sign).arg(S / 60).arg(S % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void TNavViewerImpl::SetAISOptions(uint32_t Options) {
  if (Options == FAISOptions) return;
  FAISOptions = Options;
  Invalidate();
}

void TNavViewerImpl::DrawCPARing(QPainter& Painter) {
  const TNavAISTargets* Targets = FBoat ? FBoat->GetAISTargets() : nullptr;
  const double G = GroundScale();
  TGeoPoint Pos;
  TViewerPixel P;
  // Like the IMO rings: only round a valid fix.
  if (!Targets || !(G > 0) || !(Targets->GetCPARange() > 0) || !BoatValid() || !BoatPosition(Pos) ||
      !GeoToPixel(Pos, P))
    return;
  const QPointF C(P.X, P.Y);
  const double R = Targets->GetCPARange() / G;
  if (R < 4 || R > 4 * std::max(FWidth, FHeight)) return;
  Painter.setPen(QPen(CPARingColour, 1.5, Qt::DashLine));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawEllipse(C, R, R);
  // Its radius left of it: targets' labels run to the right of their symbols.
  const QString Text = QStringLiteral("CPA %1").arg(DistanceText(Targets->GetCPARange()));
  const TSprite& L = LabelSprite(Text, 8, 0, CPARingColour.rgba());
  Painter.drawImage(QPointF(std::round(C.x() - R - L.Image.width() - 2), std::round(C.y() - L.Origin.y())), L.Image);
}

void TNavViewerImpl::DrawAIS(QPainter& Painter) {
  if ((FGPSOptions & NavGPSShow) && (FGPSOptions & NavGPSAISRing)) DrawCPARing(Painter);
  const TNavAISTargets* Targets = FBoat ? FBoat->GetAISTargets() : nullptr;
  if (!Targets || !(FAISOptions & NavAISShow) || Targets->GetTargets().empty()) return;
  const double G = GroundScale();
  const TGeoBox Box = ViewGeoBox(100);
  const double Filter = Targets->GetRangeFilter();
  Painter.setBrush(Qt::NoBrush);
  for (const TAISTarget& T : Targets->GetTargets()) {
    if (!T.Position || !Box.Contains(*T.Position)) continue;
    if ((FAISOptions & NavAISHideOwn) && T.OwnVessel) continue;
    if ((FAISOptions & NavAISRangeFilter) && T.Range && *T.Range > Filter) continue;
    TViewerPixel P;
    if (!GeoToPixel(*T.Position, P)) continue;
    const QPointF C(P.X, P.Y);
    const QColor Colour = T.Lost ? LostColour : T.Dangerous ? DangerColour : TargetColour;
    const double Half = T.ClassB ? SymbolB : SymbolA;
    const bool Moving = T.SOG && *T.SOG > 0.05;

    // Course vector, as long as the boat's for the same speed.
    if (Moving && T.COG && !T.Lost) {
      const double L = VectorPixels(*T.SOG);
      if (L >= 1) {
        const double A = *T.COG - FRotation;
        Painter.setPen(QPen(Colour, 1.5));
        Painter.drawLine(C, C + QPointF(std::sin(A), -std::cos(A)) * L);
      }
    }
    const std::optional<double> Direction = T.Heading ? T.Heading : T.COG;
    Painter.setPen(QPen(T.Lost ? LostColour : Qt::black, 1));
    Painter.setBrush(T.Lost ? QColor(Qt::transparent) : Colour);
    const double Length = T.Dimensions ? (*T.Dimensions)[0] + (*T.Dimensions)[1] : 0;
    if ((FAISOptions & NavAISScaled) && Direction && G > 0 && Length / G > 2 * Half) {
      // Its dimensions from its position reference: A to the bow, B to the stern, C to port,
      // D to starboard; the bow pointed over the first quarter of its length.
      const auto& D = *T.Dimensions;
      const double A = D[0] / G, B = D[1] / G, Port = D[2] / G, Star = D[3] / G;
      Painter.drawPolygon(Turned({{(Star - Port) / 2, -A}, {Star, -A + (A + B) * 0.25}, {Star, B}, {-Port, B},
                                  {-Port, -A + (A + B) * 0.25}},
                                 C, *Direction - FRotation));
    } else if (Direction) {
      Painter.drawPolygon(Turned({{0, -Half}, {Half * 0.55, Half}, {-Half * 0.55, Half}}, C, *Direction - FRotation));
    } else {
      Painter.drawEllipse(C, Half * 0.6, Half * 0.6);
    }
    Painter.setBrush(Qt::NoBrush);
    if (T.Lost) {
      Painter.setPen(QPen(LostColour, 1.5));
      Painter.drawLine(C + QPointF(-Half, -Half), C + QPointF(Half, Half));
      Painter.drawLine(C + QPointF(-Half, Half), C + QPointF(Half, -Half));
    }

    // Labels beside it, from its right, one line under the other.
    double Y = C.y() - 6;
    const double X = C.x() + Half + 4;
    const auto Put = [&](const QString& Text, uint32_t Rgb) {
      const TSprite& L = LabelSprite(Text, 8, 0, Rgb);
      Painter.drawImage(QPointF(std::round(X), std::round(Y - L.Origin.y())), L.Image);
      Y += L.Image.height() / L.Image.devicePixelRatio();
    };
    if (FAISOptions & NavAISNames)
      Put(T.Name.empty() ? QString::number(T.MMSI) : QString::fromStdString(T.Name), 0xFF000000u);
    if ((FAISOptions & NavAISCPALabels) && T.CPA && T.TCPA)
      Put(QStringLiteral("CPA %1  TCPA %2").arg(DistanceText(*T.CPA), Duration(*T.TCPA)),
          T.Dangerous ? DangerColour.rgba() : 0xFF000000u);
  }
}

}  // namespace KvViewerImpl
