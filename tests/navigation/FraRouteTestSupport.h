#pragma once
// The navigation environment on the real engine below a fresh HARVEX_HOME for the tests of the
// route, time and navigation values panels: routes made as the user makes them, the simulator
// steering along the active route, and ticks given by hand. Every change the environment reports
// goes to Dispatch, as the main window passes it on to its panels.

#include <core/Harvex4NavEnv.h>
#include <core/KvLibBinding.h>
#include <core/KvUtils.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/routes/KvNavRoute.h>

#include "support/TestSupport.h"

#include <functional>
#include <memory>
#include <numbers>
#include <vector>

// Number and date conventions of a fixed locale, whatever the machine's.
inline const TFormatSettings& EnglishFormat() {
  static const TFormatSettings S = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  return S;
}
inline const TFormatSettings& GermanFormat() {
  static const TFormatSettings S = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
  return S;
}

class TNavPanelTest : public TKvLibTest {
 protected:
  static constexpr double Deg = std::numbers::pi / 180;

  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    P.OnGetStartPosition = [](TGeoPoint& Position, bool& OK) {
      Position = {49.995 * Deg, -1.0 * Deg};
      OK = true;
    };
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->OnNavChange = [this](TNavChange& C) {
      FKinds.push_back(C.Kind);
      for (auto& D : Dispatch) D(C);
    };
    FEnv->Initialize();
    // The ticks are given by hand, not by the loop's timers.
    FEnv->NavLoop->SetActive(false);
  }
  void TearDown() override {
    Dispatch.clear();
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  // A stored route of three points 0.01° apart, named Name (the third point unnamed), with its plan.
  INavRoute* MakeRoute(const QString& Name) {
    const TGeoPoint First{50.0 * Deg, -1.0 * Deg};
    INavRoute* Plan = FEnv->EditRoute(nullptr, &First, false);
    IKvError* Error = nullptr;
    Plan->AddPoint({50.01 * Deg, -1.0 * Deg, 0}, 50, Error);
    RaiseKvError(Error);
    Plan->AddPoint({50.01 * Deg, -0.985 * Deg, 0}, 50, Error);
    RaiseKvError(Error);
    FEnv->RenameRoute(Plan->GetStoredRoute(), Name);
    FEnv->EndEditRoute(false);
    return Plan;
  }

  // The simulator south of the first point, steering itself along the active route.
  void StartSimulator() {
    INavSimulator* Sim = FEnv->Boat->GetSimulator();
    Sim->SetMaxSpeed(5);
    Sim->SetMinRadius(30);
    Sim->SetThrottle(1);
    Sim->SetAutoRoute(true);
    ASSERT_TRUE(FEnv->OpenCommunication(true));
  }

  // Slow ticks of Seconds each, N of them.
  void Ticks(int N, double Seconds = 1.0) {
    for (int I = 0; I < N; ++I) {
      FTime += Seconds;
      ++FCount;
      const TNavTick T{FTime, FStartUTC + FTime / 86400, FCount};
      FEnv->SlowTick(T);
      FEnv->ChangesTick(T);
    }
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::vector<std::function<void(const TNavChange&)>> Dispatch;
  std::vector<int> FKinds;
  // The ticks run from the real time, as the program's clock does.
  TDateTime FStartUTC = KvNowUTC();
  double FTime = 0;
  uint32_t FCount = 0;
};
