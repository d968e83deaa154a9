#include <core/Harvex4NavEnv.h>
#include <core/KvLibRoutes.h>

#include <kvlib/grib/KvGRIB.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/routes/KvPolarDiagram.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrameRoutes.h>

#include "RouteTestEnv.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QDate>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

constexpr double Knot = 1852.0 / 3600;
constexpr double Deg = M_PI / 180;

// The route grid's polar diagram column over the environment's polar folder.
class RouteGridPolars : public TRouteTestEnv {
 protected:
  void SetUp() override {
    TRouteTestEnv::SetUp();
    ASSERT_FALSE(FEnv->PolarFolder.isEmpty());
  }
  // A polar file put in the folder as the user would, copied from the fixture.
  void PutPolar(const QString& Name) {
    ASSERT_TRUE(WriteFileBytes(FEnv->PolarFolder + Name, ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  }
  // Four points sailing north, east and south, 2' apart, a set wind of 12 kn from the north.
  INavRoute* SailedRoute() {
    INavRoute* Route = AddRoute(QStringLiteral("Round the buoys"), 1);
    IKvError* Error = nullptr;
    const TWaypointPosition Start = Route->GetPoint(0)->GetPosition();
    const double Minute = Deg / 60;
    for (const auto& [North, East] : {std::pair{2, 0}, {2, 3}, {0, 3}}) {
      Route->AddPoint({Start.Latitude + North * Minute, Start.Longitude + East * Minute, 0}, 100, Error);
      EXPECT_EQ(Error, nullptr) << Why(Error);
    }
    Route->SetWindSource(NavWindSourceManual);
    for (int I = 0; I < Route->GetPointCount(); ++I) {
      Route->GetPoint(I)->SetWindSpeed(12 * Knot);
      Route->GetPoint(I)->SetWindDirection(0);
    }
    return Route;
  }
  // Opens the polar cell of Row, chooses Item and closes the list; the list's items.
  static QStringList ChoosePolar(TFrameRoutes& Frame, int Row, int Item) {
    QTableView* Grid = Frame.Grid();
    const QModelIndex Cell = Grid->model()->index(Row, RouteColPolar);
    Grid->setCurrentIndex(Cell);
    Grid->edit(Cell);
    auto* Combo = Grid->viewport()->findChild<QComboBox*>();
    if (!Combo) return {QStringLiteral("no list")};
    QStringList Items;
    for (int I = 0; I < Combo->count(); ++I) Items << Combo->itemText(I);
    Items << QString::number(Combo->currentIndex());
    Combo->setCurrentIndex(Item);
    QTest::keyClick(Combo, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Items;
  }
};

// A file put in the polar folder while the program runs is offered by name; choosing it sails the
// leg at the diagram's speed in the set wind (beam reach east: the table's 7.1 kn at 90°, 12 kn),
// without fuel, and the ETAs follow; "<no polar diagram>" takes it off again.
TEST_F(RouteGridPolars, APolarChosenInTheGridSetsTheLegSpeed) {
  QWidget Panel;
  Panel.resize(900, 300);
  auto* Layout = new QVBoxLayout(&Panel);
  auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
  Layout->addWidget(Frame);
  INavRoute* Route = SailedRoute();
  FEnv->StandardFuelFlow = 2;
  Frame->SetRoute(Route);
  Panel.show();
  EXPECT_EQ(Frame->GetCellText(2, RouteColPolar), QStringLiteral("<no polar diagram>"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColSpeed), QStringLiteral("5.0"));
  const QString EtaBefore = Frame->GetCellText(3, RouteColETA);

  PutPolar(QStringLiteral("Cruiser.pol"));
  PutPolar(QStringLiteral("Ann's racer.txt"));
  EXPECT_EQ(ChoosePolar(*Frame, 2, 2),
            (QStringList{QStringLiteral("<no polar diagram>"), QStringLiteral("Ann's racer"), QStringLiteral("Cruiser"),
                         QStringLiteral("0")}));
  EXPECT_EQ(Route->GetPoint(2)->GetPolarDiagramGUID(), PolarDiagramGUID(QStringLiteral("Cruiser")));
  EXPECT_EQ(Frame->GetCellText(2, RouteColPolar), QStringLiteral("Cruiser"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColSpeed), QStringLiteral("7.1"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColFuel), QStringLiteral("---"));
  EXPECT_NE(Frame->GetCellText(3, RouteColETA), EtaBefore);

  // The list opens on the leg's diagram; the copy command gives it to every leg.
  EXPECT_EQ(ChoosePolar(*Frame, 2, 2).last(), QStringLiteral("2"));
  Frame->CopyToAll(2, RouteColPolar);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Frame->GetCellText(I, RouteColPolar), QStringLiteral("Cruiser")) << I;
  EXPECT_TRUE(Route->GetPoint(1)->IsSpeedFromPolar());  // the beat north tacks

  ChoosePolar(*Frame, 2, 0);
  EXPECT_EQ(Route->GetPoint(2)->GetPolarDiagramGUID(), TGUID{});
  EXPECT_EQ(Frame->GetCellText(2, RouteColSpeed), QStringLiteral("5.0"));

  // A diagram whose file went shows as not available; the leg keeps the standard speed.
  ASSERT_TRUE(QFile::remove(FEnv->PolarFolder + QStringLiteral("Cruiser.pol")));
  FEnv->RoutePlannerManager->RefreshPolarDiagrams();
  EXPECT_EQ(Frame->GetCellText(1, RouteColPolar), QStringLiteral("---"));
  EXPECT_EQ(Frame->GetCellText(1, RouteColSpeed), QStringLiteral("5.0"));
}

TEST_F(RouteGridPolars, Pictures) {
  PutPolar(QStringLiteral("Cruiser.pol"));
  FEnv->RoutePlannerManager->RefreshPolarDiagrams();
  SaveWindowPictures(QStringLiteral("RouteGridPolars"), 3, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1300, 300);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : SailedRoute();
    for (int I = 1; I < Route->GetPointCount(); ++I)
      Route->GetPoint(I)->SetPolarDiagramGUID(PolarDiagramGUID(QStringLiteral("Cruiser")));
    Frame->SetRoute(Route);
    // The polar and speed columns in view, beside the wind they come from, up to the ETAs.
    Frame->Grid()->scrollTo(Frame->Grid()->model()->index(0, RouteColWindDirection));
    return Panel;
  });
}

