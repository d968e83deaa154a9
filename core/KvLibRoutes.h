#pragma once
// The program's side of the engine's route planning: the planner manager's factory, the names of
// planned routes and their points as program strings, and the planning defaults. Each wrapper is
// one engine call; Error is handed through unchecked, for the caller's RaiseKvError. UI thread.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/routes/KvNavRoute.h>

#include <QString>

#include <cstdint>

class IGRIBManager;
class ITideStation;
class IWaypointManager;

// Object1 and Object2 are passed through (the program gives nullptr); Text names the plan file
// ("" for the default in the user data folder); Flag NavPlannerPersistent keeps the plans there.
TKvPtr<INavRoutePlannerManager> CreateRoutePlannerManager(IWaypointManager* WaypointManager, IKvObject* Object1,
                                                          IGRIBManager* GRIBManager, IKvObject* Object2,
                                                          const QString& Text, uint8_t Flag);

// "" for nullptr and for an unnamed route or point.
QString GetRoutePlanName(const INavRoute* Route);
// The name under which a data file lists the plan.
QString GetRoutePlanEntryName(const INavRoute* Plan);
QString GetRoutePlanPointName(const INavRoutePoint* Point);
// The route grid's in-place editing of point names; a refusal comes back in Error.
QString GetRouteGridPointName(const INavRoutePoint* Point);
void SetRouteGridPointName(INavRoutePoint* Point, const QString& Name, IKvError*& Error);
// A tide station's name; "" for nullptr.
QString GetTideStationName(const ITideStation* Station);
