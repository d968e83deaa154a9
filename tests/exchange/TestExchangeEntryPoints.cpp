#include <exchange/FrmBackup.h>
#include <exchange/FrmCheckUpdates.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmGPSDownload.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/FrmImport.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

namespace {

class ExchangeEntryPoints : public TKvLibTest, public ::testing::WithParamInterface<TNotAvailableCase> {};

TEST_P(ExchangeEntryPoints, SayTheyAreNotAvailableAndReturnWhatACancelledDialogReturns) {
  ExpectNotAvailable(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ExchangeEntryPoints,
    ::testing::Values(TNotAvailableCase{"Import",
                                        [] {
                                          TFormImport::Execute(nullptr);
                                          return true;
                                        }},
                      TNotAvailableCase{"Export",
                                        [] {
                                          TFormExport::Execute(nullptr);
                                          return true;
                                        }},
                      TNotAvailableCase{"Restore",
                                        [] {
                                          QString FileName = QStringLiteral("kept.hvbu");
                                          uint32_t Contents = 7;
                                          return !TFormBackup::Execute(true, FileName, Contents) &&
                                                 FileName == QStringLiteral("kept.hvbu") && Contents == 7;
                                        }},
                      TNotAvailableCase{"CheckUpdates", [] { return !TFormCheckUpdates::Execute(); }},
                      TNotAvailableCase{"GPSDownload",
                                        [] {
                                          TFormGPSDownload::Execute(nullptr);
                                          return true;
                                        }},
                      TNotAvailableCase{"GRIBManager",
                                        [] {
                                          bool Changed = false;
                                          TFormGRIBManager::Execute(nullptr, nullptr, [&] { Changed = true; });
                                          return !Changed;
                                        }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
