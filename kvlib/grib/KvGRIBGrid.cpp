#include "KvGRIBGrid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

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

// std::remainder(D, 360) for the differences of two longitudes, without its cost (a large part of
// building the index): the same but for ties, which either side gives alike.
double Turned(double D) { return D - 360.0 * std::nearbyint(D * (1.0 / 360.0)); }

// Longitudes from Start eastwards over Length degrees (0 for a point).
struct TArc {
  double Start = 0.0;
  double Length = 0.0;
};

// The west and east edge of the longitudes that arcs cover: the widest gap between them around the
// circle lies outside. Arcs that leave no gap cover every longitude from Start (the grid's first
// point) round. Nothing when there are none.
void LongitudeExtent(std::vector<TArc> Arcs, double Start, double& West, double& East) {
  if (Arcs.empty()) return;
  for (TArc& Arc : Arcs) Arc.Start = Normalised(Arc.Start);
  std::sort(Arcs.begin(), Arcs.end(), [](const TArc& A, const TArc& B) { return A.Start < B.Start; });
  // Swept once round from the lowest start, reaching as far as any arc reaches past a full turn.
  double Reach = -std::numeric_limits<double>::infinity();
  for (const TArc& Arc : Arcs) Reach = std::max(Reach, Arc.Start + Arc.Length - 360.0);
  double Widest = 0.0;
  std::optional<double> After;
  for (const TArc& Arc : Arcs) {
    if (Arc.Start - Reach > Widest) {
      Widest = Arc.Start - Reach;
      After = Arc.Start;
    }
    Reach = std::max(Reach, Arc.Start + Arc.Length);
  }
  if (!After) {
    West = Turned(Start);
    East = West + 360.0;
    return;
  }
  West = *After > 180.0 ? *After - 360.0 : *After;
  East = West + (360.0 - Widest);
}

// The steps of the outline of Ni × Nj points (NaN where a point has no position) as arcs of
// longitude.
std::vector<TArc> OutlineArcs(size_t Ni, size_t Nj, const std::vector<double>& Lats, const std::vector<double>& Lons) {
  // The outline runs along the first line with a placed point, down the last placed point of every
  // line, back along the last line and up the first placed points (a satellite's view has none off
  // the disk of the earth, whose edge is then the outline). A grid holds no point whose longitude
  // lies beyond its outline's unless it holds a pole, and then its outline goes round that pole
  // and its steps cover every longitude.
  if (Ni == 0 || Nj == 0) return {};
  const auto Placed = [&](size_t K) { return K < Lats.size() && std::isfinite(Lats[K]) && std::isfinite(Lons[K]); };
  std::vector<size_t> Outline;
  std::vector<std::pair<size_t, size_t>> Ends;  // per line with a placed point: its first and last
  for (size_t J = 0; J < Nj; ++J) {
    size_t First = J * Ni, Last = First + Ni - 1;
    while (First <= Last && !Placed(First)) ++First;
    while (Last > First && !Placed(Last)) --Last;
    if (First <= Last) Ends.emplace_back(First, Last);
  }
  if (Ends.empty()) return {};
  for (size_t K = Ends.front().first; K <= Ends.front().second; ++K)
    if (Placed(K)) Outline.push_back(K);
  for (size_t L = 1; L + 1 < Ends.size(); ++L) Outline.push_back(Ends[L].second);
  if (Ends.size() > 1)
    for (size_t K = Ends.back().second + 1; K-- > Ends.back().first;)
      if (Placed(K)) Outline.push_back(K);
  for (size_t L = Ends.size() - 1; L-- > 1;) Outline.push_back(Ends[L].first);
  // Each step between neighbouring points of the outline is far less than half a turn; a point at
  // a pole has no longitude of its own, and there the grid reaches every longitude.
  std::vector<TArc> Arcs;
  for (size_t K = 0; K < Outline.size(); ++K) {
    const size_t From = Outline[K], To = Outline[(K + 1) % Outline.size()];
    if (std::fabs(Lats[From]) >= 90.0) return {{0.0, 360.0}};
    const double Step = Turned(Lons[To] - Lons[From]);
    Arcs.push_back(Step >= 0.0 ? TArc{Lons[From], Step} : TArc{Lons[From] + Step, -Step});
  }
  return Arcs;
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
                     double Meridian, bool Mercator)
    : FProjected(true), FNi(Ni), FNj(Nj), FLats(std::move(Lats)), FLons(std::move(Lons)) {
  FPointCount = FLats.size();
  Extent();
  if (Mercator) {
    // Its seam half a turn from the middle of its longitudes lies outside it however wide it is
    // (up to the full turn a Mercator grid's rows may take).
    FMercator = true;
    FMeridian = (FLonWest + FLonEast) / 2.0;
  } else if (std::isfinite(Cone) && std::fabs(Cone) <= 1.0 && std::isfinite(Meridian)) {
    FCone = Cone;
    FMeridian = Meridian;
  }
  BuildIndex();
}

