/*
 * Fits an affine map between view pixels and map coordinates from two or three point pairs, and
 * converts through it and, via the stored geodetic reference, to positions. Both fits first pass
 * CheckCommon, build a TAffine in pixel and map offsets taken from the first pair, and hand it to
 * Commit. Commit inverts the map and only then replaces the stored points, size, reference and
 * map. The conversions read only that stored state; a Count of 0 marks the uncalibrated object and
 * makes every conversion return false before the reference is touched.
 */
#include "KvGeodeticCalibration.h"

#include <kvlib/base/KvInternal.h>

#include <QString>

#include <array>
#include <cmath>

namespace {

// Two directions closer than this angle (radians) count as one line: the fit through them would
// magnify any rounding of the points beyond use.
constexpr double MinSine = 1e-9;

// Twelve significant digits, so the numbers quoted in error texts are not cut to a few places.
QString Num(double V) { return QString::number(V, 'g', 12); }
QString PixelText(const TGeoPixel& P) { return QStringLiteral("(%1, %2)").arg(Num(P.X), Num(P.Y)); }
QString MapText(const TGeoMapPoint& M) { return QStringLiteral("(%1, %2)").arg(Num(M.X), Num(M.Y)); }

// Places Reason into the translated "cannot calibrate" sentence and stores the result in Error
// through KvSetError.
void SetCalError(IKvError*& Error, const QString& Reason) {
  KvSetError(Error, KvLangText({"Cannot calibrate the view: %1", "Kan de weergave niet kalibreren: %1",
                                "Die Ansicht kann nicht kalibriert werden: %1", "Impossible de calibrer la vue : %1",
                                "No se puede calibrar la vista: %1", "Impossibile calibrare la vista: %1",
                                "Visningen kan ikke kalibreres: %1", "Det går inte att kalibrera vyn: %1"})
                        .arg(Reason));
}

bool Finite(const TGeoPixel& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }
bool Finite(const TGeoMapPoint& M) { return std::isfinite(M.X) && std::isfinite(M.Y); }

// Sine of the angle between (X1, Y1) and (X2, Y2); 0 when either is null.
double SineBetween(double X1, double Y1, double X2, double Y2) {
  const double L = std::hypot(X1, Y1) * std::hypot(X2, Y2);
  // The cross product over the product of the lengths: (1, 0) and (0, 1) give 1, while parallel or
  // opposite directions give 0. A null vector, from two coincident points, gives 0 and so fails
  // the MinSine test.
  return L == 0 ? 0 : std::fabs(X1 * Y2 - X2 * Y1) / L;
}

// Map = M0 + A · (Pixel - P0), and its inverse.
struct TAffine {
  TGeoPixel P0;
  TGeoMapPoint M0;
  double A11 = 0, A12 = 0, A21 = 0, A22 = 0;
  double I11 = 0, I12 = 0, I21 = 0, I22 = 0;

