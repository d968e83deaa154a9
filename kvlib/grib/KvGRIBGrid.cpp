#include "KvGRIBGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Grid coordinates closer than this (in grid steps) to an edge count as on it: positions that
// callers computed from the grid's own degrees must not fall out by rounding.
constexpr double EdgeTolerance = 1e-9;
constexpr double Rad = std::numbers::pi / 180.0;

// Position x in [0, N - 1] (within the tolerance) as a lower index and a weight.
bool Bracket(double X, int32_t N, int32_t& I0, double& F) {
  if (!(X >= -EdgeTolerance && X <= (N - 1) + EdgeTolerance)) return false;
  X = std::clamp(X, 0.0, static_cast<double>(N - 1));
  if (N == 1) {
    I0 = 0;
    F = 0.0;
    return true;
  }
  I0 = std::min(static_cast<int32_t>(std::floor(X)), N - 2);
  F = X - I0;
  return true;
}

double Normalised(double Lon) {
  double Result = std::fmod(Lon, 360.0);
  if (Result < 0.0) Result += 360.0;
  return Result >= 360.0 ? 0.0 : Result;
}

void UnitVector(double Lat, double Lon, double V[3]) {
  const double Phi = Lat * Rad, Lambda = Lon * Rad;
  V[0] = std::cos(Phi) * std::cos(Lambda);
  V[1] = std::cos(Phi) * std::sin(Lambda);
  V[2] = std::sin(Phi);
}

double Dot(const double A[3], const double B[3]) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

// The west and east edge of a set of longitudes: the widest gap between them around the circle
// lies outside.
void LongitudeExtent(std::vector<double> Lons, double& West, double& East) {
  for (double& Lon : Lons) Lon = Normalised(Lon);
  std::sort(Lons.begin(), Lons.end());
  if (Lons.empty()) return;
  double Widest = Lons.front() + 360.0 - Lons.back();
  size_t After = 0;
  for (size_t K = 0; K + 1 < Lons.size(); ++K)
    if (Lons[K + 1] - Lons[K] > Widest) {
      Widest = Lons[K + 1] - Lons[K];
      After = K + 1;
    }
  West = Lons[After];
  if (West > 180.0) West -= 360.0;
  East = West + (360.0 - Widest);
}

}  // namespace

std::vector<TGRIBGrid::TRow> TGRIBGrid::SharedRows(int32_t Ni, double Lon0, double DLon, const std::vector<double>& Lats) {
  // A grid whose columns span the whole circle plus one step closes on itself; half a step of
  // slack allows for grids stored in rounded millidegrees.
  const bool Global = Ni > 1 && std::fabs(Ni * DLon - 360.0) < 0.5 * DLon;
  std::vector<TRow> Rows;
  for (double Lat : Lats) Rows.push_back({Lat, Ni, Lon0, DLon, Global});
  return Rows;
}

TGRIBGrid::TGRIBGrid(int32_t Ni, double Lon0, double DLon, std::vector<double> Lats)
    : TGRIBGrid(SharedRows(Ni, Lon0, DLon, Lats)) {}

TGRIBGrid::TGRIBGrid(std::vector<TRow> Rows) : FRows(std::move(Rows)) {
  FGlobal = !FRows.empty();
  FDLon = 0.0;
  for (const TRow& Row : FRows) {
    FOffsets.push_back(FPointCount);
    FPointCount += static_cast<size_t>(std::max(0, Row.Count));
    FNi = std::max(FNi, Row.Count);
    FGlobal = FGlobal && Row.Global;
    if (Row.DLon > 0.0 && (FDLon == 0.0 || Row.DLon < FDLon)) FDLon = Row.DLon;
  }
  Extent();
}

