#pragma once
// The popup menu of the program's check-box lists: select all or none, and check or uncheck the
// selected rows, worded as making rows visible or (ImportMode) as importing them. It belongs to
// its list view and opens on the view's context-menu request. UI thread only.

#include <QObject>

class QAbstractItemView;
class QAction;
class QMenu;
class QPoint;

class TListViewPopup : public QObject {
  Q_OBJECT
 public:
  TListViewPopup(QAbstractItemView* Tree, bool ImportMode);

  bool ImportMode() const { return FImportMode; }
  bool ShowSelectItems() const { return !FImportMode; }
  QMenu* Menu() const { return FMenu; }
  QAction* ActionSelectAll() const { return FSelectAll; }
  QAction* ActionSelectNone() const { return FSelectNone; }
  // "Make selection visible" / "Import everything".
  QAction* ActionCheck() const { return FCheck; }
  // "Make all invisible" / "Import nothing".
  QAction* ActionUncheck() const { return FUncheck; }

  // Visibility and enablement of the items for the tree as it is now (before the menu shows).
  void MenuPopup();
  void SetLanguageTexts();

 private:
  void ShowAt(const QPoint& Pos);
  void SelectAllClick();
  void SelectNoneClick();
  void SetChecks(bool Checked);

  QAbstractItemView* FTree;
  bool FImportMode;
  QMenu* FMenu;
  QAction* FSelectAll;
  QAction* FSelectNone;
  QAction* FCheck;
  QAction* FUncheck;
};
