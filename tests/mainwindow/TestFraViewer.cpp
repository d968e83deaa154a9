#include <mainwindow/FraViewer.h>
#include <mainwindow/KvNavViewerControl.h>
#include <mainwindow/RouteManagerCommand.h>
#include <userdata/FrmRouteManager.h>

#include <core/AppReg.h>
#include <core/Harvex4NavEnv.h>
#include <core/Harvex4Registry.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibCharts.h>
#include <core/KvLibWaypoints.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <kvlib/base/KvLanguage.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/charts/KvZRC2Collections.h>
#include <kvlib/charts/KvZRC2TileManager.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/routes/KvNavRoute.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "support/ChartFixtures.h"
#include "support/MessageAnswer.h"
#include "support/StoredView.h"
#include "support/WidgetPictures.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Deg = std::numbers::pi / 180.0;
// The boat lies on the first chart, away from the view's centre.
constexpr double BoatLat = 54.13, BoatLon = 10.06;

// Two charts side by side, installed by the chart installer, and the navigation environment on
// the real engine, whose installed charts hand their changes to the frames as the main window does.
class FrameViewerTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    const QString Folder = FHome + QStringLiteral("/charts");
    QDir().mkpath(Folder);
    TTestChart Kiel;
    Kiel.Title = QStringLiteral("Kiel Harbour");
    Kiel.Number = QStringLiteral("K-1");
    WriteTestGeoTiff(Folder + QStringLiteral("/kiel.tif"), Kiel,
                     {{"CHART_TITLE", Kiel.Title}, {"CHART_NUMBER", Kiel.Number}, {"CHART_EDITION", "3"}});
    TTestChart East = Kiel;
    East.Title = QStringLiteral("Eastern Approach");
    East.Number = QStringLiteral("E-2");
    East.West = 10.2;
    East.East = 10.4;
    WriteTestGeoTiff(Folder + QStringLiteral("/east.tif"), East,
                     {{"CHART_TITLE", East.Title}, {"CHART_NUMBER", East.Number}});
    ASSERT_EQ(InstallTestCharts(Folder, QStringLiteral("Test")), 0);
    MakeEnv();
    ASSERT_EQ(FEnv->InstalledCharts->ProductCount(), 2);
    // Each case puts in use what it shows (the first run put both charts in use).
    UseCharts(0, 0);
  }
  void MakeEnv() {
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    P.OnChartsChanged = [this](TInstalledCharts* Sender, const std::vector<TInstalledChart*>&) {
      for (const auto& F : FFrames) F->FillChartList(*Sender);
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    // The tide stations are read in the background; their arrival is no change of the cases here.
    FEnv->WaitForTideStations();
    FEnv->OnNavChange = [this](TNavChange& C) { FLog.push_back("kind " + std::to_string(C.Kind)); };
  }
  void TearDown() override {
    FFrames.clear();
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  TFrameViewer& NewFrame(const QString& Name = QStringLiteral("ViewerMain"), uint16_t Bit = 1) {
    FFrames.push_back(std::make_unique<TFrameViewer>(nullptr, Name, QStringLiteral("Main chart viewer"), Bit, Bit, *FEnv));
    TFrameViewer& F = *FFrames.back();
    F.resize(640, 420);
    F.show();
    F.OnViewerEvent = [this](TFrameViewer*, TNavViewerEvent& E) { FLog.push_back("event " + std::to_string(E.Code)); };
    F.OnViewChanged = [this](TFrameViewer*) { FLog.push_back("view"); };
    return F;
  }
  TInstalledChart* Chart(int Index) const { return FEnv->InstalledCharts->GetProduct(Index); }
  // "E-2 ..." sorts before "K-1 ...".
  TInstalledChart* EastChart() const { return Chart(0); }
  TInstalledChart* KielChart() const { return Chart(1); }
  void UseCharts(uint16_t KielMask, uint16_t EastMask) {
    KielChart()->UseMask = KielMask;
    EastChart()->UseMask = EastMask;
    FEnv->InstalledCharts->ApplySelection(false);
  }
  static QStringList ComboTexts(const QComboBox& Combo) {
    QStringList L;
    for (int I = 0; I < Combo.count(); ++I) L << Combo.itemText(I);
    return L;
  }
  void PutBoat() { FEnv->Boat->SetPosition(BoatLat * Deg, BoatLon * Deg); }
  // A panel printed turned (20 degrees) and the coast chart around it, coarse as the world base
  // chart is, installed as a user installs charts, in a new environment; the panel's product.
  TInstalledChart* InstallTurnedPanel() {
    FFrames.clear();
    FEnv.reset();
    const QString Folder = FHome + QStringLiteral("/turned");
    QDir().mkpath(Folder);
    TTestChart Coast;
    Coast.Title = QStringLiteral("Coast");
    Coast.Number = QStringLiteral("C-9");
    Coast.North = 57;
    Coast.South = 51;
    Coast.West = 4;
    Coast.East = 16;
    WriteTestKap(Folder + QStringLiteral("/coast.kap"), Coast);
    TTestChart Panel;
    Panel.Title = QStringLiteral("Turned Panel");
    Panel.Number = QStringLiteral("P-7");
    Panel.West = 10.4;
    Panel.East = 10.6;
    Panel.Skew = 20;
    Panel.Mercator = true;
    WriteTestKap(Folder + QStringLiteral("/panel.kap"), Panel);
    if (InstallTestCharts(Folder, QStringLiteral("Turned")) != 0) return nullptr;
    MakeEnv();
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
      if (Chart(I)->Number == QStringLiteral("P-7")) return Chart(I);
    return nullptr;
  }
  // Only the panel in the views of Mask, and the coast chart too when Behind; saved for the next
  // start when Save.
  void UseTurnedPanel(const TInstalledChart* Panel, bool Behind, uint16_t Mask, bool Save = false) {
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
      Chart(I)->UseMask = (Chart(I) == Panel || (Behind && Chart(I)->Number == QStringLiteral("C-9"))) ? Mask : 0;
    FEnv->InstalledCharts->ApplySelection(Save);
  }
  static TGeoPixel PixelOf(const TFrameViewer& F, double Lat, double Lon) {
    TGeoPixel P;
    EXPECT_TRUE(F.Viewer()->GetCalibration()->GeoToPixel({Lat * Deg, Lon * Deg}, P));
    return P;
  }
  static QStringList ValueNames(const QString& Key) {
    QStringList Names;
    IKvError* E = nullptr;
    AppRegGetValueNames(GetAppReg(), 1, Key, Names, E);
    EXPECT_EQ(E, nullptr);
    return Names;
  }

  // Pictures of F as it is drawn now, in day and in night view: Name-day and Name-night.
  void SaveDayAndNight(TFrameViewer& F, const QString& Name) {
    for (const bool Night : {false, true}) {
      std::unique_ptr<TNightView> NightView;
      if (Night) NightView = std::make_unique<TNightView>();
      for (int Round = 0; Round < 2; ++Round) {
        F.Viewer()->grab();
        FEnv->TileManager->WaitForRequests();
      }
      EXPECT_FALSE(SaveWidgetPicture(F, Name + (Night ? QStringLiteral("-night") : QStringLiteral("-day"))).isEmpty());
    }
  }

  struct TPictureCase {
    const char* Name;
    int Language;
    bool Night;
  };
  // Runs Picture once per case, in its language and view, without frames from before.
  template <class F>
  void ForPictureCases(std::initializer_list<TPictureCase> Cases, F&& Picture) {
    NightScreenAttach(GetNightScreen());
    for (const TPictureCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      SetCurrentLanguage(C.Language);
      std::unique_ptr<TNightView> Night;
      if (C.Night) Night = std::make_unique<TNightView>();
      FFrames.clear();
      Picture(C);
    }
    SetCurrentLanguage(1);
    FFrames.clear();
    NightScreenAttach(nullptr);
  }
  // A user waypoint at (Lat, Lon) degrees, shown in the views.
  IWaypoint* AddWaypoint(double Lat, double Lon) {
    IKvError* Error = nullptr;
    if (FEnv->VisibleGroups->GetCount() == 0) FEnv->VisibleGroups->Add(FEnv->WaypointManager->GetDefaultGroup());
    IWaypoint* W = FEnv->UserDatabase->AddWaypoint({Lat * Deg, Lon * Deg, 0}, nullptr, Error);
    EXPECT_EQ(Error, nullptr);
    FEnv->UpdateVisibleWaypoints();
    return W;
  }
  // The mouse rests at Pixel of the view, as a user's mouse would.
  static void MouseAt(TFrameViewer& F, QPointF Pixel) {
    QMouseEvent Move(QEvent::MouseMove, Pixel, F.Viewer()->mapToGlobal(Pixel), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(F.Viewer(), &Move);
  }
  // A calibrated view of the Kiel chart with the mouse on (Lat, Lon), and its menu built.
  TFrameViewer& MenuAt(double Lat, double Lon) {
    // A frame made now gets the charts that change after it.
    UseCharts(0, 0);
    TFrameViewer& F = NewFrame();
    F.LoadSettings(true);
    F.SetTrackingMode(NavTrackingNone);
    UseCharts(1, 0);
    F.Viewer()->SelectChart(KielChart()->Chart.get());
    const TGeoPixel P = PixelOf(F, Lat, Lon);
    MouseAt(F, QPointF(P.X, P.Y));
    F.BuildPopupMenu();
    return F;
  }
  // The menu's item (in any submenu) with Text, or nullptr.
  static QAction* MenuItem(const QMenu& Menu, const QString& Text) {
    for (QAction* A : Menu.actions()) {
      if (A->text() == Text) return A;
      if (A->menu())
        if (QAction* In = MenuItem(*A->menu(), Text)) return In;
    }
    return nullptr;
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::vector<std::unique_ptr<TFrameViewer>> FFrames;
  std::vector<std::string> FLog;
};

// Runs Call and closes the one message dialog it shows; the dialog's text, or "" without one.
template <class F>
QString MessageOf(F&& Call) {
  QString Shown;
  QTimer Answer;
  Answer.setSingleShot(true);
  QObject::connect(&Answer, &QTimer::timeout, [&Shown] {
    if (auto* Form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
      Shown = Form->Message()->text();
      Form->done(mrOk);
    } else if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Another dialog: its name, and closed with Escape.
      Shown = Dialog->objectName();
      Dialog->reject();
    }
  });
  Answer.start(0);
  Call();
  return Shown;
}

TEST_F(FrameViewerTest, ConstructionBindsTheViewerAndHidesTheModesTheUserCannotChoose) {
  TFrameViewer& F = NewFrame();
  EXPECT_EQ(F.objectName(), QStringLiteral("ViewerMain"));
  EXPECT_EQ(F.ViewerBit(), 1);
  EXPECT_EQ(F.Viewer()->GetViewerMask(), 1);
  EXPECT_EQ(F.Caption(), QStringLiteral("Main chart viewer"));
  EXPECT_TRUE(F.PopupEnabled);
  EXPECT_TRUE(F.KeysEnabled);
  EXPECT_FALSE(F.CollapseHot());
  EXPECT_FALSE(F.CollapsePressed());
  for (int32_t Mode = 0; Mode < 8; ++Mode)
    EXPECT_EQ(F.ActionTracking(Mode)->isVisible(),
              Mode == NavTrackingNone || Mode == NavTrackingChartUp || Mode == NavTrackingNorthUp)
        << Mode;
  // The boat and the shown lists of the environment reach the engine.
  EXPECT_EQ(F.Viewer()->NavViewer()->GetBoat(), FEnv->Boat.get());
  EXPECT_EQ(F.Viewer()->NavViewer()->GetVisibleTracks(), FEnv->VisibleTracks.get());
}

TEST_F(FrameViewerTest, ChartComboFollowsTheUseAndAppliedMasks) {
  TFrameViewer& Main = NewFrame();
  TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), 2);
  UseCharts(1, 3);
  EXPECT_EQ(ComboTexts(*Main.ComboBoxCharts()), QStringList({EastChart()->DisplayName, KielChart()->DisplayName}));
  EXPECT_EQ(Main.Viewer()->GetChartCount(), 2);
  EXPECT_EQ(ComboTexts(*Extra.ComboBoxCharts()), QStringList({EastChart()->DisplayName}));
  EXPECT_EQ(Extra.Viewer()->GetChartCount(), 1);
  EXPECT_EQ(Main.ComboBoxCharts()->currentIndex(), -1);

  // Choosing a chart shows it, ends tracking and tells the main window which.
  Main.SetTrackingMode(NavTrackingNorthUp);
  FLog.clear();
  Main.ComboBoxCharts()->setCurrentIndex(1);
  emit Main.ComboBoxCharts()->activated(1);
  EXPECT_EQ(Main.Viewer()->GetActiveChart()->GetChart(), KielChart()->Chart.get());
  EXPECT_EQ(Main.Viewer()->GetTrackingMode(), NavTrackingNone);
  EXPECT_EQ(FLog, (std::vector<std::string>{"view", "event 1"}));

  // Another chart leaving keeps the choice; the chosen one leaving clears it.
  UseCharts(1, 2);
  EXPECT_EQ(ComboTexts(*Main.ComboBoxCharts()), QStringList({KielChart()->DisplayName}));
  EXPECT_EQ(Main.ComboBoxCharts()->currentIndex(), 0);
  EXPECT_EQ(Main.Viewer()->GetChartCount(), 1);
  UseCharts(2, 3);
  EXPECT_EQ(ComboTexts(*Main.ComboBoxCharts()), QStringList({EastChart()->DisplayName}));
  EXPECT_EQ(Main.ComboBoxCharts()->currentIndex(), -1);
  EXPECT_EQ(Main.Viewer()->GetChartCount(), 1);
  EXPECT_EQ(Extra.Viewer()->GetChartCount(), 2);
  UseCharts(0, 0);
  EXPECT_EQ(Main.ComboBoxCharts()->count(), 0);
  EXPECT_EQ(Main.Viewer()->GetChartCount(), 0);
  EXPECT_EQ(Extra.Viewer()->GetChartCount(), 0);
}

