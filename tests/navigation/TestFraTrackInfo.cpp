/*
 * Exercises the track replay panel TFrameTrackInfo: the time range it builds from a draw list of
 * tracks, the rows of its TTrackInfoModel at the replay time, the transport buttons and timer,
 * dragging in the time column, and its night-time icons. The TrackInfo fixture makes tracks that
 * head north at one knot with one point per hour, so the expected speeds, courses and slider
 * positions follow directly from each track's start and point count. Each test builds the frame,
 * gives it FList through SetTrack, then drives it through SetTime, its widgets or direct calls of
 * its handlers, and reads back Time, the range and the widgets' state. The picture tests save
 * screenshots of the panel by day and by night.
 */
#include <navigation/FraTrackInfo.h>
#include <navigation/TrackInfoModel.h>

#include <core/KvControls.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/tracks/KvNavTrack.h>

#include "InstrumentPanelsFixture.h"
#include "support/WidgetPictures.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <optional>
#include <utility>

namespace {

constexpr TDateTime Day = 46000;  // 2025-12-09
// TDateTime counts days, so Hour and Second are fractions of a day; 0.5 * Hour is thirty minutes.
constexpr double Hour = 1.0 / 24, Second = 1.0 / 86400;
// Latitude and longitude scaled by Deg; every fixture track starts here.
const TGeoPoint Start{50.8 * Deg, -1.3 * Deg};

class TrackInfo : public TInstrumentPanelsTest {
 protected:
  void SetUp() override {
    TInstrumentPanelsTest::SetUp();
    // In knots, tracks whose points lie 1852 m an hour apart read "1.0 kn" in the SOG column.
    FEnv->SetSpeedUnit(UnitKnot);
    // A fresh draw list for every test; AddTrack appends to it and the tests hand it to SetTrack.
    FList.reset(NavTrackDrawListCreate());
  }

  // A track going north at one knot, one point per hour from From (Points of them).
  INavTrack* AddTrack(const char* Name, TDateTime From, int Points, uint32_t Color = 0xFF0000) {
    INavTrack* T = NavTrackCreate1(NavTrackKindPlain);
    SetNavTrackName(T, QString::fromUtf8(Name));
    T->SetColor(Color);
    IKvError* E = nullptr;
    for (int I = 0; I < Points; ++I) T->AddPoint(From + I * Hour, Away(Start, 0, 1852.0 * I), E);
    // AddPoint reports a failure through E, which stays null when all points were added.
    EXPECT_EQ(E, nullptr);
    // The returned pointer lets the tests compare with SelectedTrack.
    FList->Add(T);
    return T;
  }
  // Collects the display text of one model column, top row first, so a whole column can be
  // compared with one QStringList.
  static QStringList Column(const TFrameTrackInfo& F, int Column) {
    QStringList Texts;
    for (int Row = 0; Row < F.Model->rowCount(); ++Row) Texts << F.Model->index(Row, Column).data().toString();
    return Texts;
  }

