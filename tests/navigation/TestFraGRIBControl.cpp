/*
 * Tests the GRIB control panel on fixture files loaded into a real GRIB manager. It covers the
 * value labels at a chosen position and time, the texts made for single values, and how meteogram
 * axes and the time range are restored from and stored in the app registry. It also covers
 * stepping through forecast times, following the GPS clock's UTC offset, the mouse over the
 * meteogram, and saved pictures. Axis settings must be written before RebuildParameters, and the
 * range setting before the panel is first made, since those are the points where these tests see
 * them read.
 */
#include <navigation/FraGRIBControl.h>
#include <navigation/KvNavGRIBMeteogramControl.h>

#include <core/AppReg.h>
#include <core/KvLibNavigation.h>
#include <core/KvUnits.h>

#include <kvlib/base/KvGPSClock.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/grib/KvGRIB.h>
#include <kvlib/grib/KvNavGRIBMeteogram.h>
#include <kvlib/registry/KvAppRegistry.h>

#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Registry key under which the panel keeps its settings; every helper below reads or writes under
// it.
const QString Key = QStringLiteral("Desktop\\ToolWindowGRIBControl");
constexpr double Deg = M_PI / 180;

// 2023-11-14 00:00 UTC, the reference time of the ecCodes-made fixtures.
TDateTime Reference() { return QDate(1899, 12, 30).daysTo(QDate(2023, 11, 14)); }

// Fixture files are looked up in the folder named by HARVEX_GRIB_FIXTURES.
QString Fixture(const char* Name) { return QStringLiteral(HARVEX_GRIB_FIXTURES "/") + QLatin1String(Name); }

// A failed write fails the test, but ASSERT_EQ only returns from this helper, so the calling test
// goes on.
void WriteSetting(const char* Name, const QString& Value) {
  IKvError* E = nullptr;
  AppRegWriteString(GetAppReg(), 1, Key, QLatin1String(Name), Value, E);
  ASSERT_EQ(E, nullptr);
}
// The "<unset>" default lets a test tell a value that was never written from an empty one.
QString ReadSetting(const char* Name) {
  return AppRegReadStringDef(GetAppReg(), 1, Key, QLatin1String(Name), "<unset>");
}

class TGRIBControlTest : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // The manager reads both GRIB editions and current data.
    FManager.reset(GRIBManagerCreate(GRIBManagerEdition1 | GRIBManagerEdition2 | GRIBManagerCurrents));
  }
  void TearDown() override {
    // The panel is freed before the manager it was built on.
    FFrame.reset();
    FManager.reset();
    TKvLibTest::TearDown();
  }
  void Load(const char* Name) {
    int32_t Code = 0;
    IKvError* E = nullptr;
    FManager->AddFile(Fixture(Name).toStdString(), Code, 0, E);
    // Why(E) adds the manager's reason to the failure message.
    ASSERT_EQ(Code, GRIBErrorNone) << Name << ": " << Why(E);
  }
  TFrameGRIBControl& Frame() {
    // The panel is made on the first call, so a test can write settings before it. The callback
    // returns a UTC offset of 0 minutes, so times show as UTC.
    if (!FFrame) {
      FFrame = std::make_unique<TFrameGRIBControl>(nullptr, FManager.get(), [] { return 0; });
      FFrame->resize(300, 520);
      FFrame->show();
    }
    return *FFrame;
  }
  TKvPtr<IGRIBManager> FManager;
  std::unique_ptr<TFrameGRIBControl> FFrame;
};

// Expected speed text, built the way the panel shows it: knots with one decimal, then the unit
// name.
QString Knots(double MetresPerSecond) {
  return QString::number(UnitConvert(MetresPerSecond, UnitMetresPerSecond, UnitKnot), 'f', 1) + u' ' +
         UnitToStr(UnitKnot);
}

