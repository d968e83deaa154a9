#pragma once
// A small HTTP server on 127.0.0.1 for the service and download tests: each path answers with the
// raw bytes given (status line, headers and body as written, so a test can send a short body or a
// redirect), then closes. Keeps the last request's body. Runs on the test's thread.

#include <QByteArray>
#include <QMap>
#include <QTcpServer>

#include <functional>

class TLocalHttpServer final : public QTcpServer {
 public:
  TLocalHttpServer();
  // The whole reply for Path ("/grib/grib.php").
  void SetReply(const QByteArray& Path, const QByteArray& Raw) { FReplies[Path] = Raw; }
  QByteArray Url(const QByteArray& Path) const;
  QByteArray LastBody() const { return FLastBody; }
  int Requests() const { return FRequests; }

  // "HTTP/1.1 <Status> X" with Content-Length of Body and the body.
  static QByteArray Reply(int Status, const QByteArray& Body);

 private:
  QMap<QByteArray, QByteArray> FReplies;
  QByteArray FLastBody;
  int FRequests = 0;
};

// Runs the event loop until Done() or the time runs out (ms); the result of Done().
bool WaitUntil(const std::function<bool()>& Done, int Timeout = 10000);
