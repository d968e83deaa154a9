/*
 * Drives the pages of the GPS transfer wizard and the route and waypoint rename frames on their
 * own, outside the wizard, and checks what they show. Each page is built in upload mode (3) or
 * download mode (2). Pages that depend on a device get a transfer device configured from brand,
 * model and protocol numbers. Magellan pages find their drives through folders listed in the
 * application registry. The rename tests fill an upload database with five waypoints and two
 * routes, make edits through the frames' models and capture any message boxes that appear. The
 * last test saves pictures of the pages in sample states.
 */
#include <exchange/FraRenameRoute.h>
#include <exchange/FraRenameWaypoint.h>
#include <exchange/FraTransferGPSInfo.h>
#include <exchange/FraTransferInstructions.h>
#include <exchange/FraTransferProgress.h>
#include <exchange/FraTransferSelectDevice.h>
#include <exchange/KvMagellan.h>
#include <exchange/RenameModels.h>

#include <core/GroupedTreeView.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>

#include <kvlib/base/KvProgress.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/devices/KvNavMsgSettings.h>
#include <kvlib/devices/KvNavMsgTransfer.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/EventWait.h"
#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/PseudoTerminal.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {


class TTransferPagesTest : public TKvLibTest {
 protected:
  // Creates the device manager on first use, then applies the chosen brand, model and protocol to
  // its transfer device. Errors from SelectModel, SetProtocol and ApplyGPSSettings are collected
  // in E but never checked.
  INavMsgTransferDevice* Device(int32_t Brand, int32_t Model, int32_t Protocol) {
    if (!FManager) FManager.reset(NavMsgDeviceManagerCreate());
    TKvPtr<INavMsgGPSSettings> S(NavMsgGPSSettingsCreate());
    IKvError* E = nullptr;
    S->SelectModel(Brand, Model, E);
    S->SetProtocol(Protocol, E);
    INavMsgTransferDevice* D = FManager->GetTransferDevice();
    D->ApplyGPSSettings(S.get(), E);  // no port: only brand, model and protocol matter here
    return D;
  }
  // Creates folders MGL0, MGL1, ..., each with My POIs and Routes subfolders, and stores their
  // semicolon-joined list under MagellanDrives/Folders, where the page looks for drives. A count
  // of 0 stores an empty list.
  void MagellanDrives(int Count) {
    QStringList Folders;
    for (int I = 0; I < Count; ++I) {
      const QString F = TestHome() + QStringLiteral("/MGL%1").arg(I);
      QDir().mkpath(F + "/My POIs");
      QDir().mkpath(F + "/Routes");
      Folders << F;
    }
    IKvError* E = nullptr;
    GetAppReg()->WriteString(1, "MagellanDrives", "Folders", Folders.join(';').toStdString(), E);
  }
  TKvPtr<INavMsgDeviceManager> FManager;
};

TEST_F(TTransferPagesTest, DevicePageOffersWhatTheBrandAndModelAllow) {
  struct TCase {
    int32_t Brand, Model, Protocol;
    int Drives;
    uint8_t Options;
    bool Automatic;
    const char* GPSCaption;
  } const Cases[] = {
      {1, 0, 2, 0, 1, true, "Generic NMEA GPS"},
      {3, 0, 1, 0, 1, true, "Garmin GPS"},
      {3, 0, 2, 0, 1, false, "Garmin GPS"},  // the NMEA warning
      {2, 0, 2, 0, 2, false, nullptr},
      {4, 0, 2, 1, 5, false, nullptr},
      {4, 1, 2, 0, 1, true, nullptr},
      {4, 2, 2, 1, 4, true, nullptr},
      {4, 2, 2, 2, 4, false, nullptr},
      {4, 2, 2, 0, 4, false, nullptr},
  };
  // For brand 4, model 2 the page chooses automatically only when there is exactly one drive;
  // model 1 does so even with no drive, and model 0 does not with one.
  for (const TCase& C : Cases) {
    // Rewritten before each page is built, because a page reads the drive list only when it is
    // constructed or when its update button is clicked.
    MagellanDrives(C.Drives);
    TFrameTransferSelectDevice Page(3, Device(C.Brand, C.Model, C.Protocol));
    const std::string Row = std::to_string(C.Brand) + "/" + std::to_string(C.Model) + "/" + std::to_string(C.Drives);
    EXPECT_EQ(Page.Options(), C.Options) << Row;
    EXPECT_EQ(Page.IsAutomatic(), C.Automatic) << Row;
    // Only brand 3 with protocol 2 counts as the NMEA choice; the same brand with protocol 1 does
    // not.
    EXPECT_EQ(Page.GarminNMEASelected(), C.Brand == 3 && C.Protocol == 2) << Row;
    if (C.GPSCaption) {
      EXPECT_EQ(Page.RadioButtonGPS()->text(), C.GPSCaption) << Row;
    }
    EXPECT_TRUE(Page.PanelTimex()->isHidden()) << "never in upload mode";
  }
}

