#include <core/NotAvailableYet.h>

#include <exchange/FrmBackup.h>
#include <exchange/FrmCheckUpdates.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmGPSDownload.h>
#include <exchange/FrmGPSUpload.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/FrmImport.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"

#include <functional>

namespace {

struct TEntryCase {
  const char* Name;
  // Calls the entry point; true when it returned what a cancelled dialog returns.
  std::function<bool()> Run;
};

class ExchangeEntryPoints : public TKvLibTest, public ::testing::WithParamInterface<TEntryCase> {};

TEST_P(ExchangeEntryPoints, SayTheyAreNotAvailableAndReturnWhatACancelledDialogReturns) {
  TMessageAnswer Answer;
  EXPECT_TRUE(GetParam().Run());
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_EQ(Answer.Text, LangStr(TextNotAvailableYet));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ExchangeEntryPoints,
    ::testing::Values(TEntryCase{"Import", [] { TFormImport::Execute(nullptr); return true; }},
                      TEntryCase{"Export", [] { TFormExport::Execute(nullptr); return true; }},
                      TEntryCase{"Restore",
                                 [] {
                                   QString FileName = QStringLiteral("kept.hvbu");
                                   uint32_t Contents = 7;
                                   return !TFormBackup::Execute(true, FileName, Contents) &&
                                          FileName == QStringLiteral("kept.hvbu") && Contents == 7;
                                 }},
                      TEntryCase{"CheckUpdates", [] { return !TFormCheckUpdates::Execute(); }},
                      TEntryCase{"GPSDownload", [] { TFormGPSDownload::Execute(nullptr); return true; }},
                      TEntryCase{"GPSUpload", [] { TFormGPSUpload::Execute(nullptr); return true; }},
                      TEntryCase{"GRIBManager",
                                 [] {
                                   bool Changed = false;
                                   TFormGRIBManager::Execute(nullptr, nullptr, [&] { Changed = true; });
                                   return !Changed;
                                 }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
