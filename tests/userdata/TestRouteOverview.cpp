/*
 * Tests the route overview in its forms: the file name an export gets, and how printed columns are
 * split into parts that fit the page. It also covers the printed pages' footer, the HTML page a
 * TFrameRoutes builds for a route, the export and print dialogs with the settings they save, and
 * printing a long route to a PDF file. The free functions are tested alone on fixed inputs. The
 * rest run in the RouteOverview fixture, which gives each test a route environment and a helper
 * that cuts out the lines between two marks of a built page. Dialogs are driven by clicking their
 * buttons, and their messages are caught by TMessageAnswer.
 */
#include <core/AppReg.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/GroupedTreeView.h>
#include <core/HTMLBrowser.h>
#include <core/KvShellView.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <userdata/FrameRoutes.h>
#include <userdata/FrmRouteExport.h>
#include <userdata/FrmRoutePrint.h>
#include <userdata/RouteOverview.h>

#include "RouteTestEnv.h"
#include "support/BrowseFolderShown.h"
#include "support/LocaleGuard.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/WidgetPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTextDocument>
#include <QTimer>

namespace {

// A fixed time, so that names built from it can be compared as plain strings.
const QDateTime March5 = QDateTime(QDate(2009, 3, 5), QTime(14, 22, 10));

// Names that could leave the folder or break a file name become plain names inside it. Separators,
// colons, control characters and angle brackets become underscores, ".." and an empty name fall
// back to a default name, leading spaces and dots are dropped, and the time is added in brackets.
TEST(RouteOverviewFile, TheRouteNameBecomesAPlainFileNameInsideTheFolder) {
  struct Case {
    const char* Name;
    const char* File;
  };
  const Case Cases[] = {
      {"North", "North (05-03-2009 14.22.10).html"},
      {"", "Harvex 4 Route (05-03-2009 14.22.10).html"},
      {"../x<script>", "_x_script_ (05-03-2009 14.22.10).html"},
      {"a/b\\c:d", "a_b_c_d (05-03-2009 14.22.10).html"},
      {"..", "Harvex 4 Route (05-03-2009 14.22.10).html"},
      {"\x01tab\there", "_tab_here (05-03-2009 14.22.10).html"},
      {" .hidden", "hidden (05-03-2009 14.22.10).html"},
  };
  // Here the folder ends in a slash; the long-name case below passes one without it, and the slash
  // is still added.
  for (const Case& C : Cases)
    EXPECT_EQ(RouteOverviewFileName(QStringLiteral("/tmp/export/"), QString::fromUtf8(C.Name), March5),
              QStringLiteral("/tmp/export/") + QString::fromUtf8(C.File))
        << C.Name;
  // A 300-character name keeps only its first 120 characters before the time.
  const QString Long = RouteOverviewFileName(QStringLiteral("/tmp/export"), QString(300, u'x'), March5);
  EXPECT_EQ(Long, QStringLiteral("/tmp/export/") + QString(120, u'x') + QStringLiteral(" (05-03-2009 14.22.10).html"));
  // A fourth argument replaces the .html extension.
  EXPECT_TRUE(RouteOverviewFileName(QStringLiteral("/tmp/e"), QStringLiteral("R"), March5, QStringLiteral(".pdf"))
                  .endsWith(QStringLiteral("R (05-03-2009 14.22.10).pdf")));
}

// 254 dots per inch: 100 printer pixels per centimetre; a 21 cm sheet with 0.5 cm the printer cannot
// reach, and a PDF file, which has no margins of its own.
TEST(RouteSplit, ColumnsFillPartsThatAllKeepThePageMargins) {
  // At 100 pixels per centimetre a 21 cm sheet is 2100 pixels; with 1.5 cm margins on each side
  // the room between them is 2100 - 2 × 150 = 1800 pixels.
  const TRoutePaper Printer{0.5, 0.5, 2100, 254}, Pdf{0, 0, 2100, 254};
  struct Case {
    const char* Name;
    TRoutePaper Paper;
    std::vector<int> Widths;
    std::vector<TRoutePrintPart> Parts;
    int TooWide;
  };
  // Columns are taken left to right, and a new part starts when the next one would pass 1800
  // pixels: 600+600+600 fits, 600+600+601 does not. In the PDF case 600+600+800 is 2000, so the
  // third column opens a second part, which 800+900 = 1700 fills. A single column wider than 1800
  // gives no parts and its number as TooWideColumn. With no columns there is still one empty part.
  const Case Cases[] = {
      {"fit", Printer, {600, 600, 600}, {{{1, 2, 3}, 1.5, 1.5}}, -1},
      {"one pixel more", Printer, {600, 600, 601}, {{{1, 2}, 1.5, 1.5}, {{3}, 1.5, 1.5}}, -1},
      {"three parts", Printer, {1800, 1000, 950}, {{{1}, 1.5, 1.5}, {{2}, 1.5, 1.5}, {{3}, 1.5, 1.5}}, -1},
      {"pdf", Pdf, {600, 600, 800, 900}, {{{1, 2}, 1.5, 1.5}, {{3, 4}, 1.5, 1.5}}, -1},
      {"wider than between the margins", Printer, {1801}, {}, 1},
      {"too wide", Printer, {600, 2001}, {}, 2},
      {"no columns", Printer, {}, {{{}, 1.5, 1.5}}, -1},
  };
  for (const Case& C : Cases) {
    std::vector<TRoutePrintColumn> Columns;
    // Columns are numbered from 1 in the order of the widths.
    for (size_t I = 0; I < C.Widths.size(); ++I) Columns.push_back({int(I) + 1, C.Widths[I]});
    const TRouteSplit Split = SplitRouteColumns(Columns, C.Paper);
    EXPECT_EQ(Split.TooWideColumn, C.TooWide) << C.Name;
    EXPECT_EQ(Split.Parts, C.Parts) << C.Name;
  }
  // A printer that reaches less far in keeps its own margin on every part.
  EXPECT_EQ(SplitRouteColumns({{1, 1600}, {2, 200}}, {2.0, 0.5, 2100, 254}).Parts,
            (std::vector<TRoutePrintPart>{{{1}, 2.0, 1.5}, {{2}, 2.0, 1.5}}));
  // Ties round to even: 2.5 pixels of margin are 2.
  EXPECT_EQ(RoutePrintWidth({0, 0, 1000, 254}, 0.0125, 0.0125), 998);
  // 0.0175 cm per side gives 3.5 pixels in all, which rounds to the even 4, leaving 996.
  EXPECT_EQ(RoutePrintWidth({0, 0, 1000, 254}, 0.0175, 0.0175), 996);
}

// The first two fields of TRouteFooter set the part letter and the arrows, and the last two set
// the page number and total. A single part has no letter, « appears from the second part on and »
// while parts remain. The date is written only in the first part, and a total of 1 drops the "of"
// text.
TEST(RouteFooter, PageNumbersLettersArrowsAndTheDate) {
  struct Case {
    TRouteFooter Footer;
    const char* Page;
    bool Date, Left, Right;
  };
  const QDateTime Time(QDate(2026, 1, 2), QTime(3, 4, 5));
  const Case Cases[] = {
      {{1, 1, 1, 1, Time}, "Page 1", true, false, false},
      {{1, 1, 2, 2, Time}, "Page 2 of 2", true, false, false},
      {{1, 2, 1, 3, Time}, "Page 1a of 3", true, false, true},
      {{2, 2, 1, 1, Time}, "Page 1b", false, true, false},
      {{2, 3, 2, 4, Time}, "Page 2b of 4", false, true, true},
  };
  for (const Case& C : Cases) {
    // The footer comes back as lines, joined here so the checks can search across them; the page
    // text is its own indented line.
    const QString Html = RouteFooterHtml(C.Footer).join(u'\n');
    EXPECT_TRUE(Html.contains(QStringLiteral("    ") + QString::fromLatin1(C.Page) + u'\n')) << C.Page;
    EXPECT_EQ(Html.contains(QStringLiteral("<div class=\"date\">")), C.Date) << C.Page;
    EXPECT_EQ(Html.contains(QStringLiteral("«")), C.Left) << C.Page;
    EXPECT_EQ(Html.contains(QStringLiteral("»")), C.Right) << C.Page;
    EXPECT_TRUE(Html.startsWith(QStringLiteral("<html>\n<head>\n\t<title>footer</title>\n\n"))) << C.Page;
    EXPECT_TRUE(Html.endsWith(QStringLiteral("  </div>\n</body>"))) << C.Page;
  }
  // Letters count from 1, so part 8 is "h"; part 27, past 26, gets no letter.
  EXPECT_EQ(RoutePartLetter(8, 9), QStringLiteral("h"));
  EXPECT_EQ(RoutePartLetter(27, 30), QString());
}

// The date under the pages is the user's language's, as "Page" beside it, whatever the system's
// locale (here British English, as the computer of a German-speaking user may well be set).
TEST(RouteFooter, TheDateIsWrittenInTheUsersLanguage) {
  struct Case {
    int Language;
    const char* Date;
    const char* Page;
  };
  const Case Cases[] = {
      {1, "Friday, January 2, 2026 (3:04:05 AM)", "Page 1a"},
      {2, "vrijdag 2 januari 2026 (03:04:05)", "Pagina 1a"},
      {3, "Freitag, 2. Januar 2026 (03:04:05)", "Seite 1a"},
      {4, "vendredi 2 janvier 2026 (03:04:05)", "Page 1a"},
      {5, "viernes, 2 de enero de 2026 (3:04:05)", "Página 1a"},
      {6, "venerdì 2 gennaio 2026 (03:04:05)", "Pagina 1a"},
      {7, "fredag den 2. januar 2026 (03.04.05)", "Side 1a"},
      {8, "fredag 2 januari 2026 (03:04:05)", "Sida 1a"},
  };
  const TLocaleGuard System(QLocale(QLocale::English, QLocale::UnitedKingdom));
  for (const Case& C : Cases) {
    TLanguageScope Scope(C.Language);
    const QStringList Lines = RouteFooterHtml({1, 2, 1, 1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))});
    // The date is the line after the date div, indented by four spaces, in each language's own
    // weekday, month and time style.
    const qsizetype Date = Lines.indexOf(QStringLiteral("  <div class=\"date\">"));
    ASSERT_GE(Date, 0) << C.Language;
    EXPECT_EQ(Lines[Date + 1], QStringLiteral("    ") + QString::fromUtf8(C.Date));
    EXPECT_TRUE(Lines.contains(QStringLiteral("    ") + QString::fromUtf8(C.Page))) << C.Language;
  }
}

