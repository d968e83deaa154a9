/*
 * Tests for the proximity alarm frame. The fixture places waypoints with a proximity radius at a
 * given course and distance from one boat position. Each test opens communication, feeds a
 * position and calls CheckProximity, then reads the frame's model column by column. The tests show
 * that only waypoints within their nonzero radius are listed. While rows exist the host is shown,
 * the alarm timer runs and suppression can be set; without rows, a fix or communication, all three
 * end.
 */
#include <navigation/FraProximityAlarm.h>
#include <navigation/NavPanelParts.h>
#include <navigation/ProximityListModel.h>

#include <core/KvControls.h>
#include <kvlib/base/KvString.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "InstrumentPanelsFixture.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

class ProximityAlarm : public TInstrumentPanelsTest {
 protected:
  // The place every waypoint is measured from and the usual fed fix, in radians through Deg.
  const TGeoPoint FBoatAt{50.8 * Deg, -1.3 * Deg};

  // Course is in radians and Distance in metres from FBoatAt; Radius 0 gives a waypoint the alarm
  // never lists.
  IWaypoint* AddWaypoint(const char* Name, double Course, double Distance, float Radius) {
    IKvError* E = nullptr;
    const TGeoPoint P = Away(FBoatAt, Course, Distance);
    IWaypoint* W = FEnv->UserDatabase->AddWaypoint({P.Latitude, P.Longitude, 0}, nullptr, E);
    EXPECT_EQ(E, nullptr);
    W->SetName(Name, E);
    W->SetProximity(Radius, E);
    EXPECT_EQ(E, nullptr);
    return W;
  }
  // Reads display data in the model's row order, which is the current sort order.
  static QStringList Column(const TFrameProximityAlarm& F, int Column) {
    QStringList Texts;
    for (int Row = 0; Row < F.Model->rowCount(); ++Row) Texts << F.Model->index(Row, Column).data().toString();
    return Texts;
  }
  // Clicks the middle of a header section, so sorting goes through the view as a user's click
  // would.
  static void ClickHeader(TFrameProximityAlarm& F, int Section) {
    QHeaderView* H = F.ListView->header();
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {},
                      QPoint(H->sectionViewportPosition(Section) + H->sectionSize(Section) / 2, H->height() / 2));
  }
};

