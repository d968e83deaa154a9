#include "KvTideStations.h"

#include "KvTideData.h"

#include <kvlib/base/KvPaths.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <compare>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;
constexpr double Knot = 1852.0 / 3600.0;
constexpr double EarthRadius = 6371008.8;  // mean radius: a nearest-station search needs no ellipsoid
// A read that has held its place among the readers this long waits on something (a file on a dead
// share): it gives its place up, so that the files after it are read meanwhile. A sound file, even
// the largest published one on a busy machine, is read in a few seconds.
constexpr auto ReaderGrace = std::chrono::seconds(60);
// Subordinate predictions interpolate between the mapped events either side of the time; their
// reference events are taken this many days around it (offsets stay well under a day).
constexpr double SubordinateWindow = 1.5;
constexpr double ReferenceMargin = 1.0;

// hours × 100 + minutes, signed, to days.
double OffsetDays(int32_t Value) {
  const int32_t A = std::abs(Value);
  const double Minutes = (A / 100) * 60 + (A % 100);
  return (Value < 0 ? -Minutes : Minutes) / 1440.0;
}

bool IsSlack(TTideEventKind K) { return K == TTideEventKind::SlackBeforeFlood || K == TTideEventKind::SlackBeforeEbb; }
bool IsMaximum(TTideEventKind K) { return K == TTideEventKind::MaxFlood || K == TTideEventKind::MaxEbb; }
bool IsMinimum(TTideEventKind K) { return K == TTideEventKind::MinFlood || K == TTideEventKind::MinEbb; }

// TCD files hold their texts in ISO-8859-1.
std::string FileText(const std::string& Latin1) {
  return QString::fromLatin1(Latin1.data(), qsizetype(Latin1.size())).toStdString();
}

// A multiplier of 0 is one the file leaves out: the level is taken unchanged.
double Multiplier(double M) { return M == 0.0 ? 1.0 : M; }

double Direction(int32_t Degrees) {
  return Degrees >= 0 && Degrees <= 360 ? std::fmod(Degrees, 360) * Deg : std::numeric_limits<double>::quiet_NaN();
}

TGUID GuidOf(const TTideRecord& R, bool Current) {
  // A name-based GUID (the layout of RFC 4122 version 5) over what identifies the station to its
  // publisher, so that it survives a reordered or updated file.
  const std::string Identity = R.Id.empty() ? "name\n" + R.Name : "id\n" + R.IdContext + "\n" + R.Id;
  const QByteArray Key = QByteArray("harvex tide station\n") + (Current ? "current\n" : "height\n") +
                         (R.Reference ? "reference\n" : "subordinate\n") + QByteArray::fromStdString(Identity);
  const QByteArray H = QCryptographicHash::hash(Key, QCryptographicHash::Sha1);
  const auto B = [&](int I) { return static_cast<uint8_t>(H[I]); };
  TGUID G;
  G.D1 = uint32_t(B(0)) << 24 | uint32_t(B(1)) << 16 | uint32_t(B(2)) << 8 | B(3);
  G.D2 = static_cast<uint16_t>(B(4) << 8 | B(5));
  G.D3 = static_cast<uint16_t>(((B(6) & 0x0F) | 0x50) << 8 | B(7));
  G.D4[0] = static_cast<uint8_t>((B(8) & 0x3F) | 0x80);
  for (int I = 1; I < 8; ++I) G.D4[size_t(I)] = B(8 + I);
  return G;
}

class TTideStationImpl final : public ITideStation {
 public:
  TTideStationImpl(const TTideRecord& R, const std::shared_ptr<const TTideConstituents>& C, const QString& File,
                   double Scale, bool Squared, bool Current)
      : FGuid(GuidOf(R, Current)),
        FName(FileText(R.Name)),
        FLatitude(R.Latitude * Deg),
        FLongitude(std::remainder(R.Longitude, 360.0) * Deg),
        FCurrent(Current),
        FReferenceStation(R.Reference),
        FTimeZone(R.TimeZone.starts_with(':') ? R.TimeZone.substr(1) : R.TimeZone),
        FUnits(R.Units),
        FDatum(Current ? std::string() : FileText(R.Datum)),
        FFileName(File.toStdString()),
        FFlood(Direction(R.MaxDirection)),
        FEbb(Direction(R.MinDirection)),
        FDepth(Current ? TideMeterDepth(R.Name) : std::numeric_limits<double>::quiet_NaN()) {
    if (R.Reference) {
      FSeries = TTideSeries(C, R, Scale, Squared);
    } else {
      const TTideOffsets& O = R.Offsets;
      FMinTime = OffsetDays(O.MinTimeAdd);
      FMaxTime = OffsetDays(O.MaxTimeAdd);
      FMinAdd = O.MinLevelAdd * Scale;
      FMaxAdd = O.MaxLevelAdd * Scale;
      FMinMultiply = Multiplier(O.MinLevelMultiply);
      FMaxMultiply = Multiplier(O.MaxLevelMultiply);
      // A slack offset the file leaves out is taken halfway between the two maxima's offsets.
      const double Middle = (FMinTime + FMaxTime) / 2;
      FFloodBegins = O.FloodBegins == TideNullSlackOffset ? Middle : OffsetDays(O.FloodBegins);
      FEbbBegins = O.EbbBegins == TideNullSlackOffset ? Middle : OffsetDays(O.EbbBegins);
      // The current tables' "minimum before flood" difference is the slack's, or that of the
      // minimum where the stream does not slacken: a weak minimum of the flood, which comes before
      // the flood's next maximum, takes the offset of the slack before flood (the ebb's likewise).
      // Without a slack offset it moves with the flood's maxima around it.
      FMinFloodTime = O.FloodBegins == TideNullSlackOffset ? FMaxTime : FFloodBegins;
      FMinEbbTime = O.EbbBegins == TideNullSlackOffset ? FMinTime : FEbbBegins;
    }
  }

