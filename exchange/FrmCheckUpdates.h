#pragma once
// The "Check for updates" dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

class TFormCheckUpdates {
 public:
  // True only when a downloaded update was opened and the program is to close.
  static bool Execute();
};
