/*
 * Drives the GPS download wizard (TFormGPSDownload) end to end against emulated sources: a serial
 * Garmin receiver, a Garmin on USB, an NMEA sender, a Magellan drive folder and a fake recorder
 * library. Each test connects a source through the fixture's TTransferSetup before building the
 * form, because the form takes the device it was given. The test then clicks Next and Previous and
 * picks items the way a user would. Reception runs asynchronously, so page changes are awaited
 * with WaitUntil polling rather than assumed. Results are checked in the user waypoint database,
 * the tracks folder and the message texts that TDuplicateAnswers records.
 */
#include <exchange/FraDataSelect.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraDownloadProperties.h>
#include <exchange/FraTransferGPSInfo.h>
#include <exchange/FraTransferProgress.h>
#include <exchange/FrmGPSDownload.h>
#include <exchange/FrmImportDuplicate.h>
#include <exchange/FraDownloadTimex.h>
#include <exchange/FraTransferSelectDevice.h>
#include <exchange/KvTimex.h>

#include <core/Harvex4NavEnv.h>
#include <core/KvEdits.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>

#include <kvlib/devices/KvMglDevices.h>
#include <kvlib/devices/KvNMEA.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <core/AppReg.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FraDataSelectItems.h>

#include <core/GroupedTreeView.h>

#include "DuplicateAnswers.h"
#include "support/EventWait.h"
#include "support/GarminEmulator.h"
#include "support/GarminUSBEmulator.h"
#include "support/MessageAnswer.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"
#include "support/WidgetPictures.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Multiplier from degrees to radians, because the database and the Magellan sentence builder take
// radians; for example 52 * Deg is about 0.9076.
constexpr double Deg = std::numbers::pi / 180;

using TDialogs = TDuplicateAnswers;

// Everything of the user data a download may change, as text, to compare before and after.
QStringList Snapshot(const IWaypointDatabase* User, const QString& TracksFolder) {
  // One line per waypoint, group and route, followed by the tracks folder's file names, so that
  // two snapshots compare equal only if nothing a download writes has changed.
  QStringList S;
  for (int32_t I = 0; I < User->GetWaypointCount(); ++I) {
    const IWaypoint* W = User->GetWaypoint(I);
    // Fixed notation with nine decimals, so any real shift of a position changes the line while
    // the text stays stable across runs.
    S << QStringLiteral("W %1 %2 %3").arg(GetWaypointItemName(W)).arg(W->GetPosition().Latitude, 0, 'f', 9).arg(
             W->GetPosition().Longitude, 0, 'f', 9);
  }
  // A group's line carries its waypoint count, so a waypoint added to an existing group also
  // changes the snapshot.
  for (int32_t I = 0; I < User->GetGroupCount(); ++I)
    S << QStringLiteral("G %1 %2").arg(GetWaypointItemName(User->GetGroup(I))).arg(User->GetGroup(I)->GetWaypointCount());
  for (int32_t I = 0; I < User->GetRouteCount(); ++I)
    S << QStringLiteral("R %1 %2").arg(GetWaypointItemName(User->GetRoute(I))).arg(User->GetRoute(I)->GetPointCount());
  // Hidden files are listed as well, so any file written into the folder shows up, not only
  // visible .trk files.
  S << QDir(TracksFolder).entryList(QDir::Files | QDir::Hidden);
  return S;
}

// Fixture giving each test the environment's user database, an existing tracks folder and, once
// Connect has run, the transfer device the wizard is built with.
class TGPSDownloadTest : public TNavEnvTest {
 protected:
  // The base SetUp creates FEnv; the user database and tracks folder are taken from it, so this
  // must run after it.
  void SetUp() override {
    TNavEnvTest::SetUp();
    FUser = FEnv->UserDatabase;
    ASSERT_NE(FUser, nullptr);
    // mkpath also succeeds when the folder exists; tests list this folder before any download has
    // written to it.
    ASSERT_TRUE(QDir().mkpath(FEnv->TracksFolder));
  }
  // Must be called before a TFormGPSDownload is constructed, since the form is handed FDevice;
  // FDevice stays null if the setup produced no device, and the timings are then skipped.
  void Connect(const std::string& Slave, int32_t Brand, int32_t Protocol) {
    FSetup.Connect(Slave, Brand, Protocol);
    FDevice = FSetup.Device;
    // An answer timeout only a dead receiver reaches, however busy the machine.
    if (FDevice) FDevice->SetTimings(10, 0.005);
  }
  // Takes degrees and stores radians through Deg with a zero third coordinate; both calls share E,
  // and the test fails if either reported an error.
  IWaypoint* AddUserWaypoint(const QString& Name, double Lat, double Lon) {
    IKvError* E = nullptr;
    IWaypoint* W = FUser->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, E);
    SetWaypointItemName(W, Name, E);
    EXPECT_EQ(E, nullptr) << Why(E);
    return W;
  }
  // Counts exact name matches; each comparison adds 1 or 0, so duplicates kept side by side show
  // up as 2.
  int CountNamed(const QString& Name) const {
    int N = 0;
    for (int32_t I = 0; I < FUser->GetWaypointCount(); ++I) N += GetWaypointItemName(FUser->GetWaypoint(I)) == Name;
    return N;
  }
  // The page number alone is not enough, because the form can show a page while work for it is
  // still running; Next being enabled marks the page as ready. Returns false if WaitUntil gives
  // up.
  static bool WaitForPage(const TFormGPSDownload& Form, int Page) {
    return WaitUntil([&] { return Form.Page() == Page && Form.ButtonNext()->isEnabled(); });
  }
  // Every item the picker offers.
  static void ChooseAll(TFrameDataSelectItems& Picker) {
    // Collects the names of the top-level rows and of their direct children, highlights them all
    // and clicks Add, so one click moves everything into the selection.
    QTreeView& View = *Picker.ListViewFiltered();
    QStringList Names;
    const QAbstractItemModel& M = *View.model();
    for (int R = 0; R < M.rowCount(); ++R) {
      Names << M.index(R, 0).data().toString();
      // Only one level below each top-level row is visited; deeper rows are not collected.
      for (int C = 0; C < M.rowCount(M.index(R, 0)); ++C) Names << M.index(C, 0, M.index(R, 0)).data().toString();
    }
    HighlightRows(View, Names);
    QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
  }
  static void Click(QPushButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }
  // The options of a Garmin receiver holding a duplicate of the user's HARBOUR, a route to sea
  // and a track.
  static TGarminEmulator::TOptions GarminData(bool Waypoints, bool Tracks) {
    TGarminEmulator::TOptions O;
    if (Waypoints) {
      O.Waypoints = {{"ROCK", "", 51.5, 3.25}, {"HARBOUR", "Quay 3", 52, 4.5}};
      O.Routes = {{0, "TO SEA", {{"HARBOUR", "Quay 3", 52, 4.5}, {"BUOY 7", "", 52.1, 4.4}}}};
    }
    if (Tracks) {
      const uint32_t T0 = 1000000000;
      O.Tracks = {{"MORNING", {{52, 4.5, T0}, {52.001, 4.501, T0 + 10}, {52.002, 4.502, T0 + 20}}}};
    }
    return O;
  }

  // Holds the connection made by Connect or ConnectUSB; FDevice is copied from it and must be
  // refreshed after each new connection.
  TTransferSetup FSetup;
  INavMsgTransferDevice* FDevice = nullptr;
  IWaypointDatabase* FUser = nullptr;
};

