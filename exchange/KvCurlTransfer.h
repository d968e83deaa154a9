#pragma once
// One HTTP, HTTPS or FTP transfer over libcurl on a worker thread of its own. Headers, body blocks
// and the end are handed to the callbacks on the thread that owns the object (the UI thread), in
// order; nothing arrives after Abort or destruction. Protocols are limited to those the request
// allows, redirects to http and https and to a few hops, and TLS certificates are verified.
// Memory stays bounded whatever the server sends: a body larger than the request's MaxBytes is
// cut off as soon as it passes that size, and the worker waits while the owner's thread has not
// taken TransferMaxQueued bytes of it yet. A reply that ends before its end (short of its declared
// length, a chunked body without its last chunk, an FTP file short of its size) is an error, even
// when the server closed the connection in good order.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

struct TTransferRequest {
  QByteArray Url;
  bool Post = false;
  QByteArray Body;          // POST only
  QByteArray ContentType;   // POST only
  QByteArray UserAgent;
  QByteArray User;          // FTP login; never logged
  QByteArray Password;      // FTP login; never logged, never part of an error text
  bool AllowFtp = false;    // false: http and https only
  // The largest body taken; a larger one (declared or sent) ends with TransferErrorTooLarge.
  qint64 MaxBytes = qint64{1} << 20;
};

// Body bytes handed on but not yet delivered on the owner's thread, at most (and one block more).
constexpr qint64 TransferMaxQueued = qint64{4} << 20;

// How a transfer ended. Error: 0, or one of the codes below.
struct TTransferEnd {
  int Error = 0;
  int SocketError = 0;      // the system's error number for ErrorSocket
  long Status = 0;          // last HTTP status or FTP reply code
  qint64 Length = -1;       // declared body length, -1 when none was declared
  qint64 Received = 0;      // body bytes taken (delivered, or about to be, before OnDone)
  // TransferErrorTooLarge only: the declared length (HTTP) or size (FTP) passed MaxBytes, and the
  // body was refused before its first byte; false when the body itself ran past it.
  bool DeclaredTooLarge = false;
  QString Text;             // libcurl's explanation (English); holds no password
};

// Transfer errors, in the numbering the service clients report.
constexpr int TransferErrorHostNotFound = 11001;  // name lookup failed: the clients' -2000
constexpr int TransferErrorSocket = 10000;        // any other network failure: -2001 with SocketError
constexpr int TransferErrorCertificate = 10060;   // the server's TLS certificate was refused; Text says why
constexpr int TransferErrorLogin = 530;           // FTP login refused
constexpr int TransferErrorRefused = 1;           // protocol or redirect not allowed, bad URL
constexpr int TransferErrorAborted = 2;
constexpr int TransferErrorTooLarge = 3;          // the body passed the request's MaxBytes: cut off there
constexpr int TransferErrorIncomplete = 4;        // the reply ended before its end; what came is no whole reply

// What a transfer's worker and its owner's thread share (the abort, the queued bytes).
struct TCurlShared;

class TCurlTransfer final : public QObject {
 public:
  explicit TCurlTransfer(QObject* Parent = nullptr);
  ~TCurlTransfer() override;

  std::function<void(long Status, qint64 Length)> OnHeaders;  // once, before the first block
  std::function<void(const QByteArray& Block)> OnData;
  std::function<void(const TTransferEnd& End)> OnDone;

  void Start(const TTransferRequest& Request);
  // Stops the transfer; the callbacks are not called any more.
  void Abort();
  bool IsRunning() const { return FThread.joinable() && !FFinished; }
  // Body bytes received and not yet delivered: what the transfer holds in memory.
  qint64 Queued() const;

 private:
  void Run(TTransferRequest Request);
  void Join();

  std::thread FThread;
  std::shared_ptr<TCurlShared> FShared;
  bool FFinished = false;
};
