/*
 * Sends commands to a GRIB web service and parses its replies as they arrive. A request is started
 * with a command code and parameters, then sent. The reply passes through a state machine: a
 * result line, then for source lists a count line and one line per field of each record. The end
 * of each record is seen as a single byte between records. Each parsed source, the file path and
 * the end of every command are handed to the On… events, and error codes are turned into texts in
 * the current language.
 */
#include "KvGRIBClient.h"

#include <core/LanguageStrings.h>

// The service address used when the "GRIBURL" setting is not set; the constructor reads it through
// ServiceURLSetting.
const char* const GRIBServiceDefaultURL = "http://www.quenzor.example/grib/grib.php";

namespace {

// One text per language, in the order TLanguageStrings keeps its languages; LangStr picks the
// current one.
const TLanguageStrings TextProcess = {
    "The GRIB Server could not process the request. Please try again later. If the problem persists, contact Quenzor at %1.",
    "De GRIB-server kon het verzoek niet verwerken. Probeer het later opnieuw. Neem contact op met Quenzor via %1 als het probleem blijft.",
    "Der GRIB-Server konnte die Anfrage nicht bearbeiten. Bitte versuchen Sie es später erneut. Wenn das Problem bleibt, wenden Sie sich an Quenzor unter %1.",
    "Le serveur GRIB n'a pas pu traiter la demande. Veuillez réessayer plus tard. Si le problème persiste, contactez Quenzor à %1.",
    "El servidor GRIB no pudo procesar la solicitud. Inténtelo más tarde. Si el problema persiste, contacte con Quenzor en %1.",
    "Il server GRIB non ha potuto elaborare la richiesta. Riprovare più tardi. Se il problema persiste, contattare Quenzor a %1.",
    "GRIB-serveren kunne ikke behandle forespørgslen. Prøv igen senere. Kontakt Quenzor på %1, hvis problemet fortsætter.",
    "GRIB-servern kunde inte behandla begäran. Försök igen senare. Kontakta Quenzor på %1 om problemet kvarstår."};
const TLanguageStrings TextOverload = {
    "The GRIB Server could not fulfill the request because the server was overloaded by other request.",
    "De GRIB-server kon het verzoek niet uitvoeren omdat de server overbelast was door andere verzoeken.",
    "Der GRIB-Server konnte die Anfrage nicht ausführen, weil er durch andere Anfragen überlastet war.",
    "Le serveur GRIB n'a pas pu satisfaire la demande car il était surchargé par d'autres demandes.",
    "El servidor GRIB no pudo atender la solicitud porque estaba sobrecargado por otras solicitudes.",
    "Il server GRIB non ha potuto soddisfare la richiesta perché era sovraccarico di altre richieste.",
    "GRIB-serveren kunne ikke udføre forespørgslen, fordi serveren var overbelastet af andre forespørgsler.",
    "GRIB-servern kunde inte utföra begäran eftersom servern var överbelastad av andra begäranden."};
const TLanguageStrings TextNotFound = {
    "The requested GRIB-file could not be found. Please try again later.",
    "Het gevraagde GRIB-bestand is niet gevonden. Probeer het later opnieuw.",
    "Die angeforderte GRIB-Datei wurde nicht gefunden. Bitte versuchen Sie es später erneut.",
    "Le fichier GRIB demandé est introuvable. Veuillez réessayer plus tard.",
    "No se encontró el archivo GRIB solicitado. Inténtelo más tarde.",
    "Il file GRIB richiesto non è stato trovato. Riprovare più tardi.",
    "Den ønskede GRIB-fil blev ikke fundet. Prøv igen senere.",
    "Den begärda GRIB-filen hittades inte. Försök igen senare."};
const TLanguageStrings TextInternal = {
    "The GRIB Server encountered an internal error.\r\n\r\nPlease try again at a later time or contact Quenzor at %1 when the problem persists.",
    "De GRIB-server had een interne fout.\r\n\r\nProbeer het later opnieuw of neem contact op met Quenzor via %1 als het probleem blijft.",
    "Beim GRIB-Server ist ein interner Fehler aufgetreten.\r\n\r\nBitte versuchen Sie es später erneut oder wenden Sie sich an Quenzor unter %1, wenn das Problem bleibt.",
    "Le serveur GRIB a rencontré une erreur interne.\r\n\r\nRéessayez plus tard ou contactez Quenzor à %1 si le problème persiste.",
    "El servidor GRIB sufrió un error interno.\r\n\r\nInténtelo más tarde o contacte con Quenzor en %1 si el problema persiste.",
    "Il server GRIB ha riscontrato un errore interno.\r\n\r\nRiprovare più tardi o contattare Quenzor a %1 se il problema persiste.",
    "GRIB-serveren fik en intern fejl.\r\n\r\nPrøv igen senere, eller kontakt Quenzor på %1, hvis problemet fortsætter.",
    "GRIB-servern råkade ut för ett internt fel.\r\n\r\nFörsök igen senare eller kontakta Quenzor på %1 om problemet kvarstår."};
const TLanguageStrings TextConnect = {
    "Could not connect to the GRIB Server.\r\n\r\nMake sure you have a working internet connection or try again at a later time.",
    "Kan geen verbinding maken met de GRIB-server.\r\n\r\nControleer uw internetverbinding of probeer het later opnieuw.",
    "Keine Verbindung zum GRIB-Server möglich.\r\n\r\nPrüfen Sie Ihre Internetverbindung oder versuchen Sie es später erneut.",
    "Impossible de se connecter au serveur GRIB.\r\n\r\nVérifiez votre connexion Internet ou réessayez plus tard.",
    "No se pudo conectar con el servidor GRIB.\r\n\r\nCompruebe su conexión a Internet o inténtelo más tarde.",
    "Impossibile connettersi al server GRIB.\r\n\r\nVerificare la connessione a Internet o riprovare più tardi.",
    "Kunne ikke oprette forbindelse til GRIB-serveren.\r\n\r\nKontrollér din internetforbindelse, eller prøv igen senere.",
    "Kunde inte ansluta till GRIB-servern.\r\n\r\nKontrollera din internetanslutning eller försök igen senare."};

// Used for ServiceReplyTooLarge when the source list was asked for; %1 is filled with
// TooLargeLimit() by ErrorToText.
const TLanguageStrings TextSourcesTooLarge = {
    "The list of GRIB sources sent by the GRIB Server is larger than %1 and was not read.",
    "De lijst met GRIB-bronnen van de GRIB-server is groter dan %1 en is niet gelezen.",
    "Die Liste der GRIB-Quellen des GRIB-Servers ist größer als %1 und wurde nicht gelesen.",
    "La liste des sources GRIB envoyée par le serveur GRIB dépasse %1 et n'a pas été lue.",
    "La lista de fuentes GRIB enviada por el servidor GRIB supera %1 y no se leyó.",
    "L'elenco delle fonti GRIB inviato dal server GRIB supera %1 e non è stato letto.",
    "Listen over GRIB-kilder fra GRIB-serveren er større end %1 og blev ikke læst.",
    "Listan över GRIB-källor från GRIB-servern är större än %1 och lästes inte."};
const TLanguageStrings TextFilenameTooLarge = {
    "The GRIB Server's answer naming the GRIB file is larger than %1 and was not read.",
    "Het antwoord van de GRIB-server met de naam van het GRIB-bestand is groter dan %1 en is niet gelezen.",
    "Die Antwort des GRIB-Servers mit dem Namen der GRIB-Datei ist größer als %1 und wurde nicht gelesen.",
    "La réponse du serveur GRIB donnant le nom du fichier GRIB dépasse %1 et n'a pas été lue.",
    "La respuesta del servidor GRIB con el nombre del archivo GRIB supera %1 y no se leyó.",
    "La risposta del server GRIB con il nome del file GRIB supera %1 e non è stata letta.",
    "GRIB-serverens svar med navnet på GRIB-filen er større end %1 og blev ikke læst.",
    "GRIB-serverns svar med namnet på GRIB-filen är större än %1 och lästes inte."};

}  // namespace


