#pragma once
// The "Upload to GPS" dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

class THarvex4NavEnv;

class TFormGPSUpload {
 public:
  static void Execute(THarvex4NavEnv* Env);
};
