/*
 * Tests the backup container end to end. MakeUserData builds one item of each kind, and Write
 * passes them to NavBackupWrite with a contents mask. Open reads the container back in import
 * mode, with TestThumbnail as the picture routine. The tests then check the listed items, extract
 * them and reload each one in its own engine. Hand-made zips from WriteZip probe damaged, foreign,
 * escaping and oversized containers. The last tests cover NavBackupSnapshotDatabase on live SQLite
 * files, and NavBackupWriteFiles with its route plan file.
 */
#include <kvlib/backup/KvNavBackup.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/profiles/KvTxtFormatProfileList.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Multiplier from degrees to radians. Every position below is written as degrees times Deg,
// because the waypoint and track calls take radians.
constexpr double Deg = std::numbers::pi / 180;

// Gives "<null>" for a null string, so a missing name shows up as an unequal value in the test
// output rather than a null dereference.
std::string Text(const KvString* S) { return S ? std::string(S->View()) : std::string("<null>"); }

// A zip archive of our own making, for containers the writer would never produce.
void WriteZip(const QString& File, const std::vector<std::pair<std::string, QByteArray>>& Entries) {
  // zip_open stores its failure code in Code. The code is never read; only the null handle fails
  // the test.
  int Code = 0;
  zip_t* Zip = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Code);
  // ASSERT_* in a void helper only returns from the helper, so the calling test goes on after a
  // failure here.
  ASSERT_NE(Zip, nullptr);
  for (const auto& [Name, Bytes] : Entries) {
    // freep is 0, so libzip does not own the bytes. It reads them when zip_close runs, which
    // happens while Entries is still alive.
    zip_source_t* S = zip_source_buffer(Zip, Bytes.constData(), zip_uint64_t(Bytes.size()), 0);
    ASSERT_GE(zip_file_add(Zip, Name.c_str(), S, ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive reaches the disk only at zip_close, so a failure to write it shows up here.
  ASSERT_EQ(zip_close(Zip), 0);
}

// Builds a manifest of the shape the reader expects, with the version and item list set by the
// test. Tests pass 1 for an accepted manifest and 2 for one the reader must call newer.
QByteArray Manifest(int Version, const QByteArray& Items = "[]") {
  return "{\"format\": \"Harvex backup\", \"version\": " + QByteArray::number(Version) +
         ", \"contents\": 32, \"items\": " + Items + "}";
}

// Counts calls to TestThumbnail. SetUp sets it back to 0 so each test counts only its own
// extractions.
int GThumbCalls = 0;

// Stands in for the program's picture routine: notes the call and writes a marker.
void TestThumbnail(const char* Source, const char* Target, int32_t MaxWidth, int32_t MaxHeight) {
  // The marker text is "thumb of <source file name> <width>x<height>". A test compares it byte for
  // byte, so changing this format breaks that check.
  ++GThumbCalls;
  QFile F(QFile::decodeName(Target));
  if (F.open(QIODevice::WriteOnly))
    F.write(QByteArray("thumb of ") + QFileInfo(QFile::decodeName(Source)).fileName().toUtf8() + " " +
            QByteArray::number(MaxWidth) + "x" + QByteArray::number(MaxHeight));
}

// Sorts the names so that comparisons do not depend on the order the database keeps its waypoints
// in.
std::vector<std::string> WaypointNames(const IWaypointDatabase* D) {
  std::vector<std::string> Names;
  for (int32_t I = 0; I < D->GetWaypointCount(); ++I) Names.push_back(Text(D->GetWaypoint(I)->GetName()));
  std::sort(Names.begin(), Names.end());
  return Names;
}

class TNavBackupTest : public TKvLibTest {
protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // Every file the tests make lives under FWork, inside the per-test home that TKvLibTest sets
    // up.
    FWork = FHome + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(FWork));
    GThumbCalls = 0;
  }

  // Creates the folder, with any parents, under FWork and returns its path. The result of mkpath
  // is not checked.
  QString NewFolder(const QString& Name) {
    const QString F = FWork + QLatin1Char('/') + Name;
    QDir().mkpath(F);
    return F;
  }

  // The user's data of every kind, written as files where the program keeps files.
  void MakeUserData() {
    // Four waypoints are made, but only three are reachable from the lists passed to the writer.
    // Harbour and Light are reached through group Coast and route Out, and Anchorage through
    // FWaypoints. "Not taken" is in none of them, and the embedded-database test expects it to be
    // missing.
    FManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    IWaypointDatabase* D = FManager->CreateDatabase("Source", 0, KvCreateGUID());
    IWaypointType* Buoy = D->AddType(nullptr, nullptr, false, 0, 0, {}, {}, {}, FError);
    Buoy->SetName("Buoy", FError);
    IWaypoint* Harbour = D->AddWaypoint({52 * Deg, 4 * Deg, 0}, Buoy, FError);
    Harbour->SetName("Harbour", FError);
    IWaypoint* Light = D->AddWaypoint({52.1 * Deg, 4.1 * Deg, 0}, Buoy, FError);
    Light->SetName("Light", FError);
    IWaypoint* Anchorage = D->AddWaypoint({52.2 * Deg, 4.2 * Deg, 0}, nullptr, FError);
    Anchorage->SetName("Anchorage", FError);
    D->AddWaypoint({53 * Deg, 5 * Deg, 0}, nullptr, FError)->SetName("Not taken", FError);
    IWaypointGroup* Coast = D->AddGroup(FError);
    Coast->SetName("Coast", FError);
    Coast->AddWaypoint(Harbour, FError);
    Coast->AddWaypoint(Light, FError);
    IWaypointRoute* Out = D->AddRoute(FError);
    Out->SetName("Out", FError);
    Out->InsertPoint(0, {}, 50, Harbour, FError);
    Out->InsertPoint(1, {}, 50, Light, FError);
    // FError stays null until a call fails, so this one check covers all the database calls above.
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // These four lists are what NavBackupWrite receives as the waypoint selection.
    FGroups.reset(WaypointGroupListCreate(0));
    FGroups->Add(Coast);
    FRoutes.reset(WaypointRouteListCreate(0));
    FRoutes->Add(Out);
    FTypes.reset(WaypointTypeListCreate(0));
    FTypes->Add(Buoy);
    FWaypoints.reset(WaypointListCreate(0));
    FWaypoints->Add(Anchorage);

    TKvPtr<INavTrack> Track(NavTrackCreate1(NavTrackKindPlain));
    Track->SetName("Morning");
    // Three points, each 1/1440 after the one before and 1e-4 radian further in latitude.
    for (int I = 0; I < 3; ++I) Track->AddPoint(46000 + I / 1440.0, {52 * Deg + I * 1e-4, 4 * Deg}, FError);
    // The space in the file name is kept, and extraction must give back the same name.
    FTrackFile = NewFolder("Tracks") + QStringLiteral("/Morning run.trk");
    Track->SaveToFile(FTrackFile.toStdString(), FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);

    const QString Picture = FWork + QStringLiteral("/View.png");
    QImage Image(40, 30, QImage::Format_ARGB32);
    Image.fill(0xFF3366CC);
    ASSERT_TRUE(Image.save(Picture));
    // The picture attached to the logbook entry is copied into the logbook's folder. Extraction
    // must restore it and also have a thumbnail made for it.
    TKvPtr<INavLogbook> Book(NavLogbookCreate(NewFolder("Logbooks").toStdString(), 46000, 60, nullptr, FError));
    ASSERT_NE(Book, nullptr) << Why(FError);
    Book->SetName("Summer 2026");
    INavLogbookEntry* Entry = Book->AddEntry("Departure", "Left at dawn", NavLogbookKindManual, nullptr, false, false);
    Entry->AddFile(Picture.toStdString(), "Harbour view", FError);
    Book->Save(FError);
    ASSERT_EQ(FError, nullptr) << Why(FError);
    // Both values are read after Save, because that is when the logbook's file and folder exist.
    FLogbookFile = Text(Book->GetFileName()).c_str();
    FLogbookFolder = Text(Book->GetFolder()).c_str();

    FCollectionManager.reset(ZRC2ChartCollectionManagerCreateEmpty());
    IZRC2ChartCollection* Baltic = FCollectionManager->CreateCollection("Baltic");
    // The chart GUID is kept so that the restored collection can be searched for it.
    FChart = KvCreateGUID();
    Baltic->AddChart(&FChart);
    FCollections.reset(ZRC2ChartCollectionListCreate());
    FCollections->Add(Baltic);

    FProfileManager.reset(TxtFormatProfileManagerCreateEmpty());
    ITxtFormatProfile* Rte = FProfileManager->AddProfile("My route");
    Rte->SetKind(TxtProfileKindRoute);
    Rte->AddColumn("KIND_NAME", TxtValueClassText);
    // The ';' separator is checked after the route profile is extracted and reloaded.
    Rte->SetFieldSeparator(U';');
    // The '/' in the name is deliberate. Extraction must still write a single file directly in the
    // target folder.
    ITxtFormatProfile* Wpt = FProfileManager->AddProfile("My/waypoints");
    Wpt->SetKind(TxtProfileKindWaypoint);
    FRouteProfiles.reset(TxtFormatProfileListCreate());
    FRouteProfiles->Add(Rte);
    FRouteProfiles->Add(FProfileManager->GetDefaultProfile());  // built in: never stored
    FWaypointProfiles.reset(TxtFormatProfileListCreate());
    FWaypointProfiles->Add(Wpt);

    FPolarFile = FWork + QStringLiteral("/Cruiser.pol");
    // The polar item takes its name from the file's base name, "Cruiser".
    ASSERT_TRUE(WriteFileBytes(FPolarFile, "TWA\\TWS;6;10\n52;5.1;6.3\n"));
  }

  // Writes a container holding one track, one polar, one logbook and one route plan name, plus the
  // fixture's lists. Contents decides which kinds the writer actually stores. The flag 3 and the
  // text are stored as given, and ContainerListsWhatWasWritten reads them back.
  bool Write(const QString& File, int32_t Contents) {
    TKvPtr<IKvStrList> Tracks(StrListCreate()), Polars(StrListCreate()), Logbooks(StrListCreate()),
        Plans(StrListCreate());
    Tracks->Add(FTrackFile.toStdString());
    Polars->Add(FPolarFile.toStdString());
    Logbooks->Add(FLogbookFile.toStdString());
    Plans->Add("Out");
    return NavBackupWrite(File.toStdString(), Contents, 3, "made by a test", FGroups.get(), FRoutes.get(),
                          FTypes.get(), FWaypoints.get(), Tracks.get(), Polars.get(), Logbooks.get(), Plans.get(),
                          FCollections.get(), FRouteProfiles.get(), FWaypointProfiles.get(), FError);
  }

  // Returns null when the container cannot be read, with FError set.
  TKvPtr<INavBackup> Open(const QString& File) {
    return TKvPtr<INavBackup>(NavBackupCreate(File.toStdString(), NavBackupModeImport, TestThumbnail, FError));
  }

  QString FWork;
  // Error output of the calls under test. Tests that call several of them in a row set it back to
  // null first.
  IKvError* FError = nullptr;
  TKvPtr<IWaypointManager> FManager;
  TKvPtr<IWaypointGroupList> FGroups;
  TKvPtr<IWaypointRouteList> FRoutes;
  TKvPtr<IWaypointTypeList> FTypes;
  TKvPtr<IWaypointList> FWaypoints;
  TKvPtr<IZRC2ChartCollectionManager> FCollectionManager;
  TKvPtr<IZRC2ChartCollectionList> FCollections;
  TKvPtr<ITxtFormatProfileManager> FProfileManager;
  TKvPtr<ITxtFormatProfileList> FRouteProfiles, FWaypointProfiles;
  TGUID FChart{};
  QString FTrackFile, FLogbookFile, FLogbookFolder, FPolarFile;
};

