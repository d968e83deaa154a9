#pragma once
// The GRIB decoding programs in a test: their limits for one test (a test cannot wait out a minute
// of a program that stands still), and programs stopped as a dead share or a busy computer would
// hold them.

#include <kvlib/grib/KvGRIBDecoder.h>

#include "support/TestSupport.h"

#include <QTimer>

#include <algorithm>
#include <vector>

#include <signal.h>

class TGRIBDecoderLimitsScope {
public:
  explicit TGRIBDecoderLimitsScope(const TGRIBDecoderLimits& Limits) : FEarlier(GRIBDecoderLimits()) {
    GRIBSetDecoderLimits(Limits);
  }
  ~TGRIBDecoderLimitsScope() { GRIBSetDecoderLimits(FEarlier); }
  TGRIBDecoderLimitsScope(const TGRIBDecoderLimitsScope&) = delete;
  TGRIBDecoderLimitsScope& operator=(const TGRIBDecoderLimitsScope&) = delete;

private:
  TGRIBDecoderLimits FEarlier;
};

// Stops every decoding program caught at work, from its creation until Release (or its end), as
// the event loop runs; the stopped ones go on again then.
class TGRIBDecoderStopper {
public:
  TGRIBDecoderStopper() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (const pid_t Pid : BusyGRIBDecoders())
        if (std::find(FStopped.begin(), FStopped.end(), Pid) == FStopped.end() && ::kill(Pid, SIGSTOP) == 0)
          FStopped.push_back(Pid);
    });
    FTimer.start(1);
  }
  ~TGRIBDecoderStopper() { Release(); }
  TGRIBDecoderStopper(const TGRIBDecoderStopper&) = delete;
  TGRIBDecoderStopper& operator=(const TGRIBDecoderStopper&) = delete;

  void Release() {
    FTimer.stop();
    for (const pid_t Pid : FStopped) ::kill(Pid, SIGCONT);
  }
  const std::vector<pid_t>& Stopped() const { return FStopped; }

private:
  QTimer FTimer;
  std::vector<pid_t> FStopped;
};