  void SetReference(const TTideStationImpl* Reference) {
    FReference = Reference;
    // A subordinate current station without directions of its own flows as its reference does.
    if (std::isnan(FFlood)) FFlood = Reference->FFlood;
    if (std::isnan(FEbb)) FEbb = Reference->FEbb;
  }
  bool Predictable() const { return FReferenceStation ? !FSeries.Empty() : FReference != nullptr; }
  // A current station without a flood or an ebb direction has a rate but no stream.
  bool GivesStream() const { return FCurrent && !std::isnan(FFlood) && !std::isnan(FEbb); }
  // Metres below the surface of a current station's meter; NaN when its name gives none.
  double Depth() const { return FDepth; }

  const TGUID& GetGUID() const override { return FGuid; }
  const KvString* GetName() const override { return &FName; }
  double GetLatitude() const override { return FLatitude; }
  double GetLongitude() const override { return FLongitude; }
  bool IsCurrent() const override { return FCurrent; }
  bool IsReference() const override { return FReferenceStation; }
  const ITideStation* GetReference() const override { return FReference; }
  const KvString* GetTimeZone() const override { return &FTimeZone; }
  const KvString* GetUnits() const override { return &FUnits; }
  const KvString* GetDatum() const override { return &FDatum; }
  const KvString* GetFileName() const override { return &FFileName; }

  bool GetHeight(TDateTime Time, double& Height) const override {
    if (FCurrent) return false;
    return ValueAt(Time, Height);
  }

  bool GetHeightTrend(TDateTime Time, double& Height, bool& Rising) const override {
    double Later = 0;
    if (!GetHeight(Time, Height) || !GetHeight(Time + 1.0 / 1440.0, Later)) return false;
    Rising = Later > Height;
    return true;
  }

  bool GetStream(TDateTime Time, TTideStream& Stream) const override {
    if (!GivesStream()) return false;
    double Rate = 0;
    if (!ValueAt(Time, Rate)) return false;
    Stream.Rate = Rate;
    Stream.Direction = Rate >= 0 ? FFlood : FEbb;
    return true;
  }

  std::vector<TTideEvent> GetEvents(TDateTime From, TDateTime To) const override {
    std::vector<TTideEvent> Events;
    if (!(From < To)) return Events;
    if (FReferenceStation) {
      for (const TTideSeries::TTurn& T : FSeries.Turns(From, To, FCurrent)) {
        TTideEventKind Kind;
        if (!FCurrent) {
          Kind = T.Sign > 0 ? TTideEventKind::High : TTideEventKind::Low;
        } else if (T.Crossing) {
          Kind = T.Sign > 0 ? TTideEventKind::SlackBeforeFlood : TTideEventKind::SlackBeforeEbb;
        } else if (T.Sign > 0 && T.Value > 0) {
          Kind = TTideEventKind::MaxFlood;
        } else if (T.Sign < 0 && T.Value < 0) {
          Kind = TTideEventKind::MaxEbb;
        } else {
          // The flood (a minimum above slack) or the ebb (a maximum below it) weakens and comes
          // back: subordinate streams must follow it there, not run on between the maxima.
          Kind = T.Sign < 0 ? TTideEventKind::MinFlood : TTideEventKind::MinEbb;
        }
        Events.push_back({T.Time, Kind, T.Crossing ? 0.0 : T.Value});
      }
      return Events;
    }
    if (!FReference) return Events;
    for (const TTideEvent& E : Mapped(From - ReferenceMargin, To + ReferenceMargin))
      if (E.Time >= From && E.Time < To) Events.push_back(E);
    return Events;
  }

