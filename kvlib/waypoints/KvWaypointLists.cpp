/*
 * Implements the four kinds of waypoint list as one template over the item type and its list
 * interface. Each list adds itself to a process-wide registry when built and leaves it when
 * destroyed, so WpPurgeLists can reach every live list and drop the items marked deleted. The
 * vector keeps the order and the indices. A unique list also keeps a QSet of its items, which
 * refuses duplicates and answers misses without a scan.
 */
#include "KvWaypointObjects.h"

#include <QSet>

#include <algorithm>

namespace {

// What the engine needs of every live list: to drop the items that died.
class TWpListBase {
 public:
  virtual void PurgeDead() = 0;

 protected:
  // Protected and not virtual: no list is ever destroyed through this base.
  ~TWpListBase() = default;
};

// Every live list of the process; lists come and go on the UI thread only.
std::vector<TWpListBase*>& LiveLists() {
  static std::vector<TWpListBase*> Lists;
  return Lists;
}

template <class T, class I>
class TWpList final : public I, public TWpListBase {
 public:
  explicit TWpList(int32_t Flags) : FUnique((Flags & WaypointListUnique) != 0) { LiveLists().push_back(this); }
  // The cast yields the TWpListBase subobject's address, the value that was pushed by the
  // constructor; the list's own address need not equal it.
  ~TWpList() override { std::erase(LiveLists(), static_cast<TWpListBase*>(this)); }

  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  T* GetItem(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
  }
  int32_t Add(T* Item) override {
    // Null or already deleted items are refused, so a list never takes in a dead item.
    if (!Item || Item->IsDeleted()) return -1;
    if (FUnique) {
      // A duplicate leaves the set's size unchanged: with [A, B], Add(B) gives back 1, the
      // existing index, and appends nothing.
      const qsizetype Before = FSet.size();
      FSet.insert(Item);
      if (FSet.size() == Before) return IndexOf(Item);
    }
    FItems.push_back(Item);
    return GetCount() - 1;
  }
  int32_t IndexOf(const T* Item) const override {
    // In a unique list an item missing from the set cannot be in the vector, which saves the scan.
    if (FUnique && !FSet.contains(Item)) return -1;
    const auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
  }
  int32_t Remove(const T* Item) override {
    const int32_t Index = IndexOf(Item);
    if (Index >= 0) Delete(Index);
    return Index;
  }
  void Delete(int32_t Index) override {
    if (Index < 0 || Index >= GetCount()) return;
    if (FUnique) FSet.remove(FItems[static_cast<size_t>(Index)]);
    FItems.erase(FItems.begin() + Index);
  }
  // Both containers are emptied together; the set is simply empty in a list that is not unique.
  void Clear() override {
    FItems.clear();
    FSet.clear();
  }
  void Assign(const IWaypointItemList<T>* Source, IKvError*& /*Error: copying references cannot fail*/) override {
    // Without this check, Clear would empty the source before anything was copied from it.
    if (Source == this) return;
    Clear();
    if (!Source) return;
    FItems.reserve(static_cast<size_t>(Source->GetCount()));
    // Going through Add drops the source's dead items and, in a unique list, its duplicates, so
    // the count can end lower than Source's.
    for (int32_t K = 0; K < Source->GetCount(); ++K) Add(Source->GetItem(K));
  }
  void PurgeDead() override {
    const auto Dead = [](const T* Item) { return Item->IsDeleted(); };
    // The usual case, with nothing dead, returns without erasing or touching the set.
    if (std::none_of(FItems.begin(), FItems.end(), Dead)) return;
    std::erase_if(FItems, Dead);
    FSet.removeIf(Dead);
  }

 private:
  std::vector<T*> FItems;
  bool FUnique;
  // The items of a unique list, for quick look-ups; open hashing, as a list of a large import
  // holds every waypoint.
  QSet<const T*> FSet;
};

}  // namespace

// Run after items were marked dead, so that no list keeps handing them out.
void WpPurgeLists() {
  for (TWpListBase* L : LiveLists()) L->PurgeDead();
}

IWaypointList* WaypointListCreate(int32_t Flags) { return new TWpList<IWaypoint, IWaypointList>(Flags); }
IWaypointGroupList* WaypointGroupListCreate(int32_t Flags) {
  return new TWpList<IWaypointGroup, IWaypointGroupList>(Flags);
}
IWaypointTypeList* WaypointTypeListCreate(int32_t Flags) {
  return new TWpList<IWaypointType, IWaypointTypeList>(Flags);
}
IWaypointRouteList* WaypointRouteListCreate(int32_t Flags) {
  return new TWpList<IWaypointRoute, IWaypointRouteList>(Flags);
}
