#pragma once
// A small file system of its own for tests of a full disk: a tmpfs of a given size mounted on a
// private folder (where the test runs as root and may mount, as in CI), filled up to a chosen free
// room. Where it cannot be mounted, TFileSizeLimit makes every write past a size fail in the
// kernel instead (the process's file size limit), which is a write failure without a full disk.

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(qint64 Size);
  ~TSmallFileSystem();
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  bool Mounted() const { return FMounted; }
  QString Path() const { return FDir.path(); }
  // Writes a filler file until at most Free bytes are left; returns the room left.
  qint64 Fill(qint64 Free);
  qint64 FreeBytes() const;
  // Removes the filler.
  void Empty();

 private:
  QTemporaryDir FDir;
  bool FMounted = false;
};

// Writes past Bytes fail with "File too large" while the object lives (SIGXFSZ ignored meanwhile).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FSaved {};
  void (*FHandler)(int) = nullptr;
};
