/*
 * Builds a drawable layer of GRIB fields over a map view, then paints it. GRIBBuildLayer samples
 * the manager's fields at view pixels through the mapping. Precipitation is sampled on a coarse
 * lattice and filled in per pixel into a shaded image. Pressure is sampled on a lattice and traced
 * into isobar paths by GRIBContours. Wind and current become glyphs on a spaced grid.
 * GRIBPaintLayer draws what the layer holds, in order: image, isobars, glyphs, then labels.
 */
#include "KvGRIBDraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace {

// 1 m/s is 3600 m/h and a knot is 1852 m/h, so 1 m/s is about 1.944 kn.
constexpr double KnotsPerMetrePerSecond = 3600.0 / 1852.0;
// Marks a lattice point or pixel without a value; comparisons with it are false, which the !(x >=
// …) tests below rely on to turn it away.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Isobars of more levels than this in one view are noise, not information.
constexpr int MaxIsobarLevels = 1000;

// Linear interpolation that leaves out an end of zero weight, so that a missing neighbour does not
// blank a sample that lies exactly on a good one.
double Lerp(double A, double B, double T) {
  // With T at 0 only A is returned, even when B is NaN; the mix below would give NaN as soon as
  // either end is NaN.
  if (T <= 0.0) return A;
  if (T >= 1.0) return B;
  return A + (B - A) * T;
}

// A zero or NaN length gives a null point, which callers test with isNull to skip the sample.
QPointF Unit(QPointF Vector) {
  const double Length = std::hypot(Vector.x(), Vector.y());
  return Length > 0 ? Vector / Length : QPointF();
}

// The right-hand normal on a y-down screen: (1, 0) gives (0, 1).
QPointF RightOf(QPointF Vector) { return {-Vector.y(), Vector.x()}; }

// A regular lattice of view pixels Step apart, covering the whole view.
struct TLattice {
  // Ceil plus one puts the last lattice line at or beyond the view's edge, so any nonempty view
  // has at least 2 columns and 2 rows. Example: width 100, step 8: ceil(12.5) + 1 = 14 columns at
  // 0, 8, …, 104.
  TLattice(QSize View, double LatticeStep)
      : Step(LatticeStep),
        Ni(static_cast<int32_t>(std::ceil(View.width() / LatticeStep)) + 1),
        Nj(static_cast<int32_t>(std::ceil(View.height() / LatticeStep)) + 1) {}
  // Takes fractional lattice coordinates too, as contour crossings are.
  QPointF Pixel(double X, double Y) const { return {X * Step, Y * Step}; }
  double Step;
  int32_t Ni;
  int32_t Nj;
};

// The best field of Kind at a view pixel and its value there.
struct TSample {
  const IGRIBParameter* Field = nullptr;
  TGRIBValue Value;
  double Lat = 0.0;
  double Lon = 0.0;
};

// False when the pixel is off the map, no field of Kind covers the point, or that field has no
// value at Time; Lat and Lon are filled in any case once the pixel maps.
bool SampleAt(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, int32_t Kind, QPointF Pixel,
              TDateTime Time, TSample& Sample) {
  if (!Mapping.PixelToGeo(Pixel, Sample.Lat, Sample.Lon)) return false;
  Sample.Field = Manager.GetField(Kind, Sample.Lat, Sample.Lon);
  return Sample.Field && Sample.Field->GetValue(Sample.Value, Sample.Lat, Sample.Lon, Time, GRIBValueInterpolate);
}

// The direction on screen of a vector value (X north, Y east) at a position, from the mapping's
// own north and east there, so that any projection and rotation of the view is followed.
bool ScreenDirection(const IGRIBViewMapping& Mapping, const TSample& Sample, QPointF& Direction) {
  constexpr double Step = 1e-5;  // radians, about 60 m
  // Lat is in radians; near the north pole the probe steps south instead, and the sign below turns
  // that probe's direction back to north.
  const double LatStep = Sample.Lat + Step > std::numbers::pi / 2 ? -Step : Step;
  QPointF Origin, North, East;
  // Any of the three points that cannot be projected drops the glyph.
  if (!Mapping.GeoToPixel(Sample.Lat, Sample.Lon, Origin) || !Mapping.GeoToPixel(Sample.Lat + LatStep, Sample.Lon, North) ||
      !Mapping.GeoToPixel(Sample.Lat, Sample.Lon + Step, East))
    return false;
  const QPointF NorthUnit = Unit(North - Origin) * (LatStep > 0 ? 1.0 : -1.0);
  const QPointF EastUnit = Unit(East - Origin);
  // Only direction is kept: speed enters later through GRIBVectorSpeed. Example: X 0, Y 5 gives
  // the screen direction of east; a zero vector gives a null point and false.
  Direction = Unit(NorthUnit * Sample.Value.X + EastUnit * Sample.Value.Y);
  return !Direction.isNull();
}

