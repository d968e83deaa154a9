#include "KvTideData.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The reader's blob (layout in KvTideBlob.h) is outside input: every count and length is checked
// against its size. A file takes well under a second of processor time, and a reader that computes
// on damaged data is ended by its processor time limit (TideReaderMaxSeconds). This wall-clock
// limit is only for a reader that waits forever (a file on a dead network share): the reader runs
// at a low priority, so on a busy computer its second of processor time may take minutes.
constexpr int ChildTimeoutMs = 300000;
constexpr uint32_t MaxRecords = TideBlobMaxRecords;
constexpr uint32_t MaxConstituents = TideBlobMaxConstituents;
constexpr uint32_t MaxYears = TideBlobMaxYears;
const char (&Magic)[8] = TideBlobMagic;

QString ReaderProgram() {
  const QString Override = qEnvironmentVariable("HARVEX_TIDE_READER");
  if (!Override.isEmpty()) return Override;
  // Beside the executable, as the build and the installation both place it.
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
         QStringLiteral("/TideFileReader");
}

class TBlobReader {
 public:
  explicit TBlobReader(const std::string& Data) : FData(Data) {}
  template <class T>
  T Get() {
    T Value{};
    if (FPos + sizeof(T) > FData.size()) {
      FBad = true;
      return Value;
    }
    std::memcpy(&Value, FData.data() + FPos, sizeof(T));
    FPos += sizeof(T);
    return Value;
  }
  std::string Text() {
    const auto N = Get<uint32_t>();
    if (FBad || N > FData.size() - FPos) {
      FBad = true;
      return {};
    }
    std::string S = FData.substr(FPos, N);
    FPos += N;
    return S;
  }
  bool Bad() const { return FBad; }
  bool AtEnd() const { return FPos == FData.size(); }

 private:
  const std::string& FData;
  size_t FPos = 0;
  bool FBad = false;
};

// What one run of the reader came to. Plain data: it is made while the thread is not counted (see
// TTideReadCancel), when nothing but the C library may be used.
struct TReaderRun {
  enum TOutcome { Done, NoFile, NoPipe, NoStart, TimedOut, Cancelled } Outcome = Done;
  int Errno = 0;   // NoPipe, NoStart
  int Status = 0;  // Done: the reader's wait status
  std::string Blob, Messages;
};

