#include <kvlib/tides/KvTideStations.h>

#include "TideTestSupport.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double Feet = 0.3048;
constexpr double Knot = 1852.0 / 3600.0;
constexpr double Minute = 1.0 / 1440.0;
const QString DebianFile = QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd");

TDateTime Utc(int Y, int M, int D, int H = 0, int Min = 0) {
  return QDate(1899, 12, 30).daysTo(QDate(Y, M, D)) + (H * 60 + Min) * Minute;
}

std::unique_ptr<ITideStationDatabase> Open(const QStringList& Files) {
  return std::unique_ptr<ITideStationDatabase>(TideStationDatabaseCreate(Files));
}

ITideStation* ByName(const ITideStationDatabase& Db, std::string_view Name) {
  for (int32_t I = 0; I < Db.GetCount(); ++I)
    if (Db.GetItem(I)->GetName()->View() == Name) return Db.GetItem(I);
  return nullptr;
}

class TideStations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFixture = FDir.filePath(QStringLiteral("fixture.tcd"));
    WriteTideFixture(FFixture);
  }
  QTemporaryDir FDir;
  QString FFixture;
};

// A reference station is a cosine about its mean level: high water at the start of 2020, low water
// half a period later; heights in metres whatever unit the file uses.
TEST_F(TideStations, AReferenceStationPredictsItsHarmonicSum) {
  const auto Db = Open({FFixture});
  ASSERT_EQ(Db->GetLoadErrorCount(), 0);
  const ITideStation* S = ByName(*Db, "Test Harbour");
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->IsReference());
  EXPECT_FALSE(S->IsCurrent());
  EXPECT_EQ(S->GetTimeZone()->View(), "America/New_York");
  EXPECT_EQ(S->GetDatum()->View(), "Mean Lower Low Water");
  const TDateTime T0 = Utc(2020, 1, 1);
  struct Case {
    double Fraction;
    double Height;
  };
  for (const Case C : {Case{0, 3.0}, Case{0.25, 2.0}, Case{0.5, 1.0}, Case{1.0, 3.0}}) {
    double H = 0;
    ASSERT_TRUE(S->GetHeight(T0 + C.Fraction * TideFixtureM2Period, H)) << C.Fraction;
    EXPECT_NEAR(H, C.Height, 1e-4) << C.Fraction;
  }
  double Feet1 = 0, Metres = 0;
  ASSERT_TRUE(ByName(*Db, "Test Harbour Feet")->GetHeight(T0, Feet1));
  EXPECT_NEAR(Feet1, 3.0 * Feet, 1e-6);
  const auto Events = S->GetEvents(T0 - 0.1, T0 + TideFixtureM2Period + 0.1);
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0].Kind, TTideEventKind::High);
  EXPECT_NEAR(Events[0].Time, T0, 1.0 / 86400 * 5);
  EXPECT_NEAR(Events[0].Value, 3.0, 1e-4);
  EXPECT_EQ(Events[1].Kind, TTideEventKind::Low);
  EXPECT_NEAR(Events[1].Time, T0 + TideFixtureM2Period / 2, 1.0 / 86400 * 5);
  EXPECT_NEAR(Events[1].Value, 1.0, 1e-4);
  bool Rising = false;
  ASSERT_TRUE(S->GetHeightTrend(T0 + 0.75 * TideFixtureM2Period, Metres, Rising));
  EXPECT_TRUE(Rising);
  ASSERT_TRUE(S->GetHeightTrend(T0 + 0.25 * TideFixtureM2Period, Metres, Rising));
  EXPECT_FALSE(Rising);
  // Outside the file's years nothing is predicted.
  EXPECT_FALSE(S->GetHeight(Utc(2030, 1, 1), Metres));
}

