#pragma once
// The grid of a GRIB file and sampling on it, in the grid's own space. Two shapes:
// - rows of evenly spaced points along parallels (regular latitude/longitude, Gaussian and reduced
//   grids): row j at its latitude holds Count points from Lon0 eastwards DLon degrees apart; rows
//   strictly monotonic in latitude (either direction), not necessarily evenly spaced. A value lies
//   between the two rows around it, in each row between the two points around it.
// - Ni × Nj points at any positions, line by line (Lambert, polar stereographic, rotated and other
//   projected grids, placed from the decoder's latitude and longitude of every point): a value lies
//   in the quadrilateral of four neighbouring points that holds the position, weighted bilinearly
//   in that cell's own coordinates. The cell is found through the grid's conic or azimuthal
//   projection where it has one (Cone, Mercator), else through an index of the cells by area, which holds a
//   few entries a cell whatever the positions are.
// Values are stored in the grid's point order (row by row, or line by line); a missing value is NaN.
// Positions in degrees. Immutable; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TGRIBGrid {
public:
  // Up to four points and their weights (summing to 1); a point of weight 0 need not hold a value.
  struct TCell {
    std::array<size_t, 4> Points{};
    std::array<double, 4> Weights{};
  };
  struct TRow {
    double Lat = 0.0;
    int32_t Count = 0;
    double Lon0 = 0.0;
    double DLon = 0.0;  // > 0; 0 for a row of one point
    bool Global = false;  // the row closes around the earth: its last point is followed by its first
  };

  TGRIBGrid() = default;
  // Rows that share their columns (regular and Gaussian grids).
  TGRIBGrid(int32_t Ni, double Lon0, double DLon, std::vector<double> Lats);
  // Rows of their own (reduced grids).
  explicit TGRIBGrid(std::vector<TRow> Rows);
  // Ni points a line, Nj lines; positions of every point in storage order. Points whose position is
  // not finite take no part. Cone, Meridian: the constant and central meridian of the conic or
  // azimuthal projection the points lie evenly on (1 north polar, −1 south polar stereographic);
  // Cone 0: none known. Mercator: the points lie evenly on a Mercator projection (Cone and Meridian
  // not used), whose seam the grid puts half a turn from the middle of its longitudes.
  TGRIBGrid(int32_t Ni, int32_t Nj, std::vector<double> Lats, std::vector<double> Lons, double Cone = 0.0,
            double Meridian = 0.0, bool Mercator = false);

  bool Projected() const { return FProjected; }
  // Rows: the most points of a row and the number of rows; projected: points a line and lines.
  int32_t Ni() const { return FNi; }
  int32_t Nj() const { return FProjected ? FNj : static_cast<int32_t>(FRows.size()); }
  // Spacing in degrees: of the columns (the finest row) and the mean of the rows, signed like the
  // rows' order; projected grids: the mean distance between neighbouring points (degrees of arc).
  double DLon() const { return FDLon; }
  double DLat() const;
  size_t PointCount() const { return FPointCount; }
  // Every row closes around the earth.
  bool Global() const { return FGlobal; }
  double LatSouth() const { return FLatSouth; }
  double LatNorth() const { return FLatNorth; }
  // LonEast - LonWest lies in [0, 360]; LonEast may exceed 180. A projected grid that holds a pole
  // (or reaches one) spans the full turn.
  double LonWest() const { return FLonWest; }
  double LonEast() const { return FLonEast; }
  const std::vector<TRow>& Rows() const { return FRows; }
  const std::vector<double>& PointLats() const { return FLats; }
  const std::vector<double>& PointLons() const { return FLons; }
  // Entries of the index of a projected grid's cells: at most 4 a cell, and 16,384 more.
  size_t IndexSize() const { return FBucketEntries.size() + FWideCells.size(); }

  // Any longitude (reduced modulo 360 against the grid). False outside the grid points' extent,
  // which includes its edges.
  bool Locate(double Lat, double Lon, TCell& Cell) const;
  // The weighted value over the points that hold one, their weights renormalised; NaN only when
  // no point of a weight above 1e-6 holds one (up to that a weight is rounding: the position lies
  // on the other points).
  float Sample(const float* Values, const TCell& Cell) const;

private:
  static std::vector<TRow> SharedRows(int32_t Ni, double Lon0, double DLon, const std::vector<double>& Lats);
  void Extent();
  bool LocateInRow(size_t Row, double Lon, size_t& I0, size_t& I1, double& Fx) const;
  bool LocateRows(double Lat, double Lon, TCell& Cell) const;
  struct TBox;
  struct TGroup;
  bool CellBox(size_t Cell, TBox& Box) const;
  uint64_t BucketKey(const TGroup& Group, bool Band, double U, double V) const;
  void BuildIndex();
  bool LocateProjected(double Lat, double Lon, TCell& Cell) const;
  bool Plane(double Lat, double Lon, double& X, double& Y) const;
  bool LocateOnCone(double Lat, double Lon, TCell& Cell) const;
  bool InCell(size_t Cell, const double Query[3], const double East[3], const double North[3], double& U,
              double& V) const;

  bool FProjected = false;
  int32_t FNi = 0;
  int32_t FNj = 0;
  size_t FPointCount = 0;
  double FDLon = 0.0;
  bool FGlobal = false;
  double FLatSouth = 0.0;
  double FLatNorth = 0.0;
  double FLonWest = 0.0;
  double FLonEast = 0.0;
  // Rows.
  std::vector<TRow> FRows;
  std::vector<size_t> FOffsets;  // the first point of each row
  // Projected: positions, and the cells (by their lower-left point) in buckets on three planes:
  // latitude and longitude between the polar circles, and a plane touching each pole beyond them.
  // Buckets come in levels, each twice the size of the one below; a cell lies in the finest level
  // where it takes at most two buckets each way.
  std::vector<double> FLats;
  std::vector<double> FLons;
  double FCone = 0.0;
  bool FMercator = false;
  double FMeridian = 0.0;
  int32_t FLevels = 0;   // the coarsest level: one bucket around the earth
  uint32_t FCellBits = 0;  // an entry: the bucket's key << FCellBits | the cell
  std::vector<uint64_t> FBucketEntries;  // sorted
  // The buckets of one plane at one level (FGroups[Level * 3 + Plane]): their size (degrees),
  // how many there are along U and V, the first key, and where their entries lie.
  struct TGroup {
    double Size = 360.0;
    int64_t Columns = 1;
    int64_t Rows = 1;
    uint64_t Offset = 0;
    size_t Begin = 0;
    size_t End = 0;
  };
  std::vector<TGroup> FGroups;
  // The polar planes' cells reach down (up) to these latitudes.
  double FNorthReach = 90.0;
  double FSouthReach = -90.0;
  // Cells of no plane (their corners on both sides of a polar circle's far side, or a longitude
  // span no sound grid's cell has), searched by their latitudes alone.
  struct TWideCell {
    double South = 0.0;
    double North = 0.0;
    uint32_t Cell = 0;
  };
  std::vector<TWideCell> FWideCells;
};
