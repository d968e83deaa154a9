/*
 * Drives the waypoint pickers through their widgets: the two-list item picker, the group filter
 * tree, the prompt for hidden groups and the dialog that edits a selection's groups. A fixture
 * loads the user waypoints and makes named groups in the user database, and each test builds a
 * widget on them. The tests then press buttons, click rows, sort and write registry values, and
 * read the outcome back. Small helpers flatten a view into strings, with headings bracketed,
 * children indented by one space and check boxes as "[ ]", "[~]" or "[x]", so a whole list
 * compares in one assertion. The Pictures tests hand SaveWindowPictures a factory that builds the
 * window and returns its ownership.
 */
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvDrawing.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataFilter.h>
#include <userdata/FraDataSelectItems.h>
#include <userdata/FrmMsgGroupVisible.h>
#include <userdata/FrmWaypointEditGroups.h>
#include <userdata/WaypointGroupRows.h>

#include <core/AppReg.h>
#include <core/KvImage.h>
#include <core/KvUtils.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

// Fixture for every test here: the manager and the user database are loaded before each test and
// let go after it.
class DataPickers : public TKvLibTest {
 protected:
  // ASSERT_NO_FATAL_FAILURE ends SetUp at a failed load, so googletest skips the test body instead
  // of running it with FUser still null.
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FManager, FUser));
  }
  void TearDown() override {
    // The manager goes before the base fixture tears down, so it is released while what the base
    // set up is still in place.
    FManager.reset();
    TKvLibTest::TearDown();
  }
  // Adds a group to the user database and names it. Failures are recorded without stopping the
  // test, and the group is returned as AddGroup gave it.
  IWaypointGroup* Group(const QString& Name) {
    IKvError* Error = nullptr;
    IWaypointGroup* G = FUser->AddGroup(Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    SetWaypointItemName(G, Name, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return G;
  }
  // Owns the waypoint manager; reset in TearDown before the base teardown.
  TKvPtr<IWaypointManager> FManager;
  // Set by LoadUserWaypoints in SetUp; the database that Group adds to.
  IWaypointDatabase* FUser = nullptr;
};

// Shown texts of a view: headings as "[caption]", items below them indented by a space.
QStringList Shown(const QTreeView& View) {
  QStringList Result;
  const QAbstractItemModel& M = *View.model();
  // Reads two levels, top rows and their children; a heading is a top row whose GroupRowRole is
  // true. Example: heading North over Alpha plus a loose Bravo gives "[North]", " Alpha", "Bravo".
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    const bool Heading = M.data(Top, TGroupedTreeModel::GroupRowRole).toBool();
    Result << (Heading ? QStringLiteral("[%1]").arg(M.data(Top).toString()) : M.data(Top).toString());
    for (int C = 0; C < M.rowCount(Top); ++C) Result << QLatin1Char(' ') + M.data(M.index(C, 0, Top)).toString();
  }
  return Result;
}

// Forwards to HighlightRows; the names passed are the rows' shown texts.
void Highlight(QTreeView& View, const QStringList& Names) { HighlightRows(View, Names); }

}  // namespace

TEST_F(DataPickers, PickerSortsByEachMode) {
  // The names are chosen so the orders differ. Natural order compares numbers by value and ignores
  // case, giving WP2, wp3, WP10. Plain character order puts WP10 first, since '1' comes before
  // '2', and wp3 last, since upper case comes before lower.
  IWaypointGroup* Objects[3] = {Group(QStringLiteral("WP2")), Group(QStringLiteral("WP10")), Group(QStringLiteral("wp3"))};
  const struct {
    int Mode;
    QStringList Order;
  } Cases[] = {{1, {"WP2", "wp3", "WP10"}}, {2, {"WP2", "wp3", "WP10"}}, {0, {"WP10", "WP2", "wp3"}}};
  // Each mode gets its own frame, filled between BeginUpdate and EndUpdate; list 0 items show in
  // ListViewFiltered, whose order is read back.
  for (const auto& Case : Cases) {
    TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), Case.Mode);
    Frame.BeginUpdate();
    for (IWaypointGroup* G : Objects) Frame.AddItem(0, GetWaypointItemName(G), {}, {}, G, false);
    Frame.EndUpdate();
    EXPECT_EQ(Shown(*Frame.ListViewFiltered()), Case.Order) << "mode " << Case.Mode;
  }
}

TEST_F(DataPickers, PickerSortsAFurtherColumnByItsTextThenByTheNames) {
  IWaypointGroup* Objects[3] = {Group(QStringLiteral("WP10")), Group(QStringLiteral("WP2")), Group(QStringLiteral("wp3"))};
  // Trace: WP10 and wp3 both read "Leg 2" and WP2 reads "Leg 10". Every mode is expected to put
  // "Leg 2" first, so the column text compares numbers by value. The tie between WP10 and wp3
  // follows the mode: wp3 first in modes 1 and 2, WP10 first in mode 0. Descending reverses the
  // whole order, tie included.
  const QString Texts[3] = {QStringLiteral("Leg 2"), QStringLiteral("Leg 10"), QStringLiteral("Leg 2")};
  const struct {
    int Mode;
    Qt::SortOrder Order;
    QStringList Shown;
  } Cases[] = {{1, Qt::AscendingOrder, {"wp3", "WP10", "WP2"}},
               {1, Qt::DescendingOrder, {"WP2", "WP10", "wp3"}},
               {2, Qt::AscendingOrder, {"wp3", "WP10", "WP2"}},
               {0, Qt::AscendingOrder, {"WP10", "wp3", "WP2"}}};
  for (const auto& Case : Cases) {
    TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), Case.Mode);
    // The column exists before the items are added, so AddItem's third argument fills it.
    Frame.AddColumn(QStringLiteral("Leg"), 60);
    Frame.BeginUpdate();
    for (int I = 0; I < 3; ++I) Frame.AddItem(0, GetWaypointItemName(Objects[I]), Texts[I], {}, Objects[I], false);
    Frame.EndUpdate();
    // The view itself is sorted by the further column; without this the frame orders by name, as
    // the previous test shows.
    Frame.ListViewFiltered()->sortByColumn(1, Case.Order);
    EXPECT_EQ(Shown(*Frame.ListViewFiltered()), Case.Shown) << "mode " << Case.Mode << " order " << Case.Order;
  }
}

