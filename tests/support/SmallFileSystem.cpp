/*
 * Mounts a size-limited tmpfs on a temporary folder and fills it to a chosen free room, and
 * separately lowers the process's file size limit for a scope. FreeBytes is what Fill measures
 * against, and Empty removes the same filler file Fill appends to, so a test can fill, empty and
 * fill again.
 */
#include "SmallFileSystem.h"

#include <QByteArray>
#include <QFile>

#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

TSmallFileSystem::TSmallFileSystem(qint64 Size) {
  // Without the temporary folder nothing is mounted; Mounted also stays false when mount fails, as
  // it does without the right to mount.
  if (!FDir.isValid()) return;
  const QByteArray Options = "size=" + QByteArray::number(Size) + ",mode=0700";
  FMounted = ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0, Options.constData()) == 0;
}

TSmallFileSystem::~TSmallFileSystem() {
  // MNT_DETACH unmounts lazily, so files still open there do not stop the unmount before
  // QTemporaryDir removes the folder.
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

qint64 TSmallFileSystem::FreeBytes() const {
  struct statvfs S {};
  if (::statvfs(QFile::encodeName(FDir.path()).constData(), &S) != 0) return -1;
  // The room unprivileged writers get: available blocks times fragment size; -1 when statvfs
  // fails.
  return static_cast<qint64>(S.f_bavail) * static_cast<qint64>(S.f_frsize);
}

qint64 TSmallFileSystem::Fill(qint64 Free) {
  const int Fd = ::open(QFile::encodeName(FDir.path() + QStringLiteral("/.filler")).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (Fd < 0) return FreeBytes();
  // Page by page: tmpfs gives room in pages, so the last page decides what stays free.
  const QByteArray Page(4096, 'F');
  // Stops once at most Free bytes are left or a write comes up short, as on the full file system;
  // O_APPEND keeps each call adding to the filler.
  while (FreeBytes() > Free && ::write(Fd, Page.constData(), static_cast<size_t>(Page.size())) == Page.size()) {
  }
  ::close(Fd);
  return FreeBytes();
}

void TSmallFileSystem::Empty() { QFile::remove(FDir.path() + QStringLiteral("/.filler")); }

TFileSizeLimit::TFileSizeLimit(rlim_t Bytes) {
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process;
  // the old handler and limits are saved for the destructor.
  FHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &FSaved);
  rlimit Limit = FSaved;
  // Only the soft limit changes; the hard limit stays as it was.
  Limit.rlim_cur = Bytes;
  ::setrlimit(RLIMIT_FSIZE, &Limit);
}

TFileSizeLimit::~TFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &FSaved);
  std::signal(SIGXFSZ, FHandler);
}
