/*
 * Tests the device manager end to end over a pseudo-terminal. The test writes what a device would
 * send on the master end; the engine reads the slave, decodes sentences, and hands readings and
 * events to a recording listener. The fixture creates a manager and a GPS bound to it, and
 * registers TListener for both data and events, removing it before the GPS and manager are
 * destroyed. Timeouts, losses and silence reports are driven by explicit Update calls with
 * synthetic tick times rather than by the wall clock. Further tests cover the registry store and
 * its failures (caused through a second store connection), sentence output, the simulator port,
 * listener removal during an event, fix states from real receivers' sentences, and GPS dates under
 * a faked system clock in a child process.
 */
#include <kvlib/devices/KvAIS.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/nav/KvNavLoop.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/sound/KvSound.h>

#include "OtherStoreConnection.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Readings come in radians and metres per second, so expected degrees and knots are converted with
// these two factors.
constexpr double Deg = std::numbers::pi / 180;
constexpr double Knot = 1852.0 / 3600;

// The test writes on the master what a device would send, and reads what the engine sent.
class TPty : public TPseudoTerminal {
 public:
  // Write loops until every byte is out; a short or failed write waits 5 ms in qWait, which also
  // runs the event loop so the engine can drain the slave side.
  void Send(const std::string& Bytes) const {
    size_t Done = 0;
    while (Done < Bytes.size()) {
      const ssize_t N = ::write(Master(), Bytes.data() + Done, Bytes.size() - Done);
      if (N > 0) Done += static_cast<size_t>(N);
      else QTest::qWait(5);
    }
  }
  // What the engine sent, without waiting.
  std::string Take() const {
    // Reading stops at the first read that returns zero or an error.
    std::string Out;
    char Buffer[512];
    ssize_t N;
    while ((N = ::read(Master(), Buffer, sizeof Buffer)) > 0) Out.append(Buffer, static_cast<size_t>(N));
    return Out;
  }
};

std::string ReadFixture(const char* Name) {
  // A file that fails to open is a non-fatal failure, and readAll then gives an empty string.
  QFile F(TestDataPath(QStringLiteral("devices/") + QLatin1String(Name)));
  EXPECT_TRUE(F.open(QIODevice::ReadOnly));
  return F.readAll().toStdString();
}

// Records every reading and every event in order, so that tests can check counts and look back at
// the latest values.
struct TListener final : INavMsgDataListener, INavMsgDeviceEvents {
  void NavMsgDataReceived(const TNavMsgReading& R) override {
    Readings.push_back(R);
    // The AIS message lives only during the call.
    if (R.AIS) AIS.push_back(*R.AIS);
    // The stored copy must not keep a pointer that dangles after the call; the message itself is
    // kept in AIS.
    Readings.back().AIS = nullptr;
  }
  void NavMsgPortError(INavMsgDevice* Port, const TNavMsgErrorInfo& E, bool WhileOpening) override {
    PortErrors.push_back({Port, E.Code, WhileOpening});
  }
  void NavMsgConnectionError(INavMsgInstrument* I, int32_t Code, bool) override {
    ConnectionErrors.push_back({I, Code});
  }
  void NavMsgNoData(INavMsgInstrument* I, int32_t Kind) override { NoData.push_back({I, Kind}); }
  void NavMsgDataReceived(INavMsgInstrument* I) override { DataBack.push_back(I); }

  // The last reading that has the value F.
  template <class F>
  const TNavMsgReading* Last(F&& Has) const {
    // The search runs from the newest reading back and gives null when none matches.
    for (auto It = Readings.rbegin(); It != Readings.rend(); ++It)
      if (Has(*It)) return &*It;
    return nullptr;
  }

  struct TPortError {
    INavMsgDevice* Port;
    int32_t Code;
    bool WhileOpening;
  };
  std::vector<TNavMsgReading> Readings;
  std::vector<TAISMessage> AIS;
  std::vector<TPortError> PortErrors;
  std::vector<std::pair<INavMsgInstrument*, int32_t>> ConnectionErrors;
  std::vector<std::pair<INavMsgInstrument*, int32_t>> NoData;
  std::vector<INavMsgInstrument*> DataBack;
};

// Counts Play calls so that tests can check how many times the lost and restored alarms sounded.
struct TCountingSound final : ISound {
  void Play() override { ++Played; }
  void SetEnabled(bool) override {}
  bool GetEnabled() const override { return true; }
  void Stop() override {}
  const KvString* GetFileName() const override { return nullptr; }
  int Played = 0;
};

// An event listener that takes another one off the manager at its first event of one kind; the
// other counts the calls it gets after that, which must be none, also within the same event.
enum class TEventKind { PortError, ConnectionError, NoData, DataReceived };

struct TRemovingListener final : INavMsgDeviceEvents {
  void NavMsgPortError(INavMsgDevice*, const TNavMsgErrorInfo&, bool) override { Seen(TEventKind::PortError); }
  void NavMsgConnectionError(INavMsgInstrument*, int32_t, bool) override { Seen(TEventKind::ConnectionError); }
  void NavMsgNoData(INavMsgInstrument*, int32_t) override { Seen(TEventKind::NoData); }
  void NavMsgDataReceived(INavMsgInstrument*) override { Seen(TEventKind::DataReceived); }
  // Only the first event of the chosen kind removes the victim; Removed keeps later events from
  // removing it again.
  void Seen(TEventKind K) {
    if (K != Kind || Removed) return;
    Manager->RemoveEventListener(Victim);
    Removed = true;
  }
  INavMsgDeviceManager* Manager = nullptr;
  INavMsgDeviceEvents* Victim = nullptr;
  TEventKind Kind = TEventKind::PortError;
  bool Removed = false;
};

// Counts every call that arrives after its remover has acted; the test expects zero, including
// calls within the same event.
struct TRemovedListener final : INavMsgDeviceEvents {
  void NavMsgPortError(INavMsgDevice*, const TNavMsgErrorInfo&, bool) override { Called(); }
  void NavMsgConnectionError(INavMsgInstrument*, int32_t, bool) override { Called(); }
  void NavMsgNoData(INavMsgInstrument*, int32_t) override { Called(); }
  void NavMsgDataReceived(INavMsgInstrument*) override { Called(); }
  void Called() {
    if (Remover->Removed) ++CallsAfterRemoval;
  }
  const TRemovingListener* Remover = nullptr;
  int CallsAfterRemoval = 0;
};

class TDeviceManagerTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    ASSERT_FALSE(FPty.Slave().empty());
    // The path is allowed before the manager is created, so the new manager's port list includes
    // the slave.
    AllowPseudoTerminals({FPty.Slave()});
    FManager.reset(NavMsgDeviceManagerCreate());
    FGPS.reset(NavGPSCreate(FManager.get()));
    FManager->AddDataListener(&FListener);
    FManager->AddEventListener(&FListener);
  }
  void TearDown() override {
    // The listener is taken off before the GPS and manager are reset, and the GPS goes before the
    // manager it was created with.
    FManager->RemoveDataListener(&FListener);
    FManager->RemoveEventListener(&FListener);
    FGPS.reset();
    FManager.reset();
    TKvLibTest::TearDown();
  }
  // The port is looked up on every call and can be null, so callers assert on it.
  INavMsgDevice* PtyPort() const { return FindPort(*FManager, FPty.Slave()); }
  // Stores the set-up under the manager's key; the key's path.
  std::string SaveSetUp() {
    KvString Path;
    IKvError* Error = nullptr;
    // The path of key 1's NavMsgDeviceManager is both where the set-up is saved and the base that
    // LoadFromRegistry appends Devices\GPS to.
    GetAppReg()->GetKeyPath(1, "NavMsgDeviceManager", &Path, Error);
    FManager->SetRegistryPath(Path.View());
    FManager->SaveToRegistry(FGPS.get(), Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return std::string(Path.View());
  }
  void OpenOnPty() {
    INavMsgDevice* Port = PtyPort();
    ASSERT_NE(Port, nullptr);
    IKvError* Error = nullptr;
    FGPS->SetPort(Port, Error);
    ASSERT_EQ(Error, nullptr);
    // Opening without simulation must raise no port error, activate the slave and leave the GPS
    // communicating.
    FManager->OpenCommunication(false);
    ASSERT_TRUE(FListener.PortErrors.empty());
    ASSERT_TRUE(Port->IsActive());
    ASSERT_TRUE(FGPS->IsCommunicating());
  }
  // Sends the bytes and lets the event loop read them until Count readings have come.
  void Feed(const std::string& Bytes, size_t Count) {
    const size_t Before = FListener.Readings.size();
    FPty.Send(Bytes);
    // Count is in readings, not sentences. A sentence with a bad checksum yields none, so a caller
    // sending two sentences with one rejected asks for 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FListener.Readings.size() >= Before + Count; }, 60000));
  }
  static TNavTick Tick(double Time) {
    // Only Time is set; the tests advance the manager's timeouts with these seconds alone.
    TNavTick T;
    T.Time = Time;
    return T;
  }

  TPty FPty;
  TKvPtr<INavMsgDeviceManager> FManager;
  TKvPtr<INavGPS> FGPS;
  TListener FListener;
};

// A device path the sailor types (a multiplexer's pseudo-terminal, a link of its own) is kept in
// the port table and listed from then on, also by a new manager; what is no serial device is refused
// with a message naming it, and nothing is kept.
TEST_F(TDeviceManagerTest, ATypedDevicePathIsListedFromThenOn) {
  TPseudoTerminal Mux;
  ASSERT_FALSE(Mux.Slave().empty());
  const QTemporaryDir Dir;
  const QString Link = Dir.filePath(QStringLiteral("ttyMUX0"));
  ASSERT_TRUE(QFile::link(QString::fromStdString(Mux.Slave()), Link));
  EXPECT_EQ(FindPort(*FManager, Link.toStdString()), nullptr);
  IKvError* Error = nullptr;
  // The trailing "/." is typed on purpose: the stored path must be the link itself, with the "/."
  // dropped and not resolved to the slave.
  const QByteArray Typed = (Link + QStringLiteral("/.")).toUtf8();
  INavMsgDevice* Port = NavMsgAddPortPath(FManager.get(), std::string_view(Typed.constData(), size_t(Typed.size())), Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);
  ASSERT_NE(Port, nullptr);
  EXPECT_EQ(Port->GetDevicePath()->View(), Link.toStdString());
  EXPECT_EQ(FindPort(*FManager, Link.toStdString()), Port);
  // A fresh manager also lists the link, so the typed path persists beyond the manager that added
  // it.
  TKvPtr<INavMsgDeviceManager> Next(NavMsgDeviceManagerCreate());
  EXPECT_NE(FindPort(*Next, Link.toStdString()), nullptr);

  // A regular file, a bare name, an empty string and a path that does not exist must each be
  // refused with the same message.
  for (const char* Bad : {"/etc/hostname", "ttyUSB0", "", "/dev/no-such-port"}) {
    SCOPED_TRACE(Bad);
    Error = nullptr;
    EXPECT_EQ(NavMsgAddPortPath(FManager.get(), Bad, Error), nullptr);
    ASSERT_NE(Error, nullptr);
    EXPECT_NE(Why(Error).find("is not the path of a serial device"), std::string::npos);
  }
}

TEST_F(TDeviceManagerTest, PseudoTerminalOfTheSettingIsAPortWithAStableNumber) {
  INavMsgDevice* Port = PtyPort();
  ASSERT_NE(Port, nullptr);
  EXPECT_EQ(Port->GetKind(), NavMsgPortSerial);
  EXPECT_TRUE(Port->IsPresent());
  EXPECT_GT(Port->GetPortNumber(), 0);
  EXPECT_EQ(Port->GetPortDescription()->View(), FPty.Slave());
  // A second manager (the next run) gives the same port the same number.
  TKvPtr<INavMsgDeviceManager> Again(NavMsgDeviceManagerCreate());
  bool Found = false;
  for (int32_t I = 0; I < Again->GetDeviceCount(); ++I)
    if (Again->GetDevice(I)->GetPortName()->View() == Port->GetPortName()->View()) {
      EXPECT_EQ(Again->GetDevice(I)->GetPortNumber(), Port->GetPortNumber());
      Found = true;
    }
  EXPECT_TRUE(Found);
}

