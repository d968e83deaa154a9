/*
 * Tests the HTML viewer frame and the browser inside it, mostly through a fixture that docks a
 * fresh frame in a main window and unpacks into the test's own temporary folder. The browser's two
 * callbacks only collect URLs, so a test can check which links would have opened outside and which
 * were refused. ShowText and ShowPackedFile set the page. FollowLink, keyboard-taken links and
 * loadResource are then checked against the folder the page was unpacked into. The last test saves
 * pictures of the panel.
 */
#include <core/FraHTMLViewer.h>
#include <core/HTMLBrowser.h>

#include <kvlib/base/KvPaths.h>

#include "CoreTestSupport.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QDir>
#include <QDockWidget>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test gets a new temporary folder, window, dock panel and frame. The frame is given the
// panel as its parent and the folder as the base for unpacking.
class TFrameHTMLViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist before its path is handed to the frame, so a failed creation stops the
    // test here.
    ASSERT_TRUE(FDir.isValid());
    FPanel = new QDockWidget(&FMain);
    FMain.addDockWidget(Qt::RightDockWidgetArea, FPanel);
    FFrame = new TFrameHTMLViewer(FPanel, FDir.path());
    // The callbacks record URLs instead of acting on them. FOpened and FRefused then show every
    // link the browser passed on or turned down, in order.
    FFrame->HTMLViewer()->OnOpenExternal = [this](const QUrl& Url) { FOpened << Url; };
    FFrame->HTMLViewer()->OnRefused = [this](const QUrl& Url) { FRefused << Url; };
  }
  // The lines of the page as the reader sees them.
  QStringList Lines() const { return FFrame->HTMLViewer()->document()->toPlainText().split(QLatin1Char('\n')); }
  // Copies the test container into the test's folder and returns the copy's path. QFile::copy does
  // not overwrite, so a second call in one test leaves the first copy in place and still returns
  // the same path.
  QString Packed() const {
    const QString File = QDir(FDir.path()).filePath(QStringLiteral("Harbour.pckd"));
    QFile::copy(TestDataPath(QStringLiteral("packedhtml/Harbour.pckd")), File);
    return File;
  }

  // Fields are destroyed in reverse order, so the window, panel and frame go before the temporary
  // folder is removed.
  QTemporaryDir FDir;
  QMainWindow FMain;
  // Neither pointer is deleted by the fixture: FMain owns the panel and the panel owns the frame.
  QDockWidget* FPanel = nullptr;
  TFrameHTMLViewer* FFrame = nullptr;
  QList<QUrl> FOpened;
  QList<QUrl> FRefused;
};

TEST_F(TFrameHTMLViewerTest, ThreeLinesShowAsThreeLines) {
  // Both line endings must give the same lines. The empty last entry shows that the document's
  // text ends with a line break.
  for (const QString& Text : {QStringLiteral("Chart 1\nEdition 2\nScale 1:50000"),
                              QStringLiteral("Chart 1\r\nEdition 2\r\nScale 1:50000")}) {
    FFrame->ShowText(Text);
    EXPECT_EQ(Lines(), QStringList({QStringLiteral("Chart 1"), QStringLiteral("Edition 2"), QStringLiteral("Scale 1:50000"),
                                    QString()}));
  }
  // The panel was docked in SetUp, yet after ShowText it is expected to be shown and floating,
  // with the frame still inside it.
  EXPECT_EQ(FFrame->parentWidget(), FPanel);
  EXPECT_TRUE(FPanel->isVisible());
  EXPECT_TRUE(FPanel->isFloating());
}

TEST_F(TFrameHTMLViewerTest, EmptyTextShowsAnEmptyPage) {
  FFrame->ShowText(QStringLiteral("old"));
  // An empty text must replace the earlier page rather than leave "old" shown.
  FFrame->ShowText(QString());
  EXPECT_TRUE(FFrame->HTMLViewer()->document()->toPlainText().isEmpty());
}

TEST_F(TFrameHTMLViewerTest, PackedFileShowsItsPageWithItsPictures) {
  FFrame->ShowPackedFile(Packed());
  EXPECT_TRUE(FFrame->HTMLViewer()->document()->toPlainText().contains(QStringLiteral("Harbour of Refuge")));
  // The unpack folder is a subfolder of the base passed to the frame's constructor.
  EXPECT_TRUE(FFrame->UnpackFolder().startsWith(FDir.path() + QLatin1Char('/')));
  // The picture came from the unpacked folder.
  const QVariant Picture = FFrame->HTMLViewer()->document()->resource(
      QTextDocument::ImageResource, QUrl::fromLocalFile(QDir(FFrame->UnpackFolder()).filePath(QStringLiteral("harbour.png"))));
  EXPECT_TRUE(Picture.isValid());
}

