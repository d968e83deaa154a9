/*
 * Provides the two grouped tree models of the rename frames. TRenameRouteModel shows one flat row
 * per route entry and uses the entry pointer itself as the item handle. TRenameWaypointModel keeps
 * its own row table FRows and hands out 1-based indexes into it as handles, so that one waypoint
 * entry can appear under several route groups; its group handles are route entry pointers or the
 * constant RemainingGroup. Both rebuild from scratch in Fill or Build, then sort by name, and map
 * every cell through Cell. EntryChanged must be called after a frame changes an entry, so that all
 * of its rows are repainted.
 */
#include "RenameModels.h"

#include <core/KvLibWaypoints.h>
#include <core/LanguageStrings.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace {

constexpr TLanguageStrings TextName = {"Name", "Naam", "Name", "Nom", "Nombre", "Nome", "Navn", "Namn"};
constexpr TLanguageStrings TextUploadName = {"Upload name",   "Uploadnaam",   "Name im GPS",    "Nom envoyé",
                                             "Nombre enviado", "Nome inviato", "Navn i GPS'en", "Namn i GPS:en"};
constexpr TLanguageStrings TextUploadNumber = {"Upload number", "Uploadnummer", "Nummer im GPS", "Numéro envoyé",
                                               "Número enviado", "Numero inviato", "Nummer i GPS'en",
                                               "Nummer i GPS:en"};
constexpr TLanguageStrings TextSubtext = {"Subtext", "Subtekst", "Untertext", "Sous-texte",
                                          "Subtexto", "Sottotesto", "Undertekst", "Undertext"};
constexpr TLanguageStrings TextProximity = {"Proximity", "Nadering", "Annäherung", "Proximité",
                                            "Proximidad", "Prossimità", "Nærhed", "Närhet"};
constexpr TLanguageStrings TextUploadComment = {"Upload comment",     "Uploadcommentaar", "Kommentar im GPS",
                                                "Commentaire envoyé", "Comentario enviado", "Commento inviato",
                                                "Kommentar i GPS'en", "Kommentar i GPS:en"};
constexpr TLanguageStrings TextRemaining = {
    "Waypoints (all remaining waypoints that don't exists in a route)",
    "Waypoints (alle overige waypoints die in geen route voorkomen)",
    "Wegpunkte (alle übrigen Wegpunkte, die in keiner Route vorkommen)",
    "Waypoints (tous les autres waypoints qui ne figurent dans aucune route)",
    "Waypoints (todos los demás waypoints que no están en ninguna ruta)",
    "Waypoint (tutti gli altri waypoint che non fanno parte di una rotta)",
    "Waypoints (alle øvrige waypoints, der ikke indgår i en rute)",
    "Waypoints (alla övriga waypoints som inte ingår i någon rutt)"};

// A cell's text; an empty one shows "---" dimmed.
QVariant Cell(const QString& Text, int Role) {
  // Roles other than display and dim, including the edit role, give an empty value; this is why
  // the editor checks DimTextRole so that "---" never reaches the line edit.
  if (Role == Qt::DisplayRole) return Text.isEmpty() ? QStringLiteral("---") : Text;
  if (Role == TGroupedTreeModel::DimTextRole) return Text.isEmpty();
  return {};
}

}  // namespace

TRenameRouteModel::TRenameRouteModel(TRenameRouteList* List, QObject* Parent)
    : TGroupedTreeModel(3, Parent), FList(List) {}

void TRenameRouteModel::Fill() {
  Clear();
  std::vector<THandle> Items;
  // The sort below decides the shown order; the entry pointer serves as the item's handle.
  for (int32_t I = FList->Count() - 1; I >= 0; --I) Items.push_back(reinterpret_cast<THandle>(FList->Items(I)));
  AddItems(Items, NoGroup);
  // Always sorts by the name column: ascending while no column has been sorted yet, otherwise in
  // the direction of the current sort.
  sort(ColName, SortColumn() < 0 ? Qt::AscendingOrder : SortOrder());
}

void TRenameRouteModel::SetEditable(bool Names, bool Numbers) {
  FNamesEditable = Names;
  FNumbersEditable = Numbers;
}

TRenameRoute* TRenameRouteModel::Entry(const QModelIndex& Index) const {
  // Reverses the pointer-as-handle mapping made in Fill; group rows and invalid indexes give
  // nullptr.
  return Index.isValid() && !IsGroupRow(Index) ? reinterpret_cast<TRenameRoute*>(Handle(Index)) : nullptr;
}

void TRenameRouteModel::EntryChanged(const TRenameRoute* Entry) {
  // NoGroup because route rows are never placed in a group.
  ItemChanged(reinterpret_cast<THandle>(Entry), NoGroup);
}