 private:
  // The reference station's events moved and scaled by the offsets, in time order.
  std::vector<TTideEvent> Mapped(TDateTime From, TDateTime To) const {
    std::vector<TTideEvent> Events = FReference->GetEvents(From, To);
    // Minima are placed after the maxima around them, against which they are checked.
    std::vector<TDateTime> Minima(Events.size());
    for (size_t I = 0; I < Events.size(); ++I) {
      TTideEvent& E = Events[I];
      switch (E.Kind) {
        case TTideEventKind::High:
        case TTideEventKind::MaxFlood:
          E.Time += FMaxTime;
          // A height's add is a height, whatever the side of the datum the water stands; a rate's
          // add makes the stream stronger in its own direction.
          E.Value = E.Value * FMaxMultiply + (FCurrent && E.Value < 0 ? -FMaxAdd : FMaxAdd);
          break;
        case TTideEventKind::Low:
        case TTideEventKind::MaxEbb:
          E.Time += FMinTime;
          E.Value = E.Value * FMinMultiply + (FCurrent && E.Value < 0 ? -FMinAdd : FMinAdd);
          break;
        case TTideEventKind::SlackBeforeFlood:
          E.Time += FFloodBegins;
          break;
        case TTideEventKind::SlackBeforeEbb:
          E.Time += FEbbBegins;
          break;
        case TTideEventKind::MinFlood:
        case TTideEventKind::MinEbb:
          // The tables give no speed for a minimum; it belongs to its flood or ebb and is scaled
          // by that one's ratio. An add, measured at the maxima, could carry it across slack.
          Minima[I] = E.Time;
          E.Value *= E.Kind == TTideEventKind::MinFlood ? FMaxMultiply : FMinMultiply;
          break;
      }
    }
    for (size_t I = 0; I < Events.size(); ++I) {
      TTideEvent& E = Events[I];
      if (!IsMinimum(E.Kind)) continue;
      const bool Flood = E.Kind == TTideEventKind::MinFlood;
      E.Time = Minima[I] + (Flood ? FMinFloodTime : FMinEbbTime);
      // A slack offset far from the maxima's offsets would move the minimum past one of the
      // maxima it lies between: it then moves with them, which keeps it between them.
      if ((I > 0 && !(Events[I - 1].Time < E.Time)) || (I + 1 < Events.size() && !(E.Time < Events[I + 1].Time)))
        E.Time = Minima[I] + (Flood ? FMaxTime : FMinTime);
    }
    std::stable_sort(Events.begin(), Events.end(), [](const TTideEvent& A, const TTideEvent& B) { return A.Time < B.Time; });
    return Events;
  }

  bool ValueAt(TDateTime Time, double& Value) const {
    if (FReferenceStation) return FSeries.Value(Time, Value);
    if (!FReference || !std::isfinite(Time)) return false;
    auto Bracket = [&]() -> std::pair<const TTideEvent*, const TTideEvent*> {
      if (!(Time >= FCacheFrom && Time < FCacheTo)) return {nullptr, nullptr};
      auto Next = std::upper_bound(FCache.begin(), FCache.end(), Time,
                                   [](TDateTime T, const TTideEvent& E) { return T < E.Time; });
      if (Next == FCache.begin() || Next == FCache.end()) return {nullptr, nullptr};
      return {&*(Next - 1), &*Next};
    };
    auto [A, B] = Bracket();
    if (!A) {
      // The cache holds every mapped event within the window: those of reference events up to
      // ReferenceMargin further out, which offsets of under a day cannot move inside it.
      FCache = Mapped(Time - SubordinateWindow - ReferenceMargin, Time + SubordinateWindow + ReferenceMargin);
      FCacheFrom = Time - SubordinateWindow;
      FCacheTo = Time + SubordinateWindow;
      std::tie(A, B) = Bracket();
      if (!A) return false;
    }
    const double Span = B->Time - A->Time;
    const double Part = Span > 0 ? (Time - A->Time) / Span : 0.0;
    // A stream between slack and its maximum follows the current tables' rule (Vmax·sin(90°·t/T),
    // t counted from slack), as reference stations' own curves do: half a cosine there would leave
    // it up to a quarter of the maximum short for hours.
    if (FCurrent && IsSlack(A->Kind) && IsMaximum(B->Kind)) {
      Value = B->Value * std::sin(std::numbers::pi / 2 * Part);
      return true;
    }
    if (FCurrent && IsMaximum(A->Kind) && IsSlack(B->Kind)) {
      Value = A->Value * std::cos(std::numbers::pi / 2 * Part);
      return true;
    }
    // Heights, and streams between a maximum and the minimum of the same flood or ebb, follow half
    // a cosine wave between two events, as published tables interpolate.
    Value = (A->Value + B->Value) / 2 + (A->Value - B->Value) / 2 * std::cos(std::numbers::pi * Part);
    return true;
  }