void TGRIBGrid::Extent() {
  FLatSouth = std::numeric_limits<double>::infinity();
  FLatNorth = -FLatSouth;
  std::vector<TArc> Arcs;
  double Start = FRows.empty() ? 0.0 : FRows.front().Lon0;
  if (FProjected) {
    for (size_t K = 0; K < FLats.size(); ++K) {
      if (!std::isfinite(FLats[K]) || !std::isfinite(FLons[K])) continue;
      FLatSouth = std::min(FLatSouth, FLats[K]);
      FLatNorth = std::max(FLatNorth, FLats[K]);
    }
    Arcs = OutlineArcs(static_cast<size_t>(FNi), static_cast<size_t>(FNj), FLats, FLons);
    for (size_t K = 0; K < FLats.size(); ++K)
      if (std::isfinite(FLats[K]) && std::isfinite(FLons[K])) {
        Start = FLons[K];
        break;
      }
  } else {
    for (const TRow& Row : FRows) {
      FLatSouth = std::min(FLatSouth, Row.Lat);
      FLatNorth = std::max(FLatNorth, Row.Lat);
      Arcs.push_back({Row.Lon0, Row.Global ? 360.0 : (Row.Count - 1) * Row.DLon});
    }
  }
  if (FLatSouth > FLatNorth) FLatSouth = FLatNorth = 0.0;
  if (FGlobal) {
    FLonWest = FRows.front().Lon0;
    FLonEast = FLonWest + 360.0;
  } else {
    LongitudeExtent(std::move(Arcs), Start, FLonWest, FLonEast);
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

namespace {

// Beyond these latitudes cells are placed on the plane touching the pole (gnomonic: great circles,
// and so the cells' edges, are straight there), where a cell around the pole is as small as any
// other; between them on latitude and longitude, where a cell spans at most twice its width in
// longitude. A cell on a polar plane lies wholly beyond CapLowest, which the plane's coordinates
// (degrees of arc at the pole) keep within CapHalf of the pole.
constexpr double PolarLat = 60.0;
constexpr double CapLowest = 30.0;
constexpr double CapHalf = 100.0;
constexpr double Deg = 180.0 / std::numbers::pi;
constexpr int BandPlane = 0, NorthPlane = 1, SouthPlane = 2;
// Cells that lie on no plane are searched one by one: no sound grid has more than a few, and
// positions that no projection makes are not searched for ever.
constexpr size_t MaxWideCells = 16384;

// The position on the plane touching the North Pole (South: the South Pole), in degrees of arc at
// the pole; only for positions in that pole's hemisphere.
void CapPoint(double Lat, double Lon, bool South, double& X, double& Y) {
  const double CosLat = std::cos(Lat * Rad), SinLat = std::sin(Lat * Rad);
  const double Scale = Deg * CosLat / (South ? -SinLat : SinLat);
  X = Scale * std::cos(Lon * Rad);
  Y = Scale * std::sin(Lon * Rad);
}

}  // namespace

// A cell's plane and its box there: U (longitude, or x on a polar plane) and V (latitude + 90, or
// y), and the latitudes it reaches.
struct TGRIBGrid::TBox {
  int Plane = BandPlane;
  bool Wide = false;  // on no plane
  double U0 = 0.0, U1 = 0.0, V0 = 0.0, V1 = 0.0;
  double South = 0.0, North = 0.0;
  double Extent() const { return std::max(U1 - U0, V1 - V0); }
};

bool TGRIBGrid::CellBox(size_t Cell, TBox& Box) const {
  const size_t Ni = static_cast<size_t>(FNi);
  const size_t Corners[4] = {Cell, Cell + 1, Cell + Ni + 1, Cell + Ni};
  double South = 90.0, North = -90.0, West = 0.0, East = 0.0, Turn = 0.0;
  for (int C = 0; C < 4; ++C) {
    const double Lat = FLats[Corners[C]], Lon = FLons[Corners[C]];
    if (!std::isfinite(Lat) || !std::isfinite(Lon)) return false;
    South = std::min(South, Lat);
    North = std::max(North, Lat);
    // Longitudes relative to the first corner, so that a cell across 180° stays whole.
    const double Relative = C == 0 ? 0.0 : Turned(Lon - FLons[Corners[0]]);
    West = std::min(West, Relative);
    East = std::max(East, Relative);
    Turn += Turned(FLons[Corners[(C + 1) % 4]] - Lon);
  }
  Box.Wide = false;
  // Edges run on great circles, which bulge towards the pole between two points: by less than
  // (Δλ)²/8 radians for a span of longitude Δλ up to half a turn. Turned once round, the cell
  // holds a pole.
  const bool AroundPole = std::fabs(Turn) > 180.0;
  const double Span = (East - West) * Rad;
  const double Bulge = Span * Span / 8.0 * Deg + 1e-9;
  Box.North = AroundPole && South + North > 0.0 ? 90.0 : std::min(90.0, North + Bulge);
  Box.South = AroundPole && South + North <= 0.0 ? -90.0 : std::max(-90.0, South - Bulge);
  const bool ToNorth = Box.North > PolarLat, ToSouth = Box.South < -PolarLat;
  if (ToNorth || ToSouth) {
    // Caps are convex: the cell lies beyond its lowest corner.
    if (ToNorth == ToSouth || (ToNorth ? South : -North) <= CapLowest) {
      Box.Wide = true;
      return true;
    }
    Box.Plane = ToNorth ? NorthPlane : SouthPlane;
    (ToNorth ? Box.South : Box.North) = ToNorth ? South : North;
    Box.U0 = Box.V0 = std::numeric_limits<double>::infinity();
    Box.U1 = Box.V1 = -Box.U0;
    for (int C = 0; C < 4; ++C) {
      double X = 0.0, Y = 0.0;
      CapPoint(FLats[Corners[C]], FLons[Corners[C]], !ToNorth, X, Y);
      Box.U0 = std::min(Box.U0, X);
      Box.U1 = std::max(Box.U1, X);
      Box.V0 = std::min(Box.V0, Y);
      Box.V1 = std::max(Box.V1, Y);
    }
  } else {
    // A quarter turn of longitude is far more than any sound grid's cell between the polar circles.
    if (East - West > 90.0) {
      Box.Wide = true;
      return true;
    }
    Box.Plane = BandPlane;
    Box.U0 = FLons[Corners[0]] + West;
    Box.U1 = FLons[Corners[0]] + East;
    Box.V0 = Box.South + 90.0;
    Box.V1 = Box.North + 90.0;
  }
  // Rounding: a position on an edge computed otherwise than the corners still falls in the box.
  const double Pad = 1e-7 * Box.Extent() + 1e-10;
  Box.U0 -= Pad;
  Box.U1 += Pad;
  Box.V0 -= Pad;
  Box.V1 += Pad;
  return true;
}

uint64_t TGRIBGrid::BucketKey(const TGroup& Group, bool Band, double U, double V) const {
  const double Shift = Band ? 0.0 : CapHalf;
  int64_t Column = static_cast<int64_t>(std::floor((U + Shift) / Group.Size));
  // Longitudes round the earth; the rest within the plane.
  Column = Band ? ((Column % Group.Columns) + Group.Columns) % Group.Columns : std::clamp<int64_t>(Column, 0, Group.Columns - 1);
  const int64_t Row = std::clamp<int64_t>(static_cast<int64_t>(std::floor((V + Shift) / Group.Size)), 0, Group.Rows - 1);
  return Group.Offset + static_cast<uint64_t>(Row * Group.Columns + Column);
}

void TGRIBGrid::BuildIndex() {
  FBucketEntries.clear();
  FWideCells.clear();
  FGroups.clear();
  if (FNi < 2 || FNj < 2 || FLats.size() != static_cast<size_t>(FNi) * static_cast<size_t>(FNj)) return;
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
  if (FCone != 0.0 || FMercator) return;
  const size_t Ni = static_cast<size_t>(FNi), Nj = static_cast<size_t>(FNj);
  const auto CellAt = [Ni](size_t K) { return K / (Ni - 1) * Ni + K % (Ni - 1); };
  const size_t Cells = (Ni - 1) * (Nj - 1);
  // The finest buckets as wide as the cells are, by the median of up to 1000 cells: most cells then
  // take one to four of them.
  std::vector<double> Extents;
  TBox Box;
  for (size_t K = 0; K < Cells; K += std::max<size_t>(1, Cells / 1000))
    if (CellBox(CellAt(K), Box) && !Box.Wide) Extents.push_back(Box.Extent());
  double Median = 360.0;
  if (!Extents.empty()) {
    std::nth_element(Extents.begin(), Extents.begin() + static_cast<std::ptrdiff_t>(Extents.size() / 2), Extents.end());
    Median = std::max(Extents[Extents.size() / 2], 1e-9);
  }
  FLevels = std::clamp(static_cast<int32_t>(std::floor(std::log2(360.0 / Median))), 0, 40);
  // Every bucket of every level and plane has a key of its own beside the cell's number.
  FCellBits = static_cast<uint32_t>(std::bit_width(Ni * Nj - 1));
  const auto MakeGroups = [&] {
    FGroups.assign(static_cast<size_t>(FLevels + 1) * 3, TGroup());
    long double Keys = 0;
    for (int32_t L = 0; L <= FLevels; ++L)
      for (int P = 0; P < 3; ++P) {
        TGroup& Group = FGroups[static_cast<size_t>(L) * 3 + static_cast<size_t>(P)];
        const int64_t Around = int64_t(1) << (FLevels - L);
        Group.Size = 360.0 / static_cast<double>(Around);
        if (P == BandPlane) {
          Group.Columns = Around;
          Group.Rows = std::max<int64_t>(1, Around / 2);
        } else {
          Group.Columns = Group.Rows = static_cast<int64_t>(std::ceil(2.0 * CapHalf / Group.Size));
        }
        Keys += static_cast<long double>(Group.Columns) * static_cast<long double>(Group.Rows);
      }
    return Keys < std::ldexp(1.0L, 64 - static_cast<int>(FCellBits));
  };
  while (!MakeGroups() && FLevels > 0) --FLevels;
  uint64_t Offset = 0;
  for (TGroup& Group : FGroups) {
    Group.Offset = Offset;
    Offset += static_cast<uint64_t>(Group.Columns * Group.Rows);
  }
  // The cell's level and its buckets there: the finest where it takes at most two each way.
  struct TPlaced {
    const TGroup* Group = nullptr;
    int64_t C0 = 0, C1 = 0, R0 = 0, R1 = 0;
  };
  const auto Place = [&](const TBox& Cell, TPlaced& At) {
    const bool Band = Cell.Plane == BandPlane;
    const double Shift = Band ? 0.0 : CapHalf, Extent = Cell.Extent();
    int32_t Level = 0;
    while (Level < FLevels && FGroups[static_cast<size_t>(Level) * 3].Size < Extent) ++Level;
    for (;; ++Level) {
      const TGroup& Group = FGroups[static_cast<size_t>(Level) * 3 + static_cast<size_t>(Cell.Plane)];
      At.Group = &Group;
      At.C0 = static_cast<int64_t>(std::floor((Cell.U0 + Shift) / Group.Size));
      At.C1 = static_cast<int64_t>(std::floor((Cell.U1 + Shift) / Group.Size));
      At.R0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor((Cell.V0 + Shift) / Group.Size)), 0, Group.Rows - 1);
      At.R1 = std::clamp<int64_t>(static_cast<int64_t>(std::floor((Cell.V1 + Shift) / Group.Size)), 0, Group.Rows - 1);
      if (!Band) {
        At.C0 = std::clamp<int64_t>(At.C0, 0, Group.Columns - 1);
        At.C1 = std::clamp<int64_t>(At.C1, 0, Group.Columns - 1);
      }
      // Round the earth once: one bucket a row at the coarsest level.
      At.C1 = std::min(At.C1, At.C0 + Group.Columns - 1);
      if (Level == FLevels || (At.C1 - At.C0 <= 1 && At.R1 - At.R0 <= 1)) break;
    }
  };
  size_t Entries = 0;
  TPlaced At;
  for (size_t K = 0; K < Cells; ++K) {
    if (!CellBox(CellAt(K), Box) || Box.Wide) continue;
    Place(Box, At);
    Entries += static_cast<size_t>((At.C1 - At.C0 + 1) * (At.R1 - At.R0 + 1));
  }
  FBucketEntries.reserve(Entries);
  FNorthReach = 90.0;
  FSouthReach = -90.0;
  for (size_t K = 0; K < Cells; ++K) {
    const size_t Cell = CellAt(K);
    if (!CellBox(Cell, Box)) continue;
    if (Box.Wide) {
      if (FWideCells.size() < MaxWideCells) FWideCells.push_back({Box.South, Box.North, static_cast<uint32_t>(Cell)});
      continue;
    }
    if (Box.Plane == NorthPlane) FNorthReach = std::min(FNorthReach, Box.South);
    if (Box.Plane == SouthPlane) FSouthReach = std::max(FSouthReach, Box.North);
    Place(Box, At);
    const int64_t Columns = At.Group->Columns;
    for (int64_t R = At.R0; R <= At.R1; ++R)
      for (int64_t C = At.C0; C <= At.C1; ++C) {
        const int64_t Column = ((C % Columns) + Columns) % Columns;
        FBucketEntries.push_back((At.Group->Offset + static_cast<uint64_t>(R * Columns + Column)) << FCellBits | Cell);
      }
  }
  std::sort(FBucketEntries.begin(), FBucketEntries.end());
  for (size_t G = 0; G < FGroups.size(); ++G) {
    const uint64_t Next = G + 1 < FGroups.size() ? FGroups[G + 1].Offset : Offset;
    FGroups[G].Begin = static_cast<size_t>(std::lower_bound(FBucketEntries.begin(), FBucketEntries.end(), FGroups[G].Offset << FCellBits) - FBucketEntries.begin());
    FGroups[G].End = static_cast<size_t>(std::lower_bound(FBucketEntries.begin(), FBucketEntries.end(), Next << FCellBits) - FBucketEntries.begin());
  }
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
// False where the projection does not reach (the pole opposite the cone's, Mercator's poles).
bool TGRIBGrid::Plane(double Lat, double Lon, double& X, double& Y) const {
  if (FMercator) {
    X = std::remainder(Lon - FMeridian, 360.0) * Rad;
    Y = std::log(std::tan(std::numbers::pi / 4 + Lat * Rad / 2));
    return std::isfinite(X) && std::isfinite(Y);
  }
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
  if (FCone != 0.0 || FMercator) return LocateOnCone(Lat, Lon, Cell);
  if (FBucketEntries.empty() && FWideCells.empty()) return false;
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
  const uint64_t Mask = (uint64_t(1) << FCellBits) - 1;
  const auto Search = [&](int Plane, double U, double V) {
    for (size_t G = static_cast<size_t>(Plane); G < FGroups.size(); G += 3) {
      const TGroup& Group = FGroups[G];
      if (Group.Begin == Group.End) continue;
      const uint64_t Key = BucketKey(Group, Plane == BandPlane, U, V);
      const auto End = FBucketEntries.begin() + static_cast<std::ptrdiff_t>(Group.End);
      for (auto It = std::lower_bound(FBucketEntries.begin() + static_cast<std::ptrdiff_t>(Group.Begin), End, Key << FCellBits);
           It != End && (*It >> FCellBits) == Key; ++It)
        if (Found(static_cast<size_t>(*It & Mask))) return true;
    }
    return false;
  };
  const auto OnCap = [&](bool South) {
    double X = 0.0, Y = 0.0;
    CapPoint(Lat, Lon, South, X, Y);
    return Search(South ? SouthPlane : NorthPlane, X, Y);
  };
  if (Lat > PolarLat) {
    if (OnCap(false)) return true;
  } else if (Lat < -PolarLat) {
    if (OnCap(true)) return true;
  } else if (Search(BandPlane, Normalised(Lon), Lat + 90.0) || (Lat >= FNorthReach && OnCap(false)) ||
             (Lat <= FSouthReach && OnCap(true))) {
    return true;
  }
  for (const TWideCell& Wide : FWideCells)
    if (Lat >= Wide.South && Lat <= Wide.North && Found(Wide.Cell)) return true;
  return false;
}

float TGRIBGrid::Sample(const float* Values, const TCell& Cell) const {
  // A missing point (land beside a sea point) drops out and the others share its weight. A weight
  // of a millionth or less is none: it is the rounding of a position on the other points (given to
  // 1e-9°, or through radians and back, on cells down to a kilometre), which is theirs alone, so
  // that at a missing point there is no value, not its neighbour's.
  constexpr double Rounding = 1e-6;
  double Sum = 0.0;
  double Weight = 0.0;
  for (size_t K = 0; K < Cell.Points.size(); ++K) {
    const double W = Cell.Weights[K];
    if (W <= Rounding) continue;
    const double Value = Values[Cell.Points[K]];
    if (std::isnan(Value)) continue;
    Sum += Value * W;
    Weight += W;
  }
  return Weight > 0.0 ? static_cast<float>(Sum / Weight) : std::numeric_limits<float>::quiet_NaN();
}
