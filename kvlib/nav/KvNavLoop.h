#pragma once
// The navigation loop: three handlers called at their own intervals (fast, slow, changes) on the
// UI thread by Qt timers, one at a time, never re-entered. Created stopped; SetActive starts it.
// Intervals are seconds. The loop never owns the handlers' data.

#include <kvlib/base/KvNavTick.h>
#include <kvlib/base/KvObject.h>

#include <cstdint>

using TNavLoopHandler = void (*)(void* Data, const TNavTick& Tick);

class INavLoop : public IKvObject {
 public:
  virtual void SetActive(bool Active) = 0;
  virtual bool IsActive() const = 0;
  // Each interval is clamped to 0.01 .. 3600 s; a running handler keeps its phase no longer
  // than one old interval.
  virtual void SetIntervals(double Fast, double Slow, double Changes) = 0;
  virtual double GetFastInterval() const = 0;
  virtual double GetMediumInterval() const = 0;
  // The interval of the third (changes) handler: the one the caller set as "slow".
  virtual double GetSlowInterval() const = 0;
};

// A handler may be null (never called). Needs a running Qt event loop to fire.
INavLoop* NavLoopCreate(double FastInterval, TNavLoopHandler Fast, void* FastData, double SlowInterval,
                        TNavLoopHandler Slow, void* SlowData, double ChangesInterval, TNavLoopHandler Changes,
                        void* ChangesData);
