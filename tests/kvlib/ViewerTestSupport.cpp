/*
 * Sets up the shared viewer fixture. The constructor makes the chart-info and tile managers, the
 * waypoint and route lists, the boat and the pixel buffer. SetUp opens the chart, loads the user's
 * waypoints when asked, and builds the viewer with them as sources. TearDown releases everything,
 * viewer first. Tests drive the viewer through Click and RenderComplete, then read the results
 * through Pixel, Frame, ChangedPixels and the recorded events.
 */
#include "ViewerTestSupport.h"

// The pitch is in bytes, so it is divided by 4 to count 32-bit pixels per row: with a pitch of
// 1200, pixel (2, 1) is element 302.
uint32_t BufferPixel(const IBmp32& Buffer, int X, int Y) { return Buffer.GetPixels()[Y * (Buffer.GetPitch() / 4) + X]; }

void RenderComplete(INavViewer& Viewer, IBmp32& Buffer, IZRC2TileManager& Tiles) {
  Viewer.Render(Buffer);
  // Between the two passes the workers fill the cache, so the second pass draws what the first
  // only requested.
  Tiles.WaitForRequests();
  Viewer.Render(Buffer);
}

// FChartDef is copied from FSetup.Chart, not from the moved-from Setup. This works because FSetup
// is declared before it, which the buffer size read from FSetup also needs.
TViewerTest::TViewerTest(TViewerSetup Setup)
    : FSetup(std::move(Setup)),
      FChartDef(FSetup.Chart),
      FInfos(ZRC2ChartInfoManagerCreate(0x04000000)),
      FTiles(ZRC2TileManagerCreate(32 << 20, nullptr, nullptr)),
      FVisible(WaypointListCreate(0)),
      FRoutes(WaypointRouteListCreate(0)),
      FBoat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {})),
      FBuffer(Bmp32Create(FSetup.Width, FSetup.Height, KvBmp32Opaque)) {}

void TViewerTest::SetUp() {
  TKvLibTest::SetUp();
  // ASSERT_TRUE ends SetUp here when the chart cannot be opened, and the viewer is then never
  // made.
  FChart.reset(OpenChart(FSetup.ChartFile, FChartDef));
  ASSERT_TRUE(FChart);
  if (FSetup.UserWaypoints) {
    SetDefaultRadius(100);
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
    // The planner is built on the loaded waypoints, so it must come after LoadUserWaypoints.
    FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, nullptr, nullptr, "", 0));
  }
  FViewer.reset(CreateViewer(1));
  // SetSources and the visible lists go through FViewer, so they wait until the viewer exists.
  if (FSetup.UserWaypoints) {
    SetSources();
    FViewer->SetVisibleWaypoints(FVisible.get());
    FViewer->SetVisibleRoutes(FRoutes.get());
  }
}

void TViewerTest::TearDown() {
  // The viewer was handed the planner, waypoints, tiles and chart, so it is released before any of
  // them.
  FViewer.reset();
  FPlanner.reset();
  FWaypoints.reset();
  FBoat.reset();
  FTiles.reset();
  FChart.reset();
  TKvLibTest::TearDown();
}

IZRC2Chart* TViewerTest::OpenChart(const QString& Name, const TTestChart& Def) {
  const QString File = FHome + QStringLiteral("/") + Name;
  if (Name.endsWith(QLatin1String(".kap")))
    WriteTestKap(File, Def);
  else
    WriteTestGeoTiff(File, Def);
  // Extra is only an output of ZRC2ChartCreate1 and is never checked. A failed chart-info lookup
  // is reported but does not stop the chart from being created.
  int32_t Status = -1, Extra = -1;
  IZRC2ChartInfo* Info = FInfos->GetChartInfo(File.toStdString(), Status);
  EXPECT_EQ(Status, 0) << Name.toStdString();
  return ZRC2ChartCreate1(Info, Extra, Status);
}

INavViewer* TViewerTest::CreateViewer(int32_t Id) const {
  INavViewer* Viewer = NavViewerCreate(nullptr, Id);
  Viewer->SetViewport(0, 0, FSetup.Width, FSetup.Height);
  Viewer->SetTileManager(FTiles.get());
  if (FSetup.Plain) {
    Viewer->SetShowScaleBar(false);
    Viewer->SetShowCompassNeedle(false);
  }
  return Viewer;
}

void TViewerTest::ShowChart() {
  FViewer->AddChart(FChart.get());
  FViewer->SelectChart(FChart.get());
}

void TViewerTest::SetSources(INavBoat* Boat, IGRIBManager* GRIB) {
  FViewer->SetDataSources(FWaypoints.get(), FUser, Boat, FPlanner.get(), GRIB, nullptr, 0, nullptr);
}

void TViewerTest::RecordEvents() {
  // The fixture is passed as the callback's user data and cast back inside it, so the fixture must
  // outlive the viewer, as TearDown ensures by releasing the viewer first.
  FViewer->SetOnViewerEvent(
      [](void* D, const TNavViewerEvent& E) { static_cast<TViewerTest*>(D)->FEvents.push_back(E); }, this);
}

bool TViewerTest::HasEvent(int32_t Code, void* Object) const {
  for (const TNavViewerEvent& E : FEvents)
    if (E.Code == Code && E.Object == Object) return true;
  return false;
}

bool TViewerTest::HasEventCode(int32_t Code) const {
  for (const TNavViewerEvent& E : FEvents)
    if (E.Code == Code) return true;
  return false;
}

// Rows are stored one after another, so pixel (X, Y) sits at Y × Width + X, the same index
// ChangedPixels reads from Before.
std::vector<uint32_t> TViewerTest::Frame() const {
  std::vector<uint32_t> F;
  for (int Y = 0; Y < FSetup.Height; ++Y)
    for (int X = 0; X < FSetup.Width; ++X) F.push_back(Pixel(X, Y));
  return F;
}

// Before must hold Width × Height pixels, as Frame() returns them.
std::vector<std::pair<int, int>> TViewerTest::ChangedPixels(const std::vector<uint32_t>& Before) const {
  std::vector<std::pair<int, int>> Changed;
  for (int Y = 0; Y < FSetup.Height; ++Y)
    for (int X = 0; X < FSetup.Width; ++X)
      if (Pixel(X, Y) != Before[size_t(Y) * size_t(FSetup.Width) + size_t(X)]) Changed.emplace_back(X, Y);
  return Changed;
}

TViewerPixel TViewerTest::ViewPixel(double LatDeg, double LonDeg) const {
  TGeoPixel P;
  EXPECT_TRUE(FViewer->GetCalibration()->GeoToPixel({LatDeg * Deg, LonDeg * Deg}, P));
  return {P.X, P.Y};
}

void TViewerTest::Click(const TViewerPixel& P) {
  // The pointer is moved to P before the press, as it would be for a real click.
  FViewer->MouseMove(0, int(P.X), int(P.Y), FError);
  FViewer->MouseDown(ViewerButtonLeft, ViewerLeft, int(P.X), int(P.Y), FError);
  FViewer->MouseUp(ViewerButtonLeft, 0, int(P.X), int(P.Y), FError);
}
