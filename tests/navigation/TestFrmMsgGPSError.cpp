/*
 * Checks the texts and the window behaviour of the instrument error window. Full expected strings
 * are compared with the static builders ConnectionText, NoDataText and PortErrorText.
 * TFormMsgGPSError is then driven through adding, replacing, removing and closing messages.
 * TFakePort answers its name, description and path with one string and hands out whatever
 * instruments a test puts into its Instruments vector. TFakeInstrument holds a fixed type,
 * protocol, port, name and time-out. A test that switches to German sets English (1) back before
 * it ends, because the other tests compare English texts.
 */
#include <navigation/FraMsgGPSErrorPanel.h>
#include <navigation/FrmMsgGPSError.h>

#include <core/KvLibDevices.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/devices/KvNavMsgDevices.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

class TFakePort;

// Instrument with fixed answers. An empty Name makes the texts use the type's own name, as "GPS
// receiver" and "Compass" in the expected strings show. Timeout, in seconds, feeds the "in the
// last N seconds" phrase.
class TFakeInstrument final : public INavMsgInstrument {
 public:
  TFakeInstrument(int32_t Type, int32_t Protocol, INavMsgDevice* Device, std::string Name = {}, double Timeout = 10)
      : FType(Type), FProtocol(Protocol), FDevice(Device), FName(std::move(Name)), FTimeout(Timeout) {}
  int32_t GetType() const override { return FType; }
  const KvString* GetName() const override { return &FName; }
  // Renaming is ignored, so the name a test gives stays fixed.
  void SetName(KvStrView) override {}
  int32_t GetProtocol() const override { return FProtocol; }
  INavMsgDevice* GetDevice() const override { return FDevice; }
  double GetTimeout() const override { return FTimeout; }
  bool IsEnabled() const override { return FEnabled; }
  // Public so a test can disable an instrument. Disabled instruments are left out of a port's list
  // of instruments that stop working.
  bool FEnabled = true;

 private:
  int32_t FType, FProtocol;
  INavMsgDevice* FDevice;
  KvString FName;
  double FTimeout;
};

// A port that only says what it is and who uses it.
class TFakePort final : public INavMsgDevice {
 public:
  explicit TFakePort(std::string Description) : FDescription(std::move(Description)) {}
  int32_t GetKind() const override { return NavMsgPortSerial; }
  int32_t GetPortNumber() const override { return 3; }
  // Name, description and path all return the same string, so whichever one a text uses, the
  // expected strings show this one.
  const KvString* GetPortName() const override { return &FDescription; }
  const KvString* GetPortDescription() const override { return &FDescription; }
  const KvString* GetDevicePath() const override { return &FDescription; }
  bool IsPresent() const override { return true; }
  bool IsActive() const override { return true; }
  bool SupportsProtocol(int32_t) const override { return true; }
  int32_t GetBaudRate() const override { return 4800; }
  void SetBaudRate(int32_t, IKvError*&) override {}
  int32_t GetDataBits() const override { return 8; }
  void SetDataBits(int32_t, IKvError*&) override {}
  int32_t GetStopBits() const override { return 0; }
  void SetStopBits(int32_t, IKvError*&) override {}
  int32_t GetLineMode() const override { return 0; }
  void SetLineMode(int32_t, IKvError*&) override {}
  int32_t GetLineOption() const override { return 0; }
  void SetLineOption(int32_t, IKvError*&) override {}
  void ApplySettings(const INavMsgPortSettings*, IKvError*&) override {}
  void SaveSettings(INavMsgPortSettings*) const override {}
  int32_t GetInstrumentCount() const override { return static_cast<int32_t>(Instruments.size()); }
  // at() throws std::out_of_range for an index outside the vector rather than reading past it.
  INavMsgInstrument* GetInstrument(int32_t Index) const override { return Instruments.at(static_cast<size_t>(Index)); }
  void SetInputMonitor(TNavMsgMonitor, void*) override {}
  void SetOutputMonitor(TNavMsgMonitor, void*) override {}
  void Write(const char*, int32_t, IKvError*&) override {}
  // Filled directly by tests. Order matters, because port texts list the enabled instruments from
  // the last one back.
  std::vector<INavMsgInstrument*> Instruments;

 private:
  KvString FDescription;
};

// Heading placed before each no-data checklist; it is shared by all NoDataText cases.
const QString Check = QStringLiteral("\r\n\r\nPlease check if:\r\n");
// What ends every port message: the port is opened again once it is back.
QString Waits(const QString& Port) {
  return "\r\n\r\nWaiting for " + Port + " to return: communication on it resumes by itself as soon as it is there again.";
}

