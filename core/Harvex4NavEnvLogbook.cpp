// The navigation environment's logbook: opening, closing, starting and stopping the active
// logbook and the entries written for route events. A unit of its own because the logbook's
// record (KvNavLogbook.h) and the boat's (KvNavBoat.h) share the name TNavLogData: no unit may
// include both engine headers, so the values cross as TNavEnvLogValues.

#include "Harvex4NavEnv.h"

#include "Harvex4Registry.h"
#include "KvLibBinding.h"
#include "KvLibNavigation.h"
#include "KvMsgBox.h"
#include "LanguageStrings.h"

#include <kvlib/devices/KvGPSClock.h>
#include <kvlib/logbook/KvNavLogbook.h>

namespace {

const TLanguageStrings TextLogbookSaveFailed = {"Saving the logbook failed due to an error: \"%1\".",
                                                "Het opslaan van het logboek is mislukt door een fout: \"%1\".",
                                                "Das Logbuch konnte wegen eines Fehlers nicht gespeichert werden: \"%1\".",
                                                "", "", "", "", ""};

INavLogbook* AsLogbook(IKvObject* Object) { return static_cast<INavLogbook*>(Object); }

TNavLogData ToLogData(const TNavEnvLogValues& V) {
  TNavLogData D;
  D.Time = V.Time;
  D.HasPosition = V.HasPosition;
  D.Position = V.Position;
  D.HasSOG = V.HasSOG;
  D.SOG = V.SOG;
  D.HasCOG = V.HasCOG;
  D.COG = V.COG;
  D.DOG = V.DOG;
  D.WindAbsDir = V.WindAbsDir;
  D.WindAbsSpeed = V.WindAbsSpeed;
  D.WindRelDir = V.WindRelDir;
  D.WindRelSpeed = V.WindRelSpeed;
  return D;
}

}  // namespace

INavLogbook* THarvex4NavEnv::GetLogbook() const { return AsLogbook(FLogbook.get()); }

bool THarvex4NavEnv::IsLogbookStarted() const { return FLogbook && GetLogbook()->IsStarted(); }

void THarvex4NavEnv::OpenLogbook(const QString& FileName, QString& Error) {
  Error.clear();
  if (IsLogbookStarted()) GetLogbook()->Stop();
  FLogbook.reset();
  QString Name = FileName;
  if (!Name.isEmpty()) {
    IKvError* LoadError = nullptr;
    TKvPtr<INavLogbook> Logbook = LoadNavLogbookFromFile(Name, GetUTCOffset(), LoadError);
    if (LoadError || !Logbook) {
      Error = LoadError ? KvErrorToStr(LoadError) : Name;
      Name.clear();
    } else {
      FLogbook.reset(Logbook.release());
    }
  }
  WriteActiveLogbook(Name);
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::CloseLogbook() {
  StopLogbook(true);
  WriteActiveLogbook(QString());
  FLogbook.reset();
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::StartLogbook(bool Persist) {
  if (!FLogbook || IsLogbookStarted()) return;
  GetLogbook()->Start(NavMsgGetGPSClock()->GetTime());
  if (Persist) WriteActiveLogbookStarted(GetLogbook()->IsStarted());
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

void THarvex4NavEnv::StopLogbook(bool Persist) {
  if (!IsLogbookStarted()) return;
  GetLogbook()->Stop();
  if (Persist) WriteActiveLogbookStarted(GetLogbook()->IsStarted());
  Changed();
  NotifyStatusChanged(NavStatusLogbook);
}

// Route events are one kind of entry, written read-only with the navigation values shown: a
// started route and a passed point alike.
void THarvex4NavEnv::AddLogbookRouteEntry(const QString& Text, const TNavEnvLogValues& Values) {
  INavLogbook* Logbook = GetLogbook();
  if (!Logbook) return;
  const TNavLogData Data = ToLogData(Values);
  AddLogbookEntry(Logbook, Text, QString(), NavLogbookKindRoute, &Data, false, true);
  IKvError* Error = nullptr;
  Logbook->Save(Error);
  if (Error) MessageDlg(LangStr(TextLogbookSaveFailed).arg(KvErrorToStr(Error)), mtError, {mbOK}, 0);
}

void THarvex4NavEnv::TickLogbook(const TNavEnvLogValues& Values) {
  IKvError* Error = nullptr;
  GetLogbook()->Tick(ToLogData(Values), Error);
  // The automatic entry stays in memory and goes out with the next save that succeeds.
  if (Error) qWarning("Logbook: %s", qUtf8Printable(KvErrorToStr(Error)));
}
