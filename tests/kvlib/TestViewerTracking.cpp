// Tracking the boat: where the view keeps it, what the view then allows, and how a drag ends it.
#include "ViewerTestSupport.h"

#include <kvlib/devices/KvNavMsgData.h>

namespace {

constexpr int ViewW = 400;
constexpr int ViewH = 300;

// A small panel printed turned 30 degrees around the boat's place, of the fixture chart's kind.
TTestChart TurnedPanel(TTestChart Def) {
  Def.North = 54.17;
  Def.South = 54.15;
  Def.West = 10.03;
  Def.East = 10.07;
  Def.Skew = 30;
  Def.Mercator = true;
  return Def;
}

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

// A turned panel under the boat turns the view in chart-up tracking while it is readable; zoomed
// out until it is only a speck of the view the view is north up, whether a coarser chart lies
// behind the speck or nothing does, and whether the zoom came with a new position (toolbar) or
// without (wheel). Zoomed in again, the panel stands upright again.
TEST_F(ViewerTracking, ChartUpIsNorthUpWhereTheTurnedPanelIsASpeck) {
  TTestChart Def = TurnedPanel(FChartDef);
  Def.Title = QStringLiteral("Turned Panel");
  Def.Number = QStringLiteral("T-528");
  struct TCase {
    const char* Name;
    bool Behind;      // the coarse fixture chart behind the panel
    bool NewPosition;  // each zoom step followed by UpdateView, as the toolbar's zoom does
  } const Cases[] = {{"CoarseChartBehindToolbar", true, true},
                     {"CoarseChartBehindWheel", true, false},
                     {"NothingBehindToolbar", false, true},
                     {"NothingBehindWheel", false, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKvPtr<IZRC2Chart> Panel(OpenChart(QString::fromLatin1(C.Name) + QStringLiteral(".kap"), Def));
    ASSERT_TRUE(Panel);
    if (!C.Behind) FViewer->RemoveChart(FChart.get());
    FViewer->AddChart(Panel.get());
    FViewer->SelectChart(Panel.get());
    const double Turn = Panel->GetRotation();
    ASSERT_GT(std::fabs(std::remainder(Turn, 2 * std::numbers::pi)), 0.1);
    FViewer->SetTrackingMode(NavTrackingChartUp);
    ASSERT_TRUE(FViewer->IsTrackingActive());
    ASSERT_EQ(FViewer->GetActiveChart()->GetChart(), Panel.get());
    EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "the readable panel stands upright";
    auto Zoom = [&](double Factor, int Steps) {
      for (int I = 0; I < Steps; ++I) {
        FViewer->ZoomAt(Factor, BoatPixel());
        if (C.NewPosition) FViewer->UpdateView();
      }
    };
    // 2, 4 and 8 panel pixels to a view pixel are the panel's; 16 make it a speck. The last steps
    // take the view out to some hundreds of miles across.
    Zoom(0.5, 3);
    EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "8 panel pixels to a view pixel";
    Zoom(0.5, 1);
    EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "a speck";
    Zoom(0.5, 6);
    EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "far out";
    ASSERT_EQ(FViewer->GetActiveChart()->GetChart(), Panel.get()) << "still the front chart at the boat";
    EXPECT_NEAR(BoatPixel().X, ViewW * 0.5 - 0.5, 1e-6) << "the boat kept at the tracking point";
    EXPECT_NEAR(BoatPixel().Y, ViewH * 0.5 - 0.5, 1e-6);
    Zoom(2.0, 10);
    EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "back at the panel's own scale";
    FViewer->SetTrackingMode(NavTrackingNone);
    FViewer->RemoveChart(Panel.get());
    if (!C.Behind) FViewer->AddChart(FChart.get());
    FViewer->SelectChart(FChart.get());
  }
}

// With the tracking point moved off the view's centre, chart up turns the view by the chart the
// boat is on, not by the one at the view's centre: the turned panel under the boat stands upright
// at every fix and at every scale it is readable at, though the view's centre lies on the coarse
// chart beyond it; and a boat on the coarse chart is north up though the centre lies on the panel.
TEST_F(ViewerTracking, ChartUpTurnsByTheChartAtTheBoatWhereverTheTrackingPointIs) {
  TTestChart Def = TurnedPanel(FChartDef);
  Def.Title = QStringLiteral("Turned Panel");
  TKvPtr<IZRC2Chart> Panel(OpenChart(QStringLiteral("panel.kap"), Def));
  ASSERT_TRUE(Panel);
  FViewer->AddChart(Panel.get());
  FViewer->SelectChart(Panel.get());
  const double Turn = Panel->GetRotation();
  ASSERT_GT(std::fabs(std::remainder(Turn, 2 * std::numbers::pi)), 0.1);
  // The boat at the view's left edge: the centre lies some 190 pixels east of it.
  FViewer->SetTrackingPoint(0.02f, 0.5f);
  FViewer->SetTrackingMode(NavTrackingChartUp);
  ASSERT_TRUE(FViewer->IsTrackingActive());
  // Where the boat is now, in the view.
  double Lat = 54.16, Lon = 10.05;
  auto Boat = [&] { return ViewPixel(Lat, Lon); };
  auto MoveBoat = [&](double ToLon) {
    Lon = ToLon;
    FBoat->SetPosition(Lat * Deg, Lon * Deg);
    FViewer->UpdateView();
  };
  auto AtTrackingPoint = [&] {
    EXPECT_NEAR(Boat().X, ViewW * 0.02 - 0.5, 1e-4);
    EXPECT_NEAR(Boat().Y, ViewH * 0.5 - 0.5, 1e-4);
  };
  EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9);
  AtTrackingPoint();

  // 2, 4 and 8 panel pixels to a view pixel: the panel is readable, the centre off it.
  bool CentreOffPanel = false;
  for (int Step = 1; Step <= 3; ++Step) {
    SCOPED_TRACE(Step);
    FViewer->ZoomAt(0.5, Boat());
    CentreOffPanel = CentreOffPanel || FViewer->GetActiveChart()->GetChart() != Panel.get();
    EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "zoomed";
    // Fixes along the panel, as a receiver gives them.
    for (const double At : {10.049, 10.05}) {
      MoveBoat(At);
      EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "at a fix";
      AtTrackingPoint();
    }
  }
  EXPECT_TRUE(CentreOffPanel) << "the view's centre never left the panel: the case is not made";
  FViewer->ZoomAt(0.5, Boat());
  EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "a speck at 16 panel pixels to a view pixel";
  FViewer->ZoomAt(2, Boat());
  EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-9) << "readable again";

