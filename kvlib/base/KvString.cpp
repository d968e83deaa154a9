/*
 * Implements the engine's text calls: StrCreate copies the caller's bytes into a new KvString, and
 * the StrList functions forward to a list object kept in a vector, which StrListCreate makes.
 */
#include "KvString.h"

#include <vector>

namespace {

class TKvStrList final : public IKvStrList {
public:
  void Add(std::string_view Text) override { FItems.emplace_back(std::string(Text)); }
  void Clear() override { FItems.clear(); }
  int32_t Count() const override { return static_cast<int32_t>(FItems.size()); }
  // The pointer points into the vector, so a later Add, which may reallocate it, or a Clear makes
  // the pointer invalid.
  const KvString* Get(int32_t Index) const override {
    if (Index < 0 || Index >= Count()) return nullptr;
    return &FItems[static_cast<size_t>(Index)];
  }

private:
  std::vector<KvString> FItems;
};

}  // namespace

KvString* StrCreate(const char* Data, int32_t Length) {
  // A null Data or a Length of zero or below gives an empty text rather than a failure.
  if (!Data || Length <= 0) return new KvString();
  return new KvString(std::string(Data, static_cast<size_t>(Length)));
}

void StrDelete(KvString* Str) { delete Str; }

IKvStrList* StrListCreate() { return new TKvStrList(); }

void StrListAdd(IKvStrList* List, const char* Data, int32_t Length) {
  List->Add(std::string_view(Data ? Data : "", Data && Length > 0 ? static_cast<size_t>(Length) : 0));
}

void StrListClear(IKvStrList* List) { List->Clear(); }

int32_t StrListGetCount(const IKvStrList* List) { return List->Count(); }

const KvString* StrListGetStr(const IKvStrList* List, int32_t Index) { return List->Get(Index); }
