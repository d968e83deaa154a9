#include "ViewerTestSupport.h"

#include <kvlib/tracks/KvNavTrack.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int ViewW = 640;
constexpr int ViewH = 360;
// The view's centre pixel.
constexpr double CX = ViewW / 2.0 - 0.5;
constexpr double CY = ViewH / 2.0 - 0.5;

// Longitude reduced to (-180, 180] degrees.
double LonDeg(double Radians) {
  double L = std::remainder(Radians / Deg, 360.0);
  if (L <= -180) L += 360;
  return L;
}

// Distance of P from the segment A-B.
double SegmentDistance(double PX, double PY, double AX, double AY, double BX, double BY) {
  const double DX = BX - AX, DY = BY - AY;
  const double T = std::clamp(((PX - AX) * DX + (PY - AY) * DY) / (DX * DX + DY * DY), 0.0, 1.0);
  return std::hypot(PX - (AX + T * DX), PY - (AY + T * DY));
}

// A viewer over a chart across 180° (179.9°E to 179.9°W, 600 x 400 pixels, so 3000 chart pixels
// per degree of longitude and 4000 per degree of latitude), with the user's waypoints and routes.
class ViewerDateLine : public TViewerTest {
 protected:
  ViewerDateLine()
      : TViewerTest({.Width = ViewW,
                     .Height = ViewH,
                     .Chart = {.West = 179.9, .East = 180.1},
                     .ChartFile = QStringLiteral("dateline.tif"),
                     .UserWaypoints = true}) {}
  void SetUp() override {
    TViewerTest::SetUp();
    FViewer->AddChart(FChart.get());
  }
  // The view pixel of a position in a north-up view centred on 54.15°N, CentreLon (the chart's
  // centre: 180°) with View view pixels per chart pixel of longitude, from the chart's own
  // corners and the WGS 84 Mercator the view is drawn in.
  static TViewerPixel Expected(double LatDeg, double LonDeg, double View, double CentreLon = 180) {
    const double E = std::sqrt(1 / 298.257223563 * (2 - 1 / 298.257223563));
    auto Iso = [E](double Lat) { return std::atanh(std::sin(Lat * Deg)) - E * std::atanh(E * std::sin(Lat * Deg)); };
    const double East = std::remainder(LonDeg - CentreLon, 360.0);
    return {CX + East * 3000 * View, CY + (Iso(54.15) - Iso(LatDeg)) / Deg * 3000 * View};
  }
};

TEST_F(ViewerDateLine, ChartShownAt100PercentWithItsColoursOnBothSides) {
  FViewer->SelectChart(FChart.get());
  EXPECT_NEAR(std::fabs(FViewer->GetViewPosition()->Longitude), Pi, 1e-6);
  EXPECT_GT(FViewer->GetViewPosition()->Longitude, -Pi);
  EXPECT_LE(FViewer->GetViewPosition()->Longitude, Pi);
  RenderComplete();
  int West = 0, East = 0;
  // Chart pixels well inside the fixture's squares, where the view should show them.
  for (int PY = 0; PY < FChartDef.Height; PY += 4)
    for (int PX = 0; PX < FChartDef.Width; PX += 4) {
      if (PX % 32 < 4 || PX % 32 > 28 || PY % 32 < 4 || PY % 32 > 28) continue;
      const double Lon = FChartDef.West + (PX + 0.5) / 3000, Lat = FChartDef.North - (PY + 0.5) / 4000;
      const TViewerPixel V = Expected(Lat, Lon, 1);
      const int X = int(std::lround(V.X)), Y = int(std::lround(V.Y));
      if (X < 0 || Y < 0 || X >= ViewW || Y >= ViewH) continue;
      ASSERT_EQ(Pixel(X, Y), TestChartPixel(PX, PY)) << "chart pixel " << PX << ", " << PY << " at " << X << ", " << Y;
      ++(PX < FChartDef.Width / 2 ? West : East);
    }
  EXPECT_GT(West, 500);
  EXPECT_GT(East, 500);
  // Panned over the line by whole pixels, the kept frame is shifted: it matches a fresh drawing.
  for (int I = 0; I < 6; ++I) {
    FViewer->Pan(I < 3 ? 7 : -11, 2);
    RenderComplete();
  }
  const std::vector<uint32_t> Shifted = Frame();
  FViewer->SetChartFadeColor(0);  // draws everything afresh
  RenderComplete();
  EXPECT_TRUE(Frame() == Shifted);
  // 100 % is kept where the position is, just across the line too.
  FViewer->SetPositionAtPixel({54.15 * Deg, -179.95 * Deg}, {CX, CY});
  // Map metres per chart pixel: a 3000th of a degree on the equator.
  const double ChartPixel = 6378137.0 * Deg / 3000;
  EXPECT_NEAR(FViewer->GetScale(), ChartPixel, ChartPixel * 0.01);
  EXPECT_NEAR(LonDeg(FViewer->GetViewPosition()->Longitude), -179.95, 1e-9);
}

