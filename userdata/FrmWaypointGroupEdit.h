#pragma once
// "Group properties": the name of one waypoint group and which waypoints it holds, chosen with a
// group filter (left) and an item picker (right). OK writes the name and the differences in
// membership while the dialog is still open: an engine error keeps it open with the group as it
// was before OK. Execute opens it modally. UI thread.

#include <core/KvForms.h>

#include <vector>

class IWaypoint;
class IWaypointDatabase;
class IWaypointGroup;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TFrameDataFilter;
class TFrameDataSelectItems;

class TFormWaypointGroupEdit : public TFormScaled {
  Q_OBJECT
 public:
  // Database: the user database (its waypoints are listed under "User database", first).
  TFormWaypointGroupEdit(IWaypointDatabase* Database, IWaypointGroup* Group);
  // True when it closed with OK: name and contents have then been written.
  static bool Execute(IWaypointDatabase* Database, IWaypointGroup* Group);

  void done(int Result) override;

  QLineEdit* EditName() const { return FEditName; }
  TFrameDataFilter* Filter() const { return FFilter; }
  TFrameDataSelectItems* Picker() const { return FPicker; }
  QWidget* PanelFilter() const { return FPanelFilter; }
  QToolButton* ButtonCollapse() const { return FButtonCollapse; }
  QPushButton* ButtonOk() const { return FButtonOk; }

 private:
  void AddPickerItem(int Side, IWaypoint* Waypoint);
  void FillSelected();
  void FillAvailable();
  // Writes the name and the membership; false when the user cancelled the progress (the group is
  // then as it was). Raises the first engine error after putting the group back as it was.
  bool Apply();

  IWaypointDatabase* FDatabase;
  IWaypointGroup* FGroup;
  TFrameDataFilter* FFilter = nullptr;
  TFrameDataSelectItems* FPicker = nullptr;
  QLineEdit* FEditName = nullptr;
  QWidget* FPanelFilter = nullptr;
  QToolButton* FButtonCollapse = nullptr;
  QPushButton* FButtonOk = nullptr;
};

// The entry the group manager calls: TFormWaypointGroupEdit::Execute.
bool ShowWaypointGroupEdit(IWaypointDatabase* Database, IWaypointGroup* Group);
