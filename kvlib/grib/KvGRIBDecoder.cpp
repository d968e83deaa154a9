#include "KvGRIBDecoder.h"

#include "KvGRIB.h"

#include <kvlib/base/KvInternal.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace {

using namespace GRIBStream;

constexpr double SecondsPerDay = 86400.0;
constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime
// The decoding program gives a record at least per message, and tells before it decodes one how
// many points of which packing it decodes. Decoding takes from moments to minutes: the largest
// message the engine places (64 M points) takes 18 s of processor time in JPEG 2000 on a fast
// desktop computer, and several times that on a small one. The program is judged by the processor
// time of the thread that reads the file, not by the clock: on a busy computer its second may take
// a minute. A base limit for everything but decoding, and for a message's decoding time for its
// points by packing, each ten to fifteen times what a desktop computer needs (ecCodes takes 2 ns a
// point for simple packing, 80 ns for complex, 190 to 280 ns for JPEG 2000, 20 to 30 ns for CCSDS,
// and handing the values on about 30 ns more): past that, it computes on and on in a damaged
// message. The clock only ends a program whose reading
// thread uses no processor time at all for so long: one that waits forever (on a file of a drive
// or a network share that does not answer, or stopped from outside). The thread is named before
// the program touches the file: one held in its look or its open is judged as well.
std::atomic<int> ProcessorLimitMilliseconds{TGRIBDecoderLimits{}.ProcessorMilliseconds};
std::atomic<int> WaitLimitMilliseconds{TGRIBDecoderLimits{}.WaitMilliseconds};
std::atomic<double> WorkScale{TGRIBDecoderLimits{}.WorkScale};
// Raised by every Cancel (GRIBCancelLoads): a load that began before it ends.
std::atomic<uint64_t> CancelGeneration{0};
constexpr std::array<double, PackingOther + 1> DecodeNanosecondsPerPoint = {500, 1500, 3000, 800, 3000};
// ecCodes' positions of a grid placed point by point and their checks (regular grids take far
// less): the largest of each kind (64 Mi points; Mercator, rotated, Lambert, polar stereographic,
// space view) took the reading thread 7 to 36 s with its decoding on a busy 8-core server, at most
// 550 ns a point in all (75 s at worst with the program's large arrays in small pages). About eight
// times the most, for a small computer kept busy.
constexpr double PlaceNanosecondsPerPoint = 4000;
// Texts of records (reasons, grid types) are short; longer ones are not the decoder's.
constexpr uint64_t MaxText = 4096;

[[noreturn]] void Fail(int32_t Code, const std::array<const char*, 8>& Texts, const QString& FileName,
                       const QString& Detail = {}) {
  QString Message = KvLangText(Texts);
  if (Message.contains(QLatin1String("%2")))
    Message = Message.arg(FileName, Detail).trimmed();
  else
    Message = Message.arg(FileName);
  throw EGRIBDecodeError(Code, Message);
}

[[noreturn]] void FailDecoder(const QString& FileName, const QString& Detail) {
  Fail(GRIBErrorRead,
       {"The GRIB file \"%1\" could not be decoded: the decoding program failed (%2).",
        "Het GRIB-bestand \"%1\" kon niet worden gedecodeerd: het decodeerprogramma faalde (%2).",
        "Die GRIB-Datei \"%1\" konnte nicht dekodiert werden: das Dekodierprogramm ist fehlgeschlagen (%2).",
        "Le fichier GRIB \"%1\" n'a pas pu être décodé : le programme de décodage a échoué (%2).",
        "No se pudo decodificar el archivo GRIB \"%1\": falló el programa de decodificación (%2).",
        "Impossibile decodificare il file GRIB \"%1\": il programma di decodifica non è riuscito (%2).",
        "GRIB-filen \"%1\" kunne ikke afkodes: afkodningsprogrammet fejlede (%2).",
        "GRIB-filen \"%1\" kunde inte avkodas: avkodningsprogrammet misslyckades (%2)."},
       FileName, Detail);
}

// A load given up because its decoding programs waited without doing anything.
[[noreturn]] void FailTooSlow(const QString& FileName) {
  const int Seconds = std::max(1, (WaitLimitMilliseconds.load() + 999) / 1000);
  Fail(GRIBErrorTooSlow,
       {"Reading the GRIB file \"%1\" took too long: the decoding program made no progress for %2 seconds. The file may be "
        "on a drive or a network share that does not answer.",
        "Het lezen van het GRIB-bestand \"%1\" duurde te lang: het decodeerprogramma kwam %2 seconden lang niet verder. Het "
        "bestand staat mogelijk op een schijf of een netwerkmap die niet antwoordt.",
        "Das Lesen der GRIB-Datei \"%1\" dauerte zu lange: das Dekodierprogramm kam %2 Sekunden lang nicht weiter. Die "
        "Datei liegt vielleicht auf einem Laufwerk oder einer Netzwerkfreigabe, die nicht antwortet.",
        "La lecture du fichier GRIB \"%1\" a pris trop de temps : le programme de décodage n'a pas progressé pendant %2 "
        "secondes. Le fichier se trouve peut-être sur un disque ou un partage réseau qui ne répond pas.",
        "La lectura del archivo GRIB \"%1\" tardó demasiado: el programa de decodificación no avanzó durante %2 segundos. "
        "Puede que el archivo esté en una unidad o una carpeta de red que no responde.",
        "La lettura del file GRIB \"%1\" ha richiesto troppo tempo: il programma di decodifica non è andato avanti per %2 "
        "secondi. Il file potrebbe trovarsi su un disco o una condivisione di rete che non risponde.",
        "Læsningen af GRIB-filen \"%1\" tog for lang tid: afkodningsprogrammet kom ikke videre i %2 sekunder. Filen ligger "
        "måske på et drev eller et netværksdrev, der ikke svarer.",
        "Läsningen av GRIB-filen \"%1\" tog för lång tid: avkodningsprogrammet kom inte vidare på %2 sekunder. Filen "
        "ligger kanske på en enhet eller en nätverksresurs som inte svarar."},
       FileName, QString::number(Seconds));
}

[[noreturn]] void FailEmpty(const QString& FileName) {
  Fail(GRIBErrorCorrupt,
       {"The GRIB file \"%1\" is empty.", "Het GRIB-bestand \"%1\" is leeg.", "Die GRIB-Datei \"%1\" ist leer.",
        "Le fichier GRIB \"%1\" est vide.", "El archivo GRIB \"%1\" está vacío.", "Il file GRIB \"%1\" è vuoto.",
        "GRIB-filen \"%1\" er tom.", "GRIB-filen \"%1\" är tom."},
       FileName);
}

// The file could not be looked at or opened (the program's look says why).
[[noreturn]] void FailOpen(const QString& FileName, const QString& Detail) {
  Fail(GRIBErrorRead,
       {"Could not open the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet openen: %2",
        "Die GRIB-Datei \"%1\" konnte nicht geöffnet werden: %2", "Impossible d'ouvrir le fichier GRIB \"%1\" : %2",
        "No se pudo abrir el archivo GRIB \"%1\": %2", "Impossibile aprire il file GRIB \"%1\": %2",
        "GRIB-filen \"%1\" kunne ikke åbnes: %2", "Det gick inte att öppna GRIB-filen \"%1\": %2"},
       FileName, Detail);
}

// Refuses a file that a decoding program's look found missing, not a file, unopened or empty.
void CheckLook(const TGRIBFileLook& Look, const QString& FileName) {
  if (!Look.Found && Look.Error == ENOENT) FailOpen(FileName, QStringLiteral("there is no such file"));
  if (Look.Found && !Look.Regular) FailOpen(FileName, QStringLiteral("it is not a file"));
  if (Look.Error != 0 || !Look.Found) FailOpen(FileName, QString::fromLocal8Bit(std::strerror(Look.Error)));
  if (Look.Size == 0) FailEmpty(FileName);
}

TDateTime ToDateTime(int64_t UnixSeconds) { return UnixEpochDays + static_cast<double>(UnixSeconds) / SecondsPerDay; }

// --- Records in.

// Where records come from: the decoding program's socket, or bytes of an in-process read.
class TSource {
public:
  virtual ~TSource() = default;
  // False at the end (or a failure) before Size bytes.
  virtual bool Read(void* Data, size_t Size) = 0;
  // Size bytes at Offset of the memory shared with the decoding program, which are then given
  // back to the system; false when they are not all there (or there is no such memory).
  virtual bool ReadShared(uint64_t /*Offset*/, void* /*Data*/, size_t /*Size*/) { return false; }
  // Bytes can be read at once.
  virtual bool Waiting() const { return true; }
  // The program's thread that reads the file (0: not known).
  virtual void ReadingThread(uint32_t /*Thread*/) {}
  // Processor time the program may use beyond its limit until its next message starts.
  virtual void Allow(std::chrono::nanoseconds /*Extra*/) {}
};

// A memory file's bytes read and then freed: its pages hold each message's values only until
// they are taken. Checked against the file's own end, however the program answered.
bool ReadAndFree(int Memory, uint64_t Offset, void* Data, size_t Size) {
  if (Memory < 0 || Offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - Size) return false;
  auto* Out = static_cast<uint8_t*>(Data);
  for (size_t Done = 0; Done < Size;) {
    const ssize_t Got = ::pread(Memory, Out + Done, Size - Done, static_cast<off_t>(Offset + Done));
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return false;
    Done += static_cast<size_t>(Got);
  }
  static const uint64_t Page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t From = Offset / Page * Page, To = (Offset + Size + Page - 1) / Page * Page;
  ::fallocate(Memory, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(From), static_cast<off_t>(To - From));
  return true;
}

class TMemorySource final : public TSource {
public:
  TMemorySource(const std::vector<uint8_t>& Bytes, int Memory) : FBytes(Bytes), FMemory(Memory) {}
  bool Read(void* Data, size_t Size) override {
    if (Size > FBytes.size() - FAt) return false;
    if (Size > 0) std::memcpy(Data, FBytes.data() + FAt, Size);
    FAt += Size;
    return true;
  }
  bool ReadShared(uint64_t Offset, void* Data, size_t Size) override { return ReadAndFree(FMemory, Offset, Data, Size); }

private:
  const std::vector<uint8_t>& FBytes;
  int FMemory;
  size_t FAt = 0;
};

class TMemorySink final : public TGRIBRecordWriter {
public:
  std::vector<uint8_t> Bytes;

private:
  void Write(const void* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  }
};

