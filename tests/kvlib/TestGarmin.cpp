/*
 * Tests serial-line support for the receiver protocol, from bytes up to a whole receiver:
 * TGarminPacketReader's framing, the waypoint, route, track and PVT record codecs, and then a
 * device manager talking to a simulated receiver. PVTRecord builds one D800 record, and Packets
 * splits a byte string into packets, for the codec and framing tests. TGarminTalker plays the
 * receiver on its own thread behind a pseudo-terminal. TGarminPortTest points a fresh device
 * manager at the talker's slave end, so the detector, an INavGPS instrument and the manager's
 * no-response handling can each be run against it.
 */
#include <kvlib/devices/KvGarmin.h>
#include <kvlib/devices/KvGarminRecords.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/nav/KvNavLoop.h>

#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

#include <QTest>

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

// Degrees to radians; the records hold angles in radians.
constexpr double Deg = std::numbers::pi / 180;

// A D800 record: 2024-06-15 10:15:00 UTC (week from Sunday 2024-06-09, 12579 days after the
// receivers' epoch 1989-12-31, 18 leap seconds), 52.37 N 4.89 E, 3 m/s to the north-east.
std::vector<uint8_t> PVTRecord(int16_t Fix) {
  // The record is 64 zero bytes, so any field not set below reads as zero; GarminDecodePVT refuses
  // a 63-byte record.
  std::vector<uint8_t> D(64, 0);
  // Put copies V's raw bytes at offset At, in host byte order and at V's own width, which is why
  // literals carry explicit types such as int16_t{18}.
  const auto Put = [&](size_t At, auto V) { std::memcpy(D.data() + At, &V, sizeof V); };
  Put(0, 2.1f);
  Put(16, Fix);
  // Seconds since the week start: 6 days plus 36900 s (10:15:00), plus the 18 leap seconds stored
  // at offset 58, which the decoder takes off again to give 10:15:00 UTC.
  Put(18, 6 * 86400.0 + 36900 + 18);
  Put(26, 52.37 * Deg);
  Put(34, 4.89 * Deg);
  // The east and north speed components at offsets 42 and 46 are 3·sin 45° and 3·cos 45°, both
  // about 2.121, so the speed is 3 and the course is 45 degrees.
  Put(42, static_cast<float>(3 * std::sin(std::numbers::pi / 4)));
  Put(46, static_cast<float>(3 * std::cos(std::numbers::pi / 4)));
  Put(58, int16_t{18});
  Put(60, uint32_t{12579});
  return D;
}

// Feeds the whole string to one reader in a single Add call and collects each complete packet's id
// and data; when Bad is given, it receives the reader's count of rejected packets.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Packets(const std::string& Bytes, int64_t* Bad = nullptr) {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Out;
  TGarminPacketReader Reader;
  Reader.Add(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(),
             [&](uint8_t Id, std::span<const uint8_t> Data) { Out.push_back({Id, {Data.begin(), Data.end()}}); });
  if (Bad) *Bad = Reader.GetBad();
  return Out;
}

TEST(Garmin, PacketsWithDleInsideRoundTripAndBadOnesAreDropped) {
  // Two of the four data bytes equal the DLE byte 0x10, so each is sent doubled and the reader
  // must undouble it.
  const std::vector<uint8_t> Data = {0x10, 0x03, 0x10, 0xFF};
  const std::string Packet = GarminMakePacket(GarminProductData, Data);
  // DLE id size(4) DLE DLE 03 DLE DLE FF checksum DLE ETX
  EXPECT_EQ(Packet.size(), 12u);
  // Flipping one bit of the acknowledgement's fourth byte makes it disagree with its checksum, so
  // the reader must drop it and count it as bad.
  std::string Corrupt = GarminMakeAck(GarminPVT);
  Corrupt[3] ^= 1;
  int64_t Bad = 0;
  // Stray bytes come first; since Bad ends at 1, only the corrupted acknowledgement is counted,
  // and both sound packets after it still arrive in order.
  const auto Got = Packets("\x55\x10" + Corrupt + Packet + GarminMakeCommand(GarminStartPVT), &Bad);
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0].first, GarminProductData);
  EXPECT_EQ(Got[0].second, Data);
  EXPECT_EQ(Got[1].first, GarminCommand);
  // The start command carries two data bytes, the command number 49 and a zero, which is the shape
  // TGarminTalker checks for.
  EXPECT_EQ(Got[1].second, (std::vector<uint8_t>{49, 0}));
  EXPECT_EQ(Bad, 1);
}

