/*
 * Drives the export wizard end to end against a navigation environment filled with known
 * waypoints, routes and a track, and checks the files it writes byte for byte. Each test builds a
 * wizard, picks a kind on the type page with StartKind, chooses items through the pickers with
 * Choose and ends with Finish. Every modal box is answered by a TDialogs living across the click
 * that raises it, and the test reads the last text. Fixture-based suites cover page flow,
 * destinations, duplicate answers, progress and failure recovery; the rest test the destination
 * page, the write-error messages and the duplicate question alone.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraExportDestination.h>
#include <exchange/FraExportProgress.h>
#include <exchange/FraExportType.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmExportDuplicateAction.h>

#include <core/AppReg.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightscreen.h>
#include <core/KvShellView.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/base/KvError.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataSelectItems.h>

#include "GPXTestSupport.h"
#include "WholeTexts.h"
#include "support/BrowseFolderShown.h"
#include "support/MessageAnswer.h"
#include "support/SwitchableShare.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTreeView>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

// Degrees to radians, pi / 180: the fixture gives positions in degrees and the database takes
// radians, so 52.5 * Rad is Harbour's latitude.
constexpr double Rad = 0.017453292519943295;

// Expected files, checked by hand once: the default profiles' columns, CR LF between lines.
// Cape lies just south of the equator and west of Greenwich: its minus signs must survive. The
// waypoints in the order of the user's list: Harbour was made first.
const QByteArray WaypointText =
    "Harbour\t52.5000000\t4.2500000\t\r\n"
    "Cape\t-0.5000000\t-3.1250000\t";
// One line per route point: name, latitude, longitude, then the value passed third to InsertPoint,
// 50 for Harbour and 25 for Cape in Trip. There is no CR LF after the last line.
const QByteArray TripText =
    "Harbour\t52.5000000\t4.2500000\t50.000000\r\n"
    "Cape\t-0.5000000\t-3.1250000\t25.000000";
// Back/Home visits Cape first, then Harbour, both given 10 in Populate, so the lines come in that
// order.
const QByteArray BackText =
    "Cape\t-0.5000000\t-3.1250000\t10.000000\r\n"
    "Harbour\t52.5000000\t4.2500000\t10.000000";
// The track's points at 0.5 + 0.001 i radians north, 0.1 east, a minute apart from day 46000.
const QByteArray GPXText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"*\">\n"
    "  <wpt lat=\"-0.5\" lon=\"-3.125\">\n"
    "    <ele>0</ele>\n"
    "    <name>Cape</name>\n"
    "    <cmt></cmt>\n"
    "  </wpt>\n"
    "  <trk>\n"
    "    <name>Morning</name>\n"
    "    <trkseg>\n"
    "      <trkpt lat=\"28.6478897565412\" lon=\"5.72957795130823\">\n"
    "        <time>2025-12-09T00:00:00Z</time>\n"
    "      </trkpt>\n"
    "      <trkpt lat=\"28.7051852036776\" lon=\"5.72957795130823\">\n"
    "        <time>2025-12-09T00:01:00Z</time>\n"
    "      </trkpt>\n"
    "      <trkpt lat=\"28.7624815491293\" lon=\"5.72957795130823\">\n"
    "        <time>2025-12-09T00:02:00Z</time>\n"
    "      </trkpt>\n"
    "    </trkseg>\n"
    "  </trk>\n"
    "</gpx>\n";

// The file with its creator attribute (the program's name and version) as "*".
QByteArray WithoutCreator(QByteArray File) {
  // Static so the pattern is compiled once for every file compared; it matches the whole quoted
  // value, whatever version text it holds.
  static const QRegularExpression Creator(QStringLiteral("creator=\"[^\"]*\""));
  // Goes through QString because QRegularExpression only works on text; both GPX files are UTF-8,
  // so the round trip keeps every other byte.
  return QString::fromUtf8(File).replace(Creator, QStringLiteral("creator=\"*\"")).toUtf8();
}

// An ASSERT here ends only this helper, not the test that called it. Callers that must stop on a
// failure run it under ASSERT_NO_FATAL_FAILURE, as the order test does.
void Check(IKvError* Error) { ASSERT_EQ(Error, nullptr) << Why(Error); }

// Highlights the rows of Names in the picker's filtered list and moves them to its chosen list
// with the Add button.
void Choose(TFrameDataSelectItems& Picker, const QStringList& Names) {
  HighlightRows(*Picker.ListViewFiltered(), Names);
  // Add stays disabled while no row is highlighted, so a failure here means a name was not found
  // in the list; the joined names say which ones.
  ASSERT_TRUE(Picker.ButtonAdd()->isEnabled()) << Names.join(',').toStdString();
  // A real mouse click rather than click(), so the button's enabled state and the event path are
  // exercised as a user would.
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
}

// Answers every modal dialog while it lives: a message dialog with Yes where it has one, else OK
// (keeping its text), the duplicate route question through Duplicate (none: cancelled).
class TDialogs : public TModalAnswers {
 public:
  // Duplicate is captured by value in the lambda, so it stays valid for as long as the base object
  // calls the lambda.
  explicit TDialogs(std::function<void(TFormExportDuplicateAction&)> Duplicate = {})
      : TModalAnswers([Duplicate](QWidget& Modal) {
          // The lambda is offered every modal widget; only the duplicate question is handled here.
          auto* D = qobject_cast<TFormExportDuplicateAction*>(&Modal);
          // Other modals go back to TModalAnswers, which answers message boxes as the class
          // comment says.
          if (!D) return;
          // With no handler the question is rejected, which the wizard takes as a cancelled export
          // ("Export aborted.").
          if (Duplicate) Duplicate(*D);
          else D->reject();
        }) {}
};

// The user data: waypoints Harbour (in group Marinas) and Cape, routes "Trip" and "Back/Home", and
// a track "Morning" in the track folder. Out is an empty folder for the files written.
class ExportWizard : public TNavEnvTest {
 protected:
  // FOut keeps a trailing slash, so tests append bare file names and the folder itself can be
  // entered as a destination with its delimiter.
  void SetUp() override {
    TNavEnvTest::SetUp();
    // The out folder lies under the test's home from TNavEnvTest, so each test starts with its own
    // empty folder.
    FOut = FHome + QStringLiteral("/out/");
    ASSERT_TRUE(QDir().mkpath(FOut));
  }
  // Read-only tests set 0555 on FOut; write permission is given back before the base teardown
  // runs. On other tests the call changes nothing.
  void TearDown() override {
    ::chmod(QFile::encodeName(FOut).constData(), 0755);
    TNavEnvTest::TearDown();
  }
  // Not called from SetUp: the tests for empty data and for exact order need a database without
  // these items.
  void Populate() {
    IWaypointDatabase* Db = FEnv->UserDatabase;
    IKvError* E = nullptr;
    // Every call shares E; each Check looks at the error of the calls before it, so a failure
    // stops Populate at the first Check after it.
    IWaypointGroup* Marinas = Db->AddGroup(E);
    SetWaypointItemName(Marinas, QStringLiteral("Marinas"), E);
    Check(E);
    IWaypoint* Harbour = Db->AddWaypoint({52.5 * Rad, 4.25 * Rad, 0}, nullptr, E);
    SetWaypointItemName(Harbour, QStringLiteral("Harbour"), E);
    // Harbour is put into Marinas; Cape belongs to no group. Harbour, made first, is waypoint 0,
    // which the same-name route test relies on.
    Marinas->AddWaypoint(Harbour, E);
    IWaypoint* Cape = Db->AddWaypoint({-0.5 * Rad, -3.125 * Rad, 0}, nullptr, E);
    SetWaypointItemName(Cape, QStringLiteral("Cape"), E);
    Check(E);
    IWaypointRoute* Trip = Db->AddRoute(E);
    SetWaypointItemName(Trip, QStringLiteral("Trip"), E);
    // The third argument is the value written as the last column of a route text; here 50 and 25
    // give TripText.
    Trip->InsertPoint(0, {}, 50, Harbour, E);
    Trip->InsertPoint(1, {}, 25, Cape, E);
    Check(E);
    IWaypointRoute* Back = Db->AddRoute(E);
    // The slash cannot be part of a file name: the route text export writes this route as
    // Back_Home.txt.
    SetWaypointItemName(Back, QStringLiteral("Back/Home"), E);
    Back->InsertPoint(0, {}, 10, Cape, E);
    Back->InsertPoint(1, {}, 10, Harbour, E);
    Check(E);
    ASSERT_TRUE(QDir().mkpath(FEnv->TracksFolder));
    // FTrack keeps the source path, so the copy-track tests can compare the written files with it
    // byte for byte.
    FTrack = WriteTrack(FEnv->TracksFolder + QStringLiteral("morning.trk"), QStringLiteral("Morning"), 0.5);
  }
  // Writes a three-point plain track called Name to Path and returns Path. The check is non-fatal,
  // so the path comes back even when saving failed.
  QString WriteTrack(const QString& Path, const QString& Name, double Latitude) {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    SetNavTrackName(T.get(), Name);
    IKvError* E = nullptr;
    for (int I = 0; I < 3; ++I) T->AddPoint(46000 + I / 1440.0, TGeoPoint{Latitude + I * 0.001, 0.1}, E);
    SaveNavTrackToFile(T.get(), Path, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return Path;
  }
  // A new wizard on the fixture's environment for every call; unique_ptr lets a test keep several
  // in turn and lets the pictures code take one as a QWidget.
  std::unique_ptr<TFormExport> Wizard() { return std::make_unique<TFormExport>(FEnv.get()); }
  // Next and Prev click the buttons, so disabled buttons and validation act as for a user. Boxes
  // raised during the click must be answered by a live TDialogs.
  static void Next(TFormExport& W) { QTest::mouseClick(W.ButtonNext(), Qt::LeftButton); }
  static void Prev(TFormExport& W) { QTest::mouseClick(W.ButtonPrev(), Qt::LeftButton); }
  // Chooses Kind on the type page and goes on.
  static void StartKind(TFormExport& W, int Kind) {
    // Kinds as the tests use them: 1 data file, 2 GPX, 3 polar diagrams, 4 waypoint text, 5 route
    // texts, 6 tracks; index 0 has no button.
    TFrameExportType& T = *W.FrameType();
    // Kinds 4 and 5 share the Text button and differ only in the sub-choice checked below it.
    QRadioButton* Main[] = {nullptr, T.RadioButtonBinary(), T.RadioButtonGPX(), T.RadioButtonPolars(),
                            T.RadioButtonText(),   T.RadioButtonText(), T.RadioButtonTracks()};
    // setChecked also works on the polar button that the type page hides, which is how the polar
    // test reaches its page.
    Main[Kind]->setChecked(true);
    // The sub-choices are set after Text is checked, because they are disabled until then (see the
    // first test).
    if (Kind == 4) T.RadioButtonTextWaypoints()->setChecked(true);
    if (Kind == 5) T.RadioButtonTextRoutes()->setChecked(true);
    // Fails before moving on if the page reads a different kind than the buttons set, e.g. when a
    // sub-choice stayed disabled.
    ASSERT_EQ(T.Kind(), Kind);
    Next(W);
  }
  // Finishes with Entry as destination; the text of the one message the wizard then shows.
  static QString Finish(TFormExport& W, const QString& Entry) {
    // Typed straight into the edit; Validate later turns it into a file name and folder.
    W.FrameDestination()->EditDestination()->setText(Entry);
    // Created before Next so it is alive while Finish raises its questions and the summary box; it
    // goes away when Finish returns.
    TDialogs Dialogs;
    Next(W);
    // Only the last box is returned, so questions answered on the way, such as overwrite or folder
    // creation, are not part of it.
    return Dialogs.Last();
  }

  QString FOut;
  QString FTrack;
};

TEST_F(ExportWizard, StartsOnTheTypePageWithTheDataFileChosenAndPreviousDisabled) {
  Populate();
  auto W = Wizard();
  QStringList Labels;
  for (const QLabel* L : W->FrameType()->findChildren<QLabel*>()) Labels << L->text();
  EXPECT_TRUE(Labels.contains(QStringLiteral("Select the type of file you want to export to")))
      << Labels.join(u'|').toStdString();
  // Page numbers seen in these tests: 9 type, 0 and 7 the user data picker, 1, 3 and 5 the other
  // picker, 2 GPX waypoints, 4 polars, 6 routes, 8 destination.
  EXPECT_EQ(W->Page(), 9);
  EXPECT_TRUE(W->FrameType()->RadioButtonBinary()->isChecked());
  EXPECT_FALSE(W->ButtonPrev()->isEnabled());
  EXPECT_EQ(W->ButtonNext()->text(), "Next");
  // Waypoints or Routes only apply to text exports, so they stay disabled while Binary is checked.
  EXPECT_FALSE(W->FrameType()->RadioButtonTextWaypoints()->isEnabled());
  W->FrameType()->RadioButtonText()->setChecked(true);
  EXPECT_TRUE(W->FrameType()->RadioButtonTextRoutes()->isEnabled());
  W->FrameType()->RadioButtonGPX()->setChecked(true);
  // GPX keeps only the waypoint sub-choice enabled; the route one is turned off and the waypoint
  // one stays checked.
  EXPECT_FALSE(W->FrameType()->RadioButtonTextRoutes()->isEnabled());
  EXPECT_TRUE(W->FrameType()->RadioButtonTextWaypoints()->isChecked());
  // isVisibleTo checks the widget against the wizard, so the result holds even though the wizard
  // is never shown.
  EXPECT_FALSE(W->FrameType()->RadioButtonPolars()->isVisibleTo(W.get()));
}

// Next from the type page, then Previous back again, per kind: the pages passed.
struct TFlowCase {
  // Used both in the failure output and as the test's name suffix.
  const char* Name;
  // Kind as StartKind takes it.
  int Kind;
  // The first entry is the page reached from the type page; the others follow each further Next
  // with nothing chosen.
  std::vector<int> Forward;  // after each Next, nothing chosen on the data pages
  // After the refused Next the wizard is still on the last forward page; the first Previous starts
  // there, not on the destination page.
  std::vector<int> Back;     // after each Previous from the destination page
};

// Takes the fixture's helpers and Populate, and adds one TFlowCase parameter per instance.
class ExportWizardFlow : public ExportWizard, public ::testing::WithParamInterface<TFlowCase> {};

TEST_P(ExportWizardFlow, GoesThroughThePagesOfTheKind) {
  Populate();
  const TFlowCase& C = GetParam();
  auto W = Wizard();
  StartKind(*W, C.Kind);
  // The first page of each kind comes straight from the type page; Previous is enabled from there
  // on.
  ASSERT_EQ(W->Page(), C.Forward.front());
  EXPECT_TRUE(W->ButtonPrev()->isEnabled());
  // Pages before the last are passed with nothing chosen, e.g. the data file's page 0 goes on to
  // page 1 with no waypoints picked.
  for (size_t I = 1; I < C.Forward.size(); ++I) {
    Next(*W);
    EXPECT_EQ(W->Page(), C.Forward[I]) << I;
  }
  // Nothing is chosen: the last data page refuses to go on.
  TDialogs Dialogs;
  // Populate has data for every kind, so this box is about the empty choice, not an empty
  // database.
  Next(*W);
  // Exactly one box: a second would mean the wizard asked something more or moved on.
  EXPECT_EQ(Dialogs.Texts.size(), 1);
  EXPECT_EQ(W->Page(), C.Forward.back());
  // Each Previous lands on the listed page; the last one must be the type page, where Previous is
  // disabled again.
  for (int Page : C.Back) {
    Prev(*W);
    EXPECT_EQ(W->Page(), Page);
  }
  EXPECT_FALSE(W->ButtonPrev()->isEnabled());
}

// The lambda names every instance after its case, e.g.
// Kinds/ExportWizardFlow.GoesThroughThePagesOfTheKind/GPX.
INSTANTIATE_TEST_SUITE_P(Kinds, ExportWizardFlow,
                         ::testing::Values(TFlowCase{"DataFile", 1, {0, 1}, {0, 9}},
                                           TFlowCase{"GPX", 2, {2, 3}, {2, 9}},
                                           TFlowCase{"WaypointText", 4, {7}, {9}},
                                           TFlowCase{"RouteTexts", 5, {6}, {9}},
                                           TFlowCase{"Tracks", 6, {5}, {9}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// With something chosen on every data page, the wizard reaches the destination page; Previous from
// there goes back to the kind's last data page.
TEST_F(ExportWizard, DestinationPageGoesBackToTheLastDataPageOfTheKind) {
  Populate();
  struct TCase {
    int Kind;
    // Pages in order ending with the destination page 8; an item is chosen on each page before it.
    std::vector<int> Pages;  // Next after choosing the first item of each page
    int Back;
  };
  // E.g. kind 2: Harbour on page 2, Morning on page 3, then page 8; Previous gives 3.
  const TCase Cases[] = {{1, {0, 1, 8}, 1}, {2, {2, 3, 8}, 3}, {4, {7, 8}, 7}, {5, {6, 8}, 6}, {6, {5, 8}, 5}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kind);
    auto W = Wizard();
    StartKind(*W, C.Kind);
    for (size_t I = 0; I + 1 < C.Pages.size(); ++I) {
      ASSERT_EQ(W->Page(), C.Pages[I]);
      // Pages 1, 3 and 5 list tracks through the other picker's first list; page 6 lists routes;
      // the rest list waypoints.
      if (C.Pages[I] == 3 || C.Pages[I] == 5 || C.Pages[I] == 1)
        Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
      else if (C.Pages[I] == 6)
        Choose(*W->FrameDataSelect()->PickerRoutes(), {QStringLiteral("Trip")});
      else
        Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
      Next(*W);
    }
    // The last Next of every case reaches the destination page, whose Next button reads Finish.
    EXPECT_EQ(W->Page(), 8);
    EXPECT_EQ(W->ButtonNext()->text(), "Finish");
    Prev(*W);
    EXPECT_EQ(W->Page(), C.Back);
  }
}

// No Populate: the database, track folder and polar folder are empty, so no kind leaves the type
// page.
TEST_F(ExportWizard, WithoutDataEveryKindSaysSoAndStaysOnTheTypePage) {
  const std::pair<int, const char*> Cases[] = {
      {1, "There is no data present that can be exported."},
      {2, "There is no data present that can be exported."},
      {4, "There are no waypoints present in de database that can be exported."},
      {5, "There are no routes present in de database that can be exported."},
      {6, "There are no tracks available that can be exported."}};
  // One wizard serves all cases, since each refusal leaves it on the type page, ready for the next
  // kind.
  auto W = Wizard();
  for (const auto& [Kind, Text] : Cases) {
    // A new TDialogs per case, so Last is the box of this kind only.
    TDialogs Dialogs;
    StartKind(*W, Kind);
    EXPECT_EQ(Dialogs.Last(), Text);
    EXPECT_EQ(W->Page(), 9);
  }
}

// Waypoint text with both waypoints; the file goes out with the profile's extension, .txt,
// whatever was typed.
TEST_F(ExportWizard, WritesTheWaypointTextWithTheDefaultProfile) {
  Populate();
  auto W = Wizard();
  StartKind(*W, 4);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour"), QStringLiteral("Cape")});
  Next(*W);
  // The typed points.dat ends up as points.txt, which is the file read below.
  const QString Summary = Finish(*W, FOut + QStringLiteral("points.dat"));
  // Summary lines are separated by a line feed and a carriage return, as the wizard writes them.
  EXPECT_EQ(Summary, "Export completed.\n\n\r 2 waypoint(s) exported.");
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("points.txt")), WaypointText);
}

// Waypoints made along a passage are written in that order, whatever their names and the order
// they were picked in.
TEST_F(ExportWizard, TheWaypointTextKeepsTheOrderOfTheList) {
  // The names sort as Anchorage, Buoy 10, Buoy 12, Buoy 3, Start; only creation order gives this
  // list.
  const QStringList Passage = {"Start", "Buoy 12", "Buoy 3", "Anchorage", "Buoy 10"};
  IWaypointDatabase* Db = FEnv->UserDatabase;
  IKvError* E = nullptr;
  for (int I = 0; I < Passage.size(); ++I) {
    // Latitudes 50, 51, ... degrees, so each waypoint lies apart from the others.
    IWaypoint* W = Db->AddWaypoint({(50 + I) * Rad, 2 * Rad, 0}, nullptr, E);
    SetWaypointItemName(W, Passage[I], E);
    Check(E);
  }
  auto W = Wizard();
  StartKind(*W, 4);
  // Picked one at a time from the last made to the first, so the choice order is the reverse of
  // the list.
  for (int I = int(Passage.size()) - 1; I >= 0; --I) Choose(*W->FrameDataSelect()->PickerWaypoints(), {Passage[I]});
  Next(*W);
  EXPECT_EQ(Finish(*W, FOut + QStringLiteral("passage.txt")), "Export completed.\n\n\r 5 waypoint(s) exported.");
  QStringList Names;
  // The first tab-separated column of each CR LF line is the waypoint name.
  for (const QString& Line : QString::fromUtf8(ReadFileBytes(FOut + QStringLiteral("passage.txt"))).split("\r\n"))
    Names << Line.section(u'\t', 0, 0);
  EXPECT_EQ(Names, Passage);
}

// The names of the "wpt" and of the "rte" elements of a GPX file, each in the file's order.
std::pair<QStringList, QStringList> GPXNames(const QByteArray& File) {
  // Walks the document keeping Path as the names of the open elements, so a name is taken only at
  // gpx/wpt/name or gpx/rte/name and not from trk or rtept.
  QXmlStreamReader Xml(File);
  QStringList Waypoints, Routes;
  QStringList Path;
  while (!Xml.atEnd()) {
    // Each start element is pushed; the matching end element pops it further down.
    if (Xml.readNext() == QXmlStreamReader::StartElement) {
      Path << Xml.name().toString();
      if (Path.size() == 3 && Path[2] == u"name" && (Path[1] == u"wpt" || Path[1] == u"rte"))
        (Path[1] == u"wpt" ? Waypoints : Routes) << Xml.readElementText();
      // Only true after readElementText; for every other start element the pop waits for its own
      // end token.
      if (Xml.isEndElement()) Path.removeLast();
    } else if (Xml.isEndElement()) {
      Path.removeLast();
    }
  }
  // Non-fatal, so the names read before an error are still compared and show where the file broke.
  EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  return {Waypoints, Routes};
}

// The names of the waypoints and of the routes in the database of a data file, each in its order.
std::pair<QStringList, QStringList> DataFileNames(const QString& File) {
  // Opens the written data file as a backup to find its database, then opens that database with a
  // private waypoint manager and reads the names in index order.
  IKvError* E = nullptr;
  // Contents mode, as in the data file test, gives the database position needed below.
  TKvPtr<INavBackup> Backup(NavBackupCreate(QFile::encodeName(File).toStdString(), NavBackupModeContents, nullptr, E));
  EXPECT_TRUE(Backup) << Why(E);
  // On failure an empty pair comes back, and the comparisons in the test then report the mismatch
  // as well.
  if (!Backup) return {};
  TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* Db =
      Manager->OpenDatabase(QFile::encodeName(File).toStdString(), Backup->GetDatabasePosition(), 0, E);
  EXPECT_TRUE(Db) << Why(E);
  if (!Db) return {};
  QStringList Waypoints, Routes;
  // The database's own index order, which is the order the data file stores.
  for (int32_t I = 0; I < Db->GetWaypointCount(); ++I) Waypoints << GetWaypointItemName(Db->GetWaypoint(I));
  for (int32_t I = 0; I < Db->GetRouteCount(); ++I) Routes << GetWaypointItemName(Db->GetRoute(I));
  return {Waypoints, Routes};
}

// A passage of 86 waypoints made in sailing order, whose names sort otherwise, and three routes
// over it: a GPX file and a data file hold them in that order, the same on every run, however
// and in whatever order they were picked (the picker keeps its choice by the objects' addresses).
TEST_F(ExportWizard, GPXAndDataFileKeepTheOrderOfTheDatabaseOnEveryRun) {
  // No Populate, so the passage's marks and routes are the only data and the counts in the summary
  // are exact.
  IWaypointDatabase* Db = FEnv->UserDatabase;
  IKvError* E = nullptr;
  QStringList Passage;
  std::vector<IWaypoint*> Points;
  for (int I = 0; I < 86; ++I) {
    // 37 and 86 share no factor, so I * 37 mod 86 hits every value once: I = 0, 1, 2, 3 give Mark
    // 1, 38, 75, 26. Every name from Mark 1 to Mark 86 appears once, out of sort order.
    Passage << QStringLiteral("Mark %1").arg((I * 37) % 86 + 1);
    // Latitude rises and longitude falls with I, so every waypoint has its own position.
    Points.push_back(Db->AddWaypoint({(50 + I * 0.01) * Rad, (-1 - I * 0.02) * Rad, 0}, nullptr, E));
    SetWaypointItemName(Points.back(), Passage.back(), E);
    Check(E);
  }
  // Also not sorted by name, so the route order must come from the database.
  const QStringList Routes = {"Westward", "Crossing", "Home"};
  for (int R = 0; R < Routes.size(); ++R) {
    IWaypointRoute* Route = Db->AddRoute(E);
    SetWaypointItemName(Route, Routes[R], E);
    // Points R * 30 + P * 7: Westward 0, 7, 14, 21; Crossing 30 to 51; Home 60 to 81. All lie
    // below 86.
    for (int P = 0; P < 4; ++P) Route->InsertPoint(P, {}, 50, Points[size_t(R * 30 + P * 7)], E);
    Check(E);
  }
  // Run 0 picks everything in one go; run 1 in three goes from the end and the routes backwards.
  const auto Pick = [&](TFormExport& W, int Run) {
    TFrameDataSelect& F = *W.FrameDataSelect();
    if (Run == 0) {
      Choose(*F.PickerWaypoints(), Passage);
      Choose(*F.PickerRoutes(), Routes);
      return;
    }
    Choose(*F.PickerWaypoints(), Passage.mid(60));
    Choose(*F.PickerWaypoints(), Passage.mid(20, 40));
    Choose(*F.PickerWaypoints(), Passage.mid(0, 20));
    for (qsizetype R = Routes.size() - 1; R >= 0; --R) Choose(*F.PickerRoutes(), {Routes[R]});
  };
  const struct {
    int Kind;
    const char* Extension;
    std::function<std::pair<QStringList, QStringList>(const QString&)> Names;
  } Kinds[] = {{2, "gpx", [](const QString& F) { return GPXNames(ReadFileBytes(F)); }},
               {1, "hvdb", [](const QString& F) { return DataFileNames(F); }}};
  for (const auto& K : Kinds) {
    SCOPED_TRACE(K.Extension);
    QStringList Files;
    for (int Run = 0; Run < 2; ++Run) {
      auto W = Wizard();
      StartKind(*W, K.Kind);
      ASSERT_NO_FATAL_FAILURE(Pick(*W, Run));
      // GPX passes pages 2 and 3 and the data file pages 0 and 1 before the destination; three
      // Nexts are at most what is needed, and the guard ends the loop if the wizard stays put.
      for (int Guard = 0; W->Page() != 8 && Guard < 3; ++Guard) Next(*W);
      ASSERT_EQ(W->Page(), 8);
      // passage0 and passage1 with the kind's extension, so the two runs of one kind write
      // different files.
      Files << FOut + QStringLiteral("passage%1.%2").arg(Run).arg(QString::fromLatin1(K.Extension));
      const QString Summary = Finish(*W, Files.last());
      EXPECT_TRUE(Summary.contains(QStringLiteral("86 waypoint(s) exported.")) &&
                  Summary.contains(QStringLiteral("3 route(s) exported.")))
          << Summary.toStdString();
      // Both runs must hold the creation order, not the sorted or picked one.
      const auto [WrittenWaypoints, WrittenRoutes] = K.Names(Files.last());
      EXPECT_EQ(WrittenWaypoints, Passage) << WrittenWaypoints.join(u',').toStdString();
      EXPECT_EQ(WrittenRoutes, Routes) << WrittenRoutes.join(u',').toStdString();
    }
    // Only the GPX files are compared whole; the data file test checks the order alone.
    if (K.Kind == 2) {
      EXPECT_EQ(ReadFileBytes(Files[0]), ReadFileBytes(Files[1]));
      // PeerWaypointNames reads the file with another program; the message says where that program
      // comes from when it is missing.
      EXPECT_EQ(PeerWaypointNames(Files[0]), Passage) << "gpsbabel (scripts/setup installs it)";
    }
  }
}

// The whole run is queued with singleShot so it executes inside W->exec(), as a user would act on
// the modal wizard.
TEST_F(ExportWizard, TheProfileManagerOpensOverTheWizardWhichRunsOn) {
  Populate();
  auto W = Wizard();
  bool ManagerShown = false, StillRunning = false, Returned = false;
  // Everything below runs inside exec's event loop; exec returns only after the W->reject() below.
  QTimer::singleShot(0, [&] {
    StartKind(*W, 4);
    Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
    Next(*W);
    // Queued before the Manage click, so it runs inside the manager's own modal loop and sees the
    // manager as the active modal widget.
    QTimer::singleShot(0, [&] {
      QWidget* Manager = QApplication::activeModalWidget();
      ManagerShown = Manager && Manager != W.get();
      if (ManagerShown) Manager->close();
    });
    // click() returns only once the manager is closed by the timer queued above.
    W->FrameDestination()->ButtonManage()->click();
    // Runs after the manager is gone: the wizard must again be the active modal, still on page 8,
    // with exec not yet returned.
    QTimer::singleShot(0, [&] {
      StillRunning = !Returned && QApplication::activeModalWidget() == W.get() && W->Page() == 8;
      // Rejecting ends exec, so the test does not wait on a dialog no one would close.
      W->reject();
    });
  });
  W->exec();
  Returned = true;
  // Lets deferred work from the closed dialogs finish before the flags are checked and the wizard
  // is destroyed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ManagerShown);
  EXPECT_TRUE(StillRunning);
}

TEST_F(ExportWizard, ReadOnlyWaypointFileIsAFailureNotACompletedExport) {
  Populate();
  const QString File = FOut + QStringLiteral("points.txt");
  // An existing file made read-only, so the wizard first asks to overwrite it and then meets the
  // protection.
  ASSERT_TRUE(WriteFileBytes(File, "old"));
  ::chmod(QFile::encodeName(File).constData(), 0444);
  auto W = Wizard();
  StartKind(*W, 4);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  Next(*W);
  W->FrameDestination()->EditDestination()->setText(File);
  TDialogs Dialogs;
  Next(*W);
  // TDialogs answers the overwrite question with Yes; the second box is the refusal.
  ASSERT_EQ(Dialogs.Texts.size(), 2);  // the overwrite question, then the refusal
  EXPECT_EQ(Dialogs.Last(), "The file points.txt is write-protected.\n\nPlease remove the write protection and try again.");
  EXPECT_EQ(W->Page(), 8);
  EXPECT_NE(W->result(), QDialog::Accepted);
  // The old content is still there, so nothing was written over it.
  EXPECT_EQ(ReadFileBytes(File), "old");
}

TEST_F(ExportWizard, ReadOnlyFolderGivesTheErrorAndNoCompletion) {
  Populate();
  ::chmod(QFile::encodeName(FOut).constData(), 0555);
  auto W = Wizard();
  StartKind(*W, 2);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  // Harbour on page 2, nothing on page 3: one Next to the track page, one to the destination.
  Next(*W);
  Next(*W);
  ASSERT_EQ(W->Page(), 8);
  const QString Text = Finish(*W, FOut + QStringLiteral("trip.gpx"));
  EXPECT_TRUE(Text.startsWith("You have no permission to write in the folder")) << Text.toStdString();
  EXPECT_FALSE(Text.contains("Export completed."));
  EXPECT_EQ(W->Page(), 8);
  // Refused before any file was made in the folder.
  EXPECT_FALSE(QFile::exists(FOut + QStringLiteral("trip.gpx")));
}

TEST_F(ExportWizard, WritesTheGPXFileOfTheChosenWaypointsRoutesAndTracks) {
  Populate();
  auto W = Wizard();
  StartKind(*W, 2);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Cape")});
  Next(*W);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
  Next(*W);
  // Entry in a folder that does not exist yet and with the wrong extension: the folder question is
  // answered Yes and the file becomes trip.gpx.
  const QString Summary = Finish(*W, FOut + QStringLiteral("sub/trip.dat"));
  EXPECT_EQ(Summary, "Export completed.\n\n\r 1 waypoint(s) exported.\n\r 1 track(s) exported.");
  // The missing folder was asked about (answered by the same helper) and made.
  EXPECT_EQ(WithoutCreator(ReadFileBytes(FOut + QStringLiteral("sub/trip.gpx"))), GPXText);
}

TEST_F(ExportWizard, WritesOneTextPerRouteWithSafeNames) {
  Populate();
  auto W = Wizard();
  StartKind(*W, 5);
  Choose(*W->FrameDataSelect()->PickerRoutes(), {QStringLiteral("Trip"), QStringLiteral("Back/Home")});
  Next(*W);
  // FOut ends in a slash: a folder, and each route gets its own file named after it.
  const QString Summary = Finish(*W, FOut);
  EXPECT_EQ(Summary, "Export completed.\n\n\r 2 route(s) exported.");
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Trip.txt")), TripText);
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Back_Home.txt")), BackText);
}

// An existing route file: what the duplicate question's answer does.
struct TDuplicateCase {
  const char* Name;
  // Index into the Choice array below; -1 clicks Cancel instead.
  int Action;  // 0 keep, 1 overwrite, 2 rename, -1 cancel
  // The box shown after the answer.
  const char* Summary;
  // What Trip.txt holds afterwards: "old" when kept or renamed, TripText when overwritten.
  QByteArray TripFile;
  // Whether a renamed copy Trip (1).txt was written.
  bool Renamed;
};

class ExportWizardDuplicate : public ExportWizard, public ::testing::WithParamInterface<TDuplicateCase> {};

TEST_P(ExportWizardDuplicate, FollowsTheAnswer) {
  Populate();
  const TDuplicateCase& C = GetParam();
  // The old Trip.txt is what raises the duplicate question; Back_Home.txt does not exist yet and
  // is written without asking.
  ASSERT_TRUE(WriteFileBytes(FOut + QStringLiteral("Trip.txt"), "old"));
  auto W = Wizard();
  StartKind(*W, 5);
  Choose(*W->FrameDataSelect()->PickerRoutes(), {QStringLiteral("Trip"), QStringLiteral("Back/Home")});
  Next(*W);
  W->FrameDestination()->EditDestination()->setText(FOut);
  QString Asked;
  // Handles the duplicate question only; the summary box is answered by the base as usual.
  TDialogs Dialogs([&](TFormExportDuplicateAction& D) {
    Asked = D.Message();
    QRadioButton* Choice[] = {D.RadioButtonActionKeep(), D.RadioButtonActionOverwrite(), D.RadioButtonActionRename()};
    if (C.Action < 0) {
      D.ButtonCancel()->click();
      return;
    }
    Choice[C.Action]->setChecked(true);
    D.ButtonOk()->click();
  });
  Next(*W);
  // The question names the file, not the route.
  EXPECT_EQ(Asked, "Route 'Trip.txt' already exists in the route export folder.");
  EXPECT_EQ(Dialogs.Last(), C.Summary);
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Trip.txt")), C.TripFile);
  EXPECT_EQ(QFile::exists(FOut + QStringLiteral("Trip (1).txt")), C.Renamed);
  // Keep, overwrite and rename all complete the export; only Cancel leaves the wizard not
  // accepted.
  EXPECT_EQ(W->result() == QDialog::Accepted, C.Action >= 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExportWizardDuplicate,
    ::testing::Values(TDuplicateCase{"Keep", 0, "Export completed.\n\n\r 1 route(s) exported.", "old", false},
                      TDuplicateCase{"Overwrite", 1, "Export completed.\n\n\r 2 route(s) exported.", TripText, false},
                      TDuplicateCase{"Rename", 2, "Export completed.\n\n\r 2 route(s) exported.", "old", true},
                      TDuplicateCase{"Cancel", -1, "Export aborted.", "old", false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Route files are written in the order of the user's list: of three routes of one name, the first
// keeps the plain file name and the others are renamed after it, asked in that order.
TEST_F(ExportWizard, RouteFilesOfOneNameFollowTheOrderOfTheList) {
  Populate();
  IWaypointDatabase* Db = FEnv->UserDatabase;
  IKvError* E = nullptr;
  // Three routes named Leg with one point at Harbour, waypoint 0; the value 10, 20 or 30 tells
  // their files apart.
  for (double Radius : {10.0, 20.0, 30.0}) {
    IWaypointRoute* Leg = Db->AddRoute(E);
    SetWaypointItemName(Leg, QStringLiteral("Leg"), E);
    Leg->InsertPoint(0, {}, float(Radius), Db->GetWaypoint(0), E);
    Check(E);
  }
  auto W = Wizard();
  StartKind(*W, 5);
  TFrameDataSelectItems& Picker = *W->FrameDataSelect()->PickerRoutes();
  // One highlighted name matches all three Leg rows, as the count of 3 shows.
  HighlightRows(*Picker.ListViewFiltered(), {QStringLiteral("Leg")});
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
  ASSERT_EQ(Picker.GetSelectedCount(), 3);
  Next(*W);
  W->FrameDestination()->EditDestination()->setText(FOut);
  QStringList Asked;
  TDialogs Dialogs([&](TFormExportDuplicateAction& D) {
    Asked << D.Message();
    D.RadioButtonActionRename()->setChecked(true);
    D.ButtonOk()->click();
  });
  Next(*W);
  EXPECT_EQ(Dialogs.Last(), "Export completed.\n\n\r 3 route(s) exported.");
  // Two questions: the first Leg is written without asking, since Leg.txt did not exist.
  EXPECT_EQ(Asked.size(), 2);
  const QByteArray Point = "Harbour\t52.5000000\t4.2500000\t";
  // Plain name for the first made, then (1) and (2) in creation order, as the 10, 20 and 30 show.
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Leg.txt")), Point + "10.000000");
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Leg (1).txt")), Point + "20.000000");
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Leg (2).txt")), Point + "30.000000");
}

TEST_F(ExportWizard, OverwritingAReadOnlyRouteFileSkipsItAndCountsTheOthers) {
  Populate();
  const QString Trip = FOut + QStringLiteral("Trip.txt");
  ASSERT_TRUE(WriteFileBytes(Trip, "old"));
  ::chmod(QFile::encodeName(Trip).constData(), 0444);
  auto W = Wizard();
  StartKind(*W, 5);
  Choose(*W->FrameDataSelect()->PickerRoutes(), {QStringLiteral("Trip"), QStringLiteral("Back/Home")});
  Next(*W);
  W->FrameDestination()->EditDestination()->setText(FOut);
  // Always answers Overwrite, so the refusal comes from the file's protection and not from the
  // answer.
  TDialogs Dialogs([](TFormExportDuplicateAction& D) {
    D.RadioButtonActionOverwrite()->setChecked(true);
    D.ButtonOk()->click();
  });
  Next(*W);
  // The refusal for Trip.txt comes first, then a summary counting only Back_Home.
  EXPECT_EQ(Dialogs.Texts, QStringList({"The file Trip.txt is write-protected.\n\nPlease remove the write protection and try "
                                        "again.",
                                        "Export completed.\n\n\r 1 route(s) exported."}));
  // The export counts as done even with one route skipped.
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(ReadFileBytes(Trip), "old");
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Back_Home.txt")), BackText);
}

TEST_F(ExportWizard, CopiesTracksAndSkipsTheSameTrackButNotAnotherOfTheSameName) {
  Populate();
  // Each call makes a new wizard and exports only Morning to the out folder.
  const auto Export = [this] {
    auto W = Wizard();
    StartKind(*W, 6);
    Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
    Next(*W);
    return Finish(*W, FOut);
  };
  EXPECT_EQ(Export(), "Export completed.\n\n\r 1 track(s) exported.");
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Morning.trk")), ReadFileBytes(FTrack));
  // Second run: Morning.trk already holds the same bytes, so no copy is made, though the summary
  // still counts the track.
  EXPECT_EQ(Export(), "Export completed.\n\n\r 1 track(s) exported.");
  EXPECT_FALSE(QFile::exists(FOut + QStringLiteral("Morning (1).trk")));
  // A different track, at latitude 0.7, now sits at Morning.trk, so the same name no longer means
  // the same track.
  WriteTrack(FOut + QStringLiteral("Morning.trk"), QStringLiteral("Morning"), 0.7);
  Export();
  // The source then goes to the next free name, Morning (1).trk.
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Morning (1).trk")), ReadFileBytes(FTrack));
}

// Tracks are copied in the order of the track folder: of two tracks of one name, the first keeps
// the plain file name.
TEST_F(ExportWizard, TracksOfOneNameFollowTheOrderOfTheFolder) {
  Populate();
  // A second source file named Morning, at latitude 0.9, so its copy differs from FTrack's.
  const QString Earlier =
      WriteTrack(FEnv->TracksFolder + QStringLiteral("earlier.trk"), QStringLiteral("Morning"), 0.9);
  auto W = Wizard();
  StartKind(*W, 6);
  TFrameDataSelectItems& Picker = *W->FrameDataSelectOther()->Picker(0);
  HighlightRows(*Picker.ListViewFiltered(), {QStringLiteral("Morning")});
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
  // One highlighted name selects both tracks called Morning.
  ASSERT_EQ(Picker.GetSelectedCount(), 2);
  Next(*W);
  EXPECT_EQ(Finish(*W, FOut), "Export completed.\n\n\r 2 track(s) exported.");
  // earlier.trk comes before morning.trk in the folder by file name, so it gets the plain name.
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Morning.trk")), ReadFileBytes(Earlier));
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Morning (1).trk")), ReadFileBytes(FTrack));
}

// A file name holds at most 255 bytes: a longer track name is cut so that " (1)", ".trk" and the
// copy's temporary name still fit.
TEST_F(ExportWizard, CutsALongTrackNameToAFileNameThatFits) {
  ASSERT_TRUE(QDir().mkpath(FEnv->TracksFolder));
  // 300 characters of two bytes each, 600 bytes, more than a file name can hold.
  const QString Long = QString(300, u'\u00e9');  // two bytes each in UTF-8
  WriteTrack(FEnv->TracksFolder + QStringLiteral("long.trk"), Long, 0.5);
  for (int Run = 0; Run < 2; ++Run) {
    // The second run finds a different track already at the cut name, so its copy must add " (1)"
    // and still fit.
    if (Run == 1) WriteTrack(FOut + QString(112, u'\u00e9') + QStringLiteral(".trk"), QStringLiteral("Other"), 0.7);
    auto W = Wizard();
    StartKind(*W, 6);
    Choose(*W->FrameDataSelectOther()->Picker(0), {Long});
    Next(*W);
    EXPECT_EQ(Finish(*W, FOut), "Export completed.\n\n\r 1 track(s) exported.");
  }
  // Sorted by name: a space sorts before a dot, so the " (1)" file comes first.
  const QStringList Files = QDir(FOut).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(Files.size(), 2) << Files.join(u'|').toStdString();
  // 112 characters are 224 bytes; " (1).trk" adds 8, 232 in all, leaving 23 of the 255 for the
  // temporary name.
  EXPECT_EQ(Files[0], QString(112, u'\u00e9') + QStringLiteral(" (1).trk"));
  EXPECT_EQ(Files[1], QString(112, u'\u00e9') + QStringLiteral(".trk"));
}

TEST_F(ExportWizard, WritesADataFileOfTheChosenData) {
  Populate();
  auto W = Wizard();
  StartKind(*W, 1);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  Next(*W);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
  Next(*W);
  // No extension typed: the data file kind adds .hvdb.
  const QString Summary = Finish(*W, FOut + QStringLiteral("mine"));
  EXPECT_EQ(Summary, "Export completed.\n\n\r 1 waypoint(s) exported.\n\r 1 track(s) exported.");
  IKvError* E = nullptr;
  TKvPtr<INavBackup> Backup(NavBackupCreate(QFile::encodeName(FOut + QStringLiteral("mine.hvdb")).toStdString(),
                                            NavBackupModeContents, nullptr, E));
  ASSERT_TRUE(Backup) << Why(E);
  // The backup holds the database and the tracks, the two sections the choice asked for.
  EXPECT_EQ(Backup->GetContents(), NavBackupDatabase | NavBackupTracks);
  ASSERT_EQ(Backup->GetTrackCount(), 1);
  EXPECT_EQ(KvStrToString(Backup->GetTrack(0)->GetName()), "Morning");
}

// The polar diagram path (its choice hidden on the type page) offers the polar folder's diagrams;
// a chosen one is read and copied into the folder under its diagram's name.
TEST_F(ExportWizard, PolarDiagramsAreCopiedUnderTheirNames) {
  Populate();
  // The source goes into the environment's polar folder under its file name; the diagram it holds
  // is named Cruiser.
  const QString Source = FEnv->PolarFolder + QStringLiteral("Cruiser.pol");
  ASSERT_TRUE(WriteFileBytes(Source, ReadFileBytes(TestDataPath(QStringLiteral("polars/Cruiser.pol")))));
  auto W = Wizard();
  StartKind(*W, 3);
  // Kind 3 goes straight to page 4, where picker 3 lists polar diagrams.
  EXPECT_EQ(W->Page(), 4);
  Choose(*W->FrameDataSelectOther()->Picker(3), {QStringLiteral("Cruiser")});
  Next(*W);
  EXPECT_EQ(Finish(*W, FOut), "Export completed.\n\n\r 1 Polar diagram(s) exported.");
  // Written under the diagram's name with the .spd extension, the same bytes as the source.
  EXPECT_EQ(ReadFileBytes(FOut + QStringLiteral("Cruiser.spd")), ReadFileBytes(Source));
}

// The lists of a path left behind do not count: the groups chosen for a data file are not
// reported by the waypoint text export that followed.
TEST_F(ExportWizard, SummaryAfterAKindChangeTellsOnlyWhatWasWritten) {
  Populate();
  auto W = Wizard();
  StartKind(*W, 1);
  // Marinas is chosen among the groups; a waypoint text has no groups, so it must not be counted
  // later.
  Choose(*W->FrameDataSelect()->PickerGroups(), {QStringLiteral("Marinas")});
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Cape")});
  Next(*W);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
  Next(*W);
  ASSERT_EQ(W->Page(), 8);
  Prev(*W);
  // Three Previous steps: from 8 to page 1, to page 0 and to the type page 9.
  Prev(*W);
  Prev(*W);
  ASSERT_EQ(W->Page(), 9);
  StartKind(*W, 4);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  Next(*W);
  const QString Summary = Finish(*W, FOut + QStringLiteral("one.txt"));
  // Exactly one "exported." line: the waypoint count, with no group or track left over from the
  // data file path.
  EXPECT_EQ(Summary.count(QStringLiteral("exported.")), 1) << Summary.toStdString();
}

// The route plans are saved before the data file is written; their failure is told apart and the
// data file, which does not depend on it, is still written and reported.
// The environment's plan keeper, whose Save fails as a full disk would make it.
class TFailingPlanSave final : public INavRoutePlannerManager {
 public:
  // Wraps the environment's real manager and forwards every call to it except Save. It does not
  // own Real; the test keeps the manager alive.
  explicit TFailingPlanSave(INavRoutePlannerManager* Real) : R(Real) {}
  IWaypointManager* GetWaypointManager() const override { return R->GetWaypointManager(); }
  int32_t GetCount() const override { return R->GetCount(); }
  INavRoute* GetRoute(int32_t Index) const override { return R->GetRoute(Index); }
  INavRoute* FindRoute(const IWaypointRoute* Route) const override { return R->FindRoute(Route); }
  int32_t FindRouteIndex(const IWaypointRoute* Route) const override { return R->FindRouteIndex(Route); }
  INavRoute* AddRoute(IWaypointRoute* Route, IKvError*& Error) override { return R->AddRoute(Route, Error); }
  void DeleteRoute(const IWaypointRoute* Route, IKvError*& Error) override { R->DeleteRoute(Route, Error); }
  INavRoute* CreateGoToRoute(IWaypoint* Waypoint, IKvError*& Error) override {
    return R->CreateGoToRoute(Waypoint, Error);
  }
  double GetStandardSpeed() const override { return R->GetStandardSpeed(); }
  void SetStandardSpeed(double Speed) override { R->SetStandardSpeed(Speed); }
  double GetStandardDraught() const override { return R->GetStandardDraught(); }
  void SetStandardDraught(double Draught) override { R->SetStandardDraught(Draught); }
  double GetStandardFuelFlow() const override { return R->GetStandardFuelFlow(); }
  void SetStandardFuelFlow(double Flow) override { R->SetStandardFuelFlow(Flow); }
  double GetWindSurge() const override { return R->GetWindSurge(); }
  void SetWindSurge(double Surge) override { R->SetWindSurge(Surge); }
  ITideStationDatabase* GetTideStationDatabase() const override { return R->GetTideStationDatabase(); }
  void SetTideStationDatabase(ITideStationDatabase* Database) override { R->SetTideStationDatabase(Database); }
  void CalculateAll() override { R->CalculateAll(); }
  const IPolarDiagramList* GetPolarDiagrams() const override { return R->GetPolarDiagrams(); }
  void SetPolarFolder(KvStrView Folder) override { R->SetPolarFolder(Folder); }
  bool RefreshPolarDiagrams() override { return R->RefreshPolarDiagrams(); }
  // Always reports the error and never calls the real Save, so the plan files are left untouched.
  void Save(IKvError*& Error) override { KvSetError(Error, QStringLiteral("No space left on device")); }

 private:
  // The wrapped manager.
  INavRoutePlannerManager* R;
};

// The route plans are saved before the data file is written; their failure is told apart and the
// data file, which does not depend on it, is still written and reported.
TEST_F(ExportWizard, RoutePlanSaveErrorIsToldApartFromTheDataFile) {
  Populate();
  // The real manager is moved out, so the environment holds only the wrapper during the wizard.
  TKvPtr<INavRoutePlannerManager> Real = std::move(FEnv->RoutePlannerManager);
  FEnv->RoutePlannerManager.reset(new TFailingPlanSave(Real.get()));
  // Declared after Real, so its destructor runs first and hands Real back while Real still holds
  // the manager, even when an ASSERT leaves the test early.
  struct TPutBack {
    THarvex4NavEnv& Env;
    TKvPtr<INavRoutePlannerManager>& Real;
    ~TPutBack() { Env.RoutePlannerManager = std::move(Real); }
  } PutBack{*FEnv, Real};
  auto W = Wizard();
  StartKind(*W, 1);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  Next(*W);
  // Page 0 with Harbour, then page 1 with nothing chosen, then the destination.
  Next(*W);
  W->FrameDestination()->EditDestination()->setText(FOut + QStringLiteral("mine.hvdb"));
  TDialogs Dialogs;
  Next(*W);
  // Two boxes: the plan warning and the summary. A single box would mean one of them was left out.
  ASSERT_EQ(Dialogs.Texts.size(), 2) << Dialogs.Texts.join(u'|').toStdString();
  EXPECT_EQ(Dialogs.Texts[0],
            "The route plans could not be saved; the data file holds their names as they are now.\n\n"
            "Reason: No space left on device");
  EXPECT_EQ(Dialogs.Texts[1], "Export completed.\n\n\r 1 waypoint(s) exported.");
  // The data file exists though the plans failed.
  EXPECT_TRUE(QFile::exists(FOut + QStringLiteral("mine.hvdb")));
}

// The wizard's pages, the destination with and without its profile row, and the duplicate question.
TEST_F(ExportWizard, Pictures) {
  Populate();
  struct TPage {
    const char* Name;
    int Kind;
    // Number of Next clicks after the kind. E.g. ExportDestinationGPX: Harbour on page 2, Morning
    // on page 3, then the destination.
    int Nexts;  // after the kind, with the first item of each data page chosen
  };
  const TPage Pages[] = {{"ExportType", 0, 0},         {"ExportUserData", 1, 0},
                         {"ExportOtherData", 1, 1},    {"ExportDestinationGPX", 2, 2},
                         {"ExportDestinationWaypoints", 4, 1}};
  // SaveWindowPictures calls the lambda for each picture it takes, so every picture gets a fresh
  // wizard on the same page.
  for (const TPage& P : Pages)
    SaveWindowPictures(QString::fromLatin1(P.Name), 3, [&]() -> std::unique_ptr<QWidget> {
      auto W = Wizard();
      // Kind 0 stands for the wizard as it opens, on the type page.
      if (P.Kind == 0) return W;
      StartKind(*W, P.Kind);
      for (int I = 0; I < P.Nexts; ++I) {
        // Tracks are chosen on pages 1 and 3 and Harbour elsewhere, so each data page has
        // something and Next moves on.
        if (W->Page() == 3 || W->Page() == 1)
          Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
        else
          Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
        Next(*W);
      }
      // Set even when the wizard stands on a data page: the destination edit exists on every page,
      // and it gives the destination pictures a realistic entry.
      W->FrameDestination()->EditDestination()->setText(FOut + QStringLiteral("passage.gpx"));
      return W;
    });
  SaveWindowPictures(QStringLiteral("ExportDuplicateAction"), 3,
                     [] { return std::make_unique<TFormExportDuplicateAction>(QStringLiteral("Harbour.txt")); });
  // A long name without spaces, which cannot wrap at a word, so the picture shows how the question
  // lays it out.
  SaveWindowPictures(QStringLiteral("ExportDuplicateActionLongName"), 3, [] {
    return std::make_unique<TFormExportDuplicateAction>(
        QStringLiteral("Überführungsfahrt_KielHoltenau_Rendsburg_Brunsbüttel_Schleuse_Nord_Cuxhaven_Helgoland.txt"));
  });
}

// The destination entry of each kind and what Validate makes of it (the folder below the test's out).
struct TDestinationCase {
  const char* Name;
  int Kind;
  // Appended to the out folder, which ends in a slash.
  const char* Entry;     // after the out folder
  // Empty means Validate must refuse the entry; the test reads Ok as a non-empty FileName.
  const char* FileName;  // after the out folder; "" when refused
  // Empty means the out folder itself.
  const char* Folder;
  const char* Message;   // the one message shown, "" for none
};

class ExportDestination : public ExportWizard, public ::testing::WithParamInterface<TDestinationCase> {};

TEST_P(ExportDestination, ValidatesTheEntry) {
  const TDestinationCase& C = GetParam();
  // The Routes folder exists for the cases that enter it as a folder.
  ASSERT_TRUE(QDir().mkpath(FOut + QStringLiteral("Routes")));
  // The page is tested on its own, without the wizard, using the environment's route and waypoint
  // profiles.
  TFrameExportDestination Page(nullptr, FEnv->RTEProfiles.get(), FEnv->WPTProfiles.get(), FEnv.get());
  Page.SetKind(C.Kind);
  Page.EditDestination()->setText(FOut + QString::fromUtf8(C.Entry));
  // Answers the folder creation question with Yes, so the missing folder case goes on and makes
  // the folders.
  TDialogs Dialogs;
  const bool Ok = Page.Validate();
  // The first byte of FileName tells whether the entry should be accepted.
  EXPECT_EQ(Ok, *C.FileName != 0);
  EXPECT_EQ(Dialogs.Last(), QString::fromUtf8(C.Message));
  if (Ok) {
    // Both results are full paths beginning with the out folder.
    EXPECT_EQ(Page.FileName(), FOut + QString::fromUtf8(C.FileName));
    EXPECT_EQ(Page.Folder(), FOut + QString::fromUtf8(C.Folder));
  }
}

// e.g. route texts with Routes/ give the folder Routes/ and a file name with nothing before .txt,
// while tracks with Routes, no slash, give Routes.trk in the out folder.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExportDestination,
    ::testing::Values(
        TDestinationCase{"GPXTakesItsExtension", 2, "trip.dat", "trip.gpx", "", ""},
        TDestinationCase{"UnsafeCharactersBecomeUnderscores", 4, "a:b*c?d<e>f|g\"h.txt", "a_b_c_d_e_f_g_h.txt", "",
                         ""},
        TDestinationCase{"FolderWithItsDelimiter", 5, "Routes/", "Routes/.txt", "Routes/", ""},
        TDestinationCase{"FolderWithoutDelimiterIsItsParent", 6, "Routes", "Routes.trk", "", ""},
        TDestinationCase{"MissingFolderIsMade", 2, "new/deeper/trip", "new/deeper/trip.gpx", "new/deeper/",
                         "The GPS exchange file you entered contains a folder that doesn't exist.\n\nDo you wish "
                         "to create this folder?"},
        TDestinationCase{"DataFileWithoutName", 1, "", "", "",
                         "You have not entered a Harvex 4 data file.\n\nPlease enter a Harvex 4 data file and try "
                         "again."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ExportWizard, RelativeDestinationIsRefused) {
  // A bare name has no folder, so the page cannot tell where to write it.
  TFrameExportDestination Page(nullptr, FEnv->RTEProfiles.get(), FEnv->WPTProfiles.get(), FEnv.get());
  Page.SetKind(2);
  Page.EditDestination()->setText(QStringLiteral("trip.gpx"));
  TDialogs Dialogs;
  EXPECT_FALSE(Page.Validate());
  // Refused with the kind's "not entered" text, the same as an empty entry.
  EXPECT_EQ(Dialogs.Last(), "You have not entered a GPS exchange file.\n\nPlease enter a GPS exchange file and try again.");
}

// The export folder kept on a share that has since stopped answering: the folder dialog opens at
// home, and the folder is refused with the reason, in time.
TEST_F(ExportWizard, AFolderOnAShareThatStoppedAnsweringIsBrowsedFromHomeAndRefusedWithTheReason) {
  // Mounts a share over the out folder; where mounting is not possible the test is skipped.
  TSwitchableShare Share(FOut);
  if (!Share.Mounted()) GTEST_SKIP() << "no FUSE mount here";
  IKvError* E = nullptr;
  // The stored export folder points at the share, so the page fills its entry from there.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Export"), QStringLiteral("ExportFolder"),
                    Share.Path() + u'/', E);
  Check(E);
  // Answered again after two minutes at the latest: what waits for it fails on its answer.
  Share.StopAnswering(120);
  TFrameExportDestination Page(nullptr, FEnv->RTEProfiles.get(), FEnv->WPTProfiles.get(), FEnv.get());
  // Choosing the tracks kind reads the stored folder into the entry, as the next check shows.
  Page.SetKind(6);
  EXPECT_EQ(Page.EditDestination()->text(), Share.Path() + u'/');
  // The browse dialog starts in the home folder, not on the share that does not answer.
  EXPECT_EQ(FolderShownOnBrowse([&] { Page.ButtonBrowse()->click(); }), QDir::homePath() + u'/');
  TDialogs Dialogs;
  // Validate gives up after two seconds, well within the two minutes the share stays silent.
  EXPECT_FALSE(Page.Validate());
  EXPECT_TRUE(Dialogs.Last().startsWith(
      QStringLiteral("The folder \"%1\" did not answer within 2 seconds.").arg(Share.Path() + u'/')))
      << Dialogs.Last().toStdString();
}

TEST_F(ExportWizard, StoredRouteProfileThatWasDeletedGivesTheDefaultProfile) {
  IKvError* E = nullptr;
  // A stored route profile name that the profile list does not hold.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\Export"), QStringLiteral("ProfileRoute"),
                    QStringLiteral("Gone"), E);
  Check(E);
  TFrameExportDestination Page(nullptr, FEnv->RTEProfiles.get(), FEnv->WPTProfiles.get(), FEnv.get());
  // The route text kind shows the profile row and chooses a profile.
  Page.SetKind(5);
  EXPECT_TRUE(Page.ComboBoxProfiles()->isVisibleTo(&Page));
  EXPECT_EQ(Page.SelectedProfile(), FEnv->RTEProfiles->GetDefaultProfile());
  EXPECT_EQ(Page.ComboBoxProfiles()->currentText(), "Default route profile");
  // The stored name is now empty: the "?" fallback would show if the value were missing, so the
  // page cleared it rather than deleting it.
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("Desktop\\Export"), QStringLiteral("ProfileRoute"),
                                QStringLiteral("?")),
            "");
  // GPX has no profile: the row hides and no profile is chosen.
  Page.SetKind(2);
  EXPECT_FALSE(Page.ComboBoxProfiles()->isVisibleTo(&Page));
  EXPECT_EQ(Page.SelectedProfile(), nullptr);
}

TEST(ExportWriteErrors, EachCodeHasItsMessage) {
  // Each code from the write path with the message the function gives for the file /x/a.gpx; the
  // message names only the file.
  const std::pair<int32_t, const char*> Cases[] = {
      {32, "Cannot save file a.gpx.\n\nThe disk is full."},
      {0x10005, "Cannot save file a.gpx.\n\nAccess denied."},
      {0x10006, "The file a.gpx is write-protected.\n\nPlease remove the write protection and try again."},
      {5, "Cannot save file a.gpx.\n\nInput/output error."}};
  // The last argument is used only where the code has no message of its own, as for 5 here.
  for (const auto& [Code, Text] : Cases)
    EXPECT_EQ(ExportWriteErrorMessage(QStringLiteral("/x/a.gpx"), Code, QStringLiteral("Input/output error.")), Text);
}

TEST(ExportDuplicateAction, TheCloseBoxCancelsAndTheAnswerIsRead) {
  // Starts at 9 so the check below shows that the close box sets the action and does not leave the
  // old value.
  uint8_t Action = 9;
  bool All = false;
  // Queued before Execute, so it runs inside the question's modal loop and closes it.
  QTimer::singleShot(0, [] {
    if (auto* D = qobject_cast<TFormExportDuplicateAction*>(QApplication::activeModalWidget())) D->close();
  });
  // The close box counts as Cancel: false, with the action set to 0.
  EXPECT_FALSE(TFormExportDuplicateAction::Execute(QStringLiteral("Harbour.txt"), Action, All));
  EXPECT_EQ(Action, 0);
  // OnModal answers the next question of this type: Rename, with the box for all later files.
  OnModal<TFormExportDuplicateAction>([](TFormExportDuplicateAction& D) {
    D.RadioButtonActionRename()->setChecked(true);
    D.CheckBoxAction()->setChecked(true);
    D.ButtonOk()->click();
  });
  EXPECT_TRUE(TFormExportDuplicateAction::Execute(QStringLiteral("Harbour.txt"), Action, All));
  // The action is the index of the radio button: 0 keep, 1 overwrite, 2 rename.
  EXPECT_EQ(Action, 2);
  EXPECT_TRUE(All);
}

// Files of long route names, with spaces and without: the question at its first size shows every
// text whole, in every language, inside the screen's available area (the offscreen platform's own
// screen, and 1024 x 700).
TEST(ExportDuplicateAction, EveryTextIsWholeForALongName) {
  const QString Names[] = {
      QStringLiteral("Arnulfstraße zwischen Hauptbahnhof und Donnersbergerbrücke (Nordseite).txt"),
      QStringLiteral("Überführung_Kiel-Holtenau_Brunsbüttel_Schleuse_Nord.txt"),
      QStringLiteral("Überführungsfahrt_KielHoltenau_Rendsburg_Brunsbüttel_Schleuse_Nord_Cuxhaven_Helgoland.txt")};
  // The screen the question must fit inside, whatever the platform reports.
  const QRect Available = QGuiApplication::primaryScreen()->availableGeometry();
  // Three names times eight languages: 24 questions opened and cancelled.
  for (const QString& Name : Names)
    for (int Language = 1; Language <= 8; ++Language) {
      SCOPED_TRACE(Name.toStdString() + ", language " + std::to_string(Language));
      // Switches the language for this case only; it goes back when the scope ends.
      const TLanguageScope Scope(Language);
      bool Seen = false;
      OnModal<TFormExportDuplicateAction>([&](TFormExportDuplicateAction& D) {
        Seen = true;
        // frameGeometry includes the window frame, so the whole window must lie on the screen.
        EXPECT_TRUE(Available.contains(D.frameGeometry())) << "window outside the screen";
        EXPECT_TRUE(D.Message().contains(Name));
        ExpectWholeTexts(D);
        D.ButtonCancel()->click();
      });
      uint8_t Action = 0;
      bool All = false;
      // Execute returns false because the handler clicked Cancel; Seen shows the handler actually
      // ran.
      EXPECT_FALSE(TFormExportDuplicateAction::Execute(Name, Action, All));
      EXPECT_TRUE(Seen);
    }
}

// What the wizard showed at each move of its progress bar while Finish ran; armed on a wizard
// standing on its destination page. Once on the way it tries to leave (close box, Escape) and to
// finish again (Enter, a click on Finish), which must change nothing.
class TProgressWatch {
 public:
  // Tied to the bar's valueChanged signal; the bar as context object ends the connection when the
  // bar goes. It holds W by reference, so the watch must not outlive the wizard.
  explicit TProgressWatch(TFormExport& W) {
    QProgressBar* Bar = W.FrameProgress()->ProgressBar();
    QObject::connect(Bar, &QProgressBar::valueChanged, Bar, [this, &W, Bar](int Value) {
      Values << Value;
      // The last maximum seen, taken at each move because the bar may be set up after the export
      // begins.
      Maximum = Bar->maximum();
      const QCursor* C = QApplication::overrideCursor();
      // AND-ed over every move: one move without the wait cursor or with Exporting false turns it
      // false for good.
      AlwaysBusy &= C && C->shape() == Qt::WaitCursor && W.Exporting();
      // OR-ed over every move: one enabled button at any moment turns it true for good.
      for (QPushButton* B : {W.ButtonHelp(), W.ButtonPrev(), W.ButtonNext(), W.ButtonClose()})
        AnyButtonEnabled |= B->isEnabled();
      // The progress frame must be showing in place of the destination frame, with a non-empty
      // label.
      AlwaysOnPage &= !W.FrameProgress()->isHidden() && W.FrameDestination()->isHidden() &&
                      !W.FrameProgress()->LabelProgress()->text().isEmpty();
      // At the first move past 0, once only, since TriedToLeave is set before the attempts.
      if (Value > 0 && !TriedToLeave) {
        TriedToLeave = true;
        W.close();
        QTest::keyClick(&W, Qt::Key_Escape);
        // Read right after close and Escape, before the Finish attempts, so it reflects those two
        // only.
        StayedOpen = W.isVisible();
        // A second Finish would start the bar at 0 again.
        QTest::keyClick(&W, Qt::Key_Return);
        QTest::mouseClick(W.ButtonNext(), Qt::LeftButton);
      }
    });
  }
  // Every position in the order shown; the test expects it to start at 0, end at the maximum and
  // never fall.
  QList<int> Values;
  int Maximum = -1;
  bool AlwaysBusy = true;
  bool AnyButtonEnabled = false;
  bool AlwaysOnPage = true;
  bool TriedToLeave = false;
  bool StayedOpen = false;
};

// The cursor under each box that opens while it lives: the ordinary one is wanted for answers.
class TBoxCursors : public QObject {
 public:
  // Installed on the application, so it sees every widget's events, including boxes shown from
  // inside the export.
  TBoxCursors() { qApp->installEventFilter(this); }
  // Removed on destruction so later tests are not filtered.
  ~TBoxCursors() override { qApp->removeEventFilter(this); }
  int Boxes = 0;
  bool AnyBusy = false;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    auto* Widget = qobject_cast<QWidget*>(Object);
    // Only the Show of a modal top-level window counts, not the widgets inside it.
    if (Event->type() == QEvent::Show && Widget && Widget->isWindow() && Widget->isModal()) {
      ++Boxes;
      const QCursor* C = QApplication::overrideCursor();
      // Read at the moment the box shows; one box under the wait cursor is enough to set it.
      AnyBusy |= C && C->shape() == Qt::WaitCursor;
    }
    // Always false: events go on to their widgets unchanged.
    return false;
  }
};

// A large export of each kind, from the type page to Finish; Entry after the out folder.
struct TProgressCase {
  const char* Name;
  int Kind;
  const char* Entry;
  // With Populate and AddMany(400) there are 402 waypoints, 2 routes and 11 tracks.
  int Steps;  // the bar's maximum
  // The count of distinct bar values, e.g. 0, 1 and 2 for a two-step export.
  int Moves;  // at least this many different positions shown
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const TProgressCase& C, std::ostream* Out) { *Out << C.Name; }

class ExportWizardProgress : public ExportWizard, public ::testing::WithParamInterface<TProgressCase> {
 protected:
  // Waypoints P0..P(Count-1) beside the populated ones, and Count more track files.
  void AddMany(int Count) {
    // Count waypoints P0 and on at latitude 10 degrees plus 0.01 degree each, so none lies on
    // another.
    IWaypointDatabase* Db = FEnv->UserDatabase;
    IKvError* E = nullptr;
    for (int I = 0; I < Count; ++I) {
      IWaypoint* P = Db->AddWaypoint({(10 + I * 0.01) * Rad, 5 * Rad, 0}, nullptr, E);
      SetWaypointItemName(P, QStringLiteral("P%1").arg(I), E);
      Check(E);
    }
    // Ten tracks T0 to T9 whatever Count is, next to Populate's Morning: 11 track files in all.
    for (int I = 0; I < 10; ++I)
      WriteTrack(FEnv->TracksFolder + QStringLiteral("t%1.trk").arg(I), QStringLiteral("T%1").arg(I), 0.1 * I);
  }
  // Selects every row of the filtered list and moves them all with Add.
  static void ChooseAll(TFrameDataSelectItems& Picker) {
    Picker.ListViewFiltered()->selectAll();
    QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
  }
};

TEST_P(ExportWizardProgress, RisesToTheEndWithTheWindowLockedAndRestoresIt) {
  const TProgressCase& C = GetParam();
  Populate();
  AddMany(400);
  auto W = Wizard();
  // Shown, unlike most tests, so visibility, close and key clicks act on a real window.
  W->show();
  StartKind(*W, C.Kind);
  // Chooses everything on each data page until the destination page.
  while (W->Page() != 8) {
    const int Page = W->Page();
    if (Page == 1 || Page == 3 || Page == 5) ChooseAll(*W->FrameDataSelectOther()->Picker(0));
    else if (Page == 6) ChooseAll(*W->FrameDataSelect()->PickerRoutes());
    else ChooseAll(*W->FrameDataSelect()->PickerWaypoints());
    Next(*W);
    // Stops the test if a page refuses Next, instead of looping without end.
    ASSERT_NE(W->Page(), Page);
  }
  // Armed on page 8 before Finish, so it sees the bar from its first move.
  TProgressWatch Watch(*W);
  const QString Summary = Finish(*W, FOut + QString::fromLatin1(C.Entry));
  EXPECT_TRUE(Summary.startsWith("Export completed.")) << Summary.toStdString();
  EXPECT_EQ(Watch.Maximum, C.Steps);
  ASSERT_FALSE(Watch.Values.isEmpty());
  EXPECT_EQ(Watch.Values.front(), 0);
  EXPECT_EQ(Watch.Values.back(), C.Steps);
  // Never falling means the Return and Finish clicks made during the export did not start a second
  // run from 0.
  EXPECT_TRUE(std::is_sorted(Watch.Values.begin(), Watch.Values.end()));
  // E.g. 402 waypoints in steps of 4: 0, 4, ..., 400 and then 402 give 102 distinct values, at
  // least the 100 required.
  EXPECT_GE(QSet<int>(Watch.Values.begin(), Watch.Values.end()).size(), C.Moves);
  EXPECT_TRUE(Watch.AlwaysBusy);
  EXPECT_FALSE(Watch.AnyButtonEnabled);
  EXPECT_TRUE(Watch.AlwaysOnPage);
  EXPECT_TRUE(Watch.TriedToLeave);
  EXPECT_TRUE(Watch.StayedOpen);
  EXPECT_EQ(W->result(), QDialog::Accepted);
  // After the export the wait cursor is gone and the wizard no longer reports exporting.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(W->Exporting());
}

// 402 waypoints in 4-point steps; 11 track files one by one; the GPX and data file in two steps.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExportWizardProgress,
    ::testing::Values(TProgressCase{"WaypointText", 4, "many.txt", 402, 100},
                      TProgressCase{"RouteTexts", 5, "", 2, 3},
                      TProgressCase{"TrackFiles", 6, "", 11, 12},
                      TProgressCase{"GPX", 2, "many.gpx", 2, 3},
                      TProgressCase{"DataFile", 1, "many.hvdb", 2, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// An export that fails on its way: the boxes come with the ordinary cursor, and the wizard is back
// on its destination page as it was, ready for another Finish.
struct TFailureCase {
  const char* Name;
  int Kind;
  // Run after the choice and before Finish, with the out folder and the track's source path. Its
  // ASSERTs end only the lambda.
  std::function<void(const QString& Out, const QString& Track)> Spoil;  // after the choice
  // The last box must start with this text.
  const char* Message;                                                   // the last box's start
};
void PrintTo(const TFailureCase& C, std::ostream* Out) { *Out << C.Name; }

class ExportWizardFailure : public ExportWizard, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(ExportWizardFailure, RestoresTheWindow) {
  const TFailureCase& C = GetParam();
  Populate();
  auto W = Wizard();
  W->show();
  StartKind(*W, C.Kind);
  // One item of the kind: Morning for tracks, Trip for route texts, Harbour for waypoint text.
  if (C.Kind == 6) Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Morning")});
  else if (C.Kind == 5) Choose(*W->FrameDataSelect()->PickerRoutes(), {QStringLiteral("Trip")});
  else Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour")});
  Next(*W);
  ASSERT_EQ(W->Page(), 8);
  C.Spoil(FOut, FTrack);
  // The waypoint text gets the file made read-only by its spoil; the other kinds write into the
  // out folder itself.
  W->FrameDestination()->EditDestination()->setText(FOut + (C.Kind == 4 ? QStringLiteral("points.txt") : QString()));
  TProgressWatch Watch(*W);
  TBoxCursors Cursors;
  {
    TDialogs Dialogs;  // answers the duplicate question with Cancel
    Next(*W);
    EXPECT_TRUE(Dialogs.Last().startsWith(QString::fromUtf8(C.Message))) << Dialogs.Last().toStdString();
  }
  // The bar moved at least once, so the failure came after the export had begun.
  EXPECT_FALSE(Watch.Values.isEmpty());
  EXPECT_FALSE(Watch.AnyButtonEnabled);
  EXPECT_GE(Cursors.Boxes, 1);
  // Every box came with the ordinary cursor, though the export ran under the wait cursor.
  EXPECT_FALSE(Cursors.AnyBusy);
  EXPECT_EQ(W->Page(), 8);
  EXPECT_NE(W->result(), QDialog::Accepted);
  EXPECT_TRUE(W->isVisible());
  EXPECT_FALSE(W->Exporting());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(W->FrameProgress()->isHidden());
  EXPECT_FALSE(W->FrameDestination()->isHidden());
  // Every button is enabled again and Next still reads Finish, ready for another try.
  for (QPushButton* B : {W->ButtonHelp(), W->ButtonPrev(), W->ButtonNext(), W->ButtonClose()})
    EXPECT_TRUE(B->isEnabled()) << B->text().toStdString();
  EXPECT_EQ(W->ButtonNext()->text(), "Finish");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExportWizardFailure,
    ::testing::Values(
        TFailureCase{"TrackFileGone", 6, [](const QString&, const QString& Track) { QFile::remove(Track); },
                     "Failed reading track file"},
        TFailureCase{"ReadOnlyWaypointFile", 4,
                     [](const QString& Out, const QString&) {
                       // Read-only points.txt: the overwrite question is answered Yes and the
                       // write is refused.
                       ASSERT_TRUE(WriteFileBytes(Out + QStringLiteral("points.txt"), "old"));
                       ::chmod(QFile::encodeName(Out + QStringLiteral("points.txt")).constData(), 0444);
                     },
                     "The file points.txt is write-protected."},
        TFailureCase{"DuplicateRouteCancelled", 5,
                     [](const QString& Out, const QString&) {
                       // An old Trip.txt raises the duplicate question, which TDialogs answers
                       // with Cancel.
                       ASSERT_TRUE(WriteFileBytes(Out + QStringLiteral("Trip.txt"), "old"));
                     },
                     "Export aborted."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The progress page halfway through an export of many waypoints, in day and night view and in
// the longest language.
TEST_F(ExportWizard, ProgressPictures) {
  Populate();
  IKvError* E = nullptr;
  // 200 more waypoints, so the bar takes enough steps to be caught halfway.
  for (int I = 0; I < 200; ++I) {
    IWaypoint* P = FEnv->UserDatabase->AddWaypoint({(10 + I * 0.01) * Rad, 5 * Rad, 0}, nullptr, E);
    SetWaypointItemName(P, QStringLiteral("P%1").arg(I), E);
    Check(E);
  }
  // Attached only when no night screen exists yet, and finalized only in that case, so an existing
  // one is left as it was.
  const bool Attached = !NightScreen();
  if (Attached) NightScreenAttach(GetNightScreen());
  struct TShot {
    const char* Suffix;
    int Language;
    bool Night;
  };
  for (const TShot& S : {TShot{"day", 1, false}, TShot{"night", 1, true}, TShot{"de", 3, false}}) {
    // Language 3 is the German shot named "de"; the scope resets the language at the end of each
    // pass.
    const TLanguageScope Language(S.Language);
    // Night view only for the night shot; the optional ends it when the pass ends.
    std::optional<TNightView> Night;
    if (S.Night) Night.emplace();
    auto W = Wizard();
    W->show();
    StartKind(*W, 4);
    W->FrameDataSelect()->PickerWaypoints()->ListViewFiltered()->selectAll();
    QTest::mouseClick(W->FrameDataSelect()->PickerWaypoints()->ButtonAdd(), Qt::LeftButton);
    Next(*W);
    QProgressBar* Bar = W->FrameProgress()->ProgressBar();
    QString Saved;
    // Each wizard's bar gets its own connection, which goes with the bar when the wizard is
    // destroyed.
    QObject::connect(Bar, &QProgressBar::valueChanged, Bar, [&](int Value) {
      // Saved once, at the first value that reaches half the maximum, e.g. 101 of 202 by integer
      // division.
      if (Saved.isEmpty() && Value >= Bar->maximum() / 2)
        Saved = SaveWidgetPicture(*W, QStringLiteral("ExportProgress-") + QString::fromLatin1(S.Suffix));
    });
    Finish(*W, FOut + QStringLiteral("half.txt"));
    // Empty would mean the bar never reached its halfway mark.
    EXPECT_FALSE(Saved.isEmpty()) << S.Suffix;
  }
  if (Attached) NightScreenFinalize();
}

}  // namespace
