/*
 * Line-edit fields for numbers and geographic angles, with the number formatting and parsing they
 * use and the messages shown when an entry is refused. TCustomEditEx holds what both edits share:
 * an optional undefined state in which blank text means no value, select-all on focus, a key
 * filter that upper-cases or replaces typed characters, and OnChange and OnExit callbacks.
 * TNumberEdit keeps its value in FValue and reads it back from the text on each change except its
 * own MakeText writes. On leaving, it rewrites the text from the value under the current limits
 * and type. TGeoEdit does the same for an angle through the angle routines, and ReadEntry refuses
 * out-of-range entries with a message.
 */
#include "KvEdits.h"

#include "HemisphereLetters.h"
#include "KvLibBinding.h"
#include "KvMsgBox.h"
#include "LanguageStrings.h"

#include <kvlib/geo/KvAngleText.h>

#include <kvlib/base/KvException.h>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <limits>

namespace {

constexpr TLanguageStrings TextBinaryTooLarge = {"Binary value is too large",      "Binaire waarde is te groot",
                                                 "Binärwert ist zu groß",          "Valeur binaire trop grande",
                                                 "Valor binario demasiado grande", "Valore binario troppo grande",
                                                 "Binær værdi er for stor",        "Binärt värde är för stort"};
constexpr TLanguageStrings TextNotBinary = {
    "Value is not binary",    "Waarde is niet binair",   "Wert ist nicht binär",  "La valeur n'est pas binaire",
    "El valor no es binario", "Il valore non è binario", "Værdien er ikke binær", "Värdet är inte binärt"};

const QChar DegreeSign(0x00B0);

bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

// When the locale gives no decimal point, '.' is used. Both edits map a typed '.' or ',' to this
// character.
QChar DecimalSeparator() {
  const QString Point = QLocale().decimalPoint();
  return Point.isEmpty() ? QChar(u'.') : Point.front();
}

// Nearest integer, ties to even, saturated into Int64 (NaN gives 0).
int64_t RoundToInt64(long double V) {
  if (std::isnan(V)) return 0;
  const long double R = std::nearbyintl(V);
  // Values beyond the int64_t range saturate: 1e19 gives the maximum.
  if (R >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
  if (R <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(R);
}

bool TryBinStrToInt(const QString& Text, int64_t& Value, QString* Message) {
  // More than 32 characters is refused before parsing, so the value never exceeds 32 bits.
  if (Text.size() > 32) {
    if (Message) *Message = LangStr(TextBinaryTooLarge);
    return false;
  }
  uint32_t Bits = 0;
  for (const QChar C : Text) {
    if (C != u'0' && C != u'1') {
      if (Message) *Message = LangStr(TextNotBinary);
      return false;
    }
    Bits = Bits << 1 | (C == u'1' ? 1u : 0u);
  }
  // The bits are read as a signed 32-bit value, so 32 ones give -1. An empty text gives 0 and
  // success.
  Value = static_cast<int32_t>(Bits);
  return true;
}

bool TryHexToInt(const QString& Text, int64_t& Value) {
  // Empty text and more than 16 digits are refused. Sixteen digits fill 64 bits, so a first digit
  // of 8 or more gives a negative value; lowercase digits pass through toUpper.
  if (Text.isEmpty() || Text.size() > 16) return false;
  uint64_t V = 0;
  for (const QChar C : Text) {
    const int D = IsAsciiDigit(C)                                ? C.unicode() - u'0'
                  : (C.toUpper() >= u'A' && C.toUpper() <= u'F') ? C.toUpper().unicode() - u'A' + 10
                                                                 : -1;
    if (D < 0) return false;
    V = V << 4 | uint64_t(D);
  }
  Value = static_cast<int64_t>(V);
  return true;
}

// |V| as Precision significant digits and the decimal exponent of the first: d.ddd x 10^Exponent.
struct TDecimalDigits {
  QString Digits;
  int Exponent = 0;
};

TDecimalDigits ToDecimalDigits(double V, int Precision) {
  char Buffer[64];
  // %e with Precision - 1 decimals gives Precision significant digits, rounded by printf: 1234.5
  // at Precision 3 is "1.23e+03", so Digits "123" and Exponent 3.
  std::snprintf(Buffer, sizeof Buffer, "%.*e", Precision - 1, std::fabs(V));
  const QString S = QString::fromLatin1(Buffer);
  const qsizetype E = S.indexOf(u'e');
  TDecimalDigits D;
  D.Digits = S.left(E).remove(u'.');
  D.Exponent = S.mid(E + 1).toInt();
  return D;
}

QString ExponentText(int Exponent, int MinDigits, bool PlusSign) {
  // The digits are zero-padded to MinDigits: exponent -5 with 3 digits gives "E-005", and 5 with
  // PlusSign gives "E+005".
  QString Digits = QString::number(std::abs(Exponent));
  while (Digits.size() < MinDigits) Digits.prepend(u'0');
  return QStringLiteral("E") + (Exponent < 0 ? QStringLiteral("-") : (PlusSign ? QStringLiteral("+") : QString())) +
         Digits;
}

QString Scientific(const TDecimalDigits& D, QChar Separator, int ExponentDigits, bool PlusSign) {
  // Digits "123" with exponent 3 give "1.23E3", or "1.23E+03" with 2 exponent digits and a plus
  // sign.
  QString S = D.Digits.left(1);
  if (D.Digits.size() > 1) S += Separator + D.Digits.mid(1);
  return S + ExponentText(D.Exponent, ExponentDigits, PlusSign);
}

// Digits placed around the decimal point: d.ddd x 10^Exponent written out in full.
QString Positional(const TDecimalDigits& D, QChar Separator) {
  QString Int, Frac;
  // For Digits "123", exponent 1 gives "12.3", exponent 4 pads to "12300", and exponent -2 puts
  // one zero before the digits: "0.0123".
  if (D.Exponent >= 0) {
    Int = D.Digits.left(D.Exponent + 1);
    while (Int.size() < D.Exponent + 1) Int += u'0';
    Frac = D.Digits.mid(D.Exponent + 1);
  } else {
    Int = QStringLiteral("0");
    Frac = QString(-D.Exponent - 1, u'0') + D.Digits;
  }
  return Frac.isEmpty() ? Int : Int + Separator + Frac;
}

// True when no digit but 0 comes before the exponent, so a value that rounds to "0.00" is written
// without a minus sign.
bool IsZeroText(const QString& S) {
  for (const QChar C : S) {
    if (C == u'E') return true;
    if (IsAsciiDigit(C) && C != u'0') return false;
  }
  return true;
}

}  // namespace

// ---- free routines

int64_t BinStrToInt(const QString& Text) {
  int64_t Value = 0;
  QString Message;
  if (!TryBinStrToInt(Text, Value, &Message)) throw Exception(Message);
  return Value;
}

QString IntToBinStr(int64_t Value, int Digits) {
  // Only the low 32 bits are written, at least Digits wide and wide enough for the highest set
  // bit: 5 gives "101" with Digits 1 and "00000101" with Digits 8.
  Digits = std::clamp(Digits, 1, 32);
  const auto Bits = static_cast<uint32_t>(Value);
  int Highest = 0;  // position (1-based) of the highest set bit
  for (int B = 31; B >= 0; --B)
    if (Bits >> B & 1u) {
      Highest = B + 1;
      break;
    }
  const int Length = std::max(Digits, Highest);
  QString S(Length, u'0');
  for (int I = 0; I < Length; ++I)
    if (Bits >> (Length - 1 - I) & 1u) S[I] = u'1';
  return S;
}

QString FormatFloatText(long double Value, TNumberEditType Type, int Precision, int Digits, QChar Separator) {
  const double V = static_cast<double>(Value);
  if (std::isnan(V)) return QStringLiteral("NAN");
  if (std::isinf(V)) return V > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Precision counts significant digits.
  Precision = std::clamp(Precision, 1, 17);
  const QString Sign = V < 0 ? QStringLiteral("-") : QString();
  QString S;
  switch (Type) {
    case etFloatExponent:
      // Here Digits is the minimum exponent width (0..4), and the exponent always carries a sign.
      S = Scientific(ToDecimalDigits(V, Precision), Separator, std::clamp(Digits, 0, 4), true);
      break;
    case etFloatFixed: {
      const int Decimals = std::clamp(Digits, 0, 18);
      TDecimalDigits D = ToDecimalDigits(V, Precision);
      // When there are more integer digits than Precision can show, the value turns scientific:
      // 123456 at Precision 4 becomes "1.235E5".
      if (V != 0 && D.Exponent >= Precision) {
        S = Scientific(D, Separator, 0, false);  // more integer digits than Precision
      } else if (D.Exponent + 1 + Decimals <= Precision) {
        char Buffer[400];  // rounding to the decimals keeps fewer digits than Precision
        std::snprintf(Buffer, sizeof Buffer, "%.*f", Decimals, std::fabs(V));
        S = QString::fromLatin1(Buffer).replace(u'.', Separator);
      } else {
        // The significant digits stop at Precision and the rest of the decimals are zeros:
        // 1.23456789 at Precision 4 with 6 decimals gives "1.235", padded to "1.235000".
        D.Digits = D.Digits.left(std::max(0, D.Exponent + 1 + Decimals));
        S = Positional(D, Separator);
        const qsizetype Point = S.indexOf(Separator);
        const int Have = Point < 0 ? 0 : static_cast<int>(S.size() - Point - 1);
        if (Decimals > 0 && Point < 0) S += Separator;
        S += QString(Decimals - Have, u'0');
      }
      break;
    }
    default: {  // general: the shorter of fixed and scientific, without trailing zeros
      if (V == 0) return QStringLiteral("0");
      TDecimalDigits D = ToDecimalDigits(V, Precision);
      while (D.Digits.size() > 1 && D.Digits.endsWith(u'0')) D.Digits.chop(1);
      S = D.Exponent < Precision && std::fabs(V) >= 1e-5 ? Positional(D, Separator)
                                                         : Scientific(D, Separator, std::clamp(Digits, 0, 4), false);
      break;
    }
  }
  // The minus sign comes last and is dropped when the text shows only zeros.
  return IsZeroText(S) ? S : Sign + S;
}

// ---- TCustomEditEx

TCustomEditEx::TCustomEditEx(QWidget* Parent) : THandlerBoundary(Parent) {
  resize(121, 25);
  // Each text change, typed or set, goes through the virtual Change before the OnChange callback.
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

// A length of 0 or less means the line edit's largest length, 32767.
void TCustomEditEx::SetMaxLength(int Length) { setMaxLength(Length <= 0 ? 32767 : Length); }

void TCustomEditEx::Change() {
  if (OnChange) OnChange();
}

void TCustomEditEx::SetUndefinedState(bool B) {
  // Becoming undefined is ignored unless it is allowed; a real change rewrites the text, which is
  // empty while undefined.
  if ((B && !FUndefinedAllowed) || B == FUndefinedState) return;
  FUndefinedState = B;
  MakeText();
}

void TCustomEditEx::SetUndefinedAllowed(bool B) {
  FUndefinedAllowed = B;
  if (!B) FUndefinedState = false;
  MakeText();
}

bool TCustomEditEx::ReadUndefined(const QString& Text) {
  if (!FUndefinedAllowed) return false;
  // Non-blank text also ends the undefined state, so after a false return the caller reads a
  // value.
  FUndefinedState = Text.trimmed().isEmpty();
  return FUndefinedState;
}

void TCustomEditEx::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  // When focus comes with the left button held, as from a click, the text is not selected.
  if (FAutoSelect && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TCustomEditEx::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  // DoExit runs before OnExit, so the callback sees the text and value the edit settled on.
  DoExit();
  if (OnExit) OnExit();
}

void TCustomEditEx::FilterKey(QKeyEvent* Event, bool AsciiOnly, const std::function<bool(QChar&)>& Accept) {
  const QString Typed = Event->text();
  // Only a single printable character without Ctrl, Alt or Meta is filtered, and only ASCII when
  // AsciiOnly is set. Editing keys and shortcuts go to QLineEdit unchanged.
  const bool Printable = Typed.size() == 1 && Typed[0].isPrint() && (!AsciiOnly || Typed[0].unicode() <= 126) &&
                         !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!Printable) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  QChar C = Typed[0].toUpper();
  // The event is accepted first, so a refused character is swallowed.
  Event->accept();
  if (!Accept(C)) return;
  // An unchanged character takes the normal path. A changed one, such as 'e' turned to 'E' or ','
  // replaced by the separator, is inserted directly, and only when the edit is writable.
  if (C == Typed[0])
    QLineEdit::keyPressEvent(Event);
  else if (!isReadOnly())
    insert(QString(C));  // as typed: the length limit holds
}

// ---- TNumberEdit

TNumberEdit::TNumberEdit(QWidget* Parent) : TCustomEditEx(Parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetMaxLength(32);
  MakeText();
}

long double TNumberEdit::Clamp(long double X) const {
  if (!LimitsApply()) return X;
  if (X < FMin) return FMin;
  if (X > FMax) return FMax;
  return X;
}

void TNumberEdit::SetValue(long double X) {
  // When the value is the same, defined and within the limits, nothing happens; otherwise it is
  // clamped and the undefined state ends.
  if (!UndefinedState() && X == FValue && Clamp(X) == X) return;
  FValue = Clamp(X);
  ClearUndefined();
  MakeText();
}

void TNumberEdit::SetMin(long double X) {
  if (X == FMin) return;
  FMin = X;
  // A minimum above the maximum drags the maximum with it.
  if (X > FMax) FMax = X;
  // New limits re-clamp the value; an undefined edit stays undefined.
  const long double Clamped = Clamp(FValue);
  if (Clamped != FValue) {
    FValue = Clamped;
    MakeText();
  }
}

void TNumberEdit::SetMax(long double X) {
  if (X == FMax) return;
  FMax = X;
  if (!(X >= FMin)) FMin = X;  // also when the two cannot be compared
  const long double Clamped = Clamp(FValue);
  if (Clamped != FValue) {
    FValue = Clamped;
    MakeText();
  }
}

void TNumberEdit::SetEditType(TNumberEditType Type) {
  if (Type == FEditType) return;
  long double V = FValue;
  // The text is read under the old type before the switch, because the new type would read it
  // differently. A failed read keeps FValue, and an out-of-range read gives a limit.
  TryGetValue(V);
  FEditType = Type;
  // An undefined edit keeps its value unclamped and shows empty text.
  if (UndefinedState()) {
    FValue = V;
    MakeText();
    return;
  }
  FValue = Clamp(V);
  MakeText();
}

void TNumberEdit::SetDigits(int N) {
  N = std::max(N, 0);
  if (N == FDigits) return;
  FDigits = N;
  MakeText();
}

void TNumberEdit::SetPrecision(int N) {
  if (N == FPrecision) return;
  FPrecision = N;
  MakeText();
}

// The value is rounded to nearest with ties to even, so 2.5 gives 2.
int64_t TNumberEdit::AsInteger() const { return UndefinedState() ? 0 : RoundToInt64(FValue); }

void TNumberEdit::Increment() {
  if (!UndefinedState()) SetValue(FValue + FStep);
}

void TNumberEdit::Decrement() {
  if (!UndefinedState()) SetValue(FValue - FStep);
}

bool TNumberEdit::TryGetValue(long double& V) {
  const QString Text = text();
  if (ReadUndefined(Text)) return false;
  // V holds the current value until a number is read, so unreadable text returns false with the
  // old value.
  V = FValue;
  long double Number = 0;
  bool Ok = false;
  switch (FEditType) {
    case etIntBinary: {
      int64_t I = 0;
      Ok = TryBinStrToInt(Text, I, nullptr);
      Number = static_cast<long double>(I);
      break;
    }
    case etIntDecimal: {
      // Decimal text is trimmed; binary and hex text is read as it stands.
      const qlonglong I = Text.trimmed().toLongLong(&Ok, 10);
      Number = static_cast<long double>(I);
      break;
    }
    case etIntHex: {
      int64_t I = 0;
      Ok = TryHexToInt(Text, I);
      Number = static_cast<long double>(I);
      break;
    }
    default: {
      QLocale Locale;
      // Group separators are refused, and an infinite result counts as a failure.
      Locale.setNumberOptions(QLocale::RejectGroupSeparator);
      const double D = Locale.toDouble(Text.trimmed(), &Ok);
      Ok = Ok && std::isfinite(D);
      Number = D;
      break;
    }
  }
  if (!Ok) return false;
  // Out of range, V gets the nearer limit and the result is false: with limits 0..100, "150" gives
  // 100.
  if (LimitsApply()) {
    if (Number < FMin) {
      V = FMin;
      return false;
    }
    if (Number > FMax) {
      V = FMax;
      return false;
    }
  }
  V = Number;
  return true;
}

void TNumberEdit::Change() {
  // The text written by MakeText is not parsed back, so the value does not become its own rounded
  // text.
  if (!FMakingText) {
    long double V = FValue;
    TryGetValue(V);
    FValue = V;
  }
  TCustomEditEx::Change();
}

void TNumberEdit::DoExit() {
  // Unreadable text falls back to the value, out-of-range text to the nearer limit, and the text
  // is rewritten from the result.
  long double V = FValue;
  TryGetValue(V);
  FValue = V;
  MakeText();
}

void TNumberEdit::MakeText() {
  QString Text;
  if (!UndefinedState()) {
    switch (FEditType) {
      case etIntBinary:
        Text = IntToBinStr(RoundToInt64(FValue), FDigits);
        break;
      case etIntDecimal:
        Text = QString::number(RoundToInt64(FValue));
        break;
      case etIntHex: {
        // Hex shows the 64-bit pattern, so -1 gives "FFFFFFFFFFFFFFFF"; shorter texts are
        // zero-padded to FDigits.
        Text = QString::number(static_cast<quint64>(RoundToInt64(FValue)), 16).toUpper();
        if (Text.size() < FDigits) Text.prepend(QString(FDigits - Text.size(), u'0'));
        break;
      }
      default:
        Text = FormatFloatText(FValue, FEditType, FPrecision, FDigits, DecimalSeparator());
        break;
    }
  }
  // FMakingText marks the textChanged that setText fires, so Change skips parsing it.
  FMakingText = true;
  setText(Text);
  FMakingText = false;
}

void TNumberEdit::keyPressEvent(QKeyEvent* Event) {
  FilterKey(Event, true, [this](QChar& C) {
    switch (FEditType) {
      case etIntBinary:
        return C == u'0' || C == u'1';
      case etIntDecimal:
        return IsAsciiDigit(C) || C == u'-';
      case etIntHex:
        return C == u'$' || IsAsciiDigit(C) || (C >= u'A' && C <= u'F');
      default: {
        const QChar Separator = DecimalSeparator();
        // Letters arrive upper-cased, so a typed 'e' is accepted as the exponent 'E'.
        if (C == u'.' || C == u',') C = Separator;
        return C == u'+' || C == u'-' || IsAsciiDigit(C) || C == u'E' || C == Separator;
      }
    }
  });
}

// ---- positions

namespace {

// The position text of the engine with hemisphere letters; empty when it has none for the value.
QString PositionText(double Angle, int Format, QChar PosLetter, QChar NegLetter, int Kind) {
  const std::array<int32_t, 3>& Decimals = GetDefAngleDecimals();
  const int32_t Places = Decimals[static_cast<size_t>(std::clamp(Format, 0, 2))];
  TKvStringPtr Text = KvStrCreateEmpty();
  if (!AngleToStr1(Text.get(), Angle, Places, PosLetter.unicode(), NegLetter.unicode(), Format, Kind,
                   AngleFlagHemisphere))
    return {};
  return KvStrToString(Text.get());
}

}  // namespace

TGeoEdit::TGeoEdit(QWidget* Parent) : TCustomEditEx(Parent) { SetLanguageTexts(); }

void TGeoEdit::SetLanguageTexts() {
  const bool Lat = FGeoEditType == getLat;
  const TLanguageStrings& Neg = Lat ? LetterSouth : LetterWest;
  const TLanguageStrings& Pos = Lat ? LetterNorth : LetterEast;
  // The letters of the current language are shown. Entry 0's letters are the ones given to the
  // angle parser, which is why TryParse maps one set to the other.
  FNegLetter = LangStr(Neg).front();
  FPosLetter = LangStr(Pos).front();
  FNegLetterEnglish = QChar::fromLatin1(Neg[0][0]);
  FPosLetterEnglish = QChar::fromLatin1(Pos[0][0]);
  MakeText();
}

void TGeoEdit::SetGeoEditType(TGeoEditType Type) {
  if (Type == FGeoEditType) return;
  FGeoEditType = Type;
  SetLanguageTexts();
}

TGeoEditFormat TGeoEdit::GeoEditFormat() const {
  // Any index other than 0 and 1 counts as degrees, minutes and seconds.
  switch (FAngleFormat) {
    case 0:
      return gefDeg;
    case 1:
      return gefDegMin;
    default:
      return gefDegMinSec;
  }
}

void TGeoEdit::SetGeoEditFormat(TGeoEditFormat Format) {
  SetAngleFormat(Format == gefDeg ? 0 : (Format == gefDegMin ? 1 : 2));
}

void TGeoEdit::SetAngleFormat(int Index) {
  if (Index == FAngleFormat) return;
  FAngleFormat = Index;
  MakeText();
}

void TGeoEdit::SetValue(double V) {
  // No range is applied here; ReadEntry checks the range.
  if (!UndefinedState() && V == FValue) return;
  ClearUndefined();
  FValue = V;
  MakeText();
}

bool TGeoEdit::TryParse(double& V) {
  const bool WasUndefined = UndefinedState();
  if (ReadUndefined(text())) return false;
  const QString Sep = QString(DecimalSeparator());
  QString Text = text().toUpper();
  // Both '.' and ',' become the locale separator, and the shown hemisphere letters are replaced by
  // the ones the parser expects.
  Text.replace(u',', Sep).replace(u'.', Sep);
  Text.replace(FNegLetter.toUpper(), FNegLetterEnglish).replace(FPosLetter.toUpper(), FPosLetterEnglish);
  if (StrToAngleTry(V, TKvStrArg(Text), FPosLetterEnglish.unicode(), FNegLetterEnglish.unicode(), Kind(),
                    AngleFlagHemisphere))
    return true;
  // A text that is no position gives no value: an edit without one (an empty field) stays so,
  // instead of showing the value 0 it never had.
  RestoreUndefinedState(WasUndefined);
  return false;
}

bool TGeoEdit::ReadEntry(double& V, const QString& Caption) {
  const bool Lat = FGeoEditType == getLat;
  // The limits are in radians.
  const double Limit = Lat ? std::numbers::pi / 2 : std::numbers::pi;
  // An empty field of an edit that may be without a value is no refusal.
  if (UndefinedAllowed() && text().trimmed().isEmpty()) {
    ReadUndefined(text());
    return true;
  }
  // The text as the edit made it: the value itself, not its rounded text read back.
  if (!UndefinedState() && text() == PositionText(FValue, FAngleFormat, FPosLetter, FNegLetter, Kind())) {
    V = FValue;
    return true;
  }
  double Read = V;
  // Unreadable, infinite and out-of-range values are refused: 95 degrees of latitude exceeds pi/2.
  if (TryParse(Read) && std::isfinite(Read) && std::abs(Read) <= Limit) {
    V = Read;
    FValue = Read;
    ClearUndefined();
    return true;
  }
  const QString Degrees = QString::number(Lat ? 90 : 180) + DegreeSign + u' ';
  RefuseEntry(this, EntryRangeMessage(Caption, text(), Degrees + FNegLetter, Degrees + FPosLetter));
  return false;
}

void TGeoEdit::DoExit() {
  double V = FValue;
  // With FKeepRefusedText set, unreadable non-blank text stays for correction. Otherwise the text
  // is rewritten from the value, and blank text ends up empty.
  if (TryParse(V))
    FValue = V;
  else if (FKeepRefusedText && !text().trimmed().isEmpty())
    return;
  MakeText();
}

void TGeoEdit::MakeText() {
  const QString Text =
      UndefinedState() ? QString() : PositionText(FValue, FAngleFormat, FPosLetter, FNegLetter, Kind());
  setText(Text);
}

void TGeoEdit::keyPressEvent(QKeyEvent* Event) {
  // Non-ASCII input is allowed, since the degree sign and a language's letters may lie beyond
  // ASCII. Letters are compared upper-cased, as FilterKey delivers them.
  FilterKey(Event, false, [this](QChar& C) {
    const QChar Separator = DecimalSeparator();
    if (C == u'.' || C == u',') C = Separator;
    return C == u' ' || C == u'"' || C == u'\'' || C == u'+' || C == u'-' || IsAsciiDigit(C) || C == DegreeSign ||
           C == FNegLetter.toUpper() || C == FPosLetter.toUpper() || C == FNegLetterEnglish || C == FPosLetterEnglish ||
           C == Separator;
  });
}

// ---- refused entries

namespace {

constexpr TLanguageStrings TextNotAccepted = {
    "%1: \"%2\" is not accepted.\n\nEnter a value from %3 to %4.",
    "%1: \"%2\" wordt niet geaccepteerd.\n\nGeef een waarde van %3 tot %4 op.",
    "%1: \"%2\" wird nicht angenommen.\n\nGeben Sie einen Wert von %3 bis %4 ein.",
    "%1 : « %2 » n'est pas accepté.\n\nSaisissez une valeur de %3 à %4.",
    "%1: \"%2\" no se acepta.\n\nIntroduzca un valor de %3 a %4.",
    "%1: \"%2\" non è accettato.\n\nInserite un valore da %3 a %4.",
    "%1: \"%2\" accepteres ikke.\n\nAngiv en værdi fra %3 til %4.",
    "%1: \"%2\" godtas inte.\n\nAnge ett värde från %3 till %4."};
constexpr TLanguageStrings TextNameMissing = {
    "Please enter a name.",    "Geef een naam op.",     "Bitte geben Sie einen Namen ein.",
    "Veuillez saisir un nom.", "Introduzca un nombre.", "Inserite un nome.",
    "Angiv et navn.",          "Ange ett namn."};

}  // namespace

void RefuseEntry(QWidget* Field, const QString& Message) {
  // The message comes first. The field then gets focus and, for a line edit, its text is selected
  // for retyping; a null Field gets only the message.
  MessageDlg(Message, mtError, {mbOK}, 0);
  if (!Field) return;
  Field->setFocus(Qt::OtherFocusReason);
  if (auto* Edit = qobject_cast<QLineEdit*>(Field)) Edit->selectAll();
}

QString EntryRangeMessage(const QString& Caption, const QString& Entered, const QString& Min, const QString& Max) {
  QString Name = Caption;
  while (Name.endsWith(u':') || Name.endsWith(u' ')) Name.chop(1);
  return LangStr(TextNotAccepted).arg(Name.remove(u'&'), Entered.trimmed(), Min, Max);
}

QString EntryNameMissingMessage() { return LangStr(TextNameMissing); }
