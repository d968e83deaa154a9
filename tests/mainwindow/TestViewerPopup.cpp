/*
 * Tests the viewer context menu rules. ViewerPopupRule maps an item and a TViewerPopupState to
 * whether the item is shown and whether it is enabled, and ViewerPopupCaption gives the item's
 * text. A table of named states, each built from a default state by a setter lambda, is checked
 * item by item, and only the listed items are compared in each row. The remaining tests check that
 * the border caption names what a click would do, and that every item has a non-empty caption in
 * languages 1 to 8.
 */
#include <mainwindow/ViewerPopup.h>

#include "support/WidgetPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using I = TViewerPopupItem;

// One row: a trace name, the changes made to a default state, and the expected {Shown, Enabled} of
// selected items.
struct TCase {
  const char* Name;
  std::function<void(TViewerPopupState&)> Set;
  std::vector<std::pair<I, TViewerPopupRule>> Expect;
};

// Builds an expected rule in {Shown, Enabled} order.
TViewerPopupRule R(bool Shown, bool Enabled) { return {Shown, Enabled}; }

}  // namespace

TEST(ViewerPopup, ShowAndEnableRules) {
  const std::vector<TCase> Cases = {
      {"no chart under the mouse, no calibration",
       [](TViewerPopupState&) {},
       {{I::BringToFront, R(true, false)},
        {I::SendToBack, R(true, false)},
        {I::HideChart, R(true, false)},
        {I::ResetChartOrder, R(true, false)},
        {I::PutChartUpright, R(true, false)},
        {I::Zoom100, R(true, false)},
        {I::ChartBorder, R(true, false)},
        {I::GPS, R(false, true)},
        {I::FindGPS, R(false, false)},
        {I::SetGPS, R(false, true)},
        {I::SetTrackingPosition, R(false, false)},
        {I::Properties, R(false, true)}}},
      {"charts under the mouse, order set",
       [](TViewerPopupState& S) {
         // With charts under the mouse, an order set and zoom possible, all the chart ordering
         // items and the border item are enabled; in the default row they are shown but disabled.
         S.ChartsAtMouse = 2;
         S.FrontOrBackSet = true;
         S.CanZoom = true;
       },
       {{I::BringToFront, R(true, true)},
        {I::SendToBack, R(true, true)},
        {I::HideChart, R(true, true)},
        {I::ResetChartOrder, R(true, true)},
        {I::Zoom100, R(true, true)},
        {I::ChartBorder, R(true, true)}}},
      {"upright while north up",
       [](TViewerPopupState& S) {
         // PutChartUpright follows the tracking mode: mode 1 here enables it, mode 2 in the next
         // row disables it, and it is enabled when tracking is off.
         S.ChartActive = true;
         S.TrackingActive = true;
         S.TrackingMode = 1;
       },
       {{I::PutChartUpright, R(true, true)}}},
      {"no upright while the view turns",
       [](TViewerPopupState& S) {
         S.ChartActive = true;
         S.TrackingActive = true;
         S.TrackingMode = 2;
       },
       {{I::PutChartUpright, R(true, false)}}},
      {"upright without tracking",
       [](TViewerPopupState& S) { S.ChartActive = true; },
       {{I::PutChartUpright, R(true, true)}}},
      {"a shown border can always be hidden",
       [](TViewerPopupState& S) {
         // With the chart active and its border shown, the border item is enabled even though no
         // chart is under the mouse.
         S.ChartActive = true;
         S.BorderShown = true;
       },
       {{I::ChartBorder, R(true, true)}}},
      {"calibrated, boat known, communicating, tracking",
       [](TViewerPopupState& S) {
         // The GPS, FindGPS, SetTrackingPosition and Properties items are hidden in the default
         // row. Here, with a valid position, open communication and tracking, FindGPS is enabled
         // while SetGPS is disabled.
         S.Calibrated = true;
         S.CanPan = true;
         S.PositionValid = true;
         // Set to false explicitly, so this row needs open communication whatever the field's
         // default is.
         S.CommunicationClosed = false;
         S.TrackingActive = true;
       },
       {{I::GPS, R(true, true)},
        {I::FindGPS, R(true, true)},
        {I::SetGPS, R(true, false)},
        {I::SetTrackingPosition, R(true, true)},
        {I::Properties, R(true, true)}}},
      {"calibrated, automatic cursor, no boat",
       [](TViewerPopupState& S) {
         // Without a valid position, FindGPS and SetTrackingPosition become disabled and SetGPS
         // enabled, the reverse of the row above.
         S.Calibrated = true;
         S.CanPan = true;
         S.TrackingActive = true;
         S.AutoCursor = true;
       },
       {{I::FindGPS, R(true, false)}, {I::SetGPS, R(true, true)}, {I::SetTrackingPosition, R(true, false)}}},
      {"uncalibrated: no route, waypoint or distance items",
       [](TViewerPopupState& S) {
         // Every route, waypoint and distance flag is set with MouseMode 3, yet each of those
         // items is hidden because Calibrated is false. Hidden items still report enabled.
         S.Route = S.RoutePoint = S.Following = S.PointOnFollowedRoute = S.Waypoint = S.DistancePoint = true;
         S.MouseMode = 3;
       },
       {{I::Route, R(false, true)},
        {I::NewRoute, R(false, true)},
        {I::EditRoute, R(false, true)},
        {I::StopRoute, R(false, true)},
        {I::Waypoint, R(false, true)},
        {I::NewWaypoint, R(false, true)},
        {I::DeleteWaypoint, R(false, true)},
        {I::DeleteDistancePoint, R(false, true)}}},
      {"calibrated, nothing under the mouse",
       [](TViewerPopupState& S) { S.Calibrated = true; },
       {{I::Route, R(true, true)},
        {I::NewRoute, R(true, true)},
        {I::EditRoute, R(true, false)},
        {I::DeleteRoute, R(true, false)},
        {I::NavigateToRoutePoint, R(true, false)},
        {I::DeleteRoutePoint, R(true, false)},
        {I::StartRoute, R(true, false)},
        {I::StopRoute, R(true, false)},
        {I::RouteOverview, R(true, false)},
        {I::Waypoint, R(true, true)},
        {I::NewWaypoint, R(true, true)},
        {I::EditWaypoint, R(true, false)},
        {I::DeleteWaypoint, R(true, false)},
        {I::NavigateToWaypoint, R(true, false)},
        {I::DeleteDistancePoint, R(true, false)}}},
      {"a plain route under the mouse",
       [](TViewerPopupState& S) {
         // A plain route enables edit, delete, start and overview. StopRoute stays disabled here;
         // it is enabled in the rows below where the route is active and followed.
         S.Calibrated = true;
         S.Route = true;
       },
       {{I::EditRoute, R(true, true)},
        {I::DeleteRoute, R(true, true)},
        {I::StartRoute, R(true, true)},
        {I::RouteOverview, R(true, true)},
        {I::StopRoute, R(true, false)}}},
      {"the route being edited and followed",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         // With the route edited, active and followed, EditRoute and StartRoute are disabled while
         // DeleteRoute and StopRoute stay enabled.
         S.Route = S.RouteIsEdited = S.RouteIsActive = S.Following = true;
       },
       {{I::EditRoute, R(true, false)},
        {I::DeleteRoute, R(true, true)},
        {I::StartRoute, R(true, false)},
        {I::StopRoute, R(true, true)}}},
      {"a route of read-only data",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         // RouteEditBlocked disables editing and deleting but leaves starting and the overview
         // enabled.
         S.Route = S.RouteEditBlocked = true;
       },
       {{I::EditRoute, R(true, false)},
        {I::DeleteRoute, R(true, false)},
        {I::StartRoute, R(true, true)},
        {I::RouteOverview, R(true, true)}}},
      {"a go-to route, followed, its point under the mouse",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         // A go-to route disables edit, delete, overview and navigation to its point; of the
         // listed items, only StopRoute stays enabled.
         S.Route = S.RouteGoTo = S.RouteIsActive = S.Following = true;
         S.RoutePoint = S.PointOnFollowedRoute = true;
       },
       {{I::EditRoute, R(true, false)},
        {I::DeleteRoute, R(true, false)},
        {I::RouteOverview, R(true, false)},
        {I::NavigateToRoutePoint, R(true, false)},
        {I::StopRoute, R(true, true)}}},
      {"a point of the followed route",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         // NavigateToRoutePoint is enabled here; in the next row, without PointOnFollowedRoute, it
         // is disabled. DeleteRoutePoint stays disabled here and is enabled below only for a point
         // on the edited route.
         S.Route = S.Following = S.RoutePoint = S.PointOnFollowedRoute = true;
       },
       {{I::NavigateToRoutePoint, R(true, true)}, {I::DeleteRoutePoint, R(true, false)}}},
      {"a point of another route than the followed one",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.Route = S.Following = S.RoutePoint = true;
       },
       {{I::NavigateToRoutePoint, R(true, false)}}},
      {"a point of the edited route, hit as a point",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.Route = S.RoutePoint = S.PointOnEditedRoute = true;
         // RouteEditHit decides deletion: hit 2 enables DeleteRoutePoint, while hit 5 in the next
         // row disables it.
         S.RouteEditHit = 2;
       },
       {{I::DeleteRoutePoint, R(true, true)}}},
      {"the edited route's point while deleting points (hit 5)",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.Route = S.RoutePoint = S.PointOnEditedRoute = true;
         S.RouteEditHit = 5;
       },
       {{I::DeleteRoutePoint, R(true, false)}}},
      {"a waypoint under the mouse",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.Waypoint = true;
       },
       {{I::EditWaypoint, R(true, true)}, {I::DeleteWaypoint, R(true, true)}, {I::NavigateToWaypoint, R(true, true)}}},
      {"a read-only waypoint while editing waypoints",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.Waypoint = S.WaypointReadOnly = true;
         // WaypointReadOnly with MouseMode 1 disables edit, delete and navigate; with neither set,
         // the row above enables all three.
         S.MouseMode = 1;
       },
       {{I::EditWaypoint, R(true, false)},
        {I::DeleteWaypoint, R(true, false)},
        {I::NavigateToWaypoint, R(true, false)}}},
      {"a distance point outside distance mode",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.DistancePoint = true;
       },
       {{I::DeleteDistancePoint, R(true, false)}}},
      {"a distance point in distance mode",
       [](TViewerPopupState& S) {
         S.Calibrated = true;
         S.DistancePoint = true;
         // MouseMode 3, the row named distance mode, enables DeleteDistancePoint; the row above,
         // without it, leaves the item disabled.
         S.MouseMode = 3;
       },
       {{I::DeleteDistancePoint, R(true, true)}}},
  };
  // Each row starts from a fresh default state, so rows do not affect one another.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewerPopupState S;
    Case.Set(S);
    for (const auto& [Item, Want] : Case.Expect) {
      // Items are traced by their integer value, so a failure names the enum index.
      SCOPED_TRACE(int(Item));
      const TViewerPopupRule Got = ViewerPopupRule(Item, S);
      EXPECT_EQ(Got.Shown, Want.Shown);
      EXPECT_EQ(Got.Enabled, Want.Enabled);
    }
  }
}

