#include "KvZRC2TileManager.h"

#include "KvZRC2ChartSource.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/base/KvVolumes.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Workers that decode; those given up on a share that stopped answering are replaced, up to this
// many threads in all. A decode given up holds back its file system or folder (TStall), so that
// no other decode waits there: each dead share holds at most the workers that were decoding there
// when it stopped, and the files that answer keep their workers.
constexpr int WorkerThreads = 4;
constexpr int MaxThreads = 32;
// How long the manager's end waits for decodes that are not given up yet: a tile takes a few
// milliseconds, so what still runs after this waits on the file system.
constexpr auto CloseWait = std::chrono::seconds(2);
constexpr uint32_t FailedTileGrey = 0xFFC0C0C0u;

struct TKey {
  uint64_t Serial = 0;
  int32_t Level = 0;
  int32_t Column = 0;
  int32_t Row = 0;
  int32_t Palette = ZRC2PaletteDay;
  bool operator==(const TKey&) const = default;
};

struct TKeyHash {
  size_t operator()(const TKey& K) const {
    uint64_t H = K.Serial * 0x9E3779B97F4A7C15ull;
    H ^= (uint64_t(uint32_t(K.Level)) << 48) ^ (uint64_t(uint32_t(K.Palette)) << 56) ^
         (uint64_t(uint32_t(K.Column)) << 24) ^ uint64_t(uint32_t(K.Row));
    return static_cast<size_t>(H * 0xBF58476D1CE4E5B9ull);
  }
};

using TPixelData = std::shared_ptr<uint32_t[]>;

// What a decode given up holds back until it comes back: the file system of Device (a network
// share, which stops answering for all its folders at once), or, where Device is 0, the folder
// Folder (a slow folder of a local disk says nothing of its others).
struct TStall {
  uint64_t Device = 0;
  QString Folder;
  bool operator<(const TStall& Other) const {
    return std::tie(Device, Folder) < std::tie(Other.Device, Other.Folder);
  }
};

struct TPixels {
  // Not zeroed here: decoding writes every pixel, the transparent ones too.
  TPixelData Data = std::make_shared_for_overwrite<uint32_t[]>(size_t(ZRC2TileSize) * ZRC2TileSize);
  bool Valid = true;
  bool Opaque = false;
  // Given up: where its chart's file lies, to be decoded anew once that answers again.
  bool Unanswered = false;
  QString Folder;
  uint64_t Device = 0;
};
using TPixelsPtr = std::shared_ptr<const TPixels>;

class TZRC2Tile final : public IZRC2Tile {
 public:
  explicit TZRC2Tile(TPixelsPtr Pixels) : FPixels(std::move(Pixels)) {}
  const uint32_t* GetPixels() const override { return FPixels->Data.get(); }
  bool IsValid() const override { return FPixels->Valid; }
  bool IsOpaque() const override { return FPixels->Opaque; }
  bool IsUnanswered() const override { return FPixels->Unanswered; }

 private:
  TPixelsPtr FPixels;
};

// The cache: a map into a recency list, most recent first. Guarded by its own lock because the
// workers fill it while the UI thread reads.
class TTileCache {
 public:
  explicit TTileCache(int64_t Capacity) : FCapacity(std::max<int64_t>(Capacity, ZRC2TileBytes)) {}

  TPixelsPtr Find(const TKey& Key) {
    std::lock_guard Lock(FLock);
    const auto It = FMap.find(Key);
    if (It == FMap.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, It->second);
    return It->second->second;
  }
  bool Has(const TKey& Key) const {
    std::lock_guard Lock(FLock);
    return FMap.count(Key) != 0;
  }
  // A tile decoded after all takes the place of the unanswered one.
  void Put(const TKey& Key, TPixelsPtr Pixels) {
    std::lock_guard Lock(FLock);
    if (const auto It = FMap.find(Key); It != FMap.end()) {
      if (It->second->second->Unanswered && !Pixels->Unanswered) It->second->second = std::move(Pixels);
      FOrder.splice(FOrder.begin(), FOrder, It->second);
      return;
    }
    while (FUsed + ZRC2TileBytes > FCapacity && !FOrder.empty()) {
      FMap.erase(FOrder.back().first);
      FOrder.pop_back();
      FUsed -= ZRC2TileBytes;
    }
    FOrder.emplace_front(Key, std::move(Pixels));
    FMap[Key] = FOrder.begin();
    FUsed += ZRC2TileBytes;
  }
  void Forget(uint64_t Serial) {
    ForgetIf([Serial](const TEntry& E) { return E.first.Serial == Serial; });
  }
  // Unanswered tiles of files that answer again (Answers) are decoded anew when next asked for.
  template <class F>
  void ForgetUnanswered(F Answers) {
    ForgetIf([&Answers](const TEntry& E) { return E.second->Unanswered && Answers(*E.second); });
  }
  int64_t Capacity() const { return FCapacity; }
  int64_t Used() const {
    std::lock_guard Lock(FLock);
    return FUsed;
  }
  int32_t Count() const {
    std::lock_guard Lock(FLock);
    return static_cast<int32_t>(FMap.size());
  }

