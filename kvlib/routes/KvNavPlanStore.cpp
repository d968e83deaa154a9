#include "KvNavPlanStore.h"

#include <kvlib/base/KvException.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// "HvRP" marks a plan file; the schema version grows with incompatible changes.
constexpr int64_t ApplicationId = 0x48765250;
// 2: depth_known (a point whose LAT depth was never entered has 0). Version 1 kept such a depth as
// 0 as well, and nothing told it from an entered one: its zeros are taken as never entered, as a
// stored default depth of 0 is.
constexpr int64_t SchemaVersion = 2;

constexpr const char* Schema = R"(
CREATE TABLE plans(route TEXT PRIMARY KEY NOT NULL, normal INTEGER NOT NULL, start REAL NOT NULL,
  wind INTEGER NOT NULL, stream INTEGER NOT NULL, tide INTEGER NOT NULL);
CREATE TABLE points(route TEXT NOT NULL, seq INTEGER NOT NULL, speed_set INTEGER NOT NULL, speed REAL NOT NULL,
  wind_speed REAL NOT NULL, wind_dir REAL NOT NULL, stream_rate REAL NOT NULL, stream_dir REAL NOT NULL,
  depth_lat REAL NOT NULL, tide_station TEXT NOT NULL, tide_offset INTEGER NOT NULL, tide_scale REAL NOT NULL,
  polar TEXT NOT NULL, depth_known INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(route, seq)) WITHOUT ROWID;
)";

[[noreturn]] void Fail(sqlite3* Db, const QString& FileName) {
  throw Exception(QStringLiteral("The route plan file %1 cannot be used: %2")
                      .arg(QDir::toNativeSeparators(FileName), QString::fromUtf8(Db ? sqlite3_errmsg(Db) : "")));
}

void Exec(sqlite3* Db, const char* Sql, const QString& FileName) {
  if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Db, FileName);
}

// Runs Body as one transaction: all of it reaches the file or none.
template <typename F>
void InTransaction(sqlite3* Db, const QString& FileName, F&& Body) {
  Exec(Db, "BEGIN IMMEDIATE", FileName);
  try {
    Body();
    Exec(Db, "COMMIT", FileName);
  } catch (...) {
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

class TStmt {
 public:
  TStmt(sqlite3* Db, const char* Sql, const QString& FileName) {
    if (sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr) != SQLITE_OK) Fail(Db, FileName);
  }
  ~TStmt() { sqlite3_finalize(FStmt); }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  sqlite3_stmt* operator*() const { return FStmt; }

 private:
  sqlite3_stmt* FStmt = nullptr;
};

int64_t PragmaInt(sqlite3* Db, const char* Sql, const QString& FileName) {
  TStmt S(Db, Sql, FileName);
  if (sqlite3_step(*S) != SQLITE_ROW) Fail(Db, FileName);
  return sqlite3_column_int64(*S, 0);
}

QString Text(sqlite3_stmt* S, int Column) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, Column)));
}

TGUID Guid(sqlite3_stmt* S, int Column) {
  TGUID G;
  if (!KvStringToGUID(Text(S, Column), G)) G = TGUID{};
  return G;
}

