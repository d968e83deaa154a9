#pragma once
// What the navigation loop gives each of its handlers, among them the device manager's Update
// (so the devices need not know the loop). Time is seconds on a monotonic clock that starts with
// the loop (never jumps with the system clock): timeouts are measured on it. UTC is the program's
// clock at the call (the GPS time while a receiver gives it, IGPSClock), Count the number of calls
// of this handler so far (1 for the first).

#include "KvTypes.h"

#include <cstdint>

struct TNavTick {
  double Time = 0;
  TDateTime UTC = 0;
  uint32_t Count = 0;
};
