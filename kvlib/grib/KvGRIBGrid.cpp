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
  if (X < -EdgeTolerance || X > (N - 1) + EdgeTolerance) return false;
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

TGRIBGrid::TGRIBGrid(int32_t Ni, int32_t Nj, double Lon0, double Lat0, double DLon, double DLat)
    : FNi(Ni), FNj(Nj), FLon0(Lon0), FLat0(Lat0), FDLon(DLon), FDLat(DLat) {
  // A grid whose columns span the whole circle plus one step closes on itself; half a step of
  // slack allows for grids stored in rounded millidegrees.
  FGlobal = Ni > 1 && std::fabs(Ni * DLon - 360.0) < 0.5 * DLon;
}

double TGRIBGrid::LatSouth() const { return std::min(FLat0, PointLat(FNj - 1)); }

double TGRIBGrid::LatNorth() const { return std::max(FLat0, PointLat(FNj - 1)); }

double TGRIBGrid::LonEast() const { return FGlobal ? FLon0 + 360.0 : PointLon(FNi - 1); }

bool TGRIBGrid::Locate(double Lat, double Lon, TCell& Cell) const {
  if (FNi <= 0 || FNj <= 0 || !std::isfinite(Lat) || !std::isfinite(Lon) || FDLon <= 0.0) return false;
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
  if (FDLat == 0.0 && FNj > 1) return false;
  const double Y = FNj == 1 ? (Lat == FLat0 ? 0.0 : -1.0) : (Lat - FLat0) / FDLat;
  if (!Bracket(Y, FNj, Cell.J0, Cell.Fy)) return false;
  Cell.J1 = std::min(Cell.J0 + 1, FNj - 1);
  return true;
}

float TGRIBGrid::Sample(const float* Values, const TCell& Cell) const {
  const auto At = [&](int32_t I, int32_t J) {
    return static_cast<double>(Values[static_cast<size_t>(J) * static_cast<size_t>(FNi) + static_cast<size_t>(I)]);
  };
  const double V00 = At(Cell.I0, Cell.J0);
  const double V10 = At(Cell.I1, Cell.J0);
  const double V01 = At(Cell.I0, Cell.J1);
  const double V11 = At(Cell.I1, Cell.J1);
  if (std::isnan(V00) || std::isnan(V10) || std::isnan(V01) || std::isnan(V11))
    return std::numeric_limits<float>::quiet_NaN();
  const double Row0 = V00 + (V10 - V00) * Cell.Fx;
  const double Row1 = V01 + (V11 - V01) * Cell.Fx;
  return static_cast<float>(Row0 + (Row1 - Row0) * Cell.Fy);
}
