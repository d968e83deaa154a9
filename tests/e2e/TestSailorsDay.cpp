// A sailor's day with the real program on a real X server with a window manager: the program's own
// start (engine, exception hooks, night screen, language question), its main window, charts put in
// by the chart installer, a receiver on a pseudo-terminal, and the program folder of the installed
// copy (the e2e.install test's prefix). The steps run in order in one process, each from what the
// one before left; each checks the program's objects and files and takes a picture of the screen
// (build/pictures/e2e/).

#include <mainwindow/FrmChartManager.h>
#include <mainwindow/FrmHarvex4Main.h>
#include <mainwindow/KvNavViewerControl.h>
#include <mainwindow/FraViewer.h>
#include <mainwindow/MainActions.h>
#include <mainwindow/MainDocking.h>
#include <mainwindow/DockablePanel.h>
#include <navigation/FraAnchorGuard.h>
#include <navigation/FraGRIBControl.h>
#include <navigation/KvNavGRIBMeteogramControl.h>
#include <navigation/FraTimeControl.h>
#include <navigation/FraProximityAlarm.h>
#include <navigation/ProximityListModel.h>
#include <userdata/FrmRouteManager.h>
#include <userdata/FraDataSelectItems.h>
#include <userdata/FrameRoutes.h>
#include <userdata/FrmLogbookEntryEditor.h>
#include <exchange/FraDataSelect.h>
#include <exchange/FraImportFile.h>
#include <exchange/FraImportFiles.h>
#include <exchange/FraImportType.h>
#include <exchange/FraExportDestination.h>
#include <exchange/FraExportType.h>
#include <exchange/FrmBackup.h>
#include <exchange/FrmExport.h>
#include <exchange/FrmImport.h>
#include <exchange/FrmGRIBManager.h>
#include <exchange/FrmGPSUpload.h>
#include <exchange/FrmGPSDownload.h>
#include <exchange/FraDataSelectOther.h>
#include <exchange/FraDownloadProperties.h>
#include <exchange/UserDataBackup.h>

#include <core/AppReg.h>
#include <core/ExceptionHooks.h>
#include <core/FrmLanguage.h>
#include <core/GroupedTreeView.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/Harvex4Startup.h>
#include <core/KvLibBinding.h>
#include <core/KvLibNavigation.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightscreen.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/base/KvProgInfo.h>
#include <kvlib/devices/KvNavGPS.h>
#include <kvlib/devices/KvNavMsgDevices.h>
#include <kvlib/graphics/KvNightScreen.h>
#include <kvlib/grib/KvNavGRIBMeteogram.h>
#include <kvlib/logbook/KvNavLogbook.h>
#include <kvlib/nav/KvNavAISTargets.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/tracks/KvNavTrack.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/ChartFixtures.h"
#include "support/GarminEmulator.h"
#include "support/MessageAnswer.h"
#include "support/PseudoTerminal.h"
#include "support/TestSupport.h"
#include "support/ViewRows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTreeView>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

constexpr double Deg = std::numbers::pi / 180;

// The chart of the day's harbour, around the recorded stream's first fix (52 22.2 N, 4 53.4 E).
TTestChart HarbourChart() {
  TTestChart C;
  C.Title = QStringLiteral("IJ Harbour");
  C.Number = QStringLiteral("IJ-1");
  C.North = 52.40;
  C.South = 52.34;
  C.West = 4.84;
  C.East = 4.94;
  return C;
}

// HARVEX_E2E_PREFIX is a build-time string; the installer, the program folder and the chart
// installer path are all resolved under it.
QString Prefix() { return QStringLiteral(HARVEX_E2E_PREFIX); }

// What lives across the steps, in the order main() makes it.
struct TDay {
  std::unique_ptr<TKvLibBinding> Binding;
  std::unique_ptr<TExceptionHooks> Hooks;
  std::unique_ptr<TNightScreenBinding> Night;
  std::unique_ptr<TFormHarvex4Main> Main;
  std::unique_ptr<TNMEASender> Receiver;
  int Picture = 0;
};

// A single function-local static, so every step and helper sees the same objects for the whole
// process, and the unique_ptrs are destroyed at exit only if a step has not already reset them.
TDay& Day() {
  static TDay D;
  return D;
}

// The whole screen as the user sees it (window manager's frames included), numbered in the order taken.
void TakeScreenshot(const QString& Name) {
  // The wait plus processEvents lets pending repaints reach the screen before grabbing;
  // grabWindow(0) takes the root window, so window-manager frames and other windows are included.
  QTest::qWait(150);
  QApplication::processEvents();
  const QString Folder = QStringLiteral(HARVEX_BIN_DIR "/../pictures/e2e");
  QDir().mkpath(Folder);
  const QPixmap Shot = QGuiApplication::primaryScreen()->grabWindow(0);
  // The counter is pre-incremented and zero-padded to two digits, so the first picture is 01 and
  // the third, named "charts", is "03-charts.png"; this matches the "[0-9][0-9]-*.png" filter S01
  // uses to clear old pictures.
  const QString File = Folder + QStringLiteral("/%1-%2.png").arg(++Day().Picture, 2, 10, QChar(u'0')).arg(Name);
  EXPECT_FALSE(Shot.isNull());
  EXPECT_TRUE(Shot.save(File)) << File.toStdString();
}

TMainWindowParams WindowParams() {
  TMainWindowParams P;
  P.SplashMinTime = 0;
  P.DisclaimerCloseTime = 1;
  // The chart installer is taken from the installed prefix, the same executable S02 runs directly,
  // not from the build tree.
  P.ChartInstaller = Prefix() + QStringLiteral("/bin/ZRCManager");
  return P;
}

// The program's start as main() makes it, up to the main window on the screen.
bool StartProgram() {
  TDay& D = Day();
  // Created in this order so StopProgram can destroy them in reverse; they are stored in Day
  // before InitApplicationEx runs, so they stay alive even when it returns false.
  D.Binding = std::make_unique<TKvLibBinding>();
  D.Hooks = std::make_unique<TExceptionHooks>();
  D.Night = std::make_unique<TNightScreenBinding>();
  // Any language question appears inside this call, so a test expecting one must register its
  // OnModal answer first, as S01 does.
  if (!InitApplicationEx(Harvex4Identity::ProductNumber, KvHarvexProductGUID,
                         QString::fromUtf8(Harvex4Identity::RegistryBranch),
                         QString::fromUtf8(Harvex4Identity::SingleInstanceName)))
    return false;
  return true;
}

TFormHarvex4Main& OpenMainWindow() {
  TDay& D = Day();
  // Assigning replaces any previous window, destroying it; S08 resets Main explicitly before
  // calling this again.
  D.Main = std::make_unique<TFormHarvex4Main>(WindowParams());
  D.Main->resize(1400, 900);
  D.Main->show();
  return *D.Main;
}

