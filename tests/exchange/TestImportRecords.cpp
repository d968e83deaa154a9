/*
 * Tests turning delimited text files into waypoints, routes, groups and types. The fixture owns a
 * user waypoint manager with its "User" database, a second import manager modelled on it, a text
 * profile manager, a preview and a selection. Each test follows the same path: Make configures a
 * profile's columns, Records loads files into the preview and rebuilds it into point records, and
 * Build fills a renewed import database. The tests then check both that database and FSelection,
 * which lists what the build marked for import.
 */
#include <exchange/ImportRecords.h>
#include <exchange/ImportTextPreview.h>

#include <core/Harvex4FormatTypes.h>
#include <core/KvLibWaypoints.h>
#include <core/KvUtils.h>
#include <kvlib/profiles/KvTxtFormatProfiles.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// Degrees-to-radians factor; the tests divide stored latitudes and longitudes by it to compare
// them in degrees.
constexpr double Rad = 0.017453292519943295;

// Column kind indices passed to SetKindIndex for waypoint profiles.
enum { Undefined = 0, Name = 1, Lat = 2, Lon = 3, SubName = 4, Proximity = 5, Group = 6, Type = 7 };
// In a route profile, kind index 4 is the radius column, so it shares its value with SubName.
enum { Radius = 4 };
// Codes are 1-based here; Make passes Code - 1 to SetTypeIndex, so CodeRad selects type index 0.
enum { CodeRad = 1, CodeDeg = 2, CodeDegF = 3, CodeMin = 4, CodeMinF = 5, CodeSecF = 6, CodeText = 7 };
enum { CodeMetre = 4 };

// One profile column: its kind and, for Lat, Lon or Radius, the value code. The default code 1
// becomes type index 0.
struct TColumn {
  int Kind;
  int Code = 1;
};

// Builds a path to a fixture file under the test data import directory.
QString Fixture(const char* Name) { return QStringLiteral(HARVEX_TEST_DATA "/import/") + QLatin1String(Name); }

class TImportRecordsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // The user manager is created first because both the "User" lookup and the import manager's
    // construction depend on it.
    FUserManager.reset(WaypointManagerCreate(TWaypointDrawSettings{}, WaypointManagerPrivate));
    FUser = FindWaypointDatabase(FUserManager.get(), QStringLiteral("User"));
    FImportManager = CreateWaypointManagerLike(FUserManager.get());
  }
  void TearDown() override {
    // Releases in reverse order of creation.
    FImportManager.reset();
    FUserManager.reset();
    TKvLibTest::TearDown();
  }

  // Adds a fresh profile named "Test" and initialises it as a route or waypoint profile. The
  // listed columns are then assigned in order from index 0. The EXPECT_TRUE checks make a rejected
  // kind or type index fail the test rather than pass silently.
  ITxtFormatProfile* Make(int Kind, std::initializer_list<TColumn> Columns) {
    ITxtFormatProfile* P = TxtFormatProfileManagerAddProfile(FProfiles.get(), QStringLiteral("Test"));
    if (Kind == TxtProfileKindRoute)
      InitRouteFormatProfile(P, false);
    else
      InitWaypointFormatProfile(P, false);
    P->SetFieldSeparator(U';');
    P->SetDecimalSeparator(U'.');
    int I = 0;
    for (const TColumn& C : Columns) {
      ITxtFormatColumn* Column = P->GetColumn(I++);
      EXPECT_TRUE(Column->SetKindIndex(C.Kind));
      EXPECT_TRUE(Column->SetTypeIndex(C.Code - 1));
    }
    return P;
  }

  // Reads the files, rebuilds the preview's columns and validity against the profile's number
  // format, and returns one record per parsed line.
  std::vector<TPointData> Records(ITxtFormatProfile* P, const QStringList& Files) {
    FPreview.LoadFiles(Files);
    FPreview.Rebuild(P, ProfileNumberFormat(P, FormatSettingsLocal()));
    return FPreview.PointRecords();
  }

  // Each call renews the import database before filling it. The user database and manager are
  // passed so that records whose GUIDs match user items reuse those items.
  IWaypointDatabase* Build(int Kind, const std::vector<TPointData>& R) {
    IWaypointDatabase* D = RenewImportDatabase(FImportManager.get());
    BuildImportFromText(Kind, R, FImportManager.get(), D, FUser, FUserManager.get(), FSelection);
    return D;
  }

  TKvPtr<ITxtFormatProfileManager> FProfiles = CreateEmptyTxtFormatProfileManager();
  TKvPtr<IWaypointManager> FUserManager;
  TKvPtr<IWaypointManager> FImportManager;
  IWaypointDatabase* FUser = nullptr;
  TImportTextPreview FPreview;
  TImportSelection FSelection;
};

