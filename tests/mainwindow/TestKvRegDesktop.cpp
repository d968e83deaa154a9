#include <mainwindow/DockablePanel.h>
#include <mainwindow/KvRegDesktop.h>

#include <core/AppReg.h>
#include <core/KvLibBinding.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <algorithm>

namespace {

const QString Key = QStringLiteral("Desktop\\ToolWindowTest");

QStringList Names(const QString& K) {
  QStringList List;
  IKvError* Error = nullptr;
  AppRegGetValueNames(GetAppReg(), 1, K, List, Error);
  EXPECT_EQ(Error, nullptr);
  List.sort();
  return List;
}

void WriteInt(const char* Name, int Value) {
  IKvError* Error = nullptr;
  AppRegWriteInteger(GetAppReg(), 1, Key, QString::fromLatin1(Name), Value, Error);
  ASSERT_EQ(Error, nullptr);
}
void WriteBool(const char* Name, bool Value) {
  IKvError* Error = nullptr;
  AppRegWriteBool(GetAppReg(), 1, Key, QString::fromLatin1(Name), Value, Error);
  ASSERT_EQ(Error, nullptr);
}
void WriteString(const char* Name, const QString& Value) {
  IKvError* Error = nullptr;
  AppRegWriteString(GetAppReg(), 1, Key, QString::fromLatin1(Name), Value, Error);
  ASSERT_EQ(Error, nullptr);
}
int ReadInt(const char* Name) { return AppRegReadIntegerDef(GetAppReg(), 1, Key, QString::fromLatin1(Name), -12345); }

class RegDesktopTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    IKvError* Error = nullptr;
    AppRegDeleteKey(GetAppReg(), 1, Key, Error);
    NewWindow();
  }
  // A window with one panel in the right dock, not shown.
  void NewWindow() {
    FWindow = std::make_unique<QMainWindow>();
    FWindow->setCentralWidget(new QLabel(QStringLiteral("chart"), FWindow.get()));
    FWindow->resize(1000, 700);
    FPanel = new TDockablePanel(QStringLiteral("DockablePanelTest"), FWindow.get());
    FPanel->setWidget(new QLabel(QStringLiteral("panel"), FPanel));
    FWindow->addDockWidget(Qt::RightDockWidgetArea, FPanel);
    // The chart information panel's defaults.
    FPanel->MinClientHeight = 150;
    FPanel->MinClientWidth = 300;
    FPanel->FloatingHeight = 250;
    FPanel->FloatingWidth = 300;
  }
  void TearDown() override {
    FWindow.reset();
    TKvLibTest::TearDown();
  }
  std::unique_ptr<QMainWindow> FWindow;
  TDockablePanel* FPanel = nullptr;
};

}  // namespace

// Each of the masks the window uses reads exactly its values and assumes the rest. The store holds
// a full layout whose values all differ from the panel's own.
TEST_F(RegDesktopTest, LoadingReadsWhatEachMaskSelects) {
  struct Case {
    const char* Name;
    uint32_t Mask;
    bool Visible, Floating;
    int FloatHeight, FloatWidth, DockHeight, DockWidth, DockRow, DockPos;
  };
  const Case Cases[] = {
      {"2355 all but defaults", 2355, true, true, 222, 333, 144, 155, 1, 2},
      {"6451 visible by default", 6451, true, true, 222, 333, 144, 155, 1, 2},
      {"2419 floating by default", 2419, true, true, 222, 333, 144, 155, 1, 2},
      {"1168 float width, always floating, hidden", 1168, false, true, 250, 333, 0, 0, 0, 0},
      {"400 float size, always floating, hidden", 400, false, true, 222, 333, 0, 0, 0, 0},
      {"144 float position only", 144, false, true, 250, 300, 0, 0, 0, 0},
      {"2448 visible, float size, always floating", 2448, true, true, 222, 333, 0, 0, 0, 0},
      {"307 hidden, docked layout", 307, false, true, 222, 333, 144, 155, 1, 2},
  };
  WriteBool("Visible", true);
  WriteBool("Floating", true);
  WriteInt("FloatHeight", 222);
  WriteInt("FloatWidth", 333);
  WriteInt("FloatLeft", 111);
  WriteInt("FloatTop", 99);
  WriteInt("DockHeight", 144);
  WriteInt("DockWidth", 155);
  WriteInt("DockRow", 1);
  WriteInt("DockPos", 2);
  WriteString("DockSite", QStringLiteral("<none>"));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    NewWindow();
    KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, C.Mask);
    EXPECT_EQ(!FPanel->isHidden(), C.Visible);
    EXPECT_EQ(FPanel->isFloating(), C.Floating);
    EXPECT_EQ(FPanel->FloatingHeight, C.FloatHeight);
    EXPECT_EQ(FPanel->FloatingWidth, C.FloatWidth);
    // Every mask reads the floating position.
    EXPECT_EQ(FPanel->FloatingPos, QPoint(111, 99));
    EXPECT_EQ(FPanel->DockedHeight, C.DockHeight);
    EXPECT_EQ(FPanel->DockedWidth, C.DockWidth);
    EXPECT_EQ(FPanel->DockRow, C.DockRow);
    EXPECT_EQ(FPanel->DockPos, C.DockPos);
    FWindow.reset();
  }
}

