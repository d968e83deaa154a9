/*
 * Exercises the writing and reading of delimited text lines under a text-format profile. Make
 * builds a profile in the fixture's manager from a field separator, a decimal separator and an
 * ordered list of column kinds and codes. Write turns a position given in degrees into radians and
 * formats one line, with fixed sub, type and group texts. Read splits text into lines and fields,
 * validates each column across all rows, then builds each row's point. Most tests write a line and
 * read it back, checking both the exact text and the recovered point; a few call the splitter or
 * the cell validator alone.
 */
#include <exchange/TxtFormatLine.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvUtils.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include "support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Degrees-to-radians factor, pi/180. FormatProfileLine takes radians and the read points hold
// radians, so 90 * Rad is about 1.5707963, and the tests compare against degrees times Rad.
constexpr double Rad = 0.017453292519943295;

// Kind indices as the profiles define them.
enum { Undefined = 0, Name = 1, Lat = 2, Lon = 3, SubName = 4, Proximity = 5, Group = 6, Type = 7 };
// Kind index 4 as a column of a route profile, where RouteRadius uses it for the radius; in a
// waypoint profile the same index is SubName.
enum { Radius = 4 };
// Angle codes, and the distance codes used here.
enum { CodeRad = 1, CodeDeg = 2, CodeDegF = 3, CodeMin = 4, CodeMinF = 5, CodeSecF = 6, CodeText = 7 };
// Only the two distance codes these tests use. RouteRadius shows a nautical mile is 1852 m: 1852 m
// is written as 1.000000, and 0.05 reads back as 92.6 m.
enum { CodeMetre = 4, CodeNauticalMile = 11 };

// One profile column: a kind index and a one-based code, which Make passes to SetTypeIndex less
// one.
struct TColumn {
  int Kind;
  int Code = 1;  // text columns have the one type 1
};

class TTxtFormatLineTest : public ::testing::Test {
 protected:
  // Adds a profile named Test to FManager, initialises it as a route or waypoint profile, sets
  // both separators, then sets the given columns in order from index 0. A kind or type index the
  // column refuses fails the test through EXPECT_TRUE, instead of leaving a different column in
  // place.
  ITxtFormatProfile* Make(int ProfileKind, char32_t Separator, char32_t Decimal, std::initializer_list<TColumn> Columns) {
    ITxtFormatProfile* P = TxtFormatProfileManagerAddProfile(FManager.get(), QStringLiteral("Test"));
    if (ProfileKind == TxtProfileKindRoute)
      InitRouteFormatProfile(P, false);
    else
      InitWaypointFormatProfile(P, false);
    P->SetFieldSeparator(Separator);
    P->SetDecimalSeparator(Decimal);
    int I = 0;
    for (const TColumn& C : Columns) {
      ITxtFormatColumn* Column = P->GetColumn(I++);
      EXPECT_TRUE(Column->SetKindIndex(C.Kind));
      // Codes count from 1 here and type indices from 0, so CodeMinF, 5, sets type index 4.
      EXPECT_TRUE(Column->SetTypeIndex(C.Code - 1));
    }
    return P;
  }

  // Latitude and longitude are multiplied by Rad, and the sub, type and group texts are always
  // sub, type and group, so a test can see which column wrote which text. Prox and Rad_ pass
  // through unchanged, so a proximity of 12.6 or a radius of 1852 m reaches the distance columns
  // as given.
  QString Write(ITxtFormatProfile* P, double LatDeg, double LonDeg, const QString& PointName = QStringLiteral("P"),
                float Prox = 0, float Rad_ = 0, double Height = 0) {
    QString Line;
    FormatProfileLine(PointName, QStringLiteral("sub"), QStringLiteral("type"), QStringLiteral("group"),
                      {LatDeg * Rad, LonDeg * Rad, Height}, Prox, Rad_, P, Line);
    return Line;
  }

