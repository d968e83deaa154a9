/*
 * Holds the profiles added to it as plain pointers in adding order, skipping nullptr; Clear and
 * destruction drop only the pointers, never the profiles, and Get gives nullptr outside
 * 0..count-1.
 */
#include "KvTxtFormatProfileList.h"

#include <vector>

namespace {

class TTxtFormatProfileList final : public ITxtFormatProfileList {
public:
  void Add(ITxtFormatProfile* Profile) override {
    if (Profile) FItems.push_back(Profile);
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }
  ITxtFormatProfile* Get(int32_t Index) const override {
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
  }
  void Clear() override { FItems.clear(); }

private:
  std::vector<ITxtFormatProfile*> FItems;
};

}  // namespace

ITxtFormatProfileList* TxtFormatProfileListCreate() { return new TTxtFormatProfileList; }
