#pragma once
// A network share that can stop answering while it is in use: a file system of its own (FUSE,
// mounted on a private folder where the test runs as root and may mount, as in CI) that shows a
// real folder, read-only, and asks it anew at every look (nothing is kept by the kernel, as a
// share's server is asked again). StopAnswering makes every look, open, listing and read wait
// from then on, also reads of files opened before, as when a share's server went away; closing a
// file still ends at once (a client closes on its own side), and a waiting caller that is killed
// ends. AnswerAgain answers what waits and everything after. Every request still waiting fails
// when the object is destroyed.

#include "FuseServer.h"

#include <kvlib/charts/KvZRC2Chart.h>

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSwitchableShare {
 public:
  // With ParallelLookups, names in one folder are looked up at once (as on a share's client),
  // else one after another.
  explicit TSwitchableShare(const QString& RealFolder, bool ParallelLookups = false);
  ~TSwitchableShare();
  TSwitchableShare(const TSwitchableShare&) = delete;
  TSwitchableShare& operator=(const TSwitchableShare&) = delete;

  bool Mounted() const { return FServer.Mounted(); }
  // The folder that shows RealFolder.
  QString Path() const { return FDir.path(); }
  // With AtMostSeconds, the share answers again by itself after that long: what must not wait for
  // it then fails its test on its time rather than hanging it.
  void StopAnswering(int AtMostSeconds = 0);
  void AnswerAgain();
  // Requests that wait for an answer now.
  int Waiting() const { return FWaitingCount.load(); }

 private:
  // Holds the request while the share does not answer, else answers it.
  void Take(const fuse_in_header& In, const char* Body, size_t BodySize);
  // Answers what waits.
  void AnswerWaiting();
  void Handle(const fuse_in_header& In, const char* Body, size_t BodySize);
  std::string NodePath(uint64_t Node) const;
  uint64_t NodeOf(const std::string& Path);

  QTemporaryDir FDir;
  std::string FReal;
  std::thread FReviver;
  std::mutex FLock;
  std::condition_variable FRevive;
  bool FStopped = false;
  bool FEnding = false;
  int FStops = 0;  // StopAnswering calls, so that an earlier reviver gives way
  std::deque<std::vector<char>> FWaiting;  // under FLock
  std::atomic<int> FWaitingCount{0};
  // Server thread only.
  std::map<uint64_t, std::string> FPaths;
  std::map<std::string, uint64_t> FNodes;
  uint64_t FNextNode = 2;
  std::map<uint64_t, std::vector<std::pair<std::string, unsigned char>>> FListings;
  uint64_t FNextListing = 1;
  TFuseServer FServer;  // last: it stops serving before what it serves goes
};

// While alive, chart files count as not answering after Milliseconds (ZRC2SetAnswerWait).
class TAnswerWaitScope {
 public:
  explicit TAnswerWaitScope(int32_t Milliseconds) : FSaved(ZRC2AnswerWait()) { ZRC2SetAnswerWait(Milliseconds); }
  ~TAnswerWaitScope() { ZRC2SetAnswerWait(FSaved); }
  TAnswerWaitScope(const TAnswerWaitScope&) = delete;
  TAnswerWaitScope& operator=(const TAnswerWaitScope&) = delete;

 private:
  int32_t FSaved;
};
