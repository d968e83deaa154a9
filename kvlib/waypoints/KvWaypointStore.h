#pragma once
// Engine-internal: the SQLite connection of one waypoint database and its file format: the
// application id and schema version that mark a file as ours, the checks that refuse a foreign,
// damaged or newer file before anything is written to it, and the atomic save. A statement run
// outside Transaction is its own transaction. Failures throw EWaypointStore with a message for
// the user.

#include <kvlib/base/KvException.h>

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

class EWaypointStore : public Exception {
 public:
  using Exception::Exception;
};

// The message of EWaypointStore for a database found damaged; Reason names the fault.
QString WaypointStoreDamagedText(const QString& Reason, const QString& FileName);

struct TSqlBlob {
  const void* Data = nullptr;
  int Size = 0;
};

// A bound parameter: NULL, integer, real, text or blob.
using TSqlValue = std::variant<std::monostate, int64_t, double, std::string_view, TSqlBlob>;

// The current row of a query, valid during the row callback.
class TSqlRow {
 public:
  explicit TSqlRow(sqlite3_stmt* Stmt) : FStmt(Stmt) {}
  bool IsNull(int Column) const;
  int64_t Int(int Column) const;
  double Real(int Column) const;
  std::string_view Text(int Column) const;
  TSqlBlob Blob(int Column) const;

 private:
  sqlite3_stmt* FStmt;
};

// The values of the meta table: what a database says about itself.
struct TWaypointStoreMeta {
  std::string Name;
  std::array<uint8_t, 16> Guid{};
  uint32_t Version = 0;
  int32_t Flags = 0;
};

class TWaypointStore {
 public:
  // A new empty database in memory.
  static std::unique_ptr<TWaypointStore> CreateMemory(const TWaypointStoreMeta& Meta);
  // The user's database, opened read-write, or created (under a temporary name, then renamed)
  // when FileName does not exist. Nothing is written to an existing file until StartWriteThrough,
  // which the caller runs once the contents have been read without a fault.
  static std::unique_ptr<TWaypointStore> OpenFile(const QString& FileName, const TWaypointStoreMeta& NewMeta);
  void StartWriteThrough();
  // A private copy in memory of the database image at byte Position of FileName (0: the whole
  // file), checked as untrusted input.
  static std::unique_ptr<TWaypointStore> LoadCopy(const QString& FileName, int64_t Position);
  ~TWaypointStore();
  TWaypointStore(const TWaypointStore&) = delete;
  TWaypointStore& operator=(const TWaypointStore&) = delete;

  // "" for a database in memory.
  const QString& FileName() const { return FFileName; }
  TWaypointStoreMeta ReadMeta();

  void Exec(const char* Sql, std::initializer_list<TSqlValue> Params = {});
  // Calls Row(Data, row) for each row.
  void Query(const char* Sql, std::initializer_list<TSqlValue> Params, void (*Row)(void*, const TSqlRow&), void* Data);
  template <class F>
  void ForEach(const char* Sql, std::initializer_list<TSqlValue> Params, F&& Body) {
    Query(
        Sql, Params, [](void* D, const TSqlRow& R) { (*static_cast<F*>(D))(R); }, &Body);
  }
  int64_t LastInsertId() const;

  // Runs Body in one transaction (joining an open one); rolls back when Body throws.
  template <class F>
  void Transaction(F&& Body) {
    Begin();
    try {
      Body();
    } catch (...) {
      Rollback();
      throw;
    }
    Commit();
  }

  bool InTransaction() const { return FTransactionDepth > 0; }

  // Writes the database to FileName through a temporary file in its folder, renamed at the end.
  // Refuses a file that a connection holds open (here, or elsewhere with its journal beside it).
  void SaveTo(const QString& FileName);

 private:
  explicit TWaypointStore(sqlite3* Db, QString FileName);
  void Begin();
  void Commit();
  void Rollback();
  sqlite3_stmt* Prepare(const char* Sql);
  [[noreturn]] void Fail(const QString& What) const;

  sqlite3* FDb;
  QString FFileName;
  QString FCanonicalName;  // of a file held open: no save replaces it meanwhile
  int FTransactionDepth = 0;
  std::map<const char*, sqlite3_stmt*> FStatements;  // keyed by the literal's address
};

// True when FileName is not there, or is a waypoint database of this or an older version.
bool WaypointStoreMayReplace(const QString& FileName);
