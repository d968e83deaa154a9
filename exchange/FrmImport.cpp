#include "FrmImport.h"

#include <core/NotAvailableYet.h>

void TFormImport::Execute(THarvex4NavEnv*) { ShowNotAvailableYet(); }
