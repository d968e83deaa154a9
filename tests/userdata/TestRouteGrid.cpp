/*
 * Tests for TFrameRoutes, the grid that shows and edits a route plan, run against routes built in
 * the test environment FEnv. FixtureRoute stores a route in the user database and registers it
 * with the route planner. Each test then gives it to a frame with SetRoute and drives the frame
 * through its model, keyboard, mouse, menus and NavEnvEvent. It checks cell texts, colours,
 * registry records, drawn pixels and the route points afterwards. The second constructor argument
 * picks the editing grid (false) or the read-only route-information grid (true), and several tests
 * check both. Environment notifications reach a test only through FEnv->OnNavChange, which tests
 * set to count or forward change kinds.
 */
#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvColors.h>
#include <core/KvLibRoutes.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrameRoutes.h>
#include <userdata/FrmRouteSettings.h>

#include "RouteTestEnv.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QMenu>
#include <QSpinBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QTableView>

#include <sqlite3.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace {

// Fixture on top of TRouteTestEnv, which supplies FEnv; its helpers build the shared three-point
// route and an editing grid laid out in a panel.
class RouteGrid : public TRouteTestEnv {
 protected:
  // Three points due north along the meridian 0, 1' and 2' apart, planned to start at noon.
  INavRoute* FixtureRoute() {
    // AddRoute reports failure through Error; Why(Error) turns it into the failure message of each
    // check below.
    IKvError* Error = nullptr;
    // The stored route comes first: the planner's route wraps it, and tests reach it again through
    // GetStoredRoute.
    IWaypointRoute* Stored = FEnv->UserDatabase->AddRoute(Error);
    EXPECT_TRUE(Stored) << Why(Error);
    INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(Stored, Error);
    EXPECT_TRUE(Route) << Why(Error);
    const double Minute = M_PI / 180 / 60;
    for (int I = 0; I < 3; ++I) {
      // Positions are in radians; the 100 appears as "100.0" in the radius column of every row.
      Route->AddPoint({54 * M_PI / 180 + I * I * Minute, 10 * M_PI / 180, 0}, 100, Error);
      EXPECT_EQ(Error, nullptr) << Why(Error);
    }
    // A day count whose .5 is noon UTC; the grid shows it as 13:00:00 in the environment's local
    // time.
    Route->SetStartTime(46000.5);  // 2025-12-09 12:00 UTC
    return Route;
  }
  // An editing grid filling a 900 x 300 Panel.
  TFrameRoutes* GridIn(QWidget& Panel) {
    // The size is set before the layout so the frame gets real geometry once shown, as the
    // painting and clicking tests need.
    Panel.resize(900, 300);
    auto* Layout = new QVBoxLayout(&Panel);
    // Owned by Panel through the parent pointer, so the caller must not delete it.
    auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    return Frame;
  }
};

// The colour the grid gives the second row when nothing sets it apart; tests compare RowColor
// against it.
constexpr TColor clFAFAFA() { return 0x00FAFAFA; }

// Collects the texts of columns 1 up to RouteColumnCount - 1, skipping column 0, whose text stays
// empty.
QStringList RowTexts(const TFrameRoutes& Frame, int Row) {
  QStringList Texts;
  // GetCellText works from the frame's own row data, so no widget has to be shown.
  for (int Column = 1; Column < RouteColumnCount; ++Column) Texts << Frame.GetCellText(Row, Column);
  return Texts;
}

// Columns 1..25 of each row, joined by "|".
TEST_F(RouteGrid, CellTextsOfAPlannedRouteInBothDirections) {
  // The frame is never shown here: texts come from the frame's rows, not from painting.
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  // SetRoute fills the rows in the route's stored order while the direction is normal.
  Frame.SetRoute(Route);
  // Each leg runs at the default 5.0 kn: 1.00 nm takes 12 minutes, shown as 12m 01s because the
  // measured leg is a little over a mile; 3.01 nm takes 36m 03s, for a total of 48m 04s after the
  // 13:00 start.
  const QStringList Normal = {
      "|54° 00.000' N|010° 00.000' E|100.0|1.00|---|000.0|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|---|1.60|---|---|13:00:00 (09-12)",
      "|54° 01.000' N|010° 00.000' E|100.0|3.01|1.00|000.0|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|0.40|1.60|12m 01s|12m 01s|13:12:01 (09-12)",
      "|54° 04.000' N|010° 00.000' E|100.0|---|4.01|---|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|1.20|1.20|36m 03s|48m 04s|13:48:04 (09-12)"};
  ASSERT_EQ(Frame.RowCount(), 3);
  // The row index is streamed so a failing row can be told apart.
  for (int Row = 0; Row < 3; ++Row) EXPECT_EQ(RowTexts(Frame, Row).join(u'|'), Normal[Row]) << Row;
  EXPECT_EQ(Frame.StatusText(), QStringLiteral("Route direction: Normal"));

  // Reversed, the rows come in sailing order: the last stored point first.
  // Turned before it began, the route begins at its new first point with the planned start time:
  // every leg is sailed, none lies behind the boat.
  Frame.SetDirectionNormal(false);
  // FillList(nullptr) rebuilds the rows after the direction change; nullptr asks for no particular
  // row to focus.
  Frame.FillList(nullptr);
  // RowPoint maps a row back to its point; reversed, row 0 holds stored point 2.
  EXPECT_EQ(Frame.RowPoint(0), Route->GetPoint(2));
  EXPECT_EQ(Frame.RowPoint(2), Route->GetPoint(0));
  // Reversed, the 3.01 nm leg is sailed first: 36m 03s after 13:00 gives 13:36:03, then 12m 01s
  // more gives the same 48m 04s total.
  const QStringList Reversed = {
      "|54° 04.000' N|010° 00.000' E|100.0|3.01|---|180.0|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|---|1.60|---|---|13:00:00 (09-12)",
      "|54° 01.000' N|010° 00.000' E|100.0|1.00|3.01|180.0|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|1.20|1.60|36m 03s|36m 03s|13:36:03 (09-12)",
      "|54° 00.000' N|010° 00.000' E|100.0|---|4.01|---|000.0|0.0|000.0|0.0|<no polar diagram>|5.0|---|---|---|---|"
      "<no tide station>|0|1.0|0.40|0.40|12m 01s|48m 04s|13:48:04 (09-12)"};
  for (int Row = 0; Row < 3; ++Row) EXPECT_EQ(RowTexts(Frame, Row).join(u'|'), Reversed[Row]) << Row;
  // Column 0 and a row past the end both give an empty text rather than failing.
  EXPECT_EQ(Frame.GetCellText(0, 0), QString());
  EXPECT_EQ(Frame.GetCellText(3, RouteColName), QString());
}

// No charted depth entered: depth and under-keel clearance are unknown, in the grid and in the
// printed plan, never 0 m less the draught.
TEST_F(RouteGrid, ARouteWithoutChartedDepthsShowsDepthAndUKCUnknown) {
  // A draught of 1.05 m that the checks below use to show that no clearance is worked out from a
  // missing depth.
  FEnv->SetStandardDraught(1.05);
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // The three columns that depend on the charted depth; the same list is given to BuildHtmlTable
  // below.
  const std::vector<int> Depths = {RouteColDepthLAT, RouteColDepth, RouteColUKC};
  for (int Row = 0; Row < Frame.RowCount(); ++Row)
    for (const int Column : Depths) EXPECT_EQ(Frame.GetCellText(Row, Column), QStringLiteral("---")) << Row << " " << Column;
  const QString Printed = Frame.BuildHtmlTable(Depths, 0).join(u'\n');
  // Three unknown columns per row, so 3 * RowCount dashes: the printed table shows no figure for
  // these cells either.
  EXPECT_EQ(Printed.count(QStringLiteral("---")), 3 * Frame.RowCount()) << Printed.toStdString();
  // If a missing depth counted as 0 m, the printed plan would hold the draught as 1.05 next to a
  // zero depth; the check rules that out.
  EXPECT_FALSE(Printed.contains(QStringLiteral("1.05"))) << Printed.toStdString();

  // Entered, the depth counts; emptied again, it is unknown again.
  Route->SetTideSource(NavTideSourceDatabase);
  ASSERT_TRUE(Frame.SetCellText(1, RouteColDepthLAT, QStringLiteral("4")));
  // Back to no tide source, the depth column shows the charted depth unchanged: 4.00 in both
  // columns.
  Route->SetTideSource(NavTideSourceNone);
  EXPECT_EQ(Frame.GetCellText(1, RouteColDepthLAT), QStringLiteral("4.00"));
  EXPECT_EQ(Frame.GetCellText(1, RouteColDepth), QStringLiteral("4.00"));
  // Under-keel clearance = 4.00 m depth − 1.05 m draught = 2.95 m.
  EXPECT_EQ(Frame.GetCellText(1, RouteColUKC), QStringLiteral("2.95"));
  // Row 2 still has no depth, so its clearance stays unknown even though row 1 now has one.
  EXPECT_EQ(Frame.GetCellText(2, RouteColUKC), QStringLiteral("---"));
  Route->SetTideSource(NavTideSourceDatabase);
  // An empty text is accepted and clears the depth rather than being refused.
  ASSERT_TRUE(Frame.SetCellText(1, RouteColDepthLAT, QString()));
  // A cleared depth is stored as NaN, which the grid shows as "---".
  EXPECT_TRUE(std::isnan(Route->GetPoint(1)->GetDepthLAT()));
  EXPECT_EQ(Frame.GetCellText(1, RouteColDepthLAT), QStringLiteral("---"));
}

