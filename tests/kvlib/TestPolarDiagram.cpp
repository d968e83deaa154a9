#include <kvlib/grib/KvGRIB.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;

std::string Text(const KvString* S) { return S ? std::string(S->View()) : std::string(); }

class TPolarTest : public TKvLibTest {
 protected:
  // A file of the test's own folder with Text; its full name.
  QString Write(const QString& Name, const QByteArray& Text) {
    const QString File = TestHome() + QStringLiteral("/polars-") + QString::number(FCount++) + u'/' + Name;
    EXPECT_TRUE(WriteFileBytes(File, Text));
    return File;
  }
  TKvPtr<IPolarDiagram> Load(const QString& File) {
    TKvPtr<IPolarDiagram> D(NavPolarDiagramCreate());
    D->LoadFromFile(File.toStdString(), FError);
    EXPECT_EQ(FError, nullptr) << Why(FError);
    return D;
  }
  TKvPtr<IPolarDiagram> Cruiser() { return Load(TestDataPath(QStringLiteral("polars/Cruiser.pol"))); }

  IKvError* FError = nullptr;
  int FCount = 0;
};

// The table as the file gives it: wind speeds, angles and boat speeds, in the engine's units; the
// name is the file's and the GUID made from it.
TEST_F(TPolarTest, ReadsATabSeparatedTable) {
  const auto D = Cruiser();
  EXPECT_EQ(Text(D->GetName()), "Cruiser");
  EXPECT_EQ(D->GetGUID(), PolarDiagramGUID(QStringLiteral("Cruiser")));
  EXPECT_FALSE(D->GetGUID().IsNull());
  EXPECT_NE(PolarDiagramGUID(QStringLiteral("Cruiser")), PolarDiagramGUID(QStringLiteral("cruiser")));
  ASSERT_EQ(D->GetWindSpeedCount(), 7);
  ASSERT_EQ(D->GetAngleCount(), 11);
  EXPECT_DOUBLE_EQ(D->GetWindSpeed(0), 6 * Knot);
  EXPECT_DOUBLE_EQ(D->GetWindSpeed(6), 25 * Knot);
  EXPECT_DOUBLE_EQ(D->GetAngle(0), 40 * Deg);
  EXPECT_DOUBLE_EQ(D->GetAngle(10), 180 * Deg);
  EXPECT_DOUBLE_EQ(D->GetTableSpeed(4, 2), 6.8 * Knot);  // 90°, 10 kn
  EXPECT_DOUBLE_EQ(D->GetTableSpeed(10, 6), 7.6 * Knot);
  EXPECT_EQ(D->GetTableSpeed(11, 0), 0);
}