TEST_F(TNavBackupTest, ContainerListsWhatWasWritten) {
  MakeUserData();
  const QString File = FWork + QStringLiteral("/Backup.hvbu");
  // The container is written under the fixture's user data before it is opened.
  ASSERT_TRUE(Write(File, NavBackupAll)) << Why(FError);
  // The hidden-file pattern also matches a leftover temporary file beside the container, so a
  // count of 1 means only the container remains.
  EXPECT_EQ(QDir(FWork).entryList({QStringLiteral("Backup.hvbu*")}, QDir::Files | QDir::Hidden).size(), 1);

  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  // The mask read back must equal the one written.
  EXPECT_EQ(B->GetContents(), NavBackupAll);
  EXPECT_EQ(B->GetFlag(), 3);
  EXPECT_EQ(Text(B->GetText()), "made by a test");
  ASSERT_EQ(B->GetRoutePlanCount(), 1);
  EXPECT_EQ(Text(B->GetRoutePlanName(0)), "Out");

  struct Case {
    const char* Kind;
    int32_t Count;
    INavBackupItem* First;
    const char* Name;
  };
  // Each row is filled by calling B's getters once. The loop then applies the same checks to every
  // kind.
  const Case Cases[] = {
      {"collection", B->GetCollectionCount(), B->GetCollection(0), "Baltic"},
      {"logbook", B->GetLogbookCount(), B->GetLogbook(0), "Summer 2026"},
      {"route profile", B->GetRouteProfileCount(), B->GetRouteProfile(0), "My route"},
      {"waypoint profile", B->GetWaypointProfileCount(), B->GetWaypointProfile(0), "My/waypoints"},
      {"track", B->GetTrackCount(), B->GetTrack(0), "Morning"},
      {"polar", B->GetPolarCount(), B->GetPolar(0), "Cruiser"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Kind);
    EXPECT_EQ(C.Count, 1);
    ASSERT_NE(C.First, nullptr);
    EXPECT_EQ(Text(C.First->GetName()), C.Name);
    // Items start selected after opening.
    EXPECT_TRUE(C.First->IsSelected());
  }
  // An index past the end gives null rather than failing.
  EXPECT_EQ(B->GetTrack(1), nullptr);
  B->GetTrack(0)->SetSelected(false);
  EXPECT_FALSE(B->GetTrack(0)->IsSelected());
}

