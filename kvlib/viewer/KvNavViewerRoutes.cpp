// Routes: the visible stored routes, the edited route with its handles, the active route and its
// bearing line, and their hit tests and mouse edits.
#include "KvNavViewerImpl.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QDateTime>
#include <QPainter>
#include <QPolygonF>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace KvViewerImpl {

namespace {

// Used only to turn the rhumb-line course, which is in radians, into degrees for the leg labels.
constexpr double Pi = 3.14159265358979323846;
// Measured as straight pixel distance. In HitRoutes a point is tested before the leg that ends at
// it, so a click near a point wins over that leg.
constexpr double PointHit = 7;  // pixels around a route point
constexpr double LegHit = 4;    // pixels either side of a leg

// The arrival radius of a point added with the mouse: the user's default, 100 m without one.
double NewPointRadius() {
  // GetDefaultRadius reports failure through Error. Error starts null, so a non-null value
  // afterwards means the call failed.
  IKvError* Error = nullptr;
  const double Radius = GetDefaultRadius(Error);
  return !Error && Radius > 0 ? Radius : 100;
}

// Distance in pixels from P to the segment AB. P is projected onto the line through A and B, and
// the projection T is clamped to 0..1 so that points beyond an end measure to that end. A
// zero-length segment gives the distance to A. Example: A=(0,0), B=(10,0), P=(15,3) gives T=1.5,
// clamped to 1, so D=(5,3) and the result is about 5.83.
double SegmentDistance(const QPointF& P, const QPointF& A, const QPointF& B) {
  const QPointF AB = B - A;
  const double L2 = QPointF::dotProduct(AB, AB);
  const double T = L2 > 0 ? std::clamp(QPointF::dotProduct(P - A, AB) / L2, 0.0, 1.0) : 0.0;
  const QPointF D = P - (A + AB * T);
  return std::hypot(D.x(), D.y());
}

}  // namespace

// Sprites are cached per colour in FPointCache, so each colour is rendered only once. The origin
// is the image centre, so drawing at a point minus the origin centres the dot on it. MakeSpans
// fills the RowStart data that DrawRoutes checks before blending the dot directly.
const TSprite& TNavViewerImpl::PointSprite(uint32_t Colour) {
  const auto It = FPointCache.find(Colour);
  if (It != FPointCache.end()) return *It;
  // A route point: a white dot ringed in the route's colour.
  TSprite S;
  S.Image = QImage(9, 9, QImage::Format_ARGB32_Premultiplied);
  S.Image.fill(Qt::transparent);
  QPainter P(&S.Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(QColor::fromRgba(Colour), 1.5));
  P.setBrush(Qt::white);
  // Radius 3 plus half the 1.5 pen reaches 8.25 from the corner, which stays inside the 9-pixel
  // image.
  P.drawEllipse(QPointF(4.5, 4.5), 3, 3);
  P.end();
  S.Origin = {4.5, 4.5};
  MakeSpans(S);
  return *FPointCache.insert(Colour, S);
}

// Returns null when there is no planner or no stored route; otherwise it returns whatever the
// planner finds for the stored route.
INavRoute* TNavViewerImpl::PlannedRouteOf(IWaypointRoute* Stored) const {
  return FRoutePlanner && Stored ? FRoutePlanner->FindRoute(Stored) : nullptr;
}

QString TNavViewerImpl::DistanceText(double Metres) const {
  // A large unit of 0 means none is set, so nautical miles are used.
  const int32_t Unit = FDistanceLargeUnit ? FDistanceLargeUnit : UnitNauticalMile;
  double Value = UnitConvert(Metres, UnitMetre, Unit);
  KvString Symbol;
  QString UnitText;
  // If the conversion is not finite or the unit has no symbol, the value falls back to metres
  // divided by 1852, shown as NM.
  if (std::isfinite(Value) && KvUnitToStr(Unit, &Symbol)) {
    UnitText = KvToQString(Symbol);
  } else {
    Value = Metres / 1852.0;
    UnitText = QStringLiteral("NM");
  }
  // Two decimals below 10 in magnitude, one above. For example, 4630 m gives "2.50 NM" and 27780 m
  // gives "15.0 NM".
  return QStringLiteral("%1 %2").arg(Value, 0, 'f', std::fabs(Value) < 10 ? 2 : 1).arg(UnitText);
}