// Fixture with the route environment and a helper to take one section out of a built page.
class RouteOverview : public TRouteTestEnv {
 protected:
  // The lines of the page between two marks (both excluded).
  static QStringList Between(const QStringList& Page, const QString& From, const QString& To) {
    // The end mark is searched for only after the start mark, so one closing tag can end different
    // sections; if either mark is missing the result is empty.
    const qsizetype A = Page.indexOf(From), B = Page.indexOf(To, A + 1);
    return A < 0 || B < 0 ? QStringList() : Page.mid(A + 1, B - A - 1);
  }
};

// Builds a page for four columns of a three-point route whose name holds HTML and whose last point
// has zero speed. It checks the head, the captions with each column's width and alignment, the
// units and the body cells, and that every text is escaped.
TEST_F(RouteOverview, PageHasACellPerColumnInOrderAndEscapesEveryText) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = AddRoute(QStringLiteral("../x<script>"), 3);
  Route->SetTideSource(NavTideSourceDatabase);
  IKvError* Error = nullptr;
  Route->GetPoint(2)->SetSpeed(0, Error);  // the last point cannot be reached
  ASSERT_EQ(Error, nullptr) << Why(Error);
  Frame.SetRoute(Route);
  const std::vector<int> Columns = {RouteColETA, RouteColName, RouteColTideStation, RouteColDTG};
  // 500 is the table width written into the page's style; captions and cells follow the order of
  // Columns.
  const QStringList Page = Frame.BuildHtmlTable(Columns, 500);

  EXPECT_EQ(Page.first(), QStringLiteral("<html>"));
  EXPECT_EQ(Page.last(), QStringLiteral("</body>"));
  EXPECT_TRUE(Page.contains(QStringLiteral("      width: 500px;")));
  EXPECT_TRUE(Page.contains(QStringLiteral("    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")));
  EXPECT_TRUE(Page.contains(QStringLiteral("      Route name: ../x&lt;script&gt;")));
  EXPECT_TRUE(Page.contains(QStringLiteral("      Harvex 4 route overview")));
  // No raw "<script" remains anywhere in the joined page.
  EXPECT_FALSE(Page.join(u'\n').contains(QStringLiteral("<script")));

  const QStringList Captions = Between(Page, QStringLiteral("      <tr class=\"header-caption\">"),
                                       QStringLiteral("      </tr>"));
  // ETA and DTG are right-aligned, the name and the tide station left; each caption cell's width
  // is the frame's width for that column.
  EXPECT_EQ(Captions, (QStringList{QStringLiteral("        <td style=\"text-align: right; width: %1px\">")
                                       .arg(Frame.ColumnWidth(RouteColETA)),
                                   "          ETA", "        </td>",
                                   QStringLiteral("        <td style=\"text-align: left; width: %1px\">")
                                       .arg(Frame.ColumnWidth(RouteColName)),
                                   "          Routepoint", "        </td>",
                                   QStringLiteral("        <td style=\"text-align: left; width: %1px\">")
                                       .arg(Frame.ColumnWidth(RouteColTideStation)),
                                   "          Tide station", "        </td>",
                                   QStringLiteral("        <td style=\"text-align: right; width: %1px\">")
                                       .arg(Frame.ColumnWidth(RouteColDTG)),
                                   "          DTG", "        </td>"}));
  const QStringList Units = Between(Page, QStringLiteral("      <tr class=\"header-unit\">"), QStringLiteral("      </tr>"));
  // Only DTG has a unit; the others show a non-breaking space.
  EXPECT_EQ(Units, (QStringList{"        <td style=\"text-align: right;\">", "          &nbsp;", "        </td>",
                                "        <td style=\"text-align: left;\">", "          &nbsp;", "        </td>",
                                "        <td style=\"text-align: left;\">", "          &nbsp;", "        </td>",
                                "        <td style=\"text-align: right;\">", "          " + Frame.ColumnUnitText(RouteColDTG, false),
                                "        </td>"}));
  const QStringList Body = Between(Page, QStringLiteral("    <tbody>"), QStringLiteral("    </tbody>"));
  // Three rows of 14 lines: the row's opening and closing tags, plus three lines (tag, text,
  // close) for each of the four cells.
  ASSERT_EQ(Body.size(), 3 * (2 + 3 * 4));
  // Rows alternate even, odd, even, starting at indexes 0, 14 and 28.
  EXPECT_EQ(Body[0], QStringLiteral("        <tr class=\"even\">"));
  EXPECT_EQ(Body[14], QStringLiteral("        <tr class=\"odd\">"));
  EXPECT_EQ(Body[28], QStringLiteral("        <tr class=\"even\">"));
  // Index 8 is the text of the first row's third cell, the tide station, written escaped.
  EXPECT_EQ(Body[7 + 1], QStringLiteral("            &lt;no tide station&gt;"));
  // The first point's DTG is the leg to the next point; the last one has none ("---", grey); its
  // ETA is unreachable (red).
  EXPECT_EQ(Body[28 + 10], QStringLiteral("          <td style=\"text-align: right; color: #c0c0c0;\">"));
  EXPECT_EQ(Body[28 + 11], QStringLiteral("            ---"));
  // Index 28 + 1 opens the third row's first cell, its ETA, in red; the first row's ETA cell, at
  // index 1, has no colour.
  EXPECT_EQ(Body[28 + 1], QStringLiteral("          <td style=\"text-align: right; color: #f00;\">"));
  EXPECT_EQ(Body[1], QStringLiteral("          <td style=\"text-align: right;\">"));

  // What a browser shows: the texts as they are.
  QTextDocument Shown;
  Shown.setHtml(Page.join(u'\n'));
  // Once parsed as HTML, the escaped texts read back as the original characters.
  EXPECT_TRUE(Shown.toPlainText().contains(QStringLiteral("Route name: ../x<script>")));
  EXPECT_TRUE(Shown.toPlainText().contains(QStringLiteral("<no tide station>")));
}

