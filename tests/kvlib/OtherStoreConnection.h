#pragma once
// A second connection to the settings store's file, as another program would have: for tests
// that make the store refuse or fail what the engine asks of it.

#include <kvlib/registry/KvAppRegistry.h>

#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

class TOtherConnection {
 public:
  TOtherConnection() { EXPECT_EQ(sqlite3_open(QFile::encodeName(AppRegFileName()).constData(), &FDb), SQLITE_OK); }
  ~TOtherConnection() { sqlite3_close(FDb); }
  TOtherConnection(const TOtherConnection&) = delete;
  TOtherConnection& operator=(const TOtherConnection&) = delete;
  bool Exec(const char* Sql) { return sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

 private:
  sqlite3* FDb = nullptr;
};
