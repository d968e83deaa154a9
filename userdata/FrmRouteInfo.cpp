#include "FrmRouteInfo.h"

#include <core/NotAvailableYet.h>

void TFormRouteInfo::Execute(INavRoute*, THarvex4NavEnv*) { ShowNotAvailableYet(); }
