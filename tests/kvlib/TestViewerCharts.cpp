#include "ViewerTestSupport.h"

#include "support/EventWait.h"
#include "support/SwitchableShare.h"

#include <kvlib/graphics/KvNightScreen.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int ViewW = 300;
constexpr int ViewH = 200;

// A viewer of one GeoTIFF chart (the fixture picture on a plain latitude/longitude grid).
class ViewerCharts : public TViewerTest {
 protected:
  ViewerCharts() : TViewerTest({.Width = ViewW, .Height = ViewH}) {}

  // The fixture's pixel under a view pixel, found through the view's calibration and the
  // fixture's own corners (not through the viewer's drawing); false near a colour edge.
  bool Expected(int X, int Y, double Margin, uint32_t& Colour) const {
    const IGeodeticCalibration* C = FViewer->GetCalibration();
    TGeoPoint G;
    if (!C || !C->PixelToGeo({double(X), double(Y)}, G)) return false;
    const double CX = (G.Longitude / Deg - FChartDef.West) / (FChartDef.East - FChartDef.West) * FChartDef.Width;
    const double CY = (FChartDef.North - G.Latitude / Deg) / (FChartDef.North - FChartDef.South) * FChartDef.Height;
    if (CX < Margin || CY < Margin || CX > FChartDef.Width - Margin || CY > FChartDef.Height - Margin) return false;
    // The picture changes colour every 32 pixels.
    const double EX = std::fmod(CX, 32), EY = std::fmod(CY, 32);
    if (EX < Margin || EX > 32 - Margin || EY < Margin || EY > 32 - Margin) return false;
    Colour = TestChartPixel(int(CX), int(CY));
    return true;
  }

  // A second chart of twice the detail over the middle of the fixture's.
  TTestChart Inner() const {
    TTestChart Small = FChartDef;
    Small.North = 54.175;
    Small.South = 54.125;
    Small.West = 10.05;
    Small.East = 10.15;
    return Small;
  }
};

struct TViewCase {
  const char* Name;
  double Rotation;  // degrees
  double Zoom;      // applied after the chart is shown at 100 %
};

class ViewerChartPixels : public ViewerCharts, public ::testing::WithParamInterface<TViewCase> {};

TEST_P(ViewerChartPixels, ShowTheChartsColoursWhereTheCalibrationPutsThem) {
  const TViewCase& Case = GetParam();
  ShowChart();
  FViewer->SetRotation(Case.Rotation * Deg);
  FViewer->ZoomAt(Case.Zoom, *FViewer->GetViewCenterPixel());
  RenderComplete();
  const double Margin = 1.5 / std::min(Case.Zoom, 1.0);
  int Checked = 0;
  for (int Y = 2; Y < ViewH; Y += 7)
    for (int X = 3; X < ViewW; X += 7) {
      uint32_t Want = 0;
      if (!Expected(X, Y, Margin, Want)) continue;
      ASSERT_EQ(Pixel(X, Y), Want) << "at " << X << ", " << Y;
      ++Checked;
    }
  EXPECT_GT(Checked, 50);
}