TEST_F(RouteOverview, LaterPartsAndNamelessRoutesHaveTheirHeading) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QString(), 2));
  const QStringList Page = Frame.BuildHtmlTable({RouteColName}, 0);
  EXPECT_TRUE(Page.contains(QStringLiteral("      Route name: &lt;none&gt;")));
  EXPECT_TRUE(Page.contains(QStringLiteral("      width: 100%;")));
  EXPECT_TRUE(Page.contains(QStringLiteral("  <div style=\"margin: 5px 2px\">")));
  EXPECT_TRUE(Page.contains(QStringLiteral("      Cruising speed: 5.8 kn<br />")));
  EXPECT_TRUE(Page.contains(QStringLiteral("      Fuel consumption: 2.0 l/h")));
}

TEST_F(RouteOverview, ExportDialogRefusesAMissingFolderAndSavesFlagsAndFolder) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  INavRoute* Route = AddRoute(QStringLiteral("North"), 2);
  Route->SetTideSource(NavTideSourceNone);
  Route->SetWindSource(NavWindSourceManual);
  Frame.SetRoute(Route);
  IKvError* Error = nullptr;
  // The flags are written before the dialog is built so that it reads them; the second one leaves
  // row 1 unchecked below.
  AppRegWriteBool(GetAppReg(), 1, Frame.ColumnsKey() + QStringLiteral("\\15"), QStringLiteral("Export"), false, Error);
  AppRegWriteBool(GetAppReg(), 1, Frame.ColumnsKey() + QStringLiteral("\\02"), QStringLiteral("Export"), false, Error);
  ASSERT_EQ(Error, nullptr);
  QTemporaryDir Folder;
  TFormRouteExport Form(Frame);
  // No tide columns while the tide source is none; every other column in display order.
  std::vector<int> Listed;
  for (int Row = 0; Row < Form.Columns()->rowCount(); ++Row) Listed.push_back(Form.Columns()->ColumnAt(Row));
  EXPECT_EQ(Listed, Frame.ListedColumns());
  // None of the columns 14 to 20, the tide ones, is listed.
  EXPECT_EQ(std::count_if(Listed.begin(), Listed.end(), [](int C) { return C >= 14 && C <= 20; }), 0);
  EXPECT_EQ(Form.Columns()->data(Form.Columns()->index(6)).toString(), QStringLiteral("COG"));
  EXPECT_EQ(Form.Columns()->data(Form.Columns()->index(7)).toString(), QString::fromUtf8("WIND [ ° ]"));
  EXPECT_EQ(Form.Columns()->data(Form.Columns()->index(8)).toString(),
            QStringLiteral("WIND ") + Frame.ColumnUnitText(RouteColWindSpeed, false));
  EXPECT_FALSE(Form.Columns()->IsChecked(1));  // Latitude
  struct Case {
    QString Folder;
    const char* Message;
  };
  // An empty folder and one that does not exist each give their own message, and the dialog stays
  // visible.
  for (const Case& C : {Case{QString(), "No export folder specified.\n\nThe route cannot be exported."},
                        Case{Folder.path() + QStringLiteral("/gone"),
                             "The specified exportfolder doesn't exist.\n\nThe route cannot be exported."}}) {
    Form.EditFolder()->setText(C.Folder);
    TMessageAnswer Answer;
    Form.show();
    Form.ButtonOk()->click();
    EXPECT_EQ(Answer.Text, QString::fromLatin1(C.Message));
    EXPECT_TRUE(Form.isVisible());
  }
  // An existing folder given with a trailing slash is kept as typed; unchecking row 0 leaves the
  // name column out.
  Form.EditFolder()->setText(Folder.path() + u'/');
  Form.Columns()->setData(Form.Columns()->index(0), Qt::Unchecked, Qt::CheckStateRole);
  Form.ButtonOk()->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  // Apply returns the columns to export, and the folder and flags it writes are read back below.
  const std::vector<int> Columns = Form.Apply();
  EXPECT_EQ(std::count(Columns.begin(), Columns.end(), RouteColName), 0);
  EXPECT_EQ(std::count(Columns.begin(), Columns.end(), RouteColLatitude), 0);
  EXPECT_EQ(RouteExportFolder(), Folder.path() + u'/');
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, Frame.ColumnsKey() + QStringLiteral("\\01"), "Export", true));
  EXPECT_TRUE(AppRegReadBoolDef(GetAppReg(), 1, Frame.ColumnsKey() + QStringLiteral("\\03"), "Export", false));
  // The hidden tide column kept its value.
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, Frame.ColumnsKey() + QStringLiteral("\\15"), "Export", true));
}

