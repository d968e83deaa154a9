#pragma once
// Small shared routines: compass point names, degree/minute/second splitting, GUID text, the packed
// version number as text, number entry checks, byte-size and duration texts, the byte scrambler,
// coordinate record builders and the two process-wide format settings. Any thread, except that
// texts follow the current language.

#include "KvMath.h"

#include <kvlib/base/KvTypes.h>

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>

// Number, date and name conventions of one locale. Date and time formats are Qt patterns
// (QDate::toString); day names start with Sunday.
struct TFormatSettings {
  QLocale Locale;
  int CurrencyFormat = 0;
  int NegCurrFormat = 0;
  QChar ThousandSeparator;
  QChar DecimalSeparator;
  int CurrencyDecimals = 2;
  QChar DateSeparator;
  QChar TimeSeparator;
  QChar ListSeparator;
  QString CurrencyString;
  QString ShortDateFormat;
  QString LongDateFormat;
  QString TimeAMString;
  QString TimePMString;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  std::array<QString, 12> ShortMonthNames;
  std::array<QString, 12> LongMonthNames;
  std::array<QString, 7> ShortDayNames;
  std::array<QString, 7> LongDayNames;
  int TwoDigitYearCenturyWindow = 50;

  // The conventions of Locale, with a century window of 50.
  static TFormatSettings FromLocale(const QLocale& Locale);
};

// Fixed US conventions ("." decimal, "," thousands, M/d/yyyy, hh:mm:ss, English names) for every
// text written to or read from files and protocols.
const TFormatSettings& FormatSettingsUS();
// The user's locale, for displays.
const TFormatSettings& FormatSettingsLocal();

// Points 0..15 from north clockwise ("N", "NNE", ... "NNW" in English), in the current language;
// any other Point leaves Result as it was.
void CompassPointName(int32_t Point, QString& Result);
// Round(Angle * 8 / pi), ties to even, as a signed remainder modulo 16: [0, 2pi) gives 0..15 (just
// below 2pi gives 0), negative angles give 0..-15. Radians; NaN and infinities give 0.
int32_t AngleToCompassPoint(float Angle);

// Decimal degrees into sign (1 for X >= 0, else -1) and the parts of |X|.
void SplitDegMin(double X, int32_t& Sign, int32_t& Deg, double& Min);
void SplitDegMinSec(double X, int32_t& Sign, int32_t& Deg, int32_t& Min, double& Sec);
// The sign comes from Deg alone: -0 deg 30' must be built as -DegMinToDeg(0, 30).
double DegMinSecToDeg(int32_t Deg, int32_t Min, double Sec);
double DegMinToDeg(int32_t Deg, double Min);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString GUIDToStr(const TGUID& Guid);
// An empty S gives the null GUID; otherwise only the braced form is accepted.
bool TryStrToGUID(const QString& S, TGUID& Guid);
// Throws Exception "StrToGUID: Cannot convert string to GUID".
TGUID StrToGUID(const QString& S);

// The packed version number: Major << 24 | Minor << 16 | Release << 8 | Build.
uint32_t MakeVersion(uint8_t Major, uint8_t Minor, uint8_t Release, uint8_t Build);
// The first Parts parts (1..4, more gives 4) joined by "."; empty for Parts below 1.
QString VersionToStr(uint32_t Version, int32_t Parts);

// The month's name (1..12) in the current language; "" outside 1..12.
QString MonthName(int Month);
// The month's abbreviation (1..12) in the current language, without a full stop (it goes into file
// names too); "" outside 1..12.
QString ShortMonthName(int Month);
// Time written by the Qt date and time Pattern, its month names ("MMM", "MMMM") in the current
// language and everything else as the C locale writes it; day names are not allowed. Quoted text
// in Pattern stays as it is.
QString DateTimeText(const QDateTime& Time, const QString& Pattern);
// A caption as shown without its shortcut mark ("&&" stands for a literal "&").
QString WithoutAccelerator(QString Caption);
// A name (a chart's, a file's) as a menu item: Qt takes a single "&" for a shortcut mark and drops it.
QString MenuItemText(QString Name);
// Up to four decimal parts 0..255 separated by "." with blanks allowed around the dots; missing
// parts are 0, text after the fourth part is ignored. Throws Exception
// "SetVersionStr: Invalid version number.".
uint32_t SetVersionStr(const QString& S);

// Number entry checks: false with Value unchanged when S is no number; otherwise Value is set
// (also when out of range) and the result says whether Min <= Value <= Max. Blanks around the
// number are allowed, thousands separators are not. StrToFloatRange uses FormatSettingsLocal.
bool StrToFloatRange(const QString& S, double& Value, double Min, double Max);
bool StrToFloatRangeFS(const QString& S, double& Value, double Min, double Max, const TFormatSettings& Settings);
// Decimal, or hexadecimal after "$" or "0x"; an empty S gives false.
bool StrToIntRange(const QString& S, int32_t Min, int32_t Max, int32_t& Value);

// Units of FormatByteSize; 0 means all of them.
enum : uint32_t { bsBytes = 1, bsKB = 2, bsMB = 4, bsGB = 8, bsTB = 16 };
// "<n> bytes", or the size in the chosen unit (powers of 1024) with Decimals decimals (ties away
// from zero) and " KB", " MB", " GB" or " TB". The unit is the smallest of Units the size is below
// the next unit of, or the largest of Units. NonZeroMinimum shows a non-empty size as at least
// one unit of the last decimal (0.01 rather than 0.00).
QString FormatByteSize(uint32_t Units, int32_t Decimals, bool NonZeroMinimum, int64_t Size,
                       const TFormatSettings& Settings = FormatSettingsLocal());

// Flags: 8 days, 4 hours, 2 minutes, 1 seconds. Parts after the first are separated by a blank
// (kept also when a zero part is skipped), minutes and seconds after another part get two digits.
// Seconds are always shown; the other parts only when not zero, or with ShowZero.
// FormatDuration(15, "d", "h", 90061, "m", "s", false) is "1d 1h 01m 01s".
QString FormatDuration(uint8_t Flags, const QString& DaySuffix, const QString& HourSuffix, int64_t Seconds,
                       const QString& MinuteSuffix, const QString& SecondSuffix, bool ShowZero);

// Byte i (from 1) of S exclusive-or the low 8 bits of Key + i; applying it twice restores S.
// An encoding only: it protects nothing.
QByteArray ScrambleStr(int32_t Key, const QByteArray& S);

TCoord2D MakeCoord2D(float X, float Y);
TCoord2DDbl MakeCoord2DDbl(double X, double Y);
TLatLon MakeLatLon(double Lat, double Lon);
TCoord3DDbl MakeCoord3DDbl(double X, double Y, double Z);
TDouble4 MakeDouble4(double V1, double V2, double V3, double V4);
void PointToCoord2DDbl(const QPoint& P, TCoord2DDbl& Result);
// Each field rounded half up (RoundHalfUpDouble).
void Coord2DDblToPoint(const TCoord2DDbl& P, QPoint& Result);
