/*
 * Tests two list kinds: TFastList, a list of pointers with its growth, search, insertion, sorting
 * and the helpers that create and free a list on demand, and TDynamicList with TIntList, which
 * store fixed-size records and add sorting, duplicate control, assignment and stream saving and
 * loading. ErrorOf runs a lambda and returns the message of the exception it raises, so the error
 * tests compare exact texts. Each error case also checks that the list keeps the items it had
 * before the failing call.
 */
#include <core/KvDynamicLists.h>
#include <core/KvStreams.h>

#include <kvlib/base/KvException.h>

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Copies the list's integers into a vector so whole contents can be compared at once.
std::vector<int32_t> Items(const TIntList& List) {
  return std::vector<int32_t>(List.Ints(), List.Ints() + List.GetCount());
}

// Counts its own destruction through the referenced counter, so a test can see how many items were
// deleted.
struct TCounted {
  explicit TCounted(int& Deleted) : FDeleted(Deleted) {}
  ~TCounted() { ++FDeleted; }
  int& FDeleted;
};

}  // namespace

TEST(TFastList, GrowsByFourThenSixteenThenAQuarter) {
  TFastList<int> List;
  int Dummy = 0;
  std::vector<int32_t> Capacities;
  for (int I = 0; I < 118; ++I) {
    List.Add(&Dummy);
    if (Capacities.empty() || Capacities.back() != List.Capacity()) Capacities.push_back(List.Capacity());
  }
  // Capacity grows by 4 up to 12, then by 16 up to 76, then by a quarter: 76 + 19 = 95 and 95 + 23
  // = 118.
  EXPECT_EQ(Capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(TFastList, IndexOfFindsTheLaterOfTwinsAndRemoveTakesIt) {
  int A = 1;
  int B = 2;
  TFastList<int> List;
  List.Add(&A);
  List.Add(&B);
  List.Add(&A);
  // IndexOf searches from the end, so of the twins at 0 and 2 it finds 2, and Remove takes that
  // one and returns its index.
  EXPECT_EQ(List.IndexOf(&A), 2);
  EXPECT_EQ(List.Remove(&A), 2);
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List[0], &A);
  EXPECT_EQ(List[1], &B);
  int C = 3;
  EXPECT_EQ(List.IndexOf(&C), -1);
  EXPECT_EQ(List.Remove(&C), -1);
}

TEST(TFastList, InsertDeleteAndSetCount) {
  int V[4] = {0, 1, 2, 3};
  TFastList<int> List;
  List.Add(&V[0]);
  List.Add(&V[2]);
  List.Insert(1, &V[1]);
  // Index 3 equals the count, so this insert appends.
  List.Insert(3, &V[3]);
  ASSERT_EQ(List.Count(), 4);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(List[I], &V[I]);
  List.Delete(0);
  EXPECT_EQ(List[0], &V[1]);
  // Growing the count fills the new places with null pointers.
  List.SetCount(6);
  EXPECT_EQ(List[4], nullptr);
  EXPECT_EQ(List[5], nullptr);
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  // Clear gives up the storage as well as the items.
  EXPECT_EQ(List.Capacity(), 0);
  EXPECT_EQ(List.List(), nullptr);
}

TEST(TFastList, SortOrdersByTheCallersCompare) {
  std::vector<int> Values = {5, 3, 9, 1, 5, 7, 2, 8, 0, 6, 4, 5};
  TFastList<int> List;
  for (int& V : Values) List.Add(&V);
  // The compare returns negative, zero or positive, as the difference of the two values does.
  List.Sort([](const int* A, const int* B) { return *A - *B; });
  for (int I = 1; I < List.Count(); ++I) EXPECT_LE(*List[I - 1], *List[I]);
  // A long run of equal and reversed items must sort without deep recursion.
  std::vector<int> Many(200000);
  // Values run from 66666 down to 0, each repeated three times.
  for (size_t I = 0; I < Many.size(); ++I) Many[I] = static_cast<int>(Many.size() - I) / 3;
  TFastList<int> Big;
  for (int& V : Many) Big.Add(&V);
  Big.Sort([](const int* A, const int* B) { return *A - *B; });
  for (int I = 1; I < Big.Count(); ++I) ASSERT_LE(*Big[I - 1], *Big[I]);
}

TEST(TFastList, LazyHelpersCreateAndReleaseTheList) {
  std::unique_ptr<TFastList<int>> List;
  int A = 1;
  int B = 2;
  // The first insert creates the list, and an index past the end appends.
  EXPECT_EQ(FastListInsertLazy(List, 10, &A), 0);
  ASSERT_TRUE(List);
  EXPECT_EQ(FastListAddLazy(List, &B), 1);
  EXPECT_EQ(FastListAddLazy(List, &B), 2);
  EXPECT_EQ(FastListInsertLazy(List, 10, &A), 3);  // beyond the end: appended
  EXPECT_EQ(FastListInsertLazy(List, 1, &A), 1);
  EXPECT_EQ(List->Count(), 5);
  for (int I = 0; I < 4; ++I) FastListDeleteAndFreeIfEmpty(List, 0);
  ASSERT_TRUE(List);
  // Deleting the last item frees the list, and the pointer becomes empty.
  FastListDeleteAndFreeIfEmpty(List, 0);
  EXPECT_FALSE(List);
  FastListDeleteAndFreeIfEmpty(List, 0);  // nothing to do
}

TEST(TFastList, FreeFastListAndItemsDeletesEveryItem) {
  int Deleted = 0;
  std::unique_ptr<TFastList<TCounted>> List;
  for (int I = 0; I < 3; ++I) FastListAddLazy(List, new TCounted(Deleted));
  // Deletes every item as well as the list itself; a second call on the empty pointer does
  // nothing.
  FreeFastListAndItems(List);
  EXPECT_EQ(Deleted, 3);
  EXPECT_FALSE(List);
  FreeFastListAndItems(List);
}

TEST(TIntList, SortedAddRefusesDuplicatesAndLeavesTheListAlone) {
  TIntList List;
  List.SetSorted(true);
  for (const int32_t V : {3, 1, 2}) List.Add(V);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{1, 2, 3}));
  // Without duplicates allowed, adding an equal item throws and the list stays as it was.
  EXPECT_EQ(ErrorOf([&] { List.Add(2); }), QStringLiteral("TDynamicList.Add: Duplicate items are not allowed."));
  EXPECT_EQ(Items(List), (std::vector<int32_t>{1, 2, 3}));
  List.SetDuplicates(true);
  EXPECT_EQ(List.Add(2), 1);  // before the equal item Find met
  EXPECT_EQ(Items(List), (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST(TIntList, SwitchingASortedListToDescendingResorts) {
  TIntList List;
  for (const int32_t V : {3, 1, 2}) List.Add(V);
  List.SetSorted(true);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{1, 2, 3}));
  // Turning a sorted list descending sorts it again at once.
  List.SetDescending(true);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{3, 2, 1}));
  // Searching and adding follow the new order.
  EXPECT_EQ(List.Add(0), 3);
  EXPECT_EQ(List.Add(5), 0);
  EXPECT_EQ(List.IndexOf(2), 2);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{5, 3, 2, 1, 0}));
  // An unsorted list only takes the flag.
  TIntList Plain;
  for (const int32_t V : {3, 1, 2}) Plain.Add(V);
  Plain.SetDescending(true);
  EXPECT_EQ(Items(Plain), (std::vector<int32_t>{3, 1, 2}));
}

