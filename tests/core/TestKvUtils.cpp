/*
 * Tests the core helpers that turn values into display text and back: compass points, degrees,
 * GUIDs, version numbers, number entry, byte sizes, durations, byte scrambling, format settings,
 * record builders, parser cursors and month names. Each test feeds a table of inputs through one
 * routine and compares the result with the expected value. Text that depends on the locale is
 * checked twice, once with FormatSettingsUS and once with a German TFormatSettings, so each
 * expectation covers both '.' and ',' as the decimal separator. The current language is global
 * state, and TLanguageTest sets it back to 1 after every test so that later tests are not
 * affected.
 */
#include <core/KvParserTools.h>
#include <core/KvUtils.h>

#include <kvlib/base/KvException.h>
#include <kvlib/base/KvLanguage.h>

#include "CoreTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// Built from a German QLocale on the first call and kept for the rest of the run, so every test
// compares against the same settings object.
const TFormatSettings& German() {
  static const TFormatSettings Settings = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  return Settings;
}

class TLanguageTest : public TKvLibTest {
protected:
  // Resets the language before the base class tears down, because CompassPointName reads whichever
  // language the test set last.
  void TearDown() override {
    SetCurrentLanguage(1);
    TKvLibTest::TearDown();
  }
};

}  // namespace

