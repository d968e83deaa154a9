/*
 * Keeps TDynamicList's records in one malloc'd block of FCapacity records of FItemSize bytes, of
 * which the first FCount are in use; SetCapacity grows the block with realloc by ListGrowDelta
 * steps. Insert, Fill and Exchange first copy the record into a TItemBuffer, because the source
 * may lie in the block that a move or growth changes. Sorting and searching rest on the virtual
 * Compare, which the base class refuses, so only descendants such as TIntList can sort. A list
 * flagged sorted keeps its order: Add inserts where Find points, and LoadFromStream sorts again.
 */
#include "KvDynamicLists.h"

#include "KvStreams.h"

#include <kvlib/base/KvException.h>

#include <limits>
#include <new>
#include <vector>

namespace {

// A scratch copy of one record, on the stack for the usual small records.
class TItemBuffer {
public:
  // Records up to 64 bytes stay in FSmall, and larger ones get a heap vector. A null Source leaves
  // the buffer unfilled for the caller to write, as SortItems does with its pivot.
  TItemBuffer(const void* Source, int32_t Size) {
    if (Size > static_cast<int32_t>(sizeof(FSmall))) FLarge.resize(static_cast<size_t>(Size));
    FData = FLarge.empty() ? FSmall : FLarge.data();
    if (Source) std::memcpy(FData, Source, static_cast<size_t>(Size));
  }
  void* Data() { return FData; }

private:
  alignas(std::max_align_t) uint8_t FSmall[64];
  std::vector<uint8_t> FLarge;
  uint8_t* FData = nullptr;
};

}  // namespace

// From empty a list grows to 4, 8, 12, then 28, 44, 60, 76 (steps of 16 while the capacity is at
// most 64), then 76 + 19 = 95.
int32_t ListGrowDelta(int32_t Capacity) {
  if (Capacity > 64) return Capacity / 4;
  if (Capacity > 8) return 16;
  return 4;
}

TDynamicList::TDynamicList(int32_t ItemSize) : FItemSize(ItemSize) { Q_ASSERT(ItemSize > 0); }

// OnDestroy sees the list still holding its records; the qualified Clear then frees the block.
TDynamicList::~TDynamicList() {
  if (OnDestroy) OnDestroy(this);
  TDynamicList::Clear();
}

void TDynamicList::Grow() { SetCapacity(FCapacity + ListGrowDelta(FCapacity)); }

int32_t TDynamicList::Add(const void* Item) {
  // An unsorted list appends. For a sorted one, Find replaces Index with an equal item's place or
  // the place the item belongs, and the duplicate check throws before anything changes.
  int32_t Index = FCount;
  if (FSorted && Find(Item, Index) && !FDuplicates)
    throw Exception(QStringLiteral("TDynamicList.Add: Duplicate items are not allowed."));
  Insert(Index, Item);
  return Index;
}

void TDynamicList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TDynamicList::Delete(int32_t Index) {
  Q_ASSERT(Index >= 0 && Index < FCount);
  // The tail moves down one record and the capacity stays, so the next Add reuses the slot.
  --FCount;
  if (Index < FCount)
    std::memmove(Item(Index), static_cast<uint8_t*>(Item(Index)) + FItemSize,
                 static_cast<size_t>(FCount - Index) * static_cast<size_t>(FItemSize));
}

void TDynamicList::Exchange(int32_t Index1, int32_t Index2) {
  TItemBuffer Temp(Item(Index1), FItemSize);
  std::memcpy(Item(Index1), Item(Index2), static_cast<size_t>(FItemSize));
  std::memcpy(Item(Index2), Temp.Data(), static_cast<size_t>(FItemSize));
}

void TDynamicList::Fill(const void* ItemValue) {
  if (FCount <= 0) return;
  TItemBuffer Value(ItemValue, FItemSize);  // the item may be one of our own
  std::memcpy(Item(0), Value.Data(), static_cast<size_t>(FItemSize));
  // Each pass copies the filled prefix behind itself, so source and destination never overlap: 5
  // items take passes of 1, 2 and 1 records.
  for (int32_t Filled = 1; Filled < FCount;) {
    const int32_t N = std::min(Filled, FCount - Filled);
    std::memcpy(Item(Filled), Item(0), static_cast<size_t>(N) * static_cast<size_t>(FItemSize));
    Filled += N;
  }
}

