#pragma once
// Small numeric routines: rounding with several tie rules, clamps, a four-quadrant arc tangent,
// 2D vectors, linear solvers by Cramer's rule and the coefficients of a line, parabola or cubic
// through given points. Pure functions, any thread. "Single" arguments are float; results that
// the routines compute in extended precision are double here.
// Rounding to an integer throws Exception for NaN, infinities and values beyond the int range.

#include <kvlib/geo/KvGeoTypes.h>

#include <array>
#include <cstdint>

struct TCoord2D {
  float X = 0;
  float Y = 0;
};
struct TCoord2DDbl {
  double X = 0;
  double Y = 0;
};
struct TCoord3D {
  float X = 0;
  float Y = 0;
  float Z = 0;
};
struct TCoord3DDbl {
  double X = 0;
  double Y = 0;
  double Z = 0;
};
// A position in radians, as every position inside the program.
using TLatLon = TGeoPoint;
// Four doubles in order, such as a rectangle in map units.
struct TDouble4 {
  double V1 = 0;
  double V2 = 0;
  double V3 = 0;
  double V4 = 0;
};
using TFloat4x4 = std::array<std::array<float, 4>, 4>;
using TDouble4x4 = std::array<std::array<double, 4>, 4>;

// Nearest, ties to even: 2.5 gives 2, 3.5 gives 4.
int32_t RoundSingle(float X);
int32_t RoundDouble(double X);
int32_t RoundSingleRef(const float& X);
// Nearest, ties towards +infinity: 2.5 gives 3, -2.5 gives -2.
int32_t RoundHalfUpSingle(float X);
int32_t RoundHalfUpDouble(double X);
// Towards zero: 2.7 gives 2, -3.0 gives -3.
int32_t TruncSingle(float X);
// Away from zero: 2.3 gives 3, -2.3 gives -3, 2.0 gives 2.
int32_t CeilAbsSingle(float X);

// Bit-for-bit equality, so 0.0 and -0.0 differ.
bool SameCoord2DDbl(const TCoord2DDbl& A, const TCoord2DDbl& B);
bool SameCoord3DDbl(const TCoord3DDbl& A, const TCoord3DDbl& B);

// Max when Value > Max, else Min when Value < Min, else Value (with Min > Max, Max wins).
double ClampExtended(double Value, double Min, double Max);
int32_t ClampInt(int32_t Value, int32_t Min, int32_t Max);

// Radians in [-pi, pi); X = 0 gives pi/2 for Y > 0 and -pi/2 otherwise (also for Y = 0).
double ArcTan2Single(float Y, float X);

double Coord2DLength(const TCoord2D& V);
double Coord2DDblLength(const TCoord2DDbl& V);
// Src must not be the zero vector (test with Coord2DIsZero first).
void Coord2DNormalize(const TCoord2D& Src, TCoord2D& Dst);
// Both fields bitwise zero.
bool Coord2DIsZero(const TCoord2D& V);

// Linear solvers: A, B, ... are the columns, R the right-hand side. X is written, and true
// returned, only when the determinant is not 0. Solve3x3 rounds its four determinants to float
// before dividing, so its results carry single precision.
bool Solve2x2(const std::array<double, 2>& A, const std::array<double, 2>& B, const std::array<double, 2>& R,
              std::array<double, 2>& X);
bool Solve3x3(const std::array<double, 3>& A, const std::array<double, 3>& B, const std::array<double, 3>& C,
              const std::array<double, 3>& R, std::array<double, 3>& X);
bool Solve4x4(const std::array<double, 4>& A, const std::array<double, 4>& B, const std::array<double, 4>& C,
              const std::array<double, 4>& E, const std::array<double, 4>& R, std::array<double, 4>& X);

// Curves through given points; the outputs stay untouched when the points do not determine the
// curve (such as two points with equal X).
// y = A x + B
void CalcLineCoefficients(double& A, double& B, double X1, double Y1, double X2, double Y2);
// y = A x^2 + B x + C
void CalcQuadraticCoefficients(double& A, double& B, double& C, double X1, double Y1, double X2, double Y2,
                               double X3, double Y3);
// y = A x^3 + B x^2 + C x + D
void CalcCubicCoefficients(double& A, double& B, double& C, double& D, double X1, double Y1, double X2, double Y2,
                           double X3, double Y3, double X4, double Y4);