TEST_F(TDeviceManagerTest, RecordedStreamGivesPositionSpeedCourseWindAndSetsTheClock) {
  // Both filters are off so that the decoded values below can be compared to within 1e-12.
  FGPS->SetPositionFilter(false);
  FGPS->SetSpeedCourseFilter(false);
  OpenOnPty();
  const std::string Stream = ReadFixture("sailing.nmea");
  std::vector<uint8_t> Monitored;
  // The input monitor receives the raw bytes, so its copy must equal the fixture byte for byte.
  PtyPort()->SetInputMonitor(
      [](void* Data, INavMsgDevice*, const uint8_t* Bytes, int32_t Count) {
        static_cast<std::vector<uint8_t>*>(Data)->insert(static_cast<std::vector<uint8_t>*>(Data)->end(), Bytes,
                                                         Bytes + Count);
      },
      &Monitored);
  Feed(Stream, 24);
  EXPECT_EQ(std::string(Monitored.begin(), Monitored.end()), Stream);
  EXPECT_EQ(FManager->GetErrorCount(), 0);

  const TNavMsgReading* Fix = FListener.Last([](const TNavMsgReading& R) { return R.Position && R.SOG; });
  ASSERT_NE(Fix, nullptr);
  // 52°22.2010′ is 52 + 22.2010/60 degrees, then converted to radians.
  EXPECT_NEAR(Fix->Position->Latitude, (52 + 22.2010 / 60) * Deg, 1e-12);
  EXPECT_NEAR(Fix->Position->Longitude, (4 + 53.4016 / 60) * Deg, 1e-12);
  EXPECT_NEAR(*Fix->SOG, 6.5 * Knot, 1e-12);
  EXPECT_NEAR(*Fix->COG, 45 * Deg, 1e-12);
  EXPECT_EQ(Fix->Instrument, FGPS.get());

  const TNavMsgReading* Wind = FListener.Last([](const TNavMsgReading& R) { return R.Wind.has_value(); });
  ASSERT_NE(Wind, nullptr);
  EXPECT_NEAR(Wind->Wind->AngleFrom, 35 * Deg, 1e-12);
  EXPECT_NEAR(Wind->Wind->Speed, 12.4 * Knot, 1e-12);
  EXPECT_EQ(Wind->InstrumentType, NavMsgWind);

  int32_t Kind = 0, InUse = 0, InView = 0;
  double HDOP = 0;
  EXPECT_TRUE(FGPS->HasFix(Kind));
  EXPECT_EQ(Kind, 1);
  EXPECT_TRUE(FGPS->GetSatellitesInUse(InUse));
  EXPECT_EQ(InUse, 8);
  EXPECT_TRUE(FGPS->GetSatellitesInView(InView));
  EXPECT_EQ(InView, 11);
  EXPECT_TRUE(FGPS->GetHDOP(HDOP));
  EXPECT_DOUBLE_EQ(HDOP, 0.9);

  // 2024-06-15 10:15:02 UTC, the stream's last fix, give or take the reading's delay.
  IGPSClock* Clock = NavMsgGetGPSClock();
  EXPECT_TRUE(Clock->HasGPSTime());
  // 45458 is the day number counted from 1899-12-30; 10:15:02 is 36902 s, or 0.42711 of a day. The
  // difference is scaled to seconds and allowed 5 s.
  EXPECT_NEAR((Clock->GetTime() - (45458 + (10 * 3600 + 15 * 60 + 2) / 86400.0)) * 86400, 0, 5);

  // A sentence with a corrupt checksum changes nothing: not handed on, counted as an error.
  const size_t Before = FListener.Readings.size();
  // Only the HDT becomes a reading, so Count is 1. The rejected RMC's zero position must not
  // replace the last latitude, and the error count rises to 1.
  Feed("$GPRMC,101503.00,A,0000.0000,N,00000.0000,E,0.0,0.0,150624,,,A*00\r\n$HCHDT,47.5,T*1F\r\n", 1);
  EXPECT_EQ(FListener.Readings.size(), Before + 1);
  EXPECT_STREQ(FListener.Readings.back().Sentence, "HDT");
  EXPECT_EQ(FManager->GetErrorCount(), 1);
  EXPECT_NEAR(FListener.Last([](const TNavMsgReading& R) { return R.Position.has_value(); })->Position->Latitude,
              (52 + 22.2010 / 60) * Deg, 1e-12);

  FManager->CloseCommunication();
  // Closing communication drops the GPS time that the clock had taken and clears the fix.
  EXPECT_FALSE(Clock->HasGPSTime());
  EXPECT_FALSE(FGPS->HasFix(Kind));
}

TEST_F(TDeviceManagerTest, LosingTheStreamIsGPSLostAndItsReturnGPSRestored) {
  TCountingSound Lost, Restored;
  FGPS->SetSoundLost(&Lost);
  FGPS->SetSoundRestored(&Restored);
  int LostCalls = 0, RestoredCalls = 0;
  FGPS->SetOnLost([](void* D, INavGPS*) { ++*static_cast<int*>(D); }, &LostCalls);
  FGPS->SetOnRestored([](void* D, INavGPS*) { ++*static_cast<int*>(D); }, &RestoredCalls);
  IKvError* Error = nullptr;
  FGPS->SetTimeout(5, Error);
  OpenOnPty();
  const std::string Fix = "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n"
                          "$GPGGA,101500.00,5222.2000,N,00453.4000,E,1,08,1.0,2.0,M,47.0,M,,*62\r\n";

  // The fix arrives between ticks 100 and 101, so silence is counted from 101; at 106 the
  // five-second timeout is reached exactly, and that counts as a loss.
  FManager->Update(Tick(100));
  Feed(Fix, 2);
  FManager->Update(Tick(101));
  int32_t Used = 0;
  double HDOP = 0;
  EXPECT_TRUE(FGPS->GetSatellitesInUse(Used) && FGPS->GetHDOP(HDOP));
  FManager->Update(Tick(105.5));  // 4.5 s without a fix: still within the timeout
  EXPECT_EQ(LostCalls, 0);
  FManager->Update(Tick(106));
  EXPECT_EQ(LostCalls, 1);
  EXPECT_EQ(Lost.Played, 1);
  EXPECT_TRUE(FGPS->IsLost());
  int32_t Kind = -1;
  EXPECT_FALSE(FGPS->HasFix(Kind));
  // The satellites and the precision of a receiver gone silent are not shown as if it still counted them.
  EXPECT_FALSE(FGPS->GetSatellitesInUse(Used));
  EXPECT_FALSE(FGPS->GetHDOP(HDOP));
  // A further tick during the same silence must not fire the lost handler again.
  FManager->Update(Tick(120));
  EXPECT_EQ(LostCalls, 1);  // once per loss
  // The receiver came and went silent: the instrument's no-data report of kind 2.
  ASSERT_FALSE(FListener.NoData.empty());
  EXPECT_EQ(FListener.NoData.back(), std::make_pair(static_cast<INavMsgInstrument*>(FGPS.get()), 2));

  // The restore comes with the data itself; no tick is needed for the handler, sound and DataBack
  // event.
  Feed(Fix, 2);
  EXPECT_EQ(RestoredCalls, 1);
  EXPECT_TRUE(FGPS->GetSatellitesInUse(Used));
  EXPECT_EQ(Restored.Played, 1);
  EXPECT_FALSE(FGPS->IsLost());
  EXPECT_EQ(FListener.DataBack.back(), FGPS.get());

  // An invalid fix is a loss at once.
  Feed("$GNRMC,000001,V,,,,,,,290224,,,N*43\r\n", 1);
  EXPECT_EQ(LostCalls, 2);
  EXPECT_TRUE(FListener.Readings.back().PositionLost);
  EXPECT_FALSE(FListener.Readings.back().Position);
}

