#include "FrmExport.h"

#include <core/NotAvailableYet.h>

void TFormExport::Execute(THarvex4NavEnv*) { ShowNotAvailableYet(); }
