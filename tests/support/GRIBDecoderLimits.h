#pragma once
// The GRIB decoding programs' limits for one test (a test cannot wait out a minute of a program
// that stands still); the earlier ones are back when it ends.

#include <kvlib/grib/KvGRIBDecoder.h>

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