  // The text read as a file: one row per line, every cell checked, the point built.
  std::vector<TTxtFormatRow> Read(ITxtFormatProfile* P, const QString& Text, int Columns = 8) {
    // Columns is the number of cells each row gets. Tests whose profile has fewer columns pass
    // their own count, as the radians test does with 3.
    std::vector<TTxtFormatRow> Rows;
    for (const QStringList& Fields : SplitProfileLines(Text, P->GetFieldSeparator()))
      Rows.push_back(MakeTxtFormatRow(Fields, Columns));
    // The number format comes from the profile laid over the local settings, so the profile's
    // decimal separator decides how numbers are read.
    const TFormatSettings Format = ProfileNumberFormat(P, FormatSettingsLocal());
    // Validation runs column by column over every row and ends before the first BuildRow; the
    // tests then read Valid and Point from the built rows.
    for (int C = 0; C < Columns; ++C) ValidateColumn(P, C, Rows, Format);
    for (TTxtFormatRow& Row : Rows) BuildRow(P, Row, Format);
    return Rows;
  }

  // A fresh, empty manager for each test, since GoogleTest builds a new fixture per test; the
  // profiles Make adds go into it.
  TKvPtr<ITxtFormatProfileManager> FManager = CreateEmptyTxtFormatProfileManager();
};

TEST_F(TTxtFormatLineTest, SydneyInDegreesAndMinutes) {
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U';', U',',
                              {{Name}, {Lat, CodeDeg}, {Lat, CodeMinF}, {Lon, CodeDeg}, {Lon, CodeMinF}});
  // Worked number: -(33 + 51.5/60) is -33.858333 degrees. It is written as whole degrees -33,
  // carrying the sign, and 51.5 minutes, unsigned, with six decimals after the profile's comma.
  const QString Line = Write(P, -(33 + 51.5 / 60), 151 + 12.25 / 60, QStringLiteral("Sydney"));
  EXPECT_EQ(Line, "Sydney;-33;51,500000;151;12,250000");
  const auto Rows = Read(P, Line);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_TRUE(Rows[0].Valid);
  EXPECT_EQ(Rows[0].Point.Name, "Sydney");
  EXPECT_NEAR(Rows[0].Point.Latitude, -(33 + 51.5 / 60) * Rad, 1e-12);
  EXPECT_NEAR(Rows[0].Point.Longitude, (151 + 12.25 / 60) * Rad, 1e-12);
  // The profile has no proximity column, so the read point's proximity is -1.
  EXPECT_EQ(Rows[0].Point.Proximity, -1);
}

