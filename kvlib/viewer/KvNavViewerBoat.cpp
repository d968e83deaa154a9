// The boat layer and tracking. Kept apart from the routes' unit: both engine headers define
// their own TNavVector.
#include "KvNavViewerImpl.h"

#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/nav/KvNavBoat.h>

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace KvViewerImpl {

namespace {
constexpr double Pi = 3.14159265358979323846;
// The stored colour settings are $AARRGGBB values; fromRgba keeps their alpha, so a translucent
// fix colour draws translucent.
QColor Argb(uint32_t C) { return QColor::fromRgba(C); }
}  // namespace

// False without a boat; otherwise Pos is whatever the boat reports, even when that position is not
// currently valid (see BoatValid).
bool TNavViewerImpl::BoatPosition(TGeoPoint& Pos) const { return FBoat && FBoat->GetPosition(Pos); }

bool TNavViewerImpl::BoatValid() const { return FBoat && FBoat->IsPositionValid(); }

// Without a measured speed and course (none yet, only restored, or stale) the view keeps its
// course-up rotation and draws no velocity vector.
double TNavViewerImpl::BoatCourse() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  // Falling back to FRotation lets course-up tracking in UpdateView keep the present rotation
  // instead of turning to a meaningless course.
  return D && FBoat->HasData(NavDataVelocity) ? D->GetCOG() : FRotation;
}

double TNavViewerImpl::BoatHeading() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  if (!D) return 0;
  const double H = D->GetHeadingTrue();
  // A missing true heading (NaN) falls back to the course over ground; with no nav data at all the
  // boat is drawn pointing north.
  return std::isfinite(H) ? H : D->GetCOG();
}

double TNavViewerImpl::BoatSpeed() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  // Speed 0 without velocity data is what turns off the course vector and predicted track in
  // DrawBoat.
  return D && FBoat->HasData(NavDataVelocity) ? D->GetSOG() : 0;
}

double TNavViewerImpl::VectorPixels(double Speed) const {
  // The negated test also rejects NaN, so a bad speed yields no vector rather than a NaN length.
  if (!(Speed > 0)) return 0;
  if (FScaleMode == 0) return FPixelScale > 0 ? Speed / FPixelScale : 0;
  const double G = GroundScale();
  // Time mode: the distance covered in FTimeLength, in view pixels; with Speed 5, FTimeLength 360
  // and G 10 the vector is 180 pixels.
  return G > 0 ? Speed * FTimeLength / G : 0;
}

// Bearings run clockwise from north in radians; screen y grows downwards, so north is -y. For
// example, bearing π/2 with rotation 0 gives (1, 0), to the right; with rotation π/2 it gives (0,
// -1), straight up.
QPointF ScreenDirection(double Bearing, double Rotation) {
  const double A = Bearing - Rotation;
  return {std::sin(A), -std::cos(A)};
}

void DrawArrow(QPainter& Painter, const QPointF& From, const QPointF& To, int32_t Heads) {
  Painter.drawLine(From, To);
  const QPointF D = To - From;
  const double L = std::hypot(D.x(), D.y());
  // A zero-length arrow gets no heads; U below would divide by zero.
  if (!(L > 0)) return;
  const QPointF U = D / L, N(-U.y(), U.x());
  // Heads are at most 8 pixels, or half the shaft, so a short arrow keeps a visible shaft; with L
  // = 10, Size is 5.
  const double Size = std::min(8.0, L / 2);
  for (int32_t I = 0; I < Heads; ++I) {
    // Extra heads stack back along the shaft, 0.8 of a head apart, for example at the tip and 4
    // pixels back for two heads of size 5.
    const QPointF Tip = To - U * (I * Size * 0.8);
    Painter.drawLine(Tip, Tip - U * Size + N * (Size * 0.5));
    Painter.drawLine(Tip, Tip - U * Size - N * (Size * 0.5));
  }
}

const QColor TrueWindColour = NavTrueWindColour;
const QColor CurrentColour = NavCurrentColour;

