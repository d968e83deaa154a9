/*
 * Converts route-planning names between engine strings and QString, and builds the planner manager
 * with Text passed as an engine string. Every getter returns an empty string for nullptr; the
 * setter does not check its point.
 */
#include "KvLibRoutes.h"

#include "KvLibBinding.h"

#include <kvlib/tides/KvTideStations.h>

TKvPtr<INavRoutePlannerManager> CreateRoutePlannerManager(IWaypointManager* WaypointManager, IKvObject* Object1,
                                                          IGRIBManager* GRIBManager, IKvObject* Object2,
                                                          const QString& Text, uint8_t Flag) {
  return TKvPtr<INavRoutePlannerManager>(
      NavRoutePlannerManagerCreate(WaypointManager, Object1, GRIBManager, Object2, TKvStrArg(Text), Flag));
}

QString GetRoutePlanName(const INavRoute* Route) { return Route ? KvStrToString(Route->GetName()) : QString(); }

QString GetRoutePlanEntryName(const INavRoute* Plan) { return Plan ? KvStrToString(Plan->GetEntryName()) : QString(); }

QString GetRoutePlanPointName(const INavRoutePoint* Point) {
  return Point ? KvStrToString(Point->GetName()) : QString();
}

QString GetRouteGridPointName(const INavRoutePoint* Point) { return GetRoutePlanPointName(Point); }

QString GetTideStationName(const ITideStation* Station) {
  // The station's name is decoded from its UTF-8 view rather than through KvStrToString.
  return Station ? QString::fromUtf8(Station->GetName()->View()) : QString();
}

void SetRouteGridPointName(INavRoutePoint* Point, const QString& Name, IKvError*& Error) {
  // Point must not be null; a refused name comes back in Error.
  Point->SetName(TKvStrArg(Name), Error);
}