// Full Garmin path: info, data, tracks and properties pages, then Finish with a new group "Trip"
// and a route radius of 25.
TEST_F(TGPSDownloadTest, GarminWaypointsRouteAndTrackReachTheUserDataInANewGroup) {
  TGarminEmulator Gps(GarminData(true, true));
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // The user already has ROCK, so the download's ROCK raises the one duplicate question, answered
  // with "use existing".
  AddUserWaypoint("ROCK", 51.5, 3.25);
  // Kept to prove the group appears only when Finish stores the data, not when the properties page
  // is filled in.
  const int32_t Groups = FUser->GetGroupCount();
  TDialogs Dialogs(TDuplicateAction::UseExisting);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  EXPECT_EQ(Form.GPSInfo()->LabelModel()->text(), "eTrex Legend");
  // Check boxes 0, 2 and 3 start checked for a receiver holding this data.
  for (int Kind : {0, 2, 3}) EXPECT_TRUE(Form.GPSInfo()->CheckBox(Kind)->isChecked()) << Kind;
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  // Three, not four: the route's HARBOUR is the same waypoint as the listed one.
  EXPECT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 3);
  EXPECT_EQ(Form.TrackList()->GetCount(), 1);
  EXPECT_EQ(FUser->GetWaypointCount(), 1) << "nothing stored before Finish";

  ChooseAll(*Form.DataSelect()->PickerWaypoints());
  ChooseAll(*Form.DataSelect()->PickerRoutes());
  Click(Form.ButtonNext());
  // Moving from the data page to the tracks page needs no reception, so the page is checked at
  // once instead of being awaited.
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageTracks);
  ChooseAll(*Form.DataSelectOther()->Picker(0));
  Click(Form.ButtonNext());
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProperties);
  EXPECT_EQ(Form.ButtonNext()->text(), "Finish");
  TFrameDownloadProperties& P = *Form.Properties();
  EXPECT_TRUE(P.WaypointsEnabled());
  EXPECT_TRUE(P.RoutesEnabled());
  P.RadioButtonGroupNew()->click();
  QTest::keyClicks(P.EditWaypointGroup(), "Trip");
  // This radius reaches every point of the stored route, as checked below.
  P.EditRadius()->SetValue(25);
  EXPECT_EQ(FUser->GetGroupCount(), Groups) << "the group is made when the data is stored";

  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  // Only ROCK collides with user data, so exactly one duplicate question is asked; the joined
  // texts are printed on failure.
  EXPECT_EQ(Dialogs.Duplicates, 1) << Dialogs.Texts.join('|').toStdString();
  ASSERT_FALSE(Dialogs.Texts.isEmpty());
  EXPECT_TRUE(Dialogs.Last().startsWith("Download completed.")) << Dialogs.Last().toStdString();
  // The form keeps the final report text, and it must match the last message shown.
  EXPECT_EQ(Form.LastReport(), Dialogs.Last());

  EXPECT_EQ(CountNamed("ROCK"), 1) << "the user kept the one there";
  EXPECT_EQ(CountNamed("HARBOUR"), 1);
  EXPECT_EQ(CountNamed("BUOY 7"), 1);
  ASSERT_EQ(FUser->GetGroupCount(), Groups + 1);
  const IWaypointGroup* Trip = nullptr;
  for (int32_t I = 0; I < FUser->GetGroupCount(); ++I)
    if (GetWaypointItemName(FUser->GetGroup(I)) == "Trip") Trip = FUser->GetGroup(I);
  ASSERT_NE(Trip, nullptr);
  // At least HARBOUR and BUOY 7 come into Trip; ROCK stays the user's own waypoint.
  EXPECT_GE(Trip->GetWaypointCount(), 2);
  ASSERT_EQ(FUser->GetRouteCount(), 1);
  const IWaypointRoute* Route = FUser->GetRoute(0);
  EXPECT_EQ(GetWaypointItemName(Route), "TO SEA");
  ASSERT_EQ(Route->GetPointCount(), 2);
  for (int32_t I = 0; I < 2; ++I) EXPECT_FLOAT_EQ(Route->GetPoint(I)->GetRadius(), 25.0f);
  // What came in is on the chart, as what the user makes is.
  EXPECT_TRUE(FEnv->VisibleGroups->Find(Trip));
  EXPECT_GE(FEnv->VisibleRoutes->IndexOf(Route), 0);
  // Exactly one track file, named after the receiver's track.
  const QStringList Tracks = QDir(FEnv->TracksFolder).entryList({"*.trk"}, QDir::Files);
  ASSERT_EQ(Tracks, QStringList{"MORNING.trk"});
  IKvError* E = nullptr;
  // The name is read back from the file itself, not only from its file name.
  EXPECT_EQ(GetNavTrackNameFromFile(QDir(FEnv->TracksFolder).filePath(Tracks.front()), E), "MORNING");
}