 private:
  using TEntry = std::pair<TKey, TPixelsPtr>;
  template <class F>
  void ForgetIf(F Drop) {
    std::lock_guard Lock(FLock);
    for (auto It = FOrder.begin(); It != FOrder.end();) {
      if (Drop(*It)) {
        FMap.erase(It->first);
        It = FOrder.erase(It);
        FUsed -= ZRC2TileBytes;
      } else {
        ++It;
      }
    }
  }

  mutable std::mutex FLock;
  int64_t FCapacity = 0;
  int64_t FUsed = 0;
  std::list<TEntry> FOrder;
  std::unordered_map<TKey, std::list<TEntry>::iterator, TKeyHash> FMap;
};

// Lives on the creating thread: queued calls from the workers reach the program there.
class TReceiver final : public QObject {
 public:
  QPointer<QObject> FNotify;
  TZRC2TileCallback FCallback = nullptr;
  void* FData = nullptr;
};

// The tiles of one RequestTiles call, for its progress.
struct TBatch {
  int32_t Total = 0;
  int32_t Done = 0;
  int32_t Failed = 0;
  bool OutOfMemory = false;
};

struct TJob {
  std::shared_ptr<TZRC2ChartSource> Source;
  TKey Key;
  std::shared_ptr<TBatch> Batch;  // nullptr for a GetTile
};

// A decode under way.
struct TRunning {
  TJob Job;
  TClock::time_point Since;
  bool GivenUp = false;
  TStall Stall;  // what it holds back once given up
};

// What the workers share with the manager. A worker that waits on a share that stopped answering
// may come back long after the manager is gone: it comes back to this, and ends.
struct TShared {
  explicit TShared(int64_t CacheSize) : Cache(CacheSize) {}

  std::mutex Lock;
  std::condition_variable Work;     // a job queued, or the end
  std::condition_variable Watch;    // a decode started, or the end
  std::condition_variable Arrived;  // a tile came or was given up, a worker ended
  TTileCache Cache;
  // The rest under Lock.
  std::deque<TJob> Queue;
  // Tiles queued or being decoded (and not given up): a view that redraws before its tiles
  // arrive asks for them again.
  std::unordered_set<TKey, TKeyHash> Pending;
  std::map<uint64_t, TRunning> Running;  // by worker
  // What given-up decodes hold back while they still wait, how many of them.
  std::map<TStall, int> Stalled;
  int Threads = 0;  // workers alive
  int Stuck = 0;    // of them given up
  uint64_t NextWorker = 1;
  bool Closing = false;
  // The manager's receiver, while the manager lives.
  TReceiver* Receiver = nullptr;
  QString Text1;
  QString Text2;
  QString TextUnanswered;
  TPixelData UnansweredLook;  // drawn with the texts on first use
  std::atomic<int64_t> Decodes{0};
  std::atomic<int64_t> Arrivals{0};
};

bool InChart(const TZRC2ChartSource& Source, int32_t Level, int32_t Column, int32_t Row) {
  if (Level < 0 || Level > 20 || Column < 0 || Row < 0) return false;
  const int64_t Span = int64_t(ZRC2TileSize) << Level;
  return Column * Span < ZRC2SourceWidth(Source) && Row * Span < ZRC2SourceHeight(Source);
}

