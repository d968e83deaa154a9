#pragma once
// The route manager. Not built yet: Execute says so and returns what a cancelled dialog returns.

#include <cstdint>

class IWaypointRoute;
class THarvex4NavEnv;

struct TRouteManagerResult {
  uint8_t Action = 0;               // 0 nothing, 1 edit, 2 centre, 3 start
  IWaypointRoute* Route = nullptr;  // the chosen stored route
};

class TFormRouteManager {
 public:
  // Afterwards the environment's visible routes are the checked ones (unchanged while not built).
  static void Execute(THarvex4NavEnv* Env, TRouteManagerResult& Result);
};
