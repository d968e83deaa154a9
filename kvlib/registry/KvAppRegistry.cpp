/*
 * Keeps application settings in a SQLite file laid out like a registry: four roots, each a tree of
 * keys whose subkeys and values are matched by case-folded name while keeping the spelling they
 * were first written with. A single process-wide TAppRegistry opens the file on first use. It
 * creates the schema in an empty file, refuses a foreign or newer one, and moves a damaged one
 * aside before starting fresh. Every call takes one recursive mutex; changes run through Guarded,
 * which turns a TFailure into the caller's IKvError, and Transaction, which either commits on its
 * own or joins the group opened by BeginUpdate. Lenient reads go through Lookup and fall back to
 * defaults on any failure, while strict reads report a missing or wrongly typed value; prepared
 * statements are cached per SQL text and reset by TQuery after each use.
 */
#include "KvAppRegistry.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvSqliteError.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr int ApplicationId = 0x48565834;  // "HVX4": marks the file as ours
// Written as user_version into a new file; at open a file with a higher user_version is refused,
// while a lower or equal one is used as it stands.
constexpr int SchemaVersion = 1;

// Indexed by the Root argument of every call: GetKeyPath uses the entry as the first path part,
// and AppRegSplitKeyPath matches it without regard to case. RootCount must equal the number of
// entries, since every bound check uses it.
const char* const RootNames[] = {"Installation", "Program", "Machine", "Charts"};
constexpr int RootCount = 4;

// Each root has one key row with a NULL parent and an empty name, and all other keys hang below
// it. The unique index uses coalesce because NULLs never collide in a unique index, so without it
// two root rows could exist for one root. Cascades only fire once OpenFile turns foreign_keys on.
// AUTOINCREMENT ids give creation order, which the name listings use. The untyped data column
// keeps whatever was bound to it.
const char* const SchemaSql = R"SQL(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  root INTEGER NOT NULL,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL);
CREATE UNIQUE INDEX keys_path ON keys(root, coalesce(parent, 0), fold);
CREATE INDEX keys_parent ON keys(parent);
CREATE TABLE vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  kind INTEGER NOT NULL,
  data,
  UNIQUE(key, fold));
)SQL";

// Both sides of every name match go through this, so "Width" and "WIDTH" find the same key or
// value.
QString Fold(std::string_view Text) { return KvToQString(Text).toCaseFolded(); }

QStringList KeyParts(KvStrView Key) {
  // Empty parts are dropped, so "\A\\B\" gives A and B, and "" or "\" give no parts, meaning the
  // root key itself.
  return KvToQString(Key).split(u'\\', Qt::SkipEmptyParts);
}

// These kinds share the number column and convert freely in the *Def reads; for example an Integer
// 5 read by ReadBoolDef gives true.
bool IsNumeric(TKvRegKind K) {
  return K == TKvRegKind::Bool || K == TKvRegKind::Integer || K == TKvRegKind::Single ||
         K == TKvRegKind::Float || K == TKvRegKind::DateTime;
}

struct TStmtFinalizer {
  void operator()(sqlite3_stmt* S) const { sqlite3_finalize(S); }
};
using TStmtPtr = std::unique_ptr<sqlite3_stmt, TStmtFinalizer>;

struct TDbCloser {
  void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};