TEST_F(ViewerDateLine, WaypointAcrossTheLineIsDrawnFoundAndReadBackInOneTurn) {
  TKvPtr<IBmp32> Icon(Bmp32Create(7, 7, 0));
  Icon->Clear(0xFFFF0000);
  IWaypointType* Type = FUser->AddType(Icon.get(), nullptr, false, 3, 3, {}, {}, {}, FError);
  ASSERT_NE(Type, nullptr) << Why(FError);
  IWaypoint* W = FUser->AddWaypoint({54.15 * Deg, -179.95 * Deg, 0}, Type, FError);
  ASSERT_NE(W, nullptr) << Why(FError);
  FVisible->Add(W);
  FViewer->SetWaypointOptions(NavWaypointShow);
  // Centred at 179.95°E, half a chart pixel per view pixel: the waypoint lies 0.1° (150 view
  // pixels) east of the centre.
  FViewer->SetPositionAtPixel({54.15 * Deg, 179.95 * Deg}, {CX, CY});
  FViewer->ZoomAt(0.5, {CX, CY});
  const TViewerPixel Want{CX + 150, CY};
  FViewer->Render(*FBuffer);
  for (const auto& [DX, DY] : {std::pair{0, 0}, {-2, -2}, {2, 2}})
    EXPECT_EQ(Pixel(int(std::lround(Want.X)) + DX, int(std::lround(Want.Y)) + DY), 0xFFFF0000u) << DX << ", " << DY;
  FViewer->MouseMove(0, int(std::lround(Want.X)), int(std::lround(Want.Y)), FError);
  EXPECT_EQ(FViewer->GetWaypointAtMouse(), W);
  // The position under the mouse is read in (-180°, 180°].
  EXPECT_NEAR(FViewer->GetMousePosition()->Longitude / Deg, -179.95, 1e-3);
  // The view's calibration (frame, printing) places the waypoint where the view draws it.
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  ASSERT_NE(C, nullptr);
  TGeoPixel P;
  ASSERT_TRUE(C->GeoToPixel({54.15 * Deg, -179.95 * Deg}, P));
  EXPECT_NEAR(P.X, Want.X, 0.5);
  EXPECT_NEAR(P.Y, Want.Y, 0.5);
  TGeoPoint G;
  ASSERT_TRUE(C->PixelToGeo({Want.X, Want.Y}, G));
  EXPECT_NEAR(LonDeg(G.Longitude), -179.95, 1e-3);
  // A waypoint made by a click there is stored in (-180°, 180°].
  FViewer->SetMouseMode(NavMouseWaypointEdit);
  const int NX = int(std::lround(Want.X)) + 40, NY = int(std::lround(Want.Y)) + 40;
  Click({double(NX), double(NY)});
  ASSERT_EQ(FUser->GetWaypointCount(), 2);
  const double Lon = FUser->GetWaypoint(1)->GetPosition().Longitude;
  EXPECT_GT(Lon, -Pi);
  EXPECT_LE(Lon, Pi);
  EXPECT_NEAR(Lon / Deg, -179.95 + 40 / 1500.0, 1e-3);
}

