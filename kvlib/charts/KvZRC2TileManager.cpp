#include "KvZRC2TileManager.h"

#include "KvZRC2ChartSource.h"

#include <kvlib/base/KvInternal.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int WorkerThreads = 4;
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

struct TPixels {
  // Not zeroed here: decoding writes every pixel, the transparent ones too.
  std::unique_ptr<uint32_t[]> Data = std::make_unique_for_overwrite<uint32_t[]>(size_t(ZRC2TileSize) * ZRC2TileSize);
  bool Valid = true;
  bool Opaque = false;
};
using TPixelsPtr = std::shared_ptr<const TPixels>;

class TZRC2Tile final : public IZRC2Tile {
 public:
  explicit TZRC2Tile(TPixelsPtr Pixels) : FPixels(std::move(Pixels)) {}
  const uint32_t* GetPixels() const override { return FPixels->Data.get(); }
  bool IsValid() const override { return FPixels->Valid; }
  bool IsOpaque() const override { return FPixels->Opaque; }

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
  void Put(const TKey& Key, TPixelsPtr Pixels) {
    std::lock_guard Lock(FLock);
    if (const auto It = FMap.find(Key); It != FMap.end()) {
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
    std::lock_guard Lock(FLock);
    for (auto It = FOrder.begin(); It != FOrder.end();) {
      if (It->first.Serial == Serial) {
        FMap.erase(It->first);
        It = FOrder.erase(It);
        FUsed -= ZRC2TileBytes;
      } else {
        ++It;
      }
    }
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
};

class TZRC2TileManager final : public IZRC2TileManager {
 public:
  TZRC2TileManager(int64_t CacheSize, TZRC2TileCallback Callback, void* Data)
      : FCache(std::make_shared<TTileCache>(CacheSize)), FCallback(Callback), FData(Data) {
    FPool.setMaxThreadCount(WorkerThreads);
  }
  ~TZRC2TileManager() override {
    FClosing = true;
    FPool.waitForDone();
  }

  void SetNotifyWindow(QObject* Window) override { FReceiver.FNotify = Window; }
  void SetTileTexts(KvStrView Text1, KvStrView Text2) override {
    std::lock_guard Lock(FTextLock);
    FText1 = KvToQString(Text1);
    FText2 = KvToQString(Text2);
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
    const TKey Key{ZRC2SourceSerial(*Source), Level, Column, Row, Palette};
    TPixelsPtr Pixels = FCache->Find(Key);
    if (!Pixels) {
      bool OutOfMemory = false;
      Pixels = Decode(*Source, Key, OutOfMemory);
      if (!OutOfMemory) FCache->Put(Key, Pixels);
      ++FArrivals;
    }
    return new TZRC2Tile(std::move(Pixels));
  }

  bool HasTile(const IZRC2Chart* Chart, int32_t Level, int32_t Column, int32_t Row) const override {
    int32_t Palette = ZRC2PaletteDay;
    const auto Source = ZRC2ChartSourceOf(Chart, &Palette);
    return Source && FCache->Has({ZRC2SourceSerial(*Source), Level, Column, Row, Palette});
  }

  void RequestTiles(const IZRC2Chart* Chart, int32_t Level, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom) override {
    int32_t Palette = ZRC2PaletteDay;
    const auto Source = ZRC2ChartSourceOf(Chart, &Palette);
    if (!Source) return;
    std::vector<TKey> Keys;
    {
      std::lock_guard Lock(FPendingLock);
      for (int32_t R = Top; R < Bottom; ++R)
        for (int32_t C = Left; C < Right; ++C) {
          const TKey Key{ZRC2SourceSerial(*Source), Level, C, R, Palette};
          if (InChart(*Source, Level, C, R) && !FCache->Has(Key) && FPending.insert(Key).second) Keys.push_back(Key);
        }
    }
    if (Keys.empty()) return;
    struct TBatch {
      std::mutex Lock;
      int32_t Done = 0, Failed = 0;
      bool OutOfMemory = false;
    };
    auto Batch = std::make_shared<TBatch>();
    const auto Total = static_cast<int32_t>(Keys.size());
    for (const TKey& Key : Keys) {
      FPool.start([this, Source, Key, Batch, Total] {
        if (FClosing) return;
        bool OutOfMemory = false;
        TPixelsPtr Pixels = Decode(*Source, Key, OutOfMemory);
        // A tile that cannot be read stays what it is: kept like any other, it shows its grey
        // and stops the views asking for it. Running out of memory may pass.
        if (!OutOfMemory) FCache->Put(Key, Pixels);
        {
          // Only once the tile is in the cache: a request in between would queue it again.
          std::lock_guard Lock(FPendingLock);
          FPending.erase(Key);
        }
        // Also for a tile memory ran out for: a view drawn without it asks again when drawn anew.
        ++FArrivals;
        int32_t Done = 0, Failed = 0;
        bool Finished = false, Oom = false;
        {
          std::lock_guard Lock(Batch->Lock);
          ++Batch->Done;
          if (!Pixels->Valid) ++Batch->Failed;
          Batch->OutOfMemory = Batch->OutOfMemory || OutOfMemory;
          Done = Batch->Done;
          Failed = Batch->Failed;
          Oom = Batch->OutOfMemory;
          Finished = Done == Total;
        }
        Report(Total, Done, Finished, Oom, Failed);
      });
    }
  }

  void WaitForRequests() override { FPool.waitForDone(); }
  void ForgetChart(const IZRC2Chart* Chart) override {
    if (const auto Source = ZRC2ChartSourceOf(Chart)) FCache->Forget(ZRC2SourceSerial(*Source));
  }
  int64_t GetCacheSize() const override { return FCache->Capacity(); }
  int64_t GetCacheUsed() const override { return FCache->Used(); }
  int32_t GetTileCount() const override { return FCache->Count(); }
  int64_t GetDecodeCount() const override { return FDecodes; }
  int64_t GetArrivalCount() const override { return FArrivals; }

 private:
  static bool InChart(const TZRC2ChartSource& Source, int32_t Level, int32_t Column, int32_t Row) {
    if (Level < 0 || Level > 20 || Column < 0 || Row < 0) return false;
    const int64_t Span = int64_t(ZRC2TileSize) << Level;
    return Column * Span < ZRC2SourceWidth(Source) && Row * Span < ZRC2SourceHeight(Source);
  }

  TPixelsPtr Decode(TZRC2ChartSource& Source, const TKey& Key, bool& OutOfMemory) {
    ++FDecodes;
    auto Pixels = std::make_shared<TPixels>();
    QString Error;
    if (!ZRC2DecodeTile(Source, Key.Level, Key.Column, Key.Row, Key.Palette, Pixels->Data.get(), Error, OutOfMemory)) {
      Pixels->Valid = false;
      DrawFailed(Pixels->Data.get());
    }
    const uint32_t* Data = Pixels->Data.get();
    Pixels->Opaque = std::all_of(Data, Data + ZRC2TileSize * ZRC2TileSize, [](uint32_t P) { return P >= 0xFF000000u; });
    return Pixels;
  }

  void DrawFailed(uint32_t* Data) {
    std::fill(Data, Data + ZRC2TileSize * ZRC2TileSize, FailedTileGrey);
    // Text needs the font system, which only a GUI application has.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QString Text1, Text2;
    {
      std::lock_guard Lock(FTextLock);
      Text1 = FText1;
      Text2 = FText2;
    }
    QImage Image(reinterpret_cast<uchar*>(Data), ZRC2TileSize, ZRC2TileSize, QImage::Format_ARGB32);
    QPainter Painter(&Image);
    Painter.setPen(Qt::black);
    Painter.drawText(QRect(0, 0, ZRC2TileSize, ZRC2TileSize / 2), Qt::AlignHCenter | Qt::AlignBottom, Text1);
    Painter.drawText(QRect(0, ZRC2TileSize / 2, ZRC2TileSize, ZRC2TileSize / 2), Qt::AlignHCenter | Qt::AlignTop,
                     Text2);
  }

  // From a worker: progress goes to the notify window and the end of a batch to the callback,
  // both through the receiver's thread.
  void Report(int32_t Total, int32_t Done, bool Finished, bool OutOfMemory, int32_t Failed) {
    QMetaObject::invokeMethod(
        &FReceiver,
        [this, Total, Done, Finished, OutOfMemory, Failed] {
          if (FReceiver.FNotify) QCoreApplication::postEvent(FReceiver.FNotify, new TKvProgressEvent(Total, Done));
          if (Finished && FCallback)
            FCallback(FData, ZRC2TileRequestDone, OutOfMemory ? 1 : 0, Total - Failed, Failed);
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<TTileCache> FCache;
  TZRC2TileCallback FCallback = nullptr;
  void* FData = nullptr;
  TReceiver FReceiver;
  std::mutex FTextLock;
  QString FText1;
  QString FText2;
  // Tiles queued or being decoded: a view that redraws before its tiles arrive asks for them again.
  std::mutex FPendingLock;
  std::unordered_set<TKey, TKeyHash> FPending;
  std::atomic<bool> FClosing{false};
  std::atomic<int64_t> FDecodes{0};
  std::atomic<int64_t> FArrivals{0};
  QThreadPool FPool;
};

}  // namespace

IZRC2TileManager* ZRC2TileManagerCreate(int64_t CacheSize, TZRC2TileCallback Callback, void* Data) {
  return new TZRC2TileManager(CacheSize, Callback, Data);
}
