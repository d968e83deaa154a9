/*
 * Writes angles in radians as position and course texts and reads position texts back. Writing
 * rounds once, in integer units of the last printed decimal, then splits those units into degrees,
 * minutes and seconds, so every carry is exact. Reading strips a hemisphere letter or sign, lets
 * SplitFields cut the rest into at most three marked or unmarked numbers, checks each with
 * ParseNumber and sums them as degrees. The reduce functions compute in double with std::remainder
 * or std::fmod and guard the ends of their ranges.
 */
#include "KvAngleText.h"

#include <kvlib/base/KvInternal.h>

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2.0 * std::numbers::pi;
// Half the spacing of Singles between 2 and 4: the rounding error of a Single near π.
constexpr double SingleHalfUlpAtPi = 1.0 / (1 << 23);

// Indexed by the number of decimals, which callers clamp to 0..9 first, so the index always stays
// inside the table.
constexpr std::array<int64_t, 10> Pow10{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

QString DecimalPoint() { return QLocale().decimalPoint(); }

// Zero-fills on the left; a number longer than Digits is kept whole.
QString Padded(int64_t Value, int Digits) { return QString::number(Value).rightJustified(Digits, u'0'); }

QString Letter(char32_t C) { return QString::fromUcs4(&C, 1); }

void Assign(KvString* Text, const QString& S) {
  if (Text) Text->Assign(S.toStdString());
}

bool SameLetter(QChar C, char32_t Letter) {
  if (Letter == 0) return false;
  const QString L = QString::fromUcs4(&Letter, 1);
  return QString(C).compare(L, Qt::CaseInsensitive) == 0;
}

// Deg, Min and Sec are 0, 1 and 2, the field index each mark must sit on in StrToAngleTry; None is
// -1 so it never equals an index.
enum class TMark { None = -1, Deg = 0, Min = 1, Sec = 2 };

struct TField {
  QString Number;  // digits and at most one '.'
  TMark Mark = TMark::None;
};

TMark MarkOf(QChar C) {
  switch (C.unicode()) {
    case 0x00B0:  // degree sign
    case 0x00BA:  // masculine ordinal, often typed for the degree sign
      return TMark::Deg;
    case u'\'':
    case 0x2032:  // prime
    case 0x2019:  // right single quotation mark, what editors make of an apostrophe
      return TMark::Min;
    case u'"':
    case 0x2033:  // double prime
    case 0x201D:  // right double quotation mark
      return TMark::Sec;
    default:
      return TMark::None;
  }
}

// A letter that can only be a hemisphere letter: º is a letter to Unicode but a degree mark here.
bool IsLetter(QChar C) { return C.isLetter() && MarkOf(C) == TMark::None; }

bool IsDecimalSeparator(QChar C, const QString& LocalePoint) {
  return C == u'.' || C == u',' || (LocalePoint.size() == 1 && C == LocalePoint[0]);
}

// Splits the body (no sign, no letter) into numbers with their marks; nullopt for any character
// that has no place in a position.
std::optional<std::vector<TField>> SplitFields(const QString& Body) {
  const QString LocalePoint = DecimalPoint();
  std::vector<TField> Fields;
  bool InNumber = false;
  // A run of digits and separators is one number; a blank or a mark ends it, so a digit after a
  // mark starts a new field. Example: "52°10.5'" gives {"52", Deg} and {"10.5", Min}.
  for (qsizetype I = 0; I < Body.size(); ++I) {
    const QChar C = Body[I];
    if (C.isDigit() && C.unicode() < 128) {
      if (!InNumber) Fields.emplace_back();
      Fields.back().Number += C;
      InNumber = true;
    } else if (IsDecimalSeparator(C, LocalePoint)) {
      // Every separator becomes '.', and it may start a number, so ",5" is the field ".5"; more
      // than one point is left for ParseNumber to reject.
      if (!InNumber) Fields.emplace_back();
      Fields.back().Number += u'.';
      InNumber = true;
    } else if (C.isSpace()) {
      InNumber = false;
    } else {
      TMark Mark = MarkOf(C);
      if (Mark == TMark::None) return std::nullopt;
      // Two apostrophes stand for the seconds sign.
      if (Mark == TMark::Min && I + 1 < Body.size() && Body[I + 1] == u'\'') {
        Mark = TMark::Sec;
        ++I;
      }
      // A mark needs a number before it that has no mark yet, so "°52" and "52°'" are both
      // rejected.
      if (Fields.empty() || Fields.back().Mark != TMark::None) return std::nullopt;
      Fields.back().Mark = Mark;
      InNumber = false;
    }
  }
  return Fields;
}

// A number of digits with at most one decimal point and at least one digit.
std::optional<double> ParseNumber(const QString& S, bool& HasFraction) {
  const qsizetype Point = S.indexOf(u'.');
  if (Point >= 0 && S.indexOf(u'.', Point + 1) >= 0) return std::nullopt;
  if (S.isEmpty() || S == QStringLiteral(".")) return std::nullopt;
  HasFraction = Point >= 0;
  bool Ok = false;
  // The C locale reads '.' whatever the user's locale, since SplitFields already turned every
  // separator into '.'; a leading point gets a "0" in front.
  const double V = QLocale::c().toDouble(S.startsWith(u'.') ? u'0' + S : S, &Ok);
  if (!Ok || !std::isfinite(V)) return std::nullopt;
  return V;
}

}  // namespace

