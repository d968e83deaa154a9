/*
 * Tests the import format page, which splits loaded text files into fields by a text-format
 * profile and marks each line and cell valid or invalid. SetUp builds a profile manager with one
 * profile, "Harbour list", whose first three columns are name, latitude and longitude, split on
 * semicolons with a point decimal separator. It saves that profile to a JSON file in the test
 * home, selects it through the combo box, and loads one fixture together with a file that does not
 * exist. The tests then read the page's tree model: row 0 holds the column kinds, row 1 the value
 * types, and each loaded file is a row below them with its lines as children. They also cover
 * re-splitting when a separator changes, column choices, the save prompt when switching profiles,
 * the leave-page messages and the profile manager callback.
 */
#include <exchange/FraImportFormat.h>
#include <exchange/ImportFormatModel.h>
#include <exchange/ImportTextPreview.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Kind indexes passed to SetKindIndex and ColumnChoice. A later test gives column 1 the Lon kind
// so the profile has two longitudes and no latitude, and then no line is valid.
enum { Name = 1, Lat = 2, Lon = 3 };
// Type indexes are given as CodeDegF - 1, so this value is one above the type index that the
// latitude and longitude columns use.
enum { CodeDegF = 3 };

// The two parts are joined as adjacent string literals, so HARVEX_TEST_DATA must expand to a
// string literal.
QString Fixture(const char* File) { return QStringLiteral(HARVEX_TEST_DATA "/import/") + QLatin1String(File); }

class TFraImportFormatTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // The manager starts empty and gets a file name in the test home before Save, so
    // ChangedProfileIsOfferedForSaving can load the saved file back from there.
    FManager = CreateEmptyTxtFormatProfileManager();
    SetTxtFormatProfileManagerFileName(FManager.get(), FHome + QStringLiteral("/WPTProfiles.json"));
    FProfile = TxtFormatProfileManagerAddProfile(FManager.get(), QStringLiteral("Harbour list"));
    InitWaypointFormatProfile(FProfile, false);
    FProfile->SetFieldSeparator(U';');
    FProfile->SetDecimalSeparator(U'.');
    // Column 0 gets the name kind with type 0. Columns 1 and 2 get latitude and longitude with
    // type CodeDegF - 1.
    const int Kinds[] = {Name, Lat, Lon};
    for (int I = 0; I < 3; ++I) {
      FProfile->GetColumn(I)->SetKindIndex(Kinds[I]);
      FProfile->GetColumn(I)->SetTypeIndex(I == 0 ? 0 : CodeDegF - 1);
    }
    IKvError* Error = nullptr;
    FManager->Save(Error);
    ASSERT_EQ(Error, nullptr) << Why(Error);
    FFrame = std::make_unique<TFrameImportFormat>();
    FFrame->resize(900, 500);
    // ProfileManagerButtonSelectsAgain expects this kind, 1, to reach the OnManageProfiles
    // callback unchanged.
    FFrame->SetProfiles(FManager.get(), 1);
    Choose(QStringLiteral("Harbour list"));
    // The missing file adds no row: the first test expects three top-level rows, which are kinds,
    // types and degrees.txt.
    FFrame->LoadFiles({Fixture("degrees.txt"), FHome + QStringLiteral("/missing.txt")});
  }
  void TearDown() override {
    // The frame was given the raw manager pointer and holds FProfile, so it is destroyed before
    // the manager that owns both.
    FFrame.reset();
    FManager.reset();
    TKvLibTest::TearDown();
  }

  void Choose(const QString& Text) {
    QComboBox* Box = FFrame->ComboBoxProfiles();
    const int Index = Box->findText(Text);
    ASSERT_GE(Index, 0) << Text.toStdString();
    Box->setCurrentIndex(Index);
    // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to act like
    // a user's choice. The frame's profile switch and its save prompt follow from that signal.
    emit Box->activated(Index);
  }

  QModelIndex Cell(int Line, int Column) const {
    const QAbstractItemModel* M = FFrame->ListView()->model();
    // Row 2 is the first loaded file. Its children are the file's text lines, and Column picks the
    // field within a line.
    return M->index(Line, Column, M->index(2, 0));
  }

  TKvPtr<ITxtFormatProfileManager> FManager;
  ITxtFormatProfile* FProfile = nullptr;
  std::unique_ptr<TFrameImportFormat> FFrame;
};

