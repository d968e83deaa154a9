#pragma once
// The waypoint type manager. Not built yet: Execute says so and returns what a cancelled dialog returns.

class IWaypointDatabase;

class TFormWaypointTypeManager {
 public:
  static void Execute(IWaypointDatabase* Database);
};
