#pragma once
// Geodetic references: a map projection on a datum, turning WGS 84 positions into plane
// coordinates in metres and back, or a local horizontal frame around a position. A reference is
// immutable after creation and may be used from any thread. Factories return a new object that
// the caller releases with ObjectDelete (TKvPtr); nullptr and Error for parameters the projection
// cannot take. Angles are radians; the map origin (0, 0) lies at (Lat0 or Lat1, Long0) except for
// RD, whose grid is the Dutch national one.

#include "KvGeoDatum.h"
#include "KvGeoTypes.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>

#include <cstdint>

// The numbers are the projection codes stored with a chart view's calibration.
enum class TGeoRefKind : int32_t {
  EquidistantCylindrical = 0,
  Mercator = 1,
  TransverseMercator = 2,
  RD = 3,
  LambertConformalConic = 4,
  Orthographic = 5,
  ObliqueStereographic = 6,
  PolarStereographic = 7,
  Horizontal = 8,  // a local frame, never stored with a calibration
};

// The parameters a reference was made with; those its kind does not take are 0 (K0: 1).
struct TGeoRefParams {
  double K0 = 1;
  double Lat0 = 0;
  double Lat1 = 0;
  double Lat2 = 0;
  double Long0 = 0;
};

class IGeodeticRef : public IKvObject {
 public:
  virtual TGeoRefKind GetKind() const = 0;
  virtual const TGeoRefParams& GetParams() const = 0;
  // The datum the projection works in; nullptr for RD (whose datum, Amersfoort, belongs to the
  // grid) and the WGS 84 datum for a horizontal frame.
  virtual const TGeodeticDatum* GetDatum() const = 0;

  // A WGS 84 position on the map and back. False, the output untouched, outside the projection's
  // domain (the far side of the globe in the orthographic projection, the poles in Mercator) or
  // for non-finite input.
  virtual bool GeoToMap(const TGeoPoint& Pos, TGeoMapPoint& Point) const = 0;
  virtual bool MapToGeo(const TGeoMapPoint& Point, TGeoPoint& Pos) const = 0;
  // The same for a position given in the reference's own datum (no datum conversion).
  virtual bool DatumToMap(const TGeoPoint& Pos, TGeoMapPoint& Point) const = 0;
  virtual bool MapToDatum(const TGeoMapPoint& Point, TGeoPoint& Pos) const = 0;

  // A new, equal reference (cheap: both share the immutable definition).
  virtual IGeodeticRef* Clone() const = 0;
};

// Plate carrée on the ellipsoid (EPSG method 1028): true scale along the parallel Lat1
// (|Lat1| < 90°) and every meridian; Y is the meridian distance from the equator.
IGeodeticRef* GeodeticRefInitEquidistantCylindrical(double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                    IKvError*& Error);
// Mercator with true scale along the equator; Y from the equator.
IGeodeticRef* GeodeticRefInitMercator(double Long0, const TGeodeticDatum& Datum, IKvError*& Error);
// Scale K0 along the central meridian Long0; Y from latitude Lat0.
IGeodeticRef* GeodeticRefInitTransverseMercator(double K0, double Lat0, double Long0, const TGeodeticDatum& Datum,
                                                IKvError*& Error);
// The Dutch national grid (Amersfoort / RD New, EPSG 28992): the oblique stereographic projection
// on the Bessel ellipsoid, X from 155 000 m and Y from 463 000 m at Amersfoort, with the datum
// conversion of EPSG transformation 4833 (about 1 m).
IGeodeticRef* GeodeticRefInitRD(IKvError*& Error);
// Standard parallels Lat1 and Lat2 (equal for the one-parallel form), origin at (Lat0, Long0).
// The parallels may not lie symmetric about the equator.
IGeodeticRef* GeodeticRefInitLambertConformalConic(double Lat1, double Lat2, double Lat0, double Long0,
                                                   const TGeodeticDatum& Datum, IKvError*& Error);
// Seen from infinitely far above (Lat1, Long0) (EPSG method 9840).
IGeodeticRef* GeodeticRefInitOrthographic(double Lat1, double Long0, const TGeodeticDatum& Datum, IKvError*& Error);
// Centred on (Lat1, Long0) with scale K0 there (EPSG method 9809).
IGeodeticRef* GeodeticRefInitObliqueStereographic(double K0, double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                  IKvError*& Error);
// Centred on the pole of Lat1's hemisphere, Long0 pointing down the map (north pole) or up
// (south pole). Lat1 = ±90°: scale K0 at the pole (EPSG 9810, variant A); any other Lat1 (not 0):
// scale K0 along the parallel Lat1 (K0 = 1 is EPSG 9829, variant B).
IGeodeticRef* GeodeticRefInitPolarStereographic(double K0, double Lat1, double Long0, const TGeodeticDatum& Datum,
                                                IKvError*& Error);

// A local horizontal frame touching the WGS 84 ellipsoid at Origin (height 0). Its map point is
// (X east, Y north) on the tangent plane.
IGeodeticRef* GeodeticRefInitHorizontal(const TGeoPoint& Origin, IKvError*& Error);
// A WGS 84 position with its height above the ellipsoid (metres) in the horizontal frame Ref:
// north, east and up. False for a Ref of another kind or invalid input.
bool GeoWGS84ToHor3(const IGeodeticRef& Ref, const TGeoPoint& Pos, double Height, TGeoHorPoint& Hor);
// The inverse; Height (when not nullptr) receives the height above the ellipsoid.
bool HorToGeoWGS84(const IGeodeticRef& Ref, const TGeoHorPoint& Hor, TGeoPoint& Pos, double* Height = nullptr);
