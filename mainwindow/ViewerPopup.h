#pragma once
// The items of a chart view's right-click menu and the rules that show and enable them, as a pure
// function of what lies under the mouse, so that each rule can be checked on its own.

#include <core/LanguageStrings.h>

#include <cstdint>

enum class TViewerPopupItem : uint8_t {
  BringToFront,
  SendToBack,
  ResetChartOrder,
  HideChart,
  PutChartUpright,
  Zoom100,
  ChartBorder,
  Route,
  NewRoute,
  EditRoute,
  DeleteRoute,
  NavigateToRoutePoint,
  DeleteRoutePoint,
  StartRoute,
  StopRoute,
  RouteOverview,
  Waypoint,
  NewWaypoint,
  EditWaypoint,
  DeleteWaypoint,
  NavigateToWaypoint,
  DeleteDistancePoint,
  GPS,
  FindGPS,
  SetGPS,
  SetTrackingPosition,
  Properties,
  Count
};

struct TViewerPopupState {
  int ChartsAtMouse = 0;
  bool FrontOrBackSet = false, ChartActive = false, BorderShown = false, CanZoom = false, CanPan = false;
  bool TrackingActive = false;
  int32_t TrackingMode = 0;
  bool Calibrated = false, PositionValid = false, CommunicationClosed = true, AutoCursor = false;
  // Mouse mode 0 normal, 1 waypoint editing, 2 route editing, 3 distance calculation.
  int32_t MouseMode = 0;
  // The route under the mouse and what it is.
  bool Route = false, RouteEditBlocked = false, RouteGoTo = false, RouteIsEdited = false, RouteIsActive = false;
  // The route point under the mouse: its route is the one followed, or the one being edited.
  bool RoutePoint = false, PointOnFollowedRoute = false, PointOnEditedRoute = false;
  int32_t RouteEditHit = 0;
  // A route is followed (the boat has a router).
  bool Following = false;
  bool Waypoint = false, WaypointReadOnly = false;
  bool DistancePoint = false;
};

struct TViewerPopupRule {
  bool Shown = true;
  bool Enabled = true;
};

TViewerPopupRule ViewerPopupRule(TViewerPopupItem Item, const TViewerPopupState& State);
// The item's caption in the current language; the border item names what a click does.
QString ViewerPopupCaption(TViewerPopupItem Item, const TViewerPopupState& State);
// The border item's two captions, for the view's two border commands.
QString ViewerPopupBorderCaption(bool Hide);