// A plan file of the first version kept a depth nobody entered as 0.00, as it kept an entered
// one (tests/data/routes/RoutePlansVersion1.sql made the fixture: 0.00, 4.5 and 0.00 m). Its
// zeros show depth and under-keel clearance unknown, never 0 m less the draught; 4.5 m counts.
TEST_F(RouteGrid, AFirstVersionPlanFileShowsItsZeroDepthsUnknown) {
  // Set before the route is made; the environment is rebuilt below, so the draught is set again
  // after MakeEnv.
  FEnv->SetStandardDraught(1.05);
  // The GUID outlives the environment and lets the rebuilt one find the same route.
  const TGUID Guid = FixtureRoute()->GetStoredRoute()->GetGUID();
  const QString File = FEnv->RoutePlansFile;
  // Resetting FEnv closes the database that holds the plans file, so the file can be replaced.
  FEnv.reset();
  // SQLite's write-ahead log and shared-memory files are removed too; left behind, they could be
  // applied to the copied file.
  for (const char* Suffix : {"", "-wal", "-shm"}) QFile::remove(File + QString::fromUtf8(Suffix));
  // QFile::copy fails if the target exists, which is why the file and its side files were removed
  // first.
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("routes/RoutePlansVersion1.db")), File));
  // Owner read and write, so the rebuilt environment can open the copied file for writing whatever
  // permissions the copy kept.
  QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
  {
    // The fixture's plan becomes that of the route made here; the file stays of the first version.
    sqlite3* Db = nullptr;
    // Opened straight through SQLite, below the environment's own code, so the file stays in the
    // layout of the first version.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
    const QByteArray Key = KvGUIDToString(Guid).toUtf8();
    // Neither statement has a WHERE clause: every row of plans and points is given the new route's
    // key.
    for (const char* Sql : {"UPDATE plans SET route = ?", "UPDATE points SET route = ?"}) {
      sqlite3_stmt* S = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the key bytes before the call returns.
      sqlite3_bind_text(S, 1, Key.constData(), int(Key.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(S), SQLITE_DONE) << sqlite3_errmsg(Db);
      // Finalize for each statement before closing; sqlite3_close returns SQLITE_BUSY while
      // statements remain unfinalized.
      sqlite3_finalize(S);
    }
    sqlite3_close(Db);
  }
  // MakeEnv builds a new environment that reads the replaced plans file.
  MakeEnv();
  FEnv->SetStandardDraught(1.05);
  // A negative index means no stored route has that GUID.
  const int32_t Index = FEnv->UserDatabase->FindRouteByGUID(Guid);
  ASSERT_GE(Index, 0);
  // FindRoute returns the planner's route for the stored one, with the plan read from the replaced
  // file.
  INavRoute* Route = FEnv->RoutePlannerManager->FindRoute(FEnv->UserDatabase->GetRoute(Index));
  ASSERT_NE(Route, nullptr);
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(Route);
  ASSERT_EQ(Frame.RowCount(), 3);
  // One line per row: the expected depth at chart datum, the depth and the clearance.
  const struct {
    int Row;
    const char *DepthLAT, *Depth, *UKC;
  } Rows[] = {{0, "---", "---", "---"}, {1, "4.50", "4.50", "3.45"}, {2, "---", "---", "---"}};
  for (const auto& R : Rows) {
    EXPECT_EQ(Frame.GetCellText(R.Row, RouteColDepthLAT), QString::fromUtf8(R.DepthLAT)) << R.Row;
    EXPECT_EQ(Frame.GetCellText(R.Row, RouteColDepth), QString::fromUtf8(R.Depth)) << R.Row;
    EXPECT_EQ(Frame.GetCellText(R.Row, RouteColUKC), QString::fromUtf8(R.UKC)) << R.Row;
  }
}

TEST_F(RouteGrid, SmallValuesTideOffsetAndAPolarLeg) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  struct Case {
    int32_t Seconds;
    const char* Text;
  };
  // The offset is stored in seconds and shown in whole minutes, cut toward zero: −90 s is −1.5
  // min, shown −1; 150 s is 2.5, shown 2; 59 s is shown 0.
  for (const Case& C : {Case{-90, "-1"}, Case{150, "2"}, Case{59, "0"}}) {
    // The text is read straight after the setter, without a refill, so GetCellText reads the
    // point's current value.
    Route->GetPoint(1)->SetTideOffset(C.Seconds);
    EXPECT_EQ(Frame.GetCellText(1, RouteColTideOffset), QString::fromLatin1(C.Text)) << C.Seconds;
  }
  // A leg of zero fuel: "---" with a polar diagram, "0.00" without one.
  FEnv->StandardFuelFlow = 0;
  EXPECT_EQ(Frame.GetCellText(1, RouteColFuel), QStringLiteral("0.00"));
  // A GUID that names no installed diagram: the leg's fuel becomes unknown rather than zero.
  Route->GetPoint(1)->SetPolarDiagramGUID(TGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
  EXPECT_EQ(Frame.GetCellText(1, RouteColFuel), QStringLiteral("---"));
}

TEST_F(RouteGrid, UnreachablePointIsRedAndItsSelectedRowToo) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  IKvError* Error = nullptr;
  // A speed of 0 makes the next point unreachable; SetRoute is called afterwards so the rows are
  // built with it.
  Route->GetPoint(1)->SetSpeed(0, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  Frame.SetRoute(Route);
  EXPECT_EQ(Frame.GetCellText(1, RouteColETA), QStringLiteral("unreachable"));
  // Only the ETA text turns red while the row is not selected.
  EXPECT_EQ(Frame.CellTextColor(1, RouteColETA), clRed);
  // Unselected, row 1 keeps its ordinary background.
  EXPECT_EQ(Frame.RowColor(1), clFAFAFA());
  Frame.SelectRoutePoint(Route->GetPoint(1));
  // Selected, the whole row turns red and the ETA text takes the window colour so it stays
  // readable on it.
  EXPECT_EQ(Frame.RowColor(1), clRed);
  EXPECT_EQ(Frame.CellTextColor(1, RouteColETA), clWindow);
  Frame.SelectRoutePoint(Route->GetPoint(0));
  // Other selected rows use the highlight colours.
  EXPECT_EQ(Frame.RowColor(0), clHighlight);
  EXPECT_EQ(Frame.CellTextColor(0, RouteColName), clHighlightText);
  // A "---" cell keeps its dimmed colour even in the selected row.
  EXPECT_EQ(Frame.CellTextColor(0, RouteColDTGTotal), clBtnShadow);  // "---"
}

TEST_F(RouteGrid, ColoursOfRowsAndOfSourcesThatAreNone) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  // Wind has no source while stream is manual, so the two groups of columns can be told apart
  // below.
  Route->SetWindSource(NavWindSourceNone);
  Route->SetStreamSource(NavStreamSourceManual);
  Route->SetTideSource(NavTideSourceNone);
  Frame.SetRoute(Route);
  // Rows alternate: row 0 takes the window colour, row 1 the other one.
  EXPECT_EQ(Frame.RowColor(0), clWindow);
  EXPECT_EQ(Frame.RowColor(1), clFAFAFA());
  struct Case {
    int Column;
    TColor Color;
  };
  // Columns whose source is none are dimmed, as is the tide scale with tide source none; manual
  // stream and the plain columns keep the window text colour.
  for (const Case& C : {Case{RouteColName, clWindowText}, Case{RouteColWindDirection, clBtnShadow},
                        Case{RouteColWindSpeed, clBtnShadow}, Case{RouteColStreamDirection, clWindowText},
                        Case{RouteColStreamRate, clWindowText}, Case{RouteColDepthLAT, clBtnShadow},
                        Case{RouteColTideScale, clBtnShadow}, Case{RouteColSpeed, clWindowText},
                        Case{RouteColFuel, clWindowText}, Case{RouteColTTG, clWindowText}})
    EXPECT_EQ(Frame.CellTextColor(1, C.Column), C.Color) << C.Column;
}

TEST_F(RouteGrid, ActiveRouteGreysPassedPointsAndMarksTheActiveOne) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  IKvError* Error = nullptr;
  // The boat navigates the route, so the environment's router, not one of the frame's own, holds
  // the route.
  FEnv->Boat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  // With point 1 active, row 0 lies behind the boat.
  FEnv->GetRouter()->SetActivePoint(Route->GetPoint(1));
  Frame.SetRoute(Route);
  ASSERT_TRUE(Frame.IsActiveRoute());
  // The frame uses the boat's router and does not own it.
  EXPECT_FALSE(Frame.OwnsRouter());
  // Figures for a point already passed are not shown.
  for (int Column : {RouteColDTG, RouteColDTGTotal, RouteColCTS, RouteColFuel, RouteColFuelTotal, RouteColETA})
    EXPECT_EQ(Frame.GetCellText(0, Column), QStringLiteral("---")) << Column;
  EXPECT_EQ(Frame.CellTextColor(0, RouteColName), clBtnShadow);
  EXPECT_EQ(Frame.CellTextColor(1, RouteColName), clWindow);
  // Unlike the planning rows, the active route's rows share one background, with the active row
  // set apart from it.
  EXPECT_EQ(Frame.RowColor(0), TColor(0x00F8FFF8));
  EXPECT_EQ(Frame.RowColor(2), TColor(0x00F8FFF8));
  EXPECT_NE(Frame.RowColor(1), TColor(0x00EAFFEA));
  // The active row's day colour is kept to compare with its night value.
  const TColor DayActive = Frame.RowColor(1);
  {
    // At night the rows take their night values, as everything else on the screen does.
    TNightView Night;
    EXPECT_EQ(Frame.RowColor(0), RouteGridColor1());
    EXPECT_NE(Frame.RowColor(0), TColor(0x00F8FFF8));
    // At night the active row's colour is the day colour passed through the night screen's
    // conversion.
    EXPECT_EQ(Frame.RowColor(1), NightScreen()->ConvertColor(DayActive));
    EXPECT_NE(Frame.RowColor(1), DayActive);
  }
  // Dropping the route must leave the route attached to the boat's router.
  Frame.SetRoute(nullptr);
  EXPECT_EQ(Route->GetRouter(), FEnv->GetRouter());  // the boat's router is not the frame's to free
  // Stops the route so the boat does not navigate it in later tests.
  FEnv->Boat->StopRoute();
}

