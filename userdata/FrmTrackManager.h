#pragma once
// The "Tracks" dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

class INavTrack;
class THarvex4NavEnv;

class TFormTrackManager {
 public:
  // Track: the chosen track among the shown ones, or nullptr (always, while not built: the
  // shown tracks stay as they are).
  static void Execute(THarvex4NavEnv* Env, INavTrack*& Track);
};