// Precipitation rate in mm/h at a view pixel, NaN when there is none.
double RateAt(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, QPointF Pixel, TDateTime Time) {
  TSample Sample;
  double Rate = NaN;
  // A false from GRIBPrecipitationRate turns the result back to NaN, whatever it wrote into Rate.
  if (SampleAt(Manager, Mapping, GRIBKindPrecipitation, Pixel, Time, Sample) &&
      !GRIBPrecipitationRate(Sample.Value.X, Sample.Field->GetPeriodSeconds(), Rate))
    Rate = NaN;
  return Rate;
}

// Values of Kind on a lattice: precipitation as a rate (mm/h), pressure in Pa; NaN where none.
// Also the colour of the field found at the first point that has one.
std::vector<float> SampleLattice(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, int32_t Kind,
                                 TDateTime Time, const TLattice& Lattice, uint32_t* Color) {
  // Row-major, index J × Ni + I, all NaN at first so points without a sample stay empty.
  std::vector<float> Values(static_cast<size_t>(Lattice.Ni) * static_cast<size_t>(Lattice.Nj), static_cast<float>(NaN));
  for (int32_t J = 0; J < Lattice.Nj; ++J)
    for (int32_t I = 0; I < Lattice.Ni; ++I) {
      TSample Sample;
      if (!SampleAt(Manager, Mapping, Kind, Lattice.Pixel(I, J), Time, Sample)) continue;
      double Value = Sample.Value.X;
      // Precipitation is turned into a rate in place; pressure is kept as given.
      if (Kind == GRIBKindPrecipitation && !GRIBPrecipitationRate(Value, Sample.Field->GetPeriodSeconds(), Value))
        continue;
      Values[static_cast<size_t>(J) * static_cast<size_t>(Lattice.Ni) + static_cast<size_t>(I)] = static_cast<float>(Value);
      // The pointer is cleared after the first value found, so later fields cannot overwrite the
      // colour, and the caller's own value stays when no point has one.
      if (Color) {
        *Color = Sample.Field->GetColor();
        Color = nullptr;
      }
    }
  return Values;
}

// GRIBPrecipitationColor in steps of 0.01 mm/h up to its last stop, for the millions of pixels of
// a view.
uint32_t ShadeColor(double MmPerHour) {
  static const std::vector<uint32_t> Table = [] {
    std::vector<uint32_t> Colors(1001);
    for (size_t I = 0; I < Colors.size(); ++I) Colors[I] = GRIBPrecipitationColor(static_cast<double>(I) / 100.0);
    return Colors;
  }();
  // Negative and NaN rates are transparent.
  if (!(MmPerHour >= 0.0)) return 0;
  // Rounds to the nearest 0.01 mm/h: 2.345 gives lround(234.5) = 235, the entry for 2.35. Rates
  // above 10 take the last entry, the colour GRIBPrecipitationColor gives at and beyond its last
  // stop.
  return Table[std::min(Table.size() - 1, static_cast<size_t>(std::lround(MmPerHour * 100.0)))];
}

