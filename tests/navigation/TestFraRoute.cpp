/*
 * Checks the route panel in two layers: free functions that turn route values into label texts,
 * shape the cross-track error bar with its trend arrow and step the blink timer, and then the
 * TFrameNavRoute widget on a live navigation environment. Widget tests build frames through Make,
 * which adds each frame to the fixture's Dispatch list so environment changes reach NavEnvEvent,
 * and swaps the XTE sound for a counter. Dispatch must be cleared before a frame is destroyed,
 * since its entry holds a raw pointer to that frame. Some tests empty Dispatch for a while to
 * create routes the panel never hears of.
 */
#include <navigation/FraRoute.h>

#include <core/KvControls.h>
#include <core/KvUtils.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include "FraRouteTestSupport.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {


// Fixes the units so the expected texts do not hang on defaults. Judging by the table, the total's
// unit reads the small unit with no distance and the large one at 2.5 nautical miles.
TNavRouteValues Units(TNavRouteValues V) {
  V.LargeUnit = UnitNauticalMile;
  V.SmallUnit = UnitMetre;
  V.SpeedUnit = UnitKnot;
  return V;
}

// One row of the text table; Texts follows the order of Got in the loop below.
struct TTextsCase {
  const char* Name;
  TNavRouteValues Values;
  // Expected: DTGt, unit, footer, DOG, footer, ETA, seconds, ToR, VMG, CTS, DTG, TTG
  std::array<const char*, 12> Texts;
};

TEST(NavRouteTexts, AvailableAndUnavailableValues) {
  // A day number plus half a day, so 12:00. With UTCOffset 60 the local time is 13:00, and an ETA
  // 3661 s later gives "14:01", with ":01" as its seconds.
  constexpr TDateTime Now = 46000.5;
  TNavRouteValues None = Units({});
  TNavRouteValues All = Units({});
  All.HasRouter = All.HasPoints = true;
  All.FirstName = QStringLiteral("Start");
  All.LastName = QStringLiteral("Harbour");
  // Distances are in metres, 1852 to the nautical mile, so this reads "2.50" and DTG below reads
  // "12.3".
  All.DTGTotal = 2.5 * 1852;
  All.DOG = 300;
  All.DTG = 1852 * 12.34;
  // Metres per second for 4.25 knots, shown to one decimal as "4.3".
  All.VMG = 1852.0 / 3600 * 4.25;
  All.CTS = -std::numbers::pi / 2;  // reduced to 270
  All.ETA = Now + 3661.0 / 86400;
  All.UTCOffset = 60;
  All.Now = Now;
  // 86399 s before now gives a time on route of "23h 59m 59s"; ActivePointETA 3725 s ahead gives a
  // time to go of "1h 02m 05s".
  All.StartTime = Now - 86399.0 / 86400;
  All.ActivePointETA = Now + 3725.0 / 86400;
  // A full day on the route drops the seconds from the time on route ("1d  "), and the cleared end
  // names fall back to the first and last WP footers.
  TNavRouteValues Day = All;
  Day.StartTime = Now - 1.0;
  Day.FirstName.clear();
  Day.LastName.clear();
  // Only the time to go depends on the active point's ETA, so only that column turns to "---".
  TNavRouteValues NoETA = All;
  NoETA.ActivePointETA = 0;
  // Points without a router give the generic footers but still no values.
  TNavRouteValues PointsOnly = None;
  PointsOnly.HasPoints = true;
  const TTextsCase Cases[] = {
      {"no route", None, {"---", "m", "to ---", "---", "from ---", "--:--", ":--", "---", "---", "---", "---", "---"}},
      {"points without router",
       PointsOnly,
       {"---", "m", "to last WP", "---", "from first WP", "--:--", ":--", "---", "---", "---", "---", "---"}},
      {"all values",
       All,
       {"2.50", "nmile", "to Harbour", "300", "from Start", "14:01", ":01", "23h 59m 59s", "4.3", "270", "12.3",
        "1h 02m 05s"}},
      {"a day on the route: no seconds; unnamed ends",
       Day,
       {"2.50", "nmile", "to last WP", "300", "from first WP", "14:01", ":01", "1d  ", "4.3", "270", "12.3",
        "1h 02m 05s"}},
      {"active point without ETA",
       NoETA,
       {"2.50", "nmile", "to Harbour", "300", "from Start", "14:01", ":01", "23h 59m 59s", "4.3", "270", "12.3", "---"}},
  };
  for (const TTextsCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TNavRouteTexts T = NavRouteTexts(C.Values, EnglishFormat());
    const std::array<QString, 12> Got = {T.DTGTotal, T.DTGTotalUnit, T.DTGTotalFooter, T.DOG, T.DOGFooter, T.ETA,
                                         T.ETASeconds, T.ToR, T.VMG, T.CTS, T.DTG, T.TTG};
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], QString::fromUtf8(C.Texts[I])) << "column " << I;
  }
  // Without values every value is disabled, yet the VMG and CTS units are still filled in.
  const TNavRouteTexts Off = NavRouteTexts(None, EnglishFormat());
  EXPECT_FALSE(Off.DTGTotalEnabled || Off.DOGEnabled || Off.ETAEnabled || Off.VMGEnabled || Off.CTSEnabled ||
               Off.DTGEnabled);
  EXPECT_EQ(Off.VMGUnit, QStringLiteral("kn"));
  EXPECT_EQ(Off.CTSUnit, QStringLiteral("°"));
  const TNavRouteTexts On = NavRouteTexts(All, EnglishFormat());
  EXPECT_TRUE(On.DTGTotalEnabled && On.DOGEnabled && On.ETAEnabled && On.VMGEnabled && On.CTSEnabled &&
              On.DTGEnabled);
  // The ETA footer is the local date of the ETA in the format's short date form.
  EXPECT_EQ(On.ETAFooter, QDate(2025, 12, 9).toString(EnglishFormat().ShortDateFormat));
}

