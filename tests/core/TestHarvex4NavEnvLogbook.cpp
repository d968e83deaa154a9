// Logbook helpers of the navigation environment's tests, in a unit of their own: the logbook's
// engine header may not meet the boat's (both name a record TNavLogData).

#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include <QString>
#include <QStringList>

// A new empty logbook below Folder; its file name.
QString NavEnvTestCreateLogbook(const QString& Folder) {
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> Logbook = CreateNavLogbook(Folder, 0, Error, 46000.5);
  RaiseKvError(Error);
  return GetNavLogbookFileName(Logbook.get());
}

// The names of the entries of the logbook file, as stored; each followed by its kind.
QStringList NavEnvTestLogbookEntries(const QString& FileName) {
  IKvError* Error = nullptr;
  TKvPtr<INavLogbook> Logbook = LoadNavLogbookFromFile(FileName, 0, Error);
  RaiseKvError(Error);
  QStringList Result;
  for (int32_t I = 0; I < Logbook->GetEntryCount(); ++I) {
    const INavLogbookEntry* Entry = Logbook->GetEntry(I);
    Result << GetLogbookEntryName(Entry) + QStringLiteral(" [%1]").arg(Entry->GetKind());
  }
  return Result;
}
