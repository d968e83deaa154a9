/*
 * Converts values between unit codes and writes them as text. Each linear unit is a row of Units
 * with an integer ratio to its quantity's base unit, and UnitConvert multiplies by the combined
 * ratio. Wind force has no ratio, so it goes through m/s with the piecewise-linear Beaufort
 * functions. FormatDistance and GetDisplayValue convert with UnitConvert, then choose the decimals
 * and the unit text with AutoDecimals and FormatNumber.
 */
#include "KvUnitConvert.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// A unit of a linear quantity: one unit is Num / Den base units. Integer ratios keep the classic
// conversions exact (1852 / 1 for the nautical mile, 1852 / 3600 for the knot).
struct TUnitInfo {
  int32_t Code;
  int64_t Num;
  int64_t Den;
  const char* Symbol;
};

constexpr std::array<TUnitInfo, 19> Units{{
    {UnitMillimetre, 1, 1000, "mm"},
    {UnitCentimetre, 1, 100, "cm"},
    {UnitDecimetre, 1, 10, "dm"},
    {UnitKilometre, 1000, 1, "km"},
    {UnitStatuteMile, 1609344, 1000, "mile"},
    {UnitNauticalMile, 1852, 1, "nmile"},
    {UnitInch, 254, 10000, "in"},
    {UnitFoot, 3048, 10000, "ft"},
    {UnitYard, 9144, 10000, "yd"},
    {UnitFathom, 18288, 10000, "fm"},
    {UnitMetre, 1, 1, "m"},
    {UnitKilometresPerHour, 1000, 3600, "km/h"},
    {UnitKnot, 1852, 3600, "kn"},
    {UnitMilesPerHour, 1609344, 3600000, "mph"},
    {UnitWindForce, 0, 0, "Bft"},  // not linear: see WindForceFromSpeed
    {UnitMetresPerSecond, 1, 1, "m/s"},
    {UnitHectopascal, 100, 1, "hPa"},
    {UnitMillibar, 100, 1, "mbar"},
    {UnitPascal, 1, 1, "Pa"},
}};

// A linear search over the table. An unknown code gives nullptr, and each caller tests for it
// before use.
const TUnitInfo* FindUnit(int32_t Code) {
  for (const TUnitInfo& U : Units)
    if (U.Code == Code) return &U;
  return nullptr;
}

// Lower bound of each Beaufort force in m/s (force 0 starts at 0): the WMO table's lower speeds
// less half of its 0.1 m/s step.
constexpr std::array<double, 13> BeaufortBounds{0.0,   0.25,  1.55,  3.35,  5.45,  7.95, 10.75,
                                                13.85, 17.15, 20.75, 24.45, 28.45, 32.65};

double WindForceFromSpeed(double Speed) {
  if (std::isnan(Speed)) return Speed;
  if (Speed < 0) return -WindForceFromSpeed(-Speed);
  // Speeds at or above the last bound, infinity included, are force 12. Below it the loop stops at
  // index 11 at the latest, so BeaufortBounds[N + 1] stays inside the array.
  if (Speed >= BeaufortBounds.back()) return 12.0;
  size_t N = 0;
  while (Speed >= BeaufortBounds[N + 1]) ++N;
  // Example: 2.45 m/s passes the bounds 0.25 and 1.55 and stops before 3.35, so N is 2 and the
  // result is 2 + 0.9 / 1.8 = 2.5.
  return static_cast<double>(N) + (Speed - BeaufortBounds[N]) / (BeaufortBounds[N + 1] - BeaufortBounds[N]);
}

double SpeedFromWindForce(double Force) {
  if (std::isnan(Force)) return Force;
  if (Force < 0) return -SpeedFromWindForce(-Force);
  if (Force >= 12.0) return BeaufortBounds.back();
  const double Whole = std::floor(Force);
  const auto N = static_cast<size_t>(Whole);
  // The inverse of WindForceFromSpeed: 2.5 gives 1.55 + 0.5 · 1.8 = 2.45 m/s. Force is below 12
  // here, so N is at most 11.
  return BeaufortBounds[N] + (Force - Whole) * (BeaufortBounds[N + 1] - BeaufortBounds[N]);
}

double ToBase(double Value, const TUnitInfo& U) {
  if (U.Code == UnitWindForce) return SpeedFromWindForce(Value);
  return Value * static_cast<double>(U.Num) / static_cast<double>(U.Den);
}

double FromBase(double Value, const TUnitInfo& U) {
  if (U.Code == UnitWindForce) return WindForceFromSpeed(Value);
  return Value * static_cast<double>(U.Den) / static_cast<double>(U.Num);
}