TEST(ViewerPopup, TheBorderItemNamesWhatAClickDoes) {
  TViewerPopupState S;
  // With the default state the border caption offers showing the border; once the chart is active
  // and its border shown, it offers hiding it.
  EXPECT_EQ(ViewerPopupCaption(I::ChartBorder, S), QStringLiteral("Show chart border"));
  S.ChartActive = S.BorderShown = true;
  EXPECT_EQ(ViewerPopupCaption(I::ChartBorder, S), QStringLiteral("Hide chart border"));
}

// Every item has a caption in every language.
TEST(ViewerPopup, EveryItemHasACaptionInEveryLanguage) {
  for (int Language = 1; Language <= 8; ++Language) {
    TLanguageScope Scope(Language);
    // Iterates up to I::Count, which relies on the item values running contiguously from zero;
    // each caption is read with a default state passed as {}.
    for (int Item = 0; Item < int(I::Count); ++Item) {
      SCOPED_TRACE(testing::Message() << "language " << Language << " item " << Item);
      EXPECT_FALSE(ViewerPopupCaption(I(Item), {}).isEmpty());
    }
    // The "hide" form of the border caption is checked separately, since the default state gives
    // only the "show" form.
    EXPECT_FALSE(ViewerPopupBorderCaption(true).isEmpty());
  }
}
