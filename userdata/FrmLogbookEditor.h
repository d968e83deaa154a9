#pragma once
// The "Logbook properties" dialog. Not built yet: Execute says so and returns what a cancelled dialog returns.

#include <cstdint>

class INavLogbook;

class TFormLogbookEditor {
 public:
  // Speeds shown in the engine's unit SpeedUnit; the modal result (mrCancel when cancelled).
  static int Execute(INavLogbook* Logbook, int32_t SpeedUnit);
};