TEST_F(TDeviceManagerTest, SilentReceiverIsReportedOnceAndAMissingPortAtOpening) {
  IKvError* Error = nullptr;
  FGPS->SetTimeout(3, Error);
  OpenOnPty();
  // With a 3 s timeout, ticks 0 and 2 stay quiet and tick 3 reports. Since no data was ever fed,
  // the kind is 1, against 2 for a receiver that sent and then went silent.
  FManager->Update(Tick(0));
  FManager->Update(Tick(2));
  EXPECT_TRUE(FListener.NoData.empty());
  FManager->Update(Tick(3));
  FManager->Update(Tick(4));
  ASSERT_EQ(FListener.NoData.size(), 1u);
  EXPECT_EQ(FListener.NoData[0].second, 1);
  FManager->CloseCommunication();
  EXPECT_FALSE(PtyPort()->IsActive());

  // An instrument without a port, and a port that has gone.
  INavMsgInstrument* Wind = FManager->AddInstrument(NavMsgWind, Error);
  ASSERT_NE(Wind, nullptr);
  TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
  Settings->SetPortName("/dev/serial/by-id/usb-gone-if00-port0");
  FGPS->LoadSettings(Settings.get(), Error);
  ASSERT_EQ(Error, nullptr);
  INavMsgDevice* Gone = FGPS->GetPort();
  ASSERT_NE(Gone, nullptr);
  EXPECT_FALSE(Gone->IsPresent());
  // Listed while the receiver uses it, so that the settings can show it as absent.
  const auto IsListed = [&](const INavMsgDevice* D) {
    for (int32_t I = 0; I < FManager->GetDeviceCount(); ++I)
      if (FManager->GetDevice(I) == D) return true;
    return false;
  };
  EXPECT_TRUE(IsListed(Gone));
  // Opening reports the missing port while opening and the portless instrument as a connection
  // error, each exactly once.
  FManager->OpenCommunication(false);
  ASSERT_EQ(FListener.PortErrors.size(), 1u);
  EXPECT_EQ(FListener.PortErrors[0].Port, Gone);
  EXPECT_EQ(FListener.PortErrors[0].Code, NavMsgErrorPortMissing);
  EXPECT_TRUE(FListener.PortErrors[0].WhileOpening);
  ASSERT_EQ(FListener.ConnectionErrors.size(), 1u);
  EXPECT_EQ(FListener.ConnectionErrors[0], std::make_pair(Wind, NavMsgErrorNoPort));
}

TEST_F(TDeviceManagerTest, AISReceiverAssemblesItsMessagesAndIsReportedWhenSilent) {
  IKvError* Error = nullptr;
  INavMsgInstrument* AIS = FManager->AddInstrument(NavMsgAIS, Error);
  ASSERT_NE(AIS, nullptr);
  FManager->ConnectInstrument(AIS, PtyPort(), Error);
  // Once its data has come, the AIS instrument's silence is measured against this five-second
  // timeout.
  FManager->SetInstrumentTimeout(AIS, 5, Error);
  ASSERT_EQ(Error, nullptr);
  FManager->OpenCommunication(false);
  ASSERT_TRUE(PtyPort()->IsActive());
  FManager->Update(Tick(0));
  const int64_t Errors = FManager->GetErrorCount();
  // A bad checksum, a lone second fragment, then a whole two-part message: one message out.
  Feed("!AIVDM,1,1,,A,15RTgt0PAso;90TKcjM8h6g208CQ,0*4B\r\n!AIVDM,2,2,1,A,88888888880,2*25\r\n"
       "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C\r\n"
       "!AIVDM,2,2,1,A,88888888880,2*25\r\n",
       1);
  ASSERT_EQ(FListener.AIS.size(), 1u);
  EXPECT_EQ(FListener.AIS[0].Name, "EVER DIADEM");
  ASSERT_EQ(FListener.Readings.size(), 1u);
  EXPECT_EQ(FListener.Readings[0].Instrument, AIS);
  // Never the boat's own motion.
  EXPECT_FALSE(FListener.Readings[0].Position || FListener.Readings[0].SOG || FListener.Readings[0].COG);
  // The error count rises by two, for the two rejected sentences ahead of the complete message.
  EXPECT_EQ(FManager->GetErrorCount(), Errors + 2);
  ASSERT_EQ(FListener.DataBack.size(), 1u);
  EXPECT_EQ(FListener.DataBack[0], AIS);
  // Silence is counted from tick 1, the first after the data. At 5 only four seconds have passed;
  // at 6.5 the five-second timeout is exceeded.
  FManager->Update(Tick(1));
  FManager->Update(Tick(5));
  EXPECT_TRUE(FListener.NoData.empty());
  FManager->Update(Tick(6.5));
  ASSERT_EQ(FListener.NoData.size(), 1u);
  EXPECT_EQ(FListener.NoData[0], std::make_pair(AIS, 2));
}

