/*
 * Tests the anchor guard panel. A plain test checks how bar positions map to radii and how radii
 * snap to a step. The panel tests run on the real navigation environment: a position is fed as a
 * receiver would send it, and then one guard tick is run by hand. After each tick the test checks
 * the state, the distance label, the alarm strips, the suppress box, the sound count and the frame
 * height. The last test saves pictures of the panel when idle and in alarm.
 */
#include <navigation/FraAnchorGuard.h>
#include <navigation/NavPanelParts.h>

#include <core/KvControls.h>

#include "InstrumentPanelsFixture.h"
#include "support/WidgetPictures.h"

#include <QLabel>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(AnchorGuardRadius, BarPositionsGiveSnappedRadii) {
  struct Case {
    const char* Name;
    int Bar;
    double Raw;
    double Snapped;
  };
  // Raw is the unsnapped radius, checked to within 0.1 m, and Snapped is what SnapRadius makes of
  // it. Bar 250 gives about 2936 m, which snaps to 2950 with a step of 50. Bar 43 gives about 101
  // m, which snaps to 100, and BarFromRadius(100) gives 43 back, so a restored 100 m radius lands
  // on the same bar.
  const Case Cases[] = {{"left end", 0, 10, 10},
                        {"middle, step 50", 250, 2936.0, 2950},
                        {"right end", 500, 10000, 10000},
                        {"restored 100 m", 43, 101.0, 100}};
  for (const Case& C : Cases) {
    EXPECT_NEAR(TFrameAnchorGuard::RawRadiusFromBar(C.Bar), C.Raw, 0.1) << C.Name;
    EXPECT_EQ(TFrameAnchorGuard::SnapRadius(TFrameAnchorGuard::RawRadiusFromBar(C.Bar)), C.Snapped) << C.Name;
  }
  EXPECT_EQ(TFrameAnchorGuard::SnapRadius(49.9), 50);   // step 2
  EXPECT_EQ(TFrameAnchorGuard::SnapRadius(99), 100);    // step 5
  // 12345, beyond the bar's right end of 10000 m, comes back unchanged.
  EXPECT_EQ(TFrameAnchorGuard::SnapRadius(12345), 12345);
  EXPECT_EQ(TFrameAnchorGuard::BarFromRadius(100), 43);
}

class AnchorGuard : public TInstrumentPanelsTest {};

TEST_F(AnchorGuard, SetRadiusPlacesTheBarAndReportsTheSnappedRadius) {
  TFrameAnchorGuard Frame(FHost.get(), FEnv.get());
  std::vector<double> Reported;
  Frame.OnRadiusChange = [&](TFrameAnchorGuard& F) { Reported.push_back(F.Radius()); };
  // SetRadius moves the bar to 43 and reports the radius once through OnRadiusChange.
  Frame.SetRadius(100);
  EXPECT_EQ(Frame.TrackBarRadius->value(), 43);
  EXPECT_EQ(Frame.Radius(), 100);
  EXPECT_EQ(Frame.LabelRadiusValue->text(), QStringLiteral("100 m"));
  EXPECT_EQ(Reported, std::vector<double>{100});
  // The user drags the bar.
  Frame.TrackBarRadius->setValue(250);
  // The dragged bar gives the same snapped 2950 as the plain test, and the handler fires again.
  EXPECT_EQ(Frame.Radius(), 2950);
  EXPECT_EQ(Frame.LabelRadiusValue->text(), QStringLiteral("2950 m"));
  EXPECT_EQ(Reported.back(), 2950);
}

