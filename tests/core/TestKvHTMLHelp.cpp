/*
 * Tests the help system against the manual in the source tree and the HTMLHelper window. The
 * HelpTopics table must be ascending, must cover exactly the contexts the windows use, and must
 * name existing English pages. Every page of every language must be plain HTML whose links stay
 * inside its language folder. ShowContext reuses a single window with back navigation, parents
 * that window to a dialog that is running, shows the contents page for an unknown context, and
 * follows the current language. HelpPageFile falls back to English inside a program folder set
 * through an environment variable. Pictures of the window are saved last.
 */
#include <core/HTMLBrowser.h>
#include <core/KvHTMLHelp.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvLanguage.h>

#include "support/WidgetPictures.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

// The manual as the source tree holds it (the build copies it into the program folder).
const QString SourceManual = QStringLiteral(HARVEX_TEST_DATA "/../../resources/help/");

// Gives the manual file name of a context's topic, or an empty string if the table lacks that
// context.
QString Page(int Context) {
  for (const THelpTopic& T : HelpTopics())
    if (T.Context == Context) return QString::fromLatin1(T.Page) + QStringLiteral(".html");
  return {};
}

// The window's page, as a file name in the manual.
QString Shown() { return QFileInfo(HTMLHelper().Window()->HTMLViewer()->source().toLocalFile()).fileName(); }

// The listed set must equal this set exactly: no topic missing and none extra.
TEST(THTMLHelpTest, EveryContextOfTheWindowsHasAnEnglishPage) {
  // The numbers the program's windows pass to their help buttons.
  const std::set<int> Used = {1003, 3003, 4003, 4004, 4006, 4007, 4008, 4009, 4010, 4011, 4012, 4013, 5006,
                              5007, 5008, 6005, 6006, 6007, 7006, 8002, 8003, 8004, 9001, 9002, 9004, 9005,
                              10002, 10003, 11001, 11002, 13001, 13002, 13003, 14001, 15001, 15002, 16003, 16004};
  std::set<int> Listed;
  int Previous = 0;
  for (const THelpTopic& T : HelpTopics()) {
    SCOPED_TRACE(T.Context);
    EXPECT_GT(T.Context, Previous);  // ascending: looked up by halving
    Previous = T.Context;
    Listed.insert(T.Context);
    // Language 1 is English, as the TLanguageScope English(1) guards below use.
    const QString File = HelpPageFile(T.Context, 1);
    ASSERT_FALSE(File.isEmpty()) << T.Page;
    EXPECT_EQ(QFileInfo(File).fileName(), QString::fromLatin1(T.Page) + QStringLiteral(".html"));
    // Checked in the source tree rather than in the built copy.
    EXPECT_TRUE(QFileInfo::exists(SourceManual + QStringLiteral("en/") + QFileInfo(File).fileName()));
  }
  EXPECT_EQ(Listed, Used);
}

