#include "FrmBackup.h"

#include <core/NotAvailableYet.h>

bool TFormBackup::Execute(bool, QString&, uint32_t&) {
  ShowNotAvailableYet();
  return false;
}