// Started, with the user database that is read after the start.
bool MainStarted() {
  // All four must hold at once, and the callers poll it with QTRY, since the start and the
  // user-database load finish asynchronously after show(); an open modal dialog counts as not
  // started.
  return Day().Main && Day().Main->Started() && !QApplication::activeModalWidget() &&
         !Day().Main->Env()->UserDatabaseLoading();
}

// The program's shut-down: the window closes with its own questions, then everything main() made
// goes in reverse.
void StopProgram() {
  TDay& D = Day();
  if (D.Main) {
    // The answerer lives only for the close() call, so the questions close() asks are answered
    // with yes and cannot block the run.
    TModalAnswers Yes;
    D.Main->close();
    D.Main.reset();
  }
  // Reverse of the order StartProgram made them.
  D.Night.reset();
  D.Hooks.reset();
  D.Binding.reset();
}

class SailorsDay : public ::testing::Test {
 protected:
  // Both dereference Day().Main unchecked, so they are only for steps after S02 has opened the
  // window.
  static TFormHarvex4Main& Main() { return *Day().Main; }
  static THarvex4NavEnv& Env() { return *Day().Main->Env(); }
  // The handheld as the GPS settings name it: a Garmin receiver in its own protocol on the
  // emulator's port. Before: the receiver's port until now, for the step to give back.
  static void PutReceiverOn(const TGarminEmulator& Gps, INavMsgDevice*& Before) {
    // Declared void because gtest ASSERT macros return from the function; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so a failure here also stops the step.
    ASSERT_FALSE(Gps.Slave().empty());
    // The NMEA receiver's terminal is listed again alongside the emulator's, so both stay allowed
    // after this call.
    AllowPseudoTerminals({Day().Receiver->Slave(), Gps.Slave()});
    // Saved before the switch so the step can hand the boat's GPS back to its original port with
    // SetPort(Before) when it ends.
    Before = Env().Boat->GetGPS()->GetPort();
    ASSERT_NE(PutGarminReceiverOn(Env(), Gps.Slave()), nullptr);
  }
  void SetUp() override {
    // S01 and S02 run before any window exists, so the check is skipped while Main is null;
    // afterwards a step that left the window closed, unstarted or behind a modal dialog makes
    // every later step fail here with one clear message instead of hanging.
    if (Day().Main) {
      ASSERT_TRUE(MainStarted()) << "an earlier step left the program without its window";
    }
  }
};

// ---- the steps, in the order of the day

TEST_F(SailorsDay, S01_TheFirstStartAsksTheLanguage) {
  // The pictures of an earlier day go.
  QDir Pictures(QStringLiteral(HARVEX_BIN_DIR "/../pictures/e2e"));
  // Only files matching the two-digit numbered pattern are removed, so other files in the folder
  // are left alone.
  for (const QString& Old : Pictures.entryList({QStringLiteral("[0-9][0-9]-*.png")}, QDir::Files)) Pictures.remove(Old);
  // The installed copy's program folder, as the installed program finds it beside itself.
  qputenv("HARVEX_PROGRAM_FOLDER", (Prefix() + QStringLiteral("/share/harvex")).toLocal8Bit());
  int Asked = 0;
  // Registered before StartProgram because the language dialog is opened modally inside it; Asked
  // counts how many times it appeared, and exactly once is expected.
  OnModal<TFormLanguage>([&Asked](TFormLanguage& F) {
    ++Asked;
    QListView* L = F.List();
    QTest::qWait(100);
    TakeScreenshot(QStringLiteral("language"));
    // Clicks the centre of the first row of the list, index 0, and then OK; the checks below
    // expect language 1 both in memory and in the registry value "Language".
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, L->visualRect(L->model()->index(0, 0)).center());
    QTest::mouseClick(F.ButtonOK(), Qt::LeftButton);
  });
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(GetCurrentLanguage(), 1);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QString(), QStringLiteral("Language"), 0), 1);
  EXPECT_EQ(KvProgramFolder(), QDir::cleanPath(Prefix() + QStringLiteral("/share/harvex")) + u'/');
}