// Each mask writes exactly its values; a panel that may dock always writes where it is docked.
TEST_F(RegDesktopTest, SavingWritesWhatEachMaskSelects) {
  const QStringList All = {"DockHeight", "DockPos",    "DockRow",   "DockSite", "DockWidth", "FloatHeight",
                           "FloatLeft",  "FloatTop",   "FloatWidth", "Floating", "Visible"};
  struct Case {
    uint32_t Mask;
    QStringList Names;
  };
  const Case Cases[] = {
      {2355, All},
      {6451, All},
      {2419, All},
      {1168, {"DockSite", "FloatLeft", "FloatTop", "FloatWidth"}},
      {400, {"DockSite", "FloatHeight", "FloatLeft", "FloatTop", "FloatWidth"}},
      {144, {"DockSite", "FloatLeft", "FloatTop"}},
      {2448, {"DockSite", "FloatHeight", "FloatLeft", "FloatTop", "FloatWidth", "Visible"}},
      {307, {"DockHeight", "DockPos", "DockRow", "DockSite", "DockWidth", "FloatHeight", "FloatLeft", "FloatTop",
             "FloatWidth", "Floating"}},
  };
  FWindow->addDockWidget(Qt::LeftDockWidgetArea, FPanel);
  FPanel->show();
  FWindow->show();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Mask);
    IKvError* Error = nullptr;
    AppRegDeleteKey(GetAppReg(), 1, Key, Error);
    KvRegDesktop::SaveDockablePanel(*FPanel, Key, C.Mask);
    EXPECT_EQ(Names(Key), C.Names);
  }
  KvRegDesktop::SaveDockablePanel(*FPanel, Key, 2355);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("DockSite"), QString()), QStringLiteral("MultiDockLeft"));
  EXPECT_TRUE(AppRegReadBoolDef(GetAppReg(), 1, Key, QStringLiteral("Visible"), false));
  EXPECT_FALSE(AppRegReadBoolDef(GetAppReg(), 1, Key, QStringLiteral("Floating"), true));
}

TEST_F(RegDesktopTest, ALayoutRoundTripsThroughTheStore) {
  FPanel->show();
  FPanel->setFloating(true);
  FPanel->resize(340, 260);
  FPanel->move(150, 120);
  QCoreApplication::processEvents();
  KvRegDesktop::SaveDockablePanel(*FPanel, Key, 2355);
  EXPECT_EQ(ReadInt("FloatWidth"), 340);
  EXPECT_EQ(ReadInt("FloatHeight"), 260);
  EXPECT_EQ(ReadInt("FloatLeft"), 150);
  EXPECT_EQ(ReadInt("FloatTop"), 120);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("DockSite"), QString()), QStringLiteral("<none>"));

  NewWindow();
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 2355);
  EXPECT_TRUE(FPanel->isFloating());
  EXPECT_FALSE(FPanel->isHidden());
  EXPECT_EQ(FPanel->size(), QSize(340, 260));
  EXPECT_EQ(FPanel->pos(), QPoint(150, 120));
}

TEST_F(RegDesktopTest, ADockSiteDocksThePanelThereAndAnUnknownOneLeavesIt) {
  WriteBool("Floating", false);
  WriteString("DockSite", QStringLiteral("MultiDockLeft"));
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 2355);
  EXPECT_FALSE(FPanel->isFloating());
  EXPECT_EQ(FWindow->dockWidgetArea(FPanel), Qt::LeftDockWidgetArea);
  WriteString("DockSite", QStringLiteral("DockNowhere"));
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 2355);
  EXPECT_EQ(FWindow->dockWidgetArea(FPanel), Qt::LeftDockWidgetArea);
}

TEST_F(RegDesktopTest, StoredSizesAreLimitedToTheMaximumClientSize) {
  WriteInt("FloatHeight", 500);
  WriteInt("DockHeight", 400);
  FPanel->MaxClientHeight = 340;
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 2355);
  EXPECT_EQ(FPanel->FloatingHeight, 340);
  EXPECT_EQ(FPanel->DockedHeight, 340);
}

