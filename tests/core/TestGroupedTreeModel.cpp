/*
 * Tests TGroupedTreeModel, TGroupedTreeView and TListViewPopup against a small model of names.
 * Shown flattens a model to text so that each expected order fits on one line. A table of cases
 * checks that groups go by rank, then by caption, and that items go by name, whether the model is
 * sorted before or after it is filled. Each model is also watched by QAbstractItemModelTester
 * through adds, moves, removes and sorts. The view tests click a real shown widget: the group
 * row's button, the cell check boxes and the row colours. The popup tests cover both of its modes.
 */
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4ListViewPopup.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Items are names (handle = index); column 1 their length; optionally a check box in column 0.
class TNamesModel : public TGroupedTreeModel {
 public:
  // Column 1 shows the length of the name, so "WP10" shows 4.
  TNamesModel() : TGroupedTreeModel(2) {}

  // Appends a name with an unchecked state and returns its index, so handles run 0, 1, 2 in
  // calling order. The same text given twice gets two handles. Both vectors grow together, so
  // FChecks has an entry for every handle.
  THandle Name(const QString& Text) {
    FNames.push_back(Text);
    FChecks.push_back(Qt::Unchecked);
    return FNames.size() - 1;
  }
  // When false, ItemData gives no check state and ItemFlags adds no user-checkable flag, so a view
  // draws no check box. The tests set it before handing the model to a view.
  bool Checkable = false;

 protected:
  // Item indexes the vectors unchecked, so only handles returned by Name are valid here.
  QVariant ItemData(THandle Item, int Column, int Role) const override {
    if (Role == Qt::DisplayRole) return Column == 0 ? FNames[Item] : QString::number(FNames[Item].size());
    if (Role == Qt::CheckStateRole && Checkable && Column == 0) return FChecks[Item];
    return {};
  }
  // The user-checkable flag goes on every column, column 1 included; a view that restricts
  // toggling to column 0 does so itself.
  Qt::ItemFlags ItemFlags(THandle Item, int Column) const override {
    return TGroupedTreeModel::ItemFlags(Item, Column) | (Checkable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
  }
  // The column is ignored, so a check through any column changes the item's one state. Every role
  // except CheckStateRole is refused with false.
  bool SetItemData(THandle Item, int, const QVariant& Value, int Role) override {
    if (Role != Qt::CheckStateRole) return false;
    FChecks[Item] = static_cast<Qt::CheckState>(Value.toInt());
    return true;
  }

 private:
  std::vector<QString> FNames;
  std::vector<Qt::CheckState> FChecks;
};

// "[group]" rows and their items in shown order, "|" between top-level rows.
QString Shown(const QAbstractItemModel& M) {
  // Reads only the top level and one level of children, in column 0. Group rows are found by
  // GroupRowRole and bracketed, for example "[A] WP2 | [B] WP1 WP3 | Loose".
  QStringList Rows;
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex I = M.index(R, 0);
    QString Row = I.data(TGroupedTreeModel::GroupRowRole).toBool() ? u'[' + I.data().toString() + u']' : I.data().toString();
    for (int C = 0; C < M.rowCount(I); ++C) Row += u' ' + M.index(C, 0, I).data().toString();
    Rows << Row;
  }
  return Rows.join(QStringLiteral(" | "));
}

// One row of the ordering table: what to add, which sort order to use and the expected Shown text.
struct TOrderCase {
  const char* Name;
  // In every case a lower rank comes first in both orders; only captions and names follow the sort
  // order.
  std::vector<std::pair<const char*, int>> Groups;  // caption, rank
  // These go into group handle 1000, the handle the test gives the first group.
  std::vector<const char*> Items;                   // into the first group
  std::vector<const char*> Loose;                   // of no group
  Qt::SortOrder Order;
  const char* Expected;
};