// The socket of the decoding program, read in large pieces. A program silent for its processor
// time limit (and what its message's work is allowed) is ended as one that hangs (TimedOut); one
// whose reading thread uses no processor time at all for the wait limit as one that waits forever
// (Waited).
class TSocketSource final : public TSource {
public:
  TSocketSource(int Socket, int Memory, pid_t Program)
      : FSocket(Socket), FMemory(Memory), FProgram(Program), FBuffer(1 << 16) {
    if (Program <= 0 || ::clock_getcpuclockid(Program, &FClock) != 0) FHasClock = false;
    Heard();
  }
  ~TSocketSource() override {
    if (FThreadTimes >= 0) ::close(FThreadTimes);
  }
  TSocketSource(const TSocketSource&) = delete;
  TSocketSource& operator=(const TSocketSource&) = delete;
  // From now on the thread's own processor time is judged, where the system tells it: the program's
  // clock would count any other thread it has, also while the reading thread waits forever.
  void ReadingThread(uint32_t Thread) override {
    if (Thread == 0 || FProgram <= 0 || FThreadTimes >= 0) return;
    const QByteArray Task = QStringLiteral("/proc/%1/task/%2/").arg(FProgram).arg(Thread).toLatin1();
    // Nanoseconds on a processor where the system keeps them, else clock ticks of user and system time.
    for (const bool Exact : {true, false}) {
      FThreadTimes = ::open((Task + (Exact ? "schedstat" : "stat")).constData(), O_RDONLY | O_CLOEXEC);
      FThreadExact = Exact;
      if (FThreadTimes >= 0 && ThreadUsed()) break;
      if (FThreadTimes >= 0) ::close(FThreadTimes);
      FThreadTimes = -1;
    }
    if (FThreadTimes >= 0) Heard();
  }
  void Allow(std::chrono::nanoseconds Extra) override { FAllowed = Extra; }
  bool ReadShared(uint64_t Offset, void* Data, size_t Size) override { return ReadAndFree(FMemory, Offset, Data, Size); }
  bool Read(void* Data, size_t Size) override {
    auto* Out = static_cast<uint8_t*>(Data);
    while (Size > 0) {
      if (FAt == FEnd) {
        // Large values go straight to where they belong.
        if (Size >= FBuffer.size()) {
          const ssize_t Got = Receive(Out, Size);
          if (Got <= 0) return false;
          Out += Got;
          Size -= static_cast<size_t>(Got);
          continue;
        }
        const ssize_t Got = Receive(FBuffer.data(), FBuffer.size());
        if (Got <= 0) return false;
        FAt = 0;
        FEnd = static_cast<size_t>(Got);
      }
      const size_t Part = std::min(Size, FEnd - FAt);
      std::memcpy(Out, FBuffer.data() + FAt, Part);
      FAt += Part;
      Out += Part;
      Size -= Part;
    }
    return true;
  }
  bool TimedOut() const { return FTimedOut; }
  bool Waited() const { return FWaited; }
  // Records are there to be read without waiting.
  bool Waiting() const override {
    if (FAt < FEnd) return true;
    pollfd Poll{FSocket, POLLIN, 0};
    return ::poll(&Poll, 1, 0) > 0;
  }

private:
  using TClock = std::chrono::steady_clock;
  ssize_t Receive(uint8_t* Data, size_t Size) {
    for (;;) {
      pollfd Poll{FSocket, POLLIN, 0};
      const int Ready = ::poll(&Poll, 1, CheckMilliseconds());
      if (Ready < 0 && errno == EINTR) continue;
      if (Ready < 0) return -1;
      if (Ready == 0) {
        if (GivenUp()) return -1;
        continue;
      }
      const ssize_t Got = ::recv(FSocket, Data, Size, 0);
      if (Got < 0 && errno == EINTR) continue;
      if (Got > 0) Heard();
      return Got;
    }
  }
  // The reading thread's processor time, read from the system; nothing when it cannot be read.
  std::optional<std::chrono::nanoseconds> ThreadUsed() const {
    char Text[1024];
    const ssize_t Got = ::pread(FThreadTimes, Text, sizeof(Text) - 1, 0);
    if (Got <= 0) return std::nullopt;
    Text[Got] = '\0';
    const auto Number = [](const char* From, const char*& End) -> std::optional<unsigned long long> {
      char* Stop = nullptr;
      errno = 0;
      const unsigned long long Value = std::strtoull(From, &Stop, 10);
      if (Stop == From || errno != 0) return std::nullopt;
      End = Stop;
      return Value;
    };
    const char* At = Text;
    if (FThreadExact) {
      const auto Nanoseconds = Number(At, At);
      if (!Nanoseconds) return std::nullopt;
      return std::chrono::nanoseconds(*Nanoseconds);
    }
    // pid (name) state … with user and system time the 14th and 15th fields; the name may hold
    // anything but ends at the last parenthesis.
    const char* Close = std::strrchr(Text, ')');
    if (!Close) return std::nullopt;
    At = Close + 1;
    for (int Field = 3; Field <= 13; ++Field) {
      while (*At == ' ') ++At;
      while (*At && *At != ' ') ++At;
    }
    const auto User = Number(At, At);
    const auto System = User ? Number(At, At) : std::nullopt;
    if (!System) return std::nullopt;
    static const long Ticks = std::max(1L, ::sysconf(_SC_CLK_TCK));
    return std::chrono::nanoseconds((*User + *System) * (1000000000ULL / static_cast<unsigned long long>(Ticks)));
  }
  // The reading thread's processor time, else the program's (all of the clock's time when there is
  // no such clock: then the silence itself is judged, as processor time). A reading that fails
  // once counts as no time used: the clock's time would be taken for hours of processor time.
  std::chrono::nanoseconds Used() const {
    if (FThreadTimes >= 0) return ThreadUsed().value_or(FUsedLast);
    if (!FHasClock) return TClock::now().time_since_epoch();
    timespec Time{};
    if (::clock_gettime(FClock, &Time) != 0) return FUsedLast;
    return std::chrono::seconds(Time.tv_sec) + std::chrono::nanoseconds(Time.tv_nsec);
  }
  void Heard() {
    FUsedAtRecord = FUsedLast = Used();
    FStillSince = TClock::now();
  }
  // How often a silent program is looked at: a few times per limit, at most every second.
  static int CheckMilliseconds() {
    return std::clamp(std::min(ProcessorLimitMilliseconds.load(), WaitLimitMilliseconds.load()) / 4, 10, 1000);
  }
  bool GivenUp() {
    // A Cancel ends the wait for a program it killed that does not go (held by a share).
    if (CancelGeneration.load() != FGeneration) return true;
    const auto Now = TClock::now();
    const auto Spent = Used();
    if (Spent != FUsedLast) {
      FUsedLast = Spent;
      FStillSince = Now;
    }
    if (Spent - FUsedAtRecord >= std::chrono::milliseconds(ProcessorLimitMilliseconds.load()) + FAllowed) FTimedOut = true;
    else if ((FHasClock || FThreadTimes >= 0) && Now - FStillSince >= std::chrono::milliseconds(WaitLimitMilliseconds.load()))
      FWaited = true;
    return FTimedOut || FWaited;
  }
  int FSocket;
  int FMemory;
  pid_t FProgram;
  int FThreadTimes = -1;  // the reading thread's times in /proc, kept open
  bool FThreadExact = false;  // … its schedstat (nanoseconds), not its stat (clock ticks)
  std::vector<uint8_t> FBuffer;
  size_t FAt = 0;
  size_t FEnd = 0;
  std::chrono::nanoseconds FAllowed{};  // beyond the processor limit, for the message decoded now
  bool FTimedOut = false;
  bool FWaited = false;
  bool FHasClock = true;
  clockid_t FClock{};
  std::chrono::nanoseconds FUsedAtRecord{};  // the program's processor time at its last record
  std::chrono::nanoseconds FUsedLast{};      // … when last looked at
  TClock::time_point FStillSince;            // since when it used none
  const uint64_t FGeneration = CancelGeneration.load();
};

// The records ended inside one: the decoding program stopped (or was stopped) there.
struct TStreamEnded {};

// A record's contents after its header: only the program's end stops them short.
bool ReadBody(TSource& Source, void* Data, size_t Size) {
  if (!Source.Read(Data, Size)) throw TStreamEnded{};
  return true;
}

// --- The engine's side: the records of a file built into its parameters.

struct TIdentity {
  TGRIBRole Role = TGRIBRole::Pressure;
  int Rank = 0;
  double Depth = 0;
};

struct TMessage {
  TIdentity Id;
  int64_t Reference = 0;
  int64_t Start = 0;
  int64_t Valid = 0;
  bool Accumulated = false;
  bool GridRelative = false;  // vectors: along the grid's axes
  std::vector<float> Values;
};

struct TDrop {
  int Number = 0;
  int64_t Valid = 0;
};

class TDecoder {
public:
  TDecoder(const QString& FileName, int32_t TimeOffset) : FFileName(FileName), FTimeOffset(TimeOffset) {}
  // Takes the records of Source; false when they end before the file's end was told (the
  // decoding program stopped), with LastStarted the message it was in (0: none).
  bool Take(TSource& Source);
  // Takes the records of the parts of a file read by several programs (part P from Sources[P]), in
  // the order of the messages, and the file's grid from the program that only tells it (Grid),
  // whenever it comes: the values are taken while the grid's positions are worked out. False
  // when one of them ended early, or the grid's program refused a grid or told none where the
  // parts read values (the file is then read again by one program).
  bool TakeParts(const std::vector<TSource*>& Sources, TSource& Grid);
  int LastStarted() const { return FLastStarted; }
  const QString& Reason() const { return FReason; }
  // What the program found at the file's name (nothing before its Look record). Unless OnlyLook,
  // a file it found missing, unopened or empty is refused as soon as that is told.
  const std::optional<TGRIBFileLook>& Look() const { return FLook; }
  void OnlyLook() { FOnlyLook = true; }
  // The decoding program stopped in LastStarted for Reason: that message is damaged.
  void Stopped(const QString& Reason) {
    FReason = Reason;
    if (FLastStarted > 0) NoteDamaged(FLastStarted);
  }
  TGRIBDecodedFile Finish();

private:
  void Record(const THeader& Header, TSource& Source);
  std::string Text(const THeader& Header, TSource& Source);
  void TakeGrid(const THeader& Header, TSource& Source);
  void TakeMessage(const THeader& Header, TSource& Source);
  [[noreturn]] void Garbled() const { FailDecoder(FFileName, QStringLiteral("its answer is garbled")); }
  // Once per message, however many of its fields fail.
  void NoteDamaged(int Number) {
    if (std::find(FDamaged.begin(), FDamaged.end(), Number) == FDamaged.end()) FDamaged.push_back(Number);
  }
  void AddScalar(int32_t Kind, int32_t LevelType, const std::vector<TMessage*>& Messages);
  // Vectors given along a projected grid's own axes (X along its lines, Y across) turned to east
  // (X) and north (Y), in place.
  void ToEarth(std::vector<float>& Y, std::vector<float>& X) const;
  // The axes' turn worked out as soon as the grid and a vector along its axes are both there:
  // while the decoding programs still decode, not after the last message.
  void AxesEarly() {
    if (!FHaveGrid || !FGridRelative || !FGrid.Projected() || !FAxes.empty()) return;
    std::vector<float> None;
    ToEarth(None, None);
  }
  void AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<TMessage*>& North,
                 const std::vector<TMessage*>& East);
  bool AddAccumulations(const std::vector<TMessage*>& Messages);
  void AddRates(const std::vector<TMessage*>& Messages);
  void Build();
  void CheckSize(size_t More);
  [[noreturn]] void NothingTaken() const;
  QString Warning() const;
  TDateTime Shifted(int64_t UnixSeconds) const { return ToDateTime(UnixSeconds + FTimeOffset); }

  QString FFileName;
  int32_t FTimeOffset;
  TGRIBDecodedFile FResult;
  bool FHello = false;
  bool FDone = false;
  bool FOnlyLook = false;
  std::optional<TGRIBFileLook> FLook;
  int FLastStarted = 0;
  int FComplete = 0;               // messages read whole
  int FOtherEdition = 0;           // the edition of complete messages left out for it, 0 when none
  std::vector<int> FDamaged;       // numbers (from 1) of messages that could not be read or decoded
  int FCut = 0;                    // the number of the message the file ends in, 0 when none
  bool FNoWindow = false;          // precipitation is there, but over no window of a length that can be read
  QString FUnplaced;               // the first grid that could not be placed: its type and why
  bool FUnsound = false;           // that grid's own parameters make none (a damaged grid)
  std::vector<int> FUnplacedNumbers;  // messages on grids that could not be placed
  QString FReason;                 // the decoder's last complaint
  std::vector<TDrop> FDropped;     // wanted fields on another grid than the file's
  bool FHaveGrid = false;
  TGRIBGrid FGrid;
  // The grid comes from a program of its own (TakeParts), maybe after values on it: the points
  // of those values until it comes (0: none taken).
  bool FGridApart = false;
  uint64_t FPendingPoints = 0;
  size_t FValueCount = 0;
  std::vector<TMessage> FMessages;
  std::vector<float> FPiece;  // a piece of a message's values on their way from the shared memory
  std::vector<const TMessage*> FUsed;  // messages that made it into a parameter
  TGridHead FAxesHead;                 // how a projected grid's axes lie
  // Per point of a projected grid: the cosine and sine of its axes' turn; made when first needed.
  mutable std::vector<std::pair<float, float>> FAxes;
  bool FGridRelative = false;  // a vector along the grid's axes was taken
};