// The same 4.25 knots, written with a decimal comma.
TEST(NavRouteTexts, VMGInTheLocaleNumberFormat) {
  TNavRouteValues V = Units({});
  V.VMG = 1852.0 / 3600 * 4.25;
  EXPECT_EQ(NavRouteTexts(V, GermanFormat()).VMG, QStringLiteral("4,3"));
}

// One step of the boat. All steps share one TXTETrend, so their order matters.
struct TBarCase {
  const char* Name;
  bool Marker;
  float Position;
  bool Reset;  // XTE became unavailable before this step
  int MarkerX;
  int Trend;
};

// At width 200 the port and starboard zones take the outer quarters, and the centre band covers
// the 7 pixels from 97 to 103. A call without a marker leaves the trend's reference at its empty
// value below -999.
TEST(XTEBarShape, ZonesMarkerAndTrendAsTheBoatMoves) {
  constexpr int W = 200, H = 16;
  TXTETrend Trend;
  const TXTEBarShape Empty = XTEBarShape(W, H, false, 0.5f, 1.0, Trend);
  EXPECT_EQ(Empty.Field, QRect(0, 0, 200, 16));
  EXPECT_EQ(Empty.PortZone, QRect(0, 0, 50, 16));
  EXPECT_EQ(Empty.StarboardZone, QRect(150, 0, 50, 16));
  EXPECT_EQ(Empty.CentreBand, QRect(97, 0, 7, 16));
  EXPECT_FALSE(Empty.HasMarker);
  EXPECT_LT(Trend.Reference, -999) << "no marker, no trend step";

  // With limit 1.0 the trend threshold is 0.4. Going from 0 to 0.5 is a step of 0.5, which points
  // the arrow to starboard (-1). Going back from 0.6 to 0.05 passes the threshold the other way
  // and points it to port (1). Positions of 3 and -3 both stop 72 pixels from the centre.
  const TBarCase Steps[] = {
      {"first value: the reference, no arrow", true, 0.0f, false, 100, 0},
      {"0.5 further to starboard: arrow to the right", true, 0.5f, false, 124, -1},
      {"a small step keeps the arrow", true, 0.6f, false, 129, -1},
      {"back by more than 0.4: arrow to the left", true, 0.05f, false, 102, 1},
      {"far outside to starboard: clamped", true, 3.0f, false, 172, -1},
      {"far outside to port: clamped", true, -3.0f, false, 28, 1},
      {"after XTE was unavailable: a new reference, no arrow", true, 0.9f, true, 144, 0},
  };
  for (const TBarCase& S : Steps) {
    SCOPED_TRACE(S.Name);
    // Reset clears the reference, so the next value becomes a new reference and shows no arrow.
    if (S.Reset) Trend.Reset();
    const TXTEBarShape B = XTEBarShape(W, H, S.Marker, S.Position, 1.0, Trend);
    EXPECT_TRUE(B.HasMarker);
    EXPECT_EQ(B.MarkerX, S.MarkerX);
    // The marker is 5 pixels wide, centred on MarkerX, over the full height.
    EXPECT_EQ(B.Marker, QRect(QPoint(S.MarkerX - 2, 0), QPoint(S.MarkerX + 2, H - 1)));
    EXPECT_EQ(Trend.Trend, S.Trend);
    // A starboard arrow points right with its tip 12 pixels past the marker; a port arrow points
    // left with its tip 13 pixels before it.
    if (S.Trend == -1)
      EXPECT_EQ(B.Arrow, QPolygon({QPoint(S.MarkerX + 12, 8), QPoint(S.MarkerX + 4, 0), QPoint(S.MarkerX + 4, 16)}));
    else if (S.Trend == 1)
      EXPECT_EQ(B.Arrow, QPolygon({QPoint(S.MarkerX - 13, 8), QPoint(S.MarkerX - 5, 0), QPoint(S.MarkerX - 5, 16)}));
    else
      EXPECT_TRUE(B.Arrow.isEmpty());
  }
}