TEST_F(RouteGrid, OwnRouterIsFreedWhenTheRouteGoes) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // Without a navigated route the frame makes a router of its own and attaches the route to it.
  EXPECT_TRUE(Frame.OwnsRouter());
  EXPECT_EQ(Route->GetRouter(), Frame.Router());
  Frame.SetRoute(nullptr);
  // Dropping the route frees that router and detaches the route from it.
  EXPECT_EQ(Route->GetRouter(), nullptr);
  EXPECT_EQ(Frame.RowCount(), 0);
  // With no route the direction is shown as "...".
  EXPECT_EQ(Frame.StatusText(), QStringLiteral("Route direction: ..."));
  TNavChange Change;
  // Every change kind from 1 to 19 is sent while the frame shows no route and carries no route in
  // the change; none may fail.
  for (uint8_t Kind = 1; Kind <= 19; ++Kind) {
    Change.Kind = Kind;
    Frame.NavEnvEvent(Change);
  }
  // Editing started and ended: the frame follows the environment's notifications.
  Change.Kind = 16;
  Change.Route = Route->GetStoredRoute();
  Frame.NavEnvEvent(Change);
  EXPECT_EQ(Frame.Route(), Route);
  EXPECT_EQ(Frame.RowCount(), 3);
  // Kind 17 ends the editing and the frame lets the route go.
  Change.Kind = 17;
  Frame.NavEnvEvent(Change);
  EXPECT_EQ(Frame.Route(), nullptr);
}

TEST_F(RouteGrid, ANewRouteShowsTheStartTimeItWillUseBeforeAndWithItsFirstPoints) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  // As the chart makes it: no start time of its own, so it starts when it is planned.
  IKvError* Error = nullptr;
  // Made as the chart makes a route: the stored route goes to the planner with no start time set.
  INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(FEnv->UserDatabase->AddRoute(Error), Error);
  ASSERT_NE(Route, nullptr) << Why(Error);
  Frame.SetRoute(Route);
  // Before its first point: the time it would start, now, in the user's time.
  const QDateTime Shown(QDate(Frame.StartTimeItem(2)->value(), Frame.StartTimeItem(1)->value(),
                              Frame.StartTimeItem(0)->value()),
                        QTime(Frame.StartTimeItem(3)->value(), Frame.StartTimeItem(4)->value()), Qt::UTC);
  const QDateTime Now = QDateTime::currentDateTimeUtc();
  // The fields show local time: subtracting the UTC offset in minutes gives UTC, which must lie
  // within 120 s of now, room for the minute the fields drop and the time the test takes.
  EXPECT_LE(std::abs(Shown.addSecs(-qint64(FEnv->GetUTCOffset()) * 60).secsTo(Now)), 120)
      << Shown.toString(Qt::ISODate).toStdString() << " at UTC offset " << FEnv->GetUTCOffset() << " min";
  // Two points 0.1° apart; Calculate then gives the route a start time of its own.
  for (int I = 0; I < 2; ++I) Route->AddPoint({(54 + I * 0.1) * M_PI / 180, 10 * M_PI / 180, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  Route->Calculate();
  ASSERT_NE(Route->GetStartTime(), 0);
  // Kind 14, the change of the edited route, makes the frame read the route's start time again.
  TNavChange Change{.Kind = 14, .Route = Route->GetStoredRoute(), .Plan = Route};
  Frame.NavEnvEvent(Change);
  // Start time in local days: the offset in minutes over the 1440 minutes of a day, so an offset
  // of 60 adds about 0.0417 of a day.
  const double LocalDays = Route->GetStartTime() + FEnv->GetUTCOffset() / 1440.0;
  // Whole days are counted from the base date of the day-count values; floor keeps the fraction of
  // the day from moving the date.
  const QDate Local = QDate(1899, 12, 30).addDays(qint64(std::floor(LocalDays)));
  EXPECT_EQ(Frame.StartTimeItem(2)->value(), Local.year());
  EXPECT_EQ(Frame.StartTimeItem(0)->value(), Local.day());
}

TEST_F(RouteGrid, ColumnRecordsPerKeyAndTheEtaHiddenInRouteInfo) {
  IKvError* Error = nullptr;
  // The records are written before any frame exists, since frames read them when they are built;
  // each column has a key with its two-digit index.
  AppRegWriteBool(GetAppReg(), 1, RouteColumnsKeyRouteInfo + QStringLiteral("\\25"), QStringLiteral("Visible"), true,
                  Error);
  // Column 03 of the tool window gets width 133 and is marked visible.
  AppRegWriteInteger(GetAppReg(), 1, RouteColumnsKeyToolWindow + QStringLiteral("\\03"), QStringLiteral("Width"), 133,
                     Error);
  AppRegWriteBool(GetAppReg(), 1, RouteColumnsKeyToolWindow + QStringLiteral("\\03"), QStringLiteral("Visible"), true,
                  Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  QWidget Panel;
  TFrameRoutes Tool(&Panel, false, nullptr, FEnv.get());
  // The second frame is the read-only route-information grid, which keeps its column records under
  // another key.
  TFrameRoutes Info(&Panel, true, nullptr, FEnv.get());
  EXPECT_EQ(Tool.ColumnsKey(), RouteColumnsKeyToolWindow);
  EXPECT_EQ(Info.ColumnsKey(), RouteColumnsKeyRouteInfo);
  EXPECT_EQ(Tool.Grid()->columnWidth(RouteColLongitude), 133);
  EXPECT_FALSE(Tool.Grid()->isColumnHidden(RouteColLongitude));
  // The longitude column is shown only where its record says so: the info grid has no such record.
  EXPECT_TRUE(Info.Grid()->isColumnHidden(RouteColLongitude));
  EXPECT_FALSE(Tool.Grid()->isColumnHidden(RouteColETA));
  // The info grid hides the ETA even though its record for column 25 says visible.
  EXPECT_TRUE(Info.Grid()->isColumnHidden(RouteColETA));
  // The delete column is hidden in the read-only grid.
  EXPECT_TRUE(Info.Grid()->isColumnHidden(RouteColDelete));
  // A resize writes the width; a drag writes the positions of all 26 columns.
  Tool.Grid()->setColumnWidth(RouteColRadius, 91);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, RouteColumnsKeyToolWindow + QStringLiteral("\\04"),
                                 QStringLiteral("Width"), 0),
            91);
  // Moving one section writes the Position of every column, since a move can shift many visual
  // indexes.
  Tool.Grid()->horizontalHeader()->moveSection(RouteColCTS, RouteColName);
  // Each column's stored position must equal its visual index after the move; −1 marks a missing
  // record.
  for (int Column = 0; Column < RouteColumnCount; ++Column)
    EXPECT_EQ(
        AppRegReadIntegerDef(GetAppReg(), 1,
                             RouteColumnsKeyToolWindow + QStringLiteral("\\%1").arg(Column, 2, 10, QLatin1Char('0')),
                             QStringLiteral("Position"), -1),
        Tool.Grid()->horizontalHeader()->visualIndex(Column))
        << Column;
  // A new tool-window frame reads the stored order and width back.
  TFrameRoutes Again(&Panel, false, nullptr, FEnv.get());
  EXPECT_EQ(Again.Grid()->horizontalHeader()->visualIndex(RouteColCTS), RouteColName);
  EXPECT_EQ(Again.Grid()->columnWidth(RouteColRadius), 91);
  // Unit texts come in square brackets.
  EXPECT_EQ(Again.ColumnUnitText(RouteColRadius, false), QStringLiteral("[ m ]"));
  EXPECT_EQ(Again.ColumnUnitText(RouteColCTS, false), QString::fromUtf8("[ ° ]"));
  // Columns without a unit give "&nbsp;" for HTML and an empty text otherwise, so printed header
  // rows keep their height.
  EXPECT_EQ(Again.ColumnUnitText(RouteColName, true), QStringLiteral("&nbsp;"));
  EXPECT_EQ(Again.ColumnUnitText(RouteColName, false), QString());
}

