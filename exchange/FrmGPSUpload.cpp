#include "FrmGPSUpload.h"

#include <core/NotAvailableYet.h>

void TFormGPSUpload::Execute(THarvex4NavEnv*) { ShowNotAvailableYet(); }