bool TDecoder::Take(TSource& Source) {
  THeader Header;
  try {
    while (!FDone && Source.Read(&Header, sizeof(Header))) Record(Header, Source);
  } catch (const TStreamEnded&) {
    // The program stopped inside a record: as if it stopped after the one before.
    return false;
  }
  return FDone;
}

bool TDecoder::TakeParts(const std::vector<TSource*>& Sources, TSource& Grid) {
  FGridApart = true;
  THeader Header;
  bool GridDone = false;
  // The grid program's records to its end: its grid, or the refusal of one.
  const auto TakeGridRecords = [&] {
    while (!GridDone) {
      if (!Grid.Read(&Header, sizeof(Header))) return false;
      if (Header.Type == GRIBStream::Grid || Header.Type == ReadFailure || Header.Type == Work) {
        Record(Header, Grid);
      } else if (Header.Type == Unplaced || Header.Type == GRIBStream::Unsound) {
        return false;
      } else if (Header.Type == Done) {
        if (Header.Size != 0) Garbled();
        GridDone = true;
      } else {
        Garbled();
      }
    }
    return true;
  };
  try {
    // Each program's Hello and its look at the file come first, before any message.
    for (TSource* Source : Sources) {
      for (const uint32_t Type : {uint32_t(Hello), uint32_t(GRIBStream::Look)}) {
        if (!Source->Read(&Header, sizeof(Header))) return false;
        if (Header.Type != Type) Garbled();
        Record(Header, *Source);
      }
    }
    for (const uint32_t Type : {uint32_t(Hello), uint32_t(GRIBStream::Look)}) {
      if (!Grid.Read(&Header, sizeof(Header))) return false;
      if (Header.Type != Type) Garbled();
      Record(Header, Grid);
    }
    for (size_t Number = 1;; ++Number) {
      if (!GridDone && Grid.Waiting() && !TakeGridRecords()) return false;
      TSource& Source = *Sources[(Number - 1) % Sources.size()];
      for (;;) {
        if (!Source.Read(&Header, sizeof(Header))) return false;
        if (Header.Type == Finished) {
          if (Header.Number != Number || Header.Size != 0) Garbled();
          break;
        }
        if (Header.Type == Hello || Header.Type == GRIBStream::Grid) Garbled();
        Record(Header, Source);
        if (!FDone) continue;
        // The file ended before this message: every other part ends there too.
        for (TSource* Other : Sources) {
          if (Other == &Source) continue;
          if (!Other->Read(&Header, sizeof(Header))) return false;
          if (Header.Type != Done || Header.Size != 0) Garbled();
        }
        // Values on a grid the grid's program did not tell: read again by one program.
        return TakeGridRecords() && (FHaveGrid || FMessages.empty());
      }
    }
  } catch (const TStreamEnded&) {
    return false;
  }
}

std::string TDecoder::Text(const THeader& Header, TSource& Source) {
  if (Header.Size > MaxText) Garbled();
  std::string Result(static_cast<size_t>(Header.Size), '\0');
  if (!ReadBody(Source, Result.data(), Result.size())) Garbled();
  return Result;
}

void TDecoder::Record(const THeader& Header, TSource& Source) {
  if (!FHello && Header.Type != Hello) Garbled();
  const int Number = static_cast<int>(std::min<uint32_t>(Header.Number, std::numeric_limits<int>::max()));
  switch (Header.Type) {
    case Hello: {
      THelloBody Body;
      if (Header.Number != Version || Header.Size != sizeof(Body))
        FailDecoder(FFileName, QStringLiteral("it is of another version than this program"));
      ReadBody(Source, &Body, sizeof(Body));
      Source.ReadingThread(Body.Thread);
      FHello = true;
      break;
    }
    case GRIBStream::Look: {
      TLookBody Body;
      if (Header.Size < sizeof(Body) || Header.Size - sizeof(Body) > MaxLookName) Garbled();
      ReadBody(Source, &Body, sizeof(Body));
      std::string Name(static_cast<size_t>(Header.Size - sizeof(Body)), '\0');
      ReadBody(Source, Name.data(), Name.size());
      TGRIBFileLook Look;
      Look.Found = Body.Found != 0;
      Look.Regular = Body.Regular != 0;
      Look.Error = Body.Error;
      Look.Size = Body.Size;
      Look.Canonical = QFile::decodeName(QByteArray::fromStdString(Name));
      if (!FOnlyLook) CheckLook(Look, FFileName);
      FLook = std::move(Look);
      break;
    }
    case Start:
      FLastStarted = Number;
      Source.Allow({});
      break;
    case Work: {
      TWorkHead Head;
      if (Header.Size != sizeof(Head) || !ReadBody(Source, &Head, sizeof(Head)) || Head.Packing < PackingSimple ||
          Head.Packing > PackingOther || (Head.Placing != 0 && Head.Placing != 1))
        Garbled();
      // No more than a message may hold, whatever the program says.
      const double Points = static_cast<double>(std::min<uint64_t>(Head.Points, GRIBMaxValues / 4));
      const double PerPoint = DecodeNanosecondsPerPoint[static_cast<size_t>(Head.Packing)] +
                              (Head.Placing ? PlaceNanosecondsPerPoint : 0.0);
      Source.Allow(std::chrono::nanoseconds(std::llround(Points * PerPoint * WorkScale.load())));
      break;
    }
    case Complete:
      ++FComplete;
      break;
    case GRIBStream::Edition:
      if (FResult.Edition == 0) FResult.Edition = Number;
      break;
    case OtherEdition:
      FOtherEdition = Number;
      break;
    case Unplaced:
    case GRIBStream::Unsound: {
      const QString Why = QString::fromStdString(Text(Header, Source));
      if (FUnplaced.isEmpty()) {
        FUnplaced = Why;
        FUnsound = Header.Type == GRIBStream::Unsound;
      }
      if (std::find(FUnplacedNumbers.begin(), FUnplacedNumbers.end(), Number) == FUnplacedNumbers.end())
        FUnplacedNumbers.push_back(Number);
      break;
    }
    case Damaged: {
      const QString Reason = QString::fromStdString(Text(Header, Source)).trimmed();
      if (!Reason.isEmpty()) FReason = Reason;
      NoteDamaged(Number);
      break;
    }
    case Cut:
      FCut = Number;
      break;
    case GRIBStream::Dropped: {
      TDroppedHead Drop;
      if (Header.Size != sizeof(Drop) || !ReadBody(Source, &Drop, sizeof(Drop))) Garbled();
      FDropped.push_back({Number, Drop.Valid});
      break;
    }
    case Grid:
      TakeGrid(Header, Source);
      break;
    case Message:
      TakeMessage(Header, Source);
      break;
    case ReadFailure:
      Fail(GRIBErrorRead,
           {"Could not read the GRIB file \"%1\": %2", "Kon het GRIB-bestand \"%1\" niet lezen: %2",
            "Die GRIB-Datei \"%1\" konnte nicht gelesen werden: %2", "Impossible de lire le fichier GRIB \"%1\" : %2",
            "No se pudo leer el archivo GRIB \"%1\": %2", "Impossibile leggere il file GRIB \"%1\": %2",
            "GRIB-filen \"%1\" kunne ikke læses: %2", "Det gick inte att läsa GRIB-filen \"%1\": %2"},
           FFileName, QString::fromStdString(Text(Header, Source)));
    case Done:
      FDone = true;
      break;
    case Finished:
      // Of use when parts are taken in turn (TakeParts).
      if (Header.Size != 0) Garbled();
      break;
    default:
      Garbled();
  }
}

void TDecoder::TakeGrid(const THeader& Header, TSource& Source) {
  TGridHead Head;
  if (FHaveGrid || Header.Size < sizeof(Head) || !ReadBody(Source, &Head, sizeof(Head))) Garbled();
  const uint64_t Body = Header.Size - sizeof(Head);
  constexpr uint64_t MaxPoints = GRIBMaxValues / 4;
  if (Head.Projected) {
    if (Head.Ni < 2 || Head.Nj < 2 || uint64_t(Head.Ni) * uint64_t(Head.Nj) > MaxPoints) Garbled();
    const size_t Points = size_t(Head.Ni) * size_t(Head.Nj);
    if (Body != 2 * Points * sizeof(double)) Garbled();
    std::vector<double> Lats(Points), Lons(Points);
    if (!ReadBody(Source, Lats.data(), Points * sizeof(double)) || !ReadBody(Source, Lons.data(), Points * sizeof(double))) Garbled();
    if (Head.Axes < AxesFromPoints || Head.Axes > AxesEarth || !std::isfinite(Head.Cone) || !std::isfinite(Head.Meridian) ||
        !(std::fabs(Head.PoleLat) <= 90.0) || !std::isfinite(Head.PoleLon) ||
        (Head.Axes == AxesCone && !(std::fabs(Head.Cone) > 0.0 && std::fabs(Head.Cone) <= 1.0)))
      Garbled();
    // A conic, azimuthal or Mercator grid (the only one along the earth's axes) is searched
    // through its projection; others through an index.
    const bool Cone = Head.Axes == AxesCone, Mercator = Head.Axes == AxesEarth;
    FGrid = TGRIBGrid(Head.Ni, Head.Nj, std::move(Lats), std::move(Lons), Cone ? Head.Cone : 0.0,
                      Cone ? Head.Meridian : 0.0, Mercator);
    FAxesHead = Head;
  } else {
    if (Head.Rows < 1 || Head.Rows > MaxPoints || Body != Head.Rows * sizeof(TGRIBGrid::TRow)) Garbled();
    // Read as bytes and taken field by field: a flag is checked before it becomes a bool.
    std::vector<uint8_t> Bytes(static_cast<size_t>(Body));
    if (!ReadBody(Source, Bytes.data(), Bytes.size())) Garbled();
    std::vector<TGRIBGrid::TRow> Rows(static_cast<size_t>(Head.Rows));
    uint64_t Points = 0;
    for (size_t K = 0; K < Rows.size(); ++K) {
      const uint8_t* From = Bytes.data() + K * sizeof(TGRIBGrid::TRow);
      TGRIBGrid::TRow& Row = Rows[K];
      std::memcpy(&Row.Lat, From + offsetof(TGRIBGrid::TRow, Lat), sizeof(Row.Lat));
      std::memcpy(&Row.Count, From + offsetof(TGRIBGrid::TRow, Count), sizeof(Row.Count));
      std::memcpy(&Row.Lon0, From + offsetof(TGRIBGrid::TRow, Lon0), sizeof(Row.Lon0));
      std::memcpy(&Row.DLon, From + offsetof(TGRIBGrid::TRow, DLon), sizeof(Row.DLon));
      const uint8_t Global = From[offsetof(TGRIBGrid::TRow, Global)];
      if (Global > 1) Garbled();
      Row.Global = Global == 1;
      if (Row.Count < 1 || !std::isfinite(Row.Lat) || !std::isfinite(Row.Lon0) || !(Row.DLon >= 0.0) ||
          !std::isfinite(Row.DLon) || (Row.Count > 1 && Row.DLon <= 0.0))
        Garbled();
      Points += static_cast<uint64_t>(Row.Count);
    }
    if (Points > MaxPoints) Garbled();
    FGrid = TGRIBGrid(std::move(Rows));
  }
  if (FPendingPoints != 0 && FGrid.PointCount() != FPendingPoints) Garbled();
  FHaveGrid = true;
  AxesEarly();
}

