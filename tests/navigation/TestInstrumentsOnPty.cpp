// A receiver on a pseudo-terminal, fed as a real one would be: the recorded stream drives the NMEA
// monitor and the anchor watch; its silence and its unplugging bring the instrument error window.

#include <navigation/FraAnchorGuard.h>
#include <navigation/FraNMEAMonitor.h>
#include <navigation/FraNavInfo.h>
#include <navigation/FraMsgGPSErrorPanel.h>
#include <navigation/FrmMsgGPSError.h>

#include <core/AppReg.h>
#include <core/KvLibDevices.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/nav/KvNavLoop.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "InstrumentPanelsFixture.h"
#include "support/PseudoTerminal.h"
#include "support/ReceiverLogs.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr TDateTime T0 = 46000.25;

class InstrumentsOnPty : public TInstrumentPanelsTest {
 protected:
  void AddHandlers(TNavEnvParams& P) override {
    ASSERT_FALSE(FGPSPty.Slave().empty());
    ASSERT_FALSE(FWindPty.Slave().empty());
    AllowPseudoTerminals({FGPSPty.Slave(), FWindPty.Slave()});
    P.OnPortError = [this](INavMsgDevice* Port, const TNavMsgErrorInfo& Error, bool WhileOpening) {
      FErrors->AddPortError(Port, Error.Code, &Error, WhileOpening);
    };
    P.OnConnectionError = [this](INavMsgInstrument* Instrument, int32_t Code, bool WhileConnecting) {
      FErrors->AddConnectionError(Instrument, Code, WhileConnecting);
    };
    P.OnMissingData = [this](INavMsgInstrument* Instrument, int32_t Kind) {
      FErrors->AddNoDataMessage(Instrument, Kind);
    };
    P.OnDataReceived = [this](INavMsgInstrument* Instrument) { FErrors->RemoveNoDataMessage(Instrument); };
    P.OnPortRestored = [this](INavMsgDevice* Port) { FErrors->RemovePortMessage(Port); };
  }

  void SetUp() override {
    FErrors = std::make_unique<TFormMsgGPSError>();
    TInstrumentPanelsTest::SetUp();
    // The test is the clock: ticks come from here only.
    FEnv->NavLoop->SetActive(false);
    FEnv->DeviceManager->RefreshPorts(1);
    FGPSPort = FindPort(*FEnv->DeviceManager, FGPSPty.Slave());
    FWindPort = FindPort(*FEnv->DeviceManager, FWindPty.Slave());
    ASSERT_NE(FGPSPort, nullptr);
    ASSERT_NE(FWindPort, nullptr);
    IKvError* E = nullptr;
    FEnv->Boat->GetGPS()->SetPort(FGPSPort, E);
    FEnv->Boat->GetGPS()->SetTimeout(5, E);
    INavMsgInstrument* Wind = FEnv->DeviceManager->AddInstrument(NavMsgWind, E);
    FEnv->DeviceManager->ConnectInstrument(Wind, FWindPort, E);
    FEnv->DeviceManager->SetInstrumentTimeout(Wind, 3600, E);
    ASSERT_EQ(E, nullptr);
  }
  void TearDown() override {
    TInstrumentPanelsTest::TearDown();
    FErrors.reset();
  }

