#pragma once
// The tile cache shared by every chart view: decoded tiles of ZRC2TileSize x ZRC2TileSize pixels
// ($AARRGGBB, not premultiplied; outside the chart transparent 0), at level L covering
// (ZRC2TileSize << L) chart pixels per side, in the palette the chart is set to. Tiles are decoded
// on the manager's worker threads (RequestTiles, and GetTile, which waits for them); the cache
// holds at most CacheSize bytes of tiles and drops the least recently used first. A tile handed
// out stays valid until released, also when the cache drops it. Progress of RequestTiles is posted
// to the notify window as a TKvProgressEvent; the callback is called on the thread that created
// the manager, by its event loop.
// A decode that takes longer than ZRC2AnswerWait (KvZRC2Chart.h) waits on a drive or share that
// stopped answering: it is given up, its tile and every tile asked for while it waits of a chart
// on that share (of a network file system; of that chart's folder on a local disk, and of the
// whole disk once decodes wait in as many of its folders as there are workers) come back
// unanswered, and a worker takes its place. A share that stops answering thus holds at most the
// workers that were decoding there, however many of its charts are asked for and for however
// long; the charts elsewhere keep theirs. The manager's end waits for no such decode; the thread
// comes back to nothing of the manager's and ends.

#include "KvZRC2Chart.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvString.h>

#include <QEvent>

#include <cstdint>

class QObject;

constexpr int32_t ZRC2TileSize = 256;
constexpr int64_t ZRC2TileBytes = int64_t(ZRC2TileSize) * ZRC2TileSize * 4;

// Progress of a long operation: Position of Maximum steps done (Windows' WM_USER + $2301).
class TKvProgressEvent final : public QEvent {
 public:
  static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 0x2701);
  TKvProgressEvent(int32_t Maximum, int32_t Position) : QEvent(EventType), FMaximum(Maximum), FPosition(Position) {}
  int32_t Maximum() const { return FMaximum; }
  int32_t Position() const { return FPosition; }

 private:
  int32_t FMaximum = 0;
  int32_t FPosition = 0;
};

// The manager's report, on the creating thread. Request 1: a RequestTiles batch is done, Param1
// tiles decoded, Param2 tiles that could not be decoded. Flag is not 0 when decoding ran out of
// memory: the program then stops what else it can (it closes communication).
using TZRC2TileCallback = void (*)(void* Data, int32_t Request, int32_t Flag, int32_t Param1, int32_t Param2);
constexpr int32_t ZRC2TileRequestDone = 1;

class IZRC2Tile : public IKvObject {
 public:
  virtual const uint32_t* GetPixels() const = 0;  // ZRC2TileSize rows of ZRC2TileSize pixels
  // False when the tile could not be decoded: it then shows the tile texts on grey. Such a tile is
  // cached like the others (the file stays damaged), unless memory ran out.
  virtual bool IsValid() const = 0;
  // True when every pixel's alpha is 255 (none transparent or blended).
  virtual bool IsOpaque() const = 0;
  // True when the chart's file did not answer in time (see above): the failed look, kept until
  // the file answers again, when the tile is dropped and decoded anew at its next request.
  virtual bool IsUnanswered() const = 0;
};

class IZRC2TileManager : public IKvObject {
 public:
  // Window receives TKvProgressEvent; nullptr stops the reports.
  virtual void SetNotifyWindow(QObject* Window) = 0;
  // Drawn on tiles that cannot be decoded, Text1 above Text2.
  virtual void SetTileTexts(KvStrView Text1, KvStrView Text2) = 0;
  // Drawn on unanswered tiles in place of Text2 (Text2 while empty).
  virtual void SetUnansweredTileText(KvStrView Text) = 0;
  // The tile (Column, Row) of Chart at Level, from the cache or decoded now by a worker while the
  // caller waits, at most about ZRC2AnswerWait; an unanswered tile at once where the chart's
  // folder does not answer. The caller releases it with ObjectDelete. Error and nullptr for a tile
  // outside the chart or a negative level, and for one that could not be had (no memory, no
  // worker free in time).
  virtual IZRC2Tile* GetTile(const IZRC2Chart* Chart, int32_t Level, int32_t Column, int32_t Row, IKvError*& Error) = 0;
  virtual bool HasTile(const IZRC2Chart* Chart, int32_t Level, int32_t Column, int32_t Row) const = 0;
  // Decodes the tiles Left..Right-1, Top..Bottom-1 that are neither cached nor requested already,
  // on worker threads.
  virtual void RequestTiles(const IZRC2Chart* Chart, int32_t Level, int32_t Left, int32_t Top, int32_t Right,
                            int32_t Bottom) = 0;
  // Waits until every requested tile is decoded or given up (for tests).
  virtual void WaitForRequests() = 0;
  // Drops the cached tiles of Chart (when it is closed).
  virtual void ForgetChart(const IZRC2Chart* Chart) = 0;
  virtual int64_t GetCacheSize() const = 0;
  virtual int64_t GetCacheUsed() const = 0;
  virtual int32_t GetTileCount() const = 0;
  // Tiles decoded or tried since the manager was made.
  virtual int64_t GetDecodeCount() const = 0;
  // Decodes ended since the manager was made (their tiles kept, or not for want of memory): a
  // view drawn while tiles were missing would be drawn the same again until this changes.
  virtual int64_t GetArrivalCount() const = 0;
  // The worker threads alive, those given up while they wait on a file system included.
  virtual int32_t GetThreadCount() const = 0;
};

// CacheSize in bytes (the program passes $2000000, 32 MiB); at least one tile is always kept.
IZRC2TileManager* ZRC2TileManagerCreate(int64_t CacheSize, TZRC2TileCallback Callback, void* Data);
