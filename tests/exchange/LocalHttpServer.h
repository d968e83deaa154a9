#pragma once
// A small HTTP server on 127.0.0.1 for the service and download tests: each path answers with the
// raw bytes given (status line, headers and body as written, so a test can send a short body or a
// redirect), then closes, or with a body without end (a server that never stops sending). Keeps
// the last request's body. Runs on the test's thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

class TLocalHttpServer final : public QTcpServer {
 public:
  TLocalHttpServer();
  // The whole reply for Path ("/grib/grib.php").
  void SetReply(const QByteArray& Path, const QByteArray& Raw) { FReplies[Path] = Raw; }
  // A reply made from the request's body (a service that answers by command).
  void SetHandler(const QByteArray& Path, const std::function<QByteArray(const QByteArray& Body)>& Handler) {
    FHandlers[Path] = Handler;
  }
  // A request to Path whose body starts with BodyStart is answered with status 200 and a chunked
  // body without end: Start, then Fill over and over, until the client closes the connection or
  // Cap bytes went out (the server then closes it without ending the body).
  void SetEndlessReply(const QByteArray& Path, const QByteArray& BodyStart, const QByteArray& Start,
                       const QByteArray& Fill, qint64 Cap);
  // Bytes of the endless reply (headers and chunk framing too) the system took from the server so far.
  qint64 EndlessSent() const { return FEndlessSent; }
  // The client closed the connection of the endless reply (rather than the server at Cap).
  bool EndlessClosedByClient() const { return FEndlessClosedByClient; }
  bool EndlessEnded() const { return FEndlessEnded; }

  QByteArray Url(const QByteArray& Path) const;
  QByteArray LastBody() const { return FLastBody; }
  int Requests() const { return FRequests; }

  // "HTTP/1.1 <Status> X" with Content-Length of Body and the body.
  static QByteArray Reply(int Status, const QByteArray& Body);

 private:
  QMap<QByteArray, QByteArray> FReplies;
  QMap<QByteArray, std::function<QByteArray(const QByteArray&)>> FHandlers;
  struct TEndless {
    QByteArray BodyStart;
    QByteArray Start;
    QByteArray Fill;
    qint64 Cap = 0;
  };
  QMap<QByteArray, TEndless> FEndless;
  qint64 FEndlessSent = 0;
  bool FEndlessClosedByClient = false;
  bool FEndlessEnded = false;
  void StartEndless(QTcpSocket* Socket, const TEndless& Endless);
  QByteArray FLastBody;
  int FRequests = 0;
};

// An HTTPS server on 127.0.0.1 with a self-signed certificate made for it (openssl), answering
// every request with 200 and "0": a client that verifies certificates refuses it. A Python child
// process; the system chooses its port, which it reports.
class TSelfSignedHttpsServer {
 public:
  TSelfSignedHttpsServer();
  ~TSelfSignedHttpsServer();
  // Empty when the server could not be started (the reason then in Problem).
  QByteArray Url(const QByteArray& Path) const;
  QString Problem() const { return FProblem; }

 private:
  QTemporaryDir FFolder;
  QProcess FServer;
  quint16 FPort = 0;
  QString FProblem;
};

inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QStringList& List, std::ostream* Out) {
  *Out << '[' << List.join(QStringLiteral("|")).toStdString() << ']';
}

// Runs the event loop until Done() or the time runs out (ms); the result of Done(). The ceiling is
// only reached when what is awaited never comes: a busy machine may take many times a quiet one's.
bool WaitUntil(const std::function<bool()>& Done, int Timeout = 60000);