TEST_F(DataPickers, PickerColumnsPicturesAndSelectAll) {
  IWaypointGroup* A = Group(QStringLiteral("Alpha"));
  IWaypointGroup* B = Group(QStringLiteral("Bravo"));
  // A 32 by 32 bitmap filled with one colour serves as Bravo's picture.
  TKvPtr<IBmp32> Icon(Bmp32Create(32, 32, 0));
  Icon->Clear(0xFF3366CC);
  TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), 1);
  // The tester watches the model for the rest of the test and aborts at the first inconsistent
  // index or signal, which covers the column changes below.
  QAbstractItemModelTester Tester(Frame.ListViewFiltered()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Frame.BeginUpdate();
  Frame.AddItem(0, QStringLiteral("Alpha"), QStringLiteral("12"), QStringLiteral("North"), A, false);
  Frame.AddItem(0, QStringLiteral("Bravo"), QStringLiteral("7"), QString(), B, false, Icon.get());
  Frame.EndUpdate();
  // M is taken once and used after the column changes, so those changes are expected to keep the
  // same model object.
  QAbstractItemModel& M = *Frame.ListViewFiltered()->model();
  // "COUNT" differs from "Count" only in case and is expected to add nothing and leave the width
  // at 70; removing an unknown title changes nothing.
  Frame.AddColumn(QStringLiteral("Count"), 70);
  Frame.AddColumn(QStringLiteral("COUNT"), 90);
  Frame.RemoveColumn(QStringLiteral("Unknown"));
  // Both lists carry the column, with the same title and width.
  for (QTreeView* View : {static_cast<QTreeView*>(Frame.ListViewFiltered()), static_cast<QTreeView*>(Frame.ListViewSelected())}) {
    ASSERT_EQ(View->model()->columnCount(), 2);
    EXPECT_EQ(View->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Count"));
    EXPECT_EQ(View->header()->sectionSize(1), 70);
  }
  // The further column's heading is right-aligned.
  EXPECT_EQ(M.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  // Headings stay open through the change of columns; further columns show Text2.
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"[North]", " Alpha", "Bravo"}));
  // Alpha's further cell holds its second text, "12".
  EXPECT_EQ(M.index(0, 1, M.index(0, 0)).data().toString(), QStringLiteral("12"));
  EXPECT_TRUE(Frame.ListViewFiltered()->isExpanded(M.index(0, 0)));

  // A row with a picture is 33 pixels high and the top level makes room for it.
  const QModelIndex BravoRow = M.index(1, 0);
  // Height of Bravo's row, the one with a picture, as its delegate reports it.
  EXPECT_EQ(Frame.ListViewFiltered()->itemDelegateForIndex(BravoRow)->sizeHint(QStyleOptionViewItem(), BravoRow).height(), 33);
  EXPECT_EQ(Frame.ListViewFiltered()->indentation(), 36);

  // "Select all" on the context menu highlights the items, never the headings.
  auto* Popup = Frame.ListViewFiltered()->findChild<TListViewPopup*>();
  ASSERT_NE(Popup, nullptr);
  // MenuPopup prepares the context menu before the Select all action is checked and triggered.
  Popup->MenuPopup();
  ASSERT_TRUE(Popup->ActionSelectAll()->isVisible());
  Popup->ActionSelectAll()->trigger();
  // Two rows, Alpha and Bravo, out of the three shown; the North heading is left out.
  EXPECT_EQ(Frame.ListViewFiltered()->selectionModel()->selectedRows().size(), 2);
  EXPECT_TRUE(Frame.ButtonAdd()->isEnabled());
  // Moving both keeps Alpha under its North heading on the right, with the same indentation.
  Frame.ButtonAdd()->click();
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[North]", " Alpha", "Bravo"}));
  EXPECT_EQ(Frame.ListViewSelected()->indentation(), 36);
  Popup = Frame.ListViewSelected()->findChild<TListViewPopup*>();
  ASSERT_NE(Popup, nullptr);
  // Select none on the right list clears its selection, and the Remove button follows it.
  Popup->ActionSelectNone()->trigger();
  EXPECT_FALSE(Frame.ButtonRemove()->isEnabled());

  // Removal matches the title regardless of case, so "count" removes "Count" and one column
  // remains.
  Frame.RemoveColumn(QStringLiteral("count"));
  EXPECT_EQ(M.columnCount(), 1);
}