INSTANTIATE_TEST_SUITE_P(Views, ViewerChartPixels,
                         ::testing::Values(TViewCase{"At100", 0, 1}, TViewCase{"Turned30", 30, 1},
                                           TViewCase{"ZoomedIn", 0, 3}, TViewCase{"ZoomedOutQuarter", 0, 0.25},
                                           TViewCase{"TurnedAndOut", -75, 0.5}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ViewerCharts, ClearColourOutsideChartsAndFadeOverThem) {
  ShowChart();
  FViewer->SetClearColor(0xFF102030);
  RenderComplete();
  uint32_t Want = 0;
  ASSERT_TRUE(Expected(150, 100, 2, Want) || Expected(140, 90, 2, Want));
  const int SX = Expected(150, 100, 2, Want) ? 150 : 140, SY = SX == 150 ? 100 : 90;
  EXPECT_EQ(Pixel(SX, SY), Want);
  // Half-transparent white over the chart, not over the background.
  FViewer->SetChartFadeColor(0x80FFFFFF);
  FViewer->Pan(-250, 0);  // the chart's right edge now lies left of the view's centre
  RenderComplete();
  EXPECT_EQ(Pixel(ViewW - 2, 100), 0xFF102030u);
  ASSERT_TRUE(Expected(10, 100, 2, Want) || Expected(14, 104, 2, Want));
  const int FX = Expected(10, 100, 2, Want) ? 10 : 14, FY = FX == 10 ? 100 : 104;
  auto Blend = [](uint32_t C, int Shift) { return ((C >> Shift & 255) * 127 + 255 * 128 + 127) / 255; };
  const uint32_t Faded = 0xFF000000u | Blend(Want, 16) << 16 | Blend(Want, 8) << 8 | Blend(Want, 0);
  EXPECT_EQ(Pixel(FX, FY), Faded);
}

// Where the view holds the meridian half a turn from a chart, the chart's pixel coordinates jump
// from one end of the turn to the other between two neighbouring view pixels; nothing of the
// chart may be drawn in between.
TEST_F(ViewerCharts, NothingOfAChartShowsHalfATurnAwayFromIt) {
  // Wide enough that a jump over one grid cell of the view cannot step over all of it.
  TTestChart Wide;
  Wide.West = 0;
  Wide.East = 20;
  Wide.North = 10;
  Wide.South = -10;
  TKvPtr<IZRC2Chart> Chart(OpenChart(QStringLiteral("wide.tif"), Wide));
  ASSERT_TRUE(Chart);
  FViewer->AddChart(Chart.get());
  FViewer->SelectChart(Chart.get());
  FViewer->SetClearColor(0xFF102030);
  // 1 degree of longitude a pixel: the chart lies around x = 240, the meridian opposite its
  // centre (170 W) at x = 60.
  FViewer->ZoomAt(FViewer->GetScale() / 111320, *FViewer->GetViewCenterPixel());
  FViewer->SetPositionAtPixel({0, -80 * Deg}, *FViewer->GetViewCenterPixel());
  RenderComplete();
  ASSERT_NE(Pixel(240, 100), 0xFF102030u);
  for (int Y = 0; Y < ViewH; ++Y)
    for (int X = 0; X < 200; ++X) ASSERT_EQ(Pixel(X, Y), 0xFF102030u) << "at " << X << ", " << Y;
}

TEST_F(ViewerCharts, CalibrationExistsExactlyWhileAChartIsShown) {
  EXPECT_EQ(FViewer->GetCalibration(), nullptr);
  FViewer->AddChart(FChart.get());
  EXPECT_EQ(FViewer->GetCalibration(), nullptr) << "no chart selected and no view set yet";
  int Updates = 0;
  FViewer->SetOnUpdateCalibration([](void* D) { ++*static_cast<int*>(D); }, &Updates);
  FViewer->SelectChart(FChart.get());
  ASSERT_NE(FViewer->GetCalibration(), nullptr);
  EXPECT_GE(Updates, 1);
  ASSERT_TRUE(FViewer->GetActiveChart());  // asks every chart whether it covers the middle
  // The chart's centre at the view's centre, one chart pixel per view pixel.
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  TGeoPixel P;
  const TGeoPoint Centre{(FChartDef.North + FChartDef.South) / 2 * Deg, (FChartDef.West + FChartDef.East) / 2 * Deg};
  ASSERT_TRUE(C->GeoToPixel(Centre, P));
  EXPECT_NEAR(P.X, FViewer->GetViewCenterPixel()->X, 1e-6);
  EXPECT_NEAR(P.Y, FViewer->GetViewCenterPixel()->Y, 1e-6);
  TGeoPixel Right;
  ASSERT_TRUE(C->GeoToPixel({Centre.Latitude, Centre.Longitude + (FChartDef.East - FChartDef.West) / FChartDef.Width * Deg}, Right));
  EXPECT_NEAR(Right.X - P.X, 1.0, 1e-3);
  FViewer->RemoveChart(FChart.get());
  EXPECT_EQ(FViewer->GetCalibration(), nullptr);
}

TEST_F(ViewerCharts, RotationBeforeAnyViewMakesNoView) {
  FViewer->SetRotation(30 * Deg);
  EXPECT_NEAR(FViewer->GetRotation(), 30 * Deg, 1e-12);
  FViewer->AddChart(FChart.get());
  EXPECT_EQ(FViewer->GetCalibration(), nullptr) << "a rotation alone puts no view anywhere";
  FViewer->Pan(10, 0);
  EXPECT_EQ(FViewer->GetCalibration(), nullptr);
  // The first view shown keeps the rotation asked for until it sets its own.
  const TGeoPoint Centre{(FChartDef.North + FChartDef.South) / 2 * Deg, (FChartDef.West + FChartDef.East) / 2 * Deg};
  FViewer->SetPositionAtPixel(Centre, *FViewer->GetViewCenterPixel());
  ASSERT_NE(FViewer->GetCalibration(), nullptr);
  EXPECT_NEAR(FViewer->GetRotation(), 30 * Deg, 1e-12);
}

TEST_F(ViewerCharts, CoordToPixelAndBackRoundTrip) {
  ShowChart();
  FViewer->SetRotation(17 * Deg);
  FViewer->ZoomAt(1.7, {40, 160});
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  ASSERT_NE(C, nullptr);
  for (const TGeoPixel P : {TGeoPixel{0, 0}, TGeoPixel{299, 0}, TGeoPixel{123.25, 77.5}, TGeoPixel{299, 199}}) {
    TGeoMapPoint M;
    TGeoPixel Back;
    ASSERT_TRUE(C->PixelToCoord(P, M));
    ASSERT_TRUE(C->CoordToPixel(M, Back));
    EXPECT_NEAR(Back.X, P.X, 1e-6);
    EXPECT_NEAR(Back.Y, P.Y, 1e-6);
    TGeoPoint G;
    ASSERT_TRUE(C->PixelToGeo(P, G));
    ASSERT_TRUE(C->GeoToPixel(G, Back));
    EXPECT_NEAR(Back.X, P.X, 1e-6);
    EXPECT_NEAR(Back.Y, P.Y, 1e-6);
  }
  // A stored calibration restores the same view in a second viewer.
  TKvPtr<INavViewer> Other(NavViewerCreate(nullptr, 2));
  Other->SetViewport(0, 0, ViewW, ViewH);
  Other->AddChart(FChart.get());
  Other->SetCalibration(*C);
  const IGeodeticCalibration* D = Other->GetCalibration();
  ASSERT_NE(D, nullptr);
  TGeoPoint G1, G2;
  ASSERT_TRUE(C->PixelToGeo({10, 190}, G1));
  ASSERT_TRUE(D->PixelToGeo({10, 190}, G2));
  EXPECT_NEAR(G1.Latitude, G2.Latitude, 1e-9);
  EXPECT_NEAR(G1.Longitude, G2.Longitude, 1e-9);
}

TEST_F(ViewerCharts, ZoomKeepsThePivotAndPanMovesThePicture) {
  ShowChart();
  FViewer->SetRotation(40 * Deg);
  struct {
    double Factor;
    TViewerPixel Pivot;
  } const Cases[] = {{2.0, {10, 20}}, {0.5, {290, 190}}, {2.0, {149.5, 99.5}}, {0.5, {0, 199}}};
  for (const auto& Case : Cases) {
    TGeoPoint Before, After;
    ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({Case.Pivot.X, Case.Pivot.Y}, Before));
    const double Scale = FViewer->GetScale();
    FViewer->ZoomAt(Case.Factor, Case.Pivot);
    ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({Case.Pivot.X, Case.Pivot.Y}, After));
    EXPECT_NEAR(After.Latitude, Before.Latitude, 1e-10);
    EXPECT_NEAR(After.Longitude, Before.Longitude, 1e-10);
    EXPECT_NEAR(FViewer->GetScale(), Scale / Case.Factor, 1e-9 * Scale);
  }
  TGeoPoint Before, After;
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({100, 100}, Before));
  FViewer->Pan(50, -20);
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({150, 80}, After));
  EXPECT_NEAR(After.Latitude, Before.Latitude, 1e-10);
  EXPECT_NEAR(After.Longitude, Before.Longitude, 1e-10);
}