struct TCodeSetCase {
  const char* Name;
  const char* File;
  std::initializer_list<TColumn> Columns;
};

// Five fixtures spell the same three positions in different encodings, and every code set must
// yield identical waypoints.
TEST_F(TImportRecordsTest, EachCodeSetGivesTheSameWaypoints) {
  const TCodeSetCase Cases[] = {
      {"radians", "radians.txt", {{Name}, {Lat, CodeRad}, {Lon, CodeRad}}},
      {"decimal degrees", "degrees.txt", {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}}},
      {"degrees and minutes", "minutes.txt", {{Name}, {Lat, CodeDeg}, {Lat, CodeMinF}, {Lon, CodeDeg}, {Lon, CodeMinF}}},
      {"degrees, minutes and seconds",
       "seconds.txt",
       {{Name}, {Lat, CodeDeg}, {Lat, CodeMin}, {Lat, CodeSecF}, {Lon, CodeDeg}, {Lon, CodeMin}, {Lon, CodeSecF}}},
      {"position text", "text.txt", {{Name}, {Lat, CodeText}, {Lon, CodeText}}},
  };
  // Buoy works out to -(33 + 0.858333) = -33.858333 degrees latitude and 151 + 0.204167 =
  // 151.204167 longitude.
  const struct {
    const char* Name;
    double Lat, Lon;
  } Expected[] = {{"Harbour", 52.5, 4.75}, {"Buoy", -(33 + 51.5 / 60), 151 + 12.25 / 60}, {"Wreck", -0.5, -(30.5 / 60)}};
  for (const TCodeSetCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPreview.ClearFiles();
    ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, C.Columns);
    const std::vector<TPointData> R = Records(P, {Fixture(C.File)});
    // Each fixture holds four lines, of which exactly three must parse.
    EXPECT_EQ(FPreview.LineCount(), 4);
    EXPECT_EQ(FPreview.ValidCount(), 3);
    IWaypointDatabase* D = Build(ImportKindTextWaypoints, R);
    ASSERT_EQ(D->GetWaypointCount(), 3);
    ASSERT_EQ(FSelection.Waypoints->GetCount(), 3);
    for (int I = 0; I < 3; ++I) {
      const IWaypoint* W = D->GetWaypoint(I);
      EXPECT_EQ(GetWaypointItemName(W), Expected[I].Name);
      EXPECT_NEAR(W->GetLatitude() / Rad, Expected[I].Lat, 1e-6);
      EXPECT_NEAR(W->GetLongitude() / Rad, Expected[I].Lon, 1e-6);
      EXPECT_TRUE(W->GetType()->IsDefault());
      EXPECT_EQ(W->GetProximity(), 0.0f);  // no proximity column: -1 never reaches the waypoint
    }
    // Deleting the profile keeps the next case's Make from piling another "Test" profile into the
    // manager.
    FProfiles->Delete(P);
  }
}