// A receiver on a USB cable: asked who it is, then the whole download with one wait message and
// no bars, as nothing counts records there.
TEST_F(TGPSDownloadTest, AGarminReceiverOnUSBIsAskedAndDownloadedWithItsWaitMessage) {
  // The USB emulator wraps the same receiver data as the serial tests, so the same model name and
  // counts are expected.
  TGarminUSBEmulator::TOptions O;
  O.Receiver = GarminData(true, true);
  TGarminUSBEmulator Gps(O);
  // ConnectUSB does not go through the fixture's Connect, so FDevice and its timings are set by
  // hand.
  FSetup.ConnectUSB();
  FDevice = FSetup.Device;
  ASSERT_NE(FDevice, nullptr);
  FDevice->SetTimings(10, 0.005);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  EXPECT_EQ(Form.GPSInfo()->LabelModel()->text(), "eTrex Legend");
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  // On USB the progress page shows only the wait text; both progress bar panels stay hidden.
  EXPECT_EQ(Form.Progress()->LabelTransferProgress()->text(), "Download in progress. Please wait...");
  EXPECT_TRUE(Form.Progress()->PanelTransferProgressBar()->isHidden());
  EXPECT_TRUE(Form.Progress()->PanelTotalProgress()->isHidden());
  EXPECT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 3);
  EXPECT_EQ(Form.TrackList()->GetCount(), 1);
  // Rejecting closes the wizard without storing; nothing is checked in the user data here.
  Form.reject();
}

// A route's copy never brings its own copy of a waypoint the user chose to keep.
TEST_F(TGPSDownloadTest, ASkippedDuplicateIsNotBroughtBackByItsRoute) {
  // No tracks are requested, so there is no tracks page in this walk.
  TGarminEmulator Gps(GarminData(true, false));
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // The user's own HARBOUR at the same position as the receiver's makes it a duplicate.
  IWaypoint* Harbour = AddUserWaypoint("HARBOUR", 52, 4.5);
  TDialogs Dialogs(TDuplicateAction::UseExisting);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  ChooseAll(*Form.DataSelect()->PickerWaypoints());
  ChooseAll(*Form.DataSelect()->PickerRoutes());
  Click(Form.ButtonNext());
  // First Next goes from data to properties, because there are no tracks; the second is Finish.
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(CountNamed("HARBOUR"), 1);
  ASSERT_EQ(FUser->GetRouteCount(), 1);
  // The route's first point refers to the user's existing HARBOUR object rather than a newly added
  // copy.
  EXPECT_EQ(FUser->GetRoute(0)->GetPoint(0)->GetWaypoint(), Harbour);
}

// "Use the existing waypoint" keeps the user's waypoint exactly as it was: the download's type and
// group go only to what was copied.
TEST_F(TGPSDownloadTest, AWaypointKeptOnTheUsersWordKeepsItsTypeAndGroups) {
  TGarminEmulator Gps(GarminData(true, false));
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  // The user's HARBOUR is given a type "Mooring" and the group "Moorings" before the download, so
  // any change to either can be seen.
  IWaypoint* Harbour = AddUserWaypoint("HARBOUR", 52, 4.5);
  IKvError* E = nullptr;
  IWaypointType* Mooring = FUser->AddType(nullptr, nullptr, false, 0, 0, {}, {}, {}, E);
  SetWaypointItemName(Mooring, QStringLiteral("Mooring"), E);
  Harbour->SetType(Mooring, E);
  IWaypointGroup* Moorings = FUser->AddGroup(E);
  SetWaypointItemName(Moorings, QStringLiteral("Moorings"), E);
  Moorings->AddWaypoint(Harbour, E);
  // E is checked once after all the calls above.
  ASSERT_EQ(E, nullptr) << Why(E);
  TDialogs Dialogs(TDuplicateAction::UseExisting);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  ChooseAll(*Form.DataSelect()->PickerWaypoints());
  Click(Form.ButtonNext());
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProperties);
  // The page's type is the default one; the new group takes what came.
  EXPECT_TRUE(Form.Properties()->WaypointType()->IsDefault());
  Form.Properties()->RadioButtonGroupNew()->click();
  QTest::keyClicks(Form.Properties()->EditWaypointGroup(), "Trip");
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  // HARBOUR is the only duplicate, answered with "use existing".
  EXPECT_EQ(Dialogs.Duplicates, 1);
  EXPECT_EQ(CountNamed("HARBOUR"), 1);
  EXPECT_EQ(Harbour->GetType(), Mooring);
  // Still exactly one group, so the new group Trip did not take the kept waypoint.
  ASSERT_EQ(Harbour->GetGroupCount(), 1);
  EXPECT_EQ(Harbour->GetGroup(0), Moorings);
  EXPECT_EQ(Moorings->GetWaypointCount(), 1);
  const IWaypointGroup* Trip = nullptr;
  for (int32_t I = 0; I < FUser->GetGroupCount(); ++I)
    if (GetWaypointItemName(FUser->GetGroup(I)) == "Trip") Trip = FUser->GetGroup(I);
  ASSERT_NE(Trip, nullptr);
  ASSERT_EQ(Trip->GetWaypointCount(), 2) << "ROCK and BUOY 7 came in";
  // Every waypoint in Trip is a copied one, and each carries the page's default type rather than
  // Mooring.
  for (int32_t I = 0; I < Trip->GetWaypointCount(); ++I) {
    EXPECT_NE(Trip->GetWaypoint(I), Harbour);
    EXPECT_TRUE(Trip->GetWaypoint(I)->GetType()->IsDefault());
  }
}