TEST_F(ViewerCharts, PanningShiftsTheFrameAndDrawsTheOpenBandAsAFreshViewWould) {
  // A turned, zoomed view, so that the chart's pixels do not line up with the view's.
  ShowChart();
  FViewer->SetRotation(25 * Deg);
  FViewer->ZoomAt(1.7, {150, 100});
  RenderComplete();
  TKvPtr<IBmp32> FreshBuffer(Bmp32Create(ViewW, ViewH, KvBmp32Opaque));
  // Every direction, a step across grid cells, and a step off the chart into the clear colour.
  const std::pair<int, int> Steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {37, -23}, {-5, 44}, {140, 0}, {-140, 90}};
  for (const auto& [DX, DY] : Steps) {
    FViewer->Pan(DX, DY);
    RenderComplete();
    // A new viewer has no frame to shift: it draws every pixel.
    TKvPtr<INavViewer> Fresh(CreateViewer(1));
    Fresh->AddChart(FChart.get());
    Fresh->SetCalibration(*FViewer->GetCalibration());
    ::RenderComplete(*Fresh, *FreshBuffer, *FTiles);
    // The grid nodes of the fresh view lie elsewhere, so a chart pixel's edge may move by a
    // rounding; anything more is a wrong shift.
    int Different = 0;
    for (int Y = 0; Y < ViewH; ++Y)
      for (int X = 0; X < ViewW; ++X)
        Different += BufferPixel(*FreshBuffer, X, Y) != Pixel(X, Y);
    EXPECT_LE(Different, ViewW * ViewH / 1000) << DX << ", " << DY;
  }
}

