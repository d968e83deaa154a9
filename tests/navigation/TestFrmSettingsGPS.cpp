/*
 * Drives the GPS settings dialog against pseudo-terminal serial ports and checks what it shows,
 * what it applies to the receiver and what it stores in the application registry. Each test builds
 * the form on a fixture whose SetUp gives a fresh GPS receiver the first pseudo port, then works
 * the form as a user would, by choosing combo box entries, clicking buttons or typing a path.
 * Detection and testing go through the OnShowDetector hook. The hook gets the detector form and
 * either reads its planned trials and returns Rejected, or shows it and waits for a result. Other
 * tests place an error window beside the modal settings and check the geometry, and some save
 * screenshots.
 */
#include <navigation/FraAutoDetectProgress.h>
#include <navigation/FrmAutoDetect.h>
#include <navigation/FrmMsgGPSError.h>
#include <navigation/FrmSettingsGPS.h>

#include <core/AppReg.h>
#include <core/KvLibDevices.h>

#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgInternal.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/geo/KvGeoDatum.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "PseudoPortsTest.h"
#include "support/EventWait.h"
#include "support/GarminUSBEmulator.h"
#include "support/MessageAnswer.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sqlite3.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Fixture that adds a GPS receiver bound to FPortA on top of the pseudo ports and device manager
// the base test provides; FAction is the action handed to every form.
class TGPSSettingsTest : public TPseudoPortsTest {
 protected:
  // Returns early when the base set-up failed fatally, so no receiver is made from a manager that
  // may not exist; otherwise the new receiver must accept FPortA without an error.
  void SetUp() override {
    TPseudoPortsTest::SetUp();
    if (HasFatalFailure()) return;
    FGPS.reset(NavGPSCreate(FManager.get()));
    IKvError* E = nullptr;
    FGPS->SetPort(FPortA, E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  // Releases the receiver first, then the manager it was created from, then the base's ports.
  void TearDown() override {
    FGPS.reset();
    FManager.reset();
    TPseudoPortsTest::TearDown();
  }
  // Shows the form at once, because a child widget reports isVisible() as true only once its
  // window is shown, and several tests check PanelInformation and the port box that way.
  std::unique_ptr<TFormSettingsGPS> MakeForm() {
    auto Form = std::make_unique<TFormSettingsGPS>(&FAction, FGPS.get(), FManager.get());
    Form->show();
    return Form;
  }

  TKvPtr<INavGPS> FGPS;
  QAction FAction;
};

// Selects the entry whose item data equals Value and emits activated by hand, because
// setCurrentIndex alone does not emit activated, so the form sees the choice as a user's; a value
// that is not listed fails the test at once.
void Choose(QComboBox* Box, const QVariant& Value) {
  const int I = Box->findData(Value);
  ASSERT_GE(I, 0);
  Box->setCurrentIndex(I);
  emit Box->activated(I);
}

// One brand rule: the brand chosen, whether Default is pressed afterwards, the protocol and line
// settings the form must then hold, and whether the protocol and baud rate boxes are enabled.
struct TRuleCase {
  const char* Name;
  int32_t Brand;
  bool Default;  // then "Default" is pressed
  int32_t Protocol, BaudRate, StopBits, LineMode;
  bool ProtocolEnabled, LineEnabled;
};

// Going by the case names, brand 3 is Garmin with protocol 1, and the other brands end on protocol
// 2 with line mode 2. Only pressing Default moves an NMEA brand to 4800, so FurunoIsNMEA and
// MLRTakesTwoStopBits keep the 9600 left from Garmin.
const TRuleCase RuleCases[] = {
    {"GarminBrand", 3, false, 1, 9600, 0, 0, true, false},
    {"GarminDefault", 3, true, 1, 9600, 0, 0, true, false},
    {"FurunoIsNMEA", 2, false, 2, 9600, 0, 2, false, true},
    {"MLRTakesTwoStopBits", 5, false, 2, 9600, 2, 2, false, true},
    {"ValsatTakesTwoStopBits", 6, false, 2, 9600, 2, 2, false, true},
    {"NMEADefault", 4, true, 2, 4800, 0, 2, false, true},
    {"ValsatDefault", 6, true, 2, 4800, 2, 2, false, true},
};

class TBrandRules : public TGPSSettingsTest, public ::testing::WithParamInterface<TRuleCase> {};

TEST_P(TBrandRules, SetProtocolAndLine) {
  const TRuleCase& C = GetParam();
  auto Form = MakeForm();
  // From Garmin at 9600 baud, so that each brand shows what it changes.
  Choose(Form->ComboBoxBrand(), 3);
  Choose(Form->ComboBoxBrand(), C.Brand);
  if (C.Default) QTest::mouseClick(Form->ButtonDefault(), Qt::LeftButton);
  EXPECT_EQ(Form->Protocol(), C.Protocol);
  EXPECT_EQ(Form->ComboBoxProtocol()->currentData().toInt(), C.Protocol);
  EXPECT_EQ(Form->BaudRate(), C.BaudRate);
  EXPECT_EQ(Form->ComboBoxBaudRate()->currentText(), QString::number(C.BaudRate));
  EXPECT_EQ(Form->StopBits(), C.StopBits);
  EXPECT_EQ(Form->LineMode(), C.LineMode);
  EXPECT_EQ(Form->ComboBoxProtocol()->isEnabled(), C.ProtocolEnabled);
  EXPECT_EQ(Form->ComboBoxBaudRate()->isEnabled(), C.LineEnabled);
  // The datum box is enabled only for protocol 2, the one the NMEA cases end on.
  EXPECT_EQ(Form->ComboBoxDatum()->isEnabled(), C.Protocol == 2);
  // The models are the brand's, from "not specified" on.
  EXPECT_EQ(Form->Model(), 0);
  // Both the form's value and the model box must be back on 0 after the brand change.
  EXPECT_EQ(Form->ComboBoxModel()->currentData().toInt(), 0);
  EXPECT_FALSE(Form->PanelInformation()->isVisible());
  // A port stays chosen after the brand change and must speak the protocol the brand ended on.
  ASSERT_NE(Form->Port(), nullptr);
  EXPECT_TRUE(Form->Port()->SupportsProtocol(C.Protocol));
}

// Uses each case's Name as the test name suffix, so a failure names the brand rule.
INSTANTIATE_TEST_SUITE_P(GPSSettings, TBrandRules, ::testing::ValuesIn(RuleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The error window that sends the sailor to the GPS settings stays usable while they are open
// (modal, as the menu opens them), whether it came before or while they were open, and it moves off
// the dialog instead of covering its port field.
TEST_F(TGPSSettingsTest, TheErrorWindowClosesAndCoversNothingWhileTheSettingsAreOpen) {
  // Runs the same check twice, once with the error window shown before the settings and once
  // after.
  for (const bool ErrorFirst : {true, false}) {
    SCOPED_TRACE(ErrorFirst ? "error window first" : "settings first");
    QWidget Main;
    Main.setGeometry(0, 0, 780, 560);
    Main.show();
    // Owned by Main through the parent, so it is deleted when Main leaves scope at the end of each
    // pass.
    auto* Errors = new TFormMsgGPSError(&Main);
    Errors->resize(300, 200);
    // Adds a no-data message for the receiver and puts the error window at 20,20, which overlaps
    // settings placed at 10,10, then waits until it is exposed.
    const auto ShowError = [&] {
      Errors->AddNoDataMessage(FGPS.get(), 1);
      Errors->move(20, 20);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Errors));
    };
    if (ErrorFirst) ShowError();
    auto Form = std::make_unique<TFormSettingsGPS>(&FAction, FGPS.get(), FManager.get(), &Main);
    // Application-modal, as the menu opens it; the settings start at 10,10 at their smallest size.
    Form->setWindowModality(Qt::ApplicationModal);
    Form->resize(Form->minimumSizeHint());
    Form->move(10, 10);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    if (!ErrorFirst) ShowError();
    // Waits until the error window's transient parent is the settings window, and only then checks
    // that the two frames no longer intersect.
    ASSERT_TRUE(WaitUntil([&] { return Errors->windowHandle()->transientParent() == Form->windowHandle(); }));
    EXPECT_FALSE(Errors->frameGeometry().intersects(Form->frameGeometry()))
        << "errors " << Errors->frameGeometry().x() << "," << Errors->frameGeometry().y() << " "
        << Errors->frameGeometry().width() << "x" << Errors->frameGeometry().height() << ", settings "
        << Form->frameGeometry().width() << "x" << Form->frameGeometry().height();

    // Clicked as the window system delivers a click, which a modal dialog would hold back.
    QWindow* Window = Errors->windowHandle();
    // A click on a QWindow takes coordinates in that window, so the button's centre is mapped into
    // the error window's own coordinates.
    const QPoint Close = Errors->ButtonClose->mapTo(Errors, Errors->ButtonClose->rect().center());
    QTest::mouseClick(Window, Qt::LeftButton, {}, Close);
    EXPECT_TRUE(WaitUntil([&] { return !Errors->isVisible(); }));
    EXPECT_TRUE(Form->isVisible());
    // Closing the settings must hand the error window back to Main as its transient parent.
    Form.reset();
    EXPECT_EQ(Errors->windowHandle()->transientParent(), Main.windowHandle());
  }
}

// Both windows at their own sizes on the whole screen (ctest runs this again on screens of
// 1024x700 and 1920x1080): the settings centred, as a window manager puts a dialog, the error
// window coming centred on the screen. Where the screen has no room beside the settings the error
// window covers some of their fields, never a button, and stays on the screen's available part.
// With WritePicture, the screen as it then looks.
void ErrorWindowBesideTheSettings(TFormSettingsGPS& Form, INavMsgInstrument* GPS, bool ErrorFirst,
                                  const QString& Picture = {}) {
  // Available geometry leaves out the screen's panels and docks; Main covers exactly this area,
  // and the checks below keep the error window inside it.
  const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget Main;
  Main.setGeometry(Area);
  Main.show();
  auto* Errors = new TFormMsgGPSError(&Main);
  const auto ShowError = [&] {
    Errors->AddNoDataMessage(GPS, 1);
    // Centres the error window on the screen, as it would first appear.
    Errors->move(Area.center() - Errors->rect().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Errors));
  };
  if (ErrorFirst) ShowError();
  Form.setWindowModality(Qt::ApplicationModal);
  // The settings take their preferred size and are centred the same way.
  Form.resize(Form.sizeHint());
  Form.move(Area.center() - Form.rect().center());
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  if (!ErrorFirst) ShowError();
  ASSERT_TRUE(WaitUntil([&] { return Errors->windowHandle()->transientParent() == Form.windowHandle(); }));
  // A window manager frames the window when it likes: until it lies where it was put.
  const auto OnAButton = [&] {
    const auto Buttons = Form.findChildren<QPushButton*>();
    return std::any_of(Buttons.begin(), Buttons.end(), [&](const QPushButton* B) {
      return B->isVisible() && Errors->frameGeometry().intersects(QRect(B->mapToGlobal(QPoint(0, 0)), B->size()));
    });
  };
  // Its result is not asserted: the wait only gives the window manager time, and the expectations
  // below judge the geometry reached.
  WaitUntil([&] { return Area.contains(Errors->frameGeometry()) && !OnAButton(); }, 10);
  const QRect Frame = Errors->frameGeometry();
  const auto Text = [](const QRect& R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
  };
  SCOPED_TRACE("screen " + Text(Area) + ", settings " + Text(Form.frameGeometry()) + ", errors " + Text(Frame));
  EXPECT_TRUE(Area.contains(Frame));
  // Avoiding the buttons must not shrink the error window below 550 by 250.
  EXPECT_GE(Frame.width(), 550);
  EXPECT_GE(Frame.height(), 250);
  int Buttons = 0;
  for (QPushButton* Button : Form.findChildren<QPushButton*>()) {
    if (!Button->isVisible()) continue;
    ++Buttons;
    EXPECT_FALSE(Frame.intersects(QRect(Button->mapToGlobal(QPoint(0, 0)), Button->size())))
        << Button->text().toStdString();
  }
  // Seven visible buttons must be found, so the test cannot pass by finding none; Stop GPS, OK and
  // Cancel must be among them.
  EXPECT_EQ(Buttons, 7);
  for (QPushButton* Button : {Form.ButtonStopGPS(), Form.ButtonOK(), Form.ButtonCancel()}) EXPECT_TRUE(Button->isVisible());
  // Without a picture name only the geometry is checked.
  if (Picture.isEmpty()) return;
  // Rebuilds the screen in one widget: a dark background of the area's size, with a grab of each
  // window placed at its position relative to the available area.
  QWidget Screen;
  Screen.resize(Area.size());
  Screen.setAutoFillBackground(true);
  Screen.setBackgroundRole(QPalette::Dark);
  for (QWidget* Window : {static_cast<QWidget*>(&Form), static_cast<QWidget*>(Errors)}) {
    auto* Shot = new QLabel(&Screen);
    Shot->setPixmap(Window->grab());
    Shot->move(Window->geometry().topLeft() - Area.topLeft());
    Shot->adjustSize();
  }
  // An empty result from SaveWidgetPicture counts as a failure.
  EXPECT_FALSE(SaveWidgetPicture(Screen, Picture).isEmpty());
}

TEST_F(TGPSSettingsTest, TheErrorWindowLeavesTheSettingsButtonsFreeOnTheScreen) {
  for (const bool ErrorFirst : {true, false}) {
    SCOPED_TRACE(ErrorFirst ? "error window first" : "settings first");
    // Each pass makes a fresh form, so the second pass starts from nothing the first left behind.
    TFormSettingsGPS Form(&FAction, FGPS.get(), FManager.get());
    ErrorWindowBesideTheSettings(Form, FGPS.get(), ErrorFirst);
  }
}

// The two windows as the screen shows them, one picture per view and the longest language.
TEST_F(TGPSSettingsTest, PicturesOfTheErrorWindowBesideTheSettings) {
  // The screen size is part of the picture name, so runs on different screens keep separate
  // pictures, for example GPSErrorBesideSettings-1024x700-day.
  const QSize Size = QGuiApplication::primaryScreen()->size();
  const QString Name = QStringLiteral("GPSErrorBesideSettings-%1x%2-").arg(Size.width()).arg(Size.height());
  // The settings always come first here; the look name becomes the end of the picture name.
  const auto Picture = [&](const QString& Look) {
    TFormSettingsGPS Form(&FAction, FGPS.get(), FManager.get());
    ErrorWindowBesideTheSettings(Form, FGPS.get(), false, Name + Look);
  };
  Picture(QStringLiteral("day"));
  {
    // The night picture is taken only while the TNightView scope lives; language 3 then stays for
    // the rest of the test.
    TNightView Night;
    Picture(QStringLiteral("night"));
  }
  TLanguageScope German(3);
  Picture(QStringLiteral("3"));
}

TEST_F(TGPSSettingsTest, DatumIsWGEUnlessAKnownOneIsStored) {
  {
    // With nothing stored, the datum is WGE and its box shows an entry ending in (WGE).
    auto Form = MakeForm();
    ASSERT_NE(Form->Datum(), nullptr);
    EXPECT_EQ(Form->Datum()->Code, "WGE");
    EXPECT_TRUE(Form->ComboBoxDatum()->currentText().endsWith(QStringLiteral("(WGE)")));
  }
  IKvError* E = nullptr;
  // An unknown stored code is not taken, and the form falls back to WGE.
  AppRegWriteString(GetAppReg(), 1, QStringLiteral("GPS"), QStringLiteral("Datum"), QStringLiteral("NOPE"), E);
  EXPECT_EQ(MakeForm()->Datum()->Code, "WGE");
  // A chosen datum is stored on OK, by its code.
  auto Form = MakeForm();
  // Picks any entry other than the current one, index 1 if the current is 0 and otherwise 0, and
  // activates it as a user would.
  const int Other = Form->ComboBoxDatum()->currentIndex() == 0 ? 1 : 0;
  Form->ComboBoxDatum()->setCurrentIndex(Other);
  emit Form->ComboBoxDatum()->activated(Other);
  // The code is read from the form before OK, and the registry must then hold it under GPS, Datum.
  const std::string Code = Form->Datum()->Code;
  QTest::mouseClick(Form->ButtonOK(), Qt::LeftButton);
  EXPECT_EQ(
      AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("GPS"), QStringLiteral("Datum"), QString()).toStdString(),
      Code);
}

