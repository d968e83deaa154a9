/*
 * Drives INavMsgTransferDevice against emulated receivers on pseudo-terminals and an emulated USB
 * link. It covers device-info requests, uploads of waypoints, routes and tracks, downloads of
 * every kind, resending refused or damaged packets, silent receivers, Abort and EndDownload, port
 * failures and NMEA sentences both ways. TTransferTest connects through TTransferSetup. Most tests
 * call Request, wait for Answered, then Upload or Download with a progress stage whose callback
 * copies each report into FEvents. Callbacks come from the event loop, so results are awaited with
 * WaitUntil and then checked on the emulator's side, as raw line bytes or as decoded packet ids.
 */
#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvGarminRecords.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/GarminEmulator.h"
#include "support/GarminUSBEmulator.h"
#include "support/PseudoTerminal.h"
#include "support/EventWait.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

// Degrees to radians: the tests give positions in degrees while waypoint angles are set and
// compared in radians.
constexpr double Deg = std::numbers::pi / 180;

// Builds a string of raw bytes, each value cut to a char, so expected line bytes can be searched
// for in what the emulator received.
std::string Bytes(std::initializer_list<int> List) {
  std::string S;
  for (const int B : List) S += static_cast<char>(B);
  return S;
}


// What the device reported, in the order it came.
struct TEvents {
  // Count of successful RequestDeviceInfo answers; the two lists below hold the failure codes and
  // the port failures with whether they came while opening.
  int Ready = 0;
  std::vector<int32_t> Failed;
  std::vector<std::pair<int32_t, bool>> PortFailed;
  // A copy of every progress report of the current run, in arrival order.
  std::vector<TTransferProgress> Progress;
  // A run has ended once the last report is stage 5 or carries an error; an empty list means
  // nothing has come yet.
  bool Finished() const { return !Progress.empty() && (Progress.back().Stage == 5 || Progress.back().Error != 0); }
};

class TTransferTest : public TKvLibTest {
 protected:
  void Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
    FSetup.Connect(Slave, Brand, Protocol);
    // FSetup keeps the device; a null device is allowed here, and the timings are then skipped.
    FDevice = FSetup.Device;
    // An answer timeout only a dead receiver reaches, however busy the machine; the tests of a
    // receiver falling silent set their own.
    if (FDevice) FDevice->SetTimings(10, 0.01);
  }
  void Request() {
    // Each callback records into FEvents through the context pointer passed after it; Answered
    // waits for any one of the three.
    FDevice->RequestDeviceInfo([](void* D) { ++static_cast<TEvents*>(D)->Ready; }, &FEvents,
                               [](void* D, int32_t Code) { static_cast<TEvents*>(D)->Failed.push_back(Code); },
                               &FEvents,
                               [](void* D, INavMsgDevice*, int32_t Code, bool Opening) {
                                 static_cast<TEvents*>(D)->PortFailed.emplace_back(Code, Opening);
                               },
                               &FEvents);
  }
  bool Answered() {
    // True once any answer, success or failure, has arrived; false if WaitUntil gives up first.
    return WaitUntil([&] { return FEvents.Ready + FEvents.Failed.size() + FEvents.PortFailed.size() > 0; });
  }
  void Upload(const int32_t* Numbers, int32_t Count, bool Proximity, IKvError*& Error) {
    // Points FStage at FEvents again before each run, so every report of this run is appended to
    // FEvents.Progress.
    ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) {
      static_cast<TEvents*>(D)->Progress.push_back(*S->Progress);
    }, &FEvents, 0);
    // Error only tells whether the upload could start; how it ended comes later in the progress
    // reports.
    FDevice->Upload(FDatabase, 0, Numbers, Count, Proximity, FStage, Error);
  }
  IWaypoint* AddWaypoint(const char* Name, double Lat, double Lon, float Proximity = 0) {
    IKvError* E = nullptr;
    // Converts the degrees to radians here, so callers pass degrees.
    IWaypoint* W = FDatabase->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, E);
    W->SetName(Name, E);
    // Only a positive proximity is set, so by default a waypoint has none.
    if (Proximity > 0) W->SetProximity(Proximity, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }
  IWaypointRoute* AddRoute(const char* Name, std::initializer_list<IWaypoint*> Points) {
    IKvError* E = nullptr;
    IWaypointRoute* R = FDatabase->AddRoute(E);
    R->SetName(Name, E);
    // Inserts at the current point count, so the points keep the order they are given in.
    for (IWaypoint* W : Points) R->InsertPoint(R->GetPointCount(), {}, 50, W, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return R;
  }
  void Download(int32_t Kinds, IKvError*& Error) {
    FTracks->SetOwnership(1);
    ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) {
      static_cast<TEvents*>(D)->Progress.push_back(*S->Progress);
    }, &FEvents, 0);
    // As with Upload, Error only reports a refusal to start.
    FDevice->Download(FDatabase, FTracks.get(), Kinds, FStage, Error);
  }
  // Asks the receiver, downloads Kinds and waits for the end.
  void DownloadAll(int32_t Kinds) {
    Request();
    ASSERT_TRUE(Answered());
    ASSERT_EQ(FEvents.Ready, 1);
    IKvError* E = nullptr;
    Download(Kinds, E);
    ASSERT_EQ(E, nullptr) << Why(E);
    // Checked right after the call returns: a report delivered from inside Download would already
    // be in the list.
    EXPECT_TRUE(FEvents.Progress.empty()) << "reports come from the event loop";
    ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  }
  // The packets the host sent, ACKs and the product request left out.
  static std::vector<TGarminEmulator::TPacket> Sent(const TGarminEmulator& Gps) {
    // Ids 6 and 254 are dropped, leaving only the commands and data the host sent.
    std::vector<TGarminEmulator::TPacket> P;
    for (const auto& Packet : Gps.Packets())
      if (Packet.first != 6 && Packet.first != 254) P.push_back(Packet);
    return P;
  }
  // Finds the Nth waypoint with Name in database order, counting from 0. Nth is only decremented
  // on a name match, so Waypoint("ROCK", 1) is the second ROCK; null if there are fewer.
  const IWaypoint* Waypoint(std::string_view Name, int Nth = 0) const {
    for (int32_t I = 0; I < FDatabase->GetWaypointCount(); ++I)
      if (FDatabase->GetWaypoint(I)->GetName()->View() == Name && Nth-- == 0) return FDatabase->GetWaypoint(I);
    return nullptr;
  }

  // The port can be opened again once the device let go of it.
  static bool PortFree(const std::string& Slave) {
    QSerialPort Port(QString::fromStdString(Slave));
    // Opening succeeds only when no one holds the port; the QSerialPort closes it again when it
    // goes out of scope.
    return Port.open(QIODevice::ReadWrite);
  }

  TTransferSetup FSetup;
  INavMsgTransferDevice* FDevice = nullptr;
  // FDatabase is looked up in this manager by name, so FWaypoints must stay declared before
  // FDatabase for it to exist when FDatabase is initialised.
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate({}, WaypointManagerPrivate)};
  IWaypointDatabase* FDatabase = FWaypoints->FindDatabase("DatabaseUpload");
  TProgressStage FStage;
  TEvents FEvents;
  TKvPtr<INavTrackList> FTracks{NavTrackListCreate()};
};

