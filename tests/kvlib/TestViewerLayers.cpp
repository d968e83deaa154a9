#include "ViewerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int ViewW = 320;
constexpr int ViewH = 240;

// A viewer over a chart with the user's waypoints and a planned route, as the program sets it up.
class ViewerLayers : public TViewerTest {
 protected:
  ViewerLayers() : TViewerTest({.Width = ViewW, .Height = ViewH, .Plain = false, .UserWaypoints = true}) {}
  void SetUp() override {
    TViewerTest::SetUp();
    RecordEvents();
    ShowChart();
  }
  // A visible waypoint at 54.16° N 10.07° E whose icon is a Size x Size red square with its
  // origin in the middle; waypoints are shown, names not.
  IWaypoint* AddRedSquareWaypoint(int Size) {
    TKvPtr<IBmp32> Icon(Bmp32Create(Size, Size, 0));
    Icon->Clear(0xFFFF0000);
    const float Origin = float(Size / 2);
    IWaypointType* Type = FUser->AddType(Icon.get(), nullptr, false, Origin, Origin, {}, {}, {}, FError);
    EXPECT_NE(Type, nullptr) << Why(FError);
    IWaypoint* W = Type ? FUser->AddWaypoint({54.16 * Deg, 10.07 * Deg, 0}, Type, FError) : nullptr;
    EXPECT_NE(W, nullptr) << Why(FError);
    if (W) FVisible->Add(W);
    FViewer->SetWaypointOptions(NavWaypointShow);
    return W;
  }
};

TEST_F(ViewerLayers, WaypointIconAtItsPositionAndFoundUnderTheMouse) {
  IWaypoint* W = AddRedSquareWaypoint(9);
  ASSERT_NE(W, nullptr);
  FViewer->Render(*FBuffer);
  const TViewerPixel P = ViewPixel(54.16, 10.07);
  for (const auto& [DX, DY] : {std::pair{0, 0}, {-3, -3}, {3, 3}, {-3, 3}})
    EXPECT_EQ(Pixel(int(std::lround(P.X)) + DX, int(std::lround(P.Y)) + DY), 0xFFFF0000u) << DX << ", " << DY;
  EXPECT_NE(Pixel(int(std::lround(P.X)) + 8, int(std::lround(P.Y))), 0xFFFF0000u);

  FViewer->MouseMove(0, int(P.X) + 2, int(P.Y) - 1, FError);
  EXPECT_EQ(FViewer->GetWaypointAtMouse(), W);
  EXPECT_TRUE(FViewer->IsObjectAtMouseA());
  FViewer->MouseMove(0, int(P.X) + 30, int(P.Y), FError);
  EXPECT_EQ(FViewer->GetWaypointAtMouse(), nullptr);
  // A click selects it.
  Click({P.X + 1, P.Y});
  EXPECT_TRUE(HasEvent(NavEventWaypointSelected, W));
  EXPECT_EQ(FViewer->GetSelectedWaypoint(), W);
}