TEST_F(TGPSSettingsTest, AutoDetectTriesFifteenSettingsPerSerialPortInOrder) {
  auto Form = MakeForm();
  std::vector<std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>> Seen;
  std::vector<INavMsgDevice*> Ports;
  // The hook reads the planned trials of every port and rejects the detector without running it,
  // so the form keeps its port.
  Form->OnShowDetector = [&](TFormAutoDetect& Detect) {
    const INavMsgDetector* D = Detect.Detector();
    for (int32_t I = 0; I < D->GetPortEntryCount(); ++I) {
      const INavMsgDetectPort* E = D->GetPortEntry(I);
      Ports.push_back(E->GetPort());
      auto& Trials = Seen.emplace_back();
      for (int32_t T = 0; T < E->GetTrialCount(); ++T) {
        const INavMsgDetectSettings* S = E->GetTrial(T);
        Trials.emplace_back(S->GetProtocol(), S->GetPortSettings()->GetBaudRate(), S->GetPortSettings()->GetStopBits(),
                            S->GetPortSettings()->GetLineMode());
      }
    }
    return int(QDialog::Rejected);
  };
  QTest::mouseClick(Form->ButtonAutoDetect(), Qt::LeftButton);
  // Every device of the manager gets exactly one entry.
  ASSERT_EQ(Ports.size(), static_cast<size_t>(FManager->GetDeviceCount()));
  // Last to first.
  EXPECT_EQ(Ports.front(), FManager->GetDevice(FManager->GetDeviceCount() - 1));
  // Fifteen trials per port: one protocol 1 trial at 9600, then protocol 2 at seven baud rates
  // with stop bits 0 and then 2, giving 1 + 2 × 7 = 15 in that order.
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> Expected = {{1, 9600, 0, 0}};
  for (const int32_t Stop : {0, 2})
    for (const int32_t Baud : {4800, 9600, 14400, 19200, 38400, 57600, 115200}) Expected.emplace_back(2, Baud, Stop, 2);
  for (const auto& Trials : Seen) EXPECT_EQ(Trials, Expected);
  // Nothing was taken over.
  EXPECT_EQ(Form->Port(), FPortA);
}

