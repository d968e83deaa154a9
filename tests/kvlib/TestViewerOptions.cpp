// The boat's and the routes' display options: each draws its layer in its colour where it
// belongs when on, and nothing there when off.
#include "ViewerTestSupport.h"

#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodesic.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int ViewW = 400;
constexpr int ViewH = 300;
constexpr double BoatLat = 54.15, BoatLon = 10.10;

class ViewerOptions : public TViewerTest {
 protected:
  ViewerOptions() : TViewerTest({.Width = ViewW, .Height = ViewH, .UserWaypoints = true}) {}
  void SetUp() override {
    TViewerTest::SetUp();
    FBoat->SetPosition(BoatLat * Deg, BoatLon * Deg);
    // Three knots or so north; the true wind blowing towards the east, the current to the south.
    TNavDataState S = FBoat->GetNavData()->GetState();
    S.Velocity = {3, 0};
    S.HeadingTrue = 0;
    S.Run = 3;
    S.Current = {0.5, 180 * Deg};
    S.WindTrue = {8, 90 * Deg};
    FBoat->GetNavData()->SetState(S);
    FBoat->GetNavData()->SetWindTrue({8, 90 * Deg});
    SetSources(FBoat.get());
    ShowChart();
    // Vectors 0.1 m/s per pixel: the true wind 80 pixels long.
    TKvPtr<INavScaleInfo> Scale(NavScaleInfoCreate());
    Scale->SetMode(0);
    Scale->SetPixelScale(0.1);
    FViewer->SetScaleInfo(*Scale);
  }

  // Pixels within Tolerance of Colour in each channel in the rectangle [X0, X1] x [Y0, Y1].
  int CountColour(int X0, int Y0, int X1, int Y1, uint32_t Colour, int Tolerance = 30) const {
    int N = 0;
    for (int Y = std::max(0, Y0); Y <= std::min(ViewH - 1, Y1); ++Y)
      for (int X = std::max(0, X0); X <= std::min(ViewW - 1, X1); ++X) {
        const uint32_t P = Pixel(X, Y);
        bool Near = true;
        for (int Shift : {16, 8, 0})
          Near &= std::abs(int((P >> Shift) & 255) - int((Colour >> Shift) & 255)) <= Tolerance;
        N += Near;
      }
    return N;
  }
  // Whether the colour is seen within a pixel of the points From + Dir * K for K in [K0, K1].
  bool SeenAlong(const TViewerPixel& From, double Bearing, double K0, double K1, uint32_t Colour) const {
    for (double K = K0; K <= K1; K += 1) {
      const int X = int(std::lround(From.X + std::sin(Bearing) * K)),
                Y = int(std::lround(From.Y - std::cos(Bearing) * K));
      if (CountColour(X - 1, Y - 1, X + 1, Y + 1, Colour) > 0) return true;
    }
    return false;
  }
  // Metres on the ground per view pixel near the boat, east-west.
  double GroundScale() const {
    const TViewerPixel A = ViewPixel(BoatLat, BoatLon), B = ViewPixel(BoatLat, BoatLon + 0.01);
    return 0.01 * Deg * 6378137.0 * std::cos(BoatLat * Deg) / (B.X - A.X);
  }
};

constexpr uint32_t TrueWind = 0xFF0064DC, ApparentWind = 0xFF00AAAA, Current = 0xFFAA5A00;
constexpr uint32_t Port = 0xFFBE0028, Starboard = 0xFF008C3C, Rings = 0xFF282878;

