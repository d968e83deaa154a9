#include "KvChartManager.h"

#include <kvlib/base/KvProcessLock.h>

// In the user's own runtime folder, for the settings store the installer writes: another user
// cannot take it, and two settings folders do not share it.
QString ChartManagerLockFileName() {
  return KvProcessLockFileName(QStringLiteral("{D36E76E0-3030-494D-8FFA-C128416BFA9D}1"));
}

bool ChartManagerIsRunning() {
  // A lock dies with its process: only a living holder counts.
  TKvProcessLock Lock;
  return Lock.TryLock(ChartManagerLockFileName()) == TKvProcessLock::HeldByOther;
}