// Whether a decode of a file in Folder on Device would wait behind one given up; under Lock.
bool Held(const TShared& S, const QString& Folder, uint64_t Device) {
  if (S.Stalled.empty()) return false;
  return (Device != 0 && S.Stalled.count({Device, {}})) || S.Stalled.count({0, Folder});
}

bool Held(const TShared& S, const TZRC2ChartSource& Source) {
  return Held(S, ZRC2SourceFolder(Source), ZRC2SourceDevice(Source));
}

// What a decode of Source given up now holds back; under Lock. The whole file system where it is
// a network share, and, once as many decodes as there are workers wait in folders held back one
// by one, whatever it is: a local disk that leaves decodes waiting in folder after folder does not
// answer either.
TStall StallOf(const TShared& S, const TZRC2ChartSource& Source) {
  const uint64_t Device = ZRC2SourceDevice(Source);
  int InFolders = 0;
  for (const auto& [Stall, Count] : S.Stalled)
    if (Stall.Device == 0) InFolders += Count;
  if (Device != 0 && (InFolders >= WorkerThreads || ZRC2MountTable().IsNetworkDevice(Device))) return {Device, {}};
  return {0, ZRC2SourceFolder(Source)};
}

void DrawFailed(uint32_t* Data, const QString& Text1, const QString& Text2) {
  std::fill(Data, Data + ZRC2TileSize * ZRC2TileSize, FailedTileGrey);
  // Text needs the font system, which only a GUI application has.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QImage Image(reinterpret_cast<uchar*>(Data), ZRC2TileSize, ZRC2TileSize, QImage::Format_ARGB32);
  QPainter Painter(&Image);
  Painter.setPen(Qt::black);
  Painter.drawText(QRect(0, 0, ZRC2TileSize, ZRC2TileSize / 2), Qt::AlignHCenter | Qt::AlignBottom, Text1);
  Painter.drawText(QRect(0, ZRC2TileSize / 2, ZRC2TileSize, ZRC2TileSize / 2), Qt::AlignHCenter | Qt::AlignTop, Text2);
}

// Reports one tile of Batch done; under Lock. Progress goes to the notify window and the end of a
// batch to the callback, both through the receiver's thread; nothing once the manager ends.
void Report(TShared& S, TBatch& Batch, bool Failed, bool OutOfMemory) {
  ++Batch.Done;
  if (Failed) ++Batch.Failed;
  Batch.OutOfMemory = Batch.OutOfMemory || OutOfMemory;
  if (S.Closing || !S.Receiver) return;
  TReceiver* R = S.Receiver;
  const int32_t Total = Batch.Total, Done = Batch.Done, Failures = Batch.Failed;
  const bool Finished = Done == Total, Oom = Batch.OutOfMemory;
  QMetaObject::invokeMethod(
      R,
      [R, Total, Done, Finished, Oom, Failures] {
        if (R->FNotify) QCoreApplication::postEvent(R->FNotify, new TKvProgressEvent(Total, Done));
        if (Finished && R->FCallback) R->FCallback(R->FData, ZRC2TileRequestDone, Oom ? 1 : 0, Total - Failures, Failures);
      },
      Qt::QueuedConnection);
}

// The unanswered tile of a chart; under Lock.
TPixelsPtr UnansweredTile(TShared& S, const TZRC2ChartSource& Source) {
  if (!S.UnansweredLook) {
    S.UnansweredLook = std::make_shared_for_overwrite<uint32_t[]>(size_t(ZRC2TileSize) * ZRC2TileSize);
    DrawFailed(S.UnansweredLook.get(), S.Text1, S.TextUnanswered.isEmpty() ? S.Text2 : S.TextUnanswered);
  }
  auto Pixels = std::make_shared<TPixels>();
  Pixels->Data = S.UnansweredLook;
  Pixels->Valid = false;
  Pixels->Opaque = true;
  Pixels->Unanswered = true;
  Pixels->Folder = ZRC2SourceFolder(Source);
  Pixels->Device = ZRC2SourceDevice(Source);
  return Pixels;
}

// Job's tile is given up; under Lock.
void GiveUp(TShared& S, const TJob& Job) {
  S.Cache.Put(Job.Key, UnansweredTile(S, *Job.Source));
  S.Pending.erase(Job.Key);
  ++S.Arrivals;
  if (Job.Batch) Report(S, *Job.Batch, true, false);
  S.Arrived.notify_all();
}

