/*
 * Formatting and parsing helpers for the program: format settings taken from a locale or fixed to
 * US English, number texts, compass points and degree splitting, GUID and packed-version texts,
 * byte sizes and durations, coordinate makers, accelerator markup and month names. Parsing goes
 * through TextToFloat and TextToInt with strict grammars, and the range checks StrToFloatRangeFS
 * and StrToIntRange build on them. FormatByteSize formats through FloatToFixed, which rounds from
 * the exact decimal expansion of a double. The two settings objects are built once, on first use.
 * DateTimeText replaces month-name pattern letters with quoted names from LangStr and leaves the
 * rest to the C locale.
 */
#include "KvUtils.h"

#include "LanguageStrings.h"

#include "KvLibBinding.h"
#include "KvParserTools.h"

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/geo/KvAngleText.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>

namespace {


// The first character of Format that is not a pattern letter: the separator it uses.
QChar SeparatorIn(const QString& Format, QChar Default) {
  // Quotes and blanks are skipped as well as letters. "dd.MM.yyyy" gives '.', "HH:mm" gives ':',
  // and "d MMMM yyyy" has no separator, so it gives Default.
  for (const QChar C : Format)
    if (!C.isLetter() && C != u'\'' && !C.isSpace()) return C;
  return Default;
}

// Value in fixed notation with Decimals decimals, rounded once from its exact binary value to at
// most 15 significant digits and Decimals decimals, ties away from zero.
QString FloatToFixed(double Value, int Decimals, QChar DecimalSeparator) {
  // Decimals is held to 0..18, so the zero padding below stays bounded.
  Decimals = std::clamp(Decimals, 0, 18);
  if (std::isnan(Value)) return QStringLiteral("NAN");
  if (std::isinf(Value)) return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // 767 digits after the point show any double exactly.
  char Buffer[800];
  // The output is one digit, a point, 767 digits, then "e" and a signed exponent.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value), std::chars_format::scientific, 767);
  const std::string Text(Buffer, Result.ptr);
  const size_t E = Text.find('e');
  // Digits holds every significant digit without the point, and Exponent is the power of ten of
  // the first digit.
  const std::string Digits = Text.substr(0, 1) + Text.substr(2, E - 2);
  const int Exponent = std::stoi(Text.substr(E + 1));
  // Keep counts the leading digits that survive: all those before the point plus Decimals after
  // it, at most 15. Example: 0.000123456 with 4 decimals gives Exponent -4 and Keep 1, so "1" is
  // kept with Scale -4, printed as "0.0001".
  const int Keep = std::min(15, Exponent + 1 + Decimals);
  // The kept digits, rounded; the last of them counts 10^Scale, and Scale >= -Decimals.
  const int Scale = Exponent - Keep + 1;
  std::string Mantissa;
  // A negative Keep leaves no digit and the result is zero. With Keep 0 only the rounding can add
  // a '1'; for example, 0.6 with 0 decimals gives "1".
  if (Keep >= 0) {
    Mantissa = Digits.substr(0, static_cast<size_t>(Keep));
    // The expansion is exact, so the first dropped digit decides: 5 or more rounds up, which sends
    // exact halves away from zero.
    if (static_cast<size_t>(Keep) < Digits.size() && Digits[static_cast<size_t>(Keep)] >= '5') {
      int I = static_cast<int>(Mantissa.size()) - 1;
      for (; I >= 0 && Mantissa[static_cast<size_t>(I)] == '9'; --I) Mantissa[static_cast<size_t>(I)] = '0';
      if (I >= 0)
        ++Mantissa[static_cast<size_t>(I)];
      else
        Mantissa.insert(Mantissa.begin(), '1');
    }
  }
  // The digits of the rounded value * 10^Decimals, at least Decimals + 1 of them.
  std::string Units = (Mantissa.empty() ? std::string("0") : Mantissa) + std::string(static_cast<size_t>(Scale + Decimals), '0');
  // Leading zeros are stripped. When nothing else remains the value is zero and loses its sign, so
  // -0.0001 with 2 decimals gives "0.00".
  const size_t FirstDigit = Units.find_first_not_of('0');
  const bool Zero = FirstDigit == std::string::npos;
  Units = Zero ? std::string() : Units.substr(FirstDigit);
  // Padding to at least Decimals + 1 digits gives a "0" before the separator for values below one.
  if (Units.size() < static_cast<size_t>(Decimals) + 1)
    Units.insert(0, static_cast<size_t>(Decimals) + 1 - Units.size(), '0');
  const size_t IntegerDigits = Units.size() - static_cast<size_t>(Decimals);
  QString Out = QString::fromLatin1(Units.substr(0, IntegerDigits));
  if (Decimals > 0) Out += DecimalSeparator + QString::fromLatin1(Units.substr(IntegerDigits));
  return (Value < 0 && !Zero) ? u'-' + Out : Out;
}

// Blanks around, an optional sign, digits with at most one decimal separator, an optional
// exponent; false for anything else or a value beyond the double range.
bool TextToFloat(const QString& S, double& Value, const TFormatSettings& Settings) {
  const QString T = S.trimmed();
  std::string C;
  C.reserve(static_cast<size_t>(T.size()));
  qsizetype I = 0;
  // A '+' is dropped, since std::from_chars accepts no leading plus.
  if (I < T.size() && (T[I] == u'+' || T[I] == u'-')) {
    if (T[I] == u'-') C += '-';
    ++I;
  }
  int MantissaDigits = 0;
  bool SeenSeparator = false;
  // The settings' decimal separator becomes '.' for from_chars. A second separator or any other
  // character ends the mantissa, and the full-length check below then rejects the text.
  for (; I < T.size(); ++I) {
    const QChar Ch = T[I];
    if (Ch >= u'0' && Ch <= u'9') {
      C += static_cast<char>(Ch.unicode());
      ++MantissaDigits;
    } else if (Ch == Settings.DecimalSeparator && !SeenSeparator) {
      C += '.';
      SeenSeparator = true;
    } else {
      break;
    }
  }
  // A text with no mantissa digit, such as "", "-" or ".", is rejected.
  if (MantissaDigits == 0) return false;
  if (I < T.size() && (T[I] == u'e' || T[I] == u'E')) {
    C += 'e';
    ++I;
    if (I < T.size() && (T[I] == u'+' || T[I] == u'-')) C += static_cast<char>(T[I++].unicode());
    int ExponentDigits = 0;
    for (; I < T.size() && T[I] >= u'0' && T[I] <= u'9'; ++I, ++ExponentDigits) C += static_cast<char>(T[I].unicode());
    // An exponent marker needs at least one digit, so "1e" and "1e+" fail.
    if (ExponentDigits == 0) return false;
  }
  if (I != T.size()) return false;
  double Result = 0;
  const auto [End, Error] = std::from_chars(C.data(), C.data() + C.size(), Result);
  // from_chars reports values beyond the double range as an error, which also fails here. Example
  // with a comma separator: "  -1,5e3 " becomes "-1.5e3", which is -1500.
  if (Error != std::errc() || End != C.data() + C.size() || !std::isfinite(Result)) return false;
  Value = Result;
  return true;
}

bool TextToInt(const QString& S, int32_t& Value) {
  const QString T = S.trimmed();
  if (T.isEmpty()) return false;
  qsizetype I = 0;
  const bool Negative = T[0] == u'-';
  if (T[0] == u'-' || T[0] == u'+') I = 1;
  int Base = 10;
  // After an optional sign, "$", "0x" or "0X" selects hexadecimal.
  if (T.mid(I, 1) == u"$") {
    Base = 16;
    I += 1;
  } else if (T.mid(I, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
    Base = 16;
    I += 2;
  }
  // A sign or a prefix with no digits after it is rejected.
  if (I >= T.size()) return false;
  uint64_t Magnitude = 0;
  for (; I < T.size(); ++I) {
    const char16_t U = T[I].unicode();
    // 99 marks a character that is no digit; it is never below Base, so it fails. The letters a to
    // f also fail in base 10.
    int Digit = 99;
    if (U >= u'0' && U <= u'9') Digit = U - u'0';
    else if (U >= u'a' && U <= u'f') Digit = U - u'a' + 10;
    else if (U >= u'A' && U <= u'F') Digit = U - u'A' + 10;
    if (Digit >= Base) return false;
    Magnitude = Magnitude * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
    // The magnitude is checked against 32 bits after each digit, so the uint64 never overflows.
    if (Magnitude > std::numeric_limits<uint32_t>::max()) return false;
  }
  if (Base == 10) {
    // Decimal texts must lie in -2147483648..2147483647.
    const uint64_t Limit = Negative ? uint64_t{1} << 31 : std::numeric_limits<int32_t>::max();
    if (Magnitude > Limit) return false;
    Value = static_cast<int32_t>(Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude));
  } else {
    // Hexadecimal is the 32-bit pattern ("$FFFFFFFF" is -1).
    const auto Pattern = static_cast<uint32_t>(Magnitude);
    // "-$1" gives -1 and "$80000000" gives -2147483648.
    Value = static_cast<int32_t>(Negative ? 0u - Pattern : Pattern);
  }
  return true;
}

// Fixed US-English values that do not depend on the system locale.
TFormatSettings MakeFormatSettingsUS() {
  TFormatSettings F;
  F.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
  F.CurrencyFormat = 0;
  F.NegCurrFormat = 12;
  F.ThousandSeparator = u',';
  F.DecimalSeparator = u'.';
  F.CurrencyDecimals = 2;
  F.DateSeparator = u'/';
  F.TimeSeparator = u':';
  F.ListSeparator = u',';
  F.CurrencyString = QStringLiteral("$");
  F.ShortDateFormat = QStringLiteral("M/d/yyyy");
  F.LongDateFormat = QStringLiteral("MMMM d yyyy");
  F.TimeAMString = QStringLiteral("am");
  F.TimePMString = QStringLiteral("pm");
  F.ShortTimeFormat = QStringLiteral("hh:mm:ss");
  F.LongTimeFormat = QStringLiteral("hh:mm:ss");
  F.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  F.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  F.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  F.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  F.TwoDigitYearCenturyWindow = 50;
  return F;
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& Locale) {
  TFormatSettings F;
  F.Locale = Locale;
  const QString Decimal = Locale.decimalPoint();
  const QString Group = Locale.groupSeparator();
  // Only the first character of each separator is kept, and a locale without one falls back to '.'
  // or ','.
  F.DecimalSeparator = Decimal.isEmpty() ? QChar(u'.') : Decimal[0];
  F.ThousandSeparator = Group.isEmpty() ? QChar(u',') : Group[0];
  // The list separator becomes ';' when the decimal separator is a comma, so the two differ.
  F.ListSeparator = F.DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
  F.CurrencyString = Locale.currencySymbol();
  F.CurrencyDecimals = 2;
  F.ShortDateFormat = Locale.dateFormat(QLocale::ShortFormat);
  F.LongDateFormat = Locale.dateFormat(QLocale::LongFormat);
  F.ShortTimeFormat = Locale.timeFormat(QLocale::ShortFormat);
  F.LongTimeFormat = Locale.timeFormat(QLocale::LongFormat);
  F.DateSeparator = SeparatorIn(F.ShortDateFormat, u'/');
  F.TimeSeparator = SeparatorIn(F.ShortTimeFormat, u':');
  F.TimeAMString = Locale.amText();
  F.TimePMString = Locale.pmText();
  for (int M = 1; M <= 12; ++M) {
    F.ShortMonthNames[static_cast<size_t>(M - 1)] = Locale.monthName(M, QLocale::ShortFormat);
    F.LongMonthNames[static_cast<size_t>(M - 1)] = Locale.monthName(M, QLocale::LongFormat);
  }
  for (int D = 0; D < 7; ++D) {
    const int QtDay = D == 0 ? 7 : D;  // Qt counts from Monday = 1, the lists from Sunday
    F.ShortDayNames[static_cast<size_t>(D)] = Locale.dayName(QtDay, QLocale::ShortFormat);
    F.LongDayNames[static_cast<size_t>(D)] = Locale.dayName(QtDay, QLocale::LongFormat);
  }
  F.TwoDigitYearCenturyWindow = 50;
  return F;
}

const TFormatSettings& FormatSettingsUS() {
  // Built on the first call and shared from then on.
  static const TFormatSettings Settings = MakeFormatSettingsUS();
  return Settings;
}

const TFormatSettings& FormatSettingsLocal() {
  // Takes the system locale as it is on the first call; later changes are not seen.
  static const TFormatSettings Settings = TFormatSettings::FromLocale(QLocale::system());
  return Settings;
}

void CompassPointName(int32_t Point, QString& Result) {
  // Out-of-range points leave Result unchanged.
  if (Point < 0 || Point > 15) return;
  Result = LangStr(CompassPointTexts(Point));
}

int32_t AngleToCompassPoint(float Angle) {
  if (!std::isfinite(Angle)) return 0;
  // Angle is in radians, and one of the 16 points spans pi/8.
  const double X = static_cast<double>(Angle) * 8.0 / std::numbers::pi;
  // Ties to even, as the rounding of the whole program; the remainder keeps the sign.
  const double Rounded = std::fabs(X - std::trunc(X)) == 0.5 ? 2.0 * std::round(X / 2.0) : std::round(X);
  // fmod keeps the sign: -pi/2 gives -4, not 12, while 2*pi gives 16, which becomes 0.
  return static_cast<int32_t>(std::fmod(Rounded, 16.0));
}

void SplitDegMin(double X, int32_t& Sign, int32_t& Deg, double& Min) {
  // Deg and Min are magnitudes with the sign apart; -0.0 counts as positive. -12.5 gives Sign -1,
  // Deg 12 and Min 30.
  Sign = X >= 0 ? 1 : -1;
  const double A = std::fabs(X);
  const double Whole = std::trunc(A);
  Deg = static_cast<int32_t>(Whole);
  Min = (A - Whole) * 60.0;
}

void SplitDegMinSec(double X, int32_t& Sign, int32_t& Deg, int32_t& Min, double& Sec) {
  double Minutes = 0;
  SplitDegMin(X, Sign, Deg, Minutes);
  const double Whole = std::trunc(Minutes);
  Min = static_cast<int32_t>(Whole);
  Sec = (Minutes - Whole) * 60.0;
}

double DegMinSecToDeg(int32_t Deg, int32_t Min, double Sec) {
  // The sign comes from Deg alone, and the minutes and seconds are taken as magnitudes: (-12, 30,
  // 0) gives -12.5.
  if (Deg < 0) return Deg - Min / 60.0 - Sec / 3600.0;
  return Deg + Min / 60.0 + Sec / 3600.0;
}

double DegMinToDeg(int32_t Deg, double Min) {
  if (Deg < 0) return Deg - Min / 60.0;
  return Deg + Min / 60.0;
}

QString GUIDToStr(const TGUID& Guid) { return KvGUIDToString(Guid); }

bool TryStrToGUID(const QString& S, TGUID& Guid) {
  // An empty text gives a value-initialised GUID and success, so StrToGUID does not throw on it.
  if (S.isEmpty()) {
    Guid = TGUID{};
    return true;
  }
  return KvStringToGUID(S, Guid);
}

TGUID StrToGUID(const QString& S) {
  TGUID Guid;
  if (!TryStrToGUID(S, Guid)) throw Exception(QStringLiteral("StrToGUID: Cannot convert string to GUID"));
  return Guid;
}

uint32_t MakeVersion(uint8_t Major, uint8_t Minor, uint8_t Release, uint8_t Build) {
  // Example: (1, 2, 3, 4) gives 0x01020304.
  return static_cast<uint32_t>(Major) << 24 | static_cast<uint32_t>(Minor) << 16 |
         static_cast<uint32_t>(Release) << 8 | Build;
}

QString VersionToStr(uint32_t Version, int32_t Parts) {
  QString Result;
  // At most 4 parts are written, and a Parts of 0 or less gives an empty text. 0x01020304 with 2
  // parts gives "1.2".
  const int32_t Count = std::min(Parts, 4);
  for (int32_t I = 0; I < Count; ++I) {
    if (I > 0) Result += u'.';
    Result += QString::number((Version >> (24 - 8 * I)) & 0xFF);
  }
  return Result;
}

uint32_t SetVersionStr(const QString& S) {
  const auto Invalid = [] { return Exception(QStringLiteral("SetVersionStr: Invalid version number.")); };
  const auto ParsePart = [&](const QChar*& Cursor) {
    SkipBlanks(Cursor);
    int32_t Value = 0;
    // Each part must be an integer from 0 to 255, or an exception is thrown.
    if (!ParseInteger(Cursor, false, Value) || Value < 0 || Value > 255) throw Invalid();
    return static_cast<uint32_t>(Value);
  };
  const QChar* Cursor = S.constData();
  uint32_t Result = ParsePart(Cursor) << 24;
  // Fewer than four parts are allowed, and missing ones stay 0: "1.2" gives 0x01020000.
  for (int Part = 1; Part < 4 && !Cursor->isNull(); ++Part) {
    SkipBlanks(Cursor);
    if (*Cursor != u'.') throw Invalid();
    ++Cursor;
    Result |= ParsePart(Cursor) << (24 - 8 * Part);
  }
  return Result;
}

bool StrToFloatRange(const QString& S, double& Value, double Min, double Max) {
  return StrToFloatRangeFS(S, Value, Min, Max, FormatSettingsLocal());
}

bool StrToFloatRangeFS(const QString& S, double& Value, double Min, double Max, const TFormatSettings& Settings) {
  if (!TextToFloat(S, Value, Settings)) return false;
  // Both bounds are inclusive. A text that parses but lies outside the range still leaves its
  // value in Value.
  return Min <= Value && Value <= Max;
}

bool StrToIntRange(const QString& S, int32_t Min, int32_t Max, int32_t& Value) {
  if (!TextToInt(S, Value)) return false;
  return Min <= Value && Value <= Max;
}

QString FormatByteSize(uint32_t Units, int32_t Decimals, bool NonZeroMinimum, int64_t Size,
                       const TFormatSettings& Settings) {
  // Bit K allows the unit 1024^K: bytes, KB, MB and GB for bits 0 to 3, and TB for bit 4. With
  // none of these bits set, every unit is allowed.
  if ((Units & 31) == 0) Units = 31;
  int Unit = 4;
  for (int K = 0; K < 4; ++K) {
    if (!(Units & (1u << K))) continue;
    const bool LargerUnitAllowed = (Units >> (K + 1)) != 0;
    // The smallest allowed unit whose next power of 1024 exceeds Size is taken, or the largest
    // allowed one below TB. Example with all units and 1500 bytes: KB, so 2 decimals give "1.46
    // KB".
    if (Size < (int64_t{1} << (10 * (K + 1))) || !LargerUnitAllowed) {
      Unit = K;
      break;
    }
  }
  // Unit 4 (TB) remains only when no lower bit matched.
  if (Unit == 0) return QString::number(Size) + QStringLiteral(" bytes");
  double Value = static_cast<double>(Size) / std::ldexp(1.0, 10 * Unit);
  const double Minimum = std::pow(10.0, -std::clamp(Decimals, 0, 18));
  // A non-zero size never shows as zero: 100 bytes shown in MB with 2 decimals become 0.01 MB.
  if (NonZeroMinimum && Size != 0 && Value < Minimum) Value = Minimum;
  static const char* const Names[] = {"", " KB", " MB", " GB", " TB"};
  return FloatToFixed(Value, Decimals, Settings.DecimalSeparator) + QLatin1String(Names[Unit]);
}

QString FormatDuration(uint8_t Flags, const QString& DaySuffix, const QString& HourSuffix, int64_t Seconds,
                       const QString& MinuteSuffix, const QString& SecondSuffix, bool ShowZero) {
  QString Result;
  int64_t Rest = Seconds;
  // The flags are 8 for days, 4 for hours, 2 for minutes and 1 for seconds. Each enabled part
  // takes its share out of Rest, so a larger unit left out folds into the next one.
  if (Flags & 8) {
    const int64_t D = Rest / 86400;
    if (D > 0) Rest -= D * 86400;
    if (ShowZero || D > 0) Result = QString::number(D) + DaySuffix;
  }
  if (Flags & 4) {
    const int64_t H = Rest / 3600;
    if (H > 0) Rest -= H * 3600;
    if (!Result.isEmpty()) Result += u' ';
    if (ShowZero || H > 0) Result += QString::number(H) + HourSuffix;
  }
  if (Flags & 2) {
    const int64_t M = Rest / 60;
    if (M > 0) Rest -= M * 60;
    if (!Result.isEmpty()) Result += u' ';
    if (ShowZero || M > 0) {
      // Minutes after an earlier part get two digits: 3725 seconds with flags 7 gives 1, 02 and 05
      // with their suffixes.
      if (!Result.isEmpty() && M < 10) Result += u'0';
      Result += QString::number(M) + MinuteSuffix;
    }
  }
  if (Flags & 1) {
    if (!Result.isEmpty()) {
      Result += u' ';
      if (Rest < 10) Result += u'0';
    }
    // Seconds are shown whenever their flag is set, even when zero.
    Result += QString::number(Rest) + SecondSuffix;
  }
  return Result;
}

QByteArray ScrambleStr(int32_t Key, const QByteArray& S) {
  QByteArray Result(S);
  // Each byte is XORed with the low byte of Key + index + 1, so applying it twice with the same
  // key gives the input back.
  for (qsizetype I = 0; I < Result.size(); ++I)
    Result[I] = static_cast<char>(static_cast<uint8_t>(Result[I]) ^
                                  static_cast<uint8_t>((static_cast<int64_t>(Key) + I + 1) & 0xFF));
  return Result;
}

TCoord2D MakeCoord2D(float X, float Y) { return {X, Y}; }

TCoord2DDbl MakeCoord2DDbl(double X, double Y) { return {X, Y}; }

TLatLon MakeLatLon(double Lat, double Lon) { return {Lat, Lon}; }

TCoord3DDbl MakeCoord3DDbl(double X, double Y, double Z) { return {X, Y, Z}; }

TDouble4 MakeDouble4(double V1, double V2, double V3, double V4) { return {V1, V2, V3, V4}; }

void PointToCoord2DDbl(const QPoint& P, TCoord2DDbl& Result) {
  Result.X = P.x();
  Result.Y = P.y();
}

void Coord2DDblToPoint(const TCoord2DDbl& P, QPoint& Result) {
  Result = QPoint(RoundHalfUpDouble(P.X), RoundHalfUpDouble(P.Y));
}

QString WithoutAccelerator(QString Caption) {
  // Doubled ampersands are parked as \x01 while single ones are removed, then restored as one
  // literal '&': "&Save && Exit" gives "Save & Exit".
  Caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  Caption.remove(u'&');
  Caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return Caption;
}

// Every '&' is doubled, so the menu shows it literally instead of taking it as an accelerator.
QString MenuItemText(QString Name) { return Name.replace(u'&', QStringLiteral("&&")); }

QString MonthName(int Month) { return KvStrToString(MonthToStr(Month)); }

QString ShortMonthName(int Month) {
  // English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
  static constexpr std::array<TLanguageStrings, 12> Names = {{
      {"Jan", "jan", "Jan", "janv", "ene", "gen", "jan", "jan"},
      {"Feb", "feb", "Feb", "févr", "feb", "feb", "feb", "feb"},
      {"Mar", "mrt", "März", "mars", "mar", "mar", "mar", "mar"},
      {"Apr", "apr", "Apr", "avr", "abr", "apr", "apr", "apr"},
      {"May", "mei", "Mai", "mai", "may", "mag", "maj", "maj"},
      {"Jun", "jun", "Juni", "juin", "jun", "giu", "jun", "jun"},
      {"Jul", "jul", "Juli", "juil", "jul", "lug", "jul", "jul"},
      {"Aug", "aug", "Aug", "août", "ago", "ago", "aug", "aug"},
      {"Sep", "sep", "Sep", "sept", "sep", "set", "sep", "sep"},
      {"Oct", "okt", "Okt", "oct", "oct", "ott", "okt", "okt"},
      {"Nov", "nov", "Nov", "nov", "nov", "nov", "nov", "nov"},
      {"Dec", "dec", "Dez", "déc", "dic", "dic", "dec", "dec"},
  }};
  // Months outside 1..12 give an empty text.
  if (Month < 1 || Month > 12) return {};
  return LangStr(Names[static_cast<size_t>(Month - 1)]);
}

QString DateTimeText(const QDateTime& Time, const QString& Pattern) {
  // The month names go in quoted, so that the C locale writes the rest of the pattern.
  const auto Quoted = [](const QString& Name) {
    // Single quotes inside a name are doubled, as the quoted text of a QLocale pattern requires.
    return u'\'' + QString(Name).replace(u'\'', QStringLiteral("''")) + u'\'';
  };
  QString Own;
  bool InQuote = false;
  for (qsizetype I = 0; I < Pattern.size();) {
    const QChar C = Pattern[I];
    // A quote toggles quoted mode, so an 'M' inside quoted text is copied as it stands.
    if (C == u'\'') InQuote = !InQuote;
    if (InQuote || C != u'M') {
      Own += C;
      ++I;
      continue;
    }
    qsizetype Run = 1;
    while (I + Run < Pattern.size() && Pattern[I + Run] == u'M') ++Run;
    const int Month = Time.date().month();
    // Runs of four or more M become the long name and MMM the short one. M and MM stay for the C
    // locale to write as a number.
    Own += Run >= 4 ? Quoted(MonthName(Month)) : Run == 3 ? Quoted(ShortMonthName(Month)) : QString(Run, u'M');
    I += Run;
  }
  // The C locale writes every other part of the pattern, so any remaining names such as days come
  // out in English.
  return QLocale::c().toString(Time, Own);
}