// Each row: column, typed text, and the value read back from the point (nan: unchanged).
TEST_F(RouteGrid, TypedTextsSetTheirValueOnlyInsideTheRange) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  // All three sources are set so every value column takes input.
  Route->SetWindSource(NavWindSourceManual);
  Route->SetStreamSource(NavStreamSourceManual);
  Route->SetTideSource(NavTideSourceDatabase);
  Frame.SetRoute(Route);
  INavRoutePoint* P = Route->GetPoint(1);
  // NaN marks a refused text: the value read afterwards must equal the value read before.
  const double Unchanged = std::nan("");
  // Metres per second in one knot: speeds are typed in knots and stored in m/s.
  const double Knot = 1852.0 / 3600;
  // Directions are typed in degrees and stored in radians.
  const double Degree = M_PI / 180;
  struct Case {
    int Column;
    const char* Text;
    double Expected;
  };
  // Reads the stored value behind each column so each case can compare it with what was typed.
  const auto Read = [P](int Column) {
    TNavVector V;
    switch (Column) {
      case RouteColRadius:
        return P->GetRadius();
      case RouteColWindDirection:
        return P->GetManualWind().Direction;
      case RouteColWindSpeed:
        return P->GetManualWind().Speed;
      case RouteColStreamDirection:
        return P->GetManualStream().Direction;
      case RouteColStreamRate:
        return P->GetManualStream().Speed;
      case RouteColSpeed:
        return P->GetSpeed();
      case RouteColDepthLAT:
        return P->GetDepthLAT();
      case RouteColTideOffset:
        return double(P->GetTideOffset());
      case RouteColTideScale:
        return P->GetTideScale();
      case RouteColLatitude:
        return P->GetPosition().Latitude;
      default:
        return (void)V, 0.0;
    }
  };
  for (const Case& C : {
           // A decimal comma is accepted as well as a point: "12,5" stores 12.5 kn.
           Case{RouteColSpeed, "12,5", 12.5 * Knot},
           Case{RouteColSpeed, "7.5", 7.5 * Knot},
           Case{RouteColSpeed, "fast", Unchanged},
           Case{RouteColSpeed, "10001", Unchanged},
           Case{RouteColRadius, "0.5", Unchanged},
           Case{RouteColRadius, "20000", Unchanged},
           Case{RouteColRadius, "1", 1},
           Case{RouteColRadius, "10000", 10000},
           Case{RouteColWindDirection, "90", 90 * Degree},
           Case{RouteColWindDirection, "360.5", Unchanged},
           Case{RouteColWindSpeed, "20", 20 * Knot},
           Case{RouteColStreamDirection, "180,0", 180 * Degree},
           Case{RouteColStreamRate, "1.5", 1.5 * Knot},
           Case{RouteColDepthLAT, "-2.5", -2.5},
           Case{RouteColDepthLAT, "10000.1", Unchanged},
           Case{RouteColTideOffset, "841", Unchanged},
           Case{RouteColTideOffset, "-840", -50400},
           Case{RouteColTideOffset, "1.5", Unchanged},
           Case{RouteColTideScale, "0.01", 0.01},
           Case{RouteColTideScale, "10", 10},
           Case{RouteColTideScale, "0.001", Unchanged},
           Case{RouteColLatitude, "54 02.000 N", (54 + 2.0 / 60) * Degree},
           Case{RouteColLatitude, "north", Unchanged},
       }) {
    const double Before = Read(C.Column);
    const bool Changed = Frame.SetCellText(1, C.Column, QString::fromUtf8(C.Text));
    // SetCellText reports whether the point changed.
    EXPECT_EQ(Changed, !std::isnan(C.Expected)) << C.Column << " " << C.Text;
    // Refused texts must leave the stored value as it was before the call.
    EXPECT_NEAR(Read(C.Column), std::isnan(C.Expected) ? Before : C.Expected, 1e-9) << C.Column << " " << C.Text;
  }
  EXPECT_TRUE(Frame.SetCellText(1, RouteColName, QStringLiteral("Buoy 7")));
  EXPECT_EQ(Frame.GetCellText(1, RouteColName), QStringLiteral("Buoy 7"));
  // Columns without a value to set, and those whose source is none, take nothing.
  EXPECT_FALSE(Frame.SetCellText(1, RouteColDTG, QStringLiteral("5")));
  // Once the stream has no source its columns stop taking input, and the 1.5 kn set above stays.
  Route->SetStreamSource(NavStreamSourceNone);
  EXPECT_FALSE(Frame.IsColumnEditable(RouteColStreamRate));
  EXPECT_FALSE(Frame.SetCellText(1, RouteColStreamRate, QStringLiteral("2")));
  EXPECT_NEAR(P->GetManualStream().Speed, 1.5 * Knot, 1e-9);
  TFrameRoutes Info(&Panel, true, nullptr, FEnv.get());
  Info.SetRoute(Route);
  // The route-information grid refuses edits even in the columns the editing grid accepts.
  EXPECT_FALSE(Info.SetCellText(1, RouteColSpeed, QStringLiteral("3")));
}

// Values the grid refuses: the column's message with its range, then the cell opens again with
// what was typed, and the point keeps its value.
TEST_F(RouteGrid, RefusedValuesAreToldAndTheCellOpensAgainWithThem) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  INavRoute* Route = FixtureRoute();
  Frame->SetRoute(Route);
  // The grid is shown and made active because the refused text reopens an editor in it.
  Panel.show();
  QApplication::setActiveWindow(&Panel);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
  INavRoutePoint* P = Route->GetPoint(1);
  // Each case: column, typed text and the start of the message that must appear.
  const struct {
    int Column;
    const char* Typed;
    const char* Message;
  } Cases[] = {
      {RouteColSpeed, "-5", "Speed: \"-5\" is not accepted.\n\nEnter a value from 0 kn to 10000 kn."},
      {RouteColSpeed, "99999", "Speed: \"99999\" is not accepted."},
      {RouteColSpeed, "1e6", "Speed: \"1e6\" is not accepted."},
      {RouteColRadius, "-10", "Radius: \"-10\" is not accepted.\n\nEnter a value from 1 m to 10000 m."},
      {RouteColRadius, "0", "Radius: \"0\" is not accepted."},
      {RouteColRadius, "100000", "Radius: \"100000\" is not accepted."},
  };
  QTableView* Grid = Frame->Grid();
  // Speed and radius are read before each case to show that a refused text changes neither.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Typed);
    const double Speed = P->GetSpeed(), Radius = P->GetRadius();
    const QModelIndex Cell = Grid->model()->index(1, C.Column);
    // Collects the texts of the messages shown while it exists.
    TMessageAutoAnswer Answers;
    // setData refuses at once; the message comes later, from the event loop.
    EXPECT_FALSE(Grid->model()->setData(Cell, QString::fromUtf8(C.Typed), Qt::EditRole));
    // Waits up to a minute for the message to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Answers.Texts.isEmpty(); }, 60000));
    // Lets the editor reopen after the message.
    QApplication::processEvents();
    EXPECT_TRUE(Answers.Texts[0].startsWith(QString::fromUtf8(C.Message))) << Answers.Texts[0].toStdString();
    // The refused cell is focused again.
    EXPECT_EQ(Grid->currentIndex(), Cell);
    auto* Editor = Grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_TRUE(Editor->isVisible());
    EXPECT_EQ(Editor->text(), QString::fromUtf8(C.Typed));
    // Escape closes the reopened editor without writing, so the next case starts with no editor
    // open.
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_EQ(P->GetSpeed(), Speed);
    EXPECT_EQ(P->GetRadius(), Radius);
  }
}

// The name above the grid: an empty one is no name; leaving the box empty is told and the route's
// name comes back.
TEST_F(RouteGrid, AnEmptyRouteNameIsRefused) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // A name is set first so there is a name to come back to.
  Frame.RenameRoute(QStringLiteral("Passage"));
  // The name box is the frame's only line edit while no cell editor is open.
  auto* Box = Panel.findChild<QLineEdit*>();
  ASSERT_NE(Box, nullptr);
  // Spaces only: the name counts as empty.
  Box->setText(QStringLiteral("   "));
  Frame.RenameRoute(Box->text());
  // An empty name never reaches the route: it keeps "Passage".
  EXPECT_EQ(GetRoutePlanName(Route), QStringLiteral("Passage"));
  // Answers the message RouteNameDone shows, counting it and keeping its text.
  TMessageAnswer Answer;
  Frame.RouteNameDone();
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_EQ(Answer.Text, QStringLiteral("Please enter a name."));
  // The box is given the route's name again after the message.
  EXPECT_EQ(Box->text(), QStringLiteral("Passage"));
  EXPECT_EQ(GetRoutePlanName(Route), QStringLiteral("Passage"));
}

TEST_F(RouteGrid, TypingInTheGridEditsTheCell) {
  QWidget Panel;
  Panel.resize(900, 300);
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  Panel.show();
  QTableView* Grid = Frame.Grid();
  const QModelIndex Cell = Grid->model()->index(1, RouteColSpeed);
  // Value columns are editable in the model; computed ones such as DTG are not.
  EXPECT_TRUE(Grid->model()->flags(Cell) & Qt::ItemIsEditable);
  EXPECT_FALSE(Grid->model()->flags(Grid->model()->index(1, RouteColDTG)) & Qt::ItemIsEditable);
  // Through the model, as a delegate would commit it; the decimal comma becomes a point in the
  // shown text.
  EXPECT_TRUE(Grid->model()->setData(Cell, QStringLiteral("6,5"), Qt::EditRole));
  EXPECT_EQ(Frame.GetCellText(1, RouteColSpeed), QStringLiteral("6.5"));
  // A double click on a cell edits it too, as a sailor would try first.
  const QPoint At = Grid->visualRect(Cell).center();
  // The press and release make the cell current before the double click, as a real double click
  // would.
  QTest::mousePress(Grid->viewport(), Qt::LeftButton, {}, At);
  QTest::mouseRelease(Grid->viewport(), Qt::LeftButton, {}, At);
  QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, At);
  // The editor opens in the viewport with the cell's current text.
  const QLineEdit* Editor = Grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(Editor, nullptr);
  EXPECT_TRUE(Editor->isVisible());
  EXPECT_EQ(Editor->text(), QStringLiteral("6.5"));
}

// The polar diagram and tide station cells open a drop-down list: with no tide stations installed
// it offers the leg without a station, which clears a station the point had; with no polar
// diagrams in the folder the polar list offers the leg without one, which clears a diagram the
// point named.
TEST_F(RouteGrid, TideStationAndPolarCellsEditWithADropDownList) {
  QWidget Panel;
  Panel.resize(900, 300);
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // The tide source is set so the tide station column takes input.
  Frame.SetTideSource(NavTideSourceDatabase);
  Panel.show();
  // One GUID for both a tide station and a polar diagram, neither of them installed.
  const TGUID Somewhere{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  Route->GetPoint(1)->SetTideStation(Somewhere);
  Route->GetPoint(1)->SetPolarDiagramGUID(Somewhere);
  QTableView* Grid = Frame.Grid();
  // Opens the cell's editor, collects its drop-down items, picks the first and commits with
  // Return; "no list" marks a cell that opened no drop-down.
  const auto OpenAndCommit = [&](int Column) {
    const QModelIndex Cell = Grid->model()->index(1, Column);
    // The cell is made current before edit so the editor opens on it.
    Grid->setCurrentIndex(Cell);
    Grid->edit(Cell);
    auto* Combo = Grid->viewport()->findChild<QComboBox*>();
    if (!Combo) return QStringList{QStringLiteral("no list")};
    QStringList Items;
    for (int I = 0; I < Combo->count(); ++I) Items << Combo->itemText(I);
    if (Combo->count() > 0) Combo->setCurrentIndex(0);
    QTest::keyClick(Combo, Qt::Key_Return);
    // The combo box commits through a queued call, so the event loop has to run before the point
    // is read.
    QApplication::processEvents();                                         // the queued commit
    // Deletes the closed editor now; otherwise findChild could find it again for the next column.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
    return Items;
  };
  // With nothing installed, the only item is the leg without a station; picking it clears the
  // station the point had.
  EXPECT_EQ(OpenAndCommit(RouteColTideStation), QStringList{QStringLiteral("<no tide station>")});
  EXPECT_EQ(Route->GetPoint(1)->GetTideStation(), TGUID{});
  // The same for the polar diagram: the GUID is cleared to the empty one.
  EXPECT_EQ(OpenAndCommit(RouteColPolar), QStringList{QStringLiteral("<no polar diagram>")});
  EXPECT_EQ(Route->GetPoint(1)->GetPolarDiagramGUID(), TGUID{});
}

TEST_F(RouteGrid, CopyToAllSetsEveryOtherPointAndRefreshesTheTimes) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  int EditedRouteNotices = 0;
  // Counts kind 14, the notice that the edited route changed.
  FEnv->OnNavChange = [&](TNavChange& Change) { EditedRouteNotices += Change.Kind == 14; };
  IKvError* Error = nullptr;
  // Radius and speed on point 1 are the values to copy.
  Route->GetPoint(1)->SetRadius(250, Error);
  Route->GetPoint(1)->SetSpeed(10 * 1852.0 / 3600, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  // Kept to show that copying the speed changes the times.
  const QString TimeBefore = Frame.GetCellText(2, RouteColTTG);
  // Copies point 1's radius to the other points.
  Frame.CopyToAll(1, RouteColRadius);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Route->GetPoint(I)->GetRadius(), 250) << I;
  Frame.CopyToAll(1, RouteColSpeed);
  // One notice for each copy: two in all.
  EXPECT_EQ(EditedRouteNotices, 2);
  EXPECT_NEAR(Route->GetPoint(2)->GetSpeed(), 10 * 1852.0 / 3600, 1e-9);
  // Twice as fast: half the time on the last leg (36m 03s before).
  EXPECT_EQ(TimeBefore, QStringLiteral("36m 03s"));
  // 36m 03s is 2163 s; at twice the speed it takes 1081.5 s, shown as 18m 01s.
  EXPECT_EQ(Frame.GetCellText(2, RouteColTTG), QStringLiteral("18m 01s"));
}