namespace {

const QColor ApparentWindColour(0, 170, 170);
const QColor PortColour(190, 0, 40);
const QColor StarboardColour(0, 140, 60);
const QColor RingColour(40, 40, 120);

}  // namespace

void TNavViewerImpl::DrawIMORings(QPainter& Painter, const QPointF& C) const {
  const double G = GroundScale();
  if (!(G > 0)) return;
  Painter.setBrush(Qt::NoBrush);
  // Rings of a quarter and half nautical mile, 1852 m each; at G = 10 m per pixel the inner ring
  // has a radius of 46.3 pixels.
  for (const double NM : {0.25, 0.5}) {
    const double R = NM * 1852.0 / G;
    // A ring under 8 pixels is unreadable, and one beyond four view sizes is off the screen.
    if (R < 8 || R > 4 * std::max(FWidth, FHeight)) continue;
    Painter.setPen(QPen(RingColour, 1.5));
    Painter.drawEllipse(C, R, R);
    Painter.drawText(C + QPointF(3, -R - 3), QStringLiteral("%1 NM").arg(NM, 0, 'g', 3));
  }
}

// Called twice by DrawBoat: with Vane false for the wind vectors before the boat is drawn, and
// with Vane true after it, so the vane lies on top.
void TNavViewerImpl::DrawWind(QPainter& Painter, const QPointF& C, bool Vane) const {
  const INavData* D = FBoat->GetNavData();
  if (!D) return;
  // The true wind arrow is drawn only on the vector pass, never with the vane.
  if (!Vane && (FGPSOptions & NavGPSWindVectors) && FBoat->HasData(NavDataWindTrue)) {
    const TNavVector W = D->GetWindTrue();
    const double L = VectorPixels(W.Speed);
    if (L >= 1) {
      Painter.setPen(QPen(TrueWindColour, 2));
      DrawArrow(Painter, C, C + ScreenDirection(W.Direction, FRotation) * L, 1);
    }
  }
  if (!FBoat->HasData(NavDataWindRelative)) return;
  const TNavVector A = D->GetWindRelative();
  // Apparent wind that is calm or has no finite direction draws neither an arrow nor a vane.
  if (!(A.Speed > 0) || !std::isfinite(A.Direction)) return;
  if (Vane) {
    // A vane of fixed length into the wind over the boat: its pointer where the wind comes
    // from, its fins at the boat's position.
    const QPointF From = ScreenDirection(A.Direction + Pi, FRotation), N(-From.y(), From.x());
    // The vane's length follows the cursor scale, not the wind speed.
    const double L = 30 * FCursorScale;
    const QPointF Tip = C + From * L;
    Painter.setPen(QPen(ApparentWindColour, 2));
    Painter.drawLine(C, Tip);
    Painter.setBrush(ApparentWindColour);
    Painter.drawPolygon(QPolygonF{Tip, Tip - From * 8 + N * 4, Tip - From * 8 - N * 4});
    Painter.setBrush(Qt::NoBrush);
    Painter.drawLine(C + From * 4, C - N * 5);
    Painter.drawLine(C + From * 4, C + N * 5);
  } else if (!(FGPSOptions & NavGPSWindVane) && (FGPSOptions & NavGPSWindVectors)) {
    const double L = VectorPixels(A.Speed);
    if (L >= 1) {
      Painter.setPen(QPen(ApparentWindColour, 2));
      DrawArrow(Painter, C, C + ScreenDirection(A.Direction, FRotation) * L, 1);
    }
  }
}