// A polar table up to 25 kn: legs in 26 and 40 kn of wind sail at its top column's speed and the
// plan goes on; a leg in no wind has no speed from it, and the grid says so and names the point.
class RouteGridPolarEdges : public RouteGridPolars {
 protected:
  INavRoute* PolarRoute() {
    PutPolar(QStringLiteral("Cruiser.pol"));
    FEnv->RoutePlannerManager->RefreshPolarDiagrams();
    INavRoute* Route = AddRoute(QStringLiteral("Beyond the table"), 3);
    Route->SetWindSource(NavWindSourceManual);
    // Legs due north in an east wind: beam reaches, the table's 90° row.
    for (int I = 1; I < 3; ++I) {
      INavRoutePoint* P = Route->GetPoint(I);
      P->SetPolarDiagramGUID(PolarDiagramGUID(QStringLiteral("Cruiser")));
      P->SetWindDirection(M_PI / 2);
      P->SetWindSpeed((I == 1 ? 26 : 40) * Knot);
    }
    return Route;
  }
};

TEST_F(RouteGridPolarEdges, LegsBeyondTheTableSailAndALegWithoutSpeedIsNamed) {
  QWidget Panel;
  Panel.resize(900, 300);
  auto* Layout = new QVBoxLayout(&Panel);
  auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
  Layout->addWidget(Frame);
  INavRoute* Route = PolarRoute();
  Frame->SetRoute(Route);
  for (int Row = 1; Row < 3; ++Row) {
    EXPECT_EQ(Frame->GetCellText(Row, RouteColSpeed), QStringLiteral("8.0")) << Row;
    EXPECT_NE(Frame->GetCellText(Row, RouteColETA), QStringLiteral("unreachable")) << Row;
  }
  EXPECT_EQ(Frame->PanelText(1), QStringLiteral("WIND: Manual"));
  // No wind at the second point: the diagram gives nothing to sail by.
  Frame->SetCellText(1, RouteColWindSpeed, QStringLiteral("0"));
  EXPECT_EQ(Frame->GetCellText(1, RouteColSpeed), QStringLiteral("0.0"));
  EXPECT_EQ(Frame->GetCellText(1, RouteColETA), QStringLiteral("unreachable"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColETA), QStringLiteral("unreachable"));
  // The point has no name: its number in the route tells it.
  ASSERT_EQ(GetRouteGridPointName(Route->GetPoint(1)), QString());
  EXPECT_EQ(Frame->PanelText(1), QStringLiteral("WIND: Manual (the polar diagram gives no speed in this wind: #2)"));
  // A light wind, 4 kn, is two thirds of the lowest column's 6 kn: two thirds of its 5.1 kn.
  Frame->SetCellText(1, RouteColWindSpeed, QStringLiteral("4"));
  EXPECT_EQ(Frame->GetCellText(1, RouteColSpeed), QStringLiteral("3.4"));
  EXPECT_EQ(Frame->PanelText(1), QStringLiteral("WIND: Manual"));
}

