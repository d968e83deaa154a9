#include "KvMapiMail.h"

#include "KvFileIO.h"
#include "LanguageStrings.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr TLanguageStrings TextProgramMissing = {
    "No e-mail program could be found. Install an e-mail program (and xdg-email, of the xdg-utils package) "
    "to send e-mail from Harvex. No message was sent.",
    "Er is geen e-mailprogramma gevonden. Installeer een e-mailprogramma (en xdg-email, uit het pakket "
    "xdg-utils) om e-mail vanuit Harvex te versturen. Er is geen bericht verzonden.",
    "Es wurde kein E-Mail-Programm gefunden. Installieren Sie ein E-Mail-Programm (und xdg-email aus dem "
    "Paket xdg-utils), um E-Mails aus Harvex zu senden. Es wurde keine Nachricht gesendet.",
    "Aucun programme de messagerie n'a été trouvé. Installez un programme de messagerie (et xdg-email, du "
    "paquet xdg-utils) pour envoyer des e-mails depuis Harvex. Aucun message n'a été envoyé.",
    "No se encontró ningún programa de correo electrónico. Instale un programa de correo (y xdg-email, del "
    "paquete xdg-utils) para enviar correo desde Harvex. No se envió ningún mensaje.",
    "Non è stato trovato alcun programma di posta elettronica. Installare un programma di posta (e xdg-email, "
    "del pacchetto xdg-utils) per inviare e-mail da Harvex. Nessun messaggio è stato inviato.",
    "Der blev ikke fundet noget e-mailprogram. Installer et e-mailprogram (og xdg-email fra pakken "
    "xdg-utils) for at sende e-mail fra Harvex. Der blev ikke sendt nogen meddelelse.",
    "Inget e-postprogram hittades. Installera ett e-postprogram (och xdg-email ur paketet xdg-utils) för "
    "att skicka e-post från Harvex. Inget meddelande skickades."};

struct TErrorText {
  int Code;
  const char* Text;
};

// The classic mail-client results, as the client itself words them.
constexpr TErrorText ErrorTexts[] = {
    {1, "The user canceled one of the dialog boxes. No message was sent."},
    {2, "One or more unspecified errors occurred. No message was sent."},
    {3, "There was no default logon, and the user failed to log on successfully when the logon dialog box was "
        "displayed. No message was sent."},
    {5, "There was insufficient memory to proceed. No message was sent."},
    {9, "There were too many file attachments. No message was sent."},
    {10, "There were too many recipients. No message was sent."},
    {11, "The specified attachment was not found. No message was sent."},
    {12, "The specified attachment could not be opened. No message was sent."},
    {14, "A recipient did not appear in the address list. No message was sent."},
    {15, "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent."},
    {18, "The text in the message was too large to sent. The message was not sent."},
    {21, "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. "
         "No message was sent."},
};

// xdg-email's exit codes: 1 bad arguments, 2 a file does not exist, 3 a required tool is
// missing, 4 the action failed, 5 a file cannot be read.
int ResultOfExitCode(uint32_t ExitCode) {
  switch (ExitCode) {
    case 0: return 0;
    case 2: return MailAttachmentNotFound;
    case 3: return MailProgramMissing;
    case 5: return MailAttachmentOpenFailure;
    default: return MailFailure;
  }
}

// An address starting with "-" would be read as an option of xdg-email.
bool PlainAddress(const QString& A) { return !A.trimmed().isEmpty() && !A.startsWith(QLatin1Char('-')); }

}  // namespace

QStringList TMAPIMail::MailArguments(const QString& Subject, const QString& NoteText, const QStringList& Attachments,
                                     const QStringList& ToList, const QStringList& CCList,
                                     const QStringList& BCCList) {
  QStringList Args{QStringLiteral("--utf8")};
  for (const QString& A : CCList) Args << QStringLiteral("--cc") << A;
  for (const QString& A : BCCList) Args << QStringLiteral("--bcc") << A;
  if (!Subject.isEmpty()) Args << QStringLiteral("--subject") << Subject;
  if (!NoteText.isEmpty()) Args << QStringLiteral("--body") << NoteText;
  for (const QString& F : Attachments) Args << QStringLiteral("--attach") << F;
  Args << ToList;
  return Args;
}

int TMAPIMail::SendMail(const QString& Subject, const QString& NoteText, const QStringList& Attachments,
                        const QStringList& ToList, const QStringList& CCList, const QStringList& BCCList,
                        const QString& /*FromAddress*/) {
  QStringList Files;
  for (const QString& F : Attachments) {
    const QFileInfo Info(F);
    if (!Info.isFile()) return MailAttachmentNotFound;
    if (!Info.isReadable()) return MailAttachmentOpenFailure;
    Files << Info.absoluteFilePath();  // absolute, so that no name starts with "-"
  }
  for (const QStringList* List : {&ToList, &CCList, &BCCList})
    if (!std::all_of(List->begin(), List->end(), PlainAddress)) return MailNoRecipient;

  const QString Program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (Program.isEmpty()) return MailProgramMissing;
  uint32_t ExitCode = 0;
  if (!ShellExecuteAndWait(Program, MailArguments(Subject, NoteText, Files, ToList, CCList, BCCList), QString(),
                           ExitCode, true))
    return MailProgramMissing;
  // The program quit while waiting: xdg-email runs on to its own end and hands the message on.
  if (ExitCode == KvStillActive) return 0;
  return ResultOfExitCode(ExitCode);
}

int TMAPIMail::Send() {
  const int Result = SendMail(Subject, Body.join(QLatin1Char('\n')), Attachments, ToList, CCList, BCCList, FromAddress);
  const std::function<void()>* Event = nullptr;
  switch (Result) {
    case MailProgramMissing: Event = &OnMailProgramMissing; break;
    case MailUserAbort: Event = &OnUserAbort; break;
    case 9: Event = &OnTooManyFiles; break;
    case 10: Event = &OnTooManyRecipients; break;
    case MailAttachmentNotFound: Event = &OnAttachmentNotFound; break;
    case MailAttachmentOpenFailure: Event = &OnAttachmentOpenFailure; break;
    case 18: Event = &OnTextTooLarge; break;
    default: break;
  }
  if (Event && *Event) (*Event)();
  return Result;
}

QString TMAPIMail::ErrorText(int Code) {
  if (Code == MailProgramMissing) return LangStr(TextProgramMissing);
  for (const TErrorText& E : ErrorTexts)
    if (E.Code == Code) return QString::fromLatin1(E.Text);
  return {};
}
