#pragma once
// The lists of the rename frames: the routes of an upload with their upload names and numbers,
// and the waypoints of an upload grouped by the routes that use them (a waypoint once per use;
// those of no route under a group of their own) with their upload names and comments. They read
// the rename lists and the items of the upload database, which outlive them; a cell shows what
// the item holds now. UI thread.

#include "UploadRenameLists.h"

#include <core/GroupedTreeModel.h>

#include <vector>

class TRenameRouteModel final : public TGroupedTreeModel {
  Q_OBJECT
 public:
  enum TColumn { ColName = 0, ColUploadName = 1, ColUploadNumber = 2 };
  TRenameRouteModel(TRenameRouteList* List, QObject* Parent);

  // One row per entry of the list.
  void Fill();
  void SetEditable(bool Names, bool Numbers);
  TRenameRoute* Entry(const QModelIndex& Index) const;
  void EntryChanged(const TRenameRoute* Entry);

 protected:
  QVariant ItemData(THandle Item, int Column, int Role) const override;
  QString ItemSortText(THandle Item, int Column) const override;
  Qt::ItemFlags ItemFlags(THandle Item, int Column) const override;
  QVariant HeaderText(int Section) const override;

 private:
  TRenameRouteList* FList;
  bool FNamesEditable = false;
  bool FNumbersEditable = false;
};

class TRenameWaypointModel final : public TGroupedTreeModel {
  Q_OBJECT
 public:
  enum TColumn { ColName = 0, ColSubtext = 1, ColProximity = 2, ColUploadName = 3, ColUploadComment = 4 };
  TRenameWaypointModel(TRenameWaypointList* Waypoints, TRenameRouteList* Routes, QObject* Parent);

  // Grouped when routes are listed, else one row per waypoint.
  void Build();
  bool Grouped() const { return FGrouped; }
  // nullptr on group rows.
  TRenameWaypoint* Entry(const QModelIndex& Index) const;
  // Rows of the waypoint that is selected elsewhere get another background.
  void SetSelectedEntry(const TRenameWaypoint* Entry);
  void EntryChanged(const TRenameWaypoint* Entry);
  // The distinct entries in shown order (group by group), each at its first row.
  std::vector<TRenameWaypoint*> EntriesInOrder() const;

 protected:
  QVariant ItemData(THandle Item, int Column, int Role) const override;
  QString ItemSortText(THandle Item, int Column) const override;
  QString ItemTieSortText(THandle Item, int Column) const override;
  Qt::ItemFlags ItemFlags(THandle Item, int Column) const override;
  QVariant HeaderText(int Section) const override;

 private:
  struct TRow {
    TRenameWaypoint* Entry;
    THandle Group;
  };
  static constexpr THandle RemainingGroup = 1;
  TRenameWaypointList* FWaypoints;
  TRenameRouteList* FRoutes;
  std::vector<TRow> FRows;  // handle = index + 1
  bool FGrouped = false;
  const TRenameWaypoint* FSelected = nullptr;
};