TEST_F(RegDesktopTest, AnEmptyStoreGivesTheDefaults) {
  // A docked height not stored is the minimum client height.
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 6451);
  EXPECT_FALSE(FPanel->isHidden());
  EXPECT_FALSE(FPanel->isFloating());
  EXPECT_EQ(FPanel->DockedHeight, 150);
  EXPECT_EQ(FPanel->DockedWidth, 300);
  EXPECT_EQ(FPanel->FloatingHeight, 250);
  NewWindow();
  KvRegDesktop::LoadDockablePanel(*FPanel, Key, *FWindow, 1168);
  EXPECT_TRUE(FPanel->isHidden());
  EXPECT_TRUE(FPanel->isFloating());
  // No stored position centres the panel on the work area.
  const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(FPanel->FloatingPos, QPoint(Work.x() + (Work.width() - 300) / 2, Work.y() + (Work.height() - 250) / 2));
}

TEST_F(RegDesktopTest, WindowMasksReadAndWriteTheirValues) {
  struct Case {
    uint32_t Mask;
    QStringList Names;
  };
  const Case Cases[] = {{0x4C000, {"Height", "Left", "State", "Top", "Width"}},
                        {0xC000, {"Height", "Left", "Top", "Width"}},
                        {0x40000, {"State"}}};
  const QString Window = QStringLiteral("WindowTest");
  FWindow->resize(640, 480);
  FWindow->move(30, 40);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Mask);
    IKvError* Error = nullptr;
    AppRegDeleteKey(GetAppReg(), 1, Window, Error);
    KvRegDesktop::SaveFormBounds(*FWindow, Window, C.Mask);
    EXPECT_EQ(Names(Window), C.Names);
  }
  KvRegDesktop::SaveFormBounds(*FWindow, Window, 0x4C000);
  QMainWindow Other;
  KvRegDesktop::LoadFormBounds(Other, Window, 0x4C000, 10, 10, 900, 800);
  EXPECT_EQ(Other.size(), QSize(640, 480));
  EXPECT_EQ(Other.pos(), QPoint(30, 40));
  EXPECT_FALSE(Other.windowState() & Qt::WindowMaximized);
  KvRegDesktop::SaveWindowState(2, Window);
  KvRegDesktop::LoadFormBounds(Other, Window, 0x40000, 10, 10, 900, 800);
  EXPECT_TRUE(Other.windowState() & Qt::WindowMaximized);
  // A state other than 0 and 2 counts as normal.
  KvRegDesktop::SaveWindowState(1, Window);
  KvRegDesktop::LoadFormBounds(Other, Window, 0x40000, 10, 10, 900, 800);
  EXPECT_FALSE(Other.windowState() & Qt::WindowMaximized);
}

// A screen left of the primary one: its bars are where the user left them; a bar off every screen
// comes back 20 pixels inside the desktop.
TEST(ClampToScreen, PullsBarsBackOntoTheVirtualDesktop) {
  const QRect Work(0, 0, 1600, 1000);
  const QRect Desktop(-1280, 0, 2880, 1024);
  struct Case {
    const char* Name;
    QPoint P, Want;
  };
  const Case Cases[] = {
      {"none: centred on the work area", {0, 0}, {700, 450}},
      {"on the left screen: stays", {-1000, 100}, {-1000, 100}},
      {"left of every screen", {-2000, 100}, {-1260, 100}},
      {"right of every screen", {5000, 100}, {1380, 100}},
      {"below every screen", {100, 5000}, {100, 904}},
      {"above every screen", {100, -300}, {100, 20}},
      {"partly off stays", {1500, 950}, {1500, 950}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(KvRegDesktop::ClampToScreen(C.P, 100, 200, Work, Desktop), C.Want);
  }
}

// Two screens side by side, the second lower and with a panel at its bottom: the desktop's area
// is the union of both work areas, and a window saved 3,000 pixels wide across them keeps its
// place and size; only a window off that area moves, and only one larger than it shrinks.
TEST(FitFrameToDesktop, KeepsAWindowAcrossTwoScreensAndMovesOnlyWhatLiesOff) {
  const QRect Screens[] = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 994)};
  const QRect Desktop = KvRegDesktop::DesktopAvailableArea(Screens);
  EXPECT_EQ(Desktop, QRect(0, 0, 3200, 1050));
  EXPECT_EQ(KvRegDesktop::DesktopAvailableArea({}), QRect(0, 0, 1024, 768)) << "no screen";
  const QRect Left[] = {QRect(-1280, 24, 1280, 1000), QRect(0, 0, 1920, 1050)};
  EXPECT_EQ(KvRegDesktop::DesktopAvailableArea(Left), QRect(-1280, 0, 3200, 1050)) << "a screen left of the first";
  const QSize Minimum(400, 300);
  struct Case {
    const char* Name;
    QRect Frame, Want;
  };
  const Case Cases[] = {
      {"across both screens: kept", {100, 10, 3002, 1000}, {100, 10, 3002, 1000}},
      {"on the second screen: kept", {2000, 50, 1000, 900}, {2000, 50, 1000, 900}},
      {"on the first screen: kept", {10, 10, 1900, 1030}, {10, 10, 1900, 1030}},
      {"past the right edge: moved back", {1000, 10, 3002, 1000}, {198, 10, 3002, 1000}},
      {"above the top: moved down", {100, -40, 1000, 800}, {100, 0, 1000, 800}},
      {"below the bottom: moved up", {100, 600, 1000, 800}, {100, 250, 1000, 800}},
      {"wider than the desktop: as wide", {-100, 10, 4000, 900}, {0, 10, 3200, 900}},
      {"taller than the desktop: as tall, title bar on it", {10, -20, 1000, 1400}, {10, 0, 1000, 1050}},
      {"never below the minimum", {0, 0, 300, 200}, {0, 0, 400, 300}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(KvRegDesktop::FitFrameToDesktop(C.Frame, Minimum, Desktop), C.Want);
  }
}