void TDecoder::TakeMessage(const THeader& Header, TSource& Source) {
  TMessageHead Head;
  if ((!FHaveGrid && !FGridApart) || Header.Size < sizeof(Head) || !ReadBody(Source, &Head, sizeof(Head))) Garbled();
  // Before a grid told apart: every message on as many points as the first, as many as a grid may
  // hold (checked against the grid when it comes).
  if (!FHaveGrid) {
    if (Head.Count < 1 || Head.Count > static_cast<uint64_t>(GRIBMaxValues / 4) ||
        (FPendingPoints != 0 && Head.Count != FPendingPoints))
      Garbled();
    FPendingPoints = Head.Count;
  }
  if ((FHaveGrid && Head.Count != FGrid.PointCount()) || (Head.Shared != 0 && Head.Shared != 1) ||
      Header.Size - sizeof(Head) != (Head.Shared ? 0 : Head.Count * sizeof(float)) || Head.Role < 0 ||
      Head.Role > static_cast<int32_t>(TGRIBRole::RateWindow))
    Garbled();
  CheckSize(static_cast<size_t>(Head.Count));
  TMessage Message;
  Message.Id.Role = static_cast<TGRIBRole>(Head.Role);
  Message.Id.Rank = Head.Rank;
  Message.Id.Depth = Head.Depth;
  const auto InRange = [](int64_t Seconds) { return Seconds >= -GRIBMaxSeconds && Seconds <= GRIBMaxSeconds; };
  if (!InRange(Head.Reference) || !InRange(Head.Start) || !InRange(Head.Valid)) Garbled();
  Message.Reference = Head.Reference;
  Message.Start = Head.Start;
  Message.Valid = Head.Valid;
  Message.Accumulated = Head.Accumulated != 0;
  Message.GridRelative = Head.GridRelative != 0;
  const size_t Count = static_cast<size_t>(Head.Count);
  if (Head.Shared) {
    // Taken in pieces through a small buffer, so that the values are written into their place once
    // (a vector sized first would be cleared first). Values outside the shared memory (or a lie about
    // its size) are a broken program's answer.
    constexpr size_t Piece = 1 << 16;
    FPiece.resize(Piece);
    Message.Values.reserve(Count);
    for (size_t Done = 0; Done < Count;) {
      const size_t Part = std::min(Piece, Count - Done);
      if (!Source.ReadShared(Head.Offset + Done * sizeof(float), FPiece.data(), Part * sizeof(float))) Garbled();
      Message.Values.insert(Message.Values.end(), FPiece.begin(), FPiece.begin() + static_cast<std::ptrdiff_t>(Part));
      Done += Part;
    }
  } else {
    Message.Values.resize(Count);
    if (!ReadBody(Source, Message.Values.data(), Count * sizeof(float))) Garbled();
  }
  FValueCount += Message.Values.size();
  FGridRelative = FGridRelative || Message.GridRelative;
  FMessages.push_back(std::move(Message));
  AxesEarly();
}

void TDecoder::CheckSize(size_t More) {
  if (static_cast<int64_t>(FValueCount + More) > GRIBMaxValues)
    Fail(GRIBErrorTooLarge,
         {"The GRIB file \"%1\" is too large: %2 values, more than can be held.",
          "Het GRIB-bestand \"%1\" is te groot: %2 waarden, meer dan kan worden opgeslagen.",
          "Die GRIB-Datei \"%1\" ist zu groß: %2 Werte, mehr als gespeichert werden können.",
          "Le fichier GRIB \"%1\" est trop volumineux : %2 valeurs, plus qu'il n'est possible d'en contenir.",
          "El archivo GRIB \"%1\" es demasiado grande: %2 valores, más de los que se pueden almacenar.",
          "Il file GRIB \"%1\" è troppo grande: %2 valori, più di quanti se ne possano contenere.",
          "GRIB-filen \"%1\" er for stor: %2 værdier, flere end der er plads til.",
          "GRIB-filen \"%1\" är för stor: %2 värden, fler än vad som får plats."},
         FFileName, QString::number(FValueCount + More));
}

std::map<int64_t, TMessage*> ByTime(const std::vector<TMessage*>& Messages) {
  std::map<int64_t, TMessage*> Result;
  for (TMessage* Message : Messages) Result.emplace(Message->Valid, Message);
  return Result;
}

void TDecoder::AddScalar(int32_t Kind, int32_t LevelType, const std::vector<TMessage*>& Messages) {
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  for (const auto& [Valid, Message] : ByTime(Messages)) {
    Parameter.Times.push_back(Shifted(Valid));
    Parameter.X.push_back(std::move(Message->Values));
    FUsed.push_back(Message);
  }
  FResult.Parameters.push_back(std::move(Parameter));
}

void TDecoder::AddVector(int32_t Kind, int32_t LevelType, double Level, const std::vector<TMessage*>& North,
                         const std::vector<TMessage*>& East) {
  const auto NorthByTime = ByTime(North);
  const auto EastByTime = ByTime(East);
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = Kind;
  Parameter.LevelType = LevelType;
  Parameter.Level = Level;
  for (const auto& [Valid, NorthMessage] : NorthByTime) {
    const auto EastMessage = EastByTime.find(Valid);
    if (EastMessage == EastByTime.end()) continue;
    Parameter.Times.push_back(Shifted(Valid));
    if (NorthMessage->GridRelative && FGrid.Projected()) ToEarth(NorthMessage->Values, EastMessage->second->Values);
    Parameter.X.push_back(std::move(NorthMessage->Values));
    Parameter.Y.push_back(std::move(EastMessage->second->Values));
    FUsed.push_back(NorthMessage);
    FUsed.push_back(EastMessage->second);
  }
  if (!Parameter.Times.empty()) FResult.Parameters.push_back(std::move(Parameter));
}

void TDecoder::ToEarth(std::vector<float>& Y, std::vector<float>& X) const {
  if (FAxesHead.Axes == AxesEarth) return;
  if (FAxes.empty()) {
    // The angle of each point's grid x axis from east, counterclockwise: the projection's own
    // turn where it is known, else the direction between the points on either side along the line.
    constexpr double Rad = std::numbers::pi / 180.0;
    const auto& Lats = FGrid.PointLats();
    const auto& Lons = FGrid.PointLons();
    const size_t Ni = static_cast<size_t>(FGrid.Ni());
    FAxes.resize(Lats.size());
    for (size_t K = 0; K < Lats.size(); ++K) {
      double Angle = 0.0;
      if (FAxesHead.Axes == AxesCone) {
        Angle = -FAxesHead.Cone * std::remainder(Lons[K] - FAxesHead.Meridian, 360.0) * Rad;
      } else if (FAxesHead.Axes == AxesPole) {
        // The grid's north is the great circle's bearing to its pole; its x axis a right angle on.
        const double P1 = Lats[K] * Rad, P2 = FAxesHead.PoleLat * Rad, DL = (FAxesHead.PoleLon - Lons[K]) * Rad;
        const double Bearing = std::atan2(std::sin(DL) * std::cos(P2), std::cos(P1) * std::sin(P2) - std::sin(P1) * std::cos(P2) * std::cos(DL));
        Angle = -Bearing;
      } else {
        const size_t I = K % Ni;
        const size_t From = I == 0 ? K : K - 1, To = I == Ni - 1 ? K : K + 1;
        const double Mid = (Lats[From] + Lats[To]) / 2 * Rad;
        const double East = std::remainder(Lons[To] - Lons[From], 360.0) * std::cos(Mid);
        Angle = std::atan2(Lats[To] - Lats[From], East);
      }
      FAxes[K] = {static_cast<float>(std::cos(Angle)), static_cast<float>(std::sin(Angle))};
    }
  }
  for (size_t K = 0; K < X.size() && K < FAxes.size(); ++K) {
    const float Cos = FAxes[K].first, Sin = FAxes[K].second, U = X[K], V = Y[K];
    X[K] = U * Cos - V * Sin;
    Y[K] = U * Sin + V * Cos;
  }
}

bool TDecoder::AddAccumulations(const std::vector<TMessage*>& Messages) {
  std::vector<TGRIBAccumulation> Items;
  Items.reserve(Messages.size());
  for (TMessage* Message : Messages)
    Items.push_back({Message->Valid, Message->Accumulated ? Message->Valid - Message->Start : -1,
                     std::move(Message->Values)});
  TGRIBPrecipitationSteps Steps = GRIBAccumulationsToSteps(std::move(Items));
  TGRIBDecodedParameter Parameter;
  Parameter.Kind = GRIBKindPrecipitation;
  Parameter.LevelType = GRIBLevelSurface;
  Parameter.PeriodSeconds = static_cast<double>(Steps.PeriodSeconds);
  for (size_t K = 0; K < Steps.Ends.size(); ++K) {
    Parameter.Times.push_back(Shifted(Steps.Ends[K]));
    Parameter.WindowStarts.push_back(Shifted(Steps.Starts[K]));
  }
  Parameter.X = std::move(Steps.Amounts);
  FUsed.insert(FUsed.end(), Messages.begin(), Messages.end());
  const bool Usable = Steps.PeriodSeconds > 0;
  FResult.Parameters.push_back(std::move(Parameter));
  return Usable;
}

void TDecoder::AddRates(const std::vector<TMessage*>& Messages) {
  AddScalar(GRIBKindPrecipitation, GRIBLevelSurface, Messages);
  // kg/(m²·s) is mm/s: keep the amount of an hour.
  auto& Parameter = FResult.Parameters.back();
  Parameter.PeriodSeconds = 3600.0;
  for (auto& Step : Parameter.X)
    for (float& Value : Step) Value *= 3600.0f;
}