TEST_F(TTransferPagesTest, DevicePageListsModelsAndDrives) {
  TFrameTransferSelectDevice Models(3, Device(2, 0, 2));
  EXPECT_EQ(Models.GetChoice(), 1);
  // Brand 2's combo lists every model except 0, so its first entry is model 1, which starts out
  // selected.
  EXPECT_EQ(Models.ComboBoxModels()->count(), NavMsgGetDeviceModelCount(2) - 1) << "model 0 is never listed";
  EXPECT_EQ(Models.GetSelectedModel(), 1);

  MagellanDrives(0);
  TFrameTransferSelectDevice None(3, Device(4, 2, 2));
  EXPECT_EQ(None.ComboBoxMagellanDevices()->itemText(0), "<No Magellan device found>");
  EXPECT_FALSE(None.ComboBoxMagellanDevices()->isEnabled());
  EXPECT_EQ(None.GetMagellanDrive(), nullptr);
  MagellanDrives(1);
  // The page does not notice new drives by itself; this click makes it read the registry list
  // again.
  None.ButtonMagellanUpdateClick();
  EXPECT_TRUE(None.ComboBoxMagellanDevices()->isEnabled());
  ASSERT_NE(None.GetMagellanDrive(), nullptr);
  // The entry shows the folder name (MGL0) together with the drive the page found for it.
  EXPECT_EQ(None.ComboBoxMagellanDevices()->currentText(),
            "Magellan MGL0 (drive " + None.GetMagellanDrive()->Drive + ")");
}

TEST_F(TTransferPagesTest, ProgressPageWritesEachStageTextOnce) {
  TFrameTransferProgress Page(3);
  TTransferProgress P;
  P.WaypointCount = 0;
  P.RouteCount = P.RoutePointCount = 0;
  // A count of -1 hides that count panel; here the tracks are not part of the transfer.
  P.TrackCount = P.TrackPointCount = -1;
  P.TotalMax = 10;
  Page.ShowProgress(P, nullptr);
  EXPECT_EQ(Page.LabelTransferProgress()->text(), "Uploading to GPS...");
  EXPECT_FALSE(Page.CountPanel(0).Panel->isHidden());
  EXPECT_TRUE(Page.CountPanel(3).Panel->isHidden()) << "tracks are not part of it";
  EXPECT_FALSE(Page.PanelTotalProgressBar()->isHidden());
  P.Stage = 2;
  P.WaypointCount = 3;
  P.TotalPosition = 4;
  Page.ShowProgress(P, nullptr);
  EXPECT_EQ(Page.LabelTransferProgress()->text(), "Uploading waypoints...");
  EXPECT_EQ(Page.CountPanel(0).Value->text(), "3");
  EXPECT_EQ(Page.ProgressBarTotal()->value(), 4);
  // Overwriting the label reveals whether the next call with the same stage writes its text again.
  Page.LabelTransferProgress()->setText("kept");
  P.WaypointCount = 4;
  Page.ShowProgress(P, nullptr);
  EXPECT_EQ(Page.LabelTransferProgress()->text(), "kept") << "the same stage does not write its text again";
  P.Stage = 3;
  P.RouteCount = 1;
  P.RoutePointCount = 7;
  Page.ShowProgress(P, nullptr);
  EXPECT_EQ(Page.LabelTransferProgress()->text(), "Uploading routes...");
  // Panel 2 shows the route point count (7), not the route count (1).
  EXPECT_EQ(Page.CountPanel(2).Value->text(), "7");

  TFrameTransferProgress Download(2);
  TTransferProgress D;
  // A TransferMax of -1 hides the transfer bar; the prompt names the device that was passed in.
  D.TransferMax = -1;
  Download.ShowProgress(D, Device(1, 0, 2));
  EXPECT_EQ(Download.LabelTransferProgress()->text(), "Please start the data transfer on your Generic NMEA GPS...");
  EXPECT_TRUE(Download.PanelTransferProgressBar()->isHidden());
  EXPECT_TRUE(Download.PanelTotalProgress()->isHidden());
}