TEST(Garmin, WaypointRecordsReadBackAsWritten) {
  const TGarminWaypoint W{"BUOY1", "green", 45 * std::numbers::pi / 180, -90 * std::numbers::pi / 180, 150};
  // Each of these record types must give back the identifier, comment and position it was written
  // with.
  for (const uint16_t Type : {100, 103, 108, 109, 110, 400, 403}) {
    SCOPED_TRACE(Type);
    const auto Record = GarminWaypointRecord(Type, W, true);
    ASSERT_TRUE(Record);
    const auto Read = GarminReadWaypoint(Type, *Record);
    ASSERT_TRUE(Read);
    EXPECT_EQ(Read->Ident, "BUOY1");
    EXPECT_EQ(Read->Comment, "green");
    EXPECT_NEAR(Read->Latitude, W.Latitude, 1e-9);
    EXPECT_NEAR(Read->Longitude, W.Longitude, 1e-9);
    // Types 100 and 103 keep no proximity, so it reads back as 0 whatever was written.
    EXPECT_FLOAT_EQ(Read->Proximity, Type == 100 || Type == 103 ? 0 : 150);
    EXPECT_EQ(Read->Height, 0) << "not given";
    std::vector<uint8_t> Short = *Record;
    // Cut to 40 bytes for types 108 and up, or to 50 for the others, the record must be refused
    // rather than read in part.
    Short.resize(Type >= 108 ? 40 : 50);
    EXPECT_FALSE(GarminReadWaypoint(Type, Short)) << "a record too short for its type";
  }
  EXPECT_FALSE(GarminReadsWaypoint(150)) << "aviation types are not read";
}

TEST(Garmin, RouteAndTrackRecordsAreRead) {
  // D201: number, 20-character comment; D202: the name alone; D200: the number names it.
  EXPECT_EQ(GarminReadRouteHeader(201, *GarminRouteHeader(201, 7, "COAST"))->Name, "COAST");
  // With an empty comment, the D201 header is named by its number.
  EXPECT_EQ(GarminReadRouteHeader(201, *GarminRouteHeader(201, 7, ""))->Name, "7");
  // D202 carries no number, so the read gives -1.
  EXPECT_EQ(GarminReadRouteHeader(202, *GarminRouteHeader(202, 0, "TO SEA"))->Number, -1);
  // A one-byte D200 record is just the route number, 12, which also becomes the name.
  EXPECT_EQ(GarminReadRouteHeader(200, std::vector<uint8_t>{12})->Name, "12");
  EXPECT_EQ(*GarminReadTrackHeader(310, *GarminTrackHeader(310, "TRIP")), "TRIP");
  // D301 with a time (2 days after 1989-12-31) and the new-track flag; D303 without position.
  const TGarminTrackPoint P{0.5, -1.25, 32873 + 2, true};
  const auto Read = GarminReadTrackPoint(301, *GarminTrackRecord(301, P));
  ASSERT_TRUE(Read);
  EXPECT_NEAR(Read->Latitude, 0.5, 1e-9);
  EXPECT_NEAR(Read->Longitude, -1.25, 1e-9);
  // The time comes back unchanged in the library's day count, in which the receivers' epoch is day
  // 32873.
  EXPECT_DOUBLE_EQ(Read->Time, 32875);
  EXPECT_TRUE(Read->NewTrack);
  // A 17-byte D303 record; the test expects its position bytes to read as no position (NaN) and
  // its time bytes as no time.
  std::vector<uint8_t> D303 = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 80};
  const auto HeartRate = GarminReadTrackPoint(303, D303);
  ASSERT_TRUE(HeartRate);
  EXPECT_TRUE(std::isnan(HeartRate->Latitude));
  EXPECT_EQ(HeartRate->Time, 0) << "0xFFFFFFFF: no time";
  // One byte short of 17, the record must be refused.
  D303.pop_back();
  EXPECT_FALSE(GarminReadTrackPoint(303, D303));
}