void TDecoder::Build() {
  const auto Select = [&](auto Predicate) {
    std::vector<TMessage*> Result;
    for (TMessage& Message : FMessages)
      if (Predicate(Message.Id)) Result.push_back(&Message);
    return Result;
  };

  // Precipitation: accumulations when they give a period, else rates over windows, else rates at
  // instants, else the first unusable windows (a parameter without values, so that the user sees
  // it exists).
  std::optional<TGRIBDecodedParameter> Unusable;
  bool Precipitation = false;
  for (const TGRIBRole Role : {TGRIBRole::Accumulation, TGRIBRole::RateWindow}) {
    const auto Windows = Select([Role](const TIdentity& I) { return I.Role == Role; });
    if (Windows.empty() || Precipitation) continue;
    Precipitation = AddAccumulations(Windows);
    if (Precipitation) continue;
    if (!Unusable) Unusable = std::move(FResult.Parameters.back());
    FResult.Parameters.pop_back();
  }
  const auto Rates = Select([](const TIdentity& I) { return I.Role == TGRIBRole::Rate; });
  if (!Precipitation && !Rates.empty()) {
    AddRates(Rates);
    Precipitation = true;
  }
  if (!Precipitation && Unusable) {
    FResult.Parameters.push_back(std::move(*Unusable));
    FNoWindow = true;
  }

  for (int Rank = 0; Rank <= 2; ++Rank) {
    const auto Pressure = Select([&](const TIdentity& I) { return I.Role == TGRIBRole::Pressure && I.Rank == Rank; });
    if (Pressure.empty()) continue;
    AddScalar(GRIBKindPressure, GRIBLevelMSL, Pressure);
    break;
  }

  AddVector(GRIBKindWind, GRIBLevelHeight, 10.0, Select([](const TIdentity& I) { return I.Role == TGRIBRole::WindV; }),
            Select([](const TIdentity& I) { return I.Role == TGRIBRole::WindU; }));

  std::vector<double> Depths;
  for (const TMessage& Message : FMessages)
    if (Message.Id.Role == TGRIBRole::CurrentU) Depths.push_back(Message.Id.Depth);
  std::sort(Depths.begin(), Depths.end());
  Depths.erase(std::unique(Depths.begin(), Depths.end()), Depths.end());
  for (double Depth : Depths) {
    const size_t Before = FResult.Parameters.size();
    AddVector(GRIBKindCurrent, Depth == 0.0 ? GRIBLevelSurface : GRIBLevelDepth, Depth,
              Select([&](const TIdentity& I) { return I.Role == TGRIBRole::CurrentV && I.Depth == Depth; }),
              Select([&](const TIdentity& I) { return I.Role == TGRIBRole::CurrentU && I.Depth == Depth; }));
    if (FResult.Parameters.size() > Before) break;
  }
}

void TDecoder::NothingTaken() const {
  if (FComplete == 0 && FCut > 0 && FDamaged.empty())
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is truncated: its last message is incomplete.",
          "Het GRIB-bestand \"%1\" is afgekapt: het laatste bericht is onvolledig.",
          "Die GRIB-Datei \"%1\" ist abgeschnitten: ihre letzte Nachricht ist unvollständig.",
          "Le fichier GRIB \"%1\" est tronqué : son dernier message est incomplet.",
          "El archivo GRIB \"%1\" está truncado: su último mensaje está incompleto.",
          "Il file GRIB \"%1\" è troncato: l'ultimo messaggio è incompleto.",
          "GRIB-filen \"%1\" er afkortet: dens sidste meddelelse er ufuldstændig.",
          "GRIB-filen \"%1\" är avkortad: dess sista meddelande är ofullständigt."},
         FFileName);
  // Damaged when nothing whole was found, or when every message that might have held a wanted
  // field failed; a file whose whole messages hold nothing wanted says so below.
  if ((FComplete == 0 && (!FDamaged.empty() || FCut > 0)) ||
      (!FDamaged.empty() && FDropped.empty() && FUnplaced.isEmpty() && FOtherEdition == 0 &&
       static_cast<int>(FDamaged.size()) >= FComplete)) {
    QString Reason = FReason;
    if (Reason.isEmpty()) Reason = QStringLiteral("no reason given by the decoder");
    Fail(GRIBErrorCorrupt,
         {"The GRIB file \"%1\" is damaged: none of its messages could be read (%2).",
          "Het GRIB-bestand \"%1\" is beschadigd: geen van de berichten kon worden gelezen (%2).",
          "Die GRIB-Datei \"%1\" ist beschädigt: keine ihrer Nachrichten konnte gelesen werden (%2).",
          "Le fichier GRIB \"%1\" est endommagé : aucun de ses messages n'a pu être lu (%2).",
          "El archivo GRIB \"%1\" está dañado: no se pudo leer ninguno de sus mensajes (%2).",
          "Il file GRIB \"%1\" è danneggiato: nessuno dei suoi messaggi è stato letto (%2).",
          "GRIB-filen \"%1\" er beskadiget: ingen af dens meddelelser kunne læses (%2).",
          "GRIB-filen \"%1\" är skadad: inget av dess meddelanden kunde läsas (%2)."},
         FFileName, Reason);
  }
  if (FComplete == 0)
    Fail(GRIBErrorCorrupt,
         {"\"%1\" is not a GRIB file.", "\"%1\" is geen GRIB-bestand.", "\"%1\" ist keine GRIB-Datei.",
          "\"%1\" n'est pas un fichier GRIB.", "\"%1\" no es un archivo GRIB.", "\"%1\" non è un file GRIB.",
          "\"%1\" er ikke en GRIB-fil.", "\"%1\" är inte en GRIB-fil."},
         FFileName);
  if (!FUnplaced.isEmpty() && FUnsound)
    Fail(GRIBErrorGrid,
         {"The GRIB file \"%1\" is damaged: its grid cannot be placed on the chart (%2).",
          "Het GRIB-bestand \"%1\" is beschadigd: het raster kan niet op de kaart worden geplaatst (%2).",
          "Die GRIB-Datei \"%1\" ist beschädigt: ihr Gitter kann nicht auf der Karte platziert werden (%2).",
          "Le fichier GRIB \"%1\" est endommagé : sa grille ne peut pas être placée sur la carte (%2).",
          "El archivo GRIB \"%1\" está dañado: su rejilla no se puede situar en la carta (%2).",
          "Il file GRIB \"%1\" è danneggiato: la sua griglia non può essere collocata sulla carta (%2).",
          "GRIB-filen \"%1\" er beskadiget: dens gitter kan ikke placeres på kortet (%2).",
          "GRIB-filen \"%1\" är skadad: dess rutnät kan inte placeras på sjökortet (%2)."},
         FFileName, FUnplaced);
  if (!FUnplaced.isEmpty())
    Fail(GRIBErrorUnsupported,
         {"The GRIB file \"%1\" uses a grid that cannot be placed on the chart: %2.",
          "Het GRIB-bestand \"%1\" gebruikt een raster dat niet op de kaart kan worden geplaatst: %2.",
          "Die GRIB-Datei \"%1\" verwendet ein Gitter, das nicht auf der Karte platziert werden kann: %2.",
          "Le fichier GRIB \"%1\" utilise une grille qui ne peut pas être placée sur la carte : %2.",
          "El archivo GRIB \"%1\" usa una rejilla que no se puede situar en la carta: %2.",
          "Il file GRIB \"%1\" usa una griglia che non può essere collocata sulla carta: %2.",
          "GRIB-filen \"%1\" bruger et gitter, der ikke kan placeres på kortet: %2.",
          "GRIB-filen \"%1\" använder ett rutnät som inte kan placeras på sjökortet: %2."},
         FFileName, FUnplaced);
  if (FOtherEdition != 0)
    Fail(GRIBErrorUnsupported,
         {"GRIB edition %2 files are not read here: \"%1\".",
          "GRIB-bestanden van editie %2 worden hier niet gelezen: \"%1\".",
          "GRIB-Dateien der Edition %2 werden hier nicht gelesen: \"%1\".",
          "Les fichiers GRIB de l'édition %2 ne sont pas lus ici : \"%1\".",
          "Los archivos GRIB de la edición %2 no se leen aquí: \"%1\".",
          "I file GRIB dell'edizione %2 non vengono letti qui: \"%1\".",
          "GRIB-filer af udgave %2 læses ikke her: \"%1\".", "GRIB-filer av utgåva %2 läses inte här: \"%1\"."},
         FFileName, QString::number(FOtherEdition));
  // What was left out may be what was wanted: said after it.
  const QString Left = Warning();
  Fail(GRIBErrorUnsupported,
       {"The GRIB file \"%1\" holds no wind at 10 m, pressure, precipitation or current.\n%2",
        "Het GRIB-bestand \"%1\" bevat geen wind op 10 m, luchtdruk, neerslag of stroming.\n%2",
        "Die GRIB-Datei \"%1\" enthält weder Wind in 10 m Höhe noch Luftdruck, Niederschlag oder Strömung.\n%2",
        "Le fichier GRIB \"%1\" ne contient ni vent à 10 m, ni pression, ni précipitations, ni courant.\n%2",
        "El archivo GRIB \"%1\" no contiene viento a 10 m, presión, precipitación ni corriente.\n%2",
        "Il file GRIB \"%1\" non contiene vento a 10 m, pressione, precipitazioni né corrente.\n%2",
        "GRIB-filen \"%1\" indeholder hverken vind i 10 m, lufttryk, nedbør eller strøm.\n%2",
        "GRIB-filen \"%1\" innehåller varken vind på 10 m, lufttryck, nederbörd eller ström.\n%2"},
       FFileName, Left);
}

