#include "FailingShares.h"

#include <QFile>

#include <linux/fuse.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t Root = FUSE_ROOT_ID;
constexpr uint64_t File = 2;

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

TFailingShare::TFailingShare(const QString& Name, uint64_t Size, TFault Fault, int Error)
    : FName(QFile::encodeName(Name)), FSize(Size), FFault(Fault), FError(Error) {
  if (!FDir.isValid() || ::pipe2(FStop, O_CLOEXEC) != 0) return;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) return;
  const QByteArray Options = "fd=" + QByteArray::number(FDevice) +
                             ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                             ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount("harvex-failing", QFile::encodeName(FDir.path()).constData(), "fuse.harvexfailing",
                     MS_NOSUID | MS_NODEV, Options.constData()) == 0;
  if (!FMounted || Fault == TFault::ServerGone) {
    // A server that goes closes its device: the kernel ends the connection, and every access
    // below the mount fails from then on while it stays mounted.
    ::close(FDevice);
    FDevice = -1;
    return;
  }
  FServer = std::thread([this] { Serve(); });
}

TFailingShare::~TFailingShare() {
  if (FServer.joinable()) {
    const char Byte = 0;
    while (::write(FStop[1], &Byte, 1) < 0 && errno == EINTR) {
    }
    FServer.join();
  }
  if (FDevice >= 0) ::close(FDevice);
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  for (const int End : FStop)
    if (End >= 0) ::close(End);
}

QString TFailingShare::FilePath() const { return FDir.filePath(QFile::decodeName(FName)); }

void TFailingShare::Serve() {
  std::vector<char> Buffer(1 << 20);
  const auto Reply = [this](uint64_t Unique, int Error, const void* Data = nullptr, size_t Size = 0) {
    fuse_out_header Header{};
    Header.len = static_cast<uint32_t>(sizeof(Header) + Size);
    Header.error = Error;
    Header.unique = Unique;
    std::vector<char> Out(sizeof(Header) + Size);
    std::memcpy(Out.data(), &Header, sizeof(Header));
    if (Size > 0) std::memcpy(Out.data() + sizeof(Header), Data, Size);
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
        if (FFault == TFault::Refused) {
          Reply(In.unique, -FError);
          break;
        }
        // Not kept by the kernel: every look asks again.
        fuse_entry_out Out{};
        Out.nodeid = File;
        Out.attr = Attributes(File, FSize);
        Reply(In.unique, 0, &Out, sizeof(Out));
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out Out{};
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
        Reply(In.unique, -FError);
        break;
      case FUSE_READDIR:
        // An empty folder: the one file is found by its name only.
        Reply(In.unique, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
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