  TGUID FGuid;
  KvString FName;
  double FLatitude, FLongitude;
  bool FCurrent;
  bool FReferenceStation;
  const TTideStationImpl* FReference = nullptr;
  KvString FTimeZone, FUnits, FDatum, FFileName;
  double FFlood, FEbb;
  double FDepth;
  TTideSeries FSeries;
  double FMinTime = 0, FMaxTime = 0, FMinAdd = 0, FMaxAdd = 0, FMinMultiply = 1, FMaxMultiply = 1;
  double FFloodBegins = 0, FEbbBegins = 0, FMinFloodTime = 0, FMinEbbTime = 0;
  // Subordinate stations: the mapped events around the last time asked for (see ValueAt).
  mutable std::vector<TTideEvent> FCache;
  mutable TDateTime FCacheFrom = 0, FCacheTo = 0;
};

// A tide file: the bytes that name it to the file system, and its name as the user is shown it.
struct TTideFileName {
  QByteArray Path;
  QString Shown;
};

// What one file gave, made on the thread that read it. Rank: the file's place in the list (an
// earlier file's copy of a station wins). File: its shown name.
struct TFileStations {
  QString File;
  int64_t Rank = 0;
  bool Ok = false;
  QString Error;
  std::vector<std::unique_ptr<TTideStationImpl>> Made;
  // The close came while the file was read: the thread is no longer counted and ends at once (see
  // TTideReadCancel).
  bool Abandoned = false;
};

// Tests only: see TideStationsSetMakeHook.
std::atomic<void (*)(int)> MakeHook{nullptr};

TFileStations MakeStations(const TTideFileName& File, int64_t Rank, TTideReadCancel* Cancel) {
  TFileStations Result;
  Result.File = File.Shown;
  Result.Rank = Rank;
  TTideFile Data;
  const TTideReadResult Read = TideFileRead(File.Path, Data, Result.Error, Cancel);
  Result.Abandoned = Read == TTideReadResult::Abandoned;
  Result.Ok = Read == TTideReadResult::Read;
  if (!Result.Ok) return Result;
  std::vector<TTideStationImpl*> ByRecord(Data.Records.size(), nullptr);
  for (size_t I = 0; I < Data.Records.size(); ++I) {
    if (Cancel) {
      if (const auto Hook = MakeHook.load()) Hook(Cancel->WakeHandle());
      // The close waits for this thread: it stops here rather than make stations nobody takes.
      if (Cancel->Cancelled()) {
        Result.Ok = false;
        Result.Error = QStringLiteral("reading was cancelled");
        Result.Made.clear();
        return Result;
      }
    }
    const TTideRecord& R = Data.Records[I];
    double Scale = 0;
    bool Squared = false, Current = false;
    if (R.Units == "feet") {
      Scale = 0.3048;
    } else if (R.Units == "meters") {
      Scale = 1;
    } else if (R.Units == "knots") {
      Scale = Knot;
      Current = true;
    } else if (R.Units == "knots^2") {
      Scale = Knot;
      Squared = Current = true;
    } else {
      continue;  // a unit nothing here can interpret: no prediction could be trusted
    }
    auto S = std::make_unique<TTideStationImpl>(R, Data.Constituents, File.Shown, Scale, Squared, Current);
    ByRecord[I] = S.get();
    Result.Made.push_back(std::move(S));
  }
  for (size_t I = 0; I < Data.Records.size(); ++I) {
    const TTideRecord& R = Data.Records[I];
    if (R.Reference || !ByRecord[I]) continue;
    const int32_t Ref = R.ReferenceIndex;
    if (Ref < 0 || size_t(Ref) >= ByRecord.size() || !ByRecord[size_t(Ref)]) continue;
    TTideStationImpl* Reference = ByRecord[size_t(Ref)];
    if (Reference->IsReference() && Reference->IsCurrent() == ByRecord[I]->IsCurrent())
      ByRecord[I]->SetReference(Reference);
  }
  return Result;
}

// The names of a folder's tide files ("*.tcd", whatever the case; not hidden): regular files, also
// through a link, that this process may read. Each entry is looked at, so on a dead network share
// this waits as long as the share does; only the C library is used (see TTideReadCancel).
std::vector<std::string> TideFileNames(const char* Folder) {
  std::vector<std::string> Names;
  DIR* Dir = opendir(Folder);
  if (!Dir) return Names;
  while (const dirent* Entry = readdir(Dir)) {
    const std::string_view Name = Entry->d_name;
    if (Name.starts_with('.') || Name.size() < 4) continue;
    // ASCII letters differ from their capitals in one bit (and no other byte shares theirs).
    const std::string_view Suffix = Name.substr(Name.size() - 4);
    if (Suffix[0] != '.' || (Suffix[1] | 0x20) != 't' || (Suffix[2] | 0x20) != 'c' || (Suffix[3] | 0x20) != 'd')
      continue;
    struct stat Info {};
    if (fstatat(dirfd(Dir), Entry->d_name, &Info, 0) == 0 && S_ISREG(Info.st_mode) &&
        faccessat(dirfd(Dir), Entry->d_name, R_OK, 0) == 0)
      Names.emplace_back(Name);
  }
  closedir(Dir);
  return Names;
}