QString TDecoder::Warning() const {
  QStringList Parts;
  if (!FDamaged.empty()) {
    QStringList Numbers;
    for (int Number : FDamaged) Numbers << QString::number(Number);
    Parts << KvLangText({"The GRIB file \"%1\" holds damaged messages that were left out: number %2.",
                         "Het GRIB-bestand \"%1\" bevat beschadigde berichten die zijn overgeslagen: nummer %2.",
                         "Die GRIB-Datei \"%1\" enthält beschädigte Nachrichten, die ausgelassen wurden: Nummer %2.",
                         "Le fichier GRIB \"%1\" contient des messages endommagés qui ont été ignorés : numéro %2.",
                         "El archivo GRIB \"%1\" contiene mensajes dañados que se han omitido: número %2.",
                         "Il file GRIB \"%1\" contiene messaggi danneggiati che sono stati tralasciati: numero %2.",
                         "GRIB-filen \"%1\" indeholder beskadigede meddelelser, som blev udeladt: nummer %2.",
                         "GRIB-filen \"%1\" innehåller skadade meddelanden som hoppades över: nummer %2."})
                  .arg(FFileName, Numbers.join(QStringLiteral(", ")));
  }
  if (!FUnplacedNumbers.empty()) {
    QStringList Numbers;
    for (int Number : FUnplacedNumbers) Numbers << QString::number(Number);
    Parts << KvLangText({"The GRIB file \"%1\" holds messages on a grid that cannot be placed on the chart; they were left out: number %2 (%3).",
                         "Het GRIB-bestand \"%1\" bevat berichten op een raster dat niet op de kaart kan worden geplaatst; ze zijn overgeslagen: nummer %2 (%3).",
                         "Die GRIB-Datei \"%1\" enthält Nachrichten auf einem Gitter, das nicht auf der Karte platziert werden kann; sie wurden ausgelassen: Nummer %2 (%3).",
                         "Le fichier GRIB \"%1\" contient des messages sur une grille qui ne peut pas être placée sur la carte ; ils ont été ignorés : numéro %2 (%3).",
                         "El archivo GRIB \"%1\" contiene mensajes en una rejilla que no se puede situar en la carta; se omitieron: número %2 (%3).",
                         "Il file GRIB \"%1\" contiene messaggi su una griglia che non può essere collocata sulla carta; sono stati tralasciati: numero %2 (%3).",
                         "GRIB-filen \"%1\" indeholder meddelelser på et gitter, der ikke kan placeres på kortet; de blev udeladt: nummer %2 (%3).",
                         "GRIB-filen \"%1\" innehåller meddelanden på ett rutnät som inte kan placeras på sjökortet; de hoppades över: nummer %2 (%3)."})
                 .arg(FFileName, Numbers.join(QStringLiteral(", ")), FUnplaced);
  }
  if (FCut > 0)
    Parts << KvLangText({"The GRIB file \"%1\" is cut off in message %2; the %3 messages before it were read.",
                         "Het GRIB-bestand \"%1\" is afgebroken in bericht %2; de %3 berichten ervoor zijn gelezen.",
                         "Die GRIB-Datei \"%1\" bricht in Nachricht %2 ab; die %3 Nachrichten davor wurden gelesen.",
                         "Le fichier GRIB \"%1\" est coupé au message %2 ; les %3 messages précédents ont été lus.",
                         "El archivo GRIB \"%1\" está cortado en el mensaje %2; se leyeron los %3 mensajes anteriores.",
                         "Il file GRIB \"%1\" è interrotto al messaggio %2; i %3 messaggi precedenti sono stati letti.",
                         "GRIB-filen \"%1\" er afbrudt i meddelelse %2; de %3 meddelelser før den blev læst.",
                         "GRIB-filen \"%1\" är avbruten i meddelande %2; de %3 meddelandena före det lästes."})
                 .arg(FFileName, QString::number(FCut), QString::number(FComplete));
  if (!FDropped.empty()) {
    QStringList Steps;
    for (const TDrop& Drop : FDropped)
      Steps << KvLangText({"%1 UTC (message %2)", "%1 UTC (bericht %2)", "%1 UTC (Nachricht %2)", "%1 UTC (message %2)",
                           "%1 UTC (mensaje %2)", "%1 UTC (messaggio %2)", "%1 UTC (meddelelse %2)",
                           "%1 UTC (meddelande %2)"})
                   .arg(QDateTime::fromSecsSinceEpoch(Drop.Valid + FTimeOffset, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                        QString::number(Drop.Number));
    Parts << KvLangText({"The GRIB file \"%1\" holds fields on another grid than its first one; these time steps of them were left out: %2.",
                         "Het GRIB-bestand \"%1\" bevat velden op een ander raster dan het eerste; deze tijdstappen ervan zijn overgeslagen: %2.",
                         "Die GRIB-Datei \"%1\" enthält Felder auf einem anderen Gitter als dem ersten; diese Zeitschritte davon wurden ausgelassen: %2.",
                         "Le fichier GRIB \"%1\" contient des champs sur une autre grille que la première ; ces échéances ont été ignorées : %2.",
                         "El archivo GRIB \"%1\" contiene campos en otra rejilla distinta de la primera; se omitieron estos pasos de tiempo: %2.",
                         "Il file GRIB \"%1\" contiene campi su una griglia diversa dalla prima; questi passi temporali sono stati tralasciati: %2.",
                         "GRIB-filen \"%1\" indeholder felter på et andet gitter end det første; disse tidstrin blev udeladt: %2.",
                         "GRIB-filen \"%1\" innehåller fält på ett annat rutnät än det första; dessa tidssteg hoppades över: %2."})
                 .arg(FFileName, Steps.join(QStringLiteral(", ")));
  }
  if (FNoWindow)
    Parts << KvLangText({"The GRIB file \"%1\" holds precipitation over a time range that cannot be read; its precipitation is not available.",
                         "Het GRIB-bestand \"%1\" bevat neerslag over een tijdvak dat niet kan worden gelezen; de neerslag is niet beschikbaar.",
                         "Die GRIB-Datei \"%1\" enthält Niederschlag über einen Zeitraum, der nicht gelesen werden kann; der Niederschlag ist nicht verfügbar.",
                         "Le fichier GRIB \"%1\" contient des précipitations sur une période qui ne peut pas être lue ; les précipitations ne sont pas disponibles.",
                         "El archivo GRIB \"%1\" contiene precipitación sobre un periodo que no se puede leer; la precipitación no está disponible.",
                         "Il file GRIB \"%1\" contiene precipitazioni su un periodo che non può essere letto; le precipitazioni non sono disponibili.",
                         "GRIB-filen \"%1\" indeholder nedbør over et tidsrum, der ikke kan læses; nedbøren er ikke tilgængelig.",
                         "GRIB-filen \"%1\" innehåller nederbörd över en tidsperiod som inte kan läsas; nederbörden är inte tillgänglig."})
                 .arg(FFileName);
  return Parts.join(QLatin1Char('\n'));
}

TGRIBDecodedFile TDecoder::Finish() {
  Build();
  if (FResult.Parameters.empty()) NothingTaken();
  FResult.Grid = std::move(FGrid);
  int64_t Reference = std::numeric_limits<int64_t>::max();
  for (const TMessage* Message : FUsed) Reference = std::min(Reference, Message->Reference);
  FResult.ReferenceTime = Shifted(Reference);
  FResult.Warning = Warning();
  return std::move(FResult);
}

// --- The decoding program, started once and kept for the files after: ecCodes reads its
// definitions at its first message, which would cost every file a start.

[[noreturn]] void FailCancelled(const QString& FileName) {
  Fail(GRIBErrorCancelled,
       {"Loading the GRIB file \"%1\" was cancelled.", "Het laden van het GRIB-bestand \"%1\" is geannuleerd.",
        "Das Laden der GRIB-Datei \"%1\" wurde abgebrochen.", "Le chargement du fichier GRIB \"%1\" a été annulé.",
        "Se canceló la carga del archivo GRIB \"%1\".", "Il caricamento del file GRIB \"%1\" è stato annullato.",
        "Indlæsningen af GRIB-filen \"%1\" blev annulleret.", "Inläsningen av GRIB-filen \"%1\" avbröts."},
       FileName);
}

// Starts every decoding program from one thread of its own that lives as long as this process: a
// program ends when the thread that started it does (its parent-death signal), and the threads of
// the loads come and go.
class TStarter {
public:
  static TStarter& Instance() {
    // Never destroyed: the thread serves until the process ends.
    static TStarter* Starter = new TStarter;
    return *Starter;
  }
  // Runs Start on the starter's thread; its result.
  int Run(std::function<int()> Start) {
    std::packaged_task<int()> Task(std::move(Start));
    std::future<int> Result = Task.get_future();
    {
      const std::lock_guard<std::mutex> Lock(FLock);
      FTasks.push_back(std::move(Task));
    }
    FChanged.notify_one();
    return Result.get();
  }

private:
  TStarter() {
    std::thread([this] {
      for (;;) {
        std::unique_lock<std::mutex> Lock(FLock);
        FChanged.wait(Lock, [this] { return !FTasks.empty(); });
        std::packaged_task<int()> Task = std::move(FTasks.front());
        FTasks.pop_front();
        Lock.unlock();
        Task();
      }
    }).detach();
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::packaged_task<int()>> FTasks;
};

// The programs that were ended but have not gone: one caught in a read of a share that never
// answers does not end even when killed (its read holds it in the kernel), and no thread here waits
// for it. No other program is started on its file while it lives: it would only wait behind it.
class TLeftBehind {
public:
  static TLeftBehind& Instance() {
    // Never destroyed: threads of loads left waiting may still use it as the process ends.
    static TLeftBehind* Left = new TLeftBehind;
    return *Left;
  }
  void Add(pid_t Pid, const QString& FileName) {
    const std::lock_guard<std::mutex> Lock(FLock);
    FPrograms.push_back({Pid, FileName});
  }
  // Waits until no program left behind on FileName lives, as long as a program may wait; throws
  // GRIBErrorTooSlow when one still does, GRIBErrorCancelled on a Cancel meanwhile.
  void WaitFor(const QString& FileName) {
    const uint64_t Generation = CancelGeneration.load();
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMilliseconds.load());
    while (Alive(FileName)) {
      if (CancelGeneration.load() != Generation) FailCancelled(FileName);
      if (std::chrono::steady_clock::now() >= End) FailTooSlow(FileName);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

private:
  struct TProgram {
    pid_t Pid;
    QString FileName;
  };
  // Reaps the programs that have gone; whether one on FileName lives.
  bool Alive(const QString& FileName) {
    const std::lock_guard<std::mutex> Lock(FLock);
    bool Found = false;
    for (auto It = FPrograms.begin(); It != FPrograms.end();) {
      int Status = 0;
      const pid_t Got = ::waitpid(It->Pid, &Status, WNOHANG);
      if (Got == It->Pid || (Got < 0 && errno == ECHILD)) {
        It = FPrograms.erase(It);
        continue;
      }
      Found = Found || It->FileName == FileName;
      ++It;
    }
    return Found;
  }
  std::mutex FLock;
  std::vector<TProgram> FPrograms;
};

// How long a killed program is waited for before it is left behind: a program that ends ends within
// moments, also one that frees gigabytes.
constexpr auto StopWait = std::chrono::seconds(2);

class TDecoderProcess {
public:
  ~TDecoderProcess() { Stop(); }
  // Ends the program from another thread; the thread using it sees it stop.
  void Kill() {
    const std::lock_guard<std::mutex> Lock(FPidLock);
    if (FPid > 0) ::kill(FPid, SIGKILL);
  }

  // Asks the program for part Part of Parts of FileName (a new program when the one kept has gone);
  // Parts 0: only its look. Not while a program ended on the file is still there.
  void Request(const QString& FileName, uint32_t Options, const std::vector<int>& Skip, uint32_t Part, uint32_t Parts) {
    TLeftBehind::Instance().WaitFor(FileName);
    FFileName = FileName;
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      if (FPid < 0) Start(FileName);
      if (Send(FileName, Options, Skip, Part, Parts)) return;
      // The program kept from before has gone: once more with a new one.
      Stop();
    }
    FailDecoder(FileName, QStringLiteral("it does not take requests"));
  }
  // The answer to the last request.
  std::unique_ptr<TSocketSource> Answer() const { return std::make_unique<TSocketSource>(FSocket, FMemory, FPid); }

  // Reads FileName through the program into Decoder; false when the program stopped before the
  // end (Reason says how; Waited: it was ended for waiting without doing anything). Parts 0: only
  // the program's look (TDecoder::OnlyLook).
  bool Run(const QString& FileName, uint32_t Options, const std::vector<int>& Skip, TDecoder& Decoder,
           QString& Reason, bool& Waited, uint32_t Parts = 1) {
    Request(FileName, Options, Skip, 0, Parts);
    TSocketSource Source(FSocket, FMemory, FPid);
    Waited = false;
    if (Decoder.Take(Source)) return true;
    Waited = Source.Waited();
    const bool GivenUp = Source.TimedOut() || Waited;
    Reason = GivenUp ? QStringLiteral("it stopped answering") : Stop();
    if (GivenUp) Stop();
    return false;
  }
  // Ends the program; how it ended, in words. Never waits long: a program that does not go is
  // left behind (TLeftBehind).
  QString Stop() {
    QString How;
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    if (FMemory >= 0) ::close(FMemory);
    FMemory = -1;
    pid_t Pid = -1;
    {
      // Not held while the program is waited for: Kill (a Cancel, a close) must not wait for it.
      const std::lock_guard<std::mutex> Lock(FPidLock);
      std::swap(Pid, FPid);
      if (Pid > 0) ::kill(Pid, SIGKILL);
    }
    if (Pid > 0) {
      int Status = 0;
      pid_t Got = 0;
      const auto End = std::chrono::steady_clock::now() +
                       std::min<std::chrono::milliseconds>(StopWait, std::chrono::milliseconds(WaitLimitMilliseconds.load()));
      for (auto Pause = std::chrono::microseconds(100);; Pause = std::min(Pause * 2, std::chrono::microseconds(20000))) {
        Got = ::waitpid(Pid, &Status, WNOHANG);
        if (Got != 0 && !(Got < 0 && errno == EINTR)) break;
        if (std::chrono::steady_clock::now() >= End) break;
        std::this_thread::sleep_for(Pause);
      }
      if (Got == 0) TLeftBehind::Instance().Add(Pid, FFileName);
      if (Got == Pid && WIFSIGNALED(Status) && WTERMSIG(Status) != SIGKILL)
        How = QString::fromLocal8Bit(strsignal(WTERMSIG(Status)));
      else if (Got == Pid && WIFEXITED(Status))
        How = QStringLiteral("exit status %1").arg(WEXITSTATUS(Status));
    }
    return How.isEmpty() ? QStringLiteral("it ended") : How;
  }

private:
  void Start(const QString& FileName) {
    const QString Program = GRIBDecoderProgram();
    if (!QFileInfo(Program).isExecutable())
      FailDecoder(FileName, QStringLiteral("\"%1\" is missing").arg(Program));
    int Pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0)
      FailDecoder(FileName, QString::fromLocal8Bit(std::strerror(errno)));
    // The values' way back: a memory file both sides hold (without it, they come through the socket).
    const int Memory = ::memfd_create("GRIB values", MFD_CLOEXEC);
    // Room for several messages' values on the way, so that the program decodes the next while
    // this side takes the last (the system may give less; then it only waits more often).
    for (int End : Pair)
      for (int Option : {SO_SNDBUF, SO_RCVBUF}) {
        const int Bytes = 4 << 20;
        ::setsockopt(End, SOL_SOCKET, Option, &Bytes, sizeof(Bytes));
      }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    // Whatever ecCodes or the C library write goes nowhere: reasons come as records.
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Pair[1], 3);
    if (Memory >= 0) posix_spawn_file_actions_adddup2(&Actions, Memory, 4);
    posix_spawn_file_actions_addclosefrom_np(&Actions, Memory >= 0 ? 5 : 4);
    const QByteArray Path = QFile::encodeName(Program);
    // The program ends when this process does; it checks that it is still this process's child.
    const QByteArray Parent = QByteArray::number(static_cast<qint64>(::getpid()));
    char* Arguments[] = {const_cast<char*>(Path.constData()), const_cast<char*>(Parent.constData()), nullptr};
    // The C library's own reports of a broken heap go to standard error, not to the terminal.
    std::vector<char*> Environment;
    static char Fatal[] = "LIBC_FATAL_STDERR_=1";
    // The program's large arrays (ecCodes' positions and values: gigabytes for the largest grids)
    // in huge pages, where the system gives them on request: touched page by page, they took about
    // as long as ecCodes' own work on them.
    const char HugePages[] = "glibc.malloc.hugetlb=1";
    std::string Tunables = std::string("GLIBC_TUNABLES=") + HugePages;
    for (char** Variable = environ; Variable && *Variable; ++Variable) {
      if (std::strncmp(*Variable, "GLIBC_TUNABLES=", 15) == 0)
        Tunables = std::string(*Variable) + ":" + HugePages;
      else
        Environment.push_back(*Variable);
    }
    Environment.push_back(Fatal);
    Environment.push_back(Tunables.data());
    Environment.push_back(nullptr);
    pid_t Pid = -1;
    const int Error = TStarter::Instance().Run([&] {
      return ::posix_spawn(&Pid, Path.constData(), &Actions, nullptr, Arguments, Environment.data());
    });
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pair[1]);
    if (Error != 0) {
      ::close(Pair[0]);
      if (Memory >= 0) ::close(Memory);
      FailDecoder(FileName, QString::fromLocal8Bit(std::strerror(Error)));
    }
    FMemory = Memory;
    {
      const std::lock_guard<std::mutex> Lock(FPidLock);
      FPid = Pid;
    }
    FSocket = Pair[0];
  }

  bool Send(const QString& FileName, uint32_t Options, const std::vector<int>& Skip, uint32_t Part, uint32_t Parts) {
    const QByteArray Name = QFile::encodeName(FileName);
    std::vector<uint8_t> Request;
    const auto Append = [&Request](const void* Data, size_t Size) {
      Request.insert(Request.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    };
    const uint32_t SkipCount = static_cast<uint32_t>(Skip.size());
    const uint32_t NameLength = static_cast<uint32_t>(Name.size());
    Append(&Options, sizeof(Options));
    Append(&Part, sizeof(Part));
    Append(&Parts, sizeof(Parts));
    Append(&SkipCount, sizeof(SkipCount));
    Append(Skip.data(), Skip.size() * sizeof(int));
    Append(&NameLength, sizeof(NameLength));
    Append(Name.constData(), static_cast<size_t>(Name.size()));
    for (size_t At = 0; At < Request.size();) {
      const ssize_t Sent = ::send(FSocket, Request.data() + At, Request.size() - At, MSG_NOSIGNAL);
      if (Sent < 0 && errno == EINTR) continue;
      if (Sent <= 0) return false;
      At += static_cast<size_t>(Sent);
    }
    return true;
  }

  std::mutex FPidLock;  // FPid between the thread using the program and Kill
  pid_t FPid = -1;
  int FSocket = -1;
  int FMemory = -1;
  QString FFileName;  // the file of the last request
};

