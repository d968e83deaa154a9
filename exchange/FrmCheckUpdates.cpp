#include "FrmCheckUpdates.h"

#include <core/NotAvailableYet.h>

bool TFormCheckUpdates::Execute() {
  ShowNotAvailableYet();
  return false;
}