TEST_F(DataPickers, PickerMovesItemsWithTheirHeadingsAndHidesByIdentity) {
  IWaypointGroup* A = Group(QStringLiteral("Alpha"));
  IWaypointGroup* B = Group(QStringLiteral("Bravo"));
  IWaypointGroup* C = Group(QStringLiteral("Charlie"));
  TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), 1);
  Frame.BeginUpdate();
  Frame.AddItem(0, QStringLiteral("Alpha"), {}, QStringLiteral("North"), A, false);
  // The sixth argument is true only for Bravo, and its heading South is expected above North.
  Frame.AddItem(0, QStringLiteral("Bravo"), {}, QStringLiteral("South"), B, true);
  Frame.AddItem(0, QStringLiteral("Charlie"), {}, QStringLiteral("North"), C, false);
  // A nameless item with no object and no heading.
  Frame.AddItem(0, QString(), {}, QString(), nullptr, false);
  // Charlie also goes to list 1 with the same object, so the left list is expected to hide its
  // list 0 copy.
  Frame.AddItem(1, QStringLiteral("Charlie"), {}, QStringLiteral("North"), C, false);
  // An item for list 2 is expected to show in neither list.
  Frame.AddItem(2, QStringLiteral("Nowhere"), {}, QString(), A, false);
  Frame.EndUpdate();
  // The preferred heading first; the picked object only on the right; a nameless item says so.
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"[South]", " Bravo", "[North]", " Alpha", "<no name>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[North]", " Charlie"}));
  // Nothing is highlighted yet, so Add starts disabled.
  EXPECT_FALSE(Frame.ButtonAdd()->isEnabled());

  // A heading alone is never highlighted, and moves nothing.
  Highlight(*Frame.ListViewFiltered(), {"South"});
  EXPECT_FALSE(Frame.ButtonAdd()->isEnabled());
  EXPECT_TRUE(Frame.ListViewFiltered()->selectionModel()->selectedRows().isEmpty());

  // After this move the left list keeps only the nameless item, and both headings vanish there
  // with their last rows. On the right, Alpha joins Charlie under North.
  Highlight(*Frame.ListViewFiltered(), {"Bravo", "Alpha"});
  ASSERT_TRUE(Frame.ButtonAdd()->isEnabled());
  Frame.ButtonAdd()->click();
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"<no name>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[South]", " Bravo", "[North]", " Alpha", " Charlie"}));
  // GetSelected answers for 0 to count minus 1, and -1 and 3 give nullptr. These checks fix no
  // order of the objects, so they are compared as a set.
  ASSERT_EQ(Frame.GetSelectedCount(), 3);
  EXPECT_EQ(Frame.GetSelected(-1), nullptr);
  EXPECT_EQ(Frame.GetSelected(3), nullptr);
  QList<IWaypointItem*> Picked;
  for (int I = 0; I < 3; ++I) Picked << Frame.GetSelected(I);
  EXPECT_TRUE(Picked.contains(A) && Picked.contains(B) && Picked.contains(C));

  // Back again: the left rows return highlighted, the right heading left empty goes.
  Highlight(*Frame.ListViewSelected(), {"Bravo", "Charlie"});
  // Trace: Bravo was South's only row on the right, so South goes there while North keeps Alpha;
  // on the left both headings return.
  Frame.ButtonRemove()->click();
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"[South]", " Bravo", "[North]", " Charlie", "<no name>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[North]", " Alpha"}));
  // The two rows that came back are highlighted on the left.
  EXPECT_EQ(Frame.ListViewFiltered()->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(Frame.GetSelectedCount(), 1);
  EXPECT_EQ(Frame.GetSelected(0), A);

  // Reversed order keeps the preferred heading on top.
  Frame.ListViewFiltered()->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()).first(), QStringLiteral("[South]"));

  // Clearing the right list drops all its rows and brings the count to zero.
  Frame.ClearSelectedView();
  EXPECT_EQ(Frame.GetSelectedCount(), 0);
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), QStringList());
}

// Hundreds of rows at once (select all, then add) take the lists' other path: the same outcome.
TEST_F(DataPickers, PickerMovesHundredsOfRowsAtOnce) {
  TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), 1);
  Frame.BeginUpdate();
  QList<IWaypointItem*> All;
  for (int I = 0; I < 150; ++I) {
    All << Group(QStringLiteral("G%1").arg(I));
    // Odd numbers go under the "Odd" heading and even ones stay at top level; every item goes to
    // the left list.
    Frame.AddItem(0, QStringLiteral("G%1").arg(I), {}, I % 2 ? QStringLiteral("Odd") : QString(), All.back(), false);
  }
  Frame.AddItem(0, QStringLiteral("Kept"), {}, QString(), Group(QStringLiteral("Kept")), false);
  Frame.EndUpdate();
  // Headings come before loose items and "Kept" sorts after every "G" name, so the last top row is
  // Kept. Selecting all and then deselecting it leaves the 150 G items.
  Frame.ListViewFiltered()->selectAll();
  Frame.ListViewFiltered()->selectionModel()->select(
      Frame.ListViewFiltered()->model()->index(Frame.ListViewFiltered()->model()->rowCount() - 1, 0),
      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  Frame.ButtonAdd()->click();
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), QStringList{"Kept"});
  ASSERT_EQ(Frame.GetSelectedCount(), 150);
  QList<IWaypointItem*> Picked;
  for (int I = 0; I < 150; ++I) Picked << Frame.GetSelected(I);
  for (IWaypointItem* Item : All) EXPECT_TRUE(Picked.contains(Item));
  // The moved rows are highlighted on the right, the heading shown and open.
  const QStringList Right = Shown(*Frame.ListViewSelected());
  // 151 rows: the Odd heading, its 75 odd items and the 75 even items at top level.
  EXPECT_EQ(Right.size(), 151);
  EXPECT_TRUE(Right.contains(QStringLiteral("[Odd]")));
  EXPECT_EQ(Frame.ListViewSelected()->selectionModel()->selectedRows().size(), 150);
  EXPECT_TRUE(Frame.ButtonRemove()->isEnabled());
  Frame.ButtonRemove()->click();
  EXPECT_EQ(Frame.GetSelectedCount(), 0);
  // Back on the left: Kept, the Odd heading and all 150 items, 152 rows.
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()).size(), 152);
}

TEST_F(DataPickers, PickerPictures) {
  IWaypointGroup* A = Group(QStringLiteral("Harbour entrance"));
  IWaypointGroup* B = Group(QStringLiteral("WP10"));
  IWaypointGroup* C = Group(QStringLiteral("Anchorage"));
  IWaypointGroup* D = Group(QStringLiteral("Port buoy"));
  // An empty bitmap that LoadImageToBmp32 fills from the program folder's icon file; Bits is an
  // output that is not looked at.
  TKvPtr<IBmp32> PortIcon(Bmp32Create(0, 0, 0));
  int32_t Bits = 0;
  LoadImageToBmp32(KvProgramFolder() + QStringLiteral("Icons/Port buoy.png"), *PortIcon, Bits);
  // The factory builds a fresh frame and returns its ownership. It holds two preferred items under
  // User database, a nameless item under Coast, Anchorage on the right and a loose item with a
  // picture, with WP10 highlighted.
  SaveWindowPictures(QStringLiteral("DataSelectItems"), 4, [&] {
    auto Frame = std::make_unique<TFrameDataSelectItems>(QStringLiteral("Waypoints"), QStringLiteral("Selected"), 1);
    Frame->BeginUpdate();
    Frame->AddItem(0, QStringLiteral("Harbour entrance"), {}, QStringLiteral("User database"), A, true);
    Frame->AddItem(0, QStringLiteral("WP10"), {}, QStringLiteral("User database"), B, true);
    Frame->AddItem(0, QString(), {}, QStringLiteral("Coast"), nullptr, false);
    Frame->AddItem(1, QStringLiteral("Anchorage"), {}, QStringLiteral("User database"), C, true);
    Frame->AddItem(0, QStringLiteral("Port buoy"), QStringLiteral("3"), QString(), D, false, PortIcon.get());
    Frame->EndUpdate();
    Frame->AddColumn(QStringLiteral("Count"), 80);
    Frame->resize(620, 300);
    Highlight(*Frame->ListViewFiltered(), {"WP10"});
    return Frame;
  });
}