// Captions compare without case, so "anchorages" comes before "Harbours". Trailing numbers compare
// by value: wp9 comes before WP10 and group9 before Group10. Items of no group follow every group
// in both orders. In the descending ranks case the order is Z(0), B(1), then C and A, which share
// rank 2.
const TOrderCase OrderCases[] = {
    {"UngroupedFirstAscending", {{"Harbours", 1}, {"Ungrouped", 0}, {"anchorages", 1}}, {}, {}, Qt::AscendingOrder,
     "[Ungrouped] | [anchorages] | [Harbours]"},
    {"UngroupedFirstDescending", {{"Harbours", 1}, {"Ungrouped", 0}, {"anchorages", 1}}, {}, {}, Qt::DescendingOrder,
     "[Ungrouped] | [Harbours] | [anchorages]"},
    {"UserDatabaseFirstAscending", {{"Import database", 1}, {"Almanac", 1}, {"Harvex4 User Database", 0}}, {}, {},
     Qt::AscendingOrder, "[Harvex4 User Database] | [Almanac] | [Import database]"},
    {"UserDatabaseFirstDescending", {{"Import database", 1}, {"Almanac", 1}, {"Harvex4 User Database", 0}}, {}, {},
     Qt::DescendingOrder, "[Harvex4 User Database] | [Import database] | [Almanac]"},
    {"PreferredHeadingsKeepTheirRanks", {{"C", 2}, {"B", 1}, {"A", 2}, {"Z", 0}}, {}, {}, Qt::DescendingOrder,
     "[Z] | [B] | [C] | [A]"},
    {"TrailingNumbersAscending", {{"Group10", 1}, {"group9", 1}}, {"WP10", "wp9", "WP1", "Buoy"}, {},
     Qt::AscendingOrder, "[group9] | [Group10] Buoy WP1 wp9 WP10"},
    {"TrailingNumbersDescending", {{"Group10", 1}, {"group9", 1}}, {"WP10", "wp9", "WP1", "Buoy"}, {},
     Qt::DescendingOrder, "[Group10] WP10 wp9 WP1 Buoy | [group9]"},
    {"LooseItemsAfterGroupsAscending", {{"G", 1}}, {}, {"b", "A"}, Qt::AscendingOrder, "[G] | A | b"},
    {"LooseItemsAfterGroupsDescending", {{"G", 1}}, {}, {"b", "A"}, Qt::DescendingOrder, "[G] | b | A"},
};

class TGroupedOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(TGroupedOrder, SortsGroupsByRankThenCaptionAndItemsByName) {
  const TOrderCase& C = GetParam();
  TNamesModel M;
  // Fatal mode stops the test at the first change the model reports inconsistently.
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Added unsorted, then sorted; and added while sorted: both give the same order.
  for (size_t G = 0; G < C.Groups.size(); ++G) M.AddGroup(1000 + G, QString::fromUtf8(C.Groups[G].first), C.Groups[G].second);
  for (const char* I : C.Items) M.AddItem(M.Name(QString::fromUtf8(I)), 1000);
  for (const char* I : C.Loose) M.AddItem(M.Name(QString::fromUtf8(I)), TGroupedTreeModel::NoGroup);
  M.sort(0, C.Order);
  EXPECT_EQ(Shown(M), QString::fromUtf8(C.Expected));