TEST_F(TGRIBControlTest, ValueTextsAtThePositionAndTime) {
  Load("ecmwf.grb2");
  Load("masked-current.grb2");
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  F.SetPosition(52 * Deg, 0);
  F.SetSelectedTime(Reference() + 0.25);  // +6 h
  // 101000 Pa at sea level, in hPa called mBar.
  EXPECT_EQ(F.LabelPressureValue()->text(), QStringLiteral("1010.0 mBar"));
  // 9 mm from 0 to 6 h after 3 mm from 0 to 3 h: 6 mm over the last 3 hours.
  EXPECT_EQ(F.LabelPrecipitationValue()->text(), QStringLiteral("2.0 mm/hour"));
  // Wind 1 m/s east, 3 m/s south: blowing from 341.6°, sqrt(10) m/s.
  EXPECT_EQ(F.LabelWindValueAngle()->text(), QStringLiteral("341.6 °"));
  EXPECT_EQ(F.LabelWindValueSpeed()->text(), Knots(std::sqrt(10.0)));
  // The current has only +3 h: none at +6 h.
  EXPECT_EQ(F.LabelCurrentValueAngle()->text(), QStringLiteral("---"));
  EXPECT_EQ(F.LabelCurrentValueSpeed()->text(), QStringLiteral("---"));
  // At 1° east the current fixture has values; at +3 h the 3 mm from 0 to 3 h make 1.0 mm an hour.
  F.SetPosition(52 * Deg, 1 * Deg);
  F.SetSelectedTime(Reference() + 0.125);  // +3 h
  EXPECT_EQ(F.LabelPrecipitationValue()->text(), QStringLiteral("1.0 mm/hour"));
  // Current 0.1 m/s east and 0.2 m/s north: flowing to 026.6°.
  EXPECT_EQ(F.LabelCurrentValueAngle()->text(), QStringLiteral("026.6 °"));
  EXPECT_EQ(F.LabelCurrentValueSpeed()->text(), Knots(std::hypot(0.1, 0.2)));
  // Outside every grid there is nothing.
  F.SetPosition(10 * Deg, 40 * Deg);
  // Only pressure is checked here, as one label stands for all of them.
  EXPECT_EQ(F.LabelPressureValue()->text(), QStringLiteral("---"));
}

// Land marked missing inside the packing (no bitmap) shows no value: "---", not ecCodes' mark of
// 9999 Pa (100.0 mBar) or 25.5 m/s; the sea beside it shows its own, 9999 Pa among them.
TEST_F(TGRIBControlTest, LandMarkedInsideThePackingShowsNoValue) {
  Load("packed-missing.grb2");
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  // Here the time is set before the position; the labels follow whichever comes last.
  F.SetSelectedTime(Reference() + 0.125);  // +3 h
  F.SetPosition(52.5 * Deg, 0.5 * Deg);
  EXPECT_EQ(F.LabelPressureValue()->text(), QStringLiteral("---"));
  EXPECT_EQ(F.LabelCurrentValueAngle()->text(), QStringLiteral("---"));
  EXPECT_EQ(F.LabelCurrentValueSpeed()->text(), QStringLiteral("---"));
  F.SetPosition(51 * Deg, 2 * Deg);
  // 9999 Pa is 99.99 mBar, which rounds to 100.0 at one decimal.
  EXPECT_EQ(F.LabelPressureValue()->text(), QStringLiteral("100.0 mBar"));
  // 0.2 m/s east and north: flowing to 045.0°.
  EXPECT_EQ(F.LabelCurrentValueAngle()->text(), QStringLiteral("045.0 °"));
  EXPECT_EQ(F.LabelCurrentValueSpeed()->text(), Knots(std::hypot(0.2, 0.2)));
}

TEST_F(TGRIBControlTest, PrecipitationOverNoPeriodHasNoRate) {
  Load("precipitation-period0.grb2");
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  F.SetPosition(52 * Deg, 1 * Deg);
  F.SetSelectedTime(Reference());
  EXPECT_EQ(F.LabelPrecipitationValue()->text(), QStringLiteral("---"));
  // A precipitation with no period still counts as an active parameter, so the "no active
  // parameters" label stays hidden.
  EXPECT_FALSE(F.LabelParameterNoneActive()->isVisible());
}

