/*
 * Prepares routes and waypoints for an upload by renaming them in place to fit a device. Each Add
 * records the item's first name (and a waypoint's comment) and renames the item. The new name is
 * mapped to the device's characters and differs, ignoring case, from the current names of the
 * items added before it. The list then owns an entry for the item. Routes are numbered from 1 in
 * order of adding, and NumbersOutOfRange counts those beyond the device's range. A waypoint keeps
 * its trailing number where the length limit lets it.
 */
#include "UploadRenameLists.h"

#include <core/KvLibBinding.h>
#include <core/KvLibDevices.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <algorithm>

namespace {

QString Mapped(const QString& Text, const TNavMsgCharRules& Rules) {
  QString Result;
  MapNameToDeviceChars(Text, &Rules, Result);
  return Result;
}

// Errors are passed to RaiseKvError, not returned.
void SetName(IWaypointItem* Item, const QString& Name) {
  IKvError* Error = nullptr;
  SetWaypointItemName(Item, Name, Error);
  RaiseKvError(Error);
}

}  // namespace

// MaxLength 0 or less means no limit. Example: "Harbour", 6, "12" gives "Harb" plus "12", that is
// "Harb12". A suffix longer than MaxLength is returned whole.
QString FitBeforeSuffix(const QString& Text, int32_t MaxLength, const QString& Suffix) {
  if (MaxLength <= 0) return Text + Suffix;
  return Text.left(std::max<qsizetype>(0, MaxLength - Suffix.size())) + Suffix;
}

TRenameRoute* TRenameRouteList::Add(IWaypointRoute* Route) {
  auto Entry = std::make_unique<TRenameRoute>();
  Entry->InitialName = GetWaypointItemName(Route);
  // From 1 on every device: a receiver whose numbers start at 0 keeps its active route there,
  // which an upload must not overwrite.
  Entry->Number = 1 + Count();
  Entry->Route = Route;
  // The entry is stored only after renaming, so the name is checked against earlier entries only.
  SetName(Route, UniqueName(Entry->InitialName));
  FItems.push_back(std::move(Entry));
  return FItems.back().get();
}

bool TRenameRouteList::NameExists(const QString& Text) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& E) {
    return GetWaypointItemName(E->Route).compare(Text, Qt::CaseInsensitive) == 0;
  });
}

QString TRenameRouteList::UniqueName(const QString& Name) const {
  const QString Base = Mapped(Name, FCaps.Name);
  QString Candidate = Base;
  // Each clash tries the next counter on the base: "Route" taken tries "Route1", then "Route2".
  for (int Count = 1; NameExists(Candidate); ++Count)
    Candidate = FitBeforeSuffix(Base, FCaps.Name.MaxLength, QString::number(Count));
  return Candidate;
}

int32_t TRenameRouteList::NumbersOutOfRange() const {
  // A negative bound means the device gives no range, so no route counts.
  if (FCaps.NumberMin < 0 || FCaps.NumberMax < 0) return 0;
  return static_cast<int32_t>(std::count_if(FItems.begin(), FItems.end(), [&](const auto& E) {
    return E->Number < FCaps.NumberMin || E->Number > FCaps.NumberMax;
  }));
}

TRenameWaypoint* TRenameWaypointList::Add(IWaypoint* Waypoint) {
  auto Entry = std::make_unique<TRenameWaypoint>();
  Entry->InitialName = GetWaypointItemName(Waypoint);
  Entry->InitialComment = GetWaypointComment(Waypoint);
  Entry->Waypoint = Waypoint;
  SetName(Waypoint, UniqueName(Entry->InitialName));
  IKvError* Error = nullptr;
  // Comments are only mapped, never made unique.
  SetWaypointComment(Waypoint, Mapped(Entry->InitialComment, FCaps.Comment), Error);
  RaiseKvError(Error);
  FItems.push_back(std::move(Entry));
  return FItems.back().get();
}

// A linear search by pointer; null for a waypoint never added.
TRenameWaypoint* TRenameWaypointList::FindWaypoint(const IWaypoint* Waypoint) const {
  for (const auto& E : FItems)
    if (E->Waypoint == Waypoint) return E.get();
  return nullptr;
}

bool TRenameWaypointList::NameExists(const QString& Text) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& E) {
    return GetWaypointItemName(E->Waypoint).compare(Text, Qt::CaseInsensitive) == 0;
  });
}

void TRenameWaypointList::SplitName(const QString& Name, QString& Base, QString& Number) const {
  int Pos = 0;
  const int64_t Value = FindTrailingNumber(Name, Pos);
  Base = Name;
  Number.clear();
  // Name.left(Pos - 1) makes Pos the 1-based start of the number. For "Buoy 07", Pos 6 gives
  // Number "7" and Base "Buoy". Pos 1 makes the whole name its number.
  if (Pos > 1) {
    Number = QString::number(Value);
    Base = Name.left(Pos - 1).trimmed();
  } else if (Pos == 1) {
    Base = QString::number(Value);
  }
  Base = Mapped(Base, FCaps.Name);
  const int32_t Length = FCaps.Name.MaxLength;
  // Shortens the base so the number still fits. With MaxLength 6, "Harbour 12" becomes Base "Harb"
  // and Number "12". A number filling the whole length becomes the base alone.
  if (Length > 0 && !Number.isEmpty()) {
    Base = Base.left(std::max<qsizetype>(0, Length - Number.size()));
    if (Base.isEmpty()) {
      Base = Number;
      Number.clear();
    }
  }
}

QString TRenameWaypointList::UniqueName(const QString& Name) const {
  QString Base, Number;
  SplitName(Name.trimmed(), Base, Number);
  Base = Mapped(Base, FCaps.Name);
  QString Candidate = Base + Number;
  // An empty name becomes "1".
  if (Candidate.isEmpty()) Candidate = QStringLiteral("1");
  // On a clash the name's own number gives way to the counter: with "Harb12" taken, "Harb1" is
  // tried.
  for (int Count = 1; NameExists(Candidate); ++Count)
    Candidate = FitBeforeSuffix(Base, FCaps.Name.MaxLength, QString::number(Count));
  return Candidate;
}