// Table covering each text builder with several kinds, types and codes. Port has no instruments
// here, so every port text goes straight from "not working:" to the Waits tail.
TEST(GPSErrorTexts, EveryKindTypeAndCode) {
  TFakePort Port("/dev/ttyUSB0");
  TFakeInstrument Garmin(NavMsgGPS, NavMsgProtocolGarmin, &Port);
  // A 12.6 s time-out is printed rounded, as 13 seconds.
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port, "", 12.6);
  TFakeInstrument Wind(NavMsgWind, NavMsgProtocolNMEA, &Port, "Masthead");
  TFakeInstrument AIS(NavMsgAIS, NavMsgProtocolNMEA, &Port, "", 30);
  TFakeInstrument Pilot(NavMsgAutopilot, NavMsgProtocolNMEA, &Port);
  TFakeInstrument Sounder(NavMsgSounder, NavMsgProtocolNMEA, &Port);
  // Has no port at all; it is tested with NavMsgErrorNoPort.
  TFakeInstrument Unplugged(NavMsgCompass, NavMsgProtocolNMEA, nullptr);
  const QString P = QStringLiteral("/dev/ttyUSB0");
  // Codes without a sentence of their own appear as NavMsgErrorToStr text in quotes; these hold
  // that text for the expected strings.
  const QString E3 = NavMsgErrorToStr(3), E2 = NavMsgErrorToStr(NavMsgErrorPortOpen);
  struct Case {
    const char* Name;
    QString Text;
    QString Expected;
  };
  // The last bool of ConnectionText and PortErrorText separates errors while connecting or opening
  // (true) from errors in use (false). Only the former ask to check the instrument manager, and
  // only the latter add "Therefore the port was closed." NoDataText's second argument picks since
  // opening (1) or within the time-out (2); 3 gives "Unknown error.". An empty first system text
  // falls back to the code's text even when the second one is set.
  const Case Cases[] = {
      {"Garmin not responding", TFormMsgGPSError::ConnectionText(&Garmin, 3, true),
       "The Garmin GPS on " + P + " is not responding.\r\nPlease check the settings in the instrument manager."},
      {"NMEA GPS code 3 while connecting", TFormMsgGPSError::ConnectionText(&GPS, 3, true),
       "An error has occurred during connecting to GPS receiver on " + P + ": \"" + E3 + "\"."},
      {"not connected to a port", TFormMsgGPSError::ConnectionText(&Unplugged, NavMsgErrorNoPort, true),
       "Cannot connect to Compass because it is not connected to a port.\r\n\r\nTo use Compass you need to connect it "
       "to a port in the instrument manager. If you wish to (temporarily) disable it, you can do that there."},
      {"error in use, own name", TFormMsgGPSError::ConnectionText(&Wind, 3, false),
       "An error has occurred using Masthead on " + P + ": \"" + E3 + "\"."},
      {"AIS since opening", TFormMsgGPSError::NoDataText(&AIS, 1),
       "No AIS sentences have been received on " + P + " since communication was opened. " + Check +
           "  - the AIS receiver is connected to " + P + "\r\n  - the AIS receiver is switched on\r\n  - the "
           "AIS-receiver sends the VDM sentence of the NMEA protocol\r\n  - the settings of the AIS-receiver in the "
           "instrument manager are correct"},
      {"AIS during its time-out", TFormMsgGPSError::NoDataText(&AIS, 2),
       "No AIS sentences have been received on " + P + " in the last 30 seconds." + Check +
           "  - the AIS receiver is connected to " + P + "\r\n  - the AIS receiver is switched on\r\n  - the AIS "
           "receiver sends the VDM sentence of the NMEA protocol\r\n  - the settings of the AIS receiver in the "
           "instrument manager are correct"},
      {"Garmin GPS during its time-out", TFormMsgGPSError::NoDataText(&Garmin, 2),
       "No GPS position messages were received on " + P + " in the last 10 seconds." + Check +
           "  - the GPS is connected to " + P + "\r\n  - the GPS is switched on\r\n  - the GPS is set to the "
           "Garmin-protocol\r\n  - the settings of the GPS instrument in the instrument manager are correct"},
      {"NMEA GPS during a rounded time-out", TFormMsgGPSError::NoDataText(&GPS, 2),
       "No GPS sentences have been received on " + P + " in the last 13 seconds." + Check +
           "  - the GPS is connected to " + P + "\r\n  - the GPS is switched on\r\n  - the GPS is set to the NMEA "
           "0183 protocol\r\n  - the GPS sends the GGA, GLL or RMC sentence of the NMEA protocol\r\n  - the settings "
           "of the GPS instrument in the instrument manager are correct"},
      {"sounder since opening", TFormMsgGPSError::NoDataText(&Sounder, 1),
       "No sounder sentences have been received on " + P + " since communication was opened." + Check +
           "  - the sounder is connected to " + P + "\r\n  - the sounder is switched on\r\n  - the sounder sends the "
           "DBK, DBS, DBT or DPT sentence of the NMEA protocol\r\n  - the settings of the sounder in the instrument "
           "manager are correct"},
      {"autopilot has no such text", TFormMsgGPSError::NoDataText(&Pilot, 1), "Unknown error."},
      {"unknown kind", TFormMsgGPSError::NoDataText(&GPS, 3), "Unknown error."},
      {"port missing", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortMissing, "", "", true),
       P + " does not exist.\r\nPlease check the settings in the instrument manager.\r\n\r\nConsequently the "
           "following instruments are not working:" + Waits(P)},
      {"port in use", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortInUse, "", "", true),
       "Unable to open " + P + " because it is in use by another program.\r\nPlease check the settings in the "
       "instrument manager.\r\n\r\nConsequently the following instruments are not working:" + Waits(P)},
      {"port settings", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortSettings, "", "", true),
       "Invalid port settings for " + P + ".\r\nPlease check the settings in the instrument manager.\r\n\r\n"
       "Consequently the following instruments are not working:" + Waits(P)},
      {"opening, with the system's texts",
       TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortOpen, "open", "Permission denied", true),
       "Unable to open " + P + ": open, \"Permission denied\".\r\nPlease check the settings in the instrument "
       "manager.\r\n\r\nConsequently the following instruments are not working:" + Waits(P)},
      {"opening, empty first text", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortOpen, "", "x", true),
       "Unable to open " + P + ": \"" + E2 + "\".\r\nPlease check the settings in the instrument manager.\r\n\r\n"
       "Consequently the following instruments are not working:" + Waits(P)},
      {"read failed", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortRead, "read", "I/O error", false),
       "Could not read from " + P + ". Therefore the port was closed.\r\n\r\nConsequently the following instruments "
       "are not working:" + Waits(P)},
      {"write failed", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortWrite, "", "", false),
       "Could not write to " + P + ". Therefore the port was closed.\r\n\r\nConsequently the following instruments "
       "are not working:" + Waits(P)},
      {"in use, system's texts", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortOpen, "ioctl", "gone", false),
       "An error has occurred on " + P + ": ioctl, \"gone\". Therefore the port was closed.\r\n\r\nConsequently the "
       "following instruments are not working:" + Waits(P)},
      {"in use, code only", TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortOpen, "", "", false),
       "An error has occurred on " + P + ": \"" + E2 + "\". Therefore the port was closed.\r\n\r\nConsequently the "
       "following instruments are not working:" + Waits(P)},
  };
  // The case name is streamed into the failure output, so it tells which row differs.
  for (const Case& C : Cases) EXPECT_EQ(C.Text, C.Expected) << C.Name;
}