TEST_F(TImportRecordsTest, GroupsAndTypesByName) {
  ITxtFormatProfile* P =
      Make(TxtProfileKindWaypoint, {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}, {SubName}, {Group}, {Type}});
  std::vector<TPointData> R = Records(P, {Fixture("degrees.txt")});
  ASSERT_EQ(R.size(), 3u);
  // The counts are taken from the records alone, before any database is built.
  const TImportRecordCounts Counts = CountImportRecords(R);
  EXPECT_EQ(Counts.GroupCount, 2);
  EXPECT_EQ(Counts.TypeCount, 2);
  EXPECT_EQ(Counts.ProximityCount, 0);
  EXPECT_EQ(Counts.RadiusCount, 0);
  // Index is the record's position within its file.
  EXPECT_EQ(R[2].Index, 2);
  // RouteName carries the file's base name without its extension.
  EXPECT_EQ(R[0].RouteName, "degrees");

  IWaypointDatabase* D = Build(ImportKindTextWaypoints, R);
  // Two records of group "Home": one new group holding both, listed once.
  ASSERT_EQ(FSelection.Groups->GetCount(), 1);
  const IWaypointGroup* Home = FSelection.Groups->GetItem(0);
  EXPECT_EQ(GetWaypointItemName(Home), "Home");
  EXPECT_EQ(Home->GetWaypointCount(), 2);
  // The third record has no group name, so its waypoint belongs to no group.
  EXPECT_EQ(D->GetWaypoint(2)->GetGroupCount(), 0);
  // Types by name; a record without a type name gets the import manager's default type, never listed.
  ASSERT_EQ(FSelection.Types->GetCount(), 2);
  EXPECT_EQ(GetWaypointItemName(D->GetWaypoint(0)->GetType()), "Marina");
  EXPECT_EQ(D->GetWaypoint(1)->GetType(), FImportManager->GetDefaultType());
  EXPECT_EQ(GetWaypointItemName(D->GetWaypoint(2)->GetType()), "Danger");
  EXPECT_EQ(GetWaypointComment(D->GetWaypoint(0)), "Pier 3");

  // Building again deletes the previous import database through its manager and starts afresh.
  IWaypointDatabase* Again = Build(ImportKindTextWaypoints, R);
  EXPECT_EQ(Again->GetWaypointCount(), 3);
  EXPECT_EQ(FImportManager->GetDatabaseCount(), 1);
}

// When a record's GUID names an existing user item, the import refers to that single item instead
// of creating one per record.
TEST_F(TImportRecordsTest, GroupAndTypeByGUIDAreCopiedOnce) {
  IKvError* Error = nullptr;
  IWaypointGroup* UserGroup = FUser->AddGroup(Error);
  SetWaypointItemName(UserGroup, QStringLiteral("Favourites"), Error);
  IWaypointType* UserType = FUser->AddTypeLike(FUserManager->GetDefaultType(), Error);
  SetWaypointItemName(UserType, QStringLiteral("Anchorage"), Error);
  ASSERT_EQ(Error, nullptr);
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}});
  std::vector<TPointData> R = Records(P, {Fixture("degrees.txt")});
  for (TPointData& Record : R) {
    Record.GroupName = QStringLiteral("Favourites");
    Record.GroupGUID = UserGroup->GetGUID();
    Record.TypeName = QStringLiteral("Anchorage");
    Record.TypeGUID = UserType->GetGUID();
  }
  // The unselected middle record is skipped, so only two waypoints are built.
  R[1].Selected = false;
  IWaypointDatabase* D = Build(ImportKindTextWaypoints, R);
  ASSERT_EQ(D->GetWaypointCount(), 2);
  ASSERT_EQ(FSelection.Groups->GetCount(), 1);
  ASSERT_EQ(FSelection.Types->GetCount(), 1);
  EXPECT_EQ(FSelection.Groups->GetItem(0)->GetGUID(), UserGroup->GetGUID());
  EXPECT_EQ(FSelection.Groups->GetItem(0)->GetWaypointCount(), 2);
  // Waypoint 1 comes from the third record because the second was skipped.
  EXPECT_EQ(D->GetWaypoint(1)->GetType(), FSelection.Types->GetItem(0));
}

