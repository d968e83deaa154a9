#pragma once
// Engine-internal hooks between units; not for program code.

#include "KvString.h"

#include <QString>

#include <array>
#include <memory>
#include <string_view>

// The engine's UTF-8 bytes as a QString, zero bytes included.
inline QString KvToQString(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}
inline QString KvToQString(KvStrView Text) { return KvToQString(Text.View()); }
inline QString KvToQString(const KvString& Text) { return KvToQString(Text.View()); }
// nullptr gives an empty text.
inline QString KvToQString(const KvString* Text) { return Text ? KvToQString(Text->View()) : QString(); }

// The holder of one process-wide engine object (the settings store, the instance lock ...), ended
// by KvLibFinalize or, failing that, by the exit handlers. A static whose destructor calls
// KvLibFinalize (a benchmark's fixture made before the object's first use) runs after those
// handlers destroyed the holder: it then gets a holder that is never destroyed instead of freed
// memory. MadeAtOnce: the holder's first use makes the object (thread-safe, as a static's
// initialisation is); otherwise it starts empty.
template <class T, bool MadeAtOnce = false>
class TKvProcessObject {
 public:
  static std::unique_ptr<T>& Holder() {
    if (!FEnded) {
      static TKvProcessObject Self;
      if (!FEnded) return Self.FObject;
    }
    static auto* Late = new std::unique_ptr<T>(MadeAtOnce ? std::make_unique<T>() : nullptr);
    return *Late;
  }
  ~TKvProcessObject() {
    FObject.reset();
    FEnded = true;
  }

 private:
  TKvProcessObject() {
    if constexpr (MadeAtOnce) FObject = std::make_unique<T>();
  }
  std::unique_ptr<T> FObject;
  // A plain bool has no destructor: it can still be read after the exit handlers ran.
  static inline bool FEnded = false;
};

// Called by KvLibFinalize, in this order.
void KvApplicationFinalize();
void KvAppRegFinalize();
void KvLanguageFinalize();
void KvExceptionHandlerFinalize();

// A text of the engine's own in the current language (English when that one is empty).
QString KvLangText(const std::array<const char*, 8>& Texts);
// "File name: <name>" in the current language, the name with the system's separators.
QString KvFileNameText(const QString& FileName);
// "the file does not exist" in the current language: the reason of a message about a file.
QString KvFileMissingText();
// A message about a file: Texts (with %1 = Reason when it has one), a blank line, the file name.
QString KvFileMessage(const std::array<const char*, 8>& Texts, const QString& FileName, const QString& Reason = {});
