/*
 * Tests the message list and the dialog that shows it as a grouped tree. Items carry a text, a
 * group, an optional picture and two flags: a read-only flag, shown as "read-only" in the second
 * column, and a flag that keeps a group on top whatever the sort direction. FillList builds the
 * model from the added items. Shown flattens that model into one string so a whole tree can be
 * compared at once. Execute returns true only when Yes closes the dialog.
 */
#include <core/FrmMsg.h>
#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/KvNightscreen.h>

#include <kvlib/base/KvLanguage.h>
#include <kvlib/graphics/KvBmp32.h>

#include <support/WidgetPictures.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// "[group]" rows with their items, "|" between top-level rows; column 1 after "/" when not empty.
QString Shown(const QAbstractItemModel& M) {
  // Returns column 0, followed by "/" and column 1 only when column 1 has text, for example
  // "WP9/read-only".
  const auto Cell = [](const QModelIndex& I) {
    const QString Second = I.siblingAtColumn(1).data().toString();
    return I.data().toString() + (Second.isEmpty() ? QString() : u'/' + Second);
  };
  QStringList Rows;
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex I = M.index(R, 0);
    // Group rows are bracketed and their children are appended after spaces. Only one level below
    // the top is read.
    QString Row = I.data(TGroupedTreeModel::GroupRowRole).toBool() ? u'[' + I.data().toString() + u']' : Cell(I);
    for (int C = 0; C < M.rowCount(I); ++C) Row += u' ' + Cell(M.index(C, 0, I));
    Rows << Row;
  }
  return Rows.join(QStringLiteral(" | "));
}

TEST(TMessageList, AddsOneHeaderPerGroupAndItemsWithText) {
  TMessageList L;
  // An empty text with a group adds just that group's header. The next item joins that header
  // although its group differs in case, which makes three entries: header, WP1 and WP2.
  L.Add(QString(), QStringLiteral("Harbours"), nullptr, false, false);  // only the header
  L.Add(QStringLiteral("WP1"), QStringLiteral("harbours"), nullptr, true, false);
  L.Add(QStringLiteral("WP2"), QString(), nullptr, false, false);
  ASSERT_EQ(L.Count(), 3);
  EXPECT_TRUE(L.Items(0)->IsGroup);
  EXPECT_EQ(L.Items(0)->Group, "Harbours");
  EXPECT_FALSE(L.Items(1)->IsGroup);
  EXPECT_TRUE(L.Items(1)->ReadOnly);
  EXPECT_EQ(L.Items(3), nullptr);
  EXPECT_EQ(L.Items(-1), nullptr);
  // Contains ignores case in both the text and the group. An empty group does not match WP1, which
  // is filed under "harbours".
  EXPECT_TRUE(L.Contains(QStringLiteral("wp1"), QStringLiteral("HARBOURS")));
  EXPECT_FALSE(L.Contains(QStringLiteral("WP1"), QString()));
}

TEST(TFormMsg, DuplicatesAreListedOnlyWhenAllowed) {
  // The second item differs from the first only in case, and it is dropped unless duplicates are
  // allowed.
  for (const bool Allow : {false, true}) {
    TFormMsg Form(3, Allow);
    Form.AddItem(QStringLiteral("Track 1"), QStringLiteral("Tracks"), nullptr, false, false);
    Form.AddItem(QStringLiteral("TRACK 1"), QStringLiteral("tracks"), nullptr, false, false);
    Form.FillList();
    EXPECT_EQ(Shown(*Form.ListView()->model()),
              Allow ? QStringLiteral("[Tracks] Track 1 TRACK 1") : QStringLiteral("[Tracks] Track 1"));
  }
}