// Angles in degrees as the receiver keeps them: to a semicircle, far below a centimetre.
void ExpectAt(const IWaypoint* W, double Lat, double Lon) {
  // An ASSERT in a void helper returns only from the helper; the calling test goes on after a null
  // W.
  ASSERT_NE(W, nullptr);
  EXPECT_NEAR(W->GetLatitude(), Lat * Deg, 1e-8);
  EXPECT_NEAR(W->GetLongitude(), Lon * Deg, 1e-8);
}

TEST_F(TTransferTest, AsksAGarminReceiverWhoItIs) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  EXPECT_EQ(FEvents.Ready, 0) << "callbacks come from the event loop, never from inside the call";
  // Busy from the request on: the device holds the port until ReleasePort.
  EXPECT_TRUE(FDevice->IsBusy());
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.Ready, 1);
  EXPECT_TRUE(FEvents.Failed.empty());
  // The product request of the vendor's published example, then the ACKs of the two answers. Ready
  // may come before the emulator has read the last ACK off the line.
  ASSERT_TRUE(WaitUntil([&] { return Gps.Received().size() >= 22; }));
  const std::string Sent = Gps.Received();
  EXPECT_EQ(Sent.substr(0, 6), Bytes({0x10, 0xFE, 0x00, 0x02, 0x10, 0x03}));
  EXPECT_EQ(Sent.substr(6), Bytes({0x10, 0x06, 0x02, 0xFF, 0x00, 0xF9, 0x10, 0x03,    // ACK product data
                                   0x10, 0x06, 0x02, 0xFD, 0x00, 0xFB, 0x10, 0x03}));  // ACK protocol array
  uint8_t Flags = 0;
  IKvError* E = nullptr;
  FDevice->GetDeviceInfo(Flags, E);
  EXPECT_EQ(E, nullptr);
  EXPECT_EQ(Flags, 0xFF);
  EXPECT_EQ(FDevice->GetModelName(0)->View(), "eTrex Legend");
  EXPECT_EQ(FDevice->GetUnitID(), 130);
  EXPECT_EQ(FDevice->GetSoftwareVersion(), 0x03460000u);  // 3.70
  TRouteCaps Routes;
  FDevice->GetRouteCaps(Routes, E);
  EXPECT_EQ(Routes.NumberMin, -1) << "D202 routes have names, no numbers";
  // Still busy after the answer; only ReleasePort frees the port, as the next checks show.
  EXPECT_TRUE(FDevice->IsBusy());
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, UploadsWaypointsAndARouteToAGarminReceiver) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // 16 waypoints: the count 0x10 of the records packet must be doubled on the line.
  IWaypoint* Buoy = AddWaypoint("BUOY1", 45, -90);
  // WPT2 to WPT16 add 15 more, 16 in all.
  for (int I = 2; I <= 16; ++I) AddWaypoint(("WPT" + std::to_string(I)).c_str(), 52, 4.5);
  // The route uses the first three waypoints, which go up as route points after the waypoint
  // transfer.
  AddRoute("HARBOUR", {Buoy, FDatabase->GetWaypoint(1), FDatabase->GetWaypoint(2)});
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
  // With null Numbers and Count 0 every waypoint and route in the database goes up.
  Upload(nullptr, 0, false, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  const std::string Sent = Gps.Received();
  // Records (16), DLE doubled; the first waypoint as D108; transfer complete of waypoints.
  EXPECT_NE(Sent.find(Bytes({0x10, 0x1B, 0x02, 0x10, 0x10, 0x00, 0xD3, 0x10, 0x03})), std::string::npos);
  EXPECT_NE(Sent.find(Bytes({0x10, 0x23, 0x3B, 0x00, 0xFF, 0x00, 0x60, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                             0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xC0, 0x51, 0x59, 0x04, 0x69, 0x51, 0x59, 0x04,
                             0x69, 0x51, 0x59, 0x04, 0x69, 0x20, 0x20, 0x20, 0x20, 0x42, 0x55, 0x4F, 0x59, 0x31,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x10, 0x03})),
            std::string::npos);
  EXPECT_NE(Sent.find(Bytes({0x10, 0x0C, 0x02, 0x07, 0x00, 0xEB, 0x10, 0x03})), std::string::npos);
  // The packet sequence: records, waypoints, complete; records, header, point, link, point, link,
  // point, complete (A201).
  std::vector<int> Ids;
  for (const auto& [Id, Data] : Gps.Packets())
    if (Id != 6 && Id != 254) Ids.push_back(Id);
  // 1 + 16 + 9 = 26 packets, the count the first progress report must give as TotalMax.
  std::vector<int> Expected = {27};
  Expected.insert(Expected.end(), 16, 35);
  Expected.insert(Expected.end(), {12, 27, 29, 30, 98, 30, 98, 30, 12});
  EXPECT_EQ(Ids, Expected);
  // Progress: start, stage 2 counting waypoints, stage 3 routes and points, finished.
  EXPECT_EQ(FEvents.Progress.front().Stage, 0);
  EXPECT_EQ(FEvents.Progress.front().TotalMax, static_cast<int32_t>(Expected.size()));
  // TrackCount of -1 at the start: this upload carries no tracks.
  EXPECT_EQ(FEvents.Progress.front().TrackCount, -1);
  const TTransferProgress& Done = FEvents.Progress.back();
  EXPECT_EQ(Done.Stage, 5);
  EXPECT_EQ(Done.WaypointCount, 16);
  EXPECT_EQ(Done.RouteCount, 1);
  EXPECT_EQ(Done.RoutePointCount, 3);
  // Position reaches the maximum only once every expected packet has gone out.
  EXPECT_EQ(Done.TotalPosition, Done.TotalMax);
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, SendsARefusedPacketAgain) {
  TGarminEmulator::TOptions O;
  // The host's data packets count from 0: Records, then A, then B; refusing packet 2 makes B go
  // out twice.
  O.NakDataPacket = 2;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  AddWaypoint("A", 1, 1);
  AddWaypoint("B", 2, 2);
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
  Upload(nullptr, 0, false, E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Stage, 5);
  std::vector<int> Ids;
  for (const auto& [Id, Data] : Gps.Packets())
    if (Id != 6 && Id != 254) Ids.push_back(Id);
  EXPECT_EQ(Ids, (std::vector<int>{27, 35, 35, 35, 12})) << "the second waypoint twice";
}

