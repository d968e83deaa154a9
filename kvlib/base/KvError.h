#pragma once
// The engine's error object, returned through the last out-argument (IKvError*&) of every call
// that can fail: nullptr means success. Callers never free it: the engine keeps the last 64
// errors of each thread alive, which is far longer than any caller holds one.

#include "KvString.h"

#include <QString>

#include <cstdint>

class IKvError {
public:
  virtual ~IKvError() = default;
  virtual const KvString* Text() const = 0;
  // A number callers may test for a particular failure (such as NavBackupErrorNewer); 0 when the
  // failure has no code of its own.
  virtual int32_t Code() const { return 0; }
};

// The error's message; owned by the error.
const KvString* ErrorToStr(const IKvError* Error);

// The error's code; 0 for nullptr and for an error without a code.
int32_t ErrorToCode(const IKvError* Error);

// For engine code: sets Error to a new error with Message (UTF-8) and, optionally, a code.
void KvSetError(IKvError*& Error, const QString& Message);
void KvSetError(IKvError*& Error, int32_t Code, const QString& Message);