// Looks at the file, runs the reader on it and collects its blob and what the library wrote to
// stderr. The reader is a program of its own (spawned, not forked): a forked copy of this threaded
// process could wait forever on a lock another thread held at the fork. Any step may wait as long
// as a dead network share does; only the C library is used here, nothing the program's exit
// handlers free.
TReaderRun RunReader(const char* Program, const char* FileName, TTideReadCancel* Cancel) {
  TReaderRun Run;
  struct stat Info {};
  if (stat(FileName, &Info) != 0 || !S_ISREG(Info.st_mode) || access(FileName, R_OK) != 0) {
    Run.Outcome = TReaderRun::NoFile;
    return Run;
  }
  int Out[2], Err[2];
  if (pipe2(Out, O_CLOEXEC) != 0) {
    Run.Outcome = TReaderRun::NoPipe;
    Run.Errno = errno;
    return Run;
  }
  if (pipe2(Err, O_CLOEXEC) != 0) {
    Run.Outcome = TReaderRun::NoPipe;
    Run.Errno = errno;
    close(Out[0]);
    close(Out[1]);
    return Run;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], STDERR_FILENO);
  char* Argv[] = {const_cast<char*>(Program), const_cast<char*>(FileName), nullptr};
  pid_t Child = -1;
  const int Spawned = posix_spawn(&Child, Program, &Actions, nullptr, Argv, environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  close(Err[1]);
  if (Spawned != 0) {
    Run.Outcome = TReaderRun::NoStart;
    Run.Errno = Spawned;
    close(Out[0]);
    close(Err[0]);
    return Run;
  }
  bool Cancelled = Cancel && !Cancel->Track(Child);
  // The third is only watched: it turns readable when the reads are cancelled.
  pollfd Fds[3] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}, {Cancel ? Cancel->WakeHandle() : -1, POLLIN, 0}};
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ChildTimeoutMs);
  bool TimedOut = false;
  char Buffer[65536];
  while (!Cancelled && (Fds[0].fd >= 0 || Fds[1].fd >= 0)) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      TimedOut = true;
      break;
    }
    const int Ready = poll(Fds, 3, static_cast<int>(Left));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) {
      TimedOut = Ready == 0;
      break;
    }
    if (Fds[2].revents) {
      Cancelled = true;
      break;
    }
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t N = read(Fds[I].fd, Buffer, sizeof(Buffer));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        continue;
      }
      (I == 0 ? Run.Blob : Run.Messages).append(Buffer, static_cast<size_t>(N));
      // A chatty reader is cut off rather than held in memory.
      if (Run.Messages.size() > 4096) Run.Messages.resize(4096);
    }
  }
  for (int I = 0; I < 2; ++I)
    if (Fds[I].fd >= 0) close(Fds[I].fd);
  if (TimedOut || Cancelled) kill(Child, SIGKILL);
  // A reader in an uninterruptible wait (a dead network share) outlives SIGKILL: this may never
  // return. The thread that reads is then left behind; whoever cancelled does not wait for it.
  // Waited for without reaping first: until Forget the number stays this process's, and Cancel
  // may still kill it.
  siginfo_t Exited{};
  while (waitid(P_PID, static_cast<id_t>(Child), &Exited, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  if (Cancel) Cancel->Forget(Child);
  while (waitpid(Child, &Run.Status, 0) < 0 && errno == EINTR) {
  }
  if (Cancelled) {
    Run.Outcome = TReaderRun::Cancelled;
  } else if (TimedOut) {
    Run.Outcome = TReaderRun::TimedOut;
  }
  return Run;
}

// The run's failure in words; empty when the reader wrote the whole file.
QString RunError(const TReaderRun& Run, const QString& Program) {
  const auto Reason = [](int Code) { return QString::fromLocal8Bit(strerror(Code)); };
  switch (Run.Outcome) {
    case TReaderRun::NoFile:
      return QStringLiteral("the file cannot be opened");
    case TReaderRun::NoPipe:
      return QStringLiteral("no pipe for the reader: %1").arg(Reason(Run.Errno));
    case TReaderRun::NoStart:
      return QStringLiteral("the reader %1 could not be started: %2").arg(Program, Reason(Run.Errno));
    case TReaderRun::Cancelled:
      return QStringLiteral("reading was cancelled");
    case TReaderRun::TimedOut:
      return QStringLiteral("reading took longer than %1 seconds").arg(ChildTimeoutMs / 1000);
    case TReaderRun::Done:
      break;
  }
  const int Status = Run.Status;
  if (WIFSIGNALED(Status) && (WTERMSIG(Status) == SIGXCPU || WTERMSIG(Status) == SIGKILL))
    return QStringLiteral("reading took more than %1 seconds of processor time").arg(TideReaderMaxSeconds);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return QStringLiteral("the file is damaged or not a TCD file");
  return {};
}

QString FirstLine(const std::string& Messages) {
  // The reader's library may name the file: shown as its name is.
  const QString Text = TideShownName(QByteArray::fromStdString(Messages)).trimmed();
  return Text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool ParseBlob(const std::string& Blob, TTideFile& File) {
  TBlobReader R(Blob);
  char Head[sizeof(Magic)];
  for (char& C : Head) C = R.Get<char>();
  if (R.Bad() || std::memcmp(Head, Magic, sizeof(Magic)) != 0) return false;
  auto C = std::make_shared<TTideConstituents>();
  const auto Count = R.Get<uint32_t>();
  C->StartYear = R.Get<int32_t>();
  const auto Years = R.Get<uint32_t>();
  if (R.Bad() || Count > MaxConstituents || Years > MaxYears || C->StartYear < 1 || C->StartYear > 9000) return false;
  C->Count = static_cast<int32_t>(Count);
  C->Years = static_cast<int32_t>(Years);
  C->Speed.resize(Count);
  C->Equilibrium.resize(size_t(Count) * Years);
  C->NodeFactor.resize(size_t(Count) * Years);
  constexpr double Deg = std::numbers::pi / 180.0;
  for (uint32_t K = 0; K < Count; ++K) {
    C->Speed[K] = R.Get<double>() * Deg;
    for (uint32_t Y = 0; Y < Years; ++Y) C->Equilibrium[size_t(Y) * Count + K] = R.Get<float>() * Deg;
    for (uint32_t Y = 0; Y < Years; ++Y) C->NodeFactor[size_t(Y) * Count + K] = R.Get<float>();
  }
  if (R.Bad()) return false;
  C->YearStart.resize(Years + 1);
  for (uint32_t Y = 0; Y <= Years; ++Y) {
    const QDate Date(C->StartYear + static_cast<int>(Y), 1, 1);
    C->YearStart[Y] = static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(Date));
  }
  const auto Records = R.Get<uint32_t>();
  if (R.Bad() || Records > MaxRecords) return false;
  File.Records.clear();
  File.Records.reserve(Records);
  for (uint32_t I = 0; I < Records && !R.Bad(); ++I) {
    TTideRecord Rec;
    Rec.Reference = R.Get<uint8_t>() == 1;
    Rec.Latitude = R.Get<double>();
    Rec.Longitude = R.Get<double>();
    Rec.ReferenceIndex = R.Get<int32_t>();
    Rec.Name = R.Text();
    Rec.TimeZone = R.Text();
    Rec.IdContext = R.Text();
    Rec.Id = R.Text();
    Rec.Datum = R.Text();
    Rec.Units = R.Text();
    Rec.DirectionUnits = R.Text();
    Rec.MinDirection = R.Get<int32_t>();
    Rec.MaxDirection = R.Get<int32_t>();
    Rec.DatumOffset = R.Get<float>();
    const auto Terms = R.Get<uint32_t>();
    if (R.Bad() || Terms > Count) return false;
    for (uint32_t T = 0; T < Terms; ++T) {
      TTideTerm Term;
      Term.Constituent = R.Get<uint16_t>();
      Term.Amplitude = R.Get<float>();
      Term.Epoch = R.Get<float>();
      if (Term.Constituent >= static_cast<int32_t>(Count)) return false;
      Rec.Terms.push_back(Term);
    }
    TTideOffsets& O = Rec.Offsets;
    O.MinTimeAdd = R.Get<int32_t>();
    O.MinLevelAdd = R.Get<float>();
    O.MinLevelMultiply = R.Get<float>();
    O.MaxTimeAdd = R.Get<int32_t>();
    O.MaxLevelAdd = R.Get<float>();
    O.MaxLevelMultiply = R.Get<float>();
    O.FloodBegins = R.Get<int32_t>();
    O.EbbBegins = R.Get<int32_t>();
    const bool Finite = std::isfinite(Rec.Latitude) && std::isfinite(Rec.Longitude) &&
                        std::abs(Rec.Latitude) <= 90 && std::abs(Rec.Longitude) <= 360;
    if (!Finite) return false;
    File.Records.push_back(std::move(Rec));
  }
  if (R.Bad() || !R.AtEnd()) return false;
  File.Constituents = std::move(C);
  return true;
}

}  // namespace

