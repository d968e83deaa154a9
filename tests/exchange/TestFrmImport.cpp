/*
 * Drives the import wizard with QTest clicks, as a user would, and checks what reaches the user's
 * waypoint database, the track folder and the chart collections. The ImportWizard fixture writes a
 * set of input files at SetUp and offers helpers that build data files through NavBackupWrite,
 * choose the wizard's kind by its radio buttons and move through the pages with Next and Prev.
 * Tests read the current page from Page(); the Pictures table pairs each page number with the page
 * it shows. Messages and duplicate questions are answered and recorded by a TDialogs object, which
 * each test creates before the click that raises them. Tests that loop over cases call TearDown
 * and SetUp first, so each case starts from an empty home.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraExportDestination.h>
#include <exchange/FraExportType.h>
#include <exchange/FraImportFile.h>
#include <exchange/FraImportFiles.h>
#include <exchange/FraImportFormat.h>
#include <exchange/FraImportPropertiesWaypoint.h>
#include <exchange/FraImportSelect.h>
#include <exchange/FraImportType.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmImport.h>
#include <exchange/FrmImportDuplicate.h>

#include <core/GroupedTreeModel.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/base/KvError.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataFilter.h>
#include <userdata/FraDataSelectItems.h>

#include "DuplicateAnswers.h"
#include "GPXTestSupport.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Radians per degree. Positions are handled in radians, so every latitude or longitude given in
// degrees is multiplied by it on the way in and divided by it on the way out; for example, 50.75 *
// Deg is about 0.88575.
constexpr double Deg = 0.017453292519943295;

// Two waypoints and one track of three points, so opening this file leads to the waypoint page (0)
// and then to the track page (1), as the GPX flow case expects.
const QByteArray GPXWaypointsAndTrack =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
    "<wpt lat=\"50.5\" lon=\"-1.25\"><name>Buoy</name></wpt>\n"
    "<wpt lat=\"50.75\" lon=\"-1.5\"><name>Harbour</name></wpt>\n"
    "<trk><name>Crossing</name><trkseg><trkpt lat=\"50.1\" lon=\"-1.1\"/><trkpt lat=\"50.2\" lon=\"-1.2\"/>"
    "<trkpt lat=\"50.3\" lon=\"-1.3\"/></trkseg></trk>\n</gpx>\n";
// Waypoints only, so the waypoint page is the last one and its Next button reads Finish.
const QByteArray GPXWaypointsOnly =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
    "<wpt lat=\"49.5\" lon=\"2.5\"><name>Pier</name></wpt>\n</gpx>\n";
// A single track of two points, the smallest track that is kept; short.gpx, with one point, is
// left out.
const QByteArray GPXTrackOnly =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
    "<trk><name>Evening</name><trkseg><trkpt lat=\"50.1\" lon=\"-1.1\"/><trkpt lat=\"50.2\" lon=\"-1.2\"/>"
    "</trkseg></trk>\n</gpx>\n";
// The only track has a single point. The wizard warns that all tracks are invalid, then finds
// nothing else to import and returns to the type page.
const QByteArray GPXInvalidTrackOnly =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
    "<trk><name>Short</name><trkseg><trkpt lat=\"50.1\" lon=\"-1.1\"/></trkseg></trk>\n</gpx>\n";
// One track of one point and one of two points. Only the short track is left out, so the wizard
// warns and goes on to the track page.
const QByteArray GPXOneTrackInvalid =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
    "<trk><name>Short</name><trkseg><trkpt lat=\"50.1\" lon=\"-1.1\"/></trkseg></trk>\n"
    "<trk><name>Evening</name><trkseg><trkpt lat=\"50.1\" lon=\"-1.1\"/><trkpt lat=\"50.2\" lon=\"-1.2\"/>"
    "</trkseg></trk>\n</gpx>\n";
// Ends inside an open element; the XML reader's "Premature end of document" error, with its line
// and column, is passed on in the message that GPXMessagesAndWhereTheyLead expects.
const QByteArray GPXBroken = "<?xml version=\"1.0\"?>\n<gpx><wpt lat=\"50\" lon=\"1\"><name>Cut</name>";
// The default profiles' columns: name, latitude and longitude in degrees (and a route point's radius).
const QByteArray WaypointText = "Harbour\t50.75\t-1.5\r\nFort\t50.7\t-1.1\r\nLight\t50.65\t-1.2\r\n";
// Three route points, each with a radius of 50; imported as a single route of three points.
const QByteArray RouteText = "Start\t50.1\t-1.1\t50\r\nTurn\t50.2\t-1.2\t50\r\nEnd\t50.3\t-1.3\t50\r\n";

// The message Finish shows on a choice page when nothing is picked. It is compared in full, so any
// change to the wording breaks NothingChosenIsRefusedOnEveryChoicePage.
const char* const NothingSelected =
    "You have selected nothing to import.\r\n\r\nPlease select at least one item to import.";
// Shown when a file leaves nothing to import, such as a GPX file whose only track is too short or
// a data file written with no contents. The wizard then goes back to the type page (11).
const char* const NoValidData = "Cannot import GPS exchange file.\r\n\r\nNo valid import data has been found.";

using TDialogs = TDuplicateAnswers;

// Highlights the named rows in the picker's filtered list and presses Add, so the picker's own
// handler moves them. The ASSERT only returns from Choose, so the calling test still goes on, but
// its failure message lists the names that left Add disabled.
void Choose(TFrameDataSelectItems& Picker, const QStringList& Names) {
  HighlightRows(*Picker.ListViewFiltered(), Names);
  ASSERT_TRUE(Picker.ButtonAdd()->isEnabled()) << Names.join(',').toStdString();
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
}

// Fixture for every wizard test: a navigation environment from TNavEnvTest, plus an input folder
// under the home that is filled with the GPX, text and track inputs the tests open by file name.
class ImportWizard : public TNavEnvTest {
 protected:
  // The base SetUp runs first because FHome and FEnv come from it. The tracks folder is created up
  // front because several tests list it before anything has been imported into it.
  void SetUp() override {
    TNavEnvTest::SetUp();
    // FIn ends in a slash, so In() and the "src%1.trk" names in DataFile simply append a plain
    // file name.
    FIn = FHome + QStringLiteral("/in/");
    ASSERT_TRUE(QDir().mkpath(FIn));
    ASSERT_TRUE(QDir().mkpath(FEnv->TracksFolder));
    const std::pair<const char*, QByteArray> Files[] = {
        {"both.gpx", GPXWaypointsAndTrack}, {"points.gpx", GPXWaypointsOnly},  {"track.gpx", GPXTrackOnly},
        {"short.gpx", GPXInvalidTrackOnly}, {"onebad.gpx", GPXOneTrackInvalid},  {"broken.gpx", GPXBroken},         {"points.txt", WaypointText},
        {"route.txt", RouteText}};
    // An ASSERT here stops SetUp at the first file that could not be written, and gtest then
    // reports the test as failed.
    for (const auto& [Name, Data] : Files) ASSERT_TRUE(WriteFileBytes(In(Name), Data));
    // Unlike the other inputs, passage.trk is written through the program's own track writer, so
    // it is a valid track file for the track-file kind (6).
    WriteTrack(In("passage.trk"), QStringLiteral("Passage"));
  }
  // Full path of a file in the input folder; Name is read as UTF-8.
  QString In(const char* Name) const { return FIn + QString::fromUtf8(Name); }

  // Writes a three-point track called Name to Path. The points have times 1/1440 apart, latitudes
  // 50, 50.01 and 50.02 degrees, and longitude -1 degree.
  void WriteTrack(const QString& Path, const QString& Name) {
    TKvPtr<INavTrack> T(NavTrackCreate1(NavTrackKindPlain));
    SetNavTrackName(T.get(), Name);
    // The three AddPoint calls and the save all report into E, which is checked once after the
    // save.
    IKvError* E = nullptr;
    for (int I = 0; I < 3; ++I) T->AddPoint(46000 + I / 1440.0, TGeoPoint{(50 + I * 0.01) * Deg, -1 * Deg}, E);
    SaveNavTrackToFile(T.get(), Path, E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }

  // A data file (FileName below the input folder) with waypoints Harbour and Pier (when Waypoints)
  // and the tracks of TrackNames.
  QString DataFile(const char* FileName, bool Waypoints, const QStringList& TrackNames) {
    // A private waypoint manager provides a scratch database named "Source". Its waypoints only
    // serve as content for the file and never reach the home.
    TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* Db = FindWaypointDatabase(Manager.get(), QStringLiteral("Source"));
    TKvPtr<IWaypointList> List(WaypointListCreate(0));
    IKvError* E = nullptr;
    // Harbour at 50.75 matches the home's waypoint added by AddUserWaypoint("Harbour", 50.75), so
    // DataFileWithDuplicatesAsksAndFollowsTheAnswer gets a duplicate.
    if (Waypoints)
      for (const auto& [Name, Lat] : {std::pair{"Harbour", 50.75}, std::pair{"Pier", 49.5}}) {
        IWaypoint* W = Db->AddWaypoint({Lat * Deg, -1.5 * Deg, 0}, nullptr, E);
        SetWaypointItemName(W, QString::fromUtf8(Name), E);
        List->Add(W);
      }
    TKvPtr<IKvStrList> Tracks(StrListCreate());
    // Each track name is written as its own track file, src0.trk, src1.trk and so on, in the input
    // folder, and the paths are handed to the writer.
    for (qsizetype I = 0; I < TrackNames.size(); ++I) {
      const QString File = FIn + QStringLiteral("src%1.trk").arg(I);
      WriteTrack(File, TrackNames[I]);
      Tracks->Add(File.toStdString());
    }
    const QString Path = In(FileName);
    // The content flags follow the arguments. With no waypoints and no tracks the value is 0,
    // which is how empty.hvdb is made; with waypoints and one track both flags are set.
    const int32_t Contents = (Waypoints ? NavBackupDatabase : 0) | (TrackNames.isEmpty() ? 0 : NavBackupTracks);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void, and this helper returns the path.
    EXPECT_TRUE(NavBackupWrite(Path.toStdString(), Contents, 0, "", nullptr, nullptr, nullptr, List.get(),
                               Tracks.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, E))
        << Why(E);
    return Path;
  }

  // A data file (as the program's own writer makes it) with the groups of Groups, each name with
  // waypoints of its own named after it ("Harbours 1", ...), and the ungrouped waypoints Loose.
  QString GroupedDataFile(const char* FileName, const std::vector<std::pair<const char*, int>>& Groups,
                          const QStringList& Loose) {
    // Like DataFile, but the groups are written in the group slot of NavBackupWrite, so the data
    // file carries group membership.
    TKvPtr<IWaypointManager> Manager(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* Db = FindWaypointDatabase(Manager.get(), QStringLiteral("Source"));
    TKvPtr<IWaypointGroupList> GroupList(WaypointGroupListCreate(0));
    TKvPtr<IWaypointList> List(WaypointListCreate(0));
    IKvError* E = nullptr;
    // Lat is raised by 0.01 before each use, so the first waypoint is at 50.01 and no two
    // waypoints share a position.
    double Lat = 50;
    const auto Add = [&](const QString& Name) {
      IWaypoint* W = Db->AddWaypoint({(Lat += 0.01) * Deg, -1.5 * Deg, 0}, nullptr, E);
      SetWaypointItemName(W, Name, E);
      List->Add(W);
      return W;
    };
    for (const auto& [Name, Members] : Groups) {
      IWaypointGroup* G = Db->AddGroup(E);
      SetWaypointItemName(G, QString::fromUtf8(Name), E);
      // For example, {"Harbours", 3} adds "Harbours 1", "Harbours 2" and "Harbours 3", each to the
      // group and to the waypoint list.
      for (int I = 1; I <= Members; ++I) G->AddWaypoint(Add(QStringLiteral("%1 %2").arg(QString::fromUtf8(Name)).arg(I)), E);
      GroupList->Add(G);
    }
    // Loose waypoints go into the waypoint list but into no group, so they appear under the
    // filter's "Ungrouped" row.
    for (const QString& Name : Loose) Add(Name);
    EXPECT_EQ(E, nullptr) << Why(E);
    const QString Path = In(FileName);
    EXPECT_TRUE(NavBackupWrite(Path.toStdString(), NavBackupDatabase, 0, "", GroupList.get(), nullptr, nullptr,
                               List.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, E))
        << Why(E);
    return Path;
  }

  // A data file holding only chart collections, each name with that many charts.
  QString CollectionsFile(const char* FileName, const std::vector<std::pair<const char*, int>>& Collections) {
    // An empty collection manager only holds the collections that are built for the file.
    TKvPtr<IZRC2ChartCollectionManager> Store(ZRC2ChartCollectionManagerCreateEmpty());
    TKvPtr<IZRC2ChartCollectionList> List(ZRC2ChartCollectionListCreate());
    for (const auto& [Name, Charts] : Collections) {
      IZRC2ChartCollection* C = AddChartCollection(Store.get(), QString::fromUtf8(Name));
      // Each chart is a new GUID, so no two charts in the file are equal and the chart counts stay
      // exact.
      for (int I = 0; I < Charts; ++I) {
        const TGUID Chart = KvCreateGUID();
        C->AddChart(&Chart);
      }
      List->Add(C);
    }
    const QString Path = In(FileName);
    IKvError* E = nullptr;
    EXPECT_TRUE(NavBackupWrite(Path.toStdString(), NavBackupCollections, 0, "", nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, List.get(), nullptr, nullptr, E))
        << Why(E);
    return Path;
  }
  // The user's collections as "name chart-count".
  static QStringList Describe(const IZRC2ChartCollectionManager* Store) {
    // Lines in the store's own order, for example "Coast 1" for a collection named Coast that
    // holds one chart.
    QStringList L;
    for (int32_t I = 0; I < Store->GetCount(); ++I)
      L << QStringLiteral("%1 %2").arg(GetChartCollectionName(Store->GetCollection(I))).arg(Store->GetCollection(I)->GetChartCount());
    return L;
  }

  // Adds a waypoint of the default type (nullptr) to the home's user database at longitude -1.5
  // degrees.
  void AddUserWaypoint(const char* Name, double LatDeg) {
    IKvError* E = nullptr;
    IWaypoint* W = FEnv->UserDatabase->AddWaypoint({LatDeg * Deg, -1.5 * Deg, 0}, nullptr, E);
    SetWaypointItemName(W, QString::fromUtf8(Name), E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  // Counts exact name matches. This tells a skipped duplicate apart from an added one, for example
  // two Harbours after AddNew.
  int UserWaypointsNamed(const char* Name) const {
    int N = 0;
    for (int32_t I = 0; I < FEnv->UserDatabase->GetWaypointCount(); ++I)
      N += GetWaypointItemName(FEnv->UserDatabase->GetWaypoint(I)) == QString::fromUtf8(Name);
    return N;
  }
  // Counts the wizard's databases named "Import database". A result of 1 after reading a second
  // file shows that the old database was replaced rather than kept next to the new one.
  int ImportDatabases(const TFormImport& W) const {
    int N = 0;
    for (int32_t I = 0; I < W.ImportManager()->GetDatabaseCount(); ++I)
      N += GetWaypointDatabaseName(W.ImportManager()->GetDatabase(I)) == QStringLiteral("Import database");
    return N;
  }

  // Each call makes a new wizard on the same environment, which lets
  // GPXTracksFolderIsPrivateAndGoesWithTheWizard compare two wizards.
  std::unique_ptr<TFormImport> Wizard() { return std::make_unique<TFormImport>(FEnv.get()); }
  // Clicks the button rather than calling a slot, so the wizard's own checks, messages and page
  // changes run as they would for a user.
  static void Next(TFormImport& W) { QTest::mouseClick(W.ButtonNext(), Qt::LeftButton); }
  static void Prev(TFormImport& W) { QTest::mouseClick(W.ButtonPrev(), Qt::LeftButton); }
  // Main is indexed by kind. Kind 0 has no button, because the wizard already opens on the type
  // page. Kinds 4 and 5 share the Text button and differ by the sub-choice clicked after it. The
  // ASSERT confirms that the frame reports the kind before moving on.
  static void StartKind(TFormImport& W, int Kind) {
    TFrameImportType& T = *W.FrameType();
    QRadioButton* Main[] = {nullptr, T.RadioButtonBinary(), T.RadioButtonGPX(), T.RadioButtonPolars(),
                            T.RadioButtonText(),   T.RadioButtonText(), T.RadioButtonTracks()};
    Main[Kind]->click();
    if (Kind == 4) T.RadioButtonTextWaypoints()->click();
    if (Kind == 5) T.RadioButtonTextRoutes()->click();
    ASSERT_EQ(T.GetImportKind(), Kind);
    Next(W);
  }
  // From the type page through the source page with File.
  static void Open(TFormImport& W, int Kind, const QString& File) {
    // Kinds 1 and 2 take one file by name and the others take a file list. The final Next leaves
    // the source page, so where the wizard lands depends on the file; for track files (6) that
    // Next is Finish and runs the import.
    StartKind(W, Kind);
    if (Kind <= 2) W.FrameFile()->SetFileName(File);
    else W.FrameFiles()->AddFiles({File});
    Next(W);
  }

  // Input folder under the home, ending in a slash; set in SetUp.
  QString FIn;
};

// The pages of each kind: after each Next (nothing chosen, nothing asked) the page and the Next
// button's caption, then the pages Previous goes back through.
struct TFlowCase {
  // Used as the test name suffix by the name generator passed to INSTANTIATE_TEST_SUITE_P.
  const char* Name;
  // The kind as StartKind takes it; kinds 1 and 2 use the single-file page, the others the file
  // list.
  int Kind;
  const char* File;  // "" for the data file with waypoints and a track; "tracks.hvdb" for one with tracks only
  // The first entry is the source page itself, checked without a Next; each later entry is checked
  // after one more Next.
  std::vector<std::pair<int, const char*>> Forward;
  // The page after each Prev, always ending on the type page (11), where Prev is disabled.
  std::vector<int> Back;
};

// Parameterised over TFlowCase, so each kind's page sequence runs as a separate test with its own
// fresh home.
class ImportWizardFlow : public ImportWizard, public ::testing::WithParamInterface<TFlowCase> {};

// Only walks forward and back without choosing anything, so no page may raise a message and
// nothing may reach the user data.
TEST_P(ImportWizardFlow, GoesThroughThePagesOfTheKind) {
  const TFlowCase& C = GetParam();
  QString File = In(C.File);
  // Data-file kinds build their file here. "tracks.hvdb" gets no waypoints, so its flow skips the
  // waypoint selection page (2).
  if (C.Kind == 1) File = DataFile(C.File, QString::fromUtf8(C.File) != "tracks.hvdb", {QStringLiteral("Morning")});
  auto W = Wizard();
  EXPECT_EQ(W->Page(), 11);
  EXPECT_FALSE(W->ButtonPrev()->isEnabled());
  // Created before any click, so any message shown during the walk is recorded and the check on
  // Texts catches it.
  TDialogs Dialogs;
  StartKind(*W, C.Kind);
  if (C.Kind <= 2) W->FrameFile()->SetFileName(File);
  else W->FrameFiles()->AddFiles({File});
  // I = 0 checks the source page reached by StartKind; only later entries follow a Next.
  for (size_t I = 0; I < C.Forward.size(); ++I) {
    if (I > 0) Next(*W);
    EXPECT_EQ(W->Page(), C.Forward[I].first) << I;
    EXPECT_EQ(W->ButtonNext()->text(), C.Forward[I].second) << I;
    EXPECT_TRUE(W->ButtonPrev()->isEnabled());
  }
  EXPECT_EQ(Dialogs.Texts, QStringList());
  for (int Page : C.Back) {
    Prev(*W);
    EXPECT_EQ(W->Page(), Page);
  }
  EXPECT_FALSE(W->ButtonPrev()->isEnabled());
  // Nothing reached the user data.
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 0);
  EXPECT_EQ(QDir(FEnv->TracksFolder).entryList(QDir::Files), QStringList());
}

// For example, DataFile goes from the file page (4) to data selection (2) to other items (3,
// reading Finish), then back through 2 and 4 to 11. GPXTrackOnly skips the waypoint page and goes
// from 4 straight to the track page (1).
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImportWizardFlow,
    ::testing::Values(
        TFlowCase{"DataFile", 1, "data.hvdb", {{4, "Next"}, {2, "Next"}, {3, "Finish"}}, {2, 4, 11}},
        TFlowCase{"DataFileTracksOnly", 1, "tracks.hvdb", {{4, "Next"}, {3, "Finish"}}, {4, 11}},
        TFlowCase{"GPX", 2, "both.gpx", {{4, "Next"}, {0, "Next"}, {1, "Finish"}}, {0, 4, 11}},
        TFlowCase{"GPXWaypointsOnly", 2, "points.gpx", {{4, "Next"}, {0, "Finish"}}, {4, 11}},
        TFlowCase{"GPXTrackOnly", 2, "track.gpx", {{4, "Next"}, {1, "Finish"}}, {4, 11}},
        TFlowCase{"TextWaypoints", 4, "points.txt", {{5, "Next"}, {6, "Next"}, {8, "Next"}, {9, "Finish"}},
                  {8, 6, 5, 11}},
        TFlowCase{"TextRoutes", 5, "route.txt", {{5, "Next"}, {6, "Next"}, {7, "Next"}, {10, "Finish"}},
                  {7, 6, 5, 11}},
        TFlowCase{"TrackFiles", 6, "passage.trk", {{5, "Finish"}}, {11}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Each wizard converts GPX tracks into a folder of its own, readable only by the owner, and
// removes it when the wizard is destroyed.
TEST_F(ImportWizard, GPXTracksFolderIsPrivateAndGoesWithTheWizard) {
  QString Folder;
  {
    auto W = Wizard();
    Folder = W->GPXTrackFolder();
    ASSERT_FALSE(Folder.isEmpty());
    // Must not be the fixed folder name "GPXTracks"; the second wizard's different folder below
    // shows the name is chosen per wizard.
    EXPECT_NE(QFileInfo(Folder).fileName(), "GPXTracks");
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(Folder).constData(), &St), 0);
    // Only the owner's read, write and execute bits may be set; the other bits of st_mode are
    // masked off by 0777.
    EXPECT_EQ(St.st_mode & 0777, 0700u);
    // A second wizard never shares it.
    EXPECT_NE(Wizard()->GPXTrackFolder(), Folder);
    // Reading the GPX file converts its single track into a track file inside the wizard's folder.
    Open(*W, 2, In("both.gpx"));
    ASSERT_EQ(W->TrackFiles().size(), 1);
    EXPECT_TRUE(W->TrackFiles()[0].startsWith(Folder));
  }
  // The wizard went out of scope at the closing brace, and its folder went with it.
  EXPECT_FALSE(QFileInfo::exists(Folder));
}

// Only Buoy and Crossing are picked, so the second waypoint stays out and the track file is named
// after the track.
TEST_F(ImportWizard, ImportsTheChosenGPXWaypointsAndTrack) {
  auto W = Wizard();
  Open(*W, 2, In("both.gpx"));
  ASSERT_EQ(W->Page(), 0);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Buoy")});
  Next(*W);
  ASSERT_EQ(W->Page(), 1);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Crossing")});
  TDialogs Dialogs;
  Next(*W);
  EXPECT_EQ(Dialogs.Last().toStdString(), "Import completed.\r\n1 waypoint(s) imported.\r\n1 track files imported.");
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(UserWaypointsNamed("Buoy"), 1);
  EXPECT_EQ(UserWaypointsNamed("Harbour"), 0);
  EXPECT_EQ(QDir(FEnv->TracksFolder).entryList(QDir::Files), QStringList({QStringLiteral("Crossing.trk")}));
}

// A GPX file of the waypoints Names, in that order, one a line as written by hand.
QByteArray GPXOfWaypoints(const QStringList& Names) {
  // Latitudes rise by 0.02 degrees per line, printed with two decimals; for example, the fourth
  // name is placed at 50.06. Names are inserted into the XML as they are, so they must not contain
  // markup characters.
  QByteArray GPX =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"hand\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  for (qsizetype I = 0; I < Names.size(); ++I)
    GPX += QStringLiteral("  <wpt lat=\"%1\" lon=\"-1.3\"><name>%2</name></wpt>\n")
               .arg(50 + 0.02 * double(I), 0, 'f', 2)
               .arg(Names[I])
               .toUtf8();
  return GPX + "</gpx>\n";
}

// The names of a waypoint database file's waypoints in the order of their ids.
QStringList NamesByStoreId(const QString& File) {
  // Reads the database with sqlite directly to see the order of the stored ids. If opening or
  // preparing fails, the list comes back empty and the comparison fails.
  QStringList Names;
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(File).constData(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db, "SELECT name FROM waypoints ORDER BY id", -1, &S, nullptr) == SQLITE_OK)
      while (sqlite3_step(S) == SQLITE_ROW)
        Names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 0)));
    // sqlite3_finalize accepts the null statement left by a failed prepare, so it is called in
    // every case.
    sqlite3_finalize(S);
  }
  // The handle is closed even when opening failed, because sqlite may still allocate one.
  sqlite3_close(Db);
  return Names;
}

// The waypoints of a GPX file come in in the file's order, the order gpsbabel reads too, however
// the picker hands the choice over: their ids, the user's waypoint list and the text export that
// follows the list keep it. The second file's come after the first's.
TEST_F(ImportWizard, GPXWaypointsComeInInTheOrderOfTheFile) {
  // Two files. The second one's names are out of alphabetical order, so any sort by name would
  // show up in the expected order.
  const struct {
    const char* File;
    QStringList Names;
  } Files[] = {{"legs.gpx", {"Leg 1", "Leg 2", "Leg 3", "Leg 4", "Leg 5", "Leg 6"}},
               {"letters.gpx", {"Zulu", "Alpha", "Mike", "Bravo", "Echo"}}};
  QStringList All;
  for (const auto& F : Files) {
    SCOPED_TRACE(F.File);
    ASSERT_TRUE(WriteFileBytes(In(F.File), GPXOfWaypoints(F.Names)));
    // Checks that gpsbabel reads the same order, so the test's expectation matches an outside
    // reader of the file.
    ASSERT_EQ(PeerWaypointNames(In(F.File)), F.Names) << "gpsbabel (scripts/setup installs it)";
    auto W = Wizard();
    Open(*W, 2, In(F.File));
    ASSERT_EQ(W->Page(), 0);
    // Picked in two goes, the last ones first.
    Choose(*W->FrameDataSelect()->PickerWaypoints(), F.Names.mid(3));
    Choose(*W->FrameDataSelect()->PickerWaypoints(), F.Names.mid(0, 3));
    TDialogs Dialogs;
    Next(*W);
    ASSERT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
    // The second file's names are appended after the first's, which is the order all three checks
    // below expect.
    All += F.Names;
  }
  // Store ids, the manager's list and the text export must all match the order of the files, first
  // file first.
  const QStringList ById = NamesByStoreId(QDir(FEnv->UserFolder).filePath(QStringLiteral("Waypoints.db")));
  EXPECT_EQ(ById, All) << ById.join(u',').toStdString();
  QStringList Listed;
  for (int32_t I = 0; I < FEnv->WaypointManager->GetWaypointCount(); ++I)
    Listed << GetWaypointItemName(FEnv->WaypointManager->GetWaypoint(I));
  EXPECT_EQ(Listed, All) << Listed.join(u',').toStdString();

  // Exports all waypoints as text to show that the export follows the list order too.
  TFormExport Export(FEnv.get());
  Export.FrameType()->RadioButtonText()->setChecked(true);
  Export.FrameType()->RadioButtonTextWaypoints()->setChecked(true);
  QTest::mouseClick(Export.ButtonNext(), Qt::LeftButton);
  Choose(*Export.FrameDataSelect()->PickerWaypoints(), All);
  QTest::mouseClick(Export.ButtonNext(), Qt::LeftButton);
  Export.FrameDestination()->EditDestination()->setText(FIn + QStringLiteral("passage.txt"));
  {
    TDialogs Dialogs;
    QTest::mouseClick(Export.ButtonNext(), Qt::LeftButton);
    // 6 names from legs.gpx plus 5 from letters.gpx make 11.
    EXPECT_TRUE(Dialogs.Last().contains(QStringLiteral("11 waypoint(s) exported"))) << Dialogs.Last().toStdString();
  }
  QStringList Exported;
  // Each exported line begins with the name, up to the first tab.
  for (const QString& Line : QString::fromUtf8(ReadFileBytes(FIn + QStringLiteral("passage.txt")))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    Exported << Line.section(u'\t', 0, 0);
  EXPECT_EQ(Exported, All) << Exported.join(u',').toStdString();
}

// A file from another program: a bad coordinate, a clock that jumps ahead and points without a
// time in a timed track. Every point with a position is taken over; the summary counts the rest.
TEST_F(ImportWizard, GPXSummaryCountsThePointsChanged) {
  ASSERT_TRUE(WriteFileBytes(
      In("watch.gpx"),
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"watch\">\n"
      "<wpt lat=\"50.5\" lon=\"-1.25\"><name>Buoy</name><time>2019-03-01T10:15:00+01:00</time></wpt>\n"
      "<wpt lat=\"95\" lon=\"-1.5\"><name>Nowhere</name></wpt>\n"
      "<trk><name>Run</name><trkseg>\n"
      "<trkpt lat=\"50.1\" lon=\"-1.1\"><time>2019-03-01T10:00:00+01:00</time></trkpt>\n"
      "<trkpt lat=\"50.2\" lon=\"-1.2\"><time>2031-03-01T10:00:00+01:00</time></trkpt>\n"
      "<trkpt lat=\"50.3\" lon=\"-1.3\"><time>2019-03-01T10:00:02+01:00</time></trkpt>\n"
      "<trkpt lat=\"50.4\" lon=\"-1.4\"/>\n"
      "<trkpt lat=\"50.5\" lon=\"-1.5\"><time>2019-03-01T09:00:04</time></trkpt>\n"
      "</trkseg></trk>\n</gpx>\n"));
  auto W = Wizard();
  Open(*W, 2, In("watch.gpx"));
  ASSERT_EQ(W->Page(), 0);
  Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Buoy")});
  Next(*W);
  ASSERT_EQ(W->Page(), 1);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("Run")});
  TDialogs Dialogs;
  Next(*W);
  EXPECT_EQ(Dialogs.Last().toStdString(),
            "Import completed.\r\n1 waypoint(s) imported.\r\n1 track files imported.\r\n"
            "1 point was left out because its position is missing or invalid (line 4).\r\n"
            "2 track points had a time that was missing, unreadable or out of order; they were kept with a time "
            "taken from the points around them.");
  ASSERT_EQ(W->result(), QDialog::Accepted);
  IKvError* E = nullptr;
  TKvPtr<INavTrack> Track = CreateNavTrackFromFile(FEnv->TracksFolder + QStringLiteral("/Run.trk"), E);
  ASSERT_TRUE(Track) << Why(E);
  EXPECT_EQ(Track->GetPointCount(), 5);
  // The point count of 5 confirms that points with bad or missing times were kept rather than
  // dropped.
  EXPECT_EQ(Track->GetDuration(), 4);
}

// For each faulty GPX file, the messages in their order and the page the wizard ends on.
TEST_F(ImportWizard, GPXMessagesAndWhereTheyLead) {
  struct TCase {
    const char* File;
    QStringList Texts;
    int Page;
  };
  // short.gpx gives two messages (the track warning, then no valid data) and returns to the type
  // page. broken.gpx gives one read error. onebad.gpx warns and goes on to the track page (1).
  const TCase Cases[] = {
      {"short.gpx",
       // The tracks left out are named.
       {QStringLiteral("All tracks from the GPS exchange file are invalid.\r\n\r\nThe tracks will be ignored.\r\n\r\n"
                       "Left out for fewer than two points:\r\n- Short"),
        QString::fromUtf8(NoValidData)},
       11},
      {"broken.gpx",
       {QStringLiteral("Cannot import GPS exchange file.\r\n\r\nError reading 'broken.gpx'.\r\n\r\nThe GPX file cannot "
                       "be read: Premature end of document. (line 2, column 43).")},
       11},
      {"onebad.gpx",
       {QStringLiteral("Some of the tracks from the GPS exchange file are invalid.\r\n\r\nThe invalid tracks will be "
                       "ignored.\r\n\r\nLeft out for fewer than two points:\r\n- Short")},
       1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    auto W = Wizard();
    TDialogs Dialogs;
    Open(*W, 2, In(C.File));
    EXPECT_EQ(Dialogs.Texts, C.Texts) << Dialogs.Texts.join(u'|').toStdString();
    EXPECT_EQ(W->Page(), C.Page);
  }
}

// A file that is not a data file keeps the wizard on the file page (4) so another file can be
// chosen; an empty data file returns to the type page. Neither leaves an import database.
TEST_F(ImportWizard, DataFileMessagesAndWhereTheyLead) {
  // Arbitrary text with the data file extension, so opening it fails.
  ASSERT_TRUE(WriteFileBytes(In("damaged.hvdb"), "not a data file"));
  DataFile("empty.hvdb", false, {});
  struct TCase {
    const char* File;
    const char* Starts;
    int Page;
  };
  // Only the start of the damaged file's message is fixed, because the rest contains the path.
  const TCase Cases[] = {{"damaged.hvdb", "Cannot open the file '", 4}, {"empty.hvdb", NoValidData, 11}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    auto W = Wizard();
    TDialogs Dialogs;
    Open(*W, 1, In(C.File));
    ASSERT_EQ(Dialogs.Texts.size(), 1);
    EXPECT_TRUE(Dialogs.Last().startsWith(QString::fromUtf8(C.Starts))) << Dialogs.Last().toStdString();
    EXPECT_EQ(W->Page(), C.Page);
    EXPECT_EQ(W->ImportDatabase(), nullptr);
  }
}

// Each case's page is the last one, where Next reads Finish, and pressing it with nothing picked
// must show NothingSelected and stay put.
TEST_F(ImportWizard, NothingChosenIsRefusedOnEveryChoicePage) {
  DataFile("data.hvdb", true, {QStringLiteral("Morning")});
  struct TCase {
    int Kind;
    const char* File;
    int Page;
  };
  for (const TCase& C : {TCase{2, "track.gpx", 1}, TCase{2, "points.gpx", 0}, TCase{1, "data.hvdb", 3}}) {
    SCOPED_TRACE(C.File);
    auto W = Wizard();
    Open(*W, C.Kind, In(C.File));
    // For the data file, Open lands on data selection (2). Passing it with nothing picked is
    // allowed because the other-items page (3) still follows.
    if (C.Kind == 1) Next(*W);
    ASSERT_EQ(W->Page(), C.Page);
    TDialogs Dialogs;
    Next(*W);
    EXPECT_EQ(Dialogs.Texts, QStringList({QString::fromUtf8(NothingSelected)}));
    EXPECT_EQ(W->Page(), C.Page);
  }
}

// Going back and opening another file must rebuild the import data from the new file alone,
// including its tracks.
TEST_F(ImportWizard, AnotherFileAfterGoingBackReplacesTheImportDatabase) {
  auto W = Wizard();
  Open(*W, 2, In("both.gpx"));
  ASSERT_EQ(W->Page(), 0);
  EXPECT_EQ(W->ImportDatabase()->GetWaypointCount(), 2);
  Prev(*W);
  W->FrameFile()->SetFileName(In("points.gpx"));
  Next(*W);
  ASSERT_EQ(W->Page(), 0);
  EXPECT_EQ(W->ImportDatabase()->GetWaypointCount(), 1);
  // Only one import database exists after the second read, so the first file's data was replaced.
  EXPECT_EQ(ImportDatabases(*W), 1);
  EXPECT_EQ(W->ButtonNext()->text(), "Finish");  // the first file's track is gone
  EXPECT_TRUE(W->TrackFiles().isEmpty());
  // The first file's converted track was removed from the wizard's private folder as well.
  EXPECT_EQ(QDir(W->GPXTrackFolder()).entryList(QDir::Files), QStringList());
}

// The same file is imported twice into a home that already holds Harbour, once with each answer.
TEST_F(ImportWizard, DataFileWithDuplicatesAsksAndFollowsTheAnswer) {
  AddUserWaypoint("Harbour", 50.75);
  const QString File = DataFile("data.hvdb", true, {});
  // The same file twice: the second time Pier is in the user data as well.
  struct TCase {
    TDuplicateAction Action;
    int Asked, Harbours, Piers;
  };
  // First run, UseExisting: one question (Harbour); Pier is new, so one of each. Second run,
  // AddNew: Pier is now in the home too, so two questions and two of each.
  for (const TCase& C : {TCase{TDuplicateAction::UseExisting, 1, 1, 1}, TCase{TDuplicateAction::AddNew, 2, 2, 2}}) {
    auto W = Wizard();
    Open(*W, 1, File);
    // The file has no tracks, so data selection is the last page.
    ASSERT_EQ(W->Page(), 2);
    EXPECT_EQ(W->ButtonNext()->text(), "Finish");
    Choose(*W->FrameDataSelect()->PickerWaypoints(), {QStringLiteral("Harbour"), QStringLiteral("Pier")});
    TDialogs Dialogs(C.Action);
    Next(*W);
    EXPECT_EQ(Dialogs.Duplicates, C.Asked);
    EXPECT_EQ(W->result(), QDialog::Accepted);
    EXPECT_EQ(UserWaypointsNamed("Harbour"), C.Harbours);
    EXPECT_EQ(UserWaypointsNamed("Pier"), C.Piers);
  }
}

// Item texts of a picker side (headings left out).
QStringList Items(const QTreeView& View) {
  // Heading rows are marked by GroupRowRole; their children are listed instead of the heading. The
  // result is sorted so comparisons ignore row order.
  QStringList Result;
  const QAbstractItemModel& M = *View.model();
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex Top = M.index(R, 0);
    if (!M.data(Top, TGroupedTreeModel::GroupRowRole).toBool()) Result << M.data(Top).toString();
    else
      for (int C = 0; C < M.rowCount(Top); ++C) Result << M.data(M.index(C, 0, Top)).toString();
  }
  Result.sort();
  return Result;
}

// The group filter's rows as "text: state", children after their database row.
QStringList FilterRows(const QTreeWidget& Tree) {
  // Rows without a check box get no state suffix, for example the database row of a tree that only
  // checks groups.
  QStringList Rows;
  const auto Row = [&](const QTreeWidgetItem* I) {
    const bool Box = I->flags() & Qt::ItemIsUserCheckable;
    Rows << I->text(0) + (Box ? (I->checkState(0) == Qt::Checked ? ": checked" : ": unchecked") : QString());
  };
  for (int T = 0; T < Tree.topLevelItemCount(); ++T) {
    Row(Tree.topLevelItem(T));
    for (int C = 0; C < Tree.topLevelItem(T)->childCount(); ++C) Row(Tree.topLevelItem(T)->child(C));
  }
  return Rows;
}

// A data file's groups are made after the selection page was: each starts checked in the group
// filter, so that every waypoint of the file is offered, and the groups come in with their members.
// Going back to the file and on again keeps what the user unchecked.
TEST_F(ImportWizard, DataFileGroupsStartCheckedAndComeWithTheirMembers) {
  // Three groups with 2, 3 and 1 members plus one loose waypoint: seven waypoints in all.
  const QString File =
      GroupedDataFile("groups.hvdb", {{"Anchorages", 2}, {"Harbours", 3}, {"Marks", 1}}, {QStringLiteral("Loose")});
  auto W = Wizard();
  Open(*W, 1, File);
  ASSERT_EQ(W->Page(), 2);
  TFrameDataSelect& Frame = *W->FrameDataSelect();
  // Every group starts checked, so every waypoint of the file is offered.
  EXPECT_EQ(FilterRows(*Frame.Filter()->Tree()).join('|').toStdString(),
            "Ungrouped (1): checked|Harvex 4 data file: checked|Anchorages (2): checked|Harbours (3): checked|"
            "Marks (1): checked");
  const QStringList All{"Anchorages 1", "Anchorages 2", "Harbours 1", "Harbours 2", "Harbours 3", "Loose", "Marks 1"};
  EXPECT_EQ(Items(*Frame.PickerWaypoints()->ListViewFiltered()), All);

  // An unchecked group stays unchecked when the page is shown again.
  QTreeWidgetItem* Marks = Frame.Filter()->Tree()->findItems(QStringLiteral("Marks (1)"), Qt::MatchRecursive)[0];
  Marks->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(Items(*Frame.PickerWaypoints()->ListViewFiltered()).contains(QStringLiteral("Marks 1")));
  // Refill rebuilds the page as it is rebuilt when the page is shown again; the unchecked state
  // must survive it.
  Frame.Refill();
  EXPECT_EQ(Marks->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(Items(*Frame.PickerWaypoints()->ListViewFiltered()).contains(QStringLiteral("Marks 1")));
  // Checked again, so Marks 1 is offered for the picks below.
  Marks->setCheckState(0, Qt::Checked);

  Choose(*Frame.PickerGroups(), {QStringLiteral("Anchorages"), QStringLiteral("Harbours"), QStringLiteral("Marks")});
  Choose(*Frame.PickerWaypoints(), All);
  TDialogs Dialogs;
  Next(*W);
  // 3 groups and all 7 waypoints were picked.
  EXPECT_EQ(Dialogs.Last().toStdString(),
            "Import completed.\r\n3 waypointgroup(s) imported.\r\n7 waypoint(s) imported.");
  EXPECT_EQ(W->result(), QDialog::Accepted);
  QStringList Groups;
  for (int32_t I = 0; I < FEnv->UserDatabase->GetGroupCount(); ++I) {
    const IWaypointGroup* G = FEnv->UserDatabase->GetGroup(I);
    Groups << QStringLiteral("%1 %2").arg(GetWaypointItemName(G)).arg(G->GetWaypointCount());
  }
  Groups.sort();
  EXPECT_EQ(Groups, QStringList({"Anchorages 2", "Harbours 3", "Marks 1"}));
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 7);
}

// The user's data as lines, each item with what it refers to by name, sorted; the name of an item
// Primed picks is marked "'" (the copies an import made, or what they should be).
QStringList DescribeWaypointData(const IWaypointDatabase& D, const std::function<bool(const IWaypointItem*)>& Primed) {
  // Each line names an item and what it refers to, for example "waypoint Anchorages 1' at 50.0100,
  // Mooring', in Anchorages'". Primed items get an apostrophe, so copies can be told apart from
  // originals with the same name.
  const auto Label = [&](const IWaypointItem* I) { return GetWaypointItemName(I) + (Primed(I) ? "'" : ""); };
  QStringList Lines;
  // Types come first, but the final sort decides the order of the lines.
  for (int32_t I = 0; I < D.GetTypeCount(); ++I) Lines << QStringLiteral("type ") + Label(D.GetType(I));
  for (int32_t I = 0; I < D.GetGroupCount(); ++I) {
    const IWaypointGroup* G = D.GetGroup(I);
    QStringList Members;
    for (int32_t K = 0; K < G->GetWaypointCount(); ++K) Members << Label(G->GetWaypoint(K));
    // Members and groups are sorted so the line does not depend on database order; route points
    // keep their order because it is part of the route.
    Members.sort();
    Lines << QStringLiteral("group %1: %2").arg(Label(G), Members.join(QStringLiteral(", ")));
  }
  for (int32_t I = 0; I < D.GetWaypointCount(); ++I) {
    const IWaypoint* W = D.GetWaypoint(I);
    QStringList Groups;
    for (int32_t K = 0; K < W->GetGroupCount(); ++K) Groups << Label(W->GetGroup(K));
    Groups.sort();
    // Latitude in degrees with four decimals, enough to separate waypoints placed 0.01 apart.
    Lines << QStringLiteral("waypoint %1 at %2, %3, in %4")
                 .arg(Label(W))
                 .arg(W->GetLatitude() / Deg, 0, 'f', 4)
                 .arg(W->GetType()->IsDefault() ? QStringLiteral("default type") : Label(W->GetType()))
                 .arg(Groups.join(QStringLiteral(", ")));
  }
  for (int32_t I = 0; I < D.GetRouteCount(); ++I) {
    const IWaypointRoute* R = D.GetRoute(I);
    QStringList Points;
    for (int32_t K = 0; K < R->GetPointCount(); ++K) {
      const IWaypoint* W = R->GetPoint(K)->GetWaypoint();
      // A route point tied to no waypoint is written as "free".
      Points << (W ? Label(W) : QStringLiteral("free"));
    }
    Lines << QStringLiteral("route %1: %2").arg(Label(R), Points.join(QStringLiteral(" > ")));
  }
  Lines.sort();
  return Lines;
}

// The user's data with, beside each group line, the members it would have once the copies of its
// waypoints joined it.
QStringList WithCopiesMerged(QStringList Lines) {
  // For example, "group Anchorages: Anchorages 1, Anchorages 2" becomes "group Anchorages:
  // Anchorages 1, Anchorages 1', Anchorages 2, Anchorages 2'". The loop runs over a copy of
  // Members, so the appended names are not visited again.
  for (QString& Line : Lines) {
    if (!Line.startsWith(QStringLiteral("group "))) continue;
    const qsizetype Colon = Line.indexOf(QStringLiteral(": "));
    QStringList Members = Line.mid(Colon + 2).split(QStringLiteral(", "));
    for (const QString& M : QStringList(Members)) Members << M + QLatin1Char('\'');
    Members.sort();
    Line = Line.left(Colon + 2) + Members.join(QStringLiteral(", "));
  }
  Lines.sort();
  return Lines;
}

// The home's own data file imported into the home again, every duplicate answered alike (or with
// the question's own default): each answer leaves the user's items as they were (the defaults
// merge the copies into the user's groups), and a copy is made once, with its type, groups and
// route following the copies; the summary counts what came.
TEST_F(ImportWizard, TheHomesOwnDataFileImportedAgain) {
  // Each answer is given to every duplicate question; nullopt takes each question's own default.
  struct TCase {
    const char* Name;
    std::optional<TDuplicateAction> Action;
    const char* Told;
  };
  const char* const Copied =
      "Import completed.\r\n1 waypoint type(s) imported.\r\n2 waypointgroup(s) imported.\r\n6 waypoint(s) "
      "imported.\r\n1 route(s) imported.";
  const TCase Cases[] = {
      {"create new ones", TDuplicateAction::AddNew, Copied},
      {"use the existing ones", TDuplicateAction::UseExisting,
       "Import completed.\r\n10 item(s) skipped: already there under the same name."},
      {"overwrite the existing ones", TDuplicateAction::Overwrite, Copied},
      {"the questions' defaults", std::nullopt, Copied},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case needs a fresh home, so the fixture is torn down and set up again inside the test.
    TearDown();
    SetUp();
    // The home: a type, two groups of two waypoints (the first of each of the type), two loose
    // waypoints, and a route through three of them with a free point.
    IWaypointDatabase* User = FEnv->UserDatabase;
    IKvError* E = nullptr;
    // The icon is only needed because the type requires one; its contents do not matter to the
    // checks.
    TKvPtr<IBmp32> Icon(Bmp32Create(16, 16, 0));
    Icon->Clear(0xFFC00000);
    const TWaypointLabelFont Font;
    IWaypointType* Mooring = User->AddType(Icon.get(), nullptr, false, 7.5f, 7.5f, Font, Font, Font, E);
    SetWaypointItemName(Mooring, QStringLiteral("Mooring"), E);
    double Lat = 50;
    const auto Add = [&](const QString& Name, IWaypointType* Type) {
      IWaypoint* W = User->AddWaypoint({(Lat += 0.01) * Deg, -1.5 * Deg, 0}, Type, E);
      SetWaypointItemName(W, Name, E);
      return W;
    };
    std::map<QString, IWaypoint*> Named;
    for (const char* GroupName : {"Anchorages", "Harbours"}) {
      IWaypointGroup* G = User->AddGroup(E);
      SetWaypointItemName(G, QString::fromUtf8(GroupName), E);
      for (int I = 1; I <= 2; ++I) {
        const QString Name = QStringLiteral("%1 %2").arg(QString::fromUtf8(GroupName)).arg(I);
        // The first waypoint of each group gets the Mooring type and the second the default type.
        G->AddWaypoint(Named[Name] = Add(Name, I == 1 ? Mooring : nullptr), E);
      }
    }
    Named["Loose"] = Add(QStringLiteral("Loose"), nullptr);
    Named["Spare"] = Add(QStringLiteral("Spare"), Mooring);
    IWaypointRoute* Route = User->AddRoute(E);
    SetWaypointItemName(Route, QStringLiteral("Passage"), E);
    // The route is built as Anchorages 1, Harbours 2, Loose; inserting at index 2 then gives
    // Anchorages 1 > Harbours 2 > free > Loose.
    for (const char* Name : {"Anchorages 1", "Harbours 2", "Loose"})
      Route->InsertPoint(Route->GetPointCount(), Named[Name]->GetPosition(), 50, Named[Name], E);
    Route->InsertPoint(2, {50.5 * Deg, -1.2 * Deg, 0}, 50, nullptr, E);
    ASSERT_EQ(E, nullptr) << Why(E);

    // Its own export, everything in it.
    TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
    TKvPtr<IWaypointRouteList> Routes(WaypointRouteListCreate(0));
    Types->Add(Mooring);
    for (int32_t I = 0; I < User->GetGroupCount(); ++I) Groups->Add(User->GetGroup(I));
    for (int32_t I = 0; I < User->GetWaypointCount(); ++I) Waypoints->Add(User->GetWaypoint(I));
    Routes->Add(Route);
    const QString File = In("home.hvdb");
    ASSERT_TRUE(NavBackupWrite(File.toStdString(), NavBackupDatabase, 0, "", Groups.get(), Routes.get(), Types.get(),
                               Waypoints.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, E))
        << Why(E);

    // Every GUID in the home before the import; anything without one of these afterwards was made
    // by the import.
    std::set<QString> Before;
    for (int32_t I = 0; I < User->GetTypeCount(); ++I) Before.insert(GUIDToStr(User->GetType(I)->GetGUID()));
    for (int32_t I = 0; I < User->GetGroupCount(); ++I) Before.insert(GUIDToStr(User->GetGroup(I)->GetGUID()));
    for (int32_t I = 0; I < User->GetWaypointCount(); ++I) Before.insert(GUIDToStr(User->GetWaypoint(I)->GetGUID()));
    for (int32_t I = 0; I < User->GetRouteCount(); ++I) Before.insert(GUIDToStr(User->GetRoute(I)->GetGUID()));
    // Three views of the same home, for three expectations: all originals, everything primed (a
    // full copy), and all but the groups primed (copies that joined the user's groups).
    const QStringList Home = DescribeWaypointData(*User, [](const IWaypointItem*) { return false; });
    const QStringList HomeCopied = DescribeWaypointData(*User, [](const IWaypointItem*) { return true; });
    const QStringList HomeCopiedIntoItsGroups = DescribeWaypointData(
        *User, [](const IWaypointItem* I) { return I->GetItemKind() != TWaypointItemKind::Group; });

    auto W = Wizard();
    Open(*W, 1, File);
    ASSERT_EQ(W->Page(), 2);
    TFrameDataSelect& Frame = *W->FrameDataSelect();
    // Everything is picked: the type, both groups, all six waypoints and the route.
    Choose(*Frame.PickerTypes(), {QStringLiteral("Mooring")});
    Choose(*Frame.PickerGroups(), {QStringLiteral("Anchorages"), QStringLiteral("Harbours")});
    QStringList All;
    for (const auto& [Name, Point] : Named) All << Name;
    Choose(*Frame.PickerWaypoints(), All);
    Choose(*Frame.PickerRoutes(), {QStringLiteral("Passage")});
    TDialogs Dialogs(Case.Action);
    Next(*W);
    // 1 type + 2 groups + 6 waypoints + 1 route makes 10 questions.
    EXPECT_EQ(Dialogs.Duplicates, 10);  // the type, both groups, six waypoints, the route
    EXPECT_EQ(Dialogs.Last().toStdString(), Case.Told);
    EXPECT_EQ(W->result(), QDialog::Accepted);

    const QStringList After = DescribeWaypointData(
        *User, [&](const IWaypointItem* I) { return !Before.contains(GUIDToStr(I->GetGUID())); });
    // UseExisting and Overwrite both leave the home exactly as it was.
    QStringList Expected = Home;
    if (Case.Action == TDuplicateAction::AddNew) {
      Expected << HomeCopied;
    } else if (!Case.Action) {
      // A group's first answer adds the waypoints to the user's group.
      Expected = WithCopiesMerged(Home);
      for (const QString& Line : HomeCopiedIntoItsGroups)
        if (!Line.startsWith(QStringLiteral("group "))) Expected << Line;
    }
    Expected.sort();
    EXPECT_EQ(After.join('\n').toStdString(), Expected.join('\n').toStdString());
  }
}

// Text waypoints placed in one of the user's groups, the group's duplicate answered: a new group
// holds them alone; the other answers put them into the user's group (which, overwritten, holds
// them alone).
TEST_F(ImportWizard, TextWaypointsInAnExistingGroup) {
  // The answer given to the group's single duplicate question decides where the three text
  // waypoints go.
  struct TCase {
    const char* Name;
    std::optional<TDuplicateAction> Action;
    QStringList Groups;
  };
  const TCase Cases[] = {
      {"create a new group", TDuplicateAction::AddNew,
       {"group Solent': Fort', Harbour', Light'", "group Solent: Quay, Slip"}},
      {"add them to the existing group (the default)", std::nullopt,
       {"group Solent: Fort', Harbour', Light', Quay, Slip"}},
      {"use the existing group", TDuplicateAction::UseExisting, {"group Solent: Fort', Harbour', Light', Quay, Slip"}},
      {"overwrite the existing group", TDuplicateAction::Overwrite, {"group Solent: Fort', Harbour', Light'"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TearDown();
    SetUp();
    IWaypointDatabase* User = FEnv->UserDatabase;
    IKvError* E = nullptr;
    IWaypointGroup* Solent = User->AddGroup(E);
    SetWaypointItemName(Solent, QStringLiteral("Solent"), E);
    AddUserWaypoint("Quay", 50.8);
    AddUserWaypoint("Slip", 50.9);
    // Solent, Quay and Slip are the home's items; the three imported waypoints get a prime in the
    // output.
    std::set<QString> Before = {GUIDToStr(Solent->GetGUID())};
    for (int32_t I = 0; I < User->GetWaypointCount(); ++I) {
      Solent->AddWaypoint(User->GetWaypoint(I), E);
      Before.insert(GUIDToStr(User->GetWaypoint(I)->GetGUID()));
    }
    ASSERT_EQ(E, nullptr) << Why(E);

    auto W = Wizard();
    Open(*W, 4, In("points.txt"));
    Next(*W);
    ASSERT_EQ(W->Page(), 8);
    // Solent is the only group, so the combo box must show it as the existing group.
    W->FrameWaypoint()->RadioButtonGroupExisting()->click();
    ASSERT_EQ(W->FrameWaypoint()->ComboBoxWaypointGroups()->currentText(), "Solent");
    Next(*W);
    TDialogs Dialogs(Case.Action);
    Next(*W);
    // Only the group is asked about; the text waypoints' names do not clash with Quay or Slip.
    EXPECT_EQ(Dialogs.Duplicates, 1);
    EXPECT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
    QStringList Groups;
    for (const QString& Line : DescribeWaypointData(
             *User, [&](const IWaypointItem* I) { return !Before.contains(GUIDToStr(I->GetGUID())); }))
      if (Line.startsWith(QStringLiteral("group "))) Groups << Line;
    EXPECT_EQ(Groups.join('\n').toStdString(), Case.Groups.join('\n').toStdString());
    // 2 home waypoints + 3 imported make 5 for every answer; only group membership differs between
    // answers.
    EXPECT_EQ(User->GetWaypointCount(), 5);
  }
}

// The user's routes and waypoints in the user database's order: each with its points or position.
QStringList RoutesAndWaypoints(const IWaypointDatabase& D) {
  // Unsorted, in the database's own order, so comparisons also check that overwritten items keep
  // their places. Positions use seven decimals.
  QStringList Lines;
  for (int32_t I = 0; I < D.GetRouteCount(); ++I) {
    const IWaypointRoute* R = D.GetRoute(I);
    QString Line = QStringLiteral("route %1:").arg(GetWaypointItemName(R));
    for (int32_t K = 0; K < R->GetPointCount(); ++K)
      Line += QStringLiteral(" %1 %2").arg(R->GetPoint(K)->GetLatitude() / Deg, 0, 'f', 7).arg(R->GetPoint(K)->GetLongitude() / Deg, 0, 'f', 7);
    Lines << Line;
  }
  for (int32_t I = 0; I < D.GetWaypointCount(); ++I) {
    const IWaypoint* W = D.GetWaypoint(I);
    Lines << QStringLiteral("waypoint %1: %2 %3")
                 .arg(GetWaypointItemName(W))
                 .arg(W->GetLatitude() / Deg, 0, 'f', 7)
                 .arg(W->GetLongitude() / Deg, 0, 'f', 7);
  }
  return Lines;
}

// OpenStreetMap extracts (gpsbabel's): Munich, where one street is three routes of one name, and
// Hawaii's places, fourteen names of them twice. Each is imported into the home, then again with
// every question answered alike. Items of one name pair in their order: overwritten, each of the
// home's items takes its own from the file, so the home is as after the first import (a route
// is replaced in place under its GUID, also the one being followed); kept, nothing changes.
TEST_F(ImportWizard, OpenStreetMapRoutesAndPlacesOfOneNameImportedTwice) {
  // Questions counts those of the second import of both files together.
  struct TCase {
    const char* Name;
    TDuplicateAction Action;
    bool ForAll;
    int Questions;  // of the second import of each file
    const char* Munich;
    const char* Hawaii;
  };
  const TCase Cases[] = {
      {"overwrite for all", TDuplicateAction::Overwrite, true, 2 + 1,
       "Import completed.\r\n28 waypoint(s) imported.\r\n6 route(s) imported.",
       "Import completed.\r\n34 waypoint(s) imported."},
      {"overwrite one by one, the preselected row", TDuplicateAction::Overwrite, false, 28 + 6 + 34,
       "Import completed.\r\n28 waypoint(s) imported.\r\n6 route(s) imported.",
       "Import completed.\r\n34 waypoint(s) imported."},
      {"use the existing for all", TDuplicateAction::UseExisting, true, 2 + 1,
       "Import completed.\r\n34 item(s) skipped: already there under the same name.",
       "Import completed.\r\n34 item(s) skipped: already there under the same name."},
  };
  // OpenStreetMap extracts read through gpsbabel from the test data folder.
  const QString Munich = QStringLiteral(HARVEX_TEST_DATA "/gpx/osm-munich.gpx");
  const QString Hawaii = QStringLiteral(HARVEX_TEST_DATA "/gpx/osm-hawaii-places.gpx");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TearDown();
    SetUp();
    IWaypointDatabase* User = FEnv->UserDatabase;
    // Everything of the file, with the answers given; the message told.
    const auto Import = [&](const QString& File, TDialogs& Dialogs) {
      auto W = Wizard();
      Open(*W, 2, File);
      EXPECT_EQ(W->Page(), 0);
      TFrameDataSelect& Frame = *W->FrameDataSelect();
      Choose(*Frame.PickerWaypoints(), Items(*Frame.PickerWaypoints()->ListViewFiltered()));
      if (const QStringList Routes = Items(*Frame.PickerRoutes()->ListViewFiltered()); !Routes.isEmpty())
        Choose(*Frame.PickerRoutes(), Routes);
      Next(*W);
      EXPECT_EQ(W->result(), QDialog::Accepted);
      return Dialogs.Last();
    };
    {
      TDialogs Dialogs;
      EXPECT_EQ(Import(Munich, Dialogs).toStdString(),
                "Import completed.\r\n28 waypoint(s) imported.\r\n6 route(s) imported.");
      EXPECT_EQ(Import(Hawaii, Dialogs).toStdString(), "Import completed.\r\n34 waypoint(s) imported.");
      EXPECT_EQ(Dialogs.Duplicates, 0);
    }
    const QStringList Imported = RoutesAndWaypoints(*User);
    QStringList Streets;
    for (const QString& Line : Imported)
      if (Line.startsWith(QStringLiteral("route Arnulfstraße:"))) Streets << QString::number((Line.count(' ') - 1) / 2);
    ASSERT_EQ(Streets.join(',').toStdString(), "10,3,9");

    // The user follows the second street, from which a point was taken out since.
    IWaypointRoute* Followed = User->GetRoute(1);
    const TGUID FollowedGUID = Followed->GetGUID();
    IKvError* E = nullptr;
    // After this the route has two points; an overwrite must bring back the third, and keeping
    // must leave two.
    Followed->DeletePoint(2, E);
    // Reuses the planner's route for this stored route if there is one, so the boat follows the
    // stored route itself.
    INavRoute* Plan = FEnv->RoutePlannerManager->FindRoute(Followed);
    if (!Plan) Plan = FEnv->RoutePlannerManager->AddRoute(Followed, E);
    ASSERT_NE(Plan, nullptr) << Why(E);
    FEnv->Boat->StartRoute(Plan, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, E);
    ASSERT_EQ(FEnv->GetActiveRoute(), Plan) << Why(E);
    // The home after the user's edit: what keeping must leave unchanged.
    const QStringList Before = RoutesAndWaypoints(*User);

    TDialogs Dialogs(Case.Action, Case.ForAll);
    EXPECT_EQ(Import(Munich, Dialogs).toStdString(), Case.Munich);
    EXPECT_EQ(Import(Hawaii, Dialogs).toStdString(), Case.Hawaii);
    EXPECT_EQ(Dialogs.Duplicates, Case.Questions);
    if (!Case.ForAll) {
      // The three streets: the home's three listed, then the two left, then the last one beside it.
      QStringList Asked;
      for (const QString& Q : Dialogs.Questions)
        if (Q.contains(QStringLiteral("Arnulfstraße"))) Asked << Q.section(QStringLiteral(" | "), 0, 0);
      EXPECT_EQ(Asked.join('\n').toStdString(),
                "The user database already contains 3 routes with the same name.\n"
                "The user database already contains 2 routes with the same name.\n"
                "A route with the same name already exists in the user database.");
    }
    const QStringList After = RoutesAndWaypoints(*User);
    EXPECT_EQ(After.join('\n').toStdString(),
              (Case.Action == TDuplicateAction::Overwrite ? Imported : Before).join('\n').toStdString());
    // Overwritten or not, the followed route is the same object at the same index with the same
    // GUID, and it is still what the active plan refers to.
    EXPECT_EQ(User->GetRoute(1), Followed);
    EXPECT_EQ(Followed->GetGUID(), FollowedGUID);
    EXPECT_EQ(FEnv->GetActiveRoute(), Plan);
    EXPECT_EQ(Plan->GetStoredRoute(), Followed);
    EXPECT_EQ(Followed->GetPointCount(), Case.Action == TDuplicateAction::Overwrite ? 3 : 2);
    FEnv->Boat->StopRoute();
  }
}

// Hawaii's places (gpsbabel's OpenStreetMap extract), fourteen names of them twice, into a home
// holding one place of each name, every question answered alike. "Use the existing" asks about
// every place of the file and adds none: each goes to the home's place of its name. "Overwrite"
// takes each of the home's places for the first of its name; the second comes as new, unasked,
// and the message tells how many came so. Either way the home holds no name twice that the user
// chose to keep once.
TEST_F(ImportWizard, PlacesOfOneNameIntoAHomeOfOneEach) {
  // The first import brings all 34 places, then all but the first of each name are deleted,
  // leaving 20.
  struct TCase {
    const char* Name;
    TDuplicateAction Action;
    bool ForAll;
    int Questions;
    const char* Told;
  };
  const char* const Overwritten =
      "Import completed.\r\n34 waypoint(s) imported.\r\n14 item(s) added as new: each item of the same name in the "
      "user data already stands for another item of this import.";
  const char* const Kept = "Import completed.\r\n34 item(s) skipped: already there under the same name.";
  const TCase Cases[] = {
      {"use the existing one by one", TDuplicateAction::UseExisting, false, 34, Kept},
      {"use the existing for all", TDuplicateAction::UseExisting, true, 1, Kept},
      {"overwrite one by one", TDuplicateAction::Overwrite, false, 20, Overwritten},
      {"overwrite for all", TDuplicateAction::Overwrite, true, 1, Overwritten},
  };
  const QString Hawaii = QStringLiteral(HARVEX_TEST_DATA "/gpx/osm-hawaii-places.gpx");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TearDown();
    SetUp();
    IWaypointDatabase* User = FEnv->UserDatabase;
    const auto Import = [&](TDialogs& Dialogs) {
      auto W = Wizard();
      Open(*W, 2, Hawaii);
      EXPECT_EQ(W->Page(), 0);
      Choose(*W->FrameDataSelect()->PickerWaypoints(),
             Items(*W->FrameDataSelect()->PickerWaypoints()->ListViewFiltered()));
      Next(*W);
      EXPECT_EQ(W->result(), QDialog::Accepted);
      return Dialogs.Last();
    };
    {
      TDialogs Dialogs;
      EXPECT_EQ(Import(Dialogs).toStdString(), "Import completed.\r\n34 waypoint(s) imported.");
    }
    QStringList Whole = RoutesAndWaypoints(*User);
    Whole.sort();
    // The home keeps the first place of each name.
    std::set<QString> Seen;
    IKvError* E = nullptr;
    for (int32_t I = 0; I < User->GetWaypointCount();) {
      IWaypoint* W = User->GetWaypoint(I);
      if (Seen.insert(GetWaypointItemName(W)).second) {
        ++I;
        continue;
      }
      W->Delete(E);
      ASSERT_EQ(E, nullptr) << Why(E);
    }
    // 34 places minus the 14 second copies leave 20.
    ASSERT_EQ(User->GetWaypointCount(), 20);
    const QStringList Home = RoutesAndWaypoints(*User);

    TDialogs Dialogs(Case.Action, Case.ForAll);
    EXPECT_EQ(Import(Dialogs).toStdString(), Case.Told);
    EXPECT_EQ(Dialogs.Duplicates, Case.Questions);
    QStringList After = RoutesAndWaypoints(*User);
    // Keeping must leave the home unchanged.
    if (Case.Action == TDuplicateAction::UseExisting) {
      EXPECT_EQ(After.join('\n').toStdString(), Home.join('\n').toStdString());
    } else {
      // Overwriting keeps the 20 home places in their positions, with the 14 new ones after them;
      // sorted, the home equals the first import again.
      EXPECT_EQ(After.mid(0, 20).join('\n').toStdString(), Home.join('\n').toStdString());
      After.sort();
      EXPECT_EQ(After.join('\n').toStdString(), Whole.join('\n').toStdString());
    }
  }
}

// The track folder as "file: name points", by file name.
QStringList TrackFolder(const QString& Folder) {
  // Sorted by file name. A file that cannot be read is listed as unreadable instead of failing the
  // test.
  QStringList Lines;
  for (const QFileInfo& F : QDir(Folder).entryInfoList({QStringLiteral("*.trk")}, QDir::Files, QDir::Name)) {
    IKvError* E = nullptr;
    TKvPtr<INavTrack> T = CreateNavTrackFromFile(F.filePath(), E);
    Lines << (T ? QStringLiteral("%1: %2 %3").arg(F.fileName(), GetNavTrackName(T.get())).arg(T->GetPointCount())
                : F.fileName() + QStringLiteral(": unreadable"));
  }
  return Lines;
}

// gpsbabel's tracks of one name: a Lowrance unit's two "Trail 1", a cycling log's two "Morning
// workout", seventeen "20020525" (eight of them of two points or more). Each file is imported
// into the home, then again with the question answered alike, whatever the answer: a track equal
// to one of the user's is that track, whatever number the folder gave it, so nothing is asked or
// written, and nothing is lost. Then again after the user deleted the numbered one: the track equal
// to "Trail 1" is that one, and the other comes back as new under the number free, unasked and
// told.
TEST_F(ImportWizard, GPXTracksOfOneNameImportedAgain) {
  struct TCase {
    const char* File;
    const char* Folder;  // after the first import
    int Tracks;
    const char* Deleted;  // then deleted from the folder
  };
  // Folder lists the track folder after the first import; second copies of a name get " (2)", "
  // (3)" and so on. Tracks is the number of track files written. Deleted is removed before the
  // third import.
  const TCase Cases[] = {
      {"lowrance-v2.gpx", "Trail 1 (2).trk: Trail 1 (2) 2000 | Trail 1.trk: Trail 1 1258", 2, "Trail 1 (2).trk"},
      {"kalman_seen_track.gpx",
       "Morning workout (2).trk: Morning workout (2) 11 | Morning workout.trk: Morning workout 39", 2,
       "Morning workout (2).trk"},
      {"trackfilter-sdistance.gpx",
       "20020525 (2).trk: 20020525 (2) 6 | 20020525 (3).trk: 20020525 (3) 6 | 20020525 (4).trk: 20020525 (4) 5 | "
       "20020525 (5).trk: 20020525 (5) 3 | 20020525 (6).trk: 20020525 (6) 4 | 20020525 (7).trk: 20020525 (7) 2 | "
       "20020525 (8).trk: 20020525 (8) 2 | 20020525.trk: 20020525 14 | 20020526.trk: 20020526 6 | "
       "20020527.trk: 20020527 5 | LOG-20020525-20020525.trk: LOG-20020525-20020525 2",
       11, "20020525 (4).trk"},
  };
  const struct {
    const char* Name;
    TDuplicateAction Action;
    bool ForAll;
  } Answers[] = {{"overwrite for all", TDuplicateAction::Overwrite, true},
                 {"use the existing", TDuplicateAction::UseExisting, false}};
  for (const TCase& Case : Cases)
    for (const auto& Answer : Answers) {
      SCOPED_TRACE(std::string(Case.File) + ", " + Answer.Name);
      TearDown();
      SetUp();
      const auto Import = [&](TDialogs& Dialogs) {
        auto W = Wizard();
        Open(*W, 2, QStringLiteral(HARVEX_TEST_DATA "/gpx/") + QString::fromUtf8(Case.File));
        // Files with waypoints open on the waypoint page (0) first; tracks are always on page 1.
        if (W->Page() == 0) Next(*W);
        EXPECT_EQ(W->Page(), 1);
        TFrameDataSelectItems& Picker = *W->FrameDataSelectOther()->Picker(0);
        Choose(Picker, Items(*Picker.ListViewFiltered()));
        Next(*W);
        EXPECT_EQ(W->result(), QDialog::Accepted);
        return Dialogs.Last();
      };
      {
        TDialogs Dialogs;
        EXPECT_EQ(Import(Dialogs).toStdString(),
                  QStringLiteral("Import completed.\r\n%1 track files imported.").arg(Case.Tracks).toStdString());
        EXPECT_EQ(Dialogs.Duplicates, 0);
      }
      const QString Folder = FEnv->TracksFolder;
      ASSERT_EQ(TrackFolder(Folder).join(" | ").toStdString(), Case.Folder);

      {
        // Equal tracks are found already present, so no question is asked and the folder stays as
        // it was, whatever the answer.
        TDialogs Again(Answer.Action, Answer.ForAll);
        EXPECT_EQ(Import(Again).toStdString(),
                  QStringLiteral("Import completed.\r\n%1 track(s) already in the track folder.")
                      .arg(Case.Tracks)
                      .toStdString());
        EXPECT_EQ(Again.Duplicates, 0);
        EXPECT_EQ(TrackFolder(Folder).join(" | ").toStdString(), Case.Folder);
      }

      // Removing a numbered file makes that track new again on the next import.
      ASSERT_TRUE(QFile::remove(QDir(Folder).filePath(QString::fromUtf8(Case.Deleted))));
      TDialogs Third(Answer.Action, Answer.ForAll);
      EXPECT_EQ(Import(Third).toStdString(),
                QStringLiteral("Import completed.\r\n1 track files imported.\r\n%1 track(s) already in the track "
                               "folder.\r\n1 item(s) added as new: each item of the same name in the user data "
                               "already stands for another item of this import.")
                    .arg(Case.Tracks - 1)
                    .toStdString());
      EXPECT_EQ(Third.Duplicates, 0);
      // The track comes back under the deleted file's name, so the folder again matches the first
      // import.
      EXPECT_EQ(TrackFolder(Folder).join(" | ").toStdString(), Case.Folder);
    }
}

// The home's own data file, its group "Harbours" chosen with none, some or all of its five
// waypoints, the group overwritten (since the export, one waypoint was taken out of it). The group
// ends as its question showed the new one: all five, those it held in their places, whether or not
// they were chosen; the other group and the waypoints are as they were.
TEST_F(ImportWizard, AnOverwrittenGroupEndsAsItsQuestionShowedIt) {
  // Each case picks the group with a different set of its waypoints; every case overwrites.
  struct TCase {
    const char* Name;
    QStringList Chosen;
    const char* Told;
  };
  const TCase Cases[] = {
      {"none of its waypoints", {}, "Import completed.\r\n1 waypointgroup(s) imported."},
      {"two of its waypoints", {"Harbours 1", "Harbours 2"},
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n2 waypoint(s) imported."},
      {"all of its waypoints", {"Harbours 1", "Harbours 2", "Harbours 3", "Harbours 4", "Harbours 5"},
       "Import completed.\r\n1 waypointgroup(s) imported.\r\n5 waypoint(s) imported."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TearDown();
    SetUp();
    IWaypointDatabase* User = FEnv->UserDatabase;
    IKvError* E = nullptr;
    double Lat = 50;
    TKvPtr<IWaypointGroupList> Groups(WaypointGroupListCreate(0));
    TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
    std::map<QString, IWaypoint*> Named;
    // Harbours (5 members) is created first, so it is group 0; Anchorages has 2; 7 waypoints in
    // all.
    for (const auto& [GroupName, Count] : {std::pair{"Harbours", 5}, std::pair{"Anchorages", 2}}) {
      IWaypointGroup* G = User->AddGroup(E);
      SetWaypointItemName(G, QString::fromUtf8(GroupName), E);
      Groups->Add(G);
      for (int I = 1; I <= Count; ++I) {
        const QString Name = QStringLiteral("%1 %2").arg(QString::fromUtf8(GroupName)).arg(I);
        IWaypoint* W = Named[Name] = User->AddWaypoint({(Lat += 0.01) * Deg, -1.5 * Deg, 0}, nullptr, E);
        SetWaypointItemName(W, Name, E);
        G->AddWaypoint(W, E);
        Waypoints->Add(W);
      }
    }
    ASSERT_EQ(E, nullptr) << Why(E);
    const QString File = In("home.hvdb");
    ASSERT_TRUE(NavBackupWrite(File.toStdString(), NavBackupDatabase, 0, "", Groups.get(), nullptr, nullptr,
                               Waypoints.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, E))
        << Why(E);
    IWaypointGroup* Harbours = User->GetGroup(0);
    // Taken out after the export, so the home group holds 4 while the file's holds 5, as the
    // question shows.
    Harbours->RemoveWaypoint(Named["Harbours 2"], E);
    ASSERT_EQ(E, nullptr) << Why(E);
    const QStringList Home = DescribeWaypointData(*User, [](const IWaypointItem*) { return false; });

    auto W = Wizard();
    Open(*W, 1, File);
    ASSERT_EQ(W->Page(), 2);
    TFrameDataSelect& Frame = *W->FrameDataSelect();
    Choose(*Frame.PickerGroups(), {QStringLiteral("Harbours")});
    if (!Case.Chosen.isEmpty()) Choose(*Frame.PickerWaypoints(), Case.Chosen);
    TDialogs Dialogs(TDuplicateAction::Overwrite);
    Next(*W);
    EXPECT_EQ(W->result(), QDialog::Accepted);
    EXPECT_EQ(Dialogs.Last().toStdString(), Case.Told);
    // One question for the group plus one for each chosen waypoint.
    ASSERT_EQ(Dialogs.Duplicates, 1 + Case.Chosen.size());
    EXPECT_EQ(Dialogs.Questions[0].toStdString(),
              "A waypoint group with the same name already exists in the user database. | Harbours | "
              "Waypoints: 4 | Harbours | Waypoints: 5 | What would you like to do about this");

    ASSERT_EQ(User->GetGroupCount(), 2);
    ASSERT_EQ(User->GetGroup(0), Harbours);
    QStringList Members;
    for (int32_t I = 0; I < Harbours->GetWaypointCount(); ++I) {
      const IWaypoint* Member = Harbours->GetWaypoint(I);
      Members << GetWaypointItemName(Member);
      EXPECT_EQ(Member, Named[GetWaypointItemName(Member)]);
    }
    // The four members it kept stay in their places, and Harbours 2, taken back from the file, is
    // appended after them.
    EXPECT_EQ(Members.join(", ").toStdString(), "Harbours 1, Harbours 3, Harbours 4, Harbours 5, Harbours 2");
    QStringList Expected = Home, After = DescribeWaypointData(*User, [](const IWaypointItem*) { return false; });
    // Drops the only lines the overwrite changes: the Harbours group and Harbours 2, whose group
    // list changed. Everything else must match the home as it was.
    const auto NotOfHarbours = [](QStringList Lines) {
      Lines.removeIf([](const QString& L) {
        return L.startsWith(QStringLiteral("group Harbours")) || L.startsWith(QStringLiteral("waypoint Harbours 2 "));
      });
      return Lines;
    };
    EXPECT_EQ(NotOfHarbours(After).join('\n').toStdString(), NotOfHarbours(Expected).join('\n').toStdString());
    // No waypoint was added: chosen waypoints replaced their namesakes, and the group took the
    // home's Harbours 2.
    EXPECT_EQ(User->GetWaypointCount(), 7);
  }
}

// A data file of chart collections only: offered on the page of other items (Previous leads back to
// the file), nothing stored before Finish, then copied with the duplicate asked about.
TEST_F(ImportWizard, DataFileChartCollectionsAreOfferedAndImported) {
  IZRC2ChartCollectionManager* Store = FEnv->InstalledCharts->CollectionManager();
  ASSERT_NE(Store, nullptr);
  const TGUID Chart = KvCreateGUID();
  // The home already holds Coast with one chart, so the file's Coast is a duplicate.
  AddChartCollection(Store, QStringLiteral("Coast"))->AddChart(&Chart);
  const QString File = CollectionsFile("charts.hvdb", {{"Coast", 2}, {"Harbours", 1}});
  auto W = Wizard();
  Open(*W, 1, File);
  // The file holds only collections, so the wizard goes straight to the other-items page (3).
  ASSERT_EQ(W->Page(), 3);
  EXPECT_EQ(W->ButtonNext()->text(), "Finish");
  Prev(*W);
  EXPECT_EQ(W->Page(), 4);
  Next(*W);
  ASSERT_EQ(W->Page(), 3);
  // Only one page of other items is offered, the one for collections.
  EXPECT_EQ(W->FrameDataSelectOther()->Pages(), 1u);
  Choose(*W->FrameDataSelectOther()->Picker(2), {QStringLiteral("Coast"), QStringLiteral("Harbours")});
  // Nothing is written before Finish: the home still holds only its own Coast.
  EXPECT_EQ(Describe(Store), QStringList({QStringLiteral("Coast 1")}));
  TDialogs Dialogs(TDuplicateAction::Overwrite);
  Next(*W);
  EXPECT_EQ(Dialogs.Duplicates, 1);
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(Dialogs.Last().toStdString(), "Import completed.\r\n2 chart collection(s) imported.");
  const QStringList Expected = {QStringLiteral("Coast 2"), QStringLiteral("Harbours 1")};
  EXPECT_EQ(Describe(Store), Expected);
  IKvError* E = nullptr;
  // Reloaded from the collection file, to show the result was saved and not only held in memory.
  TKvPtr<IZRC2ChartCollectionManager> Saved(CreateChartCollectionManager(GetChartCollectionFileName(Store), E));
  ASSERT_NE(Saved, nullptr) << Why(E);
  EXPECT_EQ(Describe(Saved.get()), Expected);
}

// A data file comes from anywhere: its track names never choose where a file goes.
TEST_F(ImportWizard, DataFileTrackNamesStayInTheTracksFolder) {
  // Track names shaped like relative paths, to show a name never decides where the file is
  // written.
  const QString File = DataFile("evil.hvdb", false, {QStringLiteral("../../outside"), QStringLiteral("..")});
  auto W = Wizard();
  Open(*W, 1, File);
  ASSERT_EQ(W->Page(), 3);
  Choose(*W->FrameDataSelectOther()->Picker(0), {QStringLiteral("../../outside"), QStringLiteral("..")});
  TDialogs Dialogs;
  Next(*W);
  EXPECT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
  // Hidden files are listed too, so a name starting with a dot would show up here.
  QStringList Tracks = QDir(FEnv->TracksFolder).entryList(QDir::Files | QDir::Hidden);
  Tracks.sort();
  EXPECT_EQ(Tracks, QStringList({QStringLiteral("Track.trk"), QStringLiteral("_.._outside.trk")}));
  // Below the home folder only the inputs, the tracks and the user's own files were written.
  QDirIterator It(FHome, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  // Any file whose path contains "outside" must lie inside the tracks folder.
  while (It.hasNext()) {
    const QString F = It.next();
    EXPECT_FALSE(F.contains(QStringLiteral("outside")) && !F.startsWith(FEnv->TracksFolder)) << F.toStdString();
  }
  // The path the first name would reach if it were used as given.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(FEnv->TracksFolder + QStringLiteral("../../outside.trk")).absoluteFilePath()));
}

TEST_F(ImportWizard, TextWaypointsAreImportedOnFinish) {
  auto W = Wizard();
  // Open stops on the format page (6); the two Next clicks pass the waypoint settings page (8) to
  // the selection page (9).
  Open(*W, 4, In("points.txt"));
  Next(*W);
  Next(*W);
  ASSERT_EQ(W->Page(), 9);
  TDialogs Dialogs;
  Next(*W);
  EXPECT_EQ(Dialogs.Last().toStdString(), "Import completed.\r\n3 waypoint(s) imported.");
  EXPECT_EQ(W->result(), QDialog::Accepted);
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 3);
}

TEST_F(ImportWizard, TextRouteIsImportedWithItsPoints) {
  auto W = Wizard();
  // Like the text waypoints, but through the route settings page (7) to route selection (10).
  Open(*W, 5, In("route.txt"));
  Next(*W);
  Next(*W);
  ASSERT_EQ(W->Page(), 10);
  TDialogs Dialogs;
  Next(*W);
  EXPECT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
  ASSERT_EQ(FEnv->UserDatabase->GetRouteCount(), 1);
  EXPECT_EQ(FEnv->UserDatabase->GetRoute(0)->GetPointCount(), 3);
  EXPECT_EQ(GetWaypointItemName(FEnv->UserDatabase->GetRoute(0)), "route");
}

// A Finish that did not complete (here the duplicate question cancelled) leaves the wizard on its
// page; Finish again builds the import database anew through its manager and imports once.
TEST_F(ImportWizard, FinishAgainAfterAnAbortedFinish) {
  // Harbour in the home makes the text import ask a duplicate question, which the first Finish
  // cancels.
  AddUserWaypoint("Harbour", 50.75);
  auto W = Wizard();
  Open(*W, 4, In("points.txt"));
  Next(*W);
  Next(*W);
  ASSERT_EQ(W->Page(), 9);
  {
    TDialogs Dialogs(TDuplicateAction::Cancel);
    Next(*W);
    EXPECT_TRUE(Dialogs.Last().startsWith("Import aborted.")) << Dialogs.Last().toStdString();
  }
  EXPECT_EQ(W->Page(), 9);
  EXPECT_NE(W->result(), QDialog::Accepted);
  // The cancelled Finish imported nothing; the home still holds only its own Harbour.
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 1);
  // Back to the file list and forward again: everything is read anew.
  Prev(*W);
  Prev(*W);
  Prev(*W);
  ASSERT_EQ(W->Page(), 5);
  Next(*W);
  Next(*W);
  Next(*W);
  ASSERT_EQ(W->Page(), 9);
  TDialogs Dialogs(TDuplicateAction::UseExisting);
  Next(*W);
  EXPECT_EQ(W->result(), QDialog::Accepted);
  // Reading again replaced the import database, and it again holds the file's three waypoints.
  EXPECT_EQ(ImportDatabases(*W), 1);
  EXPECT_EQ(W->ImportDatabase()->GetWaypointCount(), 3);
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), 3);
  // UseExisting skips Harbour and adds Fort and Light: 3 waypoints, one Harbour.
  EXPECT_EQ(UserWaypointsNamed("Harbour"), 1);
}

TEST_F(ImportWizard, TrackFilesAreImportedFromTheFileList) {
  auto W = Wizard();
  // Created before Open, because for track files Open's last Next is Finish and shows the closing
  // message.
  TDialogs Dialogs;
  Open(*W, 6, In("passage.trk"));
  EXPECT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
  EXPECT_EQ(QDir(FEnv->TracksFolder).entryList(QDir::Files), QStringList({QStringLiteral("Passage.trk")}));
}

// The profile manager opens over the running wizard; the wizard must still be there afterwards.
TEST_F(ImportWizard, ManagingProfilesKeepsTheRunningWizardOpen) {
  auto W = Wizard();
  int Managed = 0;
  bool OpenAfter = false;
  // exec runs the wizard's modal loop. The zero-delay timer runs the steps inside that loop, the
  // way a user would act on a shown wizard.
  QTimer::singleShot(0, W.get(), [&] {
    Open(*W, 4, In("points.txt"));
    ASSERT_EQ(W->Page(), 6);
    // Replaces the profile manager's action, so no real dialog opens and the call is only counted.
    W->FrameFormat()->OnManageProfiles = [&](ITxtFormatProfileManager*, int) { ++Managed; };
    QTest::mouseClick(W->FrameFormat()->ButtonProfileManager(), Qt::LeftButton);
    // Checked a moment later, once the click's handling is over; reject ends exec so the test can
    // finish.
    QTimer::singleShot(20, W.get(), [&] {
      OpenAfter = W->isVisible() && W->Page() == 6;
      W->reject();
    });
  });
  W->exec();
  EXPECT_EQ(Managed, 1);
  EXPECT_TRUE(OpenAfter);
}

// Waypoints imported into a new group are on the chart: the group is among the visible ones.
TEST_F(ImportWizard, GroupsMadeByTheImportAreVisible) {
  auto W = Wizard();
  Open(*W, 4, In("points.txt"));
  Next(*W);
  ASSERT_EQ(W->Page(), 8);
  W->FrameWaypoint()->RadioButtonGroupNew()->click();
  W->FrameWaypoint()->EditWaypointGroup()->setText(QStringLiteral("Solent"));
  Next(*W);
  TDialogs Dialogs;
  Next(*W);
  ASSERT_EQ(W->result(), QDialog::Accepted) << Dialogs.Last().toStdString();
  ASSERT_EQ(FEnv->UserDatabase->GetGroupCount(), 1);
  IWaypointGroup* Group = FEnv->UserDatabase->GetGroup(0);
  EXPECT_EQ(GetWaypointItemName(Group), "Solent");
  EXPECT_TRUE(FEnv->VisibleGroups->Find(Group));
  FEnv->UpdateVisibleWaypoints();
  // The three text waypoints count as visible once the visible set is recomputed.
  EXPECT_EQ(FEnv->VisibleWaypoints->GetCount(), 3);
}

// Every page, as the user sees it.
TEST_F(ImportWizard, Pictures) {
  const QString Data = DataFile("data.hvdb", true, {QStringLiteral("Morning")});
  const QString Charts = CollectionsFile("charts.hvdb", {{"Coast", 2}, {"Harbours and approaches", 1}});
  struct TPage {
    const char* Name;
    int Kind;
    QString File;
    int Page;
  };
  // Kind 0 leaves the wizard on the type page; the other pages are reached by the given kind and
  // file.
  const TPage Pages[] = {{"Type", 0, {}, 11},           {"File", 2, In("both.gpx"), 4},
                         {"GPXData", 2, In("both.gpx"), 0}, {"GPXTracks", 2, In("both.gpx"), 1},
                         {"DataFileData", 1, Data, 2},  {"DataFileOther", 1, Data, 3},
                         {"DataFileCollections", 1, Charts, 3},
                         {"Files", 4, In("points.txt"), 5}, {"Format", 4, In("points.txt"), 6},
                         {"Waypoint", 4, In("points.txt"), 8}, {"SelectWaypoints", 4, In("points.txt"), 9},
                         {"Route", 5, In("route.txt"), 7},  {"SelectRoutes", 5, In("route.txt"), 10}};
  for (const TPage& P : Pages) {
    SaveWindowPictures(QStringLiteral("Import-%1").arg(QString::fromUtf8(P.Name)), 3, [&] {
      auto W = Wizard();
      W->resize(684, 464);
      if (P.Kind > 0) {
        StartKind(*W, P.Kind);
        if (P.Kind <= 2) W->FrameFile()->SetFileName(P.File);
        else W->FrameFiles()->AddFiles({P.File});
        // At most six Next clicks, so a page that is never reached cannot loop forever; the EXPECT
        // below reports the mismatch.
        for (int Guard = 0; W->Page() != P.Page && Guard < 6; ++Guard) Next(*W);
      }
      EXPECT_EQ(W->Page(), P.Page) << P.Name;
      // Ownership passes to the picture helper, which keeps the wizard alive while its pictures
      // are taken.
      return std::unique_ptr<QWidget>(W.release());
    });
  }
}

}  // namespace
