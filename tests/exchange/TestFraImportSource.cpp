/*
 * Tests the three pages of the import wizard by driving their widgets as a user would and checking
 * what each page reports back. The type page maps its radio buttons to numbered import kinds. The
 * single-file page takes such a kind through SetKind, holds one file for it and checks that file
 * in Validate. The multi-file page keeps a list of files for its kind and reads track files as
 * they are added. Messages the pages raise are answered and recorded by a TMessageAnswer held in
 * scope around the step that shows them, so no test blocks on a dialog.
 */
#include <exchange/FraImportFile.h>
#include <exchange/FraImportFiles.h>
#include <exchange/FraImportType.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvLibNavigation.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A path far longer than any page is wide.
QString LongPath() {
  // Twelve copies of the 29-character folder name give a path of 14 + 348 + 18 = 380 characters,
  // ending in the file name that the elision test expects to find at the end of what is shown.
  return QStringLiteral("/home/skipper/") + QStringLiteral("Sailing seasons and passages/").repeated(12) +
         QStringLiteral("Summer cruise.hvdb");
}

// Adjacent string literals join the test data folder macro and "/import/" at compile time, so
// Fixture("degrees.txt") names that file in the data's import folder.
QString Fixture(const char* File) { return QStringLiteral(HARVEX_TEST_DATA "/import/") + QLatin1String(File); }

TEST(TFrameImportTypeTest, KindsAndTextChoices) {
  // A fresh page starts on Binary, with Polars hidden and the Text sub-choices disabled.
  TFrameImportType Frame;
  EXPECT_TRUE(Frame.RadioButtonBinary()->isChecked());
  EXPECT_TRUE(Frame.RadioButtonPolars()->isHidden());
  EXPECT_FALSE(Frame.RadioButtonTextWaypoints()->isEnabled());
  // The kind numbers traced below are Binary 1, Text 4, Text with Routes 5, Tracks 6 and GPX 2.
  EXPECT_EQ(Frame.GetImportKind(), 1);
  Frame.RadioButtonText()->click();
  EXPECT_TRUE(Frame.RadioButtonTextRoutes()->isEnabled());
  EXPECT_EQ(Frame.GetImportKind(), 4);
  Frame.RadioButtonTextRoutes()->click();
  EXPECT_EQ(Frame.GetImportKind(), 5);
  Frame.RadioButtonTracks()->click();
  // Leaving Text disables its sub-choices again, so Tracks reports its own kind rather than a text
  // one.
  EXPECT_FALSE(Frame.RadioButtonTextRoutes()->isEnabled());
  EXPECT_EQ(Frame.GetImportKind(), 6);
  Frame.RadioButtonGPX()->click();
  EXPECT_EQ(Frame.GetImportKind(), 2);
}

// Empty fixture; its base supplies FHome, used below as a scratch home folder.
class TFrameImportFileTest : public TKvLibTest {};

TEST_F(TFrameImportFileTest, KeepsTheFileWhileTheKindStays) {
  TFrameImportFile Frame;
  // Kind 2 is the one whose page speaks of a GPS exchange file, as the label and the message below
  // show.
  Frame.SetKind(2);
  QStringList Labels;
  for (const QLabel* L : Frame.findChildren<QLabel*>()) Labels << L->text();
  // On failure, every label text joined by '|' is printed to show what the page said instead.
  EXPECT_TRUE(Labels.contains(QStringLiteral("Select the GPS exchange file you wish to import")))
      << Labels.join(u'|').toStdString();
  {
    // Answers the empty-file refusal with OK; its scope ends before the file is set, so it catches
    // only this message.
    TMessageAnswer Answer(mbOK);
    EXPECT_FALSE(Frame.Validate());
    EXPECT_EQ(Answer.Text,
              "No or an invalid GPS exchange file has been selected.\r\n\r\nPlease select a valid GPS exchange file.");
  }
  Frame.SetFileName(Fixture("degrees.txt"));
  EXPECT_TRUE(Frame.Validate());
  // Setting the same kind again keeps the chosen file; only a different kind clears both the
  // stored name and the edit.
  Frame.SetKind(2);
  EXPECT_EQ(Frame.FileName(), Fixture("degrees.txt"));
  Frame.SetKind(1);
  EXPECT_TRUE(Frame.FileName().isEmpty());
  EXPECT_TRUE(Frame.EditFilename()->text().isEmpty());
}