// The tide files of Folder, in the order of their shown names; nothing when the close came while
// it was listed (the thread is no longer counted and ends at once, see TTideReadCancel).
std::optional<std::vector<TTideFileName>> TideStationFiles(const QString& Folder, TTideReadCancel& Cancel) {
  const QByteArray Encoded = QFile::encodeName(Folder);
  Cancel.Block();
  const std::vector<std::string> Names = TideFileNames(Encoded.constData());
  if (!Cancel.Unblock()) return std::nullopt;
  // The reader is handed the bytes the listing gave: a name that is not valid in the file names'
  // encoding, decoded and encoded again, would name no file.
  std::vector<TTideFileName> Files;
  const QByteArray Prefix = Encoded.endsWith('/') ? Encoded : Encoded + '/';
  const QString ShownPrefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
  for (const std::string& Name : Names) {
    const QByteArray Bytes = QByteArray::fromStdString(Name);
    Files.push_back({Prefix + Bytes, ShownPrefix + TideShownName(Bytes)});
  }
  // Two names can be shown alike (a Latin-1 "é" and a UTF-8 one): their bytes settle the order.
  std::sort(Files.begin(), Files.end(), [](const TTideFileName& A, const TTideFileName& B) {
    return A.Shown != B.Shown ? A.Shown < B.Shown : A.Path < B.Path;
  });
  return Files;
}

class TTideStationDatabase;

// Runs Work on a thread of its own that Cancel counts (Work ends with Leave, or ends abandoned);
// false when cancelled already, or when no thread is to be had.
template <class F>
bool StartCounted(TTideReadCancel& Cancel, const F& Work) {
  if (!Cancel.Enter()) return false;
  try {
    std::thread(Work).detach();
    return true;
  } catch (const std::system_error&) {
    Cancel.Leave();
    return false;
  }
}

// What the threads that list, hand out and read share with the database. It outlives the database
// while one of them still runs (one that waits for a dead share may run until the program ends).
// Cancel counts the threads: the close waits for those that do not wait on the file system.
struct TTideLoadShared {
  TTideReadCancel Cancel;
  std::mutex Lock;
  std::condition_variable Changed;
  // The database's receiver on its own thread; nullptr once the database is gone, after which
  // nothing is handed over and no reader is started.
  QObject* Context = nullptr;
  TTideStationDatabase* Database = nullptr;
  qsizetype Folders = 0;
  qsizetype FoldersListed = 0;
  qsizetype Files = 0;    // listed so far
  qsizetype Arrived = 0;  // files read (or failed) so far
  std::vector<TFileStations> Ready;
  bool WakePosted = false;
  // Files listed and not yet given to a reader, in file order (by rank): a folder listed late still
  // has its files read before those of the folders after it.
  std::map<int64_t, TTideFileName> Waiting;
  // The reads that hold a place among the readers (by rank), each until it ends or its grace ends.
  std::map<int64_t, std::chrono::steady_clock::time_point> Reading;

  // Under Lock.
  bool AllArrived() const { return FoldersListed == Folders && Arrived == Files; }

