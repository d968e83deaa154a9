/*
 * Evaluates one-dimensional interpolation through points kept sorted by X. Add finds each point's
 * place with a binary search, inserts it and marks the neighbours whose segments read it as dirty.
 * GetValue picks the segment around X and works out that segment's coefficients only if it is
 * dirty. For angles, values are first reduced, then unwrapped into a continuous sequence before
 * coefficients are fitted, and the result is reduced again.
 */
#include "KvInterpolators.h"

#include <core/KvMath.h>

#include <kvlib/base/KvException.h>
#include <kvlib/geo/KvAngleText.h>

#include <algorithm>
#include <cmath>
#include <numbers>

TInterpolator::~TInterpolator() = default;

int TInterpolator::Add(std::unique_ptr<TInterpolatorPoint> Point) {
  int Index = 0;
  // Duplicates are refused before the point is owned or inserted, so a throw leaves the points
  // unchanged.
  if (Find(Point->X, Index)) throw Exception(QStringLiteral("Duplicate control point."));
  Point->Owner = this;
  FPoints.insert(FPoints.begin() + Index, std::move(Point));
  const int Last = std::min(Index + FRight, GetCount() - 1);
  // With QuadraticBlend (left 2, right 1), inserting at index 5 dirties points 3 to 6, clipped to
  // the ends.
  for (int I = std::max(0, Index - FLeft); I <= Last; ++I) GetPoint(I)->Dirty = true;
  return Index;
}

bool TInterpolator::Find(double X, int& Index) const {
  const auto It = std::lower_bound(FPoints.begin(), FPoints.end(), X,
                                   [](const std::unique_ptr<TInterpolatorPoint>& P, double V) { return P->X < V; });
  Index = static_cast<int>(It - FPoints.begin());
  return It != FPoints.end() && (*It)->X == X;
}

void TInterpolator::Clear() { FPoints.clear(); }

void TInterpolator::UpdateCoefficients(int) {}

TValueInterpolator::TValueInterpolator(bool IsAngle) : TInterpolator(0, 0), FIsAngle(IsAngle) {
  // FInterpolationType starts at -1, so this call always sets the window.
  SetInterpolationType(QuadraticBlend);
}

void TValueInterpolator::SetInterpolationType(int Type) {
  if (Type == FInterpolationType) return;
  FInterpolationType = Type;
  // The window holds every point whose segment reads the new one.
  switch (Type) {
    case Linear: FLeft = 1, FRight = 0; break;
    case QuadraticBlend: FLeft = 2, FRight = 1; break;
    case Cubic: FLeft = 3, FRight = 2; break;
    default: break;
  }
  // A new type changes every segment's formula, so every point is dirty.
  for (int I = 0; I < GetCount(); ++I) GetPoint(I)->Dirty = true;
}

int TValueInterpolator::AddValue(double X, double Value) {
  if (FIsAngle) Value = ReduceAngleD(Value);
  const int Index = Add(std::make_unique<TValueInterpolatorPoint>(X, Value));
  // Any addition makes every unwrapped value stale; the next coefficient update unwraps again.
  FUnwrapped = false;
  return Index;
}

TValueInterpolatorPoint& TValueInterpolator::Point(int Index) const {
  return static_cast<TValueInterpolatorPoint&>(*GetPoint(Index));
}

double TValueInterpolator::GetValue(double X) {
  const int Count = GetCount();
  // An empty interpolator has no segment to extrapolate; its callers take 0 (no motion).
  if (Count == 0) return 0;
  if (Count == 1) return Point(0).Value;
  int Index = 0;
  if (Find(X, Index)) return Point(Index).Value;
  // X before the first point gives Index 0 and segment 0; X after the last gives Index = Count and
  // segment Count - 2. The end segments therefore extrapolate.
  const int I = std::clamp(Index - 1, 0, Count - 2);
  TValueInterpolatorPoint& P = Point(I);
  if (P.Dirty) {
    UpdateCoefficients(I);
    P.Dirty = false;
  }
  double Result;
  switch (FInterpolationType) {
    case Linear: Result = P.B1 + P.A1 * X; break;
    case QuadraticBlend: {
      // G runs from 0 at the segment's left point to 1 at its right one; outside the points it is
      // held at 0 or 1.
      const double G = std::clamp((X - P.X) / (Point(I + 1).X - P.X), 0.0, 1.0);
      Result = (P.A1 * X * X + P.B1 * X + P.C1) * (1 - G) + (P.A2 * X * X + P.B2 * X + P.C2) * G;
      break;
    }
    default: Result = ((P.A1 * X + P.B1) * X + P.C1) * X + P.D1; break;
  }
  // The polynomials were fitted to unwrapped angles, so the result is brought back into range.
  return FIsAngle ? ReduceAngleF(static_cast<float>(Result)) : Result;
}