TEST(XTEBarShape, TheLimitScalesTheTrendThreshold) {
  TXTETrend Trend;
  XTEBarShape(200, 16, true, 0.0f, 0.5, Trend);
  XTEBarShape(200, 16, true, 0.7f, 0.5, Trend);  // 0.35 < 0.4
  EXPECT_EQ(Trend.Trend, 0);
  XTEBarShape(200, 16, true, 0.9f, 0.5, Trend);  // 0.45
  EXPECT_EQ(Trend.Trend, -1);
}

// One blink scenario; each character of the three strings is one call of XTEBlinkStep.
struct TBlinkCase {
  const char* Name;
  float Position;
  int32_t State;
  // Per 750 ms timer step at 750, 1500, ... 3000 ms: starboard image visible, port image visible, sound.
  const char* Starboard;
  const char* Port;
  const char* Sound;
};

// Phase flips on every call, starting from false. The image on the side the boat is off blinks on
// alternate steps, starting visible, and the sound plays on those same steps. A position of 1.5 is
// outside the corridor and 0.3 is inside it. While not communicating, neither image blinks and no
// sound plays.
TEST(XTEBlinkStep, ImageEvery750msAndSoundEvery1500msOnlyWhileCommunicating) {
  const TBlinkCase Cases[] = {
      {"off to starboard", 1.5f, NavCommActive, "10101", "11111", "10101"},
      {"off to port", -1.5f, NavCommActive, "11111", "10101", "10101"},
      {"inside the corridor", 0.3f, NavCommActive, "11111", "11111", "00000"},
      {"not communicating", 1.5f, NavCommClosed, "11111", "11111", "00000"},
  };
  for (const TBlinkCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool Phase = false;
    QString Starboard, Port, Sound;
    for (int Ms = 750; Ms <= 3750; Ms += 750) {
      const TXTEBlink B = XTEBlinkStep(Phase, true, C.State, C.Position);
      Starboard += B.StarboardVisible ? u'1' : u'0';
      Port += B.PortVisible ? u'1' : u'0';
      Sound += B.PlaySound ? u'1' : u'0';
    }
    EXPECT_EQ(Starboard, QString::fromLatin1(C.Starboard));
    EXPECT_EQ(Port, QString::fromLatin1(C.Port));
    EXPECT_EQ(Sound, QString::fromLatin1(C.Sound));
  }
  // With XTE invalid no sound plays, but the phase still flips.
  bool Phase = false;
  EXPECT_FALSE(XTEBlinkStep(Phase, false, NavCommActive, 1.5f).PlaySound);
  EXPECT_TRUE(Phase) << "the phase runs on without a valid XTE";
}