// A minute or second that rounds to 60 becomes 0 and carries to the next field, in the form of
// the profile's columns.
TEST_F(TTxtFormatLineTest, RoundingCarries) {
  // Each case writes Degrees as a latitude, in degree and minute columns, or with Seconds in
  // degree, whole-minute and second columns; minutes have six decimals and seconds four.
  // 52.9999999999 degrees leave 59.999999994 minutes, which round to 60.000000 and carry to
  // 53;0,000000, while 52.99999999 leave 59.9999994, which round to 59.999999 and stay. With
  // seconds, 52.99999999 leave 59 minutes and 59.999964 seconds, whose four-decimal 60.0000
  // carries twice, to 53;0;0,0000.
  const struct {
    const char* Row;
    double Degrees;
    bool Seconds;
    const char* Line;
  } Cases[] = {
      {"minutes carry", 52.9999999999, false, "53;0,000000"},
      {"minutes stay", 52.99999999, false, "52;59,999999"},
      {"seconds carry into minutes and degrees", 52.99999999, true, "53;0;0,0000"},
      {"seconds stay", 52 + 59.0 / 60 + 59.9999 / 3600, true, "52;59;59,9999"},
      {"seconds carry into minutes", 52 + 30.0 / 60 + 59.99996 / 3600, true, "52;31;0,0000"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    ITxtFormatProfile* P = C.Seconds ? Make(TxtProfileKindWaypoint, U';', U',', {{Lat, CodeDeg}, {Lat, CodeMin}, {Lat, CodeSecF}})
                                     : Make(TxtProfileKindWaypoint, U';', U',', {{Lat, CodeDeg}, {Lat, CodeMinF}});
    // The longitude 0 has no column in these profiles, so the line holds only the latitude fields.
    EXPECT_EQ(Write(P, C.Degrees, 0), C.Line);
  }
}

// Within a degree south of the equator or west of Greenwich the whole degrees are "-0", and the
// sign is read from that text.
TEST_F(TTxtFormatLineTest, SignNearZeroIsKept) {
  // For -0.5 the whole degrees are 0, so the minutes stay unsigned at 30 and the text -0 alone
  // marks south; far south, -33.5 writes -33 and 30 minutes. The read-back check to 1e-12 radians
  // fails if that sign is lost, since -0.5 would come back as +0.5.
  const struct {
    const char* Row;
    double Lat, Lon;
    bool Seconds;
    const char* Line;
  } Cases[] = {
      {"half a degree south", -0.5, 4, false, "-0;30,000000;4;0,000000"},
      {"west of Greenwich", 51.25, -0.25, true, "51;15;0,0000;-0;15;0,0000"},
      {"north and east", 0.5, 0.25, false, "0;30,000000;0;15,000000"},
      {"far south", -33.5, -151.75, false, "-33;30,000000;-151;45,000000"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    ITxtFormatProfile* P =
        C.Seconds ? Make(TxtProfileKindWaypoint, U';', U',',
                         {{Lat, CodeDeg}, {Lat, CodeMin}, {Lat, CodeSecF}, {Lon, CodeDeg}, {Lon, CodeMin}, {Lon, CodeSecF}})
                  : Make(TxtProfileKindWaypoint, U';', U',', {{Lat, CodeDeg}, {Lat, CodeMinF}, {Lon, CodeDeg}, {Lon, CodeMinF}});
    const QString Line = Write(P, C.Lat, C.Lon);
    EXPECT_EQ(Line, C.Line);
    const auto Rows = Read(P, Line);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_TRUE(Rows[0].Valid);
    EXPECT_NEAR(Rows[0].Point.Latitude, C.Lat * Rad, 1e-12);
    EXPECT_NEAR(Rows[0].Point.Longitude, C.Lon * Rad, 1e-12);
  }
}

// Texts holding the separator or a quote are quoted and come back whole; a line break in a text is
// written as a blank, since a field never spans lines; an undefined column keeps its empty field,
// so the columns after it stay in place.
TEST_F(TTxtFormatLineTest, TextsAndUndefinedColumnsKeepTheirPlace) {
  // Comma fields with point decimals, and an Undefined column at index 1 between the name and the
  // latitude.
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U',', U'.',
                              {{Name}, {Undefined}, {Lat, CodeDegF}, {Lon, CodeDegF}, {SubName}, {Group}, {Type}});
  const QString Name = QStringLiteral("Harbour, north \"old\"");
  QString Line;
  FormatProfileLine(Name, QStringLiteral("two\nlines"), QStringLiteral("Buoy"), QStringLiteral("Group, A"),
                    {52.5 * Rad, -4.25 * Rad, 0}, 0, 0, P, Line);
  // The name holds a comma and quotes, so it is enclosed in quotes with each inner quote doubled.
  // The Undefined column is an empty field, decimal degrees have seven decimals, the sub name's
  // line break became a blank, the group holds a comma and is quoted, and Buoy needs no quotes.
  EXPECT_EQ(Line, "\"Harbour, north \"\"old\"\"\",,52.5000000,-4.2500000,two lines,\"Group, A\",Buoy");
  // CRLF, then an empty line, then an LF-ended line: the empty line gives no row, so two rows come
  // back. The second row is valid with empty sub, group and type fields.
  const auto Rows = Read(P, Line + QStringLiteral("\r\n\r\nplain,,1,2,,,\n"));
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_TRUE(Rows[0].Valid);
  EXPECT_EQ(Rows[0].Point.Name, Name);
  EXPECT_EQ(Rows[0].Point.SubName, "two lines");
  EXPECT_EQ(Rows[0].Point.GroupName, "Group, A");
  EXPECT_EQ(Rows[0].Point.TypeName, "Buoy");
  EXPECT_NEAR(Rows[0].Point.Longitude, -4.25 * Rad, 1e-12);
  EXPECT_TRUE(Rows[1].Valid);
  EXPECT_EQ(Rows[1].Point.Name, "plain");
  // Blank columns at the end of a profile write nothing.
  P->GetColumn(20);
  // GetColumn(20) above reaches far past the seven set columns, yet the expected line still has
  // exactly seven fields, with proximity and radius at 0.
  EXPECT_EQ(Write(P, 1, 2, QStringLiteral("x")), "x,,1.0000000,2.0000000,sub,group,type");
}

// A field is quoted only by a quote whose closing quote (the first one not doubled) stands right
// before a separator or the line end; any other quote is a plain character, so that it never takes
// the fields after it on its line, nor the lines after it.
TEST(TxtFormatSplit, AQuoteQuotesOnlyWhenItClosesRightBeforeASeparatorOrTheLineEnd) {
  // Each case splits Text at ';' and expects one field list per line; CRLF, LF and a lone CR each
  // end a line. In the lone-quote case, the opening quote, a doubled quote read as one, and a
  // closing quote right before ';' give a field of one quote character. In the case closed only on
  // a later line, the quote that would close after b lies on another line, so a and b each keep
  // their quote as plain text.
  const struct {
    const char* Row;
    const char* Text;
    std::vector<QStringList> Lines;
  } Cases[] = {
      {"closed quote keeps the separator", "\"a;b\";1\r\nc;2", {{"a;b", "1"}, {"c", "2"}}},
      {"closed at the line end", "1;\"a;b\"\n2;\"c\"", {{"1", "a;b"}, {"2", "c"}}},
      {"doubled quote inside", "\"say \"\"hi\"\"\";1", {{"say \"hi\"", "1"}}},
      {"empty quoted field", "\"\";1", {{"", "1"}}},
      {"a lone quote, quoted", "\"\"\"\";1", {{"\"", "1"}}},
      {"unclosed, with a quote later on the line",
       "\"Big Rock;52.1;4.3;Buoy \"A\"",
       {{"\"Big Rock", "52.1", "4.3", "Buoy \"A\""}}},
      {"unclosed, with a quoted field later on the line", "\"Rock;\"a;b\";1", {{"\"Rock", "a;b", "1"}}},
      {"closing quote followed by text", "\"a\"b;1", {{"\"a\"b", "1"}}},
      {"closing quote followed by a blank", "\"a\" ;1", {{"\"a\" ", "1"}}},
      {"unclosed at the start of a line",
       "\"Rock;1;2\r\nBuoy;3;4\nWreck;5;6",
       {{"\"Rock", "1", "2"}, {"Buoy", "3", "4"}, {"Wreck", "5", "6"}}},
      {"unclosed in the last field", "Rock;1;\"deep\rBuoy;3;\"x\"", {{"Rock", "1", "\"deep"}, {"Buoy", "3", "x"}}},
      {"closed only on a later line", "\"a;1\nb\";2", {{"\"a", "1"}, {"b\"", "2"}}},
      {"unclosed at the end of the text", "a;\"", {{"a", "\""}}},
      {"quote inside a field is plain", "a\"b;1\n", {{"a\"b", "1"}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    EXPECT_EQ(SplitProfileLines(QString::fromUtf8(C.Text), U';'), C.Lines);
  }
}

// A name that opens with a stray quote keeps the line's other fields apart, even with a quote
// later on the line: the point has its position.
TEST_F(TTxtFormatLineTest, AStrayQuoteInANameLeavesThePositionItsFields) {
  // Semicolon fields with point decimals and four columns, read with a cell count of 4.
  ITxtFormatProfile* P =
      Make(TxtProfileKindWaypoint, U';', U'.', {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}, {SubName}});
  // In the first line, the opening quote's first undoubled follower is the quote before A, which
  // stands before a letter rather than before ';' or the line end. So the opening quote is plain
  // and stays in the name. In the second line, both quoted fields close right before a separator
  // or the line end, so their inner semicolons stay in the text.
  const auto Rows =
      Read(P, QStringLiteral("\"Big Rock;52.1;4.3;Buoy \"A\"\r\n\"Pier; north\";52.2;4.4;\"x;y\"\r\n"), 4);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_TRUE(Rows[0].Valid);
  EXPECT_EQ(Rows[0].Point.Name, "\"Big Rock");
  EXPECT_NEAR(Rows[0].Point.Latitude, 52.1 * Rad, 1e-12);
  EXPECT_NEAR(Rows[0].Point.Longitude, 4.3 * Rad, 1e-12);
  EXPECT_EQ(Rows[0].Point.SubName, "Buoy \"A\"");
  EXPECT_TRUE(Rows[1].Valid);
  EXPECT_EQ(Rows[1].Point.Name, "Pier; north");
  EXPECT_NEAR(Rows[1].Point.Latitude, 52.2 * Rad, 1e-12);
  EXPECT_EQ(Rows[1].Point.SubName, "x;y");
}

// Values at the limits, as written with nine decimals (3.141592654 lies beyond pi), read back:
// a value within half a unit of the last written decimal of a limit is the limit.
TEST_F(TTxtFormatLineTest, RadiansReadBackOnTheDateLineAndAtThePoles) {
  // Three radian columns, name, latitude and longitude, so Read is given 3 cells.
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U';', U'.', {{Name}, {Lat, CodeRad}, {Lon, CodeRad}});
  // Pi/2 is 1.5707963267949 and is written as 1.570796327, about 2.1e-10 above it; pi is
  // 3.14159265359 and is written as 3.141592654, about 4.1e-10 above it. Both lie within 5e-10,
  // half a unit of the ninth decimal, so they read back as exactly the limits, which
  // EXPECT_DOUBLE_EQ checks.
  const struct {
    double Lat, Lon;
    const char* Line;
  } Cases[] = {
      {90, 180, "P;1.570796327;3.141592654"},
      {-90, -180, "P;-1.570796327;-3.141592654"},
      {-90, 180, "P;-1.570796327;3.141592654"},
  };
  for (const auto& C : Cases) {
    const QString Line = Write(P, C.Lat, C.Lon);
    EXPECT_EQ(Line, C.Line);
    const auto Rows = Read(P, Line, 3);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_TRUE(Rows[0].Valid) << C.Line;
    EXPECT_DOUBLE_EQ(Rows[0].Point.Latitude, C.Lat * Rad) << C.Line;
    EXPECT_DOUBLE_EQ(Rows[0].Point.Longitude, C.Lon * Rad) << C.Line;
  }
  // Beyond that half unit a value is out of range.
  EXPECT_FALSE(Read(P, QStringLiteral("P;1.5707963278;0"), 3)[0].Valid);
  // -3.1415926550 lies 1e-9 beyond the written -3.141592654, twice the half unit of 5e-10. The
  // latitude above is 8e-10 past 1.570796327, so both rows are invalid.
  EXPECT_FALSE(Read(P, QStringLiteral("P;0;-3.1415926550"), 3)[0].Valid);
}

TEST_F(TTxtFormatLineTest, NamesFromSeveralColumnsAreJoined) {
  // Tab fields, radian angles, and two Name columns whose cells are joined into one name.
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U'\t', U'.', {{Name}, {Lat, CodeRad}, {Name}, {Lon, CodeRad}});
  const auto Rows = Read(P, QStringLiteral(" North \t0.5\t buoy \t-0.25"));
  ASSERT_EQ(Rows.size(), 1u);
  // Each cell after one blank, the ends trimmed: the blanks inside the cells stay.
  EXPECT_EQ(Rows[0].Point.Name, "North   buoy");
  // The latitude column holds radians, so 0.5 in the text is the stored value exactly, and
  // EXPECT_EQ needs no conversion.
  EXPECT_EQ(Rows[0].Point.Latitude, 0.5);
}

