#pragma once
// The general exception class of engine and program, and its few subclasses. Messages name what
// failed and the offending value or file, in the user's language where a user will read them.

#include <QByteArray>
#include <QString>

#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(QString Message) : FMessage(std::move(Message)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// Failures reading or writing the program's own binary files.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