TEST(TIntList, FindGivesTheInsertionPoint) {
  TIntList List;
  List.SetSorted(true);
  for (const int32_t V : {10, 20, 30}) List.Add(V);
  const struct {
    int32_t Value;
    bool Found;
    int32_t Index;
  } Cases[] = {{5, false, 0}, {10, true, 0}, {25, false, 2}, {30, true, 2}, {99, false, 3}};
  for (const auto& C : Cases) {
    int32_t Index = -1;
    EXPECT_EQ(List.Find(C.Value, Index), C.Found) << C.Value;
    EXPECT_EQ(Index, C.Index) << C.Value;
  }
  EXPECT_EQ(List.IndexOf(25), -1);
}

TEST(TIntList, FillSetCountExchangeDelete) {
  TIntList List;
  List.SetCount(5);
  // Growing the count fills the new records with zeros.
  EXPECT_EQ(Items(List), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  const int32_t Seven = 7;
  // Fill copies the record it points to into every item.
  List.Fill(&Seven);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{7, 7, 7, 7, 7}));
  List.Insert(0, 1);
  List.Exchange(0, 5);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{7, 7, 7, 7, 7, 1}));
  List.Delete(0);
  List.SetCount(2);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{7, 7}));
  // Shrinking the count keeps the capacity at least as large as the six items held before.
  EXPECT_GE(List.GetCapacity(), 6);
  // An item of the list itself may be added, even when the list must grow for it.
  TIntList Self;
  for (int32_t I = 0; I < 4; ++I) Self.Add(I + 40);
  // The list is exactly full here, so this Add has to grow the storage.
  ASSERT_EQ(Self.GetCount(), Self.GetCapacity());
  Self.Add(Self.Item(0));
  EXPECT_EQ(Items(Self), (std::vector<int32_t>{40, 41, 42, 43, 40}));
}