  // Fills the inverse used by ToPixel. It returns false when the determinant is 0 or not finite,
  // so a map that squashes the plane onto a line, or that overflowed, is never committed.
  bool Invert() {
    const double Det = A11 * A22 - A12 * A21;
    if (!std::isfinite(Det) || Det == 0) return false;
    I11 = A22 / Det;
    I12 = -A12 / Det;
    I21 = -A21 / Det;
    I22 = A11 / Det;
    return true;
  }
  // P0 and M0 are the first fitted pair, so the offsets stay small and ToMap(P0) gives M0 exactly.
  TGeoMapPoint ToMap(const TGeoPixel& P) const {
    const double DX = P.X - P0.X, DY = P.Y - P0.Y;
    return {M0.X + A11 * DX + A12 * DY, M0.Y + A21 * DX + A22 * DY};
  }
  TGeoPixel ToPixel(const TGeoMapPoint& M) const {
    const double DX = M.X - M0.X, DY = M.Y - M0.Y;
    return {P0.X + I11 * DX + I12 * DY, P0.Y + I21 * DX + I22 * DY};
  }
};

// The committed state. Count stays 0 until a fit succeeds. Pixels and Coords always hold three
// points, the third one made up for a two-point fit.
struct TCalibration {
  int32_t Count = 0;
  std::array<TGeoPixel, 3> Pixels;
  std::array<TGeoMapPoint, 3> Coords;
  int32_t Width = 0;
  int32_t Height = 0;
  TKvPtr<IGeodeticRef> Ref;
  TAffine Map;
};

// The checks both fits share; false with Error for the first unusable value.
bool CheckCommon(const TGeoPixel* Pixels, const TGeoMapPoint* Coords, int N, int32_t Width, int32_t Height,
                 IKvError*& Error) {
  // Width and Height must both lie in 1 .. GeoCalibrationMaxSize. The size is checked before any
  // point, so a bad size is the one reported even when the points are bad too.
  if (Width <= 0 || Height <= 0 || Width > GeoCalibrationMaxSize || Height > GeoCalibrationMaxSize) {
    SetCalError(Error, QStringLiteral("the view size %1 x %2 pixels is not in 1 .. %3")
                           .arg(Width)
                           .arg(Height)
                           .arg(GeoCalibrationMaxSize));
    return false;
  }
  for (int I = 0; I < N; ++I) {
    if (!Finite(Pixels[I]) || !Finite(Coords[I])) {
      SetCalError(Error, QStringLiteral("point %1 (pixel %2, map %3) is not a number")
                             .arg(I + 1)
                             .arg(PixelText(Pixels[I]), MapText(Coords[I])));
      return false;
    }
    // Corners of a zoomed-out view may lie off the projection's domain (beyond the poles, or off
    // the globe in the orthographic projection), so the domain is no test; a size is.
    if (std::fabs(Coords[I].X) > GeoCalibrationMaxCoord || std::fabs(Coords[I].Y) > GeoCalibrationMaxCoord) {
      SetCalError(Error, QStringLiteral("map point %1 %2 lies farther than %3 m from the map's origin")
                             .arg(I + 1)
                             .arg(MapText(Coords[I]), Num(GeoCalibrationMaxCoord)));
      return false;
    }
  }
  return true;
}

class TGeodeticCalibration final : public IGeodeticCalibration {
 public:
  TGeodeticCalibration() = default;
  // A deep copy: the reference is cloned so that each calibration owns its own, and an
  // uncalibrated source gives a null reference.
  TGeodeticCalibration(const TGeodeticCalibration& Other) : IGeodeticCalibration() {
    FCal.Count = Other.FCal.Count;
    FCal.Pixels = Other.FCal.Pixels;
    FCal.Coords = Other.FCal.Coords;
    FCal.Width = Other.FCal.Width;
    FCal.Height = Other.FCal.Height;
    FCal.Ref.reset(Other.FCal.Ref ? Other.FCal.Ref->Clone() : nullptr);
    FCal.Map = Other.FCal.Map;
  }

  int32_t GetPointCount() const override { return FCal.Count; }

  void GetPixelPoints(TGeoPixel& P1, TGeoPixel& P2, TGeoPixel& P3) const override {
    P1 = FCal.Pixels[0];
    P2 = FCal.Pixels[1];
    P3 = FCal.Pixels[2];
  }

  void GetCoordPoints(TGeoMapPoint& M1, TGeoMapPoint& M2, TGeoMapPoint& M3) const override {
    M1 = FCal.Coords[0];
    M2 = FCal.Coords[1];
    M3 = FCal.Coords[2];
  }

  int32_t GetWidth() const override { return FCal.Width; }
  int32_t GetHeight() const override { return FCal.Height; }
  const IGeodeticRef* GetGeoReference() const override { return FCal.Ref.get(); }
  TGeoPixel GetAreaCornerA() const override { return {-0.5, -0.5}; }
  // The far edge of the last pixel: a 640 x 480 view gives (639.5, 479.5), and an uncalibrated one
  // gives (-0.5, -0.5).
  TGeoPixel GetAreaCornerB() const override { return {FCal.Width - 0.5, FCal.Height - 0.5}; }

