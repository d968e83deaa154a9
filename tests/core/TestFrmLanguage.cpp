/*
 * Tests the language dialog, which lists one row per bit set in its mask and preselects a given
 * language. With the full mask the tests bear out that row R stands for language R+1. Clicking a
 * row changes only the dialog's own captions. OK is enabled only while something is selected. A
 * double click on a row accepts, and ShowLanguageDialog writes the chosen language back only when
 * OK closes it.
 */
#include <core/FrmLanguage.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Clicks the centre of the row's rectangle in the viewport, so selection goes through the view's
// own mouse handling.
void SelectRow(TFormLanguage& F, int Row) {
  QListView* L = F.List();
  const QRect R = L->visualRect(L->model()->index(Row, 0));
  QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, R.center());
}

// Helper that double-clicks a row, so the test reaches the view's double-click handling as a user
// would.
void DoubleClickRow(TFormLanguage& F, int Row) {
  QListView* L = F.List();
  const QRect R = L->visualRect(L->model()->index(Row, 0));
  // A real double click: press, release, then the second press arrives as the double click.
  QTest::mousePress(L->viewport(), Qt::LeftButton, {}, R.center());
  QTest::mouseRelease(L->viewport(), Qt::LeftButton, {}, R.center());
  QTest::mouseDClick(L->viewport(), Qt::LeftButton, {}, R.center());
}

}  // namespace

TEST(FrmLanguage, ListsTheMaskAndPreselects) {
  // The mask has three bits set, giving three rows. The preselected language 2 is the second row.
  TFormLanguage F(0b10000011, 2);  // English, Dutch, Swedish
  F.show();
  ASSERT_EQ(F.List()->model()->rowCount(), 3);
  EXPECT_EQ(F.List()->model()->index(2, 0).data().toString(), QStringLiteral("Svenska"));
  EXPECT_EQ(F.Selected(), 2);
  EXPECT_TRUE(F.ButtonOK()->isEnabled());
  EXPECT_EQ(F.ButtonCancel()->text(), QStringLiteral("Annuleren"));  // captions follow the selection
  EXPECT_EQ(F.windowTitle(), QStringLiteral("Harvex 4"));
}

TEST(FrmLanguage, NothingSelectedMeansEnglishCaptionsAndNoOK) {
  TFormLanguage F(0xFF, 0);
  F.show();
  EXPECT_EQ(F.Selected(), 0);
  EXPECT_FALSE(F.ButtonOK()->isEnabled());
  EXPECT_EQ(F.ButtonOK()->text(), QStringLiteral("OK"));
  EXPECT_EQ(F.ButtonCancel()->text(), QStringLiteral("Cancel"));
  // Clearing the selection does not close the dialog, so its result stays 0.
  F.List()->clearSelection();
  EXPECT_EQ(F.result(), 0);
}

TEST(FrmLanguage, SelectingARowChangesOnlyTheDialogsCaptions) {
  TFormLanguage F(0xFF, 1);
  F.show();
  // With the full mask, row 1 gives language 2 and row 7 gives the captions checked next.
  SelectRow(F, 1);  // Dutch
  EXPECT_EQ(F.Selected(), 2);
  EXPECT_EQ(F.ButtonCancel()->text(), QStringLiteral("Annuleren"));
  SelectRow(F, 7);  // Swedish
  EXPECT_EQ(F.ButtonCancel()->text(), QStringLiteral("Avbryt"));
}

TEST(FrmLanguage, DoubleClickConfirmsTheRow) {
  TFormLanguage F(0xFF, 0);
  F.show();
  DoubleClickRow(F, 2);
  // Row 2 gives language 3, and the double click alone accepts the dialog.
  EXPECT_EQ(F.Selected(), 3);
  EXPECT_EQ(F.result(), QDialog::Accepted);
}

TEST(FrmLanguage, EmptyMaskLeavesOnlyCancel) {
  TFormLanguage F(0, 1);
  F.show();
  EXPECT_EQ(F.List()->model()->rowCount(), 0);
  EXPECT_FALSE(F.ButtonOK()->isEnabled());
  // The list has no rows, so a double click at the viewport's centre hits no item.
  QTest::mouseDClick(F.List()->viewport(), Qt::LeftButton, {}, F.List()->viewport()->rect().center());
  EXPECT_EQ(F.result(), 0);  // a double click on no row confirms nothing
  QTest::mouseClick(F.ButtonCancel(), Qt::LeftButton);
  EXPECT_EQ(F.result(), QDialog::Rejected);
}

TEST(FrmLanguage, ShowLanguageDialogWritesBackOnlyOnOK) {
  int Language = 1;
  // The timer fires once the modal dialog is running. Selecting row 3 and pressing OK writes
  // language 4 back.
  QTimer::singleShot(0, [] {
    auto* F = qobject_cast<TFormLanguage*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    SelectRow(*F, 3);
    QTest::mouseClick(F->ButtonOK(), Qt::LeftButton);
  });
  EXPECT_TRUE(ShowLanguageDialog(0xFF, Language));
  EXPECT_EQ(Language, 4);

  QTimer::singleShot(0, [] {
    auto* F = qobject_cast<TFormLanguage*>(QApplication::activeModalWidget());
    ASSERT_NE(F, nullptr);
    SelectRow(*F, 6);
    // Escape rejects, so Language keeps 4 even though row 6 had been selected.
    QTest::keyClick(F, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowLanguageDialog(0xFF, Language));
  EXPECT_EQ(Language, 4);
}

TEST(FrmLanguage, Pictures) {
  SaveWindowPictures(QStringLiteral("FrmLanguage"), 4, [] { return std::make_unique<TFormLanguage>(0xFF, 4); });
}
