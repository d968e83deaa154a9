#pragma once
// The waypoints tool window. Not built yet: the frame says so in place of its controls. What the
// main window and the chart view take from it works: the group and the type for new waypoints
// (the ones remembered under "Desktop\FloatWindowWaypoints", or the waypoint manager's defaults)
// and the current waypoint. Owned by its parent; UI thread.

#include <core/KvFrameScaled.h>

#include <kvlib/base/KvTypes.h>

#include <cstdint>
#include <functional>

class IWaypoint;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointType;
class QLabel;
class THarvex4NavEnv;

class TFrameWaypoints : public TFrameScaled {
  Q_OBJECT
 public:
  // Fills Panel. Env is borrowed and outlives the frame.
  TFrameWaypoints(QWidget* Panel, THarvex4NavEnv* Env);

  // The group for new waypoints: the remembered one, or the default group when it is gone.
  IWaypointGroup* GetNewGroup() const;
  // The type for new waypoints: the remembered one, or the default type when it is gone.
  IWaypointType* GetNewType() const;
  void SetLanguageTexts();
  // Waypoint (borrowed, may be nullptr) becomes the current waypoint.
  void SetCurrentWaypoint(IWaypoint* Waypoint);
  IWaypoint* CurrentWaypoint() const { return FCurrent; }
  // Called before Waypoint is deleted: the current waypoint must not outlive it.
  void ClearCurrentIf(const IWaypoint* Waypoint) {
    if (Waypoint && CurrentWaypoint() == Waypoint) SetCurrentWaypoint(nullptr);
  }
  void FillGroupCombo() {}
  void RefreshPosition() {}
  // A remembered type that no longer exists gives way to the default type.
  void ValidateNewType();
  void ApplyPositionFormat() {}

  uint16_t ViewerMask = 0;
  IWaypointGroupList* GroupList = nullptr;  // the environment's visible groups (borrowed)
  std::function<void()> OnChange;
  std::function<void(IWaypoint* Waypoint)> OnCentre;
  std::function<void()> OnSelect;

 private:
  THarvex4NavEnv* FEnv = nullptr;
  QLabel* FNote = nullptr;
  IWaypoint* FCurrent = nullptr;
  TGUID FNewGroup;
  TGUID FNewType;
};