TEST_F(SailorsDay, S02_ChartsAreInstalledWithTheInstaller) {
  // The chart source lives under the test home, the same place the sailor would have downloaded
  // it.
  const QString Folder = TestHome() + QStringLiteral("/Downloads/charts");
  QDir().mkpath(Folder);
  const TTestChart C = HarbourChart();
  WriteTestKap(Folder + QStringLiteral("/harbour.kap"), C);
  QProcess Installer;
  Installer.start(Prefix() + QStringLiteral("/bin/ZRCManager"),
                  {QStringLiteral("install"), Folder, QStringLiteral("--product"), QStringLiteral("Harbour")});
  // Waits up to 60 seconds; on a non-zero exit code the installer's stderr is printed with the
  // failure.
  ASSERT_TRUE(Installer.waitForFinished(60000));
  ASSERT_EQ(Installer.exitCode(), 0) << Installer.readAllStandardError().toStdString();

  TFormHarvex4Main& M = OpenMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&M));
  // Up to 20 seconds, because MainStarted also waits for the user database to load.
  QTRY_VERIFY_WITH_TIMEOUT(MainStarted(), 20000);
  EXPECT_EQ(M.windowTitle(), QStringLiteral("Harvex 4"));
  ASSERT_GE(Env().InstalledCharts->ProductCount(), 1);
  // Installed before the first start, the product is in use from it: the first view shows it, and
  // the chart manager has it ticked without the sailor ticking it.
  QTRY_VERIFY_WITH_TIMEOUT(M.ViewerMain()->Viewer()->GetCalibration() != nullptr, 10000);
  TakeScreenshot(QStringLiteral("first-view"));
  bool Managed = false;
  // The answer is registered before the trigger because the chart manager opens modally and the
  // trigger returns only after the Close click; Managed is true if any top-level row in column 0
  // is checked.
  OnModal<TFormChartManager>([&Managed](TFormChartManager& F) {
    QAbstractItemModel& Tree = *F.ListViewCharts()->model();
    for (int Row = 0; Row < Tree.rowCount(); ++Row)
      Managed |= Tree.data(Tree.index(Row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    TakeScreenshot(QStringLiteral("chart-manager"));
    QTest::mouseClick(F.ButtonClose(), Qt::LeftButton);
  });
  (*M.Actions())[TMainAction::ChartManagerMain]->trigger();
  ASSERT_TRUE(Managed);
  // The harbour chart chosen from the chart list of the main view.
  QComboBox* Charts = M.ViewerMain()->ComboBoxCharts();
  int Harbour = -1;
  // No break, so if several entries contain the title the last one wins; -1 remains when none
  // match.
  for (int I = 0; I < Charts->count(); ++I)
    if (Charts->itemText(I).contains(C.Title)) Harbour = I;
  ASSERT_GE(Harbour, 0) << Charts->count() << " charts listed";
  Charts->setCurrentIndex(Harbour);
  // setCurrentIndex alone only emits currentIndexChanged; activated is the user-choice signal the
  // viewer reacts to, so it is emitted by hand.
  emit Charts->activated(Harbour);
  QTRY_VERIFY_WITH_TIMEOUT(M.ViewerMain()->Viewer()->GetCalibration() != nullptr, 10000);
  const TGeoPoint Centre = *M.ViewerMain()->Viewer()->GetViewPosition();
  // The view position is in radians; after dividing by Deg it must lie within 0.02 degrees of
  // latitude and 0.03 of longitude of the chart centre, 52.37 and 4.89.
  EXPECT_NEAR(Centre.Latitude / Deg, (C.North + C.South) / 2, 0.02);
  EXPECT_NEAR(Centre.Longitude / Deg, (C.West + C.East) / 2, 0.03);
  TakeScreenshot(QStringLiteral("charts"));
}

TEST_F(SailorsDay, S03_AReceiverOnAPseudoTerminalGivesTheBoatAndTheShipsAround) {
  TDay& D = Day();
  // The NMEA sender owns a pseudo-terminal pair; the program opens the slave end as if it were a
  // serial port, and the object lives in Day so later steps can keep sending on it.
  D.Receiver = std::make_unique<TNMEASender>();
  ASSERT_FALSE(D.Receiver->Slave().empty());
  AllowPseudoTerminals({D.Receiver->Slave()});
  // The port list is refreshed after the terminal exists and is allowed, otherwise FindPort would
  // not find the slave among the ports.
  Env().DeviceManager->RefreshPorts(1);
  INavMsgDevice* Port = FindPort(*Env().DeviceManager, D.Receiver->Slave());
  ASSERT_NE(Port, nullptr);
  IKvError* Error = nullptr;
  // Error is an out parameter that stays null on success.
  Env().Boat->GetGPS()->SetPort(Port, Error);
  ASSERT_EQ(Error, nullptr);
  TMainActions& A = *Main().Actions();
  // The action opens communication on the port just set; the state must be active immediately
  // after the trigger.
  A[TMainAction::InstrumentsCommunication]->trigger();
  ASSERT_EQ(Env().Boat->GetCommunicationState(), NavCommActive);

  // The recorded files are sent with every LF turned into CR LF, the line ending NMEA sentences
  // use; the AIS file follows the position stream on the same port.
  D.Receiver->Send(ReadFileBytes(TestDataPath(QStringLiteral("devices/sailing.nmea"))).replace("\n", "\r\n").toStdString());
  D.Receiver->Send(ReadFileBytes(TestDataPath(QStringLiteral("devices/aivdm.ais"))).replace("\n", "\r\n").toStdString());
  QTRY_VERIFY_WITH_TIMEOUT(Env().Boat->IsPositionValid(), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(!Env().Boat->GetAISTargets()->GetTargets().empty(), 10000);
  const TGeoPoint Boat = Env().Boat->GetCurrentPosition();
  // 52 + 22.2/60 = 52.37 and 4 + 53.4/60 = 4.89 degrees, the recording's first fix, checked to
  // within 0.001 degree.
  EXPECT_NEAR(Boat.Latitude / Deg, 52 + 22.2 / 60, 0.001);
  EXPECT_NEAR(Boat.Longitude / Deg, 4 + 53.4 / 60, 0.001);
  TakeScreenshot(QStringLiteral("receiver"));
}

// "$" + Body + its checksum + CR LF, as a receiver sends it.
std::string Sentence(const std::string& Body) {
  // The checksum is the XOR of every byte between "$" and "*", printed as two upper-case hex
  // digits; a body of just "A" gives 0x41 and the sentence "$A*41\r\n".
  uint8_t Sum = 0;
  for (char C : Body) Sum ^= static_cast<uint8_t>(C);
  // "*XX\r\n" is five characters plus the terminating null, so eight bytes always suffice.
  char Tail[8];
  std::snprintf(Tail, sizeof Tail, "*%02X\r\n", Sum);
  return "$" + Body + Tail;
}

// A fix at Minutes north and east of 52 N, 4 E (minutes of arc).
void SendFix(double North, double East) {
  char Lat[16], Lon[16];
  // Width 7 with four decimals and zero padding yields mm.mmmm, so North 22.2 gives "5222.2000"
  // (ddmm.mmmm) and East 53.4 gives "00453.4000" (dddmm.mmmm); values of 5.5 pad to "05.5000", and
  // values of 60 or more or below zero produce malformed fields.
  std::snprintf(Lat, sizeof Lat, "52%07.4f", North);
  std::snprintf(Lon, sizeof Lon, "004%07.4f", East);
  // A GGA and an RMC with the same time and position are sent together in one write; the RMC
  // carries status A.
  Day().Receiver->Send(Sentence(std::string("GPGGA,101600.00,") + Lat + ",N," + Lon + ",E,1,08,0.9,2.1,M,46.9,M,,") +
                       Sentence(std::string("GPRMC,101600.00,A,") + Lat + ",N," + Lon + ",E,0.2,45.0,150624,1.2,E,A"));
}

TEST_F(SailorsDay, S04_ARouteIsMadeOnTheChartEditedInTheGridAndFollowed) {
  TFormHarvex4Main& M = Main();
  TMainActions& A = *M.Actions();
  // Edit mode 2 with a non-null EditedRoute is what the following clicks rely on to add route
  // points.
  A[TMainAction::RouteNew]->trigger();
  ASSERT_EQ(M.EditMode(), 2);
  INavRoute* Route = Env().EditedRoute;
  ASSERT_NE(Route, nullptr);
  TNavViewerControl* View = M.ViewerMain()->Viewer();
  const int W = View->width(), H = View->height();
  // Three clicks on the chart, from the north-west to the south-east.
  for (const QPoint P : {QPoint(W * 3 / 10, H * 3 / 10), QPoint(W / 2, H / 2), QPoint(W * 7 / 10, H * 7 / 10)}) {
    QTest::mouseClick(View, Qt::LeftButton, {}, P);
    QTest::qWait(80);
  }
  ASSERT_EQ(Route->GetPointCount(), 3);
  const TWaypointPosition First = Route->GetPoint(0)->GetPosition(), Last = Route->GetPoint(2)->GetPosition();
  // Route positions are in radians, so comparisons between them need no conversion, while the
  // bound checks below divide by Deg first.
  EXPECT_GT(First.Latitude, Last.Latitude);
  EXPECT_LT(First.Longitude, Last.Longitude);
  const TTestChart C = HarbourChart();
  for (const TWaypointPosition& P : {First, Last}) {
    EXPECT_GT(P.Latitude / Deg, C.South);
    EXPECT_LT(P.Latitude / Deg, C.North);
    EXPECT_GT(P.Longitude / Deg, C.West);
    EXPECT_LT(P.Longitude / Deg, C.East);
  }
  TakeScreenshot(QStringLiteral("route-made"));

  // The grid: the middle point is named by typing into its cell.
  TFrameRoutes& Grid = *M.FrameRoutes();
  ASSERT_EQ(Grid.Route(), Route);
  ASSERT_EQ(Grid.RowCount(), 3);
  QTableView* Table = Grid.Grid();
  const QModelIndex Cell = Table->model()->index(1, RouteColName);
  Table->setCurrentIndex(Cell);
  // The editor widget is created by edit() and takes focus, which is how it is found on the next
  // line without knowing the delegate.
  Table->edit(Cell);
  auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(Editor, nullptr);
  Editor->selectAll();
  QTest::keyClicks(Editor, QStringLiteral("Westerdok"));
  // Return commits the editor; the name reaches the route asynchronously, hence the polling
  // compare.
  QTest::keyClick(Editor, Qt::Key_Return);
  QTRY_COMPARE(KvStrToString(Route->GetPoint(1)->GetName()), QStringLiteral("Westerdok"));
  EXPECT_EQ(Grid.GetCellText(1, RouteColName), QStringLiteral("Westerdok"));
  TakeScreenshot(QStringLiteral("route-grid"));

  // Taken before leaving edit mode, because after SetEditMode(0) EditedRoute is null and only the
  // stored route remains to be started.
  IWaypointRoute* Stored = Route->GetStoredRoute();
  M.SetEditMode(0);
  ASSERT_EQ(Env().EditedRoute, nullptr);
  // Followed: the route manager's "start" for the stored route.
  TRouteManagerResult Start;
  // The action value 3 is the one the route manager reports for "start" in its own result.
  Start.Action = 3;
  Start.Route = Stored;
  M.RouteManagerChosen(Start);
  INavRoute* Active = Env().GetActiveRoute();
  ASSERT_NE(Active, nullptr);
  EXPECT_EQ(Active->GetStoredRoute(), Stored);
  EXPECT_GE(Active->GetActivePointIndex(), 0);
  EXPECT_TRUE(A[TMainAction::RouteStop]->isEnabled());
  TakeScreenshot(QStringLiteral("route-followed"));
  // Stopping here leaves no active route for the later steps.
  A[TMainAction::RouteStop]->trigger();
  EXPECT_EQ(Env().GetActiveRoute(), nullptr);
}

TEST_F(SailorsDay, S05_TheAnchorWatchAndTheProximityAlarmAreRaised) {
  TFormHarvex4Main& M = Main();
  TMainActions& A = *M.Actions();
  // Restores the boat to the recorded first fix, 52.37 N, 4.89 E, before the anchor guard takes it
  // as its anchor position.
  SendFix(22.2, 53.4);
  QTRY_VERIFY_WITH_TIMEOUT(Env().Boat->IsPositionValid(), 5000);
  ASSERT_TRUE(A[TMainAction::NavigationAnchorGuard]->isEnabled());
  A[TMainAction::NavigationAnchorGuard]->trigger();
  auto* Guard = qobject_cast<TFrameAnchorGuard*>(M.Docking()->Panel(TDockPanel::AnchorGuard)->widget());
  ASSERT_NE(Guard, nullptr);
  // A radius of 30 is well inside the 185 m drag sent below, so the guard must reach the alarm
  // state; before any drag it stays idle.
  Guard->SetRadius(30);
  EXPECT_EQ(Guard->State(), AnchorIdle);

  // A harbour waypoint with a proximity circle of 300 m, 100 m from the anchor.
  IKvError* Error = nullptr;
  const TGeoPoint Boat = Env().Boat->GetCurrentPosition();
  // 0.0009 degree north is 0.054 minutes of arc, about 0.054 × 1852 ≈ 100 m; positions are stored
  // in radians, hence the multiplication by Deg.
  IWaypoint* Pier = Env().UserDatabase->AddWaypoint({Boat.Latitude + 0.0009 * Deg, Boat.Longitude, 0}, nullptr, Error);
  ASSERT_EQ(Error, nullptr);
  SetWaypointItemName(Pier, QStringLiteral("Pier"), Error);
  // After the drag the boat is about 185 + 100 = 285 m from the pier, inside the 300 m circle, so
  // the proximity list must gain a row.
  Pier->SetProximity(300, Error);
  ASSERT_EQ(Error, nullptr);

  // The anchor drags: 0.1' (185 m) south.
  for (int I = 0; I < 3; ++I) {
    // Each of the three identical fixes is sent 300 ms apart, so the guard receives repeated
    // positions south of the anchor rather than a single one.
    SendFix(22.1, 53.4);
    QTest::qWait(300);
  }
  QTRY_COMPARE_WITH_TIMEOUT(Guard->State(), AnchorAlarm, 10000);
  auto* Proximity = qobject_cast<TFrameProximityAlarm*>(M.Docking()->Panel(TDockPanel::ProximityAlarm)->widget());
  ASSERT_NE(Proximity, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(Proximity->Model->rowCount() > 0, 10000);
  TakeScreenshot(QStringLiteral("alarms"));
  // A second trigger turns the guard off, which the unchecked action confirms.
  A[TMainAction::NavigationAnchorGuard]->trigger();
  EXPECT_FALSE(A[TMainAction::NavigationAnchorGuard]->isChecked());
  // The recording ends here: communication is closed before the receiver falls silent.
  {
    // Closing communication asks a question; this answerer is scoped to just that trigger, and
    // closing it here keeps later steps from reading a receiver that no longer sends.
    TModalAnswers Yes;
    A[TMainAction::InstrumentsCommunication]->trigger();
  }
  EXPECT_EQ(Env().Boat->GetCommunicationState(), NavCommClosed);
}

TEST_F(SailorsDay, S06_LogbookEntriesAreWritten) {
  TFormHarvex4Main& M = Main();
  TMainActions& A = *M.Actions();
  {
    // The new logbook is shown (closed here) and opened with logging on.
    TModalAnswers Yes([](QWidget& W) {
      if (auto* D = qobject_cast<QDialog*>(&W)) D->reject();
    });
    A[TMainAction::LogbookNew]->trigger();
  }
  INavLogbook* Logbook = Env().Boat->GetLogbook();
  ASSERT_NE(Logbook, nullptr);
  EXPECT_TRUE(Logbook->IsStarted());
  const int32_t Before = Logbook->GetEntryCount();
  // The entry editor opens modally from the trigger below; the name is typed and the picture taken
  // before OK.
  OnModal<TFormLogbookEntryEditor>([](TFormLogbookEntryEditor& F) {
    F.EditName()->setText(QStringLiteral("Anchor dragged off the pier"));
    TakeScreenshot(QStringLiteral("logbook-entry"));
    QTest::mouseClick(F.ButtonOK(), Qt::LeftButton);
  });
  A[TMainAction::LogbookActiveEntry]->trigger();
  ASSERT_EQ(Logbook->GetEntryCount(), Before + 1);
  bool Found = false;
  // Searches all entries rather than assuming the new one is last.
  for (int32_t I = 0; I < Logbook->GetEntryCount(); ++I)
    Found |= KvStrToString(Logbook->GetEntry(I)->GetName()) == QStringLiteral("Anchor dragged off the pier");
  EXPECT_TRUE(Found);
  // Written to its file at once.
  uint32_t Unused = 0;
  TDateTime Created = 0, FirstEntry = 0, LastEntry = 0;
  int32_t Offset = 0, Entries = 0;
  QString Name, Info;
  IKvError* Error = nullptr;
  // Reads the logbook file's header from disk, separately from the in-memory object; its entry
  // count matching Before + 1 shows that the entry was written to the file, not just added to the
  // list.
  LoadNavLogbookInfo(GetNavLogbookFileName(Logbook), Unused, Created, Offset, Name, Info, FirstEntry, LastEntry,
                     Entries, Error);
  ASSERT_EQ(Error, nullptr);
  EXPECT_EQ(Entries, Before + 1);
}

// Presses Button once the answerer of modal dialogs has returned, so that it can answer the
// questions the button asks; a dialog the button did not close is cancelled, so the day goes on.
void PressLater(QDialog& Dialog, QPushButton& Button) {
  QPointer<QDialog> Form(&Dialog);
  // A zero-delay timer runs only after control returns to the event loop, so the modal-answer
  // callback has returned and its answerer is ready to handle the questions the click raises; with
  // &Button as the context object, the timer is dropped if the button is destroyed first.
  QTimer::singleShot(0, &Button, [Form, &Button] {
    QTest::mouseClick(&Button, Qt::LeftButton);
    // The QPointer becomes null if the dialog is deleted by the click; a dialog still visible
    // afterwards is rejected so the blocking exec returns.
    if (Form && Form->isVisible()) Form->reject();
  });
}

TEST_F(SailorsDay, S07_AGRIBFileIsLoadedAndShownAtATime) {
  TFormHarvex4Main& M = Main();
  // The file as the add button's file dialog gives it.
  OnModal<TFormGRIBManager>([](TFormGRIBManager& F) {
    // AddFiles stands in for the file dialog of the add button, which would otherwise block on a
    // native dialog.
    F.AddFiles({QStringLiteral(HARVEX_GRIB_FIXTURES "/ecmwf.grb2")});
    TakeScreenshot(QStringLiteral("grib-manager"));
    QTest::mouseClick(F.ButtonClose(), Qt::LeftButton);
  });
  (*M.Actions())[TMainAction::NavigationGRIBManager]->trigger();
  // The stored GRIB list must hold exactly this one file, which S10 checks again after the
  // restart.
  const std::vector<TGRIBFileSetting> Files = ReadGRIBFiles();
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_TRUE(Files[0].FileName.endsWith(QStringLiteral("ecmwf.grb2")));
  auto* GRIB = M.findChild<TFrameGRIBControl*>();
  ASSERT_NE(GRIB, nullptr);
  M.Docking()->SetShow(TDockPanel::GRIB, true);
  EXPECT_GT(GRIB->ComboBoxAxis(0)->count(), 0);
  // Shown at a fixed time of the forecast.
  const TDateTime Fixed = QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)) + 0.25;
  M.TimeToolbarShown = true;
  // Mode 1 takes the fixed time; SyncTime pushes it to the meteogram, and it is read back to
  // within 1e-6 day. Mode 0 and a second SyncTime at the end undo it for later steps.
  M.FrameTimeControl()->SetMode(1);
  M.FrameTimeControl()->SetFixedTime(Fixed);
  M.SyncTime();
  EXPECT_NEAR(GRIB->Meteogram()->GetSelectedTime(), Fixed, 1e-6);
  TakeScreenshot(QStringLiteral("grib"));
  M.FrameTimeControl()->SetMode(0);
  M.SyncTime();
  M.Docking()->SetShow(TDockPanel::GRIB, false);
}

TEST_F(SailorsDay, S07a_WaypointsAreImportedFromGPX) {
  TFormHarvex4Main& M = Main();
  const QString File = TestHome() + QStringLiteral("/Downloads/harbours.gpx");
  ASSERT_TRUE(WriteFileBytes(File, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<gpx version=\"1.1\" creator=\"e2e\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                                   "<wpt lat=\"52.3800\" lon=\"4.9300\"><name>Oranjesluizen</name></wpt>\n"
                                   "<wpt lat=\"52.3600\" lon=\"4.8600\"><name>Houthaven</name></wpt>\n"
                                   "</gpx>\n"));
  // The count before the import lets the step check that exactly two waypoints were added,
  // whatever earlier steps created.
  const int32_t Before = Env().UserDatabase->GetWaypointCount();
  // The wizard as the user goes through it: GPX, the file, the defaults, both waypoints, Finish.
  bool Walked = false;
  QString Seen;
  // The answerer is called for each modal widget; Walked makes only the first visible import
  // wizard run the script, and the zero-delay timer lets the wizard's exec loop start before it is
  // clicked.
  TModalAnswers Answers([&Walked, &Seen, &File](QWidget& W) {
    auto* Wizard = qobject_cast<TFormImport*>(&W);
    if (!Wizard || !Wizard->isVisible() || Walked) return;
    Walked = true;
    QPointer<TFormImport> Form(Wizard);
    QTimer::singleShot(0, Wizard, [Form, &Seen, &File] {
      auto Next = [&Form] { QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton); };
      Form->FrameType()->RadioButtonGPX()->click();
      Next();
      Form->FrameFile()->SetFileName(File);
      Next();
      // One extra Next is given only when the wizard is not yet on page 0; the picker is used only
      // if it then is on page 0, and otherwise the script returns, leaving the checks below to
      // fail.
      if (Form && Form->Page() != 0) Next();
      if (!Form || Form->Page() != 0) return;
      TFrameDataSelectItems& Picker = *Form->FrameDataSelect()->PickerWaypoints();
      HighlightRows(*Picker.ListViewFiltered(), {QStringLiteral("Oranjesluizen"), QStringLiteral("Houthaven")});
      QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
      TakeScreenshot(QStringLiteral("import-gpx"));
      // The Next button's text is captured before the final click; "Finish" shows the wizard
      // reached its last page.
      Seen = Form->ButtonNext()->text();
      Next();
      if (Form && Form->isVisible()) Form->reject();
    });
  });
  (*M.Actions())[TMainAction::FileImport]->trigger();
  EXPECT_TRUE(Walked);
  EXPECT_EQ(Seen, QStringLiteral("Finish"));
  // Last() is the text of the last message the answerer saw, the import summary, compared to the
  // letter including its CR LF.
  EXPECT_EQ(Answers.Last().toStdString(), "Import completed.\r\n2 waypoint(s) imported.");
  EXPECT_EQ(Env().UserDatabase->GetWaypointCount(), Before + 2);
  QStringList Names;
  for (int32_t I = 0; I < Env().UserDatabase->GetWaypointCount(); ++I)
    Names << GetWaypointItemName(Env().UserDatabase->GetWaypoint(I));
  EXPECT_TRUE(Names.contains(QStringLiteral("Oranjesluizen"))) << Names.join(u',').toStdString();
  EXPECT_TRUE(Names.contains(QStringLiteral("Houthaven")));
  TakeScreenshot(QStringLiteral("imported"));
}

