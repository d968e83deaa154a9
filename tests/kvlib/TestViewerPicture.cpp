// A whole view as a sailor sees it: chart, boat with its current track and logbook, route, a
// track and waypoints, written to a PNG (bin/viewer-look.png) for a look by eye, and checked
// where the layers must be.
#include "ViewerTestSupport.h"

#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/tracks/KvNavTrack.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

namespace {

constexpr int W = 640, H = 420;

class ViewerPicture : public TViewerTest {
 protected:
  ViewerPicture() : TViewerTest({.Width = W, .Height = H, .Plain = false}) {}
};

// Whether a pixel within two of the geographic position passes Test.
bool SeenNear(const QImage& Image, const IGeodeticCalibration& C, double LatDeg, double LonDeg,
              const std::function<bool(QRgb)>& Test) {
  TGeoPixel P;
  if (!C.GeoToPixel({LatDeg * Deg, LonDeg * Deg}, P)) return false;
  for (int DY = -2; DY <= 2; ++DY)
    for (int DX = -2; DX <= 2; ++DX)
      if (Test(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY))) return true;
  return false;
}

// Dark orange: no colour of the test chart comes near it.
bool Orange(QRgb C) { return qRed(C) > 235 && std::abs(qGreen(C) - 0x8C) < 20 && qBlue(C) < 30; }
bool Book(QRgb C) {
  return std::abs(qRed(C) - 0x1E) < 12 && std::abs(qGreen(C) - 0x3C) < 12 && std::abs(qBlue(C) - 0x8C) < 12;
}

