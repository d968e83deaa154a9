#include "KvMapiMail.h"

#include "KvFileIO.h"
#include "LanguageStrings.h"

#include <kvlib/base/KvPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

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

// xdg-email may hand the message to the mail program as one compose string, in which addresses
// and attachment names are decoded and put between single quotes, joined by ",", after the shell
// has expanded wildcards and backslash escapes in them. A quote, a comma, a backslash or a
// wildcard in such a name could end its field and add others (recipients among them); runs of
// blanks would be joined into one. Subject and body reach the mail program still URL-encoded.
bool ComposeSafeChar(QChar C, QChar Previous) {
  if (C.isLetterOrNumber()) return true;
  if (C == u' ') return Previous != u' ';
  return QStringLiteral("._-()+/@").contains(C);
}

// An address starting with "-" would be read as an option of xdg-email.
bool PlainAddress(const QString& A) {
  if (A.trimmed().isEmpty() || A.startsWith(QLatin1Char('-')) || A.contains(u' ')) return false;
  return std::all_of(A.begin(), A.end(), [](QChar C) { return ComposeSafeChar(C, QChar()); });
}

// The attachments as the mail program may take them: a file whose path it would misread goes as a
// copy under a safe name, in a private folder that stays (the mail program reads the file only
// when the message is sent).
QStringList ComposeSafeAttachments(const QStringList& Files) {
  QStringList Safe;
  std::unique_ptr<QTemporaryDir> Copies;
  for (const QString& F : Files) {
    if (TMAPIMail::ComposeSafeFileName(F) == F) {
      Safe << F;
      continue;
    }
    if (!Copies) {
      QDir().mkpath(KvTempRoot());
      Copies = std::make_unique<QTemporaryDir>(KvTempRoot() + QStringLiteral("/harvex-mail-XXXXXX"));
      Copies->setAutoRemove(false);
      if (!Copies->isValid() || TMAPIMail::ComposeSafeFileName(Copies->path()) != Copies->path()) return {};
    }
    const QString Name = TMAPIMail::ComposeSafeFileName(QFileInfo(F).fileName());
    QString Copy = QDir(Copies->path()).filePath(Name);
    for (int N = 2; QFileInfo::exists(Copy); ++N) Copy = QDir(Copies->path()).filePath(QStringLiteral("%1 %2").arg(N).arg(Name));
    if (!QFile::copy(F, Copy)) return {};
    Safe << Copy;
  }
  return Safe;
}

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

QString TMAPIMail::ComposeSafeFileName(const QString& Name) {
  QString Safe;
  QChar Previous;
  for (const QChar C : Name) {
    Safe += ComposeSafeChar(C, Previous) ? C : QChar(u'_');
    Previous = C;
  }
  return Safe;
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
  Files = ComposeSafeAttachments(Files);
  if (Files.size() != Attachments.size()) return MailAttachmentOpenFailure;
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