// A right click on a value cell opens the copy menu; its command copies that cell to every other
// point. Cells without a value to copy, and the route information grid, open no menu.
TEST_F(RouteGrid, RightClickOnAValueCellCopiesItToEveryPoint) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  // Wide enough that all the cells clicked below can lie in view.
  Panel.resize(1400, 400);
  auto* Layout = new QVBoxLayout(&Panel);
  Layout->addWidget(&Frame);
  Panel.show();
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  IKvError* Error = nullptr;
  Route->GetPoint(1)->SetRadius(250, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  QTableView* Grid = Frame.Grid();
  // Sends a right-click context event to the centre of a cell and reports whether the copy menu
  // opened.
  auto RightClick = [&](int Row, int Column) {
    // Hidden first, so isVisible reports only what this click did.
    Frame.CopyMenu()->hide();
    // The cell is scrolled into view so its rectangle lies inside the viewport.
    Grid->scrollTo(Grid->model()->index(Row, Column));
    const QPoint At = Grid->visualRect(Grid->model()->index(Row, Column)).center();
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Grid->viewport()->mapToGlobal(At));
    QApplication::sendEvent(Grid->viewport(), &Event);
    return Frame.CopyMenu()->isVisible();
  };
  const struct {
    int Column;
    bool Menu;
  } Cases[] = {{RouteColRadius, true},  {RouteColWindDirection, true}, {RouteColDepthLAT, true},
               {RouteColTideScale, true}, {RouteColName, false},       {RouteColDTG, false},
               {RouteColDepth, false}};
  for (const auto& Case : Cases) EXPECT_EQ(RightClick(1, Case.Column), Case.Menu) << Case.Column;

  ASSERT_TRUE(RightClick(1, RouteColRadius));
  const QList<QAction*> Actions = Frame.CopyMenu()->actions();
  // The menu has three actions: a caption, then the command as the third.
  ASSERT_EQ(Actions.size(), 3);
  // The first action is a disabled caption naming the column and its unit.
  EXPECT_FALSE(Actions[0]->isEnabled());
  EXPECT_TRUE(Actions[0]->text().startsWith(Frame.ColumnCaption(RouteColRadius) + u' ' +
                                            Frame.ColumnUnitText(RouteColRadius, false)))
      << Actions[0]->text().toStdString();
  EXPECT_EQ(Actions[2]->text(), QStringLiteral("Use this value for all route points"));
  // Saves a picture of the panel with the menu open.
  SaveWidgetPictureWithPopups(Panel, QStringLiteral("RouteGridCopyMenu"), {Frame.CopyMenu()});
  // Triggering the command copies radius 250 to every point.
  Actions[2]->trigger();
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Route->GetPoint(I)->GetRadius(), 250) << I;
  Frame.CopyMenu()->hide();

  TFrameRoutes Info(&Panel, true, nullptr, FEnv.get());
  Info.SetRoute(Route);
  // The info grid is put in the layout so it gets geometry and its cell has a rectangle.
  Layout->addWidget(&Info);
  QApplication::processEvents();
  QTableView* InfoGrid = Info.Grid();
  const QPoint At = InfoGrid->visualRect(InfoGrid->model()->index(1, RouteColRadius)).center();
  QContextMenuEvent Event(QContextMenuEvent::Mouse, At, InfoGrid->viewport()->mapToGlobal(At));
  QApplication::sendEvent(InfoGrid->viewport(), &Event);
  // The read-only grid opens no copy menu.
  EXPECT_FALSE(Info.CopyMenu()->isVisible());
  // Both frames live on the stack; they are taken out of the layout before the panel is destroyed.
  Layout->removeWidget(&Info);
  Layout->removeWidget(&Frame);
}

// A point added on the chart arrives as a change of the edited route: its row appears, and the
// focused row keeps its point.
TEST_F(RouteGrid, APointAddedOnTheChartGetsItsRow) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // The environment's notices are forwarded to the frame, as the main window does.
  FEnv->OnNavChange = [&](TNavChange& Change) { Frame.NavEnvEvent(Change); };
  // Focuses row 1; the check below shows that the refill keeps it.
  Frame.Grid()->setCurrentIndex(Frame.Grid()->model()->index(1, 1));
  IKvError* Error = nullptr;
  INavRoutePoint* Added = Route->AddPoint({54.1 * M_PI / 180, 10 * M_PI / 180, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  // Tells the environment the edited route changed, which reaches the frame as a notice and
  // refills the list.
  FEnv->EditRouteChanged();
  ASSERT_EQ(Frame.RowCount(), 4);
  // The new point is appended as the fourth row.
  EXPECT_EQ(Frame.RowPoint(3), Added);
  EXPECT_EQ(Frame.Grid()->currentIndex().row(), 1);
}

TEST_F(RouteGrid, DeleteNeedsPressAndReleaseOnTheSameRow) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  FEnv->OnNavChange = [&](TNavChange& Change) { Frame.NavEnvEvent(Change); };
  // Every delete question is answered yes, so only the press/release rule decides.
  FEnv->OnConfirmDelete = [](TNavConfirmDelete& Q) { Q.Confirm = true; };
  // Pressing on a row's delete button records that row.
  Frame.DeleteButtonPress(0);
  EXPECT_EQ(Frame.PressedRow(), 0);
  // Released on another row: nothing is deleted and the press is forgotten.
  Frame.DeleteButtonRelease(1);
  EXPECT_EQ(Route->GetPointCount(), 3);
  EXPECT_EQ(Frame.PressedRow(), -1);
  // Press and release on the same row deletes its point, and the frame, told by the notice, drops
  // the row.
  Frame.DeleteButtonPress(1);
  Frame.DeleteButtonRelease(1);
  EXPECT_EQ(Route->GetPointCount(), 2);
  EXPECT_EQ(Frame.RowCount(), 2);
}

TEST_F(RouteGrid, TheNameBoxRenamesTheRouteUpTo255Characters) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // 300 characters are cut to 255.
  Frame.RenameRoute(QString(300, u'x'));
  EXPECT_EQ(GetRoutePlanName(Route), QString(255, u'x'));
}

TEST_F(RouteGrid, StartTimeIsLocalAndTheDayStaysInItsMonth) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Frame.SetRoute(Route);
  // 12:00 UTC on 9 December 2025 is 13:00 at UTC+1.
  const int Shown[5] = {9, 12, 2025, 13, 0};
  for (int I = 0; I < 5; ++I) EXPECT_EQ(Frame.StartTimeItem(I)->value(), Shown[I]) << I;
  // 1 March 2009 10:00 local is 09:00 UTC.
  Frame.StartTimeItem(2)->setValue(2009);
  Frame.StartTimeItem(1)->setValue(3);
  Frame.StartTimeItem(0)->setValue(1);
  Frame.StartTimeItem(3)->setValue(10);
  // Local 10:00 at UTC+1 is 09:00 UTC, 9/24 of a day after the start of that day.
  EXPECT_NEAR(Route->GetStartTime(), 39873 + 9.0 / 24, 1e-9);  // 2009-03-01 09:00
  // 31 January, then February 2009: the day becomes 28.
  Frame.StartTimeItem(1)->setValue(1);
  Frame.StartTimeItem(0)->setValue(31);
  EXPECT_EQ(Frame.StartTimeItem(0)->maximum(), 31);
  // February has 28 days in 2009, so the day is clamped from 31 to 28.
  Frame.StartTimeItem(1)->setValue(2);
  EXPECT_EQ(Frame.StartTimeItem(0)->value(), 28);
  // The clamped date lies one day before the one set above: 39872 instead of 39873.
  EXPECT_NEAR(Route->GetStartTime(), 39872 + 9.0 / 24, 1e-9);  // 2009-02-28 09:00
  // Row 0's ETA is the start time in local time.
  EXPECT_EQ(Frame.GetCellText(0, RouteColETA), QStringLiteral("10:00:00 (28-02)"));
}

// Lists a menu as text: "-" for a separator, checked items prefixed with "*".
QStringList MenuTexts(const QMenu* Menu) {
  QStringList Texts;
  for (const QAction* Item : Menu->actions())
    Texts << (Item->isSeparator() ? QStringLiteral("-") : (Item->isChecked() ? "*" : "") + Item->text());
  return Texts;
}