TEST_F(AnchorGuard, StateFollowsTheDistanceAndAlarmsWhileThePositionIsUnknown) {
  TFrameAnchorGuard Frame(FHost.get(), FEnv.get());
  TCountingSound Sound;
  // The tick reads the fix from this boat and plays this sound, so both are set before it.
  Frame.Boat = FEnv->Boat.get();
  Frame.AlarmSound = &Sound;
  Frame.SetRadius(100);
  const TGeoPoint Anchor{50.8 * Deg, -1.3 * Deg};
  Frame.AnchorPosition = Anchor;
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  Frame.SetActive(true);
  EXPECT_TRUE(Frame.IsActive());

  struct Step {
    const char* Name;
    double Distance;  // metres north of the anchor; < 0: the fix is lost
    bool Suppress;    // the user's suppress box before the tick
    uint8_t State;
    const char* Label;
    bool Strips;
    bool SuppressEnabled;
  };
  // One tick per step. Exactly 100 m, on the circle, stays idle, and 130 m is an alarm. A lost fix
  // also raises the alarm and shows "---". While suppressed the strips are hidden, but the box
  // stays enabled.
  const Step Steps[] = {
      {"inside", 40, false, AnchorIdle, "40 m", false, false},
      {"on the circle changes nothing", 100, false, AnchorIdle, "100 m", false, false},
      {"outside", 130, false, AnchorAlarm, "130 m", true, true},
      {"still outside", 131, false, AnchorAlarm, "131 m", true, true},
      {"suppressed", 132, true, AnchorSuppressed, "132 m", false, true},
      {"unsuppressed while outside", 132, false, AnchorAlarm, "132 m", true, true},
      {"back inside", 60, false, AnchorIdle, "60 m", false, false},
      {"position lost", -1, false, AnchorAlarm, "--- m", true, true},
      {"still lost", -1, false, AnchorAlarm, "--- m", true, true},
      {"lost and suppressed", -1, true, AnchorSuppressed, "--- m", false, true},
      {"back inside with a fix", 20, true, AnchorIdle, "20 m", false, false},
  };
  // The expected number of plays grows by one for each tick that ends in AnchorAlarm. After
  // "outside" and "still outside" it is 2, and the suppressed steps add none.
  int Plays = 0;
  for (const Step& S : Steps) {
    if (S.Distance < 0) FeedLoss();
    else FeedPosition(Away(Anchor, 0, S.Distance));
    // The box is only set while it is enabled, as a user could only click it then. In the last
    // step it is checked just before the tick that brings the boat back inside.
    if (Frame.CheckBoxAlarmSuppress->isEnabled()) Frame.CheckBoxAlarmSuppress->setChecked(S.Suppress);
    Frame.TimerGuardTimer();
    if (S.State == AnchorAlarm) ++Plays;
    EXPECT_EQ(Frame.State(), S.State) << S.Name;
    EXPECT_EQ(Frame.LabelDistanceValue->text(), QString::fromUtf8(S.Label)) << S.Name;
    EXPECT_EQ(Frame.Alarm->IsVisible(), S.Strips) << S.Name;
    EXPECT_EQ(Frame.CheckBoxAlarmSuppress->isEnabled(), S.SuppressEnabled) << S.Name;
    EXPECT_EQ(Frame.LabelAlarmSuppress->isEnabled(), S.SuppressEnabled) << S.Name;
    EXPECT_EQ(Sound.Plays, Plays) << S.Name;
    // Returning to idle disables the box and also unchecks it, even when it was checked before the
    // tick.
    if (!S.SuppressEnabled) {
      EXPECT_FALSE(Frame.CheckBoxAlarmSuppress->isChecked()) << S.Name;
    }
    // The frame is 130 high with strips and 95 without, but never lower than its minimum size
    // hint.
    EXPECT_EQ(Frame.height(), std::max(S.Strips ? 130 : 95, Frame.minimumSizeHint().height())) << S.Name;
  }
  // Deactivating stops the ticks and keeps the state.
  FeedPosition(Away(Anchor, 0, 500));
  // A fix 500 m out puts the guard in alarm before it is deactivated.
  Frame.TimerGuardTimer();
  Frame.SetActive(false);
  EXPECT_FALSE(Frame.IsActive());
  EXPECT_EQ(Frame.State(), AnchorAlarm);
  FEnv->Boat->CloseCommunication();
}

TEST_F(AnchorGuard, TheAlarmStripsBlinkLightAndRed) {
  TFrameAnchorGuard Frame(FHost.get(), FEnv.get());
  Frame.Boat = FEnv->Boat.get();
  const TGeoPoint Anchor{50.8 * Deg, -1.3 * Deg};
  Frame.AnchorPosition = Anchor;
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  // 500 m away, along a course of 1 radian, is far enough out to give the alarm this test needs.
  FeedPosition(Away(Anchor, 1, 500));
  std::vector<bool> Light;
  for (int I = 0; I < 4; ++I) {
    Frame.TimerGuardTimer();
    Light.push_back(Frame.Alarm->IsLight());
  }
  // The strips alternate between light and not light on each tick, starting not light.
  EXPECT_EQ(Light, (std::vector<bool>{false, true, false, true}));
  const QColor Red(255, 0, 0);
  EXPECT_EQ(Frame.Alarm->LabelAlarm()->palette().color(QPalette::WindowText), Red);
  // Clicking the label stands for clicking the box.
  QTest::mouseClick(Frame.LabelAlarmSuppress, Qt::LeftButton);
  EXPECT_TRUE(Frame.CheckBoxAlarmSuppress->isChecked());
  FEnv->Boat->CloseCommunication();
}

TEST_F(AnchorGuard, Pictures) {
  const TGeoPoint Anchor{50.8 * Deg, -1.3 * Deg};
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  FeedPosition(Away(Anchor, 1, 163));
  // Make returns a factory for each picture. Alarm is captured by value because Make's parameter
  // ends before SaveWindowPictures calls the factory, while Anchor and the fixture live through
  // the whole test. With the fix 163 m out, a radius of 150 gives the alarm and 250 does not.
  const auto Make = [&](bool Alarm) {
    return [&, Alarm] {
      auto Frame = std::make_unique<TFrameAnchorGuard>(nullptr, FEnv.get());
      Frame->Boat = FEnv->Boat.get();
      Frame->AnchorPosition = Anchor;
      Frame->SetRadius(Alarm ? 150 : 250);
      Frame->TimerGuardTimer();
      // The second tick leaves the strips in their light phase, as the blink test shows.
      Frame->TimerGuardTimer();
      // Only the width is fixed; the height stays as the panel set it for its state.
      Frame->resize(320, Frame->height());
      return std::unique_ptr<QWidget>(std::move(Frame));
    };
  };
  SaveWindowPictures(QStringLiteral("AnchorGuard"), 3, Make(false));
  SaveWindowPictures(QStringLiteral("AnchorGuardAlarm"), 3, Make(true));
  FEnv->Boat->CloseCommunication();
}

}  // namespace