  // The draw list passed to SetTrack, created anew in each SetUp.
  TKvPtr<INavTrackDrawList> FList;
};

// UTCOffsetText returns an empty string for zero and otherwise a leading space, an explicit sign
// and the minutes.
TEST(TrackInfoOffset, SignAndNumber) {
  EXPECT_EQ(TFrameTrackInfo::UTCOffsetText(-60), QStringLiteral(" -60 min"));
  EXPECT_EQ(TFrameTrackInfo::UTCOffsetText(0), QString());
  EXPECT_EQ(TFrameTrackInfo::UTCOffsetText(120), QStringLiteral(" +120 min"));
}

TEST_F(TrackInfo, RangesOfNoListOfTracksWithoutPointsOfOneInstantAndOfSeveral) {
  TFrameTrackInfo Frame(FHost.get(), FEnv.get());
  // Fatal mode stops the test at the first breach of the model's consistency rules while rows come
  // and go.
  QAbstractItemModelTester Tester(Frame.Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const TDateTime Now = KvNowUTC();
  // Without a list the range starts at the current UTC time, within five seconds of Now, and spans
  // one second, while the controls stay disabled and both labels read "---".
  EXPECT_NEAR(Frame.RangeStart(), Now, 5 * Second);
  EXPECT_NEAR(Frame.RangeEnd() - Frame.RangeStart(), Second, 1e-9);
  EXPECT_FALSE(Frame.TrackBarTime->isEnabled());
  EXPECT_FALSE(Frame.ButtonForward->isEnabled());
  EXPECT_FALSE(Frame.ListView->isEnabled());
  EXPECT_EQ(Frame.LabelTimeValue->text(), QStringLiteral("---"));
  EXPECT_EQ(Frame.LabelDateValue->text(), QStringLiteral("---"));

  // Tracks without points: no rows, an inverted range, the time at its end.
  AddTrack("empty", Day, 0);
  Frame.SetTrack(FList.get());
  EXPECT_EQ(Frame.Model->rowCount(), 0);
  // With only empty tracks the start keeps 2147483647 and the end 0, an inverted range, and Time
  // sits at its end, 0.
  EXPECT_EQ(Frame.RangeStart(), 2147483647.0);
  EXPECT_EQ(Frame.RangeEnd(), 0);
  EXPECT_EQ(Frame.Time(), 0);
  EXPECT_FALSE(Frame.ButtonBegin->isEnabled());

  // One instant: a range of one second.
  INavTrack* Instant = AddTrack("instant", Day + 0.5, 1);
  Frame.SetTrack(FList.get());
  // One point half a day after Day: the range is widened to one Second, the same span as with no
  // list at all.
  EXPECT_EQ(Frame.RangeStart(), Day + 0.5);
  EXPECT_NEAR(Frame.RangeEnd(), Day + 0.5 + Second, 1e-9);
  EXPECT_EQ(Frame.SelectedTrack(), Instant);
  EXPECT_EQ(Frame.LabelTimeValue->text(), QStringLiteral("---"));  // a single point has no time to show
  EXPECT_TRUE(Frame.TrackBarTime->isEnabled());

  // Several: the rows from the last shown to the first, the range over all of them.
  INavTrack* Late = AddTrack("late", Day + 0.75, 3);
  Frame.SetTrack(FList.get());
  // Rows come in the reverse of the order added, so "late", added last, is row 0 and becomes the
  // selected track.
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnName), (QStringList{"late", "instant"}));
  EXPECT_EQ(Frame.RangeStart(), Day + 0.5);
  // The range ends at the last point of "late": three points one hour apart end two hours after
  // its start at 0.75 day.
  EXPECT_NEAR(Frame.RangeEnd(), Day + 0.75 + 2 * Hour, 1e-9);
  EXPECT_EQ(Frame.SelectedTrack(), Late);
  EXPECT_TRUE(Frame.LabelTimeValue->text().endsWith(QStringLiteral(" (UTC)"))) << qPrintable(Frame.LabelTimeValue->text());
  // Passing null empties the model and clears the selection.
  Frame.SetTrack(nullptr);
  EXPECT_EQ(Frame.Model->rowCount(), 0);
  EXPECT_EQ(Frame.SelectedTrack(), nullptr);
}