  void Tick(double Seconds = 0.5) {
    FClock += Seconds;
    const TNavTick T{FClock, T0 + FClock / 86400, ++FCount};
    FEnv->SlowTick(T);
    FEnv->ChangesTick(T);
  }
  // "$" + Body + its checksum + CR LF.
  static QByteArray Sentence(const QByteArray& Body) {
    uint8_t Sum = 0;
    for (char C : Body) Sum ^= static_cast<uint8_t>(C);
    return "$" + Body + "*" + QByteArray::number(Sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
  }
  static void Write(const TPseudoTerminal& Pty, const QByteArray& Bytes) {
    ASSERT_EQ(::write(Pty.Master(), Bytes.constData(), static_cast<size_t>(Bytes.size())), Bytes.size());
  }

  TPseudoTerminal FGPSPty, FWindPty;
  std::unique_ptr<TFormMsgGPSError> FErrors;
  INavMsgDevice* FGPSPort = nullptr;
  INavMsgDevice* FWindPort = nullptr;
  double FClock = 0;
  uint32_t FCount = 0;
};

TEST_F(InstrumentsOnPty, ARecordedStreamDrivesTheMonitorAndTheAnchorWatchAndSilenceAndUnpluggingAreReported) {
  QFile Stream(QStringLiteral(HARVEX_TEST_DATA "/devices/sailing.nmea"));
  ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
  QList<QByteArray> Sentences;
  for (const QByteArray& Line : Stream.readAll().split('\n'))
    if (!Line.trimmed().isEmpty()) Sentences << Line.trimmed();

  TFrameNMEAMonitor Monitor(nullptr, FEnv.get());
  TFrameAnchorGuard Anchor(nullptr, FEnv.get());
  TCountingSound Sound;
  Anchor.Boat = FEnv->Boat.get();
  Anchor.AlarmSound = &Sound;
  Anchor.SetRadius(20);

  ASSERT_TRUE(FEnv->OpenCommunication(false));
  ASSERT_TRUE(FGPSPort->IsActive());
  ASSERT_TRUE(FWindPort->IsActive());
  Monitor.SetDevice(FEnv->Boat->GetGPS()->GetPort());
  // Both ports are listed, the receiver's shown.
  ASSERT_EQ(Monitor.ComboBoxNMEAInputPorts->count(), 2);
  EXPECT_EQ(Monitor.InputDevice(), FGPSPort);
  const QString GPSText = TFrameNMEAMonitor::PortDescription(FGPSPort);
  EXPECT_EQ(GPSText, QStringLiteral("COM%1 - ").arg(FGPSPort->GetPortNumber()) + GetPortDescription(FGPSPort));
  EXPECT_EQ(Monitor.ComboBoxNMEAInputPorts->currentText(), GPSText);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("Desktop\\FloatWindowNMEA"), QStringLiteral("NMEAInput"),
                                QString()),
            GPSText);

  // The first fix: the anchor goes down where the boat is.
  Write(FGPSPty, Sentences[0] + "\r\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return FEnv->Boat->IsPositionValid(); }, 60000));
  Anchor.AnchorPosition = FEnv->Boat->GetCurrentPosition();
  Anchor.SetActive(true);
  for (int I = 1; I < Sentences.size(); ++I) {
    Write(FGPSPty, Sentences[I] + "\r\n");
    if (Sentences[I].startsWith("$GPRMC")) {
      QTest::qWait(50);
      Tick();
      Anchor.TimerGuardTimer();
      EXPECT_EQ(Anchor.State(), AnchorIdle);
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor.MemoNMEAInput->blockCount() >= Sentences.size(); }, 60000));
  QStringList Expected;
  for (const QByteArray& S : Sentences) Expected << QString::fromLatin1(S);
  EXPECT_EQ(Monitor.MemoNMEAInput->toPlainText(), Expected.join(u'\n'));
  EXPECT_EQ(Anchor.LabelDistanceValue->text(), QStringLiteral("2 m"));  // 0.001' north, 0.0016' east

  // The receiver reports its fix lost: the watch cannot tell where the boat is, and alarms.
  Write(FGPSPty, Sentence("GPRMC,101503.00,V,,,,,,,150624,,,N"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FEnv->Boat->IsPositionValid(); }, 60000));
  Tick();
  Anchor.TimerGuardTimer();
  EXPECT_EQ(Anchor.State(), AnchorAlarm);
  EXPECT_EQ(Anchor.LabelDistanceValue->text(), QStringLiteral("--- m"));
  EXPECT_EQ(Sound.Plays, 1);

  // The wind sensor's port, stored as the one to watch, is shown when communication opens again.
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("Desktop\\FloatWindowNMEA"), QStringLiteral("NMEAInput"),
                    TFrameNMEAMonitor::PortDescription(FWindPort), E);
  ASSERT_EQ(E, nullptr);
  Monitor.SetDevice(FEnv->Boat->GetGPS()->GetPort());
  EXPECT_EQ(Monitor.InputDevice(), FWindPort);
  Write(FWindPty, "$IIMWV,35.0,R,12.4,N,A*3C\r\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor.MemoNMEAInput->toPlainText() == "$IIMWV,35.0,R,12.4,N,A*3C"; },
                              60000));

  // Silent beyond its time-out (switched off, a cable cut behind the adapter): missing data.
  const QString P = GetPortDescription(FGPSPort);
  for (int I = 0; I < 12; ++I) Tick();
  ASSERT_EQ(FErrors->GetMessageCount(), 1);
  EXPECT_EQ(FErrors->Messages()[0].Kind, GPSErrorNoData);
  EXPECT_EQ(FErrors->Messages()[0].Text,
            "No GPS sentences have been received on " + P + " in the last 5 seconds.\r\n\r\nPlease check if:\r\n"
            "  - the GPS is connected to " + P + "\r\n  - the GPS is switched on\r\n  - the GPS is set to the NMEA "
            "0183 protocol\r\n  - the GPS sends the GGA, GLL or RMC sentence of the NMEA protocol\r\n  - the "
            "settings of the GPS instrument in the instrument manager are correct");
  EXPECT_TRUE(FErrors->isVisible());
  // It speaks again: the message goes.
  Write(FGPSPty, Sentences[3] + "\r\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors->GetMessageCount() == 0; }, 60000));

  // Unplugged: reading fails and the port is closed.
  FGPSPty.Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors->GetMessageCount() > 0; }, 60000));
  EXPECT_EQ(FErrors->Messages()[0].Kind, GPSErrorPort);
  EXPECT_EQ(FErrors->Messages()[0].Text,
            "Could not read from " + P + ". Therefore the port was closed.\r\n\r\nConsequently the following "
            "instruments are not working:\r\n  - GPS receiver\r\n\r\nWaiting for " + P +
                " to return: communication on it resumes by itself as soon as it is there again.");
  Monitor.ReleasePorts();
  FEnv->CloseCommunication(QString(), false);
}