TEST_F(TLanguageTest, CompassPointNames) {
  SetCurrentLanguage(1);
  const char* English[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                           "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  // Each point is one sixteenth of the circle, in clockwise order starting at north, so the index
  // doubles as the position in the English table.
  for (int32_t Point = 0; Point < 16; ++Point) {
    QString Name;
    CompassPointName(Point, Name);
    EXPECT_EQ(Name, QString::fromLatin1(English[Point])) << Point;
  }
  // Points 16 and -1 fall outside 0..15, and the name argument keeps its old text instead of being
  // cleared.
  QString Kept = QStringLiteral("kept");
  CompassPointName(16, Kept);
  CompassPointName(-1, Kept);
  EXPECT_EQ(Kept, QStringLiteral("kept"));
  // After the language changes, the same point index gives that language's abbreviation, for
  // example point 9 as ZZW under language 2.
  SetCurrentLanguage(2);
  QString Dutch;
  CompassPointName(9, Dutch);
  EXPECT_EQ(Dutch, QStringLiteral("ZZW"));
  SetCurrentLanguage(7);
  CompassPointName(4, Dutch);
  EXPECT_EQ(Dutch, QStringLiteral("Ø"));
}

// The cases follow Round(Angle * 16 / 2π), and 16 wraps to 0. 3π/8 gives 3, π gives 8, and 2π -
// 0.01 gives 15.97, which rounds to 16 and becomes 0. Negative angles are not folded into 0..15,
// so -π/2 gives -4. π/16 * 0.99 gives 0.495, which rounds to 0, and NaN gives 0.
TEST(KvUtils, AngleToCompassPoint) {
  const struct {
    float Angle;
    int32_t Point;
  } Cases[] = {
      {0, 0},
      {6.2f, 0},  // Round(15.79) = 16
      {static_cast<float>(3 * Pi / 8), 3},
      {static_cast<float>(Pi), 8},
      {static_cast<float>(2 * Pi - 0.01), 0},
      {static_cast<float>(Pi / 2 + 0.1), 4},
      {static_cast<float>(-Pi / 2), -4},
      {-0.2f, -1},  // -0.51 rounds to -1: negative angles give negative points
      {static_cast<float>(Pi / 16 * 0.99), 0},
      {static_cast<float>(3 * Pi / 16 * 1.01), 2},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& C : Cases) EXPECT_EQ(AngleToCompassPoint(C.Angle), C.Point) << C.Angle;
}

TEST(KvUtils, SplitAndJoinDegrees) {
  int32_t Sign = 0;
  int32_t Deg = 0;
  int32_t Min = 0;
  double Minutes = 0;
  double Sec = 0;
  const struct {
    double X;
    int32_t Sign;
    int32_t Deg;
    double Minutes;
  } DegMin[] = {{52.5, 1, 52, 30}, {-4.25, -1, 4, 15}, {-0.5, -1, 0, 30}, {0, 1, 0, 0}, {179.75, 1, 179, 45}};
  // Sign is returned apart from the magnitudes, so -0.5 keeps sign -1 even though its whole
  // degrees are 0. A signed degree field could not carry that. Zero gives sign +1.
  for (const auto& C : DegMin) {
    SplitDegMin(C.X, Sign, Deg, Minutes);
    EXPECT_EQ(Sign, C.Sign) << C.X;
    EXPECT_EQ(Deg, C.Deg) << C.X;
    EXPECT_DOUBLE_EQ(Minutes, C.Minutes) << C.X;
  }
  SplitDegMinSec(-1.5125, Sign, Deg, Min, Sec);  // 1 deg 30' 45"
  EXPECT_EQ(Sign, -1);
  EXPECT_EQ(Deg, 1);
  EXPECT_EQ(Min, 30);
  // 0.5125 degrees is 30.75 minutes. The 45 seconds come out of floating arithmetic, so they are
  // compared within a tolerance.
  EXPECT_NEAR(Sec, 45, 1e-9);

  // 52 + 30/60 + 36/3600 = 52.51. With -4 degrees the minutes are subtracted and the result is
  // -4.25, so the minutes take the sign of the degrees.
  EXPECT_DOUBLE_EQ(DegMinSecToDeg(52, 30, 36), 52.51);
  EXPECT_DOUBLE_EQ(DegMinSecToDeg(-4, 15, 0), -4.25);
  EXPECT_DOUBLE_EQ(DegMinToDeg(-4, 15), -4.25);
  EXPECT_DOUBLE_EQ(DegMinToDeg(0, 30), 0.5);  // the sign comes from the degrees alone
  EXPECT_DOUBLE_EQ(-DegMinToDeg(0, 30), -0.5);
}

TEST(KvUtils, GUIDText) {
  TGUID Guid;
  // Lower-case hex digits are accepted on input.
  ASSERT_TRUE(TryStrToGUID(QStringLiteral("{b830c3c2-4f71-11d5-8927-0050042fabdd}"), Guid));
  EXPECT_EQ(Guid.D1, 0xB830C3C2u);
  EXPECT_EQ(Guid.D4[7], 0xDD);
  // GUIDToStr writes the digits in upper case, so converting to a GUID and back normalises the
  // case.
  EXPECT_EQ(GUIDToStr(Guid), QStringLiteral("{B830C3C2-4F71-11D5-8927-0050042FABDD}"));
  // An empty string counts as a valid entry and produces the null GUID.
  EXPECT_TRUE(TryStrToGUID(QString(), Guid));
  EXPECT_TRUE(Guid.IsNull());
  // Text without braces, text with a non-hex digit and short text all fail. TryStrToGUID leaves
  // the GUID passed in unchanged on failure, while StrToGUID throws with a fixed message.
  for (const char* Bad : {"B830C3C2-4F71-11D5-8927-0050042FABDD", "{B830C3C2-4F71-11D5-8927-0050042FABDX}", "x"}) {
    TGUID Kept = StrToGUID(QStringLiteral("{B830C3C2-4F71-11D5-8927-0050042FABDD}"));
    EXPECT_FALSE(TryStrToGUID(QString::fromLatin1(Bad), Kept)) << Bad;
    EXPECT_EQ(GUIDToStr(Kept), QStringLiteral("{B830C3C2-4F71-11D5-8927-0050042FABDD}")) << Bad;
    EXPECT_EQ(ErrorOf([&] { StrToGUID(QString::fromLatin1(Bad)); }),
              QStringLiteral("StrToGUID: Cannot convert string to GUID"));
  }
}

TEST(KvUtils, VersionText) {
  // The four parts are packed one byte each, from major down to build: 4, 2, 13 (0x0D) and 7 give
  // 0x04020D07.
  const uint32_t V = MakeVersion(4, 2, 13, 7);
  EXPECT_EQ(V, 0x04020D07u);
  const char* ByParts[] = {"", "4", "4.2", "4.2.13", "4.2.13.7", "4.2.13.7"};
  // Parts gives how many fields are written. 0 gives an empty string, 5 is capped at the four
  // fields, and a negative count also gives an empty string.
  for (int32_t Parts = 0; Parts <= 5; ++Parts) EXPECT_EQ(VersionToStr(V, Parts), QString::fromLatin1(ByParts[Parts]));
  EXPECT_EQ(VersionToStr(MakeVersion(255, 0, 255, 0), 4), QStringLiteral("255.0.255.0"));
  EXPECT_EQ(VersionToStr(V, -1), QString());
}

TEST(KvUtils, SetVersionStr) {
  const struct {
    const char* Text;
    uint32_t Version;
  } Valid[] = {
      {"4", 0x04000000},         {"4 . 2", 0x04020000},       {" 4.2.13.7", 0x04020D07},
      {"4.2.13.7 and more", 0x04020D07}, {"1.2.3.4.5", 0x01020304}, {"+4", 0x04000000},
      {"255.255.255.255", 0xFFFFFFFF},   {"0.0.0.1", 0x00000001},
  };
  // The valid cases allow leading blanks and blanks around the dots. Parsing stops after the
  // fourth field, so trailing text or a fifth field is ignored, missing fields count as 0, and a
  // leading '+' is accepted.
  for (const auto& C : Valid) EXPECT_EQ(SetVersionStr(QString::fromLatin1(C.Text)), C.Version) << C.Text;
  // All of these throw the same message: an empty or blank text, a blank after the last field, a
  // field above 255, an empty field, a minus sign, a letter, a comma, a '$' prefix, and a field
  // with trailing letters.
  for (const char* Bad : {"", " ", "4.2 ", "4.2.256", "4.", "4..2", "-1", "x", "4,2", "$4", "4.2.1x"})
    EXPECT_EQ(ErrorOf([&] { SetVersionStr(QString::fromLatin1(Bad)); }),
              QStringLiteral("SetVersionStr: Invalid version number."))
        << '"' << Bad << '"';
}

TEST(KvUtils, FloatEntryInBothFormatSettings) {
  const struct {
    const char* Text;
    bool UsOk;      // converts with FormatSettingsUS
    bool GermanOk;  // converts with the German settings
    double Value;
  } Cases[] = {
      {"1.5", true, false, 1.5},     {"1,5", false, true, 1.5},   {" 2.5 ", true, false, 2.5},
      {"-0.25", true, false, -0.25}, {"1e3", true, true, 1000},   {"7", true, true, 7},
      {".5", true, false, 0.5},      {"5.", true, false, 5},      {"1,000.5", false, false, 0},
      {"abc", false, false, 0},      {"", false, false, 0},       {"1e400", false, false, 0},
      {"1.5.2", false, false, 0},    {"e5", false, false, 0},     {"2e", false, false, 0},
      {"nan", false, false, 0},      {"inf", false, false, 0},    {"1 5", false, false, 0},
  };
  // Only the decimal separator of the settings passed in is accepted, so "1.5" converts for US and
  // "1,5" only for German. Surrounding blanks are allowed. Thousand separators, inner blanks, nan,
  // inf and values beyond the double range all fail. On failure the output keeps its -99.
  for (const auto& C : Cases) {
    const QString Text = QString::fromLatin1(C.Text);
    double Us = -99;
    EXPECT_EQ(StrToFloatRangeFS(Text, Us, -1e9, 1e9, FormatSettingsUS()), C.UsOk) << C.Text;
    EXPECT_EQ(Us, C.UsOk ? C.Value : -99) << C.Text;
    double De = -99;
    EXPECT_EQ(StrToFloatRangeFS(Text, De, -1e9, 1e9, German()), C.GermanOk) << C.Text;
    EXPECT_EQ(De, C.GermanOk ? C.Value : -99) << C.Text;
  }
  double Value = 0;
  // A text that parses but lies outside the range still returns false. Unlike the parse failures
  // above, it has already written 12 to Value.
  EXPECT_FALSE(StrToFloatRangeFS(QStringLiteral("12"), Value, 1, 10, FormatSettingsUS()));
  EXPECT_EQ(Value, 12);  // set although out of range
}

TEST(KvUtils, IntegerEntry) {
  const struct {
    const char* Text;
    bool Converts;
    int32_t Value;
  } Cases[] = {
      {"7", true, 7},       {" -5 ", true, -5},          {"$1F", true, 31},
      {"0x10", true, 16},   {"-$10", true, -16},         {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},         {"$100000000", false, 0},
      {"", false, 0},       {"12a", false, 0},           {"$", false, 0},
      {"1.0", false, 0},    {"+", false, 0},
  };
  // '$' and '0x' select hex, and the minus sign may come before '$'. A hex value of up to 32 bits
  // is taken as a bit pattern, so $FFFFFFFF is -1. A decimal value beyond int32 fails, and so does
  // a text that stops at a sign or a '$'.
  for (const auto& C : Cases) {
    int32_t Value = -99;
    StrToIntRange(QString::fromLatin1(C.Text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                  Value);
    // Failing cases must leave Value at -99.
    EXPECT_EQ(Value, C.Converts ? C.Value : -99) << C.Text;
  }
  int32_t Value = 0;
  EXPECT_FALSE(StrToIntRange(QStringLiteral("12"), 1, 10, Value));
  EXPECT_EQ(Value, 12);
  EXPECT_TRUE(StrToIntRange(QStringLiteral("10"), 1, 10, Value));
}

TEST(KvUtils, FormatByteSizeInBothFormatSettings) {
  const int64_t KB = 1024;
  const int64_t MB = KB * KB;
  const int64_t GB = MB * KB;
  const int64_t TB = GB * KB;
  const struct {
    uint32_t Units;
    int32_t Decimals;
    bool NonZero;
    int64_t Size;
    const char* Us;
    const char* German;
  } Cases[] = {
      {bsKB, 2, true, 100, "0.10 KB", "0,10 KB"},        // 0.0977 shows at least 0.01, rounded
      {bsKB, 2, true, 0, "0.00 KB", "0,00 KB"},
      {bsKB, 2, true, 1, "0.01 KB", "0,01 KB"},
      {bsKB, 2, false, 1, "0.00 KB", "0,00 KB"},
      {0, 2, false, 500, "500 bytes", "500 bytes"},
      {0, 2, false, 1023, "1023 bytes", "1023 bytes"},
      {0, 2, false, 1536, "1.50 KB", "1,50 KB"},
      {bsKB, 2, false, 128, "0.13 KB", "0,13 KB"},       // 0.125: ties away from zero
      {bsKB, 0, false, 2560, "3 KB", "3 KB"},
      {bsKB, 0, false, 1536, "2 KB", "2 KB"},
      {0, 2, false, 5 * MB, "5.00 MB", "5,00 MB"},
      {bsMB, 2, true, 1, "0.01 MB", "0,01 MB"},
      {bsBytes | bsKB | bsMB, 2, false, 3 * GB, "3072.00 MB", "3072,00 MB"},
      {bsBytes, 2, false, 3 * GB, "3221225472 bytes", "3221225472 bytes"},
      {0, 2, false, 3 * TB, "3.00 TB", "3,00 TB"},
      {bsTB, 3, false, GB, "0.001 TB", "0,001 TB"},
      {0, 1, false, 1000 * MB, "1000.0 MB", "1000,0 MB"},
      {0, 4, false, 1023 * KB + 1023, "1023.9990 KB", "1023,9990 KB"},
  };
  // With Units 0 the unit is chosen from the size: 500 stays in bytes, 1536 becomes 1.50 KB and
  // 1000 MB stays in MB because it is under 1024 MB. With unit flags set, the largest allowed unit
  // is used, so 3 GB becomes 3072.00 MB. NonZero lifts a non-zero size to at least one step of the
  // last decimal, so 1 byte shows 0.01 KB, while 0 still shows 0.00. Halves round away from zero:
  // 2560 bytes is 2.5 KB, which shows as 3 KB. The "bytes" form has no decimals and no locale
  // separator.
  for (const auto& C : Cases) {
    EXPECT_EQ(FormatByteSize(C.Units, C.Decimals, C.NonZero, C.Size, FormatSettingsUS()), QString::fromLatin1(C.Us))
        << C.Size;
    EXPECT_EQ(FormatByteSize(C.Units, C.Decimals, C.NonZero, C.Size, German()), QString::fromLatin1(C.German))
        << C.Size;
  }
}

TEST(KvUtils, FormatDuration) {
  const QString D = QStringLiteral("d");
  const QString H = QStringLiteral("h");
  const QString M = QStringLiteral("m");
  const QString S = QStringLiteral("s");
  const struct {
    uint8_t Flags;
    int64_t Seconds;
    bool ShowZero;
    const char* Expected;
  } Cases[] = {
      {15, 86400 + 3600 + 60 + 1, false, "1d 1h 01m 01s"},
      {15, 86400 + 3, false, "1d   03s"},  // skipped parts keep their blanks
      {15, 86400 + 3, true, "1d 0h 00m 03s"},
      {15, 59, false, "59s"},
      {15, 0, false, "0s"},
      {7, 2 * 86400 + 5, false, "48h  05s"},  // no day part: the hours take the days
      {7, 3725, false, "1h 02m 05s"},
      {7, 59, true, "0h 00m 59s"},
      {14, 3660, false, "1h 01m"},
      {14, 59, false, ""},
      {3, 600, false, "10m 00s"},
      {1, 3725, false, "3725s"},
      {8, 86400 * 3 + 7, false, "3d"},
  };
  // The flag bits are 1 for seconds, 2 for minutes, 4 for hours and 8 for days. The largest
  // enabled part takes in the larger units, so flags 7 turn two days into 48h, and smaller
  // disabled parts are dropped without rounding. Minutes and seconds are padded to two digits.
  // Without ShowZero, leading zero parts are omitted and inner zero parts leave only their blanks.
  // If no enabled part is non-zero the result is empty, as with flags 14 and 59 seconds.
  for (const auto& C : Cases)
    EXPECT_EQ(FormatDuration(C.Flags, D, H, C.Seconds, M, S, C.ShowZero), QString::fromLatin1(C.Expected))
        << int(C.Flags) << ' ' << C.Seconds;
}

TEST(KvUtils, ScrambleStr) {
  // An empty input gives an empty result for any key.
  EXPECT_EQ(ScrambleStr(5, QByteArray()), QByteArray());
  // Byte i is XORed with the low byte of Key + i: $41 ^ $01, $42 ^ $02, $43 ^ $03.
  EXPECT_EQ(ScrambleStr(0, "ABC"), QByteArray("@@@"));
  EXPECT_EQ(ScrambleStr(0x1FE, "ABC").toHex(), QByteArray("be4242"));  // keys $FF, $00, $01
  QByteArray All;
  for (int I = 0; I < 256; ++I) All.append(static_cast<char>(I));
  // Applying the same key stream twice undoes the XOR, so the round trip restores all 256 byte
  // values. This holds for negative keys and keys wider than a byte too, because only the low byte
  // of Key + i is used.
  for (const int32_t Key : {0, 17, 200, -1, 123456}) {
    EXPECT_NE(ScrambleStr(Key, All), All) << Key;
    EXPECT_EQ(ScrambleStr(Key, ScrambleStr(Key, All)), All) << Key;
  }
}

TEST(KvUtils, FormatSettings) {
  const TFormatSettings& Us = FormatSettingsUS();
  EXPECT_EQ(Us.DecimalSeparator, u'.');
  EXPECT_EQ(Us.ThousandSeparator, u',');
  EXPECT_EQ(Us.DateSeparator, u'/');
  EXPECT_EQ(Us.TimeSeparator, u':');
  EXPECT_EQ(Us.CurrencyString, QStringLiteral("$"));
  EXPECT_EQ(Us.NegCurrFormat, 12);
  // The name arrays are zero-based, so index 8 is September and day index 0 is Sunday.
  EXPECT_EQ(Us.LongMonthNames[8], QStringLiteral("September"));
  EXPECT_EQ(Us.ShortDayNames[0], QStringLiteral("Sun"));
  EXPECT_EQ(Us.TwoDigitYearCenturyWindow, 50);
  const QDateTime T(QDate(2024, 3, 9), QTime(7, 5, 3));
  // The format strings are Qt patterns applied through the settings' own QLocale. The US short
  // date has no leading zeros, while the long time pads each field to two digits.
  EXPECT_EQ(Us.Locale.toString(T, Us.ShortDateFormat + u' ' + Us.LongTimeFormat), QStringLiteral("3/9/2024 07:05:03"));
  EXPECT_EQ(Us.Locale.toString(T.date(), Us.LongDateFormat), QStringLiteral("March 9 2024"));

  const TFormatSettings& De = German();
  EXPECT_EQ(De.DecimalSeparator, u',');
  EXPECT_EQ(De.ThousandSeparator, u'.');
  EXPECT_EQ(De.ListSeparator, u';');
  EXPECT_EQ(De.DateSeparator, u'.');
  EXPECT_EQ(De.LongDayNames[0], QStringLiteral("Sonntag"));
  EXPECT_EQ(De.LongMonthNames[2], QStringLiteral("März"));
  EXPECT_EQ(De.TwoDigitYearCenturyWindow, 50);
}

TEST(KvUtils, RecordBuilders) {
  QPoint P;
  // Halves round toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
  Coord2DDblToPoint(MakeCoord2DDbl(2.5, -2.5), P);
  EXPECT_EQ(P, QPoint(3, -2));
  TCoord2DDbl C;
  PointToCoord2DDbl(QPoint(-7, 9), C);
  EXPECT_TRUE(SameCoord2DDbl(C, MakeCoord2DDbl(-7, 9)));
  const TDouble4 R = MakeDouble4(1, 2, 3, 4);
  EXPECT_EQ(R.V1, 1);
  EXPECT_EQ(R.V4, 4);
  EXPECT_EQ(MakeLatLon(52, 4).Longitude, 4);
  EXPECT_EQ(MakeCoord3DDbl(1, 2, 3).Z, 3);
  EXPECT_EQ(MakeCoord2D(1.5f, 2).X, 1.5f);
}

TEST(KvParserTools, SkipBlanks) {
  const QString Text = QStringLiteral(" \t\r\nx");
  const QChar* Cursor = Text.constData();
  // Returns true only when the cursor moved, whether over spaces, tabs, CR or LF. A cursor already
  // on a non-blank stays put and the call returns false.
  EXPECT_TRUE(SkipBlanks(Cursor));
  EXPECT_EQ(*Cursor, u'x');
  EXPECT_FALSE(SkipBlanks(Cursor));
  const QString Blank = QStringLiteral("   ");
  const QChar* End = Blank.constData();
  EXPECT_TRUE(SkipBlanks(End));
  // QString data ends in a null character, so an all-blank string leaves the cursor on that
  // terminator.
  EXPECT_TRUE(End->isNull());  // stops at the terminating zero
}

TEST(KvParserTools, ParseInteger) {
  const struct {
    const char* Text;
    bool AllowHex;
    bool Parses;
    int32_t Value;
    int Taken;  // characters the cursor moved over
  } Cases[] = {
      {"-a", false, false, 0, 0},
      {"$1F", true, true, 31, 3},
      {"$1Fz", true, true, 31, 3},
      {"$1F", false, false, 0, 0},
      {"$G", true, false, 0, 0},
      {"+12x", false, true, 12, 3},
      {"-0", false, true, 0, 2},
      {"007", false, true, 7, 3},
      {"2147483647", false, true, 2147483647, 10},
      {"-2147483648", false, true, -2147483647 - 1, 11},
      {"2147483648", false, false, 0, 0},
      {"$FFFFFFFF", true, true, -1, 9},
      {"$100000000", true, false, 0, 0},
      {" 5", false, false, 0, 0},
      {"", false, false, 0, 0},
  };
  // Leading blanks are not skipped. The sign is optional, and '$' hex is accepted only with
  // AllowHex. Parsing stops at the first character that is not a digit and leaves the cursor
  // there. On failure Value and the cursor are both left unchanged, even after a sign such as the
  // one in "-a". A decimal value beyond int32 fails, while hex accepts up to 32 bits as a bit
  // pattern.
  for (const auto& C : Cases) {
    const QString Text = QString::fromLatin1(C.Text);
    const QChar* Cursor = Text.constData();
    int32_t Value = -99;
    EXPECT_EQ(ParseInteger(Cursor, C.AllowHex, Value), C.Parses) << C.Text;
    EXPECT_EQ(Value, C.Parses ? C.Value : -99) << C.Text;
    EXPECT_EQ(Cursor - Text.constData(), C.Taken) << C.Text;
  }
}

class TMonthNameTest : public TKvLibTest {};

TEST_F(TMonthNameTest, FollowsTheCurrentLanguage) {
  SetCurrentLanguage(1);
  EXPECT_EQ(MonthName(3), QStringLiteral("March"));
  SetCurrentLanguage(3);
  EXPECT_EQ(MonthName(3), QStringLiteral("März"));
  // Months are numbered from 1, and 0 or 13 give an empty string instead of an error.
  EXPECT_EQ(MonthName(0), QString());
  EXPECT_EQ(MonthName(13), QString());
}

// Dates with month names follow the user's language, not the system's locale: what each language
// writes for 13 December 2026 at 09:05:07, short and long; everything else as in every language.
TEST_F(TMonthNameTest, DatesWriteTheMonthInTheUsersLanguage) {
  struct Case {
    int Language;
    const char* Short;
    const char* Long;
  };
  const Case Cases[] = {{1, "13 Dec 2026 09:05:07", "13 December 2026"}, {2, "13 dec 2026 09:05:07", "13 december 2026"},
                        {3, "13 Dez 2026 09:05:07", "13 Dezember 2026"}, {4, "13 déc 2026 09:05:07", "13 décembre 2026"},
                        {5, "13 dic 2026 09:05:07", "13 diciembre 2026"}, {6, "13 dic 2026 09:05:07", "13 dicembre 2026"},
                        {7, "13 dec 2026 09:05:07", "13 december 2026"}, {8, "13 dec 2026 09:05:07", "13 december 2026"}};
  const QDateTime Time(QDate(2026, 12, 13), QTime(9, 5, 7));
  // The default locale is saved, set to US English for the loop and put back afterwards. This way
  // any non-English name must come from SetCurrentLanguage.
  const QLocale Before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const Case& C : Cases) {
    SetCurrentLanguage(C.Language);
    // MMM gives the language's abbreviated month name and MMMM its full name. Day, year and time
    // digits are identical in every language.
    EXPECT_EQ(DateTimeText(Time, QStringLiteral("dd MMM yyyy hh:mm:ss")), QString::fromUtf8(C.Short)) << C.Language;
    EXPECT_EQ(DateTimeText(Time, QStringLiteral("dd MMMM yyyy")), QString::fromUtf8(C.Long)) << C.Language;
  }
  QLocale::setDefault(Before);
  SetCurrentLanguage(3);
  // March in German, every month known, numbers untouched, quoted text kept.
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2009, 3, 5), QTime(14, 0)), QStringLiteral("dd-MMM-yyyy")), "05-März-2009");
  for (int Month = 1; Month <= 12; ++Month) EXPECT_FALSE(ShortMonthName(Month).isEmpty()) << Month;
  EXPECT_EQ(ShortMonthName(0), QString());
  // Text in single quotes is copied literally, so 'MMM' stays MMM. d, M and yy give an unpadded
  // day, a numeric month and a two-digit year.
  EXPECT_EQ(DateTimeText(Time, QStringLiteral("d/M/yy 'MMM' hh.mm")), "13/12/26 MMM 09.05");
  SetCurrentLanguage(4);
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 8, 1), QTime(0, 0)), QStringLiteral("dd MMM")), "01 août");
}
