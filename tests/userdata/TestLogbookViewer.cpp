/*
 * Tests the logbook viewer and its helpers: parsing of the links in the generated page, the file
 * names copied on export, and deleting and adding entries from the viewer. It also covers the
 * shortened view of long logbooks, HTML export, printing to PDF and the window size kept between
 * openings. The fixture saves a logbook named "Summer" with three manual entries in the
 * environment's logbook folder. AddWatches appends entries without saving, and SavedEntries
 * reloads the file to count what was written. Viewer actions are called directly through
 * LinkClicked and NewEntryClick, with editors and confirmations answered by queued callbacks or
 * TMessageAnswer.
 */
#include <userdata/FrmLogbookEntryEditor.h>
#include <userdata/FrmLogbookViewer.h>

#include <core/HTMLBrowser.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibNavigation.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/logbook/KvNavLogbook.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QImage>
#include <QPrinter>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

constexpr TDateTime Day = 46000;  // 2025-12-09

TEST(LogbookLinks, CommandsAreParsedStrictlyAndOtherLinksOnlyOpenSafely) {
  const QString Folder = TestHome() + "/logbook-links/book";
  QDir().mkpath(Folder);
  // A photo in the folder and a file one level above it, so a link climbing out of the folder
  // points at a file that exists.
  WriteFileBytes(Folder + "/Photo 1.jpg", "jpeg");
  WriteFileBytes(Folder + "/../x.jpg", "outside");
  // The canonical path is what a file link's Target must equal.
  const QString Photo = QFileInfo(Folder + "/Photo 1.jpg").canonicalFilePath();
  struct TCase {
    const char* Href;
    TLogbookLink::TKind Kind;
    int Index;
  };
  // Every case is parsed with 3 entries. ":e" and ":d" take a number from 1 to 3 (":e3" gives
  // index 2), and 0, 99, 4, a sign, trailing characters or no number give None. ":t" and ":a" take
  // no number.
  const TCase Cases[] = {
      {":e3", TLogbookLink::Edit, 2},
      {":d1", TLogbookLink::Delete, 0},
      {":d0", TLogbookLink::None, -1},
      {":e99", TLogbookLink::None, -1},
      {":e4", TLogbookLink::None, -1},
      {":e+3", TLogbookLink::None, -1},
      {":e3x", TLogbookLink::None, -1},
      {":e", TLogbookLink::None, -1},
      {":t", TLogbookLink::Properties, -1},
      {":a", TLogbookLink::ShowAll, -1},
      {":a1", TLogbookLink::None, -1},
      {":x1", TLogbookLink::None, -1},
      {"https://x", TLogbookLink::External, -1},
      {"mailto:skipper@example.org", TLogbookLink::External, -1},
      {"file:///etc/passwd", TLogbookLink::Refused, -1},
      {"javascript:alert(1)", TLogbookLink::Refused, -1},
      {"/etc/passwd", TLogbookLink::Refused, -1},
      {"../x.jpg", TLogbookLink::Refused, -1},
      {"Photo%201.jpg", TLogbookLink::File, -1},
      {"missing.jpg", TLogbookLink::Refused, -1},
  };
  for (const TCase& C : Cases) {
    const TLogbookLink Link = ParseLogbookLink(C.Href, 3, Folder);
    EXPECT_EQ(Link.Kind, C.Kind) << C.Href;
    EXPECT_EQ(Link.Index, C.Index) << C.Href;
  }
  // The same name unencoded also resolves, to the canonical path.
  EXPECT_EQ(ParseLogbookLink("Photo 1.jpg", 3, Folder).Target, Photo);
  // ":e3" is no valid address: the viewer must take the link as written in the page, not as a URL.
  EXPECT_TRUE(QUrl(":e3").toString().isEmpty());
}

TEST(LogbookExport, OnlyPlainAttachmentNamesAreCopied) {
  const struct {
    const char* Target;
    const char* Name;
  } Cases[] = {{"Photo 1.jpg", "Photo 1.jpg"}, {"../../x.jpg", ""}, {"a/b.jpg", ""}, {"..\\x.jpg", ""},
               {"..", ""}, {".", ""}, {"", ""}, {"/etc/passwd", ""}};
  // Only a bare name survives: any separator of either kind, "." or "..", or an empty target gives
  // an empty name, so nothing is copied for it.
  for (const auto& C : Cases) EXPECT_EQ(ExportAttachmentName(C.Target), C.Name) << C.Target;
}

