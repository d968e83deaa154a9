#pragma once
// The clock the boat tests drive a boat with, as the program's timer does: its own seconds from 0
// and UTC from T0, one update per tick, and readings handed to the boat as the devices would.

#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/nav/KvNavBoat.h>

inline constexpr double SecondsPerDay = 86400.0;
// 2024-06-01 12:00 UTC.
inline constexpr TDateTime T0 = 45444.5;

// A base of a fixture that holds its boat in FBoat: it borrows the holder, not the boat, so the
// fixture may make the boat after construction.
class TBoatClock {
 protected:
  explicit TBoatClock(const TKvPtr<INavBoat>& Boat) : FTickedBoat(Boat) {}

  void Feed(const TNavMsgReading& Reading) { FTickedBoat->GetDataListener()->NavMsgDataReceived(Reading); }
  // One tick Seconds after the last; returns its change flags.
  uint32_t Tick(double Seconds, double TimeOffset = 0) {
    FClock += Seconds;
    FTime += Seconds / SecondsPerDay;
    uint32_t Changes = 0;
    FTickedBoat->Update({FClock, FTime, ++FCount}, TimeOffset, Changes);
    return Changes;
  }

  double FClock = 0;
  TDateTime FTime = T0;
  uint32_t FCount = 0;

 private:
  const TKvPtr<INavBoat>& FTickedBoat;
};
