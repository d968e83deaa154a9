#include <kvlib/grib/KvGRIBDraw.h>

#include "GRIBTestSupport.h"
#include "support/TestSupport.h"

#include <QPainter>

#include <cmath>
#include <numbers>
#include <set>

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// A plate carrée view of the fixtures' grid: 40 pixels per degree, 0°E 53°N at pixel (20, 20),
// 4°E 50°N at (180, 140); optionally turned a quarter clockwise about the view's centre (north
// then points to the right).
class TPlateCarree final : public IGRIBViewMapping {
public:
  explicit TPlateCarree(bool Turned = false) : FTurned(Turned) {}
  bool GeoToPixel(double Lat, double Lon, QPointF& Pixel) const override {
    const QPointF Plain((Lon / Rad + 0.5) * Scale, (53.5 - Lat / Rad) * Scale);
    Pixel = FTurned ? QPointF(Centre.x() - (Plain.y() - Centre.y()), Centre.y() + (Plain.x() - Centre.x())) : Plain;
    return true;
  }
  bool PixelToGeo(const QPointF& Pixel, double& Lat, double& Lon) const override {
    const QPointF Plain =
        FTurned ? QPointF(Centre.x() + (Pixel.y() - Centre.y()), Centre.y() - (Pixel.x() - Centre.x())) : Pixel;
    Lon = (Plain.x() / Scale - 0.5) * Rad;
    Lat = (53.5 - Plain.y() / Scale) * Rad;
    return true;
  }
  QSize ViewSize() const override { return {200, 160}; }

private:
  static constexpr double Scale = 40.0;
  static constexpr QPointF Centre{100, 80};
  bool FTurned;
};

// Subpaths of a path as lists of points.
std::vector<std::vector<QPointF>> Polylines(const QPainterPath& Path) {
  std::vector<std::vector<QPointF>> Result;
  for (int I = 0; I < Path.elementCount(); ++I) {
    const auto Element = Path.elementAt(I);
    if (Element.isMoveTo()) Result.emplace_back();
    Result.back().emplace_back(Element.x, Element.y);
  }
  return Result;
}

void ExpectPoints(const std::vector<QPointF>& Actual, const std::vector<QPointF>& Expected) {
  ASSERT_EQ(Actual.size(), Expected.size());
  for (size_t I = 0; I < Actual.size(); ++I) {
    EXPECT_NEAR(Actual[I].x(), Expected[I].x(), 1e-9) << I;
    EXPECT_NEAR(Actual[I].y(), Expected[I].y(), 1e-9) << I;
  }
}

TEST(TGRIBDraw, BarbOfSixtyFiveKnotsFromNorth) {
  // Staff 30 px: feathers 13.5 px leaning 4.05 px outwards, 3.6 px apart, pennants 5.76 px wide.
  // From the north in the northern hemisphere the feathers point east (towards low pressure).
  QPainterPath Stroke, Fill;
  GRIBWindBarb({100, 100}, {0, -1}, 65, false, 30, Stroke, Fill);
  const auto Lines = Polylines(Stroke);
  ASSERT_EQ(Lines.size(), 3u);
  ExpectPoints(Lines[0], {{100, 100}, {100, 70}});
  ExpectPoints(Lines[1], {{100, 77.56}, {113.5, 73.51}});
  ExpectPoints(Lines[2], {{100, 81.16}, {106.75, 79.135}});
  const auto Pennants = Polylines(Fill);
  ASSERT_EQ(Pennants.size(), 1u);
  ExpectPoints(Pennants[0], {{100, 70}, {113.5, 70}, {100, 75.76}, {100, 70}});

  QPainterPath SouthStroke, SouthFill;
  GRIBWindBarb({100, 100}, {0, -1}, 65, true, 30, SouthStroke, SouthFill);
  ExpectPoints(Polylines(SouthStroke)[1], {{100, 77.56}, {86.5, 73.51}});
}

TEST(TGRIBDraw, BarbFeathersFollowRoundedSpeed) {
  struct TCase {
    double Knots;
    size_t Pennants, Feathers;  // feathers: full and half barbs
    bool Calm;
  } const Cases[] = {{0, 0, 0, true},   {2.4, 0, 0, true},  {2.6, 0, 1, false}, {10, 0, 1, false}, {15, 0, 2, false},
                     {47, 0, 5, false}, {48, 1, 0, false},  {77, 1, 3, false},  {100, 2, 0, false}, {NAN, 0, 0, true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Knots);
    QPainterPath Stroke, Fill;
    GRIBWindBarb({0, 0}, {1, 0}, Case.Knots, false, 30, Stroke, Fill);
    EXPECT_EQ(Polylines(Fill).size(), Case.Pennants);
    if (Case.Calm) {
      EXPECT_NEAR(Stroke.boundingRect().width(), 7.2, 1e-9);  // a circle of 0.12 of the staff
      continue;
    }
    EXPECT_EQ(Polylines(Stroke).size(), 1 + Case.Feathers);
  }
  // A lone half barb stands one gap in from the end.
  QPainterPath Stroke, Fill;
  GRIBWindBarb({0, 0}, {1, 0}, 5, false, 30, Stroke, Fill);
  ExpectPoints(Polylines(Stroke)[1], {{26.4, 0}, {28.425, 6.75}});
}