class LogbookViewer : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    QDir().mkpath(FEnv->LogbookFolder);
    IKvError* E = nullptr;
    FLogbook = CreateNavLogbook(FEnv->LogbookFolder, 0, E, Day);
    ASSERT_TRUE(FLogbook) << Why(E);
    SetNavLogbookName(FLogbook.get(), "Summer");
    // In order, so in links "Left harbour" is 1, "Reefed" 2 and "Anchored" 3.
    for (const char* Name : {"Left harbour", "Reefed", "Anchored"})
      AddLogbookEntry(FLogbook.get(), Name, "text", NavLogbookKindManual, nullptr, false, false);
    FLogbook->Save(E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  void TearDown() override {
    FLogbook.reset();
    if (FEnv) FEnv->Shutdown();
    FEnv.reset();
    TKvLibTest::TearDown();
  }
  // Entries "Watch 0" to "Watch Count-1" after the three.
  void AddWatches(int Count) {
    for (int I = 0; I < Count; ++I)
      AddLogbookEntry(FLogbook.get(), QStringLiteral("Watch %1").arg(I), "text", NavLogbookKindManual, nullptr, false,
                      false);
  }
  // Counts the entries in the saved file, not in memory; -1 if the file cannot be loaded.
  int SavedEntries() {
    IKvError* E = nullptr;
    TKvPtr<INavLogbook> L = LoadNavLogbookFromFile(GetNavLogbookFileName(FLogbook.get()), 0, E);
    return L ? L->GetEntryCount() : -1;
  }
  std::unique_ptr<THarvex4NavEnv> FEnv;
  TKvPtr<INavLogbook> FLogbook;
};

TEST_F(LogbookViewer, DeleteLinkAsksAndSavesAndAnEntryBeyondTheCountDoesNothing) {
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  EXPECT_EQ(Viewer.windowTitle(), "Logbook: Summer");
  EXPECT_TRUE(Viewer.Browser()->toPlainText().contains("Reefed"));
  // Entry 99 is beyond the count, and 0 is no entry number, so neither asks anything or deletes.
  Viewer.LinkClicked(":e99");
  Viewer.LinkClicked(":d0");
  EXPECT_EQ(FLogbook->GetEntryCount(), 3);
  TMessageAnswer Yes(mbYes);
  // Deletes entry 2, "Reefed", after Yes; the file holds 2 entries at once, and the page no longer
  // shows it.
  Viewer.LinkClicked(":d2");
  EXPECT_EQ(Yes.Shown, 1);
  EXPECT_EQ(FLogbook->GetEntryCount(), 2);
  EXPECT_EQ(SavedEntries(), 2);
  EXPECT_FALSE(Viewer.Browser()->toPlainText().contains("Reefed"));
  // A refused link is told, not followed.
  int Refused = 0;
  // The browser's hooks count a refused link; opening it externally would fail the test.
  Viewer.Browser()->OnRefused = [&](const QUrl&) { ++Refused; };
  Viewer.Browser()->OnOpenExternal = [](const QUrl&) { ADD_FAILURE(); };
  Viewer.LinkClicked("javascript:alert(1)");
  EXPECT_EQ(Refused, 1);
}

TEST_F(LogbookViewer, AClickOnADeleteLinkInThePageDeletesThatEntry) {
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  Viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer));
  // The cursor on the second ":d" link of the page, and a click where it is drawn.
  QTextCursor Cursor(Viewer.Browser()->document());
  bool Found = false;
  for (QTextBlock B = Viewer.Browser()->document()->begin(); B.isValid() && !Found; B = B.next())
    for (auto It = B.begin(); !It.atEnd() && !Found; ++It)
      if (It.fragment().charFormat().anchorHref() == ":d2") {
        // One character into the link, so the cursor's rectangle, and with it the click, falls on
        // the link's text.
        Cursor.setPosition(It.fragment().position() + 1);
        Found = true;
      }
  ASSERT_TRUE(Found);
  Viewer.Browser()->setTextCursor(Cursor);
  // Scrolls so the click point lies inside the viewport.
  Viewer.Browser()->ensureCursorVisible();
  const QPoint At = Viewer.Browser()->cursorRect(Cursor).center();
  TMessageAnswer Yes(mbYes);
  QTest::mouseClick(Viewer.Browser()->viewport(), Qt::LeftButton, {}, At);
  EXPECT_EQ(Yes.Shown, 1);
  ASSERT_EQ(FLogbook->GetEntryCount(), 2);
  // With entry 2 gone, "Anchored" moves up to index 1.
  EXPECT_EQ(GetLogbookEntryName(FLogbook->GetEntry(1)), "Anchored");
}

