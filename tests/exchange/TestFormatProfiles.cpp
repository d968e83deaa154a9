/*
 * Tests the waypoint and route profile manager window, the profile editor dialog and the
 * FormatProfileSample helper against a profile file that the fixture writes and then reloads. Each
 * fixture test starts from a saved file that holds the default profile plus Alpha, bravo and
 * Charlie. The file's bytes are kept in FBytes so any later write can be compared byte for byte,
 * and the tests work on a freshly loaded manager. Modal editors are driven through OnEditor, which
 * queues an action to run once the dialog's own event loop is running. Message boxes are answered
 * by TMessageAnswer objects that live for the click that shows them.
 */
#include <exchange/FormatProfileListModel.h>
#include <exchange/FormatProfilePreviewModel.h>
#include <exchange/FrmFormatProfileEditor.h>
#include <exchange/FrmFormatProfileManager.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvException.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <functional>

namespace {

// Acts on the next profile editor that opens (it must close it, or the test's time runs out).
void OnEditor(std::function<void(TFormFormatProfileEditor&)> Act) {
  // A zero timer fires only once control is back in an event loop, and the editor's modal loop is
  // one, so the lambda sees the editor as the active modal widget; if some other widget is active,
  // Act is never called.
  QTimer::singleShot(0, [Act] {
    if (auto* Editor = qobject_cast<TFormFormatProfileEditor*>(QApplication::activeModalWidget())) Act(*Editor);
  });
}

// Reads column 0 of each row in the order the view's model presents it, so the result follows the
// current sort.
QStringList Rows(const TFormFormatProfileManager& Form) {
  QStringList Result;
  const QAbstractItemModel& M = *Form.ListView()->model();
  for (int R = 0; R < M.rowCount(); ++R) Result << M.data(M.index(R, 0)).toString();
  return Result;
}

// A profile file of waypoint profiles: the default one, "Alpha" (the default layout, comma
// separated), "bravo" and "Charlie".
class FormatProfiles : public TKvLibTest {
 protected:
  // Builds the file through a separate empty manager, saves it, records its bytes and then loads
  // FManager from it, so every test starts from state read back from disk.
  void SetUp() override {
    TKvLibTest::SetUp();
    FFile = FHome + QStringLiteral("/Harvex 4.ProfilesWPT");
    TKvPtr<ITxtFormatProfileManager> M = CreateEmptyTxtFormatProfileManager();
    SetTxtFormatProfileManagerFileName(M.get(), FFile);
    // The default profile and each added profile get the same waypoint layout.
    InitWaypointFormatProfile(M->GetDefaultProfile(), true);
    for (const char* Name : {"Alpha", "bravo", "Charlie"}) {
      ITxtFormatProfile* P = TxtFormatProfileManagerAddProfile(M.get(), QString::fromUtf8(Name));
      InitWaypointFormatProfile(P, true);
    }
    // Only Alpha differs from the layout, by using a comma separator; the cancelled-edit test
    // checks that this comma survives.
    TxtFormatProfileManagerFindProfile(M.get(), QStringLiteral("Alpha"))->SetFieldSeparator(U',');
    IKvError* Error = nullptr;
    M->Save(Error);
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_EQ(Error, nullptr) << Why(Error);
    // FBytes is the reference for every "file left alone" check.
    FBytes = ReadFileBytes(FFile);
    FManager = LoadTxtFormatProfileManager(FFile, Error);
    ASSERT_TRUE(FManager) << Why(Error);
  }
  void TearDown() override {
    // The manager is released before the base class tears down, so it is gone before anything the
    // base cleans up.
    FManager.reset();
    TKvLibTest::TearDown();
  }
  // The names in the file as a fresh load reads them, the default profile left out.
  QStringList NamesInFile() const {
    IKvError* Error = nullptr;
    TKvPtr<ITxtFormatProfileManager> M = LoadTxtFormatProfileManager(FFile, Error);
    // A failed load returns a single entry holding the error text, so the failing comparison
    // prints the reason.
    if (!M) return {QStringLiteral("<unreadable: %1>").arg(QString::fromStdString(Why(Error)))};
    QStringList Names;
    // Index 0 is skipped as the default profile. File order is kept, not sorted, so after Alpha is
    // renamed to Zulu this gives Zulu, bravo, Charlie.
    for (int32_t I = 1; I < M->GetCount(); ++I) Names << TxtFormatProfileGetName(M->GetProfile(I));
    return Names;
  }
  void SelectRow(TFormFormatProfileManager& Form, const QString& Name) {
    const QAbstractItemModel& M = *Form.ListView()->model();
    // Each match is selected with ClearAndSelect, so with duplicate names only the last match
    // stays selected. With no match the selection is left as it was.
    for (int R = 0; R < M.rowCount(); ++R)
      if (M.data(M.index(R, 0)).toString() == Name)
        Form.ListView()->selectionModel()->select(M.index(R, 0), QItemSelectionModel::ClearAndSelect);
  }

