/*
 * Tests the import selection page, a grouped tree of records with check boxes. Waypoints are
 * grouped by file, and routes by route name and file. The fixture keeps the record vector as a
 * member because the page writes check changes back into its Selected flags. The vector is
 * declared before the frame, so the frame is destroyed first. The tests cover grouping and sort
 * order, header clicks, how group and point check states affect each other, the popup's check
 * actions, and the Validate rules for waypoints and for routes. The route rules are covered by a
 * table of parameterized cases.
 */
#include <exchange/FraImportSelect.h>
#include <exchange/ImportSelectModel.h>

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvDrawing.h>

#include "support/MessageAnswer.h"
#include "support/WidgetPictures.h"

#include <QAction>
#include <QHeaderView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Radians per degree. Point stores its coordinates in radians.
constexpr double Deg = 0.017453292519943295;

TPointData Point(const char* File, int Index, const char* Name, double LatDeg, double Proximity = -1,
                 const char* Route = "", double Radius = -1) {
  TPointData P;
  P.FileName = QString::fromUtf8(File);
  P.Index = Index;
  P.Name = QString::fromUtf8(Name);
  P.Latitude = LatDeg * Deg;
  P.Longitude = -4.5 * Deg;
  P.Proximity = Proximity;
  P.RouteName = QString::fromUtf8(Route);
  P.Radius = Radius;
  return P;
}

class ImportSelectPage : public ::testing::Test {
 protected:
  void SetUp() override {
    FFrame = std::make_unique<TFrameImportSelect>(nullptr);
    FFrame->resize(660, 360);
    // The frame is shown so that mouse clicks land on laid-out cells.
    FFrame->show();
  }
  TImportSelectModel& Model() { return *FFrame->Model(); }
  QModelIndex Group(int Row) { return Model().index(Row, 0); }
  QModelIndex Child(int Group, int Row, int Column = 0) { return Model().index(Row, Column, Model().index(Group, 0)); }
  std::string Text(int Group, int Row, int Column) { return Child(Group, Row, Column).data().toString().toStdString(); }
  // Clicks the check box of the row's Import cell, as the user would.
  void ClickCheck(const QModelIndex& Index) {
    TGroupedTreeView& View = *FFrame->ListView();
    // The row is scrolled into view first, so that its visual rectangle and check box position are
    // real.
    View.scrollTo(Index);
    const QPoint At = CellCheckBoxRect(View.visualRect(Index)).center();
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At);
  }
  void Waypoints() {
    FRecords = {Point("/d/b.txt", 0, "Zulu", 52, 12.5), Point("/d/a.txt", 0, "Mike", 51),
                Point("/d/b.txt", 1, "alpha", 53, 0), Point("/d/a.txt", 1, "", 50)};
    // Kind 4 shows the group and proximity columns and hides Nr and Radius, as the first test
    // checks.
    FFrame->SetKind(4);
    FFrame->SetRecords(FRecords);
  }
  void Routes(int SecondFilePoints) {
    FRecords = {Point("/d/one.txt", 0, "A", 50, -1, "One", 50), Point("/d/one.txt", 1, "B", 51, -1, "One", 50)};
    for (int I = 0; I < SecondFilePoints; ++I)
      FRecords.push_back(Point("/d/two.txt", I, "C", 52 + I, -1, "Two", 25));
    // Kind 5 shows Nr and Radius, hides Proximity and sorts by Nr.
    FFrame->SetKind(5);
    FFrame->SetRecords(FRecords);
  }
  std::vector<TPointData> FRecords;
  std::unique_ptr<TFrameImportSelect> FFrame;
};

