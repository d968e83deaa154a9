#include "KvChartManager.h"

#include <kvlib/base/KvPaths.h>

#include <QLockFile>

QString ChartManagerLockFileName() {
  return KvTempRoot() + QStringLiteral("/{D36E76E0-3030-494D-8FFA-C128416BFA9D}1.lock");
}

bool ChartManagerIsRunning() {
  QLockFile Lock(ChartManagerLockFileName());
  // A lock left by a process that died is taken over: only a living holder counts.
  if (!Lock.tryLock(0)) return Lock.error() == QLockFile::LockFailedError;
  Lock.unlock();
  return false;
}
