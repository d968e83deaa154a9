#pragma once
// A regular latitude/longitude grid of a GRIB file and bilinear sampling on it. Point (i, j) lies
// at longitude Lon0 + i·DLon and latitude Lat0 + j·DLat, in degrees (DLon > 0; DLat of either
// sign). Values are stored row by row: index j·Ni + i; a missing value is NaN. Immutable; any
// thread.

#include <cstddef>
#include <cstdint>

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
  TGRIBGrid(int32_t Ni, int32_t Nj, double Lon0, double Lat0, double DLon, double DLat);

  int32_t Ni() const { return FNi; }
  int32_t Nj() const { return FNj; }
  double Lon0() const { return FLon0; }
  double Lat0() const { return FLat0; }
  double DLon() const { return FDLon; }
  double DLat() const { return FDLat; }
  size_t PointCount() const { return static_cast<size_t>(FNi) * static_cast<size_t>(FNj); }
  // The columns close around the earth: the last column is followed by the first.
  bool Global() const { return FGlobal; }
  double LatSouth() const;
  double LatNorth() const;
  double LonWest() const { return FLon0; }
  double LonEast() const;

  // Degrees; any longitude (reduced modulo 360 against the grid). False outside the grid points'
  // extent, which includes its edges.
  bool Locate(double Lat, double Lon, TCell& Cell) const;
  // Bilinear value of the cell; NaN when one of the four points is missing.
  float Sample(const float* Values, const TCell& Cell) const;
  double PointLon(double I) const { return FLon0 + I * FDLon; }
  double PointLat(double J) const { return FLat0 + J * FDLat; }

private:
  int32_t FNi = 0;
  int32_t FNj = 0;
  double FLon0 = 0.0;
  double FLat0 = 0.0;
  double FDLon = 0.0;
  double FDLat = 0.0;
  bool FGlobal = false;
};
