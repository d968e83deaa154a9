/*
 * Tests the simulation panel in four parts: the rudder bar's dead band, the calls the panel makes
 * on a simulator when it is built, how the throttle, rudder and depth bars drive the simulator and
 * are stored and loaded, and how automatic routing takes over the rudder. A recording simulator is
 * used where the order of calls is checked. The other tests use the environment's own simulator
 * and the stored simulator settings.
 */
#include <navigation/FraSimulation.h>

#include <core/Harvex4Registry.h>
#include <core/KvControls.h>
#include <core/KvEdits.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/routes/KvNavRoute.h>

#include "InstrumentPanelsFixture.h"
#include "support/WidgetPictures.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bar positions run from -63 to 63. Within 3 of the centre the rudder is 0; beyond that it grows
// by 1/60 per step, so 4 gives 1/60, 33 gives 30/60 = 0.5 and 63 gives 1.
TEST(SimulationRudder, DeadBandAroundTheCentre) {
  struct Case {
    int Position;
    double Rudder;
  };
  const Case Cases[] = {{-63, -1}, {-4, -1.0 / 60}, {-3, 0}, {-1, 0}, {0, 0},     {1, 0},
                        {3, 0},    {4, 1.0 / 60},   {33, 0.5}, {62, 59.0 / 60}, {63, 1}};
  for (const Case& C : Cases)
    EXPECT_DOUBLE_EQ(TFrameSimulation::RudderFromBar(C.Position, -63, 63), C.Rudder) << "position " << C.Position;
}

// A simulator that writes down what it is told.
class TRecordingSimulator : public INavSimulator {
 public:
  // Each setter call appends one line, in call order; the getters return fixed values.
  std::vector<std::string> Calls;

  void SetThrottle(double V) override { Calls.push_back("throttle " + std::to_string(V)); }
  double GetThrottle() const override { return 0; }
  void SetRudder(double V) override { Calls.push_back("rudder " + std::to_string(V)); }
  double GetRudder() const override { return 0; }
  void SetMaxSpeed(double) override {}
  double GetMaxSpeed() const override { return 5; }
  void SetMinRadius(double) override {}
  double GetMinRadius() const override { return 30; }
  void SetDepth(double V) override { Calls.push_back("depth " + std::to_string(V)); }
  double GetDepth() const override { return 1.5; }
  void SetCurrent(const TNavVector& V) override {
    Calls.push_back("current " + std::to_string(V.Speed) + " " + std::to_string(V.Direction));
  }
  TNavVector GetCurrent() const override { return {}; }
  void SetWind(const TNavVector& V) override {
    Calls.push_back("wind " + std::to_string(V.Speed) + " " + std::to_string(V.Direction));
  }
  TNavVector GetWind() const override { return {}; }
  void SetCWD(double) override {}
  double GetCWD() const override { return 0; }
  double GetSpeed() const override { return 0; }
  void SetAutoRoute(bool V) override { Calls.push_back(std::string("auto ") + (V ? "on" : "off")); }
  bool GetAutoRoute() const override { return false; }
  void SetPrecisionSteering(bool V) override { Calls.push_back(std::string("precision ") + (V ? "on" : "off")); }
  bool GetPrecisionSteering() const override { return false; }
  void SetOptionWord(uint16_t W) override { Calls.push_back("word " + std::to_string(W)); }
  void SetOptionFlag(int32_t F) override { Calls.push_back("flag " + std::to_string(F)); }
  void SetOptionRecordA(const void* R, int32_t S) override { Record("A", R, S); }
  void SetOptionRecordB(const void* R, int32_t S) override { Record("B", R, S); }
  void SetOptionRecordC(const void* R, int32_t S) override { Record("C", R, S); }
  void SetOptionRecordD(const void* R, int32_t S) override { Record("D", R, S); }
  void SetOptionRecordE(const void* R, int32_t S) override { Record("E", R, S); }
  void SetOptionRecordF(const void* R, int32_t S) override { Record("F", R, S); }
  void SetOptionRecordG(const void* R, int32_t S) override { Record("G", R, S); }