TEST_F(LogbookViewer, ACancelledNewEntryIsRemovedAndNothingSaved) {
  // The file's bytes before the viewer opens, to prove a cancelled new entry writes nothing.
  const QByteArray Before = ReadFileBytes(GetNavLogbookFileName(FLogbook.get()));
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  bool Shown = false;
  QTimer::singleShot(0, [&] {
    auto* Editor = qobject_cast<TFormLogbookEntryEditor*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Editor);
    Shown = true;
    // A new entry comes with this default name.
    EXPECT_EQ(Editor->EditName()->text(), "New logbook entry");
    Editor->ButtonCancel()->click();
  });
  // Adds an entry and opens the editor on it; Cancel removes it again, leaving 3 entries.
  Viewer.NewEntryClick();
  EXPECT_TRUE(Shown);
  EXPECT_EQ(FLogbook->GetEntryCount(), 3);
  EXPECT_EQ(ReadFileBytes(GetNavLogbookFileName(FLogbook.get())), Before);
}

TEST_F(LogbookViewer, AnAcceptedNewEntryIsSavedAndScrolledToTheTop) {
  // 40 more entries make the page taller than the window, so the viewer must scroll; 3 + 40 + the
  // new one gives 44 saved.
  AddWatches(40);
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  Viewer.resize(700, 500);
  Viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer));
  QTimer::singleShot(0, [&] {
    auto* Editor = qobject_cast<TFormLogbookEntryEditor*>(QApplication::activeModalWidget());
    ASSERT_TRUE(Editor);
    Editor->EditName()->setText("Landfall");
    Editor->ButtonOK()->click();
  });
  Viewer.NewEntryClick();
  EXPECT_EQ(SavedEntries(), 44);
  // The new entry's heading is in view, at the top or, the page ending below it, further down.
  const QTextBlock Heading = Viewer.Browser()->document()->lastBlock().previous();
  ASSERT_TRUE(Heading.text().endsWith("Landfall")) << Heading.text().toStdString();
  const int Scroll = Viewer.Browser()->verticalScrollBar()->value();
  EXPECT_GT(Scroll, 0);
  // The heading's top relative to the viewport, which must lie between 0 and 20 pixels above the
  // viewport's bottom.
  const double Y = Viewer.Browser()->document()->documentLayout()->blockBoundingRect(Heading).top() - Scroll;
  EXPECT_GE(Y, 0);
  EXPECT_LT(Y, Viewer.Browser()->viewport()->height() - 20);
}

TEST_F(LogbookViewer, ALongLogbookOpensOnItsNewestEntriesAndShowsTheRestOnRequest) {
  // 3 + LogbookViewerNewestEntries entries, so only the newest LogbookViewerNewestEntries are
  // shown at first, and the three fixture entries are left off.
  AddWatches(LogbookViewerNewestEntries);
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  Viewer.resize(700, 500);
  Viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer));
  const auto Hrefs = [&] {
    QStringList Found;
    for (QTextBlock B = Viewer.Browser()->document()->begin(); B.isValid(); B = B.next())
      for (auto It = B.begin(); !It.atEnd(); ++It)
        if (It.fragment().charFormat().isAnchor()) Found << It.fragment().charFormat().anchorHref();
    return Found;
  };
  // The three oldest are left off, behind a link above the others; the properties stay at the top.
  QStringList Links = Hrefs();
  // Properties, show-all, then the first shown entry, number 4 ("Watch 0"); the last delete link
  // is for entry LogbookViewerNewestEntries + 3.
  EXPECT_EQ(Links.mid(0, 4), QStringList({":t", ":a", ":e4", ":d4"}));
  EXPECT_EQ(Links.last(), QStringLiteral(":d%1").arg(LogbookViewerNewestEntries + 3));
  EXPECT_FALSE(Viewer.Browser()->toPlainText().contains("Left harbour"));
  EXPECT_TRUE(Viewer.Browser()->toPlainText().contains("Show the 3 earlier entries"));
  Viewer.LinkClicked(":a");
  Links = Hrefs();
  EXPECT_EQ(Links.mid(0, 3), QStringList({":t", ":e1", ":d1"}));
  EXPECT_FALSE(Links.contains(":a"));
  // Properties plus an edit and a delete link for each entry: 1 + 2 per entry.
  EXPECT_EQ(Links.size(), 1 + 2 * FLogbook->GetEntryCount());
  // The entry that was first stays in view, the earlier ones above it.
  const int Scroll = Viewer.Browser()->verticalScrollBar()->value();
  EXPECT_GT(Scroll, 0);
  const QTextCursor Watch0 = Viewer.Browser()->document()->find("Watch 0");
  ASSERT_FALSE(Watch0.isNull());
  const double Y = Viewer.Browser()->document()->documentLayout()->blockBoundingRect(Watch0.block()).top() - Scroll;
  EXPECT_GE(Y, 0);
  EXPECT_LT(Y, Viewer.Browser()->viewport()->height() - 20);
  // A change keeps the whole logbook shown.
  TMessageAnswer Yes(mbYes);
  Viewer.LinkClicked(":d1");
  // Deleting entry 1 leaves 2 earlier entries that a shortened page would hide; "Reefed" still
  // shown means the full view stays.
  EXPECT_FALSE(Viewer.Browser()->toPlainText().contains("Left harbour"));
  EXPECT_TRUE(Viewer.Browser()->toPlainText().contains("Reefed"));
  EXPECT_FALSE(Hrefs().contains(":a"));
}

