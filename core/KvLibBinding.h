#pragma once
// How program code talks to the engine: releasing engine objects, turning program strings into
// engine texts and back, and turning engine errors into exceptions.

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvProgress.h>
#include <kvlib/base/KvString.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Starts the engine for the life of the object: the first thing main() creates, the last it ends.
class TKvLibBinding {
public:
  TKvLibBinding();
  ~TKvLibBinding();
  TKvLibBinding(const TKvLibBinding&) = delete;
  TKvLibBinding& operator=(const TKvLibBinding&) = delete;
};

// Releases Obj when it is not null.
void FreeKvObject(IKvObject* Obj);

// Clears the holder first, then releases what it held, so the field never names a released object.
template <class T>
void FreeAndNilKvObject(T*& Obj) {
  T* Copy = Obj;
  Obj = nullptr;
  FreeKvObject(Copy);
}
template <class T>
void FreeAndNilKvObject(TKvPtr<T>& Obj) {
  TKvPtr<T> Copy = std::move(Obj);
  Copy.reset();
}

// A program string as an engine argument: holds the UTF-8 bytes for one call.
//   Reg->ReadIntegerDef(1, TKvStrArg(Key), TKvStrArg(Name), 0);
class TKvStrArg {
public:
  explicit TKvStrArg(const QString& Text) : FBytes(Text.toUtf8()) {}
  operator KvStrView() const { return MakeKvStrView(FBytes); }  // NOLINT: implicit by design
  static KvStrView MakeKvStrView(const QByteArray& Bytes) {
    return KvStrView(std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size())));
  }

private:
  QByteArray FBytes;
};

struct TKvStrDeleter {
  void operator()(KvString* Str) const { StrDelete(Str); }
};
using TKvStringPtr = std::unique_ptr<KvString, TKvStrDeleter>;

TKvStringPtr KvStrCreate(const QString& Text);
TKvStringPtr KvStrCreateEmpty();
void KvStrFree(KvString* Str);
// Copies Length bytes (zero bytes included); nullptr gives "".
QString KvStrToString(const KvString* Str);

// Both clear the target first, then copy every item in order.
void KvStrListToStrings(const IKvStrList* List, QStringList& Strings);
void StringsToKvStrList(IKvStrList* List, const QStringList& Strings);

QString KvErrorToStr(const IKvError* Error);
// Nothing for nullptr; otherwise throws Exception with the engine's text, followed by
// " (" + Context + ")" when Context is not empty.
void RaiseKvError(const IKvError* Error, const QString& Context = QString());

// Sets up Stage for an engine operation that reports progress: Callback(Owner, &Stage) is called
// whenever the progress changes. A and B are passed through (0 from every caller), Scale is the
// share of the whole operation (1.0).
void KvProgressStageInit(TProgressStage& Stage, int32_t A, int32_t B, float Scale, void* Owner,
                         TProgressStageCallback Callback);

// "\r\r": the separator between a message and its context ("Folder name: ...").
QString TwoLineBreaks();
// "File name: " in the user's language and the name with the system's separators.
QString FileNameLine(const QString& FileName);