  // This model is sorted while still empty, so each insert must land in its place. Its adds come
  // in reverse kinds (loose items, then groups, then group items), so the order cannot depend on
  // how the model was filled.
  TNamesModel Sorted;
  QAbstractItemModelTester Tester2(&Sorted, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Sorted.sort(0, C.Order);
  for (const char* I : C.Loose) Sorted.AddItem(Sorted.Name(QString::fromUtf8(I)), TGroupedTreeModel::NoGroup);
  for (size_t G = 0; G < C.Groups.size(); ++G)
    Sorted.AddGroup(1000 + G, QString::fromUtf8(C.Groups[G].first), C.Groups[G].second);
  for (const char* I : C.Items) Sorted.AddItem(Sorted.Name(QString::fromUtf8(I)), 1000);
  EXPECT_EQ(Shown(Sorted), QString::fromUtf8(C.Expected));
}

// The case's Name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Table, TGroupedOrder, ::testing::ValuesIn(OrderCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TGroupedTreeModel, StaysConsistentThroughInsertsRemovesAndMoves) {
  TNamesModel M;
  QAbstractItemModelTester Tester(&M, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Sorting first makes each insert and move below go through the sorted-insert path.
  M.sort(0, Qt::AscendingOrder);
  M.AddGroup(1, QStringLiteral("B"));
  M.AddGroup(2, QStringLiteral("A"));
  // Created in this order, the handles are W3 = 0, W1 = 1 and W2 = 2.
  const auto W3 = M.Name(QStringLiteral("WP3")), W1 = M.Name(QStringLiteral("WP1")), W2 = M.Name(QStringLiteral("WP2"));
  M.AddItem(W3, 1);
  M.AddItem(W1, 1);
  M.AddItem(W2, 2);
  const auto L = M.Name(QStringLiteral("Loose"));
  M.AddItem(L, TGroupedTreeModel::NoGroup);
  EXPECT_EQ(Shown(M), "[A] WP2 | [B] WP1 WP3 | Loose");
  // A persistent index to WP3 must follow the item through moves and sorts and must become invalid
  // when the item is removed.
  const QPersistentModelIndex Kept = M.ItemIndex(W3, 1);
  // The arguments are the item, the group it leaves and the group it joins. Group A stays on as an
  // empty group row.
  M.MoveItem(W2, 2, 1);
  EXPECT_EQ(Shown(M), "[A] | [B] WP1 WP2 WP3 | Loose");
  EXPECT_EQ(Kept.data().toString(), "WP3");
  // Moved to no group, WP1 becomes a top-level row and sorts after "Loose".
  M.MoveItem(W1, 1, TGroupedTreeModel::NoGroup);
  EXPECT_EQ(Shown(M), "[A] | [B] WP2 WP3 | Loose | WP1");
  M.MoveItem(L, TGroupedTreeModel::NoGroup, 2);
  EXPECT_EQ(Shown(M), "[A] Loose | [B] WP2 WP3 | WP1");
  // Descending reverses groups and names, but the loose row WP1 still follows the groups.
  M.sort(0, Qt::DescendingOrder);
  EXPECT_EQ(Shown(M), "[B] WP3 WP2 | [A] Loose | WP1");
  EXPECT_EQ(Kept.data().toString(), "WP3");
  M.RemoveItem(W3, 1);
  EXPECT_FALSE(Kept.isValid());
  // Removing a group takes its items with it, so "Loose" disappears.
  M.RemoveGroup(2);
  EXPECT_EQ(Shown(M), "[B] WP2 | WP1");
  // The sort is still descending, so X10 comes before X2 because 10 is greater than 2, and both
  // come before WP2.
  M.AddItems({M.Name(QStringLiteral("X2")), M.Name(QStringLiteral("X10"))}, 1);
  EXPECT_EQ(Shown(M), "[B] X10 X2 WP2 | WP1");
  // The expected order WP2 X2 X10 is the order in which these entered group B: WP2 by the move,
  // then X2 and X10.
  M.sort(-1);  // the order of adding
  EXPECT_EQ(Shown(M), "[B] WP2 X2 X10 | WP1");
  M.Clear();
  EXPECT_EQ(M.rowCount(), 0);
}

TEST(TGroupedTreeModel, GroupRowsAreNeverSelectableAndItemsStripeAndLineByTheirNeighbours) {
  TNamesModel M;
  M.AddGroup(1, QStringLiteral("First"));
  M.AddGroup(2, QStringLiteral("Second"));
  for (const char* N : {"a", "b", "c"}) M.AddItem(M.Name(QString::fromUtf8(N)), 1);
  M.AddItem(M.Name(QStringLiteral("d")), 2);
  const QModelIndex G = M.GroupIndex(1);
  // Group rows carry no selectable flag, while their items do.
  EXPECT_FALSE(M.flags(G) & Qt::ItemIsSelectable);
  EXPECT_TRUE(M.flags(M.index(0, 0, G)) & Qt::ItemIsSelectable);
  const auto Role = [&](int Row, int R) { return M.index(Row, 0, G).data(R).toBool(); };
  // Stripes alternate from false at a group's first item: a false, b true, c false.
  EXPECT_FALSE(Role(0, TGroupedTreeModel::StripeRole));
  EXPECT_TRUE(Role(1, TGroupedTreeModel::StripeRole));
  EXPECT_FALSE(Role(2, TGroupedTreeModel::StripeRole));
  EXPECT_TRUE(Role(1, TGroupedTreeModel::BottomLineRole));
  // The last item of a group that another group follows has no line; the last of the last group has.
  EXPECT_FALSE(Role(2, TGroupedTreeModel::BottomLineRole));
  // The only item of the last group gets a bottom line.
  EXPECT_TRUE(M.index(0, 0, M.GroupIndex(2)).data(TGroupedTreeModel::BottomLineRole).toBool());
  // A group added after the last one takes its last line away, and views hear of it.
  QSignalSpy Changed(&M, &QAbstractItemModel::dataChanged);
  M.AddGroup(3, QStringLiteral("Third"));
  const QModelIndex D = M.index(0, 0, M.GroupIndex(2));
  EXPECT_FALSE(D.data(TGroupedTreeModel::BottomLineRole).toBool());
  // Taking the line away must emit dataChanged for row d; otherwise views keep drawing the old
  // line.
  EXPECT_TRUE(std::any_of(Changed.begin(), Changed.end(), [&](const QList<QVariant>& A) {
    return A[0].toModelIndex() == D;
  }));
}

class TGroupedViewTest : public ::testing::Test {
 protected:
  // Waiting until the window is exposed gives visualRect and grab real geometry to work with.
  void SetUp() override {
    FModel.AddGroup(1, QStringLiteral("Harbours"));
    for (const char* N : {"Alpha", "Bravo"}) FModel.AddItem(FModel.Name(QString::fromUtf8(N)), 1);
    FView.setModel(&FModel);
    FView.resize(300, 200);
    FView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  }
  // The x position is measured from the viewport's right edge and the y position at the row's
  // middle, which is where the group button is tested.
  QPoint RowPoint(const QModelIndex& I, int FromRight) const {
    const QRect R = FView.visualRect(I);
    return QPoint(FView.viewport()->width() - FromRight, R.center().y());
  }
  TNamesModel FModel;
  TGroupedTreeView FView;
};

TEST_F(TGroupedViewTest, GroupButtonTenPixelsFromTheRightToggles) {
  const QModelIndex G = FModel.GroupIndex(1);
  ASSERT_TRUE(FView.isExpanded(G));
  QModelIndex Hit;
  // Only a point 10 pixels from the right lands on the button; 20 pixels misses it.
  EXPECT_TRUE(GroupRowButtonHitTest(FView, RowPoint(G, 10), Hit));
  EXPECT_FALSE(GroupRowButtonHitTest(FView, RowPoint(G, 20), Hit));
  EXPECT_FALSE(GroupRowButtonHitTest(FView, RowPoint(FModel.index(0, 0, G), 10), Hit));  // child rows never
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, RowPoint(G, 10));
  EXPECT_FALSE(FView.isExpanded(G));
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, RowPoint(G, 10));
  EXPECT_TRUE(FView.isExpanded(G));
  // A click elsewhere on the group row neither toggles nor selects it.
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, RowPoint(G, 100));
  EXPECT_TRUE(FView.isExpanded(G));
  EXPECT_FALSE(FView.selectionModel()->isSelected(G));
}