// For precipitation, X is the amount in mm and Period is in seconds: 6 mm over 21600 s (6 hours)
// gives 1.0 mm/hour. For pressure, X is in Pa: 101325 Pa is 1013.25 mBar, shown as 1013.3. For
// wind and current, the cases read X as the northward and Y as the eastward part, so -2, 0 gives a
// wind from 000° and a current to 180°.
struct TTextCase {
  const char* Name;
  int32_t Kind;
  float X, Y;
  double Period;
  const char* Value;
};

const TTextCase TextCases[] = {
    {"PrecipitationOverSixHours", GRIBKindPrecipitation, 6, 0, 21600, "1.0 mm/hour"},
    {"PrecipitationOverNoPeriod", GRIBKindPrecipitation, 2, 0, 0, "---"},
    {"PrecipitationOverANegativePeriod", GRIBKindPrecipitation, 2, 0, -3600, "---"},
    {"PressureInMBar", GRIBKindPressure, 101325, 0, 0, "1013.3 mBar"},
    // One vector: the wind comes from where the current flows to.
    {"WindFromTheSouthWest", GRIBKindWind, 1, 1, 0, "225.0 °"},
    {"CurrentToTheNorthEast", GRIBKindCurrent, 1, 1, 0, "045.0 °"},
    {"WindFromTheNorth", GRIBKindWind, -2, 0, 0, "000.0 °"},
    {"CurrentToTheSouth", GRIBKindCurrent, -2, 0, 0, "180.0 °"},
};

class TValueTexts : public TGRIBControlTest, public ::testing::WithParamInterface<TTextCase> {};

