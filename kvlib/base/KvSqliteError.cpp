#include "KvSqliteError.h"

#include "KvSafeSave.h"

#include <sqlite3.h>

#include <cerrno>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

bool KvSqliteDiskFull(sqlite3* Db) {
  if (!Db) return false;
  const int Code = sqlite3_errcode(Db) & 0xFF;
  return Code == SQLITE_FULL ||
         ((Code == SQLITE_IOERR || Code == SQLITE_CANTOPEN) && KvIsDiskFullError(sqlite3_system_errno(Db)));
}

bool KvSqliteFileTooLarge(sqlite3* Db) {
  if (!Db || (sqlite3_errcode(Db) & 0xFF) != SQLITE_IOERR) return false;
  if (sqlite3_system_errno(Db) == EFBIG) return true;
  // SQLite does not keep the system's code of every failed write (the shared memory file's
  // growth loses it): an I/O error while a file of the database reaches the limit is that limit.
  rlimit Limit{};
  if (::getrlimit(RLIMIT_FSIZE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return false;
  const char* Name = sqlite3_db_filename(Db, "main");
  if (!Name || !*Name) return false;
  for (const char* Suffix : {"", "-wal", "-shm"}) {
    struct stat S {};
    if (::stat((std::string(Name) + Suffix).c_str(), &S) == 0 && rlim_t(S.st_size) >= Limit.rlim_cur) return true;
  }
  return false;
}

QString KvSqliteErrorText(sqlite3* Db) {
  if (!Db) return QStringLiteral("out of memory");
  if (KvSqliteDiskFull(Db)) return KvDiskFullText();
  if (KvSqliteFileTooLarge(Db)) return KvFileTooLargeText();
  return QString::fromUtf8(sqlite3_errmsg(Db));
}
