#include "HangingFiles.h"

#include "TestSupport.h"

#include <QFile>

#include <linux/fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

THangingFileSystem::THangingFileSystem() {
  if (!FDir.isValid()) return;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) return;
  // Nobody ever reads the device: the kernel's first request (its greeting) stays unanswered, and
  // every access waits behind it.
  const QByteArray Options = "fd=" + QByteArray::number(FDevice) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount("harvex-hang", QFile::encodeName(FDir.path()).constData(), "fuse.harvexhang", MS_NOSUID | MS_NODEV,
                     Options.constData()) == 0;
  if (!FMounted) {
    ::close(FDevice);
    FDevice = -1;
  }
}

THangingFileSystem::~THangingFileSystem() {
  // Closing the device ends the connection: what waits fails with "Transport endpoint is not connected".
  if (FDevice >= 0) ::close(FDevice);
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

namespace {

// A reply of the file system: the header, then Payload.
template <class T>
void Reply(int Device, uint64_t Unique, int Error, const T* Payload) {
  std::vector<char> Bytes(sizeof(fuse_out_header) + (Payload ? sizeof(T) : 0));
  fuse_out_header Header{};
  Header.len = static_cast<uint32_t>(Bytes.size());
  Header.error = -Error;
  Header.unique = Unique;
  std::memcpy(Bytes.data(), &Header, sizeof(Header));
  if (Payload) std::memcpy(Bytes.data() + sizeof(Header), Payload, sizeof(T));
  // A reply to a request the kernel gave up (interrupted) fails; nothing to do about it.
  [[maybe_unused]] const ssize_t Written = ::write(Device, Bytes.data(), Bytes.size());
}

void ReplyError(int Device, uint64_t Unique, int Error) { Reply<int>(Device, Unique, Error, nullptr); }

constexpr uint64_t FileNode = 2;

}  // namespace

TUnreadableFileSystem::TUnreadableFileSystem(const QString& Name, qint64 Size) : FName(Name), FSize(Size) {
  if (!FDir.isValid() || ::pipe2(FStop, O_CLOEXEC) != 0) return;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) return;
  const QByteArray Options = "fd=" + QByteArray::number(FDevice) + ",rootmode=40000,user_id=" +
                             QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount("harvex-unreadable", QFile::encodeName(FDir.path()).constData(), "fuse.harvexunreadable",
                     MS_NOSUID | MS_NODEV, Options.constData()) == 0;
  if (!FMounted) return;
  FServer = std::thread([this] { Serve(); });
}

TUnreadableFileSystem::~TUnreadableFileSystem() {
  if (FServer.joinable()) {
    [[maybe_unused]] const ssize_t Written = ::write(FStop[1], "x", 1);
    FServer.join();
  }
  // Closing the device ends the connection: the reads still waiting fail.
  if (FDevice >= 0) ::close(FDevice);
  if (FMounted) ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  for (const int End : FStop)
    if (End >= 0) ::close(End);
}