TEST_F(TGroupedViewTest, CellCheckBoxTogglesOnlyInColumnZero) {
  FModel.Checkable = true;
  FView.SetCellCheckBoxes(true);
  FView.header()->resizeSection(0, 100);
  const QModelIndex Item = FModel.index(0, 0, FModel.GroupIndex(1));
  const QRect Cell = FView.visualRect(Item);
  // A click at the centre of column 0's check box rectangle toggles the item to Checked.
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, CellCheckBoxRect(Cell).center());
  EXPECT_EQ(Item.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  const QRect Cell1 = FView.visualRect(Item.siblingAtColumn(1));
  // The same spot in column 1 changes nothing, even though the model would accept the check there.
  // ToggleCellCheckBoxAt confirms this by returning false.
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, CellCheckBoxRect(Cell1).center());
  EXPECT_EQ(Item.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_FALSE(ToggleCellCheckBoxAt(FView, CellCheckBoxRect(Cell1).center()));
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, CellCheckBoxRect(Cell).center());
  EXPECT_EQ(Item.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(TGroupedViewTest, OddItemRowsArePaintedInTheAlternateRowColour) {
  const QImage Shot = FView.viewport()->grab().toImage();
  const QModelIndex G = FModel.GroupIndex(1);
  const QRect Even = FView.visualRect(FModel.index(0, 0, G)), Odd = FView.visualRect(FModel.index(1, 0, G));
  // Each row is sampled 2 pixels inside its top-right corner, away from the text. Bravo, at row 1,
  // must be in the alternate colour and Alpha must not.
  EXPECT_EQ(QColor(Shot.pixel(Odd.right() - 2, Odd.top() + 2)), TColorToQColor(AlternateRowColor()));
  EXPECT_NE(QColor(Shot.pixel(Even.right() - 2, Even.top() + 2)), TColorToQColor(AlternateRowColor()));
}

}  // namespace

