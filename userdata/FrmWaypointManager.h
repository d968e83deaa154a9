#pragma once
// The waypoint manager. Not built yet: Execute says so and returns what a cancelled dialog returns.

#include <cstdint>
#include <functional>

class IWaypoint;
class THarvex4NavEnv;

class TFormWaypointManager {
 public:
  // OnChanged is called when its data change. Waypoint: the chosen waypoint or nullptr; Action:
  // 0 nothing, 1 find, 2 navigate to.
  static void Execute(THarvex4NavEnv* Env, IWaypoint*& Waypoint, const std::function<void()>& OnChanged,
                      uint8_t& Action);
};