// The decoding programs: one per load running at once, kept for the loads after (up to a few).
class TDecoderPool {
public:
  static TDecoderPool& Instance() {
    // Never destroyed: threads of loads left waiting may still give their programs back as the
    // process ends; the programs end with it.
    static TDecoderPool* Pool = new TDecoderPool;
    return *Pool;
  }
  std::unique_ptr<TDecoderProcess> Acquire() {
    const std::lock_guard<std::mutex> Lock(FLock);
    std::unique_ptr<TDecoderProcess> Process;
    if (FIdle.empty()) {
      Process = std::make_unique<TDecoderProcess>();
    } else {
      Process = std::move(FIdle.back());
      FIdle.pop_back();
    }
    FBusy.push_back(Process.get());
    return Process;
  }
  void Release(std::unique_ptr<TDecoderProcess> Process) {
    const std::lock_guard<std::mutex> Lock(FLock);
    FBusy.erase(std::remove(FBusy.begin(), FBusy.end(), Process.get()), FBusy.end());
    if (FIdle.size() < MaxIdle) FIdle.push_back(std::move(Process));
  }
  uint64_t Generation() const { return CancelGeneration.load(); }
  void CancelAll() {
    const std::lock_guard<std::mutex> Lock(FLock);
    ++CancelGeneration;
    for (TDecoderProcess* Process : FBusy) Process->Kill();
  }

private:
  // As many as one file is read by at once: its parts and the program that tells its grid.
  static constexpr size_t MaxIdle = 5;
  std::mutex FLock;
  std::vector<std::unique_ptr<TDecoderProcess>> FIdle;
  std::vector<TDecoderProcess*> FBusy;
};

// A program of the pool for one load, given back when the load ends however it ends.
class TPooledProcess {
public:
  TPooledProcess() : FProcess(TDecoderPool::Instance().Acquire()) {}
  ~TPooledProcess() { TDecoderPool::Instance().Release(std::move(FProcess)); }
  TDecoderProcess& operator*() { return *FProcess; }

private:
  std::unique_ptr<TDecoderProcess> FProcess;
};

}  // namespace

TGRIBPrecipitationSteps GRIBAccumulationsToSteps(std::vector<TGRIBAccumulation> Items) {
  TGRIBPrecipitationSteps Result;
  const auto InRange = [](int64_t Seconds) { return Seconds >= -GRIBMaxSeconds && Seconds <= GRIBMaxSeconds; };
  // Times beyond the range are no forecast: dropped before any arithmetic on them.
  Items.erase(std::remove_if(Items.begin(), Items.end(), [&](const TGRIBAccumulation& Item) { return !InRange(Item.EndSeconds); }),
              Items.end());
  size_t GridSize = 0;
  for (const auto& Item : Items) {
    Result.Ends.push_back(Item.EndSeconds);
    GridSize = std::max(GridSize, Item.Amounts.size());
  }
  std::sort(Result.Ends.begin(), Result.Ends.end());
  Result.Ends.erase(std::unique(Result.Ends.begin(), Result.Ends.end()), Result.Ends.end());
  const auto Usable = [&](const TGRIBAccumulation& Item) {
    return Item.LengthSeconds > 0 && Item.LengthSeconds <= GRIBMaxSeconds && Item.Amounts.size() == GridSize &&
           GridSize > 0;
  };
  const auto StartOf = [](const TGRIBAccumulation& Item) { return Item.EndSeconds - Item.LengthSeconds; };

  // Per step: the window that ends there, and the earlier window to subtract (same start).
  struct TPlan {
    TGRIBAccumulation* Window = nullptr;
    TGRIBAccumulation* Earlier = nullptr;
    int64_t Start = 0;
  };
  const size_t Count = Result.Ends.size();
  std::vector<TPlan> Plans(Count);
  for (size_t K = 0; K < Count; ++K) {
    const int64_t End = Result.Ends[K];
    TGRIBAccumulation* Since = nullptr;   // the window since the previous end (first step: the shortest)
    TGRIBAccumulation* Longer = nullptr;  // the shortest other window ending here
    for (auto& Item : Items) {
      if (Item.EndSeconds != End || !Usable(Item)) continue;
      if (K == 0 || StartOf(Item) == Result.Ends[K - 1]) {
        if (!Since || Item.LengthSeconds < Since->LengthSeconds) Since = &Item;
      } else if (!Longer || Item.LengthSeconds < Longer->LengthSeconds) {
        Longer = &Item;
      }
    }
    TPlan& Plan = Plans[K];
    Plan.Start = End;
    if (Since) {
      Plan.Window = Since;
      Plan.Start = StartOf(*Since);
    } else if (Longer) {
      // A longer window less the latest earlier window with the same start is the amount since then.
      Plan.Window = Longer;
      Plan.Start = StartOf(*Longer);
      for (auto& Item : Items) {
        if (!Usable(Item) || Item.EndSeconds >= End || StartOf(Item) != StartOf(*Longer)) continue;
        if (!Plan.Earlier || Item.EndSeconds > Plan.Earlier->EndSeconds) Plan.Earlier = &Item;
      }
      if (Plan.Earlier) Plan.Start = Plan.Earlier->EndSeconds;
    }
  }

  for (size_t K = 0; K < Count; ++K) {
    const int64_t Length = Result.Ends[K] - Plans[K].Start;
    if (Plans[K].Window && (Result.PeriodSeconds == 0 || Length < Result.PeriodSeconds)) Result.PeriodSeconds = Length;
  }

  // Latest first, each step written over its own window's values: an earlier window subtracted
  // from a later one is still whole when the later one is worked out.
  Result.Amounts.resize(Count);
  Result.Starts.resize(Count);
  for (size_t K = Count; K-- > 0;) {
    const TPlan& Plan = Plans[K];
    Result.Starts[K] = Plan.Start;
    if (!Plan.Window) continue;
    const double Scale = static_cast<double>(Result.PeriodSeconds) / static_cast<double>(Result.Ends[K] - Plan.Start);
    // No step uses this window after it: later steps were worked out already, earlier ones end before it.
    std::vector<float> Step = std::move(Plan.Window->Amounts);
    const std::vector<float>* Earlier = Plan.Earlier ? &Plan.Earlier->Amounts : nullptr;
    for (size_t I = 0; I < GridSize; ++I) {
      double Amount = Step[I];
      // Packing rounds both totals, so their difference may dip a little below zero.
      if (Earlier)
        Amount = std::isnan(Amount) || std::isnan((*Earlier)[I]) ? std::numeric_limits<double>::quiet_NaN()
                                                                 : std::max(0.0, Amount - (*Earlier)[I]);
      Step[I] = static_cast<float>(Amount * Scale);
    }
    Result.Amounts[K] = std::move(Step);
  }
  return Result;
}