QVariant TRenameRouteModel::ItemData(THandle Item, int Column, int Role) const {
  const auto* E = reinterpret_cast<const TRenameRoute*>(Item);
  switch (Column) {
    case ColName: return Cell(E->InitialName, Role);
    case ColUploadName: return Cell(GetWaypointItemName(E->Route), Role);
    // The number is always shown, since its text is never empty: 0 shows "0", not the dimmed
    // "---".
    case ColUploadNumber: return Cell(QString::number(E->Number), Role);
    default: return {};
  }
}

QString TRenameRouteModel::ItemSortText(THandle Item, int Column) const {
  // Numbers sort as text, so the value is shifted by 2^31 to make any value from -2^31 up
  // non-negative, then zero-padded to 12 digits so that text order matches numeric order: -1 gives
  // "002147483647" and 5 gives "002147483653".
  if (Column == ColUploadNumber)
    return QStringLiteral("%1").arg(static_cast<qint64>(reinterpret_cast<const TRenameRoute*>(Item)->Number) +
                                        0x80000000LL,
                                    12, 10, QLatin1Char('0'));
  return TGroupedTreeModel::ItemSortText(Item, Column);
}

Qt::ItemFlags TRenameRouteModel::ItemFlags(THandle Item, int Column) const {
  Qt::ItemFlags F = TGroupedTreeModel::ItemFlags(Item, Column);
  // The name column is never editable; the two upload columns are editable only as last set by
  // SetEditable.
  if ((Column == ColUploadName && FNamesEditable) || (Column == ColUploadNumber && FNumbersEditable))
    F |= Qt::ItemIsEditable;
  return F;
}

QVariant TRenameRouteModel::HeaderText(int Section) const {
  const TLanguageStrings* Texts[] = {&TextName, &TextUploadName, &TextUploadNumber};
  // Sections outside 0..2 give an empty header.
  return Section >= 0 && Section < 3 ? LangStr(*Texts[Section]) : QVariant();
}

TRenameWaypointModel::TRenameWaypointModel(TRenameWaypointList* Waypoints, TRenameRouteList* Routes, QObject* Parent)
    : TGroupedTreeModel(5, Parent), FWaypoints(Waypoints), FRoutes(Routes) {}

void TRenameWaypointModel::Build() {
  Clear();
  // FRows is cleared together with the base model, because every old handle indexes it; the
  // highlight is dropped because its rows are gone.
  FRows.clear();
  FSelected = nullptr;
  FGrouped = FRoutes->Count() > 0;
  // Appends a row and returns the new size as its handle, so handles are 1-based: the first row is
  // handle 1 and FRows[0].
  const auto Add = [&](TRenameWaypoint* Entry, THandle Group) {
    FRows.push_back({Entry, Group});
    return static_cast<THandle>(FRows.size());
  };
  if (!FGrouped) {
    std::vector<THandle> Items;
    for (int32_t I = FWaypoints->Count() - 1; I >= 0; --I) Items.push_back(Add(FWaypoints->Items(I), NoGroup));
    AddItems(Items, NoGroup);
  } else {
    // Marks list positions that appear in at least one route; those that remain unmarked go into
    // the remaining group.
    std::vector<bool> Used(static_cast<size_t>(FWaypoints->Count()), false);
    for (int32_t R = FRoutes->Count() - 1; R >= 0; --R) {
      const TRenameRoute* Route = FRoutes->Items(R);
      const auto Group = reinterpret_cast<THandle>(Route);
      AddGroup(Group, Route->InitialName);
      std::vector<THandle> Items;
      for (int32_t P = Route->Route->GetPointCount() - 1; P >= 0; --P) {
        // Route points whose waypoint is not in the rename list are skipped; a waypoint used twice
        // in one route gets two rows in that group.
        TRenameWaypoint* Entry = FWaypoints->FindWaypoint(Route->Route->GetPoint(P)->GetWaypoint());
        if (!Entry) continue;
        // A linear scan, because the flag is kept by list position while FindWaypoint returns the
        // entry.
        for (int32_t I = 0; I < FWaypoints->Count(); ++I)
          if (FWaypoints->Items(I) == Entry) Used[static_cast<size_t>(I)] = true;
        Items.push_back(Add(Entry, Group));
      }
      AddItems(Items, Group);
    }
    std::vector<THandle> Remaining;
    for (int32_t I = FWaypoints->Count() - 1; I >= 0; --I)
      if (!Used[static_cast<size_t>(I)]) Remaining.push_back(Add(FWaypoints->Items(I), RemainingGroup));
    // The remaining group is added only when at least one waypoint is in no route.
    if (!Remaining.empty()) {
      AddGroup(RemainingGroup, LangStr(TextRemaining));
      AddItems(Remaining, RemainingGroup);
    }
  }
  sort(ColName, SortColumn() < 0 ? Qt::AscendingOrder : SortOrder());
}

