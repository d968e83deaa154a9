/*
 * Writes waypoints and routes into a temporary folder laid out as a drive, with My POIs and Routes
 * subfolders, then reads them back with MglReadData into a second database of the same manager.
 * The files come either from the library's UPT and RTE file objects or from raw sentence bytes.
 * The tests check the round trip, that a bad line is reported while what came before it stays, and
 * that reading routes alone adds only the waypoints their points name.
 */
#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180;

class TMglDriveTest : public TKvLibTest {
 protected:
  // Each test gets a new folder with both subfolders; FDrive ends in a slash so file paths append
  // directly.
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_TRUE(FFolder.isValid());
    FDrive = FFolder.path() + "/";
    ASSERT_TRUE(QDir().mkpath(FDrive + "My POIs"));
    ASSERT_TRUE(QDir().mkpath(FDrive + "Routes"));
  }
  // Reads the chosen kinds from FDrive into FRead.
  void Read(int32_t Kinds, IKvError*& Error) { MglReadData(FDrive.toStdString(), FRead, Kinds, Error); }
  // Renders each route as its name followed by its point names, space-separated, and checks that
  // every point is tied to a waypoint.
  static std::vector<std::string> Routes(const IWaypointDatabase* D) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < D->GetRouteCount(); ++I) {
      const IWaypointRoute* R = D->GetRoute(I);
      std::string Text(R->GetName()->View());
      for (int32_t J = 0; J < R->GetPointCount(); ++J) {
        Text += " " + std::string(R->GetPoint(J)->GetName()->View());
        EXPECT_NE(R->GetPoint(J)->GetWaypoint(), nullptr) << "route points lie at waypoints";
      }
      Out.push_back(Text);
    }
    return Out;
  }
  static std::vector<std::string> Names(const IWaypointDatabase* D) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < D->GetWaypointCount(); ++I) Out.emplace_back(D->GetWaypoint(I)->GetName()->View());
    return Out;
  }

  // Created under the test home and removed when the fixture is destroyed.
  QTemporaryDir FFolder{TestHome() + "/drive-XXXXXX"};
  QString FDrive;
  TKvPtr<IWaypointManager> FManager{WaypointManagerCreate({}, WaypointManagerPrivate)};
  IWaypointDatabase* FWritten = FManager->FindDatabase("DatabaseUpload");
  // FWritten feeds the file writers; FRead receives what MglReadData reads, so the two never mix.
  IWaypointDatabase* FRead = FManager->FindDatabase("Downloaded data");
};