TEST_F(TDeviceManagerTest, SettingsSavedAndLoadedBack) {
  IKvError* Error = nullptr;
  INavMsgDevice* Port = PtyPort();
  ASSERT_NE(Port, nullptr);
  FGPS->SelectModel(6, 3, Error);
  FGPS->SetPort(Port, Error);
  FGPS->SetTimeout(25, Error);
  FGPS->SetPositionFilter(false);
  FGPS->SetSpeedCourseFilter(false);
  Port->SetBaudRate(38400, Error);
  Port->SetStopBits(2, Error);
  INavMsgInstrument* Wind = FManager->AddInstrument(NavMsgWind, Error);
  Wind->SetName("Masthead");
  FManager->ConnectInstrument(Wind, Port, Error);
  FManager->SetInstrumentTimeout(Wind, 12, Error);
  ASSERT_EQ(Error, nullptr);
  KvString Path;
  GetAppReg()->GetKeyPath(1, "NavMsgDeviceManager", &Path, Error);
  // Something stale below the key goes; the set-up is written whole.
  GetAppReg()->WriteInteger(1, "NavMsgDeviceManager\\Ports\\Port7", "BaudRate", 4800, Error);
  FManager->SetRegistryPath(Path.View());
  FManager->SaveToRegistry(FGPS.get(), Error);
  ASSERT_EQ(Error, nullptr) << ErrorToStr(Error)->View();
  EXPECT_FALSE(GetAppReg()->KeyExists(1, "NavMsgDeviceManager\\Ports\\Port7"));
  // The only port saved is the pty, stored as Port1 with the baud rate set above.
  EXPECT_EQ(GetAppReg()->ReadIntegerDef(1, "NavMsgDeviceManager\\Ports\\Port1", "BaudRate", 0), 38400);

  TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
  TKvPtr<INavGPS> GPS(NavGPSCreate(Manager.get()));
  Manager->SetRegistryPath(Path.View());
  // The GPS's own settings are loaded from the Devices\GPS subkey of the saved path.
  Manager->LoadFromRegistry(GPS.get(), std::string(Path.View()) + "\\Devices\\GPS", Error);
  ASSERT_EQ(Error, nullptr) << ErrorToStr(Error)->View();
  EXPECT_EQ(GPS->GetBrand(), 6);
  EXPECT_EQ(GPS->GetModel(), 3);
  EXPECT_EQ(GPS->GetTimeout(), 25);
  EXPECT_FALSE(GPS->GetFilter());
  ASSERT_NE(GPS->GetPort(), nullptr);
  EXPECT_EQ(GPS->GetPort()->GetPortName()->View(), Port->GetPortName()->View());
  EXPECT_EQ(GPS->GetPort()->GetBaudRate(), 38400);
  EXPECT_EQ(GPS->GetPort()->GetStopBits(), 2);
  ASSERT_EQ(Manager->GetInstrumentCount(), 1);
  INavMsgInstrument* W = Manager->GetInstrument(0);
  EXPECT_EQ(W->GetType(), NavMsgWind);
  EXPECT_EQ(W->GetName()->View(), "Masthead");
  EXPECT_EQ(W->GetTimeout(), 12);
  // The wind instrument comes back on the GPS's port, so that port now carries two instruments.
  EXPECT_EQ(W->GetDevice(), GPS->GetPort());
  EXPECT_EQ(GPS->GetPort()->GetInstrumentCount(), 2);
}

TEST_F(TDeviceManagerTest, ASaveThatFailsKeepsTheStoredSetUp) {
  IKvError* Error = nullptr;
  INavMsgDevice* Port = PtyPort();
  ASSERT_NE(Port, nullptr);
  FGPS->SetPort(Port, Error);
  Port->SetBaudRate(38400, Error);
  ASSERT_NO_FATAL_FAILURE(SaveSetUp());

  // Another program (or a full disk) refuses one value half-way through the next save.
  {
    TOtherConnection Other;
    // The triggers refuse any insert or update of a 'stopbits' value, so the next save fails
    // part-way through writing the port.
    ASSERT_TRUE(Other.Exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON vals WHEN NEW.fold = 'stopbits' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON vals WHEN NEW.fold = 'stopbits' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // This 9600 must not reach the store: after the failed save the stored baud rate is still
    // 38400 and the GPS key still exists.
    Port->SetBaudRate(9600, Error);
    FManager->SaveToRegistry(FGPS.get(), Error);
    EXPECT_NE(Error, nullptr);
  }
  EXPECT_EQ(GetAppReg()->ReadIntegerDef(1, "NavMsgDeviceManager\\Ports\\Port1", "BaudRate", 0), 38400);
  EXPECT_TRUE(GetAppReg()->KeyExists(1, "NavMsgDeviceManager\\Devices\\GPS"));
}

TEST_F(TDeviceManagerTest, ALoadThatCannotReadTheStoreKeepsTheInstruments) {
  IKvError* Error = nullptr;
  INavMsgInstrument* Wind = FManager->AddInstrument(NavMsgWind, Error);
  FManager->ConnectInstrument(Wind, PtyPort(), Error);
  std::string Path;
  ASSERT_NO_FATAL_FAILURE(Path = SaveSetUp());

  // The store's keys cannot be read for a moment (another program is changing its layout).
  TOtherConnection Other;
  // With the keys table renamed, LoadFromRegistry cannot read the store and must fail.
  ASSERT_TRUE(Other.Exec("ALTER TABLE keys RENAME TO keys_elsewhere"));
  FManager->LoadFromRegistry(FGPS.get(), Path + "\\Devices\\GPS", Error);
  EXPECT_NE(Error, nullptr);
  EXPECT_TRUE(Other.Exec("ALTER TABLE keys_elsewhere RENAME TO keys"));
  // The failed load leaves the manager's existing wind instrument in place, the same object as
  // before.
  ASSERT_EQ(FManager->GetInstrumentCount(), 1);
  EXPECT_EQ(FManager->GetInstrument(0), Wind);
}

TEST_F(TDeviceManagerTest, OutputReachesTheLineAndTheOutputMonitor) {
  IKvError* Error = nullptr;
  INavMsgInstrument* Autopilot = FManager->AddInstrument(NavMsgAutopilot, Error);
  FManager->ConnectInstrument(Autopilot, PtyPort(), Error);
  ASSERT_EQ(Error, nullptr);
  OpenOnPty();
  ::tcflush(FPty.Master(), TCIOFLUSH);
  std::string Monitored;
  PtyPort()->SetOutputMonitor(
      [](void* Data, INavMsgDevice*, const uint8_t* Bytes, int32_t Count) {
        static_cast<std::string*>(Data)->append(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Count));
      },
      &Monitored);
  const std::string Sentence = "$GPXTE,A,A,0.05,L,N*6B\r\n";
  // No repeater is set up, so nothing is sent and 0 is returned. The autopilot is the one
  // connected instrument, so that call returns 1 and adds the leading "$", the checksum and CRLF.
  EXPECT_EQ(FManager->SendSentence(NavMsgRepeater, "GPXTE,A,A,0.05,L,N", Error), 0);
  EXPECT_EQ(FManager->SendSentence(NavMsgAutopilot, "GPXTE,A,A,0.05,L,N", Error), 1);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(Monitored, Sentence);
  std::string Sent;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    Sent += FPty.Take();
    return Sent.size() >= Sentence.size();
  }, 60000));
  EXPECT_EQ(Sent, Sentence);
}

