/*
 * Holds an exclusive, non-blocking flock on a file that stays open for as long as the object holds
 * the lock; closing the descriptor releases it. Lock file names live in the runtime folder and are
 * keyed by a hash of the settings folder, so each settings folder has its own locks.
 */
#include "KvProcessLock.h"

#include "KvPaths.h"
#include "KvSafeSave.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TKvProcessLock::~TKvProcessLock() { Unlock(); }

TKvProcessLock::TResult TKvProcessLock::TryLock(const QString& FileName) {
  // Drops any lock this object already holds first, so locking again never leaks a descriptor.
  Unlock();
  FError.clear();
  // O_CLOEXEC keeps started programs from inheriting the descriptor, and with it the lock; mode
  // 0600 lets only the user open it.
  const int Fd = ::open(QFile::encodeName(FileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) {
    const int Code = errno;
    FError = KvWriteErrorText(Code);
    return Failed;
  }
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const int Code = errno;
    ::close(Fd);
    // EWOULDBLOCK with LOCK_NB means another open of the file holds the lock.
    if (Code == EWOULDBLOCK) return HeldByOther;
    FError = qt_error_string(Code);
    return Failed;
  }
  FFd = Fd;
  return Locked;
}

void TKvProcessLock::Unlock() {
  // The file stays: removing it could let a second process lock a new file of the same name
  // while a third still holds the old one.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

QString KvRuntimeFolder() {
  const QString Runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  struct stat St {};
  // Used only if it is a directory owned by the effective user that neither group nor others can
  // write.
  if (!Runtime.isEmpty() && QDir::isAbsolutePath(Runtime) &&
      ::stat(QFile::encodeName(Runtime).constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid() &&
      (St.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return QDir::cleanPath(Runtime);
  return KvSettingsFolder();
}

QString KvProcessLockFileName(const QString& Name) {
  // The first 16 hex digits of the SHA-256 of the absolute settings path; Name "instance" then
  // gives harvex-instance-<16 hex digits>.lock.
  const QByteArray Key =
      QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(QDir(KvSettingsFolder()).absolutePath())),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return KvRuntimeFolder() + QStringLiteral("/harvex-%1-%2.lock").arg(Name, QString::fromLatin1(Key));
}