// A subordinate station: its reference's high and low waters moved by the time offsets and scaled by
// the ratios, with half a cosine between them.
TEST_F(TideStations, ASubordinateStationFollowsItsReferenceThroughTheOffsets) {
  const auto Db = Open({FFixture});
  const ITideStation* S = ByName(*Db, "Test Creek");
  ASSERT_TRUE(S);
  EXPECT_FALSE(S->IsReference());
  EXPECT_EQ(S->GetReference(), ByName(*Db, "Test Harbour"));
  const TDateTime High = Utc(2020, 1, 1) + 75 * Minute;
  const TDateTime Low = Utc(2020, 1, 1) + TideFixtureM2Period / 2 + 40 * Minute;
  const auto Events = S->GetEvents(Utc(2020, 1, 1), Utc(2020, 1, 1) + TideFixtureM2Period);
  ASSERT_GE(Events.size(), 2u);
  EXPECT_EQ(Events[0].Kind, TTideEventKind::High);
  EXPECT_NEAR(Events[0].Time, High, 5.0 / 86400);
  EXPECT_NEAR(Events[0].Value, 4.5, 1e-4);
  EXPECT_EQ(Events[1].Kind, TTideEventKind::Low);
  EXPECT_NEAR(Events[1].Time, Low, 5.0 / 86400);
  EXPECT_NEAR(Events[1].Value, 0.5, 1e-4);
  double H = 0;
  ASSERT_TRUE(S->GetHeight(High, H));
  EXPECT_NEAR(H, 4.5, 1e-3);
  ASSERT_TRUE(S->GetHeight((High + Low) / 2, H));
  EXPECT_NEAR(H, 2.5, 1e-3);
  // Asked again at a far time, the cache moves with it.
  ASSERT_TRUE(S->GetHeight(Utc(2020, 6, 1), H));
  EXPECT_GE(H, 0.5 - 1e-6);
  EXPECT_LE(H, 4.5 + 1e-6);
}

// A current station: maximum flood along the flood direction, slack a quarter period later, then
// maximum ebb along the ebb direction, in m/s.
TEST_F(TideStations, ACurrentStationFloodsEbbsAndSlacks) {
  const auto Db = Open({FFixture});
  const ITideStation* S = ByName(*Db, "Test Narrows");
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->IsCurrent());
  double H = 0;
  EXPECT_FALSE(S->GetHeight(Utc(2020, 1, 1), H));
  const TDateTime T0 = Utc(2020, 1, 1);
  TTideStream Flood, Ebb;
  ASSERT_TRUE(S->GetStream(T0, Flood));
  EXPECT_NEAR(Flood.Rate, 2 * Knot, 1e-6);
  EXPECT_NEAR(Flood.Direction, 45 * std::numbers::pi / 180, 1e-9);
  ASSERT_TRUE(S->GetStream(T0 + TideFixtureM2Period / 2, Ebb));
  EXPECT_NEAR(Ebb.Rate, -2 * Knot, 1e-6);
  EXPECT_NEAR(Ebb.Direction, 225 * std::numbers::pi / 180, 1e-9);
  const auto Events = S->GetEvents(T0 - 0.01, T0 + TideFixtureM2Period - 0.01);
  const std::vector<TTideEventKind> Kinds = {TTideEventKind::MaxFlood, TTideEventKind::SlackBeforeEbb,
                                             TTideEventKind::MaxEbb, TTideEventKind::SlackBeforeFlood};
  ASSERT_EQ(Events.size(), Kinds.size());
  for (size_t I = 0; I < Kinds.size(); ++I) {
    EXPECT_EQ(Events[I].Kind, Kinds[I]) << I;
    EXPECT_NEAR(Events[I].Time, T0 + double(I) * TideFixtureM2Period / 4, 5.0 / 86400) << I;
  }
  EXPECT_EQ(Events[1].Value, 0.0);
  // Height stations are never the nearest current station, and the other way round.
  EXPECT_EQ(Db->FindNearest(38.9 * std::numbers::pi / 180, -76.4 * std::numbers::pi / 180, 1000, true), S);
  EXPECT_NE(Db->FindNearest(38.9 * std::numbers::pi / 180, -76.4 * std::numbers::pi / 180, 1000, false), S);
}

