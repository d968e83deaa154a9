/*
 * Drives a navigation transfer device over the serial line of a Magellan receiver emulator. It
 * checks the exact sentences the emulator hears, the answers it gives and the progress reports the
 * transfer posts. Each transfer test connects through Connect, asks for device info with Request,
 * then starts an upload or download. The transfer reports through the fixture's single progress
 * stage, whose callback appends to FEvents, and the test waits until FEvents.Finished holds.
 * Release of the line is checked by reopening the emulator's slave port. The last test lets
 * gpsbabel read the emulator's waypoints as a second host would.
 */
#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/EventWait.h"
#include "support/GarminEmulator.h"
#include "support/MagellanEmulator.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>

#include <numbers>

namespace {

// Degrees-to-radians factor: positions go to the library multiplied by it, so 45 * Deg is 45
// degrees in radians.
constexpr double Deg = std::numbers::pi / 180;

// The sentences of the protocol, checksums worked out by hand.
const std::string Version = "$PMGNCMD,VERSION*28\r\n";
const std::string HandOn = "$PMGNCMD,HANDON*70\r\n";
const std::string HandOff = "$PMGNCMD,HANDOFF*3E\r\n";
const std::string End = "$PMGNCMD,END*3D\r\n";
const std::string Buoy = "$PMGNWPL,4500.000,N,09000.000,W,12,M,BUOY1,SAFE WATER,a*29\r\n";
const std::string Wpt2 = "$PMGNWPL,5230.500,N,00430.250,E,0,M,WPT2,,a*34\r\n";
const std::string Wpt3 = "$PMGNWPL,5100.000,S,17959.999,E,0,M,WPT3,,a*27\r\n";
// Route 7 spans two sentences, numbered 1 and 2 of 2: the first carries BUOY1 and WPT2, the second
// WPT3.
const std::string Route1 = "$PMGNRTE,2,1,c,7,BUOY1,a,WPT2,a*51\r\n";
const std::string Route2 = "$PMGNRTE,2,2,c,7,WPT3,a*02\r\n";

// Collects what the device reports: Ready counts device-info answers, Failed keeps failure codes,
// and Progress keeps a copy of each progress report in order.
struct TEvents {
  int Ready = 0;
  std::vector<int32_t> Failed;
  std::vector<TTransferProgress> Progress;
  // Finished once the latest report is stage 5 or carries a nonzero error; false before any
  // report, which the Abort test relies on.
  bool Finished() const { return !Progress.empty() && (Progress.back().Stage == 5 || Progress.back().Error != 0); }
};

// Fixture with one emulated connection, one waypoint database to upload from or download into, and
// one progress stage reused by every transfer.
class TMagellanSerialTest : public TKvLibTest {
 protected:
  // A receiver of the Magellan NMEA series on the emulator's line. The timeout is long where the
  // test waits for none, so that a slow machine never sees a sentence sent again.
  void Connect(const TMagellanEmulator& Gps, int32_t Model = 1, double Timeout = 10) {
    FSetup.Connect(Gps.Slave(), 4, NavMsgProtocolNMEA);
    FDevice = FSetup.Device;
    ASSERT_NE(FDevice, nullptr);
    IKvError* E = nullptr;
    FDevice->SelectModel(4, Model, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    // Tests that expect a resend or a failure pass 3 or 0.4 here so the retries come within the
    // wait.
    FDevice->SetTimings(Timeout, 0.01);
  }
  // All three callbacks write through the FEvents pointer: success increments Ready, failure
  // stores its code, and a port failure fails the test. Returns whether either answer came in
  // WaitUntil's time; callers check which one it was.
  bool Request() {
    FDevice->RequestDeviceInfo([](void* D) { ++static_cast<TEvents*>(D)->Ready; }, &FEvents,
                               [](void* D, int32_t Code) { static_cast<TEvents*>(D)->Failed.push_back(Code); },
                               &FEvents, [](void*, INavMsgDevice*, int32_t, bool) { ADD_FAILURE() << "port failed"; },
                               nullptr);
    return WaitUntil([&] { return FEvents.Ready + FEvents.Failed.size() > 0; });
  }
  // Reinitialises the same stage for each transfer; the callback copies each report, so each entry
  // in Progress keeps the values it had when it was reported.
  TProgressStage& Stage() {
    ProgressStageInit1(
        FStage, 1.0f, 0, [](void* D, TProgressStage* S) { static_cast<TEvents*>(D)->Progress.push_back(*S->Progress); },
        &FEvents, 0);
    return FStage;
  }
  // Three waypoints and a route through them, numbered 7.
  void UploadThreeAndARoute() {
    // One error slot shared by all building calls; it is checked once, after the route is
    // complete.
    IKvError* E = nullptr;
    IWaypoint* A = FDatabase->AddWaypoint({45 * Deg, -90 * Deg, 12}, nullptr, E);
    A->SetName("BUOY1", E);
    A->SetComment("SAFE WATER", E);
    IWaypoint* B = FDatabase->AddWaypoint({52.5083333333 * Deg, 4.5041666667 * Deg, 0}, nullptr, E);
    B->SetName("WPT2", E);
    IWaypoint* C = FDatabase->AddWaypoint({-51 * Deg, (179 + 59.999 / 60) * Deg, 0}, nullptr, E);
    C->SetName("WPT3", E);
    IWaypointRoute* R = FDatabase->AddRoute(E);
    // Inserting at the current point count appends, so the route runs BUOY1, WPT2, WPT3.
    for (IWaypoint* W : {A, B, C}) R->InsertPoint(R->GetPointCount(), {}, 50, W, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    const int32_t Numbers[] = {7};
    // Upload only starts the transfer; callers wait on FEvents.Finished for its reports.
    FDevice->Upload(FDatabase, 0, Numbers, 1, false, Stage(), E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  // True when the slave line opens again, meaning the device no longer holds it; Port closes when
  // the function returns.
  static bool PortFree(const std::string& Slave) {
    QSerialPort Port(QString::fromStdString(Slave));
    return Port.open(QIODevice::ReadWrite);
  }
  TTransferSetup FSetup;
  INavMsgTransferDevice* FDevice = nullptr;
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate({}, WaypointManagerPrivate)};
  // Members initialise in declaration order, so FWaypoints exists before this lookup.
  IWaypointDatabase* FDatabase = FWaypoints->FindDatabase("DatabaseUpload");
  TProgressStage FStage;
  TEvents FEvents;
};

TEST_F(TMagellanSerialTest, AsksTheReceiverForItsVersion) {
  TMagellanEmulator Gps({});
  Connect(Gps);
  ASSERT_TRUE(Request());
  EXPECT_EQ(FEvents.Ready, 1);
  // A device-info request sends only the VERSION command.
  EXPECT_EQ(Gps.Sentences(), std::vector<std::string>{Version});
  EXPECT_EQ(Gps.Answers(), std::vector<std::string>{"$PMGNVER,24,3.02,MAGELLAN 315*76\r\n"});
  uint8_t Flags = 0;
  IKvError* E = nullptr;
  FDevice->GetDeviceInfo(Flags, E);
  EXPECT_EQ(E, nullptr);
  EXPECT_EQ(Flags, 0x77) << "waypoints, routes and tracks both ways; no proximity waypoints";
  EXPECT_EQ(FDevice->GetModelName(0)->View(), "315") << "the page puts the brand before it";
  EXPECT_EQ(FDevice->GetModelName(1)->View(), "");
  EXPECT_EQ(FDevice->GetUnitID(), 24);
  // The version text 3.02 of the answer is expected as 0x03020000.
  EXPECT_EQ(FDevice->GetSoftwareVersion(), 0x03020000u);
  // After a successful request the device keeps the port until ReleasePort.
  EXPECT_TRUE(FDevice->IsBusy());
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TMagellanSerialTest, ASilentReceiverDoesNotRespond) {
  TMagellanEmulator Gps({.Silent = true});
  // A 0.4 timeout makes the not-responding failure come quickly.
  Connect(Gps, 1, 0.4);
  ASSERT_TRUE(Request());
  EXPECT_EQ(FEvents.Failed, std::vector<int32_t>{NavMsgErrorNotResponding});
  // A failed request gives the port back without ReleasePort.
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_EQ(FDevice->GetModelName(0)->View(), "");
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TMagellanSerialTest, UploadsWaypointsAndARouteWithTheHandshake) {
  // The receiver keeps talking positions meanwhile; they are no confirmations.
  TMagellanEmulator Gps({.Chatter = true});
  Connect(Gps);
  ASSERT_TRUE(Request());
  UploadThreeAndARoute();
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  // Waited for separately: Finished says nothing about which sentences the emulator has already
  // read.
  ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 9; })) << testing::PrintToString(Gps.Sentences());
  EXPECT_EQ(Gps.Sentences(),
            (std::vector<std::string>{Version, HandOn, Buoy, Wpt2, Wpt3, Route1, Route2, End, HandOff}));
  // Answers()[1] is the emulator's reply to HANDON, after the VERSION reply.
  EXPECT_EQ(Gps.Answers()[1], "$PMGNCSM,70*62\r\n") << "the handshake command is confirmed too";
  EXPECT_FALSE(Gps.Handshake()) << "navigation gets a receiver that talks plain NMEA again";