TGRIBGrid::TGRIBGrid(int32_t Ni, int32_t Nj, std::vector<double> Lats, std::vector<double> Lons, double Cone,
                     double Meridian)
    : FProjected(true), FNi(Ni), FNj(Nj), FLats(std::move(Lats)), FLons(std::move(Lons)) {
  if (std::isfinite(Cone) && std::fabs(Cone) <= 1.0 && std::isfinite(Meridian)) {
    FCone = Cone;
    FMeridian = Meridian;
  }
  FPointCount = FLats.size();
  Extent();
  BuildIndex();
}

void TGRIBGrid::Extent() {
  FLatSouth = std::numeric_limits<double>::infinity();
  FLatNorth = -FLatSouth;
  std::vector<double> Lons;
  if (FProjected) {
    for (size_t K = 0; K < FLats.size(); ++K) {
      if (!std::isfinite(FLats[K]) || !std::isfinite(FLons[K])) continue;
      FLatSouth = std::min(FLatSouth, FLats[K]);
      FLatNorth = std::max(FLatNorth, FLats[K]);
    }
    // Longitudes of the outline are enough for the east and west edge.
    for (int32_t I = 0; I < FNi; ++I)
      for (int32_t J : {0, FNj - 1}) Lons.push_back(FLons[static_cast<size_t>(J) * FNi + I]);
    for (int32_t J = 0; J < FNj; ++J)
      for (int32_t I : {0, FNi - 1}) Lons.push_back(FLons[static_cast<size_t>(J) * FNi + I]);
    Lons.erase(std::remove_if(Lons.begin(), Lons.end(), [](double Lon) { return !std::isfinite(Lon); }), Lons.end());
  } else {
    for (const TRow& Row : FRows) {
      FLatSouth = std::min(FLatSouth, Row.Lat);
      FLatNorth = std::max(FLatNorth, Row.Lat);
      Lons.push_back(Row.Lon0);
      if (!Row.Global) Lons.push_back(Row.Lon0 + (Row.Count - 1) * Row.DLon);
    }
  }
  if (FLatSouth > FLatNorth) FLatSouth = FLatNorth = 0.0;
  if (FGlobal) {
    FLonWest = FRows.front().Lon0;
    FLonEast = FLonWest + 360.0;
  } else if (!FProjected && !FRows.empty() && std::all_of(FRows.begin(), FRows.end(), [&](const TRow& Row) {
               return Row.Lon0 == FRows.front().Lon0 && Row.DLon == FRows.front().DLon && Row.Count == FRows.front().Count;
             })) {
    // Shared columns: the extent as the grid states it, also where it spans more than half a turn.
    FLonWest = FRows.front().Lon0;
    FLonEast = FLonWest + (FRows.front().Count - 1) * FRows.front().DLon;
  } else {
    LongitudeExtent(std::move(Lons), FLonWest, FLonEast);
  }
}

double TGRIBGrid::DLat() const {
  if (FProjected) return FDLon;
  return FRows.size() > 1 ? (FRows.back().Lat - FRows.front().Lat) / static_cast<double>(FRows.size() - 1) : 0.0;
}

bool TGRIBGrid::Locate(double Lat, double Lon, TCell& Cell) const {
  if (!std::isfinite(Lat) || !std::isfinite(Lon)) return false;
  return FProjected ? LocateProjected(Lat, Lon, Cell) : LocateRows(Lat, Lon, Cell);
}