QImage ShadePrecipitation(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, TDateTime Time,
                          const TGRIBDrawOptions& Options) {
  const QSize View = Mapping.ViewSize();
  QImage Image(View, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  // A step below one pixel is raised to one.
  const TLattice Lattice(View, std::max(1.0, Options.ShadeStep));
  const std::vector<float> Rates = SampleLattice(Manager, Mapping, GRIBKindPrecipitation, Time, Lattice, nullptr);
  // Every row uses the same lattice columns and weights.
  std::vector<int32_t> Columns(static_cast<size_t>(View.width()));
  std::vector<double> Weights(Columns.size());
  for (int X = 0; X < View.width(); ++X) {
    const double Gx = X / Lattice.Step;
    // Gx is below ceil(width / step) = Ni − 1, so the column is at most Ni − 2 and I + 1 exists.
    // Example: width 100, step 8, X 99: Gx 12.375, column 12, weight 0.375.
    Columns[static_cast<size_t>(X)] = std::min(static_cast<int32_t>(Gx), Lattice.Ni - 2);
    Weights[static_cast<size_t>(X)] = Gx - Columns[static_cast<size_t>(X)];
  }
  for (int Y = 0; Y < View.height(); ++Y) {
    // Each pixel is one QRgb; ShadeColor's values are premultiplied, matching the image format.
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    const double Gy = Y / Lattice.Step;
    const int32_t J0 = std::min(static_cast<int32_t>(Gy), Lattice.Nj - 2);
    const double Fy = Gy - J0;
    const float* Upper = Rates.data() + static_cast<size_t>(J0) * static_cast<size_t>(Lattice.Ni);
    const float* Lower = Upper + Lattice.Ni;
    for (size_t X = 0; X < Columns.size(); ++X) {
      const int32_t I = Columns[X];
      const double Fx = Weights[X];
      // Bilinear mix of the cell's four corners; any NaN corner with nonzero weight makes the
      // result NaN.
      double Value = Lerp(Lerp(Upper[I], Upper[I + 1], Fx), Lerp(Lower[I], Lower[I + 1], Fx), Fy);
      // At the edge of the data the lattice has holes: ask for the pixel itself there.
      if (std::isnan(Value) && !(std::isnan(Upper[I]) && std::isnan(Upper[I + 1]) && std::isnan(Lower[I]) &&
                                 std::isnan(Lower[I + 1])))
        Value = RateAt(Manager, Mapping, QPointF(static_cast<double>(X), Y), Time);
      // Pixels still NaN keep the transparent fill. A cell whose four corners are all NaN is not
      // sampled pixel by pixel, which keeps the cost down where there is no data.
      if (!std::isnan(Value)) Line[X] = ShadeColor(Value);
    }
  }
  return Image;
}

// Six significant digits: 101325 Pa gives "1013.25".
QString HectopascalText(double Pascal) { return QString::number(Pascal / 100.0, 'g', 6); }

void TraceIsobars(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, TDateTime Time,
                  const TGRIBDrawOptions& Options, TGRIBLayer& Layer) {
  const TLattice Lattice(Mapping.ViewSize(), std::max(1.0, Options.ContourStep));
  uint32_t Color = 0xFF000000u;
  const std::vector<float> Pressure = SampleLattice(Manager, Mapping, GRIBKindPressure, Time, Lattice, &Color);
  double Low = std::numeric_limits<double>::infinity();
  double High = -Low;
  for (float Value : Pressure)
    if (!std::isnan(Value)) {
      Low = std::min(Low, static_cast<double>(Value));
      High = std::max(High, static_cast<double>(Value));
    }
  // Only when every lattice point is NaN.
  if (Low > High) return;
  const double Interval = Options.IsobarInterval;
  // The lowest multiple of Interval at or above Low. Example: Low 99870 Pa, Interval 400:
  // ceil(249.675) = 250, so the first level is 100000 Pa.
  const double First = std::ceil(Low / Interval) * Interval;
  // Also stops a tiny interval from tracing thousands of levels across the lattice.
  if ((High - First) / Interval > MaxIsobarLevels) return;
  for (double Level = First; Level <= High; Level += Interval) {
    for (const auto& Line : GRIBContours(Pressure, Lattice.Ni, Lattice.Nj, Level)) {
      // Lines of a single point cannot form a path.
      if (Line.size() < 2) continue;
      TGRIBIsoline Isoline;
      Isoline.Level = Level;
      Isoline.Color = Color;
      Isoline.Path.moveTo(Lattice.Pixel(Line[0].x(), Line[0].y()));
      for (size_t I = 1; I < Line.size(); ++I) Isoline.Path.lineTo(Lattice.Pixel(Line[I].x(), Line[I].y()));
      // One label per line, at its middle vertex, in lattice coordinates turned into pixels.
      const QPointF Middle = Line[Line.size() / 2];
      Layer.Labels.push_back({Lattice.Pixel(Middle.x(), Middle.y()), HectopascalText(Level), Color});
      Layer.Isobars.push_back(std::move(Isoline));
    }
  }
}

QString SpeedText(int32_t Kind, double Knots) {
  // Wind in whole knots, current to a tenth: 1.26 kn gives "1.3".
  return Kind == GRIBKindWind ? QString::number(std::lround(Knots)) : QString::number(Knots, 'f', 1);
}

void PlaceGlyphs(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, TDateTime Time, int32_t Kind,
                 const TGRIBDrawOptions& Options, TGRIBLayer& Layer) {
  const QSize View = Mapping.ViewSize();
  const double Spacing = std::max(4.0, Options.Spacing);
  auto& Glyphs = Kind == GRIBKindWind ? Layer.Wind : Layer.Current;
  // Arrows grow with the speed up to the full length: wind at 30 kn, current at 3 kn.
  const double FullSpeed = Kind == GRIBKindWind ? 30.0 : 3.0;
  // Currents sit between the wind glyphs, so that both can be read at once.
  const double First = Kind == GRIBKindWind ? Spacing / 2 : Spacing;
  // Example: Spacing 40 puts wind at 20, 60, 100 … and currents at 40, 80, 120 … on both axes.
  for (double Y = First; Y < View.height(); Y += Spacing)
    for (double X = First; X < View.width(); X += Spacing) {
      TSample Sample;
      QPointF Direction;
      if (!SampleAt(Manager, Mapping, Kind, {X, Y}, Time, Sample) || !ScreenDirection(Mapping, Sample, Direction)) continue;
      const double Knots = GRIBVectorSpeed(Sample.Value) * KnotsPerMetrePerSecond;
      TGRIBGlyph Glyph;
      Glyph.Anchor = {X, Y};
      Glyph.Color = Sample.Field->GetColor();
      if (Kind == GRIBKindWind && Options.WindBarbs) {
        // Direction points where the flow goes, so its negation sets the staff towards where the
        // wind comes from; a negative latitude puts the feathers on the other side.
        GRIBWindBarb(Glyph.Anchor, -Direction, Knots, Sample.Lat < 0, Options.GlyphLength, Glyph.Stroke, Glyph.Fill);
      } else {
        // A quarter of the length at rest, growing linearly to full length at FullSpeed. Example:
        // wind at 15 kn gives 0.25 + 0.75 × 0.5 = 0.625 of GlyphLength.
        const double Length = Options.GlyphLength * std::min(1.0, 0.25 + 0.75 * Knots / FullSpeed);
        GRIBArrow(Glyph.Anchor, Direction, Length, Glyph.Stroke, Glyph.Fill);
      }
      if (Options.Flags & GRIBShowSpeedLabels)
        Layer.Labels.push_back({Glyph.Anchor + QPointF(0, Options.GlyphLength / 2 + 6), SpeedText(Kind, Knots), Glyph.Color});
      Glyphs.push_back(std::move(Glyph));
    }
}

}  // namespace

