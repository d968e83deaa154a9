/*
 * Opens, creates, loads and saves the SQLite database that holds waypoint types, groups,
 * waypoints, links and routes, and runs cached statements against it. A file is judged before
 * SQLite touches it: its raw 100-byte header is read first, and after opening, its application_id,
 * user_version and full schema are compared with a reference built from SchemaSql in memory.
 * OpenFile creates a missing file through a temporary name and a rename, then records its
 * canonical path in a process-wide multiset that SaveTo consults; the destructor removes that
 * entry. LoadCopy turns a database image into a private in-memory copy. Begin, Commit and Rollback
 * nest by counting depth over one real transaction.
 */
#include "KvWaypointStore.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvSafeSave.h>
#include <kvlib/base/KvSqliteError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace {

constexpr int ApplicationId = 0x48565750;  // "HVWP": marks a file as a Harvex waypoint database
// Stored in user_version. JudgeHeader and CheckOpened refuse a larger value as newer, and
// CheckOpened refuses a value below 1 as foreign.
constexpr int SchemaVersion = 1;
// The length of the SQLite file header that JudgeHeader reads. LoadCopy also needs at least this
// many bytes after Position.
constexpr int HeaderSize = 100;
// A database image read into memory for a private copy; far above any real waypoint database.
constexpr int64_t MaxCopySize = int64_t(1) << 30;

// The file format, version 1. Positions in radians, lengths in metres, times as TDateTime; GUIDs
// as 16 bytes; flags bit 0 read-only, bit 1 not exportable; pictures as PNG. The key columns of the
// table without rowid come first: SQLite 3.40's quick_check misreads a NOT NULL column declared
// before them.
const char* const SchemaSql = R"SQL(
CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;
CREATE TABLE types(
  id INTEGER PRIMARY KEY, guid BLOB NOT NULL UNIQUE, name TEXT NOT NULL, flags INTEGER NOT NULL,
  icon BLOB, overlay BLOB, draw_overlay INTEGER NOT NULL, origin_x REAL NOT NULL, origin_y REAL NOT NULL,
  main_size INTEGER NOT NULL, main_style INTEGER NOT NULL, main_color INTEGER NOT NULL,
  sub_size INTEGER NOT NULL, sub_style INTEGER NOT NULL, sub_color INTEGER NOT NULL,
  light_size INTEGER NOT NULL, light_style INTEGER NOT NULL, light_color INTEGER NOT NULL);
CREATE TABLE groups(id INTEGER PRIMARY KEY, guid BLOB NOT NULL UNIQUE, name TEXT NOT NULL, flags INTEGER NOT NULL);
CREATE TABLE waypoints(
  id INTEGER PRIMARY KEY, guid BLOB NOT NULL UNIQUE, name TEXT NOT NULL, flags INTEGER NOT NULL,
  latitude REAL NOT NULL, longitude REAL NOT NULL, height REAL NOT NULL, time REAL NOT NULL,
  comment TEXT NOT NULL, proximity REAL NOT NULL, name_position INTEGER NOT NULL, light_char TEXT NOT NULL,
  scale REAL NOT NULL, type BLOB);
CREATE TABLE members(
  grp INTEGER NOT NULL REFERENCES groups(id) ON DELETE CASCADE, seq INTEGER NOT NULL,
  waypoint INTEGER NOT NULL REFERENCES waypoints(id) ON DELETE CASCADE, PRIMARY KEY(grp, seq)) WITHOUT ROWID;
CREATE INDEX members_waypoint ON members(waypoint);
CREATE TABLE links(
  id INTEGER PRIMARY KEY, waypoint INTEGER NOT NULL REFERENCES waypoints(id) ON DELETE CASCADE,
  kind TEXT NOT NULL, target TEXT NOT NULL);
CREATE INDEX links_waypoint ON links(waypoint);
CREATE TABLE routes(id INTEGER PRIMARY KEY, guid BLOB NOT NULL UNIQUE, name TEXT NOT NULL, flags INTEGER NOT NULL);
CREATE TABLE route_points(
  id INTEGER PRIMARY KEY, route INTEGER NOT NULL REFERENCES routes(id) ON DELETE CASCADE, seq INTEGER NOT NULL,
  waypoint INTEGER REFERENCES waypoints(id) ON DELETE SET NULL, name TEXT NOT NULL,
  latitude REAL NOT NULL, longitude REAL NOT NULL, height REAL NOT NULL, radius REAL NOT NULL,
  xte_limit REAL NOT NULL);
CREATE INDEX route_points_route ON route_points(route, seq);
CREATE INDEX route_points_waypoint ON route_points(waypoint);
)SQL";