// NMEA has no request–answer exchange: Next starts listening on the progress page, and a second
// Next ends it.
TEST_F(TGPSDownloadTest, NMEAWaypointsAreListenedToUntilNextAndADuplicateIsAddedAsAsked) {
  TNMEASender Gps;
  // Brand 1 with the NMEA protocol, matching the NMEA sender.
  Connect(Gps.Slave(), 1, NavMsgProtocolNMEA);
  AddUserWaypoint("WPT1", 10, 10);
  // Every duplicate question is answered "add new", so the user's WPT1 and the received one both
  // end up stored.
  TDialogs Dialogs(TDuplicateAction::AddNew);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  EXPECT_TRUE(Form.GPSInfo()->SelectPanel(3)->isHidden()) << "NMEA brings no tracks";
  Click(Form.ButtonNext());
  // Listening starts at once, so the progress page is current right after the click.
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProgress);
  // A complete sentence with its checksum; the next one is built by NMEAMakeSentence.
  Gps.Send("$GPWPL,4807.0380,N,01131.0000,E,WPT1*2B\r\n");
  Gps.Send(NMEAMakeSentence("GPWPL,5222.2000,S,00453.4000,W,HARBOU"));
  // A route is sent too, but it is never chosen, so no route is stored.
  Gps.Send("$GPRTE,1,1,c,1,WPT1,HARBOU*67\r\n");
  // WPT1 and HARBOU are the two waypoints received; the route adds no third.
  ASSERT_TRUE(WaitUntil([&] { return Form.DownloadDatabase()->GetWaypointCount() == 2; }));
  EXPECT_EQ(Form.Page(), TFormGPSDownload::PageProgress) << "a receiver that sends is listened to";
  // Ends the listening and leads to the data page.
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  ChooseAll(*Form.DataSelect()->PickerWaypoints());
  Click(Form.ButtonNext());
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProperties) << "no tracks: no tracks page";
  EXPECT_FALSE(Form.Properties()->RoutesEnabled()) << "no route chosen";
  // Finish, because no tracks page comes between properties and the end.
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Dialogs.Duplicates, 1);
  EXPECT_EQ(CountNamed("WPT1"), 2) << "both kept";
  EXPECT_EQ(CountNamed("HARBOU"), 1);
  EXPECT_EQ(FUser->GetRouteCount(), 0);
}

TEST_F(TGPSDownloadTest, CancellingLeavesTheUserDataAsItWas) {
  // Every kind of data is requested, so cancelling must also leave the tracks folder untouched.
  TGarminEmulator Gps(GarminData(true, true));
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  AddUserWaypoint("HARBOUR", 52, 4.5);
  const QStringList Before = Snapshot(FUser, FEnv->TracksFolder);
  // The duplicate question for HARBOUR is answered with Cancel.
  TDialogs Dialogs(TDuplicateAction::Cancel);
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  ChooseAll(*Form.DataSelect()->PickerWaypoints());
  ChooseAll(*Form.DataSelect()->PickerRoutes());
  Click(Form.ButtonNext());
  ChooseAll(*Form.DataSelectOther()->Picker(0));
  Click(Form.ButtonNext());
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProperties);
  Form.Properties()->RadioButtonGroupNew()->click();
  QTest::keyClicks(Form.Properties()->EditWaypointGroup(), "Trip");
  // The duplicate question is cancelled: the wizard stays, nothing was stored, not even the group.
  Click(Form.ButtonNext());
  // Waits for the one "aborted" message, which is shown while the wizard remains open.
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Texts.size() == 1; }));
  EXPECT_EQ(Dialogs.Duplicates, 1);
  EXPECT_TRUE(Dialogs.Last().startsWith("Download aborted.")) << Dialogs.Last().toStdString();
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Form.Page(), TFormGPSDownload::PageProperties);
  // Compared right after the abort, then again after Close, so that neither step stores anything.
  EXPECT_EQ(Snapshot(FUser, FEnv->TracksFolder), Before);
  Click(Form.ButtonClose());
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Snapshot(FUser, FEnv->TracksFolder), Before);
  EXPECT_FALSE(FDevice->IsBusy()) << "closing ends the connection";
}

