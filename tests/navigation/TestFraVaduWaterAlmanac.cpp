/*
 * Tests the almanac picture panel TFrameVaduWaterAlmanac, which opens an entry file listing
 * picture paths and stacks the pictures it loads in a scroll box. The fixture writes a test
 * almanac with one harbour and three pictures into a publisher folder, writes entry files into the
 * almanac folder, and opens them through Open, which answers any modal error message from a timer
 * and returns its text. The tests cover picture order, heights and positions, the help button,
 * failures that keep earlier pictures or stop at a bad line, refusal of entry files outside the
 * almanac folder or damaged, night colours and Rebuild, and scrolling when the pictures are taller
 * than the panel.
 */
#include <core/HTMLBrowser.h>
#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvControls.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvWaterAlmanacs.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <navigation/FraVaduWaterAlmanac.h>

#include "support/AlmanacFixtures.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <memory>

namespace {

// The panel in a window of a docked panel's size, on pictures of an almanac below the test home.
class TFrameAlmanacTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // Entry files are written under FAlmanacs, the almanac and its pictures under FPublisher.
    FAlmanacs = FHome + QStringLiteral("/data/Almanacs/");
    FPublisher = FHome + QStringLiteral("/publisher/");
    // Three pictures of different heights, one harbour.
    WriteTestAlmanac(FPublisher + QStringLiteral("Coast.almanac"), MakeTestAlmanac(QStringLiteral("Coast"), 1, 3));
    // FLines holds the three picture paths in file order, the lines an entry file lists.
    for (int I = 0; I < 3; ++I) FLines << FPublisher + QStringLiteral("pictures/h0_%1.png").arg(I);
    FWindow = std::make_unique<QWidget>();
    FWindow->resize(260, 320);
    // FWindow is its Qt parent, so resetting FWindow also deletes the frame.
    FFrame = new TFrameVaduWaterAlmanac(FWindow.get());
    FFrame->resize(FWindow->size());
    // Gives the frame the almanac folder and the list of publisher folders used by the tests
    // below.
    FFrame->SetAlmanacFolders(FAlmanacs, {FPublisher});
  }
  void TearDown() override {
    // The window and frame go first, then night mode is switched off and finalized and language 1
    // set again, so nothing carries over to the next test.
    FWindow.reset();
    if (NightScreen()) NightScreen()->SetActive(false);
    NightScreenFinalize();
    SetCurrentLanguage(1);
    TKvLibTest::TearDown();
  }

  // Writes an entry file with the given lines into the Coast folder of the almanac folder and
  // returns its path.
  QString EntryFile(const QString& Name, const QStringList& Lines) const {
    const QString File = FAlmanacs + QStringLiteral("Coast/") + Name;
    EXPECT_TRUE(WriteFileBytes(File, TestEntryFileBytes(Lines)));
    return File;
  }

  // Opens FileName, answering the error message if one comes; the message's text ("" none).
  QString Open(const QString& FileName) {
    QString Message;
    // OpenFile may show a modal message; the timer fires every 10 ms inside its event loop, reads
    // the text and clicks OK so OpenFile can return.
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
      if (auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
        Message = Form->Message()->text();
        Form->Button(mbOK)->click();
      }
    });
    Answer.start(10);
    // Answer stops when it leaves scope, so no later dialog is answered by it.
    FFrame->OpenFile(FileName);
    return Message;
  }

  // Heights of the shown picture widgets, in display order.
  std::vector<int> Heights() const {
    std::vector<int> Result;
    for (const TImage* Image : FFrame->Images()) Result.push_back(Image->height());
    return Result;
  }

  QString FAlmanacs, FPublisher;
  QStringList FLines;
  std::unique_ptr<QWidget> FWindow;
  TFrameVaduWaterAlmanac* FFrame = nullptr;
};

// The message expected for every entry file that cannot be used in these tests.
const QString NotFound = QStringLiteral(
    "The marina facilities information file could not be found.\r\n\r\nThis indicates a bad installation of the the "
    "marina facilities.");

