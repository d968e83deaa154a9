/*
 * Runs the update service's requests on top of TServiceClient. A public Request* call picks its
 * command with SelectCommand, adds its parameters and sends; the base class then feeds the reply
 * back through ParseLine and ParseBytes. Both drive one state machine in FState: a result line,
 * then either ten-line version records each followed by a marker byte, history text up to a 255
 * byte, or for each GUID a name line, a size line and that many raw bytes. Update files go to
 * TKvSafeFile objects and are committed together only in CompletionResult, once the whole reply
 * has arrived; ReportDone drops any that remain.
 */
#include "KvPUSClient.h"

#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

// Used only when the "UpdateURL" setting under "Services" gives no other value, as read in the
// constructor.
const char* const PUSServiceDefaultURL = "http://www.quenzor.example/pus/pus.php";

namespace {

// %1 in this and the other server texts below takes the support mail address passed in by
// ServiceErrorText.
const TLanguageStrings TextProcess = {
    "The Program Update Server could not process the request. Please try again later. If the problem persists, contact Quenzor at %1.",
    "De programma-updateserver kon het verzoek niet verwerken. Probeer het later opnieuw. Neem contact op met Quenzor via %1 als het probleem blijft.",
    "Der Programm-Update-Server konnte die Anfrage nicht bearbeiten. Bitte versuchen Sie es später erneut. Wenn das Problem bleibt, wenden Sie sich an Quenzor unter %1.",
    "Le serveur de mise à jour n'a pas pu traiter la demande. Veuillez réessayer plus tard. Si le problème persiste, contactez Quenzor à %1.",
    "El servidor de actualizaciones no pudo procesar la solicitud. Inténtelo más tarde. Si el problema persiste, contacte con Quenzor en %1.",
    "Il server degli aggiornamenti non ha potuto elaborare la richiesta. Riprovare più tardi. Se il problema persiste, contattare Quenzor a %1.",
    "Opdateringsserveren kunne ikke behandle forespørgslen. Prøv igen senere. Kontakt Quenzor på %1, hvis problemet fortsætter.",
    "Uppdateringsservern kunde inte behandla begäran. Försök igen senare. Kontakta Quenzor på %1 om problemet kvarstår."};
const TLanguageStrings TextOverload = {
    "The Program Update Server could not fulfill the request because the server was overloaded by other request.",
    "De programma-updateserver kon het verzoek niet uitvoeren omdat de server overbelast was door andere verzoeken.",
    "Der Programm-Update-Server konnte die Anfrage nicht ausführen, weil er durch andere Anfragen überlastet war.",
    "Le serveur de mise à jour n'a pas pu satisfaire la demande car il était surchargé par d'autres demandes.",
    "El servidor de actualizaciones no pudo atender la solicitud porque estaba sobrecargado por otras solicitudes.",
    "Il server degli aggiornamenti non ha potuto soddisfare la richiesta perché era sovraccarico di altre richieste.",
    "Opdateringsserveren kunne ikke udføre forespørgslen, fordi serveren var overbelastet af andre forespørgsler.",
    "Uppdateringsservern kunde inte utföra begäran eftersom servern var överbelastad av andra begäranden."};
const TLanguageStrings TextInternal = {
    "The Program Update Server encountered an internal error.\r\n\r\nPlease try again at a later time or contact Quenzor at %1 when the problem persists.",
    "De programma-updateserver had een interne fout.\r\n\r\nProbeer het later opnieuw of neem contact op met Quenzor via %1 als het probleem blijft.",
    "Beim Programm-Update-Server ist ein interner Fehler aufgetreten.\r\n\r\nBitte versuchen Sie es später erneut oder wenden Sie sich an Quenzor unter %1, wenn das Problem bleibt.",
    "Le serveur de mise à jour a rencontré une erreur interne.\r\n\r\nRéessayez plus tard ou contactez Quenzor à %1 si le problème persiste.",
    "El servidor de actualizaciones sufrió un error interno.\r\n\r\nInténtelo más tarde o contacte con Quenzor en %1 si el problema persiste.",
    "Il server degli aggiornamenti ha riscontrato un errore interno.\r\n\r\nRiprovare più tardi o contattare Quenzor a %1 se il problema persiste.",
    "Opdateringsserveren fik en intern fejl.\r\n\r\nPrøv igen senere, eller kontakt Quenzor på %1, hvis problemet fortsætter.",
    "Uppdateringsservern råkade ut för ett internt fel.\r\n\r\nFörsök igen senare eller kontakta Quenzor på %1 om problemet kvarstår."};
const TLanguageStrings TextConnect = {
    "Could not connect to the Program Update Server.\r\n\r\nMake sure you have a working internet connection or try again at a later time.",
    "Kan geen verbinding maken met de programma-updateserver.\r\n\r\nControleer uw internetverbinding of probeer het later opnieuw.",
    "Keine Verbindung zum Programm-Update-Server möglich.\r\n\r\nPrüfen Sie Ihre Internetverbindung oder versuchen Sie es später erneut.",
    "Impossible de se connecter au serveur de mise à jour.\r\n\r\nVérifiez votre connexion Internet ou réessayez plus tard.",
    "No se pudo conectar con el servidor de actualizaciones.\r\n\r\nCompruebe su conexión a Internet o inténtelo más tarde.",
    "Impossibile connettersi al server degli aggiornamenti.\r\n\r\nVerificare la connessione a Internet o riprovare più tardi.",
    "Kunne ikke oprette forbindelse til opdateringsserveren.\r\n\r\nKontrollér din internetforbindelse, eller prøv igen senere.",
    "Kunde inte ansluta till uppdateringsservern.\r\n\r\nKontrollera din internetanslutning eller försök igen senare."};

// %1 in these three texts takes the reply limit formatted by ServiceTooLargeText; GetErrorMessage
// picks one by the command that was cut off.
const TLanguageStrings TextVersionTooLarge = {
    "The version information sent by the Program Update Server is larger than %1 and was not read.",
    "De versie-informatie van de programma-updateserver is groter dan %1 en is niet gelezen.",
    "Die Versionsangaben des Programm-Update-Servers sind größer als %1 und wurden nicht gelesen.",
    "Les informations de version envoyées par le serveur de mise à jour dépassent %1 et n'ont pas été lues.",
    "La información de versión enviada por el servidor de actualizaciones supera %1 y no se leyó.",
    "Le informazioni sulla versione inviate dal server degli aggiornamenti superano %1 e non sono state lette.",
    "Versionsoplysningerne fra opdateringsserveren er større end %1 og blev ikke læst.",
    "Versionsinformationen från uppdateringsservern är större än %1 och lästes inte."};
const TLanguageStrings TextHistoryTooLarge = {
    "The release history sent by the Program Update Server is larger than %1 and was not read.",
    "De versiegeschiedenis van de programma-updateserver is groter dan %1 en is niet gelezen.",
    "Der Versionsverlauf des Programm-Update-Servers ist größer als %1 und wurde nicht gelesen.",
    "L'historique des versions envoyé par le serveur de mise à jour dépasse %1 et n'a pas été lu.",
    "El historial de versiones enviado por el servidor de actualizaciones supera %1 y no se leyó.",
    "La cronologia delle versioni inviata dal server degli aggiornamenti supera %1 e non è stata letta.",
    "Versionshistorikken fra opdateringsserveren er større end %1 og blev ikke læst.",
    "Versionshistoriken från uppdateringsservern är större än %1 och lästes inte."};
const TLanguageStrings TextUpdateTooLarge = {
    "The update file sent by the Program Update Server is larger than %1 and was not saved.",
    "Het updatebestand van de programma-updateserver is groter dan %1 en is niet opgeslagen.",
    "Die Update-Datei des Programm-Update-Servers ist größer als %1 und wurde nicht gespeichert.",
    "Le fichier de mise à jour envoyé par le serveur de mise à jour dépasse %1 et n'a pas été enregistré.",
    "El archivo de actualización enviado por el servidor de actualizaciones supera %1 y no se guardó.",
    "Il file di aggiornamento inviato dal server degli aggiornamenti supera %1 e non è stato salvato.",
    "Opdateringsfilen fra opdateringsserveren er større end %1 og blev ikke gemt.",
    "Uppdateringsfilen från uppdateringsservern är större än %1 och sparades inte."};

// "YYYY-MM-DD", optionally followed by " hh:mm:ss", into days since 1899-12-30.
bool ReadDate(const QByteArray& Line, TDateTime& Value) {
  // Latin-1 keeps each byte as one character, so index 10 is the eleventh byte of the line.
  const QString Text = QString::fromLatin1(Line);
  const QDate Date = QDate::fromString(Text.left(10), QStringLiteral("yyyy-MM-dd"));
  // Anything after the ten date characters must start with a space; a line of exactly ten
  // characters is a date at midnight.
  if (!Date.isValid() || (Text.size() > 10 && Text[10] != QLatin1Char(' '))) return false;
  double Seconds = 0;
  if (Text.size() > 10) {
    // mid(11) must be a whole time, so any extra trailing character makes fromString fail and the
    // line is refused.
    const QTime Time = QTime::fromString(Text.mid(11), QStringLiteral("hh:mm:ss"));
    if (!Time.isValid()) return false;
    Seconds = Time.msecsSinceStartOfDay() / 1000.0;
  }
  // Whole days count from the base date and the time adds a fraction: the day after the base date
  // at 06:00:00 gives 1 + 21600 / 86400 = 1.25.
  Value = static_cast<double>(QDate(1899, 12, 30).daysTo(Date)) + Seconds / 86400.0;
  return true;
}

}  // namespace