int32_t TTideConstituents::YearIndex(TDateTime Time) const {
  if (YearStart.empty() || !(Time >= YearStart.front()) || !(Time < YearStart.back())) return -1;
  auto Y = static_cast<int32_t>((Time - YearStart.front()) / 365.2425);
  if (Y >= Years) Y = Years - 1;
  while (Y > 0 && Time < YearStart[size_t(Y)]) --Y;
  while (Y + 1 < Years && Time >= YearStart[size_t(Y) + 1]) ++Y;
  return Y;
}

TTideReadCancel::TTideReadCancel() : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TTideReadCancel::~TTideReadCancel() {
  if (FWake >= 0) close(FWake);
}

void TTideReadCancel::Cancel() {
  const std::lock_guard Guard(FLock);
  if (FCancelled) return;
  FCancelled = true;
  for (const int Process : FProcesses) kill(Process, SIGKILL);
  if (FWake >= 0) {
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t N = write(FWake, &One, sizeof(One));
  }
}

void TTideReadCancel::CancelAndWait() {
  Cancel();
  std::unique_lock Guard(FLock);
  FIdle.wait(Guard, [this] { return FCounted == 0; });
}

bool TTideReadCancel::Enter() {
  const std::lock_guard Guard(FLock);
  if (FCancelled) return false;
  ++FCounted;
  return true;
}

void TTideReadCancel::Leave() {
  const std::lock_guard Guard(FLock);
  if (--FCounted == 0) FIdle.notify_all();
}

void TTideReadCancel::Block() { Leave(); }

bool TTideReadCancel::Unblock() {
  const std::lock_guard Guard(FLock);
  if (FCancelled) return false;
  ++FCounted;
  return true;
}

bool TTideReadCancel::Cancelled() const {
  const std::lock_guard Guard(FLock);
  return FCancelled;
}

bool TTideReadCancel::Track(int Process) {
  const std::lock_guard Guard(FLock);
  if (FCancelled) return false;
  FProcesses.push_back(Process);
  return true;
}

void TTideReadCancel::Forget(int Process) {
  const std::lock_guard Guard(FLock);
  std::erase(FProcesses, Process);
}

QString TideShownName(const QByteArray& Bytes) {
  const QString Decoded = QFile::decodeName(Bytes);
  return QFile::encodeName(Decoded) == Bytes ? Decoded : QString::fromLatin1(Bytes);
}

TTideReadResult TideFileRead(const QByteArray& FileName, TTideFile& File, QString& Error, TTideReadCancel* Cancel) {
  const QString Program = ReaderProgram();
  const QByteArray EncodedProgram = QFile::encodeName(Program);
  if (Cancel) Cancel->Block();
  const TReaderRun Run = RunReader(EncodedProgram.constData(), FileName.constData(), Cancel);
  if (Cancel && !Cancel->Unblock()) return TTideReadResult::Abandoned;
  Error = RunError(Run, Program);
  if (!Error.isEmpty()) {
    const QString Detail = FirstLine(Run.Messages);
    if (!Detail.isEmpty()) Error += QStringLiteral(" (%1)").arg(Detail);
    return TTideReadResult::Failed;
  }
  if (!ParseBlob(Run.Blob, File)) {
    Error = QStringLiteral("the file's contents are not consistent");
    return TTideReadResult::Failed;
  }
  return TTideReadResult::Read;
}