// The file field takes a typed path as Browse's choice: whole while typed, the home folder for "~",
// and a path that names no file (or a relative one) refused with the page's message.
TEST_F(TFrameImportFileTest, ATypedPathIsTaken) {
  // A real file under the scratch home, so the "~" case has something to find once HOME points
  // there.
  const QString Own = FHome + QStringLiteral("/Exchange/Summer cruise.gpx");
  QDir().mkpath(FHome + QStringLiteral("/Exchange"));
  ASSERT_TRUE(QFile::copy(Fixture("degrees.txt"), Own));
  const QString Before = qEnvironmentVariable("HOME");
  // HOME is pointed at the scratch folder for the cases so that "~" expands there; the old value
  // is put back after the loop.
  qputenv("HOME", FHome.toUtf8());
  struct Case {
    const char* Name;
    QString Typed;
    bool Taken;
  };
  // Taken: an absolute path, a "~" path and one with blanks around it; refused: a missing file, a
  // relative path and a folder.
  const Case Cases[] = {{"Whole path", Fixture("degrees.txt"), true},
                        {"Home folder", QStringLiteral("~/Exchange/Summer cruise.gpx"), true},
                        {"Blanks around", QStringLiteral("  ") + Own + QStringLiteral(" "), true},
                        {"No such file", FHome + QStringLiteral("/Exchange/Gone.gpx"), false},
                        {"Relative", QStringLiteral("Exchange/Summer cruise.gpx"), false},
                        {"A folder", FHome + QStringLiteral("/Exchange"), false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFrameImportFile Frame;
    Frame.SetKind(2);
    // The page is shown and made the active window so that the simulated keystrokes reach the
    // edit.
    Frame.resize(500, 200);
    Frame.show();
    QApplication::setActiveWindow(&Frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame));
    QLineEdit* Edit = Frame.EditFilename();
    EXPECT_FALSE(Edit->isReadOnly());
    Edit->setFocus();
    // qWaitFor polls for the focus for up to 60000 ms before any keys are sent.
    ASSERT_TRUE(QTest::qWaitFor([Edit] { return Edit->hasFocus(); }, 60000));
    QTest::keyClicks(Edit, C.Typed);
    EXPECT_EQ(Edit->text(), C.Typed);  // what is typed stays as typed
    TMessageAnswer Answer(mbOK);
    // Validate decides from the typed text; a refused path raises the same message as an empty
    // one.
    EXPECT_EQ(Frame.Validate(), C.Taken);
    if (C.Taken) {
      EXPECT_EQ(Answer.Shown, 0);
      EXPECT_TRUE(QFileInfo(Frame.FileName()).isFile()) << Frame.FileName().toStdString();
      // Only the file names are compared, since the stored name is the resolved path while the
      // typed one may start with "~" or blanks.
      EXPECT_EQ(QFileInfo(Frame.FileName()).fileName(), QFileInfo(C.Typed.trimmed()).fileName());
    } else {
      EXPECT_EQ(Answer.Text,
                "No or an invalid GPS exchange file has been selected.\r\n\r\nPlease select a valid GPS exchange file.");
    }
  }
  // The real home is restored before the Browse part, which needs no home expansion.
  qputenv("HOME", Before.toUtf8());
  // A path chosen with Browse and then changed by hand: the changed one counts.
  TFrameImportFile Frame;
  Frame.SetKind(2);
  Frame.show();
  QApplication::setActiveWindow(&Frame);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame));
  // SetFileName sets the file as a Browse choice would; the edit then shows the path with the
  // platform's separators.
  Frame.SetFileName(Fixture("degrees.txt"));
  Frame.EditFilename()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&Frame] { return Frame.EditFilename()->hasFocus(); }, 60000));
  EXPECT_EQ(Frame.EditFilename()->text(), QDir::toNativeSeparators(Fixture("degrees.txt")));
  // Selecting all first makes the typing replace the chosen path rather than add to it.
  Frame.EditFilename()->selectAll();
  QTest::keyClicks(Frame.EditFilename(), Own);
  EXPECT_TRUE(Frame.Validate());
  EXPECT_EQ(Frame.FileName(), Own);
}