TEST_P(TValueTexts, Read) {
  const TTextCase& C = GetParam();
  const TGRIBValue V{C.X, C.Y};
  const TGRIBValueTexts T = GRIBValueTexts(C.Kind, &V, C.Period);
  EXPECT_EQ(T.Value, QString::fromUtf8(C.Value));
  // Every kind from GRIBKindWind up, here wind and current, also gets a speed text in Second.
  if (C.Kind >= GRIBKindWind) {
    EXPECT_EQ(T.Second, Knots(std::hypot(C.X, C.Y)));
  }
  // Without a value, every kind and period gives "---".
  EXPECT_EQ(GRIBValueTexts(C.Kind, nullptr, C.Period).Value, QStringLiteral("---"));
}

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(GRIBControl, TValueTexts, ::testing::ValuesIn(TextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TGRIBControlTest, NothingLoaded) {
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  EXPECT_EQ(F.ComboBoxAxis(0)->count(), 0);
  EXPECT_EQ(F.ComboBoxAxis(1)->count(), 0);
  EXPECT_FALSE(F.ButtonAxisNext(0)->isEnabled());
  EXPECT_FALSE(F.PaintBoxAxisColor(1)->isEnabled());
  EXPECT_TRUE(F.LabelParameterNoneActive()->isVisible());
  EXPECT_EQ(F.LabelParameterNoneActive()->text(), QStringLiteral("<no active parameters available>"));
  EXPECT_TRUE(F.LabelParameterNoneSelected()->isVisible());
  EXPECT_EQ(F.LabelParameterNoneSelected()->text(), QStringLiteral("<no parameters selected>"));
  EXPECT_FALSE(F.PanelMeteogram()->isVisible());
  // The time labels start with a space, which is part of their text here too.
  EXPECT_EQ(F.LabelTimeStartValue()->text(), QStringLiteral(" ---"));
  EXPECT_FALSE(F.ButtonRangeNext()->isEnabled());
}

TEST_F(TGRIBControlTest, AxesAreRestoredByNameWithoutRegardToCase) {
  Load("ecmwf.grb2");
  Load("masked-current.grb2");
  WriteSetting("AxisLeftParam", QStringLiteral("GPIPRESSURE"));
  WriteSetting("AxisLeftValue", QStringLiteral("gvdefault"));
  WriteSetting("AxisRightParam", QStringLiteral("gpiwind"));
  // The value of the right axis is read from the "Axit" spelling.
  WriteSetting("AxitRightValue", QStringLiteral("GVSPEED"));
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  QStringList Entries;
  for (int I = 0; I < F.ComboBoxAxis(0)->count(); ++I) Entries << F.ComboBoxAxis(0)->itemText(I);
  // The list offers direction and speed for each vector kind, then the single-value kinds, and the
  // same list is used for both axes.
  EXPECT_EQ(Entries, QStringList({"Wind direction", "Wind speed", "Current direction", "Current speed", "Precipitation",
                                  "Pressure"}));
  EXPECT_EQ(F.Meteogram()->GetAxisParameter(0), GRIBKindPressure);
  EXPECT_EQ(F.Meteogram()->GetAxisParameter(1), GRIBKindWind);
  EXPECT_EQ(F.Meteogram()->GetAxisValueKind(1), GRIBValueSpeed);
  EXPECT_EQ(F.ComboBoxAxis(1)->currentText(), QStringLiteral("Wind speed"));
  EXPECT_TRUE(F.PanelMeteogram()->isVisible());
  // Choosing writes the names back, the right one under its "Axit" name.
  QTest::mouseClick(F.ButtonAxisNext(1), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxAxis(1)->currentText(), QStringLiteral("Current direction"));
  // The panel writes the names in its own case, not in the case it read.
  EXPECT_EQ(ReadSetting("AxisRightParam"), QStringLiteral("gpiCurrent"));
  EXPECT_EQ(ReadSetting("AxitRightValue"), QStringLiteral("gvDir"));
  // Nothing is written under the "Axis" spelling for the value of the right axis.
  EXPECT_EQ(ReadSetting("AxisRightValue"), QStringLiteral("<unset>"));
}

TEST_F(TGRIBControlTest, AStoredAxisThatIsNotThereStaysNoneAndStored) {
  Load("surface-pressure.grb");  // wind only: no pressure at sea level
  WriteSetting("AxisRightParam", QStringLiteral("gpiPressure"));
  WriteSetting("AxitRightValue", QStringLiteral("gvDefault"));
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  // A wind-only file offers two entries: wind direction and wind speed.
  EXPECT_EQ(F.ComboBoxAxis(1)->count(), 2);
  EXPECT_EQ(F.Meteogram()->GetAxisParameter(1), GRIBKindNone);
  // The stored pressure axis is not offered, so nothing is selected and the placeholder shows.
  EXPECT_EQ(F.ComboBoxAxis(1)->currentIndex(), -1);
  EXPECT_EQ(F.ComboBoxAxis(1)->currentText(), QString());
  EXPECT_EQ(F.ComboBoxAxis(1)->placeholderText(), QStringLiteral("<none>"));
  // A stored choice that cannot be shown is left in the registry, not overwritten.
  EXPECT_EQ(ReadSetting("AxisRightParam"), QStringLiteral("gpiPressure"));
  EXPECT_EQ(ReadSetting("AxitRightValue"), QStringLiteral("gvDefault"));
}

TEST_F(TGRIBControlTest, AxisButtonsWrapAndRangeButtonsStop) {
  Load("surface-pressure.grb");
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  // Previous from no choice goes to the last; next from the last to the first.
  QTest::mouseClick(F.ButtonAxisPrev(0), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxAxis(0)->currentText(), QStringLiteral("Wind speed"));
  QTest::mouseClick(F.ButtonAxisNext(0), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxAxis(0)->currentText(), QStringLiteral("Wind direction"));
  EXPECT_EQ(F.Meteogram()->GetAxisValueKind(0), GRIBValueDirection);
  QTest::mouseClick(F.ButtonAxisPrev(0), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxAxis(0)->currentText(), QStringLiteral("Wind speed"));
  // Ranges: 7 days is the last, 3 hours the first; no wrapping.
  F.SetTimeRange(6);
  QTest::mouseClick(F.ButtonRangeNext(), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxRange()->currentText(), QStringLiteral("7 days"));
  EXPECT_EQ(F.Meteogram()->GetTimeRange(), 604800);
  F.SetTimeRange(0);
  QTest::mouseClick(F.ButtonRangePrev(), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxRange()->currentText(), QStringLiteral("3 hours"));
  QTest::mouseClick(F.ButtonRangeNext(), Qt::LeftButton);
  EXPECT_EQ(F.ComboBoxRange()->currentText(), QStringLiteral("6 hours"));
  // The range is stored as its index: 6 hours is 1.
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, Key, QStringLiteral("TimeRange"), -1), 1);
}