TEST_F(TTransferTest, AProximityWaypointGoesFirst) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // ROCK gets a proximity of 150; with Proximity set on the upload, ROCK first goes up alone in a
  // transfer of its own, then both waypoints, ROCK included, in the next one.
  AddWaypoint("ROCK", 1, 1, 150);
  AddWaypoint("B", 2, 2);
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
  Upload(nullptr, 0, true, E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  std::vector<int> Ids;
  for (const auto& [Id, Data] : Gps.Packets())
    if (Id != 6 && Id != 254) Ids.push_back(Id);
  EXPECT_EQ(Ids, (std::vector<int>{27, 19, 12, 27, 35, 35, 12}));
  // The report after the start is stage 1, the proximity transfer.
  EXPECT_EQ(FEvents.Progress[1].Stage, 1);
}

TEST_F(TTransferTest, UploadsATrackWithItsHeader) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  ASSERT_TRUE(Answered());
  // The third field is a time in TDateTime days: GarminDay0 + 1 is one day after the receivers'
  // origin, and 0 means no time.
  const TNavMsgTrackPoint Points[] = {{45 * Deg, -90 * Deg, 32873 + 1}, {45 * Deg, -90 * Deg, 0}};
  ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) {
    static_cast<TEvents*>(D)->Progress.push_back(*S->Progress);
  }, &FEvents, 0);
  IKvError* E = nullptr;
  // A track goes up on its own, with its name and point array given directly rather than taken
  // from the database.
  FDevice->UploadTrack("TRIP", Points, 2, FStage, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().TrackPointCount, 2);
  std::vector<std::vector<uint8_t>> Data;
  std::vector<int> Ids;
  for (const auto& [Id, D] : Gps.Packets())
    if (Id != 6 && Id != 254) {
      Ids.push_back(Id);
      Data.push_back(D);
    }
  // Records, the track header, one packet per point, then the end of the transfer.
  ASSERT_EQ(Ids, (std::vector<int>{27, 99, 34, 34, 12}));
  // D310: shown, default colour, the name; D301: position, seconds since 1989-12-31, two unknown
  // floats, the new-track flag; a point without time gets 0xFFFFFFFF.
  EXPECT_EQ(Data[1], (std::vector<uint8_t>{1, 0xFF, 'T', 'R', 'I', 'P', 0}));
  EXPECT_EQ(Data[2], (std::vector<uint8_t>{0, 0, 0, 0x20, 0, 0, 0, 0xC0, 0x80, 0x51, 0x01, 0x00, 0x51, 0x59, 0x04,
                                           0x69, 0x51, 0x59, 0x04, 0x69, 1}));
  // The bytes from 8 to 11 of the second point hold its time.
  EXPECT_EQ(std::vector<uint8_t>(Data[3].begin() + 8, Data[3].begin() + 12), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Data[4], (std::vector<uint8_t>{6, 0})) << "transfer complete of tracks";
}

TEST_F(TTransferTest, ASilentReceiverDoesNotRespond) {
  TGarminEmulator::TOptions O;
  O.Silent = true;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // Overrides the answer timeout set in Connect, so the silent receiver is given up quickly.
  FDevice->SetTimings(0.4, 0.01);
  Request();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.Failed, (std::vector<int32_t>{NavMsgErrorNotResponding}));
  EXPECT_EQ(FEvents.Ready, 0);
  // A failed request also releases the port.
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, AReceiverFallingSilentMidwayFailsTheUpload) {
  TGarminEmulator::TOptions O;
  // The emulator answers two data packets and then falls silent, before all three waypoints are
  // through.
  O.AnswerDataPackets = 2;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  FDevice->SetTimings(3, 0.01);
  for (const char* N : {"A", "B", "C"}) AddWaypoint(N, 1, 1);
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
  Upload(nullptr, 0, false, E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Error, NavMsgErrorNotResponding);
  EXPECT_FALSE(FDevice->IsBusy());
}