  // Under Lock.
  void Wake();
  void Listed(qsizetype Folder, const std::vector<TTideFileName>& Found) {
    const std::lock_guard Guard(Lock);
    if (!Context) return;
    ++FoldersListed;
    Files += qsizetype(Found.size());
    for (size_t I = 0; I < Found.size(); ++I) Waiting.emplace(int64_t(Folder) << 32 | int64_t(I), Found[I]);
    Wake();
    Changed.notify_all();
  }
  void Deliver(TFileStations Stations) {
    const std::lock_guard Guard(Lock);
    Reading.erase(Stations.Rank);
    Changed.notify_all();
    if (!Context) return;
    Ready.push_back(std::move(Stations));
    ++Arrived;
    Wake();
  }
  // Gives the listed files to readers in file order, at most TideReadersAtOnce at a time, until
  // every folder is listed and every file given out, or the database goes. Never waits for the
  // file system, so it ends with the database.
  static void HandOut(const std::shared_ptr<TTideLoadShared>& Shared) {
    const size_t AtOnce = size_t(TideReadersAtOnce());
    std::unique_lock Guard(Shared->Lock);
    for (;;) {
      if (!Shared->Context) return;
      const auto Now = std::chrono::steady_clock::now();
      std::erase_if(Shared->Reading, [Now](const auto& R) { return R.second <= Now; });
      std::vector<std::pair<int64_t, TTideFileName>> Start;
      while (Shared->Reading.size() < AtOnce && !Shared->Waiting.empty()) {
        auto First = Shared->Waiting.begin();
        Shared->Reading.emplace(First->first, Now + ReaderGrace);
        Start.emplace_back(First->first, std::move(First->second));
        Shared->Waiting.erase(First);
      }
      if (!Start.empty()) {
        Guard.unlock();
        std::vector<std::pair<int64_t, TTideFileName>> Unstarted;
        for (auto& [Rank, File] : Start) {
          const bool Started = StartCounted(Shared->Cancel, [Shared, File = File, Rank = Rank] {
            TFileStations Stations = MakeStations(File, Rank, &Shared->Cancel);
            if (Stations.Abandoned) return;
            Shared->Deliver(std::move(Stations));
            Shared->Cancel.Leave();
          });
          if (!Started) Unstarted.emplace_back(Rank, std::move(File));
        }
        Guard.lock();
        if (Unstarted.empty()) continue;
        // No thread to be had (or the close has come): the files wait for a reader to end, or a
        // moment when none runs. Read here they could hold the close while they wait on a share.
        for (auto& [Rank, File] : Unstarted) {
          Shared->Reading.erase(Rank);
          Shared->Waiting.emplace(Rank, std::move(File));
        }
        if (Shared->Context) Shared->Changed.wait_for(Guard, std::chrono::seconds(1));
        continue;
      }
      if (Shared->FoldersListed == Shared->Folders && Shared->Waiting.empty()) return;
      if (Shared->Reading.empty()) {
        Shared->Changed.wait(Guard);
      } else {
        auto Next = Shared->Reading.begin()->second;
        for (const auto& R : Shared->Reading) Next = std::min(Next, R.second);
        Shared->Changed.wait_until(Guard, Next);
      }
    }
  }
};

class TTideStationDatabase final : public ITideStationDatabase {
 public:
  // Reads the files before it returns.
  explicit TTideStationDatabase(const QStringList& Files) {
    // Each file is read by a process of its own, under its own limits: they are read side by side
    // (a slow or refused file costs its own time only) and taken in their order.
    const auto Parallel = size_t(TideReadersAtOnce());
    for (qsizetype First = 0; First < Files.size(); First += qsizetype(Parallel)) {
      std::vector<std::future<TFileStations>> Reads;
      for (qsizetype I = First; I < std::min(Files.size(), First + qsizetype(Parallel)); ++I) {
        TTideFileName File{QFile::encodeName(Files[I]), Files[I]};
        Reads.push_back(
            std::async(std::launch::async, [File = std::move(File), I] { return MakeStations(File, I, nullptr); }));
      }
      for (auto& R : Reads) Merge(R.get());
    }
  }

  // Lists and reads off this thread; see TideStationDatabaseOpen.
  TTideStationDatabase(const QStringList& Folders, std::function<void()> OnRead)
      : FShared(std::make_shared<TTideLoadShared>()), FContext(std::make_unique<QObject>()), FOnRead(std::move(OnRead)) {
    FLoading = !Folders.isEmpty();
    FShared->Context = FContext.get();
    FShared->Database = this;
    FShared->Folders = Folders.size();
    // Each folder is listed by a thread of its own, so that the user's folder on a dead share holds
    // back neither the caller nor the system's files. None is ever joined: listing a folder on a
    // dead share, like reading a file there, may not end before the program does.
    for (qsizetype F = 0; F < Folders.size(); ++F) {
      const auto List = [Shared = FShared, Folder = Folders[F], F] {
        const std::optional<std::vector<TTideFileName>> Found = TideStationFiles(Folder, Shared->Cancel);
        if (!Found) return;
        Shared->Listed(F, *Found);
        Shared->Cancel.Leave();
      };
      // No thread to be had: listed here, waiting as long as it takes.
      if (!StartCounted(FShared->Cancel, List) && FShared->Cancel.Enter()) List();
    }
    // Each file is read by a process of its own (a damaged file costs only that one), a few at a
    // time: hundreds at once would take as many times a reader's memory and stall the machine.
    const auto HandOut = [Shared = FShared] {
      TTideLoadShared::HandOut(Shared);
      Shared->Cancel.Leave();
    };
    if (!Folders.isEmpty() && !StartCounted(FShared->Cancel, HandOut) && FShared->Cancel.Enter()) HandOut();
  }

  ~TTideStationDatabase() override {
    if (!FShared) return;
    std::vector<TFileStations> Untaken;
    {
      const std::lock_guard Guard(FShared->Lock);
      FShared->Context = nullptr;
      FShared->Database = nullptr;
      Untaken.swap(FShared->Ready);
      FShared->Waiting.clear();
    }
    FShared->Changed.notify_all();
    // The readers still running are killed. The threads that hand files out or make stations end
    // at once and are waited for: the program's exit handlers may follow this close at once, and
    // free what those threads use (Qt's globals, statics). The threads that wait on the file
    // system (a listing or a reader on a dead share) are not: they may wait until the program
    // ends, and when they come back they end without touching anything of the kind.
    FShared->Cancel.CancelAndWait();
    FContext.reset();
  }