bool TGRIBGrid::LocateInRow(size_t RowIndex, double Lon, size_t& I0, size_t& I1, double& Fx) const {
  const TRow& Row = FRows[RowIndex];
  if (Row.Count <= 0) return false;
  if (Row.Count == 1 || Row.DLon <= 0.0) {
    I0 = I1 = 0;
    Fx = 0.0;
    return Row.Count == 1 && (Row.Global || std::fabs(std::remainder(Lon - Row.Lon0, 360.0)) <= EdgeTolerance);
  }
  double DeltaLon = std::fmod(Lon - Row.Lon0, 360.0);
  if (DeltaLon < 0.0) DeltaLon += 360.0;
  double X = DeltaLon / Row.DLon;
  if (Row.Global) {
    // Every longitude lies between two points, the last and the first included.
    if (X >= Row.Count) X -= Row.Count;
    const int32_t Low = std::min(static_cast<int32_t>(std::floor(X)), Row.Count - 1);
    I0 = static_cast<size_t>(Low);
    I1 = static_cast<size_t>((Low + 1) % Row.Count);
    Fx = X - Low;
    return true;
  }
  // Just below a full turn counts as just west of the first point.
  if (X > Row.Count - 1 + EdgeTolerance && std::fabs(DeltaLon - 360.0) / Row.DLon <= EdgeTolerance) X = 0.0;
  int32_t Low = 0;
  if (!Bracket(X, Row.Count, Low, Fx)) return false;
  I0 = static_cast<size_t>(Low);
  I1 = static_cast<size_t>(std::min(Low + 1, Row.Count - 1));
  return true;
}

bool TGRIBGrid::LocateRows(double Lat, double Lon, TCell& Cell) const {
  const int32_t Nj = this->Nj();
  if (Nj <= 0 || FNi <= 0) return false;
  // The row coordinate: the index of the row below (in the rows' order) and the fraction to the
  // next, so that uneven spacing is followed exactly.
  double Y = -1.0;
  if (Nj == 1) {
    Y = Lat == FRows.front().Lat ? 0.0 : -1.0;
  } else {
    const bool Descending = FRows.back().Lat < FRows.front().Lat;
    const auto Before = [Descending](double A, const TRow& B) { return Descending ? A > B.Lat : A < B.Lat; };
    const auto Above = std::upper_bound(FRows.begin(), FRows.end(), Lat, Before);
    const auto K = std::clamp<std::ptrdiff_t>(Above - FRows.begin() - 1, 0, Nj - 2);
    const double L0 = FRows[static_cast<size_t>(K)].Lat;
    const double L1 = FRows[static_cast<size_t>(K) + 1].Lat;
    Y = static_cast<double>(K) + (Lat - L0) / (L1 - L0);
  }
  int32_t J0 = 0;
  double Fy = 0.0;
  if (!Bracket(Y, Nj, J0, Fy)) return false;
  const int32_t J1 = std::min(J0 + 1, Nj - 1);
  size_t A0 = 0, A1 = 0, B0 = 0, B1 = 0;
  double Fa = 0.0, Fb = 0.0;
  // A row of no weight need not reach the position (reduced grids' rows end at their own places).
  if (Fy < 1.0 && !LocateInRow(static_cast<size_t>(J0), Lon, A0, A1, Fa)) return false;
  if (Fy > 0.0 && !LocateInRow(static_cast<size_t>(J1), Lon, B0, B1, Fb)) return false;
  const size_t Top = FOffsets[static_cast<size_t>(J0)], Bottom = FOffsets[static_cast<size_t>(J1)];
  Cell.Points = {Top + A0, Top + A1, Bottom + B0, Bottom + B1};
  Cell.Weights = {(1 - Fy) * (1 - Fa), (1 - Fy) * Fa, Fy * (1 - Fb), Fy * Fb};
  return true;
}