 private:
  // Writes the record's leading int32 as its value, then the Size bytes that follow it, so R must
  // hold 4 + Size bytes.
  void Record(const char* Name, const void* R, int32_t Size) {
    int32_t Value = 0;
    std::memcpy(&Value, R, sizeof(Value));
    std::string Text = std::string(Name) + " " + std::to_string(Value) + ":";
    const auto* Bytes = static_cast<const uint8_t*>(R) + sizeof(Value);
    for (int32_t I = 0; I < Size; ++I) Text += " " + std::to_string(Bytes[I]);
    Calls.push_back(Text);
  }
};

class Simulation : public TInstrumentPanelsTest {};

// The panel sets the option word, the flag and the seven records before depth, current and wind.
// That order is part of the expectation, and the wind direction written is pi.
TEST_F(Simulation, CreationConfiguresTheSimulatorThenAppliesDepthCurrentAndWind) {
  TRecordingSimulator Sim;
  TFrameSimulation Frame(FHost.get(), FEnv.get(), &Sim);
  const std::vector<std::string> Expected = {
      "word 20551",
      "flag 0",
      "A 5: 127 3 1 1 1 1 1 1 1",
      "B 5: 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
      "C 1: 65 65 1 1 1 1 1 0 1 1 1 1 1 4 1",
      "D 1: 1 1 1 1 1 1",
      "E 1: 1 1 1 1 1",
      "F 1: 1 0 0 1 1 1",
      "G 1: 65 1 1 1 1 0 1 1",
      "depth 1.500000",
      "current 0.000000 0.000000",
      "wind 0.000000 3.141593",
  };
  EXPECT_EQ(Sim.Calls, Expected);
  // The hidden controls stay hidden.
  EXPECT_TRUE(Frame.PanelDepth->isHidden());
  EXPECT_TRUE(Frame.PanelVectors->isHidden());
  EXPECT_TRUE(Frame.PanelDebug->isHidden());
  EXPECT_TRUE(Frame.EditHDGTrue->isHidden());
  EXPECT_TRUE(Frame.ButtonSetHDGTrue->isHidden());
}

TEST_F(Simulation, BarsDriveTheRealSimulatorAndEveryPositionIsStored) {
  FEnv->SetSpeedUnit(UnitKnot);
  FEnv->SetDepthUnit(UnitMetre);
  INavSimulator* Sim = FEnv->Boat->GetSimulator();
  Sim->SetMaxSpeed(5);
  TFrameSimulation Frame(FHost.get(), FEnv.get());
  EXPECT_DOUBLE_EQ(Sim->GetDepth(), 1.5);
  EXPECT_EQ(Frame.LabelDepthValue->text(), QStringLiteral("0.0 m"));

  // Half throttle with a top speed of 5 m/s is 2.5 m/s, shown as 4.9 kn.
  Frame.TrackBarThrottle->setValue(50);
  EXPECT_DOUBLE_EQ(Sim->GetThrottle(), 0.5);
  EXPECT_EQ(Frame.LabelThrottleValue->text(), QStringLiteral("4.9 kn"));  // 2.5 m/s
  // -33 is 30 steps past the dead band, so -0.5, shown as -15.0°.
  Frame.TrackBarRudder->setValue(-33);
  EXPECT_DOUBLE_EQ(Sim->GetRudder(), -0.5);
  EXPECT_EQ(Frame.LabelRudderValue->text(), QStringLiteral("-15.0°"));
  // Each depth step adds 0.25 m to a base of 1.5, so 40 gives 11.5. The label reads 1.5 less, just
  // as it read 0.0 m at 1.5.
  Frame.TrackBarDepth->setValue(40);
  EXPECT_DOUBLE_EQ(Sim->GetDepth(), 11.5);
  EXPECT_EQ(Frame.LabelDepthValue->text(), QStringLiteral("10.0 m"));
  // Each bar change is stored at once, so the stored settings already hold all three positions.
  TSimulatorSettings Stored;
  Stored.PosThrottle = 50;
  Stored.PosRudder = -33;
  Stored.PosDepth = 40;
  EXPECT_EQ(ReadSimulatorSettings(), Stored);

  // Loaded back into a new panel: throttle, rudder and depth reach the simulator through the
  // bars; a stored depth beyond the bar's end is limited by it.
  Stored.PosDepth = 1000;
  // PosCWD is one of the values read on load but not applied.
  Stored.PosCWD = 7;
  WriteSimulatorSettings(Stored);
  Sim->SetThrottle(0);
  Sim->SetRudder(0);
  TFrameSimulation Loaded(FHost.get(), FEnv.get());
  Loaded.LoadSettings();
  EXPECT_DOUBLE_EQ(Sim->GetThrottle(), 0.5);
  EXPECT_DOUBLE_EQ(Sim->GetRudder(), -0.5);
  // The stored 1000 is limited to the bar's 100, which gives 1.5 + 25 = 26.5.
  EXPECT_EQ(Loaded.TrackBarDepth->value(), 100);
  EXPECT_DOUBLE_EQ(Sim->GetDepth(), 26.5);
  // The five others are read but not applied: the first store writes the bars' own.
  EXPECT_EQ(ReadSimulatorSettings().PosCWD, 0);
}