// The waypoint engine reads the embedded database in place, at the position the container gives.
TEST_F(TNavBackupTest, EmbeddedDatabaseOpensAtItsPosition) {
  MakeUserData();
  const QString File = FWork + QStringLiteral("/Data.hvdb");
  // With only the database kind, the container's database entry sits at a byte offset that
  // GetDatabasePosition reports.
  ASSERT_TRUE(Write(File, NavBackupDatabase)) << Why(FError);
  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  EXPECT_EQ(B->GetContents(), NavBackupDatabase);
  // The position is past the entry's local header, so it is never 0 when a database is present.
  EXPECT_GT(B->GetDatabasePosition(), 0);

  TKvPtr<IWaypointManager> M(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  // The waypoint engine opens the container file itself, starting at that offset, without
  // unpacking it first.
  IWaypointDatabase* D = M->OpenDatabase(File.toStdString(), B->GetDatabasePosition(), 0, FError);
  ASSERT_NE(D, nullptr) << Why(FError);
  // "Not taken" is missing because no list passed to the writer reached it.
  EXPECT_EQ(WaypointNames(D), (std::vector<std::string>{"Anchorage", "Harbour", "Light"}));
  ASSERT_EQ(D->GetGroupCount(), 1);
  EXPECT_EQ(Text(D->GetGroup(0)->GetName()), "Coast");
  EXPECT_EQ(D->GetGroup(0)->GetWaypointCount(), 2);
  ASSERT_EQ(D->GetRouteCount(), 1);
  EXPECT_EQ(D->GetRoute(0)->GetPointCount(), 2);
  int32_t TypeIndex = -1;
  EXPECT_TRUE(D->FindTypeByName("Buoy", TypeIndex));
  // Nothing else of the kinds left out.
  EXPECT_EQ(B->GetTrackCount() + B->GetLogbookCount() + B->GetCollectionCount() + B->GetPolarCount(), 0);
}

TEST_F(TNavBackupTest, KindsLeftOutOfContentsAreNotStored) {
  MakeUserData();
  const QString File = FWork + QStringLiteral("/Part.hvbu");
  // Writes only tracks and logbooks.
  ASSERT_TRUE(Write(File, NavBackupTracks | NavBackupLogbooks)) << Why(FError);
  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  EXPECT_EQ(B->GetContents(), NavBackupTracks | NavBackupLogbooks);
  // A position of 0 means the container holds no database.
  EXPECT_EQ(B->GetDatabasePosition(), 0);
  EXPECT_EQ(B->GetTrackCount(), 1);
  EXPECT_EQ(B->GetLogbookCount(), 1);
  EXPECT_EQ(B->GetCollectionCount() + B->GetRouteProfileCount() + B->GetWaypointProfileCount() + B->GetPolarCount(),
            0);
}

// Extracted items give the same bytes, and each kind's file loads in its own engine again.
TEST_F(TNavBackupTest, ExtractedItemsGiveTheSameFiles) {
  MakeUserData();
  const QString File = FWork + QStringLiteral("/Backup.hvbu");
  ASSERT_TRUE(Write(File, NavBackupAll)) << Why(FError);
  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  // Each ExtractTo call below puts the path of the item's main file into Main, and later calls
  // reuse it.
  KvString Main;

  const QString TrackTarget = NewFolder("restore-track");
  ASSERT_TRUE(B->GetTrack(0)->ExtractTo(TrackTarget.toStdString(), &Main, FError)) << Why(FError);
  // The restored file keeps its name, space included, and Main holds its full path.
  EXPECT_EQ(Text(&Main), (TrackTarget + QStringLiteral("/Morning run.trk")).toStdString());
  EXPECT_EQ(ReadFileBytes(TrackTarget + QStringLiteral("/Morning run.trk")), ReadFileBytes(FTrackFile));

  const QString PolarTarget = NewFolder("restore-polar");
  // A null pointer for the main path is accepted.
  ASSERT_TRUE(B->GetPolar(0)->ExtractTo(PolarTarget.toStdString(), nullptr, FError)) << Why(FError);
  EXPECT_EQ(ReadFileBytes(PolarTarget + QStringLiteral("/Cruiser.pol")), ReadFileBytes(FPolarFile));

  const QString BookTarget = NewFolder("restore-logbook");
  ASSERT_TRUE(B->GetLogbook(0)->ExtractTo(BookTarget.toStdString(), &Main, FError)) << Why(FError);
  // The logbook file and its picture come out side by side in the target folder.
  EXPECT_EQ(ReadFileBytes(BookTarget + QStringLiteral("/Logbook.hvlb")), ReadFileBytes(FLogbookFile));
  // The expected path adds "View.png" with no separator, so this relies on GetFolder returning
  // text that ends in one.
  EXPECT_EQ(ReadFileBytes(BookTarget + QStringLiteral("/View.png")),
            ReadFileBytes(FLogbookFolder + QStringLiteral("View.png")));
  EXPECT_EQ(GThumbCalls, 1);
  // The extraction calls the thumbnail routine once, with 400 by 400 as the bounds, and the marker
  // lands under the name "View Thumb.jpg".
  EXPECT_EQ(ReadFileBytes(BookTarget + QStringLiteral("/View Thumb.jpg")), QByteArray("thumb of View.png 400x400"));
  TKvPtr<INavLogbook> Book(NavLogbookLoadFromFile(Main.View(), 0, nullptr, FError));
  ASSERT_NE(Book, nullptr) << Why(FError);
  EXPECT_EQ(Text(Book->GetName()), "Summer 2026");

  const QString CollectionTarget = NewFolder("restore-collection");
  ASSERT_TRUE(B->GetCollection(0)->ExtractTo(CollectionTarget.toStdString(), &Main, FError)) << Why(FError);
  // The collection manager is built from the extracted file whose path is in Main.
  TKvPtr<IZRC2ChartCollectionManager> Collections(ZRC2ChartCollectionManagerCreate(&Main, FError));
  ASSERT_NE(Collections, nullptr) << Why(FError);
  ASSERT_EQ(Collections->GetCount(), 1);
  // The chart added before the write is found again at index 0.
  EXPECT_EQ(Collections->GetCollection(0)->IndexOfChart(&FChart), 0);

  const QString ProfileTarget = NewFolder("restore-profile");
  ASSERT_TRUE(B->GetRouteProfile(0)->ExtractTo(ProfileTarget.toStdString(), &Main, FError)) << Why(FError);
  // The profile manager loads the extracted file. The route profile is looked up by name, and its
  // separator must have survived.
  TKvPtr<ITxtFormatProfileManager> Profiles(TxtFormatProfileManagerCreate(Main.View(), FError));
  ASSERT_NE(Profiles, nullptr) << Why(FError);
  ITxtFormatProfile* Rte = Profiles->FindProfile("My route");
  ASSERT_NE(Rte, nullptr);
  EXPECT_EQ(Rte->GetFieldSeparator(), U';');
  // A name with a separator still gives one plain file in the target folder.
  ASSERT_TRUE(B->GetWaypointProfile(0)->ExtractTo(ProfileTarget.toStdString(), &Main, FError)) << Why(FError);
  // absolutePath equals the target, so the '/' in "My/waypoints" did not become a subfolder.
  EXPECT_EQ(QFileInfo(Text(&Main).c_str()).absolutePath(), ProfileTarget);
}

TEST_F(TNavBackupTest, UnreadableContainersGiveClearErrors) {
  const QString Newer = FWork + QStringLiteral("/Newer.hvbu");
  // The manifest says version 2, so the reader must report it as newer rather than as invalid.
  WriteZip(Newer, {{"manifest.json", Manifest(2)}});
  const QString Garbage = FWork + QStringLiteral("/Garbage.hvbu");
  // 5000 bytes of 'z' are not a zip archive at all.
  ASSERT_TRUE(WriteFileBytes(Garbage, QByteArray(5000, 'z')));
  const QString NoManifest = FWork + QStringLiteral("/NoManifest.hvbu");
  WriteZip(NoManifest, {{"readme.txt", "hello"}});
  const QString Foreign = FWork + QStringLiteral("/Foreign.hvbu");
  // The format field is wrong while the JSON itself is valid.
  WriteZip(Foreign, {{"manifest.json", "{\"format\": \"something else\", \"version\": 1}"}});
  const QString BadJson = FWork + QStringLiteral("/BadJson.hvbu");
  // The JSON stops in the middle.
  WriteZip(BadJson, {{"manifest.json", "{\"format\": "}});
  const QString MissingEntry = FWork + QStringLiteral("/MissingEntry.hvbu");
  // The manifest lists an entry that the archive does not contain.
  WriteZip(MissingEntry, {{"manifest.json", Manifest(1, R"([{"kind": "NAVBACKUP_TRACK", "name": "T",
      "files": [{"name": "t.trk", "entry": "items/1/t.trk"}]}])")}});
  const QString DotDot = FWork + QStringLiteral("/DotDot.hvbu");
  // After the ".." is resolved, "a/.." leaves no file name, so the item cannot be placed anywhere.
  WriteZip(DotDot, {{"manifest.json", Manifest(1, R"([{"kind": "NAVBACKUP_TRACK", "name": "T",
      "files": [{"name": "a/..", "entry": "x"}]}])")}, {"x", "data"}});

  struct Case {
    const char* Name;
    QString File;
    int32_t Code;
  };
  const Case Cases[] = {
      {"newer version", Newer, NavBackupErrorNewer},
      {"no zip", Garbage, NavBackupErrorInvalid},
      {"missing file", FWork + QStringLiteral("/None.hvbu"), NavBackupErrorInvalid},
      {"no manifest", NoManifest, NavBackupErrorInvalid},
      {"foreign manifest", Foreign, NavBackupErrorInvalid},
      {"damaged manifest", BadJson, NavBackupErrorInvalid},
      {"item entry missing", MissingEntry, NavBackupErrorInvalid},
      {"name without a file name", DotDot, NavBackupErrorInvalid},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case starts with a cleared error, so the code and message checked below come from this
    // Open alone.
    FError = nullptr;
    EXPECT_EQ(Open(C.File), nullptr);
    EXPECT_EQ(ErrorToCode(FError), C.Code);
    // Every message must include the container's file name, so the user can tell which file
    // failed.
    EXPECT_NE(Why(FError).find(QFileInfo(C.File).fileName().toStdString()), std::string::npos) << Why(FError);
  }
  // A null error maps to code 0.
  EXPECT_EQ(ErrorToCode(nullptr), 0);
}

// Stored names that point elsewhere are cut down to plain names inside the target folder.
TEST_F(TNavBackupTest, EscapingNamesStayInsideTheTargetFolder) {
  const QString File = FWork + QStringLiteral("/Hostile.hvbu");
  // Every stored name points outside the target: one relative, one absolute and one using
  // backslashes. Two of the entries in the zip also carry those names.
  WriteZip(File, {{"manifest.json", Manifest(1, R"([{"kind": "NAVBACKUP_TRACK", "name": "T", "files": [
      {"name": "../x", "entry": "../x"},
      {"name": "/tmp/abs", "entry": "/tmp/abs"},
      {"name": "..\\..\\win", "entry": "c"}]}])")},
                  {"../x", "one"}, {"/tmp/abs", "two"}, {"c", "three"}});
  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  // The target sits two levels down, so a name that escaped one level would land in FWork/deep,
  // which is checked below.
  const QString Target = NewFolder("deep/target");
  ASSERT_TRUE(B->GetTrack(0)->ExtractTo(Target.toStdString(), nullptr, FError)) << Why(FError);
  // Only the last part of each name is kept: "../x" gives "x", "/tmp/abs" gives "abs", and
  // "..\\..\\win" gives "win", so backslash also counts as a separator.
  EXPECT_EQ(QDir(Target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QStringLiteral("abs"), QStringLiteral("win"), QStringLiteral("x")}));
  // The bytes come from the entry the manifest names, not from the item name.
  EXPECT_EQ(ReadFileBytes(Target + QStringLiteral("/x")), QByteArray("one"));
  EXPECT_FALSE(QFileInfo::exists(FWork + QStringLiteral("/deep/x")));
  EXPECT_EQ(QDir(FWork + QStringLiteral("/deep")).entryList(QDir::Files | QDir::Hidden).size(), 0);

  // A link of that name in the target is refused, and what it points to stays as it was.
  const QString Outside = FWork + QStringLiteral("/outside.txt");
  ASSERT_TRUE(WriteFileBytes(Outside, "keep"));
  const QString LinkTarget = NewFolder("linked");
  // A symbolic link named "x" already exists in this target and points at the file outside.
  ASSERT_TRUE(QFile::link(Outside, LinkTarget + QStringLiteral("/x")));
  // Extraction fails rather than writing through the link.
  EXPECT_FALSE(B->GetTrack(0)->ExtractTo(LinkTarget.toStdString(), nullptr, FError));
  EXPECT_EQ(ReadFileBytes(Outside), QByteArray("keep"));
  EXPECT_TRUE(QFileInfo(LinkTarget + QStringLiteral("/x")).isSymLink());
}