// The export folder kept on a share that has since stopped answering: the dialog opens with the
// documents folder, its folder dialog opens at home, and the share typed again is refused with the
// reason.
TEST_F(RouteOverview, AnExportFolderOnAShareThatStoppedAnsweringGivesWayAndIsRefusedWithTheReason) {
  QTemporaryDir Real;
  TSwitchableShare Share(Real.path());
  // Without a FUSE mount the share cannot be made to stop answering, so the test is skipped.
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\ToolWindowRoutes\\"), QStringLiteral("ExportFolder"),
                    Share.Path(), Error);
  ASSERT_EQ(Error, nullptr);
  // While the share answers, the stored folder is used with a slash added.
  EXPECT_EQ(RouteExportFolder(), Share.Path() + u'/');
  // Answered again after two minutes at the latest: what waits for it fails on its answer.
  Share.StopAnswering(120);
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("North"), 2));
  TFormRouteExport Form(Frame);
  // The stored folder no longer answers, so the dialog starts in the documents folder.
  EXPECT_EQ(Form.EditFolder()->text(), KvDocumentsFolder() + u'/');
  Form.EditFolder()->setText(Share.Path());
  // The folder dialog, opened with the share typed in, starts at the home folder instead.
  EXPECT_EQ(FolderShownOnBrowse([&] { Form.ButtonFolder()->click(); }), QDir::homePath() + u'/');
  TMessageAnswer Answer;
  Form.show();
  Form.ButtonOk()->click();
  // The message names the folder and the two-second limit and ends with the common closing line;
  // the dialog stays open.
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("The folder \"%1\" did not answer within 2 seconds.").arg(Share.Path())))
      << Answer.Text.toStdString();
  EXPECT_TRUE(Answer.Text.endsWith(QStringLiteral("\n\nThe route cannot be exported.")));
  EXPECT_TRUE(Form.isVisible());
}

