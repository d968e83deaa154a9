#include "FrmWaypointGroupManager.h"

#include <core/NotAvailableYet.h>

void TFormWaypointGroupManager::Execute(IWaypointDatabase*, IWaypointGroupList*) { ShowNotAvailableYet(); }