// Another writer may put an extra field into the database's local header: the position
// skips it.
TEST_F(TNavBackupTest, DatabasePositionSkipsALocalExtraField) {
  TKvPtr<IWaypointManager> Source(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* D = Source->CreateDatabase("Data", 0, KvCreateGUID());
  D->AddWaypoint({0.2, 0.2, 0}, nullptr, FError)->SetName("Inside", FError);
  const QString Plain = FWork + QStringLiteral("/plain.hvdb");
  D->SaveToFile(Plain.toStdString(), FError);
  ASSERT_EQ(FError, nullptr) << Why(FError);
  const QByteArray Image = ReadFileBytes(Plain);
  // A manifest with no items. The reader still has to find the database entry that is added below.
  const QByteArray Man = "{\"format\": \"Harvex backup\", \"version\": 1, \"contents\": 2}";

  const QString File = FWork + QStringLiteral("/Extra.hvdb");
  int Code = 0;
  zip_t* Zip = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Code);
  ASSERT_NE(Zip, nullptr);
  // The database is the first entry, index 0, so its local header starts at byte 0 of the file.
  const zip_int64_t Db = zip_file_add(Zip, "Database.hvdb", zip_source_buffer(Zip, Image.constData(),
                                      zip_uint64_t(Image.size()), 0), 0);
  ASSERT_EQ(Db, 0);
  // Stored without compression, so the database bytes sit in the file as-is and can be opened in
  // place.
  zip_set_file_compression(Zip, 0, ZIP_CM_STORE, 0);
  const zip_uint8_t Extra[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Adds 11 bytes of local-only extra field data under an arbitrary id. This grows the local
  // header but not the central directory record.
  ASSERT_EQ(zip_file_extra_field_set(Zip, 0, 0x6666, ZIP_EXTRA_FIELD_NEW, Extra, sizeof Extra, ZIP_FL_LOCAL), 0);
  zip_file_add(Zip, "manifest.json", zip_source_buffer(Zip, Man.constData(), zip_uint64_t(Man.size()), 0), 0);
  ASSERT_EQ(zip_close(Zip), 0);

  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  // The data starts after the 30-byte fixed local header, the 13-byte name "Database.hvdb", and a
  // 4-byte extra-field header (id and length) followed by the 11 data bytes: 30 + 13 + 4 + 11 =
  // 58.
  EXPECT_EQ(B->GetDatabasePosition(), 30 + 13 + 4 + int64_t(sizeof Extra));
  TKvPtr<IWaypointManager> M(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  IWaypointDatabase* Inside = M->OpenDatabase(File.toStdString(), B->GetDatabasePosition(), 0, FError);
  ASSERT_NE(Inside, nullptr) << Why(FError);
  // The engine opening at that offset finds the one waypoint, which shows that the position is
  // right.
  EXPECT_EQ(WaypointNames(Inside), std::vector<std::string>{"Inside"});
}

// An entry that claims more than the cap (a zip bomb) makes the container invalid before any
// byte of it is unpacked.
TEST_F(TNavBackupTest, OversizedEntryIsRefused) {
  const QString File = FWork + QStringLiteral("/Bomb.hvbu");
  WriteZip(File, {{"manifest.json", Manifest(1, R"([{"kind": "NAVBACKUP_TRACK", "name": "T",
      "files": [{"name": "t.trk", "entry": "t"}]}])")}, {"t", QByteArray(4096, 'a')}});
  // The entry's uncompressed size becomes 2 GiB in its local header (offset 22) and its central
  // directory record (offset 24), so that the two still agree.
  QByteArray Bytes = ReadFileBytes(File);
  // Finds the second occurrence of a 4-byte signature. The manifest is the first entry, so the
  // second local header and the second central record belong to "t".
  auto Second = [&Bytes](const char* Signature) {
    const QByteArray S(Signature, 4);
    return Bytes.indexOf(S, Bytes.indexOf(S) + 1);
  };
  const int Local = Second("PK\x03\x04"), Central = Second("PK\x01\x02");
  ASSERT_GT(Local, 0);
  ASSERT_GT(Central, 0);
  // Offset 22 of a local header and offset 24 of a central directory record hold the uncompressed
  // size, in little-endian order.
  for (const int At : {Local + 22, Central + 24}) {
    Bytes[At] = Bytes[At + 1] = Bytes[At + 2] = 0;
    // The bytes 00 00 00 80, read little-endian, give 0x80000000, which is 2 GiB.
    Bytes[At + 3] = char(0x80);
  }
  ASSERT_TRUE(WriteFileBytes(File, Bytes));
  EXPECT_EQ(Open(File), nullptr);
  EXPECT_EQ(ErrorToCode(FError), NavBackupErrorInvalid);
  // The message must say the entry is too large.
  EXPECT_NE(Why(FError).find("too large"), std::string::npos) << Why(FError);
}

// A failed write leaves the earlier file as it was and no temporary file behind.
TEST_F(TNavBackupTest, FailedWriteKeepsTheOldFile) {
  MakeUserData();
  const QString File = FWork + QStringLiteral("/Backup.hvbu");
  // The old file's bytes must survive the failed write.
  ASSERT_TRUE(WriteFileBytes(File, "the old backup"));
  // Points the track at a file that does not exist, so the write fails partway through.
  FTrackFile = FWork + QStringLiteral("/missing.trk");
  EXPECT_FALSE(Write(File, NavBackupTracks));
  // The error names the file that could not be read.
  EXPECT_NE(Why(FError).find("missing.trk"), std::string::npos) << Why(FError);
  EXPECT_EQ(ReadFileBytes(File), QByteArray("the old backup"));
  // A count of 1 means no temporary file is left beside the container.
  EXPECT_EQ(QDir(FWork).entryList({QStringLiteral("Backup.hvbu*")}, QDir::Files | QDir::Hidden).size(), 1);
}

// Runs Sql on Db; a test failure when it fails.
void Exec(sqlite3* Db, const char* Sql) {
  char* Message = nullptr;
  // sqlite3_exec allocates Message only on error. Passing null to sqlite3_free does nothing, so
  // the free below is correct in both cases.
  EXPECT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, &Message), SQLITE_OK) << (Message ? Message : "");
  sqlite3_free(Message);
}

// Returns the first column of the first row, or an empty string when the statement fails or
// returns no rows.
QString FirstValue(const QString& File, const char* Sql) {
  sqlite3* Db = nullptr;
  sqlite3_open_v2(QFile::encodeName(File).constData(), &Db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* S = nullptr;
  QString Value;
  if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW)
    Value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(S, 0)));
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return Value;
}