TEST_F(TTxtFormatLineTest, AngleColumnsMustMakeOneSet) {
  // Each case gives a set of angle columns, one line, and whether the row is valid. Mixing whole
  // and decimal degrees, two degree columns, minutes without degrees and a missing longitude are
  // all rejected. A 60 in a minutes column spoils the row, while seconds, degrees and minutes in
  // any column order make one set.
  const struct {
    const char* Row;
    std::initializer_list<TColumn> Columns;
    const char* Line;
    bool Valid;
  } Cases[] = {
      {"degrees and decimal degrees", {{Lat, CodeDeg}, {Lat, CodeDegF}, {Lon, CodeDegF}}, "52;52,5;4", false},
      {"degrees twice", {{Lat, CodeDegF}, {Lat, CodeDegF}, {Lon, CodeDegF}}, "52;52;4", false},
      {"minutes without degrees", {{Lat, CodeMinF}, {Lon, CodeDegF}}, "30;4", false},
      {"an invalid cell", {{Lat, CodeDeg}, {Lat, CodeMinF}, {Lon, CodeDegF}}, "52;60;4", false},
      {"degrees, minutes, seconds", {{Lat, CodeSecF}, {Lat, CodeDeg}, {Lat, CodeMin}, {Lon, CodeDegF}}, "36;52;30;4", true},
      {"no longitude", {{Lat, CodeDegF}}, "52", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row);
    ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U';', U',', C.Columns);
    const auto Rows = Read(P, QString::fromUtf8(C.Line));
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Valid, C.Valid);
    if (C.Valid) {
      // The valid case, 36 seconds, 52 degrees and 30 minutes, is 52 + 0.5 + 0.01 = 52.51 degrees.
      EXPECT_NEAR(Rows[0].Point.Latitude, (52 + 30.0 / 60 + 36.0 / 3600) * Rad, 1e-12);
    }
  }
}