// The middle quarter of a chart, around its centre: what a floating panel keeps clear of.
QRect Middle(const QRect& Chart) {
  const int HalfW = std::max(60, Chart.width() / 8), HalfH = std::max(60, Chart.height() / 8);
  return {Chart.center().x() - HalfW, Chart.center().y() - HalfH, 2 * HalfW + 1, 2 * HalfH + 1};
}

// The alarm and tool panels' places on a first start (centred on the work area, where the boat
// sits while it is tracked) on a large and on a small screen: moved clear of the chart's centre and
// the menus, inside the screen, and clear of the panels already there.
TEST(FreeFloatingPlace, PanelsGoClearOfTheChartsCentreTheMenusAndEachOther) {
  struct Case {
    const char* Name;
    QRect Work, Window, Chart;
    QSize Panel;
  };
  const Case Cases[] = {
      {"1920x1080, anchor guard", {0, 0, 1920, 1080}, {0, 0, 1920, 1055}, {330, 118, 1260, 890}, {325, 110}},
      {"1920x1080, NMEA monitor", {0, 0, 1920, 1080}, {0, 0, 1920, 1055}, {330, 118, 1260, 890}, {400, 300}},
      {"1366x768, simulation", {0, 0, 1366, 768}, {0, 0, 1366, 745}, {330, 118, 706, 580}, {325, 150}},
      {"1024x700, proximity alarm", {0, 0, 1024, 700}, {0, 0, 1024, 680}, {330, 118, 364, 520}, {325, 110}},
      {"1024x700, wider than half the chart", {0, 0, 1024, 700}, {0, 0, 1024, 680}, {330, 118, 364, 520}, {340, 160}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QRect Menus(C.Window.left(), C.Window.top(), C.Window.width(), C.Chart.top() - C.Window.top());
    const QPoint Centre = C.Chart.center();
    std::vector<QRect> Taken;
    // Three panels open one after the other, each from the centred first place.
    for (int I = 0; I < 3; ++I) {
      const QRect Centred(QPoint(C.Work.center().x() - C.Panel.width() / 2, C.Work.center().y() - C.Panel.height() / 2),
                          C.Panel);
      ASSERT_TRUE(Centred.contains(Centre));
      const QRect Placed(KvRegDesktop::FreeFloatingPlace(Centred, C.Work, Menus, C.Chart, Centre, Taken), C.Panel);
      EXPECT_TRUE(C.Work.contains(Placed)) << I;
      EXPECT_FALSE(Placed.intersects(Middle(C.Chart))) << I;
      EXPECT_FALSE(Placed.intersects(Menus)) << I;
      if (I == 0 || C.Work.height() > 1000) {
        for (const QRect& T : Taken) EXPECT_FALSE(Placed.intersects(T)) << I;
      }
      Taken.push_back(Placed);
    }
  }
  // A centred place just below the boat (the chart shortened by a panel docked under it) is no
  // free place: it would hide the route ahead.
  {
    const QRect Work(0, 0, 1600, 970), Chart(375, 170, 910, 487);
    const QRect Centred(QPoint(637, 420), QSize(325, 167));
    ASSERT_FALSE(Centred.contains(Chart.center()));
    const QRect Placed(KvRegDesktop::FreeFloatingPlace(Centred, Work, QRect(0, 0, 1600, 170), Chart, Chart.center(), {}),
                       Centred.size());
    EXPECT_FALSE(Placed.intersects(Middle(Chart)));
    EXPECT_TRUE(Chart.contains(Placed));
  }
  // A place that hides nothing is the sailor's: it stays.
  const QRect Work(0, 0, 1920, 1080), Chart(330, 118, 1260, 890);
  const QRect Free(QPoint(400, 700), QSize(325, 110));
  EXPECT_EQ(KvRegDesktop::FreeFloatingPlace(Free, Work, QRect(0, 0, 1920, 118), Chart, Chart.center(), {}),
            Free.topLeft());
  // The first free place: the chart's right edge, under the toolbars.
  EXPECT_EQ(KvRegDesktop::FreeFloatingPlace(QRect(QPoint(0, 0), QSize(325, 110)), Work, QRect(0, 0, 1920, 118), Chart,
                                            Chart.center(), {}),
            QPoint(330 + 1260 - 325 - 8, 118 + 8));
}

TEST_F(RegDesktopTest, ToolbarsKeepTheirSiteAndVisibility) {
  auto* Bar = new QToolBar(FWindow.get());
  Bar->setObjectName(QStringLiteral("ToolbarTest"));
  Bar->addAction(QStringLiteral("One"));
  FWindow->addToolBar(Qt::TopToolBarArea, Bar);
  FWindow->show();
  FWindow->addToolBar(Qt::LeftToolBarArea, Bar);
  KvRegDesktop::SaveToolbar(*Bar, Key, 2355);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("DockSite"), QString()), QStringLiteral("DockLeft"));
  FWindow->addToolBar(Qt::TopToolBarArea, Bar);
  Bar->hide();
  KvRegDesktop::LoadToolbar(*Bar, Key, *FWindow, 6451);
  EXPECT_EQ(FWindow->toolBarArea(Bar), Qt::LeftToolBarArea);
  EXPECT_FALSE(Bar->isHidden());
}