TPixelsPtr Decode(TShared& S, TZRC2ChartSource& Source, const TKey& Key, bool& OutOfMemory) {
  ++S.Decodes;
  auto Pixels = std::make_shared<TPixels>();
  QString Error;
  if (!ZRC2DecodeTile(Source, Key.Level, Key.Column, Key.Row, Key.Palette, Pixels->Data.get(), Error, OutOfMemory)) {
    Pixels->Valid = false;
    QString Text1, Text2;
    {
      const std::lock_guard Guard(S.Lock);
      // Back after the end: nothing more is drawn (the font system may be gone).
      if (S.Closing) return Pixels;
      Text1 = S.Text1;
      Text2 = S.Text2;
    }
    DrawFailed(Pixels->Data.get(), Text1, Text2);
  }
  const uint32_t* Data = Pixels->Data.get();
  Pixels->Opaque = std::all_of(Data, Data + ZRC2TileSize * ZRC2TileSize, [](uint32_t P) { return P >= 0xFF000000u; });
  return Pixels;
}

bool Work(const std::shared_ptr<TShared>& Shared, uint64_t Me);

// Keeps WorkerThreads workers that are not given up, as far as MaxThreads allows; under Lock.
void Staff(const std::shared_ptr<TShared>& Shared) {
  TShared& S = *Shared;
  while (!S.Closing && S.Threads - S.Stuck < WorkerThreads && S.Threads < MaxThreads) {
    const uint64_t Me = S.NextWorker++;
    try {
      // Never joined: one may wait on a share until the program ends.
      std::thread([Held = Shared, Me]() mutable {
        const bool LeftWaiting = Work(Held, Me);
        // Counted back only once nothing of the manager or its charts is held: a process may run
        // its exit handlers as soon as no thread is left waiting.
        Held.reset();
        if (LeftWaiting) ZRC2CountLeftWaiting(-1);
      }).detach();
    } catch (const std::system_error&) {
      return;
    }
    ++S.Threads;
  }
}

// True when it ends counted among the threads left waiting (ZRC2ThreadsLeftWaiting).
bool Work(const std::shared_ptr<TShared>& Shared, uint64_t Me) {
  TShared& S = *Shared;
  std::unique_lock Guard(S.Lock);
  bool LeftWaiting = false;
  for (;;) {
    S.Work.wait(Guard, [&] { return S.Closing || !S.Queue.empty(); });
    if (S.Closing) break;
    TJob Job = std::move(S.Queue.front());
    S.Queue.pop_front();
    if (Held(S, *Job.Source)) {
      GiveUp(S, Job);
      continue;
    }
    S.Running[Me] = {Job, TClock::now(), false};
    S.Watch.notify_all();
    Guard.unlock();
    bool OutOfMemory = false;
    TPixelsPtr Pixels = Decode(S, *Job.Source, Job.Key, OutOfMemory);
    Guard.lock();
    const bool GivenUp = S.Running[Me].GivenUp;
    const TStall Stall = S.Running[Me].Stall;
    S.Running.erase(Me);
    // Back after the end: nothing of the manager is touched.
    if (S.Closing) {
      LeftWaiting = GivenUp;
      break;
    }
    if (GivenUp) ZRC2CountLeftWaiting(-1);
    if (GivenUp) {
      --S.Stuck;
      if (--S.Stalled[Stall] <= 0) {
        S.Stalled.erase(Stall);
        S.Cache.ForgetUnanswered([&S](const TPixels& P) { return !Held(S, P.Folder, P.Device); });
      }
    }
    // A tile that cannot be read stays what it is: kept like any other, it shows its grey and
    // stops the views asking for it. Running out of memory may pass.
    if (!OutOfMemory) S.Cache.Put(Job.Key, Pixels);
    if (!GivenUp) {
      S.Pending.erase(Job.Key);
      // Also for a tile memory ran out for: a view drawn without it asks again when drawn anew.
      if (Job.Batch) Report(S, *Job.Batch, !Pixels->Valid, OutOfMemory);
    }
    ++S.Arrivals;
    S.Arrived.notify_all();
    // One given up came back: there are workers enough without it.
    if (S.Threads - S.Stuck > WorkerThreads) break;
  }
  --S.Threads;
  S.Arrived.notify_all();
  return LeftWaiting;
}