TGRIBLayer GRIBBuildLayer(const IGRIBManager& Manager, const IGRIBViewMapping& Mapping, TDateTime Time,
                          const TGRIBDrawOptions& Options) {
  TGRIBLayer Layer;
  // GRIBShow turns everything off; an empty view gives an empty layer too.
  if (!(Options.Flags & GRIBShow) || Mapping.ViewSize().isEmpty()) return Layer;
  // Each part is built only when its flag is set and the manager holds fields of that kind; wind
  // labels come before current labels.
  if ((Options.Flags & GRIBShowPrecipitation) && Manager.GetKindCount(GRIBKindPrecipitation) > 0)
    Layer.Precipitation = ShadePrecipitation(Manager, Mapping, Time, Options);
  // A zero or negative interval would stop the level loop from advancing, so isobars need it
  // positive.
  if ((Options.Flags & GRIBShowPressure) && Options.IsobarInterval > 0 && Manager.GetKindCount(GRIBKindPressure) > 0)
    TraceIsobars(Manager, Mapping, Time, Options, Layer);
  if ((Options.Flags & GRIBShowWind) && Manager.GetKindCount(GRIBKindWind) > 0)
    PlaceGlyphs(Manager, Mapping, Time, GRIBKindWind, Options, Layer);
  if ((Options.Flags & GRIBShowCurrent) && Manager.GetKindCount(GRIBKindCurrent) > 0)
    PlaceGlyphs(Manager, Mapping, Time, GRIBKindCurrent, Options, Layer);
  return Layer;
}