TEST_F(ViewerLayers, AWaypointsNameIsDrawnInTheCellOfItsNamePosition) {
  IWaypoint* W = AddRedSquareWaypoint(9);
  ASSERT_NE(W, nullptr);
  W->SetName("Buoy", FError);
  ASSERT_EQ(FError, nullptr);
  RenderComplete();
  const std::vector<uint32_t> IconOnly = Frame();
  const TViewerPixel P = ViewPixel(54.16, 10.07);
  FViewer->SetWaypointOptions(NavWaypointShow | NavWaypointNames);
  // Cells counted down the columns: the name's middle lies left of, over or right of the icon,
  // and above, level with or below it.
  struct Case {
    const char* Name;
    int32_t Position;
    int Column;  // -1 left, 0 centred, 1 right
    int Row;     // -1 above, 0 level, 1 below
  };
  const Case Cases[] = {
      {"top left", 0, -1, -1},   {"middle left", 1, -1, 0}, {"bottom left", 2, -1, 1},
      {"top centre", 3, 0, -1},  {"centre", 4, 0, 0},       {"bottom centre", 5, 0, 1},
      {"top right", 6, 1, -1},   {"middle right", 7, 1, 0}, {"bottom right", 8, 1, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    W->SetNamePosition(C.Position, FError);
    ASSERT_EQ(FError, nullptr);
    RenderComplete();
    const auto Changed = ChangedPixels(IconOnly);
    ASSERT_FALSE(Changed.empty());
    int X0 = ViewW, X1 = -1, Y0 = ViewH, Y1 = -1;
    for (const auto& [X, Y] : Changed) {
      X0 = std::min(X0, X), X1 = std::max(X1, X);
      Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
    }
    const double MidX = (X0 + X1) / 2.0, MidY = (Y0 + Y1) / 2.0;
    auto Side = [](double Mid, double At) { return Mid < At - 5 ? -1 : Mid > At + 5 ? 1 : 0; };
    EXPECT_EQ(Side(MidX, P.X), C.Column) << MidX << " against " << P.X;
    EXPECT_EQ(Side(MidY, P.Y), C.Row) << MidY << " against " << P.Y;
    // Beside the icon the name leaves the icon itself alone.
    if (C.Position != 4) {
      EXPECT_EQ(Pixel(int(std::lround(P.X)), int(std::lround(P.Y))), 0xFFFF0000u);
    }
  }
}

TEST_F(ViewerLayers, TheSelectedWaypointIsRingedClearOfItsIcon) {
  // A 21 x 21 icon: a ring of the old fixed radius lay on its edge and went unseen.
  IWaypoint* W = AddRedSquareWaypoint(21);
  ASSERT_NE(W, nullptr);
  RenderComplete();
  const std::vector<uint32_t> Plain = Frame();
  FViewer->SetSelectedWaypoint(W);
  RenderComplete();
  const TViewerPixel P = ViewPixel(54.16, 10.07);
  int Outside = 0;
  for (const auto& [X, Y] : ChangedPixels(Plain)) {
    EXPECT_LE(std::hypot(X - P.X, Y - P.Y), 22) << X << ", " << Y;
    if (std::abs(X - P.X) > 11 || std::abs(Y - P.Y) > 11) ++Outside;
  }
  EXPECT_GT(Outside, 40);
}

TEST_F(ViewerLayers, WaypointsAtTheEdgesOfATurnedViewAndAcrossTheDateLine) {
  TKvPtr<IBmp32> Icon(Bmp32Create(5, 5, 0));
  Icon->Clear(0xFFFF0000);
  IWaypointType* Type = FUser->AddType(Icon.get(), nullptr, false, 2, 2, {}, {}, {}, FError);
  ASSERT_NE(Type, nullptr) << Why(FError);
  FViewer->SetWaypointOptions(NavWaypointShow);
  FViewer->SetShowScaleBar(false);
  FViewer->SetShowCompassNeedle(false);
  struct {
    const char* Name;
    double Rotation;  // degrees
    TGeoPoint Centre;
  } const Cases[] = {{"Turned", 35, {54.15 * Deg, 10.1 * Deg}}, {"Date line", 0, {54.15 * Deg, 179.9995 * Deg}},
                     {"Date line turned", 120, {-40 * Deg, -179.9995 * Deg}}};
  for (const auto& Case : Cases) {
    FVisible->Clear();
    FViewer->SetRotation(Case.Rotation * Deg);
    FViewer->SetPositionAtPixel(Case.Centre, {ViewW / 2.0, ViewH / 2.0});
    // Waypoints just inside every corner; near the date line some lie on its other side.
    const std::pair<int, int> Corners[] = {{3, 3}, {ViewW - 4, 3}, {3, ViewH - 4}, {ViewW - 4, ViewH - 4}};
    for (const auto& [X, Y] : Corners) {
      TGeoPoint G;
      ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({double(X), double(Y)}, G));
      G.Longitude = std::remainder(G.Longitude, 2 * std::numbers::pi);
      IWaypoint* W = FUser->AddWaypoint({G.Latitude, G.Longitude, 0}, Type, FError);
      ASSERT_NE(W, nullptr) << Why(FError);
      FVisible->Add(W);
    }
    FViewer->Render(*FBuffer);
    for (const auto& [X, Y] : Corners) EXPECT_EQ(Pixel(X, Y), 0xFFFF0000u) << Case.Name << " " << X << ", " << Y;
    FViewer->MouseMove(0, ViewW - 4, ViewH - 4, FError);
    EXPECT_NE(FViewer->GetWaypointAtMouse(), nullptr) << Case.Name;
  }
}

