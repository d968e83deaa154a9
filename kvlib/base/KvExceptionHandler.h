#pragma once
// The engine's exception handler: every exception the program raises, every fatal signal and
// every exception that reaches the event loop is written to the exception log, one line per
// event: "<UTC time> [thread <id>] <event> <class>: <message>"; a fatal signal, logged from
// inside its handler, as "[thread <id>] fatal signal <number> (<name>) at 0x<address in hex>",
// the name SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT or "signal <number>". Thread-safe.

#include "KvString.h"

#include <cstdint>

// A fatal signal as the signal handler sees it.
struct TExceptionRecord {
  int Signal = 0;
  const void* Address = nullptr;
};

class IExceptionHandler {
public:
  virtual ~IExceptionHandler() = default;
  // An exception reached the application's event loop on ThreadId; logs it with the last
  // exception raised on the calling thread.
  virtual void HandleApplicationException(uint64_t ThreadId) = 0;
  // Async-signal-safe: writes with open/write/close only.
  virtual void HandleExceptionRecord(const TExceptionRecord* Record, int Reserved) = 0;
  // An exception was raised (caught or not).
  virtual void NotifyException(const KvString* ClassName, const KvString* Message) = 0;
};

IExceptionHandler* ExceptionHandlerGet();
// Default: "Harvex4Exceptions.log" in the settings folder.
const KvString* GetExceptionLogFileName();
void SetExceptionLogFileName(KvStrView FileName);
uint64_t KvCurrentThreadId();