// Gives up decodes that take longer than the answer wait and staffs their places, until the end.
void Supervise(const std::shared_ptr<TShared>& Shared) {
  TShared& S = *Shared;
  std::unique_lock Guard(S.Lock);
  while (!S.Closing) {
    const bool Watching = std::any_of(S.Running.begin(), S.Running.end(), [](const auto& R) { return !R.second.GivenUp; });
    const auto Tick = std::chrono::milliseconds(std::clamp(ZRC2AnswerWait() / 4, 10, 250));
    if (Watching)
      S.Watch.wait_for(Guard, Tick);
    else
      S.Watch.wait(Guard);
    if (S.Closing) break;
    const TClock::time_point Now = TClock::now();
    const auto Wait = std::chrono::milliseconds(ZRC2AnswerWait());
    for (auto& [Worker, R] : S.Running) {
      if (R.GivenUp || Now - R.Since <= Wait) continue;
      R.GivenUp = true;
      R.Stall = StallOf(S, *R.Job.Source);
      ++S.Stuck;
      ZRC2CountLeftWaiting(1);
      ++S.Stalled[R.Stall];
      GiveUp(S, R.Job);
    }
    if (!S.Queue.empty()) Staff(Shared);
  }
}

class TZRC2TileManager final : public IZRC2TileManager {
 public:
  TZRC2TileManager(int64_t CacheSize, TZRC2TileCallback Callback, void* Data)
      : FShared(std::make_shared<TShared>(CacheSize)) {
    FReceiver.FCallback = Callback;
    FReceiver.FData = Data;
    FShared->Receiver = &FReceiver;
    FSupervisor = std::thread([Shared = FShared] { Supervise(Shared); });
  }
  ~TZRC2TileManager() override {
    TShared& S = *FShared;
    {
      const std::lock_guard Guard(S.Lock);
      S.Closing = true;
      S.Receiver = nullptr;
      S.Queue.clear();
    }
    S.Work.notify_all();
    S.Watch.notify_all();
    FSupervisor.join();
    // The workers at a decode end soon, touching nothing more; one that waits on the file system
    // is not waited for.
    std::unique_lock Guard(S.Lock);
    S.Arrived.wait_for(Guard, CloseWait, [&] { return S.Threads == S.Stuck; });
    for (auto& [Worker, R] : S.Running)
      if (!R.GivenUp) {
        R.GivenUp = true;
        ZRC2CountLeftWaiting(1);
      }
  }

  void SetNotifyWindow(QObject* Window) override { FReceiver.FNotify = Window; }
  void SetTileTexts(KvStrView Text1, KvStrView Text2) override {
    const std::lock_guard Guard(FShared->Lock);
    FShared->Text1 = KvToQString(Text1);
    FShared->Text2 = KvToQString(Text2);
    FShared->UnansweredLook.reset();
  }
  void SetUnansweredTileText(KvStrView Text) override {
    const std::lock_guard Guard(FShared->Lock);
    FShared->TextUnanswered = KvToQString(Text);
    FShared->UnansweredLook.reset();
  }

