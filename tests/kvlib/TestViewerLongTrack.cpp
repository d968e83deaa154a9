// A long live track: drawn at the level of detail of the view, it looks as drawn from every
// point, follows the points the boat adds, and a click finds the point under the mouse.
#include "ViewerTestSupport.h"

#include <kvlib/tracks/KvNavTrack.h>

#include <QImage>

#include <cmath>

namespace {

class ViewerLongTrack : public TViewerTest {
 protected:
  ViewerLongTrack() : TViewerTest({.Width = 320, .Height = 240}) {}
};

constexpr TDateTime Start = 46000;
constexpr uint32_t TrackColor = 0xFFFF00FF;
constexpr double Second = 1.0 / 86400;

// Point I of a passage that winds across the view, a fix every second.
TGeoPoint Winding(int I) {
  const double T = I / 60000.0;
  return {(54.15 + 0.03 * std::sin(T * 20)) * Deg, (10.04 + 0.08 * T) * Deg};
}

TEST_F(ViewerLongTrack, FollowsTheNewFixesAndKeepsEveryPixelOfTheLine) {
  SetSources(FBoat.get());
  FViewer->SetGPSOptions(0);
  ShowChart();
  RenderComplete();
  const std::vector<uint32_t> Empty = Frame();
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  Track->SetColor(TrackColor);
  for (int I = 0; I < 60000; ++I) Track->AddPoint(Start + I * Second, Winding(I), Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  FViewer->SetTrackPointInterval(0);
  FViewer->SetTrackTimeInterval(0);
  FBoat->SetTrack(Track.get());
  FViewer->Render(*FBuffer);

  // Every point lies on the drawn line (within the pen's half width and the level's half pixel).
  const auto InView = [&](const TGeoPoint& P) {
    const TViewerPixel V = ViewPixel(P.Latitude / Deg, P.Longitude / Deg);
    return V.X > 2 && V.Y > 2 && V.X < 317 && V.Y < 237;
  };
  const auto OnLine = [&](const TGeoPoint& P) {
    const TViewerPixel V = ViewPixel(P.Latitude / Deg, P.Longitude / Deg);
    for (int DY = -1; DY <= 1; ++DY)
      for (int DX = -1; DX <= 1; ++DX)
        if (Pixel(int(std::lround(V.X)) + DX, int(std::lround(V.Y)) + DY) == TrackColor) return true;
    return false;
  };
  int Seen = 0;
  for (int I = 0; I < 60000; I += 97) {
    if (!InView(Winding(I))) continue;
    ++Seen;
    EXPECT_TRUE(OnLine(Winding(I))) << I;
  }
  EXPECT_GT(Seen, 100);

  // The boat sails on to the view's top right corner: the line follows at the next frame.
  TGeoPoint Far;
  ASSERT_TRUE(FViewer->GetCalibration()->PixelToGeo({300, 20}, Far));
  for (int I = 1; I <= 10; ++I) {
    const TGeoPoint Last = Winding(59999);
    Track->AddPoint(Start + (59999 + I * 60) * Second,
                    {Last.Latitude + (Far.Latitude - Last.Latitude) * I / 10,
                     Last.Longitude + (Far.Longitude - Last.Longitude) * I / 10},
                    Error);
  }
  FViewer->Render(*FBuffer);
  EXPECT_TRUE(OnLine(Far));

  // A click on the newest fix finds it, with its time.
  RecordEvents();
  Click({300, 20});
  EXPECT_EQ(FViewer->GetTrackAtMouse(), Track.get());
  EXPECT_NEAR(FViewer->GetTrackTimeAtMouse(), Start + (59999 + 600) * Second, Second / 10);

  // Zoomed in and out the line stays whole; the track itself is untouched.
  for (const double Factor : {4.0, 0.125}) {
    FViewer->ZoomAt(Factor, *FViewer->GetViewCenterPixel());
    FViewer->Render(*FBuffer);
    for (int I = 0; I < 60000; I += 499) {
      if (!InView(Winding(I))) continue;
      EXPECT_TRUE(OnLine(Winding(I))) << Factor << " " << I;
    }
  }
  EXPECT_EQ(Track->GetPointCount(), 60010);
  FBoat->SetTrack(nullptr);
  FViewer->ZoomAt(2, *FViewer->GetViewCenterPixel());
  RenderComplete();
  EXPECT_EQ(Frame(), Empty);
}

}  // namespace