// Instruments are listed from the last one back. From {GPS, Wind, Off, Log} the text names Log,
// Masthead and then GPS receiver, skipping the disabled Off. The unnamed GPS is shown by its type
// name.
TEST(GPSErrorTexts, APortListsItsEnabledInstrumentsFromTheLast) {
  TFakePort Port("/dev/ttyS0");
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port);
  TFakeInstrument Wind(NavMsgWind, NavMsgProtocolNMEA, &Port, "Masthead");
  TFakeInstrument Log(NavMsgLog, NavMsgProtocolNMEA, &Port);
  TFakeInstrument Off(NavMsgCompass, NavMsgProtocolNMEA, &Port);
  Off.FEnabled = false;
  Port.Instruments = {&GPS, &Wind, &Off, &Log};
  EXPECT_TRUE(TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortRead, "", "", false)
                  .endsWith(QStringLiteral("not working:\r\n  - Log\r\n  - Masthead\r\n  - GPS receiver") +
                            Waits(QStringLiteral("/dev/ttyS0"))));
}

// Names holding %1-style placeholders and HTML tags must come out verbatim, so no further
// QString::arg step may run over inserted names or system texts.
TEST(GPSErrorTexts, DeviceAndPortNamesAreNeverFormatsNorMarkup) {
  TFakePort Port("/dev/pts/%1<i>x</i>");
  TFakeInstrument Wind(NavMsgWind, NavMsgProtocolNMEA, &Port, "Mast %2 <b>top</b>");
  EXPECT_EQ(TFormMsgGPSError::ConnectionText(&Wind, NavMsgErrorPortOpen, false),
            "An error has occurred using Mast %2 <b>top</b> on /dev/pts/%1<i>x</i>: \"" +
                NavMsgErrorToStr(NavMsgErrorPortOpen) + "\".");
  EXPECT_EQ(TFormMsgGPSError::PortErrorText(&Port, NavMsgErrorPortOpen, "%3", "%1 <b>", true),
            QStringLiteral("Unable to open /dev/pts/%1<i>x</i>: %3, \"%1 <b>\".\r\nPlease check the settings in the "
                           "instrument manager.\r\n\r\nConsequently the following instruments are not working:") +
                Waits(QStringLiteral("/dev/pts/%1<i>x</i>")));
}