TPUSClient::TPUSClient(QObject* Parent) : TServiceClient(Parent) {
  SetURL(ServiceURLSetting(QStringLiteral("UpdateURL"), QString::fromLatin1(PUSServiceDefaultURL)));
}

TPUSClient::~TPUSClient() = default;

void TPUSClient::SelectCommand(TPUSCommand Command, const std::vector<TGUID>& Guids) {
  // Indexed by the command value, so the eight codes must stay in the order of TPUSCommand; pcNone
  // has an empty code.
  static const char* const Codes[] = {"", "vi2", "vh", "uf", "su", "us", "vp2", "uv"};
  // A new command drops files left from a previous reply before the query and parser are reset.
  FFile.reset();
  FWhole.clear();
  FGuids = Guids;
  // StartQuery puts "c" first, so every query begins with the command code; ResetParser then
  // starts the reply at its result line.
  StartQuery(Command, Codes[Command]);
  ResetParser();
}

void TPUSClient::Send() {
  // Taken before sending so that a request that cannot start is still reported under its command.
  const int Command = CurrentCommand();
  const int32_t Error = SendRequest();
  // A nonzero result means no transfer was started (SendRequest returns -100 for an unusable URL),
  // so no callback will follow and the failure is reported here at once.
  if (Error != 0) {
    FinishIdle();
    ReportDone(Command, Error);
  }
}