TEST_F(TTransferPagesTest, InformationPageShowsDrivesAndErrors) {
  TFrameTransferGPSInfo Page(3);
  TMagellanDeviceInfo Drive;
  Drive.Drive = "/media/MGL/";
  Drive.Name = "eXplorist";
  // 0x02030000 is shown as v2.3, with the top byte as the major version and the next byte as the
  // minor.
  Drive.SoftwareVersion = 0x02030000;
  Drive.StorageKind = 2;
  // 2048 << 20 bytes is printed as 2 GB, and 512 << 20 as 512 MB.
  Drive.TotalBytes = 2048LL << 20;
  Drive.FreeBytes = 512LL << 20;
  Page.ShowDeviceInfo(&Drive, nullptr, MagellanDriveFlags);
  EXPECT_EQ(Page.LabelModel()->text(), "Magellan eXplorist");
  EXPECT_EQ(Page.LabelSWVersion()->text(), "v2.3");
  EXPECT_EQ(Page.LabelStorage()->text(), "512 MB free of a 2 GB SD card in drive /media/MGL/");
  EXPECT_FALSE(Page.ShowPanel(0)->isHidden());
  EXPECT_TRUE(Page.ShowPanel(1)->isHidden()) << "no proximity waypoints on a drive";

  // An error hides the device details; Reset then brings back the starting text.
  Page.ShowError(NavMsgErrorNotResponding);
  EXPECT_EQ(Page.LabelGPSInfo()->text(), "A communication error occurred.");
  EXPECT_TRUE(Page.LabelModel()->isHidden());
  Page.Reset();
  EXPECT_EQ(Page.LabelGPSInfo()->text(), "Initializing comunication...");

  TFrameTransferGPSInfo Download(2);
  // Flags 0x05 have bits 0 and 2 set, so checkboxes 0 and 2 start ticked.
  Download.ShowDeviceInfo(nullptr, Device(1, 0, 2), 0x05);
  EXPECT_TRUE(Download.CheckBox(0)->isChecked()) << "every kind the device gives starts ticked";
  EXPECT_TRUE(Download.CheckBox(2)->isChecked());
  EXPECT_TRUE(Download.SelectPanel(3)->isHidden());
  EXPECT_EQ(Download.LabelModel()->text(), "Generic NMEA");
}

class TRenameFrameTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    IKvError* E = nullptr;
    for (const char* Name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) {
      IWaypoint* W = FDatabase->AddWaypoint({}, nullptr, E);
      SetWaypointItemName(W, Name, E);
    }
    for (const char* Name : {"North", "South"}) {
      IWaypointRoute* R = FDatabase->AddRoute(E);
      SetWaypointItemName(R, Name, E);
    }
    ASSERT_EQ(E, nullptr);
    TWaypointCaps W;
    ASSERT_TRUE(NavMsgGetDeviceCaps(3, 0, W, FRouteCaps));
    // The route number range is forced to 1..20, so the out-of-range message names that range
    // whatever the device allows.
    FRouteCaps.NumberMin = 1;
    FRouteCaps.NumberMax = 20;
    FRoutes.SetCaps(FRouteCaps);
    for (int I = 0; I < 2; ++I) FRoutes.Add(FDatabase->GetRoute(I));
    FWaypointCaps = W;
    FWaypoints.SetCaps(W);
    for (int I = 0; I < 5; ++I) FWaypoints.Add(FDatabase->GetWaypoint(I));
  }
  TKvPtr<IWaypointManager> FManager{WaypointManagerCreate({}, WaypointManagerPrivate)};
  // Initialized from FManager, so FManager must stay declared above this member for its
  // initializer to run first.
  IWaypointDatabase* FDatabase = FManager->FindDatabase("DatabaseUpload");
  TRouteCaps FRouteCaps;
  TWaypointCaps FWaypointCaps;
  TRenameRouteList FRoutes;
  TRenameWaypointList FWaypoints;
};