TEST_F(TFraImportFormatTest, ShowsTheFileCheckedAgainstTheProfile) {
  EXPECT_EQ(FFrame->Profile(), FProfile);
  EXPECT_TRUE(FFrame->RadioButtonSepSemicolon()->isChecked());
  EXPECT_TRUE(FFrame->RadioButtonDecSepPoint()->isChecked());
  EXPECT_EQ(FFrame->ComboBoxProfiles()->itemText(0), "Default waypoint profile");
  const QAbstractItemModel* M = FFrame->ListView()->model();
  ASSERT_EQ(M->rowCount(), 3);  // kinds, types, one file
  EXPECT_EQ(M->columnCount(), 6);
  // Row 0, column 1 shows the caption of the kind set on column 1, which is latitude.
  EXPECT_EQ(M->index(0, 1).data().toString(), FormatKindCaption(QStringLiteral("KIND_LATITUDE")));
  EXPECT_EQ(M->index(2, 0).data().toString(), Fixture("degrees.txt"));
  EXPECT_EQ(M->rowCount(M->index(2, 0)), 4);
  EXPECT_EQ(Cell(0, 0).data().toString(), "Harbour");
  EXPECT_EQ(Cell(0, 1).data(Qt::BackgroundRole).value<QColor>(), TColorToQColor(ImportLineValid()));
  EXPECT_EQ(Cell(3, 0).data(Qt::BackgroundRole).value<QColor>(), TColorToQColor(ImportCellValid()));
  EXPECT_EQ(Cell(3, 1).data(Qt::BackgroundRole).value<QColor>(), TColorToQColor(ImportCellInvalid()));

  // The vector starts with five elements and comes back with three, so GetPointRecords replaces
  // the contents instead of appending to them.
  std::vector<TPointData> Records(5);
  FFrame->GetPointRecords(Records);
  ASSERT_EQ(Records.size(), 3u);
  EXPECT_EQ(Records[2].Name, "Wreck");
  EXPECT_EQ(Records[2].Index, 2);
}

// A quote that is not closed on its line (at the start of the first line's name, before the
// second line's sub name) is a plain character: the lines after it stay lines of their own.
TEST_F(TFraImportFormatTest, AnUnclosedQuoteEndsWithItsLine) {
  // The kind is changed on the profile itself, so the files are cleared and loaded again for the
  // new fourth column to take effect.
  FProfile->GetColumn(3)->SetKindIndex(4);  // sub name
  FFrame->ClearFiles();
  FFrame->LoadFiles({Fixture("unclosed-quote.txt")});
  const QAbstractItemModel* M = FFrame->ListView()->model();
  ASSERT_EQ(M->rowCount(), 3);
  EXPECT_EQ(M->columnCount(), 4);
  EXPECT_EQ(M->rowCount(M->index(2, 0)), 3);
  EXPECT_EQ(FFrame->Preview().ValidCount(), 3);
  std::vector<TPointData> Records;
  FFrame->GetPointRecords(Records);
  ASSERT_EQ(Records.size(), 3u);
  EXPECT_EQ(Records[0].Name, "\"Harbour");
  // Latitude is stored in radians: 52.5 degrees gives 52.5 · π / 180.
  EXPECT_NEAR(Records[0].Latitude, 52.5 * std::numbers::pi / 180, 1e-12);
  EXPECT_EQ(Records[0].SubName, "Pier 3");
  EXPECT_EQ(Records[1].Name, "Buoy");
  EXPECT_EQ(Records[1].SubName, "\"by the old pier");
  EXPECT_EQ(Records[2].Name, "Wreck");
  EXPECT_EQ(Records[2].SubName, "deep");
}