  QString FFile;
  QByteArray FBytes;
  TKvPtr<ITxtFormatProfileManager> FManager;
};

}  // namespace

TEST_F(FormatProfiles, ManagerListsTheUsersProfilesSortedWithoutTheDefault) {
  // The second argument picks the profile kind; 1 gives the waypoint titles, and 2 gives the route
  // title checked below.
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Waypoint profile manager"));
  EXPECT_EQ(Form.ListView()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Waypoint profiles"));
  // The sort ignores case, so "bravo" sits between Alpha and Charlie, and the default profile is
  // not listed.
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie"}));
  // Emitting the header's signal directly flips the sort order: the first click sorts descending
  // and the second sorts ascending again.
  Form.ListView()->header()->sectionClicked(0);
  EXPECT_EQ(Rows(Form), (QStringList{"Charlie", "bravo", "Alpha"}));
  Form.ListView()->header()->sectionClicked(0);
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie"}));

  // Edit and Delete want exactly one row.
  EXPECT_FALSE(Form.ButtonProfileEdit()->isEnabled());
  SelectRow(Form, QStringLiteral("bravo"));
  EXPECT_TRUE(Form.ButtonProfileEdit()->isEnabled());
  EXPECT_TRUE(Form.ButtonProfileDelete()->isEnabled());
  // With all three rows selected, Edit and Delete are disabled again.
  Form.ListView()->selectAll();
  EXPECT_FALSE(Form.ButtonProfileEdit()->isEnabled());
  EXPECT_FALSE(Form.ButtonProfileDelete()->isEnabled());

  TFormFormatProfileManager Routes(FManager.get(), 2, nullptr);
  EXPECT_EQ(Routes.windowTitle(), QStringLiteral("Route profile manager"));
}

TEST_F(FormatProfiles, CancelledAddAndEditLeaveTheFileAndTheProfilesAsTheyWere) {
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  // Count includes the default profile.
  const int Count = FManager->GetCount();
  bool Opened = false;
  OnEditor([&](TFormFormatProfileEditor& Editor) {
    Opened = true;
    EXPECT_EQ(Editor.EditProfileName()->text(), QStringLiteral("New waypoint profile"));
    Editor.EditProfileName()->setText(QStringLiteral("Changed"));
    QTest::mouseClick(Editor.ButtonCancel(), Qt::LeftButton);
  });
  // The click returns only after the queued action has closed the modal editor, so Opened is
  // already set when it is checked.
  QTest::mouseClick(Form.ButtonProfileAdd(), Qt::LeftButton);
  EXPECT_TRUE(Opened);
  EXPECT_EQ(FManager->GetCount(), Count);
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie"}));
  // A cancelled Add writes nothing, so the file is unchanged byte for byte.
  EXPECT_EQ(ReadFileBytes(FFile), FBytes);

  SelectRow(Form, QStringLiteral("Alpha"));
  Opened = false;
  OnEditor([&](TFormFormatProfileEditor& Editor) {
    Opened = true;
    EXPECT_EQ(Editor.EditProfileName()->text(), QStringLiteral("Alpha"));
    EXPECT_TRUE(Editor.RadioButtonSepComma()->isChecked());
    Editor.EditProfileName()->setText(QStringLiteral("Changed"));
    QTest::mouseClick(Editor.RadioButtonSepSemicolon(), Qt::LeftButton);
    // Escape closes the dialog the way Cancel does; the name and separator edits made just before
    // must not reach Alpha.
    QTest::keyClick(&Editor, Qt::Key_Escape);
  });
  QTest::mouseClick(Form.ButtonProfileEdit(), Qt::LeftButton);
  EXPECT_TRUE(Opened);
  // Alpha is still found under its old name, so the rename was discarded along with the separator
  // change.
  ITxtFormatProfile* Alpha = TxtFormatProfileManagerFindProfile(FManager.get(), QStringLiteral("Alpha"));
  ASSERT_NE(Alpha, nullptr);
  EXPECT_EQ(Alpha->GetFieldSeparator(), U',');
  EXPECT_EQ(ReadFileBytes(FFile), FBytes);
}

TEST_F(FormatProfiles, ConfirmedAddAndEditSaveTheWholeFile) {
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  OnEditor([](TFormFormatProfileEditor& Editor) {
    Editor.EditProfileName()->setText(QStringLiteral("Delta"));
    QTest::mouseClick(Editor.RadioButtonSepSemicolon(), Qt::LeftButton);
    QTest::mouseClick(Editor.ButtonOk(), Qt::LeftButton);
  });
  QTest::mouseClick(Form.ButtonProfileAdd(), Qt::LeftButton);
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie", "Delta"}));
  // The file keeps its own order, with the new profile appended last.
  EXPECT_EQ(NamesInFile(), (QStringList{"Alpha", "bravo", "Charlie", "Delta"}));
  {
    IKvError* Error = nullptr;
    // A separate load shows that the separator and kind were written to disk and not only kept in
    // memory.
    TKvPtr<ITxtFormatProfileManager> M = LoadTxtFormatProfileManager(FFile, Error);
    ITxtFormatProfile* Delta = TxtFormatProfileManagerFindProfile(M.get(), QStringLiteral("Delta"));
    ASSERT_NE(Delta, nullptr);
    EXPECT_EQ(Delta->GetFieldSeparator(), U';');
    EXPECT_EQ(Delta->GetKind(), TxtProfileKindWaypoint);
    EXPECT_EQ(Delta->GetColumnKindCount(), 8);
  }
  // The new profile is selected: its editor renames it back, and the file is what it was with it.
  ASSERT_TRUE(Form.ButtonProfileEdit()->isEnabled());
  OnEditor([](TFormFormatProfileEditor& Editor) {
    Editor.EditProfileName()->setText(QStringLiteral("Echo"));
    // Return in the name edit accepts the dialog the way Ok does.
    QTest::keyClick(Editor.EditProfileName(), Qt::Key_Return);
  });
  QTest::mouseClick(Form.ButtonProfileEdit(), Qt::LeftButton);
  // The rename keeps the profile's place in the file.
  EXPECT_EQ(NamesInFile(), (QStringList{"Alpha", "bravo", "Charlie", "Echo"}));
}

TEST_F(FormatProfiles, RenamingInPlaceSavesTheWholeFileAndAnEmptyNameIsIgnored) {
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  QAbstractItemModel& M = *Form.ListView()->model();
  // Row 0 is Alpha in the sorted view; setData renames it and reports success.
  EXPECT_TRUE(M.setData(M.index(0, 0), QStringLiteral("Zulu")));
  // Processing events lets any work queued by the rename run before the checks.
  QCoreApplication::processEvents();
  // The view re-sorts Zulu to the end, while the file keeps it in Alpha's old place.
  EXPECT_EQ(Rows(Form), (QStringList{"bravo", "Charlie", "Zulu"}));
  EXPECT_EQ(NamesInFile(), (QStringList{"Zulu", "bravo", "Charlie"}));
  // Back to the old name: byte for byte the file it was.
  EXPECT_TRUE(M.setData(M.index(2, 0), QStringLiteral("Alpha")));
  QCoreApplication::processEvents();
  // Byte-identical output shows that each save writes the whole file from the profiles, giving the
  // same bytes for the same content.
  EXPECT_EQ(ReadFileBytes(FFile), FBytes);

  // An empty name is refused: setData returns false, and neither the rows nor the file change.
  EXPECT_FALSE(M.setData(M.index(0, 0), QString()));
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie"}));
  EXPECT_EQ(ReadFileBytes(FFile), FBytes);
}

TEST_F(FormatProfiles, DeleteAsksAndSavesOnYesOnly) {
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  SelectRow(Form, QStringLiteral("bravo"));
  {
    // Answers the confirmation with No and records how often a message was shown and its text.
    TMessageAnswer No(mbNo);
    QTest::mouseClick(Form.ButtonProfileDelete(), Qt::LeftButton);
    EXPECT_EQ(No.Shown, 1);
    EXPECT_EQ(No.Text, QStringLiteral("Are you sure you want to delete the selected format profile?"));
  }
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "bravo", "Charlie"}));
  EXPECT_EQ(ReadFileBytes(FFile), FBytes);
  {
    TMessageAnswer Yes(mbYes);
    QTest::mouseClick(Form.ButtonProfileDelete(), Qt::LeftButton);
    EXPECT_EQ(Yes.Shown, 1);
  }
  EXPECT_EQ(Rows(Form), (QStringList{"Alpha", "Charlie"}));
  EXPECT_EQ(NamesInFile(), (QStringList{"Alpha", "Charlie"}));
  // After the delete no row is selected, so Delete is disabled.
  EXPECT_FALSE(Form.ButtonProfileDelete()->isEnabled());
  // The remaining three are the default profile, Alpha and Charlie.
  EXPECT_EQ(FManager->GetCount(), 3);  // the default profile stays
}