TEST_F(ViewerLayers, WaypointModeCreatesAndMovesWaypoints) {
  FViewer->SetMouseMode(NavMouseWaypointEdit);
  const TViewerPixel At{100, 100};
  Click(At);
  ASSERT_EQ(FUser->GetWaypointCount(), 1);
  IWaypoint* W = FUser->GetWaypoint(0);
  EXPECT_TRUE(HasEvent(NavEventWaypointCreated, W));
  // It is the selected waypoint, and says so after its creation.
  EXPECT_EQ(FViewer->GetSelectedWaypoint(), W);
  std::vector<int32_t> Codes;
  for (const TNavViewerEvent& E : FEvents)
    if (E.Object == W) Codes.push_back(E.Code);
  EXPECT_EQ(Codes, (std::vector<int32_t>{NavEventWaypointCreated, NavEventWaypointSelected}));
  FVisible->Add(W);
  const TWaypointPosition Pos = W->GetPosition();
  TGeoPoint G;
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({100, 100}, G));
  EXPECT_NEAR(Pos.Latitude, G.Latitude, 1e-9);
  EXPECT_NEAR(Pos.Longitude, G.Longitude, 1e-9);
  // Dragged 40 pixels to the right.
  FViewer->MouseMove(0, 100, 100, FError);
  FViewer->MouseDown(ViewerButtonLeft, ViewerLeft, 100, 100, FError);
  FViewer->MouseMove(ViewerLeft, 120, 100, FError);
  FViewer->MouseMove(ViewerLeft, 140, 100, FError);
  FViewer->MouseUp(ViewerButtonLeft, 0, 140, 100, FError);
  EXPECT_TRUE(HasEvent(NavEventWaypointMoved, W));
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({140, 100}, G));
  EXPECT_NEAR(W->GetPosition().Longitude, G.Longitude, 1e-9);
}

TEST_F(ViewerLayers, DraggingARoutePointRaisesRoutePointMoved) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_NE(Stored, nullptr);
  for (const auto& [Lat, Lon] : {std::pair{54.13, 10.05}, {54.15, 10.10}, {54.17, 10.15}})
    Stored->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, FError);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  FViewer->SetEditRoute(Route);
  FViewer->SetMouseMode(NavMouseRouteEdit);
  FViewer->SetRouteEditMode(NavRouteEditAdd | NavRouteEditMove);
  const TViewerPixel P = ViewPixel(54.15, 10.10);
  FViewer->MouseMove(0, int(P.X), int(P.Y), FError);
  EXPECT_EQ(FViewer->GetRouteEditHit(), NavRouteHitPoint);
  EXPECT_EQ(FViewer->GetRoutePointAtMouse(), Route->GetPoint(1));
  FViewer->MouseDown(ViewerButtonLeft, ViewerLeft, int(P.X), int(P.Y), FError);
  EXPECT_EQ(FViewer->GetMouseState(), NavMouseStateDragObject);
  FViewer->MouseMove(ViewerLeft, int(P.X) + 10, int(P.Y) + 25, FError);
  FViewer->MouseMove(ViewerLeft, int(P.X) + 20, int(P.Y) + 50, FError);
  FViewer->MouseUp(ViewerButtonLeft, 0, int(P.X) + 20, int(P.Y) + 50, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRoutePoint* Moved = Route->GetPoint(1);
  EXPECT_TRUE(HasEvent(NavEventRoutePointMoved, Moved));
  TGeoPoint G;
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({double(int(P.X) + 20), double(int(P.Y) + 50)}, G));
  EXPECT_NEAR(Moved->GetPosition().Latitude, G.Latitude, 1e-9);
  EXPECT_NEAR(Stored->GetPoint(1)->GetPosition().Longitude, G.Longitude, 1e-9);

  // A click on empty chart appends, a click on a leg inserts.
  Click({20, 20});
  ASSERT_EQ(Route->GetPointCount(), 4);
  EXPECT_TRUE(HasEvent(NavEventRoutePointAdded, Route->GetPoint(3)));
  const TViewerPixel A = ViewPixel(54.13, 10.05);
  const TViewerPixel B{double(int(P.X) + 20), double(int(P.Y) + 50)};
  Click({(A.X + B.X) / 2, (A.Y + B.Y) / 2});
  ASSERT_EQ(Route->GetPointCount(), 5);
  EXPECT_TRUE(HasEvent(NavEventRoutePointInserted, Route->GetPoint(1)));
  // With delete on, a click on a point asks for its deletion and changes nothing itself.
  FViewer->SetRouteEditMode(NavRouteEditDelete);
  Click(A);
  EXPECT_TRUE(HasEvent(NavEventRoutePointDelete, Route->GetPoint(0)));
  EXPECT_EQ(Route->GetPointCount(), 5);
}