TEST_F(SailorsDay, S07b_WaypointsAreImportedFromText) {
  TFormHarvex4Main& M = Main();
  const QString File = TestHome() + QStringLiteral("/Downloads/moorings.txt");
  // Tab-separated name, latitude and longitude lines with CR LF endings.
  ASSERT_TRUE(WriteFileBytes(File, "Sixhaven\t52.3790\t4.9010\r\nMarina Aeg\t52.3900\t4.8900\r\n"));
  const int32_t Before = Env().UserDatabase->GetWaypointCount();
  // Text waypoints, the file, the format and properties pages as they come, Finish.
  bool Walked = false;
  // Stays -1 if page 9 is never reached; becomes 1 or 0 depending on whether the Next button then
  // reads "Finish".
  int Finished = -1;
  TModalAnswers Answers([&Walked, &Finished, &File](QWidget& W) {
    auto* Wizard = qobject_cast<TFormImport*>(&W);
    if (!Wizard || !Wizard->isVisible() || Walked) return;
    Walked = true;
    QPointer<TFormImport> Form(Wizard);
    QTimer::singleShot(0, Wizard, [Form, &Finished, &File] {
      auto Next = [&Form] { QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton); };
      Form->FrameType()->RadioButtonText()->click();
      Form->FrameType()->RadioButtonTextWaypoints()->click();
      Next();
      Form->FrameFiles()->AddFiles({File});
      // The number of pages between the file page and the end is not fixed, so up to six Next
      // clicks are given, stopping early once the wizard closes.
      for (int Step = 0; Step < 6 && Form && Form->isVisible(); ++Step) {
        if (Form->Page() == 9) {
          TakeScreenshot(QStringLiteral("import-text"));
          Finished = Form->ButtonNext()->text() == QStringLiteral("Finish");
        }
        Next();
      }
      if (Form && Form->isVisible()) Form->reject();
    });
  });
  (*M.Actions())[TMainAction::FileImport]->trigger();
  EXPECT_TRUE(Walked);
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Answers.Last().toStdString(), "Import completed.\r\n2 waypoint(s) imported.");
  EXPECT_EQ(Env().UserDatabase->GetWaypointCount(), Before + 2);
  QStringList Names;
  for (int32_t I = 0; I < Env().UserDatabase->GetWaypointCount(); ++I)
    Names << GetWaypointItemName(Env().UserDatabase->GetWaypoint(I));
  EXPECT_TRUE(Names.contains(QStringLiteral("Marina Aeg"))) << Names.join(u',').toStdString();
}

