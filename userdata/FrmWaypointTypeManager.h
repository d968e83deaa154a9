#pragma once
// The "Waypoint type manager": the types of every waypoint database with their icons, grouped by
// database (the user database first); adds types to the user database and edits or deletes the
// selected ones that are not read-only. Execute opens it modally. UI thread.

#include <core/KvForms.h>

class IWaypointDatabase;
class QPushButton;
class TGroupedTreeView;
class TWaypointTypeTreeModel;

class TFormWaypointTypeManager : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormWaypointTypeManager(IWaypointDatabase* UserDatabase);
  static void Execute(IWaypointDatabase* UserDatabase);

  void ButtonAddClick();
  void ButtonEditClick();
  void ButtonDeleteClick();

  TGroupedTreeView* ListView() const { return FList; }
  TWaypointTypeTreeModel* ListModel() const { return FModel; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonEdit() const { return FButtonEdit; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FillList();
  // Read-only types leave the selection; the buttons follow what stays.
  void ListViewChange();
  void UpdateButtons();

  IWaypointDatabase* FUserDatabase;
  TWaypointTypeTreeModel* FModel = nullptr;
  TGroupedTreeView* FList = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonEdit = nullptr;
  QPushButton* FButtonDelete = nullptr;
};
