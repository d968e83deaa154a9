#pragma once
// The engine's error object, returned through the last out-argument (IKvError*&) of every call
// that can fail: nullptr means success. Callers never free it: the engine keeps the last 64
// errors of each thread alive, which is far longer than any caller holds one.

#include "KvString.h"

#include <QString>

class IKvError {
public:
  virtual ~IKvError() = default;
  virtual const KvString* Text() const = 0;
};

// The error's message; owned by the error.
const KvString* ErrorToStr(const IKvError* Error);

// For engine code: sets Error to a new error with Message (UTF-8).
void KvSetError(IKvError*& Error, const QString& Message);
