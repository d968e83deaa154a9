// Mouse: dragging the view, hit tests, and the editing of waypoints, routes and distance points
// in the mouse modes.
#include "KvNavViewerImpl.h"

#include <kvlib/waypoints/KvWaypoints.h>

#include <algorithm>
#include <cmath>

namespace KvViewerImpl {

namespace {
// Turns mouse input into map panning, hit testing and edits of waypoints, route points and
// distance points. UpdateMouse stores the pointer's pixel and map position, lists the charts under
// it and refreshes FHits through FindHits. MouseDown copies those hits into FDownHits and picks
// whether a drag moves the view or an object. MouseMove pans, or tracks an object drag once the
// pointer passes the drag threshold. MouseUp commits the object's new position, or handles a click
// according to FMouseMode, using FDownHits. FMouseState, FDragged, FDragActive and FDownLeft carry
// a gesture from press to release.
constexpr double WaypointHit = 8;  // pixels around a waypoint's position
constexpr double MarkHit = 8;
constexpr int32_t DragThreshold = 3;  // pixels the mouse moves before a press becomes a drag
}  // namespace

// Clears every hit and then tests each kind of object on its own, so one point can hit a waypoint,
// a distance point, the boat and the mark together.
void TNavViewerImpl::FindHits(double X, double Y, THits& Hits) const {
  Hits = {};
  if (!FHasView) return;
  if (FVisibleWaypoints && (FWaypointOptions & NavWaypointShow)) {
    // Only a waypoint closer than WaypointHit counts, and the strict comparison below keeps the
    // front-most waypoint when two are equally close.
    double Best = WaypointHit;
    // The mouse may be outside the view while it drags.
    const double Outside = std::max({0.0, -X, X - FWidth, -Y, Y - FHeight});
    const TGeoBox Box = ViewGeoBox(WaypointHit + 1 + Outside);
    // Front-most first: later waypoints are drawn over earlier ones.
    for (int32_t I = FVisibleWaypoints->GetCount() - 1; I >= 0; --I) {
      IWaypoint* W = FVisibleWaypoints->GetItem(I);
      if (!W) continue;
      const TWaypointPosition Pos = W->GetPosition();
      TViewerPixel P;
      // The geographic box test is a cheap filter that runs before the pixel projection.
      if (!Box.Contains({Pos.Latitude, Pos.Longitude}) || !GeoToPixel({Pos.Latitude, Pos.Longitude}, P)) continue;
      const double D = std::hypot(P.X - X, P.Y - Y);
      if (D < Best) {
        Best = D;
        Hits.Waypoint = W;
      }
    }
  }
  HitRoutes(X, Y, Hits);
  HitTracks(X, Y, Hits);
  HitLogbook(X, Y, Hits);
  for (const TDistancePoint& D : FDistancePoints) {
    TViewerPixel P;
    // Later points overwrite earlier ones, so the last matching point in FDistancePoints wins.
    if (GeoToPixel(D.Position, P) && std::hypot(P.X - X, P.Y - Y) <= MarkHit) Hits.DistancePoint = D.Id;
  }
  TGeoPoint Pos;
  TViewerPixel P;
  // The boat's hit radius scales with the cursor, so a cursor scale of 1.5 gives 18 pixels.
  if (BoatPosition(Pos) && GeoToPixel(Pos, P)) Hits.Boat = std::hypot(P.X - X, P.Y - Y) <= 12 * FCursorScale;
  // A mark at exactly 0,0 counts as no mark and is never hit.
  if ((FMarkPosition.Latitude != 0 || FMarkPosition.Longitude != 0) && GeoToPixel(FMarkPosition, P))
    Hits.Mark = std::hypot(P.X - X, P.Y - Y) <= MarkHit;
  if (FShowAnchorGuard && FAnchorRadius > 0 && GeoToPixel(FAnchorPosition, P))
    Hits.Anchor = std::hypot(P.X - X, P.Y - Y) <= MarkHit;
  Hits.ScaleBar = FShowScaleBar && ScaleBarRect().contains(X, Y);
}

void TNavViewerImpl::UpdateMouse(int32_t X, int32_t Y) {
  FMousePixel = {X, Y};
  FMouseInside = true;
  TGeoPoint Pos;
  // If PixelToGeo fails, FMousePosition keeps its previous value, and the chart list below uses
  // that value.
  if (FHasView && PixelToGeo(X, Y, Pos)) FMousePosition = Pos;
  FChartsAtMouse.clear();
  if (FHasView)
    for (auto It = FLayers.rbegin(); It != FLayers.rend(); ++It)
      if (LayerCovers(**It, FMousePosition)) FChartsAtMouse.push_back(It->get());
  FindHits(X, Y, FHits);
}

void TNavViewerImpl::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y, IKvError*& Error) {
  Error = nullptr;
  UpdateMouse(X, Y);
  FDownPixel = FLastDragPixel = {X, Y};
  FDragged = false;
  FDragActive = false;
  // MouseUp acts on this snapshot, so a release acts on what was under the press and not on what
  // is under the release.
  FDownHits = FHits;
  FDownLeft = Button == ViewerButtonLeft;
  if (Button == ViewerButtonMiddle) {
    RaiseNotify(NavNotifySetMark, nullptr);
    return;
  }
  if (!FDownLeft) return;
  if ((Shift & ViewerCtrl) && FHits.Waypoint) {
    RaiseNotify(NavNotifyWaypointLink, FHits.Waypoint);
    // Clearing FDownLeft makes MouseUp ignore the matching release.
    FDownLeft = false;
    return;
  }
  // What a drag will move: an object in its edit mode, otherwise the view.
  const bool MovesObject =
      (FMouseMode == NavMouseWaypointEdit && FHits.Waypoint && !FHits.Waypoint->IsReadOnly()) ||
      (FMouseMode == NavMouseRouteEdit && FHits.RouteEditHit == NavRouteHitPoint && (FRouteEditMode & NavRouteEditMove)) ||
      (FMouseMode == NavMouseDistance && FHits.DistancePoint >= 0);
  FMouseState = MovesObject ? NavMouseStateDragObject : NavMouseStateDragView;
  // A press on a point of the route being edited selects that point at once, whether or not a drag
  // follows.
  if (FMouseMode == NavMouseRouteEdit && FHits.RoutePoint && FHits.Route == FEditRoute &&
      FHits.RouteEditHit == NavRouteHitPoint) {
    FEditRoutePoint = FHits.RoutePoint;
    RaiseEvent(NavEventRoutePointSelected, FHits.RoutePoint);
    Invalidate();
  }
}

