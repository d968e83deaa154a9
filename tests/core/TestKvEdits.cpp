/*
 * Drives the number and geographic edit widgets the way a user would, by sending focus events and
 * simulated key clicks. It then checks the text shown, the parsed value and the undefined flag,
 * both while the focus is still in the edit and after it leaves. Parameterized tables cover typing
 * for each edit type and each language. Single tests cover defaults, how Min and Max interact,
 * switching the edit type, focus selection and callbacks, and the standalone binary and float
 * formatting helpers. Locale and language are set per test through scope guards, so decimal
 * separators and hemisphere letters are fixed and restored afterwards.
 */
#include <core/KvEdits.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>

#include "support/LocaleGuard.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QTest>

#include <cmath>

namespace {

// Sends a focus-out event straight to the widget, so the edit's leave handling (reparse, reformat,
// OnExit) runs without a real window owning the focus; the tab reason imitates the user tabbing
// away.
void Leave(QWidget& W) {
  QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&W, &Out);
}

// Clears the edit as a user would (select all, delete), then types Keys.
void TypeInto(TCustomEditEx& Edit, const char* Keys) {
  Edit.selectAll();
  // With the whole text selected, Delete empties the edit first, so Keys replace the previous
  // value (7 in the typing tests) instead of being inserted into it.
  QTest::keyClick(&Edit, Qt::Key_Delete);
  QTest::keyClicks(&Edit, QString::fromUtf8(Keys));
}

// One row of the typing table. The setup fields come first: type, limits, undefined switch and
// digits. Then come the keys and the expectations: the filtered text while typing, the undefined
// flag and value while still focused, and the text after leaving. The value is expected to be the
// same before and after leaving.
struct TTypingCase {
  const char* Name;
  TNumberEditType Type;
  double Min, Max;
  bool UndefinedEnable;
  int Digits;
  const char* Keys;
  const char* TextWhileTyping;
  bool Undefined;
  long double Value;
  const char* TextAfterExit;
};

class TNumberEditTyping : public ::testing::TestWithParam<TTypingCase> {};

TEST_P(TNumberEditTyping, TypedKeysGiveValueAndText) {
  const TTypingCase& C = GetParam();
  // The C locale fixes '.' as the decimal point, so the expected texts do not depend on the
  // machine's locale.
  TLocaleGuard Locale(QLocale::c());
  TNumberEdit Edit;
  Edit.SetEditType(C.Type);
  Edit.SetMin(C.Min);
  Edit.SetMax(C.Max);
  Edit.SetUndefinedEnable(C.UndefinedEnable);
  Edit.SetDigits(C.Digits);
  // Every case starts from 7, so rows whose input is rejected (a lone "-", or empty text without
  // undefined enabled) can show that the old value is kept and restored on exit.
  Edit.SetValue(7);
  TypeInto(Edit, C.Keys);
  EXPECT_EQ(Edit.text().toStdString(), C.TextWhileTyping);
  EXPECT_EQ(Edit.Undefined(), C.Undefined);
  // The value is checked before leaving: clamping already happens while typing ("25" with limits
  // 1..10 gives 10), while the text keeps what was typed until exit.
  EXPECT_EQ(Edit.Value(), C.Value);
  Leave(Edit);
  EXPECT_EQ(Edit.text().toStdString(), C.TextAfterExit);
  EXPECT_EQ(Edit.Value(), C.Value);
}