// A receiver switched to its own simulator: quality 8 in GGA, status V in RMC and GLL. The GPS
// status shows the simulator's fix (blue dish with an "S") and its position in black; no loss and no
// alarm, however the sentences of one second disagree.
TEST_F(InstrumentsOnPty, AReceiverInItsSimulatorModeIsShownAsSuch) {
  ASSERT_TRUE(FEnv->OpenCommunication(false));
  INavGPS* GPS = FEnv->Boat->GetGPS();
  int32_t Kind = -1;
  for (int I = 0; I < 4; ++I) {
    const QByteArray Time = QByteArray::number(101500 + I);
    Write(FGPSPty, Sentence("GPRMC," + Time + ",V,5222.2000,N,00453.4000,E,6.5,45.0,131226,1.2,E") +
                       Sentence("GPGGA," + Time + ",5222.2000,N,00453.4000,E,8,00,,2.1,M,46.9,M,,") +
                       Sentence("GPGLL,5222.2000,N,00453.4000,E," + Time + ",V"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GPS->HasFix(Kind) && FEnv->Boat->IsPositionValid(); }, 60000));
    Tick(1);
  }
  QTest::qWait(100);
  EXPECT_EQ(Kind, 4);
  EXPECT_FALSE(GPS->IsLost());
  EXPECT_TRUE(FEnv->Boat->IsPositionValid());
  TFrameNavCurrent Panel(nullptr, *FEnv);
  Panel.RefreshValues();
  EXPECT_EQ(Panel.GPSStatus->FixImage(), 4);
  EXPECT_NE(Panel.GPSStatus->LabelPOSLat->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  SaveWindowPictures(QStringLiteral("FraNavInfo-receiver-simulator"), 3, [this] {
    auto F = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
    F->resize(300, F->height());
    F->RefreshValues();
    return F;
  });
  FEnv->CloseCommunication(QString(), false);
}

// Counts the readings the device manager hands out: a sentence written on a port has been taken
// in when its reading came.
class TReadingCounter final : public INavMsgDataListener {
 public:
  void NavMsgDataReceived(const TNavMsgReading&) override { ++Count; }
  size_t Count = 0;
};

