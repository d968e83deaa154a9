#pragma once
// A latitude/longitude grid of a GRIB file and bilinear sampling on it. Columns are evenly spaced:
// column i lies at longitude Lon0 + i·DLon degrees (DLon > 0, west to east). Rows lie at the given
// latitudes, strictly monotonic in either direction and not necessarily evenly spaced (Gaussian
// grids). Values are stored row by row: index j·Ni + i; a missing value is NaN. Immutable; any
// thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class TGRIBGrid {
public:
  // The four grid points around a position and the position's weights between them.
  struct TCell {
    int32_t I0 = 0;
    int32_t I1 = 0;
    int32_t J0 = 0;
    int32_t J1 = 0;
    double Fx = 0.0;  // 0 at I0, 1 at I1
    double Fy = 0.0;  // 0 at J0, 1 at J1
  };

  TGRIBGrid() = default;
  TGRIBGrid(int32_t Ni, double Lon0, double DLon, std::vector<double> Lats);

  int32_t Ni() const { return FNi; }
  int32_t Nj() const { return static_cast<int32_t>(FLats.size()); }
  double Lon0() const { return FLon0; }
  double DLon() const { return FDLon; }
  // The mean spacing of the rows, signed like the rows' order; 0 for a single row.
  double DLat() const;
  size_t PointCount() const { return static_cast<size_t>(FNi) * FLats.size(); }
  // The columns close around the earth: the last column is followed by the first.
  bool Global() const { return FGlobal; }
  double LatSouth() const;
  double LatNorth() const;
  double LonWest() const { return FLon0; }
  double LonEast() const;

  // Degrees; any longitude (reduced modulo 360 against the grid). False outside the grid points'
  // extent, which includes its edges.
  bool Locate(double Lat, double Lon, TCell& Cell) const;
  // Bilinear value of the cell over the corners that hold a value, their weights renormalised;
  // NaN only when no corner of non-zero weight holds one.
  float Sample(const float* Values, const TCell& Cell) const;
  double PointLon(double I) const { return FLon0 + I * FDLon; }
  double PointLat(int32_t J) const { return FLats[static_cast<size_t>(J)]; }

private:
  int32_t FNi = 0;
  double FLon0 = 0.0;
  double FDLon = 0.0;
  std::vector<double> FLats;
  bool FGlobal = false;
};