  // West of the panel on the north-up chart, the centre on the panel.
  FViewer->ZoomAt(4, Boat());
  MoveBoat(10.02);
  ASSERT_EQ(FViewer->GetActiveChart()->GetChart(), Panel.get()) << "the centre on the panel";
  EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9);
  AtTrackingPoint();
  FViewer->ZoomAt(0.5, Boat());
  EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "zoomed";
  FViewer->RemoveChart(Panel.get());
}

// A chart chosen while chart up follows the boat on a turned panel is shown as it is without
// tracking: at its centre, at 100 %, turned as printed, whether its turn is another than the
// panel's, the same, or none, with the boat placed by hand or by a receiver's fix. The boat is not
// put back at the tracking point, neither by the choice nor once tracking is ended after it.
TEST_F(ViewerTracking, AChartChosenWhileChartUpTracksIsShownAsWithoutTracking) {
  TTestChart Def = TurnedPanel(FChartDef);
  Def.Title = QStringLiteral("Boat Panel");
  TKvPtr<IZRC2Chart> BoatPanel(OpenChart(QStringLiteral("boat.kap"), Def));
  ASSERT_TRUE(BoatPanel);
  FViewer->AddChart(BoatPanel.get());
  const double BoatTurn = BoatPanel->GetRotation();
  struct TCase {
    const char* Name;
    double Skew;
  } const Cases[] = {{"another turn", -25}, {"the same turn", 30}, {"north up", 0}};
  for (const bool ByFix : {false, true}) {
    SCOPED_TRACE(ByFix ? "boat placed by a fix" : "boat placed by hand");
    if (ByFix) {
      ASSERT_TRUE(FBoat->OpenCommunication(false));
      TNavMsgReading Fix;
      Fix.Position = TGeoPoint{54.161 * Deg, 10.051 * Deg};
      FBoat->GetDataListener()->NavMsgDataReceived(Fix);
      ASSERT_TRUE(FBoat->IsPositionValid());
    }
    int N = 0;
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      // South-east of the boat's panel, off it.
      TTestChart ChosenDef = TurnedPanel(FChartDef);
      ChosenDef.Title = QStringLiteral("Chosen");
      ChosenDef.North = 54.13;
      ChosenDef.South = 54.11;
      ChosenDef.West = 10.12;
      ChosenDef.East = 10.16;
      ChosenDef.Skew = C.Skew;
      TKvPtr<IZRC2Chart> Chosen(OpenChart(QStringLiteral("chosen%1.kap").arg(N++), ChosenDef));
      ASSERT_TRUE(Chosen);
      FViewer->AddChart(Chosen.get());
      // The chart chosen without tracking: where the view then is.
      FViewer->SetTrackingMode(NavTrackingNone);
      FViewer->SelectChart(Chosen.get());
      const TGeoPoint Centre = *FViewer->GetViewPosition();
      const double Turn = FViewer->GetRotation();
      const TViewerPixel A = ViewPixel(54.115, 10.125), B = ViewPixel(54.125, 10.155);
      ASSERT_NEAR(Turn, Chosen->GetRotation(), 1e-9);
      ASSERT_EQ(FViewer->GetActiveChart()->GetChart(), Chosen.get());

      FViewer->SelectChart(BoatPanel.get());
      FViewer->SetTrackingMode(NavTrackingChartUp);
      ASSERT_TRUE(FViewer->IsTrackingActive());
      ASSERT_NEAR(FViewer->GetRotation(), BoatTurn, 1e-9);
      auto AsWithoutTracking = [&](const char* When) {
        SCOPED_TRACE(When);
        EXPECT_NEAR(FViewer->GetViewPosition()->Latitude, Centre.Latitude, 1e-12);
        EXPECT_NEAR(FViewer->GetViewPosition()->Longitude, Centre.Longitude, 1e-12);
        EXPECT_NEAR(FViewer->GetRotation(), Turn, 1e-12);
        EXPECT_NEAR(ViewPixel(54.115, 10.125).X, A.X, 1e-6);
        EXPECT_NEAR(ViewPixel(54.115, 10.125).Y, A.Y, 1e-6);
        EXPECT_NEAR(ViewPixel(54.125, 10.155).X, B.X, 1e-6);
        EXPECT_NEAR(ViewPixel(54.125, 10.155).Y, B.Y, 1e-6);
        ASSERT_NE(FViewer->GetActiveChart(), nullptr);
        EXPECT_EQ(FViewer->GetActiveChart()->GetChart(), Chosen.get());
      };
      FViewer->SelectChart(Chosen.get());
      AsWithoutTracking("chosen");
      // As the chart view ends tracking after the choice.
      FViewer->SetTrackingMode(NavTrackingNone);
      AsWithoutTracking("tracking ended");
      EXPECT_FALSE(FViewer->IsTrackingActive());
      FViewer->UpdateView();
      AsWithoutTracking("the next fix");
      FViewer->RemoveChart(Chosen.get());
    }
  }
  FBoat->CloseCommunication();
}