// Example: the Single nearest π is about 8.7e-8 above π; std::remainder gives about -π + 8.7e-8,
// which is below -π + 2^-23, so 2π is added back and π stays positive.
float ReduceAngleF(float Angle) {
  double R = std::remainder(static_cast<double>(Angle), TwoPi);
  if (R < -Pi + SingleHalfUlpAtPi) R += TwoPi;
  return static_cast<float>(R);
}

// std::remainder can give exactly -π (for Angle = -π the quotient -0.5 ties to 0), which is moved
// to π to keep the range half-open.
double ReduceAngleD(double Angle) {
  double R = std::remainder(Angle, TwoPi);
  if (R <= -Pi) R += TwoPi;
  return R;
}

// std::fmod keeps the sign of Angle, so negatives are lifted by 2π; a tiny negative such as -1e-9
// then rounds to the Single 2π and is returned as 0.
float ReduceAngle0F(float Angle) {
  double R = std::fmod(static_cast<double>(Angle), TwoPi);
  if (R < 0) R += TwoPi;
  const auto F = static_cast<float>(R);
  return F >= static_cast<float>(TwoPi) ? 0.0f : F;
}

double ReduceAngle0D(double Angle) {
  double R = std::fmod(Angle, TwoPi);
  if (R < 0) R += TwoPi;
  // A tiny negative angle rounds up to 2π itself.
  return R >= TwoPi ? 0.0 : R;
}

const std::array<int32_t, 3>& GetDefAngleDecimals() {
  static const std::array<int32_t, 3> Decimals{5, 3, 1};
  return Decimals;
}

