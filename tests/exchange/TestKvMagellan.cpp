/*
 * Tests writing to a Magellan receiver's drive. The fixture creates a folder with the receiver's
 * "My POIs" and "Routes" subfolders under the test home. It lists that folder in the registry
 * after one that lacks them and fills the upload waypoint database. The device list must find only
 * the folder with the subfolders. WriteMagellanFiles must write $PMGNWPL and $PMGNRTE sentences
 * and ask through a callback before replacing a file that already exists.
 */
#include <exchange/KvMagellan.h>

#include <core/KvLibWaypoints.h>

#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QStringList>

#include <numbers>

namespace {

// AddWaypoint takes radians, so Add converts the degrees the tests are written in.
constexpr double Deg = std::numbers::pi / 180;

class TMagellanTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    FDrive = TestHome() + "/MAGELLAN";
    ASSERT_TRUE(QDir().mkpath(FDrive + "/My POIs"));
    ASSERT_TRUE(QDir().mkpath(FDrive + "/Routes"));
    IKvError* E = nullptr;
    // The ';'-separated list starts with a folder that has no receiver subfolders, so detection
    // must look inside each folder rather than take every listed one. E must stay null for the
    // setup to count.
    GetAppReg()->WriteString(1, "MagellanDrives", "Folders", (TestHome() + "/elsewhere;" + FDrive).toStdString(), E);
    ASSERT_EQ(E, nullptr);
  }
  // The three calls share E, so the single check after them covers all three.
  IWaypoint* Add(const QString& Name, double Lat, double Lon, const QString& Comment = {}) {
    IKvError* E = nullptr;
    IWaypoint* W = FDatabase->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, E);
    SetWaypointItemName(W, Name, E);
    SetWaypointComment(W, Comment, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }

  QString FDrive;
  TKvPtr<IWaypointManager> FManager{WaypointManagerCreate({}, WaypointManagerPrivate)};
  // Built from FManager, which is declared above it; members are initialised in declaration order,
  // so moving it above FManager would use the manager before it exists.
  IWaypointDatabase* FDatabase = FManager->FindDatabase("DatabaseUpload");
};

TEST_F(TMagellanTest, FindsTheDriveByItsFolders) {
  TKvPtr<IMglDeviceList> List(MglDeviceListCreate());
  // The drive is reported with a trailing slash and named after its folder. Storage kind 0 has an
  // empty name and kind 1 is internal flash memory.
  ASSERT_EQ(List->GetCount(), 1) << "the folder without the receiver's folders is no drive";
  TMagellanDeviceInfo Info;
  GetMagellanDeviceInfo(List.get(), 0, Info);
  EXPECT_EQ(Info.Drive, FDrive + "/");
  EXPECT_EQ(Info.Name, "MAGELLAN");
  EXPECT_EQ(Info.StorageKind, 0);
  EXPECT_GT(Info.TotalBytes, 0);
  EXPECT_EQ(MagellanStorageName(Info.StorageKind), "");
  EXPECT_EQ(MagellanStorageName(1), "internal flash memory");
}

// The route visits Harbour, Buoy, Harbour. In the waypoint file the waypoints come out in reverse
// of their adding, so WPT2 comes first. Positions are degrees and minutes, with the hemisphere as
// N/S or E/W and positive fields: 52°22.2' S becomes 5222.200,S, and longitudes pad to three
// degree digits, as in 00453.400. The route's points keep their order; here two go in sentence 1
// of 2 and the last in sentence 2.
TEST_F(TMagellanTest, WritesWaypointsAndRoutesInReverseOrderAndAsksBeforeReplacing) {
  IWaypoint* Harbour = Add("Harbour", -(52 + 22.2 / 60), -(4 + 53.4 / 60), "Quay 3");
  IWaypoint* Buoy = Add("WPT2", 48 + 7.038 / 60, 11 + 31.0 / 60);
  IKvError* E = nullptr;
  IWaypointRoute* Route = FDatabase->AddRoute(E);
  SetWaypointItemName(Route, "Bay tour", E);
  for (IWaypoint* W : {Harbour, Buoy, Harbour}) Route->InsertPoint(Route->GetPointCount(), {}, 50, W, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  QStringList Asked;
  // Builds a callback that records each question and returns the fixed answer; Asked is captured
  // by reference so every call adds to the same list.
  const auto Answer = [&](bool Yes) {
    return [&Asked, Yes](const QString& Q) {
      Asked << Q;
      return Yes;
    };
  };
  // Nothing exists yet, so the first write asks no question.
  ASSERT_TRUE(WriteMagellanFiles(FDatabase, FDrive + "/", "Harvex 4", Answer(true)));
  EXPECT_TRUE(Asked.isEmpty());
  EXPECT_EQ(ReadFileBytes(FDrive + "/My POIs/Harvex 4 Waypoints.upt"),
            "$PMGNWPL,4807.038,N,01131.000,E,0,M,WPT2,,a*37\r\n"
            "$PMGNWPL,5222.200,S,00453.400,W,0,M,Harbour,Quay 3,a*26\r\n");
  EXPECT_EQ(ReadFileBytes(FDrive + "/Routes/Harvex 4 Routes.rte"),
            "$PMGNRTE,2,1,c,Bay tour,Harbour,a,WPT2,a*61\r\n"
            "$PMGNRTE,2,2,c,Bay tour,Harbour,a*62\r\n");
  // Again: both files exist. Declining the first keeps both as they are.
  SetWaypointItemName(Buoy, "Changed", E);
  // After Buoy is renamed, declining the first question stops the whole write. It returns false,
  // the route question is never asked, and the waypoint file keeps its old text.
  EXPECT_FALSE(WriteMagellanFiles(FDatabase, FDrive + "/", "Harvex 4", Answer(false)));
  EXPECT_EQ(Asked, QStringList{"Waypoints file already exists, overwrite?"});
  EXPECT_FALSE(ReadFileBytes(FDrive + "/My POIs/Harvex 4 Waypoints.upt").contains("Changed"));
  Asked.clear();
  // Accepting asks both questions, waypoints first and then the route, and the new name reaches
  // the file.
  EXPECT_TRUE(WriteMagellanFiles(FDatabase, FDrive + "/", "Harvex 4", Answer(true)));
  EXPECT_EQ(Asked, (QStringList{"Waypoints file already exists, overwrite?", "Route file already exists, overwrite?"}));
  EXPECT_TRUE(ReadFileBytes(FDrive + "/My POIs/Harvex 4 Waypoints.upt").contains("Changed"));
}

}  // namespace
