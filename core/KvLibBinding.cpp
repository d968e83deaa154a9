/*
 * Adapters between Qt strings and the engine's texts, lists and errors: program text goes to the
 * engine as UTF-8 bytes with an explicit byte count, engine texts come back through KvStrToString,
 * and an engine error becomes an Exception carrying its text and an optional context. The engine
 * itself is started and ended by the lifetime of TKvLibBinding.
 */
#include "KvLibBinding.h"

#include "LanguageStrings.h"

#include <kvlib/base/KvException.h>
#include <kvlib/registry/KvLib.h>

#include <QDir>

TKvLibBinding::TKvLibBinding() { KvLibInitialize("KvLib"); }

TKvLibBinding::~TKvLibBinding() { KvLibFinalize(); }

void FreeKvObject(IKvObject* Obj) {
  if (Obj) ObjectDelete(Obj);
}

TKvStringPtr KvStrCreate(const QString& Text) {
  const QByteArray B = Text.toUtf8();
  // The length is the UTF-8 byte count, not the character count: "é" is one QChar but two bytes.
  return TKvStringPtr(StrCreate(B.constData(), static_cast<int32_t>(B.size())));
}

TKvStringPtr KvStrCreateEmpty() { return TKvStringPtr(StrCreate(nullptr, 0)); }

void KvStrFree(KvString* Str) {
  if (Str) StrDelete(Str);
}

QString KvStrToString(const KvString* Str) {
  if (!Str) return {};
  return QString::fromUtf8(Str->Data(), Str->Length());
}

void KvStrListToStrings(const IKvStrList* List, QStringList& Strings) {
  Strings.clear();
  if (!List) return;
  const int32_t Count = StrListGetCount(List);
  Strings.reserve(Count);
  for (int32_t I = 0; I < Count; ++I) Strings.append(KvStrToString(StrListGetStr(List, I)));
}

void StringsToKvStrList(IKvStrList* List, const QStringList& Strings) {
  StrListClear(List);
  for (const QString& S : Strings) {
    const QByteArray B = S.toUtf8();
    StrListAdd(List, B.constData(), static_cast<int32_t>(B.size()));
  }
}

QString KvErrorToStr(const IKvError* Error) { return KvStrToString(ErrorToStr(Error)); }

void RaiseKvError(const IKvError* Error, const QString& Context) {
  if (!Error) return;
  QString Message = KvErrorToStr(Error);
  // Example: engine text "Disk full" with Context "Saving chart cache file: a.dat" gives "Disk
  // full (Saving chart cache file: a.dat)".
  if (!Context.isEmpty()) Message += QStringLiteral(" (") + Context + u')';
  throw Exception(Message);
}

QString TwoLineBreaks() { return QStringLiteral("\n\n"); }

QString FileNameLine(const QString& FileName) {
  return LangStr({"File name: ", "Bestandsnaam: ", "Dateiname: ", "Nom du fichier : ", "Nombre del archivo: ",
                  "Nome del file: ", "Filnavn: ", "Filnamn: "}) +
         QDir::toNativeSeparators(FileName);
}

void KvProgressStageInit(TProgressStage& Stage, int32_t A, int32_t B, float Scale, void* Owner,
                         TProgressStageCallback Callback) {
  // The engine's initializer takes the same values in another order: Scale, A, Callback, Owner,
  // then B.
  ProgressStageInit1(Stage, Scale, A, Callback, Owner, B);
}