// A long path neither widens the page nor hides the file's own name: the edit shows it shortened in
// the middle to its width, the tooltip the whole of it, and the whole is what the wizard reads.
TEST_F(TFrameImportFileTest, ALongPathIsShortenedInTheMiddle) {
  TFrameImportFile Frame;
  Frame.SetKind(1);
  Frame.resize(500, 200);
  Frame.show();
  // The page's least width, measured before any path is set; it must be under 500 pixels for the
  // checks that follow to mean anything.
  const int Least = Frame.minimumSizeHint().width();
  ASSERT_LT(Least, 500);
  Frame.SetFileName(LongPath());
  // The long path must neither raise the least width nor widen the page, while FileName still
  // keeps every character.
  EXPECT_EQ(Frame.minimumSizeHint().width(), Least);
  EXPECT_EQ(Frame.width(), 500);
  EXPECT_EQ(Frame.FileName(), LongPath());
  QLineEdit* Edit = Frame.EditFilename();
  // The tooltip carries the whole path while the edit's text is shortened.
  EXPECT_EQ(Edit->toolTip(), LongPath());
  for (const int Width : {500, 800}) {
    SCOPED_TRACE(Width);
    Frame.resize(Width, 200);
    const QString Shown = Edit->text();
    // U+2026 is the ellipsis that marks where the middle was cut; the start and the file name must
    // both remain.
    EXPECT_TRUE(Shown.contains(QChar(0x2026))) << Shown.toStdString();
    EXPECT_TRUE(Shown.startsWith(QStringLiteral("/home/"))) << Shown.toStdString();
    EXPECT_TRUE(Shown.endsWith(QStringLiteral("Summer cruise.hvdb"))) << Shown.toStdString();
    // At 500 and at 800 pixels the shown text fits the edit less a 10-pixel margin but takes more
    // than half of it, so it is cut only as far as needed.
    EXPECT_LE(QFontMetrics(Edit->font()).horizontalAdvance(Shown), Edit->width() - 10);
    EXPECT_GT(QFontMetrics(Edit->font()).horizontalAdvance(Shown), Edit->width() / 2);
  }
  // Room enough: the whole path.
  Frame.resize(QFontMetrics(Edit->font()).horizontalAdvance(LongPath()) + 600, 200);
  // Resized to the path's full width plus 600 pixels, the edit has room and shows the path uncut.
  EXPECT_EQ(Edit->text(), LongPath());
}

// Fixture whose FEnv gives the multi-file page its environment, including the track folder used
// below.
class TFrameImportFilesTest : public TNavEnvTest {};