// Precision steering is enabled only while automatic routing is on, and the rudder bar is disabled
// while routing steers.
TEST_F(Simulation, AutomaticRouteTakesTheRudderAndOffersPrecisionSteering) {
  INavSimulator* Sim = FEnv->Boat->GetSimulator();
  TFrameSimulation Frame(FHost.get(), FEnv.get());
  FHost->show();
  EXPECT_FALSE(Frame.CheckBoxPrecisionSteering->isEnabled());
  QTest::mouseClick(Frame.CheckBoxAutoRoute, Qt::LeftButton);
  EXPECT_TRUE(Sim->GetAutoRoute());
  EXPECT_FALSE(Frame.TrackBarRudder->isEnabled());
  EXPECT_FALSE(Frame.LabelRudder->isEnabled());
  EXPECT_TRUE(Frame.CheckBoxPrecisionSteering->isEnabled());
  // Clicking the label toggles its check box.
  QTest::mouseClick(Frame.LabelPrecisionSteering, Qt::LeftButton);
  EXPECT_TRUE(Sim->GetPrecisionSteering());
  // Unchecked: precision steering is disabled and so switched off, though still checked.
  QTest::mouseClick(Frame.LabelAutoRoute, Qt::LeftButton);
  EXPECT_FALSE(Sim->GetAutoRoute());
  EXPECT_FALSE(Sim->GetPrecisionSteering());
  EXPECT_TRUE(Frame.CheckBoxPrecisionSteering->isChecked());
  EXPECT_TRUE(Frame.TrackBarRudder->isEnabled());

  // The main window: a route started, then stopped.
  Frame.SetAutoRouteEnabled(true);
  // The precision check box is still checked, so turning auto routing on again also restores
  // precision steering.
  Frame.SetAutoRoute(true);
  EXPECT_TRUE(Sim->GetAutoRoute());
  EXPECT_TRUE(Sim->GetPrecisionSteering());
  Frame.SetAutoRoute(false);
  Frame.SetAutoRouteEnabled(false);
  EXPECT_FALSE(Sim->GetAutoRoute());
  EXPECT_FALSE(Frame.LabelAutoRoute->isEnabled());
}

// A picture of the panel at throttle 70 and rudder -20, with auto routing enabled.
TEST_F(Simulation, Pictures) {
  FEnv->SetSpeedUnit(UnitKnot);
  FEnv->Boat->GetSimulator()->SetMaxSpeed(4);
  SaveWindowPictures(QStringLiteral("Simulation"), 3, [&] {
    auto Frame = std::make_unique<TFrameSimulation>(nullptr, FEnv.get());
    Frame->TrackBarThrottle->setValue(70);
    Frame->TrackBarRudder->setValue(-20);
    Frame->SetAutoRouteEnabled(true);
    Frame->resize(300, Frame->sizeHint().height());
    return std::unique_ptr<QWidget>(std::move(Frame));
  });
}

}  // namespace