// Two always floating panels with no stored position both come centred: the later one shows down
// and right of the earlier one, its stored position unchanged; one elsewhere or alone stays put.
TEST_F(RegDesktopTest, AFloatingPanelShownOnAnotherIsCascadedWithoutMovingItsStoredPosition) {
  FWindow->show();
  const QPoint Centre(400, 300);
  const auto Floating = [&](const char* Name, const QPoint& At) {
    auto* Panel = new TDockablePanel(QString::fromLatin1(Name), FWindow.get());
    Panel->setWidget(new QLabel(QString::fromLatin1(Name), Panel));
    Panel->setAllowedAreas(Qt::NoDockWidgetArea);
    Panel->setFloating(true);
    Panel->FloatingWidth = 325;
    Panel->FloatingHeight = 110;
    Panel->FloatingPos = At;
    Panel->ApplyFloatingGeometry();
    Panel->OnLayoutChanged = [At, Name](TDockablePanel* Sender) { EXPECT_EQ(Sender->FloatingPos, At) << Name; };
    return Panel;
  };
  TDockablePanel* Guard = Floating("Guard", Centre);
  TDockablePanel* Alarm = Floating("Alarm", Centre);
  TDockablePanel* Elsewhere = Floating("Elsewhere", QPoint(50, 60));
  Alarm->show();
  Alarm->hide();
  Guard->show();
  EXPECT_EQ(Guard->pos(), Centre);  // the other one is hidden again
  Alarm->show();
  Elsewhere->show();
  QTest::qWait(TDockablePanel::SettleTime + 100);
  EXPECT_EQ(Guard->pos(), Centre);
  EXPECT_GT(Alarm->pos().x(), Centre.x());
  EXPECT_GT(Alarm->pos().y(), Centre.y());
  EXPECT_EQ(Alarm->pos().x() - Centre.x(), Alarm->pos().y() - Centre.y());
  EXPECT_EQ(Alarm->FloatingPos, Centre);
  EXPECT_EQ(Elsewhere->pos(), QPoint(50, 60));
  // A move of the user's is kept as ever.
  Alarm->OnLayoutChanged = nullptr;
  Alarm->move(Centre + QPoint(100, 0));
  QTest::qWait(TDockablePanel::SettleTime + 100);
  EXPECT_EQ(Alarm->FloatingPos, Centre + QPoint(100, 0));
}
