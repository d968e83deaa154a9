// Waypoint databases (.hvdb, SQLite): a database that opens is saved and opens again with the same
// waypoints, groups, types and routes.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <array>

namespace {

// Compares two databases by their four totals only, not by what the items hold.
std::array<int32_t, 4> Counts(const IWaypointDatabase& D) {
  return {D.GetWaypointCount(), D.GetGroupCount(), D.GetTypeCount(), D.GetRouteCount()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.hvdb"));
  TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IKvError* Error = nullptr;
  // A file that does not open as a database is a refused input, not a finding.
  IWaypointDatabase* Database = Manager->OpenDatabase(File.toStdString(), 0, 0, Error);
  if (!Database) return 0;
  for (int32_t I = 0; I < Database->GetWaypointCount(); ++I) Database->GetWaypoint(I);
  for (int32_t I = 0; I < Database->GetRouteCount(); ++I) Database->GetRoute(I);
  // The copy goes to the fuzz target folder, and the same manager then opens it beside the
  // original.
  const QString Copy = FuzzTargetFolder() + QStringLiteral("/copy.hvdb");
  Database->SaveToFile(Copy.toStdString(), Error);
  FuzzCheck(Error == nullptr, "a database that opened could not be saved");
  IWaypointDatabase* Again = Manager->OpenDatabase(Copy.toStdString(), 0, 0, Error);
  FuzzCheck(Again != nullptr, "a saved database does not open");
  // Both databases stay open in one manager, so the totals of the original and of its reopened
  // copy are compared side by side.
  FuzzCheck(Counts(*Again) == Counts(*Database), "a saved database opens with other contents");
  return 0;
}
