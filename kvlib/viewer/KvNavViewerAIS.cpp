// AIS targets of the boat, and the CPA range circle around the boat.
#include "KvNavViewerImpl.h"

#include <kvlib/nav/KvNavAISTargets.h>
#include <kvlib/nav/KvNavBoat.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace KvViewerImpl {

namespace {

constexpr double Pi = std::numbers::pi;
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

// A line one pixel wide without antialiasing in an opaque Colour, as the painter's thin pen draws it
// (the pixel right of and below each point of the line), straight into the view's picture: the
// painter's set-up for each of hundreds of short course vectors costs more than their pixels.
void ThinLine(const TPixelsView& View, const QLineF& Line, uint32_t Colour) {
  double X0 = Line.x1(), Y0 = Line.y1(), X1 = Line.x2(), Y1 = Line.y2();
  const double DX = X1 - X0, DY = Y1 - Y0;
  // Only the part inside the picture (its pixels' corners from 0 to just short of the size): no
  // pixel needs a test of its own.
  double T0 = 0, T1 = 1;
  const double Right = View.Width - 1e-6, Bottom = View.Height - 1e-6;
  for (const auto& [P, Q] : {std::pair{-DX, X0}, std::pair{DX, Right - X0}, std::pair{-DY, Y0}, std::pair{DY, Bottom - Y0}}) {
    if (P == 0) {
      if (Q < 0) return;
    } else if (const double R = Q / P; P < 0) {
      T0 = std::max(T0, R);
    } else {
      T1 = std::min(T1, R);
    }
  }
  if (T0 > T1) return;
  X1 = X0 + DX * T1;
  Y1 = Y0 + DY * T1;
  X0 += DX * T0;
  Y0 += DY * T0;
  const int Steps = int(std::ceil(std::max(std::fabs(X1 - X0), std::fabs(Y1 - Y0))));
  const double SX = Steps ? (X1 - X0) / Steps : 0, SY = Steps ? (Y1 - Y0) / Steps : 0;
  const uint32_t Pixel = Colour | 0xFF000000u;
  double X = X0, Y = Y0;
  for (int I = 0; I <= Steps; ++I, X += SX, Y += SY) {
    // Inside the picture both are at least 0: the conversion is the floor.
    const int Px = std::clamp(int(X), 0, View.Width - 1), Py = std::clamp(int(Y), 0, View.Height - 1);
    View.Bits[Py * View.Stride + Px] = Pixel;
  }
}

}  // namespace

void TNavViewerImpl::SetAISOptions(uint32_t Options) {
  if (Options == FAISOptions) return;
  FAISOptions = Options;
  Invalidate();
}

TViewerLabelStats TNavViewerImpl::GetLabelStats() const {
  TViewerLabelStats S;
  S.Bytes = FLabelCacheBytes;
  for (const TWaypointLabel& L : FWaypointLabels) S.Bytes += SpriteBytes(L.Sprite);
  for (const TAISLabels& L : FAISLabels) S.Bytes += SpriteBytes(L.NameSprite) + SpriteBytes(L.CPASprite);
  S.AISLabelsMade = FAISLabelsMade;
  return S;
}

const TNavViewerImpl::TGlyphPiece& TNavViewerImpl::GlyphPiece(QChar C, uint32_t Color) {
  const uint64_t Key = uint64_t(C.unicode()) << 32 | Color;
  if (const auto It = FGlyphPieces.find(Key); It != FGlyphPieces.end()) return It->second;
  QFont Font;
  Font.setPointSizeF(8);
  const QFontMetricsF M(Font);
  FGlyphHeight = int(std::ceil(M.height() + 2));
  FGlyphAscent = M.ascent();
  TGlyphPiece G;
  G.Advance = int(std::lround(M.horizontalAdvance(C)));
  // Room for the halo on both sides of the advance.
  G.Halo = QImage(G.Advance + 4, FGlyphHeight, QImage::Format_ARGB32_Premultiplied);
  G.Halo.fill(Qt::transparent);
  G.Ink = G.Halo;
  G.Ink.detach();
  QPainterPath Path;
  Path.addText(2, 1 + FGlyphAscent, Font, QString(C));
  {
    QPainter P(&G.Halo);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPath(Path);
  }
  {
    QPainter P(&G.Ink);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor::fromRgba(Color | 0xFF000000u));
    P.drawPath(Path);
  }
  return FGlyphPieces.emplace(Key, std::move(G)).first->second;
}

