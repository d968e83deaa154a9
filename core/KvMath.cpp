/*
 * Implements the rounding, clamping, vector and solver routines on top of a few local helpers.
 * Every rounding routine ends in RoundEven, which settles ties independently of the rounding mode,
 * and ToInt32, which turns a non-finite or out-of-range result into an Exception. The solvers
 * apply Cramer's rule with determinants from Det2, Det3 and Det4, the last expanding into Det3
 * minors. The curve fitters build columns of powers of X from the points and pass them to the
 * solver of matching size.
 */
#include "KvMath.h"

#include <kvlib/base/KvException.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Nearest integer, ties to even, whatever the floating-point unit's rounding mode.
double RoundEven(double X) {
  // std::round alone sends ties away from zero; halving first and doubling afterwards lands a tie
  // on the even neighbour: 2.5 gives 2 * round(1.25) = 2, 3.5 gives 2 * round(1.75) = 4, -2.5
  // gives -2.
  if (std::fabs(X - std::trunc(X)) == 0.5) return 2.0 * std::round(X / 2.0);
  return std::round(X);
}

int32_t ToInt32(double Rounded, double Original) {
  // The test is negated so that NaN, whose comparisons are all false, throws too; an infinity
  // passes RoundEven unchanged and fails the range as well.
  if (!(Rounded >= std::numeric_limits<int32_t>::min() && Rounded <= std::numeric_limits<int32_t>::max()))
    throw Exception(QStringLiteral("Value %1 cannot be rounded to an integer").arg(Original));
  return static_cast<int32_t>(Rounded);
}

double Det2(double A0, double A1, double B0, double B1) { return A0 * B1 - A1 * B0; }

// The determinant of the 3x3 matrix with columns A, B, C: the triple product (A x B) . C.
double Det3(const std::array<double, 3>& A, const std::array<double, 3>& B, const std::array<double, 3>& C) {
  return (A[1] * B[2] - A[2] * B[1]) * C[0] + (A[2] * B[0] - A[0] * B[2]) * C[1] + (A[0] * B[1] - A[1] * B[0]) * C[2];
}

std::array<double, 3> Without(const std::array<double, 4>& V, int Row) {
  std::array<double, 3> Result{};
  for (int I = 0, K = 0; I < 4; ++I)
    if (I != Row) Result[static_cast<size_t>(K++)] = V[static_cast<size_t>(I)];
  return Result;
}

// Expansion along the fourth column, signs -, +, -, +.
double Det4(const std::array<double, 4>& A, const std::array<double, 4>& B, const std::array<double, 4>& C,
            const std::array<double, 4>& E) {
  double Result = 0;
  for (int Row = 0; Row < 4; ++Row) {
    const double Minor = Det3(Without(A, Row), Without(B, Row), Without(C, Row));
    const double Term = E[static_cast<size_t>(Row)] * Minor;
    // Row 0 is position (1, 4) counted from 1, so its cofactor sign is (-1)^5 = -, alternating
    // down the column.
    Result += (Row % 2 == 0) ? -Term : Term;
  }
  return Result;
}

template <class T>
bool SameBits(T A, T B) {
  // Compares raw bits, so a NaN equals only a NaN with the very same bits; the 64-bit cast limits
  // T to 8-byte types such as double.
  return std::bit_cast<uint64_t>(A) == std::bit_cast<uint64_t>(B);
}

}  // namespace

int32_t RoundSingle(float X) { return RoundDouble(X); }

int32_t RoundDouble(double X) { return ToInt32(RoundEven(X), X); }

int32_t RoundSingleRef(const float& X) { return RoundSingle(X); }

int32_t RoundHalfUpSingle(float X) { return RoundHalfUpDouble(X); }

int32_t RoundHalfUpDouble(double X) {
  double N = RoundEven(X);
  // A tie goes to the even neighbour, which lies below X exactly when X - N is +0.5: 2.5 gives N =
  // 2 and becomes 3, while -2.5 gives N = -2, X - N = -0.5, and stays.
  if (X - N == 0.5) N += 1;
  return ToInt32(N, X);
}

int32_t TruncSingle(float X) {
  const double A = std::fabs(static_cast<double>(X));
  // Rounding |X| - 0.5 gives the floor of |X|, except for a whole |X|, where the tie may go down:
  // 3.0 gives RoundEven(2.5) = 2 and A - N == 1 restores 3. The sign is applied only afterwards.
  double N = RoundEven(A - 0.5);
  if (A - N == 1) N += 1;
  return ToInt32(std::signbit(X) ? -N : N, X);
}

int32_t CeilAbsSingle(float X) {
  const double A = std::fabs(static_cast<double>(X));
  // The mirror of TruncSingle: 3.0 gives RoundEven(3.5) = 4 and A - N == -1 brings it back to 3,
  // while 2.0 gives RoundEven(2.5) = 2 at once.
  double N = RoundEven(A + 0.5);
  if (A - N == -1) N -= 1;
  return ToInt32(std::signbit(X) ? -N : N, X);
}

bool SameCoord2DDbl(const TCoord2DDbl& A, const TCoord2DDbl& B) { return SameBits(A.X, B.X) && SameBits(A.Y, B.Y); }