TEST_F(ViewerCharts, PositionAtPixelShowsTheChartAt100Percent) {
  ShowChart();
  const double Full = FViewer->GetScale();
  FViewer->ZoomAt(0.25, {10, 10});
  const TGeoPoint Pos{54.13 * Deg, 10.04 * Deg};
  FViewer->SetPositionAtPixel(Pos, {60.5, 170});
  EXPECT_NEAR(FViewer->GetScale(), Full, Full * 1e-3);
  TGeoPixel P;
  ASSERT_TRUE(FViewer->GetCalibration()->GeoToPixel(Pos, P));
  EXPECT_NEAR(P.X, 60.5, 1e-6);
  EXPECT_NEAR(P.Y, 170, 1e-6);
  // Off the chart the scale stays as it is.
  FViewer->ZoomAt(0.5, {0, 0});
  const double Zoomed = FViewer->GetScale();
  FViewer->SetPositionAtPixel({50 * Deg, 3 * Deg}, {150, 100});
  EXPECT_NEAR(FViewer->GetScale(), Zoomed, Zoomed * 1e-12);
}

TEST_F(ViewerCharts, ChartBoundsAndTheChartUnderTheMouseWhenAsked) {
  ShowChart();
  FViewer->ZoomAt(0.25, *FViewer->GetViewCenterPixel());
  RenderComplete();
  // The chart's left edge runs through this view pixel.
  TGeoPixel Edge;
  ASSERT_TRUE(FViewer->GetCalibration()->GeoToPixel(
      {(FChartDef.North + FChartDef.South) / 2 * Deg, FChartDef.West * Deg}, Edge));
  const int EX = int(std::lround(Edge.X)), EY = int(std::lround(Edge.Y));
  std::vector<uint32_t> Plain;
  for (int D = -8; D <= 8; ++D) Plain.push_back(Pixel(EX, EY + D));
  const uint32_t Inside = Pixel(150, 100);
  FViewer->SetShowChartBounds(true);
  RenderComplete();
  int Changed = 0;
  for (int D = -8; D <= 8; ++D) Changed += Pixel(EX, EY + D) != Plain[size_t(D + 8)];
  EXPECT_GT(Changed, 4) << "a dashed line along the edge";
  EXPECT_EQ(Pixel(150, 100), Inside);
  FViewer->SetShowChartBounds(false);
  FViewer->SetHighlightChartAtMouse(true);
  IKvError* Error = nullptr;
  FViewer->MouseMove(0, 150, 100, Error);
  RenderComplete();
  EXPECT_NE(Pixel(150, 100), Inside) << "the chart under the mouse is tinted";
  FViewer->MouseLeave();
  RenderComplete();
  EXPECT_EQ(Pixel(150, 100), Inside);
}

TEST_F(ViewerCharts, DetailedChartInFrontAndChartsUnderTheMouse) {
  TTestChart Small = Inner();
  Small.Title = QStringLiteral("Inner Harbour");
  Small.Number = QStringLiteral("T-002");
  TKvPtr<IZRC2Chart> Inner(OpenChart(QStringLiteral("inner.tif"), Small));
  ASSERT_TRUE(Inner);
  FViewer->AddChart(Inner.get());
  ShowChart();
  EXPECT_EQ(FViewer->FindChart(nullptr)->GetChart(), FChart.get()) << "the coarse chart is drawn first";
  EXPECT_EQ(FViewer->FindChart(FChart.get())->GetChart(), Inner.get());
  EXPECT_EQ(FViewer->GetActiveChart()->GetChart(), Inner.get());
  IKvError* Error = nullptr;
  FViewer->MouseMove(0, 150, 100, Error);
  ASSERT_EQ(FViewer->GetChartAtMouseCount(), 2);
  EXPECT_EQ(FViewer->GetChartAtMouse(0)->GetChart(), Inner.get());
  FViewer->BringChartToFront(FChart.get());
  FViewer->ApplyChartOrder();
  ASSERT_TRUE(FViewer->GetActiveChart());  // asks every chart whether it covers the middle
  EXPECT_EQ(FViewer->GetFrontChart(), FChart.get());
  FViewer->BringChartToFront(nullptr);
  FViewer->ApplyChartOrder();
  EXPECT_EQ(FViewer->GetActiveChart()->GetChart(), Inner.get());
  FViewer->RemoveChart(Inner.get());
  EXPECT_EQ(FViewer->GetChartCount(), 1);
}

