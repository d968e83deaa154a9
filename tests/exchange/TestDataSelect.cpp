/*
 * Tests the two data selection frames. DataSelect fills "Boat" and "Coast" in a private manager
 * and drives TFrameDataSelect through its pickers as a user would: it highlights rows on the left,
 * presses the add button, and then reads the result with GetSelection or Validate. DataSelectOther
 * does the same for TFrameDataSelectOther over lists of data-file items, files and profiles. In
 * both frames a page mask chooses the visible tabs, and GetSelection leaves alone the result lists
 * of pages left out of the mask. The Pictures tests save images of typical frames.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>

#include <core/AppReg.h>
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/KvControls.h>
#include <core/Harvex4FormatTypes.h>
#include <core/KvLibWaypoints.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataFilter.h>
#include <userdata/FraDataSelectItems.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

// Degrees to radians.
constexpr double Rad = 0.017453292519943295;
// The registry key where the frame keeps its settings. The filter test reads FilterVisible under
// it.
const QString SettingsKey = QStringLiteral("Desktop\\DataSelectSettings");

// An ASSERT_ in a helper only returns from the helper. The test goes on, but the failure is
// recorded.
void Check(IKvError* Error) { ASSERT_EQ(Error, nullptr) << Why(Error); }

// Item texts of a picker side (headings left out), in shown order.
QStringList Items(const QTreeView& View, int Column = 0) {
  QStringList Result;
  const QAbstractItemModel& M = *View.model();
  // A top-level row is either an item or a group heading (GroupRowRole). A heading is replaced by
  // its children, so the rows [heading: A, B], C give A, B, C.
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    if (!M.data(Top, TGroupedTreeModel::GroupRowRole).toBool()) {
      Result << M.data(M.index(R, Column)).toString();
      continue;
    }
    for (int C = 0; C < M.rowCount(Top); ++C) Result << M.data(M.index(C, Column, Top)).toString();
  }
  return Result;
}

// Highlights the items named on the picker's left and moves them across with its button.
void Choose(TFrameDataSelectItems& Picker, const QStringList& Names) {
  HighlightRows(*Picker.ListViewFiltered(), Names);
  // Fails with the names when the add button stays disabled, for example when no row with those
  // names was found to highlight.
  ASSERT_TRUE(Picker.ButtonAdd()->isEnabled()) << Names.join(',').toStdString();
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
}

// Sorted, so comparisons with these names ignore the list's order. InOrder below keeps the order.
template <class TList>
QStringList Names(const TList* List) {
  QStringList Result;
  for (int32_t I = 0; I < List->GetCount(); ++I) Result << GetWaypointItemName(List->GetItem(I));
  Result.sort();
  return Result;
}

// A source of two databases: "Boat" (the reference, with groups, types, waypoints and a route) and
// "Coast" (one more waypoint).
class DataSelect : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    FBoat = FindWaypointDatabase(FManager.get(), QStringLiteral("Boat"));
    FCoast = FindWaypointDatabase(FManager.get(), QStringLiteral("Coast"));
    IKvError* E = nullptr;
    TKvPtr<IBmp32> Icon(Bmp32Create(16, 16, 0));
    Icon->Clear(0xFFC00000);
    const TWaypointLabelFont Font;
    // Buoy has an icon and Light has none, so both kinds of type are offered.
    FBuoy = FBoat->AddType(Icon.get(), nullptr, false, 7.5f, 7.5f, Font, Font, Font, E);
    Check(E);
    SetWaypointItemName(FBuoy, QStringLiteral("Buoy"), E);
    FLight = FBoat->AddType(nullptr, nullptr, false, 0, 0, Font, Font, Font, E);
    SetWaypointItemName(FLight, QStringLiteral("Light"), E);
    FHarbours = FBoat->AddGroup(E);
    SetWaypointItemName(FHarbours, QStringLiteral("Harbours"), E);
    // Private cannot be exported, so export and upload modes do not offer it (see
    // OffersItemsByMode).
    IWaypointGroup* Hidden = FBoat->AddGroup(E);
    SetWaypointItemName(Hidden, QStringLiteral("Private"), E);
    Hidden->SetExportable(false, E);
    Check(E);
    // The proximities are chosen for the column test: 12.6 m shows as 13, 1852 m is exactly one
    // nautical mile, and 0 shows as an empty cell.
    FWP[0] = Waypoint(FBoat, "Harbour entrance", FBuoy, 12.6f);
    FWP[1] = Waypoint(FBoat, "WP2", FLight, 0);
    FWP[2] = Waypoint(FBoat, "Secret cove", nullptr, 0);
    FWP[3] = Waypoint(FCoast, "Cape light", FLight, 1852);
    // Secret cove cannot be exported. In export modes it is neither offered nor brought in by the
    // route that passes through it.
    FWP[2]->SetExportable(false, E);
    // Only Harbour entrance is in Harbours, so unchecking that group in the filter hides only this
    // waypoint.
    FHarbours->AddWaypoint(FWP[0], E);
    Check(E);
    // Trip gets three points: two linked to waypoints and one at a bare position, so its points
    // column shows 3.
    FRoute = FBoat->AddRoute(E);
    SetWaypointItemName(FRoute, QStringLiteral("Trip"), E);
    FRoute->InsertPoint(0, {}, 50, FWP[0], E);
    Check(E);
    FRoute->InsertPoint(1, {}, 50, FWP[2], E);
    Check(E);
    FRoute->InsertPoint(2, {0.9, 0.1, 0}, 50, nullptr, E);
    Check(E);
    // Coastal gets no points, so its points column shows 0.
    IWaypointRoute* Other = FCoast->AddRoute(E);
    SetWaypointItemName(Other, QStringLiteral("Coastal"), E);
    Check(E);
  }
  void TearDown() override {
    FManager.reset();
    TKvLibTest::TearDown();
  }
  // Every waypoint sits at 52 N 5 E, so only the names tell them apart. EXPECT rather than ASSERT,
  // so the caller still gets the pointer.
  IWaypoint* Waypoint(IWaypointDatabase* Database, const char* Name, IWaypointType* Type, float Proximity) {
    IKvError* E = nullptr;
    IWaypoint* W = Database->AddWaypoint({52 * Rad, 5 * Rad, 0}, Type, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    SetWaypointItemName(W, QString::fromUtf8(Name), E);
    W->SetProximity(Proximity, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }
  // The frame spans the whole manager, with Boat as the reference database listed under the
  // caption "GPS exchange file". Per the validation messages, modes 0 to 3 are import, export,
  // download and upload.
  std::unique_ptr<TFrameDataSelect> Frame(int Mode, unsigned Pages, int Unit = UnitMetre) {
    auto F = std::make_unique<TFrameDataSelect>(FManager.get(), FBoat, QStringLiteral("GPS exchange file"), Mode, Unit);
    F->SetPages(Pages);
    return F;
  }

  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FBoat = nullptr;
  IWaypointDatabase* FCoast = nullptr;
  IWaypointType* FBuoy = nullptr;
  IWaypointType* FLight = nullptr;
  IWaypointGroup* FHarbours = nullptr;
  IWaypoint* FWP[4] = {};
  IWaypointRoute* FRoute = nullptr;
};

}  // namespace

TEST_F(DataSelect, ShowsThePagesOfTheMaskWithTabsOnlyForMore) {
  const struct {
    unsigned Mask;
    std::vector<bool> Visible;
    bool TabRow;
    // -1 leaves the current tab unchecked, for masks where any visible tab may be current.
    int Current;  // -1: any
  } Cases[] = {{0, {false, false, false, false}, false, -1},
               {8, {false, false, false, true}, false, 3},
               {1, {true, false, false, false}, false, 0},
               {15, {true, true, true, true}, true, -1},
               {6, {false, true, true, false}, true, 1}};
  // One shown frame gets each mask in turn, so later cases also check that tabs hidden by an
  // earlier mask come back. In these cases mask 0 hides the whole page control, and a single page
  // keeps the control but hides the tab row.
  auto F = Frame(0, 0);
  F->resize(811, 471);
  F->show();
  for (const auto& Case : Cases) {
    F->SetPages(Case.Mask);
    EXPECT_EQ(F->PageControl()->isVisible(), Case.Mask != 0) << Case.Mask;
    EXPECT_EQ(F->PageControl()->tabBar()->isVisible(), Case.TabRow) << Case.Mask;
    // Tabs are checked only when some page is shown, because mask 0 hides the control itself.
    for (int I = 0; I < 4 && Case.Mask; ++I) {
      EXPECT_EQ(F->PageControl()->isTabVisible(I), Case.Visible[size_t(I)]) << Case.Mask << " tab " << I;
    }
    if (Case.Current >= 0) {
      EXPECT_EQ(F->PageControl()->currentIndex(), Case.Current) << Case.Mask;
    }
  }
  EXPECT_EQ(F->PageControl()->tabText(2), QStringLiteral("Waypoint types"));
  EXPECT_EQ(F->Page(3).Label->text(), QStringLiteral("Add the routes you want to import to the list on the right"));
}

TEST_F(DataSelect, OffersItemsByMode) {
  const struct {
    int Mode;
    QStringList Groups, Types, Routes, Waypoints;
  } Cases[] = {// Import and download: all but the ungrouped group and the default type.
               {0,
                {"Harbours", "Private"},
                {"Buoy", "Light"},
                {"Trip", "Coastal"},
                {"Harbour entrance", "Secret cove", "WP2", "Cape light"}},
               {2,
                {"Harbours", "Private"},
                {"Buoy", "Light"},
                {"Trip", "Coastal"},
                {"Harbour entrance", "Secret cove", "WP2", "Cape light"}},
               // Export and upload: what may be exported.
               {1, {"Harbours"}, {"Buoy", "Light"}, {"Trip", "Coastal"}, {"Harbour entrance", "WP2", "Cape light"}},
               {3, {"Harbours"}, {"Buoy", "Light"}, {"Trip", "Coastal"}, {"Harbour entrance", "WP2", "Cape light"}}};
  for (const auto& Case : Cases) {
    // Each mode gets a new frame with all four pages (mask 15).
    auto F = Frame(Case.Mode, 15);
    EXPECT_EQ(Items(*F->PickerGroups()->ListViewFiltered()), Case.Groups) << "mode " << Case.Mode;
    EXPECT_EQ(Items(*F->PickerTypes()->ListViewFiltered()), Case.Types) << "mode " << Case.Mode;
    EXPECT_EQ(Items(*F->PickerRoutes()->ListViewFiltered()), Case.Routes) << "mode " << Case.Mode;
    EXPECT_EQ(Items(*F->PickerWaypoints()->ListViewFiltered()), Case.Waypoints) << "mode " << Case.Mode;
  }
  // The reference database is listed first, under its caption.
  auto F = Frame(0, 15);
  // Row 0 is Boat's heading, shown with the caption, and row 1 is Coast's heading. The routes of
  // each database are listed below its heading.
  const QAbstractItemModel& M = *F->PickerRoutes()->ListViewFiltered()->model();
  EXPECT_EQ(M.data(M.index(0, 0)).toString(), QStringLiteral("GPS exchange file"));
  EXPECT_EQ(M.data(M.index(1, 0)).toString(), QStringLiteral("Coast"));
}

TEST_F(DataSelect, ShowsProximityAndPointsColumns) {
  const struct {
    int Unit;
    QString Caption;
    QStringList Texts;  // Harbour entrance, Secret cove, WP2, Cape light
  } Cases[] = {{UnitMetre, "Proximity [m]", {"13", "", "", "1852"}},
               {UnitNauticalMile, "Proximity [nmile]", {"0", "", "", "1"}},
               {UnitFoot, "Proximity [ft]", {"41", "", "", "6076"}}};
  // 12.6 m shows as 13 m, as 0 nmile (12.6 / 1852) or as 41 ft (12.6 / 0.3048 = 41.3). 1852 m
  // shows as 1 nmile or 6076 ft. A proximity of 0 leaves the cell empty.
  for (const auto& Case : Cases) {
    auto F = Frame(0, 1, Case.Unit);
    QTreeView& View = *F->PickerWaypoints()->ListViewFiltered();
    EXPECT_EQ(View.model()->columnCount(), 1);
    // Called twice, to check that showing a column that is already shown does not add a second
    // one.
    F->ShowProximityColumn(true);
    F->ShowProximityColumn(true);
    EXPECT_EQ(View.model()->columnCount(), 2);
    EXPECT_EQ(View.model()->headerData(1, Qt::Horizontal).toString(), Case.Caption);
    EXPECT_EQ(Items(View, 1), Case.Texts) << Case.Caption.toStdString();
    // The first waypoint under the first heading is checked for right alignment in the proximity
    // column.
    EXPECT_EQ(View.model()->data(View.model()->index(0, 1, View.model()->index(0, 0)), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    F->ShowProximityColumn(false);
    EXPECT_EQ(View.model()->columnCount(), 1);
  }
  // The points column on the routes picker in export mode: Trip has 3 points and Coastal 0.
  auto F = Frame(1, 8);
  QTreeView& Routes = *F->PickerRoutes()->ListViewFiltered();
  F->ShowPointsColumn(true);
  EXPECT_EQ(Routes.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Points"));
  EXPECT_EQ(Items(Routes, 1), (QStringList{"3", "0"}));
  F->ShowPointsColumn(false);
  EXPECT_EQ(Routes.model()->columnCount(), 1);
}

// Each case chooses items with all pages shown and then narrows the mask, so it checks which pages
// GetSelection reads. Chosen routes bring their waypoints, limited to exportable ones in export.
// Chosen waypoints bring their types when the types page is shown. Each type is given once.
TEST_F(DataSelect, GetSelectionAddsTypesOfChosenWaypointsAndWaypointsOfChosenRoutes) {
  const struct {
    const char* Name;
    int Mode;
    unsigned Pages;
    QStringList Waypoints, Routes, Types, Groups;  // chosen on the pages
    QStringList OutWaypoints, OutRoutes, OutTypes, OutGroups;
  } Cases[] = {
      {"RouteOnlyImport", 0, 15, {}, {"Trip"}, {}, {}, {"Harbour entrance", "Secret cove"}, {"Trip"}, {}, {}},
      {"RouteOnlyExport", 1, 15, {}, {"Trip"}, {}, {}, {"Harbour entrance"}, {"Trip"}, {}, {}},
      {"WaypointBringsItsType", 0, 5, {"WP2"}, {}, {}, {}, {"WP2"}, {"<untouched>"}, {"Light"}, {"<untouched>"}},
      {"TypesOncePerType",
       0,
       15,
       {"WP2", "Cape light"},
       {},
       {"Light"},
       {"Harbours"},
       {"Cape light", "WP2"},
       {},
       {"Light"},
       {"Harbours"}},
      {"NoTypesPageNoTypes",
       0,
       9,
       {"WP2"},
       {"Trip"},
       {},
       {},
       {"Harbour entrance", "Secret cove", "WP2"},
       {"Trip"},
       {"<untouched>"},
       {"<untouched>"}},
      {"RoutesWithoutWaypointsPage",
       0,
       8,
       {},
       {"Trip"},
       {},
       {},
       {"<untouched>"},
       {"Trip"},
       {"<untouched>"},
       {"<untouched>"}}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto F = Frame(Case.Mode, 15);
    if (!Case.Waypoints.isEmpty()) Choose(*F->PickerWaypoints(), Case.Waypoints);
    if (!Case.Routes.isEmpty()) Choose(*F->PickerRoutes(), Case.Routes);
    if (!Case.Types.isEmpty()) Choose(*F->PickerTypes(), Case.Types);
    if (!Case.Groups.isEmpty()) Choose(*F->PickerGroups(), Case.Groups);
    // The mask is narrowed after the choosing, so choices on pages now left out must be ignored.
    F->SetPages(Case.Pages);
    // Lists of pages left out keep what they held.
    IKvError* E = nullptr;
    // Each list starts with one <untouched> item added after the frame was built. A list that
    // GetSelection fills loses that item; the list of a page left out keeps it.
    IWaypointGroup* Untouched = FCoast->AddGroup(E);
    SetWaypointItemName(Untouched, QStringLiteral("<untouched>"), E);
    IWaypoint* UntouchedW = Waypoint(FCoast, "<untouched>", nullptr, 0);
    IWaypointRoute* UntouchedR = FCoast->AddRoute(E);
    SetWaypointItemName(UntouchedR, QStringLiteral("<untouched>"), E);
    IWaypointType* UntouchedT = FCoast->AddType(nullptr, nullptr, false, 0, 0, {}, {}, {}, E);
    SetWaypointItemName(UntouchedT, QStringLiteral("<untouched>"), E);
    Check(E);
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
    TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
    TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
    Groups->Add(Untouched);
    Waypoints->Add(UntouchedW);
    Routes->Add(UntouchedR);
    Types->Add(UntouchedT);
    F->GetSelection(Groups.get(), Waypoints.get(), Routes.get(), Types.get());
    EXPECT_EQ(Names(Waypoints.get()), Case.OutWaypoints);
    EXPECT_EQ(Names(Routes.get()), Case.OutRoutes);
    EXPECT_EQ(Names(Types.get()), Case.OutTypes);
    EXPECT_EQ(Names(Groups.get()), Case.OutGroups);
    // Removed so that the frames of later cases do not offer them.
    UntouchedW->Delete(E);
    UntouchedR->Delete(E);
    UntouchedT->Delete(E);
    Untouched->Delete(E);
  }
}

// Names of a list in its own order.
template <class TList>
QStringList InOrder(const TList* List) {
  QStringList Result;
  for (int32_t I = 0; I < List->GetCount(); ++I) Result << GetWaypointItemName(List->GetItem(I));
  return Result;
}

// The choice comes in the order in which the source holds the items (database by database, each in
// its own order), however and in whatever order it was picked: the picker keeps it by the objects'
// addresses, which differ from run to run.
TEST_F(DataSelect, GetSelectionGivesTheSourcesOrder) {
  // Added to Coast after Cape light, with names that are in neither alphabetical nor numeric
  // order, so only the source order can give the expected result.
  const QStringList Legs = {"Leg 7", "Leg 12", "Leg 1", "Anchorage", "Leg 3", "Buoy 10", "Buoy 2", "Leg 10"};
  for (const QString& Leg : Legs) Waypoint(FCoast, Leg.toUtf8().constData(), nullptr, 0);
  IKvError* E = nullptr;
  // Added to Coast after Coastal, with names out of alphabetical order.
  for (const char* Name : {"Zulu", "Alpha", "Mike"}) {
    IWaypointRoute* R = FCoast->AddRoute(E);
    SetWaypointItemName(R, QString::fromUtf8(Name), E);
  }
  IWaypointGroup* Anchorages = FCoast->AddGroup(E);
  SetWaypointItemName(Anchorages, QStringLiteral("Anchorages"), E);
  Check(E);
  // Boat's exportable waypoints followed by Coast's in their source order. Secret cove is absent
  // because mode 1 does not offer it.
  const QStringList AllWaypoints = QStringList{"Harbour entrance", "WP2", "Cape light"} + Legs;
  const struct {
    const char* Name;
    QList<QStringList> Picks;  // waypoints picked in these goes
    QStringList Routes;        // picked one by one in this order
    QStringList OutWaypoints;
  } Cases[] = {
      {"AllInOneGo", {AllWaypoints}, {"Mike", "Alpha", "Zulu", "Coastal", "Trip"}, AllWaypoints},
      {"LastFirst", {Legs.mid(4), Legs.mid(0, 4), {"Cape light", "WP2"}}, {"Alpha", "Coastal"}, AllWaypoints.mid(1)},
      // The waypoint that only the route brings takes its own place in the source too.
      {"RouteBringsItsWaypoint", {{"Leg 3", "WP2"}}, {"Trip"}, {"Harbour entrance", "WP2", "Leg 3"}}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto F = Frame(1, 15);
    for (const QStringList& Pick : Case.Picks) Choose(*F->PickerWaypoints(), Pick);
    for (const QString& Route : Case.Routes) Choose(*F->PickerRoutes(), {Route});
    // Groups are picked in reverse source order, but the result must still be Harbours (Boat) and
    // then Anchorages (Coast).
    Choose(*F->PickerGroups(), {"Anchorages"});
    Choose(*F->PickerGroups(), {"Harbours"});
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
    TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
    TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
    // Reads into the same lists twice. The second read must give the same result rather than add
    // to the first one.
    for (int Run = 0; Run < 2; ++Run) {
      F->GetSelection(Groups.get(), Waypoints.get(), Routes.get(), Types.get());
      EXPECT_EQ(InOrder(Waypoints.get()), Case.OutWaypoints) << InOrder(Waypoints.get()).join(',').toStdString();
      QStringList OutRoutes;
      // The expected routes in source order: Boat's Trip, then Coast's Coastal, Zulu, Alpha and
      // Mike, keeping only the ones picked.
      for (const char* Name : {"Trip", "Coastal", "Zulu", "Alpha", "Mike"})
        if (Case.Routes.contains(QString::fromUtf8(Name))) OutRoutes << QString::fromUtf8(Name);
      EXPECT_EQ(InOrder(Routes.get()), OutRoutes);
      EXPECT_EQ(InOrder(Groups.get()), (QStringList{"Harbours", "Anchorages"}));
    }
  }
  // A frame over one database: that database's order.
  TFrameDataSelect F(FCoast, nullptr, QString(), 1, UnitMetre);
  // Mask 9 shows the waypoints and routes pages, so GetSelection below is given null group and
  // type lists.
  F.SetPages(9);
  Choose(*F.PickerWaypoints(), {"Leg 10", "Buoy 2"});
  Choose(*F.PickerWaypoints(), {"Leg 7", "Cape light"});
  Choose(*F.PickerRoutes(), {"Mike"});
  Choose(*F.PickerRoutes(), {"Zulu"});
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
  F.GetSelection(nullptr, Waypoints.get(), Routes.get(), nullptr);
  // Coast's own order: Cape light first, then the legs in the order they were added.
  EXPECT_EQ(InOrder(Waypoints.get()), (QStringList{"Cape light", "Leg 7", "Buoy 2", "Leg 10"}));
  EXPECT_EQ(InOrder(Routes.get()), (QStringList{"Zulu", "Mike"}));
}

TEST_F(DataSelect, ValidateTellsWhatIsMissing) {
  const struct {
    const char* Name;
    int Mode;
    unsigned Pages;
    QStringList Waypoints, Routes;
    QString Message;  // "" when valid
  } Cases[] = {{"NoWaypointExport",
                1,
                1,
                {},
                {},
                "You have selected nothing to export.\r\n\r\nPlease select at least one waypoint to export."},
               {"NoRouteUpload",
                3,
                8,
                {},
                {},
                "You have selected nothing to upload.\r\n\r\nPlease select at least one route to upload."},
               {"NothingImport",
                0,
                15,
                {},
                {},
                "You have selected nothing to import.\r\n\r\nPlease select at least one database item to import."},
               {"NothingDownload",
                2,
                6,
                {},
                {},
                "You have selected nothing to download.\r\n\r\nPlease select at least one database item to download."},
               {"RouteOnly", 0, 15, {}, {"Trip"}, ""},
               {"WaypointOnly", 1, 1, {"WP2"}, {}, ""},
               {"RouteBringsWaypoint", 1, 9, {}, {"Trip"}, ""}};
  // With nothing chosen, validation fails with a message that names the mode's verb and what the
  // pages allow: waypoint for mask 1, route for mask 8, database item for several pages. A route
  // alone passes, even with the waypoints page shown.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto F = Frame(Case.Mode, 15);
    if (!Case.Waypoints.isEmpty()) Choose(*F->PickerWaypoints(), Case.Waypoints);
    if (!Case.Routes.isEmpty()) Choose(*F->PickerRoutes(), Case.Routes);
    F->SetPages(Case.Pages);
    {
      // The answerer lives in its own scope, so it no longer answers during the silent check
      // below.
      TMessageAnswer Answer;
      EXPECT_EQ(F->Validate(true), Case.Message.isEmpty());
      EXPECT_EQ(Answer.Shown, Case.Message.isEmpty() ? 0 : 1);
      EXPECT_EQ(Answer.Text, Case.Message);
      QCoreApplication::processEvents();
    }
    TMessageAnswer Silent;
    // Validate(false) must give the same result without showing any message.
    EXPECT_EQ(F->Validate(false), Case.Message.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Silent.Shown, 0);
  }
}

TEST_F(DataSelect, FilterVisibleIsKeptAndNeverShownInDownloadMode) {
  IAppRegistry* Reg = GetAppReg();
  {
    // The filter's visibility is stored under SettingsKey and read by the next frame. The second
    // frame therefore starts hidden, because the click here saved false.
    auto F = Frame(1, 1);
    F->resize(811, 471);
    F->show();
    EXPECT_TRUE(F->FilterVisible());
    EXPECT_TRUE(F->PanelFilter()->isVisible());
    // A click on the collapse strip hides the filter; a release outside it does nothing.
    TPaintBoxEx* Strip = F->PaintBoxCollapse();
    QTest::mouseClick(Strip, Qt::LeftButton, {}, Strip->rect().center());
    EXPECT_FALSE(F->PanelFilter()->isVisible());
    EXPECT_FALSE(AppRegReadBoolDef(Reg, 1, SettingsKey, QStringLiteral("FilterVisible"), true));
    // A press followed by a release outside the strip (x = -5) must not show the filter again.
    F->PaintBoxCollapseMouseDown(true);
    F->PaintBoxCollapseMouseUp(QPoint(-5, 3));
    EXPECT_FALSE(F->FilterVisible());
  }
  {
    auto F = Frame(0, 1);
    EXPECT_FALSE(F->FilterVisible());
    // Setting the filter visible writes true to the registry at once.
    F->SetFilterVisible(true);
    EXPECT_TRUE(AppRegReadBoolDef(Reg, 1, SettingsKey, QStringLiteral("FilterVisible"), false));
  }
  // Download mode hides both the filter panel and its collapse strip, although the stored setting
  // is now true.
  auto F = Frame(2, 1);
  F->show();
  EXPECT_FALSE(F->PanelFilter()->isVisible());
  EXPECT_FALSE(F->PaintBoxCollapse()->isVisible());
  // The filter still decides the waypoints offered: every group checked.
  EXPECT_EQ(Items(*F->PickerWaypoints()->ListViewFiltered()).size(), 4);
}

TEST_F(DataSelect, FilterChangeRebuildsTheWaypoints) {
  auto F = Frame(0, 1);
  QTreeWidget* Tree = F->Filter()->Tree();
  // Uncheck the "Harbours" row.
  QTreeWidgetItem* Harbours = nullptr;
  // The row is matched by the start of its text, so any text after the group name does not matter.
  for (QTreeWidgetItemIterator It(Tree); *It; ++It)
    if ((*It)->text(0).startsWith(QStringLiteral("Harbours"))) Harbours = *It;
  ASSERT_NE(Harbours, nullptr);
  // Changing the check state must by itself rebuild the offered waypoints; no other call follows.
  Harbours->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(Items(*F->PickerWaypoints()->ListViewFiltered()).contains(QStringLiteral("Harbour entrance")));
  EXPECT_TRUE(Items(*F->PickerWaypoints()->ListViewFiltered()).contains(QStringLiteral("WP2")));
}

TEST_F(DataSelect, DatabaseSourceAndOnlyUngroupedWaypoints) {
  IKvError* E = nullptr;
  IWaypointDatabase* Loose = FindWaypointDatabase(FManager.get(), QStringLiteral("Loose"));
  Waypoint(Loose, "Alone", nullptr, 0);
  Check(E);
  // A frame over one database that has no groups and no routes, so those two pickers stay empty.
  TFrameDataSelect F(Loose, nullptr, QString(), 0, UnitMetre);
  F.SetPages(15);
  EXPECT_EQ(Items(*F.PickerGroups()->ListViewFiltered()), QStringList());
  EXPECT_EQ(Items(*F.PickerWaypoints()->ListViewFiltered()), QStringList{"Alone"});
  EXPECT_EQ(Items(*F.PickerRoutes()->ListViewFiltered()), QStringList());
  Choose(*F.PickerWaypoints(), {"Alone"});
  // Clear empties both the choice and the offered list. Refill offers the items again.
  F.Clear();
  EXPECT_EQ(F.PickerWaypoints()->GetSelectedCount(), 0);
  EXPECT_EQ(Items(*F.PickerWaypoints()->ListViewFiltered()), QStringList());
  F.Refill();
  EXPECT_EQ(Items(*F.PickerWaypoints()->ListViewFiltered()), QStringList{"Alone"});
}

TEST_F(DataSelect, Pictures) {
  // Each maker builds a new frame. The first is export mode with the proximity column and one
  // chosen waypoint; the second is upload mode with only the routes page.
  SaveWindowPictures(QStringLiteral("DataSelect"), 3, [&] {
    auto F = Frame(1, 15);
    F->ShowProximityColumn(true);
    F->resize(811, 471);
    Choose(*F->PickerWaypoints(), {"WP2"});
    return F;
  });
  SaveWindowPictures(QStringLiteral("DataSelectRoutesOnly"), 3, [&] {
    auto F = Frame(3, 8);
    F->ShowPointsColumn(true);
    F->resize(811, 471);
    return F;
  });
}

namespace {

// A stored item of a data file as the frame sees it: a name, a kind and the selection mark.
class TTestBackupItem final : public INavBackupItem {
 public:
  const KvString* GetName() const override { return nullptr; }
  int32_t GetKind() const override { return 0; }
  bool IsSelected() const override { return FSelected; }
  void SetSelected(bool Selected) override { FSelected = Selected; }
  int32_t GetFileCount() const override { return 0; }
  const KvString* GetFileName(int32_t) const override { return nullptr; }
  int64_t GetFileSize(int32_t) const override { return -1; }
  bool ExtractTo(KvStrView, KvString*, IKvError*&) const override { return false; }
  // Only the selection mark matters to these tests. It starts set, so a test can see the frame
  // clear it.
  bool FSelected = true;
};

class DataSelectOther : public TKvLibTest {
 protected:
  // The list owns the item. The returned pointer lets a test compare what GetSelection gives back.
  TDataItem* Add(TDataItemList& List, const QString& Kind, const QString& Name, IKvObject* Object) {
    List.push_back(std::make_unique<TDataItem>(TDataItem{Kind, Name, Object}));
    return List.back().get();
  }
  // Index 7 is never offered. It fills the result lists beforehand, to show which lists
  // GetSelection leaves alone.
  TTestBackupItem FStored[8];
  TDataItemList FCollections, FLogbooks, FRouteProfiles, FWaypointProfiles, FPolars, FTracks;
};

}  // namespace

TEST_F(DataSelectOther, ImportShapes) {
  // An item with a backup object stands for an entry of a data file. An item with a path and no
  // object (Track 10) stands for a file on disk.
  Add(FCollections, "NAVBACKUP_COLLECTION", "Baltic", &FStored[0]);
  Add(FLogbooks, "NAVBACKUP_LOGBOOK", "Summer 2026", &FStored[1]);
  Add(FRouteProfiles, "NAVBACKUP_PROFILE_RTE", "Plotter routes", &FStored[2]);
  Add(FWaypointProfiles, "NAVBACKUP_PROFILE_WPT", "Plotter marks", &FStored[3]);
  Add(FPolars, "NAVBACKUP_POLAR", "Boat polar", &FStored[4]);
  Add(FTracks, "NAVBACKUP_TRACK", "Track 2", &FStored[5]);
  TDataItem* File = Add(FTracks, "/data/GPXTracks/Track 10.trk", "Track 10", nullptr);
  Add(FTracks, "NAVBACKUP_TRACK", "Track 3", &FStored[6]);
  TFrameDataSelectOther F(nullptr, &FCollections, &FLogbooks, &FRouteProfiles, &FWaypointProfiles, &FPolars, &FTracks,
                          0);
  // Tracks by their numbers; profiles under the heading of their kind.
  EXPECT_EQ(Items(*F.Picker(0)->ListViewFiltered()), (QStringList{"Track 2", "Track 3", "Track 10"}));
  // Picker 4 holds both kinds of profile, each under its own heading.
  const QAbstractItemModel& P = *F.Picker(4)->ListViewFiltered()->model();
  EXPECT_EQ(P.data(P.index(0, 0)).toString() + '|' + P.data(P.index(1, 0)).toString(),
            QStringLiteral("Route profiles|Waypoint profiles"));
  EXPECT_EQ(F.PageControl()->currentIndex(), 0);

  Choose(*F.Picker(0), {"Track 2", "Track 10"});
  Choose(*F.Picker(1), {"Summer 2026"});
  Choose(*F.Picker(4), {"Plotter marks"});
  Choose(*F.Picker(3), {"Boat polar"});
  // Per the results below, the mask shows tracks (16), logbooks (2) and profiles (8). Collections
  // and polars are left out, although a polar was chosen.
  F.SetPages(16 | 2 | 8);
  // Every list starts with FStored[7]. Lists of pages that are shown are replaced; the lists of
  // pages left out keep FStored[7].
  std::vector<INavBackupItem*> Lists[6] = {{&FStored[7]}, {&FStored[7]}, {&FStored[7]},
                                           {&FStored[7]}, {&FStored[7]}, {&FStored[7]}};
  // PolarNames starts with one entry and still has one afterwards, because the polar page is left
  // out.
  TDataItemNames PolarNames{{"kept", nullptr}};
  TDataItemNames TrackNames;
  F.GetSelection(&Lists[0], &Lists[1], &Lists[2], &Lists[3], &Lists[4], &Lists[5], &PolarNames, &TrackNames);
  EXPECT_EQ(Lists[0], std::vector<INavBackupItem*>{&FStored[7]});  // collections: page left out
  EXPECT_EQ(Lists[1], std::vector<INavBackupItem*>{});             // route profiles
  EXPECT_EQ(Lists[2], std::vector<INavBackupItem*>{&FStored[3]});  // waypoint profiles
  EXPECT_EQ(Lists[3], std::vector<INavBackupItem*>{&FStored[1]});  // logbooks
  EXPECT_EQ(Lists[4], std::vector<INavBackupItem*>{&FStored[7]});  // polars: page left out
  EXPECT_EQ(Lists[5], std::vector<INavBackupItem*>{&FStored[5]});  // tracks of the data file
  // The chosen file track goes to TrackNames as its path and item. The chosen data-file track goes
  // to Lists[5].
  ASSERT_EQ(TrackNames.size(), 1u);
  EXPECT_EQ(TrackNames[0].first, QStringLiteral("/data/GPXTracks/Track 10.trk"));
  EXPECT_EQ(TrackNames[0].second, File);
  EXPECT_EQ(PolarNames.size(), 1u);
  // Every offered data-file item has its mark cleared, chosen or not.
  for (int I = 0; I < 7; ++I) EXPECT_FALSE(FStored[I].IsSelected()) << I;
  EXPECT_TRUE(F.HasSelection());

  // Polars with neither list given stay unread; with names only, a data-file polar goes by its kind.
  F.SetPages(4);
  // Mask 4 shows only the polars page. With no polar lists given, nothing is filled, and the lists
  // passed stay empty.
  std::vector<INavBackupItem*> None;
  F.GetSelection(&None, &None, &None, &None, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(None.empty());
  TDataItemNames Polars;
  F.GetSelection(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Polars, nullptr);
  ASSERT_EQ(Polars.size(), 1u);
  EXPECT_EQ(Polars[0].first, QStringLiteral("NAVBACKUP_POLAR"));
}

TEST_F(DataSelectOther, ExportShapesAndTabs) {
  TKvPtr<ITxtFormatProfileManager> Profiles(TxtFormatProfileManagerCreateEmpty());
  ITxtFormatProfile* Rte = TxtFormatProfileManagerAddProfile(Profiles.get(), QStringLiteral("Routes"));
  ITxtFormatProfile* Wpt = TxtFormatProfileManagerAddProfile(Profiles.get(), QStringLiteral("Marks"));
  // In export mode the profile items carry real profile objects, and GetExportSelection returns
  // those objects.
  Add(FRouteProfiles, "RTE", "Routes", Rte);
  Add(FWaypointProfiles, "WPT", "Marks", Wpt);
  // Logbooks, tracks and polars are given as files, and export returns their paths.
  Add(FLogbooks, "/home/sailor/Logbooks/Summer.hvlb", "Summer", nullptr);
  Add(FTracks, "/home/sailor/Tracks/A.trk", "A", nullptr);
  Add(FPolars, "/home/sailor/Polars/Boat.spd", "Boat", nullptr);
  TFrameDataSelectOther F(nullptr, &FCollections, &FLogbooks, &FRouteProfiles, &FWaypointProfiles, &FPolars, &FTracks,
                          1);
  F.resize(811, 471);
  F.show();
  F.SetPages(16);
  EXPECT_FALSE(F.PageControl()->tabBar()->isVisible());
  EXPECT_EQ(F.PageControl()->currentIndex(), 0);
  // Showing only the profiles page (8) makes tab 4 the current one.
  F.SetPages(8);
  EXPECT_EQ(F.PageControl()->currentIndex(), 4);
  EXPECT_EQ(F.Page(4).Label->text(),
            QStringLiteral("Add the route & waypoint profiles you want to export to the list on the right"));
  // 31 shows all five pages, so the tab row appears. Nothing has been chosen yet.
  F.SetPages(31);
  EXPECT_TRUE(F.PageControl()->tabBar()->isVisible());
  EXPECT_FALSE(F.HasSelection());

  Choose(*F.Picker(4), {"Routes", "Marks"});
  Choose(*F.Picker(1), {"Summer"});
  Choose(*F.Picker(0), {"A"});
  TKvPtr<IZRC2ChartCollectionList> Collections(ZRC2ChartCollectionListCreate());
  TKvPtr<ITxtFormatProfileList> RouteList(TxtFormatProfileListCreate());
  TKvPtr<ITxtFormatProfileList> WaypointList(TxtFormatProfileListCreate());
  // Logbooks and Polars start with "old". The chosen logbook replaces that entry, and the polar
  // list is emptied although no polar was chosen.
  QStringList Logbooks{"old"}, Polars{"old"}, Tracks;
  F.GetExportSelection(Collections.get(), RouteList.get(), WaypointList.get(), &Logbooks, &Polars, &Tracks);
  EXPECT_EQ(Collections->GetCount(), 0);
  ASSERT_EQ(RouteList->GetCount(), 1);
  EXPECT_EQ(RouteList->Get(0), Rte);
  ASSERT_EQ(WaypointList->GetCount(), 1);
  EXPECT_EQ(WaypointList->Get(0), Wpt);
  EXPECT_EQ(Logbooks, QStringList{"/home/sailor/Logbooks/Summer.hvlb"});
  EXPECT_EQ(Polars, QStringList());
  EXPECT_EQ(Tracks, QStringList{"/home/sailor/Tracks/A.trk"});
}

// Tracks and the other files come in the order they were offered (the folder's), however they
// were picked.
TEST_F(DataSelectOther, TheChoiceComesInTheOfferedOrder) {
  const QStringList Files = {"/t/b.trk", "/t/c.trk", "/t/d.trk", "/t/e.trk", "/t/f.trk"};
  // The names order neither alphabetically nor by number the way the files do, so only the offered
  // order gives Files.
  const QStringList Names = {"Track 9", "Morning", "Track 10", "Evening", "Track 2"};
  for (int I = 0; I < Files.size(); ++I) Add(FTracks, Files[I], Names[I], nullptr);
  Add(FLogbooks, "/l/2.hvlb", "Summer", nullptr);
  Add(FLogbooks, "/l/1.hvlb", "Autumn", nullptr);
  TFrameDataSelectOther F(nullptr, &FCollections, &FLogbooks, &FRouteProfiles, &FWaypointProfiles, &FPolars, &FTracks,
                          1);
  // Only the tracks (16) and logbooks (2) pages are shown.
  F.SetPages(16 | 2);
  // Tracks are picked in three goes, in mixed order.
  Choose(*F.Picker(0), {"Track 2", "Evening"});
  Choose(*F.Picker(0), {"Track 9"});
  Choose(*F.Picker(0), {"Track 10", "Morning"});
  Choose(*F.Picker(1), {"Autumn"});
  Choose(*F.Picker(1), {"Summer"});
  TKvPtr<IZRC2ChartCollectionList> Collections(ZRC2ChartCollectionListCreate());
  TKvPtr<ITxtFormatProfileList> RouteList(TxtFormatProfileListCreate());
  TKvPtr<ITxtFormatProfileList> WaypointList(TxtFormatProfileListCreate());
  QStringList Logbooks, Polars, Tracks;
  F.GetExportSelection(Collections.get(), RouteList.get(), WaypointList.get(), &Logbooks, &Polars, &Tracks);
  EXPECT_EQ(Tracks, Files);
  // The logbooks come in the offered order, Summer before Autumn, not in picking order or by name.
  EXPECT_EQ(Logbooks, (QStringList{"/l/2.hvlb", "/l/1.hvlb"}));
  TDataItemNames TrackNames;
  // GetSelection gives the file tracks in the same offered order.
  F.GetSelection(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &TrackNames);
  QStringList Named;
  for (const auto& [Name, Item] : TrackNames) Named << Name;
  EXPECT_EQ(Named, Files);
}

TEST_F(DataSelectOther, Pictures) {
  // These profiles have no objects. The picture is taken with all pages shown and tab 4 current.
  Add(FTracks, "/t/Track 1.trk", "Track 1", nullptr);
  Add(FTracks, "/t/Track 2.trk", "Track 2", nullptr);
  Add(FRouteProfiles, "RTE", "Plotter routes", nullptr);
  Add(FWaypointProfiles, "WPT", "Plotter marks", nullptr);
  SaveWindowPictures(QStringLiteral("DataSelectOther"), 3, [&] {
    auto F = std::make_unique<TFrameDataSelectOther>(nullptr, &FCollections, &FLogbooks, &FRouteProfiles,
                                                     &FWaypointProfiles, &FPolars, &FTracks, 1);
    F->SetPages(31);
    F->PageControl()->setCurrentIndex(4);
    F->resize(811, 471);
    return F;
  });
}