TEST_F(ViewerLayers, DraggingTheViewPansAndDistanceModeMeasures) {
  TGeoPoint Before, After;
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({100, 100}, Before));
  int Repaints = 0;
  FViewer->SetRepaintCallback([](void* D) { ++*static_cast<int*>(D); }, &Repaints);
  FViewer->MouseDown(ViewerButtonLeft, ViewerLeft, 100, 100, FError);
  EXPECT_EQ(FViewer->GetMouseState(), NavMouseStateDragView);
  FViewer->MouseMove(ViewerLeft, 130, 110, FError);
  FViewer->MouseUp(ViewerButtonLeft, 0, 130, 110, FError);
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({130, 110}, After));
  EXPECT_NEAR(After.Latitude, Before.Latitude, 1e-10);
  EXPECT_NEAR(After.Longitude, Before.Longitude, 1e-10);
  EXPECT_TRUE(HasEvent(NavEventViewChanged, nullptr));
  EXPECT_GE(Repaints, 1) << "a dragged view is redrawn at once";

  FViewer->SetMouseMode(NavMouseDistance);
  Click({50, 50});
  Click({150, 50});
  EXPECT_TRUE(HasEvent(NavEventDistancePointAdded, nullptr));
  FViewer->MouseMove(0, 150, 50, FError);
  const int32_t Id = FViewer->GetDistancePointAtMouse();
  EXPECT_GE(Id, 0);
  EXPECT_TRUE(FViewer->IsObjectAtMouseE());
  FViewer->DeleteDistancePoint(Id);
  FViewer->MouseMove(0, 150, 50, FError);
  EXPECT_EQ(FViewer->GetDistancePointAtMouse(), -1);
  EXPECT_TRUE(HasEvent(NavEventDistancePointsChanged, nullptr));
}