// A prepared statement in use: bound by the caller, reset when it goes out of scope.
class TQuery {
public:
  explicit TQuery(sqlite3_stmt* S) : FStmt(S) {}
  // Resetting lets the cached statement be stepped again by its next user and ends any read it
  // holds; clearing the bindings keeps one use's values from reaching the next.
  ~TQuery() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;
  TQuery& Bind(int I, int64_t V) { sqlite3_bind_int64(FStmt, I, V); return *this; }
  TQuery& Bind(int I, double V) { sqlite3_bind_double(FStmt, I, V); return *this; }
  TQuery& Bind(int I, const QString& V) {
    const QByteArray B = V.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since B is destroyed when Bind returns.
    sqlite3_bind_text(FStmt, I, B.constData(), static_cast<int>(B.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TQuery& BindText(int I, std::string_view V) {
    // An empty view may carry a null pointer, which SQLite would bind as NULL; passing "" keeps an
    // empty name or string as text, which the NOT NULL name column accepts.
    sqlite3_bind_text(FStmt, I, V.data() ? V.data() : "", static_cast<int>(V.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TQuery& BindNull(int I) { sqlite3_bind_null(FStmt, I); return *this; }
  int Step() { return sqlite3_step(FStmt); }
  int64_t Int(int C) const { return sqlite3_column_int64(FStmt, C); }
  double Real(int C) const { return sqlite3_column_double(FStmt, C); }
  // The view points into SQLite's buffer and is valid only until the next step or reset, so
  // callers copy it before the TQuery dies. A NULL column gives an empty view.
  std::string_view Text(int C) const {
    const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, C));
    return P ? std::string_view(P, static_cast<size_t>(sqlite3_column_bytes(FStmt, C))) : std::string_view();
  }

private:
  sqlite3_stmt* FStmt;
};

// Number is filled for numeric kinds and Text for the rest, as decided in Lookup.
struct TStoredValue {
  TKvRegKind Kind = TKvRegKind::None;
  double Number = 0;
  std::string Text;
};

class TAppRegistry final : public IAppRegistry {
public:
  TAppRegistry() { Open(); }
  ~TAppRegistry() override {
    // Closed with a group still open: the connection rolls it back; the mutex must be free.
    for (; FUpdateDepth > 0; --FUpdateDepth) FMutex.unlock();
  }
  TAppRegistry(const TAppRegistry&) = delete;
  TAppRegistry& operator=(const TAppRegistry&) = delete;

  QString OpenError() const { return FOpenError; }
  QString FileName() const { return FFileName; }
  QString SetAsideFile() const { return FSetAsideFile; }
  // Has no effect when the open failed and there is no connection.
  void SetBusyTimeout(int Milliseconds) {
    std::lock_guard Lock(FMutex);
    if (FDb) sqlite3_busy_timeout(FDb.get(), Milliseconds);
  }

  // The mutex stays locked across calls until the matching EndUpdate, so other threads wait for
  // the whole group. Nested calls only count depth; just the outermost clears the group's failure
  // and starts the transaction. A failure here is recorded so that every change of the group is
  // refused and EndUpdate reports it again.
  void BeginUpdate(IKvError*& Error) override {
    FMutex.lock();  // held until the matching EndUpdate
    if (FUpdateDepth++ > 0) return;
    FUpdateFailure.reset();
    if (!FDb) {
      FUpdateFailure = FOpenError;
      KvSetError(Error, FOpenError);
      return;
    }
    try {
      Exec("BEGIN IMMEDIATE");
    } catch (const TFailure& Failure) {
      FUpdateFailure = Failure.Message;
      KvSetError(Error, ChangeFailText(Failure.Message));
    }
  }

  void EndUpdate(IKvError*& Error) override {
    std::lock_guard Lock(FMutex);
    if (FUpdateDepth == 0) {
      KvSetError(Error, QStringLiteral("The settings store ended a group of changes it had not begun."));
      return;
    }
    // Lock re-locks the recursive mutex once, so this unlock leaves the thread holding one fewer
    // lock when Lock is released.
    FMutex.unlock();  // the lock of BeginUpdate; Lock still holds one
    if (--FUpdateDepth == 0 && FDb) {
      // A zero autocommit flag means a transaction is still open; a nonzero one means SQLite has
      // already ended it.
      if (sqlite3_get_autocommit(FDb.get()) != 0) {
        // SQLite rolled the transaction back on its own (a full disk, an I/O error).
        if (!FUpdateFailure) FUpdateFailure = KvSqliteErrorText(FDb.get());
      } else {
        if (!FUpdateFailure) {
          try {
            Exec("COMMIT");
          } catch (const TFailure& Failure) {
            FUpdateFailure = Failure.Message;
          }
        }
        // Any recorded failure, from a change or from the commit, discards the whole group; the
        // ROLLBACK's own result is ignored so the first failure stays the one reported.
        if (FUpdateFailure) sqlite3_exec(FDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
    // Each EndUpdate reports a standing failure, inner ones included; the failure is cleared only
    // at the outermost. For example, with depth 2 and a failed change, both EndUpdate calls report
    // it and the outer one rolls back.
    if (FUpdateFailure) KvSetError(Error, ChangeFailText(*FUpdateFailure));
    if (FUpdateDepth == 0) FUpdateFailure.reset();
  }

  void CreateKey(int Root, KvStrView Key, IKvError*& Error) override {
    // Creates every missing part of the path, the root row included.
    Guarded(Error, [&] { Transaction([&] { FindKey(Root, Key, true); }); });
  }

  // Removes each direct subkey whose folded name differs from KeepSubKey (their descendants go by
  // cascade) and all values of the key itself; the key stays. A missing key is a no-op without
  // error.
  void ClearKeyExcept(int Root, KvStrView Key, KvStrView KeepSubKey, IKvError*& Error) override {
    Guarded(Error, [&] {
      Transaction([&] {
        const int64_t Id = FindKey(Root, Key, false);
        if (!Id) return;
        Check(TQuery(Stmt("DELETE FROM keys WHERE parent = ? AND fold <> ?")).Bind(1, Id).Bind(2, Fold(KeepSubKey.View())).Step());
        Check(TQuery(Stmt("DELETE FROM vals WHERE key = ?")).Bind(1, Id).Step());
      });
    });
  }

  // Removing the key row takes its subkeys and values with it by cascade. An empty Key removes the
  // root row itself, and the next FindKey with Create makes a new one.
  void DeleteKey(int Root, KvStrView Key, IKvError*& Error) override {
    Guarded(Error, [&] {
      Transaction([&] {
        if (const int64_t Id = FindKey(Root, Key, false)) Check(TQuery(Stmt("DELETE FROM keys WHERE id = ?")).Bind(1, Id).Step());
      });
    });
  }

  // Builds the text without touching the store, so it works even when the open failed; for
  // example, Root 1 with Key "\A\\B" gives "Program\A\B".
  void GetKeyPath(int Root, KvStrView Key, KvString* Path, IKvError*& Error) override {
    if (!ValidRoot(Root, Error)) return;
    QString P = QLatin1String(RootNames[Root]);
    const QStringList Parts = KeyParts(Key);
    if (!Parts.isEmpty()) P += u'\\' + Parts.join(u'\\');
    if (Path) Path->Assign(P.toStdString());
  }

  void ClearKey(int Root, KvStrView Key, IKvError*& Error) override {
    ClearKeyExcept(Root, Key, KvStrView("\\"), Error);  // "\" folds to no key name
  }

  void GetSubKeyNames(int Root, KvStrView Key, IKvStrList* Names, IKvError*& Error) override {
    // Ordered by id, that is, by creation; overwriting a value updates its row in place, so its
    // place in the listing stays.
    ListNames(Root, Key, Names, Error, "SELECT name FROM keys WHERE parent = ? ORDER BY id");
  }

  void GetValueNames(int Root, KvStrView Key, IKvStrList* Names, IKvError*& Error) override {
    ListNames(Root, Key, Names, Error, "SELECT name FROM vals WHERE key = ? ORDER BY id");
  }

  // Any failure, including a closed store or a bad root, counts as missing.
  bool KeyExists(int Root, KvStrView Key) override {
    std::lock_guard Lock(FMutex);
    return FDb && Root >= 0 && Root < RootCount && SafeFindKey(Root, Key) != 0;
  }

  bool ValueExists(int Root, KvStrView Key, KvStrView Name) override {
    return Lookup(Root, Key, Name).has_value();
  }

  TKvRegKind GetValueKind(int Root, KvStrView Key, KvStrView Name) override {
    const auto V = Lookup(Root, Key, Name);
    return V ? V->Kind : TKvRegKind::None;
  }

  void DeleteValue(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) override {
    Guarded(Error, [&] {
      Transaction([&] {
        if (const int64_t Id = FindKey(Root, Key, false))
          Check(TQuery(Stmt("DELETE FROM vals WHERE key = ? AND fold = ?")).Bind(1, Id).Bind(2, Fold(Name.View())).Step());
      });
    });
  }

  // Any nonzero number reads as true; a missing value or a text kind gives Default.
  bool ReadBoolDef(int Root, KvStrView Key, KvStrView Name, uint8_t Default) override {
    const auto V = Lookup(Root, Key, Name);
    return V && IsNumeric(V->Kind) ? V->Number != 0 : Default != 0;
  }

  // A missing value or a text kind sets Error and returns 0.
  double ReadFloat(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) override {
    const auto V = Strict(Root, Key, Name, Error, true);
    return V ? V->Number : 0.0;
  }

  double ReadFloatDef(int Root, KvStrView Key, KvStrView Name, double Default) override {
    const auto V = Lookup(Root, Key, Name);
    return V && IsNumeric(V->Kind) ? V->Number : Default;
  }

  // Goes through the float read, so any numeric kind serves as a date.
  TDateTime ReadDateTimeDef(int Root, KvStrView Key, KvStrView Name, TDateTime Default) override {
    return ReadFloatDef(Root, Key, Name, Default);
  }

  TGUID ReadGUIDDef(int Root, KvStrView Key, KvStrView Name, const TGUID& Default) override {
    const auto V = Lookup(Root, Key, Name);
    TGUID G = Default;
    // Only a GUID kind is parsed; G is set back to Default after a failed parse in case the parse
    // wrote into it.
    if (V && V->Kind == TKvRegKind::GUID && !KvStringToGUID(QString::fromStdString(V->Text), G)) G = Default;
    return G;
  }

  int32_t ReadInteger(int Root, KvStrView Key, KvStrView Name, IKvError*& Error) override {
    const auto V = Strict(Root, Key, Name, Error, true);
    // The stored number is rounded and clamped by ToInt.
    return V ? ToInt(V->Number) : 0;
  }

  int32_t ReadIntegerDef(int Root, KvStrView Key, KvStrView Name, int32_t Default) override {
    const auto V = Lookup(Root, Key, Name);
    return V && IsNumeric(V->Kind) ? ToInt(V->Number) : Default;
  }

  float ReadSingleDef(int Root, KvStrView Key, KvStrView Name, float Default) override {
    const auto V = Lookup(Root, Key, Name);
    return V && IsNumeric(V->Kind) ? static_cast<float>(V->Number) : Default;
  }

  // Strict with Numeric false accepts any non-numeric kind, so GUID text is returned too, whereas
  // ReadStringDef takes only the String kind.
  void ReadString(int Root, KvStrView Key, KvStrView Name, KvString* Value, IKvError*& Error) override {
    const auto V = Strict(Root, Key, Name, Error, false);
    if (V && Value) Value->Assign(V->Text);
  }

  void ReadStringDef(int Root, KvStrView Key, KvStrView Name, KvStrView Default, KvString* Value) override {
    const auto V = Lookup(Root, Key, Name);
    if (!Value) return;
    if (V && V->Kind == TKvRegKind::String)
      Value->Assign(V->Text);
    else
      Value->Assign(Default.View());
  }

  void WriteBool(int Root, KvStrView Key, KvStrView Name, bool Value, IKvError*& Error) override {
    // A bool is stored as the number 1 or 0, so any numeric read can see it.
    WriteNumber(Root, Key, Name, TKvRegKind::Bool, Value ? 1 : 0, Error);
  }
  void WriteDateTime(int Root, KvStrView Key, KvStrView Name, TDateTime Value, IKvError*& Error) override {
    WriteNumber(Root, Key, Name, TKvRegKind::DateTime, Value, Error);
  }
  void WriteFloat(int Root, KvStrView Key, KvStrView Name, double Value, IKvError*& Error) override {
    WriteNumber(Root, Key, Name, TKvRegKind::Float, Value, Error);
  }
  void WriteGUID(int Root, KvStrView Key, KvStrView Name, const TGUID& Value, IKvError*& Error) override {
    WriteValue(Root, Key, Name, TKvRegKind::GUID, [&](TQuery& Q) { Q.Bind(4, KvGUIDToString(Value)); }, Error);
  }
  void WriteInteger(int Root, KvStrView Key, KvStrView Name, int32_t Value, IKvError*& Error) override {
    // Bound as an integer directly: an int32 is always finite, so the check in WriteNumber is not
    // needed.
    WriteValue(Root, Key, Name, TKvRegKind::Integer, [&](TQuery& Q) { Q.Bind(4, static_cast<int64_t>(Value)); }, Error);
  }
  void WriteSingle(int Root, KvStrView Key, KvStrView Name, float Value, IKvError*& Error) override {
    WriteNumber(Root, Key, Name, TKvRegKind::Single, static_cast<double>(Value), Error);
  }
  void WriteString(int Root, KvStrView Key, KvStrView Name, KvStrView Value, IKvError*& Error) override {
    WriteValue(Root, Key, Name, TKvRegKind::String, [&](TQuery& Q) { Q.BindText(4, Value.View()); }, Error);
  }

private:
  // A failure inside an operation; turned into the caller's IKvError by Guarded.
  struct TFailure {
    QString Message;
  };

  // A store of ours that SQLite finds damaged is kept aside and a fresh one started in its place,
  // so that writes never land in a file that loses them; what the file held stays for rescue.
  void Open() {
    // The folder is made first, since SQLite creates the file but not its folder.
    FFileName = KvSettingsFolder() + QStringLiteral("/registry.sqlite");
    QDir().mkpath(KvSettingsFolder());
    try {
      OpenFile();
    } catch (const TDamaged& D) {
      // The statements are finalized before the connection goes, so that the connection really
      // closes and the file can be moved.
      FStmts.clear();
      FDb.reset();
      const QString Aside = SetAside();
      // When the file cannot be moved, the store stays closed and every call reports FOpenError.
      if (Aside.isEmpty()) {
        FOpenError = OpenFailText(D.Reason);
        return;
      }
      FSetAsideFile = Aside;
      // The second open meets no file, so it takes the fresh-file path and never runs the damage
      // check.
      OpenFile();
    }
  }

  // Throws TDamaged for a store of ours that fails SQLite's check.
  void OpenFile() {
    sqlite3* Raw = nullptr;
    const int Rc = sqlite3_open_v2(QFile::encodeName(FFileName).constData(), &Raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    std::unique_ptr<sqlite3, TDbCloser> Db(Raw);
    // SQLite may hand back a handle even on failure; Db closes it, and FDb stays empty.
    if (Rc != SQLITE_OK) {
      FOpenError = OpenFailText(KvSqliteErrorText(Raw));
      return;
    }
    // Waits up to five seconds for locks held by other connections before a call fails as busy.
    sqlite3_busy_timeout(Db.get(), 5000);
    FDb = std::move(Db);
    try {
      const int64_t AppId = ScalarInt("PRAGMA application_id");
      const int64_t Version = ScalarInt("PRAGMA user_version");
      const int64_t Tables = ScalarInt("SELECT count(*) FROM sqlite_master");
      // All three are zero only for a new, empty file. WAL is set outside the transaction because
      // SQLite cannot change the journal mode inside one.
      if (AppId == 0 && Version == 0 && Tables == 0) {
        Exec("PRAGMA journal_mode=WAL");
        Transaction([&] {
          Exec(SchemaSql);
          Exec("PRAGMA application_id=" + std::to_string(ApplicationId));
          Exec("PRAGMA user_version=" + std::to_string(SchemaVersion));
        });
      } else if (AppId != ApplicationId) {
        throw TFailure{KvLangText(
            {"The file is not a Harvex settings store.", "Het bestand is geen instellingenbestand van Harvex.",
             "Die Datei ist keine Einstellungsdatei von Harvex.",
             "Le fichier n'est pas un fichier de paramètres de Harvex.",
             "El archivo no es un archivo de configuración de Harvex.",
             "Il file non è un file delle impostazioni di Harvex.", "Filen er ikke en indstillingsfil fra Harvex.",
             "Filen är inte en inställningsfil från Harvex."})};
      } else if (Version > SchemaVersion) {
        throw TFailure{KvLangText({"The settings were written by a newer version of Harvex.",
                                   "De instellingen zijn geschreven door een nieuwere versie van Harvex.",
                                   "Die Einstellungen wurden von einer neueren Version von Harvex geschrieben.",
                                   "Les paramètres ont été écrits par une version plus récente de Harvex.",
                                   "La configuración fue escrita por una versión más reciente de Harvex.",
                                   "Le impostazioni sono state scritte da una versione più recente di Harvex.",
                                   "Indstillingerne er skrevet af en nyere version af Harvex.",
                                   "Inställningarna skrevs av en nyare version av Harvex."})};
      }
      // Only files that existed before are checked; a file whose schema was just created had no
      // tables when they were counted.
      if (Tables > 0) {
        if (std::optional<QString> Damage = DamageFound()) throw TDamaged{*Damage};
      }
      // Repeated for existing files; for a new one it is already in effect.
      Exec("PRAGMA journal_mode=WAL");
      // WAL with NORMAL: each commit reaches the file before the call returns, so a killed
      // process loses nothing; only a power cut may lose the last commits.
      Exec("PRAGMA synchronous=NORMAL");
      // A per-connection setting that the cascades in the schema depend on.
      Exec("PRAGMA foreign_keys=ON");
    } catch (const TFailure& F) {
      FStmts.clear();
      FDb.reset();
      FOpenError = OpenFailText(F.Message);
    }
  }

  // Kept apart from TFailure so that only a damaged file is moved aside, never a foreign or newer
  // one.
  struct TDamaged {
    QString Reason;
  };

  // SQLite's full check: what it found wrong, or nothing for a sound file. The quick check would
  // miss an index that no longer matches its table, whose reads then give defaults for stored
  // values; the store is small, so the full check costs little.
  std::optional<QString> DamageFound() {
    sqlite3_stmt* Raw = nullptr;
    // The limit of 1 stops the check at its first finding, so the reason is a single message.
    int Rc = sqlite3_prepare_v2(FDb.get(), "PRAGMA integrity_check(1)", -1, &Raw, nullptr);
    const TStmtPtr S(Raw);
    if (Rc == SQLITE_OK) Rc = sqlite3_step(S.get());
    if (Rc == SQLITE_ROW) {
      const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(S.get(), 0));
      const QString Result = QString::fromUtf8(T ? T : "");
      if (Result == QLatin1String("ok")) return std::nullopt;
      return Result;
    }
    const QString Message = KvSqliteErrorText(FDb.get());
    // Masking with 0xFF turns an extended code into its primary one. Corrupt or not-a-database
    // counts as damage even when the check could not run; other errors, such as busy, throw so
    // that a passing problem never moves the file.
    if ((Rc & 0xFF) == SQLITE_CORRUPT || (Rc & 0xFF) == SQLITE_NOTADB) return Message;
    throw TFailure{Message};
  }

  // Moves the closed damaged file (with its write-ahead log, which must never meet the fresh file)
  // to a dated name beside it; the new name, or "" when it could not be moved.
  QString SetAside() const {
    const QString Stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString Aside;
    // A second damage in the same second gets "-1", then "-2" and so on, with up to 100 tries; a
    // name is free only if neither it nor its log exists.
    for (int N = 0; N < 100; ++N) {
      Aside = KvSettingsFolder() + QStringLiteral("/registry-damaged-") + Stamp +
              (N ? QStringLiteral("-%1").arg(N) : QString()) + QStringLiteral(".sqlite");
      if (!QFile::exists(Aside) && !QFile::exists(Aside + QStringLiteral("-wal"))) break;
    }
    if (!QFile::rename(FFileName, Aside)) return QString();
    const QString Wal = FFileName + QStringLiteral("-wal");
    // If the log cannot follow, the file is moved back so that the two stay together, and the move
    // counts as failed.
    if (QFile::exists(Wal) && !QFile::rename(Wal, Aside + QStringLiteral("-wal"))) {
      QFile::rename(Aside, FFileName);
      return QString();
    }
    // The shared-memory index belongs to the old log, so it is removed before a fresh file is made
    // under the same name.
    QFile::remove(FFileName + QStringLiteral("-shm"));
    return Aside;
  }

  QString OpenFailText(const QString& Reason) const {
    return KvLangText({"The settings store could not be opened: %1\n\nFile name: %2",
                       "Het instellingenbestand kon niet worden geopend: %1\n\nBestandsnaam: %2",
                       "Die Einstellungsdatei konnte nicht geöffnet werden: %1\n\nDateiname: %2",
                       "Impossible d'ouvrir le fichier de paramètres : %1\n\nNom du fichier : %2",
                       "No se pudo abrir el archivo de configuración: %1\n\nNombre del archivo: %2",
                       "Impossibile aprire il file delle impostazioni: %1\n\nNome del file: %2",
                       "Indstillingsfilen kunne ikke åbnes: %1\n\nFilnavn: %2",
                       "Det gick inte att öppna inställningsfilen: %1\n\nFilnamn: %2"})
        .arg(Reason, FFileName);
  }

  // Runs one or more statements, as SchemaSql needs. For a full disk, a file too large, or no
  // message from SQLite, the text comes from KvSqliteErrorText instead of SQLite's message.
  void Exec(const std::string& Sql) {
    char* Msg = nullptr;
    if (sqlite3_exec(FDb.get(), Sql.c_str(), nullptr, nullptr, &Msg) != SQLITE_OK) {
      const QString M = KvSqliteDiskFull(FDb.get()) || KvSqliteFileTooLarge(FDb.get()) || !Msg
                            ? KvSqliteErrorText(FDb.get())
                            : QString::fromUtf8(Msg);
      sqlite3_free(Msg);
      throw TFailure{M};
    }
  }

  // Returns the first column of the first row; a query that gives no row throws.
  int64_t ScalarInt(const char* Sql) {
    TQuery Q(Stmt(Sql));
    const int Rc = Q.Step();
    if (Rc != SQLITE_ROW) throw TFailure{KvSqliteErrorText(FDb.get())};
    return Q.Int(0);
  }

  // Statements are cached by SQL text and live until FStmts is cleared. A cached statement is
  // shared, so each TQuery on it must end before the next one on the same text starts.
  sqlite3_stmt* Stmt(const char* Sql) {
    auto It = FStmts.find(Sql);
    if (It != FStmts.end()) return It->second.get();
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(FDb.get(), Sql, -1, &S, nullptr) != SQLITE_OK)
      throw TFailure{KvSqliteErrorText(FDb.get())};
    FStmts.emplace(Sql, TStmtPtr(S));
    return S;
  }

  void Check(int Rc) {
    // SQLITE_ROW is accepted as well, since NextRow passes every step through here.
    if (Rc != SQLITE_DONE && Rc != SQLITE_ROW) throw TFailure{KvSqliteErrorText(FDb.get())};
  }

  // True for a row, false at the end; a failed read throws, so that it is never taken for a
  // missing key or value.
  bool NextRow(TQuery& Q) {
    const int Rc = Q.Step();
    Check(Rc);
    return Rc == SQLITE_ROW;
  }

  // Runs Body in a transaction of its own, or as part of the open group (which it marks failed
  // when it fails). Throws TFailure.
  template <class F>
  void Transaction(F&& Body) {
    // Inside a group, a change is refused once any earlier change of the group has failed.
    if (FUpdateDepth > 0) {
      if (FUpdateFailure)
        throw TFailure{KvLangText(
            {"An earlier change of the same group failed.", "Een eerdere wijziging van dezelfde groep is mislukt.",
             "Eine frühere Änderung derselben Gruppe ist fehlgeschlagen.",
             "Une modification antérieure du même groupe a échoué.", "Un cambio anterior del mismo grupo ha fallado.",
             "Una modifica precedente dello stesso gruppo non è riuscita.",
             "En tidligere ændring af samme gruppe mislykkedes.", "En tidigare ändring av samma grupp misslyckades."})};
      try {
        // Inside a group, a set autocommit flag means SQLite ended the group's transaction on its
        // own; running the body then would commit it alone.
        if (sqlite3_get_autocommit(FDb.get()) != 0) throw TFailure{KvSqliteErrorText(FDb.get())};
        Body();
      } catch (const TFailure& Failure) {
        FUpdateFailure = Failure.Message;
        throw;
      }
      return;
    }
    // A transaction already open outside any group is joined, and its owner does the commit.
    if (sqlite3_get_autocommit(FDb.get()) == 0) {  // already inside one
      Body();
      return;
    }
    Exec("BEGIN IMMEDIATE");
    try {
      Body();
      Exec("COMMIT");
    } catch (...) {
      // The rollback's own result is ignored so that the body's exception is what propagates.
      sqlite3_exec(FDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool ValidRoot(int Root, IKvError*& Error) const {
    if (Root >= 0 && Root < RootCount) return true;
    KvSetError(Error, QStringLiteral("Settings root %1 does not exist.").arg(Root));
    return false;
  }

  template <class F>
  void Guarded(IKvError*& Error, F&& Body) {
    std::lock_guard Lock(FMutex);
    if (!FDb) {
      KvSetError(Error, FOpenError);
      return;
    }
    try {
      Body();
    } catch (const TFailure& Failure) {
      KvSetError(Error, ChangeFailText(Failure.Message));
    }
  }

  static QString ChangeFailText(const QString& Reason) {
    return KvLangText({"Could not change the settings: %1", "Kon de instellingen niet wijzigen: %1",
                       "Die Einstellungen konnten nicht geändert werden: %1",
                       "Impossible de modifier les paramètres : %1", "No se pudo cambiar la configuración: %1",
                       "Impossibile modificare le impostazioni: %1", "Indstillingerne kunne ikke ændres: %1",
                       "Det gick inte att ändra inställningarna: %1"})
        .arg(Reason);
  }

  // The id of Key below Root, 0 when missing (unless Create). Throws TFailure.
  int64_t FindKey(int Root, KvStrView Key, bool Create) {
    // Checked here too because public callers such as CreateKey do not validate Root before this.
    if (Root < 0 || Root >= RootCount) throw TFailure{QStringLiteral("Settings root %1 does not exist.").arg(Root)};
    int64_t Id = 0;
    {
      // Selects the root's own row, the one with no parent.
      TQuery Q(Stmt("SELECT id FROM keys WHERE root = ? AND parent IS NULL"));
      Q.Bind(1, static_cast<int64_t>(Root));
      if (NextRow(Q)) Id = Q.Int(0);
    }
    if (!Id) {
      if (!Create) return 0;
      // A root row is made lazily by the first write below that root.
      TQuery Q(Stmt("INSERT INTO keys(root, parent, name, fold) VALUES(?, NULL, '', '')"));
      Check(Q.Bind(1, static_cast<int64_t>(Root)).Step());
      Id = sqlite3_last_insert_rowid(FDb.get());
    }
    // For example, Root 0 and "A\B" with Create give the root row, then A below it, then B, and
    // B's id is returned; without Create the first missing part returns 0 and nothing is written.
    for (const QString& Part : KeyParts(Key)) {
      int64_t Child = 0;
      {
        // Each query sits in its own block so that it is reset before an insert runs on the same
        // connection.
        TQuery Q(Stmt("SELECT id FROM keys WHERE parent = ? AND fold = ?"));
        Q.Bind(1, Id).Bind(2, Part.toCaseFolded());
        if (NextRow(Q)) Child = Q.Int(0);
      }
      if (!Child) {
        if (!Create) return 0;
        TQuery Q(Stmt("INSERT INTO keys(root, parent, name, fold) VALUES(?, ?, ?, ?)"));
        Check(Q.Bind(1, static_cast<int64_t>(Root)).Bind(2, Id).Bind(3, Part).Bind(4, Part.toCaseFolded()).Step());
        Child = sqlite3_last_insert_rowid(FDb.get());
      }
      Id = Child;
    }
    return Id;
  }

  // Used where a failed read should count as a missing key.
  int64_t SafeFindKey(int Root, KvStrView Key) {
    try {
      return FindKey(Root, Key, false);
    } catch (const TFailure&) {
      return 0;
    }
  }

  void ListNames(int Root, KvStrView Key, IKvStrList* Names, IKvError*& Error, const char* Sql) {
    // Cleared before anything else, so that even on an error the caller never sees stale entries;
    // a missing key gives an empty list and no error.
    if (Names) Names->Clear();
    Guarded(Error, [&] {
      const int64_t Id = FindKey(Root, Key, false);
      if (!Id || !Names) return;
      TQuery Q(Stmt(Sql));
      Q.Bind(1, Id);
      while (NextRow(Q)) Names->Add(Q.Text(0));
    });
  }

  std::optional<TStoredValue> Lookup(int Root, KvStrView Key, KvStrView Name) {
    std::lock_guard Lock(FMutex);
    // A closed store, a bad root and every later failure all give nullopt, which the *Def reads
    // turn into their defaults.
    if (!FDb || Root < 0 || Root >= RootCount) return std::nullopt;
    try {
      const int64_t Id = FindKey(Root, Key, false);
      if (!Id) return std::nullopt;
      TQuery Q(Stmt("SELECT kind, data FROM vals WHERE key = ? AND fold = ?"));
      Q.Bind(1, Id).Bind(2, Fold(Name.View()));
      if (!NextRow(Q)) return std::nullopt;
      TStoredValue V;
      V.Kind = static_cast<TKvRegKind>(Q.Int(0));
      // The kind column decides which column type is read, so an integer stored by WriteInteger
      // comes back as a double.
      if (IsNumeric(V.Kind))
        V.Number = Q.Real(1);
      else
        V.Text = std::string(Q.Text(1));
      return V;
    } catch (const TFailure&) {
      return std::nullopt;
    }
  }

  std::optional<TStoredValue> Strict(int Root, KvStrView Key, KvStrView Name, IKvError*& Error, bool Numeric) {
    if (!ValidRoot(Root, Error)) return std::nullopt;
    auto V = Lookup(Root, Key, Name);
    // The root is already checked, so GetKeyPath cannot fail here and its error is discarded.
    IKvError* Dummy = nullptr;
    QString Path;
    // The path is built only when an error message needs it.
    if (!V || IsNumeric(V->Kind) != Numeric) {
      KvString P;
      GetKeyPath(Root, Key, &P, Dummy);
      Path = QString::fromStdString(std::string(P.View()));
    }
    if (!V) {
      KvSetError(
          Error,
          KvLangText({"The setting \"%1\" does not exist in \"%2\".", "De instelling \"%1\" bestaat niet in \"%2\".",
                      "Die Einstellung \"%1\" existiert nicht in \"%2\".",
                      "Le paramètre \"%1\" n'existe pas dans \"%2\".", "El ajuste \"%1\" no existe en \"%2\".",
                      "L'impostazione \"%1\" non esiste in \"%2\".", "Indstillingen \"%1\" findes ikke i \"%2\".",
                      "Inställningen \"%1\" finns inte i \"%2\"."})
              .arg(KvToQString(Name), Path));
      return std::nullopt;
    }
    if (IsNumeric(V->Kind) != Numeric) {
      KvSetError(
          Error,
          KvLangText(
              {"The setting \"%1\" in \"%2\" is not a %3.", "De instelling \"%1\" in \"%2\" is geen %3.",
               "Die Einstellung \"%1\" in \"%2\" ist kein %3.", "Le paramètre \"%1\" dans \"%2\" n'est pas de type %3.",
               "El ajuste \"%1\" en \"%2\" no es de tipo %3.", "L'impostazione \"%1\" in \"%2\" non è di tipo %3.",
               "Indstillingen \"%1\" i \"%2\" er ikke af typen %3.",
               "Inställningen \"%1\" i \"%2\" är inte av typen %3."})
              .arg(KvToQString(Name), Path, Numeric ? QStringLiteral("number") : QStringLiteral("text")));
      return std::nullopt;
    }
    return V;
  }

  static int32_t ToInt(double Number) {
    // Example: 2.5 rounds to 3, -2.5 to -3, 3e9 clamps to the int32 maximum, and NaN or infinity
    // gives 0.
    if (!std::isfinite(Number)) return 0;
    const double R = std::round(Number);
    if (R >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (R <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(R);
  }

  void WriteNumber(int Root, KvStrView Key, KvStrView Name, TKvRegKind Kind, double Value, IKvError*& Error) {
    // SQLite stores NaN as NULL, which would read back as a plausible 0: refuse it here.
    if (!std::isfinite(Value)) {
      const QString Message =
          KvLangText(
              {"The setting \"%1\" cannot store the value %2.", "De instelling \"%1\" kan de waarde %2 niet opslaan.",
               "Die Einstellung \"%1\" kann den Wert %2 nicht speichern.",
               "Le paramètre \"%1\" ne peut pas contenir la valeur %2.",
               "El ajuste \"%1\" no puede guardar el valor %2.",
               "L'impostazione \"%1\" non può memorizzare il valore %2.",
               "Indstillingen \"%1\" kan ikke gemme værdien %2.", "Inställningen \"%1\" kan inte lagra värdet %2."})
              .arg(KvToQString(Name))
              .arg(Value);
      std::lock_guard Lock(FMutex);
      // Marking the group failed makes EndUpdate roll the whole group back instead of committing
      // it without this value.
      if (FUpdateDepth > 0 && !FUpdateFailure) FUpdateFailure = Message;  // the group is not stored
      KvSetError(Error, Message);
      return;
    }
    WriteValue(Root, Key, Name, Kind, [&](TQuery& Q) { Q.Bind(4, Value); }, Error);
  }

  template <class F>
  void WriteValue(int Root, KvStrView Key, KvStrView Name, TKvRegKind Kind, F&& BindData, IKvError*& Error) {
    Guarded(Error, [&] {
      Transaction([&] {
        const int64_t Id = FindKey(Root, Key, true);
        // An existing value keeps its place in the listing and its name's spelling.
        TQuery Q(Stmt("INSERT INTO vals(key, name, fold, kind, data) VALUES(?1, ?2, ?3, ?5, ?4) "
                      "ON CONFLICT(key, fold) DO UPDATE SET kind = excluded.kind, data = excluded.data"));
        Q.Bind(1, Id).BindText(2, Name.View()).Bind(3, Fold(Name.View())).Bind(5, static_cast<int64_t>(Kind));
        BindData(Q);
        Check(Q.Step());
      });
    });
  }

  // Recursive because BeginUpdate holds it across calls and every operation on the same thread
  // locks it again.
  std::recursive_mutex FMutex;
  // Empty when the open failed; every operation checks it first.
  std::unique_ptr<sqlite3, TDbCloser> FDb;
  int FUpdateDepth = 0;                  // open BeginUpdate calls
  std::optional<QString> FUpdateFailure;  // the first failure of the open group
  std::map<std::string, TStmtPtr> FStmts;  // must die before FDb: declared after it
  // Set before the open is tried, so error texts can always name the file.
  QString FFileName;
  QString FOpenError;
  QString FSetAsideFile;  // where a damaged store was moved at this open
};

// The process-wide holder: GetAppReg fills it on first use and KvAppRegFinalize empties it.
std::unique_ptr<TAppRegistry>& Instance() { return TKvProcessObject<TAppRegistry>::Holder(); }

}  // namespace

// Creates the store on first call; a failed open still gives an object, whose calls then report
// the open error.
IAppRegistry* GetAppReg() {
  auto& R = Instance();
  if (!R) R = std::make_unique<TAppRegistry>();
  return R.get();
}

// Opens the store if needed, so the answer reflects a real attempt; it is empty when the open
// succeeded.
QString AppRegOpenError() {
  GetAppReg();
  return Instance()->OpenError();
}

QString AppRegFileName() {
  GetAppReg();
  return Instance()->FileName();
}

QString AppRegSetAsideFile() {
  GetAppReg();
  return Instance()->SetAsideFile();
}

// Replaces the five-second wait set at open.
void AppRegSetBusyTimeout(int Milliseconds) {
  GetAppReg();
  Instance()->SetBusyTimeout(Milliseconds);
}

// For example, "machine\A\B" gives Root 2 and Key "A\B"; when the first part names no root, false
// is returned and Root and Key stay untouched.
bool AppRegSplitKeyPath(KvStrView FullPath, int& Root, QString& Key) {
  QStringList Parts = KeyParts(FullPath);
  if (Parts.isEmpty()) return false;
  for (int R = 0; R < RootCount; ++R) {
    if (Parts.first().compare(QLatin1String(RootNames[R]), Qt::CaseInsensitive) == 0) {
      Parts.removeFirst();
      Root = R;
      Key = Parts.join(u'\\');
      return true;
    }
  }
  return false;
}

// Destroys the instance and closes the connection; a later GetAppReg opens the file again.
void KvAppRegFinalize() { Instance().reset(); }
