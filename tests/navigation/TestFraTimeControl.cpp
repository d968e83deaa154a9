/*
 * Tests the time toolbar. Free functions give a route's time range from its arrival times and list
 * and label GRIB times; the TFrameTimeControl widget is checked for its modes, range and
 * fixed-date fields. The fixture sets the GPS clock's UTC offset to zero so local and UTC times
 * agree. It also fixes the frame's clock at FNow and counts change callbacks, and adds the frame
 * to Dispatch so route events reach it.
 */
#include <navigation/FraRouteTools.h>
#include <navigation/FraTimeControl.h>

#include <core/AppReg.h>
#include <core/KvControls.h>
#include <kvlib/base/KvGPSClock.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "FraRouteTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a TDateTime for a UTC moment, so expectations do not depend on the machine's time zone.
TDateTime At(int Y, int M, int D, int H, int Min, int S = 0) {
  return QDateTimeToDateTime(QDateTime(QDate(Y, M, D), QTime(H, Min, S), QTimeZone::utc()));
}

// FromLast lists the route's points from the last one back; the flag marks the active point.
struct TRangeCase {
  const char* Name;
  std::vector<TRoutePointTime> FromLast;
  int32_t Seconds;
};

// The range runs from Start to the latest point with an ETA, found by walking back from the last
// point. With H2 last the range is 7200 s. If the walk reaches the active point without finding an
// ETA, nothing before it counts and the range is 0. Zero and negative ETAs count as none.
TEST(RouteRangeSeconds, UpToTheLastPointWithAnArrivalTime) {
  const TDateTime Start = At(2025, 6, 1, 12, 0);
  const TDateTime H1 = Start + 1.0 / 24, H2 = Start + 2.0 / 24;
  const TRangeCase Cases[] = {
      {"last point has an ETA", {{H2, false}, {H1, true}}, 7200},
      {"last points without ETA", {{0, false}, {0, false}, {H1, false}, {Start, true}}, 3600},
      {"no point has an ETA", {{0, false}, {0, false}}, 0},
      {"the active point has none: nothing before it counts", {{0, false}, {0, true}, {H1, false}}, 0},
      {"a negative ETA is none", {{-1, false}, {H2, false}}, 7200},
      {"an empty route", {}, 0},
  };
  for (const TRangeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(RouteRangeSeconds(C.FromLast, Start), C.Seconds);
  }
}

// Times are deduplicated and sorted. The text shows local time with the offset in minutes and its
// sign, so midnight C at -60 falls on the previous day at 23:00.
TEST(GRIBTimes, DistinctSortedWithTheOffsetsOwnSign) {
  const TDateTime A = At(2025, 3, 1, 6, 0), B = At(2025, 3, 1, 12, 0), C = At(2025, 3, 2, 0, 0);
  EXPECT_EQ(DistinctSortedTimes({C, A, B, A, C}), (std::vector<TDateTime>{A, B, C}));
  EXPECT_EQ(GRIBTimeText(A, -60), QStringLiteral("01-03-2025 05:00 (UTC -60 min)"));
  EXPECT_EQ(GRIBTimeText(A, 120), QStringLiteral("01-03-2025 08:00 (UTC +120 min)"));
  EXPECT_EQ(GRIBTimeText(C, 0), QStringLiteral("02-03-2025 00:00 (UTC +0 min)"));
  EXPECT_EQ(GRIBTimeText(C, -60), QStringLiteral("01-03-2025 23:00 (UTC -60 min)"));
}

class TFrameTimeControlTest : public TNavPanelTest {
 protected:
  void SetUp() override {
    TNavPanelTest::SetUp();
    FSavedOffset = NavMsgGetGPSClock()->GetUTCOffset();
    NavMsgGetGPSClock()->SetUTCOffset(0);
  }
  // The frame is a child of the host, so it is destroyed first; resetting the host first would
  // delete it out from under FFrame.
  void TearDown() override {
    NavMsgGetGPSClock()->SetUTCOffset(FSavedOffset);
    FFrame.reset();
    FHost.reset();
    TNavPanelTest::TearDown();
  }
  // Each call replaces the host and frame. The change callback counts into FChanges, and Now
  // returns FNow.
  TFrameTimeControl& Make() {
    FHost = std::make_unique<QWidget>();
    FFrame = std::make_unique<TFrameTimeControl>(FHost.get(), [this](TFrameTimeControl*) { ++FChanges; }, *FEnv);
    FFrame->Now = [this] { return FNow; };
    Dispatch.push_back([this](const TNavChange& C) { FFrame->NavEnvEvent(C); });
    return *FFrame;
  }
  // Reads the stored range index, or -1 when none is stored.
  int32_t StoredRange() const {
    return AppRegReadIntegerDef(GetAppReg(), 1, QStringLiteral("Desktop\\ToolbarTime"), QStringLiteral("TimeRange"), -1);
  }

