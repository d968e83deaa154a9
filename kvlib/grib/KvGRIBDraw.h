#pragma once
// What a chart view draws of the GRIB manager's active parameters at one time: precipitation
// shading, isobars with their labels, wind barbs or arrows, current arrows and speed labels, all in
// view pixels through the viewer's own mapping (any projection). GRIBBuildLayer computes the
// shapes; GRIBPaintLayer paints them with QPainter. The field under each point is the manager's
// GetField. Any thread, while no file is added, reloaded or removed.

#include "KvGRIB.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

// Bits of the chart view's GRIB options word. Meteogram: set by the program while the meteogram
// shows; it draws nothing here.
constexpr uint32_t GRIBShow = 0x01;
constexpr uint32_t GRIBShowCurrent = 0x02;
constexpr uint32_t GRIBShowPrecipitation = 0x04;
constexpr uint32_t GRIBShowPressure = 0x08;
constexpr uint32_t GRIBShowWind = 0x10;
constexpr uint32_t GRIBShowSpeedLabels = 0x20;
constexpr uint32_t GRIBShowMeteogram = 0x40;

// The view's projection, supplied by the viewer. Positions in radians; pixels from the view's
// top-left corner, y downwards.
class IGRIBViewMapping {
public:
  virtual ~IGRIBViewMapping() = default;
  virtual bool GeoToPixel(double Lat, double Lon, QPointF& Pixel) const = 0;
  virtual bool PixelToGeo(const QPointF& Pixel, double& Lat, double& Lon) const = 0;
  virtual QSize ViewSize() const = 0;
};

struct TGRIBDrawOptions {
  uint32_t Flags = GRIBShow | GRIBShowPrecipitation | GRIBShowPressure | GRIBShowWind | GRIBShowSpeedLabels;
  int32_t IsobarInterval = 500;  // Pa; no isobars when not positive
  bool WindBarbs = true;         // else arrows
  double Spacing = 48.0;         // pixels between glyphs: wind from Spacing/2, current from Spacing
  double GlyphLength = 32.0;     // pixels: a barb's staff, the longest arrow
  double ContourStep = 6.0;      // pixels between the samples isobars are traced on
  double ShadeStep = 8.0;        // pixels between the samples of the precipitation shading
};

// A glyph: Stroke holds its lines, Fill its pennants and arrow heads.
struct TGRIBGlyph {
  QPointF Anchor;
  QPainterPath Stroke;
  QPainterPath Fill;
  uint32_t Color = 0;  // ARGB
};

struct TGRIBLabel {
  QPointF Anchor;  // centre of the text
  QString Text;
  uint32_t Color = 0;
};

struct TGRIBIsoline {
  double Level = 0.0;  // Pa
  QPainterPath Path;
  uint32_t Color = 0;
};

struct TGRIBLayer {
  // View-sized, premultiplied ARGB, transparent where dry or without data; null when not drawn.
  QImage Precipitation;
  std::vector<TGRIBIsoline> Isobars;
  std::vector<TGRIBGlyph> Wind;
  std::vector<TGRIBGlyph> Current;
  // Isobar levels in hPa and speeds in knots (whole knots for wind, one decimal for current).
  std::vector<TGRIBLabel> Labels;
};

// Nothing without GRIBShow; each kind only with its bit.
TGRIBLayer GRIBBuildLayer(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, TDateTime Time,
                          const TGRIBDrawOptions& Options);
void GRIBPaintLayer(QPainter& Painter, const TGRIBLayer& Layer);

// A wind barb at Anchor. From: unit vector on screen towards where the wind comes from; the
// staff runs Length pixels that way. Speed rounded to 5 kn: a pennant per 50, a barb per 10, a
// half barb for 5, drawn from the staff's far end inwards on the side that faces low pressure
// (right of the staff seen from Anchor in the northern hemisphere, left in the southern). Below
// 2.5 kn: a circle of 0.12·Length around Anchor.
void GRIBWindBarb(QPointF Anchor, QPointF From, double Knots, bool Southern, double Length, QPainterPath& Stroke,
                  QPainterPath& Fill);
// An arrow of Length pixels centred on Anchor, pointing along the unit vector Towards, with a
// filled head of max(4, 0.3·Length).
void GRIBArrow(QPointF Anchor, QPointF Towards, double Length, QPainterPath& Stroke, QPainterPath& Fill);
// Contour lines at Level of an Ni × Nj array (row by row, NaN = missing) by marching squares, as
// polylines in array coordinates (x = column, y = row); closed lines repeat their first point.
// A point equal to Level counts as above it.
std::vector<std::vector<QPointF>> GRIBContours(const std::vector<float>& Values, int32_t Ni, int32_t Nj, double Level);
// Shading of a precipitation rate (mm/h), premultiplied ARGB; fully transparent below 0.1 mm/h.
uint32_t GRIBPrecipitationColor(double MmPerHour);
