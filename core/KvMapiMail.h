#pragma once
// An e-mail with file attachments, handed to the desktop's mail program through xdg-email, which
// opens its compose window filled in; the user sends it from there. Every part of the message
// goes to xdg-email as an argument of its own, never through a shell. Results keep the classic
// mail-client codes (0 success, 1 user abort, 11 attachment not found ...); MailProgramMissing
// means there is no mail program to hand the message to at all. UI thread.

#include <QString>
#include <QStringList>

#include <functional>

// xdg-email (or the mail program behind it) is not installed.
constexpr int MailProgramMissing = -1;
constexpr int MailUserAbort = 1;
constexpr int MailFailure = 2;
constexpr int MailAttachmentNotFound = 11;
constexpr int MailAttachmentOpenFailure = 12;
constexpr int MailNoRecipient = 14;

class TMAPIMail {
 public:
  TMAPIMail() = default;

  // Sends with the fields below; when the result is not 0 the matching event fires. Returns the
  // result code.
  int Send();
  // The arguments for xdg-email: CC and BCC addresses, subject, body, attachments, then the To
  // addresses. Empty texts are left out.
  static QStringList MailArguments(const QString& Subject, const QString& NoteText, const QStringList& Attachments,
                                   const QStringList& ToList, const QStringList& CCList, const QStringList& BCCList);
  // Name with every character that the mail program's compose string would misread (quotes,
  // commas, backslashes, wildcards, a second blank in a row ...) as "_"; letters and digits of
  // every script stay. An attachment whose path changes so is handed on as a copy so named.
  static QString ComposeSafeFileName(const QString& Name);
  // Checks the attachments and addresses (one holding what the compose string would misread is
  // refused), finds xdg-email on the PATH and waits until it has
  // handed the message on (the events meanwhile are handled). FromAddress is not used: the desktop's
  // mail program sends from its own account.
  static int SendMail(const QString& Subject, const QString& NoteText, const QStringList& Attachments,
                      const QStringList& ToList, const QStringList& CCList, const QStringList& BCCList,
                      const QString& FromAddress);
  // The message of a result code in the user's language; empty for 0 and unknown codes.
  static QString ErrorText(int Code);

  QString FromAddress;
  QStringList Body;  // joined with line breaks
  QStringList ToList;
  QStringList CCList;
  QStringList BCCList;
  QString Subject;
  QStringList Attachments;  // full file names
  // The compose window is always shown: the desktop's mail program sends nothing unseen.
  bool ShowDialog = true;

  std::function<void()> OnAttachmentNotFound;
  std::function<void()> OnAttachmentOpenFailure;
  std::function<void()> OnTooManyFiles;
  std::function<void()> OnTooManyRecipients;
  std::function<void()> OnTextTooLarge;
  std::function<void()> OnUserAbort;
  std::function<void()> OnMailProgramMissing;
};
