#pragma once
// SQLite's last error on a connection as the user reads it: a full disk (or quota) is told as such
// in the user's language, whatever SQLite's code for it was (a full database, an I/O error on the
// journal or the shared memory file, a journal that cannot be made). Any thread.

#include <QString>

struct sqlite3;

bool KvSqliteDiskFull(sqlite3* Db);
// A write past the file size limit of the process (ulimit -f).
bool KvSqliteFileTooLarge(sqlite3* Db);
// SQLite's message, or "The disk is full." or "The file is too large." in the user's language;
// "out of memory" for nullptr.
QString KvSqliteErrorText(sqlite3* Db);