void TUnreadableFileSystem::Serve() {
  std::vector<char> Buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
  const auto Attributes = [this](uint64_t Node) {
    fuse_attr Attr{};
    Attr.ino = Node;
    Attr.uid = ::getuid();
    Attr.gid = ::getgid();
    Attr.blksize = 4096;
    if (Node == FUSE_ROOT_ID) {
      Attr.mode = S_IFDIR | 0755;
      Attr.nlink = 2;
    } else {
      Attr.mode = S_IFREG | 0644;
      Attr.nlink = 1;
      Attr.size = static_cast<uint64_t>(FSize);
      Attr.blocks = (Attr.size + 511) / 512;
    }
    return Attr;
  };
  for (;;) {
    pollfd Polls[2] = {{FDevice, POLLIN, 0}, {FStop[0], POLLIN, 0}};
    if (::poll(Polls, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Polls[1].revents != 0) return;
    const ssize_t Got = ::read(FDevice, Buffer.data(), Buffer.size());
    if (Got < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN)) continue;
    if (Got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header In;
    std::memcpy(&In, Buffer.data(), sizeof(In));
    const char* Body = Buffer.data() + sizeof(In);
    switch (In.opcode) {
      case FUSE_INIT: {
        fuse_init_in Init;
        std::memcpy(&Init, Body, sizeof(Init.major) + sizeof(Init.minor));
        fuse_init_out Out{};
        Out.major = FUSE_KERNEL_VERSION;
        Out.minor = std::min<uint32_t>(Init.minor, FUSE_KERNEL_MINOR_VERSION);
        Out.max_readahead = 1 << 16;
        Out.max_write = 1 << 16;
        Out.time_gran = 1;
        Out.max_background = 16;
        Out.congestion_threshold = 12;
        Reply(FDevice, In.unique, 0, &Out);
        break;
      }
      case FUSE_LOOKUP: {
        if (In.nodeid != FUSE_ROOT_ID || QString::fromUtf8(Body) != FName) {
          ReplyError(FDevice, In.unique, ENOENT);
          break;
        }
        fuse_entry_out Entry{};
        Entry.nodeid = FileNode;
        Entry.attr = Attributes(FileNode);
        Reply(FDevice, In.unique, 0, &Entry);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out Out{};
        Out.attr = Attributes(In.nodeid);
        Reply(FDevice, In.unique, 0, &Out);
        break;
      }
      case FUSE_OPEN:
      case FUSE_OPENDIR: {
        fuse_open_out Out{};
        Out.fh = 1;
        // Every read goes to the server by the reader itself, and waits there even when the reader
        // is killed, as on a network file system.
        if (In.opcode == FUSE_OPEN) Out.open_flags = FOPEN_DIRECT_IO;
        Reply(FDevice, In.unique, 0, &Out);
        break;
      }
      case FUSE_READ:
        // Taken and never answered, as by a server whose share went away.
        ++FReads;
        break;
      case FUSE_FLUSH:
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_ACCESS:
        ReplyError(FDevice, In.unique, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;
      default:
        ReplyError(FDevice, In.unique, ENOSYS);
        break;
    }
  }
}

namespace {

// "" when the file is missing.
QByteArray ReadIfThere(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

}  // namespace

TWaitingTideReader::TWaitingTideReader(const QString& NameEnd) {
  if (!FDir.isValid()) return;
  const QString Fifo = FDir.filePath(QStringLiteral("never-written"));
  const QString Pids = FDir.filePath(QStringLiteral("pids"));
  const QString Script = FDir.filePath(QStringLiteral("reader"));
  if (::mkfifo(QFile::encodeName(Fifo).constData(), 0600) != 0) return;
  // Opening a FIFO for reading waits for a writer.
  const QByteArray Text = "#!/bin/sh\ncase \"$1\" in\n  *'" + NameEnd.toUtf8() + "') echo $$ >> '" + Pids.toUtf8() +
                          "'; exec 3< '" + Fifo.toUtf8() + "' ;;\nesac\nexec '" HARVEX_BIN_DIR "/TideFileReader' \"$@\"\n";
  if (!WriteFileBytes(Script, Text) || !QFile::setPermissions(Script, QFile::ReadOwner | QFile::ExeOwner)) return;
  FHadSaved = qEnvironmentVariableIsSet("HARVEX_TIDE_READER");
  FSaved = qgetenv("HARVEX_TIDE_READER");
  qputenv("HARVEX_TIDE_READER", QFile::encodeName(Script));
  FValid = true;
}

TWaitingTideReader::~TWaitingTideReader() {
  if (FValid) {
    if (FHadSaved)
      qputenv("HARVEX_TIDE_READER", FSaved);
    else
      qunsetenv("HARVEX_TIDE_READER");
  }
  // Readers still waiting go on now rather than be left behind.
  Release();
  if (FWriter >= 0) ::close(FWriter);
}

std::vector<int> TWaitingTideReader::WaitingReaders() const {
  std::vector<int> Result;
  for (const QByteArray& Line : ReadIfThere(FDir.filePath(QStringLiteral("pids"))).split('\n'))
    if (!Line.trimmed().isEmpty()) Result.push_back(Line.trimmed().toInt());
  return Result;
}

void TWaitingTideReader::Release() {
  // Opened for reading and writing, a FIFO does not wait, and it counts as a writer for every
  // reader that opens it while it stays open.
  if (FWriter < 0 && FDir.isValid())
    FWriter = ::open(QFile::encodeName(FDir.filePath(QStringLiteral("never-written"))).constData(), O_RDWR | O_CLOEXEC);
}

bool ProcessRuns(int Process) {
  const QByteArray Stat = ReadIfThere(QStringLiteral("/proc/%1/stat").arg(Process));
  if (Stat.isEmpty()) return false;
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const qsizetype Close = Stat.lastIndexOf(')');
  return Close > 0 && Close + 2 < Stat.size() && Stat[Close + 2] != 'Z' && Stat[Close + 2] != 'X';
}
