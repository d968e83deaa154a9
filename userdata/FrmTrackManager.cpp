#include "FrmTrackManager.h"

#include <core/NotAvailableYet.h>

void TFormTrackManager::Execute(THarvex4NavEnv*, INavTrack*& Track) {
  Track = nullptr;
  ShowNotAvailableYet();
}