bool SameCoord3DDbl(const TCoord3DDbl& A, const TCoord3DDbl& B) {
  return SameBits(A.X, B.X) && SameBits(A.Y, B.Y) && SameBits(A.Z, B.Z);
}

double ClampExtended(double Value, double Min, double Max) {
  if (Value > Max) return Max;
  if (Value < Min) return Min;
  return Value;
}

int32_t ClampInt(int32_t Value, int32_t Min, int32_t Max) {
  if (Value > Max) return Max;
  if (Value < Min) return Min;
  return Value;
}

double ArcTan2Single(float Y, float X) {
  if (X == 0) return Y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  const double Result = std::atan2(static_cast<double>(Y), static_cast<double>(X));
  // atan2 returns exactly pi for Y = +0 and X < 0; that value is mapped to -pi.
  return Result >= std::numbers::pi ? Result - 2 * std::numbers::pi : Result;
}

double Coord2DLength(const TCoord2D& V) {
  const double X = V.X;
  const double Y = V.Y;
  return std::sqrt(X * X + Y * Y);
}

double Coord2DDblLength(const TCoord2DDbl& V) { return std::sqrt(V.X * V.X + V.Y * V.Y); }

void Coord2DNormalize(const TCoord2D& Src, TCoord2D& Dst) {
  const double Length = Coord2DLength(Src);
  Dst.X = static_cast<float>(Src.X / Length);
  Dst.Y = static_cast<float>(Src.Y / Length);
}

bool Coord2DIsZero(const TCoord2D& V) {
  // A component of -0.0f has its sign bit set, so it does not count as zero here.
  return std::bit_cast<uint32_t>(V.X) == 0 && std::bit_cast<uint32_t>(V.Y) == 0;
}

bool Solve2x2(const std::array<double, 2>& A, const std::array<double, 2>& B, const std::array<double, 2>& R,
              std::array<double, 2>& X) {
  const double D = Det2(A[0], A[1], B[0], B[1]);
  if (D == 0) return false;
  X[0] = Det2(R[0], R[1], B[0], B[1]) / D;
  X[1] = Det2(A[0], A[1], R[0], R[1]) / D;
  return true;
}

bool Solve3x3(const std::array<double, 3>& A, const std::array<double, 3>& B, const std::array<double, 3>& C,
              const std::array<double, 3>& R, std::array<double, 3>& X) {
  // The zero test comes after the rounding to float, so a determinant below float's smallest
  // magnitude, such as 1e-50, counts as singular.
  const auto D = static_cast<float>(Det3(A, B, C));
  if (D == 0) return false;
  X[0] = static_cast<float>(Det3(R, B, C)) / static_cast<double>(D);
  X[1] = static_cast<float>(Det3(A, R, C)) / static_cast<double>(D);
  X[2] = static_cast<float>(Det3(A, B, R)) / static_cast<double>(D);
  return true;
}

bool Solve4x4(const std::array<double, 4>& A, const std::array<double, 4>& B, const std::array<double, 4>& C,
              const std::array<double, 4>& E, const std::array<double, 4>& R, std::array<double, 4>& X) {
  const double D = Det4(A, B, C, E);
  if (D == 0) return false;
  X[0] = Det4(R, B, C, E) / D;
  X[1] = Det4(A, R, C, E) / D;
  X[2] = Det4(A, B, R, E) / D;
  X[3] = Det4(A, B, C, R) / D;
  return true;
}

void CalcLineCoefficients(double& A, double& B, double X1, double Y1, double X2, double Y2) {
  std::array<double, 2> X{};
  // Solves A * Xi + B = Yi. For (0, 1) and (2, 5): D = 0*1 - 2*1 = -2, A = (1*1 - 5*1) / -2 = 2, B
  // = (0*5 - 2*1) / -2 = 1, so y = 2x + 1.
  if (!Solve2x2({X1, X2}, {1, 1}, {Y1, Y2}, X)) return;
  A = X[0];
  B = X[1];
}

void CalcQuadraticCoefficients(double& A, double& B, double& C, double X1, double Y1, double X2, double Y2,
                               double X3, double Y3) {
  std::array<double, 3> X{};
  // The columns X^2, X and 1 follow the order of the outputs A, B and C.
  if (!Solve3x3({X1 * X1, X2 * X2, X3 * X3}, {X1, X2, X3}, {1, 1, 1}, {Y1, Y2, Y3}, X)) return;
  A = X[0];
  B = X[1];
  C = X[2];
}

void CalcCubicCoefficients(double& A, double& B, double& C, double& D, double X1, double Y1, double X2, double Y2,
                           double X3, double Y3, double X4, double Y4) {
  std::array<double, 4> X{};
  if (!Solve4x4({X1 * X1 * X1, X2 * X2 * X2, X3 * X3 * X3, X4 * X4 * X4}, {X1 * X1, X2 * X2, X3 * X3, X4 * X4},
                {X1, X2, X3, X4}, {1, 1, 1, 1}, {Y1, Y2, Y3, Y4}, X))
    return;
  A = X[0];
  B = X[1];
  C = X[2];
  D = X[3];
}