// A subordinate stream between slack and its maximum follows the current tables' rule,
// Vmax·sin(90°·t/T) with t from slack and T from slack to maximum, on the flood and the ebb, towards
// the maximum and away from it. The reference ("Test Narrows") floods at 2 kn at the start of 2020
// and slacks a quarter period later; here the flood maximum comes 30 min later and × 1.5 (3 kn),
// the ebb × 0.5 (1 kn), the slacks at the reference's times.
TEST_F(TideStations, ASubordinateStreamRisesFromSlackByTheSineRule) {
  const QString File = FDir.filePath(QStringLiteral("streams.tcd"));
  WriteTideFixture(File, {{.Name = "Test Narrows Inner",
                           .Reference = false,
                           .Units = "knots",
                           .ReferenceRecord = 2,
                           .MaxTimeAdd = 30,
                           .MinMultiply = 0.5f,
                           .MaxMultiply = 1.5f,
                           .MinDirection = 200,
                           .MaxDirection = 20,
                           .FloodBegins = 0,
                           .EbbBegins = 0}});
  const auto Db = Open({File});
  const ITideStation* S = ByName(*Db, "Test Narrows Inner");
  ASSERT_TRUE(S);
  ASSERT_FALSE(S->IsReference());
  const double Quarter = TideFixtureM2Period / 4;
  const TDateTime T0 = Utc(2020, 1, 1);
  struct Leg {
    const char* Name;
    TDateTime Slack, Maximum;
    double Knots;
  };
  const Leg Legs[] = {{"slack to flood", T0 - Quarter, T0 + 30 * Minute, 3.0},
                      {"flood to slack", T0 + Quarter, T0 + 30 * Minute, 3.0},
                      {"slack to ebb", T0 + Quarter, T0 + 2 * Quarter, -1.0},
                      {"ebb to slack", T0 + 3 * Quarter, T0 + 2 * Quarter, -1.0}};
  for (const Leg& L : Legs) {
    for (const double Part : {1.0 / 3, 0.5, 2.0 / 3}) {
      TTideStream Stream;
      ASSERT_TRUE(S->GetStream(L.Slack + Part * (L.Maximum - L.Slack), Stream)) << L.Name << " " << Part;
      EXPECT_NEAR(Stream.Rate, L.Knots * Knot * std::sin(std::numbers::pi / 2 * Part), 0.002 * Knot)
          << L.Name << " " << Part;
      EXPECT_NEAR(Stream.Direction, (L.Knots > 0 ? 20 : 200) * std::numbers::pi / 180, 1e-9) << L.Name;
    }
  }
}

// A high water's add is a height: it raises the water whatever side of the datum the reference's
// high water lies (here a datum 2 m above the mean level: high water 1 m below it).
TEST_F(TideStations, AHighWaterAddBelowTheDatumKeepsItsSign) {
  const QString File = FDir.filePath(QStringLiteral("low.tcd"));
  WriteTideFixture(File, {{.Name = "Low Harbour", .Amplitude = 1.0f, .DatumOffset = -2.0f},
                          {.Name = "Low Creek Up", .Reference = false, .ReferenceRecord = 6, .MaxLevelAdd = 0.5f},
                          {.Name = "Low Creek Down",
                           .Reference = false,
                           .ReferenceRecord = 6,
                           .MinLevelAdd = -0.25f,
                           .MaxLevelAdd = -0.5f}});
  const auto Db = Open({File});
  struct Case {
    const char* Name;
    double High, Low;
  };
  const TDateTime T0 = Utc(2020, 1, 1);
  for (const Case C : {Case{"Low Harbour", -1.0, -3.0}, Case{"Low Creek Up", -0.5, -3.0},
                       Case{"Low Creek Down", -1.5, -3.25}}) {
    const ITideStation* S = ByName(*Db, C.Name);
    ASSERT_TRUE(S) << C.Name;
    const auto Events = S->GetEvents(T0 - 0.1, T0 + TideFixtureM2Period / 2 + 0.1);
    ASSERT_EQ(Events.size(), 2u) << C.Name;
    EXPECT_EQ(Events[0].Kind, TTideEventKind::High) << C.Name;
    EXPECT_NEAR(Events[0].Value, C.High, 1e-4) << C.Name;
    EXPECT_EQ(Events[1].Kind, TTideEventKind::Low) << C.Name;
    EXPECT_NEAR(Events[1].Value, C.Low, 1e-4) << C.Name;
    double H = 0;
    ASSERT_TRUE(S->GetHeight(T0, H)) << C.Name;
    EXPECT_NEAR(H, C.High, 1e-3) << C.Name;
  }
}

