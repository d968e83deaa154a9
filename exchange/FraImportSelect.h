#pragma once
// The import wizard's last page of a text import: every point record in a list with a check box,
// grouped by text file (waypoints) or by route (routes); unchecked records are left out of the
// import. Finish is allowed when some waypoint is checked, or when at least one route keeps two
// checked points (asking when some routes would be left out). The records are the wizard's. UI
// thread.

#include "TxtFormatLine.h"

#include <core/KvFrameScaled.h>

#include <vector>

class QLabel;
class TGroupedTreeView;
class TImage;
class THarvex4NavEnv;
class TImportSelectModel;
class TListViewPopup;

class TFrameImportSelect final : public TFrameScaled {
  Q_OBJECT
 public:
  // Env (may be nullptr) gives the position format.
  explicit TFrameImportSelect(THarvex4NavEnv* Env, QWidget* Parent = nullptr);
  ~TFrameImportSelect() override;

  // 4 waypoints, 5 routes.
  void SetKind(int Kind);
  // Lists Records (which must outlive the page's use of them); unchecking writes Selected.
  void SetRecords(std::vector<TPointData>& Records);
  // Asked when the user presses Finish: false, after telling why, when nothing can be imported or
  // the user does not want to go on without the routes that cannot be.
  bool Validate();

  TGroupedTreeView* ListView() const { return FListView; }
  TImportSelectModel* Model() const { return FModel; }
  TListViewPopup* Popup() const { return FPopup; }

 private:
  void ApplyCaptions();

  THarvex4NavEnv* FEnv;
  int FKind = 4;
  TImportSelectModel* FModel = nullptr;
  TImage* FImageInformation = nullptr;
  QLabel* FLabelInformation = nullptr;
  TGroupedTreeView* FListView = nullptr;
  TListViewPopup* FPopup = nullptr;
};