bool AngleToStr1(KvString* Text, double Angle, int32_t Decimals, char32_t PosLetter, char32_t NegLetter, int32_t Format,
                 int32_t Kind, int32_t Flags) {
  Assign(Text, {});
  if (!std::isfinite(Angle) || (Kind != AngleKindLatitude && Kind != AngleKindLongitude)) return false;
  if (Format < AngleFormatDeg || Format > AngleFormatDegMinSec) return false;
  // Reduced in radians before conversion, so 270° is written as -90° (or with NegLetter).
  if (Kind == AngleKindLongitude) Angle = ReduceAngleD(Angle);
  double Degrees = Angle * 180.0 / Pi;
  if (Kind == AngleKindLatitude) {
    // Allow the rounding of a ±90° that went through radians and back.
    if (std::fabs(Degrees) > 90.0 + 1e-9) return false;
    Degrees = std::clamp(Degrees, -90.0, 90.0);
  }
  const int Dec = std::clamp(Decimals, 0, 9);
  const int64_t Scale = Pow10[static_cast<size_t>(Dec)];
  const int64_t PerDegree = Format == AngleFormatDeg ? 1 : Format == AngleFormatDegMin ? 60 : 3600;
  // Round once, in units of the last decimal, so that carries ripple into minutes and degrees.
  const auto Units = static_cast<int64_t>(std::llround(std::fabs(Degrees) * static_cast<double>(PerDegree * Scale)));
  // Tested on the rounded units, so -0.0001° with 3 decimals in format 0 is written "00.000°",
  // without a minus.
  const bool Negative = Degrees < 0 && Units != 0;
  const int64_t Whole = Units / Scale;
  const int64_t Fraction = Units % Scale;
  const int DegDigits = Kind == AngleKindLatitude ? 2 : 3;
  const QString Tail = Dec > 0 ? DecimalPoint() + Padded(Fraction, Dec) : QString();

  QString S;
  switch (Format) {
    case AngleFormatDeg:
      S = Padded(Whole, DegDigits) + Tail + u'\u00B0';
      break;
    case AngleFormatDegMin:
      S = Padded(Whole / 60, DegDigits) + QStringLiteral("\u00B0 ") + Padded(Whole % 60, 2) + Tail + u'\'';
      break;
    default:
      S = Padded(Whole / 3600, DegDigits) + QStringLiteral("\u00B0 ") + Padded(Whole / 60 % 60, 2) +
          QStringLiteral("' ") + Padded(Whole % 60, 2) + Tail + u'"';
      break;
  }
  if (Flags & AngleFlagHemisphere)
    S += u' ' + Letter(Negative ? NegLetter : PosLetter);
  else if (Negative)
    S.prepend(u'-');
  Assign(Text, S);
  return true;
}

bool StrToAngleTry(double& V, KvStrView Text, char32_t PosLetter, char32_t NegLetter, int32_t Kind, int32_t Flags) {
  if (Kind != AngleKindLatitude && Kind != AngleKindLongitude) return false;
  QString S = KvToQString(Text).trimmed();

  // The hemisphere letter, first or last.
  int Sign = 0;
  bool HasLetter = false;
  // Only the first or last character is tried as a letter; a letter elsewhere, or a second one,
  // reaches SplitFields and makes it fail.
  if (!S.isEmpty() && (IsLetter(S.front()) || IsLetter(S.back()))) {
    const bool Leading = IsLetter(S.front());
    const QChar L = Leading ? S.front() : S.back();
    if (!(Flags & AngleFlagHemisphere)) return false;
    if (SameLetter(L, PosLetter))
      Sign = 1;
    else if (SameLetter(L, NegLetter))
      Sign = -1;
    else
      return false;
    HasLetter = true;
    S = (Leading ? S.mid(1) : S.chopped(1)).trimmed();
  }
  // U+2212 is the typeset minus sign. A sign after a letter, as in "N -52", is rejected.
  if (!S.isEmpty() && (S.front() == u'+' || S.front() == u'-' || S.front() == QChar(0x2212))) {
    if (HasLetter) return false;
    Sign = S.front() == u'+' ? 1 : -1;
    S = S.mid(1).trimmed();
  }
  if (Sign == 0) Sign = 1;

  const auto Fields = SplitFields(S);
  if (!Fields || Fields->empty() || Fields->size() > 3) return false;
  double Value = 0;
  for (size_t I = 0; I < Fields->size(); ++I) {
    const TField& F = (*Fields)[I];
    // An unmarked number takes the meaning of its position; a marked one must match it, so "10'"
    // alone (minutes in the degrees place) is rejected.
    if (F.Mark != TMark::None && static_cast<size_t>(F.Mark) != I) return false;
    bool HasFraction = false;
    const auto N = ParseNumber(F.Number, HasFraction);
    if (!N) return false;
    if (HasFraction && I + 1 != Fields->size()) return false;
    if (I > 0 && *N >= 60.0) return false;
    Value += *N / std::pow(60.0, static_cast<double>(I));
  }
  if (Value > (Kind == AngleKindLatitude ? 90.0 : 180.0)) return false;
  V = Sign * Value * Pi / 180.0;
  return true;
}

