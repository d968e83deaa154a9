#pragma once
// Two list classes carrying most collections of the program.
// TFastList: a bare list of pointers that never owns its items (the caller frees them, or
// FreeFastListAndItems does). TDynamicList: fixed-size records in one memory block, optionally
// kept sorted, streamed as a 4-byte count followed by the records; TIntList is its list of
// 32-bit integers. Both grow by 4 items up to 8, by 16 up to 64, then by a quarter.
// Indices are not range-checked: passing a valid index is the caller's business.

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TStream;

// Growth of a full list of Capacity items.
int32_t ListGrowDelta(int32_t Capacity);

// Quicksort of the items L..R of a list: Pick(I) makes item I the pivot, ComparePivot(I) compares
// item I with the pivot (< 0, 0, > 0), Swap(I, J) exchanges two items. The order of equal items
// is not kept. Recursing into the smaller part only keeps the depth logarithmic, whatever the order.
template <class TPick, class TComparePivot, class TSwap>
void ListQuickSort(int32_t L, int32_t R, TPick& Pick, TComparePivot& ComparePivot, TSwap& Swap) {
  while (L < R) {
    int32_t I = L;
    int32_t J = R;
    Pick((L + R) >> 1);
    do {
      while (ComparePivot(I) < 0) ++I;
      while (ComparePivot(J) > 0) --J;
      if (I <= J) {
        if (I != J) Swap(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L < R - I) {
      if (L < J) ListQuickSort(L, J, Pick, ComparePivot, Swap);
      L = I;
    } else {
      if (I < R) ListQuickSort(I, R, Pick, ComparePivot, Swap);
      R = J;
    }
  }
}

template <class T>
class TFastList {
public:
  TFastList() = default;
  ~TFastList() { Clear(); }
  TFastList(const TFastList&) = delete;
  TFastList& operator=(const TFastList&) = delete;

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FList.size()); }
  T* operator[](int32_t Index) const {
    Q_ASSERT(Index >= 0 && Index < FCount);
    return FList[Index];
  }
  T*& operator[](int32_t Index) {
    Q_ASSERT(Index >= 0 && Index < FCount);
    return FList[Index];
  }
  // The items as an array of Count pointers; null while the list has no capacity.
  T** List() { return FList.empty() ? nullptr : FList.data(); }

  int32_t Add(T* Item) {
    if (FCount == Capacity()) Grow();
    FList[static_cast<size_t>(FCount)] = Item;
    return FCount++;
  }
  void Insert(int32_t Index, T* Item) {
    Q_ASSERT(Index >= 0 && Index <= FCount);
    if (FCount == Capacity()) Grow();
    std::copy_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[Index] = Item;
    ++FCount;
  }
  void Delete(int32_t Index) {
    Q_ASSERT(Index >= 0 && Index < FCount);
    --FCount;
    std::copy(FList.begin() + Index + 1, FList.begin() + FCount + 1, FList.begin() + Index);
  }
  // Searches from the last item back, so of an item listed twice the later index is found.
  int32_t IndexOf(const T* Item) const {
    for (int32_t I = FCount - 1; I >= 0; --I)
      if (FList[I] == Item) return I;
    return -1;
  }
  int32_t Remove(const T* Item) {
    const int32_t Index = IndexOf(Item);
    if (Index >= 0) Delete(Index);
    return Index;
  }
  // Frees the array, not the items.
  void Clear() {
    SetCount(0);
    SetCapacity(0);
  }
  void SetCapacity(int32_t NewCapacity) {
    if (NewCapacity == Capacity()) return;
    Q_ASSERT(NewCapacity >= 0);
    std::vector<T*> NewList(static_cast<size_t>(NewCapacity), nullptr);
    FCount = std::min(FCount, NewCapacity);
    std::copy(FList.begin(), FList.begin() + FCount, NewList.begin());
    FList = std::move(NewList);
  }
  // New slots hold nullptr.
  void SetCount(int32_t NewCount) {
    Q_ASSERT(NewCount >= 0);
    if (NewCount > Capacity()) SetCapacity(NewCount);
    for (int32_t I = FCount; I < NewCount; ++I) FList[I] = nullptr;
    FCount = NewCount;
  }
  // Compare(A, B) < 0 when A goes before B. The order of equal items is not kept.
  template <class TCompare>
  void Sort(TCompare Compare) {
    if (FCount < 2) return;
    T* Pivot = nullptr;
    auto Pick = [&](int32_t I) { Pivot = FList[static_cast<size_t>(I)]; };
    auto ComparePivot = [&](int32_t I) { return Compare(FList[static_cast<size_t>(I)], Pivot); };
    auto Swap = [&](int32_t A, int32_t B) { std::swap(FList[static_cast<size_t>(A)], FList[static_cast<size_t>(B)]); };
    ListQuickSort(0, FCount - 1, Pick, ComparePivot, Swap);
  }

private:
  void Grow() { SetCapacity(Capacity() + ListGrowDelta(Capacity())); }

  std::vector<T*> FList;  // one slot per unit of capacity
  int32_t FCount = 0;
};

// The list is made on first use and released when it empties; the holder is null exactly when
// there is no list.
template <class T>
int32_t FastListAddLazy(std::unique_ptr<TFastList<T>>& List, T* Item) {
  if (!List) List = std::make_unique<TFastList<T>>();
  return List->Add(Item);
}

// An Index beyond the end appends; returns where the item went.
template <class T>
int32_t FastListInsertLazy(std::unique_ptr<TFastList<T>>& List, int32_t Index, T* Item) {
  if (!List) List = std::make_unique<TFastList<T>>();
  if (Index > List->Count()) return List->Add(Item);
  List->Insert(Index, Item);
  return Index;
}

