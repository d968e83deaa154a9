// Tracking the boat: where the view keeps it, what the view then allows, and how a drag ends it.
#include "ViewerTestSupport.h"

namespace {

constexpr int ViewW = 400;
constexpr int ViewH = 300;

class ViewerTracking : public TViewerTest {
 protected:
  ViewerTracking() : TViewerTest({.Width = ViewW, .Height = ViewH, .Plain = false}) {}
  void SetUp() override {
    TViewerTest::SetUp();
    FBoat->SetPosition(54.16 * Deg, 10.05 * Deg);
    SetSources(FBoat.get());
    RecordEvents();
    ShowChart();
  }
  TViewerPixel BoatPixel() const { return ViewPixel(54.16, 10.05); }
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
  EXPECT_TRUE(HasEventCode(NavEventTrackingChanged));
  EXPECT_NEAR(BoatPixel().X, ViewW * 0.25 - 0.5 + 30, 1e-6);
}

}  // namespace