TEST_F(FrameViewerTest, CollectionsComboKeepsEqualNamesAndAppliesTheChosenOne) {
  TFrameViewer& F = NewFrame();
  IZRC2ChartCollectionManager* Manager = FEnv->InstalledCharts->CollectionManager();
  ASSERT_NE(Manager, nullptr);
  IZRC2ChartCollection* Harbour = AddChartCollection(Manager, QStringLiteral("Harbour"));
  Harbour->AddChart(&KielChart()->ChartGUID);
  AddChartCollection(Manager, QStringLiteral("approach"))->AddChart(&EastChart()->ChartGUID);
  AddChartCollection(Manager, QStringLiteral("Harbour"));
  F.FillChartCollectionList();
  EXPECT_EQ(ComboTexts(*F.ComboBoxChartCollections()),
            QStringList({QStringLiteral("approach"), QStringLiteral("Harbour"), QStringLiteral("Harbour")}));
  EXPECT_EQ(F.ComboBoxChartCollections()->currentIndex(), -1);

  const int Index = F.ComboBoxChartCollections()->findData(QVariant::fromValue(reinterpret_cast<quintptr>(Harbour)));
  ASSERT_GE(Index, 0);
  F.ComboBoxChartCollections()->setCurrentIndex(Index);
  emit F.ComboBoxChartCollections()->activated(Index);
  EXPECT_EQ(KielChart()->UseMask, 1);
  EXPECT_EQ(EastChart()->UseMask, 0);
  EXPECT_EQ(ComboTexts(*F.ComboBoxCharts()), QStringList({KielChart()->DisplayName}));
  EXPECT_EQ(F.Viewer()->GetChartCount(), 1);

  // An entry whose collection is gone since the list was filled changes nothing.
  const int Approach = 0;
  Manager->DeleteCollection(reinterpret_cast<IZRC2ChartCollection*>(
      F.ComboBoxChartCollections()->itemData(Approach).value<quintptr>()));
  F.ComboBoxChartCollections()->setCurrentIndex(Approach);
  emit F.ComboBoxChartCollections()->activated(Approach);
  EXPECT_EQ(KielChart()->UseMask, 1);
  EXPECT_EQ(EastChart()->UseMask, 0);
}

// The state the keys change, as one line.
QString KeyState(const TFrameViewer& F) {
  const TNavDataState S = F.Env().Boat->GetNavData()->GetState();
  return QStringLiteral("mode=%1 toolbar=%2 bounds=%3 lock=%4 current=%5 charts-list=%6 collections-list=%7")
      .arg(F.Viewer()->GetTrackingMode())
      .arg(F.GetToolbarVisible())
      .arg(F.GetShowChartBounds())
      .arg(F.Viewer()->GetLockAt100())
      .arg(S.Current.Speed > 0)
      .arg(F.ComboBoxCharts()->view()->isVisible())
      .arg(F.ComboBoxChartCollections()->view()->isVisible());
}