TEST_F(TDeviceManagerTest, PortThatFailsInUseIsClosedAndReported) {
  OpenOnPty();
  // A reading first shows the port was being read before the master end is closed.
  Feed("$HCHDT,47.5,T*1F\r\n", 1);
  FPty.Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FListener.PortErrors.empty(); }, 60000));
  EXPECT_EQ(FListener.PortErrors[0].Port, PtyPort());
  EXPECT_EQ(FListener.PortErrors[0].Code, NavMsgErrorPortRead);
  EXPECT_FALSE(FListener.PortErrors[0].WhileOpening);
  EXPECT_FALSE(PtyPort()->IsActive());
  EXPECT_FALSE(FGPS->IsCommunicating());
  // Only the failed port and its GPS stop; the manager itself keeps communicating.
  EXPECT_TRUE(FManager->IsCommunicating());
}

TEST_F(TDeviceManagerTest, SimulatorPortFeedsTheReceiverWithoutAnyPortOpen) {
  // Opening in simulation mode activates the simulator device and leaves the serial port closed.
  FManager->OpenCommunication(true);
  INavMsgDevice* Simulator = FManager->GetSimulatorDevice();
  EXPECT_EQ(Simulator->GetKind(), NavMsgPortOther);
  EXPECT_TRUE(Simulator->IsActive());
  EXPECT_FALSE(PtyPort()->IsActive());
  EXPECT_TRUE(FGPS->IsCommunicating());
  int Monitored = 0;
  Simulator->SetInputMonitor([](void* Data, INavMsgDevice*, const uint8_t*, int32_t Count) {
    *static_cast<int*>(Data) += Count;
  }, &Monitored);
  const std::string Fix = "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n";
  FManager->SimulateInput(Fix.data(), static_cast<int32_t>(Fix.size()));
  EXPECT_EQ(Monitored, static_cast<int>(Fix.size()));
  // SimulateInput delivers synchronously: the reading is checked right after the call, with no
  // event-loop wait.
  ASSERT_EQ(FListener.Readings.size(), 1u);
  EXPECT_EQ(FListener.Readings[0].Instrument, FGPS.get());
  // The simulator's values are exact: no smoothing.
  EXPECT_NEAR(*FListener.Readings[0].SOG, 6.5 * Knot, 1e-12);
  FManager->CloseCommunication();
  EXPECT_FALSE(Simulator->IsActive());
  // After closing, simulated input is dropped, so the reading count stays at one.
  FManager->SimulateInput(Fix.data(), static_cast<int32_t>(Fix.size()));
  EXPECT_EQ(FListener.Readings.size(), 1u);
}

TEST_F(TDeviceManagerTest, EventListenerRemovedDuringAnEventIsNotCalledAnyMore) {
  const std::string Fix = "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n";
  const struct Case {
    const char* Name;
    TEventKind Kind;
    std::function<void(INavMsgDeviceManager&, INavGPS&)> Trigger;
  } Cases[] = {
      {"port error", TEventKind::PortError,
       [](INavMsgDeviceManager& M, INavGPS& GPS) {
         TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
         Settings->SetPortName("/dev/serial/by-id/usb-gone-if00-port0");
         IKvError* E = nullptr;
         GPS.LoadSettings(Settings.get(), E);
         M.OpenCommunication(false);
       }},
      {"connection error", TEventKind::ConnectionError,
       [](INavMsgDeviceManager& M, INavGPS&) {
         IKvError* E = nullptr;
         M.AddInstrument(NavMsgWind, E);
         M.OpenCommunication(false);
       }},
      {"no data", TEventKind::NoData,
       [](INavMsgDeviceManager& M, INavGPS& GPS) {
         IKvError* E = nullptr;
         GPS.SetTimeout(3, E);
         M.OpenCommunication(true);
         M.Update(Tick(0));
         M.Update(Tick(4));
       }},
      {"data received", TEventKind::DataReceived,
       [&Fix](INavMsgDeviceManager& M, INavGPS&) {
         M.OpenCommunication(true);
         M.SimulateInput(Fix.data(), static_cast<int32_t>(Fix.size()));
       }},
  };
  for (const Case& C : Cases) {
    // Each case uses its own manager and GPS, so the fixture's listener sees none of these events.
    TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
    TKvPtr<INavGPS> GPS(NavGPSCreate(Manager.get()));
    TRemovingListener Remover;
    TRemovedListener Removed;
    Remover.Manager = Manager.get();
    Remover.Victim = &Removed;
    Remover.Kind = C.Kind;
    Removed.Remover = &Remover;
    // The remover is added first; any call reaching the removed listener after removal, even
    // within the same event, counts as a failure.
    Manager->AddEventListener(&Remover);
    Manager->AddEventListener(&Removed);
    C.Trigger(*Manager, *GPS);
    EXPECT_TRUE(Remover.Removed) << C.Name << ": the event did not come";
    EXPECT_EQ(Removed.CallsAfterRemoval, 0) << C.Name;
    // Communication is closed and the remover taken off before the manager is destroyed at the end
    // of the iteration.
    Manager->CloseCommunication();
    Manager->RemoveEventListener(&Remover);
  }
}