TEST_F(TFrameHTMLViewerTest, PackedFileWithoutItsPageShowsAnEmptyPage) {
  // This is the same bytes as Harbour.pckd under another name, and it shows nothing, so which page
  // is shown depends on the container's file name. A file that does not exist clears the page too,
  // and the panel stays shown.
  const QString Other = QDir(FDir.path()).filePath(QStringLiteral("Other.pckd"));
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("packedhtml/Harbour.pckd")), Other));
  FFrame->ShowText(QStringLiteral("old"));
  FFrame->ShowPackedFile(Other);
  EXPECT_TRUE(FFrame->HTMLViewer()->document()->toPlainText().isEmpty());
  FFrame->ShowPackedFile(QDir(FDir.path()).filePath(QStringLiteral("missing.pckd")));
  EXPECT_TRUE(FFrame->HTMLViewer()->document()->toPlainText().isEmpty());
  EXPECT_TRUE(FPanel->isVisible());
}

TEST_F(TFrameHTMLViewerTest, EachPackedFileGetsAFreshPrivateFolder) {
  FFrame->ShowPackedFile(Packed());
  const QString First = FFrame->UnpackFolder();
  // The first unpack folder must have no group-read, other-read or other-write permission bits.
  EXPECT_EQ(QFile::permissions(First) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
  FFrame->ShowPackedFile(Packed());
  // A second container gets a new folder and the previous one is removed.
  EXPECT_NE(FFrame->UnpackFolder(), First);
  EXPECT_FALSE(QDir(First).exists());
}

TEST_F(TFrameHTMLViewerTest, WebLinksOpenOutsideAndThePageStays) {
  FFrame->ShowPackedFile(Packed());
  const QUrl Page = FFrame->HTMLViewer()->source();
  THTMLBrowser* B = FFrame->HTMLViewer();
  // FollowLink reports the kind it chose. External links go to OnOpenExternal in order, and the
  // page's source does not change.
  EXPECT_EQ(B->FollowLink(QUrl(QStringLiteral("https://example.org/tides"))), THTMLLinkKind::External);
  EXPECT_EQ(B->FollowLink(QUrl(QStringLiteral("mailto:harbour@example.org"))), THTMLLinkKind::External);
  EXPECT_EQ(FOpened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/tides")),
                                  QUrl(QStringLiteral("mailto:harbour@example.org"))}));
  EXPECT_EQ(B->source(), Page);
}