void TGRIBGrid::BuildIndex() {
  FBucketEntries.clear();
  FWideCells.clear();
  if (FNi < 2 || FNj < 2 || FLats.size() != static_cast<size_t>(FNi) * static_cast<size_t>(FNj)) return;
  const auto At = [&](int32_t I, int32_t J) { return static_cast<size_t>(J) * static_cast<size_t>(FNi) + static_cast<size_t>(I); };
  // The mean distance between neighbours along the lines, from up to 1000 of them.
  double Sum = 0.0;
  int Count = 0;
  const size_t Stride = std::max<size_t>(1, FLats.size() / 1000);
  for (size_t K = 0; K + 1 < FLats.size(); K += Stride) {
    if (static_cast<int32_t>((K + 1) % static_cast<size_t>(FNi)) == 0) continue;
    double A[3], B[3];
    UnitVector(FLats[K], FLons[K], A);
    UnitVector(FLats[K + 1], FLons[K + 1], B);
    const double Angle = std::acos(std::clamp(Dot(A, B), -1.0, 1.0)) / Rad;
    if (std::isfinite(Angle)) {
      Sum += Angle;
      ++Count;
    }
  }
  FDLon = Count > 0 ? Sum / Count : 1.0;
  // Found through the projection: no index.
  if (FCone != 0.0) return;
  // Buckets a few cells wide: each cell lies in one to four of them, each bucket holds a few cells.
  // A whole number of buckets around the earth, so that longitudes west and east of 0° fall alike.
  FBucketsAround = static_cast<int64_t>(std::ceil(360.0 / std::clamp(3.0 * FDLon, 0.01, 10.0)));
  FBucket = 360.0 / static_cast<double>(FBucketsAround);
  const int64_t Bands = static_cast<int64_t>(std::ceil(180.0 / FBucket));
  struct TBox {
    int64_t B0 = 0, B1 = 0, L0 = 0, L1 = 0;
    double South = 0.0, North = 0.0;
    bool Wide = false;  // around a pole: every longitude
    int64_t Buckets() const { return (B1 - B0 + 1) * (L1 - L0 + 1); }
  };
  // The buckets of the cell whose first point is (I, J); false when a corner has no position.
  const auto CellBox = [&](int32_t I, int32_t J, TBox& Box) {
    const size_t Corners[4] = {At(I, J), At(I + 1, J), At(I + 1, J + 1), At(I, J + 1)};
    double South = 90.0, North = -90.0, West = 0.0, East = 0.0;
    for (int C = 0; C < 4; ++C) {
      const double Lat = FLats[Corners[C]], Lon = FLons[Corners[C]];
      if (!std::isfinite(Lat) || !std::isfinite(Lon)) return false;
      South = std::min(South, Lat);
      North = std::max(North, Lat);
      // Longitudes relative to the first corner, so that a cell across 180° stays whole.
      const double Relative = C == 0 ? 0.0 : std::remainder(Lon - FLons[Corners[0]], 360.0);
      West = std::min(West, Relative);
      East = std::max(East, Relative);
    }
    West += FLons[Corners[0]];
    East += FLons[Corners[0]];
    // A cell around a pole spans every longitude and reaches the pole.
    Box.Wide = East - West > 90.0 || North > 89.0 || South < -89.0;
    if (Box.Wide) {
      if (North > 89.0 - 3 * FDLon) North = 90.0;
      if (South < -89.0 + 3 * FDLon) South = -90.0;
    }
    Box.South = South;
    Box.North = North;
    Box.B0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor((South + 90.0) / FBucket)), 0, Bands - 1);
    Box.B1 = std::clamp<int64_t>(static_cast<int64_t>(std::floor((North + 90.0) / FBucket)), 0, Bands - 1);
    Box.L0 = static_cast<int64_t>(std::floor(West / FBucket));
    Box.L1 = std::min<int64_t>(static_cast<int64_t>(std::floor(East / FBucket)), Box.L0 + FBucketsAround - 1);
    return true;
  };
  // A cell of a sound grid takes one to four buckets, a few more where its longitudes stretch
  // towards a pole; positions that no projection makes (spread over the earth) make cells of any
  // size. The most buckets a cell may take is lowered until the index holds at most
  // EntriesPerCell entries a cell; wider cells are searched by latitude, up to MaxWideCells of
  // them (beyond, they are left out: no value is given there).
  constexpr int64_t MaxCellBuckets = 16;
  constexpr size_t EntriesPerCell = 4;
  constexpr size_t MaxWideCells = 16384;
  std::array<size_t, MaxCellBuckets + 1> Taking{};  // cells by the buckets they take
  size_t Cells = 0;
  TBox Box;
  for (int32_t J = 0; J + 1 < FNj; ++J)
    for (int32_t I = 0; I + 1 < FNi; ++I) {
      if (!CellBox(I, J, Box)) continue;
      ++Cells;
      if (!Box.Wide && Box.Buckets() <= MaxCellBuckets) ++Taking[static_cast<size_t>(Box.Buckets())];
    }
  int64_t Most = MaxCellBuckets;
  size_t Entries = 0;
  for (int64_t N = 1; N <= Most; ++N) Entries += static_cast<size_t>(N) * Taking[static_cast<size_t>(N)];
  while (Most > 1 && Entries > EntriesPerCell * Cells) {
    Entries -= static_cast<size_t>(Most) * Taking[static_cast<size_t>(Most)];
    --Most;
  }
  FBucketEntries.reserve(Entries);
  for (int32_t J = 0; J + 1 < FNj; ++J)
    for (int32_t I = 0; I + 1 < FNi; ++I) {
      if (!CellBox(I, J, Box)) continue;
      const uint32_t Cell = static_cast<uint32_t>(At(I, J));
      if (Box.Wide || Box.Buckets() > Most) {
        if (FWideCells.size() < MaxWideCells) FWideCells.push_back({Box.South, Box.North, Cell});
        continue;
      }
      for (int64_t B = Box.B0; B <= Box.B1; ++B)
        for (int64_t L = Box.L0; L <= Box.L1; ++L) {
          const int64_t Around = ((L % FBucketsAround) + FBucketsAround) % FBucketsAround;
          FBucketEntries.push_back(static_cast<uint64_t>(B * FBucketsAround + Around) << 32 | Cell);
        }
    }
  std::sort(FBucketEntries.begin(), FBucketEntries.end());
}