// The route's page and its PDF file go to the user's own folders: the documents folder (made when
// missing) until the user chose one, never the program's installed folder, where an ordinary user
// of a system-wide install cannot write.
TEST_F(RouteOverview, TheExportFolderIsNeverTheProgramFolder) {
  const QString Documents = KvDocumentsFolder();
  // The documents folder is removed first, to show that RouteExportFolder makes it again.
  QDir(Documents).removeRecursively();
  EXPECT_EQ(RouteExportFolder(), Documents + u'/');
  EXPECT_TRUE(QFileInfo(Documents).isDir());
  IKvError* Error = nullptr;
  // A stored program folder is also replaced by the documents folder.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\ToolWindowRoutes\\"), QStringLiteral("ExportFolder"),
                    KvProgramFolder(), Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(RouteExportFolder(), Documents + u'/');
}

// Exporting goes through the export dialog, answered OK by a zero-delay timer inside its modal
// loop. It writes one file named from the route, with unsafe characters replaced and the time in
// brackets.
TEST_F(RouteOverview, SaveRouteOverviewWritesTheFileAfterTheDialog) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("../x<script>"), 3));
  QTemporaryDir Folder;
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\ToolWindowRoutes\\"), QStringLiteral("ExportFolder"),
                    Folder.path(), Error);
  ASSERT_EQ(Error, nullptr);
  QTimer::singleShot(0, [] {
    if (auto* Form = qobject_cast<TFormRouteExport*>(QApplication::activeModalWidget())) Form->ButtonOk()->click();
  });
  Frame.ExportRoute();
  const QStringList Files = QDir(Folder.path()).entryList(QDir::Files);
  ASSERT_EQ(Files.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^_x_script_ \\(\\d\\d-\\d\\d-\\d{4} \\d\\d\\.\\d\\d\\.\\d\\d\\)\\.html$"))
                  .match(Files[0])
                  .hasMatch())
      << qPrintable(Files[0]);
  const QByteArray Bytes = ReadFileBytes(Folder.filePath(Files[0]));
  // The file is written with CR LF line endings.
  EXPECT_TRUE(Bytes.startsWith("<html>\r\n  <head>\r\n"));
  EXPECT_TRUE(Bytes.endsWith("</body>\r\n"));
  EXPECT_TRUE(Bytes.contains(QStringLiteral("Routepoint").toUtf8()));

  // A folder that cannot be written: the message names the file, nothing is left behind.
  TMessageAnswer Answer;
  // A failed save returns an empty path.
  EXPECT_EQ(Frame.SaveHtmlTable(Folder.path() + QStringLiteral("/gone"), {RouteColName}), QString());
  EXPECT_TRUE(Answer.Text.startsWith(QStringLiteral("Cannot wrtie to file \""))) << qPrintable(Answer.Text);
}