void BindText(sqlite3_stmt* S, int Index, const QString& Value) {
  const QByteArray Utf8 = Value.toUtf8();
  sqlite3_bind_text(S, Index, Utf8.constData(), static_cast<int>(Utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

TNavPlanStore::TNavPlanStore(const QString& FileName) : FFileName(FileName) {
  if (!QFileInfo::exists(FileName)) {
    // A new file is made complete under a temporary name first, so a half-made file never
    // carries the real name.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    const QString Temp = FileName + QStringLiteral(".tmp");
    QFile::remove(Temp);
    sqlite3* Raw = nullptr;
    const int Rc =
        sqlite3_open_v2(QFile::encodeName(Temp).constData(), &Raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
      if (Rc != SQLITE_OK) Fail(Raw, FileName);
      Exec(Raw, Schema, FileName);
      Exec(Raw, ("PRAGMA application_id=" + std::to_string(ApplicationId)).c_str(), FileName);
      Exec(Raw, ("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str(), FileName);
    } catch (...) {
      sqlite3_close(Raw);
      QFile::remove(Temp);
      throw;
    }
    sqlite3_close(Raw);
    if (!QFile::rename(Temp, FileName)) {
      QFile::remove(Temp);
      throw Exception(
          QStringLiteral("The route plan file %1 cannot be created").arg(QDir::toNativeSeparators(FileName)));
    }
  }
  if (sqlite3_open_v2(QFile::encodeName(FileName).constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(FDb);
    FDb = nullptr;
    Fail(nullptr, FileName);
  }
  try {
    sqlite3_busy_timeout(FDb, 2000);
    if (PragmaInt(FDb, "PRAGMA application_id", FileName) != ApplicationId)
      throw Exception(QStringLiteral("%1 is not a route plan file").arg(QDir::toNativeSeparators(FileName)));
    const int64_t Version = PragmaInt(FDb, "PRAGMA user_version", FileName);
    if (Version > SchemaVersion)
      throw Exception(QStringLiteral("The route plan file %1 was written by a newer version of the program")
                          .arg(QDir::toNativeSeparators(FileName)));
    if (Version < 2)
      InTransaction(FDb, FileName, [&] {
        Exec(FDb, "ALTER TABLE points ADD COLUMN depth_known INTEGER NOT NULL DEFAULT 1", FileName);
        // A depth of exactly 0 in a first-version file is one nobody entered: known, it would show
        // a clearance below the keel of minus the draught.
        Exec(FDb, "UPDATE points SET depth_known = 0 WHERE depth_lat = 0", FileName);
        Exec(FDb, "PRAGMA user_version=2", FileName);
      });
    // Every typed value is one write. WAL with NORMAL: a commit is in the file when the call
    // returns, so a killed program loses nothing, and only a power cut may lose the last commits,
    // never the file's consistency; without it each write waits for two syncs of the disk.
    Exec(FDb, "PRAGMA journal_mode=WAL", FileName);
    Exec(FDb, "PRAGMA synchronous=NORMAL", FileName);
  } catch (...) {
    sqlite3_close(FDb);
    FDb = nullptr;
    throw;
  }
}

TNavPlanStore::~TNavPlanStore() { sqlite3_close(FDb); }

bool TNavPlanStore::Read(const TGUID& Route, TNavPlanRecord& Record) const {
  // Read from the file each time, not from a copy made at opening: a database that closes and
  // opens again brings back its routes with the values written since.
  const QString Key = KvGUIDToString(Route);
  TStmt Plan(FDb, "SELECT normal, start, wind, stream, tide FROM plans WHERE route = ?", FFileName);
  BindText(*Plan, 1, Key);
  if (sqlite3_step(*Plan) != SQLITE_ROW) return false;
  Record = TNavPlanRecord{};
  Record.Normal = sqlite3_column_int(*Plan, 0) != 0;
  Record.StartTime = sqlite3_column_double(*Plan, 1);
  Record.WindSource = sqlite3_column_int(*Plan, 2);
  Record.StreamSource = sqlite3_column_int(*Plan, 3);
  Record.TideSource = sqlite3_column_int(*Plan, 4);
  TStmt Points(FDb,
               "SELECT seq, speed_set, speed, wind_speed, wind_dir, stream_rate, stream_dir, depth_lat, tide_station, "
               "tide_offset, tide_scale, polar, depth_known FROM points WHERE route = ?",
               FFileName);
  BindText(*Points, 1, Key);
  while (sqlite3_step(*Points) == SQLITE_ROW) {
    TNavPointValues& V = Record.Points[sqlite3_column_int(*Points, 0)];
    V.SpeedSet = sqlite3_column_int(*Points, 1) != 0;
    V.Speed = sqlite3_column_double(*Points, 2);
    V.Wind = {sqlite3_column_double(*Points, 3), sqlite3_column_double(*Points, 4)};
    V.Stream = {sqlite3_column_double(*Points, 5), sqlite3_column_double(*Points, 6)};
    V.DepthLAT = sqlite3_column_int(*Points, 12) != 0 ? sqlite3_column_double(*Points, 7)
                                                      : std::numeric_limits<double>::quiet_NaN();
    V.TideStation = Guid(*Points, 8);
    V.TideOffset = sqlite3_column_int(*Points, 9);
    V.TideScale = sqlite3_column_double(*Points, 10);
    V.Polar = Guid(*Points, 11);
  }
  return true;
}

namespace {

// The values the file keeps of a point (the radius lives in the stored route).
bool SameStored(const TNavPointValues& A, const TNavPointValues& B) {
  const bool SameDepth = A.DepthLAT == B.DepthLAT || (std::isnan(A.DepthLAT) && std::isnan(B.DepthLAT));
  return A.SpeedSet == B.SpeedSet && A.Speed == B.Speed && A.Wind == B.Wind && A.Stream == B.Stream && SameDepth &&
         A.TideStation == B.TideStation && A.TideOffset == B.TideOffset &&
         A.TideScale == B.TideScale && A.Polar == B.Polar;
}

bool SamePlan(const TNavPlanRecord& A, const TNavPlanRecord& B) {
  return A.Normal == B.Normal && A.StartTime == B.StartTime && A.WindSource == B.WindSource &&
         A.StreamSource == B.StreamSource && A.TideSource == B.TideSource;
}

}  // namespace

void TNavPlanStore::Write(const TNavRouteImpl& Route) {
  if (!Route.FStored) return;
  const QString Key = KvGUIDToString(Route.FStored->GetGUID());
  TNavPlanRecord Plan;
  Plan.Normal = Route.FNormal;
  Plan.StartTime = Route.FStartTime;
  Plan.WindSource = Route.FWindSource;
  Plan.StreamSource = Route.FStreamSource;
  Plan.TideSource = Route.FTideSource;

  const auto Written = FWritten.find(Key);
  TNavPlanRecord* const Before = Written != FWritten.end() ? &Written->second : nullptr;
  // A typed value changes one point of a route of thousands: only the points whose values differ
  // from what the file holds are looked at twice, and the record of the file is mended in place.
  std::vector<const TNavRoutePointImpl*> Changed;
  std::vector<int32_t> Dropped;
  if (!Before) {
    Changed.reserve(Route.FPoints.size());
    for (const auto& P : Route.FPoints) Changed.push_back(P.get());
  } else {
    std::vector<bool> Present;
    for (const auto& P : Route.FPoints) {
      if (P->FIndex >= 0) {
        if (size_t(P->FIndex) >= Present.size()) Present.resize(size_t(P->FIndex) + 1);
        Present[size_t(P->FIndex)] = true;
      }
      const auto Old = Before->Points.find(P->FIndex);
      if (Old == Before->Points.end() || !SameStored(Old->second, P->FValues)) Changed.push_back(P.get());
    }
    for (const auto& [Index, Values] : Before->Points)
      if (Index < 0 || size_t(Index) >= Present.size() || !Present[size_t(Index)]) Dropped.push_back(Index);
  }
  try {
    InTransaction(FDb, FFileName, [&] {
      if (!Before || !SamePlan(*Before, Plan)) {
        TStmt Row(FDb, "INSERT OR REPLACE INTO plans(route, normal, start, wind, stream, tide) VALUES(?,?,?,?,?,?)",
                  FFileName);
        BindText(*Row, 1, Key);
        sqlite3_bind_int(*Row, 2, Plan.Normal ? 1 : 0);
        sqlite3_bind_double(*Row, 3, Plan.StartTime);
        sqlite3_bind_int(*Row, 4, Plan.WindSource);
        sqlite3_bind_int(*Row, 5, Plan.StreamSource);
        sqlite3_bind_int(*Row, 6, Plan.TideSource);
        if (sqlite3_step(*Row) != SQLITE_DONE) Fail(FDb, FFileName);
      }
      if (!Before) {
        TStmt Clear(FDb, "DELETE FROM points WHERE route = ?", FFileName);
        BindText(*Clear, 1, Key);
        if (sqlite3_step(*Clear) != SQLITE_DONE) Fail(FDb, FFileName);
      } else if (!Dropped.empty()) {
        TStmt Drop(FDb, "DELETE FROM points WHERE route = ? AND seq = ?", FFileName);
        for (const int32_t Index : Dropped) {
          sqlite3_reset(*Drop);
          BindText(*Drop, 1, Key);
          sqlite3_bind_int(*Drop, 2, Index);
          if (sqlite3_step(*Drop) != SQLITE_DONE) Fail(FDb, FFileName);
        }
      }
      if (Changed.empty()) return;
      TStmt Add(FDb,
                "INSERT OR REPLACE INTO points(route, seq, speed_set, speed, wind_speed, wind_dir, stream_rate, "
                "stream_dir, depth_lat, tide_station, tide_offset, tide_scale, polar, depth_known) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                FFileName);
      for (const TNavRoutePointImpl* P : Changed) {
        const TNavPointValues& V = P->FValues;
        sqlite3_reset(*Add);
        BindText(*Add, 1, Key);
        sqlite3_bind_int(*Add, 2, P->FIndex);
        sqlite3_bind_int(*Add, 3, V.SpeedSet ? 1 : 0);
        sqlite3_bind_double(*Add, 4, V.Speed);
        sqlite3_bind_double(*Add, 5, V.Wind.Speed);
        sqlite3_bind_double(*Add, 6, V.Wind.Direction);
        sqlite3_bind_double(*Add, 7, V.Stream.Speed);
        sqlite3_bind_double(*Add, 8, V.Stream.Direction);
        const bool DepthKnown = std::isfinite(V.DepthLAT);
        sqlite3_bind_double(*Add, 9, DepthKnown ? V.DepthLAT : 0.0);
        BindText(*Add, 10, KvGUIDToString(V.TideStation));
        sqlite3_bind_int(*Add, 11, V.TideOffset);
        sqlite3_bind_double(*Add, 12, V.TideScale);
        BindText(*Add, 13, KvGUIDToString(V.Polar));
        sqlite3_bind_int(*Add, 14, DepthKnown ? 1 : 0);
        if (sqlite3_step(*Add) != SQLITE_DONE) Fail(FDb, FFileName);
      }
    });
  } catch (...) {
    FWritten.erase(Key);
    throw;
  }
  TNavPlanRecord& Record = Before ? *Before : FWritten[Key];
  Plan.Points = std::move(Record.Points);
  Record = std::move(Plan);
  for (const int32_t Index : Dropped) Record.Points.erase(Index);
  for (const TNavRoutePointImpl* P : Changed) Record.Points[P->FIndex] = P->FValues;
}

void TNavPlanStore::Remove(const QString& Key) {
  FWritten.erase(Key);
  InTransaction(FDb, FFileName, [&] {
    for (const char* Sql : {"DELETE FROM points WHERE route = ?", "DELETE FROM plans WHERE route = ?"}) {
      TStmt S(FDb, Sql, FFileName);
      BindText(*S, 1, Key);
      if (sqlite3_step(*S) != SQLITE_DONE) Fail(FDb, FFileName);
    }
  });
}
