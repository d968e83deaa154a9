#pragma once
// The "Route information" dialog of a planned route. Not built yet: Execute says so and returns what a cancelled dialog
// returns.

class INavRoute;
class THarvex4NavEnv;

class TFormRouteInfo {
 public:
  // Route may be nullptr (the dialog then shows no route).
  static void Execute(INavRoute* Route, THarvex4NavEnv* Env);
};