TEST_F(ViewerOptions, GPSLayersWhereTheyBelong) {
  // The apparent wind needs the boat's velocity as a receiver measures it, not a stored one, and
  // where its bow points: without a compass, the course of a boat whose fixes show it making way
  // (45 m northwards in 15 s, up to the boat's place).
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  for (int Second = 0; Second <= 15; ++Second) {
    TNavMsgReading Fix;
    Fix.Position = GeodesicDirect({BoatLat * Deg, BoatLon * Deg}, 180 * Deg, 3.0 * (15 - Second))->Position;
    Fix.SOG = 3;
    Fix.COG = 0;
    Fix.UTCTime = 45444.5 + Second / 86400.0;
    FBoat->GetDataListener()->NavMsgDataReceived(Fix);
  }
  const TViewerPixel C = ViewPixel(BoatLat, BoatLon);
  const double G = GroundScale();
  ASSERT_GT(G, 5);
  const double Apparent = FBoat->GetNavData()->GetWindRelative().Direction;
  ASSERT_GT(std::fabs(Apparent - 90 * Deg), 10 * Deg) << "the apparent wind differs from the true wind";
  const double Ring1 = 0.25 * 1852 / G, Ring2 = 0.5 * 1852 / G;
  const TNavTack Tack = FBoat->GetNavData()->GetTackPort();
  const double Layline = std::min(Tack.Radius / G, 150.0);

  struct TCase {
    const char* Name;
    uint32_t Options;
    bool Current10x;
    // Whether the layer is seen where it must be.
    std::function<bool()> Seen;
  };
  const uint32_t Base = NavGPSShow | NavGPSVectors;
  const TCase Cases[] = {
      {"true wind east", NavGPSWindVectors, false, [&] { return SeenAlong(C, 90 * Deg, 30, 60, TrueWind); }},
      {"apparent wind arrow", NavGPSWindVectors, false, [&] { return SeenAlong(C, Apparent, 30, 60, ApparentWind); }},
      {"vane into the apparent wind", NavGPSWindVane, false,
       [&] { return SeenAlong(C, Apparent + 180 * Deg, 16, 24, ApparentWind); }},
      {"port layline", NavGPSLaylines, false,
       [&] { return SeenAlong(C, FBoat->GetNavData()->GetLaylinePort().Bearing, 30, Layline * 0.8, Port); }},
      {"starboard layline", NavGPSLaylines, false,
       [&] { return SeenAlong(C, FBoat->GetNavData()->GetLaylineStarboard().Bearing, 30, Layline * 0.8, Starboard); }},
      {"current ten times", NavGPSCurrentVectors, true, [&] { return SeenAlong(C, 180 * Deg, 20, 40, Current); }},
      {"inner IMO ring", NavGPSIMOCircles, false,
       [&] {
         return CountColour(int(C.X + Ring1) - 1, int(C.Y) - 1, int(C.X + Ring1) + 1, int(C.Y) + 1, Rings, 50) > 0;
       }},
      {"outer IMO ring", NavGPSIMOCircles, false,
       [&] {
         return CountColour(int(C.X - Ring2) - 1, int(C.Y) - 1, int(C.X - Ring2) + 1, int(C.Y) + 1, Rings, 50) > 0;
       }},
  };
  for (const TCase& Case : Cases) {
    TKvPtr<INavScaleInfo> Scale(NavScaleInfoCreate());
    FViewer->GetScaleInfo(*Scale);
    Scale->SetCurrent10x(Case.Current10x);
    FViewer->SetScaleInfo(*Scale);
    FViewer->SetGPSOptions(Base | Case.Options);
    RenderComplete();
    EXPECT_TRUE(Case.Seen()) << Case.Name << " on";
    FViewer->SetGPSOptions(Base);
    FViewer->Render(*FBuffer);
    EXPECT_FALSE(Case.Seen()) << Case.Name << " off";
  }
  // Without the vectors switch neither wind nor laylines; the current is its own.
  FViewer->SetGPSOptions(NavGPSShow | NavGPSWindVectors | NavGPSLaylines | NavGPSWindVane);
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenAlong(C, 90 * Deg, 30, 60, TrueWind));
  EXPECT_FALSE(SeenAlong(C, FBoat->GetNavData()->GetLaylinePort().Bearing, 30, Layline * 0.8, Port));
  // The vane shows the apparent wind instead of its arrow.
  FViewer->SetGPSOptions(Base | NavGPSWindVectors | NavGPSWindVane);
  FViewer->Render(*FBuffer);
  EXPECT_TRUE(SeenAlong(C, 90 * Deg, 30, 60, TrueWind));
  EXPECT_FALSE(SeenAlong(C, Apparent, 40, 60, ApparentWind));
  // On a view turned a quarter to the right east is up: the vectors turn with the chart.
  FViewer->SetRotation(90 * Deg);
  FViewer->SetGPSOptions(Base | NavGPSWindVectors | NavGPSLaylines);
  RenderComplete();
  const TViewerPixel T = ViewPixel(BoatLat, BoatLon);
  EXPECT_TRUE(SeenAlong(T, 0, 30, 60, TrueWind));
  EXPECT_FALSE(SeenAlong(T, 90 * Deg, 30, 60, TrueWind));
  EXPECT_TRUE(SeenAlong(T, FBoat->GetNavData()->GetLaylinePort().Bearing - 90 * Deg, 30, Layline * 0.8, Port));
  FViewer->SetRotation(0);
  // At its own length the current (5 pixels) does not reach that far.
  TKvPtr<INavScaleInfo> Scale(NavScaleInfoCreate());
  FViewer->GetScaleInfo(*Scale);
  Scale->SetCurrent10x(false);
  FViewer->SetScaleInfo(*Scale);
  FViewer->SetGPSOptions(Base | NavGPSCurrentVectors);
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenAlong(C, 180 * Deg, 20, 40, Current));
}

