/*
 * Keeps FRows, the waypoint list's indices in display order, and works out every text from the
 * list and the boat on request. Rebuild refills and sorts FRows inside a model reset. sort stores
 * the column and order and re-sorts inside a layout change, and later Rebuilds keep that choice.
 * Waypoint checks each stored index against the list's current count, so data gives nothing for a
 * row whose index has gone past the end.
 */
#include "ProximityListModel.h"

#include "NavPanelParts.h"

#include <core/KvLibWaypoints.h>
#include <core/KvUnits.h>
#include <core/LanguageStrings.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr TLanguageStrings TextWaypoint = {"Waypoint", "Waypoint", "Wegpunkt", "Waypoint",
                                           "Waypoint", "Waypoint", "Waypoint", "Waypoint"};
constexpr TLanguageStrings TextRadius = {"Radius", "Straal", "Radius", "Rayon", "Radio", "Raggio", "Radius", "Radie"};

// NaN compares equal to everything, so with no boat position all distances tie and the stable sort
// keeps the list's order.
int CompareValue(double A, double B) { return A < B ? -1 : (A > B ? 1 : 0); }

}  // namespace

TProximityListModel::TProximityListModel(const IWaypointList* List, QObject* Parent)
    : QAbstractTableModel(Parent), FList(List) {}

void TProximityListModel::SetDistanceUnit(int32_t Unit) {
  FUnit = Unit;
  // Only the distance and radius columns carry the unit, so the change covers columns 1 to 2 of
  // every row.
  if (!FRows.empty()) emit dataChanged(index(0, ColumnDistance), index(rowCount() - 1, ColumnRadius));
}

IWaypoint* TProximityListModel::Waypoint(int Row) const {
  if (Row < 0 || Row >= static_cast<int>(FRows.size()) || FRows[Row] >= FList->GetCount()) return nullptr;
  return FList->GetItem(FRows[Row]);
}

double TProximityListModel::DistanceTo(const IWaypoint* Waypoint) const {
  TGeoPoint Boat;
  if (!Waypoint || !FBoat || !FBoat->GetPosition(Boat)) return std::numeric_limits<double>::quiet_NaN();
  const TWaypointPosition P = Waypoint->GetPosition();
  return DistAlongGreatCircle(Boat, {P.Latitude, P.Longitude});
}

void TProximityListModel::Order() {
  // FRows is refilled with 0 to count - 1 before each sort, so ties always keep the list's order.
  FRows.resize(static_cast<size_t>(FList->GetCount()));
  std::iota(FRows.begin(), FRows.end(), 0);
  const auto Compare = [this](int32_t A, int32_t B) {
    const IWaypoint* WA = FList->GetItem(A);
    const IWaypoint* WB = FList->GetItem(B);
    switch (FSortColumn) {
      case ColumnName:
        return GetWaypointItemName(WA).compare(GetWaypointItemName(WB), Qt::CaseInsensitive);
      case ColumnDistance:
        return CompareValue(DistanceTo(WA), DistanceTo(WB));
      default:
        // The radius column, and any other column, sorts by proximity radius.
        return CompareValue(WA->GetProximity(), WB->GetProximity());
    }
  };
  std::stable_sort(FRows.begin(), FRows.end(), [&](int32_t A, int32_t B) {
    const int C = Compare(A, B);
    // Descending order flips the test rather than the comparison, so ties stay false both ways and
    // keep their order.
    return FSortOrder == Qt::AscendingOrder ? C < 0 : C > 0;
  });
}

void TProximityListModel::Rebuild() {
  beginResetModel();
  Order();
  endResetModel();
}

void TProximityListModel::sort(int Column, Qt::SortOrder SortOrder) {
  FSortColumn = Column;
  FSortOrder = SortOrder;
  emit layoutAboutToBeChanged();
  Order();
  emit layoutChanged();
}

int TProximityListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TProximityListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TProximityListModel::data(const QModelIndex& Index, int Role) const {
  const IWaypoint* W = Index.isValid() ? Waypoint(Index.row()) : nullptr;
  if (!W) return {};
  // The name column keeps the view's default alignment; the numbers are right-aligned.
  if (Role == Qt::TextAlignmentRole)
    return Index.column() == ColumnName ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (Role != Qt::DisplayRole) return {};
  const auto Text = [this](double Metres) {
    // A missing distance shows as dashes followed by the unit, for example when the boat has no
    // position.
    if (!std::isfinite(Metres)) return QStringLiteral("--- ") + UnitToStr(FUnit);
    // Metres are converted to the chosen unit and shown without decimals.
    return NavFixedText(UnitConvert(Metres, UnitMetre, FUnit), 0) + u' ' + UnitToStr(FUnit);
  };
  switch (Index.column()) {
    case ColumnName:
      return GetWaypointItemName(W);
    case ColumnDistance:
      return Text(DistanceTo(W));
    case ColumnRadius:
      return Text(W->GetProximity());
    default:
      return {};
  }
}

QVariant TProximityListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::TextAlignmentRole)
    return Section == ColumnName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (Role != Qt::DisplayRole) return {};
  switch (Section) {
    case ColumnName:
      return LangStr(TextWaypoint);
    case ColumnDistance:
      return LangStr(NavPanelTexts::Distance);
    case ColumnRadius:
      return LangStr(TextRadius);
    default:
      return {};
  }
}
