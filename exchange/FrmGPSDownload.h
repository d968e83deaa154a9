#pragma once
// The download of waypoints, routes and tracks from a GPS. Not built yet: Execute says so and returns what a cancelled
// dialog returns.

class THarvex4NavEnv;

class TFormGPSDownload {
 public:
  static void Execute(THarvex4NavEnv* Env);
};