// The fix state of a receiver from groups of sentences real receivers send each second, repeated
// for three seconds: whether it has a fix and of what kind, how often it is lost (alarm sound and
// handler), and whether its readings tell the boat of a loss.
struct TFixCase {
  const char* Name;
  // Three seconds of a plain fix first, so that a wrong loss would sound.
  bool FixBefore;
  // The sentences of one second, fed once and then twice more.
  std::vector<std::string> Second;
  int32_t Kind;  // HasFix's kind; 0 for none
  // How many times the lost alarm must sound over the three seconds.
  int Lost;
  // No reading hands a loss on to the boat after the first second.
  bool NoLossHandedOn;
  // Positions come marked as the receiver's simulator's, and the clock does not take their time.
  bool Simulated;
  // The precision the receiver is left with; none without a fix, whatever the sentences write.
  std::optional<double> HDOP;
};

const std::vector<TFixCase>& FixCases() {
  // The list is built once, so the test, the Range over its indices and the name function all
  // index the same vector.
  static const std::vector<TFixCase> List = {
      {"GNS navigational status V beside RMC A and GGA quality 1",
       true,
       {"$GNRMC,191504.01,A,3645.876678,N,03124.668626,E,4.3,118.0,131226,,,A,V*33\r\n",
        "$GPGGA,191504.01,3645.876678,N,03124.668626,E,1,04,1.1,-14.1,M,32.0,M,,*73\r\n",
        "$GNGNS,191504.01,3645.876678,N,03124.668626,E,AAN,09,1.1,-14.1,32.0,,,V*7E\r\n"},
       1, 0, true, false, 1.1},
      {"simulator: GGA quality 8, RMC and GLL status V",
       false,
       {NMEAMakeSentence("GPRMC,101500,V,5222.2000,N,00453.4000,E,6.5,45.0,131226,1.2,E"),
        NMEAMakeSentence("GPGGA,101500,5222.2000,N,00453.4000,E,8,00,,2.1,M,46.9,M,,"),
        NMEAMakeSentence("GPGLL,5222.2000,N,00453.4000,E,101500,V")},
       4, 0, true, true, {}},
      {"simulator naming itself: RMC and GLL mode S",
       false,
       {NMEAMakeSentence("GPRMC,101500,V,5222.2000,N,00453.4000,E,6.5,45.0,131226,1.2,E,S"),
        NMEAMakeSentence("GPGGA,101500,5222.2000,N,00453.4000,E,8,00,,2.1,M,46.9,M,,"),
        NMEAMakeSentence("GPGLL,5222.2000,N,00453.4000,E,101500,V,S")},
       4, 0, true, true, {}},
      {"simulator in GNS modes", false,
       {NMEAMakeSentence("GNGNS,101500.00,5222.2000,N,00453.4000,E,SSN,00,,2.1,46.9,,,V")}, 4, 0, true, true, {}},
      {"real loss: RMC V, GGA quality 0, GNS modes N",
       true,
       {NMEAMakeSentence("GPRMC,101500,V,,,,,,,131226,,,N"), NMEAMakeSentence("GPGGA,101500,,,,,0,00,99.99,,,,,,"),
        NMEAMakeSentence("GNGNS,101500.00,,,,,NN,00,,,,,,V")},
       0, 1, false, false, {}},
      {"real loss with the dilution of satellites not used",
       true,
       {NMEAMakeSentence("GPRMC,101500,V,,,,,,,131226,,,N"), NMEAMakeSentence("GPGGA,101500,,,,,0,03,25.3,,,,,,"),
        NMEAMakeSentence("GPGSA,A,1,,,,,,,,,,,,,30.1,25.3,15.2")},
       0, 1, false, false, {}},
      {"dead reckoning: GGA quality 6, RMC mode E",
       true,
       {NMEAMakeSentence("GPRMC,101500,A,5222.2000,N,00453.4000,E,6.5,45.0,131226,,,E"),
        NMEAMakeSentence("GPGGA,101500,5222.2000,N,00453.4000,E,6,05,2.1,2.1,M,46.9,M,,")},
       3, 0, true, false, 2.1},
  };
  return List;
}

class TFixStateTest : public TDeviceManagerTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TFixStateTest, FromTheSentencesThatStateIt) {
  const TFixCase& C = FixCases()[GetParam()];
  TCountingSound Lost, Restored;
  FGPS->SetSoundLost(&Lost);
  FGPS->SetSoundRestored(&Restored);
  OpenOnPty();
  IGPSClock* Clock = NavMsgGetGPSClock();
  const std::string Fix = "$GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A*06\r\n"
                          "$GPGGA,101500.00,5222.2000,N,00453.4000,E,1,08,1.0,2.0,M,47.0,M,,*62\r\n";
  for (int I = 0; C.FixBefore && I < 3; ++I) Feed(Fix, 2);
  // The clock is cleared after the plain fix, so only the case's own sentences can give it a GPS
  // time.
  Clock->ClearGPSTime();
  std::string Second;
  for (const std::string& Line : C.Second) Second += Line;
  Feed(Second, C.Second.size());
  // Readings from the first second are left out of the loss and simulation checks below; only the
  // two repeats are counted.
  const size_t AfterFirst = FListener.Readings.size();
  Feed(Second + Second, 2 * C.Second.size());

