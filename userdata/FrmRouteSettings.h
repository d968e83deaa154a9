#pragma once
// "Route settings": the direction a route is followed in and the data sources of its passage plan
// (WIND, STREAM, tide height). Opened modally by EditRouteSettings from the route grid. UI thread.

#include <core/KvForms.h>

#include <cstdint>

class INavRoute;
class INavRouter;
class QButtonGroup;
class QRadioButton;
class THarvex4NavEnv;

class TFormRouteSettings : public TFormScaled {
  Q_OBJECT
 public:
  TFormRouteSettings(THarvex4NavEnv* Env, INavRoute* Route);
  // Direction through the environment, the sources on the route.
  void Apply();

  QRadioButton* DirectionNormal() const { return FNormal; }
  QRadioButton* DirectionReversed() const { return FReversed; }
  // Group 0 WIND, 1 STREAM, 2 tide; the button of a source value.
  QRadioButton* SourceButton(int Group, int Value) const;

 private:
  THarvex4NavEnv* FEnv;
  INavRoute* FRoute;
  QRadioButton* FNormal = nullptr;
  QRadioButton* FReversed = nullptr;
  QButtonGroup* FGroups[3] = {};
};

// Shows the dialog for the router's route; true when closed with OK (the settings then applied).
bool EditRouteSettings(THarvex4NavEnv* Env, INavRouter* Router);