bool TDynamicList::Find(const void* ItemValue, int32_t& Index) const {
  bool Found = false;
  int32_t L = 0;
  int32_t H = FCount - 1;
  while (L <= H) {
    const int32_t I = (L + H) >> 1;
    const int32_t C = Compare(Item(I), ItemValue);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Found = true;
        L = I;
      }
    }
  }
  // Without a match L is the insertion point: searching 25 in 10, 20, 30 raises L to 2 after 20
  // and stops when 30 lowers H to 1.
  Index = L;
  return Found;
}

int32_t TDynamicList::IndexOf(const void* ItemValue) const {
  // A sorted list is searched by halving; an unsorted one from the front, so there the first equal
  // record wins. Both ways need Compare.
  if (FSorted) {
    int32_t Index = -1;
    return Find(ItemValue, Index) ? Index : -1;
  }
  for (int32_t I = 0; I < FCount; ++I)
    if (Compare(Item(I), ItemValue) == 0) return I;
  return -1;
}

void TDynamicList::Insert(int32_t Index, const void* ItemValue) {
  Q_ASSERT(Index >= 0 && Index <= FCount);
  TItemBuffer Value(ItemValue, FItemSize);  // growing may move the block the item lies in
  if (FCount == FCapacity) Grow();
  auto* Place = static_cast<uint8_t*>(FItems.get()) + static_cast<size_t>(Index) * static_cast<size_t>(FItemSize);
  if (Index < FCount)
    std::memmove(Place + FItemSize, Place, static_cast<size_t>(FCount - Index) * static_cast<size_t>(FItemSize));
  std::memcpy(Place, Value.Data(), static_cast<size_t>(FItemSize));
  ++FCount;
}

void TDynamicList::SetCapacity(int32_t NewCapacity) {
  // The bound keeps NewCapacity x FItemSize within int32_t. It is tested before the sign, so
  // negative values reach the second check.
  if (NewCapacity > std::numeric_limits<int32_t>::max() / FItemSize - 1)
    throw Exception(QStringLiteral("TDynamicList.SetCapacity: The maximum size of the list has been reached."));
  if (NewCapacity < 0)
    throw Exception(QStringLiteral("TDynamicList.SetCapacity: Invalid capacity %1.").arg(NewCapacity));
  if (NewCapacity == FCapacity) return;
  if (NewCapacity == 0) {
    FItems.reset();
  } else {
    // realloc keeps the contents up to the smaller size and leaves the old block untouched on
    // failure, so bad_alloc leaves the list as it was.
    void* Block = std::realloc(FItems.get(), static_cast<size_t>(NewCapacity) * static_cast<size_t>(FItemSize));
    if (!Block) throw std::bad_alloc();
    (void)FItems.release();
    FItems.reset(Block);
  }
  FCapacity = NewCapacity;
  FCount = std::min(FCount, NewCapacity);
}

void TDynamicList::SetCount(int32_t NewCount) {
  if (NewCount < 0) throw Exception(QStringLiteral("TDynamicList.SetCount: Invalid count %1.").arg(NewCount));
  // Growth here is exact, not by ListGrowDelta, and new records are zero bytes.
  if (NewCount > FCapacity) SetCapacity(NewCount);
  if (NewCount > FCount)
    std::memset(static_cast<uint8_t*>(FItems.get()) + static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize),
                0, static_cast<size_t>(NewCount - FCount) * static_cast<size_t>(FItemSize));
  FCount = NewCount;
}

void TDynamicList::SetDescending(bool Value) {
  if (Value == FDescending) return;
  FDescending = Value;
  // Sort() leaves a list flagged sorted alone, so the new order needs the sort itself.
  if (FSorted) SortItems();
}

void TDynamicList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  // Sort runs before the flag is set, because Sort does nothing on a list already flagged sorted.
  if (Value) Sort();
  FSorted = Value;
}

void TDynamicList::Sort() {
  if (!FSorted) SortItems();
}

