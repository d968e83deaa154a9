// The route grid's tide columns with Debian's published tide stations: a passage up Chesapeake
// Bay gets a station for each point, its tide height at the ETA, the depth over the charted one
// and the under-keel clearance; the station list names every height station; a route far from
// any station says so in the status bar.
#include <core/Harvex4NavEnv.h>

#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tides/KvTideStations.h>

#include <userdata/FrameRoutes.h>

#include "RouteTestEnv.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr double Deg = M_PI / 180;

class RouteGridTides : public TRouteTestEnv {
 protected:
  void SetUp() override {
    if (!QFile::exists(QStringLiteral("/usr/share/xtide/harmonics-dwf-20191229-free.tcd")))
      GTEST_SKIP() << "xtide-data is not installed";
    FBefore = qgetenv("HARVEX_TIDE_FOLDER");
    qputenv("HARVEX_TIDE_FOLDER", "/usr/share/xtide");
    TRouteTestEnv::SetUp();
    ASSERT_NE(FEnv->TideStationDatabase(), nullptr);
    FEnv->SetStandardDraught(1.8);
  }
  void TearDown() override {
    TRouteTestEnv::TearDown();
    if (!FBefore.isNull()) qputenv("HARVEX_TIDE_FOLDER", FBefore);
  }

  // From Thomas Point into the Severn River and north up the bay, 6 m charted everywhere,
  // leaving on 1 June 2026 at 12:00 UTC.
  INavRoute* Chesapeake() {
    IKvError* Error = nullptr;
    IWaypointRoute* Stored = FEnv->UserDatabase->AddRoute(Error);
    EXPECT_TRUE(Stored) << Why(Error);
    INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(Stored, Error);
    EXPECT_TRUE(Route) << Why(Error);
    Route->SetTideSource(NavTideSourceDatabase);
    for (const auto& [Lat, Lon] : {std::pair{38.90, -76.43}, {38.96, -76.45}, {38.98, -76.47}, {39.05, -76.38},
                                   {39.15, -76.34}}) {
      INavRoutePoint* P = Route->AddPoint({Lat * Deg, Lon * Deg, 0}, 100, Error);
      EXPECT_TRUE(P) << Why(Error);
      if (P) P->SetDepthLAT(6);
    }
    Route->SetStartTime(QDate(1899, 12, 30).daysTo(QDate(2026, 6, 1)) + 0.5);
    return Route;
  }

  QByteArray FBefore;
};

double Number(const QString& Text) {
  bool Ok = false;
  const double V = Text.toDouble(&Ok);
  EXPECT_TRUE(Ok) << qPrintable(Text);
  return V;
}

TEST_F(RouteGridTides, AChesapeakePassageShowsTideDepthAndUKCAtEachPoint) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = Chesapeake();
  Frame.SetRoute(Route);
  const ITideStationDatabase* Tides = FEnv->TideStationDatabase();
  ASSERT_EQ(Frame.RowCount(), 5);
  for (int Row = 0; Row < Frame.RowCount(); ++Row) {
    SCOPED_TRACE(Row);
    const INavRoutePoint* P = Frame.RowPoint(Row);
    // Each new point took the nearest height station, and the grid names it.
    const ITideStation* S = Tides->FindByGUID(P->GetTideStation());
    ASSERT_TRUE(S);
    EXPECT_FALSE(S->IsCurrent());
    EXPECT_EQ(Frame.GetCellText(Row, RouteColTideStation), QString::fromUtf8(S->GetName()->View()));
    double Expected = 0;
    ASSERT_TRUE(S->GetHeight(P->GetETA(), Expected));
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColTideHeight)), Expected, 0.006);
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColDepth)), 6 + Expected, 0.006);
    EXPECT_NEAR(Number(Frame.GetCellText(Row, RouteColUKC)), 6 + Expected - 1.8, 0.006);
  }
  // The Severn River point lies at Annapolis.
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideStation),
            QStringLiteral("Annapolis (US Naval Academy), Severn River, Maryland"));
  // Offset and scale of a point move and scale its station's curve.
  INavRoutePoint* P = Route->GetPoint(2);
  P->SetTideOffset(-3600);
  P->SetTideScale(2);
  double Later = 0;
  ASSERT_TRUE(Tides->FindByGUID(P->GetTideStation())->GetHeight(P->GetETA() + 1.0 / 24, Later));
  EXPECT_NEAR(Number(Frame.GetCellText(2, RouteColTideHeight)), 2 * Later, 0.006);
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideOffset), QStringLiteral("-60"));
  EXPECT_EQ(Frame.GetCellText(2, RouteColTideScale), QStringLiteral("2.0"));
  // A depth that rounds to nothing is no depth below the datum; one that does not keeps its sign.
  P->SetDepthLAT(-0.001);
  EXPECT_EQ(Frame.GetCellText(2, RouteColDepthLAT), QStringLiteral("0.00"));
  P->SetDepthLAT(-0.5);
  EXPECT_EQ(Frame.GetCellText(2, RouteColDepthLAT), QStringLiteral("-0.50"));
}