// A receiver loses its fix as receivers say it (RMC status V with empty fields, GGA quality 0,
// empty GSA lists, HDOP 99.99) and finds it again; it goes on writing a VTG of mode A with a speed
// of 0 meanwhile. From the first sentences of the lost fix on, before any tick could age a value
// out, speed and course over ground and the precision are unknown, in the boat and on the
// navigation values panel. The wind sensor's apparent wind stays, shown in place of the true
// wind, which this boat without a log cannot know without the speed over ground; with the fix
// they all come back.
TEST_F(InstrumentsOnPty, AReceiverThatLosesItsFixShowsSpeedCourseAndPrecisionAsUnknownAtOnce) {
  TReadingCounter Readings;
  FEnv->DeviceManager->AddDataListener(&Readings);
  TFrameNMEAMonitor Monitor(nullptr, FEnv.get());
  ASSERT_TRUE(FEnv->OpenCommunication(false));
  Monitor.SetDevice(FEnv->Boat->GetGPS()->GetPort());
  Monitor.resize(520, 260);
  TFrameNavCurrent Panel(nullptr, *FEnv);
  Panel.Wind->ButtonWindDown->click();
  Panel.Wind->SetWindAbs(true);
  Panel.resize(300, Panel.height());
  INavGPS* GPS = FEnv->Boat->GetGPS();
  const TFrameNavGPSStatus& Status = *Panel.GPSStatus;

  // One second of the receiver, taken in whole.
  int Second = 0;
  const auto Send = [&](const TPseudoTerminal& Pty, const QList<QByteArray>& Bodies) {
    const size_t Before = Readings.Count;
    QByteArray Bytes;
    for (const QByteArray& Body : Bodies) Bytes += Sentence(Body);
    Write(Pty, Bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Readings.Count >= Before + static_cast<size_t>(Bodies.size()); }, 60000));
  };
  // Under way at 6.5 kn on 45°: the course is the bow's once the fixes show it (30 m, 9 s).
  TPassageSentences Passage;
  Passage.From = {(52 + 22.2 / 60) * std::numbers::pi / 180, (4 + 53.4 / 60) * std::numbers::pi / 180};
  Passage.CourseDeg = 45;
  Passage.Knots = 6.5;
  Passage.StartSeconds = 10 * 3600 + 15 * 60;
  const auto SendFix = [&] {
    const std::vector<std::string> Fix = Passage.At(Second++);
    Send(FGPSPty, {QByteArray::fromStdString(Fix[0]), QByteArray::fromStdString(Fix[1]),
                   "GPGSA,A,3,02,05,07,09,13,15,18,20,,,,,1.6,0.9,1.3",
                   "GPGSV,3,1,11,02,45,120,40,05,30,200,38,07,60,300,42,09,20,045,35"});
  };
  const auto SendLost = [&] {
    const QByteArray Time = QByteArray::number(101500 + Second++) + ".00";
    Send(FGPSPty, {"GPRMC," + Time + ",V,,,,,,,150624,,,N", "GPGGA," + Time + ",,,,,0,00,99.99,,,,,,",
                   "GPVTG,0.00,T,,,0.00,N,0.00,K,A", "GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99",
                   "GPGSV,3,1,11,02,45,120,20,05,30,200,18,07,60,300,22,09,20,045,15"});
  };
  // The panel as the main window refreshes it, and what it shows: SOG, COG, in use, HDOP.
  const auto Shown = [&] {
    Panel.RefreshValues();
    return QStringList{Status.LabelSOGValue->text(), Status.LabelCOGValue->text(),
                       Status.LabelSatStatusInUseValue->text(), Status.LabelSatStatusHDOP->text()}
        .join(QStringLiteral(" | "))
        .toStdString();
  };
  const std::string WithFix = "6.5 | 45 | 8 | hdop 0.9";
  const std::string Unknown = "--- | --- | 0 | hdop ---";
  double HDOP = 0;

  for (int I = 0; I < 12; ++I) {
    SendFix();
    Tick(1);
  }
  Send(FWindPty, {"IIMWV,35.0,R,12.4,N,A"});
  Tick(1);
  ASSERT_TRUE(FEnv->Boat->HasData(NavDataVelocity | NavDataWindTrue));
  ASSERT_TRUE(GPS->GetHDOP(HDOP));
  EXPECT_DOUBLE_EQ(HDOP, 0.9);
  EXPECT_EQ(Shown(), WithFix);
  EXPECT_EQ(Status.LabelSatStatusInViewValue->text(), QStringLiteral("11"));
  const QString Wind = Panel.Wind->LabelWINDValue->text();
  EXPECT_NE(Wind, QStringLiteral("---"));
  SaveWidgetPicture(Panel, QStringLiteral("FraNavInfo-receiver-fix"));

  // The first second without a fix, before any tick.
  SendLost();
  EXPECT_FALSE(FEnv->Boat->IsPositionValid());
  EXPECT_FALSE(FEnv->Boat->HasData(NavDataVelocity));
  EXPECT_FALSE(GPS->GetHDOP(HDOP)) << HDOP;
  EXPECT_FALSE(FEnv->Boat->HasData(NavDataWindTrue));
  EXPECT_TRUE(FEnv->Boat->HasData(NavDataWindRelative));
  EXPECT_EQ(Shown(), Unknown);
  EXPECT_EQ(Status.LabelSatStatusInViewValue->text(), QStringLiteral("11"));
  const auto ShownWind = [&] {
    return QStringList{Panel.Wind->LabelWINDValue->text(), Panel.Wind->LabelWINDFromValue->text(),
                       Panel.Wind->ButtonWINDFromType->text()}
        .join(QStringLiteral(" | "))
        .toStdString();
  };
  const std::string Apparent = "12.4 | 35 | rel";
  EXPECT_EQ(ShownWind(), Apparent);
  EXPECT_FALSE(Panel.Wind->ButtonWINDFromType->isEnabled());
  // So it stays while the fix is lost.
  Tick(1);
  SendLost();
  Tick(1);
  EXPECT_EQ(Shown(), Unknown);
  EXPECT_EQ(ShownWind(), Apparent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor.MemoNMEAInput->blockCount() >= 4 * Second + 2; }, 60000));
  EXPECT_TRUE(Monitor.MemoNMEAInput->toPlainText().contains(QString::fromLatin1(Sentence(
      "GPGGA,101513.00,,,,,0,00,99.99,,,,,,").trimmed())));
  SaveWidgetPicture(Panel, QStringLiteral("FraNavInfo-receiver-fix-lost"));
  SaveWidgetPicture(Monitor, QStringLiteral("FraNMEAMonitor-receiver-fix-lost"));
  SaveWindowPictures(QStringLiteral("FraNavInfo-receiver-fix-lost"), 3, [this] {
    auto F = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
    F->resize(300, F->height());
    F->RefreshValues();
    return F;
  });

  // The fix is back where the boat sailed on, and with it what it gives, the true wind at once.
  SendFix();
  EXPECT_TRUE(FEnv->Boat->IsPositionValid());
  EXPECT_TRUE(FEnv->Boat->HasData(NavDataVelocity));
  EXPECT_TRUE(GPS->GetHDOP(HDOP));
  Tick(1);
  EXPECT_EQ(Shown(), WithFix);
  EXPECT_EQ(Panel.Wind->LabelWINDValue->text(), Wind);

  FEnv->DeviceManager->RemoveDataListener(&Readings);
  Monitor.ReleasePorts();
  FEnv->CloseCommunication(QString(), false);
}