TEST_F(RouteGrid, SourceMenusSetTheRouteAndTheColumnMenuFollows) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  // All sources none, so the columns menu lists no wind columns at first.
  Route->SetWindSource(NavWindSourceNone);
  Route->SetStreamSource(NavStreamSourceNone);
  Route->SetTideSource(NavTideSourceNone);
  Frame.SetRoute(Route);
  int Notices = 0;
  // Counts kind 14 notices, one per change of the route.
  FEnv->OnNavChange = [&](TNavChange& Change) { Notices += Change.Kind == 14; };
  EXPECT_FALSE(MenuTexts(Frame.ColumnsMenu()).join(u'|').contains(QStringLiteral("WIND")));
  // SourceMenu(1) is the wind source; only the route's current source is checked.
  EXPECT_EQ(MenuTexts(Frame.SourceMenu(1)), (QStringList{"*None", "Manual", "GRIB file(s)"}));
  // Picking Manual sets the route's wind source and sends one notice.
  Frame.SourceMenu(1)->actions()[1]->trigger();
  EXPECT_EQ(Route->GetWindSource(), NavWindSourceManual);
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(MenuTexts(Frame.SourceMenu(1)), (QStringList{"None", "*Manual", "GRIB file(s)"}));
  // The wind columns now appear in the columns menu, checked, with their units.
  const QStringList Columns = MenuTexts(Frame.ColumnsMenu());
  EXPECT_TRUE(Columns.contains(QString::fromUtf8("*WIND [ ° ]")));
  EXPECT_TRUE(Columns.contains(QStringLiteral("*WIND [ kn ]")));
  EXPECT_EQ(Columns.last(), QStringLiteral("Restore defaults"));
  // SourceMenu(3) is the tide source; its second item is the database, which brings in the tide
  // scale column.
  Frame.SourceMenu(3)->actions()[1]->trigger();
  EXPECT_EQ(Route->GetTideSource(), NavTideSourceDatabase);
  EXPECT_TRUE(MenuTexts(Frame.ColumnsMenu()).contains(QStringLiteral("*Tide scale")));
  // The direction item already checked changes nothing; the other one turns the route.
  ASSERT_EQ(MenuTexts(Frame.SourceMenu(0)), (QStringList{"*Normal", "Reversed"}));
  // Triggering the item already checked leaves the route's direction normal.
  Frame.SourceMenu(0)->actions()[0]->trigger();
  EXPECT_TRUE(Route->IsDirectionNormal());
  Frame.SourceMenu(0)->actions()[1]->trigger();
  EXPECT_FALSE(Route->IsDirectionNormal());
  // The environment tells the tool window (which shows the edited route) with kind 11.
  TNavChange Turned{.Kind = 11, .Route = Route->GetStoredRoute()};
  Frame.NavEnvEvent(Turned);
  EXPECT_EQ(Frame.RowPoint(0), Route->GetPoint(2));
  EXPECT_EQ(Frame.StatusText(), QStringLiteral("Route direction: Reversed"));
}

TEST_F(RouteGrid, ColumnItemsWriteVisibilityAndDefaultsComeBack) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  // The record of column 02, the latitude column.
  const QString Section = RouteColumnsKeyToolWindow + QStringLiteral("\\02");
  // Showing the column through the menu writes Visible true.
  Frame.ColumnMenuClick(RouteColLatitude, true);
  EXPECT_FALSE(Frame.Grid()->isColumnHidden(RouteColLatitude));
  EXPECT_TRUE(AppRegReadBoolDef(GetAppReg(), 1, Section, QStringLiteral("Visible"), false));
  // The order and a width are changed so RestoreDefaultColumns has something to put back.
  Frame.Grid()->horizontalHeader()->moveSection(RouteColETA, 1);
  Frame.Grid()->setColumnWidth(RouteColName, 300);
  // Restoring hides the latitude again, writes Visible false, gives the name column its width of
  // 150 and puts every column back at its own index.
  Frame.RestoreDefaultColumns();
  EXPECT_TRUE(Frame.Grid()->isColumnHidden(RouteColLatitude));
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, Section, QStringLiteral("Visible"), true));
  EXPECT_EQ(Frame.Grid()->columnWidth(RouteColName), 150);
  for (int Column = 0; Column < RouteColumnCount; ++Column)
    EXPECT_EQ(Frame.Grid()->horizontalHeader()->visualIndex(Column), Column) << Column;
}

TEST_F(RouteGrid, ALanguageChangeWidensColumnsTheUserHasNotSized) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  // A width set by the user, kept through the language change.
  Frame.Grid()->setColumnWidth(RouteColTideScale, 40);  // the user's choice stays
  // Language 3 is German for the scope's lifetime.
  TLanguageScope German(3);
  // New captions make the frame widen the columns the user has not sized.
  Frame.SetLanguageTexts();
  EXPECT_EQ(Frame.Grid()->columnWidth(RouteColTideScale), 40);
  const QHeaderView* Header = Frame.Grid()->horizontalHeader();
  for (int Column : {int(RouteColSpeed), int(RouteColTideHeight), int(RouteColTideOffset), int(RouteColFuelTotal)}) {
    const QString Caption = Frame.Grid()->model()->headerData(Column, Qt::Horizontal).toString();
    // Each caption must fit its column after the change.
    EXPECT_LE(Header->fontMetrics().size(0, Caption).width(), Frame.Grid()->columnWidth(Column))
        << Caption.toStdString();
  }
}

// GRIB as the wind's source with no GRIB file over the route: the wind is unknown, not calm.
TEST_F(RouteGrid, AWindTheGRIBFilesDoNotHoldIsUnknown) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  INavRoute* Route = FixtureRoute();
  // With GRIB as the wind source and no GRIB file over the route, there is no wind to show.
  Route->SetWindSource(NavWindSourceGRIB);
  Frame->SetRoute(Route);
  const QAbstractItemModel* Model = Frame->Grid()->model();
  for (int Row = 0; Row < Model->rowCount(); ++Row)
    for (int Column : {int(RouteColWindDirection), int(RouteColWindSpeed)})
      EXPECT_EQ(Model->index(Row, Column).data().toString(), QStringLiteral("---")) << Row << " " << Column;
  // The frame lets the route go while the panel still exists.
  Frame->SetRoute(nullptr);
}

TEST_F(RouteGrid, RouteSettingsShowAndSetDirectionAndSources) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = FixtureRoute();
  Route->SetWindSource(NavWindSourceGRIB);
  Route->SetStreamSource(NavStreamSourceNone);
  Route->SetTideSource(NavTideSourceNone);
  Frame.SetRoute(Route);
  int Notices = 0;
  // Counts kind 14 notices.
  FEnv->OnNavChange = [&](TNavChange& Change) { Notices += Change.Kind == 14; };
  {
    // The settings form shows the route's current direction and sources; its scope ends before the
    // route is checked.
    TFormRouteSettings Form(FEnv.get(), Route);
    EXPECT_TRUE(Form.DirectionNormal()->isChecked());
    // SourceButton(group, source): group 0 is wind, 1 stream, 2 tide.
    EXPECT_TRUE(Form.SourceButton(0, NavWindSourceGRIB)->isChecked());
    EXPECT_TRUE(Form.SourceButton(1, NavStreamSourceNone)->isChecked());
    EXPECT_TRUE(Form.SourceButton(2, NavTideSourceNone)->isChecked());
    // Stream source 3 is the tide stations.
    EXPECT_EQ(Form.SourceButton(1, 3)->text(), QStringLiteral("Tide stations"));
    Form.DirectionReversed()->click();
    Form.SourceButton(0, NavWindSourceNone)->click();
    Form.SourceButton(1, NavStreamSourceManual)->click();
    Form.SourceButton(2, NavTideSourceDatabase)->click();
    // Apply writes the choices to the route.
    Form.Apply();
  }
  EXPECT_FALSE(Route->IsDirectionNormal());
  EXPECT_EQ(Route->GetWindSource(), NavWindSourceNone);
  EXPECT_EQ(Route->GetStreamSource(), NavStreamSourceManual);
  EXPECT_EQ(Route->GetTideSource(), NavTideSourceDatabase);
  // AfterRouteSettings sends one notice and refills the grid: reversed, row 0 holds stored point
  // 2.
  Frame.AfterRouteSettings();
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(Frame.RowPoint(0), Route->GetPoint(2));
  // Menus follow the route: SourceMenu(2), the stream, now has Manual checked.
  EXPECT_EQ(MenuTexts(Frame.SourceMenu(2)), (QStringList{"None", "*Manual", "GRIB file(s)", "Tide stations"}));
  EXPECT_EQ(MenuTexts(Frame.SourceMenu(0)), (QStringList{"Normal", "*Reversed"}));
  // Wind is none again, so the wind columns leave the columns menu.
  EXPECT_FALSE(MenuTexts(Frame.ColumnsMenu()).join(u'|').contains(QStringLiteral("WIND")));
  // Cancel leaves the route alone.
  QTimer::singleShot(0, [] {
    if (QWidget* Dialog = QApplication::activeModalWidget()) Dialog->close();
  });
  // EditRouteSettings returns false when the dialog is closed without applying.
  EXPECT_FALSE(EditRouteSettings(FEnv.get(), Frame.Router()));
  EXPECT_EQ(Route->GetStreamSource(), NavStreamSourceManual);
}

// Every caption line fits its column as the grid first shows it, in bold (the focused column's
// caption) and in the longest language too.
TEST_F(RouteGrid, CaptionsFitTheirColumns) {
  // Language 1 and language 4, the longest, per the comment above.
  for (const int Language : {1, 4}) {
    SCOPED_TRACE(Language);
    TLanguageScope Scope(Language);
    QWidget Panel;
    TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
    QHeaderView* Header = Frame.Grid()->horizontalHeader();
    // The focused column's caption is drawn bold, so bold metrics give the width it needs.
    QFont Bold = Header->font();
    Bold.setBold(true);
    const QFontMetrics Metrics(Bold);
    // The header margin lies on both sides of the caption.
    const int Margin = Frame.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
    // Every line of a multi-line caption must fit within the column's width.
    for (int Column = 1; Column < RouteColumnCount; ++Column)
      for (const QString& Line : Frame.Grid()->model()->headerData(Column, Qt::Horizontal).toString().split(u'\n'))
        EXPECT_LE(Metrics.horizontalAdvance(Line) + 2 * Margin, Frame.ColumnWidth(Column)) << Line.toStdString();
  }
}

