#include "FrmGRIBManager.h"

#include <core/NotAvailableYet.h>

void TFormGRIBManager::Execute(THarvex4NavEnv*, const IGeodeticCalibration*, const std::function<void()>&) {
  ShowNotAvailableYet();
}