TEST_F(TrackInfo, RowsShowSpeedAndCourseAtTheReplayTimeAlsoAfterANewListWithTheSameTime) {
  AddTrack("early", Day, 3);
  TFrameTrackInfo Frame(FHost.get(), FEnv.get());
  std::vector<TDateTime> Times;
  // Records each time the frame reports, to check below that moving the slider calls OnTimeChange.
  Frame.OnTimeChange = [&](TFrameTrackInfo& F) { Times.push_back(F.Time()); };
  Frame.SetTrack(FList.get());
  // Half an hour in, between the first two points of the northward track: 1.0 kn over ground and a
  // course of 0.0°.
  Frame.SetTime(Day + 0.5 * Hour);
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnSOG), (QStringList{"1.0 kn"}));
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnCOG), (QStringList{"0.0°"}));
  // The expected values fit a 500-step slider over the range: half an hour of a two-hour range is
  // a quarter, 125.
  EXPECT_EQ(Frame.TrackBarTime->value(), 125);
  // The labels show the time of the GPS clock's zone, with its offset.
  FEnv->SetUTCOffsetSync(false);
  // With sync off the fixed offset of -60 minutes is used; UpdateUnits redraws the labels with it.
  FEnv->SetUTCOffset(-60);
  Frame.UpdateUnits();
  EXPECT_TRUE(Frame.LabelTimeValue->text().endsWith(QStringLiteral(" (UTC -60 min)")))
      << qPrintable(Frame.LabelTimeValue->text());
  // Half an hour after Day minus sixty minutes falls before Day, so the date label shows the day
  // before, with the month name taken from the local format settings.
  EXPECT_EQ(Frame.LabelDateValue->text(), QStringLiteral("08 ") + FormatSettingsLocal().LongMonthNames[11] +
                                              QStringLiteral(" 2025"));
  FEnv->SetUTCOffset(0);
  Frame.UpdateUnits();
  EXPECT_TRUE(Frame.LabelTimeValue->text().endsWith(QStringLiteral(" (UTC)")));

  // Another track joins and the time stays: the new rows and the slider follow at once.
  AddTrack("later", Day + Hour, 5);
  // The time stays at half an hour because it lies inside the new range, which now runs from Day
  // to the last point of "later", five hours on.
  Frame.SetTrack(FList.get());
  EXPECT_EQ(Frame.Time(), Day + 0.5 * Hour);
  // "later" starts an hour in, so at half an hour its row has no speed or course and shows "---"
  // in the palette's Dark colour.
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnSOG), (QStringList{"--- kn", "1.0 kn"}));
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnCOG), (QStringList{"---°", "0.0°"}));
  EXPECT_EQ(Frame.TrackBarTime->value(), 50);  // half an hour of five
  EXPECT_EQ(Frame.Model->index(0, TTrackInfoModel::ColumnSOG).data(Qt::ForegroundRole).value<QColor>(),
            QGuiApplication::palette().color(QPalette::Dark));

  // The slider moves the time.
  Frame.TrackBarTime->setValue(250);
  EXPECT_NEAR(Frame.Time(), Day + 2.5 * Hour, 1e-9);
  EXPECT_EQ(Column(Frame, TTrackInfoModel::ColumnSOG), (QStringList{"1.0 kn", "--- kn"}));
  EXPECT_FALSE(Times.empty());
  EXPECT_NEAR(Times.back(), Day + 2.5 * Hour, 1e-9);
}