TEST_F(FrameViewerTest, KeyTable) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  AddChartCollection(FEnv->InstalledCharts->CollectionManager(), QStringLiteral("All"));
  F.FillChartCollectionList();
  PutBoat();
  ASSERT_TRUE(F.Viewer()->CanTrack());
  INavData* Data = FEnv->Boat->GetNavData();
  struct {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int32_t StartMode;
    const char* State;  // after the key, from mode StartMode, toolbar shown, bounds and lock off, a current set
    std::vector<std::string> Log;
    const char* Message;
  } const Cases[] = {
      {"Digit1None", Qt::Key_1, Qt::NoModifier, 6,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"Digit2KeepsTheMode", Qt::Key_2, Qt::NoModifier, 6,
       "mode=6 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"Digit3ChartUp", Qt::Key_3, Qt::NoModifier, 0,
       "mode=2 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"Digit7NorthUp", Qt::Key_7, Qt::NoModifier, 0,
       "mode=6 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"Digit8KeepsTheMode", Qt::Key_8, Qt::ShiftModifier, 2,
       "mode=2 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"Space", Qt::Key_Space, Qt::NoModifier, 0,
       "mode=0 toolbar=0 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"CtrlSpace", Qt::Key_Space, Qt::ControlModifier, 0,
       "mode=0 toolbar=0 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"CtrlBIsNotTheBounds", Qt::Key_B, Qt::ControlModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"CtrlShiftB", Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"CtrlShiftAltV", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=0 charts-list=0 collections-list=0", {}, ""},
      {"CtrlShiftV", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"F8", Qt::Key_F8, Qt::NoModifier, 2,
       "mode=2 toolbar=1 bounds=0 lock=1 current=1 charts-list=0 collections-list=0", {"view"}, ""},
      {"CtrlF9", Qt::Key_F9, Qt::ControlModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=1 collections-list=0", {}, ""},
      {"F9", Qt::Key_F9, Qt::NoModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=1", {}, ""},
      {"ShiftF9", Qt::Key_F9, Qt::ShiftModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
      {"CtrlEnter", Qt::Key_Return, Qt::ControlModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {"view"},
       "FormChartManager"},
      {"ShiftEnter", Qt::Key_Return, Qt::ShiftModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {},
       "OnFrameViewerProperties: Event not linked"},
      {"CtrlShiftEnter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 0,
       "mode=0 toolbar=1 bounds=0 lock=0 current=1 charts-list=0 collections-list=0", {}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    F.SetTrackingMode(C.StartMode);
    F.SetToolbarVisible(true);
    F.SetShowChartBounds(false);
    F.SetLockAt100(false);
    TNavDataState S = Data->GetState();
    S.Current = {0.5, 1.0};
    Data->SetState(S);
    FLog.clear();
    const QString Shown = MessageOf([&] { QTest::keyClick(F.Viewer(), C.Key, C.Mods); });
    EXPECT_EQ(KeyState(F), QString::fromLatin1(C.State));
    EXPECT_EQ(FLog, C.Log);
    EXPECT_EQ(Shown, QString::fromLatin1(C.Message));
    F.ComboBoxCharts()->hidePopup();
    F.ComboBoxChartCollections()->hidePopup();
  }

  // With the properties handler linked, Shift+Enter reaches it; with the keys off nothing works.
  int Properties = 0;
  F.OnFrameViewerProperties = [&Properties](TFrameViewer*) { ++Properties; };
  QTest::keyClick(F.Viewer(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Properties, 1);
  F.KeysEnabled = false;
  F.SetTrackingMode(NavTrackingNone);
  QTest::keyClick(F.Viewer(), Qt::Key_3);
  QTest::keyClick(F.Viewer(), Qt::Key_Space);
  EXPECT_EQ(F.Viewer()->GetTrackingMode(), NavTrackingNone);
  EXPECT_TRUE(F.GetToolbarVisible());
}

TEST_F(FrameViewerTest, DigitKeysDoNothingWhileTheViewCannotTrack) {
  TFrameViewer& F = NewFrame();
  PutBoat();
  ASSERT_FALSE(F.Viewer()->CanTrack());  // no chart, no calibration
  F.SetTrackingMode(NavTrackingNone);
  FLog.clear();
  QTest::keyClick(F.Viewer(), Qt::Key_3);
  EXPECT_EQ(F.Viewer()->GetTrackingMode(), NavTrackingNone);
  EXPECT_TRUE(FLog.empty());
}

TEST_F(FrameViewerTest, WheelZoomKeepsTheTrackedBoatInPlace) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  TNavViewerControl& V = *F.Viewer();
  auto Wheel = [&V](QPoint At, int Delta) {
    QWheelEvent E(QPointF(At), QPointF(V.mapToGlobal(At)), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&V, &E);
  };

  // Without tracking the map point under the mouse stays.
  TGeoPoint Under;
  ASSERT_TRUE(V.GetCalibration()->PixelToGeo({40, 30}, Under));
  double Scale = V.Engine()->GetScale();
  Wheel({40, 30}, 120);
  EXPECT_NEAR(Scale / V.Engine()->GetScale(), 2.0, 1e-9);
  TGeoPixel P;
  ASSERT_TRUE(V.GetCalibration()->GeoToPixel(Under, P));
  EXPECT_NEAR(P.X, 40, 1e-6);
  EXPECT_NEAR(P.Y, 30, 1e-6);

  // Tracking: the boat stays where it is, wherever the mouse is.
  PutBoat();
  F.SetTrackingMode(NavTrackingNorthUp);
  V.UpdateView();
  ASSERT_TRUE(V.IsTrackingActive());
  const TGeoPixel Boat = PixelOf(F, BoatLat, BoatLon);
  Scale = V.Engine()->GetScale();
  Wheel({20, 20}, -120);
  EXPECT_NEAR(Scale / V.Engine()->GetScale(), 0.5, 1e-9);
  const TGeoPixel After = PixelOf(F, BoatLat, BoatLon);
  EXPECT_NEAR(After.X, Boat.X, 1e-6);
  EXPECT_NEAR(After.Y, Boat.Y, 1e-6);

  // A point outside the frame does not zoom.
  Scale = V.Engine()->GetScale();
  V.OnMouseWheel(&V, 0, -5000, 10, 120);
  EXPECT_EQ(V.Engine()->GetScale(), Scale);
}

TEST_F(FrameViewerTest, DoubleClickShowsTheChartAtFullSizeAroundThePointInNormalAndRouteMode) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  TNavViewerControl& V = *F.Viewer();
  const double Full = V.Engine()->GetScale();
  struct {
    const char* Name;
    int32_t Mode;
    bool Zooms;
  } const Cases[] = {{"Normal", NavMouseNormal, true}, {"Route", NavMouseRouteEdit, true},
                     {"Distance", NavMouseDistance, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    F.SetViewerMode(C.Mode);
    V.ZoomAt(0.5, *V.GetViewCenterPixel());
    // A point on the chart, away from the centre.
    const QPoint At(V.width() / 2 + 40, V.height() / 2 + 30);
    TGeoPoint Under;
    ASSERT_TRUE(V.GetCalibration()->PixelToGeo({double(At.x()), double(At.y())}, Under));
    QTest::mouseMove(&V, At);
    QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(At), QPointF(V.mapToGlobal(At)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&V, &Double);
    QTest::mouseRelease(&V, Qt::LeftButton, {}, At);
    EXPECT_NEAR(V.Engine()->GetScale(), C.Zooms ? Full : Full * 2, Full * 1e-9);
    TGeoPixel P;
    ASSERT_TRUE(V.GetCalibration()->GeoToPixel(Under, P));
    EXPECT_NEAR(P.X, At.x(), 0.5);
    EXPECT_NEAR(P.Y, At.y(), 0.5);
    V.SetPositionAtPixel(*V.GetViewPosition(), *V.GetViewCenterPixel());
  }
  F.SetViewerMode(NavMouseNormal);
}

TEST_F(FrameViewerTest, FindGPSPositionPutsTheBoatAtTheTrackingPoint) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  PutBoat();
  F.SetTrackingMode(NavTrackingNone);
  F.Viewer()->Pan(150, -40);
  QTest::keyClick(F.Viewer(), Qt::Key_F5);
  float X = 0, Y = 0;
  F.Viewer()->GetTrackingPoint(X, Y);
  const IGeodeticCalibration* C = F.Viewer()->GetCalibration();
  const TGeoPixel Boat = PixelOf(F, BoatLat, BoatLon);
  EXPECT_NEAR(Boat.X, C->GetWidth() * double(X) - 0.5, 1e-6);
  EXPECT_NEAR(Boat.Y, C->GetHeight() * double(Y) - 0.5, 1e-6);
}

TEST_F(FrameViewerTest, EngineEventsReachTheEnvironmentOrTheMainWindowWithTheirCodes) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  const TGeoPoint First{BoatLat * Deg, BoatLon * Deg};
  INavRoute* Route = FEnv->EditRoute(nullptr, &First, false);
  ASSERT_NE(Route, nullptr);
  ASSERT_GE(Route->GetPointCount(), 1);
  INavRoutePoint* Point = Route->GetPoint(0);
  FEnv->OnConfirmDelete = [this](TNavConfirmDelete& Q) {
    FLog.push_back("confirm " + std::to_string(Q.Kind));
    Q.Confirm = false;
  };
  std::vector<void*> Objects;
  F.OnViewerEvent = [&](TFrameViewer* Sender, TNavViewerEvent& E) {
    EXPECT_EQ(Sender, &F);
    FLog.push_back("event " + std::to_string(E.Code));
    Objects.push_back(E.Object);
  };
  struct {
    int32_t Code;
    std::vector<std::string> Log;
  } const Cases[] = {
      {NavEventRoutePointMoved, {"kind 12"}},     {NavEventRoutePointAdded, {"kind 14"}},
      {NavEventRoutePointInserted, {"kind 14"}},  {NavEventRoutePointDelete, {"confirm 1"}},
      {NavEventRoutePointSelected, {"kind 15"}},  {NavEventViewChanged, {"event 2"}},
      {NavEventRouteListChanged, {"event 12"}},   {NavEventTrackPointClicked, {"event 16"}},
      {NavEventWaypointSelected, {"event 22"}},   {NavEventReplayChanged, {"event 24"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Code);
    FLog.clear();
    Objects.clear();
    TFrameViewer::ViewerCallback(&F, {C.Code, Point});
    EXPECT_EQ(FLog, C.Log);
    for (void* O : Objects) EXPECT_EQ(O, Point);  // passed on unchanged
  }

  std::vector<int32_t> Notified;
  F.OnNotify = [&Notified](TFrameViewer*, const TNavViewerEvent& N) { Notified.push_back(N.Code); };
  TFrameViewer::ViewerNotify(&F, {NavNotifySetMark, nullptr});
  EXPECT_EQ(Notified, std::vector<int32_t>{NavNotifySetMark});

  // A drag of the view by the user comes from the engine itself.
  FEnv->EndEditRoute(false);
  FLog.clear();
  QTest::mousePress(F.Viewer(), Qt::LeftButton, {}, QPoint(200, 150));
  QMouseEvent Move(QEvent::MouseMove, QPointF(260, 170), QPointF(F.Viewer()->mapToGlobal(QPoint(260, 170))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(F.Viewer(), &Move);
  QTest::mouseRelease(F.Viewer(), Qt::LeftButton, {}, QPoint(260, 170));
  EXPECT_NE(std::find(FLog.begin(), FLog.end(), "event 2"), FLog.end());
}

TEST_F(FrameViewerTest, CursorIsSetOnTheViewNeverForTheWholeApplication) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  PutBoat();
  F.Viewer()->update();
  F.Viewer()->grab();
  const TGeoPixel Boat = PixelOf(F, BoatLat, BoatLon);
  const QPoint OnBoat(int(std::lround(Boat.X)), int(std::lround(Boat.Y)));
  const QPoint Empty(OnBoat.x() + 120, OnBoat.y());
  auto MoveTo = [&F](QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent E(QEvent::MouseMove, QPointF(At), QPointF(F.Viewer()->mapToGlobal(At)), Qt::NoButton, Buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(F.Viewer(), &E);
  };
  std::vector<int> Panels;
  F.OnStatusChanged = [&](TNavViewerControl* Sender, uint8_t Panel) {
    EXPECT_EQ(Sender, F.Viewer());
    Panels.push_back(Panel);
  };
  MoveTo(OnBoat, Qt::NoButton);
  EXPECT_EQ(F.Viewer()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Panels, (std::vector<int>{3, 0}));  // the cursor position, then the chart
  MoveTo(Empty, Qt::NoButton);
  EXPECT_EQ(F.Viewer()->cursor().shape(), Qt::ArrowCursor);
  QTest::mousePress(F.Viewer(), Qt::LeftButton, {}, Empty);
  MoveTo(Empty + QPoint(30, 10), Qt::LeftButton);
  EXPECT_EQ(F.Viewer()->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::mouseRelease(F.Viewer(), Qt::LeftButton, {}, Empty + QPoint(30, 10));
  EXPECT_EQ(F.Viewer()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FrameViewerTest, FirstChartIsShownOnAGPSFix) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 1);
  ASSERT_EQ(F.Viewer()->GetCalibration(), nullptr);
  F.GPSFixChanged();
  EXPECT_EQ(F.Viewer()->GetCalibration(), nullptr);  // no position yet
  PutBoat();
  F.GPSFixChanged();
  ASSERT_NE(F.Viewer()->GetCalibration(), nullptr);
  EXPECT_EQ(F.Viewer()->GetActiveChart()->GetChart(), F.Viewer()->FindChart(nullptr)->GetChart());
}

TEST_F(FrameViewerTest, ToolbarCollapseButtonAndSpaceShareOneFlag) {
  TFrameViewer& F = NewFrame();
  QWidget* Box = F.PanelToolbarCollapse()->findChild<QWidget*>(QStringLiteral("PaintBoxToolbarCollapse"));
  ASSERT_NE(Box, nullptr);
  QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(F.GetToolbarVisible());
  EXPECT_FALSE(F.ToolbarMain()->isVisible());
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("ToolbarVisible"), true));
  QTest::keyClick(F.Viewer(), Qt::Key_Space);
  EXPECT_TRUE(F.GetToolbarVisible());
  EXPECT_TRUE(AppRegReadBoolDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("ToolbarVisible"), false));
  // A release outside the button does not toggle.
  QTest::mousePress(Box, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(Box, Qt::LeftButton, {}, QPoint(5, 500));
  EXPECT_TRUE(F.GetToolbarVisible());
  EXPECT_FALSE(F.CollapsePressed());
}

// Every value of a fresh section, in the order LoadSettings writes them.
const QStringList FreshSection = {
    "ScaleDepth", "ScaleMode", "ScalePixV", "ScaleCurrent10x", "ScaleTimeCount", "ScaleTimeLen",
    "AISShowTargets", "AISShowNameLabels", "AISShowCPATCPALabels", "AISShowScaledOutlines", "AISHideOwnVessel",
    "AISFilterRNGMax", "GPSIMOCircles", "GPSScaledOutlines", "GPSVectors", "GPSVectorsWind", "GPSVectorsLaylines",
    "GPSVectorsRelWindAsVane", "GPSPredictedTrack", "GPSDistanceCircles", "GPSAISCPARangeCircle", "GPSVectorsCurrent",
    "GRIBIsobarInterval", "GRIBShow", "GRIBShowParamCurrent", "GRIBShowParamPrecipitation", "GRIBShowParamPressure",
    "GRIBShowParamWind", "GRIBShowSpeedLabels", "RTECommonRoutes", "RTECommonNameLabels", "RTECommonPointNameLabels",
    "RTECommonTotalDistanceLabels", "RTECommonTimeRelative", "RTEExtraLegInfo", "RTEExtraTimeLabels",
    "RTEExtraVectors", "RTEExtraVectorLabels", "RTEExtraDepths", "RTEExtraDepthLabels", "TideShow", "TideShowZeelvak",
    "TideShowZeelvakLabels", "TideShowStations", "TideShowStationsLabels", "TideShowStationsHeights",
    "WPTShowWaypoints", "WPTShowNameLabels", "CursorScale", "TrackingAutoPos", "DistanceCirclesCount",
    "DistanceCircles", "HighlightChartAtMouse", "ShowChartBounds", "ShowBearingLine", "ShowCompassNeedle",
    "ShowScaleBar", "ShowTrackActive", "ShowTrackNames", "ShowVisibleTracks", "ToolbarVisible", "TrackingMode",
    "TrackingZoom100", "TrackPointInterval", "TrackTimeInterval"};

TEST_F(FrameViewerTest, LoadSettingsOnAFreshInstallationWritesTheWholeSectionInOrder) {
  TFrameViewer& Main = NewFrame();
  TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), 2);
  Main.LoadSettings(true);
  Extra.LoadSettings(false);
  EXPECT_EQ(ValueNames(QStringLiteral("ViewerMain")), FreshSection);
  EXPECT_EQ(ValueNames(QStringLiteral("ViewerExtra1")), FreshSection);

  EXPECT_EQ(Main.GetGPSFlags(), NavGPSShow | NavGPSIMOCircles | NavGPSVectors);
  EXPECT_EQ(Extra.GetGPSFlags(), NavGPSShow | NavGPSIMOCircles);
  EXPECT_TRUE(Main.ActionVectors()->isChecked());
  EXPECT_FALSE(Extra.ActionVectors()->isChecked());
  EXPECT_EQ(Main.GetAISFlags(), 0u);
  EXPECT_EQ(Main.GetGRIBFlags(), 0x3Du);  // all but current
  EXPECT_EQ(Main.GetGRIBIsobarInterval(), 500);
  EXPECT_EQ(Main.GetRouteFlags(), 0x07u);
  EXPECT_EQ(Main.GetRouteExtraFlags(), 0u);
  EXPECT_EQ(Main.GetTideFlags(), 0u);
  EXPECT_EQ(Main.GetWaypointFlags(), NavWaypointShow);
  EXPECT_DOUBLE_EQ(Main.GetCursorScale(), 1.0);
  EXPECT_EQ(Main.GetDistanceCirclesCount(), 5);
  EXPECT_FLOAT_EQ(Main.GetDistanceCircles(), 1852.0f);
  EXPECT_EQ(ReadTrackingMode(QStringLiteral("ViewerMain")), NavTrackingChartUp);
  EXPECT_EQ(Main.GetTrackPointInterval(), 600);
  EXPECT_EQ(Main.GetTrackTimeInterval(), 3600);
  EXPECT_TRUE(Main.GetHighlightChartAtMouse());
  EXPECT_FALSE(Main.GetShowChartBounds());
  EXPECT_TRUE(Main.GetShowCompassNeedle());
  EXPECT_TRUE(Main.GetToolbarVisible());
  EXPECT_EQ(Main.ChartVisibility(), 0);
  EXPECT_FALSE(Main.ActionChartDarker()->isEnabled());
  EXPECT_TRUE(Main.ActionChartLighter()->isEnabled());
  auto Reg = [](const char* Name) {
    return AppRegReadFloatDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QString::fromLatin1(Name), -1);
  };
  EXPECT_EQ(Reg("ScaleMode"), 0);
  EXPECT_NEAR(Reg("ScalePixV"), 0.1715, 1e-4);
  EXPECT_EQ(Reg("ScaleTimeLen"), 120);
  EXPECT_EQ(Reg("DistanceCircles"), 1852);
}