// A view turned as a chart is printed leaves the turn with the chart: once another chart is the
// one looked at (zoomed out until the chart is a speck, panned off, the chart removed) it is north
// up again; a turn of the view's own (not the chart's) stays.
TEST_F(ViewerCharts, AChartsTurnStaysWithTheChart) {
  // Four times the fixture's detail, in the middle of it.
  TTestChart Def = Inner();
  Def.North = 54.1625;
  Def.South = 54.1375;
  Def.West = 10.075;
  Def.East = 10.125;
  Def.Skew = 30;
  Def.Mercator = true;
  struct TCase {
    const char* Name;
    bool OwnTurn;  // the view turned by 0.3 rad instead of the chart's turn
    int Leave;     // 0 zoomed out, 1 panned off, 2 the chart removed
  } const Cases[] = {{"ZoomedOut", false, 0}, {"PannedOff", false, 1}, {"Removed", false, 2},
                     {"OwnTurnZoomedOut", true, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKvPtr<IZRC2Chart> Turned(OpenChart(QString::fromLatin1(C.Name) + QStringLiteral(".kap"), Def));
    ASSERT_TRUE(Turned);
    FViewer->AddChart(FChart.get());
    FViewer->AddChart(Turned.get());
    FViewer->SelectChart(Turned.get());
    const double Turn = Turned->GetRotation();
    ASSERT_GT(std::fabs(std::remainder(Turn, 2 * std::numbers::pi)), 0.1);
    ASSERT_NEAR(FViewer->GetRotation(), Turn, 1e-9);
    if (C.OwnTurn) FViewer->SetRotation(0.3);
    const double Before = FViewer->GetRotation();
    if (C.Leave == 0)
      for (int I = 0; I < 4; ++I) FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
    else if (C.Leave == 1)
      FViewer->Pan(0, ViewW);
    else
      FViewer->RemoveChart(Turned.get());
    ASSERT_NE(FViewer->GetActiveChart(), nullptr);
    // Zoomed out, the turned chart is still the front one at the centre, only a speck of the view.
    EXPECT_EQ(FViewer->GetActiveChart()->GetChart(), C.Leave == 0 ? Turned.get() : FChart.get());
    EXPECT_NEAR(FViewer->GetRotation(), C.OwnTurn ? Before : 0, 1e-9);
    FViewer->RemoveChart(Turned.get());
    FViewer->RemoveChart(FChart.get());
    FViewer->SetRotation(0);
  }
}

// The colour of Chart's fixture picture at a position; false near a colour edge or off the chart.
bool ChartColour(const IZRC2Chart& Chart, const TGeoPoint& G, uint32_t (*Of)(int, int), uint32_t& Colour) {
  double X = 0, Y = 0;
  if (!Chart.LatLonToPixel({G.Latitude, G.Longitude}, X, Y)) return false;
  const double EX = std::fmod(X, 32), EY = std::fmod(Y, 32);
  if (X < 0 || Y < 0 || X >= Chart.GetWidth() || Y >= Chart.GetHeight() || EX < 1.5 || EX > 30.5 || EY < 1.5 ||
      EY > 30.5)
    return false;
  Colour = Of(int(X), int(Y));
  return true;
}

// An inset whose border is smaller than its raster: outside the border (its white collar) the
// coarser chart behind it shows, and is the chart there.
TEST_F(ViewerCharts, AChartsBorderClipsItSoThatTheChartBehindShowsAroundIt) {
  TTestChart Inset = Inner();
  Inset.Border = {{54.165, 10.07}, {54.165, 10.13}, {54.135, 10.13}, {54.135, 10.07}};
  TKvPtr<IZRC2Chart> Inner(OpenChart(QStringLiteral("inset.kap"), Inset));
  ASSERT_TRUE(Inner);
  FViewer->AddChart(Inner.get());
  ShowChart();
  RenderComplete();
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  ASSERT_NE(C, nullptr);
  int Collar = 0, InsideBorder = 0, Differing = 0;
  for (int Y = 2; Y < ViewH; Y += 3)
    for (int X = 2; X < ViewW; X += 3) {
      TGeoPoint G;
      ASSERT_TRUE(C->PixelToGeo({double(X), double(Y)}, G));
      const double Lat = G.Latitude / Deg, Lon = G.Longitude / Deg;
      // Away from the border's edges by a pixel or two.
      const bool InBorder = Lat < 54.1649 && Lat > 54.1351 && Lon > 10.0702 && Lon < 10.1298;
      const bool InRaster = Lat < 54.175 && Lat > 54.125 && Lon > 10.05 && Lon < 10.15;
      const bool OnBorderLine = !InBorder && Lat < 54.1651 && Lat > 54.1349 && Lon > 10.0698 && Lon < 10.1302;
      if (!InRaster || OnBorderLine) continue;
      uint32_t Back = 0, Front = 0;
      if (!ChartColour(*FChart, G, TestChartPixel, Back) || !ChartColour(*Inner, G, TestChartPixel, Front)) continue;
      const uint32_t Want = InBorder ? Front : Back;
      ASSERT_EQ(Pixel(X, Y), Want) << (InBorder ? "inside" : "outside") << " the border at " << X << ", " << Y;
      (InBorder ? InsideBorder : Collar) += 1;
      Differing += Front != Back;
    }
  EXPECT_GT(Collar, 50);
  EXPECT_GT(InsideBorder, 50);
  EXPECT_GT(Differing, 50);
  // The chart at a position of the collar is the coarse one.
  const TViewerPixel P = ViewPixel(54.17, 10.1);
  IKvError* Error = nullptr;
  FViewer->MouseMove(0, int32_t(P.X), int32_t(P.Y), Error);
  ASSERT_EQ(FViewer->GetChartAtMouseCount(), 1);
  EXPECT_EQ(FViewer->GetChartAtMouse(0)->GetChart(), FChart.get());
  const TViewerPixel Q = ViewPixel(54.15, 10.1);
  FViewer->MouseMove(0, int32_t(Q.X), int32_t(Q.Y), Error);
  ASSERT_EQ(FViewer->GetChartAtMouseCount(), 2);
  EXPECT_EQ(FViewer->GetChartAtMouse(0)->GetChart(), Inner.get());
}

// A chart cut short: the rows it lacks show the failed look, and once that is known nothing is
// decoded again.
TEST_F(ViewerCharts, ADamagedChartShowsItsFailedTilesAndIsNotDecodedAgain) {
  const QString File = FHome + QStringLiteral("/cut.kap");
  WriteTestKap(File, FChartDef);
  QByteArray Kept;
  ASSERT_TRUE(CutFileShort(File, int(QFile(File).size() * 2 / 5), Kept));
  int32_t Status = -1, Extra = -1;
  IZRC2ChartInfo* Info = FInfos->GetChartInfo(File.toStdString(), Status);
  ASSERT_EQ(Status, 0) << Info->GetStatusText()->View();
  TKvPtr<IZRC2Chart> Cut(ZRC2ChartCreate1(Info, Extra, Status));
  ASSERT_TRUE(Cut);
  FViewer->AddChart(Cut.get());
  FViewer->SelectChart(Cut.get());
  FViewer->Render(*FBuffer);
  FTiles->WaitForRequests();
  FViewer->Render(*FBuffer);
  FTiles->WaitForRequests();
  const int64_t Decoded = FTiles->GetDecodeCount();
  EXPECT_GT(Decoded, 0);
  FViewer->Render(*FBuffer);
  FTiles->WaitForRequests();
  EXPECT_EQ(FTiles->GetDecodeCount(), Decoded) << "the third frame queues no decode";
  int Failed = 0;
  for (int Y = 0; Y < ViewH; Y += 4)
    for (int X = 0; X < ViewW; X += 4) Failed += Pixel(X, Y) == 0xFFC0C0C0u;
  EXPECT_GT(Failed, 100) << "the rows that are gone show the grey of a tile that cannot be read";
}

// A chart on a network share whose server went away before its pixels were read: once its file
// has not answered in time the view shows that (the look of a tile that cannot be read, with its
// own text) instead of waiting, and no decode is queued again while it waits. When the share
// answers again, the view asks by itself to be drawn anew, and shows the chart.
TEST_F(ViewerCharts, AChartWhoseShareStopsAnsweringShowsItAndIsDrawnOnceItAnswers) {
  const TAnswerWaitScope Wait(1000);
  const QString Real = FHome + QStringLiteral("/nas");
  QDir().mkpath(Real);
  WriteTestKap(Real + QStringLiteral("/chart.kap"), FChartDef);
  TSwitchableShare Share(Real);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
  int32_t Status = -1, Extra = -1;
  IZRC2ChartInfo* Info = FInfos->GetChartInfo((Share.Path() + QStringLiteral("/chart.kap")).toStdString(), Status);
  ASSERT_EQ(Status, 0);
  TKvPtr<IZRC2Chart> Chart(ZRC2ChartCreate1(Info, Extra, Status));
  ASSERT_TRUE(Chart);
  FTiles->SetTileTexts("", "(no color available)");
  FTiles->SetUnansweredTileText("(file not answering)");
  int Asked = 0;
  FViewer->SetInvalidateCallback([](void* Data) { ++*static_cast<int*>(Data); }, &Asked);
  FViewer->AddChart(Chart.get());
  FViewer->SelectChart(Chart.get());
  Share.StopAnswering(120);
  const int Shown = Asked;
  FViewer->Render(*FBuffer);
  FTiles->WaitForRequests();
  // The view's wait for the tiles it asked for ends: they came, as not answered.
  ASSERT_TRUE(WaitUntil([&] { return Asked > Shown; }, 60));
  FViewer->Render(*FBuffer);
  const int64_t Decodes = FTiles->GetDecodeCount();
  int Failed = 0;
  for (int Y = 0; Y < ViewH; Y += 4)
    for (int X = 0; X < ViewW; X += 4) Failed += Pixel(X, Y) == 0xFFC0C0C0u;
  EXPECT_GT(Failed, ViewW * ViewH / 16 / 2) << "the chart's tiles show that they did not answer";
  FViewer->Render(*FBuffer);
  EXPECT_EQ(FTiles->GetDecodeCount(), Decodes) << "nothing is asked of the share while it waits";
  const int Before = Asked;
  Share.AnswerAgain();
  EXPECT_TRUE(WaitUntil([&] { return Asked > Before; }, 60)) << "the view asks to be drawn again by itself";
  int Right = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        RenderComplete();
        Right = 0;
        for (int Y = 2; Y < ViewH; Y += 5)
          for (int X = 3; X < ViewW; X += 5) {
            uint32_t Want = 0;
            Right += Expected(X, Y, 1.5, Want) && Pixel(X, Y) == Want;
          }
        return Right > 500;
      },
      60))
      << Right;
  FViewer->RemoveChart(Chart.get());
}