void TNavViewerImpl::MouseMove(uint8_t, int32_t X, int32_t Y, IKvError*& Error) {
  Error = nullptr;
  UpdateMouse(X, Y);
  if (FMouseState == NavMouseStateIdle) {
    if (FHighlightChartAtMouse) Invalidate();
    return;
  }
  // Moves of at most 3 pixels on both axes are ignored until a drag starts. Pressing at (100,100)
  // and moving to (103,98) does nothing, while (104,100) starts the drag.
  if (!FDragged && std::abs(X - FDownPixel.X) <= DragThreshold && std::abs(Y - FDownPixel.Y) <= DragThreshold) return;
  FDragged = true;
  if (FMouseState == NavMouseStateDragView) {
    // The step is taken from the last handled position, so each move pans only by its own
    // increment. The first step includes the movement made before the threshold was passed.
    const int32_t DX = X - FLastDragPixel.X, DY = Y - FLastDragPixel.Y;
    FLastDragPixel = {X, Y};
    if (FTrackingMode != NavTrackingNone) {
      // Moving the view by hand ends following the boat.
      FTrackingMode = NavTrackingNone;
      RaiseEvent(NavEventTrackingChanged, nullptr);
    }
    if (DX || DY) {
      // Centring on the map point at the centre minus the step makes the map follow the pointer.
      SetViewFrom(PixelToMap(FCentrePixel.X - DX, FCentrePixel.Y - DY), FScale, FRotation);
      ViewChanged(true);
      Repaint();
    }
    return;
  }
  // The dragged object keeps its real position until MouseUp. Only FDragPosition follows the
  // mouse.
  FDragActive = true;
  FDragPosition = FMousePosition;
  if (FMouseMode == NavMouseWaypointEdit && FDownHits.Waypoint) RaiseEvent(NavEventWaypointMoving, FDownHits.Waypoint);
  if (FMouseMode == NavMouseDistance) RaiseEvent(NavEventDistancePointMoved, nullptr);
  Repaint();
}

