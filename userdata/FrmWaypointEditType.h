#pragma once
// "Select waypoint type": the manager's default type on top, then the types of each waypoint
// database (the caller's first), with "Add..." to make a new type in the caller's database. OK is
// enabled only while a type is chosen, so a caller never receives "no type". Execute opens it
// modally. UI thread.

#include <core/KvForms.h>

class IWaypointDatabase;
class IWaypointType;
class QPushButton;
class TGroupedTreeView;
class TWaypointTypeTreeModel;

class TFormWaypointEditType : public TFormScaled {
  Q_OBJECT
 public:
  TFormWaypointEditType(IWaypointType* WaypointType, IWaypointDatabase* Database);
  // On OK WaypointType becomes the chosen type; on Cancel it stays. True on OK.
  static bool Execute(IWaypointType*& WaypointType, IWaypointDatabase* Database);

  IWaypointType* WaypointType() const { return FWaypointType; }
  void ButtonAddClick();

  TGroupedTreeView* ListView() const { return FList; }
  TWaypointTypeTreeModel* ListModel() const { return FModel; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ListViewChange();
  void Highlight(IWaypointType* Type);

  IWaypointDatabase* FDatabase;
  IWaypointType* FWaypointType;
  TWaypointTypeTreeModel* FModel = nullptr;
  TGroupedTreeView* FList = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonOk = nullptr;
};