TEST(Garmin, AReceiversLatin1TextBecomesUtf8) {
  // A D100 name "K\xD8GE" (Latin-1) and a comment already in UTF-8 (what we sent it).
  std::vector<uint8_t> Record = *GarminWaypointRecord(100, {"", "caf\xC3\xA9", 0, 0}, false);
  const uint8_t Name[] = {'K', 0xD8, 'G', 'E'};
  std::copy(std::begin(Name), std::end(Name), Record.begin());
  const auto W = GarminReadWaypoint(100, Record);
  ASSERT_TRUE(W);
  // The name's lone byte 0xD8 must come out as the two UTF-8 bytes C3 98, while the comment,
  // already valid UTF-8, must not be converted a second time.
  EXPECT_EQ(W->Ident, "K\xC3\x98GE");
  EXPECT_EQ(W->Comment, "caf\xC3\xA9");
}

TEST(Garmin, PVTRecordIsAReading) {
  TNavMsgReading R;
  // With Fix set to 3, the decode must give a position and FixQuality 1.
  ASSERT_TRUE(GarminDecodePVT(PVTRecord(3), R));
  ASSERT_TRUE(R.Position);
  EXPECT_NEAR(R.Position->Latitude, 52.37 * Deg, 1e-12);
  EXPECT_NEAR(R.Position->Longitude, 4.89 * Deg, 1e-12);
  EXPECT_NEAR(*R.SOG, 3, 1e-6);
  // The course is measured from north toward east, so equal east and north components give 45
  // degrees.
  EXPECT_NEAR(*R.COG, 45 * Deg, 1e-6);
  EXPECT_EQ(R.FixQuality, 1);
  // Expected day: the week start is 12579 days after the epoch, and 6 more days make 12585; adding
  // the epoch's day number 32873 gives 45458. The difference is turned into seconds and must be
  // under a millisecond.
  EXPECT_NEAR((*R.UTCTime - (45458 + 36900 / 86400.0)) * 86400, 0, 1e-3);
  EXPECT_STREQ(R.Sentence, "PVT");

  // With Fix set to 1 there is no position and PositionLost is set; R still holds the first
  // decode, so Position must be cleared, not left over.
  ASSERT_TRUE(GarminDecodePVT(PVTRecord(1), R));
  EXPECT_FALSE(R.Position);
  EXPECT_TRUE(R.PositionLost);
  // A 63-byte record, one byte short, is refused.
  EXPECT_FALSE(GarminDecodePVT(std::vector<uint8_t>(63), R));
}

// Moving north with a hair of westward speed: the course is just below zero and must read 0,
// never 2 pi.
TEST(Garmin, CourseAHairWestOfNorthIsZero) {
  std::vector<uint8_t> D = PVTRecord(3);
  // Only the two speed components are overwritten; the rest is the Fix 3 record, so the decode
  // succeeds and only the course is in question.
  const float East = -1e-30f, North = 3;
  std::memcpy(D.data() + 42, &East, sizeof East);
  std::memcpy(D.data() + 46, &North, sizeof North);
  TNavMsgReading R;
  ASSERT_TRUE(GarminDecodePVT(D, R));
  ASSERT_TRUE(R.COG);
  // Compared exactly: the course must be 0 itself, not a tiny negative value or one close to 2π.
  EXPECT_EQ(*R.COG, 0.0);
}

// A Garmin receiver on a pseudo-terminal at 9600 baud: answers the product request with its name
// and, once asked, sends positions; at other rates it is silent.
class TGarminTalker {
 public:
  // The reader thread starts only when the pseudo-terminal has a slave name.
  explicit TGarminTalker(bool Answers = true) : FAnswers(Answers) {
    if (!FPty.Slave().empty()) FThread = std::thread([this] { Talk(); });
  }
  // FStop ends Talk's loop after its current pass, at most one 40 ms sleep later, and the join
  // waits for that before FPty is destroyed.
  ~TGarminTalker() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  const std::string& Slave() const { return FPty.Slave(); }