TEST_F(ViewerDateLine, RouteLegAcrossTheLineIsShort) {
  FViewer->SelectChart(FChart.get());
  RenderComplete();
  const std::vector<uint32_t> Before = Frame();
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_NE(Stored, nullptr) << Why(FError);
  Stored->AddPoint({54.13 * Deg, 179.9 * Deg, 0}, 100, FError);
  Stored->AddPoint({54.17 * Deg, -179.9 * Deg, 0}, 100, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  FRoutes->Add(Stored);
  RenderComplete();
  const TViewerPixel A = Expected(54.13, 179.9, 1), B = Expected(54.17, -179.9, 1);
  const std::vector<std::pair<int, int>> Lit = ChangedPixels(Before);
  int Far = 0;
  // The line is 2 pixels wide; the points' dots reach 5 pixels from their centres.
  for (const auto& [X, Y] : Lit) Far += SegmentDistance(X, Y, A.X, A.Y, B.X, B.Y) > 6;
  EXPECT_EQ(Far, 0);
  EXPECT_GT(Lit.size(), 600u);
  // The leg's middle, on the line itself, is drawn.
  const int MX = int(std::lround((A.X + B.X) / 2)), MY = int(std::lround((A.Y + B.Y) / 2));
  EXPECT_NE(Pixel(MX, MY), Before[size_t(MY) * ViewW + MX]);
}

TEST_F(ViewerDateLine, ChartBoundsStayAroundTheChart) {
  // Centred at 179.95°E, half a chart pixel per view pixel.
  FViewer->SetPositionAtPixel({54.15 * Deg, 179.95 * Deg}, {CX, CY});
  FViewer->ZoomAt(0.5, {CX, CY});
  RenderComplete();
  const std::vector<uint32_t> Before = Frame();
  FViewer->SetShowChartBounds(true);
  RenderComplete();
  // The chart's rectangle, 300 view pixels wide, its west edge 75 pixels left of the centre.
  const TViewerPixel NW = Expected(54.2, 179.9, 0.5, 179.95), SE = Expected(54.1, -179.9, 0.5, 179.95);
  int WestEdge = 0, EastEdge = 0, Elsewhere = 0;
  for (const auto& [X, Y] : ChangedPixels(Before)) {
    const bool InRows = Y > NW.Y - 3 && Y < SE.Y + 3, InColumns = X > NW.X - 3 && X < SE.X + 3;
    if (InRows && std::fabs(X - NW.X) < 3)
      ++WestEdge;
    else if (InRows && std::fabs(X - SE.X) < 3)
      ++EastEdge;
    else if (!(InColumns && (std::fabs(Y - NW.Y) < 3 || std::fabs(Y - SE.Y) < 3)))
      ++Elsewhere;
  }
  EXPECT_EQ(Elsewhere, 0);
  EXPECT_GT(WestEdge, 60) << "a dashed line along 179.9°E";
  EXPECT_GT(EastEdge, 60) << "a dashed line along 179.9°W";
}

TEST_F(ViewerDateLine, DetailedChartAcrossTheLineShowsInFrontOfACoarserOne) {
  // The same picture over ten times the longitude.
  TTestChart Coarse = FChartDef;
  Coarse.West = 179.0;
  Coarse.East = 181.0;
  TKvPtr<IZRC2Chart> CoarseChart(OpenChart(QStringLiteral("coarse.tif"), Coarse));
  ASSERT_TRUE(CoarseChart);
  FViewer->AddChart(CoarseChart.get());
  ASSERT_EQ(FViewer->GetChartCount(), 2);
  EXPECT_EQ(FViewer->FindChart(nullptr)->GetChart(), CoarseChart.get()) << "the coarser chart behind";
  FViewer->SetPositionAtPixel({54.15 * Deg, -179.99 * Deg}, {CX, CY});
  ASSERT_NE(FViewer->GetActiveChart(), nullptr);
  EXPECT_EQ(FViewer->GetActiveChart()->GetChart(), FChart.get());
}

TEST_F(ViewerDateLine, BoatTrackedAcrossTheLineWithItsTrack) {
  FBoat->SetPosition(54.15 * Deg, 179.99 * Deg);
  SetSources(FBoat.get());
  FViewer->SetGPSOptions(0);
  FViewer->SetPositionAtPixel({54.15 * Deg, 179.99 * Deg}, {CX, CY});
  FViewer->ZoomAt(0.5, {CX, CY});
  FViewer->SetTrackingMode(NavTrackingCentre);
  // The boat sails east over the line; the view follows it.
  FBoat->SetPosition(54.15 * Deg, -179.99 * Deg);
  FViewer->UpdateView();
  EXPECT_NEAR(FViewer->GetViewPosition()->Longitude / Deg, -179.99, 1e-9);
  const IGeodeticCalibration* C = FViewer->GetCalibration();
  ASSERT_NE(C, nullptr);
  TGeoMapPoint M;
  TGeoPixel P;
  ASSERT_TRUE(FViewer->GetTrackingPixel(M));
  ASSERT_TRUE(C->CoordToPixel(M, P));
  EXPECT_NEAR(P.X, CX, 1e-6);
  EXPECT_NEAR(P.Y, CY, 1e-6);
  // Where it came from, 0.04° west, behind the line.
  ASSERT_TRUE(C->GeoToPixel({54.15 * Deg, 179.97 * Deg}, P));
  EXPECT_NEAR(P.X, CX - 60, 0.5);

  RenderComplete();
  const std::vector<uint32_t> Before = Frame();
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  for (int I = 0; I <= 12; ++I) Track->AddPoint(46000 + I / 1440.0, {54.15 * Deg, (179.97 + 0.005 * I) * Deg}, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  TKvPtr<INavTrackDrawList> Tracks(NavTrackDrawListCreate());
  Tracks->Add(Track.release());
  // The line alone, without time marks.
  FViewer->SetTrackPointInterval(0);
  FViewer->SetTrackTimeInterval(0);
  FViewer->SetVisibleTracks(Tracks.get());
  RenderComplete();
  const TViewerPixel A = Expected(54.15, 179.97, 0.5, -179.99), B = Expected(54.15, -179.97, 0.5, -179.99);
  const std::vector<std::pair<int, int>> Lit = ChangedPixels(Before);
  int Far = 0;
  for (const auto& [X, Y] : Lit) Far += SegmentDistance(X, Y, A.X, A.Y, B.X, B.Y) > 4;
  EXPECT_EQ(Far, 0);
  EXPECT_GT(Lit.size(), 100u);
  FViewer->SetVisibleTracks(nullptr);
}

}  // namespace
