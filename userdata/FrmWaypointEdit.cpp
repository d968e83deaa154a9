#include "FrmWaypointEdit.h"

#include <core/NotAvailableYet.h>

bool TFormWaypointEdit::Execute(IWaypointList*, THarvex4NavEnv*) {
  ShowNotAvailableYet();
  return false;
}