TEST_F(TFrameImportFilesTest, AddsEachFileOnceAndChecksThem) {
  TFrameImportFiles Frame(FEnv.get());
  Frame.SetKind(4);
  // minutes.txt, then degrees.txt, then degrees.txt again: the duplicate is dropped and the list
  // comes back as degrees.txt before minutes.txt.
  Frame.AddFiles({Fixture("minutes.txt"), Fixture("degrees.txt")});
  Frame.AddFiles({Fixture("degrees.txt")});
  EXPECT_EQ(Frame.FileNames(), QStringList({Fixture("degrees.txt"), Fixture("minutes.txt")}));
  // Delete is enabled only while a row is selected.
  EXPECT_FALSE(Frame.ButtonDelete()->isEnabled());
  Frame.ListView()->selectionModel()->select(Frame.ListView()->model()->index(0, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(Frame.ButtonDelete()->isEnabled());
  {
    // Delete asks first; answering Yes removes the selected first row, degrees.txt, and exactly
    // one question is shown.
    TMessageAnswer Answer(mbYes);
    Frame.ButtonDelete()->click();
    EXPECT_EQ(Answer.Shown, 1);
  }
  EXPECT_EQ(Frame.FileNames(), QStringList({Fixture("minutes.txt")}));
  EXPECT_TRUE(Frame.Validate());

  // The file exists when it is added and is removed right after, so the list takes it but Validate
  // then finds it missing.
  const QString Gone = FHome + QStringLiteral("/gone.txt");
  QFile(Gone).open(QIODevice::WriteOnly);
  Frame.AddFiles({Gone});
  QFile::remove(Gone);
  {
    TMessageAnswer Answer(mbOK);
    EXPECT_FALSE(Frame.Validate());
    EXPECT_TRUE(Answer.Text.startsWith("Invalid or non existing import files have been selected."));
  }
  // Changing the kind empties the list, and an empty list is refused with its own message.
  Frame.SetKind(5);
  EXPECT_TRUE(Frame.FileNames().isEmpty());
  TMessageAnswer Answer(mbOK);
  EXPECT_FALSE(Frame.Validate());
  EXPECT_TRUE(Answer.Text.startsWith("No import files have been selected."));
}

TEST_F(TFrameImportFilesTest, TrackFilesAreRead) {
  TFrameImportFiles Frame(FEnv.get());
  // Kind 6 is Tracks, whose files the page reads as they are added.
  Frame.SetKind(6);
  const QString Folder = FHome + QStringLiteral("/elsewhere");
  QDir().mkpath(Folder);
  TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
  IKvError* Error = nullptr;
  // Two points, differing in time and in the first coordinate, saved below as a readable track.
  for (int I = 0; I < 2; ++I) Track->AddPoint(46000 + I / 1440.0, {0.9 + I * 1e-4, 0.07}, Error);
  const QString Good = Folder + QStringLiteral("/good.trk");
  SaveNavTrackToFile(Track.get(), Good, Error);
  const QString Bad = Folder + QStringLiteral("/bad.trk");
  QFile F(Bad);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("not a track");
  F.close();
  {
    TMessageAnswer Answer(mbOK);
    // The unreadable file comes first: its refusal is shown, yet the readable one after it is
    // still added.
    Frame.AddFiles({Bad, Good});
    EXPECT_TRUE(Answer.Text.startsWith("Cannot add the file \"bad.trk\".")) << Answer.Text.toStdString();
  }
  EXPECT_EQ(Frame.FileNames(), QStringList({Good}));

  // Files of the program's own track folder are refused as a whole.
  QDir().mkpath(FEnv->TracksFolder);
  // A track saved in the environment's own track folder; adding it is refused with its message and
  // the list stays at the one good file.
  const QString Own = QDir(FEnv->TracksFolder).filePath(QStringLiteral("own.trk"));
  SaveNavTrackToFile(Track.get(), Own, Error);
  TMessageAnswer Answer(mbOK);
  Frame.AddFiles({Own});
  EXPECT_TRUE(Answer.Text.startsWith("The selected track files are already in the track folder of "));
  EXPECT_EQ(Frame.FileNames().size(), 1);
}

// The kind of file stands small inside the sentence, except in German, where nouns keep capitals.
TEST_F(TFrameImportFilesTest, TheInformationNamesTheKindOfFile) {
  // A fresh page for each call, so its labels use whatever language is current when it is built.
  const auto Information = [&] {
    TFrameImportFiles Frame(FEnv.get());
    Frame.SetKind(4);
    QStringList Texts;
    for (const QLabel* L : Frame.findChildren<QLabel*>()) Texts << L->text();
    return Texts.join(u'|');
  };
  EXPECT_TRUE(Information().contains(QStringLiteral("Add the waypoint files you wish to import")));
  // Language 3 is German here, as the expected text shows; language 1 is put back before the check
  // so a failing expectation does not leave the language switched.
  SetCurrentLanguage(3);
  const QString German = Information();
  SetCurrentLanguage(1);
  EXPECT_TRUE(German.contains(QStringLiteral("Fügen Sie die Wegpunktdateien, die Sie importieren möchten")))
      << German.toStdString();
}

TEST_F(TFrameImportFilesTest, Pictures) {
  // Each factory builds a fresh, sized page for SaveWindowPictures; the long-path one pictures the
  // shortened edit.
  SaveWindowPictures(QStringLiteral("ImportType"), 3, [] {
    auto Frame = std::make_unique<TFrameImportType>();
    Frame->resize(664, 380);
    return Frame;
  });
  SaveWindowPictures(QStringLiteral("ImportFile"), 3, [] {
    auto Frame = std::make_unique<TFrameImportFile>();
    Frame->resize(664, 300);
    Frame->SetKind(1);
    Frame->SetFileName(Fixture("degrees.txt"));
    return Frame;
  });
  SaveWindowPictures(QStringLiteral("ImportFile-LongPath"), 3, [] {
    auto Frame = std::make_unique<TFrameImportFile>();
    Frame->resize(664, 300);
    Frame->SetKind(1);
    Frame->SetFileName(LongPath());
    return Frame;
  });
  SaveWindowPictures(QStringLiteral("ImportFiles"), 3, [&] {
    auto Frame = std::make_unique<TFrameImportFiles>(FEnv.get());
    Frame->resize(664, 300);
    Frame->SetKind(4);
    // Three fixture files, so the picture shows several rows.
    Frame->AddFiles({Fixture("degrees.txt"), Fixture("minutes.txt"), Fixture("text.txt")});
    return Frame;
  });
}

}  // namespace