TEST_F(SailorsDay, S07c_WaypointsAreExportedAsText) {
  TFormHarvex4Main& M = Main();
  const QString Folder = TestHome() + QStringLiteral("/Exports");
  QDir().mkpath(Folder);
  // The four names come from S07a and S07b, so this step depends on both imports having succeeded.
  const QStringList Chosen = {QStringLiteral("Oranjesluizen"), QStringLiteral("Houthaven"), QStringLiteral("Sixhaven"),
                              QStringLiteral("Marina Aeg")};
  bool Walked = false;
  TModalAnswers Answers([&Walked, &Folder, &Chosen](QWidget& W) {
    auto* Wizard = qobject_cast<TFormExport*>(&W);
    if (!Wizard || !Wizard->isVisible() || Walked) return;
    Walked = true;
    QPointer<TFormExport> Form(Wizard);
    QTimer::singleShot(0, Wizard, [Form, &Folder, &Chosen] {
      auto Next = [&Form] { QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton); };
      // setChecked sets the choice without emitting clicked, unlike the click() calls the import
      // steps use.
      Form->FrameType()->RadioButtonText()->setChecked(true);
      Form->FrameType()->RadioButtonTextWaypoints()->setChecked(true);
      Next();
      TFrameDataSelectItems& Picker = *Form->FrameDataSelect()->PickerWaypoints();
      HighlightRows(*Picker.ListViewFiltered(), Chosen);
      QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
      Next();
      Form->FrameDestination()->EditDestination()->setText(Folder + QStringLiteral("/harbours.txt"));
      TakeScreenshot(QStringLiteral("export"));
      Next();
      if (Form && Form->isVisible()) Form->reject();
    });
  });
  (*M.Actions())[TMainAction::FileExport]->trigger();
  EXPECT_TRUE(Walked);
  // The summary is compared exactly, including its mix of LF and CR characters.
  EXPECT_EQ(Answers.Last().toStdString(), "Export completed.\n\n\r 4 waypoint(s) exported.");
  const QByteArray Written = ReadFileBytes(Folder + QStringLiteral("/harbours.txt"));
  // Each chosen name must appear somewhere in the written file's bytes, encoded as UTF-8.
  for (const QString& Name : Chosen) EXPECT_TRUE(Written.contains(Name.toUtf8())) << Written.toStdString();
}