TEST_F(ViewerPicture, ChartBoatRouteTrackAndWaypoints) {
  const QString Dir = FHome;
  IKvError* Error = nullptr;
  FWaypoints.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  FUser = FWaypoints->CreateDatabase("Picture", 0, TGUID{});
  ASSERT_NE(FUser, nullptr);
  for (const auto& [Lat, Lon] : {std::pair{54.185, 10.03}, {54.12, 10.17}, {54.15, 10.12}}) {
    IWaypoint* Point = FUser->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, Error);
    ASSERT_NE(Point, nullptr);
    FVisible->Add(Point);
  }
  IWaypointRoute* Route = FUser->AddRoute(Error);
  for (const auto& [Lat, Lon] : {std::pair{54.11, 10.02}, {54.14, 10.08}, {54.16, 10.10}, {54.19, 10.18}})
    Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, Error);
  FRoutes->Add(Route);
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  for (int I = 0; I < 40; ++I)
    Track->AddPoint(46000 + I / 1440.0, {(54.105 + 0.0012 * I) * Deg, (10.19 - 0.0025 * I + 0.004 * std::sin(I / 4.0)) * Deg},
                    Error);
  TKvPtr<INavTrackDrawList> Tracks(NavTrackDrawListCreate());
  INavTrack* Shown = Track.get();
  Tracks->Add(Track.release());  // the list owns it
  (void)Shown;
  FBoat->SetPosition(54.152 * Deg, 10.092 * Deg);
  // The boat's current track, in orange, from the north-west up to the boat.
  TKvPtr<INavTrack> Current(NavTrackCreate1(NavTrackKindPlain));
  Current->SetColor(0xFFFF8C00);
  for (int I = 0; I <= 30; ++I)
    Current->AddPoint(46000.5 + I / 1440.0, {(54.18 - 0.028 * I / 30) * Deg, (10.06 + 0.032 * I / 30) * Deg}, Error);
  FBoat->SetTrack(Current.get());
  // Its logbook with one entry that has a position and one that has none.
  TKvPtr<INavLogbook> Logbook(NavLogbookCreate(Dir.toStdString(), 46000.5, 0, nullptr, Error));
  ASSERT_TRUE(Logbook) << (Error ? ErrorToStr(Error)->View() : "");
  TNavLogData Log;
  Log.Time = 46000.51;
  Log.HasPosition = true;
  Log.Position = {54.135 * Deg, 10.15 * Deg};
  INavLogbookEntry* Entry = Logbook->AddEntry("Reefed", "", NavLogbookKindManual, &Log, false, false);
  Logbook->AddEntry("Coffee", "", NavLogbookKindManual, nullptr, false, false);
  FBoat->SetLogbook(Logbook.get());
  // Six knots on 050°, heading 045°, as the receiver and the compass tell.
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNavMsgReading Reading;
  Reading.Position = TGeoPoint{54.152 * Deg, 10.092 * Deg};
  Reading.SOG = 6 * 1852.0 / 3600;
  Reading.COG = 50 * Deg;
  Reading.HeadingTrue = 45 * Deg;
  FBoat->GetDataListener()->NavMsgDataReceived(Reading);

  SetSources(FBoat.get());
  FViewer->SetVisibleWaypoints(FVisible.get());
  FViewer->SetVisibleRoutes(FRoutes.get());
  FViewer->SetVisibleTracks(Tracks.get());
  FViewer->SetGPSFixColor(0xFF00A000);
  FViewer->SetGPSNoFixColor(0xFFFF0000);
  FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSDistanceCircles | NavGPSPredictedTrack);
  FViewer->SetDistanceCircles(1000);
  FViewer->SetShowActiveLogbook(true);
  std::vector<TNavViewerEvent> Notes;
  FViewer->SetOnNotify(
      [](void* D, const TNavViewerEvent& E) { static_cast<std::vector<TNavViewerEvent>*>(D)->push_back(E); }, &Notes);
  ShowChart();
  FViewer->ZoomAt(0.75, *FViewer->GetViewCenterPixel());
  RenderComplete();
  const QImage Image = FBuffer->GetImage().copy();
  ASSERT_TRUE(Image.save(TestBinPath(QStringLiteral("viewer-look.png"))));

  // The boat in the colour of its fix at its position.
  TGeoPixel P;
  ASSERT_TRUE(FViewer->GetCalibration()->GeoToPixel({54.152 * Deg, 10.092 * Deg}, P));
  EXPECT_EQ(Image.pixel(int(std::lround(P.X)), int(std::lround(P.Y))), FBoat->IsPositionValid() ? 0xFF00A000u : 0xFFFF0000u);
  // The track in its own colour (red, the default) at its 25th point, between two time ticks.
  ASSERT_TRUE(FViewer->GetCalibration()->GeoToPixel(
      {(54.105 + 0.0012 * 25) * Deg, (10.19 - 0.0025 * 25 + 0.004 * std::sin(25 / 4.0)) * Deg}, P));
  bool TrackSeen = false;
  for (int DY = -2; DY <= 2; ++DY)
    for (int DX = -2; DX <= 2; ++DX)
      TrackSeen |= qRed(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) > 230 &&
                   qGreen(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) < 40 &&
                   qBlue(Image.pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY)) < 40;
  EXPECT_TRUE(TrackSeen);
  // The current track in its colour a quarter of the way to the boat (between two ticks), the logbook entry's mark at
  // its position; a click on the mark asks the program to open the entry.
  const IGeodeticCalibration& C = *FViewer->GetCalibration();
  EXPECT_TRUE(SeenNear(Image, C, 54.18 - 0.028 / 4, 10.06 + 0.032 / 4, Orange));
  EXPECT_TRUE(SeenNear(Image, C, 54.135, 10.15, Book));
  ASSERT_TRUE(C.GeoToPixel({54.135 * Deg, 10.15 * Deg}, P));
  const int X = int(std::lround(P.X)) + 2, Y = int(std::lround(P.Y)) + 2;
  Click({double(X), double(Y)});
  ASSERT_FALSE(Notes.empty());
  EXPECT_EQ(Notes.back().Code, NavNotifyLogbookEntry);
  EXPECT_EQ(Notes.back().Object, static_cast<void*>(Entry));

  // Both go with their switches; the current track also with the tracks' one.
  const std::tuple<bool, uint8_t, bool> Switches[] = {{false, 1, false}, {true, 0, false}};
  for (const auto& [TrackActive, ShowTracks, ShowBook] : Switches) {
    FViewer->SetShowTrackActive(TrackActive);
    FViewer->SetShowVisibleTracks(ShowTracks);
    FViewer->SetShowActiveLogbook(ShowBook);
    FViewer->Render(*FBuffer);
    const QImage Off = FBuffer->GetImage();
    EXPECT_FALSE(SeenNear(Off, C, 54.18 - 0.028 / 4, 10.06 + 0.032 / 4, Orange));
    EXPECT_FALSE(SeenNear(Off, C, 54.135, 10.15, Book));
  }
  FBoat->SetTrack(nullptr);
  FBoat->SetLogbook(nullptr);
}

}  // namespace