TEST_F(TFraImportFormatTest, SeparatorsSplitTheKeptTextAtOnce) {
  // With "other" checked and the edit still empty, the field separator becomes 0. Each line is
  // then a single column and no record is valid.
  FFrame->RadioButtonSepOther()->click();
  EXPECT_TRUE(FFrame->EditSeparator()->isEnabled());
  EXPECT_EQ(FProfile->GetFieldSeparator(), 0u);
  EXPECT_EQ(FFrame->ListView()->model()->columnCount(), 1);
  EXPECT_EQ(FFrame->Preview().ValidCount(), 0);
  // Typing ";" re-splits the text already loaded, without loading it again, and restores all six
  // columns and three valid records.
  QTest::keyClicks(FFrame->EditSeparator(), QStringLiteral(";"));
  EXPECT_EQ(FFrame->ListView()->model()->columnCount(), 6);
  EXPECT_EQ(FFrame->Preview().ValidCount(), 3);

  // With a comma as the decimal separator, the fixture's coordinates no longer parse, so every
  // line is invalid until the point is chosen again.
  FFrame->RadioButtonDecSepComma()->click();
  EXPECT_EQ(FProfile->GetDecimalSeparator(), U',');
  EXPECT_EQ(FFrame->Preview().ValidCount(), 0);
  EXPECT_EQ(Cell(0, 1).data(Qt::BackgroundRole).value<QColor>(), TColorToQColor(ImportCellInvalid()));
  FFrame->RadioButtonDecSepPoint()->click();
  EXPECT_EQ(FFrame->Preview().ValidCount(), 3);
}

TEST_F(TFraImportFormatTest, ColumnKindAndTypeChoices) {
  ITxtFormatColumn* C = FProfile->GetColumn(1);
  const int TypeBefore = C->GetTypeIndex();
  FFrame->ColumnChoice(TImportFormatModel::RowFieldKind, 1, Lon);
  EXPECT_EQ(C->GetKindIndex(), Lon);
  // Changing the kind from latitude to longitude leaves the type index alone.
  EXPECT_EQ(C->GetTypeIndex(), TypeBefore);
  EXPECT_EQ(FFrame->Preview().ValidCount(), 0);  // two longitudes, no latitude
  FFrame->ColumnChoice(TImportFormatModel::RowFieldKind, 1, Name);
  // The name kind offers a single type, so the type cell in row 1 cannot be edited.
  EXPECT_EQ(C->GetTypeCount(), 1);
  EXPECT_FALSE(FFrame->ListView()->model()->flags(FFrame->ListView()->model()->index(1, 1)) & Qt::ItemIsEditable);
  FFrame->ColumnChoice(TImportFormatModel::RowFieldKind, 1, Lat);
  // The type is set again explicitly, so the count of three valid records does not depend on what
  // the name kind left in this column.
  FFrame->ColumnChoice(TImportFormatModel::RowValueType, 1, CodeDegF - 1);
  EXPECT_EQ(FFrame->Preview().ValidCount(), 3);
}

