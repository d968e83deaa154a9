#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

TLocalHttpServer::TLocalHttpServer() {
  listen(QHostAddress::LocalHost);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* Socket = nextPendingConnection()) {
      auto Buffer = std::make_shared<QByteArray>();
      connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Buffer] {
        *Buffer += Socket->readAll();
        const qsizetype HeaderEnd = Buffer->indexOf("\r\n\r\n");
        if (HeaderEnd < 0) return;
        qsizetype Length = 0;
        for (const QByteArray& Line : Buffer->left(HeaderEnd).split('\n'))
          if (Line.toLower().startsWith("content-length:")) Length = Line.mid(15).trimmed().toLongLong();
        if (Buffer->size() < HeaderEnd + 4 + Length) return;
        const QByteArray Path = Buffer->split(' ').value(1);
        FLastBody = Buffer->mid(HeaderEnd + 4, Length);
        ++FRequests;
        const auto Handler = FHandlers.find(Path);
        Socket->write(Handler != FHandlers.end() ? (*Handler)(FLastBody) : FReplies.value(Path, Reply(404, "none")));
        Socket->disconnectFromHost();
      });
      connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
    }
  });
}

QByteArray TLocalHttpServer::Url(const QByteArray& Path) const {
  return "http://127.0.0.1:" + QByteArray::number(serverPort()) + Path;
}

QByteArray TLocalHttpServer::Reply(int Status, const QByteArray& Body) {
  return "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Length: " + QByteArray::number(Body.size()) +
         "\r\nConnection: close\r\n\r\n" + Body;
}

bool WaitUntil(const std::function<bool()>& Done, int Timeout) {
  QDeadlineTimer Deadline(Timeout);
  while (!Done() && !Deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}