// The station list: "<no tide station>", then every height station by name; the point's station is
// the one selected, and a choice reaches the point.
TEST_F(RouteGridTides, TheStationListNamesTheHeightStations) {
  QWidget Panel;
  Panel.resize(900, 300);
  auto* Layout = new QVBoxLayout(&Panel);
  auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
  Layout->addWidget(Frame);
  INavRoute* Route = Chesapeake();
  Frame->SetRoute(Route);
  Panel.show();
  const QStringList Items = Frame->ComboItems(RouteColTideStation);
  ASSERT_GT(Items.size(), 1000);
  EXPECT_EQ(Items[0], QStringLiteral("<no tide station>"));
  EXPECT_TRUE(std::is_sorted(Items.begin() + 1, Items.end(),
                             [](const QString& A, const QString& B) { return A.toUtf8() < B.toUtf8(); }));
  EXPECT_FALSE(Items.contains(QStringLiteral("Chesapeake Bay Bridge, main channel, Chesapeake Bay, Maryland Current")));
  const int Current = Frame->ComboCurrent(2, RouteColTideStation);
  ASSERT_GT(Current, 0);
  EXPECT_EQ(Items[Current], QStringLiteral("Annapolis (US Naval Academy), Severn River, Maryland"));

  QTableView* Grid = Frame->Grid();
  const QModelIndex Cell = Grid->model()->index(2, RouteColTideStation);
  Grid->setCurrentIndex(Cell);
  Grid->edit(Cell);
  auto* Combo = Grid->viewport()->findChild<QComboBox*>();
  ASSERT_TRUE(Combo);
  EXPECT_EQ(Combo->currentIndex(), Current);
  const int Baltimore = int(Items.indexOf(QStringLiteral("Baltimore (Fort McHenry), Maryland")));
  ASSERT_GT(Baltimore, 0);
  Combo->setCurrentIndex(Baltimore);
  QTest::keyClick(Combo, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Frame->GetCellText(2, RouteColTideStation), Items[Baltimore]);
  // "<no tide station>" takes the station away: no tide, no depth.
  Frame->ApplyComboCell(2, RouteColTideStation, 0);
  EXPECT_TRUE(Route->GetPoint(2)->GetTideStation().IsNull());
  EXPECT_EQ(Frame->GetCellText(2, RouteColTideHeight), QStringLiteral("---"));
  EXPECT_EQ(Frame->GetCellText(2, RouteColDepth), QStringLiteral("---"));
}

// Far from every station (the free file covers US waters) the tide columns stay empty and the
// status bar says why.
TEST_F(RouteGridTides, NoStationNearTheRouteIsSaid) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = AddRoute(QStringLiteral("Baltic"), 3);
  Frame.SetRoute(Route);
  Frame.SetTideSource(NavTideSourceDatabase);
  const auto TidePanel = [&] {
    for (const QLabel* L : Frame.findChildren<QLabel*>())
      if (L->text().startsWith(QStringLiteral("Tide: "))) return L->text();
    return QString();
  };
  EXPECT_EQ(TidePanel(), QStringLiteral("Tide: Zeelvak database (no tide station near the route)"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColTideStation), QStringLiteral("<no tide station>"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColDepth), QStringLiteral("---"));
  Frame.SetTideSource(NavTideSourceNone);
  EXPECT_EQ(TidePanel(), QStringLiteral("Tide: None"));
}

TEST_F(RouteGridTides, Pictures) {
  SaveWindowPictures(QStringLiteral("RouteGridTides"), 4, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1100, 260);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : Chesapeake();
    Frame->SetRoute(Route);
    // The tide columns first, so that the picture shows them.
    QHeaderView* Header = Frame->Grid()->horizontalHeader();
    int To = 1;
    for (int Column : {RouteColName, RouteColDepthLAT, RouteColDepth, RouteColUKC, RouteColTideHeight,
                       RouteColTideStation, RouteColTideOffset, RouteColTideScale, RouteColETA})
      Header->moveSection(Header->visualIndex(Column), To++);
    return Panel;
  });
}

}  // namespace
