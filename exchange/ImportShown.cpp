/*
 * Records the GUIDs of the user database's groups and routes when constructed. Show later adds to
 * the environment's visible lists each group and route whose GUID was not recorded and which is
 * not already visible. Route visibility is saved only when a route was added.
 */
#include "ImportShown.h"

#include <core/Harvex4NavEnv.h>
#include <kvlib/waypoints/KvWaypoints.h>

TImportedItemsShown::TImportedItemsShown(const IWaypointDatabase* User) : FUser(User) {
  for (int32_t I = 0; I < User->GetGroupCount(); ++I) FGroups.insert(KvGUIDToString(User->GetGroup(I)->GetGUID()));
  for (int32_t I = 0; I < User->GetRouteCount(); ++I) FRoutes.insert(KvGUIDToString(User->GetRoute(I)->GetGUID()));
}

void TImportedItemsShown::Show(THarvex4NavEnv& Env) const {
  if (Env.VisibleGroups)
    for (int32_t I = 0; I < FUser->GetGroupCount(); ++I) {
      IWaypointGroup* G = FUser->GetGroup(I);
      if (!FGroups.contains(KvGUIDToString(G->GetGUID())) && !Env.VisibleGroups->Find(G)) Env.VisibleGroups->Add(G);
    }
  if (!Env.VisibleRoutes) return;
  bool Added = false;
  for (int32_t I = 0; I < FUser->GetRouteCount(); ++I) {
    IWaypointRoute* R = FUser->GetRoute(I);
    if (FRoutes.contains(KvGUIDToString(R->GetGUID())) || Env.VisibleRoutes->IndexOf(R) >= 0) continue;
    Env.VisibleRoutes->Add(R);
    Added = true;
  }
  if (Added) Env.SaveRouteVisibility();
}