namespace {

// A check-box list: group "G" with two items and one top-level item, and its popup.
class TListViewPopupTest : public ::testing::TestWithParam<bool> {
 protected:
  // Checkable is set before setModel, so the view sees check boxes from the start.
  void SetUp() override {
    FModel.Checkable = true;
    FModel.AddGroup(1, QStringLiteral("G"));
    // The handles come out as FA = 0, FB = 1 and FLoose = 2.
    FA = FModel.Name(QStringLiteral("a"));
    FB = FModel.Name(QStringLiteral("b"));
    FModel.AddItem(FA, 1);
    FModel.AddItem(FB, 1);
    FLoose = FModel.Name(QStringLiteral("loose"));
    FModel.AddItem(FLoose, TGroupedTreeModel::NoGroup);
    FView.setModel(&FModel);
  }
  Qt::CheckState State(TGroupedTreeModel::THandle Item, TGroupedTreeModel::THandle Group) const {
    return static_cast<Qt::CheckState>(FModel.ItemIndex(Item, Group).data(Qt::CheckStateRole).toInt());
  }
  TNamesModel FModel;
  TGroupedTreeView FView;
  TGroupedTreeModel::THandle FA = 0, FB = 0, FLoose = 0;
};

TEST_P(TListViewPopupTest, EnablementVisibilityAndChecks) {
  const bool Import = GetParam();
  TListViewPopup Popup(&FView, Import);
  // The actions' visibility and enablement are checked after MenuPopup; the test calls it again
  // after each change it makes.
  Popup.MenuPopup();
  EXPECT_EQ(Popup.ActionSelectAll()->isVisible(), !Import);
  EXPECT_EQ(Popup.ActionSelectNone()->isVisible(), !Import);
  EXPECT_EQ(Popup.ActionSelectAll()->isEnabled(), !Import);  // a hidden action is disabled too
  EXPECT_TRUE(Popup.ActionCheck()->isVisible());
  // Nothing selected: importing still takes everything; "Make all invisible" needs a selection.
  EXPECT_EQ(Popup.ActionCheck()->isEnabled(), Import);
  EXPECT_EQ(Popup.ActionUncheck()->isEnabled(), Import);
  EXPECT_EQ(Popup.ActionCheck()->text(), Import ? "Import everything" : "Make selection visible");
  if (Import) {
    // With nothing selected, importing checks every item inside a group.
    Popup.ActionCheck()->trigger();
    EXPECT_EQ(State(FA, 1), Qt::Checked);
    EXPECT_EQ(State(FB, 1), Qt::Checked);
    EXPECT_EQ(State(FLoose, TGroupedTreeModel::NoGroup), Qt::Unchecked);  // top-level rows only when selected
    return;
  }
  // Selects b and the top-level row, so that Check must touch only these two.
  FView.selectionModel()->select(FModel.ItemIndex(FB, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  FView.selectionModel()->select(FModel.ItemIndex(FLoose, TGroupedTreeModel::NoGroup),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Popup.MenuPopup();
  EXPECT_TRUE(Popup.ActionCheck()->isEnabled());
  // a, which is not selected, stays unchecked.
  Popup.ActionCheck()->trigger();
  EXPECT_EQ(State(FA, 1), Qt::Unchecked);
  EXPECT_EQ(State(FB, 1), Qt::Checked);
  EXPECT_EQ(State(FLoose, TGroupedTreeModel::NoGroup), Qt::Checked);
  // Select all selects the item rows under the group, but never the group row itself.
  Popup.ActionSelectAll()->trigger();
  EXPECT_TRUE(FView.selectionModel()->isRowSelected(0, FModel.GroupIndex(1)));
  EXPECT_FALSE(FView.selectionModel()->isSelected(FModel.GroupIndex(1)));  // headers never
  // With everything selected, Uncheck clears a and b.
  Popup.ActionUncheck()->trigger();
  EXPECT_EQ(State(FA, 1), Qt::Unchecked);
  EXPECT_EQ(State(FB, 1), Qt::Unchecked);
  Popup.ActionSelectNone()->trigger();
  EXPECT_FALSE(FView.selectionModel()->hasSelection());
}

INSTANTIATE_TEST_SUITE_P(Modes, TListViewPopupTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Import" : "Visibility"; });

// With Checkable false the check actions stay hidden, and Select all is enabled only once there is
// a row to select.
TEST(TListViewPopup, CheckItemsHiddenWithoutCheckBoxes) {
  TNamesModel M;
  TGroupedTreeView View;
  View.setModel(&M);
  TListViewPopup Popup(&View, false);
  Popup.MenuPopup();
  EXPECT_FALSE(Popup.ActionSelectAll()->isEnabled());  // no rows
  EXPECT_FALSE(Popup.ActionCheck()->isVisible());
  M.AddItem(M.Name(QStringLiteral("x")), TGroupedTreeModel::NoGroup);
  Popup.MenuPopup();
  EXPECT_TRUE(Popup.ActionSelectAll()->isEnabled());
  EXPECT_FALSE(Popup.ActionCheck()->isVisible());
}

}  // namespace