// Going back during reception and starting again must drop what the first reception brought.
TEST_F(TGPSDownloadTest, PreviousDuringReceptionGoesBackAndTheNextStartForgetsWhatCame) {
  TNMEASender Gps;
  Connect(Gps.Slave(), 1, NavMsgProtocolNMEA);
  TDialogs Dialogs;
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  Gps.Send(NMEAMakeSentence("GPWPL,5000.0000,N,00100.0000,W,OLD"));
  ASSERT_TRUE(WaitUntil([&] { return Form.DownloadDatabase()->GetWaypointCount() == 1; }));
  // Previous during listening returns to the info page.
  Click(Form.ButtonPrev());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageProgress);
  // The new start has emptied the download database, so OLD is gone.
  EXPECT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 0);
  Gps.Send(NMEAMakeSentence("GPWPL,5100.0000,N,00100.0000,W,NEW"));
  ASSERT_TRUE(WaitUntil([&] { return Form.DownloadDatabase()->GetWaypointCount() == 1; }));
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageData));
  ASSERT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 1);
  EXPECT_EQ(GetWaypointItemName(Form.DownloadDatabase()->GetWaypoint(0)), "NEW");
  // Neither going back nor the second reception produces a message.
  EXPECT_TRUE(Dialogs.Texts.isEmpty()) << Dialogs.Texts.join('|').toStdString();
  // Nothing at all received: the wizard says so and closes.
  Click(Form.ButtonPrev());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  // First Next starts listening and the second ends it with nothing received.
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Dialogs.Texts, QStringList{"No data has been received from the GPS."});
}

TEST_F(TGPSDownloadTest, AMagellanDriveIsReadAtOnceWithoutTheProgressPage) {
  // A drive folder laid out with "My POIs" and "Routes" subfolders under the test's home.
  const QString Drive = FHome + "/MAGELLAN";
  ASSERT_TRUE(QDir().mkpath(Drive + "/My POIs"));
  ASSERT_TRUE(QDir().mkpath(Drive + "/Routes"));
  QFile File(Drive + "/My POIs/Harbours.upt");
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  // Two waypoint sentences written in radians via Deg; QUAY has a comment, PIER has none.
  File.write(QByteArray::fromStdString(MglWaypointSentence("QUAY", "north", 52 * Deg, 4.5 * Deg, 0) +
                                       MglWaypointSentence("PIER", "", 52.1 * Deg, 4.6 * Deg, 0)));
  File.close();
  IKvError* E = nullptr;
  // The registry names the drive folder that the Magellan model reads from.
  GetAppReg()->WriteString(1, "MagellanDrives", "Folders", Drive.toStdString(), E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // The pseudo terminal only supplies a port to connect to; the test expects it never to be
  // opened.
  TPseudoTerminal Pty;
  Connect(Pty.Slave(), 4, NavMsgProtocolNMEA);
  // The model that has only its drive: the one drive is chosen by itself.
  FSetup.Settings->SelectModel(4, 2, E);
  ASSERT_EQ(E, nullptr) << Why(E);
  // Reapplies the setup so the device takes up the model just selected.
  FSetup.Reapply();
  TDialogs Dialogs;
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  // The info page is the first one shown, so Previous has nothing to go back to.
  EXPECT_FALSE(Form.ButtonPrev()->isEnabled());
  Click(Form.ButtonNext());
  // Checked without waiting: the drive is read synchronously and the progress page is skipped.
  EXPECT_EQ(Form.Page(), TFormGPSDownload::PageData) << "read at once";
  ASSERT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 2);
  EXPECT_FALSE(FDevice->IsBusy()) << "the receiver's port was never opened";
  // An empty drive still leads to the data page.
  ASSERT_TRUE(QFile::remove(Drive + "/My POIs/Harbours.upt"));
  Click(Form.ButtonPrev());
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  Click(Form.ButtonNext());
  EXPECT_EQ(Form.Page(), TFormGPSDownload::PageData);
  EXPECT_EQ(Form.DownloadDatabase()->GetWaypointCount(), 0);
  // Neither the full nor the empty drive produces a message.
  EXPECT_TRUE(Dialogs.Texts.isEmpty()) << Dialogs.Texts.join('|').toStdString();
}

TEST_F(TGPSDownloadTest, TheRecordersSessionsBecomeTrackFiles) {
  // The recorder API and a second QLibrary handle on the same fake logger; the handle is used to
  // resolve the fake's control functions.
  TTimexApi Recorder{QStringLiteral(HARVEX_FAKE_LOGGER)};
  ASSERT_TRUE(Recorder.Loaded());
  QLibrary Controls(QStringLiteral(HARVEX_FAKE_LOGGER));
  const auto SetConnected = reinterpret_cast<void (*)(int32_t)>(Controls.resolve("FakeLoggerSetConnected"));
  const auto Reset = reinterpret_cast<void (*)()>(Controls.resolve("FakeLoggerReset"));
  ASSERT_TRUE(SetConnected && Reset);
  // Reset before the test and again at its end, so the fake's state does not leak between tests.
  Reset();
  // A Garmin with no data; given a recorder, the wizard opens on the device page to choose between
  // them.
  TGarminEmulator Gps({});
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  TDialogs Dialogs;
  TFormGPSDownload Form(FEnv.get(), FDevice, nullptr, &Recorder);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageDevice)) << "the receiver or the recorder";
  Form.SelectDevice()->RadioButtonTimex()->click();
  // Not connected: the page says so and the wizard stays.
  SetConnected(0);
  Click(Form.ButtonNext());
  // The refusal arrives as one message, and the page stays the device page.
  ASSERT_TRUE(WaitUntil([&] { return Dialogs.Texts.size() == 1; }));
  EXPECT_EQ(Form.Page(), TFormGPSDownload::PageDevice);
  SetConnected(1);
  Click(Form.ButtonNext());
  // After the recorder page, Finish comes next and Previous is disabled.
  ASSERT_EQ(Form.Page(), TFormGPSDownload::PageRecorder);
  EXPECT_EQ(Form.ButtonNext()->text(), "Finish");
  EXPECT_FALSE(Form.ButtonPrev()->isEnabled());
  // Every session listed is chosen; the fake's sessions become two .trk files.
  Form.Recorder()->ListView()->selectAll();
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(QDir(FEnv->TracksFolder).entryList({"*.trk"}, QDir::Files).size(), 2);
  Reset();
}