// The velocity vector shows the speed and course a receiver measures now: not the stored one of
// the last run, and not one that stopped coming.
TEST_F(ViewerOptions, TheVelocityVectorOnlyWhileMeasured) {
  constexpr uint32_t Green = 0xFF00A000;
  FViewer->SetGPSFixColor(Green);
  FViewer->SetGPSNoFixColor(Green);
  FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors);
  const TViewerPixel C = ViewPixel(BoatLat, BoatLon);
  // The set-up's state, stored: 3 m/s north, 30 pixels at this scale.
  RenderComplete();
  EXPECT_FALSE(SeenAlong(C, 0, 12, 26, Green));

  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNavMsgReading Fix;
  Fix.Position = TGeoPoint{BoatLat * Deg, BoatLon * Deg};
  TNavMsgReading Moving = Fix;
  Moving.SOG = 3;
  Moving.COG = 0;
  uint32_t Changes = 0;
  FBoat->GetDataListener()->NavMsgDataReceived(Moving);
  FBoat->Update({0, 46000.5, 1}, 0, Changes);
  FViewer->Render(*FBuffer);
  EXPECT_TRUE(SeenAlong(C, 0, 12, 26, Green));

  // Positions go on, speed and course stop: once stale, the vector goes.
  for (int I = 1; I <= 2 * (NavBoatValueTimeout + 2); ++I) {
    FBoat->GetDataListener()->NavMsgDataReceived(Fix);
    FBoat->Update({I * 0.5, 46000.5 + I * 0.5 / 86400, uint32_t(I + 1)}, 0, Changes);
  }
  ASSERT_FALSE(FBoat->HasData(NavDataVelocity));
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenAlong(C, 0, 12, 26, Green));
  FBoat->CloseCommunication();
}

TEST_F(ViewerOptions, NothingAroundTheBoatWithoutAFix) {
  const TViewerPixel C = ViewPixel(BoatLat, BoatLon);
  const double Ring1 = 0.25 * 1852 / GroundScale();
  FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSWindVectors | NavGPSLaylines | NavGPSCurrentVectors |
                         NavGPSIMOCircles);
  RenderComplete();
  ASSERT_TRUE(SeenAlong(C, 90 * Deg, 30, 60, TrueWind));
  ASSERT_TRUE(FBoat->OpenCommunication(false));
  TNavMsgReading Lost;
  Lost.PositionLost = true;
  FBoat->GetDataListener()->NavMsgDataReceived(Lost);
  ASSERT_FALSE(FBoat->IsPositionValid());
  FViewer->Render(*FBuffer);
  EXPECT_FALSE(SeenAlong(C, 90 * Deg, 30, 60, TrueWind));
  EXPECT_FALSE(SeenAlong(C, FBoat->GetNavData()->GetLaylinePort().Bearing, 30, 60, Port));
  EXPECT_EQ(CountColour(int(C.X + Ring1) - 1, int(C.Y) - 1, int(C.X + Ring1) + 1, int(C.Y) + 1, Rings, 50), 0);
  FBoat->CloseCommunication();
}