TEST_F(TRenameFrameTest, RouteEditsRefuseDuplicatesAndNumbersOutOfRange) {
  TFrameRenameRoute Frame(&FRoutes);
  Frame.SetCaps(FRouteCaps);
  Frame.SetNameColumn(true);
  Frame.SetNumberColumn(true);
  Frame.Fill();
  const QAbstractItemModel& M = *Frame.ListView()->model();
  ASSERT_EQ(M.rowCount(), 2);
  const QModelIndex North = M.index(0, 0);
  ASSERT_EQ(M.data(North).toString(), "North");
  struct TCase {
    int Column;
    const char* Text;
    bool Taken;
    const char* Message;
  } const Cases[] = {
      {1, "south", false, "A route with this name already exists."},
      {2, "", false, "Number out of range.\n\nPlease choose a number between 1 and 20."},
      {2, "21", false, "Number out of range.\n\nPlease choose a number between 1 and 20."},
      {2, "2", false, "A route with this number already exists"},
      {2, "7", true, nullptr},
      {1, "HOME", true, nullptr},
  };
  // The cases run in order against route North, and only the last two are taken, leaving it with
  // number 7 and name HOME. Both are checked after the loop. "south" is refused because names are
  // compared without regard to case.
  for (const TCase& C : Cases) {
    TMessageWatch Messages;
    // Column 1 holds the name and column 2 the number; an empty number is refused with the same
    // range message as 21.
    EXPECT_EQ(Frame.NewText(North.siblingAtColumn(C.Column), C.Text), C.Taken) << C.Text;
    EXPECT_EQ(Messages.Texts, C.Message ? QStringList{C.Message} : QStringList()) << C.Text;
  }
  EXPECT_EQ(Frame.GetRouteNumber(FDatabase->GetRoute(0)), 7);
  EXPECT_EQ(GetWaypointItemName(FDatabase->GetRoute(0)), "HOME");
  EXPECT_EQ(M.data(North.siblingAtColumn(2)).toString(), "7");
}

TEST_F(TRenameFrameTest, GeneratedNamesKeepThePrefixWithoutALengthLimit) {
  struct TCase {
    int32_t Length;
    const char* Prefix;
    int Start;
    QStringList Expected;
  } const Cases[] = {
      {10, "WPT", 8, {"WPT08", "WPT09", "WPT10", "WPT11", "WPT12"}},
      {4, "WPT", 8, {"WP08", "WP09", "WP10", "WP11", "WP12"}},
      {0, "HARBOUR", 1, {"HARBOUR1", "HARBOUR2", "HARBOUR3", "HARBOUR4", "HARBOUR5"}},
  };
  TRenameRouteList NoRoutes;
  // Numbers are padded to the width of the largest: 8..12 need two digits, giving WPT08. A
  // MaxLength of 4 cuts the prefix to WP so that WP08 fits. A MaxLength of 0 sets no limit, so
  // HARBOUR stays whole, and 1..5 need one digit each.
  for (const TCase& C : Cases) {
    TWaypointCaps Caps = FWaypointCaps;
    Caps.Name.MaxLength = C.Length;
    TFrameRenameWaypoint Frame(&FWaypoints, &NoRoutes);
    Frame.SetCaps(Caps);
    Frame.BuildTree();
    Frame.GenerateNames(C.Prefix, C.Start);
    QStringList Names;
    for (TRenameWaypoint* E : Frame.Model()->EntriesInOrder()) Names << GetWaypointItemName(E->Waypoint);
    EXPECT_EQ(Names, C.Expected) << C.Length;
  }
}