// Language 3 gives German texts. The %2 in the port name checks that translated texts also leave
// inserted names untouched.
TEST(GPSErrorTexts, MissingDataInAnotherLanguage) {
  TFakePort Port("/dev/ttyUSB0 %2");
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port, "", 10);
  TFakeInstrument Compass(NavMsgCompass, NavMsgProtocolNMEA, &Port);
  // The scope cannot restore a language never set: English is set again at the end.
  const std::unique_ptr<TLanguageScope> German = std::make_unique<TLanguageScope>(3);
  EXPECT_EQ(TFormMsgGPSError::NoDataText(&GPS, 2),
            QStringLiteral("In den letzten 10 Sekunden wurden an /dev/ttyUSB0 %2 keine GPS-Sätze empfangen.\r\n\r\n"
                           "Bitte prüfen Sie, ob:\r\n  - das GPS an /dev/ttyUSB0 %2 angeschlossen ist\r\n  - das GPS "
                           "eingeschaltet ist\r\n  - das GPS auf das NMEA 0183-Protokoll eingestellt ist\r\n  - das "
                           "GPS den Satz GGA, GLL oder RMC des NMEA-Protokolls sendet\r\n  - die Einstellungen des "
                           "Instruments in der Instrumentenverwaltung stimmen"));
  EXPECT_EQ(TFormMsgGPSError::NoDataText(&Compass, 1),
            QStringLiteral("Seit dem Öffnen der Kommunikation wurden an /dev/ttyUSB0 %2 keine Kompass-Sätze "
                           "empfangen.\r\n\r\nBitte prüfen Sie, ob:\r\n  - der Kompass an /dev/ttyUSB0 %2 "
                           "angeschlossen ist\r\n  - der Kompass eingeschaltet ist\r\n  - der Kompass den Satz HDG, "
                           "HDM oder HDT des NMEA-Protokolls sendet\r\n  - die Einstellungen des Instruments in der "
                           "Instrumentenverwaltung stimmen"));
  // Back to English (1), so the tests that follow, which expect English texts, are unaffected.
  SetCurrentLanguage(1);
}

// An open window follows a switch of language (a German "Kommunikation" must not stay after a
// switch to English); a port that came back takes its message away.
TEST(GPSErrorWindow, FollowsTheLanguageAndLetsAReturnedPortGo) {
  // After each SetCurrentLanguage, SetLanguageTexts is called so the open window's title and Close
  // button are checked in the new language.
  TFormMsgGPSError Form;
  TFakePort Port("/dev/ttyUSB0");
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port);
  SetCurrentLanguage(3);
  Form.SetLanguageTexts();
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Kommunikation"));
  EXPECT_EQ(Form.ButtonClose->text(), QStringLiteral("&Schließen"));
  SetCurrentLanguage(1);
  Form.SetLanguageTexts();
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Communication"));
  EXPECT_EQ(Form.ButtonClose->text(), QStringLiteral("&Close"));

  Form.AddNoDataMessage(&GPS, 1);
  Form.AddPortError(&Port, NavMsgErrorPortRead, nullptr, false);
  ASSERT_EQ(Form.GetMessageCount(), 2);
  // Removing the port's message keeps the no-data message. Messages and panels stay one to one, so
  // one panel remains.
  Form.RemovePortMessage(&Port);
  ASSERT_EQ(Form.GetMessageCount(), 1);
  EXPECT_EQ(Form.Messages()[0].Kind, GPSErrorNoData);
  EXPECT_EQ(Form.Panels().size(), 1u);
}