TEST_F(TFraImportFormatTest, ChangedProfileIsOfferedForSaving) {
  FFrame->RadioButtonSepComma()->click();
  ASSERT_TRUE(FProfile->IsModified());
  {
    // Answer replies with the given button, and records how many messages were shown and the last
    // text.
    TMessageAnswer Answer(mbNo);
    Choose(QStringLiteral("Default waypoint profile"));
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text, "Waypoint profile 'Harbour list' has been modified.\r\n\r\nDo you wish to save the changes?");
  }
  // Answering No drops the unsaved change: the profile returns to its saved semicolon separator
  // and is no longer modified.
  EXPECT_FALSE(FProfile->IsModified());
  EXPECT_EQ(FProfile->GetFieldSeparator(), U';');

  Choose(QStringLiteral("Harbour list"));
  FFrame->RadioButtonSepTab()->click();
  ASSERT_EQ(FFrame->Profile(), FProfile);
  ASSERT_EQ(FProfile->GetFieldSeparator(), U'\t');
  ASSERT_TRUE(FProfile->IsModified());
  {
    // Answering Yes writes the profile. The manager is then loaded again from the JSON file to
    // check that the tab separator reached the disk.
    TMessageAnswer Answer(mbYes);
    Choose(QStringLiteral("Default waypoint profile"));
    EXPECT_EQ(Answer.Shown, 1);
  }
  IKvError* Error = nullptr;
  TKvPtr<ITxtFormatProfileManager> Saved =
      LoadTxtFormatProfileManager(FHome + QStringLiteral("/WPTProfiles.json"), Error);
  ASSERT_NE(Saved, nullptr) << Why(Error);
  EXPECT_EQ(TxtFormatProfileManagerFindProfile(Saved.get(), QStringLiteral("Harbour list"))->GetFieldSeparator(), U'\t');
}

TEST_F(TFraImportFormatTest, LeavingThePage) {
  {
    // Three of the four lines are valid, so leaving asks whether to go on. Yes lets the page
    // continue.
    TMessageAnswer Answer(mbYes);
    EXPECT_TRUE(FFrame->CanContinue());
    EXPECT_EQ(Answer.Text,
              "According to the current waypoint profile not all items can be imported.\r\n\r\nDo you wish to continue "
              "anyway ?");
  }
  FFrame->RadioButtonDecSepComma()->click();
  {
    // With no valid line at all, leaving is refused with an OK-only message.
    TMessageAnswer Answer(mbOK);
    EXPECT_FALSE(FFrame->CanContinue());
    EXPECT_TRUE(Answer.Text.startsWith("According to the current waypoint profile no valid waypoints can be imported."));
  }
  FFrame->RadioButtonDecSepPoint()->click();
  FFrame->ClearFiles();
  // With no files loaded, leaving is refused after exactly one message.
  TMessageAnswer Answer(mbOK);
  EXPECT_FALSE(FFrame->CanContinue());
  EXPECT_EQ(Answer.Shown, 1);
}

TEST_F(TFraImportFormatTest, ProfileManagerButtonSelectsAgain) {
  int Opened = 0;
  FFrame->OnManageProfiles = [&](ITxtFormatProfileManager* Manager, int Kind) {
    ++Opened;
    EXPECT_EQ(Kind, 1);
    // The callback deletes the current profile. The frame then selects again, falls back to the
    // default profile, and refills the combo box with that single entry.
    EXPECT_TRUE(Manager->Delete(FProfile));
  };
  FFrame->ButtonProfileManager()->click();
  EXPECT_EQ(Opened, 1);
  EXPECT_TRUE(FFrame->Profile()->IsDefault());
  EXPECT_EQ(FFrame->ComboBoxProfiles()->count(), 1);
  EXPECT_EQ(FFrame->ComboBoxProfiles()->currentText(), "Default waypoint profile");
}

TEST_F(TFraImportFormatTest, Pictures) {
  // The factory builds its own frame, so it repeats SetUp's profile selection, this time loading
  // two fixtures.
  SaveWindowPictures(QStringLiteral("ImportFormat"), 3, [&]() -> std::unique_ptr<QWidget> {
    auto Frame = std::make_unique<TFrameImportFormat>();
    Frame->resize(684, 420);
    Frame->SetProfiles(FManager.get(), 1);
    const int Index = Frame->ComboBoxProfiles()->findText(QStringLiteral("Harbour list"));
    Frame->ComboBoxProfiles()->setCurrentIndex(Index);
    emit Frame->ComboBoxProfiles()->activated(Index);
    Frame->LoadFiles({Fixture("degrees.txt"), Fixture("minutes.txt")});
    return Frame;
  });
}

}  // namespace
