/*
 * Tests the USB transport for the same receiver protocol against TGarminUSBEmulator, which puts a
 * receiver on the bus returned by GarminUSBBus() while it exists and records what the host writes
 * to it. The lower-level tests open the emulated device directly and drive TGarminUSBSession: the
 * 12-byte packet header, answers rebuilt from 64-byte bulk transfers and from pauses, the
 * zero-length write that ends a transfer made of whole USB packets, and a header announcing an
 * impossible size. The TGarminUSBTest cases then build a device manager with an INavGPS instrument
 * on the first USB port and check port listing, positions, unplugging, refused access and
 * detection.
 */
#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminUSB.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>

#include "support/EventWait.h"
#include "support/GarminUSBEmulator.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

// A D800 record with a 3D fix at 52.37 N 4.89 E.
std::vector<uint8_t> PVTRecord() {
  // Unlike the serial tests' record, no speeds are set; only Fix, time and position matter here.
  std::vector<uint8_t> D(64, 0);
  const auto Put = [&](size_t At, auto V) { std::memcpy(D.data() + At, &V, sizeof V); };
  Put(16, int16_t{3});
  Put(18, 6 * 86400.0 + 36900 + 18);
  Put(26, 52.37 * Deg);
  Put(34, 4.89 * Deg);
  Put(58, int16_t{18});
  Put(60, uint32_t{12579});
  return D;
}

// Each call builds the same options, so tests compare answers against a fresh Receiver() instead
// of keeping a copy.
TGarminUSBEmulator::TOptions Receiver() {
  TGarminUSBEmulator::TOptions O;
  // Longer than one 64-byte bulk transfer: the answer has to be put together again.
  O.Receiver.Description = "GPSMAP 64st Software Version 4.70 with a long description to span transfers";
  O.PVT = PVTRecord();
  return O;
}

// Keeps readings and, for each port error, its code, text and whether it came while opening; other
// notices are ignored.
struct TListener final : INavMsgDataListener, INavMsgDeviceEvents {
  void NavMsgDataReceived(const TNavMsgReading& R) override { Readings.push_back(R); }
  void NavMsgPortError(INavMsgDevice*, const TNavMsgErrorInfo& E, bool WhileOpening) override {
    PortErrors.push_back({E.Code, std::string(E.Text2.View()), WhileOpening});
  }
  void NavMsgConnectionError(INavMsgInstrument*, int32_t, bool) override {}
  void NavMsgNoData(INavMsgInstrument*, int32_t) override {}
  void NavMsgDataReceived(INavMsgInstrument*) override {}

  struct TPortError {
    int32_t Code;
    std::string Text;
    bool WhileOpening;
  };
  std::vector<TNavMsgReading> Readings;
  std::vector<TPortError> PortErrors;
};