TGRIBClient::TGRIBClient(QObject* Parent) : TServiceClient(Parent) {
  // The URL is fixed once, at construction, from the setting or the default.
  SetURL(ServiceURLSetting(QStringLiteral("GRIBURL"), QString::fromLatin1(GRIBServiceDefaultURL)));
}

TGRIBClient::~TGRIBClient() = default;

void TGRIBClient::SelectCommand(TGRIBCommand Command) {
  // Indexed by the TGRIBCommand value in declaration order (gcNone, gcReqSources, gcReqSources2,
  // gcReqFilename), so Command must be one of these four.
  static const char* const Codes[] = {"", "rs", "rs2", "rf"};
  StartQuery(Command, Codes[Command]);
  // Every new command starts the parser afresh at the result line, whatever the previous reply
  // left behind.
  ResetParser();
}

void TGRIBClient::Send() {
  // The command is taken before sending, so that a failure is reported for the command that was
  // started.
  const int Command = CurrentCommand();
  const int32_t Error = SendRequest();
  // A failed send never reaches the parser; the client goes idle and the listeners hear the error
  // at once.
  if (Error != 0) {
    FinishIdle();
    ReportDone(Command, Error);
  }
}

void TGRIBClient::RequestSources() {
  // The list is always asked for in the 12-field form; ReportDone still reports it as
  // gcReqSources.
  SelectCommand(gcReqSources2);
  FRecordIndex = 0;
  Send();
}