TEST(THTMLHelpTest, PagesAreOwnPlainHTML) {
  // Every page of every language: a title, nothing run, nothing fetched, links only to the manual.
  const QDir Manual(SourceManual);
  // Captures only double-quoted href and src values.
  const QRegularExpression Href(QStringLiteral("(?:href|src)\\s*=\\s*\"([^\"]*)\""));
  int Pages = 0;
  for (const QString& Language : Manual.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QFileInfo& F : QDir(Manual.filePath(Language)).entryInfoList({QStringLiteral("*.html")})) {
      SCOPED_TRACE(F.filePath().toStdString());
      ++Pages;
      QFile File(F.filePath());
      ASSERT_TRUE(File.open(QIODevice::ReadOnly));
      const QString Text = QString::fromUtf8(File.readAll());
      EXPECT_TRUE(Text.contains(QStringLiteral("<title>")));
      EXPECT_FALSE(Text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
      EXPECT_FALSE(Text.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
      for (auto M = Href.globalMatch(Text); M.hasNext();) {
        const QString Link = M.next().captured(1);
        // Links resolve inside the page's own language folder, so any link to outside the manual
        // fails this check.
        EXPECT_TRUE(QFileInfo::exists(Manual.filePath(Language + QLatin1Char('/') + Link))) << Link.toStdString();
      }
    }
  }
  // There must be at least one page per topic.
  EXPECT_GE(Pages, static_cast<int>(HelpTopics().size()));
}

TEST(THTMLHelpTest, ContextOpensItsPageInOneWindow) {
  TLanguageScope English(1);
  HTMLHelper().ShowContext(3003);
  TFormHelp* Window = HTMLHelper().Window();
  ASSERT_NE(Window, nullptr);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Shown(), Page(3003));
  EXPECT_TRUE(Window->HTMLViewer()->document()->toPlainText().contains(QStringLiteral("Chart manager")));
  // Recorded so the second ShowContext can prove the window was reused, not made anew.
  const int Made = HTMLHelper().WindowCreations();

  HTMLHelper().ShowContext(15001);
  EXPECT_EQ(HTMLHelper().Window(), Window);
  EXPECT_EQ(HTMLHelper().WindowCreations(), Made);
  EXPECT_EQ(Shown(), Page(15001));
  // Back returns to the chart manager's page.
  ASSERT_TRUE(Window->ButtonBack()->isEnabled());
  Window->ButtonBack()->click();
  EXPECT_EQ(Shown(), Page(3003));
}

TEST(THTMLHelpTest, HelpAskedFromARunningDialogGoesWithItAndStandsAloneAgainAfterwards) {
  TLanguageScope English(1);
  QDialog Dialog;
  bool WithTheDialog = false;
  // A zero-time timer runs inside the event loop of Dialog.exec, so help is asked while the modal
  // dialog runs; reject then ends exec.
  QTimer::singleShot(0, [&] {
    HTMLHelper().ShowContext(3003);
    TFormHelp* Window = HTMLHelper().Window();
    // The window must be a child of the dialog and still a window of its own.
    WithTheDialog = Window->parentWidget() == &Dialog && Window->isWindow() && Window->isVisible();
    Dialog.reject();
  });
  Dialog.exec();
  EXPECT_TRUE(WithTheDialog);
  // Once the dialog no longer runs, the next request detaches the window again even though the
  // dialog object still exists.
  HTMLHelper().ShowContext(15001);
  ASSERT_NE(HTMLHelper().Window(), nullptr);
  EXPECT_EQ(HTMLHelper().Window()->parentWidget(), nullptr);
  EXPECT_TRUE(HTMLHelper().Window()->isVisible());
  EXPECT_EQ(Shown(), Page(15001));
}

TEST(THTMLHelpTest, UnknownContextShowsTheContents) {
  TLanguageScope English(1);
  // 4242 is not in the table.
  HTMLHelper().ShowContext(4242);
  EXPECT_EQ(Shown(), Page(HelpContextContents));
  // The contents page leads to the topics.
  EXPECT_EQ(HTMLHelper().Window()->HTMLViewer()->FollowLink(QUrl(QStringLiteral("track-manager.html"))),
            THTMLLinkKind::Page);
  EXPECT_EQ(Shown(), Page(15001));
}

TEST(THTMLHelpTest, EveryLanguageHasEveryPageAndShowsItsOwn) {
  // English is the reference list, and each language must have the same file names.
  const QStringList English = QDir(SourceManual + QStringLiteral("en")).entryList({QStringLiteral("*.html")});
  for (int Language = 1; Language <= KvLanguageCount; ++Language) {
    const QString ID = LanguageID(Language);
    SCOPED_TRACE(ID.toStdString());
    EXPECT_EQ(QDir(SourceManual + ID).entryList({QStringLiteral("*.html")}), English);
    const QString File = HelpPageFile(6005, Language);
    // HelpPageFile answers from the Manual folder of the program, not from the source tree.
    EXPECT_TRUE(File.endsWith(QStringLiteral("/Manual/") + ID + QStringLiteral("/route-manager.html")))
        << File.toStdString();
  }
  TLanguageScope Dutch(2);
  HTMLHelper().ShowContext(6005);
  // The Dutch text shows that language 2's page is shown.
  EXPECT_TRUE(HTMLHelper().Window()->HTMLViewer()->document()->toPlainText().contains(QStringLiteral("Routebeheer")));
}