TEST_F(SailorsDay, S07d_WaypointsAreUploadedToAReceiver) {
  TFormHarvex4Main& M = Main();
  // An emulator with empty options, holding nothing; only what the upload sends is of interest.
  TGarminEmulator Gps({});
  INavMsgDevice* Before = nullptr;
  ASSERT_NO_FATAL_FAILURE(PutReceiverOn(Gps, Before));
  INavGPS* Receiver = Env().Boat->GetGPS();
  IKvError* E = nullptr;
  const QStringList Chosen = {QStringLiteral("Oranjesluizen"), QStringLiteral("Sixhaven")};
  TMessageWatch Messages;
  int Step = 0;
  QTimer Driver;
  // The upload wizard runs modally inside the trigger, so this 20 ms timer drives it; each page is
  // acted on once, in order, and only when its Next button is enabled, with Step recording how far
  // it got.
  QObject::connect(&Driver, &QTimer::timeout, &Driver, [&Step, &Chosen] {
    auto* Form = qobject_cast<TFormGPSUpload*>(QApplication::activeModalWidget());
    if (!Form || !Form->ButtonNext()->isEnabled()) return;
    if (Step == 0 && Form->Page() == TFormGPSUpload::PageInfo) {
      Step = 1;
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
    } else if (Step == 1 && Form->Page() == TFormGPSUpload::PageData) {
      Step = 2;
      TFrameDataSelectItems& Picker = *Form->DataSelect()->PickerWaypoints();
      HighlightRows(*Picker.ListViewFiltered(), Chosen);
      QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
      TakeScreenshot(QStringLiteral("upload"));
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
    } else if (Step == 2 && Form->Page() == TFormGPSUpload::PageNames) {
      Step = 3;
      QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton);
    }
  });
  Driver.start(20);
  (*M.Actions())[TMainAction::InstrumentsGPSUpload]->trigger();
  Driver.stop();
  EXPECT_EQ(Step, 3);
  // The message text is matched exactly as the program words it.
  EXPECT_TRUE(Messages.Texts.contains(QStringLiteral("Uploading has finshed."))) << Messages.Texts.join(u'|').toStdString();
  int Waypoints = 0;
  // The emulator's packet log is counted for packets with id 35; two are expected for the two
  // chosen waypoints.
  for (const auto& [Id, Data] : Gps.Packets()) Waypoints += Id == 35;
  EXPECT_EQ(Waypoints, 2);
  // Gives the boat's GPS back to the NMEA receiver's port taken in PutReceiverOn.
  Receiver->SetPort(Before, E);
}

