#include "KvUnits.h"

#include "KvLibBinding.h"
#include "LanguageStrings.h"

#include <kvlib/geo/KvUnitConvert.h>

namespace {

// The miles' symbols as the locale settings name them in each language (a German sailor's
// setting says "sm", and the values say so too); the other units are the same in every language.
constexpr TLanguageStrings NauticalMileSymbol = {"nmile", "zeemijl", "sm", "nq", "mn", "mn", "sm", "nm"};
constexpr TLanguageStrings StatuteMileSymbol = {"mile", "mijl", "Meile", "mile", "milla", "miglio", "mile", "mile"};

QString LocalSymbol(int Unit, const QString& Engine) {
  if (Unit == UnitNauticalMile) return LangStr(NauticalMileSymbol);
  if (Unit == UnitStatuteMile) return LangStr(StatuteMileSymbol);
  return Engine;
}

}  // namespace

int FormatDistanceStr(int Unit, int Options, QString& ValueText, double Value, QString& UnitText) {
  ValueText.clear();
  UnitText.clear();
  const TKvStringPtr ValueStr = KvStrCreateEmpty();
  const TKvStringPtr UnitStr = KvStrCreateEmpty();
  const int Result = FormatDistance(Value, Unit, Options, ValueStr.get(), UnitStr.get());
  ValueText = KvStrToString(ValueStr.get());
  UnitText = LocalSymbol(Result, KvStrToString(UnitStr.get()));
  return Result;
}

QString GetDisplayValueStr(int A, int FromUnit, int ToUnit, double Value) {
  const TKvStringPtr Text = KvStrCreateEmpty();
  GetDisplayValue(A, FromUnit, ToUnit, Value, Text.get());
  QString Shown = KvStrToString(Text.get());
  const TKvStringPtr Engine = KvStrCreateEmpty();
  KvUnitToStr(ToUnit, Engine.get());
  const QString Symbol = KvStrToString(Engine.get());
  if (!Symbol.isEmpty() && Shown.endsWith(Symbol)) Shown = Shown.left(Shown.size() - Symbol.size()) + LocalSymbol(ToUnit, Symbol);
  return Shown;
}

QString UnitToStr(int Unit) {
  const TKvStringPtr Text = KvStrCreateEmpty();
  KvUnitToStr(Unit, Text.get());
  return LocalSymbol(Unit, KvStrToString(Text.get()));
}