// The receiver is unplugged and plugged back in (its device comes back under the same lasting
// name, here a multiplexer's link to a new pseudo-terminal): communication resumes by itself, the
// port's message goes, and the boat has a fix again, without the sailor stopping and starting.
TEST_F(InstrumentsOnPty, AReceiverPluggedBackInIsHeardAgainWithoutHelp) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Link = Dir.filePath(QStringLiteral("ttyNMEA"));
  ASSERT_TRUE(QFile::link(QString::fromStdString(FGPSPty.Slave()), Link));
  AllowPseudoTerminals({Link.toStdString(), FWindPty.Slave()});
  FEnv->DeviceManager->RefreshPorts(1);
  INavMsgDevice* Port = FindPort(*FEnv->DeviceManager, Link.toStdString());
  ASSERT_NE(Port, nullptr);
  IKvError* E = nullptr;
  FEnv->Boat->GetGPS()->SetPort(Port, E);
  ASSERT_EQ(E, nullptr);
  const QByteArray Fix = Sentence("GPRMC,101500.00,A,5222.2000,N,00453.4000,E,6.5,45.0,150624,1.2,E,A");

  ASSERT_TRUE(FEnv->OpenCommunication(false));
  ASSERT_TRUE(Port->IsActive());
  Write(FGPSPty, Fix);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FEnv->Boat->IsPositionValid(); }, 60000));

  // Unplugged, the device's lasting name goes with it. The link must not be left dangling: the
  // pseudo-terminal's number is free for the next one opened, by another test running beside this
  // one, and the link would then lead to that test's line.
  FGPSPty.Close();
  ASSERT_TRUE(QFile::remove(Link));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors->GetMessageCount() > 0; }, 60000));
  EXPECT_EQ(FErrors->Messages()[0].Kind, GPSErrorPort);
  EXPECT_FALSE(Port->IsActive());
  // Gone: the tries to open it find nothing and say nothing more.
  for (int I = 0; I < 10; ++I) Tick();
  EXPECT_FALSE(Port->IsActive());
  EXPECT_EQ(FErrors->GetMessageCount(), 1);
  EXPECT_EQ(FEnv->Boat->GetCommunicationState(), NavCommActive);

  TPseudoTerminal Back;
  ASSERT_FALSE(Back.Slave().empty());
  ASSERT_TRUE(QFile::link(QString::fromStdString(Back.Slave()), Link));
  for (int I = 0; I < 5 && !Port->IsActive(); ++I) Tick();
  ASSERT_TRUE(Port->IsActive());
  EXPECT_EQ(FErrors->GetMessageCount(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    Write(Back, Fix);
    Tick();
    return FEnv->Boat->IsPositionValid() && FEnv->Boat->HasData(NavDataVelocity);
  }, 60000));
  FEnv->CloseCommunication(QString(), false);
}

}  // namespace