TEST_F(TGPSSettingsTest, AppliedPortIsTheReportedOneWithTwoReceivers) {
  // Two NMEA talkers at 4800 baud, made visible as ports and picked up by the manager's refresh.
  TNMEATalker TalkerA(B4800), TalkerB(B4800);
  AllowPseudoTerminals({TalkerA.Slave(), TalkerB.Slave()});
  FManager->RefreshPorts(1);
  auto Form = MakeForm();
  QString Reported;
  Form->OnShowDetector = [&](TFormAutoDetect& Detect) {
    // Only the two receivers, briefly.
    INavMsgDetector* D = Detect.Detector();
    // Each trial waits 0.5 on the talkers' ports and 0.05 on any other, so detection stays brief.
    for (int32_t I = 0; I < D->GetPortEntryCount(); ++I)
      for (int32_t T = 0; T < D->GetPortEntry(I)->GetTrialCount(); ++T) {
        const bool Receiver = D->GetPortEntry(I)->GetPort()->GetDevicePath()->View() == TalkerA.Slave() ||
                              D->GetPortEntry(I)->GetPort()->GetDevicePath()->View() == TalkerB.Slave();
        D->GetPortEntry(I)->GetTrial(T)->SetWaitTimes(Receiver ? 0.5 : 0.05, Receiver ? 0.5 : 0.05);
      }
    Detect.show();
    // Waits up to 60 seconds for Apply; the text read then names the port found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Detect.ButtonApply()->isEnabled(); }, 60000));
    Reported = Detect.LabelInformation()->text();
    QTest::mouseClick(Detect.ButtonApply(), Qt::LeftButton);
    return Detect.result();
  };
  // AutoDetect runs the hook directly; the form must end on the port the detector reported, with
  // its protocol and baud rate.
  Form->AutoDetect();
  ASSERT_NE(Form->Port(), nullptr);
  EXPECT_EQ(Reported, QStringLiteral("GPS found on ") + GetPortDescription(Form->Port()));
  EXPECT_EQ(Form->Protocol(), NavMsgProtocolNMEA);
  EXPECT_EQ(Form->BaudRate(), 4800);
  EXPECT_EQ(Form->Brand(), 3);  // the receiver spoke Garmin's own sentences
}

