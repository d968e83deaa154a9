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
QColor Argb(uint32_t C) { return QColor::fromRgba(C); }
}  // namespace

bool TNavViewerImpl::BoatPosition(TGeoPoint& Pos) const { return FBoat && FBoat->GetPosition(Pos); }

bool TNavViewerImpl::BoatValid() const { return FBoat && FBoat->IsPositionValid(); }

double TNavViewerImpl::BoatCourse() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  return D ? D->GetCOG() : 0;
}

double TNavViewerImpl::BoatHeading() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  if (!D) return 0;
  const double H = D->GetHeadingTrue();
  return std::isfinite(H) ? H : D->GetCOG();
}

double TNavViewerImpl::BoatSpeed() const {
  const INavData* D = FBoat ? FBoat->GetNavData() : nullptr;
  return D ? D->GetSOG() : 0;
}

double TNavViewerImpl::VectorPixels(double Speed) const {
  if (!(Speed > 0)) return 0;
  if (FScaleMode == 0) return FPixelScale > 0 ? Speed / FPixelScale : 0;
  const double G = GroundScale();
  return G > 0 ? Speed * FTimeLength / G : 0;
}

void TNavViewerImpl::DrawBoat(QPainter& Painter) const {
  TGeoPoint Pos;
  if (!(FGPSOptions & NavGPSShow) || !BoatPosition(Pos)) return;
  TViewerPixel P;
  if (!GeoToPixel(Pos, P)) return;
  const QPointF C(P.X, P.Y);
  const bool Fix = BoatValid();
  const QColor Colour = Argb(Fix ? FGPSFixColor : FGPSNoFixColor);
  const double G = GroundScale();

  if ((FGPSOptions & NavGPSDistanceCircles) && FDistanceCircles > 0 && G > 0) {
    Painter.setPen(QPen(QColor(0, 0, 0, 140), 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    for (int32_t I = 1; I <= FDistanceCirclesCount; ++I) {
      const double R = I * FDistanceCircles / G;
      if (R > 4 * std::max(FWidth, FHeight)) break;
      Painter.drawEllipse(C, R, R);
    }
  }
  const double Course = BoatCourse() - FRotation, Speed = BoatSpeed();
  const QPointF Dir(std::sin(Course), -std::cos(Course));
  if ((FGPSOptions & NavGPSVectors) && Speed > 0) {
    const double L = VectorPixels(Speed);
    Painter.setPen(QPen(Colour, 2));
    Painter.drawLine(C, C + Dir * L);
    // Ticks split the vector into the time steps of the scale.
    if (FScaleMode == 1 && FTimeCount > 1) {
      const QPointF N(-Dir.y(), Dir.x());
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
    Painter.drawLine(C + Dir * L, C + Dir * (4 * L));
  }
  // The boat: the cursor polygon turned to the heading, or to scale when asked and large enough.
  const double Heading = BoatHeading() - FRotation;
  const double CosH = std::cos(Heading), SinH = std::sin(Heading);
  QPolygonF Shape;
  const double Length = FVesselA + FVesselB;
  if ((FGPSOptions & NavGPSScaledOutline) && G > 0 && Length / G > 24) {
    // Own dimensions from the antenna: A to the bow, B to the stern, C to port, D to starboard.
    const double A = FVesselA / G, B = FVesselB / G, Cp = FVesselC / G, D = FVesselD / G;
    const QPointF Pts[] = {{(D - Cp) / 2, -A}, {D, -A + (A + B) * 0.25}, {D, B}, {-Cp, B}, {-Cp, -A + (A + B) * 0.25}};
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
}

INavRouter* TNavViewerImpl::BoatRouter() const { return FBoat ? FBoat->GetRouter() : nullptr; }

// --- tracking ---

bool TNavViewerImpl::IsTrackingActive() const {
  TGeoPoint Pos;
  return FTrackingMode != NavTrackingNone && FHasView && BoatPosition(Pos);
}

bool TNavViewerImpl::CanPan() const { return !IsTrackingActive(); }

bool TNavViewerImpl::CanZoom() const { return !(IsTrackingActive() && FLockAt100); }

bool TNavViewerImpl::CanTrack() const {
  TGeoPoint Pos;
  return GetCalibration() && BoatPosition(Pos);
}

void TNavViewerImpl::SetTrackingMode(int32_t Mode) {
  FTrackingMode = (Mode >= 0 && Mode <= 7) ? Mode : 0;
  UpdateView();
}

void TNavViewerImpl::GetTrackingPoint(float& X, float& Y) const {
  X = FTrackingX;
  Y = FTrackingY;
}

void TNavViewerImpl::SetTrackingPoint(float X, float Y) {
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
        if (const IZRC2ChartLayer* L = GetActiveChart()) Rotation = L->GetChart()->GetRotation();
        break;
      case NavTrackingCourseUp:
        Rotation = BoatCourse();
        break;
      case NavTrackingHeadUp:
        Rotation = BoatHeading();
        break;
      case NavTrackingLegUp: {
        const double C = ActiveLegCourse(Valid);
        if (Valid) Rotation = C;
        break;
      }
      case NavTrackingNorthUp:
        Rotation = 0;
        break;
      case NavTrackingPolar:
        if (const INavData* D = FBoat->GetNavData()) Rotation = D->GetWindTrue().Direction;
        break;
      default:
        break;
    }
    if (std::isfinite(Rotation)) SetViewFrom(FCentre, FScale, Rotation);
    const TViewerPixel At{FWidth * double(FTrackingX) - 0.5, FHeight * double(FTrackingY) - 0.5};
    if (FLockAt100)
      SetPositionAtPixel(Pos, At);
    else {
      TGeoMapPoint M;
      if (GeoToMap(Pos, M)) {
        const TGeoMapPoint Now = PixelToMap(At.X, At.Y);
        SetViewFrom({FCentre.X + M.X - Now.X, FCentre.Y + M.Y - Now.Y}, FScale, FRotation);
      }
      ViewChanged(false);
    }
    return;
  }
  CheckActiveChart();
  Invalidate();
}

}  // namespace KvViewerImpl