TEST_F(FrameViewerTest, LoadSettingsTakesStoredValuesAndResetsTheOnesNotRead) {
  const QString Key = QStringLiteral("ViewerMain");
  IKvError* E = nullptr;
  struct {
    const char* Name;
    double Value;
  } const Stored[] = {{"CursorScale", 3.5},          {"ChartVisibility", 4},    {"GPSDistanceCircles", 1},
                      {"GPSVectors", 0},             {"GPSVectorsWind", 1},     {"AISShowTargets", 1},
                      {"TideShow", 1},               {"GRIBShowParamCurrent", 1}, {"RTECommonTimeRelative", 1},
                      {"RTEExtraVectors", 1},        {"RTEExtraLegInfo", 1},    {"ScaleMode", 7},
                      {"TrackingMode", 6},           {"TrackingZoom100", 1},    {"TrackPointInterval", 60},
                      {"WPTShowNameLabels", 1},      {"ToolbarVisible", 0}};
  for (const auto& S : Stored) AppRegWriteFloat(GetAppReg(), 1, Key, QString::fromLatin1(S.Name), S.Value, E);
  ASSERT_EQ(E, nullptr);
  TFrameViewer& F = NewFrame();
  F.LoadSettings(true);
  auto Reg = [&Key](const char* Name) {
    return AppRegReadFloatDef(GetAppReg(), 1, Key, QString::fromLatin1(Name), -1);
  };
  EXPECT_DOUBLE_EQ(F.GetCursorScale(), 2.0);
  EXPECT_EQ(Reg("CursorScale"), 2.0);
  EXPECT_EQ(F.ChartVisibility(), 4);
  EXPECT_TRUE(F.ActionChartDarker()->isEnabled());
  EXPECT_EQ(F.GetGPSFlags(), NavGPSShow | NavGPSIMOCircles | NavGPSWindVectors);
  EXPECT_EQ(Reg("GPSDistanceCircles"), 0);
  EXPECT_EQ(Reg("GPSVectors"), 0);
  EXPECT_EQ(F.GetAISFlags(), 0u);
  EXPECT_EQ(Reg("AISShowTargets"), 0);
  EXPECT_EQ(Reg("TideShow"), 0);
  EXPECT_EQ(Reg("GRIBShowParamCurrent"), 0);
  EXPECT_EQ(Reg("RTECommonTimeRelative"), 0);
  EXPECT_EQ(F.GetRouteExtraFlags(), 40u);
  EXPECT_EQ(Reg("RTEExtraVectors"), 0);
  EXPECT_EQ(Reg("RTEExtraLegInfo"), 1);
  // A scale mode the engine does not know leaves the new object's own, which is then stored.
  const TKvPtr<INavScaleInfo> Info(NavScaleInfoCreate());
  F.Viewer()->GetScaleInfo(*Info);
  const TKvPtr<INavScaleInfo> Fresh(NavScaleInfoCreate());
  EXPECT_EQ(Info->GetMode(), Fresh->GetMode());
  EXPECT_EQ(Reg("ScaleMode"), Fresh->GetMode());
  EXPECT_EQ(Reg("TrackingMode"), 6);
  EXPECT_EQ(Reg("TrackingZoom100"), 1);
  EXPECT_EQ(F.GetTrackPointInterval(), 60);
  EXPECT_EQ(F.GetWaypointFlags(), NavWaypointShow | NavWaypointNames);
  EXPECT_FALSE(F.GetToolbarVisible());
}

TEST_F(FrameViewerTest, CursorScaleIsClampedAtLoad) {
  struct {
    const char* Name;
    double Stored, Applied;
  } const Cases[] = {{"Low", 0.5, 0.8}, {"Inside", 1.25, 1.25}, {"High", 3.5, 2.0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    IKvError* E = nullptr;
    AppRegWriteFloat(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("CursorScale"), C.Stored, E);
    TFrameViewer F(nullptr, QStringLiteral("ViewerMain"), QStringLiteral("Main chart viewer"), 1, 1, *FEnv);
    F.LoadSettings(true);
    EXPECT_NEAR(F.GetCursorScale(), C.Applied, 1e-7);
    EXPECT_NEAR(AppRegReadFloatDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("CursorScale"), -1),
                C.Applied, 1e-7);
  }
}

TEST_F(FrameViewerTest, ChartFadeAlphaTable) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  const QPoint Centre(F.Viewer()->width() / 2, F.Viewer()->height() / 2);
  F.Viewer()->grab();
  FEnv->TileManager->WaitForRequests();
  const QColor Chart = F.Viewer()->grab().toImage().pixelColor(Centre);
  const int Alpha[] = {0, 26, 51, 76, 102, 128, 153, 178, 204, 230, 255};
  for (int V = 10; V >= 0; --V) {
    SCOPED_TRACE(V);
    F.SetChartVisibility(V);
    EXPECT_EQ(F.ChartVisibility(), V);
    EXPECT_EQ(F.ActionChartDarker()->isEnabled(), V > 0);
    EXPECT_EQ(F.ActionChartLighter()->isEnabled(), V < 10);
    EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("ChartVisibility"), -1),
              V);
    const QColor Shown = F.Viewer()->grab().toImage().pixelColor(Centre);
    const double A = Alpha[V] / 255.0;
    EXPECT_NEAR(Shown.red(), Chart.red() * (1 - A) + 255 * A, 1.01);
    EXPECT_NEAR(Shown.green(), Chart.green() * (1 - A) + 255 * A, 1.01);
    EXPECT_NEAR(Shown.blue(), Chart.blue() * (1 - A) + 255 * A, 1.01);
  }
  F.SetChartVisibility(14);
  EXPECT_EQ(F.ChartVisibility(), 10);
}