TEST_F(ImportSelectPage, GroupsWaypointsByFileSortedByName) {
  Waypoints();
  ASSERT_EQ(Model().rowCount(), 2);
  EXPECT_EQ(Model().GroupKey(0), "/d/a.txt");
  EXPECT_EQ(Model().GroupKey(1), "/d/b.txt");
  EXPECT_EQ(Text(0, 0, TImportSelectModel::ColumnName), "<none>");  // "" sorts first
  EXPECT_TRUE(Child(0, 0, TImportSelectModel::ColumnName).data(TGroupedTreeModel::DimTextRole).toBool());
  EXPECT_EQ(Text(0, 1, TImportSelectModel::ColumnName), "Mike");
  // "alpha" sorts before "Zulu" although 'Z' comes before 'a' in character codes, so the name sort
  // ignores case.
  EXPECT_EQ(Text(1, 0, TImportSelectModel::ColumnName), "alpha");
  EXPECT_EQ(Text(1, 1, TImportSelectModel::ColumnName), "Zulu");
  EXPECT_EQ(Text(1, 1, TImportSelectModel::ColumnProximity), "12.50m");
  EXPECT_EQ(Text(1, 0, TImportSelectModel::ColumnProximity), "0.00m");
  EXPECT_EQ(Text(0, 0, TImportSelectModel::ColumnProximity), "<none>");
  EXPECT_TRUE(Child(0, 0, TImportSelectModel::ColumnProximity).data(TGroupedTreeModel::DimTextRole).toBool());
  EXPECT_EQ(Text(0, 1, TImportSelectModel::ColumnLatitude), "51° 00' 00.0\" N");
  EXPECT_EQ(Text(0, 1, TImportSelectModel::ColumnLongitude), "004° 30' 00.0\" W");
  EXPECT_TRUE(FFrame->ListView()->isExpanded(Group(0)));
  // Waypoint columns only.
  EXPECT_TRUE(FFrame->ListView()->isColumnHidden(TImportSelectModel::ColumnNr));
  EXPECT_TRUE(FFrame->ListView()->isColumnHidden(TImportSelectModel::ColumnRadius));
  EXPECT_FALSE(FFrame->ListView()->isColumnHidden(TImportSelectModel::ColumnGroup));
}

TEST_F(ImportSelectPage, HeaderSortsExceptTheImportColumn) {
  Waypoints();
  QHeaderView* H = FFrame->ListView()->header();
  const auto Click = [H](int Column) {
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, QPoint(H->sectionViewportPosition(Column) + 5, 5));
  };
  // The Import column does not sort, so the sort stays on Name.
  Click(TImportSelectModel::ColumnImport);
  EXPECT_EQ(Model().SortColumn(), TImportSelectModel::ColumnName);
  // A second click on the column already sorted turns it descending. The groups follow, so b.txt
  // comes first.
  Click(TImportSelectModel::ColumnName);
  EXPECT_EQ(Model().SortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Model().GroupKey(0), "/d/b.txt");
  EXPECT_EQ(Text(0, 0, TImportSelectModel::ColumnName), "Zulu");
  // A newly sorted column starts ascending.
  Click(TImportSelectModel::ColumnLatitude);
  EXPECT_EQ(Model().SortColumn(), TImportSelectModel::ColumnLatitude);
  EXPECT_EQ(Model().SortOrder(), Qt::AscendingOrder);
  EXPECT_EQ(Text(1, 0, TImportSelectModel::ColumnName), "Zulu");  // 52° before 53°
  EXPECT_EQ(H->sortIndicatorSection(), TImportSelectModel::ColumnLatitude);
}