  int32_t GetCount() const override { return static_cast<int32_t>(FStations.size()); }
  ITideStation* GetItem(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FStations[size_t(Index)].Station : nullptr;
  }
  ITideStation* FindByGUID(const TGUID& Guid) const override {
    const auto It = FByGuid.find(Key(Guid));
    return It == FByGuid.end() ? nullptr : It->second.Station;
  }
  ITideStation* FindNearest(double Latitude, double Longitude, double MaxDistance, bool Current) const override {
    TTideStationImpl* Best = nullptr;
    // Compared as the haversine term, which grows with the distance; of stations at one place the
    // first in the files is taken (the stations are kept in file order), except that of streams
    // measured at several depths there the one nearest the surface is what a boat meets.
    const double Limit = std::pow(std::sin(std::min(MaxDistance / EarthRadius, std::numbers::pi) / 2), 2);
    double BestTerm = Limit;
    const double CosLat = std::cos(Latitude);
    for (const TEntry& E : FStations) {
      TTideStationImpl* S = E.Station;
      // Many current stations give no directions (in Puget Sound most): one at the same place
      // that gives them must not be hidden behind them.
      if (S->IsCurrent() != Current || (Current && !S->GivesStream())) continue;
      const double DLat = std::sin((S->GetLatitude() - Latitude) / 2);
      const double DLon = std::sin((S->GetLongitude() - Longitude) / 2);
      const double Term = DLat * DLat + CosLat * std::cos(S->GetLatitude()) * DLon * DLon;
      if (Term < BestTerm || (Best && Term == BestTerm && S->Depth() < Best->Depth())) {
        BestTerm = Term;
        Best = S;
      }
    }
    return Best;
  }
  int32_t GetLoadErrorCount() const override { return static_cast<int32_t>(FErrors.size()); }
  const KvString* GetLoadError(int32_t Index) const override {
    return Index >= 0 && Index < GetLoadErrorCount() ? &FErrors[size_t(Index)] : nullptr;
  }
  bool IsLoading() const override { return FLoading; }
  void WaitForLoad() override {
    if (!FShared) return;
    {
      std::unique_lock Guard(FShared->Lock);
      FShared->Changed.wait(Guard, [this] { return FShared->AllArrived(); });
    }
    Take();
  }

  // Takes in what the reading threads handed over; on the database's thread.
  void Take() {
    std::vector<TFileStations> Batch;
    bool Listed = false;
    qsizetype Files = 0;
    {
      const std::lock_guard Guard(FShared->Lock);
      Batch.swap(FShared->Ready);
      FShared->WakePosted = false;
      Listed = FShared->FoldersListed == FShared->Folders;
      Files = FShared->Files;
    }
    for (TFileStations& F : Batch) Merge(std::move(F));
    FTaken += qsizetype(Batch.size());
    const bool Loading = !Listed || FTaken < Files;
    if (Batch.empty() && Loading == FLoading) return;
    FLoading = Loading;
    if (FOnRead) FOnRead();
  }

 private:
  static std::string Key(const TGUID& G) {
    static_assert(sizeof(TGUID) == 16, "a GUID's fields leave no padding");
    return std::string(reinterpret_cast<const char*>(&G), sizeof(G));
  }

  // A station's place in the files: an earlier file's (by rank), then the earlier record.
  struct TOrder {
    int64_t Rank = 0;
    size_t Record = 0;
    auto operator<=>(const TOrder&) const = default;
  };
  struct TEntry {
    TOrder Order;
    TTideStationImpl* Station = nullptr;
  };