// The print dialog starts in landscape with ten columns checked and saves the orientation as
// lowercase text. It reads the setting back without regard to case and treats an unknown value as
// landscape.
TEST_F(RouteOverview, PrintDialogStartsLandscapeWithTheUsualColumnsAndRemembers) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("North"), 2));
  QPrinter Printer;
  std::vector<int> Checked;
  {
    TFormRoutePrint Form(Frame, Printer);
    EXPECT_TRUE(Form.RadioButtonLandscape()->isChecked());
    // The checked columns are sorted, so the comparison does not depend on the list's order.
    for (int Row = 0; Row < Form.Columns()->rowCount(); ++Row)
      if (Form.Columns()->IsChecked(Row)) Checked.push_back(Form.Columns()->ColumnAt(Row));
    std::sort(Checked.begin(), Checked.end());
    EXPECT_EQ(Checked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 21, 23, 24}));
    Form.RadioButtonPortrait()->setChecked(true);
    // Apply gives orientation 0 for portrait and stores it, read back after the dialog is gone.
    const TRoutePrintChoice Choice = Form.Apply();
    EXPECT_EQ(Choice.Orientation, 0);
  }
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, "Desktop\\ToolWindowRoutes\\", "PrintOrientation", {}), "portrait");
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, "Desktop\\ToolWindowRoutes\\", "PrintOrientation", "PORTRAIT", Error);
  EXPECT_TRUE(TFormRoutePrint(Frame, Printer).RadioButtonPortrait()->isChecked());
  AppRegWriteString(GetAppReg(), 1, "Desktop\\ToolWindowRoutes\\", "PrintOrientation", "sideways", Error);
  EXPECT_TRUE(TFormRoutePrint(Frame, Printer).RadioButtonLandscape()->isChecked());
}

