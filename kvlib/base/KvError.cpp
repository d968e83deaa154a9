/*
 * Builds the engine's error objects. KvSetError makes a TKvError holding the message as UTF-8 and
 * a code, parks it in the calling thread's ring of KeptErrors slots, and returns a raw pointer to
 * it; ErrorToStr and ErrorToCode read it back and treat nullptr as success.
 */
#include "KvError.h"

#include <array>
#include <memory>

namespace {

class TKvError final : public IKvError {
public:
  TKvError(int32_t Code, const QString& Message) : FText(Message.toStdString()), FCode(Code) {}
  const KvString* Text() const override { return &FText; }
  int32_t Code() const override { return FCode; }

private:
  KvString FText;
  int32_t FCode = 0;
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

int32_t ErrorToCode(const IKvError* Error) { return Error ? Error->Code() : 0; }

void KvSetError(IKvError*& Error, const QString& Message) { KvSetError(Error, 0, Message); }

void KvSetError(IKvError*& Error, int32_t Code, const QString& Message) {
  thread_local TErrorRing Ring;
  auto& Slot = Ring.Items[Ring.Next];
  // Next wraps from 63 to 0, so the slot filled now is replaced and destroyed by the 64th later
  // error on this thread; a pointer stays valid only until then.
  Ring.Next = (Ring.Next + 1) % KeptErrors;
  Slot = std::make_unique<TKvError>(Code, Message);
  Error = Slot.get();
}
