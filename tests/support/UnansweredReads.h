#pragma once
// A file whose reads never answer, as on a network share that stops answering in the middle of a
// read: a file system of its own (FUSE, mounted on a private folder where the test runs as root and
// may mount, as in CI) that answers lookups, attributes and opens of its one file, but no read of
// it. A reader that is killed meanwhile ends (the read is answered as interrupted); every read
// still waiting fails when the object is destroyed. With ReadAhead the kernel reads ahead in the
// background, as it does on network shares: a killed reader's read-ahead goes on waiting and holds
// the file's pages, so that the next open() of the file waits behind it where no kill ends it.

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <thread>

class TUnansweredReads {
 public:
  // The file Name (a plain name) of Size bytes.
  TUnansweredReads(const QString& Name, uint64_t Size, bool ReadAhead = false);
  ~TUnansweredReads();
  TUnansweredReads(const TUnansweredReads&) = delete;
  TUnansweredReads& operator=(const TUnansweredReads&) = delete;

  bool Mounted() const { return FMounted; }
  QString FilePath() const;
  // Reads asked for so far (each waits).
  int Reads() const { return FReads.load(); }

 private:
  void Serve();

  QTemporaryDir FDir;
  QByteArray FName;
  uint64_t FSize;
  bool FReadAhead;
  int FDevice = -1;
  int FStop[2] = {-1, -1};
  bool FMounted = false;
  std::atomic<int> FReads{0};
  std::thread FServer;
};