 private:
  // The write's result is ignored; a short or failed write just loses that packet.
  void Send(const std::string& S) const {
    [[maybe_unused]] const ssize_t N = ::write(FPty.Master(), S.data(), S.size());
  }
  // Each pass checks the line speed, answers what has arrived, sends one PVT packet if streaming
  // and sleeps 40 ms, so positions come about 25 times a second.
  void Talk() {
    TGarminPacketReader Reader;
    bool Streaming = false;
    uint8_t Buffer[256];
    while (!FStop) {
      termios T{};
      // The speed is read again on every pass, so a port that changes its baud rate is heard from
      // the next pass on.
      const bool Right = ::tcgetattr(FPty.Master(), &T) == 0 && ::cfgetospeed(&T) == B9600;
      ssize_t N;
      // Reads repeat while read returns bytes; at the wrong speed, or when not answering, the
      // bytes are read and thrown away, so they are never answered later.
      while ((N = ::read(FPty.Master(), Buffer, sizeof Buffer)) > 0) {
        if (!Right || !FAnswers) continue;
        // The reader outlives each read, so a packet split across two reads is still put together.
        Reader.Add(Buffer, static_cast<size_t>(N), [&](uint8_t Id, std::span<const uint8_t> Data) {
          if (Id == GarminProductRequest) {
            // Product id, software version, then the name with its terminating zero.
            const std::string Text = std::string("\x9A\x01\x2C\x01", 4) + "Marine receiver Software Version 3.00";
            // The vector covers the text plus the terminating zero that c_str provides.
            const std::vector<uint8_t> Product(Text.c_str(), Text.c_str() + Text.size() + 1);
            Send(GarminMakePacket(GarminProductData, Product));
          } else if (Id == GarminCommand && Data.size() == 2 && Data[0] == GarminStartPVT) {
            Streaming = true;
          }
        });
      }
      // Streaming is never switched off again, but a PVT goes out only while the speed is right.
      if (Right && Streaming) Send(GarminMakePacket(GarminPVT, PVTRecord(3)));
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }

  // Set once at construction; false makes the talker ignore every request.
  bool FAnswers;
  TPseudoTerminal FPty;
  // Atomic because the destructor sets it on the test's thread while Talk reads it on its own
  // thread.
  std::atomic<bool> FStop{false};
  // Declared last; it is started in the constructor body, by which time every other member exists.
  std::thread FThread;
};

class TGarminPortTest : public TKvLibTest {
 protected:
  // The slave path is allowed before the manager is created, and the port is then looked up by
  // that same path; a null port stops the test.
  void Start(const TGarminTalker& Talker) {
    AllowPseudoTerminals({Talker.Slave()});
    FManager.reset(NavMsgDeviceManagerCreate());
    FPort = FindPort(*FManager, Talker.Slave());
    ASSERT_NE(FPort, nullptr);
  }
  TKvPtr<INavMsgDeviceManager> FManager;
  INavMsgDevice* FPort = nullptr;
};

TEST_F(TGarminPortTest, DetectorFindsTheReceiverByNameWithPositions) {
  TGarminTalker Talker;
  Start(Talker);
  INavMsgDetector* Detector = FManager->GetDetector();
  INavMsgDetectPort* Entry = Detector->AddPort(FPort);
  // Two trials in order: NMEA at 4800, at which the talker stays silent, then this protocol at
  // 9600.
  for (const auto& [Protocol, Baud] : {std::pair{NavMsgProtocolNMEA, 4800}, std::pair{NavMsgProtocolGarmin, 9600}}) {
    INavMsgDetectSettings* T = NavMsgDetectSettingsCreate();
    IKvError* E = nullptr;
    T->SetProtocol(Protocol);
    T->GetPortSettings()->SetBaudRate(Baud, E);
    T->SetWaitTimes(0.5, 1.0);
    Entry->AddTrial(T);
  }
  Detector->Prepare(true);
  IKvError* Error = nullptr;
  // Run must return 0, and the settings found must be the second trial (index 1), the one at 9600.
  EXPECT_EQ(Detector->Run(true, nullptr, nullptr, Error), 0);
  ASSERT_EQ(Entry->GetFoundSettings(), Entry->GetTrial(1));
  EXPECT_EQ(Entry->GetBrand(), 3);
  // The name is the text TGarminTalker sends after its four leading bytes, without the terminating
  // zero.
  EXPECT_EQ(Entry->GetDetectedName()->View(), "Marine receiver Software Version 3.00");
  EXPECT_EQ(Entry->GetFlags() & NavMsgDetectPositions, NavMsgDetectPositions);
}

// Records what the manager reports: readings, connection error codes (each must arrive while
// connecting) and no-data kinds; port errors and per-instrument data notices are ignored.
struct TEvents final : INavMsgDataListener, INavMsgDeviceEvents {
  void NavMsgDataReceived(const TNavMsgReading& R) override { Readings.push_back(R); }
  void NavMsgPortError(INavMsgDevice*, const TNavMsgErrorInfo&, bool) override {}
  void NavMsgConnectionError(INavMsgInstrument*, int32_t Code, bool WhileConnecting) override {
    Codes.push_back(Code);
    EXPECT_TRUE(WhileConnecting);
  }
  void NavMsgNoData(INavMsgInstrument*, int32_t Kind) override { NoData.push_back(Kind); }
  void NavMsgDataReceived(INavMsgInstrument*) override {}
  std::vector<TNavMsgReading> Readings;
  std::vector<int32_t> Codes;
  std::vector<int32_t> NoData;
};

TEST_F(TGarminPortTest, GarminReceiverGivesPositionsThroughTheManager) {
  TGarminTalker Talker;
  Start(Talker);
  TKvPtr<INavGPS> GPS(NavGPSCreate(FManager.get()));
  IKvError* Error = nullptr;
  GPS->SelectModel(3, 0, Error);
  GPS->SetProtocol(NavMsgProtocolGarmin, Error);
  GPS->SetPositionFilter(false);
  GPS->SetSpeedCourseFilter(false);
  // 9600 is the only rate at which TGarminTalker answers.
  FPort->SetBaudRate(9600, Error);
  FPort->SetLineMode(0, Error);
  GPS->SetPort(FPort, Error);
  ASSERT_EQ(Error, nullptr);
  TEvents Events;
  FManager->AddDataListener(&Events);
  FManager->AddEventListener(&Events);
  FManager->OpenCommunication(false);
  // Waits up to 60 s, processing Qt events, for two readings; the last one is checked, so the
  // stream must have kept going after the first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Events.Readings.size() >= 2; }, 60000));
  const TNavMsgReading& R = Events.Readings.back();
  ASSERT_TRUE(R.Position);
  EXPECT_NEAR(R.Position->Latitude, 52.37 * Deg, 1e-12);
  EXPECT_EQ(R.Instrument, GPS.get());
  int32_t Kind = 0;
  EXPECT_TRUE(GPS->HasFix(Kind));
  // No connection error may have been reported along the way.
  EXPECT_TRUE(Events.Codes.empty());
  // The listeners are removed before Events goes out of scope at the end of the test.
  FManager->RemoveDataListener(&Events);
  FManager->RemoveEventListener(&Events);
  FManager->CloseCommunication();
}

TEST_F(TGarminPortTest, SilentGarminReceiverDoesNotRespond) {
  // This talker reads everything but never answers.
  TGarminTalker Talker(false);
  Start(Talker);
  TKvPtr<INavGPS> GPS(NavGPSCreate(FManager.get()));
  IKvError* Error = nullptr;
  GPS->SetProtocol(NavMsgProtocolGarmin, Error);
  GPS->SetTimeout(2, Error);
  GPS->SetPort(FPort, Error);
  TEvents Events;
  FManager->AddEventListener(&Events);
  FManager->OpenCommunication(false);
  TNavTick Tick;
  // The ticks hand simulated times from 10 to 20 s to Update, well past the 2-second timeout;
  // exactly one NotResponding code must result from them all, and no no-data event.
  for (const double T : {10.0, 11.0, 12.0, 13.0, 20.0}) {
    Tick.Time = T;
    FManager->Update(Tick);
  }
  EXPECT_EQ(Events.Codes, std::vector<int32_t>{NavMsgErrorNotResponding});
  EXPECT_TRUE(Events.NoData.empty());
  FManager->RemoveEventListener(&Events);
}

}  // namespace