TEST_F(FormatProfiles, AFailingSaveThrowsAndLeavesTheFileAlone) {
  TFormFormatProfileManager Form(FManager.get(), 1, nullptr);
  // Something else took the file's place: the manager refuses to write over it.
  const QByteArray Foreign("not a profile file");
  // The file on disk no longer matches what the manager loaded.
  ASSERT_TRUE(WriteFileBytes(FFile, Foreign));
  ITxtFormatProfile* Alpha = TxtFormatProfileManagerFindProfile(FManager.get(), QStringLiteral("Alpha"));
  // ListViewNewText is the path taken by an in-place rename; its save fails with an Exception
  // instead of writing.
  EXPECT_THROW(Form.ListViewNewText(Alpha, QStringLiteral("Zulu")), Exception);
  EXPECT_EQ(ReadFileBytes(FFile), Foreign);
  // The rename stays in memory even though it was not saved.
  EXPECT_EQ(TxtFormatProfileGetName(Alpha), QStringLiteral("Zulu"));  // kept in memory
}

TEST(FormatProfileSample, RowsAreExact) {
  const struct {
    const char* Kind;
    int AngleType;
    int Row;
    char16_t Decimal;
    const char* Text;
  } Cases[] = {{KIND_NAME, 0, 1, '.', "Name 01"},        {KIND_GROUP, 0, 10, '.', "Group 10"},
               {KIND_SUBNAME, 0, 3, '.', "Sub name 03"}, {KIND_TYPE, 0, 7, '.', "Type 07"},
               {KIND_HEIGHT, 0, 1, '.', "125.2500"},     {KIND_PROXIMITY, 0, 1, ',', "235,4700"},
               {KIND_RADIUS, 0, 1, '.', "50.0000"},      {KIND_LATITUDE, 1, 1, '.', "0.9245"},
               {KIND_LATITUDE, 2, 1, '.', "52"},         {KIND_LATITUDE, 3, 1, ',', "52,9693"},
               {KIND_LATITUDE, 4, 1, '.', "58"},         {KIND_LATITUDE, 5, 1, '.', "58.1590"},
               {KIND_LATITUDE, 6, 1, '.', "20.5200"},    {KIND_LONGITUDE, 1, 1, '.', "0.0978"},
               {KIND_LONGITUDE, 2, 1, '.', "5"},         {KIND_LONGITUDE, 3, 1, '.', "5.6057"},
               {KIND_LONGITUDE, 4, 1, '.', "36"},        {KIND_LONGITUDE, 5, 1, ',', "36,3420"},
               {KIND_LONGITUDE, 6, 1, '.', "20.5200"},   {KIND_LATITUDE, 8, 1, '.', ""},
               {KIND_UNDEFINED, 0, 1, '.', ""},          {"KIND_SOMETHING", 0, 1, '.', ""}};
  // Streaming the kind and angle type into the failure message identifies which case failed.
  for (const auto& Case : Cases)
    EXPECT_EQ(FormatProfileSample(QString::fromUtf8(Case.Kind), Case.AngleType, Case.Row, QChar(Case.Decimal)),
              QString::fromUtf8(Case.Text))
        << Case.Kind << " " << Case.AngleType;
  // Position texts: degrees, minutes and seconds with 7 decimals and the hemisphere letter
  // (52.969317906° = 52° 58' 9.5444626", 5.605698746° = 5° 36' 20.5154871").
  EXPECT_EQ(FormatProfileSample(QString::fromUtf8(KIND_LATITUDE), 7, 1, QLatin1Char('.')),
            QString::fromUtf8("52° 58' 09.5444626\" N"));
  EXPECT_EQ(FormatProfileSample(QString::fromUtf8(KIND_LONGITUDE), 7, 1, QLatin1Char('.')),
            QString::fromUtf8("005° 36' 20.5154871\" E"));
}