TEST_F(ViewerOptions, LaylinesRunFromTheActiveRoutePoint) {
  IWaypointRoute* Stored = FUser->AddRoute(FError);
  ASSERT_NE(Stored, nullptr);
  Stored->AddPoint({54.13 * Deg, 10.06 * Deg, 0}, 100, FError);
  Stored->AddPoint({54.17 * Deg, 10.14 * Deg, 0}, 100, FError);
  INavRoute* Route = FPlanner->FindRoute(Stored);
  ASSERT_NE(Route, nullptr);
  FBoat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  INavRoutePoint* Active = FBoat->GetRouter()->GetActivePoint();
  ASSERT_NE(Active, nullptr);
  const TWaypointPosition W = Active->GetPosition();
  const TViewerPixel Mark = ViewPixel(W.Latitude / Deg, W.Longitude / Deg);
  FViewer->SetGPSOptions(NavGPSShow | NavGPSVectors | NavGPSLaylines);
  RenderComplete();
  // Back from the mark down the tack courses.
  const double PortBack = FBoat->GetNavData()->GetLaylinePort().Bearing + 180 * Deg;
  const double StarboardBack = FBoat->GetNavData()->GetLaylineStarboard().Bearing + 180 * Deg;
  EXPECT_TRUE(SeenAlong(Mark, PortBack, 20, 60, Port));
  EXPECT_TRUE(SeenAlong(Mark, StarboardBack, 20, 60, Starboard));
  FBoat->StopRoute();
}

TEST_F(ViewerOptions, ScaledOutlineOnceLargerThanTheCursor) {
  FViewer->SetGPSFixColor(0xFF00A000);
  FViewer->SetOwnVesselDimensions(150, 50, 15, 15);
  const TViewerPixel C = ViewPixel(BoatLat, BoatLon);
  const double G = GroundScale();
  // Zoomed in until 200 m are well over the cursor's 24 pixels.
  const double Factor = std::max(1.0, 48 * G / 200);
  FViewer->ZoomAt(Factor, C);
  const TViewerPixel Z = ViewPixel(BoatLat, BoatLon);
  const double Bow = 150 / GroundScale();
  ASSERT_GT(Bow, 20);
  const int X = int(std::lround(Z.X)), Y = int(std::lround(Z.Y - Bow * 0.8));
  for (const bool On : {true, false}) {
    FViewer->SetGPSOptions(NavGPSShow | (On ? NavGPSScaledOutline : 0));
    RenderComplete();
    EXPECT_EQ(CountColour(X - 1, Y - 1, X + 1, Y + 1, 0xFF00A000, 10) > 0, On) << "outline " << On;
  }
  // Zoomed out the outline would be smaller than the cursor: the cursor stays.
  FViewer->ZoomAt(1 / (Factor * 8), Z);
  FViewer->SetGPSOptions(NavGPSShow | NavGPSScaledOutline);
  RenderComplete();
  const TViewerPixel Out = ViewPixel(BoatLat, BoatLon);
  EXPECT_GT(CountColour(int(Out.X) - 1, int(Out.Y) - 9, int(Out.X) + 1, int(Out.Y) - 7, 0xFF00A000, 10), 0);
}

class ViewerRouteOptions : public ViewerOptions {
 protected:
  void SetUp() override {
    ViewerOptions::SetUp();
    FViewer->SetGPSOptions(NavGPSShow);
    FBoat->SetPosition(54.19 * Deg, 10.01 * Deg);  // out of the way
    // South from A, then west: the labels to the right of A and B lie on open chart.
    FStored = FUser->AddRoute(FError);
    ASSERT_NE(FStored, nullptr);
    FStored->SetName("Passage", FError);
    const std::pair<double, double> Points[] = {{54.165, 10.13}, {54.135, 10.13}, {54.135, 10.05}};
    for (const auto& [Lat, Lon] : Points) FStored->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, FError);
    FStored->GetPoint(0)->SetName("Alpha", FError);
    FStored->GetPoint(1)->SetName("Bravo", FError);
    FStored->GetPoint(2)->SetName("Charlie", FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    FRoutes->Add(FStored);
    FViewer->SetVisibleRoutes(FRoutes.get());
    A = ViewPixel(54.165, 10.13);
    B = ViewPixel(54.135, 10.13);
  }
  IWaypointRoute* FStored = nullptr;
  TViewerPixel A, B;
};

constexpr uint32_t RouteLine = 0xFF0046C8;
// The labels' colour: the route's, a little darker.
constexpr uint32_t RouteText = 0xFF00369A;

struct TBox {
  int X0, Y0, X1, Y1;
};

