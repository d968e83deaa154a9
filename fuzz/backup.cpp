// Backup containers (.hvbu, zip): every item is extracted into a target folder, and nothing is
// written anywhere else, whatever names the container holds.

#include "FuzzSupport.h"

#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/base/KvError.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <cstdio>
#include <functional>

// Each input becomes a file named input.hvbu and is opened as an import; whatever the container
// names, extracting every item, the route plan file and the database must leave the outside
// snapshot unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("input.hvbu"));
  const QString Target = FuzzTargetFolder();
  const QString Before = FuzzOutsideSnapshot();
  IKvError* Error = nullptr;
  TKvPtr<INavBackup> Backup(NavBackupCreate(File.toStdString(), NavBackupModeImport, nullptr, Error));
  // A container that fails to open is a refused input, not a finding.
  if (!Backup) return 0;
  const INavBackup& B = *Backup;
  // Counts and Items are indexed together, one entry for each item kind, so K picks the same kind
  // in both.
  const std::function<int32_t()> Counts[] = {
      [&] { return B.GetCollectionCount(); },   [&] { return B.GetLogbookCount(); },
      [&] { return B.GetRouteProfileCount(); }, [&] { return B.GetWaypointProfileCount(); },
      [&] { return B.GetTrackCount(); },        [&] { return B.GetPolarCount(); }};
  const std::function<INavBackupItem*(int32_t)> Items[] = {
      [&](int32_t I) { return B.GetCollection(I); },   [&](int32_t I) { return B.GetLogbook(I); },
      [&](int32_t I) { return B.GetRouteProfile(I); }, [&](int32_t I) { return B.GetWaypointProfile(I); },
      [&](int32_t I) { return B.GetTrack(I); },        [&](int32_t I) { return B.GetPolar(I); }};
  for (size_t K = 0; K < std::size(Counts); ++K) {
    for (int32_t I = 0; I < Counts[K](); ++I) {
      KvString Name;
      Error = nullptr;
      // Error is cleared for each item so that one item's failure is not carried into the next
      // call; the returned file name is not checked.
      if (INavBackupItem* Item = Items[K](I)) Item->ExtractTo(Target.toStdString(), &Name, Error);
    }
  }
  for (int32_t I = 0; I < B.GetRoutePlanCount(); ++I) B.GetRoutePlanName(I);
  if (B.HasRoutePlanFile()) {
    // As a restore takes it: extracted, then copied only when it is a plain, sound database.
    const QString Stored = Target + QStringLiteral("/RoutePlans.stored");
    Error = nullptr;
    if (B.ExtractRoutePlanFile(Stored.toStdString(), Error)) {
      Error = nullptr;
      NavBackupSnapshotDatabase(Stored.toStdString(), (Target + QStringLiteral("/RoutePlans.db")).toStdString(), true,
                                Error);
    }
  }
  // Nonzero only when the container holds a database; it is then opened in place inside the
  // container file at that byte offset, as a restore reads it.
  if (B.GetDatabasePosition() > 0) {
    TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    Error = nullptr;
    Manager->OpenDatabase(File.toStdString(), B.GetDatabasePosition(), 0, Error);
  }
  // The container is released before the second snapshot, so the comparison is taken with the
  // archive closed.
  Backup.reset();
  const QString After = FuzzOutsideSnapshot();
  if (After != Before) std::fprintf(stderr, "Before:\n%s\nAfter:\n%s\n", qPrintable(Before), qPrintable(After));
  FuzzCheck(After == Before, "the backup wrote outside its target folder");
  return 0;
}