TEST_F(FrameViewerTest, CalibrationIsSavedOnTheCallbackAndRestoredAtTheNextConstruction) {
  const QString Key = QStringLiteral("ViewerMain\\Calibration");
  TGeoPoint Centre;
  {
    TFrameViewer& F = NewFrame();
    UseCharts(1, 1);
    F.Viewer()->SelectChart(KielChart()->Chart.get());
    F.Viewer()->ZoomAt(0.5, *F.Viewer()->GetViewCenterPixel());
    F.Viewer()->Pan(37, -21);
    ASSERT_TRUE(AppRegKeyExists(GetAppReg(), 1, Key));
    Centre = *F.Viewer()->GetViewPosition();
    FFrames.clear();
    UseCharts(0, 0);
  }
  TFrameViewer& Again = NewFrame();
  UseCharts(1, 1);
  Again.LoadCalibration();
  ASSERT_NE(Again.Viewer()->GetCalibration(), nullptr);
  EXPECT_NEAR(Again.Viewer()->GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
  EXPECT_NEAR(Again.Viewer()->GetViewPosition()->Longitude, Centre.Longitude, 1e-9);

  // A stored view that cannot be used: the first chart, centred on the boat.
  IKvError* E = nullptr;
  AppRegDeleteValue(GetAppReg(), 1, Key, QStringLiteral("Width"), E);
  ASSERT_EQ(E, nullptr);
  PutBoat();
  FFrames.clear();
  UseCharts(0, 0);
  TFrameViewer& Third = NewFrame();
  UseCharts(1, 1);
  Third.LoadCalibration();
  ASSERT_NE(Third.Viewer()->GetCalibration(), nullptr);
  EXPECT_EQ(Third.Viewer()->GetActiveChart()->GetChart(), Third.Viewer()->FindChart(nullptr)->GetChart());
  const TGeoPixel Boat = PixelOf(Third, BoatLat, BoatLon);
  EXPECT_NEAR(Boat.X, Third.Viewer()->GetViewCenterPixel()->X, 1e-6);
  EXPECT_NEAR(Boat.Y, Third.Viewer()->GetViewCenterPixel()->Y, 1e-6);
}

// A stored view comes back around its centre at its scale, whatever size the viewer has when it
// is restored and whatever sizes it gets afterwards (the window system lays a window out when it
// likes): the centre is what is stored again at every size.
TEST_F(FrameViewerTest, ARestoredViewKeepsItsCentreWhateverSizeTheViewerGetsLate) {
  const QString Key = QStringLiteral("ViewerMain\\Calibration");
  auto StoredCentre = [&Key] { return StoredViewCentre(Key); };
  auto ScaleOf = [](const TFrameViewer& F) { return ViewScale(*F.Viewer()); };
  TGeoPoint Centre;
  double Scale = 0;
  {
    TFrameViewer& F = NewFrame();
    UseCharts(1, 1);
    F.Viewer()->SelectChart(KielChart()->Chart.get());
    F.Viewer()->ZoomAt(0.5, *F.Viewer()->GetViewCenterPixel());
    F.Viewer()->Pan(-53, 31);
    Centre = *F.Viewer()->GetViewPosition();
    Scale = ScaleOf(F);
    FFrames.clear();
    UseCharts(0, 0);
  }
  struct TCase {
    const char* Name;
    QSize Restored;  // empty: the frame is not shown yet, its viewer never laid out
    std::vector<QSize> Later;
  };
  const TCase Cases[] = {
      {"not laid out yet", QSize(), {QSize(1200, 800), QSize(500, 300)}},
      {"smaller than stored", QSize(300, 200), {QSize(1000, 700)}},
      {"larger than stored", QSize(1400, 900), {QSize(640, 420), QSize(641, 421)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FFrames.push_back(std::make_unique<TFrameViewer>(nullptr, QStringLiteral("ViewerMain"),
                                                     QStringLiteral("Main chart viewer"), 1, 1, *FEnv));
    TFrameViewer& F = *FFrames.back();
    if (C.Restored.isValid()) {
      F.resize(C.Restored);
      F.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    }
    UseCharts(1, 1);
    F.LoadCalibration();
    auto Expect = [&](const QString& When) {
      SCOPED_TRACE(When.toStdString());
      ASSERT_NE(F.Viewer()->GetCalibration(), nullptr);
      EXPECT_NEAR(F.Viewer()->GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
      EXPECT_NEAR(F.Viewer()->GetViewPosition()->Longitude, Centre.Longitude, 1e-9);
      EXPECT_NEAR(ScaleOf(F), Scale, Scale * 1e-9);
      const TGeoPoint Stored = StoredCentre();
      EXPECT_NEAR(Stored.Latitude, Centre.Latitude, 1e-9);
      EXPECT_NEAR(Stored.Longitude, Centre.Longitude, 1e-9);
    };
    Expect(QStringLiteral("restored"));
    for (const QSize Size : C.Later) {
      F.resize(Size);
      F.show();
      QTRY_COMPARE_WITH_TIMEOUT(F.size(), Size, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(F.Viewer()->isVisible() && F.Viewer()->width() > 0, 10000);
      Expect(QStringLiteral("at %1 x %2").arg(F.Viewer()->width()).arg(F.Viewer()->height()));
    }
    FFrames.clear();
    UseCharts(0, 0);
  }
}

TEST_F(FrameViewerTest, PicturesOfTheFrameWithTwoChartsAndTheChartListOpen) {
  ForPictureCases({{"frame-viewer-day", 1, false}, {"frame-viewer-night", 1, true}, {"frame-viewer-de", 3, false}},
                  [this](const TPictureCase& C) {
                    UseCharts(0, 0);
                    TFrameViewer& F = NewFrame();
                    F.resize(1000, 560);
                    UseCharts(1, 1);
                    AddChartCollection(FEnv->InstalledCharts->CollectionManager(), QStringLiteral("Baltic harbours"));
                    F.FillChartCollectionList();
                    PutBoat();
                    F.LoadSettings(true);
                    F.SetTrackingMode(NavTrackingNone);
                    F.Viewer()->SelectChart(KielChart()->Chart.get());
                    // Both charts, where they meet.
                    F.Viewer()->SetPositionAtPixel({54.15 * Deg, 10.2 * Deg}, *F.Viewer()->GetViewCenterPixel());
                    F.Viewer()->ZoomAt(0.6, *F.Viewer()->GetViewCenterPixel());
                    F.ComboBoxCharts()->setCurrentIndex(1);
                    F.UpdateActions();
                    for (int Round = 0; Round < 2; ++Round) {
                      F.Viewer()->grab();
                      FEnv->TileManager->WaitForRequests();
                    }
                    F.ComboBoxCharts()->showPopup();
                    const QString File = SaveWidgetPictureWithPopups(F, QString::fromLatin1(C.Name),
                                                                     {F.ComboBoxCharts()->view()->window()});
                    EXPECT_FALSE(File.isEmpty());
                    F.ComboBoxCharts()->hidePopup();
                    // Every toolbar item fits: the toolbar shows them all without an extension menu.
                    EXPECT_GE(F.ToolbarMain()->width(), F.ToolbarMain()->sizeHint().width());
                    if (C.Language == 1 && !C.Night) {
                      // Folded away, the toolbar leaves the strip with the button that brings it back.
                      F.SetToolbarVisible(false);
                      // The dock's new size reaches the frame's layout one round of events later.
                      QApplication::processEvents();
                      EXPECT_FALSE(SaveWidgetPicture(F, QStringLiteral("frame-viewer-toolbar-folded")).isEmpty());
                      EXPECT_LE(F.Viewer()->y(), 16);
                      F.SetToolbarVisible(true);
                    }
                  });
}

}  // namespace

// Without a chart the menu holds only the chart part, its chart items off.
TEST_F(FrameViewerTest, PopupMenuOfAViewWithoutAChartHoldsOnlyTheChartPart) {
  TFrameViewer& F = NewFrame();
  UseCharts(0, 0);
  F.BuildPopupMenu();
  QStringList Texts;
  for (QAction* A : F.PopupMenu()->actions()) {
    if (A->isSeparator()) continue;
    Texts << A->text();
    if (A->text() == "Bring to front" || A->text() == "Send to back" || A->text() == "Hide chart") {
      EXPECT_FALSE(A->isEnabled()) << A->text().toStdString();
    }
  }
  EXPECT_EQ(Texts, QStringList({"Bring to front", "Send to back", "Reset chart order", "Hide chart",
                                "Put chart upright", "Zoom to 100%", "Show chart border"}));
}

// A calibrated view adds the GPS items and its properties.
TEST_F(FrameViewerTest, PopupMenuOfACalibratedViewAddsTheGPSItems) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  F.BuildPopupMenu();
  QStringList Texts;
  for (QAction* A : F.PopupMenu()->actions()) {
    if (!A->isSeparator()) Texts << A->text();
  }
  EXPECT_TRUE(Texts.contains("GPS"));
  EXPECT_EQ(Texts.last(), QStringLiteral("Properties..."));
}

// Putting a chart in front takes it from the back, and the other way round.
TEST_F(FrameViewerTest, ChartOrderFrontAndBackNeverHoldTheSameChart) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 1);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  IZRC2Chart* Kiel = KielChart()->Chart.get();
  IZRC2Chart* East = EastChart()->Chart.get();
  TNavViewerControl& V = *F.Viewer();
  F.BringChartToFront(Kiel);
  F.SendChartToBack(East);
  EXPECT_EQ(V.GetFrontChart(), Kiel);
  EXPECT_EQ(V.GetBackChart(), East);
  F.SendChartToBack(Kiel);
  EXPECT_EQ(V.GetBackChart(), Kiel);
  EXPECT_EQ(V.GetFrontChart(), nullptr);
  F.BringChartToFront(Kiel);
  EXPECT_EQ(V.GetFrontChart(), Kiel);
  EXPECT_EQ(V.GetBackChart(), nullptr);
}

// A right click on the view opens the menu where the mouse is.
TEST_F(FrameViewerTest, ARightClickOpensThePopupMenu) {
  TFrameViewer& F = NewFrame();
  UseCharts(1, 0);
  F.Viewer()->SelectChart(KielChart()->Chart.get());
  const QPoint At(F.Viewer()->width() / 2, F.Viewer()->height() / 2);
  QTest::mouseMove(F.Viewer(), At);
  QTest::mouseClick(F.Viewer(), Qt::RightButton, {}, At);
  QTRY_VERIFY(F.PopupMenu()->isVisible());
  F.PopupMenu()->hide();
}

// The menu's enable rules on the real view: what lies under the mouse and how the view follows
// the boat decide.
TEST_F(FrameViewerTest, PopupMenuItemsFollowWhatLiesUnderTheMouse) {
  IWaypoint* W = AddWaypoint(54.15, 10.1);
  ASSERT_NE(W, nullptr);
  struct {
    const char* Name;
    double Lat, Lon;
    int32_t Tracking;
    std::vector<std::pair<const char*, bool>> Enabled;
  } const Cases[] = {
      {"a waypoint, no tracking",
       54.15,
       10.1,
       NavTrackingNone,
       {{"Edit waypoint...", true},
        {"Delete waypoint...", true},
        {"Navigate to waypoint", true},
        {"New waypoint at mouse position", true},
        {"Put chart upright", true},
        {"Edit route...", false},
        {"Start route", false},
        {"Stop current route", false},
        {"Delete distance calculation point", false},
        {"Send to back", true},
        {"Bring to front", true},
        {"Hide chart", true}}},
      {"open water, chart up tracking",
       54.12,
       10.03,
       NavTrackingChartUp,
       {{"Edit waypoint...", false},
        {"Delete waypoint...", false},
        {"Navigate to waypoint", false},
        {"New waypoint at mouse position", true},
        {"Put chart upright", false}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FFrames.clear();
    TFrameViewer& F = MenuAt(C.Lat, C.Lon);
    if (C.Tracking != NavTrackingNone) {
      PutBoat();
      F.SetTrackingMode(C.Tracking);
      ASSERT_TRUE(F.Viewer()->IsTrackingActive());
      F.BuildPopupMenu();
    }
    for (const auto& [Text, Enabled] : C.Enabled) {
      QAction* A = MenuItem(*F.PopupMenu(), QString::fromUtf8(Text));
      ASSERT_NE(A, nullptr) << Text;
      EXPECT_EQ(A->isEnabled(), Enabled) << Text;
    }
  }
}

// Off the chart, in a calibrated view: the chart submenus are there but off.
TEST_F(FrameViewerTest, PopupMenuOffTheChartsDisablesTheChartItems) {
  TFrameViewer& F = MenuAt(54.3, 10.1);
  EXPECT_EQ(F.Viewer()->GetChartAtMouseCount(), 0);
  for (const char* Text : {"Bring to front", "Hide chart", "Send to back"}) {
    QAction* A = MenuItem(*F.PopupMenu(), QString::fromLatin1(Text));
    ASSERT_NE(A, nullptr) << Text;
    EXPECT_FALSE(A->isEnabled()) << Text;
  }
  EXPECT_NE(MenuItem(*F.PopupMenu(), QStringLiteral("Properties...")), nullptr);
}

// "Reset chart order" clears both wishes; the item is on only while one is set.
TEST_F(FrameViewerTest, ResettingTheChartOrderClearsFrontAndBack) {
  TFrameViewer& F = MenuAt(54.15, 10.1);
  EXPECT_FALSE(MenuItem(*F.PopupMenu(), QStringLiteral("Reset chart order"))->isEnabled());
  F.BringChartToFront(KielChart()->Chart.get());
  F.BuildPopupMenu();
  QAction* Reset = MenuItem(*F.PopupMenu(), QStringLiteral("Reset chart order"));
  ASSERT_TRUE(Reset->isEnabled());
  Reset->trigger();
  EXPECT_EQ(F.Viewer()->GetFrontChart(), nullptr);
  EXPECT_EQ(F.Viewer()->GetBackChart(), nullptr);
}

// Hiding a chart takes the view's bit out of its use mask only, and the chart out of the view.
TEST_F(FrameViewerTest, HidingAChartClearsOnlyThisViewsBit) {
  TFrameViewer& Main = NewFrame();
  TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), 2);
  UseCharts(3, 1);
  ASSERT_EQ(Main.ComboBoxCharts()->count(), 2);
  Main.HideChart(KielChart()->Chart.get());
  EXPECT_EQ(KielChart()->UseMask, 2);
  EXPECT_EQ(EastChart()->UseMask, 1);
  EXPECT_EQ(ComboTexts(*Main.ComboBoxCharts()), QStringList({EastChart()->DisplayName}));
  EXPECT_EQ(Main.Viewer()->GetChartCount(), 1);
  EXPECT_EQ(ComboTexts(*Extra.ComboBoxCharts()), QStringList({KielChart()->DisplayName}));
}

// The tracking point goes where the mouse is, as fractions of the view, and is kept.
TEST_F(FrameViewerTest, TheTrackingPointGoesToTheMouseAndIsKept) {
  TFrameViewer& F = MenuAt(54.15, 10.1);
  const QPointF At(F.Viewer()->width() / 4.0, F.Viewer()->height() / 2.0);
  MouseAt(F, At);
  F.SetTrackingPointAtMouse();
  float X = 0, Y = 0;
  F.Viewer()->GetTrackingPoint(X, Y);
  EXPECT_NEAR(X, 0.25, 1e-3);
  EXPECT_NEAR(Y, 0.5, 1e-3);
  EXPECT_NEAR(AppRegReadFloatDef(GetAppReg(), 1, QStringLiteral("ViewerMain"), QStringLiteral("GPSPlotPositionX"), 0),
              0.25, 1e-3);
}

// "Set GPS position" puts the boat where the mouse is.
TEST_F(FrameViewerTest, SetGPSPositionPutsTheBoatAtTheMouse) {
  TFrameViewer& F = MenuAt(54.16, 10.12);
  QAction* Set = MenuItem(*F.PopupMenu(), QStringLiteral("Set GPS position"));
  ASSERT_NE(Set, nullptr);
  ASSERT_TRUE(Set->isEnabled());
  auto* Tracking = F.findChild<QToolButton*>(QStringLiteral("ToolButtonViewTracking"));
  ASSERT_NE(Tracking, nullptr);
  EXPECT_FALSE(Tracking->isEnabled());
  FLog.clear();
  Set->trigger();
  // The boat can be tracked from now on, without another command first.
  EXPECT_TRUE(Tracking->isEnabled());
  TGeoPoint Boat;
  ASSERT_TRUE(FEnv->Boat->GetPosition(Boat));
  EXPECT_NEAR(Boat.Latitude / Deg, 54.16, 1e-3);
  EXPECT_NEAR(Boat.Longitude / Deg, 10.12, 1e-3);
  EXPECT_EQ(FLog, std::vector<std::string>({"event 0"}));
}

// A new waypoint whose dialog is cancelled is deleted again.
TEST_F(FrameViewerTest, ANewWaypointCancelledInItsDialogLeavesNoWaypoint) {
  TFrameViewer& F = MenuAt(54.16, 10.12);
  const int32_t Before = FEnv->UserDatabase->GetWaypointCount();
  QAction* New = MenuItem(*F.PopupMenu(), QStringLiteral("New waypoint at mouse position"));
  ASSERT_NE(New, nullptr);
  FLog.clear();
  // The dialog is closed without OK, whatever it is.
  MessageOf([New] { New->trigger(); });
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), Before);
  EXPECT_TRUE(FLog.empty());
}

// Deleting asks first; No keeps the waypoint, Yes deletes it, unselects it and tells the holders.
TEST_F(FrameViewerTest, DeletingTheWaypointUnderTheMouseAsksAndTellsItsHolders) {
  IWaypoint* W = AddWaypoint(54.15, 10.1);
  TFrameViewer& F = MenuAt(54.15, 10.1);
  F.Viewer()->SetSelectedWaypoint(W);
  std::vector<IWaypoint*> Told;
  F.OnWaypointDeleting = [&Told](TFrameViewer*, IWaypoint* Waypoint) { Told.push_back(Waypoint); };
  QAction* Delete = MenuItem(*F.PopupMenu(), QStringLiteral("Delete waypoint..."));
  ASSERT_NE(Delete, nullptr);
  ASSERT_TRUE(Delete->isEnabled());
  const int32_t Before = FEnv->UserDatabase->GetWaypointCount();
  {
    TMessageAnswer No(mbNo);
    Delete->trigger();
    EXPECT_EQ(No.Shown, 1);
    EXPECT_EQ(No.Text, QStringLiteral("Are you sure you want to delete waypoint '%1'?").arg(GetWaypointItemName(W)));
  }
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), Before);
  EXPECT_TRUE(Told.empty());
  FLog.clear();
  {
    TMessageAnswer Yes(mbYes);
    Delete->trigger();
    EXPECT_EQ(Yes.Shown, 1);
  }
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), Before - 1);
  EXPECT_EQ(Told, std::vector<IWaypoint*>({W}));
  EXPECT_EQ(F.Viewer()->GetSelectedWaypoint(), nullptr);
  EXPECT_EQ(FLog, std::vector<std::string>({"event 21"}));
  // The menu's waypoint is gone: a second choice does nothing.
  Delete->trigger();
  EXPECT_EQ(FEnv->UserDatabase->GetWaypointCount(), Before - 1);
}

// The menu in day and night view and in the longest language, its waypoint submenu open.
TEST_F(FrameViewerTest, PicturesOfThePopupMenu) {
  AddWaypoint(54.15, 10.1);
  ForPictureCases(
      {{"frame-viewer-popup-day", 1, false},
       {"frame-viewer-popup-night", 1, true},
       {"frame-viewer-popup-fr", 4, false}},
      [this](const TPictureCase& C) {
        TFrameViewer& F = MenuAt(54.15, 10.1);
        F.resize(900, 620);
        const TGeoPixel P = PixelOf(F, 54.15, 10.1);
        MouseAt(F, QPointF(P.X, P.Y));
        F.BuildPopupMenu();
        F.Viewer()->grab();
        FEnv->TileManager->WaitForRequests();
        QMenu* Menu = F.PopupMenu();
        Menu->popup(F.Viewer()->mapToGlobal(QPoint(int(P.X), int(P.Y))));
        QTRY_VERIFY(Menu->isVisible());
        QMenu* Waypoint = nullptr;
        for (QAction* A : Menu->actions())
          if (A->menu() &&
              A->menu()->title() == LangStr(TLanguageStrings{"Waypoint", "Waypoint", "Wegpunkt", "Waypoint", "Waypoint",
                                                             "Waypoint", "Waypoint", "Waypoint"}))
            Waypoint = A->menu();
        ASSERT_NE(Waypoint, nullptr);
        Menu->setActiveAction(Waypoint->menuAction());
        Waypoint->popup(Menu->mapToGlobal(Menu->actionGeometry(Waypoint->menuAction()).topRight()));
        QTRY_VERIFY(Waypoint->isVisible());
        // No text is cut: each item is as wide as it needs.
        for (QMenu* M : {Menu, Waypoint}) {
          for (QAction* A : M->actions()) {
            if (A->isSeparator()) continue;
            EXPECT_GE(M->actionGeometry(A).width(), M->fontMetrics().horizontalAdvance(A->text()))
                << A->text().toStdString();
          }
        }
        EXPECT_FALSE(SaveWidgetPictureWithPopups(F, QString::fromLatin1(C.Name), {Menu, Waypoint}).isEmpty());
        Waypoint->hide();
        Menu->hide();
      });
}