class TGarminUSBTest : public TKvLibTest {
 protected:
  // A manager that sees the emulated bus, with the receiver on its first Garmin USB port.
  void Start() {
    FManager.reset(NavMsgDeviceManagerCreate());
    FGPS.reset(NavGPSCreate(FManager.get()));
    FManager->AddDataListener(&FListener);
    FManager->AddEventListener(&FListener);
    // The port is fetched first because the settings below refer to it by its port name.
    FPort = FManager->GetUSBDevice(0);
    ASSERT_NE(FPort, nullptr);
    // The instrument is set up through a settings object and LoadSettings; any error fails the
    // test and prints the text from Why.
    TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
    IKvError* E = nullptr;
    S->SelectModel(3, 0, E);
    S->SetProtocol(NavMsgProtocolGarmin, E);
    S->SetPortName(FPort->GetPortName()->View());
    FGPS->LoadSettings(S.get(), E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  // Communication is closed while the listener is still registered, and the listener is removed
  // before the GPS and manager are released, since FListener is a fixture member that lives on.
  void TearDown() override {
    if (FManager) {
      FManager->CloseCommunication();
      FManager->RemoveDataListener(&FListener);
      FManager->RemoveEventListener(&FListener);
    }
    FGPS.reset();
    FManager.reset();
    // The closed links are deleted from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TKvLibTest::TearDown();
  }

  // The manager's detector with one Garmin trial on Port, run to its end.
  INavMsgDetectPort* Detect(INavMsgDevice* Port) {
    INavMsgDetector* Detector = FManager->GetDetector();
    INavMsgDetectPort* Entry = Detector->AddPort(Port);
    TKvPtr<INavMsgDetectSettings> Trial(NavMsgDetectSettingsCreate());
    Trial->SetProtocol(NavMsgProtocolGarmin);
    // The trial is released into AddTrial, so the TKvPtr no longer holds it.
    Entry->AddTrial(Trial.release());
    Detector->Prepare(true);
    IKvError* E = nullptr;
    // Run must return 0; the caller reads any failure from the entry through GetError.
    EXPECT_EQ(Detector->Run(false, nullptr, nullptr, E), 0);
    return Entry;
  }

  TKvPtr<INavMsgDeviceManager> FManager;
  TKvPtr<INavGPS> FGPS;
  INavMsgDevice* FPort = nullptr;
  TListener FListener;
};

// A receiver whose bulk endpoint announces a packet larger than any the protocol has.
class TBrokenHandle final : public IGarminUSBHandle {
 public:
  // 64 is the bulk packet size the transfers below are built around.
  int BulkOutPacketSize() const override { return 64; }
  // Every interrupt read reports data waiting, so the session goes straight to a bulk read.
  TGarminUSBStatus ReadInterrupt(uint8_t* Buffer, int, int& Transferred, int) override {
    const std::vector<uint8_t> P = GarminUSBMakePacket(GarminUSBLayer, GarminUSBDataAvailable, {});
    std::memcpy(Buffer, P.data(), P.size());
    Transferred = static_cast<int>(P.size());
    return TGarminUSBStatus::Ok;
  }
  TGarminUSBStatus ReadBulk(uint8_t* Buffer, int, int& Transferred, int) override {
    // Type 20 and id 35; the length field's top byte 0x40 makes the announced size 0x40000000
    // bytes, and no data ever follows.
    const uint8_t Header[12] = {20, 0, 0, 0, 35, 0, 0, 0, 0, 0, 0, 0x40};  // 1 GiB
    std::memcpy(Buffer, Header, sizeof Header);
    Transferred = sizeof Header;
    return TGarminUSBStatus::Ok;
  }
  // Writes always succeed, so any failure can only come from the read.
  TGarminUSBStatus WriteBulk(std::span<const uint8_t>, int) override { return TGarminUSBStatus::Ok; }
};

}  // namespace

// Header layout, derived from both cases: byte 0 is the type (0 for GarminUSBLayer, 20 for
// GarminUSBApplication), the id starts at byte 4, bytes 8 to 11 hold the data length in
// little-endian order, and the data follows.
TEST(GarminUSB, PacketsAreTheDocumentsTwelveByteHeaderAndTheirData) {
  EXPECT_EQ(GarminUSBMakePacket(GarminUSBLayer, GarminUSBStartSession, {}),
            std::vector<uint8_t>({0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
  // The start command's data, 49 and 0, the same as on the serial line.
  const uint8_t Command[2] = {49, 0};
  EXPECT_EQ(GarminUSBMakePacket(GarminUSBApplication, GarminCommand, Command),
            std::vector<uint8_t>({20, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 49, 0}));
}

TEST_F(TGarminUSBTest, ASessionStartsAndItsAnswersArePutTogetherFromTheBulkTransfers) {
  TGarminUSBEmulator Gps(Receiver());
  TGarminUSBStatus Status = TGarminUSBStatus::Error;
  // Opens the first device the bus lists, the emulator, and hands the handle to the session.
  TGarminUSBSession Session(GarminUSBBus().Open(GarminUSBBus().List().at(0).Key, Status));
  ASSERT_EQ(Status, TGarminUSBStatus::Ok);
  ASSERT_EQ(Session.Start(), TGarminUSBStatus::Ok);
  TGarminUSBPacket P;
  ASSERT_EQ(Session.Read(P, 1000), TGarminUSBStatus::Ok);
  EXPECT_EQ(std::pair(P.Type, P.Id), std::pair(GarminUSBLayer, GarminUSBSessionStarted));
  EXPECT_EQ(P.Data, std::vector<uint8_t>({0x78, 0x56, 0x34, 0x12})) << "the unit id";

  // The product request carries no data; two answers must follow, the product data and then the
  // protocol array.
  ASSERT_EQ(Session.Send(GarminProductRequest, {}), TGarminUSBStatus::Ok);
  ASSERT_EQ(Session.Read(P, 1000), TGarminUSBStatus::Ok);
  EXPECT_EQ(P.Id, GarminProductData);
  EXPECT_EQ(GarminProductName(P.Data), Receiver().Receiver.Description);
  ASSERT_EQ(Session.Read(P, 1000), TGarminUSBStatus::Ok);
  EXPECT_EQ(P.Id, GarminProtocolArray);
  // A 20 ms read with nothing pending must time out, not fail.
  EXPECT_EQ(Session.Read(P, 20), TGarminUSBStatus::Timeout) << "nothing more was said";

  Gps.Unplug();
  // Once the receiver is unplugged, a read must report NoDevice rather than Timeout.
  EXPECT_EQ(Session.Read(P, 1000), TGarminUSBStatus::NoDevice);
}

// The bus ends a bulk OUT transfer with a USB packet shorter than the endpoint's largest (64 bytes
// here): a write of a multiple of 64 bytes alone leaves the receiver waiting for more, and the next
// packet would be taken as the rest of it.
TEST_F(TGarminUSBTest, TheReceiverRefusesATransferWithoutItsZeroLengthEnd) {
  TGarminUSBEmulator Gps(Receiver());
  TGarminUSBStatus Status = TGarminUSBStatus::Error;
  // A raw handle rather than a session, so the test decides exactly which writes happen.
  std::unique_ptr<IGarminUSBHandle> Handle = GarminUSBBus().Open(GarminUSBBus().List().at(0).Key, Status);
  ASSERT_EQ(Status, TGarminUSBStatus::Ok);
  const std::vector<uint8_t> Record(116, 0x41);
  // 116 data bytes plus the 12-byte header make 128, exactly two 64-byte USB packets, so nothing
  // in this write ends the transfer.
  const std::vector<uint8_t> Whole = GarminUSBMakePacket(GarminUSBApplication, 35, Record);
  ASSERT_EQ(Whole.size(), 128u);
  const uint8_t Command[2] = {49, 0};
  const std::vector<uint8_t> Short = GarminUSBMakePacket(GarminUSBApplication, GarminCommand, Command);
  ASSERT_EQ(Handle->WriteBulk(Whole, 100), TGarminUSBStatus::Ok);
  EXPECT_TRUE(Gps.Packets().empty()) << "the transfer is not over yet";
  // The 14-byte command is taken as the end of the same transfer; holding two packets, the
  // combined 142 bytes are refused as a whole.
  ASSERT_EQ(Handle->WriteBulk(Short, 100), TGarminUSBStatus::Ok);
  EXPECT_EQ(Gps.RefusedTransfers(), 1);
  EXPECT_TRUE(Gps.Packets().empty()) << "two packets in one transfer are neither";

  ASSERT_EQ(Handle->WriteBulk(Whole, 100), TGarminUSBStatus::Ok);
  // The empty write ends the first transfer, so the command travels alone and both are accepted;
  // the refusal count stays at 1.
  ASSERT_EQ(Handle->WriteBulk({}, 100), TGarminUSBStatus::Ok);
  ASSERT_EQ(Handle->WriteBulk(Short, 100), TGarminUSBStatus::Ok);
  EXPECT_EQ(Gps.RefusedTransfers(), 1);
  const std::vector<TGarminUSBPacket> Got = Gps.Packets();
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].Id, 35);
  EXPECT_EQ(Got[0].Data, Record);
  EXPECT_EQ(Got[1].Id, GarminCommand);
}

// The host ends a packet of a whole number of USB packets with one of length zero, and no other.
TEST_F(TGarminUSBTest, APacketOfWholeUSBPacketsIsEndedByOneOfLengthZero) {
  TGarminUSBEmulator Gps(Receiver());
  TGarminUSBStatus Status = TGarminUSBStatus::Error;
  TGarminUSBSession Session(GarminUSBBus().Open(GarminUSBBus().List().at(0).Key, Status));
  ASSERT_EQ(Status, TGarminUSBStatus::Ok);
  const struct {
    size_t Data;
    bool ZeroLength;
  } Cases[] = {{2, false}, {52, true}, {53, false}, {115, false}, {116, true}, {180, true}, {500, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Data);
    const size_t Before = Gps.Writes().size();
    const std::vector<uint8_t> Data(C.Data, 0x42);
    ASSERT_EQ(Session.Send(35, Data), TGarminUSBStatus::Ok);
    const std::vector<std::vector<uint8_t>> Writes = Gps.Writes();
    ASSERT_EQ(Writes.size() - Before, C.ZeroLength ? 2u : 1u);
    // The whole packet goes out in a single write, even at 512 bytes.
    EXPECT_EQ(Writes[Before].size(), GarminUSBHeaderSize + C.Data);
    if (C.ZeroLength) {
      EXPECT_TRUE(Writes[Before + 1].empty());
    }
    // Each packet must reach the emulator with its data intact.
    ASSERT_FALSE(Gps.Packets().empty());
    EXPECT_EQ(Gps.Packets().back().Data, Data);
  }
  // None of the seven sends may be refused.
  EXPECT_EQ(Gps.RefusedTransfers(), 0);
}

// A receiver that pauses in the middle of a packet: the bulk read ends (at a transfer of length
// zero, or when it times out) and the rest comes in the next burst, announced anew.
TEST_F(TGarminUSBTest, APacketCutBetweenBurstsIsReadWhole) {
  const struct {
    const char* Name;
    size_t Cut;
    bool ZeroLength;
  } Cases[] = {
      {"in the header, burst ended", 5, true},       {"in the data, burst ended", 40, true},
      {"after the header, burst ended", 12, true},   {"in the header, read timed out", 5, false},
      {"in the data, read timed out", 40, false},    {"in the second packet, read timed out", 100, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGarminUSBEmulator::TOptions O = Receiver();
    O.CutAnswersAt = C.Cut;
    O.CutEndsWithZeroLength = C.ZeroLength;
    TGarminUSBEmulator Gps(O);
    TGarminUSBStatus Status = TGarminUSBStatus::Error;
    TGarminUSBSession Session(GarminUSBBus().Open(GarminUSBBus().List().at(0).Key, Status));
    ASSERT_EQ(Status, TGarminUSBStatus::Ok);
    ASSERT_EQ(Session.Start(), TGarminUSBStatus::Ok);
    TGarminUSBPacket P;
    // The session-started answer is read first, so the loop collects only the two product answers.
    ASSERT_EQ(Session.Read(P, 1000), TGarminUSBStatus::Ok);
    ASSERT_EQ(Session.Send(GarminProductRequest, {}), TGarminUSBStatus::Ok);
    std::vector<TGarminUSBPacket> Got;
    // Up to 10 reads of 300 ms each, stopping at two packets; a pause without a zero-length end
    // can make a read time out before the rest arrives, so timeouts are skipped instead of failing
    // the case.
    for (int I = 0; I < 10 && Got.size() < 2; ++I) {
      const TGarminUSBStatus S = Session.Read(P, 300);
      if (S == TGarminUSBStatus::Timeout) continue;
      ASSERT_EQ(S, TGarminUSBStatus::Ok);
      Got.push_back(P);
    }
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[0].Id, GarminProductData);
    EXPECT_EQ(GarminProductName(Got[0].Data), Receiver().Receiver.Description);
    EXPECT_EQ(Got[1].Id, GarminProtocolArray);
    // The protocol array must match, byte for byte, the second packet
    // TGarminEmulator::ProductPackets gives for the same receiver options.
    EXPECT_EQ(Got[1].Data, TGarminEmulator::ProductPackets(O.Receiver).at(1).second);
  }
}

TEST_F(TGarminUSBTest, AnAnnouncedPacketLargerThanAnyIsABrokenStream) {
  // No emulator is involved; the session reads from TBrokenHandle directly.
  TGarminUSBSession Session(std::make_unique<TBrokenHandle>());
  TGarminUSBPacket P;
  // Read must return Error within its 100 ms, judged from the header alone, because no data ever
  // follows it.
  EXPECT_EQ(Session.Read(P, 100), TGarminUSBStatus::Error);
}

TEST_F(TGarminUSBTest, TheReceiverIsAGarminUSBPortWhileItIsPluggedIn) {
  TGarminUSBEmulator Gps(Receiver());
  // The manager is created after the emulator is plugged in.
  FManager.reset(NavMsgDeviceManagerCreate());
  ASSERT_EQ(FManager->GetUSBDeviceCount(), 1);
  INavMsgDevice* Port = FManager->GetUSBDevice(0);
  EXPECT_EQ(Port->GetKind(), NavMsgPortGarminUSB);
  EXPECT_EQ(Port->GetPortName()->View(), "Garmin USB");
  EXPECT_EQ(Port->GetPortDescription()->View(), "Garmin USB (bus 1, port 2)");
  EXPECT_TRUE(Port->IsPresent());
  EXPECT_TRUE(Port->SupportsProtocol(NavMsgProtocolGarmin));
  EXPECT_GT(Port->GetPortNumber(), 0);
  EXPECT_EQ(FManager->GetPort(FManager->GetDeviceCount()), Port) << "serial ports first, then USB";

  Gps.Unplug();
  FManager->RefreshPorts(1);
  EXPECT_EQ(FManager->GetUSBDeviceCount(), 0) << "an unplugged receiver no instrument uses is not listed";
}

TEST_F(TGarminUSBTest, PositionsComeAsOnTheSerialLineWithoutAcknowledgements) {
  TGarminUSBEmulator Gps(Receiver());
  Start();
  FManager->OpenCommunication(false);
  // Opening must report no port error and leave the port active.
  ASSERT_TRUE(FListener.PortErrors.empty());
  EXPECT_TRUE(FPort->IsActive());
  ASSERT_TRUE(WaitUntil([&] { return !FListener.Readings.empty(); }));
  const TNavMsgReading& R = FListener.Readings.front();
  EXPECT_STREQ(R.Sentence, "PVT");
  ASSERT_TRUE(R.Position);
  EXPECT_NEAR(R.Position->Latitude, 52.37 * Deg, 1e-12);
  EXPECT_NEAR(R.Position->Longitude, 4.89 * Deg, 1e-12);

  // Session first, then who is there and positions; the bus is reliable, so no ACK goes back.
  const std::vector<TGarminUSBPacket> Sent = Gps.Packets();
  ASSERT_GE(Sent.size(), 3u);
  EXPECT_EQ(std::pair(Sent[0].Type, Sent[0].Id), std::pair(GarminUSBLayer, GarminUSBStartSession));
  EXPECT_EQ(std::pair(Sent[1].Type, Sent[1].Id), std::pair(GarminUSBApplication, uint16_t{GarminProductRequest}));
  EXPECT_EQ(Sent[2].Id, GarminCommand);
  EXPECT_EQ(Sent[2].Data, std::vector<uint8_t>({49, 0}));
  // No packet of any kind may be an acknowledgement.
  for (const TGarminUSBPacket& P : Sent) EXPECT_NE(P.Id, GarminAck);
}

TEST_F(TGarminUSBTest, UnpluggingIsAPortErrorAndClosesThePort) {
  TGarminUSBEmulator Gps(Receiver());
  Start();
  FManager->OpenCommunication(false);
  ASSERT_TRUE(WaitUntil([&] { return !FListener.Readings.empty(); }));
  Gps.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !FListener.PortErrors.empty(); }));
  // Losing the device mid-stream is a read error, not one from opening, and the port is then
  // inactive.
  EXPECT_EQ(FListener.PortErrors[0].Code, NavMsgErrorPortRead);
  EXPECT_FALSE(FListener.PortErrors[0].WhileOpening);
  EXPECT_FALSE(FPort->IsActive());
}

