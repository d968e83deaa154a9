#pragma once
// The text import's records around the property and select pages: the counts of the values the
// records carry (which "from the import data" choices the property pages may offer), and the
// import database built from the records right before the import step. Kinds 4 (waypoints) and 5
// (routes) as the wizard numbers them. Lengths metres, angles radians. UI thread.

#include "TxtFormatLine.h"

#include <kvlib/base/KvObject.h>

#include <vector>

class IWaypointDatabase;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
class IWaypointRouteList;
class IWaypointTypeList;

constexpr int ImportKindTextWaypoints = 4;
constexpr int ImportKindTextRoutes = 5;

// How many records carry a group name, a proximity > 0, a radius > 0 and a type name.
struct TImportRecordCounts {
  int GroupCount = 0;
  int ProximityCount = 0;
  int RadiusCount = 0;
  int TypeCount = 0;
};
TImportRecordCounts CountImportRecords(const std::vector<TPointData>& Records);

// What is to be imported of the waypoint data; the lists own nothing.
struct TImportSelection {
  TImportSelection();
  ~TImportSelection();
  void Clear();
  TKvPtr<IWaypointGroupList> Groups;
  TKvPtr<IWaypointList> Waypoints;
  TKvPtr<IWaypointRouteList> Routes;
  TKvPtr<IWaypointTypeList> Types;
};

// The database of ImportManager named "Import database", made anew: a previous one is deleted
// through its manager (the manager owns it; callers never free it).
IWaypointDatabase* RenewImportDatabase(IWaypointManager* ImportManager);

// Builds the import database from the records (one route per file for kind 5, of its selected
// points; waypoints with their groups and types for kind 4) and fills Selection with what is to
// be imported: routes of two or more points; new groups and types, never the default type.
// Groups and types given by GUID are copied from UserDatabase. Throws Exception with the engine's
// text on an engine error.
void BuildImportFromText(int Kind, const std::vector<TPointData>& Records, IWaypointManager* ImportManager,
                         IWaypointDatabase* ImportDatabase, const IWaypointDatabase* UserDatabase,
                         const IWaypointManager* UserManager, TImportSelection& Selection);