TEST_F(TMglDriveTest, ReadsBackWhatWeWrite) {
  struct {
    const char* Name;
    const char* Comment;
    double Lat, Lon, Height;
  } const Points[] = {{"Harbour", "Quay 3", -(52 + 22.2 / 60), -(4 + 53.4 / 60), 12},
                      {"WPT2", "", 48 + 7.038 / 60, 11 + 31.0 / 60, 0},
                      {"Far east", "date line", 0.5, 179.999, -3}};
  TKvPtr<IWaypointList> Waypoints(WaypointListCreate(0));
  TKvPtr<IWaypointRouteList> RouteList(WaypointRouteListCreate(0));
  IKvError* E = nullptr;
  std::vector<IWaypoint*> Made;
  for (const auto& P : Points) {
    IWaypoint* W = FWritten->AddWaypoint({P.Lat * Deg, P.Lon * Deg, P.Height}, nullptr, E);
    W->SetName(P.Name, E);
    W->SetComment(P.Comment, E);
    Waypoints->Add(W);
    Made.push_back(W);
  }
  // Three points: the second sentence of the route holds one.
  IWaypointRoute* Route = FWritten->AddRoute(E);
  Route->SetName("Bay tour", E);
  // Three points: the route's second sentence holds the third.
  for (IWaypoint* W : {Made[0], Made[1], Made[2]}) Route->InsertPoint(Route->GetPointCount(), {}, 50, W, E);
  RouteList->Add(Route);
  ASSERT_EQ(E, nullptr) << Why(E);
  TKvPtr<IMglFile> Upt(MglUPTFileCreate());
  Upt->SetItems(Waypoints.get());
  // Both file names sit in the subfolders the reader scans.
  Upt->SaveToFile((FDrive + "My POIs/Harvex Waypoints.upt").toStdString(), E);
  TKvPtr<IMglFile> Rte(MglRTEFileCreate());
  Rte->SetItems(RouteList.get());
  Rte->SaveToFile((FDrive + "Routes/Harvex Routes.rte").toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);

  Read(NavMsgDownloadWaypoints | NavMsgDownloadRoutes, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_EQ(FRead->GetWaypointCount(), 3);
  for (int32_t I = 0; I < 3; ++I) {
    const IWaypoint* W = FRead->GetWaypoint(I);
    SCOPED_TRACE(Points[I].Name);
    EXPECT_EQ(W->GetName()->View(), Points[I].Name);
    EXPECT_EQ(W->GetComment()->View(), Points[I].Comment);
    // Thousandths of a minute on the drive: within a metre.
    EXPECT_NEAR(W->GetLatitude(), Points[I].Lat * Deg, 1.5e-7);
    // A thousandth of a minute is about 2.9e-7 radians; rounding to it errs by at most half, under
    // 1.5e-7.
    EXPECT_NEAR(W->GetLongitude(), Points[I].Lon * Deg, 1.5e-7);
    EXPECT_DOUBLE_EQ(W->GetHeight(), Points[I].Height);
  }
  EXPECT_EQ(Routes(FRead), (std::vector<std::string>{"Bay tour Harbour WPT2 Far east"}));
}

TEST_F(TMglDriveTest, ABadLineIsNamedAndWhatCameBeforeItStays) {
  // The second file (in name order) has a line whose checksum was changed; the route file is not
  // reached.
  ASSERT_TRUE(WriteFileBytes(FDrive + "My POIs/a.UPT", "$PMGNWPL,4807.038,N,01131.000,E,0,M,WPT2,,a*37\r\n"));
  ASSERT_TRUE(WriteFileBytes(FDrive + "My POIs/b.upt",
                             "$PMGNWPL,5222.200,S,00453.400,W,0,M,Harbour,Quay 3,a*26\r\n"
                             "\r\n"
                             "$PMGNWPL,5222.200,S,00453.400,W,0,M,Harbour,Quay 4,a*26\r\n"
                             "$PMGNWPL,5000.000,N,00100.000,W,0,M,Late,,a*00\r\n"));
  ASSERT_TRUE(WriteFileBytes(FDrive + "Routes/r.rte", "$PMGNRTE,1,1,c,R,WPT2,a,Harbour,a*00\r\n"));
  IKvError* E = nullptr;
  Read(NavMsgDownloadWaypoints | NavMsgDownloadRoutes, E);
  ASSERT_NE(E, nullptr);
  const std::string Text(ErrorToStr(E)->View());
  EXPECT_NE(Text.find("b.upt, line 3"), std::string::npos) << Text;
  EXPECT_NE(Text.find("checksum"), std::string::npos) << Text;
  EXPECT_EQ(Names(FRead), (std::vector<std::string>{"WPT2", "Harbour"}));
  // The read stops at the bad line, before the route file.
  EXPECT_EQ(FRead->GetRouteCount(), 0);
}

TEST_F(TMglDriveTest, RoutesAloneBringOnlyTheWaypointsOfTheirPoints) {
  ASSERT_TRUE(WriteFileBytes(FDrive + "My POIs/w.upt",
                             "$PMGNWPL,4807.038,N,01131.000,E,0,M,WPT2,,a*37\r\n"
                             "$PMGNWPL,5222.200,S,00453.400,W,0,M,Harbour,Quay 3,a*26\r\n"));
  // Two routes: one naming a point no file holds (left out), one left with a single point (not
  // made).
  ASSERT_TRUE(WriteFileBytes(FDrive + "Routes/r.rte",
                             "$PMGNRTE,2,1,c,Bay tour,Harbour,a,WPT2,a*61\r\n"
                             "$PMGNRTE,2,2,c,Bay tour,Gone,a*10\r\n"
                             "$PMGNRTE,1,1,c,Short,Gone,a,WPT2,a*24\r\n"));
  IKvError* E = nullptr;
  Read(NavMsgDownloadRoutes, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Harbour comes before WPT2, in the order the route names them rather than the file order.
  EXPECT_EQ(Names(FRead), (std::vector<std::string>{"Harbour", "WPT2"}));
  EXPECT_EQ(Routes(FRead), (std::vector<std::string>{"Bay tour Harbour WPT2"}));
  // Asking for tracks alone reads nothing and sets no error.
  Read(NavMsgDownloadTracks, E);
  EXPECT_EQ(E, nullptr) << "the drive keeps no tracks we read: nothing, and no error";
}

}  // namespace
