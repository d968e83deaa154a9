/*
 * Mounts a FUSE file system on a private temporary folder and serves its requests on the server's
 * thread through Handle. The one-file tree answers lookups, attributes and opens; Handle answers
 * the rest. Reads are recorded and never answered, an interrupt answers its read with EINTR, a
 * directory read gets a hand-built listing, and every other request goes to the server's plain
 * answer. FWaiting is used only on the server thread; FReads is atomic so that the test thread can
 * read it.
 */
#include "UnansweredReads.h"

#include <QFile>

#include <linux/fuse.h>

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Attributes and names are kept by the kernel for as long as the test runs.
constexpr uint64_t Valid = 3600;

}  // namespace

TUnansweredReads::TUnansweredReads(const QString& Name, uint64_t Size, bool ReadAhead)
    : FTree{QFile::encodeName(Name), Size, Valid} {
  // When the folder or the mount fails, the object stays unmounted and Mounted() is false; no
  // thread serves.
  if (!FDir.isValid() || !FServer.Mount(FDir.path(), "harvex-unanswered", "fuse.harvexunanswered")) return;
  FServer.Serve([this](const fuse_in_header& In, const char* Body, size_t BodySize) { Handle(In, Body, BodySize); },
                {.AsyncRead = ReadAhead});
}

TUnansweredReads::~TUnansweredReads() = default;

QString TUnansweredReads::FilePath() const { return FDir.filePath(QFile::decodeName(FTree.Name)); }

void TUnansweredReads::Handle(const fuse_in_header& In, const char* Body, size_t /*BodySize*/) {
  if (FTree.Answer(FServer, In, Body)) return;
  switch (In.opcode) {
    case FUSE_READ:
      // No reply: the request id is kept so that an interrupt can answer it later.
      FWaiting.insert(In.unique);
      ++FReads;
      break;
    case FUSE_INTERRUPT: {
      // A reader killed while it waits ends: its read is answered as interrupted.
      fuse_interrupt_in Interrupt;
      std::memcpy(&Interrupt, Body, sizeof(Interrupt));
      // Only a read still waiting is answered, so no request gets two replies, and an interrupt
      // for an unknown id is ignored.
      if (FWaiting.erase(Interrupt.unique) > 0) FServer.Reply(Interrupt.unique, -EINTR);
      break;
    }
    case FUSE_READDIR: {
      // The folder lists its one file (with its own two entries), all at the first offset.
      fuse_read_in Read;
      std::memcpy(&Read, Body, sizeof(Read));
      std::vector<char> Entries;
      // Everything is sent at the first offset; any later offset gets an empty reply, which ends
      // the listing.
      if (Read.offset == 0) {
        constexpr uint64_t Root = FUSE_ROOT_ID;
        const std::pair<uint64_t, QByteArray> Names[] = {{Root, "."}, {Root, ".."}, {TOneFileTree::File, FTree.Name}};
        for (size_t I = 0; I < std::size(Names); ++I) {
          fuse_dirent Entry{};
          Entry.ino = Names[I].first;
          Entry.off = I + 1;
          Entry.namelen = static_cast<uint32_t>(Names[I].second.size());
          Entry.type = Names[I].first == Root ? DT_DIR : DT_REG;
          const size_t At = Entries.size();
          // FUSE_DIRENT_SIZE rounds the header plus the name up to 8 bytes; only the header and
          // the name are copied, so the padding keeps the zeros from resize.
          Entries.resize(At + FUSE_DIRENT_SIZE(&Entry));
          std::memcpy(Entries.data() + At, &Entry, FUSE_NAME_OFFSET);
          std::memcpy(Entries.data() + At + FUSE_NAME_OFFSET, Names[I].second.constData(), Entry.namelen);
        }
        // A buffer too small for the whole listing gets an empty reply rather than part of it.
        if (Entries.size() > Read.size) Entries.clear();
      }
      FServer.Reply(In.unique, 0, Entries.data(), Entries.size());
      break;
    }
    default:
      FServer.AnswerPlainly(In);
  }
}
