#include "KvError.h"

#include <array>
#include <memory>

namespace {

class TKvError final : public IKvError {
public:
  explicit TKvError(const QString& Message) : FText(Message.toStdString()) {}
  const KvString* Text() const override { return &FText; }

private:
  KvString FText;
};

constexpr size_t KeptErrors = 64;

// Errors are never freed by callers, so each thread keeps its last KeptErrors alive in a ring.
struct TErrorRing {
  std::array<std::unique_ptr<TKvError>, KeptErrors> Items;
  size_t Next = 0;
};

}  // namespace

const KvString* ErrorToStr(const IKvError* Error) {
  static const KvString Empty;
  return Error ? Error->Text() : &Empty;
}

void KvSetError(IKvError*& Error, const QString& Message) {
  thread_local TErrorRing Ring;
  auto& Slot = Ring.Items[Ring.Next];
  Ring.Next = (Ring.Next + 1) % KeptErrors;
  Slot = std::make_unique<TKvError>(Message);
  Error = Slot.get();
}