// Every item a picker offers, groups' members included, chosen.
void ChooseAll(TFrameDataSelectItems& Picker) {
  QTreeView& View = *Picker.ListViewFiltered();
  const QAbstractItemModel& Model = *View.model();
  QStringList Names;
  // Collects every top-level row and its direct children, one level deep, so members of a group
  // are chosen along with the group.
  for (int R = 0; R < Model.rowCount(); ++R) {
    const QModelIndex Row = Model.index(R, 0);
    Names << Row.data().toString();
    for (int C = 0; C < Model.rowCount(Row); ++C) Names << Model.index(C, 0, Row).data().toString();
  }
  HighlightRows(View, Names);
  QTest::mouseClick(Picker.ButtonAdd(), Qt::LeftButton);
}

TEST_F(SailorsDay, S07e_ATripIsDownloadedFromAReceiver) {
  TFormHarvex4Main& M = Main();
  // The handheld holds two marks of the harbour, the route between them and the morning's track.
  TGarminEmulator::TOptions Held;
  Held.Waypoints = {{"PONTSTEIGER", "ferry", 52.3920, 4.8880}, {"SILODAM", "", 52.3850, 4.8920}};
  Held.Routes = {{0, "IJ WEST", {{"PONTSTEIGER", "ferry", 52.3920, 4.8880}, {"SILODAM", "", 52.3850, 4.8920}}}};
  // Track points are 60 s apart, starting at T0.
  const uint32_t T0 = 1100000000;
  Held.Tracks = {{"MORNING", {{52.3700, 4.9000, T0}, {52.3750, 4.8950, T0 + 60}, {52.3800, 4.8900, T0 + 120}}}};
  TGarminEmulator Gps(Held);
  INavMsgDevice* Before = nullptr;
  ASSERT_NO_FATAL_FAILURE(PutReceiverOn(Gps, Before));
  INavGPS* Receiver = Env().Boat->GetGPS();
  IKvError* E = nullptr;
  const int32_t Groups = Env().UserDatabase->GetGroupCount();
  const QDir Tracks(Env().TracksFolder);
  const QStringList TracksBefore = Tracks.entryList({QStringLiteral("*.trk")}, QDir::Files);
  // The track file must not exist before the download, so its presence afterwards can only come
  // from this step.
  ASSERT_FALSE(TracksBefore.contains(QStringLiteral("MORNING.trk")));
  // The wizard as the user goes through it, each page once it is ready: what the receiver holds,
  // everything of it, a new group, Finish.
  TMessageWatch Messages;
  int Step = 0;
  QTimer Driver;
  QObject::connect(&Driver, &QTimer::timeout, &Driver, [&Step] {
    auto* Form = qobject_cast<TFormGPSDownload*>(QApplication::activeModalWidget());
    if (!Form || !Form->ButtonNext()->isEnabled()) return;
    auto Next = [Form] { QTest::mouseClick(Form->ButtonNext(), Qt::LeftButton); };
    // The device page may or may not come first; it is passed without advancing Step, so the info
    // page is still expected as the first counted one.
    if (Step == 0 && Form->Page() == TFormGPSDownload::PageDevice) {
      Next();
    } else if (Step == 0 && Form->Page() == TFormGPSDownload::PageInfo) {
      Step = 1;
      Next();
    } else if (Step == 1 && Form->Page() == TFormGPSDownload::PageData) {
      Step = 2;
      ChooseAll(*Form->DataSelect()->PickerWaypoints());
      ChooseAll(*Form->DataSelect()->PickerRoutes());
      Next();
    } else if (Step == 2 && Form->Page() == TFormGPSDownload::PageTracks) {
      Step = 3;
      ChooseAll(*Form->DataSelectOther()->Picker(0));
      Next();
    } else if (Step == 3 && Form->Page() == TFormGPSDownload::PageProperties) {
      Step = 4;
      TFrameDownloadProperties& P = *Form->Properties();
      // A new group named "IJ trip" receives the downloaded waypoints; the checks below find it by
      // that name.
      P.RadioButtonGroupNew()->click();
      QTest::keyClicks(P.EditWaypointGroup(), QStringLiteral("IJ trip"));
      TakeScreenshot(QStringLiteral("download"));
      Next();
    }
  });
  Driver.start(20);
  (*M.Actions())[TMainAction::InstrumentsGPSDownload]->trigger();
  Driver.stop();
  // The port is given back before any assertion, so a failing check cannot leave the GPS on the
  // emulator, which is destroyed at the end of the step.
  Receiver->SetPort(Before, E);
  EXPECT_EQ(Step, 4);
  ASSERT_FALSE(Messages.Texts.isEmpty());
  EXPECT_TRUE(Messages.Texts.last().startsWith(QStringLiteral("Download completed."))) << Messages.Texts.join(u'|').toStdString();

  // In the user data as a new group, the route on the chart, the track in its folder.
  ASSERT_EQ(Env().UserDatabase->GetGroupCount(), Groups + 1);
  const IWaypointGroup* Trip = nullptr;
  for (int32_t I = 0; I < Env().UserDatabase->GetGroupCount(); ++I)
    if (GetWaypointItemName(Env().UserDatabase->GetGroup(I)) == QStringLiteral("IJ trip")) Trip = Env().UserDatabase->GetGroup(I);
  ASSERT_NE(Trip, nullptr);
  EXPECT_EQ(Trip->GetWaypointCount(), 2);
  // Downloaded data is expected to be visible: the group among the visible groups and the route
  // among the visible routes.
  EXPECT_TRUE(Env().VisibleGroups->Find(Trip));
  const IWaypointRoute* Route = nullptr;
  for (int32_t I = 0; I < Env().UserDatabase->GetRouteCount(); ++I)
    if (GetWaypointItemName(Env().UserDatabase->GetRoute(I)) == QStringLiteral("IJ WEST")) Route = Env().UserDatabase->GetRoute(I);
  ASSERT_NE(Route, nullptr);
  EXPECT_EQ(Route->GetPointCount(), 2);
  EXPECT_GE(Env().VisibleRoutes->IndexOf(Route), 0);
  ASSERT_TRUE(Tracks.exists(QStringLiteral("MORNING.trk"))) << Tracks.entryList(QDir::Files).join(u',').toStdString();
  // The track's name is read back from the file itself, not from the file name.
  EXPECT_EQ(GetNavTrackNameFromFile(Tracks.filePath(QStringLiteral("MORNING.trk")), E), QStringLiteral("MORNING"));
  TakeScreenshot(QStringLiteral("downloaded"));
}

QString BackupFolder() { return TestHome() + QStringLiteral("/Backups"); }