TEST_F(TNavBackupTest, SnapshotOfADatabaseInUseHoldsItsLastCommit) {
  const QString Live = FWork + QStringLiteral("/Live.db");
  sqlite3* Writer = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(Live).constData(), &Writer), SQLITE_OK);
  // In WAL mode with automatic checkpoints turned off, rows 1 and 2 stay in the -wal file. Copying
  // the main file alone would therefore lose them.
  Exec(Writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(v); INSERT INTO t VALUES(1);"
               "INSERT INTO t VALUES(2);");
  // Committed to the WAL only, and a change still open: the copy has the first, not the second.
  Exec(Writer, "BEGIN; INSERT INTO t VALUES(3);");
  const QString Copy = FWork + QStringLiteral("/Copy.db");
  // The third argument is false here. The untrusted-input checks are tested separately in the next
  // test.
  ASSERT_TRUE(NavBackupSnapshotDatabase(Live.toStdString(), Copy.toStdString(), false, FError)) << Why(FError);
  // Row 3 is committed only after the snapshot, so the copy must not contain it.
  Exec(Writer, "COMMIT;");
  sqlite3_close(Writer);
  EXPECT_EQ(FirstValue(Copy, "SELECT group_concat(v) FROM t"), QStringLiteral("1,2"));
  // The copy uses the delete journal mode and has no -wal file of its own, so it stands alone as a
  // single file.
  EXPECT_EQ(FirstValue(Copy, "PRAGMA journal_mode"), QStringLiteral("delete"));
  EXPECT_FALSE(QFileInfo::exists(Copy + QStringLiteral("-wal")));
}

