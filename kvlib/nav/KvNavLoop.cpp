#include "KvNavLoop.h"

#include <kvlib/base/KvExceptionHandler.h>
#include <kvlib/base/KvGPSClock.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <typeindex>
#include <vector>

namespace {

int ToMilliseconds(double Seconds) {
  if (!std::isfinite(Seconds)) Seconds = 1;
  return static_cast<int>(std::lround(std::clamp(Seconds, 0.01, 3600.0) * 1000));
}

class TNavLoop final : public INavLoop {
 public:
  TNavLoop(const std::array<double, 3>& Intervals, const std::array<TNavLoopHandler, 3>& Handlers,
           const std::array<void*, 3>& Data) {
    FClock.start();
    for (size_t I = 0; I < 3; ++I) {
      THandler& H = FHandlers[I];
      H.Handler = Handlers[I];
      H.Data = Data[I];
      H.Timer.setTimerType(Qt::PreciseTimer);
      QObject::connect(&H.Timer, &QTimer::timeout, &H.Timer, [this, I] { Fire(I); });
    }
    SetIntervals(Intervals[0], Intervals[1], Intervals[2]);
  }

  void SetActive(bool Active) override {
    FActive = Active;
    for (THandler& H : FHandlers) {
      if (Active && H.Handler)
        H.Timer.start();
      else
        H.Timer.stop();
    }
  }
  bool IsActive() const override { return FActive; }

  void SetIntervals(double Fast, double Slow, double Changes) override {
    const std::array<double, 3> Values = {Fast, Slow, Changes};
    // QTimer::setInterval restarts a running timer with the new interval.
    for (size_t I = 0; I < 3; ++I) FHandlers[I].Timer.setInterval(ToMilliseconds(Values[I]));
  }
  double GetFastInterval() const override { return Interval(0); }
  double GetMediumInterval() const override { return Interval(1); }
  double GetSlowInterval() const override { return Interval(2); }

 private:
  struct THandler {
    TNavLoopHandler Handler = nullptr;
    void* Data = nullptr;
    uint32_t Count = 0;
    bool Running = false;
    QTimer Timer;
  };

  double Interval(size_t I) const { return FHandlers[I].Timer.interval() / 1000.0; }

  void Fire(size_t I) {
    THandler& H = FHandlers[I];
    // A handler that runs a modal loop would otherwise be called again from inside itself.
    if (H.Running || !H.Handler) return;
    H.Running = true;
    TNavTick Tick;
    Tick.Time = FClock.nsecsElapsed() / 1e9;
    // The program's clock: the receiver's time while it gives one, since the computer's clock
    // may be years off (a flat clock battery); routes' ETAs and the boat's times follow it.
    Tick.UTC = NavMsgGetGPSClock()->GetTime();
    Tick.Count = ++H.Count;
    try {
      H.Handler(H.Data, Tick);
    } catch (...) {
      // The loop is the handlers' boundary: what escapes one is logged and the loop goes on, or
      // position, route, logbook and alarm updates would stop for the rest of the run.
      ReportOnce();
    }
    H.Running = false;
  }

  // Each kind of exception once per loop: a handler that fails on every tick must not fill the
  // log ten times a second. Called inside a catch block.
  void ReportOnce() {
    const std::type_info* Type = abi::__cxa_current_exception_type();
    const std::type_index Kind(Type ? *Type : typeid(void));
    if (std::find(FReported.begin(), FReported.end(), Kind) != FReported.end()) return;
    FReported.push_back(Kind);
    ExceptionHandlerGet()->HandleApplicationException(KvCurrentThreadId());
  }

  QElapsedTimer FClock;
  std::array<THandler, 3> FHandlers;
  bool FActive = false;
  std::vector<std::type_index> FReported;
};

}  // namespace

INavLoop* NavLoopCreate(double FastInterval, TNavLoopHandler Fast, void* FastData, double SlowInterval,
                        TNavLoopHandler Slow, void* SlowData, double ChangesInterval, TNavLoopHandler Changes,
                        void* ChangesData) {
  return new TNavLoop({FastInterval, SlowInterval, ChangesInterval}, {Fast, Slow, Changes},
                      {FastData, SlowData, ChangesData});
}
