#pragma once
// One-dimensional interpolation through control points kept sorted by X: linear, a blend of two
// parabolas, or cubic, optionally for angles (radians, unwrapped so that neighbours never differ
// by more than pi). Coefficients are worked out lazily, one segment at a time, when a value in a
// dirty segment is asked for; adding a point dirties only a window around it, so adding in rising
// order stays cheap. Polynomials are in absolute X. Not thread-safe (GetValue updates the cache).

#include <memory>
#include <vector>

class TInterpolator;

class TInterpolatorPoint {
 public:
  explicit TInterpolatorPoint(double AX) : X(AX) {}
  virtual ~TInterpolatorPoint() = default;

  double X = 0;
  TInterpolator* Owner = nullptr;
  // The coefficients of the segment that starts here must be worked out again before use.
  bool Dirty = true;
};

class TValueInterpolatorPoint final : public TInterpolatorPoint {
 public:
  TValueInterpolatorPoint(double AX, double AValue) : TInterpolatorPoint(AX), Value(AValue), Unwrapped(AValue) {}

  // Linear: A1 slope, B1 intercept. Quadratic blend: two parabolas (A1, B1, C1) and (A2, B2, C2).
  // Cubic: A1 x^3 + B1 x^2 + C1 x + D1. All 0 on the last point, which starts no segment.
  double A1 = 0, B1 = 0, C1 = 0, D1 = 0;
  double A2 = 0, B2 = 0, C2 = 0;
  double Value = 0;
  // Value made continuous with the points before it (angles only; otherwise Value).
  double Unwrapped = 0;
};

class TInterpolator {
 public:
  // Left, Right: the points Left before and Right after a new one get dirty with it.
  TInterpolator(int Left, int Right) : FLeft(Left), FRight(Right) {}
  virtual ~TInterpolator();
  TInterpolator(const TInterpolator&) = delete;
  TInterpolator& operator=(const TInterpolator&) = delete;

  // Takes the point to its place by X and returns its index. Throws Exception "Duplicate control
  // point." when a point with the same X is held; the interpolator is then unchanged.
  int Add(std::unique_ptr<TInterpolatorPoint> Point);
  // True with the index of the point at exactly X; otherwise false with the index at which such a
  // point would go (0 without points, Count after the last).
  bool Find(double X, int& Index) const;
  void Clear();
  int GetCount() const { return static_cast<int>(FPoints.size()); }
  // Index in 0..Count-1.
  TInterpolatorPoint* GetPoint(int Index) const { return FPoints[static_cast<size_t>(Index)].get(); }

 protected:
  // Works out the coefficients of the segment that starts at point Index.
  virtual void UpdateCoefficients(int Index);

  int FLeft;
  int FRight;

 private:
  std::vector<std::unique_ptr<TInterpolatorPoint>> FPoints;
};

class TValueInterpolator final : public TInterpolator {
 public:
  static constexpr int Linear = 0;
  static constexpr int QuadraticBlend = 1;
  static constexpr int Cubic = 2;

  explicit TValueInterpolator(bool IsAngle);

  bool IsAngle() const { return FIsAngle; }
  int InterpolationType() const { return FInterpolationType; }
  // Any other type than Linear and QuadraticBlend is evaluated as Cubic and keeps the window.
  void SetInterpolationType(int Type);
  // An angle is reduced to (-pi, pi] first. Throws as Add.
  int AddValue(double X, double Value);
  // One point: its value everywhere; at a point's X: its value exactly; before the first and after
  // the last point the end segments go on. 0 without points. Angles come out in (-pi, pi], worked
  // out in single precision.
  double GetValue(double X);

 protected:
  void UpdateCoefficients(int Index) override;

 private:
  TValueInterpolatorPoint& Point(int Index) const;
  void Unwrap();

  bool FIsAngle;
  int FInterpolationType = -1;
  // Unwrapped of every point is up to date.
  bool FUnwrapped = false;
};
