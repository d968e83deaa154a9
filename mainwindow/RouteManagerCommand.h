#pragma once
// What the main window does with the route manager's answer: 1 edit the chosen route, 2 centre the
// main view on its first point, 3 start it. A route the planner no longer knows (deleted in the
// dialog) and, for centring, a route without points do nothing. UI thread.

#include <functional>

class INavRoute;
class THarvex4NavEnv;
class TNavViewerControl;
struct TRouteManagerResult;

void ApplyRouteManagerResult(const TRouteManagerResult& Result, THarvex4NavEnv& Env, TNavViewerControl& MainViewer,
                             const std::function<void(INavRoute* Route)>& BeginRouteEdit);