// The route window on a screen of 1920 pixels shows every column it shows by default without a
// scroll bar, in every language: the default widths as the grid computes them from the captions.
TEST_F(RouteGrid, TheDefaultColumnsFitA1920PixelScreen) {
  struct Case {
    int Language;
    const char* Name;
  };
  // All eight languages, each with a name for the trace.
  const Case Cases[] = {{1, "English"}, {2, "Dutch"},   {3, "German"}, {4, "French"},
                        {5, "Spanish"}, {6, "Italian"}, {7, "Danish"}, {8, "Swedish"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLanguageScope Scope(C.Language);
    QWidget Panel;
    Panel.resize(1920, 300);
    auto* Layout = new QVBoxLayout(&Panel);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Frame = new TFrameRoutes(&Panel, false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    // A route gives the grid rows, so the widths are those of a filled grid.
    Frame->SetRoute(FixtureRoute());
    Panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    QTableView* Grid = Frame->Grid();
    // The captioned columns start at their default widths (the delete column's is the header's least).
    for (int Column = 1; Column < RouteColumnCount; ++Column) {
      if (Grid->isColumnHidden(Column)) continue;
      // Shown columns start at the frame's default widths.
      EXPECT_EQ(Grid->columnWidth(Column), Frame->DefaultColumnWidth(Column)) << Column;
    }
    // The width the grid needs: all sections, the row header and the frame on both sides.
    const int Needed = Grid->horizontalHeader()->length() + Grid->verticalHeader()->width() + 2 * Grid->frameWidth();
    // Prints each language's width so the margin can be read from the log.
    std::cout << C.Name << ": " << Needed << " px of " << Grid->width() << "\n";
    // The route window leaves its grid 1,850 pixels of a 1920-pixel screen.
    EXPECT_LE(Needed, 1850);
    // Within the grid's own width, so no horizontal scroll bar appears.
    EXPECT_LE(Needed, Grid->width());
    EXPECT_FALSE(Grid->horizontalScrollBar()->isVisible());
  }
  // Builds a panel for a picture; route 0 is used when one exists, so repeated calls add no
  // routes.
  const auto Make = [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1920, 200);
    auto* Layout = new QVBoxLayout(Panel.get());
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    Frame->SetRoute(FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : FixtureRoute());
    return Panel;
  };
  // Saves pictures of the whole grid; the 5 is passed through to SaveWindowPictures.
  SaveWindowPictures(QStringLiteral("RouteGridWhole"), 5, Make);
  // Two more pictures, Dutch and French, each named with its language code.
  for (const Case& C : {Case{2, "nl"}, Case{4, "fr"}}) {
    TLanguageScope Scope(C.Language);
    const std::unique_ptr<QWidget> Panel = Make();
    SaveWidgetPicture(*Panel, QStringLiteral("RouteGridWhole-") + QLatin1String(C.Name));
  }
}

// The grid draws its cells of figures itself, from texts laid out once: pixel for pixel what the
// style draws (colours, margins, alignment, a text cut where its column is too narrow, the
// selected row in the frame's colours), by day and by night.
TEST_F(RouteGrid, CellsDrawnAsTheStyleDrawsThem) {
  // The style's own drawing, with the frame's one rule for the selected row.
  class TStyleDelegate : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;

   protected:
    // Starts from the style's own options, then takes the selected row's colours from the model
    // rather than the palette's highlight.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
      QStyledItemDelegate::initStyleOption(Option, Index);
      // Only selected cells differ from the plain style: their background and text take the
      // colours the frame gives the row.
      if (Option->state & QStyle::State_Selected) {
        Option->palette.setColor(QPalette::Highlight, Index.data(Qt::BackgroundRole).value<QColor>());
        Option->palette.setColor(QPalette::HighlightedText, Index.data(Qt::ForegroundRole).value<QColor>());
      }
    }
  };
  // One route for both passes, day and night.
  INavRoute* Route = FixtureRoute();
  for (const bool Night : {false, true}) {
    SCOPED_TRACE(Night ? "night" : "day");
    std::unique_ptr<TNightView> NightView;
    // The night view lasts for the whole pass, until NightView is destroyed at the end of it.
    if (Night) NightView = std::make_unique<TNightView>();
    QWidget Panel;
    TFrameRoutes* Frame = GridIn(Panel);
    Frame->SetRoute(Route);
    // A selected row is in the picture, to check its colours.
    Frame->SelectRoutePoint(Route->GetPoint(1));
    // Too narrow for its figures and for the point names: both cut with an ellipsis.
    Frame->Grid()->setColumnWidth(RouteColETA, 40);
    Frame->Grid()->setColumnWidth(RouteColName, 30);
    Panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    // The frame's own drawing.
    const QImage Drawn = Frame->Grid()->viewport()->grab().toImage();
    QAbstractItemDelegate* Own = Frame->Grid()->itemDelegate();
    TStyleDelegate Style;
    // Swapping the delegate redraws the same cells with the style's drawing; the view does not
    // take ownership, so the stack delegate is replaced before it is destroyed.
    Frame->Grid()->setItemDelegate(&Style);
    const QImage Styled = Frame->Grid()->viewport()->grab().toImage();
    // The frame's delegate is put back.
    Frame->Grid()->setItemDelegate(Own);
    ASSERT_EQ(Drawn.size(), Styled.size());
    int Different = 0;
    // Every pixel must match; a count of differing pixels shows how far they differ.
    for (int Y = 0; Y < Drawn.height(); ++Y)
      for (int X = 0; X < Drawn.width(); ++X) Different += Drawn.pixel(X, Y) != Styled.pixel(X, Y);
    EXPECT_EQ(Different, 0);
  }
}

TEST_F(RouteGrid, Pictures) {
  // Four pictures of a grid with manual wind and row 1 selected.
  SaveWindowPictures(QStringLiteral("RouteGrid"), 4, [this]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(900, 260);
    auto* Layout = new QVBoxLayout(Panel.get());
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    // Route 0 is reused when the environment already has it, so several pictures share one route.
    INavRoute* Route = FEnv->RoutePlannerManager->GetCount() ? FEnv->RoutePlannerManager->GetRoute(0) : FixtureRoute();
    Route->SetWindSource(NavWindSourceManual);
    Frame->SetRoute(Route);
    Frame->SelectRoutePoint(Route->GetPoint(1));
    return Panel;
  });
  // Route 0 exists once the pictures above are made.
  INavRoute* Route = FEnv->RoutePlannerManager->GetRoute(0);
  SaveWindowPictures(QStringLiteral("RouteSettings"), 4,
                     [this, Route] { return std::make_unique<TFormRouteSettings>(FEnv.get(), Route); });
}

// Twenty points in a route panel of half a screen of 1080 lines (the most the window gives a panel
// above or below the chart): every row is one line high, the times fit their columns (no cell wraps
// onto a second line), all twenty show.
TEST_F(RouteGrid, TwentyRowsShowWithTheirTimesOnOneLine) {
  // A route of twenty points from the test environment.
  INavRoute* Route = AddRoute(QStringLiteral("Long passage"), 20);
  for (int32_t I = 0; I < Route->GetPointCount(); ++I) {
    IKvError* Error = nullptr;
    // Speed in m/s: 0.2 to 0.39, a fraction of a knot, so the times run to hours and days.
    Route->GetPoint(I)->SetSpeed(0.2 + 0.01 * I, Error);  // slow legs: times of hours and days
  }
  const auto Make = [this, Route]() -> std::unique_ptr<QWidget> {
    auto Panel = std::make_unique<QWidget>();
    Panel->resize(1400, 540);
    auto* Layout = new QVBoxLayout(Panel.get());
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Frame = new TFrameRoutes(Panel.get(), false, nullptr, FEnv.get());
    Layout->addWidget(Frame);
    Frame->SetRoute(Route);
    // The total time-to-go and ETA columns are shown, since they hold the widest texts checked.
    for (int Column : {RouteColTTGTotal, RouteColETA}) Frame->Grid()->setColumnHidden(Column, false);
    return Panel;
  };
  {
    auto Panel = Make();
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    auto* Frame = Panel->findChild<TFrameRoutes*>();
    QTableView* Grid = Frame->Grid();
    // The default row height is one line.
    const int Line = Grid->verticalHeader()->defaultSectionSize();
    ASSERT_EQ(Grid->model()->rowCount(), 20);
    for (int Row = 0; Row < 20; ++Row) EXPECT_EQ(Grid->rowHeight(Row), Line) << Row;
    // The viewport holds all twenty rows.
    EXPECT_GE(Grid->viewport()->height(), 20 * Line);
    // Each time, plus 8 pixels of margin, fits its column, so no cell wraps.
    for (int Column : {RouteColTTGTotal, RouteColETA})
      for (int Row = 0; Row < 20; ++Row)
        EXPECT_LE(Grid->fontMetrics().horizontalAdvance(Frame->GetCellText(Row, Column)) + 8, Grid->columnWidth(Column))
            << Frame->GetCellText(Row, Column).toStdString();
  }
  // Saves pictures of the same panel.
  SaveWindowPictures(QStringLiteral("RouteGridTwentyRows"), 4, Make);
}

