#pragma once
// The question whether hidden waypoint groups are to be made visible. Not built yet: Execute says so and returns what a
// cancelled dialog returns.

class IWaypointGroupList;

class TFormMsgGroupVisible {
 public:
  // True on OK.
  static bool Execute(IWaypointGroupList* List);
};