void TDynamicList::SortItems() {
  if (FCount < 2) return;
  TItemBuffer Pivot(nullptr, FItemSize);  // a copy: exchanges move the item it came from
  auto Pick = [&](int32_t I) { std::memcpy(Pivot.Data(), Item(I), static_cast<size_t>(FItemSize)); };
  auto ComparePivot = [&](int32_t I) { return Compare(Item(I), Pivot.Data()); };
  auto Swap = [&](int32_t A, int32_t B) { Exchange(A, B); };
  ListQuickSort(0, FCount - 1, Pick, ComparePivot, Swap);
}

int32_t TDynamicList::Compare(const void*, const void*) const {
  throw Exception(QStringLiteral("TDynamicList.Compare: ") + QLatin1String(ClassName()) +
                  QStringLiteral(" does not support sorting."));
}

void TDynamicList::Assign(const TDynamicList& Source) {
  if (&Source == this) return;
  if (Source.FItemSize != FItemSize)
    throw Exception(QStringLiteral("TDynamicList.Assign: Item sizes differ (%1 and %2 bytes).")
                        .arg(Source.FItemSize)
                        .arg(FItemSize));
  // The count is dropped first, so the copy gets a block of exactly Source's count, and a failing
  // SetCapacity leaves this list empty.
  FCount = 0;
  SetCapacity(Source.FCount);
  if (Source.FCount > 0)
    std::memcpy(FItems.get(), Source.FItems.get(),
                static_cast<size_t>(Source.FCount) * static_cast<size_t>(FItemSize));
  FCount = Source.FCount;
}

void TDynamicList::LoadFromStream(TStream& Stream) {
  const int32_t NewCount = StreamReadLongint(Stream);
  const int64_t Left = Stream.GetSize() - Stream.GetPosition();
  // The product is formed in 64 bits, so a huge count cannot wrap. With 4-byte items, a count of 3
  // with 10 bytes left is refused before anything is allocated.
  if (NewCount < 0 || static_cast<int64_t>(NewCount) * FItemSize > Left)
    throw EStreamError(QStringLiteral("TDynamicList.LoadFromStream: %1 items of %2 bytes do not fit in the %3 bytes "
                                      "left in the stream.")
                           .arg(NewCount)
                           .arg(FItemSize)
                           .arg(Left));
  if (NewCount > std::numeric_limits<int32_t>::max() / FItemSize - 1)
    throw Exception(QStringLiteral("TDynamicList.SetCapacity: The maximum size of the list has been reached."));
  // Read into a block of its own, so that a failure leaves the list as it was.
  const size_t Bytes = static_cast<size_t>(NewCount) * static_cast<size_t>(FItemSize);
  std::unique_ptr<void, TFreeDeleter> Block(NewCount > 0 ? std::malloc(Bytes) : nullptr);
  if (NewCount > 0 && !Block) throw std::bad_alloc();
  if (NewCount > 0 && Stream.Read(Block.get(), static_cast<int64_t>(Bytes)) != static_cast<int64_t>(Bytes))
    throw EStreamError(QStringLiteral("TDynamicList.LoadFromStream: Read beyond end of stream."));
  // Only now does the move free the old block. The capacity equals the count, so the next Add
  // grows the block.
  FItems = std::move(Block);
  FCapacity = NewCount;
  FCount = NewCount;
  // Records arrive in stream order, so a sorted list is sorted again with its current Compare and
  // direction.
  if (FSorted) SortItems();
}

void TDynamicList::SaveToStream(TStream& Stream) const {
  StreamWriteLongint(Stream, FCount);
  // An empty list writes only its count.
  const int64_t Bytes = static_cast<int64_t>(FCount) * FItemSize;
  if (Bytes > 0 && Stream.Write(FItems.get(), Bytes) != Bytes)
    throw EStreamError(QStringLiteral("TDynamicList.SaveToStream: Cannot write to stream."));
}

int32_t TIntList::Compare(const void* Item1, const void* Item2) const {
  int32_t A = 0;
  int32_t B = 0;
  // memcpy reads the integers without assuming the records' alignment. Result is only -1, 0 or 1,
  // so negating it for Descending cannot overflow.
  std::memcpy(&A, Item1, sizeof A);
  std::memcpy(&B, Item2, sizeof B);
  const int32_t Result = A < B ? -1 : (A > B ? 1 : 0);
  return GetDescending() ? -Result : Result;
}
