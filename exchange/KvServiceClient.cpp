/*
 * Shared base for the service clients. A request is built with StartQuery and AddParam, scrambled
 * and hex-encoded by ServiceEncodeRequest, and posted through TCurlTransfer by SendRequest. Reply
 * blocks arrive in DocumentData, which caps their total at ReplyLimit and hands them to the
 * subclass as whole lines (ParseLine) or, while WantBytes is true, as raw bytes (ParseBytes).
 * FCommand is nonzero only while a command runs; EndCommand and RequestDone clear it, which stops
 * parsing and keeps a command from being reported twice. RequestDone turns the transfer's end into
 * a result code, and ServiceErrorText turns codes into user texts.
 */
#include "KvServiceClient.h"

#include "KvCurlTransfer.h"

#include <core/AppReg.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <limits>

namespace {

// Root under which ServiceURLSetting reads its settings.
constexpr int RootProgram = 1;
const char* const SupportMail = "support@quenzor.example";

// %1 takes the support mail address.
const TLanguageStrings TextProxy = {
    "Proxy authentication required.\r\n\r\nPlease contact your network administrator. If the problem persists, contact Quenzor at %1 to report the problem.",
    "Proxy-authenticatie vereist.\r\n\r\nNeem contact op met uw netwerkbeheerder. Meld het probleem bij Quenzor via %1 als het blijft.",
    "Proxy-Authentifizierung erforderlich.\r\n\r\nBitte wenden Sie sich an Ihren Netzwerkadministrator. Wenn das Problem bleibt, melden Sie es Quenzor unter %1.",
    "Authentification du proxy requise.\r\n\r\nContactez votre administrateur réseau. Si le problème persiste, signalez-le à Quenzor à %1.",
    "Se requiere autenticación del proxy.\r\n\r\nContacte con su administrador de red. Si el problema persiste, comuníquelo a Quenzor en %1.",
    "Autenticazione proxy richiesta.\r\n\r\nContattare l'amministratore di rete. Se il problema persiste, segnalarlo a Quenzor a %1.",
    "Proxy-godkendelse kræves.\r\n\r\nKontakt din netværksadministrator. Hvis problemet fortsætter, så meld det til Quenzor på %1.",
    "Proxyautentisering krävs.\r\n\r\nKontakta din nätverksadministratör. Om problemet kvarstår, rapportera det till Quenzor på %1."};
// %1 takes libcurl's reason or, when it gave none, the bare error number.
const TLanguageStrings ServiceTextSocket = {
    "A network error occurred: %1", "Er is een netwerkfout opgetreden: %1",
    "Ein Netzwerkfehler ist aufgetreten: %1", "Une erreur réseau s'est produite : %1",
    "Se produjo un error de red: %1", "Si è verificato un errore di rete: %1",
    "Der opstod en netværksfejl: %1", "Ett nätverksfel inträffade: %1"};
// libcurl words the reason itself ("SSL certificate problem: self-signed certificate").
const TLanguageStrings ServiceTextCertificate = {
    "The server's certificate was not accepted: %1",
    "Het certificaat van de server is niet geaccepteerd: %1",
    "Das Zertifikat des Servers wurde nicht anerkannt: %1",
    "Le certificat du serveur n'a pas été accepté : %1",
    "No se aceptó el certificado del servidor: %1",
    "Il certificato del server non è stato accettato: %1",
    "Serverens certifikat blev ikke godkendt: %1",
    "Serverns certifikat godtogs inte: %1"};
// %1 takes the full path of the file that could not be written.
const TLanguageStrings ServiceTextWrite = {
    "Could not write to the file \"%1\". Please check the following points:\r\n\r\n  - You may not have sufficient access rights to this folder\r\n  - The file may be in use by another program\r\n  - The disk may be full",
    "Kan niet schrijven naar het bestand \"%1\". Controleer het volgende:\r\n\r\n  - U hebt misschien onvoldoende rechten voor deze map\r\n  - Het bestand is misschien in gebruik door een ander programma\r\n  - De schijf is misschien vol",
    "Die Datei \"%1\" konnte nicht geschrieben werden. Bitte prüfen Sie:\r\n\r\n  - Sie haben vielleicht keine ausreichenden Rechte für diesen Ordner\r\n  - Die Datei wird vielleicht von einem anderen Programm verwendet\r\n  - Der Datenträger ist vielleicht voll",
    "Impossible d'écrire dans le fichier \"%1\". Vérifiez les points suivants :\r\n\r\n  - Vous n'avez peut-être pas les droits d'accès à ce dossier\r\n  - Le fichier est peut-être utilisé par un autre programme\r\n  - Le disque est peut-être plein",
    "No se pudo escribir en el archivo \"%1\". Compruebe lo siguiente:\r\n\r\n  - Puede que no tenga permisos suficientes en esta carpeta\r\n  - Puede que otro programa esté usando el archivo\r\n  - Puede que el disco esté lleno",
    "Impossibile scrivere nel file \"%1\". Controllare quanto segue:\r\n\r\n  - Potrebbero mancare i diritti di accesso a questa cartella\r\n  - Il file potrebbe essere in uso da un altro programma\r\n  - Il disco potrebbe essere pieno",
    "Kunne ikke skrive til filen \"%1\". Kontrollér følgende:\r\n\r\n  - Du har måske ikke tilstrækkelige rettigheder til denne mappe\r\n  - Filen bruges måske af et andet program\r\n  - Disken er måske fuld",
    "Kunde inte skriva till filen \"%1\". Kontrollera följande:\r\n\r\n  - Du kanske saknar behörighet till den här mappen\r\n  - Filen kanske används av ett annat program\r\n  - Disken kanske är full"};

const TLanguageStrings ServiceTextTooLong = {
    "The server's reply was far longer than the service sends and was not read.",
    "Het antwoord van de server was veel langer dan de dienst stuurt en is niet gelezen.",
    "Die Antwort des Servers war weit länger als die des Dienstes und wurde nicht gelesen.",
    "La réponse du serveur était bien plus longue que celles du service et n'a pas été lue.",
    "La respuesta del servidor era mucho más larga que las del servicio y no se leyó.",
    "La risposta del server era molto più lunga di quelle del servizio e non è stata letta.",
    "Serverens svar var langt længere end tjenestens svar og blev ikke læst.",
    "Serverns svar var långt längre än tjänstens svar och lästes inte."};

const TLanguageStrings ServiceTextIncomplete = {
    "The connection to the server ended before its whole reply had arrived, and nothing of it was used. Please try again later.",
    "De verbinding met de server werd verbroken voordat het hele antwoord was ontvangen; er is niets van gebruikt. Probeer het later opnieuw.",
    "Die Verbindung zum Server endete, bevor seine ganze Antwort angekommen war; nichts davon wurde verwendet. Bitte versuchen Sie es später erneut.",
    "La connexion au serveur s'est terminée avant que toute sa réponse soit arrivée ; rien n'en a été utilisé. Veuillez réessayer plus tard.",
    "La conexión con el servidor terminó antes de que llegara toda su respuesta y no se usó nada de ella. Inténtelo más tarde.",
    "La connessione al server si è chiusa prima che arrivasse tutta la risposta e non ne è stato usato nulla. Riprovare più tardi.",
    "Forbindelsen til serveren sluttede, før hele svaret var modtaget, og intet af det blev brugt. Prøv igen senere.",
    "Anslutningen till servern bröts innan hela svaret hade kommit, och inget av det användes. Försök igen senare."};

}  // namespace

