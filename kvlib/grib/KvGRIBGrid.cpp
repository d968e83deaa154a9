#include "KvGRIBGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grid coordinates closer than this (in grid steps) to an edge count as on it: positions that
// callers computed from the grid's own degrees must not fall out by rounding.
constexpr double EdgeTolerance = 1e-9;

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

}  // namespace

TGRIBGrid::TGRIBGrid(int32_t Ni, double Lon0, double DLon, std::vector<double> Lats)
    : FNi(Ni), FLon0(Lon0), FDLon(DLon), FLats(std::move(Lats)) {
  // A grid whose columns span the whole circle plus one step closes on itself; half a step of
  // slack allows for grids stored in rounded millidegrees.
  FGlobal = Ni > 1 && std::fabs(Ni * DLon - 360.0) < 0.5 * DLon;
}

double TGRIBGrid::DLat() const {
  return FLats.size() > 1 ? (FLats.back() - FLats.front()) / static_cast<double>(FLats.size() - 1) : 0.0;
}

double TGRIBGrid::LatSouth() const { return FLats.empty() ? 0.0 : std::min(FLats.front(), FLats.back()); }

double TGRIBGrid::LatNorth() const { return FLats.empty() ? 0.0 : std::max(FLats.front(), FLats.back()); }

double TGRIBGrid::LonEast() const { return FGlobal ? FLon0 + 360.0 : PointLon(FNi - 1); }

bool TGRIBGrid::Locate(double Lat, double Lon, TCell& Cell) const {
  const int32_t Nj = this->Nj();
  if (FNi <= 0 || Nj <= 0 || !std::isfinite(Lat) || !std::isfinite(Lon) || FDLon <= 0.0) return false;
  double DeltaLon = std::fmod(Lon - FLon0, 360.0);
  if (DeltaLon < 0.0) DeltaLon += 360.0;
  double X = DeltaLon / FDLon;
  if (FGlobal) {
    // Every longitude lies between two columns, the last and the first included.
    if (X >= FNi) X -= FNi;
    Cell.I0 = std::min(static_cast<int32_t>(std::floor(X)), FNi - 1);
    Cell.I1 = (Cell.I0 + 1) % FNi;
    Cell.Fx = X - Cell.I0;
  } else {
    // Just below a full turn counts as just west of the first column.
    if (X > FNi - 1 + EdgeTolerance && std::fabs(DeltaLon - 360.0) / FDLon <= EdgeTolerance) X = 0.0;
    if (!Bracket(X, FNi, Cell.I0, Cell.Fx)) return false;
    Cell.I1 = std::min(Cell.I0 + 1, FNi - 1);
  }
  // The row coordinate: the index of the row below (in the rows' order) and the fraction to the
  // next, so that uneven spacing is followed exactly.
  double Y = -1.0;
  if (Nj == 1) {
    Y = Lat == FLats.front() ? 0.0 : -1.0;
  } else {
    const bool Descending = FLats.back() < FLats.front();
    const auto Before = [Descending](double A, double B) { return Descending ? A > B : A < B; };
    const auto Above = std::upper_bound(FLats.begin(), FLats.end(), Lat, Before);
    const auto K = std::clamp<std::ptrdiff_t>(Above - FLats.begin() - 1, 0, Nj - 2);
    const double L0 = FLats[static_cast<size_t>(K)];
    const double L1 = FLats[static_cast<size_t>(K) + 1];
    Y = static_cast<double>(K) + (Lat - L0) / (L1 - L0);
  }
  if (!Bracket(Y, Nj, Cell.J0, Cell.Fy)) return false;
  Cell.J1 = std::min(Cell.J0 + 1, Nj - 1);
  return true;
}

float TGRIBGrid::Sample(const float* Values, const TCell& Cell) const {
  const auto At = [&](int32_t I, int32_t J) {
    return static_cast<double>(Values[static_cast<size_t>(J) * static_cast<size_t>(FNi) + static_cast<size_t>(I)]);
  };
  const double Corners[4][2] = {{At(Cell.I0, Cell.J0), (1 - Cell.Fx) * (1 - Cell.Fy)},
                                {At(Cell.I1, Cell.J0), Cell.Fx * (1 - Cell.Fy)},
                                {At(Cell.I0, Cell.J1), (1 - Cell.Fx) * Cell.Fy},
                                {At(Cell.I1, Cell.J1), Cell.Fx * Cell.Fy}};
  // A missing corner (land beside a sea point) drops out and the others share its weight.
  double Sum = 0.0;
  double Weight = 0.0;
  for (const auto& [Value, W] : Corners) {
    if (W <= 0.0 || std::isnan(Value)) continue;
    Sum += Value * W;
    Weight += W;
  }
  return Weight > 0.0 ? static_cast<float>(Sum / Weight) : std::numeric_limits<float>::quiet_NaN();
}