TEST_F(TGPSSettingsTest, HotPlugRefillKeepsTheChosenPortOrChoosesAnother) {
  auto Form = MakeForm();
  ASSERT_EQ(Form->Port(), FPortA);
  const int Before = Form->ComboBoxPort()->count();
  // A third pseudo-terminal is allowed, and the form's port watch must add it to the list within
  // five seconds.
  TPseudoTerminal New;
  AllowPseudoTerminals({FPtyA.Slave(), FPtyB.Slave(), New.Slave()});
  // The watch sees the new terminal and relists the ports; the choice stays.
  QTRY_COMPARE_WITH_TIMEOUT(Form->ComboBoxPort()->count(), Before + 1, 5000);
  EXPECT_EQ(Form->Port(), FPortA);
  EXPECT_EQ(Form->ComboBoxPort()->currentText(), GetPortDescription(FPortA));
  // The chosen port goes away: another one that takes NMEA is chosen.
  FPtyA.Close();
  QTRY_VERIFY_WITH_TIMEOUT(Form->Port() != FPortA, 5000);
  ASSERT_NE(Form->Port(), nullptr);
  EXPECT_TRUE(Form->Port()->IsPresent());
}

TEST_F(TGPSSettingsTest, WhileCommunicatingOnlyDatumAndFilterChange) {
  // Opens communication so the form starts read-only; triggering FAction closes it again, and the
  // Stop GPS click below is expected to end communication through it.
  FManager->OpenCommunication(false);
  ASSERT_TRUE(FGPS->IsCommunicating());
  QObject::connect(&FAction, &QAction::triggered, &FAction, [this] { FManager->CloseCommunication(); });
  auto Form = MakeForm();
  EXPECT_FALSE(Form->Editable());
  for (QWidget* W : std::initializer_list<QWidget*>{Form->ComboBoxBrand(), Form->ComboBoxModel(), Form->ComboBoxPort(),
                                                    Form->ComboBoxBaudRate(), Form->ButtonDefault(),
                                                    Form->ButtonAutoDetect(), Form->ButtonTest()})
    EXPECT_FALSE(W->isEnabled());
  EXPECT_TRUE(Form->ComboBoxDatum()->isEnabled());
  EXPECT_TRUE(Form->CheckBoxFilter()->isEnabled());
  EXPECT_TRUE(Form->ButtonStopGPS()->isEnabled());
  // OK now changes only the filters.
  Form->CheckBoxFilter()->setChecked(false);
  Choose(Form->ComboBoxBaudRate(), 38400);
  Form->ApplySettings(FGPS.get());
  EXPECT_FALSE(FGPS->GetPositionFilter());
  EXPECT_FALSE(FGPS->GetSpeedCourseFilter());
  EXPECT_NE(FPortA->GetBaudRate(), 38400);
  // After Stop GPS the form becomes editable and the Stop GPS button is disabled.
  QTest::mouseClick(Form->ButtonStopGPS(), Qt::LeftButton);
  EXPECT_FALSE(FGPS->IsCommunicating());
  EXPECT_TRUE(Form->Editable());
  EXPECT_TRUE(Form->ComboBoxBrand()->isEnabled());
  EXPECT_FALSE(Form->ButtonStopGPS()->isEnabled());
}