void GRIBPaintLayer(QPainter& Painter, const TGRIBLayer& Layer) {
  // Save and restore leave the painter's pen, brush and hints as the caller had them.
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  if (!Layer.Precipitation.isNull()) Painter.drawImage(QPointF(0, 0), Layer.Precipitation);
  Painter.setBrush(Qt::NoBrush);
  for (const auto& Isoline : Layer.Isobars) {
    Painter.setPen(QPen(QColor::fromRgba(Isoline.Color), 1.2));
    Painter.drawPath(Isoline.Path);
  }
  // Wind glyphs first, then currents, so currents lie on top.
  for (const auto* Glyphs : {&Layer.Wind, &Layer.Current})
    for (const auto& Glyph : *Glyphs) {
      const QColor Color = QColor::fromRgba(Glyph.Color);
      Painter.setPen(QPen(Color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      Painter.setBrush(Qt::NoBrush);
      Painter.drawPath(Glyph.Stroke);
      Painter.setBrush(Color);
      // Pennants and arrowheads are solid in the glyph's colour; staffs and barbs are pen lines
      // only.
      Painter.drawPath(Glyph.Fill);
    }
  const QFontMetricsF Metrics(Painter.font());
  for (const auto& Label : Layer.Labels) {
    Painter.setPen(QColor::fromRgba(Label.Color));
    QRectF Box = Metrics.boundingRect(Label.Text);
    // Text is centred on the anchor.
    Box.moveCenter(Label.Anchor);
    Painter.drawText(Box, Qt::AlignCenter, Label.Text);
  }
  Painter.restore();
}

// Knots round to the nearest 5: 67 kn gives 13 fives, drawn as 1 pennant (50), (13 % 10) / 2 = 1
// barb (10) and a half barb (5), 65 kn in all.
void GRIBWindBarb(QPointF Anchor, QPointF From, double Knots, bool Southern, double Length, QPainterPath& Stroke,
                  QPainterPath& Fill) {
  const QPointF Staff = Unit(From);
  const long Fives = std::isfinite(Knots) ? std::lround(std::max(0.0, Knots) / 5.0) : 0;
  // Under 2.5 kn, or with no direction, a calm circle is drawn instead.
  if (Fives == 0 || Staff.isNull()) {
    const double Radius = 0.12 * Length;
    Stroke.addEllipse(Anchor, Radius, Radius);
    return;
  }
  // Feathers go right of the staff in the north and left in the south.
  const QPointF Side = Southern ? -RightOf(Staff) : RightOf(Staff);
  const double Feather = 0.45 * Length;
  const double Gap = 0.12 * Length;
  const double PennantWidth = 1.6 * Gap;
  // Feathers lean towards the staff's far end.
  const QPointF FeatherTip = Side * Feather + Staff * (0.3 * Feather);
  Stroke.moveTo(Anchor);
  Stroke.lineTo(Anchor + Staff * Length);
  // Features are laid from the staff's far end towards the anchor.
  double Position = Length;
  const long Pennants = Fives / 10;
  const long Barbs = (Fives % 10) / 2;
  const bool Half = Fives % 2 == 1;
  for (long I = 0; I < Pennants; ++I) {
    const QPointF Outer = Anchor + Staff * Position;
    Fill.moveTo(Outer);
    Fill.lineTo(Outer + Side * Feather);
    // Each pennant's base takes PennantWidth along the staff; the next feature starts Gap / 2
    // further in.
    Fill.lineTo(Anchor + Staff * (Position - PennantWidth));
    Fill.closeSubpath();
    Position -= PennantWidth + Gap / 2;
  }
  for (long I = 0; I < Barbs; ++I) {
    const QPointF Base = Anchor + Staff * Position;
    Stroke.moveTo(Base);
    Stroke.lineTo(Base + FeatherTip);
    Position -= Gap;
  }
  if (Half) {
    // A lone half barb keeps off the end, so that it is not read as a full one.
    if (Pennants == 0 && Barbs == 0) Position -= Gap;
    // A half barb is half as long as a full one.
    const QPointF Base = Anchor + Staff * Position;
    Stroke.moveTo(Base);
    Stroke.lineTo(Base + FeatherTip / 2);
  }
}

// The arrow is centred on Anchor, tail at −Length / 2 and tip at +Length / 2; the head is 30% of
// the length but at least 4 px. A null direction or a length not above zero draws nothing.
void GRIBArrow(QPointF Anchor, QPointF Towards, double Length, QPainterPath& Stroke, QPainterPath& Fill) {
  const QPointF Along = Unit(Towards);
  if (Along.isNull() || !(Length > 0)) return;
  const double Head = std::max(4.0, 0.3 * Length);
  const QPointF Tip = Anchor + Along * (Length / 2);
  const QPointF HeadBase = Tip - Along * Head;
  const QPointF Across = RightOf(Along) * (Head / 2);
  Stroke.moveTo(Anchor - Along * (Length / 2));
  Stroke.lineTo(HeadBase);
  Fill.moveTo(Tip);
  Fill.lineTo(HeadBase + Across);
  Fill.lineTo(HeadBase - Across);
  Fill.closeSubpath();
}

// Marching squares on a row-major lattice, returning polylines in lattice coordinates. Cells with
// any NaN corner are skipped, so lines end at holes in the data. The result is empty when the
// lattice is smaller than 2 × 2 or Values is too short.
std::vector<std::vector<QPointF>> GRIBContours(const std::vector<float>& Values, int32_t Ni, int32_t Nj, double Level) {
  std::vector<std::vector<QPointF>> Lines;
  if (Ni < 2 || Nj < 2 || Values.size() < static_cast<size_t>(Ni) * static_cast<size_t>(Nj)) return Lines;
  const auto At = [&](int32_t I, int32_t J) {
    return static_cast<double>(Values[static_cast<size_t>(J) * static_cast<size_t>(Ni) + static_cast<size_t>(I)]);
  };
  // Every crossing lies on one lattice edge: horizontal edges from (i, j) to (i + 1, j), vertical
  // ones from (i, j) to (i, j + 1); two segments meet exactly where they share an edge.
  const auto EdgeKey = [&](int32_t I, int32_t J, bool Vertical) {
    // Two keys per point. Example: Ni 10, vertical edge at (3, 2): (2 × 10 + 3) × 2 + 1 = 47.
    return (static_cast<int64_t>(J) * Ni + I) * 2 + (Vertical ? 1 : 0);
  };
  const auto Crossing = [&](int64_t Key) {
    const bool Vertical = Key % 2 == 1;
    const int32_t Cell = static_cast<int32_t>(Key / 2);
    const int32_t I = Cell % Ni;
    const int32_t J = Cell / Ni;
    const double From = At(I, J);
    const double To = Vertical ? At(I, J + 1) : At(I + 1, J);
    // Only edges whose ends lie on opposite sides of Level are keyed, so From and To differ.
    // Example: From 1000, To 1010, Level 1004 gives T 0.4.
    const double T = (Level - From) / (To - From);
    return Vertical ? QPointF(I, J + T) : QPointF(I + T, J);
  };

  std::vector<std::array<int64_t, 2>> Segments;
  for (int32_t J = 0; J + 1 < Nj; ++J)
    for (int32_t I = 0; I + 1 < Ni; ++I) {
      const double A = At(I, J), B = At(I + 1, J), C = At(I + 1, J + 1), D = At(I, J + 1);
      if (std::isnan(A) || std::isnan(B) || std::isnan(C) || std::isnan(D)) continue;
      // Bits: A at (I, J) is 8, B at (I + 1, J) is 4, C at (I + 1, J + 1) is 2, D at (I, J + 1) is
      // 1.
      const int Case = (A >= Level ? 8 : 0) | (B >= Level ? 4 : 0) | (C >= Level ? 2 : 0) | (D >= Level ? 1 : 0);
      // All corners on one side: no crossing.
      if (Case == 0 || Case == 15) continue;
      const int64_t Top = EdgeKey(I, J, false), Right = EdgeKey(I + 1, J, true), Bottom = EdgeKey(I, J + 1, false),
                    Left = EdgeKey(I, J, true);
      // Case 5 has B and D above, case 10 has A and C above.
      if (Case == 5 || Case == 10) {
        // A saddle: the mean of the corners decides which diagonal pair is joined.
        const bool CentreAbove = (A + B + C + D) / 4 >= Level;
        // When the pair above is joined through the centre, the segments cut off the other two
        // corners: B with Top–Right and D with Bottom–Left.
        if ((Case == 10) == CentreAbove) {
          Segments.push_back({Top, Right});
          Segments.push_back({Bottom, Left});
        } else {
          Segments.push_back({Left, Top});
          Segments.push_back({Right, Bottom});
        }
        continue;
      }
      // Every non-saddle case left crosses exactly two edges.
      std::vector<int64_t> Crossed;
      if ((A >= Level) != (B >= Level)) Crossed.push_back(Top);
      if ((B >= Level) != (C >= Level)) Crossed.push_back(Right);
      if ((D >= Level) != (C >= Level)) Crossed.push_back(Bottom);
      if ((A >= Level) != (D >= Level)) Crossed.push_back(Left);
      Segments.push_back({Crossed[0], Crossed[1]});
    }

  // Each edge lies in at most two cells, so at most two segments share it; an edge touched by one
  // segment ends a line.
  std::unordered_map<int64_t, std::vector<size_t>> AtEdge;
  for (size_t S = 0; S < Segments.size(); ++S)
    for (int64_t Key : Segments[S]) AtEdge[Key].push_back(S);
  std::vector<bool> Used(Segments.size(), false);
  // Follows segments from edge to edge, each time to an unused segment at the far edge, until none
  // is left. A loop comes back to its start edge, whose crossing is added again, so the loop
  // closes.
  const auto Walk = [&](size_t First, int64_t Start) {
    std::vector<QPointF> Line{Crossing(Start)};
    int64_t Edge = Start;
    for (size_t S = First; S != Segments.size();) {
      Used[S] = true;
      Edge = Segments[S][0] == Edge ? Segments[S][1] : Segments[S][0];
      Line.push_back(Crossing(Edge));
      size_t Next = Segments.size();
      for (size_t Other : AtEdge[Edge])
        if (!Used[Other]) Next = Other;
      S = Next;
    }
    Lines.push_back(std::move(Line));
  };
  // Open lines start at an edge only one segment touches (in edge order, so that the result does
  // not depend on hashing); what is left are closed loops.
  std::vector<int64_t> Ends;
  for (const auto& [Key, Touching] : AtEdge)
    if (Touching.size() == 1) Ends.push_back(Key);
  std::sort(Ends.begin(), Ends.end());
  for (int64_t Key : Ends)
    if (!Used[AtEdge[Key][0]]) Walk(AtEdge[Key][0], Key);
  for (size_t S = 0; S < Segments.size(); ++S)
    if (!Used[S]) Walk(S, Segments[S][0]);
  return Lines;
}

// Below 0.1 mm/h, and for NaN, transparent. Between stops the channels mix linearly: 2.5 mm/h lies
// halfway from 1.0 to 4.0, so red is lround(60 + (30 − 60) × 0.5) = 45 and alpha is 144. At and
// above 10 mm/h the last stop is used. The result is premultiplied.
uint32_t GRIBPrecipitationColor(double MmPerHour) {
  struct TStop {
    double Rate;
    int Red, Green, Blue, Alpha;
  };
  // Light blue for drizzle, through blue to purple for downpours.
  static constexpr TStop Stops[] = {
      {0.1, 0x9A, 0xD5, 0xF5, 0x50}, {1.0, 0x3C, 0x8C, 0xE6, 0x80}, {4.0, 0x1E, 0x3C, 0xC8, 0xA0},
      {10.0, 0x9B, 0x28, 0xB4, 0xC0}};
  if (!(MmPerHour >= Stops[0].Rate)) return 0;
  const TStop* Low = &Stops[0];
  const TStop* High = Low;
  // Low ends as the last stop at or below the rate, High as the first at or above it; beyond the
  // last stop both are the last stop.
  for (const TStop& Stop : Stops) {
    if (Stop.Rate <= MmPerHour) Low = &Stop;
    if (Stop.Rate >= MmPerHour) {
      High = &Stop;
      break;
    }
    High = &Stop;
  }
  // T is 0 on an exact stop and beyond the last stop, where Low and High are the same stop.
  const double T = High->Rate > Low->Rate ? (MmPerHour - Low->Rate) / (High->Rate - Low->Rate) : 0.0;
  const auto Mix = [T](int From, int To) { return static_cast<int>(std::lround(From + (To - From) * T)); };
  return qPremultiply(qRgba(Mix(Low->Red, High->Red), Mix(Low->Green, High->Green), Mix(Low->Blue, High->Blue),
                            Mix(Low->Alpha, High->Alpha)));
}