// The position as bilinear coordinates (U along the line, V across) in the cell whose first point
// is Cell, worked out on the plane touching the earth at the position (gnomonic: great circles are
// straight there, so the cell's edges are too, whatever the grid's projection).
bool TGRIBGrid::InCell(size_t Cell, const double Query[3], const double East[3], const double North[3], double& U,
                       double& V) const {
  const size_t Ni = static_cast<size_t>(FNi);
  const size_t Corners[4] = {Cell, Cell + 1, Cell + Ni + 1, Cell + Ni};
  double X[4], Y[4];
  for (int C = 0; C < 4; ++C) {
    double P[3];
    UnitVector(FLats[Corners[C]], FLons[Corners[C]], P);
    const double D = Dot(P, Query);
    if (D <= 0.05) return false;
    for (double& Component : P) Component /= D;
    X[C] = Dot(P, East);
    Y[C] = Dot(P, North);
  }
  // Solve (1-u)(1-v)A + u(1-v)B + uv C + (1-u)v D = 0 (the position at the plane's origin).
  const double Ex = X[1] - X[0], Ey = Y[1] - Y[0];
  const double Fx = X[3] - X[0], Fy = Y[3] - Y[0];
  const double Gx = X[0] - X[1] + X[2] - X[3], Gy = Y[0] - Y[1] + Y[2] - Y[3];
  const double Hx = -X[0], Hy = -Y[0];
  const auto Cross = [](double Ax, double Ay, double Bx, double By) { return Ax * By - Ay * Bx; };
  const double K2 = Cross(Gx, Gy, Fx, Fy);
  const double K1 = Cross(Ex, Ey, Fx, Fy) + Cross(Hx, Hy, Gx, Gy);
  const double K0 = Cross(Hx, Hy, Ex, Ey);
  const double Scale = std::fabs(Cross(Ex, Ey, Fx, Fy));
  if (!(Scale > 0.0)) return false;
  double Candidates[2];
  int Count = 0;
  if (std::fabs(K2) <= 1e-12 * Scale) {
    if (K1 == 0.0) return false;
    Candidates[Count++] = -K0 / K1;
  } else {
    const double Discriminant = K1 * K1 - 4 * K0 * K2;
    if (Discriminant < 0.0) return false;
    // The form without cancellation: cells close to parallelograms have K2 near 0.
    const double Q = -0.5 * (K1 + std::copysign(std::sqrt(Discriminant), K1));
    if (Q != 0.0) Candidates[Count++] = K0 / Q;
    Candidates[Count++] = Q / K2;
  }
  constexpr double Slack = 1e-7;
  for (int K = 0; K < Count; ++K) {
    V = Candidates[K];
    if (!(V >= -Slack && V <= 1 + Slack)) continue;
    const double Dx = Ex + Gx * V, Dy = Ey + Gy * V;
    U = std::fabs(Dx) >= std::fabs(Dy) ? (Hx - Fx * V) / Dx : (Hy - Fy * V) / Dy;
    if (!(U >= -Slack && U <= 1 + Slack)) continue;
    U = std::clamp(U, 0.0, 1.0);
    V = std::clamp(V, 0.0, 1.0);
    return true;
  }
  return false;
}