QString GRIBDecoderProgram() {
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() + QStringLiteral("/GRIBDecoder");
}

namespace {

// Files smaller than this are read by one program: their messages decode in moments, and waking
// the others and taking the parts in turn would cost about as much as it saves.
constexpr qint64 PartedFileSize = 16 << 20;
// Several programs read one file up to this many at once (the engine takes their records in turn).
constexpr int MostParts = 4;

// The processors this process may run on less the one that takes the parts' values in, at most
// MostParts.
int ProcessorsToUse() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  const int Count = ::sched_getaffinity(0, sizeof(Set), &Set) == 0 ? CPU_COUNT(&Set) : 1;
  return std::clamp(Count - 1, 1, MostParts);
}

// Work run on a file's programs. When it throws (a file refused halfway leaves its answer half
// read) or a Cancel came meanwhile, Stop ends the programs, so that the next file gets new ones; a
// Cancel then ends the load.
template <class TWork, class TStop>
bool RunUnlessCancelled(const QString& FileName, uint64_t Generation, TWork Work, TStop Stop) {
  bool Whole = false;
  try {
    Whole = Work();
  } catch (...) {
    Stop();
    if (TDecoderPool::Instance().Generation() != Generation) FailCancelled(FileName);
    throw;
  }
  if (TDecoderPool::Instance().Generation() != Generation) {
    Stop();
    FailCancelled(FileName);
  }
  return Whole;
}

// The file read by Parts programs at once; nothing when one of them stopped before the end (the
// file is then read by one program, which tells the message it stopped in), with Waited when one
// was ended for waiting without doing anything.
std::optional<TGRIBDecodedFile> DecodeInParts(const QString& FileName, const QString& Path, uint32_t Options,
                                              int32_t TimeOffset, int Parts, uint64_t Generation, bool& Waited) {
  std::vector<std::unique_ptr<TPooledProcess>> Pooled;
  std::vector<std::unique_ptr<TSocketSource>> Answers;
  const auto StopAll = [&] {
    for (auto& Process : Pooled) (**Process).Stop();
  };
  TDecoder Decoder(FileName, TimeOffset);
  const bool Whole = RunUnlessCancelled(
      FileName, Generation,
      [&] {
        // Parts programs for the values, and one more that only tells the grid.
        for (int Part = 0; Part <= Parts; ++Part) {
          Pooled.push_back(std::make_unique<TPooledProcess>());
          (**Pooled.back()).Request(Path, Options, {}, static_cast<uint32_t>(Part), static_cast<uint32_t>(Parts));
        }
        std::vector<TSource*> Sources;
        for (auto& Process : Pooled) Answers.push_back((**Process).Answer());
        for (int Part = 0; Part < Parts; ++Part) Sources.push_back(Answers[static_cast<size_t>(Part)].get());
        return Decoder.TakeParts(Sources, *Answers.back());
      },
      StopAll);
  if (!Whole) {
    for (const auto& Answer : Answers) Waited = Waited || Answer->Waited();
    StopAll();
    return std::nullopt;
  }
  TGRIBDecodedFile Result = Decoder.Finish();
  if (!Result.Warning.isEmpty()) StopAll();
  return Result;
}

}  // namespace

TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset) {
  return GRIBDecodeFile(FileName, Options, TimeOffset, 0);
}

TGRIBFileLook GRIBLookAtFile(const QString& FileName) {
  // The absolute name is made without asking the file system about the file.
  const QString Path = QFileInfo(FileName).absoluteFilePath();
  const uint64_t Generation = TDecoderPool::Instance().Generation();
  TPooledProcess Pooled;
  TDecoderProcess& Process = *Pooled;
  // A program that ends or waits without doing anything (it may have been stopped from outside) is
  // followed by a new one once; when that one waits too, the file is where it cannot be read.
  bool WaitedBefore = false;
  for (int Try = 0;; ++Try) {
    TDecoder Decoder(FileName, 0);
    Decoder.OnlyLook();
    QString Ended;
    bool Waited = false;
    const bool Whole = RunUnlessCancelled(
        FileName, Generation, [&] { return Process.Run(Path, 0, {}, Decoder, Ended, Waited, 0); },
        [&] { Process.Stop(); });
    if (Whole && Decoder.Look()) return *Decoder.Look();
    if (Whole) FailDecoder(FileName, QStringLiteral("its answer is garbled"));
    if (Waited && WaitedBefore) FailTooSlow(FileName);
    if (!Waited && Try > 0) FailDecoder(FileName, Ended);
    WaitedBefore = WaitedBefore || Waited;
  }
}

TGRIBDecodedFile GRIBDecodeFile(const QString& FileName, uint32_t Options, int32_t TimeOffset, int Parts) {
  const uint64_t Generation = TDecoderPool::Instance().Generation();
  const TGRIBFileLook Look = GRIBLookAtFile(FileName);
  CheckLook(Look, FileName);
  const QString Path = QFileInfo(FileName).absoluteFilePath();
  if (Parts <= 0) Parts = Look.Size < static_cast<uint64_t>(PartedFileSize) ? 1 : ProcessorsToUse();
  // A program that waits without doing anything may have been stopped from outside: a new one
  // reads the file again. When that one waits too, the file is where it cannot be read.
  bool Waited = false;
  if (Parts > 1)
    if (auto Result = DecodeInParts(FileName, Path, Options, TimeOffset, std::min(Parts, MostParts),
                                    Generation, Waited))
      return std::move(*Result);
  TPooledProcess Pooled;
  TDecoderProcess& Process = *Pooled;
  std::vector<int> Skip;
  // A message the program stopped in once is tried once more by a new program (it may have been
  // ended from outside); stopping in it twice makes it damaged, and it is skipped from then on.
  std::vector<int> Tried;
  QString Reason;
  for (;;) {
    TDecoder Decoder(FileName, TimeOffset);
    // Why the decoder stopped before is the reason the skipped message is damaged.
    if (!Reason.isEmpty()) Decoder.Stopped(Reason);
    QString Ended;
    bool WaitedNow = false;
    const bool Whole = RunUnlessCancelled(
        FileName, Generation, [&] { return Process.Run(Path, Options, Skip, Decoder, Ended, WaitedNow); },
        [&] { Process.Stop(); });
    if (Whole) {
      TGRIBDecodedFile Result = Decoder.Finish();
      // A heap ecCodes may have spoilt on a damaged message is not kept for the next file.
      if (!Skip.empty() || !Result.Warning.isEmpty()) Process.Stop();
      return Result;
    }
    // Waiting tells nothing of the message it was in: that one is not damaged.
    if (WaitedNow) {
      if (Waited) FailTooSlow(FileName);
      Waited = true;
      continue;
    }
    const int Stopped = Decoder.LastStarted();
    if (Stopped <= 0) {
      // Ended before any message: once more with a new program, then it is the program's fault.
      if (std::find(Tried.begin(), Tried.end(), 0) != Tried.end()) FailDecoder(FileName, Ended);
      Tried.push_back(0);
      continue;
    }
    if (std::find(Tried.begin(), Tried.end(), Stopped) == Tried.end()) {
      Tried.push_back(Stopped);
      continue;
    }
    // ecCodes' own words when it gave them before it ended, else how it ended.
    Reason = Decoder.Reason().isEmpty() ? Ended : Decoder.Reason();
    // Every restart skips a message more, tries one for the first time or follows the one wait: the
    // loop ends.
    if (std::find(Skip.begin(), Skip.end(), Stopped) != Skip.end()) FailDecoder(FileName, Ended);
    Skip.push_back(Stopped);
  }
}

void GRIBCancelLoads() { TDecoderPool::Instance().CancelAll(); }

void GRIBSetDecoderLimits(const TGRIBDecoderLimits& Limits) {
  ProcessorLimitMilliseconds = std::max(1, Limits.ProcessorMilliseconds);
  WaitLimitMilliseconds = std::max(1, Limits.WaitMilliseconds);
  WorkScale = std::isfinite(Limits.WorkScale) ? std::max(0.0, Limits.WorkScale) : 1.0;
}

TGRIBDecoderLimits GRIBDecoderLimits() {
  return {ProcessorLimitMilliseconds.load(), WaitLimitMilliseconds.load(), WorkScale.load()};
}

TGRIBDecodedFile GRIBDecodeBytes(const QByteArray& Bytes, const QString& Name, uint32_t Options, int32_t TimeOffset) {
  if (Bytes.isEmpty()) FailEmpty(Name);
  TMemorySink Sink;
  GRIBReadMessages(reinterpret_cast<const uint8_t*>(Bytes.constData()), static_cast<size_t>(Bytes.size()), Options, {},
                   Sink);
  return GRIBDecodeRecords(Sink.Bytes, Name, TimeOffset);
}

TGRIBDecodedFile GRIBDecodeRecords(const std::vector<uint8_t>& Records, const QString& Name, int32_t TimeOffset,
                                   int Shared) {
  TDecoder Decoder(Name, TimeOffset);
  TMemorySource Source(Records, Shared);
  if (!Decoder.Take(Source)) FailDecoder(Name, QStringLiteral("it ended early"));
  return Decoder.Finish();
}