TEST_F(RouteGridPolarEdges, Pictures) {
  SaveWindowPictures(QStringLiteral("RouteGridPolarBeyondTable"), 3, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(900, 260);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : PolarRoute();
    // The second leg in 40 kn sails at the top column's speed; the first, in no wind, cannot.
    Route->GetPoint(1)->SetWindSpeed(0);
    Frame->SetRoute(Route);
    QHeaderView* Header = Frame->Grid()->horizontalHeader();
    int To = 1;
    for (int Column : {RouteColName, RouteColWindDirection, RouteColWindSpeed, RouteColPolar, RouteColSpeed,
                       RouteColTTG, RouteColETA})
      Header->moveSection(Header->visualIndex(Column), To++);
    return Panel;
  });
}

// GRIB as the wind's and the stream's source over legs given a polar diagram. forecast.grb2 holds
// wind and currents over 50–53 °N, 0–4 °E at 03:00 and 06:00 UTC on 14 November 2023;
// two-grids.grb2 holds sea-level pressure only. Where the files give no wind (no stream) the WIND
// (STREAM) panel says why, and the WIND panel names the polar legs that are then planned under engine.
class RouteGridGRIBWind : public RouteGridPolars {
 protected:
  static TDateTime FixtureDay() { return QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)); }
  void AddGRIB(const char* Name) {
    int32_t Code = -1;
    IKvError* Error = nullptr;
    const std::string File = TestDataPath(QStringLiteral("grib/") + QLatin1String(Name)).toStdString();
    ASSERT_GE(FEnv->GRIBManager->AddFile(File, Code, 0, Error), 0) << Why(Error);
  }
  // Count points due north one minute apart from Lat, Lon (degrees), leaving at Start; every leg
  // given the Cruiser diagram, the point after the second named "Outer buoy", the rest unnamed.
  INavRoute* GRIBRoute(double Lat, double Lon, TDateTime Start, int Count) {
    PutPolar(QStringLiteral("Cruiser.pol"));
    FEnv->RoutePlannerManager->RefreshPolarDiagrams();
    INavRoute* Route = AddRoute(QString(), 0);
    IKvError* Error = nullptr;
    for (int I = 0; I < Count; ++I) {
      Route->AddPoint({(Lat + I / 60.0) * Deg, Lon * Deg, 0}, 100, Error);
      EXPECT_EQ(Error, nullptr) << Why(Error);
    }
    SetRouteGridPointName(Route->GetPoint(2), QStringLiteral("Outer buoy"), Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    for (int I = 1; I < Count; ++I) Route->GetPoint(I)->SetPolarDiagramGUID(PolarDiagramGUID(QStringLiteral("Cruiser")));
    Route->SetStartTime(Start);
    Route->SetWindSource(NavWindSourceGRIB);
    Route->SetStreamSource(NavStreamSourceGRIB);
    return Route;
  }
};

