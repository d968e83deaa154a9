#pragma once
// A FUSE file system of a test's own, for the shares that fail as network file systems fail:
// mounted on a folder (where the test runs as root and may mount, as in CI), and served from a
// thread of its own that hands every request the kernel sends to the owner's handler. What it
// answers and how is the owner's; the mount, the serving thread, the greeting and the end are
// here. The owner declares it after everything its handler uses, so that it ends first.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

struct fuse_attr;
struct fuse_in_header;

// How a TFuseServer answers the kernel's greeting (FUSE_INIT).
struct TFuseInit {
  // The kernel may read ahead in the background, as it does on network shares.
  bool AsyncRead = false;
  // Names in one folder may be looked up at once, as a network share's client looks them up.
  bool ParallelLookups = false;
};

class TFuseServer {
 public:
  // One request: its header and what follows it (the opcode's own part). On the serving thread.
  using THandler = std::function<void(const fuse_in_header& In, const char* Body, size_t BodySize)>;

  TFuseServer() = default;
  ~TFuseServer();
  TFuseServer(const TFuseServer&) = delete;
  TFuseServer& operator=(const TFuseServer&) = delete;

  // Mounts the file system on Folder (an existing folder) with the file system type Type ("fuse."
  // and a name, which the mount table then shows) from Source; false where it cannot be mounted.
  bool Mount(const QString& Folder, const QByteArray& Source, const QByteArray& Type, bool ReadOnly = false);
  bool Mounted() const { return FMounted; }
  // Serves the mounted file system until the object is destroyed: answers the greeting itself as
  // Init says and hands every other request to Handle; once Wake is called, calls OnWake.
  void Serve(THandler Handle, TFuseInit Init = {}, std::function<void()> OnWake = {});
  // Any thread.
  void Wake();
  void Reply(uint64_t Unique, int Error, const void* Data = nullptr, size_t Size = 0) const;
  // Answers a request as a file system that keeps nothing open does: forgets and interrupts need no
  // answer, closes succeed, the file system's figures are a 4 KiB block size and nothing else, and
  // anything else is not implemented (ENOSYS).
  void AnswerPlainly(const fuse_in_header& In) const;
  // The server goes, as one that died: the kernel ends the connection, every request waiting fails
  // at once and every later access below the mount fails while it stays mounted ("Transport
  // endpoint is not connected"). Any thread; not while it serves.
  void Disconnect();

 private:
  void Run(const THandler& Handle, TFuseInit Init, const std::function<void()>& OnWake);
  void AnswerInit(const fuse_in_header& In, const char* Body, size_t BodySize, TFuseInit Init) const;

  QByteArray FFolder;
  std::atomic<int> FDevice{-1};
  int FWake[2] = {-1, -1};
  bool FMounted = false;
  std::thread FServer;
};

// The tree of a file system that holds one read-only file, Name (a plain name) of Size bytes, in
// its root folder, both of this process's user. The kernel keeps its names and attributes for Valid
// seconds (0: it asks again at every look).
struct TOneFileTree {
  static constexpr uint64_t File = 2;  // the file's node

  fuse_attr Attributes(uint64_t Node) const;
  // Answers the look-ups of names in the root folder (of the file, with LookupError instead where
  // not 0; ENOENT for any other name), the attributes and the opens (the handle is the node);
  // false for any other request.
  bool Answer(const TFuseServer& Server, const fuse_in_header& In, const char* Body, int LookupError = 0) const;

  QByteArray Name;
  uint64_t Size = 0;
  uint64_t Valid = 0;
};
