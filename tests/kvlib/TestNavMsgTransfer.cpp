#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/GarminEmulator.h"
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

constexpr double Deg = std::numbers::pi / 180;

std::string Bytes(std::initializer_list<int> List) {
  std::string S;
  for (const int B : List) S += static_cast<char>(B);
  return S;
}


// What the device reported, in the order it came.
struct TEvents {
  int Ready = 0;
  std::vector<int32_t> Failed;
  std::vector<std::pair<int32_t, bool>> PortFailed;
  std::vector<TTransferProgress> Progress;
  bool Finished() const { return !Progress.empty() && (Progress.back().Stage == 5 || Progress.back().Error != 0); }
};

class TTransferTest : public TKvLibTest {
 protected:
  void Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
    FSetup.Connect(Slave, Brand, Protocol);
    FDevice = FSetup.Device;
    if (FDevice) FDevice->SetTimings(0.4, 0.01);
  }
  void Request() {
    FDevice->RequestDeviceInfo([](void* D) { ++static_cast<TEvents*>(D)->Ready; }, &FEvents,
                               [](void* D, int32_t Code) { static_cast<TEvents*>(D)->Failed.push_back(Code); },
                               &FEvents,
                               [](void* D, INavMsgDevice*, int32_t Code, bool Opening) {
                                 static_cast<TEvents*>(D)->PortFailed.emplace_back(Code, Opening);
                               },
                               &FEvents);
  }
  bool Answered() {
    return WaitUntil([&] { return FEvents.Ready + FEvents.Failed.size() + FEvents.PortFailed.size() > 0; });
  }
  void Upload(const int32_t* Numbers, int32_t Count, bool Proximity, IKvError*& Error) {
    ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) {
      static_cast<TEvents*>(D)->Progress.push_back(*S->Progress);
    }, &FEvents, 0);
    FDevice->Upload(FDatabase, 0, Numbers, Count, Proximity, FStage, Error);
  }
  IWaypoint* AddWaypoint(const char* Name, double Lat, double Lon, float Proximity = 0) {
    IKvError* E = nullptr;
    IWaypoint* W = FDatabase->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, E);
    W->SetName(Name, E);
    if (Proximity > 0) W->SetProximity(Proximity, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }
  IWaypointRoute* AddRoute(const char* Name, std::initializer_list<IWaypoint*> Points) {
    IKvError* E = nullptr;
    IWaypointRoute* R = FDatabase->AddRoute(E);
    R->SetName(Name, E);
    for (IWaypoint* W : Points) R->InsertPoint(R->GetPointCount(), {}, 50, W, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return R;
  }
  // The port can be opened again once the device let go of it.
  static bool PortFree(const std::string& Slave) {
    QSerialPort Port(QString::fromStdString(Slave));
    return Port.open(QIODevice::ReadWrite);
  }

  TTransferSetup FSetup;
  INavMsgTransferDevice* FDevice = nullptr;
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate({}, WaypointManagerPrivate)};
  IWaypointDatabase* FDatabase = FWaypoints->FindDatabase("DatabaseUpload");
  TProgressStage FStage;
  TEvents FEvents;
};

