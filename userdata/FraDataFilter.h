#pragma once
// A check-box tree of waypoint groups per waypoint database: the user chooses which groups'
// waypoints another list shows. Mode 1 starts every group checked, also a group the source gets
// after the frame was made (an import's file is read later); mode 2 restores the checked set from
// a settings key and saves it there when the frame goes. UI thread.

#include <core/HandlerBoundary.h>
#include <kvlib/base/KvObject.h>

#include <QWidget>

#include <functional>

class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameDataFilter : public THandlerBoundary<QWidget> {
  Q_OBJECT
 public:
  // Database: list that one alone (nullptr: every database of Source). CurrentDatabase is shown
  // with DatabaseCaption (when not empty) and first.
  TFrameDataFilter(IWaypointManager* Source, IWaypointDatabase* Database, IWaypointDatabase* CurrentDatabase,
                   const QString& DatabaseCaption, int Mode, const QString& RegistryKey, bool KeepAll,
                   QWidget* Parent = nullptr);
  ~TFrameDataFilter() override;

  // Waypoints becomes the waypoints in the checked groups, each once.
  void GetCheckedGroups(IWaypointList* Waypoints) const;
  void SetGroupList(IWaypointDatabase* Database);
  void SetText(const QString& Caption);
  // The group the group edit dialog edits: its row unchecked and disabled.
  void SetEditGroup(IWaypointGroup* Group);
  void SetEditGroupName(const QString& Name);
  void Refill();

  const IWaypointGroupList* Checked() const { return FChecked.get(); }
  QTreeWidget* Tree() const { return FTree; }
  std::function<void()> OnChange;

 private:
  void BuildChecked();
  void CheckNewGroups();
  IWaypointManager* ListingManager() const;
  QTreeWidgetItem* AddDatabaseRow(IWaypointDatabase* Database);
  QTreeWidgetItem* AddGroupRow(QTreeWidgetItem* Parent, IWaypointGroup* Group);
  void UpdateTexts();
  static void DeriveCheckState(QTreeWidgetItem* DatabaseRow);
  void ItemChanged(QTreeWidgetItem* Item);
  void Save();

  IWaypointManager* FSource;
  IWaypointDatabase* FDatabase;
  IWaypointDatabase* FCurrentDatabase;
  QString FDatabaseCaption;
  int FMode;
  QString FRegistryKey;
  bool FKeepAll;
  TKvPtr<IWaypointGroupList> FChecked;
  // Every group listed so far: one listed for the first time starts checked, one the user has
  // unchecked stays so over refills. A group that goes leaves the list by itself.
  TKvPtr<IWaypointGroupList> FOffered;
  IWaypointGroup* FEditGroup = nullptr;
  QString FEditGroupName;
  QTreeWidget* FTree = nullptr;
  bool FFilling = false;
  // The row under the last mouse press and its state then: a click that left it unchanged was on
  // the text, not on the box.
  QTreeWidgetItem* FPressedRow = nullptr;
  Qt::CheckState FPressedState = Qt::Unchecked;
};