void TNavViewerImpl::MouseUp(uint8_t Button, uint8_t, int32_t X, int32_t Y, IKvError*& Error) {
  Error = nullptr;
  UpdateMouse(X, Y);
  const int32_t State = FMouseState;
  // The state is reset before any early return, so every release leaves the viewer idle.
  FMouseState = NavMouseStateIdle;
  const bool Dragged = FDragged, ObjectDragged = FDragActive;
  FDragActive = false;
  if (Button != ViewerButtonLeft || !FDownLeft) return;
  FDownLeft = false;
  const TGeoPoint Pos = FMousePosition;

  // An object press that never passed the threshold is not committed here. It falls through to the
  // click handling below.
  if (State == NavMouseStateDragObject && ObjectDragged) {
    if (FMouseMode == NavMouseWaypointEdit && FDownHits.Waypoint) {
      TWaypointPosition W = FDownHits.Waypoint->GetPosition();
      W.Latitude = Pos.Latitude;
      W.Longitude = Pos.Longitude;
      FDownHits.Waypoint->SetPosition(W, Error);
      if (!Error) RaiseEvent(NavEventWaypointMoved, FDownHits.Waypoint);
    } else if (FMouseMode == NavMouseRouteEdit && FDownHits.RoutePoint) {
      // The moved and list-changed events are raised only when MoveRoutePoint reports success.
      if (MoveRoutePoint(FDownHits.RoutePoint, Pos)) {
        RaiseEvent(NavEventRoutePointMoved, FDownHits.RoutePoint);
        RaiseEvent(NavEventRouteListChanged, FEditRoute);
      }
    } else if (FMouseMode == NavMouseDistance && FDownHits.DistancePoint >= 0) {
      for (TDistancePoint& D : FDistancePoints)
        if (D.Id == FDownHits.DistancePoint) D.Position = Pos;
      RaiseEvent(NavEventDistancePointMoved, nullptr);
    }
    FindHits(X, Y, FHits);
    Invalidate();
    return;
  }
  // A view drag that passed the threshold is not treated as a click.
  if (Dragged) return;

  // A click.
  switch (FMouseMode) {
    case NavMouseWaypointEdit:
      if (FDownHits.Waypoint) {
        FSelectedWaypoint = FDownHits.Waypoint;
        RaiseEvent(NavEventWaypointSelected, FDownHits.Waypoint);
      } else if (FUserDatabase) {
        IWaypoint* W = FUserDatabase->AddWaypoint({Pos.Latitude, Pos.Longitude, 0}, nullptr, Error);
        if (W && !Error) {
          FSelectedWaypoint = W;
          RaiseEvent(NavEventWaypointCreated, W);
          // The new waypoint is the selected one now: those who show the selection learn it as
          // they do for a click on a waypoint, once it has its type and group.
          RaiseEvent(NavEventWaypointSelected, W);
        }
      }
      break;
    case NavMouseRouteEdit:
      if (FDownHits.RouteEditHit == NavRouteHitDelete && FDownHits.RoutePoint) {
        RaiseEvent(NavEventRoutePointDelete, FDownHits.RoutePoint);
      } else if (FDownHits.RouteEditHit == NavRouteHitLeg && FDownHits.RouteLeg > 0) {
        if (INavRoutePoint* P = InsertRoutePoint(FDownHits.RouteLeg, Pos)) {
          FEditRoutePoint = P;
          RaiseEvent(NavEventRoutePointInserted, P);
        }
      } else if (FDownHits.RouteEditHit == NavRouteHitAppend) {
        if (INavRoutePoint* P = AppendRoutePoint(Pos)) {
          FEditRoutePoint = P;
          RaiseEvent(NavEventRoutePointAdded, P);
        }
      } else if (FDownHits.Waypoint) {
        RaiseEvent(NavEventWaypointSelected, FDownHits.Waypoint);
      }
      break;
    case NavMouseDistance:
      // A click on an existing distance point adds nothing. The new point takes the next id, and
      // the counter then advances.
      if (FDownHits.DistancePoint < 0) {
        FDistancePoints.push_back({FNextDistanceId++, Pos});
        RaiseEvent(NavEventDistancePointAdded, nullptr);
      }
      break;
    default:
      if (FDownHits.Waypoint) {
        FSelectedWaypoint = FDownHits.Waypoint;
        RaiseEvent(NavEventWaypointSelected, FDownHits.Waypoint);
      } else if (FDownHits.LogbookEntry) {
        RaiseNotify(NavNotifyLogbookEntry, FDownHits.LogbookEntry);
      } else if (FDownHits.Track) {
        RaiseEvent(NavEventTrackPointClicked, FDownHits.Track);
      }
      break;
  }
  // The hits are recomputed because the click may have added, selected or moved objects under the
  // pointer.
  FindHits(X, Y, FHits);
  Invalidate();
}

// Only the pointer data is cleared. FMouseState and the drag flags stay as they are until the next
// MouseUp.
void TNavViewerImpl::MouseLeave() {
  FMouseInside = false;
  FChartsAtMouse.clear();
  FHits = {};
  if (FHighlightChartAtMouse) Invalidate();
}

}  // namespace KvViewerImpl