namespace {

// Row texts of the filter tree, children indented, with their check states.
QStringList FilterRows(const QTreeWidget& Tree) {
  QStringList Result;
  const auto Row = [](const QTreeWidgetItem* I, const QString& Indent) {
    // Indexed by Qt::CheckState: Unchecked is 0, PartiallyChecked 1, Checked 2.
    static const char* States[] = {"[ ]", "[~]", "[x]"};
    // Only user-checkable rows get a box; the note of a database with no groups shows text only.
    // Example: a checked child "Buoys (0)" reads " [x] Buoys (0)", and a disabled unchecked one
    // reads " [ ] Harbours (off)".
    const bool Box = I->flags() & Qt::ItemIsUserCheckable;
    return Indent + (Box ? QString::fromLatin1(States[I->checkState(0)]) + QLatin1Char(' ') : QString()) + I->text(0) +
           (I->isDisabled() ? QStringLiteral(" (off)") : QString());
  };
  // Two levels: databases and the Ungrouped row at the top, groups below them.
  for (int T = 0; T < Tree.topLevelItemCount(); ++T) {
    const QTreeWidgetItem* Top = Tree.topLevelItem(T);
    Result << Row(Top, {});
    for (int C = 0; C < Top->childCount(); ++C) Result << Row(Top->child(C), QStringLiteral(" "));
  }
  return Result;
}

QTreeWidgetItem* FilterRow(QTreeWidget& Tree, const QString& Text) {
  // MatchStartsWith lets "Buoys" find "Buoys (0)", whose text ends in a count. The match must be
  // unique; with none found, value(0) returns nullptr after the failure is recorded.
  const auto Found = Tree.findItems(Text, Qt::MatchStartsWith | Qt::MatchRecursive);
  EXPECT_EQ(Found.size(), 1) << Text.toStdString();
  return Found.value(0);
}

// Key under which a filter given a key keeps its checked set: one value per checked group, named
// by the group's GUID.
const QString FilterKey = QStringLiteral("Desktop\\Test\\Filter");

}  // namespace

TEST_F(DataPickers, FilterDerivesDatabaseStateFromItsGroups) {
  // Three groups in the user database and a second database, Charted, that has none, so Charted's
  // only child is the note without a box.
  Group(QStringLiteral("Buoys")), Group(QStringLiteral("Marinas")), Group(QStringLiteral("Wrecks"));
  IWaypointDatabase* Other = CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1, QString(), true);
  int Changes = 0;
  Filter.OnChange = [&] { ++Changes; };
  QTreeWidget& Tree = *Filter.Tree();
  // AllOn lists Ungrouped last; move(6, 0) brings it to the front, where the tree shows it.
  const QStringList AllOn = {"[x] User database", " [x] Buoys (0)", " [x] Marinas (0)", " [x] Wrecks (0)",
                             "Charted",           " No waypoint groups available", "[x] Ungrouped (0)"};
  // "Ungrouped" is outside the databases; it stands before them.
  QStringList Expected = AllOn;
  Expected.move(6, 0);
  EXPECT_EQ(FilterRows(Tree).join('|').toStdString(), Expected.join('|').toStdString());
  // Four checked: the three groups plus the default group shown as Ungrouped.
  EXPECT_EQ(Filter.Checked()->GetCount(), 4);

  FilterRow(Tree, QStringLiteral("Marinas"))->setCheckState(0, Qt::Unchecked);
  // One of three unchecked leaves the database box mixed; all three unchecked clears it, leaving
  // only Ungrouped checked.
  EXPECT_EQ(FilterRow(Tree, QStringLiteral("User database"))->checkState(0), Qt::PartiallyChecked);
  FilterRow(Tree, QStringLiteral("Buoys"))->setCheckState(0, Qt::Unchecked);
  FilterRow(Tree, QStringLiteral("Wrecks"))->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(FilterRow(Tree, QStringLiteral("User database"))->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Filter.Checked()->GetCount(), 1);
  // Checking the database box checks each of its groups again and brings the rows back to the
  // starting state.
  FilterRow(Tree, QStringLiteral("User database"))->setCheckState(0, Qt::Checked);
  EXPECT_EQ(Filter.Checked()->GetCount(), 4);
  EXPECT_EQ(FilterRows(Tree).join('|').toStdString(), Expected.join('|').toStdString());
  // Four notifications for four user actions: three unchecks and one database check. That check
  // changed three groups, so OnChange is expected once per action, not once per group.
  EXPECT_EQ(Changes, 4);

  // Reversed: "Ungrouped" and the user database stay first.
  Tree.sortByColumn(0, Qt::DescendingOrder);
  // Within the user database the groups reverse, so Wrecks comes first.
  EXPECT_EQ(FilterRows(Tree).mid(0, 3).join('|').toStdString(), "[x] Ungrouped (0)|[x] User database| [x] Wrecks (0)");
  Tree.sortByColumn(0, Qt::AscendingOrder);

  // The group being edited: unchecked, disabled, shown by the name typed.
  IKvError* Error = nullptr;
  Filter.SetEditGroup(FUser->GetGroup(1));
  Filter.SetEditGroupName(QStringLiteral("Harbours"));
  EXPECT_TRUE(FilterRows(Tree).contains(QStringLiteral(" [ ] Harbours (off)"))) << FilterRows(Tree).join('|').toStdString();
  // Only the groups that can be chosen count towards the database's box.
  EXPECT_EQ(FilterRow(Tree, QStringLiteral("User database"))->checkState(0), Qt::PartiallyChecked);
  // Three checked: the group being edited is left out of the checked set.
  EXPECT_EQ(Filter.Checked()->GetCount(), 3);
  // With an empty text the database row falls back to the database's own name, still mixed.
  Filter.SetText(QString());
  EXPECT_EQ(FilterRows(Tree)[1].toStdString(), (QStringLiteral("[~] ") + GetWaypointDatabaseName(FUser)).toStdString());
  (void)Error;
  (void)Other;
}