TEST(TGRIBDraw, ArrowGeometry) {
  QPainterPath Stroke, Fill;
  GRIBArrow({50, 50}, {1, 0}, 20, Stroke, Fill);
  ExpectPoints(Polylines(Stroke)[0], {{40, 50}, {54, 50}});
  ExpectPoints(Polylines(Fill)[0], {{60, 50}, {54, 53}, {54, 47}, {60, 50}});
  QPainterPath Short, ShortHead;
  GRIBArrow({0, 0}, {0, -2}, 8, Short, ShortHead);  // the head keeps its 4 px minimum
  ExpectPoints(Polylines(ShortHead)[0], {{0, -4}, {2, 0}, {-2, 0}, {0, -4}});
}

TEST(TGRIBDraw, ContoursOfSmallGrids) {
  const float N = NAN;
  // Rising eastwards: a straight open line half way between the first two columns.
  auto Lines = GRIBContours({0, 1, 2, 0, 1, 2, 0, 1, 2}, 3, 3, 0.5);
  ASSERT_EQ(Lines.size(), 1u);
  ASSERT_EQ(Lines[0].size(), 3u);
  for (const QPointF& Point : Lines[0]) EXPECT_DOUBLE_EQ(Point.x(), 0.5);
  EXPECT_EQ(std::set<double>({Lines[0][0].y(), Lines[0][1].y(), Lines[0][2].y()}), (std::set<double>{0, 1, 2}));

  // A peak: one closed diamond through the edge midpoints around the centre.
  Lines = GRIBContours({0, 0, 0, 0, 2, 0, 0, 0, 0}, 3, 3, 1.0);
  ASSERT_EQ(Lines.size(), 1u);
  ASSERT_EQ(Lines[0].size(), 5u);
  EXPECT_EQ(Lines[0].front(), Lines[0].back());
  std::set<std::pair<double, double>> Corners;
  for (const QPointF& Point : Lines[0]) Corners.insert({Point.x(), Point.y()});
  EXPECT_EQ(Corners, (std::set<std::pair<double, double>>{{1, 0.5}, {1.5, 1}, {1, 1.5}, {0.5, 1}}));

  // A missing centre leaves every cell out.
  EXPECT_TRUE(GRIBContours({0, 1, 2, 0, N, 2, 0, 1, 2}, 3, 3, 0.5).empty());

  // A saddle whose mean is above the level joins the two high corners: lines cut off the low ones.
  Lines = GRIBContours({2, 0, 0, 2}, 2, 2, 1.0);
  ASSERT_EQ(Lines.size(), 2u);
  using TEnds = std::set<std::pair<double, double>>;
  std::set<TEnds> Pairs;
  for (const auto& Line : Lines) Pairs.insert(TEnds{std::pair(Line[0].x(), Line[0].y()), std::pair(Line[1].x(), Line[1].y())});
  EXPECT_EQ(Pairs, (std::set<TEnds>{TEnds{std::pair(0.5, 0.0), std::pair(1.0, 0.5)},
                                     TEnds{std::pair(0.5, 1.0), std::pair(0.0, 0.5)}}));

  EXPECT_TRUE(GRIBContours({1, 2}, 2, 1, 1.5).empty());
}

TEST(TGRIBDraw, PrecipitationShading) {
  EXPECT_EQ(GRIBPrecipitationColor(0.0), 0u);
  EXPECT_EQ(GRIBPrecipitationColor(0.09), 0u);
  EXPECT_EQ(GRIBPrecipitationColor(NAN), 0u);
  EXPECT_EQ(GRIBPrecipitationColor(1.0), qPremultiply(qRgba(0x3C, 0x8C, 0xE6, 0x80)));
  EXPECT_EQ(GRIBPrecipitationColor(2.5), qPremultiply(qRgba(0x2D, 0x64, 0xD7, 0x90)));
  EXPECT_EQ(GRIBPrecipitationColor(50.0), qPremultiply(qRgba(0x9B, 0x28, 0xB4, 0xC0)));
  int Alpha = 0;
  for (double Rate : {0.1, 0.5, 1.0, 3.0, 8.0, 12.0}) {
    const int Next = qAlpha(GRIBPrecipitationColor(Rate));
    EXPECT_GT(Next, Alpha) << Rate;
    Alpha = Next;
  }
}

