#pragma once
// Alarm sounds: one ".wav" file each, played without blocking through Qt Multimedia. A machine
// without an audio device plays nothing and reports nothing: alarms also show on screen. UI
// thread only.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

class ISound : public IKvObject {
 public:
  // Starts the sound from its beginning, also while it still plays; returns at once. Nothing
  // while disabled.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void SetEnabled(bool Enabled) = 0;
  virtual bool GetEnabled() const = 0;
  virtual const KvString* GetFileName() const = 0;
};

// The sound of a WAV file, enabled; nullptr with Error set when the file is missing, unreadable
// or not a WAV file.
ISound* SoundCreate1(const KvString* FileName, IKvError*& Error);
