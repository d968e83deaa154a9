// Tide stations in a view over the upper Chesapeake Bay from Debian's published constants: height
// stations with names and heights at the view's time, current stations' streams as arrows; written
// to pictures/viewer-tides-day.png and -night.png for a look by eye, and checked where each option
// must show or hide them.
#include "ViewerTestSupport.h"

#include <kvlib/tides/KvTideStations.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>

#include <functional>

namespace {

constexpr int W = 900, H = 640;
const QString DebianFile = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

class ViewerTides : public TViewerTest {
 protected:
  ViewerTides()
      : TViewerTest({.Width = W,
                     .Height = H,
                     .Chart = {.North = 39.30, .South = 38.80, .West = -76.65, .East = -76.20},
                     .ChartFile = QStringLiteral("bay.tif"),
                     .Plain = false,
                     .UserWaypoints = true}) {}
  void SetUp() override {
    if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
    TViewerTest::SetUp();
    FTides.reset(TideStationDatabaseCreate({DebianFile}));
    FPlanner->SetTideStationDatabase(FTides.get());
    SetSources();
    ShowChart();
    FViewer->ZoomAt(1.0, *FViewer->GetViewCenterPixel());
    FViewer->SetTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
    RenderComplete();
  }
  void TearDown() override {
    if (FPlanner) FPlanner->SetTideStationDatabase(nullptr);
    TViewerTest::TearDown();
  }
  QImage Render() {
    FViewer->Render(*FBuffer);
    return FBuffer->GetImage().copy();
  }
  // Pixels of Colour within Reach of the station's place.
  bool SeenAt(const QImage& Image, const ITideStation& S, const std::function<bool(QRgb)>& Test, int Reach = 3) const {
    const TViewerPixel P = ViewPixel(S.GetLatitude() / Deg, S.GetLongitude() / Deg);
    for (int DY = -Reach; DY <= Reach; ++DY)
      for (int DX = -Reach; DX <= Reach; ++DX) {
        const int X = int(std::lround(P.X)) + DX, Y = int(std::lround(P.Y)) + DY;
        if (X >= 0 && Y >= 0 && X < Image.width() && Y < Image.height() && Test(Image.pixel(X, Y))) return true;
      }
    return false;
  }
  const ITideStation* ByName(std::string_view Name) const {
    for (int32_t I = 0; I < FTides->GetCount(); ++I)
      if (FTides->GetItem(I)->GetName()->View() == Name) return FTides->GetItem(I);
    return nullptr;
  }

  TKvPtr<ITideStationDatabase> FTides;
};

bool StationBlue(QRgb C) { return C == 0xFF005AC8u; }
bool StreamPurple(QRgb C) { return C == 0xFFA000A0u; }

TEST_F(ViewerTides, StationsWithNamesHeightsAndStreams) {
  const ITideStation* Annapolis = ByName("Annapolis (US Naval Academy), Severn River, Maryland");
  ASSERT_TRUE(Annapolis);
  const ITideStation* Bridge = ByName("Chesapeake Bay Bridge, main channel, Chesapeake Bay, Maryland Current");
  ASSERT_TRUE(Bridge);
  const QImage Plain = Render();
  EXPECT_FALSE(SeenAt(Plain, *Annapolis, StationBlue));

  // The layers without the tide bit draw nothing.
  FViewer->SetTideOptions(NavTideStations | NavTideStreams);
  EXPECT_EQ(Render(), Plain);

  FViewer->SetTideOptions(NavTideShow | NavTideStations | NavTideStationLabels | NavTideStationHeights |
                          NavTideStreams | NavTideStreamLabels);
  const QImage Day = Render();
  ASSERT_TRUE(QDir().mkpath(TestBinPath(QStringLiteral("../pictures"))));
  ASSERT_TRUE(Day.save(TestBinPath(QStringLiteral("../pictures/viewer-tides-day.png"))));
  EXPECT_TRUE(SeenAt(Day, *Annapolis, StationBlue));
  EXPECT_TRUE(SeenAt(Day, *Bridge, StreamPurple));

  // Stations only: no streams; streams only: no stations.
  FViewer->SetTideOptions(NavTideShow | NavTideStations);
  const QImage Stations = Render();
  EXPECT_TRUE(SeenAt(Stations, *Annapolis, StationBlue));
  EXPECT_FALSE(SeenAt(Stations, *Bridge, StreamPurple));
  FViewer->SetTideOptions(NavTideShow | NavTideStreams);
  const QImage Streams = Render();
  EXPECT_FALSE(SeenAt(Streams, *Annapolis, StationBlue));
  EXPECT_TRUE(SeenAt(Streams, *Bridge, StreamPurple));

  // Six hours on the heights and streams have turned: the picture changes.
  FViewer->SetTideOptions(NavTideShow | NavTideStations | NavTideStationLabels | NavTideStationHeights |
                          NavTideStreams | NavTideStreamLabels);
  FViewer->SetTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.75);
  EXPECT_NE(Render(), Day);
  // Back at the first time, the labels laid out in the frames between draw the same picture.
  FViewer->SetTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
  EXPECT_EQ(Render(), Day);

  INightScreen* Night = GetNightScreen();
  ASSERT_NE(Night, nullptr);
  const TNightScreenOff Off{Night};
  Night->SetActive(true);
  FViewer->SetTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
  RenderComplete();
  ASSERT_TRUE(Render().save(TestBinPath(QStringLiteral("../pictures/viewer-tides-night.png"))));
}

}  // namespace
