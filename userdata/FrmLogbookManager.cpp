#include "FrmLogbookManager.h"

#include <core/NotAvailableYet.h>

void TFormLogbookManager::Execute(THarvex4NavEnv*, INavLogbook*, QString& FileName) {
  FileName.clear();
  ShowNotAvailableYet();
}
