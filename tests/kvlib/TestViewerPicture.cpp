// A whole view as a sailor sees it: chart, boat, route, track and waypoints, written to a PNG
// (bin/viewer-look.png) for a look by eye, and checked where the layers must be.
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/viewer/KvNavViewer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>

#include <cmath>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;

class ViewerPicture : public TKvLibTest {};

TEST_F(ViewerPicture, ChartBoatRouteTrackAndWaypoints) {
  const QString Dir = FHome;
  WriteTestGeoTiff(Dir + QStringLiteral("/chart.tif"), TTestChart{});
  TKvPtr<IZRC2ChartInfoManager> Infos(ZRC2ChartInfoManagerCreate(0x04000000));
  int32_t Status = -1, Extra = -1;
  TKvPtr<IZRC2Chart> Chart(
      ZRC2ChartCreate1(Infos->GetChartInfo((Dir + QStringLiteral("/chart.tif")).toStdString(), Status), Extra, Status));
  ASSERT_TRUE(Chart);
  TKvPtr<IZRC2TileManager> Tiles(ZRC2TileManagerCreate(32 << 20, nullptr, nullptr));
  IKvError* Error = nullptr;
  TKvPtr<IWaypointManager> Waypoints(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* Db = Waypoints->CreateDatabase("Picture", 0, TGUID{});
  ASSERT_NE(Db, nullptr);
  TKvPtr<IWaypointList> Visible(WaypointListCreate(0));
  for (const auto& [Lat, Lon] : {std::pair{54.185, 10.03}, {54.12, 10.17}, {54.15, 10.12}}) {
    IWaypoint* W = Db->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, Error);
    ASSERT_NE(W, nullptr);
    Visible->Add(W);
  }
  IWaypointRoute* Route = Db->AddRoute(Error);
  for (const auto& [Lat, Lon] : {std::pair{54.11, 10.02}, {54.14, 10.08}, {54.16, 10.10}, {54.19, 10.18}})
    Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, Error);
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  Routes->Add(Route);
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  for (int I = 0; I < 40; ++I)
    Track->AddPoint(46000 + I / 1440.0, {(54.105 + 0.0012 * I) * Deg, (10.19 - 0.0025 * I + 0.004 * std::sin(I / 4.0)) * Deg},
                    Error);
  TKvPtr<INavTrackDrawList> Tracks(NavTrackDrawListCreate());
  INavTrack* Shown = Track.get();
  Tracks->Add(Track.release());  // the list owns it
  (void)Shown;
  TKvPtr<INavBoat> Boat(NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {}));
  Boat->SetPosition(54.152 * Deg, 10.092 * Deg);
  // Six knots on 050°, heading 045°.
  TNavDataState State = Boat->GetNavData()->GetState();
  State.Velocity = {6 * 1852.0 / 3600, 50 * Deg};
  State.HeadingTrue = 45 * Deg;
  State.Run = State.Velocity.Speed;
  Boat->GetNavData()->SetState(State);

  constexpr int W = 640, H = 420;
  TKvPtr<INavViewer> Viewer(NavViewerCreate(nullptr, 1));
  Viewer->SetViewport(0, 0, W, H);
  Viewer->SetTileManager(Tiles.get());
  Viewer->SetDataSources(Waypoints.get(), Db, Boat.get(), nullptr, nullptr, nullptr, 0, nullptr);
  Viewer->SetVisibleWaypoints(Visible.get());
  Viewer->SetVisibleRoutes(Routes.get());
  Viewer->SetVisibleTracks(Tracks.get());
  Viewer->SetGPSFixColor(0xFF00A000);
  Viewer->SetGPSNoFixColor(0xFFFF0000);
  Viewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSDistanceCircles | NavGPSPredictedTrack);
  Viewer->SetDistanceCircles(1000);
  Viewer->AddChart(Chart.get());
  Viewer->SelectChart(Chart.get());
  Viewer->ZoomAt(0.75, *Viewer->GetViewCenterPixel());
  TKvPtr<IBmp32> Buffer(Bmp32Create(W, H, KvBmp32Opaque));
  Viewer->Render(*Buffer);
  Tiles->WaitForRequests();
  Viewer->Render(*Buffer);
  const QImage Image = Buffer->GetImage().copy();
  ASSERT_TRUE(Image.save(TestBinPath(QStringLiteral("viewer-look.png"))));

  // The boat in the colour of its fix at its position.
  TGeoPixel P;
  ASSERT_TRUE(Viewer->GetCalibration()->GeoToPixel({54.152 * Deg, 10.092 * Deg}, P));
  EXPECT_EQ(Image.pixel(int(std::lround(P.X)), int(std::lround(P.Y))), Boat->IsPositionValid() ? 0xFF00A000u : 0xFFFF0000u);
  // The track in its own colour (red, the default) at its 25th point, between two time ticks.
  ASSERT_TRUE(Viewer->GetCalibration()->GeoToPixel(
      {(54.105 + 0.0012 * 25) * Deg, (10.19 - 0.0025 * 25 + 0.004 * std::sin(25 / 4.0)) * Deg}, P));
  bool TrackSeen = false;
  for (int DY = -2; DY <= 2; ++DY)
    for (int DX = -2; DX <= 2; ++DX)
      TrackSeen |= qRed(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) > 230 &&
                   qGreen(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) < 40 &&
                   qBlue(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) < 40;
  EXPECT_TRUE(TrackSeen);
}

}  // namespace
