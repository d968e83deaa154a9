#pragma once
// The program's access to the engine's unit texts: program strings in and out, engine texts
// created and freed here. Unit codes are the engine's (kvlib/geo/KvUnitConvert.h). UI thread.

#include <QString>

// Clears both texts, then formats Value (metres) with the engine's FormatDistance: Unit is the
// large unit and Options the small one (0 for none), chosen by the engine. ValueText receives the
// number and UnitText the unit symbol, apart, for two controls. Returns the engine's result: the
// code of the unit used, 0 when the units are no length units or Value is not finite.
int FormatDistanceStr(int Unit, int Options, QString& ValueText, double Value, QString& UnitText);

// Value converted from FromUnit to ToUnit with its symbol ("12.5 kn"); A is the number of
// decimals (negative: chosen by size). Empty when the units do not convert.
QString GetDisplayValueStr(int A, int FromUnit, int ToUnit, double Value);

// The unit's symbol ("m", "kn" ...) in the current language (the miles' symbols differ, as the
// locale settings name them: "sm" in German); empty for an unknown code. FormatDistanceStr's unit
// text likewise.
QString UnitToStr(int Unit);
