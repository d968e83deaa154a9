#pragma once
// "Export route": the folder and the columns of a saved route overview. Remembers the folder and,
// per column, whether it is exported. Opened by ExecuteRouteExportDialog. UI thread.

#include "RouteColumnList.h"

#include <vector>

class QLineEdit;
class QToolButton;

// "ExportFolder" of the route tool window's settings; the program's folder when none was chosen.
QString RouteExportFolder();

class TFormRouteExport : public TFormRouteColumns {
  Q_OBJECT
 public:
  explicit TFormRouteExport(const TFrameRoutes& Frame);

  QLineEdit* EditFolder() const { return FEditFolder; }
  QToolButton* ButtonFolder() const { return FButtonFolder; }
  // The checked columns; the flags and the folder written.
  std::vector<int> Apply() const;

  void done(int Result) override;  // OK only with an existing folder

 private:
  void ButtonFolderClick();

  QLineEdit* FEditFolder = nullptr;
  QToolButton* FButtonFolder = nullptr;
};

// True when closed with OK; Columns then holds the checked columns in list order.
bool ExecuteRouteExportDialog(const TFrameRoutes& Frame, std::vector<int>& Columns);
