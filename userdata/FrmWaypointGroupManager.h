#pragma once
// The waypoint group manager. Not built yet: Execute says so and returns what a cancelled dialog returns.

class IWaypointDatabase;
class IWaypointGroupList;

class TFormWaypointGroupManager {
 public:
  // Edits the groups of Database and the list of visible groups GroupList.
  static void Execute(IWaypointDatabase* Database, IWaypointGroupList* GroupList);
};