// The position on the plane of the grid's projection, up to the projection's scale and origin
// (the plane's own coordinates are an affine function of the grid's): conformal on the sphere,
// which differs from an ellipsoid's by a smooth stretch that the search below walks through.
// False where the projection does not reach (the pole opposite the cone's).
bool TGRIBGrid::Plane(double Lat, double Lon, double& X, double& Y) const {
  const double Radius = std::exp(-FCone * std::log(std::tan(std::numbers::pi / 4 + Lat * Rad / 2)));
  const double Angle = FCone * std::remainder(Lon - FMeridian, 360.0) * Rad;
  X = Radius * std::sin(Angle);
  Y = -Radius * std::cos(Angle);
  return std::isfinite(X) && std::isfinite(Y);
}

// Walks from the middle cell towards the position, each step by the cell's own plane coordinates
// (points of the grid lie evenly on the projection's plane, so a few steps reach it), then takes
// the cell of the last step or one beside it that holds the position.
bool TGRIBGrid::LocateOnCone(double Lat, double Lon, TCell& Cell) const {
  double Qx = 0.0, Qy = 0.0;
  if (!Plane(Lat, Lon, Qx, Qy)) return false;
  const size_t Ni = static_cast<size_t>(FNi);
  int32_t I = (FNi - 2) / 2, J = (FNj - 2) / 2;
  for (int Step = 0; Step < 64; ++Step) {
    const size_t K = static_cast<size_t>(J) * Ni + static_cast<size_t>(I);
    double X0, Y0, X1, Y1, X2, Y2;
    if (!Plane(FLats[K], FLons[K], X0, Y0) || !Plane(FLats[K + 1], FLons[K + 1], X1, Y1) ||
        !Plane(FLats[K + Ni], FLons[K + Ni], X2, Y2))
      break;
    const double Ex = X1 - X0, Ey = Y1 - Y0, Fx = X2 - X0, Fy = Y2 - Y0, Dx = Qx - X0, Dy = Qy - Y0;
    const double Det = Ex * Fy - Ey * Fx;
    if (!(std::fabs(Det) > 0.0)) break;
    const double A = (Dx * Fy - Dy * Fx) / Det, B = (Ex * Dy - Ey * Dx) / Det;
    if (!std::isfinite(A) || !std::isfinite(B)) return false;
    // Steps of at most the grid's size, so that a far position cannot overflow the indices.
    const auto Next = [](int32_t At, double By, int32_t Cells) {
      const double To = std::clamp(std::floor(static_cast<double>(At) + std::clamp(By, -1e7, 1e7)), 0.0, static_cast<double>(Cells - 2));
      return static_cast<int32_t>(To);
    };
    const int32_t NextI = Next(I, A, FNi), NextJ = Next(J, B, FNj);
    if (NextI == I && NextJ == J) break;
    I = NextI;
    J = NextJ;
  }
  double Query[3];
  UnitVector(Lat, Lon, Query);
  const double Lambda = Lon * Rad, Phi = Lat * Rad;
  const double East[3] = {-std::sin(Lambda), std::cos(Lambda), 0.0};
  const double North[3] = {-std::sin(Phi) * std::cos(Lambda), -std::sin(Phi) * std::sin(Lambda), std::cos(Phi)};
  for (int32_t DJ : {0, -1, 1})
    for (int32_t DI : {0, -1, 1}) {
      const int32_t CI = I + DI, CJ = J + DJ;
      if (CI < 0 || CJ < 0 || CI > FNi - 2 || CJ > FNj - 2) continue;
      const size_t First = static_cast<size_t>(CJ) * Ni + static_cast<size_t>(CI);
      double U = 0.0, V = 0.0;
      if (!InCell(First, Query, East, North, U, V)) continue;
      Cell.Points = {First, First + 1, First + Ni + 1, First + Ni};
      Cell.Weights = {(1 - U) * (1 - V), U * (1 - V), U * V, (1 - U) * V};
      return true;
    }
  return false;
}

