/*
 * Mounts a FUSE file system through /dev/fuse and serves it on a thread of its own. Mount opens
 * the device and hands its descriptor to mount(2) in the options. Serve starts Run, which polls
 * the device and a wake pipe, answers FUSE_INIT itself and passes every other request to the
 * owner's handler. Reply frames each answer with a fuse_out_header; AnswerPlainly and
 * TOneFileTree::Answer build on it. The destructor sends the end byte, joins the thread, and only
 * then closes the device and detaches the folder.
 */
#include "FuseServer.h"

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

// What the wake pipe carries: a wake for the owner, or the end of serving.
constexpr char WakeOwner = 'a';
// Any other byte read from the pipe counts as a wake; only WakeEnd stops Run.
constexpr char WakeEnd = 'e';

// Retries only a write interrupted before anything went out; a short write or any other error ends
// the attempt silently.
void WriteAll(int Fd, const void* Data, size_t Size) {
  while (::write(Fd, Data, Size) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool TFuseServer::Mount(const QString& Folder, const QByteArray& Source, const QByteArray& Type, bool ReadOnly) {
  // A failing pipe2 leaves FWake at -1, which the destructor skips.
  if (::pipe2(FWake, O_CLOEXEC) != 0) return false;
  const int Device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (Device < 0) return false;
  FFolder = QFile::encodeName(Folder);
  // The mount names the device by its descriptor number in this process, so the connection lives
  // exactly as long as that descriptor stays open.
  const QByteArray Options = "fd=" + QByteArray::number(Device) +
                             ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                             ",group_id=" + QByteArray::number(::getgid());
  FMounted = ::mount(Source.constData(), FFolder.constData(), Type.constData(),
                     MS_NOSUID | MS_NODEV | (ReadOnly ? MS_RDONLY : 0), Options.constData()) == 0;
  // Only a mounted device is kept; otherwise FDevice stays -1 and Serve refuses to start.
  if (FMounted)
    FDevice = Device;
  else
    ::close(Device);
  return FMounted;
}

TFuseServer::~TFuseServer() {
  // The thread must end first: Run keeps its own copy of the descriptor and would otherwise poll
  // one that is closed here.
  if (FServer.joinable()) {
    WriteAll(FWake[1], &WakeEnd, 1);
    FServer.join();
  }
  // Closing the device ends the connection: requests still waiting fail.
  Disconnect();
  // MNT_DETACH unmounts lazily, so a path still open below the folder does not keep this from
  // succeeding.
  if (FMounted) ::umount2(FFolder.constData(), MNT_DETACH);
  for (const int End : FWake)
    if (End >= 0) ::close(End);
}

void TFuseServer::Disconnect() {
  // The exchange makes a second call a no-op, such as the destructor's after an earlier
  // Disconnect: only the caller that sees a non-negative value closes it.
  const int Device = FDevice.exchange(-1);
  if (Device >= 0) ::close(Device);
}

void TFuseServer::Serve(THandler Handle, TFuseInit Init, std::function<void()> OnWake) {
  // A second Serve does nothing and keeps the first handler.
  if (!FMounted || FServer.joinable()) return;
  FServer =
      std::thread([this, Handle = std::move(Handle), Init, OnWake = std::move(OnWake)] { Run(Handle, Init, OnWake); });
}

void TFuseServer::Wake() { WriteAll(FWake[1], &WakeOwner, 1); }

void TFuseServer::Run(const THandler& Handle, TFuseInit Init, const std::function<void()>& OnWake) {
  const int Device = FDevice.load();
  // The kernel requires a read buffer of at least FUSE_MIN_READ_BUFFER; the extra mebibyte leaves
  // room well beyond max_write (64 KiB) for a request's data.
  std::vector<char> Buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
  for (;;) {
    pollfd Poll[2] = {{Device, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(Poll, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The pipe is checked before the device, so an end byte stops serving even while requests are
    // pending.
    if (Poll[1].revents) {
      char Why = 0;
      if (::read(FWake[0], &Why, 1) == 1 && Why == WakeEnd) return;
      if (OnWake) OnWake();
      continue;
    }
    if (!(Poll[0].revents & POLLIN)) {
      // An error or hang-up without data means the connection is gone, and serving ends.
      if (Poll[0].revents & (POLLERR | POLLHUP)) return;
      continue;
    }
    const ssize_t Got = ::read(Device, Buffer.data(), Buffer.size());
    // These three count as nothing read, and the loop waits again.
    if (Got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    // Anything shorter than a header stops serving, and so does any other read error.
    if (Got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
    fuse_in_header In;
    std::memcpy(&In, Buffer.data(), sizeof(In));
    const char* Body = Buffer.data() + sizeof(In);
    const size_t BodySize = static_cast<size_t>(Got) - sizeof(In);
    if (In.opcode == FUSE_INIT)
      AnswerInit(In, Body, BodySize, Init);
    else
      Handle(In, Body, BodySize);
  }
}

void TFuseServer::AnswerInit(const fuse_in_header& In, const char* Body, size_t BodySize, TFuseInit Init) const {
  fuse_init_in Asked{};
  // A shorter fuse_init_in from the kernel leaves the rest zero, so no flags are granted from it.
  std::memcpy(&Asked, Body, std::min(sizeof(Asked), BodySize));
  fuse_init_out Out{};
  Out.major = FUSE_KERNEL_VERSION;
  Out.minor = FUSE_KERNEL_MINOR_VERSION;
  Out.max_readahead = Asked.max_readahead;
  // A flag is granted only when the kernel offers it and Init asks for it. For example, a kernel
  // offering FUSE_ASYNC_READ while AsyncRead is false gets flags 0.
  if (Init.AsyncRead) Out.flags |= Asked.flags & FUSE_ASYNC_READ;
  if (Init.ParallelLookups) Out.flags |= Asked.flags & FUSE_PARALLEL_DIROPS;
  Out.max_background = 16;
  Out.congestion_threshold = 12;
  Out.max_write = 1 << 16;
  Out.time_gran = 1;
  Reply(In.unique, 0, &Out, sizeof(Out));
}

void TFuseServer::Reply(uint64_t Unique, int Error, const void* Data, size_t Size) const {
  fuse_out_header Header{};
  // len counts the header too: an error reply without data is 16 bytes.
  Header.len = static_cast<uint32_t>(sizeof(Header) + Size);
  Header.error = Error;
  Header.unique = Unique;
  // Header and data go out in one write, since the device takes each write as one whole reply.
  std::vector<char> Out(sizeof(Header) + Size);
  std::memcpy(Out.data(), &Header, sizeof(Header));
  if (Size > 0) std::memcpy(Out.data() + sizeof(Header), Data, Size);
  // A request whose caller has gone is refused (ENOENT): nothing to do about it.
  WriteAll(FDevice.load(), Out.data(), Out.size());
}

void TFuseServer::AnswerPlainly(const fuse_in_header& In) const {
  switch (In.opcode) {
    case FUSE_FORGET:
    // The kernel expects no answer to these.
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

// Every node other than the root is described as the file, so a GETATTR for any other node gets
// the file's attributes.
fuse_attr TOneFileTree::Attributes(uint64_t Node) const {
  fuse_attr Attr{};
  Attr.ino = Node;
  Attr.mode = Node == FUSE_ROOT_ID ? S_IFDIR | 0755 : S_IFREG | 0444;
  Attr.nlink = Node == FUSE_ROOT_ID ? 2 : 1;
  Attr.size = Node == FUSE_ROOT_ID ? 0 : Size;
  // Counts 512-byte units, rounded up: a Size of 1000 gives 2.
  Attr.blocks = (Attr.size + 511) / 512;
  Attr.blksize = 4096;
  Attr.uid = ::getuid();
  Attr.gid = ::getgid();
  return Attr;
}

bool TOneFileTree::Answer(const TFuseServer& Server, const fuse_in_header& In, const char* Body,
                          int LookupError) const {
  switch (In.opcode) {
    case FUSE_LOOKUP: {
      // A LOOKUP body is the NUL-terminated name. Any other name, or a lookup outside the root,
      // gets ENOENT even when LookupError is set.
      if (In.nodeid != FUSE_ROOT_ID || std::strcmp(Body, Name.constData()) != 0) {
        Server.Reply(In.unique, -ENOENT);
        break;
      }
      if (LookupError != 0) {
        Server.Reply(In.unique, -LookupError);
        break;
      }
      fuse_entry_out Out{};
      Out.nodeid = File;
      // With Valid at 0 the kernel looks the name up again at every access, so a refusal is met on
      // every try.
      Out.entry_valid = Valid;
      Out.attr_valid = Valid;
      Out.attr = Attributes(File);
      Server.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_GETATTR: {
      fuse_attr_out Out{};
      Out.attr_valid = Valid;
      Out.attr = Attributes(In.nodeid);
      Server.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
      fuse_open_out Out{};
      // The handle is the node itself and nothing is recorded, which is why a RELEASE can simply
      // succeed.
      Out.fh = In.nodeid;
      Server.Reply(In.unique, 0, &Out, sizeof(Out));
      break;
    }
    default:
      return false;
  }
  return true;
}