TEST_F(TNavBackupTest, UntrustedSnapshotTakesOnlyPlainSoundDatabases) {
  const QString Plain = FWork + QStringLiteral("/Plain.db");
  const QString Trigger = FWork + QStringLiteral("/Trigger.db");
  const QString View = FWork + QStringLiteral("/View.db");
  // Writes three databases: a plain table, a table with a trigger, and a table with a view.
  for (const auto& [File, Sql] : {std::pair{Plain, "CREATE TABLE t(v); INSERT INTO t VALUES(7);"},
                                  std::pair{Trigger, "CREATE TABLE t(v); CREATE TRIGGER x AFTER INSERT ON t BEGIN "
                                                     "DELETE FROM t; END;"},
                                  std::pair{View, "CREATE TABLE t(v); CREATE VIEW w AS SELECT * FROM t;"}}) {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(File).constData(), &Db), SQLITE_OK);
    Exec(Db, Sql);
    sqlite3_close(Db);
  }
  const QString Damaged = FWork + QStringLiteral("/Damaged.db");
  QByteArray Bytes = ReadFileBytes(Plain);
  // Keeping half the bytes plus 100 leaves a file that starts like a database but is cut short.
  Bytes.truncate(Bytes.size() / 2 + 100);
  ASSERT_TRUE(WriteFileBytes(Damaged, Bytes));
  const QString Target = FWork + QStringLiteral("/Target.db");
  // With the third argument true, databases with a trigger or a view, the damaged one and a
  // missing one are all refused.
  for (const QString& Refused : {Trigger, View, Damaged, FWork + QStringLiteral("/Missing.db")}) {
    FError = nullptr;
    EXPECT_FALSE(NavBackupSnapshotDatabase(Refused.toStdString(), Target.toStdString(), true, FError))
        << Refused.toStdString();
    EXPECT_NE(FError, nullptr);
    // Each refusal leaves no target file behind.
    EXPECT_FALSE(QFileInfo::exists(Target));
  }
  FError = nullptr;
  // The plain database passes and its row is copied.
  ASSERT_TRUE(NavBackupSnapshotDatabase(Plain.toStdString(), Target.toStdString(), true, FError)) << Why(FError);
  EXPECT_EQ(FirstValue(Target, "SELECT v FROM t"), QStringLiteral("7"));
}