  int32_t Kind = -1;
  EXPECT_EQ(FGPS->HasFix(Kind), C.Kind != 0);
  EXPECT_EQ(Kind, C.Kind);
  EXPECT_EQ(Lost.Played, C.Lost);
  EXPECT_EQ(FGPS->IsLost(), C.Lost > 0);
  EXPECT_EQ(Restored.Played, 0);
  double HDOP = 0;
  const bool HasHDOP = FGPS->GetHDOP(HDOP);
  // Comparing as optionals checks both that an HDOP exists and its value, and that none exists
  // when the case expects none.
  EXPECT_EQ(HasHDOP ? std::optional<double>(HDOP) : std::nullopt, C.HDOP);
  bool LossHandedOn = false, AllSimulated = true, Positions = false;
  for (size_t I = AfterFirst; I < FListener.Readings.size(); ++I) {
    const TNavMsgReading& R = FListener.Readings[I];
    LossHandedOn = LossHandedOn || R.PositionLost;
    if (R.Position) {
      Positions = true;
      AllSimulated = AllSimulated && R.Simulated;
    }
  }
  EXPECT_EQ(!LossHandedOn, C.NoLossHandedOn);
  if (C.Kind != 0) {
    EXPECT_TRUE(Positions);
    EXPECT_EQ(AllSimulated, C.Simulated);
    // The clock takes its time only from positions that are not simulated.
    EXPECT_EQ(Clock->HasGPSTime(), !C.Simulated);
  }
}

std::string FixCaseName(const ::testing::TestParamInfo<size_t>& Info) {
  std::string Name = FixCases()[Info.param].Name;
  // Test parameter names may only hold letters, digits and underscores, so every other character
  // becomes '_'.
  for (char& Ch : Name)
    if (!std::isalnum(static_cast<unsigned char>(Ch))) Ch = '_';
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Receivers, TFixStateTest, ::testing::Range<size_t>(0, FixCases().size()), FixCaseName);

// Two minutes of a receiver that sends GNS with navigational status V every second (with RMC,
// GGA, GSA, GSV and VTG), fed as its port gives it, with the watch over the fix ticking: never a
// loss, never an alarm, and its satellites counted once.
TEST_F(TDeviceManagerTest, ReceiverWithGNSStatusVKeepsItsFixForTwoMinutes) {
  TCountingSound Lost, Restored;
  FGPS->SetSoundLost(&Lost);
  FGPS->SetSoundRestored(&Restored);
  OpenOnPty();
  const std::string Log = ReadFixture("gns-status-v.nmea");
  size_t Start = 0;
  double Time = 0;
  // One second of the log (ten sentences) at a time, the loop's tick between them.
  for (int Line = 0; Start < Log.size(); ++Line) {
    // Up to ten lines make one second. When no newline remains, the rest of the log is the last
    // second and Start jumps to its end, ending the loop.
    size_t End = Start;
    for (int I = 0; I < 10 && End != std::string::npos; ++I) {
      End = Log.find('\n', End);
      if (End != std::string::npos) ++End;
    }
    const std::string Second = Log.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    Start = End == std::string::npos ? Log.size() : End;
    Feed(Second, 10);
    // Each second is followed by a tick one second later, so the loss watch sees the log's own
    // pace.
    FManager->Update(Tick(Time += 1));
  }
  EXPECT_EQ(Lost.Played, 0);
  EXPECT_EQ(Restored.Played, 0);
  EXPECT_FALSE(FGPS->IsLost());
  for (const TNavMsgReading& R : FListener.Readings) EXPECT_FALSE(R.PositionLost) << R.Sentence;
  int32_t Kind = -1, InUse = 0;
  EXPECT_TRUE(FGPS->HasFix(Kind));
  EXPECT_EQ(Kind, 1);
  // Four GPS and five GLONASS satellites in the GSA sentences; GGA counts the GPS ones only.
  EXPECT_TRUE(FGPS->GetSatellitesInUse(InUse));
  EXPECT_EQ(InUse, 9);
  // 2026-12-13 19:17:03 UTC, the log's last second.
  EXPECT_NEAR((NavMsgGetGPSClock()->GetTime() - (46369 + (19 * 3600 + 17 * 60 + 3) / 86400.0)) * 86400, 0, 30);
}

// Whether this build runs with the address sanitizer, whose start-up libfaketime deadlocks.
constexpr bool AddressSanitizer =
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    // A compiler without __has_feature is taken as not building with the sanitizer.
    false;
#endif
#else
    false;
#endif

// The computer's clock years off (set with libfaketime in a second process): an RMC dated the day
// this engine was built gives that day whatever the clock says, and the program's clock follows it.
TEST(GPSDates, DoNotDependOnTheComputerClock) {
  if (AddressSanitizer) GTEST_SKIP() << "libfaketime hangs the address sanitizer's start-up";
  const QString FakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
  ASSERT_TRUE(QFile::exists(FakeTime)) << "libfaketime is missing (scripts/setup installs it)";
  const TDateTime Built = NMEABuildDate();
  // A TDateTime counts days from 1899-12-30, so the build date's whole days give its calendar day
  // for the RMC's ddMMyy field.
  const QDate Day = QDate(1899, 12, 30).addDays(static_cast<qint64>(Built));
  const std::string RMC = NMEAMakeSentence("GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0," +
                                           Day.toString(QStringLiteral("ddMMyy")).toStdString() + ",1.2,E,A");
  // The RMC's time of 10:15:00 is 36900 s, added to the build day.
  const TDateTime Expected = Built + (10 * 3600 + 15 * 60) / 86400.0;
  const struct {
    const char* Clock;
    double Days;  // the faked clock as TDateTime
  } Cases[] = {{"1970-01-01 12:00:00", 25569.5}, {"2010-03-01 12:00:00", 40238.5}, {"2040-07-01 12:00:00", 51318.5}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Clock);
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("LD_PRELOAD"), FakeTime);
    // The "@" form starts the child's clock at the given moment and lets it run from there.
    Env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@") + QLatin1String(C.Clock));
    Child.setProcessEnvironment(Env);
    Child.start(TestBinPath(QStringLiteral("kvlib_testhelper")),
                {QStringLiteral("gps-time"), QString::fromStdString(RMC)});
    ASSERT_TRUE(Child.waitForFinished(60000));
    ASSERT_EQ(Child.exitCode(), 0) << Child.readAllStandardError().toStdString();
    // The helper prints three space-separated fields: its faked clock, the program time after the
    // RMC, and a value that must be "1".
    const QStringList Out = QString::fromUtf8(Child.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(Out.size(), 3);
    EXPECT_NEAR(Out[0].toDouble(), C.Days, 0.01) << "the clock was not faked";
    EXPECT_NEAR((Out[1].toDouble() - Expected) * 86400, 0, 10);
    EXPECT_EQ(Out[2].trimmed(), QStringLiteral("1"));
  }
}

}  // namespace