TEST_F(RouteGrid, ArrowKeysSkipColumnsWithoutASource) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  INavRoute* Route = FixtureRoute();
  // Wind manual and stream none: wind columns take input, stream columns do not.
  Route->SetWindSource(NavWindSourceManual);
  Route->SetStreamSource(NavStreamSourceNone);
  Frame->SetRoute(Route);
  Panel.show();
  QTableView* Grid = Frame->Grid();
  Grid->setFocus();
  Grid->setCurrentIndex(Grid->model()->index(1, RouteColWindSpeed));
  // From wind speed, the next column that takes input to the right is the polar diagram.
  QTest::keyClick(Grid, Qt::Key_Right);
  // The stream columns (no source) are passed over.
  EXPECT_EQ(Grid->currentIndex().column(), RouteColPolar);
  QTest::keyClick(Grid, Qt::Key_Left);
  EXPECT_EQ(Grid->currentIndex().column(), RouteColWindSpeed);
  // Wind and stream without a source: from speed, one step left reaches the polar diagram and the
  // next passes over every column down to the radius.
  Route->SetWindSource(NavWindSourceNone);
  Grid->setCurrentIndex(Grid->model()->index(1, RouteColSpeed));
  QTest::keyClick(Grid, Qt::Key_Left);
  QTest::keyClick(Grid, Qt::Key_Left);
  EXPECT_EQ(Grid->currentIndex().column(), RouteColRadius);

  // Clicks on a cell nobody edits: refused in the same row; in another row the focus goes to the
  // nearest editable column (DTG total lies two columns right of the radius and further from the
  // polar diagram, the first editable column to its right while wind and stream have no source).
  const auto Click = [&](int Row, int Column) {
    // The cell is scrolled into view so the click lands on it.
    Grid->scrollTo(Grid->model()->index(Row, Column));
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Grid->model()->index(Row, Column)).center());
    return std::pair(Grid->currentIndex().row(), Grid->currentIndex().column());
  };
  Grid->setCurrentIndex(Grid->model()->index(1, RouteColSpeed));
  // A click in the focused row on a cell that takes no input leaves the focus where it was.
  EXPECT_EQ(Click(1, RouteColDTGTotal), std::pair(1, int(RouteColSpeed)));
  // In row 2, DTG total lies two columns from the radius and farther from the polar diagram, so
  // the radius gets the focus.
  EXPECT_EQ(Click(2, RouteColDTGTotal), std::pair(2, int(RouteColRadius)));
  Route->SetWindSource(NavWindSourceManual);
  // With wind manual, CTS lies one column from the wind direction and three from the radius.
  EXPECT_EQ(Click(0, RouteColCTS), std::pair(0, int(RouteColWindDirection)));
}

// Choosing a row tells the environment, which has the chart select that point and calls the grid
// back; the focused row is left as it is. Refills and the route window's read-only grid tell nothing.
TEST_F(RouteGrid, ChoosingARowSelectsItsPointOnTheChart) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  INavRoute* Route = FixtureRoute();
  std::vector<IWaypointRoutePoint*> Selected;
  FEnv->OnNavChange = [&](TNavChange& Change) {
    // Kind 15 says a row was chosen; its point is recorded.
    if (Change.Kind != 15) return;
    Selected.push_back(Change.Point);
    // As the main window does.
    Frame->SelectRoutePoint(Route->FindPoint(Change.Point));
  };
  Frame->SetRoute(Route);
  Panel.show();
  QTableView* Grid = Frame->Grid();
  Grid->setFocus();
  EXPECT_TRUE(Selected.empty());
  const auto Click = [&](int Row) {
    const QModelIndex Cell = Grid->model()->index(Row, RouteColName);
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Cell).center());
  };
  // A click on another row is one choice, with that row's waypoint.
  Click(2);
  ASSERT_EQ(Selected.size(), 1u);
  EXPECT_EQ(Selected.back(), Route->GetPoint(2)->GetWaypoint());
  EXPECT_EQ(Grid->currentIndex().row(), 2);
  // Moving up with the keyboard is a choice too.
  QTest::keyClick(Grid, Qt::Key_Up);
  ASSERT_EQ(Selected.size(), 2u);
  EXPECT_EQ(Selected.back(), Route->GetPoint(1)->GetWaypoint());
  EXPECT_EQ(Grid->currentIndex().row(), 1);
  // Another cell of the same row is no new choice.
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {},
                    Grid->visualRect(Grid->model()->index(1, RouteColRadius)).center());
  EXPECT_EQ(Selected.size(), 2u);
  // The chart's own choice focuses the row without being told back.
  Frame->SelectRoutePoint(Route->GetPoint(0));
  EXPECT_EQ(Grid->currentIndex().row(), 0);
  EXPECT_EQ(Selected.size(), 2u);
  // A refill focusing a point sends no notice either.
  Frame->FillList(Route->GetPoint(2));
  EXPECT_EQ(Grid->currentIndex().row(), 2);
  EXPECT_EQ(Selected.size(), 2u);
  // Read-only (route information): nothing is told.
  QWidget InfoPanel;
  InfoPanel.resize(900, 300);
  // The read-only grid, whose clicks send nothing.
  TFrameRoutes Info(&InfoPanel, true, nullptr, FEnv.get());
  Info.SetRoute(Route);
  InfoPanel.show();
  QTest::mouseClick(Info.Grid()->viewport(), Qt::LeftButton, {},
                    Info.Grid()->visualRect(Info.Grid()->model()->index(1, RouteColName)).center());
  EXPECT_EQ(Selected.size(), 2u);
  // The handler captures the stack Frame and must not outlive this test.
  FEnv->OnNavChange = nullptr;
}

// Enter edits the focused cell as F2 does; with Shift, Ctrl or Alt, or in route information, it
// does not.
TEST_F(RouteGrid, EnterStartsEditingTheFocusedCell) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  Frame->SetRoute(FixtureRoute());
  Panel.show();
  QTableView* Grid = Frame->Grid();
  // The grid's open editor (closed ones are hidden until deleted).
  const auto Editor = [](QTableView* View) -> QLineEdit* {
    for (QLineEdit* E : View->viewport()->findChildren<QLineEdit*>())
      if (E->isVisible()) return E;
    return nullptr;
  };
  Grid->setFocus();
  Grid->setCurrentIndex(Grid->model()->index(1, RouteColRadius));
  // Return with Shift, Ctrl or Alt opens no editor.
  for (Qt::KeyboardModifier Mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
    QTest::keyClick(Grid, Qt::Key_Return, Mod);
    EXPECT_EQ(Editor(Grid), nullptr) << Mod;
  }
  // Return and Enter both open the editor with the cell's text.
  for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Grid, Key);
    QLineEdit* Open = Editor(Grid);
    ASSERT_NE(Open, nullptr) << Key;
    EXPECT_EQ(Open->text(), Frame->GetCellText(1, RouteColRadius));
    // Enter in the editor ends the edit with the typed value.
    const QString Typed = Key == Qt::Key_Return ? QStringLiteral("250") : QStringLiteral("300");
    Open->selectAll();
    QTest::keyClicks(Open, Typed);
    // The same key in the editor commits the typed value.
    QTest::keyClick(Open, Key);
    // The commit and editor close are handled by the event loop.
    QApplication::processEvents();
    EXPECT_EQ(Editor(Grid), nullptr);
    EXPECT_DOUBLE_EQ(Frame->Route()->GetPoint(1)->GetRadius(), Typed.toDouble());
    // The focus goes back to the grid for the next key.
    Grid->setFocus();
  }
  QWidget InfoPanel;
  InfoPanel.resize(900, 300);
  TFrameRoutes Info(&InfoPanel, true, nullptr, FEnv.get());
  Info.SetRoute(Frame->Route());
  InfoPanel.show();
  Info.Grid()->setFocus();
  Info.Grid()->setCurrentIndex(Info.Grid()->model()->index(1, RouteColName));
  // The route-information grid opens no editor on Return.
  QTest::keyClick(Info.Grid(), Qt::Key_Return);
  EXPECT_EQ(Editor(Info.Grid()), nullptr);
}

// The router of the navigated route is brought up to date after an edit at the program's clock,
// which follows the receiver's time, not the computer's.
TEST_F(RouteGrid, AnEditWorksTheRouteOutOnTheGPSClock) {
  QWidget Panel;
  TFrameRoutes* Frame = GridIn(Panel);
  INavRoute* Route = FixtureRoute();
  IKvError* Error = nullptr;
  // The boat navigates the route, so the environment's router holds it.
  FEnv->Boat->StartRoute(Route, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  INavRouter* Router = FEnv->GetRouter();
  Router->SetActivePoint(Route->GetPoint(1));
  Frame->SetRoute(Route);
  ASSERT_TRUE(Frame->IsActiveRoute());
  // Ten days ahead of the computer: a receiver after a week-number roll-over, or a computer
  // whose clock was never set.
  const TDateTime GPSNow = KvNowUTC() + 10;
  ASSERT_TRUE(NavMsgGetGPSClock()->SetGPSTime(GPSNow));
  // Making way north towards the active point: the ETA counts from the router's time.
  Router->SetBoatState(53.99 * M_PI / 180, 10 * M_PI / 180, true, 5, 0);
  QAbstractItemModel* Model = Frame->Grid()->model();
  // Editing a speed makes the router work the route out again.
  ASSERT_TRUE(Model->setData(Model->index(2, RouteColSpeed), QStringLiteral("7"), Qt::EditRole));
  TDateTime ETA = 0;
  ASSERT_TRUE(Router->GetETA(ETA));
  // The time to go to the active point counts from the same clock: hours, not ten days.
  const QString ToGo = Model->index(2, RouteColTTGTotal).data().toString();
  // Cleared before the checks, so the clock does not stay set for later tests.
  NavMsgGetGPSClock()->ClearGPSTime();
  // Within an hour of the GPS time: the ETA counts from the GPS clock, not from the computer's.
  EXPECT_NEAR(ETA, GPSNow, 1.0 / 24);
  EXPECT_NE(ToGo, QStringLiteral("---"));
  // No "d" in the time to go: days would mean it counted from the computer's clock.
  EXPECT_FALSE(ToGo.contains(QLatin1Char('d'))) << ToGo.toStdString();
  Frame->SetRoute(nullptr);
  // The boat stops navigating, so later tests start without an active route.
  FEnv->Boat->StopRoute();
}

}  // namespace
