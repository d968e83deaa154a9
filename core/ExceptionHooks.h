#pragma once
// Connects the program's run time to the engine's exception handler: every C++ throw (caught or
// not) is told to it with its demangled class name (it logs only those that then reach a handler),
// every fatal signal is logged before the default action runs, an exception that ends the program
// (nothing caught it) is logged before the run time's terminate routine, and what escapes an event
// handler is reported by THarvexApplication. The hooks never swallow anything: the throw, the
// signal and the termination go on as before.

#include <QString>

// Called on the main thread: its fatal signals are handled on a stack of their own, so that a
// stack overflow there is logged too.
void InstallExceptionHooks();
void RemoveExceptionHooks();
bool ExceptionHooksInstalled();

// The engine's exception log file.
QString ExceptionLogFileName();
void SetExceptionLogFile(const QString& FileName);

// Tells the engine's handler that an exception reached the event loop on this thread.
void HandleApplicationException();

// Installs the hooks for the life of the object (created in main() right after the engine).
class TExceptionHooks {
public:
  TExceptionHooks() { InstallExceptionHooks(); }
  ~TExceptionHooks() { RemoveExceptionHooks(); }
  TExceptionHooks(const TExceptionHooks&) = delete;
  TExceptionHooks& operator=(const TExceptionHooks&) = delete;
};
