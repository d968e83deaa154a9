/*
 * Tests for the GPS upload wizard, driven against emulated Garmin and Magellan receivers or a bare
 * pseudo terminal. The first fixture connects a transfer device to the emulator's slave terminal
 * and can fill a private user database with ten waypoints and a route. Each test then clicks Next
 * through the wizard pages and checks the packets or sentences that reached the far end. The tests
 * also check that the user's own data is left unchanged and that the device is no longer busy
 * afterwards. A second fixture runs the wizard through Execute in a full navigation environment,
 * to check that the port moves from navigation to the wizard and back.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/FraTransferGPSInfo.h>
#include <exchange/FraUploadEdit.h>
#include <exchange/FrmGPSUpload.h>

#include <core/KvLibWaypoints.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvMsgBox.h>

#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataSelectItems.h>

#include <core/GroupedTreeView.h>
#include <core/KvImage.h>

#include <QToolButton>

#include "support/GarminEmulator.h"
#include "support/MagellanEmulator.h"
#include "support/PseudoTerminal.h"
#include "support/EventWait.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <numbers>
#include <thread>

namespace {

// Degrees to radians; the waypoint positions below are given in degrees times Deg.
constexpr double Deg = std::numbers::pi / 180;

class TGPSUploadTest : public TKvLibTest {
 protected:
  // FDevice is whatever the setup produced and may be null, so timings are set only when it
  // exists; the tests dereference it afterwards without checking.
  void Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
    FSetup.Connect(Slave, Brand, Protocol);
    FDevice = FSetup.Device;
    // An answer timeout only a dead receiver reaches, however busy the machine.
    if (FDevice) FDevice->SetTimings(10, 0.005);
  }
  // Applies the setup again, as after SelectModel; Pictures calls it before each fresh form.
  void Reapply() { FSetup.Reapply(); }
  // Ten waypoints Wp1..Wp10 and the route "Harbour tour" over Wp1, a free point and Wp2.
  void FillUserDatabase() {
    // One error slot serves every call below and is checked only once at the end.
    IKvError* E = nullptr;
    for (int I = 1; I <= 10; ++I) {
      // Latitude 52 + I/100 degrees: Wp1 lies at 52.01°, Wp10 at 52.10°, all at 4.5° east.
      IWaypoint* W = FUser->AddWaypoint({(52 + I / 100.0) * Deg, 4.5 * Deg, 0}, nullptr, E);
      SetWaypointItemName(W, QStringLiteral("Wp%1").arg(I), E);
    }
    IWaypointRoute* R = FUser->AddRoute(E);
    SetWaypointItemName(R, QStringLiteral("Harbour tour"), E);
    // The first and last route points refer to Wp1 and Wp2 (indices 0 and 1) with an empty
    // position; the middle one has its own position and no waypoint.
    R->InsertPoint(0, {}, 50, FUser->GetWaypoint(0), E);
    R->InsertPoint(1, {52.5 * Deg, 4.6 * Deg, 0}, 50, nullptr, E);
    R->GetPoint(1)->SetName("Free point", E);
    R->InsertPoint(2, {}, 50, FUser->GetWaypoint(1), E);
    ASSERT_EQ(E, nullptr) << Why(E);
  }
  // From the information page to the names page, taking the route and (Waypoints) Wp1..Wp10.
  static void PickToNames(TFormGPSUpload& Form, bool Waypoints) {
    QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
    ASSERT_EQ(Form.Page(), TFormGPSUpload::PageData);
    if (Waypoints) {
      // Selects the rows with these names in the filtered list, and Add moves them into the
      // selection.
      HighlightRows(*Form.DataSelect()->PickerWaypoints()->ListViewFiltered(), Names("Wp", 10));
      QTest::mouseClick(Form.DataSelect()->PickerWaypoints()->ButtonAdd(), Qt::LeftButton);
    }
    HighlightRows(*Form.DataSelect()->PickerRoutes()->ListViewFiltered(), {"Harbour tour"});
    QTest::mouseClick(Form.DataSelect()->PickerRoutes()->ButtonAdd(), Qt::LeftButton);
    QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
    ASSERT_EQ(Form.Page(), TFormGPSUpload::PageNames);
  }
  // For example, Names("Wp", 3) gives Wp1, Wp2, Wp3.
  static QStringList Names(const QString& Prefix, int Count) {
    QStringList L;
    for (int I = 1; I <= Count; ++I) L << Prefix + QString::number(I);
    return L;
  }

  TTransferSetup FSetup;
  INavMsgTransferDevice* FDevice = nullptr;
  // Members are built in declaration order, so FWaypoints must stay declared before FUser, which
  // looks up the "User" database in it.
  TKvPtr<IWaypointManager> FWaypoints{WaypointManagerCreate({}, WaypointManagerPrivate)};
  IWaypointDatabase* FUser = FWaypoints->FindDatabase("User");
};

TEST_F(TGPSUploadTest, UploadsTenWaypointsAndARouteToAGarminReceiver) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  FillUserDatabase();
  TMessageWatch Messages;
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  // A Garmin receiver in its own protocol: no device page, the information page at once.
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  EXPECT_FALSE(Form.ButtonPrev()->isEnabled());
  EXPECT_EQ(Form.GPSInfo()->LabelModel()->text(), "eTrex Legend");
  EXPECT_EQ(Form.GPSInfo()->LabelSWVersion()->text(), "v3.70");

  ASSERT_NO_FATAL_FAILURE(PickToNames(Form, true));
  IWaypointDatabase* Upload = Form.UploadDatabase();
  // 10 picked waypoints plus the route's free point give 11.
  ASSERT_EQ(Upload->GetWaypointCount(), 11) << "the free route point became a waypoint";
  ASSERT_EQ(Upload->GetRouteCount(), 1);
  EXPECT_EQ(Form.Names()->GetRouteNumber(Upload->GetRoute(0)), 1);

  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  EXPECT_EQ(Form.Page(), TFormGPSUpload::PageProgress);
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Messages.Texts, QStringList{"Uploading has finshed."});
  EXPECT_EQ(Form.result(), QDialog::Accepted);

  std::vector<int> Ids;
  std::vector<std::string> Idents;
  for (const auto& [Id, Data] : Gps.Packets()) {
    // Packets with ids 6 and 254 are left out, so the comparison covers only the rest.
    if (Id == 6 || Id == 254) continue;
    Ids.push_back(Id);
    // D108: the identifier is the first text after the 48 fixed bytes.
    if (Id == 35) Idents.emplace_back(reinterpret_cast<const char*>(Data.data() + 48));
  }
  // 27, then eleven 35s (one per waypoint), then nine more ids: 21 entries in all.
  std::vector<int> Expected = {27};
  Expected.insert(Expected.end(), 11, 35);
  Expected.insert(Expected.end(), {12, 27, 29, 30, 98, 30, 98, 30, 12});
  EXPECT_EQ(Ids, Expected);
  ASSERT_EQ(Idents.size(), 11u);
  // In the names of the device (capitals), in the order of the user's list; the free route point
  // after them.
  std::vector<std::string> InOrder;
  for (int I = 1; I <= 10; ++I) InOrder.push_back("WP" + std::to_string(I));
  InOrder.push_back("FREE POINT");
  EXPECT_EQ(Idents, InOrder);
  // The user's own data is as it was; the device let go of the port.
  EXPECT_EQ(GetWaypointItemName(FUser->GetWaypoint(0)), "Wp1");
  EXPECT_EQ(FUser->GetWaypointCount(), 10);
  EXPECT_FALSE(FDevice->IsBusy());
}

// A receiver of numbered routes from 0, where route 0 is the active one: the upload's numbers
// start at 1 all the same.
TEST_F(TGPSUploadTest, TheFirstUploadedRouteIsNumberedOne) {
  TGarminEmulator::TOptions O;
  // Swapping D202 for D201 in the emulator's protocol list makes it a receiver whose routes are
  // numbered from 0.
  for (auto& [Tag, Number] : O.Protocols)
    if (Tag == 'D' && Number == 202) Number = 201;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  FillUserDatabase();
  TMessageWatch Messages;
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  ASSERT_NO_FATAL_FAILURE(PickToNames(Form, false));
  IWaypointDatabase* Upload = Form.UploadDatabase();
  ASSERT_EQ(Upload->GetRouteCount(), 1);
  EXPECT_EQ(Form.Names()->GetRouteNumber(Upload->GetRoute(0)), 1);
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Messages.Texts, QStringList{"Uploading has finshed."});
  std::vector<int> Numbers;
  for (const auto& [Id, Data] : Gps.Packets())
    if (Id == 29 && !Data.empty()) Numbers.push_back(Data[0]);  // D201 route header: number first
  EXPECT_EQ(Numbers, std::vector<int>{1});
}

TEST_F(TGPSUploadTest, ASilentReceiverLeavesOnlyClose) {
  TGarminEmulator::TOptions O;
  O.Silent = true;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // A far shorter answer timeout than Connect's 10, so the communication error shows within the
  // wait.
  FDevice->SetTimings(0.2, 0.005);
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  ASSERT_TRUE(WaitUntil([&] { return Form.GPSInfo()->ImageError()->isVisible(); }));
  EXPECT_EQ(Form.GPSInfo()->LabelGPSInfo()->text(), "A communication error occurred.");
  EXPECT_FALSE(Form.ButtonNext()->isEnabled());
  EXPECT_FALSE(Form.ButtonPrev()->isEnabled());
  EXPECT_TRUE(Form.ButtonClose()->isEnabled());
  QTest::mouseClick(Form.ButtonClose(), Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(TGPSUploadTest, AGarminReceiverSetToNMEAShowsTheDevicePageAndIsSwitched) {
  TGarminEmulator Gps({});
  // The emulator speaks Garmin while the device is set to NMEA, which is what brings up the device
  // page.
  Connect(Gps.Slave(), 3, NavMsgProtocolNMEA);
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageDevice; }));
  EXPECT_FALSE(Form.ButtonPrev()->isEnabled());
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  // Next on the device page switches the device to Garmin at 9600 baud before the information page
  // loads.
  EXPECT_EQ(FDevice->GetProtocol(), NavMsgProtocolGarmin);
  EXPECT_EQ(FDevice->GetPort()->GetBaudRate(), 9600);
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  EXPECT_TRUE(Form.ButtonPrev()->isEnabled()) << "the device page was shown";
  // Back to the device page ends the open connection first.
  QTest::mouseClick(Form.ButtonPrev(), Qt::LeftButton);
  EXPECT_EQ(Form.Page(), TFormGPSUpload::PageDevice);
  EXPECT_FALSE(FDevice->IsBusy());
}

TEST_F(TGPSUploadTest, AnNMEAReceiverPassesTheInstructionsAndGetsWPLAndRTE) {
  TPseudoTerminal Pty;
  // Nothing answers on this terminal, yet the information page still enables Next for an NMEA
  // device.
  Connect(Pty.Slave(), 1, NavMsgProtocolNMEA);
  FillUserDatabase();
  TMessageWatch Messages;
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  ASSERT_NO_FATAL_FAILURE(PickToNames(Form, false));
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  // NMEA uploads get an instructions page between the names and the transfer.
  ASSERT_EQ(Form.Page(), TFormGPSUpload::PageInstructions);
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Messages.Texts, QStringList{"Uploading has finshed."});
  std::string Got;
  char Buffer[1024];
  ssize_t N;
  while ((N = ::read(Pty.Master(), Buffer, sizeof Buffer)) > 0) Got.append(Buffer, static_cast<size_t>(N));
  EXPECT_NE(Got.find(",WP1*"), std::string::npos) << Got;
  // Only the route was picked, yet its waypoint WP1 is still sent; "Free point" arrives cut to
  // eight capitals.
  EXPECT_NE(Got.find("$GPRTE,1,1,c,1,WP1,FREE POI,WP2*"), std::string::npos) << Got;
}

TEST_F(TGPSUploadTest, AMagellanReceiverTakesTheSentencesOfItsMakerWithTheHandshake) {
  TMagellanEmulator Gps({});
  Connect(Gps.Slave(), 4, NavMsgProtocolNMEA);
  IKvError* E = nullptr;
  // Choosing the model and applying the setup again changes the device, so Connect's timings are
  // set again right after.
  FSetup.Settings->SelectModel(4, 1, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  Reapply();
  FDevice->SetTimings(10, 0.005);
  FillUserDatabase();
  TMessageWatch Messages;
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  // The serial model alone is offered: no device page.
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  EXPECT_EQ(Form.GPSInfo()->LabelModel()->text(), "Magellan 315");
  EXPECT_EQ(Form.GPSInfo()->LabelSWVersion()->text(), "v3.2");
  ASSERT_NO_FATAL_FAILURE(PickToNames(Form, true));
  // Straight to the progress page, as for a Garmin receiver.
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  EXPECT_EQ(Form.Page(), TFormGPSUpload::PageProgress);
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Messages.Texts, QStringList{"Uploading has finshed."});

  // The emulator may still be receiving after the form closes, so this waits until the last
  // sentence contains HANDOFF.
  ASSERT_TRUE(WaitUntil(
      [&] { return !Gps.Sentences().empty() && Gps.Sentences().back().find("HANDOFF") != std::string::npos; }));
  std::vector<std::string> Kinds, Routes;
  for (const std::string& S : Gps.Sentences()) {
    // Drops the '$' and keeps seven characters, e.g. "$PMGNWPL,…" gives "PMGNWPL".
    Kinds.push_back(S.substr(1, 7));
    if (S.starts_with("$PMGNRTE")) Routes.push_back(S.substr(0, S.find('*')));
  }
  // Two commands, eleven waypoint sentences, two route sentences and two commands: 17 in all.
  std::vector<std::string> Expected = {"PMGNCMD", "PMGNCMD"};
  Expected.insert(Expected.end(), 11, "PMGNWPL");
  Expected.insert(Expected.end(), {"PMGNRTE", "PMGNRTE", "PMGNCMD", "PMGNCMD"});
  EXPECT_EQ(Kinds, Expected);
  // Names in the model's capitals and length; the route under its number.
  EXPECT_EQ(Routes, (std::vector<std::string>{"$PMGNRTE,2,1,c,1,WP1,a,FREE POI,a", "$PMGNRTE,2,2,c,1,WP2,a"}));
  EXPECT_EQ(FUser->GetWaypointCount(), 10);
  EXPECT_FALSE(FDevice->IsBusy());
  // The emulator's handshake has ended by the time the upload is over.
  EXPECT_FALSE(Gps.Handshake());
}

TEST_F(TGPSUploadTest, RoutesLongerThanTheDeviceTakesAreNamedToTheUser) {
  TPseudoTerminal Pty;
  Connect(Pty.Slave(), 1, NavMsgProtocolNMEA);
  IKvError* E = nullptr;
  IWaypointRoute* Long = FUser->AddRoute(E);
  SetWaypointItemName(Long, "Long way", E);
  // 51 points, one more than the limit this device takes.
  for (int I = 0; I < 51; ++I) Long->AddPoint({I * 0.01 * Deg, 0, 0}, 50, E);  // generic NMEA: 50 points
  IWaypointRoute* Short = FUser->AddRoute(E);
  SetWaypointItemName(Short, "Short way", E);
  Short->AddPoint({0, 0, 0}, 50, E);
  TMessageWatch Messages;
  TFormGPSUpload Form(FUser, UnitMetre, FDevice);
  Form.show();
  ASSERT_TRUE(WaitUntil([&] { return Form.Page() == TFormGPSUpload::PageInfo && Form.ButtonNext()->isEnabled(); }));
  // No waypoints are picked; only the routes are added.
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  HighlightRows(*Form.DataSelect()->PickerRoutes()->ListViewFiltered(), {"Long way", "Short way"});
  QTest::mouseClick(Form.DataSelect()->PickerRoutes()->ButtonAdd(), Qt::LeftButton);
  QTest::mouseClick(Form.ButtonNext(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !Messages.Texts.isEmpty(); }));
  // The message names the limit in parentheses and ends with the refused route's name.
  EXPECT_TRUE(Messages.Texts.front().contains("(50)")) << Messages.Texts.front().toStdString();
  EXPECT_TRUE(Messages.Texts.front().endsWith("Long way"));
  ASSERT_EQ(Form.UploadDatabase()->GetRouteCount(), 1);
  // Only "Short way", with its single point, remains to be uploaded.
  EXPECT_EQ(Form.UploadDatabase()->GetRoute(0)->GetPointCount(), 1) << "the short one";
  // Closes the wizard without uploading.
  Form.reject();
}

TEST_F(TGPSUploadTest, Pictures) {
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolNMEA);
  FillUserDatabase();
  TMessageWatch Messages;
  // Make(Page) returns a factory that applies the setup again, builds a fresh form and clicks
  // through to Page; the names page is reached by the final Next. The WaitUntil results are not
  // checked here.
  const auto Make = [this](int Page) {
    return [this, Page]() -> std::unique_ptr<QWidget> {
      Reapply();
      auto Form = std::make_unique<TFormGPSUpload>(FUser, UnitMetre, FDevice);
      Form->show();
      WaitUntil([&] { return Form->Page() == TFormGPSUpload::PageDevice; });
      if (Page == TFormGPSUpload::PageDevice) return Form;
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
      WaitUntil([&] { return Form->Page() == TFormGPSUpload::PageInfo && Form->ButtonNext()->isEnabled(); });
      if (Page == TFormGPSUpload::PageInfo) return Form;
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
      HighlightRows(*Form->DataSelect()->PickerRoutes()->ListViewFiltered(), {"Harbour tour"});
      QTest::mouseClick(Form->DataSelect()->PickerRoutes()->ButtonAdd(), Qt::LeftButton);
      HighlightRows(*Form->DataSelect()->PickerWaypoints()->ListViewFiltered(), {"Wp5", "Wp6"});
      QTest::mouseClick(Form->DataSelect()->PickerWaypoints()->ButtonAdd(), Qt::LeftButton);
      if (Page == TFormGPSUpload::PageData) return Form;
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
      return Form;
    };
  };
  SaveWindowPictures("GPSUpload-device", 3, Make(TFormGPSUpload::PageDevice));
  SaveWindowPictures("GPSUpload-info", 3, Make(TFormGPSUpload::PageInfo));
  SaveWindowPictures("GPSUpload-data", 3, Make(TFormGPSUpload::PageData));
  SaveWindowPictures("GPSUpload-names", 3, Make(TFormGPSUpload::PageNames));
  // No page on the way to any picture may raise a message.
  EXPECT_TRUE(Messages.Texts.isEmpty()) << Messages.Texts.join('|').toStdString();
}

}  // namespace

namespace {

// Uses a full navigation environment instead of a bare transfer setup.
class TGPSUploadExecuteTest : public TNavEnvTest {};

TEST_F(TGPSUploadExecuteTest, TakesThePortFromNavigationAndGivesItBack) {
  TGarminEmulator Gps({});
  ASSERT_FALSE(Gps.Slave().empty());
  AllowPseudoTerminals({Gps.Slave()});
  FEnv->Initialize();
  INavMsgDevice* Port = PutGarminReceiverOn(*FEnv, Gps.Slave());
  ASSERT_NE(Port, nullptr);
  INavGPS* Receiver = FEnv->Boat->GetGPS();
  ASSERT_TRUE(FEnv->OpenCommunication(false));
  ASSERT_TRUE(Port->IsActive());

  TMessageWatch Messages;
  QString Model;
  QTimer Closer;
  // Execute runs the wizard modally and blocks, so a timer polls the active modal widget every 10
  // ms and closes it once the information page is ready. Model is recorded only while navigation's
  // port is inactive, so the expected model proves that the port was handed over.
  QObject::connect(&Closer, &QTimer::timeout, &Closer, [&] {
    auto* Form = qobject_cast<TFormGPSUpload*>(QApplication::activeModalWidget());
    if (!Form || Form->Page() != TFormGPSUpload::PageInfo || !Form->ButtonNext()->isEnabled()) return;
    // The wizard has the port: navigation let go of it.
    if (!Port->IsActive()) Model = Form->GPSInfo()->LabelModel()->text();
    Form->ButtonClose()->click();
  });
  Closer.start(10);
  // Returns only after the closer has clicked Close.
  TFormGPSUpload::Execute(FEnv.get());
  Closer.stop();
  ASSERT_EQ(Messages.Texts.size(), 1);
  // Exactly one message, warning that the running communication has to be stopped.
  EXPECT_TRUE(Messages.Texts.front().startsWith("The communication to you GPS has to be stopped"));
  EXPECT_EQ(Model, "eTrex Legend");
  EXPECT_FALSE(FEnv->DeviceManager->GetTransferDevice()->IsBusy());
  // After the wizard the receiver has its port and Garmin protocol again, and navigation is still
  // communicating.
  EXPECT_EQ(Receiver->GetPort(), Port) << "the receiver has its port back";
  EXPECT_EQ(Receiver->GetProtocol(), NavMsgProtocolGarmin);
  EXPECT_NE(FEnv->Boat->GetCommunicationState(), 0) << "navigation goes on";
  EXPECT_TRUE(Port->IsActive());
  // Ends the communication opened at the start of the test.
  FEnv->CloseCommunication(QString(), false);
}

}  // namespace