void TPUSClient::RequestVersions(const std::vector<TGUID>& Guids) {
  SelectCommand(pcReqVersion, Guids);
  AddGuids();
  Send();
}

void TPUSClient::AddGuids() {
  // Two GUIDs give "gc=2&g0=…&g1=…", each GUID in its text form; the reply must then carry one
  // record or file per GUID, which CompletionResult checks against FGuids.
  AddParam("gc", QByteArray::number(static_cast<qulonglong>(FGuids.size())));
  for (size_t I = 0; I < FGuids.size(); ++I)
    AddParam("g" + QByteArray::number(static_cast<qulonglong>(I)), GUIDToStr(FGuids[I]).toLatin1());
}

void TPUSClient::RequestHistory(const TGUID& Guid) {
  SelectCommand(pcReqHistory, {Guid});
  // History asks for one GUID under the single name "g", not the counted list.
  AddParam("g", GUIDToStr(Guid).toLatin1());
  Send();
}

void TPUSClient::RequestUpdateFiles(const std::vector<TGUID>& Guids) {
  SelectCommand(pcReqUpdateFile, Guids);
  AddGuids();
  Send();
}

void TPUSClient::Cancel() {
  // The transfer is aborted first so no more data reaches the parser; the dropped file objects are
  // never committed, so nothing of this reply takes its name.
  AbortTransfer();
  FFile.reset();
  FWhole.clear();
  FinishIdle();
}