TEST_F(TGPSDownloadTest, AReceiverFallingSilentDuringTheDownloadIsReportedAndClosesTheWizard) {
  TGarminEmulator::TOptions O = GarminData(true, true);
  // The emulator is limited to two packets, so it goes silent partway through the download.
  O.SentPackets = 2;
  TGarminEmulator Gps(O);
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  const QStringList Before = Snapshot(FUser, FEnv->TracksFolder);
  TDialogs Dialogs;
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  // Short only once the receiver has told who it is, so that a slow answer to that is no silence.
  FDevice->SetTimings(1, 0.005);
  Click(Form.ButtonNext());
  ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
  // The exact text shown when the receiver stops answering; the wizard then closes as rejected.
  EXPECT_EQ(Dialogs.Texts, QStringList{"The GPS does not respond.\n\nPlease check the GPS settings in Harvex 4 and on the GPS."});
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_FALSE(FDevice->IsBusy());
  // Nothing from the partial download reaches the user data or the tracks folder.
  EXPECT_EQ(Snapshot(FUser, FEnv->TracksFolder), Before);
}

// A receiver names every day's log "ACTIVE LOG". Downloaded twice, the question answered
// "Overwrite" for all or "Use the existing": the tracks the first download stored are those of
// the receiver, so the second asks nothing and writes nothing, and neither is lost.
TEST_F(TGPSDownloadTest, TwoActiveLogsDownloadedTwiceAreStoredOnce) {
  TGarminEmulator::TOptions O;
  const uint32_t T0 = 1000000000;
  // Two tracks with the same name: three points on one day and two points a day (86400 s) later.
  O.Tracks = {{"ACTIVE LOG", {{52, 4.5, T0}, {52.001, 4.501, T0 + 10}, {52.002, 4.502, T0 + 20}}},
              {"ACTIVE LOG", {{53, 5.5, T0 + 86400}, {53.001, 5.501, T0 + 86410}}}};
  // The whole scenario runs once for each answer, on a fresh environment each time.
  for (const TDuplicateAction Action : {TDuplicateAction::Overwrite, TDuplicateAction::UseExisting}) {
    SCOPED_TRACE(Action == TDuplicateAction::Overwrite ? "overwrite for all" : "use the existing");
    // TearDown then SetUp rebuild the environment, so the second action starts from an empty
    // tracks folder.
    TearDown();
    SetUp();
    // The tracks folder as "file: name points".
    const auto Folder = [&] {
      QStringList Lines;
      for (const QFileInfo& F : QDir(FEnv->TracksFolder).entryInfoList({"*.trk"}, QDir::Files, QDir::Name)) {
        IKvError* E = nullptr;
        // A file that cannot be read as a track shows an empty name and -1 points.
        TKvPtr<INavTrack> T = CreateNavTrackFromFile(F.filePath(), E);
        Lines << QStringLiteral("%1: %2 %3")
                     .arg(F.fileName(), T ? GetNavTrackName(T.get()) : QString())
                     .arg(T ? T->GetPointCount() : -1);
      }
      return Lines.join(" | ").toStdString();
    };
    // The receiver's tracks, all chosen; the caller's answers answer the dialogs.
    const auto Download = [&] {
      // The emulator lives only inside the lambda, so each download talks to a fresh receiver;
      // Connect replaces FDevice.
      TGarminEmulator Gps(O);
      Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
      TFormGPSDownload Form(FEnv.get(), FDevice);
      Form.show();
      ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
      Click(Form.ButtonNext());
      // There are no waypoints here, so the wizard goes straight from info to the tracks page.
      ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageTracks));
      ChooseAll(*Form.DataSelectOther()->Picker(0));
      // On the tracks page this Next is the Finish.
      Click(Form.ButtonNext());
      ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); }));
      EXPECT_EQ(Form.result(), QDialog::Accepted);
    };
    {
      TDialogs Dialogs;
      // ASSERT inside the lambda returns only from the lambda; ASSERT_NO_FATAL_FAILURE stops the
      // test as well.
      ASSERT_NO_FATAL_FAILURE(Download());
      EXPECT_EQ(Dialogs.Duplicates, 0);
    }
    const std::string First = Folder();
    // The second log is stored as "ACTIVE LOG (2)" with its two points; the first keeps the plain
    // name and its three points.
    EXPECT_EQ(First, "ACTIVE LOG (2).trk: ACTIVE LOG (2) 2 | ACTIVE LOG.trk: ACTIVE LOG 3");
    TDialogs Again(Action, true);
    ASSERT_NO_FATAL_FAILURE(Download());
    EXPECT_EQ(Again.Duplicates, 0);
    // The second download recognises both tracks as already stored, reports that, and asks
    // nothing.
    EXPECT_EQ(Again.Last().toStdString(), "Download completed.\r\n2 track(s) already in the track folder.");
    EXPECT_EQ(Folder(), First);
  }
}

// A walk through the pages: N Next, P Previous, W choose every waypoint, T choose every track;
// after each step the page the wizard shows (once a reception has ended).
struct TWalkCase {
  const char* Name;
  bool Waypoints, Tracks;
  const char* Steps;
  std::vector<int> Pages;
  const char* Message;  // how the messages of the walk begin ("" none)
};