TEST_F(TFrameAlmanacTest, ThreeLinesShowThreePicturesStackedWithAGapBelowEach) {
  FWindow->show();
  EXPECT_EQ(Open(EntryFile(QStringLiteral("Entries_0000.wal"), FLines)), QString());
  ASSERT_EQ(FFrame->Images().size(), 3u);
  // Lets the pending layout run before positions are read.
  QApplication::processEvents();
  // The fixture's pictures are 60, 80 and 100 pixels high.
  EXPECT_EQ(Heights(), (std::vector<int>{70, 90, 110}));
  // Top to bottom in file order, each directly below the last; the colours tell the pictures apart.
  const uint32_t Colors[] = {0xFFB3D9FF, 0xFFFFE0B3, 0xFFC8F0C8};
  // Each picture's y is the sum of the heights above it, and each height already includes the gap
  // below (60 becomes 70).
  int Y = 0;
  for (size_t I = 0; I < 3; ++I) {
    const TImage* Image = FFrame->Images()[I];
    EXPECT_EQ(Image->y(), Y) << I;
    Y += Image->height();
    EXPECT_EQ(Image->Picture().pixel(5, 5), QColor::fromRgb(Colors[I]).rgb()) << I;
  }
  EXPECT_EQ(FFrame->ButtonHelp->text(), QStringLiteral("Help"));
  // Help opens the HTML help window on the marina facilities page; it is closed again so it does
  // not stay open into later tests.
  FFrame->ButtonHelp->click();
  ASSERT_NE(HTMLHelper().Window(), nullptr);
  EXPECT_EQ(QFileInfo(HTMLHelper().Window()->HTMLViewer()->source().toLocalFile()).fileName(),
            QStringLiteral("marina-facilities.html"));
  HTMLHelper().Window()->close();
}

TEST_F(TFrameAlmanacTest, MissingFilesAndFailedLinesShowTheMessageAndKeepEarlierPictures) {
  EXPECT_EQ(Open(EntryFile(QStringLiteral("Entries_0000.wal"), FLines)), QString());
  ASSERT_EQ(FFrame->Images().size(), 3u);

  // A file that does not exist: the pictures shown stay.
  EXPECT_EQ(Open(FAlmanacs + QStringLiteral("Coast/Entries_0009.wal")), NotFound);
  EXPECT_EQ(FFrame->Images().size(), 3u);
  // An empty name closes silently.
  EXPECT_EQ(Open(QString()), QString());
  EXPECT_EQ(FFrame->Images().size(), 3u);

  struct Case {
    const char* Name;
    QStringList Lines;
    size_t Shown;
  };
  // Shown counts the pictures kept: one when the second file is missing, none when the first lies
  // outside the almanac, two when the third is not a picture.
  const Case Cases[] = {
      {"second line missing", {FLines[0], FPublisher + QStringLiteral("pictures/none.png"), FLines[2]}, 1},
      {"first line outside the almanac", {FHome + QStringLiteral("/elsewhere.png"), FLines[1]}, 0},
      {"a line that is not a picture", {FLines[0], FLines[1], FPublisher + QStringLiteral("Coast.almanac")}, 2},
  };
  // The outside picture does exist, so the second case fails on its place and not on a missing
  // file.
  WriteTestPicture(FHome + QStringLiteral("/elsewhere.png"), 20, 20, 0xFFFF0000, {});
  for (const Case& C : Cases) {
    EXPECT_EQ(Open(EntryFile(QStringLiteral("Entries_0001.wal"), C.Lines)), NotFound) << C.Name;
    EXPECT_EQ(FFrame->Images().size(), C.Shown) << C.Name;
  }
}

TEST_F(TFrameAlmanacTest, EntryFilesOutsideTheAlmanacFolderAreNotOpened) {
  const QString Outside = FHome + QStringLiteral("/Downloads/Entries_0000.wal");
  ASSERT_TRUE(WriteFileBytes(Outside, TestEntryFileBytes(FLines)));
  const QString Damaged = FAlmanacs + QStringLiteral("Coast/Entries_0002.wal");
  // The same lines written with 0x7FFFFFFF passed to TestEntryFileBytes.
  ASSERT_TRUE(WriteFileBytes(Damaged, TestEntryFileBytes(FLines, 0x7FFFFFFF)));
  // A path outside, a path that climbs out of the almanac folder with "..", and the damaged file
  // each give the message and leave no pictures.
  for (const QString& File : {Outside, FAlmanacs + QStringLiteral("../Downloads/Entries_0000.wal"), Damaged}) {
    EXPECT_EQ(Open(File), NotFound) << qPrintable(File);
    EXPECT_TRUE(FFrame->Images().empty()) << qPrintable(File);
  }
}

