// Replaying a track: the line reaches the place the boat had at the replay time, between two
// fixes, and marks it.
#include "ViewerTestSupport.h"

#include <kvlib/tracks/KvNavTrack.h>

#include <cmath>

namespace {

class ViewerReplay : public TViewerTest {
 protected:
  ViewerReplay() : TViewerTest({.Width = 320, .Height = 240}) {}
};

constexpr TDateTime Start = 46000;
constexpr uint32_t TrackColor = 0xFFFF00FF;

TEST_F(ViewerReplay, LineEndsAtTheReplayTimeWithAMark) {
  ShowChart();
  RenderComplete();
  const std::vector<uint32_t> Before = Frame();
  // Two fixes an hour apart along a parallel: half an hour in, the boat was half way.
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  Track->AddPoint(Start, {54.15 * Deg, 10.03 * Deg}, Error);
  Track->AddPoint(Start + 1 / 24.0, {54.15 * Deg, 10.11 * Deg}, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  Track->SetColor(TrackColor);
  FViewer->SetTrackPointInterval(0);
  FViewer->SetTrackTimeInterval(0);
  FViewer->SetReplayTrack(Track.get());
  FViewer->SetReplayTime(Start, Start + 0.5 / 24.0);
  FViewer->SetTrackReplay(true);
  FViewer->Render(*FBuffer);

  const TViewerPixel From = ViewPixel(54.15, 10.03), Half = ViewPixel(54.15, 10.07), To = ViewPixel(54.15, 10.11);
  const auto At = [&](const TViewerPixel& P, double DX) {
    return Pixel(int(std::lround(P.X + DX)), int(std::lround(P.Y)));
  };
  EXPECT_EQ(At(Half, 0), TrackColor);                      // the mark
  EXPECT_EQ(At(From, (Half.X - From.X) / 2), TrackColor);  // the line sailed
  // Nothing beyond the mark's edge: the rest of the leg is still to come.
  int Ahead = 0;
  for (const auto& [X, Y] : ChangedPixels(Before)) Ahead += X > Half.X + 8;
  EXPECT_EQ(Ahead, 0);
  EXPECT_NE(At(To, -(To.X - Half.X) / 2), TrackColor);

  FViewer->SetTrackReplay(false);
  FViewer->Render(*FBuffer);
  EXPECT_NE(At(Half, 0), TrackColor);
  FViewer->SetReplayTrack(nullptr);
}

TEST_F(ViewerReplay, LineStartsAtTheStartOfTheReplayTime) {
  ShowChart();
  IKvError* Error = nullptr;
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  Track->AddPoint(Start, {54.15 * Deg, 10.07 * Deg}, Error);
  Track->AddPoint(Start + 1 / 24.0, {54.15 * Deg, 10.13 * Deg}, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  Track->SetColor(TrackColor);
  FViewer->SetTrackPointInterval(0);
  FViewer->SetTrackTimeInterval(0);
  FViewer->SetReplayTrack(Track.get());
  // From a quarter of the hour to three quarters: the line runs between those places only.
  FViewer->SetReplayTime(Start + 0.25 / 24.0, Start + 0.75 / 24.0);
  FViewer->SetTrackReplay(true);
  RenderComplete();

  const auto At = [&](double Lon) {
    const TViewerPixel P = ViewPixel(54.15, Lon);
    return Pixel(int(std::lround(P.X)), int(std::lround(P.Y)));
  };
  EXPECT_EQ(At(10.10), TrackColor);  // half way, inside the replay time
  EXPECT_NE(At(10.07), TrackColor);  // sailed before the replay time
  EXPECT_NE(At(10.078), TrackColor);
  FViewer->SetReplayTrack(nullptr);
}

}  // namespace
