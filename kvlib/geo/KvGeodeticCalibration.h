#pragma once
// The calibration of a chart view (or printed page): an affine map between the view's pixels and
// the plane coordinates ("map coordinates", metres) of a geodetic reference, fitted to two or
// three pixel / map point pairs, and through the reference to WGS 84 positions. Owned by whoever
// made it (GeodeticCalibrationCreate, released with ObjectDelete); not thread-safe, cheap to clone.
//
// Pixels: X to the right, Y down, the centre of the top-left pixel at (0, 0), so a view of W x H
// pixels covers (-0.5, -0.5) to (W - 0.5, H - 0.5). Map coordinates: X east, Y north (metres of
// the reference's projection). Positions: WGS 84, radians.

#include "KvGeoRef.h"
#include "KvGeoTypes.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>

#include <cstdint>

struct TGeoPixel {
  double X = 0;
  double Y = 0;

  bool operator==(const TGeoPixel&) const = default;
};

// The largest view or page side a calibration takes, in pixels: far beyond any screen or printed
// page at printer resolution, so that a corrupt size is refused rather than used.
constexpr int32_t GeoCalibrationMaxSize = 1000000;
// The farthest a calibration's map point may lie from the map's origin, in metres: 25 times
// around the Earth, beyond the corners of any view of it.
constexpr double GeoCalibrationMaxCoord = 1e9;

class IGeodeticCalibration : public IKvObject {
 public:
  // 0 while uncalibrated, else the number of points it was fitted to (2 or 3).
  virtual int32_t GetPointCount() const = 0;
  // The fitted points in the order given; all (0, 0) while uncalibrated. A calibration from two
  // points reports as third point the corner of the right angle over P1 -> P2 (P1 plus P1 -> P2
  // turned a quarter clockwise on the screen) with its map point, so that callers that always
  // take three points get a consistent triple.
  virtual void GetPixelPoints(TGeoPixel& P1, TGeoPixel& P2, TGeoPixel& P3) const = 0;
  virtual void GetCoordPoints(TGeoMapPoint& M1, TGeoMapPoint& M2, TGeoMapPoint& M3) const = 0;
  // The size of the view the calibration was made for; 0 while uncalibrated.
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Borrowed, owned by the calibration; nullptr while uncalibrated.
  virtual const IGeodeticRef* GetGeoReference() const = 0;
  // The view's top-left and bottom-right corners in pixels: (-0.5, -0.5) and (W - 0.5, H - 0.5).
  virtual TGeoPixel GetAreaCornerA() const = 0;
  virtual TGeoPixel GetAreaCornerB() const = 0;

  // Three pairs give the general affine map (scales, rotation and shear); the pixel points must
  // not lie on one line and the map points neither. Map points may lie outside the reference's
  // domain (the corners of a view that shows the whole globe), but within GeoCalibrationMaxCoord. Ref is copied (it may
  // be this calibration's own reference). On failure (false, Error set) the calibration keeps what it was.
  virtual bool SetFrom3Points(const TGeoPixel& P1, const TGeoPixel& P2, const TGeoPixel& P3, const TGeoMapPoint& M1,
                              const TGeoMapPoint& M2, const TGeoMapPoint& M3, int32_t Width, int32_t Height,
                              const IGeodeticRef& Ref, IKvError*& Error) = 0;
  // Two pairs give a map of equal scale in both directions with a rotation (pixel Y down is map
  // Y south); the points of each pair must differ.
  virtual bool SetFrom2Points(const TGeoPixel& P1, const TGeoPixel& P2, const TGeoMapPoint& M1, const TGeoMapPoint& M2,
                              int32_t Width, int32_t Height, const IGeodeticRef& Ref, IKvError*& Error) = 0;

  // Conversions; false (output untouched) while uncalibrated, for non-finite input, or (for
  // positions) outside the reference's domain.
  virtual bool PixelToCoord(const TGeoPixel& Pixel, TGeoMapPoint& Coord) const = 0;
  virtual bool CoordToPixel(const TGeoMapPoint& Coord, TGeoPixel& Pixel) const = 0;
  virtual bool PixelToGeo(const TGeoPixel& Pixel, TGeoPoint& Pos) const = 0;
  virtual bool GeoToPixel(const TGeoPoint& Pos, TGeoPixel& Pixel) const = 0;

  // A new, equal calibration that the caller releases.
  virtual IGeodeticCalibration* Clone() const = 0;
};

// A new, uncalibrated calibration.
IGeodeticCalibration* GeodeticCalibrationCreate();
