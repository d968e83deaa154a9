#pragma once
// The waypoints of an upload, grouped by the routes that use them, with their upload names and
// comments, editable (F2 name, F3 comment) within the device's rules, and the name generator.
// Every edit changes the copy in the upload database at once. Both rename lists are borrowed and
// outlive the frame. UI thread.

#include "UploadRenameLists.h"

#include <core/KvFrameScaled.h>

class TGroupedTreeView;
class TRenameWaypointModel;

class TFrameRenameWaypoint final : public TFrameScaled {
  Q_OBJECT
 public:
  TFrameRenameWaypoint(TRenameWaypointList* WaypointList, TRenameRouteList* RouteList, QWidget* Parent = nullptr);

  void SetCaps(const TWaypointCaps& Caps) { FCaps = Caps; }
  void SetProximityColumn(bool Show);
  void SetCommentColumns(bool Show);
  bool ShowProximity() const { return FShowProximity; }
  void BuildTree();
  // Names Prefix + Start, Start + 1 ... in the order shown, the numbers of equal width; the prefix
  // is cut to leave room for the number where the device limits the length.
  void GenerateNames(const QString& Prefix, int Start);
  // Edits of column 3 (name) and 4 (comment): false (and a message) when the name is refused.
  bool NewText(const QModelIndex& Index, const QString& Text);

  TGroupedTreeView* ListView() const { return FListView; }
  TRenameWaypointModel* Model() const { return FModel; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ListViewChange();

  TRenameWaypointList* FWaypoints;
  TRenameRouteList* FRoutes;
  TWaypointCaps FCaps;
  bool FShowProximity = false;
  bool FShowComments = false;
  TGroupedTreeView* FListView = nullptr;
  TRenameWaypointModel* FModel = nullptr;
};
