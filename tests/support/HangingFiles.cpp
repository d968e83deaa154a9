#include "HangingFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

THangingFileSystem::THangingFileSystem() : FPath(FDir.path()) {
  if (FDir.isValid()) Mount("fuse.harvexhang");
}

THangingFileSystem::THangingFileSystem(const QString& MountPoint, const QByteArray& Type) : FPath(MountPoint) {
  Mount(Type);
}

void THangingFileSystem::Mount(const QByteArray& Type) {
  // Nobody ever serves it: the kernel's first request (its greeting) stays unanswered, and every
  // access waits behind it.
  FServer.Mount(FPath, "harvex-hang", Type);
}

// What waits fails with "Transport endpoint is not connected".
void THangingFileSystem::Release() { FServer.Disconnect(); }

THangingFileSystem::~THangingFileSystem() = default;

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

int ThreadsHeldInTheSystem(const QByteArray& Name) {
  int Held = 0;
  const QDir Tasks(QStringLiteral("/proc/self/task"));
  for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // "tid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray Stat = ReadIfThere(Tasks.filePath(Task) + QStringLiteral("/stat"));
    const qsizetype Open = Stat.indexOf('(');
    const qsizetype Close = Stat.lastIndexOf(')');
    if (Open < 0 || Close < Open || Close + 2 >= Stat.size() || Stat[Close + 2] != 'D') continue;
    if (Stat.mid(Open + 1, Close - Open - 1).startsWith(Name)) ++Held;
  }
  return Held;
}