TEST_F(TrackInfo, TransportMovesTheTimeBySpeedFactorAndStopsAtTheEnds) {
  AddTrack("passage", Day, 4);
  TFrameTrackInfo Frame(FHost.get(), FEnv.get());
  Frame.SetTrack(FList.get());
  FHost->show();
  // Begin jumps to the first point of the track.
  QTest::mouseClick(Frame.ButtonBegin, Qt::LeftButton);
  EXPECT_EQ(Frame.Time(), Day);
  // Eleven replay speeds, real time selected first.
  EXPECT_EQ(Frame.ComboBoxSpeed->count(), 11);
  EXPECT_EQ(Frame.ComboBoxSpeed->currentText(), QStringLiteral("1s/1s"));
  Frame.ComboBoxSpeed->setCurrentIndex(Frame.ComboBoxSpeed->findText(QStringLiteral("1s/5m")));
  // The change handler is called directly after the index is set; "1s/5m" gives a factor of 300.
  Frame.ComboBoxSpeedChange();
  EXPECT_EQ(Frame.SpeedFactor(), 300);
  QTest::mouseClick(Frame.ButtonForward, Qt::LeftButton);
  EXPECT_TRUE(Frame.Timer->isActive());
  // Each TimerTimer call moves the time by SpeedFactor seconds: two ticks forward at 300 give 600
  // s past Day.
  Frame.TimerTimer();
  Frame.TimerTimer();
  EXPECT_NEAR((Frame.Time() - Day) * 86400, 600, 1e-3);
  // Back reverses the direction, so one tick returns to 300 s.
  QTest::mouseClick(Frame.ButtonBack, Qt::LeftButton);
  Frame.TimerTimer();
  EXPECT_NEAR((Frame.Time() - Day) * 86400, 300, 1e-3);
  QTest::mouseClick(Frame.ButtonPause, Qt::LeftButton);
  EXPECT_FALSE(Frame.Timer->isActive());
  // From the end, a forward tick is clamped at the last point, three hours in, while the timer
  // keeps running.
  QTest::mouseClick(Frame.ButtonEnd, Qt::LeftButton);
  Frame.ButtonForwardClick();
  Frame.TimerTimer();
  EXPECT_EQ(Frame.Time(), Day + 3 * Hour);
  EXPECT_TRUE(Frame.Timer->isActive());
  // Stops the running timer before the frame goes out of scope.
  Frame.ButtonPauseClick();
}

