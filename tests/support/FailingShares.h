#pragma once
// Shares that fail as network file systems fail, for tests of what must lose nothing to them: a
// file system of its own (FUSE, mounted on a private folder where the test runs as root and may
// mount, as in CI) that holds one file and fails in one way:
// - ServerGone: its server died, as a dropped sshfs's: every access below it fails at once with
//   "Transport endpoint is not connected" (ENOTCONN);
// - Refused: the server refuses to look the file up with Error (EACCES: a folder the share does not
//   let this user read, whoever the user is; EIO: a disk that fails);
// - ReadFails: the file is looked up and opened, and every read of it fails with Error.

#include "FuseServer.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

class TFailingShare {
 public:
  enum class TFault { ServerGone, Refused, ReadFails };
  // The file Name (a plain name) of Size bytes.
  TFailingShare(const QString& Name, uint64_t Size, TFault Fault, int Error = 0);
  ~TFailingShare();
  TFailingShare(const TFailingShare&) = delete;
  TFailingShare& operator=(const TFailingShare&) = delete;

  bool Mounted() const { return FServer.Mounted(); }
  QString FilePath() const;

 private:
  void Handle(const fuse_in_header& In, const char* Body, size_t BodySize);

  QTemporaryDir FDir;
  TOneFileTree FTree;
  TFault FFault;
  int FError;
  TFuseServer FServer;  // last: it stops serving before what it serves goes
};
