#pragma once
// A lock one process holds while it runs (the single instance, the chart installer at work): an
// advisory lock on a file in the user's runtime folder. The system drops it when the process ends
// however it ends, so a crash never leaves a lock that stays taken, and it needs no room on the
// disk beyond the file's name. Any thread; one object per lock.

#include <QString>

class TKvProcessLock {
 public:
  enum TResult { Locked, HeldByOther, Failed };

  TKvProcessLock() = default;
  ~TKvProcessLock();
  TKvProcessLock(const TKvProcessLock&) = delete;
  TKvProcessLock& operator=(const TKvProcessLock&) = delete;

  // Takes the lock on FileName without waiting. Failed sets ErrorString (in the user's language
  // when the disk is full).
  TResult TryLock(const QString& FileName);
  void Unlock();
  QString ErrorString() const { return FError; }

 private:
  int FFd = -1;
  QString FError;
};

// The user's runtime folder: XDG_RUNTIME_DIR when it is an absolute folder that only the user can
// write, otherwise the settings folder.
QString KvRuntimeFolder();
// The name of a process lock in the runtime folder: Name with the settings folder it belongs to,
// so that two settings folders (HARVEX_HOME) have locks of their own.
QString KvProcessLockFileName(const QString& Name);
