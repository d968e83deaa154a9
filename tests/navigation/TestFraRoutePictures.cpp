#include <navigation/FraNavInfo.h>
#include <navigation/FraRoute.h>
#include <navigation/FraTimeControl.h>

#include <kvlib/waypoints/KvWaypoints.h>

#include "FraRouteTestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The three panels while the simulator follows a route, as the main window docks them.
class TNavPanelPictures : public TNavPanelTest {
 protected:
  void SetUp() override {
    TNavPanelTest::SetUp();
    FPlan = MakeRoute(QStringLiteral("Solent to the Needles"));
    StartSimulator();
    FEnv->Boat->GetNavData()->SetWindTrue({6.0, 0.8});
    FEnv->StartRoute(FPlan);
    FEnv->SetAutomatic(true);
    Ticks(40);
  }
  TNavChange Started() const { return {.Kind = 8, .Route = FPlan->GetStoredRoute(), .Plan = FPlan}; }

  INavRoute* FPlan = nullptr;
};

TEST_F(TNavPanelPictures, RouteTimeAndValuesPanels) {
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