TEST_F(ViewerRouteOptions, LabelsAndLegInformation) {
  const TViewerPixel Mid{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
  struct TCase {
    const char* Name;
    uint32_t Options;
    uint32_t Extra;
    TBox Box;
  };
  const TCase Cases[] = {
      {"route name above its first point",
       NavRouteShow | NavRouteNames,
       0,
       {int(A.X) + 6, int(A.Y) - 22, int(A.X) + 70, int(A.Y) - 8}},
      {"point name beside it",
       NavRouteShow | NavRoutePointNames,
       0,
       {int(B.X) + 8, int(B.Y) - 5, int(B.X) + 50, int(B.Y) + 5}},
      {"distance beside the point",
       NavRouteShow | NavRouteDistances,
       0,
       {int(B.X) + 8, int(B.Y) - 5, int(B.X) + 50, int(B.Y) + 5}},
      {"leg information at the leg's middle",
       NavRouteShow,
       NavRouteExtraLegInfo,
       {int(Mid.X) + 6, int(Mid.Y) - 16, int(Mid.X) + 80, int(Mid.Y) - 2}},
  };
  FViewer->SetRouteOptions(NavRouteShow);
  FViewer->SetRouteExtraOptions(0);
  RenderComplete();
  // The route itself, and no labels anywhere near it.
  EXPECT_GT(CountColour(int(Mid.X) - 1, int(Mid.Y) - 1, int(Mid.X) + 1, int(Mid.Y) + 1, RouteLine, 20), 0);
  for (const TCase& Case : Cases)
    EXPECT_EQ(CountColour(Case.Box.X0, Case.Box.Y0, Case.Box.X1, Case.Box.Y1, RouteText), 0) << Case.Name << " off";
  for (const TCase& Case : Cases) {
    FViewer->SetRouteOptions(Case.Options);
    FViewer->SetRouteExtraOptions(Case.Extra);
    FViewer->Render(*FBuffer);
    EXPECT_GE(CountColour(Case.Box.X0, Case.Box.Y0, Case.Box.X1, Case.Box.Y1, RouteText), 3) << Case.Name << " on";
  }
  // Names and distances together: the distance goes under the name.
  FViewer->SetRouteOptions(NavRouteShow | NavRoutePointNames | NavRouteDistances);
  FViewer->SetRouteExtraOptions(0);
  FViewer->Render(*FBuffer);
  EXPECT_GE(CountColour(int(B.X) + 8, int(B.Y) + 7, int(B.X) + 50, int(B.Y) + 19, RouteText), 3);
  // Leg information of the active route only does not label the visible ones.
  FViewer->SetRouteOptions(NavRouteShow);
  FViewer->SetRouteExtraOptions(NavRouteExtraActiveLegInfo);
  FViewer->Render(*FBuffer);
  EXPECT_EQ(CountColour(Cases[3].Box.X0, Cases[3].Box.Y0, Cases[3].Box.X1, Cases[3].Box.Y1, RouteText), 0);
}

TEST_F(ViewerRouteOptions, TimeLabelsFromThePlanAbsoluteOrRelative) {
  INavRoute* Plan = FPlanner->FindRoute(FStored);
  if (!Plan) Plan = FPlanner->AddRoute(FStored, FError);
  ASSERT_NE(Plan, nullptr) << Why(FError);
  FPlanner->SetStandardSpeed(5);
  Plan->SetStartTime(46000.25);
  Plan->Calculate();
  ASSERT_FALSE(Plan->IsETAUndefined());
  ASSERT_GT(Plan->GetPoint(1)->GetETA(), 46000.25);
  const TBox Label{int(B.X) + 8, int(B.Y) - 5, int(B.X) + 60, int(B.Y) + 5};
  const auto Text = [&] { return CountColour(Label.X0, Label.Y0, Label.X1, Label.Y1, RouteText); };
  FViewer->SetRouteOptions(NavRouteShow);
  FViewer->SetRouteExtraOptions(0);
  RenderComplete();
  EXPECT_EQ(Text(), 0);
  FViewer->SetRouteExtraOptions(NavRouteExtraTimeLabels);
  FViewer->Render(*FBuffer);
  EXPECT_GE(Text(), 3);
  const std::vector<uint32_t> Absolute = Frame();
  FViewer->SetRouteOptions(NavRouteShow | NavRouteTimeRelative);
  FViewer->Render(*FBuffer);
  EXPECT_GE(Text(), 3);
  EXPECT_NE(Frame(), Absolute);
  // Under the point's name when both are shown.
  FViewer->SetRouteOptions(NavRouteShow | NavRoutePointNames);
  FViewer->Render(*FBuffer);
  EXPECT_GE(CountColour(int(B.X) + 8, int(B.Y) + 7, int(B.X) + 50, int(B.Y) + 19, RouteText), 3);
}

TEST_F(ViewerRouteOptions, StreamWindAndDepthAtThePointsOfThePlan) {
  INavRoute* Plan = FPlanner->FindRoute(FStored);
  if (!Plan) Plan = FPlanner->AddRoute(FStored, FError);
  ASSERT_NE(Plan, nullptr) << Why(FError);
  Plan->SetStreamSource(NavStreamSourceManual);
  Plan->SetWindSource(NavWindSourceManual);
  // At B: two knots of stream to the south, twelve of wind blowing to the south, 0.5 m of water.
  INavRoutePoint* P = Plan->GetPoint(1);
  P->SetStreamDirection(180 * Deg);
  P->SetStreamRate(2 * 1852.0 / 3600);
  P->SetWindDirection(180 * Deg);
  P->SetWindSpeed(12 * 1852.0 / 3600);
  P->SetDepthLAT(0.5);
  FPlanner->SetStandardDraught(1.8);
  Plan->Calculate();
  const auto Near = [&](uint32_t Colour, int DY0, int DY1) {
    return CountColour(int(B.X) - 3, int(B.Y) + DY0, int(B.X) + 3, int(B.Y) + DY1, Colour, 10);
  };
  constexpr uint32_t Stream = 0xFFAA5A00, Wind = 0xFF0064DC, Aground = 0xFFDC0000;
  FViewer->SetRouteOptions(NavRouteShow);
  FViewer->SetRouteExtraOptions(0);
  RenderComplete();
  EXPECT_EQ(Near(Stream, 10, 30), 0);
  EXPECT_EQ(Near(Aground, 5, 12), 0);
  FViewer->SetRouteExtraOptions(NavRouteExtraVectors);
  FViewer->Render(*FBuffer);
  // Both point south from B: the wind's arrow is the longer and lies over the stream's.
  EXPECT_GT(Near(Wind, 10, 30), 0);
  EXPECT_EQ(Near(Aground, 5, 12), 0);
  // The depth at the ETA: a draught of 1.8 m does not fit in half a metre.
  FViewer->SetRouteExtraOptions(NavRouteExtraDepths | NavRouteExtraDepthLabels);
  FViewer->Render(*FBuffer);
  double UKC = 0;
  ASSERT_TRUE(P->GetUKC(UKC));
  ASSERT_LT(UKC, 0);
  EXPECT_GT(Near(Aground, 6, 12), 20);
  EXPECT_GT(CountColour(int(B.X) - 40, int(B.Y) + 3, int(B.X) - 5, int(B.Y) + 16, Aground, 40), 3);
  // A point without a charted depth shows none.
  EXPECT_EQ(CountColour(int(A.X) - 4, int(A.Y) + 6, int(A.X) + 4, int(A.Y) + 12, Aground, 40), 0);
}

TEST_F(ViewerRouteOptions, RoutesOffHidesVisibleRoutesButNotTheEditedOne) {
  const TViewerPixel Mid{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
  auto LineSeen = [&](uint32_t Colour) {
    return CountColour(int(Mid.X) - 1, int(Mid.Y) - 1, int(Mid.X) + 1, int(Mid.Y) + 1, Colour, 20) > 0;
  };
  FViewer->SetRouteOptions(0);
  RenderComplete();
  EXPECT_FALSE(LineSeen(RouteLine));
  // Nor is a hidden route found under the mouse.
  FViewer->MouseMove(0, int(Mid.X), int(Mid.Y), FError);
  EXPECT_EQ(FViewer->GetRouteAtMouse(), nullptr);
  FViewer->SetRouteOptions(NavRouteShow);
  FViewer->Render(*FBuffer);
  EXPECT_TRUE(LineSeen(RouteLine));
  FViewer->MouseMove(0, int(Mid.X), int(Mid.Y), FError);
  EXPECT_EQ(FViewer->GetRouteAtMouse(), FPlanner->FindRoute(FStored));
  // The edited route stays, in its own colour.
  FViewer->SetRouteOptions(0);
  FViewer->SetEditRoute(FPlanner->FindRoute(FStored));
  FViewer->Render(*FBuffer);
  EXPECT_TRUE(LineSeen(0xFFDC0000));
  FViewer->SetEditRoute(nullptr);
}

}  // namespace
