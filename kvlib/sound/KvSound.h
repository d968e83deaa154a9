#pragma once
// An alarm sound as the engine's objects play it. The device family only plays sounds it is
// given (the GPS lost and restored sounds); the sound objects themselves belong to the caller.

#include <kvlib/base/KvObject.h>

class ISound : public IKvObject {
 public:
  virtual void Play() = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool GetEnabled() const = 0;
};
