/*
 * Tests the port log, which turns received bytes into lines, and the NMEA monitor panel on the
 * real environment with the simulator device open. Input fed through the device manager shows in
 * the panel. The tests follow it through pausing, clearing and the thousand-line limit, then
 * saving to a file chosen through a callback. They also check the empty port lists when there is
 * no device, and save pictures.
 */
#include <navigation/FraNMEAMonitor.h>
#include <navigation/PortLog.h>

#include <core/KvControls.h>
#include <kvlib/devices/KvNavMsgDevices.h>

#include "InstrumentPanelsFixture.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace {

// The log's lines as a list, for comparing.
QStringList Lines(const std::deque<QString>& D) { return QStringList(D.begin(), D.end()); }

void Add(TPortLog& Log, const std::string& Bytes) {
  Log.AddInputBytes(reinterpret_cast<const uint8_t*>(Bytes.data()), static_cast<int32_t>(Bytes.size()));
}

TEST(PortLog, BytesBecomeLines) {
  struct Case {
    const char* Name;
    std::string Bytes;
    QStringList Lines;
    QString Pending;
  };
  // CR ends a line, and CR LF counts as one ending. A lone LF, TAB or 0x01 shows as '?', while
  // 0x7f is kept. Byte 0xB0 reads as Latin-1 '°'. Without CR, a line is cut every 126 characters,
  // so 300 bytes give 126 + 126 with 48 still pending.
  const Case Cases[] = {
      {"CR LF ends a line", "$GPGLL,1*00\r\n", {"$GPGLL,1*00"}, ""},
      {"lone LF", "ab\ncd\r", {"ab?cd"}, ""},
      {"CR alone", "ab\rcd", {"ab"}, "cd"},
      {"TAB and other control bytes", std::string("a\tb\x01" "c\x7f\r", 7), {"a?b?c\x7f"}, ""},
      {"Latin-1 byte", "\xb0" "C\r", {QStringLiteral("°C")}, ""},
      {"300 bytes without CR", std::string(300, 'x'), {QString(126, u'x'), QString(126, u'x')}, QString(48, u'x')},
  };
  for (const Case& C : Cases) {
    TPortLog Log(nullptr);
    int Fired = 0;
    Log.OnInputLine = [&](TPortLog&) { ++Fired; };
    Add(Log, C.Bytes);
    EXPECT_EQ(Lines(Log.InputLines()), C.Lines) << C.Name;
    EXPECT_EQ(Log.PendingInput(), C.Pending) << C.Name;
    // OnInputLine fires once for each finished line; pending bytes do not fire it.
    EXPECT_EQ(Fired, C.Lines.size()) << C.Name;
    EXPECT_TRUE(Log.OutputLines().empty()) << C.Name;
  }
}

TEST(PortLog, KeepsTheNewestThousandLines) {
  TPortLog Log(nullptr);
  // The 1001st line pushes out the oldest, so L2 comes first.
  for (int I = 1; I <= 1001; ++I) Add(Log, "L" + std::to_string(I) + "\r\n");
  ASSERT_EQ(Log.InputLines().size(), 1000u);
  EXPECT_EQ(Log.InputLines().front(), QStringLiteral("L2"));
  EXPECT_EQ(Log.InputLines().back(), QStringLiteral("L1001"));
  const std::string Sent = "$IIMWV,1*00\r\n";
  // Sent bytes go to a separate list of output lines.
  Log.AddOutputBytes(reinterpret_cast<const uint8_t*>(Sent.data()), static_cast<int32_t>(Sent.size()));
  EXPECT_EQ(Lines(Log.OutputLines()), QStringList{"$IIMWV,1*00"});
}

class NMEAMonitor : public TInstrumentPanelsTest {
 protected:
  void OpenSimulator() {
    // The position is set before communication opens with the simulator, and the simulator device
    // must then be active.
    FEnv->Boat->SetPosition(50.8 * Deg, -1.3 * Deg);
    ASSERT_TRUE(FEnv->Boat->OpenCommunication(true));
    FSim = FEnv->DeviceManager->GetSimulatorDevice();
    ASSERT_TRUE(FSim->IsActive());
  }
  void Feed(const std::string& Text) {
    // Text fed here reaches the panel as if the simulator device had received it.
    FEnv->DeviceManager->SimulateInput(Text.data(), static_cast<int32_t>(Text.size()));
  }
  static QStringList Shown(const TFrameNMEAMonitor& F) {
    const QString Text = F.MemoNMEAInput->toPlainText();
    // An empty text gives an empty list, not the single empty string that split would give.
    return Text.isEmpty() ? QStringList() : Text.split(u'\n');
  }
  INavMsgDevice* FSim = nullptr;
};