void TPUSClient::ResetParser() {
  // Called by SelectCommand and again by SendRequest, so every reply is parsed from its result
  // line with no record, history or file left from before.
  FState = stResult;
  FIndex = 0;
  FLine = 0;
  FHistory.clear();
  FFileName.clear();
  FFileSize = 0;
  FWritten = 0;
  FInfo = {};
}

bool TPUSClient::WantBytes() const {
  // In these states the parser reads raw bytes: a marker byte, history text, file data, or
  // whatever follows the end; in all other states the base class collects whole lines.
  return FState == stAfterRecord || FState == stText || FState == stData || FState == stEnd;
}

qint64 TPUSClient::ReplyLimit(int Command) const {
  // The history is held whole in FHistory, so its reply is capped at PUSMaxHistory.
  if (Command == pcReqHistory) return PUSMaxHistory;
  if (Command != pcReqUpdateFile) return ServiceMaxListReply;
  // Each file: its name and size lines and as many bytes as a size line can announce.
  const qint64 Line = ServiceMaxLineLength + 1;
  // For two GUIDs this is Line + 2 × (2 × Line + 2147483647); the leading Line covers the result
  // line.
  return Line + static_cast<qint64>(FGuids.size()) * (2 * Line + std::numeric_limits<int32_t>::max());
}

bool TPUSClient::ReadRecordLine(const QByteArray& Line) {
  // FLine, not the line's content, says which field is read, in fixed order 1 to 10; a false
  // return makes ParseLine end the command with -1.
  const QString Text = QString::fromUtf8(Line);
  switch (FLine) {
    case 1:
      // The GUID line must start with '{' and parse as a GUID.
      return Line.startsWith('{') && TryStrToGUID(Text, FInfo.Guid);
    case 2:
      if (Line.isEmpty()) return false;
      // Only digits and dots pass, so signs and spaces are refused before SetVersionStr; anything
      // SetVersionStr throws also counts as a bad line.
      for (const char C : Line)
        if (!(C == '.' || (C >= '0' && C <= '9'))) return false;
      try {
        FInfo.Version = SetVersionStr(Text);
      } catch (...) {
        return false;
      }
      return true;
    case 3: return ReadDate(Line, FInfo.DateA);
    case 4: return ReadDate(Line, FInfo.DateB);
    // Text fields take any UTF-8 line, an empty one included.
    case 5: FInfo.TextA = Text; return true;
    case 6: return ServiceReadInt32(Line, FInfo.NumberA);
    case 7: FInfo.TextB = Text; return true;
    case 8: FInfo.TextC = Text; return true;
    case 9: FInfo.TextD = Text; return true;
    case 10: return ServiceReadInt32(Line, FInfo.NumberB);
    // ParseLine keeps FLine in 1..10 while in stRecord, so this is not reached from there.
    default: return false;
  }
}