bool TGRIBGrid::LocateProjected(double Lat, double Lon, TCell& Cell) const {
  if (Lat < -90.0 || Lat > 90.0 || FNi < 2 || FNj < 2 || FLats.size() != static_cast<size_t>(FNi) * static_cast<size_t>(FNj))
    return false;
  if (FCone != 0.0) return LocateOnCone(Lat, Lon, Cell);
  if (FBucketEntries.empty() && FWideCells.empty()) return false;
  const int64_t Bands = static_cast<int64_t>(std::ceil(180.0 / FBucket));
  const int64_t Band = std::clamp<int64_t>(static_cast<int64_t>(std::floor((Lat + 90.0) / FBucket)), 0, Bands - 1);
  const int64_t Around =
      std::clamp<int64_t>(static_cast<int64_t>(std::floor(Normalised(Lon) / FBucket)), 0, FBucketsAround - 1);
  const uint64_t Key = static_cast<uint64_t>(Band * FBucketsAround + Around);
  double Query[3];
  UnitVector(Lat, Lon, Query);
  const double Lambda = Lon * Rad, Phi = Lat * Rad;
  const double East[3] = {-std::sin(Lambda), std::cos(Lambda), 0.0};
  const double North[3] = {-std::sin(Phi) * std::cos(Lambda), -std::sin(Phi) * std::sin(Lambda), std::cos(Phi)};
  const auto Found = [&](size_t First) {
    double U = 0.0, V = 0.0;
    if (!InCell(First, Query, East, North, U, V)) return false;
    const size_t Ni = static_cast<size_t>(FNi);
    Cell.Points = {First, First + 1, First + Ni + 1, First + Ni};
    Cell.Weights = {(1 - U) * (1 - V), U * (1 - V), U * V, (1 - U) * V};
    return true;
  };
  for (auto It = std::lower_bound(FBucketEntries.begin(), FBucketEntries.end(), Key << 32);
       It != FBucketEntries.end() && (*It >> 32) == Key; ++It)
    if (Found(static_cast<size_t>(*It & 0xFFFFFFFFu))) return true;
  for (const TWideCell& Wide : FWideCells)
    if (Lat >= Wide.South && Lat <= Wide.North && Found(Wide.Cell)) return true;
  return false;
}

float TGRIBGrid::Sample(const float* Values, const TCell& Cell) const {
  // A missing point (land beside a sea point) drops out and the others share its weight.
  double Sum = 0.0;
  double Weight = 0.0;
  for (size_t K = 0; K < Cell.Points.size(); ++K) {
    const double W = Cell.Weights[K];
    if (W <= 0.0) continue;
    const double Value = Values[Cell.Points[K]];
    if (std::isnan(Value)) continue;
    Sum += Value * W;
    Weight += W;
  }
  return Weight > 0.0 ? static_cast<float>(Sum / Weight) : std::numeric_limits<float>::quiet_NaN();
}