// Charts read their files only when drawn: one far from the view never, one whose file was
// damaged after its header was read shows the failed look (and is tried once), and the chart
// shown shows its pixels.
TEST_F(ViewerCharts, ChartsReadTheirFilesOnlyWhenDrawn) {
  TTestChart FarDef = FChartDef;
  FarDef.West = 30.0;
  FarDef.East = 30.2;
  const QString Far = FHome + QStringLiteral("/far.kap"), Damaged = FHome + QStringLiteral("/damaged.kap");
  WriteTestKap(Far, FarDef);
  TTestChart Corner = FChartDef;  // four times the detail, north-east of the middle
  Corner.North = 54.175;
  Corner.South = 54.15;
  Corner.West = 10.1;
  Corner.East = 10.15;
  WriteTestKap(Damaged, Corner);
  int32_t Status = -1, Extra = -1;
  IZRC2ChartInfo* FarInfo = FInfos->GetChartInfo(Far.toStdString(), Status);
  ASSERT_EQ(Status, 0);
  IZRC2ChartInfo* DamagedInfo = FInfos->GetChartInfo(Damaged.toStdString(), Status);
  ASSERT_EQ(Status, 0);
  {
    // Junk of the same size and time: the header read before still stands for the file.
    const QDateTime Time = QFileInfo(Damaged).lastModified();
    ASSERT_TRUE(WriteFileBytes(Damaged, QByteArray(int(QFileInfo(Damaged).size()), 'x')));
    QFile File(Damaged);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(Time, QFileDevice::FileModificationTime));
  }
  ASSERT_EQ(FInfos->GetChartInfo(Damaged.toStdString(), Status), DamagedInfo);
  ASSERT_EQ(Status, 0);
  const int64_t Opens = ZRC2ChartFileOpens();
  TKvPtr<IZRC2Chart> FarChart(ZRC2ChartCreate1(FarInfo, Extra, Status));
  TKvPtr<IZRC2Chart> DamagedChart(ZRC2ChartCreate1(DamagedInfo, Extra, Status));
  ASSERT_TRUE(FarChart && DamagedChart);
  FViewer->AddChart(FarChart.get());
  FViewer->AddChart(DamagedChart.get());
  ShowChart();
  ASSERT_TRUE(FViewer->GetActiveChart());  // asks every chart whether it covers the middle
  EXPECT_EQ(ZRC2ChartFileOpens(), Opens) << "opening, adding and choosing charts read no chart file";
  EXPECT_FALSE(DamagedChart->GetFileError(nullptr));
  RenderComplete();
  EXPECT_EQ(ZRC2ChartFileOpens(), Opens + 2) << "the two charts drawn are read, the far one is not";
  int Shown = 0, Failed = 0;
  for (int Y = 2; Y < ViewH; Y += 5)
    for (int X = 3; X < ViewW; X += 5) {
      uint32_t Want = 0;
      Failed += Pixel(X, Y) == 0xFFC0C0C0u;
      Shown += Expected(X, Y, 1.5, Want) && Pixel(X, Y) == Want;
    }
  EXPECT_GT(Failed, 100) << "the damaged chart in front shows the grey of tiles that cannot be read";
  KvString Reason;
  EXPECT_TRUE(DamagedChart->GetFileError(&Reason));
  EXPECT_NE(Reason.View().find("damaged.kap"), std::string_view::npos) << Reason.View();
  EXPECT_FALSE(FChart->GetFileError(nullptr));
  EXPECT_FALSE(FarChart->GetFileError(nullptr));
  EXPECT_GT(Shown, 100) << "around it the chart shown shows its pixels";
  const int64_t Decoded = FTiles->GetDecodeCount();
  FViewer->Render(*FBuffer);
  FTiles->WaitForRequests();
  EXPECT_EQ(FTiles->GetDecodeCount(), Decoded);
  EXPECT_EQ(ZRC2ChartFileOpens(), Opens + 2) << "a file that cannot be read is not tried again";
}

