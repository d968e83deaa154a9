#include "SwitchableShare.h"

#include <QFile>

#include <linux/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr uint64_t Root = FUSE_ROOT_ID;
constexpr char WakeAnswer = 'a';
constexpr char WakeEnd = 'e';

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
  return Opcode == FUSE_FLUSH || Opcode == FUSE_RELEASE || Opcode == FUSE_RELEASEDIR || Opcode == FUSE_FORGET ||
         Opcode == FUSE_BATCH_FORGET || Opcode == FUSE_INTERRUPT;
}

}  // namespace

TSwitchableShare::TSwitchableShare(const QString& RealFolder) : FReal(QFile::encodeName(RealFolder).toStdString()) {
  FPaths[Root] = std::string();
  FNodes[std::string()] = Root;
  if (!FDir.isValid() || ::pipe2(FWake, O_CLOEXEC) != 0) return;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) return;
  const QByteArray Options = "fd=" + QByteArray::number(FDevice) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount("harvex-share", QFile::encodeName(FDir.path()).constData(), "fuse.harvexshare",
                     MS_NOSUID | MS_NODEV | MS_RDONLY, Options.constData()) == 0;
  if (!FMounted) {
    ::close(FDevice);
    FDevice = -1;
    return;
  }
  FServer = std::thread([this] { Serve(); });
}

TSwitchableShare::~TSwitchableShare() {
  {
    const std::lock_guard Guard(FLock);
    FEnding = true;
  }
  FRevive.notify_all();
  if (FReviver.joinable()) FReviver.join();
  if (FServer.joinable()) {
    while (::write(FWake[1], &WakeEnd, 1) < 0 && errno == EINTR) {
    }
    FServer.join();
  }
  // Closing the device ends the connection: what still waits fails.
  if (FDevice >= 0) ::close(FDevice);
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  for (const int End : FWake)
    if (End >= 0) ::close(End);
}