// The route manager's answer: an empty route cannot be centred on, a deleted one is not touched.
TEST_F(FrameViewerTest, TheRouteManagersAnswerSkipsEmptyAndDeletedRoutes) {
  TFrameViewer& F = MenuAt(54.15, 10.1);
  IKvError* Error = nullptr;
  IWaypointRoute* Empty = FEnv->UserDatabase->AddRoute(Error);
  IWaypointRoute* Full = FEnv->UserDatabase->AddRoute(Error);
  IWaypointRoute* Gone = FEnv->UserDatabase->AddRoute(Error);
  ASSERT_EQ(Error, nullptr);
  FEnv->RoutePlannerManager->AddRoute(Full, Error)->AddPoint({54.13 * Deg, 10.05 * Deg, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr);
  Gone->Delete(Error);
  ASSERT_EQ(Error, nullptr);
  std::vector<INavRoute*> Edited;
  const auto Edit = [&Edited](INavRoute* R) { Edited.push_back(R); };
  const TGeoPoint Before = *F.Viewer()->GetViewPosition();
  for (uint8_t Action : {1, 2, 3}) ApplyRouteManagerResult({Action, Gone}, *FEnv, *F.Viewer(), Edit);
  ApplyRouteManagerResult({2, Empty}, *FEnv, *F.Viewer(), Edit);
  EXPECT_TRUE(Edited.empty());
  EXPECT_EQ(FEnv->GetActiveRoute(), nullptr);
  EXPECT_NEAR(F.Viewer()->GetViewPosition()->Latitude, Before.Latitude, 1e-12);
  EXPECT_NEAR(F.Viewer()->GetViewPosition()->Longitude, Before.Longitude, 1e-12);
  ApplyRouteManagerResult({2, Full}, *FEnv, *F.Viewer(), Edit);
  EXPECT_NEAR(F.Viewer()->GetViewPosition()->Latitude / Deg, 54.13, 1e-6);
  EXPECT_NEAR(F.Viewer()->GetViewPosition()->Longitude / Deg, 10.05, 1e-6);
  ApplyRouteManagerResult({1, Full}, *FEnv, *F.Viewer(), Edit);
  EXPECT_EQ(Edited, std::vector<INavRoute*>({FEnv->RoutePlannerManager->FindRoute(Full)}));
}

// A shown route under the mouse turns its items on; once started, "Start route" goes off and
// "Stop current route" on.
TEST_F(FrameViewerTest, PopupMenuRouteItemsFollowTheRouteUnderTheMouse) {
  IKvError* Error = nullptr;
  IWaypointRoute* Stored = FEnv->UserDatabase->AddRoute(Error);
  INavRoute* Route = FEnv->RoutePlannerManager->AddRoute(Stored, Error);
  for (double Lon : {10.08, 10.12}) Route->AddPoint({54.15 * Deg, Lon * Deg, 0}, 100, Error);
  ASSERT_EQ(Error, nullptr);
  FEnv->VisibleRoutes->Add(Stored);
  TFrameViewer& F = MenuAt(54.15, 10.1);
  auto Enabled = [&F](const char* Text) {
    QAction* A = MenuItem(*F.PopupMenu(), QString::fromLatin1(Text));
    EXPECT_NE(A, nullptr) << Text;
    return A && A->isEnabled();
  };
  ASSERT_EQ(F.Viewer()->GetRouteAtMouse(), Route);
  for (const char* On :
       {"Edit route...", "Delete route...", "Start route", "Route overview...", "New route at mouse position"})
    EXPECT_TRUE(Enabled(On)) << On;
  for (const char* Off : {"Stop current route", "Navigate to route point", "Delete route point..."})
    EXPECT_FALSE(Enabled(Off)) << Off;
  PutBoat();
  F.Action(TViewerAction::StartRoute)->trigger();
  ASSERT_EQ(FEnv->GetActiveRoute(), Route);
  F.BuildPopupMenu();
  EXPECT_FALSE(Enabled("Start route"));
  EXPECT_TRUE(Enabled("Stop current route"));
  F.Action(TViewerAction::StopRoute)->trigger();
  EXPECT_EQ(FEnv->GetActiveRoute(), nullptr);
}

// A skewed panel (its raster turned 20 degrees from north), chosen in the chart list, turned north
// up by tracking and put upright again from the menu: the raster stands as printed, its up
// direction the screen's, north 20 degrees to the right of it.
TEST_F(FrameViewerTest, PutChartUprightStandsASkewedPanelAsPrinted) {
  FFrames.clear();
  FEnv.reset();
  const QString Folder = FHome + QStringLiteral("/skewed");
  QDir().mkpath(Folder);
  TTestChart Skewed;
  Skewed.Title = QStringLiteral("Skewed Panel");
  Skewed.West = 10.4;
  Skewed.East = 10.6;
  Skewed.Skew = 20;
  Skewed.Mercator = true;
  Skewed.Number = QStringLiteral("S-3");
  WriteTestKap(Folder + QStringLiteral("/skew.kap"), Skewed);
  Skewed.Number = QStringLiteral("S-4");
  WriteTestGeoTiff(Folder + QStringLiteral("/skew.tif"), Skewed,
                   {{"CHART_TITLE", Skewed.Title}, {"CHART_NUMBER", Skewed.Number}});
  ASSERT_EQ(InstallTestCharts(Folder, QStringLiteral("Skewed")), 0);
  MakeEnv();
  ASSERT_EQ(FEnv->InstalledCharts->ProductCount(), 4);

  for (const QString& Number : {QStringLiteral("S-3"), QStringLiteral("S-4")}) {
    SCOPED_TRACE(Number.toStdString());
    FFrames.clear();
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I) Chart(I)->UseMask = 0;
    FEnv->InstalledCharts->ApplySelection(false);
    TFrameViewer& F = NewFrame();
    F.LoadSettings(true);
    TInstalledChart* Panel = nullptr;
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
      if (Chart(I)->Number == Number) Panel = Chart(I);
    ASSERT_NE(Panel, nullptr);
    Panel->UseMask = 1;
    FEnv->InstalledCharts->ApplySelection(false);
    ASSERT_EQ(F.ComboBoxCharts()->count(), 1);
    F.ComboBoxCharts()->setCurrentIndex(0);
    emit F.ComboBoxCharts()->activated(0);
    ASSERT_NE(F.Viewer()->GetActiveChart(), nullptr);
    const IZRC2Chart* C = F.Viewer()->GetActiveChart()->GetChart();
    ASSERT_EQ(C, Panel->Chart.get());
    EXPECT_NEAR(C->GetRotation(), (360 - 20) * Deg, 1e-3);
    // Where two raster pixels, one above the other, land on the screen.
    auto RasterUp = [&](double& DX, double& DY) {
      TZRC2LatLon Centre, Up;
      ASSERT_TRUE(C->PixelToLatLon(300, 200, Centre));
      ASSERT_TRUE(C->PixelToLatLon(300, 100, Up));
      const TGeoPixel A = PixelOf(F, Centre.Lat / Deg, Centre.Lon / Deg);
      const TGeoPixel B = PixelOf(F, Up.Lat / Deg, Up.Lon / Deg);
      DX = B.X - A.X;
      DY = B.Y - A.Y;
    };
    double DX = 0, DY = 0;
    RasterUp(DX, DY);
    EXPECT_NEAR(DX / DY, 0, 1e-3) << "shown as printed when chosen";

    // The boat on the panel, followed north up; then tracking off, as the menu wants it.
    FEnv->Boat->SetPosition(54.15 * Deg, 10.5 * Deg);
    F.SetTrackingMode(NavTrackingNorthUp);
    F.Viewer()->UpdateView();
    ASSERT_TRUE(F.Viewer()->IsTrackingActive());
    F.SetTrackingMode(NavTrackingNone);
    F.Viewer()->UpdateView();
    EXPECT_NEAR(F.Viewer()->Engine()->GetRotation(), 0, 1e-9);
    RasterUp(DX, DY);
    EXPECT_NEAR(std::atan2(DX, -DY), -20 * Deg, 1e-2) << "north up, the raster leaning left";

    const QRect Box = F.Viewer()->rect();
    MouseAt(F, QPointF(Box.center()));
    F.BuildPopupMenu();
    QAction* Upright = MenuItem(*F.PopupMenu(), QStringLiteral("Put chart upright"));
    ASSERT_NE(Upright, nullptr);
    ASSERT_TRUE(Upright->isEnabled());
    Upright->trigger();
    EXPECT_NEAR(F.Viewer()->Engine()->GetRotation(), (360 - 20) * Deg, 1e-3);
    RasterUp(DX, DY);
    EXPECT_NEAR(DX / DY, 0, 1e-3) << "upright again";
    EXPECT_LT(DY, 0);
  }
}

// The turn of a panel printed turned is the panel's: chosen, the panel stands upright; zoomed out
// until the coast chart around it (coarse as the world base chart is) is the one looked at, the
// view comes back north up, and "Put chart upright" offered there puts the view north up; back on
// the panel, it stands the panel upright again, and panning off it gives the turn up again.
TEST_F(FrameViewerTest, ATurnedPanelsTurnStaysWithThePanel) {
  ASSERT_NE(InstallTurnedPanel(), nullptr);
  TFrameViewer& F = NewFrame();
  F.LoadSettings(true);
  TInstalledChart* PanelChart = nullptr;
  for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I) {
    Chart(I)->UseMask = (Chart(I)->Number == QStringLiteral("P-7") || Chart(I)->Number == QStringLiteral("C-9")) ? 1 : 0;
    if (Chart(I)->Number == QStringLiteral("P-7")) PanelChart = Chart(I);
  }
  ASSERT_NE(PanelChart, nullptr);
  FEnv->InstalledCharts->ApplySelection(false);
  const int Index = F.ComboBoxCharts()->findText(QStringLiteral("Turned Panel"), Qt::MatchContains);
  ASSERT_GE(Index, 0);
  F.ComboBoxCharts()->setCurrentIndex(Index);
  emit F.ComboBoxCharts()->activated(Index);
  TNavViewerControl& V = *F.Viewer();
  const IZRC2Chart* Turned = PanelChart->Chart.get();
  ASSERT_EQ(V.GetActiveChart()->GetChart(), Turned);
  const double Turn = Turned->GetRotation();
  ASSERT_NEAR(Turn, (360 - 20) * Deg, 1e-3);
  EXPECT_NEAR(V.Engine()->GetRotation(), Turn, 1e-9) << "the panel stands upright when chosen";

  auto PutUpright = [&] {
    MouseAt(F, QPointF(V.rect().center()));
    F.BuildPopupMenu();
    QAction* Upright = MenuItem(*F.PopupMenu(), QStringLiteral("Put chart upright"));
    ASSERT_NE(Upright, nullptr);
    ASSERT_TRUE(Upright->isEnabled());
    Upright->trigger();
  };
  // Zoomed out step by step with the toolbar's command: the view keeps the panel's turn while the
  // panel is readable, and is north up over the coast chart once the panel is a speck of it.
  int Steps = 0;
  while (std::fabs(V.Engine()->GetRotation() - Turn) < 1e-9 && Steps < 8) {
    F.Action(TViewerAction::ZoomOut)->trigger();
    ++Steps;
  }
  EXPECT_EQ(Steps, 4) << "2, 4 and 8 panel pixels to a screen pixel are the panel's";
  EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "the coast chart north up";
  // Turned by hand on the coast chart, "Put chart upright" puts the view north up.
  V.SetRotation(0.5);
  PutUpright();
  EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9);

  // Back on the panel the view stays north up until the panel is put upright again.
  for (int I = 0; I < Steps; ++I) F.Action(TViewerAction::ZoomIn)->trigger();
  ASSERT_EQ(V.GetActiveChart()->GetChart(), Turned);
  EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9);
  PutUpright();
  EXPECT_NEAR(V.Engine()->GetRotation(), Turn, 1e-9);
  // Panned off the panel onto the coast chart: north up.
  V.Engine()->Pan(V.width() * 2, 0);
  ASSERT_NE(V.GetActiveChart()->GetChart(), Turned);
  EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9);
}

