#include "KvSqliteError.h"

#include "KvSafeSave.h"

#include <sqlite3.h>

bool KvSqliteDiskFull(sqlite3* Db) {
  if (!Db) return false;
  const int Code = sqlite3_errcode(Db) & 0xFF;
  return Code == SQLITE_FULL ||
         ((Code == SQLITE_IOERR || Code == SQLITE_CANTOPEN) && KvIsDiskFullError(sqlite3_system_errno(Db)));
}

QString KvSqliteErrorText(sqlite3* Db) {
  if (!Db) return QStringLiteral("out of memory");
  return KvSqliteDiskFull(Db) ? KvDiskFullText() : QString::fromUtf8(sqlite3_errmsg(Db));
}