TEST(TIntList, CapacityBeyondTheMaximumIsRefusedAndKeepsTheItems) {
  TIntList List;
  List.Add(1);
  List.Add(2);
  const int32_t Capacity = List.GetCapacity();
  // A capacity of int32 maximum divided by 4 for four-byte items is refused with an exception, and
  // the old storage and items stay.
  EXPECT_EQ(ErrorOf([&] { List.SetCapacity(std::numeric_limits<int32_t>::max() / 4); }),
            QStringLiteral("TDynamicList.SetCapacity: The maximum size of the list has been reached."));
  EXPECT_EQ(List.GetCapacity(), Capacity);
  EXPECT_EQ(Items(List), (std::vector<int32_t>{1, 2}));
}

TEST(TDynamicList, PlainListCannotCompare) {
  TDynamicList List(8);
  // An empty list returns -1 without comparing anything.
  EXPECT_EQ(List.IndexOf("12345678"), -1);  // nothing to compare with yet
  List.Add("12345678");
  // The base list with 8-byte items has no compare, so searching a list that holds items throws.
  EXPECT_EQ(ErrorOf([&] { List.IndexOf("12345678"); }),
            QStringLiteral("TDynamicList.Compare: TDynamicList does not support sorting."));
  // Switching sorting on for a list that holds items has to sort them, which throws in the same
  // way.
  EXPECT_EQ(ErrorOf([&] { List.SetSorted(false); List.Add("abcdefgh"); List.SetSorted(true); }),
            QStringLiteral("TDynamicList.Compare: TDynamicList does not support sorting."));
}

TEST(TDynamicList, OnDestroyRunsFirst) {
  int Calls = 0;
  {
    TIntList List;
    List.Add(4);
    // The handler runs once, while the list is destroyed and its item is still there.
    List.OnDestroy = [&](TDynamicList* Sender) {
      ++Calls;
      EXPECT_EQ(Sender->GetCount(), 1);
    };
  }
  EXPECT_EQ(Calls, 1);
}

TEST(TDynamicList, AssignCopiesItemsNotFlags) {
  TIntList Source;
  Source.SetSorted(true);
  for (const int32_t V : {4, 2, 9}) Source.Add(V);
  TIntList Target;
  Target.Add(100);
  // Assign replaces the target's items with the source's in their order but leaves the sorted flag
  // off.
  Target.Assign(Source);
  EXPECT_EQ(Items(Target), (std::vector<int32_t>{2, 4, 9}));
  EXPECT_FALSE(Target.GetSorted());
  TDynamicList Wide(8);
  // Item sizes must match: 4 bytes here against 8.
  EXPECT_EQ(ErrorOf([&] { Wide.Assign(Source); }),
            QStringLiteral("TDynamicList.Assign: Item sizes differ (4 and 8 bytes)."));
}

TEST(TDynamicList, StreamsAsCountAndRecords) {
  TIntList List;
  for (const int32_t V : {1, -2, 3}) List.Add(V);
  TMemoryStream Stream;
  List.SaveToStream(Stream);
  // The stream holds a 32-bit little-endian count and then each item's four raw bytes; -2 is fe ff
  // ff ff.
  EXPECT_EQ(Stream.Data().toHex(' '), QByteArray("03 00 00 00 01 00 00 00 fe ff ff ff 03 00 00 00"));
  TMemoryStream Empty;
  TIntList().SaveToStream(Empty);
  // An empty list writes only a zero count.
  EXPECT_EQ(Empty.Data().toHex(' '), QByteArray("00 00 00 00"));

  Stream.SetPosition(0);
  TIntList Loaded;
  Loaded.SetSorted(true);
  Loaded.LoadFromStream(Stream);
  EXPECT_EQ(Items(Loaded), (std::vector<int32_t>{-2, 1, 3}));  // a sorted list sorts what it loads
  // Loading sets the capacity to exactly the number of items read.
  EXPECT_EQ(Loaded.GetCapacity(), 3);
}

TEST(TDynamicList, LoadFromStreamChecksTheCountFirst) {
  const struct {
    const char* Name;
    const char* Hex;
  } Cases[] = {
      {"negative count", "ffffffff01000000"},
      {"more items than bytes", "0300000001000000020000000300"},
      {"huge count", "ffffff7f"},
  };
  // Each case is refused with EStreamError before anything changes: a negative count, a count of 3
  // items with only 10 bytes after it, and a count of 0x7FFFFFFF; the old item 42 stays.
  for (const auto& C : Cases) {
    TIntList List;
    List.Add(42);
    TMemoryStream Stream(QByteArray::fromHex(C.Hex));
    EXPECT_THROW(List.LoadFromStream(Stream), EStreamError) << C.Name;
    EXPECT_EQ(Items(List), (std::vector<int32_t>{42})) << C.Name;
  }
  TIntList List;
  // Two bytes cannot hold the four-byte count, so the read of the count itself fails with its own
  // message.
  TMemoryStream Short(QByteArray::fromHex("0200"));
  EXPECT_EQ(ErrorOf([&] { List.LoadFromStream(Short); }), QStringLiteral("StreamReadLongint: Read beyond end of stream."));
}