void TNavViewerImpl::DrawLaylines(QPainter& Painter, const QPointF& C) const {
  const INavData* D = FBoat->GetNavData();
  const double G = GroundScale();
  if (!D || !(G > 0)) return;
  // From the mark the boat makes for the lines run back down the tack courses; from the boat
  // they run ahead on them.
  QPointF From = C;
  // Back turns each tack bearing round by π when the lines start at the mark, so they run back
  // towards the boat.
  double Back = 0;
  if (INavRouter* Router = BoatRouter())
    if (INavRoutePoint* Active = Router->GetActivePoint()) {
      const TWaypointPosition W = Active->GetPosition();
      TViewerPixel P;
      // A mark that cannot be placed on the view leaves the lines starting at the boat, pointing
      // ahead.
      if (GeoToPixel({W.Latitude, W.Longitude}, P)) {
        From = {P.X, P.Y};
        Back = Pi;
      }
    }
  // Each side is paired with the data bit that says whether its layline is present.
  const std::pair<uint32_t, bool> Sides[] = {{NavDataLaylinePort, true}, {NavDataLaylineStarboard, false}};
  for (const auto& [Bit, Port] : Sides) {
    if (!FBoat->HasData(Bit)) continue;
    const TNavLayline L = Port ? D->GetLaylinePort() : D->GetLaylineStarboard();
    if (!std::isfinite(L.Bearing) || !(L.Length > 0)) continue;
    // Not beyond a few view sizes: a long layline at a small scale gains nothing on the screen.
    const double Pixels = std::min(L.Length / G, 4.0 * std::max(FWidth, FHeight));
    Painter.setPen(QPen(Port ? PortColour : StarboardColour, 2, Qt::DashLine, Qt::FlatCap));
    Painter.drawLine(From, From + ScreenDirection(L.Bearing + Back, FRotation) * Pixels);
  }
}

void TNavViewerImpl::DrawCurrent(QPainter& Painter, const QPointF& C) const {
  const INavData* D = FBoat->GetNavData();
  if (!D || !FBoat->HasData(NavDataCurrent)) return;
  const TNavVector Current = D->GetCurrent();
  if (!std::isfinite(Current.Direction)) return;
  // The 10x option lengthens weak currents so they become visible; the two heads set them apart
  // from the single-headed wind arrows.
  const double L = VectorPixels(Current.Speed) * (FCurrent10x ? 10 : 1);
  if (!(L >= 1)) return;
  Painter.setPen(QPen(CurrentColour, 2));
  DrawArrow(Painter, C,
            C + ScreenDirection(Current.Direction, FRotation) * std::min(L, 4.0 * std::max(FWidth, FHeight)), 2);
}

