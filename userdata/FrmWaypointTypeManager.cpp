#include "FrmWaypointTypeManager.h"

#include <core/NotAvailableYet.h>

void TFormWaypointTypeManager::Execute(IWaypointDatabase*) { ShowNotAvailableYet(); }