// Limits of 0..0, or any equal pair such as 5..5, switch limits off, so 99 passes. Digits pads
// integer texts on exit: binary "11" with 8 digits becomes "00000011", hex "ff" with 4 digits
// becomes "00FF". For etFloatFixed, Digits is the number of decimals after exit: 3.14159 with 2
// becomes "3.14".
const TTypingCase TypingCases[] = {
    {"Decimal", etIntDecimal, 0, 0, false, 3, "123", "123", false, 123, "123"},
    {"DecimalNegative", etIntDecimal, 0, 0, false, 3, "-42", "-42", false, -42, "-42"},
    {"DecimalDropsLetters", etIntDecimal, 0, 0, false, 3, "1a2.3", "123", false, 123, "123"},
    {"AboveMaxClampsAtOnce", etIntDecimal, 1, 10, false, 3, "25", "25", false, 10, "10"},
    {"BelowMinClamps", etIntDecimal, 1, 10, false, 3, "0", "0", false, 1, "1"},
    {"EqualLimitsDoNotApply", etIntDecimal, 5, 5, false, 3, "99", "99", false, 99, "99"},
    {"InvalidKeepsTheValue", etIntDecimal, 0, 0, false, 3, "-", "-", false, 7, "7"},
    {"EmptyWithoutUndefinedSnapsBack", etIntDecimal, 0, 0, false, 3, "", "", false, 7, "7"},
    {"EmptyIsUndefined", etIntDecimal, 0, 0, true, 3, "", "", true, 7, ""},
    {"Binary", etIntBinary, 0, 0, false, 3, "1012", "101", false, 5, "101"},
    {"BinaryPadsToDigits", etIntBinary, 0, 0, false, 8, "11", "11", false, 3, "00000011"},
    {"HexUpperCase", etIntHex, 0, 0, false, 4, "ff", "FF", false, 255, "00FF"},
    {"HexDropsOtherLetters", etIntHex, 0, 0, false, 1, "1g2", "12", false, 18, "12"},
    {"FloatPointBecomesSeparator", etFloatGeneral, 0, 0, false, 3, "1,5", "1.5", false, 1.5, "1.5"},
    {"FloatExponent", etFloatGeneral, 0, 0, false, 3, "1e3", "1E3", false, 1000, "1000"},
    {"FloatFixed", etFloatFixed, 0, 0, false, 2, "3.14159", "3.14159", false, 3.14159, "3.14"},
    {"FloatClamped", etFloatFixed, -1, 1, false, 1, "1.25", "1.25", false, 1, "1.0"},
};
// The lambda makes each row's Name the test-name suffix, so names must be unique and hold only
// identifier characters.
INSTANTIATE_TEST_SUITE_P(Cases, TNumberEditTyping, ::testing::ValuesIn(TypingCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TNumberEdit, DutchLocaleTypesAndShowsAComma) {
  // Under the Dutch locale, the '.' typed here is expected to be shown as the locale's ','.
  TLocaleGuard Locale(QLocale(QLocale::Dutch, QLocale::Netherlands));
  TNumberEdit Edit;
  Edit.SetEditType(etFloatGeneral);
  TypeInto(Edit, "2.25");
  EXPECT_EQ(Edit.text(), QStringLiteral("2,25"));
  EXPECT_EQ(Edit.Value(), 2.25L);
  // Switching the type and the digits reformats the value already held, with no retyping.
  Edit.SetEditType(etFloatFixed);
  Edit.SetDigits(1);
  EXPECT_EQ(Edit.text(), QStringLiteral("2,2"));  // 2.25 is exact in binary: the tie rounds to even
}

TEST(TNumberEdit, DefaultsAndUndefinedState) {
  TNumberEdit Edit;
  EXPECT_EQ(Edit.EditType(), etIntDecimal);
  EXPECT_EQ(Edit.text(), QStringLiteral("0"));
  EXPECT_EQ(Edit.Digits(), 3);
  EXPECT_EQ(Edit.Precision(), 7);
  EXPECT_EQ(Edit.Step(), 1.0L);
  EXPECT_EQ(Edit.maxLength(), 32);
  EXPECT_EQ(Edit.size(), QSize(121, 25));
  EXPECT_TRUE(Edit.alignment() & Qt::AlignRight);

  Edit.SetUndefined(true);  // not enabled: refused
  EXPECT_FALSE(Edit.Undefined());
  Edit.SetUndefinedEnable(true);
  Edit.SetValue(4.5L);
  EXPECT_EQ(Edit.AsInteger(), 4);  // ties to even
  Edit.SetUndefined(true);
  EXPECT_EQ(Edit.text(), QString());
  // An undefined edit reports 0 as an integer, whatever value it held before.
  EXPECT_EQ(Edit.AsInteger(), 0);
  // Stepping an undefined value does nothing; it stays undefined.
  Edit.Increment();
  EXPECT_TRUE(Edit.Undefined());
  Edit.SetValue(4.5L);  // same value, but undefined: becomes defined
  EXPECT_FALSE(Edit.Undefined());
  EXPECT_EQ(Edit.text(), QStringLiteral("4"));
  Edit.SetUndefined(true);
  // Turning the enable off also clears the undefined state, and the held 4.5 reappears as "4",
  // rounded half to even.
  Edit.SetUndefinedEnable(false);
  EXPECT_FALSE(Edit.Undefined());
  EXPECT_EQ(Edit.text(), QStringLiteral("4"));
}

TEST(TNumberEdit, LimitsPushEachOtherAndReclampTheValue) {
  TNumberEdit Edit;
  Edit.SetValue(50);
  Edit.SetMax(10);  // below Min 0? no: Min stays 0, the value is clamped to 10
  EXPECT_EQ(Edit.Min(), 0.0L);
  EXPECT_EQ(Edit.Value(), 10.0L);
  EXPECT_EQ(Edit.text(), QStringLiteral("10"));
  Edit.SetMax(-5);  // below Min: Min follows
  EXPECT_EQ(Edit.Min(), -5.0L);
  Edit.SetMin(20);  // above Max: Max follows; equal limits apply no more
  EXPECT_EQ(Edit.Max(), 20.0L);
  Edit.SetValue(1000);
  // Min and Max are both 20 here, so limits no longer apply and 1000 is accepted.
  EXPECT_EQ(Edit.Value(), 1000.0L);
  Edit.SetMin(0);
  // Limits 0..20 are distinct again, so the held 1000 is clamped to 20.
  EXPECT_EQ(Edit.Value(), 20.0L);
  Edit.SetStep(7);
  // Step 7 from 20 gives 13; two increments give 20 and then 27, which is clamped back to 20.
  Edit.Decrement();
  EXPECT_EQ(Edit.Value(), 13.0L);
  Edit.Increment();
  Edit.Increment();
  EXPECT_EQ(Edit.Value(), 20.0L);
}

TEST(TNumberEdit, EditTypeChangeKeepsTheNumber) {
  TNumberEdit Edit;
  Edit.SetDigits(4);
  Edit.SetValue(255);
  Edit.SetEditType(etIntHex);
  // Digits 4 pads hex 255 to "00FF". The binary text needs 8 digits, which is more than 4, so it
  // is not cut.
  EXPECT_EQ(Edit.text(), QStringLiteral("00FF"));
  Edit.SetEditType(etIntBinary);
  EXPECT_EQ(Edit.text(), QStringLiteral("11111111"));
  Edit.SetEditType(etFloatExponent);
  // For the exponent type, Precision 7 gives the mantissa 2.550000 and Digits 4 sets the exponent
  // width, "E+0002".
  EXPECT_EQ(Edit.text(), QStringLiteral("2") + QLocale().decimalPoint() + QStringLiteral("550000E+0002"));
  // 64-bit integers survive the hex text exactly.
  Edit.SetEditType(etIntHex);
  TypeInto(Edit, "7FFFFFFFFFFFFFFF");
  // The largest int64 typed in hex must come back exactly through AsInteger and show unchanged
  // after leaving.
  EXPECT_EQ(Edit.AsInteger(), std::numeric_limits<int64_t>::max());
  Leave(Edit);
  EXPECT_EQ(Edit.text(), QStringLiteral("7FFFFFFFFFFFFFFF"));
}

TEST(TNumberEdit, EnteringSelectsTheWholeTextAndLeavingFiresOnExit) {
  TNumberEdit Edit;
  Edit.SetValue(1234);
  // Putting the cursor inside the text makes a later select-all on focus-in observable.
  Edit.setCursorPosition(1);
  int Exits = 0;
  Edit.OnExit = [&Exits] { ++Exits; };
  QFocusEvent In(QEvent::FocusIn, Qt::OtherFocusReason);
  QApplication::sendEvent(&Edit, &In);
  EXPECT_EQ(Edit.selectedText(), QStringLiteral("1234"));
  // With auto-select off, a focus-in leaves the selection as it is, so the deselected text stays
  // unselected.
  Edit.SetAutoSelect(false);
  Edit.deselect();
  QApplication::sendEvent(&Edit, &In);
  EXPECT_TRUE(Edit.selectedText().isEmpty());
  Leave(Edit);
  // Only the leave fires OnExit; the two focus-in events do not.
  EXPECT_EQ(Exits, 1);
}

TEST(TNumberEdit, OnChangeFollowsEveryChangeOfTheText) {
  TNumberEdit Edit;
  int Changes = 0;
  long double Seen = -1;
  Edit.OnChange = [&] {
    ++Changes;
    Seen = Edit.Value();
  };
  TypeInto(Edit, "42");
  EXPECT_EQ(Seen, 42.0L);
  // Clearing and typing can fire OnChange several times, so the count after typing serves as a
  // baseline instead of a fixed number.
  const int Typed = Changes;
  Edit.SetValue(3);
  // A programmatic SetValue that changes the text fires OnChange exactly once.
  EXPECT_EQ(Changes, Typed + 1);
  EXPECT_EQ(Seen, 3.0L);
}

struct TBinCase {
  int64_t Value;
  int Digits;
  const char* Text;
};

TEST(TNumberEdit, BinaryTexts) {
  // Digits is a minimum width: 5 with 2 digits still gives "101". Width stops at 32 characters, so
  // 1 with 40 digits gives 32 characters, and -1 gives its 32-bit two's-complement form of all
  // ones.
  const TBinCase Cases[] = {{5, 2, "101"},
                            {5, 8, "00000101"},
                            {0, 0, "0"},
                            {255, 1, "11111111"},
                            {1, 40, "00000000000000000000000000000001"},
                            {-1, 4, "11111111111111111111111111111111"}};
  for (const TBinCase& C : Cases) EXPECT_EQ(IntToBinStr(C.Value, C.Digits).toStdString(), C.Text) << C.Value;
  EXPECT_EQ(BinStrToInt(QString()), 0);
  EXPECT_EQ(BinStrToInt(QStringLiteral("101")), 5);
  // Reading back is 32-bit two's complement: 32 ones give -1. A 33rd digit throws even when every
  // digit is zero.
  EXPECT_EQ(BinStrToInt(QString(32, u'1')), -1);
  try {
    BinStrToInt(QString(33, u'0'));
    ADD_FAILURE() << "33 digits accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Binary value is too large"));
  }
  try {
    BinStrToInt(QStringLiteral("102"));
    ADD_FAILURE() << "2 accepted";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Value is not binary"));
  }
}

