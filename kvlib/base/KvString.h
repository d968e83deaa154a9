#pragma once
// Texts crossing into and out of the engine: UTF-8 bytes with an explicit length, so zero bytes
// survive. KvStrView borrows the caller's bytes for one call; KvString is an engine text object.

#include "KvObject.h"

#include <cstdint>
#include <string>
#include <string_view>

struct KvStrView {
  int32_t Length = 0;
  const char* Data = "";  // never null, also for an empty text
  int32_t Reserved = 0;

  KvStrView() = default;
  KvStrView(std::string_view Text)  // NOLINT: implicit on purpose, as the engine's string argument
      : Length(static_cast<int32_t>(Text.size())), Data(Text.data() ? Text.data() : "") {}
  KvStrView(const char* Text) : KvStrView(std::string_view(Text ? Text : "")) {}
  KvStrView(const std::string& Text) : KvStrView(std::string_view(Text)) {}
  std::string_view View() const { return {Data, static_cast<size_t>(Length)}; }
};

class KvString final : public IKvObject {
public:
  KvString() = default;
  explicit KvString(std::string Text) : FText(std::move(Text)) {}
  int32_t Length() const { return static_cast<int32_t>(FText.size()); }
  const char* Data() const { return FText.data(); }
  std::string_view View() const { return FText; }
  void Assign(std::string_view Text) { FText.assign(Text); }

private:
  std::string FText;
};

// A text made by the caller; freed by the caller with StrDelete.
KvString* StrCreate(const char* Data, int32_t Length);
void StrDelete(KvString* Str);

// An ordered list of byte strings; items belong to the list. Released with ObjectDelete.
class IKvStrList : public IKvObject {
public:
  virtual void Add(std::string_view Text) = 0;
  virtual void Clear() = 0;
  virtual int32_t Count() const = 0;
  virtual const KvString* Get(int32_t Index) const = 0;
};

IKvStrList* StrListCreate();
void StrListAdd(IKvStrList* List, const char* Data, int32_t Length);
void StrListClear(IKvStrList* List);
int32_t StrListGetCount(const IKvStrList* List);
// Index out of range gives nullptr.
const KvString* StrListGetStr(const IKvStrList* List, int32_t Index);
