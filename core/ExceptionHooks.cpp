#include "ExceptionHooks.h"

#include "KvLibBinding.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvExceptionHandler.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace {

std::atomic<IExceptionHandler*> Handler{nullptr};
int InstallCount = 0;

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction PreviousActions[std::size(FatalSignals)];

void FatalSignalHandler(int Signal, siginfo_t* Info, void*) {
  if (IExceptionHandler* H = Handler.load()) {
    TExceptionRecord Record;
    Record.Signal = Signal;
    Record.Address = Info ? Info->si_addr : nullptr;
    H->HandleExceptionRecord(&Record, 0);
  }
  // Chain: put the previous action back and let the signal take its course.
  for (size_t I = 0; I < std::size(FatalSignals); ++I)
    if (FatalSignals[I] == Signal) sigaction(Signal, &PreviousActions[I], nullptr);
  raise(Signal);
}

// The main thread's handler runs on a stack of its own, so that a stack overflow, whose signal
// finds no room left on the thread's stack, is still logged. Other threads keep their own stack.
constexpr size_t SignalStackSize = 64 * 1024;
alignas(16) char SignalStack[SignalStackSize];
stack_t PreviousSignalStack = {};
bool OwnSignalStack = false;

void InstallSignalStack() {
  stack_t Current = {};
  // A stack set up by someone else (a debugging tool) stays in use.
  if (sigaltstack(nullptr, &Current) != 0 || !(Current.ss_flags & SS_DISABLE)) return;
  if (SignalStackSize < static_cast<size_t>(MINSIGSTKSZ)) return;
  stack_t Stack = {};
  Stack.ss_sp = SignalStack;
  Stack.ss_size = SignalStackSize;
  OwnSignalStack = sigaltstack(&Stack, &PreviousSignalStack) == 0;
}

void RemoveSignalStack() {
  if (!OwnSignalStack) return;
  sigaltstack(&PreviousSignalStack, nullptr);
  OwnSignalStack = false;
}

std::string Demangle(const char* Name) {
  int Status = 0;
  char* D = abi::__cxa_demangle(Name, nullptr, nullptr, &Status);
  std::string Result = (Status == 0 && D) ? D : Name;
  std::free(D);
  return Result;
}

thread_local bool InThrowHook = false;

// Reports one throw; everything it does is kept inside it, so the throw itself goes on unchanged.
void ReportThrow(void* Object, std::type_info* Type) {
  IExceptionHandler* H = Handler.load();
  if (!H || InThrowHook || !Type) return;
  InThrowHook = true;
  try {
    std::string Message;
    void* Adjusted = Object;
    // The message of our general class only; other classes report their name alone.
    if (typeid(Exception).__do_catch(Type, &Adjusted, 1))
      Message = static_cast<const Exception*>(Adjusted)->Message().toStdString();
    const KvString ClassName(Demangle(Type->name()));
    const KvString Text(Message);
    H->NotifyException(&ClassName, &Text);
  } catch (...) {
    // Reporting must never replace the exception being thrown.
  }
  InThrowHook = false;
}

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

std::terminate_handler PreviousTerminate = nullptr;

// An exception that nothing caught (or that left a function that may not throw) ends the
// program: it is logged as having reached a handler, then the run time's own routine runs.
[[noreturn]] void TerminateHandler() {
  if (std::current_exception())
    if (IExceptionHandler* H = Handler.load()) H->HandleApplicationException(KvCurrentThreadId());
  if (PreviousTerminate) PreviousTerminate();
  std::abort();
}

}  // namespace

// Every C++ throw of the program passes here on its way to the run time's own routine.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* Object, std::type_info* Type, void (*Destructor)(void*)) {
  static const auto Next = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  ReportThrow(Object, Type);
  Next(Object, Type, Destructor);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1

void InstallExceptionHooks() {
  if (InstallCount++ > 0) return;
  Handler = ExceptionHandlerGet();
  struct sigaction Action = {};
  Action.sa_sigaction = FatalSignalHandler;
  Action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  InstallSignalStack();
  for (size_t I = 0; I < std::size(FatalSignals); ++I) sigaction(FatalSignals[I], &Action, &PreviousActions[I]);
  PreviousTerminate = std::set_terminate(TerminateHandler);
}

void RemoveExceptionHooks() {
  if (InstallCount == 0 || --InstallCount > 0) return;
  std::set_terminate(PreviousTerminate);
  PreviousTerminate = nullptr;
  for (size_t I = 0; I < std::size(FatalSignals); ++I) sigaction(FatalSignals[I], &PreviousActions[I], nullptr);
  RemoveSignalStack();
  Handler = nullptr;
}

bool ExceptionHooksInstalled() { return Handler.load() != nullptr; }

QString ExceptionLogFileName() { return KvStrToString(GetExceptionLogFileName()); }

void SetExceptionLogFile(const QString& FileName) { SetExceptionLogFileName(TKvStrArg(FileName)); }

void HandleApplicationException() {
  if (IExceptionHandler* H = Handler.load()) H->HandleApplicationException(KvCurrentThreadId());
}