TEST_F(TFrameHTMLViewerTest, LinksOfOtherKindsAreRefused) {
  FFrame->ShowPackedFile(Packed());
  // A program the container dropped beside its page.
  const QString Program = QDir(FFrame->UnpackFolder()).filePath(QStringLiteral("setup.sh"));
  // This writes an executable script next to the page inside the unpack folder. Even a relative
  // link to a file there must be refused.
  ASSERT_TRUE(WriteFileBytes(Program, "#!/bin/sh\ntouch /tmp/owned\n"));
  QFile::setPermissions(Program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  THTMLBrowser* B = FFrame->HTMLViewer();
  const QUrl Page = B->source();
  // The nine links include absolute file URLs and paths, a script, an escape to the parent folder,
  // a scheme without a host, and other schemes.
  const char* Links[] = {"file:///etc/passwd", "javascript:alert(1)", "setup.sh", "../setup.sh", "/bin/sh",
                         "ftp://example.org/file", "http:relative", "data:text/html,<b>x</b>", "smb://server/share"};
  for (const char* L : Links) {
    SCOPED_TRACE(L);
    EXPECT_EQ(B->FollowLink(QUrl(QString::fromLatin1(L))), THTMLLinkKind::Refused);
  }
  // Each refused link is reported once to OnRefused, and none reaches OnOpenExternal.
  EXPECT_EQ(FRefused.size(), static_cast<qsizetype>(std::size(Links)));
  EXPECT_TRUE(FOpened.isEmpty());
  EXPECT_EQ(B->source(), Page);
}

TEST_F(TFrameHTMLViewerTest, PagesInsideTheFolderOpenInTheView) {
  FFrame->ShowPackedFile(Packed());
  THTMLBrowser* B = FFrame->HTMLViewer();
  // A text file in the unpack folder opens in the view, and a link holding only a fragment also
  // counts as a page.
  EXPECT_EQ(B->FollowLink(QUrl(QStringLiteral("notes.txt"))), THTMLLinkKind::Page);
  EXPECT_TRUE(B->document()->toPlainText().contains(QStringLiteral("VHF channel 9")));
  EXPECT_EQ(B->FollowLink(QUrl(QStringLiteral("#top"))), THTMLLinkKind::Page);
  EXPECT_TRUE(FOpened.isEmpty());
  // A text shown afterwards has no page to resolve against.
  FFrame->ShowText(QStringLiteral("<a href=\"notes.txt\">notes</a>"));
  // After ShowText the browser has no source, so the same relative link now resolves against
  // nothing and is refused.
  EXPECT_EQ(B->FollowLink(QUrl(QStringLiteral("notes.txt"))), THTMLLinkKind::Refused);
  EXPECT_EQ(FRefused, QList<QUrl>({QUrl(QStringLiteral("notes.txt"))}));
}

// The page's Nth link taken with the keyboard, as a reader does: Tab to it, then Enter.
void TakeLink(THTMLBrowser& Browser, int N) {
  // N presses of Tab move focus to the page's Nth link before Return takes it.
  for (int I = 0; I < N; ++I) QTest::keyClick(&Browser, Qt::Key_Tab);
  QTest::keyClick(&Browser, Qt::Key_Return);
}

TEST_F(TFrameHTMLViewerTest, ALinkTakenInThePageIsFollowedAsThePageWroteIt) {
  // The view hands a taken link over resolved against the page: a page link written relative
  // must still open, one written as an absolute file: link must still be refused.
  const QDir Dir(FDir.path());
  const QString Next = Dir.filePath(QStringLiteral("next.html"));
  const QString Other = Dir.filePath(QStringLiteral("other.html"));
  // other.html lies inside the allowed folder. Its link is written as an absolute file: URL, and
  // the test expects that form alone to get it refused.
  const QByteArray Absolute = QUrl::fromLocalFile(Other).toEncoded();
  ASSERT_TRUE(WriteFileBytes(Dir.filePath(QStringLiteral("first.html")),
                             "<html><body><p><a href=\"next.html\">next</a></p><table><tr><td><a href=\"" + Absolute +
                                 "\">other</a></td></tr></table></body></html>"));
  ASSERT_TRUE(WriteFileBytes(Next, "<html><body><p>The next page</p></body></html>"));
  ASSERT_TRUE(WriteFileBytes(Other, "<html><body><p>Another page</p></body></html>"));
  THTMLBrowser Browser;
  // This browser, made without the frame, allows only the test's folder.
  Browser.SetAllowedFolders({FDir.path()});
  QList<QUrl> Refused;
  Browser.OnRefused = [&](const QUrl& Url) { Refused << Url; };
  const QUrl First = QUrl::fromLocalFile(Dir.filePath(QStringLiteral("first.html")));
  Browser.setSource(First);
  Browser.show();

  TakeLink(Browser, 1);
  EXPECT_EQ(Browser.source(), QUrl::fromLocalFile(Next));
  EXPECT_TRUE(Refused.isEmpty());

  // The first link moved the view to next.html, so the first page is loaded again before the
  // second link is counted from its start.
  Browser.setSource(First);
  TakeLink(Browser, 2);
  // The refused link leaves the view on the first page, and the refusal carries the absolute URL
  // exactly as the page wrote it.
  EXPECT_EQ(Browser.source(), First);
  EXPECT_EQ(Refused, QList<QUrl>({QUrl::fromLocalFile(Other)}));
}

TEST_F(TFrameHTMLViewerTest, RefusedLinkIsExplainedToTheUser) {
  // This browser has no OnRefused callback set. A refusal therefore shows a modal box, and the
  // timer below reads it inside that box's event loop.
  THTMLBrowser Browser;
  QString Told;
  // A zero-delay timer fires once the modal box is running. It collects the texts of all the box's
  // labels and presses Return so FollowLink can return.
  QTimer::singleShot(0, [&] {
    QWidget* Box = QApplication::activeModalWidget();
    ASSERT_NE(Box, nullptr);
    for (const QLabel* L : Box->findChildren<QLabel*>()) Told += L->text();
    QTest::keyClick(Box, Qt::Key_Return);
  });
  EXPECT_EQ(Browser.FollowLink(QUrl(QStringLiteral("file:///bin/sh"))), THTMLLinkKind::Refused);
  EXPECT_TRUE(Told.contains(QStringLiteral("This link cannot be opened."))) << Told.toStdString();
  EXPECT_TRUE(Told.contains(QStringLiteral("file:///bin/sh")));
}

TEST_F(TFrameHTMLViewerTest, NothingIsLoadedFromOutside) {
  THTMLBrowser* B = FFrame->HTMLViewer();
  FFrame->ShowPackedFile(Packed());
  // loadResource returns an invalid value for a web image, an absolute file outside the folder and
  // a path escaping to the parent. Only a relative name inside the unpack folder loads.
  EXPECT_FALSE(B->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://example.org/p.png"))).isValid());
  EXPECT_FALSE(B->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))).isValid());
  EXPECT_FALSE(B->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../Harbour.pckd"))).isValid());
  EXPECT_TRUE(B->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("harbour.png"))).isValid());
}

// The panel as it shows a chart's information, in day and night view and in the longest language.
TEST(FrameHTMLViewer, Pictures) {
  // This folder is the unpack base for the panels built below. It is removed when the test ends.
  QTemporaryDir Dir;
  // The factory builds a new parentless panel each time it is called. The returned pointer owns
  // the panel and, through it, the frame.
  SaveWindowPictures(QStringLiteral("FrameHTMLViewer"), 4, [&Dir] {
    auto Panel = std::make_unique<QDockWidget>();
    auto* Frame = new TFrameHTMLViewer(Panel.get(), Dir.path());
    Frame->ShowText(QStringLiteral("Chart 1\nEdition 2\nScale 1:50000"));
    Panel->resize(320, 240);
    return Panel;
  });
}

}  // namespace