  std::unique_ptr<QWidget> FHost;
  std::unique_ptr<TFrameTimeControl> FFrame;
  TDateTime FNow = At(2025, 6, 1, 12, 0);
  int FChanges = 0;
  int32_t FSavedOffset = 0;
};

TEST_F(TFrameTimeControlTest, AFreshStartIsCurrentTimeWithTheOneDayRange) {
  TFrameTimeControl& F = Make();
  EXPECT_EQ(F.Mode(), 0);
  EXPECT_EQ(F.RangeSeconds(), 86400);
  EXPECT_EQ(F.ComboBoxRange->currentText(), QStringLiteral("1 day"));
  EXPECT_EQ(FChanges, 0) << "creation fires no change";
  EXPECT_FALSE(F.MenuItemTimeRoute->isEnabled());
}

// The range is stored as an index. 20 is out of bounds, so index 0, five minutes, is used and
// written back.
TEST_F(TFrameTimeControlTest, AStoredRangeOutOfBoundsBecomesFiveMinutesAndIsWrittenBack) {
  IKvError* Error = nullptr;
  AppRegWriteInteger(GetAppReg(), 1, QStringLiteral("Desktop\\ToolbarTime"), QStringLiteral("TimeRange"), 20, Error);
  ASSERT_EQ(Error, nullptr);
  TFrameTimeControl& F = Make();
  EXPECT_EQ(F.RangeSeconds(), 300);
  EXPECT_EQ(StoredRange(), 0);
}

TEST_F(TFrameTimeControlTest, DisplayTimePerMode) {
  INavRoute* Active = MakeRoute(QStringLiteral("Active"));
  INavRoute* Edited = MakeRoute(QStringLiteral("Edited"));
  Edited->SetStartTime(At(2025, 7, 1, 8, 0));
  TFrameTimeControl& F = Make();
  FHost->show();
  F.SetRange(5);  // two hours
  F.SetFixedTime(At(2025, 5, 1, 9, 30, 45));
  EXPECT_EQ(F.FixedTime(), At(2025, 5, 1, 9, 30)) << "seconds cleared";
  // With a two-hour range, position 500 gives +3600 s.
  F.TrackBar->setValue(500);
  EXPECT_FLOAT_EQ(F.GetTimeOffset(), 3600);
  EXPECT_EQ(F.LabelTimeOffset->text(), QStringLiteral(" (+ 1h 00m 00s)"));
  const double Hour = 1.0 / 24;

  // Mode 0 is now plus the offset; mode 1 below is the fixed time plus the offset.
  EXPECT_DOUBLE_EQ(F.GetDisplayTime(), FNow + Hour);
  F.SetMode(1);
  F.TrackBar->setValue(500);
  EXPECT_DOUBLE_EQ(F.GetDisplayTime(), At(2025, 5, 1, 9, 30) + Hour);
  F.SetActiveRoute(Active);
  F.SetEditedRoute(Edited);
  EXPECT_TRUE(F.MenuItemTimeRoute->isEnabled());
  // Mode 2 uses the selected route: for the active route the time is now plus the bar's offset,
  // and for the edited route it is its start time.
  F.SetMode(2);
  ASSERT_EQ(F.GetSelectedRoute(), Active);
  F.TrackBar->setValue(500);
  const float Offset = F.GetTimeOffset();
  EXPECT_NEAR(F.GetDisplayTime(), FNow + Offset / 86400.0, 1e-9);
  F.ComboBoxRoutes->setCurrentIndex(1);
  F.ComboBoxRoutesItemClick();
  ASSERT_EQ(F.GetSelectedRoute(), Edited);
  EXPECT_DOUBLE_EQ(F.GetDisplayTime(), Edited->GetStartTime());
  F.SetActiveRoute(nullptr);
  F.SetEditedRoute(nullptr);
  EXPECT_EQ(F.Mode(), 0) << "route mode left with the last route";
  F.SetMode(1);
  FHost->hide();
  F.hide();
  EXPECT_DOUBLE_EQ(F.GetDisplayTime(), FNow) << "hidden: now, whatever the mode";
}