  const std::vector<TTransferProgress>& P = FEvents.Progress;
  ASSERT_EQ(P.size(), 9u);  // start, seven confirmed sentences, finished
  EXPECT_EQ(P[0].Stage, 0);
  EXPECT_EQ(P[0].TotalMax, 7);
  // Index trace: P[1] follows HANDON, P[2] BUOY1, P[3] and P[4] the other waypoints, P[5] the
  // first route sentence, P[6] the second, P[7] END, P[8] the final report.
  EXPECT_EQ(P[2].Stage, 2);
  EXPECT_EQ(P[2].WaypointCount, 1);
  EXPECT_EQ(P[5].Stage, 3);
  EXPECT_EQ(P[5].RouteCount, 0) << "a route counts once its last sentence is through";
  EXPECT_EQ(P[5].RoutePointCount, 2);
  EXPECT_EQ(P[8].Stage, 5);
  EXPECT_EQ(P[8].Error, 0);
  EXPECT_EQ(P[8].WaypointCount, 3);
  EXPECT_EQ(P[8].RouteCount, 1);
  EXPECT_EQ(P[8].RoutePointCount, 3);
  // All seven sentences confirmed: TotalPosition reaches TotalMax.
  EXPECT_EQ(P[8].TotalPosition, 7);
  EXPECT_TRUE(FDevice->IsBusy()) << "the line stays the transfer's until it is released";
  IKvError* E = nullptr;
  FDevice->ReleasePort(E);
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TMagellanSerialTest, SendsASentenceAgainUntilItIsConfirmed) {
  struct Case {
    const char* Name;
    TMagellanEmulator::TOptions Options;
  };
  // In both cases the emulator fails WPT2 once, so WPT2 is heard twice and the upload still
  // succeeds.
  const Case Cases[] = {{"not confirmed", {.UnconfirmedSentence = 2}},
                        {"confirmed with a wrong checksum", {.GarbledSentence = 2}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Per-case reset: events cleared and the database emptied, so the second upload sends the same
    // three waypoints and route again.
    FEvents = {};
    IKvError* E = nullptr;
    FDatabase->Clear(E);
    ASSERT_EQ(E, nullptr) << Why(E);
    TMagellanEmulator Gps(C.Options);
    Connect(Gps, 1, 3);
    ASSERT_TRUE(Request());
    UploadThreeAndARoute();
    ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
    EXPECT_EQ(FEvents.Progress.back().Stage, 5);
    // Ten sentences: the nine of a clean upload plus the repeated WPT2.
    ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 10; }));
    EXPECT_EQ(Gps.Sentences(),
              (std::vector<std::string>{Version, HandOn, Buoy, Wpt2, Wpt2, Wpt3, Route1, Route2, End, HandOff}));
  }
}