// Both chart views follow the boat chart up on a turned panel; zoomed out with the toolbar to
// 500 nmile across, the panel is a speck and both views are north up, over the coast chart behind
// it and over nothing (no world chart, as when the charts were installed before the first start).
TEST_F(FrameViewerTest, ChartUpTrackingIsNorthUpWhereTheTurnedPanelIsASpeck) {
  TInstalledChart* PanelChart = InstallTurnedPanel();
  ASSERT_NE(PanelChart, nullptr);
  for (const bool Behind : {true, false}) {
    SCOPED_TRACE(Behind ? "coast chart behind" : "nothing behind");
    FFrames.clear();
    // New views get the charts in use from then on.
    UseTurnedPanel(PanelChart, false, 0);
    TFrameViewer& Main = NewFrame();
    TFrameViewer& Extra = NewFrame(QStringLiteral("ViewerExtra1"), 2);
    UseTurnedPanel(PanelChart, Behind, 3);
    // The panel's middle.
    FEnv->Boat->SetPosition(54.15 * Deg, 10.5 * Deg);
    const IZRC2Chart* Turned = PanelChart->Chart.get();
    const double Turn = Turned->GetRotation();
    ASSERT_NEAR(Turn, (360 - 20) * Deg, 1e-3);
    for (TFrameViewer* F : {&Main, &Extra}) {
      SCOPED_TRACE(F->Name().toStdString());
      F->LoadSettings(true);
      F->SetTrackingMode(NavTrackingChartUp);
      F->Viewer()->SelectChart(const_cast<IZRC2Chart*>(Turned));
      F->GPSFixChanged();
      ASSERT_TRUE(F->Viewer()->IsTrackingActive());
      ASSERT_EQ(F->Viewer()->GetActiveChart()->GetChart(), Turned);
      EXPECT_NEAR(F->Viewer()->Engine()->GetRotation(), Turn, 1e-9) << "chart up on the readable panel";
      // Across the view, in nautical miles.
      auto Across = [F] {
        const IGeodeticCalibration* C = F->Viewer()->GetCalibration();
        TGeoPoint A, B;
        const double H = C->GetHeight() / 2.0;
        if (!C->PixelToGeo({0, H}, A) || !C->PixelToGeo({double(C->GetWidth()), H}, B)) return 0.0;
        const double Lat = (A.Latitude + B.Latitude) / 2;
        return std::hypot(B.Latitude - A.Latitude, (B.Longitude - A.Longitude) * std::cos(Lat)) / Deg * 60;
      };
      int Steps = 0;
      while (Across() < 500 && Steps < 16) {
        F->Action(TViewerAction::ZoomOut)->trigger();
        ++Steps;
      }
      EXPECT_GE(Across(), 500);
      EXPECT_EQ(F->Viewer()->GetActiveChart()->GetChart(), Turned) << "the speck is still the front chart at the boat";
      EXPECT_NEAR(F->Viewer()->Engine()->GetRotation(), 0, 1e-9) << "north up at 500 nmile";
      // A new position of the boat keeps it so.
      FEnv->Boat->SetPosition(54.151 * Deg, 10.501 * Deg);
      F->GPSFixChanged();
      EXPECT_NEAR(F->Viewer()->Engine()->GetRotation(), 0, 1e-9) << "north up after a new position";
    }
    for (TFrameViewer* F : {&Main, &Extra})
      SaveDayAndNight(*F, QStringLiteral("frame-viewer-chartup-speck-%1-%2")
                              .arg(Behind ? QStringLiteral("coast") : QStringLiteral("alone"),
                                   F == &Main ? QStringLiteral("main") : QStringLiteral("extra")));
  }
}

// The tracking point moved to the view's left edge ("Set GPS tracking position"), the boat on the
// east of the turned panel: the view's centre lies on the north-up coast chart beyond the panel,
// and chart up stands the panel the boat is on upright all the same, at every fix and at every
// scale the panel is readable at, with the boat kept at the tracking point.
TEST_F(FrameViewerTest, ChartUpTurnsByTheChartAtTheBoatWithTheTrackingPointOffTheCentre) {
  TInstalledChart* PanelChart = InstallTurnedPanel();
  ASSERT_NE(PanelChart, nullptr);
  TFrameViewer& F = NewFrame();
  UseTurnedPanel(PanelChart, true, 1);
  F.LoadSettings(true);
  F.SetTrackingMode(NavTrackingNone);
  TNavViewerControl& V = *F.Viewer();
  const IZRC2Chart* Turned = PanelChart->Chart.get();
  const double Turn = Turned->GetRotation();
  V.SelectChart(const_cast<IZRC2Chart*>(Turned));
  FEnv->Boat->SetPosition(54.15 * Deg, 10.58 * Deg);
  F.GPSFixChanged();
  MouseAt(F, QPointF(V.width() * 0.1, V.height() * 0.5));
  F.SetTrackingPointAtMouse();
  F.SetTrackingMode(NavTrackingChartUp);
  ASSERT_TRUE(V.IsTrackingActive());
  auto Expect = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_NEAR(V.Engine()->GetRotation(), Turn, 1e-9) << "the panel at the boat upright";
    EXPECT_NE(V.GetActiveChart()->GetChart(), Turned) << "the view's centre is off the panel";
    TGeoPoint Boat;
    ASSERT_TRUE(FEnv->Boat->GetPosition(Boat));
    TGeoPixel P;
    ASSERT_TRUE(V.GetCalibration()->GeoToPixel(Boat, P));
    EXPECT_NEAR(P.X, V.width() * 0.1 - 0.5, 1.0);
    EXPECT_NEAR(P.Y, V.height() * 0.5 - 0.5, 1.0);
  };
  Expect("tracking begun");
  for (const double Lon : {10.581, 10.582, 10.583}) {
    FEnv->Boat->SetPosition(54.15 * Deg, Lon * Deg);
    F.GPSFixChanged();
    Expect("at a fix");
  }
  // Out to 4 panel pixels to a screen pixel and back, with the toolbar.
  for (const TViewerAction Zoom : {TViewerAction::ZoomOut, TViewerAction::ZoomOut, TViewerAction::ZoomIn}) {
    F.Action(Zoom)->trigger();
    Expect("zoomed");
  }
  SaveDayAndNight(F, QStringLiteral("frame-viewer-chartup-trackingpoint"));
}

// Chart up follows the boat on a turned panel; a chart chosen in the chart list is shown as it is
// without tracking (at its centre, at 100 %, turned as printed), and tracking ends, whether the
// chart's turn is another than the panel's, the same, or none, with the boat placed by hand or by
// a receiver's fix. The next fix leaves the view on the chosen chart.
TEST_F(FrameViewerTest, AChartChosenWhileChartUpTracksIsShownAndEndsTracking) {
  FFrames.clear();
  FEnv.reset();
  const QString Folder = FHome + QStringLiteral("/choose");
  QDir().mkpath(Folder);
  struct TPanel {
    const char* Title;
    double West;
    double Skew;
  } const Panels[] = {{"Boat Panel", 10.4, 20}, {"Other Turn", 10.7, -30}, {"Same Turn", 11.0, 20}, {"North Up", 11.3, 0}};
  for (const TPanel& P : Panels) {
    TTestChart Def;
    Def.Title = QString::fromLatin1(P.Title);
    Def.Number = Def.Title.left(1) + QStringLiteral("-5");
    Def.West = P.West;
    Def.East = P.West + 0.2;
    Def.Skew = P.Skew;
    Def.Mercator = true;
    WriteTestKap(Folder + QLatin1Char('/') + Def.Title.simplified().remove(QLatin1Char(' ')) + QStringLiteral(".kap"), Def);
  }
  ASSERT_EQ(InstallTestCharts(Folder, QStringLiteral("Choose")), 0);
  MakeEnv();
  TFrameViewer& F = NewFrame();
  F.LoadSettings(true);
  for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
    Chart(I)->UseMask = Chart(I)->Title == QStringLiteral("Kiel Harbour") || Chart(I)->Title == QStringLiteral("Eastern Approach") ? 0 : 1;
  FEnv->InstalledCharts->ApplySelection(false);
  ASSERT_EQ(F.ComboBoxCharts()->count(), 4);
  TNavViewerControl& V = *F.Viewer();
  auto ChartNamed = [&](const char* Title) -> IZRC2Chart* {
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
      if (Chart(I)->Title == QLatin1String(Title)) return Chart(I)->Chart.get();
    return nullptr;
  };
  // As the user picks it in the toolbar's chart list (the main menu's "Select chart" does the same).
  auto Choose = [&](const char* Title) {
    const int Index = F.ComboBoxCharts()->findText(QString::fromLatin1(Title), Qt::MatchContains);
    ASSERT_GE(Index, 0) << Title;
    F.ComboBoxCharts()->setCurrentIndex(Index);
    emit F.ComboBoxCharts()->activated(Index);
  };
  IZRC2Chart* BoatPanel = ChartNamed("Boat Panel");
  ASSERT_NE(BoatPanel, nullptr);
  for (const bool ByFix : {false, true}) {
    SCOPED_TRACE(ByFix ? "boat placed by a fix" : "boat placed by hand");
    if (ByFix) {
      ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
      TNavMsgReading Fix;
      std::snprintf(Fix.Sentence, sizeof Fix.Sentence, "GGA");
      Fix.Position = TGeoPoint{54.151 * Deg, 10.501 * Deg};
      FEnv->Boat->GetDataListener()->NavMsgDataReceived(Fix);
      ASSERT_TRUE(FEnv->Boat->IsPositionValid());
    } else {
      FEnv->Boat->SetPosition(54.15 * Deg, 10.5 * Deg);
    }
    for (const char* Chosen : {"Other Turn", "Same Turn", "North Up"}) {
      SCOPED_TRACE(Chosen);
      IZRC2Chart* C = ChartNamed(Chosen);
      ASSERT_NE(C, nullptr);
      // Chosen without tracking: where the view then is.
      F.SetTrackingMode(NavTrackingNone);
      Choose(Chosen);
      const TGeoPoint Centre = *V.GetViewPosition();
      const double Turn = V.Engine()->GetRotation();
      const double Scale = V.Engine()->GetScale();
      ASSERT_NEAR(Turn, C->GetRotation(), 1e-9);
      ASSERT_EQ(V.GetActiveChart()->GetChart(), C);

      Choose("Boat Panel");
      F.Action(TViewerAction::TrackingChartUp)->trigger();
      F.GPSFixChanged();
      ASSERT_TRUE(V.IsTrackingActive());
      ASSERT_NEAR(V.Engine()->GetRotation(), BoatPanel->GetRotation(), 1e-9);
      FLog.clear();
      Choose(Chosen);
      auto Shown = [&](const char* When) {
        SCOPED_TRACE(When);
        EXPECT_NEAR(V.GetViewPosition()->Latitude, Centre.Latitude, 1e-12);
        EXPECT_NEAR(V.GetViewPosition()->Longitude, Centre.Longitude, 1e-12);
        EXPECT_NEAR(V.Engine()->GetRotation(), Turn, 1e-12);
        EXPECT_NEAR(V.Engine()->GetScale(), Scale, Scale * 1e-12);
        ASSERT_NE(V.GetActiveChart(), nullptr);
        EXPECT_EQ(V.GetActiveChart()->GetChart(), C);
        EXPECT_EQ(F.ComboBoxCharts()->currentText(), F.ComboBoxCharts()->itemText(
                                                         F.ComboBoxCharts()->findText(QString::fromLatin1(Chosen), Qt::MatchContains)));
        EXPECT_EQ(V.GetTrackingMode(), NavTrackingNone);
        EXPECT_FALSE(V.IsTrackingActive());
        EXPECT_EQ(ReadTrackingMode(QStringLiteral("ViewerMain")), NavTrackingNone);
      };
      Shown("chosen");
      EXPECT_NE(std::find(FLog.begin(), FLog.end(), "event 1"), FLog.end()) << "the chart panels are told";
      EXPECT_NE(std::find(FLog.begin(), FLog.end(), "view"), FLog.end()) << "the main window is told tracking ended";
      // As the main window's action update after the view changed.
      F.UpdateActions();
      EXPECT_TRUE(F.Action(TViewerAction::TrackingNone)->isChecked());
      if (ByFix) {
        TNavMsgReading Fix;
        std::snprintf(Fix.Sentence, sizeof Fix.Sentence, "GGA");
        Fix.Position = TGeoPoint{54.1511 * Deg, 10.5011 * Deg};
        FEnv->Boat->GetDataListener()->NavMsgDataReceived(Fix);
      }
      F.GPSFixChanged();
      Shown("the next fix");
      if (ByFix && std::string_view(Chosen) == "Other Turn")
        SaveDayAndNight(F, QStringLiteral("frame-viewer-chart-chosen-while-tracking"));
    }
  }
  FEnv->Boat->CloseCommunication();
}

