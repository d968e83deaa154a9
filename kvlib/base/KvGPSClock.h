#pragma once
// The program's clock: now in UTC, taken from the GPS receiver while one gives its time (the
// system clock corrected by the last GPS time), else the system clock; and the UTC offset in
// minutes with which every time is shown, which may follow the system's time zone. Global, never
// released, UI thread.

#include <kvlib/base/KvTypes.h>

#include <cstdint>

class IGPSClock {
 public:
  // Now, UTC TDateTime.
  virtual TDateTime GetTime() const = 0;
  // True while GetTime follows a receiver's time.
  virtual bool HasGPSTime() const = 0;
  // A receiver's time of a fix received now (UTC); the clock follows it. Times before 2000 or
  // not finite are refused (false).
  virtual bool SetGPSTime(TDateTime UTC) = 0;
  // Back to the system clock (communication closed).
  virtual void ClearGPSTime() = 0;

  // The offset of displayed times from UTC, minutes, -720..840 (clamped: UTC+13 and +14 exist).
  virtual int32_t GetUTCOffset() const = 0;
  virtual void SetUTCOffset(int32_t Minutes) = 0;
  // The system time zone's offset now, as last read (RefreshSystemUTCOffset).
  virtual int32_t GetSystemUTCOffset() const = 0;
  // Following the system zone sets the UTC offset to the system's at once and at every refresh.
  virtual bool GetFollowSystemZone() const = 0;
  virtual void SetFollowSystemZone(bool Follow) = 0;
  // Reads the system time zone again (after a time or zone change).
  virtual void RefreshSystemUTCOffset() = 0;

 protected:
  ~IGPSClock() = default;
};

IGPSClock* NavMsgGetGPSClock();
