#pragma once
// The names a GPS receives: before an upload every waypoint and route copied into the wizard's
// upload database gets a name the device takes (its characters and length), unique without
// regard to case, and routes get upload numbers within the device's range. The lists own their
// entries (stable addresses: the rename frames keep pointers to them) and borrow the items, which
// belong to the upload database. UI thread.

#include <kvlib/devices/KvNavMsgDeviceTables.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IWaypoint;
class IWaypointRoute;

struct TRenameRoute {
  int32_t Number = 0;
  QString InitialName;
  IWaypointRoute* Route = nullptr;
};

struct TRenameWaypoint {
  QString InitialName;
  QString InitialComment;
  IWaypoint* Waypoint = nullptr;
};

class TRenameRouteList {
 public:
  void SetCaps(const TRouteCaps& Caps) { FCaps = Caps; }
  const TRouteCaps& Caps() const { return FCaps; }
  // Renames Route to its unique device name and numbers it: the device's lowest number plus the
  // entries before it (1, 2, ... for a device without numbers). Throws Exception when the name
  // cannot be set.
  TRenameRoute* Add(IWaypointRoute* Route);
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TRenameRoute* Items(int32_t Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // Compared without case with the current names of the listed routes.
  bool NameExists(const QString& Text) const;
  QString UniqueName(const QString& Name) const;
  // The entries whose number lies beyond the device's highest (more routes than it numbers).
  int32_t NumbersOutOfRange() const;

 private:
  TRouteCaps FCaps;
  std::vector<std::unique_ptr<TRenameRoute>> FItems;
};

class TRenameWaypointList {
 public:
  void SetCaps(const TWaypointCaps& Caps) { FCaps = Caps; }
  const TWaypointCaps& Caps() const { return FCaps; }
  // Renames Waypoint to its unique device name and fits its comment to the comment rules. Throws
  // Exception when either cannot be set.
  TRenameWaypoint* Add(IWaypoint* Waypoint);
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TRenameWaypoint* Items(int32_t Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // nullptr when Waypoint is not listed.
  TRenameWaypoint* FindWaypoint(const IWaypoint* Waypoint) const;
  bool NameExists(const QString& Text) const;
  QString UniqueName(const QString& Name) const;
  // Name into its device-form base and its numeric tail ("WPT007" gives "WPT" and "7"; leading
  // zeros go, and the base is cut so that both fit the name length together).
  void SplitName(const QString& Name, QString& Base, QString& Number) const;

 private:
  TWaypointCaps FCaps;
  std::vector<std::unique_ptr<TRenameWaypoint>> FItems;
};

// The first characters of Text that leave room for Suffix within MaxLength (all of Text when
// MaxLength is 0 or less).
QString FitBeforeSuffix(const QString& Text, int32_t MaxLength, const QString& Suffix);
