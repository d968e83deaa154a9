#pragma once
// The import wizard. Not built yet: Execute says so and returns what a cancelled dialog returns.

class THarvex4NavEnv;

class TFormImport {
 public:
  static void Execute(THarvex4NavEnv* Env);
};