TEST_F(ImportSelectPage, UncheckingAGroupUnchecksItsPointsAndAPointUpdatesTheGroup) {
  Waypoints();
  // Group 1 is b.txt, which holds records 0 (Zulu) and 2 (alpha).
  ClickCheck(Group(1));
  EXPECT_FALSE(FRecords[0].Selected);
  EXPECT_FALSE(FRecords[2].Selected);
  EXPECT_TRUE(FRecords[1].Selected);
  EXPECT_EQ(Group(1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  ClickCheck(Child(1, 1));  // Zulu
  EXPECT_TRUE(FRecords[0].Selected);
  EXPECT_EQ(Group(1).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  // Clicking a partially checked group checks all its points.
  ClickCheck(Group(1));
  EXPECT_TRUE(FRecords[2].Selected);
  EXPECT_EQ(Group(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ImportSelectPage, ImportNothingFromThePopupBlocksFinish) {
  Waypoints();
  // The menu's actions are only asserted visible after MenuPopup has run.
  FFrame->Popup()->MenuPopup();
  ASSERT_TRUE(FFrame->Popup()->ActionUncheck()->isVisible());
  FFrame->Popup()->ActionUncheck()->trigger();
  for (const TPointData& R : FRecords) EXPECT_FALSE(R.Selected);
  TMessageAnswer Answer(mbOK);
  EXPECT_FALSE(FFrame->Validate());
  EXPECT_EQ(Answer.Text,
            "You have checked no waypoints.\r\n\r\nPlease check at least one waypoint in the list to import.");
  FFrame->Popup()->ActionCheck()->trigger();
  EXPECT_TRUE(FFrame->Validate());
}

TEST_F(ImportSelectPage, RouteGroupsCarryTheRouteAndFileName) {
  Routes(2);
  ASSERT_EQ(Model().rowCount(), 2);
  // A route group key is the route name followed by its file in brackets.
  EXPECT_EQ(Model().GroupKey(0), "One (/d/one.txt)");
  // Nr shows the point's index plus one, so index 1 appears as "2".
  EXPECT_EQ(Text(0, 1, TImportSelectModel::ColumnNr), "2");
  EXPECT_EQ(Text(0, 0, TImportSelectModel::ColumnRadius), "50.00m");
  EXPECT_TRUE(FFrame->ListView()->isColumnHidden(TImportSelectModel::ColumnProximity));
  EXPECT_FALSE(FFrame->ListView()->isColumnHidden(TImportSelectModel::ColumnNr));
  EXPECT_EQ(Model().SortColumn(), TImportSelectModel::ColumnNr);
}

// Finish with routes: every route needs two checked points; some that do not are asked about.
struct TRouteFinishCase {
  const char* Name;
  int SecondFilePoints;
  int UncheckFirstFile;  // points of the first route unchecked
  TMsgDlgBtn Answer;
  bool Allowed;
  const char* Message;  // "" for none
};

class ImportSelectRouteFinish : public ImportSelectPage, public ::testing::WithParamInterface<TRouteFinishCase> {};

TEST_P(ImportSelectRouteFinish, FollowsTheRule) {
  const TRouteFinishCase& C = GetParam();
  Routes(C.SecondFilePoints);
  // Unchecks the first points of route One, in order.
  for (int I = 0; I < C.UncheckFirstFile; ++I) ClickCheck(Child(0, I));
  TMessageAnswer Answer(C.Answer);
  // AllValid: both routes keep two points. OnlyRouteWithOnePoint: route Two is empty and One keeps
  // one point. OtherRouteValid: Two keeps two points and One keeps one, so the user is asked.
  // BothShort: each route keeps one point.
  EXPECT_EQ(FFrame->Validate(), C.Allowed);
  EXPECT_EQ(Answer.Text, C.Message);
}

// The message texts must match the page's texts exactly.
const char* const NoRoutes =
    "No routes can be imported.\r\n\r\nA route needs to contain at least 2 valid (checked) routepoints to import.";
const char* const SomeRoutes =
    "Not all routes can be imported.\r\n\r\nA route needs to contain at least 2 valid (checked) routepoints to "
    "import.\r\n\r\nDo you want to conitunue without importing the invalid route(s)?";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportSelectRouteFinish,
    ::testing::Values(TRouteFinishCase{"AllValid", 2, 0, mbOK, true, ""},
                      TRouteFinishCase{"OnlyRouteWithOnePoint", 0, 1, mbOK, false, NoRoutes},
                      TRouteFinishCase{"OtherRouteValidYes", 2, 1, mbYes, true, SomeRoutes},
                      TRouteFinishCase{"OtherRouteValidNo", 2, 1, mbNo, false, SomeRoutes},
                      TRouteFinishCase{"BothShort", 1, 1, mbOK, false, NoRoutes}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ImportSelectPage, Pictures) {
  std::vector<TPointData> Records;
  const char* Names[] = {"Harbour entrance", "", "North cardinal", "Fuel berth", "Lock"};
  for (int I = 0; I < 5; ++I) {
    // The first three records share one long path and the last two share another, giving two
    // groups.
    TPointData P = Point(I < 3 ? "/home/skipper/charts/import/very long folder name/Solent waypoints.txt"
                               : "/home/skipper/marinas.csv",
                         I, Names[I], 50.7 + I * 0.01, I == 2 ? 25 : -1);
    P.SubName = I == 0 ? QStringLiteral("Q.G.") : QString();
    P.GroupName = I < 2 ? QStringLiteral("Solent") : QString();
    P.TypeName = I == 3 ? QStringLiteral("Fuel") : QString();
    // Record 1, the one without a name, starts unchecked.
    P.Selected = I != 1;
    Records.push_back(P);
  }
  SaveWindowPictures(QStringLiteral("ImportSelect"), 3, [&] {
    auto F = std::make_unique<TFrameImportSelect>(nullptr);
    F->SetKind(4);
    F->SetRecords(Records);
    F->resize(664, 400);
    return F;
  });
}

}  // namespace
