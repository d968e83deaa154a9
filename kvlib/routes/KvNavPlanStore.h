#pragma once
// Engine-internal: the plan file, a SQLite database beside the waypoints that keeps per stored
// route (by GUID) its direction, start time and sources, and per point (by index) the passage
// values the user gave. Marked by an application id and a schema version: a foreign, damaged or
// newer file is refused at opening and never written. Every Write is one transaction.

#include "KvNavRouteObjects.h"

#include <QString>

#include <map>

struct sqlite3;

struct TNavPlanRecord {
  bool Normal = true;
  TDateTime StartTime = 0;
  int32_t WindSource = 0;
  int32_t StreamSource = 0;
  int32_t TideSource = 0;
  std::map<int32_t, TNavPointValues> Points;
};

class TNavPlanStore {
 public:
  // Opens FileName, creating it (under a temporary name, then renamed) when missing. Throws
  // Exception naming the file when it cannot be used.
  explicit TNavPlanStore(const QString& FileName);
  ~TNavPlanStore();
  TNavPlanStore(const TNavPlanStore&) = delete;
  TNavPlanStore& operator=(const TNavPlanStore&) = delete;

  // False when the file holds nothing of Route (or cannot be read).
  bool Read(const TGUID& Route, TNavPlanRecord& Record) const;
  // Replaces what the file holds of Route's stored route. Throws Exception on failure.
  void Write(const TNavRouteImpl& Route);
  // Removes what the file holds of the route with that GUID text.
  void Remove(const QString& Key);

 private:
  sqlite3* FDb = nullptr;
  QString FFileName;
  // What the file holds of each route as this object last wrote it: a typed value rewrites its
  // own row, not the route's thousand. Forgotten when a write fails, so the next one is whole.
  std::map<QString, TNavPlanRecord> FWritten;
};