struct TFloatCase {
  double Value;
  TNumberEditType Type;
  int Precision, Digits;
  const char* Text;
};

TEST(TNumberEdit, FloatTexts) {
  // General switches to exponent form once a number needs more than Precision digits: 1234567
  // stays plain, while 12345678 gives "1.234568E007" with the exponent padded to Digits. Small
  // values switch the same way: 0.00001234 stays plain, 0.000001234 does not. In fixed form the
  // value is first rounded to Precision significant digits and then padded to Digits decimals:
  // 1.23456789 with 3 and 4 gives "1.2300". -0.001 shows as "0.00" with no sign. 12345678 falls
  // back to an unpadded exponent. The last argument of FormatFloatText is the decimal separator.
  const TFloatCase Cases[] = {
      {0, etFloatGeneral, 7, 3, "0"},
      {1.5, etFloatGeneral, 7, 3, "1.5"},
      {1234567, etFloatGeneral, 7, 3, "1234567"},
      {12345678, etFloatGeneral, 7, 3, "1.234568E007"},
      {1e20, etFloatGeneral, 15, 0, "1E20"},
      {0.00001234, etFloatGeneral, 7, 3, "0.00001234"},
      {0.000001234, etFloatGeneral, 7, 3, "1.234E-006"},
      {-2.5, etFloatGeneral, 7, 3, "-2.5"},
      {3.14159, etFloatFixed, 7, 2, "3.14"},
      {1.23456789, etFloatFixed, 3, 4, "1.2300"},
      {1234.56789, etFloatFixed, 7, 3, "1234.568"},
      {-0.001, etFloatFixed, 7, 2, "0.00"},
      {5, etFloatFixed, 7, 0, "5"},
      {12345678, etFloatFixed, 7, 2, "1.234568E7"},
      {1234.5, etFloatExponent, 7, 3, "1.234500E+003"},
      {-0.00012, etFloatExponent, 3, 2, "-1.20E-04"},
  };
  for (const TFloatCase& C : Cases)
    EXPECT_EQ(FormatFloatText(C.Value, C.Type, C.Precision, C.Digits, u'.').toStdString(), C.Text)
        << C.Value << " type " << C.Type;
  EXPECT_EQ(FormatFloatText(1.5, etFloatGeneral, 7, 3, u','), QStringLiteral("1,5"));
}

}  // namespace