TEST_F(TMagellanSerialTest, AReceiverFallingSilentFailsTheUploadAfterThreeTries) {
  // The emulator confirms two sentences, HANDON and BUOY1, then none, so WPT2 goes out three times
  // before the upload fails.
  TMagellanEmulator Gps({.ConfirmSentences = 2});
  Connect(Gps, 1, 3);
  ASSERT_TRUE(Request());
  UploadThreeAndARoute();
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  const TTransferProgress& Last = FEvents.Progress.back();
  EXPECT_EQ(Last.Error, NavMsgErrorNotResponding);
  // Only the two confirmed sentences count toward the position.
  EXPECT_EQ(Last.TotalPosition, 2);
  EXPECT_EQ(Gps.Sentences(), (std::vector<std::string>{Version, HandOn, Buoy, Wpt2, Wpt2, Wpt2}));
  // On failure no END or HANDOFF is sent and the port is given back.
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TMagellanSerialTest, AbortEndsTheTransferOnTheReceiver) {
  TMagellanEmulator Gps({.ConfirmSentences = 2});
  // A 30 timeout keeps WPT2 from being resent before Abort.
  Connect(Gps, 1, 30);
  ASSERT_TRUE(Request());
  UploadThreeAndARoute();
  // Four sentences: VERSION, HANDON, BUOY1 and the unconfirmed WPT2.
  ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 4; }));
  FDevice->Abort();
  ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 6; }));
  EXPECT_EQ(Gps.Sentences()[4], End);
  EXPECT_EQ(Gps.Sentences()[5], HandOff);
  EXPECT_FALSE(Gps.Handshake());
  // Pending events are processed once, so a late report would reach FEvents before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(FEvents.Finished()) << "no report after Abort";
}

