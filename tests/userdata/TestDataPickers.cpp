#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/KvLibWaypoints.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataSelectItems.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QItemSelectionModel>
#include <QToolButton>

namespace {

class DataPickers : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FManager, FUser));
  }
  void TearDown() override {
    FManager.reset();
    TKvLibTest::TearDown();
  }
  IWaypointGroup* Group(const QString& Name) {
    IKvError* Error = nullptr;
    IWaypointGroup* G = FUser->AddGroup(Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    SetWaypointItemName(G, Name, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return G;
  }
  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FUser = nullptr;
};

// Shown texts of a view: headings as "[caption]", items below them indented by a space.
QStringList Shown(const QTreeView& View) {
  QStringList Result;
  const QAbstractItemModel& M = *View.model();
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    const bool Heading = M.data(Top, TGroupedTreeModel::GroupRowRole).toBool();
    Result << (Heading ? QStringLiteral("[%1]").arg(M.data(Top).toString()) : M.data(Top).toString());
    for (int C = 0; C < M.rowCount(Top); ++C) Result << QLatin1Char(' ') + M.data(M.index(C, 0, Top)).toString();
  }
  return Result;
}

// Highlights the rows of View whose text is one of Names.
void Highlight(QTreeView& View, const QStringList& Names) {
  QAbstractItemModel& M = *View.model();
  View.selectionModel()->clearSelection();
  const auto Pick = [&](const QModelIndex& I) {
    if (Names.contains(M.data(I).toString()))
      View.selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    Pick(Top);
    for (int C = 0; C < M.rowCount(Top); ++C) Pick(M.index(C, 0, Top));
  }
}

}  // namespace

TEST_F(DataPickers, PickerSortsByEachMode) {
  IWaypointGroup* Objects[3] = {Group(QStringLiteral("WP2")), Group(QStringLiteral("WP10")), Group(QStringLiteral("wp3"))};
  const struct {
    int Mode;
    QStringList Order;
  } Cases[] = {{1, {"WP2", "wp3", "WP10"}}, {2, {"WP2", "wp3", "WP10"}}, {0, {"WP10", "WP2", "wp3"}}};
  for (const auto& Case : Cases) {
    TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), Case.Mode);
    Frame.BeginUpdate();
    for (IWaypointGroup* G : Objects) Frame.AddItem(0, GetWaypointItemName(G), {}, {}, G, false);
    Frame.EndUpdate();
    EXPECT_EQ(Shown(*Frame.ListViewFiltered()), Case.Order) << "mode " << Case.Mode;
  }
}

TEST_F(DataPickers, PickerMovesItemsWithTheirHeadingsAndHidesByIdentity) {
  IWaypointGroup* A = Group(QStringLiteral("Alpha"));
  IWaypointGroup* B = Group(QStringLiteral("Bravo"));
  IWaypointGroup* C = Group(QStringLiteral("Charlie"));
  TFrameDataSelectItems Frame(QStringLiteral("Available"), QStringLiteral("Selected"), 1);
  Frame.BeginUpdate();
  Frame.AddItem(0, QStringLiteral("Alpha"), {}, QStringLiteral("North"), A, false);
  Frame.AddItem(0, QStringLiteral("Bravo"), {}, QStringLiteral("South"), B, true);
  Frame.AddItem(0, QStringLiteral("Charlie"), {}, QStringLiteral("North"), C, false);
  Frame.AddItem(0, QString(), {}, QString(), nullptr, false);
  Frame.AddItem(1, QStringLiteral("Charlie"), {}, QStringLiteral("North"), C, false);
  Frame.AddItem(2, QStringLiteral("Nowhere"), {}, QString(), A, false);
  Frame.EndUpdate();
  // The preferred heading first; the picked object only on the right; a nameless item says so.
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()),
            (QStringList{"[South]", " Bravo", "[North]", " Alpha", "<geen naam>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[North]", " Charlie"}));
  EXPECT_FALSE(Frame.ButtonAdd()->isEnabled());

  // A heading alone is never highlighted, and moves nothing.
  Highlight(*Frame.ListViewFiltered(), {"South"});
  EXPECT_FALSE(Frame.ButtonAdd()->isEnabled());
  EXPECT_TRUE(Frame.ListViewFiltered()->selectionModel()->selectedRows().isEmpty());

  Highlight(*Frame.ListViewFiltered(), {"Bravo", "Alpha"});
  ASSERT_TRUE(Frame.ButtonAdd()->isEnabled());
  Frame.ButtonAdd()->click();
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"<geen naam>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[South]", " Bravo", "[North]", " Alpha", " Charlie"}));
  ASSERT_EQ(Frame.GetSelectedCount(), 3);
  EXPECT_EQ(Frame.GetSelected(-1), nullptr);
  EXPECT_EQ(Frame.GetSelected(3), nullptr);
  QList<IWaypointItem*> Picked;
  for (int I = 0; I < 3; ++I) Picked << Frame.GetSelected(I);
  EXPECT_TRUE(Picked.contains(A) && Picked.contains(B) && Picked.contains(C));

  // Back again: the left rows return highlighted, the right heading left empty goes.
  Highlight(*Frame.ListViewSelected(), {"Bravo", "Charlie"});
  Frame.ButtonRemove()->click();
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()), (QStringList{"[South]", " Bravo", "[North]", " Charlie", "<geen naam>"}));
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), (QStringList{"[North]", " Alpha"}));
  EXPECT_EQ(Frame.ListViewFiltered()->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(Frame.GetSelectedCount(), 1);
  EXPECT_EQ(Frame.GetSelected(0), A);

  // Reversed order keeps the preferred heading on top.
  Frame.ListViewFiltered()->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(Shown(*Frame.ListViewFiltered()).first(), QStringLiteral("[South]"));

  Frame.ClearSelectedView();
  EXPECT_EQ(Frame.GetSelectedCount(), 0);
  EXPECT_EQ(Shown(*Frame.ListViewSelected()), QStringList());
}

TEST_F(DataPickers, PickerPictures) {
  IWaypointGroup* A = Group(QStringLiteral("Harbour entrance"));
  IWaypointGroup* B = Group(QStringLiteral("WP10"));
  IWaypointGroup* C = Group(QStringLiteral("Anchorage"));
  SaveWindowPictures(QStringLiteral("DataSelectItems"), 4, [&] {
    auto Frame = std::make_unique<TFrameDataSelectItems>(QStringLiteral("Waypoints"), QStringLiteral("Selected"), 1);
    Frame->BeginUpdate();
    Frame->AddItem(0, QStringLiteral("Harbour entrance"), {}, QStringLiteral("User database"), A, true);
    Frame->AddItem(0, QStringLiteral("WP10"), {}, QStringLiteral("User database"), B, true);
    Frame->AddItem(0, QString(), {}, QStringLiteral("Coast"), nullptr, false);
    Frame->AddItem(1, QStringLiteral("Anchorage"), {}, QStringLiteral("User database"), C, true);
    Frame->EndUpdate();
    Frame->resize(520, 260);
    Highlight(*Frame->ListViewFiltered(), {"WP10"});
    return Frame;
  });
}