void TPUSClient::ParseLine(const QByteArray& Line) {
  switch (FState) {
    case stResult:
      // ReadResultLine ends the command itself on an empty, non-numeric or nonzero result, so
      // nothing more is parsed.
      if (!ReadResultLine(Line)) return;
      // The body depends on the command: history text, update files, or version records for every
      // other command.
      if (CurrentCommand() == pcReqHistory) {
        FState = stText;
      } else if (CurrentCommand() == pcReqUpdateFile) {
        FState = stName;
      } else {
        FState = stRecord;
        FLine = 1;
      }
      return;
    case stRecord:
      if (!ReadRecordLine(Line)) {
        EndCommand(-1);
        return;
      }
      // After the tenth line a single marker byte, read in stAfterRecord, decides whether another
      // record follows.
      if (FLine == 10) {
        FState = stAfterRecord;
        FLine = 1;
      } else {
        ++FLine;
      }
      return;
    case stName:
      // FIndex counts files begun, so FGuids[FIndex - 1] is the GUID of the current file.
      ++FIndex;
      FFileName = ServicePlainFileName(Line);
      FWritten = 0;
      // A name with folders or ".." would write outside the download folder; one of a file there
      // gets a number.
      if (FFileName.isEmpty()) {
        // -1, like other malformed replies, is reported with the internal-error text.
        EndCommand(-1);
      } else {
        // PendingNames adds this reply's uncommitted files, which do not yet exist under their
        // names, so two files of one reply never get the same name.
        FFileName = ServiceFreeFileName(DownloadFolder(), FFileName, PendingNames());
        FState = stSize;
      }
      return;
    case stSize: {
      int32_t Size = 0;
      if (!ServiceReadInt32(Line, Size)) {
        EndCommand(-1);
        return;
      }
      FFileSize = Size;
      // A positive size is read next as raw bytes; zero or a negative size means a file without
      // data.
      if (Size >= 1) {
        FState = stData;
        return;
      }
      // No TKvSafeFile is made for an empty file, so nothing is written or committed for it; the
      // callback still reports it with progress and size 0.
      FFileSize = 0;
      if (OnRequestUpdateFile)
        OnRequestUpdateFile(0, 0, FIndex, static_cast<int>(FGuids.size()), FGuids[FIndex - 1], DownloadFolder() + FFileName);
      FileEnded();
      return;
    }
    default:
      return;
  }
}

void TPUSClient::FileEnded() {
  // Once every GUID has had its file the reply must end, and stEnd refuses any further byte.
  FState = FIndex < static_cast<int>(FGuids.size()) ? stName : stEnd;
}

qsizetype TPUSClient::ParseBytes(const char* Data, qsizetype Size) {
  // Callbacks below may cancel or start another command; comparing against this saved value tells
  // the parser to stop touching state it no longer owns.
  const int Command = CurrentCommand();
  switch (FState) {
    case stEnd:
      // Any byte after the reply's end marks it malformed; one byte is consumed so the caller's
      // loop advances, and EndCommand stops it.
      EndCommand(-1);
      return 1;
    case stText: {
      // A 255 byte ends the history; until it comes, each block is appended whole.
      const char* End = static_cast<const char*>(memchr(Data, 255, static_cast<size_t>(Size)));
      if (!End) {
        FHistory.append(Data, Size);
        return Size;
      }
      FHistory.append(Data, End - Data);
      FState = stEnd;
      if (OnRequestHistory) OnRequestHistory(QString::fromUtf8(FHistory));
      // The terminator is consumed too, so the count is one more than the text kept.
      return End - Data + 1;
    }
    case stAfterRecord: {
      const bool Last = static_cast<uint8_t>(*Data) == 255;
      FState = Last ? stEnd : stRecord;
      ++FIndex;
      // FIndex counts records delivered; CompletionResult needs it to equal the GUID count.
      if (OnRequestVersion) OnRequestVersion(FIndex, static_cast<int>(FGuids.size()), FInfo);
      if (CurrentCommand() != Command) return 1;
      return Last ? 1 : 0;
    }
    case stData: {
      const QString Path = DownloadFolder() + FFileName;
      // The file is created at its first data byte, so a reply that fails before its data leaves
      // no file object for this entry.
      if (!FFile) {
        FFile = std::make_unique<TKvSafeFile>(Path);
        if (!FFile->Open()) {
          // -1002 is reported with the write-failure text naming DownloadFolder + FFileName.
          EndCommand(-1002);
          return 1;
        }
      }
      // Only this file's remaining bytes are taken, and the rest of the block is the next name
      // line: with a size of 1000, 900 written and a 4096-byte block, Take is 100.
      const qsizetype Take = static_cast<qsizetype>(std::min<int64_t>(Size, FFileSize - FWritten));
      if (!FFile->Write(Data, Take)) {
        EndCommand(-1002);
        return 1;
      }
      FWritten += Take;
      const int Count = static_cast<int>(FGuids.size());
      const TGUID Guid = FGuids[FIndex - 1];
      // Progress is reported for each block and once more below when the file is whole, so the
      // last block is reported twice with Progress equal to Size.
      if (OnRequestUpdateFile) OnRequestUpdateFile(FWritten, FFileSize, FIndex, Count, Guid, Path);
      if (CurrentCommand() != Command) return Take;
      if (FWritten == FFileSize) {
        // A whole file moves to FWhole and waits there uncommitted until CompletionResult.
        FWhole.push_back(std::move(FFile));
        if (OnRequestUpdateFile) OnRequestUpdateFile(FWritten, FFileSize, FIndex, Count, Guid, Path);
        if (CurrentCommand() != Command) return Take;
        FWritten = 0;
        FileEnded();
      }
      return Take;
    }
    default:
      return Size;
  }
}