TEST_F(TNavBackupTest, RoutePlanFileTravelsWithTheDatabaseOnly) {
  MakeUserData();
  IKvError* E = nullptr;
  IWaypointDatabase* D = FManager->GetDatabase(0);
  const QString DbFile = FWork + QStringLiteral("/Snapshot.db");
  // The whole database is saved, "Not taken" included, so the comparison below uses all of its
  // names.
  D->SaveToFile(DbFile.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  const QString Plans = FWork + QStringLiteral("/Plans.db");
  ASSERT_TRUE(WriteFileBytes(Plans, "plan bytes"));
  TKvPtr<IKvStrList> Tracks(StrListCreate());
  Tracks->Add(FTrackFile.toStdString());
  // NavBackupWriteFiles takes ready-made files instead of live lists. Only the database, the route
  // plan file and the tracks are set here.
  TNavBackupFiles Files;
  Files.DatabaseFile = DbFile.toStdString();
  Files.RoutePlanFile = Plans.toStdString();
  Files.TrackFiles = Tracks.get();
  const QString File = FWork + QStringLiteral("/Own.hvbu");
  ASSERT_TRUE(NavBackupWriteFiles(File.toStdString(), NavBackupDatabase | NavBackupTracks, Files, FError))
      << Why(FError);
  auto B = Open(File);
  ASSERT_NE(B, nullptr) << Why(FError);
  EXPECT_EQ(B->GetContents(), NavBackupDatabase | NavBackupTracks);
  EXPECT_EQ(B->GetTrackCount(), 1);
  // The route plan file is stored because the mask includes the database.
  ASSERT_TRUE(B->HasRoutePlanFile());
  const QString Out = NewFolder("out") + QStringLiteral("/RoutePlans.db");
  ASSERT_TRUE(B->ExtractRoutePlanFile(Out.toStdString(), FError)) << Why(FError);
  EXPECT_EQ(ReadFileBytes(Out), QByteArray("plan bytes"));
  TKvPtr<IWaypointManager> M(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
  // The database is again read in place, at the position the container gives.
  IWaypointDatabase* Copy = M->OpenDatabase(File.toStdString(), B->GetDatabasePosition(), 0, E);
  ASSERT_NE(Copy, nullptr) << Why(E);
  EXPECT_EQ(WaypointNames(Copy), WaypointNames(D));

  // Without the database the plans stay out; without a plan file there is none to extract.
  ASSERT_TRUE(NavBackupWriteFiles(File.toStdString(), NavBackupTracks, Files, FError)) << Why(FError);
  EXPECT_FALSE(Open(File)->HasRoutePlanFile());
  // With the path cleared, the database goes in with no plan file.
  Files.RoutePlanFile.clear();
  ASSERT_TRUE(NavBackupWriteFiles(File.toStdString(), NavBackupDatabase, Files, FError)) << Why(FError);
  auto NoPlans = Open(File);
  EXPECT_FALSE(NoPlans->HasRoutePlanFile());
  // Extraction fails when the container has no plan file.
  EXPECT_FALSE(NoPlans->ExtractRoutePlanFile(Out.toStdString(), FError));
}

}  // namespace