// Each file becomes its own route, named after the file: route-a gives three points and route-b
// gives two.
TEST_F(TImportRecordsTest, RoutesPerFileWithTwoCheckedPoints) {
  ITxtFormatProfile* P = Make(TxtProfileKindRoute, {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}, {Radius, CodeMetre}});
  std::vector<TPointData> R = Records(P, {Fixture("route-a.txt"), Fixture("route-b.txt")});
  ASSERT_EQ(R.size(), 5u);
  EXPECT_EQ(R[3].Index, 0);  // counted again in the second file
  // The radius column is filled on all five records, so every one is counted.
  EXPECT_EQ(CountImportRecords(R).RadiusCount, 5);

  IWaypointDatabase* D = Build(ImportKindTextRoutes, R);
  ASSERT_EQ(D->GetRouteCount(), 2);
  ASSERT_EQ(FSelection.Routes->GetCount(), 2);
  const IWaypointRoute* A = FSelection.Routes->GetItem(0);
  EXPECT_EQ(GetWaypointItemName(A), "route-a");
  ASSERT_EQ(A->GetPointCount(), 3);
  EXPECT_EQ(GetRoutePointName(A->GetPoint(1)), "A2");
  EXPECT_EQ(A->GetPoint(2)->GetRadius(), 200.0f);

  // One checked point left: the route is built but not imported.
  R[4].Selected = false;
  D = Build(ImportKindTextRoutes, R);
  EXPECT_EQ(D->GetRouteCount(), 2);
  ASSERT_EQ(FSelection.Routes->GetCount(), 1);
  EXPECT_EQ(GetWaypointItemName(FSelection.Routes->GetItem(0)), "route-a");
}

// The preview keeps the text read by LoadFiles, so later rebuilds do not need the files on disk.
TEST_F(TImportRecordsTest, PreviewFollowsSeparatorsWithoutReadingAgain) {
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}});
  const QString Copy = FHome + QStringLiteral("/degrees.txt");
  ASSERT_TRUE(QFile::copy(Fixture("degrees.txt"), Copy));
  FPreview.LoadFiles({Copy, FHome + QStringLiteral("/missing.txt")});
  ASSERT_EQ(FPreview.Files().size(), 1u);  // a missing file is left out
  ASSERT_TRUE(QFile::remove(Copy));       // what follows works on the text read once

  // With no field separator each line stays one cell, so no row supplies the latitude and
  // longitude columns.
  P->SetFieldSeparator(0);
  FPreview.Rebuild(P, ProfileNumberFormat(P, FormatSettingsLocal()));
  EXPECT_EQ(FPreview.ColumnCount(), 1);
  EXPECT_EQ(FPreview.ValidCount(), 0);
  P->SetFieldSeparator(U';');
  FPreview.Rebuild(P, ProfileNumberFormat(P, FormatSettingsLocal()));
  EXPECT_EQ(FPreview.ColumnCount(), 6);
  EXPECT_EQ(FPreview.ValidCount(), 3);
  // A comma as decimal separator makes 52.5 invalid at once.
  P->SetDecimalSeparator(U',');
  // CheckAll revalidates the existing cells without splitting the lines again.
  FPreview.CheckAll(P, ProfileNumberFormat(P, FormatSettingsLocal()));
  EXPECT_EQ(FPreview.ValidCount(), 0);
  // Cell 1 (latitude) now fails while cell 0 (the name) still passes.
  EXPECT_FALSE(FPreview.Files()[0].Rows[0].CellValid[1]);
  EXPECT_TRUE(FPreview.Files()[0].Rows[0].CellValid[0]);
}

// A row with 40 fields is cut to the preview's column limit, and it stays valid because its first
// three columns still parse.
TEST_F(TImportRecordsTest, PreviewKeepsAtMostThirtyTwoColumns) {
  ITxtFormatProfile* P = Make(TxtProfileKindWaypoint, {{Name}, {Lat, CodeDegF}, {Lon, CodeDegF}});
  const QString File = FHome + QStringLiteral("/wide.txt");
  QFile F(File);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  QStringList Fields{QStringLiteral("Wide"), QStringLiteral("52.5"), QStringLiteral("4.5")};
  // Adds fields 3 to 39, giving 40 in all.
  for (int I = 3; I < 40; ++I) Fields << QString::number(I);
  F.write(Fields.join(QLatin1Char(';')).toUtf8() + "\n");
  F.close();
  FPreview.LoadFiles({File});
  FPreview.Rebuild(P, ProfileNumberFormat(P, FormatSettingsLocal()));
  EXPECT_EQ(FPreview.ColumnCount(), ImportPreviewMaxColumns);
  ASSERT_EQ(FPreview.Files()[0].Rows[0].Cells.size(), ImportPreviewMaxColumns);
  EXPECT_EQ(FPreview.ValidCount(), 1);
}

}  // namespace
