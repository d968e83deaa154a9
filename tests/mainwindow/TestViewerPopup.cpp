#include <mainwindow/ViewerPopup.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using I = TViewerPopupItem;

struct TCase {
  const char* Name;
  std::function<void(TViewerPopupState&)> Set;
  std::vector<std::pair<I, TViewerPopupRule>> Expect;
};

TViewerPopupRule R(bool Shown, bool Enabled) { return {Shown, Enabled}; }

}  // namespace

TEST(ViewerPopup, ShowAndEnableRules) {
  const std::vector<TCase> Cases = {
      {"no chart under the mouse, no calibration", [](TViewerPopupState&) {},
       {{I::BringToFront, R(true, false)}, {I::SendToBack, R(true, false)}, {I::HideChart, R(true, false)},
        {I::ResetChartOrder, R(true, false)}, {I::PutChartUpright, R(true, false)}, {I::Zoom100, R(true, false)},
        {I::ChartBorder, R(true, false)}, {I::GPS, R(false, true)}, {I::FindGPS, R(false, false)},
        {I::SetGPS, R(false, true)}, {I::SetTrackingPosition, R(false, false)}, {I::Properties, R(false, true)}}},
      {"charts under the mouse, order set",
       [](TViewerPopupState& S) {
         S.ChartsAtMouse = 2;
         S.FrontOrBackSet = true;
         S.CanZoom = true;
       },
       {{I::BringToFront, R(true, true)}, {I::SendToBack, R(true, true)}, {I::HideChart, R(true, true)},
        {I::ResetChartOrder, R(true, true)}, {I::Zoom100, R(true, true)}, {I::ChartBorder, R(true, true)}}},
      {"upright while north up",
       [](TViewerPopupState& S) {
         S.ChartActive = true;
         S.TrackingActive = true;
         S.TrackingMode = 1;
       },
       {{I::PutChartUpright, R(true, true)}}},
      {"no upright while the view turns", [](TViewerPopupState& S) {
         S.ChartActive = true;
         S.TrackingActive = true;
         S.TrackingMode = 2;
       },
       {{I::PutChartUpright, R(true, false)}}},
      {"upright without tracking", [](TViewerPopupState& S) { S.ChartActive = true; },
       {{I::PutChartUpright, R(true, true)}}},
      {"a shown border can always be hidden",
       [](TViewerPopupState& S) {
         S.ChartActive = true;
         S.BorderShown = true;
       },
       {{I::ChartBorder, R(true, true)}}},
      {"calibrated, boat known, communicating, tracking",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.CanPan = true;
         S.PositionValid = true;
         S.CommunicationClosed = false;
         S.TrackingActive = true;
       },
       {{I::GPS, R(true, true)}, {I::FindGPS, R(true, true)}, {I::SetGPS, R(true, false)},
        {I::SetTrackingPosition, R(true, true)}, {I::Properties, R(true, true)}}},
      {"calibrated, automatic cursor, no boat",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.CanPan = true;
         S.TrackingActive = true;
         S.AutoCursor = true;
       },
       {{I::FindGPS, R(true, false)}, {I::SetGPS, R(true, true)}, {I::SetTrackingPosition, R(true, false)}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewerPopupState S;
    Case.Set(S);
    for (const auto& [Item, Want] : Case.Expect) {
      SCOPED_TRACE(int(Item));
      const TViewerPopupRule Got = ViewerPopupRule(Item, S);
      EXPECT_EQ(Got.Shown, Want.Shown);
      EXPECT_EQ(Got.Enabled, Want.Enabled);
    }
  }
}

TEST(ViewerPopup, TheBorderItemNamesWhatAClickDoes) {
  TViewerPopupState S;
  EXPECT_EQ(ViewerPopupCaption(I::ChartBorder, S), QStringLiteral("Show chart border"));
  S.ChartActive = S.BorderShown = true;
  EXPECT_EQ(ViewerPopupCaption(I::ChartBorder, S), QStringLiteral("Hide chart border"));
}