TEST_F(TMagellanSerialTest, UploadsATrack) {
  TMagellanEmulator Gps({});
  Connect(Gps);
  ASSERT_TRUE(Request());
  // 15 June 2024 10:15 UTC, then a point without a time.
  const TNavMsgTrackPoint Points[] = {{52.5083333333 * Deg, 4.5041666667 * Deg, 45458 + 10.25 / 24},
                                      {52.5166666667 * Deg, 4.5166666667 * Deg, 0}};
  IKvError* E = nullptr;
  // Each point's sentence carries the name; the point with time 0 gets empty time and date fields.
  FDevice->UploadTrack("MORNING", Points, 2, Stage(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  const TTransferProgress& Last = FEvents.Progress.back();
  EXPECT_EQ(Last.Stage, 5);
  EXPECT_EQ(Last.TrackCount, 1);
  EXPECT_EQ(Last.TrackPointCount, 2);
  // Stage 4 is expected for track points, where waypoints give 2 and routes 3.
  EXPECT_EQ(FEvents.Progress[2].Stage, 4);
  ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 6; }));
  // Day 45458 plus 10.25 hours gives the time 101500.00 and the date 150624; 52.5166666667 degrees
  // becomes 5231.000.
  EXPECT_EQ(Gps.Sentences(),
            (std::vector<std::string>{Version, HandOn,
                                      "$PMGNTRK,5230.500,N,00430.250,E,00000,M,101500.00,A,MORNING,150624*2E\r\n",
                                      "$PMGNTRK,5231.000,N,00431.000,E,00000,M,,A,MORNING,*03\r\n", End, HandOff}));
}