TEST_F(TrackInfo, DraggingInTheTimeColumnSetsTheTimeAndPausesTheTimer) {
  AddTrack("passage", Day, 5);
  TFrameTrackInfo Frame(FHost.get(), FEnv.get());
  Frame.SetTrack(FList.get());
  FHost->show();
  QWidget* Viewport = Frame.ListView->viewport();
  const QHeaderView* Header = Frame.ListView->header();
  // Left edge and width of the time column in viewport coordinates.
  const int Left = Header->sectionViewportPosition(TTrackInfoModel::ColumnTime);
  const int Width = Header->sectionSize(TTrackInfoModel::ColumnTime);
  // The vertical centre of the first row, where all presses and moves below happen.
  const int Y = Frame.ListView->visualRect(Frame.Model->index(0, 1)).center().y();
  Frame.ButtonForwardClick();
  // A press maps its x over Width - 1 pixels linearly onto the four-hour track, so a quarter of
  // the way in gives one hour; the press also pauses the running timer.
  QTest::mousePress(Viewport, Qt::LeftButton, {}, QPoint(Left + (Width - 1) / 4, Y));
  EXPECT_FALSE(Frame.Timer->isActive());
  const int Quarter = (Width - 1) / 4;
  EXPECT_NEAR(Frame.Time(), Day + 4 * Hour * Quarter / (Width - 1), 1e-9);
  // A move with the left button held, sent straight to the viewport, drags to the column's last
  // pixel, which is the end of the range.
  QMouseEvent Move(QEvent::MouseMove, QPointF(Left + Width - 1, Y), Viewport->mapToGlobal(QPointF(Left + Width - 1, Y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Viewport, &Move);
  EXPECT_EQ(Frame.Time(), Day + 4 * Hour);
  // The release restarts the timer that the press paused.
  QTest::mouseRelease(Viewport, Qt::LeftButton, {}, QPoint(Left + Width - 1, Y));
  EXPECT_TRUE(Frame.Timer->isActive());
  // Outside the column nothing moves, but the timer still waits for the release.
  const TDateTime Before = Frame.Time();
  // Twenty pixels left of the time column.
  QTest::mousePress(Viewport, Qt::LeftButton, {}, QPoint(Left - 20, Y));
  EXPECT_EQ(Frame.Time(), Before);
  EXPECT_FALSE(Frame.Timer->isActive());
  QTest::mouseRelease(Viewport, Qt::LeftButton, {}, QPoint(Left - 20, Y));
  EXPECT_TRUE(Frame.Timer->isActive());
  Frame.ButtonPauseClick();
}

// The transport icons are dark glyphs: at night they are converted as signs, like the message
// icons of the forms, and get their day look back after.
TEST_F(TrackInfo, TransportIconsAreSignsAtNight) {
  // Renders an icon at 16x16 in one pixel format so that two icons compare pixel by pixel.
  const auto Picture = [](const QIcon& Icon) {
    return Icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  // The night view exists before the frame is built; resetting it below ends the night look.
  std::optional<TNightView> Night(std::in_place);
  TFrameTrackInfo Frame(FHost.get(), FEnv.get());
  const std::pair<QToolButton*, QStyle::StandardPixmap> Buttons[] = {
      {Frame.ButtonBegin, QStyle::SP_MediaSkipBackward}, {Frame.ButtonBack, QStyle::SP_MediaSeekBackward},
      {Frame.ButtonPause, QStyle::SP_MediaPause},        {Frame.ButtonForward, QStyle::SP_MediaSeekForward},
      {Frame.ButtonEnd, QStyle::SP_MediaSkipForward}};
  for (const auto& [Button, Standard] : Buttons) {
    // The expected night icon: the style's standard icon converted as a sign by the night screen.
    QImage Sign = Frame.style()->standardIcon(Standard).pixmap(QSize(16, 16)).toImage();
    NightScreenConvertSign(NightScreen(), Sign);
    EXPECT_EQ(Picture(Button->icon()), Sign.convertToFormat(QImage::Format_ARGB32)) << Standard;
  }
  // Once the night view is gone each button must show the style's standard icon again.
  Night.reset();
  for (const auto& [Button, Standard] : Buttons)
    EXPECT_EQ(Picture(Button->icon()), Picture(Frame.style()->standardIcon(Standard))) << Standard;
}

// The selected row of the list, with and without focus, day and night.
TEST_F(TrackInfo, SelectedRowPictures) {
  AddTrack("Cowes - Lymington", Day + 0.4, 6, 0x2060D0);
  AddTrack("Needles", Day + 0.3, 3, 0xD02020);
  // A new frame for each view, day and then night, with the same two tracks.
  for (const bool AtNight : {false, true}) {
    std::optional<TNightView> Night;
    if (AtNight) Night.emplace();
    // Without a parent the frame is a top-level window, so it can be activated and take focus.
    TFrameTrackInfo Frame(nullptr, FEnv.get());
    Frame.SetTrack(FList.get());
    Frame.SetTime(Day + 0.4 + 1.5 * Hour);
    Frame.resize(480, 200);
    Frame.show();
    Frame.activateWindow();
    const QString View = AtNight ? QStringLiteral("night") : QStringLiteral("day");
    // Focus goes first to the combo box and then to the list, to picture the selected row both
    // without and with focus.
    Frame.ComboBoxSpeed->setFocus();
    EXPECT_FALSE(Frame.ListView->hasFocus());
    SaveWidgetPicture(Frame, QStringLiteral("TrackInfo-unfocused-") + View);
    Frame.ListView->setFocus();
    EXPECT_TRUE(Frame.ListView->hasFocus());
    SaveWidgetPicture(Frame, QStringLiteral("TrackInfo-focused-") + View);
  }
}

TEST_F(TrackInfo, Pictures) {
  AddTrack("Cowes - Lymington", Day + 0.4, 6, 0x2060D0);
  // This name carries markup and a "%2" placeholder, so the pictures show how such a name is
  // drawn.
  AddTrack("Needles <b>%2</b>", Day + 0.3, 3, 0xD02020);
  SaveWindowPictures(QStringLiteral("TrackInfo"), 3, [&] {
    auto Frame = std::make_unique<TFrameTrackInfo>(nullptr, FEnv.get());
    Frame->SetTrack(FList.get());
    Frame->SetTime(Day + 0.4 + 1.5 * Hour);
    Frame->resize(480, 200);
    // Handed back as a plain QWidget, the type the picture helper's factory returns.
    return std::unique_ptr<QWidget>(std::move(Frame));
  });
}

}  // namespace
