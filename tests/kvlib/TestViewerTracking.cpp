// Tracking the boat: where the view keeps it, what the view then allows, and how a drag ends it.
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/viewer/KvNavViewer.h>

#include "support/ChartFixtures.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;
constexpr int ViewW = 400;
constexpr int ViewH = 300;

class ViewerTracking : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString File = FHome + QStringLiteral("/chart.tif");
    WriteTestGeoTiff(File, TTestChart{});
    int32_t Status = -1, Extra = -1;
    FChart.reset(ZRC2ChartCreate1(FInfos->GetChartInfo(File.toStdString(), Status), Extra, Status));
    ASSERT_TRUE(FChart);
    FBoat->SetPosition(54.16 * Deg, 10.05 * Deg);
    FViewer->SetViewport(0, 0, ViewW, ViewH);
    FViewer->SetDataSources(nullptr, nullptr, FBoat.get(), nullptr, nullptr, nullptr, 0, nullptr);
    FViewer->SetOnViewerEvent(
        [](void* D, const TNavViewerEvent& E) { static_cast<ViewerTracking*>(D)->FEvents.push_back(E.Code); }, this);
    FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());
  }
  void TearDown() override {
    FViewer.reset();
    FBoat.reset();
    TKvLibTest::TearDown();
  }
  TGeoPixel BoatPixel() const {
    TGeoPixel P;
    EXPECT_TRUE(FViewer->GetCalibration()->GeoToPixel({54.16 * Deg, 10.05 * Deg}, P));
    return P;
  }

  TKvPtr<IZRC2ChartInfoManager> FInfos{ZRC2ChartInfoManagerCreate(0x04000000)};
  TKvPtr<IZRC2Chart> FChart;
  TKvPtr<INavBoat> FBoat{NavBoatCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5, {})};
  TKvPtr<INavViewer> FViewer{NavViewerCreate(nullptr, 1)};
  std::vector<int32_t> FEvents;
};

TEST_F(ViewerTracking, KeepsTheBoatAtTheTrackingPoint) {
  EXPECT_TRUE(FViewer->CanTrack());
  EXPECT_TRUE(FViewer->CanPan());
  FViewer->SetTrackingMode(NavTrackingCentre);
  ASSERT_TRUE(FViewer->IsTrackingActive());
  EXPECT_FALSE(FViewer->CanPan());
  EXPECT_NEAR(BoatPixel().X, ViewW * 0.5 - 0.5, 1e-6);
  EXPECT_NEAR(BoatPixel().Y, ViewH * 0.5 - 0.5, 1e-6);
  FViewer->SetTrackingPoint(0.25f, 0.75f);
  EXPECT_NEAR(BoatPixel().X, ViewW * 0.25 - 0.5, 1e-6);
  EXPECT_NEAR(BoatPixel().Y, ViewH * 0.75 - 0.5, 1e-6);
  // The tracked position, in the calibration's map coordinates, is the boat's pixel.
  TGeoMapPoint M;
  ASSERT_TRUE(FViewer->GetTrackingPixel(M));
  TGeoPixel P;
  ASSERT_TRUE(FViewer->GetCalibration()->CoordToPixel(M, P));
  EXPECT_NEAR(P.X, BoatPixel().X, 1e-6);
  EXPECT_NEAR(P.Y, BoatPixel().Y, 1e-6);

  FViewer->SetRotation(30 * Deg);
  FViewer->SetTrackingMode(NavTrackingNorthUp);
  EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-12);
  EXPECT_TRUE(FViewer->CanZoom());
  FViewer->SetLockAt100(true);
  EXPECT_FALSE(FViewer->CanZoom());
  FViewer->SetLockAt100(false);

  // Dragging the view by hand ends the tracking.
  IKvError* Error = nullptr;
  FViewer->MouseDown(ViewerButtonLeft, ViewerLeft, 200, 150, Error);
  FViewer->MouseMove(ViewerLeft, 230, 150, Error);
  FViewer->MouseUp(ViewerButtonLeft, 0, 230, 150, Error);
  EXPECT_EQ(FViewer->GetTrackingMode(), NavTrackingNone);
  EXPECT_FALSE(FViewer->IsTrackingActive());
  EXPECT_NE(std::find(FEvents.begin(), FEvents.end(), NavEventTrackingChanged), FEvents.end());
  EXPECT_NEAR(BoatPixel().X, ViewW * 0.25 - 0.5 + 30, 1e-6);
}

}  // namespace