TEST_F(RouteGridGRIBWind, ThePanelsSayWhyTheWindAndStreamAreUnknownAndNameTheLegsUnderEngine) {
  const TDateTime Day = FixtureDay();
  struct TCase {
    const char* Name;
    const char* File;
    double Lat, Lon;
    TDateTime Start;
    int Count;
    const char* Panel;  // nullptr: the legs sail in a known wind
    const char* Stream;  // the STREAM panel: forecast.grb2's currents come at the times of its wind
  };
  const char* const Elsewhere = "STREAM: GRIB file(s) (no stream in the GRIB files for the route)";
  const char* const OtherTime = "STREAM: GRIB file(s) (no stream in the GRIB files for the route's time)";
  const TCase Cases[] = {
      {"route beyond the files' grid", "forecast.grb2", 54, 10, Day + 3.5 / 24, 3,
       "WIND: GRIB file(s) (no wind in the GRIB files for the route; engine speed for want of a wind on the polar legs "
       "to #2, Outer buoy)",
       Elsewhere},
      {"route on the grid, two years later", "forecast.grb2", 51.5, 1.5, Day + 750, 3,
       "WIND: GRIB file(s) (no wind in the GRIB files for the route's time; engine speed for want of a wind on the polar "
       "legs to #2, Outer buoy)",
       OtherTime},
      {"route on the grid, before the first forecast", "forecast.grb2", 51.5, 1.5, Day + 1.0 / 24, 3,
       "WIND: GRIB file(s) (no wind in the GRIB files for the route's time; engine speed for want of a wind on the polar "
       "legs to #2, Outer buoy)",
       OtherTime},
      {"a file of pressure only", "two-grids.grb2", 51.5, 1.5, Day + 3.5 / 24, 3,
       "WIND: GRIB file(s) (no wind in the GRIB files for the route; engine speed for want of a wind on the polar legs "
       "to #2, Outer buoy)",
       Elsewhere},
      {"more legs than the panel names", "forecast.grb2", 54, 10, Day + 3.5 / 24, 8,
       "WIND: GRIB file(s) (no wind in the GRIB files for the route; engine speed for want of a wind on the polar legs "
       "to #2, Outer buoy, #4, #5, …)",
       Elsewhere},
      {"route on the grid in its times", "forecast.grb2", 51.5, 1.5, Day + 3.5 / 24, 3, nullptr,
       "STREAM: GRIB file(s)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeEnv();
    FEnv->StandardFuelFlow = 2;
    AddGRIB(C.File);
    QWidget Panel;
    Panel.resize(900, 300);
    auto* Layout = new QVBoxLayout(&Panel);
    auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = GRIBRoute(C.Lat, C.Lon, C.Start, C.Count);
    Frame->SetRoute(Route);
    EXPECT_EQ(Frame->PanelText(2), QString::fromUtf8(C.Stream));
    if (!C.Panel) {
      EXPECT_EQ(Frame->PanelText(1), QStringLiteral("WIND: GRIB file(s)"));
      for (int Row = 1; Row < C.Count; ++Row) {
        EXPECT_TRUE(Route->GetPoint(Row)->IsSpeedFromPolar()) << Row;
        EXPECT_NE(Frame->GetCellText(Row, RouteColWindSpeed), QStringLiteral("---")) << Row;
        EXPECT_EQ(Frame->GetCellText(Row, RouteColFuel), QStringLiteral("---")) << Row;
      }
      continue;
    }
    EXPECT_EQ(Frame->PanelText(1), QString::fromUtf8(C.Panel));
    // The wind is not known, not calm; the legs go at the standard 5 kn and burn fuel.
    for (int Row = 1; Row < C.Count; ++Row) {
      EXPECT_EQ(Frame->GetCellText(Row, RouteColWindSpeed), QStringLiteral("---")) << Row;
      EXPECT_EQ(Frame->GetCellText(Row, RouteColSpeed), QStringLiteral("5.0")) << Row;
      EXPECT_NE(Frame->GetCellText(Row, RouteColFuel), QStringLiteral("---")) << Row;
    }
    // Without the diagrams the engine speed is what the user planned: nothing to name.
    for (int I = 1; I < C.Count; ++I) Route->GetPoint(I)->SetPolarDiagramGUID(TGUID{});
    Frame->SetWindSource(NavWindSourceGRIB);
    EXPECT_FALSE(Frame->PanelText(1).contains(QStringLiteral("engine"))) << Frame->PanelText(1).toStdString();
    EXPECT_TRUE(Frame->PanelText(1).startsWith(QStringLiteral("WIND: GRIB file(s) (no wind in the GRIB files")))
        << Frame->PanelText(1).toStdString();
    Frame->SetRoute(nullptr);
  }
}

// With no wind source at all, polar legs are planned under engine just the same, and are named.
TEST_F(RouteGridGRIBWind, PolarLegsWithoutAWindSourceAreNamed) {
  QWidget Panel;
  auto* Layout = new QVBoxLayout(&Panel);
  auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
  Layout->addWidget(Frame);
  INavRoute* Route = GRIBRoute(54, 10, FixtureDay(), 3);
  Frame->SetRoute(Route);
  Frame->SetWindSource(NavWindSourceNone);
  EXPECT_EQ(Frame->PanelText(1),
            QStringLiteral("WIND: None (engine speed for want of a wind on the polar legs to #2, Outer buoy)"));
  // A set wind gives the diagrams their wind: nothing to say.
  Frame->SetWindSource(NavWindSourceManual);
  for (int I = 0; I < 3; ++I) Frame->SetCellText(I, RouteColWindSpeed, QStringLiteral("12"));
  EXPECT_EQ(Frame->PanelText(1), QStringLiteral("WIND: Manual"));
  Frame->SetRoute(nullptr);
}

TEST_F(RouteGridGRIBWind, Pictures) {
  AddGRIB("forecast.grb2");
  SaveWindowPictures(QStringLiteral("RouteGridUnknownGRIBWind"), 5, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1300, 300);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    // On the fixture's grid two years after its forecasts.
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0)
                                                             : GRIBRoute(51.5, 1.5, FixtureDay() + 750, 4);
    Frame->SetRoute(Route);
    QHeaderView* Header = Frame->Grid()->horizontalHeader();
    int To = 1;
    for (int Column : {RouteColName, RouteColWindDirection, RouteColWindSpeed, RouteColStreamDirection,
                       RouteColStreamRate, RouteColPolar, RouteColSpeed, RouteColFuel, RouteColETA})
      Header->moveSection(Header->visualIndex(Column), To++);
    return Panel;
  });
}

}  // namespace
