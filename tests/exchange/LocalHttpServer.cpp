/*
 * Implements the test HTTP server and the HTTPS helper. Each accepted socket collects bytes in its
 * own buffer until the headers and Content-Length bytes of body have arrived. It then answers
 * once: with an endless reply when the path and body start match, else with a handler's bytes,
 * else with a fixed reply, else with a 404, and closes. An endless reply writes chunks of Fill
 * until the client leaves or Cap is reached, and counts bytes as the socket reports them written.
 * Those counters are reset at each start, so they describe the latest endless reply only. The
 * HTTPS helper makes a certificate with openssl and runs a Python server that prints its port.
 */
#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include <algorithm>

TLocalHttpServer::TLocalHttpServer() {
  // With no port given, listen lets the system choose a free one. Url reads it back with
  // serverPort.
  listen(QHostAddress::LocalHost);
  connect(this, &QTcpServer::newConnection, this, [this] {
    // Takes every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* Socket = nextPendingConnection()) {
      // Shared so that each socket keeps its own bytes across the readyRead calls of its copied
      // lambda.
      auto Buffer = std::make_shared<QByteArray>();
      connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Buffer] {
        *Buffer += Socket->readAll();
        const qsizetype HeaderEnd = Buffer->indexOf("\r\n\r\n");
        // Waits for more data until the blank line that ends the headers has arrived.
        if (HeaderEnd < 0) return;
        qsizetype Length = 0;
        for (const QByteArray& Line : Buffer->left(HeaderEnd).split('\n'))
          if (Line.toLower().startsWith("content-length:")) Length = Line.mid(15).trimmed().toLongLong();
        // Example: headers ending at offset 100 with Content-Length 20 need 124 bytes (100, plus 4
        // for \r\n\r\n, plus 20).
        if (Buffer->size() < HeaderEnd + 4 + Length) return;
        // The request line's second word is the path: "POST /grib/grib.php HTTP/1.1" gives
        // "/grib/grib.php".
        const QByteArray Path = Buffer->split(' ').value(1);
        FLastBody = Buffer->mid(HeaderEnd + 4, Length);
        ++FRequests;
        const auto Endless = FEndless.find(Path);
        // An endless reply wins over handlers and fixed replies for the same path, but only when
        // the body starts with BodyStart.
        if (Endless != FEndless.end() && FLastBody.startsWith(Endless->BodyStart)) {
          // Later data from this client is ignored, so the request is not handled a second time
          // while the endless body runs.
          disconnect(Socket, &QTcpSocket::readyRead, Socket, nullptr);
          StartEndless(Socket, *Endless);
          return;
        }
        const auto Handler = FHandlers.find(Path);
        // A handler wins over SetReply for the same path. An unknown path gets status 404 with the
        // body "none".
        Socket->write(Handler != FHandlers.end() ? (*Handler)(FLastBody) : FReplies.value(Path, Reply(404, "none")));
        // disconnectFromHost closes only after the written bytes have gone out. The disconnected
        // connection below then deletes the socket.
        Socket->disconnectFromHost();
      });
      connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    }
  });
}

void TLocalHttpServer::SetEndlessReply(const QByteArray& Path, const QByteArray& BodyStart, const QByteArray& Start,
                                       const QByteArray& Fill, qint64 Cap) {
  // A later call for the same path replaces the earlier one.
  FEndless[Path] = TEndless{BodyStart, Start, Fill, Cap};
}

