#pragma once
// The "Logbook manager". Not built yet: Execute says so and returns what a cancelled dialog returns.

#include <QString>

class INavLogbook;
class THarvex4NavEnv;

class TFormLogbookManager {
 public:
  // FileName: the focused logbook's file on OK, otherwise "".
  static void Execute(THarvex4NavEnv* Env, INavLogbook* ActiveLogbook, QString& FileName);
};
