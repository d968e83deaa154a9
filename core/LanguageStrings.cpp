/*
 * Picks one text out of eight-language arrays and converts language numbers and IDs to and from
 * QStrings through the kvlib language functions.
 */
#include "LanguageStrings.h"

#include "KvLibBinding.h"

#include <kvlib/base/KvLanguage.h>

QString LangStrFor(const TLanguageStrings& Texts, int Language) {
  // 0 ("none chosen") happens before the first start's choice: it must not index outside.
  const char* Text = (Language >= 1 && Language <= KvLanguageCount) ? Texts[static_cast<size_t>(Language - 1)] : nullptr;
  // A null or empty element falls back to English. For example, Language 5 with "" at index 4
  // returns Texts[0].
  if (!Text || !*Text) Text = Texts[0];
  return QString::fromUtf8(Text);
}

// Uses whatever language is current at the time of the call.
QString LangStr(const TLanguageStrings& Texts) { return LangStrFor(Texts, GetCurrentLanguage()); }

QString LanguageID(int Language) { return KvStrToString(LanguageToLanguageID(Language)); }

QString LanguageLocalName(int Language) { return KvStrToString(LanguageToStrLocal(Language)); }

int LanguageIDToLanguage(const QString& ID) { return StrToLanguage(TKvStrArg(ID)); }