TEST_F(TTransferTest, AsksAGarminReceiverWhoItIs) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  EXPECT_EQ(FEvents.Ready, 0) << "callbacks come from the event loop, never from inside the call";
  EXPECT_TRUE(FDevice->IsBusy());
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.Ready, 1);
  EXPECT_TRUE(FEvents.Failed.empty());
  // The product request of the vendor's published example, then the ACKs of the two answers.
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
  for (int I = 2; I <= 16; ++I) AddWaypoint(("WPT" + std::to_string(I)).c_str(), 52, 4.5);
  AddRoute("HARBOUR", {Buoy, FDatabase->GetWaypoint(1), FDatabase->GetWaypoint(2)});
  Request();
  ASSERT_TRUE(Answered());
  IKvError* E = nullptr;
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
  std::vector<int> Expected = {27};
  Expected.insert(Expected.end(), 16, 35);
  Expected.insert(Expected.end(), {12, 27, 29, 30, 98, 30, 98, 30, 12});
  EXPECT_EQ(Ids, Expected);
  // Progress: start, stage 2 counting waypoints, stage 3 routes and points, finished.
  EXPECT_EQ(FEvents.Progress.front().Stage, 0);
  EXPECT_EQ(FEvents.Progress.front().TotalMax, static_cast<int32_t>(Expected.size()));
  EXPECT_EQ(FEvents.Progress.front().TrackCount, -1);
  const TTransferProgress& Done = FEvents.Progress.back();
  EXPECT_EQ(Done.Stage, 5);
  EXPECT_EQ(Done.WaypointCount, 16);
  EXPECT_EQ(Done.RouteCount, 1);
  EXPECT_EQ(Done.RoutePointCount, 3);
  EXPECT_EQ(Done.TotalPosition, Done.TotalMax);
  FDevice->ReleasePort(E);
  EXPECT_EQ(E, nullptr);
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, SendsARefusedPacketAgain) {
  TGarminEmulator::TOptions O;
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
  EXPECT_EQ(FEvents.Progress[1].Stage, 1);
}

TEST_F(TTransferTest, UploadsATrackWithItsHeader) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  ASSERT_TRUE(Answered());
  const TNavMsgTrackPoint Points[] = {{45 * Deg, -90 * Deg, 32873 + 1}, {45 * Deg, -90 * Deg, 0}};
  ProgressStageInit1(FStage, 1.0f, 0, [](void* D, TProgressStage* S) {
    static_cast<TEvents*>(D)->Progress.push_back(*S->Progress);
  }, &FEvents, 0);
  IKvError* E = nullptr;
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
  ASSERT_EQ(Ids, (std::vector<int>{27, 99, 34, 34, 12}));
  // D310: shown, default colour, the name; D301: position, seconds since 1989-12-31, two unknown
  // floats, the new-track flag; a point without time gets 0xFFFFFFFF.
  EXPECT_EQ(Data[1], (std::vector<uint8_t>{1, 0xFF, 'T', 'R', 'I', 'P', 0}));
  EXPECT_EQ(Data[2], (std::vector<uint8_t>{0, 0, 0, 0x20, 0, 0, 0, 0xC0, 0x80, 0x51, 0x01, 0x00, 0x51, 0x59, 0x04,
                                           0x69, 0x51, 0x59, 0x04, 0x69, 1}));
  EXPECT_EQ(std::vector<uint8_t>(Data[3].begin() + 8, Data[3].begin() + 12), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Data[4], (std::vector<uint8_t>{6, 0})) << "transfer complete of tracks";
}

TEST_F(TTransferTest, ASilentReceiverDoesNotRespond) {
  TGarminEmulator::TOptions O;
  O.Silent = true;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  Request();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.Failed, (std::vector<int32_t>{NavMsgErrorNotResponding}));
  EXPECT_EQ(FEvents.Ready, 0);
  EXPECT_FALSE(FDevice->IsBusy());
  EXPECT_TRUE(PortFree(Gps.Slave()));
}

TEST_F(TTransferTest, AReceiverFallingSilentMidwayFailsTheUpload) {
  TGarminEmulator::TOptions O;
  O.AnswerDataPackets = 2;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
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
  Settings->SelectModel(3, 0, E);
  Settings->SetPortName("/dev/serial/by-id/gone");
  FDevice->ApplyGPSSettings(Settings.get(), E);
  Request();
  ASSERT_TRUE(Answered());
  EXPECT_EQ(FEvents.PortFailed, (std::vector<std::pair<int32_t, bool>>{{NavMsgErrorPortMissing, true}}));
}

TEST_F(TTransferTest, SendsWPLAndRTEToAnNMEAReceiver) {
  TPseudoTerminal Pty;
  Connect(Pty.Slave(), 1, NavMsgProtocolNMEA);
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
  EXPECT_EQ(FEvents.Progress.back().RoutePointCount, 2);
}

}  // namespace