TEST(THTMLHelpTest, LanguageWithoutThePageFallsBackToEnglish) {
  // A manual without one language's page (an older or partial copy), in a program folder of its
  // own: the build's manual is shared with the tests running beside this one.
  QTemporaryDir Program;
  ASSERT_TRUE(Program.isValid());
  const QDir Folder(Program.path());
  // Only English gets a page; the sv folder is left empty.
  ASSERT_TRUE(Folder.mkpath(QStringLiteral("Manual/en")) && Folder.mkpath(QStringLiteral("Manual/sv")));
  QFile Page(Folder.filePath(QStringLiteral("Manual/en/route-manager.html")));
  ASSERT_TRUE(Page.open(QIODevice::WriteOnly));
  Page.close();
  // Restores the variable on every exit, including a failed ASSERT; an empty saved value unsets
  // it.
  struct TPutBack {
    QByteArray Saved = qgetenv("HARVEX_PROGRAM_FOLDER");
    ~TPutBack() {
      if (Saved.isEmpty())
        qunsetenv("HARVEX_PROGRAM_FOLDER");
      else
        qputenv("HARVEX_PROGRAM_FOLDER", Saved);
    }
  } PutBack;
  // Points HelpPageFile at the temporary program folder, as the results below show.
  qputenv("HARVEX_PROGRAM_FOLDER", Program.path().toLocal8Bit());

  const QString File = HelpPageFile(6005, 8);
  EXPECT_TRUE(File.endsWith(QStringLiteral("/Manual/en/route-manager.html"))) << File.toStdString();
  // An unknown context gives an empty name here; the fallback to the contents page belongs to
  // ShowContext.
  EXPECT_TRUE(HelpPageFile(4242, 8).isEmpty());
  EXPECT_TRUE(HelpPageFile(15001, 8).isEmpty()) << "neither language has it";
}

TEST(THTMLHelpTest, Pictures) {
  TLanguageScope English(1);
  HTMLHelper().ShowContext(3003);
  // SaveWidgetPicture returns the saved file, and an empty result means nothing was saved.
  EXPECT_FALSE(SaveWidgetPicture(*HTMLHelper().Window(), QStringLiteral("help-chart-manager")).isEmpty());
  HTMLHelper().ShowContext(HelpContextContents);
  EXPECT_FALSE(SaveWidgetPicture(*HTMLHelper().Window(), QStringLiteral("help-contents")).isEmpty());
  {
    // The night colours last only for this block.
    TNightView Night;
    HTMLHelper().ShowContext(5006);
    EXPECT_FALSE(SaveWidgetPicture(*HTMLHelper().Window(), QStringLiteral("help-gps-settings-night")).isEmpty());
  }
  {
    TLanguageScope Dutch(2);
    HTMLHelper().ShowContext(3003);
    EXPECT_FALSE(SaveWidgetPicture(*HTMLHelper().Window(), QStringLiteral("help-chart-manager-nl")).isEmpty());
  }
  // Each language from 3 onward gets a picture of the regional settings page.
  for (int Language = 3; Language <= KvLanguageCount; ++Language) {
    TLanguageScope Other(Language);
    HTMLHelper().ShowContext(4003);
    EXPECT_FALSE(
        SaveWidgetPicture(*HTMLHelper().Window(), QStringLiteral("help-regional-settings-") + LanguageID(Language))
            .isEmpty());
  }
}

}  // namespace
