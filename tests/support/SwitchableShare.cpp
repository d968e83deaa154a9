/*
 * Serves a read-only view of a real folder over FUSE and can hold requests instead of answering
 * them. The server hands each request to Take, which either queues it in FWaiting while stopped or
 * passes it to Handle, which answers from the real folder. AnswerAgain clears FStopped and wakes
 * the server, whose callback given to Serve is AnswerWaiting and replays the held requests through
 * Handle. Node ids map to paths relative to the real folder in FPaths and FNodes, touched only
 * from the server thread.
 */
#include "SwitchableShare.h"

#include <QFile>

#include <linux/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The root id FUSE fixes; it maps to the empty relative path, so its real path is FReal itself.
constexpr uint64_t Root = FUSE_ROOT_ID;

// Copies the real file's stat into FUSE attributes, under the share's own node id rather than the
// real inode.
fuse_attr AttributesOf(const struct stat& St, uint64_t Node) {
  fuse_attr A{};
  A.ino = Node;
  A.mode = St.st_mode;
  A.nlink = static_cast<uint32_t>(St.st_nlink);
  A.uid = St.st_uid;
  A.gid = St.st_gid;
  A.size = static_cast<uint64_t>(St.st_size);
  A.blocks = static_cast<uint64_t>(St.st_blocks);
  A.blksize = static_cast<uint32_t>(St.st_blksize);
  A.atime = static_cast<uint64_t>(St.st_atim.tv_sec);
  A.atimensec = static_cast<uint32_t>(St.st_atim.tv_nsec);
  A.mtime = static_cast<uint64_t>(St.st_mtim.tv_sec);
  A.mtimensec = static_cast<uint32_t>(St.st_mtim.tv_nsec);
  A.ctime = static_cast<uint64_t>(St.st_ctim.tv_sec);
  A.ctimensec = static_cast<uint32_t>(St.st_ctim.tv_nsec);
  return A;
}

// Closing keeps working on a share that went away: the client lets go on its own side.
bool AnsweredWhenStopped(uint32_t Opcode) {
  // Closes, forgets and interrupts pass through a stop; every other opcode is held.
  return Opcode == FUSE_FLUSH || Opcode == FUSE_RELEASE || Opcode == FUSE_RELEASEDIR || Opcode == FUSE_FORGET ||
         Opcode == FUSE_BATCH_FORGET || Opcode == FUSE_INTERRUPT;
}

}  // namespace

TSwitchableShare::TSwitchableShare(const QString& RealFolder, bool ParallelLookups)
    : FReal(QFile::encodeName(RealFolder).toStdString()) {
  // The root entries exist before serving starts, since Handle resolves every node through these
  // maps.
  FPaths[Root] = std::string();
  FNodes[std::string()] = Root;
  // Without the folder or the mount nothing is served, and Mounted reports false.
  if (!FDir.isValid() || !FServer.Mount(FDir.path(), "harvex-share", "fuse.harvexshare", true)) return;
  FServer.Serve([this](const fuse_in_header& In, const char* Body, size_t BodySize) { Take(In, Body, BodySize); },
                {.ParallelLookups = ParallelLookups}, [this] { AnswerWaiting(); });
}

TSwitchableShare::~TSwitchableShare() {
  {
    const std::lock_guard Guard(FLock);
    // FEnding, set under the lock, lets a reviver waiting in wait_for return without reviving.
    FEnding = true;
  }
  FRevive.notify_all();
  if (FReviver.joinable()) FReviver.join();
  // The server ends next (the last member): what still waits fails.
}

void TSwitchableShare::StopAnswering(int AtMostSeconds) {
  int Stop = 0;
  {
    const std::lock_guard Guard(FLock);
    FStopped = true;
    // Each call is a new stop: an earlier reviver is woken and joined first, and it returns
    // because FStops no longer equals the Stop it captured.
    Stop = ++FStops;
  }
  FRevive.notify_all();
  if (FReviver.joinable()) FReviver.join();
  // With zero or negative seconds no reviver starts, and the share stays stopped until
  // AnswerAgain.
  if (AtMostSeconds <= 0) return;
  FReviver = std::thread([this, AtMostSeconds, Stop] {
    std::unique_lock Guard(FLock);
    // wait_for with a predicate returns true once it holds (ending, answered again or a newer
    // stop), so only a full timeout under the same stop revives. StopAnswering(5) then
    // StopAnswering(0): FStops becomes 2, the first reviver sees 2 != 1 and leaves.
    if (FRevive.wait_for(Guard, std::chrono::seconds(AtMostSeconds),
                         [this, Stop] { return FEnding || !FStopped || FStops != Stop; }))
      return;
    // The lock is released first because AnswerAgain takes FLock itself, and std::mutex is not
    // recursive.
    Guard.unlock();
    AnswerAgain();
  });
}