TEST_F(ProximityAlarm, ListsTheWaypointsInRangeSortedAndAlarmsUntilSuppressed) {
  // Bravo at 300 m and alpha at 120 m lie inside their radii; Far (2000 m against 100 m) and
  // NoRadius (radius 0) must stay out.
  AddWaypoint("Bravo", 0, 300, 500);
  AddWaypoint("alpha", 1.5, 120, 200);
  AddWaypoint("Far", 3, 2000, 100);
  AddWaypoint("NoRadius", 2, 10, 0);
  TFrameProximityAlarm Frame(FHost.get(), FEnv.get());
  // The fatal tester checks every model change made below for consistency.
  QAbstractItemModelTester Tester(Frame.Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TCountingSound Sound;
  Frame.AlarmSound = &Sound;
  FHost->show();
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  FeedPosition(FBoatAt);

  Frame.CheckProximity();
  EXPECT_FALSE(FHost->isHidden());
  EXPECT_EQ(Column(Frame, 0), (QStringList{"alpha", "Bravo"}));
  EXPECT_EQ(Column(Frame, 1), (QStringList{"120 m", "300 m"}));
  EXPECT_EQ(Column(Frame, 2), (QStringList{"200 m", "500 m"}));
  EXPECT_TRUE(Frame.TimerAlarm->isActive());
  EXPECT_TRUE(Frame.Alarm->IsVisible());
  EXPECT_TRUE(Frame.CheckBoxAlarmSuppress->isEnabled());

  // Clicking the sort column reverses it; another column becomes the sort column.
  ClickHeader(Frame, TProximityListModel::ColumnDistance);
  // The list started in ascending distance order, so a click on that column reverses it.
  EXPECT_EQ(Column(Frame, 0), (QStringList{"Bravo", "alpha"}));
  ClickHeader(Frame, TProximityListModel::ColumnName);
  const QStringList ByName = Column(Frame, 0);
  // Either order is accepted, since the name sort's rule for case is not what is tested here.
  EXPECT_TRUE(ByName == (QStringList{"alpha", "Bravo"}) || ByName == (QStringList{"Bravo", "alpha"}));
  ClickHeader(Frame, TProximityListModel::ColumnRadius);
  // Distance becomes the sort column again after Radius and starts ascending, so alpha leads once
  // more.
  ClickHeader(Frame, TProximityListModel::ColumnDistance);
  EXPECT_EQ(Column(Frame, 0), (QStringList{"alpha", "Bravo"}));

  // Every 2 s a sound and the other colour.
  Frame.TimerAlarmTimer();
  // Each tick plays the sound once, so two ticks give two plays.
  Frame.TimerAlarmTimer();
  EXPECT_EQ(Sound.Plays, 2);
  EXPECT_EQ(Frame.TimerAlarm->interval(), 2000);

  // Suppressed by the user: strips and timer off at once, the list stays.
  QTest::mouseClick(Frame.CheckBoxAlarmSuppress, Qt::LeftButton);
  EXPECT_TRUE(Frame.CheckBoxAlarmSuppress->isChecked());
  EXPECT_FALSE(Frame.TimerAlarm->isActive());
  EXPECT_FALSE(Frame.Alarm->IsVisible());
  Frame.CheckProximity();
  EXPECT_EQ(Frame.Model->rowCount(), 2);
  EXPECT_FALSE(Frame.TimerAlarm->isActive());

  // Moving away: rows leave; with none the panel hides and the suppression ends.
  FeedPosition(Away(FBoatAt, 1.5 + std::numbers::pi, 100));
  Frame.CheckProximity();
  EXPECT_EQ(Column(Frame, 0), (QStringList{"Bravo"}));
  // About 600 m roughly south leaves Bravo some 900 m off, so no row remains.
  FeedPosition(Away(FBoatAt, 3.14, 600));
  Frame.CheckProximity();
  EXPECT_EQ(Frame.Model->rowCount(), 0);
  EXPECT_TRUE(FHost->isHidden());
  EXPECT_FALSE(Frame.CheckBoxAlarmSuppress->isChecked());
  EXPECT_FALSE(Frame.CheckBoxAlarmSuppress->isEnabled());
  FEnv->Boat->CloseCommunication();
}

TEST_F(ProximityAlarm, NothingIsLookedUpWithoutAPositionOrCommunication) {
  AddWaypoint("Bravo", 0, 300, 500);
  TFrameProximityAlarm Frame(FHost.get(), FEnv.get());
  FHost->show();
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  FeedPosition(FBoatAt);
  Frame.CheckProximity();
  ASSERT_EQ(Frame.Model->rowCount(), 1);
  ASSERT_TRUE(Frame.TimerAlarm->isActive());
  // A click on the label checks the box as well.
  QTest::mouseClick(Frame.LabelAlarmSuppress, Qt::LeftButton);
  ASSERT_TRUE(Frame.CheckBoxAlarmSuppress->isChecked());

  // The fix is lost: the last place is no place to look from.
  FeedLoss();
  Frame.CheckProximity();
  EXPECT_EQ(Frame.Model->rowCount(), 0);
  EXPECT_TRUE(FHost->isHidden());
  EXPECT_FALSE(Frame.TimerAlarm->isActive());
  EXPECT_FALSE(Frame.CheckBoxAlarmSuppress->isChecked());

  // The suppression was cleared by the loss, so the fix back starts the alarm again.
  FeedPosition(FBoatAt);
  Frame.CheckProximity();
  EXPECT_EQ(Frame.Model->rowCount(), 1);
  EXPECT_TRUE(Frame.TimerAlarm->isActive());

  // Closing communication alone, with the last fix still fed, is enough to hide the panel and stop
  // the alarm.
  FEnv->Boat->CloseCommunication();
  Frame.CheckProximity();
  EXPECT_TRUE(FHost->isHidden());
  EXPECT_FALSE(Frame.TimerAlarm->isActive());
  EXPECT_FALSE(Frame.Alarm->IsVisible());
}

TEST_F(ProximityAlarm, ADeletedWaypointLeavesTheRowsAtOnce) {
  IWaypoint* Near = AddWaypoint("Near", 0, 50, 500);
  AddWaypoint("Other", 1, 80, 500);
  TFrameProximityAlarm Frame(FHost.get(), FEnv.get());
  QAbstractItemModelTester Tester(Frame.Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  FHost->show();
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  FeedPosition(FBoatAt);
  Frame.CheckProximity();
  ASSERT_EQ(Frame.Model->rowCount(), 2);
  IKvError* E = nullptr;
  // The row goes without another CheckProximity call.
  Near->Delete(E);
  ASSERT_EQ(E, nullptr);
  EXPECT_EQ(Column(Frame, 0), (QStringList{"Other"}));
  // Painting after the deletion must not touch the removed waypoint.
  Frame.ListView->grab();  // painting reads only what is there
  FEnv->Boat->CloseCommunication();
}

TEST_F(ProximityAlarm, Pictures) {
  AddWaypoint("Harbour entrance", 0, 180, 250);
  // A name with markup and a placeholder sequence, pictured as the list draws it.
  AddWaypoint("Wreck <b>%2</b>", 2, 420, 500);
  ASSERT_TRUE(FEnv->Boat->OpenCommunication(false));
  FeedPosition(FBoatAt);
  SaveWindowPictures(QStringLiteral("ProximityAlarm"), 3, [&] {
    auto Host = std::make_unique<QWidget>();
    Host->resize(330, 200);
    auto* Frame = new TFrameProximityAlarm(Host.get(), FEnv.get());
    Frame->CheckProximity();
    // One timer tick so the alarm's drawing is in each picture.
    Frame->TimerAlarmTimer();
    return Host;
  });
  FEnv->Boat->CloseCommunication();
}

}  // namespace