void TSwitchableShare::StopAnswering(int AtMostSeconds) {
  int Stop = 0;
  {
    const std::lock_guard Guard(FLock);
    FStopped = true;
    Stop = ++FStops;
  }
  FRevive.notify_all();
  if (FReviver.joinable()) FReviver.join();
  if (AtMostSeconds <= 0) return;
  FReviver = std::thread([this, AtMostSeconds, Stop] {
    std::unique_lock Guard(FLock);
    if (FRevive.wait_for(Guard, std::chrono::seconds(AtMostSeconds),
                         [this, Stop] { return FEnding || !FStopped || FStops != Stop; }))
      return;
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
  while (::write(FWake[1], &WakeAnswer, 1) < 0 && errno == EINTR) {
  }
}

void TSwitchableShare::Reply(uint64_t Unique, int Error, const void* Data, size_t Size) {
  fuse_out_header Header{};
  Header.len = static_cast<uint32_t>(sizeof(Header) + Size);
  Header.error = Error;
  Header.unique = Unique;
  std::vector<char> Out(sizeof(Header) + Size);
  std::memcpy(Out.data(), &Header, sizeof(Header));
  if (Size > 0) std::memcpy(Out.data() + sizeof(Header), Data, Size);
  // A request whose caller has gone is refused (ENOENT): nothing to do about it.
  while (::write(FDevice, Out.data(), Out.size()) < 0 && errno == EINTR) {
  }
}

std::string TSwitchableShare::NodePath(uint64_t Node) const {
  const auto It = FPaths.find(Node);
  return It == FPaths.end() ? std::string() : FReal + It->second;
}

uint64_t TSwitchableShare::NodeOf(const std::string& Path) {
  const auto It = FNodes.find(Path);
  if (It != FNodes.end()) return It->second;
  const uint64_t Node = FNextNode++;
  FNodes[Path] = Node;
  FPaths[Node] = Path;
  return Node;
}

void TSwitchableShare::Serve() {
  std::vector<char> Buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
  for (;;) {
    pollfd Poll[2] = {{FDevice, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(Poll, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Poll[1].revents) {
      char Why = 0;
      if (::read(FWake[0], &Why, 1) == 1 && Why == WakeEnd) return;
      std::deque<std::vector<char>> Held;
      {
        const std::lock_guard Guard(FLock);
        Held.swap(FWaiting);
        FWaitingCount = 0;
      }
      for (const std::vector<char>& Request : Held) Handle(Request);
      continue;
    }
    if (!(Poll[0].revents & POLLIN)) {
      if (Poll[0].revents & (POLLERR | POLLHUP)) return;
      continue;
    }
    const ssize_t Got = ::read(FDevice, Buffer.data(), Buffer.size());
    if (Got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    if (Got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    std::vector<char> Request(Buffer.data(), Buffer.data() + Got);
    fuse_in_header In;
    std::memcpy(&In, Request.data(), sizeof(In));
    {
      const std::lock_guard Guard(FLock);
      if (FStopped && In.opcode == FUSE_INTERRUPT) {
        // A caller killed while it waits ends: its request is answered as interrupted.
        fuse_interrupt_in Interrupt;
        std::memcpy(&Interrupt, Request.data() + sizeof(In), sizeof(Interrupt));
        for (auto It = FWaiting.begin(); It != FWaiting.end(); ++It) {
          fuse_in_header Waiting;
          std::memcpy(&Waiting, It->data(), sizeof(Waiting));
          if (Waiting.unique != Interrupt.unique) continue;
          FWaiting.erase(It);
          FWaitingCount = static_cast<int>(FWaiting.size());
          Reply(Interrupt.unique, -EINTR);
          break;
        }
        continue;
      }
      if (FStopped && !AnsweredWhenStopped(In.opcode)) {
        FWaiting.push_back(std::move(Request));
        FWaitingCount = static_cast<int>(FWaiting.size());
        continue;
      }
    }
    Handle(Request);
  }
}

void TSwitchableShare::Handle(const std::vector<char>& Request) {
  fuse_in_header In;
  std::memcpy(&In, Request.data(), sizeof(In));
  const char* Body = Request.data() + sizeof(In);
  const size_t BodySize = Request.size() - sizeof(In);
  const std::string Path = NodePath(In.nodeid);
  switch (In.opcode) {
    case FUSE_INIT: {
      fuse_init_in Init{};
      std::memcpy(&Init, Body, std::min(sizeof(Init), BodySize));
      fuse_init_out Out{};
      Out.major = FUSE_KERNEL_VERSION;
      Out.minor = FUSE_KERNEL_MINOR_VERSION;
      Out.max_readahead = Init.max_readahead;
      Out.max_background = 16;
      Out.congestion_threshold = 12;
      Out.max_write = 1 << 16;
      Out.time_gran = 1;
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_LOOKUP: {
      const std::string Name(Body, strnlen(Body, BodySize));
      const std::string Relative = FPaths[In.nodeid] + "/" + Name;
      struct stat St {};
      if (::lstat((FReal + Relative).c_str(), &St) != 0) {
        Reply(In.unique, -errno);
        break;
      }
      fuse_entry_out Out{};
      Out.nodeid = NodeOf(Relative);
      // Nothing kept: every look asks the share again.
      Out.attr = AttributesOf(St, Out.nodeid);
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_GETATTR: {
      struct stat St {};
      if (::lstat(Path.c_str(), &St) != 0) {
        Reply(In.unique, -errno);
        break;
      }
      fuse_attr_out Out{};
      Out.attr = AttributesOf(St, In.nodeid);
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READLINK: {
      char Target[4096];
      const ssize_t Length = ::readlink(Path.c_str(), Target, sizeof(Target));
      if (Length < 0)
        Reply(In.unique, -errno);
      else
        Reply(In.unique, 0, Target, static_cast<size_t>(Length));
      break;
    }
    case FUSE_ACCESS: {
      fuse_access_in Access{};
      std::memcpy(&Access, Body, std::min(sizeof(Access), BodySize));
      Reply(In.unique, ::access(Path.c_str(), static_cast<int>(Access.mask) & ~W_OK) == 0 ? 0 : -errno);
      break;
    }
    case FUSE_OPEN: {
      fuse_open_in Open{};
      std::memcpy(&Open, Body, std::min(sizeof(Open), BodySize));
      if ((Open.flags & O_ACCMODE) != O_RDONLY) {
        Reply(In.unique, -EROFS);
        break;
      }
      const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd < 0) {
        Reply(In.unique, -errno);
        break;
      }
      fuse_open_out Out{};
      Out.fh = static_cast<uint64_t>(Fd);
      // Every read goes to the share, as on one whose server is asked.
      Out.open_flags = FOPEN_DIRECT_IO;
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READ: {
      fuse_read_in Read{};
      std::memcpy(&Read, Body, std::min(sizeof(Read), BodySize));
      std::vector<char> Data(Read.size);
      const ssize_t Got = ::pread(static_cast<int>(Read.fh), Data.data(), Data.size(), static_cast<off_t>(Read.offset));
      if (Got < 0)
        Reply(In.unique, -errno);
      else
        Reply(In.unique, 0, Data.data(), static_cast<size_t>(Got));
      break;
    }
    case FUSE_RELEASE: {
      fuse_release_in Release{};
      std::memcpy(&Release, Body, std::min(sizeof(Release), BodySize));
      ::close(static_cast<int>(Release.fh));
      Reply(In.unique, 0);
      break;
    }
    case FUSE_OPENDIR: {
      DIR* Dir = ::opendir(Path.c_str());
      if (!Dir) {
        Reply(In.unique, -errno);
        break;
      }
      std::vector<std::pair<std::string, unsigned char>> Entries;
      while (const dirent* Entry = ::readdir(Dir)) Entries.emplace_back(Entry->d_name, Entry->d_type);
      ::closedir(Dir);
      const uint64_t Fh = FNextListing++;
      FListings[Fh] = std::move(Entries);
      fuse_open_out Out{};
      Out.fh = Fh;
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_READDIR: {
      fuse_read_in Read{};
      std::memcpy(&Read, Body, std::min(sizeof(Read), BodySize));
      const auto& Entries = FListings[Read.fh];
      std::vector<char> Out;
      for (size_t I = Read.offset; I < Entries.size(); ++I) {
        fuse_dirent Entry{};
        // Inode numbers only need to differ; the names are looked up anew.
        Entry.ino = I + 100;
        Entry.off = I + 1;
        Entry.namelen = static_cast<uint32_t>(Entries[I].first.size());
        Entry.type = Entries[I].second;
        const size_t Size = FUSE_DIRENT_SIZE(&Entry);
        if (Out.size() + Size > Read.size) break;
        const size_t At = Out.size();
        Out.resize(At + Size);
        std::memcpy(Out.data() + At, &Entry, FUSE_NAME_OFFSET);
        std::memcpy(Out.data() + At + FUSE_NAME_OFFSET, Entries[I].first.data(), Entry.namelen);
      }
      Reply(In.unique, 0, Out.data(), Out.size());
      break;
    }
    case FUSE_RELEASEDIR: {
      fuse_release_in Release{};
      std::memcpy(&Release, Body, std::min(sizeof(Release), BodySize));
      FListings.erase(Release.fh);
      Reply(In.unique, 0);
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
      Out.st.bsize = 4096;
      Out.st.frsize = 4096;
      Out.st.namelen = 255;
      Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_FLUSH:
      Reply(In.unique, 0);
      break;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
      break;
    default:
      Reply(In.unique, -ENOSYS);
  }
}
