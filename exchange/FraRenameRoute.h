#pragma once
// The routes of an upload with their names and upload numbers, editable (F2, F3) within the
// device's rules. Every edit changes the copy in the upload database at once. The rename list is
// borrowed and outlives the frame. UI thread.

#include "UploadRenameLists.h"

#include <core/KvFrameScaled.h>

class TGroupedTreeView;
class TRenameRouteModel;

class TFrameRenameRoute final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameRenameRoute(TRenameRouteList* List, QWidget* Parent = nullptr);

  void SetCaps(const TRouteCaps& Caps) { FCaps = Caps; }
  void SetNameColumn(bool Show);
  void SetNumberColumn(bool Show);
  void Fill();
  // -1 when the route is not listed.
  int32_t GetRouteNumber(const IWaypointRoute* Route) const;

  // Edits of column 1 (name, EditMode 1) and 2 (number, EditMode 2): false (and a message) when
  // the text is refused.
  bool NewText(const QModelIndex& Index, const QString& Text);

  TGroupedTreeView* ListView() const { return FListView; }
  TRenameRouteModel* Model() const { return FModel; }
  bool NamesEditable() const { return FNamesEditable; }
  bool NumbersEditable() const { return FNumbersEditable; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TRenameRouteList* FList;
  TRouteCaps FCaps;
  bool FNamesEditable = false;
  bool FNumbersEditable = false;
  TGroupedTreeView* FListView = nullptr;
  TRenameRouteModel* FModel = nullptr;
};
