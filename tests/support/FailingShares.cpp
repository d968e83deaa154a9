#include "FailingShares.h"

#include <QFile>

#include <linux/fuse.h>

namespace {

// Not kept by the kernel: every look asks again.
constexpr uint64_t Valid = 0;

}  // namespace

TFailingShare::TFailingShare(const QString& Name, uint64_t Size, TFault Fault, int Error)
    : FTree{QFile::encodeName(Name), Size, Valid}, FFault(Fault), FError(Error) {
  if (!FDir.isValid() || !FServer.Mount(FDir.path(), "harvex-failing", "fuse.harvexfailing")) return;
  if (Fault == TFault::ServerGone) {
    // A server that goes closes its device: the kernel ends the connection, and every access
    // below the mount fails from then on while it stays mounted.
    FServer.Disconnect();
    return;
  }
  FServer.Serve([this](const fuse_in_header& In, const char* Body, size_t BodySize) { Handle(In, Body, BodySize); });
}

TFailingShare::~TFailingShare() = default;

QString TFailingShare::FilePath() const { return FDir.filePath(QFile::decodeName(FTree.Name)); }

void TFailingShare::Handle(const fuse_in_header& In, const char* Body, size_t /*BodySize*/) {
  if (FTree.Answer(FServer, In, Body, FFault == TFault::Refused ? FError : 0)) return;
  switch (In.opcode) {
    case FUSE_READ:
      FServer.Reply(In.unique, -FError);
      break;
    case FUSE_READDIR:
      // An empty folder: the one file is found by its name only.
      FServer.Reply(In.unique, 0);
      break;
    default:
      FServer.AnswerPlainly(In);
  }
}