void TSwitchableShare::AnswerAgain() {
  {
    const std::lock_guard Guard(FLock);
    FStopped = false;
  }
  FRevive.notify_all();
  // Woken, the server answers the held requests even when no new request comes in.
  FServer.Wake();
}

std::string TSwitchableShare::NodePath(uint64_t Node) const {
  const auto It = FPaths.find(Node);
  // An unknown node id gives an empty path, on which lstat, open and the other real-file calls
  // fail.
  return It == FPaths.end() ? std::string() : FReal + It->second;
}

uint64_t TSwitchableShare::NodeOf(const std::string& Path) {
  const auto It = FNodes.find(Path);
  if (It != FNodes.end()) return It->second;
  // Each new relative path takes the next id, from 2 upward, and keeps it; nothing here removes an
  // entry, so ids are never reused.
  const uint64_t Node = FNextNode++;
  FNodes[Path] = Node;
  FPaths[Node] = Path;
  return Node;
}

void TSwitchableShare::AnswerWaiting() {
  // The queue is swapped out under the lock and handled outside it, in arrival order, so FLock is
  // not held while Handle runs.
  std::deque<std::vector<char>> Held;
  {
    const std::lock_guard Guard(FLock);
    Held.swap(FWaiting);
    FWaitingCount = 0;
  }
  for (const std::vector<char>& Request : Held) {
    fuse_in_header In;
    std::memcpy(&In, Request.data(), sizeof(In));
    Handle(In, Request.data() + sizeof(In), Request.size() - sizeof(In));
  }
}

void TSwitchableShare::Take(const fuse_in_header& In, const char* Body, size_t BodySize) {
  {
    const std::lock_guard Guard(FLock);
    // While stopped, an interrupt whose unique id matches a held request removes it and answers it
    // with -EINTR; an interrupt matching nothing held gets no reply.
    if (FStopped && In.opcode == FUSE_INTERRUPT) {
      // A caller killed while it waits ends: its request is answered as interrupted.
      fuse_interrupt_in Interrupt;
      std::memcpy(&Interrupt, Body, sizeof(Interrupt));
      for (auto It = FWaiting.begin(); It != FWaiting.end(); ++It) {
        fuse_in_header Waiting;
        std::memcpy(&Waiting, It->data(), sizeof(Waiting));
        if (Waiting.unique != Interrupt.unique) continue;
        FWaiting.erase(It);
        FWaitingCount = static_cast<int>(FWaiting.size());
        FServer.Reply(Interrupt.unique, -EINTR);
        break;
      }
      return;
    }
    // A held request is copied whole, header then body, in the layout AnswerWaiting reads back.
    if (FStopped && !AnsweredWhenStopped(In.opcode)) {
      std::vector<char> Request(sizeof(In) + BodySize);
      std::memcpy(Request.data(), &In, sizeof(In));
      if (BodySize > 0) std::memcpy(Request.data() + sizeof(In), Body, BodySize);
      FWaiting.push_back(std::move(Request));
      // The atomic mirrors the queue's size so Waiting can read it without the lock.
      FWaitingCount = static_cast<int>(FWaiting.size());
      return;
    }
  }
  Handle(In, Body, BodySize);
}