// Semicolons with decimal commas, blanks, a trailing separator, blank lines and an empty cell: the
// missing value is filled along its column between the angles above and below it; one that has a
// value on one side only is 0.
TEST_F(TPolarTest, ReadsSemicolonsBlanksAndMissingValues) {
  struct TCase {
    const char* Name;
    QByteArray Text;
  };
  const TCase Cases[] = {
      {"semicolons", "TWA\\TWS;6;10;\r\n45;4,5;5,5;\r\n\r\n90;;7\r\n135;4;6\r\n"},
      {"blanks", "twa/tws   6    10\n 45  4.5  5.5\n90 5 7\n135 4 6\n"},
      {"tabs with an empty cell", "TWA\\TWS\t6\t10\n45\t4.5\t5.5\n90\t\t7\n135\t4\t6\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto D = Load(Write(QStringLiteral("Boat.txt"), C.Text));
    ASSERT_EQ(D->GetWindSpeedCount(), 2);
    ASSERT_EQ(D->GetAngleCount(), 3);
    EXPECT_NEAR(D->GetTableSpeed(0, 1), 5.5 * Knot, 1e-12);
    EXPECT_NEAR(D->GetTableSpeed(2, 0), 4 * Knot, 1e-12);
    if (std::string(C.Name) != "blanks") {
      EXPECT_NEAR(D->GetTableSpeed(1, 0), 4.25 * Knot, 1e-12);
    }
  }
  // A short line: its last speeds are missing; the last row's has nothing below it.
  const auto D = Load(Write(QStringLiteral("Short.txt"), "TWA\\TWS 6 10\n45 4.5 5.5\n90 5\n"));
  EXPECT_EQ(D->GetTableSpeed(1, 1), 0);
}

// A bad file is refused with the line that is wrong (counted as the file counts them), in the
// user's language, with the file's name; the diagram keeps what it had.
TEST_F(TPolarTest, ABadFileNamesItsLine) {
  struct TCase {
    const char* Name;
    QByteArray Text;
    int32_t Code;
    int32_t Line;
  };
  const TCase Cases[] = {
      {"no header", "52 5.1 6.3\n60 5.4 6.6\n", PolarErrorHeader, 1},
      {"header without wind speeds", "TWA\\TWS\n52 5.1\n", PolarErrorHeader, 1},
      {"empty file", "", PolarErrorHeader, 1},
      {"wind speeds not increasing", "TWA\\TWS 6 10 8\n52 5 6 7\n", PolarErrorValue, 1},
      {"not a number", "\nTWA\\TWS 6 10\n52 5.1 6.3\n60 5.4 fast\n", PolarErrorValue, 4},
      {"negative speed", "TWA\\TWS 6 10\n52 -5.1 6.3\n", PolarErrorValue, 2},
      {"angle beyond 180", "TWA\\TWS 6 10\n190 5.1 6.3\n", PolarErrorValue, 2},
      {"too many speeds", "TWA\\TWS 6 10\n52 5.1 6.3 7.0\n", PolarErrorTooMany, 2},
      {"angles not increasing", "TWA\\TWS 6 10\n52 5 6\n90 6 7\n\n75 6 7\n", PolarErrorOrder, 5},
      {"no rows", "TWA\\TWS 6 10\n\n", PolarErrorNoAngles, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto D = Cruiser();
    const QString File = Write(QStringLiteral("Bad.pol"), C.Text);
    D->LoadFromFile(File.toStdString(), FError);
    ASSERT_NE(FError, nullptr);
    EXPECT_EQ(ErrorToCode(FError), C.Code);
    EXPECT_EQ(D->GetErrorLine(), C.Line);
    const QString Message = QString::fromStdString(Why(FError));
    if (C.Line > 0) {
      EXPECT_TRUE(Message.contains(QStringLiteral("Line %1 ").arg(C.Line))) << Message.toStdString();
    }
    EXPECT_TRUE(Message.contains(QStringLiteral("Bad.pol"))) << Message.toStdString();
    EXPECT_EQ(Text(D->GetName()), "Cruiser");
    EXPECT_EQ(D->GetAngleCount(), 11);
  }
  TKvPtr<IPolarDiagram> D(NavPolarDiagramCreate());
  D->LoadFromFile((TestHome() + QStringLiteral("/no such file.pol")).toStdString(), FError);
  EXPECT_EQ(ErrorToCode(FError), PolarErrorRead);
  QByteArray Large(PolarMaxFileSize + 1, ' ');
  D->LoadFromFile(Write(QStringLiteral("Large.pol"), Large).toStdString(), FError);
  EXPECT_EQ(ErrorToCode(FError), PolarErrorRead);
}

// Between rows and columns the speed is bilinear (worked out on paper from the fixture). Above the
// table's top wind (25 kn) the boat sails at the top column's speeds; below its lowest (6 kn) at
// that column's speeds scaled down linearly to nothing at no wind; outside its angles at nothing.
TEST_F(TPolarTest, SpeedBetweenRowsAndColumns) {
  const auto D = Cruiser();
  struct TCase {
    const char* Name;
    double TWA, TWS, Knots;
  };
  const TCase Cases[] = {
      {"on a table point", 90, 10, 6.8},
      {"between columns", 90, 11, (6.8 + 7.1) / 2},
      {"between rows", 56, 8, (5.5 + 5.8) / 2},
      {"between both", 56, 9, ((5.5 + 5.8) / 2 + (6.1 + 6.4) / 2) / 2},
      {"a quarter along both", 100, 9, 0.5 * (0.5 * 6.2 + 0.5 * 6.1) + 0.5 * (0.5 * 6.8 + 0.5 * 6.8)},
      {"the lowest wind", 180, 6, 3.0},
      {"the highest wind", 40, 25, 4.6},
      {"just below the wind speeds", 90, 5.9, 5.1 * 5.9 / 6},
      {"half the lowest wind", 120, 3, 4.8 / 2},
      {"no wind", 90, 0, 0},
      {"just above the wind speeds", 90, 25.1, 8},
      {"one knot above", 150, 26, 8.6},
      {"a gale", 110, 40, 8.5},
      {"closer than the first angle", 35, 10, 0},
      {"closer than the first angle in a gale", 35, 40, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_NEAR(D->GetSpeed(C.TWA * Deg, C.TWS * Knot), C.Knots * Knot, 1e-9);
  }
}

// Port and starboard sail alike, whatever way round the angle is given.
TEST_F(TPolarTest, PortAndStarboardAreSymmetric) {
  const auto D = Cruiser();
  for (double A : {0.0, 40.0, 63.0, 90.0, 117.5, 151.0, 180.0}) {
    SCOPED_TRACE(A);
    const double Starboard = D->GetSpeed(A * Deg, 13 * Knot);
    EXPECT_DOUBLE_EQ(D->GetSpeed(-A * Deg, 13 * Knot), Starboard);
    EXPECT_DOUBLE_EQ(D->GetSpeed((360 - A) * Deg, 13 * Knot), Starboard);
    EXPECT_NEAR(D->GetSpeed((720 + A) * Deg, 13 * Knot), Starboard, 1e-12);
    EXPECT_DOUBLE_EQ(D->GetCourseSpeed(-A * Deg, 13 * Knot), D->GetCourseSpeed(A * Deg, 13 * Knot));
  }
}

// Dead upwind and downwind the boat tacks (gybes) at the best VMG angle and makes the VMG along
// the leg; a little off the wind it makes the tacks' speed along the course; on a reach it sails
// straight. The best angles are checked against a search over the diagram's own speeds.
TEST_F(TPolarTest, UpwindAndDownwindLegsTack) {
  const auto D = Cruiser();
  for (double TWS : {8.0, 12.0, 14.0}) {
    SCOPED_TRACE(TWS);
    const double W = TWS * Knot;
    double BestUp = 0, BestDown = 0, Angle = 0;
    for (double A = 0; A <= 180; A += 0.01) {
      const double V = D->GetSpeed(A * Deg, W) * std::cos(A * Deg);
      if (V > BestUp) BestUp = V;
      if (-V > BestDown) BestDown = -V;
    }
    double VMG = 0;
    ASSERT_TRUE(D->GetBestVMG(W, false, Angle, VMG));
    EXPECT_NEAR(VMG, BestUp, 0.002 * Knot);
    EXPECT_GT(Angle, 40 * Deg);
    EXPECT_LT(Angle, 60 * Deg);
    EXPECT_NEAR(D->GetCourseSpeed(0, W), VMG, 1e-12);
    EXPECT_NEAR(D->GetCourseSpeed(20 * Deg, W), VMG / std::cos(20 * Deg), 1e-12);
    ASSERT_TRUE(D->GetBestVMG(W, true, Angle, VMG));
    EXPECT_NEAR(VMG, BestDown, 0.002 * Knot);
    EXPECT_GT(Angle, 120 * Deg);
    EXPECT_LE(Angle, 180 * Deg);
    EXPECT_NEAR(D->GetCourseSpeed(180 * Deg, W), std::max(VMG, D->GetSpeed(180 * Deg, W)), 1e-12);
    EXPECT_DOUBLE_EQ(D->GetCourseSpeed(90 * Deg, W), D->GetSpeed(90 * Deg, W));
  }
  // Beyond the table's wind speeds the boat still beats: at the top column's VMG in a gale, at the
  // lowest column's scaled down in a breath of wind; with no wind at all it makes nothing.
  double Angle = 0, VMG = 0, Top = 0, TopAngle = 0;
  ASSERT_TRUE(D->GetBestVMG(25 * Knot, false, TopAngle, Top));
  ASSERT_TRUE(D->GetBestVMG(40 * Knot, false, Angle, VMG));
  EXPECT_DOUBLE_EQ(VMG, Top);
  EXPECT_DOUBLE_EQ(Angle, TopAngle);
  EXPECT_DOUBLE_EQ(D->GetCourseSpeed(0, 40 * Knot), Top);
  double Low = 0;
  ASSERT_TRUE(D->GetBestVMG(6 * Knot, false, TopAngle, Low));
  ASSERT_TRUE(D->GetBestVMG(3 * Knot, false, Angle, VMG));
  EXPECT_NEAR(VMG, Low / 2, 1e-12);
  EXPECT_DOUBLE_EQ(Angle, TopAngle);
  EXPECT_FALSE(D->GetBestVMG(0, false, Angle, VMG));
  EXPECT_EQ(D->GetCourseSpeed(0, 0), 0);
}

// Written as a tab-separated table that reads back the same; the fixture, written by hand in
// that form, comes out byte for byte.
TEST_F(TPolarTest, SavesTheTableAndReadsItBack) {
  const auto D = Cruiser();
  const QString File = TestHome() + QStringLiteral("/saved/Copy.spd");
  QDir().mkpath(TestHome() + QStringLiteral("/saved"));
  D->SaveToFile(File.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  EXPECT_EQ(ReadFileBytes(File), ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol"))));
  const auto Back = Load(Write(QStringLiteral("Comma.txt"), "TWA\\TWS;6;10,5\n45;4,25;\n90;5;7\n"));
  Back->SaveToFile(File.toStdString(), FError);
  EXPECT_EQ(ReadFileBytes(File), QByteArray("TWA\\TWS\t6\t10.5\n45\t4.25\t0\n90\t5\t7\n"));
  D->SaveToFile((TestHome() + QStringLiteral("/no such folder/x.spd")).toStdString(), FError);
  EXPECT_NE(FError, nullptr);
}

// The folder's diagrams by name, found by GUID; files that are no polar table, and a second file
// of a name already given, are left out with their reasons; a refresh sees a file come and go.
TEST_F(TPolarTest, TheFolderListsItsDiagrams) {
  const QString Folder = TestHome() + QStringLiteral("/Polars");
  ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/Cruiser.pol"),
                             ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/Cruiser.txt"), "TWA\\TWS 6\n90 5\n"));
  ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/notes.txt"), "my boat\n"));
  ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/Aa racer.spd"), "TWA\\TWS 6\n90 7\n"));
  TKvPtr<IPolarDiagramList> List(NavPolarDiagramListCreate());
  EXPECT_EQ(List->GetCount(), 0);
  List->Load(Folder.toStdString());
  ASSERT_EQ(List->GetCount(), 2);
  EXPECT_EQ(Text(List->GetDiagram(0)->GetName()), "Aa racer");
  EXPECT_EQ(Text(List->GetDiagram(1)->GetName()), "Cruiser");
  EXPECT_EQ(List->Find(PolarDiagramGUID(QStringLiteral("Cruiser"))), List->GetDiagram(1));
  EXPECT_EQ(List->Find(TGUID{}), nullptr);
  ASSERT_EQ(List->GetSkippedCount(), 2);
  EXPECT_EQ(Text(List->GetSkippedFile(0)), (Folder + QStringLiteral("/Cruiser.txt")).toStdString());
  EXPECT_EQ(Text(List->GetSkippedFile(1)), (Folder + QStringLiteral("/notes.txt")).toStdString());
  EXPECT_TRUE(QString::fromStdString(Text(List->GetSkippedReason(1))).contains(QStringLiteral("Line 1 ")));

  EXPECT_FALSE(List->Refresh());
  ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/Zz.pol"), "TWA\\TWS 6\n90 7\n"));
  EXPECT_TRUE(List->Refresh());
  EXPECT_EQ(List->GetCount(), 3);
  ASSERT_TRUE(QFile::remove(Folder + QStringLiteral("/Aa racer.spd")));
  EXPECT_TRUE(List->Refresh());
  EXPECT_EQ(List->GetCount(), 2);
  List->Load("");
  EXPECT_EQ(List->GetCount(), 0);
}

// ---- route planning ---------------------------------------------------------------------------

class TPolarPlanTest : public TPolarTest {
 protected:
  void SetUp() override {
    TPolarTest::SetUp();
    SetDefaultWindOptions(NavWindSourceNone);
    SetDefaultCurrentOptions(NavStreamSourceNone);
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FWaypoints, FUser));
    FFolder = TestHome() + QStringLiteral("/PlanPolars");
    ASSERT_TRUE(WriteFileBytes(FFolder + QStringLiteral("/Cruiser.pol"),
                               ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
    FPolar = Cruiser();
  }
  void TearDown() override {
    FPlanner.reset();
    FWaypoints.reset();
    TPolarTest::TearDown();
  }
  INavRoute* MakeRoute(const std::vector<std::pair<double, double>>& Degrees, IGRIBManager* GRIB = nullptr) {
    FPlanner.reset(NavRoutePlannerManagerCreate(FWaypoints.get(), nullptr, GRIB, nullptr, "", 0));
    FPlanner->SetPolarFolder(FFolder.toStdString());
    FPlanner->SetStandardSpeed(5 * Knot);
    FPlanner->SetStandardFuelFlow(4);
    IWaypointRoute* R = FUser->AddRoute(FError);
    for (const auto& [Lat, Lon] : Degrees) R->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, FError);
    EXPECT_EQ(FError, nullptr) << Why(FError);
    return FPlanner->FindRoute(R);
  }

  QString FFolder;
  TKvPtr<IPolarDiagram> FPolar;
  TKvPtr<IWaypointManager> FWaypoints;
  IWaypointDatabase* FUser = nullptr;
  TKvPtr<INavRoutePlannerManager> FPlanner;
};

// With a set wind of 12 kn from the north: the leg north beats at the best VMG, the leg east
// reaches at the table's speed, the leg south runs at the best downwind VMG; each leg's time and
// ETA follow from that speed and the engine is off (no fuel). A leg without a polar diagram, and
// every leg once the wind source is none, keeps the standard speed.
TEST_F(TPolarPlanTest, LegSpeedAndETAFromAPolarAndASetWind) {
  INavRoute* Route = MakeRoute({{50.0, -2.0}, {50.2, -2.0}, {50.2, -1.7}, {50.0, -1.7}, {50.0, -1.9}});
  ASSERT_NE(Route, nullptr);
  constexpr TDateTime Start = 46000.25;
  Route->SetStartTime(Start);
  Route->SetWindSource(NavWindSourceManual);
  for (int I = 1; I < 4; ++I) {
    INavRoutePoint* P = Route->GetPoint(I);
    P->SetPolarDiagramGUID(FPolar->GetGUID());
    P->SetWindSpeed(12 * Knot);
    P->SetWindDirection(0);
  }
  const double W = 12 * Knot;
  double Up = 0, UpVMG = 0, Down = 0, DownVMG = 0;
  ASSERT_TRUE(FPolar->GetBestVMG(W, false, Up, UpVMG));
  ASSERT_TRUE(FPolar->GetBestVMG(W, true, Down, DownVMG));
  struct TLeg {
    const char* Name;
    double Speed;
  };
  const TLeg Legs[] = {{"beat north", UpVMG},
                       {"reach east", FPolar->GetSpeed(90 * Deg, W)},
                       {"run south", std::max(DownVMG, FPolar->GetSpeed(std::numbers::pi, W))},
                       {"west, no polar", 5 * Knot}};
  TDateTime Eta = Start;
  for (int I = 1; I <= 4; ++I) {
    const TLeg& L = Legs[I - 1];
    SCOPED_TRACE(L.Name);
    const INavRoutePoint* P = Route->GetPoint(I);
    EXPECT_NEAR(P->GetSpeed(), L.Speed, 1e-3) << P->GetSpeed() / Knot;
    EXPECT_EQ(P->IsSpeedFromPolar(), I < 4);
    EXPECT_NEAR(P->GetTTG(), P->GetLegDistance() / P->GetSpeed(), 1e-6);
    Eta += P->GetTTG() / 86400;
    EXPECT_NEAR(P->GetETA(), Eta, 1e-9);
    EXPECT_EQ(P->GetFuel() == 0, I < 4);
  }
  EXPECT_NEAR(Route->GetPoint(2)->GetSpeed(), 7.1 * Knot, 1e-9);  // 90°, 12 kn: a table point

  // A diagram that is not in the folder, and a wind that is not known, leave the standard speed.
  Route->GetPoint(1)->SetPolarDiagramGUID(PolarDiagramGUID(QStringLiteral("Gone")));
  EXPECT_NEAR(Route->GetPoint(1)->GetSpeed(), 5 * Knot, 1e-12);
  Route->SetWindSource(NavWindSourceNone);
  EXPECT_NEAR(Route->GetPoint(2)->GetSpeed(), 5 * Knot, 1e-12);
  EXPECT_FALSE(Route->GetPoint(2)->IsSpeedFromPolar());
}

// A polar table to 25 kn: a leg in 26 and in 40 kn sails at the top column's speed, one in 3 kn at
// half the lowest column's; the plan goes on past them with its ETAs. A leg the diagram gives no
// speed for (no wind) stops the plan there and says so.
TEST_F(TPolarPlanTest, WindsBeyondTheTableStillSail) {
  INavRoute* Route = MakeRoute({{50.0, -2.0}, {50.0, -1.8}, {50.0, -1.6}, {50.0, -1.4}, {50.0, -1.2}});
  ASSERT_NE(Route, nullptr);
  Route->SetStartTime(46000.25);
  Route->SetWindSource(NavWindSourceManual);
  struct TLeg {
    const char* Name;
    double Wind;   // knots, from the north: the legs east are beam reaches
    double Knots;  // the table's 90° speed it must sail at
  };
  const TLeg Legs[] = {{"one knot above the table", 26, 8}, {"a gale", 40, 8}, {"a breath", 3, 5.1 / 2},
                       {"within the table", 12, 7.1}};
  for (int I = 1; I <= 4; ++I) {
    INavRoutePoint* P = Route->GetPoint(I);
    P->SetPolarDiagramGUID(FPolar->GetGUID());
    P->SetWindSpeed(Legs[I - 1].Wind * Knot);
    P->SetWindDirection(0);
  }
  for (int I = 1; I <= 4; ++I) {
    const TLeg& L = Legs[I - 1];
    SCOPED_TRACE(L.Name);
    const INavRoutePoint* P = Route->GetPoint(I);
    EXPECT_TRUE(P->IsSpeedFromPolar());
    // The legs run due east along a parallel: a beam reach, near enough to 90° on the rhumb line.
    EXPECT_NEAR(P->GetSpeed() / Knot, L.Knots, 1e-6);
    EXPECT_GT(P->GetETA(), 0);
  }
  EXPECT_FALSE(Route->IsETAUndefined());
  // No wind at the second point: nothing to sail by, so that leg and all after it have no ETA.
  Route->GetPoint(2)->SetWindSpeed(0);
  EXPECT_TRUE(Route->GetPoint(2)->IsSpeedFromPolar());
  EXPECT_EQ(Route->GetPoint(2)->GetSpeed(), 0);
  EXPECT_GT(Route->GetPoint(1)->GetETA(), 0);
  for (int I = 2; I <= 4; ++I) EXPECT_EQ(Route->GetPoint(I)->GetETA(), 0) << I;
}

// With GRIB wind each leg sails in the wind where it ends at its ETA: the wind shown is a GRIB
// wind of the leg's end near its ETA, and the speed is the diagram's in it. A later start, in the
// fixture's stronger wind, makes the legs faster.
TEST_F(TPolarPlanTest, LegSpeedAndETAFromAGRIBWind) {
  TKvPtr<IGRIBManager> GRIB(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  int32_t Code = -1;
  const QByteArray Name = TestDataPath(QStringLiteral("grib/forecast.grb2")).toUtf8();
  ASSERT_EQ(GRIB->AddFile(std::string_view(Name.constData(), Name.size()), Code, 0, FError), 0) << Why(FError);
  // The fixture's wind blows from the west, 4 to 17 kn at +3 h and twice that at +6 h.
  INavRoute* Route = MakeRoute({{50.5, 0.5}, {50.55, 0.6}, {50.5, 0.7}, {50.55, 0.8}}, GRIB.get());
  const TDateTime Ref = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14));
  Route->SetStartTime(Ref + 3.0 / 24);
  Route->SetWindSource(NavWindSourceGRIB);
  for (int I = 1; I < 4; ++I) Route->GetPoint(I)->SetPolarDiagramGUID(FPolar->GetGUID());
  std::vector<double> Speeds;
  for (int I = 1; I < 4; ++I) {
    SCOPED_TRACE(I);
    const INavRoutePoint* P = Route->GetPoint(I);
    ASSERT_TRUE(P->IsSpeedFromPolar());
    TNavVector Wind;
    ASSERT_TRUE(P->GetWind(Wind));
    double Course = 0;
    ASSERT_TRUE(P->GetCourse(Course));
    EXPECT_NEAR(P->GetSpeed(), FPolar->GetCourseSpeed(Wind.Direction - Course, Wind.Speed), 1e-12);
    EXPECT_GT(P->GetSpeed(), 3 * Knot);
    TGRIBValue AtETA;
    const TWaypointPosition Here = P->GetPosition();
    ASSERT_TRUE(GRIB->GetValue(GRIBKindWind, Here.Latitude, Here.Longitude, P->GetETA(), GRIBValueInterpolate, AtETA));
    EXPECT_NEAR(Wind.Speed, GRIBVectorSpeed(AtETA), 0.05);
    EXPECT_NEAR(P->GetTTG(), P->GetLegDistance() / P->GetSpeed(), 1e-6);
    Speeds.push_back(P->GetSpeed());
  }
  const TDateTime FirstETA = Route->GetLastPoint()->GetETA();
  Route->SetStartTime(Ref + 4.0 / 24);
  for (int I = 1; I < 4; ++I) EXPECT_GT(Route->GetPoint(I)->GetSpeed(), Speeds[I - 1]) << I;
  EXPECT_LT(Route->GetLastPoint()->GetETA() - Ref - 4.0 / 24, FirstETA - Ref - 3.0 / 24);
  FPlanner.reset();
}

}  // namespace
