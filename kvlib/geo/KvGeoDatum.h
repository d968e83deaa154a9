#pragma once
// Ellipsoids, geodetic datums, the engine's datum table, and the conversion of positions between
// datums (on PROJ). Every position inside the engine is WGS 84; a datum says how coordinates
// given in it relate to WGS 84. All values are immutable; the table and the globals live for the
// whole program and may be read from any thread.

#include "KvGeoTypes.h"

#include <kvlib/base/KvError.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TGeoEllipsoid {
  std::string Code;  // the table's code ("WE", "IN" ...); "" for one made from numbers
  std::string Name;
  double A = 0;     // semi-major axis, metres
  double FInv = 0;  // inverse flattening; 0 for a sphere
};

// Named: a datum of the table, known by its code. Shift: coordinates that differ from WGS 84 by a
// fixed latitude and longitude offset (charts that give "the shift to WGS 84"). Params: a datum
// given by its ellipsoid and seven Helmert parameters.
enum class TGeoDatumKind : int32_t { Named = 0, Shift = 1, Params = 2 };

// The Helmert parameters take a datum's geocentric coordinates to WGS 84 in the position-vector
// convention (that of PROJ's +towgs84 and EPSG method 9606):
//   X(WGS 84) = T + (1 + Scale·10^-6) · R(RX, RY, RZ) · X(datum)
// with T = (DX, DY, DZ) in metres and the small rotations in arc seconds.
struct TGeodeticDatum {
  TGeoDatumKind Kind = TGeoDatumKind::Named;
  std::string Code;  // "" unless Named
  std::string Name;  // "" for Shift and Params datums
  TGeoEllipsoid Ellipsoid;
  double DX = 0, DY = 0, DZ = 0;
  double RX = 0, RY = 0, RZ = 0;
  double Scale = 0;
  // Shift only: WGS 84 latitude = latitude + ShiftLat, likewise longitude; radians.
  double ShiftLat = 0, ShiftLon = 0;

  // True for a datum that has to be stored by its parameters because it has no code.
  bool HasOwnParameters() const { return Kind == TGeoDatumKind::Params; }
};

// Kinds of entries in the table, as the datum lists ask for them.
constexpr int32_t GeoTableKindEllipsoid = 1;
constexpr int32_t GeoTableKindDatum = 3;

// The ellipsoids and named datums the engine knows. Codes are the three-letter datum and
// two-letter ellipsoid abbreviations of NIMA TR8350.2 where it has them; the Helmert parameters
// are EPSG's (each entry names its EPSG transformation in the source).
class TGeoDatumTable {
 public:
  TGeoDatumTable(std::vector<TGeoEllipsoid> Ellipsoids, std::vector<TGeodeticDatum> Datums);

  std::span<const TGeoEllipsoid> Ellipsoids() const { return FEllipsoids; }
  std::span<const TGeodeticDatum> Datums() const { return FDatums; }
  // By code, ignoring case; nullptr for an unknown code.
  const TGeodeticDatum* FindDatum(std::string_view Code) const;
  const TGeoEllipsoid* FindEllipsoid(std::string_view Code) const;
  // Entries of a kind (GeoTableKindEllipsoid, GeoTableKindDatum) in table order; other kinds
  // have none. GetName is "" for an index out of range.
  int32_t GetCount(int32_t Kind) const;
  std::string_view GetName(int32_t Kind, int32_t Index) const;

 private:
  std::vector<TGeoEllipsoid> FEllipsoids;
  std::vector<TGeodeticDatum> FDatums;
};

struct TGeodeticGlobals {
  const TGeoDatumTable& DatumTable;
  const TGeoEllipsoid& WGS84Ellipsoid;
  // The datum of the engine's positions and of the user's display unless chosen otherwise.
  const TGeodeticDatum& DefaultDatum;
  // The datum the user interface draws in: WGS 84, like every position it is given.
  const TGeodeticDatum& AltDatum;
};

// Built on first use; lives for the whole program.
const TGeodeticGlobals& GeodeticsGetGlobals();

// An Earth ellipsoid from its semi-major axis (6 300 000 to 6 500 000 m) and inverse flattening
// (0 for a sphere, else 100 to 1000). nullopt and Error for values out of these ranges, which no
// real ellipsoid leaves, so that a corrupt setting is refused rather than used.
std::optional<TGeoEllipsoid> GeodeticEllipsoidCreate(double A, double FInv, IKvError*& Error);
// A datum of kind Params. Translations must stay within ±10 km, rotations within ±1000" and the
// scale within ±1000 ppm, far beyond any real datum, for the same reason.
std::optional<TGeodeticDatum> GeodeticDatumCreate(const TGeoEllipsoid& Ellipsoid, double DX, double DY, double DZ,
                                                  double RX, double RY, double RZ, double Scale, IKvError*& Error);
// A datum of kind Shift (offsets in radians, each within ±1°).
std::optional<TGeodeticDatum> GeodeticDatumCreateShift(double ShiftLat, double ShiftLon, IKvError*& Error);

// Pos, given in From, expressed in To. Heights are taken as 0 in both: a height error h moves a
// position by about h / 6400 km of the shift, a millimetre for 50 m and a shift of 150 m, so a
// conversion there and back returns within about a millimetre. False with Error (Result
// untouched) for an invalid position or a datum PROJ cannot use.
bool GeodeticDatumTransform2(const TGeoPoint& Pos, const TGeodeticDatum& From, const TGeodeticDatum& To,
                             TGeoPoint& Result, IKvError*& Error);