  bool SetFrom3Points(const TGeoPixel& P1, const TGeoPixel& P2, const TGeoPixel& P3, const TGeoMapPoint& M1,
                      const TGeoMapPoint& M2, const TGeoMapPoint& M3, int32_t Width, int32_t Height,
                      const IGeodeticRef& Ref, IKvError*& Error) override {
    const TGeoPixel P[3] = {P1, P2, P3};
    const TGeoMapPoint M[3] = {M1, M2, M3};
    if (!CheckCommon(P, M, 3, Width, Height, Error)) return false;
    const double PX2 = P2.X - P1.X, PY2 = P2.Y - P1.Y, PX3 = P3.X - P1.X, PY3 = P3.Y - P1.Y;
    const double MX2 = M2.X - M1.X, MY2 = M2.Y - M1.Y, MX3 = M3.X - M1.X, MY3 = M3.Y - M1.Y;
    // The pixel triangle is tested first, then the map triangle. A sine of at least MinSine
    // between non-null sides also means Det below is not zero, so the divisions are defined.
    if (SineBetween(PX2, PY2, PX3, PY3) < MinSine) {
      SetCalError(Error, QStringLiteral("the pixel points %1, %2, %3 lie on one line")
                             .arg(PixelText(P1), PixelText(P2), PixelText(P3)));
      return false;
    }
    if (SineBetween(MX2, MY2, MX3, MY3) < MinSine) {
      SetCalError(
          Error,
          QStringLiteral("the map points %1, %2, %3 lie on one line").arg(MapText(M1), MapText(M2), MapText(M3)));
      return false;
    }
    // A · [dP2 dP3] = [dM2 dM3], solved with the inverse of the pixel matrix.
    const double Det = PX2 * PY3 - PX3 * PY2;
    TAffine A;
    A.P0 = P1;
    A.M0 = M1;
    // A is [dM2 dM3] times the inverse of [dP2 dP3], that inverse being [PY3 -PX3; -PY2 PX2] /
    // Det. Example: P1 (0, 0), P2 (1, 0), P3 (0, 1) with M1 (0, 0), M2 (10, 0), M3 (0, -10) gives
    // Det 1, A11 10, A12 0, A21 0 and A22 -10.
    A.A11 = (MX2 * PY3 - MX3 * PY2) / Det;
    A.A12 = (MX3 * PX2 - MX2 * PX3) / Det;
    A.A21 = (MY2 * PY3 - MY3 * PY2) / Det;
    A.A22 = (MY3 * PX2 - MY2 * PX3) / Det;
    return Commit(3, P, M, Width, Height, Ref, A, Error);
  }

  bool SetFrom2Points(const TGeoPixel& P1, const TGeoPixel& P2, const TGeoMapPoint& M1, const TGeoMapPoint& M2,
                      int32_t Width, int32_t Height, const IGeodeticRef& Ref, IKvError*& Error) override {
    const TGeoPixel PIn[2] = {P1, P2};
    const TGeoMapPoint MIn[2] = {M1, M2};
    if (!CheckCommon(PIn, MIn, 2, Width, Height, Error)) return false;
    // Pixel Y runs down, map Y up: with Q = (dx, -dy) the map offset is the complex product C·Q.
    const double QX = P2.X - P1.X, QY = -(P2.Y - P1.Y);
    const double MX = M2.X - M1.X, MY = M2.Y - M1.Y;
    const double Q2 = QX * QX + QY * QY;
    // Either pair coinciding is refused: Q2 = 0 would divide by zero, and a null map offset would
    // give C = 0, a map with no scale.
    if (Q2 == 0 || (MX == 0 && MY == 0)) {
      SetCalError(Error, QStringLiteral("the two points are one (pixels %1, %2, map %3, %4)")
                             .arg(PixelText(P1), PixelText(P2), MapText(M1), MapText(M2)));
      return false;
    }
    // C = M / Q = M · conj(Q) / |Q|². Example: P1 (0, 0), P2 (100, 0), M1 (0, 0), M2 (1000, 0)
    // gives Q (100, 0), Q2 10000, CR 10 and CI 0.
    const double CR = (MX * QX + MY * QY) / Q2, CI = (MY * QX - MX * QY) / Q2;
    TAffine A;
    A.P0 = P1;
    A.M0 = M1;
    // Multiplying out C·Q with Q = (dx, -dy) gives map X = CR·dx + CI·dy and map Y = CI·dx -
    // CR·dy, which are these four entries. With CR 10 and CI 0, one pixel down is 10 m south. The
    // determinant is -(CR² + CI²): it is non-zero whenever C is, and its negative sign is the flip
    // of the down-running pixel Y.
    A.A11 = CR;
    A.A12 = CI;
    A.A21 = CI;
    A.A22 = -CR;
    // The third point of the right angle: P1 + (P2 - P1) turned a quarter clockwise on the screen.
    const TGeoPixel P3{P1.X - (P2.Y - P1.Y), P1.Y + (P2.X - P1.X)};
    const TGeoPixel P[3] = {P1, P2, P3};
    const TGeoMapPoint M[3] = {M1, M2, A.ToMap(P3)};
    // Count 2 is passed although three points are stored, so GetPointCount tells how the fit was
    // made.
    return Commit(2, P, M, Width, Height, Ref, A, Error);
  }

