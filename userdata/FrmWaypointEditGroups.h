#pragma once
// "Place waypoints in group(s)": every group of every waypoint database with a three-state box
// telling whether none, some or all of the selected waypoints are in it. OK writes the boxes the
// user set to checked or unchecked; a box left mixed changes nothing. UI thread.

#include <core/KvForms.h>

class IWaypointDatabase;
class IWaypointList;
class QLabel;
class QPushButton;
class QTreeWidget;

class TFormWaypointEditGroups : public TFormScaled {
  Q_OBJECT
 public:
  TFormWaypointEditGroups(IWaypointList* Waypoints, IWaypointDatabase* Database);
  void Fill();
  void ButtonAddClick();
  void done(int Result) override;

  QTreeWidget* ListView() const { return FList; }
  QPushButton* ButtonAdd() const { return FButtonAdd; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 private:
  // Memberships as the boxes say; raises the first engine error (those written before stay).
  // False when the user cancelled the progress (the groups written before keep their members).
  bool WriteBack();

  IWaypointList* FWaypoints;
  IWaypointDatabase* FDatabase;
  QTreeWidget* FList = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FButtonOk = nullptr;
};

// True when it closed with OK: the memberships have then been written.
bool EditWaypointGroups(IWaypointList* Waypoints, IWaypointDatabase* Database);