// Widget fixture; TNavPanelTest supplies FEnv, Dispatch, MakeRoute, StartSimulator and Ticks.
class TFrameNavRouteTest : public TNavPanelTest {
 protected:
  // Only the width is set; the height stays the frame's own, which the collapse test compares.
  std::unique_ptr<TFrameNavRoute> Make() {
    auto F = std::make_unique<TFrameNavRoute>(nullptr, *FEnv);
    TFrameNavRoute* P = F.get();
    Dispatch.push_back([P](const TNavChange& C) { P->NavEnvEvent(C); });
    F->PlayXTESound = [this] { ++FSounds; };
    F->resize(320, F->height());
    return F;
  }
  // Requires a router with an active point.
  int ActiveIndex() const { return FEnv->GetRouter()->GetActivePoint()->GetIndex(); }
  int FSounds = 0;
};

// The blink timer runs from construction, even with no route.
TEST_F(TFrameNavRouteTest, WithoutARouteEverythingShowsItsEmptyState) {
  auto F = Make();
  EXPECT_EQ(F->TimerBlink->interval(), 750);
  EXPECT_TRUE(F->TimerBlink->isActive());
  EXPECT_EQ(F->ComboBoxRoute->currentText(), QStringLiteral("<no route>"));
  EXPECT_EQ(F->ComboBoxRoutePoint->currentIndex(), -1);
  for (QLabel* L : {F->LabelDTGTotalValue, F->LabelDOGValue, F->LabelVMGValue, F->LabelDTGValue, F->LabelCTSValue,
                    F->LabelTORValue, F->LabelTTGValue})
    EXPECT_EQ(L->text(), QStringLiteral("---"));
  EXPECT_EQ(F->LabelETAValue->text(), QStringLiteral("--:--"));
  EXPECT_EQ(F->LabelETASeconds->text(), QStringLiteral(":--"));
  EXPECT_EQ(F->LabelDTGTotalFooter->text(), QStringLiteral("to ---"));
  EXPECT_EQ(F->LabelDOGFooter->text(), QStringLiteral("from ---"));
  EXPECT_EQ(F->LabelPrevWaypoint->text(), QStringLiteral("<no waypoint> "));
  EXPECT_FALSE(F->ButtonWPNext->isEnabled());
  EXPECT_FALSE(F->ButtonWPPrev->isEnabled());
  EXPECT_FALSE(F->ButtonRouteAutomatic->isEnabled());
  EXPECT_FALSE(F->XTEValid());
}

