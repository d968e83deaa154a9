#pragma once
// The groups and routes an import or a download made are shown on the chart afterwards, as those
// the user makes are: otherwise what was just brought in stays out of sight until it is ticked in
// the managers. Made before the import step, told to show after it. UI thread.

#include <QSet>
#include <QString>

class IWaypointDatabase;
class THarvex4NavEnv;

class TImportedItemsShown {
 public:
  explicit TImportedItemsShown(const IWaypointDatabase* User);
  void Show(THarvex4NavEnv& Env) const;

 private:
  const IWaypointDatabase* FUser;
  // By GUID: an item replaced by the import may leave its address to a new one.
  QSet<QString> FGroups, FRoutes;
};
