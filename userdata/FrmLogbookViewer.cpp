#include "FrmLogbookViewer.h"

#include <core/NotAvailableYet.h>

void TFormLogbookViewer::Execute(INavLogbook*, THarvex4NavEnv*) { ShowNotAvailableYet(); }
