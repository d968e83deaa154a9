#pragma once
// The "Waypoint Manager": the waypoints of the groups checked in a group filter, under their
// databases; edits, deletes and regroups the highlighted ones (read-only waypoints are skipped and
// the user is told), or picks one to find on the chart or to navigate to. Execute opens it
// modally. UI thread.

#include <core/KvForms.h>

#include <cstdint>
#include <functional>
#include <vector>

class IWaypoint;
class IWaypointDatabase;
class IWaypointManager;
class QPushButton;
class QToolButton;
class QWidget;
class TFrameDataFilter;
class TGroupedTreeView;
class THarvex4NavEnv;
class TListViewPopup;
class TWaypointManagerModel;

class TFormWaypointManager : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormWaypointManager(THarvex4NavEnv* Env);
  ~TFormWaypointManager() override;

  // OnChanged is called after waypoints were deleted. Waypoint: the chosen waypoint or nullptr;
  // Action: 0 nothing, 1 find, 2 navigate to.
  static void Execute(THarvex4NavEnv* Env, IWaypoint*& Waypoint, const std::function<void()>& OnChanged,
                      uint8_t& Action);

  void FillList();
  void ButtonEditClick();
  void ButtonDeleteClick();
  // Deletes the waypoints that are not read-only, each database's in one step under a progress
  // window with Cancel (a cancelled database keeps all of its waypoints); the read-only ones are
  // counted. False when the user cancelled.
  bool DeleteWaypoints(const std::vector<IWaypoint*>& Waypoints, int& ReadOnly);
  void ButtonGroupClick();
  // Action 1 find, 2 navigate to: the focused waypoint becomes the result and the dialog closes.
  void Choose(uint8_t Action);

  IWaypoint* ResultWaypoint() const { return FResultWaypoint; }
  uint8_t ResultAction() const { return FResultAction; }
  std::function<void()> OnChanged;

  TGroupedTreeView* ListView() const { return FList; }
  TWaypointManagerModel* ListModel() const { return FModel; }
  TFrameDataFilter* Filter() const { return FFilter; }
  QWidget* PanelFilter() const { return FPanelFilter; }
  QToolButton* ButtonCollapse() const { return FButtonCollapse; }
  QPushButton* ButtonGroup() const { return FButtonGroup; }
  QPushButton* ButtonFind() const { return FButtonFind; }
  QPushButton* ButtonNavigateTo() const { return FButtonNavigateTo; }
  QPushButton* ButtonEdit() const { return FButtonEdit; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Database rows leave the selection; the buttons follow what stays.
  void ListViewChange();
  void UpdateButtons();
  std::vector<IWaypoint*> Highlighted() const;

  THarvex4NavEnv* FEnv;
  IWaypointDatabase* FDatabase;
  IWaypointManager* FManager;
  IWaypoint* FResultWaypoint = nullptr;
  uint8_t FResultAction = 0;
  TFrameDataFilter* FFilter = nullptr;
  QWidget* FPanelFilter = nullptr;
  QToolButton* FButtonCollapse = nullptr;
  TWaypointManagerModel* FModel = nullptr;
  TGroupedTreeView* FList = nullptr;
  TListViewPopup* FPopup = nullptr;
  QPushButton* FButtonGroup = nullptr;
  QPushButton* FButtonFind = nullptr;
  QPushButton* FButtonNavigateTo = nullptr;
  QPushButton* FButtonEdit = nullptr;
  QPushButton* FButtonDelete = nullptr;
};