class TGRIBLayerTest : public ::testing::Test {
protected:
  void Load(const char* Name) {
    int32_t Code = -1;
    IKvError* Error = nullptr;
    const QByteArray File = TestDataPath(QStringLiteral("grib/") + QLatin1String(Name)).toUtf8();
    ASSERT_GE(FManager->AddFile(std::string_view(File.constData(), File.size()), Code, 0, Error), 0);
  }
  TKvPtr<IGRIBManager> FManager{GRIBManagerCreate(7)};
};

TEST_F(TGRIBLayerTest, NothingWithoutTheShowBit) {
  Load("forecast.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShowWind | GRIBShowPressure | GRIBShowCurrent;
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  EXPECT_TRUE(Layer.Wind.empty());
  EXPECT_TRUE(Layer.Isobars.empty());
  EXPECT_TRUE(Layer.Current.empty());
  EXPECT_TRUE(Layer.Precipitation.isNull());
}

TEST_F(TGRIBLayerTest, WindBarbsAtGridPointsFollowTheView) {
  Load("forecast.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowWind | GRIBShowSpeedLabels;
  Options.Spacing = 40;  // samples at (20, 20), (60, 20) ... : the grid points
  FManager->GetFile(0)->FindParameter(GRIBKindWind)->SetColor(0xFF0000FF);
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  ASSERT_EQ(Layer.Wind.size(), 20u);
  EXPECT_TRUE(Layer.Current.empty());
  ASSERT_EQ(Layer.Labels.size(), 20u);

  // 52°N 1°E: U 5, V 2 (10.5 kn, one barb); the staff points to where the wind comes from.
  const TGRIBGlyph& Glyph = Layer.Wind[6];
  EXPECT_EQ(Glyph.Anchor, QPointF(60, 60));
  EXPECT_EQ(Glyph.Color, 0xFF0000FFu);
  const auto Lines = Polylines(Glyph.Stroke);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_NEAR(Lines[0][1].x(), 60 - 32 * 5 / std::sqrt(29.0), 1e-6);
  EXPECT_NEAR(Lines[0][1].y(), 60 + 32 * 2 / std::sqrt(29.0), 1e-6);
  EXPECT_EQ(Layer.Labels[6].Text, QStringLiteral("10"));
  EXPECT_EQ(Layer.Labels[6].Anchor, QPointF(60, 60 + 16 + 6));

  // Turned a quarter clockwise (north points right), the sample at pixel (140, 60) lies at
  // 52.5°N 1.5°E: U 6, V 1.5. Unturned its staff would point along (-6, 1.5); turned, along
  // (-1.5, -6).
  const TGRIBLayer Turned = GRIBBuildLayer(*FManager, TPlateCarree(true), At(3), Options);
  const auto Found = std::find_if(Turned.Wind.begin(), Turned.Wind.end(),
                                  [](const TGRIBGlyph& G) { return G.Anchor == QPointF(140, 60); });
  ASSERT_NE(Found, Turned.Wind.end());
  const auto Staff = Polylines(Found->Stroke)[0];
  EXPECT_NEAR(Staff[1].x(), 140 - 32 * 1.5 / std::sqrt(38.25), 1e-4);
  EXPECT_NEAR(Staff[1].y(), 60 - 32 * 6 / std::sqrt(38.25), 1e-4);
}

TEST_F(TGRIBLayerTest, CurrentArrowsAndLabels) {
  Load("forecast.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowCurrent | GRIBShowSpeedLabels;
  Options.Spacing = 40;
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  // Between the wind glyphs: from (40, 40) every 40 pixels.
  ASSERT_EQ(Layer.Current.size(), 12u);
  EXPECT_EQ(Layer.Current[0].Anchor, QPointF(40, 40));
  // 0.5 m/s east is 0.97 kn: an arrow of 32 × (0.25 + 0.75 × 0.97 / 3) pixels pointing right,
  // its shaft ending where the head (0.3 of the length) begins.
  const double Length = 32 * (0.25 + 0.75 * (0.5 * 3600 / 1852) / 3);
  ExpectPoints(Polylines(Layer.Current[0].Stroke)[0], {{40 - Length / 2, 40}, {40 + Length / 2 - 0.3 * Length, 40}});
  EXPECT_EQ(Layer.Labels[0].Text, QStringLiteral("1.0"));
}

// Land marked missing inside a current's packing (packed-missing.grb2 of the fixtures ecCodes'
// tools write: every corner of the cell at 52.5 °N 0.5 °E): no arrow there, and no arrow or label
// elsewhere of the speed its marks would give (25 m/s).
TEST_F(TGRIBLayerTest, NoCurrentArrowOnLandMarkedInsideThePacking) {
  int32_t Code = -1;
  IKvError* Error = nullptr;
  const QByteArray File = QByteArray(HARVEX_GRIB_FIXTURES "/packed-missing.grb2");
  ASSERT_GE(FManager->AddFile(std::string_view(File.constData(), File.size()), Code, 0, Error), 0);
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowCurrent | GRIBShowSpeedLabels;
  Options.Spacing = 40;
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  ASSERT_EQ(Layer.Current.size(), 11u);
  for (const TGRIBGlyph& Glyph : Layer.Current) EXPECT_NE(Glyph.Anchor, QPointF(40, 40));
  ASSERT_EQ(Layer.Labels.size(), 11u);
  for (const TGRIBLabel& Label : Layer.Labels) EXPECT_LT(Label.Text.toDouble(), 1.0) << Label.Text.toStdString();
}

TEST_F(TGRIBLayerTest, IsobarsLieOnTheirPressure) {
  Load("forecast.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowPressure;
  Options.IsobarInterval = 500;
  const TPlateCarree Mapping;
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, Mapping, At(3), Options);
  // The field spans 100400 to 101800 Pa: levels 1005, 1010 and 1015 hPa.
  std::set<double> Levels;
  for (const auto& Isoline : Layer.Isobars) Levels.insert(Isoline.Level);
  EXPECT_EQ(Levels, (std::set<double>{100500, 101000, 101500}));
  std::set<QString> Texts;
  for (const auto& Label : Layer.Labels) Texts.insert(Label.Text);
  EXPECT_EQ(Texts, (std::set<QString>{QStringLiteral("1005"), QStringLiteral("1010"), QStringLiteral("1015")}));

  const IGRIBParameter* Pressure = FManager->GetFile(0)->FindParameter(GRIBKindPressure);
  for (const auto& Isoline : Layer.Isobars)
    for (int I = 0; I < Isoline.Path.elementCount(); ++I) {
      double Lat = 0, Lon = 0;
      Mapping.PixelToGeo(QPointF(Isoline.Path.elementAt(I).x, Isoline.Path.elementAt(I).y), Lat, Lon);
      TGRIBValue Value;
      ASSERT_TRUE(Pressure->GetValue(Value, Lat, Lon, At(3), GRIBValueInterpolate));
      // Traced on a 6 px lattice of a field bilinear per 40 px cell: within a few pascal.
      EXPECT_NEAR(Value.X, Isoline.Level, 8.0);
    }

  Options.IsobarInterval = 0;
  EXPECT_TRUE(GRIBBuildLayer(*FManager, Mapping, At(3), Options).Isobars.empty());
}

TEST_F(TGRIBLayerTest, PrecipitationImage) {
  Load("precipitation.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowPrecipitation;
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  ASSERT_EQ(Layer.Precipitation.size(), QSize(200, 160));
  // 0-3 h: 0.5 mm/h per degree east of 0°.
  EXPECT_EQ(Layer.Precipitation.pixel(100, 60), GRIBPrecipitationColor(1.0));  // 2°E
  EXPECT_EQ(Layer.Precipitation.pixel(180, 60), GRIBPrecipitationColor(2.0));  // 4°E
  EXPECT_EQ(qAlpha(Layer.Precipitation.pixel(20, 60)), 0);                     // 0°E: dry
  EXPECT_EQ(qAlpha(Layer.Precipitation.pixel(4, 60)), 0);                      // west of the grid
  EXPECT_TRUE(GRIBBuildLayer(*FManager, TPlateCarree(), At(12), Options).Precipitation.pixel(100, 60) == 0u);
}

TEST_F(TGRIBLayerTest, PaintsTheLayer) {
  Load("forecast.grb2");
  TGRIBDrawOptions Options;
  Options.Flags = GRIBShow | GRIBShowWind;
  Options.Spacing = 40;
  FManager->GetFile(0)->FindParameter(GRIBKindWind)->SetColor(0xFFFF0000);
  const TGRIBLayer Layer = GRIBBuildLayer(*FManager, TPlateCarree(), At(3), Options);
  QImage Image(200, 160, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  QPainter Painter(&Image);
  GRIBPaintLayer(Painter, Layer);
  Painter.end();
  // Half way along the staff of the westerly at 53°N 0°E (pixel 20, 20): red.
  const QColor Staff = Image.pixelColor(4, 20);
  EXPECT_GT(Staff.red(), 200);
  EXPECT_LT(Staff.green(), 120);
  EXPECT_EQ(Image.pixelColor(100, 150), QColor(Qt::white));
}

}  // namespace