int32_t TPUSClient::CompletionResult(int Command) {
  // pcPostUpdate has no reply to check and always succeeds.
  if (Command == pcPostUpdate) return 0;
  // Success needs the parser to have reached stEnd with no partial line left; a reply stopping at
  // any other point gives -1.
  if (LinePending() || FState != stEnd) return -1;
  // There must be one record or one file per requested GUID, no fewer.
  if (Command == pcReqVersion && FIndex != static_cast<int>(FGuids.size())) return -1;
  if (Command == pcReqUpdateFile && FIndex != static_cast<int>(FGuids.size())) return -1;
  // Files are committed only here, after all the checks above have passed.
  if (Command == pcReqUpdateFile) return CommitFiles();
  return 0;
}

QStringList TPUSClient::PendingNames() const {
  QStringList Names;
  // Only the plain name of each path is collected, because ServiceFreeFileName compares names
  // within one folder.
  for (const auto& File : FWhole) Names << QFileInfo(File->FileName()).fileName();
  if (FFile) Names << QFileInfo(FFile->FileName()).fileName();
  return Names;
}

int32_t TPUSClient::CommitFiles() {
  for (size_t I = 0; I < FWhole.size(); ++I) {
    // Files are committed in reply order; on the first failure the ones before it, already under
    // their names, are deleted and the rest are dropped uncommitted.
    if (FWhole[I]->Commit()) continue;
    // The failing file's name goes into FFileName so that GetErrorMessage's write text names it.
    FFileName = QFileInfo(FWhole[I]->FileName()).fileName();
    // Told that the download failed, the user finds none of its files.
    for (size_t J = 0; J < I; ++J) QFile::remove(FWhole[J]->FileName());
    FWhole.clear();
    return -1002;
  }
  FWhole.clear();
  return 0;
}

void TPUSClient::ReportDone(int Command, int32_t Result) {
  // Anything still uncommitted after success, failure or cancel is released here without a commit.
  FFile.reset();
  FWhole.clear();
  // A command of pcNone is never reported.
  if (Command != pcNone && OnCommandDone) OnCommandDone(static_cast<TPUSCommand>(Command), Result);
}

QString TPUSClient::GetErrorMessage(int32_t Code) const {
  if (Code == ServiceReplyTooLarge) {
    // The too-large text follows the command that was cut off, since the limit differs for
    // history, update files and all other replies.
    const TLanguageStrings& Text = TooLargeCommand() == pcReqHistory      ? TextHistoryTooLarge
                                   : TooLargeCommand() == pcReqUpdateFile ? TextUpdateTooLarge
                                                                          : TextVersionTooLarge;
    return ServiceTooLargeText(LangStr(Text), TooLargeLimit());
  }
  // The write text names DownloadFolder + FFileName: the file being written, or the one
  // CommitFiles could not put in place.
  return ServiceErrorText(Code, {&TextProcess, &TextOverload, &TextInternal, &TextConnect, nullptr},
                          DownloadFolder() + FFileName, SocketError(), TransferReason());
}
