/*
 * Renders the route, time-control and current-navigation panels while the simulator follows a
 * route, and saves pictures of each. It then checks that a tick which changes no value causes no
 * repaint. The fixture starts the route in automatic mode and runs 40 ticks before any panel is
 * built. These panels are not in Dispatch, so each test hands them the route's start change
 * through Started.
 */
#include <navigation/FraNavInfo.h>
#include <navigation/FraRoute.h>
#include <navigation/FraTimeControl.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include "FraRouteTestSupport.h"
#include "support/WidgetPictures.h"

#include <kvlib/base/KvGPSClock.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The three panels while the simulator follows a route, as the main window docks them.
class TNavPanelsFollowingARoute : public TNavPanelTest {
 protected:
  // The 40 ticks move the boat along the route with wind set, so every panel has values to show.
  void SetUp() override {
    TNavPanelTest::SetUp();
    FPlan = MakeRoute(QStringLiteral("Solent to the Needles"));
    StartSimulator();
    FEnv->Boat->GetNavData()->SetWindTrue({6.0, 0.8});
    FEnv->StartRoute(FPlan);
    FEnv->SetAutomatic(true);
    Ticks(40);
  }
  // The change a panel would receive when FPlan starts, built by hand.
  TNavChange Started() const { return {.Kind = 8, .Route = FPlan->GetStoredRoute(), .Plan = FPlan}; }

  INavRoute* FPlan = nullptr;
};

TEST_F(TNavPanelsFollowingARoute, RouteTimeAndValuesPanels) {
  // German has the longest texts of these panels.
  SaveWindowPictures(QStringLiteral("FraRoute"), 3, [this] {
    auto F = std::make_unique<TFrameNavRoute>(nullptr, *FEnv);
    F->NavEnvEvent(Started());
    F->resize(340, F->height());
    F->UpdateValues();
    return F;
  });
  SaveWindowPictures(QStringLiteral("FraTimeControl"), 3, [this] {
    auto F = std::make_unique<TFrameTimeControl>(nullptr, nullptr, *FEnv);
    F->NavEnvEvent(Started());
    // Mode 2 follows the selected route; mode 1 below shows a fixed time.
    F->SetMode(2);
    F->SetPosition(250);
    return F;
  });
  SaveWindowPictures(QStringLiteral("FraTimeControl-fixed"), 3, [this] {
    auto F = std::make_unique<TFrameTimeControl>(nullptr, nullptr, *FEnv);
    F->SetMode(1);
    F->SetPosition(400);
    return F;
  });
  SaveWindowPictures(QStringLiteral("FraNavInfo"), 3, [this] {
    auto F = std::make_unique<TFrameNavCurrent>(nullptr, *FEnv);
    F->Wind->SetWindVisible(true);
    F->resize(300, F->height());
    F->RefreshValues();
    return F;
  });
}

}  // namespace

namespace {

// Counts the paints of a widget and its children.
class TPaintCounter : public QObject {
 public:
  // Returns false, so every paint still reaches its widget.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
  // Only the children present now are watched; widgets created later go uncounted.
  void Watch(QWidget* W) {
    W->installEventFilter(this);
    for (QWidget* C : W->findChildren<QWidget*>()) C->installEventFilter(this);
  }
  int Paints = 0;
};

TEST_F(TNavPanelsFollowingARoute, ATickThatChangesNothingPaintsNothing) {
  TFrameNavRoute Route(nullptr, *FEnv);
  TFrameTimeControl Time(nullptr, nullptr, *FEnv);
  TFrameNavCurrent Info(nullptr, *FEnv);
  Route.NavEnvEvent(Started());
  Time.NavEnvEvent(Started());
  // The blink timer is stopped and the clock frozen, so only the ticks can change what is shown.
  Route.TimerBlink->stop();
  const TDateTime Frozen = NavMsgGetGPSClock()->GetTime();
  Route.Now = Time.Now = [Frozen] { return Frozen; };
  auto Tick = [&] {
    Route.UpdateValues();
    Time.UpdateClock(Frozen);
    Time.RefreshRouteTime();
    Info.RefreshValues();
  };
  TPaintCounter Counter;
  for (QWidget* W : std::initializer_list<QWidget*>{&Route, &Time, &Info}) {
    W->show();
    Counter.Watch(W);
  }
  // The first ticks and waits let the shown windows finish their first paints.
  for (int I = 0; I < 10; ++I) {
    Tick();
    QTest::qWait(10);
  }
  const QString Before = Route.LabelDTGValue->text() + Info.GPSStatus->LabelSOGValue->text();
  const int Painted = Counter.Paints;
  ASSERT_GT(Painted, 0) << "the windows were painted once";
  // With the time and boat unchanged, the texts stay the same and no widget repaints.
  for (int I = 0; I < 5; ++I) {
    Tick();
    QTest::qWait(5);
  }
  EXPECT_EQ(Counter.Paints, Painted);
  EXPECT_EQ(Route.LabelDTGValue->text() + Info.GPSStatus->LabelSOGValue->text(), Before);

  // The boat moves on: the values change and are painted.
  Ticks(2);
  // After the boat moves, one more tick changes values and so causes paints.
  Tick();
  QTest::qWait(10);
  EXPECT_GT(Counter.Paints, Painted);
}

}  // namespace