TEST_F(TTransferTest, AbortDropsWhatIsOnItsWay) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  // Abort right after the request: any answer already on its way must be dropped. The 0.6 wait on
  // a condition that never holds gives the event loop time to deliver such callbacks, so none may
  // arrive.
  FDevice->Abort();
  EXPECT_FALSE(FDevice->IsBusy());
  WaitUntil([] { return false; }, 0.6);
  EXPECT_EQ(FEvents.Ready + FEvents.Failed.size() + FEvents.PortFailed.size(), 0u);
}

TEST_F(TTransferTest, AMissingPortIsAPortFailure) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  IKvError* E = nullptr;
  TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
  // ApplyGPSSettings moves the device to a port name that does not exist, so the request fails
  // while opening the port.
  Settings->SelectModel(3, 0, E);
  Settings->SetPortName("/dev/serial/by-id/gone");
  FDevice->ApplyGPSSettings(Settings.get(), E);
  Request();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.PortFailed, (std::vector<std::pair<int32_t, bool>>{{NavMsgErrorPortMissing, true}}));
}

TEST_F(TTransferTest, SendsWPLAndRTEToAnNMEAReceiver) {
  TPseudoTerminal Pty;
  // Brand 1 with NMEA on a bare pseudo-terminal, where nothing answers, yet the request still
  // reports Ready.
  Connect(Pty.Slave(), 1, NavMsgProtocolNMEA);
  // 48 degrees 7.038 minutes and 11 degrees 31 minutes, the figures the WPL sentence must carry.
  IWaypoint* A = AddWaypoint("WPT1", 48 + 7.038 / 60, 11 + 31.0 / 60);
  IWaypoint* B = AddWaypoint("HARBOU", -(52 + 22.2 / 60), -(4 + 53.4 / 60));
  AddRoute("R", {A, B});
  Request();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.Ready, 1);
  IKvError* E = nullptr;
  const int32_t Numbers[] = {1};
  Upload(Numbers, 1, false, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Stage, 5);
  std::string Got;
  // Reads the master end until the RTE sentence has arrived whole; the hex dump shows what came if
  // it never does.
  ASSERT_TRUE(WaitUntil([&] {
    char Buffer[512];
    ssize_t N;
    while ((N = ::read(Pty.Master(), Buffer, sizeof Buffer)) > 0) Got.append(Buffer, static_cast<size_t>(N));
    return Got.find("RTE") != std::string::npos && Got.ends_with("\r\n");
  }, 1)) << QByteArray::fromStdString(Got).toHex().toStdString();
  EXPECT_EQ(Got,
            "$GPWPL,4807.0380,N,01131.0000,E,WPT1*2B\r\n"
            "$GPWPL,5222.2000,S,00453.4000,W,HARBOU*44\r\n"
            "$GPRTE,1,1,c,1,WPT1,HARBOU*67\r\n");
  // Two route points: the one route of A and B.
  EXPECT_EQ(FEvents.Progress.back().RoutePointCount, 2);
}

// 1989-12-31 00:00 UTC, where the receivers' seconds start, as TDateTime.
constexpr double GarminDay0 = 32873;