void TGRIBClient::RequestFilename(int32_t aId, const QStringList& Names, const QStringList& Values) {
  SelectCommand(gcReqFilename);
  AddParam("id", QByteArray::number(aId));
  // "co" is the number of name/value pairs that follow; a missing value (Values shorter than
  // Names) is sent as an empty one.
  AddParam("co", QByteArray::number(Names.size()));
  for (qsizetype I = 0; I < Names.size(); ++I) AddParam(Names[I].toUtf8(), Values.value(I).toUtf8());
  Send();
}

void TGRIBClient::Cancel() {
  // The transfer is aborted before going idle, so that no further reply data reaches the parser.
  AbortTransfer();
  FinishIdle();
}

void TGRIBClient::ResetParser() {
  // Back to the start of a reply: a result line, no field read, no record yet, no count.
  FState = stResult;
  FField = 0;
  FRecordIndex = -1;
  FCount = 0;
}

void TGRIBClient::ParseLine(const QByteArray& Line) {
  // Reads the whole line as an int32; on a bad number the command ends with -1 and the caller must
  // stop parsing this line.
  const auto Int = [this, &Line](int32_t& Value) {
    if (ServiceReadInt32(Line, Value)) return true;
    EndCommand(-1);
    return false;
  };
  switch (FState) {
    case stResult:
      // ReadResultLine decides whether the reply is a success; on false the line is not taken as a
      // result and the state stays.
      if (!ReadResultLine(Line)) return;
      FRecordIndex = -1;
      // A filename reply has no count line: its next line is the path.
      FState = CurrentCommand() == gcReqFilename ? stField : stCount;
      return;
    case stCount:
      if (!Int(FCount)) return;
      FState = stField;
      // The first record starts at field 1, which also advances FRecordIndex.
      FField = 1;
      return;
    case stField:
      break;
    default:
      return;
  }
  if (CurrentCommand() == gcReqFilename) {
    FFilePath = QString::fromUtf8(Line);
    // The path is the only line; stAfterRecord makes WantBytes true, so the end mark is read by
    // ParseBytes.
    FState = stAfterRecord;
    return;
  }
  const auto Text = QString::fromUtf8(Line);
  switch (FField) {
    case 1:
      // Field 1 starts a record, so the index counts records: 0 for the first, Count - 1 for the
      // last.
      ++FRecordIndex;
      if (!Int(FRecord.id)) return;
      break;
    case 2: if (!Int(FRecord.transfer)) return; break;
    case 3: if (!Int(FRecord.hasParams)) return; break;
    case 4: FRecord.paramNames = Text; break;
    case 5: FRecord.paramKinds = Text; break;
    case 6: FRecord.server = Text; break;
    case 7: FRecord.ftpUser = Text; break;
    case 8: FRecord.ftpPassword = Text; break;
    case 9: FRecord.displayName = Text; break;
    case 10: FRecord.defaultValues = Text; break;
    case 11: if (!Int(FRecord.kind)) return; break;
    case 12: if (!Int(FRecord.timeOffset)) return; break;
    default: break;
  }
  // Old-style lists end at defaultValues (10 fields); the two-form list adds kind and timeOffset
  // (12 fields).
  const int LastField = CurrentCommand() == gcReqSources ? 10 : 12;
  if (FField == LastField) {
    // After the last field the parser waits for the byte that either ends the list or begins the
    // next record.
    FState = stAfterRecord;
    FField = 1;
  } else {
    ++FField;
  }
}