double StrToAngleDef(KvStrView Text, double Default, char32_t PosLetter, char32_t NegLetter, int32_t Kind, int32_t Flags) {
  double V = Default;
  return StrToAngleTry(V, Text, PosLetter, NegLetter, Kind, Flags) ? V : Default;
}

bool AngleToStr2(KvString* Text, double Angle, int32_t A1, int32_t A2, int32_t A3) {
  Assign(Text, {});
  if (!std::isfinite(Angle)) return false;
  // Both counts are clamped, not checked: A1 of 12 becomes 9 decimals and A2 of 0 becomes 1 digit.
  const int Dec = std::clamp(A1, 0, 9);
  const int Digits = std::clamp(A2, 1, 9);
  const int64_t Scale = Pow10[static_cast<size_t>(Dec)];
  double Degrees = Angle * 180.0 / Pi;
  const bool Reduce = (A3 & 1) != 0;
  if (Reduce) {
    Degrees = std::fmod(Degrees, 360.0);
    if (Degrees < 0) Degrees += 360.0;
  }
  // Units beyond 64 bits would come out as garbage: no angle that large is a course.
  if (!(std::fabs(Degrees) * static_cast<double>(Scale) < 9e18)) return false;
  auto Units = static_cast<int64_t>(std::llround(std::fabs(Degrees) * static_cast<double>(Scale)));
  // A reduced course just below 360 can round up to it: 359.96 with 1 decimal gives 3600 units,
  // written as 0.0.
  if (Reduce && Units >= 360 * Scale) Units = 0;
  QString S = Padded(Units / Scale, Digits);
  if (Dec > 0) S += DecimalPoint() + Padded(Units % Scale, Dec);
  if (Degrees < 0 && Units != 0) S.prepend(u'-');
  Assign(Text, S);
  return true;
}

namespace {

// English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
constexpr std::array<std::array<const char*, 8>, 16> CompassPoints = {{
    {"N", "N", "N", "N", "N", "N", "N", "N"},
    {"NNE", "NNO", "NNO", "NNE", "NNE", "NNE", "NNØ", "NNO"},
    {"NE", "NO", "NO", "NE", "NE", "NE", "NØ", "NO"},
    {"ENE", "ONO", "ONO", "ENE", "ENE", "ENE", "ØNØ", "ONO"},
    {"E", "O", "O", "E", "E", "E", "Ø", "O"},
    {"ESE", "OZO", "OSO", "ESE", "ESE", "ESE", "ØSØ", "OSO"},
    {"SE", "ZO", "SO", "SE", "SE", "SE", "SØ", "SO"},
    {"SSE", "ZZO", "SSO", "SSE", "SSE", "SSE", "SSØ", "SSO"},
    {"S", "Z", "S", "S", "S", "S", "S", "S"},
    {"SSW", "ZZW", "SSW", "SSO", "SSO", "SSO", "SSV", "SSV"},
    {"SW", "ZW", "SW", "SO", "SO", "SO", "SV", "SV"},
    {"WSW", "WZW", "WSW", "OSO", "OSO", "OSO", "VSV", "VSV"},
    {"W", "W", "W", "O", "O", "O", "V", "V"},
    {"WNW", "WNW", "WNW", "ONO", "ONO", "ONO", "VNV", "VNV"},
    {"NW", "NW", "NW", "NO", "NO", "NO", "NV", "NV"},
    {"NNW", "NNW", "NNW", "NNO", "NNO", "NNO", "NNV", "NNV"},
}};

}  // namespace

const std::array<const char*, 8>& CompassPointTexts(int32_t Point) {
  return CompassPoints[Point >= 0 && Point < 16 ? static_cast<size_t>(Point) : 0];
}