TEST_F(TTransferTest, DownloadsEveryKindFromAGarminReceiver) {
  TGarminEmulator::TOptions O;
  // The last field is the proximity distance; ROCK carries the comment shoal.
  O.ProximityWaypoints = {{"ROCK", "shoal", 51.5, 3.25, 150}, {"WRECK", "", -33.75, 151.5, 80.5}};
  O.Waypoints = {{"ROCK", "", 51.5, 3.25}, {"HARBOUR", "Quay 3", 52, 4.5}, {"ROCK", "other", 50, 3}};
  // The route's first point is a waypoint received before; the second is new.
  O.Routes = {{0, "TO SEA", {{"HARBOUR", "Quay 3", 52, 4.5}, {"BUOY 7", "", 52.1, 4.4}}}};
  const uint32_t T0 = 1000000000;  // 2021-09-09 ...
  O.Tracks = {{"MORNING", {{52, 4.5, T0}, {52.001, 4.501, T0 + 10}, {52.002, 4.502, T0 + 20}}},
              {"EVENING", {{53, 5, T0 + 3600}, {53.001, 5.001, 0xFFFFFFFF}}}};
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  DownloadAll(NavMsgDownloadWaypoints | NavMsgDownloadProximity | NavMsgDownloadRoutes | NavMsgDownloadTracks);
  const TTransferProgress& Done = FEvents.Progress.back();
  ASSERT_EQ(Done.Error, 0);

  // The transfer commands in the order of the stages: proximity waypoints, waypoints, routes,
  // tracks; each packet the receiver sent acknowledged, Records (0x1B) and its ACK byte by byte.
  const std::vector<TGarminEmulator::TPacket> Commands = Sent(Gps);
  EXPECT_EQ(Commands, (std::vector<TGarminEmulator::TPacket>{
                          {10, {3, 0}}, {10, {7, 0}}, {10, {4, 0}}, {10, {6, 0}}}));
  const std::string Line = Gps.Received();
  EXPECT_NE(Line.find(Bytes({0x10, 0x0A, 0x02, 0x03, 0x00, 0xF1, 0x10, 0x03})), std::string::npos);
  EXPECT_NE(Line.find(Bytes({0x10, 0x0A, 0x02, 0x07, 0x00, 0xED, 0x10, 0x03})), std::string::npos);
  EXPECT_NE(Line.find(Bytes({0x10, 0x06, 0x02, 0x1B, 0x00, 0xDD, 0x10, 0x03})), std::string::npos);
  // Counts the ACKs the host sent, id 6.
  auto Acks = [&Gps] {
    int N = 0;
    for (const auto& [Id, Data] : Gps.Packets()) N += Id == 6;
    return N;
  };
  // product data and protocols; per transfer Records and Xfer_Cmplt; 5 waypoint records; route:
  // header, 2 points, 1 link; tracks: 2 headers, 5 points. The download may end before the
  // emulator has read the last ACK off the line.
  WaitUntil([&] { return Acks() >= 2 + 4 * 2 + 5 + 4 + 7; });
  EXPECT_EQ(Acks(), 2 + 4 * 2 + 5 + 4 + 7);

  // ROCK of the waypoint list is the proximity ROCK again: one waypoint with the distance and the
  // comment; the ROCK elsewhere is a waypoint of its own.
  ASSERT_EQ(FDatabase->GetWaypointCount(), 5);
  const IWaypoint* Rock = Waypoint("ROCK");
  ExpectAt(Rock, 51.5, 3.25);
  EXPECT_FLOAT_EQ(Rock->GetProximity(), 150);
  EXPECT_EQ(Rock->GetComment()->View(), "shoal");
  ExpectAt(Waypoint("ROCK", 1), 50, 3);
  EXPECT_EQ(Waypoint("ROCK", 1)->GetComment()->View(), "other");
  EXPECT_FLOAT_EQ(Waypoint("WRECK")->GetProximity(), 80.5f);
  ExpectAt(Waypoint("WRECK"), -33.75, 151.5);
  EXPECT_EQ(Waypoint("HARBOUR")->GetComment()->View(), "Quay 3");
  ExpectAt(Waypoint("BUOY 7"), 52.1, 4.4);

  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  const IWaypointRoute* Route = FDatabase->GetRoute(0);
  EXPECT_EQ(Route->GetName()->View(), "TO SEA");
  ASSERT_EQ(Route->GetPointCount(), 2);
  // The route's first point is the HARBOUR waypoint already made, not a copy of it.
  EXPECT_EQ(Route->GetPoint(0)->GetWaypoint(), Waypoint("HARBOUR"));
  EXPECT_EQ(Route->GetPoint(1)->GetWaypoint(), Waypoint("BUOY 7"));

  // A track header starts each track; the evening's point without a time leaves it without times.
  ASSERT_EQ(FTracks->GetCount(), 2);
  const INavTrack* Morning = FTracks->GetItem(0);
  EXPECT_EQ(Morning->GetName()->View(), "MORNING");
  EXPECT_TRUE(Morning->HasTimes());
  ASSERT_EQ(Morning->GetPointCount(), 3);
  TNavTrackPoint P;
  Morning->GetPoint(1, P);
  // Seconds become days: the origin plus seconds / 86400.
  EXPECT_NEAR(P.Time, GarminDay0 + (T0 + 10) / 86400.0, 1e-9);
  // Track angles are stored scaled by NavTrackAngleScale; dividing by it gives radians.
  EXPECT_NEAR(P.Latitude / NavTrackAngleScale, 52.001 * Deg, 1e-7);
  EXPECT_NEAR(P.Longitude / NavTrackAngleScale, 4.501 * Deg, 1e-7);
  EXPECT_EQ(FTracks->GetItem(1)->GetName()->View(), "EVENING");
  EXPECT_FALSE(FTracks->GetItem(1)->HasTimes());
  EXPECT_EQ(FTracks->GetItem(1)->GetPointCount(), 2);

  // Progress: the start with the counts of the kinds asked for, then the stages in order, one
  // record per record received, and the end with the counts.
  const TTransferProgress& Start = FEvents.Progress.front();
  EXPECT_EQ(Start.Stage, 0);
  // One per kind asked for, four here; TotalPosition ends at 4 below.
  EXPECT_EQ(Start.TotalMax, 4);
  EXPECT_EQ(std::vector<int32_t>({Start.WaypointCount, Start.RouteCount, Start.TrackCount}),
            std::vector<int32_t>({0, 0, 0}));
  std::vector<int32_t> Stages;
  for (const TTransferProgress& R : FEvents.Progress)
    if (Stages.empty() || Stages.back() != R.Stage) Stages.push_back(R.Stage);
  EXPECT_EQ(Stages, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Records and Xfer_Cmplt of each transfer and the 16 records.
  EXPECT_EQ(FEvents.Progress.size(), 1u + 4 * 2 + 16 + 1);
  EXPECT_EQ(Done.Stage, 5);
  EXPECT_EQ(Done.WaypointCount, 4) << "the waypoints made from the waypoint and proximity records";
  EXPECT_EQ(Done.RouteCount, 1);
  EXPECT_EQ(Done.RoutePointCount, 2);
  EXPECT_EQ(Done.TrackCount, 2);
  EXPECT_EQ(Done.TrackPointCount, 5);
  EXPECT_EQ(Done.TotalPosition, 4);
  const auto Second = std::find_if(FEvents.Progress.begin(), FEvents.Progress.end(),
                                   [](const TTransferProgress& R) { return R.Stage == 2; });
  ASSERT_NE(Second, FEvents.Progress.end());
  // The waypoint transfer's Records packet announces 3, the three waypoint records.
  EXPECT_EQ(Second->TransferMax, 3) << "the count of the Records packet";
  EXPECT_EQ(Second->TransferPosition, 0);

  EXPECT_TRUE(FDevice->IsBusy()) << "the port stays open after a download";
  IKvError* E = nullptr;
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, DownloadsFromAReceiverWithoutProtocolArray) {
  // A100 D100, A200 D200 D100, A300 D300: fixed blank-padded names, numbered routes, one track log
  // whose new-track flags part it.
  TGarminEmulator::TOptions O;
  // With the protocol array cleared, the device has to fall back on the protocols the comment
  // above names.
  O.Protocols.clear();
  O.Waypoints = {{"WPT1", "a comment", 10, -20}};
  O.Routes = {{3, "", {{"WPT1", "", 10, -20}, {"WPT2", "", 11, -21}}}};
  O.Tracks = {{"", {{1, 2}, {1.1, 2.1}}}, {"", {{3, 4}, {3.1, 4.1}, {3.2, 4.2}}}};
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  uint8_t Flags = 0;
  IKvError* E = nullptr;
  DownloadAll(NavMsgDownloadWaypoints | NavMsgDownloadRoutes | NavMsgDownloadTracks);
  FDevice->GetDeviceInfo(Flags, E);
  // The low four bits list exactly the waypoint, route and track transfers.
  EXPECT_EQ(Flags & 0x0F, NavMsgTransferGetWaypoints | NavMsgTransferGetRoutes | NavMsgTransferGetTracks);
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  ASSERT_EQ(FDatabase->GetWaypointCount(), 2);
  EXPECT_EQ(Waypoint("WPT1")->GetComment()->View(), "a comment");
  ExpectAt(Waypoint("WPT1"), 10, -20);
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  EXPECT_EQ(FDatabase->GetRoute(0)->GetName()->View(), "3") << "a D200 route is known by its number";
  EXPECT_EQ(FDatabase->GetRoute(0)->GetPointCount(), 2);
  ASSERT_EQ(FTracks->GetCount(), 2);
  EXPECT_EQ(FTracks->GetItem(0)->GetPointCount(), 2);
  EXPECT_EQ(FTracks->GetItem(1)->GetPointCount(), 3);
  EXPECT_EQ(FTracks->GetItem(1)->GetName()->View(), "Track 2") << "a track without name or times";
  EXPECT_EQ(FEvents.Progress.back().TrackCount, 2);
}

TEST_F(TTransferTest, ARefusedCommandAndADamagedRecordAreSentAgain) {
  TGarminEmulator::TOptions O;
  O.NakDataPacket = 0;  // the waypoint command
  O.DamagedPacket = 1;  // the first waypoint
  O.Waypoints = {{"A", "", 1, 1}, {"B", "", 2, 2}};
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  FDevice->SetTimings(3, 0.01);
  DownloadAll(NavMsgDownloadWaypoints);
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  EXPECT_EQ(FEvents.Progress.back().WaypointCount, 2);
  EXPECT_EQ(FDatabase->GetWaypointCount(), 2);
  const std::vector<TGarminEmulator::TPacket> Packets = Sent(Gps);
  // The command twice, then the NAK of the damaged waypoint record (id 0x23): DLE 0x15 2 0x23 0
  // checksum DLE ETX.
  EXPECT_EQ(Packets, (std::vector<TGarminEmulator::TPacket>{{10, {7, 0}}, {10, {7, 0}}, {21, {35, 0}}}));
  EXPECT_NE(Gps.Received().find(Bytes({0x10, 0x15, 0x02, 0x23, 0x00, 0xC6, 0x10, 0x03})), std::string::npos);
}

TEST_F(TTransferTest, AReceiverFallingSilentFailsTheDownloadAndKeepsWhatCame) {
  TGarminEmulator::TOptions O;
  O.SentPackets = 2;  // Records and the first waypoint
  O.Waypoints = {{"A", "", 1, 1}, {"B", "", 2, 2}};
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  DownloadAll(NavMsgDownloadWaypoints);
  EXPECT_EQ(FEvents.Progress.back().Error, NavMsgErrorNotResponding);
  EXPECT_EQ(FEvents.Progress.back().WaypointCount, 1);
  EXPECT_EQ(FDatabase->GetWaypointCount(), 1);
  // A download that fails also releases the port.
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, AbortAndEndDownloadStopTheReceiver) {
  // The same download runs twice, stopped once by Abort and once by EndDownload; FEvents is reset
  // and the database cleared in each pass, so each pass counts from zero.
  for (const bool End : {false, true}) {
    SCOPED_TRACE(End ? "EndDownload" : "Abort");
    TGarminEmulator::TOptions O;
    O.SentPackets = 2;
    O.Waypoints = {{"A", "", 1, 1}, {"B", "", 2, 2}};
    TGarminEmulator Gps(O);
    FEvents = TEvents();
    Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
    Request();
    ASSERT_TRUE(Answered());
    IKvError* E = nullptr;
    Download(NavMsgDownloadWaypoints, E);
    // The emulator stops after one waypoint, so one waypoint in the database marks the moment to
    // stop.
    ASSERT_TRUE(WaitUntil([&] { return FDatabase->GetWaypointCount() == 1; }));
    if (End) {
      FDevice->EndDownload(E);
      EXPECT_EQ(E, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
      EXPECT_EQ(FEvents.Progress.back().Stage, 5) << "what came is delivered";
      EXPECT_EQ(FEvents.Progress.back().WaypointCount, 1);
      // EndDownload keeps the port held; Abort below releases it.
      EXPECT_TRUE(FDevice->IsBusy());
    } else {
      const size_t Reports = FEvents.Progress.size();
      FDevice->Abort();
      EXPECT_FALSE(FDevice->IsBusy());
      WaitUntil([] { return false; }, 0.6);
      // One report may already have been queued when Abort ran.
      EXPECT_LE(FEvents.Progress.size(), Reports + 1) << "nothing after the reports on their way";
      EXPECT_FALSE(FEvents.Finished());
    }
    // Either way the host sends one more command after the waypoint command, carrying 0.
    ASSERT_TRUE(WaitUntil([&] { return Sent(Gps).size() == 2; }));
    EXPECT_EQ(Sent(Gps).back(), (TGarminEmulator::TPacket{10, {0, 0}})) << "the receiver is told to stop";
    // Released so the next pass can connect to a fresh emulator.
    FDevice->ReleasePort(E);
    IKvError* Cleared = nullptr;
    FDatabase->Clear(Cleared);
  }
}

TEST_F(TTransferTest, ADownloadThatCannotStartSaysWhy) {
  TGarminEmulator::TOptions O;
  // A protocol list from which the device finds waypoints available and routes unsupported.
  O.Protocols = {{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 108}};
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  IKvError* E = nullptr;
  // Before Request the device knows nothing of the receiver, so Download refuses at once.
  Download(NavMsgDownloadWaypoints, E);
  EXPECT_NE(E, nullptr) << "not asked yet";
  Request();
  ASSERT_TRUE(Answered());
  E = nullptr;
  Download(NavMsgDownloadRoutes, E);
  EXPECT_EQ(ErrorToCode(E), NavMsgErrorUnsupported) << "it gives no routes";
  E = nullptr;
  // A null track list is refused when tracks are asked for.
  FDevice->Download(FDatabase, nullptr, NavMsgDownloadTracks, FStage, E);
  EXPECT_NE(E, nullptr) << "no list for the tracks";
  E = nullptr;
  Download(NavMsgDownloadWaypoints, E);
  EXPECT_EQ(E, nullptr);
  // A second Download while the first runs is refused as busy; the first still finishes with stage
  // 5.
  Download(NavMsgDownloadWaypoints, E);
  EXPECT_EQ(ErrorToCode(E), NavMsgErrorBusy);
  EXPECT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  EXPECT_EQ(FEvents.Progress.back().Stage, 5);
}

TEST_F(TTransferTest, ListensToAnNMEAReceiverUntilTheDownloadIsEnded) {
  TNMEASender Gps;
  Connect(Gps.Slave(), 1, NavMsgProtocolNMEA);
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
  Download(NavMsgDownloadTracks, E);
  EXPECT_EQ(ErrorToCode(E), NavMsgErrorUnsupported) << "NMEA carries no tracks";
  E = nullptr;
  Download(NavMsgDownloadWaypoints | NavMsgDownloadRoutes, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Each string goes to the device's port as it stands.
  const auto Say = [&](const std::string& Text) { Gps.Send(Text); };
  // A route before its points; a sentence with a wrong checksum (HARBOU's, one digit changed); a
  // route of two sentences naming a point never sent; a route left with one point; the first
  // route again.
  Say("$GPRTE,1,1,c,1,WPT1,HARBOU*67\r\n");
  Say("$GPWPL,4807.0380,N,01131.0000,E,WPT1*2B\r\n");
  Say("$GPWPL,5222.2000,S,00453.4000,W,HARBOU*45\r\n");
  Say(NMEAMakeSentence("GPWPL,5222.2000,S,00453.4000,W,HARBOU"));
  Say(NMEAMakeSentence("GPWPL,5000.0000,N,00100.0000,W,BUOY"));
  Say(NMEAMakeSentence("GPRTE,2,1,w,2,BUOY,WPT1"));
  Say(NMEAMakeSentence("GPRTE,2,2,w,2,NOWHERE,HARBOU"));
  Say(NMEAMakeSentence("GPRTE,1,1,c,3,NOWHERE,BUOY"));
  Say("$GPRTE,1,1,c,1,WPT1,HARBOU*67\r\n");
  // The running route count reaches 3 before the end, although only two routes remain once the
  // download ends.
  ASSERT_TRUE(WaitUntil([&] { return !FEvents.Progress.empty() && FEvents.Progress.back().RouteCount == 3; }));
  EXPECT_EQ(FEvents.Progress.front().Stage, 0);
  EXPECT_EQ(FEvents.Progress.front().TransferMax, -1) << "no bar: the end is not known";
  // Three waypoints: WPT1, BUOY, and HARBOU once, since its copy with the wrong checksum is not
  // taken.
  EXPECT_EQ(FEvents.Progress.back().WaypointCount, 3);
  EXPECT_FALSE(FEvents.Finished());
  FDevice->EndDownload(E);
  ASSERT_EQ(E, nullptr);
  EXPECT_FALSE(FEvents.Finished()) << "stage 5 comes from the event loop";
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  const TTransferProgress& Done = FEvents.Progress.back();
  EXPECT_EQ(Done.Stage, 5);
  EXPECT_EQ(Done.WaypointCount, 3);
  // Route 2 keeps its three known points with NOWHERE left out, and route 1 is there once with
  // WPT1 and HARBOU: 3 + 2 = 5 route points.
  EXPECT_EQ(Done.RouteCount, 2);
  EXPECT_EQ(Done.RoutePointCount, 5);
  ASSERT_EQ(FDatabase->GetWaypointCount(), 3);
  ExpectAt(Waypoint("WPT1"), 48 + 7.038 / 60, 11 + 31.0 / 60);
  ExpectAt(Waypoint("HARBOU"), -(52 + 22.2 / 60), -(4 + 53.4 / 60));
  ASSERT_EQ(FDatabase->GetRouteCount(), 2);
  std::vector<std::string> Routes;
  for (int32_t I = 0; I < FDatabase->GetRouteCount(); ++I) {
    const IWaypointRoute* R = FDatabase->GetRoute(I);
    std::string Text(R->GetName()->View());
    for (int32_t J = 0; J < R->GetPointCount(); ++J) Text += " " + std::string(R->GetPoint(J)->GetName()->View());
    Routes.push_back(Text);
  }
  EXPECT_EQ(Routes, (std::vector<std::string>{"2 BUOY WPT1 HARBOU", "1 WPT1 HARBOU"}));
  // Route 1 refers to the WPT1 waypoint itself, although its route sentence arrived before that
  // point.
  EXPECT_EQ(FDatabase->GetRoute(1)->GetPoint(0)->GetWaypoint(), Waypoint("WPT1"));
  E = nullptr;
  FDevice->EndDownload(E);
  EXPECT_EQ(E, nullptr) << "nothing runs: nothing happens";
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
}

}  // namespace

// A receiver on a USB cable: the same application packets, no ACK either way, the session first.
TEST_F(TTransferTest, UploadsToAndDownloadsFromAGarminReceiverOnUSB) {
  TGarminUSBEmulator::TOptions O;
  O.Receiver.Waypoints = {{"HARBOUR", "Quay 3", 52, 4.5}, {"BUOY 7", "", 52.1, 4.4}};
  O.Receiver.Routes = {{0, "TO SEA", {{"HARBOUR", "Quay 3", 52, 4.5}, {"BUOY 7", "", 52.1, 4.4}}}};
  TGarminUSBEmulator Gps(O);
  // ConnectUSB sets FSetup.Device to a device on the emulated USB link; the timing set in Connect
  // is repeated here by hand.
  FSetup.ConnectUSB();
  FDevice = FSetup.Device;
  ASSERT_NE(FDevice, nullptr);
  FDevice->SetTimings(10, 0.01);
  EXPECT_EQ(FDevice->GetPort()->GetKind(), NavMsgPortGarminUSB);
  Request();
  ASSERT_TRUE(Answered());
  ASSERT_EQ(FEvents.Ready, 1);
  EXPECT_EQ(FDevice->GetUnitID(), 130);
  EXPECT_EQ(FDevice->GetModelName(0)->View(), "eTrex Legend");

  IWaypoint* Buoy = AddWaypoint("BUOY1", 45, -90);
  IWaypoint* Quay = AddWaypoint("QUAY", 52, 4.5);
  AddRoute("HOME", {Buoy, Quay});
  IKvError* E = nullptr;
  Upload(nullptr, 0, false, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  EXPECT_EQ(FEvents.Progress.back().WaypointCount, 2);
  EXPECT_EQ(FEvents.Progress.back().RouteCount, 1);
  std::vector<int> Ids;
  // ApplicationPackets is not filtered, unlike Sent, so any ACK would show among the ids.
  for (const auto& [Id, Data] : Gps.ApplicationPackets()) Ids.push_back(Id);
  EXPECT_EQ(Ids, (std::vector<int>{254, 27, 35, 35, 12, 27, 29, 30, 98, 30, 12}))
      << "the product request, then the records without an ACK between them";
  // The very first USB packet, before any application packet, starts the session.
  EXPECT_EQ(Gps.Packets().front().Id, GarminUSBStartSession);

  // The upload's reports and waypoints are cleared so only what the download brings is checked:
  // the emulator's own waypoints and route.
  FEvents.Progress.clear();
  FDatabase->Clear(E);
  ASSERT_EQ(E, nullptr) << Why(E);
  Download(NavMsgDownloadWaypoints | NavMsgDownloadRoutes, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  ExpectAt(Waypoint("HARBOUR"), 52, 4.5);
  ExpectAt(Waypoint("BUOY 7"), 52.1, 4.4);
  ASSERT_EQ(FDatabase->GetRouteCount(), 1);
  EXPECT_EQ(FDatabase->GetRoute(0)->GetPointCount(), 2);
  for (const auto& [Id, Data] : Gps.ApplicationPackets()) EXPECT_NE(Id, 6) << "no ACK on USB";
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_FALSE(FDevice->IsBusy());
}

// A waypoint whose packet is 128 bytes, two whole USB packets: its transfer needs its end of
// length zero, or the receiver takes the next packet as its rest and the upload stalls.
TEST_F(TTransferTest, AWaypointOfTwoWholeUSBPacketsIsUploaded) {
  const std::string Name = "LONG REACH OF THE IJ";
  std::string Comment;
  // Grows the comment one character at a time until the D108 record plus the USB header is exactly
  // 128 bytes; the ASSERT after the loop fails if no length up to 50 fits.
  for (size_t Length = 0; Length <= 50 && Comment.empty(); ++Length) {
    const std::string Try(Length, 'c');
    if (GarminWaypointRecord(108, {Name, Try}, false)->size() + GarminUSBHeaderSize == 128) Comment = Try;
  }
  ASSERT_FALSE(Comment.empty());
  TGarminUSBEmulator Gps({});
  FSetup.ConnectUSB();
  FDevice = FSetup.Device;
  ASSERT_NE(FDevice, nullptr);
  FDevice->SetTimings(10, 0.01);
  IWaypoint* Long = AddWaypoint(Name.c_str(), 52, 4.5);
  IKvError* E = nullptr;
  Long->SetComment(Comment, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  AddWaypoint("BUOY", 52.1, 4.4);
  Request();
  ASSERT_TRUE(Answered());
  ASSERT_EQ(FEvents.Ready, 1);
  Upload(nullptr, 0, false, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  ASSERT_EQ(FEvents.Progress.back().Error, 0);
  EXPECT_EQ(Gps.RefusedTransfers(), 0);
  std::vector<std::string> Received;
  for (const auto& [Id, Data] : Gps.ApplicationPackets())
    if (Id == 35) Received.push_back(GarminReadWaypoint(108, Data).value_or(TGarminWaypoint{"?"}).Ident);
  EXPECT_EQ(Received, (std::vector<std::string>{Name, "BUOY"}));
  ASSERT_FALSE(Gps.ApplicationPackets().empty());
  EXPECT_EQ(Gps.ApplicationPackets().back().first, 12) << "the transfer's end reached the receiver";
  FDevice->ReleasePort(E);
}

TEST_F(TTransferTest, UnpluggingAUSBReceiverDuringAnUploadFailsItAtOnce) {
  TGarminUSBEmulator::TOptions O;
  O.UnplugAfterPackets = 6;  // the product request, then a few records
  TGarminUSBEmulator Gps(O);
  FSetup.ConnectUSB();
  FDevice = FSetup.Device;
  ASSERT_NE(FDevice, nullptr);
  // 50 waypoints, far more than the emulator takes before it unplugs.
  for (int I = 0; I < 50; ++I) AddWaypoint(("WPT" + std::to_string(I)).c_str(), 52, 4.5);
  Request();
  ASSERT_TRUE(Answered());
  ASSERT_EQ(FEvents.Ready, 1);
  IKvError* E = nullptr;
  Upload(nullptr, 0, false, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Long before the answer timeout: nothing is waited for on USB.
  ASSERT_TRUE(WaitUntil([&] { return FEvents.Finished(); }));
  // Unplugging shows as a read or a write failure, whichever the device was doing at the time.
  EXPECT_TRUE(FEvents.Progress.back().Error == NavMsgErrorPortRead ||
              FEvents.Progress.back().Error == NavMsgErrorPortWrite)
      << std::hex << FEvents.Progress.back().Error;
  EXPECT_FALSE(FDevice->IsBusy());
}