TEST_F(TGPSSettingsTest, ApplyGivesTheReceiverTheChoice) {
  auto Form = MakeForm();
  // Brand 4, model 2 and FPortB at 19200 with stop bits 2; ApplySettings must give the receiver
  // the NMEA protocol and the port its line settings, with line mode 2 and eight data bits
  // although neither was chosen.
  Choose(Form->ComboBoxBrand(), 4);
  Choose(Form->ComboBoxModel(), 2);
  Choose(Form->ComboBoxPort(), QVariant::fromValue(static_cast<void*>(FPortB)));
  Choose(Form->ComboBoxBaudRate(), 19200);
  Choose(Form->ComboBoxStopBits(), 2);
  Form->ApplySettings(FGPS.get());
  EXPECT_EQ(FGPS->GetBrand(), 4);
  EXPECT_EQ(FGPS->GetModel(), 2);
  EXPECT_EQ(FGPS->GetProtocol(), NavMsgProtocolNMEA);
  EXPECT_EQ(FGPS->GetPort(), FPortB);
  EXPECT_EQ(FPortB->GetBaudRate(), 19200);
  EXPECT_EQ(FPortB->GetStopBits(), 2);
  EXPECT_EQ(FPortB->GetLineMode(), 2);
  EXPECT_EQ(FPortB->GetDataBits(), 8);
}

