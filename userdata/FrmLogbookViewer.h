#pragma once
// The "Logbook viewer". Not built yet: Execute says so and returns what a cancelled dialog returns.

class INavLogbook;
class THarvex4NavEnv;

class TFormLogbookViewer {
 public:
  static void Execute(INavLogbook* Logbook, THarvex4NavEnv* Env);
};