  IZRC2Tile* GetTile(const IZRC2Chart* Chart, int32_t Level, int32_t Column, int32_t Row, IKvError*& Error) override {
    Error = nullptr;
    int32_t Palette = ZRC2PaletteDay;
    const auto Source = ZRC2ChartSourceOf(Chart, &Palette);
    if (!Source) {
      KvSetError(Error, QStringLiteral("GetTile: not an opened chart"));
      return nullptr;
    }
    if (!InChart(*Source, Level, Column, Row)) {
      KvSetError(Error, QStringLiteral("GetTile: tile (%1, %2) at level %3 lies outside the chart")
                            .arg(Column)
                            .arg(Row)
                            .arg(Level));
      return nullptr;
    }
    TShared& S = *FShared;
    const TKey Key{ZRC2SourceSerial(*Source), Level, Column, Row, Palette};
    if (TPixelsPtr Pixels = S.Cache.Find(Key)) return new TZRC2Tile(std::move(Pixels));
    const QString& Folder = ZRC2SourceFolder(*Source);
    std::unique_lock Guard(S.Lock);
    if (!Held(S, *Source)) {
      if (S.Pending.insert(Key).second) {
        S.Queue.push_front({Source, Key, nullptr});
      } else {
        // Asked for already: taken before the others.
        const auto It = std::find_if(S.Queue.begin(), S.Queue.end(), [&](const TJob& J) { return J.Key == Key; });
        if (It != S.Queue.end()) {
          TJob Job = std::move(*It);
          S.Queue.erase(It);
          S.Queue.push_front(std::move(Job));
        }
      }
      Staff(FShared);
      S.Work.notify_all();
      // The supervisor gives a decode that does not answer up after the answer wait; this waits
      // a little longer, so that its verdict comes first.
      const auto Limit = std::chrono::milliseconds(ZRC2AnswerWait()) + std::chrono::seconds(1);
      S.Arrived.wait_for(Guard, Limit, [&] { return !S.Pending.count(Key) || Held(S, *Source); });
    }
    if (TPixelsPtr Pixels = S.Cache.Find(Key)) return new TZRC2Tile(std::move(Pixels));
    if (Held(S, *Source)) {
      TPixelsPtr Pixels = UnansweredTile(S, *Source);
      S.Cache.Put(Key, Pixels);
      ++S.Arrivals;
      return new TZRC2Tile(std::move(Pixels));
    }
    // Done without a tile in the cache: memory ran out.
    KvSetError(Error, QStringLiteral("GetTile: tile (%1, %2) at level %3 of a chart in %4 could not be decoded %5")
                          .arg(Column)
                          .arg(Row)
                          .arg(Level)
                          .arg(Folder, S.Pending.count(Key) ? QStringLiteral("in time") : QStringLiteral("for want of memory")));
    return nullptr;
  }

  bool HasTile(const IZRC2Chart* Chart, int32_t Level, int32_t Column, int32_t Row) const override {
    int32_t Palette = ZRC2PaletteDay;
    const auto Source = ZRC2ChartSourceOf(Chart, &Palette);
    return Source && FShared->Cache.Has({ZRC2SourceSerial(*Source), Level, Column, Row, Palette});
  }

  void RequestTiles(const IZRC2Chart* Chart, int32_t Level, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom) override {
    int32_t Palette = ZRC2PaletteDay;
    const auto Source = ZRC2ChartSourceOf(Chart, &Palette);
    if (!Source) return;
    TShared& S = *FShared;
    const std::lock_guard Guard(S.Lock);
    auto Batch = std::make_shared<TBatch>();
    for (int32_t R = Top; R < Bottom; ++R)
      for (int32_t C = Left; C < Right; ++C) {
        const TKey Key{ZRC2SourceSerial(*Source), Level, C, R, Palette};
        if (InChart(*Source, Level, C, R) && !S.Cache.Has(Key) && S.Pending.insert(Key).second) {
          S.Queue.push_back({Source, Key, Batch});
          ++Batch->Total;
        }
      }
    if (Batch->Total == 0) return;
    Staff(FShared);
    S.Work.notify_all();
  }

  void WaitForRequests() override {
    TShared& S = *FShared;
    std::unique_lock Guard(S.Lock);
    S.Arrived.wait(Guard, [&] { return S.Pending.empty(); });
  }
  void ForgetChart(const IZRC2Chart* Chart) override {
    if (const auto Source = ZRC2ChartSourceOf(Chart)) FShared->Cache.Forget(ZRC2SourceSerial(*Source));
  }
  int64_t GetCacheSize() const override { return FShared->Cache.Capacity(); }
  int64_t GetCacheUsed() const override { return FShared->Cache.Used(); }
  int32_t GetTileCount() const override { return FShared->Cache.Count(); }
  int64_t GetDecodeCount() const override { return FShared->Decodes; }
  int64_t GetArrivalCount() const override { return FShared->Arrivals; }
  int32_t GetThreadCount() const override {
    const std::lock_guard Guard(FShared->Lock);
    return FShared->Threads;
  }

 private:
  std::shared_ptr<TShared> FShared;
  TReceiver FReceiver;
  std::thread FSupervisor;
};

}  // namespace

IZRC2TileManager* ZRC2TileManagerCreate(int64_t CacheSize, TZRC2TileCallback Callback, void* Data) {
  return new TZRC2TileManager(CacheSize, Callback, Data);
}