TRenameWaypoint* TRenameWaypointModel::Entry(const QModelIndex& Index) const {
  if (!Index.isValid() || IsGroupRow(Index)) return nullptr;
  // Handles are FRows positions plus one.
  return FRows[Handle(Index) - 1].Entry;
}

void TRenameWaypointModel::SetSelectedEntry(const TRenameWaypoint* Entry) {
  // Repeating the current entry does nothing. Otherwise both the old and the new entry are
  // refreshed, so that every row of each re-reads its background.
  if (Entry == FSelected) return;
  const TRenameWaypoint* Old = FSelected;
  FSelected = Entry;
  if (Old) EntryChanged(Old);
  if (Entry) EntryChanged(Entry);
}

void TRenameWaypointModel::EntryChanged(const TRenameWaypoint* Entry) {
  // Walks every row, because one entry can have a row in each route that uses it: a waypoint in
  // three routes gets three ItemChanged calls.
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Entry == Entry) ItemChanged(static_cast<THandle>(I + 1), FRows[I].Group);
}

std::vector<TRenameWaypoint*> TRenameWaypointModel::EntriesInOrder() const {
  std::vector<TRenameWaypoint*> Result;
  const auto Take = [&](THandle Item) {
    TRenameWaypoint* E = FRows[Item - 1].Entry;
    // Only the first occurrence of an entry is kept, so a waypoint shared by routes appears at its
    // first row in shown order.
    if (std::find(Result.begin(), Result.end(), E) == Result.end()) Result.push_back(E);
  };
  for (int Row = 0; Row < rowCount(); ++Row) {
    const QModelIndex I = index(Row, 0);
    // Top-level rows are either groups, whose items are taken in the order GroupItems gives, or
    // ungrouped items.
    if (IsGroupRow(I)) {
      for (const THandle Item : GroupItems(Handle(I))) Take(Item);
    } else {
      Take(Handle(I));
    }
  }
  return Result;
}

QVariant TRenameWaypointModel::ItemData(THandle Item, int Column, int Role) const {
  const TRenameWaypoint* E = FRows[Item - 1].Entry;
  // Every column of every row of the highlighted entry gets the button colour, across all groups.
  if (Role == Qt::BackgroundRole && FSelected == E) return QApplication::palette().color(QPalette::Button);
  switch (Column) {
    case ColName: return Cell(E->InitialName, Role);
    case ColSubtext: return Cell(E->InitialComment, Role);
    case ColProximity: {
      const float P = E->Waypoint->GetProximity();
      // A proximity of 0 means none, so the cell shows "---"; other values are rounded to whole
      // metres, so 12.6 shows "13 m".
      return Cell(P != 0 ? QString::number(std::round(P), 'f', 0) + QStringLiteral(" m") : QString(), Role);
    }
    case ColUploadName: return Cell(GetWaypointItemName(E->Waypoint), Role);
    case ColUploadComment: return Cell(GetWaypointComment(E->Waypoint), Role);
    default: return {};
  }
}

QString TRenameWaypointModel::ItemSortText(THandle Item, int Column) const {
  const TRenameWaypoint* E = FRows[Item - 1].Entry;
  if (Column == ColProximity) {
    // By distance; waypoints without one after those with one.
    const float P = E->Waypoint->GetProximity();
    // Millimetres padded to 15 digits after a "0" prefix: 12.6 m gives "0000000000012600".
    // Waypoints without a proximity get "1" plus their name, so they sort after all the others and
    // among themselves by name.
    return P != 0 ? QStringLiteral("0%1").arg(static_cast<qint64>(std::llround(P * 1000)), 15, 10, QLatin1Char('0'))
                  : QStringLiteral("1") + E->InitialName;
  }
  // Sorts by the stored name rather than the displayed text, so empty names do not sort as "---".
  if (Column == ColName) return E->InitialName;
  return TGroupedTreeModel::ItemSortText(Item, Column);
}

// Equal sort texts in any column are ordered by the initial name.
QString TRenameWaypointModel::ItemTieSortText(THandle Item, int) const { return FRows[Item - 1].Entry->InitialName; }

Qt::ItemFlags TRenameWaypointModel::ItemFlags(THandle Item, int Column) const {
  Qt::ItemFlags F = TGroupedTreeModel::ItemFlags(Item, Column);
  // The upload name and upload comment columns are always editable, unlike in the route model.
  if (Column == ColUploadName || Column == ColUploadComment) F |= Qt::ItemIsEditable;
  return F;
}

QVariant TRenameWaypointModel::HeaderText(int Section) const {
  const TLanguageStrings* Texts[] = {&TextName, &TextSubtext, &TextProximity, &TextUploadName, &TextUploadComment};
  return Section >= 0 && Section < 5 ? LangStr(*Texts[Section]) : QVariant();
}
