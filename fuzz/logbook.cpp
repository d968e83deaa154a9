// Logbook files (.hvlb) and their summaries.

#include "FuzzSupport.h"

#include <kvlib/base/KvError.h>
#include <kvlib/logbook/KvNavLogbook.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString File = FuzzInputFile(Data, Size, QStringLiteral("Logbook.hvlb"));
  IKvError* Error = nullptr;
  uint32_t Unused = 0;
  TDateTime Created = 0, First = 0, Last = 0;
  int32_t UTCOffset = 0, Entries = 0;
  KvString Name, Info;
  // The summary reader and the full loader each run on the same file, so both parsers meet every
  // input.
  NavLogbookLoadInfoFromFile(File.toStdString(), Unused, Created, UTCOffset, &Name, &Info, First, Last, Entries, Error);
  Error = nullptr;
  TKvPtr<INavLogbook> Logbook(NavLogbookLoadFromFile(File.toStdString(), 0, nullptr, Error));
  if (Logbook) {
    // Every entry is fetched by index, up to the count the loaded logbook reports.
    for (int32_t I = 0; I < Logbook->GetEntryCount(); ++I) Logbook->GetEntry(I);
  }
  return 0;
}