TEST_F(TTxtFormatLineTest, CellRanges) {
  // Each case validates one cell of a one-column profile with a comma decimal, so 52.5 fails even
  // on US base settings. Radian latitude stops at pi/2, so 1,6 fails, and whole-degree and
  // whole-minute cells take no fraction, no 60 and no -1. 10000 m passes and 10000,5 fails; 5,3
  // nautical miles are 9815.6 m and pass, while 5,4 are 10000.8 m and fail, which fits a limit of
  // 10000 m.
  const struct {
    int Kind;
    int Code;
    const char* Text;
    bool Valid;
  } Cases[] = {
      {Lat, CodeRad, "1,5707963267948966", true},  {Lat, CodeRad, "1,6", false},
      {Lon, CodeRad, "-3,141592653589793", true},  {Lat, CodeDeg, "90", true},
      {Lat, CodeDeg, "91", false},                  {Lat, CodeDeg, "5,5", false},
      {Lon, CodeDeg, "-180", true},                 {Lat, CodeDegF, "-90,0", true},
      {Lon, CodeDegF, "180,1", false},              {Lat, CodeMin, "59", true},
      {Lat, CodeMin, "60", false},                  {Lat, CodeMin, "-1", false},
      {Lat, CodeMinF, "59,999", true},              {Lat, CodeSecF, "60", false},
      {Lat, CodeDegF, "52.5", false},               {Lat, CodeDegF, "", false},
      {Lat, CodeText, "52 30 N", true},             {Lon, CodeText, "181 0 W", false},
      {Name, 1, "", true},                          {Proximity, CodeMetre, "10000", true},
      {Proximity, CodeMetre, "10000,5", false},     {Proximity, CodeNauticalMile, "5,3", true},
      {Proximity, CodeNauticalMile, "5,4", false},  {Proximity, CodeMetre, "0", true},
      {Proximity, CodeMetre, "x", false},
  };
  for (const auto& C : Cases) {
    ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U';', U',', {{C.Kind, C.Code}});
    // ProfileNumberFormat lays the profile over the US settings, and the failure message names the
    // case.
    EXPECT_EQ(ValidateCell(P, 0, QString::fromUtf8(C.Text), ProfileNumberFormat(P, FormatSettingsUS())), C.Valid)
        << "kind " << C.Kind << " code " << C.Code << " '" << C.Text << "'";
  }
}