// Station names in a TCD file are ISO-8859-1: they are shown as the letters they are, and the
// station keeps the GUID its name gave it.
TEST_F(TideStations, ALatin1StationNameIsReadAsLatin1) {
  const QString File = FDir.filePath(QStringLiteral("latin1.tcd"));
  WriteTideFixture(File, {{.Name = "Mayag\xfc" "ez, Puerto Rico", .Amplitude = 1.0f, .DatumOffset = 2.0f},
                          {.Name = "Pier 22\xbd, San Francisco Bay", .Amplitude = 1.0f, .DatumOffset = 2.0f}});
  const auto Db = Open({File});
  ASSERT_EQ(Db->GetLoadErrorCount(), 0);
  const ITideStation* Mayaguez = ByName(*Db, "Mayagüez, Puerto Rico");
  ASSERT_TRUE(Mayaguez);
  EXPECT_EQ(QString::fromUtf8(Mayaguez->GetName()->View()), QStringLiteral("Mayagüez, Puerto Rico"));
  EXPECT_TRUE(ByName(*Db, "Pier 22½, San Francisco Bay"));
  EXPECT_EQ(Open({File})->FindByGUID(Mayaguez->GetGUID())->GetName()->View(), Mayaguez->GetName()->View());
}

// A station without constituents predicts nothing and is not offered; the GUIDs stay the same when
// the file is read again.
TEST_F(TideStations, AStationWithoutConstituentsIsLeftOutAndGuidsAreStable) {
  const auto Db = Open({FFixture});
  EXPECT_EQ(ByName(*Db, "Empty Basin"), nullptr);
  EXPECT_EQ(Db->GetCount(), 5);
  const auto Again = Open({FFixture});
  for (int32_t I = 0; I < Db->GetCount(); ++I) {
    const ITideStation* S = Db->GetItem(I);
    EXPECT_FALSE(S->GetGUID().IsNull());
    EXPECT_EQ(Again->FindByGUID(S->GetGUID())->GetName()->View(), S->GetName()->View());
  }
  EXPECT_EQ(Db->FindByGUID(TGUID{}), nullptr);
}

// A damaged file is named with a reason and costs only its own stations; a second copy of the same
// stations adds nothing.
TEST_F(TideStations, ADamagedFileIsReportedAndTheOthersStillLoad) {
  const QByteArray Whole = ReadFileBytes(FFixture);
  struct Case {
    const char* Name;
    QByteArray Bytes;
  };
  QByteArray Scrambled = Whole;
  for (qsizetype I = Whole.size() / 2; I < Whole.size(); ++I) Scrambled[I] = char(I * 7);
  for (const Case& C : {Case{"truncated", Whole.left(Whole.size() - 40)}, Case{"header only", Whole.left(200)},
                        Case{"empty", QByteArray()}, Case{"not tcd", QByteArray("[VERSION] = nothing\n")},
                        Case{"scrambled", Scrambled}}) {
    const QString Bad = FDir.filePath(QStringLiteral("bad.tcd"));
    ASSERT_TRUE(WriteFileBytes(Bad, C.Bytes));
    const auto Db = Open({Bad, FFixture, FFixture});
    ASSERT_EQ(Db->GetLoadErrorCount(), 1) << C.Name;
    EXPECT_NE(Db->GetLoadError(0)->View().find("bad.tcd"), std::string_view::npos) << C.Name;
    EXPECT_EQ(Db->GetCount(), 5) << C.Name;
  }
  const auto Missing = Open({FDir.filePath(QStringLiteral("missing.tcd"))});
  EXPECT_EQ(Missing->GetLoadErrorCount(), 1);
  EXPECT_EQ(Missing->GetCount(), 0);
}

