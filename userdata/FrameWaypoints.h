#pragma once
// The waypoints tool window. The upper half shows the current waypoint (the one last picked on the
// chart or in the waypoint manager): its name, position and type, edited in place, with buttons to
// edit it in the properties dialog, delete it or find it on the chart; a read-only waypoint is
// shown but cannot be changed. The lower half prepares new waypoints: their group and type
// (remembered by GUID under "Desktop\FloatWindowWaypoints", falling back to the manager's
// defaults when they are gone), the prefix the engine names them from, and a button that makes
// one. Owned by its parent; UI thread.

#include <core/KvFrameScaled.h>

#include <kvlib/base/KvTypes.h>

#include <cstdint>
#include <functional>

class IWaypoint;
class IWaypointDatabase;
class IWaypointGroup;
class IWaypointGroupList;
class IWaypointList;
class IWaypointManager;
class IWaypointType;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TGeoEdit;
class THarvex4NavEnv;
struct TWaypointChange;

class TFrameWaypoints : public TFrameScaled {
  Q_OBJECT
 public:
  // Fills Panel. Env is borrowed and outlives the frame.
  TFrameWaypoints(QWidget* Panel, THarvex4NavEnv* Env);
  // Saves the group and the type of new waypoints.
  ~TFrameWaypoints() override;

  // The group for new waypoints: the remembered one, or the default group when it is gone.
  IWaypointGroup* GetNewGroup() const;
  // The type for new waypoints: the remembered one, or the default type when it is gone.
  IWaypointType* GetNewType() const;
  void SetLanguageTexts();
  // Waypoint (borrowed, may be nullptr) becomes the current waypoint.
  void SetCurrentWaypoint(IWaypoint* Waypoint);
  IWaypoint* CurrentWaypoint() const { return FCurrent; }
  // No current waypoint when it is Waypoint (about to be deleted elsewhere).
  void ClearCurrentIf(const IWaypoint* Waypoint);
  // The groups of the manager that are neither read-only nor "Ungrouped", by name, after
  // "Ungrouped"; the remembered group chosen, or "Ungrouped" when it is gone.
  void FillGroupCombo();
  // Shows the current waypoint's position again (it was moved on the chart).
  void RefreshPosition();
  // A remembered type that no longer exists gives way to the default type.
  void ValidateNewType();
  void ApplyPositionFormat();
  // The user database came (read after the start): the remembered group and type of new
  // waypoints, which may be its own, are looked for again.
  void UserDatabaseArrived();

  void ButtonNewAddClick();
  void ButtonCurrentDeleteClick();
  void ButtonCurrentEditClick();
  void ButtonCurrentTypeClick();
  void ButtonNewTypeClick();

  uint16_t ViewerMask = 0;                  // the main chart viewer's mask
  IWaypointGroupList* GroupList = nullptr;  // the environment's visible groups (borrowed)
  // The current waypoint's name, position or type changed, or a type was chosen.
  std::function<void()> OnChange;
  // "Search": the owner centres the chart on the waypoint.
  std::function<void(IWaypoint* Waypoint)> OnCentre;
  // A waypoint was added, deleted or edited, or a hidden group was made visible.
  std::function<void()> OnSelect;
  // The waypoint properties dialog: true on OK. Tests answer it here in place of the dialog.
  std::function<bool(IWaypointList* Waypoints)> EditWaypoints;

  QLineEdit* EditCurrentName() const { return FEditCurrentName; }
  TGeoEdit* EditLatitude() const { return FEditLatitude; }
  TGeoEdit* EditLongitude() const { return FEditLongitude; }
  QLabel* LabelCurrentTypeValue() const { return FLabelCurrentTypeValue; }
  QLabel* LabelNewTypeValue() const { return FLabelNewTypeValue; }
  QPushButton* ButtonCurrentType() const { return FButtonCurrentType; }
  QPushButton* ButtonCurrentEdit() const { return FButtonCurrentEdit; }
  QPushButton* ButtonCurrentDelete() const { return FButtonCurrentDelete; }
  QPushButton* ButtonCurrentSearch() const { return FButtonCurrentSearch; }
  QComboBox* ComboBoxNewGroup() const { return FComboBoxNewGroup; }
  QPushButton* ButtonNewType() const { return FButtonNewType; }
  QLineEdit* EditPrefix() const { return FEditPrefix; }
  QCheckBox* CheckBoxSpace() const { return FCheckBoxSpace; }
  QPushButton* ButtonNewAdd() const { return FButtonNewAdd; }

 private:
  static void WaypointChanged(void* Data, const TWaypointChange& Change);
  void LoadSettings();
  void RefreshCurrent();
  void RefreshTypes();
  void ComboBoxNewGroupSelect(int Index);
  void EditCurrentNameChange(const QString& Text);
  // Leaving the name empty: told, and the waypoint's name is back in the edit.
  void EditCurrentNameExit();
  // Latitude (true) or longitude of the edit given to the current waypoint.
  void EditPositionExit(bool Latitude);
  void ApplyPrefix();
  IWaypointType* FindType(const TGUID& Guid) const;
  // The type shown for Guid: the found one, or the default type with "Default type".
  void ShowType(const TGUID& Guid, QLabel* Label) const;

  THarvex4NavEnv* FEnv = nullptr;
  IWaypointManager* FManager = nullptr;
  IWaypoint* FCurrent = nullptr;
  IWaypointDatabase* FCurrentDatabase = nullptr;
  TGUID FNewGroup;
  TGUID FNewType;
  bool FRefreshing = false;

  QLabel* FLabelCurrent = nullptr;
  QLabel* FLabelCurrentName = nullptr;
  QLabel* FLabelCurrentLatitude = nullptr;
  QLabel* FLabelCurrentLongitude = nullptr;
  QLabel* FLabelCurrentType = nullptr;
  QLineEdit* FEditCurrentName = nullptr;
  TGeoEdit* FEditLatitude = nullptr;
  TGeoEdit* FEditLongitude = nullptr;
  QWidget* FPaintBoxCurrent = nullptr;
  QLabel* FLabelCurrentTypeValue = nullptr;
  QPushButton* FButtonCurrentType = nullptr;
  QPushButton* FButtonCurrentEdit = nullptr;
  QPushButton* FButtonCurrentDelete = nullptr;
  QPushButton* FButtonCurrentSearch = nullptr;
  QLabel* FLabelNew = nullptr;
  QLabel* FLabelNewGroup = nullptr;
  QLabel* FLabelNewType = nullptr;
  QLabel* FLabelPrefix = nullptr;
  QComboBox* FComboBoxNewGroup = nullptr;
  QWidget* FPaintBoxNew = nullptr;
  QLabel* FLabelNewTypeValue = nullptr;
  QPushButton* FButtonNewType = nullptr;
  QLineEdit* FEditPrefix = nullptr;
  QCheckBox* FCheckBoxSpace = nullptr;
  QPushButton* FButtonNewAdd = nullptr;
};
