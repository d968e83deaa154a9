#include "FrmGPSDownload.h"

#include <core/NotAvailableYet.h>

void TFormGPSDownload::Execute(THarvex4NavEnv*) { ShowNotAvailableYet(); }