// At night a chart with its own night palette is drawn in it (in its dusk palette when the night
// view is made lighter); another chart in the night screen's colours; a print stays in day colours.
TEST_F(ViewerCharts, AtNightAChartIsDrawnInItsOwnNightPalette) {
  TTestChart Own = FChartDef;
  Own.OwnPalettes = true;
  TKvPtr<IZRC2Chart> Kap(OpenChart(QStringLiteral("own.kap"), Own));
  ASSERT_TRUE(Kap);
  INightScreen* Night = GetNightScreen();
  ASSERT_NE(Night, nullptr);
  const TNightScreenOff Off{Night};
  for (const bool OwnPalette : {true, false}) {
    IZRC2Chart* Chart = OwnPalette ? Kap.get() : FChart.get();
    FViewer->AddChart(Chart);
    FViewer->SelectChart(Chart);
    Night->SetActive(true);
    RenderComplete();
    const IGeodeticCalibration* C = FViewer->GetCalibration();
    ASSERT_NE(C, nullptr);
    int Checked = 0;
    for (int Y = 3; Y < ViewH; Y += 9)
      for (int X = 3; X < ViewW; X += 9) {
        TGeoPoint G;
        uint32_t Day = 0, Want = 0;
        if (!C->PixelToGeo({double(X), double(Y)}, G) || !ChartColour(*Chart, G, TestChartPixel, Day)) continue;
        if (OwnPalette)
          ASSERT_TRUE(ChartColour(*Chart, G, TestChartNightPixel, Want));
        else
          Want = KvNightColorOf(Day, Night->GetIntensity());
        ASSERT_EQ(Pixel(X, Y), Want) << (OwnPalette ? "own" : "generic") << " at " << X << ", " << Y;
        ++Checked;
      }
    EXPECT_GT(Checked, 100);
    if (OwnPalette) {
      // Made lighter by a step: the chart's dusk palette.
      const float Intensity = Night->GetIntensity();
      Night->SetIntensity(Intensity * 1.5f);
      RenderComplete();
      TGeoPoint G;
      uint32_t Dusk = 0;
      ASSERT_TRUE(C->PixelToGeo({150, 100}, G));
      ASSERT_TRUE(ChartColour(*Chart, G, TestChartDuskPixel, Dusk));
      EXPECT_EQ(Pixel(150, 100), Dusk);
      Night->SetIntensity(Intensity);
    }
    // Printing at night.
    TKvPtr<IBmp32> Print(Bmp32Create(1, 1, KvBmp32Opaque));
    FViewer->RenderCalibrated(*C, *Print);
    TGeoPoint G;
    uint32_t Day = 0;
    ASSERT_TRUE(C->PixelToGeo({150, 100}, G));
    ASSERT_TRUE(ChartColour(*Chart, G, TestChartPixel, Day));
    EXPECT_EQ(BufferPixel(*Print, 150, 100), Day);
    Night->SetActive(false);
    RenderComplete();
    EXPECT_EQ(Pixel(150, 100), Day) << "day again";
    FViewer->RemoveChart(Chart);
  }
}