TEST_F(NMEAMonitor, ShowsTheSimulatorsLinesPausesAndClears) {
  OpenSimulator();
  TFrameNMEAMonitor Frame(FHost.get(), FEnv.get());
  FHost->show();
  EXPECT_FALSE(Frame.ButtonNMEAInputClear->isEnabled());
  Frame.SetDevice(FSim);
  EXPECT_EQ(Frame.InputDevice(), FSim);
  EXPECT_EQ(Frame.ComboBoxNMEAInputPorts->currentText(), QStringLiteral("Simulator"));
  EXPECT_TRUE(Frame.ComboBoxNMEAInputPorts->isHidden());
  Feed("$GPRMC,1*00\r\n$GPGGA,2*00\r\n");
  EXPECT_EQ(Shown(Frame), (QStringList{"$GPRMC,1*00", "$GPGGA,2*00"}));
  EXPECT_TRUE(Frame.ButtonNMEAInputClear->isEnabled());
  EXPECT_TRUE(Frame.ButtonNMEAInputSave->isEnabled());

  // Paused: what arrives is dropped for good.
  QTest::mouseClick(Frame.CheckBoxNMEAPause, Qt::LeftButton);
  EXPECT_FALSE(Frame.DisplayEnabled());
  Feed("$GPVTG,3*00\r\n");
  // Clearing while paused clears only the view.
  QTest::mouseClick(Frame.ButtonNMEAInputClear, Qt::LeftButton);
  EXPECT_TRUE(Shown(Frame).isEmpty());
  EXPECT_FALSE(Frame.ButtonNMEAInputSave->isEnabled());
  QTest::mouseClick(Frame.LabelNMEAPause, Qt::LeftButton);
  EXPECT_TRUE(Frame.DisplayEnabled());
  EXPECT_FALSE(Frame.CheckBoxNMEAPause->isChecked());
  Feed("$GPGLL,4*00\r\n");
  // Resuming rebuilds the view from the log. It holds the lines from before the pause, but not the
  // one fed while paused.
  EXPECT_EQ(Shown(Frame), (QStringList{"$GPRMC,1*00", "$GPGGA,2*00", "$GPGLL,4*00"}));
  // Cleared while running: the log goes as well.
  QTest::mouseClick(Frame.ButtonNMEAInputClear, Qt::LeftButton);
  Feed("$GPZDA,5*00\r\n");
  EXPECT_EQ(Shown(Frame), (QStringList{"$GPZDA,5*00"}));

  // A thousand lines at most, the newest at the end.
  for (int I = 0; I < 1005; ++I) Feed("$GPXTE," + std::to_string(I) + "*00\r\n");
  const QStringList All = Shown(Frame);
  EXPECT_EQ(All.size(), 1000);
  EXPECT_EQ(All.back(), QStringLiteral("$GPXTE,1004*00"));
  EXPECT_EQ(All.front(), QStringLiteral("$GPXTE,5*00"));
  // The view and the log of the simulator device hold the same lines.
  EXPECT_EQ(Lines(Frame.FindLog(FSim)->InputLines()), All);

  // Releasing the ports drops the device but leaves the shown text.
  Frame.ReleasePorts();
  EXPECT_EQ(Frame.InputDevice(), nullptr);
  EXPECT_EQ(Shown(Frame).size(), 1000);
  FEnv->Boat->CloseCommunication();
}

TEST_F(NMEAMonitor, SavesTheShownLinesAndOffersTheLastFolder) {
  OpenSimulator();
  TFrameNMEAMonitor Frame(FHost.get(), FEnv.get());
  Frame.SetDevice(FSim);
  Feed("$GPRMC,1*00\r\n$GPGGA,2*00\r\n");
  QTemporaryDir Dir;
  QStringList Offered;
  QString Target = Dir.filePath(QStringLiteral("log.txt"));
  // The callback returns the chosen path, and an empty path means cancelled. The display stays
  // paused while it is asked.
  Frame.AskSaveFileName = [&](const QString& Title, const QString& FileName) {
    EXPECT_EQ(Title, QStringLiteral("Save NMEA data"));
    Offered << FileName;
    EXPECT_FALSE(Frame.DisplayEnabled());
    return Target;
  };
  QTest::mouseClick(Frame.ButtonNMEAInputSave, Qt::LeftButton);
  EXPECT_TRUE(Frame.DisplayEnabled());
  QFile File(Target);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // Each shown line is written with a single LF after it.
  EXPECT_EQ(File.readAll(), QByteArray("$GPRMC,1*00\n$GPGGA,2*00\n"));
  Target.clear();  // cancelled
  QTest::mouseClick(Frame.ButtonNMEAInputSave, Qt::LeftButton);
  ASSERT_EQ(Offered.size(), 2);
  // The first offer is the default name. The second uses the folder of the last save.
  EXPECT_TRUE(Offered[0].endsWith(QStringLiteral("/NMEA input.txt")));
  EXPECT_EQ(Offered[1], Dir.filePath(QStringLiteral("NMEA input.txt")));
  FEnv->Boat->CloseCommunication();
}

TEST_F(NMEAMonitor, WithoutAnActivePortBothListsAreEmpty) {
  TFrameNMEAMonitor Frame(FHost.get(), FEnv.get());
  Frame.SetDevice(nullptr);
  EXPECT_EQ(Frame.ComboBoxNMEAInputPorts->count(), 0);
  EXPECT_FALSE(Frame.ComboBoxNMEAInputPorts->isEnabled());
  EXPECT_EQ(Frame.ComboBoxNMEAOutputPorts->count(), 0);
  EXPECT_FALSE(Frame.ComboBoxNMEAOutputPorts->isEnabled());
  EXPECT_EQ(Frame.InputDevice(), nullptr);
}

TEST_F(NMEAMonitor, Pictures) {
  OpenSimulator();
  QFile Stream(QStringLiteral(HARVEX_TEST_DATA "/devices/sailing.nmea"));
  ASSERT_TRUE(Stream.open(QIODevice::ReadOnly));
  const QByteArray Recorded = Stream.readAll();
  // Each picture gets a new panel, and the recorded stream is fed into it before it is drawn.
  SaveWindowPictures(QStringLiteral("NMEAMonitor"), 3, [&] {
    auto Frame = std::make_unique<TFrameNMEAMonitor>(nullptr, FEnv.get());
    Frame->SetDevice(FSim);
    FEnv->DeviceManager->SimulateInput(Recorded.constData(), static_cast<int32_t>(Recorded.size()));
    Frame->resize(520, 260);
    return std::unique_ptr<QWidget>(std::move(Frame));
  });
  FEnv->Boat->CloseCommunication();
}

}  // namespace