// A receiver with two-digit counts (gpsd's ZED-F9P log: 20 used, 41 in view, HDOP 0.7) on panels
// as wide as a 1024-pixel window's side panel and as the usual one: the precision goes under the
// counts where the two do not fit side by side, every text whole. Pictures in day, night and the
// languages whose captions here are longest, for a person to look at.
TEST_F(InstrumentsOnPty, TheSatelliteStripTakesASecondLineOnANarrowPanel) {
  ASSERT_TRUE(FEnv->OpenCommunication(false));
  QFile Log(QStringLiteral(HARVEX_TEST_DATA "/gpsd/ublox-zed-f9p-nmea.log"));
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  QByteArray Bytes;
  int Fixes = 0;
  for (const QByteArray& Line : Log.readAll().split('\n')) {
    if (Line.startsWith("$GNRMC") && ++Fixes > 3) break;
    if (Line.startsWith('$')) Bytes += Line.trimmed() + "\r\n";
  }
  const int64_t Before = FEnv->DeviceManager->GetSentenceCount();
  Write(FGPSPty, Bytes);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return FEnv->DeviceManager->GetSentenceCount() - Before >= static_cast<int64_t>(Bytes.count('\n')); },
      60000));
  Tick(1);

  struct TCase {
    const char* Name;
    int Width;
    bool TwoLines;
  };
  for (const TCase& C : {TCase{"narrow", 242, true}, TCase{"wide", 320, false}}) {
    SCOPED_TRACE(C.Name);
    const auto Make = [this, &C] {
      auto F = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
      F->Wind->SetWindVisible(true);
      F->resize(C.Width, F->height());
      F->RefreshValues();
      return F;
    };
    auto Panel = Make();
    Panel->show();
    QCoreApplication::processEvents();
    // As the main window does with every fix.
    Panel->RefreshValues();
    const TFrameNavGPSStatus& Status = *Panel->GPSStatus;
    EXPECT_EQ(Status.LabelSatStatusInUseValue->text(), QStringLiteral("20"));
    EXPECT_EQ(Status.LabelSatStatusInViewValue->text(), QStringLiteral("41"));
    EXPECT_EQ(Status.LabelSatStatusHDOP->text(), QStringLiteral("hdop 0.7"));
    EXPECT_EQ(Status.SatelliteStripHasTwoLines(), C.TwoLines);
    for (const QLabel* L : {Status.LabelSatStatus, Status.LabelSatStatusInUseValue, Status.LabelSatStatusInUse,
                            Status.LabelSatStatusInViewValue, Status.LabelSatStatusInView, Status.LabelSatStatusHDOP,
                            Status.LabelSatStatusHDOPUnit}) {
      EXPECT_GE(L->width(), L->sizeHint().width()) << L->text().toStdString();
      EXPECT_TRUE(Panel->rect().contains(QRect(L->mapTo(Panel.get(), QPoint(0, 0)), L->size())))
          << L->text().toStdString();
    }
    // The blocks below move down with the second line: the panel keeps them whole.
    EXPECT_EQ(Panel->GPSStatus->height(),
              Status.PanelGPSStatusHeader->sizeHint().height() + Status.PanelGPSStatus->sizeHint().height());
    const QString Name = QStringLiteral("FraNavInfo-satellites-") + QLatin1String(C.Name);
    SaveWindowPictures(Name, 2, Make);
    TLanguageScope Swedish(8);
    auto InSwedish = Make();
    SaveWidgetPicture(*InSwedish, Name + QStringLiteral("-8"));
  }
  FEnv->CloseCommunication(QString(), false);
}
