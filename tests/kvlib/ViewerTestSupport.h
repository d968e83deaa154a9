#pragma once
// The set-up the viewer tests share: a GeoTIFF fixture chart, a tile manager, a viewer over a
// 32-bit buffer and, where a test needs them, the user's waypoints with a route planner, a boat
// and the viewer's events.
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <numbers>
#include <string>
#include <utility>
#include <vector>

inline constexpr double Deg = std::numbers::pi / 180.0;

// Turns the night screen off when it goes, so that a test that turned it on leaves the others by day.
struct TNightScreenOff {
  INightScreen* Screen;
  ~TNightScreenOff() { Screen->SetActive(false); }
};

// $FFRRGGBB of a buffer pixel.
uint32_t BufferPixel(const IBmp32& Buffer, int X, int Y);

// Renders until every tile is in the cache: the first pass asks the workers for them.
void RenderComplete(INavViewer& Viewer, IBmp32& Buffer, IZRC2TileManager& Tiles);

struct TViewerSetup {
  int Width = 300;
  int Height = 200;
  TTestChart Chart;
  QString ChartFile = QStringLiteral("chart.tif");
  // No scale bar and no compass needle over the chart.
  bool Plain = true;
  // The user's waypoint database (loaded as at start-up) and a route planner as data sources.
  bool UserWaypoints = false;
};

class TViewerTest : public TKvLibTest {
 protected:
  explicit TViewerTest(TViewerSetup Setup);

  // Writes the chart, loads the user's waypoints when asked and sets the viewer up; the chart is
  // not added to the view.
  void SetUp() override;
  void TearDown() override;

  // A fixture chart written under the test's home (a KAP file for a name ending in ".kap", else a
  // GeoTIFF) and opened; nullptr when it cannot be opened.
  IZRC2Chart* OpenChart(const QString& Name, const TTestChart& Def);
  // A viewer of the fixture's size on the shared tiles, set up like the fixture's own.
  INavViewer* CreateViewer(int32_t Id) const;
  // The fixture chart in the view and selected.
  void ShowChart();
  // The user's waypoints and routes (when loaded) with these further sources.
  void SetSources(INavBoat* Boat = nullptr, IGRIBManager* GRIB = nullptr);
  // Keeps the viewer's events in FEvents.
  void RecordEvents();
  bool HasEvent(int32_t Code, void* Object) const;
  bool HasEventCode(int32_t Code) const;

  void RenderComplete() { ::RenderComplete(*FViewer, *FBuffer, *FTiles); }
  uint32_t Pixel(int X, int Y) const { return BufferPixel(*FBuffer, X, Y); }
  // The whole buffer, row by row.
  std::vector<uint32_t> Frame() const;
  // The pixels (X, Y) that differ from an earlier Frame().
  std::vector<std::pair<int, int>> ChangedPixels(const std::vector<uint32_t>& Before) const;
  // The view pixel of a position in degrees.
  TViewerPixel ViewPixel(double LatDeg, double LonDeg) const;
  // Mouse move, left button down and up at P.
  void Click(const TViewerPixel& P);

  const TViewerSetup FSetup;
  IKvError* FError = nullptr;
  TTestChart FChartDef;
  TKvPtr<IZRC2ChartInfoManager> FInfos;
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<IZRC2TileManager> FTiles;
  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<INavRoutePlannerManager> FPlanner;
  TKvPtr<IWaypointList> FVisible;
  TKvPtr<IWaypointRouteList> FRoutes;
  TKvPtr<INavBoat> FBoat;
  TKvPtr<INavViewer> FViewer;
  TKvPtr<IBmp32> FBuffer;
  std::vector<TNavViewerEvent> FEvents;
};
