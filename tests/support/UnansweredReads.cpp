#include "UnansweredReads.h"

#include <QFile>

#include <linux/fuse.h>

#include <fcntl.h>
#include <dirent.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t Root = FUSE_ROOT_ID;
constexpr uint64_t File = 2;
// Attributes and names are kept by the kernel for as long as the test runs.
constexpr uint64_t Valid = 3600;

fuse_attr Attributes(uint64_t Node, uint64_t Size) {
  fuse_attr Attr{};
  Attr.ino = Node;
  Attr.mode = Node == Root ? S_IFDIR | 0755 : S_IFREG | 0444;
  Attr.nlink = Node == Root ? 2 : 1;
  Attr.size = Node == Root ? 0 : Size;
  Attr.blocks = (Attr.size + 511) / 512;
  Attr.blksize = 4096;
  Attr.uid = ::getuid();
  Attr.gid = ::getgid();
  return Attr;
}

}  // namespace

TUnansweredReads::TUnansweredReads(const QString& Name, uint64_t Size, bool ReadAhead)
    : FName(QFile::encodeName(Name)), FSize(Size), FReadAhead(ReadAhead) {
  if (!FDir.isValid() || ::pipe2(FStop, O_CLOEXEC) != 0) return;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) return;
  const QByteArray Options = "fd=" + QByteArray::number(FDevice) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount("harvex-unanswered", QFile::encodeName(FDir.path()).constData(), "fuse.harvexunanswered",
                     MS_NOSUID | MS_NODEV, Options.constData()) == 0;
  if (!FMounted) {
    ::close(FDevice);
    FDevice = -1;
    return;
  }
  FServer = std::thread([this] { Serve(); });
}

TUnansweredReads::~TUnansweredReads() {
  if (FServer.joinable()) {
    const char Byte = 0;
    while (::write(FStop[1], &Byte, 1) < 0 && errno == EINTR) {
    }
    FServer.join();
  }
  // Closing the device ends the connection: reads still waiting fail.
  if (FDevice >= 0) ::close(FDevice);
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  for (const int End : FStop)
    if (End >= 0) ::close(End);
}

QString TUnansweredReads::FilePath() const { return FDir.filePath(QFile::decodeName(FName)); }

void TUnansweredReads::Serve() {
  std::vector<char> Buffer(1 << 20);
  std::set<uint64_t> Waiting;  // the reads never answered
  const auto Reply = [this](uint64_t Unique, int Error, const void* Data = nullptr, size_t Size = 0) {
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
  };
  for (;;) {
    pollfd Poll[2] = {{FDevice, POLLIN, 0}, {FStop[0], POLLIN, 0}};
    if (::poll(Poll, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Poll[1].revents) return;
    const ssize_t Got = ::read(FDevice, Buffer.data(), Buffer.size());
    if (Got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    if (Got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header In;
    std::memcpy(&In, Buffer.data(), sizeof(In));
    const char* Body = Buffer.data() + sizeof(In);
    switch (In.opcode) {
      case FUSE_INIT: {
        fuse_init_in Init;
        std::memcpy(&Init, Body, std::min(sizeof(Init), static_cast<size_t>(Got) - sizeof(In)));
        fuse_init_out Out{};
        Out.major = FUSE_KERNEL_VERSION;
        Out.minor = FUSE_KERNEL_MINOR_VERSION;
        Out.max_readahead = Init.max_readahead;
        if (FReadAhead) Out.flags = Init.flags & FUSE_ASYNC_READ;
        Out.max_background = 16;
        Out.congestion_threshold = 12;
        Out.max_write = 1 << 16;
        Out.time_gran = 1;
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      case FUSE_LOOKUP: {
        if (In.nodeid != Root || std::strcmp(Body, FName.constData()) != 0) {
          Reply(In.unique, -ENOENT);
          break;
        }
        fuse_entry_out Out{};
        Out.nodeid = File;
        Out.entry_valid = Valid;
        Out.attr_valid = Valid;
        Out.attr = Attributes(File, FSize);
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out Out{};
        Out.attr_valid = Valid;
        Out.attr = Attributes(In.nodeid, FSize);
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      case FUSE_OPEN:
      case FUSE_OPENDIR: {
        fuse_open_out Out{};
        Out.fh = In.nodeid;
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      case FUSE_READ:
        Waiting.insert(In.unique);
        ++FReads;
        break;
      case FUSE_INTERRUPT: {
        // A reader killed while it waits ends: its read is answered as interrupted.
        fuse_interrupt_in Interrupt;
        std::memcpy(&Interrupt, Body, sizeof(Interrupt));
        if (Waiting.erase(Interrupt.unique) > 0) Reply(Interrupt.unique, -EINTR);
        break;
      }
      case FUSE_READDIR: {
        // The folder lists its one file (with its own two entries), all at the first offset.
        fuse_read_in Read;
        std::memcpy(&Read, Body, sizeof(Read));
        std::vector<char> Entries;
        if (Read.offset == 0) {
          const std::pair<uint64_t, QByteArray> Names[] = {{Root, "."}, {Root, ".."}, {File, FName}};
          for (size_t I = 0; I < std::size(Names); ++I) {
            fuse_dirent Entry{};
            Entry.ino = Names[I].first;
            Entry.off = I + 1;
            Entry.namelen = static_cast<uint32_t>(Names[I].second.size());
            Entry.type = Names[I].first == Root ? DT_DIR : DT_REG;
            const size_t At = Entries.size();
            Entries.resize(At + FUSE_DIRENT_SIZE(&Entry));
            std::memcpy(Entries.data() + At, &Entry, FUSE_NAME_OFFSET);
            std::memcpy(Entries.data() + At + FUSE_NAME_OFFSET, Names[I].second.constData(), Entry.namelen);
          }
          if (Entries.size() > Read.size) Entries.clear();
        }
        Reply(In.unique, 0, Entries.data(), Entries.size());
        break;
      }
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
        break;
      case FUSE_FLUSH:
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
        Reply(In.unique, 0);
        break;
      case FUSE_STATFS: {
        fuse_statfs_out Out{};
        Out.st.bsize = 4096;
        Out.st.frsize = 4096;
        Out.st.namelen = 255;
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      default:
        Reply(In.unique, -ENOSYS);
    }
  }
}
