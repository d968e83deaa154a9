#pragma once
// Unit codes, conversion between them and the texts of values with units. Inside the engine every
// value is in the base unit of its quantity: metres, metres per second, pascal. Pure functions, any
// thread; texts use the default QLocale's decimal separator and no group separators.
//
// A unit code is (Quantity << 16) | Unit: bits 16..23 name the quantity, bits 0..15 the unit
// within it, and bit 15 (UnitBaseFlag) marks the quantity's base unit. Codes are stored in the
// settings, so a code never changes its meaning.

#include <kvlib/base/KvString.h>

#include <cstdint>

constexpr int32_t UnitQuantityLength = 6;
constexpr int32_t UnitQuantitySpeed = 9;
constexpr int32_t UnitQuantityPressure = 10;
constexpr int32_t UnitBaseFlag = 0x8000;

// Lengths and distances (base: metre).
constexpr int32_t UnitMillimetre = 0x60001;
constexpr int32_t UnitCentimetre = 0x60002;
constexpr int32_t UnitDecimetre = 0x60003;
constexpr int32_t UnitKilometre = 0x60004;
constexpr int32_t UnitStatuteMile = 0x60005;   // 1609.344 m
constexpr int32_t UnitNauticalMile = 0x60006;  // 1852 m
constexpr int32_t UnitInch = 0x60007;          // 0.0254 m
constexpr int32_t UnitFoot = 0x60008;          // 0.3048 m
constexpr int32_t UnitYard = 0x60009;          // 0.9144 m
constexpr int32_t UnitFathom = 0x6000A;        // 6 feet, 1.8288 m
constexpr int32_t UnitMetre = 0x6800B;

// Speeds (base: metre per second).
constexpr int32_t UnitKilometresPerHour = 0x90001;
constexpr int32_t UnitKnot = 0x90002;          // 1852 m per hour
constexpr int32_t UnitMilesPerHour = 0x90003;  // statute miles per hour
// Wind force on the Beaufort scale, 0 to 12, as a continuous number: force n covers the wind
// speeds from its lower bound in the WMO table up to the next force's, and the fraction is the
// linear position between those bounds, so truncation gives the force the table gives. The WMO
// table gives speeds to 0.1 m/s; a bound lies half a step below the listed lower speed (force 2
// from 1.55 m/s: a reading of 1.6 belongs to force 2, one of 1.5 to force 1). Speeds of 32.65 m/s
// and more are force 12; converting force 12 or more back gives 32.65 m/s. Negative values
// mirror positive ones.
constexpr int32_t UnitWindForce = 0x90004;
constexpr int32_t UnitMetresPerSecond = 0x9800B;

// Pressures (base: pascal).
constexpr int32_t UnitHectopascal = 0xA0001;
constexpr int32_t UnitMillibar = 0xA0002;  // equal to the hectopascal
constexpr int32_t UnitPascal = 0xA800B;

bool UnitIsValid(int32_t Unit);
// The quantity of a valid code (UnitQuantityLength ...), 0 for an unknown code.
int32_t UnitQuantity(int32_t Unit);

// Value in FromUnit expressed in ToUnit. NaN when either code is unknown or the two belong to
// different quantities (never a plausible number for a wrong pair). Fixed factors are applied as
// exact integer ratios, so 1852 m is exactly 1 nautical mile and 1.5 nautical miles 2778 m.
double UnitConvert(double Value, int32_t FromUnit, int32_t ToUnit);

// The unit's symbol ("m", "nmile", "kn", "hPa" ...) into Text; false and an empty text for an
// unknown code. The symbols are the same in every language.
bool KvUnitToStr(int32_t Unit, KvString* Text);

// A distance in metres as a number and a unit symbol, apart, for two controls. Unit is the large
// unit; Options is the small unit (a length code) or 0 for none. The small unit is used when it
// is smaller than the large unit and the distance, rounded to whole small units, stays below
// 1000 of them; it is then written without decimals. The large unit gets 2 decimals below 10,
// 1 below 100 and none from there on (judged on the rounded number, so 9.996 gives "10.0").
// Returns the code of the unit used; 0 with both texts empty when Unit or a non-zero Options is
// not a length code or Value is not finite.
int32_t FormatDistance(double Value, int32_t Unit, int32_t Options, KvString* ValueText, KvString* UnitText);

// Value (in FromUnit) converted to ToUnit as number + " " + symbol ("12.5 kn"). A is the number of
// decimals (0 to 9, more is taken as 9); a negative A chooses them as FormatDistance does for its
// large unit. False with an empty text when the units do not convert or Value is not finite.
bool GetDisplayValue(int32_t A, int32_t FromUnit, int32_t ToUnit, double Value, KvString* Text);
