#include "KvGPSClock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr double SecondsPerDay = 86400;
// 2000-01-01 as TDateTime: older times from a receiver are a week-number rollover or garbage.
constexpr TDateTime Year2000 = 36526;

int32_t ReadSystemOffset() { return QDateTime::currentDateTime().offsetFromUtc() / 60; }

class TGPSClock final : public IGPSClock {
 public:
  TDateTime GetTime() const override { return KvNowUTC() + (FHasGPSTime ? FOffset : 0); }
  bool HasGPSTime() const override { return FHasGPSTime; }

  bool SetGPSTime(TDateTime UTC) override {
    if (!std::isfinite(UTC) || UTC < Year2000) return false;
    const double Offset = UTC - KvNowUTC();
    // A fix's time is always a little old when it arrives: within a second of the offset in use,
    // keep the larger (less delayed) one; a bigger step is a new clock and taken as it is.
    if (!FHasGPSTime || std::fabs(Offset - FOffset) * SecondsPerDay > 1.0)
      FOffset = Offset;
    else
      FOffset = std::max(FOffset, Offset);
    FHasGPSTime = true;
    return true;
  }
  void ClearGPSTime() override {
    FHasGPSTime = false;
    FOffset = 0;
  }

  int32_t GetUTCOffset() const override { return FUTCOffset; }
  void SetUTCOffset(int32_t Minutes) override { FUTCOffset = std::clamp(Minutes, -720, 840); }
  int32_t GetSystemUTCOffset() const override { return FSystemOffset; }
  bool GetFollowSystemZone() const override { return FFollow; }
  void SetFollowSystemZone(bool Follow) override {
    FFollow = Follow;
    if (FFollow) SetUTCOffset(FSystemOffset);
  }
  void RefreshSystemUTCOffset() override {
    FSystemOffset = ReadSystemOffset();
    if (FFollow) SetUTCOffset(FSystemOffset);
  }

 private:
  bool FHasGPSTime = false;
  double FOffset = 0;  // days to add to the system clock
  int32_t FSystemOffset = ReadSystemOffset();
  int32_t FUTCOffset = FSystemOffset;
  bool FFollow = true;
};

}  // namespace

IGPSClock* NavMsgGetGPSClock() {
  static TGPSClock Clock;
  return &Clock;
}