TEST_F(TGRIBControlTest, AStoredRangeOutsideTheListIsThreeHours) {
  IKvError* E = nullptr;
  AppRegWriteInteger(GetAppReg(), 1, Key, QStringLiteral("TimeRange"), 9, E);
  TFrameGRIBControl& F = Frame();
  // A stored index of 9 lies outside the list, so it becomes index 0, 10800 s, and 0 is written
  // back.
  EXPECT_EQ(F.ComboBoxRange()->currentIndex(), 0);
  EXPECT_EQ(F.Meteogram()->GetTimeRange(), 10800);
  EXPECT_EQ(AppRegReadIntegerDef(GetAppReg(), 1, Key, QStringLiteral("TimeRange"), -1), 0);
  // Without a stored range: one day.
  AppRegDeleteValue(GetAppReg(), 1, Key, QStringLiteral("TimeRange"), E);
  // Dropping the panel makes the next Frame() build a new one, which reads the registry afresh.
  FFrame.reset();
  EXPECT_EQ(Frame().ComboBoxRange()->currentText(), QStringLiteral("1 day"));
}

TEST_F(TGRIBControlTest, StepThroughTheForecastTimes) {
  Load("ecmwf.grb2");
  TFrameGRIBControl& F = Frame();
  // Written after the panel was made but before RebuildParameters, which reads the axes.
  WriteSetting("AxisLeftParam", QStringLiteral("gpiPrecipitation"));
  F.RebuildParameters();
  F.SetPosition(52 * Deg, 0);
  F.SetStartTime(Reference());
  std::vector<TDateTime> Times;
  FManager->GetForecastTimes(Times);
  // At least two times are needed, so that the first and the last differ.
  ASSERT_GE(Times.size(), 2u);
  QStringList Seen;
  for (const TDateTime T : Times) {
    F.SetSelectedTime(T);
    Seen << F.LabelPrecipitationValue()->text();
  }
  EXPECT_EQ(Seen.front(), QStringLiteral("1.0 mm/hour"));
  EXPECT_EQ(Seen.back(), QStringLiteral("2.0 mm/hour"));
  EXPECT_EQ(F.LabelTimeStartValue()->text(), QStringLiteral(" 14 November 2023 (00:00:00)"));
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (06:00:00)"));
  // An offset of 90 minutes moves the selected 06:00 to 07:30.
  F.SetUTCOffset(90);
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (07:30:00)"));
}