// A second connection error for the same instrument replaces the first. The count stays 1 and the
// newer code, NavMsgErrorNoPort, is kept.
TEST(GPSErrorWindow, OneMessagePerInstrumentAndKindAndClosingKeepsTheMissingData) {
  TFormMsgGPSError Form;
  TFakePort Port("/dev/ttyS0");
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port);
  Form.AddConnectionError(&GPS, 3, true);
  Form.AddConnectionError(&GPS, NavMsgErrorNoPort, true);
  ASSERT_EQ(Form.GetMessageCount(), 1);
  EXPECT_EQ(Form.Messages()[0].Code, NavMsgErrorNoPort);
  Form.AddNoDataMessage(&GPS, 1);
  // Adding a message shows the window and keeps it on top of other windows.
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(Form.Panels().size(), 2u);
  // Panels follow message order: the connection error comes first with image type 1, then the
  // no-data message with image type 0.
  EXPECT_EQ(Form.Panels()[0]->ImageType(), 1);
  EXPECT_EQ(Form.Panels()[1]->ImageType(), 0);
  Form.AddPortError(&Port, NavMsgErrorPortRead, nullptr, false);
  ASSERT_EQ(Form.GetMessageCount(), 3);
  // The panel shows the message with \n line breaks where PortErrorText uses \r\n.
  EXPECT_EQ(Form.Panels()[2]->Text(),
            QStringLiteral("Could not read from /dev/ttyS0. Therefore the port was closed.\n\nConsequently the "
                           "following instruments are not working:\n\nWaiting for /dev/ttyS0 to return: "
                           "communication on it resumes by itself as soon as it is there again."));

  // Closing hides the window and drops the connection and port messages. Only the no-data message
  // stays, until RemoveNoDataMessage takes it away.
  QTest::mouseClick(Form.ButtonClose, Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
  ASSERT_EQ(Form.GetMessageCount(), 1);
  EXPECT_EQ(Form.Messages()[0].Kind, GPSErrorNoData);
  ASSERT_EQ(Form.Panels().size(), 1u);
  // The same instrument and kind with another code replaces the message rather than adding one.
  Form.AddNoDataMessage(&GPS, 2);
  EXPECT_EQ(Form.GetMessageCount(), 1);
  Form.RemoveNoDataMessage(&GPS);
  EXPECT_EQ(Form.GetMessageCount(), 0);
  EXPECT_TRUE(Form.Panels().empty());
}

// For one line at width 500 the expected height is 3 * 5 + 32 + 2 = 49 px, of which 32 px is the
// text area the test name refers to.
TEST(GPSErrorWindow, AOneLineMessageGetsA32PixelTextArea) {
  TFrameMsgGPSErrorPanel Panel(nullptr);
  Panel.SetText(QStringLiteral("Short."));
  EXPECT_EQ(Panel.heightForWidth(500), 3 * 5 + 32 + 2);
  // Replacing each "ww" in 2000 w's gives 1000 words "w " that must wrap at 500 px, so the panel
  // grows past the one-line height.
  Panel.SetText(QString(2000, u'w').replace(QStringLiteral("ww"), QStringLiteral("w ")));
  EXPECT_GT(Panel.heightForWidth(500), 3 * 5 + 32 + 2);
}

// Saves pictures of the window holding one message of each kind, with a long port description and
// a name carrying a placeholder and markup.
TEST(GPSErrorWindow, Pictures) {
  TFakePort Port("/dev/ttyUSB0 (u-blox 7)");
  TFakeInstrument GPS(NavMsgGPS, NavMsgProtocolNMEA, &Port, "", 10);
  TFakeInstrument Wind(NavMsgWind, NavMsgProtocolNMEA, &Port, "Mast %2 <b>top</b>");
  Port.Instruments = {&GPS, &Wind};
  SaveWindowPictures(QStringLiteral("MsgGPSError"), 4, [&] {
    auto Form = std::make_unique<TFormMsgGPSError>();
    Form->AddNoDataMessage(&GPS, 2);
    Form->AddConnectionError(&Wind, NavMsgErrorPortOpen, false);
    Form->AddPortError(&Port, NavMsgErrorPortRead, nullptr, false);
    Form->resize(560, 520);
    return std::unique_ptr<QWidget>(std::move(Form));
  });
}

}  // namespace