// Published predictions against those from Debian's xtide-data constants. Source: NOAA/NOS/CO-OPS
// Annual Tide Predictions 2020, Swain Channel, Taylor Sound, Cape May Inlet, NJ (8535805),
// subordinate to Atlantic City (8534720), times GMT, heights in feet above MLLW.
TEST(TidePublished, SwainChannelMatchesTheNationalTideTable) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  const ITideStation* S = ByName(*Db, "Swain Channel, Taylor Sound, Cape May Inlet, New Jersey");
  ASSERT_TRUE(S);
  EXPECT_EQ(S->GetReference()->GetName()->View(), "Atlantic City, New Jersey");
  struct Case {
    int Day, Hour, Min;
    double Feet;
    TTideEventKind Kind;
  };
  const Case Table[] = {{1, 5, 20, 3.35, TTideEventKind::High},  {1, 11, 2, 0.71, TTideEventKind::Low},
                        {1, 17, 29, 4.01, TTideEventKind::High}, {1, 23, 46, 0.36, TTideEventKind::Low},
                        {2, 6, 12, 3.35, TTideEventKind::High},  {2, 11, 57, 0.86, TTideEventKind::Low}};
  const auto Events = S->GetEvents(Utc(2020, 1, 1, 3, 0), Utc(2020, 1, 2, 13, 0));
  ASSERT_EQ(Events.size(), std::size(Table));
  for (size_t I = 0; I < Events.size(); ++I) {
    const Case& C = Table[I];
    EXPECT_EQ(Events[I].Kind, C.Kind) << I;
    EXPECT_NEAR(Events[I].Time, Utc(2020, 1, C.Day, C.Hour, C.Min), 3 * Minute) << I;
    EXPECT_NEAR(Events[I].Value, C.Feet * Feet, 0.03) << I;
    double H = 0;
    ASSERT_TRUE(S->GetHeight(Events[I].Time, H));
    EXPECT_NEAR(H, C.Feet * Feet, 0.03) << I;
  }
}

