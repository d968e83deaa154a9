/*
 * Turns the route manager dialog's answer into one step on the main window, after finding the
 * route again through the planner.
 */
#include "RouteManagerCommand.h"

#include "KvNavViewerControl.h"

#include <core/Harvex4NavEnv.h>
#include <kvlib/routes/KvNavRoute.h>
#include <userdata/FrmRouteManager.h>

void ApplyRouteManagerResult(const TRouteManagerResult& Result, THarvex4NavEnv& Env, TNavViewerControl& MainViewer,
                             const std::function<void(INavRoute* Route)>& BeginRouteEdit) {
  // Actions outside 1 to 3, or a missing planner, end here with no effect.
  if (Result.Action < 1 || Result.Action > 3 || !Env.RoutePlannerManager) return;
  // The stored route is only compared until the planner vouches for it: the dialog may have
  // deleted it.
  INavRoute* Plan = Env.RoutePlannerManager->FindRoute(Result.Route);
  if (!Plan) return;
  switch (Result.Action) {
    case 1:
      if (BeginRouteEdit) BeginRouteEdit(Plan);
      break;
    case 2:
      if (const INavRoutePoint* First = Plan->GetPoint(0)) {
        const TWaypointPosition P = First->GetPosition();
        // Places the first point's position at the view's current centre pixel.
        MainViewer.SetPositionAtPixel({P.Latitude, P.Longitude}, *MainViewer.GetViewCenterPixel());
      }
      break;
    case 3:
      Env.StartRoute(Plan);
      break;
  }
}
