#include "KvUnits.h"

#include "KvLibBinding.h"

#include <kvlib/geo/KvUnitConvert.h>

int FormatDistanceStr(int Unit, int Options, QString& ValueText, double Value, QString& UnitText) {
  ValueText.clear();
  UnitText.clear();
  const TKvStringPtr ValueStr = KvStrCreateEmpty();
  const TKvStringPtr UnitStr = KvStrCreateEmpty();
  const int Result = FormatDistance(Value, Unit, Options, ValueStr.get(), UnitStr.get());
  ValueText = KvStrToString(ValueStr.get());
  UnitText = KvStrToString(UnitStr.get());
  return Result;
}

QString GetDisplayValueStr(int A, int FromUnit, int ToUnit, double Value) {
  const TKvStringPtr Text = KvStrCreateEmpty();
  GetDisplayValue(A, FromUnit, ToUnit, Value, Text.get());
  return KvStrToString(Text.get());
}

QString UnitToStr(int Unit) {
  const TKvStringPtr Text = KvStrCreateEmpty();
  KvUnitToStr(Unit, Text.get());
  return KvStrToString(Text.get());
}