void TValueInterpolator::Unwrap() {
  constexpr double Pi = std::numbers::pi;
  Point(0).Unwrapped = Point(0).Value;
  for (int K = 1; K < GetCount(); ++K) {
    double D = Point(K).Value - Point(K - 1).Value;
    // Example: 3.0 followed by -3.0 gives D = -6.0; adding 2 pi gives about 0.283, so the
    // unwrapped value is about 3.283.
    if (D > Pi)
      D -= 2 * Pi;
    else if (D < -Pi)
      D += 2 * Pi;
    Point(K).Unwrapped = Point(K - 1).Unwrapped + D;
  }
}

void TValueInterpolator::UpdateCoefficients(int Index) {
  const int Count = GetCount();
  // The unwrapped angles depend only on the points, so they are worked out again only after an
  // addition: a long session then costs one pass, not one pass per segment.
  if (FIsAngle && !FUnwrapped) {
    Unwrap();
    FUnwrapped = true;
  }
  TValueInterpolatorPoint& P = Point(Index);
  P.A1 = P.B1 = P.C1 = P.D1 = P.A2 = P.B2 = P.C2 = 0;
  // The last point starts no segment, so its coefficients stay 0.
  if (Index >= Count - 1) return;
  auto X = [this](int K) { return Point(K).X; };
  auto Y = [this](int K) { return Point(K).Unwrapped; };
  auto Parabola = [&](int K, double& A, double& B, double& C) {
    CalcQuadraticCoefficients(A, B, C, X(K), Y(K), X(K + 1), Y(K + 1), X(K + 2), Y(K + 2));
  };
  switch (FInterpolationType) {
    case Linear: CalcLineCoefficients(P.A1, P.B1, X(Index), Y(Index), X(Index + 1), Y(Index + 1)); break;
    case QuadraticBlend:
      if (Count == 2) {
        // The line goes into B1/C1, so the quadratic formula with A1 = 0 yields that line.
        CalcLineCoefficients(P.B1, P.C1, X(0), Y(0), X(1), Y(1));
        P.B2 = P.B1, P.C2 = P.C1;
      } else {
        // Each segment passes from the parabola centred on its left point to the one centred on
        // its right point; the end segments have only one of them.
        const int First = (Count == 3 || Index == 0) ? 0 : Index - 1;
        Parabola(First, P.A1, P.B1, P.C1);
        if (Count == 3 || Index == 0 || Index == Count - 2)
          P.A2 = P.A1, P.B2 = P.B1, P.C2 = P.C1;
        else
          Parabola(Index, P.A2, P.B2, P.C2);
      }
      break;
    default:
      if (Count == 2) {
        CalcLineCoefficients(P.C1, P.D1, X(0), Y(0), X(1), Y(1));
      } else if (Count == 3) {
        // With three points the parabola fills the lower three cubic coefficients, leaving A1 at
        // 0.
        Parabola(0, P.B1, P.C1, P.D1);
      } else {
        // The four points around the segment: with Count 5 and Index 3 (the last segment), K is 1
        // and the points used are 1 to 4.
        const int K = Index == 0 ? 0 : Index == Count - 2 ? Index - 2 : Index - 1;
        CalcCubicCoefficients(P.A1, P.B1, P.C1, P.D1, X(K), Y(K), X(K + 1), Y(K + 1), X(K + 2), Y(K + 2), X(K + 3),
                              Y(K + 3));
      }
      break;
  }
}