TEST_F(TGPSSettingsTest, AGarminReceiverOnUSBIsOfferedWithGarminsProtocolOnly) {
  // While Gps lives, the emulator makes a Garmin USB device appear among the ports.
  TGarminUSBEmulator Gps({});
  auto Form = MakeForm();
  Choose(Form->ComboBoxBrand(), 3);
  ASSERT_EQ(Form->Protocol(), NavMsgProtocolGarmin);
  // The USB receiver is listed under this name while the Garmin protocol is chosen.
  const int USB = Form->ComboBoxPort()->findText("Garmin USB (bus 1, port 2)");
  ASSERT_GE(USB, 0);
  Choose(Form->ComboBoxPort(), Form->ComboBoxPort()->itemData(USB));
  ASSERT_NE(Form->Port(), nullptr);
  EXPECT_EQ(Form->Port()->GetKind(), NavMsgPortGarminUSB);
  // USB takes no baud rate, so the line settings box is disabled.
  EXPECT_FALSE(Form->ComboBoxBaudRate()->isEnabled()) << "a USB cable has no line settings";
  Form->ApplySettings(FGPS.get());
  EXPECT_EQ(FGPS->GetPort(), Form->Port());

  // Switching the protocol to NMEA removes the USB entry from the port list.
  Choose(Form->ComboBoxProtocol(), NavMsgProtocolNMEA);
  EXPECT_EQ(Form->ComboBoxPort()->findText("Garmin USB (bus 1, port 2)"), -1) << "NMEA is not spoken on it";
}

TEST_F(TGPSSettingsTest, NoPortsShowsTheInformationAndTakesATypedPath) {
  // No pseudo-terminals and no system ports, so a new manager finds none; TShowAgain shows the
  // system ports again when the test ends, even after a failed ASSERT.
  AllowPseudoTerminals({});
  NavMsgHideSystemPorts(true);
  struct TShowAgain {
    ~TShowAgain() { NavMsgHideSystemPorts(false); }
  } ShowAgain;
  // The receiver is released before its manager is replaced, then made again from the empty
  // manager.
  FGPS.reset();
  FManager.reset(NavMsgDeviceManagerCreate());
  FManager->RefreshPorts(1);
  ASSERT_EQ(FManager->GetPortCount(), 0);
  FGPS.reset(NavGPSCreate(FManager.get()));
  auto Form = MakeForm();
  EXPECT_TRUE(Form->PanelInformation()->isVisible());
  EXPECT_FALSE(Form->ComboBoxBrand()->isEnabled());
  EXPECT_FALSE(Form->ButtonAutoDetect()->isEnabled());
  EXPECT_TRUE(Form->CheckBoxFilter()->isEnabled());
  // The port box stays, empty, for the receiver's device path.
  ASSERT_TRUE(Form->ComboBoxPort()->isVisible());
  ASSERT_TRUE(Form->ComboBoxPort()->isEnabled());

  // Something that is no serial device is refused and nothing is chosen.
  {
    // TMessageAnswer records the message box shown while it lives, its count and its text.
    TMessageAnswer Answer;
    // /etc/hostname is an ordinary file: one message naming it appears, the dialog stays open and
    // no port is chosen.
    Form->ComboBoxPort()->lineEdit()->setText(QStringLiteral("/etc/hostname"));
    QTest::keyClick(Form->ComboBoxPort(), Qt::Key_Return);
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Answer.Text.contains(QStringLiteral("/etc/hostname"))) << Answer.Text.toStdString();
  }
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->Port(), nullptr);
  EXPECT_TRUE(Form->PanelInformation()->isVisible());

  // The receiver's path typed: it is the port, and the rest of the set-up opens.
  TPseudoTerminal Receiver;
  // Typing the talker's slave path and pressing Enter makes it the port, hides the information and
  // enables the rest of the form.
  Form->ComboBoxPort()->lineEdit()->setText(QString::fromStdString(Receiver.Slave()));
  QTest::keyClick(Form->ComboBoxPort(), Qt::Key_Return);
  ASSERT_NE(Form->Port(), nullptr);
  EXPECT_EQ(Form->Port()->GetDevicePath()->View(), Receiver.Slave());
  EXPECT_FALSE(Form->PanelInformation()->isVisible());
  EXPECT_TRUE(Form->ComboBoxBrand()->isEnabled());
  EXPECT_TRUE(Form->ComboBoxBaudRate()->isVisible());
  // Enter on the chosen port's own text is the dialog's OK.
  QTest::keyClick(Form->ComboBoxPort(), Qt::Key_Return);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->result(), QDialog::Accepted);
}