TEST_F(TGarminUSBTest, AReceiverThisUserMayNotOpenNamesTheUdevRule) {
  TGarminUSBEmulator::TOptions O = Receiver();
  // The emulator refuses the open, as a device this user may not access would.
  O.RefuseAccess = true;
  TGarminUSBEmulator Gps(O);
  Start();
  FManager->OpenCommunication(false);
  // Exactly one port error, raised during OpenCommunication, with code NavMsgErrorPortInUse; its
  // text must name the rules file and is printed if it does not.
  ASSERT_EQ(FListener.PortErrors.size(), 1u);
  EXPECT_EQ(FListener.PortErrors[0].Code, NavMsgErrorPortInUse);
  EXPECT_TRUE(FListener.PortErrors[0].WhileOpening);
  EXPECT_NE(FListener.PortErrors[0].Text.find("51-harvex-garmin.rules"), std::string::npos)
      << FListener.PortErrors[0].Text;
  EXPECT_FALSE(FPort->IsActive());
}

TEST_F(TGarminUSBTest, TheDetectorFindsTheReceiverAndItsPositions) {
  TGarminUSBEmulator Gps(Receiver());
  FManager.reset(NavMsgDeviceManagerCreate());
  // Detect runs one trial on the manager's first USB port, the emulated receiver.
  const INavMsgDetectPort* Entry = Detect(FManager->GetUSBDevice(0));
  ASSERT_EQ(FManager->GetDetector()->GetResultCount(), 1);
  EXPECT_EQ(Entry->GetBrand(), 3);
  EXPECT_EQ(Entry->GetDetectedName()->View(), Receiver().Receiver.Description);
  EXPECT_EQ(Entry->GetFlags() & NavMsgDetectPositions, NavMsgDetectPositions);
  EXPECT_EQ(Entry->GetError(), 0);
}

TEST_F(TGarminUSBTest, TheDetectorReportsAnUnpluggedReceiverAsMissing) {
  TGarminUSBEmulator Gps(Receiver());
  FManager.reset(NavMsgDeviceManagerCreate());
  // The port is fetched while the receiver is plugged in, and only then is the receiver unplugged
  // and the port list refreshed, so detection runs on a port whose device is gone.
  INavMsgDevice* Port = FManager->GetUSBDevice(0);
  Gps.Unplug();
  FManager->RefreshPorts(1);
  const INavMsgDetectPort* Entry = Detect(Port);
  EXPECT_EQ(FManager->GetDetector()->GetResultCount(), 0);
  // The entry must report the port as missing, and the detector must give no result.
  EXPECT_EQ(Entry->GetError(), NavMsgErrorPortMissing);
}
