#pragma once
// One HTTP, HTTPS or FTP transfer over libcurl on a worker thread of its own. Headers, body blocks
// and the end are handed to the callbacks on the thread that owns the object (the UI thread), in
// order; nothing arrives after Abort or destruction. Protocols are limited to those the request
// allows, redirects to http and https and to a few hops, and TLS certificates are verified.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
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
};

// How a transfer ended. Error: 0, or one of the codes below.
struct TTransferEnd {
  int Error = 0;
  int SocketError = 0;      // the system's error number for ErrorSocket
  long Status = 0;          // last HTTP status or FTP reply code
  qint64 Length = -1;       // declared body length, -1 when none was declared
  QString Text;             // libcurl's explanation (English); holds no password
};

// Transfer errors, in the numbering the service clients report.
constexpr int TransferErrorHostNotFound = 11001;  // name lookup failed: the clients' -2000
constexpr int TransferErrorSocket = 10000;        // any other network failure: -2001 with SocketError
constexpr int TransferErrorCertificate = 10060;   // the server's TLS certificate was refused; Text says why
constexpr int TransferErrorLogin = 530;           // FTP login refused
constexpr int TransferErrorRefused = 1;           // protocol or redirect not allowed, bad URL
constexpr int TransferErrorAborted = 2;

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

 private:
  void Run(TTransferRequest Request);
  void Join();

  std::thread FThread;
  std::shared_ptr<std::atomic<bool>> FAbort = std::make_shared<std::atomic<bool>>(false);
  bool FFinished = false;
};
