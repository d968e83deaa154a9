#pragma once
// The route grid of the route tool window (and of the route information dialog). Not built yet:
// the frame says so in place of the grid, shows no route, and its methods change nothing. Owned
// by its parent; UI thread.

#include <core/KvFrameScaled.h>

class INavRoutePoint;
class QLabel;
class THarvex4NavEnv;
struct TNavChange;

class TFrameRoutes : public TFrameScaled {
  Q_OBJECT
 public:
  // Fills Parent; Viewer is the chart view the grid invalidates (borrowed, may be nullptr).
  TFrameRoutes(QWidget* Parent, bool RouteInfoMode, QWidget* Viewer, THarvex4NavEnv* Env);

  void RepaintList();
  void RepaintGrid();
  void NavEnvEvent(TNavChange& Change);
  void SelectRoutePoint(INavRoutePoint* Point);
  void FillList(INavRoutePoint* Point);
  void UpdateHeader();
  void Rebuild();
  void SetLanguageTexts();

  bool RouteInfoMode() const { return FRouteInfoMode; }

 private:
  QLabel* FNote = nullptr;
  bool FRouteInfoMode = false;
};
