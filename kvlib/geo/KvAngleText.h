#pragma once
// Angle reduction, and the texts of positions and courses with a parser that reads back every
// position text written here as well as what people type. Angles are radians. Pure functions,
// any thread; the decimal separator of texts written is the default QLocale's.

#include <kvlib/base/KvString.h>

#include <array>
#include <cstdint>

// Reduced to (-π, π]. The Single versions compute in double and round once; a result within a
// Single's rounding of -π becomes π, so that the Single nearest π keeps its sign.
float ReduceAngleF(float Angle);
double ReduceAngleD(double Angle);
// Reduced to [0, 2π); a result that rounds to 2π as a Single becomes 0.
float ReduceAngle0F(float Angle);
// Reduced to [0, 2π); NaN stays NaN.
double ReduceAngle0D(double Angle);

constexpr int32_t AngleKindLatitude = 1;
constexpr int32_t AngleKindLongitude = 2;
// Position formats: the index of the user's setting.
constexpr int32_t AngleFormatDeg = 0;
constexpr int32_t AngleFormatDegMin = 1;
constexpr int32_t AngleFormatDegMinSec = 2;
// AngleToStr1 and StrToAngleTry: hemisphere letters instead of a sign.
constexpr int32_t AngleFlagHemisphere = 1;

// Default number of decimals of the last field, by position format: 5 for degrees (about 1 m),
// 3 for minutes (2 m), 1 for seconds (3 m).
const std::array<int32_t, 3>& GetDefAngleDecimals();

// A latitude (Kind 1) or longitude (Kind 2) as text, Decimals (0 to 9) on the last field:
//   format 0  "52.12345° N"       "004.12345° E"
//   format 1  "52° 07.123' N"     "004° 07.123' E"
//   format 2  "52° 07' 24.1\" N"  "004° 07' 24.1\" E"
// Degrees take 2 digits for latitudes and 3 for longitudes, minutes and seconds 2. Rounding
// carries (59.9996' becomes the next degree). With AngleFlagHemisphere the text ends in a blank
// and PosLetter or NegLetter (PosLetter for an angle that rounds to zero); without it negative
// angles start with "-". Longitudes are first reduced to (-180°, 180°]. False with an empty text
// for a latitude beyond ±90°, a non-finite angle, or an unknown Kind or Format.
bool AngleToStr1(KvString* Text, double Angle, int32_t Decimals, char32_t PosLetter, char32_t NegLetter, int32_t Format,
                 int32_t Kind, int32_t Flags);

// Reads a latitude (Kind 1) or longitude (Kind 2) into V (radians); false leaves V untouched.
// Accepted: up to three numbers, degrees, minutes and seconds, separated by blanks and/or marks
// (° or º after degrees, ' ′ or ’ after minutes, " ″ or '' after seconds; a mark must sit on its
// own field). Only the last number may have decimals, with ".", "," or the locale's separator.
// Minutes and seconds stay below 60; the whole stays within 90° (latitude) or 180° (longitude).
// The hemisphere is a leading "+" or "-", or, with AngleFlagHemisphere, PosLetter or NegLetter
// (either case) before or after the numbers; never both a sign and a letter. Any other character
// makes the text invalid. Examples: "52 10 S", "52°10.5'N", "N 52 10 30", "-4.5", "004° 52,1' E".
bool StrToAngleTry(double& V, KvStrView Text, char32_t PosLetter, char32_t NegLetter, int32_t Kind, int32_t Flags);

// As StrToAngleTry, giving Default for a text it does not accept.
double StrToAngleDef(KvStrView Text, double Default, char32_t PosLetter, char32_t NegLetter, int32_t Kind, int32_t Flags);

// The name of compass point Point (0 = N, clockwise in steps of 22.5°, up to 15 = NNW) in the
// eight languages (English, Dutch, German, French, Spanish, Italian, Danish, Swedish); N for a
// point outside 0..15.
const std::array<const char*, 8>& CompassPointTexts(int32_t Point);

// A course or direction in degrees as text, without the degree sign: A1 decimals (0 to 9),
// A2 the minimum number of integer digits (1 to 9, zero-padded), A3 bit 0: reduce to [0°, 360°)
// first (a course that rounds to 360 is written as 0). With 1, 3, 1: "045.3". False with an
// empty text for a non-finite angle, and for one too large to write unreduced (about 1.6e8 rad
// with 9 decimals).
bool AngleToStr2(KvString* Text, double Angle, int32_t A1, int32_t A2, int32_t A3);
