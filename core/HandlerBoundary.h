#pragma once
// Where Qt hands an event to a widget of ours: an exception that escapes one of its handlers is
// caught here and handed to the application (logged and shown, as THarvexApplication::notify does).
// Qt's widget frames are built without exceptions, so one unwinding through them skips their
// clean-up (their copy of the event leaks); the catch in notify is only the last resort. Every
// widget class of ours derives through it: class TFormX : public THandlerBoundary<QDialog>.

#include <QEvent>

#include <exception>

// Logs and shows an exception caught at a handler; rethrows it when no THarvexApplication runs.
void HandleHandlerException(std::exception_ptr Error);

template <class TBase>
class THandlerBoundary : public TBase {
 public:
  using TBase::TBase;

 protected:
  bool event(QEvent* Event) override {
    try {
      return TBase::event(Event);
    } catch (...) {
      HandleHandlerException(std::current_exception());
      return true;
    }
  }
};