// While the view only pans, routes and waypoints come from a layer kept between frames: whatever
// they show that changes reaches the very next frame, as a viewer drawing them anew shows it.
TEST_F(ViewerLayers, TheKeptLayerOfRoutesAndWaypointsFollowsEveryChange) {
  // Icons are placed on whole pixels: positions are kept off the half-way points between them,
  // where a rounding of the view's centre may tip an icon either way.
  IWaypoint* W = AddRedSquareWaypoint(9);
  ASSERT_NE(W, nullptr);
  W->SetPosition({54.1613 * Deg, 10.0707 * Deg, 0}, FError);
  W->SetName("Buoy", FError);
  IWaypoint* Other = FUser->AddWaypoint({54.1407 * Deg, 10.0513 * Deg, 0}, nullptr, FError);
  ASSERT_NE(Other, nullptr) << Why(FError);
  FVisible->Add(Other);
  FViewer->SetWaypointOptions(NavWaypointShow | NavWaypointNames);
  IWaypointRoute* Route = FUser->AddRoute(FError);
  ASSERT_NE(Route, nullptr) << Why(FError);
  for (const auto& [Lat, Lon] : {std::pair{54.12, 10.03}, {54.15, 10.09}, {54.18, 10.12}})
    Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, FError);
  FRoutes->Add(Route);
  std::vector<IZRC2Chart*> Charts{FChart.get()};
  INightScreen* Night = GetNightScreen();
  ASSERT_NE(Night, nullptr);
  const TNightScreenOff Off{Night};

  TKvPtr<IBmp32> FreshBuffer(Bmp32Create(ViewW, ViewH, KvBmp32Opaque));
  // Pans a pixel to and fro, so that the kept layer would be blended again were it not made anew,
  // and compares the frame with one of a new viewer (which draws every layer directly).
  const auto Check = [&](const char* Change) {
    SCOPED_TRACE(Change);
    FViewer->Pan(1, 0);
    RenderComplete();
    FViewer->Pan(-1, 0);
    FViewer->Render(*FBuffer);
    // Its first frame, on the tiles this view left in the cache.
    TKvPtr<INavViewer> Fresh(CreateViewer(2));
    for (IZRC2Chart* C : Charts) Fresh->AddChart(C);
    Fresh->SetDataSources(FWaypoints.get(), FUser, nullptr, FPlanner.get(), nullptr, nullptr, 0, nullptr);
    Fresh->SetVisibleWaypoints(FVisible.get());
    Fresh->SetVisibleRoutes(FRoutes.get());
    Fresh->SetWaypointOptions(FViewer->GetWaypointOptions());
    Fresh->SetSelectedWaypoint(FViewer->GetSelectedWaypoint());
    Fresh->SetCalibration(*FViewer->GetCalibration());
    Fresh->Render(*FreshBuffer);
    // A layer blended over the chart rounds a colour channel differently from drawing straight on
    // it by a step or two; a stale name or icon differs by far more, over dozens of pixels.
    int Different = 0;
    for (int Y = 0; Y < ViewH; ++Y)
      for (int X = 0; X < ViewW; ++X) {
        const uint32_t A = Pixel(X, Y), B = BufferPixel(*FreshBuffer, X, Y);
        for (int Shift : {0, 8, 16})
          if (std::abs(int((A >> Shift) & 255) - int((B >> Shift) & 255)) > 8) {
            ++Different;
            break;
          }
      }
    EXPECT_LE(Different, 2);
  };
  Check("as first drawn");
  const std::vector<uint32_t> Before = Frame();
  W->SetName("Wreck", FError);
  Check("renamed");
  EXPECT_GT(ChangedPixels(Before).size(), 20u) << "the new name is drawn";
  W->SetPosition({54.1652 * Deg, 10.0811 * Deg, 0}, FError);
  Check("moved");
  TKvPtr<IBmp32> Blue(Bmp32Create(7, 7, 0));
  Blue->Clear(0xFF0000FF);
  IWaypointType* Type = FUser->AddType(Blue.get(), nullptr, false, 3, 3, {}, {}, {}, FError);
  ASSERT_NE(Type, nullptr) << Why(FError);
  W->SetType(Type, FError);
  Check("another type");
  W->SetNamePosition(1, FError);
  Check("name placed elsewhere");
  FViewer->SetSelectedWaypoint(W);
  Check("selected");
  FVisible->Remove(Other);
  Check("one no longer shown");
  Route->GetPoint(1)->SetPosition({54.16 * Deg, 10.11 * Deg, 0}, FError);
  Check("route point moved");
  FViewer->ZoomAt(1.25, {ViewW / 2.0, ViewH / 2.0});
  FViewer->Render(*FBuffer);  // the frame of the zoom step itself draws them directly
  Check("zoomed");
  Night->SetActive(true);
  Check("at night");
  W->SetName("Night wreck", FError);
  Check("renamed at night");
  Night->SetActive(false);
  Check("by day again");
  TTestChart Def = FChartDef;
  Def.North = 54.25;
  Def.South = 54.15;
  TKvPtr<IZRC2Chart> Second(OpenChart(QStringLiteral("second.tif"), Def));
  ASSERT_TRUE(Second);
  FViewer->AddChart(Second.get());
  Charts.push_back(Second.get());
  Check("another chart");
  ASSERT_EQ(FError, nullptr) << Why(FError);
  FViewer->RemoveChart(Second.get());
}

}  // namespace