// A route profile without a radius column reads Radius as -1. With one, 1852 m is written as
// 1.000000 nautical miles, 0 is rejected, and 0.05 reads as 0.05 * 1852 = 92.6 m.
TEST_F(TTxtFormatLineTest, RouteRadius) {
  ITxtFormatProfile* Without = Make(TxtProfileKindRoute, U';', U'.', {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}});
  auto Rows = Read(Without, QStringLiteral("A;1;2"));
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_TRUE(Rows[0].Valid);
  EXPECT_EQ(Rows[0].Point.Radius, -1);
  ITxtFormatProfile* With =
      Make(TxtProfileKindRoute, U';', U'.', {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}, {Radius, CodeNauticalMile}});
  EXPECT_EQ(Write(With, 1, 2, QStringLiteral("A"), 0, 1852), "A;1.0000000;2.0000000;1.000000");
  Rows = Read(With, QStringLiteral("A;1;2;0\nB;1;2;0.05"));
  ASSERT_EQ(Rows.size(), 2u);
  // A radius of 0 makes the row invalid.
  EXPECT_FALSE(Rows[0].Valid);
  EXPECT_TRUE(Rows[1].Valid);
  EXPECT_DOUBLE_EQ(Rows[1].Point.Radius, 92.6);
}

TEST_F(TTxtFormatLineTest, DistancesHaveSevenSignificantDigits) {
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U';', U',', {{Proximity, CodeMetre}});
  // 12345.678f is written with seven significant digits, 12345.68, then padded to six decimals.
  // The float 12.6f, which is not exactly 12.6, likewise prints as 12,600000.
  EXPECT_EQ(Write(P, 0, 0, {}, 12345.678f), "12345,680000");
  EXPECT_EQ(Write(P, 0, 0, {}, 12.6f), "12,600000");
  const auto Rows = Read(P, QStringLiteral("12,6"), 1);
  ASSERT_EQ(Rows.size(), 1u);
  // Reading 12,6 gives 12.6 within double precision, not the float's nearest value.
  EXPECT_DOUBLE_EQ(Rows[0].Point.Proximity, 12.6);
}