// Two route names differ only in case, so the list keeps one of them beside "<no route>" and
// "Ashore", which comes first.
TEST_F(TFrameNavRouteTest, RouteListDropsNamesSeenTwiceAndChoosingARouteStartsIt) {
  INavRoute* Solent = MakeRoute(QStringLiteral("Solent"));
  MakeRoute(QStringLiteral("SOLENT"));
  MakeRoute(QStringLiteral("Ashore"));
  auto F = Make();
  ASSERT_EQ(F->ComboBoxRoute->count(), 3);
  EXPECT_EQ(F->ComboBoxRoute->itemText(1), QStringLiteral("Ashore"));
  EXPECT_EQ(F->ComboBoxRoute->itemText(2).toLower(), QStringLiteral("solent")) << "one of the two, whatever its case";

  // Each item carries its INavRoute pointer as void*.
  auto* Chosen = static_cast<INavRoute*>(F->ComboBoxRoute->itemData(2).value<void*>());
  F->ComboBoxRoute->setCurrentIndex(2);
  F->ComboBoxRouteSelect();
  ASSERT_NE(FEnv->GetRouter(), nullptr);
  EXPECT_EQ(FEnv->GetActiveRoute(), Chosen);
  EXPECT_EQ(F->ShownRoute(), Chosen);
  (void)Solent;
  // The made route has three unnamed points, each named in the list by its 1-based number.
  ASSERT_EQ(F->ComboBoxRoutePoint->count(), 3);
  EXPECT_EQ(F->ComboBoxRoutePoint->itemText(2), QStringLiteral("<no name> (3)"));
  EXPECT_TRUE(F->ButtonRouteAutomatic->isEnabled());

  // Choosing "<no route>" stops the router and empties the point list.
  F->ComboBoxRoute->setCurrentIndex(0);
  F->ComboBoxRouteSelect();
  EXPECT_EQ(FEnv->GetRouter(), nullptr);
  EXPECT_EQ(F->ShownRoute(), nullptr);
  EXPECT_EQ(F->ComboBoxRoutePoint->count(), 0);
}