// Selecting a skewed chart turns the view so that the chart stands upright: the raster's up
// direction is the view's.
TEST_F(ViewerCharts, ASkewedChartIsShownUpright) {
  for (const double Skew : {45.0, 285.4}) {
    TTestChart Def = FChartDef;
    Def.Skew = Skew;
    for (const QString& Name : {QStringLiteral("skew.kap"), QStringLiteral("skew.tif")}) {
      Def.Mercator = true;
      TKvPtr<IZRC2Chart> Chart(OpenChart(QString::number(Skew) + Name, Def));
      ASSERT_TRUE(Chart);
      FViewer->AddChart(Chart.get());
      FViewer->SelectChart(Chart.get());
      TZRC2LatLon Centre, Up;
      ASSERT_TRUE(Chart->PixelToLatLon(300, 200, Centre));
      ASSERT_TRUE(Chart->PixelToLatLon(300, 100, Up));
      const TViewerPixel A = ViewPixel(Centre.Lat / Deg, Centre.Lon / Deg);
      const TViewerPixel B = ViewPixel(Up.Lat / Deg, Up.Lon / Deg);
      EXPECT_NEAR(B.X, A.X, 0.05) << Skew << " " << Name.toStdString();
      EXPECT_NEAR(A.Y - B.Y, 100, 0.5) << Skew << " " << Name.toStdString();
      FViewer->RemoveChart(Chart.get());
    }
  }
}

}  // namespace
