#include "FrmWaypointManager.h"

#include <core/NotAvailableYet.h>

void TFormWaypointManager::Execute(THarvex4NavEnv*, IWaypoint*& Waypoint, const std::function<void()>&,
                                   uint8_t& Action) {
  Waypoint = nullptr;
  Action = 0;
  ShowNotAvailableYet();
}