void TSwitchableShare::Handle(const fuse_in_header& In, const char* Body, size_t BodySize) {
  const std::string Path = NodePath(In.nodeid);
  switch (In.opcode) {
    case FUSE_LOOKUP: {
      // The name runs up to its terminating zero, bounded by BodySize.
      const std::string Name(Body, strnlen(Body, BodySize));
      const std::string Relative = FPaths[In.nodeid] + "/" + Name;
      struct stat St {};
      if (::lstat((FReal + Relative).c_str(), &St) != 0) {
        FServer.Reply(In.unique, -errno);
        break;
      }
      fuse_entry_out Out{};
      // The same relative path always gets the same node id, so a name looked up twice maps to one
      // node.
      Out.nodeid = NodeOf(Relative);
      // Nothing kept: every look asks the share again.
      Out.attr = AttributesOf(St, Out.nodeid);
      FServer.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_GETATTR: {
      struct stat St {};
      if (::lstat(Path.c_str(), &St) != 0) {
        FServer.Reply(In.unique, -errno);
        break;
      }
      fuse_attr_out Out{};
      Out.attr = AttributesOf(St, In.nodeid);
      FServer.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READLINK: {
      char Target[4096];
      const ssize_t Length = ::readlink(Path.c_str(), Target, sizeof(Target));
      if (Length < 0)
        FServer.Reply(In.unique, -errno);
      else
        FServer.Reply(In.unique, 0, Target, static_cast<size_t>(Length));
      break;
    }
    case FUSE_ACCESS: {
      fuse_access_in Access{};
      std::memcpy(&Access, Body, std::min(sizeof(Access), BodySize));
      // W_OK is masked out, so only read and execute rights of the real file are checked.
      FServer.Reply(In.unique, ::access(Path.c_str(), static_cast<int>(Access.mask) & ~W_OK) == 0 ? 0 : -errno);
      break;
    }
    case FUSE_OPEN: {
      fuse_open_in Open{};
      std::memcpy(&Open, Body, std::min(sizeof(Open), BodySize));
      // Only read-only opens pass; O_WRONLY and O_RDWR get EROFS.
      if ((Open.flags & O_ACCMODE) != O_RDONLY) {
        FServer.Reply(In.unique, -EROFS);
        break;
      }
      const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        FServer.Reply(In.unique, -errno);
        break;
      }
      fuse_open_out Out{};
      // The real descriptor is the file handle, so READ and RELEASE use it directly.
      Out.fh = static_cast<uint64_t>(Fd);
      // Every read goes to the share, as on one whose server is asked.
      Out.open_flags = FOPEN_DIRECT_IO;
      FServer.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READ: {
      fuse_read_in Read{};
      std::memcpy(&Read, Body, std::min(sizeof(Read), BodySize));
      // pread may return fewer than Read.size bytes near the end of the file; Got bytes go back,
      // none past the end.
      std::vector<char> Data(Read.size);
      const ssize_t Got = ::pread(static_cast<int>(Read.fh), Data.data(), Data.size(), static_cast<off_t>(Read.offset));
      if (Got < 0)
        FServer.Reply(In.unique, -errno);
      else
        FServer.Reply(In.unique, 0, Data.data(), static_cast<size_t>(Got));
      break;
    }
    case FUSE_RELEASE: {
      fuse_release_in Release{};
      std::memcpy(&Release, Body, std::min(sizeof(Release), BodySize));
      ::close(static_cast<int>(Release.fh));
      FServer.Reply(In.unique, 0);
      break;
    }
    case FUSE_OPENDIR: {
      // The whole listing is read at open and kept under a new handle, so later READDIR calls page
      // through one fixed snapshot.
      DIR* Dir = ::opendir(Path.c_str());
      if (!Dir) {
        FServer.Reply(In.unique, -errno);
        break;
      }
      std::vector<std::pair<std::string, unsigned char>> Entries;
      while (const dirent* Entry = ::readdir(Dir)) Entries.emplace_back(Entry->d_name, Entry->d_type);
      ::closedir(Dir);
      const uint64_t Fh = FNextListing++;
      FListings[Fh] = std::move(Entries);
      fuse_open_out Out{};
      Out.fh = Fh;
      FServer.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READDIR: {
      fuse_read_in Read{};
      std::memcpy(&Read, Body, std::min(sizeof(Read), BodySize));
      const auto& Entries = FListings[Read.fh];
      std::vector<char> Out;
      // Read.offset is the index to resume from and each entry's off the next one: after entries 0
      // to 2 fit, the next call comes with offset 3. An entry that would overflow Read.size ends
      // this reply.
      for (size_t I = Read.offset; I < Entries.size(); ++I) {
        fuse_dirent Entry{};
        // Inode numbers only need to differ; the names are looked up anew.
        Entry.ino = I + 100;
        Entry.off = I + 1;
        Entry.namelen = static_cast<uint32_t>(Entries[I].first.size());
        Entry.type = Entries[I].second;
        // FUSE_DIRENT_SIZE pads the name to 8 bytes; the padding stays zero, as resize fills the
        // new chars with zero.
        const size_t Size = FUSE_DIRENT_SIZE(&Entry);
        if (Out.size() + Size > Read.size) break;
        const size_t At = Out.size();
        Out.resize(At + Size);
        // The fixed header up to the name offset is copied first, then the name bytes without a
        // terminating zero.
        std::memcpy(Out.data() + At, &Entry, FUSE_NAME_OFFSET);
        std::memcpy(Out.data() + At + FUSE_NAME_OFFSET, Entries[I].first.data(), Entry.namelen);
      }
      FServer.Reply(In.unique, 0, Out.data(), Out.size());
      break;
    }
    case FUSE_RELEASEDIR: {
      fuse_release_in Release{};
      std::memcpy(&Release, Body, std::min(sizeof(Release), BodySize));
      FListings.erase(Release.fh);
      FServer.Reply(In.unique, 0);
      break;
    }
    case FUSE_STATFS: {
      struct statvfs Vfs {};
      fuse_statfs_out Out{};
      if (::statvfs(FReal.c_str(), &Vfs) == 0) {
        Out.st.blocks = Vfs.f_blocks;
        Out.st.bfree = Vfs.f_bfree;
        Out.st.bavail = Vfs.f_bavail;
        Out.st.files = Vfs.f_files;
        Out.st.ffree = Vfs.f_ffree;
      }
      // Block sizes and name length are fixed; the counts come from the real folder, or stay zero
      // if statvfs fails.
      Out.st.bsize = 4096;
      Out.st.frsize = 4096;
      Out.st.namelen = 255;
      FServer.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    default:
      // Every other opcode gets the server's plain answer.
      FServer.AnswerPlainly(In);
  }
}