template <class T>
void FastListDeleteAndFreeIfEmpty(std::unique_ptr<TFastList<T>>& List, int32_t Index) {
  if (!List) return;
  List->Delete(Index);
  if (List->Count() == 0) List.reset();
}

// Deletes every item, last to first, then the list.
template <class T>
void FreeFastListAndItems(std::unique_ptr<TFastList<T>>& List) {
  if (!List) return;
  for (int32_t I = List->Count() - 1; I >= 0; --I) delete (*List)[I];
  List.reset();
}

// A list of fixed-size records seen through its operations, whatever the record type.
class IDynamicList {
public:
  virtual ~IDynamicList() = default;
  virtual int32_t Add(const void* Item) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Exchange(int32_t Index1, int32_t Index2) = 0;
  virtual void Fill(const void* Item) = 0;
  virtual bool Find(const void* Item, int32_t& Index) const = 0;
  virtual int32_t GetCapacity() const = 0;
  virtual int32_t GetCount() const = 0;
  virtual void* GetData() const = 0;
  virtual bool GetDescending() const = 0;
  virtual bool GetDuplicates() const = 0;
  virtual int32_t GetItemSize() const = 0;
  virtual bool GetSorted() const = 0;
  virtual int32_t IndexOf(const void* Item) const = 0;
  virtual void Insert(int32_t Index, const void* Item) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) const = 0;
  virtual void SetCapacity(int32_t NewCapacity) = 0;
  virtual void SetCount(int32_t NewCount) = 0;
  virtual void SetDescending(bool Value) = 0;
  virtual void SetDuplicates(bool Value) = 0;
  virtual void SetSorted(bool Value) = 0;
  virtual void Sort() = 0;
};

// Records of ItemSize bytes in one block. A plain TDynamicList cannot compare records, so
// sorting, searching and IndexOf throw on it; descendants give Compare. Throws Exception with
// the list's own texts ("TDynamicList.Add: Duplicate items are not allowed." ...).
class TDynamicList : public IDynamicList {
public:
  explicit TDynamicList(int32_t ItemSize);
  ~TDynamicList() override;
  TDynamicList(const TDynamicList&) = delete;
  TDynamicList& operator=(const TDynamicList&) = delete;

  // A sorted list puts the item where Find says (before an equal one).
  int32_t Add(const void* Item) override;
  void Clear() override;
  void Delete(int32_t Index) override;
  void Exchange(int32_t Index1, int32_t Index2) override;
  void Fill(const void* Item) override;
  // Binary search; Index is the item's place, or where it would go.
  bool Find(const void* Item, int32_t& Index) const override;
  int32_t GetCapacity() const override { return FCapacity; }
  int32_t GetCount() const override { return FCount; }
  void* GetData() const override { return FItems.get(); }
  bool GetDescending() const override { return FDescending; }
  bool GetDuplicates() const override { return FDuplicates; }
  int32_t GetItemSize() const override { return FItemSize; }
  bool GetSorted() const override { return FSorted; }
  int32_t IndexOf(const void* Item) const override;
  // Does not look at the order: an insert at the wrong place breaks a sorted list.
  void Insert(int32_t Index, const void* Item) override;
  // Replaces the items by a 4-byte count and the records; a count the stream cannot hold throws
  // EStreamError and leaves the list as it was.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // Keeps the old block when the new one cannot be had; items beyond a smaller capacity go.
  void SetCapacity(int32_t NewCapacity) override;
  // New items are zero bytes; shrinking keeps the capacity.
  void SetCount(int32_t NewCount) override;
  void SetDescending(bool Value) override;
  void SetDuplicates(bool Value) override { FDuplicates = Value; }
  void SetSorted(bool Value) override;
  void Sort() override;

  // Copies the items of Source (same ItemSize), not its flags.
  void Assign(const TDynamicList& Source);
  void* Item(int32_t Index) const {
    Q_ASSERT(Index >= 0 && Index < FCount);
    return static_cast<uint8_t*>(FItems.get()) + static_cast<size_t>(Index) * static_cast<size_t>(FItemSize);
  }
  // Called with the list at the start of its destruction.
  std::function<void(TDynamicList*)> OnDestroy;

protected:
  // < 0, 0, > 0 as Item1 goes before, with or after Item2 in this list's order.
  virtual int32_t Compare(const void* Item1, const void* Item2) const;
  virtual const char* ClassName() const { return "TDynamicList"; }

private:
  struct TFreeDeleter {
    void operator()(void* P) const { std::free(P); }
  };
  void Grow();
  void SortItems();

  std::unique_ptr<void, TFreeDeleter> FItems;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FItemSize = 0;
  bool FSorted = false;
  bool FDuplicates = false;
  bool FDescending = false;
};

// A list of 32-bit integers in ascending (or, with Descending, descending) order when sorted.
class TIntList final : public TDynamicList {
public:
  TIntList() : TDynamicList(sizeof(int32_t)) {}

  using TDynamicList::Add;
  using TDynamicList::Find;
  using TDynamicList::IndexOf;
  using TDynamicList::Insert;
  int32_t Add(int32_t Value) { return TDynamicList::Add(&Value); }
  bool Find(int32_t Value, int32_t& Index) const { return TDynamicList::Find(&Value, Index); }
  int32_t IndexOf(int32_t Value) const { return TDynamicList::IndexOf(&Value); }
  void Insert(int32_t Index, int32_t Value) { TDynamicList::Insert(Index, &Value); }
  int32_t operator[](int32_t Index) const { return *static_cast<const int32_t*>(Item(Index)); }
  // The integers as an array of GetCount() values.
  int32_t* Ints() const { return static_cast<int32_t*>(GetData()); }

protected:
  int32_t Compare(const void* Item1, const void* Item2) const override;
  const char* ClassName() const override { return "TIntList"; }
};
