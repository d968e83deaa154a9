#pragma once
// The engine's exception handler. It hears of every exception the program raises, but writes to
// the exception log only what ends something: an exception that reached a handler's boundary (the
// event loop, the navigation loop, the end of the program), with the class and message of the
// last one raised on that thread, and every fatal signal; an exception raised and caught inside
// the program (a decoder passing over a field it cannot read) leaves the log as it was. One line
// per event: "<UTC time> [thread <id>] <event> <class>: <message>"; a fatal signal, logged from
// inside its handler, as "[thread <id>] fatal signal <number> (<name>) at 0x<address in hex>",
// the name SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT or "signal <number>". The log is bounded: a
// line that finds it at ExceptionLogMaxSize bytes or more first moves it to the same name with
// ".1" added (replacing an older one there), so the two files never hold much more than twice
// that. Thread-safe.

#include "KvString.h"

#include <cstdint>

constexpr int64_t ExceptionLogMaxSize = 1024 * 1024;

// A fatal signal as the signal handler sees it.
struct TExceptionRecord {
  int Signal = 0;
  const void* Address = nullptr;
};

class IExceptionHandler {
public:
  virtual ~IExceptionHandler() = default;
  // An exception reached the application's event loop (or another handler's boundary) on
  // ThreadId; logs it with the last exception raised on the calling thread.
  virtual void HandleApplicationException(uint64_t ThreadId) = 0;
  // Async-signal-safe: writes with open/write/close only.
  virtual void HandleExceptionRecord(const TExceptionRecord* Record, int Reserved) = 0;
  // An exception was raised (caught or not): remembered for the calling thread, not logged.
  virtual void NotifyException(const KvString* ClassName, const KvString* Message) = 0;
};

IExceptionHandler* ExceptionHandlerGet();
// Default: "Harvex4Exceptions.log" in the settings folder.
const KvString* GetExceptionLogFileName();
void SetExceptionLogFileName(KvStrView FileName);
uint64_t KvCurrentThreadId();