TEST_F(DataPickers, FilterKeepsTheCheckedSetAndPassesOverDamagedValues) {
  IWaypointGroup* Buoys = Group(QStringLiteral("Buoys"));
  IWaypointGroup* Wrecks = Group(QStringLiteral("Wrecks"));
  IAppRegistry* Reg = GetAppReg();
  {  // First use: every group checked, and all of them kept.
    // Mode 2 with FilterKey and nothing stored yet: Buoys, Wrecks and Ungrouped all start checked.
    TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QString(), 2, FilterKey, true);
    EXPECT_EQ(Filter.Checked()->GetCount(), 3);
    FilterRow(*Filter.Tree(), QStringLiteral("Buoys"))->setCheckState(0, Qt::Unchecked);
  }
  // After the filter is gone, the key holds a value for each checked group, Wrecks and the default
  // group, but not the unchecked Buoys. Both sides are sorted because the order of value names is
  // not fixed.
  QStringList Names;
  IKvError* Error = nullptr;
  AppRegGetValueNames(Reg, 1, FilterKey, Names, Error);
  Names.sort();
  QStringList Expected = {GUIDToStr(Wrecks->GetGUID()), GUIDToStr(FManager->GetDefaultGroup()->GetGUID())};
  Expected.sort();
  EXPECT_EQ(Names, Expected);

  // A value that is no GUID is passed over; the rest comes back.
  AppRegWriteInteger(Reg, 1, FilterKey, QStringLiteral("not a guid"), 0, Error);
  ASSERT_EQ(Error, nullptr);
  {
    // The stored set comes back: two checked, with Wrecks in and Buoys out.
    TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QString(), 2, FilterKey, true);
    EXPECT_EQ(Filter.Checked()->GetCount(), 2);
    EXPECT_FALSE(Filter.Checked()->Find(Buoys));
    EXPECT_TRUE(Filter.Checked()->Find(Wrecks));
  }
  // Loading from the key also removes the damaged value from it.
  EXPECT_FALSE(AppRegValueExists(Reg, 1, FilterKey, QStringLiteral("not a guid")));

  // Without a key nothing is cleared nor written.
  AppRegWriteInteger(Reg, 1, QStringLiteral("Other"), QStringLiteral("Kept"), 7, Error);
  { TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QString(), 2, QString(), true); }
  // A filter made without a key leaves other keys alone, so the unrelated value keeps its 7.
  EXPECT_EQ(AppRegReadIntegerDef(Reg, 1, QStringLiteral("Other"), QStringLiteral("Kept"), 0), 7);

  // The waypoints of the checked groups, each once.
  IKvError* E = nullptr;
  // W belongs to both Wrecks and Buoys; with every group checked in mode 1, it is listed once and
  // not twice.
  IWaypoint* W = FUser->AddWaypoint({0.9, 0.08, 0}, nullptr, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  Wrecks->AddWaypoint(W, E);
  Buoys->AddWaypoint(W, E);
  TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QString(), 1, QString(), true);
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  Filter.GetCheckedGroups(Waypoints.get());
  EXPECT_EQ(Waypoints->GetCount(), 1);
}

// Checking every group (mode 1) holds for groups the source gets after the filter was made (an
// import's file is read later), over every way the tree is filled again; a group the user unchecked
// stays so. The remembered set (mode 2) is the user's: a new group is not added to it.
TEST_F(DataPickers, FilterChecksTheGroupsTheSourceGetsLater) {
  IWaypointGroup* Buoys = Group(QStringLiteral("Buoys"));
  TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1, QString(), true);
  // Kept stores its set under FilterKey and is built before Charted exists.
  TFrameDataFilter Kept(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 2, FilterKey, true);
  // The user unchecks Buoys in Filter, and that choice must survive both refills.
  FilterRow(*Filter.Tree(), QStringLiteral("Buoys"))->setCheckState(0, Qt::Unchecked);
  // Charted, whose group Wrecks holds one waypoint, appears after both filters were built.
  IWaypointDatabase* Later = CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  IKvError* E = nullptr;
  IWaypointGroup* Wrecks = Later->AddGroup(E);
  SetWaypointItemName(Wrecks, QStringLiteral("Wrecks"), E);
  IWaypoint* W = Later->AddWaypoint({0.9, 0.08, 0}, nullptr, E);
  Wrecks->AddWaypoint(W, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Both refills run on the same filter in turn, each named for the failure message. Expected:
  // Ungrouped and Charted with Wrecks checked, the user database unchecked because its only group
  // is, and one waypoint, W, from the checked groups.
  for (const auto& [Name, Fill] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"Refill", [&] { Filter.Refill(); }}, {"SetGroupList", [&] { Filter.SetGroupList(FUser); }}}) {
    Fill();
    EXPECT_EQ(FilterRows(*Filter.Tree()).join('|').toStdString(),
              "[x] Ungrouped (0)|[ ] User database| [ ] Buoys (0)|[x] Charted| [x] Wrecks (1)")
        << Name;
    EXPECT_FALSE(Filter.Checked()->Find(Buoys)) << Name;
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
    Filter.GetCheckedGroups(Waypoints.get());
    EXPECT_EQ(Waypoints->GetCount(), 1) << Name;
  }
  // Kept's remembered set stays without the group that came later.
  Kept.Refill();
  EXPECT_FALSE(Kept.Checked()->Find(Wrecks));
}

TEST_F(DataPickers, FilterRowToggledByAClickOnItsTextOrItsBoxOnce) {
  IWaypointGroup* Buoys = Group(QStringLiteral("Buoys"));
  TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1, QString(), true);
  // Shown and sized so the row has real geometry for the clicks.
  Filter.resize(300, 240);
  Filter.show();
  QTreeWidget& Tree = *Filter.Tree();
  QTreeWidgetItem* Row = FilterRow(Tree, QStringLiteral("Buoys"));
  ASSERT_EQ(Row->checkState(0), Qt::Checked);
  const QRect R = Tree.visualItemRect(Row);
  // A click 20 pixels in from the row's right end lands on the text, away from the box, and is
  // expected to toggle the row once.
  QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, QPoint(R.right() - 20, R.center().y()));
  EXPECT_EQ(Row->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(Filter.Checked()->Find(Buoys));
  // On the box itself the view toggles it, and the text rule must not toggle it back.
  QStyleOptionViewItem Option;
  Option.initFrom(Tree.viewport());
  Option.rect = R;
  Option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect Box = Tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, &Tree);
  // A click on the box toggles once: back to checked, and in the checked set again.
  QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, Box.center());
  EXPECT_EQ(Row->checkState(0), Qt::Checked);
  EXPECT_TRUE(Filter.Checked()->Find(Buoys));
}