struct TDbCloser {
  // Deleter for TDbPtr. A handle returned by a failed sqlite3_open_v2 still has to be closed, and
  // it is closed here when the pointer goes out of scope.
  void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
using TDbPtr = std::unique_ptr<sqlite3, TDbCloser>;

// Message for a file that fails the header check, the application_id check, the check that the
// version is at least 1, or the schema comparison.
QString NotOursText(const QString& FileName) {
  return KvLangText({"The file is not a Harvex waypoint database.\n\nFile name: %1",
                     "Het bestand is geen waypointdatabase van Harvex.\n\nBestandsnaam: %1",
                     "Die Datei ist keine Wegpunktdatenbank von Harvex.\n\nDateiname: %1",
                     "Le fichier n'est pas une base de données des waypoints de Harvex.\n\nNom du fichier : %1",
                     "El archivo no es una base de datos de waypoints de Harvex.\n\nNombre del archivo: %1",
                     "Il file non è un database dei waypoint di Harvex.\n\nNome del file: %1",
                     "Filen er ikke en waypointdatabase fra Harvex.\n\nFilnavn: %1",
                     "Filen är inte en waypointdatabas från Harvex.\n\nFilnamn: %1"})
      .arg(FileName);
}

// Message for a header or user_version above SchemaVersion. The file is refused before anything is
// written to it.
QString NewerText(const QString& FileName) {
  return KvLangText(
             {"The waypoint database was written by a newer version of Harvex; it is left as it is.\n\n"
              "File name: %1",
              "De waypointdatabase is geschreven door een nieuwere versie van Harvex; het bestand blijft "
              "ongewijzigd.\n\nBestandsnaam: %1",
              "Die Wegpunktdatenbank wurde von einer neueren Version von Harvex geschrieben; sie bleibt "
              "unverändert.\n\nDateiname: %1",
              "La base de données des waypoints a été écrite par une version plus récente de Harvex ; elle reste "
              "inchangée.\n\nNom du fichier : %1",
              "La base de datos de waypoints fue escrita por una versión más reciente de Harvex; no se "
              "modifica.\n\nNombre del archivo: %1",
              "Il database dei waypoint è stato scritto da una versione più recente di Harvex; non viene "
              "modificato.\n\nNome del file: %1",
              "Waypointdatabasen er skrevet af en nyere version af Harvex; den forbliver uændret.\n\nFilnavn: %1",
              "Waypointdatabasen skrevs av en nyare version av Harvex; den lämnas oförändrad.\n\nFilnamn: %1"})
      .arg(FileName);
}

// %1 carries the reason from SQLite or Qt, or a short word such as "too large"; %2 carries the
// file name.
QString OpenFailText(const QString& Reason, const QString& FileName) {
  return KvLangText({"Could not open the waypoint database: %1\n\nFile name: %2",
                     "Kon de waypointdatabase niet openen: %1\n\nBestandsnaam: %2",
                     "Die Wegpunktdatenbank konnte nicht geöffnet werden: %1\n\nDateiname: %2",
                     "Impossible d'ouvrir la base de données des waypoints : %1\n\nNom du fichier : %2",
                     "No se pudo abrir la base de datos de waypoints: %1\n\nNombre del archivo: %2",
                     "Impossibile aprire il database dei waypoint: %1\n\nNome del file: %2",
                     "Waypointdatabasen kunne ikke åbnes: %1\n\nFilnavn: %2",
                     "Det gick inte att öppna waypointdatabasen: %1\n\nFilnamn: %2"})
      .arg(Reason, FileName);
}

// Used by SaveTo when the target is open in this process or has a -wal or -shm file beside it.
QString InUseText(const QString& FileName) {
  return KvLangText({"The waypoint database is in use and is not replaced.\n\nFile name: %1",
                     "De waypointdatabase is in gebruik en wordt niet vervangen.\n\nBestandsnaam: %1",
                     "Die Wegpunktdatenbank wird benutzt und wird nicht ersetzt.\n\nDateiname: %1",
                     "La base de données des waypoints est en cours d'utilisation et n'est pas remplacée.\n\nNom du "
                     "fichier : %1",
                     "La base de datos de waypoints está en uso y no se reemplaza.\n\nNombre del archivo: %1",
                     "Il database dei waypoint è in uso e non viene sostituito.\n\nNome del file: %1",
                     "Waypointdatabasen er i brug og erstattes ikke.\n\nFilnavn: %1",
                     "Waypointdatabasen används och ersätts inte.\n\nFilnamn: %1"})
      .arg(FileName);
}

// Used by OpenFile when the database file is missing but a -wal file with its name still exists.
QString LeftoverWalText(const QString& FileName) {
  return KvLangText({"The waypoint database is missing, but its journal \"%1-wal\" is still there with changes not "
                     "yet written to it. Nothing was created or deleted; restore the database file or remove the "
                     "journal.\n\nFile name: %1",
                     "De waypointdatabase ontbreekt, maar het journaal \"%1-wal\" met nog niet weggeschreven "
                     "wijzigingen staat er nog. Er is niets gemaakt of verwijderd.\n\nBestandsnaam: %1",
                     "Die Wegpunktdatenbank fehlt, aber ihr Journal \"%1-wal\" mit noch nicht geschriebenen "
                     "Änderungen ist noch da. Es wurde nichts angelegt oder gelöscht.\n\nDateiname: %1",
                     "La base de données des waypoints est absente, mais son journal \"%1-wal\" est toujours présent "
                     "avec des modifications qui n'y ont pas encore été écrites. Rien n'a été créé ni supprimé ; "
                     "restaurez le fichier de la base de données ou supprimez le journal.\n\nNom du fichier : %1",
                     "Falta la base de datos de waypoints, pero su registro \"%1-wal\" sigue ahí con cambios que aún "
                     "no se han escrito en ella. No se ha creado ni eliminado nada; restaure el archivo de la base de "
                     "datos o elimine el registro.\n\nNombre del archivo: %1",
                     "Il database dei waypoint manca, ma il suo journal \"%1-wal\" è ancora presente con modifiche non "
                     "ancora scritte nel database. Non è stato creato né eliminato nulla; ripristinare il file del "
                     "database o rimuovere il journal.\n\nNome del file: %1",
                     "Waypointdatabasen mangler, men dens journal \"%1-wal\" findes stadig med ændringer, der endnu "
                     "ikke er skrevet til den. Intet er oprettet eller slettet; gendan databasefilen, eller fjern "
                     "journalen.\n\nFilnavn: %1",
                     "Waypointdatabasen saknas, men dess journal \"%1-wal\" finns kvar med ändringar som ännu inte "
                     "skrivits till den. Ingenting har skapats eller tagits bort; återställ databasfilen eller ta bort "
                     "journalen.\n\nFilnamn: %1"})
      .arg(FileName);
}

// The files that connections of this process hold open (canonical names): replacing one under
// its connection would leave that connection writing a deleted file and its WAL beside the new.
std::mutex OpenFilesMutex;
// A function-local static, so the set exists before its first use. It is a multiset because
// OpenFile does not stop two stores opening the same file: each store inserts one entry and its
// destructor erases one.
std::multiset<QString>& OpenFiles() {
  static std::multiset<QString> Files;
  return Files;
}

bool IsOpenHere(const QString& Canonical) {
  // canonicalFilePath returns an empty name for a missing file, and in-memory stores register
  // nothing, so an empty name never counts as open.
  if (Canonical.isEmpty()) return false;
  const std::lock_guard Lock(OpenFilesMutex);
  return OpenFiles().count(Canonical) > 0;
}

QString WriteFailText(const QString& Reason, const QString& FileName) {
  // An empty file name means an in-memory store. The message then shows a localized note instead
  // of a path.
  const QString Name = FileName.isEmpty()
                           ? KvLangText({"(in memory)", "(in het geheugen)", "(im Speicher)", "(en mémoire)",
                                         "(en memoria)", "(in memoria)", "(i hukommelsen)", "(i minnet)"})
                           : FileName;
  return KvLangText({"Could not write the waypoint database: %1\n\nFile name: %2",
                     "Kon de waypointdatabase niet schrijven: %1\n\nBestandsnaam: %2",
                     "Die Wegpunktdatenbank konnte nicht geschrieben werden: %1\n\nDateiname: %2",
                     "Impossible d'écrire la base de données des waypoints : %1\n\nNom du fichier : %2",
                     "No se pudo escribir la base de datos de waypoints: %1\n\nNombre del archivo: %2",
                     "Impossibile scrivere il database dei waypoint: %1\n\nNome del file: %2",
                     "Waypointdatabasen kunne ikke skrives: %1\n\nFilnavn: %2",
                     "Det gick inte att skriva waypointdatabasen: %1\n\nFilnamn: %2"})
      .arg(Reason, Name);
}

QString ErrText(sqlite3* Db) { return KvSqliteErrorText(Db); }

// A read at opening that failed: the file is damaged, unless the disk is too full for SQLite's
// journal files, which says nothing about the file.
[[noreturn]] void ReadFailed(sqlite3* Db, const QString& FileName) {
  // The disk-full check comes first: a full disk says nothing about the file's contents, so it is
  // reported as an open failure and not as damage.
  if (KvSqliteDiskFull(Db)) throw EWaypointStore(OpenFailText(KvDiskFullText(), FileName));
  throw EWaypointStore(WaypointStoreDamagedText(ErrText(Db), FileName));
}

uint32_t BigEndian32(const unsigned char* P) {
  // Reads four bytes with the most significant byte first, the order in which SQLite stores header
  // integers. For example, bytes 00 00 10 00 give 4096.
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

// Ours passes, Foreign covers any file that is unreadable, too short or from elsewhere, and Newer
// is a file of ours with a later schema.
enum class THeader { Ours, Foreign, Newer };

// Judges the 100-byte header of an SQLite file without letting SQLite near it.
THeader JudgeHeader(const unsigned char* H, int64_t Available) {
  static const char Magic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  // sizeof Magic includes the terminating zero, so all 16 magic bytes are compared. A file shorter
  // than 100 bytes, such as an empty one, counts as foreign.
  if (Available < HeaderSize || std::memcmp(H, Magic, sizeof Magic) != 0) return THeader::Foreign;
  if (static_cast<int>(BigEndian32(H + 68)) != ApplicationId) return THeader::Foreign;
  // Offset 60 holds user_version. Only a value above SchemaVersion is refused here; a version
  // below 1 is left for CheckOpened.
  if (static_cast<int>(BigEndian32(H + 60)) > SchemaVersion) return THeader::Newer;
  return THeader::Ours;
}

THeader JudgeFile(const QString& FileName) {
  QFile F(FileName);
  // A file that cannot be opened for reading is reported as foreign, not as an open failure.
  if (!F.open(QIODevice::ReadOnly)) return THeader::Foreign;
  // read returns fewer bytes for a short file, and JudgeHeader receives the real size.
  const QByteArray H = F.read(HeaderSize);
  return JudgeHeader(reinterpret_cast<const unsigned char*>(H.constData()), H.size());
}

void RefuseUnlessOurs(THeader Header, const QString& FileName) {
  if (Header == THeader::Foreign) throw EWaypointStore(NotOursText(FileName));
  if (Header == THeader::Newer) throw EWaypointStore(NewerText(FileName));
}

// sqlite3_exec runs every statement in Sql, which SchemaSql needs. The reason comes from its own
// message, or from the connection when that message is absent. It is freed before the throw, and
// every failure is reported as a write failure.
void ExecScript(sqlite3* Db, const char* Sql, const QString& FileName) {
  char* Msg = nullptr;
  if (sqlite3_exec(Db, Sql, nullptr, nullptr, &Msg) != SQLITE_OK) {
    const QString M = QString::fromUtf8(Msg ? Msg : sqlite3_errmsg(Db));
    sqlite3_free(Msg);
    throw EWaypointStore(WriteFailText(M, FileName));
  }
}

// Reads column 0 of the first row. A failed prepare, a step error or no row at all goes to
// ReadFailed, so V is returned only when a row was read.
int64_t PragmaInt(sqlite3* Db, const char* Sql, const QString& FileName) {
  sqlite3_stmt* S = nullptr;
  int64_t V = 0;
  int Rc = sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr);
  if (Rc == SQLITE_OK) {
    Rc = sqlite3_step(S);
    if (Rc == SQLITE_ROW) V = sqlite3_column_int64(S, 0);
  }
  // The statement is finalized before the check, so the throw in ReadFailed does not leak it.
  sqlite3_finalize(S);
  if (Rc != SQLITE_ROW) ReadFailed(Db, FileName);
  return V;
}

using TSchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;

// Reads sqlite_master as (type, name, tbl_name, sql) tuples into a set, so the order of entries in
// the file does not affect the comparison. A null sql, which automatic indexes for UNIQUE and
// primary keys have, becomes an empty string.
std::set<TSchemaEntry> ReadSchema(sqlite3* Db, const QString& FileName) {
  std::set<TSchemaEntry> R;
  sqlite3_stmt* S = nullptr;
  if (sqlite3_prepare_v2(Db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master", -1, &S, nullptr) !=
      SQLITE_OK)
    ReadFailed(Db, FileName);
  int Rc;
  auto Col = [&](int C) {
    const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(S, C));
    return std::string(P ? P : "");
  };
  while ((Rc = sqlite3_step(S)) == SQLITE_ROW) R.emplace(Col(0), Col(1), Col(2), Col(3));
  sqlite3_finalize(S);
  // The loop ends on SQLITE_DONE for a complete read. Any other code means reading the schema
  // failed partway.
  if (Rc != SQLITE_DONE) ReadFailed(Db, FileName);
  return R;
}

// Exactly our tables and indexes with our definitions: nothing else (views, triggers) can run.
const std::set<TSchemaEntry>& ExpectedSchema() {
  // Built once, on first use, by running SchemaSql in a throwaway in-memory database and reading
  // its sqlite_master back. The reference therefore holds exactly what SQLite stores for those
  // statements, automatic indexes included.
  static const std::set<TSchemaEntry> Expected = [] {
    sqlite3* Raw = nullptr;
    sqlite3_open_v2(":memory:", &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    TDbPtr Db(Raw);
    ExecScript(Db.get(), SchemaSql, QString());
    return ReadSchema(Db.get(), QString());
  }();
  return Expected;
}

void CheckSchema(sqlite3* Db, const QString& FileName) {
  // Any extra, missing or differently written table, index, view or trigger makes the file
  // foreign.
  if (ReadSchema(Db, FileName) != ExpectedSchema()) throw EWaypointStore(NotOursText(FileName));
}

void Configure(sqlite3* Db, const QString& FileName) {
  // Waits up to 5000 ms for other connections' locks before a statement gives up with SQLITE_BUSY.
  sqlite3_busy_timeout(Db, 5000);
  // Defensive mode turns off features that let ordinary SQL corrupt the database file, such as
  // writing to the schema directly.
  sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // With the schema untrusted, SQL functions with side effects cannot run from inside schema
  // definitions.
  sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Needed for every store: without it, the ON DELETE CASCADE and SET NULL rules on members, links
  // and route_points would not run.
  ExecScript(Db, "PRAGMA foreign_keys=ON", FileName);
}

// Checks an opened database: its version (newer refused) and its schema.
void CheckOpened(sqlite3* Db, const QString& FileName) {
  // Asked through SQLite rather than the raw header, so images loaded by LoadCopy get the same
  // test as files.
  if (PragmaInt(Db, "PRAGMA application_id", FileName) != ApplicationId) throw EWaypointStore(NotOursText(FileName));
  const int64_t Version = PragmaInt(Db, "PRAGMA user_version", FileName);
  if (Version > SchemaVersion) throw EWaypointStore(NewerText(FileName));
  // A plain SQLite file has user_version 0, so it is not taken for ours even if its application_id
  // matches.
  if (Version < 1) throw EWaypointStore(NotOursText(FileName));
  // Version 1 is the first; later versions add their upgrade steps here, in one transaction.
  CheckSchema(Db, FileName);
}

void WriteNewSchema(sqlite3* Db, const TWaypointStoreMeta& Meta, const QString& FileName) {
  ExecScript(Db, "BEGIN", FileName);
  try {
    ExecScript(Db, SchemaSql, FileName);
    ExecScript(Db, ("PRAGMA application_id=" + std::to_string(ApplicationId)).c_str(), FileName);
    ExecScript(Db, ("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str(), FileName);
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db,
                           "INSERT INTO meta(name, value) VALUES('name', ?), ('guid', ?), ('version', ?), "
                           "('flags', ?)",
                           -1, &S, nullptr) != SQLITE_OK)
      throw EWaypointStore(WriteFailText(ErrText(Db), FileName));
    // The name is bound with its explicit byte length. SQLITE_TRANSIENT makes SQLite copy the
    // value, unlike Bind below, which does not copy.
    sqlite3_bind_text(S, 1, Meta.Name.data(), static_cast<int>(Meta.Name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(S, 2, Meta.Guid.data(), 16, SQLITE_TRANSIENT);
    sqlite3_bind_int64(S, 3, Meta.Version);
    sqlite3_bind_int64(S, 4, Meta.Flags);
    const int Rc = sqlite3_step(S);
    sqlite3_finalize(S);
    if (Rc != SQLITE_DONE) throw EWaypointStore(WriteFailText(ErrText(Db), FileName));
    ExecScript(Db, "COMMIT", FileName);
  } catch (...) {
    // The result of ROLLBACK is ignored, so the caller sees the original error.
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

QString TempNameBeside(const QString& FileName) {
  // Adds a random 128-bit id as 32 hex digits without braces. The file stays in the target's
  // directory, and concurrent saves or creations do not collide.
  return FileName + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Makes a new database file under a temporary name and renames it to FileName, which must not
// exist: a crash leaves either no file or a complete one.
void CreateFile(const QString& FileName, const TWaypointStoreMeta& Meta) {
  // Missing parent directories are created first. If that fails, the open below reports the error.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  const QString Temp = TempNameBeside(FileName);
  {
    sqlite3* Raw = nullptr;
    const int Rc =
        sqlite3_open_v2(QFile::encodeName(Temp).constData(), &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    TDbPtr Db(Raw);
    // SQLite usually returns a handle even when opening fails, and ErrText reads the reason from
    // that handle.
    if (Rc != SQLITE_OK) throw EWaypointStore(WriteFailText(ErrText(Raw), FileName));
    try {
      WriteNewSchema(Db.get(), Meta, FileName);
    } catch (...) {
      // The connection is closed before the temporary file is removed, so the file is no longer
      // held open while it is deleted.
      Db.reset();
      QFile::remove(Temp);
      throw;
    }
  }
  if (!QFile::rename(Temp, FileName)) {  // never replaces a file that appeared meanwhile
    QFile::remove(Temp);
    throw EWaypointStore(WriteFailText(QStringLiteral("rename"), FileName));
  }
}

}  // namespace

// Public message for a database that fails a read or an integrity check. Reason is SQLite's text
// or a short word such as "truncated".
QString WaypointStoreDamagedText(const QString& Reason, const QString& FileName) {
  return KvLangText(
             {"The waypoint database is damaged (%1); it is left as it is.\n\nFile name: %2",
              "De waypointdatabase is beschadigd (%1); het bestand blijft ongewijzigd.\n\nBestandsnaam: %2",
              "Die Wegpunktdatenbank ist beschädigt (%1); sie bleibt unverändert.\n\nDateiname: %2",
              "La base de données des waypoints est endommagée (%1) ; elle reste inchangée.\n\nNom du fichier : %2",
              "La base de datos de waypoints está dañada (%1); no se modifica.\n\nNombre del archivo: %2",
              "Il database dei waypoint è danneggiato (%1); non viene modificato.\n\nNome del file: %2",
              "Waypointdatabasen er beskadiget (%1); den forbliver uændret.\n\nFilnavn: %2",
              "Waypointdatabasen är skadad (%1); den lämnas oförändrad.\n\nFilnamn: %2"})
      .arg(Reason, FileName);
}

// All TSqlRow accessors read the current row of FStmt, so they are valid only inside a Query
// callback.
bool TSqlRow::IsNull(int Column) const { return sqlite3_column_type(FStmt, Column) == SQLITE_NULL; }
int64_t TSqlRow::Int(int Column) const { return sqlite3_column_int64(FStmt, Column); }
double TSqlRow::Real(int Column) const { return sqlite3_column_double(FStmt, Column); }

// column_bytes is called after column_text, so the length counts the UTF-8 text. A NULL column
// gives an empty view. The view lasts only until the next step or reset.
std::string_view TSqlRow::Text(int Column) const {
  const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
  return P ? std::string_view(P, static_cast<size_t>(sqlite3_column_bytes(FStmt, Column))) : std::string_view();
}

TSqlBlob TSqlRow::Blob(int Column) const {
  const void* P = sqlite3_column_blob(FStmt, Column);
  // A NULL column, or a zero-length blob, gives a null Data pointer with Size 0.
  return {P, P ? sqlite3_column_bytes(FStmt, Column) : 0};
}

// Takes ownership of Db, which the destructor closes.
TWaypointStore::TWaypointStore(sqlite3* Db, QString FileName) : FDb(Db), FFileName(std::move(FileName)) {}

TWaypointStore::~TWaypointStore() {
  // Cached statements are finalized before the close, so the connection closes at once rather than
  // waiting on them.
  for (auto& [Sql, Stmt] : FStatements) sqlite3_finalize(Stmt);
  sqlite3_close_v2(FDb);
  if (!FCanonicalName.isEmpty()) {
    const std::lock_guard Lock(OpenFilesMutex);
    // Erases a single entry, so another store open on the same file keeps it registered.
    if (const auto It = OpenFiles().find(FCanonicalName); It != OpenFiles().end()) OpenFiles().erase(It);
  }
}

// The store has no file name and no canonical name. It is never registered, and SaveTo always
// writes a copy of it.
std::unique_ptr<TWaypointStore> TWaypointStore::CreateMemory(const TWaypointStoreMeta& Meta) {
  sqlite3* Raw = nullptr;
  const int Rc = sqlite3_open_v2(":memory:", &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  TDbPtr Db(Raw);
  if (Rc != SQLITE_OK) throw EWaypointStore(WriteFailText(ErrText(Raw), QString()));
  Configure(Db.get(), QString());
  WriteNewSchema(Db.get(), Meta, QString());
  return std::unique_ptr<TWaypointStore>(new TWaypointStore(Db.release(), QString()));
}

// Checks run in a fixed order. A missing file is created first, then the raw header is judged
// before SQLite opens the file, then the open runs without SQLITE_OPEN_CREATE. Configure and
// CheckOpened follow. Only a store that passed every check is registered.
std::unique_ptr<TWaypointStore> TWaypointStore::OpenFile(const QString& FileName, const TWaypointStoreMeta& NewMeta) {
  if (!QFileInfo::exists(FileName)) {
    // A journal without its database holds changes that a fresh file under it would take in.
    if (QFileInfo::exists(FileName + QStringLiteral("-wal"))) throw EWaypointStore(LeftoverWalText(FileName));
    CreateFile(FileName, NewMeta);
  }
  RefuseUnlessOurs(JudgeFile(FileName), FileName);
  sqlite3* Raw = nullptr;
  // No CREATE flag: a file that disappears after the header check fails to open instead of being
  // recreated empty.
  const int Rc = sqlite3_open_v2(QFile::encodeName(FileName).constData(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
  TDbPtr Db(Raw);
  if (Rc != SQLITE_OK) throw EWaypointStore(OpenFailText(ErrText(Raw), FileName));
  Configure(Db.get(), FileName);
  CheckOpened(Db.get(), FileName);
  std::unique_ptr<TWaypointStore> Store(new TWaypointStore(Db.release(), FileName));
  // Canonical name is taken after the open succeeds; it is empty only if the file vanished in
  // between, which IsOpenHere treats as not open.
  Store->FCanonicalName = QFileInfo(FileName).canonicalFilePath();
  const std::lock_guard Lock(OpenFilesMutex);
  OpenFiles().insert(Store->FCanonicalName);
  return Store;
}

void TWaypointStore::StartWriteThrough() {
  // WAL with NORMAL: a commit is in the file (the WAL) when the call returns, so a killed process
  // loses nothing; only a power cut may lose the last commits, never the file's consistency.
  ExecScript(FDb, "PRAGMA journal_mode=WAL", FFileName);
  ExecScript(FDb, "PRAGMA synchronous=NORMAL", FFileName);
  // Up to 64 MiB of pages: a large import touches most of the GUID index in every batch, and
  // SQLite's default 2 MiB would write those pages out and read them back within each one. For
  // the same reason the journal is copied into the file after 32 MiB rather than 4: each copy
  // writes those pages again.
  ExecScript(FDb, "PRAGMA cache_size=-65536", FFileName);
  // The autocheckpoint limit counts WAL pages, while the negative cache_size above counts KiB:
  // 65536 KiB is 64 MiB.
  ExecScript(FDb, "PRAGMA wal_autocheckpoint=8000", FFileName);
}

// Reads a database image that starts at Position, which is 0 for a standalone file or an offset
// inside a container. It checks the image, loads it into a private in-memory connection and runs
// quick_check. The resulting store has no file name and is not registered.
std::unique_ptr<TWaypointStore> TWaypointStore::LoadCopy(const QString& FileName, int64_t Position) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly)) throw EWaypointStore(OpenFailText(F.errorString(), FileName));
  const int64_t Size = F.size();
  // Position must leave room for a full header. A failed seek also counts as foreign.
  if (Position < 0 || Position > Size - HeaderSize || !F.seek(Position)) throw EWaypointStore(NotOursText(FileName));
  const QByteArray Header = F.read(HeaderSize);
  const auto* H = reinterpret_cast<const unsigned char*>(Header.constData());
  RefuseUnlessOurs(JudgeHeader(H, Header.size()), FileName);
  // The page size sits big-endian at offsets 16 and 17, and the value 1 stands for 65536. For
  // example, 0x10 0x00 gives 4096.
  const uint32_t PageSize = (uint32_t(H[16]) << 8 | H[17]) == 1 ? 65536 : (uint32_t(H[16]) << 8 | H[17]);
  // Accepts only powers of two of 512 or more. For example, 4096 & 4095 is 0, while 3000 & 2999 is
  // not.
  if (PageSize < 512 || (PageSize & (PageSize - 1)) != 0)
    throw EWaypointStore(WaypointStoreDamagedText("page size", FileName));
  // A standalone image runs to the end of the file.
  int64_t Length = Size - Position;
  if (Position != 0) {
    // Inside a container the image ends where its header says; that size is valid only while
    // the header's change counter matches the version it was written for.
    const uint32_t Pages = BigEndian32(H + 28);
    // Offset 28 holds the page count, offset 24 the change counter, and offset 92 the counter
    // value for which that page count was written.
    if (Pages == 0 || BigEndian32(H + 92) != BigEndian32(H + 24))
      throw EWaypointStore(WaypointStoreDamagedText("size", FileName));
    // Computed in 64 bits. For example, 250 pages of 4096 bytes give 1,024,000 bytes.
    Length = int64_t(Pages) * PageSize;
    if (Length > Size - Position) throw EWaypointStore(WaypointStoreDamagedText("truncated", FileName));
  }
  // For example, a standalone file of 10,000 bytes with 4096-byte pages leaves 1808 bytes over and
  // is refused.
  if (Length % PageSize != 0) throw EWaypointStore(WaypointStoreDamagedText("truncated", FileName));
  if (Length > MaxCopySize) throw EWaypointStore(OpenFailText("too large", FileName));

  // Allocated with sqlite3_malloc64 because SQLITE_DESERIALIZE_FREEONCLOSE hands the buffer to
  // SQLite, which frees it with sqlite3_free.
  auto* Image = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(Length)));
  if (!Image) throw EWaypointStore(OpenFailText("out of memory", FileName));
  // Seeks back to Position because reading the header moved the file position.
  if (!F.seek(Position) || F.read(reinterpret_cast<char*>(Image), Length) != Length) {
    sqlite3_free(Image);
    throw EWaypointStore(WaypointStoreDamagedText("truncated", FileName));
  }
  // A file last used in WAL mode: the copy in memory is an ordinary database.
  if (Image[18] == 2) Image[18] = 1;
  // Bytes 18 and 19 are the write and read format versions. The value 2 marks WAL mode and 1 marks
  // rollback-journal mode, which suits a database held in memory.
  if (Image[19] == 2) Image[19] = 1;

  sqlite3* Raw = nullptr;
  // Until sqlite3_deserialize takes the buffer, it is freed by hand on failure.
  if (sqlite3_open_v2(":memory:", &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_free(Image);
    sqlite3_close_v2(Raw);
    throw EWaypointStore(OpenFailText("out of memory", FileName));
  }
  TDbPtr Db(Raw);
  // From here the connection owns the buffer, and closing it, including through TDbPtr on the
  // throws below, frees the buffer. RESIZEABLE lets later writes grow the buffer.
  if (sqlite3_deserialize(Db.get(), "main", Image, Length, Length,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
    throw EWaypointStore(WaypointStoreDamagedText(ErrText(Db.get()), FileName));
  Configure(Db.get(), FileName);
  // Makes SQLite check cell sizes while reading pages, so a damaged image is reported as an error
  // during the checks below.
  ExecScript(Db.get(), "PRAGMA cell_size_check=ON", FileName);
  // Runs before quick_check, so an image from elsewhere is refused as not ours rather than
  // reported as damaged.
  CheckOpened(Db.get(), FileName);
  sqlite3_stmt* S = nullptr;
  QString Check = QStringLiteral("quick_check");
  if (sqlite3_prepare_v2(Db.get(), "PRAGMA quick_check", -1, &S, nullptr) == SQLITE_OK &&
      sqlite3_step(S) == SQLITE_ROW) {
    const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
    Check = QString::fromUtf8(T ? T : "quick_check");
  }
  sqlite3_finalize(S);
  // quick_check returns the single row "ok" for a sound image. Otherwise its first row names the
  // first problem and becomes the reason.
  if (Check != QLatin1String("ok")) throw EWaypointStore(WaypointStoreDamagedText(Check, FileName));
  return std::unique_ptr<TWaypointStore>(new TWaypointStore(Db.release(), QString()));
}

// Unknown names are ignored, and missing rows leave the fields of a default TWaypointStoreMeta.
// The guid is copied only if it is exactly 16 bytes long.
TWaypointStoreMeta TWaypointStore::ReadMeta() {
  TWaypointStoreMeta M;
  ForEach("SELECT name, value FROM meta", {}, [&](const TSqlRow& R) {
    const std::string_view Name = R.Text(0);
    if (Name == "name") {
      M.Name = std::string(R.Text(1));
    } else if (Name == "guid") {
      const TSqlBlob B = R.Blob(1);
      if (B.Size == 16) std::memcpy(M.Guid.data(), B.Data, 16);
    } else if (Name == "version") {
      M.Version = static_cast<uint32_t>(R.Int(1));
    } else if (Name == "flags") {
      M.Flags = static_cast<int32_t>(R.Int(1));
    }
  });
  return M;
}

// Each SQL text is prepared once and reused for the lifetime of the store; the destructor
// finalizes the cached statements. A prepare error goes to Fail.
sqlite3_stmt* TWaypointStore::Prepare(const char* Sql) {
  if (auto It = FStatements.find(Sql); It != FStatements.end()) return It->second;
  sqlite3_stmt* S = nullptr;
  if (sqlite3_prepare_v2(FDb, Sql, -1, &S, nullptr) != SQLITE_OK) Fail(ErrText(FDb));
  FStatements.emplace(Sql, S);
  return S;
}

// Reports the reason as a write failure naming this store's file, or the in-memory note when the
// file name is empty.
void TWaypointStore::Fail(const QString& What) const { throw EWaypointStore(WriteFailText(What, FFileName)); }

namespace {

// Text and blobs are bound without a copy: the values outlive the statement's use, whose end
// (TStmtUse) clears the bindings before the caller's values go.
void Bind(sqlite3_stmt* S, std::initializer_list<TSqlValue> Params) {
  // Parameters are numbered from 1 in list order.
  int I = 1;
  for (const TSqlValue& P : Params) {
    if (const auto* V = std::get_if<int64_t>(&P)) {
      sqlite3_bind_int64(S, I, *V);
    } else if (const auto* D = std::get_if<double>(&P)) {
      sqlite3_bind_double(S, I, *D);
    } else if (const auto* T = std::get_if<std::string_view>(&P)) {
      // A view with null data would bind SQL NULL, so "" is used instead to keep an empty string
      // as empty text, which NOT NULL columns accept.
      sqlite3_bind_text(S, I, T->data() ? T->data() : "", static_cast<int>(T->size()), SQLITE_STATIC);
    } else if (const auto* B = std::get_if<TSqlBlob>(&P)) {
      // In the same way, an empty blob is bound as a zero-length blob and not as NULL.
      sqlite3_bind_blob(S, I, B->Data ? B->Data : "", B->Size, SQLITE_STATIC);
    } else {
      // Any other alternative of TSqlValue binds NULL.
      sqlite3_bind_null(S, I);
    }
    ++I;
  }
}

// Resets a statement whichever way its use ends.
class TStmtUse {
 public:
  // Created right after Prepare and before Bind, so the statement is reset even if binding or
  // stepping throws.
  explicit TStmtUse(sqlite3_stmt* S) : FStmt(S) {}
  ~TStmtUse() {
    // The reset ends the current use. Clearing the bindings drops the pointers to caller memory
    // that Bind stored.
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
  TStmtUse(const TStmtUse&) = delete;
  TStmtUse& operator=(const TStmtUse&) = delete;

 private:
  sqlite3_stmt* FStmt;
};

}  // namespace

// Runs the statement to completion and discards any rows. An error reaches Fail, and TStmtUse has
// reset the statement by the time the exception leaves.
void TWaypointStore::Exec(const char* Sql, std::initializer_list<TSqlValue> Params) {
  sqlite3_stmt* S = Prepare(Sql);
  TStmtUse Use(S);
  Bind(S, Params);
  int Rc;
  while ((Rc = sqlite3_step(S)) == SQLITE_ROW) {
  }
  if (Rc != SQLITE_DONE) Fail(ErrText(FDb));
}

// Calls Row(Data, R) once per result row. R reads the live statement, so the values it returns
// must be copied within the callback. An error while stepping is reported as damage, not as a
// write failure.
void TWaypointStore::Query(const char* Sql, std::initializer_list<TSqlValue> Params, void (*Row)(void*, const TSqlRow&),
                           void* Data) {
  sqlite3_stmt* S = Prepare(Sql);
  TStmtUse Use(S);
  Bind(S, Params);
  const TSqlRow R(S);
  int Rc;
  while ((Rc = sqlite3_step(S)) == SQLITE_ROW) Row(Data, R);
  if (Rc != SQLITE_DONE) throw EWaypointStore(WaypointStoreDamagedText(ErrText(FDb), FFileName));
}

// Returns the rowid of the most recent successful INSERT on this connection.
int64_t TWaypointStore::LastInsertId() const { return sqlite3_last_insert_rowid(FDb); }

void TWaypointStore::Begin() {
  // Only the outermost level starts a transaction. For example, Begin, Begin, Commit, Commit
  // issues one BEGIN IMMEDIATE and one COMMIT. IMMEDIATE takes the write lock at once, so a busy
  // database fails here rather than at a later write.
  if (FTransactionDepth++ == 0) {
    try {
      Exec("BEGIN IMMEDIATE");
    } catch (...) {
      // A BEGIN that fails leaves no transaction open, so the depth goes back to 0.
      FTransactionDepth = 0;
      throw;
    }
  }
}

void TWaypointStore::Commit() {
  // The depth is 0 here after an inner Rollback, so every outer Commit throws instead of
  // committing.
  if (FTransactionDepth == 0) Fail(QStringLiteral("transaction rolled back"));  // an inner level failed
  if (--FTransactionDepth == 0) {
    try {
      Exec("COMMIT");
    } catch (...) {
      // A failed COMMIT is rolled back so that the connection does not stay inside a transaction.
      // The depth has already reached 0.
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void TWaypointStore::Rollback() {
  // An inner failure ends the whole transaction: the outer levels see it as thrown too.
  if (FTransactionDepth > 0) {
    // The depth is reset before the ROLLBACK so that any outer level, whatever its depth, sees the
    // transaction as ended.
    FTransactionDepth = 0;
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Writes the whole database to FileName through a temporary file and a rename. Only an absent file
// or one of this schema version is replaced, and never one that is open here or has a journal
// beside it.
void TWaypointStore::SaveTo(const QString& FileName) {
  // This applies only when the store has a file. A target that does not exist has an empty
  // canonical path and never matches.
  if (!FFileName.isEmpty() && QFileInfo(FFileName).canonicalFilePath() == QFileInfo(FileName).canonicalFilePath())
    return;  // every change is in that file already
  if (!WaypointStoreMayReplace(FileName))
    throw EWaypointStore(
        KvLangText(
            {"The file is not a waypoint database of this version of Harvex and is not "
             "replaced.\n\nFile name: %1",
             "Het bestand is geen waypointdatabase van deze versie van Harvex en wordt niet "
             "vervangen.\n\nBestandsnaam: %1",
             "Die Datei ist keine Wegpunktdatenbank dieser Version von Harvex und wird nicht "
             "ersetzt.\n\nDateiname: %1",
             "Le fichier n'est pas une base de données des waypoints de cette version de Harvex et n'est pas "
             "remplacé.\n\nNom du fichier : %1",
             "El archivo no es una base de datos de waypoints de esta versión de Harvex y no se reemplaza.\n\nNombre "
             "del archivo: %1",
             "Il file non è un database dei waypoint di questa versione di Harvex e non viene sostituito.\n\nNome del "
             "file: %1",
             "Filen er ikke en waypointdatabase fra denne version af Harvex og erstattes ikke.\n\nFilnavn: %1",
             "Filen är inte en waypointdatabas från den här versionen av Harvex och ersätts inte.\n\nFilnamn: %1"})
            .arg(FileName));
  // Open here, or by a process that has its journal beside it (or left one): replacing the file
  // would mix the journal's pages into the new one at the next open.
  if (IsOpenHere(QFileInfo(FileName).canonicalFilePath()) || QFileInfo::exists(FileName + QStringLiteral("-wal")) ||
      QFileInfo::exists(FileName + QStringLiteral("-shm")))
    throw EWaypointStore(InUseText(FileName));
  const QString Temp = TempNameBeside(FileName);
  sqlite3* Raw = nullptr;
  int Rc =
      sqlite3_open_v2(QFile::encodeName(Temp).constData(), &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  TDbPtr Dest(Raw);
  QString Error;
  if (Rc == SQLITE_OK) {
    // Copies the main database into the temporary file. Passing -1 copies every page in one step.
    sqlite3_backup* B = sqlite3_backup_init(Dest.get(), "main", FDb, "main");
    if (B) {
      Rc = sqlite3_backup_step(B, -1);
      sqlite3_backup_finish(B);
      // SQLITE_DONE means every page was copied.
      if (Rc == SQLITE_DONE) {
        // A copy of the user database carries its WAL mark: the saved file stands alone.
        if (sqlite3_exec(Dest.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
          Error = ErrText(Dest.get());
      } else {
        Error = ErrText(Dest.get());
      }
    } else {
      Error = ErrText(Dest.get());
    }
  } else {
    Error = ErrText(Raw);
  }
  // The destination connection is closed before the rename, so all its writes are finished and the
  // file is released.
  Dest.reset();
  // Unlike CreateFile, this rename may meet an existing FileName, which QFile::rename would refuse
  // to overwrite. A failure takes its reason from errno.
  if (Error.isEmpty() && std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(FileName).constData()) != 0)
    Error = QString::fromLocal8Bit(std::strerror(errno));
  if (!Error.isEmpty()) {
    // The temporary file is removed on every failure, so only FileName, old or new, remains.
    QFile::remove(Temp);
    throw EWaypointStore(WriteFailText(Error, FileName));
  }
}

// A missing file may be created, and an existing one is replaced only if its header judges Ours,
// so foreign and newer files are never replaced.
bool WaypointStoreMayReplace(const QString& FileName) {
  return !QFileInfo::exists(FileName) || JudgeFile(FileName) == THeader::Ours;
}