// Makes the store refuse to write any value named Name, through a trigger of a second connection.
class TRefusedValue {
 public:
  // Opens the registry file on its own connection and adds a BEFORE INSERT trigger on vals that
  // aborts any row whose fold column equals Name case-folded, so writing BaudRate fails with
  // 'refused' whatever its case.
  explicit TRefusedValue(const char* Name) {
    EXPECT_EQ(sqlite3_open(QFile::encodeName(AppRegFileName()).constData(), &FDb), SQLITE_OK);
    const std::string Sql = std::string("CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.fold = '") +
                            QString::fromUtf8(Name).toCaseFolded().toStdString() +
                            "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    EXPECT_EQ(sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Drops the trigger before closing, so later writes in the same test succeed.
  ~TRefusedValue() {
    sqlite3_exec(FDb, "DROP TRIGGER refuse;", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
  }
  // Not copyable, because a copy would drop the trigger and close the same connection twice.
  TRefusedValue(const TRefusedValue&) = delete;
  TRefusedValue& operator=(const TRefusedValue&) = delete;

 private:
  sqlite3* FDb = nullptr;
};

TEST_F(TGPSSettingsTest, AFailedSaveKeepsThePreviousSetUp) {
  // A first save stores 4800 baud, stop bits 0 and line mode 2 under Port1, and creates the GPS
  // key.
  TFormSettingsGPS::SaveDeviceSetup(FGPS.get(), 4800, 0, 2);
  const QString PortKey = QStringLiteral("NavMsgDeviceManager\\Ports\\Port1");
  const QString GPSKey = QStringLiteral("NavMsgDeviceManager\\Devices\\GPS");
  ASSERT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, PortKey, QStringLiteral("BaudRate"), 0), 4800);
  ASSERT_TRUE(AppRegKeyExists(GetAppReg(), 1, GPSKey));
  {
    // The port's values fail after the old set-up was cleared and the receiver's written.
    TRefusedValue Refused("BaudRate");
    // The save throws, and the registry must still hold the first save's values, 4800 and stop
    // bits 0, with the GPS key present.
    EXPECT_THROW(TFormSettingsGPS::SaveDeviceSetup(FGPS.get(), 38400, 2, 2), std::exception);
  }
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, PortKey, QStringLiteral("BaudRate"), 0), 4800);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, PortKey, QStringLiteral("StopBits"), -1), 0);
  EXPECT_TRUE(AppRegKeyExists(GetAppReg(), 1, GPSKey));
  // The set-up read back gives the receiver its port again.
  TKvPtr<INavGPS> Again(NavGPSCreate(FManager.get()));
  TKvPtr<INavMsgGPSSettings> Settings(NavMsgGPSSettingsCreate());
  IKvError* E = nullptr;
  LoadGPSSettings(Settings.get(), QStringLiteral("Program\\") + GPSKey, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  EXPECT_EQ(QString::fromStdString(std::string(Settings->GetPortName()->View())), GetPortName(FPortA));
  // And a save that works replaces it.
  TFormSettingsGPS::SaveDeviceSetup(FGPS.get(), 38400, 2, 2);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, PortKey, QStringLiteral("BaudRate"), 0), 38400);
}

// As a new user would: the dialog finds a receiver on a pseudo-terminal, the choice is applied
// and stored, and communication brings the boat's position.
class TPositionListener final : public INavMsgDataListener {
 public:
  // Keeps the last position received; a reading without one leaves it unchanged.
  void NavMsgDataReceived(const TNavMsgReading& Reading) override {
    if (Reading.Position) Position = *Reading.Position;
  }
  std::optional<TGeoPoint> Position;
};

TEST_F(TGPSSettingsTest, DetectApplyAndCommunicate) {
  TNMEATalker Receiver(B4800);
  AllowPseudoTerminals({Receiver.Slave()});
  // Uses its own manager and receiver, not the fixture's, so the receiver starts without the port
  // the fixture gives it.
  TKvPtr<INavMsgDeviceManager> Manager(NavMsgDeviceManagerCreate());
  TKvPtr<INavGPS> GPS(NavGPSCreate(Manager.get()));
  TFormSettingsGPS Form(&FAction, GPS.get(), Manager.get());
  Form.OnShowDetector = [&](TFormAutoDetect& Detect) {
    // Other serial ports of this machine are passed over quickly.
    INavMsgDetector* D = Detect.Detector();
    // Only the talker's port keeps its full wait times; every other port waits 0.05 per trial.
    for (int32_t I = 0; I < D->GetPortEntryCount(); ++I)
      if (D->GetPortEntry(I)->GetPort()->GetDevicePath()->View() != Receiver.Slave())
        for (int32_t T = 0; T < D->GetPortEntry(I)->GetTrialCount(); ++T)
          D->GetPortEntry(I)->GetTrial(T)->SetWaitTimes(0.05, 0.05);
    Detect.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Detect.ButtonApply()->isEnabled(); }, 60000));
    SaveWidgetPicture(Detect, QStringLiteral("FrmAutoDetect-newuser"));
    QTest::mouseClick(Detect.ButtonApply(), Qt::LeftButton);
    return Detect.result();
  };
  // Makes the form start detection as soon as it is shown; the hook then applies what the talker
  // answered with.
  Form.FAutoDetectOnShow = true;
  Form.show();
  QTRY_VERIFY_WITH_TIMEOUT(Form.Port() && Form.Port()->GetDevicePath()->View() == Receiver.Slave(), 60000);
  SaveWidgetPicture(Form, QStringLiteral("FrmSettingsGPS-newuser"));
  QTest::mouseClick(Form.ButtonOK(), Qt::LeftButton);
  ASSERT_EQ(Form.result(), QDialog::Accepted);
  Form.ApplySettings(GPS.get());
  // Stores the set-up with the line settings the form ended on, so Port1 must hold 4800, the
  // talker's rate.
  TFormSettingsGPS::SaveDeviceSetup(GPS.get(), Form.BaudRate(), Form.StopBits(), Form.LineMode());
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager\\Ports\\Port1"),
                                 QStringLiteral("BaudRate"), 0),
            4800);
  TPositionListener Listener;
  Manager->AddDataListener(&Listener);
  Manager->OpenCommunication(false);
  ASSERT_TRUE(GPS->IsCommunicating());
  // Communication must deliver a position within five seconds, and HasFix must then return true.
  QTRY_VERIFY_WITH_TIMEOUT(Listener.Position.has_value(), 5000);
  int32_t Fix = 0;
  EXPECT_TRUE(GPS->HasFix(Fix));
  // 52°22.2' N 4°53.4' E, as the receiver sends it.
  EXPECT_NEAR(Listener.Position->Latitude * 180 / M_PI, 52.37, 1e-6);
  EXPECT_NEAR(Listener.Position->Longitude * 180 / M_PI, 4.89, 1e-6);
  Manager->CloseCommunication();
  Manager->RemoveDataListener(&Listener);
}

