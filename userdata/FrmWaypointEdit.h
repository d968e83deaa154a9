#pragma once
// The waypoint properties dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

class IWaypointList;
class THarvex4NavEnv;

class TFormWaypointEdit {
 public:
  // True when it closed with OK and the waypoints of Waypoints were changed in place; they are
  // untouched on False.
  static bool Execute(IWaypointList* Waypoints, THarvex4NavEnv* Env);
};
