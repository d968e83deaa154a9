#pragma once
// The "Export" wizard. Not built yet: Execute says so and returns what a cancelled dialog returns.

class THarvex4NavEnv;

class TFormExport {
 public:
  static void Execute(THarvex4NavEnv* Env);
};