TEST_F(FormatProfiles, EditorPreviewAndColumnChoices) {
  // The editor works on a copy owned here, so its radio buttons change Copy and not the manager's
  // Alpha.
  TKvPtr<ITxtFormatProfile> Copy(FManager->CreateCopy(TxtFormatProfileManagerFindProfile(FManager.get(), "Alpha")));
  TFormFormatProfileEditor Editor(Copy.get(), 1, nullptr);
  Editor.show();
  EXPECT_EQ(Editor.windowTitle(), QStringLiteral("Edit waypoint profile"));
  TFormatProfilePreviewModel& M = *Editor.Model();
  ASSERT_EQ(M.columnCount(), 4);
  // The 12 rows are a caption row, a type row (row 1) and ten sample rows (rows 2 to 11).
  EXPECT_EQ(M.rowCount(), 12);
  // The default layout: name, latitude and longitude in decimal degrees, sub name.
  const auto Row = [&M](int R) {
    QStringList Texts;
    for (int C = 0; C < M.columnCount(); ++C) Texts << M.index(R, C).data().toString();
    return Texts;
  };
  EXPECT_EQ(Row(0), (QStringList{"Name", "Latitude", "Longitude", "Sub name"}));
  EXPECT_EQ(Row(2), (QStringList{"Name 01", "52.9693", "5.6057", "Sub name 01"}));
  EXPECT_EQ(Row(11), (QStringList{"Name 10", "52.9693", "5.6057", "Sub name 10"}));
  // The decimal comma changes both the copy and the preview at once.
  QTest::mouseClick(Editor.RadioButtonDecSepComma(), Qt::LeftButton);
  EXPECT_EQ(Copy->GetDecimalSeparator(), U',');
  // Row 3 is the second sample row; the latitude is the same in every row.
  EXPECT_EQ(Row(3)[1], QStringLiteral("52,9693"));

  // A text column offers one type only: not editable, no button.
  EXPECT_EQ(M.index(1, 0).data(TFormatProfilePreviewModel::ChoicesRole).toInt(), 1);
  EXPECT_FALSE(M.flags(M.index(1, 0)) & Qt::ItemIsEditable);
  EXPECT_TRUE(M.flags(M.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(M.flags(M.index(2, 0)) & Qt::ItemIsEditable);

  // Latitude to longitude keeps the type; to name it becomes text. Through the drop-down itself.
  const auto Pick = [&](int Column, int Row0, const QString& Caption) {
    // Clicking a cell opens a combo box as a child of the view; the pick is made by setting the
    // index and emitting activated, as a user's choice would.
    Editor.ListViewColumnClick(M.index(Row0, Column));
    auto* Combo = Editor.ListView()->findChild<QComboBox*>();
    ASSERT_NE(Combo, nullptr);
    const int I = Combo->findText(Caption);
    ASSERT_GE(I, 0) << Caption.toStdString();
    Combo->setCurrentIndex(I);
    emit Combo->activated(I);
    Combo->hidePopup();
    // Deferred deletes are flushed so that the closed combo box is destroyed, and the next Pick's
    // findChild cannot return the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  };
  // The type caption of column 1 before any change.
  const QString DecimalDegrees = M.index(1, 1).data().toString();
  // Latitude to longitude keeps the type row's caption, while the samples switch to longitude and
  // keep the comma set earlier.
  Pick(1, 0, QStringLiteral("Longitude"));
  EXPECT_EQ(M.index(1, 1).data().toString(), DecimalDegrees);
  EXPECT_EQ(M.index(2, 1).data().toString(), QStringLiteral("5,6057"));
  Pick(1, 0, QStringLiteral("Name"));
  // Changing the kind to Name sets the type row to the text type's caption.
  EXPECT_EQ(M.index(1, 1).data().toString(), FormatTypeCaption(QString::fromUtf8(TYPE_TEXT)));
  EXPECT_EQ(M.index(2, 1).data().toString(), QStringLiteral("Name 01"));

  // The separators: Other takes the edit's character.
  QTest::mouseClick(Editor.RadioButtonSepOther(), Qt::LeftButton);
  // Only Other enables the separator edit.
  EXPECT_TRUE(Editor.EditSeparator()->isEnabled());
  Editor.EditSeparator()->setText(QStringLiteral("|"));
  EXPECT_EQ(Copy->GetFieldSeparator(), U'|');
  Editor.EditSeparator()->clear();
  // Clearing the edit leaves the separator as 0.
  EXPECT_EQ(Copy->GetFieldSeparator(), char32_t(0));
  QTest::mouseClick(Editor.RadioButtonSepTab(), Qt::LeftButton);
  EXPECT_FALSE(Editor.EditSeparator()->isEnabled());
  // Tab disables the edit again and sets a tab character.
  EXPECT_EQ(Copy->GetFieldSeparator(), U'\t');
}

TEST_F(FormatProfiles, RouteProfilesOfferTheFiveRouteKinds) {
  TKvPtr<ITxtFormatProfileManager> Routes = CreateEmptyTxtFormatProfileManager();
  ITxtFormatProfile* P = TxtFormatProfileManagerAddProfile(Routes.get(), QStringLiteral("Legs"));
  InitRouteFormatProfile(P, true);
  // Here the editor changes P directly, with kind 2 for routes.
  TFormFormatProfileEditor Editor(P, 2, nullptr);
  EXPECT_EQ(Editor.windowTitle(), QStringLiteral("Edit route profile"));
  TFormatProfilePreviewModel& M = *Editor.Model();
  // Clicking the caption cell of column 0 opens the kind combo box.
  Editor.ListViewColumnClick(M.index(0, 0));
  auto* Combo = Editor.ListView()->findChild<QComboBox*>();
  ASSERT_NE(Combo, nullptr);
  QStringList Kinds;
  for (int I = 0; I < Combo->count(); ++I) Kinds << Combo->itemText(I);
  EXPECT_EQ(Kinds.size(), 5);
  EXPECT_TRUE(Kinds.contains(FormatKindCaption(QString::fromUtf8(KIND_RADIUS))));
  EXPECT_FALSE(Kinds.contains(FormatKindCaption(QString::fromUtf8(KIND_PROXIMITY))));
  // This sample equals FormatProfileSample's radius text.
  EXPECT_EQ(M.index(2, 3).data().toString(), QStringLiteral("50.0000"));
}

TEST_F(FormatProfiles, EditorRefusesOkWithoutAName) {
  TKvPtr<ITxtFormatProfile> Copy(FManager->CreateCopy(TxtFormatProfileManagerFindProfile(FManager.get(), "Alpha")));
  TFormFormatProfileEditor Editor(Copy.get(), 1, nullptr);
  Editor.show();
  // A name of spaces only counts as empty.
  Editor.EditProfileName()->setText(QStringLiteral("   "));
  {
    TMessageAnswer Answer;
    QTest::mouseClick(Editor.ButtonOk(), Qt::LeftButton);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_EQ(Answer.Text,
              QStringLiteral("The format profile name cannot be empty.\r\n\r\nPlease enter a format profile name."));
  }
  EXPECT_TRUE(Editor.isVisible());
  // After the refusal the dialog stays open and is not accepted.
  EXPECT_NE(Editor.result(), int(QDialog::Accepted));
  // Cancel needs no name.
  TMessageAnswer None;
  QTest::mouseClick(Editor.ButtonCancel(), Qt::LeftButton);
  EXPECT_FALSE(Editor.isVisible());
  EXPECT_EQ(None.Shown, 0);
}

TEST_F(FormatProfiles, Pictures) {
  SaveWindowPictures(QStringLiteral("FormatProfileManager"), 3, [&] {
    auto Form = std::make_unique<TFormFormatProfileManager>(FManager.get(), 1, nullptr);
    // bravo is selected so the picture shows Edit and Delete enabled.
    SelectRow(*Form, QStringLiteral("bravo"));
    return Form;
  });
  SaveWindowPictures(QStringLiteral("FormatProfileEditor"), 3, [&] {
    ITxtFormatProfile* Alpha = TxtFormatProfileManagerFindProfile(FManager.get(), QStringLiteral("Alpha"));
    // Alpha here is the manager's own profile, not a copy.
    Alpha->GetColumn(5);  // two open columns after the layout
    auto Form = std::make_unique<TFormFormatProfileEditor>(Alpha, 1, nullptr);
    return Form;
  });
}
