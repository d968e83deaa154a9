#include "KvExceptionHandler.h"

#include "KvInternal.h"
#include "KvPaths.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* DefaultLogName = "Harvex4Exceptions.log";

struct TLastException {
  std::string ClassName;
  std::string Message;
};
thread_local TLastException LastException;

// The file name is kept in a fixed buffer too, so the signal path reads it without allocating.
char SignalLogPath[4096] = {};

// The names of the signals that end the program with a log line; others are given by number.
const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return nullptr;
  }
}

// A line put together inside a signal handler, where the formatting functions of the C library
// may not be called. Text that does not fit is cut off; the line break of End always fits.
struct TSignalLine {
  static constexpr size_t Capacity = 160;
  char Text[Capacity];
  size_t Length = 0;

  void Add(const char* S) {
    for (; *S && Length < Capacity - 1; ++S) Text[Length++] = *S;
  }
  void End() { Text[Length++] = '\n'; }
  // Base 10 or 16, lower-case digits, no prefix.
  void AddNumber(uint64_t Value, unsigned Base) {
    char Digits[64];  // the lowest digit first
    size_t N = 0;
    do {
      Digits[N++] = "0123456789abcdef"[Value % Base];
      Value /= Base;
    } while (Value != 0);
    while (N > 0 && Length < Capacity - 1) Text[Length++] = Digits[--N];
  }
};

class TExceptionHandler final : public IExceptionHandler {
public:
  void HandleApplicationException(uint64_t ThreadId) override {
    Write(ThreadId, "unhandled", LastException.ClassName, LastException.Message);
  }

  // Runs inside a signal handler: only async-signal-safe calls, no allocation, no locale.
  void HandleExceptionRecord(const TExceptionRecord* Record, int) override {
    if (!Record || !SignalLogPath[0]) return;
    TSignalLine Line;
    Line.Add("[thread ");
    Line.AddNumber(KvCurrentThreadId(), 10);
    Line.Add("] fatal signal ");
    Line.AddNumber(static_cast<uint64_t>(static_cast<unsigned>(Record->Signal)), 10);
    Line.Add(" (");
    if (const char* Name = SignalName(Record->Signal)) {
      Line.Add(Name);
    } else {
      Line.Add("signal ");
      Line.AddNumber(static_cast<uint64_t>(static_cast<unsigned>(Record->Signal)), 10);
    }
    Line.Add(") at 0x");
    Line.AddNumber(reinterpret_cast<uintptr_t>(Record->Address), 16);
    Line.End();
    const int Fd = ::open(SignalLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0) return;
    if (::write(Fd, Line.Text, Line.Length) < 0) {
      // Nothing more can be done inside a signal handler.
    }
    ::close(Fd);
  }

  void NotifyException(const KvString* ClassName, const KvString* Message) override {
    LastException.ClassName = ClassName ? std::string(ClassName->View()) : std::string();
    LastException.Message = Message ? std::string(Message->View()) : std::string();
  }

  const KvString* LogFileName() {
    std::lock_guard Lock(FMutex);
    if (FLogFileName.Length() == 0) SetLogFileNameLocked(KvSettingsFolder().toStdString() + "/" + DefaultLogName);
    return &FLogFileName;
  }

  void SetLogFileName(std::string_view Name) {
    std::lock_guard Lock(FMutex);
    SetLogFileNameLocked(std::string(Name));
  }

  void Reset() {
    std::lock_guard Lock(FMutex);
    FLogFileName.Assign("");
    SignalLogPath[0] = 0;
  }

private:
  void SetLogFileNameLocked(const std::string& Name) {
    FLogFileName.Assign(Name);
    std::strncpy(SignalLogPath, Name.c_str(), sizeof SignalLogPath - 1);
  }

  void Write(uint64_t ThreadId, const char* Event, const std::string& ClassName, const std::string& Message) {
    // One line per event: line breaks inside a message are folded so entries stay separable.
    QString Text = QString::fromUtf8(Message);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" / ")).replace(u'\n', QStringLiteral(" / ")).replace(u'\r', u' ');
    const QString Line = QStringLiteral("%1 [thread %2] %3 %4: %5\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz 'UTC'")))
                             .arg(ThreadId)
                             .arg(QLatin1String(Event), ClassName.empty() ? QStringLiteral("(unknown)") : QString::fromUtf8(ClassName), Text);
    const QString FileName = KvToQString(*LogFileName());
    std::lock_guard Lock(FMutex);
    QFile F(FileName);
    if (F.size() >= ExceptionLogMaxSize) {
      const QString Old = FileName + QStringLiteral(".1");
      QFile::remove(Old);
      // Not renamed (a folder that refuses it): the log starts again rather than grow on.
      if (!QFile::rename(FileName, Old)) QFile::remove(FileName);
    }
    if (F.open(QIODevice::Append | QIODevice::Text)) F.write(Line.toUtf8());
  }

  std::mutex FMutex;
  KvString FLogFileName;
};

TExceptionHandler& Handler() { return *TKvProcessObject<TExceptionHandler, true>::Holder(); }

}  // namespace

IExceptionHandler* ExceptionHandlerGet() { return &Handler(); }

const KvString* GetExceptionLogFileName() { return Handler().LogFileName(); }

void SetExceptionLogFileName(KvStrView FileName) { Handler().SetLogFileName(FileName.View()); }

uint64_t KvCurrentThreadId() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

void KvExceptionHandlerFinalize() { Handler().Reset(); }