// The time labels follow the GPS clock's UTC offset as it changes (the locale settings, daylight
// saving, a new system time zone), without a new window: at once when the main window asks for
// the values again after the locale settings, and at the next display time otherwise.
TEST_F(TGRIBControlTest, TimesFollowTheClocksUTCOffset) {
  Load("ecmwf.grb2");
  WriteSetting("AxisLeftParam", QStringLiteral("gpiPressure"));
  IGPSClock* Clock = NavMsgGetGPSClock();
  // The clock's offset and zone setting are restored at the end, so later tests see the clock as
  // it was.
  const int32_t Before = Clock->GetUTCOffset();
  const bool Follow = Clock->GetFollowSystemZone();
  Clock->SetFollowSystemZone(false);
  Clock->SetUTCOffset(0);
  // This panel asks the clock for its offset each time, so it follows the changes below.
  TFrameGRIBControl F(nullptr, FManager.get(), [] { return NavMsgGetGPSClock()->GetUTCOffset(); });
  F.RebuildParameters();
  F.SetPosition(52 * Deg, 0);
  F.SetStartTime(Reference());
  F.SetSelectedTime(Reference() + 0.25);
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (06:00:00)"));
  Clock->SetUTCOffset(120);
  // With +120 minutes, UpdateValues shows the start 00:00 as 02:00 and 06:00 as 08:00 at once.
  F.UpdateValues();
  EXPECT_EQ(F.LabelTimeStartValue()->text(), QStringLiteral(" 14 November 2023 (02:00:00)"));
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (08:00:00)"));
  // -420 minutes is minus 7 hours, so 06:00 becomes 23:00 on the day before; here SetSelectedTime
  // picks up the new offset.
  Clock->SetUTCOffset(-420);
  F.SetSelectedTime(Reference() + 0.25);
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 13 November 2023 (23:00:00)"));
  Clock->SetUTCOffset(Before);
  Clock->SetFollowSystemZone(Follow);
}

TEST_F(TGRIBControlTest, TheMouseOverTheMeteogramGivesItsTime) {
  Load("ecmwf.grb2");
  WriteSetting("AxisLeftParam", QStringLiteral("gpiPressure"));
  TFrameGRIBControl& F = Frame();
  F.RebuildParameters();
  F.SetPosition(52 * Deg, 0);
  F.SetStartTime(Reference());
  F.SetSelectedTime(Reference() + 0.25);
  int Changes = 0;
  F.OnCursorChange = [&] { ++Changes; };
  TNavGRIBMeteogramControl* M = F.MeteogramControl();
  // The plot rectangle is in the meteogram control's coordinates, so the point is moved on that
  // control.
  const QRect Plot = F.Meteogram()->GetPlotRect();
  ASSERT_FALSE(Plot.isEmpty());
  QTest::mouseMove(M, Plot.center());
  // The hover arrives through events, so the check is retried until it holds or times out.
  QTRY_VERIFY(F.MouseOverMeteogram());
  EXPECT_GT(Changes, 0);
  EXPECT_GT(F.GetCursorTime(), Reference());
  EXPECT_NE(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (06:00:00)"));
  // Leave is sent straight to the control; afterwards the label returns to the selected time.
  QEvent Leave(QEvent::Leave);
  QCoreApplication::sendEvent(M, &Leave);
  EXPECT_FALSE(F.MouseOverMeteogram());
  EXPECT_EQ(F.LabelTimeSelectedValue()->text(), QStringLiteral(" 14 November 2023 (06:00:00)"));
}

TEST_F(TGRIBControlTest, Pictures) {
  int32_t Code = 0;
  IKvError* E = nullptr;
  FManager->AddFile(TestDataPath(QStringLiteral("grib/forecast.grb2")).toStdString(), Code, 0, E);
  ASSERT_EQ(Code, GRIBErrorNone) << Why(E);
  std::vector<TDateTime> Times;
  FManager->GetForecastTimes(Times);
  ASSERT_FALSE(Times.empty());
  WriteSetting("AxisLeftParam", QStringLiteral("gpiWind"));
  WriteSetting("AxisLeftValue", QStringLiteral("gvSpeed"));
  WriteSetting("AxisRightParam", QStringLiteral("gpiPressure"));
  SaveWindowPictures(QStringLiteral("FraGRIBControl"), 3, [this, &Times]() -> std::unique_ptr<QWidget> {
    auto F = std::make_unique<TFrameGRIBControl>(nullptr, FManager.get(), [] { return 0; });
    F->resize(320, 560);
    F->RebuildParameters();
    F->SetPosition(51.5 * Deg, 1.5 * Deg);
    // The start is midnight of the first forecast day, and the selected time is 0.05 day (72
    // minutes) after the first forecast time.
    F->SetStartTime(std::floor(Times.front()));
    F->SetSelectedTime(Times.front() + 0.05);
    return F;
  });
}

}  // namespace