TEST(TFormMsg, GroupsSortWithTheStickyHeaderFirstInBothDirections) {
  SetCurrentLanguage(1);
  TFormMsg Form(3, true);
  Form.AddItem(QStringLiteral("WP10"), QStringLiteral("Harbours"), nullptr, false, false);
  Form.AddItem(QStringLiteral("WP9"), QStringLiteral("Harbours"), nullptr, true, false);
  Form.AddItem(QString(), QStringLiteral("Anchorages"), nullptr, false, false);
  // Both Ungrouped items set the last flag. That group stays first in both sort directions below.
  Form.AddItem(QStringLiteral("Buoy"), QStringLiteral("Ungrouped"), nullptr, false, true);
  Form.AddItem(QStringLiteral("wp2"), QStringLiteral("Ungrouped"), nullptr, false, true);
  // An item with neither text nor group adds no row to the tree.
  Form.AddItem(QString(), QString(), nullptr, false, false);  // nothing at all
  TKvPtr<IBmp32> Picture(Bmp32Create(32, 32, KvBmp32Opaque));
  Form.AddItem(QString(), QStringLiteral("Types"), Picture.get(), false, false);
  Form.AddItem(QStringLiteral("Lighthouse"), QStringLiteral("Types"), Picture.get(), false, false);
  Form.resize(400, 400);
  Form.FillList();
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  const QAbstractItemModel& M = *Form.ListView()->model();
  // Ascending, WP9 comes before WP10, so numbers inside names compare by value. Letter case does
  // not put "wp2" before "Buoy".
  EXPECT_EQ(Shown(M), "[Ungrouped] Buoy wp2 | [Anchorages] | [Harbours] WP9/read-only WP10 | [Types] Lighthouse");
  // The header's click turns the order round; the sticky header stays on top.
  QHeaderView* Header = Form.ListView()->header();
  // Clicks 10 pixels into the first column's header at half its height, which reverses the sort.
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(Header->sectionPosition(0) + 10, Header->height() / 2));
  EXPECT_EQ(Shown(M), "[Ungrouped] wp2 Buoy | [Types] Lighthouse | [Harbours] WP10 WP9/read-only | [Anchorages]");
  // Every group is open; a picture row is 33 pixels high.
  EXPECT_TRUE(Form.ListView()->isExpanded(M.index(1, 0)));
  EXPECT_EQ(Form.ListView()->visualRect(M.index(0, 0, M.index(1, 0))).height(), 33);
}

TEST(TFormMsg, ExecuteIsTrueOnlyForYes) {
  SetCurrentLanguage(1);
  for (const bool Yes : {true, false}) {
    TFormMsg Form(3, true);
    Form.AddItem(QStringLiteral("Route 1"), QStringLiteral("Routes"), nullptr, false, false);
    EXPECT_EQ(Form.ButtonYes()->text(), "&Yes");
    QTimer::singleShot(0, &Form, [&Form, Yes] {
      if (Yes) QTest::mouseClick(Form.ButtonYes(), Qt::LeftButton);
      else QTest::keyClick(&Form, Qt::Key_Escape);
    });
    // Execute returns true after the Yes click and false after Escape.
    EXPECT_EQ(Form.Execute(), Yes);
  }
}

// A deletion of 40 waypoints in 3 groups, as the waypoint manager asks.
void FillDeletion(TFormMsg& Form) {
  Form.SetCaption(QStringLiteral("Delete waypoints"));
  Form.SetMessage(QStringLiteral("The following 40 waypoints will be deleted:"));
  Form.SetQuestion(QStringLiteral("Do you want to delete these waypoints?"));
  Form.SetColumnTitle(QStringLiteral("Waypoint"));
  const char* const Groups[] = {"Ungrouped", "Harbours", "Anchorages"};
  for (int I = 1; I <= 40; ++I)
    Form.AddItem(I % 5 == 0 ? QStringLiteral("Breakwater light %1").arg(I) : QStringLiteral("WP%1").arg(I),
                 QString::fromUtf8(Groups[I % 3]), nullptr, I % 7 == 0, I % 3 == 0);
  Form.resize(480, 520);
  Form.FillList();
}

TEST(TFormMsg, Pictures) {
  SaveWindowPictures(QStringLiteral("FrmMsg"), 3, [] {
    // Builds a new filled dialog for each picture that is saved.
    auto Form = std::make_unique<TFormMsg>(3, true);
    FillDeletion(*Form);
    return Form;
  });
}

}  // namespace
