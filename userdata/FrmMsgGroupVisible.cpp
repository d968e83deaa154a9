#include "FrmMsgGroupVisible.h"

#include <core/NotAvailableYet.h>

bool TFormMsgGroupVisible::Execute(IWaypointGroupList*) {
  ShowNotAvailableYet();
  return false;
}