namespace {

// The time label of a point: its ETA in local time (Offset days ahead of UTC), or with Relative
// the time since Start.
QString ETAText(TDateTime ETA, TDateTime Start, bool Relative, double Offset) {
  if (Relative) {
    // The day difference becomes whole minutes. For example, 0.1 day is 144 minutes, which gives
    // "+2:24".
    const long long Minutes = std::llround((ETA - Start) * 1440);
    return QStringLiteral("+%1:%2").arg(Minutes / 60).arg(Minutes % 60, 2, 10, QLatin1Char('0'));
  }
  // TDateTime counts days from 1899-12-30 UTC. Offset shifts to local time before the days are
  // turned into seconds, so 0.5 day lands at 12:00.
  const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
  const QDateTime Local = Epoch.addSecs(std::llround((ETA + Offset) * 86400));
  // Start is converted the same way, so the date prefix appears only when the ETA falls on a
  // different local day than the first point.
  const bool SameDay = Local.date() == Epoch.addSecs(std::llround((Start + Offset) * 86400)).date();
  return Local.toString(SameDay ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
}

}  // namespace

// Line holds the pixel positions of the points that could be projected. Names, Distances and Times
// are indexed in step with Line, since Draw builds them together. Points gives the geographic ends
// used for the leg courses.
void TNavViewerImpl::DrawRouteLabels(QPainter& Painter, const QString& RouteName, const std::vector<TGeoPoint>& Points,
                                     const QPolygonF& Line, const std::vector<QString>& Names,
                                     const std::vector<double>& Distances, const std::vector<QString>& Times,
                                     const QColor& Colour, bool LegInfo) {
  const uint32_t Rgb = Colour.rgba();
  auto Put = [&](const QString& Text, uint8_t Style, const QPointF& At) {
    if (Text.isEmpty()) return;
    const TSprite& L = LabelSprite(Text, 8, Style, Rgb);
    // Rounding keeps the sprite on whole pixels. Subtracting the origin's y aligns the sprite's
    // origin row with At.
    Painter.drawImage(QPointF(std::round(At.x()), std::round(At.y() - L.Origin.y())), L.Image);
  };
  // Labels far outside the view are not made at all: a long route would fill the label cache.
  auto InView = [&](const QPointF& P) {
    // The wider left margin lets a label whose point lies just left of the view still show, since
    // labels extend rightwards from their point.
    return P.x() > -200 && P.y() > -50 && P.x() < FWidth + 50 && P.y() < FHeight + 50;
  };
  if ((FRouteOptions & NavRouteNames) && !Line.empty() && InView(Line.front()))
    Put(RouteName, WaypointFontBold, Line.front() + QPointF(6, -14));
  const bool PointNames = FRouteOptions & NavRoutePointNames, Totals = FRouteOptions & NavRouteDistances;
  const size_t Count = size_t(Line.size());
  // The per-point loop is skipped when no name, distance or time would be drawn.
  if (PointNames || Totals || !Times.empty())
    for (size_t I = 0; I < Count; ++I) {
      if (!InView(Line[I])) continue;
      // One line under the other: name, distance, time.
      double Y = 0;
      if (PointNames && I < Names.size() && !Names[I].isEmpty()) {
        Put(Names[I], 0, Line[I] + QPointF(7, Y));
        Y += 13;
      }
      if (Totals && I < Distances.size()) {
        Put(DistanceText(Distances[I]), 0, Line[I] + QPointF(7, Y));
        Y += 13;
      }
      if (I < Times.size()) Put(Times[I], 0, Line[I] + QPointF(7, Y));
    }
  if (LegInfo)
    for (size_t I = 1; I < Count && I < Points.size(); ++I) {
      const QPointF Mid = (Line[I - 1] + Line[I]) / 2;
      if (!InView(Mid)) continue;
      const auto R = RhumbInverse(Points[I - 1], Points[I]);
      if (!R) continue;
      // The course goes from radians to rounded degrees, wrapped at 360 and padded to three
      // digits. For example, 0.5 rad gives "029", and 6.28 rad rounds to 360 and shows "000".
      Put(QStringLiteral("%1° %2")
              .arg(std::lround(R->Course1 * 180 / Pi) % 360, 3, 10, QChar('0'))
              .arg(DistanceText(R->Distance)),
          0, Mid + QPointF(6, -9));
    }
}

// With a Signature, nothing is painted: every value the drawing depends on is added to it, and
// Draw returns after signing. Without one, the visible stored routes are drawn blue, then the
// active route in magenta with a ring around its active point. A stored route whose plan is being
// edited or is active is left to its own drawing.
void TNavViewerImpl::DrawRoutes(QPainter& Painter, TSignature* Signature) {
  INavRouter* Router = BoatRouter();
  INavRoute* Active = Router ? Router->GetRoute() : nullptr;
  // Names and distances are collected only when at least one of these label options is set.
  const bool Labels = FRouteOptions & (NavRouteNames | NavRoutePointNames | NavRouteDistances);
  // One route: its points' positions, and with labels their names and distances from the start
  // and their time labels.
  struct TPlanned {
    std::optional<TNavVector> Wind;
    std::optional<TNavVector> Stream;
    std::optional<double> Depth;
    std::optional<double> UKC;
  };
  struct TPoints {
    std::vector<TGeoPoint> Geo;
    std::vector<QString> Names;
    std::vector<double> Distances;
    std::vector<QString> Times;
    std::vector<TPlanned> Planned;  // with the vector or depth options, from the plan
  };
  const IGPSClock* Clock = NavMsgGetGPSClock();
  // The clock's offset is divided by 1440 into the day fraction ETAText adds, so 120 gives 0.0833
  // day. It is 0 without a clock.
  const double Offset = (Clock ? Clock->GetUTCOffset() : 0) / 1440.0;
  // The vectors and depths of the plan, when asked for.
  const bool Extras = FRouteExtraOptions & (NavRouteExtraVectors | NavRouteExtraDepths);
  auto PlannedOf = [&](const INavRoute* Plan, size_t Count) {
    std::vector<TPlanned> Planned;
    // Empty when no extras are asked for, there is no plan, or the plan's point count differs from
    // the route's, since the indices would then not line up.
    if (!Extras || !Plan || size_t(Plan->GetPointCount()) != Count) return Planned;
    for (int32_t J = 0; J < Plan->GetPointCount(); ++J) {
      TPlanned E;
      if (const INavRoutePoint* P = Plan->GetPoint(J)) {
        TNavVector V;
        double D = 0;
        // Vectors of zero speed are dropped, so no zero-length arrow is attempted.
        if (P->GetWind(V) && V.Speed > 0) E.Wind = V;
        if (P->GetStream(V) && V.Speed > 0) E.Stream = V;
        // A point without a charted depth has 0: no depth to show.
        if (P->GetDepthLAT() != 0 && P->GetDepth(D)) E.Depth = D;
        // UKC is kept on its own. It only sets the colour of the depth mark.
        if (P->GetUKC(D)) E.UKC = D;
      }
      Planned.push_back(E);
    }
    return Planned;
  };
  // The ETAs of the plan of a route with Count points, when asked for and known.
  auto TimesOf = [&](const INavRoute* Plan, size_t Count) {
    std::vector<QString> Times;
    if (!(FRouteExtraOptions & NavRouteExtraTimeLabels) || !Plan || Plan->IsETAUndefined() ||
        size_t(Plan->GetPointCount()) != Count)
      return Times;
    const INavRoutePoint* First = Plan->GetPoint(0);
    // A missing first point leaves Start at 0, and then every time label is empty.
    const TDateTime Start = First ? First->GetETA() : 0;
    for (int32_t J = 0; J < Plan->GetPointCount(); ++J) {
      const INavRoutePoint* P = Plan->GetPoint(J);
      const TDateTime ETA = P ? P->GetETA() : 0;
      // An unreachable point has no time.
      Times.push_back(ETA > 0 && Start > 0 ? ETAText(ETA, Start, FRouteOptions & NavRouteTimeRelative, Offset)
                                           : QString());
    }
    return Times;
  };
  if (Signature) {
    // What the drawing reads besides the routes: the view's scale aside, these settings.
    for (const uint32_t V : {FRouteOptions, FRouteExtraOptions, uint32_t(FCurrent10x), uint32_t(FScaleMode),
                             uint32_t(FDistanceLargeUnit)})
      Signature->Add(V);
    for (const double V : {FPixelScale, FTimeLength, Offset}) Signature->Add(V);
    // The unit's symbol in the distances, which the language may change.
    Signature->Add(DistanceText(0));
  }
  // Each vector's size is added before its contents, so the same values split differently between
  // names, distances and times still give a different signature.
  const auto Sign = [&](const TPoints& Points, const QString& Name, const QColor& Colour, double Width, bool LegInfo) {
    TSignature& S = *Signature;
    S.Add(Name);
    S.Add(Colour.rgba());
    S.Add(Width);
    S.Add(LegInfo);
    S.Add(Points.Geo.size());
    for (const TGeoPoint& G : Points.Geo) {
      S.Add(G.Latitude);
      S.Add(G.Longitude);
    }
    S.Add(Points.Names.size());
    for (const QString& N : Points.Names) S.Add(N);
    S.Add(Points.Distances.size());
    for (const double D : Points.Distances) S.Add(D);
    S.Add(Points.Times.size());
    for (const QString& T : Points.Times) S.Add(T);
    const auto Vector = [&](const std::optional<TNavVector>& V) {
      S.Add(V.has_value());
      if (V) {
        S.Add(V->Speed);
        S.Add(V->Direction);
      }
    };
    S.Add(Points.Planned.size());
    for (const TPlanned& E : Points.Planned) {
      Vector(E.Wind);
      Vector(E.Stream);
      // Each depth value adds a presence flag and its value, with 0 standing in when absent.
      for (const std::optional<double>& D : {E.Depth, E.UKC}) {
        S.Add(D.has_value());
        S.Add(D.value_or(0));
      }
    }
  };
  auto Draw = [&](const TPoints& Points, const QString& Name, const QColor& Colour, double Width, bool LegInfo) {
    if (Signature) {
      Sign(Points, Name, Colour, Width, LegInfo);
      return;
    }
    QPolygonF Line;
    TPoints Shown;
    // Only when some text will be drawn is Shown filled, keeping label data in step with the
    // projected points.
    const bool Texts = Labels || LegInfo || !Points.Times.empty();
    // Under the route's line and points: drawn before them.
    const auto DrawPlanned = [&](const QPointF& At, const TPlanned& E) {
      // Extras of points well outside the view are not drawn. The 100-pixel margin lets arrows
      // that start outside still reach in.
      if (At.x() < -100 || At.y() < -100 || At.x() > FWidth + 100 || At.y() > FHeight + 100) return;
      const auto Arrow = [&](const TNavVector& V, const QColor& Ink, double Factor, int32_t Heads) {
        // The length is capped at four times the larger view side to keep coordinates bounded.
        // Anything under one pixel, or NaN, fails the test that follows and is skipped.
        const double L = std::min(VectorPixels(V.Speed) * Factor, 4.0 * std::max(FWidth, FHeight));
        if (!(L >= 1)) return;
        const QPointF Tip = At + ScreenDirection(V.Direction, FRotation) * L;
        Painter.setPen(QPen(Ink, 2));
        DrawArrow(Painter, At, Tip, Heads);
        if (FRouteExtraOptions & NavRouteExtraVectorLabels) {
          // The speed is converted from m/s to knots: 1 m/s shows as "1.9 kn".
          const TSprite& S = LabelSprite(QStringLiteral("%1 kn").arg(V.Speed * 3600 / 1852, 0, 'f', 1), 8, 0,
                                         Ink.rgba());
          Painter.drawImage(QPointF(std::round(Tip.x() + 3), std::round(Tip.y() - S.Origin.y())), S.Image);
        }
      };
      if (FRouteExtraOptions & NavRouteExtraVectors) {
        // The stream is drawn first, so the wind arrow lies over it. With FCurrent10x set, the
        // stream's length is multiplied by 10.
        if (E.Stream) Arrow(*E.Stream, QColor::fromRgba(NavCurrentColour), FCurrent10x ? 10 : 1, 2);
        if (E.Wind) Arrow(*E.Wind, QColor::fromRgba(NavTrueWindColour), 1, 1);
      }
      if ((FRouteExtraOptions & NavRouteExtraDepths) && E.Depth) {
        // No UKC gives green, a negative UKC red, under 1 orange, and otherwise green. For
        // example, a UKC of 0.4 is orange.
        const QColor Mark = !E.UKC ? QColor(0, 150, 60) : *E.UKC < 0 ? QColor(220, 0, 0)
                            : *E.UKC < 1                             ? QColor(240, 140, 0)
                                                                     : QColor(0, 150, 60);
        // An 8-pixel square starting 5 pixels below the point, clear of the route dot.
        Painter.fillRect(QRectF(At.x() - 4, At.y() + 5, 8, 8), Mark);
        if (FRouteExtraOptions & NavRouteExtraDepthLabels) {
          const TSprite& S = LabelSprite(QStringLiteral("%1 m").arg(*E.Depth, 0, 'f', 1), 8, 0, Mark.rgba());
          // Left of the square: the vectors' labels lie at their tips.
          Painter.drawImage(QPointF(std::round(At.x() - S.Image.width() - 5), std::round(At.y() + 9 - S.Origin.y())),
                            S.Image);
        }
      }
    };
    // Points that fail projection are skipped, so Line can be shorter than Points. Shown keeps the
    // label data in step with Line.
    for (size_t I = 0; I < Points.Geo.size(); ++I) {
      TViewerPixel P;
      if (!GeoToPixel(Points.Geo[I], P)) continue;
      Line << QPointF(P.X, P.Y);
      if (Texts) {
        Shown.Geo.push_back(Points.Geo[I]);
        if (I < Points.Names.size()) Shown.Names.push_back(Points.Names[I]);
        if (I < Points.Distances.size()) Shown.Distances.push_back(Points.Distances[I]);
        if (I < Points.Times.size()) Shown.Times.push_back(Points.Times[I]);
      }
      // Extras are drawn during this loop, before the legs and dots, so they sit underneath.
      if (I < Points.Planned.size()) DrawPlanned(QPointF(P.X, P.Y), Points.Planned[I]);
    }
    Painter.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawLegs(Painter, Line);
    const TSprite& Dot = PointSprite(Colour.rgba());
    // On the view's own picture the dots are blended directly: through the painter each small
    // picture costs far more than its few pixels. Placed as the painter places a picture: its
    // translated corner rounded to the nearest pixel, halves upwards.
    if (const TPixelsView View = ViewPixels(Painter, true); View.Bits && !Dot.RowStart.empty()) {
      // The extra 0.5 with floor rounds the translated corner to the nearest pixel, halves
      // upwards. For example, a corner of 10 with dx 2.5 gives floor(13.0), which is 13.
      const double DX = Painter.transform().dx() + 0.5, DY = Painter.transform().dy() + 0.5;
      std::vector<TSpriteAt> Dots;
      Dots.reserve(size_t(Line.size()));
      for (const QPointF& P : Line) {
        const double X = std::floor(std::round(P.x() - Dot.Origin.x()) + DX);
        const double Y = std::floor(std::round(P.y() - Dot.Origin.y()) + DY);
        // Positions far off the view are dropped before they are cast to int.
        if (std::fabs(X) < 1e6 && std::fabs(Y) < 1e6) Dots.push_back({&Dot, QPoint(int(X), int(Y))});
      }
      BlendSprites(View, Dots, 0, View.Height);
    } else {
      for (const QPointF& P : Line)
        Painter.drawImage(QPointF(std::round(P.x() - Dot.Origin.x()), std::round(P.y() - Dot.Origin.y())), Dot.Image);
    }
    if (Texts)
      DrawRouteLabels(Painter, Name, Shown.Geo, Line, Shown.Names, Shown.Distances, Shown.Times, Colour.darker(130),
                      LegInfo);
  };
  // A stored or a planned route: both hand out their points with the same calls.
  auto Collect = [&](const auto& Route) {
    TPoints Points;
    for (int32_t J = 0; J < Route.GetPointCount(); ++J)
      if (const auto* P = Route.GetPoint(J)) {
        const TWaypointPosition W = P->GetPosition();
        Points.Geo.push_back({W.Latitude, W.Longitude});
        if (Labels) {
          Points.Names.push_back(FRouteOptions & NavRoutePointNames ? KvToQString(P->GetName()) : QString());
          Points.Distances.push_back(P->GetDistance());
        }
      }
    return Points;
  };
  if (FVisibleRoutes && (FRouteOptions & NavRouteShow)) {
    const bool LegInfo = FRouteExtraOptions & NavRouteExtraLegInfo;
    for (int32_t I = 0; I < FVisibleRoutes->GetCount(); ++I) {
      IWaypointRoute* R = FVisibleRoutes->GetItem(I);
      if (!R) continue;
      INavRoute* Planned = PlannedRouteOf(R);
      // The edited and active routes are drawn on their own, so drawing them here would draw them
      // twice.
      if (Planned && (Planned == FEditRoute || Planned == Active)) continue;
      TPoints Points = Collect(*R);
      Points.Times = TimesOf(Planned, Points.Geo.size());
      Points.Planned = PlannedOf(Planned, Points.Geo.size());
      Draw(Points, Labels ? KvToQString(R->GetName()) : QString(), QColor(0, 70, 200), 2, LegInfo);
    }
  }
  if (Active && Active != FEditRoute) {
    TPoints Points = Collect(*Active);
    Points.Times = TimesOf(Active, Points.Geo.size());
    Points.Planned = PlannedOf(Active, Points.Geo.size());
    Draw(Points, Labels ? KvToQString(Active->GetName()) : QString(), QColor(255, 0, 255), 3,
         FRouteExtraOptions & NavRouteExtraActiveLegInfo);
    // The router was found non-null above, since Active came from it.
    if (INavRoutePoint* A = Router->GetActivePoint()) {
      TViewerPixel P;
      const TWaypointPosition W = A->GetPosition();
      if (Signature) {
        // While signing, the active point's position and radius stand in for its ring.
        for (const double V : {W.Latitude, W.Longitude, A->GetRadius()}) Signature->Add(V);
      } else if (GeoToPixel({W.Latitude, W.Longitude}, P)) {
        Painter.setPen(QPen(QColor(255, 0, 255), 2));
        // The ring is at least 6 pixels across, so it stays visible when the radius covers only a
        // few pixels.
        const double R = std::max(6.0, A->GetRadius() / GroundScale());
        Painter.drawEllipse(QPointF(P.X, P.Y), R, R);
      }
    }
  }
}

// During a drag, the dragged point is drawn at FDragPosition, so the line follows the mouse before
// the move is committed. Geo keeps every point, while Line holds only the projected ones.
void TNavViewerImpl::DrawEditRoute(QPainter& Painter) const {
  if (!FEditRoute) return;
  QPolygonF Line;
  std::vector<TGeoPoint> Geo;
  for (int32_t J = 0; J < FEditRoute->GetPointCount(); ++J) {
    INavRoutePoint* RP = FEditRoute->GetPoint(J);
    TWaypointPosition W = RP->GetPosition();
    TGeoPoint G{W.Latitude, W.Longitude};
    if (FDragActive && FDownHits.RoutePoint == RP) G = FDragPosition;
    Geo.push_back(G);
    TViewerPixel P;
    if (GeoToPixel(G, P)) Line << QPointF(P.X, P.Y);
  }
  Painter.setPen(QPen(QColor(220, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  DrawLegs(Painter, Line);
  // Leg labels are drawn only when every point was projected, so Line and Geo share indices.
  if ((FRouteEditMode & NavRouteEditVectors) && Line.size() == int(Geo.size())) {
    Painter.setPen(QColor(120, 0, 0));
    for (size_t I = 1; I < Geo.size(); ++I) {
      const auto R = RhumbInverse(Geo[I - 1], Geo[I]);
      if (!R) continue;
      const QPointF Mid = (Line[int(I) - 1] + Line[int(I)]) / 2;
      // The distance in the large distance unit of the regional settings, as the route labels.
      Painter.drawText(Mid + QPointF(6, -4), QStringLiteral("%1° %2")
                                                 .arg(std::lround(R->Course1 * 180 / Pi) % 360, 3, 10, QChar('0'))
                                                 .arg(DistanceText(R->Distance)));
    }
  }
  // Handles: squares on the points, the selected one filled.
  for (int32_t J = 0; J < int32_t(Line.size()); ++J) {
    // The selected point is matched by pointer against the point at the same index.
    const bool Selected = FEditRoutePoint && FEditRoute->GetPoint(J) == FEditRoutePoint;
    Painter.setPen(QPen(QColor(220, 0, 0), 2));
    Painter.setBrush(Selected ? QColor(220, 0, 0) : QColor(Qt::white));
    Painter.drawRect(QRectF(Line[J].x() - 5, Line[J].y() - 5, 10, 10));
  }
  // The brush is reset so that later drawing with this painter is not filled.
  Painter.setBrush(Qt::NoBrush);
}

// A magenta dash-dot line from the boat to the active point. Nothing is drawn when the option is
// off, there is no active point or boat position, or either end cannot be projected.
void TNavViewerImpl::DrawBearingLine(QPainter& Painter) const {
  if (!FShowBearingLine) return;
  INavRouter* Router = BoatRouter();
  INavRoutePoint* Active = Router ? Router->GetActivePoint() : nullptr;
  TGeoPoint Pos;
  if (!Active || !BoatPosition(Pos)) return;
  const TWaypointPosition A = Active->GetPosition();
  TViewerPixel P1, P2;
  if (!GeoToPixel(Pos, P1) || !GeoToPixel({A.Latitude, A.Longitude}, P2)) return;
  Painter.setPen(QPen(QColor(255, 0, 255), 2, Qt::DashDotLine));
  Painter.drawLine(QPointF(P1.X, P1.Y), QPointF(P2.X, P2.Y));
}

// Valid is true only when an active point exists and reports a course; otherwise the result is 0.
double TNavViewerImpl::ActiveLegCourse(bool& Valid) const {
  Valid = false;
  INavRouter* Router = BoatRouter();
  INavRoutePoint* Active = Router ? Router->GetActivePoint() : nullptr;
  double Course = 0;
  if (Active && Active->GetCourse(Course)) Valid = true;
  return Course;
}

// The edited route is tested first. A point hit returns at once, and a leg hit returns only in add
// mode. The visible planned routes come next, where the first point or leg hit returns. Appending
// is offered last, when nothing else claimed the click.
void TNavViewerImpl::HitRoutes(double X, double Y, THits& Hits) const {
  const QPointF M(X, Y);
  if (FEditRoute) {
    // Prev holds the last projected point, so a point that fails projection is bridged by the next
    // leg test.
    QPointF Prev;
    for (int32_t J = 0; J < FEditRoute->GetPointCount(); ++J) {
      INavRoutePoint* RP = FEditRoute->GetPoint(J);
      const TWaypointPosition W = RP->GetPosition();
      TViewerPixel P;
      if (!GeoToPixel({W.Latitude, W.Longitude}, P)) continue;
      const QPointF Q(P.X, P.Y);
      if (std::hypot(Q.x() - X, Q.y() - Y) <= PointHit) {
        Hits.RoutePoint = RP;
        Hits.Route = FEditRoute;
        Hits.RouteEditHit = (FRouteEditMode & NavRouteEditDelete) ? NavRouteHitDelete : NavRouteHitPoint;
        return;
      }
      // The first leg within reach is kept. Leg J ends at point J.
      if (J > 0 && Hits.RouteLeg < 0 && SegmentDistance(M, Prev, Q) <= LegHit) {
        Hits.RouteLeg = J;
        Hits.Route = FEditRoute;
      }
      Prev = Q;
    }
    // Outside add mode, a leg hit keeps RouteLeg and goes on to test the other routes, which may
    // replace Route.
    if (Hits.RouteLeg >= 0 && (FRouteEditMode & NavRouteEditAdd)) {
      Hits.RouteEditHit = NavRouteHitLeg;
      return;
    }
  }
  // Hidden routes are not there for the mouse either.
  if (FVisibleRoutes && (FRouteOptions & NavRouteShow)) {
    for (int32_t I = 0; I < FVisibleRoutes->GetCount(); ++I) {
      IWaypointRoute* R = FVisibleRoutes->GetItem(I);
      INavRoute* Planned = PlannedRouteOf(R);
      // Routes without a plan are skipped, because a hit reports the planned route. The edited
      // route was tested above.
      if (!R || !Planned || Planned == FEditRoute) continue;
      QPointF Prev;
      for (int32_t J = 0; J < R->GetPointCount(); ++J) {
        const TWaypointPosition W = R->GetPoint(J)->GetPosition();
        TViewerPixel P;
        if (!GeoToPixel({W.Latitude, W.Longitude}, P)) continue;
        const QPointF Q(P.X, P.Y);
        const bool OnPoint = std::hypot(Q.x() - X, Q.y() - Y) <= PointHit;
        if (OnPoint || (J > 0 && SegmentDistance(M, Prev, Q) <= LegHit)) {
          Hits.Route = Planned;
          // The stored point's index is reused on the plan.
          if (OnPoint) Hits.RoutePoint = Planned->GetPoint(J);
          // A click on another route counts as an edit hit only while editing and when nothing on
          // the edited route was hit.
          if (FEditRoute && Hits.RouteEditHit == NavRouteHitNone) Hits.RouteEditHit = NavRouteHitOtherRoute;
          return;
        }
        Prev = Q;
      }
    }
  }
  if (FEditRoute && FMouseMode == NavMouseRouteEdit && (FRouteEditMode & NavRouteEditAdd) &&
      Hits.RouteEditHit == NavRouteHitNone && !FEditRoute->IsEditBlocked())
    Hits.RouteEditHit = NavRouteHitAppend;
}

// The whole position is copied and only its latitude and longitude replaced, so its other fields
// are kept. Success means SetPosition left Error null.
bool TNavViewerImpl::MoveRoutePoint(INavRoutePoint* Point, const TGeoPoint& Pos) {
  IKvError* Error = nullptr;
  TWaypointPosition W = Point->GetPosition();
  W.Latitude = Pos.Latitude;
  W.Longitude = Pos.Longitude;
  Point->SetPosition(W, Error);
  return Error == nullptr;
}

// Returns null when there is no edited route or its editing is blocked. The new point goes to the
// end, with the default arrival radius.
INavRoutePoint* TNavViewerImpl::AppendRoutePoint(const TGeoPoint& Pos) {
  if (!FEditRoute || FEditRoute->IsEditBlocked()) return nullptr;
  IKvError* Error = nullptr;
  return FEditRoute->AddPoint({Pos.Latitude, Pos.Longitude, 0}, NewPointRadius(), Error);
}

INavRoutePoint* TNavViewerImpl::InsertRoutePoint(int32_t Index, const TGeoPoint& Pos) {
  if (!FEditRoute || FEditRoute->IsEditBlocked()) return nullptr;
  IWaypointRoute* Stored = FEditRoute->GetStoredRoute();
  // An edited route without a stored route cannot take an inserted point.
  if (!Stored) return nullptr;
  IKvError* Error = nullptr;
  // Through the stored route: the planner follows it and hands out the planned point.
  IWaypointRoutePoint* P =
      Stored->InsertPoint(Index, {Pos.Latitude, Pos.Longitude, 0}, float(NewPointRadius()), nullptr, Error);
  // Returns null when the insert failed or reported an error. Otherwise it returns the planned
  // point matching the new stored one.
  return P && !Error ? FEditRoute->FindPoint(P) : nullptr;
}

}  // namespace KvViewerImpl