// Lets gtest print a case by its name in test output.
void PrintTo(const TWalkCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TGPSDownloadWalk : public TGPSDownloadTest, public ::testing::WithParamInterface<TWalkCase> {};

TEST_P(TGPSDownloadWalk, FollowsThePageTable) {
  // Traced from the table: 2 is the info page, 0 data, 1 tracks and 4 properties.
  const TWalkCase& C = GetParam();
  TGarminEmulator Gps(GarminData(C.Waypoints, C.Tracks));
  Connect(Gps.Slave(), 3, NavMsgProtocolGarmin);
  TDialogs Dialogs;
  TFormGPSDownload Form(FEnv.get(), FDevice);
  Form.show();
  ASSERT_TRUE(WaitForPage(Form, TFormGPSDownload::PageInfo));
  // The kinds the walk is about: a receiver asked for nothing it holds gives "no data".
  Form.GPSInfo()->CheckBox(0)->setChecked(C.Waypoints);
  Form.GPSInfo()->CheckBox(2)->setChecked(C.Waypoints);
  Form.GPSInfo()->CheckBox(1)->setChecked(false);
  Form.GPSInfo()->CheckBox(3)->setChecked(C.Tracks);
  const std::string Steps = C.Steps;
  // Every step needs exactly one expected page.
  ASSERT_EQ(Steps.size(), C.Pages.size());
  for (size_t I = 0; I < Steps.size(); ++I) {
    switch (Steps[I]) {
      case 'N': Click(Form.ButtonNext()); break;
      case 'P': Click(Form.ButtonPrev()); break;
      case 'W': ChooseAll(*Form.DataSelect()->PickerWaypoints()); break;
      case 'T': ChooseAll(*Form.DataSelectOther()->Picker(0)); break;
      default: FAIL() << Steps[I];
    }
    // A negative page means the step closed the wizard; the remaining steps are not run.
    if (C.Pages[I] < 0) {
      ASSERT_TRUE(WaitUntil([&] { return !Form.isVisible(); })) << "step " << I;
      break;
    }
    // Waits for a reception to end before checking the page, except when the step is meant to stay
    // on page 3.
    ASSERT_TRUE(WaitUntil([&] { return Form.Page() != TFormGPSDownload::PageProgress || C.Pages[I] == 3; }));
    ASSERT_TRUE(WaitForPage(Form, C.Pages[I])) << "step " << I << ": page " << Form.Page();
    // Only the properties page labels Next as Finish in this check.
    const bool Finish = C.Pages[I] == TFormGPSDownload::PageProperties;
    EXPECT_EQ(Form.ButtonNext()->text(), Finish ? "Finish" : "Next") << "step " << I;
  }
  // An empty Message means no dialog is expected at all; otherwise the joined texts must begin
  // with it.
  if (*C.Message == 0) {
    EXPECT_TRUE(Dialogs.Texts.isEmpty()) << Dialogs.Texts.join('|').toStdString();
  } else {
    EXPECT_TRUE(Dialogs.Texts.join('|').startsWith(QString::fromUtf8(C.Message)))
        << Dialogs.Texts.join('|').toStdString();
  }
}

const char* const Completed = "Download completed.";
const char* const NothingChosen = "You have selected nothing to download.";

// Each case is named by its Name field. In TracksOnly, for example, N goes to tracks (1), P to
// info (2), N to tracks, T chooses and N closes the wizard (-1).
INSTANTIATE_TEST_SUITE_P(
    Walks, TGPSDownloadWalk,
    ::testing::Values(
        // Waypoints and tracks: data, tracks, properties, and back the same way.
        TWalkCase{"WaypointsAndTracks", true, true, "NWNPNNPPP", {0, 0, 1, 0, 1, 4, 1, 0, 2}, ""},
        // Tracks alone: the data page is skipped both ways, Finish from the tracks page.
        TWalkCase{"TracksOnly", false, true, "NPNTN", {1, 2, 1, 1, -1}, Completed},
        // Waypoints alone: no tracks page; nothing chosen keeps the data page.
        TWalkCase{"WaypointsOnly", true, false, "NNWNP", {0, 0, 0, 4, 0}, NothingChosen},
        // Waypoints and tracks with no waypoint chosen: the chosen tracks alone are stored.
        TWalkCase{"TracksChosenWithoutWaypoints", true, true, "NNTN", {0, 1, 1, -1}, Completed}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TGPSDownloadTest, Pictures) {
  TGarminEmulator Gps(GarminData(true, true));
  Connect(Gps.Slave(), 3, NavMsgProtocolNMEA);
  TDialogs Dialogs;
  // Make returns a factory for one page; each call reapplies the setup and timings, builds a new
  // form and walks it to that page.
  const auto Make = [this](int Page) {
    return [this, Page]() -> std::unique_ptr<QWidget> {
      FSetup.Reapply();
      FDevice->SetTimings(10, 0.005);
      auto Form = std::make_unique<TFormGPSDownload>(FEnv.get(), FDevice);
      Form->show();
      // Here the form opens on the device page, so every walk starts from it.
      WaitUntil([&] { return Form->Page() == TFormGPSDownload::PageDevice; });
      if (Page == TFormGPSDownload::PageDevice) return Form;
      Click(Form->ButtonNext());
      WaitForPage(*Form, TFormGPSDownload::PageInfo);
      if (Page == TFormGPSDownload::PageInfo) return Form;
      Click(Form->ButtonNext());
      WaitForPage(*Form, TFormGPSDownload::PageData);
      ChooseAll(*Form->DataSelect()->PickerWaypoints());
      if (Page == TFormGPSDownload::PageData) return Form;
      Click(Form->ButtonNext());
      // The tracks page follows the data page without reception, so it is returned without
      // waiting.
      if (Page == TFormGPSDownload::PageTracks) return Form;
      ChooseAll(*Form->DataSelectOther()->Picker(0));
      Click(Form->ButtonNext());
      return Form;
    };
  };
  SaveWindowPictures("GPSDownload-device", 3, Make(TFormGPSDownload::PageDevice));
  SaveWindowPictures("GPSDownload-info", 3, Make(TFormGPSDownload::PageInfo));
  SaveWindowPictures("GPSDownload-data", 3, Make(TFormGPSDownload::PageData));
  SaveWindowPictures("GPSDownload-tracks", 3, Make(TFormGPSDownload::PageTracks));
  SaveWindowPictures("GPSDownload-properties", 3, Make(TFormGPSDownload::PageProperties));
  EXPECT_TRUE(Dialogs.Texts.isEmpty()) << Dialogs.Texts.join('|').toStdString();
}

// The pages that need a listening receiver or the recorder.
TEST_F(TGPSDownloadTest, PicturesOfProgressAndRecorder) {
  TNMEASender Gps;
  Connect(Gps.Slave(), 1, NavMsgProtocolNMEA);
  TDialogs Dialogs;
  SaveWindowPictures("GPSDownload-progress", 3, [&]() -> std::unique_ptr<QWidget> {
    auto Form = std::make_unique<TFormGPSDownload>(FEnv.get(), FDevice);
    Form->show();
    WaitForPage(*Form, TFormGPSDownload::PageInfo);
    Click(Form->ButtonNext());
    Gps.Send(NMEAMakeSentence("GPWPL,5000.0000,N,00100.0000,W,BUOY"));
    WaitUntil([&] { return Form->DownloadDatabase()->GetWaypointCount() == 1; });
    // A short wait so the progress page can finish redrawing before the picture is taken.
    QTest::qWait(50);
    return Form;
  });
  TTimexApi Recorder{QStringLiteral(HARVEX_FAKE_LOGGER)};
  QLibrary Controls(QStringLiteral(HARVEX_FAKE_LOGGER));
  const auto Reset = reinterpret_cast<void (*)()>(Controls.resolve("FakeLoggerReset"));
  ASSERT_TRUE(Reset);
  SaveWindowPictures("GPSDownload-recorder", 3, [&]() -> std::unique_ptr<QWidget> {
    // Resets the fake before each form, so every picture starts from the same recorder state.
    Reset();
    auto Form = std::make_unique<TFormGPSDownload>(FEnv.get(), FDevice, nullptr, &Recorder);
    Form->show();
    WaitForPage(*Form, TFormGPSDownload::PageDevice);
    Form->SelectDevice()->RadioButtonTimex()->click();
    Click(Form->ButtonNext());
    return Form;
  });
  Reset();
  EXPECT_TRUE(Dialogs.Texts.isEmpty()) << Dialogs.Texts.join('|').toStdString();
}

// Execute must take the port from running navigation while the modal wizard runs, then give it
// back with navigation still active.
TEST_F(TGPSDownloadTest, ExecuteTakesThePortFromNavigationAndGivesItBack) {
  TGarminEmulator Gps({});
  ASSERT_FALSE(Gps.Slave().empty());
  AllowPseudoTerminals({Gps.Slave()});
  FEnv->Initialize();
  // The Garmin emulator becomes the boat's receiver port, so navigation is using it before the
  // download starts.
  INavMsgDevice* Port = PutGarminReceiverOn(*FEnv, Gps.Slave());
  ASSERT_NE(Port, nullptr);
  INavGPS* Receiver = FEnv->Boat->GetGPS();
  ASSERT_TRUE(FEnv->OpenCommunication(false));

  // Records the messages shown during Execute; only the one about stopping communication is
  // expected.
  TMessageWatch Messages;
  QString Model;
  QTimer Closer;
  // Polls every 10 ms for the modal wizard being ready on its info page. It records the model only
  // while navigation's port is inactive, proving the wizard held the port, then closes the wizard.
  QObject::connect(&Closer, &QTimer::timeout, &Closer, [&] {
    auto* Form = qobject_cast<TFormGPSDownload*>(QApplication::activeModalWidget());
    if (!Form || Form->Page() != TFormGPSDownload::PageInfo || !Form->ButtonNext()->isEnabled()) return;
    if (!Port->IsActive()) Model = Form->GPSInfo()->LabelModel()->text();
    Form->ButtonClose()->click();
  });
  Closer.start(10);
  // Blocks until the timer above closes the modal wizard.
  TFormGPSDownload::Execute(FEnv.get());
  Closer.stop();
  ASSERT_EQ(Messages.Texts.size(), 1);
  EXPECT_TRUE(Messages.Texts.front().startsWith("To download data from your GPS, the communication has to be stopped."))
      << Messages.Texts.front().toStdString();
  EXPECT_EQ(Model, "eTrex Legend") << "the wizard had the port";
  // After Execute the transfer device is idle and navigation has its port again and is running.
  EXPECT_FALSE(FEnv->DeviceManager->GetTransferDevice()->IsBusy());
  EXPECT_EQ(Receiver->GetPort(), Port) << "the receiver has its port back";
  EXPECT_NE(FEnv->Boat->GetCommunicationState(), 0) << "navigation goes on";
  EXPECT_TRUE(Port->IsActive());
  // Ends the communication opened for this test.
  FEnv->CloseCommunication(QString(), false);
}

}  // namespace
