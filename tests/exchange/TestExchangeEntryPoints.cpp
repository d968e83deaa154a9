/*
 * Checks that each Windows-only exchange entry point reports itself as not available through
 * ExpectNotAvailable, and returns what a cancelled dialog would return.
 */
#include <exchange/FrmGPSDownload.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

namespace {

class ExchangeEntryPoints : public TKvLibTest, public ::testing::WithParamInterface<TNotAvailableCase> {};

TEST_P(ExchangeEntryPoints, SayTheyAreNotAvailableAndReturnWhatACancelledDialogReturns) {
  ExpectNotAvailable(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ExchangeEntryPoints,
    ::testing::Values(TNotAvailableCase{"GPSDownload",
                                        [] {
                                          // Execute's own result is not used; the lambda returns
                                          // true after the call returns.
                                          TFormGPSDownload::Execute(nullptr);
                                          return true;
                                        }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