// With no printer the PDF box starts checked and the printer list disabled. OK with the box
// unchecked gives a message and keeps the dialog open, and OK with it checked accepts.
TEST_F(RouteOverview, WithoutAPrinterOnlyAPdfFileCanBeChosen) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("North"), 2));
  QPrinter Printer;
  TFormRoutePrint Form(Frame, Printer);
  EXPECT_TRUE(Form.CheckBoxPdf()->isChecked());
  EXPECT_FALSE(Form.ComboBoxPrinters()->isEnabled());
  Form.CheckBoxPdf()->setChecked(false);
  Form.show();
  TMessageAnswer Answer;
  Form.ButtonOk()->click();
  EXPECT_EQ(Answer.Text, QStringLiteral("The route cannot be printed, because there is no printer installed."));
  EXPECT_TRUE(Form.isVisible());
  Form.CheckBoxPdf()->setChecked(true);
  Form.ButtonOk()->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

// Pages of a PDF file as its page objects count them.
int PdfPageCount(const QByteArray& Pdf) {
  int Count = 0;
  // "Page" not followed by "s" skips the page tree nodes, typed Pages, so only pages are counted.
  for (auto It = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).globalMatch(QString::fromLatin1(Pdf));
       It.hasNext(); It.next())
    ++Count;
  return Count;
}

