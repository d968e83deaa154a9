#pragma once
// The navigation environment on the real engine below a fresh HARVEX_HOME, for the tests of the
// alarm, simulator, replay and instrument panels; a panel host widget; and a sound that counts.

#include <core/Harvex4NavEnv.h>
#include <kvlib/base/KvPaths.h>
#include <kvlib/devices/KvNavMsgData.h>
#include <kvlib/geo/KvGeodesic.h>
#include <kvlib/nav/KvNavBoat.h>
#include <kvlib/sound/KvSound.h>

#include "support/TestSupport.h"

#include <QWidget>

#include <memory>
#include <numbers>

inline constexpr double Deg = std::numbers::pi / 180;

class TCountingSound : public ISound {
 public:
  void Play() override { ++Plays; }
  void Stop() override {}
  void SetEnabled(bool) override {}
  bool GetEnabled() const override { return true; }
  const KvString* GetFileName() const override { return nullptr; }
  int Plays = 0;
};

class TInstrumentPanelsTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    TNavEnvParams P;
    P.UserFolder = KvUserDataFolder();
    AddHandlers(P);
    FEnv = std::make_unique<THarvex4NavEnv>(P);
    FEnv->Initialize();
    FHost = std::make_unique<QWidget>();
    FHost->resize(340, 260);
  }
  void TearDown() override {
    FHost.reset();
    if (FEnv) FEnv->Shutdown();
    FEnv.reset();
    TKvLibTest::TearDown();
  }

  // The main window's handlers of instrument events, for fixtures that need them.
  virtual void AddHandlers(TNavEnvParams&) {}

  // The boat as a receiver would set it: a fix at Position, or a fix reported lost.
  void FeedPosition(const TGeoPoint& Position) {
    TNavMsgReading R;
    R.Position = Position;
    FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
  }
  void FeedLoss() {
    TNavMsgReading R;
    R.PositionLost = true;
    FEnv->Boat->GetDataListener()->NavMsgDataReceived(R);
  }
  // Distance metres from Origin along Course (radians).
  static TGeoPoint Away(const TGeoPoint& Origin, double Course, double Distance) {
    return GeodesicDirect(Origin, Course, Distance)->Position;
  }

  std::unique_ptr<THarvex4NavEnv> FEnv;
  std::unique_ptr<QWidget> FHost;
};