// A view whose charts were all unticked is north up and stored as it was left: the next start
// brings it back north up at the same place, and a north-up chart ticked into it is drawn north
// up. A turned view stored without a chart (as it was, before such views were stored) comes back
// north up too.
TEST_F(FrameViewerTest, AViewLeftWithoutAChartIsRestoredNorthUp) {
  TInstalledChart* PanelChart = InstallTurnedPanel();
  ASSERT_NE(PanelChart, nullptr);
  TInstalledChart* Coast = nullptr;
  for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
    if (Chart(I)->Number == QStringLiteral("C-9")) Coast = Chart(I);
  ASSERT_NE(Coast, nullptr);
  // The panel chosen, turned as it is printed, with the coast chart behind it.
  auto ShowPanel = [&]() -> TFrameViewer& {
    FFrames.clear();
    UseTurnedPanel(PanelChart, false, 0);
    TFrameViewer& F = NewFrame();
    UseTurnedPanel(PanelChart, true, 1);
    F.LoadSettings(true);
    const int Index = F.ComboBoxCharts()->findText(QStringLiteral("Turned Panel"), Qt::MatchContains);
    EXPECT_GE(Index, 0);
    F.ComboBoxCharts()->setCurrentIndex(Index);
    emit F.ComboBoxCharts()->activated(Index);
    F.Viewer()->Engine()->Pan(23, -17);
    EXPECT_NEAR(F.Viewer()->Engine()->GetRotation(), PanelChart->Chart->GetRotation(), 1e-9);
    return F;
  };
  // The next start: a new frame with no chart in use restores the view; then the coast chart is
  // ticked into it.
  auto NextStart = [&](const TGeoPoint& Centre, const char* Picture) {
    FFrames.clear();
    UseTurnedPanel(PanelChart, false, 0);
    TFrameViewer& F = NewFrame();
    F.LoadSettings(true);
    F.LoadCalibration();
    TNavViewerControl& V = *F.Viewer();
    EXPECT_EQ(V.GetCalibration(), nullptr) << "no chart shown";
    EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "restored north up";
    EXPECT_NEAR(V.GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
    EXPECT_NEAR(V.GetViewPosition()->Longitude, Centre.Longitude, 1e-9);
    const TGeoPoint Stored = StoredViewCentre(QStringLiteral("ViewerMain\\Calibration"));
    EXPECT_NEAR(Stored.Latitude, Centre.Latitude, 1e-9);
    EXPECT_NEAR(Stored.Longitude, Centre.Longitude, 1e-9);
    Coast->UseMask = 1;
    FEnv->InstalledCharts->ApplySelection(false);
    ASSERT_NE(V.GetCalibration(), nullptr);
    EXPECT_EQ(V.GetActiveChart()->GetChart(), Coast->Chart.get());
    EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "the north-up chart drawn north up";
    EXPECT_NEAR(V.GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
    EXPECT_NEAR(V.GetViewPosition()->Longitude, Centre.Longitude, 1e-9);
    SaveDayAndNight(F, QString::fromLatin1(Picture));
  };
  {
    SCOPED_TRACE("every chart unticked");
    TFrameViewer& F = ShowPanel();
    UseTurnedPanel(PanelChart, false, 0);
    EXPECT_EQ(F.Viewer()->GetCalibration(), nullptr);
    EXPECT_NEAR(F.Viewer()->Engine()->GetRotation(), 0, 1e-9) << "north up without a chart";
    // A copy: the next start ends this frame, and its viewer with it.
    const TGeoPoint Centre = *F.Viewer()->GetViewPosition();
    NextStart(Centre, "frame-viewer-empty-view-restored");
  }
  {
    SCOPED_TRACE("a turned view stored without a chart");
    TFrameViewer& F = ShowPanel();
    const TGeoPoint Centre = *F.Viewer()->GetViewPosition();
    // Gone before the charts are unticked, the frame leaves its turned view stored.
    FFrames.clear();
    UseTurnedPanel(PanelChart, false, 0);
    NextStart(Centre, "frame-viewer-turned-empty-view-restored");
  }
}

// A turned view (the turned panel chosen, the coast chart behind it) left at the close comes back
// turned after a start that cannot open its charts: the view of that start is empty and north up
// when the drive is not there, or the coast chart alone when only the panel's file is not; it is
// not stored over the view the user left, and the next start that opens the panel shows it
// upright where it was left.
TEST_F(FrameViewerTest, ATurnedViewComesBackTurnedAfterAStartWithoutItsCharts) {
  TInstalledChart* PanelChart = InstallTurnedPanel();
  ASSERT_NE(PanelChart, nullptr);
  const QString Folder = FHome + QStringLiteral("/turned");
  const QString Aside = FHome + QStringLiteral("/aside");
  struct TCase {
    const char* Name;
    std::function<bool()> Spoil;
    std::function<bool()> Mend;
    bool Empty;  // the view of the start without the charts shows none
  } const Cases[] = {
      {"the drive not there", [&] { return QDir().rename(Folder, Aside); }, [&] { return QDir().rename(Aside, Folder); },
       true},
      {"the panel's file not there", [&] { return QFile::rename(Folder + QStringLiteral("/panel.kap"), Aside); },
       [&] { return QFile::rename(Aside, Folder + QStringLiteral("/panel.kap")); }, false},
  };
  // A start as the main window makes it: the frame, the charts in use applied, the settings and
  // the stored view.
  auto Start = [&]() -> TFrameViewer& {
    FFrames.clear();
    FEnv.reset();
    MakeEnv();
    TFrameViewer& F = NewFrame();
    FEnv->InstalledCharts->ApplySelection(false);
    F.LoadSettings(true);
    F.LoadCalibration();
    return F;
  };
  // By its file: a chart that cannot be read is known by nothing else.
  auto Panel = [&]() -> TInstalledChart* {
    for (int I = 0; I < FEnv->InstalledCharts->ProductCount(); ++I)
      if (Chart(I)->FileName.endsWith(QStringLiteral("panel.kap"))) return Chart(I);
    ADD_FAILURE() << "no panel installed";
    return nullptr;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The panel chosen and the view moved a little, turned as the panel is printed.
    TGeoPoint Centre{};
    double Turn = 0;
    {
      TFrameViewer& F = Start();
      ASSERT_NE(Panel(), nullptr);
      UseTurnedPanel(Panel(), true, 1, true);
      const int Index = F.ComboBoxCharts()->findText(QStringLiteral("Turned Panel"), Qt::MatchContains);
      ASSERT_GE(Index, 0);
      F.ComboBoxCharts()->setCurrentIndex(Index);
      emit F.ComboBoxCharts()->activated(Index);
      F.Viewer()->Engine()->Pan(23, -17);
      Turn = Panel()->Chart->GetRotation();
      ASSERT_NEAR(F.Viewer()->Engine()->GetRotation(), Turn, 1e-9);
      Centre = *F.Viewer()->GetViewPosition();
    }
    ASSERT_NEAR(StoredViewTurn(QStringLiteral("ViewerMain\\Calibration")), Turn, 1e-9);
    ASSERT_TRUE(C.Spoil());
    {
      TFrameViewer& F = Start();
      TNavViewerControl& V = *F.Viewer();
      ASSERT_NE(Panel(), nullptr);
      EXPECT_EQ(Panel()->Chart, nullptr) << "the panel cannot be opened";
      EXPECT_EQ(V.GetChartCount(), C.Empty ? 0 : 1);
      EXPECT_EQ(V.GetCalibration() == nullptr, C.Empty);
      if (C.Empty) {
        EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "an empty view north up";
      }
      // The user looks around the empty view, or the view resizes.
      F.resize(600, 400);
      QApplication::processEvents();
      SaveDayAndNight(F, QStringLiteral("frame-viewer-start-without-charts-%1").arg(C.Empty ? "empty" : "coast"));
    }
    EXPECT_NEAR(StoredViewTurn(QStringLiteral("ViewerMain\\Calibration")), Turn, 1e-9) << "the view left stays stored";
    ASSERT_TRUE(C.Mend());
    {
      TFrameViewer& F = Start();
      TNavViewerControl& V = *F.Viewer();
      ASSERT_NE(Panel(), nullptr);
      ASSERT_NE(Panel()->Chart, nullptr);
      ASSERT_NE(V.GetActiveChart(), nullptr);
      EXPECT_EQ(V.GetActiveChart()->GetChart(), Panel()->Chart.get());
      EXPECT_NEAR(V.Engine()->GetRotation(), Turn, 1e-9) << "the panel upright, as left";
      EXPECT_NEAR(V.GetViewPosition()->Latitude, Centre.Latitude, 1e-9);
      EXPECT_NEAR(V.GetViewPosition()->Longitude, Centre.Longitude, 1e-9);
      if (C.Empty) SaveDayAndNight(F, QStringLiteral("frame-viewer-turned-view-back-after-start-without-charts"));
    }
  }
}

// With chart up stored but no position of the boat, "Put chart upright" on a turned panel zoomed
// out to a speck leaves the view north up, with or without the coast chart behind the speck.
TEST_F(FrameViewerTest, PutChartUprightOnASpeckWithoutAPositionIsNorthUp) {
  TInstalledChart* PanelChart = InstallTurnedPanel();
  ASSERT_NE(PanelChart, nullptr);
  ASSERT_FALSE(FEnv->Boat->IsPositionValid());
  for (const bool Behind : {true, false}) {
    SCOPED_TRACE(Behind ? "coast chart behind" : "nothing behind");
    FFrames.clear();
    // New views get the charts in use from then on.
    UseTurnedPanel(PanelChart, false, 0);
    TFrameViewer& F = NewFrame();
    UseTurnedPanel(PanelChart, Behind, 1);
    F.LoadSettings(true);
    F.SetTrackingMode(NavTrackingChartUp);
    const int Index = F.ComboBoxCharts()->findText(QStringLiteral("Turned Panel"), Qt::MatchContains);
    ASSERT_GE(Index, 0);
    F.ComboBoxCharts()->setCurrentIndex(Index);
    emit F.ComboBoxCharts()->activated(Index);
    // Choosing a chart ends tracking; chart up is stored again, as a restored view has it.
    F.SetTrackingMode(NavTrackingChartUp);
    TNavViewerControl& V = *F.Viewer();
    const double Turn = PanelChart->Chart->GetRotation();
    ASSERT_FALSE(V.IsTrackingActive());
    V.SetRotation(Turn);
    for (int I = 0; I < 8; ++I) F.Action(TViewerAction::ZoomOut)->trigger();
    ASSERT_EQ(V.GetActiveChart()->GetChart(), PanelChart->Chart.get());
    EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "zoomed out";
    MouseAt(F, QPointF(V.rect().center()));
    F.BuildPopupMenu();
    QAction* Upright = MenuItem(*F.PopupMenu(), QStringLiteral("Put chart upright"));
    ASSERT_NE(Upright, nullptr);
    ASSERT_TRUE(Upright->isEnabled());
    Upright->trigger();
    EXPECT_NEAR(V.Engine()->GetRotation(), 0, 1e-9) << "put upright on the speck";
  }
}

// "Put chart upright" turns the view back to the active chart's own angle; the border items hide
// and show the active chart's border, and the menu offers the one that changes it.
TEST_F(FrameViewerTest, UprightAndBorderActOnTheActiveChart) {
  TFrameViewer& F = MenuAt(54.15, 10.1);
  F.Viewer()->SetRotation(0.5);
  ASSERT_NEAR(F.Viewer()->Engine()->GetRotation(), 0.5, 1e-9);
  MenuItem(*F.PopupMenu(), QStringLiteral("Put chart upright"))->trigger();
  EXPECT_NEAR(F.Viewer()->Engine()->GetRotation(), KielChart()->Chart->GetRotation(), 1e-9);
  IZRC2ChartLayer* Layer = F.Viewer()->GetActiveChart();
  ASSERT_NE(Layer, nullptr);
  MenuItem(*F.PopupMenu(), QStringLiteral("Hide chart border"))->trigger();
  EXPECT_TRUE(Layer->GetBorderHidden());
  F.BuildPopupMenu();
  EXPECT_EQ(MenuItem(*F.PopupMenu(), QStringLiteral("Hide chart border")), nullptr);
  QAction* Show = MenuItem(*F.PopupMenu(), QStringLiteral("Show chart border"));
  ASSERT_NE(Show, nullptr);
  EXPECT_TRUE(Show->isEnabled());
  Show->trigger();
  EXPECT_FALSE(Layer->GetBorderHidden());
}