// Prints 21 columns of a 60-point route to an A4 landscape PDF. The columns need two parts of at
// least two pages each, every page gets a footer with its part letter and page count, and the
// drawn ink keeps clear of 1.5 cm on both sides.
TEST_F(RouteOverview, ASixtyPointRouteInTwoPartsPrintsEveryPageWithItsFooter) {
  QWidget Panel;
  Panel.resize(1200, 400);
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("Sixty"), 60));
  QTemporaryDir Folder;
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Folder.filePath(QStringLiteral("sixty.pdf")));
  Printer.setPageSize(QPageSize(QPageSize::A4));
  Printer.setPageOrientation(QPageLayout::Landscape);
  // 21 columns of 70..150 pixels: well beyond one A4 width.
  std::vector<int> Columns;
  // 24 columns minus the polar, tide station and wind direction ones leaves 21.
  for (int Column = 1; Column <= 24; ++Column)
    if (Column != RouteColPolar && Column != RouteColTideStation && Column != RouteColWindDirection) Columns.push_back(Column);
  const TFrameRoutes::TPrintResult Result = Frame.PrintRouteTo(Printer, Columns);
  ASSERT_EQ(Result.TooWideColumn, -1);
  ASSERT_EQ(Result.Parts, 2);
  ASSERT_EQ(Result.PartPages.size(), 2u);
  // Pages are counted per part, so footers run from 1 to First for part a and from 1 to Second for
  // part b.
  const int First = Result.PartPages[0], Second = Result.PartPages[1];
  EXPECT_GE(First, 2);
  EXPECT_GE(Second, 2);
  EXPECT_EQ(PdfPageCount(ReadFileBytes(Folder.filePath(QStringLiteral("sixty.pdf")))), First + Second);
  ASSERT_EQ(Result.Footers.size(), First + Second);
  // The first page's footer ends with the forward arrow and part a's page count.
  EXPECT_TRUE(Result.Footers[0].endsWith(QStringLiteral("» Page 1a of %1").arg(First))) << qPrintable(Result.Footers[0]);
  // Footers[First] is the first page of part b, with the back arrow and no date.
  EXPECT_EQ(Result.Footers[First], QStringLiteral("« Page 1b of %1").arg(Second));
  // On the last page the page number equals part b's page count.
  EXPECT_EQ(Result.Footers.last(), QStringLiteral("« Page %1b of %1").arg(Second));
  // Every page, of both parts, keeps 1.5 cm of paper on either side: the pages as a PDF viewer draws
  // them, at 40 dots per inch (1.5 cm is 23.6 dots).
  {
    QProcess Render;
    // The external renderer writes one PNG per page next to the PDF, named from the "page" prefix.
    Render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                              Folder.filePath(QStringLiteral("sixty.pdf")),
                                              Folder.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(Render.waitForFinished(60000));
    const QStringList Pages = QDir(Folder.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(Pages.size(), First + Second);
    for (const QString& Name : Pages) {
      const QImage Page(Folder.filePath(Name));
      ASSERT_FALSE(Page.isNull()) << qPrintable(Name);
      // Left starts past the right edge and Right before the left, so a page with no ink leaves
      // Right at -1 and is reported blank.
      int Left = Page.width(), Right = -1;
      for (int Y = 0; Y < Page.height(); ++Y)
        for (int X = 0; X < Page.width(); ++X)
          if (qGray(Page.pixel(X, Y)) < 250) {
            Left = std::min(Left, X);
            Right = std::max(Right, X);
          }
      ASSERT_GE(Right, 0) << qPrintable(Name) << " is blank";
      // 23 dots, just under 1.5 cm, must stay clear on each side.
      EXPECT_GE(Left, 23) << qPrintable(Name);
      EXPECT_LE(Right, Page.width() - 1 - 23) << qPrintable(Name);
    }
  }
  // Setting the environment variable keeps a copy of the PDF, which would otherwise go when the
  // temporary folder is removed.
  if (qEnvironmentVariableIsSet("HARVEX_KEEP_PDF"))
    QFile::copy(Folder.filePath(QStringLiteral("sixty.pdf")), qEnvironmentVariable("HARVEX_KEEP_PDF"));

  // A column wider than the paper prints nothing.
  Frame.Grid()->setColumnWidth(RouteColName, 3000);
  QPrinter Again(QPrinter::HighResolution);
  Again.setOutputFormat(QPrinter::PdfFormat);
  Again.setOutputFileName(Folder.filePath(QStringLiteral("wide.pdf")));
  // The 3000-pixel name column is wider than the paper, so printing stops with that column's
  // number and no file is made.
  EXPECT_EQ(Frame.PrintRouteTo(Again, {RouteColLatitude, RouteColName}).TooWideColumn, RouteColName);
  EXPECT_FALSE(QFile::exists(Folder.filePath(QStringLiteral("wide.pdf"))));
}

// Saves pictures of the export and print dialogs, and of the built page in the program's HTML
// view.
TEST_F(RouteOverview, Pictures) {
  QWidget Panel;
  TFrameRoutes Frame(&Panel, false, nullptr, FEnv.get());
  Frame.SetRoute(AddRoute(QStringLiteral("North"), 3));
  SaveWindowPictures(QStringLiteral("RouteExport"), 4, [&] { return std::make_unique<TFormRouteExport>(Frame); });
  QPrinter Printer;
  SaveWindowPictures(QStringLiteral("RoutePrint"), 4, [&] { return std::make_unique<TFormRoutePrint>(Frame, Printer); });
  // The saved page as the program's own HTML view shows it.
  THTMLBrowser View;
  int Width = 0;
  // The widths are summed so that the page's table and the view both hold every listed column,
  // with 40 pixels to spare in the view.
  for (const int Column : Frame.ListedColumns()) Width += Frame.ColumnWidth(Column);
  View.resize(Width + 40, 260);
  View.setHtml(Frame.BuildHtmlTable(Frame.ListedColumns(), Width).join(u'\n'));
  SaveWidgetPicture(View, QStringLiteral("RouteOverviewPage"));
}

}  // namespace