// Routes made while Dispatch is empty reach the environment but not the panel. Opening the list
// rebuilds it, and starting an unheard route adds that route too.
TEST_F(TFrameNavRouteTest, ARouteThePanelWasNotToldOfIsListedWhenFollowedOrWhenTheListOpens) {
  auto F = Make();
  const auto Heard = Dispatch;
  Dispatch.clear();
  MakeRoute(QStringLiteral("Solent"));
  MakeRoute(QStringLiteral("Ashore"));
  Dispatch = Heard;
  EXPECT_EQ(F->ComboBoxRoute->count(), 1);
  QTest::mouseClick(F->ComboBoxRoute, Qt::LeftButton);
  EXPECT_EQ(F->ComboBoxRoute->count(), 3);
  // The popup is closed so it does not hold input for the rest of the test.
  if (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();

  Dispatch.clear();
  INavRoute* Dover = MakeRoute(QStringLiteral("Dover"));
  Dispatch = Heard;
  FEnv->StartRoute(Dover);
  EXPECT_EQ(F->ShownRoute(), Dover);
  EXPECT_EQ(F->ComboBoxRoute->currentText(), QStringLiteral("Dover"));
  EXPECT_EQ(F->ComboBoxRoute->count(), 4);
  EXPECT_EQ(F->ComboBoxRoutePoint->count(), 3);
}

// Twenty simulator ticks put the boat on the route, so the values leave their empty state.
TEST_F(TFrameNavRouteTest, FollowingARouteShowsItsValuesAndStepsPoints) {
  INavRoute* Plan = MakeRoute(QStringLiteral("Solent"));
  auto F = Make();
  StartSimulator();
  FEnv->StartRoute(Plan);
  Ticks(20);
  F->UpdateValues();
  EXPECT_NE(F->LabelDTGValue->text(), QStringLiteral("---"));
  EXPECT_NE(F->LabelDTGTotalValue->text(), QStringLiteral("---"));
  EXPECT_NE(F->LabelTORValue->text(), QStringLiteral("---"));
  EXPECT_TRUE(F->XTEValid());
  EXPECT_TRUE(F->PanelDTG->findChild<QLabel*>()->isEnabled());

  // The blink timer sounds only outside the corridor; inside it stays quiet.
  for (int I = 0; I < 4; ++I) F->TimerBlinkTimer();
  EXPECT_EQ(FSounds, 0);

  // Steps forward one point. The previous waypoint is then the one at Before, labelled by its
  // 1-based number Before + 1.
  const int Before = ActiveIndex();
  F->StepRoutePoint(false);
  EXPECT_EQ(ActiveIndex(), Before + 1);
  F->UpdateValues();
  // The points have no names: the previous one is called as the point list calls it.
  EXPECT_EQ(F->LabelPrevWaypoint->text(), QStringLiteral("<no name> (%1) ").arg(Before + 1));
  EXPECT_EQ(F->ComboBoxRoutePoint->currentIndex(), Before + 1);
  EXPECT_TRUE(F->ButtonWPPrev->isEnabled());

  // Stopping the route makes XTE unavailable and drops the trend's reference.
  F->PaintBoxXTE->repaint();
  // The repaint above gives the bar a reference, so the check below can see that stopping drops
  // it.
  FEnv->StopRoute();
  F->UpdateValues();
  EXPECT_FALSE(F->XTEValid());
  EXPECT_LT(F->Trend().Reference, -999);
  EXPECT_EQ(F->LabelXTEValue->text().left(4), QStringLiteral("--- "));
}

// Shown, so that isHidden reflects each blink.
TEST_F(TFrameNavRouteTest, OffTheCorridorTheImageBlinksAndTheSoundPlaysEverySecondStep) {
  INavRoute* Plan = MakeRoute(QStringLiteral("Solent"));
  auto F = Make();
  F->show();
  StartSimulator();
  FEnv->StartRoute(Plan);
  FEnv->SetActiveRoutePoint(Plan->GetPoint(1));
  // East of the northbound leg: to starboard, far outside the corridor.
  FEnv->Boat->SetPosition(50.005 * Deg, -0.99 * Deg);
  // One tick is enough to compute XTE at the new position.
  Ticks(1);
  F->UpdateValues();
  ASSERT_TRUE(F->XTEValid());
  QString Starboard, Port;
  // The starboard image blinks starting visible while port stays shown; sounds play on steps 1 and
  // 3, so two in all.
  for (int I = 0; I < 4; ++I) {
    F->TimerBlinkTimer();
    Starboard += F->ImageXTEStarboard->isHidden() ? u'0' : u'1';
    Port += F->ImageXTEPort->isHidden() ? u'0' : u'1';
  }
  EXPECT_EQ(Starboard, QStringLiteral("1010"));
  EXPECT_EQ(Port, QStringLiteral("1111"));
  EXPECT_EQ(FSounds, 2);
  const QPoint BarAt = F->PaintBoxXTE->pos();
  // This fifth step plays the third sound.
  F->TimerBlinkTimer();
  EXPECT_EQ(F->PaintBoxXTE->pos(), BarAt) << "the bar keeps its place while an image blinks";

  // After communication closes, the two further steps play no sound, so the count stays at three.
  FEnv->CloseCommunication(QString(), false);
  F->TimerBlinkTimer();
  F->TimerBlinkTimer();
  EXPECT_EQ(FSounds, 3) << "quiet without communication";
  // Without communication the image is shown steadily.
  EXPECT_FALSE(F->ImageXTEStarboard->isHidden());
}

TEST_F(TFrameNavRouteTest, CollapsedDetailsLeaveTheHeadersAndAreStored) {
  auto F = Make();
  const int Full = F->height();
  // Collapsing both detail panels leaves their headers and swaps each up button for its down
  // button.
  F->ButtonDetail1UpClick();
  F->ButtonDetail2UpClick();
  const int Collapsed = F->height();
  EXPECT_LT(Collapsed, Full);
  EXPECT_TRUE(F->PanelDetail1->isHidden());
  EXPECT_FALSE(F->ButtonDetail1Down->isHidden());
  EXPECT_TRUE(F->ButtonDetail1Up->isHidden());
  // Clearing Dispatch first keeps the old frame's entry from being called after reset. The new
  // frame opens with the stored collapsed height.
  Dispatch.clear();
  F.reset();
  auto Again = Make();
  EXPECT_EQ(Again->height(), Collapsed);
  EXPECT_TRUE(Again->PanelDetail2->isHidden());
}

}  // namespace