qsizetype TGRIBClient::ParseBytes(const char* Data, qsizetype) {
  // Only the first byte is looked at; Size is not needed because one byte is decided at a time.
  const auto Byte = static_cast<uint8_t>(*Data);
  if (FState == stEnd) {
    // After the end mark nothing more may follow; any further byte fails the command.
    EndCommand(-1);
    return 1;
  }
  if (CurrentCommand() == gcReqFilename) {
    // A filename reply must end with the byte 255 right after its path line.
    if (Byte != 255) {
      EndCommand(-1);
      return 1;
    }
    FState = stEnd;
    if (OnRequestFilename) OnRequestFilename(FFilePath);
    return 1;
  }
  // Any byte but the end mark starts the next record's first line: it is left for the line reader.
  const int Command = CurrentCommand();
  // Byte 255 ends the list; any other byte means another record follows at field 1.
  FState = Byte == 255 ? stEnd : stField;
  if (OnRequestSources) OnRequestSources(FRecordIndex, FCount, FRecord);
  // The handler may have cancelled or started another command; then the byte is consumed and
  // nothing of the new command is touched.
  if (CurrentCommand() != Command) return 1;
  // Returning 0 leaves a non-end byte unread, so the line reader gets it as the first character of
  // the next record.
  return Byte == 255 ? 1 : 0;
}

int32_t TGRIBClient::CompletionResult(int Command) {
  // A reply that ended mid-line or before the end mark is incomplete.
  if (LinePending() || FState != stEnd) return -1;
  // The list must hold exactly the announced count: with a count of 3 the last index is 2, and 2 +
  // 1 = 3 succeeds.
  if (Command != gcReqFilename && FRecordIndex + 1 != FCount) return -1;
  return 0;
}

void TGRIBClient::ReportDone(int Command, int32_t Result) {
  // Both list forms are reported as gcReqSources; gcNone is never reported.
  const TGRIBCommand Reported = Command == gcReqFilename ? gcReqFilename : Command == gcNone ? gcNone : gcReqSources;
  if (Reported != gcNone && OnCommandDone) OnCommandDone(Reported, Result);
}

QString TGRIBClient::ErrorToText(int32_t Code) const {
  // The too-large text depends on which command got the oversized reply: the filename answer or
  // the source list.
  if (Code == ServiceReplyTooLarge)
    return ServiceTooLargeText(LangStr(TooLargeCommand() == gcReqFilename ? TextFilenameTooLarge : TextSourcesTooLarge),
                               TooLargeLimit());
  // The texts are handed over in a fixed order that ServiceErrorText relies on; the local path of
  // the requested file is passed with them.
  return ServiceErrorText(Code, {&TextProcess, &TextOverload, &TextInternal, &TextConnect, &TextNotFound},
                          DownloadFolder() + FFilePath, SocketError(), TransferReason());
}
