#pragma once
// The "Waypoint group manager": every waypoint group of every database under its database (the
// user database first, "Ungrouped" on top), with a box that puts the group in or out of the
// caller's list of visible groups at once; adds groups to the user database (named in place),
// renames, edits and deletes them. Read-only groups and "Ungrouped" are never renamed or
// deleted. Execute opens it modally. UI thread.

#include <core/KvForms.h>

class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TListViewPopup;

class TFormWaypointGroupManager : public TFormScaled {
  Q_OBJECT
 public:
  enum : int { ColumnVisible, ColumnName, ColumnCount, ColumnStatus };

  // Database: the user database; Visible: the visible groups, changed in place.
  TFormWaypointGroupManager(IWaypointDatabase* Database, IWaypointGroupList* Visible);
  static void Execute(IWaypointDatabase* Database, IWaypointGroupList* Visible);

  void ButtonAddClick();
  void ButtonEditClick();
  void ButtonDeleteClick();
  // The row of a group; nullptr when absent.
  QTreeWidgetItem* RowOf(const IWaypointGroup* Group) const;
  static IWaypointGroup* GroupOf(const QTreeWidgetItem* Row);

  QTreeWidget* ListView() const { return FList; }
  TListViewPopup* Popup() const { return FPopup; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonEdit() const { return FButtonEdit; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FillList();
  // G's row under D's row (nullptr: at the top level); G nullptr adds D's placeholder.
  QTreeWidgetItem* AddRow(IWaypointDatabase* D, IWaypointGroup* G);
  QTreeWidgetItem* DatabaseRow(IWaypointDatabase* D);
  void ItemChanged(QTreeWidgetItem* Row, int Column);
  // Rows that cannot take part leave the selection; the buttons follow what stays.
  void ListViewChange();
  void UpdateButtons();
  void UpdateCounts();
  void Sort();

  IWaypointDatabase* FDatabase;
  IWaypointGroupList* FVisible;
  QTreeWidget* FList = nullptr;
  TListViewPopup* FPopup = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonEdit = nullptr;
  QPushButton* FButtonDelete = nullptr;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  bool FFilling = false;
};