  bool PixelToCoord(const TGeoPixel& Pixel, TGeoMapPoint& Coord) const override {
    // Count is tested instead of the map because the uncalibrated TAffine is all zeros and would
    // still turn every pixel into the finite point (0, 0).
    if (FCal.Count == 0 || !Finite(Pixel)) return false;
    const TGeoMapPoint M = FCal.Map.ToMap(Pixel);
    // Finite input can still overflow to infinity through large coefficients; Coord is left
    // untouched then.
    if (!Finite(M)) return false;
    Coord = M;
    return true;
  }

  bool CoordToPixel(const TGeoMapPoint& Coord, TGeoPixel& Pixel) const override {
    if (FCal.Count == 0 || !Finite(Coord)) return false;
    const TGeoPixel P = FCal.Map.ToPixel(Coord);
    if (!Finite(P)) return false;
    Pixel = P;
    return true;
  }

  bool PixelToGeo(const TGeoPixel& Pixel, TGeoPoint& Pos) const override {
    TGeoMapPoint M;
    // The order of && matters here. PixelToCoord fails while uncalibrated, so the reference, which
    // is null until the first fit, is only used once a fit exists.
    return PixelToCoord(Pixel, M) && FCal.Ref->MapToGeo(M, Pos);
  }

  bool GeoToPixel(const TGeoPoint& Pos, TGeoPixel& Pixel) const override {
    TGeoMapPoint M;
    // Count is tested first for the same reason, since here the reference is used before the
    // affine step.
    return FCal.Count != 0 && FCal.Ref->GeoToMap(Pos, M) && CoordToPixel(M, Pixel);
  }

  IGeodeticCalibration* Clone() const override { return new TGeodeticCalibration(*this); }

 private:
  // Takes the new fit over only when it is usable, so that a failure leaves the old one.
  bool Commit(int32_t Count, const TGeoPixel* P, const TGeoMapPoint* M, int32_t Width, int32_t Height,
              const IGeodeticRef& Ref, TAffine A, IKvError*& Error) {
    // Invert works on A, a copy taken by value, so a failure leaves everything stored unchanged.
    if (!A.Invert()) {
      SetCalError(Error, QStringLiteral("the points give no usable scale"));
      return false;
    }
    // Cloned before anything is replaced: Ref may be the reference this calibration holds.
    TKvPtr<IGeodeticRef> NewRef(Ref.Clone());
    // No step from here returns early, so Count, the points, the size, the reference and the map
    // are replaced together.
    FCal.Count = Count;
    for (int I = 0; I < 3; ++I) {
      FCal.Pixels[static_cast<size_t>(I)] = P[I];
      FCal.Coords[static_cast<size_t>(I)] = M[I];
    }
    FCal.Width = Width;
    FCal.Height = Height;
    FCal.Ref = std::move(NewRef);
    FCal.Map = A;
    return true;
  }

  TCalibration FCal;
};

}  // namespace

// The new object starts uncalibrated: Count 0, both sizes 0 and a null reference.
IGeodeticCalibration* GeodeticCalibrationCreate() { return new TGeodeticCalibration(); }