TEST_F(TFrameAlmanacTest, NightViewShowsNightColoursAndTheConvertedBackground) {
  // Night mode is on before opening, so the pictures are drawn in night colours from the start.
  NightScreenAttach(GetNightScreen());
  NightScreen()->SetActive(true);
  EXPECT_EQ(Open(EntryFile(QStringLiteral("Entries_0000.wal"), FLines)), QString());
  ASSERT_EQ(FFrame->Images().size(), 3u);
  const float I = NightScreen()->GetIntensity();
  // The alpha is forced opaque on both sides, so only the colour converted by KvNightColorOf at
  // the current intensity is compared.
  EXPECT_EQ(FFrame->Images()[0]->Picture().pixel(5, 5) | 0xFF000000, KvNightColorOf(0xFFB3D9FF, I) | 0xFF000000);
  // The scroll viewport's background is the panel background converted the same way.
  EXPECT_EQ(FFrame->ScrollBox->viewport()->palette().color(QPalette::Window).rgb(),
            QColor::fromRgb(KvNightColorOf(0xFFF5F5F5, I)).rgb());
  // Back to day: Rebuild, as the main window calls it, draws the day pictures again.
  NightScreen()->SetActive(false);
  FFrame->Rebuild();
  EXPECT_EQ(FFrame->Images()[0]->Picture().pixel(5, 5), QColor::fromRgb(0xFFB3D9FF).rgb());
  EXPECT_EQ(FFrame->ScrollBox->viewport()->palette().color(QPalette::Window).rgb(), QColor(0xF5, 0xF5, 0xF5).rgb());
}

TEST_F(TFrameAlmanacTest, RebuiltWhileShownThePicturesStayStackedAndScroll) {
  // A harbour with six pictures, more than the panel's height holds.
  WriteTestAlmanac(FPublisher + QStringLiteral("Coast.almanac"), MakeTestAlmanac(QStringLiteral("Coast"), 1, 6));
  QStringList Lines;
  for (int I = 0; I < 6; ++I) Lines << FPublisher + QStringLiteral("pictures/h0_%1.png").arg(I);
  const QString File = EntryFile(QStringLiteral("Entries_0000.wal"), Lines);
  FWindow->show();
  // A three-picture file first and then the six-picture one, so the panel is rebuilt while shown.
  EXPECT_EQ(Open(EntryFile(QStringLiteral("Entries_0001.wal"), FLines)), QString());
  EXPECT_EQ(Open(File), QString());
  QApplication::processEvents();
  ASSERT_EQ(FFrame->Images().size(), 6u);
  for (size_t I = 1; I < 6; ++I)
    EXPECT_EQ(FFrame->Images()[I]->y(), FFrame->Images()[I - 1]->geometry().bottom() + 1) << I;
  // Six pictures are taller than the 320-pixel window, so the vertical scroll bar gets a range.
  EXPECT_GT(FFrame->ScrollBox->verticalScrollBar()->maximum(), 0);
}

TEST_F(TFrameAlmanacTest, Pictures) {
  WriteTestAlmanac(FPublisher + QStringLiteral("Coast.almanac"), MakeTestAlmanac(QStringLiteral("Coast"), 1, 6));
  QStringList Lines;
  for (int I = 0; I < 6; ++I) Lines << FPublisher + QStringLiteral("pictures/h0_%1.png").arg(I);
  const QString File = EntryFile(QStringLiteral("Entries_0000.wal"), Lines);
  // Danish has the longest help caption ("Hjælp").
  SaveWindowPictures(QStringLiteral("almanac-panel"), 7, [&] {
    auto Window = std::make_unique<QWidget>();
    Window->resize(260, 320);
    auto* Frame = new TFrameVaduWaterAlmanac(Window.get());
    Frame->resize(Window->size());
    Frame->SetAlmanacFolders(FAlmanacs, {FPublisher});
    Frame->OpenFile(File);
    EXPECT_EQ(Frame->Images().size(), 6u);
    EXPECT_GE(Frame->ButtonHelp->width(), Frame->ButtonHelp->sizeHint().width());
    return Window;
  });
}

}  // namespace