// With a tracking mode stored but no position of the boat, tracking turns nothing: the panel's
// turn ends where the panel is a speck, as it does without tracking, and "Put chart upright" (the
// panel's own turn) on the speck leaves the view north up, in every mode.
class ViewerTrackingWithoutFix : public TViewerTest {
 protected:
  ViewerTrackingWithoutFix() : TViewerTest({.Width = ViewW, .Height = ViewH, .Plain = false}) {}
};

TEST_F(ViewerTrackingWithoutFix, AStoredTrackingModeKeepsNoSpecksTurn) {
  SetSources(FBoat.get());
  const TTestChart Def = TurnedPanel(FChartDef);
  TKvPtr<IZRC2Chart> Panel(OpenChart(QStringLiteral("panel.kap"), Def));
  ASSERT_TRUE(Panel);
  const double Turn = Panel->GetRotation();
  for (int32_t Mode : {NavTrackingChartUp, NavTrackingCourseUp, NavTrackingHeadUp, NavTrackingNorthUp}) {
    SCOPED_TRACE(Mode);
    FViewer->AddChart(Panel.get());
    FViewer->SetTrackingMode(Mode);
    FViewer->SelectChart(Panel.get());
    ASSERT_FALSE(FViewer->IsTrackingActive());
    ASSERT_NEAR(FViewer->GetRotation(), Turn, 1e-9);
    for (int I = 0; I < 8; ++I) {
      FViewer->ZoomAt(0.5, *FViewer->GetViewCenterPixel());
      FViewer->UpdateView();
    }
    EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "zoomed out";
    ASSERT_EQ(FViewer->GetActiveChart()->GetChart(), Panel.get());
    FViewer->SetRotation(Turn);
    EXPECT_NEAR(FViewer->GetRotation(), 0, 1e-9) << "put upright on the speck";
    FViewer->RemoveChart(Panel.get());
  }
}

}  // namespace