TSprite TNavViewerImpl::ComposedLabel(const QString& Text, uint32_t Color) {
  // Names bring characters of every script; beyond this many pictures they start again.
  if (FGlyphPieces.size() > 2048) FGlyphPieces.clear();
  std::vector<const TGlyphPiece*> Pieces;
  Pieces.reserve(size_t(Text.size()));
  int Width = 4;
  for (const QChar C : Text) {
    Pieces.push_back(&GlyphPiece(C, Color));
    Width += Pieces.back()->Advance;
  }
  if (Pieces.empty()) GlyphPiece(QLatin1Char(' '), Color);
  TSprite S;
  S.Image = QImage(Width, FGlyphHeight, QImage::Format_ARGB32_Premultiplied);
  S.Image.fill(Qt::transparent);
  {
    QPainter P(&S.Image);
    // The halos first and merged (the stronger one where two meet, as one stroke of the whole
    // text would be), the ink over all of them.
    P.setCompositionMode(QPainter::CompositionMode_Lighten);
    int X = 0;
    for (const TGlyphPiece* G : Pieces) {
      P.drawImage(X, 0, G->Halo);
      X += G->Advance;
    }
    P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    X = 0;
    for (const TGlyphPiece* G : Pieces) {
      P.drawImage(X, 0, G->Ink);
      X += G->Advance;
    }
  }
  S.Origin = {0, S.Image.height() / 2.0};
  MakeSpans(S);
  return S;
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

uint32_t TNavViewerImpl::AISSymbol(bool ClassB, bool HasDirection, int32_t State, double Angle) {
  // Directions in steps of two degrees: finer than a symbol of this size shows.
  const int32_t Step = HasDirection ? int32_t(std::lround(std::fmod(Angle / Pi * 90 + 1800, 180))) % 180 : 0;
  const uint32_t Key = uint32_t(ClassB) | uint32_t(HasDirection) << 1 | uint32_t(State) << 2 | uint32_t(Step) << 4;
  if (FAISSymbols.contains(Key)) return Key;
  const double Half = ClassB ? SymbolB : SymbolA;
  const int Size = 2 * int(Half) + 5, Middle = Size / 2;
  TSprite S;
  S.Image = QImage(Size, Size, QImage::Format_ARGB32_Premultiplied);
  S.Image.fill(Qt::transparent);
  {
    QPainter P(&S.Image);
    P.setRenderHint(QPainter::Antialiasing);
    const QColor Colour = State == 2 ? LostColour : State == 1 ? DangerColour : TargetColour;
    P.setPen(QPen(State == 2 ? LostColour : Qt::black, 1));
    P.setBrush(State == 2 ? QColor(Qt::transparent) : Colour);
    const QPointF C(Middle + 0.5, Middle + 0.5);
    if (HasDirection)
      P.drawPolygon(Turned({{0, -Half}, {Half * 0.55, Half}, {-Half * 0.55, Half}}, C, Step * Pi / 90));
    else
      P.drawEllipse(C, Half * 0.6, Half * 0.6);
    if (State == 2) {
      P.setPen(QPen(LostColour, 1.5));
      P.drawLine(C + QPointF(-Half, -Half), C + QPointF(Half, Half));
      P.drawLine(C + QPointF(-Half, Half), C + QPointF(Half, -Half));
    }
  }
  S.Origin = {double(Middle), double(Middle)};
  MakeSpans(S);
  // Three kinds in three states at 180 angles at the most.
  FAISSymbols.insert(Key, S);
  return Key;
}

void TNavViewerImpl::DrawAIS(QPainter& Painter) {
  if ((FGPSOptions & NavGPSShow) && (FGPSOptions & NavGPSAISRing)) DrawCPARing(Painter);
  const TNavAISTargets* Targets = FBoat ? FBoat->GetAISTargets() : nullptr;
  if (!Targets || !(FAISOptions & NavAISShow) || Targets->GetTargets().empty()) return;
  // Symbols and labels are blended straight into the view's own picture; elsewhere (night
  // view's overlay, printing) the painter draws them.
  const TPixelsView View = ViewPixels(Painter);
  std::vector<TAISBlit>& Blits = FAISBlits;
  Blits.clear();
  const double G = GroundScale();
  const TGeoBox Box = ViewGeoBox(100);
  const double Filter = Targets->GetRangeFilter();
  // The targets in view with their pixels; first their course vectors (as long as the boat's for
  // the same speed), thin and in one go per colour, then symbols and labels over them.
  std::vector<std::pair<const TAISTarget*, QPointF>>& Shown = FAISShown;
  Shown.clear();
  std::array<QVector<QLineF>, 2>& Vectors = FAISVectors;
  for (QVector<QLineF>& Lines : Vectors) Lines.clear();
  for (const TAISTarget& T : Targets->GetTargets()) {
    // Where its range and CPA are measured from: moved on from its last report.
    const std::optional<TGeoPoint> Where = T.PositionNow ? T.PositionNow : T.Position;
    if (!Where || !Box.Contains(*Where)) continue;
    if ((FAISOptions & NavAISHideOwn) && T.OwnVessel) continue;
    if ((FAISOptions & NavAISRangeFilter) && T.Range && *T.Range > Filter) continue;
    TViewerPixel P;
    if (!GeoToPixel(*Where, P)) continue;
    if (P.X < -100 || P.Y < -100 || P.X > FWidth + 100 || P.Y > FHeight + 100) continue;
    const QPointF C(P.X, P.Y);
    Shown.emplace_back(&T, C);
    if (!T.Lost && T.SOG && *T.SOG > 0.05 && T.COG)
      if (const double L = VectorPixels(*T.SOG); L >= 1) {
        const double A = *T.COG - FRotation;
        Vectors[T.Dangerous].append(QLineF(C, C + QPointF(std::sin(A), -std::cos(A)) * L));
      }
  }
  if (View.Bits) {
    for (const bool Danger : {false, true})
      for (const QLineF& L : Vectors[Danger]) ThinLine(View, L, (Danger ? DangerColour : TargetColour).rgb());
  } else {
    const bool Smooth = Painter.testRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    for (const bool Danger : {false, true}) {
      Painter.setPen(QPen(Danger ? DangerColour : TargetColour, 1));
      Painter.drawLines(Vectors[Danger]);
    }
    Painter.setRenderHint(QPainter::Antialiasing, Smooth);
  }
  Painter.setBrush(Qt::NoBrush);
  for (const auto& [Target, C] : Shown) {
    const TAISTarget& T = *Target;
    const TViewerPixel P{C.x(), C.y()};
    const int32_t State = T.Lost ? 2 : T.Dangerous ? 1 : 0;
    const QColor Colour = State == 2 ? LostColour : State == 1 ? DangerColour : TargetColour;
    const double Half = T.ClassB ? SymbolB : SymbolA;
    const std::optional<double> Direction = T.Heading ? T.Heading : T.COG;
    const double Length = T.Dimensions ? (*T.Dimensions)[0] + (*T.Dimensions)[1] : 0;
    if ((FAISOptions & NavAISScaled) && Direction && G > 0 && Length / G > 2 * Half) {
      // Its dimensions from its position reference: A to the bow, B to the stern, C to port,
      // D to starboard; the bow pointed over the first quarter of its length.
      const auto& D = *T.Dimensions;
      const double A = D[0] / G, B = D[1] / G, Port = D[2] / G, Star = D[3] / G;
      Painter.setPen(QPen(T.Lost ? LostColour : Qt::black, 1));
      Painter.setBrush(T.Lost ? QColor(Qt::transparent) : Colour);
      Painter.drawPolygon(Turned({{(Star - Port) / 2, -A}, {Star, -A + (A + B) * 0.25}, {Star, B}, {-Port, B},
                                  {-Port, -A + (A + B) * 0.25}},
                                 C, *Direction - FRotation));
      Painter.setBrush(Qt::NoBrush);
    } else {
      const uint32_t Key = AISSymbol(T.ClassB, Direction.has_value(), State, Direction.value_or(0) - FRotation);
      const TSprite& S = FAISSymbols[Key];
      Blits.push_back({0, Key, QPoint(int(std::lround(P.X - S.Origin.x())), int(std::lround(P.Y - S.Origin.y())))});
    }

    // Labels beside it, from its right, one line under the other; made again only when their
    // values change, so that a frame only blends them.
    double Y = C.y() - 6;
    const double X = C.x() + Half + 4;
    const auto Put = [&](int32_t Kind, const TSprite& L) {
      Blits.push_back({Kind, T.MMSI, QPoint(int(std::lround(X)), int(std::lround(Y - L.Origin.y())))});
      Y += L.Height;
    };
    const bool Names = FAISOptions & NavAISNames, CPA = (FAISOptions & NavAISCPALabels) && T.CPA && T.TCPA;
    if (!Names && !CPA) continue;
    TAISLabels& Labels = FAISLabels[T.MMSI];
    Labels.Used = true;
    if (Names) {
      if (Labels.NameSprite.Image.isNull() || Labels.Name != T.Name) {
        Labels.Name = T.Name;
        Labels.NameSprite =
            ComposedLabel(T.Name.empty() ? QString::number(T.MMSI) : QString::fromStdString(T.Name), 0xFF000000u);
      }
      Put(1, Labels.NameSprite);
    }
    if (CPA) {
      // What the text is made from: CPA to the metre, TCPA to the second, the colour, the unit and
      // whether the target's motion was assumed (its speed or course not sent): then "(?)". The
      // text shows less than that (hundredths of a mile), so its picture is made again only when
      // the text itself or its colour changes.
      const std::array<int64_t, 5> Key{std::llround(*T.CPA), std::llround(*T.TCPA), T.Dangerous, FDistanceLargeUnit,
                                       T.MotionUncertain};
      if (Labels.CPASprite.Image.isNull() || Labels.CPAKey != Key) {
        Labels.CPAKey = Key;
        QString Text = QStringLiteral("CPA %1  TCPA %2").arg(DistanceText(*T.CPA), Duration(*T.TCPA));
        if (T.MotionUncertain) Text += QStringLiteral(" (?)");
        const uint32_t Ink = T.Dangerous ? DangerColour.rgba() : 0xFF000000u;
        if (Labels.CPASprite.Image.isNull() || Text != Labels.CPAText || Ink != Labels.CPAColour) {
          Labels.CPASprite = ComposedLabel(Text, Ink);
          Labels.CPAText = std::move(Text);
          Labels.CPAColour = Ink;
          ++FAISLabelsMade;
        }
      }
      Put(2, Labels.CPASprite);
    }
  }
  // The caches no longer change: their entries stay where they are.
  std::vector<TSpriteAt>& Sprites = FAISSprites;
  Sprites.clear();
  for (const TAISBlit& B : Blits) {
    if (B.Kind == 0) {
      if (const auto It = FAISSymbols.constFind(B.Key); It != FAISSymbols.constEnd()) Sprites.push_back({&*It, B.At});
    } else if (const auto It = FAISLabels.constFind(B.Key); It != FAISLabels.constEnd()) {
      Sprites.push_back({B.Kind == 1 ? &It->NameSprite : &It->CPASprite, B.At});
    }
  }
  if (View.Bits) {
    ParallelRows(FHeight, int64_t(Sprites.size()) * 1000,
                 [&](int32_t Y0, int32_t Y1) { BlendSprites(View, Sprites, Y0, Y1); });
  } else {
    for (const TSpriteAt& S : Sprites)
      Painter.drawImage(QPointF(S.At.x() - 0.5, S.At.y() - 0.5), S.Sprite->Image);
  }
  // Labels of targets no longer drawn are forgotten.
  for (auto It = FAISLabels.begin(); It != FAISLabels.end();)
    if (!It->Used)
      It = FAISLabels.erase(It);
    else
      (It++)->Used = false;
}

}  // namespace KvViewerImpl
