#pragma once
// The "Route Manager": the stored routes of every waypoint database, grouped per database, with
// the check boxes that choose which routes the charts show. Renames, deletes, starts and stops
// routes and opens a route's overview; editing, finding and starting a route are left to the main
// window through the result. Opened modally by Execute. UI thread.

#include <core/KvForms.h>

#include <cstdint>

class IWaypointRoute;
class QPushButton;
class TGroupedTreeView;
class THarvex4NavEnv;
class TListViewPopup;
class TRouteManagerModel;

struct TRouteManagerResult {
  uint8_t Action = 0;               // 0 nothing, 1 edit, 2 centre, 3 start
  IWaypointRoute* Route = nullptr;  // the chosen stored route
};

class TFormRouteManager : public TFormScaled {
  Q_OBJECT
 public:
  explicit TFormRouteManager(THarvex4NavEnv* Env, QWidget* Parent = nullptr);
  ~TFormRouteManager() override;

  // Afterwards, whatever the dialog's result, the environment's visible routes are the checked ones.
  static void Execute(THarvex4NavEnv* Env, TRouteManagerResult& Result);

  // The checked routes become the environment's visible routes.
  void ApplyVisibility();
  const TRouteManagerResult& Result() const { return FResult; }
  TRouteManagerModel* Model() const { return FModel; }
  TGroupedTreeView* Tree() const { return FTree; }
  TListViewPopup* Popup() const { return FPopup; }
  QPushButton* ButtonOverview() const { return FButtonOverview; }
  QPushButton* ButtonStart() const { return FButtonStart; }
  QPushButton* ButtonFind() const { return FButtonFind; }
  QPushButton* ButtonEdit() const { return FButtonEdit; }
  QPushButton* ButtonDelete() const { return FButtonDelete; }
  QPushButton* ButtonClose() const { return FButtonClose; }

  void FillList();
  void UpdateButtons();
  void ButtonEditClick();
  void ButtonFindClick();
  void ButtonStartClick();
  void ButtonOverviewClick();
  void ButtonDeleteClick();
  void HeaderClick(int Column);

 private:
  IWaypointRoute* FocusedRoute() const;
  // Checks the focused route, reports it with Action and closes with OK.
  void Choose(uint8_t Action);
  bool CheckAllowed(IWaypointRoute* Route, bool Checked);
  void HideSelectedRoutes();
  void SetLanguageTexts();

  THarvex4NavEnv* FEnv;
  IWaypointRoute* FActiveRoute = nullptr;
  IWaypointRoute* FEditedRoute = nullptr;
  TRouteManagerResult FResult;
  TRouteManagerModel* FModel = nullptr;
  TGroupedTreeView* FTree = nullptr;
  TListViewPopup* FPopup = nullptr;
  QPushButton *FButtonOverview, *FButtonStart, *FButtonFind, *FButtonEdit, *FButtonDelete, *FButtonHelp,
      *FButtonClose;
};
