#pragma once
// Files that make a reader wait, for tests of what must not wait for them.
// THangingFileSystem: a file system mounted on a private folder (where the test runs as root and
// may mount, as in CI) that never answers: every access below it (stat, open, listing) waits, as on
// a dead network share, until the object is destroyed or released, when they all fail at once.
// TWaitingTideReader: a tide file reader (through HARVEX_TIDE_READER, while the object lives) that,
// for files whose name ends in a given text, first opens a FIFO that nobody writes, which waits
// until Release (or for ever); other files it reads as the real reader does.

#include "FuseServer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

class THangingFileSystem {
 public:
  THangingFileSystem();
  // Mounted on MountPoint (an existing folder) instead, with the file system type Type ("fuse."
  // and a name, which the mount table then shows, as "fuse.sshfs" for a share of sshfs).
  THangingFileSystem(const QString& MountPoint, const QByteArray& Type);
  ~THangingFileSystem();
  THangingFileSystem(const THangingFileSystem&) = delete;
  THangingFileSystem& operator=(const THangingFileSystem&) = delete;

  bool Mounted() const { return FServer.Mounted(); }
  QString Path() const { return FPath; }
  // The share goes: everything waiting in it fails at once, and nothing waits in it any more.
  // Any thread.
  void Release();

 private:
  void Mount(const QByteArray& Type);

  QTemporaryDir FDir;
  QString FPath;
  TFuseServer FServer;
};

class TWaitingTideReader {
 public:
  explicit TWaitingTideReader(const QString& NameEnd);
  ~TWaitingTideReader();
  TWaitingTideReader(const TWaitingTideReader&) = delete;
  TWaitingTideReader& operator=(const TWaitingTideReader&) = delete;

  bool Valid() const { return FValid; }
  // The processes that were started for a waiting file, in the order they started.
  std::vector<int> WaitingReaders() const;
  // The waiting readers go on, and later ones no longer wait.
  void Release();

 private:
  QTemporaryDir FDir;
  QByteArray FSaved;
  bool FHadSaved = false;
  bool FValid = false;
  int FWriter = -1;
};

// The process exists and has not ended (a zombie has ended).
bool ProcessRuns(int Process);

// How many threads of this process the system holds (state D: waiting in a share that does not
// answer, among others); with Name only those whose name starts with it ("QFileInfoGather" for
// the listing threads of file system models).
int ThreadsHeldInTheSystem(const QByteArray& Name = {});