void TNavViewerImpl::DrawBoat(QPainter& Painter) const {
  TGeoPoint Pos;
  // Nothing is drawn while the GPS layer is off or there is no boat position, valid or not.
  if (!(FGPSOptions & NavGPSShow) || !BoatPosition(Pos)) return;
  TViewerPixel P;
  if (!GeoToPixel(Pos, P)) return;
  const QPointF C(P.X, P.Y);
  const bool Fix = BoatValid();
  // The fix and no-fix colours tell at a glance whether the position is current.
  const QColor Colour = Argb(Fix ? FGPSFixColor : FGPSNoFixColor);
  const double G = GroundScale();

  if ((FGPSOptions & NavGPSDistanceCircles) && FDistanceCircles > 0 && G > 0) {
    Painter.setPen(QPen(QColor(0, 0, 0, 140), 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    for (int32_t I = 1; I <= FDistanceCirclesCount; ++I) {
      const double R = I * FDistanceCircles / G;
      // Radii only grow with I, so the first ring past four view sizes ends the loop.
      if (R > 4 * std::max(FWidth, FHeight)) break;
      Painter.drawEllipse(C, R, R);
    }
  }
  // What needs a fix: drawn from a stale position it would mislead.
  const bool Vectors = Fix && (FGPSOptions & NavGPSVectors);
  if (Fix && (FGPSOptions & NavGPSIMOCircles)) DrawIMORings(Painter, C);
  if (Vectors && (FGPSOptions & NavGPSLaylines)) DrawLaylines(Painter, C);
  if (Fix && (FGPSOptions & NavGPSCurrentVectors)) DrawCurrent(Painter, C);
  if (Vectors && (FGPSOptions & NavGPSWindVectors)) DrawWind(Painter, C, false);
  // Course and heading are made relative to the view, since the screen's up is bearing FRotation.
  const double Course = BoatCourse() - FRotation, Speed = BoatSpeed();
  const QPointF Dir(std::sin(Course), -std::cos(Course));
  // The course vector itself needs only a speed, which BoatSpeed gives only when velocity data is
  // present.
  if ((FGPSOptions & NavGPSVectors) && Speed > 0) {
    const double L = VectorPixels(Speed);
    Painter.setPen(QPen(Colour, 2));
    Painter.drawLine(C, C + Dir * L);
    // Ticks split the vector into the time steps of the scale.
    if (FScaleMode == 1 && FTimeCount > 1) {
      const QPointF N(-Dir.y(), Dir.x());
      // FTimeCount ticks, the last at the tip; with FTimeCount 3 and L 90 they fall at 30, 60 and
      // 90 pixels.
      for (int32_t I = 1; I <= FTimeCount; ++I) {
        const QPointF T = C + Dir * (L * I / FTimeCount);
        Painter.drawLine(T - N * 3, T + N * 3);
      }
    }
  }
  if ((FGPSOptions & NavGPSPredictedTrack) && Speed > 0) {
    // Ahead on the course over ground for three vector lengths, dashed.
    const double L = VectorPixels(Speed);
    Painter.setPen(QPen(Colour, 1, Qt::DashLine));
    // It starts at the tip of the course vector and runs on to four vector lengths.
    Painter.drawLine(C + Dir * L, C + Dir * (4 * L));
  }
  // The boat: the cursor polygon turned to the heading, or to scale when asked and larger.
  const double Heading = BoatHeading() - FRotation;
  const double CosH = std::cos(Heading), SinH = std::sin(Heading);
  QPolygonF Shape;
  const double Length = FVesselA + FVesselB;
  double CursorLength = 0;
  {
    // Top and Bottom start at 0, so the cursor's height always includes its origin.
    double Top = 0, Bottom = 0;
    for (const QPointF& Q : CursorBoat()) {
      Top = std::min(Top, Q.y());
      Bottom = std::max(Bottom, Q.y());
    }
    CursorLength = (Bottom - Top) * FCursorScale;
  }
  // The outline replaces the cursor only when the true length in pixels exceeds the cursor's; for
  // example, a 60 m vessel at G 2 is 30 pixels, against a cursor of 24.
  if (Fix && (FGPSOptions & NavGPSScaledOutline) && G > 0 && Length / G > CursorLength) {
    // Own dimensions from the antenna: A to the bow, B to the stern, C to port, D to starboard.
    const double A = FVesselA / G, B = FVesselB / G, Cp = FVesselC / G, D = FVesselD / G;
    // Forward is -y before rotation: a bow point midway between the sides, shoulders a quarter of
    // the length back from it, then the stern corners.
    const QPointF Pts[] = {{(D - Cp) / 2, -A}, {D, -A + (A + B) * 0.25}, {D, B}, {-Cp, B}, {-Cp, -A + (A + B) * 0.25}};
    // Each point is rotated by the heading about the antenna's pixel C.
    for (const QPointF& Q : Pts) Shape << C + QPointF(Q.x() * CosH - Q.y() * SinH, Q.x() * SinH + Q.y() * CosH);
  } else {
    for (const QPointF& Q : CursorBoat()) {
      const QPointF S = Q * FCursorScale;
      Shape << C + QPointF(S.x() * CosH - S.y() * SinH, S.x() * SinH + S.y() * CosH);
    }
  }
  Painter.setPen(QPen(Qt::white, 1));
  Painter.setBrush(Colour);
  Painter.drawPolygon(Shape);
  Painter.setBrush(Qt::NoBrush);
  if (Vectors && (FGPSOptions & NavGPSWindVane)) DrawWind(Painter, C, true);
}

INavRouter* TNavViewerImpl::BoatRouter() const { return FBoat ? FBoat->GetRouter() : nullptr; }

// --- tracking ---

bool TNavViewerImpl::IsTrackingActive() const {
  TGeoPoint Pos;
  // Tracking counts only with a mode set, a view to move and a boat position.
  return FTrackingMode != NavTrackingNone && FHasView && BoatPosition(Pos);
}

bool TNavViewerImpl::CanPan() const { return !IsTrackingActive(); }

// Zoom stays free while tracking unless the scale is locked at 100 %.
bool TNavViewerImpl::CanZoom() const { return !(IsTrackingActive() && FLockAt100); }

bool TNavViewerImpl::CanTrack() const {
  TGeoPoint Pos;
  // GetCalibration is null while no chart is loaded, so tracking needs charts as well as a boat.
  return GetCalibration() && BoatPosition(Pos);
}

void TNavViewerImpl::SetTrackingMode(int32_t Mode) {
  // An unknown mode falls back to mode 0.
  FTrackingMode = (Mode >= 0 && Mode <= 7) ? Mode : 0;
  UpdateView();
}

void TNavViewerImpl::GetTrackingPoint(float& X, float& Y) const {
  X = FTrackingX;
  Y = FTrackingY;
}

void TNavViewerImpl::SetTrackingPoint(float X, float Y) {
  // Non-finite input is ignored, but the view is still updated; the point is a fraction of the
  // view, clamped to 0..1.
  if (std::isfinite(X) && std::isfinite(Y)) {
    FTrackingX = std::clamp(X, 0.0f, 1.0f);
    FTrackingY = std::clamp(Y, 0.0f, 1.0f);
  }
  UpdateView();
}

bool TNavViewerImpl::GetTrackingPixel(TGeoMapPoint& Point) const {
  TGeoPoint Pos;
  if (!IsTrackingActive() || !BoatPosition(Pos)) return false;
  TGeoMapPoint M;
  if (!GeoToMap(Pos, M)) return false;
  // In the calibration's map coordinates.
  Point = {M.X - CalibrationOffset(), M.Y};
  return true;
}

void TNavViewerImpl::SetLockAt100(bool Lock) {
  FLockAt100 = Lock;
  UpdateView();
}

void TNavViewerImpl::UpdateView() {
  TGeoPoint Pos;
  if (FTrackingMode != NavTrackingNone && FHasView && BoatPosition(Pos)) {
    double Rotation = FRotation;
    bool Valid = true;
    switch (FTrackingMode) {
      case NavTrackingChartUp:
        // The chart the boat is on, wherever the tracking point puts the boat in the view; a
        // turned chart that is only a speck of the view (zoomed far out) does not turn it.
        Rotation = ChartTurnAt(Pos);
        break;
      case NavTrackingCourseUp:
        Rotation = BoatCourse();
        break;
      case NavTrackingHeadUp:
        Rotation = BoatHeading();
        break;
      case NavTrackingLegUp: {
        const double C = ActiveLegCourse(Valid);
        // Without a valid active leg the view keeps its rotation.
        if (Valid) Rotation = C;
        break;
      }
      case NavTrackingNorthUp:
        Rotation = 0;
        break;
      case NavTrackingPolar:
        // Polar mode turns the view to the true wind direction; without nav data the rotation is
        // unchanged.
        if (const INavData* D = FBoat->GetNavData()) Rotation = D->GetWindTrue().Direction;
        break;
      default:
        break;
    }
    // A non-finite rotation (for example a NaN course) leaves the view as it was, instead of
    // poisoning FCos and FSin.
    if (std::isfinite(Rotation)) SetViewFrom(FCentre, FScale, Rotation);
    // Pixel centres lie at whole numbers: with width 800 and X 0.5 this gives 399.5, which is
    // FCentrePixel, so the boat sits in the centre.
    const TViewerPixel At{FWidth * double(FTrackingX) - 0.5, FHeight * double(FTrackingY) - 0.5};
    if (FLockAt100)
      SetPositionAtPixel(Pos, At);
    else {
      TGeoMapPoint M;
      if (GeoToMap(Pos, M)) {
        const TGeoMapPoint Now = PixelToMap(At.X, At.Y);
        // The centre moves by the gap between the boat's map point and the point under At, keeping
        // the scale and rotation.
        SetViewFrom({FCentre.X + M.X - Now.X, FCentre.Y + M.Y - Now.Y}, FScale, FRotation);
      }
      // Called even when the boat cannot be mapped, so a new rotation is still shown.
      ViewChanged(false);
    }
    return;
  }
  // Without tracking, only the active chart is rechecked and the view repainted.
  CheckActiveChart();
  Invalidate();
}

}  // namespace KvViewerImpl