QLocale NumberLocale() {
  QLocale L;
  L.setNumberOptions(QLocale::OmitGroupSeparator);
  return L;
}

// Decimals for a number shown in a large unit: 2 below 10, 1 below 100, else 0, judged on the
// rounded number so that the text never shows "10.00".
int AutoDecimals(double Value) {
  const double A = std::fabs(Value);
  // Example: 99.95 rounds to 99.95, which is not below 10, and to 100.0, which is not below 100,
  // so it gets no decimals and is written "100".
  if (std::round(A * 100.0) / 100.0 < 10.0) return 2;
  if (std::round(A * 10.0) / 10.0 < 100.0) return 1;
  return 0;
}

// A value that rounds to zero is written without a sign ("0", never "-0").
QString FormatNumber(double Value, int Decimals) {
  const double Scale = std::pow(10.0, Decimals);
  // Example: -0.004 with 2 decimals rounds to 0 and is written "0.00" rather than "-0.00".
  if (std::round(std::fabs(Value) * Scale) == 0.0) Value = 0.0;
  return NumberLocale().toString(Value, 'f', Decimals);
}

void Assign(KvString* Text, const QString& S) {
  if (Text) Text->Assign(S.toStdString());
}

}  // namespace

bool UnitIsValid(int32_t Unit) { return FindUnit(Unit) != nullptr; }

int32_t UnitQuantity(int32_t Unit) { return UnitIsValid(Unit) ? (Unit >> 16) : 0; }

double UnitConvert(double Value, int32_t FromUnit, int32_t ToUnit) {
  const TUnitInfo* From = FindUnit(FromUnit);
  const TUnitInfo* To = FindUnit(ToUnit);
  // Bits 16 and up must match, so a speed never converts to a length: UnitConvert(1, UnitKnot,
  // UnitMetre) is NaN.
  if (!From || !To || (FromUnit >> 16) != (ToUnit >> 16)) return std::numeric_limits<double>::quiet_NaN();
  if (FromUnit == ToUnit) return Value;
  if (FromUnit != UnitWindForce && ToUnit != UnitWindForce) {
    // One multiplication by an exact ratio where the integers allow it (all stay below 2^53).
    return Value * static_cast<double>(From->Num * To->Den) / static_cast<double>(From->Den * To->Num);
  }
  return FromBase(ToBase(Value, *From), *To);
}

bool KvUnitToStr(int32_t Unit, KvString* Text) {
  const TUnitInfo* U = FindUnit(Unit);
  if (Text) Text->Assign(U ? U->Symbol : "");
  return U != nullptr;
}

int32_t FormatDistance(double Value, int32_t Unit, int32_t Options, KvString* ValueText, KvString* UnitText) {
  Assign(ValueText, {});
  Assign(UnitText, {});
  const TUnitInfo* Large = FindUnit(Unit);
  const TUnitInfo* Small = Options != 0 ? FindUnit(Options) : nullptr;
  if (!Large || UnitQuantity(Unit) != UnitQuantityLength || !std::isfinite(Value)) return 0;
  if (Options != 0 && (!Small || UnitQuantity(Options) != UnitQuantityLength)) return 0;

  // A cross-multiplied test of Small->Num / Small->Den < Large->Num / Large->Den, that is, the
  // small unit is shorter. Metres with nautical miles pass, kilometres with metres do not.
  if (Small && Small->Num * Large->Den < Large->Num * Small->Den) {
    const double InSmall = UnitConvert(Value, UnitMetre, Options);
    // Example with nautical miles and metres: 950 m is written "950" m, while 999.6 m rounds to
    // 1000 and falls through to "0.54" nmile.
    if (std::round(std::fabs(InSmall)) < 1000.0) {
      Assign(ValueText, FormatNumber(InSmall, 0));
      Assign(UnitText, QString::fromLatin1(Small->Symbol));
      return Options;
    }
  }
  const double InLarge = UnitConvert(Value, UnitMetre, Unit);
  Assign(ValueText, FormatNumber(InLarge, AutoDecimals(InLarge)));
  Assign(UnitText, QString::fromLatin1(Large->Symbol));
  return Unit;
}

bool GetDisplayValue(int32_t A, int32_t FromUnit, int32_t ToUnit, double Value, KvString* Text) {
  Assign(Text, {});
  const double Converted = UnitConvert(Value, FromUnit, ToUnit);
  if (!std::isfinite(Converted)) return false;
  const int Decimals = A < 0 ? AutoDecimals(Converted) : std::min(A, 9);
  // FindUnit(ToUnit) is not null here: a finite result means both codes were found.
  Assign(Text, FormatNumber(Converted, Decimals) + u' ' + QString::fromLatin1(FindUnit(ToUnit)->Symbol));
  return true;
}