// With no route selected, route mode gives time zero.
TEST_F(TFrameTimeControlTest, RouteModeWithoutAnyRouteGivesTimeZero) {
  INavRoute* Active = MakeRoute(QStringLiteral("Active"));
  TFrameTimeControl& F = Make();
  F.SetActiveRoute(Active);
  F.SetMode(2);
  F.ComboBoxRoutes->setCurrentIndex(-1);
  EXPECT_EQ(F.GetDisplayTime(), 0);
}

// Moving from January 31 to February clamps the day, and its maximum, to the month's last day.
// This counts as one change, not a second one from the day field.
TEST_F(TFrameTimeControlTest, TheDayFollowsTheMonthWithoutFeedback) {
  TFrameTimeControl& F = Make();
  F.SetMode(1);
  F.SetFixedTime(At(2025, 1, 31, 10, 15));
  ASSERT_EQ(F.MenuItemFixedDateDay->value(), 31);
  FChanges = 0;
  F.MenuItemFixedDateMonth->setValue(2);
  EXPECT_EQ(F.MenuItemFixedDateDay->value(), 28);
  EXPECT_EQ(F.MenuItemFixedDateDay->maximum(), 28);
  EXPECT_EQ(F.FixedTime(), At(2025, 2, 28, 10, 15));
  EXPECT_EQ(FChanges, 1) << "one change for one field";

  // In 2024 February has 29 days; changing the year to 2025 clamps the day again to 28.
  F.SetFixedTime(At(2024, 1, 31, 10, 15));
  F.MenuItemFixedDateMonth->setValue(2);
  EXPECT_EQ(F.MenuItemFixedDateDay->value(), 29);
  EXPECT_EQ(F.FixedTime(), At(2024, 2, 29, 10, 15));
  F.MenuItemFixedDateYear->setValue(2025);
  EXPECT_EQ(F.FixedTime(), At(2025, 2, 28, 10, 15));
}

// At offset -60 the fields show UTC minus an hour: 00:30 on 1 March appears as 23:30 on 28
// February. Setting the minute to 45 then gives 00:45 UTC.
TEST_F(TFrameTimeControlTest, FixedFieldsShowLocalTime) {
  NavMsgGetGPSClock()->SetUTCOffset(-60);
  TFrameTimeControl& F = Make();
  F.SetMode(1);
  F.SetFixedTime(At(2025, 3, 1, 0, 30));
  EXPECT_EQ(F.MenuItemFixedDateDay->value(), 28);
  EXPECT_EQ(F.MenuItemFixedDateMonth->value(), 2);
  EXPECT_EQ(F.MenuItemFixedTimeHour->value(), 23);
  F.MenuItemFixedTimeMinute->setValue(45);
  EXPECT_EQ(F.FixedTime(), At(2025, 3, 1, 0, 45));
  EXPECT_EQ(F.LabelTimeSelected->text(), QStringLiteral("28-02-2025 23:45:00"));
}

TEST_F(TFrameTimeControlTest, GRIBListIsEmptyAndDisabledWithoutFiles) {
  TFrameTimeControl& F = Make();
  F.FillGRIBTimes();
  EXPECT_TRUE(F.GRIBTimes().empty());
  EXPECT_FALSE(F.ComboBoxGRIB->isEnabled());
}

TEST_F(TFrameTimeControlTest, RouteEventsFillTheRouteList) {
  INavRoute* Plan = MakeRoute(QStringLiteral("Solent"));
  TFrameTimeControl& F = Make();
  StartSimulator();
  FEnv->StartRoute(Plan);
  ASSERT_EQ(F.ComboBoxRoutes->count(), 1);
  EXPECT_EQ(F.ComboBoxRoutes->itemText(0), QStringLiteral("Solent"));
  F.SetMode(2);
  Ticks(3);
  FNow = NavMsgGetGPSClock()->GetTime();
  F.RefreshRouteTime();
  // In route mode the range comes from the route's arrival times.
  EXPECT_GT(F.RangeSeconds(), 0) << "the route's arrival times give the range";
  FEnv->RenameRoute(Plan->GetStoredRoute(), QStringLiteral("Needles"));
  EXPECT_EQ(F.ComboBoxRoutes->itemText(0), QStringLiteral("Needles"));
  // Stopping the route empties the list and returns the frame to mode 0.
  FEnv->StopRoute();
  EXPECT_EQ(F.ComboBoxRoutes->count(), 0);
  EXPECT_EQ(F.Mode(), 0);
}

}  // namespace