TEST_F(TGPSSettingsTest, Pictures) {
  // First the pictures with the fixture's ports.
  SaveWindowPictures(QStringLiteral("FrmSettingsGPS"), 3, [this]() -> std::unique_ptr<QWidget> { return MakeForm(); });
  // A computer without serial ports: the information and the empty port box for a typed path.
  AllowPseudoTerminals({});
  // Then without ports: the receiver goes before its manager is replaced, and the system ports are
  // shown again at the end.
  NavMsgHideSystemPorts(true);
  FGPS.reset();
  FManager.reset(NavMsgDeviceManagerCreate());
  FGPS.reset(NavGPSCreate(FManager.get()));
  SaveWindowPictures(QStringLiteral("FrmSettingsGPS-no-ports"), 3,
                     [this]() -> std::unique_ptr<QWidget> { return MakeForm(); });
  NavMsgHideSystemPorts(false);
}

}  // namespace

namespace {

TEST_F(TGPSSettingsTest, TestTriesTheChosenSettingsOnTheChosenPortOnly) {
  TNMEATalker Receiver(B9600);
  AllowPseudoTerminals({FPtyA.Slave(), Receiver.Slave()});
  auto Form = MakeForm();
  // Refills the port list so the talker's port is listed before it is chosen.
  Form->FillPorts();
  INavMsgDevice* Port = FindPort(*FManager, Receiver.Slave());
  ASSERT_NE(Port, nullptr);
  Choose(Form->ComboBoxPort(), QVariant::fromValue(static_cast<void*>(Port)));
  Choose(Form->ComboBoxBaudRate(), 9600);
  QString Verdict, Close;
  int Trials = 0;
  double Wait = 0;
  // The test run must use one port and a single trial with a data wait of 15; the hook waits until
  // Cancel reads &Close, then reads the verdict.
  Form->OnShowDetector = [&](TFormAutoDetect& Test) {
    const INavMsgDetector* D = Test.Detector();
    EXPECT_EQ(D->GetPortEntryCount(), 1);
    Trials = D->GetPortEntry(0)->GetTrialCount();
    Wait = D->GetPortEntry(0)->GetTrial(0)->GetDataWait();
    Test.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Test.ButtonCancel()->text() == QStringLiteral("&Close"); }, 60000));
    Verdict = Test.LabelInformation()->text();
    return int(QDialog::Rejected);
  };
  QTest::mouseClick(Form->ButtonTest(), Qt::LeftButton);
  EXPECT_EQ(Trials, 1);
  EXPECT_EQ(Wait, 15.0);
  EXPECT_EQ(Verdict, QStringLiteral("The GPS is working."));
}

}  // namespace

namespace {

TEST_F(TGPSSettingsTest, ExecuteAppliesAndStoresOnOKOnly) {
  // Cancel runs first, because OK stores values the Cancel pass would otherwise find. After Cancel
  // nothing is applied or stored, so the baud rate reads 0 and the datum empty; after OK the port
  // runs at 19200 and the registry holds 19200 and the default datum WGE.
  for (const bool OK : {false, true}) {
    // Execute runs the dialog modally, so the choice is made from a zero-delay timer that fires
    // inside its event loop and finds the form as the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* Form = qobject_cast<TFormSettingsGPS*>(QApplication::activeModalWidget());
      ASSERT_NE(Form, nullptr);
      Choose(Form->ComboBoxBaudRate(), 19200);
      QTest::mouseClick(OK ? Form->ButtonOK() : Form->ButtonCancel(), Qt::LeftButton);
    });
    EXPECT_EQ(TFormSettingsGPS::Execute(&FAction, FManager.get(), false, FGPS.get()), OK);
    EXPECT_EQ(FPortA->GetBaudRate() == 19200, OK);
    EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("NavMsgDeviceManager\\Ports\\Port1"),
                                   QStringLiteral("BaudRate"), 0),
              OK ? 19200 : 0);
    EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, QStringLiteral("GPS"), QStringLiteral("Datum"), QString()),
              OK ? QStringLiteral("WGE") : QString());
  }
}

}  // namespace
