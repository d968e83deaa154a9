#include "FrmRouteManager.h"

#include <core/NotAvailableYet.h>

void TFormRouteManager::Execute(THarvex4NavEnv*, TRouteManagerResult& Result) {
  Result = {};
  ShowNotAvailableYet();
}