TEST_F(TMagellanSerialTest, DownloadsWaypointsRoutesAndATrackConfirmingEachSentence) {
  // NMEAMakeSentence adds the checksum and CR LF; the empty name field makes the download name the
  // track Track 1.
  const std::string Trk1 = NMEAMakeSentence("PMGNTRK,5230.500,N,00430.250,E,00003,M,101500.00,A,,150624");
  const std::string Trk2 = NMEAMakeSentence("PMGNTRK,5231.000,N,00431.000,E,00003,M,101510.50,A,,150624");
  // The third waypoint is sent twice, as a receiver does that missed its confirmation.
  TMagellanEmulator Gps({.Chatter = true,
                         .Waypoints = {Buoy, Wpt2, Wpt3},
                         .Routes = {Route1, Route2},
                         .Track = {Trk1, Trk2},
                         .RepeatSentence = 2});
  Connect(Gps);
  ASSERT_TRUE(Request());
  TKvPtr<INavTrackList> Tracks(NavTrackListCreate());
  Tracks->SetOwnership(1);
  IKvError* E = nullptr;
  FDevice->Download(FDatabase, Tracks.get(), NavMsgDownloadWaypoints | NavMsgDownloadRoutes | NavMsgDownloadTracks,
                    Stage(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  const TTransferProgress& Last = FEvents.Progress.back();
  EXPECT_EQ(Last.Stage, 5);
  EXPECT_EQ(Last.WaypointCount, 3);
  EXPECT_EQ(Last.RouteCount, 1);
  EXPECT_EQ(Last.RoutePointCount, 3);
  EXPECT_EQ(Last.TrackCount, 1);
  EXPECT_EQ(Last.TrackPointCount, 2);

  ASSERT_EQ(FDatabase->GetWaypointCount(), 3) << "a sentence heard twice is kept once";
  const IWaypoint* A = FDatabase->GetWaypoint(0);
  EXPECT_EQ(A->GetName()->View(), "BUOY1");
  EXPECT_EQ(A->GetComment()->View(), "SAFE WATER");
  EXPECT_NEAR(A->GetLatitude(), 45 * Deg, 1e-9);
  EXPECT_NEAR(A->GetLongitude(), -90 * Deg, 1e-9);
  EXPECT_DOUBLE_EQ(A->GetHeight(), 12);
  EXPECT_NEAR(FDatabase->GetWaypoint(2)->GetLatitude(), -51 * Deg, 1e-9);
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  const IWaypointRoute* R = FDatabase->GetRoute(0);
  // The route takes its number, 7, as its name.
  EXPECT_EQ(R->GetName()->View(), "7");
  ASSERT_EQ(R->GetPointCount(), 3);
  // The route point refers to the database waypoint of the same name, not to a copy.
  EXPECT_EQ(R->GetPoint(2)->GetWaypoint(), FDatabase->GetWaypoint(2));
  ASSERT_EQ(Tracks->GetCount(), 1);
  const INavTrack* T = Tracks->GetItem(0);
  EXPECT_EQ(T->GetName()->View(), "Track 1");
  ASSERT_EQ(T->GetPointCount(), 2);
  EXPECT_NEAR(T->GetStartTime(), 45458 + 10.25 / 24, 1e-8);
  EXPECT_NEAR((T->GetEndTime() - T->GetStartTime()) * 86400, 10.5, 1e-4);

  // Each sentence of the receiver confirmed with its own checksum, byte for byte.
  ASSERT_TRUE(WaitUntil([&] { return Gps.Sentences().size() == 17; }));
  const std::vector<std::string> Heard = Gps.Sentences();
  // Each CSM carries the checksum of the sentence it confirms: 29 for BUOY1, 34 for WPT2, 27 twice
  // for the repeated WPT3, 3D for END.
  EXPECT_EQ(
      std::vector<std::string>(Heard.begin(), Heard.begin() + 8),
      (std::vector<std::string>{Version, HandOn, "$PMGNCMD,WAYPOINT*71\r\n", "$PMGNCSM,29*6E\r\n", "$PMGNCSM,34*62\r\n",
                                "$PMGNCSM,27*60\r\n", "$PMGNCSM,27*60\r\n", "$PMGNCSM,3D*12\r\n"}));
  // Index 8 requests routes; 9 to 11 confirm the two route sentences and END, so 12 requests the
  // track, which then has two points.
  EXPECT_EQ(Heard[8], "$PMGNCMD,ROUTE*2B\r\n");
  EXPECT_EQ(Heard[12], "$PMGNCMD,TRACK,2*23\r\n");
  EXPECT_EQ(Heard.back(), HandOff);
}

TEST_F(TMagellanSerialTest, RoutesAloneBringTheWaypointsTheirPointsAreFoundAmong) {
  TMagellanEmulator Gps({.Waypoints = {Buoy, Wpt2}, .Routes = {Route1, Route2}});
  Connect(Gps);
  ASSERT_TRUE(Request());
  TKvPtr<INavTrackList> Tracks(NavTrackListCreate());
  IKvError* E = nullptr;
  // Only routes are asked for; the waypoints come along as the route points are resolved.
  FDevice->Download(FDatabase, Tracks.get(), NavMsgDownloadRoutes, Stage(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Stage, 5);
  // A count of -1 marks a kind that was not downloaded.
  EXPECT_EQ(FEvents.Progress.back().TrackCount, -1) << "tracks were not asked for";
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  // WPT3 is not among the receiver's waypoints: the point has no position to take.
  EXPECT_EQ(FDatabase->GetRoute(0)->GetPointCount(), 2);
  EXPECT_EQ(FDatabase->GetWaypointCount(), 2);
  ASSERT_TRUE(WaitUntil([&] { return !Gps.Sentences().empty() && Gps.Sentences().back() == HandOff; }));
  // No track command goes out when tracks were not requested.
  for (const std::string& S : Gps.Sentences()) EXPECT_EQ(S.find("TRACK"), std::string::npos) << S;
}

TEST_F(TMagellanSerialTest, AReceiverFallingSilentWhileSendingFailsTheDownload) {
  // The emulator sends two waypoints and then stops.
  TMagellanEmulator Gps({.Waypoints = {Buoy, Wpt2, Wpt3}, .SendSentences = 2});
  Connect(Gps, 1, 3);
  ASSERT_TRUE(Request());
  TKvPtr<INavTrackList> Tracks(NavTrackListCreate());
  IKvError* E = nullptr;
  FDevice->Download(FDatabase, Tracks.get(), NavMsgDownloadWaypoints, Stage(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Error, NavMsgErrorNotResponding);
  // The two waypoints received before the silence are counted and kept.
  EXPECT_EQ(FEvents.Progress.back().WaypointCount, 2);
  EXPECT_EQ(FDatabase->GetWaypointCount(), 2) << "what came before stays";
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TMagellanSerialTest, NameRulesOfTheMagellanModels) {
  struct Case {
    const char* Name;
    int32_t Model;
    int32_t WaypointName, Comment, RouteName, NumberMin, NumberMax, MaxPoints;
    char32_t SmallA;  // what becomes of "a" in a waypoint name
  };
  // Expected capabilities per model, 0 to 2, as passed to SelectModel.
  const Case Cases[] = {
      {"not specified", 0, 8, -1, -1, 1, 20, 30, U'A'},
      {"NMEA series", 1, 8, 30, -1, 1, 20, 30, U'A'},
      {"drive series", 2, 20, 30, 20, -1, -1, 50, U'a'},
  };
  TMagellanEmulator Gps({});
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case reconnects to the same emulator with another model.
    Connect(Gps, C.Model);
    TWaypointCaps W;
    TRouteCaps R;
    IKvError* E = nullptr;
    FDevice->GetWaypointCaps(W, E);
    FDevice->GetRouteCaps(R, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    EXPECT_EQ(W.Name.MaxLength, C.WaypointName);
    EXPECT_EQ(W.Comment.MaxLength, C.Comment);
    EXPECT_EQ(R.Name.MaxLength, C.RouteName);
    EXPECT_EQ(R.NumberMin, C.NumberMin);
    EXPECT_EQ(R.NumberMax, C.NumberMax);
    EXPECT_EQ(R.MaxPoints, C.MaxPoints);
    // Models 0 and 1 map to upper case ("a" to "A", é to E); the drive series keeps lower case (é
    // to e).
    EXPECT_EQ(NavMsgMapChar(&W.Name, U'a'), C.SmallA);
    EXPECT_EQ(NavMsgMapChar(&W.Name, U'é'), C.SmallA == U'A' ? U'E' : U'e');
    // The sentence's separators never reach a name.
    for (const char32_t Reserved : {U',', U'*', U'$'}) EXPECT_EQ(NavMsgMapChar(&W.Name, Reserved), 0u);
  }
}

}  // namespace

namespace {

// gpsbabel (from Debian, installed by scripts/setup) reading the waypoints of the receiver on
// Slave with its magellan driver, Options after the driver's name; the GPX it writes, or "" with
// Why set.
QByteArray GpsbabelWaypoints(const std::string& Slave, const QString& Options, const QString& Folder,
                             std::string& Why) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
  if (Program.isEmpty()) {
    Why = "gpsbabel is not installed (scripts/setup installs it)";
    return {};
  }
  const QString Out = Folder + QStringLiteral("/fromreceiver.gpx");
  QProcess P;
  // -w reads waypoints only; Options are appended to the driver name; output is GPX written to
  // Out.
  P.start(Program, {"-w", "-i", "magellan" + Options, "-f", QString::fromStdString(Slave), "-o", "gpx", "-F", Out});
  // The process gets 60 s; on timeout it is killed and then waited for so it ends before
  // returning.
  if (!P.waitForFinished(60000)) {
    P.kill();
    P.waitForFinished();
    Why = "gpsbabel did not finish: " + P.readAllStandardError().toStdString();
    return {};
  }
  if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
    Why = "gpsbabel failed: " + P.readAllStandardError().toStdString();
    return {};
  }
  QFile File(Out);
  // When the file cannot be opened, Why is set and readAll returns an empty array.
  if (!File.open(QIODevice::ReadOnly)) Why = "gpsbabel wrote no file";
  return File.readAll();
}

}  // namespace

// A second host, gpsbabel's magellan driver, reads the emulator's waypoints as it reads a
// receiver's, with its default options and without acknowledgements, while the receiver talks
// positions until told to stop.
TEST_F(TMagellanSerialTest, GpsbabelReadsWaypointsFromTheEmulator) {
  // Two passes: the driver's default options, then noack.
  for (const QString& Options : {QString(), QStringLiteral(",noack")}) {
    SCOPED_TRACE(Options.toStdString());
    // A fresh emulator per pass, so each pass starts with the handshake in its default state.
    TMagellanEmulator Gps({.Chatter = true, .Waypoints = {Buoy, Wpt2, Wpt3}});
    ASSERT_FALSE(Gps.Slave().empty());
    std::string Why;
    const QByteArray Gpx = GpsbabelWaypoints(Gps.Slave(), Options, FHome, Why);
    std::string Heard;
    for (const std::string& S : Gps.Sentences()) Heard += S;
    // On failure, prints everything the emulator heard, to show where gpsbabel stopped.
    ASSERT_EQ(Why, "") << "the emulator heard:\n" << Heard;
    EXPECT_EQ(Gpx.count("<wpt "), 3) << Gpx.toStdString();
    // BUOY1's 45 and -90 degrees, written with nine decimals in the GPX.
    EXPECT_TRUE(Gpx.contains("<wpt lat=\"45.000000000\" lon=\"-90.000000000\">")) << Gpx.toStdString();
    EXPECT_TRUE(Gpx.contains("<name>BUOY1</name>"));
    EXPECT_TRUE(Gpx.contains("<cmt>SAFE WATER</cmt>"));
    EXPECT_TRUE(Gpx.contains("<wpt lat=\"52.508333333\" lon=\"4.504166667\">"));
    EXPECT_TRUE(Gpx.contains("<name>WPT3</name>"));
    // It turns the handshake off, as every host may, and sends no confirmation: the receiver
    // sends every waypoint without waiting for one.
    EXPECT_EQ(Heard.find("$PMGNCMD,WAYPOINT*71\r\n") != std::string::npos, true) << Heard;
    // Neither option set sends a confirmation.
    EXPECT_EQ(Heard.find("PMGNCSM"), std::string::npos) << Heard;
    EXPECT_FALSE(Gps.Handshake());
  }
}