void TLocalHttpServer::StartEndless(QTcpSocket* Socket, const TEndless& Endless) {
  // Resets the shared counters so they describe this reply only.
  FEndlessSent = 0;
  FEndlessClosedByClient = false;
  FEndlessEnded = false;
  static constexpr qint64 Ahead = 256 * 1024;  // kept in the socket's buffer, ready for the system
  // About 64 KiB of whole Fills a chunk, so that the pattern runs on across chunks.
  const QByteArray Fill = Endless.Fill.repeated(std::max<qsizetype>(1, 64 * 1024 / std::max<qsizetype>(1, Endless.Fill.size())));
  // Each write is one HTTP chunk: its size in hex, CRLF, the data, CRLF. For example, 65530 bytes
  // are framed as "fffa\r\n…\r\n".
  const QByteArray Framed = QByteArray::number(Fill.size(), 16) + "\r\n" + Fill + "\r\n";
  // Shared by Stop, Pump and the signal handlers, so after the first stop nothing writes or
  // counts.
  auto Stopped = std::make_shared<bool>(false);
  // Records who ended the reply. Only a stop at Cap aborts the socket, because a client that
  // closed has already ended the connection.
  const auto Stop = [this, Socket, Stopped](bool ByClient) {
    if (*Stopped) return;
    *Stopped = true;
    FEndlessClosedByClient = ByClient;
    FEndlessEnded = true;
    if (!ByClient) Socket->abort();
  };
  const auto Pump = [this, Socket, Framed, Stopped, Stop, Cap = Endless.Cap] {
    // Adds whole chunks while fewer than Ahead bytes wait, so at most one chunk more than Ahead is
    // queued, however slowly the client reads.
    while (!*Stopped && Socket->state() == QAbstractSocket::ConnectedState && Socket->bytesToWrite() < Ahead) {
      // Cap is compared with bytes the system took, not with bytes queued. Bytes still queued when
      // Cap is reached are dropped by the abort.
      if (FEndlessSent >= Cap) {
        Stop(false);
        return;
      }
      Socket->write(Framed);
    }
  };
  // Counted as the system takes them (headers and chunk framing too): what a client could have read.
  connect(Socket, &QTcpSocket::bytesWritten, Socket, [this, Stopped, Pump](qint64 Bytes) {
    if (*Stopped) return;
    FEndlessSent += Bytes;
    Pump();
  });
  // A disconnect and a socket error both count as the client's doing. After Stop(false) aborts,
  // these signals may still fire, but they find Stopped already set.
  connect(Socket, &QTcpSocket::disconnected, Socket, [Stop] { Stop(true); });
  connect(Socket, &QTcpSocket::errorOccurred, Socket, [Stop] { Stop(true); });
  // The headers and the Start chunk are written before pumping, so they count toward EndlessSent
  // and toward Cap.
  Socket->write("HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  // An empty Start is skipped, because a chunk of size zero would end a chunked body.
  if (!Endless.Start.isEmpty())
    Socket->write(QByteArray::number(Endless.Start.size(), 16) + "\r\n" + Endless.Start + "\r\n");
  Pump();
}

QByteArray TLocalHttpServer::Url(const QByteArray& Path) const {
  return "http://127.0.0.1:" + QByteArray::number(serverPort()) + Path;
}

QByteArray TLocalHttpServer::Reply(int Status, const QByteArray& Body) {
  // The reason phrase is "X". "Connection: close" matches the server closing after each reply.
  return "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Length: " + QByteArray::number(Body.size()) +
         "\r\nConnection: close\r\n\r\n" + Body;
}

bool WaitUntil(const std::function<bool()>& Done, int Timeout) {
  QDeadlineTimer Deadline(Timeout);
  while (!Done() && !Deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Done is asked once more, so a result that arrives in the last round still counts.
  return Done();
}

// On any failure the constructor returns early with FProblem set and FPort 0, so Url gives an
// empty value.
TSelfSignedHttpsServer::TSelfSignedHttpsServer() {
  const QString Key = FFolder.filePath(QStringLiteral("key.pem")), Cert = FFolder.filePath(QStringLiteral("cert.pem"));
  QProcess OpenSSL;
  // The certificate and key go into the temporary folder, which is removed with the object. -nodes
  // leaves the key unencrypted, so the server loads it without a password.
  OpenSSL.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), Key, QStringLiteral("-out"), Cert});
  if (!OpenSSL.waitForFinished(60000) || OpenSSL.exitCode() != 0) {
    FProblem = QStringLiteral("openssl could not make a certificate: ") + QString::fromLocal8Bit(OpenSSL.readAllStandardError());
    return;
  }
  static const char* const Script =
      "import http.server, ssl, sys\n"
      "class H(http.server.BaseHTTPRequestHandler):\n"
      "    def reply(self):\n"
      "        self.send_response(200)\n"
      "        self.send_header('Content-Length', '2')\n"
      "        self.end_headers()\n"
      "        self.wfile.write(b'0\\n')\n"
      "    do_GET = do_POST = reply\n"
      "    def log_message(self, *a): pass\n"
      "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
      "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
      "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
      "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
      "print(s.server_address[1], flush=True)\n"
      "s.serve_forever()\n";
  // The arguments after the script become sys.argv[1] and sys.argv[2], so load_cert_chain gets the
  // certificate first and the key second.
  FServer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script), Cert, Key});
  // Waits for the port line, not only for the process to start, because the port is printed after
  // the socket is bound.
  if (!FServer.waitForStarted() || !WaitUntil([this] { return FServer.canReadLine(); }, 20000)) {
    FProblem = QStringLiteral("the HTTPS server did not start: ") + QString::fromLocal8Bit(FServer.readAllStandardError());
    return;
  }
  // toUShort gives 0 for text that is not a port, and that case is reported below.
  FPort = FServer.readLine().trimmed().toUShort();
  if (FPort == 0) FProblem = QStringLiteral("the HTTPS server named no port");
}

TSelfSignedHttpsServer::~TSelfSignedHttpsServer() {
  // Kills the child and waits for it before the members are destroyed, so the server is gone
  // before its certificate folder is removed.
  FServer.kill();
  FServer.waitForFinished();
}

QByteArray TSelfSignedHttpsServer::Url(const QByteArray& Path) const {
  return FPort ? "https://127.0.0.1:" + QByteArray::number(FPort) + Path : QByteArray();
}