TEST_F(SailorsDay, S08_ABackupIsMadeAndRestored) {
  TFormHarvex4Main& M = Main();
  TMainActions& A = *M.Actions();
  QDir().mkpath(BackupFolder());
  // Routes are counted through the waypoint manager and waypoints through the user database; the
  // same two counts are compared after the restore.
  const int32_t Routes = Env().WaypointManager->GetRouteCount();
  const int32_t Waypoints = Env().UserDatabase->GetWaypointCount();
  ASSERT_GT(Routes, 0);
  ASSERT_GT(Waypoints, 0);
  {
    TModalAnswers Answers([](QWidget& W) {
      auto* F = qobject_cast<TFormBackup*>(&W);
      if (!F || !F->isVisible()) return;
      // The folder as its browse dialog gives it; the name typed.
      F->SelectFolder(BackupFolder() + u'/');
      F->EditBackupCreateFile()->setFocus();
      F->EditBackupCreateFile()->selectAll();
      QTest::keyClicks(F->EditBackupCreateFile(), QStringLiteral("Evening.hvbu"));
      F->ButtonBackup()->setFocus();
      TakeScreenshot(QStringLiteral("backup"));
      // The backup button is pressed from a zero-delay timer so that questions it asks are
      // answered by this same answerer.
      PressLater(*F, *F->ButtonBackup());
    });
    A[TMainAction::FileBackupCreate]->trigger();
  }
  const QString File = BackupFolder() + QStringLiteral("/Evening.hvbu");
  ASSERT_TRUE(QFileInfo::exists(File));

  // The day's data lost, then restored from the backup: the window closes, the program restores
  // and starts again, as main() does.
  IKvError* Error = nullptr;
  while (Env().UserDatabase->GetWaypointCount() > 0) Env().UserDatabase->GetWaypoint(0)->Delete(Error);
  ASSERT_EQ(Error, nullptr);
  while (Env().WaypointManager->GetRouteCount() > 0) Env().DeleteRoute(Env().WaypointManager->GetRoute(0), false);
  {
    TModalAnswers Answers([](QWidget& W) {
      auto* F = qobject_cast<TFormBackup*>(&W);
      // Once its look at the backup has come back.
      if (!F || !F->isVisible() || F->ContentsKnown() != TFormBackup::TContentsKnown::Known) return;
      // The backup just made is proposed.
      EXPECT_EQ(QDir::cleanPath(F->Folder() + F->FileName()), QDir::cleanPath(BackupFolder() + QStringLiteral("/Evening.hvbu")));
      TakeScreenshot(QStringLiteral("restore"));
      PressLater(*F, *F->ButtonBackup());
    });
    A[TMainAction::FileBackupRestore]->trigger();
  }
  ASSERT_TRUE(M.PendingRestore);
  // Copied out before Main is reset, because the pending restore lives in the window and M refers
  // to it; after the reset M must not be used.
  const TFormHarvex4Main::TPendingRestore Pending = *M.PendingRestore;
  Day().Main.reset();
  // The restore runs with no window open, between the old window and the new one, as main() does.
  const TRestoreResult Result = RestoreUserBackup(Pending.FileName, Pending.Contents, Pending.Places, {});
  ASSERT_TRUE(Result.Restored) << Result.Error.toStdString();
  OpenMainWindow();
  QTRY_VERIFY_WITH_TIMEOUT(MainStarted(), 20000);
  {
    // The answerer takes the result message so ShowRestoreResult does not block.
    TModalAnswers Seen;
    ShowRestoreResult(Result);
  }
  EXPECT_EQ(Env().UserDatabase->GetWaypointCount(), Waypoints);
  EXPECT_EQ(Env().WaypointManager->GetRouteCount(), Routes);
  TakeScreenshot(QStringLiteral("restored"));
}

TEST_F(SailorsDay, S09_NightView) {
  TMainActions& A = *Main().Actions();
  A[TMainAction::ViewNightScreen]->trigger();
  // The night screen toggles with the same action, so the second trigger at the end must turn it
  // off again for S10.
  ASSERT_TRUE(NightScreen()->IsActive());
  TakeScreenshot(QStringLiteral("night"));
  {
    // The information message in night view, pictured once it is on the screen, then answered.
    QTimer Poll;
    // MessageDlg below blocks, so this timer finds the dialog; it is stopped before the picture
    // because TakeScreenshot's wait runs the event loop and would fire it again and click a second
    // time.
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [&Poll] {
      auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!Form || !QTest::qWaitForWindowExposed(Form)) return;
      Poll.stop();
      TakeScreenshot(QStringLiteral("night-message"));
      Form->Button(mbOK)->click();
    });
    Poll.start(20);
    // mrOk must come back from the OK click made inside the timer.
    EXPECT_EQ(MessageDlg(QStringLiteral("The tide turns at 14:10."), mtInformation, {mbOK}, 0), mrOk);
  }
  A[TMainAction::ViewNightScreen]->trigger();
  EXPECT_FALSE(NightScreen()->IsActive());
}

TEST_F(SailorsDay, S10_ShutDownAndARestartRestoresEverything) {
  // Taken before shutting down; the restart must bring back the same view position in radians to
  // within 1e-6, the chart, the data counts, the logbook folders and the GRIB list.
  const TGeoPoint View = *Main().ViewerMain()->Viewer()->GetViewPosition();
  const int32_t Waypoints = Env().UserDatabase->GetWaypointCount();
  const int32_t Routes = Env().WaypointManager->GetRouteCount();
  const QString Logbooks = Env().LogbookFolder;
  // Counts the logbook folder's subdirectories; there must be at least one from S06 and the same
  // number after the restart.
  const qsizetype LogbookFiles = QDir(Logbooks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  StopProgram();
  // The language chosen in S01 is in the registry, so no question is expected; none is answered
  // here, so one would block the run.
  ASSERT_TRUE(StartProgram());  // no language question this time: it would block here
  TFormHarvex4Main& M = OpenMainWindow();
  QTRY_VERIFY_WITH_TIMEOUT(MainStarted(), 20000);
  EXPECT_EQ(GetCurrentLanguage(), 1);
  const TGeoPoint Again = *M.ViewerMain()->Viewer()->GetViewPosition();
  EXPECT_NEAR(Again.Latitude, View.Latitude, 1e-6);
  EXPECT_NEAR(Again.Longitude, View.Longitude, 1e-6);
  EXPECT_NE(M.ViewerMain()->Viewer()->GetCalibration(), nullptr) << "the harbour chart is shown again";
  EXPECT_EQ(Env().UserDatabase->GetWaypointCount(), Waypoints);
  EXPECT_EQ(Env().WaypointManager->GetRouteCount(), Routes);
  EXPECT_GT(LogbookFiles, 0);
  EXPECT_EQ(QDir(Env().LogbookFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), LogbookFiles);
  EXPECT_EQ(ReadGRIBFiles().size(), 1u);
  TakeScreenshot(QStringLiteral("restarted"));
  // Leaves everything torn down, so Day's destructor at process exit finds nothing left to
  // destroy.
  StopProgram();
}

}  // namespace