TEST_F(TRenameFrameTest, WaypointsAreGroupedByTheirRoutes) {
  IKvError* E = nullptr;
  // Bravo is inserted twice into North, so it is listed twice under that group and not under the
  // group of remaining waypoints.
  FDatabase->GetRoute(0)->InsertPoint(0, {}, 50, FDatabase->GetWaypoint(1), E);
  FDatabase->GetRoute(0)->InsertPoint(1, {}, 50, FDatabase->GetWaypoint(1), E);
  TFrameRenameWaypoint Frame(&FWaypoints, &FRoutes);
  Frame.SetCaps(FWaypointCaps);
  Frame.BuildTree();
  const QAbstractItemModel& M = *Frame.ListView()->model();
  QStringList Rows;
  for (int R = 0; R < M.rowCount(); ++R) {
    const QModelIndex G = M.index(R, 0);
    Rows << "[" + M.data(G).toString() + "]";
    for (int C = 0; C < M.rowCount(G); ++C) Rows << M.data(M.index(C, 0, G)).toString();
  }
  EXPECT_EQ(Rows, (QStringList{"[North]", "Bravo", "Bravo", "[South]",
                               "[Waypoints (all remaining waypoints that don't exists in a route)]", "Alpha", "Charlie",
                               "Delta", "Echo"}))
      << "a waypoint once per use; an empty route group stays";
  TMessageWatch Messages;
  // An edit under North to "alpha" is refused, because Alpha already exists in another group and
  // names are compared without regard to case.
  EXPECT_FALSE(Frame.NewText(M.index(0, 3, M.index(0, 0)), "alpha"));
  EXPECT_EQ(Messages.Texts, QStringList{"A waypoint with this name already exists."});
}

TEST_F(TTransferPagesTest, Pictures) {
  SaveWindowPictures("TransferProgress", 3, [] {
    auto Page = std::make_unique<TFrameTransferProgress>(3);
    TTransferProgress P;
    P.TrackCount = P.TrackPointCount = -1;
    P.TotalMax = 30;
    Page->ShowProgress(P, nullptr);
    P.Stage = 3;
    P.WaypointCount = 12;
    P.RouteCount = 1;
    P.RoutePointCount = 5;
    P.TransferMax = 14;
    P.TransferPosition = 7;
    P.TotalPosition = 22;
    // The page is shown once at stage 0 and again at stage 3, so the picture holds the stage-3
    // text and the counts reached so far.
    Page->ShowProgress(P, nullptr);
    Page->resize(664, 410);
    return Page;
  });
  SaveWindowPictures("TransferInstructions", 3, [] {
    auto Page = std::make_unique<TFrameTransferInstructions>();
    Page->resize(664, 410);
    return Page;
  });
  MagellanDrives(1);
  SaveWindowPictures("TransferSelectDevice-Magellan", 3, [this] {
    auto Page = std::make_unique<TFrameTransferSelectDevice>(3, Device(4, 0, 2));
    Page->resize(664, 410);
    return Page;
  });
  // The error names the port, as the wizard's does.
  TPseudoTerminal Line;
  AllowPseudoTerminals({Line.Slave()});
  // The manager is recreated so that its port scan sees the pseudo-terminal allowed just before;
  // the devices from earlier Device calls came from the previous manager.
  FManager.reset(NavMsgDeviceManagerCreate());
  FManager->RefreshPorts(1);
  const INavMsgDevice* Port = FindPort(*FManager, Line.Slave());
  ASSERT_NE(Port, nullptr);
  SaveWindowPictures("TransferGPSInfo-error", 3, [Port] {
    auto Page = std::make_unique<TFrameTransferGPSInfo>(3);
    Page->ShowPortError(Port, NavMsgErrorPortInUse, true);
    Page->resize(664, 410);
    return Page;
  });
}

}  // namespace