namespace {

// Degrees-to-radians factor, because TGeoEdit::Value works in radians.
constexpr double Rad = 3.14159265358979323846 / 180.0;

// Sets the user's language for one test and restores English.
class TLanguageScope {
 public:
  explicit TLanguageScope(int Language) { SetCurrentLanguage(Language); }
  ~TLanguageScope() { SetCurrentLanguage(1); }
};

// One row of the geo typing table. The keys are typed in degree-minute form. The expected text
// while typing is filtered and upper-cased. Degrees is signed, negative for south and west.
struct TGeoTypingCase {
  const char* Name;
  int Language;
  TGeoEditType Type;
  const char* Keys;
  const char* TextWhileTyping;
  double Degrees;  // the value after leaving; NAN: unchanged
  const char* TextAfterExit;
};

class TGeoEditTyping : public ::testing::TestWithParam<TGeoTypingCase> {};

TEST_P(TGeoEditTyping, TypedKeysGiveTheValue) {
  const TGeoTypingCase& C = GetParam();
  TLocaleGuard Locale(QLocale::c());
  TLanguageScope Language(C.Language);
  TGeoEdit Edit;
  Edit.SetGeoEditType(C.Type);
  // The degree-minute format makes the exit text "dd° mm.mmm' H"; longitudes get three-digit
  // degrees, as in "004°".
  Edit.SetGeoEditFormat(gefDegMin);
  // Starting at 1° lets InvalidSnapsBack show the restored "01° 00.000' N".
  Edit.SetValue(1.0 * Rad);
  TypeInto(Edit, C.Keys);
  EXPECT_EQ(Edit.text().toStdString(), C.TextWhileTyping);
  Leave(Edit);
  const double Expected = std::isnan(C.Degrees) ? 1.0 : C.Degrees;
  // Compared in degrees with a tolerance, because the conversion through radians is not exact.
  EXPECT_NEAR(Edit.Value() / Rad, Expected, 1e-9);
  EXPECT_EQ(Edit.text().toStdString(), C.TextAfterExit);
}

// Hemisphere letters follow the language: Dutch uses Z for south and O for east, French O for
// west, Swedish V for west. Dutch also reads the English S but shows Z. A letter of the other axis
// (E on a latitude) is dropped while typing. "99 S" is out of range for a latitude, so the value
// snaps back to 1° N.
const TGeoTypingCase GeoTypingCases[] = {
    {"EnglishSouth", 1, getLat, "52 10 s", "52 10 S", -(52 + 10.0 / 60), "52° 10.000' S"},
    {"DutchZIsSouth", 2, getLat, "52 10 z", "52 10 Z", -(52 + 10.0 / 60), "52° 10.000' Z"},
    {"DutchAlsoReadsEnglish", 2, getLat, "52 10 S", "52 10 S", -(52 + 10.0 / 60), "52° 10.000' Z"},
    {"DutchOIsEast", 2, getLong, "4 30 o", "4 30 O", 4.5, "004° 30.000' O"},
    {"GermanOIsEast", 3, getLong, "4 30 O", "4 30 O", 4.5, "004° 30.000' O"},
    {"GermanWest", 3, getLong, "4 30 W", "4 30 W", -4.5, "004° 30.000' W"},
    {"FrenchOIsWest", 4, getLong, "4 30 O", "4 30 O", -4.5, "004° 30.000' O"},
    {"FrenchEIsEast", 4, getLong, "4 30 E", "4 30 E", 4.5, "004° 30.000' E"},
    {"SwedishVIsWest", 8, getLong, "4 30 v", "4 30 V", -4.5, "004° 30.000' V"},
    {"OtherKeysDropped", 1, getLat, "5x2#?", "52", 52, "52° 00.000' N"},
    {"PointBecomesSeparator", 1, getLat, "52,5", "52.5", 52.5, "52° 30.000' N"},
    {"InvalidSnapsBack", 1, getLat, "99 S", "99 S", NAN, "01° 00.000' N"},
    {"LetterOfTheOtherKindDropped", 1, getLat, "52 E", "52 ", 52, "52° 00.000' N"},
};
INSTANTIATE_TEST_SUITE_P(Cases, TGeoEditTyping, ::testing::ValuesIn(GeoTypingCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TGeoEdit, DutchLocaleSeparatorAndUndefined) {
  TLocaleGuard Locale(QLocale(QLocale::Dutch, QLocale::Netherlands));
  TLanguageScope Language(2);
  TGeoEdit Edit;
  // A new edit defaults to degrees, minutes and seconds, with the Dutch comma in the seconds.
  EXPECT_EQ(Edit.GeoEditFormat(), gefDegMinSec);
  EXPECT_EQ(Edit.text(), QStringLiteral("00° 00' 00,0\" N"));
  Edit.SetGeoEditFormat(gefDeg);
  TypeInto(Edit, "52.25 z");
  EXPECT_EQ(Edit.text(), QStringLiteral("52,25 Z"));
  Leave(Edit);
  EXPECT_NEAR(Edit.Value() / Rad, -52.25, 1e-12);
  // The degree-only format shows five decimals after leaving.
  EXPECT_EQ(Edit.text(), QStringLiteral("52,25000° Z"));
  double V = 0;
  EXPECT_TRUE(Edit.TryParse(V));
  Edit.SetUndefinedEnabled(true);
  // Blanks alone count as empty: with undefined enabled, TryParse fails and the edit is already
  // undefined before it is left.
  TypeInto(Edit, "  ");
  EXPECT_FALSE(Edit.TryParse(V));
  EXPECT_TRUE(Edit.Undefined());
  Leave(Edit);
  EXPECT_EQ(Edit.text(), QString());
  Edit.SetValue(-52.25 * Rad);  // same value, but undefined: shown again
  EXPECT_FALSE(Edit.Undefined());
  EXPECT_EQ(Edit.text(), QStringLiteral("52,25000° Z"));
}

}  // namespace