TEST_F(DataPickers, FilterPictures) {
  // Charted without groups shows the no-groups note, and Marinas unchecked gives the database a
  // mixed box in the picture.
  Group(QStringLiteral("Buoys")), Group(QStringLiteral("Marinas")), Group(QStringLiteral("Wrecks"));
  CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  SaveWindowPictures(QStringLiteral("DataFilter"), 4, [&] {
    auto Filter = std::make_unique<TFrameDataFilter>(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1,
                                                     QString(), true);
    FilterRow(*Filter->Tree(), QStringLiteral("Marinas"))->setCheckState(0, Qt::Unchecked);
    Filter->resize(300, 240);
    return Filter;
  });
}

namespace {

// Clicks the middle of the text of Row.
void ClickRow(QTreeWidget& Tree, QTreeWidgetItem* Row) {
  // The middle of the row's rectangle, away from the check box, so the row's text handling does
  // the toggling.
  const QRect R = Tree.visualItemRect(Row);
  QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, QPoint(R.left() + R.width() / 2, R.center().y()));
}

}  // namespace

TEST_F(DataPickers, HiddenGroupPromptKeepsTheCheckedGroups) {
  IWaypointGroup* A = Group(QStringLiteral("A"));
  IWaypointGroup* B = Group(QStringLiteral("B"));
  IWaypointGroup* C = Group(QStringLiteral("C"));
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  // Given in the order C, A, default group, B; the form is expected to list Ungrouped first, then
  // the rest by name.
  for (IWaypointGroup* G : {C, A, FManager->GetDefaultGroup(), B}) Groups->Add(G);
  {
    TFormMsgGroupVisible Form(Groups.get());
    Form.show();
    QTreeWidget& Tree = *Form.ListView();
    QStringList Order;
    for (int I = 0; I < Tree.topLevelItemCount(); ++I) Order << Tree.topLevelItem(I)->text(0);
    EXPECT_EQ(Order.join('|').toStdString(), "Ungrouped|A|B|C");
    // Descending order still keeps Ungrouped on top.
    Tree.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(Tree.topLevelItem(0)->text(0).toStdString(), "Ungrouped");
    // Ok stays disabled until some box is checked.
    EXPECT_FALSE(Form.ButtonOk()->isEnabled());
    QTreeWidgetItem* RowB = Tree.findItems(QStringLiteral("B"), Qt::MatchExactly).value(0);
    // Each click on the text toggles B: checked, unchecked, then checked again before Cancel.
    ClickRow(Tree, RowB);
    EXPECT_EQ(RowB->checkState(0), Qt::Checked);
    EXPECT_TRUE(Form.ButtonOk()->isEnabled());
    ClickRow(Tree, RowB);
    EXPECT_FALSE(Form.ButtonOk()->isEnabled());
    ClickRow(Tree, RowB);
    Form.reject();
    EXPECT_EQ(Groups->GetCount(), 4);  // Cancel changes nothing
  }
  // A new form over the same list: checking B and pressing Ok leaves only the checked group, B, in
  // the list.
  TFormMsgGroupVisible Form(Groups.get());
  Form.show();
  ClickRow(*Form.ListView(), Form.ListView()->findItems(QStringLiteral("B"), Qt::MatchExactly).value(0));
  Form.ButtonOk()->click();
  ASSERT_EQ(Groups->GetCount(), 1);
  EXPECT_EQ(Groups->GetItem(0), B);
}

TEST_F(DataPickers, HiddenGroupPromptIconFollowsNightView) {
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  Groups->Add(FManager->GetDefaultGroup());
  // The day picture comes from a form made and destroyed before the night view object exists.
  QImage Day;
  {
    TFormMsgGroupVisible Form(Groups.get());
    Day = Form.Image()->Picture();
  }
  ASSERT_FALSE(Day.isNull());
  // A form built while Night is alive is expected to show a different picture.
  TNightView Night;
  TFormMsgGroupVisible Form(Groups.get());
  EXPECT_NE(Form.Image()->Picture(), Day);
}

TEST_F(DataPickers, HiddenGroupPromptPictures) {
  TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
  // Marinas and Wrecks plus the default group; row 1 is toggled before each picture.
  for (const char* Name : {"Marinas", "Wrecks"}) Groups->Add(Group(QString::fromLatin1(Name)));
  Groups->Add(FManager->GetDefaultGroup());
  SaveWindowPictures(QStringLiteral("MsgGroupVisible"), 4, [&] {
    auto Form = std::make_unique<TFormMsgGroupVisible>(Groups.get());
    ToggleGroupRow(Form->ListView()->topLevelItem(1));
    return Form;
  });
}

namespace {

QString GroupRows(const QTreeWidget& Tree) {
  QStringList Rows;
  // Only groups carry boxes; the top rows are database names. Example: A holding two of three
  // waypoints and B none gives "User database|[~] A|[ ] B".
  static const char* States[] = {"[ ]", "[~]", "[x]"};
  for (int D = 0; D < Tree.topLevelItemCount(); ++D) {
    const QTreeWidgetItem* Top = Tree.topLevelItem(D);
    Rows << Top->text(0);
    for (int C = 0; C < Top->childCount(); ++C)
      Rows << QString::fromLatin1(States[Top->child(C)->checkState(0)]) + QLatin1Char(' ') + Top->child(C)->text(0);
  }
  return Rows.join(QLatin1Char('|'));
}

}  // namespace