  // Takes in one file's stations, whenever it arrives: the stations stay in file order, and of
  // two copies of a station the earlier file's is kept, so that nothing depends on which file
  // was read first.
  void Merge(TFileStations F) {
    if (!F.Ok) {
      FErrors.emplace_back(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(F.File), F.Error).toStdString());
      return;
    }
    std::vector<TEntry> Added;
    std::vector<const TTideStationImpl*> Replaced;
    for (size_t I = 0; I < F.Made.size(); ++I) {
      TTideStationImpl* S = F.Made[I].get();
      // A station without constants, or a subordinate without its reference, predicts nothing.
      if (!S->Predictable()) continue;
      const TEntry Entry{{F.Rank, I}, S};
      const auto [It, New] = FByGuid.emplace(Key(S->GetGUID()), Entry);
      if (!New) {
        // A file listed earlier (the user's newer copy) wins also when it was read later. The copy
        // it replaces stays alive: whoever was handed it may still hold it.
        if (!(Entry.Order < It->second.Order)) continue;
        Replaced.push_back(It->second.Station);
        It->second = Entry;
      }
      Added.push_back(Entry);
    }
    if (!Replaced.empty()) {
      std::sort(Replaced.begin(), Replaced.end());
      std::erase_if(FStations,
                    [&](const TEntry& E) { return std::binary_search(Replaced.begin(), Replaced.end(), E.Station); });
    }
    // Added is in record order, all of one rank: one merge keeps the whole in file order.
    const auto Earlier = [](const TEntry& A, const TEntry& B) { return A.Order < B.Order; };
    const size_t Before = FStations.size();
    FStations.insert(FStations.end(), Added.begin(), Added.end());
    std::inplace_merge(FStations.begin(), FStations.begin() + std::ptrdiff_t(Before), FStations.end(), Earlier);
    // Subordinates point at references by raw pointer: a reference left out as a duplicate must
    // stay alive with them.
    for (auto& S : F.Made) FHeld.push_back(std::move(S));
  }

  std::shared_ptr<TTideLoadShared> FShared;
  std::unique_ptr<QObject> FContext;
  std::function<void()> FOnRead;
  bool FLoading = false;
  qsizetype FTaken = 0;
  // In file order.
  std::vector<TEntry> FStations;
  std::vector<std::unique_ptr<TTideStationImpl>> FHeld;
  std::unordered_map<std::string, TEntry> FByGuid;
  std::vector<KvString> FErrors;
};

void TTideLoadShared::Wake() {
  if (WakePosted || !Context) return;
  WakePosted = true;
  // Runs only while Context lives: deleting it discards the call.
  QMetaObject::invokeMethod(
      Context, [Db = Database] { Db->Take(); }, Qt::QueuedConnection);
}

}  // namespace

QStringList TideStationDefaultFolders() {
  QString System = qEnvironmentVariable("HARVEX_TIDE_FOLDER");
  if (System.isEmpty()) System = QStringLiteral("/usr/share/xtide");
  return {QDir(KvUserDataFolder()).filePath(QStringLiteral("Tides")), System};
}

int32_t TideReadersAtOnce() {
  // About one per processor: each reader holds a whole file's constants while it reads.
  return int32_t(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

ITideStationDatabase* TideStationDatabaseCreate(const QStringList& Files) { return new TTideStationDatabase(Files); }

ITideStationDatabase* TideStationDatabaseOpen(const QStringList& Folders, std::function<void()> OnRead) {
  return new TTideStationDatabase(Folders, std::move(OnRead));
}

void TideStationsSetMakeHook(void (*Hook)(int CancelledHandle)) { MakeHook.store(Hook); }

double TideMeterDepth(std::string_view Name) {
  // The deepest sea is under 11 km deep: a deeper meter is a misreading.
  constexpr double Deepest = 11000;
  const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
  // Text begins with Word (lower case), whatever the case of Text.
  const auto Begins = [&](std::string_view Text, std::string_view Word) {
    return Text.size() >= Word.size() &&
           std::equal(Word.begin(), Word.end(), Text.begin(), [&](char W, char T) { return W == Lower(T); });
  };
  const auto Digits = [](std::string_view Text, size_t At) {
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') ++At;
    return At;
  };
  const auto Spaces = [](std::string_view Text, size_t At) {
    while (At < Text.size() && Text[At] == ' ') ++At;
    return At;
  };
  struct TUnit {
    std::string_view Name;
    double Metres;
  };
  constexpr TUnit Units[] = {{"ft", 0.3048}, {"m", 1.0}};
  for (size_t Open = Name.find('('); Open != std::string_view::npos; Open = Name.find('(', Open + 1)) {
    std::string_view Rest = Name.substr(Open + 1);
    if (!Begins(Rest, "depth ")) continue;
    Rest.remove_prefix(Spaces(Rest, 5));
    // Digits, then a decimal point only with digits after it: "16", "25.1"; never a sign, an
    // exponent or a decimal comma.
    size_t End = Digits(Rest, 0);
    if (End == 0) continue;
    if (End < Rest.size() && Rest[End] == '.') {
      const size_t Fraction = Digits(Rest, End + 1);
      if (Fraction == End + 1) continue;
      End = Fraction;
    }
    double Value = 0;
    const auto [Last, Failure] = std::from_chars(Rest.data(), Rest.data() + End, Value);
    if (Failure != std::errc() || Last != Rest.data() + End) continue;
    Rest.remove_prefix(Spaces(Rest, End));
    for (const TUnit& U : Units) {
      if (!Begins(Rest, U.Name)) continue;
      const std::string_view After = Rest.substr(U.Name.size());
      if (After.empty() || After[0] != ')') continue;
      const double Depth = Value * U.Metres;
      if (Depth <= Deepest) return Depth;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}