QByteArray ServiceEncodeRequest(const QByteArray& Query) {
  static const char Digits[] = "0123456789ABCDEF";
  QByteArray Body("d=");
  for (const char C : Query) {
    // Each byte is XORed with ServiceScrambleKey and written as upper-case hex; a result below 16
    // gives one digit, so 0x0A becomes "A" while 0x4F becomes "4F".
    const auto Byte = static_cast<uint8_t>(static_cast<uint8_t>(C) ^ ServiceScrambleKey);
    if (Byte >= 16) Body += Digits[Byte >> 4];
    Body += Digits[Byte & 15];
  }
  return Body;  // hex text needs no URL encoding
}

// Accepts only an optional sign followed by digits, with no spaces; an empty or sign-only line
// gives false.
bool ServiceReadInt32(const QByteArray& Line, int32_t& Value) {
  qsizetype I = 0;
  bool Negative = false;
  if (I < Line.size() && (Line[I] == '-' || Line[I] == '+')) Negative = Line[I++] == '-';
  if (I == Line.size()) return false;
  int64_t N = 0;
  for (; I < Line.size(); ++I) {
    if (Line[I] < '0' || Line[I] > '9') return false;
    N = N * 10 + (Line[I] - '0');
    // The bound INT32_MAX + 1 lets "-2147483648" through, while longer numbers are stopped before
    // N can overflow.
    if (N > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (Negative) N = -N;
  // A positive 2147483648 passes the loop and is refused here.
  if (N > std::numeric_limits<int32_t>::max()) return false;
  Value = static_cast<int32_t>(N);
  return true;
}

QString ServicePlainFileName(const QByteArray& Name) {
  // Either separator counts; lastIndexOf gives -1 when neither occurs, so mid(0) keeps the whole
  // name, and "a/b\c.exe" gives "c.exe".
  const qsizetype Cut = std::max(Name.lastIndexOf('/'), Name.lastIndexOf('\\'));
  const QByteArray Base = Name.mid(Cut + 1);
  // An empty result means refused, and callers treat it as a malformed name.
  if (Base.isEmpty() || Base == "." || Base == "..") return {};
  for (const char C : Base)
    if (static_cast<uint8_t>(C) < 0x20 || C == 0x7F) return {};
  return QString::fromUtf8(Base);
}

// Returns Name itself if it is free, else "Base (N)Extension" for the smallest N from 2 that is
// free.
QString ServiceFreeFileName(const QString& Folder, const QString& Name, const QStringList& Taken) {
  const QDir Dir(Folder);
  const auto Used = [&Dir, &Taken](const QString& Candidate) {
    return Taken.contains(Candidate) || QFileInfo::exists(Dir.filePath(Candidate));
  };
  // A name counts as used if it is in Taken or already exists in Folder.
  if (!Used(Name)) return Name;
  const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
  // Only a dot after the first character splits off the extension: "setup.exe" gives "setup
  // (2).exe", ".profile" gives ".profile (2)".
  const QString Base = Dot > 0 ? Name.left(Dot) : Name;
  const QString Extension = Dot > 0 ? Name.mid(Dot) : QString();
  QString Free;
  for (int N = 2; Free.isEmpty() || Used(Free); ++N)
    Free = QStringLiteral("%1 (%2)%3").arg(Base).arg(N).arg(Extension);
  return Free;
}

QString ServiceTooLargeText(const QString& Text, qint64 Limit) {
  // The text's %1 takes Limit formatted by FormatByteSize.
  return Text.arg(FormatByteSize(0, 0, false, Limit));
}

QString ServiceURLSetting(const QString& Name, const QString& Default) {
  // Read from the "Services" section under the program root, with Default passed as the fallback.
  return AppRegReadStringDef(GetAppReg(), RootProgram, QStringLiteral("Services"), Name, Default);
}

TServiceClient::TServiceClient(QObject* Parent) : QObject(Parent) {}

TServiceClient::~TServiceClient() = default;

void TServiceClient::SetDownloadFolder(const QString& Value) {
  FDownloadFolder = Value;
  // A trailing '/' lets callers append a plain file name directly; an empty folder stays empty.
  if (!FDownloadFolder.isEmpty() && !FDownloadFolder.endsWith(QLatin1Char('/'))) FDownloadFolder += QLatin1Char('/');
}

void TServiceClient::StartQuery(int Command, const char* Code) {
  // Must precede any AddParam of a command, since it empties the query and puts "c" first.
  FCommand = Command;
  FLine.clear();
  FReceived = 0;
  FQuery.clear();
  AddParam("c", Code);
}

void TServiceClient::AddParam(const QByteArray& Name, const QByteArray& Value) {
  // Parameters are joined in call order with '&'; values are not URL-encoded because the whole
  // query is hex-encoded later.
  if (!FQuery.isEmpty()) FQuery += '&';
  FQuery += Name + '=' + Value;
}

int32_t TServiceClient::SendRequest() {
  // Per-request state is reset, the subclass parser included, so a resent query parses its reply
  // from the start.
  FLine.clear();
  FResult = 0;
  FHttpStatus = 0;
  FReceived = 0;
  ResetParser();
  const QUrl Url(FURL);
  // -100 is reported with the connection text by ServiceErrorText.
  if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
    return -100;
  TTransferRequest Request;
  Request.Url = Url.toEncoded();
  Request.Post = true;
  Request.Body = ServiceEncodeRequest(FQuery);
  Request.ContentType = "application/x-www-form-urlencoded";
  // The transfer stops at the same limit that DocumentData checks.
  Request.MaxBytes = ReplyLimit(FCommand);
  if (IProgInfo* Info = GetProgInfo())
    Request.UserAgent = (ProgInfoProductTitle(Info) + QLatin1Char(' ') +
                         QString::number(ProgInfoVersion(Info) >> 24)).toUtf8();
  // Replacing FTransfer destroys any previous transfer object; its callbacks below capture this.
  FTransfer = std::make_unique<TCurlTransfer>();
  // The status is kept so that DocumentData can skip an error page's body.
  FTransfer->OnHeaders = [this](long Status, qint64) { FHttpStatus = Status; };
  FTransfer->OnData = [this](const QByteArray& Block) { DocumentData(Block); };
  FTransfer->OnDone = [this](const TTransferEnd& End) { RequestDone(End); };
  FTransfer->Start(Request);
  return 0;
}

void TServiceClient::AbortTransfer() {
  if (FTransfer) FTransfer->Abort();
}

void TServiceClient::EndCommand(int32_t Result) {
  const int Command = FCommand;
  // FCommand is cleared before the abort, so the RequestDone that may follow returns early and the
  // command is reported only here.
  FCommand = 0;
  FResult = Result;
  AbortTransfer();
  ReportDone(Command, Result);
}

bool TServiceClient::ReadResultLine(const QByteArray& Line) {
  int32_t Code = 0;
  // An empty result line gives -1000 and a non-numeric one -1, both shown with the internal-error
  // text; a nonzero number is the server's own code.
  if (Line.isEmpty()) {
    EndCommand(-1000);
    return false;
  }
  if (!ServiceReadInt32(Line, Code)) {
    EndCommand(-1);
    return false;
  }
  if (Code != 0) {
    EndCommand(Code);
    return false;
  }
  return true;
}

void TServiceClient::DocumentData(const QByteArray& Block) {
  // Blocks arriving after a command has ended are dropped.
  if (FCommand == 0) return;
  if (FHttpStatus >= 400) {
    // An error page's body is not parsed; its status becomes the result that RequestDone reports.
    FResult = static_cast<int32_t>(FHttpStatus);
    return;
  }
  // The transfer cuts a reply off at the same size; this holds for any other source of blocks.
  FReceived += Block.size();
  if (FReceived > ReplyLimit(FCommand)) {
    FTooLargeCommand = FCommand;
    EndCommand(ServiceReplyTooLarge);
    return;
  }
  const char* Data = Block.constData();
  qsizetype Left = Block.size();
  const int Command = FCommand;
  // The loop stops as soon as a hook ends or replaces the command, so leftover bytes are not read
  // under another command.
  while (Left > 0 && FCommand == Command) {
    if (WantBytes()) {
      // ParseBytes returns how many bytes it took; the subclass takes 0 only after leaving its
      // byte state, so the loop then reads those bytes as a line.
      const qsizetype Used = ParseBytes(Data, Left);
      Data += Used;
      Left -= Used;
      continue;
    }
    const char* End = static_cast<const char*>(memchr(Data, '\n', static_cast<size_t>(Left)));
    // The limit covers the partial line already held plus this piece: 10 bytes held and 5 more
    // before the newline count as 15.
    if (FLine.size() + (End ? End - Data : Left) > ServiceMaxLineLength) {
      FLine.clear();
      EndCommand(ServiceReplyTooLong);
      break;
    }
    if (!End) {
      // Without a newline the piece waits in FLine for the next block.
      FLine.append(Data, Left);
      break;
    }
    FLine.append(Data, End - Data);
    Left -= End - Data + 1;
    Data = End + 1;
    // The line is copied out and FLine emptied before ParseLine, so FLine is clear for the next
    // line whatever the hook does.
    const QByteArray Line = FLine;
    FLine.clear();
    ParseLine(Line);
  }
}

void TServiceClient::RequestDone(const TTransferEnd& End) {
  const int Command = FCommand;
  FCommand = 0;
  if (Command == 0) return;  // ended early or cancelled: reported already, or not at all
  // The transfer's own text is kept for the socket and certificate messages.
  FTransferReason = End.Text;
  if (End.Error == TransferErrorHostNotFound || End.Error == TransferErrorRefused) {
    // -2000 is shown with the connection text.
    FResult = -2000;
  } else if (End.Error == TransferErrorCertificate) {
    FResult = ServiceCertificateRefused;
  } else if (End.Error == TransferErrorTooLarge) {
    // An error page too large to read still says what went wrong by its status.
    FTooLargeCommand = Command;
    FResult = End.Status >= 400 ? static_cast<int32_t>(End.Status) : ServiceReplyTooLarge;
  } else if (End.Error == TransferErrorIncomplete) {
    // Whatever the parser made of the bytes that came, the reply was not whole; an error page cut
    // off still says what went wrong by its status.
    FResult = End.Status >= 400 ? static_cast<int32_t>(End.Status) : ServiceReplyIncomplete;
  } else if (End.Error != 0) {
    // Other transfer errors keep the socket error number for the message.
    FResult = -2001;
    FSocketError = End.SocketError;
  } else if (FResult == 0) {
    // Only a clean transfer with no result yet lets the subclass judge the reply; an HTTP error
    // status recorded by DocumentData is reported as it is.
    FResult = CompletionResult(Command);
  }
  ReportDone(Command, FResult);
}

QString ServiceErrorText(int32_t Code, const TServiceTexts& Texts, const QString& WriteFile, int32_t SocketError,
                         const QString& Reason) {
  const QString Mail = QString::fromLatin1(SupportMail);
  // 407 is checked before the 400 range so that proxy authentication gets its own text.
  if (Code == 407) return LangStr(TextProxy).arg(Mail);
  if (Code == 503) return LangStr(*Texts.Overload);
  // Other client and server errors share the process text.
  if ((Code >= 400 && Code <= 502) || Code == 504 || Code == 505) return LangStr(*Texts.Process).arg(Mail);
  if (Code == -5 && Texts.NotFound) return LangStr(*Texts.NotFound);
  // -1 to -4 and -1000 mean a reply the client could not use.
  if ((Code >= -4 && Code <= -1) || Code == -1000) return LangStr(*Texts.Internal).arg(Mail);
  if ((Code >= -103 && Code <= -100) || Code == -2000) return LangStr(*Texts.Connect);
  if (Code == -1002) return LangStr(ServiceTextWrite).arg(WriteFile);
  // libcurl's own words say what went wrong; the bare error number only where it gave none.
  if (Code == -2001) return LangStr(ServiceTextSocket).arg(Reason.isEmpty() ? QString::number(SocketError) : Reason);
  if (Code == ServiceCertificateRefused) return LangStr(ServiceTextCertificate).arg(Reason);
  if (Code == ServiceReplyTooLong) return LangStr(ServiceTextTooLong);
  if (Code == ServiceReplyIncomplete) return LangStr(ServiceTextIncomplete);
  // Codes not listed above give an empty string.
  return {};
}
