#pragma once
// A file whose reads never answer, as on a network share that stops answering in the middle of a
// read: a file system of its own (FUSE, mounted on a private folder where the test runs as root and
// may mount, as in CI) that answers lookups, attributes and opens of its one file, but no read of
// it. A reader that is killed meanwhile ends (the read is answered as interrupted); every read
// still waiting fails when the object is destroyed. With ReadAhead the kernel reads ahead in the
// background, as it does on network shares: a killed reader's read-ahead goes on waiting and holds
// the file's pages, so that the next open() of the file waits behind it where no kill ends it.

#include "FuseServer.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <set>

class TUnansweredReads {
 public:
  // The file Name (a plain name) of Size bytes.
  TUnansweredReads(const QString& Name, uint64_t Size, bool ReadAhead = false);
  ~TUnansweredReads();
  TUnansweredReads(const TUnansweredReads&) = delete;
  TUnansweredReads& operator=(const TUnansweredReads&) = delete;

  bool Mounted() const { return FServer.Mounted(); }
  QString FilePath() const;
  // Reads asked for so far (each waits).
  int Reads() const { return FReads.load(); }

 private:
  void Handle(const fuse_in_header& In, const char* Body, size_t BodySize);

  QTemporaryDir FDir;
  TOneFileTree FTree;
  std::atomic<int> FReads{0};
  std::set<uint64_t> FWaiting;  // the reads never answered; server thread only
  TFuseServer FServer;          // last: it stops serving before what it serves goes
};