// Reference stations against the national tide tables, heights in feet above MLLW, high and low
// waters within 3 minutes.
// Sandy Hook, NJ (8531680): NOAA/NOS/CO-OPS annual tide predictions 2022, times local standard
// time (GMT-5), as republished in "2022 Sandy Hook.csv" of github.com/hm-factor/google_sheets_csv_script.
// Heights within 3 cm.
// Boston, MA (8443970), over the new year 2020/2021 where the yearly node factors and equilibrium
// arguments change: NOAA/NOS/CO-OPS tide predictions, times GMT, as republished in
// "bostontides_2020-2022.csv" of github.com/shuttermonkey/weatherbot. Debian's 2019 constants give
// Boston a range about 2.5 % (7 cm) larger than that table, high waters 5 cm high and low waters
// 2 to 3 cm low, so its heights are held to 6 cm; its times agree within 2 minutes.
TEST(TidePublished, ReferenceStationsMatchTheNationalTideTablesOverTheNewYear) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  struct Event {
    int Year, Month, Day, Hour, Min;
    double Feet;
    TTideEventKind Kind;
  };
  struct Station {
    const char* Name;
    int UtcOffsetHours;
    double Tolerance;  // metres
    std::vector<Event> Table;
  };
  constexpr auto H = TTideEventKind::High, L = TTideEventKind::Low;
  const Station Stations[] = {
      {"Boston, Boston Harbor, Massachusetts",
       0,
       0.06,
       {{2020, 12, 31, 4, 48, 8.79, H},
        {2020, 12, 31, 10, 39, 0.90, L},
        {2020, 12, 31, 16, 49, 10.27, H},
        {2020, 12, 31, 23, 16, -0.28, L},
        {2021, 1, 1, 5, 29, 8.87, H},
        {2021, 1, 1, 11, 22, 0.81, L},
        {2021, 1, 1, 17, 31, 10.38, H},
        {2021, 1, 1, 23, 58, -0.40, L},
        {2021, 1, 2, 6, 11, 8.99, H},
        {2021, 1, 2, 12, 5, 0.72, L},
        {2021, 1, 2, 18, 15, 10.37, H}}},
      {"Sandy Hook, New Jersey",
       -5,
       0.03,
       {{2022, 1, 1, 6, 6, 5.86, H},
        {2022, 1, 1, 12, 44, -0.78, L},
        {2022, 1, 1, 18, 34, 4.60, H},
        {2022, 1, 2, 0, 46, -0.70, L},
        {2022, 1, 2, 7, 0, 6.03, H},
        {2022, 1, 2, 13, 38, -0.96, L},
        {2022, 1, 2, 19, 29, 4.72, H}}},
  };
  for (const Station& St : Stations) {
    const ITideStation* S = ByName(*Db, St.Name);
    ASSERT_TRUE(S) << St.Name;
    EXPECT_TRUE(S->IsReference()) << St.Name;
    const auto At = [&](const Event& E) {
      return Utc(E.Year, E.Month, E.Day, E.Hour, E.Min) - St.UtcOffsetHours * 60 * Minute;
    };
    const auto Events = S->GetEvents(At(St.Table.front()) - 2.0 / 24, At(St.Table.back()) + 2.0 / 24);
    ASSERT_EQ(Events.size(), St.Table.size()) << St.Name;
    for (size_t I = 0; I < Events.size(); ++I) {
      const Event& E = St.Table[I];
      EXPECT_EQ(Events[I].Kind, E.Kind) << St.Name << " " << I;
      EXPECT_NEAR(Events[I].Time, At(E), 3 * Minute) << St.Name << " " << I;
      EXPECT_NEAR(Events[I].Value, E.Feet * Feet, St.Tolerance) << St.Name << " " << I;
      double Height = 0;
      ASSERT_TRUE(S->GetHeight(At(E), Height)) << St.Name;
      EXPECT_NEAR(Height, E.Feet * Feet, St.Tolerance) << St.Name << " " << I;
    }
  }
}

// Across the year boundary the yearly node factors and equilibrium arguments change; the curve must
// not jump, and the events must keep alternating.
TEST(TidePublished, TheYearBoundaryLeavesNoStep) {
  if (!QFile::exists(DebianFile)) GTEST_SKIP() << "xtide-data is not installed";
  const auto Db = Open({DebianFile});
  for (const char* Name : {"Atlantic City, New Jersey", "Sewells Point, Hampton Roads, Virginia",
                           "Annapolis (US Naval Academy), Severn River, Maryland"}) {
    const ITideStation* S = ByName(*Db, Name);
    ASSERT_TRUE(S) << Name;
    const TDateTime Boundary = Utc(2020, 1, 1);
    double Before = 0, After = 0;
    ASSERT_TRUE(S->GetHeight(Boundary - 0.1 / 86400, Before));
    ASSERT_TRUE(S->GetHeight(Boundary, After));
    // The yearly node factors and arguments change in one step, as in the national tables: by
    // millimetres.
    EXPECT_NEAR(Before, After, 0.01) << Name;
    const auto Events = S->GetEvents(Boundary - 1, Boundary + 1);
    ASSERT_GE(Events.size(), 6u) << Name;
    for (size_t I = 1; I < Events.size(); ++I) EXPECT_NE(Events[I].Kind, Events[I - 1].Kind) << Name << " " << I;
  }
}

}  // namespace
