#pragma once
// What the GRIB service client and the update service client share: the scrambled "d=" request
// body, one POST at a time over a TCurlTransfer, the LF-ended reply lines gathered across any
// split of the reply, and the early end that reports a command once. UI thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TCurlTransfer;
struct TTransferEnd;

// A reply line longer than this is no line of the service: the command ends with
// ServiceReplyTooLong instead of gathering memory without bound.
constexpr qsizetype ServiceMaxLineLength = 64 * 1024;
constexpr int32_t ServiceReplyTooLong = -1004;
// The reply was larger than the command's ReplyLimit: it was cut off there and not used. The
// client's text names what was too large.
constexpr int32_t ServiceReplyTooLarge = -1005;
// The reply ended before its end (short of its declared length, or a chunked reply without its
// last chunk), however the server closed the connection: nothing of it is used.
constexpr int32_t ServiceReplyIncomplete = -1006;
// The limit of the small replies: version records, the list of GRIB sources, a file name.
constexpr qint64 ServiceMaxListReply = qint64{1} << 20;
// The service's TLS certificate was refused; the client's TransferReason says why.
constexpr int32_t ServiceCertificateRefused = -2002;

// Our scrambling constant: below 0x20, so every printable query byte stays printable (>= 0x20)
// and so takes two hexadecimal digits; the hex text then decodes uniquely.
constexpr uint8_t ServiceScrambleKey = 0x17;

// The request body "d=" + the query XORed with the key, each byte in upper-case hex without a
// leading zero.
QByteArray ServiceEncodeRequest(const QByteArray& Query);
// A decimal Int32 in the whole of Line (optional sign); false for anything else (blanks, CR).
bool ServiceReadInt32(const QByteArray& Line, int32_t& Value);
// The file name part of a name from a server: what follows the last "/" or "\"; empty when that
// is empty, "." or "..", or holds a control character.
QString ServicePlainFileName(const QByteArray& Name);
// Name in Folder, or with " (2)", " (3)" ... before its extension when a file of that name is
// there or among Taken (names promised to files not yet in place): a name from a server never
// chooses which of the user's files is replaced.
QString ServiceFreeFileName(const QString& Folder, const QString& Name, const QStringList& Taken = {});
// The texts of one service for its result codes (%1: the support e-mail address where one stands).
struct TServiceTexts {
  const std::array<const char*, 8>* Process;   // 400..406, 408..502, 504, 505
  const std::array<const char*, 8>* Overload;  // 503
  const std::array<const char*, 8>* Internal;  // -1..-4, -1000
  const std::array<const char*, 8>* Connect;   // -100..-103, -2000
  const std::array<const char*, 8>* NotFound;  // -5; nullptr: no text
};
// The message for a result code (ServiceReplyTooLong and ServiceReplyIncomplete among them); "" for 0 and codes without one. WriteFile names the file of -1002,
// Reason is libcurl's for ServiceCertificateRefused.
QString ServiceErrorText(int32_t Code, const TServiceTexts& Texts, const QString& WriteFile, int32_t SocketError,
                         const QString& Reason);
// "%1" of Text (a text of ServiceReplyTooLarge) filled with the limit ("4 MB").
QString ServiceTooLargeText(const QString& Text, qint64 Limit);
// The service URL from the settings ("Services" Name), or Default when none is stored.
QString ServiceURLSetting(const QString& Name, const QString& Default);

class TServiceClient : public QObject {
 public:
  explicit TServiceClient(QObject* Parent);
  ~TServiceClient() override;

  QString URL() const { return FURL; }
  void SetURL(const QString& Value) { FURL = Value; }
  QString DownloadFolder() const { return FDownloadFolder; }
  // Adds a trailing "/".
  void SetDownloadFolder(const QString& Value);
  int32_t SocketError() const { return FSocketError; }
  // libcurl's explanation of the last failed transfer (English).
  QString TransferReason() const { return FTransferReason; }
  // The command whose reply was too large (ServiceReplyTooLarge) last, and its limit.
  int TooLargeCommand() const { return FTooLargeCommand; }
  qint64 TooLargeLimit() const { return ReplyLimit(FTooLargeCommand); }

  // The transfer's events; public so that a test can hand in a reply split at any byte.
  void DocumentData(const QByteArray& Block);
  void RequestDone(const TTransferEnd& End);
  void SetHttpStatus(long Status) { FHttpStatus = Status; }

 protected:
  // The command's code on the wire goes in as the pair "c".
  void StartQuery(int Command, const char* Code);
  void AddParam(const QByteArray& Name, const QByteArray& Value);
  // 0, or -100 when the URL is no http or https URL.
  int32_t SendRequest();
  void AbortTransfer();
  // Reports Result for the current command now and ignores the rest of the reply.
  void EndCommand(int32_t Result);
  int CurrentCommand() const { return FCommand; }
  void FinishIdle() { FCommand = 0; }

  // Reply bytes that the parser takes as bytes (end marks, raw file bytes) while WantBytes says
  // so. Returns how many of Data it used; 0 only when it changed its state to read lines.
  virtual qsizetype ParseBytes(const char* Data, qsizetype Size) = 0;
  virtual void ParseLine(const QByteArray& Line) = 0;
  virtual void ResetParser() = 0;
  // The checks of a completed transfer for the current command, when the result is still 0.
  virtual int32_t CompletionResult(int Command) = 0;
  virtual void ReportDone(int Command, int32_t Result) = 0;
  // True while the parser takes bytes rather than lines.
  virtual bool WantBytes() const = 0;
  // The most reply bytes the command's format can need; a server that sends more is cut off.
  virtual qint64 ReplyLimit(int Command) const = 0;
  // Reads the result line: false when parsing stops (the command was ended).
  bool ReadResultLine(const QByteArray& Line);
  bool LinePending() const { return !FLine.isEmpty(); }

  int32_t FResult = 0;

 private:
  QString FURL;
  QString FDownloadFolder;
  QByteArray FQuery;
  QByteArray FLine;
  int FCommand = 0;
  int FTooLargeCommand = 0;
  qint64 FReceived = 0;  // reply bytes of the current command
  long FHttpStatus = 0;
  int32_t FSocketError = 0;
  QString FTransferReason;
  std::unique_ptr<TCurlTransfer> FTransfer;
};