// The position text carries the user's decimal separator; it reads back in any locale.
TEST_F(TTxtFormatLineTest, PositionTextReadsBack) {
  // de_DE has a decimal comma, the same character as this profile's field separator, and en_GB a
  // point. In both locales the written line must read back as one valid row.
  for (const char* Locale : {"de_DE", "en_GB"}) {
    SCOPED_TRACE(Locale);
    TLocaleGuard Guard{QLocale(QString::fromLatin1(Locale))};
    ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, U',', U'.', {{Name}, {Lat, CodeText}, {Lon, CodeText}});
    // Seconds with seven decimals, and a longitude under one degree west, whose sign must survive
    // with zero whole degrees.
    const double LatDeg = -(33 + 51.0 / 60 + 29.1234567 / 3600), LonDeg = -(0 + 7.0 / 60 + 1.5 / 3600);
    const QString Line = Write(P, LatDeg, LonDeg, QStringLiteral("Sydney"));
    const auto Rows = Read(P, Line);
    ASSERT_EQ(Rows.size(), 1u) << Line.toStdString();
    EXPECT_TRUE(Rows[0].Valid) << Line.toStdString();
    EXPECT_NEAR(Rows[0].Point.Latitude, LatDeg * Rad, 1e-11);
    EXPECT_NEAR(Rows[0].Point.Longitude, LonDeg * Rad, 1e-11);
  }
}

}  // namespace