TEST_F(DataPickers, GroupsDialogWritesOnlyTheBoxesNotLeftMixed) {
  IWaypointGroup* A = Group(QStringLiteral("A"));
  IWaypointGroup* B = Group(QStringLiteral("B"));
  IKvError* E = nullptr;
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  // Three new waypoints in the user database, the first two of them put into A.
  for (int I = 0; I < 3; ++I) Waypoints->Add(FUser->AddWaypoint({0.9, 0.08 + I * 0.001, 0}, nullptr, E));
  ASSERT_EQ(E, nullptr) << Why(E);
  A->AddWaypoint(Waypoints->GetItem(0), E);
  A->AddWaypoint(Waypoints->GetItem(1), E);
  // A database whose groups are all read-only does not appear.
  IWaypointDatabase* Charted = CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  Charted->AddGroup(E);
  SetWaypointDatabaseName(Charted, QStringLiteral("Charted"), WaypointDatabaseReadOnly, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Counts how many of the three waypoints G holds.
  const auto Members = [&](IWaypointGroup* G) {
    int N = 0;
    for (int I = 0; I < 3; ++I) N += G->Contains(Waypoints->GetItem(I)) ? 1 : 0;
    return N;
  };
  {
    // Ok without a click writes nothing for a mixed box: A keeps its two and B stays empty.
    TFormWaypointEditGroups Form(Waypoints.get(), FUser);
    EXPECT_EQ(GroupRows(*Form.ListView()).toStdString(), "User database|[~] A|[ ] B");
    Form.ButtonOk()->click();
    EXPECT_EQ(Members(A), 2);
    EXPECT_EQ(Members(B), 0);
  }
  {
    TFormWaypointEditGroups Form(Waypoints.get(), FUser);
    Form.show();
    QTreeWidgetItem* RowA = Form.ListView()->findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    // One click takes the mixed box straight to checked, and Ok puts all three into A.
    ClickRow(*Form.ListView(), RowA);
    EXPECT_EQ(RowA->checkState(0), Qt::Checked);
    Form.ButtonOk()->click();
    EXPECT_EQ(Members(A), 3);
  }
  {
    TFormWaypointEditGroups Form(Waypoints.get(), FUser);
    Form.show();
    QTreeWidgetItem* RowA = Form.ListView()->findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ClickRow(*Form.ListView(), RowA);
    ClickRow(*Form.ListView(), Form.ListView()->findItems(QStringLiteral("B"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    Form.ButtonAdd()->click();  // a new group is part of the database at once, even on Cancel
    EXPECT_EQ(FUser->GetGroupCount(), 3);
    // Cancel drops the box changes, so A still holds all three.
    Form.reject();
    EXPECT_EQ(Members(A), 3);
  }
  // A opens checked because it holds all three; one click clears it and Ok takes them all out.
  TFormWaypointEditGroups Form(Waypoints.get(), FUser);
  Form.show();
  ClickRow(*Form.ListView(), Form.ListView()->findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
  Form.ButtonOk()->click();
  EXPECT_EQ(Members(A), 0);
}

TEST_F(DataPickers, GroupsDialogPictures) {
  IWaypointGroup* A = Group(QStringLiteral("Marinas"));
  Group(QStringLiteral("Wrecks"));
  IKvError* E = nullptr;
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  for (int I = 0; I < 3; ++I) Waypoints->Add(FUser->AddWaypoint({0.9, 0.08 + I * 0.001, 0}, nullptr, E));
  A->AddWaypoint(Waypoints->GetItem(0), E);
  IWaypointDatabase* Charted = CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  // Charted gets a group named Lights, and Marinas holds one of the three waypoints.
  SetWaypointItemName(Charted->AddGroup(E), QStringLiteral("Lights"), E);
  SaveWindowPictures(QStringLiteral("WaypointEditGroups"), 4,
                     [&] { return std::make_unique<TFormWaypointEditGroups>(Waypoints.get(), FUser); });
}

namespace {

TEST_F(DataPickers, PickerHighlightsTheWholeRowAlikeInAnUnfocusedList) {
  IWaypointGroup* A = Group(QStringLiteral("A"));
  TKvPtr<IBmp32> Icon(Bmp32Create(32, 32, 0));
  Icon->Clear(0xFF3366CC);
  TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), 1);
  Frame.BeginUpdate();
  // One item with a picture, which is then moved to the right list and stays highlighted there.
  Frame.AddItem(0, QStringLiteral("A"), QString(), QString(), A, false, Icon.get());
  Frame.EndUpdate();
  Frame.AddColumn(QStringLiteral("Proximity"), 120);
  Frame.resize(700, 300);
  Frame.show();
  Highlight(*Frame.ListViewFiltered(), {"A"});
  Frame.ButtonAdd()->click();
  QTreeView& View = *Frame.ListViewSelected();
  // The check is about a list without focus, so that is asserted first.
  ASSERT_FALSE(View.hasFocus());
  const QModelIndexList Picked = View.selectionModel()->selectedRows();
  ASSERT_EQ(Picked.size(), 1);
  const QModelIndex Row = Picked.front();
  // The viewport is grabbed and sampled on the row's middle line, 3 pixels inside the shared edge
  // of the name cell and the further cell.
  const QImage Shot = View.viewport()->grab().toImage();
  const QRect Name = View.visualRect(Row);
  const QRect Further = View.visualRect(Row.siblingAtColumn(1));
  const QColor NameBack = Shot.pixelColor(Name.right() - 3, Name.center().y());
  const QColor FurtherBack = Shot.pixelColor(Further.left() + 3, Further.center().y());
  // Half a row in the highlight colour and half in another reads as two different rows.
  EXPECT_EQ(NameBack, FurtherBack);
  // In an unfocused list both cells are expected in the palette's Button colour.
  EXPECT_EQ(FurtherBack, View.palette().color(QPalette::Button));
}

}  // namespace

TEST_F(DataPickers, FilterWrapsTheNoGroupsLineWithinANarrowFilter) {
  CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  // Languages 1 to 8 in turn, since the note's text differs by language.
  for (int Language = 1; Language <= 8; ++Language) {
    TLanguageScope Scope(Language);
    // As wide as the filter beside the data selection lists.
    TFrameDataFilter Filter(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1, QString(), true);
    Filter.resize(200, 240);
    Filter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Filter));
    QTreeWidget& Tree = *Filter.Tree();
    QTreeWidgetItem* Row = nullptr;
    // Finds the first child row without a check box: the note under Charted, which has no groups.
    for (int I = 0; I < Tree.topLevelItemCount() && !Row; ++I)
      for (int C = 0; C < Tree.topLevelItem(I)->childCount(); ++C)
        if (!(Tree.topLevelItem(I)->child(C)->flags() & Qt::ItemIsUserCheckable)) Row = Tree.topLevelItem(I)->child(C);
    ASSERT_NE(Row, nullptr) << "language " << Language;
    // Lets the view finish its layout before its geometry is read.
    QApplication::processEvents();
    const QRect Rect = Tree.visualItemRect(Row);
    // The note is measured word-wrapped at 8 pixels less than the row's width. The row must be
    // tall enough for it, end inside the viewport and leave no horizontal scrolling.
    const QRect Text = Tree.fontMetrics().boundingRect(QRect(0, 0, Rect.width() - 8, 10000), Qt::TextWordWrap, Row->text(0));
    EXPECT_LE(Text.height(), Rect.height()) << Row->text(0).toStdString();
    EXPECT_LE(Rect.right(), Tree.viewport()->width()) << Row->text(0).toStdString();
    EXPECT_EQ(Tree.horizontalScrollBar()->maximum(), 0) << Row->text(0).toStdString();
  }
}

TEST_F(DataPickers, FilterNarrowPictures) {
  CreateWaypointDatabase(FManager.get(), QStringLiteral("Charted"), 1, TGUID{9, 9, 9, {1}});
  SaveWindowPictures(QStringLiteral("DataFilterNarrow"), 5, [&] {
    auto Filter = std::make_unique<TFrameDataFilter>(FManager.get(), nullptr, FUser, QStringLiteral("User database"), 1,
                                                     QString(), true);
    Filter->resize(200, 200);
    return Filter;
  });
}

TEST_F(DataPickers, PickerNamesAreNeverCutBesideAFurtherColumn) {
  TKvPtr<IBmp32> Icon(Bmp32Create(32, 32, 0));
  Icon->Clear(0xFF3366CC);
  const QString Names[] = {QStringLiteral("Houthaven"), QStringLiteral("Oranjesluizen"),
                           QStringLiteral("Marina Muiderzand Buitenhaven")};
  std::vector<IWaypointGroup*> Objects;
  for (const QString& Name : Names) Objects.push_back(Group(Name));
  // Mode 2 with a 100-pixel further column; every item sits under the one "User database" heading.
  // Houthaven is also on the right, so the left list starts with the other two names.
  TFrameDataSelectItems Frame(QStringLiteral("Waypoints"), QStringLiteral("Waypoints"), 2);
  Frame.AddColumn(QStringLiteral("Proximity [m]"), 100);
  Frame.BeginUpdate();
  for (size_t I = 0; I < Objects.size(); ++I)
    Frame.AddItem(0, Names[I], QStringLiteral("300"), QStringLiteral("User database"), Objects[I], false, Icon.get());
  Frame.AddItem(1, Names[0], QString(), QStringLiteral("User database"), Objects[0], false, Icon.get());
  Frame.EndUpdate();
  // At the first width a long name is moved over with the button first.
  for (const int Width : {380, 1200, 380}) {
    Frame.resize(Width, 300);
    Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    QApplication::processEvents();
    if (Width == 380 && Frame.GetSelectedCount() == 1) {
      Highlight(*Frame.ListViewFiltered(), {Names[2]});
      Frame.ButtonAdd()->click();
      ASSERT_EQ(Frame.GetSelectedCount(), 2);
    }
    for (QTreeView* View : {static_cast<QTreeView*>(Frame.ListViewFiltered()), static_cast<QTreeView*>(Frame.ListViewSelected())}) {
      const QAbstractItemModel& M = *View->model();
      const QModelIndex Heading = M.index(0, 0);
      // Every row under the first heading is checked in both lists.
      ASSERT_GT(M.rowCount(Heading), 0);
      for (int R = 0; R < M.rowCount(Heading); ++R) {
        const QModelIndex Index = M.index(R, 0, Heading);
        const QRect Cell = View->visualRect(Index);
        // The picture takes the first 32 pixels of the cell.
        EXPECT_GE(Cell.width() - 32, View->fontMetrics().horizontalAdvance(Index.data().toString()))
            << Index.data().toString().toStdString() << " at width " << Width;
      }
      // The list shows the start of its rows: the pictures and the names' beginnings.
      EXPECT_EQ(View->horizontalScrollBar()->value(), 0) << "at width " << Width;
      // The further column keeps its width; the names fill the rest of a wide list.
      EXPECT_EQ(View->header()->sectionSize(1), 100);
      if (Width == 1200) {
        EXPECT_EQ(View->header()->sectionSize(0) + 100, View->viewport()->width());
      }
    }
  }
}

TEST_F(DataPickers, PickerWithALongNamePictures) {
  TKvPtr<IBmp32> Icon(Bmp32Create(32, 32, 0));
  Icon->Clear(0xFF3366CC);
  // A name far wider than the picker, moved to the right list before the pictures are taken.
  const QString Names[] = {QStringLiteral("Houthaven"),
                           QStringLiteral("Marina Muiderzand Buitenhaven, steiger B, ligplaats 114 (achter de brug)")};
  std::vector<IWaypointGroup*> Objects;
  for (const QString& Name : Names) Objects.push_back(Group(Name));
  SaveWindowPictures(QStringLiteral("DataPickerLongName"), 3, [&] {
    auto Frame = std::make_unique<TFrameDataSelectItems>(QStringLiteral("Waypoints"), QStringLiteral("Waypoints"), 2);
    Frame->AddColumn(QStringLiteral("Proximity [m]"), 100);
    Frame->BeginUpdate();
    for (size_t I = 0; I < Objects.size(); ++I)
      Frame->AddItem(0, Names[I], QStringLiteral("300"), QStringLiteral("User database"), Objects[I], false,
                     Icon.get());
    Frame->EndUpdate();
    Frame->resize(520, 260);
    Frame->show();
    QApplication::processEvents();
    Highlight(*Frame->ListViewFiltered(), {Names[1]});
    Frame->ButtonAdd()->click();
    return Frame;
  });
}