TEST_F(LogbookViewer, ExportWritesThePageAndTheAttachedFilesAndMayBeRepeated) {
  const QString Photo = FHome + "/Photo.jpg";
  QImage Image(40, 30, QImage::Format_RGB32);
  Image.fill(Qt::blue);
  ASSERT_TRUE(Image.save(Photo, "JPG"));
  IKvError* E = nullptr;
  // The photo is attached to the first entry; Target read below is the name it gets in the
  // export's Images folder.
  FLogbook->GetEntry(0)->AddFile(KvStrView(Photo.toUtf8().constData()), KvStrView("the boat"), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // A web link on the second entry, for which no file is copied.
  AddLogbookEntryLink(FLogbook->GetEntry(1), "https://x", "web");
  int32_t Kind = -1;
  QString Target, Description;
  GetLogbookEntryAttachment(FLogbook->GetEntry(0), 0, Kind, Target, Description);
  ASSERT_EQ(Kind, NavLogbookLinkFile);
  const QString Out = FHome + "/export/Summer.html";
  QDir().mkpath(FHome + "/export");
  // Twice: an "Images" folder that exists already is fine.
  for (int Pass = 0; Pass < 2; ++Pass) {
    // An empty list is expected on each pass, the second one with Images already in place.
    EXPECT_EQ(ExportLogbookHTML(FLogbook.get(), Out, 0, 0, 2), QStringList()) << Pass;
    EXPECT_TRUE(QFileInfo(FHome + "/export/Images/" + Target).isFile());
    const QByteArray Html = ReadFileBytes(Out);
    EXPECT_TRUE(Html.contains("Reefed"));
    // Where the page has line breaks, it must have CRLF ones.
    EXPECT_FALSE(Html.contains("\n") && !Html.contains("\r\n"));
  }
  // Only the page sits directly in the export folder; Images is a folder, not a file.
  EXPECT_EQ(QDir(FHome + "/export").entryList(QDir::Files), QStringList{"Summer.html"});
}

TEST_F(LogbookViewer, PrintsToAPdfWithPageNumbers) {
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  const QString Pdf = FHome + "/logbook.pdf";
  Printer.setOutputFileName(Pdf);
  // The return value is the number of pages: three short entries fit on one.
  EXPECT_EQ(PrintLogbook(FLogbook.get(), Printer, 0, 0, 2, QDateTime::currentDateTime()), 1);
  EXPECT_TRUE(ReadFileBytes(Pdf).startsWith("%PDF"));
  // A long logbook runs over several pages.
  for (int I = 0; I < 60; ++I)
    AddLogbookEntry(FLogbook.get(), "More", "text", NavLogbookKindManual, nullptr, false, false);
  QPrinter Long(QPrinter::HighResolution);
  Long.setOutputFormat(QPrinter::PdfFormat);
  Long.setOutputFileName(FHome + "/long.pdf");
  EXPECT_GT(PrintLogbook(FLogbook.get(), Long, 0, 0, 2, QDateTime::currentDateTime()), 1);
}

TEST_F(LogbookViewer, ReopensAtTheSizeItWasClosedWith) {
  {
    TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
    // With nothing stored in this test's home, the viewer opens at 700 by 500; closing stores the
    // new size for the next viewer.
    EXPECT_EQ(Viewer.size(), QSize(700, 500));
    Viewer.resize(900, 640);
    Viewer.ButtonClose()->click();
  }
  TFormLogbookViewer Viewer(FLogbook.get(), FEnv.get());
  EXPECT_EQ(Viewer.size(), QSize(900, 640));
}

TEST_F(LogbookViewer, Pictures) {
  SaveWindowPictures(QStringLiteral("LogbookViewer"), 3,
                     [&] { return std::make_unique<TFormLogbookViewer>(FLogbook.get(), FEnv.get()); });
  // A long logbook: the link to its earlier entries under the properties.
  AddWatches(LogbookViewerNewestEntries);
  // The same logbook with LogbookViewerNewestEntries more entries, now shown shortened.
  SaveWindowPictures(QStringLiteral("LogbookViewerLong"), 3,
                     [&] { return std::make_unique<TFormLogbookViewer>(FLogbook.get(), FEnv.get()); });
}

}  // namespace
